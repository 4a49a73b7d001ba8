// The two data files the editors keep for every document: the detector
// database (one DETECTOR record per detector name) and the materials list
// (one MATERIAL record per material name), both XML under a TOVRIN root.
// A record is merged into the file's bytes (a new record at the end, an
// existing one updated in place, everything else kept) and the file is then
// replaced whole. A file that holds something we cannot read is never
// rewritten: its records would be lost.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QPointF>
#include <QString>
#include <vector>

namespace editors {

// The data files' paths: the stored path, or the default file in the
// application-data folder when the setting is missing or empty.
QString detectorDatabasePath();
QString materialsListPath();

// The detector as the database keeps it.
struct DetectorRecord {
  int type = 0;
  QString name;
  QString crystal;
  QString model;
  QString serial;
  QString manufacturer;
  QString comments;
  double biasVoltage = 0.0;
  QString cryostatModel;  // written only when not empty
  QDate date;
  QString referenceDocument;
  std::vector<QPointF> resolutionPoints;  // radiation key, FWHM in keV
};

// The declaration every data file starts with.
extern const char* const kDataFileDeclaration;

// Merges into the bytes of a database file (empty or blank bytes: a new
// file). False, with the reason in *error, when the bytes are no XML or
// their root is not TOVRIN.
bool mergeDetectorRecord(const QByteArray& existing, const DetectorRecord& record, QByteArray* out,
                         QString* error);
// The same for a material: the composition's lines are kept joined by " + ".
bool mergeMaterialRecord(const QByteArray& existing, const QString& name,
                         const QString& composition, QByteArray* out, QString* error);

// Reads the file (a missing one counts as empty), merges and replaces it.
// False, with the reason, when the file cannot be read, refuses the merge or
// cannot be written; the file is then as it was.
bool writeDetectorRecord(const QString& path, const DetectorRecord& record, QString* error);
bool writeMaterialRecord(const QString& path, const QString& name, const QString& composition,
                         QString* error);

}  // namespace editors
