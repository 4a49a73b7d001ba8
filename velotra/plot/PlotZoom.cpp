// What part of the spectrum is visible: zoom rectangle, x and y expansion,
// pan, the full and working-region views, units and the y scale type.
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "PlotPixels.h"
#include "SpectrumPlotWidget.h"
#include "VelotraSettings.h"
#include "gx.h"

// Takes channels, not axis values, so callers convert first. The range runs from -e to e, which
// keeps zero in the middle of the residuals.
void SpectrumPlotWidget::setResidualRange(int firstChannel, int lastChannel) {
  double e = 0;
  getYResRange(document, firstChannel, lastChannel, &e);
  plotGrapher->setYScale(-e, e, 1);
}

// The working region written back after a clamp: never while the document
// is with the fitting thread; the next redraw after the fit clamps again.
void SpectrumPlotWidget::writeRegionClamp(void* h, int first, int last) {
  if (fitRunning || !h) return;
  gxPSSetRegion(h, first, last);
  gxPMSetRegion(h, first, last);
}

// A zoom drag runs from here through updateZoomRect to finishZoom. Tracing is off meanwhile, and
// finishZoom turns it on again.
void SpectrumPlotWidget::startZoom(QMouseEvent* event) {
  setCursor(Qt::CrossCursor);
  zooming = true;
  const QPoint p = roundedPos(event);
  zoomRect = QRect(p, p);
  repaintFromCache();
  tracingEnabled = false;
  trackCursor(nullptr);
}

void SpectrumPlotWidget::updateZoomRect(QMouseEvent* event) {
  // Just this corner moves, so a drag up or to the left puts it above or left of the first one;
  // finishZoom sorts the coordinates.
  zoomRect.setBottomRight(roundedPos(event));
  repaintFromCache();
}

void SpectrumPlotWidget::updateRubberBandRegion(QMouseEvent*) { repaintFromCache(); }

void SpectrumPlotWidget::finishZoom(QMouseEvent* event) {
  const QPoint a = zoomRect.topLeft(), b = zoomRect.bottomRight();
  zoomRect = QRect(0, 0, -1, -1);
  const double x1 = plotGrapher->WC2DCx(a.x(), 0), x2 = plotGrapher->WC2DCx(b.x(), 0);
  const double y1 = plotGrapher->WC2DCy(a.y(), 0), y2 = plotGrapher->WC2DCy(b.y(), 0);
  zooming = false;
  // The least extent a zoom needs on either axis, in axis units: 3 with a divisor of 1, 0.03 with
  // a divisor of 100.
  const double m = 3.0 / yDivisor(document);
  const double xMin = std::min(x1, x2), xMax = std::max(x1, x2);
  const double yMin = std::min(y1, y2), yMax = std::max(y1, y2);
  if (xMax - xMin < m || yMax - yMin < m) {
    if (zoomMode == 1) {
      // Set first, since showFullSpectrum rescales y only while yAutoScale is on.
      yAutoScale = true;
      showFullSpectrum(nullptr);
    }
  } else {
    emit zoomRequest(xMin, xMax, yMin, yMax);
  }
  unsetCursor();
  tracingEnabled = true;
  trackCursor(nullptr);
  trackCursor(event);
}

void SpectrumPlotWidget::stopZooming() {
  zooming = false;
  unsetCursor();
}

void SpectrumPlotWidget::setZoom(double xMin, double xMax, double yMin, double yMax) {
  plotGrapher->setScale(xMin, xMax, yMin, yMax, 0);
  int a = int(xMin), b = int(xMax);
  if (xUnit == 1) {
    a = int(chnFromEnergyDC(document, xMin));
    b = int(chnFromEnergyDC(document, xMax));
  }
  setResidualRange(a, b);
  fullSpectrumView = workingRegionView = yAutoScale = false;
  plotGrapher->replot(-1);
  update();
  emit updateMenusAtMW(false);
}

void SpectrumPlotWidget::setPanPlot(double xStart, double, double xEnd, double yEnd) {
  panPlot(document, xStart, xEnd, yEnd);
}

int SpectrumPlotWidget::panPlot(void* h, double xStart, double xEnd, double) {
  const int c1 = int(xChannel(h, xStart)), c2 = int(xChannel(h, xEnd));
  // A drag of at most one channel moves nothing, and the 0 returned tells the caller so; 1 means
  // the new range was set.
  if (std::abs(c1 - c2) <= 1) return 0;
  int n = 0;
  if (!h || gxSPCGetNoChannels(h, &n) != 0 || n <= 0) return 0;
  const double dMin = xOfChannel(h, 0), dMax = xOfChannel(h, n - 1);
  const double a = plotGrapher->xScaleMin(0), b = plotGrapher->xScaleMax(0);
  const double w = b - a, shift = xEnd - xStart;
  // The content follows the pointer: with 100 to 300 in view, a drag from 150 to 170 gives a shift
  // of 20 and shows 80 to 280.
  double lo = a - shift, hi = b - shift;
  if (xUnit == 0) {
    lo = std::floor(lo);
    hi = std::ceil(hi);
  }
  // At an edge the view stops and keeps the width it had before the rounding: with dMin at 0, 10
  // to 110 dragged by 30 would be -20 to 80 and becomes 0 to 100.
  if (lo < dMin) {
    lo = dMin;
    hi = dMin + w;
  }
  if (hi > dMax) {
    hi = dMax;
    lo = dMax - w;
  }
  const int first = int(xChannel(h, lo)), last = int(xChannel(h, hi));
  if (yAutoScale) {
    double y0 = 0, y1 = 0;
    getFullYRange(h, first, last, &y0, &y1);
    plotGrapher->setScale(lo, hi, y0, y1, 0);
  }
  plotGrapher->setXScale(lo, hi, 0);
  setResidualRange(first, last);
  fullSpectrumView = workingRegionView = false;
  plotGrapher->replot(-1);
  update();
  emit updateMenusAtMW(false);
  return 1;
}

void SpectrumPlotWidget::expandXPlot(int numTicks, double xCurrent) {
  if (numTicks == 0 || !document) return;
  int lower = 0, upper = 0;
  if (gxSPCGetMinMaxChannels(document, &lower, &upper) != 0) return;
  const double wMin = xOfChannel(document, lower), wMax = xOfChannel(document, upper);
  // 120 ticks, one notch of a common mouse wheel, give 0.9 and narrow the view; -120 give 1.1 and
  // widen it. With 100 to 400 in view and cursorX and xCurrent both 200, 120 ticks show 110 to
  // 380, so the point under the cursor stays in place.
  const double f = 1.0 - numTicks * 0.1 / 120.0;
  const double a = plotGrapher->xScaleMin(0), b = plotGrapher->xScaleMax(0), c = cursorX;
  const double lo = std::max(wMin, xCurrent - f * (c - a));
  const double hi = std::min(wMax, xCurrent + f * (b - c));
  setZoom(lo, hi, plotGrapher->yScaleMin(0), plotGrapher->yScaleMax(0));
}

void SpectrumPlotWidget::expandYPlot(int numTicks, double) {
  if (numTicks == 0) return;
  const double top = plotGrapher->yScaleMax(0) * (1.0 - numTicks * 0.1 / 120.0);
  // The lower end stays put, and a top of 1000 becomes 900 at 120 ticks. A new top of one count or
  // less, in the shown unit, is not applied, which keeps the range from collapsing.
  if (top > 1.0 / yDivisor(document)) plotGrapher->setYScale(plotGrapher->yScaleMin(0), top, 0);
  yAutoScale = false;
  plotGrapher->replot(-1);
  repaint();
}

void SpectrumPlotWidget::setXAxisUnit(void* h, int unit) {
  // Only channels (0) and energy or time (1) exist; anything else means channels.
  if (unit != 1) unit = 0;
  VelotraSettings().setValue(QStringLiteral("preferences/spectrumplot/xScale"), unit);
  preferredXUnit = unit;
  setDocument(h);
  changeXAxisUnit(h, shownXUnit(h, unit));
  updatePlot(h);
}

int SpectrumPlotWidget::shownXUnit(void* h, int wanted) const {
  if (wanted != 1) return 0;
  if (mcsMode) return 1;
  // Without a calibration of its own a document's energies would be the
  // default detector's guess.
  bool done = false;
  return h && gxCALEnIsDone(h, &done, nullptr) == 0 && done ? 1 : 0;
}

void SpectrumPlotWidget::changeXAxisUnit(void* h, int unit) {
  // Both ends of the visible range are carried over into the new unit, so the view stays on about
  // the same channels. When the unit does not change, they are written back as read.
  double a = plotGrapher->xScaleMin(0), b = plotGrapher->xScaleMax(0);
  CGrapher& g = *plotGrapher;
  if (unit == 1 && xUnit != 1) {
    g.setXaxisType(CGrapher::XA_Scientific, 0);
    g.setXAxisTitle(energyAxisTitle(h), 0);
    a = energyDCFromChn(h, int(a));
    b = energyDCFromChn(h, int(b));
    g.setXAxisFixPrecsion(1, 0);
    g.setXAxisDataFactor(1000, 0);
  } else if (unit == 0 && xUnit != 0) {
    g.setXaxisType(CGrapher::XA_Fixed, 0);
    g.setXAxisTitle(QObject::tr("Channel"), 0);
    a = int(chnFromEnergyDC(h, a));
    b = int(chnFromEnergyDC(h, b));
    int lower = 0, upper = 0;
    if (h && gxSPCGetMinMaxChannels(h, &lower, &upper) == 0) {
      a = std::max(a, double(lower));
      b = std::min(b, double(upper));
    }
    g.setXAxisFixPrecsion(0, 0);
    g.setXAxisDataFactor(1, 0);
  }
  xUnit = unit;
  g.setXScale(a, b, 0);
}

void SpectrumPlotWidget::setYAxisUnit(void* h, int unit) {
  setDocument(h);
  double a = plotGrapher->yScaleMin(0), b = plotGrapher->yScaleMax(0);
  const int kept = yUnit;
  // yUnit is set to 1 for one call so that yDivisor gives the divisor for counts per second even
  // while counts are shown; it is restored before the tests below compare it. With a divisor of
  // 100, a range of 0 to 5000 counts becomes 0 to 50, and the way back multiplies.
  yUnit = 1;
  const double t = yDivisor(h);
  yUnit = kept;
  CGrapher& g = *plotGrapher;
  if (unit == 1 && yUnit != 1) {
    yUnit = 1;
    g.setYaxisType(CGrapher::YA_Scientific, 0);
    g.setYAxisTitle(QObject::tr("Counts/sec"), 0);
    g.setYAxisFixPrecsion(1, 0);
    a /= t;
    b /= t;
  } else if (unit == 0 && yUnit != 0) {
    yUnit = 0;
    g.setYaxisType(CGrapher::YA_Fixed, 0);
    g.setYAxisTitle(mcsMode ? QObject::tr("Counts/Dwell") : QObject::tr("Counts"), 0);
    g.setYAxisFixPrecsion(0, 0);
    a *= t;
    b *= t;
  }
  g.setYScale(a, b, 0);
  if (yAutoScale) rescaleY(h);
  updatePlot(h);
}

void SpectrumPlotWidget::setYScale(int type) {
  VelotraSettings().setValue(QStringLiteral("preferences/spectrumplot/scaleType"), type);
  plotGrapher->setYScaleType(CGrapher::enScaleType(type), 0);
  scaleType = type;
  // A range chosen by hand is kept; only an automatic one is worked out again for the new scale
  // type.
  if (yAutoScale) rescaleY(document);
  plotGrapher->replot(-1);
  repaint();
  emit updateMenusAtMW(false);
}

void SpectrumPlotWidget::setYScale(CGrapher::enScaleType type) { setYScale(int(type)); }

void SpectrumPlotWidget::showFullSpectrum(void* h) {
  // Null stands for the current document, as finishZoom passes it. A y range set by hand survives,
  // since y is rescaled only under yAutoScale.
  if (!h) h = document;
  resetXScale(h);
  if (yAutoScale) rescaleY(h);
  fullSpectrumView = true;
  workingRegionView = false;
  updatePlot(h);
}

void SpectrumPlotWidget::zoomToWorkingRegion(void* h) {
  if (!h) h = document;
  int n = 0, s = 0, e = 0;
  if (!h || gxSPCGetNoChannels(h, &n) != 0 || n <= 0 || gxPMGetRegion(h, &s, &e) != 0) return;
  bool changed = false;
  // With 4096 channels a region of -5 to 4096 becomes 0 to 4095, and only a changed region is
  // written back. The clamped values set the view even when writeRegionClamp holds off during a
  // fit.
  if (s < 0) s = 0, changed = true;
  if (e >= n) e = n - 1, changed = true;
  if (changed) writeRegionClamp(h, s, e);
  double y0 = 0, y1 = 0;
  getFullYRange(h, s, e, &y0, &y1);
  plotGrapher->setScale(xOfChannel(h, s), xOfChannel(h, e), y0, y1, 0);
  setResidualRange(s, e);
  workingRegionView = true;
  fullSpectrumView = false;
  plotGrapher->replot(-1);
  update();
  emit updateMenusAtMW(false);
}

void SpectrumPlotWidget::resetXScale(void* h) {
  int n = 0;
  if (!h || gxSPCGetNoChannels(h, &n) != 0 || n <= 0) return;
  plotGrapher->setXScale(xOfChannel(h, 0), xOfChannel(h, n - 1), 0);
  plotGrapher->replot(-1);
  update();
}

void SpectrumPlotWidget::refreshSpectrum(void* h) {
  setDocument(h);
  // Must come before the limits below are read, as they are taken from the data of the spectrum
  // curve.
  addSpectrum(h);
  if (fullSpectrumView) showFullSpectrum(h);
  const int lo = int(xChannel(h, plotGrapher->xDataMin(ckSpectrum, 0)));
  const int hi = int(xChannel(h, plotGrapher->xDataMax(ckSpectrum, 0)));
  int s = 0, e = 0;
  if (h && gxPMGetRegion(h, &s, &e) == 0) {
    bool changed = false;
    if (s < lo) s = lo, changed = true;
    if (e > hi) e = hi, changed = true;
    if (changed) writeRegionClamp(h, s, e);
  }
  tracingEnabled = true;
  trackCursor(nullptr);
}

// Only reads the region and hands its ends to the two lines; with a null document or a failed read
// neither line is set.
void SpectrumPlotWidget::showWorkingRegionLines(void* h) {
  int s = 0, e = 0;
  if (!h || gxPMGetRegion(h, &s, &e) != 0) return;
  setWROIStartLine(s);
  setWROIEndLine(e);
}
