// The analysis procedure editor: fills, checks and stores the procedure
// record of the active view's document, reads and writes procedure files
// (.gpro). In execute mode it only asks for the sample before a run.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>

#include "HarlinAdminRecords.h"

class QLineEdit;
class QPushButton;
class QUrl;
class QWidget;
class Ui_ProceduresDialog;

class ProceduresDialog : public QDialog {
  Q_OBJECT
 public:
  // doc is borrowed from the view; rights words hold bits 0-31, 32-63, 64-69.
  ProceduresDialog(void* doc, bool deviceConnected, uint32_t rights0, uint32_t rights1,
                   uint32_t rights2, bool executeMode, QWidget* parent = nullptr);
  ~ProceduresDialog() override;

  // Fills the counts preset's ROI list from the document's ROIs.
  void setDocument(void* doc);
  // False (after a warning) when execute mode lacks a valid efficiency file.
  bool checkEfficiencyFile();

  // The output base path from the stamps or the document's file name.
  QString outputFileName() const;
  bool readProcedureFile(const QString& path);
  bool writeProcedureFile(const QString& path);

  QPushButton* loadButton() const { return loadButton_; }
  QPushButton* saveButton() const { return saveButton_; }
  QPushButton* executeButton() const { return executeButton_; }
  const stProcedureData& procedureData() const { return procedure; }
  bool isSaved() const { return saved; }
  bool isExecuteMode() const { return executeMode; }
  // The folder that relative file names of the procedure are taken from:
  // that of the procedure file last read or written here; empty (the
  // current folder) before.
  QString procedureFolder() const { return procedureFolder_; }

  // Seams for tests: the clock of the stamps and the date check, and what
  // opens the reference document.
  void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
  void setUrlOpener(std::function<bool(const QUrl&)> opener) { openUrl_ = std::move(opener); }

 signals:
  void currentDocChanged();
  void sampleIDChanged();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // What a passed validation writes into the document's sample.
  struct SampleWrite {
    bool any = false;
    bool operatorSet = false, idSet = false, dateSet = false, massSet = false, volumeSet = false;
    bool densitySet = false;
    double density = 0, densityUnc = 0;
  };

  void initWidgets();
  void hideEditingWidgets();
  void applyUserRights();
  bool hasRight(int code) const;
  void updateFromDocument();
  void readDocumentData();
  bool validate(stProcedureData* out, SampleWrite* sample);
  void commit(const stProcedureData& validated, const SampleWrite& sample);
  void executeClicked();
  void loadProcedure();
  void saveProcedure();
  bool checkFileNameOptions(stProcedureData* target);
  void browseForFile(QLineEdit* field);
  void checkForValidFile(QLineEdit* field);
  void checkName();
  void checkReferenceDocument();
  void openReferenceDocument();
  void checkSampleDate();
  void sampleIdEdited();
  void sampleValueEdited(QLineEdit* field);
  void unitChanged(bool mass);
  void showSampleQuantities(bool mass);
  void acquisitionToggled();
  void roiChosen(int index);
  void addBrowseAction(QLineEdit* field);
  // A file field: its browse action, and its check on every change.
  void addFileField(QLineEdit* field);
  // The groups of the form, set up once by initWidgets in this order.
  void setUpGeneralFields();
  void setUpSampleQuantities();
  void setUpAcquisitionPresets();
  void setUpTemplateFiles();
  void setUpOutputNames();
  // A field text as a file: relative names are taken from the procedure's folder.
  QString resolved(const QString& text) const;
  bool isRegularFile(const QString& text) const;
  QDateTime now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }
  void clearSaved() { saved = false; }

  Ui_ProceduresDialog* ui = nullptr;
  void* doc = nullptr;
  bool deviceConnected = false;
  bool saved = false;
  bool executeMode = false;
  stProcedureData procedure;
  uint32_t userRights[3] = {0, 0, 0};

  QPushButton* loadButton_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* executeButton_ = nullptr;
  QString procedureFolder_;
  std::function<QDateTime()> clock_;
  std::function<bool(const QUrl&)> openUrl_;
};
