// The batch-analysis set-up: a list of spectrum files, one set of analysis
// settings, the run over the list with its log, and the results browser.
// The dialog analyses nothing itself: every file goes out through
// runBatchAtMW to whoever analyses it, which fills in the outcome.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <functional>
#include <memory>

#include "BatchItems.h"
#include "BatchSettings.h"

class QLineEdit;
class QPushButton;
class QDoubleValidator;

namespace Ui {
class BatchAnalysisDialog;
}

class BatchAnalysisDialog : public QDialog {
  Q_OBJECT
 public:
  explicit BatchAnalysisDialog(QWidget* parent = nullptr);
  ~BatchAnalysisDialog() override;

  // The settings as the last validation and the sample editors left them.
  const stBatchSettings& settings() const { return batch; }
  // Where the stamps' date and time come from (tests set a fixed one).
  std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

  // "7 ms" up to 10 ms, "0.01 s" above, in the locale's number format.
  static QString formatElapsed(double milliseconds);

 signals:
  // Direct connection only: the receiver analyses the file inside the
  // emission and says in outcome what became of it.
  void runBatchAtMW(QString strFilename, stBatchSettings stBatch, stBatchOutcome* outcome);
  // The results button: the documents of the output folder, oldest first,
  // for the files browser (the caller's, with this dialog as its parent).
  void viewResultsRequested(QStringList files);

 public slots:
  void executeBatch();
  void checkFileNameOptions();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private slots:
  void browseForFile();
  void checkForValidFile();

 private:
  void setupWidgets();
  void fitToScreen();
  void fitSetupWidth();
  void updateFilesTitle();
  void addFiles();
  void showFilesMenu(const QPoint& position);
  void viewResults();
  bool validateSettings();
  QString composeNameStamp() const;
  void sampleValueEdited(QLineEdit* field);
  void unitChanged(bool mass);
  void templateModeChanged(bool on);
  void appendLine(const QString& html);
  QString defaultOutputFolder() const;

  std::unique_ptr<Ui::BatchAnalysisDialog> ui;
  stBatchSettings batch;
  QPushButton* executeButton = nullptr;
  QDoubleValidator* numberValidator = nullptr;
};
