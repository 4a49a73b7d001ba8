#include "RegistersPage.h"

#include "ui_RegistersPage.h"

namespace VARN {

RegistersPage::RegistersPage(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<::Ui::RegistersPage>()) {
  ui_->setupUi(this);
}

RegistersPage::~RegistersPage() = default;

}  // namespace VARN
