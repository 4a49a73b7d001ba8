// The "HV" page of the device settings: power switch, range change,
// read-outs and status lamps of the board's two HV channels. The page
// reads its supplies once a second on its own timer.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <memory>

namespace Ui {
class HvPage;
}

namespace VARN {

class DeviceControlDockWidget;

class HvPage : public QWidget {
  Q_OBJECT
 public:
  explicit HvPage(DeviceControlDockWidget& panel);
  ~HvPage() override;

  // The channels' names and polarities, and the controls each supply
  // allows now.
  void fillHVTexts();
  void updateHVControls();
  // The ramp down follows the ramp up of the same supply.
  void followRamp(int index);
  // The HV controls by the signed-in user's HV rights.
  void applyUserRights(const QList<int>& rights);

 public slots:
  void HVCh0OnOff();
  void HVCh1OnOff();
  void SetNewHV0Range(int index);
  void SetNewHV1Range(int index);
  void HV0StatusChanged(const QString& status);
  void HV1StatusChanged(const QString& status);
  void refreshHVMonitors();

 private:
  void hvOnOff(int index);
  void setNewRange(int index);
  void paintLamp(int index, const QString& status);

  DeviceControlDockWidget& panel_;
  std::unique_ptr<::Ui::HvPage> ui_;
  // The selectors stay locked after a switch-on until the supply reads OFF.
  bool hvLocked_[2] = {false, false};
  bool hvSeenOn_[2] = {true, true};
  // HV channel 0's status when the record last took it.
  QString hvStatusRecorded_;
};

}  // namespace VARN
