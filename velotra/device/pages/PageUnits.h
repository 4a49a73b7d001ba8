// The unit a page's label gives its value in, appended after the label's
// translated words ("Rise time [µs]"): the catalogues keep the words alone.
#pragma once

#include <QChar>
#include <QLabel>
#include <QString>
#include <initializer_list>

namespace VARN {
namespace pageunits {

// Microseconds ('s') or microamperes ('A'), one blank after the words,
// also where the form's words end in blanks ("tau ").
inline void appendMicro(std::initializer_list<QLabel*> labels, QChar unit) {
  const QString suffix = QStringLiteral(" [") + QChar(0x03BC) + unit + QLatin1Char(']');
  for (QLabel* label : labels) {
    QString words = label->text();
    while (words.endsWith(QLatin1Char(' '))) words.chop(1);
    label->setText(words + suffix);
  }
}

}  // namespace pageunits
}  // namespace VARN
