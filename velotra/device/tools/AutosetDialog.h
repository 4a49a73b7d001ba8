// The autoset dialog: runs the device's search for one setting of a channel
// (fine DC offset, threshold or pole zero), follows it on the board's
// autoset parameters every 300 ms and writes the value found into the
// setting when the user takes it. The status field is the dialog's state:
// the watches write "Running ...", "Ready" or "Failed!" into it and the
// dialog reacts to the change.
#pragma once

#include <QDialog>
#include <memory>

#include "AutosetSupport.h"
#include "Monitor.h"

namespace Ui {
class VARNAutosetDialog;
}

namespace VARN {

class Board;
class Channel;
class ModelParameter;

class VARNAutosetDialog : public QDialog {
  Q_OBJECT
 public:
  // Throws VARNMCAException (-1) "Unsupported parameter for autoset: %s" for
  // a setting that has no search, "Parameter %s doesn't belong to channel."
  // when it is not a channel's.
  VARNAutosetDialog(ModelParameter* setting, QWidget* parent);
  ~VARNAutosetDialog() override;
  Ui::VARNAutosetDialog* form() const { return ui_.get(); }
  int kind() const { return search_->kind; }
  int highCount() const { return highCount_; }

  VARNMonitor monitor;

 public slots:
  // Starts the search, then runs the modal loop; a refused start is told
  // and the dialog still opens, so that Cancel puts everything back.
  int exec() override;
  void StatusChanged(const QString& status);
  void ReliabChanged(const QString& status);
  void CheckReliability(const QString& value);
  void OkClicked();
  void CancelClicked();
  void StopClicked();
  void handleTempsettings(bool set);
  void PZBarMustNotBeChanged(int value);
  void ReliabMustNotBeChanged(const QString& text);
  // Escape, Cancel and the window's close button all end here.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void prepare();
  void applyFilter();
  void stopSearch();
  std::unique_ptr<Ui::VARNAutosetDialog> ui_;
  ModelParameter* setting_;
  Channel* channel_ = nullptr;
  Board* board_ = nullptr;
  const autoset::Search* search_ = nullptr;
  autoset::TemporaryFilter filter_{nullptr};
  bool hasReliability_ = false;
  bool complete_ = false;
  int highCount_ = 0;
};

}  // namespace VARN
