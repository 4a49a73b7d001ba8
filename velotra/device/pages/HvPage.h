// The "HV" page of the device settings: power switch, range change,
// read-outs and status lamps of the board's two HV channels. The page
// reads its supplies once a second on its own timer.
#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "SettingsPage.h"

namespace Ui {
class HvPage;
}

namespace VARN {

class DeviceControlDockWidget;

class HvPage : public SettingsPage {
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
  void applyUserRights(const QList<int>& rights) override;

  void afterWrite(ModelParameter* parameter) override;
  void refresh() override;
  void parameterChanged(ModelParameter*) override { updateHVControls(); }
  // The page's readings have their own one-second timer; the monitor
  // still runs while it is shown.
  bool watchWhileShown() override { return true; }
  // The HV channels' entries of a load, each range's only where the
  // channel has the file's range active; a saved file's HV sections.
  bool applySettingsEntry(const SettingsEntry& entry, SettingsLoad& load) override;
  void settingsLoadEnded(SettingsLoad& load) override;
  void addSettingsSections(SettingsSections& sections) const override;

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
  // True when the range named is the channel's present one; otherwise the
  // channel's range entries of this load are all passed over.
  bool hvRangeGuard(int hv, const QString& rangeCodename, SettingsLoad& load);

  DeviceControlDockWidget& panel_;
  std::unique_ptr<::Ui::HvPage> ui_;
  // The selectors stay locked after a switch-on until the supply reads OFF.
  bool hvLocked_[2] = {false, false};
  bool hvSeenOn_[2] = {true, true};
  // HV channel 0's status when the record last took it.
  QString hvStatusRecorded_;
};

}  // namespace VARN
