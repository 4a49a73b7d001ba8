// The detector a spectrum was measured with: type (crystal), identity texts,
// crystal material and geometry, calibration certificate, and the detector
// database "detectorData.xml" with its default calibrations.
#pragma once

#include <QDate>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <vector>

#include "CGeometry.h"
#include "CMaterial.h"

namespace rapidxml {
template <class Ch>
class xml_document;
}

class CDetector {
 public:
  enum detCrystals {
    detNone = 0,
    detNaI = 1,
    detLaBr3 = 2,
    detCeBr3 = 3,
    detSrI2 = 4,
    detCsI = 5,
    detBGO = 6,
    detYAP = 7,
    detGSO = 8,
    detCaF2 = 9,
    detCdWO4 = 10,
    detPVT = 11,
    detCdZn = 12,
    detCdZnTe = 13,
    detSi = 14,
    detHPGe = 15,
  };

  struct detCert {
    QString cryostatModel;
    QDate date;
    QString referenceDocument;
    double biasVoltage = 0.0;
    std::vector<QPointF> resolutionPoints;
  };

  // Kept as stored; resolved against the program's folder when opened.
  static constexpr const char* kDefaultDatabasePath = "/../Common/detectorData.xml";

  CDetector();
  explicit CDetector(detCrystals type);

  int getDetType() const { return type_; }
  void setDetType(int type);
  void setCrystal(int type) { setDetType(type); }
  void setCrystal(detCrystals type) { setDetType(type); }
  void setCrystal(const QString& composition);
  QString getCrystal() const { return material_.getComposition(); }

  QString getDetName() const { return name_; }
  void setDetName(const QString& name) { name_ = name; }
  QString getModel() const { return model_; }
  void setModel(const QString& v) { model_ = v; }
  QString getManufacturer() const { return manufacturer_; }
  void setManufacturer(const QString& v) { manufacturer_ = v; }
  QString getComments() const { return comments_; }
  void setComments(const QString& v) { comments_ = v; }
  QString getSerialNumber() const { return serialNumber_; }
  void setSerialNumber(const QString& v) { serialNumber_ = v; }
  int getDetID() const { return id_; }
  void setDetID(int id) { id_ = id; }
  QString getDatabaseKey() const { return databaseKey_; }

  detCert getCertificate() const { return certificate_; }
  void setCertificate(const detCert& c) { certificate_ = c; }
  const CMaterial& material() const { return material_; }

  void setDetectorLibLocation(const QString& path) { databasePath_ = path; }
  QString getDetectorLibLocation() const { return databasePath_; }
  // The file the stored path names: "/../x" and relative paths are taken
  // from the program's folder, absolute ones as they stand.
  QString resolvedDatabasePath() const;

  void processDetectorTypeDefines();
  void processDetectorType() { processDetectorTypeDefines(); }
  QString getMainElement() const;
  static QString compositionOfType(int type);

  void getDetectorDefaultEcalibration(double& quad, double& slope, double& offset) const;
  void getDetectorDefaultFWHMcalibration(double& quad, double& slope, double& offset) const;
  void getDetectorErange(double& start, double& end) const;

  CGeometry getDetectorGeometry() const;
  void setDetectorGeometry(const CGeometry& geometry) { material_.setGeometry(geometry); }
  void setCylindricalDetector(double radius, double height);
  void setCubicalDetector(double, double, double) {}
  void loadDefaults() {}

  // 0, or -999 when the file cannot be read or is not well-formed XML (the
  // document is then empty).
  int openDetector(rapidxml::xml_document<char>* document) const;
  int closeDetector(rapidxml::xml_document<char>* document) const;
  QStringList getAvailabledetectorsShort() const;
  QStringList getAvailabledetectorsLong() const;
  void updateDetector();

 private:
  QStringList listAttribute(const char* attribute) const;

  int type_ = 1;
  QString name_;
  QString model_;
  QString manufacturer_;
  QString comments_;
  int id_ = -1;
  QString serialNumber_;
  QString databaseKey_;
  CMaterial material_;
  detCert certificate_;
  QString databasePath_ = QString::fromLatin1(kDefaultDatabasePath);
  double energyCal_[3] = {0.0, 0.0, 0.0};
  double fwhmCal_[3] = {0.0, 0.0, 0.0};
  double energyRange_[2] = {0.0, 0.0};
};
