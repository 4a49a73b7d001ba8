/*
 * Formats a chi-square value as rich text and supplies a regular expression for search input.
 */
#include "FitAndFindTexts.h"

QString chi2StatusText(double chi2) {
  // Negated rather than written as chi2 <= 0, so that NaN also gives an empty text.
  if (!(chi2 > 0)) return QString();
  QString value;
  if (chi2 < 10)
    value = QStringLiteral("%L1").arg(chi2, 0, 'f', 3);
  else if (chi2 < 100)
    value = QStringLiteral("<font color='#ff9900'>%L1</font>").arg(chi2, 0, 'f', 3);
  else
    value = QStringLiteral("<font color='#ff0000'>%L1</font>").arg(chi2, 0, 'E', 3);
  return QStringLiteral(" &chi;<sup>2</sup> = ") + value;
}

QString findNuclidePattern() {
  return QStringLiteral("^$|\\?|[A-Za-z]{1,2}\\-?\\d{1,3}(m[1-9]?)?|lib|candidates|#\\w+");
}
