#include "EnergyFilterPage.h"

#include "ui_EnergyFilterPage.h"

namespace VARN {

EnergyFilterPage::EnergyFilterPage(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<::Ui::EnergyFilterPage>()) {
  ui_->setupUi(this);
}

EnergyFilterPage::~EnergyFilterPage() = default;

}  // namespace VARN
