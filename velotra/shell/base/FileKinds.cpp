#include "FileKinds.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include "gx.h"

namespace {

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
  void* doc = createHandle();
  for (const QString& path : paths) {
    const bool read = doc && gxReadGXML(doc, path, mask | 0x80000000u) == 0;
    if (!read) {
      if (mask == kSectionProcedure) ids << QStringLiteral(" ");
      continue;
    }
    QString id;
    if (mask & kSectionEnergyCalibration) {
      if (gxCALEnCalGetID(doc, &id) == 0) ids << id;
    }
    if (mask & kSectionEfficiency) {
      if (gxCALEffGetID(doc, &id) == 0) ids << id;
    } else if (mask == kSectionRois) {
      if (gxROIGetID(doc, &id) == 0) ids << id;
    }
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
        status = 0;
        break;
      }
      default: break;
    }
    if (status == 0) ids << id;
  }
  if (doc) gxDelHarlin(&doc);
  return ids;
}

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

bool GetBlock(QTextStream& in, const QString& line) {
  QString read;
  while (in.readLineInto(&read))
    if (read == line) return true;
  return false;
}
