// The interactive spectrum view of one document: spectrum, ROIs, peaks with
// their labels, fits, continuum and residuals, the working region, the line
// cursors and the library radiation markers, drawn through one CGrapher
// (graph 0 the spectrum, graph 1 the residuals above it).
//
// The plot borrows the document of its view and reads it through gx. Edits
// the user asks for leave as signals for the view, each asked of the
// document's state first (setDocumentState); the plot itself writes only the
// default peak labels, the working-region clamps and a manual
// identification. While the view has the document out for a fit
// (setFitRunning) the plot neither writes nor reads it: it keeps its last
// picture until the view redraws it after the fit.
#pragma once

#include <QAction>
#include <QLineF>
#include <QMap>
#include <QMouseEvent>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVector>
#include <QWidget>
#include <memory>
#include <vector>

#include "CGrapher.h"
#include "DocumentState.h"
#include "HarlinRecords.h"
#include "UserRights.h"

class QMenu;
class QWheelEvent;
class PieMenu;
namespace velotra {
class QBalloonTip;
}

// The modifiers a mouse or wheel event is judged by: the application's
// keyboard state for events from the window system, the event's own for
// events sent by the program (a test's hand-made wheel events).
Qt::KeyboardModifiers pointerModifiers(const QInputEvent* event);

// HTML of a value with its uncertainty and a common power of ten:
// "(%L1 &plusmn; %L2)E+3" or "%L1E-2" without uncertainty (mode 0 leaves the
// uncertainty out). digits are the decimals of the mantissas.
QString valueWithUncertaintyText(double value, double uncertainty, int digits, int mode);

class SpectrumPlotWidget : public QWidget {
  Q_OBJECT
 public:
  enum enCurveKey {
    ckReserved = 3,
    ckSpectrum = 4,
    ckSingletRois = 5,
    ckMultipletRois = 6,
    ckManualRois = 7,
    ckManualRoiMarker = 9,
    ckFit = 10,
    ckFitPeaks = 11,
    ckContinuum = 12,
    ckMarking = 20,
    ckPeaksAuto = 101,
    ckPeaksManual = 102,
    ckLabelsAuto = 103,
    ckLabelsManual = 104,
    ckRadiations = 105
  };
  Q_ENUM(enCurveKey)
  enum enWhatToPlot {
    wpSpectrum = 0,
    wpReserved = 1,
    wpSingletRois = 2,
    wpManualRois = 3,
    wpMultipletRois = 4,
    wpFit = 5,
    wpBackground = 6,
    wpNidLabels = 7,
    wpAutoRois = 8,
    wpPeaks = 9
  };
  Q_ENUM(enWhatToPlot)

  struct RoiEntry {
    double firstChannel = 0;
    double lastChannel = 0;
    int curveKey = 0;
    int roiIndex = 0;
    QString label;
  };

  // Radiation markers as last placed, in the order of curve 105's points.
  struct Marker {
    double energy;
    QString label;
    double size;
    bool highlighted;
  };

  explicit SpectrumPlotWidget(QWidget* parent = nullptr);
  ~SpectrumPlotWidget() override;
  QSize sizeHint() const override;

  // Binding and redraw. A null handle is ignored.
  void setDocument(void* gxHandle);
  void* boundDocument() const { return document; }
  void updatePlot(void* gxHandle);
  void setMcsMode(bool mcs);
  bool isMcsMode() const { return mcsMode; }
  bool mcsModeOn() const { return mcsMode; }
  // While set, the plot writes nothing into the document and refuses a
  // manual identification; the writes it skipped happen at the next redraw.
  void setFitRunning(bool running) { fitRunning = running; }
  bool isFitRunning() const { return fitRunning; }
  // The state of the bound document, which every edit gesture asks first
  // (borrowed from the view; none in a plot of its own).
  void setDocumentState(velotra::DocumentState* state) { docState = state; }
  void setUserRights(const UserRights& rights) { userRights = rights; }
  void setUserRights(uint32_t w0, uint32_t w1, uint32_t w2);
  const UserRights& rights() const { return userRights; }

  CGrapher* grapher() const { return plotGrapher.get(); }
  int pointCount() const;
  const std::vector<RoiEntry>& rois() const { return roiList; }

  // The picture a report takes of an unattended run: the whole analysed
  // document, on the energy axis where it is calibrated, with its fit curves
  // and residuals where it was fitted. None of it becomes the user's setting.
  void showAnalysedDocument(void* gxHandle);

  // Curves and peaks.
  void requestResidualsPlot(bool show);
  double yDivisor(void* gxHandle) const;
  void rescaleY(void* gxHandle);
  void rescaleYIfAuto(void* gxHandle);
  void highlightPeakLabel(bool state, double xPos);
  void clearHighlightedLabels();
  double highlightedPeak() const { return highlightedCentroid; }

  // Layers.
  // Keyed by the enWhatToPlot values.
  QMap<int, bool> getWhatToPlotStates();
  bool isFullSpectrumView() const { return fullSpectrumView; }
  bool isWorkingRegionView() const { return workingRegionView; }
  bool isResidualsPlotShown() const { return residualsShown; }
  bool isXGridOn() const;
  bool isYGridOn() const;
  void setXGrid(bool on);
  void setYGrid(bool on);
  int xAxisUnit() const { return xUnit; }
  // The unit the user chose, which a document without calibration does not
  // show: what goes to the next view.
  int preferredXAxisUnit() const { return preferredXUnit; }
  int yAxisUnit() const { return yUnit; }
  int yScaleType() const { return scaleType; }
  bool isYAutoScale() const { return yAutoScale; }
  bool isTracingEnabled() const { return tracingEnabled; }
  bool isZooming() const { return zooming; }
  bool isRoiMarking() const { return roiMarking; }
  bool pieMenuInUse() const { return usePieMenu; }
  int zoomModeSetting() const { return zoomMode; }
  int roiSelectionModeSetting() const { return roiSelectionMode; }
  double reportUncertaintyFactor() const { return reportUncFactor; }
  void setWROIStartLine(double channel);
  void setWROIEndLine(double channel);
  double wroiStartLine() const { return wroiStart; }
  double wroiEndLine() const { return wroiEnd; }
  int cursorType() const { return mainCursorType; }
  void addLabel(double x, double y, QString text);
  void removeLabel(int i);
  void removeAllLabels();
  void setXAxisPrecision(bool fixed, int decimals);
  bool peakAtCursor(QString* label, double* centroid);

  // Units. energyDCFromChn gives keV x 1000 (MCS: seconds x 1000), 0 on failure.
  double energyDCFromChn(void* gxHandle, double channel) const;
  double chnFromEnergyDC(void* gxHandle, double x) const;
  double convertX(void* gxHandle, double x, int from) const;
  void xRangeFromChannels(void* gxHandle, int first, int last, double* xMin, double* xMax) const;

  // Zoom, pan and scales.
  int panPlot(void* gxHandle, double xStart, double xEnd, double yEnd);
  // The user's choice of x unit, kept as the preference: energy (an MCS
  // run's time) shows wherever the document is calibrated, channels where
  // it is not, and the choice holds for the documents that follow.
  void setXAxisUnit(void* gxHandle, int unit);
  void setYAxisUnit(void* gxHandle, int unit);
  // The unit the document shows of the one wanted.
  int shownXUnit(void* gxHandle, int wanted) const;
  void showFullSpectrum(void* gxHandle);
  void zoomToWorkingRegion(void* gxHandle);
  void resetXScale(void* gxHandle);
  void refreshSpectrum(void* gxHandle);
  void showWorkingRegionLines(void* gxHandle);

  // Cursor and lookups. Channels are fractional.
  void trackCursor(QMouseEvent* event);
  void moveCursorTo(double x);
  double cursorPosition() const { return cursorX; }
  double currentChannel() const;
  double cursorChannel() const;
  double cursorEnergy() const;
  int roiIndexAt(double x) const;
  int roiIndexAtEnergy(double energy) const;
  int roiIndexAtCursor() const;
  double findPeakNearEnergy(double energy) const;
  // The same lookup by channel: the plot's own commands use it, so they
  // work on a spectrum without energy calibration.
  double findPeakNearChannel(double channel) const;
  void clearFitCurves();
  void clearAcqCurves();

  // Cursors and radiation markers.
  void setupCursors(int type);
  void toggleMultipleCursors();
  const QMap<int, bool>& cursorStates() const { return tracerStates; }
  int addRadiationMarker(double energy, const QString& label, double intensity);
  void highlightRadiationMarker(double energy, const QString& label, bool on);
  void removeRadiationMarker(double energy, const QString& label);
  void clearRadiationMarkers();
  void setRadiationMarkers(const QVector<double>& energies, const QVector<QString>& labels,
                           const QVector<double>& intensities);
  const QVector<Marker>& radiationMarkers() const { return markers; }
  static int markerLevel(double intensity);

  // The main window's short forms: the bound document, the stored cursor
  // type, the preferences with units, the working-region lines together.
  void setXAxisUnit(int unit) { setXAxisUnit(document, unit); }
  void setYAxisUnit(int unit) { setYAxisUnit(document, unit); }
  void setupCursors() { setupCursors(mainCursorType); }
  void applySettings() { applySettings(false); }
  void setRegionMarkers(int first, int last) {
    setWROIStartLine(first);
    setWROIEndLine(last);
  }
  void updateWhatToPlot(bool state, int layer) { updateWhatToPlot(state, enWhatToPlot(layer)); }

  // Appearance.
  void readInitialSettings();
  void applySettings(bool skipUnits);

  velotra::QBalloonTip* balloon();
  // The radial menu of the last request, while it lives.
  PieMenu* currentPieMenu() const;

 signals:
  void lineCursorChanged();
  void insertPeakAtPos(bool bFixed);
  void removePeakAtPos(double dPCent);
  void lookForNuclide(double dEn);
  void lookForCandidates(bool bFromCandidates);
  void setWROIStartRequest(double x);
  void setWROIEndRequest(double x);
  void ROIselected(double begin, double endd);
  void removeThisROI(int idx);
  void removeAllROIs_signal();
  void updateThisROILimits(int idx);
  void zoomRequest(double xMin, double xMax, double yMin, double yMax);
  void expandXRequest(int numTicks, double xCurrent);
  void expandYRequest(int numTicks, double yCurrent);
  void panRequest(double xStart, double yStart, double xEnd, double yEnd);
  void movetopeak(Qt::Key key, int currentChn);
  void showRightClickPieMenu(QLineF point);
  void trigger();
  void selectROI(QMouseEvent* event);
  void tracerPosition(double xValue, double yValue);
  void updateMenusAtMW(bool bUpdateTovrinData = false);
  void updateAMenuAtMW(bool state, SpectrumPlotWidget::enWhatToPlot whatToPlot);
  void saveSpectrumPlot();
  void setDocIsChanged(bool bChanged);
  void showReport(int iRepCode);
  void sendLogBookInsertToMW(int iActionId, QString strComments);
  // The "Show multiple cursors" entry follows the stored switch.
  void multipleCursorsToggled(bool on);

 public slots:
  void setYScale(CGrapher::enScaleType scaleType);
  void setYScale(int scaleType);
  void setWROIStart();
  void setWROIEnd();
  void addSpectrum(void* gxHandle);
  void addPeaks(void* gxHandle);
  void addRois(void* gxHandle);
  void addManualRois(void* gxHandle);
  void addFittedPeaks(void* gxHandle);
  void showResidualsPlot(bool bShow);
  // The residual graph shown or hidden, the setting left as it is.
  void setResidualsGraph(bool show);
  void updateLineCursor();
  void getXRange(void* gxHandle, int firstChan, int lastChan, double* xMin, double* xMax);
  void getFullYRange(void* gxHandle, int firstChan, int lastChan, double* yMin, double* yMax);
  void getYResRange(void* gxHandle, int firstChan, int lastChan, double* dExtreme);
  double xChannel(void* gxHandle, double xDC);
  double xEnergy(void* gxHandle, double xDC);
  void updateRubberBandRegion(QMouseEvent* event);
  void setZoom(double xMin, double xMax, double yMin, double yMax);
  void setPanPlot(double xStart, double yStart, double xEnd, double yEnd);
  void expandXPlot(int numTicks, double xCurrent);
  void expandYPlot(int numTicks, double yCurrent);
  void removeROI(int i);
  void removeAllROIs();
  void removePeakAtCurrentPos();
  void updateROILimits(int i);
  void hideManualROIs(bool hide);
  void hideSingletROIs(bool hide);
  void hideMultipletROIs(bool hide);
  void hideSpectrum(bool hide);
  void hidePeaksAuto(bool hide);
  void hidePeaksManual(bool hide);
  void hideFittedCurves(bool hide);
  void hideBackground(bool hide);
  void hideNidLabels(bool hide);
  void hideCurve(bool hide, SpectrumPlotWidget::enCurveKey theCurveKey);
  void hideAutoROIs(bool hide);
  void enableTracing(bool state);
  void enableTracing();
  void updateWhatToPlot(bool state, SpectrumPlotWidget::enWhatToPlot whatToPlot);
  void stopZooming();
  void exportSpectrumPlot();
  void showPeakBalloon(double xPos);
  void addSmartMarkerFromEnCal(double dChannel, double dEnergy, QString& strLabel, double dIntensity);

  // What the mouse, wheel and keys do on the plot, with the zoom and ROI
  // modes of the settings; shown as the plot's tool tip and status tip.
  QString gestureHelp() const;
  // The title of the x axis in energy (or time) units for the document.
  QString energyAxisTitle(void* h) const;
  // Puts the axis in that unit (the visible range converted), without a
  // redraw and without touching the preference.
  void changeXAxisUnit(void* h, int unit);

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Document reads shared by the drawing functions.
  // The document's counts, empty where it has none; read once for all the
  // curves of one updatePlot, otherwise each time. Valid until the next call.
  const std::vector<uint32_t>& countsOf(void* h);
  std::vector<void*> roiHandles(void* h) const;
  std::vector<stDataHolder> peakCentroids(void* h) const;
  std::vector<stDataHolder> roiPeaks(void* h, void* roi) const;
  double xOfChannel(void* h, double channel) const;
  // xOfChannel of channels 0..n - 1; worked out once for all the curves of
  // one updatePlot, otherwise each time.
  const QVector<double>& channelPositions(void* h, int n);
  QVector<double> heldPositions;
  void* heldPositionsOf = nullptr;
  bool holdingPositions = false;
  std::vector<uint32_t> heldCounts;
  void* heldCountsOf = nullptr;
  // The document whose y scale addSpectrum set last.
  void* yRescaledFor = nullptr;
  // The visible x range as whole channels, truncated.
  void visibleChannels(int* first, int* last) const;
  void setResidualRange(int firstChannel, int lastChannel);
  bool regionHolds(double channel) const;
  bool hasRight(UserAction a) const { return userRights.has(a); }
  // An edit gesture may go on: asked of the document's state, which shows
  // the refusal; without a state only a running fit refuses.
  bool mayEdit(velotra::DocumentChanges what);
  void writeRegionClamp(void* h, int first, int last);

  void startZoom(QMouseEvent* event);
  void updateZoomRect(QMouseEvent* event);
  void finishZoom(QMouseEvent* event);
  void startRoiSelection(QMouseEvent* event);
  void updateRoiSelection(QMouseEvent* event);
  void finishRoiSelection(QMouseEvent* event);
  void cancelRoiSelection();
  void placeExtraCursors(double x);
  void repaintFromCache();
  double keyStep() const;

  void showPieMenu(double clickX);
  void showStandardMenu(QContextMenuEvent* event, double clickX);
  void fillScaleMenu(QMenu* menu);
  void fillAttributesMenu(QMenu* menu);
  void fillRoiPeakMenu(QMenu* menu, double clickX);
  void changePeakIdentification(QAction* action, const std::vector<stNucLib>& candidates, const QString& label,
                                double centroid, const stNucLib& current);
  QString markerText(const QString& label, const QColor& colour) const;

  std::vector<RoiEntry> roiList;
  std::unique_ptr<CGrapher> plotGrapher;
  QAction* setStartAction = nullptr;
  QAction* setEndAction = nullptr;
  QAction* showResidualsAction = nullptr;
  double cursorX = -1.0;
  bool zooming = false;
  QRect zoomRect{0, 0, -1, -1};
  bool residualsShown = false;
  // The residuals the plot shows and whose document they are: a zoom looks
  // for their range here, not in a new evaluation over the spectrum.
  std::vector<double> shownResiduals;
  void* shownResidualsOf = nullptr;
  bool workingRegionView = false;
  bool fullSpectrumView = true;
  bool nidLabelsShown = true;
  bool roiMarking = false;
  int xUnit = 0;
  // What the user chose (the stored preference), of which xUnit is what
  // the bound document can show.
  int preferredXUnit = 1;
  int yUnit = 0;
  int scaleType = 0;
  bool yAutoScale = true;
  int mainCursorType = 3;
  void* document = nullptr;
  velotra::QBalloonTip* balloonTip = nullptr;
  bool mcsMode = false;
  UserRights userRights;

  bool fitRunning = false;
  QPointer<velotra::DocumentState> docState;
  bool tracingEnabled = true;
  QMap<int, bool> tracerStates;
  int roiSelectionMode = 0;
  int zoomMode = 0;
  bool usePieMenu = false;
  double reportUncFactor = 1.0;
  QPoint pressPos{0, 0};
  double wroiStart = 0;
  double wroiEnd = 0;
  double highlightedCentroid = 0;
  QVector<Marker> markers;
  QPointer<PieMenu> pieMenu;
};
