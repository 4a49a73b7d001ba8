#include "McsPage.h"

#include "ui_McsPage.h"

namespace VARN {

McsPage::McsPage(QWidget* parent) : QWidget(parent), ui_(std::make_unique<::Ui::McsPage>()) {
  ui_->setupUi(this);
}

McsPage::~McsPage() = default;

}  // namespace VARN
