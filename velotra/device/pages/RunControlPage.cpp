#include "RunControlPage.h"

#include "ui_RunControlPage.h"

namespace VARN {

RunControlPage::RunControlPage(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<::Ui::RunControlPage>()) {
  ui_->setupUi(this);
}

RunControlPage::~RunControlPage() = default;

}  // namespace VARN
