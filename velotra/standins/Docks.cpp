/*
 * Fills the signal inspector dock with the shared not-available text and announces its closing
 * through a signal.
 */
#include "Docks.h"

#include "NotAvailable.h"

namespace VARN {

digitalOscilloscope::digitalOscilloscope(QWidget* parent) : QDockWidget(parent) {
  makeNotAvailableDock(this, "digitalOscilloscope", tr("MCA Signal inspector"));
}

}  // namespace VARN

namespace VARN {

void digitalOscilloscope::closeEvent(QCloseEvent* event) {
  emit closing(true);
  QDockWidget::closeEvent(event);
}

}  // namespace VARN
