// File kinds: the path of a file of one kind beside a file of another (same
// folder, same complete base name, the kind's extension), an empty scratch
// document to read partial files into, the identifiers stored in a set of
// such files, and marker searches in streams.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <istream>
#include <string>

class QTextStream;

// Each returns the absolute path; nothing is checked or created on disk.
// "data/a.b.c" gives "<cwd>/data/a.b.gxml"; "run1" gives "<cwd>/run1.gxml".
QString fileGetNameGxml(const QString& path);
QString fileGetNameGref(const QString& path);
QString fileGetNameGcal(const QString& path);
QString fileGetNameGeff(const QString& path);
QString fileGetNameGroi(const QString& path);
QString fileGetNameGrep(const QString& path);
QString fileGetNameGdev(const QString& path);
QString fileGetNameGmod(const QString& path);
QString fileGetNameGrad(const QString& path);
QString fileGetNameGpro(const QString& path);
QString fileGetNameGqa(const QString& path);
QString fileGetNameHtml(const QString& path);
QString fileGetNameTemp(const QString& path);
QString fileGetNameSPE(const QString& path);
QString fileGetNameTXT(const QString& path);
QString fileGetNameZXML(const QString& path);
QString fileGetNamePDF(const QString& path);
QString fileGetNameCSV(const QString& path);

// The names under which the views and the record dialogs call the same helpers.
inline QString toGxmlFileName(const QString& p) { return fileGetNameGxml(p); }
inline QString toHtmlFileName(const QString& p) { return fileGetNameHtml(p); }
inline QString toSpeFileName(const QString& p) { return fileGetNameSPE(p); }
inline QString toTxtFileName(const QString& p) { return fileGetNameTXT(p); }
inline QString toZxmlFileName(const QString& p) { return fileGetNameZXML(p); }
inline QString toCsvFileName(const QString& p) { return fileGetNameCSV(p); }
inline QString toPdfFileName(const QString& p) { return fileGetNamePDF(p); }
inline QString toGradFileName(const QString& p) { return fileGetNameGrad(p); }

// A new empty document (gxAddHarlin), or null. The caller frees it with gxDelHarlin.
void* createHandle();
inline void* createEmptyDocument() { return createHandle(); }

// GXML section masks whose identifiers getSectionIDsfromFiles collects.
enum SectionIdMask : uint32_t {
  kSectionRois = 0x20,
  kSectionEnergyCalibration = 0x40,
  kSectionEfficiency = 0x80,
  kSectionModel = 0x100,
  kSectionCertificate = 0x2000,
  kSectionRadiations = 0x4000,
  kSectionDevice = 0x20000,
  kSectionProcedure = 0x40000,
};

// Reads each file into one scratch document with the mask's sections and
// collects their identifiers. With the procedure mask the result holds one
// entry per path (" " for a file that cannot be read, "Unknown" for one
// without an identifier); with the other masks a file without an
// identifier adds nothing. 0xC0 gives the energy identifier, then the
// efficiency one.
QStringList getSectionIDsfromFiles(const QStringList& paths, uint32_t mask);
inline QStringList readFileIds(const QStringList& paths, uint32_t mask) { return getSectionIDsfromFiles(paths, mask); }

// Reads until the stream stands right after the first occurrence of the
// marker; false at the end of data, with the stream's error state cleared so
// that the caller can seek again.
bool GetBlock(std::istream& in, const std::string& marker);
// Reads lines until one equals the text exactly; false at the end.
bool GetBlock(QTextStream& in, const QString& line);
