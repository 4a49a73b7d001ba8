/*
 * Parses trimmed text independently of the user's locale; infinities and NaN are refused.
 */
#include "CNumberText.h"

#include <cmath>

namespace editors {

bool readCNumber(const QString& text, double* value) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  ok = ok && std::isfinite(v);
  if (ok && value) *value = v;
  return ok;
}

}  // namespace editors
