// Numbers read from text as C's strtod reads them in the C locale, whatever
// the process locale: std::from_chars reads the ordinary ones, and what it
// does not take (a leading plus sign aside: hexadecimal numbers, values out
// of range) goes to strtod_l.
#pragma once

#include <charconv>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <system_error>

namespace velotra {

inline locale_t cLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// The number at the start of [p, end), which holds no white space; the end
// of what was read, or p when nothing converts.
inline const char* readDouble(const char* p, const char* end, double* out) {
  const char* q = p;
  if (q < end && *q == '+' && q + 1 < end && q[1] != '+' && q[1] != '-') ++q;
  const char* digits = q < end && *q == '-' ? q + 1 : q;
  const bool hex = end - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  if (!hex) {
    double v = 0.0;
    const auto r = std::from_chars(q, end, v, std::chars_format::general);
    if (r.ec == std::errc()) {
      *out = v;
      return r.ptr;
    }
    if (r.ec != std::errc::result_out_of_range) return p;
  }
  const std::string copy(p, end);
  char* stop = nullptr;
  const double v = strtod_l(copy.c_str(), &stop, cLocale());
  if (stop == copy.c_str()) return p;
  *out = v;
  return p + (stop - copy.c_str());
}

}  // namespace velotra
