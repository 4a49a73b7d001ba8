#include "DoubleSlider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWheelEvent>
#include <cmath>

DoubleSliderLabel::DoubleSliderLabel(QWidget* parent) : QWidget(parent) {
  slider = new DoubleSlider;
  connect(slider, SIGNAL(valueChanged(int)), slider, SLOT(notifyValueChanged(int)));
  label = new QLabel;
  slider->setOrientation(Qt::Horizontal);
  slider->setRange(-100, 100);
  slider->setSingleStep(1);
  slider->setPageStep(10);
  slider->setValue(0);
  slider->setMouseTracking(true);
  slider->setTracking(true);
  slider->setFocusPolicy(Qt::StrongFocus);
  slider->setToolTipDuration(5000);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(slider, 1);
  layout->addWidget(label, 1);
  connect(slider, SIGNAL(doubleValueChanged(double)), this, SLOT(updateLabelValue(double)));
  updateLabelValue(slider->value());
}

QString DoubleSliderLabel::formatValue(double value) {
  const double a = std::fabs(value);
  const bool fixed = value == 0.0 || (a >= 0.1 && a < 1000.0);
  return QStringLiteral("%L1").arg(value, 0, fixed ? 'F' : 'E', 3);
}

void DoubleSliderLabel::updateLabelValue(double position) {
  const double value = position / factor;
  label->setText(formatValue(value));
  if (!fixedRange) extendRange();
  emit doubleValueChanged(value);
}

// Setting a new minimum or maximum may move the position, which comes back
// through the slider's signal and extends again from the new range.
void DoubleSliderLabel::extendRange() {
  const int p = slider->value();
  if (slider->minimum() >= p) {
    int low = static_cast<int>(std::trunc(p - 0.3 * (slider->maximum() - slider->minimum())));
    if (nonNegative && low < 0) low = 0;
    slider->setMinimum(low);
  }
  if (p >= slider->maximum()) {
    const int high = static_cast<int>(std::trunc(p + 0.3 * (slider->maximum() - slider->minimum())));
    slider->setMaximum(high);
  }
}

// One position per notch whatever the single step, which the dialog sets
// to 0 so that the arrow keys leave the slider alone.
void DoubleSliderLabel::wheelEvent(QWheelEvent* event) {
  event->accept();
  const int delta = event->angleDelta().y();
  if (delta > 0)
    slider->setValue(slider->value() + 1);
  else if (delta < 0)
    slider->setValue(slider->value() - 1);
  updateLabelValue(slider->value());
}
