// The "Custom" page of the device settings: named values written under a
// bit mask into the board's FPGA registers. The page keeps the list, its
// home file custom_parameters.xml and the table; the settings files read
// and write the list through it.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "PanelCustomParameters.h"
#include "SettingsPage.h"

namespace Ui {
class CustomParamsPage;
}

namespace VARN {

class DeviceControlDockWidget;

class CustomParamsPage : public SettingsPage {
  Q_OBJECT
 public:
  explicit CustomParamsPage(DeviceControlDockWidget& panel);
  ~CustomParamsPage() override;

  const std::vector<CustomParam>& customParams() const { return customParams_; }
  void clearCustomParams() { customParams_.clear(); }
  void appendCustomParam(const CustomParam& p) { customParams_.push_back(p); }
  // Writes one parameter to the device, then its entry to the record and
  // the document; false, reported, when the device refused the write.
  bool SetCustomParams(CustomParam p);
  void ApplyCustomParams();
  void ResetCustomParams();
  // False, told, when the file was refused; the list is then as it was.
  bool ReadCustomParamsFile(bool replace, const QString& path);
  bool SaveCustomParamsFile(const QString& fname);
  void DeleteCustomParamsFile();
  void FillCustomParamsTable();
  static QString customParamsHomeFile();
  // The list kept from the last run, shown at the panel's start.
  void loadHomeFile();
  // The kept list reaches the board at the first refresh with a device.
  void applyCustomParamsOnce();

  // Whether custom settings are switched on, and the switch itself.
  bool customSettingsOn() const;
  QWidget* customSwitch() const;
  // A load switched them on: shown without writing again.
  void showCustomSettingsOn();
  // The switch was turned on or off and the user agreed.
  void customSettingsSwitched(bool on);
  // The list is edited only between runs.
  void setAcquisitionIdle(bool idle) override;

  void afterWrite(ModelParameter* parameter) override;
  void refresh() override;
  // The custom parameters of a load, under the advanced right; a saved
  // file's custom section.
  bool applySettingsEntry(const SettingsEntry& entry, SettingsLoad& load) override;
  void settingsLoadEnded(SettingsLoad& load) override;
  void addSettingsSections(SettingsSections& sections) const override;
  void settingsReplaced(SettingsReplaced how) override;

 public slots:
  void LoadCustomParamsFile();
  void ExportCustomParamsFile();
  void AddCustomParam();
  void EditParam();
  void SaveParam();
  void DeleteCustomParam();
  void ParamSelectedChanged();

 private:
  void dropUserParamEntry(const QString& name, const char* who);
  // The switch turned on (asking first, while the user has not silenced
  // the question) or off, with the frame's warning line.
  void followCustomSwitch();
  // Custom register parameters write raw registers: a load takes them only
  // with the advanced right, the list as it is kept otherwise.
  bool mayLoadCustomParams();
  // A custom register parameter entry; bad names and texts are passed over
  // with a log line.
  bool appendCustomEntry(const QString& key, const QString& value);

  DeviceControlDockWidget& panel_;
  std::unique_ptr<::Ui::CustomParamsPage> ui_;
  std::vector<CustomParam> customParams_;
  bool customEditing_ = false;
  bool customApplied_ = false;
};

}  // namespace VARN
