// The warning and question dialog of the device tools: one fixed message
// per kind (0 to 10). Its owner keeps one per kind for its own lifetime and
// shows it only while askAgain is set, so a checked box silences a message
// until the program ends; nothing is stored.
#pragma once

#include <QDialog>
#include <QPointer>
#include <memory>

namespace Ui {
class custom_dialog;
}

class custom_dialog : public QDialog {
  Q_OBJECT
 public:
  // Message kinds by their matter.
  enum Kind {
    InspectorWhileAcquiring = 0,
    ListsInCoincidence = 1,
    GainStabilisation = 2,
    CoincidenceOne = 3,
    CoincidenceBoth = 4,
    SyncStart = 5,
    AdvancedSettings = 6,
    InspectorInMcs = 7,
    McsOnInactiveSca = 8,
    InspectorInSync = 9,
    ArmedAcquisition = 10
  };

  // inspector: the widget kinds 0, 7 and 9 show or close (borrowed).
  custom_dialog(QWidget* parent, QWidget* inspector, int kind);
  ~custom_dialog() override;
  Ui::custom_dialog* form() const { return ui_.get(); }
  int kind() const { return kind_; }

  bool askAgain = true;
  bool answer = false;
  bool proceed = false;

 public slots:
  void YesClicked();
  void NoClicked();
  void askChanged(int checked);
  void show_digitaloscilloscope();
  void hide_digitaloscilloscope();

 private:
  std::unique_ptr<Ui::custom_dialog> ui_;
  QPointer<QWidget> inspector_;
  int kind_;
};
