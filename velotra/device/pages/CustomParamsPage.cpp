#include "CustomParamsPage.h"

#include "ui_CustomParamsPage.h"

namespace VARN {

CustomParamsPage::CustomParamsPage(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<::Ui::CustomParamsPage>()) {
  ui_->setupUi(this);
}

CustomParamsPage::~CustomParamsPage() = default;

}  // namespace VARN
