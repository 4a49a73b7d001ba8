// Numbers read from text as C's strtod reads them in the C locale, whatever
// the process locale: the short decimals instruments write are worked out
// here, std::from_chars reads the other ordinary ones, and what it does not
// take (a leading plus sign aside: hexadecimal numbers, values out of range)
// goes to strtod_l.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <system_error>

namespace velotra {

inline locale_t cLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// A decimal at the start of [p, end) whose digits make an integer of at most
// 2^53 and whose power of ten is within 10^+-22: both are exact doubles, so
// one multiplication or division rounds the value once, as from_chars does.
// The end of what was read, or nullptr for every other text (more digits,
// larger powers, an exponent without digits, no digits at all), which is
// left to from_chars. In a fresh process this also spares the first call
// into the library's general reader and its tables.
inline const char* readShortDecimal(const char* p, const char* end, double* out) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const char* q = p;
  const bool negative = q < end && *q == '-';
  if (negative) ++q;
  uint64_t m = 0;
  int significant = 0, scale = 0;
  bool any = false;
  const auto take = [&](char c) {
    // Leading zeros add nothing; 19 digits cannot overflow 64 bits.
    if (m == 0 && c == '0') return true;
    if (++significant > 19) return false;
    m = m * 10 + static_cast<uint64_t>(c - '0');
    return true;
  };
  for (; q < end && digit(*q); ++q, any = true)
    if (!take(*q)) return nullptr;
  if (q < end && *q == '.')
    for (++q; q < end && digit(*q); ++q, any = true, --scale)
      if (!take(*q)) return nullptr;
  if (!any) return nullptr;
  if (q < end && (*q == 'e' || *q == 'E')) {
    const char* r = q + 1;
    const bool down = r < end && *r == '-';
    if (r < end && (*r == '-' || *r == '+')) ++r;
    if (r >= end || !digit(*r)) return nullptr;
    int e = 0;
    for (; r < end && digit(*r); ++r) {
      if (e > 999) return nullptr;
      e = e * 10 + (*r - '0');
    }
    scale += down ? -e : e;
    q = r;
  }
  if (m > (uint64_t(1) << 53)) return nullptr;
  double v = static_cast<double>(m);
  if (m != 0) {
    if (scale < -22 || scale > 22) return nullptr;
    v = scale < 0 ? v / kPowers[-scale] : v * kPowers[scale];
  }
  *out = negative ? -v : v;
  return q;
}

// The number at the start of [p, end), which holds no white space; the end
// of what was read, or p when nothing converts.
inline const char* readDouble(const char* p, const char* end, double* out) {
  const char* q = p;
  if (q < end && *q == '+' && q + 1 < end && q[1] != '+' && q[1] != '-') ++q;
  const char* digits = q < end && *q == '-' ? q + 1 : q;
  const bool hex = end - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  if (!hex) {
    if (const char* e = readShortDecimal(q, end, out)) return e;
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
