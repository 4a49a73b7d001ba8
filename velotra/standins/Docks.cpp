#include "Docks.h"

#include "NotAvailable.h"

namespace VARN {

DeviceControlDockWidget::DeviceControlDockWidget(QWidget* parent) : QDockWidget(parent) {
  makeNotAvailableDock(this, "DeviceControlDockWidget", tr("Device settings"));
}

digitalOscilloscope::digitalOscilloscope(QWidget* parent) : QDockWidget(parent) {
  makeNotAvailableDock(this, "digitalOscilloscope", tr("MCA Signal inspector"));
}

}  // namespace VARN

namespace VARN {

void DeviceControlDockWidget::closeEvent(QCloseEvent* event) {
  emit closing(true);
  QDockWidget::closeEvent(event);
}

void digitalOscilloscope::closeEvent(QCloseEvent* event) {
  emit closing(true);
  QDockWidget::closeEvent(event);
}

}  // namespace VARN
