// The view's entry to its plot, the refresh after new data, the cursor's
// jump between peaks, the cursor read-out and the acquisition figures.
#include <algorithm>
#include <exception>
#include <vector>

#include "RecordOrderings.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "UnitsTexts.h"
#include "AcquisitionProgress.h"
#include "ChannelRules.h"
#include "MeasuredFigures.h"
#include "gx.h"

// Passes display requests on to the plot and reads figures from the document and the device for
// the rest of the window. Pure display settings go straight to the plot, while whatever needs
// gxHandle first asks isFitRunning and then skips its work or returns a value that means no
// reading. After a load the order is spectrum, region lines, settings, and then the report
// request. The acquisition figures build on each other: progress takes its MCS times from
// getMcsTimes.
void TovrinSplitWidget::setYScaleLinear() { plot->setYScale(0); }
void TovrinSplitWidget::setYScaleLog() { plot->setYScale(1); }
void TovrinSplitWidget::setYScaleSqrt() { plot->setYScale(2); }
void TovrinSplitWidget::showResidualsPlot(bool show) { plot->requestResidualsPlot(show); }
void TovrinSplitWidget::setXGrid(bool on) { plot->setXGrid(on); }
void TovrinSplitWidget::setYGrid(bool on) { plot->setYGrid(on); }
void TovrinSplitWidget::setARegionStart(int iChn) { plot->setWROIStartLine(iChn); }
void TovrinSplitWidget::setARegionEnd(int iChn) { plot->setWROIEndLine(iChn); }
void TovrinSplitWidget::updateLineCursorPosition() { emit lineCursorChanged(); }

// The redraws below read the document: none while it is with the fitting
// thread (the plot keeps showing what it drew last).
void TovrinSplitWidget::showFullSpectrum() {
  if (!isFitRunning()) plot->showFullSpectrum(gxHandle);
}

void TovrinSplitWidget::zoomToWorkingRegion() {
  if (!isFitRunning()) plot->zoomToWorkingRegion(gxHandle);
}

void TovrinSplitWidget::setXAxisChannel() {
  if (isFitRunning()) return;
  plot->setXAxisUnit(gxHandle, 0);
  // Comes after the unit change, so that the region's channels are placed on the axis as it now
  // is.
  showWorkingRegionLines();
}

void TovrinSplitWidget::setXAxisEnergy() {
  if (isFitRunning()) return;
  plot->setXAxisUnit(gxHandle, 1);
  showWorkingRegionLines();
}

void TovrinSplitWidget::setYAxisCounts() {
  if (!isFitRunning()) plot->setYAxisUnit(gxHandle, 0);
}

void TovrinSplitWidget::setYAxisCps() {
  if (!isFitRunning()) plot->setYAxisUnit(gxHandle, 1);
}

bool TovrinSplitWidget::isXGridOn() const { return plot->isXGridOn(); }
bool TovrinSplitWidget::isYGridOn() const { return plot->isYGridOn(); }
bool TovrinSplitWidget::isFullSpectrumView() const { return plot->isFullSpectrumView(); }
bool TovrinSplitWidget::isWorkingRegionView() const { return plot->isWorkingRegionView(); }
bool TovrinSplitWidget::isResidualsPlotShown() const { return plot->isResidualsPlotShown(); }
// The scale codes are those the setters send: 0 linear, 1 logarithmic, 2 square root.
bool TovrinSplitWidget::isYScaleLinear() const { return plot->yScaleType() == 0; }
bool TovrinSplitWidget::isYScaleLog() const { return plot->yScaleType() == 1; }
bool TovrinSplitWidget::isYScaleSqrt() const { return plot->yScaleType() == 2; }
bool TovrinSplitWidget::isXAxisChannel() const { return plot->xAxisUnit() == 0; }
bool TovrinSplitWidget::isXAxisEnergy() const { return plot->xAxisUnit() == 1; }

void TovrinSplitWidget::showWorkingRegionLines() {
  int first = 0, last = 0;
  // Without a readable region the lines stay where they are.
  if (gxPMGetRegion(gxHandle, &first, &last) != 0) return;
  plot->setWROIStartLine(first);
  plot->setWROIEndLine(last);
}

// During a fit the settings are still applied and the result is true; only the redraw is left out.
// An exception from either call becomes false.
bool TovrinSplitWidget::applyPlotSettings() {
  try {
    plot->applySettings(false);
    if (!isFitRunning()) plot->updatePlot(gxHandle);
  } catch (...) {
    return false;
  }
  return true;
}

void TovrinSplitWidget::refreshAfterLoad() {
  // Returning here also skips the report request, not just the drawing.
  if (isFitRunning()) return;
  plot->refreshSpectrum(gxHandle);
  showWorkingRegionLines();
  applyPlotSettings();
  // Built when the pane is shown: opening waits for no report.
  reportAssembly->requestTemplateReport();
}

void TovrinSplitWidget::movePlotCursorToPeak(Qt::Key key, int iCurrentChannel) {
  if (isFitRunning()) return;
  int n = 0;
  // A document without peaks leaves the cursor where it is.
  if (gxPEAKGetNumber(gxHandle, &n) != 0 || n <= 0) return;
  std::vector<stDataHolder> peaks(static_cast<size_t>(n));
  int count = 0;
  if (gxPEAKGetCentroidsN(gxHandle, peaks.data(), n, &count) != 0 || count <= 0) return;
  // The number delivered may differ from the number announced: with n = 10 and count = 7 the three
  // unused entries are dropped, and a count above n cannot reach past the buffer.
  peaks.resize(size_t(std::min(count, n)));
  sortCentroids(peaks);
  std::vector<double> centroids;
  for (const stDataHolder& p : peaks) centroids.push_back(p.value);
  double target = peakJumpTarget(centroids, key, iCurrentChannel);
  // The jump is worked out in channels, so on an energy axis the target must be converted before
  // the cursor moves.
  if (plot->xAxisUnit() == 1) target = plot->energyDCFromChn(gxHandle, target);
  plot->moveCursorTo(target);
  plot->repaint();
  emit updateMenusAtMW(false);
}

// Any pointer may be null when the caller does not want that figure. Channel and energy come from
// the plot and are filled even during a fit; counts and rate come from the document and read 0
// when it cannot be used.
void TovrinSplitWidget::getCursorData(int* channel, double* energy, double* counts, double* cps) {
  const int c = int(roundHalfAway(plot->cursorChannel()));
  if (channel) *channel = c;
  if (energy) *energy = plot->cursorEnergy();
  uint32_t n = 0;
  double rate = 0;
  const bool readable = !isFitRunning();
  if (counts) *counts = readable && gxSPCGetCountsOfChn(gxHandle, c, &n) == 0 ? double(n) : 0.0;
  if (cps) *cps = readable && gxSPCGetCPSOfChn(gxHandle, c, &rate) == 0 ? rate : 0.0;
}

double TovrinSplitWidget::getCPS(bool bTotal) {
  // A rate of 0 is a real reading, so -1 marks that there is none.
  if (!gxHandle || isFitRunning()) return -1;
  try {
    double total = 0, region = 0;
    if (gxSPCGetCPS(gxHandle, &total, &region) != 0) return -1;
    return bTotal ? total : region;
  } catch (...) {
    return -1;
  }
}

bool TovrinSplitWidget::getAcqTimes(double* liveTime, double* realTime, double* deadTimePercentOut,
                                    double* presetTime) {
  double live = 0, real = 0;
  // On failure no output is written, so the caller's variables keep their old values.
  if (isFitRunning() || gxSPCGetAcqTimes(gxHandle, &live, &real) != 0) return false;
  if (liveTime) *liveTime = live;
  if (realTime) *realTime = real;
  // Derived from the two times just read, not fetched from the device.
  if (deadTimePercentOut) *deadTimePercentOut = deadTimePercent(live, real);
  if (presetTime) *presetTime = fPresetTime;
  return true;
}

int TovrinSplitWidget::getICR() {
  int v = 0;
  if (!gxHandle || isFitRunning() || gxDEVGetICR(gxHandle, &v) != 0) return -1;
  return v;
}

int TovrinSplitWidget::getResets() {
  int v = 0;
  if (!gxHandle || isFitRunning() || gxDEVGetResets(gxHandle, &v) != 0) return -1;
  return v;
}

QString TovrinSplitWidget::getAcqPresetText() {
  stDevice device;
  if (isFitRunning()) return QString();
  gxDEVGetDevice(gxHandle, &device);
  return acquisitionPresetShortText(device);
}

bool TovrinSplitWidget::getMcsTimes(double* dwell, double* elapsed, double* total) {
  // Cleared before any check, so an early return leaves zeros rather than old values.
  for (double* p : {dwell, elapsed, total})
    if (p) *p = 0;
  if (!deviceHandle || isFitRunning()) return false;
  stDevice device;
  if (gxDEVGetDevice(gxHandle, &device) != 0 || device.mcaMode == 0) return false;
  if (dwell) *dwell = device.mcsDwellTime;
  int current = 0;
  // By now the dwell time is already set, so a failure here returns false with only that figure
  // filled.
  if (GetParam(deviceHandle, SARVOK_PARAM_MCS_CURRENT_CHANNEL, &current, 4) != 0) return false;
  if (elapsed) *elapsed = double(current) * device.mcsDwellTime;
  // With 1000 channels, a loadedFlag of 2 and a dwell time of 0.5, the total is 1000; at current
  // channel 400 the elapsed time is 200. Converting to double first keeps the product out of int
  // range limits.
  if (total) *total = double(device.mcsNumberOfChannels) * device.loadedFlag * device.mcsDwellTime;
  return true;
}

// Returns -1 when a fit is running or the device record or MCS times cannot be read. A nonzero
// mcaMode measures progress by elapsed against total time; otherwise the presets decide.
int TovrinSplitWidget::getAcqProgress() {
  if (isFitRunning()) return -1;
  stDevice device;
  const bool read = gxDEVGetDevice(gxHandle, &device) == 0;
  if (read && device.mcaMode != 0) {
    double dwell = 0, elapsed = 0, total = 0;
    if (!getMcsTimes(&dwell, &elapsed, &total)) return -1;
    return mcsProgress(elapsed, total);
  }
  if (!read) return -1;
  // Stays -1 unless the device delivers a count, which keeps "not read" apart from a true count of
  // 0.
  double counts = -1;
  // Bit 4 is the counts preset, the same bit configureAcquisition sets or clears; without it the
  // device is not asked for its count.
  if ((device.acquisitionMode & 4) && deviceHandle) {
    int reached = 0;
    if (GetParam(deviceHandle, SARVOK_PARAM_COUNTS_REACHED, &reached, 4) == 0) counts = reached;
  }
  double live = 0, real = 0;
  gxSPCGetAcqTimes(gxHandle, &live, &real);
  return acquisitionProgress(device.acquisitionMode, device.presetValue, device.presetCounts, live, real, counts);
}
