// The plot as a whole: construction, units, layers, the redraw the view asks
// for and the small accessors of the view and the main window.
#include "SpectrumPlotWidget.h"

#include <QGuiApplication>
#include <QInputEvent>
#include <QPainter>
#include <QPaintEvent>
#include <algorithm>
#include <cmath>

#include "PieMenu.h"
#include "Prompts.h"
#include "QBalloonTip.h"
#include "gx.h"

Qt::KeyboardModifiers pointerModifiers(const QInputEvent* event) {
  // A null event falls through to the application's keyboard state.
  if (event && !event->spontaneous()) return event->modifiers();
  return QGuiApplication::keyboardModifiers();
}

QString valueWithUncertaintyText(double value, double uncertainty, int digits, int mode) {
  // One power of ten for both numbers, taken from the value (or the
  // uncertainty when the value is 0), so the two read alike.
  const double lead = value != 0 ? value : uncertainty;
  int exponent = 0;
  // Zero, infinity and NaN keep exponent 0, since their logarithm has no usable integer value.
  // 12345 gives 4, so with an uncertainty of 67 and two digits the text reads (1.23 &plusmn;
  // 0.01)E+4.
  if (lead != 0 && std::isfinite(lead)) exponent = int(std::floor(std::log10(std::fabs(lead))));
  // Exponents from -2 to 3 are written out plainly: 1234 and 0.0123 get no suffix, while 0.00123
  // becomes 1.23E-3.
  if (exponent > -3 && exponent < 4) exponent = 0;
  const double scale = std::pow(10.0, exponent);
  // A negative exponent brings its own sign; only a positive one needs the plus added.
  const QString suffix = exponent == 0   ? QString()
                         : exponent < 0 ? QStringLiteral("E%L1").arg(exponent)
                                        : QStringLiteral("E+%L1").arg(exponent);
  if (mode == 0) return QStringLiteral("%L1%2").arg(value / scale, 0, 'f', digits).arg(suffix);
  // Each arg call fills the lowest numbered marker left, so the calls must stay in the order
  // value, uncertainty, suffix.
  return QStringLiteral("(%L1 &plusmn; %L2)%3")
      .arg(value / scale, 0, 'f', digits)
      .arg(uncertainty / scale, 0, 'f', digits)
      .arg(suffix);
}

SpectrumPlotWidget::SpectrumPlotWidget(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Made early because the methods here use the grapher without testing for null.
  plotGrapher = std::make_unique<CGrapher>();
  setStartAction = new QAction(tr("Set start"), this);
  connect(setStartAction, SIGNAL(triggered()), this, SLOT(setWROIStart()));
  setEndAction = new QAction(tr("Set end"), this);
  connect(setEndAction, SIGNAL(triggered()), this, SLOT(setWROIEnd()));
  showResidualsAction = new QAction(tr("Show residuals"), this);
  connect(showResidualsAction, SIGNAL(triggered(bool)), this, SLOT(showResidualsPlot(bool)));
  // The plot answers its own requests: emitting one of these four signals is what carries out the
  // zoom, expansion or pan through the connected slot.
  connect(this, &SpectrumPlotWidget::zoomRequest, this, &SpectrumPlotWidget::setZoom);
  connect(this, &SpectrumPlotWidget::expandXRequest, this, &SpectrumPlotWidget::expandXPlot);
  connect(this, &SpectrumPlotWidget::expandYRequest, this, &SpectrumPlotWidget::expandYPlot);
  connect(this, &SpectrumPlotWidget::panRequest, this, &SpectrumPlotWidget::setPanPlot);
  // Without tracking, Qt sends move events only while a button is held.
  setMouseTracking(true);
  readInitialSettings();
  // Set after the settings are read, so a new plot starts without ROIs and in energy mode whatever
  // that call left.
  roiList.clear();
  mcsMode = false;
}

// The balloon is a child that the base class deletes after this body has run. Taking its filter
// off first keeps events sent during that teardown from passing through it.
SpectrumPlotWidget::~SpectrumPlotWidget() {
  // The radial menus are children of the plot; they go with it.
  if (balloonTip) removeEventFilter(balloonTip);
}

// Made when first shown: most plots (every hidden one of a batch) never show
// it, and its text pane costs as much to make as the rest of the plot.
velotra::QBalloonTip* SpectrumPlotWidget::balloon() {
  if (!balloonTip) {
    balloonTip = new velotra::QBalloonTip(this);
    // The balloon's filter acts only on events of its own parent, so the parent given above and
    // the widget watched here must be the same.
    installEventFilter(balloonTip);
  }
  return balloonTip;
}

// An invalid size tells Qt's layouts that the widget recommends none.
QSize SpectrumPlotWidget::sizeHint() const { return QSize(-400, -300); }

void SpectrumPlotWidget::setDocument(void* gxHandle) {
  if (gxHandle) document = gxHandle;
}

void SpectrumPlotWidget::setUserRights(uint32_t w0, uint32_t w1, uint32_t w2) {
  UserRights r;
  const uint32_t words[3] = {w0, w1, w2};
  // The three words form one row of bits, lowest first: right 37 is bit 5 of w1. UserRights::kBits
  // must not exceed 96, or the index would run past the array.
  for (int bit = 0; bit < UserRights::kBits; ++bit)
    if (words[bit / 32] & (1u << (bit % 32))) r.set(bit);
  userRights = r;
}

int SpectrumPlotWidget::pointCount() const { return plotGrapher->getCurveSize(ckSpectrum, 0); }

// ---- Painting ----

void SpectrumPlotWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setClipRegion(event->region());
  plotGrapher->myDraw(&painter, width(), height(), true);
  // The rubber band is painted over the finished picture, so a drag needs no replot. The rectangle
  // is normalized because the drag may go up or left, and shrunk by one because a one pixel
  // outline reaches a pixel beyond the rectangle's width and height.
  if (zooming) {
    const QBrush old = painter.brush();
    painter.setPen(QColor(0, 0, 255));
    painter.setBrush(QColor(0, 0, 255, 20));
    painter.drawRect(zoomRect.normalized().adjusted(0, 0, -1, -1));
    painter.setBrush(old);
  }
}

void SpectrumPlotWidget::resizeEvent(QResizeEvent*) {
  plotGrapher->replot(-1);
  update();
}

void SpectrumPlotWidget::repaintFromCache() {
  // Takes the place of a replot where the curves have not changed and only something painted over
  // them has.
  plotGrapher->setIsNotNew();
  update();
}

// ---- Units ----

double SpectrumPlotWidget::energyDCFromChn(void* h, double channel) const {
  if (!h) return 0;
  double v = 0;
  // In MCS mode channels stand for time instead of energy. Both calibrations share the factor
  // 1000, so callers treat the two alike: 661.7 keV becomes 661700.
  const int rc = mcsMode ? gxDEVGetMcsTimeFromChannel(h, channel, &v) : gxCALEnGetEnOfChn(h, channel, &v);
  // A non-finite result is turned into 0 like a failed call, so neither reaches an axis. Callers
  // cannot tell such a 0 from a true zero.
  return rc == 0 && std::isfinite(v) ? v * 1000.0 : 0.0;
}

double SpectrumPlotWidget::chnFromEnergyDC(void* h, double x) const {
  if (!h) return 0;
  double c = 0;
  // The inverse of energyDCFromChn, so the factor is taken out before gx is asked: 661700 is
  // looked up as 661.7.
  const int rc = mcsMode ? gxDEVGetMcsChannelFromTime(h, x / 1000.0, &c) : gxCALEnGetChnFromEn(h, x / 1000.0, &c);
  return rc == 0 && std::isfinite(c) ? c : 0.0;
}

double SpectrumPlotWidget::convertX(void* h, double x, int from) const {
  // from tells what x is, 0 for a channel and otherwise scaled energy; the result is in the unit
  // the axis shows now. On an energy axis a channel is converted and an energy returned as it
  // came.
  if (from == 0) return xUnit == 1 ? energyDCFromChn(h, x) : x;
  return xUnit == 0 ? chnFromEnergyDC(h, x) : x;
}

double SpectrumPlotWidget::xOfChannel(void* h, double channel) const {
  return xUnit == 1 ? energyDCFromChn(h, channel) : channel;
}

void SpectrumPlotWidget::xRangeFromChannels(void* h, int first, int last, double* xMin, double* xMax) const {
  // Gives energies whatever the axis shows; getXRange is the variant that follows xUnit. Either
  // output may be null.
  if (xMin) *xMin = energyDCFromChn(h, first);
  if (xMax) *xMax = energyDCFromChn(h, last);
}

double SpectrumPlotWidget::xChannel(void* h, double xDC) { return xUnit == 1 ? chnFromEnergyDC(h, xDC) : xDC; }

double SpectrumPlotWidget::xEnergy(void* h, double xDC) {
  // Returns plain keV (seconds in MCS mode), not the thousandths of the axis: 1332500 on an energy
  // axis gives 1332.5.
  if (xUnit != 0) return xDC / 1000.0;
  return energyDCFromChn(h, xDC) / 1000.0;
}

void SpectrumPlotWidget::getXRange(void* h, int firstChan, int lastChan, double* xMin, double* xMax) {
  if (xUnit == 0) {
    if (xMin) *xMin = firstChan;
    if (xMax) *xMax = lastChan;
    return;
  }
  xRangeFromChannels(h, firstChan, lastChan, xMin, xMax);
}

void SpectrumPlotWidget::visibleChannels(int* first, int* last) const {
  double a = plotGrapher->xScaleMin(0), b = plotGrapher->xScaleMax(0);
  // The grapher's scale is in axis units, so an energy axis goes back through the calibration. An
  // end that cannot be converted becomes channel 0.
  if (xUnit == 1) {
    a = chnFromEnergyDC(document, a);
    b = chnFromEnergyDC(document, b);
  }
  *first = int(a);
  *last = int(b);
}

// ---- Redraw ----

QString SpectrumPlotWidget::energyAxisTitle(void*) const {
  return mcsMode ? QObject::tr("Time [sec]") : QObject::tr("Energy [keV]");
}

bool SpectrumPlotWidget::mayEdit(velotra::DocumentChanges what) {
  // docState is a QPointer, so a state destroyed in the meantime reads as null and the check of
  // fitRunning takes over.
  if (docState) return docState->requireChange(this, what);
  if (!fitRunning) return true;
  prompts().warning(this, QString(),
                    velotra::DocumentState::refusalText(velotra::DocumentState::Busy::Fitting));
  return false;
}

void SpectrumPlotWidget::updatePlot(void* h) {
  // Nothing is touched during a marking or a fit, not even the bound document, so a caller that
  // needs the new picture has to call again afterwards.
  if (roiMarking || fitRunning) return;
  setDocument(h);
  // Every curve takes the same channel positions.
  struct Hold {
    SpectrumPlotWidget* w;
    // Runs on every way out, exceptions included. Were the flag left set, later calls of countsOf
    // would go on returning the counts held from this redraw.
    ~Hold() { w->holdingPositions = false; }
  } hold{this};
  holdingPositions = true;
  // Forgets what the last redraw held. The same handle may have new counts or a new calibration by
  // now, and the held data is matched by handle alone.
  heldPositionsOf = nullptr;
  heldCountsOf = nullptr;
  // A document calibrated since (or that lost its calibration) shows the
  // unit it can now.
  if (const int shown = shownXUnit(h, preferredXUnit); shown != xUnit) changeXAxisUnit(h, shown);
  // Both titles depend on mcsMode and are set at each redraw; in other units the titles are left
  // as they stand.
  if (xUnit == 1) plotGrapher->setXAxisTitle(energyAxisTitle(h), 0);
  if (yUnit == 0) plotGrapher->setYAxisTitle(mcsMode ? QObject::tr("Counts/Dwell") : QObject::tr("Counts"), 0);
  addSpectrum(h);
  showWorkingRegionLines(h);
  addPeaks(h);
  addManualRois(h);
  // Fit curves belong to energy spectra and are not asked for in MCS mode. All layers are put in
  // before the one replot below.
  if (!mcsMode) addFittedPeaks(h);
  plotGrapher->replot(-1);
  update();
  emit updateMenusAtMW(false);
}

// ---- Layers ----

void SpectrumPlotWidget::hideManualROIs(bool hide) {
  plotGrapher->setCurveHidden(hide, ckManualRois, 0);
  // The marker curve is switched together with the ROIs it belongs to, here and in
  // updateWhatToPlot, so that neither is left alone on the plot.
  plotGrapher->setCurveHidden(hide, ckManualRoiMarker, 0);
  plotGrapher->replot(-1);
  update();
}

void SpectrumPlotWidget::hideSingletROIs(bool hide) {
  plotGrapher->setCurveHidden(hide, ckSingletRois, 0);
  plotGrapher->replot(-1);
  update();
}

void SpectrumPlotWidget::hideMultipletROIs(bool hide) {
  plotGrapher->setCurveHidden(hide, ckMultipletRois, 0);
  plotGrapher->replot(-1);
  update();
}

void SpectrumPlotWidget::hideSpectrum(bool hide) {
  plotGrapher->setCurveHidden(hide, ckSpectrum, 0);
  plotGrapher->replot(-1);
  update();
}

void SpectrumPlotWidget::hidePeaksAuto(bool hide) {
  plotGrapher->setCurveHidden(hide, ckPeaksAuto, 0);
  // Peaks and their labels are separate curves and must be hidden together.
  plotGrapher->setCurveHidden(hide, ckLabelsAuto, 0);
  plotGrapher->replot(-1);
  update();
}

void SpectrumPlotWidget::hidePeaksManual(bool hide) {
  plotGrapher->setCurveHidden(hide, ckPeaksManual, 0);
  plotGrapher->setCurveHidden(hide, ckLabelsManual, 0);
  plotGrapher->replot(-1);
  update();
}

void SpectrumPlotWidget::hideFittedCurves(bool hide) {
  plotGrapher->setCurveHidden(hide, ckFit, 0);
  plotGrapher->setCurveHidden(hide, ckFitPeaks, 0);
  plotGrapher->replot(-1);
  update();
}

void SpectrumPlotWidget::hideBackground(bool hide) {
  plotGrapher->setCurveHidden(hide, ckContinuum, 0);
  plotGrapher->replot(-1);
  update();
}

void SpectrumPlotWidget::hideNidLabels(bool hide) {
  // These labels have no curve of their own to hide: the flag is changed and the peaks are added
  // anew.
  nidLabelsShown = !hide;
  addPeaks(document);
}

void SpectrumPlotWidget::hideAutoROIs(bool hide) {
  plotGrapher->setCurveHidden(hide, ckMultipletRois, 0);
  plotGrapher->setCurveHidden(hide, ckSingletRois, 0);
}

void SpectrumPlotWidget::hideCurve(bool hide, enCurveKey key) {
  // Takes the key of a layer's main curve and leaves its companions to the method called. Keys of
  // companions, such as ckFitPeaks or ckLabelsAuto, change nothing.
  switch (key) {
    case ckSpectrum: hideSpectrum(hide); break;
    case ckSingletRois: hideSingletROIs(hide); break;
    case ckMultipletRois: hideMultipletROIs(hide); break;
    case ckManualRois: hideManualROIs(hide); break;
    case ckFit: hideFittedCurves(hide); break;
    case ckContinuum: hideBackground(hide); break;
    case ckPeaksAuto: hidePeaksAuto(hide); break;
    case ckPeaksManual: hidePeaksManual(hide); break;
    default: break;
  }
}

void SpectrumPlotWidget::updateWhatToPlot(bool state, enWhatToPlot what) {
  // Menus speak of shown layers, the grapher of hidden curves, hence the inversion. The cases set
  // the curves directly instead of calling the hide methods, which would each replot; one replot
  // at the end serves them all.
  const bool hide = !state;
  switch (what) {
    case wpSpectrum: plotGrapher->setCurveHidden(hide, ckSpectrum, 0); break;
    case wpSingletRois: plotGrapher->setCurveHidden(hide, ckSingletRois, 0); break;
    case wpManualRois:
      plotGrapher->setCurveHidden(hide, ckManualRois, 0);
      plotGrapher->setCurveHidden(hide, ckManualRoiMarker, 0);
      break;
    case wpMultipletRois: plotGrapher->setCurveHidden(hide, ckMultipletRois, 0); break;
    case wpFit:
      plotGrapher->setCurveHidden(hide, ckFit, 0);
      plotGrapher->setCurveHidden(hide, ckFitPeaks, 0);
      break;
    case wpBackground: plotGrapher->setCurveHidden(hide, ckContinuum, 0); break;
    case wpNidLabels:
      nidLabelsShown = state;
      addPeaks(document);
      break;
    case wpAutoRois:
      plotGrapher->setCurveHidden(hide, ckMultipletRois, 0);
      plotGrapher->setCurveHidden(hide, ckSingletRois, 0);
      break;
    case wpPeaks:
      plotGrapher->setCurveHidden(hide, ckPeaksAuto, 0);
      plotGrapher->setCurveHidden(hide, ckLabelsAuto, 0);
      plotGrapher->setCurveHidden(hide, ckPeaksManual, 0);
      plotGrapher->setCurveHidden(hide, ckLabelsManual, 0);
      break;
    default: break;
  }
  plotGrapher->replot(-1);
  update();
}

QMap<int, bool> SpectrumPlotWidget::getWhatToPlotStates() {
  CGrapher& g = *plotGrapher;
  QMap<int, bool> m;
  m[wpSpectrum] = !g.isCurveHidden(ckSpectrum, 0);
  m[wpReserved] = !g.isCurveHidden(ckReserved, 0);
  m[wpSingletRois] = !g.isCurveHidden(ckSingletRois, 0);
  m[wpManualRois] = !g.isCurveHidden(ckManualRois, 0);
  m[wpMultipletRois] = !g.isCurveHidden(ckMultipletRois, 0);
  m[wpFit] = !g.isCurveHidden(ckFit, 0);
  m[wpBackground] = !g.isCurveHidden(ckContinuum, 0);
  m[wpNidLabels] = nidLabelsShown;
  // Counts as shown only when both kinds are: with the singlets hidden alone this is false while
  // wpMultipletRois stays true.
  m[wpAutoRois] = !g.isCurveHidden(ckSingletRois, 0) && !g.isCurveHidden(ckMultipletRois, 0);
  m[wpPeaks] = !g.isCurveHidden(ckPeaksManual, 0);
  return m;
}

// ---- Small members ----

bool SpectrumPlotWidget::isXGridOn() const { return plotGrapher->isXGridsOn(0); }
bool SpectrumPlotWidget::isYGridOn() const { return plotGrapher->isYGridsOn(0); }

void SpectrumPlotWidget::setXGrid(bool on) {
  plotGrapher->setXGrids(on, 0);
  plotGrapher->replot(-1);
  update();
}

void SpectrumPlotWidget::setYGrid(bool on) {
  plotGrapher->setYGrids(on, 0);
  plotGrapher->replot(-1);
  update();
}

void SpectrumPlotWidget::setWROIStartLine(double channel) {
  wroiStart = channel;
  plotGrapher->setVerticalLine(xOfChannel(document, channel), 0, 0);
  plotGrapher->replot(-1);
  update();
}

void SpectrumPlotWidget::setWROIEndLine(double channel) {
  wroiEnd = channel;
  plotGrapher->setVerticalLine(xOfChannel(document, channel), 1, 0);
  plotGrapher->replot(-1);
  update();
}

void SpectrumPlotWidget::addLabel(double x, double y, QString text) { plotGrapher->addLabel(x, y, text, 0); }
void SpectrumPlotWidget::removeLabel(int i) { plotGrapher->removeLabel(i, 0); }
void SpectrumPlotWidget::removeAllLabels() { plotGrapher->removeAllLabels(0); }

void SpectrumPlotWidget::setXAxisPrecision(bool fixed, int decimals) {
  // Energy positions are keV times 1000, which the data factor of 1000 accounts for. decimals
  // matters only in this case; on a channel axis, or when not fixed, it is ignored and the factor
  // is 1.
  if (fixed && xUnit == 1) {
    plotGrapher->setXAxisFixPrecsion(decimals, 0);
    plotGrapher->setXAxisDataFactor(1000, 0);
  } else {
    plotGrapher->setXAxisFixPrecsion(fixed ? -1 : 0, 0);
    plotGrapher->setXAxisDataFactor(1, 0);
  }
}

void SpectrumPlotWidget::removeROI(int i) {
  if (mayEdit(velotra::DocumentChange::RoisPeaks)) emit removeThisROI(i);
}
void SpectrumPlotWidget::removeAllROIs() {
  if (mayEdit(velotra::DocumentChange::RoisPeaks)) emit removeAllROIs_signal();
}
void SpectrumPlotWidget::updateROILimits(int i) {
  if (mayEdit(velotra::DocumentChange::RoisPeaks)) emit updateThisROILimits(i);
}
void SpectrumPlotWidget::exportSpectrumPlot() { emit saveSpectrumPlot(); }
void SpectrumPlotWidget::updateLineCursor() {}

bool SpectrumPlotWidget::peakAtCursor(QString* label, double* centroid) {
  if (!document || fitRunning) return false;
  const double c = cursorChannel();
  for (const stDataHolder& p : peakCentroids(document)) {
    // Half a channel either side, ends included: a cursor at 1000.2 takes a peak from 999.7 to
    // 1000.7. The first match in the order gx lists the peaks wins, even if a later one lies
    // nearer.
    if (p.value < c - 0.5 || p.value > c + 0.5) continue;
    if (label) {
      QString text;
      if (gxPEAKGetLabel(document, p.value, &text) == 0) {
        bool identified = false;
        stNucLib line;
        // The library line's name goes before the peak's own label once the peak is identified. If
        // the label cannot be read, the output stays untouched, yet the peak still counts as
        // found.
        if (gxPEAKGetNucLibData(document, p.value, &identified, &line) == 0 && identified) text = line.label;
        *label = text;
      }
    }
    if (centroid) *centroid = p.value;
    return true;
  }
  return false;
}

// ---- Document reads ----

const std::vector<uint32_t>& SpectrumPlotWidget::countsOf(void* h) {
  // Held counts are served only within one updatePlot and only for the same handle. The reference
  // returned is to a member that the next call may refill, so copy what must outlast it.
  if (holdingPositions && h && heldCountsOf == h) return heldCounts;
  heldCountsOf = nullptr;
  heldCounts.clear();
  // A failed read may leave part of its data behind, so the vector is emptied again.
  if (!h || gxSPCGetSpectrum(h, &heldCounts) != 0) heldCounts.clear();
  // An empty result is held as well, so a document without counts is asked only once per redraw.
  if (holdingPositions) heldCountsOf = h;
  return heldCounts;
}

std::vector<void*> SpectrumPlotWidget::roiHandles(void* h) const {
  // Read by capacity: the count may change between the two calls.
  int n = 0;
  if (!h || gxROIGetNoOfRois(h, &n) != 0 || n <= 0) return {};
  std::vector<void*> rois(static_cast<size_t>(n), nullptr);
  int count = 0;
  if (gxROIGetHandlersN(h, rois.data(), n, &count) != 0) return {};
  // Keeps only the entries gx filled: with room for 5, a count of 3 leaves 3. A count of 7 is cut
  // to 5, so the list never grows by null handles that were not read.
  rois.resize(size_t(std::clamp(count, 0, n)));
  return rois;
}

// Follows the same two steps as roiHandles, and an empty list stands for no document, no peaks or
// a failed read alike. The value of each entry is the centroid as a fractional channel, which
// peakAtCursor compares with the cursor.
std::vector<stDataHolder> SpectrumPlotWidget::peakCentroids(void* h) const {
  int n = 0;
  if (!h || gxPEAKGetNumber(h, &n) != 0 || n <= 0) return {};
  std::vector<stDataHolder> peaks(static_cast<size_t>(n));
  int count = 0;
  if (gxPEAKGetCentroidsN(h, peaks.data(), n, &count) != 0) return {};
  peaks.resize(size_t(std::clamp(count, 0, n)));
  return peaks;
}

std::vector<stDataHolder> SpectrumPlotWidget::roiPeaks(void* h, void* roi) const {
  int n = 0;
  // The ROI's type doubles as the number of peaks to make room for, so a type of 0 or less yields
  // an empty list without a further call.
  if (gxROIGetType(h, roi, &n) != 0 || n <= 0) return {};
  std::vector<stDataHolder> peaks(static_cast<size_t>(n));
  int count = 0;
  if (gxROIGetPeaksN(h, roi, peaks.data(), n, &count) != 0) return {};
  peaks.resize(size_t(std::clamp(count, 0, n)));
  return peaks;
}
