#include "PartialFileCheck.h"

#include <QCoreApplication>
#include <QHash>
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

// The channels a file is judged over when the spectrum it is for is not
// known: those of most germanium spectra.
constexpr int kChannelsUnknown = 16384;

XmlNode* child(XmlNode* n, const char* name) { return n ? n->first_node(name) : nullptr; }

bool positive(double v) { return std::isfinite(v) && v > 0; }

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
  // A spectrum of its own, empty, of the channels of the spectrum the file
  // is for: some of what a file holds (the FWHM calibration) is only taken
  // by a document that has one, and calibrations are judged over them.
  Scratch(void* library, int channels) : doc_(createHandle()) {
    if (doc_ && library) gxNUKsetMainNukeLib(doc_, library);
    std::vector<uint32_t> counts(std::size_t(channels > 1 ? channels : kChannelsUnknown), 0);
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

// The file's curves were judged by the checked read; a file of this kind
// must hold one.
bool checkEfficiency(void* doc, bool mayBeEmpty, QString* why) {
  int groups = 0;
  if (gxCALEffGetNoOfGroups(doc, &groups) != 0) groups = 0;
  if (groups >= 1 || mayBeEmpty) return true;
  *why = tr("it holds no efficiency calibration");
  return false;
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

// The files that passed while a memo lives, by what they were checked for.
struct PassedKey {
  QString path;
  PartialFile kind;
  int channels;
  void* library;
  bool operator==(const PassedKey& o) const {
    return path == o.path && kind == o.kind && channels == o.channels && library == o.library;
  }
};
uint qHash(const PassedKey& k, uint seed = 0) {
  return qHash(k.path, seed) ^ uint(k.kind) ^ uint(k.channels);
}

PartialFileCheckMemo* activeMemo = nullptr;
QHash<PassedKey, QByteArray>& passedFiles() {
  static QHash<PassedKey, QByteArray> files;
  return files;
}

}  // namespace

PartialFileCheckMemo::PartialFileCheckMemo() : outer_(activeMemo) { activeMemo = this; }

PartialFileCheckMemo::~PartialFileCheckMemo() {
  activeMemo = outer_;
  if (!activeMemo) passedFiles().clear();
}

int spectrumChannelsOf(void* doc) {
  int channels = 0;
  return doc && gxSPCGetNoChannels(doc, &channels) == 0 && channels > 1 ? channels : 0;
}

QString partialFileKindName(PartialFile kind) { return tr(ruleOf(kind).kindName); }


QString partialFileRefusal(PartialFile kind, const QString& path, const QString& why) {
  return tr("The %1 %2 was refused: %3").arg(partialFileKindName(kind), path, why);
}

bool checkPartialFile(const QString& path, PartialFile kind, void* nuclearLibrary, QString* why,
                      int channels) {
  QString reason;
  const auto refuse = [&](const QString& text) {
    if (why) *why = text;
    return false;
  };
  QByteArray bytes;
  if (path.trimmed().isEmpty()) return refuse(tr("no file is named"));
  if (!velotra::readRegularFile(path, kMaxPartialFileBytes, &bytes, &reason)) return refuse(reason);
  if (bytes.trimmed().isEmpty()) return refuse(tr("the file is empty"));
  const PassedKey key{path, kind, channels, nuclearLibrary};
  if (activeMemo) {
    const auto passed = passedFiles().constFind(key);
    if (passed != passedFiles().cend() && *passed == bytes) return true;
  }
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
  Scratch scratch(nuclearLibrary, channels);
  if (!scratch.read(path, rule.mask, &reason)) return refuse(reason);
  const bool wholeTemplate = kind == PartialFile::FullTemplate;
  if (XmlNode* rois = root->first_node("ROIS"))
    if ((kind == PartialFile::Rois || wholeTemplate) && !checkRois(rois, wholeTemplate, &reason))
      return refuse(reason);
  if (root->first_node("EFFICIENCY") && (rule.mask & GXML_EFFICIENCY) &&
      !checkEfficiency(scratch.doc(), wholeTemplate, &reason))
    return refuse(reason);
  if (XmlNode* radlines = root->first_node("RADLINES"))
    if ((kind == PartialFile::RadiationLibrary || wholeTemplate) && nuclearLibrary &&
        (!checkLibrary(scratch.doc(), wholeTemplate, &reason) ||
         !checkLibraryKeys(scratch.doc(), radlines, &reason)))
      return refuse(reason);
  if (activeMemo) passedFiles().insert(key, bytes);
  return true;
}
