// Documents, files and form filling for the procedure editor's tests.
#pragma once

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

class ProceduresDialog;

namespace rectest {

// The editor's widgets, found by their object names as a user's script
// would; a missing one fails the test that uses it.
struct Form {
  explicit Form(QWidget* d);
  QGroupBox* groupBoxProcFullTemplate = nullptr;
  QLineEdit* lineEditProcFullTemplateFile = nullptr;
  QGroupBox* groupBoxProcAcq = nullptr;
  QCheckBox* checkBoxProcAcqTime = nullptr;
  QDoubleSpinBox* doubleSpinBoxProcAcqTime = nullptr;
  QFrame* frameProcAcqTime = nullptr;
  QRadioButton* radioButtonProcAcqLT = nullptr;
  QRadioButton* radioButtonProcAcqRT = nullptr;
  QCheckBox* checkBoxProcAcqCounts = nullptr;
  QSpinBox* spinBoxProcAcqCounts = nullptr;
  QFrame* frameProcAcqCounts = nullptr;
  QSpinBox* spinBoxProcAcqCountsChnStart = nullptr;
  QSpinBox* spinBoxProcAcqCountsChnEnd = nullptr;
  QCheckBox* checkBoxProcAcqCountsROI = nullptr;
  QComboBox* comboBoxProcAcqCountsROI = nullptr;
  QGroupBox* groupBoxProcReport = nullptr;
  QLineEdit* lineEditProcReportFile = nullptr;
  QCheckBox* checkBoxProcReportPrint = nullptr;
  QCheckBox* checkBoxProcReportSave = nullptr;
  QGroupBox* groupBoxProcQuantification = nullptr;
  QLineEdit* lineEditProcQuantifySettings = nullptr;
  QLineEdit* lineEditProcQuantifyEffFile = nullptr;
  QGroupBox* groupBoxProcSample = nullptr;
  QLineEdit* lineEditProcSampleOperator = nullptr;
  QLineEdit* lineEditProcSampleID = nullptr;
  QDateTimeEdit* dateTimeEditProcSampleDateTime = nullptr;
  QLineEdit* lineEditSampleMass = nullptr;
  QLineEdit* lineEditSampleMassUnc = nullptr;
  QComboBox* comboBoxSampleMassUnits = nullptr;
  QLineEdit* lineEditSampleVolume = nullptr;
  QLineEdit* lineEditSampleVolumeUnc = nullptr;
  QComboBox* comboBoxSampleVolumeUnits = nullptr;
  QGroupBox* groupBoxProcModel = nullptr;
  QLineEdit* lineEditProcModelROIs = nullptr;
  QCheckBox* checkBoxProcModelROIs = nullptr;
  QLineEdit* lineEditProcModelAnalysis = nullptr;
  QGroupBox* groupBoxProcCalib = nullptr;
  QLineEdit* lineEditProcCalibEnFwhmFile = nullptr;
  QGroupBox* groupBoxProcLib = nullptr;
  QLineEdit* lineEditProcLibFile = nullptr;
  QGroupBox* groupBoxProcGeneral = nullptr;
  QLineEdit* lineEditProcName = nullptr;
  QLineEdit* lineEditProcOperator = nullptr;
  QLineEdit* lineEditProcRefDoc = nullptr;
  QPushButton* pushButtonProcRefDoc = nullptr;
  QDialogButtonBox* buttonBoxProcLoadSave = nullptr;
  QDialogButtonBox* buttonBoxProcExeCancel = nullptr;
  QGroupBox* groupBoxProcFileName = nullptr;
  QCheckBox* checkBoxProcFileNameID = nullptr;
  QCheckBox* checkBoxProcFileNameDate = nullptr;
  QCheckBox* checkBoxProcFileNameTime = nullptr;
  QCheckBox* checkBoxProcFileNameCustom = nullptr;
  QLineEdit* lineEditProcFileNameCustom = nullptr;
  QLineEdit* lineEditProcFileNamePath = nullptr;
};

// A folder with small files standing in for every file a procedure names
// (the editor only checks that they exist), an output folder and a PDF.
struct Files {
  Files();
  QTemporaryDir dir;
  QString folder, calibration, efficiency, model, rois, library, report, fullTemplate, pdf, text,
      out;
  QString path(const QString& name) const;
};

// An empty document, named file when given (nothing is written there).
void* newDocument(const QString& file = QString());
void freeDocument(void* doc);

// A document named docName in the files' folder (unnamed when empty) and
// an editor on it, freed together; prepare runs on the document before the
// editor is made.
struct Editing {
  explicit Editing(const QString& docName = QStringLiteral("spectrum.gxml"),
                   const std::function<void(void*, const Files&)>& prepare = nullptr,
                   bool device = false, bool execute = false);
  ~Editing();
  Editing(const Editing&) = delete;
  Editing& operator=(const Editing&) = delete;
  Files files;
  void* doc = nullptr;
  ProceduresDialog* d = nullptr;
};

// What the document holds as its sample.
struct Sample {
  QString id, operatorName;
  QDateTime date;
  double mass = 0, massUnc = 0, volume = 0, volumeUnc = 0, density = 0, densityUnc = 0;
  int massUnit = -1, volumeUnit = -1;
  bool operator==(const Sample& o) const;
};
Sample sampleOf(void* doc);
// Gives the document a sample that no validation of the tests writes.
void setOldSample(void* doc);

// Every right, as the three words the editor takes.
constexpr uint32_t kAll0 = 0xFFFFFFFFu, kAll1 = 0xFFFFFFFFu, kAll2 = 0x3Fu;
ProceduresDialog* editor(void* doc, bool device = false, bool execute = false, uint32_t r0 = kAll0,
                         uint32_t r1 = kAll1, uint32_t r2 = kAll2);

// Types text into a field and finishes the edit, as a user does (the
// validator of the sample fields is bypassed, as by a paste).
void type(QLineEdit* field, const QString& text);

// A complete form that passes: separate files, sample S-12 of 100 ± 1 g in
// 50 ± 0.5 cm³ an hour ago, output folder files.out.
void fillValid(ProceduresDialog* d, const Files& files);

}  // namespace rectest
