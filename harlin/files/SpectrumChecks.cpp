// What every spectrum reader checks alike: the live and real time, counts
// given as numbers, and the quadratic the document keeps of a calibration.
#include <algorithm>
#include <cmath>

#include "SpectrumFiles.h"
#include "VelotraImportPath.h"
#include "VelotraTextEncoding.h"

namespace harlin {

namespace {

QString quoted(const TimeField& t) {
  return !t.stated() ? QStringLiteral("%1 s").arg(formatG(t.seconds))
                     : QLatin1Char('"') + textOf(t.first, t.last).trimmed().left(40) + QLatin1Char('"');
}

bool usable(double s) { return std::isnormal(s) && s > 0.0 && s <= kMaxFileSeconds; }

}  // namespace

VELOTRA_IMPORT_PATH ParseResult checkTimes(const char* format, const TimeField& live, const TimeField& real,
                                           double slack, bool realOptional) {
  // Both 0: a file written without times.
  if (live.seconds == 0.0 && real.seconds == 0.0) return ParseResult::ok();
  const bool realLeftOut = realOptional && !real.stated();
  const auto refuse = [format](const TimeField& t) {
    return ParseResult::fail(-13, QStringLiteral("%1: %2 %3 is not a time of more than 0 and at most %4 s")
                                      .arg(QLatin1String(format), QLatin1String(t.field), quoted(t), formatG(kMaxFileSeconds)));
  };
  if (!usable(live.seconds)) return refuse(live);
  if (realLeftOut) return ParseResult::ok();
  if (!usable(real.seconds)) return refuse(real);
  if (live.seconds > real.seconds + slack * real.seconds)
    return ParseResult::fail(-13, QStringLiteral("%1: the live time %2 (%3) exceeds the real time %4 (%5)")
                                      .arg(QLatin1String(format), quoted(live), QLatin1String(live.field), quoted(real),
                                           QLatin1String(real.field)));
  return ParseResult::ok();
}

VELOTRA_IMPORT_PATH ParseResult checkEnergyCalibration(const char* format, const char* field, const double energy[3],
                                                       int lastChannel) {
  const QString values = QStringLiteral("%1 %2 %3").arg(formatG(energy[0]), formatG(energy[1]), formatG(energy[2]));
  for (int i = 0; i < 3; ++i)
    if (energy[i] != 0.0 && !std::isnormal(energy[i]))
      return ParseResult::fail(-301, QStringLiteral("%1: %2 energy calibration coefficient %3 is %4, not a finite "
                                                    "number an energy can be computed with")
                                         .arg(QLatin1String(format), QLatin1String(field))
                                         .arg(i + 1)
                                         .arg(formatG(energy[i])));
  // The slope is linear in the channel: its ends are its extremes.
  const double last = std::max(1, lastChannel);
  for (double ch : {0.0, last}) {
    const double slope = energy[1] + 2.0 * energy[2] * ch;
    if (!(slope > 0.0))
      return ParseResult::fail(-301, QStringLiteral("%1: %2 the energy calibration %3 does not rise with the channel: "
                                                    "its slope at channel %4 is %5 keV per channel")
                                         .arg(QLatin1String(format), QLatin1String(field), values)
                                         .arg(ch)
                                         .arg(formatG(slope)));
  }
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

namespace {

// The least-squares quadratic in x from the sums of t^0 .. t^4 and of t^k y,
// t = (x - mid) / half.
VELOTRA_IMPORT_PATH bool solveNormal(const double st[5], const double sy[3], int terms, double mid, double half, double out[3]) {
  double m[3][4] = {};
  for (int r = 0; r < terms; ++r) {
    for (int c = 0; c < terms; ++c) m[r][c] = st[r + c];
    m[r][3] = sy[r];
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
  // Back from t to x.
  const double s = 1.0 / half;
  out[0] = a[0] - a[1] * mid * s + a[2] * mid * mid * s * s;
  out[1] = a[1] * s - 2.0 * a[2] * mid * s * s;
  out[2] = a[2] * s * s;
  return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

}  // namespace

VELOTRA_IMPORT_PATH bool quadraticFit(size_t n, size_t x0, const double* y, size_t stride, double out[3]) {
  if (n < 2) return false;
  // In a centred and scaled channel the sums stay well conditioned.
  const auto x = [x0](size_t i) { return static_cast<double>(x0 + i); };
  const double mid = 0.5 * (x(0) + x(n - 1)), half = std::max(0.5 * (x(n - 1) - x(0)), 1.0);
  double st[5] = {static_cast<double>(n), 0, 0, 0, 0}, sy[3] = {0, 0, 0};
  const double scale = 1.0 / half;
  for (size_t i = 0; i < n; ++i) {
    const double t = (x(i) - mid) * scale, t2 = t * t;
    const double v = y[i * stride];
    st[1] += t;
    st[2] += t2;
    st[3] += t2 * t;
    st[4] += t2 * t2;
    sy[0] += v;
    sy[1] += t * v;
    sy[2] += t2 * v;
  }
  return solveNormal(st, sy, n >= 3 ? 3 : 2, mid, half, out);
}

VELOTRA_IMPORT_PATH QByteArray utf8Text(const QByteArray& bytes, bool* utf16) {
  const bool wide = velotra::utf16FormOf(bytes.constData(), static_cast<size_t>(bytes.size())).utf16;
  if (utf16) *utf16 = wide;
  if (!wide) return bytes;
  std::string text(bytes.constData(), static_cast<size_t>(bytes.size()));
  decodeUtf16Text(&text);
  return QByteArray(text.data(), static_cast<int>(text.size()));
}

}  // namespace harlin
