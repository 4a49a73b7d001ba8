// Stand-ins for the tool windows the main window opens: the efficiency
// calibration dialog, the certificate editor, the batch set-up, the user
// manager and the session manager. Each is an empty dialog with the
// constructor, members and signals the window uses; the real dialogs of the
// calibration and records pieces replace them.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>

// The batch settings are the view's own.
#include "../view/BatchSettings.h"

class EfficiencyCalibrationDialog : public QDialog {
  Q_OBJECT
 public:
  EfficiencyCalibrationDialog(void* gxHandle, QWidget* parent = nullptr);
  void setDocument(void* gxHandle) { gxHandle_ = gxHandle; }

 signals:
  void updateEfficiencyCalibration(bool toAll);

 private:
  void* gxHandle_ = nullptr;
};

class dialogCertificates : public QDialog {
  Q_OBJECT
 public:
  dialogCertificates(void* gxHandle, QWidget* parent = nullptr);
  void setDocument(void* gxHandle, const QString& title);
};

class BatchAnalysisDialog : public QDialog {
  Q_OBJECT
 public:
  explicit BatchAnalysisDialog(QWidget* parent = nullptr);

 signals:
  void runBatchAtMW(QString strFilename, stBatchSettings stBatch);
};

class DialogUserManager : public QDialog {
  Q_OBJECT
 public:
  explicit DialogUserManager(QWidget* parent = nullptr);
  bool openDatabase();
};

class DialogSessionManager : public QDialog {
  Q_OBJECT
 public:
  explicit DialogSessionManager(QWidget* parent = nullptr);
};
