// Stand-ins for the dialogs that the main window's commands open: the
// device search and the files browser. Each is an empty
// modal dialog with the constructor, members and signals the window uses;
// the pieces that build the real dialogs replace them.
#pragma once

#include <QDialog>
#include <QStringList>
#include <cstdint>

#include "HarlinAdminRecords.h"
#include "ProgramTables.h"

class DetectorSearch : public QDialog {
  Q_OBJECT
 public:
  DetectorSearch(QWidget* parent, bool fullRight);
  // The stand-in lists no devices; choose() is what a pick in the list does.
  void choose(const QString& path, int type, const QString& serial, const QString& templateFile,
              const QString& sampleId) {
    emit detectorToOpen(path, type, serial, templateFile, sampleId);
  }

 signals:
  void detectorToOpen(QString strPath, int iDevType, QString strSN, QString strTemplateFile, QString strSampleID);
};

class FilesBrowser : public QDialog {
  Q_OBJECT
 public:
  FilesBrowser(QWidget* parent, const QStringList& files);
  void setFollowedParameter(const QString& parameter, double reference) {
    followed = parameter;
    referenceValue = reference;
  }
  void setQaFile(const QString& qaId) { qaFile = qaId; }
  const QStringList files;
  QString followed, qaFile;
  double referenceValue = 0;
};
