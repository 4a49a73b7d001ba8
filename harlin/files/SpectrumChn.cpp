// Ortec CHN: a 32-byte little-endian header, the counts, an optional trailer
// with the energy calibration.
#include <cctype>
#include <cmath>
#include <cstring>

#include "SpectrumFiles.h"
#include "VelotraImportPath.h"

namespace harlin {
namespace {

VELOTRA_IMPORT_PATH uint16_t u16(const char* p) {
  return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}
VELOTRA_IMPORT_PATH uint32_t u32(const char* p) {
  return static_cast<uint32_t>(u16(p)) | (static_cast<uint32_t>(u16(p + 2)) << 16);
}
VELOTRA_IMPORT_PATH float f32(const char* p) {
  const uint32_t bits = u32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Leading digits, as C's atoi reads them; nothing readable gives 0.
VELOTRA_IMPORT_PATH int digits(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n && p[i] >= '0' && p[i] <= '9'; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

VELOTRA_IMPORT_PATH int monthOf(const char* p) {
  static const char* names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                "jul", "aug", "sep", "oct", "nov", "dec"};
  char m[3];
  for (int i = 0; i < 3; ++i) {
    const char c = p[i];
    m[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  for (int i = 0; i < 12; ++i)
    if (std::memcmp(m, names[i], 3) == 0) return i + 1;
  return 0;
}

}  // namespace

VELOTRA_IMPORT_PATH ParseResult parseChn(const QByteArray& bytes, SpectrumFileData* out,
                                         SpectrumCounts* holder) {
  const char* b = bytes.constData();
  const qint64 size = bytes.size();
  // A text saved as UTF-16 where the binary file should be.
  if (hasUtf16Mark(b, static_cast<size_t>(size)))
    return ParseResult::fail(
        -301, QStringLiteral("CHN: the file begins as UTF-16 text: UTF-16 is not supported, "
                             "and a CHN file is binary"));
  if (size < 32) return ParseResult::fail(-301, QStringLiteral("CHN: the file is shorter than its header"));
  if (static_cast<int16_t>(u16(b)) != -1) return ParseResult::fail(-301, QStringLiteral("CHN: not a CHN file"));

  SpectrumFileData d;
  const int32_t realTicks = static_cast<int32_t>(u32(b + 8));
  const int32_t liveTicks = static_cast<int32_t>(u32(b + 12));
  // Whole ticks of 20 ms: the live time is at most the real time exactly.
  const ParseResult times = checkTimes("CHN", {"live time", liveTicks / 50.0}, {"real time", realTicks / 50.0}, 0.0);
  if (times.code != 0) return times;
  d.hasTimes = true;
  d.realTime = realTicks / 50.0;
  d.liveTime = liveTicks / 50.0;

  // "ddMMMyy", century flag "1" for 2000 to 2099.
  const int day = digits(b + 16, 2);
  const int month = monthOf(b + 18);
  int year = 1900 + digits(b + 21, 2);
  if (b[23] == '1') year += 100;
  const QDateTime start(QDate(year, month, day), QTime(digits(b + 24, 2), digits(b + 26, 2), digits(b + 6, 2)),
                        Qt::LocalTime);
  if (start.isValid()) {
    d.hasStart = d.hasStop = true;
    d.start = start;
    d.stop = secondsLater(start, wholeSeconds(d.realTime));
  } else {
    // The fields as they stand, bytes that are no letters or digits shown as '?'.
    QString field;
    for (const int at : {16, 17, 18, 19, 20, 21, 22, 23, -1, 24, 25, -2, 26, 27, -2, 6, 7}) {
      const char c = at == -1 ? ' ' : at == -2 ? ':' : b[at];
      field += QLatin1Char(c == ' ' || c == ':' || std::isalnum(static_cast<unsigned char>(c)) ? c : '?');
    }
    addNote(&d.notes,
            QStringLiteral("CHN: the start \"%1\" is not a date and time: the start is unknown")
                .arg(field));
    d.notesChangeResults = true;
  }

  const int first = u16(b + 28);
  const int n = u16(b + 30);
  // A file of no channels would leave an empty spectrum behind.
  if (n == 0) return ParseResult::fail(-301, QStringLiteral("CHN: the file holds no channels"));
  if (n > kMaxFileChannels)
    return ParseResult::fail(-301, QStringLiteral("CHN: %1 channels, more than %2").arg(n).arg(kMaxFileChannels));
  if (first + n > kMaxFileChannels)
    return ParseResult::fail(-301, QStringLiteral("CHN: channels %1 to %2 lie beyond channel %3")
                                       .arg(first)
                                       .arg(first + n - 1)
                                       .arg(kMaxFileChannels - 1));
  const qint64 countsEnd = 32 + 4 * static_cast<qint64>(n);
  if (size < countsEnd)
    return ParseResult::fail(-301, QStringLiteral("CHN: the file ends inside the counts (%1 of %2 channels)")
                                       .arg((size - 32) / 4)
                                       .arg(n));
  // In the holder's memory each count moves to the front, over bytes already
  // read (the header's among them); the trailer lies past them.
  uint32_t* const counts = holder ? reinterpret_cast<uint32_t*>(const_cast<char*>(b))
                                  : d.counts.appendWritten(static_cast<size_t>(n));
  uint32_t any = 0;
  for (int i = 0; i < n; ++i) any |= counts[i] = u32(b + 32 + 4 * i);
  // The counts are signed 32-bit numbers: one with its sign bit set is
  // negative, not above two thousand million.
  if (any & 0x80000000u)
    for (int i = 0; i < n; ++i)
      if (counts[i] & 0x80000000u)
        return ParseResult::fail(
            -301, QStringLiteral("CHN: channel %1 holds the count %2, which is negative")
                      .arg(first + i)
                      .arg(static_cast<int32_t>(counts[i])));
  d.hasCounts = d.hasWindow = true;
  d.firstChannel = first;
  d.lastChannel = first + n - 1;

  if (size >= countsEnd + 16 && static_cast<int16_t>(u16(b + countsEnd)) == -102) {
    const double c0 = f32(b + countsEnd + 4), c1 = f32(b + countsEnd + 8), c2 = f32(b + countsEnd + 12);
    if (std::isfinite(c0) && std::isfinite(c1) && std::isfinite(c2) && (c0 != 0 || c1 != 0 || c2 != 0)) {
      d.hasEnergyCalibration = true;
      d.energy[0] = c0;
      d.energy[1] = c1;
      d.energy[2] = c2;
    }
  }
  if (holder) {
    holder->keepInPlace(static_cast<size_t>(n), static_cast<size_t>(size));
    d.counts = std::move(*holder);
  }
  const ParseResult meaning = checkSpectrumMeaning("CHN", d);
  if (meaning.code != 0) return meaning;
  *out = std::move(d);
  return ParseResult::ok();
}

}  // namespace harlin
