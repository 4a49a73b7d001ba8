// The experimental set-up and measurement editors on real documents: what
// they show, what Ok writes, and the checks and ways out that leave the
// document as it was.
#include <QAction>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>
#include <vector>

#include "DocumentState.h"
#include "ExperimentalSetupDialog.h"
#include "MeasurementDialog.h"
#include "Prompts.h"
#include "gx.h"
#include "support_editors.h"

using edtest::child;

namespace {

// Drives the set-up and measurement editors through their own widgets and checks what reaches the
// document. The two structs are snapshots read back through the gx calls, so a test can compare
// the whole record before and after an editor has run. A typical test fills a document, opens an
// editor on it, changes child widgets found by object name, leaves by Ok or another way, and reads
// the document again. The library is shared by the whole run, while each test makes its own
// document and its own ScopedPrompts, which supplies queued answers to message boxes and records
// the questions asked.
struct Setup {
  QString id, name, comments;
  double distance = 0;
  bool operator==(const Setup& o) const {
    return id == o.id && name == o.name && comments == o.comments && distance == o.distance;
  }
};
Setup setupOf(void* doc) {
  Setup s;
  // Whatever the call does not fill keeps its default, an empty string or 0.
  gxEXPSetupGet(doc, &s.id, &s.name, &s.comments, &s.distance);
  return s;
}

// Holds the acquisition times next to the measurement record, though they are read by a spectrum
// call, because Ok in this editor can write both. One comparison then shows that neither was
// touched.
struct Measurement {
  QString id, op, comments;
  QStringList tags;
  double live = 0, real = 0;
  QDateTime start, stop;
  bool operator==(const Measurement& o) const {
    return id == o.id && op == o.op && comments == o.comments && tags == o.tags && live == o.live &&
           real == o.real && start == o.start && stop == o.stop;
  }
};
Measurement measurementOf(void* doc) {
  Measurement m;
  gxMESGetID(doc, &m.id);
  gxMESGetOpName(doc, &m.op);
  gxMESGetComments(doc, &m.comments);
  gxMESGetTags(doc, &m.tags);
  gxSPCGetAcqTimes(doc, &m.live, &m.real);
  gxMESGetStart(doc, &m.start);
  gxMESGetStop(doc, &m.stop);
  return m;
}

// Lies in the past, inside the date bounds that the editor checks on Ok. Tests derive their stop
// times from it by adding seconds.
const QDateTime kStart(QDate(2024, 5, 2), QTime(9, 0, 0));

// A document with a spectrum, times and a measurement record.
void measured(void* doc) {
  std::vector<uint32_t> counts(1024, 5);
  QCOMPARE(gxSPCSetSpectrum(doc, counts.data(), 1024), 0);
  // Live 3500 is below real 3600, and the stop set below comes 3600 s after the start, so the
  // record passes the editor's checks as it stands.
  QCOMPARE(gxSPCSetAcqTimes(doc, 3500.0, 3600.0), 0);
  QCOMPARE(gxMESSetID(doc, QStringLiteral("M-1")), 0);
  QCOMPARE(gxMESSetOpName(doc, QStringLiteral("Ana")), 0);
  // Chosen to show up any handling as markup: read as HTML, "&amp;" would come back as "&" and
  // "<b" could be taken for a tag.
  QCOMPARE(gxMESSetComments(doc, QStringLiteral("a<b &amp;\nline two")), 0);
  QCOMPARE(
      gxMESSetTags(doc, {QStringLiteral("soil"), QStringLiteral("river"), QStringLiteral("2024")}),
      0);
  QCOMPARE(gxMESSetStart(doc, kStart), 0);
  QCOMPARE(gxMESSetStop(doc, kStart.addSecs(3600)), 0);
}

// The box name is a parameter because the two editors name theirs differently, "buttonBoxExpSetup"
// and "buttonBox".
QAbstractButton* okOf(QDialog& d, const char* box) {
  return child<QDialogButtonBox>(&d, box)->button(QDialogButtonBox::Ok);
}

}  // namespace

class RecordsTest : public QObject {
  Q_OBJECT
 private slots:
  // When initTestCase fails, Qt Test runs none of the test functions, so none of them has to check
  // the library again.
  void initTestCase() { QVERIFY(library.ok()); }
  void setupShowsAndWrites();
  void setupDistanceRules();
  void setupWaysOut();
  void measurementShowsAndWrites();
  void measurementUnknownStart();
  void measurementChecks_data();
  void measurementChecks();
  void measurementTimeQuestion();
  void measurementTags();
  void measurementWaysOut();

 private:
  // A member of the test object, so it is opened once and outlives every document that the tests
  // make from it.
  edtest::Library library;
};

void RecordsTest::setupShowsAndWrites() {
  ScopedPrompts p;
  edtest::Document doc(library);
  QCOMPARE(gxEXPSetupSet(doc, QStringLiteral("S-1"), QStringLiteral("Shelf"),
                         QStringLiteral("a<b &amp;\nnext"), 10.0),
           0);
  velotra::DocumentState state;
  state.setHandle(doc);
  // Counts the notices the editor sends through the state it was given. The state is tied to the
  // same document before the editor opens.
  QSignalSpy changed(&state, &velotra::DocumentState::changed);
  DialogExperimentalSetup d(doc, nullptr, &state);
  QCOMPARE(d.windowTitle(), QStringLiteral("Experimental setup editor"));
  auto* comments = child<QPlainTextEdit>(&d, "plainTextEditExpSetupComments");
  // Stored text is shown as it is, markup and line breaks included.
  QCOMPARE(comments->toPlainText(), QStringLiteral("a<b &amp;\nnext"));
  QCOMPARE(child<QDoubleSpinBox>(&d, "doubleSpinBoxExpSetupDistance")->value(), 10.0);
  // ID and name lose the blanks at their ends, so "  S-2 " is stored as "S-2", while the blank
  // inside "Shelf 2" stays. The comments below keep their outer blanks and the last line break.
  child<QLineEdit>(&d, "lineEditExpSetupID")->setText(QStringLiteral("  S-2 "));
  child<QLineEdit>(&d, "lineEditExpSetupName")->setText(QStringLiteral(" Shelf 2"));
  comments->setPlainText(QStringLiteral("  kept blanks \n"));
  // 25.125 uses all three decimals of the spin box and is exact in binary, so the plain == on
  // doubles in Setup holds after the round trip.
  child<QDoubleSpinBox>(&d, "doubleSpinBoxExpSetupDistance")->setValue(25.125);
  QTest::mouseClick(okOf(d, "buttonBoxExpSetup"), Qt::LeftButton);
  QCOMPARE(d.result(), int(QDialog::Accepted));
  QCOMPARE(setupOf(doc), (Setup{QStringLiteral("S-2"), QStringLiteral("Shelf 2"),
                                QStringLiteral("  kept blanks \n"), 25.125}));
  // Four fields were changed, yet the editor reports once for the whole Ok.
  QCOMPARE(changed.size(), 1);
  QVERIFY(p.scripted.asked().isEmpty());

  // Unchanged text goes back unchanged: a plain Ok alters nothing.
  QCOMPARE(gxEXPSetupSet(doc, QStringLiteral("S"), QStringLiteral("N"),
                         QStringLiteral("x<y & z\n\nw"), 3.0),
           0);
  const Setup before = setupOf(doc);
  DialogExperimentalSetup again(doc);
  QTest::mouseClick(okOf(again, "buttonBoxExpSetup"), Qt::LeftButton);
  QCOMPARE(setupOf(doc), before);
}

void RecordsTest::setupDistanceRules() {
  ScopedPrompts p;
  {
    // Without a document the distance starts at the spin box's own 0: Ok
    // stays enabled, refuses, and the editor stays open.
    DialogExperimentalSetup none(nullptr);
    // The editor has to be shown first, or the later isVisible check could not tell a refused Ok
    // from an accepted one.
    none.show();
    QAbstractButton* ok = okOf(none, "buttonBoxExpSetup");
    QVERIFY(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    // One click gives two messages: first the reason, then the general failure to apply.
    QCOMPARE(p.scripted.asked().size(), 2);
    QCOMPARE(p.scripted.asked()[0].text,
             QStringLiteral("Distance from sample to detector cannot be zero."));
    QCOMPARE(p.scripted.asked()[1].text,
             QStringLiteral("Failed applying experimental setup data to the current document."));
    QVERIFY(none.isVisible());
    QVERIFY(child<QLineEdit>(&none, "lineEditExpSetupID")->text().isEmpty());
  }
  edtest::Document doc(library);
  const Setup before = setupOf(doc);
  DialogExperimentalSetup d(doc);
  d.show();
  auto* distance = child<QDoubleSpinBox>(&d, "doubleSpinBoxExpSetupDistance");
  QAbstractButton* ok = okOf(d, "buttonBoxExpSetup");
  QCOMPARE(distance->value(), before.distance);
  QCOMPARE(distance->maximum(), 1000.0);
  QCOMPARE(distance->decimals(), 3);
  // Going to 0 by an edit disables Ok at once, unlike the case above, where the box held 0 from
  // the start. A spin box signals only real changes, so this step needs a new document to begin
  // with a distance other than 0.
  distance->setValue(0);
  QVERIFY(!ok->isEnabled());
  QVERIFY(distance->styleSheet().contains(QStringLiteral("red")));
  distance->setValue(12);
  QVERIFY(ok->isEnabled());
  QVERIFY(distance->styleSheet().contains(QStringLiteral("white")));
  // The box cuts 2000 down to its maximum of 1000, which is a valid distance, so Ok stays enabled.
  distance->setValue(2000);
  QCOMPARE(distance->value(), 1000.0);
  QVERIFY(ok->isEnabled());
  d.reject();
  QCOMPARE(setupOf(doc), before);
}

void RecordsTest::setupWaysOut() {
  ScopedPrompts p;
  edtest::Document doc(library);
  QCOMPARE(gxEXPSetupSet(doc, QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("c"), 5.0),
           0);
  const Setup before = setupOf(doc);
  // Tries the Cancel button, the Escape key and closing the window in turn, each on a new editor
  // over the same document. The comparison after the loop therefore fails if even one of them
  // wrote the changed name.
  for (int way = 0; way < 3; ++way) {
    DialogExperimentalSetup d(doc);
    d.show();
    child<QLineEdit>(&d, "lineEditExpSetupName")->setText(QStringLiteral("changed"));
    if (way == 0)
      QTest::mouseClick(
          child<QDialogButtonBox>(&d, "buttonBoxExpSetup")->button(QDialogButtonBox::Cancel),
          Qt::LeftButton);
    else if (way == 1)
      QTest::keyClick(&d, Qt::Key_Escape);
    else
      QVERIFY(d.close());
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
  }
  QCOMPARE(setupOf(doc), before);
}

void RecordsTest::measurementShowsAndWrites() {
  ScopedPrompts p;
  edtest::Document doc(library);
  measured(doc);
  velotra::DocumentState state;
  state.setHandle(doc);
  QSignalSpy changed(&state, &velotra::DocumentState::changed);
  DialogMeasurement d(doc, nullptr, &state);
  QCOMPARE(child<QLineEdit>(&d, "lineEditID")->text(), QStringLiteral("M-1"));
  QCOMPARE(child<QPlainTextEdit>(&d, "plainTextEditMeasComments")->toPlainText(),
           QStringLiteral("a<b &amp;\nline two"));
  QCOMPARE(child<QDoubleSpinBox>(&d, "doubleSpinBoxLiveTime")->value(), 3500.0);
  QCOMPARE(child<QDateTimeEdit>(&d, "dateTimeEditMeasStart")->dateTime(), kStart);
  auto* tags = child<QListWidget>(&d, "listWidgetMeasTags");
  QCOMPARE(tags->count(), 3);

  child<QLineEdit>(&d, "lineEditID")->setText(QStringLiteral(" M-2 "));
  child<QLineEdit>(&d, "lineEditOpName")->setText(QStringLiteral("Bo "));
  child<QPlainTextEdit>(&d, "plainTextEditMeasComments")
      ->setPlainText(QStringLiteral("<i>x</i>\n"));
  child<QDateTimeEdit>(&d, "dateTimeEditMeasStop")->setDateTime(kStart.addSecs(7200));
  // The first change of a time asks a question, so its answer must be queued beforehand. Save
  // takes the new times, and the second change then asks nothing.
  p.scripted.pushButton(QMessageBox::Save);
  // Between the edits the two times need not fit each other; their order is checked on Ok. Here
  // they end as live 3650 under real 3700.
  child<QDoubleSpinBox>(&d, "doubleSpinBoxRealTime")->setValue(3700);
  child<QDoubleSpinBox>(&d, "doubleSpinBoxLiveTime")->setValue(3650);  // asked once only
  QCOMPARE(p.scripted.asked().size(), 1);
  // Deleting a QListWidgetItem also takes it out of its list, so Ok finds only "soil" and "2024",
  // in their old order.
  delete tags->item(1);  // "river" goes
  QTest::mouseClick(okOf(d, "buttonBox"), Qt::LeftButton);
  QCOMPARE(d.result(), int(QDialog::Accepted));

  const Measurement m = measurementOf(doc);
  QCOMPARE(m.id, QStringLiteral("M-2"));
  QCOMPARE(m.op, QStringLiteral("Bo"));
  QCOMPARE(m.comments, QStringLiteral("<i>x</i>\n"));
  QCOMPARE(m.tags, (QStringList{QStringLiteral("soil"), QStringLiteral("2024")}));
  QCOMPARE(m.live, 3650.0);
  QCOMPARE(m.real, 3700.0);
  QCOMPARE(m.start, kStart);
  QCOMPARE(m.stop, kStart.addSecs(7200));
  QCOMPARE(changed.size(), 1);
  // The single notice names both parts that changed: Records for the ID, texts, tags and dates,
  // and Spectrum for the acquisition times.
  QCOMPARE(changed[0][0].value<velotra::DocumentChanges>(),
           velotra::DocumentChanges(velotra::DocumentChange::Records |
                                    velotra::DocumentChange::Spectrum));
}

// A start the spectrum file did not hold shows as unknown and stays unknown
// through an edit of the rest, never the edit's least date.
void RecordsTest::measurementUnknownStart() {
  ScopedPrompts p;
  edtest::Document doc(library);
  measured(doc);
  // An invalid QDateTime stands for "not known", and the document accepts it for both start and
  // stop.
  QCOMPARE(gxMESSetStart(doc, QDateTime()), 0);
  QCOMPARE(gxMESSetStop(doc, QDateTime()), 0);
  DialogMeasurement d(doc);
  auto* startEdit = child<QDateTimeEdit>(&d, "dateTimeEditMeasStart");
  QCOMPARE(startEdit->text(), QStringLiteral("unknown"));
  // Only the stop is filled in. Ok must then succeed without holding the unknown start against the
  // date order or the 1900 bound.
  child<QDateTimeEdit>(&d, "dateTimeEditMeasStop")->setDateTime(kStart.addSecs(3600));
  QTest::mouseClick(okOf(d, "buttonBox"), Qt::LeftButton);
  QCOMPARE(d.result(), int(QDialog::Accepted));
  const Measurement m = measurementOf(doc);
  QVERIFY2(!m.start.isValid(), qPrintable(m.start.toString(Qt::ISODate)));
  QCOMPARE(m.stop, kStart.addSecs(3600));
}

void RecordsTest::measurementChecks_data() {
  QTest::addColumn<double>("live");
  QTest::addColumn<double>("real");
  QTest::addColumn<int>("stopAfter");    // seconds after the start
  QTest::addColumn<QDateTime>("start");  // invalid: the document's own
  QTest::addColumn<QString>("message");  // empty: accepted
  const QString bounds = "Start and stop must lie between the year 1900 and a day from now.";
  // Taken once, so the rows that depend on the present share one base. Two days ahead is 172800 s,
  // a full day past the limit, so the time the run takes cannot tip the result.
  const QDateTime now = QDateTime::currentDateTime();
  // An offset of 0 is refused although the message speaks only of "later": the stop has to come
  // after the start. The row "live equal real" shows that one second is enough, and that equal
  // times, unlike equal dates, are allowed.
  QTest::newRow("equal start and stop")
      << 100.0 << 100.0 << 0 << QDateTime() << "Start date and time can't be later than stop.";
  QTest::newRow("stop before start")
      << 100.0 << 100.0 << -60 << QDateTime() << "Start date and time can't be later than stop.";
  QTest::newRow("live above real")
      << 101.0 << 100.0 << 60 << QDateTime() << "Live time can't be higher than real time.";
  QTest::newRow("live equal real") << 100.0 << 100.0 << 1 << QDateTime() << "";
  // The stop comes 100 s after the start and the times are equal, so nothing but the date bound
  // can refuse this row. The 1899 row is built the same way.
  QTest::newRow("start in 2099") << 100.0 << 100.0 << 100
                                 << QDateTime(QDate(2099, 1, 1), QTime(9, 30)) << bounds;
  QTest::newRow("stop two days ahead") << 100.0 << 100.0 << 2 * 86400 << now << bounds;
  QTest::newRow("start before 1900")
      << 100.0 << 100.0 << 100 << QDateTime(QDate(1899, 12, 31), QTime(9, 30)) << bounds;
  QTest::newRow("start and stop within the hour")
      << 100.0 << 100.0 << 100 << now.addSecs(-3600) << "";
}

void RecordsTest::measurementChecks() {
  QFETCH(double, live);
  QFETCH(double, real);
  QFETCH(int, stopAfter);
  QFETCH(QDateTime, start);
  QFETCH(QString, message);
  ScopedPrompts p;
  edtest::Document doc(library);
  measured(doc);
  const Measurement before = measurementOf(doc);
  DialogMeasurement d(doc);
  d.show();
  // Answers the question raised by the first time edit, so that the row's values are really taken
  // and reach the check on Ok.
  p.scripted.pushButton(QMessageBox::Save);
  child<QDoubleSpinBox>(&d, "doubleSpinBoxRealTime")->setValue(real);
  child<QDoubleSpinBox>(&d, "doubleSpinBoxLiveTime")->setValue(live);
  if (start.isValid()) child<QDateTimeEdit>(&d, "dateTimeEditMeasStart")->setDateTime(start);
  // The stop is counted from the start in force: the row's own, or kStart when the row leaves it
  // invalid. For "stop before start" that gives 08:59:00 against 09:00:00.
  child<QDateTimeEdit>(&d, "dateTimeEditMeasStop")
      ->setDateTime((start.isValid() ? start : kStart).addSecs(stopAfter));
  // A valid change next to the bad one: if Ok wrote the ID before it checked the times, the
  // comparison with the snapshot at the end would fail.
  child<QLineEdit>(&d, "lineEditID")->setText(QStringLiteral("changed"));
  // Drops the question about the times, so that what is counted below comes from Ok alone.
  p.scripted.clearAsked();
  QTest::mouseClick(okOf(d, "buttonBox"), Qt::LeftButton);
  if (message.isEmpty()) {
    QVERIFY(p.scripted.asked().isEmpty());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(measurementOf(doc).live, live);
    return;
  }
  // One message only, a fixed heading followed by the reason the row expects.
  QCOMPARE(p.scripted.asked().size(), 1);
  QCOMPARE(p.scripted.asked()[0].text,
           QStringLiteral("Saving measurement data changes failed...\n\n") + message);
  // The editor stays open, and nothing was written.
  QVERIFY(d.isVisible());
  QVERIFY(measurementOf(doc) == before);
}

void RecordsTest::measurementTimeQuestion() {
  ScopedPrompts p;
  edtest::Document doc(library);
  measured(doc);
  DialogMeasurement d(doc);
  auto* live = child<QDoubleSpinBox>(&d, "doubleSpinBoxLiveTime");
  // Cancel declines the new time but does not put the old one back in the box, so what is shown
  // and what will be stored differ from here on.
  p.scripted.pushButton(QMessageBox::Cancel);
  live->setValue(100);
  QCOMPARE(p.scripted.asked().size(), 1);
  QVERIFY(p.scripted.asked()[0].text.startsWith(
      QStringLiteral("Measurement Live time has been modified...")));
  QCOMPARE(live->value(), 100.0);  // shown, not taken
  p.scripted.pushButton(QMessageBox::Cancel);
  child<QDoubleSpinBox>(&d, "doubleSpinBoxRealTime")->setValue(200);
  QCOMPARE(p.scripted.asked().size(), 2);  // asked again while nothing is taken
  QTest::mouseClick(okOf(d, "buttonBox"), Qt::LeftButton);
  QCOMPARE(d.result(), int(QDialog::Accepted));
  const Measurement m = measurementOf(doc);
  // Ok succeeds and writes the times the document had, not the 100 and 200 still shown in the
  // boxes.
  QCOMPARE(m.live, 3500.0);
  QCOMPARE(m.real, 3600.0);
}

void RecordsTest::measurementTags() {
  ScopedPrompts p;
  edtest::Document doc(library);
  measured(doc);
  DialogMeasurement d(doc);
  auto* input = child<QLineEdit>(&d, "lineEditMeasTags");
  auto* tags = child<QListWidget>(&d, "listWidgetMeasTags");
  input->setText(QStringLiteral("  lake  "));
  QTest::keyClick(input, Qt::Key_Return);
  // The document came with three tags, so the new one is appended at index 3, with its outer
  // blanks removed.
  QCOMPARE(tags->item(3)->text(), QStringLiteral("lake"));
  QVERIFY(input->text().isEmpty());
  // A tag already in the list is refused: the count stays at 4, and the text stays in the input,
  // whereas an accepted tag clears it.
  input->setText(QStringLiteral("soil"));
  QTest::mouseClick(child<QToolButton>(&d, "toolButtonAddTag"), Qt::LeftButton);
  QCOMPARE(tags->count(), 4);
  QCOMPARE(input->text(), QStringLiteral("soil"));
  input->setText(QStringLiteral("Soil"));  // case counts here
  QTest::mouseClick(child<QToolButton>(&d, "toolButtonAddTag"), Qt::LeftButton);
  QCOMPARE(tags->count(), 5);

  // The menu deletes the selected tags or clears them all.
  d.setMenuRunner([](QMenu* menu, const QPoint&) -> QAction* {
    for (QAction* a : menu->actions())
      if (a->text() == QLatin1String("Delete tag")) return a;
    return nullptr;
  });
  // Row 0 is "soil", so the tag that differs only in case, "Soil", must survive the deletion.
  tags->setCurrentRow(0);
  emit tags->customContextMenuRequested(QPoint(1, 1));
  QCOMPARE(tags->count(), 4);
  QTest::mouseClick(okOf(d, "buttonBox"), Qt::LeftButton);
  QStringList stored;
  gxMESGetTags(doc, &stored);
  QCOMPARE(stored, (QStringList{QStringLiteral("river"), QStringLiteral("2024"),
                                QStringLiteral("lake"), QStringLiteral("Soil")}));

  // Cleared in the editor: the document keeps none.
  DialogMeasurement again(doc);
  again.setMenuRunner([](QMenu* menu, const QPoint&) -> QAction* {
    for (QAction* a : menu->actions())
      if (a->text() == QLatin1String("Clear tags")) return a;
    return nullptr;
  });
  emit child<QListWidget>(&again, "listWidgetMeasTags")->customContextMenuRequested(QPoint(1, 1));
  QTest::mouseClick(okOf(again, "buttonBox"), Qt::LeftButton);
  // The list still holds four tags from the earlier read, so an empty result proves that the call
  // replaced its contents.
  gxMESGetTags(doc, &stored);
  QVERIFY(stored.isEmpty());
}

void RecordsTest::measurementWaysOut() {
  ScopedPrompts p;
  edtest::Document doc(library);
  measured(doc);
  const Measurement before = measurementOf(doc);
  // Ways 0 to 2 are Cancel, Escape and closing the window; way 3 is a refused Ok followed by
  // Cancel. Each round changes a field and removes a tag, so a leak through either would show in
  // the comparison after the loop.
  for (int way = 0; way < 4; ++way) {
    DialogMeasurement d(doc);
    d.show();
    child<QLineEdit>(&d, "lineEditID")->setText(QStringLiteral("changed"));
    delete child<QListWidget>(&d, "listWidgetMeasTags")->item(0);
    if (way == 3) {
      // A failed Ok first.
      child<QDateTimeEdit>(&d, "dateTimeEditMeasStop")->setDateTime(kStart);
      QTest::mouseClick(okOf(d, "buttonBox"), Qt::LeftButton);
      QVERIFY(d.isVisible());
    }
    if (way == 0 || way == 3)
      QTest::mouseClick(child<QDialogButtonBox>(&d, "buttonBox")->button(QDialogButtonBox::Cancel),
                        Qt::LeftButton);
    else if (way == 1)
      QTest::keyClick(&d, Qt::Key_Escape);
    else
      QVERIFY(d.close());
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Rejected));
  }
  QVERIFY(measurementOf(doc) == before);
}

QTEST_MAIN(RecordsTest)
#include "test_setup_measurement.moc"
