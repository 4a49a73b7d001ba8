// The values of a silent run's command line, filled by parseCommandLine and
// handed by value from start-up to the main window and on to the view.
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

struct SilentRunOptions {
  QString spareText;
  QString sampleId;
  QString measurementId;
  QDateTime sampleDate = QDateTime::currentDateTime();
  double sampleWeight = 0.0;  // grams
  double sampleVolume = 0.0;  // cubic centimetres
  bool spareFlag = true;
  QString inputFile;
  QString outputFile;
  QString procedureFile;
  double calibrationOffset = 0.0;
  double calibrationSlope = 1.0;
  double calibrationQuad = 0.0;
  bool calibrationGiven = false;
  bool silent = false;
  // A silent run prints a procedure's report only when asked to (option print).
  bool printReport = false;
  // With users support on, the user the run works for; his password is read
  // from standard input when the run starts, never from the command line.
  QString userName;
  // A log book to check (option verify-logbook) instead of any run.
  QString verifyLogBook;
};
Q_DECLARE_METATYPE(SilentRunOptions)
