// The advanced autoset dialog: the DC offset, threshold and pole-zero
// searches of one channel in one pass. Each search has its group with its
// status field; the DC offset and the threshold fill their found values as
// they report "Ready", and the pole zero's "Ready" completes the dialog.
// Accept writes the three values into the channel's settings.
#pragma once

#include <QDialog>
#include <memory>

#include "AutosetSupport.h"
#include "Monitor.h"

class QLineEdit;

namespace Ui {
class VARNAutosetDialogAdvanced;
}

namespace VARN {

class Board;
class Channel;
class ModelParameter;

class VARNAutosetDialogAdvanced : public QDialog {
  Q_OBJECT
 public:
  // Throws VARNMCAException (-1) "Invalid channel handler." for a null
  // channel. deviceLost is the opener's flag for a lost link (may be null).
  VARNAutosetDialogAdvanced(Channel* channel, bool* deviceLost, QWidget* parent);
  ~VARNAutosetDialogAdvanced() override;
  Ui::VARNAutosetDialogAdvanced* form() const { return ui_.get(); }
  int highCount() const { return highCount_; }
  bool poleZeroDone() const { return pzDone_; }

  // Takes the board parameters of one setting's search for what follows
  // (tool tips and the pole zero's display); throws VARNMCAException for a
  // codename without a search.
  void SetupParamAutoset(const QString& codename);

  VARNMonitor monitor;

 public slots:
  // Starts the three searches, then runs the modal loop; a refused start
  // is told and the dialog still opens, so that Cancel puts everything back.
  int exec() override;
  void DCOStatusChanged(const QString& status);
  void THRStatusChanged(const QString& status);
  void PZStatusChanged(const QString& status);
  void ReliabChanged(const QString& status);
  void CheckReliability(const QString& value);
  void OkClicked();
  void CancelClicked();
  void StopClicked();
  void handleTempsettings(bool set);
  void DCOMustNotBeChanged(const QString& text);
  void THRMustNotBeChanged(const QString& text);
  void PZBarMustNotBeChanged(int value);
  void ReliabMustNotBeChanged(const QString& text);
  // Escape, Cancel and the window's close button all end here.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void prepare();
  void stopAll();
  void failAll();
  void groupReady(int kind);
  QLineEdit* valueField(int kind) const;
  std::unique_ptr<Ui::VARNAutosetDialogAdvanced> ui_;
  Channel* channel_;
  Board* board_ = nullptr;
  ModelParameter* settings_[3] = {nullptr, nullptr, nullptr};
  const autoset::Search* current_ = nullptr;
  autoset::TemporaryFilter filter_;
  bool hasReliability_ = false;
  bool dcoFound_ = false, thrFound_ = false, pzDone_ = false;
  double foundDco_ = 0, foundThr_ = 0;
  // What the DC offset and threshold fields showed at completion; the
  // guards keep it.
  QString shownDco_, shownThr_;
  int highCount_ = 0;
};

}  // namespace VARN
