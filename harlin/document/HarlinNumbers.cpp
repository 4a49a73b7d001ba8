#include "HarlinNumbers.h"

#include <cstdlib>
#include <locale.h>

double harlinAtof(const char* text) {
  if (!text) return 0.0;
  locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  if (!c) return std::strtod(text, nullptr);
  locale_t previous = uselocale(c);
  const double v = std::strtod(text, nullptr);
  uselocale(previous);
  freelocale(c);
  return v;
}
