// Stand-in for the nuclide library editor that the shell's commands open:
// an empty modal dialog with the constructor, members and signals the window
// uses; the real dialog replaces it.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>

class cNukeLib;

class dialogNukeLib : public QDialog {
  Q_OBJECT
 public:
  dialogNukeLib(void* gxHandle, cNukeLib* library, QWidget* parent = nullptr);
  void updateDocumentLinesTable() { emit updateNUKlines(); }

 signals:
  void updateNUKlines();
  void highLightNUKLine(double energy, QString label, bool state);
  void removeNUKLines();
  void removeNUKLine(double energy, QString& label);
};
