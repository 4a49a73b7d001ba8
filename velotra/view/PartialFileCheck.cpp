#include "PartialFileCheck.h"

#include <QCoreApplication>
#include <cmath>
#include <functional>
#include <vector>

#include "FileIo.h"
#include "FileKinds.h"
#include "XmlReaders.h"
#include "cLibRadiation.h"
#include "gx.h"

namespace {

QString tr(const char* text) { return QCoreApplication::translate("PartialFileCheck", text); }

// Gamma lines end far below this; a calibration that reaches it is broken.
constexpr double kHighestEnergy = 1.0e6;  // keV
// The widest spectrum any reader takes.
constexpr double kLastChannel = 65535.0;

bool finite(double v) { return std::isfinite(v); }

// The first blank-separated number of an element's text, read in the C
// locale as the GXML reader reads it; nothing when there is none.
bool firstNumber(const XmlNode* n, double* out) {
  if (!n) return false;
  const QByteArray text = QByteArray(n->value(), int(n->value_size())).simplified();
  const QByteArray first = text.left(text.indexOf(' ') < 0 ? text.size() : text.indexOf(' '));
  bool ok = false;
  *out = first.toDouble(&ok);
  return ok;
}

XmlNode* child(XmlNode* n, const char* name) { return n ? n->first_node(name) : nullptr; }

// A value of the file that must meet a condition when it is there.
struct ValueRule {
  const char* path[3];  // element names below the section, up to three deep
  const char* what;     // as the message names it
  std::function<bool(double)> ok;
  const char* expected;
};

bool positive(double v) { return finite(v) && v > 0; }
bool notNegative(double v) { return finite(v) && v >= 0; }
bool percent(double v) { return finite(v) && v >= 0 && v <= 100; }
bool probabilityPercent(double v) { return finite(v) && v > 0 && v < 100; }

// The analysis model's numbers that steer the search, the marking, the
// identification window and the detection limits.
const std::vector<ValueRule>& modelRules() {
  static const std::vector<ValueRule> rules = {
      {{"PEAKSEARCH", "SENSITIVIY", nullptr},
       "the peak search sensitivity",
       positive,
       "a positive number"},
      {{"PEAKSEARCH", "FILTERWIDTH", nullptr},
       "the peak search filter width",
       positive,
       "a positive number"},
      {{"PEAKLIMITS", "NSIGMA", nullptr},
       "the peak limits' sigma factor",
       positive,
       "a positive number"},
      {{"PEAKOVERLAP", "CHANNELS", nullptr}, "the peak overlap channels", notNegative, "0 or more"},
      {{"PEAKOVERLAP", "COEFFICIENT", nullptr},
       "the peak overlap factor",
       notNegative,
       "0 or more"},
      {{"NID", "DELVALUE", nullptr}, "the identification window", notNegative, "0 or more"},
      {{"NID", "CONFIDENCE_THRESHOLD", nullptr},
       "the identification confidence",
       percent,
       "from 0 to 100"},
      {{"QUANTIFICATION", "MDA", "ERROR1"},
       "the first detection-limit probability",
       probabilityPercent,
       "above 0 and below 100"},
      {{"QUANTIFICATION", "MDA", "ERROR2"},
       "the second detection-limit probability",
       probabilityPercent,
       "above 0 and below 100"},
      {{"QUANTIFICATION", "MDA", "ERROR3"},
       "the third detection-limit probability",
       probabilityPercent,
       "above 0 and below 100"},
  };
  return rules;
}

bool checkModel(XmlNode* analysis, QString* why) {
  for (const ValueRule& r : modelRules()) {
    XmlNode* n = analysis;
    for (const char* name : r.path)
      if (name) n = child(n, name);
    double v = 0;
    if (!n) continue;
    if (!firstNumber(n, &v) || !r.ok(v)) {
      *why = tr("%1 is %2, not %3")
                 .arg(tr(r.what), QString::fromUtf8(n->value(), int(n->value_size())).trimmed(),
                      tr(r.expected));
      return false;
    }
  }
  return true;
}

// A template may hold no ROI, efficiency or library line; a file of that
// kind must hold some.
bool checkRois(XmlNode* rois, bool mayBeEmpty, QString* why) {
  int count = 0;
  for (XmlNode* r = rois->first_node("ROI"); r; r = r->next_sibling("ROI")) {
    ++count;
    double left = 0, right = 0;
    if (!firstNumber(child(r, "LCHANNEL"), &left) || !firstNumber(child(r, "RCHANNEL"), &right) ||
        !finite(left) || !finite(right) || left < 0 || right <= left || right > kLastChannel ||
        left != std::floor(left) || right != std::floor(right)) {
      *why = tr("its ROI %1 has no valid channel limits (a first channel from 0 and a higher last "
                "one)")
                 .arg(count);
      return false;
    }
  }
  if (count == 0 && !mayBeEmpty) {
    *why = tr("it holds no ROI");
    return false;
  }
  return true;
}

// A scratch document that holds only what the file gives it.
class Scratch {
 public:
  // A spectrum of its own, empty: some of what a file holds (the FWHM
  // calibration) is only taken by a document that has one.
  explicit Scratch(void* library) : doc_(createHandle()) {
    if (doc_ && library) gxNUKsetMainNukeLib(doc_, library);
    std::vector<uint32_t> counts(16384, 0);
    if (doc_) gxSPCSetSpectrum(doc_, counts.data(), int(counts.size()));
  }
  ~Scratch() {
    if (doc_) gxDelHarlin(&doc_);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  void* doc() const { return doc_; }
  bool read(const QString& path, GxmlMask mask, QString* why) {
    if (!doc_) {
      *why = tr("no document could be made to check it");
      return false;
    }
    if (gxReadGXML(doc_, path, mask) == 0) return true;
    QString reason;
    gxGetLastMessage(doc_, &reason);
    *why = reason.isEmpty() ? tr("the GXML reader refused it") : reason;
    return false;
  }

 private:
  void* doc_;
};

// hasFwhm: the file holds a FWHM calibration, which the document takes
// whether or not it is marked as done.
bool checkCalibration(void* doc, bool hasFwhm, QString* why) {
  double c[6] = {0, 0, 0, 0, 0, 0};
  if (gxCALEnGetCoeff(doc, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]) != 0) {
    *why = tr("its energy calibration cannot be read");
    return false;
  }
  for (int i = 0; i < 6; ++i)
    if (!finite(c[i]) || (i % 2 == 1 && c[i] < 0)) {
      *why = tr("its energy calibration coefficients are not finite numbers (%1, %2, %3)")
                 .arg(c[0])
                 .arg(c[2])
                 .arg(c[4]);
      return false;
    }
  // Energies must rise with the channel and stay below any gamma line's.
  const double offset = c[0], slope = c[2], quad = c[4];
  const auto energy = [&](double x) { return offset + slope * x + quad * x * x; };
  const auto rising = [&](double x) { return slope + 2 * quad * x > 0; };
  if (!rising(0) || !rising(kLastChannel) || !finite(energy(kLastChannel)) ||
      std::abs(energy(0)) > kHighestEnergy || std::abs(energy(kLastChannel)) > kHighestEnergy) {
    *why = tr("its energy calibration (%1, %2, %3) does not give rising energies below 1 GeV")
               .arg(offset)
               .arg(slope)
               .arg(quad);
    return false;
  }
  if (hasFwhm) {
    double w[6] = {0, 0, 0, 0, 0, 0};
    if (gxCALFwhmGetCoeff(doc, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5]) != 0) {
      *why = tr("its FWHM calibration cannot be read");
      return false;
    }
    for (double v : w)
      if (!finite(v)) {
        *why = tr("its FWHM calibration coefficients are not finite numbers");
        return false;
      }
    // Widths of c0 + c1 sqrt(x) + c2 x channels, from the file's own
    // coefficients: where they are not positive the analysis would quietly
    // fall back on a default width.
    const double c0 = w[0], c2 = w[2], c1 = w[4];
    for (double x : {256.0, 1024.0, 4096.0}) {
      const double width = c0 + c1 * std::sqrt(x) + c2 * x;
      if (!positive(width)) {
        *why =
            tr("its FWHM calibration gives no positive width at channel %1 (%2)").arg(x).arg(width);
        return false;
      }
    }
    // The width in keV (c0 + c2 sqrt(E) + c1 E), where the file gives one:
    // a file with it alone derives the channel form only once it meets an
    // energy calibration, after this check.
    double k[6] = {0, 0, 0, 0, 0, 0};
    if (gxCALFwhmEnGetCoeff(doc, &k[0], &k[1], &k[2], &k[3], &k[4], &k[5]) == 0 &&
        (k[0] != 0 || k[2] != 0 || k[4] != 0)) {
      for (double v : k)
        if (!finite(v)) {
          *why = tr("its FWHM calibration coefficients are not finite numbers");
          return false;
        }
      for (double e : {100.0, 1000.0, 3000.0}) {
        const double width = k[0] + k[4] * std::sqrt(e) + k[2] * e;
        if (!positive(width)) {
          *why =
              tr("its FWHM calibration gives no positive width at %1 keV (%2)").arg(e).arg(width);
          return false;
        }
      }
    }
  }
  return true;
}

bool checkEfficiency(void* doc, bool mayBeEmpty, QString* why) {
  int groups = 0;
  if (gxCALEffGetNoOfGroups(doc, &groups) != 0) groups = 0;
  if (groups < 1 && mayBeEmpty) return true;
  if (groups < 1) {
    *why = tr("it holds no efficiency calibration");
    return false;
  }
  for (int g = 0; g < groups; ++g) {
    stEfficiency e;
    if (gxCALEffGetGroup(doc, g, &e) != 0) continue;
    for (const stDataHolder& c : e.coefficients)
      if (!finite(c.value) || !finite(c.uncertainty)) {
        *why = tr("the coefficients of its efficiency calibration %1 are not finite numbers")
                   .arg(g + 1);
        return false;
      }
    for (const stEfficiencyPoint& p : e.points)
      if (!positive(p.energy.value) || !finite(p.efficiency.value) || p.efficiency.value < 0) {
        *why = tr("a point of its efficiency calibration %1 has no positive energy or efficiency")
                   .arg(g + 1);
        return false;
      }
  }
  // The curve the document takes, where its own points lie.
  stEfficiency first;
  if (gxCALEffGetGroup(doc, 0, &first) != 0) return true;
  for (const stEfficiencyPoint& p : first.points) {
    if (!p.include) continue;
    double eff = 0, unc = 0;
    if (gxCALEffGetEffOfEn(doc, p.energy.value, 0, &eff, &unc) != 0 || !positive(eff) || eff > 1) {
      *why = tr("its efficiency curve gives %1 at %2 keV, not a value in (0, 1]")
                 .arg(eff)
                 .arg(p.energy.value);
      return false;
    }
  }
  return true;
}

bool checkLibrary(void* doc, bool mayBeEmpty, QString* why) {
  int lines = 0;
  if (gxNUKGetNucLines(doc, &lines) != 0) lines = 0;
  if (lines < 1 && mayBeEmpty) return true;
  if (lines < 1) {
    *why = tr("it holds no radiation line of the nuclear data library");
    return false;
  }
  for (int i = 0; i < lines; ++i) {
    cLibRadiation r;
    if (gxNUKGetNucLibRadiation(doc, i, &r) != 0) continue;
    stDataHolder energy;
    double selfAbsorption = 1, coincidence = 1;
    r.bGetEnergy(&energy);
    r.bGetCorrFactors(&selfAbsorption, &coincidence);
    if (!positive(energy.value) || !positive(selfAbsorption) || !positive(coincidence)) {
      *why = tr("its radiation line %1 has no positive energy or correction factors").arg(i + 1);
      return false;
    }
  }
  return true;
}

struct KindRule {
  const char* section;  // the element the kind must hold
  const char* kindName;
  GxmlMask mask;  // what a scratch document reads for the value checks
};

KindRule ruleOf(PartialFile kind) {
  switch (kind) {
    case PartialFile::FullTemplate:
      return {"ANALYSIS", QT_TRANSLATE_NOOP("PartialFileCheck", "full template file"),
              GXML_CALIBRATION | GXML_EFFICIENCY | GXML_RADLINES};
    case PartialFile::Calibration:
      return {"CALIBRATION",
              QT_TRANSLATE_NOOP("PartialFileCheck", "energy and FWHM calibration file"),
              GXML_CALIBRATION};
    case PartialFile::Efficiency:
      return {"EFFICIENCY", QT_TRANSLATE_NOOP("PartialFileCheck", "efficiency file"),
              GXML_EFFICIENCY};
    case PartialFile::Model:
      return {"ANALYSIS", QT_TRANSLATE_NOOP("PartialFileCheck", "analysis model file"), 0};
    case PartialFile::Rois: return {"ROIS", QT_TRANSLATE_NOOP("PartialFileCheck", "ROIs file"), 0};
    case PartialFile::RadiationLibrary:
      return {"RADLINES", QT_TRANSLATE_NOOP("PartialFileCheck", "radiation library file"),
              GXML_RADLINES};
  }
  return {"TOVRIN", "file", 0};
}

}  // namespace

QString partialFileKindName(PartialFile kind) { return tr(ruleOf(kind).kindName); }

QString partialFileRefusal(PartialFile kind, const QString& path, const QString& why) {
  return tr("The %1 %2 was refused: %3").arg(partialFileKindName(kind), path, why);
}

bool checkPartialFile(const QString& path, PartialFile kind, void* nuclearLibrary, QString* why) {
  QString reason;
  const auto refuse = [&](const QString& text) {
    if (why) *why = text;
    return false;
  };
  QByteArray bytes;
  if (path.trimmed().isEmpty()) return refuse(tr("no file is named"));
  if (!velotra::readRegularFile(path, kMaxPartialFileBytes, &bytes, &reason)) return refuse(reason);
  if (bytes.trimmed().isEmpty()) return refuse(tr("the file is empty"));
  XmlFile xml;
  if (xml.parse(bytes) != XmlFile::Ok)
    return refuse(tr("it is not an XML text (%1)").arg(xml.error()));
  XmlNode* root = xml.root("TOVRIN");
  if (!root) return refuse(tr("it has no document root TOVRIN"));
  const KindRule rule = ruleOf(kind);
  XmlNode* section = root->first_node(rule.section);
  // A calibration file may hold a width alone (a detector kind's FWHM in
  // keV, which follows the document's energy calibration).
  const bool holds = section &&
                     (kind != PartialFile::Calibration || section->first_node("ENERGY") ||
                      section->first_node("FWHM")) &&
                     (kind != PartialFile::Efficiency || section->first_node());
  if (!holds)
    return refuse(tr("it holds no %1 section, so it is no %2")
                      .arg(QLatin1String(rule.section), tr(rule.kindName)));

  // What is checked in the text itself: numbers the document may refuse or
  // clamp on their way in, so they would not show in it.
  if (XmlNode* analysis = root->first_node("ANALYSIS"))
    if (!checkModel(analysis, &reason)) return refuse(reason);
  const bool wholeTemplate = kind == PartialFile::FullTemplate;
  if (XmlNode* rois = root->first_node("ROIS"))
    if ((kind == PartialFile::Rois || wholeTemplate) && !checkRois(rois, wholeTemplate, &reason))
      return refuse(reason);
  if (!rule.mask) return true;

  // What is checked as the document takes it.
  Scratch scratch(nuclearLibrary);
  if (!scratch.read(path, rule.mask, &reason)) return refuse(reason);
  if (XmlNode* calibration = root->first_node("CALIBRATION"))
    if ((rule.mask & GXML_CALIBRATION) &&
        !checkCalibration(scratch.doc(), calibration->first_node("FWHM"), &reason))
      return refuse(reason);
  if (root->first_node("EFFICIENCY") && (rule.mask & GXML_EFFICIENCY) &&
      !checkEfficiency(scratch.doc(), wholeTemplate, &reason))
    return refuse(reason);
  if (root->first_node("RADLINES") && (rule.mask & GXML_RADLINES) && nuclearLibrary &&
      !checkLibrary(scratch.doc(), wholeTemplate, &reason))
    return refuse(reason);
  return true;
}
