// Procedure files: round trips, what a read may and may not change, the
// values a read refuses, relative names, and the two modes with rights.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

#include "ExtFileDialog.h"
#include "GxmlMask.h"
#include "ProceduresDialog.h"
#include "Prompts.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_records.h"

using rectest::Files;

namespace {

// Drives the procedure editor as a user would, with scripted answers in place of its dialogs, and
// then compares the file on disk, the record in the document and the widgets of the form. bytes
// and writeText handle raw file contents, so a test can compare files exactly or feed the reader
// hand-written XML. save and load queue an answer before they click, because the click runs the
// file dialog to its end. Where a test creates document and dialog itself, it deletes the dialog
// before it frees the document. The current folder, the settings and the users-support state
// outlive a test, so tests reset what they rely on.
QByteArray bytes(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// A failed QVERIFY returns from this helper only: the failure is recorded, but the calling test
// goes on with its next line. Opening with WriteOnly empties an existing file first, so the file
// ends up holding just the given text.
void writeText(const QString& path, const QByteArray& text) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// Every stored field but quantifySettingsFile, which procedure files do not keep.
void compareRecords(const stProcedureData& a, const stProcedureData& b) {
  // QCOMPARE returns at the first mismatch, so one run reports just the first field that differs.
  // A field added to the record needs its own line here, or its loss in a round trip goes
  // unnoticed.
  QCOMPARE(a.id, b.id);
  QCOMPARE(a.operatorName, b.operatorName);
  QCOMPARE(a.referenceDocument, b.referenceDocument);
  QCOMPARE(a.sampleOperator, b.sampleOperator);
  QCOMPARE(a.sampleId, b.sampleId);
  QCOMPARE(a.sampleDate, b.sampleDate);
  QCOMPARE(a.sampleMass.value, b.sampleMass.value);
  QCOMPARE(a.sampleMass.uncertainty, b.sampleMass.uncertainty);
  QCOMPARE(a.sampleVolume.value, b.sampleVolume.value);
  QCOMPARE(a.sampleVolume.uncertainty, b.sampleVolume.uncertainty);
  QCOMPARE(a.massUnit, b.massUnit);
  QCOMPARE(a.volumeUnit, b.volumeUnit);
  QCOMPARE(a.acquire, b.acquire);
  QCOMPARE(a.timePresetOn, b.timePresetOn);
  QCOMPARE(a.timePresetKind, b.timePresetKind);
  QCOMPARE(a.timePresetValue, b.timePresetValue);
  QCOMPARE(a.countsPresetOn, b.countsPresetOn);
  QCOMPARE(a.countsPresetParam1, b.countsPresetParam1);
  QCOMPARE(a.countsPresetParam2, b.countsPresetParam2);
  QCOMPARE(a.countsPresetParam3, b.countsPresetParam3);
  QCOMPARE(a.countsPresetFlag, b.countsPresetFlag);
  QCOMPARE(a.countsPresetIndex, b.countsPresetIndex);
  QCOMPARE(a.fullTemplate, b.fullTemplate);
  QCOMPARE(a.fullTemplateFile, b.fullTemplateFile);
  QCOMPARE(a.energyCalibrationFile, b.energyCalibrationFile);
  QCOMPARE(a.efficiencyFile, b.efficiencyFile);
  QCOMPARE(a.roiFile, b.roiFile);
  QCOMPARE(a.roiFileOnly, b.roiFileOnly);
  QCOMPARE(a.modelFile, b.modelFile);
  QCOMPARE(a.libraryFile, b.libraryFile);
  QCOMPARE(a.includeReport, b.includeReport);
  QCOMPARE(a.reportTemplate, b.reportTemplate);
  QCOMPARE(a.reportOption1, b.reportOption1);
  QCOMPARE(a.reportOption2, b.reportOption2);
  QCOMPARE(a.fileName, b.fileName);
  QCOMPARE(a.fileNameOption1, b.fileNameOption1);
  QCOMPARE(a.fileNameOption2, b.fileNameOption2);
  QCOMPARE(a.fileNameOption3, b.fileNameOption3);
  QCOMPARE(a.fileNameOption4, b.fileNameOption4);
  QCOMPARE(a.custom, b.custom);
}

// Answers the save dialog with a file and clicks Save.
void save(ProceduresDialog* d, ScriptedPrompts& p, const QString& file) {
  // The lambda copies the file name, so it holds its own value whenever the dialog runs. The cast
  // is unchecked and relies on the next dialog being a QFileDialog, so answers must be queued in
  // the order in which the dialogs appear.
  p.pushDialog(QDialog::Accepted,
               [file](QDialog* dialog) { static_cast<QFileDialog*>(dialog)->selectFile(file); });
  QTest::mouseClick(d->saveButton(), Qt::LeftButton);
}

// Works like save, but for the Load button. It reports nothing itself: whether the file was taken
// is for the caller to check.
void load(ProceduresDialog* d, ScriptedPrompts& p, const QString& file) {
  p.pushDialog(QDialog::Accepted,
               [file](QDialog* dialog) { static_cast<QFileDialog*>(dialog)->selectFile(file); });
  QTest::mouseClick(d->loadButton(), Qt::LeftButton);
}

}  // namespace

// Qt Test runs each private slot as a test of its own. A slot named after another with _data added
// supplies its rows, so readTimeRules and rights run once per row.
class FilesTest : public QObject {
  Q_OBJECT
 private slots:
  void roundTrip();
  void saveNames();
  void gxmlKeepsDocumentName();
  void readTimeRules_data();
  void readTimeRules();
  void unreadableFile();
  void relativeNames();
  void executeMode();
  void rights_data();
  void rights();
};

// Save, load into a fresh document, save: the same record and the same bytes.
void FilesTest::roundTrip() {
  ScopedPrompts prompts;
  Files files;
  // The micro sign takes two bytes in UTF-8, C2 B5, so a file written in a one-byte encoding fails
  // the byte search further down.
  const QString micro = QString::fromUtf8("\u00b5-Probe \u00b5g");
  void* doc = rectest::newDocument(files.path("spectrum.gxml"));
  ProceduresDialog* d = rectest::editor(doc);
  rectest::fillValid(d, files);
  rectest::Form form(d);
  rectest::Form* f = &form;
  f->lineEditProcOperator->setText(micro);
  f->lineEditProcSampleID->setText(micro);
  f->groupBoxProcAcq->setChecked(true);
  f->radioButtonProcAcqRT->setChecked(true);
  // The fraction here and the six digits of the counts below are there to be lost: a write that
  // rounds or shortens them makes the two records differ.
  f->doubleSpinBoxProcAcqTime->setValue(3600.5);
  f->checkBoxProcAcqCounts->setChecked(true);
  f->spinBoxProcAcqCounts->setValue(123456);
  f->groupBoxProcReport->setChecked(true);
  f->lineEditProcReportFile->setText(files.report);
  f->checkBoxProcReportSave->setChecked(true);
  f->checkBoxProcFileNameCustom->setChecked(true);
  f->lineEditProcFileNameCustom->setText("run A");
  // findData picks the entry by its unit code, 3, and not by its position, so the test does not
  // depend on the order of the list.
  f->comboBoxSampleMassUnits->setCurrentIndex(f->comboBoxSampleMassUnits->findData(3));
  const QString first = QDir(files.out).filePath("first.gpro");
  save(d, prompts.scripted, first);
  QVERIFY(d->isSaved());
  QVERIFY(QFileInfo(first).isFile());
  stProcedureData saved;
  // 0 means that the document holds a procedure. A document without one gives -13, as
  // unreadableFile expects.
  QCOMPARE(gxPROCGetData(doc, &saved), 0);
  QVERIFY(bytes(first).contains(micro.toUtf8()));
  // Procedure files do not keep the quantification settings file.
  saved.spareText = "quant.gqnt";
  // The record goes back with a value in spareText. Without one, the check that the file does not
  // contain it would pass for nothing.
  QCOMPARE(gxPROCSetData(doc, saved), 0);
  // This writes over the first file directly, with no dialog. It is this version that is loaded
  // and compared byte for byte below.
  QVERIFY(d->writeProcedureFile(first));
  QVERIFY(!bytes(first).contains("quant.gqnt"));

  // The second document starts without a procedure, so whatever it holds after the load has come
  // from the file.
  void* fresh = rectest::newDocument(files.path("other.gxml"));
  ProceduresDialog* e = rectest::editor(fresh);
  load(e, prompts.scripted, first);
  QVERIFY(e->isSaved());
  stProcedureData loaded;
  QCOMPARE(gxPROCGetData(fresh, &loaded), 0);
  compareRecords(loaded, saved);
  // The saved record still carries quant.gqnt at this point, which is why compareRecords leaves
  // spareText out and the field is checked apart.
  QVERIFY(loaded.spareText.isEmpty());
  QCOMPARE(rectest::Form(e).lineEditProcOperator->text(), micro);
  QCOMPARE(rectest::Form(e).comboBoxSampleMassUnits->currentData().toInt(), 3);
  // fillValid enters a mass of 100, and in unit 3 it reads 1.000E+08, a factor of 10^6. The loaded
  // form must therefore show the number that belongs to the loaded unit.
  QCOMPARE(rectest::Form(e).lineEditSampleMass->text(), QString("1.000E+08"));
  const QString second = QDir(files.out).filePath("second.gpro");
  QVERIFY(e->writeProcedureFile(second));
  // The two documents have different file names, so equal bytes also show that neither name finds
  // its way into a procedure file.
  QCOMPARE(bytes(second), bytes(first));
  // Execute right after the load stores nothing new and closes.
  QSignalSpy changed(e, &ProceduresDialog::currentDocChanged);
  QTest::mouseClick(e->executeButton(), Qt::LeftButton);
  QCOMPARE(e->result(), int(QDialog::Accepted));
  // The spy was attached after the load, so it counts just what Execute itself emits.
  QCOMPARE(changed.count(), 0);
  delete e;
  delete d;
  rectest::freeDocument(fresh);
  rectest::freeDocument(doc);
}

// Checks the name that the save dialog proposes and the one that the file gets in the end. The
// proposal is the procedure name with its blanks turned into underscores. The chosen names
// "results.xml" and "results" both lead to results.gpro, so the second save meets the file of the
// first.
void FilesTest::saveNames() {
  ScopedPrompts prompts;
  rectest::Editing x;
  const Files& files = x.files;
  void* doc = x.doc;
  ProceduresDialog* d = x.d;
  rectest::fillValid(d, files);
  rectest::Form(d).lineEditProcName->setText("My proc 1");
  QString proposed;
  prompts.scripted.pushDialog(QDialog::Accepted, [&](QDialog* dialog) {
    auto* fd = static_cast<QFileDialog*>(dialog);
    // The proposal has to be read before selectFile replaces the selection. value(0) gives an
    // empty string if nothing is selected, so a missing proposal fails the comparison below
    // instead of reading past the end of the list.
    proposed = fd->selectedFiles().value(0);
    // The extension is replaced and not appended: results.xml must become results.gpro, and no
    // results.xml may be left behind.
    fd->selectFile(QDir(files.out).filePath("results.xml"));
  });
  QTest::mouseClick(d->saveButton(), Qt::LeftButton);
  QCOMPARE(QFileInfo(proposed).fileName(), QString("My_proc_1.gpro"));
  QVERIFY(QFileInfo(QDir(files.out).filePath("results.gpro")).isFile());
  QVERIFY(!QFileInfo::exists(QDir(files.out).filePath("results.xml")));
  // A second save over it asks first; Yes replaces it.
  prompts.scripted.pushDialog(QDialog::Accepted, [&](QDialog* dialog) {
    static_cast<QFileDialog*>(dialog)->selectFile(QDir(files.out).filePath("results"));
  });
  prompts.scripted.pushButton(QMessageBox::Yes);
  // The first save has already filled the log. Clearing it leaves the queued answers in place and
  // makes the count of 2 below cover the second save alone: the file dialog first, then the
  // question at index 1.
  prompts.scripted.clearAsked();
  QTest::mouseClick(d->saveButton(), Qt::LeftButton);
  QCOMPARE(prompts.scripted.asked().size(), 2);
  QVERIFY(prompts.scripted.asked()[1].text.startsWith("File already exists..."));
  QString name;
  gxDOCGetFileName(doc, &name);
  // Saving a procedure does not rename the document, which still goes by the name of its spectrum
  // file.
  QCOMPARE(name, files.path("spectrum.gxml"));
}

// A whole document read for its procedure leaves the active document's own
// name, so that its next save does not overwrite the other file.
void FilesTest::gxmlKeepsDocumentName() {
  ScopedPrompts prompts;
  Files files;
  void* other = rectest::newDocument();
  stProcedureData p;
  p.id = "From a document";
  p.sampleId = "D-7";
  QCOMPARE(gxPROCSetData(other, p), 0);
  const QString otherFile = files.path("whole.gxml");
  QCOMPARE(gxWriteGXML(other, otherFile, 0xFFFFFFFFu), 0);
  // The writing document is gone before the read begins, so the identifier found later can come
  // only from the file.
  rectest::freeDocument(other);

  const QString own = files.path("mine.gxml");
  void* doc = rectest::newDocument(own);
  ProceduresDialog* d = rectest::editor(doc);
  // The open dialog shows the identifier of the highlighted file.
  QStringList shown;
  prompts.scripted.pushDialog(QDialog::Accepted, [&](QDialog* dialog) {
    auto* fd = static_cast<ExtFileDialog*>(dialog);
    for (const QString& f : {files.text, otherFile}) {
      // Emitting currentChanged by hand plays the user moving through the file list. The text is
      // read straight after, so the dialog has to update it within the signal call.
      emit fd->currentChanged(f);
      shown << fd->lineEditText();
    }
    fd->selectFile(otherFile);
  });
  QTest::mouseClick(d->loadButton(), Qt::LeftButton);
  // The texts follow the order of the loop: the file without a procedure gives the fallback text,
  // and the whole document gives its procedure's identifier.
  QCOMPARE(shown, QStringList({"Not a procedure file", "From a document"}));
  QString name;
  QCOMPARE(gxDOCGetFileName(doc, &name), 0);
  QCOMPARE(name, own);
  stProcedureData loaded;
  QCOMPARE(gxPROCGetData(doc, &loaded), 0);
  QCOMPARE(loaded.id, QString("From a document"));
  QCOMPARE(rectest::Form(d).lineEditProcName->text(), QString("From a document"));
  delete d;
  rectest::freeDocument(doc);
}

// A row holds the XML for the sample and acquisition parts, and then either a field with its
// expected value or the text of a refusal. Rows with a refusal leave the field empty and the value
// at 0, because readTimeRules returns before it uses them.
void FilesTest::readTimeRules_data() {
  QTest::addColumn<QByteArray>("sample");
  QTest::addColumn<QByteArray>("acquisition");
  QTest::addColumn<QString>("field");
  QTest::addColumn<double>("expected");
  QTest::addColumn<QString>("refusal");  // empty: the file is read
  const QByteArray good =
      "<MASS UNIT=\"1\">2.0E+03 1.0E+01</MASS><VOLUME UNIT=\"4\">1.0E+03 5.0E+00</VOLUME>";
  const QByteArray acq =
      "<ACQUIRE>1</ACQUIRE><TIMEPRESET>1 1 60</TIMEPRESET><COUNTSPRESET>1 500 10 90 0 "
      "0</COUNTSPRESET>";
  QTest::newRow("as written: mass") << good << acq << "mass" << 2000.0 << "";
  QTest::newRow("as written: mass unit") << good << acq << "massUnit" << 1.0 << "";
  // In "1 500 10 90 0 0" the region starts at 10 and ends at 90. The end is the fourth number of
  // the element and arrives in countsPresetParam3.
  QTest::newRow("as written: region end") << good << acq << "end" << 90.0 << "";
  // Values a procedure may not hold refuse the file: read as defaults, they
  // would run another procedure than the one the file names.
  QTest::newRow("negative mass") << QByteArray("<MASS UNIT=\"0\">-2.0E+03 1.0E+01</MASS>") << acq
                                 << "" << 0.0
                                 << "the value of the procedure's sample mass is -2.0E+03";
  QTest::newRow("UNIT 7") << QByteArray("<MASS UNIT=\"7\">2.0E+03 1.0E+01</MASS>") << acq << ""
                          << 0.0 << "the procedure's mass unit is 7";
  // The good sample above has volume unit 4 and is read, so 5 is the first value past the upper
  // bound.
  QTest::newRow("volume UNIT 5") << QByteArray("<VOLUME UNIT=\"5\">2.0E+00 0.0E+00</VOLUME>") << acq
                                 << "" << 0.0 << "the procedure's volume unit is 5";
  // The kind is the second number of TIMEPRESET. The good rows have 1 there and are read; 2 is the
  // first value past the range.
  QTest::newRow("time mode 2")
      << good
      << QByteArray("<TIMEPRESET>1 2 60</TIMEPRESET><COUNTSPRESET>1 500 10 90 0 0</COUNTSPRESET>")
      << "" << 0.0 << "the kind of the procedure's time preset is 2, not 0 or 1";
  // The end must lie strictly above the start: 40 with a start of 40 is refused, just as 30 is in
  // the next row, while 90 with a start of 10 is read.
  QTest::newRow("region end = start")
      << good
      << QByteArray("<TIMEPRESET>1 0 60</TIMEPRESET><COUNTSPRESET>1 500 40 40 0 0</COUNTSPRESET>")
      << "" << 0.0 << "the last channel of the procedure's counts preset is 40, not above 40";
  QTest::newRow("region end < start")
      << good
      << QByteArray("<TIMEPRESET>1 0 60</TIMEPRESET><COUNTSPRESET>1 500 40 30 0 0</COUNTSPRESET>")
      << "" << 0.0 << "the last channel of the procedure's counts preset is 30, not above 40";
}

// The form shows a procedure file as it is; one holding a value out of its
// range is refused with the field and the value, and the form stays.
void FilesTest::readTimeRules() {
  ScopedPrompts prompts;
  QFETCH(QByteArray, sample);
  QFETCH(QByteArray, acquisition);
  QFETCH(QString, field);
  QFETCH(double, expected);
  QFETCH(QString, refusal);
  Files files;
  const QString file = files.path("rules.gpro");
  writeText(file,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TOVRIN><PROCEDURE PROC_ID=\" Rules \">"
            "<PROC_SAMPLE><ID>R-1</ID>" +
                sample + "</PROC_SAMPLE><PROC_ACQ>" + acquisition +
                "</PROC_ACQ></PROCEDURE></TOVRIN>\n");
  // The braces matter: with round brackets around QString() this line would declare a function and
  // not an object.
  rectest::Editing x{QString()};
  void* doc = x.doc;
  ProceduresDialog* d = x.d;
  // A refused row ends here. The checks of record and form below are for rows whose file is read.
  if (!refusal.isEmpty()) {
    QVERIFY(!d->readProcedureFile(file));
    QVERIFY2(prompts.scripted.asked().last().text.contains(file + ": " + refusal),
             qPrintable(prompts.scripted.asked().last().text));
    return;
  }
  QVERIFY(d->readProcedureFile(file));
  stProcedureData p;
  QCOMPARE(gxPROCGetData(doc, &p), 0);
  // The file has PROC_ID=" Rules " with a blank on either side, so the read must trim the
  // identifier.
  QCOMPARE(p.id, QString("Rules"));
  // The map lets a row name its field as text. value() gives 0.0 for a name that is not in the
  // map, so a misspelt field fails the comparison unless the row expects 0.
  const QMap<QString, double> got{
      {"mass", p.sampleMass.value},   {"massUnc", p.sampleMass.uncertainty},
      {"massUnit", p.massUnit},       {"volumeUnit", p.volumeUnit},
      {"timeMode", p.timePresetKind}, {"end", p.countsPresetParam3}};
  QCOMPARE(got.value(field), expected);
  rectest::Form form(d);
  rectest::Form* f = &form;
  // Some fields also have a widget, and the widget must agree with the record. Kind 0 of the time
  // preset belongs to the LT button.
  if (field == "end") QCOMPARE(double(f->spinBoxProcAcqCountsChnEnd->value()), expected);
  if (field == "timeMode") QCOMPARE(f->radioButtonProcAcqLT->isChecked(), expected == 0.0);
  if (field == "massUnit")
    QCOMPARE(double(f->comboBoxSampleMassUnits->currentData().toInt()), expected);
}

// A file that cannot be read changes neither the document nor the form.
void FilesTest::unreadableFile() {
  ScopedPrompts prompts;
  Files files;
  void* doc = rectest::newDocument(files.path("spectrum.gxml"));
  stProcedureData p;
  p.id = "Kept";
  // The record is stored before the editor opens, so the form starts out from it. "Kept" is then
  // the value to look for in both places after each failed read.
  gxPROCSetData(doc, p);
  ProceduresDialog* d = rectest::editor(doc);
  QSignalSpy changed(d, &ProceduresDialog::currentDocChanged);
  const QString cut = files.path("cut.gpro");
  // The text breaks off inside a tag, but PROC_ID="New" is complete before the break. A reader
  // that passes values on as it meets them would put "New" into the document.
  writeText(cut, "<?xml version=\"1.0\"?><TOVRIN><PROCEDURE PROC_ID=\"New\"><PROC_SAM");
  // Three ways to fail: XML that breaks off, a file that does not exist, and files.folder in place
  // of a file. The log is cleared in each round, so each failure must show exactly one box.
  for (const QString& bad : {cut, files.path("missing.gpro"), files.folder}) {
    prompts.scripted.clearAsked();
    QVERIFY(!d->readProcedureFile(bad));
    QCOMPARE(prompts.scripted.asked().size(), 1);
    QCOMPARE(prompts.scripted.asked()[0].text, QString("Procedure data cannot be load..."));
  }
  // A number out of its range refuses the file too, naming it.
  const QString odd = files.path("odd.gpro");
  // This XML is complete; just the number is wrong. Comparisons with nan are false, so a range
  // check that refuses what is too small or too large would let it through. It has to be caught in
  // its own right.
  writeText(odd,
            "<?xml version=\"1.0\"?><TOVRIN><PROCEDURE PROC_ID=\"New\"><PROC_ACQ>"
            "<ACQUIRE>nan</ACQUIRE></PROC_ACQ></PROCEDURE></TOVRIN>");
  prompts.scripted.clearAsked();
  QVERIFY(!d->readProcedureFile(odd));
  QVERIFY2(prompts.scripted.asked()[0].text.contains(odd + ": the procedure's acquire flag is nan"),
           qPrintable(prompts.scripted.asked()[0].text));
  stProcedureData still;
  QCOMPARE(gxPROCGetData(doc, &still), 0);
  QCOMPARE(still.id, QString("Kept"));
  QCOMPARE(rectest::Form(d).lineEditProcName->text(), QString("Kept"));
  // No signal may have come from the four refused reads, the three of the loop and odd.gpro.
  QCOMPARE(changed.count(), 0);
  // A document without a procedure section clears the document's record and
  // leaves the form.
  const QString none = files.path("none.gxml");
  void* empty = rectest::newDocument();
  QCOMPARE(gxWriteGXML(empty, none, 0xFFFFFFFFu), 0);
  rectest::freeDocument(empty);
  QVERIFY(d->readProcedureFile(none));
  // The read counts as a success here, so document and form now differ: the document has no
  // procedure and gives -13, while the form still shows "Kept".
  QCOMPARE(gxPROCGetData(doc, &still), -13);
  QCOMPARE(rectest::Form(d).lineEditProcName->text(), QString("Kept"));
  delete d;
  rectest::freeDocument(doc);
}

// Relative names are taken from the procedure file's folder, whatever the
// current folder; saved elsewhere they become absolute.
void FilesTest::relativeNames() {
  ScopedPrompts prompts;
  Files files;
  const QString file = files.path("relative.gpro");
  writeText(file,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TOVRIN><PROCEDURE PROC_ID=\"Rel\">"
            "<PROC_SAMPLE><ID>R-1</ID><MASS UNIT=\"0\">1.0E+01 0.0E+00</MASS><VOLUME "
            "UNIT=\"0\">1.0E+01 0.0E+00</VOLUME>"
            "</PROC_SAMPLE><PROC_TEMPLATES "
            "FULL=\"0\"><ECAL_FILE>cal.gcal</ECAL_FILE><EFF_FILE>eff.geff</EFF_FILE>"
            "<ROI_FILE "
            "ONLY=\"1\">manual.groi</ROI_FILE><MODEL_FILE>model.gmod</"
            "MODEL_FILE><LIB_FILE>lines.grad</LIB_FILE>"
            "</PROC_TEMPLATES><PROC_FILENAME><OPTIONS>1 1 1 "
            "0</OPTIONS></PROC_FILENAME></PROCEDURE></TOVRIN>\n");
  const QString cwd = QDir::currentPath();
  QTemporaryDir elsewhere;
  // The current folder becomes a new, empty one, so a name looked up from there would not be
  // found.
  QVERIFY(QDir::setCurrent(elsewhere.path()));
  rectest::Editing x{QString()};
  void* doc = x.doc;
  ProceduresDialog* d = x.d;
  QVERIFY(d->readProcedureFile(file));
  rectest::Form form(d);
  rectest::Form* f = &form;
  QCOMPARE(f->lineEditProcCalibEnFwhmFile->text(), QString("cal.gcal"));
  // Red text is how the form marks a value that it does not accept. The field shows the bare name,
  // yet the file was found beside relative.gpro.
  QVERIFY(f->lineEditProcCalibEnFwhmFile->palette().color(QPalette::Text) != QColor(Qt::red));
  QVERIFY(f->groupBoxProcSample->isEnabled());
  // The attribute ONLY="1" of ROI_FILE arrives in the form as this check box.
  QVERIFY(f->checkBoxProcModelROIs->isChecked());
  // The file names no output folder, and Execute asks about an empty one. With the folder filled
  // in, the file dialog is the one prompt to answer.
  f->lineEditProcFileNamePath->setText(files.out);
  const QString moved = QDir(files.out).filePath("moved.gpro");
  save(d, prompts.scripted, moved);
  stProcedureData p;
  QCOMPARE(gxPROCGetData(doc, &p), 0);
  // The document's own record takes the full names too, not just the file that was written.
  QCOMPARE(p.energyCalibrationFile, files.calibration);
  QCOMPARE(p.efficiencyFile, files.efficiency);
  QCOMPARE(p.roiFile, files.rois);
  QCOMPARE(p.libraryFile, files.library);
  QVERIFY(bytes(moved).contains(files.calibration.toUtf8()));
  // The current folder belongs to the whole process, so it goes back for the tests that follow. It
  // must also happen before elsewhere is destroyed at the end of the function, or the process
  // would sit in a deleted folder.
  QVERIFY(QDir::setCurrent(cwd));
}

// Checks execute mode, which asks for the sample and hides most of the procedure. The first dialog
// works on a document without a procedure, the second on one whose procedure names an efficiency
// file.
void FilesTest::executeMode() {
  ScopedPrompts prompts;
  Files files;
  // Without a stored geometry the dialog opens at its default size, which the width check needs.
  // It also means that the key found after the block was written by this dialog.
  VelotraSettings().remove("preferences/proceduresdialog/geometryForSample");
  void* doc = rectest::newDocument(files.path("spectrum.gxml"));
  {
    ProceduresDialog* d = rectest::editor(doc, true, true);
    rectest::Form form(d);
    rectest::Form* f = &form;
    // The widgets are of different classes, so the list has to spell out QWidget* as its type; a
    // bare list would give no common one.
    for (QWidget* w : std::initializer_list<QWidget*>{
             f->groupBoxProcGeneral, f->groupBoxProcAcq, f->groupBoxProcFileName,
             f->lineEditProcQuantifyEffFile, f->buttonBoxProcLoadSave})
      QVERIFY(w->isHidden());
    QVERIFY(!f->groupBoxProcSample->isHidden());
    // 300 pixels wide unless the layout needs more.
    QCOMPARE(d->width(), qMax(300, d->minimumSizeHint().width()));
    // No procedure is stored yet, so there is no efficiency file to find. The check returns false
    // and tells the user in one box.
    QVERIFY(!d->checkEfficiencyFile());
    QCOMPARE(prompts.scripted.asked().size(), 1);
    QVERIFY(prompts.scripted.asked()[0].text.startsWith(
        "Procedure is missing a valid efficiency calibration file..."));
    // The dialog is closed before it is deleted, and by the end of the block its geometry has to
    // be in the settings.
    d->close();
    delete d;
  }
  QVERIFY(VelotraSettings().contains("preferences/proceduresdialog/geometryForSample"));
  // With a stored procedure that names an efficiency file, Execute checks
  // and stores the sample.
  stProcedureData p;
  p.id = "Run";
  p.fullTemplate = false;
  p.energyCalibrationFile = files.calibration;
  p.modelFile = files.model;
  p.efficiencyFile = files.efficiency;
  p.libraryFile = files.library;
  p.fileName = QDir(files.out).filePath("x.gpro");
  gxPROCSetData(doc, p);
  ProceduresDialog* d = rectest::editor(doc, true, true);
  QVERIFY(d->checkEfficiencyFile());
  rectest::Form form(d);
  rectest::Form* f = &form;
  f->lineEditProcSampleID->setText("E-1");
  rectest::type(f->lineEditSampleMass, "5");
  rectest::type(f->lineEditSampleVolume, "2");
  // A day back keeps the date out of the future, which the editor refuses.
  f->dateTimeEditProcSampleDateTime->setDateTime(QDateTime::currentDateTime().addDays(-1));
  // The spy is attached after the ID is typed, so the one signal counted below comes from Execute
  // and not from editing the field.
  QSignalSpy ids(d, &ProceduresDialog::sampleIDChanged);
  QTest::mouseClick(d->executeButton(), Qt::LeftButton);
  QCOMPARE(d->result(), int(QDialog::Accepted));
  QCOMPARE(ids.count(), 1);
  QCOMPARE(rectest::sampleOf(doc).id, QString("E-1"));
  // The typed mass of 5 over the typed volume of 2 gives 2.5.
  QCOMPARE(rectest::sampleOf(doc).density, 2.5);
  delete d;
  rectest::freeDocument(doc);
}

// missing works as a code: -1 gives no rights at all, 0 gives all of them, and a larger number is
// the one right to take away. tip is the tooltip of the control that this right governs.
void FilesTest::rights_data() {
  QTest::addColumn<bool>("support");
  QTest::addColumn<int>("missing");
  QTest::addColumn<bool>("edit");
  QTest::addColumn<bool>("saveButton");
  QTest::addColumn<bool>("execute");
  QTest::addColumn<QString>("tip");
  // With users support off the rights do not count: none is given, and the controls are still
  // enabled.
  QTest::newRow("support off, no rights at all") << false << -1 << true << true << true << "";
  QTest::newRow("on, all rights") << true << 0 << true << true << true << "";
  QTest::newRow("on, without 61") << true << 61 << false << true << true
                                  << "You do not have privileges to edit procedures.";
  QTest::newRow("on, without 4") << true << 4 << true << false << true
                                 << "You do not have privileges to save data into files.";
  QTest::newRow("on, without 62") << true << 62 << true << true << false
                                  << "You do not have privileges to execute procedures.";
}

// Turns a row into three words of rights, opens the editor with them and checks which controls are
// enabled.
void FilesTest::rights() {
  ScopedPrompts prompts;
  QFETCH(bool, support);
  QFETCH(int, missing);
  QFETCH(bool, edit);
  QFETCH(bool, saveButton);
  QFETCH(bool, execute);
  QFETCH(QString, tip);
  // The dialog follows the program's users-support state, as set at start.
  userSession().applyUsersSupport(support);
  uint32_t words[3] = {rectest::kAll0, rectest::kAll1, rectest::kAll2};
  // Right n is bit n % 32 of word n / 32. So 61 is bit 29 of words[1], 62 is bit 30 of the same
  // word, and 4 is bit 4 of words[0]. A missing value of 0 enters neither branch and leaves all
  // rights in place.
  if (missing < 0)
    words[0] = words[1] = words[2] = 0;
  else if (missing > 0)
    words[missing / 32] &= ~(1u << (missing % 32));
  void* doc = rectest::newDocument();
  ProceduresDialog* d = rectest::editor(doc, false, false, words[0], words[1], words[2]);
  rectest::Form form(d);
  rectest::Form* f = &form;
  f->lineEditProcName->setText("Named");
  QCOMPARE(f->groupBoxProcGeneral->isEnabled(), edit);
  QCOMPARE(f->groupBoxProcFileName->isEnabled(), edit);
  // The widget around the sample group may be disabled only when the quantification group is
  // disabled as well.
  QVERIFY(f->groupBoxProcSample->parentWidget()->isEnabled() ||
          !f->groupBoxProcQuantification->isEnabled());
  QCOMPARE(d->saveButton()->isEnabled(), saveButton);
  QCOMPARE(d->executeButton()->isEnabled(), execute);
  // A tooltip is compared just for a control that the row disables. Rows that disable nothing have
  // an empty tip, which is never looked at.
  if (!edit) QCOMPARE(f->groupBoxProcGeneral->toolTip(), tip);
  if (!saveButton) QCOMPARE(d->saveButton()->toolTip(), tip);
  if (!execute) QCOMPARE(d->executeButton()->toolTip(), tip);
  delete d;
  rectest::freeDocument(doc);
  // Support is switched off again, so that the session is left in the same state whichever row
  // ran.
  userSession().applyUsersSupport(false);
}

// The include after this line brings in the meta-object code of FilesTest, which is needed because
// a class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(FilesTest)
#include "test_procedure_files.moc"
