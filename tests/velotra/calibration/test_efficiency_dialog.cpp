// The efficiency calibration dialog through its widgets: fits against an
// independent long-double fit, "Look for best", the results, the tree and
// table, applying to and removing from the document, Cancel, the kept
// colours and pixel probes of the plot.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <cmath>

#include "CGrapher.h"
#include "DocumentState.h"
#include "EfficiencyCalibrationDialog.h"
#include "EfficiencyCalibrationPlotWidget.h"
#include "ExtFileDialog.h"
#include "GxmlMask.h"
#include "Prompts.h"
#include "UserRights.h"
#include "VelotraFileIo.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_calibration.h"
#include "support_efficiency.h"

using D = EfficiencyCalibrationDialog;
using efftest::Point;
using efftest::child;

namespace {

// ln eps = -8.76 + 2.4 L - 0.25 L² + 0.005 L³: an HPGe-like curve with its
// top near 120 keV.
const std::vector<double> kCurve = {-8.76, 2.4, -0.25, 0.005};
// The order is ascending and the tests rely on it: front() is the lowest calibrated energy, and
// index 3, 344.28 keV, is the crossover that the dual-curve checks expect.
const std::vector<double> kEnergies = {59.54,  121.78,  244.70,  344.28,
                                       661.66, 1173.23, 1332.49, 1836.06};


// Relative deviation of a from the reference b. With b == 0 it returns the absolute value of a
// instead of dividing, so a coefficient the reference leaves at 0 has to come out as practically 0
// in the dialog too.
double rel(long double a, long double b) {
  return b == 0 ? static_cast<double>(std::fabs(a)) : static_cast<double>(std::fabs(a / b - 1));
}

// A file that cannot be opened gives an empty array, just like an empty file. A comparison of two
// results therefore means something only after the writes themselves have been checked.
QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A dialog on `doc` whose efficiency-files tab holds the tables, shown.
D* dialogWithTables(void* doc, const QStringList& tables) {
  // The caller owns the dialog and deletes it before freeing `doc`. Index 1 is the
  // efficiency-files tab, whose tree is tree(1).
  auto* d = new D(doc, nullptr);
  // With delete-on-close left on, a click on OK or Cancel would schedule the dialog's deletion
  // while the test still reads it and later deletes it itself.
  d->setAttribute(Qt::WA_DeleteOnClose, false);
  d->setDocument(doc);
  for (const QString& t : tables) d->loadSourceFile(t);
  child<QTabWidget>(d, "tabWidgetFiles")->setCurrentIndex(1);
  return d;
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot ending in _data
// supplies the rows for the slot of the same name. All of them share one temporary directory,
// which goes away with the test object, so a table written under a name used before replaces the
// earlier file.
class EfficiencyDialogTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  QString table(const QString& name, const std::vector<Point>& points) {
    return efftest::writeTextTable(dir.filePath(name), points);
  }

 private slots:
  // Runs once before all tests. The C locale fixes the decimal point and digit grouping, because
  // several tests compare displayed texts such as "5.000E-02" literally or turn them back into
  // numbers.
  void initTestCase() {
    QLocale::setDefault(QLocale::c());
    UserSession::instance().applyUsersSupport(false);
  }
  // Runs before each test and also before each data row. Emptying the stored settings keeps the
  // palette or line colour that one test stores from reaching the next, and makes the dialogs
  // start from their defaults. The key list is evaluated once, before the first removal.
  void init() {
    VelotraSettings s;
    for (const QString& k : s.allKeys()) s.remove(k);
  }
  void fitsAgreeWithIndependentFit_data();
  void fitsAgreeWithIndependentFit();
  void lookForBestFollowsTheCandidateRule();
  void nonLinearFitRecoversTheCurve();
  void resultColours_data();
  void resultColours();
  void documentPointsInTreeAndTable();
  void treeChecksPropagate();
  void crossoverListAndDualRefusal();
  void cancelLeavesTheDocumentAsItWas();
  void negativeCurveIsApplied();
  void okWritesOneGroupAndRemovalAsks();
  void invalidFitIsNotApplied();
  void badTablesAreReportedByName();
  void geffRoundTrip();
  void coloursAreKept();
  void plotProbes();
  void escapeAndCloseButtonClose();
  void theDemoEfficiencyOpensAsTheDemos();
  void documentStateIsAskedAndTold();
};

// Ten rows: for weighted and for unweighted fits, four single curves of 2 to 5 parameters and one
// dual curve. With five parameters the tolerance is 0, which turns the coefficient checks off but
// leaves the check of the efficiencies on.
void EfficiencyDialogTest::fitsAgreeWithIndependentFit_data() {
  QTest::addColumn<int>("parameters");
  QTest::addColumn<int>("lowParameters");  // 0: a single curve
  QTest::addColumn<bool>("weighted");
  QTest::addColumn<double>("coefficientTolerance");  // 0: recorded only
  for (bool w : {true, false}) {
    const char* tag = w ? "weighted" : "unweighted";
    for (int n = 2; n <= 5; ++n)
      QTest::addRow("%d parameters, %s", n, tag) << n << 0 << w << (n <= 4 ? 1e-9 : 0.0);
    // The columns are filled in declaration order, so 3 is the number of parameters of the
    // high-energy curve and 2 that of the low-energy one, although the row's name gives the low
    // curve first.
    QTest::addRow("dual 2 + 3, %s", tag) << 3 << 2 << w << 1e-9;
  }
}

// The fit through the widgets against the normal equations in long double,
// with the document's weights and scaling.
void EfficiencyDialogTest::fitsAgreeWithIndependentFit() {
  QFETCH(int, parameters);
  QFETCH(int, lowParameters);
  QFETCH(bool, weighted);
  QFETCH(double, coefficientTolerance);
  ScopedPrompts prompts;
  // The last argument is not 0, so the points lie off the curve. The fits then have real
  // residuals, and chi2 and the effect of the weights can be compared.
  const std::vector<Point> points = efftest::curvePoints(kCurve, kEnergies, 0.02, 0.015);
  void* h = caltest::calibratedDocument();
  D* d = dialogWithTables(h, {table(QStringLiteral("fit.txt"), points)});
  QCOMPARE(d->includedPointCount(), 8);
  child<QCheckBox>(d, "checkBoxIncWeight")->setChecked(weighted);
  // setChecked() emits toggled() only when the state changes. Emitting it by hand makes the
  // dialog's handler run with the wanted value even if the box already stood there.
  child<QCheckBox>(d, "checkBoxIncWeight")->toggled(weighted);
  efftest::Calibration expected;
  if (lowParameters > 0) {
    child<QComboBox>(d, "comboBoxFitCurveModel")->setCurrentIndex(1);
    // Eight energies less two at each end leave 244.70, 344.28, 661.66 and 1173.23 keV. Index 1 of
    // the list is therefore kEnergies[3].
    QComboBox* crossover = child<QComboBox>(d, "comboBoxCrossoverPoint");
    // The two lowest and two highest energies are never offered.
    QCOMPARE(crossover->count(), 4);
    crossover->setCurrentIndex(1);
    QCOMPARE(crossover->currentData(D::kDataRole).toDouble(), kEnergies[3]);
    child<QSpinBox>(d, "spinBoxNumParametersLowEn")->setValue(lowParameters);
    child<QSpinBox>(d, "spinBoxNumParameters")->setValue(parameters);
    // The spin boxes count parameters, the independent fits take degrees, hence the - 1: 2 + 3
    // parameters are a straight line below and a parabola above. The 3 is the index of the
    // crossover point chosen in the combo box.
    expected = efftest::fitDual(points, lowParameters - 1, parameters - 1, 3, weighted);
  } else {
    child<QSpinBox>(d, "spinBoxNumParameters")->setValue(parameters);
    expected = efftest::fitSingle(points, parameters - 1, weighted);
  }
  // The source belongs to the dialog, so it is read only while the dialog exists. The null test
  // comes first in the condition because currentSource() returns a pointer.
  const stEfficiencySource* s = d->currentSource();
  QVERIFY(s && s->fitValid && d->isCurveValid());
  double worstCoefficient = 0, worstUncertainty = 0, worstEfficiency = 0;
  // All ten slots are compared, not just those in use: 0 to 4 and 5 to 9 are the two sets of five
  // of the dual model. A slot where the reference holds 0 is measured absolutely by rel(), so a
  // leftover from an earlier fit would show up.
  for (int k = 0; k < 10; ++k) {
    worstCoefficient =
        std::max(worstCoefficient, rel(s->coefficients[k].value, expected.coefficients[k]));
    worstUncertainty =
        std::max(worstUncertainty, rel(s->coefficients[k].uncertainty, expected.uncertainties[k]));
  }
  const double chi2 = rel(s->chi2, expected.chi2);
  QTableWidget* t = d->table();
  // The cells are read through kDataRole, which holds the numbers behind the displayed text.
  // Rounded text could not be held to a tolerance of 1e-9.
  for (int r = 0; r < 8; ++r) {
    const double e = t->item(r, D::ColEnergy)->data(D::kDataRole).toPointF().x();
    const long double fitted = efftest::efficiency(expected, e);
    worstEfficiency = std::max(
        worstEfficiency, rel(t->item(r, D::ColFitted)->data(D::kDataRole).toDouble(), fitted));
    const double calculated = t->item(r, D::ColEfficiency)->data(D::kDataRole).toDouble();
    // The sign matters: the deviation is the point's efficiency minus the fitted one. The
    // tolerance scales with the efficiency, since the difference itself may be close to 0.
    QVERIFY(std::fabs(t->item(r, D::ColDeviation)->data(D::kDataRole).toDouble() -
                      (calculated - fitted)) < 1e-9 * calculated);
  }
  // Printed before the checks, so the figures are in the log even when one of them fails. For five
  // parameters this is the only place where the deviations of the coefficients appear.
  qInfo(
      "%d + %d parameters, %s: coefficients to %.1e, uncertainties to %.1e, chi2 to %.1e, "
      "efficiencies to %.1e",
      lowParameters, parameters, weighted ? "weighted" : "unweighted", worstCoefficient,
      worstUncertainty, chi2, worstEfficiency);
  if (coefficientTolerance > 0) {
    QVERIFY(worstCoefficient < coefficientTolerance);
    QVERIFY(worstUncertainty < coefficientTolerance);
    QVERIFY(chi2 < coefficientTolerance);
  }
  // Checked for each row, five parameters included. Coefficients of a high degree can shift
  // against each other while the curve hardly moves, so the curve is the stricter thing to ask for
  // there.
  QVERIFY(worstEfficiency < 1e-9);

  // The evaluator opens on the lowest calibrated energy, where the fit
  // holds, and answers there; then 500 ± 0.001 keV, in per cent.
  QDoubleSpinBox* energy = child<QDoubleSpinBox>(d, "doubleSpinBoxComputeEff");
  QCOMPARE(energy->value(), kEnergies.front());
  QVERIFY(!child<QLineEdit>(d, "lineEditComputedEff")->text().isEmpty());
  // Changing the value makes the dialog compute the text again; no button is pressed. The
  // uncertainty expected below takes 0.001 keV as the uncertainty of the energy.
  energy->setValue(500);
  const long double v = efftest::efficiency(expected, 500),
                    u = efftest::efficiencyUncertainty(expected, 500, 0.001);
  // The limit for the exponent form is tested on the fraction, before the factor of 100. An
  // uncertainty of 5e-5 is shown as 5.000E-03 per cent, one of 2e-4 as 0.020, and exactly 0 as
  // 0.000.
  const QString text = QStringLiteral("%1 ± %2")
                           .arg(static_cast<double>(v * 100), 0, 'f', 3)
                           .arg(static_cast<double>(u * 100), 0, u > 0 && u < 1e-4 ? 'E' : 'f', 3);
  QCOMPARE(child<QLineEdit>(d, "lineEditComputedEff")->text(), text);
  // The dialog goes before the document it works on. The same order is kept at the end of the
  // other tests.
  delete d;
  caltest::freeDocument(h);
}

// Six points: the degree chosen is the one the candidate rule gives on the
// independent fits of degrees 4 down to 1.
void EfficiencyDialogTest::lookForBestFollowsTheCandidateRule() {
  ScopedPrompts prompts;
  // With six points the highest degree tried, 4, has five coefficients and still leaves one degree
  // of freedom, so its chi2 need not vanish.
  const std::vector<double> energies = {121.78, 244.70, 344.28, 661.66, 1173.23, 1408.0};
  const std::vector<Point> points = efftest::curvePoints(kCurve, energies, 0.03, 0.02);
  double mean = 0;
  // The plain mean of the energies, here about 658.94 keV, is the place where each candidate's
  // efficiency and uncertainty are judged below.
  for (double e : energies) mean += e / energies.size();
  struct Candidate {
    int degree;
    double relative, chi2;
  };
  std::vector<Candidate> candidates;
  // Degrees run from high to low. Together with the stable sort below this settles ties: of two
  // candidates with equal relative uncertainty the higher degree stays in front.
  for (int n = 4; n >= 1; --n) {
    const efftest::Calibration c = efftest::fitSingle(points, n, true);
    const long double eff = efftest::efficiency(c, mean),
                      u = efftest::efficiencyUncertainty(c, mean, 1.0);
    // A candidate counts only if its uncertainty at the mean energy is positive and smaller than
    // the efficiency and its chi2 is positive. Written as negated conditions, the test also drops
    // a fit that gave NaN, because comparisons with NaN are false.
    if (!(u > 0 && u < eff) || !(c.chi2 > 0)) continue;
    // The largest relative uncertainty among the coefficients becomes the candidate's rank.
    // Coefficients of exactly 0 are passed over, as the ratio would divide by them.
    double worst = 0;
    for (int k = 0; k <= n; ++k)
      if (c.coefficients[k] != 0)
        worst =
            std::max(worst, static_cast<double>(std::fabs(c.uncertainties[k] / c.coefficients[k])));
    candidates.push_back({n, worst, static_cast<double>(c.chi2)});
  }
  QVERIFY(!candidates.empty());
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.relative < b.relative; });
  int below = 0;
  for (const Candidate& c : candidates) below += c.relative < 1;
  // The best three stay in the running, or more if more have a relative uncertainty below 1, but
  // no more than there are. With 0.1, 0.4, 1.5 and 3.0, `below` is 2 and m is 3, so the fourth is
  // out even if its chi2 is the smallest.
  const int m = std::min<int>(candidates.size(), std::max(3, below));
  int chosen = candidates[0].degree;
  double bound = candidates[0].chi2;
  // Among the first m the smallest chi2 wins. The comparison is strict, so with equal chi2 the
  // candidate with the smaller relative uncertainty is kept.
  for (int i = 1; i < m; ++i)
    if (candidates[i].chi2 < bound) {
      bound = candidates[i].chi2;
      chosen = candidates[i].degree;
    }

  void* h = caltest::calibratedDocument();
  D* d = dialogWithTables(h, {table(QStringLiteral("best.txt"), points)});
  // The spin box starts on a value that is not the expected answer: 4 when the answer is 2, and 2
  // when the answer is 3 or more. Otherwise a button that did nothing could pass.
  child<QSpinBox>(d, "spinBoxNumParameters")->setValue(chosen == 1 ? 4 : 2);
  QTest::mouseClick(child<QPushButton>(d, "pushbuttonRunCalib"), Qt::LeftButton);
  QCOMPARE(child<QSpinBox>(d, "spinBoxNumParameters")->value(), chosen + 1);
  // The reference fit is weighted, and the test leaves the dialog's weight box as it opens, so
  // this also relies on weighting being the default.
  const efftest::Calibration expected = efftest::fitSingle(points, chosen, true);
  const stEfficiencySource* s = d->currentSource();
  QVERIFY(s->fitValid);
  for (int k = 0; k <= chosen; ++k)
    QVERIFY(rel(s->coefficients[k].value, expected.coefficients[k]) < 1e-8);
  delete d;
  caltest::freeDocument(h);
}

// Method 2 fits eps itself; on points exactly on a curve of its family it
// finds that curve again to within 0.5 %.
void EfficiencyDialogTest::nonLinearFitRecoversTheCurve() {
  ScopedPrompts prompts;
  // Three coefficients, and three parameters are set below, so the fitted family contains the true
  // curve and no misfit of the model enters the 0.5 %.
  const std::vector<double> curve = {-8.76, 2.4, -0.25};
  void* h = caltest::calibratedDocument();
  D* d = dialogWithTables(
      h, {table(QStringLiteral("exact.txt"), efftest::curvePoints(curve, kEnergies, 0.02, 0))});
  child<QSpinBox>(d, "spinBoxNumParameters")->setValue(3);
  QComboBox* method = child<QComboBox>(d, "comboBoxMethod");
  // The entry is looked up by its data, the method's number, so the test does not depend on the
  // order of the entries.
  method->setCurrentIndex(method->findData(2));
  const stEfficiencySource* s = d->currentSource();
  QVERIFY(s->fitValid);
  QCOMPARE(s->method, 2);
  for (const stEfficiencyPoint& p : s->points)
    QVERIFY2(rel(p.fittedEfficiency.value, efftest::curve(curve, p.energy.value)) < 5e-3,
             qPrintable(QString::number(p.energy.value)));
  QVERIFY(child<QLabel>(d, "labelFitFunction")->text().contains(QStringLiteral("&prod;")));
  delete d;
  caltest::freeDocument(h);
}

// Three of the rows show that the colour of chi2 depends on the weighting as well as on the value:
// 50 is orange for a weighted fit and black for an unweighted one, while 0.001 is red when
// weighted. A negative chi2 is shown as missing.
void EfficiencyDialogTest::resultColours_data() {
  QTest::addColumn<double>("chi2");
  QTest::addColumn<bool>("weighted");
  QTest::addColumn<QString>("chi2Html");
  QTest::newRow("5") << 5.0 << true << "<font color='#000000'>5.000000</font>";
  QTest::newRow("50 weighted") << 50.0 << true << "<font color='#ff9900'>50.000000</font>";
  QTest::newRow("50 unweighted") << 50.0 << false << "<font color='#000000'>50.000000</font>";
  QTest::newRow("0.001 weighted") << 0.001 << true << "<font color='#ff0000'>1.000000E-03</font>";
  QTest::newRow("none") << -1.0 << true << "<font color='#ff0000'>&chi;<sup>2</sup> = --</font>";
}

// Uncertainties of 80 % are orange, of 120 % red, missing ones "--"; a
// coefficient of 0 has no row.
void EfficiencyDialogTest::resultColours() {
  QFETCH(double, chi2);
  QFETCH(bool, weighted);
  stEfficiencySource s;
  // The ampersand shows that the label is escaped before it goes into the HTML.
  s.setupLabel = QStringLiteral("A & B");
  // The four cases by ratio: 2.0 / 2.5 is 80 %, 3.0 / 2.5 is 120 %, 0.0 counts as missing, and
  // 0.25 / 2.5 is 10 %, which gets no colour.
  s.coefficients[0] = {2.5, 2.0};
  s.coefficients[1] = {2.5, 3.0};
  s.coefficients[2] = {2.5, 0.0};
  s.coefficients[3] = {2.5, 0.25};
  s.chi2 = chi2;
  const QString html = D::fitResultsHtml(s, false, weighted);
  QVERIFY(html.contains(QStringLiteral("<b>A &amp; B</b>")));
  // Numbers stand right-aligned in ten characters.
  QVERIFY(html.contains(QStringLiteral("<font color='#ff9900'> 2.000E+00</font>")));
  QVERIFY(html.contains(QStringLiteral("<font color='#ff0000'> 3.000E+00</font>")));
  QVERIFY(html.contains(QStringLiteral("<font color='#ff0000'>--</font>")));
  QVERIFY(html.contains(QStringLiteral("<nobr> 2.500E-01</nobr>")));
  // Four rows for the coefficients 0 to 3. Number 4 is still 0 and must not add one.
  QCOMPARE(html.count(QStringLiteral("<tr>")), 4);
  QFETCH(QString, chi2Html);
  QVERIFY2(html.contains(chi2Html), qPrintable(html));
  // The dual model heads each set of five.
  s.coefficients[5] = {1, 0.1};
  // Slot 5 is the first of the high-energy set. It was given a value just above because a
  // coefficient of 0 has no row, and then there would be no a5 for the second heading to stand
  // before.
  const QString dual = D::fitResultsHtml(s, true, weighted);
  QVERIFY(dual.indexOf(QStringLiteral("low energy curve")) <
          dual.indexOf(QStringLiteral("a<sub>    0</sub>")));
  QVERIFY(dual.indexOf(QStringLiteral("high energy curve")) <
          dual.indexOf(QStringLiteral("a<sub>    5</sub>")));
}

// The open document's points, and another saved document's, each over the
// live time of its own spectrum.
void EfficiencyDialogTest::documentPointsInTreeAndTable() {
  ScopedPrompts prompts;
  const QDateTime start(QDate(2024, 5, 14), QTime(9, 30), Qt::UTC);
  // Makes one certificate line. The activity's reference time is the start of the measurement and
  // the half-life is very long, so decay plays no part in the expected figures; the intensity of
  // 50 reappears in the point's label.
  auto line = [&](int key, const char* name, double energy) {
    efftest::CertificateLine l;
    l.key = key;
    l.nuclide = QString::fromLatin1(name);
    l.energy = energy;
    l.intensity = 50;
    l.activity = {1000, 10};
    l.halfLife = {1e12, 0};
    l.reference = start;
    return l;
  };
  const caltest::Library& lib = caltest::library();
  const std::vector<efftest::CertificateLine> lines = {line(lib.cs662, "Cs-137", 661.657),
                                                       line(lib.co1173, "Co-60", 1173.228)};
  // Peaks are placed at twice their energy, 1323.3 for 661.657 keV. Areas and live time are round
  // numbers, so the expected rates can be worked out by hand.
  void* open = efftest::certificateDocument(
      start, 100, lines,
      {{1323.3, lib.cs662, {5, 1}, true}, {2346.5, lib.co1173, {1000, 30}, true}});
  efftest::Setup other;
  other.serial = QStringLiteral("SN-99");
  // The same Cs-137 line with 1000 counts, but in 50 s instead of 100. If the dialog divided by
  // the open document's live time, the rate would come out as 10 and not 20. The setup differs in
  // the detector's serial number only.
  void* saved = efftest::certificateDocument(start, 50, lines,
                                             {{1323.3, lib.cs662, {1000, 30}, true}}, other);
  const QString path = dir.filePath(QStringLiteral("other.gxml"));
  QCOMPARE(gxWriteGXML(saved, path, GXML_DOCUMENT), 0);
  // The document can be freed at once, as the dialog is given the written file and not this
  // handle.
  caltest::freeDocument(saved);

  {
    // Without points the table shows no row at all.
    D empty(nullptr, nullptr);
    empty.setAttribute(Qt::WA_DeleteOnClose, false);
    // The table keeps one empty row even without points; it is hidden, not removed. Row counts in
    // these tests are therefore one higher than the number of points.
    QCOMPARE(empty.table()->rowCount(), 1);
    QVERIFY(empty.table()->isRowHidden(0));
  }
  auto* d = new D(open, nullptr);
  d->setAttribute(Qt::WA_DeleteOnClose, false);
  d->setDocument(open);
  QCOMPARE(d->documentSourceList().size(), 1);
  // A saved document joins the document sources of tree 0, next to the open document's own points,
  // and not the efficiency files of tree 1.
  d->loadSourceFile(path);
  QCOMPARE(d->documentSourceList().size(), 2);
  d->rebuildSources(0);
  QTreeWidget* tree = d->tree(0);
  QCOMPARE(tree->topLevelItemCount(), 2);
  QTableWidget* t = d->table();
  QCOMPARE(t->rowCount(), 4);  // three points and the empty row, not shown
  QCOMPARE(
      QVector<bool>({t->isRowHidden(0), t->isRowHidden(1), t->isRowHidden(2), t->isRowHidden(3)}),
      QVector<bool>({false, false, false, true}));
  // The texts are collected and then searched, so the checks do not depend on the order in which
  // the two sources fill the table.
  QStringList rates, labels;
  for (int r = 0; r < 3; ++r) {
    rates << t->item(r, D::ColArea)->text();
    labels << t->item(r, D::ColLabel)->text();
  }
  // 5 counts in 100 s; 1000 in 100 s; 1000 in the other file's 50 s.
  QVERIFY2(rates.contains(QStringLiteral("5.000E-02")), qPrintable(rates.join('|')));
  QVERIFY(rates.contains(QStringLiteral("10.000")));
  QVERIFY(rates.contains(QStringLiteral("20.000")));
  QVERIFY(labels.contains(QStringLiteral("Cs-137 [661.66, I=50.00%]")));
  // The file of different setup says so, naming what differs.
  bool warned = false;
  // The warning is searched for in all prompts, and it has to name the file and the differing item
  // in the same message.
  for (const ScriptedPrompts::Asked& a : prompts.scripted.asked())
    warned = warned ||
             (a.text.contains(path) && a.text.contains(QStringLiteral("- Detector serial number")));
  QVERIFY(warned);
  delete d;
  caltest::freeDocument(open);
}

void EfficiencyDialogTest::treeChecksPropagate() {
  ScopedPrompts prompts;
  void* h = caltest::calibratedDocument();
  const std::vector<Point> p = efftest::curvePoints(kCurve, kEnergies, 0.02, 0.01);
  // The eight points are split four and four, so rows 0 to 3 of the table come from the first file
  // and rows 4 to 7 from the second.
  D* d = dialogWithTables(h, {table(QStringLiteral("g1.txt"), {p.begin(), p.begin() + 4}),
                              table(QStringLiteral("g2.txt"), {p.begin() + 4, p.end()})});
  QTreeWidget* tree = d->tree(1);
  QCOMPARE(tree->topLevelItemCount(), 2);
  QCOMPARE(d->currentSourceIndex(), 1);  // the last group after a rebuild
  QCOMPARE(d->includedPointCount(), 8);
  // Two parameters can still be fitted to the three points that remain at the end of the test.
  child<QSpinBox>(d, "spinBoxNumParameters")->setValue(2);
  QTreeWidgetItem* first = tree->topLevelItem(0);
  // Checking a group makes it the current one and takes the other group's points out: the count
  // falls from 8 to 4, while the table keeps all eight rows and only changes their check marks.
  first->setCheckState(0, Qt::Checked);
  QCOMPARE(d->currentSourceIndex(), 0);
  QCOMPARE(d->includedPointCount(), 4);
  QTableWidget* t = d->table();
  for (int r = 0; r < 8; ++r)
    QCOMPARE(t->item(r, D::ColInclude)->checkState(), r < 4 ? Qt::Checked : Qt::Unchecked);
  // The sources' own include flags have to follow as well as the widgets.
  QVERIFY(!d->fileSourceList().at(1)->points[0].include);
  QVERIFY(first->font(0).bold());
  // One point out: its group is partly checked and stays the current one.
  QTreeWidgetItem* point = first->child(0)->child(2);
  QCOMPARE(point->text(0).left(8), QStringLiteral("Point-3 "));
  // A change on a single point has to travel three ways: up to the group's check mark, across to
  // the table's row, and into the source, which is then fitted again.
  point->setCheckState(0, Qt::Unchecked);
  QCOMPARE(first->checkState(0), Qt::PartiallyChecked);
  QCOMPARE(d->currentSourceIndex(), 0);
  QCOMPARE(t->item(2, D::ColInclude)->checkState(), Qt::Unchecked);
  QVERIFY(!d->currentSource()->points[2].include);
  QVERIFY(d->isCurveValid());  // three points left: fitted again
  delete d;
  caltest::freeDocument(h);
}

void EfficiencyDialogTest::crossoverListAndDualRefusal() {
  ScopedPrompts prompts;
  void* h = caltest::calibratedDocument();
  // Five is the smallest number that allows two curves: without the two lowest and the two highest
  // energies just 300 keV is left as a crossover.
  const std::vector<Point> p = efftest::curvePoints(kCurve, {100, 200, 300, 400, 500}, 0.02, 0.01);
  D* d = dialogWithTables(h, {table(QStringLiteral("five.txt"), p)});
  QComboBox* model = child<QComboBox>(d, "comboBoxFitCurveModel");
  QComboBox* crossover = child<QComboBox>(d, "comboBoxCrossoverPoint");
  child<QSpinBox>(d, "spinBoxNumParameters")->setValue(2);
  model->setCurrentIndex(1);
  QCOMPARE(crossover->count(), 1);
  QCOMPARE(crossover->itemData(0, D::kDataRole).toDouble(), 300.0);
  QCOMPARE(crossover->itemText(0), QStringLiteral("300 keV"));
  QVERIFY(d->plotWidget()->isCrossoverShown());
  QVERIFY(d->isCurveValid());
  // Four rows: the model goes back to one curve without a word ...
  d->table()->item(4, D::ColInclude)->setCheckState(Qt::Unchecked);
  QCOMPARE(model->currentData().toInt(), 0);
  // Counted again after the automatic change, so the difference below shows exactly one prompt for
  // the choice made by hand.
  const int asked = prompts.scripted.asked().size();
  // ... and choosing two curves by hand is refused.
  model->setCurrentIndex(1);
  QCOMPARE(model->currentData().toInt(), 0);
  QCOMPARE(prompts.scripted.asked().size(), asked + 1);
  QVERIFY(prompts.scripted.asked().last().text.contains(QStringLiteral("at least five points")));
  delete d;
  caltest::freeDocument(h);
}

// Fits, a degree search and a saved file leave the open document's
// efficiency state exactly as it was when the user cancels: its points come
// from its certificate and peaks, or from the group it stores.
void EfficiencyDialogTest::cancelLeavesTheDocumentAsItWas() {
  ScopedPrompts prompts;
  const QDateTime start(QDate(2024, 5, 14), QTime(9, 30), Qt::UTC);
  const caltest::Library& lib = caltest::library();
  std::vector<efftest::CertificateLine> lines;
  std::vector<efftest::Peak> peaks;
  // Four lines with one peak each. The areas fall smoothly with energy, from about 18 300 counts
  // at 661.657 keV, so the points can be fitted by a low-degree curve.
  for (int key : {lib.cs662, lib.co1173, lib.co1332, lib.k1460}) {
    efftest::CertificateLine l;
    l.key = key;
    l.nuclide = QStringLiteral("N%1").arg(key);
    l.energy = key == lib.cs662 ? 661.657 : key == lib.co1173 ? 1173.228 : key == lib.co1332 ? 1332.492 : 1460.82;
    l.intensity = 90;
    l.activity = {1000, 10};
    l.halfLife = {1e12, 0};
    l.reference = start.addDays(-10);
    lines.push_back(l);
    peaks.push_back({2 * l.energy, key, {2e4 * std::pow(l.energy / 600, -0.9), 150}, true});
  }
  // The date and time part is left out of both files, so the byte comparison at the end does not
  // hinge on it.
  const GxmlMask mask = GXML_DOCUMENT & ~GXML_DATETIME;
  // First a document without an efficiency calibration, then one that already stores a group. The
  // two differ in what is asked: the first on Cancel, the second on opening.
  for (bool stored : {false, true}) {
    void* h = efftest::certificateDocument(start, 1000, lines, peaks);
    if (stored) {
      // A group from an earlier calibration, as OK leaves it.
      D* first = new D(h, nullptr);
      first->setAttribute(Qt::WA_DeleteOnClose, false);
      first->setDocument(h);
      child<QSpinBox>(first, "spinBoxNumParameters")->setValue(2);
      // Applied directly, without a click on OK. This first dialog is gone before the reference
      // file is written, so the stored group is part of the state that must survive.
      QVERIFY(first->applyEfficiency(h));
      delete first;
    }
    const QString before = dir.filePath(QStringLiteral("before.gxml")), after = dir.filePath(QStringLiteral("after.gxml"));
    // The reference is written before the dialog under test exists, which means that changes made
    // just by opening it would be caught too.
    QCOMPARE(gxWriteGXML(h, before, mask), 0);
    auto* d = new D(h, nullptr);
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    // The document now has a ".gxml" name: taking its group is asked.
    if (stored) prompts.scripted.pushButton(QMessageBox::Yes);
    // The question comes up inside this call, so its answer has to be queued beforehand.
    d->setDocument(h);
    if (stored) QVERIFY(prompts.scripted.asked().last().text.startsWith(QStringLiteral("Document already contains efficiency data...")));
    QCOMPARE(d->includedPointCount(), 4);
    child<QSpinBox>(d, "spinBoxNumParameters")->setValue(3);
    QVERIFY(d->isCurveValid());
    QTest::mouseClick(child<QPushButton>(d, "pushbuttonRunCalib"), Qt::LeftButton);
    // Writing the source to a file of its own is one of the actions that must not touch the open
    // document.
    QVERIFY(d->writeEfficiencyFile(dir.filePath(QStringLiteral("c.geff"))));
    QSignalSpy updates(d, &D::updateEfficiencyCalibration);
    d->show();
    if (!stored) prompts.scripted.pushButton(QMessageBox::No);
    const int asked = prompts.scripted.asked().size();
    QTest::mouseClick(child<QPushButton>(d, "pushButtonCancel"), Qt::LeftButton);
    if (!stored) {
      // Not calibrated yet: Cancel asks, and No keeps the dialog open.
      QVERIFY(prompts.scripted.asked().last().text.startsWith(QStringLiteral("Efficiency not applied yet...")));
      QVERIFY(d->isVisible());
      // After the No the dialog is closed directly, which asks nothing, so both passes go on with
      // a closed dialog.
      d->close();
    } else {
      QCOMPARE(prompts.scripted.asked().size(), asked);
    }
    QVERIFY(!d->isVisible());
    QCOMPARE(updates.count(), 0);
    // Written only after the dialog has closed, so that anything done on closing is included in
    // the comparison.
    QCOMPARE(gxWriteGXML(h, after, mask), 0);
    QCOMPARE(fileBytes(after), fileBytes(before));
    delete d;
    caltest::freeDocument(h);
  }
}

// A low-efficiency curve, all of whose coefficients are negative, reaches
// the document whole.
void EfficiencyDialogTest::negativeCurveIsApplied() {
  ScopedPrompts prompts;
  const std::vector<double> low = {-6.9, -0.5};
  void* h = caltest::calibratedDocument();
  D* d = dialogWithTables(
      h, {table(QStringLiteral("low.txt"), efftest::curvePoints(low, {60, 122, 344, 662, 1173, 1836}, 0.02, 0.01))});
  child<QSpinBox>(d, "spinBoxNumParameters")->setValue(2);
  QVERIFY(d->isCurveValid());
  const stEfficiencySource* s = d->currentSource();
  // Makes sure the case is the intended one: with a positive coefficient among them the checks
  // below would say nothing about all-negative curves.
  QVERIFY(s->coefficients[0].value < 0 && s->coefficients[1].value < 0);
  QVERIFY(d->applyEfficiency(h));
  double eff = 0, unc = 0;
  // The document's own evaluation is held against the source's to 1e-12, so the coefficients must
  // arrive practically unrounded.
  QCOMPARE(gxCALEffGetEffOfEn(h, 500, 0, &eff, &unc), 0);
  QVERIFY(rel(eff, s->efficiencyAt(500, 0).value) < 1e-12);
  delete d;
  caltest::freeDocument(h);
}

void EfficiencyDialogTest::okWritesOneGroupAndRemovalAsks() {
  ScopedPrompts prompts;
  void* h = caltest::calibratedDocument();
  const std::vector<Point> points = efftest::curvePoints(kCurve, kEnergies, 0.02, 0.01);
  {
    D* d = dialogWithTables(h, {table(QStringLiteral("ok.txt"), points)});
    child<QSpinBox>(d, "spinBoxNumParameters")->setValue(3);
    // The spy has to exist before the click, since it records only signals emitted after its
    // construction.
    QSignalSpy updates(d, &D::updateEfficiencyCalibration);
    d->show();
    QTest::mouseClick(child<QPushButton>(d, "pushButtonOK"), Qt::LeftButton);
    QCOMPARE(updates.count(), 1);
    QCOMPARE(updates.first().first().toBool(), false);
    QVERIFY(!d->isVisible());
    delete d;
  }
  int groups = 0;
  bool done = false;
  QCOMPARE(gxCALEffGetNoOfGroups(h, &groups), 0);
  QCOMPARE(groups, 1);
  QCOMPARE(gxCALEffIsDone(h, &done), 0);
  QVERIFY(done);
  // Three parameters are degree 2. The check covers the whole way: the dialog's fit, the group
  // stored in the document, and the document's own evaluation at 500 keV.
  const efftest::Calibration expected = efftest::fitSingle(points, 2, true);
  double eff = 0, unc = 0;
  QCOMPARE(gxCALEffGetEffOfEn(h, 500, 0, &eff, &unc), 0);
  QVERIFY(rel(eff, efftest::efficiency(expected, 500)) < 1e-9);

  // The next dialog takes the document's group; without a group left, OK
  // asks before it removes the calibration.
  D* d = new D(h, nullptr);
  d->setAttribute(Qt::WA_DeleteOnClose, false);
  // No answer is queued here, unlike in the Cancel test, where the document had been written to a
  // ".gxml" file before its group was taken.
  d->setDocument(h);
  QCOMPARE(d->documentSourceList().size(), 1);
  QCOMPARE(int(d->currentSource()->points.size()), 8);
  d->show();
  QTreeWidget* tree = d->tree(0);
  // The menu is built for the position of the first group and never opened, so no popup loop
  // blocks the test. It belongs to the caller, who deletes it.
  QMenu* menu = d->buildSourceContextMenu(tree->visualItemRect(tree->topLevelItem(0)).center());
  QVERIFY(menu);
  QAction* remove = menu->actions().value(0);
  QCOMPARE(remove->text(), QStringLiteral("Remove selected group"));
  // Empties the dialog's tree and table. The document's calibration goes only with OK, after the
  // question.
  remove->trigger();
  delete menu;
  QCOMPARE(tree->topLevelItemCount(), 0);
  QCOMPARE(d->table()->rowCount(), 1);
  QSignalSpy updates(d, &D::updateEfficiencyCalibration);
  prompts.scripted.pushButton(QMessageBox::No);
  QTest::mouseClick(child<QPushButton>(d, "pushButtonOK"), Qt::LeftButton);
  QVERIFY(d->isVisible());
  QVERIFY(prompts.scripted.asked().last().text.startsWith(QStringLiteral("No efficiency data...")));
  prompts.scripted.pushButton(QMessageBox::Yes);
  QTest::mouseClick(child<QPushButton>(d, "pushButtonOK"), Qt::LeftButton);
  // The spy has been listening since before the first click, so a count of 1 also proves that the
  // click answered with No announced nothing.
  QCOMPARE(updates.count(), 1);
  QCOMPARE(gxCALEffGetNoOfGroups(h, &groups), 0);
  QCOMPARE(groups, 0);
  QCOMPARE(gxCALEffIsDone(h, &done), 0);
  QVERIFY(!done);
  delete d;
  // On a document without a calibration, OK closes without a word.
  d = new D(h, nullptr);
  d->setAttribute(Qt::WA_DeleteOnClose, false);
  d->setDocument(h);
  QSignalSpy none(d, &D::updateEfficiencyCalibration);
  const int asked = prompts.scripted.asked().size();
  d->show();
  QTest::mouseClick(child<QPushButton>(d, "pushButtonOK"), Qt::LeftButton);
  QVERIFY(!d->isVisible());
  QCOMPARE(none.count(), 0);
  QCOMPARE(prompts.scripted.asked().size(), asked);
  delete d;
  caltest::freeDocument(h);
}

void EfficiencyDialogTest::invalidFitIsNotApplied() {
  ScopedPrompts prompts;
  void* h = caltest::calibratedDocument();
  // Three points cannot carry four parameters.
  D* d = dialogWithTables(h, {table(QStringLiteral("three.txt"),
                                    efftest::curvePoints(kCurve, {122, 662, 1332}, 0.02, 0.01))});
  child<QSpinBox>(d, "spinBoxNumParameters")->setValue(4);
  QVERIFY(!d->isCurveValid());
  QVERIFY(child<QTextEdit>(d, "textEditResults")
              ->toPlainText()
              .contains(QStringLiteral("Invalid fitting...")));
  d->show();
  QTest::mouseClick(child<QPushButton>(d, "pushButtonOK"), Qt::LeftButton);
  QVERIFY(d->isVisible());
  QVERIFY(prompts.scripted.asked().last().text.contains(
      QStringLiteral("- Efficiency calibration is not valid")));
  // Starts at -1 so that a call that fails without setting the number cannot pass for "no groups".
  int groups = -1;
  gxCALEffGetNoOfGroups(h, &groups);
  QCOMPARE(groups, 0);
  delete d;
  caltest::freeDocument(h);
}

void EfficiencyDialogTest::badTablesAreReportedByName() {
  ScopedPrompts prompts;
  void* h = caltest::calibratedDocument();
  D* d = dialogWithTables(h, {});
  const QByteArray marker("keV_eff_%err_effw_%cnvrg(i)_%cnvrg(i-1)_pntsN:");
  struct Bad {
    const char* name;
    QByteArray bytes;
  };
  // Four ways to fail: an empty file, one that breaks off after its header and two numbers, one
  // without any usable line, and an extension the dialog does not know.
  for (const Bad& b :
       {Bad{"empty.txt", QByteArray()}, Bad{"cut.ecc", marker + " 59.54 0.1"},
        Bad{"none.dat", QByteArray("no lines here\n")}, Bad{"what.xyz", QByteArray("1 2 3\n")}}) {
    const QString path = dir.filePath(QLatin1String(b.name));
    std::string error;
    QVERIFY(velotra::replaceFile(path.toStdString(), b.bytes.constData(), b.bytes.size(), &error));
    // Cleared before each load, so the last prompt belongs to this file and not to the one before
    // it.
    prompts.scripted.clearAsked();
    d->loadSourceFile(path);
    QVERIFY(!prompts.scripted.asked().isEmpty());
    QVERIFY2(prompts.scripted.asked().last().text.contains(path), b.name);
    // A refused file must leave neither a source nor an entry in the list of loaded files.
    QCOMPARE(d->fileSourceList().size(), 0);
    QVERIFY(d->loadedFileList().isEmpty());
  }
  // The same table twice: the second is refused as already loaded.
  const QString dat = dir.filePath(QStringLiteral("twice.dat"));
  const QByteArray pensora(
      "Photon Energy   [MeV] = 0.662\nAbs. Phot. Effic. (E) = 0.01\nAbs. Phot. Effic. Unc. = "
      "2e-4\n");
  std::string error;
  QVERIFY(velotra::replaceFile(dat.toStdString(), pensora.constData(), pensora.size(), &error));
  d->loadSourceFile(dat);
  prompts.scripted.clearAsked();
  d->loadSourceFile(dat);
  QCOMPARE(d->fileSourceList().size(), 1);
  // The spelling is that of the dialog's message; the search is literal, so the two can only be
  // changed together.
  QVERIFY(prompts.scripted.asked().last().text.contains(
      QStringLiteral("Efficiency group alredy exist")));
  QVERIFY(prompts.scripted.asked().last().text.contains(QStringLiteral("File is already loaded.")));
  // A plain table twice gives two sources.
  const QString txt =
      table(QStringLiteral("twice.txt"), efftest::curvePoints(kCurve, {122, 662}, 0.02, 0));
  d->loadSourceFile(txt);
  d->loadSourceFile(txt);
  // One source from the ".dat" file and two from the ".txt" file, which is not refused the second
  // time.
  QCOMPARE(d->fileSourceList().size(), 3);
  delete d;
  caltest::freeDocument(h);
}

// A source saved as ".geff" and loaded in another document's dialog keeps
// its points, settings, coefficients, covariances and ID.
void EfficiencyDialogTest::geffRoundTrip() {
  ScopedPrompts prompts;
  void* a = caltest::calibratedDocument();
  D* d = dialogWithTables(
      a, {table(QStringLiteral("round.txt"), efftest::curvePoints(kCurve, kEnergies, 0.02, 0.01))});
  child<QComboBox>(d, "comboBoxFitCurveModel")->setCurrentIndex(1);
  // The third of the four offered energies, 661.66 keV.
  child<QComboBox>(d, "comboBoxCrossoverPoint")->setCurrentIndex(2);
  child<QSpinBox>(d, "spinBoxNumParameters")->setValue(3);
  // A reference to the dialog's own source, not a copy: it follows each later fit. That is why the
  // parameters are set back to 3 further down before the loaded source is compared with it.
  const stEfficiencySource& saved = *d->currentSource();
  QVERIFY(saved.fitValid);
  const QString typed = dir.filePath(QStringLiteral("round"));
  const QString path = typed + QStringLiteral(".geff");
  // Queued before the save, because the file dialog opens inside saveEfficiencyData(). The name is
  // given without an extension, which the dialog has to add, and the ID with spaces around it,
  // which must be gone when it is read back.
  prompts.scripted.pushDialog(QDialog::Accepted, [typed](QDialog* dialog) {
    auto* f = static_cast<ExtFileDialog*>(dialog);
    f->selectFile(typed);
    f->setLineEditText(QStringLiteral(" ID-11 "));
  });
  d->saveEfficiencyData();
  QVERIFY(QFileInfo::exists(path));
  QVERIFY(!QFileInfo::exists(typed));
  const QByteArray written = fileBytes(path);
  // No to overwriting writes nothing.
  prompts.scripted.pushDialog(QDialog::Accepted, [path](QDialog* dialog) {
    static_cast<QFileDialog*>(dialog)->selectFile(path);
  });
  prompts.scripted.pushButton(QMessageBox::No);
  // The fit is changed before the second save, so a file written in spite of the No would differ
  // from the first.
  child<QSpinBox>(d, "spinBoxNumParameters")->setValue(2);
  d->saveEfficiencyData();
  QCOMPARE(fileBytes(path), written);
  child<QSpinBox>(d, "spinBoxNumParameters")->setValue(3);

  void* b = caltest::calibratedDocument();
  D* other = dialogWithTables(b, {path});
  QCOMPARE(other->fileSourceList().size(), 1);
  const stEfficiencySource& loaded = *other->fileSourceList().at(0);
  QCOMPARE(loaded.points.size(), saved.points.size());
  for (size_t i = 0; i < saved.points.size(); ++i) {
    // The file keeps numbers to the six or more digits GXML writes.
    QVERIFY(rel(loaded.points[i].energy.value, saved.points[i].energy.value) < 1e-5);
    QVERIFY(rel(loaded.points[i].efficiency.value, saved.points[i].efficiency.value) < 1e-5);
    QVERIFY(rel(loaded.points[i].efficiency.uncertainty, saved.points[i].efficiency.uncertainty) <
            1e-5);
  }
  QCOMPARE(loaded.method, 1);
  QCOMPARE(loaded.fitCurveModel, 1);
  QCOMPARE(loaded.polyDegree, 2);
  QCOMPARE(loaded.lowCurveDegree, saved.lowCurveDegree);
  QCOMPARE(loaded.crossover, saved.crossover);
  QCOMPARE(loaded.weightWithUncertainty, saved.weightWithUncertainty);
  // Both sets of five are compared. For slots holding 0, rel() measures absolutely, so unused ones
  // must come back as 0.
  for (int k = 0; k < 10; ++k) {
    QVERIFY(rel(loaded.coefficients[k].value, saved.coefficients[k].value) < 1e-5);
    QVERIFY(rel(loaded.coefficients[k].uncertainty, saved.coefficients[k].uncertainty) < 1e-5);
  }
  // Degree 2 has three coefficients, hence the 3 by 3 block, for the high and the low curve alike.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      QVERIFY(rel(loaded.covariance[i][j], saved.covariance[i][j]) < 1e-5);
      QVERIFY(rel(loaded.covarianceLowCurve[i][j], saved.covarianceLowCurve[i][j]) < 1e-5);
    }
  QString id;
  QCOMPARE(gxCALEffGetID(loaded.document, &id), 0);
  QCOMPARE(id, QStringLiteral("ID-11"));
  delete other;
  delete d;
  caltest::freeDocument(a);
  caltest::freeDocument(b);
}

// File colours come from the palette the settings keep, and a palette that
// grew is kept for the next dialog.
void EfficiencyDialogTest::coloursAreKept() {
  ScopedPrompts prompts;
  {
    VelotraSettings s;
    // One stored colour for two files: the first file takes it, and the palette has to grow by one
    // for the second.
    s.setValue(QStringLiteral("preferences/efficiencycalibrationdialog/colors"),
               QVariant::fromValue(QList<QColor>{QColor(0, 0, 255, 150)}));
  }
  void* h = caltest::calibratedDocument();
  D* d = dialogWithTables(
      h, {table(QStringLiteral("k1.txt"), efftest::curvePoints(kCurve, {122, 662}, 0.02, 0)),
          table(QStringLiteral("k2.txt"), efftest::curvePoints(kCurve, {344, 1332}, 0.02, 0))});
  QCOMPARE(d->shownFileColours().value(10000 * 0 + 1000), QColor(0, 0, 255, 150));
  QCOMPARE(d->palette().size(), 2);
  // Copied because the dialog is deleted before the comparison with the next one.
  const QList<QColor> grown = d->palette();
  d->close();
  delete d;
  d = dialogWithTables(h, {});
  QCOMPARE(d->palette(), grown);
  delete d;
  caltest::freeDocument(h);
}

// The curve passes where the independent fit says, the crossover marker
// stands at its energy.
void EfficiencyDialogTest::plotProbes() {
  ScopedPrompts prompts;
  {
    VelotraSettings s;
    // The line is set to pure red and the points to blue, so a search for red pixels finds the
    // curve and not the points.
    s.setValue(QStringLiteral("preferences/calibrationplots/efficiency/line/color"),
               QColor(Qt::red));
    s.setValue(QStringLiteral("preferences/efficiencycalibrationdialog/colors"),
               QVariant::fromValue(QList<QColor>{QColor(0, 0, 255, 150)}));
  }
  const std::vector<Point> points = efftest::curvePoints(kCurve, kEnergies, 0.02, 0.01);
  void* h = caltest::calibratedDocument();
  D* d = dialogWithTables(h, {table(QStringLiteral("probe.txt"), points)});
  d->resize(1400, 850);
  d->show();
  // The plot is laid out only once the window is up. Before that, its size and the conversion from
  // data to pixels would not be the final ones.
  QVERIFY(QTest::qWaitForWindowExposed(d));
  // A wide window shows the points' figures beside their names.
  QTableWidget* t = d->table();
  QVERIFY2(t->columnViewportPosition(D::ColEfficiency) + t->columnWidth(D::ColEfficiency) <=
               t->viewport()->width(),
           qPrintable(QStringLiteral("table %1 wide").arg(t->width())));
  child<QSpinBox>(d, "spinBoxNumParameters")->setValue(4);
  EfficiencyCalibrationPlotWidget* plot = d->plotWidget();
  // Without a stored size the texts are 10 points, not the 8 of the other
  // calibration plots: this plot is the smallest.
  QCOMPARE(plot->grapher()->fontSize(0), 10);
  const efftest::Calibration expected = efftest::fitSingle(points, 3, true);
  QImage image = plot->grab().toImage();
  CGrapher* g = plot->grapher();
  // Goes down one pixel column and returns the rows whose three channels all lie within the
  // tolerance of the wanted colour. The rows come in ascending order, so front() is the topmost
  // match.
  auto redRows = [&](int px, QColor want, int tolerance) {
    std::vector<int> rows;
    for (int py = 0; py < image.height(); ++py) {
      const QColor c = image.pixelColor(px, py);
      if (std::abs(c.red() - want.red()) <= tolerance &&
          std::abs(c.green() - want.green()) <= tolerance &&
          std::abs(c.blue() - want.blue()) <= tolerance)
        rows.push_back(py);
    }
    return rows;
  };
  // Energies between the calibration points, so no point's marker covers the curve there.
  for (double e : {200.0, 500.0, 1000.0, 1500.0}) {
    const std::vector<int> rows = redRows(g->DC2WCx(e, 0), QColor(255, 0, 0), 60);
    QVERIFY2(!rows.empty(), qPrintable(QString::number(e)));
    // The plot's axis is in per cent, hence the factor of 100. Three pixels are allowed for the
    // width of the line and for rounding.
    const int expectedRow =
        g->DC2WCy(static_cast<double>(100 * efftest::efficiency(expected, e)), 0);
    QVERIFY2(
        std::abs(rows.front() - expectedRow) <= 3,
        qPrintable(
            QStringLiteral("%1 keV: %2 against %3").arg(e).arg(rows.front()).arg(expectedRow)));
  }
  // Two curves: the crossover marker is a full-height line at 344.28 keV.
  child<QComboBox>(d, "comboBoxFitCurveModel")->setCurrentIndex(1);
  child<QComboBox>(d, "comboBoxCrossoverPoint")->setCurrentIndex(1);
  QVERIFY(d->isCurveValid());
  // Grabbed anew, as the first image still shows the single curve without a marker.
  image = plot->grab().toImage();
  const int column = g->DC2WCx(kEnergies[3], 0);
  int left = 0, top = 0, width = 0, height = 0;
  g->dataArea(left, top, width, height, 0);
  int marked = 0;
  // The neighbouring columns are tried as well, because rounding may put the line one pixel to the
  // side. The tolerance of 30 separates the marker's dark red from the curve's pure red, and half
  // the height is enough since other things may be drawn over the line.
  for (int dx = -1; dx <= 1; ++dx)
    marked = std::max<int>(marked, redRows(column + dx, QColor(Qt::darkRed), 30).size());
  QVERIFY2(marked > height / 2, qPrintable(QStringLiteral("%1 of %2").arg(marked).arg(height)));
  delete d;
  caltest::freeDocument(h);
}

// Escape and the window's close button close the dialog without a
// question; it then deletes itself.
void EfficiencyDialogTest::escapeAndCloseButtonClose() {
  ScopedPrompts prompts;
  void* h = caltest::calibratedDocument();
  for (bool escape : {true, false}) {
    // Made without the helper so that delete-on-close stays as the dialog sets it. The QPointer
    // turns null when the dialog is destroyed.
    QPointer<D> d = new D(h, nullptr);
    d->setDocument(h);
    d->loadSourceFile(
        table(QStringLiteral("esc.txt"), efftest::curvePoints(kCurve, kEnergies, 0.02, 0)));
    child<QTabWidget>(d, "tabWidgetFiles")->setCurrentIndex(1);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    const int asked = prompts.scripted.asked().size();
    if (escape)
      QTest::keyClick(d, Qt::Key_Escape);
    else
      d->close();
    QCOMPARE(prompts.scripted.asked().size(), asked);
    // Closing only schedules the deletion. Sending the deferred-delete events here carries it out
    // without waiting for the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(d.isNull());
  }
  caltest::freeDocument(h);
}

// The shipped demo document and its efficiency file: made for each other
// (no setup warning, opened or loaded), the points named by their
// nuclides with the count rates their hour of source put into the peaks
// (the generator's 40, 18, 18 and 4 photons per second, a share
// 1 / (1 + (E / 250 keV)^1.1) of them in the photopeak), and at the
// dialog's own size the table shows its columns through the area.
void EfficiencyDialogTest::theDemoEfficiencyOpensAsTheDemos() {
  ScopedPrompts prompts;
  const QString demo = QStringLiteral(VELOTRA_PROJECT_ROOT "/velotra/resources/demo/");
  void* h = caltest::newDocument();
  QCOMPARE(gxReadGXML(h, demo + QStringLiteral("demo.gxml"), GXML_DOCUMENT), 0);
  auto* d = new D(h, nullptr);
  d->setAttribute(Qt::WA_DeleteOnClose, false);
  prompts.scripted.pushButton(QMessageBox::Yes);  // load the document's own efficiency
  d->setDocument(h);
  d->loadSourceFile(demo + QStringLiteral("demo.geff"));
  QStringList asked;
  for (const ScriptedPrompts::Asked& a : prompts.scripted.asked()) asked << a.text;
  // Exactly one prompt, the question about the document's own data. A setup warning from opening
  // or from loading would be a second one.
  QCOMPARE(asked.size(), 1);
  QVERIFY2(asked.first().startsWith(QStringLiteral("Document already contains efficiency data")),
           qPrintable(asked.join(QLatin1Char('|'))));
  // The same checks run on both tabs, on the group stored in the document and on the one from the
  // file, so both have to give the same table.
  for (int tab : {0, 1}) {
    child<QTabWidget>(d, "tabWidgetFiles")->setCurrentIndex(tab);
    d->rebuildSources(tab);
    QVERIFY(!child<QTextEdit>(d, "textEditSetupInfo")->toPlainText().contains(QStringLiteral("WARNING")));
    auto* t = child<QTableWidget>(d, "tableWidget");
    const struct {
      const char* label;
      double energy, rate;
    } lines[] = {{"Cs-137", 661.657, 40}, {"Co-60", 1173.228, 18}, {"Co-60", 1332.492, 18}, {"K-40", 1460.820, 4}};
    QCOMPARE(t->rowCount(), 5);  // and the empty last row
    // The tree names the group and the spectrum the points are from.
    auto* tree = child<QTreeWidget>(d, tab == 0 ? "treeWidgetFilesTovrin" : "treeWidgetFilesEff");
    QVERIFY(tree->topLevelItemCount() == 1 && tree->topLevelItem(0)->childCount() == 1);
    QVERIFY(!tree->topLevelItem(0)->text(0).isEmpty());
    QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("demo.spe"));
    // Efficiencies in per cent, headed so: the rate over what the source
    // emits (its activity times the line's emission probability), known
    // as well as an hour's counts in the peak.
    for (int c : {int(D::ColEfficiency), int(D::ColEfficiencyUnc), int(D::ColFitted), int(D::ColFittedUnc),
                  int(D::ColDeviation)})
      QVERIFY2(t->horizontalHeaderItem(c)->text().endsWith(QStringLiteral("[%]")),
               qPrintable(t->horizontalHeaderItem(c)->text()));
    // Photons emitted per second: activity times emission probability, 510.6 for Cs-137.
    const double emitted[] = {600 * 0.851, 240 * 0.9985, 240 * 0.999826, 500 * 0.1066};
    for (int r = 0; r < 4; ++r) {
      QCOMPARE(t->item(r, 1)->text(), QStringLiteral("demo.spe"));
      QVERIFY2(t->item(r, 2)->text().startsWith(QLatin1String(lines[r].label)), qPrintable(t->item(r, 2)->text()));
      // For Cs-137, 661.657 / 250 to the power 1.1 is about 2.917, so 40 / 3.917 gives about 10.21
      // counts per second in the peak. Over 510.6 emitted photons that is an efficiency of about
      // 2.00 %.
      const double peak = lines[r].rate / (1 + std::pow(lines[r].energy / 250, 1.1));
      QVERIFY2(std::fabs(t->item(r, 4)->text().toDouble() - peak) < 2e-3, qPrintable(t->item(r, 4)->text()));
      const double percent = 100 * peak / emitted[r];
      const double shown = t->item(r, D::ColEfficiency)->text().toDouble();
      QVERIFY2(std::fabs(shown / percent - 1) < 0.01, qPrintable(t->item(r, D::ColEfficiency)->text()));
      const double spread = t->item(r, D::ColEfficiencyUnc)->text().toDouble();
      // The relative uncertainty expected is one over the root of the counts. For Cs-137 an hour
      // gives about 36 760 counts, a root of about 192, and so about 0.0104 per cent on 2.00.
      QVERIFY2(std::fabs(spread / (percent / std::sqrt(peak * 3600)) - 1) < 0.01,
               qPrintable(t->item(r, D::ColEfficiencyUnc)->text()));
    }
    // The setup in use is told.
    const QString setup = child<QTextEdit>(d, "textEditSetupInfo")->toPlainText();
    QVERIFY2(setup.contains(QStringLiteral("Demo check source")) &&
                 setup.contains(QStringLiteral("Number of lines: 4")),
             qPrintable(setup));
  }
  d->show();
  QVERIFY(QTest::qWaitForWindowExposed(d));
  auto* t = child<QTableWidget>(d, "tableWidget");
  // Column 4 is the one whose rates were checked above. Its right edge has to lie inside the
  // viewport without the window being resized first.
  QVERIFY2(t->columnViewportPosition(4) + t->columnWidth(4) <= t->viewport()->width(),
           qPrintable(QStringLiteral("area column ends at %1 of %2")
                          .arg(t->columnViewportPosition(4) + t->columnWidth(4))
                          .arg(t->viewport()->width())));
  delete d;
  caltest::freeDocument(h);
}

// The document is written only when its state allows, with one notice
// after; when the document goes away the dialog closes without writing.
void EfficiencyDialogTest::documentStateIsAskedAndTold() {
  ScopedPrompts prompts;
  void* h = caltest::calibratedDocument();
  velotra::DocumentState state;
  state.setHandle(h);
  auto* d = new D(h, nullptr);
  d->setAttribute(Qt::WA_DeleteOnClose, false);
  // The dialog is given the state object as well as the handle. The state is a local of the test
  // and is declared before the dialog, which is deleted first.
  d->setDocument(h, &state);
  d->loadSourceFile(table(QStringLiteral("state.txt"), efftest::curvePoints(kCurve, kEnergies, 0.02, 0.01)));
  child<QTabWidget>(d, "tabWidgetFiles")->setCurrentIndex(1);
  child<QSpinBox>(d, "spinBoxNumParameters")->setValue(3);
  d->show();
  state.setBusy(velotra::DocumentState::Busy::Fitting);
  QSignalSpy notices(&state, &velotra::DocumentState::changed);
  QTest::mouseClick(child<QPushButton>(d, "pushButtonOK"), Qt::LeftButton);
  QVERIFY(d->isVisible());
  // The text is taken from DocumentState itself, so the test asks for the common refusal and not
  // for a wording of its own.
  QCOMPARE(prompts.scripted.asked().last().text,
           velotra::DocumentState::refusalText(velotra::DocumentState::Busy::Fitting));
  int groups = -1;
  gxCALEffGetNoOfGroups(h, &groups);
  QCOMPARE(groups, 0);
  state.setBusy(velotra::DocumentState::Busy::Idle);
  // Drops what the return to idle may have announced, so only notices caused by OK are counted.
  notices.clear();
  QTest::mouseClick(child<QPushButton>(d, "pushButtonOK"), Qt::LeftButton);
  QVERIFY(!d->isVisible());
  QCOMPARE(notices.count(), 1);
  // The notice has to name the calibrations and nothing else as changed.
  QCOMPARE(notices.first().first().value<velotra::DocumentChanges>(),
           velotra::DocumentChanges(velotra::DocumentChange::Calibrations));
  gxCALEffGetNoOfGroups(h, &groups);
  QCOMPARE(groups, 1);
  delete d;

  d = new D(h, nullptr);
  d->setAttribute(Qt::WA_DeleteOnClose, false);
  d->setDocument(h, &state);
  d->show();
  // Hiding is checked on the object itself, which still exists because delete-on-close was turned
  // off.
  state.close();
  QVERIFY(!d->isVisible());
  delete d;
  caltest::freeDocument(h);
}

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(EfficiencyDialogTest)
#include "test_efficiency_dialog.moc"
