#include "AdvancedPage.h"

#include "ui_AdvancedPage.h"

namespace VARN {

AdvancedPage::AdvancedPage(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<::Ui::AdvancedPage>()) {
  ui_->setupUi(this);
}

AdvancedPage::~AdvancedPage() = default;

}  // namespace VARN
