// Plain text: an optional "$MEAS_TIME:" header, then counts, one after the
// other, or a table of columns whose last one is the counts. The bytes are
// walked once in place.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "SpectrumFiles.h"
#include "VelotraImportPath.h"

namespace harlin {
namespace {

// What separates values: space, tab, comma, semicolon and the line ends.
struct Separators {
  bool is[256] = {};
  constexpr Separators() {
    for (const char c : {' ', '\t', ',', ';', '\n', '\r'}) is[static_cast<unsigned char>(c)] = true;
  }
};
constexpr Separators kSeparators;
inline bool separator(char c) { return kSeparators.is[static_cast<unsigned char>(c)]; }

// The next value from p on; false at the end of the text.
VELOTRA_IMPORT_PATH inline bool nextPiece(const char** p, const char* e, const char** first, const char** last) {
  const char* q = *p;
  while (q < e && separator(*q)) ++q;
  if (q >= e) {
    *p = q;
    return false;
  }
  *first = q;
  while (q < e && !separator(*q)) ++q;
  *last = q;
  *p = q;
  return true;
}

// Values a file may hold: a table of up to 16 columns for a full spectrum.
constexpr size_t kMaxTableValues = static_cast<size_t>(kMaxFileChannels) * 16;

// Energy against channel as a quadratic (a line through two points), by
// least squares in a centred and scaled channel so that the sums stay well
// conditioned; false when the points do not fix the curve.
// The channels are x0, x0 + 1, ...; y(i) is the energy of the i-th.
template <class Energy>
VELOTRA_IMPORT_PATH bool energyFit(size_t n, size_t x0, const Energy& y, double out[3]) {
  if (n < 2) return false;
  const auto x = [x0](size_t i) { return static_cast<double>(x0 + i); };
  const double mid = 0.5 * (x(0) + x(n - 1)),
               half = std::max(0.5 * (x(n - 1) - x(0)), 1.0);
  const int terms = n >= 3 ? 3 : 2;
  double m[3][4] = {};
  for (size_t i = 0; i < n; ++i) {
    const double t = (x(i) - mid) / half;
    const double b[3] = {1.0, t, t * t};
    for (int r = 0; r < terms; ++r) {
      for (int c = 0; c < terms; ++c) m[r][c] += b[r] * b[c];
      m[r][3] += b[r] * y(i);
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

}  // namespace

VELOTRA_IMPORT_PATH ParseResult parseTxt(const QByteArray& bytes, SpectrumFileData* out) {
  // A text spectrum is UTF-8 text; anything else is some other file.
  if (std::memchr(bytes.constData(), '\0', static_cast<size_t>(bytes.size())))
    return ParseResult::fail(-301, QStringLiteral("Text spectrum: the file holds binary data"));
  TextView text;
  if (!strictText(bytes, &text))
    return ParseResult::fail(-301, QStringLiteral("Text spectrum: the file is not UTF-8 text"));
  const char* p = text.begin;
  const char* const e = text.end;

  SpectrumFileData d;
  static const char kHeader[] = "$MEAS_TIME:";
  if (e - p >= 11 && std::memcmp(p, kHeader, 11) == 0) {
    p += 11;
    // The two times, wherever the separators put them.
    double t[2] = {0.0, 0.0};
    bool ok = true;
    for (double& v : t) {
      const char *a = p, *b = p;
      nextPiece(&p, e, &a, &b);
      ok = ok && parseDouble(a, b, &v);
    }
    if (ok && t[0] > 0 && t[1] > 0 && t[0] <= t[1]) {
      d.hasTimes = true;
      d.liveTime = t[0];
      d.realTime = t[1];
    }
  }

  // Every number, and whether each line that holds any holds as many as
  // the first such line. While every value is a plain count (at most nine
  // digits) and a spectrum holds them all, they are kept as counts, the
  // memory the document takes over; the first other value moves them into a
  // list of numbers, which a table also needs. That list has room for every
  // value the text can hold, so it never moves as it grows (pages never
  // written are never touched).
  const size_t room = static_cast<size_t>(
      std::min<ptrdiff_t>((e - p) / 2 + 1, static_cast<ptrdiff_t>(kMaxTableValues)));
  SpectrumCounts plain;
  std::vector<double> values;
  bool allPlain = true;
  size_t valueCount = 0;
  int onLine = 0, columns = 0;
  size_t lines = 0;
  bool sameColumns = true;
  const auto endLine = [&] {
    if (onLine > 0) {
      if (lines++ == 0)
        columns = onLine;
      else if (onLine != columns)
        sameColumns = false;
    }
    onLine = 0;
  };
  const auto toNumbers = [&] {
    values.reserve(room);
    values.assign(plain.begin(), plain.end());
    plain = SpectrumCounts();
    allPlain = false;
  };
  while (p < e) {
    while (p < e && separator(*p)) {
      if (*p == '\n' || *p == '\r') endLine();
      ++p;
    }
    if (p >= e) break;
    // Most values are plain counts, read as they are passed over; the rest
    // take the general way.
    const char* const a = p;
    const char* const stop = std::min(e, a + 9);
    uint32_t whole = 0;
    while (p < stop && *p >= '0' && *p <= '9') whole = whole * 10 + static_cast<uint32_t>(*p++ - '0');
    const bool isPlain = p > a && (p >= e || separator(*p));
    double v = whole;
    if (!isPlain) {
      while (p < e && !separator(*p)) ++p;
      if (!parseDouble(a, p, &v)) continue;  // words of a heading
    }
    if (valueCount >= kMaxTableValues)
      return ParseResult::fail(-301, QStringLiteral("Text spectrum: more than %1 channels").arg(kMaxFileChannels));
    if (allPlain && (!isPlain || plain.size() == SpectrumCounts::kCapacity)) toNumbers();
    if (allPlain)
      plain.push_back(whole);
    else
      values.push_back(v);
    ++valueCount;
    ++onLine;
  }
  endLine();
  if (valueCount == 0)
    return ParseResult::fail(-301, QStringLiteral("Text spectrum: the file holds no counts"));

  // A count is a value rounded, halves away from zero, that fits 32 bits.
  const auto countOf = [](double v, size_t channel, uint32_t* count) {
    const double rounded = std::round(v);
    if (rounded < 0.0)
      return ParseResult::fail(-301,
                               QStringLiteral("Text spectrum: negative count %1 in channel %2")
                                   .arg(formatG(v))
                                   .arg(channel));
    if (rounded > 4294967295.0)
      return ParseResult::fail(
          -301, QStringLiteral("Text spectrum: count %1 in channel %2 exceeds 32 bits")
                    .arg(formatG(v))
                    .arg(channel));
    *count = static_cast<uint32_t>(rounded);
    return ParseResult::ok();
  };

  // Lines that all hold the same number of values, two or more, are a table
  // as other programs write it: channels or energies first, counts last.
  const bool table = lines >= 2 && columns >= 2 && sameColumns;
  if (table && allPlain) toNumbers();
  SpectrumCounts counts;
  size_t firstChannel = 0;
  if (!table) {
    if (valueCount > static_cast<size_t>(kMaxFileChannels))
      return ParseResult::fail(
          -301, QStringLiteral("Text spectrum: more than %1 channels").arg(kMaxFileChannels));
    if (allPlain) {
      counts = std::move(plain);  // plain counts need no check
    } else {
      for (size_t r = 0; r < valueCount; ++r) {
        uint32_t count = 0;
        const ParseResult bad = countOf(values[r], r, &count);
        if (bad.code != 0) return bad;
        counts.push_back(count);
      }
    }
  } else {
    const size_t rows = lines;
    const size_t step = static_cast<size_t>(columns);
    const size_t countColumn = step - 1;
    const auto at = [&](size_t row, size_t column) { return values[row * step + column]; };

    // A first column of whole numbers rising by one is the channel number.
    bool channels = at(0, 0) >= 0 && at(0, 0) == std::floor(at(0, 0));
    for (size_t r = 1; channels && r < rows; ++r) channels = at(r, 0) == at(r - 1, 0) + 1.0;
    if (channels) firstChannel = static_cast<size_t>(at(0, 0));
    // The first column that rises all the way and is no channel number
    // gives the energy of each channel.
    for (size_t c = channels ? 1 : 0; c < countColumn; ++c) {
      bool rising = true;
      for (size_t r = 1; rising && r < rows; ++r) rising = at(r, c) > at(r - 1, c);
      if (!rising) continue;
      if (energyFit(rows, firstChannel, [&](size_t r) { return at(r, c); }, d.energy))
        d.hasEnergyCalibration = true;
      break;
    }
    if (firstChannel + rows > static_cast<size_t>(kMaxFileChannels))
      return ParseResult::fail(
          -301, QStringLiteral("Text spectrum: more than %1 channels").arg(kMaxFileChannels));

    counts.appendZeros(firstChannel);
    for (size_t r = 0; r < rows; ++r) {
      uint32_t count = 0;
      const ParseResult bad = countOf(at(r, countColumn), firstChannel + r, &count);
      if (bad.code != 0) return bad;
      counts.push_back(count);
    }
  }
  d.hasCounts = d.hasWindow = true;
  d.firstChannel = static_cast<int>(firstChannel);
  d.lastChannel = static_cast<int>(counts.size()) - 1;
  d.counts = std::move(counts);
  *out = std::move(d);
  return ParseResult::ok();
}

QByteArray writeTxt(const SpectrumExportData& d) {
  QString o;
  o.reserve(static_cast<int>(d.counts.size()) * 8 + 64);
  if (d.hasSpectrum && d.liveTime > 0 && d.realTime > 0 && d.liveTime < d.realTime)
    o += QStringLiteral("$MEAS_TIME: %1 %2\n").arg(formatG(d.liveTime), formatG(d.realTime));
  for (uint32_t c : d.counts) {
    o += QString::number(c);
    o += QLatin1Char('\n');
  }
  return o.toUtf8();
}

}  // namespace harlin
