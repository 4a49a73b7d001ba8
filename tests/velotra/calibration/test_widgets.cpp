// The double-valued slider and the calibration plot, drawn into images of
// a fixed size and probed where the curves must pass.
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>

#include "CGrapher.h"
#include "DoubleSlider.h"
#include "EnergyCalibrationDialog.h"
#include "EnergyCalibrationPlotWidget.h"
#include "UserRights.h"
#include "gx.h"
#include "support_calibration.h"

using D = EnergyCalibrationDialog;
using P = EnergyCalibrationPlotWidget;

namespace {

// Checks drawing by reading pixels back. render() lets the plot's grapher paint into an image, and
// redAt() turns the red pixels of one column into data units through the grapher's own mapping, so
// a test can compare them with the formula behind the curve. This works as long as the probed
// curve is red and the rest of the column is not. The slider tests need no dialog: they set values
// or send wheel events and read range, label and signals.
bool isRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 90 && qBlue(c) < 90; }

// The grapher gets the size of the image, so its coordinates are pixel positions. A new QImage
// holds undefined pixels, hence the fill; white does not pass isRed because its green and blue are
// high.
QImage render(P* plot, int w = 800, int h = 600) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  plot->grapher()->draw(&p, w, h);
  return image;
}

// The data y of the red pixels in the column of x; NaN when there is none.
double redAt(P* plot, const QImage& image, double x, int graph = 0) {
  const int px = plot->grapher()->DC2WCx(x, graph);
  double sum = 0;
  int n = 0;
  for (int py = 0; py < image.height(); ++py)
    if (isRed(image.pixel(px, py))) {
      // A drawn line can cover several pixels of a column, so the mean gives its middle.
      sum += plot->grapher()->WC2DCy(py, graph);
      ++n;
    }
  // NaN makes every less-than comparison false, so a missing curve fails the callers' tolerance
  // checks.
  return n ? sum / n : std::numeric_limits<double>::quiet_NaN();
}

// delta is in eighths of a degree, 120 being one notch of a usual wheel. sendEvent() delivers at
// once, so the result can be checked on the next line.
void wheel(QWidget* w, int delta) {
  QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(w, &e);
}

}  // namespace

class WidgetsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QLocale::setDefault(QLocale::c());
    UserSession::instance().applyUsersSupport(false);
  }
  void sliderSetUp_data();
  void sliderSetUp();
  void sliderGrowth();
  void sliderWheelAndLabel();
  void energyCurvePassesItsPoints_data();
  void energyCurvePassesItsPoints();
  void residualRange_data();
  void residualRange();
  void residualsFromThreePointsOn();
  void fwhmCurveFromTheDocument();
};

void WidgetsTest::sliderSetUp_data() {
  QTest::addColumn<double>("c");
  QTest::addColumn<bool>("quad");
  QTest::addColumn<double>("factor");
  QTest::addColumn<int>("minimum");
  QTest::addColumn<int>("maximum");
  QTest::addColumn<int>("position");
  QTest::addColumn<int>("page");
  // The position is c · factor and the range reaches 50 to either side: 2.5 · 40 = 100, so 50 to
  // 150. A zero coefficient has no size to scale by and gets a fixed factor: 50 steps are then 50
  // / 5000 = 0.01 for an offset and 50 / 5e7 = 1e-6 for the quadratic term.
  QTest::newRow("offset 2.5") << 2.5 << false << 40.0 << 50 << 150 << 100 << 10;
  QTest::newRow("offset 0") << 0.0 << false << 5000.0 << -50 << 50 << 0 << 10;
  QTest::newRow("quad 0") << 0.0 << true << 5e7 << -50 << 50 << 0 << 10;
  QTest::newRow("slope -4") << -4.0 << false << 25.0 << -150 << -50 << -100 << 10;
}

void WidgetsTest::sliderSetUp() {
  QFETCH(double, c);
  QFETCH(bool, quad);
  const D::SliderSetup s = D::sliderSetup(c, quad);
  QTEST(s.factor, "factor");
  QTEST(s.minimum, "minimum");
  QTEST(s.maximum, "maximum");
  QTEST(s.position, "position");
  QCOMPARE(s.singleStep, 0);
  QFETCH(int, page);
  // A page is a tenth of the range of 100; one step less is accepted too.
  QVERIFY(s.pageStep == page || s.pageStep == page - 1);
}

void WidgetsTest::sliderGrowth() {
  DoubleSliderLabel w;
  QCOMPARE(w.label->text(), QStringLiteral("0.000"));
  w.slider->setValue(100);
  // Reaching an end moves it out by 0.3 of the range: from -100 to 100 that gives 100 + 0.3 · 200
  // = 160.
  QCOMPARE(w.slider->maximum(), 160);
  w.slider->setValue(160);
  QCOMPARE(w.slider->maximum(), 238);  // 160 + 0.3 · 260
  DoubleSliderLabel positive;
  positive.nonNegative = true;
  positive.slider->setRange(10, 110);
  positive.slider->setValue(10);
  // The same rule would give 10 - 0.3 · 100 = -20, but nonNegative stops the minimum at 0.
  QCOMPARE(positive.slider->minimum(), 0);
  DoubleSliderLabel fixed;
  fixed.fixedRange = true;
  fixed.slider->setValue(100);
  fixed.slider->setValue(-100);
  // Both ends were reached and neither moved.
  QCOMPARE(fixed.slider->minimum(), -100);
  QCOMPARE(fixed.slider->maximum(), 100);
}

void WidgetsTest::sliderWheelAndLabel() {
  DoubleSliderLabel w;
  w.factor = 100;
  w.slider->setSingleStep(0);
  w.slider->setValue(5);
  // The shown value is position / factor, 5 / 100 = 0.05. Small and large values take the exponent
  // form, while 250 / 100 below stays plain as 2.500.
  QCOMPARE(w.label->text(), QStringLiteral("5.000E-02"));
  QSignalSpy spy(&w, &DoubleSliderLabel::doubleValueChanged);
  wheel(&w, 120);
  // One notch moves the slider by 1 even though its single step is 0.
  QCOMPARE(w.slider->value(), 6);
  QCOMPARE(spy.last().at(0).toDouble(), 0.06);
  spy.clear();
  wheel(&w, 0);
  QCOMPARE(w.slider->value(), 6);
  // A wheel event without movement still reports the value once, although the slider itself
  // signals only changes.
  QCOMPARE(spy.size(), 1);
  w.slider->setRange(0, 1000);
  w.slider->setValue(250);
  QCOMPARE(w.label->text(), QStringLiteral("2.500"));
  QCOMPARE(DoubleSliderLabel::formatValue(123456), QStringLiteral("1.235E+05"));
}

void WidgetsTest::energyCurvePassesItsPoints_data() {
  QTest::addColumn<double>("offset");
  QTest::addColumn<double>("slope");
  QTest::addColumn<double>("quad");
  QTest::newRow("line") << 1.0 << 0.5 << 0.0;
  QTest::newRow("zero-offset quadratic") << 0.0 << 0.5 << 1e-4;
  QTest::newRow("falling") << 3000.0 << -0.5 << 0.0;
}

void WidgetsTest::energyCurvePassesItsPoints() {
  QFETCH(double, offset);
  QFETCH(double, slope);
  QFETCH(double, quad);
  void* h = caltest::calibratedDocument(offset, slope, quad);
  P plot;
  plot.setFwhmGraphsHidden(true);
  plot.setScalesFromDocument(h);
  plot.setEnergyFit(0, 4095, offset, slope, quad);
  QVERIFY(plot.grapher()->getCurveSize(P::EnergyFit, 0) > 100);
  const QImage image = render(&plot);
  const double ySpan = std::fabs(plot.grapher()->yScaleMax(0) - plot.grapher()->yScaleMin(0));
  for (double x : {500.0, 2000.0, 3500.0}) {
    // For the quadratic at x = 2000 this is 1000 + 1e-4 · 4e6 = 1400.
    const double want = offset + slope * x + quad * x * x;
    const double got = redAt(&plot, image, x);
    // The image is 600 pixels high, so the tolerance is about four pixels.
    QVERIFY2(std::fabs(got - want) < ySpan * 4 / 600, qPrintable(QStringLiteral("x %1: %2 for %3").arg(x).arg(got).arg(want)));
    // Far from the curve the column shows the background.
    const int px = plot.grapher()->DC2WCx(x, 0);
    // redAt() averages, so stray red above and below the curve could cancel out; this count of red
    // beyond 5 % of the scale would catch it.
    int far = 0;
    for (int py = 0; py < image.height(); ++py)
      if (isRed(image.pixel(px, py)) && std::fabs(plot.grapher()->WC2DCy(py, 0) - want) > ySpan * 0.05) ++far;
    QCOMPARE(far, 0);
  }
  caltest::freeDocument(h);
}

void WidgetsTest::residualRange_data() {
  QTest::addColumn<QVector<double>>("residuals");
  QTest::addColumn<double>("range");
  // The range is 1.1 times the largest absolute residual, kept between 0.1 and 20: 0.055 is raised
  // to 0.1, 55 is cut to 20 and 4 gives 4.4. With no residuals it is 20.
  QTest::newRow("tiny") << QVector<double>{0.01, -0.05, 0.03} << 0.1;
  QTest::newRow("wide") << QVector<double>{-30, 2, 50} << 20.0;
  QTest::newRow("none") << QVector<double>{} << 20.0;
  QTest::newRow("middle") << QVector<double>{-1, 2, 4} << 4.4;
}

void WidgetsTest::residualRange() {
  QFETCH(QVector<double>, residuals);
  P plot;
  std::vector<std::pair<double, double>> pairs;
  for (int i = 0; i < residuals.size(); ++i) pairs.emplace_back(100.0 * (i + 1), residuals[i]);
  plot.setResiduals(pairs);
  QFETCH(double, range);
  QCOMPARE(plot.grapher()->yScaleMax(1), range);
  QCOMPARE(plot.grapher()->yScaleMin(1), -range);
  QVERIFY(!plot.grapher()->isHidden(1));
}

void WidgetsTest::residualsFromThreePointsOn() {
  void* h = caltest::calibratedDocument();
  {
    auto* d = new D(h, nullptr);
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    d->setDocument(h, QString(), 1);
    caltest::addPoint(d, 500, 251);
    caltest::addPoint(d, 1500, 749);
    // Checked on both sides of the third addPoint, so that point alone must bring the residual
    // graph out.
    QVERIFY(d->plotWidget()->grapher()->isHidden(1));
    caltest::addPoint(d, 3000, 1502);
    QVERIFY(!d->plotWidget()->grapher()->isHidden(1));
    QCOMPARE(d->plotWidget()->grapher()->getCurveSize(P::Residuals, 1), 3);
    delete d;
  }
  caltest::freeDocument(h);
}

void WidgetsTest::fwhmCurveFromTheDocument() {
  void* h = caltest::calibratedDocument();
  // FWHM = 1 + 0.05 √ch through three points on that curve.
  gxCALFwhmCalDelAll(h);
  // The square roots are 20, 40 and 60, so the widths are 2, 3 and 4.
  for (double ch : {400.0, 1600.0, 3600.0}) gxCALFwhmAddPoint(h, ch, 0, 1 + 0.05 * std::sqrt(ch), 0.01, 1);
  gxCALFwhmSetFitSqrt(h, true);
  // Without the linear term the fit has the same form as the formula, offset plus √channel.
  gxCALFwhmSetFitLinear(h, false);
  QCOMPARE(gxCALFwhmCalDo(h), 0);
  P plot;
  plot.setScalesFromDocument(h);
  plot.setFwhmGraphsHidden(false);
  plot.setEnergyGraphHidden(true);
  plot.setFwhmFit(h, 0, 4095, P::FwhmChannelFit);
  const QImage image = render(&plot);
  const double span = std::fabs(plot.grapher()->yScaleMax(2) - plot.grapher()->yScaleMin(2));
  // Both channels lie between the fitted points, where the widths must be 2.5 and 3.5.
  for (double x : {900.0, 2500.0}) {
    const double got = redAt(&plot, image, x, 2);
    QVERIFY2(std::fabs(got - (1 + 0.05 * std::sqrt(x))) < span * 4 / 300, qPrintable(QString::number(got)));
  }
  caltest::freeDocument(h);
}

QTEST_MAIN(WidgetsTest)
#include "test_widgets.moc"
