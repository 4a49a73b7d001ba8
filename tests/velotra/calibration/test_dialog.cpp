// The dialog driven through its widgets on real documents: cell edits,
// formats, the evaluator, applying, discarding, manual adjustment and
// document switches.
#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>
#include <cmath>
#include <memory>

#include "DoubleSlider.h"
#include "EnergyCalibrationPlotWidget.h"
#include "EnergyCalibrationDialog.h"
#include "FwhmCoefficients.h"
#include "Prompts.h"
#include "UserRights.h"
#include "gx.h"
#include "support_calibration.h"

using D = EnergyCalibrationDialog;

namespace {

// Values and uncertainties in turn: v[0], v[2] and v[4] are the offset, slope and quadratic term,
// and the odd places hold their uncertainties. The slope is therefore v[2], not v[1].
struct Coefficients {
  double v[6] = {0, 0, 0, 0, 0, 0};
};
// Reads the document and not the dialog. The result stays all zeros if the call writes nothing.
Coefficients energyOf(void* h) {
  Coefficients c;
  gxCALEnGetCoeff(h, &c.v[0], &c.v[1], &c.v[2], &c.v[3], &c.v[4], &c.v[5]);
  return c;
}
// Compares a document with a set of three coefficients, values and uncertainties. The comparison
// is exact, because applying copies the numbers and does not calculate them anew.
bool sameEnergy(void* h, const stDataHolder* s) {
  const Coefficients c = energyOf(h);
  for (int i = 0; i < 3; ++i)
    if (c.v[2 * i] != s[i].value || c.v[2 * i + 1] != s[i].uncertainty) return false;
  return true;
}

// A dialog on a document, with the main window's side.
struct Bench {
  explicit Bench(std::vector<void*> docs) {
    dialog = new D(docs.front(), nullptr);
    mw = std::make_unique<caltest::MainWindowStandIn>(dialog);
    for (void* h : docs) mw->windows << qMakePair(h, QString());
    dialog->setDocument(docs.front(), QString(), docs.size());
  }
  ~Bench() {
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    delete dialog;
  }
  D* dialog = nullptr;
  std::unique_ptr<caltest::MainWindowStandIn> mw;
};

// Gives null when no button has that name, and the callers use the result unchecked, so a renamed
// button ends the test hard.
QPushButton* button(D* d, const char* name) { return d->findChild<QPushButton*>(QLatin1String(name)); }

}  // namespace

// A slot whose name ends in _data supplies the rows for the test of the same name, which then runs
// once for each row. A test frees its documents at its end, so a failed check leaves them
// allocated.
class DialogTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { UserSession::instance().applyUsersSupport(false); }
  // Runs before each test, since the formats test switches the default locale to German and the
  // others expect English numbers.
  void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  void cellEditsRefused_data();
  void cellEditsRefused();
  void rowBecomesPointAndTableGrows();
  void addedRowKeepsRowsAndPointsTogether();
  void formats_data();
  void formats();
  void numbersOfTheEvaluator();
  void evaluatesWithTheDocumentsDeviationPairs();
  void opensOnTheCalibrationItHas();
  void showsTheModelAndFiguresTheCalibrationHas();
  void pointsOnLabelledPeaksSendNoSecondLabel();
  void channelFromEnergyAgainstLongDouble();
  void applyToActiveAndToAll();
  void discardRestoresWhatTheDocumentHad();
  void closedQuestionDoesNotLeaveTheTrialFit();
  void manualAdjustmentReachesTheDocument();
  void switchAsksApplyOrDiscardOnly();
  void storedPointsWithoutEnergyAreKept();
  void busyDocumentRefusesChanges();
  void columnSevenMarks();
};

void DialogTest::cellEditsRefused_data() {
  QTest::addColumn<int>("column");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("warning");
  const QString ch = QStringLiteral("You have entered non-valid channel value...");
  const QString en = QStringLiteral("You have entered non-valid energy value...");
  const QString un = QStringLiteral("You have entered non-valid uncertainty value...");
  // Four texts for two columns make eight rows: zero, a negative number, an empty cell and a word.
  // A channel or energy has to be above zero.
  for (const char* t : {"0", "-5", "", "word"}) {
    QTest::addRow("channel %s", t) << int(D::ColChannel) << QString::fromLatin1(t) << ch;
    QTest::addRow("energy %s", t) << int(D::ColEnergy) << QString::fromLatin1(t) << en;
  }
  // For uncertainties just the negative values are refused. Zero is allowed and is what a newly
  // typed channel gets.
  QTest::addRow("negative channel uncertainty") << int(D::ColChannelUnc) << QStringLiteral("-1") << un;
  QTest::addRow("negative energy uncertainty") << int(D::ColEnergyUnc) << QStringLiteral("-0.2") << un;
}

void DialogTest::cellEditsRefused() {
  QFETCH(int, column);
  QFETCH(QString, text);
  QFETCH(QString, warning);
  void* h = caltest::calibratedDocument();
  {
    Bench b({h});
    ScopedPrompts prompts;
    // A complete point has to be there first, so that the refused text has an accepted value to
    // give way to.
    caltest::addPoint(b.dialog, 1000, 500.25);
    const QString before = b.dialog->table()->item(0, column)->text();
    // A copy, so it still holds the old numbers if the edit should change the point.
    const stCalibrationPoint point = b.dialog->calibrationPoints().at(0);
    prompts.scripted.clearAsked();
    caltest::type(b.dialog, 0, column, text);
    // Exactly one warning: putting the old text back into the cell is itself a change of the cell
    // and must not be judged a second time.
    QCOMPARE(prompts.scripted.asked().size(), 1);
    QCOMPARE(prompts.scripted.asked().first().text, warning);
    QCOMPARE(b.dialog->table()->item(0, column)->text(), before);
    const stCalibrationPoint after = b.dialog->calibrationPoints().at(0);
    QCOMPARE(after.channel.value, point.channel.value);
    QCOMPARE(after.energy.value, point.energy.value);
    QCOMPARE(after.energy.uncertainty, point.energy.uncertainty);
  }
  caltest::freeDocument(h);
}

void DialogTest::rowBecomesPointAndTableGrows() {
  void* h = caltest::calibratedDocument();
  {
    Bench b({h});
    QTableWidget* t = b.dialog->table();
    QCOMPARE(t->rowCount(), 1);
    // A point can be used for the fit only when it has both a channel and an energy, so the box
    // stays disabled until then.
    QVERIFY(!(t->item(0, D::ColUse)->flags() & Qt::ItemIsEnabled));
    caltest::type(b.dialog, 0, D::ColChannel, QStringLiteral("1000"));
    // The first accepted value makes the row an unselected point; the
    // uncertainty defaults to 0.
    QCOMPARE(b.dialog->calibrationPoints().size(), size_t(1));
    QVERIFY(!b.dialog->calibrationPoints()[0].energyUse);
    QCOMPARE(t->item(0, D::ColChannelUnc)->text(), QStringLiteral("0.00"));
    QVERIFY(!(t->item(0, D::ColUse)->flags() & Qt::ItemIsEnabled));
    // With a channel alone the point is incomplete, and no further row for typing is added yet.
    QCOMPARE(t->rowCount(), 1);
    caltest::type(b.dialog, 0, D::ColEnergy, QStringLiteral("1234.5"));
    QCOMPARE(t->item(0, D::ColEnergy)->text(), QStringLiteral("1,234.500"));
    // An energy typed without an uncertainty gets 0.5, unlike the channel, which gets 0.
    QCOMPARE(t->item(0, D::ColEnergyUnc)->text(), QStringLiteral("0.500"));
    QVERIFY(t->item(0, D::ColUse)->flags() & Qt::ItemIsEnabled);
    // The energy completes the point. Now the next empty row appears, while the number of points
    // stays at one.
    QCOMPARE(t->rowCount(), 2);
    QCOMPARE(b.dialog->calibrationPoints().size(), size_t(1));
    QCOMPARE(b.dialog->calibrationPoints()[0].energy.value, 1234.5);
    t->item(0, D::ColUse)->setCheckState(Qt::Checked);
    QVERIFY(b.dialog->calibrationPoints()[0].energyUse);
    // The line goes through the point: no difference, in keV as the energies.
    QCOMPARE(t->item(0, D::ColEnergyDiff)->text(), QStringLiteral("0.000"));
    // One point: a line through the origin.
    QVERIFY(b.dialog->isEnergyFitValid());
    // The single point gives the slope directly: 1234.5 / 1000 = 1.2345 keV per channel.
    QCOMPARE(b.dialog->currentEnergyCoefficients()[1].value, 1.2345);
    // A FWHM of 0 keeps the FWHM box disabled; 3 channels enable it.
    caltest::type(b.dialog, 0, D::ColFwhm, QStringLiteral("0"));
    QVERIFY(!(t->item(0, D::ColUseFwhm)->flags() & Qt::ItemIsEnabled));
    caltest::type(b.dialog, 0, D::ColFwhm, QStringLiteral("3"));
    QVERIFY(t->item(0, D::ColUseFwhm)->flags() & Qt::ItemIsEnabled);
    // FWHM in keV through the fitted calibration: 3 × 1.2345.
    QCOMPARE(b.dialog->calibrationPoints()[0].fwhmEnergy.value, 3 * 1.2345);
    // Unticking clears the energy difference.
    t->item(0, D::ColUse)->setCheckState(Qt::Unchecked);
    QVERIFY(t->item(0, D::ColEnergyDiff)->text().isEmpty());
  }
  caltest::freeDocument(h);
}

void DialogTest::addedRowKeepsRowsAndPointsTogether() {
  void* h = caltest::calibratedDocument();
  {
    Bench b({h});
    caltest::addPoint(b.dialog, 1000, 500);
    caltest::addPoint(b.dialog, 2000, 1000);
    QTableWidget* t = b.dialog->table();
    t->setCurrentCell(0, D::ColChannel);
    // Asking twice, with the first row current, tries to place empty rows between the existing
    // points, where rows and points would stop matching.
    b.dialog->addTableRow();
    b.dialog->addTableRow();
    // Whatever the user asked, the row typed into next is point 2.
    const int row = t->rowCount() - 1;
    caltest::type(b.dialog, row, D::ColChannel, QStringLiteral("3000"));
    // The current row is asked for each time, as accepting a value may add rows or move the point.
    caltest::type(b.dialog, t->currentRow(), D::ColEnergy, QStringLiteral("1500"));
    // The second energy replaces the first. It must not make another point, which the count of
    // three confirms.
    caltest::type(b.dialog, t->currentRow(), D::ColEnergy, QStringLiteral("1500.5"));
    const auto& pts = b.dialog->calibrationPoints();
    QCOMPARE(pts.size(), size_t(3));
    // Row i shows point i. The number is read from the value role, since the text is rounded and
    // formatted for the locale.
    for (int i = 0; i < 3; ++i)
      QCOMPARE(t->item(i, D::ColChannel)->data(D::kValueRole).toDouble(), pts[static_cast<size_t>(i)].channel.value);
    QCOMPARE(pts[2].energy.value, 1500.5);
  }
  caltest::freeDocument(h);
}

void DialogTest::formats_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<QString>("channel");
  QTest::addColumn<QString>("energy");
  QTest::addColumn<QString>("small");
  QTest::addColumn<QString>("large");
  QTest::addColumn<QString>("chi2");
  // The same numbers in two locales that swap the decimal and the grouping sign. The exponent form
  // and the markup of the quality text stay the same in both.
  QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "1,234.50"
                         << "1,234.500"
                         << "5.000E-02"
                         << "1.500E+02"
                         << " &chi;<sup>2</sup><sub>red</sub> = 1.23E+04;  R<sup>2</sup> = 0.9990;  "
                            "R<sup>2</sup><sub>red</sub> = 0.9985; ";
  QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "1.234,50"
                         << "1.234,500"
                         << "5,000E-02"
                         << "1,500E+02"
                         << " &chi;<sup>2</sup><sub>red</sub> = 1,23E+04;  R<sup>2</sup> = 0,9990;  "
                            "R<sup>2</sup><sub>red</sub> = 0,9985; ";
}

void DialogTest::formats() {
  QFETCH(QLocale, locale);
  // Set before the dialog is built, so that the dialog formats and reads with this locale from the
  // start.
  QLocale::setDefault(locale);
  QCOMPARE(D::coefficientText(0.05, locale), QTest::currentDataTag() == QByteArray("en_US")
                                                 ? QStringLiteral("5.000E-02")
                                                 : QStringLiteral("5,000E-02"));
  // The form depends on the size: 0.05 and 150 come out with an exponent, 0 and -2.5 with three
  // fixed decimals.
  QTEST(D::coefficientText(0.05, locale), "small");
  QTEST(D::coefficientText(150, locale), "large");
  QCOMPARE(D::coefficientText(0, locale), locale.toString(0.0, 'f', 3));
  // The sign must not decide the form: -2.5 is printed like a number of ordinary size and is not
  // taken for a very small one.
  QCOMPARE(D::coefficientText(-2.5, locale), locale.toString(-2.5, 'f', 3));
  QTEST(D::qualityText(12345, 0.999, 0.9985, locale), "chi2");
  void* h = caltest::calibratedDocument();
  {
    Bench b({h});
    // The text typed carries the locale's grouping sign, 1,234.5 or 1.234,5. A reader that knew
    // only the decimal point would refuse it or take the German text for about 1.2.
    caltest::type(b.dialog, 0, D::ColChannel, locale.toString(1234.5, 'f', 1));
    QTEST(b.dialog->table()->item(0, D::ColChannel)->text(), "channel");
    caltest::type(b.dialog, 0, D::ColEnergy, locale.toString(1234.5, 'f', 1));
    QTEST(b.dialog->table()->item(0, D::ColEnergy)->text(), "energy");
  }
  caltest::freeDocument(h);
}

void DialogTest::numbersOfTheEvaluator() {
  void* h = caltest::calibratedDocument();
  // Offset 1 ± 0.1, slope 0.5 ± 0.001 and quadratic term 1e-6 ± 1e-8, each given as value and
  // uncertainty.
  gxCALEnSetCoeff(h, 1.0, 0.1, 0.5, 0.001, 1e-6, 1e-8);
  {
    Bench b({h});
    // √(0.1² + (1000·0.001)² + (1000²·1e-8)² + ((0.5 + 2·1e-6·1000)·0.2)²)
    const stDataHolder e = b.dialog->energyWithUncertainty(1000, 0.2);
    QCOMPARE(e.value, 502.0);
    QVERIFY(std::fabs(e.uncertainty - 1.0100396823887663) < 1e-12);
  }
  // A plain 0.5 keV per channel through the origin, so that the numbers of the evaluator can be
  // followed by hand.
  gxCALEnSetCoeff(h, 0.0, 0, 0.5, 0, 0, 0);
  // The entries are the constant, the linear term f2 and the square-root term. Here f2 is 0, which
  // leaves 1 + 0.1·√channel.
  const stDataHolder fwhm[3] = {{1.0, 0}, {0.0, 0}, {0.1, 0}};
  QCOMPARE(writeFwhmChannelSet(h, fwhm), 0);
  {
    Bench b({h});
    auto* chan = b.dialog->findChild<QDoubleSpinBox*>(QStringLiteral("doubleSpinBoxEvalChan"));
    auto* en = b.dialog->findChild<QDoubleSpinBox*>(QStringLiteral("doubleSpinBoxEvalEn"));
    auto* out = b.dialog->findChild<QLineEdit*>(QStringLiteral("lineEditEvalFwhm"));
    chan->setValue(1000);
    QCOMPARE(en->value(), 500.0);
    // 1 + 0.1·√1000 channels, 0.5 keV per channel, as a share of 500 keV.
    QCOMPARE(out->text(), QStringLiteral("4.162 [chn]; 2.081 [keV]; 0.416[%]"));
    // The two boxes drive each other: an energy typed gives the channel, 250 / 0.5 = 500. An
    // update from one must not start another round from its partner.
    en->setValue(250);
    QCOMPARE(chan->value(), 500.0);
    // Below the offset of a calibration that starts at 10 keV there is no channel.
    gxCALEnSetCoeff(h, 10.0, 0, 0.5, 0, 0, 0);
    // The calibration was changed in the document, behind the dialog's back, so the document is
    // set again to make the dialog read it.
    b.dialog->setDocument(h, QString(), 1);
    // The formula would give (5 - 10) / 0.5 = -10. The channel box falls back to 1 and a hint says
    // why, and the width is not worked out for that substitute channel.
    en->setValue(5);
    QCOMPARE(chan->value(), 1.0);
    QCOMPARE(chan->toolTip(), QStringLiteral("Value is out of range for current calibration..."));
    QCOMPARE(out->text(), QStringLiteral("Could not evaluate..."));
    QCOMPARE(out->toolTip(), chan->toolTip());
  }
  caltest::freeDocument(h);
}

// A calibration an N42 file gave with deviation pairs: while the dialog
// holds the document's coefficients, it evaluates as the document does (10
// + 2 * 245 keV, corrected by -0.6 keV at 500 keV); a new fit is its own.
void DialogTest::evaluatesWithTheDocumentsDeviationPairs() {
  void* h = caltest::calibratedDocument();
  QCOMPARE(
      gxSPCImportN42(h, QStringLiteral(VELOTRA_PROJECT_ROOT
                                       "/tests/harlin/data/exchange/n42_deviation_pairs_hand.n42")),
      0);
  {
    Bench b({h});
    auto* chan = b.dialog->findChild<QDoubleSpinBox*>(QStringLiteral("doubleSpinBoxEvalChan"));
    auto* en = b.dialog->findChild<QDoubleSpinBox*>(QStringLiteral("doubleSpinBoxEvalEn"));
    chan->setValue(245);
    // The polynomial alone gives 10 + 2·245 = 500 keV. With the correction of -0.6 keV there, the
    // result is 499.4.
    QCOMPARE(en->value(), 499.4);
    // The way back has to undo the correction too. Channel 600 is 1210 keV on the polynomial and
    // 1210.232 with the correction. Ignoring the pairs would give 600.116, outside the tolerance.
    en->setValue(1210.232);
    QVERIFY(std::fabs(chan->value() - 600) < 0.01);
    // The curve drawn is that calibration too, not its polynomial alone.
    CGrapher* g = b.dialog->plotWidget()->grapher();
    const int n = g->getCurveSize(EnergyCalibrationPlotWidget::EnergyFit, 0);
    // Enough samples for the comparison to cover the curve. A few points could miss the region
    // where the correction is large.
    QVERIFY(n > 100);
    // Keeps the largest distance between the drawn curve and the bare polynomial.
    double offPolynomial = 0;
    for (int i = 0; i < n; ++i) {
      const double x = g->xData(i, EnergyCalibrationPlotWidget::EnergyFit, 0);
      const double y = g->yData(i, EnergyCalibrationPlotWidget::EnergyFit, 0);
      double e = 0;
      // The library's own evaluation serves as the reference for each drawn point.
      QCOMPARE(gxCALEnGetEnOfChn(h, x, &e), 0);
      QVERIFY2(std::fabs(y - e) < 1e-9, qPrintable(QString::number(x)));
      offPolynomial = std::max(offPolynomial, std::fabs(y - (10 + 2 * x)));
    }
    // Without this check the loop would also pass if both sides left out the deviation pairs.
    // Somewhere the curve has to leave the straight line by more than half a keV.
    QVERIFY(offPolynomial > 0.5);
  }
  caltest::freeDocument(h);
}

// A document calibrated without stored points: the evaluator, the curves
// and the table show that calibration from the start, not zeros, an empty
// plot and a numbered row that holds nothing.
void DialogTest::opensOnTheCalibrationItHas() {
  // An offset and slope but no points, so all that the dialog shows on opening has to come from
  // the stored coefficients.
  void* h = caltest::calibratedDocument(0.18310546875, 0.3662109375, 0);
  const stDataHolder fwhm[3] = {{1.0, 0}, {0.0, 0}, {0.1, 0}};
  QCOMPARE(writeFwhmChannelSet(h, fwhm), 0);
  {
    Bench b({h});
    auto* en = b.dialog->findChild<QDoubleSpinBox*>(QStringLiteral("doubleSpinBoxEvalEn"));
    auto* out = b.dialog->findChild<QLineEdit*>(QStringLiteral("lineEditEvalFwhm"));
    QCOMPARE(b.dialog->findChild<QDoubleSpinBox*>(QStringLiteral("doubleSpinBoxEvalChan"))->value(), 500.0);
    // 0.18310546875 + 0.3662109375 · 500 = 183.28857421875 keV; FWHM
    // 1 + 0.1·√500 channels, times the slope in keV, as a share of that.
    QCOMPARE(en->value(), 183.289);
    // √500 is 22.361, so the width is 3.236 channels. Times 0.36621 that is 1.185 keV, which is
    // 0.647 percent of 183.289 keV.
    QCOMPARE(out->text(), QStringLiteral("3.236 [chn]; 1.185 [keV]; 0.647[%]"));
    CGrapher* g = b.dialog->plotWidget()->grapher();
    QVERIFY(g->getCurveSize(EnergyCalibrationPlotWidget::EnergyFit, 0) > 0);
    QVERIFY(!g->isHidden(0));
    // The FWHM curves are looked at with the second tab in front, and the first tab is put back
    // for the steps that follow.
    b.dialog->findChild<QTabWidget*>(QStringLiteral("tabgroupCal"))->setCurrentIndex(1);
    QVERIFY(g->getCurveSize(EnergyCalibrationPlotWidget::FwhmChannelFit, 2) > 0);
    QVERIFY(g->getCurveSize(EnergyCalibrationPlotWidget::FwhmEnergyFit, 3) > 0);
    b.dialog->findChild<QTabWidget*>(QStringLiteral("tabgroupCal"))->setCurrentIndex(0);

    QTableWidget* t = b.dialog->table();
    const auto header = [t](int row) { return t->model()->headerData(row, Qt::Vertical).toString(); };
    QCOMPARE(t->rowCount(), 1);
    QCOMPARE(header(0), QString());
    caltest::addPoint(b.dialog, 1000, 366.394);
    caltest::addPoint(b.dialog, 2000, 732.6);
    // Two points and the row for typing. Rows are numbered only when they hold a point, so the
    // third header stays empty.
    QCOMPARE(t->rowCount(), 3);
    QCOMPARE(header(0), QStringLiteral("1"));
    QCOMPARE(header(1), QStringLiteral("2"));
    QCOMPARE(header(2), QString());
    // Clearing removes the points but keeps one row to type into, and that row loses its number
    // again.
    b.dialog->findChild<QPushButton*>(QStringLiteral("pushbuttonTableClear"))->click();
    QCOMPARE(t->rowCount(), 1);
    QCOMPARE(header(0), QString());
  }
  caltest::freeDocument(h);
}

// The FWHM formula, its radios and f2's field say the model the document's
// calibration holds, also where the model may not be changed (too few FWHM
// points) and after a document of the other model; a calibration without
// points shows no fit figures, a fit of points shows them.
void DialogTest::showsTheModelAndFiguresTheCalibrationHas() {
  void* linear = caltest::calibratedDocument(0.2, 0.37, 0);
  void* plain = caltest::calibratedDocument(0.2, 0.37, 0);
  // The two documents differ in f2 alone. A value of 0 there means the model with just the
  // constant and the square root.
  const stDataHolder withF2[3] = {{1.0, 0}, {1.48e-4, 0}, {0.1, 0}};
  const stDataHolder withoutF2[3] = {{1.0, 0}, {0.0, 0}, {0.1, 0}};
  QCOMPARE(writeFwhmChannelSet(linear, withF2), 0);
  QCOMPARE(writeFwhmChannelSet(plain, withoutF2), 0);
  {
    Bench b({linear, plain});
    D* d = b.dialog;
    auto* formula = d->findChild<QLabel*>(QStringLiteral("labelFwhmEnCalEq"));
    auto* f2 = d->findChild<QLineEdit*>(QStringLiteral("lineEditFwhmCalSlope"));
    auto* withTerm = d->findChild<QRadioButton*>(QStringLiteral("rbFwhmCalModelSqrtLinear"));
    auto* sqrtOnly = d->findChild<QRadioButton*>(QStringLiteral("rbFwhmCalModelSqrt"));
    auto* energyFigures = d->findChild<QLabel*>(QStringLiteral("labelEnCalChi2"));
    auto* fwhmFigures = d->findChild<QLabel*>(QStringLiteral("labelFwhmEnCalChi2"));
    d->findChild<QTabWidget*>(QStringLiteral("tabgroupCal"))->setCurrentIndex(1);
    struct Expected {
      void* document;
      bool term;
    };
    // The linear document comes twice, so that the change is tried in both directions. A dialog
    // that hid f2 for the plain document and did not bring it back would fail in the third round.
    for (const Expected& e : {Expected{linear, true}, Expected{plain, false}, Expected{linear, true}}) {
      d->setDocument(e.document, QString(), 2);
      QCOMPARE(formula->text().contains(QStringLiteral("f2")), e.term);
      // The radios are disabled yet still have to move with the document, as they report the model
      // and are not only a choice.
      QCOMPARE(withTerm->isChecked(), e.term);
      QCOMPARE(sqrtOnly->isChecked(), !e.term);
      // No FWHM point: the model cannot be changed, and shows as it is.
      QVERIFY(!withTerm->isEnabled());
      QCOMPARE(f2->isEnabled(), e.term);
      QVERIFY(energyFigures->isHidden());
      QVERIFY(fwhmFigures->isHidden());
    }
    d->findChild<QTabWidget*>(QStringLiteral("tabgroupCal"))->setCurrentIndex(0);
    // The three energies lie on 0.2 + 0.37·channel, for example 0.2 + 370 = 370.2. The fit
    // therefore meets them and R² prints as 1.0000.
    caltest::addPoint(d, 1000, 370.2);
    caltest::addPoint(d, 2000, 740.2);
    caltest::addPoint(d, 3000, 1110.2);
    QVERIFY(!energyFigures->isHidden());
    QVERIFY(energyFigures->text().contains(QStringLiteral("R<sup>2</sup> = 1.0000")));
  }
  caltest::freeDocument(linear);
  caltest::freeDocument(plain);
}

// Points read from the ROIs carry the labels the spectrum view writes at
// their peaks: the dialog sends no marker to write them twice; a point the
// user types still gets its marker.
void DialogTest::pointsOnLabelledPeaksSendNoSecondLabel() {
  UserSession::instance().applyUsersSupport(false);
  void* h = caltest::demoDocument();
  QVERIFY(h);
  {
    Bench b({h});
    // Fills the table from the ROIs of the demo document through the menu action, as a user would.
    b.dialog->fillAction(1)->trigger();
    QVERIFY(b.dialog->calibrationPoints().size() > 10);
    QCOMPARE(b.mw->markers, 0);
    // The point is typed in two cells, channel and energy, but counts as one point and asks for
    // one marker.
    caltest::addPoint(b.dialog, 7000.5, 2563.6);
    QCOMPARE(b.mw->markers, 1);
  }
  caltest::freeDocument(h);
}

void DialogTest::channelFromEnergyAgainstLongDouble() {
  const double offset = 2.0, slope = 0.3, e = 1500.0;
  for (double quad : {1e-4, 1e-6, 1e-8, 1e-10, 1e-12, -1e-8}) {
    // The constants are widened before any arithmetic, so that the reference root is calculated in
    // long double from the start.
    const long double b = slope, q = quad, c = offset - e;
    // For a tiny quadratic term the root of the discriminant nearly equals the slope, and their
    // difference loses digits. With 1e-12 the two agree to about seven digits, so the same formula
    // in plain double would miss the tolerance below.
    const long double root = (-b + std::sqrt(b * b - 4 * q * c)) / (2 * q);
    const double got = D::channelForEnergy(e, offset, slope, quad);
    // The tolerance scales with the root, one part in 10¹². Quadratic terms from 1e-4 down to
    // 1e-12 and a negative one have to meet it.
    QVERIFY2(std::fabs(got - root) <= 1e-12L * root, qPrintable(QString::number(quad)));
  }
  // Without a quadratic term the equation is linear and must not be divided by 2·0. The result
  // equals the plain division exactly.
  QCOMPARE(D::channelForEnergy(1500, 2, 0.3, 0), (1500 - 2) / 0.3);
  // With slope and quadratic term both next to nothing there is no usable calibration, and the
  // answer is 0 and not a huge channel.
  QCOMPARE(D::channelForEnergy(1500, 2, 1e-14, 1e-14), 0.0);
  // 0.3² - 4·(-0.001)·(2 - 1500) = 0.09 - 5.992, so no channel reaches this energy.
  QCOMPARE(D::channelForEnergy(1500, 2, 0.3, -1e-3), 0.0);  // discriminant below 0
}

void DialogTest::applyToActiveAndToAll() {
  void* docs[3] = {caltest::calibratedDocument(), caltest::calibratedDocument(), caltest::calibratedDocument()};
  {
    Bench b({docs[0], docs[1], docs[2]});
    ScopedPrompts prompts;
    // The three energies do not lie quite on one line, so the fit differs from what the documents
    // start with and from any single pair of points.
    caltest::addPoint(b.dialog, 500, 251);
    caltest::addPoint(b.dialog, 1500, 752);
    caltest::addPoint(b.dialog, 3000, 1505);
    // A pointer to the dialog's coefficients, not a copy. It is compared with the documents before
    // the next point causes a new fit.
    const stDataHolder* fit = b.dialog->currentEnergyCoefficients();
    QVERIFY(button(b.dialog, "pushbuttonApplyEnCal")->isEnabled());
    QVERIFY(button(b.dialog, "pushbuttonApplyToAllEnCal")->isEnabled());
    QTest::mouseClick(button(b.dialog, "pushbuttonApplyToAllEnCal"), Qt::LeftButton);
    for (void* h : docs) {
      QVERIFY(sameEnergy(h, fit));
      // Applying also stamps the calibration with a date in each document, not only in the active
      // one.
      QDateTime when;
      QCOMPARE(gxCALGetDateTime(h, &when), 0);
      QVERIFY(when.isValid());
    }
    // One notice for each document, in the order of the windows. The main window needs each of
    // them to refresh the right one.
    QCOMPARE(b.mw->log, (QStringList{"energy 0", "energy 1", "energy 2"}));
    // Once applied there is nothing left to apply, so the button is disabled until the next
    // change.
    QVERIFY(!button(b.dialog, "pushbuttonApplyEnCal")->isEnabled());
    // A new fit applied only to the active document.
    caltest::addPoint(b.dialog, 3500, 1760);
    const Coefficients before1 = energyOf(docs[1]);
    // The plain Apply touches the active document alone. All six numbers of the second document,
    // uncertainties included, have to stay as they were.
    QTest::mouseClick(button(b.dialog, "pushbuttonApplyEnCal"), Qt::LeftButton);
    QVERIFY(sameEnergy(docs[0], b.dialog->currentEnergyCoefficients()));
    const Coefficients after1 = energyOf(docs[1]);
    for (int i = 0; i < 6; ++i) QCOMPARE(after1.v[i], before1.v[i]);
    // The stored points follow the table.
    int n = 0;
    gxCALPointsGetNoOfPoints(docs[0], &n);
    QCOMPARE(n, 4);
  }
  for (void* h : docs) caltest::freeDocument(h);
}

void DialogTest::discardRestoresWhatTheDocumentHad() {
  void* h = caltest::calibratedDocument(1.0, 0.4, 0.0);
  // Gives the document more to restore than its coefficients: a calibration not marked as done,
  // with a note, which a trial fit would change.
  gxCALEnSetDone(h, false, QStringLiteral("from the factory"));
  gxCALFwhmSetDone(h, false);
  stCalibrationPoint stored;
  stored.peakId = 700;
  stored.channel = {700.2, 0.05};
  stored.energy = {281.0, 0.3};
  gxCALPointsAddPoint(h, stored);
  const Coefficients original = energyOf(h);
  stDataHolder fwhmBefore[3];
  readFwhmChannelSet(h, fwhmBefore);
  {
    Bench b({h});
    ScopedPrompts prompts;
    // The stored point fills row 0, so the points typed next are rows 1 to 3 and the loop below
    // starts at 1.
    QCOMPARE(b.dialog->calibrationPoints().size(), size_t(1));
    caltest::addPoint(b.dialog, 1000, 502);
    caltest::addPoint(b.dialog, 2000, 1001);
    caltest::addPoint(b.dialog, 3000, 1503);
    QTableWidget* t = b.dialog->table();
    for (int r = 1; r < 4; ++r) {
      // Rows 1, 2 and 3 get widths of 3, 4 and 5 channels. Ticking them makes the dialog fit the
      // FWHM as well, so both calibrations have something to undo.
      caltest::type(b.dialog, r, D::ColFwhm, QStringLiteral("%1").arg(2 + r));
      t->item(r, D::ColUseFwhm)->setCheckState(Qt::Checked);
    }
    // The trial fit is written into the document while the user works, not only on Apply. That is
    // why discarding has to put the earlier state back.
    bool done = false;
    gxCALEnIsDone(h, &done, nullptr);
    QVERIFY(done);  // the trial fit is in the document
    prompts.scripted.pushButton(QMessageBox::Discard);
    QVERIFY(b.dialog->confirmChanges());
  }
  // Read after the dialog has gone, so a late write while it is deleted would show here too.
  const Coefficients now = energyOf(h);
  for (int i = 0; i < 6; ++i) QCOMPARE(now.v[i], original.v[i]);
  stDataHolder fwhmAfter[3];
  readFwhmChannelSet(h, fwhmAfter);
  for (int i = 0; i < 3; ++i) QCOMPARE(fwhmAfter[i].value, fwhmBefore[i].value);
  // Starts at true, the opposite of what is expected, so that a call which writes nothing does not
  // pass.
  bool done = true;
  QString note;
  QCOMPARE(gxCALEnIsDone(h, &done, &note), 0);
  QVERIFY(!done);
  QCOMPARE(note, QStringLiteral("from the factory"));
  done = true;
  gxCALFwhmIsDone(h, &done, nullptr);
  QVERIFY(!done);
  int n = 0;
  gxCALPointsGetNoOfPoints(h, &n);
  // Just the point stored at first: the three typed ones are gone from the document, and the
  // checks below show that the old one is unchanged.
  QCOMPARE(n, 1);
  stCalibrationPoint p;
  gxCALPointsGetPoint(h, 0, &p);
  QCOMPARE(p.channel.value, 700.2);
  QCOMPARE(p.energy.value, 281.0);
  caltest::freeDocument(h);
}

// An empty table, or the question closed without a button, must not leave
// the trial fit in the document unasked.
void DialogTest::closedQuestionDoesNotLeaveTheTrialFit() {
  void* h = caltest::calibratedDocument(0, 0.5, 0);
  {
    Bench b({h});
    ScopedPrompts prompts;
    caltest::addPoint(b.dialog, 1000, 510);
    caltest::addPoint(b.dialog, 2000, 1010);
    // Emptying the table does not take the trial fit out of the document, so the question must
    // still be asked with no points left.
    b.dialog->clearTable();
    prompts.scripted.pushButton(QMessageBox::NoButton);
    // On a switch the answer true lets the switch go ahead. A box closed without a button counts
    // as discarding there, and the original calibration comes back.
    QVERIFY(b.dialog->confirmChangesOnSwitch());
    QCOMPARE(prompts.scripted.asked().last().text.left(38), QStringLiteral("Calibration parameters have changed..."));
    QCOMPARE(energyOf(h).v[2], 0.5);
    // With Cancel on offer, a closed box is Cancel.
    caltest::addPoint(b.dialog, 1000, 510);
    // The line through these two points has a slope of (1030 - 510) / 1000 = 0.52, so it can be
    // told from the original 0.5.
    caltest::addPoint(b.dialog, 2000, 1030);
    prompts.scripted.pushButton(QMessageBox::NoButton);
    QVERIFY(!b.dialog->confirmChanges());
    // Cancel means going on with the edits, so the trial fit stays in the document.
    QVERIFY(energyOf(h).v[2] != 0.5);
  }
  caltest::freeDocument(h);
}

void DialogTest::manualAdjustmentReachesTheDocument() {
  void* h = caltest::calibratedDocument(2.5, 0.5, 0);
  {
    Bench b({h});
    ScopedPrompts prompts;
    // Both points lie on 2.5 + 0.5·channel, the calibration the document already has, so the
    // offset the slider starts from is known exactly.
    caltest::addPoint(b.dialog, 1000, 502.5);
    caltest::addPoint(b.dialog, 2000, 1002.5);
    QTest::mouseClick(button(b.dialog, "pushbuttonApplyEnCal"), Qt::LeftButton);
    auto* manual = b.dialog->findChild<QCheckBox*>(QStringLiteral("checkBoxEnCalManual"));
    manual->setChecked(true);
    DoubleSliderLabel* offset = b.dialog->slider(0);
    // A slider holds whole numbers, so a position is the coefficient times this factor: an offset
    // of 2.5 stands at 100, and one step is 0.025.
    QCOMPARE(offset->factor, 40.0);
    // The range 50..150 first clamps the slider standing at 0 onto its lower
    // end, which moves out by 30 % to 20 before the position is set.
    QCOMPARE(offset->slider->minimum(), 20);
    QCOMPARE(offset->slider->maximum(), 150);
    QCOMPARE(offset->slider->value(), 100);
    // While the sliders are in use, Apply is off; the adjustment ends by Accept or Revert.
    QVERIFY(!button(b.dialog, "pushbuttonApplyEnCal")->isEnabled());
    offset->slider->setValue(101);
    // The document follows the slider at once, 101 / 40 = 2.525, while the dialog's own
    // coefficients keep the fitted 2.5. That kept value is what Revert writes back.
    QCOMPARE(energyOf(h).v[0], 101 / 40.0);
    QCOMPARE(b.dialog->currentEnergyCoefficients()[0].value, 2.5);
    QTest::mouseClick(button(b.dialog, "pushButtonEnCalManualRevert"), Qt::LeftButton);
    QCOMPARE(energyOf(h).v[0], 2.5);
    QVERIFY(!manual->isChecked());
    // Accept keeps the slider values, without uncertainties.
    manual->setChecked(true);
    // Moved by two steps from wherever it stands, so the test needs no knowledge of the slope's
    // factor. The expected slope is worked out from the same slider.
    b.dialog->slider(1)->slider->setValue(b.dialog->slider(1)->slider->value() + 2);
    const double slope = b.dialog->slider(1)->slider->value() / b.dialog->slider(1)->factor;
    QTest::mouseClick(button(b.dialog, "pushButtonEnCalManualAccept"), Qt::LeftButton);
    QCOMPARE(b.dialog->currentEnergyCoefficients()[1].value, slope);
    // A value set by hand has no fit behind it, so the uncertainty of the old fit must not stay
    // with it.
    QCOMPARE(b.dialog->currentEnergyCoefficients()[1].uncertainty, 0.0);
    QCOMPARE(energyOf(h).v[2], slope);
  }
  caltest::freeDocument(h);
}

void DialogTest::switchAsksApplyOrDiscardOnly() {
  void* a = caltest::calibratedDocument(0, 0.5, 0);
  void* second = caltest::calibratedDocument(0, 0.7, 0);
  {
    Bench b({a, second});
    ScopedPrompts prompts;
    caltest::addPoint(b.dialog, 1000, 520);
    caltest::addPoint(b.dialog, 2000, 1020);
    // Cancel is not on offer: an answer outside Apply and Discard discards.
    prompts.scripted.pushButton(QMessageBox::Cancel);
    QVERIFY(b.dialog->confirmChangesOnSwitch());
    QCOMPARE(energyOf(a).v[2], 0.5);
    b.dialog->setDocument(second, QString(), 2);
    // After the switch the dialog holds the coefficients of the second document, with nothing left
    // over from the first.
    QCOMPARE(b.dialog->currentEnergyCoefficients()[1].value, 0.7);
    caltest::addPoint(b.dialog, 1000, 720);
    caltest::addPoint(b.dialog, 2000, 1420);
    // A copy of the fitted slope, taken before the question, to compare with what Apply writes.
    const stDataHolder slope = b.dialog->currentEnergyCoefficients()[1];
    prompts.scripted.pushButton(QMessageBox::Apply);
    QVERIFY(b.dialog->confirmChangesOnSwitch());
    QCOMPARE(energyOf(second).v[2], slope.value);
    // The first document stays as it was: an apply after the switch must go to the document now
    // shown.
    QCOMPARE(energyOf(a).v[2], 0.5);
    // One entry for the whole test: applying is logged, and the discarded fit of the first
    // document is not.
    QVERIFY(b.mw->log.filter(QStringLiteral("log 11 Energy calibration parameters have been applied")).size() == 1);
  }
  caltest::freeDocument(a);
  caltest::freeDocument(second);
}

void DialogTest::storedPointsWithoutEnergyAreKept() {
  void* h = caltest::calibratedDocument();
  // Three points with a channel but no energy. If they were compared by energy alone, they would
  // all count as equal and be merged into one.
  for (int i = 0; i < 3; ++i) {
    stCalibrationPoint p;
    p.peakId = 100 * (i + 1);
    p.channel = {100.0 * (i + 1), 0.1};
    gxCALPointsAddPoint(h, p);
  }
  stCalibrationPoint twin;
  twin.peakId = 900;
  twin.channel = {900, 0.1};
  twin.energy = {450, 0.1};
  gxCALPointsAddPoint(h, twin);
  // The energy of 450 stays in the reused variable, so the second point differs from the first in
  // its peak and channel only.
  twin.peakId = 901;
  twin.channel = {901, 0.1};
  gxCALPointsAddPoint(h, twin);
  {
    Bench b({h});
    // Three points without an energy stay three; two of one energy are one.
    QCOMPARE(b.dialog->calibrationPoints().size(), size_t(4));
  }
  caltest::freeDocument(h);
}

void DialogTest::busyDocumentRefusesChanges() {
  void* h = caltest::calibratedDocument();
  {
    Bench b({h});
    ScopedPrompts prompts;
    caltest::addPoint(b.dialog, 1000, 510);
    caltest::addPoint(b.dialog, 2000, 1010);
    // Taken after the two points were added, so it includes the trial fit. Nothing may change from
    // here on.
    const Coefficients before = energyOf(h);
    b.dialog->setDocumentBusy(h, true);
    QVERIFY(!b.dialog->table()->isEnabled());
    // Called directly, past the disabled widgets: the command has to refuse by itself, as it can
    // be reached in other ways than its button.
    b.dialog->applyEnergy();
    QCOMPARE(prompts.scripted.asked().last().text.left(27), QStringLiteral("The document is being fitte"));
    QCOMPARE(energyOf(h).v[2], before.v[2]);
    // No notice goes out either, so the main window is not told of a change that did not happen.
    QVERIFY(b.mw->log.isEmpty());
    b.dialog->setDocumentBusy(h, false);
    QVERIFY(b.dialog->table()->isEnabled());
    // Without the right the same command is refused too.
    UserSession::instance().applyUsersSupport(true);
    b.dialog->applyEnergy();
    QVERIFY(b.mw->log.isEmpty());
    // The session is one object for the whole program, so it is put back for the tests that
    // follow.
    UserSession::instance().applyUsersSupport(false);
    b.dialog->applyEnergy();
    // The same command now goes through, which shows that there was something to apply during the
    // refusals above.
    QVERIFY(!b.mw->log.isEmpty());
  }
  caltest::freeDocument(h);
}

void DialogTest::columnSevenMarks() {
  void* h = caltest::calibratedDocument();
  // The flags describe a stored point; the text and colour are what the FWHM column has to show
  // for it. White means used and grey means left out, both without a remark.
  struct Case {
    bool multiplet, lib, gamma, fwhm, use;
    QString text;
    QColor colour;
  };
  // Half-transparent, and the comparison includes the alpha value, so a solid red would fail.
  const QColor red(255, 0, 0, 127);
  const QList<Case> cases = {
      {false, false, true, true, true, QString(), Qt::white},
      {false, false, true, true, false, QString(), Qt::lightGray},
      {true, false, true, true, false, QStringLiteral("multiplet"), red},
      {false, true, false, true, false, QStringLiteral("not \u03b3"), red},
      {true, true, false, true, true, QStringLiteral("multiplet & not \u03b3"), red},
      {true, true, false, false, true, QStringLiteral("check FWHM"), red},
  };
  int i = 0;
  // The last case has every remark at once, yet its text is just the one on the missing FWHM,
  // which goes before the others.
  for (const Case& c : cases) {
    stCalibrationPoint p;
    p.peakId = 100 + 10 * i;
    p.channel = {100.0 + 10 * i, 0};
    // Each point gets an energy of its own, 50, 55, 60 and so on, because the dialog merges stored
    // points of equal energy and the rows would no longer match the cases.
    p.energy = {50.0 + 5 * i, 0.1};
    p.fwhmSecondFlag = c.multiplet;
    p.libraryAssigned = c.lib;
    // A radiation type other than 1 together with an assigned library line is what brings the
    // remark that the line is not a gamma line.
    p.radiationType = c.gamma ? 1 : 2;
    p.fwhmChannels = {c.fwhm ? 2.5 : 0.0, 0};
    p.fwhmUse = c.use;
    gxCALPointsAddPoint(h, p);
    ++i;
  }
  {
    Bench b({h});
    QTableWidget* t = b.dialog->table();
    for (int r = 0; r < cases.size(); ++r) {
      const Case& c = cases[r];
      QTableWidgetItem* cell = t->item(r, D::ColUseFwhm);
      QCOMPARE(cell->text(), c.text);
      QCOMPARE(cell->background().color(), c.colour);
      // The colour runs on into the neighbouring FWHM column, so that the mark is not lost beside
      // the box.
      QCOMPARE(t->item(r, D::ColFwhmKeVUnc)->background().color(), c.colour);
      QCOMPARE(bool(cell->flags() & Qt::ItemIsEnabled), c.fwhm);
      // A point stored as used but without a width, as in the last case, comes up unticked: it has
      // nothing to give to the FWHM fit.
      QCOMPARE(cell->checkState() == Qt::Checked, c.use && c.fwhm);
    }
  }
  caltest::freeDocument(h);
}

// Supplies main with a QApplication for the widgets. The moc output follows because the test class
// is defined in this source file.
QTEST_MAIN(DialogTest)
#include "test_dialog.moc"
