// Radiation lookup and the "Nuclide search" window through the real
// widgets: find box queries, the radiations around the cursor, checking and
// unchecking rows, and the list's orderings.
#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <cmath>

#include "RadiationOrderings.h"
#include "SpectrumPlotWidget.h"
#include "VelotraTestSupport.h"
#include "gx.h"
#include "support_view.h"

using namespace viewtest;

namespace {
stNucLib entry(const char* label, double e, double i, double hl, bool tagged = false) {
  stNucLib r;
  r.label = QString::fromLatin1(label);
  r.energy.value = e;
  r.intensity.value = i;
  r.halfLife.value = hl;
  if (tagged) r.extraCodes.push_back(3);
  return r;
}
QStringList order(const QList<stNucLib>& l) {
  QStringList out;
  for (const stNucLib& r : l) out << QStringLiteral("%1@%2").arg(r.label.section(' ', 0, 0)).arg(r.energy.value);
  return out;
}
void type(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}
// Cs-137 at 661.657 keV lies at channel 661.657 / (3000 / 8192) - 0.5.
constexpr double kCsChannel = 1806.28;
}  // namespace

class RadiationLookupTest : public QObject {
  Q_OBJECT
 private slots:
  void orderings_data();
  void orderings();
  void nuclideQueryThroughTheFindBox();
  void metastableNuclidesThroughTheFindBox();
  void queriesThatFindNothing();
  void candidatesAssignedAndWithdrawn();
  void screenshots();
};

void RadiationLookupTest::orderings_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<QStringList>("expected");
  QTest::newRow("name") << 0 << QStringList{"Co-60@1173", "Co-60@1332", "Cs-137@662", "K-40@1461"};
  QTest::newRow("energy") << 1 << QStringList{"Cs-137@662", "Co-60@1173", "Co-60@1332", "K-40@1461"};
  QTest::newRow("intensity") << 2 << QStringList{"Co-60@1332", "Co-60@1173", "Cs-137@662", "K-40@1461"};
  QTest::newRow("half-life") << 3 << QStringList{"K-40@1461", "Cs-137@662", "Co-60@1173", "Co-60@1332"};
  QTest::newRow("proximity to 1300") << 4 << QStringList{"Co-60@1332", "Co-60@1173", "K-40@1461", "Cs-137@662"};
  QTest::newRow("tagged first") << 5 << QStringList{"Co-60@1173", "K-40@1461"};
  QTest::newRow("-1 keeps") << -1 << QStringList{"K-40@1461", "Co-60@1332", "Cs-137@662", "Co-60@1173"};
}

void RadiationLookupTest::orderings() {
  QFETCH(int, key);
  QFETCH(QStringList, expected);
  QList<stNucLib> l = {entry("K-40 [1461]", 1461, 10.66, 3.9e16, true), entry("Co-60 [1332]", 1332, 99.98, 1.66e8),
                       entry("Cs-137 [662]", 662, 85.1, 9.5e8), entry("Co-60 [1173]", 1173, 99.85, 1.66e8, true)};
  sortRadiationEntries(l, key, 1300);
  if (key == 5)
    QCOMPARE(order(l).mid(0, 2), expected);  // the untagged follow in no set order
  else
    QCOMPARE(order(l), expected);
}

void RadiationLookupTest::nuclideQueryThroughTheFindBox() {
  View v = makeView();
  v->show();
  QVERIFY(v->openFile(demoSpectrum()));
  auto* edit = v->findChild<QLineEdit*>("findNuclideEdit");
  QVERIFY(edit && edit->isHidden());
  // No search window before a lookup fills one: a batch's views never do.
  QVERIFY(!v->findChild<QWidget*>("findNuclideContainer"));
  v->findNuclide(1000);
  QVERIFY(edit->isVisible());
  type(edit, "co60");
  QVERIFY(edit->isHidden());
  QCOMPARE(v->radiationListType(), 1);
  auto* header = v->findChild<QLabel*>("radiationListLabel");
  QCOMPARE(header->text(), QStringLiteral("Radiations for Cobalt-60"));
  const auto& lines = v->radiationEntries();
  QVERIFY(lines.size() >= 2);
  for (int i = 1; i < lines.size(); ++i) QVERIFY(lines[i - 1].intensity.value >= lines[i].intensity.value);
  auto* list = v->findChild<QListWidget*>("radiationList");
  QCOMPARE(list->count(), lines.size());
  QVERIFY(list->item(0)->text().contains("1332"));
  QVERIFY(v->findChild<QWidget*>("findNuclideContainer")->isVisible());
  v->findChild<QWidget*>("findNuclideContainer")->close();
  QCOMPARE(list->count(), 0);
}

// Metastable states as the library names them: the box takes the "m", and
// the list holds that state's lines only (Tc-99m's 140.5 keV, Ag-110m's
// 657.8 keV); a plain mass keeps every line of it. Ba-137m has no line of
// its own in the library (Cs-137 carries the 661.7 keV line): it is taken
// and the user is told.
void RadiationLookupTest::metastableNuclidesThroughTheFindBox() {
  View v = makeView();
  v->show();
  QVERIFY(v->openFile(demoSpectrum()));
  auto* edit = v->findChild<QLineEdit*>("findNuclideEdit");
  struct Case {
    const char* typed;
    const char* header;
    double line;
  };
  for (const Case& c : {Case{"Tc-99m", "Radiations for Technetium-99m", 140.511},
                        Case{"Ag110m", "Radiations for Silver-110m", 657.760}}) {
    v->findNuclide(500);
    type(edit, QLatin1String(c.typed));
    QCOMPARE(v->radiationListType(), 1);
    // The search window is made by the first lookup that fills it.
    auto* header = v->findChild<QLabel*>("radiationListLabel");
    QVERIFY(header);
    QCOMPARE(header->text(), QLatin1String(c.header));
    bool found = false;
    for (const stNucLib& e : v->radiationEntries()) {
      QVERIFY2(e.label.contains(QLatin1String(c.typed[2] == '-' ? c.typed + 3 : c.typed + 2)),
               qPrintable(e.label));
      found = found || std::abs(e.energy.value - c.line) < 0.01;
    }
    QVERIFY2(found, c.typed);
  }
  v->findNuclide(500);
  type(edit, "Ag-110");
  bool meta = false;
  for (const stNucLib& e : v->radiationEntries()) meta = meta || e.label.contains("110m");
  QVERIFY(meta);
  answers().clearAsked();
  v->findNuclide(500);
  type(edit, "Ba-137m");
  QVERIFY(!answers().asked().isEmpty());
  QVERIFY2(answers().asked().last().text.contains("Barium-137m"),
           qPrintable(answers().asked().last().text));
}

void RadiationLookupTest::queriesThatFindNothing() {
  View v = makeView();
  QVERIFY(v->openFile(demoSpectrum()));
  auto* edit = v->findChild<QLineEdit*>("findNuclideEdit");
  struct Case {
    const char* text;
    const char* says;
  };
  for (const Case& c : {Case{"lib", "No radiations have been included yet."},
                        Case{"#nosuchtag", "tag doesn't exist in current nuclear library"},
                        Case{"Co-7", "No lines"}, Case{"Qq1", "No lines were found for"}}) {
    answers().clearAsked();
    v->findNuclide(500);
    type(edit, QString::fromLatin1(c.text));
    QVERIFY2(!answers().asked().isEmpty() && answers().asked().last().text.contains(QLatin1String(c.says)), c.text);
    QCOMPARE(v->radiationListType(), -1);
  }
  // Candidates outside every ROI: a message, the look-up energy stays.
  v->plot->moveCursorTo(v->plot->convertX(v->gxHandle, kCsChannel, 0));
  answers().clearAsked();
  v->lookForCandidates(true);
  QVERIFY(answers().asked().last().text.contains("not inside any existing ROI"));
  QCOMPARE(v->lookupEnergy(), 500.0);
}

void RadiationLookupTest::candidatesAssignedAndWithdrawn() {
  View v = makeView();
  QVERIFY(v->openFile(demoSpectrum()));
  calibrateDemoFwhm(v->gxHandle);
  QVERIFY(v->peakSearch() && v->peakMarking());
  v->plot->moveCursorTo(v->plot->convertX(v->gxHandle, kCsChannel, 0));
  answers().clearAsked();
  v->lookForCandidates(true);
  QCOMPARE(v->radiationListType(), 3);
  QVERIFY(v->isFromCandidates());
  // FWHM 1.48 keV at 662 keV: the window is twice that.
  QVERIFY(v->findChild<QLabel*>("radiationListLabel")->text().contains("± 2.9"));
  auto* list = v->findChild<QListWidget*>("radiationList");
  int cs = -1, other = -1;
  for (int i = 0; i < v->radiationEntries().size(); ++i) {
    const stNucLib& e = v->radiationEntries()[i];
    if (e.label.startsWith("Cs-137") && std::abs(e.energy.value - 661.657) < 0.01) cs = i;
    else if (other < 0 && e.radiationType == 1) other = i;
  }
  QVERIFY(cs >= 0 && other >= 0);
  const int csKey = v->radiationEntries()[cs].radiationKey;
  const int otherKey = v->radiationEntries()[other].radiationKey;

  // Checking the Cs-137 row (Yes to the question) gives the line to the peak.
  answers().pushButton(QMessageBox::Yes);
  list->item(cs)->setCheckState(Qt::Checked);
  QVERIFY(v->isRadiationAssigned(csKey));
  const double x = v->plot->findPeakNearEnergy(661.657);
  bool has = false;
  stNucLib held;
  QCOMPARE(gxPEAKGetNucLibData(v->gxHandle, x, &has, &held), 0);
  QVERIFY(has && held.radiationKey == csKey && held.manual);
  QVERIFY(!v->isDocSaved());

  // Withdrawing a radiation the peak does not hold takes nothing away.
  const int roi = v->plot->roiIndexAtEnergy(661.657);
  QVERIFY(!v->removeRadiationFromPeak(roi, otherKey));
  QVERIFY(v->isRadiationAssigned(csKey));
  // Unchecking the Cs-137 row (Yes) withdraws it; the peak stays.
  int cRow = -1;
  for (int i = 0; i < list->count(); ++i)
    if (v->radiationEntries()[i].radiationKey == csKey) cRow = i;
  answers().pushButton(QMessageBox::Yes);
  list->item(cRow)->setCheckState(Qt::Unchecked);
  QVERIFY(!v->isRadiationAssigned(csKey));
  QVERIFY(v->plot->findPeakNearEnergy(661.657) > 0);
}

void RadiationLookupTest::screenshots() {
  // The view with a fitted spectrum and its report, and the window.
  View v = makeView();
  v->resize(1600, 900);
  v->show();
  QVERIFY(v->openFile(demoSpectrum()));
  calibrateDemoFwhm(v->gxHandle);
  QVERIFY(v->peakSearch() && v->peakMarking() && v->fitAllRois());
  v->showFittedPeaks();
  v->showReport(21);
  v->plot->moveCursorTo(v->plot->convertX(v->gxHandle, kCsChannel, 0));
  v->lookForCandidates(false);
  QWidget* window = v->findChild<QWidget*>("findNuclideContainer");
  window->resize(600, 400);
  QCoreApplication::processEvents();
  const QString dir = velotra_test::screensDir();
  QVERIFY(v->grab().save(dir + "/view_fitted.png"));
  QVERIFY(window->grab().save(dir + "/radiation_list_window.png"));
}

QTEST_MAIN(RadiationLookupTest)
#include "test_radiation_lookup.moc"
