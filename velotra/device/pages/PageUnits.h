// The unit a page's label gives its value in, appended after the label's
// translated words ("Rise time [µs]"): the catalogues keep the words alone.
#pragma once

#include <QChar>
#include <QLabel>
#include <QString>
#include <initializer_list>

namespace VARN {
namespace pageunits {

// Microseconds ('s') or microamperes ('A').
inline void appendMicro(std::initializer_list<QLabel*> labels, QChar unit) {
  const QString suffix = QStringLiteral(" [") + QChar(0x03BC) + unit + QLatin1Char(']');
  for (QLabel* label : labels) label->setText(label->text() + suffix);
}

}  // namespace pageunits
}  // namespace VARN
