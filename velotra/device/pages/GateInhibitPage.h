// The "Gate-Inhibit" page of the device settings: the front-panel gate,
// inhibit and reset inputs. Its controls are all bound to the channel's
// settings by the panel, so the page itself only holds them.
#pragma once

#include <memory>

#include "SettingsPage.h"

namespace Ui {
class GateInhibitPage;
}

namespace VARN {

class GateInhibitPage : public SettingsPage {
  Q_OBJECT
 public:
  explicit GateInhibitPage(QWidget* parent = nullptr);
  ~GateInhibitPage() override;

 private:
  std::unique_ptr<::Ui::GateInhibitPage> ui_;
};

}  // namespace VARN
