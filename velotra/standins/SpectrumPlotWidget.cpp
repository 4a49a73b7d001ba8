/*
 * Draws a document's counts and its fit as two curves, with lines for the working region and
 * cursor and labels for radiation markers. updatePlot reads the document and rebuilds curves,
 * titles and scales, then calls redraw, which rebuilds the lines and labels from the stored
 * members. Changes to lines or markers therefore call redraw alone, while a change of axis unit
 * needs updatePlot because the curve points are stored already converted. The last non-null
 * document handle is remembered and used by the lookups between energies, channels, regions and
 * peaks.
 */
#include "SpectrumPlotWidget.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "CGrapher.h"
#include "VelotraSettings.h"
#include "gx.h"

namespace {
// Curve numbers: the fit has its own, so it can be cleared while the measured spectrum stays.
constexpr int kSpectrumCurve = 0;
constexpr int kFitCurve = 1;
constexpr int kStartLine = 0;
constexpr int kEndLine = 1;
constexpr int kCursorLine = 2;
}  // namespace

SpectrumPlotWidget::SpectrumPlotWidget(QWidget* parent) : QWidget(parent), grapher_(new CGrapher) {
  setMinimumSize(320, 200);
  grapher_->setLineAttribute(CGrapher::LT_Histogram, QColor(0x1f, 0x6f, 0xb5), 1, kSpectrumCurve, 0);
  grapher_->setMarkerType(CGrapher::MT_None, kSpectrumCurve, 0);
  grapher_->setLineAttribute(CGrapher::LT_Solid, QColor(0xd6, 0x27, 0x28), 2, kFitCurve, 0);
  grapher_->setMarkerType(CGrapher::MT_None, kFitCurve, 0);
  grapher_->setXAxisFixPrecsion(0, 0);
  grapher_->setBackground(Qt::white, Qt::white, 0);
  // Runs last because it passes scale and grid settings to the grapher, and false makes it read
  // the stored units too.
  applySettings(false);
}

// Defined here, where CGrapher is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
SpectrumPlotWidget::~SpectrumPlotWidget() = default;

// Null keeps the previous document, so updatePlot(nullptr) refreshes the current one. The handle
// is not owned here and has to stay valid as long as the plot uses it.
void SpectrumPlotWidget::setDocument(void* gxHandle) {
  if (gxHandle) doc_ = gxHandle;
}

// With keepUnits the axis units chosen on this plot survive, while the scale type is read from the
// settings in either case.
void SpectrumPlotWidget::applySettings(bool keepUnits) {
  VelotraSettings s;
  s.beginGroup(QStringLiteral("preferences/spectrumplot"));
  // A missing value gives 1, and stored values outside the range are pulled in: 7 becomes 2, -1
  // becomes 0.
  yScale_ = std::clamp(s.value(QStringLiteral("scaleType"), 1).toInt(), 0, 2);
  if (!keepUnits) {
    xUnit_ = s.value(QStringLiteral("xScale"), 0).toInt() == 1 ? 1 : 0;
    yUnit_ = s.value(QStringLiteral("yScale"), 0).toInt() == 1 ? 1 : 0;
  }
  s.endGroup();
  grapher_->setYScaleType(CGrapher::enScaleType(yScale_), 0);
  grapher_->setXGrids(xGrid_, 0);
  grapher_->setYGrids(yGrid_, 0);
}

double SpectrumPlotWidget::xOfChannel(double channel) const {
  if (xUnit_ != 1) return channel;
  // energyDCFromChn multiplies the calibrated energy by 1000 and this divides it again: 661.7
  // comes back as 661700 and is plotted at 661.7.
  return energyDCFromChn(doc_, channel) / 1000.0;
}

void SpectrumPlotWidget::redraw() {
  // Old lines and labels are removed first, because everything is added anew on each call and
  // labels would otherwise pile up.
  grapher_->removeAllVerticalLines(0);
  grapher_->setVerticalLine(xOfChannel(wroiStart_), kStartLine, 0);
  grapher_->setVerticalLine(xOfChannel(wroiEnd_), kEndLine, 0);
  grapher_->setVerticalLine(xOfChannel(cursor_), kCursorLine, 0);
  grapher_->setVerticalLineColor(QColor(0x2c, 0xa0, 0x2c), kStartLine, 0);
  grapher_->setVerticalLineColor(QColor(0x2c, 0xa0, 0x2c), kEndLine, 0);
  grapher_->setVerticalLineColor(Qt::black, kCursorLine, 0);
  grapher_->removeAllLabels(0);
  for (const Marker& m : markers_) {
    // The index returned for the new label is what ties the colour to it.
    const int i = grapher_->addLabel(m.energy, 0, m.label, 0);
    grapher_->setLabelColor(i, m.highlighted ? QColor(0xff, 0x7f, 0x0e) : QColor(0x94, 0x67, 0xbd), 0);
  }
  grapher_->replot(0);
  update();
}

void SpectrumPlotWidget::updatePlot(void* gxHandle) {
  setDocument(gxHandle);
  std::vector<uint32_t> counts;
  // A failed read leaves no counts, so points_ becomes 0 and the curve stays cleared instead of
  // showing old data.
  if (!doc_ || gxSPCGetSpectrum(doc_, &counts) != 0) counts.clear();
  double live = 0, real = 0;
  if (!doc_ || gxSPCGetAcqTimes(doc_, &live, &real) != 0) live = 0;
  // Rates need a positive live time; without one the plot falls back to plain counts, which also
  // avoids a division by zero, and the axis title follows the same flag.
  const bool perSecond = yUnit_ == 1 && live > 0;
  std::vector<double> x(counts.size()), y(counts.size());
  for (size_t i = 0; i < counts.size(); ++i) {
    x[i] = xOfChannel(double(i));
    // 500 counts in a live time of 250 s are drawn as 2 counts per second.
    y[i] = perSecond ? counts[i] / live : double(counts[i]);
  }
  points_ = int(counts.size());
  grapher_->clearCurve(kSpectrumCurve, 0);
  if (points_ > 0) grapher_->setCurveData(x.data(), y.data(), points_, kSpectrumCurve, 0);
  grapher_->clearCurve(kFitCurve, 0);
  bool fitted = false;
  std::vector<double> fit;
  // The fit is drawn only when the document reports it as done and its spectrum can be read;
  // otherwise the curve stays cleared from above.
  if (doc_ && gxDOCGetFitIsDone(doc_, &fitted) == 0 && fitted && gxDOCGetFitSpct(doc_, &fit) == 0) {
    std::vector<double> fx, fy;
    // The double bound keeps x[i] valid when the fit is longer than the spectrum. Channels with a
    // fit of zero or less are left out of the curve.
    for (size_t i = 0; i < fit.size() && i < counts.size(); ++i)
      if (fit[i] > 0) {
        fx.push_back(x[i]);
        fy.push_back(perSecond ? fit[i] / live : fit[i]);
      }
    if (!fx.empty()) grapher_->setCurveData(fx.data(), fy.data(), int(fx.size()), kFitCurve, 0);
  }
  grapher_->setAxisTitles(xUnit_ == 1 ? tr("Energy [keV]") : tr("Channel"),
                          perSecond ? tr("Counts per second") : tr("Counts"), 0);
  // An empty spectrum has no useful region to zoom to, so it gets the automatic scale in both
  // views.
  if (fullView_ || points_ == 0) {
    grapher_->setXScaleAuto(0);
  } else {
    grapher_->setXScale(xOfChannel(wroiStart_), xOfChannel(wroiEnd_), 0);
  }
  grapher_->setYScaleAuto(0);
  int first = 0, last = 0;
  if (doc_ && gxPMGetRegion(doc_, &first, &last) == 0) {
    wroiStart_ = first;
    wroiEnd_ = last;
  }
  redraw();
}

void SpectrumPlotWidget::refreshSpectrum(void* gxHandle) {
  fullView_ = true;
  int first = 0, last = 0;
  setDocument(gxHandle);
  int n = 0;
  if (doc_ && gxPMGetRegion(doc_, &first, &last) == 0 && gxSPCGetNoChannels(doc_, &n) == 0 && n > 0) {
    wroiStart_ = std::clamp(first, 0, n - 1);
    wroiEnd_ = std::clamp(last, 0, n - 1);
  }
  updatePlot(gxHandle);
}

void SpectrumPlotWidget::showFullSpectrum(void* gxHandle) {
  fullView_ = true;
  updatePlot(gxHandle);
}

// The choice persists: later updatePlot calls stay zoomed until showFullSpectrum or
// refreshSpectrum sets the full view again.
void SpectrumPlotWidget::zoomToWorkingRegion(void* gxHandle) {
  fullView_ = false;
  updatePlot(gxHandle);
}

// The measured curve stays. The next updatePlot brings the fit back if the document still reports
// one.
void SpectrumPlotWidget::clearAcqCurves() {
  grapher_->clearCurve(kFitCurve, 0);
  update();
}

// The type is not written to the settings, so a later applySettings replaces it with the stored
// one.
void SpectrumPlotWidget::setYScale(int type) {
  yScale_ = std::clamp(type, 0, 2);
  grapher_->setYScaleType(CGrapher::enScaleType(yScale_), 0);
  grapher_->replot(0);
  update();
}

void SpectrumPlotWidget::setXAxisUnit(void* gxHandle, int unit) {
  xUnit_ = unit == 1 ? 1 : 0;
  // The x values in the curves are already converted, so a new unit means reading and converting
  // the spectrum again.
  updatePlot(gxHandle);
}

void SpectrumPlotWidget::setYAxisUnit(void* gxHandle, int unit) {
  yUnit_ = unit == 1 ? 1 : 0;
  updatePlot(gxHandle);
}

void SpectrumPlotWidget::setXGrid(bool on) {
  xGrid_ = on;
  grapher_->setXGrids(on, 0);
  update();
}

void SpectrumPlotWidget::setYGrid(bool on) {
  yGrid_ = on;
  grapher_->setYGrids(on, 0);
  update();
}

// Requests are ignored in MCS mode, which keeps the residuals flag off there.
void SpectrumPlotWidget::requestResidualsPlot(bool show) {
  if (!mcs_) residuals_ = show;
}

void SpectrumPlotWidget::setMcsMode(bool on) {
  mcs_ = on;
  // The former choice is not remembered; leaving the mode does not switch residuals back on.
  if (on) residuals_ = false;
}

// Moves the line in the plot only. The document is not changed, so the next updatePlot takes its
// region again if that can be read.
void SpectrumPlotWidget::setWROIStartLine(double channel) {
  wroiStart_ = channel;
  redraw();
}

void SpectrumPlotWidget::setWROIEndLine(double channel) {
  wroiEnd_ = channel;
  redraw();
}

// 0 also stands for a missing document or a failed calibration lookup.
double SpectrumPlotWidget::cursorEnergy() const {
  double e = 0;
  if (!doc_ || gxCALEnGetEnOfChn(doc_, cursor_, &e) != 0) return 0;
  return e;
}

void SpectrumPlotWidget::moveCursorTo(double x) {
  if (xUnit_ == 1) {
    double channel = 0;
    if (doc_ && gxCALEnGetChnFromEn(doc_, x / 1000.0, &channel) == 0) cursor_ = channel;
  } else {
    cursor_ = x;
  }
  redraw();
  // Sent even when the energy could not be converted and the cursor stayed where it was.
  emit lineCursorChanged();
}

// Returns the calibrated energy times 1000, or 0 without a handle or when the lookup fails, so a
// caller cannot tell failure from a true zero.
double SpectrumPlotWidget::energyDCFromChn(void* gxHandle, double channel) const {
  double e = 0;
  if (!gxHandle || gxCALEnGetEnOfChn(gxHandle, channel, &e) != 0) return 0;
  return e * 1000.0;
}

// Converts the energy to a channel and returns the first region holding it, both limits included.
// Regions that cannot be read are skipped; -1 means none was found or the lookup failed.
int SpectrumPlotWidget::roiIndexAtEnergy(double energy) const {
  double channel = 0;
  int n = 0;
  if (!doc_ || gxCALEnGetChnFromEn(doc_, energy, &channel) != 0 || gxROIGetNoOfRois(doc_, &n) != 0) return -1;
  for (int i = 0; i < n; ++i) {
    void* roi = nullptr;
    int first = 0, last = 0;
    if (gxROIGetHandlerFromIndex(doc_, i, &roi) == 0 && gxROIGetLimits(doc_, roi, &first, &last) == 0 &&
        channel >= first && channel <= last)
      return i;
  }
  return -1;
}

// Takes an energy but returns the channel position of a peak, with 0 for none. The first region
// around the channel decides, and later regions are not searched even if it has no suitable peak.
double SpectrumPlotWidget::findPeakNearEnergy(double energy) const {
  double channel = 0;
  int n = 0;
  if (!doc_ || gxCALEnGetChnFromEn(doc_, energy, &channel) != 0 || gxROIGetNoOfRois(doc_, &n) != 0) return 0;
  for (int i = 0; i < n; ++i) {
    void* roi = nullptr;
    int first = 0, last = 0;
    if (gxROIGetHandlerFromIndex(doc_, i, &roi) != 0 || gxROIGetLimits(doc_, roi, &first, &last) != 0) continue;
    // Unlike in roiIndexAtEnergy the limits are excluded: with a region of 100 to 200, channel 100
    // does not match and 101 does.
    if (channel <= first || channel >= last) continue;
    int count = 0;
    // The first call, without a buffer, only asks for the number of peaks; the second fills a
    // vector of that size.
    if (gxROIGetPeaksN(doc_, roi, nullptr, 0, &count) != 0 || count <= 0) return 0;
    std::vector<stDataHolder> peaks(static_cast<size_t>(count));
    if (gxROIGetPeaksN(doc_, roi, peaks.data(), count, &count) != 0) return 0;
    double best = 0, distance = 1e300;
    for (const stDataHolder& p : peaks) {
      int pl = 0, pr = 0;
      if (gxPEAKGetLimits(doc_, p.value, &pl, &pr) != 0 || channel < pl || channel > pr) continue;
      // Among peaks whose own limits enclose the channel the nearest wins: for channel 150 and
      // peaks at 147 and 152 the distances are 3 and 2, so 152 is returned.
      if (std::fabs(p.value - channel) < distance) {
        distance = std::fabs(p.value - channel);
        best = p.value;
      }
    }
    return best;
  }
  return 0;
}

void SpectrumPlotWidget::highlightPeakLabel(bool state, double position) {
  highlighted_ = state ? position : 0;
  update();
}

// The range runs from the first to the last channel of the latest updatePlot, so before a spectrum
// is loaded every energy is outside. The test relies on energy rising with the channel.
bool SpectrumPlotWidget::inXRange(double energy) const {
  if (!doc_ || points_ <= 0) return false;
  return energy >= energyDCFromChn(doc_, 0) / 1000.0 && energy <= energyDCFromChn(doc_, points_ - 1) / 1000.0;
}

// Returns the marker's position in the list, or -1 when the energy is out of range. Positions
// shift when earlier markers are removed.
int SpectrumPlotWidget::addRadiationMarker(double energy, const QString& label, double intensity) {
  if (!inXRange(energy)) return -1;
  // The bounds themselves fall into the lower step: 0.8 gives 100, 0.75 gives 50 and 0.25 gives
  // 30.
  const double size = intensity > 0.75 ? 100 : intensity > 0.25 ? 50 : 30;
  markers_.push_back({energy, label, size, false});
  redraw();
  return markers_.size() - 1;
}

// A marker is found by exact energy and label, so callers pass the same values they added it with.
// Only the first match changes.
void SpectrumPlotWidget::highlightRadiationMarker(double energy, const QString& label, bool state) {
  if (!inXRange(energy)) return;
  for (Marker& m : markers_)
    if (m.energy == energy && m.label == label) {
      m.highlighted = state;
      redraw();
      return;
    }
  // Switching off an unknown marker does nothing; switching one on adds it, already highlighted
  // and at the largest size.
  if (!state) return;
  markers_.push_back({energy, label, 100, true});
  redraw();
}

void SpectrumPlotWidget::removeRadiationMarker(double energy, const QString& label) {
  if (!inXRange(energy)) return;
  // Adding does not check for duplicates, so all entries with this energy and label go at once.
  markers_.erase(std::remove_if(markers_.begin(), markers_.end(),
                                [&](const Marker& m) { return m.energy == energy && m.label == label; }),
                 markers_.end());
  redraw();
}

void SpectrumPlotWidget::clearRadiationMarkers() {
  markers_.clear();
  redraw();
}

// Replaces the whole set with one redraw. The shortest list sets the number of markers, and
// energies are not checked against the plotted range as in addRadiationMarker.
void SpectrumPlotWidget::setRadiationMarkers(const QVector<double>& energies, const QVector<QString>& labels,
                                             const QVector<double>& intensities) {
  markers_.clear();
  for (int i = 0; i < energies.size() && i < labels.size() && i < intensities.size(); ++i)
    markers_.push_back({energies[i], labels[i], intensities[i] > 0.75 ? 100.0 : intensities[i] > 0.25 ? 50 : 30,
                        false});
  redraw();
}

void SpectrumPlotWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  grapher_->draw(&p, width(), height());
}
