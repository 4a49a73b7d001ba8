// IAEA SPE: sections opened by keyword lines such as "$DATA:". The file is
// walked once: its lines are indexed by the section keywords they hold (the
// first line that equals a keyword counts) and the counts are converted on
// the way; the other sections are then read from their lines.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "SpectrumFiles.h"
#include "VelotraImportPath.h"

namespace harlin {

VELOTRA_IMPORT_PATH const char* lineEnd(const char* p, const char* e) {
  while (p < e && *p != '\n' && *p != '\r') ++p;
  return p;
}
VELOTRA_IMPORT_PATH const char* afterLineEnd(const char* end, const char* e) {
  if (end >= e) return e;
  return (*end == '\r' && end + 1 < e && end[1] == '\n') ? end + 2 : end + 1;
}

namespace {

// Past the spaces at p. Counts stand right-aligned in columns, most of a
// line's bytes the spaces before them: eight are looked at in one step.
VELOTRA_IMPORT_PATH inline const char* afterSpaces(const char* p, const char* e) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; e - p >= 8; p += 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    // The first byte that is not a space is the lowest one not zero here.
    if (const uint64_t x = w ^ 0x2020202020202020ull) return p + (__builtin_ctzll(x) >> 3);
  }
#endif
  while (p < e && *p == ' ') ++p;
  return p;
}

// White-space separated values from the line that starts at `from`, across
// lines, up to the next line that starts with "$". The bytes are walked once.
class TokenReader {
 public:
  TokenReader(const char* from, const char* end) : p_(from), end_(end) {}

  // To the first byte of the next value; false at the end of the section.
  bool skip() {
    if (ended_) return false;
    const char* p = p_;
    const char* const e = end_;
    for (;;) {
      if (p >= e) break;
      if (lineStart_) {
        lineStart_ = false;
        if (*p == '$') {
          ended_ = true;
          break;
        }
      }
      while (p < e && (*p == ' ' || *p == '\t')) ++p;
      if (p >= e) break;
      const char c = *p;
      if (c == '\n' || c == '\r') {
        p = afterLineEnd(p, e);
        lineStart_ = true;
      } else if (const int n = wideSpace(p)) {
        p += n;
      } else {
        p_ = p;
        return true;
      }
    }
    p_ = p;
    return false;
  }
  bool next(const char** first, const char** last) {
    if (!skip()) return false;
    *first = p_;
    while (p_ < end_ && !separator(p_)) ++p_;
    *last = p_;
    return true;
  }
  bool next(QString* out) {
    const char *a, *b;
    if (!next(&a, &b)) return false;
    *out = textOf(a, b);
    return true;
  }
  bool nextDouble(double* v) {
    const char *a, *b;
    return next(&a, &b) && parseDouble(a, b, v);
  }
  bool nextInt(int* v) {
    const char *a, *b;
    return next(&a, &b) && parseInt(a, b, v);
  }
  // The next value as a count: 1, 0 when the section has no more values,
  // -1 for a value that is not a count (its bytes in first, last).
  int nextCount(uint32_t* out, const char** first, const char** last) {
    // Most counts stand as the files write them: after a line end or not,
    // spaces, up to nine digits, a separator. Such a count is read here in
    // one pass; anything else is read again below from where it started.
    if (!ended_) {
      const char* const e = end_;
      const char* p = p_;
      bool atLineStart = lineStart_;
      if (p < e && (*p == '\n' || *p == '\r')) {
        p = afterLineEnd(p, e);
        atLineStart = true;
      }
      if (p < e && !(atLineStart && *p == '$')) {
        p = afterSpaces(p, e);
        const char* const a = p;
        const char* const stop = std::min(e, a + 9);
        uint32_t v = 0;
        while (p < stop && *p >= '0' && *p <= '9') v = v * 10 + static_cast<uint32_t>(*p++ - '0');
        if (p > a && (p >= e || *p == '\n' || *p == ' ' || *p == '\r' || *p == '\t')) {
          p_ = p;
          lineStart_ = false;
          *out = v;
          return 1;
        }
      }
    }
    if (!skip()) return 0;
    const char* const a = p_;
    const char* p = a;
    const char* const stop = std::min(end_, a + 10);
    uint64_t v = 0;
    while (p < stop && *p >= '0' && *p <= '9') v = v * 10 + static_cast<uint64_t>(*p++ - '0');
    p_ = p;
    if (p > a && v <= 0xFFFFFFFFull && (p >= end_ || separator(p))) {
      *out = static_cast<uint32_t>(v);
      return 1;
    }
    while (p_ < end_ && !separator(p_)) ++p_;
    *first = a;
    *last = p_;
    return parseCount(a, p_, out) ? 1 : -1;
  }
  // Where the lines not read yet begin: the line that ended the section, or
  // the line after the one read last.
  const char* rest() const { return ended_ ? p_ : afterLineEnd(lineEnd(p_, end_), end_); }

 private:
  // Bytes of a white-space character other than space, tab and line ends.
  int wideSpace(const char* p) const {
    const auto c = static_cast<unsigned char>(*p);
    return (c >= 0x80 || c == '\v' || c == '\f') ? spaceLength(p, end_) : 0;
  }
  bool separator(const char* p) const {
    const char c = *p;
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || wideSpace(p) != 0;
  }

  const char* p_;
  const char* end_;
  bool lineStart_ = true;
  bool ended_ = false;
};

enum Section { kSpecId, kMeasTim, kDateMea, kDeviceId, kAcqSettings, kHrdwParams, kSpecCal, kMcaCal, kEnerFit, kData, kSections };
const char* const kKeywords[kSections] = {"$SPEC_ID:",      "$MEAS_TIM:",    "$DATE_MEA:", "$DEVICE_ID:", "$ACQ_SETTINGS:",
                                          "$HRDW_PARAMS:", "$SPEC_CAL:",    "$MCA_CAL:",  "$ENER_FIT:",  "$DATA:"};

VELOTRA_IMPORT_PATH int keywordOf(const char* b, const char* e) {
  const std::size_t n = static_cast<std::size_t>(e - b);
  for (int k = 0; k < kSections; ++k)
    if (std::strlen(kKeywords[k]) == n && std::memcmp(b, kKeywords[k], n) == 0) return k;
  return -1;
}

VELOTRA_IMPORT_PATH bool allZero(const double* c, int n) {
  for (int i = 0; i < n; ++i)
    if (c[i] != 0.0) return false;
  return true;
}

VELOTRA_IMPORT_PATH bool blank(const char* b, const char* e) {
  while (b < e) {
    const int n = spaceLength(b, e);
    if (n == 0) return false;
    b += n;
  }
  return true;
}

// Why a value of "$DATA:" is no count: SPE counts are whole numbers as
// written, without a point. Apart from the counts' loop, as the note below.
__attribute__((noinline, cold)) ParseResult notACount(const char* a, const char* b, int channel) {
  double v = 0.0;
  QString why;
  if (!parseDouble(a, b, &v))
    why = whyNoNumber(a, b);
  else if (v < 0)
    why = QStringLiteral("is negative");
  else if (v != std::floor(v))
    why = QStringLiteral("is not a whole number");
  else if (v > 4294967295.0)
    why = QStringLiteral("is above 4294967295");
  else
    why = QStringLiteral("is written as a decimal number");
  return ParseResult::fail(
      -301, QStringLiteral("SPE: $DATA: count \"%1\" of channel %2 %3: SPE counts are whole "
                           "numbers from 0 to 4294967295, written without a point or an exponent")
                .arg(textOf(a, b).left(20))
                .arg(channel)
                .arg(why));
}

// Values of "$DATA:" past the channel range it states are no channel's:
// they are told, not read.
__attribute__((noinline)) void noteValuesPastTheRange(TokenReader* r, int first, int last,
                                                      QStringList* notes) {
  size_t more = 0;
  for (const char *a = nullptr, *b = nullptr; r->next(&a, &b);) ++more;
  if (more > 0)
    addNote(notes, QStringLiteral(
                       "SPE: $DATA: %1 more value%2 after the %3 counts of its channel range %4 "
                       "to %5 %6 not read")
                       .arg(more)
                       .arg(more == 1 ? QString() : QStringLiteral("s"))
                       .arg(last - first + 1)
                       .arg(first)
                       .arg(last)
                       .arg(more == 1 ? QStringLiteral("is") : QStringLiteral("are")));
}

// The counts of "$DATA:" from the line at `from`, into d; the message of a
// refusal otherwise. `rest` receives where the lines not read begin.
VELOTRA_IMPORT_PATH ParseResult readData(const char* from, const char* end, SpectrumFileData* d, const char** rest) {
  TokenReader r(from, end);
  int first = 0, last = 0;
  // Aligned: 16 bytes more code before it made a 16k-channel file's import
  // a fifteenth slower.
  const ParseResult result = [&]() VELOTRA_IMPORT_LOOP -> ParseResult {
    if (!r.nextInt(&first) || !r.nextInt(&last))
      return ParseResult::fail(-301, QStringLiteral("SPE: $DATA: has no channel range"));
    // A range that holds no channels would leave the spectrum empty.
    if (!(first >= 0 && first < last && last >= 1))
      return ParseResult::fail(-301, QStringLiteral("SPE: $DATA: the channel range %1 to %2 holds no spectrum")
                                         .arg(first)
                                         .arg(last));
    if (last >= kMaxFileChannels)
      return ParseResult::fail(-301, QStringLiteral("SPE: more than %1 channels").arg(kMaxFileChannels));
    // The counts belong to channels first .. last; the channels below the
    // window hold nothing.
    d->counts.appendZeros(static_cast<size_t>(first));
    uint32_t* const out = d->counts.appendWritten(static_cast<size_t>(last - first) + 1);
    for (int ch = first; ch <= last; ++ch) {
      const char *a = nullptr, *b = nullptr;
      const int got = r.nextCount(&out[ch - first], &a, &b);
      if (got == 0)
        return ParseResult::fail(
            -301, QStringLiteral("SPE: $DATA: ends after %1 of %2 counts").arg(ch - first).arg(last - first + 1));
      if (got < 0) return notACount(a, b, ch);
    }
    d->hasCounts = d->hasWindow = true;
    d->firstChannel = first;
    d->lastChannel = last;
    d->hasDeviceChannels = true;
    d->deviceChannels = last - first + 1;
    return ParseResult::ok();
  }();
  if (result.code == 0) noteValuesPastTheRange(&r, first, last, &d->notes);
  *rest = r.rest();
  return result;
}

}  // namespace

VELOTRA_IMPORT_PATH ParseResult parseSpe(const QByteArray& bytes, SpectrumFileData* out) {
  SpectrumFileData d;
  // UTF-16, as some programs save text, is read as UTF-8.
  const QByteArray utf8 = utf8Text(bytes);
  const TextView text = textWithReplacements(utf8);
  const char* const e = text.end;

  // One walk over the lines: where each section's values start, and the
  // counts of "$DATA:" on the way.
  const char* at[kSections] = {};
  bool found[kSections] = {};
  ParseResult data = ParseResult::fail(-301, QStringLiteral("SPE: no $DATA: section"));
  for (const char* p = text.begin; p < e;) {
    const char* le = lineEnd(p, e);
    const char* next = afterLineEnd(le, e);
    if (*p == '$' && le - p >= 6) {
      const int k = keywordOf(p, le);
      if (k >= 0 && !found[k]) {
        found[k] = true;
        at[k] = next;
        if (k == kData) data = readData(next, e, &d, &next);
      }
    }
    p = next;
  }

  if (found[kSpecId]) {
    d.hasSampleId = true;
    const char* b = at[kSpecId];
    d.sampleId = b >= e ? QString() : textOf(b, lineEnd(b, e));
  }

  if (found[kMeasTim]) {
    TokenReader r(at[kMeasTim], e);
    const char *a1 = nullptr, *b1 = nullptr, *a2 = nullptr, *b2 = nullptr;
    double live = 0.0, real = 0.0;
    const bool two = r.next(&a1, &b1) && r.next(&a2, &b2);
    if (two && parseDouble(a1, b1, &live) && parseDouble(a2, b2, &real)) {
      // The export's "%g" keeps 6 digits: equal times may differ by one in
      // the last of them.
      const ParseResult t =
          checkTimes("SPE", {"$MEAS_TIM: live time", live, a1, b1}, {"$MEAS_TIM: real time", real, a2, b2}, 1e-5);
      if (t.code != 0) return t;
      d.hasTimes = true;
      d.liveTime = live;
      d.realTime = real;
    } else if (TokenReader(at[kMeasTim], e).skip()) {
      // Times that are there but cannot be read were damaged, not left
      // out: read as none, they would pass for a file without times.
      return ParseResult::fail(-13, QStringLiteral("SPE: $MEAS_TIM: \"%1\" is not a live and a real time")
                                        .arg(textOf(at[kMeasTim], lineEnd(at[kMeasTim], e)).trimmed().left(40)));
    }
  }

  // The files at hand (written by the MCA software of the same measurement
  // as a CHN file) state the start of the measurement here.
  bool startWritten = false;
  if (found[kDateMea]) {
    // The first line that is not blank, unless the next section comes first.
    const char *b = at[kDateMea], *le = b;
    for (const char* p = b; p < e;) {
      b = p;
      le = lineEnd(p, e);
      p = afterLineEnd(le, e);
      if (!blank(b, le)) break;
    }
    const bool written = b < e && !blank(b, le) && *b != '$';
    startWritten = written;
    const QDateTime start = written ? parseDateText(b, le) : QDateTime();
    if (start.isValid()) {
      d.hasStart = d.hasStop = true;
      d.start = start;
      d.stop = secondsLater(start, d.hasTimes ? wholeSeconds(d.realTime) : 0);
    } else if (written) {
      addNote(&d.notes,
              QStringLiteral("SPE: $DATE_MEA: \"%1\" is not a date and time: the start is unknown")
                  .arg(textOf(b, le).trimmed().left(40)));
      d.notesChangeResults = true;
    }
  }
  if (!startWritten) {
    addNote(&d.notes,
            QStringLiteral("SPE: the file states no start ($DATE_MEA:): the start is unknown"));
    d.notesChangeResults = true;
  }

  if (found[kDeviceId]) {
    TokenReader r(at[kDeviceId], e);
    d.hasDeviceId = true;
    r.next(&d.deviceName);
    r.next(&d.deviceSerial);
  }

  if (found[kAcqSettings]) {
    TokenReader r(at[kAcqSettings], e);
    int mode = 0;
    if (r.nextInt(&mode)) {
      d.hasAcquisition = true;
      d.acquisitionMode = mode;
      double preset = 0.0;
      if (mode & 2) {
        if (r.nextDouble(&preset)) d.hasPreset = true;
      } else if (mode & 4) {
        // Two presets; the document keeps one: the second.
        double first = 0.0;
        if (r.nextDouble(&first) && r.nextDouble(&preset)) d.hasPreset = true;
      }
      if (d.hasPreset && std::fabs(preset) <= std::numeric_limits<float>::max())
        d.presetValue = static_cast<float>(preset);
      else
        d.hasPreset = false;
    }
  }

  if (found[kHrdwParams]) {
    TokenReader r(at[kHrdwParams], e);
    const char *a, *b;
    if (r.next(&a, &b)) {
      d.hasHardware = true;
      d.mcaMode = (b - a == 3 && std::memcmp(a, "PHA", 3) == 0) ? 0 : 1;
      double hv = 0.0;
      if (r.nextDouble(&hv) && std::fabs(hv) <= std::numeric_limits<float>::max())
        d.highVoltage = static_cast<float>(hv);
      for (int& v : d.hardware) r.nextInt(&v);
    }
  }

  // The energy calibration: "$SPEC_CAL:" first, else the MCA software's own
  // "$MCA_CAL:" (a count, then that many coefficients) or "$ENER_FIT:"
  // (offset and slope). A calibration of zeros means there is none.
  double cal[3] = {0.0, 0.0, 0.0};
  bool calFound = false;
  int calSection = -1;
  // A coefficient that is there but no number was damaged: read as none,
  // the spectrum would pass for one without a calibration.
  ParseResult calDamage = ParseResult::ok();
  const auto coefficients = [&](TokenReader& r, int n) VELOTRA_IMPORT_PATH {
    for (int i = 0; i < n; ++i) {
      const char *a = nullptr, *b = nullptr;
      if (!r.next(&a, &b)) return false;
      if (!parseDouble(a, b, &cal[i])) {
        if (calDamage.code == 0)
          calDamage = ParseResult::fail(-301, QStringLiteral("SPE: %1 energy calibration coefficient %2 \"%3\" %4")
                                                  .arg(QLatin1String(kKeywords[calSection]))
                                                  .arg(i + 1)
                                                  .arg(textOf(a, b).left(40), whyNoNumber(a, b)));
        return false;
      }
    }
    for (int i = n; i < 3; ++i) cal[i] = 0.0;
    return true;
  };
  if (found[kSpecCal]) {
    TokenReader r(at[kSpecCal], e);
    calSection = kSpecCal;
    calFound = coefficients(r, 3);
  }
  if (!calFound && found[kMcaCal]) {
    TokenReader r(at[kMcaCal], e);
    int n = 0;
    calSection = kMcaCal;
    if (r.nextInt(&n) && n >= 1 && n <= 3) calFound = coefficients(r, n);
  }
  if (!calFound && found[kEnerFit]) {
    TokenReader r(at[kEnerFit], e);
    calSection = kEnerFit;
    calFound = coefficients(r, 2);
  }
  if (calFound && !allZero(cal, 3)) {
    d.hasEnergyCalibration = true;
    for (int i = 0; i < 3; ++i) d.energy[i] = cal[i];
  }

  if (data.code != 0) return data;
  if (calDamage.code != 0) return calDamage;
  if (d.hasEnergyCalibration) {
    const ParseResult c = checkEnergyCalibration("SPE", kKeywords[calSection], d.energy, d.lastChannel);
    if (c.code != 0) return c;
  }
  const ParseResult meaning = checkSpectrumMeaning(
      "SPE", d, {"$MEAS_TIM: live time", "$MEAS_TIM: real time", "$DATE_MEA:", "$DATE_MEA:"});
  if (meaning.code != 0) return meaning;
  *out = std::move(d);
  return ParseResult::ok();
}

namespace {
QString padded(const QString& v) { return v.leftJustified(14, QLatin1Char(' '), true); }

// The sample's name as its one line: a line break would end it there, a NUL
// end the reader's text, and a '$' at its start make it a section.
QString specIdLine(QString id) {
  id.remove(QChar(0));
  id.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  id.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  if (id.startsWith(QLatin1Char('$'))) id.prepend(QLatin1Char(' '));
  return id;
}
}  // namespace

QByteArray writeSpe(const SpectrumExportData& d) {
  QString o;
  o.reserve(static_cast<int>(d.counts.size()) * 16 + 512);
  o += QStringLiteral("$SPEC_ID:\n") + specIdLine(d.sampleId) + QLatin1Char('\n');
  // An unknown start is left out: no date stands for it.
  if (d.start.isValid())
    o += QStringLiteral("$DATE_MEA:\n") +
         d.start.toString(d.start.time().msec() ? QStringLiteral("MM-dd-yyyy  HH:mm:ss.zzz")
                                                : QStringLiteral("MM-dd-yyyy  HH:mm:ss")) +
         QLatin1Char('\n');
  const double live = d.hasSpectrum ? d.liveTime : 0.0;
  const double real = d.hasSpectrum ? d.realTime : 0.0;
  o += QStringLiteral("$MEAS_TIM:\n ") + padded(formatG(live)) + formatG(real) + QLatin1Char('\n');

  QString a = padded(formatG(d.energy[0]));
  QString b = padded(formatG(d.energy[1]));
  const QString c = formatG(d.energy[2]);
  if (d.energy[0] >= 0) a.prepend(QLatin1Char(' '));
  else a.append(QLatin1Char(' '));
  if (d.energy[1] < 0) {
    a.chop(1);
    b.append(QLatin1Char(' '));
  }
  if (d.energy[2] < 0) b.chop(1);
  o += QStringLiteral("$SPEC_CAL:\n") + a + b + c + QLatin1Char('\n');

  // The header states the channels of the counts that follow: all of them.
  const int n = static_cast<int>(d.counts.size());
  o += QStringLiteral("$DATA:\n ") + padded(QString::number(0)) + QString::number(n > 0 ? n - 1 : 0) +
       QLatin1Char('\n');
  for (int i = 0; i < n; i += 8) {
    o += QLatin1Char(' ');
    const int end = std::min(n, i + 8);
    for (int k = i; k < end; ++k) {
      const QString v = QString::number(d.counts[static_cast<size_t>(k)]);
      o += (k - i == 7) ? v : padded(v);
    }
    o += QStringLiteral(" \n");
  }
  return o.toUtf8();
}

}  // namespace harlin
