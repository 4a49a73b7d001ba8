#include "SampleComposition.h"

#include <QRegularExpression>
#include <QStringList>

namespace editors {

CompositionCheck checkCompositionText(const QString& text) {
  CompositionCheck c;
  const QStringList lines =
      text.trimmed().split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
  c.lines = lines.size();
  for (const QString& line : lines) {
    // Cut at every single blank: two blanks make an empty fraction field.
    const QStringList fields = line.split(QLatin1Char(' '));
    if (fields.size() < 2) continue;
    QString fraction = fields.at(1);
    fraction.remove(QLatin1Char('%'));
    bool ok = false;
    const double v = fraction.trimmed().toDouble(&ok);
    if (ok)
      c.sum += v;
    else if (c.lines == 1)
      c.sum += 100.0;
  }
  c.withinTolerance = c.sum >= 99.89 && c.sum <= 100.1;
  c.singleEntryTakenAsWhole = !c.withinTolerance && c.lines == 1;
  return c;
}

}  // namespace editors
