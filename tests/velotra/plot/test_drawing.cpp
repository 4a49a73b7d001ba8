// What the plot draws and computes, checked against values worked out by
// hand: y ranges, ROI curves, default labels, extra cursors, marker levels,
// the settings, the balloon and the radial menu.
#include <QContextMenuEvent>
#include <QGraphicsView>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>

#include "PieMenu.h"
#include "PlotWidget.h"
#include "QBalloonTip.h"
#include "VelotraResources.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_plot.h"

namespace {
// Pixels of `area` in img for which `match` holds.
int countPixels(const QImage& img, const QRect& area, const std::function<bool(QRgb)>& match) {
  int n = 0;
  const QRect r = area.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (match(img.pixel(x, y))) ++n;
  return n;
}

std::function<bool(QRgb)> near(const QColor& c, int tolerance = 12) {
  return [c, tolerance](QRgb p) {
    return std::abs(qRed(p) - c.red()) <= tolerance && std::abs(qGreen(p) - c.green()) <= tolerance &&
           std::abs(qBlue(p) - c.blue()) <= tolerance;
  };
}

bool black(QRgb p) { return qRed(p) < 90 && qGreen(p) < 90 && qBlue(p) < 90; }

// A peak of 5000 counts at channel 100 of a 512-channel spectrum on 20
// counts, fitted in its ROI of channels 90 to 110: the document's residuals.
std::vector<double> fittedPeakResiduals(PlotDocument& d) {
  d.setSpectrum({{100, 5000}}, 20, 512);
  void* roi = d.addRoi(90, 110);
  d.addPeak(roi, 100.2);
  d.fitRoi(roi, 0.9);
  std::vector<double> r;
  if (gxDOCGetFitResiduals(d.h, &r) != 0) r.clear();
  return r;
}

// The column of an x value of graph 0, inside the data area of a graph.
QRect column(SpectrumPlotWidget* p, double x, int graph = 0, int halfWidth = 0) {
  int left = 0, top = 0, w = 0, h = 0;
  p->grapher()->dataArea(left, top, w, h, graph);
  const int px = p->grapher()->DC2WCx(x, 0);
  return QRect(px - halfWidth, top + 2, 2 * halfWidth + 1, h - 4);
}
}  // namespace

class DrawingTest : public QObject {
  Q_OBJECT
 private slots:
  // The channel axis these cases are worked out in: a calibrated document
  // shows keV unless the user chose channels.
  void init() {
    VelotraSettings().remove(QStringLiteral("preferences"));
    VelotraSettings().setValue(QStringLiteral("preferences/spectrumplot/xScale"), 0);
  }

  void fullYRange() {
    PlotDocument d;
    std::vector<uint32_t> small(100, 2);
    small[50] = 4;
    d.setCounts(small);
    auto p = makePlot(&d);
    double lo = 0, hi = 0;
    p->getFullYRange(d.h, 0, 99, &lo, &hi);
    QCOMPARE(hi, 11.0);  // max(4, 10) x 1.1
    QCOMPARE(lo, 2.0);
    std::vector<uint32_t> big(100, 1);
    big[10] = 20000;
    d.setCounts(big);
    p->setYScale(1);
    p->getFullYRange(d.h, 0, 99, &lo, &hi);
    QVERIFY(std::fabs(hi - 20000 * std::pow(10.0, 1.1)) < 1e-6);
    QCOMPARE(lo, 1.0);  // the least count, at least 0.8
    p->setYScale(2);
    p->getFullYRange(d.h, 0, 99, &lo, &hi);
    QCOMPARE(hi, 20000 * 1.21);
    double e = -1;
    p->getYResRange(d.h, 0, 99, &e);  // residuals all 0: the limit line, 3
    QCOMPARE(e, 3.0);
  }

  // A zoom's residual range: the largest residual in view, at least the
  // limit line the residual graph shows (the setting brought within 1 to
  // 20, as the graph draws it), at most 30.
  void residualRangeFollowsTheResidualsShown() {
    PlotDocument d;
    const std::vector<double> r = fittedPeakResiduals(d);
    QVERIFY(!r.empty());
    const auto largestIn = [&](int first, int last) {
      double largest = 0;
      for (int c = first; c < last && c < int(r.size()); ++c)
        largest = std::max(largest, std::fabs(r[c]));
      return largest;
    };
    QVERIFY(largestIn(80, 120) > 3 && largestIn(80, 120) < 20);
    for (const auto& [setting, line] : {std::pair<double, double>{3, 3}, {50, 20}}) {
      VelotraSettings().setValue("preferences/spectrumplot/residuals/hline/value", setting);
      auto p = makePlot(&d);
      p->updatePlot(d.h);
      double e = -1;
      // Ranges of every length from 1 to 9 and starts of every offset
      // through the peak's residuals, besides the whole ROI.
      for (const auto& [first, last] : {std::pair<int, int>{80, 120},
                                        {100, 101},
                                        {99, 101},
                                        {98, 101},
                                        {97, 101},
                                        {96, 101},
                                        {97, 103},
                                        {98, 105},
                                        {99, 107},
                                        {96, 105},
                                        {103, 106}}) {
        p->getYResRange(d.h, first, last, &e);
        QCOMPARE(e, std::min(30.0, std::max(largestIn(first, last), line)));
      }
      p->getYResRange(d.h, 300, 400, &e);  // no residual there
      QCOMPARE(e, line);
    }
  }

  // Each drawing of a document takes the counts it has then, for every
  // curve that shows them, and a report's drawing scales the counts axis
  // to them: the highest count x 1.1 on a linear axis, the lowest count
  // at the foot.
  void curvesTakeTheCountsOfEachDrawing() {
    PlotDocument d;
    std::vector<uint32_t> counts(512, 4);
    auto p = makePlot(&d);
    CGrapher* g = p->grapher();
    d.setCounts(counts);
    void* roi = d.addRoi(290, 310);
    QCOMPARE(int(d.addPeak(roi, 300.0)), 300);
    for (uint32_t top : {50u, 700u}) {
      counts[300] = top;
      d.setCounts(counts);
      p->showAnalysedDocument(d.h);
      QCOMPARE(g->yData(300, SpectrumPlotWidget::ckSpectrum, 0), double(top));
      QCOMPARE(g->yData(300, SpectrumPlotWidget::ckSingletRois, 0), double(top));
      QCOMPARE(g->yData(300, SpectrumPlotWidget::ckPeaksAuto, 0), double(top));
      QCOMPARE(g->yData(200, SpectrumPlotWidget::ckSpectrum, 0), 4.0);
      QCOMPARE(g->yScaleMax(0), top * 1.1);
      QCOMPARE(g->yScaleMin(0), 4.0);
    }
  }

  // The residuals graph shows a fitted ROI's residuals channel by channel,
  // the document's own values, where the fit is above zero: a peak of 5000
  // counts with a FWHM of 2.6 channels at channel 100 lifts the rounded
  // counts above the continuum in channels 96 to 104 (channel 95 holds
  // 5000 x 2.2e-5 = 0.1 counts of it, channel 96 some 3.8).
  void residualCurveHoldsTheFittedChannelsResiduals() {
    PlotDocument d;
    const std::vector<double> r = fittedPeakResiduals(d);
    QVERIFY(!r.empty());
    auto p = makePlot(&d);
    p->updatePlot(d.h);
    CGrapher* g = p->grapher();
    QCOMPARE(g->getCurveSize(0, 1), 9);
    for (int i = 0; i < 9; ++i) {
      const int c = int(std::lround(p->xChannel(d.h, g->xData(i, 0, 1))));
      QCOMPARE(c, 96 + i);
      QCOMPARE(g->yData(i, 0, 1), r[size_t(c)]);
    }
  }

  void roiCurves() {
    PlotDocument d;
    d.setSpectrum({{1000, 5000}});
    void* singlet = d.addRoi(990, 1010);
    d.addPeak(singlet, 1000.2);
    void* empty = d.addRoi(2000, 2010);  // no peak: type 0
    Q_UNUSED(empty);
    void* manual = d.addRoi(3000, 3010, true);
    Q_UNUSED(manual);
    auto p = makePlot(&d);
    p->updatePlot(d.h);
    CGrapher* g = p->grapher();
    QVERIFY(g->yData(1000, SpectrumPlotWidget::ckSingletRois, 0) > 100);
    QCOMPARE(g->yData(989, SpectrumPlotWidget::ckSingletRois, 0), -1.0);
    QCOMPARE(g->yData(2005, SpectrumPlotWidget::ckSingletRois, 0), -1.0);
    QCOMPARE(g->yData(2005, SpectrumPlotWidget::ckMultipletRois, 0), -1.0);
    QVERIFY(g->yData(3005, SpectrumPlotWidget::ckManualRois, 0) >= 0);
    QCOMPARE(p->rois().size(), size_t(3));
    QCOMPARE(p->rois()[1].firstChannel, 2000.0);
    QCOMPARE(p->roiIndexAt(2005), 1);
    QCOMPARE(p->roiIndexAt(2500), -1);
    // Counts per second with a live time of 0: the counts stay undivided.
    uint32_t n = 0;
    gxSPCGetCountsOfChn(d.h, 1500, &n);
    QVERIFY(gxSPCSetAcqTimes(d.h, 0.0, 0.0) == 0);
    p->setYAxisUnit(d.h, 1);
    QCOMPARE(g->yData(1500, SpectrumPlotWidget::ckSpectrum, 0), double(n));
    QVERIFY(gxSPCSetAcqTimes(d.h, 900.0, 1000.0) == 0);
    p->updatePlot(d.h);
    QCOMPARE(g->yData(1500, SpectrumPlotWidget::ckSpectrum, 0), n / 900.0);
  }

  // The spectrum's points in energy lie where the document puts each
  // channel, to the bit, on a calibration with a quadratic term.
  void energyPositionsAreTheDocumentsEnergies() {
    PlotDocument d;
    d.setSpectrum({{1000, 5000}});
    QVERIFY(gxCALEnSetCoeff(d.h, -1.3371, 0.01, 0.49871, 1e-4, 3.17e-7, 1e-9) == 0);
    auto p = makePlot(&d);
    p->setXAxisUnit(d.h, 1);
    p->updatePlot(d.h);
    CGrapher* g = p->grapher();
    for (int c = 0; c < 4096; ++c) {
      double e = 0;
      QVERIFY(gxCALEnGetEnOfChn(d.h, c, &e) == 0);
      const double x = g->xData(c, SpectrumPlotWidget::ckSpectrum, 0);
      if (x != e * 1000.0)
        QFAIL(qPrintable(
            QStringLiteral("channel %1: %2 keV, %3").arg(c).arg(e, 0, 'g', 17).arg(x, 0, 'g', 17)));
    }
    // A quadratic term of 1e302 keV per channel squared overflows from
    // channel 1341 on (1341^2 x 1e302 > 1.797e308): those channels, an odd
    // count and an even one of them, go to 0; the ones before keep their
    // energy, too large for eV.
    QVERIFY(gxCALEnSetCoeff(d.h, 1.0, 0.0, 1.0, 0.0, 1e302, 0.0) == 0);
    p->updatePlot(d.h);
    for (int c : {0, 1, 2, 1339, 1340}) {
      const double e = 1.0 + c * (1.0 + c * 1e302);
      QCOMPARE(g->xData(c, SpectrumPlotWidget::ckSpectrum, 0), e * 1000.0);
    }
    for (int c : {1341, 1342, 4095}) QCOMPARE(g->xData(c, SpectrumPlotWidget::ckSpectrum, 0), 0.0);
  }

  void defaultLabelsFollowTheCalibration() {
    PlotDocument d;
    d.setSpectrum({{1323.32, 5000}, {1500, 3000}, {1700, 3000}});
    void* roi = d.addRoi(1310, 1335);
    d.addPeak(roi, 1323.32);
    void* roi2 = d.addRoi(1490, 1510);
    d.addPeak(roi2, 1500.1);
    void* roi3 = d.addRoi(1690, 1710);
    d.addPeak(roi3, 1700.1);
    QVERIFY(gxPEAKSetLabel(d.h, 1323.32, "PA [661.2]") == 0);
    QVERIFY(gxPEAKSetLabel(d.h, 1500.1, "PAIR check") == 0);
    QVERIFY(gxPEAKSetLabel(d.h, 1700.1, "my PM [1] peak") == 0);
    auto p = makePlot(&d);
    p->updatePlot(d.h);
    QString label;
    gxPEAKGetLabel(d.h, 1323.32, &label);
    QCOMPARE(label, QStringLiteral("PA [661.66]"));
    gxPEAKGetLabel(d.h, 1500.1, &label);
    QCOMPARE(label, QStringLiteral("PAIR check"));
    gxPEAKGetLabel(d.h, 1700.1, &label);
    QCOMPARE(label, QStringLiteral("my PM [1] peak"));
    // No writes while the document is with the fitting thread.
    QVERIFY(gxPEAKSetLabel(d.h, 1323.32, "PA [1.00]") == 0);
    p->setFitRunning(true);
    p->updatePlot(d.h);
    gxPEAKGetLabel(d.h, 1323.32, &label);
    QCOMPARE(label, QStringLiteral("PA [1.00]"));
    p->setFitRunning(false);
    p->updatePlot(d.h);
    gxPEAKGetLabel(d.h, 1323.32, &label);
    QCOMPARE(label, QStringLiteral("PA [661.66]"));
  }

  void extraCursorsAtTextbookValues() {
    // Hand values: Compton edge E(1 - 1/(1 + 2E/510.9989)), backscatter E
    // minus it, escapes E - 511 and E - 1022 above 1022 keV.
    const auto edge = [](double e) { return e * (1 - 1 / (1 + 2 * e / 510.9989)); };
    QVERIFY(std::fabs(edge(661.657) - 477.34) < 0.01);
    QVERIFY(std::fabs(661.657 - edge(661.657) - 184.32) < 0.01);
    QVERIFY(std::fabs(edge(1332.49) - 1118.1) < 0.05);
    QVariantMap on;
    for (const char* name : {"Single escape", "Double escape", "Backscatter", "Compton edge"}) on[name] = true;
    on["mainTracer"] = true;
    on["no such cursor"] = true;
    VelotraSettings().setValue("preferences/spectrumplot/cursors/enabledCursors", on);
    PlotDocument d;
    d.setSpectrum({{1323.3, 5000}});
    auto p = makePlot(&d);
    QCOMPARE(p->cursorStates().keys(), (QList<int>{0, 3, 4, 5, 6}));
    p->setXAxisUnit(d.h, 1);
    p->setZoom(100000, 1400000, 1, 1000);
    p->grab();
    CGrapher* g = p->grapher();
    const double pixel = std::fabs(g->WC2DCx(101, 0) - g->WC2DCx(100, 0));
    struct Case {
      double energy;
      int tracer;
      std::function<double(double)> expected;
    };
    const auto se = [](double e) { return e > 1022 ? e - 511 : 0.0; };
    const auto de = [](double e) { return e > 1022 ? e - 1022 : 0.0; };
    const Case cases[] = {{661.657, 6, edge}, {661.657, 5, [&](double e) { return e - edge(e); }},
                          {1332.49, 3, se},   {1332.49, 4, de},
                          {1332.49, 6, edge}, {900.0, 3, se},
                          {900.0, 4, de}};
    for (const Case& c : cases) {
      p->moveCursorTo(c.energy * 1000);
      p->enableTracing(true);
      const double e = p->cursorEnergy();
      QVERIFY(std::fabs(e - c.energy) < 2 * pixel / 1000);
      const double want = c.expected(e) * 1000;
      const double got = g->getTracerXpos(c.tracer, 0);
      QVERIFY2(std::fabs(got - want) <= 2 * pixel || (want == 0 && got <= g->xScaleMin(0) + pixel),
               qPrintable(QStringLiteral("%1 keV tracer %2: %3 vs %4").arg(c.energy).arg(c.tracer).arg(got).arg(want)));
    }
    // Without multiple cursors every extra cursor is off.
    VelotraSettings().setValue("preferences/spectrumplot/cursors/usemultiplecursors", false);
    p->setupCursors(0);
    QCOMPARE(p->cursorType(), 3);
    for (int i : {3, 4, 5, 6}) QCOMPARE(p->cursorStates().value(i), false);
  }

  void markerLevels() {
    QCOMPARE(SpectrumPlotWidget::markerLevel(0.76), 100);
    QCOMPARE(SpectrumPlotWidget::markerLevel(0.75), 50);
    QCOMPARE(SpectrumPlotWidget::markerLevel(0.26), 50);
    QCOMPARE(SpectrumPlotWidget::markerLevel(0.25), 30);
    PlotDocument d;
    auto p = makePlot(&d);
    p->setXAxisUnit(d.h, 1);
    p->setZoom(100000, 1000000, 1, 100);
    p->setRadiationMarkers({200, 1500, 600}, {"a", "b", "c"}, {0.9, 0.5, 0.1});
    QCOMPARE(p->radiationMarkers().size(), 2);
    QCOMPARE(p->radiationMarkers()[1].label, QStringLiteral("c"));
    QCOMPARE(p->radiationMarkers()[1].size, 30.0);
    QCOMPARE(p->grapher()->getCurveSize(SpectrumPlotWidget::ckRadiations, 0), 2);
    p->highlightRadiationMarker(300, "d", false);
    QCOMPARE(p->radiationMarkers().size(), 2);
    p->highlightRadiationMarker(300, "d", true);
    QCOMPARE(p->radiationMarkers().size(), 3);
    QCOMPARE(p->radiationMarkers()[2].size, 100.0);
  }

  void settingsDefaultsAndWrites() {
    PlotDocument d;
    auto p = makePlot(&d);
    CGrapher* g = p->grapher();
    QCOMPARE(g->fontSize(0), 12);
    QCOMPARE(g->fontSize(1), 12);
    QVERIFY(!g->frame(0));
    QCOMPARE(int(g->yScaleType(0)), 0);
    QCOMPARE(p->xAxisUnit(), 0);
    QCOMPARE(p->yAxisUnit(), 0);
    QCOMPARE(g->lineType(SpectrumPlotWidget::ckSpectrum, 0), 3);
    QCOMPARE(g->lineColor(SpectrumPlotWidget::ckSpectrum, 0), QColor(Qt::black));
    QCOMPARE(g->lineColor(SpectrumPlotWidget::ckFit, 0), QColor(Qt::red));
    QCOMPARE(g->lineColor(SpectrumPlotWidget::ckContinuum, 0), QColor(128, 0, 128));
    QCOMPARE(g->numHorizontalLines(1), 2);
    QCOMPARE(g->horizontalLineYValue(0, 1), -3.0);
    QCOMPARE(g->horizontalLineYValue(1, 1), 3.0);
    QCOMPARE(g->horizontalLineColor(0, 1), QColor(0, 0, 255));
    QVERIFY(p->isResidualsPlotShown());
    QVERIFY(!p->pieMenuInUse());
    QCOMPARE(p->reportUncertaintyFactor(), 1.0);
    p->applySettings(false);
    p->applySettings(true);
    QCOMPARE(g->numHorizontalLines(1), 2);

    // The four keys the plot writes.
    p->setYScale(1);
    p->setXAxisUnit(d.h, 1);
    p->toggleMultipleCursors();
    p->showResidualsPlot(false);
    VelotraSettings s;
    QCOMPARE(s.value("preferences/spectrumplot/scaleType").toInt(), 1);
    QCOMPARE(s.value("preferences/spectrumplot/xScale").toInt(), 1);
    QCOMPARE(s.value("preferences/spectrumplot/cursors/usemultiplecursors").toBool(), false);
    QCOMPARE(s.value("preferences/spectrumplot/residuals/show").toBool(), false);
    // Only 0 and 1 are units; any other is channels.
    p->setXAxisUnit(d.h, 7);
    QCOMPARE(p->xAxisUnit(), 0);
    QCOMPARE(s.value("preferences/spectrumplot/xScale").toInt(), 0);
    // A stored energy unit on an uncalibrated document shows channels.
    PlotDocument raw(false);
    s.setValue("preferences/spectrumplot/xScale", 1);
    auto q = makePlot(&raw);
    q->applySettings(false);
    QCOMPARE(q->xAxisUnit(), 0);
  }

  void balloon() {
    PlotDocument d;
    d.setSpectrum({{1000, 5000}});
    void* roi = d.addRoi(990, 1010);
    d.addPeak(roi, 1000.2);
    auto p = makePlot(&d);
    p->updatePlot(d.h);
    p->showPeakBalloon(1001.6);
    QVERIFY(!p->balloon()->isVisible());
    p->showPeakBalloon(1001.4);
    QVERIFY(p->balloon()->isVisible());
    QVERIFY(p->balloon()->title().startsWith(QStringLiteral("not ID - ")));
    int32_t integral = 0;
    gxROIGetAllData(d.h, roi, &integral, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    const QString one = QStringLiteral("%L1 \u00b1 %L2 cnts").arg(integral).arg(qint64(std::sqrt(double(integral))));
    QVERIFY2(p->balloon()->plainText().contains(one), qPrintable(p->balloon()->plainText()));
    VelotraSettings().setValue("preferences/program/reportuncfactor", 2.0);
    p->applySettings(true);
    p->showPeakBalloon(1000.2);
    const QString two =
        QStringLiteral("%L1 \u00b1 %L2 cnts").arg(integral).arg(qint64(2 * std::sqrt(double(integral))));
    QVERIFY(p->balloon()->plainText().contains(two));
    QVERIFY(p->balloon()->plainText().contains(QStringLiteral("(from ROI calculations)")));
    // Placement: near the top-right corner of the 800 x 600 screen the
    // balloon opens below and to the left.
    p->balloon()->balloon(QPoint(790, 5), 0);
    QVERIFY(!p->balloon()->opensAbove());
    QVERIFY(!p->balloon()->opensRight());
    QVERIFY2(p->balloon()->geometry().right() <= 800, qPrintable(QStringLiteral("%1 %2").arg(p->balloon()->geometry().right()).arg(p->balloon()->width())));
    p->balloon()->balloon(QPoint(5, 590), 0);
    QVERIFY(p->balloon()->opensAbove());
    QVERIFY(p->balloon()->opensRight());
    QVERIFY(p->balloon()->geometry().left() >= 2);
    // The first press on the plot only closes it.
    QSignalSpy cursor(p.get(), &SpectrumPlotWidget::lineCursorChanged);
    QTest::mousePress(p.get(), Qt::LeftButton, Qt::NoModifier, dataPoint(p.get(), 2000));
    QVERIFY(!p->balloon()->isVisible());
    QCOMPARE(cursor.count(), 0);
  }

  // A document read from a file whose fit arrays stop short of the spectrum
  // and whose peak curve runs past its last channel (64 to 68, 1000000, -5):
  // only what lies in the ROI and under a continuum is drawn.
  void fitCurvePastTheLastChannel() {
    PlotDocument d;
    QVERIFY(gxReadGXML(d.h, plotData(QStringLiteral("fit_past_end.gxml")), GXML_DOCUMENT) == 0);
    int n = 0;
    QVERIFY(gxSPCGetNoChannels(d.h, &n) == 0);
    QCOMPARE(n, 64);
    auto p = makePlot(&d);
    p->resize(1600, 900);
    p->updatePlot(d.h);
    QVERIFY(!p->grab().isNull());
    CGrapher* g = p->grapher();
    // Total fit: fit + continuum (289 + 20 at channel 50); past the fit
    // arrays' end (60 to 63) nothing.
    QCOMPARE(g->getCurveSize(SpectrumPlotWidget::ckFit, 0), 64);
    QCOMPARE(g->yData(50, SpectrumPlotWidget::ckFit, 0), 309.0);
    QCOMPARE(g->yData(62, SpectrumPlotWidget::ckFit, 0), -1.0);
    QCOMPARE(g->yData(20, SpectrumPlotWidget::ckFit, 0), -1.0);  // the singlet is not fitted
    QCOMPARE(g->yData(45, SpectrumPlotWidget::ckContinuum, 0), 20.0);
    QCOMPARE(g->yData(61, SpectrumPlotWidget::ckContinuum, 0), -1.0);
    // The peaks' own curves: a gap, the points, a gap, per peak; every x in
    // the ROI and under the continuum (44 to 59), every y a peak value plus 20.
    const int m = g->getCurveSize(SpectrumPlotWidget::ckFitPeaks, 0);
    QVERIFY(m > 4);
    int points = 0;
    for (int i = 0; i < m; ++i) {
      const double x = g->xData(i, SpectrumPlotWidget::ckFitPeaks, 0), y = g->yData(i, SpectrumPlotWidget::ckFitPeaks, 0);
      QVERIFY2(x >= 44 && x <= 59, qPrintable(QString::number(x)));
      if (y == -1.0) continue;
      ++points;
      QVERIFY2(y > 20.1 && y < 20 + 290, qPrintable(QStringLiteral("%1 at %2").arg(y).arg(x)));
    }
    // Channels 47..55 of the first peak (values above 0.1) and 54..59 of the second.
    QCOMPARE(points, 9 + 6);
    QCOMPARE(g->yData(0, SpectrumPlotWidget::ckFitPeaks, 0), -1.0);
    QCOMPARE(g->yData(m - 1, SpectrumPlotWidget::ckFitPeaks, 0), -1.0);
  }

  // The activity line of an identified peak, 1000 +- 50 Bq, in kBq per
  // sample mass or volume: 500 g in kg gives 2.000 +- 0.100, 250 cm3 in L
  // 4.000 +- 0.200; without a mass or volume the value stays in kBq.
  void balloonActivityPerMassOrVolume() {
    PlotDocument d;
    QVERIFY(gxReadGXML(d.h, plotData(QStringLiteral("fit_past_end.gxml")), GXML_DOCUMENT) == 0);
    auto p = makePlot(&d);
    struct Case {
      int normalisation;
      double mass, volume;
      const char* line;
    };
    const Case cases[] = {{1, 500, 250, "Activity: (2.000 \u00b1 0.100) kBq/kg"},
                          {1, 0, 250, "Activity: (1.000 \u00b1 0.050) kBq (no sample mass)"},
                          {2, 500, 250, "Activity: (4.000 \u00b1 0.200) kBq/L"},
                          {2, 500, 0, "Activity: (1.000 \u00b1 0.050) kBq (no sample volume)"}};
    for (const Case& c : cases) {
      stActivitySettings a;
      QVERIFY(gxPEAKGetActivitySettings(d.h, &a) == 0);
      a.normalisation = c.normalisation;
      QVERIFY(gxPEAKSetActivitySettings(d.h, a) == 0);
      QVERIFY(gxSAMSetSampleMass(d.h, c.mass, 0.0, 0) == 0);
      QVERIFY(gxSAMSetSampleVolume(d.h, c.volume, 0.0, 4) == 0);  // reported in L
      p->showPeakBalloon(15.2);
      QVERIFY(p->balloon()->isVisible());
      QCOMPARE(p->balloon()->title(), QStringLiteral("Xx-1 [7.60]"));
      const QString text = p->balloon()->plainText();
      QVERIFY2(text.contains(QString::fromUtf8(c.line)), qPrintable(text));
      QVERIFY(!text.contains(QStringLiteral("inf")) && !text.contains(QStringLiteral("nan")));
    }
  }

  // What the user sees, probed on the drawn plot with a plain white
  // background: each ROI kind in its colour, the spectrum (gone when
  // hidden), the zoom rectangle's tint, the cursor line, and residuals only
  // for a fitted document with the residuals shown.
  void pixelProbes() {
    VelotraSettings().setValue("preferences/spectrumplot/backcolor1", QColor(Qt::white));
    VelotraSettings().setValue("preferences/spectrumplot/backcolor2", QColor(Qt::white));
    PlotDocument d;
    d.setSpectrum({{100, 5000}, {200, 5000}, {212, 5000}, {300, 5000}, {400, 5000}}, 20, 512);
    void* singlet = d.addRoi(90, 110);
    d.addPeak(singlet, 100.2);
    void* multiplet = d.addRoi(190, 225);
    d.addPeak(multiplet, 200.2);
    d.addPeak(multiplet, 212.2);
    d.addRoi(290, 310, true);
    auto p = makePlot(&d);
    p->resize(1600, 900);
    p->updatePlot(d.h);
    p->showFullSpectrum(d.h);
    p->grab();
    QImage img = p->grab().toImage();
    // Two channels beside each peak: inside the ROI, clear of the peak marker.
    QVERIFY(countPixels(img, column(p.get(), 102), near(QColor(0, 0, 255))) > 20);
    QVERIFY(countPixels(img, column(p.get(), 202), near(QColor(204, 204, 0))) > 20);
    QVERIFY(countPixels(img, column(p.get(), 302), near(QColor(255, 255, 0))) > 20);
    // A line outside every ROI: the spectrum alone, black.
    for (const QColor& c : {QColor(0, 0, 255), QColor(204, 204, 0), QColor(255, 255, 0)})
      QCOMPARE(countPixels(img, column(p.get(), 402, 0, 2), near(c)), 0);
    QVERIFY(countPixels(img, column(p.get(), 402, 0, 2), black) > 0);
    p->hideSpectrum(true);
    QCOMPARE(countPixels(p->grab().toImage(), column(p.get(), 402, 0, 2), black), 0);
    p->hideSpectrum(false);

    // The cursor line, red by default, from the axis up to the spectrum, in
    // its own column only.
    p->moveCursorTo(401.5);
    p->enableTracing(true);
    img = p->grab().toImage();
    const double cursor = p->cursorPosition();
    // A one-pixel line on a pixel edge is spread over two columns at half strength.
    const auto red = [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 160 && qBlue(c) < 160; };
    QVERIFY(countPixels(img, column(p.get(), cursor, 0, 1), red) > 100);
    QCOMPARE(countPixels(img, column(p.get(), cursor - 20, 0, 3), red), 0);

    // The zoom rectangle while dragged: white under blue at alpha 20.
    int left = 0, top = 0, w = 0, h = 0;
    p->grapher()->dataArea(left, top, w, h, 0);
    const QPoint a(left + w / 4, top + 10), b(left + w / 2, top + h / 3);
    QTest::mousePress(p.get(), Qt::LeftButton, Qt::ControlModifier, a);
    sendMove(p.get(), b, Qt::LeftButton, Qt::ControlModifier);
    QVERIFY(p->isZooming());
    img = p->grab().toImage();
    const QPoint inside((a.x() + b.x()) / 2, top + 20), outside(b.x() + 40, top + 20);
    QVERIFY2(near(QColor(235, 235, 255), 3)(img.pixel(inside)), qPrintable(QColor(img.pixel(inside)).name()));
    QVERIFY(near(QColor(255, 255, 255), 3)(img.pixel(outside)));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(p.get(), &escape);
    QTest::mouseRelease(p.get(), Qt::LeftButton, Qt::ControlModifier, b);

    // Residuals: none drawn before a fit, then in the fitted ROI's columns,
    // and none with the residuals hidden. The residuals graph's x axis (at 0)
    // is black too: its rows are left out.
    const auto residualMarks = [&](double x) {
      const QImage shot = p->grab().toImage();
      int gl = 0, gt = 0, gw = 0, gh = 0;
      p->grapher()->dataArea(gl, gt, gw, gh, 1);
      const int axis = p->grapher()->DC2WCy(0, 1);
      const QRect c = column(p.get(), x, 1, 2).intersected(QRect(gl, gt + 3, gw, gh - 6));
      return countPixels(shot, c, black) - countPixels(shot, QRect(c.left(), axis - 1, c.width(), 3), black);
    };
    QVERIFY(p->isResidualsPlotShown());
    for (double x : {97.0, 103.0}) QCOMPARE(residualMarks(x), 0);
    d.fitRoi(singlet, 0.9);
    p->updatePlot(d.h);
    for (double x : {97.0, 103.0}) QVERIFY(residualMarks(x) > 0);
    QCOMPARE(residualMarks(400), 0);
    // Hidden, the graph and its blue limit lines at -3 and +3 are gone and
    // the spectrum graph takes its strip.
    int gl = 0, gt = 0, gw = 0, gh = 0;
    p->grapher()->dataArea(gl, gt, gw, gh, 1);
    const QRect strip(p->grapher()->DC2WCx(450, 0) - 2, gt - 2, 5, gh + 4);
    const auto blue = near(QColor(0, 0, 255), 60);
    QVERIFY(countPixels(p->grab().toImage(), strip, blue) > 0);
    p->showResidualsPlot(false);
    QVERIFY(p->grapher()->isHidden(1));
    p->grapher()->dataArea(left, top, w, h, 0);
    QVERIFY(top + h > gt);
    QCOMPARE(countPixels(p->grab().toImage(), strip, blue), 0);
  }

  void radialLayout() {
    PieMenu menu(nullptr);
    const int radii[][2] = {{2, 21}, {3, 29}, {6, 53}, {7, 61}};
    for (const auto& r : radii) {
      PieMenu m(nullptr);
      for (int i = 0; i < r[0]; ++i) m.addButton(QString::number(i), QIcon());
      m.computeLayout(QPoint(400, 300));
      QCOMPARE(m.menuRadius(), r[1]);
    }
    const QPoint ends[] = {{0, -53}, {45, -26}, {45, 26}, {0, 53}, {-45, 26}, {-45, -26}};
    for (int i = 0; i < 6; ++i) QCOMPARE(PieMenu::endPoint(i, 6, 53), ends[i]);
    for (int i = 0; i < 6; ++i) menu.addButton(QString::number(i), QIcon());
    menu.computeLayout(QPoint(10, 300));
    QCOMPARE(menu.menuCentre().x(), 79);
    menu.showMenuNow();
    QCOMPARE(menu.view()->size(), QSize(178, 178));
    menu.hideMenu();
  }

  void radialSubMenuAndRelease() {
    PieMenu main(nullptr);
    auto* sub = new PieMenu(&main);
    sub->addButton("x", QIcon());
    ButtonGraphicsItem* b = main.addSubMenu("sub", QIcon(), sub);
    main.addButton("other", QIcon());
    main.showMenuNow();
    QSignalSpy hidden(&main, &PieMenu::hidden);
    QElapsedTimer clock;
    emit b->clicked();
    QTRY_COMPARE_WITH_TIMEOUT(hidden.count(), 1, 2000);
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(sub->view()->isVisible(), 2000);
    QVERIFY(clock.elapsed() >= 150);
    // Losing activation hides without hidden().
    QSignalSpy subHidden(sub, &PieMenu::hidden);
    sub->checkActiveWindow();
    if (!sub->view()->isActiveWindow()) {
      QVERIFY(!sub->view()->isVisible());
      QCOMPARE(subHidden.count(), 0);
    }
  }

  // Escape closes an open radial menu as it closes any menu, flying in,
  // and opens no sub-menu; it means nothing to a closed one.
  void radialMenuClosesOnEscape() {
    PieMenu main(nullptr);
    auto* sub = new PieMenu(&main);
    sub->addButton("x", QIcon());
    main.addSubMenu("sub", QIcon(), sub);
    main.addButton("other", QIcon());
    main.showMenuNow();
    QVERIFY(main.view()->isVisible());
    QSignalSpy hidden(&main, &PieMenu::hidden);
    QTest::keyClick(main.view(), Qt::Key_Escape);
    QTRY_COMPARE(hidden.count(), 1);
    QVERIFY(!main.view()->isVisible());
    QVERIFY(!sub->view()->isVisible());
    QTest::keyClick(main.view(), Qt::Key_Escape);
    QCOMPARE(hidden.count(), 1);
  }

  void rightClicksKeepOneRadialTree() {
    VelotraSettings().setValue("preferences/program/usestandardcontextmenu", false);
    PlotDocument d;
    auto p = makePlot(&d);
    QVERIFY(p->pieMenuInUse());
    const int before = PieMenu::registry().size();
    for (int i = 0; i < 100; ++i) {
      QContextMenuEvent e(QContextMenuEvent::Mouse, dataPoint(p.get(), 1000));
      QApplication::sendEvent(p.get(), &e);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QVERIFY(PieMenu::registry().size() - before <= 4);
    QVERIFY(p->currentPieMenu());
    QVERIFY(!p->isTracingEnabled());
    // A right click outside the data area opens nothing.
    p->enableTracing(true);
    QContextMenuEvent outside(QContextMenuEvent::Mouse, QPoint(2, 2));
    QApplication::sendEvent(p.get(), &outside);
    QVERIFY(p->isTracingEnabled());
    // The plot goes while its radial menu is about to open: nothing runs after.
    QContextMenuEvent e(QContextMenuEvent::Mouse, dataPoint(p.get(), 1000));
    QApplication::sendEvent(p.get(), &e);
    p.reset();
    QTest::qWait(400);
    QCOMPARE(PieMenu::registry().size(), before);
  }

  void scaleButtonPictures() {
    initVelotraResources();
    for (const char* name : {"Log", "Sqrt", "Lin"})
      QCOMPARE(QImage(QStringLiteral(":/Drovix/icons/%1.png").arg(QLatin1String(name))).size(), QSize(32, 32));
  }

  void plainPlotWidget() {
    PlotWidget w;
    w.resize(300, 200);
    QVERIFY(w.grapher()->findGraph(0));
    QVERIFY(!w.grapher()->isCurve(0, 0) || w.grapher()->getCurveSize(0, 0) == 0);
    const QImage a = w.grab().toImage();
    w.resize(500, 300);
    const QImage b = w.grab().toImage();
    QCOMPARE(b.size(), QSize(500, 300));
    QVERIFY(!a.isNull());
  }
};

QTEST_MAIN(DrawingTest)
#include "test_drawing.moc"
