// The job-run settings dialog: its defaults, the two batch modes with and
// without a sample changer and synchronized jobs, the procedure choice and
// the ways it closes.
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QtTest>

#include "JobsConfigDialog.h"
#include "Prompts.h"
#include "ui_jobs_config.h"

// No device is involved. Each slot builds its own dialog, works its controls and reads the outcome
// from the dialog's public fields, which change along with the controls and do not wait for
// Continue.
class JobsConfigTest : public QObject {
  Q_OBJECT
 private slots:
  void defaults();
  void modes_data();
  void modes();
  void fieldsFollowTheirControls();
  void procedureChoice();
  void closing_data();
  void closing();
};

void JobsConfigTest::defaults() {
  // The second argument tells whether a sample changer is present, the third whether the jobs are
  // synchronized.
  jobs_config d(nullptr, true, false);
  d.show();
  d.form()->pushButton_continue->click();
  QCOMPARE(d.result(), int(QDialog::Accepted));
  QCOMPARE(d.batchMode, 1);
  QCOMPARE(d.nCycles, 1);
  QCOMPARE(d.waitTime, 5);
  QCOMPARE(d.outputFormat, 0);
  QVERIFY(!d.procedureEnabled && d.procedureFile.isEmpty());
  QVERIFY(!d.sampleChangerEnabled);
  // One sum covers the three combo box choices: with no negative index it is 0 only if all three
  // are 0.
  QCOMPARE(d.readyPolarity + d.advancePolarity + d.advanceMode, 0);
  // A changer is present here, yet its box is off, because the default mode 1 does not use it.
  QVERIFY(!d.form()->groupBox_SChanger->isEnabled());
  QVERIFY(!d.form()->spinBox_NCycles->isEnabled());
  QCOMPARE(d.windowTitle(), QStringLiteral("Jobs settings"));
}

// The cycle count depends on the mode alone, while the changer box needs both mode 2 and a
// changer. Synchronized jobs alter the help text but not what is enabled.
void JobsConfigTest::modes_data() {
  QTest::addColumn<bool>("changer");
  QTest::addColumn<bool>("sync");
  QTest::addColumn<int>("mode");
  QTest::addColumn<bool>("cycles");      // spin box enabled
  QTest::addColumn<bool>("changerBox");  // sample-changer box enabled
  QTest::addColumn<QString>("starts");
  QTest::newRow("1") << true << false << 1 << false << false << "Start batch measurements";
  QTest::newRow("2 with changer") << true << false << 2 << true << true << "Load a predefined";
  QTest::newRow("2 without changer") << false << false << 2 << true << false << "Load a predefined";
  QTest::newRow("1 sync") << true << true << 1 << false << false << "Start batch measurements";
  QTest::newRow("2 sync") << true << true << 2 << true << true << "Load a predefined";
}

void JobsConfigTest::modes() {
  QFETCH(bool, changer);
  QFETCH(bool, sync);
  QFETCH(int, mode);
  QFETCH(bool, cycles);
  QFETCH(bool, changerBox);
  QFETCH(QString, starts);
  jobs_config d(nullptr, changer, sync);
  auto* f = d.form();
  (mode == 1 ? f->radioButton_one_cycle : f->radioButton_multi_cycle)->click();
  QCOMPARE(d.batchMode, mode);
  QCOMPARE(f->spinBox_NCycles->isEnabled(), cycles);
  QCOMPARE(f->label->isEnabled(), cycles);
  QCOMPARE(f->groupBox_SChanger->isEnabled(), changerBox);
  const QString text = f->textEdit->toPlainText();
  QVERIFY(text.startsWith(starts));
  // The colour of the warnings exists only in the HTML form of the text; the plain form serves for
  // the words.
  const QString html = f->textEdit->toHtml();
  // Comparing with sync checks both directions: the notes must appear for synchronized jobs and
  // must be absent otherwise. The wording has to match the dialog's letter for letter.
  QCOMPARE(text.contains(QStringLiteral("same preset acquisititon time for sync Jobs.")), sync);
  QCOMPARE(text.contains(QStringLiteral("'Increment Filename Number' is set.")), sync);
  QCOMPARE(html.contains(QStringLiteral("#ff0000")), sync);
}

void JobsConfigTest::fieldsFollowTheirControls() {
  jobs_config d(nullptr, true, false);
  auto* f = d.form();
  f->radioButton_multi_cycle->click();
  f->spinBox_NCycles->setValue(12);
  f->spinBox_time->setValue(3);
  f->comboBox_save_format->setCurrentIndex(1);
  f->groupBox_SChanger->setChecked(true);
  // setChecked() does not emit clicked(), so the signal is sent by hand to run what a user's click
  // would run. The box must already have its new state when the signal goes out.
  emit f->groupBox_SChanger->clicked(true);
  f->comboBox_SReady_pol->setCurrentIndex(1);
  f->comboBox_SAdv_pol->setCurrentIndex(1);
  f->comboBox_advance_mode->setCurrentIndex(1);
  QCOMPARE(d.nCycles, 12);
  QCOMPARE(d.waitTime, 3);  // the driver uses 5 s for 1 to 4
  QCOMPARE(d.outputFormat, 1);
  QVERIFY(d.sampleChangerEnabled);
  QCOMPARE(d.readyPolarity, 1);
  QCOMPARE(d.advancePolarity, 1);
  QCOMPARE(d.advanceMode, 1);
  // Back to mode 1: the changer box is unchecked, disabled and cleared;
  // mode 2 again enables it unchecked. The cycles keep their value.
  f->radioButton_one_cycle->click();
  // Leaving mode 2 must clear the field as well as the box; otherwise a run in mode 1 would still
  // be told to use the changer.
  QVERIFY(!d.sampleChangerEnabled);
  QVERIFY(!f->groupBox_SChanger->isChecked() && !f->groupBox_SChanger->isEnabled());
  f->radioButton_multi_cycle->click();
  QVERIFY(f->groupBox_SChanger->isEnabled() && !f->groupBox_SChanger->isChecked());
  QCOMPARE(d.nCycles, 12);
  // Zero is a valid waiting time and is stored as it stands.
  f->spinBox_time->setValue(0);
  QCOMPARE(d.waitTime, 0);
}

void JobsConfigTest::procedureChoice() {
  ScopedPrompts p;
  jobs_config d(nullptr, false, false);
  auto* box = d.form()->groupBox_procedure;
  // Cancelled: the box is unchecked again. The folder the dialog opened
  // on is there, though the program's saving folders lie elsewhere.
  QVERIFY(QDir(QDir::homePath() + QStringLiteral("/Velotra")).removeRecursively());
  // No answer was queued in the scripted prompts, so the file question raised by this click counts
  // as cancelled.
  box->setChecked(true);
  emit box->clicked(true);
  QVERIFY(!box->isChecked());
  QVERIFY(!d.procedureEnabled);
  QCOMPARE(p.scripted.asked().last().title, QStringLiteral("Load config file"));
  QCOMPARE(p.scripted.asked().last().folder,
           QDir::homePath() + QStringLiteral("/Velotra/Procedures"));
  // The folder was removed above, so its presence now shows that the dialog creates it before
  // asking.
  QVERIFY(QFileInfo(p.scripted.asked().last().folder).isDir());
  QCOMPARE(p.scripted.asked().last().filter, QStringLiteral("PROC files (*.gpro)"));
  // Chosen, then unchecked: the path is kept, the procedure no longer applies.
  p.scripted.pushText(QStringLiteral("/p/soil.gpro"));
  box->setChecked(true);
  emit box->clicked(true);
  // The choice takes effect at once, without Continue being pressed.
  QVERIFY(d.procedureEnabled);
  QCOMPARE(d.form()->lineEdit_proc_file->text(), QStringLiteral("/p/soil.gpro"));
  box->setChecked(false);
  emit box->clicked(false);
  QVERIFY(!d.procedureEnabled);
  QVERIFY(d.form()->lineEdit_proc_file->text().isEmpty());
  // Since the path outlives the unchecking, a caller must go by procedureEnabled and not by
  // whether the path is empty.
  QCOMPARE(d.procedureFile, QStringLiteral("/p/soil.gpro"));
}

void JobsConfigTest::closing_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("cancel") << "cancel";
  QTest::newRow("escape") << "escape";
  QTest::newRow("window") << "window";
  QTest::newRow("enter") << "enter";
}

void JobsConfigTest::closing() {
  QFETCH(QString, how);
  jobs_config d(nullptr, false, false);
  // Shown with show() and not exec(), so the test keeps control and can look at the dialog right
  // after each way of closing it.
  d.show();
  QVERIFY(QTest::qWaitForWindowExposed(&d));
  if (how == "cancel") d.form()->pushButton_cancel->click();
  if (how == "escape") QTest::keyClick(&d, Qt::Key_Escape);
  if (how == "window") d.close();
  if (how == "enter") {
    // No button is a default one: Enter leaves the dialog open.
    QTest::keyClick(&d, Qt::Key_Return);
    QVERIFY(d.isVisible());
    // The dialog is still open at this point, so the checks for a closed one do not apply; leaving
    // the scope destroys it.
    return;
  }
  // This check carries the proof of closing: Rejected is 0, which is also the result of a dialog
  // that was never finished.
  QVERIFY(!d.isVisible());
  QCOMPARE(d.result(), int(QDialog::Rejected));
}

QTEST_MAIN(JobsConfigTest)
#include "test_jobs_config.moc"
