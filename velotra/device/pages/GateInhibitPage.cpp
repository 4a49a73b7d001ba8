#include "GateInhibitPage.h"

#include "ui_GateInhibitPage.h"

namespace VARN {

GateInhibitPage::GateInhibitPage(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<::Ui::GateInhibitPage>()) {
  ui_->setupUi(this);
}

GateInhibitPage::~GateInhibitPage() = default;

}  // namespace VARN
