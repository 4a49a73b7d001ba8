// The editor's checks before a procedure is stored: each case changes one
// thing of a form that passes, clicks Execute and looks at what was asked,
// the error list, the outcome, the focus and the document's sample.
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <functional>

#include "ProceduresDialog.h"
#include "Prompts.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_records.h"

using rectest::Files;

namespace {

using Change = std::function<void(rectest::Form*, const Files&)>;

// Checks the editor through a table of cases and three single tests. An entry of the table pairs a
// change to the form with the answers to give and the outcome to expect. validate_data hands out
// the indexes, and validate builds a new document and dialog for each, so no case sees the changes
// of another. Answers are queued before the click, because the click runs through the boxes to the
// end. The single tests cover what the table does not: the save dialog, the stored density, and
// the repair of the file name options.
struct Case {
  // Names the data row, and validate also compares it to pick extra checks. Renaming a case in one
  // place only would drop those checks without an error.
  const char* name;
  // Applied after fillValid, so it overrides values that would pass.
  Change change;
  // The box with the error list needs no entry here: the cases that expect it leave this empty.
  QList<QMessageBox::StandardButton> answers;  // for the questions, in order
  // Acceptance goes together with two more results in validate: the document then holds a
  // procedure, and currentDocChanged has been emitted exactly once.
  bool accepted;
  QStringList errors;     // the warning's entries, without "- "
  QStringList questions;  // first words of every box shown, in order
  // Empty means that the focus is not checked, not that no field has it.
  QString focus;          // object name of the focused field after a refusal
  // Two accepted cases still have false here: the one with a full template and the one that goes
  // on without an efficiency file.
  bool sampleWritten;     // the document's sample takes the form's
};

// This text and the next are entries of the error list and are compared whole. The ones ending in
// dots are first lines of boxes.
const QString kCal = QStringLiteral("Missing or not valid energy/FWHM calibration filename");
const QString kModel = QStringLiteral("Missing or not valid analysis model filename");
const QString kLibQ = QStringLiteral("Missing or not valid radiations library filename...");
const QString kEffQ = QStringLiteral("Missing or not valid efficiency calibration filename...");
const QString kOutQ = QStringLiteral("Missing or not valid output location path...");
const QString kList = QStringLiteral("Procedure data cannot be set...");

// The table is built on the first call and then kept, so the reference that validate takes into it
// stays valid, and an index means the same entry in both functions.
const QList<Case>& cases() {
  using B = QMessageBox::StandardButton;
  static const QList<Case> all = {
      {"valid", [](rectest::Form*, const Files&) {}, {}, true, {}, {}, {}, true},
      {"empty name",
       [](rectest::Form* f, const Files&) { f->lineEditProcName->setText("  "); },
       {},
       false,
       {"Not valid procedure name"},
       {kList},
       "lineEditProcName",
       false},
      {"empty name and no library: no question",
       [](rectest::Form* f, const Files&) {
         // Two things are wrong here, but just the error list appears. The library question comes
         // up only once there are no errors.
         f->lineEditProcName->clear();
         f->lineEditProcLibFile->clear();
       },
       {},
       false,
       {"Not valid procedure name"},
       {kList},
       "lineEditProcName",
       false},
      {"full template valid",
       [](rectest::Form* f, const Files& x) {
         f->groupBoxProcFullTemplate->setChecked(true);
         f->lineEditProcFullTemplateFile->setText(x.fullTemplate);
         // With a full template, an empty efficiency file raises no question.
         f->lineEditProcQuantifyEffFile->clear();
       },
       {},
       true,
       {},
       {},
       {},
       false},
      {"full template missing",
       [](rectest::Form* f, const Files& x) {
         f->groupBoxProcFullTemplate->setChecked(true);
         f->lineEditProcFullTemplateFile->setText(x.path("gone.gxml"));
       },
       {},
       false,
       {"Not valid full template filename"},
       {kList},
       "lineEditProcFullTemplateFile",
       false},
      {"calibration missing",
       [](rectest::Form* f, const Files& x) {
         // A name that leads to no file and an empty name, as in the next case, give the same
         // entry.
         f->lineEditProcCalibEnFwhmFile->setText(x.path("gone.gcal"));
       },
       {},
       false,
       {kCal},
       {kList},
       "lineEditProcCalibEnFwhmFile",
       false},
      {"calibration empty",
       [](rectest::Form* f, const Files&) { f->lineEditProcCalibEnFwhmFile->clear(); },
       {},
       false,
       {kCal},
       {kList},
       "lineEditProcCalibEnFwhmFile",
       false},
      {"model missing",
       [](rectest::Form* f, const Files& x) {
         f->lineEditProcModelAnalysis->setText(x.path("gone.gmod"));
       },
       {},
       false,
       {kModel},
       {kList},
       "lineEditProcModelAnalysis",
       false},
      {"ROIs invalid",
       [](rectest::Form* f, const Files& x) {
         // A ROI file may be left out, as the next case shows, but one that is named has to exist.
         f->lineEditProcModelROIs->setText(x.path("gone.groi"));
       },
       {},
       false,
       {"Not valid ROIs filename"},
       {kList},
       "lineEditProcModelROIs",
       false},
      {"no ROI file is fine",
       [](rectest::Form* f, const Files&) { f->lineEditProcModelROIs->clear(); },
       {},
       true,
       {},
       {},
       {},
       true},
      {"library missing, Yes",
       [](rectest::Form* f, const Files& x) {
         // Yes goes on without the library, and validate checks that the stored name is then
         // empty.
         f->lineEditProcLibFile->setText(x.path("gone.grad"));
       },
       {B::Yes},
       true,
       {},
       {kLibQ},
       {},
       true},
      {"library missing, No",
       [](rectest::Form* f, const Files&) { f->lineEditProcLibFile->clear(); },
       {B::No},
       false,
       {},
       {kLibQ},
       {},
       false},
      {"efficiency missing, Yes: no sample",
       [](rectest::Form* f, const Files&) {
         f->lineEditProcQuantifyEffFile->clear();
         f->lineEditProcSampleID->clear();  // would be an error if the sample were taken
       },
       {B::Yes},
       true,
       {},
       {kEffQ},
       {},
       false},
      {"efficiency missing, No",
       [](rectest::Form* f, const Files&) { f->lineEditProcQuantifyEffFile->clear(); },
       {B::No},
       false,
       {},
       {kEffQ},
       {},
       false},
      {"sample ID empty",
       [](rectest::Form* f, const Files&) { f->lineEditProcSampleID->setText(" "); },
       {},
       false,
       {"Not valid sample ID"},
       {kList},
       "lineEditProcSampleID",
       false},
      {"date a minute ahead",
       [](rectest::Form* f, const Files&) {
         // A full minute stays ahead of the clock even if the seconds are cut off: at 12:00:59 the
         // date is 12:01:59, and 12:01:00 is still in the future.
         f->dateTimeEditProcSampleDateTime->setDateTime(QDateTime::currentDateTime().addSecs(60));
       },
       {},
       false,
       {"Not valid sample date/time"},
       {kList},
       "dateTimeEditProcSampleDateTime",
       false},
      {"mass 0",
       [](rectest::Form* f, const Files&) { rectest::type(f->lineEditSampleMass, "0"); },
       {},
       false,
       {"Not valid sample mass"},
       {kList},
       "lineEditSampleMass",
       false},
      {"volume 0",
       [](rectest::Form* f, const Files&) { rectest::type(f->lineEditSampleVolume, "0"); },
       {},
       false,
       {"Not valid sample volume"},
       {kList},
       "lineEditSampleVolume",
       false},
      {"two errors, in order",
       [](rectest::Form* f, const Files&) {
         // The entries come in the order of the checks, calibration before sample, and the focus
         // goes to the field of the first one.
         f->lineEditProcCalibEnFwhmFile->clear();
         rectest::type(f->lineEditSampleMass, "0");
       },
       {},
       false,
       {kCal, "Not valid sample mass"},
       {kList},
       "lineEditProcCalibEnFwhmFile",
       false},
      {"report template missing",
       [](rectest::Form* f, const Files& x) {
         f->groupBoxProcReport->setChecked(true);
         f->lineEditProcReportFile->setText(x.path("gone.grep"));
       },
       {},
       false,
       {"Missing or not valid report template filename"},
       {kList},
       "lineEditProcReportFile",
       false},
      {"report template valid",
       [](rectest::Form* f, const Files& x) {
         f->groupBoxProcReport->setChecked(true);
         f->lineEditProcReportFile->setText(x.report);
       },
       {},
       true,
       {},
       {},
       {},
       true},
      {"output folder missing, Yes",
       [](rectest::Form* f, const Files& x) {
         // Yes puts the Reports folder of the settings, which validate sets to files.out, in place
         // of the missing one.
         f->lineEditProcFileNamePath->setText(x.path("nowhere"));
       },
       {B::Yes},
       true,
       {},
       {kOutQ},
       {},
       true},
      {"output folder empty, No",
       [](rectest::Form* f, const Files&) { f->lineEditProcFileNamePath->clear(); },
       {B::No},
       false,
       {},
       {kOutQ},
       "lineEditProcFileNamePath",
       false},
      {"no stamp",
       [](rectest::Form* f, const Files&) {
         // With all four parts off there is nothing to build a file name from. This brings up a
         // box of its own and not an entry in the error list.
         for (QCheckBox* b : {f->checkBoxProcFileNameID, f->checkBoxProcFileNameDate,
                              f->checkBoxProcFileNameTime, f->checkBoxProcFileNameCustom})
           b->setChecked(false);
       },
       {},
       false,
       {},
       {"Procedure filename structure..."},
       {},
       false},
  };
  return all;
}

// Just the first line of a box is compared with the table, so the text below it can vary with file
// names and the like.
QString firstLine(const QString& t) { return t.section(QLatin1Char('\n'), 0, 0); }

}  // namespace

class ValidationTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs this once before the other tests, so the setting is in place for all of them.
  void initTestCase() {
    VelotraSettings s;
    s.setValue("default_saving_dirs/useStructure", true);
  }
  void validate_data();
  void validate();
  void cancelledSaveWritesNothing();
  void densityAndStoredSample();
  void noStampRepairsOptions();
};

// A row carries an index and not the Case itself, which spares Case from being made known to Qt's
// meta-type system.
void ValidationTest::validate_data() {
  QTest::addColumn<int>("index");
  for (int i = 0; i < cases().size(); ++i) QTest::newRow(cases()[i].name) << i;
}

void ValidationTest::validate() {
  ScopedPrompts prompts;
  QFETCH(int, index);
  const Case& c = cases()[index];
  Files files;
  // Written for each row, because files is new each time.
  VelotraSettings().setValue("default_saving_dirs/Reports", files.out);
  void* doc = rectest::newDocument(files.path("spectrum.gxml"));
  // The document gets an old sample first. Without it, a refused case that wrongly wrote or
  // cleared the sample would be harder to tell from one that left it alone.
  rectest::setOldSample(doc);
  const rectest::Sample before = rectest::sampleOf(doc);
  ProceduresDialog* d = rectest::editor(doc);
  QSignalSpy changed(d, &ProceduresDialog::currentDocChanged);
  rectest::fillValid(d, files);
  rectest::Form form(d);
  c.change(&form, files);

  for (auto b : c.answers) prompts.scripted.pushButton(b);
  QTest::mouseClick(d->executeButton(), Qt::LeftButton);

  QStringList shown, warning;
  for (const auto& a : prompts.scripted.asked()) {
    // File dialogs are logged as well, with the kind "exec". Just message boxes belong in this
    // comparison.
    if (a.kind != "message") continue;
    shown << firstLine(a.text);
    // The text of the warning is its heading, one more line and then one "- " entry to a line.
    // mid(2) drops the first two, so "two errors, in order" leaves two entries.
    if (firstLine(a.text) == kList)
      for (const QString& line : a.text.split('\n').mid(2)) warning << line;
  }
  QCOMPARE(shown, c.questions);
  QStringList expected;
  for (const QString& e : c.errors) expected << "- " + e;
  QCOMPARE(warning, expected);
  QCOMPARE(d->result() == QDialog::Accepted, c.accepted);
  // focusWidget gives the field that would have the focus once the window is active, so the check
  // does not need an active window.
  if (!c.focus.isEmpty()) {
    QVERIFY(d->focusWidget());
    QCOMPARE(d->focusWidget()->objectName(), c.focus);
  }
  stProcedureData stored;
  // The document starts without a procedure, so a refused case must still find none.
  const bool hasProcedure = gxPROCGetData(doc, &stored) == 0;
  QCOMPARE(hasProcedure, c.accepted);
  QCOMPARE(changed.count(), c.accepted ? 1 : 0);
  const rectest::Sample after = rectest::sampleOf(doc);
  if (c.sampleWritten) {
    // These are the values that fillValid put into the form, so the old sample has been replaced.
    QCOMPARE(after.id, QString("S-12"));
    QCOMPARE(after.operatorName, QString("Bob"));
    QCOMPARE(after.mass, 100.0);
    QCOMPARE(after.volume, 50.0);
  } else {
    QVERIFY2(after == before, "the document's sample changed");
  }
  if (c.accepted) {
    QCOMPARE(stored.id, QString("Soil 1"));
    // The slash at the end matters: without it, a file in a neighbouring folder whose name merely
    // begins the same would pass.
    QVERIFY(stored.fileName.startsWith(QDir(files.out).absolutePath() + "/"));
  }
  if (QString(c.name) == "full template valid") {
    QCOMPARE(stored.fullTemplateFile, files.fullTemplate);
    QVERIFY(!stored.roiFileOnly);
  }
  if (QString(c.name) == "library missing, Yes") QVERIFY(stored.libraryFile.isEmpty());
  if (QString(c.name) == "output folder missing, Yes")
    QCOMPARE(rectest::Form(d).lineEditProcFileNamePath->text(), files.out);
  // A refused mass is marked in the form itself, besides its entry in the list.
  if (QString(c.name) == "mass 0")
    QCOMPARE(rectest::Form(d).lineEditSampleMass->palette().color(QPalette::Text), QColor(Qt::red));
  delete d;
  rectest::freeDocument(doc);
}

// The user goes on only when he picks the file: a cancelled save dialog
// leaves the document's sample and procedure as they were.
void ValidationTest::cancelledSaveWritesNothing() {
  ScopedPrompts prompts;
  rectest::Editing x(QStringLiteral("spectrum.gxml"),
                     [](void* doc, const Files&) { rectest::setOldSample(doc); });
  const Files& files = x.files;
  void* doc = x.doc;
  ProceduresDialog* d = x.d;
  const rectest::Sample before = rectest::sampleOf(doc);
  rectest::fillValid(d, files);
  QSignalSpy changed(d, &ProceduresDialog::currentDocChanged);
  prompts.scripted.pushDialog(QDialog::Rejected);
  QTest::mouseClick(d->saveButton(), Qt::LeftButton);
  // One entry, of kind "exec", means that the form passed its checks and went straight to the file
  // dialog, with no warning before it.
  QCOMPARE(prompts.scripted.asked().size(), 1);
  QCOMPARE(prompts.scripted.asked()[0].kind, QString("exec"));
  QVERIFY(rectest::sampleOf(doc) == before);
  stProcedureData stored;
  // -13 is the answer of a document that holds no procedure.
  QCOMPARE(gxPROCGetData(doc, &stored), -13);
  QCOMPARE(changed.count(), 0);
  // Declining to overwrite an existing file is the same.
  const QString target = QDir(files.out).filePath("Soil_1.gpro");
  // Opening for writing creates the file with 0 bytes, and the temporary QFile closes it at the
  // end of the statement. The size of 0 checked at the end then shows that nothing was written to
  // it.
  QFile(target).open(QIODevice::WriteOnly);
  prompts.scripted.pushDialog(QDialog::Accepted, [&](QDialog* dialog) {
    static_cast<QFileDialog*>(dialog)->selectFile(target);
  });
  // No answers the overwrite question, which comes after the file dialog has been accepted.
  prompts.scripted.pushButton(QMessageBox::No);
  QTest::mouseClick(d->saveButton(), Qt::LeftButton);
  QVERIFY(rectest::sampleOf(doc) == before);
  QCOMPARE(gxPROCGetData(doc, &stored), -13);
  QCOMPARE(QFileInfo(target).size(), 0);
}

// 100 ± 1 g in 50 ± 0.5 cm³: 2 g/cm³ with 2·√(0.01² + 0.01²) = 0.0282843.
void ValidationTest::densityAndStoredSample() {
  ScopedPrompts prompts;
  rectest::Editing x;
  const Files& files = x.files;
  void* doc = x.doc;
  ProceduresDialog* d = x.d;
  rectest::fillValid(d, files);
  QTest::mouseClick(d->executeButton(), Qt::LeftButton);
  QCOMPARE(d->result(), int(QDialog::Accepted));
  double density = 0, unc = 0;
  QCOMPARE(gxSAMGetSampleDensity(doc, &density, &unc), 0);
  QCOMPARE(density, 2.0);
  // The expected value is rounded to seven decimals, so it is compared with a margin of 1e-6 and
  // not with QCOMPARE, whose tolerance for doubles is far tighter.
  QVERIFY(qAbs(unc - 0.0282843) < 1e-6);
  const rectest::Sample s = rectest::sampleOf(doc);
  QCOMPARE(s.massUnc, 1.0);
  QCOMPARE(s.volumeUnc, 0.5);
  // The sample date is stored to the minute, with its seconds at 0.
  QCOMPARE(s.date.time().second(), 0);
}

// Execute refuses a form with no name part chosen, and then switches on parts that can be used:
// the sample ID if there is one, otherwise date and time. Both rounds can share a document, since
// neither gets as far as being accepted.
void ValidationTest::noStampRepairsOptions() {
  ScopedPrompts prompts;
  Files files;
  void* doc = rectest::newDocument(files.path("spectrum.gxml"));
  for (const QString& id : {QString(), QString("S-12")}) {
    ProceduresDialog* d = rectest::editor(doc);
    rectest::fillValid(d, files);
    rectest::Form form(d);
    rectest::Form* f = &form;
    f->lineEditProcSampleID->setText(id);
    for (QCheckBox* b :
         {f->checkBoxProcFileNameID, f->checkBoxProcFileNameDate, f->checkBoxProcFileNameTime})
      b->setChecked(false);
    QTest::mouseClick(d->executeButton(), Qt::LeftButton);
    QVERIFY(d->result() != QDialog::Accepted);
    QCOMPARE(f->checkBoxProcFileNameID->isChecked(), !id.isEmpty());
    // Without a sample ID the box is disabled too, so the user cannot pick a part that would be
    // empty.
    QCOMPARE(f->checkBoxProcFileNameID->isEnabled(), !id.isEmpty());
    QCOMPARE(f->checkBoxProcFileNameDate->isChecked(), id.isEmpty());
    QCOMPARE(f->checkBoxProcFileNameTime->isChecked(), id.isEmpty());
    delete d;
  }
  rectest::freeDocument(doc);
}

QTEST_MAIN(ValidationTest)
#include "test_procedure_validation.moc"
