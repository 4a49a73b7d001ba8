// The "MCS" page of the device settings: switching the active channel
// between pulse-height analysis and multichannel scaling, recognising the
// device's mode after a refresh, the software sweep and the end of a run
// of sweeps.
#pragma once

#include <functional>
#include <memory>

#include "SettingsPage.h"

namespace Ui {
class McsPage;
}

namespace VARN {

class DeviceControlDockWidget;

class McsPage : public SettingsPage {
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
  void setAcquisitionIdle(bool idle) override;
  // With neither dwell left, the channel is back in PHA mode.
  void followDwells();
  // The discriminators as the energy-filter page shows them.
  std::function<void(int* lower, int* upper)> scaWindow;

  void afterWrite(ModelParameter* parameter) override;
  void refresh() override { UpdateMCSMODE(); }
  void checkStopPresets() override;

 signals:
  // MCS mode locks the presets and clears them.
  void presetsEnabled(bool enabled);
  void presetsCleared();
  void xAxisChanged();

 public slots:
  void EnableMCSMode(bool enable);
  void SweepSW();

 private:
  DeviceControlDockWidget& panel_;
  std::unique_ptr<::Ui::McsPage> ui_;
  bool mcsSwitching_ = false;
};

}  // namespace VARN
