// Control-chart figures against values worked out by hand: for y = 1, 3, 2, 5
// on days 0..3, Sxx = 5 day², Syy = 8.75, Sxy = 5.5 day, so s = √(8.75/3),
// the trend is r = 5.5/√43.75 and its uncertainty √((1 − r²)/2); the line
// has slope 1.1 per day through (1.5, 2.75).
#include <QtTest>
#include <cmath>

#include "ControlChartStatistics.h"

using namespace controlchart;

namespace {

constexpr double kDay = 86400000.0;

QVector<QPointF> points(const QVector<double>& ys, double x0 = 0, double yScale = 1) {
  QVector<QPointF> p;
  for (int i = 0; i < ys.size(); ++i) p << QPointF(x0 + i * kDay, ys[i] * yScale);
  return p;
}

bool near(double a, double b, double tol = 5e-7) { return std::fabs(a - b) <= tol; }

}  // namespace

Q_DECLARE_METATYPE(PointClass)

class ControlChartStatisticsTest : public QObject {
  Q_OBJECT
 private slots:
  void fourPointsByHand() {
    const QVector<QPointF> p = points({1, 3, 2, 5});
    const Statistics s = computeStatistics(p);
    QCOMPARE(s.n, 4);
    QVERIFY(near(s.mean, 2.75));
    QVERIFY(near(s.sigma, 1.707825));
    const Limits l = s.sigmaLimits();
    QVERIFY(near(l.warningLow, -0.665650) && near(l.warningHigh, 6.165650));
    QVERIFY(near(l.alertLow, -2.373475) && near(l.alertHigh, 7.873475));
    QVERIFY(near(s.trend, 0.831522));
    QVERIFY(near(s.trendUncertainty, 0.392792));
    const Range dates = dateAxisRange(p);
    QCOMPARE(dates.low, -kDay);
    QCOMPARE(dates.high, 4 * kDay);
    QVERIFY(s.lineFitted);
    QVERIFY(near(s.lineAt(-kDay), 0.0, 1e-9));
    QVERIFY(near(s.lineAt(4 * kDay), 5.5, 1e-9));
    const Range values = valueAxisRange(1, 5, s);
    QVERIFY(near(values.low, -2.373475 - 1.707825, 1e-6));
    QVERIFY(near(values.high, 7.873475 + 1.707825, 1e-6));
  }

  // The trend is dimensionless: neither the epoch nor the unit of y moves it.
  void trendIgnoresOffsetAndUnit() {
    const Statistics base = computeStatistics(points({1, 3, 2, 5}));
    for (const Statistics& s : {computeStatistics(points({1, 3, 2, 5}, 1.7e12)),
                                computeStatistics(points({1, 3, 2, 5}, 0, 1000)),
                                computeStatistics(points({1, 3, 2, 5}, 1.7e12, 10))}) {
      QVERIFY(near(s.trend, base.trend, 1e-9));
      QVERIFY(near(s.trendUncertainty, base.trendUncertainty, 1e-9));
    }
    // Along a straight line the trend is 1 and the uncertainty 0; two
    // points leave no residual to estimate it from.
    const Statistics line = computeStatistics(points({2, 4, 6, 8}, 1.7e12));
    QVERIFY(near(line.trend, 1.0, 1e-9));
    QVERIFY(near(line.trendUncertainty, 0.0, 1e-9));
    const Statistics two = computeStatistics(points({2, 5}));
    QVERIFY(near(two.trend, 1.0, 1e-9));
    QCOMPARE(two.trendUncertainty, 0.0);
  }

  void degenerateSets() {
    // Negative values keep their mean.
    const Statistics negative = computeStatistics(points({-1, -3, -2, -5}));
    QVERIFY(near(negative.mean, -2.75));
    QVERIFY(near(negative.sigmaLimits().warningHigh, -2.75 + 2 * 1.707825));
    // Noise around zero is zero.
    QCOMPARE(computeStatistics(points({1e-12, -1e-12, 2e-11})).mean, 0.0);

    // One point: no sigma, no bands, axes +/- 10 %.
    const QVector<QPointF> one{QPointF(1.7e12, 4)};
    const Statistics single = computeStatistics(one);
    QCOMPARE(single.sigma, 0.0);
    QVERIFY(!single.hasBands());
    QCOMPARE(single.trend, 0.0);
    // One moment: a day either side of it, not years.
    const Range dates = dateAxisRange(one);
    QCOMPARE(dates.low, 1.7e12 - kDay);
    QCOMPARE(dates.high, 1.7e12 + kDay);
    const Range values = valueAxisRange(4, 4, single);
    QVERIFY(near(values.low, 3.6, 1e-12) && near(values.high, 4.4, 1e-12));
    const Range zero = valueAxisRange(0, 0, computeStatistics({QPointF(1.7e12, 0)}));
    QCOMPARE(zero.low, -1.0);
    QCOMPARE(zero.high, 1.0);

    // Equal values: no sigma, everything GOOD; several points on one date
    // get the day either side too.
    const Statistics equal = computeStatistics(points({7, 7, 7}));
    QCOMPARE(equal.sigma, 0.0);
    QCOMPARE(classify(100, equal.sigmaLimits(), equal.hasBands()), PointClass::Good);
    const QVector<QPointF> sameDay{QPointF(2e12, 1), QPointF(2e12, 3)};
    QCOMPARE(dateAxisRange(sameDay).low, 2e12 - kDay);

    QCOMPARE(computeStatistics({}).n, 0);
  }

  // Manual limits 7 (alert) / 8 (warning) / 12 (warning) / 13 (alert).
  void classification_data() {
    QTest::addColumn<double>("y");
    QTest::addColumn<PointClass>("expected");
    QTest::newRow("inside") << 10.0 << PointClass::Good;
    QTest::newRow("on the warning limit") << 12.0 << PointClass::Good;
    QTest::newRow("above the warning limit") << 12.001 << PointClass::Warning;
    QTest::newRow("on the alert limit") << 13.0 << PointClass::Warning;
    QTest::newRow("above the alert limit") << 13.001 << PointClass::Alert;
    QTest::newRow("on the low alert limit") << 7.0 << PointClass::Warning;
    QTest::newRow("below the low alert limit") << 6.999 << PointClass::Alert;
    QTest::newRow("on the low warning limit") << 8.0 << PointClass::Good;
  }
  void classification() {
    QFETCH(double, y);
    QFETCH(PointClass, expected);
    const Limits manual{8, 12, 7, 13};
    QCOMPARE(classify(y, manual, true), expected);
  }

  // Linked bands keep the data's relative sigma around the reference.
  void linkedBands() {
    const Statistics s = computeStatistics(points({9.5, 10, 10.5}));
    QVERIFY(near(s.mean, 10) && near(s.sigma, 0.5));
    const Limits l = linkedLimits(12, s.mean, s.sigma);
    QVERIFY(near(l.warningLow, 10.8, 1e-12) && near(l.warningHigh, 13.2, 1e-12));
    QVERIFY(near(l.alertLow, 10.2, 1e-12) && near(l.alertHigh, 13.8, 1e-12));
    QCOMPARE(classify(9.5, l, true), PointClass::Alert);
    QCOMPARE(classify(10, l, true), PointClass::Alert);
    QCOMPARE(classify(10.5, l, true), PointClass::Warning);

    // A negative mean keeps bands the right way round; a zero mean takes
    // sigma as it is, so the bands do not collapse onto the reference.
    const Limits negative = linkedLimits(-12, -10, 0.5);
    QVERIFY(near(negative.warningLow, -13.2, 1e-12) && near(negative.alertHigh, -10.2, 1e-12));
    const Limits atZero = linkedLimits(1, 0, 0.5);
    QVERIFY(near(atZero.warningLow, 0, 1e-12) && near(atZero.alertHigh, 2.5, 1e-12));
    QCOMPARE(classify(1.4, atZero, true), PointClass::Good);

    // With constraints the value axis reaches the reference and the limits.
    const Range plain = valueAxisRange(9.5, 10.5, s);
    const Range wide = constrainedValueAxisRange(plain, 12, l, s);
    QCOMPARE(wide.low, plain.low);
    QVERIFY(near(wide.high, 13.8 + 0.5, 1e-12));
  }
};

QTEST_MAIN(ControlChartStatisticsTest)
#include "test_control_chart_statistics.moc"
