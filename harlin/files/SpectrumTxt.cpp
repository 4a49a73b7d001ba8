// Plain text: an optional "$MEAS_TIME:" header and a header of lines that
// name fields ("Live time (s): 900"), columns or nothing the reader knows,
// then the values, read by the shape they make: counts one after the other,
// counts wrapped over rows (each perhaps led by the channel of its first
// count), or a table of channel, energy and counts (with uncertainties
// where a heading names them). A word among the values, or a table of
// several spectra, is refused. The values are walked once in place.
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

// Whether every comma stands between digits and every line of values (one
// that starts as a number does, not a header line, a heading of words or
// the times' header) holds as many semicolons.
bool decimalCommas(const QByteArray& b) {
  int semicolons = -1, onLine = 0;
  bool values = false, lineStart = true;
  const int n = b.size();
  for (int i = 0; i <= n; ++i) {
    const char c = i < n ? b[i] : '\n';
    if (c == '\n' || c == '\r') {
      if (values) {
        if (semicolons < 0) semicolons = onLine;
        else if (onLine != semicolons) return false;
      }
      onLine = 0;
      values = false;
      lineStart = true;
      continue;
    }
    if (lineStart && c != ' ' && c != '\t') {
      values = digit(c) || c == '+' || c == '-' || c == '.';
      lineStart = false;
    }
    if (c == ',' && !(i > 0 && i + 1 < n && digit(b[i - 1]) && digit(b[i + 1]))) return false;
    if (c == ';') ++onLine;
  }
  return semicolons > 0;
}

// ---- Lines ----

// The file's line number of the n-th line (from 1) from p on that holds a
// value, or 0 when there are fewer.
int lineOfValues(const char* begin, const char* p, const char* e, size_t n) {
  size_t seen = 0;
  while (p < e) {
    const char* const le = lineEnd(p, e);
    if (std::any_of(p, le, [](char c) { return !separator(c); }) && ++seen == n)
      return lineNumberAt(begin, p);
    p = afterLineEnd(le, e);
  }
  return 0;
}
void trimSpaces(const char** a, const char** b) {
  while (*a < *b && (**a == ' ' || **a == '\t')) ++*a;
  while (*b > *a && ((*b)[-1] == ' ' || (*b)[-1] == '\t')) --*b;
}

// ---- The header ----

// A mark some programs write where a value is missing: it stands among the
// counts, never in a header.
bool missingMark(const char* a, const char* b) {
  static const char* const kMarks[] = {"n/a", "na", "nan", "null", "none", "-",
                                       "--",  "?",  "*",   "#n/a", "inf"};
  const size_t n = static_cast<size_t>(b - a);
  for (const char* m : kMarks) {
    if (std::strlen(m) != n) continue;
    bool same = true;
    for (size_t i = 0; same && i < n; ++i)
      same = std::tolower(static_cast<unsigned char>(a[i])) == static_cast<unsigned char>(m[i]);
    if (same) return true;
  }
  return false;
}

// A line before the values: a key and its value, a heading of column names,
// a title. Its text is [first, last), trimmed.
struct HeaderLine {
  const char* first;
  const char* last;
  int line;
};

// Where the values begin: the first line whose first piece is a number (or
// a mark of a missing one). The lines before it, but for blank lines and
// comments ("#"), go to lines.
const char* valuesStart(const char* begin, const char* p, const char* e,
                        std::vector<HeaderLine>* lines) {
  int line = lineNumberAt(begin, p);
  for (; p < e; ++line) {
    const char* const le = lineEnd(p, e);
    const char* a = p;
    const char* b = le;
    trimSpaces(&a, &b);
    const char* const next = afterLineEnd(le, e);
    if (a == b || *a == '#') {
      p = next;
      continue;
    }
    const char* q = a;
    while (q < b && !separator(*q)) ++q;
    double v = 0.0;
    if (parseDouble(a, q, &v) || missingMark(a, q)) return p;
    lines->push_back({a, b, line});
    p = next;
  }
  return e;
}

// The key of a header line as lower-case letters and digits, without what
// stands in brackets, which is its unit: "Live time (s)" is "livetime", "s".
QString keyOf(const char* a, const char* b, QString* unit) {
  QString key;
  int depth = 0;
  for (const char* p = a; p < b; ++p) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      if (depth > 0) --depth;
    } else if (depth > 0) {
      if (unit && c != ' ') *unit += QLatin1Char(c);
    } else if ((c >= 'a' && c <= 'z') || digit(c)) {
      key += QLatin1Char(c);
    }
  }
  return key;
}

enum class Key { Unknown, Live, Real, Start, Clock, Channels, Calibration };

Key knownKey(const QString& key) {
  static const struct {
    const char* name;
    Key key;
  } kKeys[] = {
      {"livetime", Key::Live},
      {"live", Key::Live},
      {"lt", Key::Live},
      {"realtime", Key::Real},
      {"real", Key::Real},
      {"rt", Key::Real},
      {"truetime", Key::Real},
      {"start", Key::Start},
      {"starttime", Key::Start},
      {"startdate", Key::Start},
      {"startdatetime", Key::Start},
      {"datetime", Key::Start},
      {"date", Key::Start},
      {"measurementstart", Key::Start},
      {"acquisitionstart", Key::Start},
      {"time", Key::Clock},
      {"channels", Key::Channels},
      {"numberofchannels", Key::Channels},
      {"nchannels", Key::Channels},
      {"channelcount", Key::Channels},
      {"calibration", Key::Calibration},
      {"energycalibration", Key::Calibration},
      {"calibrationcoefficients", Key::Calibration},
      {"energycoefficients", Key::Calibration},
  };
  for (const auto& k : kKeys)
    if (key == QLatin1String(k.name)) return k.key;
  return Key::Unknown;
}

// Seconds per unit of a time: 0 for a unit that is none of these.
double secondsPer(const QString& unit) {
  static const struct {
    const char* name;
    double seconds;
  } kUnits[] = {{"", 1},       {"s", 1},       {"sec", 1},      {"secs", 1},
                {"second", 1}, {"seconds", 1}, {"ms", 0.001},   {"min", 60},
                {"mins", 60},  {"minute", 60}, {"minutes", 60}, {"h", 3600},
                {"hr", 3600},  {"hrs", 3600},  {"hour", 3600},  {"hours", 3600}};
  for (const auto& u : kUnits)
    if (unit == QLatin1String(u.name)) return u.seconds;
  return 0.0;
}

// keV per unit of an energy: 0 for a unit that is none of these.
double keVPer(const QString& unit) {
  if (unit.isEmpty() || unit == QLatin1String("kev")) return 1.0;
  if (unit == QLatin1String("mev")) return 1000.0;
  if (unit == QLatin1String("ev")) return 0.001;
  return 0.0;
}

// What a column of a table holds, by its name in the heading.
enum class Role { Other, Channel, Energy, Counts, Uncertainty };

Role roleOf(const QString& name) {
  static const char* const kChannel[] = {"channel", "channels", "chan",          "ch",       "chn",
                                         "bin",     "index",    "channelnumber", "channelno"};
  static const char* const kEnergy[] = {"energy", "e", "en", "kev", "mev", "ev"};
  static const char* const kCounts[] = {"counts", "count", "cts", "data", "n"};
  static const char* const kUncertainty[] = {"error",         "errors",
                                             "err",           "uncertainty",
                                             "uncertainties", "unc",
                                             "sigma",         "stddev",
                                             "std",           "sd",
                                             "deviation",     "standarddeviation",
                                             "countserror",   "countsuncertainty",
                                             "dcounts",       "countserr",
                                             "errorcounts",   "uncertaintycounts",
                                             "ucounts",       "delta"};
  const auto in = [&name](const auto& list) {
    for (const char* n : list)
      if (name == QLatin1String(n)) return true;
    return false;
  };
  if (in(kChannel)) return Role::Channel;
  if (in(kEnergy)) return Role::Energy;
  if (in(kCounts)) return Role::Counts;
  if (in(kUncertainty)) return Role::Uncertainty;
  return Role::Other;
}

// A column named in the heading.
struct Column {
  QString text;  // as the file writes it
  Role role = Role::Other;
  double keV = 1.0;  // an energy column's unit
};

// What the header holds beyond the fields it sets.
struct Header {
  std::vector<Column> heading;
  int headingLine = 0;
  int channels = -1, channelsLine = 0;
  bool calibration = false;
  int calibrationLine = 0;
  QStringList unread;  // lines not read, for the note
};

QString quotedLine(const HeaderLine& l) {
  return QStringLiteral("line %1 \"%2\"").arg(l.line).arg(textOf(l.first, l.last).left(40));
}

// The names of a heading: apart at commas, semicolons and tabs where it
// holds one, else at spaces.
std::vector<Column> columnsOf(const HeaderLine& l) {
  std::vector<Column> out;
  const bool marked =
      std::any_of(l.first, l.last, [](char c) { return c == ',' || c == ';' || c == '\t'; });
  const auto apart = [marked](char c) {
    return marked ? c == ',' || c == ';' || c == '\t' : c == ' ';
  };
  for (const char* p = l.first; p < l.last;) {
    while (p < l.last && apart(*p)) ++p;
    if (p >= l.last) break;
    const char* a = p;
    while (p < l.last && !apart(*p)) ++p;
    const char* b = p;
    trimSpaces(&a, &b);
    Column c;
    c.text = textOf(a, b);
    QString unit;
    c.role = roleOf(keyOf(a, b, &unit));
    if (c.role == Role::Energy) c.keV = keVPer(unit);
    out.push_back(c);
  }
  return out;
}

ParseResult headerFailure(int code, int line, const QString& why) {
  return ParseResult::fail(code, QStringLiteral("Text spectrum: line %1: %2").arg(line).arg(why));
}

// A time of the header: a number, its unit in the key's brackets or after
// it.
ParseResult headerTime(const HeaderLine& l, const QString& key, QString unit, const char* v,
                       const char* ve, TimeField* t) {
  const char* n = v;
  while (n < ve && *n != ' ' && *n != '\t') ++n;
  const char* u = n;
  const char* ue = ve;
  trimSpaces(&u, &ue);
  if (u < ue) unit = keyOf(u, ue, nullptr);
  t->first = v;
  t->last = n;
  double value = 0.0;
  if (!parseDouble(v, n, &value))
    return headerFailure(
        -13, l.line,
        QStringLiteral("%1 \"%2\" %3").arg(key, textOf(v, ve).left(40), whyNoNumber(v, n)));
  const double factor = secondsPer(unit);
  if (factor == 0.0)
    return headerFailure(
        -13, l.line,
        QStringLiteral("%1: the unit \"%2\" is not one of a time that is read (s, ms, min, h)")
            .arg(key, unit));
  t->seconds = value * factor;
  return ParseResult::ok();
}

// The header's lines into the fields they name. A line of a known key is
// read as that field or refused; a heading names the columns; any other
// line is kept for the note. Rows that each name a spectrum before their
// numbers are a table of several spectra, refused.
ParseResult readHeader(const std::vector<HeaderLine>& lines, SpectrumFileData* d, Header* h) {
  TimeField live, real;
  int liveLine = 0, realLine = 0;
  QString liveKey, realKey;
  QStringList startTexts;
  int startLine = 0;
  bool clockOnly = true;
  struct Labelled {
    HeaderLine line;
    QString label;
    int numbers;
  };
  std::vector<Labelled> labelled;
  const HeaderLine* heading = nullptr;
  for (const HeaderLine& l : lines) {
    // A line "$NAME:" opens a section of an SPE file, whose values would be
    // taken for counts.
    if (*l.first == '$' && l.last[-1] == ':' && l.last - l.first > 2)
      return headerFailure(-301, l.line,
                           QStringLiteral("\"%1\" opens a section of an SPE file")
                               .arg(textOf(l.first, l.last).left(40)));
    // "key: value", "key = value", or a key whose numbers follow it.
    const char* sep = std::find_if(l.first, l.last, [](char c) { return c == ':' || c == '='; });
    const char *keyEnd = sep, *value = sep < l.last ? sep + 1 : l.last;
    const bool anyLetter = std::any_of(
        l.first, sep, [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
    int numbers = 0;
    bool words = true;  // every piece a word, a heading
    if (sep == l.last || !anyLetter) {
      // Words, then numbers to the end of the line.
      keyEnd = value = nullptr;
      for (const char* p = l.first; p < l.last;) {
        const char *a = nullptr, *b = nullptr;
        if (!nextPiece(&p, l.last, &a, &b)) break;
        double x = 0.0;
        if (parseDouble(a, b, &x)) {
          if (!value) keyEnd = value = a;
          ++numbers;
          words = false;
        } else if (value) {
          value = nullptr;  // a word after a number: neither form
          words = false;
          break;
        }
      }
      // A line of dashes or other marks only rules the header off.
      if (!value && std::none_of(l.first, l.last, [](char c) {
            return std::isalnum(static_cast<unsigned char>(c));
          }))
        continue;
      if (!value && words) {
        // The last heading before the values names the columns; one before
        // it is a title.
        if (heading) h->unread << quotedLine(*heading);
        heading = &l;
        continue;
      }
      if (!value) {
        h->unread << quotedLine(l);
        continue;
      }
      while (keyEnd > l.first && (separator(keyEnd[-1]))) --keyEnd;
    }
    const char* ve = l.last;
    trimSpaces(&value, &ve);
    QString unit;
    const QString key = keyOf(l.first, keyEnd, &unit);
    const QString keyText = textOf(l.first, keyEnd).trimmed();
    switch (knownKey(key)) {
      case Key::Live:
      case Key::Real: {
        const bool isLive = knownKey(key) == Key::Live;
        if (isLive ? liveLine : realLine)
          return headerFailure(-13, l.line,
                               QStringLiteral("%1 is given a second time (line %2)")
                                   .arg(keyText)
                                   .arg(isLive ? liveLine : realLine));
        const ParseResult r = headerTime(l, keyText, unit, value, ve, isLive ? &live : &real);
        if (r.code != 0) return r;
        (isLive ? liveLine : realLine) = l.line;
        (isLive ? liveKey : realKey) = keyText;
        continue;
      }
      case Key::Start:
      case Key::Clock:
        if (startTexts.isEmpty()) startLine = l.line;
        clockOnly = clockOnly && knownKey(key) == Key::Clock;
        startTexts << textOf(value, ve);
        continue;
      case Key::Channels: {
        int n = 0;
        if (!parseInt(value, ve, &n) || n < 1 || n > kMaxFileChannels)
          return headerFailure(-301, l.line,
                               QStringLiteral("%1 \"%2\" is not a number of channels from 1 to %3")
                                   .arg(keyText, textOf(value, ve).left(40))
                                   .arg(kMaxFileChannels));
        h->channels = n;
        h->channelsLine = l.line;
        continue;
      }
      case Key::Calibration: {
        double c[3] = {0, 0, 0};
        int n = 0;
        for (const char* p = value;;) {
          const char *a = nullptr, *b = nullptr;
          if (!nextPiece(&p, ve, &a, &b)) break;
          if (n == 3 || !parseDouble(a, b, &c[n]))
            return headerFailure(-301, l.line,
                                 QStringLiteral("%1 \"%2\" is not the two or three coefficients of "
                                                "an energy calibration")
                                     .arg(keyText, textOf(value, ve).left(60)));
          ++n;
        }
        const double keV = keVPer(unit);
        if (n < 2 || keV == 0.0)
          return headerFailure(
              -301, l.line,
              QStringLiteral("%1 \"%2\" is not the two or three coefficients of an "
                             "energy calibration in keV")
                  .arg(keyText, textOf(value, ve).left(60)));
        for (int i = 0; i < 3; ++i) d->energy[i] = c[i] * keV;
        d->hasEnergyCalibration = h->calibration = true;
        h->calibrationLine = l.line;
        continue;
      }
      case Key::Unknown: break;
    }
    if (numbers >= 2)
      labelled.push_back({l, keyText, numbers});
    else
      h->unread << quotedLine(l);
  }
  // Rows that name what they hold before their numbers: several spectra,
  // one a row.
  if (labelled.size() >= 2)
    return ParseResult::fail(
        -301, QStringLiteral("Text spectrum: a table of %1 spectra, one a row from line %2, each "
                             "named in its first column (\"%3\") before %4 numbers (%5 columns): "
                             "one spectrum is read from a file")
                  .arg(labelled.size())
                  .arg(labelled.front().line.line)
                  .arg(labelled.front().label.left(40))
                  .arg(labelled.front().numbers)
                  .arg(labelled.front().numbers + 1));
  for (const Labelled& l : labelled) h->unread << quotedLine(l.line);
  if (heading) {
    h->heading = columnsOf(*heading);
    h->headingLine = heading->line;
  }

  // Both times or neither: a live time alone would be a spectrum whose dead
  // time, decay during the count and stop are unknown; a real time alone
  // holds no times.
  if (liveLine && realLine) {
    const QByteArray liveName = QStringLiteral("line %1: %2").arg(liveLine).arg(liveKey).toUtf8();
    const QByteArray realName = QStringLiteral("line %1: %2").arg(realLine).arg(realKey).toUtf8();
    live.field = liveName.constData();
    real.field = realName.constData();
    const ParseResult r = checkTimes("Text spectrum", live, real, 0.0);
    if (r.code != 0) return r;
    d->hasTimes = true;
    d->liveTime = live.seconds;
    d->realTime = real.seconds;
  } else if (liveLine) {
    return headerFailure(-13, liveLine,
                         QStringLiteral("the header gives a live time (%1) but no real time: a "
                                        "spectrum's live and real time are read both or neither")
                             .arg(liveKey));
  } else if (realLine) {
    addNote(&d->notes,
            QStringLiteral("Text spectrum: line %1: the header gives a real time (%2) but "
                           "no live time: its times are not read")
                .arg(realLine)
                .arg(realKey));
  }
  if (!startTexts.isEmpty() && !clockOnly) {
    const QByteArray text = startTexts.join(QLatin1Char(' ')).toUtf8();
    const QDateTime start = parseDateText(text.constData(), text.constData() + text.size());
    if (start.isValid()) {
      d->hasStart = d->hasStop = true;
      d->start = start;
      d->stop = secondsLater(start, d->hasTimes ? wholeSeconds(d->realTime) : 0);
    } else {
      addNote(&d->notes,
              QStringLiteral("Text spectrum: line %1: the start \"%2\" is not a date and time: the "
                             "start is unknown")
                  .arg(startLine)
                  .arg(QString::fromUtf8(text).left(40)));
      d->notesChangeResults = true;
    }
  } else if (!startTexts.isEmpty()) {
    h->unread << QStringLiteral("line %1 \"%2\"").arg(startLine).arg(startTexts.front().left(40));
  }
  return ParseResult::ok();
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

  // The lines before the values: what they name is read, never taken for
  // counts.
  Header header;
  {
    std::vector<HeaderLine> lines;
    const char* const values = valuesStart(text.begin, p, e, &lines);
    if (!lines.empty()) {
      if (d.hasTimes) {
        // The times' header came first: a second pair would be refused there.
        SpectrumFileData given;
        const ParseResult r = readHeader(lines, &given, &header);
        if (r.code != 0) return r;
        if (given.hasTimes)
          return ParseResult::fail(
              -13, QStringLiteral("Text spectrum: the header gives the times a second time, "
                                  "after $MEAS_TIME:"));
        given.hasTimes = true;
        given.liveTime = d.liveTime;
        given.realTime = d.realTime;
        if (given.hasStart) given.stop = secondsLater(given.start, wholeSeconds(d.realTime));
        d = std::move(given);
      } else {
        const ParseResult r = readHeader(lines, &d, &header);
        if (r.code != 0) return r;
      }
    }
    p = values;
  }
  const char* const valuesBegin = p;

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
    // A table's rows, as most tables are written, a row at a time. A table
    // of two or three columns, or one its heading names, is read as numbers
    // in the end even where all of its values are counts: they are made
    // numbers from its second row on, whose rows are then taken this way.
    if (allPlain && onLine == 0 && columns >= 2 && firstOther == 0 &&
        (columns <= 3 || header.heading.size() == static_cast<size_t>(columns)))
      toNumbers();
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
        // A word among the values would move every count after it.
        if (!parseDouble(a, p, &v))
          return ParseResult::fail(
              -301, QStringLiteral("Text spectrum: line %1: \"%2\" %3, where the values of "
                                   "the spectrum stand")
                        .arg(lineNumberAt(text.begin, a))
                        .arg(textOf(a, p).left(40), whyNoNumber(a, p)));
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
  if (valueCount == 0) {
    QString unread;
    if (!header.unread.isEmpty())
      unread =
          QStringLiteral(" (its text: %1)").arg(header.unread.mid(0, 3).join(QStringLiteral(", ")));
    return ParseResult::fail(-301,
                             QStringLiteral("Text spectrum: the file holds no counts") + unread);
  }
  // Rows of one length, the last one perhaps shorter, are the counts in
  // order or a table; rows of other lengths are neither.
  const bool sameColumns = firstOther == 0 || (firstOther == lines && lastColumns < columns);
  if (!sameColumns)
    return ParseResult::fail(
        -301, QStringLiteral(
                  "Text spectrum: line %1 holds %2 values, the lines of values before it %3: the "
                  "values make no spectrum")
                      .arg(lineOfValues(text.begin, valuesBegin, e, firstOther))
                      .arg(otherColumns)
                      .arg(columns) +
                  commaHint());

  // A count is a value rounded, halves away from zero, that fits 32 bits;
  // the refusal is made only for a value that is none.
  size_t roundedCounts = 0;
  const auto count = [&roundedCounts](double v, uint32_t* c) {
    bool rounded = false;
    const bool ok = countOf(v, c, &rounded);
    roundedCounts += rounded;
    return ok;
  };
  const auto noCount = [](double v, size_t channel) {
    return ParseResult::fail(-301, QStringLiteral("Text spectrum: %1 count %2 in channel %3")
                                       .arg(v < 0 ? QStringLiteral("negative") : QStringLiteral("invalid"))
                                       .arg(formatG(v))
                                       .arg(channel));
  };

  // The shape of the values: a list of counts; counts wrapped over rows,
  // each perhaps led by the channel of its first count; or a table, its
  // columns named by the heading or told by what they hold (channel numbers
  // one after another, rising energies, the counts last).
  const size_t k = static_cast<size_t>(columns);
  const bool full = lines >= 2 && k >= 2 && firstOther == 0;
  const bool shortLast = lines >= 2 && firstOther == lines;
  const size_t fullRows = full ? lines : shortLast ? lines - 1 : 0;
  // A heading names the columns of a table where it names as many as the
  // rows hold.
  const bool named = k >= 2 && header.heading.size() == k && full;
  // A table's columns are read as numbers, from memory of their own; counts
  // alone keep theirs, which the document takes over.
  if (allPlain && full && (k <= 3 || named)) toNumbers();
  const double* const numbers = values.data();
  const uint32_t* const plainCounts = plain.begin();
  const bool plainValues = allPlain;
  const auto value = [=](size_t i) {
    return plainValues ? static_cast<double>(plainCounts[i]) : numbers[i];
  };
  const auto at = [=](size_t row, size_t column) { return value(row * k + column); };
  // A table's cell, once its values are numbers.
  const auto cell = [=](size_t row, size_t column) { return numbers[row * k + column]; };
  const auto rising = [&](const auto& get, size_t c) {
    bool up = true;
    for (size_t r = 1; up && r < fullRows; ++r) up = get(r, c) > get(r - 1, c);
    return up;
  };
  const auto wholeChannel = [](double x) {
    return x >= 0 && x < kMaxFileChannels && x == std::floor(x);
  };
  // Steps of `step` from row to row from a channel: below the largest
  // spectrum's end, where x + 1 == x is not so.
  const auto steps = [&](const auto& get, size_t c, double step, size_t rows) {
    bool ok = wholeChannel(get(0, c));
    for (size_t r = 1; ok && r < rows; ++r) ok = get(r, c) == get(r - 1, c) + step;
    return ok;
  };
  const QString spectra = QStringLiteral(
      "Text spectrum: a table of %1 columns holds more than the channel, energy "
      "and counts of one spectrum");
  SpectrumCounts counts;
  size_t firstChannel = 0;
  int channelColumn = -1, energyColumn = -1, countsColumn = -1;
  double energyKeV = 1.0;
  bool wrapped = !full;
  if (!named && header.heading.size() > 1)
    header.unread << QStringLiteral("line %1 (a heading of %2 names over rows of %3 values)")
                         .arg(header.headingLine)
                         .arg(header.heading.size())
                         .arg(k);
  if (named) {
    wrapped = false;
    QStringList countNames, uncertain;
    for (size_t c = 0; c < k; ++c) {
      // A second column of channels or energies is no spectrum's counts:
      // the first one of each is read.
      const Column& col = header.heading[c];
      if (col.role == Role::Channel) {
        if (channelColumn < 0) channelColumn = static_cast<int>(c);
      } else if (col.role == Role::Energy) {
        if (energyColumn >= 0) continue;
        if (col.keV == 0.0)
          return ParseResult::fail(
              -301, QStringLiteral("Text spectrum: line %1: the unit of the column \"%2\" is "
                                   "not one of an energy that is read (eV, keV, MeV)")
                        .arg(header.headingLine)
                        .arg(col.text.left(40)));
        energyColumn = static_cast<int>(c);
        energyKeV = col.keV;
      } else if (col.role == Role::Uncertainty) {
        uncertain << QLatin1Char('"') + col.text.left(40) + QLatin1Char('"');
      } else {
        countNames << QLatin1Char('"') + col.text.left(40) + QLatin1Char('"');
        countsColumn = static_cast<int>(c);
      }
    }
    if (countNames.size() != 1)
      return ParseResult::fail(
          -301,
          (countNames.isEmpty()
               ? QStringLiteral(
                     "Text spectrum: line %1: the heading names no column of counts among its %2")
                     .arg(header.headingLine)
                     .arg(k)
               : QStringLiteral(
                     "Text spectrum: a table of %1 spectra: its heading (line %2) names %1 columns "
                     "of counts (%3) among its %4 columns; one spectrum is read from a file")
                     .arg(countNames.size())
                     .arg(header.headingLine)
                     .arg(countNames.join(QStringLiteral(", ")))
                     .arg(k)));
    if (!uncertain.isEmpty())
      addNote(
          &d.notes,
          QStringLiteral("Text spectrum: the column%1 %2 of the counts' uncertainties %3 not read")
              .arg(uncertain.size() == 1 ? QString() : QStringLiteral("s"),
                   uncertain.join(QStringLiteral(", ")),
                   uncertain.size() == 1 ? QStringLiteral("is") : QStringLiteral("are")));
    if (channelColumn >= 0 && !steps(cell, static_cast<size_t>(channelColumn), 1.0, lines)) {
      size_t r = 1;
      while (r < lines && cell(r, static_cast<size_t>(channelColumn)) ==
                              cell(r - 1, static_cast<size_t>(channelColumn)) + 1.0)
        ++r;
      return ParseResult::fail(
          -301, QStringLiteral("Text spectrum: line %1: the column \"%2\" holds %3 where the "
                               "channel numbers one after another would hold %4")
                    .arg(lineOfValues(text.begin, valuesBegin, e, r < lines ? r + 1 : 1))
                    .arg(header.heading[static_cast<size_t>(channelColumn)].text.left(40))
                    .arg(formatG(cell(r < lines ? r : 0, static_cast<size_t>(channelColumn))))
                    .arg(r < lines ? formatG(cell(r - 1, static_cast<size_t>(channelColumn)) + 1.0)
                                   : QStringLiteral("a channel from 0")));
    }
    if (energyColumn >= 0 && !rising(cell, static_cast<size_t>(energyColumn))) {
      size_t r = 1;
      while (r < lines && cell(r, static_cast<size_t>(energyColumn)) >
                              cell(r - 1, static_cast<size_t>(energyColumn)))
        ++r;
      return ParseResult::fail(
          -301, QStringLiteral("Text spectrum: line %1: the energies of the column \"%2\" do "
                               "not rise (%3 after %4)")
                    .arg(lineOfValues(text.begin, valuesBegin, e, r + 1))
                    .arg(header.heading[static_cast<size_t>(energyColumn)].text.left(40))
                    .arg(formatG(cell(r, static_cast<size_t>(energyColumn))),
                         formatG(cell(r - 1, static_cast<size_t>(energyColumn)))));
    }
  } else if (fullRows >= 1 && k >= 3 && lines >= 2 &&
             steps(at, 0, static_cast<double>(k - 1), lines) && !(k == 3 && rising(at, 1))) {
    // Counts wrapped k - 1 a row, each row led by the channel of its first
    // count: the channels are no counts.
    wrapped = true;
    firstChannel = static_cast<size_t>(at(0, 0));
    channelColumn = 0;
  } else if (full && k <= 3) {
    wrapped = false;
    // Whole rows of two or three values: counts last, the columns before
    // them channel numbers (the first) or rising energies.
    countsColumn = static_cast<int>(k) - 1;
    if (steps(cell, 0, 1.0, lines)) channelColumn = 0;
    for (size_t c = channelColumn == 0 ? 1 : 0; c + 1 < k; ++c) {
      if (!rising(cell, c))
        return ParseResult::fail(
            -301, QStringLiteral("Text spectrum: column %1 of %2 is neither channel numbers "
                                 "nor rising energies")
                          .arg(c + 1)
                          .arg(k) +
                      commaHint());
      if (energyColumn < 0) energyColumn = static_cast<int>(c);
    }
  } else if (full) {
    // Longer rows are counts wrapped over lines unless some column before
    // the last rises, as channels and energies do: then the table holds
    // more than one spectrum's counts, or counts with their uncertainties.
    size_t up = 0;
    for (size_t c = 0; c + 1 < k; ++c) up += rising(at, c);
    if (up > 0)
      return ParseResult::fail(
          -301,
          spectra.arg(k) +
              QStringLiteral(
                  " (%1 rising, as channels or energies do, and %2 of counts: several "
                  "spectra, or counts with their uncertainties, which are read where a heading "
                  "names the columns, as \"Channel, Energy, Counts, Error\")")
                  .arg(up)
                  .arg(k - up) +
              commaHint());
    wrapped = true;
  }

  if (wrapped) {
    // The values in their order; where rows lead with their first channel,
    // those are left out.
    const size_t n = channelColumn == 0 ? valueCount - lines : valueCount;
    if (firstChannel + n > static_cast<size_t>(kMaxFileChannels))
      return ParseResult::fail(
          -301, QStringLiteral("Text spectrum: more than %1 channels").arg(kMaxFileChannels));
    if (allPlain && channelColumn < 0) {
      counts = std::move(plain);  // plain counts need no check
    } else {
      counts.appendZeros(firstChannel);
      for (size_t i = 0; i < valueCount; ++i) {
        if (channelColumn == 0 && i % k == 0) continue;
        uint32_t c = 0;
        if (!count(value(i), &c)) return noCount(value(i), counts.size());
        counts.push_back(c);
      }
    }
  } else {
    const size_t rows = lines;
    if (channelColumn >= 0)
      firstChannel = static_cast<size_t>(cell(0, static_cast<size_t>(channelColumn)));
    if (energyColumn >= 0) {
      if (quadraticFit(rows, firstChannel, &values[static_cast<size_t>(energyColumn)], k,
                       d.energy)) {
        for (double& c : d.energy) c *= energyKeV;
        if (header.calibration)
          addNote(
              &d.notes,
              QStringLiteral("Text spectrum: line %1: the energy calibration of the header is not "
                             "used: the energies of the table are")
                  .arg(header.calibrationLine));
        d.hasEnergyCalibration = true;
      }
    }
    if (firstChannel + rows > static_cast<size_t>(kMaxFileChannels))
      return ParseResult::fail(
          -301, QStringLiteral("Text spectrum: more than %1 channels").arg(kMaxFileChannels));

    counts.appendZeros(firstChannel);
    uint32_t* const written = counts.appendWritten(rows);
    for (size_t r = 0; r < rows; ++r) {
      const double v = cell(r, static_cast<size_t>(countsColumn));
      if (!count(v, &written[r])) return noCount(v, firstChannel + r);
    }
  }
  if (header.channels >= 0 && static_cast<size_t>(header.channels) != counts.size())
    return ParseResult::fail(
        -301, QStringLiteral("Text spectrum: line %1: the header gives %2 channels, the file "
                             "holds %3")
                  .arg(header.channelsLine)
                  .arg(header.channels)
                  .arg(counts.size()));
  if (d.hasEnergyCalibration) {
    const QByteArray from = energyColumn >= 0 && !wrapped
                                ? QByteArrayLiteral("the energies of the table give")
                                : QStringLiteral("line %1:").arg(header.calibrationLine).toUtf8();
    const ParseResult c = checkEnergyCalibration("Text spectrum", from.constData(), d.energy,
                                                 static_cast<int>(counts.size()) - 1);
    if (c.code != 0) return c;
  }
  if (roundedCounts > 0) {
    addNote(
        &d.notes,
        (roundedCounts == 1
             ? QStringLiteral(
                   "Text spectrum: 1 count that was not a whole number was rounded to the nearest")
             : QStringLiteral("Text spectrum: %1 counts that were not whole numbers were rounded "
                              "to the nearest")
                   .arg(roundedCounts)));
    d.notesChangeResults = true;
  }
  if (!header.unread.isEmpty())
    addNote(&d.notes,
            QStringLiteral("Text spectrum: not read from the header: %1%2")
                .arg(header.unread.mid(0, 4).join(QStringLiteral(", ")),
                     header.unread.size() > 4
                         ? QStringLiteral(" and %1 more lines").arg(header.unread.size() - 4)
                         : QString()));
  d.hasCounts = d.hasWindow = true;
  d.firstChannel = static_cast<int>(firstChannel);
  d.lastChannel = static_cast<int>(counts.size()) - 1;
  d.counts = std::move(counts);
  // The header names its fields in many ways: they are named as what they are.
  const ParseResult meaning = checkSpectrumMeaning("Text spectrum", d);
  if (meaning.code != 0) return meaning;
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
