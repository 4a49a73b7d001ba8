// The batch set-up through its widgets, with a stand-in for the main
// window's analysis: validation, sample values and units, stamps, output
// names, the run log and the form's size.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "BatchAnalysisDialog.h"
#include "BatchItems.h"
#include "Prompts.h"
#include "VelotraSettings.h"

namespace {

// The expected stamps in stamps_data() and everyRunTakesAFreshStamp() are spelled out from this
// moment: 5 March 2024, 14:07:09 becomes 20240305_140709. Changing it means changing those strings
// too.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 9));

// Finds a child by type and object name. A name that matches nothing ends the whole program
// through qFatal, so callers can use the pointer without a null check.
template <typename W>
W* w(QObject* d, const char* name) {
  auto* found = d->findChild<W*>(QLatin1String(name));
  if (!found) qFatal("no widget %s", name);
  return found;
}

// Creates the file, or cuts an existing one down to a single byte. The parent folder must already
// exist, since opening a file makes no folders.
void touch(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  f.write("x");
}

// One dialog in a folder of its own with every input file present, and a
// receiver that records the files and records it is handed.
struct Bench {
  Bench() {
    // The clock reads the member at each call instead of copying it, so a test moves the dialog's
    // time just by assigning to now.
    d.clock = [this] { return now; };
    for (const char* f : {"t.gxml", "p.gpro", "c.gcal", "e.geff", "r.groi", "m.gmod", "l.grad", "rep.grep"})
      touch(path(f));
    QDir(dir.path()).mkpath("out");
    // The direct connection runs the lambda inside the emit. The outcome pointer is therefore
    // filled in before the dialog carries on and reads it; a queued call would come too late.
    QObject::connect(&d, &BatchAnalysisDialog::runBatchAtMW, &d,
                     [this](QString file, stBatchSettings s, stBatchOutcome* outcome) {
                       // Recorded before the outcome is decided, so files and records also hold
                       // the analyses that fail through failWith.
                       files << file;
                       records << s;
                       if (failWith.isEmpty()) {
                         outcome->analysed = true;
                       } else {
                         // Only the reason is set here; analysed stays as the dialog handed it
                         // over.
                         outcome->reason = failWith;
                       }
                     }, Qt::DirectConnection);
  }
  // Joins the name to the folder without checking that the file exists and without resolving "..",
  // which pickersStartWhereTheFilesAre() relies on for its "out/../r.groi".
  QString path(const QString& name) const { return dir.filePath(name); }
  QLineEdit* edit(const char* name) { return w<QLineEdit>(&d, name); }
  // Every analysis file by hand, no full template; the sample filled in.
  void separateFiles() {
    w<QGroupBox>(&d, "groupBoxFullTemplate")->setChecked(false);
    edit("lineEditCalibEnFwhmFile")->setText(path("c.gcal"));
    edit("lineEditModelAnalysis")->setText(path("m.gmod"));
    edit("lineEditCalibEffFile")->setText(path("e.geff"));
    edit("lineEditLibFile")->setText(path("l.grad"));
    edit("lineEditSampleOperator")->setText("Ana");
    edit("lineEditSampleID")->setText("S-12");
    // An hour before the bench's clock, because validation refuses a sample date that lies ahead
    // of it.
    w<QDateTimeEdit>(&d, "dateTimeEditSampleDateTime")->setDateTime(now.addSecs(-3600));
    // Mass and volume go through typeValue(), since the dialog stores them when editing finishes,
    // not when the text changes.
    typeValue("lineEditSampleMass", "100");
    typeValue("lineEditSampleVolume", "50");
    edit("lineEditOutputPath")->setText(path("out"));
  }
  // QLineEdit::setText() does not emit editingFinished, so the signal is sent by hand, as Enter or
  // a lost focus would do. The dialog may then rewrite the text: "1500" comes back as "1.500E+03".
  void typeValue(const char* name, const QString& text) {
    QLineEdit* e = edit(name);
    e->setText(text);
    emit e->editingFinished();
  }
  // Adds to the files list through its button; names already listed stay. The files need not
  // exist, as listing does not look at the disk.
  void list(const QStringList& names) {
    QStringList paths;
    // An absolute path is passed on unchanged, because QTemporaryDir::filePath() takes relative
    // names only.
    for (const QString& n : names) paths << (QFileInfo(n).isAbsolute() ? n : path(n));
    // The answer has to be queued before the click, as the file chooser is asked while the click
    // is being handled.
    prompts.scripted.push({QMessageBox::NoButton, QString(), paths});
    QTest::mouseClick(w<QPushButton>(&d, "pushButtonAddFiles"), Qt::LeftButton);
  }
  QPushButton* execute() { return w<QPushButton>(&d, "pushButtonExecute"); }
  // Keeps the markup, so that a test can count the red passages; logLines() drops it and gives the
  // text as a user reads it.
  QString log() { return w<QTextEdit>(&d, "textEditRunInfo")->toHtml(); }
  QStringList logLines() { return w<QTextEdit>(&d, "textEditRunInfo")->toPlainText().split('\n'); }
  // Texts of the message boxes in the order they were asked, yes/no questions included. File
  // choosers are recorded in the same place and are left out here.
  QStringList warnings() const {
    QStringList texts;
    for (const auto& a : prompts.scripted.asked())
      if (a.kind == "message") texts << a.text;
    return texts;
  }

  // Declared first and so destroyed last: the folder and its files are removed only once the
  // dialog is gone.
  QTemporaryDir dir;
  ScopedPrompts prompts;
  QDateTime now = kNow;
  BatchAnalysisDialog d;
  QStringList files;
  QVector<stBatchSettings> records;
  // Empty means that each analysis succeeds; any other text is handed back as the reason of each
  // failure.
  QString failWith;
};

// Remembers where each chooser would open.
struct FolderPrompts : ScriptedPrompts {
  QString openFileName(QWidget* p, const QString& caption, const QString& dir, const QString& filter,
                       QString* selected) override {
    folders << dir;
    return ScriptedPrompts::openFileName(p, caption, dir, filter, selected);
  }
  QString existingDirectory(QWidget* p, const QString& caption, const QString& dir) override {
    folders << dir;
    return ScriptedPrompts::existingDirectory(p, caption, dir);
  }
  QStringList folders;
};

// Relies on the browse button being the first action added to the field. An action inserted before
// it would be triggered instead.
void browse(QLineEdit* field) { field->actions().first()->trigger(); }

}  // namespace

// Qt Test runs each private slot as a test, feeding it the rows of the slot with the same name
// plus _data. Tests that need a dialog build their own Bench, so fields, list and log start
// afresh; values written to VelotraSettings do not, and the tests that write them remove them
// again.
class BatchDialogTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs before each test and each data row. Expected texts such as "1,234.57 s" need the comma
  // for grouping and the dot for decimals, whatever the machine's own locale is.
  void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  void initialStateAndFilesList();
  void elapsedTimes_data();
  void elapsedTimes();
  void sampleValuesAndUnits();
  void validation_data();
  void validation();
  void fullTemplateSkipsTheSeparateFiles();
  void defaultOutputFolderIsOfferedAndMade();
  void stamps_data();
  void stamps();
  void everyRunTakesAFreshStamp();
  void missingFileInTheList();
  void failedAnalysesAreRedWithTheirReason();
  void oneBaseNameTwiceGetsTwoNames();
  void pickersStartWhereTheFilesAre();
  void viewResultsListsTheDocumentsOldestFirst();
  void formFitsANineHundredPixelScreen();
  void procedureInputsFollowTheProcedure();
};

void BatchDialogTest::initialStateAndFilesList() {
  Bench b;
  // A new dialog starts in template mode with the separate groups shut, and Execute stays off
  // while the list is empty.
  QVERIFY(w<QGroupBox>(&b.d, "groupBoxFullTemplate")->isChecked());
  QVERIFY(w<QRadioButton>(&b.d, "radioButtonFullTemplateFile")->isChecked());
  QVERIFY(!w<QGroupBox>(&b.d, "groupBoxCalib")->isEnabled());
  QVERIFY(!w<QGroupBox>(&b.d, "groupBoxSample")->isEnabled());
  QVERIFY(w<QCheckBox>(&b.d, "checkBoxOutputStampDate")->isChecked());
  QVERIFY(!b.execute()->isEnabled());
  QCOMPARE(b.d.windowTitle(), QString("Batch analysis setup"));

  // Duplicates are listed and counted; the button follows the list.
  b.list({"a.spe", "a.spe"});
  QCOMPARE(w<QGroupBox>(&b.d, "groupBoxFiles")->title(), QString("Files list (2 files)"));
  QVERIFY(b.execute()->isEnabled());

  // The list's menu removes the selection, then everything.
  auto* list = w<QListWidget>(&b.d, "listWidgetFiles");
  b.list({"b.spe"});
  // The list now holds a.spe, a.spe, b.spe. Taking rows 0 and 2 must leave one a.spe; a removal
  // that went upwards by row number would find b.spe moved to row 1 after the first step.
  list->item(0)->setSelected(true);
  list->item(2)->setSelected(true);
  auto chooseFromMenu = [&](const QString& text) {
    // The menu keeps control inside the emit below until it closes, so the choice is scheduled
    // beforehand and the timer fires while the menu is open.
    QTimer::singleShot(0, [text] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      // On failure this leaves the lambda only; the test is marked as failed but its remaining
      // lines still run.
      QVERIFY(menu);
      for (QAction* a : menu->actions())
        if (a->text() == text) a->trigger();
      // Triggering an action from code does not close the menu. Without this the emit would not
      // return, also when no entry has the wanted text.
      menu->close();
    });
    emit list->customContextMenuRequested(QPoint(5, 5));
  };
  chooseFromMenu("Remove selected file(s)");
  QCOMPARE(list->count(), 1);
  QCOMPARE(list->item(0)->text(), b.path("a.spe"));
  QCOMPARE(w<QGroupBox>(&b.d, "groupBoxFiles")->title(), QString("Files list (1 file)"));
  chooseFromMenu("Remove all files");
  QCOMPARE(w<QGroupBox>(&b.d, "groupBoxFiles")->title(), QString("Files list"));
  QVERIFY(!b.execute()->isEnabled());

  // Unchecking the template mode opens the separate groups; a valid
  // efficiency file opens the sample group, a missing one keeps it shut.
  w<QGroupBox>(&b.d, "groupBoxFullTemplate")->setChecked(false);
  QVERIFY(w<QGroupBox>(&b.d, "groupBoxCalib")->isEnabled());
  QVERIFY(w<QGroupBox>(&b.d, "groupBoxLib")->isEnabled());
  // This file is never created. The name alone must not open the sample group, and the red text
  // tells the user why it stays shut.
  b.edit("lineEditCalibEffFile")->setText(b.path("missing.geff"));
  QVERIFY(!w<QGroupBox>(&b.d, "groupBoxSample")->isEnabled());
  QCOMPARE(b.edit("lineEditCalibEffFile")->palette().color(QPalette::Text), QColor(Qt::red));
  b.edit("lineEditCalibEffFile")->setText(b.path("e.geff"));
  QVERIFY(w<QGroupBox>(&b.d, "groupBoxSample")->isEnabled());
  QVERIFY(b.edit("lineEditCalibEffFile")->palette().color(QPalette::Text) != QColor(Qt::red));
  // ROIs: only an existing file lets "only from file" be chosen.
  auto* only = w<QCheckBox>(&b.d, "checkBoxModelROIs");
  b.edit("lineEditModelROIs")->setText(b.path("r.groi"));
  QVERIFY(only->isEnabled());
  only->setChecked(true);
  b.edit("lineEditModelROIs")->clear();
  QVERIFY(!only->isEnabled());
  // Disabling is not enough: a box that stayed checked would still read as "only from file" with
  // no file named.
  QVERIFY(!only->isChecked());
}

void BatchDialogTest::elapsedTimes_data() {
  QTest::addColumn<double>("ms");
  QTest::addColumn<QString>("text");
  QTest::newRow("7 ms") << 7.0 << "7 ms";
  // The switch to seconds lies just above 10 ms. From there on the value is divided by 1000 and
  // shown with two decimals, so 11 ms is 0.011 s and reads "0.01 s".
  QTest::newRow("10 ms, still in ms") << 10.0 << "10 ms";
  QTest::newRow("11 ms") << 11.0 << "0.01 s";
  QTest::newRow("1.5 s") << 1500.0 << "1.50 s";
  QTest::newRow("grouped") << 1234567.0 << "1,234.57 s";
}

void BatchDialogTest::elapsedTimes() {
  QFETCH(double, ms);
  QFETCH(QString, text);
  QCOMPARE(BatchAnalysisDialog::formatElapsed(ms), text);
}

void BatchDialogTest::sampleValuesAndUnits() {
  Bench b;
  w<QGroupBox>(&b.d, "groupBoxFullTemplate")->setChecked(false);
  // An existing efficiency file is what opens the sample group.
  b.edit("lineEditCalibEffFile")->setText(b.path("e.geff"));
  auto* massUnits = w<QComboBox>(&b.d, "comboBoxSampleMassUnits");
  QCOMPARE(massUnits->count(), 4);
  // Units are identified by the number stored with each entry, not by their position or text,
  // hence findData() below.
  QCOMPARE(massUnits->currentData().toInt(), 0);  // g by default
  b.typeValue("lineEditSampleMass", "1500");
  QCOMPARE(b.d.settings().sampleMass, 1500.0);
  QCOMPARE(b.edit("lineEditSampleMass")->text(), QString("1.500E+03"));
  // A change of unit converts what is shown and leaves the stored mass alone: 1500 g reads as
  // 1.500E+00 kg and settings() still returns 1500.
  massUnits->setCurrentIndex(massUnits->findData(1));  // kg
  QCOMPARE(b.edit("lineEditSampleMass")->text(), QString("1.500E+00"));
  QCOMPARE(b.d.settings().sampleMass, 1500.0);
  // Typed while the unit is kg, so 2 is stored as 2 x 1000 = 2000 g.
  b.typeValue("lineEditSampleMass", "2");
  QCOMPARE(b.d.settings().sampleMass, 2000.0);

  // 0 or less is refused for a value, below 0 for an uncertainty; a refused
  // entry keeps what was stored.
  b.typeValue("lineEditSampleMass", "0");
  QCOMPARE(b.d.settings().sampleMass, 2000.0);
  QCOMPARE(b.warnings().last(), QString("Not valid sample mass"));
  b.typeValue("lineEditSampleMassUnc", "0");
  QCOMPARE(b.d.settings().sampleMassUnc, 0.0);
  b.typeValue("lineEditSampleVolumeUnc", "-1");
  QCOMPARE(b.warnings().last(), QString("Not valid sample volume uncertainty"));
  // 1 L is 1000 cm³.
  auto* volumeUnits = w<QComboBox>(&b.d, "comboBoxSampleVolumeUnits");
  volumeUnits->setCurrentIndex(volumeUnits->findData(4));
  b.typeValue("lineEditSampleVolume", "1");
  QCOMPARE(b.d.settings().sampleVolume, 1000.0);
}

// Each case changes one thing of a valid set-up; the run starts or not,
// with the message and the focus of the step that refused.
void BatchDialogTest::validation_data() {
  // How validation() reads this column: empty changes nothing, a bare field name clears that
  // field, "field=name" puts the bench's path of that name in it, "date+N" sets the sample date N
  // seconds after now, and "report=name" switches the report on with that template.
  QTest::addColumn<QString>("change");
  // Compared with the start of the first warning only. An empty text demands that no message
  // appears at all.
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("focus");
  // 0 means that no button is queued, for the cases where no question is expected.
  QTest::addColumn<int>("answer");  // to a question
  QTest::addColumn<bool>("runs");
  QTest::newRow("valid") << "" << "" << "" << 0 << true;
  QTest::newRow("no calibration") << "lineEditCalibEnFwhmFile" << "Not valid energy/FWHM calibration filename"
                                  << "lineEditCalibEnFwhmFile" << 0 << false;
  // An ROIs file may be left out, but one that is named has to exist; the next row is the other
  // half of this rule.
  QTest::newRow("ROIs file missing") << "lineEditModelROIs=missing.groi" << "Not valid ROIs filename"
                                     << "lineEditModelROIs" << 0 << false;
  QTest::newRow("ROIs file empty is optional") << "lineEditModelROIs" << "" << "" << 0 << true;
  QTest::newRow("no model") << "lineEditModelAnalysis" << "Not valid analysis model filename"
                            << "lineEditModelAnalysis" << 0 << false;
  // A missing efficiency or library file is a question, not a refusal: Yes runs the batch without
  // it, No stops it. Neither case moves the focus to a checked place, so that column is empty.
  QTest::newRow("no efficiency, Yes") << "lineEditCalibEffFile" << "Not valid efficiency calibration filename..."
                                      << "" << int(QMessageBox::Yes) << true;
  QTest::newRow("no efficiency, No") << "lineEditCalibEffFile" << "Not valid efficiency calibration filename..."
                                     << "" << int(QMessageBox::No) << false;
  QTest::newRow("no library, Yes") << "lineEditLibFile" << "Not valid radiations library filename..." << ""
                                   << int(QMessageBox::Yes) << true;
  QTest::newRow("no library, No") << "lineEditLibFile" << "Not valid radiations library filename..." << ""
                                  << int(QMessageBox::No) << false;
  QTest::newRow("no sample operator") << "lineEditSampleOperator" << "Not valid sample operator"
                                      << "lineEditSampleOperator" << 0 << false;
  QTest::newRow("no sample ID") << "lineEditSampleID" << "Not valid sample ID" << "lineEditSampleID" << 0 << false;
  // With the row "this minute" this brackets the limit: a sample date equal to the clock passes,
  // one 60 seconds later is refused.
  QTest::newRow("a minute ahead") << "date+60" << "Not valid sample date/time" << "dateTimeEditSampleDateTime" << 0
                                  << false;
  QTest::newRow("this minute") << "date+0" << "" << "" << 0 << true;
  QTest::newRow("report without template") << "report=missing.grep" << "Not valid report template filename"
                                           << "lineEditReportFile" << 0 << false;
  QTest::newRow("report") << "report=rep.grep" << "" << "" << 0 << true;
}

void BatchDialogTest::validation() {
  QFETCH(QString, change);
  QFETCH(QString, message);
  QFETCH(QString, focus);
  QFETCH(int, answer);
  QFETCH(bool, runs);
  Bench b;
  b.d.show();
  // The focus checks below need a window that is really on screen; QApplication::focusWidget()
  // would otherwise have nothing to return.
  QVERIFY(QTest::qWaitForWindowExposed(&b.d));
  b.separateFiles();
  b.list({"t.gxml"});
  if (change.startsWith("date+")) {
    // mid(5) skips "date+", so "date+60" gives 60 seconds.
    w<QDateTimeEdit>(&b.d, "dateTimeEditSampleDateTime")->setDateTime(b.now.addSecs(change.mid(5).toInt()));
  } else if (change.startsWith("report=")) {
    w<QGroupBox>(&b.d, "groupBoxReport")->setChecked(true);
    // mid(7) skips "report=", so "report=missing.grep" names missing.grep in the bench's folder.
    b.edit("lineEditReportFile")->setText(b.path(change.mid(7)));
  } else if (!change.isEmpty()) {
    const QStringList parts = change.split('=');
    // Without a "=" there is one part only and the field is emptied.
    b.edit(qPrintable(parts[0]))->setText(parts.size() > 1 ? b.path(parts[1]) : QString());
  }
  // Queued after list() has used up its own answer, so this one is left for the question that the
  // run asks.
  if (answer) b.prompts.scripted.pushButton(QMessageBox::StandardButton(answer));
  // Forgets the file chooser and whatever came up during the set-up, so that warnings() covers
  // this run alone.
  b.prompts.scripted.clearAsked();
  QTest::mouseClick(b.execute(), Qt::LeftButton);
  QCOMPARE(b.files.size(), runs ? 1 : 0);
  if (message.isEmpty())
    QVERIFY2(b.warnings().isEmpty(), qPrintable(b.warnings().join('|')));
  else
    QVERIFY2(!b.warnings().isEmpty() && b.warnings().first().startsWith(message), qPrintable(b.warnings().join('|')));
  if (!focus.isEmpty()) QCOMPARE(QApplication::focusWidget()->objectName(), focus);
  // A refused run hands over no record, and first() must not be called on an empty vector.
  if (!runs) return;
  const stBatchSettings& s = b.records.first();
  QVERIFY(!s.useFullTemplate);
  QCOMPARE(s.calibrationFile, b.path("c.gcal"));
  // After a Yes the missing file goes out as an empty string, while the other fields keep their
  // values.
  QCOMPARE(s.efficiencyFile, change == "lineEditCalibEffFile" ? QString() : b.path("e.geff"));
  QCOMPARE(s.radiationLibraryFile, change == "lineEditLibFile" ? QString() : b.path("l.grad"));
  QCOMPARE(s.roisFile, QString());
  QVERIFY(s.quantifySettingsFile.isEmpty());
  QCOMPARE(s.sampleMass, 100.0);
  QCOMPARE(s.sampleVolume, 50.0);
  QCOMPARE(s.outputFolder, b.path("out"));
}

void BatchDialogTest::fullTemplateSkipsTheSeparateFiles() {
  Bench b;
  // Filled in on purpose: the empty calibrationFile checked at the end then shows that template
  // mode drops the field, not that nobody had set it.
  b.edit("lineEditCalibEnFwhmFile")->setText(b.path("c.gcal"));
  b.edit("lineEditOutputPath")->setText(b.path("out"));
  b.list({"t.gxml"});
  // A template that names no file stops the run with the focus on it.
  b.d.show();
  QVERIFY(QTest::qWaitForWindowExposed(&b.d));
  b.edit("lineEditFullTemplateFile")->setText(b.path("none.gxml"));
  QTest::mouseClick(b.execute(), Qt::LeftButton);
  // value(0) gives an empty string when there was no warning, so the comparison fails cleanly
  // instead of reading past the end of the list.
  QCOMPARE(b.warnings().value(0), QString("Not valid full template filename"));
  QCOMPARE(QApplication::focusWidget(), b.edit("lineEditFullTemplateFile"));
  // A procedure file passes like a template; the separate fields go out empty.
  w<QRadioButton>(&b.d, "radioButtonProcFile")->setChecked(true);
  b.edit("lineEditProcFile")->setText(b.path("p.gpro"));
  QTest::mouseClick(b.execute(), Qt::LeftButton);
  // One record after two clicks: the refused run handed over nothing.
  QCOMPARE(b.records.size(), 1);
  QVERIFY(b.records[0].useFullTemplate);
  QCOMPARE(b.records[0].templateFile, b.path("p.gpro"));
  QVERIFY(b.records[0].calibrationFile.isEmpty());
  QVERIFY(!b.records[0].roisFileOnly);
}

void BatchDialogTest::defaultOutputFolderIsOfferedAndMade() {
  Bench b;
  b.edit("lineEditFullTemplateFile")->setText(b.path("t.gxml"));
  b.list({"t.gxml"});
  // Neither "home" nor "Reports" exists yet, so the dialog has to make the whole path.
  const QString reports = b.path("home/Reports");
  VelotraSettings().setValue("default_saving_dirs/Reports", reports);
  // The output field is empty, so the dialog offers the folder from the settings. After No nothing
  // runs and the next click asks again; after Yes the folder is created and written into the
  // field.
  b.prompts.scripted.pushButton(QMessageBox::No);
  QTest::mouseClick(b.execute(), Qt::LeftButton);
  QVERIFY(b.files.isEmpty());
  QVERIFY(b.warnings().value(0).contains(reports));
  b.prompts.scripted.pushButton(QMessageBox::Yes);
  QTest::mouseClick(b.execute(), Qt::LeftButton);
  QCOMPARE(b.files.size(), 1);
  QCOMPARE(b.edit("lineEditOutputPath")->text(), reports);
  QVERIFY(QFileInfo(reports).isDir());
  // The settings outlive the dialog, and a later test should not be offered this folder.
  VelotraSettings().remove("default_saving_dirs/Reports");
}

void BatchDialogTest::stamps_data() {
  QTest::addColumn<bool>("custom");
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("date");
  QTest::addColumn<bool>("time");
  QTest::addColumn<QString>("stamp");
  QTest::newRow("custom only") << true << "A1" << false << false << "A1";
  // The custom text loses its outer blanks, then the parts are joined with underscores in the
  // order custom, date, time.
  QTest::newRow("all three") << true << " A1 " << true << true << "A1_20240305_140709";
  // A custom text counts only while its box is checked.
  QTest::newRow("none") << false << "A1" << false << false << "";
  QTest::newRow("date and time") << false << "" << true << true << "20240305_140709";
  // The stamp becomes part of a file name, where a slash would point into another folder.
  QTest::newRow("separators replaced") << true << "a/b" << false << false << "a_b";
  // Each dot becomes an underscore, giving "__"; the joining underscore and the time follow, which
  // makes three underscores before 140709.
  QTest::newRow("no way up") << true << ".." << false << true << "___140709";
}

void BatchDialogTest::stamps() {
  QFETCH(bool, custom);
  QFETCH(QString, text);
  QFETCH(bool, date);
  QFETCH(bool, time);
  QFETCH(QString, stamp);
  Bench b;
  w<QCheckBox>(&b.d, "checkBoxOutputStampCustom")->setChecked(custom);
  b.edit("lineEditOutputStampCustom")->setText(text);
  w<QCheckBox>(&b.d, "checkBoxOutputStampDate")->setChecked(date);
  w<QCheckBox>(&b.d, "checkBoxOutputStampTime")->setChecked(time);
  // Called directly, as the stamp can be read from settings() without listing files or running a
  // batch.
  b.d.checkFileNameOptions();
  QCOMPARE(b.d.settings().nameStamp, stamp);
}

// A stamp kept from the first run would give the second run's files the
// first run's names.
void BatchDialogTest::everyRunTakesAFreshStamp() {
  Bench b;
  b.edit("lineEditFullTemplateFile")->setText(b.path("t.gxml"));
  b.edit("lineEditOutputPath")->setText(b.path("out"));
  b.list({"t.gxml"});
  QTest::mouseClick(b.execute(), Qt::LeftButton);
  // 61 seconds change both the minutes and the seconds: 14:07:09 becomes 14:08:10.
  b.now = b.now.addSecs(61);
  QTest::mouseClick(b.execute(), Qt::LeftButton);
  QCOMPARE(b.records.size(), 2);
  QCOMPARE(b.records[0].nameStamp, QString("20240305_140709"));
  QCOMPARE(b.records[1].nameStamp, QString("20240305_140810"));
}

// Four listed files, the second gone before the run.
void BatchDialogTest::missingFileInTheList() {
  Bench b;
  b.edit("lineEditFullTemplateFile")->setText(b.path("t.gxml"));
  b.edit("lineEditOutputPath")->setText(b.path("out"));
  for (const char* f : {"1.spe", "2.spe", "3.spe", "4.spe"}) touch(b.path(f));
  b.list({"1.spe", "2.spe", "3.spe", "4.spe"});
  // Removed after it was listed, so the entry stays in the list and the run itself has to notice
  // the loss.
  QFile::remove(b.path("2.spe"));
  QTest::mouseClick(b.execute(), Qt::LeftButton);
  // The missing file never reaches the receiver, and the files after it are still analysed.
  QCOMPARE(b.files, QStringList({b.path("1.spe"), b.path("3.spe"), b.path("4.spe")}));
  const QStringList lines = b.logLines();
  QStringList results;
  for (const QString& l : lines)
    if (l.startsWith("  ==>  ")) results << l;
  QVERIFY2(results.size() == 4, qPrintable(lines.join('\n')));
  // Percentages follow the place in the list, not the number of successes: file 1 of 4 gives 25%,
  // and file 3 gives 75% although only two files were analysed by then.
  QVERIFY(results[0].startsWith("  ==>  File 1, ") && results[0].endsWith("(25%) - successfully analyzed"));
  QCOMPARE(results[1], QString("  ==>  not valid file or file doesn't exist"));
  QVERIFY(results[2].endsWith("(75%) - successfully analyzed"));
  QVERIFY(results[3].endsWith("(100%) - successfully analyzed"));
  QCOMPARE(lines.filter(QRegularExpression("^File \\d/4 - ")).size(), 4);
  QCOMPARE(w<QProgressBar>(&b.d, "progressBarBatch")->value(), 100);
  QCOMPARE(lines.last(), QString("WARNING : 1 file(s) failed..."));
  // The two red passages are the line of the missing file and the closing warning.
  QCOMPARE(b.log().count("color:#ff0000"), 2);
  QVERIFY(w<QWidget>(&b.d, "toolButtonResults")->isEnabled());
}

// The receiver's outcome decides the line: a failure is red with its reason
// and counted; a file nobody handled is a failure too.
void BatchDialogTest::failedAnalysesAreRedWithTheirReason() {
  Bench b;
  b.edit("lineEditFullTemplateFile")->setText(b.path("t.gxml"));
  b.edit("lineEditOutputPath")->setText(b.path("out"));
  touch(b.path("1.spe"));
  // The same path twice counts as two files, so both the failures and the closing warning must say
  // 2.
  b.list({"1.spe", "1.spe"});
  // The angle brackets matter: the log is rich text, and a reason inserted without escaping would
  // lose <t.gxml> as an unknown tag.
  b.failWith = "The template could not be read: <t.gxml>";
  QTest::mouseClick(b.execute(), Qt::LeftButton);
  const QStringList lines = b.logLines();
  QCOMPARE(lines.filter("successfully analyzed").size(), 0);
  QCOMPARE(lines.filter("analysis failed: The template could not be read: <t.gxml>").size(), 2);
  QCOMPARE(lines.last(), QString("WARNING : 2 file(s) failed..."));
  QCOMPARE(w<QProgressBar>(&b.d, "progressBarBatch")->value(), 100);

  // A second dialog with no receiver connected, so nobody touches the outcome. That must count as
  // a failure, not as a success.
  BatchAnalysisDialog alone;
  alone.clock = [] { return kNow; };
  w<QLineEdit>(&alone, "lineEditFullTemplateFile")->setText(b.path("t.gxml"));
  w<QLineEdit>(&alone, "lineEditOutputPath")->setText(b.path("out"));
  // Put straight into the list widget, which avoids the file chooser.
  w<QListWidget>(&alone, "listWidgetFiles")->addItem(b.path("1.spe"));
  alone.executeBatch();
  QVERIFY(w<QTextEdit>(&alone, "textEditRunInfo")->toPlainText().endsWith("WARNING : 1 file(s) failed..."));
}

// "x.CHN" and "x.Spe" would both be saved as x_<stamp>.gxml; the later one
// gets its own name and the log says which. An output that would land on
// a listed file is renamed the same way.
void BatchDialogTest::oneBaseNameTwiceGetsTwoNames() {
  Bench b;
  b.edit("lineEditFullTemplateFile")->setText(b.path("t.gxml"));
  b.edit("lineEditOutputPath")->setText(b.path("out"));
  // With no stamp the names are bare, so the two x files would both become x.gxml and collide.
  for (const char* c : {"checkBoxOutputStampDate", "checkBoxOutputStampTime"})
    w<QCheckBox>(&b.d, c)->setChecked(false);
  for (const char* f : {"x.CHN", "x.Spe", "out/y.gxml", "y.spe"}) touch(b.path(f));
  b.list({"x.CHN", "x.Spe", "out/y.gxml", "y.spe"});
  QTest::mouseClick(b.execute(), Qt::LeftButton);
  QCOMPARE(b.records.size(), 4);
  QCOMPARE(b.records[0].nameStamp, QString());
  // The number takes the place of the empty stamp, so this file is saved as x_2.gxml.
  QCOMPARE(b.records[1].nameStamp, QString("2"));
  QCOMPARE(b.records[2].nameStamp, QString("2"));  // y.gxml itself is an input
  // y.gxml is a listed input and y_2.gxml was just given to the file before, so y.spe gets the
  // next free number.
  QCOMPARE(b.records[3].nameStamp, QString("3"));
  const QStringList renamed = b.logLines().filter("Output name already used in this run, saved as:");
  QCOMPARE(renamed.size(), 3);
  QVERIFY(renamed[0].endsWith("x_2.gxml"));
  QVERIFY(renamed[2].endsWith("y_3.gxml"));
}

void BatchDialogTest::pickersStartWhereTheFilesAre() {
  Bench b;
  FolderPrompts folders;
  // Replaces the bench's own prompts for this test. They are put back at the end, before this
  // local object is destroyed.
  Prompts::install(&folders);
  VelotraSettings settings;
  settings.setValue("default_saving_dirs/root", b.path("root"));
  settings.setValue("default_saving_dirs/Report_templates", b.path("root/templates"));
  w<QGroupBox>(&b.d, "groupBoxFullTemplate")->setChecked(false);
  w<QGroupBox>(&b.d, "groupBoxReport")->setChecked(true);
  // Empty fields start in the saving folders: the kind's own, the root for
  // the output folder.
  browse(b.edit("lineEditReportFile"));
  browse(b.edit("lineEditOutputPath"));
  // Nothing was queued for these two choosers, so they return no choice; only the folders they
  // would open in are compared.
  QCOMPARE(folders.folders, QStringList({b.path("root/templates"), b.path("root")}));
  // A field naming a file starts in its folder; a picked file is taken, a
  // name that names no file is refused and the field keeps its text.
  b.edit("lineEditModelROIs")->setText(b.path("r.groi"));
  // Names the same r.groi by another spelling. Finding exactly this text in the field shows that
  // the picked name was taken over as given and that the old text did not just stay.
  folders.pushText(b.path("out/../r.groi"));
  browse(b.edit("lineEditModelROIs"));
  QCOMPARE(folders.folders.last(), b.dir.path());
  QCOMPARE(b.edit("lineEditModelROIs")->text(), b.path("out/../r.groi"));
  QVERIFY(w<QCheckBox>(&b.d, "checkBoxModelROIs")->isEnabled());
  folders.pushText(b.path("none.gcal"));
  // This text names no file at all; it only has to survive the refused pick unchanged.
  b.edit("lineEditCalibEnFwhmFile")->setText("kept");
  browse(b.edit("lineEditCalibEnFwhmFile"));
  QCOMPARE(b.edit("lineEditCalibEnFwhmFile")->text(), QString("kept"));
  QCOMPARE(folders.asked().last().text, QString("File doesn't exist or filename isn't valid..."));
  Prompts::install(&b.prompts.scripted);
  settings.remove("default_saving_dirs/root");
  settings.remove("default_saving_dirs/Report_templates");
}

void BatchDialogTest::viewResultsListsTheDocumentsOldestFirst() {
  Bench b;
  b.edit("lineEditFullTemplateFile")->setText(b.path("t.gxml"));
  b.edit("lineEditOutputPath")->setText(b.path("out"));
  const QDateTime t0 = QDateTime::currentDateTime().addDays(-1);
  int i = 0;
  for (const char* f : {"out/new.gxml", "out/old.gxml", "out/mid.gxml", "out/not.html"}) {
    touch(b.path(f));
    QFile file(b.path(f));
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Seconds relative to t0, in the order of the names above. By age the documents are old, mid,
    // new, which is neither the order of creation nor the alphabetical one. not.html falls between
    // old and mid and must be left out.
    const int age[] = {0, -120, -60, -90};
    // Qt sets file times through an open file only, hence the open() before it.
    QVERIFY(file.setFileTime(t0.addSecs(age[i++]), QFileDevice::FileModificationTime));
  }
  auto* results = w<QWidget>(&b.d, "toolButtonResults");
  QVERIFY(!results->isEnabled());
  b.list({"t.gxml"});
  // The bench's receiver writes no output, so the folder holds just the four files made above.
  QTest::mouseClick(b.execute(), Qt::LeftButton);
  QVERIFY(results->isEnabled());
  QSignalSpy requested(&b.d, &BatchAnalysisDialog::viewResultsRequested);
  QTest::mouseClick(qobject_cast<QAbstractButton*>(results), Qt::LeftButton);
  QCOMPARE(requested.count(), 1);
  QCOMPARE(requested[0][0].toStringList(),
           QStringList({b.path("out/old.gxml"), b.path("out/mid.gxml"), b.path("out/new.gxml")}));
}

// The form asks for 866 x 1011 pixels; on a 900-pixel screen the window
// must fit with its title bar and every control must stay reachable.
void BatchDialogTest::formFitsANineHundredPixelScreen() {
  Bench b;
  w<QGroupBox>(&b.d, "groupBoxFullTemplate")->setChecked(false);
  // Opened by hand, without an efficiency file, so that the size is measured with the separate
  // groups and the sample group enabled.
  w<QGroupBox>(&b.d, "groupBoxSample")->setEnabled(true);
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  QVERIFY(b.d.height() <= avail.height());
  // 860 leaves 40 of the 900 pixels for the title bar and the frame.
  QVERIFY2(b.d.minimumSizeHint().height() <= 860, qPrintable(QString::number(b.d.minimumSizeHint().height())));
  QVERIFY(b.d.minimumSizeHint().width() <= 1600);
  // Shown, the setup pane scrolls in height only, shows its rows whole,
  // and Execute and Cancel lie outside what scrolls.
  b.d.show();
  QVERIFY(QTest::qWaitForWindowExposed(&b.d));
  auto* scroll = w<QScrollArea>(&b.d, "scrollAreaSetup");
  auto* setup = w<QGroupBox>(&b.d, "groupBoxSetup");
  // A maximum of 0 means that there is nothing to scroll sideways. The width check after it is
  // needed as well, since a setup pane squeezed below its minimum would cut off its rows without
  // any scroll bar.
  QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
  QVERIFY2(setup->width() >= setup->minimumSizeHint().width(),
           qPrintable(QStringLiteral("%1 < %2").arg(setup->width()).arg(setup->minimumSizeHint().width())));
  auto* execute = w<QPushButton>(&b.d, "pushButtonExecute");
  QVERIFY(!scroll->isAncestorOf(execute));
  // isVisible() stays true for a button that is clipped away entirely; the visible region shows
  // that some of it is really on screen.
  QVERIFY(execute->isVisible() && !execute->visibleRegion().isEmpty());
}

// A batch asks for a procedure's files for every spectrum: a procedure
// rewritten in place, with as many bytes and within the same clock tick,
// must still give its new files.
void BatchDialogTest::procedureInputsFollowTheProcedure() {
  QTemporaryDir dir;
  const QString procedure = dir.filePath("p.gpro");
  const auto write = [&](const char* calibration) {
    QFile f(procedure);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The calibration names are equally long, so each rewrite has the same number of bytes. The
    // file names inside are relative and are expected back resolved against the procedure's own
    // folder.
    f.write(QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TOVRIN><PROCEDURE PROC_ID=\"P\">"
                       "<PROC_TEMPLATES FULL=\"0\"><FULL_FILE/><ECAL_FILE>") +
            calibration +
            "</ECAL_FILE><EFF_FILE/><ROI_FILE ONLY=\"0\"/><MODEL_FILE>m.gmod</MODEL_FILE>"
            "<LIB_FILE>l.grad</LIB_FILE></PROC_TEMPLATES></PROCEDURE></TOVRIN>\n");
  };
  stBatchSettings s;
  s.useFullTemplate = true;
  s.templateFile = procedure;
  // The return to a.gcal also catches an answer remembered from the first round or left over from
  // the second.
  for (const char* calibration : {"a.gcal", "b.gcal", "a.gcal"}) {
    write(calibration);
    const QStringList files = batchInputFiles(s);
    QVERIFY2(files.contains(dir.filePath(calibration)), qPrintable(files.join(' ')));
    QVERIFY2(files.contains(dir.filePath("l.grad")), qPrintable(files.join(' ')));
  }
  QFile::remove(procedure);
  // With the procedure gone only its own path is left; the files read from it earlier must not
  // come back.
  QCOMPARE(batchInputFiles(s), QStringList{procedure});
}

// Supplies main() with the QApplication that widgets need. The moc include after it is required
// because a class with Q_OBJECT is defined in this .cpp.
QTEST_MAIN(BatchDialogTest)
#include "test_batch_dialog.moc"
