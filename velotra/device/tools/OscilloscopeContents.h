// The signal inspector form's content widget: never smaller than the
// form's least size, nor than what its controls need (a minimum size set
// on it would replace the latter).
#pragma once

#include <QSize>
#include <QWidget>

namespace VARN {

class OscilloscopeContents : public QWidget {
 public:
  using QWidget::QWidget;
  QSize minimumSizeHint() const override {
    return QWidget::minimumSizeHint().expandedTo(QSize(762, 558));
  }
};

}  // namespace VARN
