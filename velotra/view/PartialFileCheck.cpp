#include "PartialFileCheck.h"

#include <QCoreApplication>
#include <QSet>
#include <cmath>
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

XmlNode* child(XmlNode* n, const char* name) { return n ? n->first_node(name) : nullptr; }

bool positive(double v) { return finite(v) && v > 0; }

// A whole channel number as the ROI reader takes it; the range of every
// number of the file is checked by the document's checked read.
bool channelOf(const XmlNode* n, int* out) {
  if (!n) return false;
  bool ok = false;
  *out = QByteArray(n->value(), int(n->value_size())).trimmed().toInt(&ok);
  return ok;
}

// A template may hold no ROI, efficiency or library line; a file of that
// kind must hold some.
bool checkRois(XmlNode* rois, bool mayBeEmpty, QString* why) {
  int count = 0;
  for (XmlNode* r = rois->first_node("ROI"); r; r = r->next_sibling("ROI")) {
    ++count;
    int left = 0, right = 0;
    if (!channelOf(child(r, "LCHANNEL"), &left) || !channelOf(child(r, "RCHANNEL"), &right) ||
        right <= left) {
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
  // The checked read: every number of the sections the mask reads in its
  // range, or the reason naming the number, where it stands and its value.
  bool read(const QString& path, GxmlMask mask, QString* why) {
    if (!doc_) {
      *why = tr("no document could be made to check it");
      return false;
    }
    if (gxReadGXMLChecked(doc_, path, mask) == 0) return true;
    QString reason;
    gxGetLastMessage(doc_, &reason);
    // The message names the file first; the refusal names it already.
    const QString prefix = path + QStringLiteral(": ");
    if (reason.startsWith(prefix)) reason = reason.mid(prefix.size());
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
      if (width > kLastChannel) {
        *why = tr("its FWHM calibration gives a width of %2 channels at channel %1, wider than "
                  "any spectrum")
                   .arg(x)
                   .arg(width);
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
        if (width > kHighestEnergy) {
          *why = tr("its FWHM calibration gives a width of %2 keV at %1 keV, wider than any "
                    "spectrum")
                     .arg(e)
                     .arg(width);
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

// Every key of the file names a line of the nuclear data library: the
// reader leaves out the others, and the analysis would search without them.
bool checkLibraryKeys(void* doc, XmlNode* radlines, QString* why) {
  QSet<int> held;
  int lines = 0;
  if (gxNUKGetNucLines(doc, &lines) != 0) lines = 0;
  for (int i = 0; i < lines; ++i) {
    cLibRadiation r;
    int key = 0;
    if (gxNUKGetNucLibRadiation(doc, i, &r) == 0 && r.bGetKey(&key)) held.insert(key);
  }
  const XmlNode* list = radlines->first_node("RADKEYS");
  const QByteArray text =
      list ? QByteArray(list->value(), int(list->value_size())).simplified() : QByteArray();
  const QList<QByteArray> keys = text.isEmpty() ? QList<QByteArray>() : text.split(' ');
  for (int i = 0; i < keys.size(); ++i) {
    const int key = keys[i].toInt();
    if (!held.contains(key)) {
      *why = tr("the library key %1 of its radiation line %2 names no line of the nuclear data "
                "library (RADLINES/RADKEYS, number %2)")
                 .arg(QString::fromLatin1(keys[i]))
                 .arg(i + 1);
      return false;
    }
  }
  return true;
}

struct KindRule {
  const char* section;  // the element the kind must hold
  const char* kindName;
  // What the loads of the kind read: a scratch document reads it checked,
  // every number of it in its range, before the value checks below.
  GxmlMask mask;
};

KindRule ruleOf(PartialFile kind) {
  switch (kind) {
    case PartialFile::FullTemplate:
      return {"ANALYSIS", QT_TRANSLATE_NOOP("PartialFileCheck", "full template file"),
              GXML_READ_TEMPLATE};
    case PartialFile::Calibration:
      return {"CALIBRATION",
              QT_TRANSLATE_NOOP("PartialFileCheck", "energy and FWHM calibration file"),
              GXML_CALIBRATION};
    case PartialFile::Efficiency:
      return {"EFFICIENCY", QT_TRANSLATE_NOOP("PartialFileCheck", "efficiency file"),
              GXML_EFFICIENCY};
    case PartialFile::Model:
      return {"ANALYSIS", QT_TRANSLATE_NOOP("PartialFileCheck", "analysis model file"),
              GXML_BACKGROUND | GXML_ANALYSIS | GXML_RADLINES};
    case PartialFile::Rois:
      return {"ROIS", QT_TRANSLATE_NOOP("PartialFileCheck", "ROIs file"),
              GXML_ROIS | GXML_PEAKS | GXML_RADLINES};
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

  // Every number in its range first, as the document's checked read takes
  // it; then what follows from the numbers together.
  Scratch scratch(nuclearLibrary);
  if (!scratch.read(path, rule.mask, &reason)) return refuse(reason);
  const bool wholeTemplate = kind == PartialFile::FullTemplate;
  if (XmlNode* rois = root->first_node("ROIS"))
    if ((kind == PartialFile::Rois || wholeTemplate) && !checkRois(rois, wholeTemplate, &reason))
      return refuse(reason);
  if (XmlNode* calibration = root->first_node("CALIBRATION"))
    if ((rule.mask & GXML_CALIBRATION) &&
        !checkCalibration(scratch.doc(), calibration->first_node("FWHM"), &reason))
      return refuse(reason);
  if (root->first_node("EFFICIENCY") && (rule.mask & GXML_EFFICIENCY) &&
      !checkEfficiency(scratch.doc(), wholeTemplate, &reason))
    return refuse(reason);
  if (XmlNode* radlines = root->first_node("RADLINES"))
    if ((kind == PartialFile::RadiationLibrary || wholeTemplate) && nuclearLibrary &&
        (!checkLibrary(scratch.doc(), wholeTemplate, &reason) ||
         !checkLibraryKeys(scratch.doc(), radlines, &reason)))
      return refuse(reason);
  return true;
}
