// Plain text: an optional "$MEAS_TIME:" header, then counts, one after the
// other, or a table of columns whose last one is the counts. The bytes are
// walked once in place.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include <sys/mman.h>

#include "SpectrumFiles.h"
#include "VelotraImportPath.h"
#include "VelotraNumberText.h"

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

bool digit(char c) { return c >= '0' && c <= '9'; }

// A table's numbers are written one after the other into memory fresh from
// the system: 64 KB of them at a time have their pages made present in one
// call, which costs half of faulting each one in. The index below which
// they are.
size_t populateAhead(std::vector<double>* values) {
  const size_t end = std::min(values->capacity(), values->size() + 8192);
#ifdef MADV_POPULATE_WRITE
  constexpr uintptr_t kPage = 4096;
  const auto from = reinterpret_cast<uintptr_t>(values->data() + values->size());
  const auto to = reinterpret_cast<uintptr_t>(values->data() + end);
  const uintptr_t first = (from + kPage - 1) & ~(kPage - 1), last = to & ~(kPage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
  return end;
}

// The lines from p on that each hold a count of at most nine digits and
// end in a line feed, into counts while they have room; where they end.
VELOTRA_IMPORT_PATH __attribute__((noinline)) const char* countLines(const char* p, const char* e,
                                                                     SpectrumCounts* counts) {
  for (;;) {
    const char* q = p;
    const char* const stop = std::min(e, q + 9);
    uint32_t whole = 0;
    while (q < stop && *q >= '0' && *q <= '9')
      whole = whole * 10 + static_cast<uint32_t>(*q++ - '0');
    if (q == p || q >= e || *q != '\n' || counts->size() == SpectrumCounts::kCapacity) return p;
    counts->push_back(whole);
    p = q + 1;
  }
}

// The rows of a table from p on that each hold `columns` values of the
// forms tables mostly write (a count of at most seven digits, or such a
// whole part, a point and at most seven digits), apart by spaces, tabs,
// commas or semicolons, and end in their line end: into values a row at a
// time, each value made as the general way makes it, its digits read eight
// bytes at a time. The last bytes of the text are left to the general way,
// as is a row of any other form. Where the rows end; *rows, how many.
VELOTRA_IMPORT_PATH __attribute__((noinline)) const char* tableRows(const char* p, const char* e,
                                                                    size_t columns,
                                                                    std::vector<double>* values,
                                                                    size_t* populated,
                                                                    size_t* rows) {
  static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
  static constexpr uint32_t kTenTo[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  *rows = 0;
  if (columns < 2) return p;
  while (values->size() + columns <= kMaxTableValues) {
    const size_t rowStart = values->size();
    const char* q = p;
    bool wholeRow = false;
    for (size_t k = 0;;) {
      // Sixteen bytes on: a whole part and a fraction read eight at a time.
      if (e - q < 17) break;
      uint32_t whole = 0;
      const int n = leadingDigits8(q, &whole);
      if (n == 0 || n == 8) break;
      q += n;
      double v = whole;
      if (*q == '.') {
        uint32_t fraction = 0;
        const int f = leadingDigits8(q + 1, &fraction);
        if (f == 8) break;
        // At most 14 digits: far below 2^53, as the general way requires.
        const uint64_t m = uint64_t(whole) * kTenTo[f] + fraction;
        v = static_cast<double>(m) / kTens[f];
        q += 1 + f;
      }
      if (!separator(*q)) break;
      if (values->size() >= *populated) *populated = populateAhead(values);
      values->push_back(v);
      if (++k == columns) {
        if (*q == '\r')
          ++q;
        else if (*q != '\n')
          break;
        if (*q == '\n') ++q;
        wholeRow = true;
        break;
      }
      if (q[0] == ',' && q[1] == ' ')
        q += 2;
      else
        while (q < e && (*q == ' ' || *q == '\t' || *q == ',' || *q == ';')) ++q;
      if (q >= e || *q == '\n' || *q == '\r') break;
    }
    if (!wholeRow) {
      values->resize(rowStart);
      break;
    }
    ++*rows;
    p = q;
  }
  return p;
}

// Whether every comma stands between digits and every line of values (not
// a heading of words, not the times' header) holds as many semicolons.
bool decimalCommas(const QByteArray& b) {
  int semicolons = -1, onLine = 0;
  bool values = false, header = false, lineStart = true;
  const int n = b.size();
  for (int i = 0; i <= n; ++i) {
    const char c = i < n ? b[i] : '\n';
    if (c == '\n' || c == '\r') {
      if (values && !header) {
        if (semicolons < 0) semicolons = onLine;
        else if (onLine != semicolons) return false;
      }
      onLine = 0;
      values = header = false;
      lineStart = true;
      continue;
    }
    if (lineStart && c == '$') header = true;
    lineStart = false;
    if (c == ',' && !(i > 0 && i + 1 < n && digit(b[i - 1]) && digit(b[i + 1]))) return false;
    if (c == ';') ++onLine;
    if (digit(c)) values = true;
  }
  return semicolons > 0;
}

}  // namespace

VELOTRA_IMPORT_PATH ParseResult parseTxt(const QByteArray& raw, SpectrumFileData* out) {
  // UTF-16, as some programs save text, is read as UTF-8.
  QByteArray bytes = utf8Text(raw);
  // A text spectrum is UTF-8 text; anything else is some other file.
  if (std::memchr(bytes.constData(), '\0', static_cast<size_t>(bytes.size())))
    return ParseResult::fail(-301, QStringLiteral("Text spectrum: the file holds binary data"));
  // Values separated by semicolons, as many on every line, with commas only
  // between digits are written with decimal commas: read as points, never
  // cut at the comma.
  const auto holds = [&bytes](char c) { return std::memchr(bytes.constData(), c, static_cast<size_t>(bytes.size())); };
  const bool decimal = holds(';') && holds(',') && decimalCommas(bytes);
  if (decimal) bytes.replace(',', '.');
  // A table refused where commas may have been meant as decimal commas says
  // so: the columns it counted are not what the file's writer meant.
  const auto commaHint = [&bytes, decimal]() {
    for (int i = 1; !decimal && i + 1 < bytes.size(); ++i)
      if (bytes[i] == ',' && digit(bytes[i - 1]) && digit(bytes[i + 1]))
        return QStringLiteral(
            " (if its commas are decimal commas, the values must be separated by "
            "semicolons to be read)");
    return QString();
  };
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
    TimeField t[2];
    t[0].field = "$MEAS_TIME: live time";
    t[1].field = "$MEAS_TIME: real time";
    for (TimeField& v : t) {
      const char *a = p, *b = p;
      nextPiece(&p, e, &a, &b);
      v.first = a;
      v.last = b;
      if (!parseDouble(a, b, &v.seconds))
        return ParseResult::fail(-13, QStringLiteral("Text spectrum: %1 \"%2\" %3")
                                          .arg(QLatin1String(v.field), textOf(a, b).left(40), whyNoNumber(a, b)));
    }
    // Both on one line: a live time alone on its line would take the first
    // count for the real time and shift every count after it.
    if (std::find_if(t[0].last, t[1].first, [](char c) { return c == '\n' || c == '\r'; }) !=
        t[1].first)
      return ParseResult::fail(
          -13, QStringLiteral("Text spectrum: $MEAS_TIME: the live time \"%1\" stands "
                              "alone on its line, without the real time")
                   .arg(textOf(t[0].first, t[0].last).left(40)));
    // The export writes "%g": 6 digits.
    const ParseResult r = checkTimes("Text spectrum", t[0], t[1], 1e-5);
    if (r.code != 0) return r;
    d.hasTimes = true;
    d.liveTime = t[0].seconds;
    d.realTime = t[1].seconds;
  }

  // Every number, and how many each line that holds any holds. While every
  // value is a plain count (at most nine digits) and a spectrum holds them
  // all, they are kept as counts, the memory the document takes over; the
  // first other value moves them into a list of numbers, which a table also
  // needs. That list has room for every value the text can hold, so it
  // never moves as it grows (pages never written are never touched).
  const size_t room = static_cast<size_t>(
      std::min<ptrdiff_t>((e - p) / 2 + 1, static_cast<ptrdiff_t>(kMaxTableValues)));
  SpectrumCounts plain;
  std::vector<double> values;
  bool allPlain = true;
  size_t valueCount = 0;
  int onLine = 0, columns = 0, lastColumns = 0, otherColumns = 0;
  size_t lines = 0, firstOther = 0, populated = 0;
  const auto endLine = [&] {
    if (onLine > 0) {
      if (lines++ == 0)
        columns = onLine;
      else if (onLine != columns && firstOther == 0)
        firstOther = lines, otherColumns = onLine;
      lastColumns = onLine;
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
    // Counts one to a line, as lists of counts are mostly written: each line
    // of at most nine digits and its line end is taken at once, as the
    // general way below and the line's end would take it.
    if (allPlain && onLine == 0 && columns == 1 && firstOther == 0) {
      const char* const after = countLines(p, e, &plain);
      if (after != p) {
        const size_t n = plain.size() - valueCount;
        valueCount += n;
        lines += n;
        lastColumns = 1;
        p = after;
        continue;
      }
    }
    // A table's rows, as most tables are written, a row at a time.
    if (!allPlain && onLine == 0 && columns >= 2 && firstOther == 0) {
      size_t rows = 0;
      const char* const after =
          tableRows(p, e, static_cast<size_t>(columns), &values, &populated, &rows);
      if (rows > 0) {
        valueCount += rows * static_cast<size_t>(columns);
        lines += rows;
        lastColumns = columns;
        p = after;
        continue;
      }
    }
    // Most values are plain counts, read as they are passed over; the rest
    // take the general way.
    const char* const a = p;
    const char* const stop = std::min(e, a + 9);
    uint32_t whole = 0;
    while (p < stop && *p >= '0' && *p <= '9') whole = whole * 10 + static_cast<uint32_t>(*p++ - '0');
    const bool isPlain = p > a && (p >= e || separator(*p));
    double v = whole;
    bool decimalRead = false;
    if (!isPlain && p > a && p < e && *p == '.') {
      // A table's energy, its whole part read already: the fraction's digits
      // go on from there, the value made as readShortDecimal makes it (its
      // digits as one number, divided by a power of ten once).
      const char* q = p + 1;
      const char* const last = std::min(e, a + 19);  // 18 digits and the point
      uint64_t m = whole;
      while (q < last && *q >= '0' && *q <= '9') m = m * 10 + static_cast<uint64_t>(*q++ - '0');
      if ((q >= e || separator(*q)) && m <= (uint64_t(1) << 53)) {
        static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                           1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
        v = static_cast<double>(m) / kTens[q - p - 1];
        p = q;
        decimalRead = true;
      }
    }
    if (!isPlain && !decimalRead) {
      // A short decimal (a table's energies) read as parseDouble reads it,
      // without its checks of the piece; anything else takes its way.
      const char* const q = velotra::readShortDecimal(a, e, &v);
      if (q && (q >= e || separator(*q))) {
        p = q;
      } else {
        while (p < e && !separator(*p)) ++p;
        if (!parseDouble(a, p, &v)) continue;  // words of a heading
      }
    }
    if (valueCount >= kMaxTableValues)
      return ParseResult::fail(-301, QStringLiteral("Text spectrum: more than %1 channels").arg(kMaxFileChannels));
    if (allPlain && (!isPlain || plain.size() == SpectrumCounts::kCapacity)) toNumbers();
    if (allPlain)
      plain.push_back(whole);
    else {
      if (values.size() >= populated) populated = populateAhead(&values);
      values.push_back(v);
    }
    ++valueCount;
    ++onLine;
  }
  endLine();
  if (valueCount == 0)
    return ParseResult::fail(-301, QStringLiteral("Text spectrum: the file holds no counts"));
  // Rows of one length, the last one perhaps shorter, are the counts in
  // order or a table; rows of other lengths are neither.
  const bool sameColumns = firstOther == 0 || (firstOther == lines && lastColumns < columns);
  if (!sameColumns)
    return ParseResult::fail(
        -301, QStringLiteral("Text spectrum: line %1 of values holds %2 of them, the first "
                             "%3: the values make no spectrum")
                      .arg(firstOther)
                      .arg(otherColumns)
                      .arg(columns) +
                  commaHint());

  // A count is a value rounded, halves away from zero, that fits 32 bits.
  size_t roundedCounts = 0;
  const auto count = [&roundedCounts](double v, size_t channel, uint32_t* c) {
    bool rounded = false;
    if (countOf(v, c, &rounded)) {
      roundedCounts += rounded;
      return ParseResult::ok();
    }
    return ParseResult::fail(-301, QStringLiteral("Text spectrum: %1 count %2 in channel %3")
                                       .arg(v < 0 ? QStringLiteral("negative") : QStringLiteral("invalid"))
                                       .arg(formatG(v))
                                       .arg(channel));
  };

  // Whole rows of two or more values are a table as other programs write
  // it, counts last, the columns before them channel numbers (the first) or
  // rising energies. Longer rows are counts wrapped over lines unless they
  // look like such a table, which holds more than one spectrum.
  const auto at = [&](size_t row, size_t column) { return values[row * static_cast<size_t>(columns) + column]; };
  const bool full = lines >= 2 && columns >= 2 && firstOther == 0;
  if (full && allPlain) toNumbers();
  const auto channelColumn = [&](size_t c) {
    // Below the largest spectrum's end: far above it, x + 1 == x.
    bool channels = c == 0 && at(0, 0) >= 0 && at(0, 0) < kMaxFileChannels && at(0, 0) == std::floor(at(0, 0));
    for (size_t r = 1; channels && r < lines; ++r) channels = at(r, 0) == at(r - 1, 0) + 1.0;
    return channels;
  };
  const auto rising = [&](size_t c) {
    bool up = true;
    for (size_t r = 1; up && r < lines; ++r) up = at(r, c) > at(r - 1, c);
    return up;
  };
  bool table = full && columns <= 3;
  if (full && columns > 3) {
    for (size_t c = 0; c + 1 < static_cast<size_t>(columns) && !table; ++c) table = rising(c);
    if (table)
      return ParseResult::fail(
          -301, QStringLiteral("Text spectrum: a table of %1 columns holds more than the "
                               "channel, energy and counts of one spectrum")
                        .arg(columns) +
                    commaHint());
  }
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
        uint32_t c = 0;
        const ParseResult bad = count(values[r], r, &c);
        if (bad.code != 0) return bad;
        counts.push_back(c);
      }
    }
  } else {
    const size_t rows = lines;
    const size_t countColumn = static_cast<size_t>(columns) - 1;
    const bool channels = channelColumn(0);
    if (channels) firstChannel = static_cast<size_t>(at(0, 0));
    // The first rising column that is no channel number gives the energy of
    // each channel; every column before the counts must be one or the other.
    bool energyFound = false;
    for (size_t c = channels ? 1 : 0; c < countColumn; ++c) {
      if (!rising(c))
        return ParseResult::fail(
            -301, QStringLiteral("Text spectrum: column %1 of %2 is neither channel numbers "
                                 "nor rising energies")
                          .arg(c + 1)
                          .arg(columns) +
                      commaHint());
      if (energyFound) continue;
      energyFound = true;
      if (quadraticFit(rows, firstChannel, &values[c], static_cast<size_t>(columns), d.energy))
        d.hasEnergyCalibration = true;
    }
    if (firstChannel + rows > static_cast<size_t>(kMaxFileChannels))
      return ParseResult::fail(
          -301, QStringLiteral("Text spectrum: more than %1 channels").arg(kMaxFileChannels));

    counts.appendZeros(firstChannel);
    for (size_t r = 0; r < rows; ++r) {
      uint32_t c = 0;
      const ParseResult bad = count(at(r, countColumn), firstChannel + r, &c);
      if (bad.code != 0) return bad;
      counts.push_back(c);
    }
  }
  if (roundedCounts > 0)
    addNote(
        &d.notes,
        (roundedCounts == 1
             ? QStringLiteral(
                   "Text spectrum: 1 count that was not a whole number was rounded to the nearest")
             : QStringLiteral("Text spectrum: %1 counts that were not whole numbers were rounded "
                              "to the nearest")
                   .arg(roundedCounts)));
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
