// The warning dialog's kinds and what its buttons do to its flags and to
// the inspector widget it was given.
#include <QCheckBox>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

#include "CustomDialog.h"
#include "ui_custom_dialog.h"

// Builds the warning dialog for a kind number and reads it through form(), the struct of its
// generated widgets. One table-driven test fixes each kind's look before the dialog is shown. The
// others click its buttons and check box, then read the public flags askAgain, answer and proceed,
// which stay readable after the dialog has closed. The inspector test also hands over a plain
// widget and checks whether a click leaves it hidden or shown as a window of its own. Each slot
// creates its own dialog, so no state passes between tests.
class WarningTest : public QObject {
  Q_OBJECT
 private slots:
  void kinds_data();
  void kinds();
  void boxSilencesUntilUnchecked();
  void inspectorQuestions_data();
  void inspectorQuestions();
  void questionWaitsForItsAnswer();
};

// Where the yes column is false, only pushButton_no is left and its text becomes "Ok". The starts
// column is a prefix, so text after those words may change without touching the table.
void WarningTest::kinds_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("starts");  // the first words of the plain text
  QTest::addColumn<bool>("picture");
  QTest::addColumn<QString>("box");  // empty: hidden
  QTest::addColumn<bool>("yes");
  QTest::addColumn<QString>("no");
  QTest::addColumn<QSize>("size");
  QTest::newRow("0") << 0 << "Acquisition is running" << false << "Do not ask again" << true << "No"
                     << QSize(400, 250);
  QTest::newRow("1") << 1 << "Check lists save options" << false << "Do not show again" << false
                     << "Ok" << QSize(480, 230);
  QTest::newRow("2") << 2 << "Gain stabilization enabled." << false << "Do not show again" << false
                     << "Ok" << QSize(610, 250);
  QTest::newRow("3") << 3 << "Coincidence mode enabled." << true << "Do not show again" << false
                     << "Ok" << QSize(540, 470);
  QTest::newRow("4") << 4 << "Coincidence mode is active for both" << true << "Do not show again"
                     << false << "Ok" << QSize(540, 470);
  QTest::newRow("5") << 5 << "Enabling SYNC start mode." << false << "Do not show again" << false
                     << "Ok" << QSize(400, 230);
  QTest::newRow("6") << 6 << "Custom parameters should be" << false << "Do not ask again" << true
                     << "No" << QSize(400, 200);
  QTest::newRow("7") << 7 << "MCS mode is active" << false << "Do not ask again" << true << "No"
                     << QSize(400, 250);
  QTest::newRow("8") << 8 << "MCS counting mode is MCS on SCA" << false << "Do not ask again"
                     << false << "Ok" << QSize(400, 200);
  QTest::newRow("9") << 9 << "Device start mode is SYNC" << false << "" << false << "Ok"
                     << QSize(400, 200);
  QTest::newRow("10") << 10 << "Data acquisition is armed" << false << "Do not show again" << false
                      << "Ok" << QSize(400, 230);
  // An empty prefix makes the text check compare two empty strings, so this row rests on the
  // picture, the box, the buttons and the size.
  QTest::newRow("11: the form as it is")
      << 11 << "" << true << "Do not ask again" << true << "No" << QSize(612, 388);
}

void WarningTest::kinds() {
  QFETCH(int, kind);
  QFETCH(QString, starts);
  QFETCH(bool, picture);
  QFETCH(QString, box);
  QFETCH(bool, yes);
  QFETCH(QString, no);
  QFETCH(QSize, size);
  custom_dialog d(nullptr, nullptr, kind);
  auto* f = d.form();
  QVERIFY(!d.isVisible());
  QCOMPARE(d.windowTitle(), QStringLiteral("warning message"));
  // The picture stands in the plain text as one object character.
  const QString plain = f->textEdit->toPlainText().remove(QChar(0xFFFC)).trimmed();
  QCOMPARE(plain.left(starts.size()), starts.isEmpty() ? QString() : starts);
  QCOMPARE(f->textEdit->toHtml().contains(QStringLiteral("peaking.png")), picture);
  // isHidden is used because the dialog has not been shown: isVisible would be false for all its
  // children, while isHidden tells which ones were hidden on purpose.
  QCOMPARE(!f->checkBox_ask->isHidden(), !box.isEmpty());
  if (!box.isEmpty()) QCOMPARE(f->checkBox_ask->text(), box);
  QCOMPARE(!f->pushButton_ok->isHidden(), yes);
  QCOMPARE(f->pushButton_no->text(), no);
  QCOMPARE(d.size(), size);
  // The whole text is set at 12 points, centred, nothing selected.
  QTextCursor c(f->textEdit->document());
  // charFormat describes the character before the cursor, so at the end it gives the size of the
  // last character, and blockFormat the alignment of the last block.
  c.movePosition(QTextCursor::End);
  QCOMPARE(c.charFormat().fontPointSize(), 12.0);
  QCOMPARE(c.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  QVERIFY(!f->textEdit->textCursor().hasSelection());
}

// The box works inverted: checked means askAgain is false. The third click leaves it checked, so
// the flag has to survive the closing by the "Ok" button, which gives no yes.
void WarningTest::boxSilencesUntilUnchecked() {
  custom_dialog d(nullptr, nullptr, custom_dialog::GainStabilisation);
  d.show();
  d.form()->checkBox_ask->click();
  QVERIFY(!d.askAgain);
  d.form()->checkBox_ask->click();
  QVERIFY(d.askAgain);
  d.form()->checkBox_ask->click();
  d.form()->pushButton_no->click();
  QVERIFY(!d.isVisible());
  QVERIFY(!d.askAgain);
  QVERIFY(!d.answer);
}

void WarningTest::inspectorQuestions_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<bool>("yes");
  QTest::addColumn<bool>("shown");
  QTest::newRow("0 yes") << 0 << true << true;
  QTest::newRow("0 no") << 0 << false << false;
  QTest::newRow("7 yes") << 7 << true << true;
  // Kind 9 has no yes button. Its single "Ok" is pushButton_no and so counts as a no.
  QTest::newRow("9 ok") << 9 << false << false;
}

void WarningTest::inspectorQuestions() {
  QFETCH(int, kind);
  QFETCH(bool, yes);
  QFETCH(bool, shown);
  QWidget inspector;
  // The inspector starts visible, so in the rows with shown false it must be the dialog's click
  // that hides it.
  inspector.show();
  custom_dialog d(nullptr, &inspector, kind);
  d.show();
  (yes ? d.form()->pushButton_ok : d.form()->pushButton_no)->click();
  QVERIFY(!d.isVisible());
  QCOMPARE(d.answer, yes);
  QCOMPARE(d.proceed, yes);
  QCOMPARE(inspector.isVisible(), shown);
  if (shown) {
    const Qt::WindowFlags f = inspector.windowFlags();
    QVERIFY(f.testFlag(Qt::Window));
    QVERIFY(f.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(f.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(f.testFlag(Qt::WindowCloseButtonHint));
  }
}

void WarningTest::questionWaitsForItsAnswer() {
  // Kind 6 is run with exec by its owner; its buttons end the run.
  for (bool yes : {true, false}) {
    custom_dialog d(nullptr, nullptr, custom_dialog::AdvancedSettings);
    // The click has to be queued before exec, which blocks until the dialog ends. The zero timer
    // fires once the dialog's own event loop runs.
    QTimer::singleShot(0, &d,
                       [&] { (yes ? d.form()->pushButton_ok : d.form()->pushButton_no)->click(); });
    d.exec();
    QCOMPARE(d.answer, yes);
    // Closing by the window leaves the answer as it was.
    d.show();
    d.close();
    QCOMPARE(d.answer, yes);
  }
}

QTEST_MAIN(WarningTest)
#include "test_warning.moc"
