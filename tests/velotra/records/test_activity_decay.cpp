// The activity decay calculator through its widgets, against values worked
// out by hand from the decay law, in UTC.
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <ctime>
#include <functional>

#include "Prompts.h"
#include "ToolActivityDecay.h"
#include "VelotraSettings.h"
#include "cNukeLib.h"

namespace {

// Runs while the program's globals are initialised, before main creates the application, so every
// date in the tests is made in UTC. With no daylight saving, a day is 86400 s and 365 days stay
// exactly 365 days. tzset makes the C library read the changed variable.
const int utc = [] {
  qputenv("TZ", "UTC");
  tzset();
  return 0;
}();

// Two branches of one hour: one exact, one with 1 % (36 s) uncertainty.
const char* const kFixtureLibrary = R"(<?xml version="1.0" encoding="utf-8"?>
<Nuclear_database Version="1" Date="01/01/2020" NUDAT_Version="1" NUDAT_Date="2020" LastIndex="10">
	<EL Z="27" Symbol="Co" Flags="">
		<IS N="33" Abundancyv="0" Abundancye="0" MassExcv="0" MassExce="0" NucType="0" Flags="">
			<DEC decayMode="BM" MetaStable="0" JPi="5+" Daugther="Ni _ 60" Branching="1.000000e+002" hlv="3600" hle="0" hlStr="1 H" Flags=""/>
		</IS>
	</EL>
	<EL Z="55" Symbol="Cs" Flags="">
		<IS N="82" Abundancyv="0" Abundancye="0" MassExcv="0" MassExce="0" NucType="0" Flags="">
			<DEC decayMode="BM" MetaStable="0" JPi="7/2+" Daugther="Ba _ 137" Branching="9.400000e+001" hlv="3600" hle="36" hlStr="1 H 1" Flags=""/>
		</IS>
	</EL>
</Nuclear_database>
)";

// A missing name or a widget of another class ends the whole run through qFatal, which is why the
// tests use the result without a null check.
template <typename W>
W* w(QObject* d, const char* name) {
  auto* found = d->findChild<W*>(QLatin1String(name));
  if (!found) qFatal("no widget %s", name);
  return found;
}

// The caller owns the result. Both callers keep it in a static, so a tool can use its library for
// as long as the process runs.
cNukeLib* openLibrary(const QString& path) {
  auto* l = new cNukeLib;
  if (!l->openNukeLib(path)) qFatal("cannot open %s", qPrintable(path));
  return l;
}

// Loaded on the first call and then shared by the rows that ask for it, which saves reading the
// file again for each of them.
cNukeLib* builtInLibrary() {
  static cNukeLib* l =
      openLibrary(QStringLiteral(VELOTRA_PROJECT_ROOT "/velotra/resources/nukeLib.xml"));
  return l;
}

// Writes the two-nuclide library to a temporary file, because openNukeLib takes a path. Being
// static, the folder and the library are made once and serve the tests that follow.
cNukeLib* fixtureLibrary() {
  static QTemporaryDir dir;
  static cNukeLib* l = [] {
    QFile f(dir.filePath(QStringLiteral("lib.xml")));
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the fixture library");
    f.write(kFixtureLibrary);
    // Closing flushes the buffer; opened by its path before that, the file could still be empty or
    // cut short.
    f.close();
    return openLibrary(f.fileName());
  }();
  return l;
}

// findText compares whole texts and case by default, so "Bq" does not hit "kBq" or "MBq". A
// missing unit ends the run rather than passing -1 on, which would clear the box.
int unitIndex(QComboBox* box, const QString& text) {
  const int i = box->findText(text);
  if (i < 0) qFatal("no unit %s", qPrintable(text));
  return i;
}

}  // namespace

// Each test makes its own tool, sets it through its named widgets and reads the answer back from
// them. The tests share only the two libraries and the stored settings, which init empties.
class ActivityDecayTest : public QObject {
  Q_OBJECT
 private slots:
  // QtTest calls this before every test function and every data row. Settings left by an earlier
  // one, such as the activity unit or the window geometry, would otherwise change how the next
  // tool opens.
  void init() {
    VelotraSettings s;
    for (const QString& k : s.allKeys()) s.remove(k);
    // The C locale gives the decimal point in the expected results and the English month in "14
    // May 2024". It is set before a test makes its widgets, which take the default locale when
    // constructed.
    QLocale::setDefault(QLocale::c());
  }

  // Each row must stream its values in the order of these columns. An empty uncertainty means none
  // was given. Dates are fixed and lie in the past, as the reference cannot be later than the
  // moment the tool opens.
  void results_data() {
    QTest::addColumn<bool>("builtIn");
    QTest::addColumn<QString>("nuclide");
    QTest::addColumn<QString>("activity");
    QTest::addColumn<QString>("uncertainty");
    QTest::addColumn<QDateTime>("reference");
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("resultUnit");
    QTest::addColumn<QString>("expected");
    const QDateTime ref(QDate(2026, 1, 1), QTime(0, 0));
    // A = A0 / 2 after one half-life.
    QTest::newRow("one half-life") << false << "Co-60"
                                   << "1000"
                                   << "" << ref << ref.addSecs(3600) << "Bq"
                                   << "5.000E+02";
    // uA² = (uA0/2)² + (A0 ln2 / T · uT / 2)² = 50² + 3.4657² → 50.120, +0.0005.
    QTest::newRow("with both uncertainties") << false << "Cs-137"
                                             << "1000"
                                             << "100" << ref << ref.addSecs(3600) << "Bq"
                                             << "(5.000 ± 0.502)E+02";
    // T = 1925.28 d ± 0.14 d, t = 365 d: A = 1000 · 2^(-365/1925.28) = 876.86,
    // uA = 0.87686 · 20 (the half-life term adds 1e-5) = 17.537.
    const QDateTime from(QDate(2025, 1, 1), QTime(0, 0)), to(QDate(2026, 1, 1), QTime(0, 0));
    // The opening bracket in "Co-60 (" ends the name, so an isomer such as "Co-60m (" cannot
    // match. The uncertainty 17.537 is 0.17537 at exponent 2; with the 0.0005 added as in the row
    // above it is 0.17587, shown as 0.176.
    QTest::newRow("built-in Co-60 over a year") << true << "Co-60 ("
                                                << "1000"
                                                << "20" << from << to << "Bq"
                                                << "(8.769 ± 0.176)E+02";
    // 876.86 Bq is 0.87686 kBq, so only the exponent changes, from 2 to -1; the digits of value
    // and uncertainty stay the same.
    QTest::newRow("the same in kBq") << true << "Co-60 ("
                                     << "1000"
                                     << "20" << from << to << "kBq"
                                     << "(8.769 ± 0.176)E-01";
    // An isomer by its own name: Ho-166m, T = 1200 y ± 180 y, over 365 d
    // keeps 2^(-365 / 438290.6) = 0.999423 of it; uA = 0.999423 · 20.
    QTest::newRow("built-in isomer over a year") << true << "Ho-166m ("
                                                 << "1000"
                                                 << "20" << from << to << "Bq"
                                                 << "(9.994 ± 0.200)E+02";
    // With t = 0 the factor 2^0 is 1 and the activity comes back unchanged. An exponent of 0 is
    // left out of the text, and without an uncertainty there is no bracket.
    QTest::newRow("no time elapsed, exponent 0") << false << "Co-60"
                                                 << "5"
                                                 << "" << ref << ref << "Bq"
                                                 << "5.000";
  }
  // Sets the widgets in the order a user must follow: nuclide, mode, dates, activity, result unit.
  // Nothing is confirmed with Return, so the result has to follow each change by itself.
  void results() {
    QFETCH(bool, builtIn);
    QFETCH(QString, nuclide);
    QFETCH(QString, activity);
    QFETCH(QString, uncertainty);
    QFETCH(QDateTime, reference);
    QFETCH(QDateTime, at);
    QFETCH(QString, resultUnit);
    QFETCH(QString, expected);
    ToolActivityDecay tool(builtIn ? builtInLibrary() : fixtureLibrary());
    auto* nuclides = w<QComboBox>(&tool, "comboBoxNuclide");
    int item = -1;
    // Starts at 1 because item 0 stands for no nuclide chosen, and stops at the first match.
    for (int i = 1; i < nuclides->count() && item < 0; ++i)
      if (nuclides->itemText(i).startsWith(nuclide)) item = i;
    QVERIFY(item > 0);
    nuclides->setCurrentIndex(item);
    // The reference group opens disabled and becomes usable only through the choice of a nuclide.
    QVERIFY(w<QGroupBox>(&tool, "groupBoxReference")->isEnabled());
    // "Defined" frees the calculation date, which is locked while "Now" is selected.
    w<QRadioButton>(&tool, "radioButtonDefined")->click();
    // The reference goes first, because the calculation date may not lie before it.
    w<QDateTimeEdit>(&tool, "dateTimeRef")->setDateTime(reference);
    w<QDateTimeEdit>(&tool, "dateTimeCalculate")->setDateTime(at);
    w<QLineEdit>(&tool, "lineEditActRefStd")->setText(uncertainty);
    w<QLineEdit>(&tool, "lineEditActRef")->setText(activity);
    auto* units = w<QComboBox>(&tool, "comboBoxActResultUnits");
    // The unit is switched after the activity is in, so this also checks that the switch alone
    // converts and rewrites the result.
    units->setCurrentIndex(unitIndex(units, resultUnit));
    QCOMPARE(w<QLineEdit>(&tool, "lineEditActResult")->text(), expected);
  }

  // Percent and activity uncertainty units, and input that is not a number.
  void uncertaintyUnitsAndBadInput() {
    ToolActivityDecay tool(fixtureLibrary());
    auto* nuclides = w<QComboBox>(&tool, "comboBoxNuclide");
    nuclides->setCurrentIndex(nuclides->findText(QStringLiteral("Cs-137"), Qt::MatchStartsWith));
    w<QRadioButton>(&tool, "radioButtonDefined")->click();
    const QDateTime ref(QDate(2026, 1, 1), QTime(0, 0));
    w<QDateTimeEdit>(&tool, "dateTimeRef")->setDateTime(ref);
    w<QDateTimeEdit>(&tool, "dateTimeCalculate")->setDateTime(ref.addSecs(3600));
    auto* value = w<QLineEdit>(&tool, "lineEditActRef");
    auto* std = w<QLineEdit>(&tool, "lineEditActRefStd");
    auto* result = w<QLineEdit>(&tool, "lineEditActResult");
    auto* stdUnits = w<QComboBox>(&tool, "comboBoxActRefStdUnits");
    auto* refUnits = w<QComboBox>(&tool, "comboBoxActRefUnits");
    // 10 % of 1000 Bq is 100 Bq, as in the table above.
    stdUnits->setCurrentIndex(stdUnits->findData(6));
    // The uncertainty goes in before the value, so the result read below was last updated with
    // both present.
    std->setText(QStringLiteral("10"));
    value->setText(QStringLiteral("1000"));
    QCOMPARE(result->text(), QStringLiteral("(5.000 ± 0.502)E+02"));
    // 1 in the unit of the activity (kBq): 1 ± 1 kBq gives
    // sqrt(500² + 3.4657²) = 500.012 Bq.
    stdUnits->setCurrentIndex(stdUnits->findData(0));
    refUnits->setCurrentIndex(unitIndex(refUnits, QStringLiteral("kBq")));
    std->setText(QStringLiteral("1"));
    value->setText(QStringLiteral("1"));
    // Both are shown at the exponent of the value: 500.012 Bq is 5.00012 at exponent 2, plus
    // 0.0005 gives 5.00062, shown as 5.001.
    QCOMPARE(result->text(), QStringLiteral("(5.000 ± 5.001)E+02"));
    // Checked before the bad input, so that the red asked for below is known to come from it and
    // not from the start.
    QVERIFY(std->palette().color(QPalette::Text) != QColor(Qt::red));
    // A bad uncertainty turns its field red and counts as none; the result stays, with what the
    // half-life contributes.
    std->setText(QStringLiteral("x"));
    QCOMPARE(std->palette().color(QPalette::Text), QColor(Qt::red));
    // Only the half-life's share is left: 3.4657 Bq.
    QCOMPARE(result->text(), QStringLiteral("(5.000 ± 0.035)E+02"));
    // An unfinished exponent is not a number. Unlike a bad uncertainty, a bad activity leaves
    // nothing to show, so the result must be empty and not keep its old text.
    value->setText(QStringLiteral("1e"));
    QCOMPARE(value->palette().color(QPalette::Text), QColor(Qt::red));
    QVERIFY(result->text().isEmpty());
  }

  void openingStateAndDates() {
    // Has to be in place before the unknown name is typed further down, since the tool answers
    // that with a prompt.
    ScopedPrompts prompts;
    // The stored 2 is the unit expected as MBq below. It is written before the tool exists,
    // because the check is on the state the tool opens with.
    VelotraSettings().setValue(QStringLiteral("preferences/model/units/activity"), 2);
    // One second of slack: should a field keep whole seconds only, 12:00:00.900 would read
    // 12:00:00 and seem earlier than a moment taken just before it.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ToolActivityDecay tool(fixtureLibrary());
    QVERIFY(w<QRadioButton>(&tool, "radioButtonNow")->isChecked());
    auto* calc = w<QDateTimeEdit>(&tool, "dateTimeCalculate");
    // isEnabledTo asks about the field itself. isEnabled would also be false because of a disabled
    // group around it and so would prove nothing about the field.
    QVERIFY(!calc->isEnabledTo(calc->parentWidget()));
    QVERIFY(calc->dateTime() >= before);
    // The reference starts at the opening moment, not at a default date
    // decades back.
    QVERIFY(w<QDateTimeEdit>(&tool, "dateTimeRef")->dateTime() >= before);
    QVERIFY(!w<QGroupBox>(&tool, "groupBoxReference")->isEnabled());
    QVERIFY(!w<QGroupBox>(&tool, "groupBoxCalculate")->isEnabled());
    QCOMPARE(w<QComboBox>(&tool, "comboBoxActRefUnits")->currentText(), QStringLiteral("MBq"));
    QCOMPARE(w<QComboBox>(&tool, "comboBoxActResultUnits")->currentText(), QStringLiteral("MBq"));
    auto* sample = w<QRadioButton>(&tool, "radioButtonSample");
    QVERIFY(!sample->isEnabledTo(sample->parentWidget()));
    QCOMPARE(sample->toolTip(),
             QStringLiteral("No valid spectrum document available or data could not be read"));
    const QDateTime ref(QDate(2026, 1, 1), QTime(0, 0));
    // The first date is the sample's, the second the measurement's: one day before and two days
    // after the reference set below. Having dates enables the choice but must not select it.
    tool.setDocumentDates(ref.addDays(-1), ref.addDays(2));
    QVERIFY(sample->isEnabledTo(sample->parentWidget()) && !sample->isChecked());
    QCOMPARE(sample->toolTip(), QStringLiteral("From active spectrum document"));

    // A typed full item text selects it; a partial one selects nothing.
    auto* nuclides = w<QComboBox>(&tool, "comboBoxNuclide");
    // Setting the text does not emit editingFinished, so the end of the edit is signalled by hand.
    nuclides->lineEdit()->setText(nuclides->itemText(1));
    emit nuclides->lineEdit()->editingFinished();
    QCOMPARE(nuclides->currentIndex(), 1);
    QVERIFY(w<QGroupBox>(&tool, "groupBoxReference")->isEnabled());
    w<QDateTimeEdit>(&tool, "dateTimeRef")->setDateTime(ref);
    w<QLineEdit>(&tool, "lineEditActRef")->setText(QStringLiteral("1"));
    // The sample lies before the reference: no time has elapsed.
    sample->click();
    // The sample's date, one day before the reference, is raised to the reference, so the elapsed
    // time is 0 and the activity of 1 stays 1.000.
    QCOMPARE(calc->dateTime(), ref);
    QCOMPARE(w<QLineEdit>(&tool, "lineEditActResult")->text(), QStringLiteral("1.000"));
    w<QRadioButton>(&tool, "radioButtonMeasurement")->click();
    QCOMPARE(calc->dateTime(), ref.addDays(2));
    // Typed and Return, as a user types: a name the list lacks selects
    // nothing; a nuclide's name, in any case, answers as its item does. The
    // list gains no item either way.
    const int items = nuclides->count();
    // Selecting everything first makes the keys replace the old text instead of adding to it.
    auto type = [&](const QString& text) {
      nuclides->lineEdit()->selectAll();
      QTest::keyClicks(nuclides->lineEdit(), text);
      QTest::keyClick(nuclides->lineEdit(), Qt::Key_Return);
    };
    type(QStringLiteral("Zz-1"));
    // The unknown name also drops the former choice: back at item 0 the reference group is locked
    // and the result is emptied, though the activity of 1 is still in its field.
    QCOMPARE(nuclides->currentIndex(), 0);
    QVERIFY(!w<QGroupBox>(&tool, "groupBoxReference")->isEnabled());
    QVERIFY(w<QLineEdit>(&tool, "lineEditActResult")->text().isEmpty());
    type(QStringLiteral("co-60"));
    // By default an editable combo box adds a typed text as a new item on Return; the equal count
    // shows that this does not happen here.
    QCOMPARE(nuclides->count(), items);
    QVERIFY2(nuclides->currentText().startsWith(QStringLiteral("Co-60 (")),
             qPrintable(nuclides->currentText()));
    // The field shows the start of a text longer than itself, the name,
    // selected to be typed over; so does a nuclide chosen from the list.
    auto showsTheName = [&] {
      return nuclides->lineEdit()->cursorPosition() == 0 &&
             nuclides->lineEdit()->selectedText() == nuclides->currentText();
    };
    QVERIFY(showsTheName());
    // The last item is chosen by index, without typing, to cover the second way a text gets into
    // the field.
    nuclides->setCurrentIndex(nuclides->count() - 1);
    QVERIFY(showsTheName());
    type(QStringLiteral("co-60"));
    QVERIFY(nuclides->currentData().isValid());
    QVERIFY(w<QGroupBox>(&tool, "groupBoxReference")->isEnabled());
    // The activity was not typed again: the value entered before the unknown name was kept, and
    // choosing a nuclide brings the result back.
    QVERIFY(!w<QLineEdit>(&tool, "lineEditActResult")->text().isEmpty());
  }

  // A date and time typed whole is the moment it names, in the forms a lab
  // writes; what the field cannot take, and a name the library lacks, is
  // said, and the field keeps what it had.
  void typedDatesAndNames() {
    ScopedPrompts prompts;
    ToolActivityDecay tool(fixtureLibrary());
    // Focus and key events need a window on the screen; a hidden widget does not get the focus
    // that the steps below rely on.
    tool.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tool));
    auto* nuclides = w<QComboBox>(&tool, "comboBoxNuclide");
    nuclides->setCurrentIndex(nuclides->findText(QStringLiteral("Co-60"), Qt::MatchStartsWith));
    w<QRadioButton>(&tool, "radioButtonDefined")->click();
    auto* ref = w<QDateTimeEdit>(&tool, "dateTimeRef");
    auto* calc = w<QDateTimeEdit>(&tool, "dateTimeCalculate");
    // The keys go to the date field itself, as in use; only the selection is made on the line edit
    // inside it. Return ends the entry.
    const auto type = [](QDateTimeEdit* e, const QString& text) {
      e->setFocus();
      e->findChild<QLineEdit*>()->selectAll();
      QTest::keyClicks(e, text);
      QTest::keyClick(e, Qt::Key_Return);
    };
    const QDateTime may14(QDate(2024, 5, 14), QTime(9, 30));
    for (const char* text : {"14 May 2024 09:30:00", "2024-05-14 09:30", "14.05.2024 09:30:00"}) {
      // Moved three days away first, so a text that is ignored cannot pass. The second form has no
      // seconds and must be read as 09:30:00.
      ref->setDateTime(may14.addDays(-3));
      type(ref, QLatin1String(text));
      QCOMPARE(ref->dateTime(), may14);
    }
    // Typed over the whole text however it was selected: with the cursor
    // left at the start (Ctrl+A, Shift+Home), the first character used to
    // bring the old text back and the rest went behind it.
    const std::function<void()> selections[] = {
        [ref] { QTest::keyClick(ref, Qt::Key_A, Qt::ControlModifier); },
        [ref] {
          // End, then Shift+Home selects backwards and leaves the cursor at the start; the next
          // case selects forwards and leaves it at the end.
          QTest::keyClick(ref, Qt::Key_End);
          QTest::keyClick(ref, Qt::Key_Home, Qt::ShiftModifier);
        },
        [ref] {
          QTest::keyClick(ref, Qt::Key_Home);
          QTest::keyClick(ref, Qt::Key_End, Qt::ShiftModifier);
        }};
    for (const auto& select : selections) {
      // A different date for each way of selecting, so that the comparison can only hold if the
      // typed text was taken in full.
      ref->setDateTime(QDateTime(QDate(2026, 12, 18), QTime(2, 26, 44)));
      ref->setFocus();
      select();
      QTest::keyClicks(ref, QStringLiteral("14 May 2024 09:30:00"));
      QTest::keyClick(ref, Qt::Key_Return);
      QCOMPARE(ref->dateTime(), may14);
    }
    // None of the six accepted entries above, three forms and three selections, may have raised a
    // prompt.
    QVERIFY(prompts.scripted.asked().isEmpty());
    // The arrow keys still step the section under the cursor, and a
    // section typed over is read as the rest of the text.
    QTest::keyClick(ref, Qt::Key_Home);
    // Home puts the cursor into the day, the first section, so Up turns 14 May into 15 May.
    QTest::keyClick(ref, Qt::Key_Up);
    QCOMPARE(ref->dateTime(), may14.addDays(1));
    QTest::keyClick(ref, Qt::Key_Home);
    // Two deletions take out the "15", leaving a text without a day until "14" is typed in its
    // place.
    QTest::keyClick(ref, Qt::Key_Delete);
    QTest::keyClick(ref, Qt::Key_Delete);
    QTest::keyClicks(ref, QStringLiteral("14"));
    QTest::keyClick(ref, Qt::Key_Return);
    QCOMPARE(ref->dateTime(), may14);
    // One hour later a one-hour half-life has halved the activity.
    w<QLineEdit>(&tool, "lineEditActRef")->setText(QStringLiteral("1000"));
    type(calc, QStringLiteral("14 May 2024 10:30:00"));
    QCOMPARE(w<QLineEdit>(&tool, "lineEditActResult")->text(), QStringLiteral("5.000E+02"));

    // The field typed into, the text, and a phrase that the prompt must contain.
    struct Refusal {
      QDateTimeEdit* edit;
      QString text, reason;
    };
    // The limits come from the state reached above: the reference is 14 May 2024 09:30, so 13 May
    // is too early for the calculation date, while 2099 is past the moment the tool opened. "Mai"
    // is no month name in the C locale.
    const Refusal refusals[] = {{ref, QStringLiteral("14 Mai 2024 09:30"), QStringLiteral("not a date and time")},
                                {ref, QStringLiteral("14 May 2099 09:30:00"), QStringLiteral("lies after")},
                                {calc, QStringLiteral("13 May 2024 09:30:00"), QStringLiteral("lies before")}};
    for (const Refusal& r : refusals) {
      // The record is emptied so that the count of 1 belongs to this refusal alone.
      prompts.scripted.clearAsked();
      // Read before typing; a refused entry must leave the field at this value.
      const QDateTime before = r.edit->dateTime();
      type(r.edit, r.text);
      // QTRY_COMPARE keeps the event loop running while it waits, so the prompt may also come some
      // time after the key press.
      QTRY_COMPARE(prompts.scripted.asked().size(), 1);
      const QString said = prompts.scripted.asked().first().text;
      QVERIFY2(said.contains(r.text) && said.contains(r.reason), qPrintable(said));
      QCOMPARE(r.edit->dateTime(), before);
      // Leaving the field after Return tells it no second time.
      w<QLineEdit>(&tool, "lineEditActRef")->setFocus();
      // Gives a second prompt, if one were queued by the loss of focus, the chance to appear
      // before the count is checked.
      QCoreApplication::processEvents();
      QCOMPARE(prompts.scripted.asked().size(), 1);
    }

    prompts.scripted.clearAsked();
    nuclides->lineEdit()->setFocus();
    nuclides->lineEdit()->selectAll();
    QTest::keyClicks(nuclides->lineEdit(), QStringLiteral("Zz-1"));
    QTest::keyClick(nuclides->lineEdit(), Qt::Key_Return);
    QTRY_COMPARE(prompts.scripted.asked().size(), 1);
    QVERIFY(prompts.scripted.asked().first().text.contains(QStringLiteral("\"Zz-1\"")));
    // Unlike a refused date, a refused name does not leave the former choice in place: Co-60 was
    // selected, and now it is item 0.
    QCOMPARE(nuclides->currentIndex(), 0);
  }

  // "Today" means today's midnight, so it is offered only while the reference is not later than
  // that.
  void todayFollowsTheReference() {
    ToolActivityDecay tool(fixtureLibrary());
    auto* today = w<QRadioButton>(&tool, "radioButtonToday");
    auto* now = w<QRadioButton>(&tool, "radioButtonNow");
    auto* ref = w<QDateTimeEdit>(&tool, "dateTimeRef");
    w<QComboBox>(&tool, "comboBoxNuclide")->setCurrentIndex(1);
    // The reference starts at the opening moment, after today's midnight.
    if (QTime::currentTime() > QTime(0, 0, 5)) QVERIFY(!today->isEnabledTo(today->parentWidget()));
    // Noon three days ago lies before today's midnight at whatever time the test runs.
    ref->setDateTime(QDateTime(QDate::currentDate().addDays(-3), QTime(12, 0)));
    QVERIFY(today->isEnabledTo(today->parentWidget()));
    today->click();
    QCOMPARE(w<QDateTimeEdit>(&tool, "dateTimeCalculate")->dateTime(),
             QDateTime(QDate::currentDate(), QTime(0, 0)));
    // Later than the opening moment is impossible; later than midnight
    // takes Today away and Now over.
    ref->setDateTime(QDateTime::currentDateTime().addSecs(3600));
    // One hour ahead is asked for, but the field goes no further than the opening moment, which
    // cannot be later than now.
    QVERIFY(ref->dateTime() <= QDateTime::currentDateTime());
    // Left out during the first five seconds of a day, when the opening moment can fall on
    // midnight itself and "Today" may remain possible.
    if (QTime::currentTime() > QTime(0, 0, 5)) {
      QVERIFY(!today->isEnabledTo(today->parentWidget()));
      QVERIFY(now->isChecked());
    }
  }

  // Object name, class and visible text of a few widgets that must stay as they are for whoever
  // finds them by name.
  void form_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("text");
    QTest::newRow("nuclide box") << "groupBoxNuclide"
                                 << "QGroupBox"
                                 << "Select nuclide";
    QTest::newRow("reference box") << "groupBoxReference"
                                   << "QGroupBox"
                                   << "Set reference values";
    QTest::newRow("calculate box") << "groupBoxCalculate"
                                   << "QGroupBox"
                                   << "Calculate activity";
    QTest::newRow("defined") << "radioButtonDefined"
                             << "QRadioButton"
                             << "Defined";
    QTest::newRow("measurement") << "radioButtonMeasurement"
                                 << "QRadioButton"
                                 << "Measurement";
    QTest::newRow("result label") << "labelResult"
                                  << "QLabel"
                                  << "=";
    QTest::newRow("plus-minus") << "labelActRefPM"
                                << "QLabel"
                                << "±";
  }
  void form() {
    QFETCH(QString, name);
    QFETCH(QString, cls);
    QFETCH(QString, text);
    ToolActivityDecay tool(fixtureLibrary());
    // Searched as a plain QWidget, so that a changed class shows up as a failed comparison with
    // both names and not as a widget not found.
    QWidget* widget = tool.findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), cls);
    // Group boxes keep their text in "title", buttons and labels in "text". property() gives an
    // invalid value for a name the class lacks, which decides between the two.
    const QVariant shown =
        widget->property("title").isValid() ? widget->property("title") : widget->property("text");
    QCOMPARE(shown.toString(), text);
    QCOMPARE(tool.minimumSize(), QSize(400, 350));
    QCOMPARE(tool.windowTitle(), QStringLiteral("Velotra: Calculate nuclide activity decay"));
    QVERIFY(w<QLineEdit>(&tool, "lineEditActResult")->isReadOnly());
  }

  void closeButtonStoresTheGeometry() {
    // Made with new because the tool deletes itself once closed; on the stack it would be
    // destroyed twice. The QPointer turns null when that happens.
    auto* tool = new ToolActivityDecay(fixtureLibrary());
    QPointer<ToolActivityDecay> held = tool;
    tool->show();
    tool->close();
    // Read straight after close(), before further events run, so the geometry has to be stored
    // while closing and not by the later deletion.
    QVERIFY(VelotraSettings().contains(QStringLiteral("preferences/toolactivitydecay/geometry")));
    QTest::qWait(0);
    // A deferred deletion may wait for control to return to an outer event loop, so it is
    // delivered explicitly here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(held.isNull());  // it deletes itself when closed
  }
};

// Supplies a main that creates a QApplication, needed for widgets, and runs the private slots as
// tests.
QTEST_MAIN(ActivityDecayTest)
#include "test_activity_decay.moc"
