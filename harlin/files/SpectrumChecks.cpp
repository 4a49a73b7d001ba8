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

namespace {

QString seconds(double s) { return formatG(s) + QStringLiteral(" s"); }
QString dateText(const QDateTime& t) { return t.toString(Qt::ISODate); }

// Counts the live time cannot have recorded: a damaged time (or one in
// other units) would give every activity as many times too much.
QString countRateRefusal(const SpectrumFacts& f, qint64) {
  if (!(f.live > 0.0) || !(f.counts > 0.0)) return QString();
  const double rate = f.counts / f.live;
  if (rate <= kMaxCountRate) return QString();
  return QStringLiteral(
             "the live time %1 (%2) with %3 counts makes %4 counts per second, more than the %5 "
             "an MCA records")
      .arg(seconds(f.live), QLatin1String(f.fields.live), formatG(f.counts), formatG(rate),
           formatG(kMaxCountRate));
}

// A live time that is a sliver of the real time: the correction for what
// the analyser missed is then the larger part of every result.
QString deadTimeRefusal(const SpectrumFacts& f, qint64) {
  if (!(f.live > 0.0) || !(f.real > 0.0)) return QString();
  const double dead = 1.0 - f.live / f.real;
  if (dead <= kMaxDeadTime) return QString();
  return QStringLiteral(
             "the live time %1 (%2) against the real time %3 (%4) is a dead time of %5 %, more "
             "than the %6 % a measurement can be corrected for")
      .arg(seconds(f.live), QLatin1String(f.fields.live), seconds(f.real),
           QLatin1String(f.fields.real), QString::number(100.0 * dead, 'g', 6),
           formatG(100.0 * kMaxDeadTime));
}

QString startRefusal(const SpectrumFacts& f, qint64 now) {
  if (!f.start.isValid()) return QString();
  if (f.start.date().year() < kHarlinEarliestYear)
    return QStringLiteral("the start %1 (%2) lies before %3")
        .arg(dateText(f.start), QLatin1String(f.fields.start))
        .arg(kHarlinEarliestYear);
  // Its own fields read as UTC are off its instant by its zone's offset,
  // at most 14 hours: only a start that near the bound is placed exactly,
  // for the zone's rules cost more than the rest of an import's checks.
  constexpr qint64 kZone = 14 * 3600 * 1000, kLead = 1000 * kMaxStartLeadSeconds;
  const qint64 lead = QDateTime(f.start.date(), f.start.time(), Qt::UTC).toMSecsSinceEpoch() - now;
  if (lead > kLead - kZone && (lead > kLead + kZone || f.start.toMSecsSinceEpoch() - now > kLead))
    return QStringLiteral("the start %1 (%2) lies more than a day after the time it is read (%3)")
        .arg(dateText(f.start), QLatin1String(f.fields.start),
             dateText(QDateTime::fromMSecsSinceEpoch(now)));
  return QString();
}

QString stopRefusal(const SpectrumFacts& f, qint64) {
  if (!f.start.isValid() || !f.stop.isValid() || f.stop >= f.start) return QString();
  return QStringLiteral("the stop %1 (%2) lies before the start %3 (%4)")
      .arg(dateText(f.stop), QLatin1String(f.fields.stop), dateText(f.start),
           QLatin1String(f.fields.start));
}

}  // namespace

const std::vector<SpectrumRule>& spectrumRules() {
  static const std::vector<SpectrumRule> rules = {
      {"counts per second of live time", countRateRefusal},
      {"dead time", deadTimeRefusal},
      {"start of the measurement", startRefusal},
      {"stop after the start", stopRefusal},
  };
  return rules;
}

VELOTRA_IMPORT_PATH ParseResult checkSpectrumMeaning(const char* format, const SpectrumFacts& facts,
                                                     qint64 now) {
  const qint64 at = now != 0 ? now : QDateTime::currentMSecsSinceEpoch();
  for (const SpectrumRule& rule : spectrumRules()) {
    const QString why = rule.refusal(facts, at);
    if (!why.isEmpty())
      return ParseResult::fail(-13, QLatin1String(format) + QStringLiteral(": ") + why);
  }
  return ParseResult::ok();
}

VELOTRA_IMPORT_PATH ParseResult checkSpectrumMeaning(const char* format, const SpectrumFileData& d,
                                                     const SpectrumFields& fields) {
  SpectrumFacts f;
  f.fields = fields;
  if (d.hasTimes) {
    f.live = d.liveTime;
    f.real = d.realTime;
  }
  if (d.hasCounts) f.counts = static_cast<double>(d.counts.sum(0, d.counts.size()));
  // The readers make the stop the start plus the real time: only a file
  // that states its stop on its own (a GXML document) is judged by it.
  if (d.hasStart) f.start = d.start;
  return checkSpectrumMeaning(format, f);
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
  // Most values are whole counts already: nothing to round.
  if (value >= 0.0 && value < 4294967296.0) {
    const auto whole = static_cast<uint32_t>(value);
    if (static_cast<double>(whole) == value) {
      *rounded = false;
      *count = whole;
      return true;
    }
  }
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
