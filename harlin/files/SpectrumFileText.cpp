// Text helpers shared by the spectrum file formats. The text formats are
// walked as UTF-8 bytes in place: no line or token becomes a string of its
// own, and numbers are converted where they stand.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "HarlinNow.h"
#include "SpectrumFiles.h"
#include "VelotraImportPath.h"
#include "VelotraNumberText.h"
#include "VelotraTextEncoding.h"
#include "gxml_xml.h"

namespace harlin {

bool GetBlock(QTextStream& stream, const char* keyword) {
  const QString key = QString::fromLatin1(keyword);
  while (!stream.atEnd()) {
    QString line = stream.readLine();
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line == key) return true;
  }
  return false;
}

namespace {

// Length of the UTF-8 sequence at p when it is well formed (no overlong
// form, no surrogate, nothing above U+10FFFF), else 0; `incomplete` tells a
// sequence that is well formed so far but cut by the end of the text.
VELOTRA_IMPORT_PATH int sequenceLength(const unsigned char* p, const unsigned char* e, bool* incomplete) {
  *incomplete = false;
  const unsigned c = p[0];
  if (c < 0x80) return 1;
  int n = 0;
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut by the end counts as cut when its bytes so far are
  // continuation bytes, whatever its second byte would be allowed to be.
  if (e - p < n) {
    for (const unsigned char* q = p + 1; q < e; ++q)
      if ((*q & 0xC0) != 0x80) return 0;
    *incomplete = true;
    return 0;
  }
  for (int i = 1; i < n; ++i) {
    const unsigned b = p[i];
    if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) return 0;
  }
  return n;
}

// First byte that is not part of well-formed UTF-8, or e.
VELOTRA_IMPORT_PATH const char* firstInvalid(const char* b, const char* e, bool* incomplete) {
  const auto* p = reinterpret_cast<const unsigned char*>(b);
  const auto* end = reinterpret_cast<const unsigned char*>(e);
  *incomplete = false;
  while (p < end) {
    // Runs of ASCII, eight bytes at a time.
    while (end - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      if (w & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p >= end) break;
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const int n = sequenceLength(p, end, incomplete);
    if (n == 0) return reinterpret_cast<const char*>(p);
    p += n;
  }
  return e;
}

const char kBom[] = "\xEF\xBB\xBF";

// The text without the byte-order marks the decoding drops: one as the text
// is decoded and one more after it, so up to two.
VELOTRA_IMPORT_PATH void dropMarks(TextView* t) {
  for (int i = 0; i < 2 && t->end - t->begin >= 3 && std::memcmp(t->begin, kBom, 3) == 0; ++i) t->begin += 3;
}

}  // namespace

VELOTRA_IMPORT_PATH void TextView::viewOf(const QByteArray& bytes) {
  begin = bytes.constData();
  end = begin + bytes.size();
}

VELOTRA_IMPORT_PATH QString textOf(const char* first, const char* last) {
  QString marks;
  while (last - first >= 3 && std::memcmp(first, kBom, 3) == 0) {
    marks += QChar(0xFEFF);
    first += 3;
  }
  return marks + QString::fromUtf8(first, static_cast<int>(last - first));
}

VELOTRA_IMPORT_PATH const char* skipMark(const char* first, const char* last) {
  return last - first >= 3 && std::memcmp(first, kBom, 3) == 0 ? first + 3 : first;
}

VELOTRA_IMPORT_PATH void TextView::own(std::string text) {
  store = std::move(text);
  begin = store.data();
  end = begin + store.size();
}

VELOTRA_IMPORT_PATH TextView textWithReplacements(const QByteArray& bytes) {
  TextView t;
  t.viewOf(bytes);
  // The text ends at a zero byte, as QString::fromUtf8 of the bytes does.
  if (const void* zero = std::memchr(t.begin, '\0', static_cast<size_t>(t.end - t.begin)))
    t.end = static_cast<const char*>(zero);
  bool incomplete = false;
  if (firstInvalid(t.begin, t.end, &incomplete) != t.end) {
    // Rare: what the decoding replaces, it replaces as Qt does.
    const QByteArray replaced = QString::fromUtf8(t.begin, static_cast<int>(t.end - t.begin)).toUtf8();
    t.own(std::string(bytes.startsWith(kBom) ? kBom : "") + replaced.toStdString());
  }
  dropMarks(&t);
  return t;
}

VELOTRA_IMPORT_PATH bool strictText(const QByteArray& bytes, TextView* t) {
  t->viewOf(bytes);
  bool incomplete = false;
  const char* bad = firstInvalid(t->begin, t->end, &incomplete);
  if (bad != t->end) {
    // A sequence cut by the end of the file is dropped, not refused.
    if (!incomplete) return false;
    t->end = bad;
  }
  dropMarks(t);
  return true;
}

VELOTRA_IMPORT_PATH int spaceLength(const char* p, const char* e) {
  const auto c = static_cast<unsigned char>(*p);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c < 0xC2 || e - p < 2) return 0;
  const auto c1 = static_cast<unsigned char>(p[1]);
  if (c == 0xC2) return (c1 == 0x85 || c1 == 0xA0) ? 2 : 0;
  if (e - p < 3) return 0;
  const auto c2 = static_cast<unsigned char>(p[2]);
  if (c == 0xE1) return (c1 == 0x9A && c2 == 0x80) ? 3 : 0;  // U+1680
  if (c == 0xE2) {
    if (c1 == 0x80 && (c2 <= 0x8A || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF)) return 3;  // U+2000..200A, 2028, 2029, 202F
    if (c1 == 0x81 && c2 == 0x9F) return 3;                                              // U+205F
    return 0;
  }
  if (c == 0xE3) return (c1 == 0x80 && c2 == 0x80) ? 3 : 0;  // U+3000
  return 0;
}

namespace {

// Length of a white-space character that ends just before e, or 0.
VELOTRA_IMPORT_PATH int spaceLengthBefore(const char* b, const char* e) {
  for (int n = 1; n <= 3 && e - n >= b; ++n)
    if (spaceLength(e - n, e) == n) return n;
  return 0;
}

VELOTRA_IMPORT_PATH void trim(const char** b, const char** e) {
  while (*b < *e) {
    const int n = spaceLength(*b, *e);
    if (n == 0) break;
    *b += n;
  }
  while (*e > *b) {
    const int n = spaceLengthBefore(*b, *e);
    if (n == 0) break;
    *e -= n;
  }
}

}  // namespace

VELOTRA_IMPORT_PATH bool parseDouble(const char* first, const char* last, double* out) {
  trim(&first, &last);
  if (first == last) return false;
  if (*first == '+') ++first;  // from_chars does not take a plus sign
  // Only plain decimal numbers: from_chars would also take "inf" and "nan".
  for (const char* p = first; p < last; ++p) {
    const char c = *p;
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
  }
  double v = 0.0;
  if (velotra::readShortDecimal(first, last, &v) == last) {
    *out = v;
    return true;
  }
  const auto r = std::from_chars(first, last, v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

VELOTRA_IMPORT_PATH QString whyNoNumber(const char* first, const char* last) {
  trim(&first, &last);
  if (first < last && *first == '+') ++first;
  const bool decimal = first < last && std::all_of(first, last, [](char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
  });
  double v = 0.0;
  if (!decimal || std::from_chars(first, last, v, std::chars_format::general).ec != std::errc::result_out_of_range)
    return QStringLiteral("is not a number");
  // Out of range: beyond the largest number or, with a negative exponent,
  // closer to 0 than the least.
  const char* exponent = std::find_if(first, last, [](char c) { return c == 'e' || c == 'E'; });
  return exponent + 1 < last && exponent[1] == '-'
             ? QStringLiteral("is a number too close to 0 to compute with (below 2.2e-308 in size)")
             : QStringLiteral("is a number too large to compute with (above 1.8e308 in size)");
}

VELOTRA_IMPORT_PATH bool parseInt(const char* first, const char* last, int* out) {
  trim(&first, &last);
  if (first == last) return false;
  if (*first == '+') ++first;
  int v = 0;
  const auto r = std::from_chars(first, last, v, 10);
  if (r.ec != std::errc() || r.ptr != last) return false;
  *out = v;
  return true;
}

VELOTRA_IMPORT_PATH bool parseCount(const char* first, const char* last, uint32_t* out) {
  if (first < last && *first == '+') ++first;
  if (first == last) return false;
  uint64_t v = 0;
  for (const char* p = first; p < last; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    if (v > 0xFFFFFFFFull) return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

namespace {

// Leading decimal digits as QString::toInt takes them: 0 on overflow.
VELOTRA_IMPORT_PATH int digitsValue(const char* b, const char* e) {
  long long v = 0;
  for (const char* p = b; p < e; ++p) {
    v = v * 10 + (*p - '0');
    if (v > INT_MAX) return 0;
  }
  return static_cast<int>(v);
}

}  // namespace

VELOTRA_IMPORT_PATH QDateTime parseDateText(const char* p, const char* e) {
  // ASCII white space only, as a regular expression's \s.
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  auto spaces = [&](const char* q) {
    while (q < e && space(*q)) ++q;
    return q;
  };
  auto number = [&](const char*& q, int* out, int* digits) {
    const char* b = q;
    while (q < e && *q >= '0' && *q <= '9') ++q;
    if (q == b) return false;
    *out = digitsValue(b, q);
    if (digits) *digits = static_cast<int>(q - b);
    return true;
  };
  // One character that is not a digit nor white space: a whole UTF-8
  // sequence.
  auto other = [&](const char*& q, char* c) {
    if (q >= e || (*q >= '0' && *q <= '9') || space(*q)) return false;
    *c = *q++;
    while (q < e && (static_cast<unsigned char>(*q) & 0xC0) == 0x80) ++q;
    return true;
  };
  const char* q = spaces(p);
  int a = 0, b = 0, c = 0, firstDigits = 0, lastDigits = 0;
  char s1 = 0, s2 = 0;
  if (!(number(q, &a, &firstDigits) && other(q, &s1) && number(q, &b, nullptr) && other(q, &s2) &&
        number(q, &c, &lastDigits)))
    return {};
  int year = c, month = a, day = b, yearDigits = lastDigits;
  if (firstDigits == 4) {
    year = a, month = b, day = c, yearDigits = 4;
  } else if (s1 == '.' && s2 == '.') {
    day = a, month = b;
  }
  if (yearDigits <= 2) year += year < 70 ? 2000 : 1900;
  int h = 0, m = 0, sec = 0, ms = 0;
  const char* t = spaces(q);
  if (t == q && t < e && *t == 'T' && firstDigits == 4) ++t;
  if (t > q || (t < e && t[-1] == 'T')) {
    char x = 0;
    if (t < e && number(t, &h, nullptr)) {
      if (!(other(t, &x) && number(t, &m, nullptr))) return {};
      const char* s = t;
      if (other(s, &x) && number(s, &sec, nullptr)) {
        t = s;
        // A fraction of the seconds, kept to the millisecond.
        if (t + 1 < e && (*t == '.' || *t == ',') && t[1] >= '0' && t[1] <= '9') {
          for (int scale = 100; ++t < e && *t >= '0' && *t <= '9'; scale /= 10)
            ms += scale * (*t - '0');
        }
      }
      const char* r = spaces(t);
      // AM and PM, in any case, with or without points.
      auto letter = [&](const char*& z, char want) {
        if (z < e && (*z == want || *z == want + ('a' - 'A'))) {
          ++z;
          if (z < e && *z == '.') ++z;
          return true;
        }
        return false;
      };
      const char* z = r;
      if ((letter(z, 'A') || letter(z, 'P')) && letter(z, 'M')) {
        const bool pm = std::toupper(static_cast<unsigned char>(*r)) == 'P';
        if (h < 1 || h > 12) return {};
        h = h % 12 + (pm ? 12 : 0);
        t = z;
      }
      q = t;
    }
  }
  if (spaces(q) != e) return {};
  const QDate date(year, month, day);
  if (!QTime::isValid(h, m, sec, ms)) return {};
  return QDateTime(date, QTime(h, m, sec, ms), Qt::LocalTime);
}

int lineNumberAt(const char* begin, const char* at) {
  int line = 1;
  for (const char* p = begin; p < at; ++p)
    if (*p == '\n' || (*p == '\r' && !(p + 1 < at && p[1] == '\n'))) ++line;
  return line;
}

VELOTRA_IMPORT_PATH SpectrumFileData::SpectrumFileData() = default;
VELOTRA_IMPORT_PATH SpectrumFileData::~SpectrumFileData() = default;
VELOTRA_IMPORT_PATH SpectrumFileData::SpectrumFileData(SpectrumFileData&& other) noexcept = default;
VELOTRA_IMPORT_PATH SpectrumFileData& SpectrumFileData::operator=(
    SpectrumFileData&& other) noexcept = default;

VELOTRA_IMPORT_PATH qint64 wholeSeconds(double seconds) {
  // About 285 million years: beyond that no QDateTime exists anyway.
  if (!(std::fabs(seconds) < 9.0e15)) return 0;
  return static_cast<qint64>(std::trunc(seconds));
}

VELOTRA_IMPORT_PATH QDateTime secondsLater(const QDateTime& start, qint64 seconds) {
  // Qt's sum converts the start to UTC and the sum back, three looks at the
  // zone's file; here the C library finds both, and Qt makes the stop once.
  constexpr qint64 kCentury = 100LL * 366 * 86400;
  if (start.timeSpec() != Qt::LocalTime || !start.isValid() || seconds < 0 || seconds > kCentury)
    return start.addSecs(seconds);
  const qint64 wall = wallOf(start.date(), start.time());
  const bool daylight = start.isDaylightTime();
  qint64 at = 0, atAgain = 0;
  ClockReading later, again;
  if (cInstantOf(wall, daylight, &at) && cClockAt(at + seconds * 1000, &later)) {
    const QDateTime stop = qtLocalTime(later.wall);
    // Asked again once Qt has looked at the zone, in case it changed.
    if (stop.isValid() && stop.isDaylightTime() == later.daylight &&
        cInstantOf(wall, daylight, &atAgain) && atAgain == at &&
        cClockAt(at + seconds * 1000, &again) && again.wall == later.wall &&
        again.daylight == later.daylight)
      return stop;
  }
  return start.addSecs(seconds);
}

VELOTRA_IMPORT_PATH QString formatG(double value) {
  // The document's own "%g", which finds most values' digits without the
  // standard library's general conversion (pages a fresh process touches
  // only for it).
  const std::string text = gxml::fG(value);
  return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

// The list's own code is made part of this function's: emitted apart, it
// lies on pages that a fresh process touches only for its first note.
VELOTRA_IMPORT_PATH __attribute__((flatten)) void addNote(QStringList* notes, const QString& note) {
  notes->append(note);
}

VELOTRA_IMPORT_PATH bool hasUtf16Mark(const char* bytes, size_t size) {
  if (size < 2) return false;
  const auto a = static_cast<unsigned char>(bytes[0]), b = static_cast<unsigned char>(bytes[1]);
  return (a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF);
}

// A spectrum file's text keeps a zero within it, as a UTF-8 file does, for
// its reader to refuse: ending the text there would pass the part before it
// for the whole file.
VELOTRA_IMPORT_PATH bool decodeUtf16Text(std::string* text) {
  const velotra::Utf16Form f = velotra::utf16FormOf(text->data(), text->size());
  if (f.utf16) *text = velotra::utf16ToUtf8(text->data(), text->size(), f, true);
  return f.utf16;
}

VELOTRA_IMPORT_PATH std::string decodeTextBytes(const std::string& bytes) {
  const velotra::Utf16Form f = velotra::utf16FormOf(bytes.data(), bytes.size());
  if (f.utf16) return velotra::utf16ToUtf8(bytes.data(), bytes.size(), f, false);
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
    return bytes.substr(3);
  return bytes;
}

}  // namespace harlin
