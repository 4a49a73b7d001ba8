#include "OutputPage.h"

#include "ui_OutputPage.h"

namespace VARN {

OutputPage::OutputPage(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<::Ui::OutputPage>()) {
  ui_->setupUi(this);
}

OutputPage::~OutputPage() = default;

}  // namespace VARN
