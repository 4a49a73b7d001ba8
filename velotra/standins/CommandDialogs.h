// Stand-ins for the dialogs that the main window's commands open: the
// preferences. Each is an empty
// modal dialog with the constructor, members and signals the window uses;
// the pieces that build the real dialogs replace them.
#pragma once

#include <QDialog>
#include <QStringList>
#include <cstdint>

#include "HarlinAdminRecords.h"
#include "ProgramTables.h"

class PreferenceDialog : public QDialog {
  Q_OBJECT
 public:
  // view: the active document view, or null.
  PreferenceDialog(QWidget* parent, uint32_t rights0, uint32_t rights1, uint32_t rights2, QWidget* view = nullptr);
  QWidget* view() const { return view_; }

 signals:
  void updatePreferencesAtMW();

 private:
  QWidget* view_ = nullptr;
};
