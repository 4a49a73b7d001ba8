/*
 * Converts between numbers and text with a C numeric locale set for the calling thread only, then
 * restores the previous one.
 */
#include "HarlinNumbers.h"

#include <cstdlib>
#include <locale.h>

double harlinAtof(const char* text) {
  if (!text) return 0.0;
  locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  if (!c) return std::strtod(text, nullptr);
  locale_t previous = uselocale(c);
  const double v = std::strtod(text, nullptr);
  // Restored before freeing, because a locale still in use must not be freed.
  uselocale(previous);
  freelocale(c);
  return v;
}

#include <cmath>
#include <cstdio>

std::string harlinFormatE(double value, int precision) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (precision < 0) precision = 0;
  // Keeps the text well inside the buffer; 17 decimals already exceed what a double needs to
  // round-trip.
  if (precision > 17) precision = 17;
  char buffer[64];
  locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  locale_t previous = c ? uselocale(c) : static_cast<locale_t>(0);
  std::snprintf(buffer, sizeof(buffer), "%.*E", precision, value);
  if (c) {
    uselocale(previous);
    freelocale(c);
  }
  return buffer;
}
