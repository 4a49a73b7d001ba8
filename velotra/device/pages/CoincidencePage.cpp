#include "CoincidencePage.h"

#include "ui_CoincidencePage.h"

namespace VARN {

CoincidencePage::CoincidencePage(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<::Ui::CoincidencePage>()) {
  ui_->setupUi(this);
}

CoincidencePage::~CoincidencePage() = default;

}  // namespace VARN
