/*
 * Sets up the page's form and has one label completed with its microsecond unit, without touching
 * any setting.
 */
#include "GateInhibitPage.h"

#include "PageUnits.h"
#include "ui_GateInhibitPage.h"

namespace VARN {

GateInhibitPage::GateInhibitPage(QWidget* parent)
    : SettingsPage(parent), ui_(std::make_unique<::Ui::GateInhibitPage>()) {
  ui_->setupUi(this);
  pageunits::appendMicro({ui_->label_53}, QLatin1Char('s'));
}

GateInhibitPage::~GateInhibitPage() = default;

}  // namespace VARN
