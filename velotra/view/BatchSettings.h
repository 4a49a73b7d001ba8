// The settings of one batch run: filled by the batch-analysis dialog, handed
// by value with every file to the main window and on to the hidden view that
// analyses that file (TovrinSplitWidget::runBatchItem). Masses in grams,
// volumes in cubic centimetres, whatever unit the dialog shows.
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

struct stBatchSettings {
  QString batchName;
  QString batchOperator;
  QString sampleOperator;
  QString sampleId;
  QDateTime sampleDateTime = QDateTime::currentDateTime();
  double sampleMass = 0.0;
  double sampleMassUnc = 0.0;
  double sampleVolume = 0.0;
  double sampleVolumeUnc = 0.0;
  bool useFullTemplate = true;
  QString templateFile;  // a whole-document template (.gxml) or a procedure (.gpro)
  QString calibrationFile;
  QString efficiencyFile;
  QString roisFile;
  bool roisFileOnly = false;
  QString analysisModelFile;
  QString quantifySettingsFile;
  QString radiationLibraryFile;
  QString reportTemplateFile;
  QString outputFolder;
  bool reportIncluded = false;
  bool nameDate = false;
  bool nameTime = false;
  bool nameCustom = false;
  QString nameCustomText;
  QString nameStamp;  // appended after "_" to every output's base name
  // The file's outputs are written on a thread of their own while the caller
  // goes on; the outcome is whole only once finished (finishBatchOutcome).
  bool outputsLater = false;
};
Q_DECLARE_METATYPE(stBatchSettings)
