#include "Docks.h"

#include <QLabel>

namespace {
void placeholder(QDockWidget* dock, const QString& objectName, const QString& title) {
  dock->setObjectName(objectName);
  dock->setWindowTitle(title);
  auto* label = new QLabel(QObject::tr("Not available in this build."), dock);
  label->setAlignment(Qt::AlignCenter);
  label->setMinimumWidth(220);
  dock->setWidget(label);
}
}  // namespace

namespace VARN {

digitalOscilloscope::digitalOscilloscope(QWidget* parent) : QDockWidget(parent) {
  placeholder(this, QStringLiteral("digitalOscilloscope"), tr("MCA Signal inspector"));
}

}  // namespace VARN

namespace VARN {

void digitalOscilloscope::closeEvent(QCloseEvent* event) {
  emit closing(true);
  QDockWidget::closeEvent(event);
}

}  // namespace VARN
