// ZXML spectrum files of the sibling product (root element "Drovix").
// The import parses and checks the whole file before it touches the
// document; the export replaces the old file only once the new one is
// complete on disk.
#include <QDate>
#include <QTime>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CGammaDoc.h"
#include "SpectrumFiles.h"
#include "gxml_xml.h"
#include "VelotraImportPath.h"

namespace {

constexpr std::size_t kMaxFileBytes = 64u << 20;
// RapidXml parses recursively: deeper nesting than any ZXML file has is
// refused before parsing.
constexpr int kMaxDepth = 64;

struct ZxmlError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Like "%i": decimal, hexadecimal after 0x, octal after a leading 0; the
// fallback when the attribute is missing.
VELOTRA_IMPORT_PATH int attrInt(XmlNode* node, const char* name, int fallback, bool cStyle) {
  XmlAttr* a = node ? node->first_attribute(name) : nullptr;
  if (!a) return fallback;
  // The export's form, plain digits without a leading zero, is read here:
  // strtol's first call in a process costs more than the rest of the value.
  if (a->value_size() > 0 && a->value_size() <= 9 && (a->value()[0] != '0' || a->value_size() == 1)) {
    int v = 0;
    std::size_t i = 0;
    for (; i < a->value_size() && a->value()[i] >= '0' && a->value()[i] <= '9'; ++i) v = v * 10 + (a->value()[i] - '0');
    if (i == a->value_size()) return v;
  }
  const std::string t(a->value(), a->value_size());
  const char* s = t.c_str();
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r') ++s;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, cStyle ? 0 : 10);
  if (end == s || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
    throw ZxmlError(std::string("attribute ") + name + " is not a whole number");
  return static_cast<int>(v);
}

QByteArray bytesOf(const std::string& s) {
  return QByteArray::fromRawData(s.data(), static_cast<int>(s.size()));
}

// A time as the file states it; no text where the element is not there.
harlin::TimeField timeField(const char* field, double seconds, const std::string& text) {
  harlin::TimeField t{field, seconds};
  if (!text.empty()) t.first = text.data(), t.last = text.data() + text.size();
  return t;
}

// The element's text as a number, white space around it allowed; the
// fallback when the element is missing or empty. Text that is not wholly a
// number refuses the file: read in part it would pass for another value.
VELOTRA_IMPORT_PATH double childDouble(XmlNode* parent, const char* name, double fallback, std::string* text = nullptr) {
  XmlNode* n = parent ? parent->first_node(name) : nullptr;
  if (!n) return fallback;
  const std::string t(n->value(), n->value_size());
  if (text) *text = t;
  // A printable ASCII character is never trimmed away; only text without
  // one needs Qt's view of white space.
  const bool printable = std::any_of(t.begin(), t.end(), [](char c) { return c > ' ' && c < 0x7f; });
  if (!printable && QString::fromStdString(t).trimmed().isEmpty()) return fallback;
  double v = fallback;
  if (!harlin::parseDouble(t.data(), t.data() + t.size(), &v))
    throw ZxmlError(std::string(name) + " \"" + t.substr(0, 40) + "\" " +
                    harlin::whyNoNumber(t.data(), t.data() + t.size()).toStdString());
  return v;
}

// Three whole numbers of one or two digits (four for a year, the last when
// lastYear), as the export writes a date ("d M yyyy") or a time ("h m s"),
// without leading zeros, in text already simplified; false for any other
// text, which Qt's reader then takes.
VELOTRA_IMPORT_PATH bool exportedTriple(const QString& text, bool lastYear, int out[3]) {
  const QChar* c = text.constData();
  const QChar* const e = c + text.size();
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (c == e || *c != QLatin1Char(' ')) return false;
      ++c;
    }
    const QChar* const b = c;
    int v = 0;
    while (c < e && c->unicode() >= '0' && c->unicode() <= '9' && c - b < 4) v = v * 10 + (c->unicode() - '0'), ++c;
    const std::ptrdiff_t n = c - b;
    const bool plain = lastYear && k == 2 ? (n == 4 && *b != QLatin1Char('0'))
                                          : (n == 1 || (n == 2 && *b != QLatin1Char('0')));
    if (!plain) return false;
    out[k] = v;
  }
  return c == e;
}

struct ZxmlPeak {
  double energy = 0;
  bool hasLabel = false;
  QString label;
};

// Everything the import takes from a file, checked before it is applied.
struct ZxmlData {
  bool hasSpectrum = false;
  bool setWindow = false;
  int first = 0, last = 0;
  SpectrumCounts counts;
  double live = 0, real = 0;
  bool hasSampleId = false, hasOperator = false, hasComment = false;
  QString sampleId, sampleOperator, comment;
  QDateTime start, stop;
  QStringList notes;
  bool notesChangeResults = false;
  size_t rounded = 0;

  bool hasDetectorName = false, hasCrystal = false;
  QString detectorName, crystal;

  bool hasModel = false;
  bool hasCalibration = false;
  double c0 = 0, u0 = 0, c1 = 0, u1 = 0;
  bool hasRoi = false;
  int roiFirst = 0, roiLast = 0;
  std::vector<ZxmlPeak> peaks;
};

VELOTRA_IMPORT_PATH void readCalibTerm(XmlNode* term, double* value, double* unc) {
  if (!term) return;
  if (term->first_node("Fitted")) {
    *value = childDouble(term, "Fitted", 0);
    *unc = childDouble(term, "StandardDeviation", 0);
  } else {
    *value = childDouble(term, "Initial", 0);
  }
}

VELOTRA_IMPORT_PATH void parseSpectralData(XmlNode* data, XmlNode* content, ZxmlData* d) {
  d->hasSpectrum = true;
  const int first = attrInt(content, "FirstChan", 0, true);
  const int last = attrInt(content, "LastChan", 0, true);
  if (static_cast<long long>(last) < static_cast<long long>(first) - 1)
    throw ZxmlError("LastChan lies below FirstChan");
  if (first < 0) throw ZxmlError("FirstChan is negative");
  d->first = first;
  d->last = last;
  d->setWindow = last > first;

  if (last != first - 1) {
    // The counts run from channel 0, as the export writes them; every count
    // of the file is kept, so a window smaller than the spectrum survives.
    SpectrumCounts counts;
    // The counts of the channels the file names (0 to LastChan) are written
    // straight into room made for them at once; any past them, one by one.
    const std::size_t named = static_cast<std::size_t>(
        std::min<long long>(static_cast<long long>(last) + 1, harlin::kMaxFileChannels));
    uint32_t* const room = counts.appendWritten(named);
    std::size_t read = 0;  // counts read so far
    const auto take = [&](uint32_t count) {
      if (read < named) room[read] = count;
      else counts.push_back(count);
      ++read;
    };
    const char* const end = content->value() + content->value_size();
    const auto separator = [](char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n' || c == '\r'; };
    for (const char* p = content->value(); p < end;) {
      if (separator(*p)) {
        ++p;
        continue;
      }
      if (read >= static_cast<std::size_t>(harlin::kMaxFileChannels))
        throw ZxmlError("more than 32768 channels");
      // Most counts are a few plain digits, read in one step.
      uint32_t whole = 0;
      if (end - p >= 8) {
        const int n = harlin::leadingDigits8(p, &whole);
        if (n > 0 && n < 8 && separator(p[n])) {
          take(whole);
          p += n + 1;  // the separator with it
          continue;
        }
        whole = 0;
      }
      const char* q = p;
      while (q < end && q - p < 9 && *q >= '0' && *q <= '9') whole = whole * 10 + static_cast<uint32_t>(*q++ - '0');
      if (q == end || separator(*q)) {
        take(whole);
        p = q;
        continue;
      }
      const char* stop = q;
      while (stop < end && !separator(*stop)) ++stop;
      double v = 0;
      uint32_t count = 0;
      bool rounded = false;
      const std::string piece(p, stop);
      if (!harlin::parseDouble(p, stop, &v))
        throw ZxmlError("count \"" + piece.substr(0, 20) + "\" of channel " + std::to_string(read) +
                        " " + harlin::whyNoNumber(p, stop).toStdString());
      if (!harlin::countOf(v, &count, &rounded))
        throw ZxmlError("count \"" + piece.substr(0, 20) + "\" of channel " + std::to_string(read) +
                        " lies outside 0 .. 4294967295");
      d->rounded += rounded;
      take(count);
      p = stop;
    }
    if (static_cast<long long>(last) + 1 > harlin::kMaxFileChannels)
      throw ZxmlError("more than 32768 channels");
    // Channels the file does not hold are not made up.
    if (read < static_cast<std::size_t>(last) + 1)
      throw ZxmlError("Content holds " + std::to_string(read) + " counts, not the " +
                      std::to_string(last + 1) + " of channels 0 to LastChan " + std::to_string(last));
    d->counts = std::move(counts);
    if (d->rounded > 0)
      harlin::addNote(
          &d->notes,
          (d->rounded == 1
               ? QStringLiteral(
                     "ZXML: 1 count that was not a whole number was rounded to the nearest")
               : QStringLiteral(
                     "ZXML: %1 counts that were not whole numbers were rounded to the nearest")
                     .arg(d->rounded)));
    d->notesChangeResults = d->notesChangeResults || d->rounded > 0;
  }
  if (d->counts.empty()) throw ZxmlError("the spectrum holds no channels");

  std::string liveText, realText;
  d->live = childDouble(data, "LiveTime", 0, &liveText);
  d->real = childDouble(data, "RealTime", 0, &realText);
  // The export writes "%.3f": equal times may differ by a thousandth.
  const harlin::ParseResult times =
      harlin::checkTimes("ZXML", timeField("LiveTime", d->live, liveText), timeField("RealTime", d->real, realText),
                         d->real > 0 ? 0.001 / d->real : 0.0);
  if (times.code != 0) throw ZxmlError(times.message.mid(6).toStdString());

  QString v;
  if (xmlGetSubNodeValue(data, "SampleID", &v)) d->hasSampleId = true, d->sampleId = v;
  if (xmlGetSubNodeValue(data, "OperatorID", &v)) d->hasOperator = true, d->sampleOperator = v;
  if (xmlGetSubNodeValue(data, "Comment", &v)) d->hasComment = true, d->comment = v;

  // A start the file does not hold, or not as a date, is unknown.
  QString date, time;
  if (xmlGetSubNodeValue(data, "MeasurementStartDate", &date)) {
    // Made once from its date and time: each local time Qt makes looks at
    // the time zone's file again. No time, or none that reads, is midnight.
    // The export's own forms are read by hand where they make a valid date
    // or time: Qt's format reader costs more than the rest of the import.
    const QString dayText = date.simplified();
    int n[3];
    QDate day;
    if (exportedTriple(dayText, true, n) && QDate::isValid(n[2], n[1], n[0])) day = QDate(n[2], n[1], n[0]);
    else day = QDate::fromString(dayText, QStringLiteral("d M yyyy"));
    QTime at;
    if (xmlGetSubNodeValue(data, "MeasurementStartTime", &time)) {
      const QString atText = time.simplified();
      if (exportedTriple(atText, false, n) && QTime::isValid(n[0], n[1], n[2])) at = QTime(n[0], n[1], n[2]);
      else at = QTime::fromString(atText, QStringLiteral("h m s"));
    }
    d->start = QDateTime(day, at.isValid() ? at : QTime(0, 0), Qt::LocalTime);
    if (!d->start.isValid() || (!time.isEmpty() && !at.isValid())) {
      harlin::addNote(
          &d->notes,
          QStringLiteral("ZXML: the start \"%1 %2\" is not a date and time: the start is unknown")
              .arg(date.simplified().left(20), time.simplified().left(20)));
      d->notesChangeResults = true;
      d->start = QDateTime();
    }
  }
  if (d->start.isValid()) d->stop = harlin::secondsLater(d->start, harlin::wholeSeconds(d->real));
  harlin::SpectrumFacts facts;
  facts.fields = {"LiveTime", "RealTime", "MeasurementStartDate", "MeasurementStartDate"};
  facts.live = d->live;
  facts.real = d->real;
  facts.counts = static_cast<double>(d->counts.sum(0, d->counts.size()));
  facts.start = d->start;
  facts.stop = d->stop;
  const harlin::ParseResult meaning = harlin::checkSpectrumMeaning("ZXML", facts);
  if (meaning.code != 0) throw ZxmlError(meaning.message.mid(6).toStdString());
}

VELOTRA_IMPORT_PATH void parseZxml(XmlNode* root, ZxmlData* d) {
  XmlNode* data = root->first_node("SpectralData");
  XmlNode* content = data ? data->first_node("Content") : nullptr;
  if (!content) throw ZxmlError("the file holds no spectrum (SpectralData / Content)");
  parseSpectralData(data, content, d);

  XmlNode* cond = root->first_node("ExperimentalConditions");
  if (XmlNode* det = cond ? cond->first_node("Detector") : nullptr) {
    QString v;
    if (xmlGetAttributeValue(det, "Name", &v)) d->hasDetectorName = true, d->detectorName = v;
    XmlNode* crystal = det->first_node("Crystal");
    if (xmlGetSubNodeValue(crystal, "Composition", &v)) d->hasCrystal = true, d->crystal = v;
  }

  XmlNode* model = root->first_node("Model");
  if (!model) return;
  d->hasModel = true;
  if (XmlNode* cal = model->first_node("Calibration")) {
    d->hasCalibration = true;
    readCalibTerm(cal->first_node("Zero"), &d->c0, &d->u0);
    readCalibTerm(cal->first_node("Gain"), &d->c1, &d->u1);
  }
  if (XmlNode* roi = model->first_node("ROI")) {
    d->hasRoi = true;
    d->roiFirst = attrInt(roi, "FirstChan", 0, false);
    d->roiLast = attrInt(roi, "LastChan", 0, false);
  }
  if (XmlNode* lines = model->first_node("XrayLines")) {
    for (XmlNode* g = lines->first_node("LineGroup"); g; g = g->next_sibling("LineGroup")) {
      for (XmlNode* p = g->first_node("Peak"); p; p = p->next_sibling("Peak")) {
        if (!p->first_node("Energy")) continue;
        ZxmlPeak peak;
        peak.energy = childDouble(p, "Energy", 0);
        if (xmlGetSubNodeValue(p, "Label", &peak.label)) peak.hasLabel = true;
        d->peaks.push_back(peak);
      }
    }
  }
}

}  // namespace

VELOTRA_IMPORT_PATH int CGammaDoc::hdImportZXML(QString file) {
  m_lastMessage.clear();
  m_importNotes.clear();
  m_importNotesChangeResults = false;
  // RapidXml parses in place; the string ends in a zero.
  std::string buffer;
  const char* parsed = nullptr;  // the text parsed, for the line of an error
  try {
    if (readDocumentFile(file, kMaxFileBytes, &buffer) != 0) return -301;
    // XML in UTF-16 says so by its byte-order mark; it is read as UTF-8.
    harlin::decodeUtf16Text(&buffer);
    if (xmlNestingTooDeep(buffer.c_str(), kMaxDepth)) throw ZxmlError("elements nested too deeply");
    // On the heap: the parser's 64 KB pool on the stack would put every call
    // below it on stack pages a fresh process has not touched yet.
    const auto owned = std::make_unique<XmlDoc>();
    XmlDoc& xml = *owned;
    parsed = buffer.data();
    xml.parse<rapidxml::parse_no_data_nodes | rapidxml::parse_validate_closing_tags>(&buffer[0]);
    XmlNode* root = xml.first_node("Drovix");
    if (!root) throw ZxmlError("no Drovix element");

    ZxmlData d;
    parseZxml(root, &d);
    if (d.hasSpectrum && !m_spectrum) throw ZxmlError("the document holds no spectrum");

    // The file is sound: it reaches the document. The spectrum goes first,
    // since the window must lie inside the channels it holds.
    if (d.hasSpectrum) {
      const int channels = static_cast<int>(d.counts.size());
      takeDocSpectrum(std::move(d.counts));
      // A file without a window shows the whole spectrum, as in a new
      // document: the window a reused document had before may reach past
      // these counts, and an export would then name channels it lacks.
      if (d.setWindow) hdSetMinMaxChannels(d.first, d.last);
      else hdSetMinMaxChannels(0, channels - 1);
      hdSetElapsedTimes(d.live, d.real);
      if (d.hasSampleId) hdSetSampleID(d.sampleId);
      if (d.hasOperator) hdSetSampleOperator(d.sampleOperator);
      if (d.hasComment) hdMeasSetComments(d.comment);
      hdMeasSetStartDate(d.start);
      hdMeasSetStopDate(d.stop);
    }
    if (d.hasDetectorName) hdSetDetectorName(d.detectorName);
    if (d.hasCrystal) hdSetDetectorCrystal(d.crystal.toUtf8().constData());
    noteImport(file, d.notes, d.notesChangeResults);
    if (!d.hasModel) return 0;
    // Zeros are what the export writes for no calibration: the document
    // keeps its own, as with every other format.
    if (d.hasCalibration && (d.c0 != 0 || d.c1 != 0)) {
      hdSetDocEnCalibCoeff(d.c0, d.u0, d.c1, d.u1, 0, 0);
      hdSetDocEnDeviationPairs({}, {});
    }
    if (d.hasRoi) hdSetPMRegion(d.roiFirst, d.roiLast);
    for (const ZxmlPeak& p : d.peaks) {
      double ch = 0;
      if (hdGetChannelFromEnergy(p.energy, &ch) != 0 || !std::isfinite(ch)) ch = 0;
      stDataHolder centroid;
      centroid.value = ch;
      centroid.uncertainty = 0;
      if (hdPeakAdd(centroid, peakLibrary, nullptr) == 0 && p.hasLabel) hdPeakSetLabel(ch, p.label);
    }
    return 0;
  } catch (const rapidxml::parse_error& e) {
    return kindFailure(-301, file, bytesOf(buffer), "zxml",
                       QStringLiteral("not well-formed XML at line %1: %2")
                           .arg(parsed ? harlin::lineNumberAt(parsed, e.where<char>()) : 0)
                           .arg(QString::fromUtf8(e.what())));
  } catch (const std::exception& e) {
    return kindFailure(-301, file, bytesOf(buffer), "zxml", QString::fromUtf8(e.what()));
  } catch (...) {
    return fileFailure(-301, file + QStringLiteral(": the ZXML file cannot be read"));
  }
}

int CGammaDoc::hdExportZXML(QString file) {
  m_lastMessage.clear();
  try {
    XmlDoc xml;
    xml.append_node(xmlDeclaration(&xml));
    XmlNode* root = xmlAddMainNode(&xml, "Drovix");

    XmlNode* data = xmlAddSubNode(&xml, root, "SpectralData");
    std::vector<uint32_t> counts;
    double live = 0, real = 0;
    int first = 0, last = 0;
    if (m_spectrum) {
      hdGetDocSpectrum(&counts);
      hdGetElapsedTimes(&live, &real);
      hdGetMinMaxChannels(&first, &last);
    }
    XmlNode* content = gxml::xmlAddSubNodeCounts(&xml, data, "Content", counts.data(), counts.size());
    xmlAddAttribute(&xml, content, "FirstChan", gxml::fD(first).c_str());
    xmlAddAttribute(&xml, content, "LastChan", gxml::fD(last).c_str());
    xmlAddSubNode(&xml, data, "LiveTime", gxml::cfmt("%.3f", live));
    xmlAddSubNode(&xml, data, "RealTime", gxml::cfmt("%.3f", real));
    QString v;
    hdGetSampleID(&v);
    xmlAddSubNode(&xml, data, "SampleID", v);
    v.clear();
    hdGetSampleOperator(&v);
    xmlAddSubNode(&xml, data, "OperatorID", v);
    v.clear();
    hdMeasGetComments(&v);
    xmlAddSubNode(&xml, data, "Comment", v);
    QDateTime start;
    hdMeasGetStartDate(&start);
    // An unknown start is left out: no date stands for it.
    if (start.isValid()) {
      const QDate date = start.date();
      const QTime time = start.time();
      xmlAddSubNode(&xml, data, "MeasurementStartDate", gxml::cfmt("%d %d %d", date.day(), date.month(), date.year()));
      xmlAddSubNode(&xml, data, "MeasurementStartTime",
                    gxml::cfmt("%d %d %d", time.hour(), time.minute(), time.second()));
    }

    XmlNode* cond = xmlAddSubNode(&xml, root, "ExperimentalConditions");
    XmlNode* det = xmlAddSubNode(&xml, cond, "Detector");
    v.clear();
    hdGetDetectorName(&v);
    xmlAddAttribute(&xml, det, "Name", v);
    char crystal[1024] = {0};
    hdGetDetectorCrystal(crystal, sizeof crystal);
    XmlNode* cr = xmlAddSubNode(&xml, det, "Crystal");
    xmlAddSubNode(&xml, cr, "Composition", QString::fromLocal8Bit(crystal));

    XmlNode* model = xmlAddSubNode(&xml, root, "Model");
    XmlNode* cal = xmlAddSubNode(&xml, model, "Calibration");
    // Zeros stand for no calibration.
    double c[6] = {0, 0, 0, 0, 0, 0};
    if (!m_enCalibrated || hdGetDocEnCalibCoeff(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5]) != 0)
      c[0] = c[1] = c[2] = c[3] = 0;
    const char* terms[2] = {"Zero", "Gain"};
    for (int k = 0; k < 2; ++k) {
      XmlNode* t = xmlAddSubNode(&xml, cal, terms[k]);
      const std::string value = gxml::cfmt("%.5E", c[2 * k]);
      xmlAddSubNode(&xml, t, "Initial", value);
      xmlAddSubNode(&xml, t, "Fitted", value);
      xmlAddSubNode(&xml, t, "StandardDeviation", gxml::cfmt("%.5E", c[2 * k + 1]));
    }
    int pmFirst = 0, pmLast = 0;
    hdGetPMRegion(&pmFirst, &pmLast);
    XmlNode* roi = xmlAddSubNode(&xml, model, "ROI");
    xmlAddAttribute(&xml, roi, "FirstChan", gxml::fD(pmFirst).c_str());
    xmlAddAttribute(&xml, roi, "LastChan", gxml::fD(pmLast).c_str());
    xmlAddAttribute(&xml, roi, "Mode", "0");

    const std::string out = xmlPrint(xml);

    return writeDocumentFile(file, out);
  } catch (const std::exception& e) {
    return fileFailure(-302, file + QStringLiteral(": ") + QString::fromUtf8(e.what()));
  } catch (...) {
    return fileFailure(-302, file + QStringLiteral(": the ZXML file cannot be written"));
  }
}
