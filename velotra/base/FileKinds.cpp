/*
 * Derives sibling file names and collects the identifiers stored in files, with two marker
 * searches for streams beside them. For the identifiers, each path gets its own document from
 * createHandle(), which is filled by gxReadGXML(), queried according to the mask and freed before
 * the next path.
 */
#include "FileKinds.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include "gx.h"

namespace {

// Only the last suffix is replaced. For a bare name path() is ".", so "run1" becomes "./run1.gxml"
// and is then resolved against the current directory.
QString withExtension(const QString& path, const char* extension) {
  const QFileInfo fi(path);
  return QFileInfo(fi.path() + QLatin1Char('/') + fi.completeBaseName() + QLatin1String(extension))
      .absoluteFilePath();
}

}  // namespace

QString fileGetNameGxml(const QString& path) { return withExtension(path, ".gxml"); }
QString fileGetNameGref(const QString& path) { return withExtension(path, ".gref"); }
QString fileGetNameGcal(const QString& path) { return withExtension(path, ".gcal"); }
QString fileGetNameGeff(const QString& path) { return withExtension(path, ".geff"); }
QString fileGetNameGroi(const QString& path) { return withExtension(path, ".groi"); }
QString fileGetNameGrep(const QString& path) { return withExtension(path, ".grep"); }
QString fileGetNameGdev(const QString& path) { return withExtension(path, ".gdev"); }
QString fileGetNameGmod(const QString& path) { return withExtension(path, ".gmod"); }
QString fileGetNameGrad(const QString& path) { return withExtension(path, ".grad"); }
QString fileGetNameGpro(const QString& path) { return withExtension(path, ".gpro"); }
QString fileGetNameGqa(const QString& path) { return withExtension(path, ".gqa"); }
QString fileGetNameHtml(const QString& path) { return withExtension(path, ".html"); }
QString fileGetNameTemp(const QString& path) { return withExtension(path, ".gtemp"); }
QString fileGetNameSPE(const QString& path) { return withExtension(path, ".spe"); }
QString fileGetNameTXT(const QString& path) { return withExtension(path, ".txt"); }
QString fileGetNameZXML(const QString& path) { return withExtension(path, ".zxml"); }
QString fileGetNamePDF(const QString& path) { return withExtension(path, ".pdf"); }
QString fileGetNameCSV(const QString& path) { return withExtension(path, ".csv"); }

void* createHandle() {
  void* h = nullptr;
  if (gxAddHarlin(&h) != 0) return nullptr;
  return h;
}

QStringList getSectionIDsfromFiles(const QStringList& paths, uint32_t mask) {
  QStringList ids;
  for (const QString& path : paths) {
    // A fresh document per file: a reused one would lend a file that lacks a
    // section the identifier of the file read before it.
    void* doc = createHandle();
    // The added top bit goes to the reading call only; the tests below use the caller's mask
    // without it.
    const bool read = doc && gxReadGXML(doc, path, mask | 0x80000000u) == 0;
    if (!read) {
      // The continue skips the release at the end of the loop, so a document that failed to read
      // is freed here.
      if (doc) gxDelHarlin(&doc);
      // Keeps the result in step with the paths, so that entry i belongs to path i.
      if (mask == kSectionProcedure) ids << QStringLiteral(" ");
      continue;
    }
    QString id;
    QString energyId, efficiencyId;
    // Each flag is true only when the section was asked for and its identifier was found; the mask
    // test keeps the other call from being made.
    const bool energy = (mask & kSectionEnergyCalibration) && gxCALEnCalGetID(doc, &energyId) == 0;
    const bool efficiency = (mask & kSectionEfficiency) && gxCALEffGetID(doc, &efficiencyId) == 0;
    if ((mask & kSectionEnergyCalibration) && (mask & kSectionEfficiency)) {
      // Both asked: each keeps its own slot, so a missing energy identifier
      // cannot pass the efficiency one off as it.
      if (energy || efficiency) ids << (energy ? energyId : QString()) << (efficiency ? efficiencyId : QString());
    } else if (energy) {
      ids << energyId;
    } else if (efficiency) {
      ids << efficiencyId;
    } else if (mask == kSectionRois) {
      if (gxROIGetID(doc, &id) == 0) ids << id;
    }
    // The tests above look at single bits, but the switch needs the exact mask: 0x2100, model and
    // certificate together, matches no case. Starting at -1 keeps such masks, and the ones already
    // handled above, from adding an entry here.
    int status = -1;
    switch (mask) {
      case kSectionModel: status = gxGANGetAnalysisID(doc, &id); break;
      case kSectionCertificate: status = gxCERTGetID(doc, &id); break;
      case kSectionRadiations: status = gxNUKGetNucLibRadiationsID(doc, &id); break;
      case kSectionDevice: status = gxDEVGetID(doc, &id); break;
      case kSectionProcedure: {
        stProcedureData procedure;
        status = gxPROCGetData(doc, &procedure);
        id = status == 0 && !procedure.id.isEmpty() ? procedure.id
                                                    : QCoreApplication::translate("QObject", "Unknown");
        // Set to 0 even when the call failed, so that "Unknown" is added and the path still has
        // its entry.
        status = 0;
        break;
      }
      default: break;
    }
    if (status == 0) ids << id;
    gxDelHarlin(&doc);
  }
  return ids;
}

// Slides a window of the marker's length over the data, one character at a time, so overlapping
// starts are not missed: for "aab" in "aaab" the window goes "a", "aa", "aaa", "aab" and matches.
bool GetBlock(std::istream& in, const std::string& marker) {
  std::string window;
  char c;
  while (in.get(c)) {
    window.push_back(c);
    if (window.size() > marker.size()) window.erase(0, 1);
    if (window == marker) return true;
  }
  in.clear();
  return false;
}

// The matching line is consumed, so the next read gives the line after it. A line that merely
// contains the text does not match.
bool GetBlock(QTextStream& in, const QString& line) {
  QString read;
  while (in.readLineInto(&read))
    if (read == line) return true;
  return false;
}
