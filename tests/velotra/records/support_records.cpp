/*
 * Sets up what a procedure editor test needs and takes it down again. Files makes a temporary
 * folder of small files, Editing adds a document and an editor on it, and fillValid enters the
 * paths of those files through the widgets that Form looks up by name. sampleOf and setOldSample
 * read and write the sample on the document itself, past the editor, so a test can compare the
 * state before and after. Documents are raw handles that their maker frees with freeDocument;
 * Editing does so for its own.
 */
#include "support_records.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include "FileKinds.h"
#include "ProceduresDialog.h"
#include "gx.h"

namespace rectest {

namespace {
// The file need not be closed before its path is taken: the path does not depend on the content,
// and f closes, and so flushes, on return.
QString touch(const QDir& dir, const QString& name, const QByteArray& content = "x") {
  QFile f(dir.filePath(name));
  f.open(QIODevice::WriteOnly);
  f.write(content);
  return QFileInfo(f).absoluteFilePath();
}
// Gives null both for a missing name and for a widget of another class than T. It only warns, so a
// Form can still be built for a test that does not use that widget.
template <class T>
T* find(QWidget* d, const char* name) {
  T* w = d->findChild<T*>(QLatin1String(name));
  if (!w) qWarning("no widget %s", name);
  return w;
}

}  // namespace

// The pointers belong to the dialog, so a Form is valid only while d lives. Each member is looked
// up by its own name; a widget renamed in the dialog needs the same change in the string here.
Form::Form(QWidget* d) {
  groupBoxProcFullTemplate = find<QGroupBox>(d, "groupBoxProcFullTemplate");
  lineEditProcFullTemplateFile = find<QLineEdit>(d, "lineEditProcFullTemplateFile");
  groupBoxProcAcq = find<QGroupBox>(d, "groupBoxProcAcq");
  checkBoxProcAcqTime = find<QCheckBox>(d, "checkBoxProcAcqTime");
  doubleSpinBoxProcAcqTime = find<QDoubleSpinBox>(d, "doubleSpinBoxProcAcqTime");
  frameProcAcqTime = find<QFrame>(d, "frameProcAcqTime");
  radioButtonProcAcqLT = find<QRadioButton>(d, "radioButtonProcAcqLT");
  radioButtonProcAcqRT = find<QRadioButton>(d, "radioButtonProcAcqRT");
  checkBoxProcAcqCounts = find<QCheckBox>(d, "checkBoxProcAcqCounts");
  spinBoxProcAcqCounts = find<QSpinBox>(d, "spinBoxProcAcqCounts");
  frameProcAcqCounts = find<QFrame>(d, "frameProcAcqCounts");
  spinBoxProcAcqCountsChnStart = find<QSpinBox>(d, "spinBoxProcAcqCountsChnStart");
  spinBoxProcAcqCountsChnEnd = find<QSpinBox>(d, "spinBoxProcAcqCountsChnEnd");
  checkBoxProcAcqCountsROI = find<QCheckBox>(d, "checkBoxProcAcqCountsROI");
  comboBoxProcAcqCountsROI = find<QComboBox>(d, "comboBoxProcAcqCountsROI");
  groupBoxProcReport = find<QGroupBox>(d, "groupBoxProcReport");
  lineEditProcReportFile = find<QLineEdit>(d, "lineEditProcReportFile");
  checkBoxProcReportPrint = find<QCheckBox>(d, "checkBoxProcReportPrint");
  checkBoxProcReportSave = find<QCheckBox>(d, "checkBoxProcReportSave");
  groupBoxProcQuantification = find<QGroupBox>(d, "groupBoxProcQuantification");
  lineEditProcQuantifySettings = find<QLineEdit>(d, "lineEditProcQuantifySettings");
  lineEditProcQuantifyEffFile = find<QLineEdit>(d, "lineEditProcQuantifyEffFile");
  groupBoxProcSample = find<QGroupBox>(d, "groupBoxProcSample");
  lineEditProcSampleOperator = find<QLineEdit>(d, "lineEditProcSampleOperator");
  lineEditProcSampleID = find<QLineEdit>(d, "lineEditProcSampleID");
  dateTimeEditProcSampleDateTime = find<QDateTimeEdit>(d, "dateTimeEditProcSampleDateTime");
  lineEditSampleMass = find<QLineEdit>(d, "lineEditSampleMass");
  lineEditSampleMassUnc = find<QLineEdit>(d, "lineEditSampleMassUnc");
  comboBoxSampleMassUnits = find<QComboBox>(d, "comboBoxSampleMassUnits");
  lineEditSampleVolume = find<QLineEdit>(d, "lineEditSampleVolume");
  lineEditSampleVolumeUnc = find<QLineEdit>(d, "lineEditSampleVolumeUnc");
  comboBoxSampleVolumeUnits = find<QComboBox>(d, "comboBoxSampleVolumeUnits");
  groupBoxProcModel = find<QGroupBox>(d, "groupBoxProcModel");
  lineEditProcModelROIs = find<QLineEdit>(d, "lineEditProcModelROIs");
  checkBoxProcModelROIs = find<QCheckBox>(d, "checkBoxProcModelROIs");
  lineEditProcModelAnalysis = find<QLineEdit>(d, "lineEditProcModelAnalysis");
  groupBoxProcCalib = find<QGroupBox>(d, "groupBoxProcCalib");
  lineEditProcCalibEnFwhmFile = find<QLineEdit>(d, "lineEditProcCalibEnFwhmFile");
  groupBoxProcLib = find<QGroupBox>(d, "groupBoxProcLib");
  lineEditProcLibFile = find<QLineEdit>(d, "lineEditProcLibFile");
  groupBoxProcGeneral = find<QGroupBox>(d, "groupBoxProcGeneral");
  lineEditProcName = find<QLineEdit>(d, "lineEditProcName");
  lineEditProcOperator = find<QLineEdit>(d, "lineEditProcOperator");
  lineEditProcRefDoc = find<QLineEdit>(d, "lineEditProcRefDoc");
  pushButtonProcRefDoc = find<QPushButton>(d, "pushButtonProcRefDoc");
  buttonBoxProcLoadSave = find<QDialogButtonBox>(d, "buttonBoxProcLoadSave");
  buttonBoxProcExeCancel = find<QDialogButtonBox>(d, "buttonBoxProcExeCancel");
  groupBoxProcFileName = find<QGroupBox>(d, "groupBoxProcFileName");
  checkBoxProcFileNameID = find<QCheckBox>(d, "checkBoxProcFileNameID");
  checkBoxProcFileNameDate = find<QCheckBox>(d, "checkBoxProcFileNameDate");
  checkBoxProcFileNameTime = find<QCheckBox>(d, "checkBoxProcFileNameTime");
  checkBoxProcFileNameCustom = find<QCheckBox>(d, "checkBoxProcFileNameCustom");
  lineEditProcFileNameCustom = find<QLineEdit>(d, "lineEditProcFileNameCustom");
  lineEditProcFileNamePath = find<QLineEdit>(d, "lineEditProcFileNamePath");
}

// The dir member is constructed before this body runs, so the folder already exists when the files
// are written. It is removed with the Files object, and the stored paths then lead nowhere.
Files::Files() {
  const QDir d(dir.path());
  folder = QFileInfo(dir.path()).absoluteFilePath();
  calibration = touch(d, "cal.gcal");
  efficiency = touch(d, "eff.geff");
  model = touch(d, "model.gmod");
  rois = touch(d, "manual.groi");
  library = touch(d, "lines.grad");
  report = touch(d, "report.grep");
  fullTemplate = touch(d, "template.gxml");
  // The spaces and the # make this a hard name for a link: in a URL an unescaped # starts the
  // fragment, which would cut the path before "1.pdf".
  pdf = touch(d, "reference sheet #1.pdf", "%PDF-1.4\n");
  text = touch(d, "notes.txt");
  d.mkpath("out");
  out = d.filePath("out");
}

QString Files::path(const QString& name) const { return QDir(dir.path()).filePath(name); }

// A document that could not be created is returned as null, without an attempt to name it.
void* newDocument(const QString& file) {
  void* doc = createEmptyDocument();
  if (doc && !file.isEmpty()) gxDOCSetFileName(doc, file);
  return doc;
}

// Null is accepted. The handle is passed by value, so the caller's own variable still holds the
// old value afterwards and must not be used again.
void freeDocument(void* doc) {
  if (doc) gxDelHarlin(&doc);
}

// Doubles are compared exactly, without a tolerance, so this tells whether a sample was left
// untouched or holds the very numbers written, not whether two results are close.
bool Sample::operator==(const Sample& o) const {
  return id == o.id && operatorName == o.operatorName && date == o.date && mass == o.mass &&
         massUnc == o.massUnc && volume == o.volume && volumeUnc == o.volumeUnc &&
         density == o.density && densityUnc == o.densityUnc && massUnit == o.massUnit &&
         volumeUnit == o.volumeUnit;
}

// A value that a getter does not fill keeps the default from Sample, such as -1 for a unit, and so
// differs from a unit stored as 0.
Sample sampleOf(void* doc) {
  Sample s;
  gxSAMGetSampleID(doc, &s.id);
  gxSAMGetSampleOperator(doc, &s.operatorName);
  gxSAMGetSampleDateTime(doc, &s.date);
  gxSAMGetSampleMass(doc, &s.mass, &s.massUnc, &s.massUnit);
  gxSAMGetSampleVolume(doc, &s.volume, &s.volumeUnc, &s.volumeUnit);
  gxSAMGetSampleDensity(doc, &s.density, &s.densityUnc);
  return s;
}

// The values agree with each other, density being mass 7 over volume 3, and differ from those of
// fillValid, where 100 over 50 would give 2.
void setOldSample(void* doc) {
  gxSAMSetSampleID(doc, QStringLiteral("OLD-1"));
  gxSAMSetSampleOperator(doc, QStringLiteral("old operator"));
  gxSAMSetSampleDateTime(doc, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
  gxSAMSetSampleMass(doc, 7, 0.7, 0);
  gxSAMSetSampleVolume(doc, 3, 0.3, 0);
  gxSAMSetSampleDensity(doc, 7.0 / 3.0, 0.1);
}

// The dialog has no parent, so the caller deletes it. Note the order: execute comes before the
// three rights words here but after them in the constructor.
ProceduresDialog* editor(void* doc, bool device, bool execute, uint32_t r0, uint32_t r1,
                         uint32_t r2) {
  auto* d = new ProceduresDialog(doc, device, r0, r1, r2, execute, nullptr);
  d->setDocument(doc);
  return d;
}

Editing::Editing(const QString& docName, const std::function<void(void*, const Files&)>& prepare,
                 bool device, bool execute) {
  // An empty docName must not go through files.path, which would return the folder's own path and
  // so give the document a name.
  doc = newDocument(docName.isEmpty() ? QString() : files.path(docName));
  if (prepare) prepare(doc, files);
  d = editor(doc, device, execute);
}

// The editor goes first because it was given the document's handle. The temporary folder goes
// last, since members are destroyed after this body.
Editing::~Editing() {
  delete d;
  freeDocument(doc);
}

// QLineEdit::setText does not emit editingFinished, so the signal is sent by hand; without it,
// code that waits for the end of the edit would not run.
void type(QLineEdit* field, const QString& text) {
  field->setFocus();
  field->setText(text);
  emit field->editingFinished();
}

// Leaves the dialog filled but presses no button. Fields not set here, such as the report's, keep
// what the dialog gave them.
void fillValid(ProceduresDialog* d, const Files& files) {
  Form form(d);
  Form* f = &form;
  f->lineEditProcName->setText(QStringLiteral("Soil 1"));
  f->lineEditProcOperator->setText(QStringLiteral("Ann"));
  f->groupBoxProcFullTemplate->setChecked(false);
  f->lineEditProcCalibEnFwhmFile->setText(files.calibration);
  f->lineEditProcModelAnalysis->setText(files.model);
  f->lineEditProcModelROIs->setText(files.rois);
  f->lineEditProcLibFile->setText(files.library);
  f->lineEditProcQuantifyEffFile->setText(files.efficiency);
  f->lineEditProcSampleOperator->setText(QStringLiteral("Bob"));
  f->lineEditProcSampleID->setText(QStringLiteral("S-12"));
  // setText alone would not tell the dialog that the edit of the ID is finished.
  emit f->lineEditProcSampleID->editingFinished();
  const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
  // Cut to the full hour, so no seconds or milliseconds can get lost in the field. At 10:47 it
  // gives 09:00; at 00:20 it gives 23:00 of the day before, as the date is taken from hourAgo too.
  f->dateTimeEditProcSampleDateTime->setDateTime(
      QDateTime(hourAgo.date(), QTime(hourAgo.time().hour(), 0, 0)));
  // Units are found by item data, not by position or text. They are chosen before the numbers are
  // typed, so each finished edit already has its unit.
  f->comboBoxSampleMassUnits->setCurrentIndex(f->comboBoxSampleMassUnits->findData(0));
  f->comboBoxSampleVolumeUnits->setCurrentIndex(f->comboBoxSampleVolumeUnits->findData(0));
  type(f->lineEditSampleMass, QStringLiteral("100"));
  type(f->lineEditSampleMassUnc, QStringLiteral("1"));
  type(f->lineEditSampleVolume, QStringLiteral("50"));
  type(f->lineEditSampleVolumeUnc, QStringLiteral("0.5"));
  f->lineEditProcFileNamePath->setText(files.out);
}

}  // namespace rectest
