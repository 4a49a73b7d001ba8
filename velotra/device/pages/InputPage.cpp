#include "InputPage.h"

#include "ui_InputPage.h"

namespace VARN {

InputPage::InputPage(QWidget* parent) : QWidget(parent), ui_(std::make_unique<::Ui::InputPage>()) {
  ui_->setupUi(this);
}

InputPage::~InputPage() = default;

}  // namespace VARN
