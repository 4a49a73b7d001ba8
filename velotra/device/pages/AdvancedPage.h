// The "Advanced" page of the device settings: the board's configuration
// text, edited in its own dialog between runs.
#pragma once

#include <memory>

#include "SettingsPage.h"

namespace Ui {
class AdvancedPage;
}

namespace VARN {

class DeviceControlDockWidget;

class AdvancedPage : public SettingsPage {
  Q_OBJECT
 public:
  explicit AdvancedPage(DeviceControlDockWidget& panel);
  ~AdvancedPage() override;

  // The text is edited only between runs.
  void setAcquisitionIdle(bool idle) override;
  // Whether the signed-in user may replace the configuration text (a box
  // otherwise): the editor's right and, as the text holds the supply's
  // settings, the HV right.
  bool mayReplaceConfigText() override;

 public slots:
  void EditConfig();

 private:
  DeviceControlDockWidget& panel_;
  std::unique_ptr<::Ui::AdvancedPage> ui_;
};

}  // namespace VARN
