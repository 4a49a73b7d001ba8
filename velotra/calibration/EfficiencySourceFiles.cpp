// Filling a source from files and from the open document. Every file is
// read into a document made for that read and freed after it, so a file
// that fails halfway leaves neither the source's document nor the open
// document with what the reader left.
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include "EfficiencySource.h"
#include "FileKinds.h"
#include "GxmlMask.h"
#include "Prompts.h"
#include "gx.h"

namespace {

using efficiency::tr;

// A document for one read, freed when it goes out of scope.
class ReadDocument {
 public:
  ReadDocument() : h(createEmptyDocument()) {}
  ~ReadDocument() {
    if (h) gxDelHarlin(&h);
  }
  ReadDocument(const ReadDocument&) = delete;
  ReadDocument& operator=(const ReadDocument&) = delete;
  void* handle() const { return h; }
  bool read(const QString& path, GxmlMask mask) { return h && gxReadGXML(h, path, mask) == 0; }
  // An efficiency file is checked: a number out of its range refuses it,
  // with the reason naming the file, the number and its value in *why.
  bool readChecked(const QString& path, GxmlMask mask, QString* why) {
    const int code = h ? gxReadGXMLChecked(h, path, mask) : -301;
    if (code == -303) gxGetLastMessage(h, why);
    return code == 0;
  }

 private:
  void* h = nullptr;
};

stEfficiencyPoint tablePoint(const EfficiencyTablePoint& t, const QString& path) {
  stEfficiencyPoint p;
  p.include = true;
  p.energy = {t.energy, t.energyUncertainty};
  p.efficiency = {t.efficiency, t.efficiencyUncertainty};
  p.weight = 1.0;
  p.fileName = path;
  return p;
}

}  // namespace

void stEfficiencySource::takeTable(const QString& path, const EfficiencyTable& table) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  const QString name = QFileInfo(path).fileName();
  if (suffix == QLatin1String("dat") && !reloading) {
    sampleType = 1;
    if (table.hasCrystal) crystal = table.crystal;
  }
  if (suffix == QLatin1String("ecc") && !reloading && table.sourceGrams > 0)
    sampleDensity = table.sourceGrams;
  for (const EfficiencyTablePoint& t : table.points) appendPoint(tablePoint(t, path), 0.0);
  pointCount = static_cast<int>(points.size());
  if (reloading) return;
  fileName = path;
  if (suffix != QLatin1String("dat")) {
    setupLabel = name;
    return;
  }
  QString label;
  if (!detectorSerial.isEmpty()) label = detectorSerial + QStringLiteral(" - ");
  if (sampleDensity > 0) label += QStringLiteral("%L1 g/cm^3 - ").arg(sampleDensity, 0, 'g', -1);
  if (sampleDistance > 0) label += QStringLiteral("%L1 cm").arg(sampleDistance, 0, 'g', -1);
  setupLabel = label.isEmpty() ? QStringLiteral("PENSO-MC_") + name : label;
}

bool stEfficiencySource::readExternalFile(const QString& path, QStringList* messages) {
  if (hasPointFromFile(path)) return false;
  const EfficiencyTable table = readEfficiencyTable(path);
  if (!table.ok()) {
    messages->append(QFileInfo(path).fileName() + QStringLiteral(": ") + table.error);
    return false;
  }
  takeTable(path, table);
  return true;
}

bool stEfficiencySource::loadEfficiencyFile(const QString& path, QStringList* messages) {
  ReadDocument file;
  QString why;
  if (!file.readChecked(path, GXML_READ_EFFICIENCY, &why)) {
    messages->append(why.isEmpty() ? tr("File doesn't contain efficiency data.") : why);
    return false;
  }
  return loadGroupFromDocument(file.handle(), messages);
}

bool stEfficiencySource::loadGroupFromDocument(void* doc, QStringList* messages) {
  int groups = 0;
  if (gxCALEffGetNoOfGroups(doc, &groups) != 0 || groups < 1) return false;
  QString name;
  if (gxDOCGetFileName(doc, &name) == 0 &&
      QFileInfo(name).suffix().toLower() == QLatin1String("gxml")) {
    const QMessageBox::StandardButton answer = prompts().message(
        nullptr, QMessageBox::Question, QString(),
        tr("Document already contains efficiency data...") + QStringLiteral("\n\n") + name +
            QStringLiteral("\n\n") + tr("Do you want to load it?"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) return false;
  }
  stEfficiency group;
  if (gxCALEffGetGroup(doc, 0, &group) != 0) {
    messages->append(tr("Error getting efficiency group data."));
    return false;
  }
  static_cast<stEfficiency&>(*this) = std::move(group);
  coefficients.resize(kCoefficients);
  liveTimes.assign(points.size(), 0.0);
  pointCount = static_cast<int>(points.size());
  // The coefficients go to the source's own document, whatever document
  // the group came from: the open document is only read.
  writeEfficiencyCoefficients(document, coefficients);
  QString id;
  if (gxCALEffGetID(doc, &id) == 0) gxCALEffSetID(document, id);
  return true;
}

bool stEfficiencySource::appendEfficiencyFile(const QString& path, QStringList* messages) {
  ReadDocument file;
  int groups = 0;
  QString why;
  if (!file.readChecked(path, GXML_READ_EFFICIENCY, &why) ||
      gxCALEffGetNoOfGroups(file.handle(), &groups) != 0 || groups < 1) {
    messages->append(why.isEmpty() ? tr("File doesn't contain efficiency data.") : why);
  } else {
    stEfficiency group;
    if (gxCALEffGetGroup(file.handle(), 0, &group) != 0) {
      messages->append(tr("Error getting efficiency group data."));
    } else {
      for (const stEfficiencyPoint& p : group.points) appendPoint(p, 0.0);
    }
  }
  return messages->isEmpty();
}

bool stEfficiencySource::loadDocumentFile(const QString& path, QStringList* messages) {
  // The measurement start too, so that activities decay to this file's own
  // start rather than to the moment the read document was made.
  ReadDocument file;
  if (!file.read(path, GXML_READ_EFFICIENCY_DATA | GXML_MEASUREMENT)) {
    messages->append(tr("File doesn't contain valid data for efficiency calculation."));
    return false;
  }
  return loadFromDocumentData(file.handle(), path, messages);
}

bool stEfficiencySource::loadFromDocument(void* doc, QStringList* messages) {
  if (!doc) return false;
  if (loadGroupFromDocument(doc, messages)) {
    origin = doc;
    return true;
  }
  QString name;
  if (gxDOCGetFileName(doc, &name) != 0) return false;
  if (!loadFromDocumentData(doc, name, messages)) return false;
  origin = doc;
  fileName = name;
  return true;
}

bool stEfficiencySource::loadFile(const QString& path, QStringList* messages) {
  messages->clear();
  if (hasPointFromFile(path)) {
    messages->append(tr("File is already loaded."));
    return false;
  }
  if (loadEfficiencyFile(path, messages)) return true;
  if (loadDocumentFile(path, messages)) return true;
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("gxml") || suffix == QLatin1String("geff")) return false;
  messages->clear();
  if (readExternalFile(path, messages)) return true;
  messages->append(tr("External file doesn't contain valid efficiency data."));
  return false;
}

bool stEfficiencySource::addFile(const QString& path, QStringList* messages) {
  messages->clear();
  if (hasPointFromFile(path)) {
    messages->append(tr("File is already loaded."));
    return false;
  }
  if (QFileInfo(path).suffix().toLower() == QLatin1String("geff"))
    return appendEfficiencyFile(path, messages);
  const size_t before = points.size();
  reloading = true;
  const bool ok = readExternalFile(path, messages);
  reloading = false;
  if (!ok) {
    messages->append(tr("External file doesn't contain valid efficiency data."));
    return false;
  }
  // A table read without a point adds nothing: say so instead of nothing.
  if (points.size() == before) {
    messages->append(tr("File doesn't contain any valid line"));
    return false;
  }
  return true;
}
