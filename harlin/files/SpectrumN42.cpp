// ANSI N42.42 XML, the older edition (root N42InstrumentData) and the 2011
// edition (root RadInstrumentData).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <rapidxml.hpp>

#include "SpectrumFiles.h"
#include "VelotraImportPath.h"
#include "VelotraNumberText.h"

namespace harlin {
namespace {

using Node = rapidxml::xml_node<char>;

// The parser recurses once per element level; deeper files are refused
// before parsing so that a crafted file cannot exhaust the stack.
constexpr int kMaxDepth = 200;

VELOTRA_IMPORT_PATH bool tooDeep(const char* p, int n) {
  int depth = 0;
  for (int i = 0; i + 1 < n; ++i) {
    // Straight to the next tag: most of a file is the text of its counts.
    const void* tag = std::memchr(p + i, '<', static_cast<size_t>(n - i));
    if (!tag) break;
    i = static_cast<int>(static_cast<const char*>(tag) - p);
    if (i + 1 >= n) break;
    const char c = p[i + 1];
    if (c == '/') --depth;
    else if (c != '?' && c != '!') {
      // An element that closes itself does not nest.
      int j = i + 1;
      while (j < n && p[j] != '>' && p[j] != '<') ++j;
      if (j < n && p[j] == '>' && p[j - 1] == '/') continue;
      if (++depth > kMaxDepth) return true;
    }
  }
  return false;
}

VELOTRA_IMPORT_PATH Node* child(Node* n, const char* name) { return n ? n->first_node(name) : nullptr; }

VELOTRA_IMPORT_PATH bool attr(Node* n, const char* name, QString* out) {
  if (!n) return false;
  rapidxml::xml_attribute<char>* a = n->first_attribute(name);
  if (!a) return false;
  *out = QString::fromUtf8(a->value(), static_cast<int>(a->value_size()));
  return true;
}

using Attribute = rapidxml::xml_attribute<char>;

VELOTRA_IMPORT_PATH Attribute* attribute(Node* n, const char* name) { return n ? n->first_attribute(name) : nullptr; }

// A keyword is ASCII, so its bytes match exactly when the decoded text does.
VELOTRA_IMPORT_PATH bool is(const Attribute* a, const char* keyword) {
  const std::size_t n = std::strlen(keyword);
  return a && a->value_size() == n && std::memcmp(a->value(), keyword, n) == 0;
}

// The plain forms instruments write, yyyy-MM-ddTHH:mm:ss as a local time and
// the same with a Z as a UTC time, are read digit by digit into the date and
// time Qt's ISO reading makes of them, as the SPE and CHN readers read
// theirs: in a fresh process Qt's general reader costs more than the rest of
// the file. Every other form (fractions, an offset, 24:00, other separators)
// and every date or time that is not valid goes to Qt's reader.
VELOTRA_IMPORT_PATH QDateTime dateTime(const char* t, std::size_t n) {
  static const char kPlain[] = "dddd-dd-ddTdd:dd:dd";
  constexpr std::size_t kLength = sizeof kPlain - 1;
  const bool utc = n == kLength + 1 && t[kLength] == 'Z';
  bool plain = n == kLength || utc;
  for (std::size_t i = 0; plain && i < kLength; ++i)
    plain = kPlain[i] == 'd' ? t[i] >= '0' && t[i] <= '9' : t[i] == kPlain[i];
  if (plain) {
    const auto number = [t](int at, int digits) {
      int v = 0;
      for (int i = at; i < at + digits; ++i) v = v * 10 + (t[i] - '0');
      return v;
    };
    const int h = number(11, 2), m = number(14, 2), s = number(17, 2);
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    if (date.isValid() && QTime::isValid(h, m, s))
      return QDateTime(date, QTime(h, m, s), utc ? Qt::UTC : Qt::LocalTime);
  }
  const QString text = QString::fromUtf8(t, static_cast<int>(n));
  QDateTime d = QDateTime::fromString(text, Qt::ISODate);
  if (!d.isValid()) d = QDateTime::fromString(text, QStringLiteral("yyyy-M-dTHH:mm:ss"));
  return d;
}

VELOTRA_IMPORT_PATH QDateTime dateTime(Node* n) { return n ? dateTime(n->value(), n->value_size()) : QDateTime(); }

// An ISO 8601 duration in seconds, read from its bytes: whatever is not
// ASCII is neither a digit nor a designator, as it is in Latin-1.
VELOTRA_IMPORT_PATH double durationSeconds(const char* b, const char* e) {
  const char* s = static_cast<const char*>(std::memchr(b, 'P', static_cast<size_t>(e - b)));
  if (!s) return 0.0;
  ++s;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  double total = 0.0;
  while (s < e) {
    if (*s >= '0' && *s <= '9') {
      const char* j = s;
      while (j < e && !letter(*j)) ++j;
      if (j >= e) break;  // a number without a designator
      // As C's atof in the C locale: a comma locale must not cut "12.5".
      double v = 0.0;
      velotra::readDouble(s, j, &v);
      const char u = *j;
      total += v * (u == 'D' ? 86400.0 : u == 'H' ? 3600.0 : u == 'M' ? 60.0 : 1.0);
      s = j + 1;
    } else {
      ++s;
    }
  }
  return total;
}

VELOTRA_IMPORT_PATH double duration(Node* n) { return n ? durationSeconds(n->value(), n->value() + n->value_size()) : 0.0; }

// Moves p over one piece (up to a space or a line end); true when the piece
// is a whole unsigned decimal number of at most 20 digits that fits 64 bits.
VELOTRA_IMPORT_PATH inline bool unsignedPiece(const char** pp, const char* e, uint64_t* v) {
  const char* p = *pp;
  if (e - p >= 8) {
    uint32_t x = 0;
    const int n = leadingDigits8(p, &x);
    if (n > 0 && n < 8 && (p[n] == ' ' || p[n] == '\n' || p[n] == '\r')) {
      *pp = p + n;
      *v = x;
      return true;
    }
  }
  const char* const b = p;
  // Nineteen digits cannot overflow; a twentieth is checked.
  const char* const safe = std::min(e, b + 19);
  uint64_t x = 0;
  while (p < safe && *p >= '0' && *p <= '9') x = x * 10 + static_cast<uint64_t>(*p++ - '0');
  bool ok = p > b;
  if (ok && p < e && p - b == 19 && *p >= '0' && *p <= '9') {
    const uint64_t digit = static_cast<uint64_t>(*p++ - '0');
    if (x > (std::numeric_limits<uint64_t>::max() - digit) / 10) ok = false;
    else x = x * 10 + digit;
  }
  // The rest of the piece, if any, makes it no number.
  while (p < e && *p != ' ' && *p != '\n' && *p != '\r') {
    ok = false;
    ++p;
  }
  *pp = p;
  if (!ok) return false;
  *v = x;
  return true;
}

// The counts of a ChannelData text, walked in place: pieces between spaces
// (a tab is no separator), line by line. With counted zeroes a 0 and the
// number after it on the same line stand for that many zeros.
VELOTRA_IMPORT_PATH ParseResult readCounts(const char* p, const char* e, bool counted, SpectrumFileData* d) {
  p = skipMark(p, e);
  // Counted zeroes cost nothing but their number: the counts' memory is
  // zero already.
  SpectrumCounts counts;
  for (;;) {
    while (p < e && (*p == ' ' || *p == '\n' || *p == '\r')) ++p;
    if (p >= e) break;
    const char* const b = p;
    uint64_t v = 0;
    if (!unsignedPiece(&p, e, &v)) continue;
    if (counted && v == 0) {
      // The piece after the zero, on the same line, is used up either way.
      while (p < e && *p == ' ') ++p;
      uint64_t zeros = 0;
      if (p < e && *p != '\n' && *p != '\r' && unsignedPiece(&p, e, &zeros)) {
        if (zeros > static_cast<uint64_t>(kMaxFileChannels) - counts.size())
          return ParseResult::fail(-301, QStringLiteral("N42: more than %1 channels").arg(kMaxFileChannels));
        counts.appendZeros(static_cast<size_t>(zeros));
      }
      continue;
    }
    if (v > std::numeric_limits<uint32_t>::max())
      return ParseResult::fail(-301, QStringLiteral("N42: count %1 exceeds 32 bits").arg(textOf(b, p).left(20)));
    if (counts.size() >= static_cast<size_t>(kMaxFileChannels))
      return ParseResult::fail(-301, QStringLiteral("N42: more than %1 channels").arg(kMaxFileChannels));
    counts.push_back(static_cast<uint32_t>(v));
  }
  if (!counts.empty()) {
    d->hasCounts = d->hasWindow = true;
    d->firstChannel = 0;
    d->lastChannel = static_cast<int>(counts.size()) - 1;
    d->counts = std::move(counts);
  }
  return ParseResult::ok();
}

VELOTRA_IMPORT_PATH void startAndStop(Node* startNode, double real, SpectrumFileData* d) {
  if (!startNode) return;
  const QDateTime start = dateTime(startNode);
  if (!start.isValid()) return;
  d->hasStart = true;
  d->start = start;
  const QDateTime stop = start.addSecs(wholeSeconds(real));
  if (stop.isValid()) {
    d->hasStop = true;
    d->stop = stop;
  }
}

VELOTRA_IMPORT_PATH Node* byReference(Node* root, const char* name, const QString& ref) {
  Node* firstOfName = root->first_node(name);
  for (Node* n = firstOfName; n; n = n->next_sibling(name)) {
    QString id;
    if (attr(n, "id", &id) && id == ref) return n;
  }
  return firstOfName;
}

// Numbers separated by white space, up to the first piece that is not one.
VELOTRA_IMPORT_PATH std::vector<double> numberList(Node* n) {
  std::vector<double> out;
  if (!n) return out;
  const char* const e = n->value() + n->value_size();
  const char* p = skipMark(n->value(), e);
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (p < e) {
    while (p < e && space(*p)) ++p;
    const char* b = p;
    while (p < e && !space(*p)) ++p;
    if (p == b) break;
    double v = 0.0;
    if (!parseDouble(b, p, &v)) break;
    out.push_back(v);
  }
  return out;
}

// A file of several detectors (a portal's) keeps each detector's spectrum
// in the block of its detector: Measurement / DetectorData /
// DetectorMeasurement / SpectrumMeasurement / Spectrum. The first spectrum
// of a gamma detector is the one read; its DetectorData holds the start and
// real time where the spectrum does not.
struct DetectorSpectrum {
  Node* spectrum = nullptr;
  Node* block = nullptr;
};

VELOTRA_IMPORT_PATH DetectorSpectrum firstGammaSpectrum(Node* meas) {
  for (Node* data = meas->first_node("DetectorData"); data;
       data = data->next_sibling("DetectorData"))
    for (Node* det = data->first_node("DetectorMeasurement"); det;
         det = det->next_sibling("DetectorMeasurement")) {
      const Attribute* type = attribute(det, "DetectorType");
      if (type && !is(type, "Gamma")) continue;
      for (Node* m = det->first_node("SpectrumMeasurement"); m;
           m = m->next_sibling("SpectrumMeasurement"))
        if (Node* spectrum = child(m, "Spectrum")) return {spectrum, data};
    }
  return {};
}

VELOTRA_IMPORT_PATH ParseResult older(Node* root, SpectrumFileData* d) {
  Node* meas = child(root, "Measurement");
  if (!meas) return ParseResult::ok();
  Node* spec = child(meas, "Spectrum");
  Node* block = nullptr;
  if (!spec) {
    const DetectorSpectrum found = firstGammaSpectrum(meas);
    spec = found.spectrum;
    block = found.block;
  }
  if (!spec) return ParseResult::fail(-101, QStringLiteral("N42: the measurement holds no spectrum"));

  Node* realNode = child(spec, "RealTime");
  if (!realNode) realNode = child(block, "SampleRealTime");
  const double real = duration(realNode);
  if (Node* liveNode = child(spec, "LiveTime")) {
    const double live = duration(liveNode);
    if (live > 0 && real > 0) {
      d->hasTimes = true;
      d->liveTime = live;
      d->realTime = real;
    }
  }
  Node* startNode = child(spec, "StartTime");
  startAndStop(startNode ? startNode : child(block, "StartTime"), real, d);

  for (Node* cal = spec->first_node("Calibration"); cal; cal = cal->next_sibling("Calibration")) {
    const Attribute* type = attribute(cal, "Type");
    if (!type) continue;
    const Attribute* units = attribute(cal, "EnergyUnits");
    const double factor = is(units, "eV") ? 0.001 : is(units, "MeV") ? 1000.0 : 1.0;
    const QDateTime date = dateTime(child(cal, "CalibrationCreationDate"));
    std::vector<double> coeff;
    Node* eq = child(cal, "Equation");
    if (is(attribute(eq, "Model"), "Polynomial")) {
      if (Node* cn = child(eq, "Coefficients")) {
        // Cut at every single space: an empty piece is no number either.
        const char* const e = cn->value() + cn->value_size();
        const char* p = skipMark(cn->value(), e);
        for (const char* b = p;; b = p + 1) {
          p = b;
          while (p < e && *p != ' ') ++p;
          double v = 0.0;
          if (!parseDouble(b, p, &v) || std::fabs(v) > std::numeric_limits<float>::max())
            return ParseResult::fail(-301, QStringLiteral("N42: calibration coefficient \"%1\" is not a number")
                                               .arg(textOf(b, p).left(20)));
          coeff.push_back(static_cast<double>(static_cast<float>(v)) * factor);
          if (p >= e) break;
        }
      }
    }
    if (is(type, "Energy") && coeff.size() == 3 && coeff[1] > 1e-6) {
      d->hasEnergyCalibration = true;
      for (int i = 0; i < 3; ++i) d->energy[i] = coeff[static_cast<size_t>(i)];
      d->hasCalibrationDate = date.isValid();
      if (date.isValid()) d->calibrationDate = date;
    } else if (is(type, "FWHM") && is(attribute(cal, "FWHMUnits"), "Channels") && coeff.size() == 3) {
      d->hasFwhmChannelCoefficients = true;
      for (int i = 0; i < 3; ++i) d->fwhm[i] = coeff[static_cast<size_t>(i)];
    }
  }

  Node* data = child(spec, "ChannelData");
  if (!data) return ParseResult::fail(-101, QStringLiteral("N42: the spectrum holds no channel data"));
  const bool counted = is(attribute(data, "Compression"), "CountedZeroes");
  return readCounts(data->value(), data->value() + data->value_size(), counted, d);
}

VELOTRA_IMPORT_PATH ParseResult edition2011(Node* root, SpectrumFileData* d) {
  Node* meas = child(root, "RadMeasurement");
  if (!meas) return ParseResult::ok();
  Node* realNode = child(meas, "RealTimeDuration");
  const double real = duration(realNode);
  startAndStop(child(meas, "StartDateTime"), real, d);
  Node* spec = child(meas, "Spectrum");
  if (!spec) return ParseResult::ok();
  if (Node* liveNode = child(spec, "LiveTimeDuration")) {
    d->hasTimes = true;
    d->timesUnchecked = true;
    d->liveTime = duration(liveNode);
    d->realTime = real;
  }
  if (Node* data = child(spec, "ChannelData")) {
    const bool counted = is(attribute(data, "compressionCode"), "CountedZeroes");
    const ParseResult r = readCounts(data->value(), data->value() + data->value_size(), counted, d);
    if (r.code != 0) return r;
  }
  QString ref;
  if (!attr(spec, "energyCalibrationReference", &ref)) return ParseResult::ok();
  Node* ecal = byReference(root, "EnergyCalibration", ref);
  if (!ecal) return ParseResult::ok();
  // Instruments often write the quadratic with zero terms after it; a term
  // of higher order that is not zero is a calibration the document cannot
  // hold.
  const std::vector<double> c = numberList(child(ecal, "CoefficientValues"));
  if (c.size() < 3 || !(c[1] > 1e-6)) return ParseResult::ok();
  for (size_t i = 3; i < c.size(); ++i)
    if (c[i] != 0) return ParseResult::ok();
  d->hasEnergyCalibration = true;
  for (int i = 0; i < 3; ++i) d->energy[i] = c[static_cast<size_t>(i)];

  if (!attr(spec, "FWHMCalibrationReference", &ref)) return ParseResult::ok();
  Node* fcal = byReference(root, "FWHMCalibration", ref);
  if (!fcal) return ParseResult::ok();
  d->fwhmEnergies = numberList(child(fcal, "EnergyValues"));
  d->fwhmValues = numberList(child(fcal, "FWHMValues"));
  if (d->fwhmValues.size() > d->fwhmEnergies.size()) d->fwhmValues.resize(d->fwhmEnergies.size());
  if (d->fwhmEnergies.size() > d->fwhmValues.size()) d->fwhmEnergies.resize(d->fwhmValues.size());
  return ParseResult::ok();
}

}  // namespace

VELOTRA_IMPORT_PATH double parseN42Duration(const QString& t) {
  const QByteArray s = t.toLatin1();
  return durationSeconds(s.constData(), s.constData() + s.size());
}

VELOTRA_IMPORT_PATH ParseResult parseN42(const QByteArray& bytes, SpectrumFileData* out) {
  std::string text(bytes.constData(), static_cast<size_t>(bytes.size()));
  return parseN42InPlace(&text, out);
}

VELOTRA_IMPORT_PATH ParseResult parseN42InPlace(std::string* text, SpectrumFileData* out) {
  if (tooDeep(text->data(), static_cast<int>(text->size())))
    return ParseResult::fail(-301, QStringLiteral("N42: elements nested too deeply"));
  // On the heap: the parser's 64 KB pool on the stack would put every call
  // below it on stack pages a fresh process has not touched yet.
  const auto owned = std::make_unique<rapidxml::xml_document<char>>();
  rapidxml::xml_document<char>& doc = *owned;
  try {
    // The parser ends names and values with zeros written into the text; the
    // string's own terminator ends the whole. Elements are found by name and
    // their text read as their value, so no node is made for the text itself.
    doc.parse<rapidxml::parse_no_data_nodes>(&(*text)[0]);
  } catch (const rapidxml::parse_error& e) {
    return ParseResult::fail(-301, QStringLiteral("N42: not well-formed XML (%1)").arg(QLatin1String(e.what())));
  }
  SpectrumFileData d;
  ParseResult r;
  if (Node* root = doc.first_node("N42InstrumentData")) r = older(root, &d);
  else if (Node* root2 = doc.first_node("RadInstrumentData")) r = edition2011(root2, &d);
  else return ParseResult::fail(-301, QStringLiteral("N42: neither N42InstrumentData nor RadInstrumentData"));
  if (r.code != 0) return r;
  *out = std::move(d);
  return r;
}

}  // namespace harlin
