// The "MCS" page of the device settings: switching the active channel
// between pulse-height analysis and multichannel scaling, recognising the
// device's mode after a refresh, the software sweep and the end of a run
// of sweeps.
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class McsPage;
}

namespace VARN {

class DeviceControlDockWidget;

class McsPage : public QWidget {
  Q_OBJECT
 public:
  explicit McsPage(DeviceControlDockWidget& panel);
  ~McsPage() override;

  // The mode the device is in, shown after a refresh.
  void UpdateMCSMODE();
  // The MCS side of the check after a stop: true when it took the stop
  // (MCS mode), showing "all sweeps complete" when the passes are done.
  bool HandleMcsPresets();
  // MCS mode is switched only between runs, on a channel that counts.
  void setAcquisitionIdle(bool idle);
  // With neither dwell left, the channel is back in PHA mode.
  void followDwells();

 public slots:
  void EnableMCSMode(bool enable);
  void SweepSW();

 private:
  DeviceControlDockWidget& panel_;
  std::unique_ptr<::Ui::McsPage> ui_;
  bool mcsSwitching_ = false;
};

}  // namespace VARN
