// Plain text: an optional "$MEAS_TIME:" header, then counts. The bytes are
// walked once in place.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "SpectrumFiles.h"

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
inline bool nextPiece(const char** p, const char* e, const char** first, const char** last) {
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

}  // namespace

ParseResult parseTxt(const QByteArray& bytes, SpectrumFileData* out) {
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

  std::vector<uint32_t> counts;
  counts.reserve(static_cast<size_t>(std::min<ptrdiff_t>((e - p) / 2 + 1, static_cast<ptrdiff_t>(kMaxFileChannels))));
  while (p < e) {
    while (p < e && separator(*p)) ++p;
    if (p >= e) break;
    // Most values are plain counts, read as they are passed over; the rest
    // take the general way.
    const char* const a = p;
    const char* const stop = std::min(e, a + 9);
    uint32_t whole = 0;
    while (p < stop && *p >= '0' && *p <= '9') whole = whole * 10 + static_cast<uint32_t>(*p++ - '0');
    double r = whole;
    if (!(p > a && (p >= e || separator(*p)))) {
      while (p < e && !separator(*p)) ++p;
      double v = 0.0;
      if (!parseDouble(a, p, &v)) continue;  // words of a heading
      r = std::round(v);                     // halves away from zero
      if (r < 0.0)
        return ParseResult::fail(-301, QStringLiteral("Text spectrum: negative count %1 in channel %2")
                                           .arg(textOf(a, p).left(20))
                                           .arg(counts.size()));
      if (r > 4294967295.0)
        return ParseResult::fail(-301, QStringLiteral("Text spectrum: count %1 in channel %2 exceeds 32 bits")
                                           .arg(textOf(a, p).left(20))
                                           .arg(counts.size()));
    }
    if (counts.size() >= static_cast<size_t>(kMaxFileChannels))
      return ParseResult::fail(-301, QStringLiteral("Text spectrum: more than %1 channels").arg(kMaxFileChannels));
    counts.push_back(static_cast<uint32_t>(r));
  }
  if (counts.empty()) return ParseResult::fail(-301, QStringLiteral("Text spectrum: the file holds no counts"));
  d.hasCounts = d.hasWindow = true;
  d.firstChannel = 0;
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
