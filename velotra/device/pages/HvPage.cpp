#include "HvPage.h"

#include "ui_HvPage.h"

namespace VARN {

HvPage::HvPage(QWidget* parent) : QWidget(parent), ui_(std::make_unique<::Ui::HvPage>()) {
  ui_->setupUi(this);
}

HvPage::~HvPage() = default;

}  // namespace VARN
