// What every spectrum reader checks alike: the live and real time, counts
// given as numbers, and the quadratic the document keeps of a calibration.
#include <algorithm>
#include <cmath>

#include "SpectrumFiles.h"
#include "VelotraImportPath.h"

namespace harlin {

namespace {

QString quoted(const TimeField& t) {
  return t.text.isEmpty() ? QStringLiteral("%1 s").arg(formatG(t.seconds))
                          : QLatin1Char('"') + t.text.left(40) + QLatin1Char('"');
}

bool usable(double s) { return std::isnormal(s) && s > 0.0 && s <= kMaxFileSeconds; }

}  // namespace

VELOTRA_IMPORT_PATH ParseResult checkTimes(const char* format, const TimeField& live, const TimeField& real,
                                           double slack, bool realOptional) {
  // Both 0: a file written without times.
  if (live.seconds == 0.0 && real.seconds == 0.0) return ParseResult::ok();
  const bool realLeftOut = realOptional && real.text.isEmpty();
  const auto refuse = [format](const TimeField& t) {
    return ParseResult::fail(-13, QStringLiteral("%1: %2 %3 is not a time of more than 0 and at most %4 s")
                                      .arg(QLatin1String(format), t.field, quoted(t), formatG(kMaxFileSeconds)));
  };
  if (!usable(live.seconds)) return refuse(live);
  if (realLeftOut) return ParseResult::ok();
  if (!usable(real.seconds)) return refuse(real);
  if (live.seconds > real.seconds + slack * real.seconds)
    return ParseResult::fail(-13, QStringLiteral("%1: the live time %2 (%3) exceeds the real time %4 (%5)")
                                      .arg(QLatin1String(format), quoted(live), live.field, quoted(real),
                                           real.field));
  return ParseResult::ok();
}

VELOTRA_IMPORT_PATH bool countOf(double value, uint32_t* count, bool* rounded) {
  if (!(value >= 0.0) || !std::isfinite(value)) return false;
  const double whole = std::round(value);
  if (whole > 4294967295.0) return false;
  *rounded = whole != value;
  *count = static_cast<uint32_t>(whole);
  return true;
}

bool quadraticFit(size_t n, size_t x0, const std::function<double(size_t)>& y, double out[3]) {
  if (n < 2) return false;
  // In a centred and scaled channel the sums stay well conditioned.
  const auto x = [x0](size_t i) { return static_cast<double>(x0 + i); };
  const double mid = 0.5 * (x(0) + x(n - 1)), half = std::max(0.5 * (x(n - 1) - x(0)), 1.0);
  const int terms = n >= 3 ? 3 : 2;
  double m[3][4] = {};
  for (size_t i = 0; i < n; ++i) {
    const double t = (x(i) - mid) / half;
    const double b[3] = {1.0, t, t * t};
    const double v = y(i);
    for (int r = 0; r < terms; ++r) {
      for (int c = 0; c < terms; ++c) m[r][c] += b[r] * b[c];
      m[r][3] += b[r] * v;
    }
  }
  for (int c = 0; c < terms; ++c) {
    int pivot = c;
    for (int r = c + 1; r < terms; ++r)
      if (std::abs(m[r][c]) > std::abs(m[pivot][c])) pivot = r;
    if (!(std::abs(m[pivot][c]) > 1e-12)) return false;
    for (int j = 0; j < 4; ++j) std::swap(m[c][j], m[pivot][j]);
    for (int r = 0; r < terms; ++r) {
      if (r == c) continue;
      const double f = m[r][c] / m[c][c];
      for (int j = c; j < 4; ++j) m[r][j] -= f * m[c][j];
    }
  }
  double a[3] = {0.0, 0.0, 0.0};
  for (int r = 0; r < terms; ++r) a[r] = m[r][3] / m[r][r];
  // Back from t = (x - mid) / half to x.
  const double s = 1.0 / half;
  out[0] = a[0] - a[1] * mid * s + a[2] * mid * mid * s * s;
  out[1] = a[1] * s - 2.0 * a[2] * mid * s * s;
  out[2] = a[2] * s * s;
  return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

VELOTRA_IMPORT_PATH QByteArray utf8Text(const QByteArray& bytes, bool* utf16) {
  const bool wide = bytes.size() >= 2 && ((static_cast<unsigned char>(bytes[0]) == 0xFF &&
                                           static_cast<unsigned char>(bytes[1]) == 0xFE) ||
                                          (static_cast<unsigned char>(bytes[0]) == 0xFE &&
                                           static_cast<unsigned char>(bytes[1]) == 0xFF));
  if (utf16) *utf16 = wide;
  if (!wide) return bytes;
  const std::string text = decodeTextBytes(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
  return QByteArray(text.data(), static_cast<int>(text.size()));
}

}  // namespace harlin
