// Spectrum file formats read and written by the document: SPE, plain text,
// CHN, CNF and N42. Each format is parsed completely into SpectrumFileData
// before anything reaches a document, so that a file that fails halfway
// leaves the document as it was. The parsers work on bytes in memory and use
// no document, which also lets the fuzz targets drive them directly.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "CSpectrum.h"
#include "HarlinRecords.h"

namespace harlin {

// Largest spectrum a document holds.
constexpr int kMaxFileChannels = 32768;
// Longest live or real time a file may state, in seconds (about 32 years).
constexpr double kMaxFileSeconds = 1e9;

struct SpectrumFileData {
  // Made, moved and released with the rest of an import's code, not where
  // the compiler would emit them apart from it.
  SpectrumFileData();
  ~SpectrumFileData();
  SpectrumFileData(SpectrumFileData&& other) noexcept;
  SpectrumFileData& operator=(SpectrumFileData&& other) noexcept;
  SpectrumFileData(const SpectrumFileData& other) = default;
  SpectrumFileData& operator=(const SpectrumFileData& other) = default;

  // Counts of channels 0 .. counts.size() - 1, in memory the document's
  // spectrum takes over.
  bool hasCounts = false;
  SpectrumCounts counts;
  // Spectrum window as the file states it.
  bool hasWindow = false;
  int firstChannel = 0;
  int lastChannel = -1;

  bool hasTimes = false;
  double liveTime = 0.0;
  double realTime = 0.0;

  // A start the file does not hold, or holds in a form that cannot be
  // read, is unknown: the document keeps it so, never another date.
  bool hasStart = false;
  QDateTime start;
  bool hasStop = false;
  QDateTime stop;

  bool hasEnergyCalibration = false;
  double energy[3] = {0.0, 0.0, 0.0};
  bool hasCalibrationDate = false;
  QDateTime calibrationDate;

  // FWHM calibration in channels given as coefficients (N42 older edition).
  bool hasFwhmChannelCoefficients = false;
  double fwhm[3] = {0.0, 0.0, 0.0};
  // FWHM calibration given as energy / FWHM pairs in keV (N42 2011).
  std::vector<double> fwhmEnergies;
  std::vector<double> fwhmValues;

  bool hasSampleId = false;
  QString sampleId;

  // Device record items of SPE files.
  bool hasDeviceId = false;
  QString deviceName;
  QString deviceSerial;
  bool hasAcquisition = false;
  int acquisitionMode = 0;
  bool hasPreset = false;
  float presetValue = 0.0f;
  bool hasHardware = false;
  int mcaMode = 0;
  float highVoltage = 0.0f;
  int hardware[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  bool hasDeviceChannels = false;
  int deviceChannels = 0;

  // What the user should know of a file that was read: counts rounded, a
  // calibration fitted, a start that could not be read.
  QStringList notes;
  // Whether a note tells of something that changes the results (counts
  // rounded, a start unknown, a calibration that differs from the file's),
  // which the user is to be told before anything else is done.
  bool notesChangeResults = false;

  // Deviation pairs of an N42 energy calibration: an offset in keV at an
  // energy of the polynomial, linear between the pairs and held beyond
  // them, added to the polynomial's energy.
  std::vector<double> deviationEnergies;
  std::vector<double> deviationOffsets;
};

// Result of a parser: 0 or the format's error code, with a message for the
// user when it is not 0.
struct ParseResult {
  int code = 0;
  QString message;
  static ParseResult ok() { return {}; }
  static ParseResult fail(int c, const QString& m) { return {c, m}; }
};

// Reads the stream line by line from where it stands; true once a line equals
// the keyword exactly, leaving the stream after that line. A carriage return
// before the line feed is not part of the line.
bool GetBlock(QTextStream& stream, const char* keyword);

// UTF-8 text to walk in place: a view of the file's bytes, or a copy where
// they had to be changed.
struct TextView {
  const char* begin = nullptr;
  const char* end = nullptr;
  std::string store;
  void viewOf(const QByteArray& bytes);
  void own(std::string text);
};
// The bytes as QString::fromUtf8 reads them: up to the first zero byte,
// invalid sequences replaced, up to two leading byte-order marks dropped (the
// one the decoding drops and one more). The bytes must outlive the view.
TextView textWithReplacements(const QByteArray& bytes);
// The same for text that must be valid UTF-8: false when it is not; a
// sequence cut by the end of the text is dropped.
bool strictText(const QByteArray& bytes, TextView* text);
// Text of UTF-8 bytes as they stand, leading byte-order marks kept.
QString textOf(const char* first, const char* last);
// The bytes after one leading byte-order mark (QString::fromUtf8 drops one
// from the text it decodes).
const char* skipMark(const char* first, const char* last);
// Bytes of the white-space character at p (ASCII white space or one of the
// Unicode spaces), 0 when there is none.
int spaceLength(const char* p, const char* end);

// A whole number or a real number in the C locale, white space around it
// allowed; false when the text is not one completely.
bool parseDouble(const char* first, const char* last, double* out);
// Why parseDouble refused the text, for a message after it: "is not a
// number", or that it is one too large or too small to compute with.
QString whyNoNumber(const char* first, const char* last);
bool parseInt(const char* first, const char* last, int* out);
// The decimal digits that the eight bytes at p start with: their number
// (0 to 8) and, through value, what they stand for. Eight bytes at p must be
// readable; a counts text is mostly short numbers, read here in one step.
inline int leadingDigits8(const char* p, uint32_t* value) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  // A byte is a digit when its high nibble is 3 before and after adding 6;
  // a carry out of a byte that is no digit only reaches bytes after it.
  const uint64_t t = (v & 0xF0F0F0F0F0F0F0F0ull) | (((v + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4);
  const uint64_t other = t ^ 0x3333333333333333ull;
  const int n = other ? __builtin_ctzll(other) / 8 : 8;
  if (n == 0) return 0;
  v = (v & 0x0F0F0F0F0F0F0F0Full) << (8 * (8 - n));  // the digits in the last bytes, zeros before
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
  v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFull;
  *value = static_cast<uint32_t>(v);
  return n;
}
// An unsigned 32-bit count in decimal, a plus sign allowed.
bool parseCount(const char* first, const char* last, uint32_t* out);
// A time span cut toward zero to whole seconds; 0 for a span no date-time
// can take.
qint64 wholeSeconds(double seconds);
// start.addSecs(seconds), the same date, time and daylight saving, found
// with fewer looks at the time zone.
QDateTime secondsLater(const QDateTime& start, qint64 seconds);
// A start as spectrum files write it: "M/D/Y h:m:s" with any one character
// between the numbers (the SPE export writes "MM-dd-yyyy  HH:mm:ss"), the
// seconds optional and a fraction of them kept to the millisecond, a
// 12-hour time with AM or PM after it; "D.M.Y" where the date is written
// with points; "Y-M-D" (a "T" or white space before the time) where the
// year comes first. A year of one or two digits is taken from 1970 to 2069.
// The date alone is midnight. Nothing else may follow. A local time; an
// invalid date-time for any other text.
QDateTime parseDateText(const char* first, const char* last);
// Where the line at p ends: at its LF, CR LF or lone CR, or e for a last
// line without one; and where the next line begins after that end.
const char* lineEnd(const char* p, const char* e);
const char* afterLineEnd(const char* end, const char* e);
// The number of the line that holds at, counted from 1 at begin; LF, CR LF
// and a lone CR each end a line. For messages: it walks the text.
int lineNumberAt(const char* begin, const char* at);
// "%g" with 6 significant digits, whatever the process locale.
QString formatG(double value);
// A note for the user added to a file's notes.
void addNote(QStringList* notes, const QString& note);

// Why a file that the reader of readerSuffix refused is another kind, as
// its first bytes tell ("this file is a CHN spectrum, named .spe: it is read
// under a name that ends in .chn"); nothing where they tell no other kind.
QString kindRefusal(const QByteArray& bytes, const char* readerSuffix, const QString& suffix);

// Bytes of a text file as UTF-8 without a byte-order mark: UTF-16 by its
// mark, or without one by its zero bytes (velotra::utf16FormOf).
std::string decodeTextBytes(const std::string& bytes);
// Whether the bytes begin with a UTF-16 byte-order mark.
bool hasUtf16Mark(const char* bytes, size_t size);
// A text in UTF-16, with its mark or without, made UTF-8 in place, a zero
// within it kept; true where it was UTF-16.
bool decodeUtf16Text(std::string* text);

ParseResult parseSpe(const QByteArray& bytes, SpectrumFileData* out);
ParseResult parseTxt(const QByteArray& bytes, SpectrumFileData* out);
// With a holder, the bytes lie in its room (SpectrumCounts::roomForBytes)
// and become the counts there.
ParseResult parseChn(const QByteArray& bytes, SpectrumFileData* out,
                     SpectrumCounts* holder = nullptr);
ParseResult parseCnf(const QByteArray& bytes, SpectrumFileData* out);
ParseResult parseN42(const QByteArray& bytes, SpectrumFileData* out);
// The same, parsing the text where it lies: it may be left changed.
ParseResult parseN42InPlace(std::string* text, SpectrumFileData* out);
// The same through the full XML parser alone, which every file that is not
// plain goes to; the tests compare the two.
ParseResult parseN42WithFullParser(std::string* text, SpectrumFileData* out);

// An ISO 8601 duration (PnDTnHnMnS) in seconds; false, with the reason,
// for any other text (a sign, an exponent, years or months, another letter).
bool parseN42Duration(const QString& text, double* seconds, QString* why = nullptr);

// A live and a real time as a file states them: the field's name, its value
// and its text (bytes of the file, made text only for a refusal). A time the
// file leaves out has no text (first is null).
struct TimeField {
  const char* field = "";
  double seconds = 0.0;
  const char* first = nullptr;
  const char* last = nullptr;
  bool stated() const { return first != nullptr; }
};
// Both 0 (a file without times), or each finite, normal, positive and at
// most kMaxFileSeconds, with the live time at most the real time plus what
// the format's rounding allows (slack, relative to the real time). A real time
// the file leaves out passes when realOptional. The refusal (-13) names
// the format, the field and its text.
ParseResult checkTimes(const char* format, const TimeField& live, const TimeField& real, double slack,
                       bool realOptional = false);

// What the times, counts and dates of a spectrum must mean together, beside
// the range each is in (checkTimes): one table of rules for every reader.
// The bounds, for the messages, the README and the tests:
// no MCA records more counts per second of live time than this,
constexpr double kMaxCountRate = 1e7;
// nor can a measurement that lost more of its real time be corrected;
constexpr double kMaxDeadTime = 0.95;
// a start may lead the clock of the machine that reads it by a day (time
// zones, a device's clock), not more; and none lies before
// kHarlinEarliestYear.
constexpr qint64 kMaxStartLeadSeconds = 86400;

// The names a reader gives the fields the rules judge.
struct SpectrumFields {
  const char* live = "live time";
  const char* real = "real time";
  const char* start = "start";
  const char* stop = "stop";
};
// What the rules judge: times of 0 are not stated, a negative total of
// counts is not known, an invalid date is unknown.
struct SpectrumFacts {
  double live = 0.0;
  double real = 0.0;
  double counts = -1.0;
  QDateTime start;
  QDateTime stop;
  SpectrumFields fields;
};
struct SpectrumRule {
  const char* name;  // what the rule checks
  // Why the facts are refused, judged at the time now (milliseconds since
  // 1970 UTC); empty when they pass.
  QString (*refusal)(const SpectrumFacts& facts, qint64 now);
};
const std::vector<SpectrumRule>& spectrumRules();
// Every rule; the first refusal (-13) names the format, the field and its
// value. now (milliseconds since 1970 UTC) is the clock's time when 0.
ParseResult checkSpectrumMeaning(const char* format, const SpectrumFacts& facts, qint64 now = 0);
// The same for what a reader parsed.
ParseResult checkSpectrumMeaning(const char* format, const SpectrumFileData& d,
                                 const SpectrumFields& fields = SpectrumFields());

// A count as a number states it: a whole value as it is, another rounded
// to the nearest, halves away from zero. False for a value below 0, above
// 4294967295 or not finite. *rounded tells a value that was not whole.
bool countOf(double value, uint32_t* count, bool* rounded);

// An energy calibration a spectrum file gives, c0 + c1 ch + c2 ch^2: each
// coefficient 0 or a normal number, energies rising over channels 0 ..
// lastChannel. The refusal (-301) names the format, the field and the
// values.
ParseResult checkEnergyCalibration(const char* format, const char* field, const double energy[3],
                                   int lastChannel);

// Least squares of energy against channel by a quadratic (a line for two
// points) through the channels x0, x0 + 1, ..., x0 + n - 1, y[i * stride]
// being the energy of the i-th; false when the points do not fix the curve.
bool quadraticFit(size_t n, size_t x0, const double* y, size_t stride, double out[3]);

// Bytes of a text file as UTF-8: UTF-16, with its byte-order mark or
// without, decoded, anything else as it is. *utf16 tells which.
QByteArray utf8Text(const QByteArray& bytes, bool* utf16 = nullptr);

// What the exports write, gathered from a document.
struct SpectrumExportData {
  std::vector<uint32_t> counts;
  bool hasSpectrum = true;
  double liveTime = 0.0;
  double realTime = 0.0;
  QString sampleId;
  QDateTime start;
  double energy[3] = {0.0, 0.0, 0.0};
};

QByteArray writeSpe(const SpectrumExportData& data);
QByteArray writeTxt(const SpectrumExportData& data);

}  // namespace harlin
