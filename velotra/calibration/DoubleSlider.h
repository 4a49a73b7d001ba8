// An integer slider that stands for a real value: DoubleSlider reports its
// position as a double; DoubleSliderLabel shows position / factor beside it
// and moves an end of the range outwards whenever the position reaches it,
// so the user can keep going in that direction.
#pragma once

#include <QSlider>
#include <QWidget>

class QLabel;

class DoubleSlider : public QSlider {
  Q_OBJECT
 public:
  explicit DoubleSlider(QWidget* parent = nullptr) : QSlider(parent) {}

 signals:
  void doubleValueChanged(double value);

 public slots:
  void notifyValueChanged(int value) { emit doubleValueChanged(static_cast<double>(value)); }
};

class DoubleSliderLabel : public QWidget {
  Q_OBJECT
 public:
  explicit DoubleSliderLabel(QWidget* parent = nullptr);

  // Public so that the owner sets them up directly.
  DoubleSlider* slider = nullptr;
  QLabel* label = nullptr;
  double factor = 1.0;       // positions per unit
  bool nonNegative = false;  // the lower end never moves below 0
  bool fixedRange = false;   // the range never grows

  // The label's text for a value: 3 decimals, exponent form outside 0.1..1000.
  static QString formatValue(double value);

 signals:
  void doubleValueChanged(double value);

 public slots:
  void updateLabelValue(double position);

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  void extendRange();
};
