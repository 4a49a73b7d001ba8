/*
 * Describes a detector by crystal type, material, calibrations and energy range, and can load its
 * name, calibrations and range from an XML file of detector entries. The type number picks a row
 * of a fixed table, which supplies the material's composition and the main element. Each reading
 * of the file parses it anew into a document local to the method, and the values are copied out
 * before that document is cleared. When the file cannot be read or parsed, the members stay as
 * they were and the lists come back empty.
 */
#include "CDetector.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <rapidxml.hpp>

#include "DocumentSettings.h"
#include "HarlinNumbers.h"
#include "VelotraFileIo.h"
#include "VelotraImportPath.h"

namespace {
// The detector types file holds a few dozen records.
constexpr std::size_t kMaxDatabaseBytes = 16u << 20;

struct CrystalRow {
  const char* composition;
  const char* mainElement;
};

// The type number is the index, so the order of the rows must not change; row 0 is the empty one.
// One-letter element symbols are padded with a blank to two characters: type 1, NaI(Tl), gives "I
// ".
const CrystalRow kCrystals[16] = {
    {"", ""},           {"NaI(Tl)", "I "}, {"LaBr3", "La"},  {"CeBr3", "Ce"},         {"SrI2(Eu)", "I "},
    {"CsI(Tl)", "Cs"},  {"BGO", "Bi"},     {"YAP", "Y "},    {"GSO", "Gd"},           {"CaF2", "Ca"},
    {"CdWO4", "W "},    {"PVT", "C "},     {"CdZn", "Cd"},   {"CdZnTe", "Cd"},        {"Si(Li) or Si", "Si"},
    {"HPGe", "Ge"},
};

// A type outside 0 to 15 falls back to the empty row, so 16 yields an empty composition and
// element.
const CrystalRow& rowOf(int type) { return (type >= 0 && type <= 15) ? kCrystals[type] : kCrystals[0]; }

QString programFolder() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  // applicationDirPath() needs an application object; without one, the link to the running
  // executable is resolved and its last path part dropped.
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

// Hands back `old` when the attribute is absent, so a caller can pass a member's present value and
// assign the result to it.
double attributeValue(rapidxml::xml_node<char>* node, const char* name, double old) {
  rapidxml::xml_attribute<char>* a = node->first_attribute(name);
  if (!a) return old;
  // The attribute value is not zero-terminated in the parsed buffer.
  return harlinAtof(std::string(a->value(), a->value_size()).c_str());
}
}  // namespace

VELOTRA_IMPORT_PATH CDetector::CDetector() : type_(harlin::documentSettings().defaultDetector) {}

CDetector::CDetector(detCrystals type) : type_(type), databasePath_() { processDetectorTypeDefines(); }

void CDetector::setDetType(int type) {
  type_ = type;
  processDetectorTypeDefines();
}

// Changes the material alone: type_ stays, so getMainElement() still answers for the type, and the
// next setDetType() overwrites this composition.
VELOTRA_IMPORT_PATH void CDetector::setCrystal(const QString& composition) {
  material_.setComposition(composition);
}

QString CDetector::compositionOfType(int type) { return QString::fromLatin1(rowOf(type).composition); }

void CDetector::processDetectorTypeDefines() { material_.setComposition(compositionOfType(type_)); }

QString CDetector::getMainElement() const { return QString::fromLatin1(rowOf(type_).mainElement); }

void CDetector::getDetectorDefaultEcalibration(double& quad, double& slope, double& offset) const {
  quad = energyCal_[0];
  slope = energyCal_[1];
  offset = energyCal_[2];
}

void CDetector::getDetectorDefaultFWHMcalibration(double& quad, double& slope, double& offset) const {
  quad = fwhmCal_[0];
  slope = fwhmCal_[1];
  offset = fwhmCal_[2];
}

void CDetector::getDetectorErange(double& start, double& end) const {
  start = energyRange_[0];
  end = energyRange_[1];
}

CGeometry CDetector::getDetectorGeometry() const { return material_.geometry(); }

void CDetector::setCylindricalDetector(double radius, double height) {
  CGeometry g;
  g.setCylinderShape(radius, height);
  g.setXYZrelToDetector(xyz{0.0, 0.0, 0.0});
  material_.setGeometry(g);
}

QString CDetector::resolvedDatabasePath() const {
  if (databasePath_.isEmpty()) return databasePath_;
  // A leading "/.." counts as relative to the program folder although it looks absolute: with the
  // program in /opt/app/bin, "/../data/d.xml" becomes /opt/app/data/d.xml.
  if (databasePath_.startsWith(QLatin1String("/..")) || QDir::isRelativePath(databasePath_))
    return QDir::cleanPath(programFolder() + QLatin1Char('/') + databasePath_);
  return databasePath_;
}

// Returns 0 with the parsed tree in the document, or -999. Whatever the document held before is
// dropped first, so a failed read or parse leaves it empty.
int CDetector::openDetector(rapidxml::xml_document<char>* document) const {
  if (!document) return -999;
  document->clear();
  // A regular file of bounded size only: the path comes from the settings.
  std::string data, error;
  if (!velotra::readRegularFile(QFile::encodeName(resolvedDatabasePath()).toStdString(), kMaxDatabaseBytes, &data,
                                &error))
    return -999;
  // The parsed nodes point into this buffer; it lives in the document's own
  // pool and goes with the document.
  char* buffer = document->allocate_string(nullptr, data.size() + 1);
  std::memcpy(buffer, data.data(), data.size());
  // The parser finds the end of the text by this zero, hence the extra byte allocated.
  buffer[data.size()] = '\0';
  try {
    document->parse<0>(buffer);
  } catch (const rapidxml::parse_error&) {
    document->clear();
    return -999;
  }
  return 0;
}

int CDetector::closeDetector(rapidxml::xml_document<char>* document) const {
  if (document) document->clear();
  return 0;
}

QStringList CDetector::listAttribute(const char* attribute) const {
  QStringList out;
  rapidxml::xml_document<char> doc;
  if (openDetector(&doc) != 0) return out;
  rapidxml::xml_node<char>* root = doc.first_node("Detectors");
  if (root) {
    rapidxml::xml_node<char>* child = root->first_node("DET", 0, false);
    // The first DET is found in any letter case; from there each sibling element is read, whatever
    // its name. Elements lacking the attribute are skipped, so the short and long lists can differ
    // in length and equal positions need not mean the same detector.
    for (; child; child = child->next_sibling()) {
      if (child->type() != rapidxml::node_element) continue;
      rapidxml::xml_attribute<char>* a = child->first_attribute(attribute, 0, false);
      if (a) out << QString::fromUtf8(a->value(), static_cast<int>(a->value_size()));
    }
  }
  closeDetector(&doc);
  return out;
}

QStringList CDetector::getAvailabledetectorsShort() const { return listAttribute("short"); }

QStringList CDetector::getAvailabledetectorsLong() const { return listAttribute("name"); }

void CDetector::updateDetector() {
  rapidxml::xml_document<char> doc;
  if (openDetector(&doc) != 0) return;
  rapidxml::xml_node<char>* root = doc.first_node("Detectors");
  rapidxml::xml_node<char>* entry = nullptr;
  if (root) {
    const QByteArray key = databaseKey_.toLocal8Bit();
    // The key is the name of the entry's own element, matched with its case; an empty or unknown
    // key leads to the Default entry.
    if (!key.isEmpty()) entry = root->first_node(key.constData(), static_cast<size_t>(key.size()));
    if (!entry) entry = root->first_node("Default");
  }
  if (entry) {
    // An entry without a name keeps the detector's name.
    if (rapidxml::xml_attribute<char>* n = entry->first_attribute("Name"))
      name_ = QString::fromUtf8(n->value(), static_cast<int>(n->value_size()));
    // A calibration value the entry leaves out keeps what the member held, even from an earlier
    // update with another key.
    if (rapidxml::xml_node<char>* calib = entry->first_node("Calib")) {
      if (rapidxml::xml_node<char>* e = calib->first_node("E")) {
        energyCal_[0] = attributeValue(e, "Quad", energyCal_[0]);
        energyCal_[1] = attributeValue(e, "Slope", energyCal_[1]);
        energyCal_[2] = attributeValue(e, "Offset", energyCal_[2]);
      }
      if (rapidxml::xml_node<char>* f = calib->first_node("FWHM")) {
        fwhmCal_[0] = attributeValue(f, "Quad", fwhmCal_[0]);
        fwhmCal_[1] = attributeValue(f, "Slope", fwhmCal_[1]);
        fwhmCal_[2] = attributeValue(f, "Offset", fwhmCal_[2]);
      }
      if (rapidxml::xml_node<char>* r = calib->first_node("Erange")) {
        energyRange_[0] = attributeValue(r, "Start", energyRange_[0]);
        energyRange_[1] = attributeValue(r, "End", energyRange_[1]);
      }
    }
  }
  closeDetector(&doc);
}
