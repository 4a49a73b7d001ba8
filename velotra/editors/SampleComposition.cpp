/*
 * Parses a composition text line by line, adds up the fractions and sets the flags from which
 * valid() decides.
 */
#include "SampleComposition.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <cfloat>
#include <cmath>

namespace editors {

CompositionCheck checkCompositionText(const QString& text) {
  CompositionCheck c;
  const QStringList lines =
      text.trimmed().split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
  c.lines = lines.size();
  int number = 0;
  for (const QString& line : lines) {
    // Counts non-empty lines, so the number in the error text skips empty rows.
    ++number;
    // Cut at every single blank: two blanks make an empty fraction field.
    const QStringList fields = line.split(QLatin1Char(' '));
    // An entry without a fraction adds nothing but still counts in lines; alone, as in "H2O", it
    // leaves the sum at 0 and is taken as the whole.
    if (fields.size() < 2) continue;
    QString fraction = fields.at(1);
    fraction.remove(QLatin1Char('%'));
    bool ok = false;
    const double v = fraction.trimmed().toDouble(&ok);
    // A single entry stands for the whole sample whatever its fraction.
    if (ok && c.lines > 1 && c.error.isEmpty() &&
        (!std::isfinite(v) || !(v > 0) || v > 100 || v < DBL_MIN))
      c.error = QCoreApplication::translate("dialogSampleEdit",
                                            "line %1: the mass fraction %2 is not a percentage "
                                            "above 0 and up to 100")
                    .arg(number)
                    .arg(fields.at(1));
    if (ok)
      c.sum += v;
    else if (c.lines == 1)
      c.sum += 100.0;
  }
  // Three entries of 33.3 sum to about 99.9 and pass; three of 33.2 sum to about 99.6 and do not.
  c.withinTolerance = c.sum >= 99.89 && c.sum <= 100.1;
  c.singleEntryTakenAsWhole = !c.withinTolerance && c.lines == 1;
  return c;
}

}  // namespace editors
