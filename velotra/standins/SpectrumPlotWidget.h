// Stand-in for the spectrum plot: draws the document's spectrum (counts on a
// logarithmic axis over energy, or channels without a calibration) and
// nothing else. No zoom, no ROIs, no cursor.
#pragma once

#include <QMap>
#include <QWidget>
#include <cstdint>
#include <memory>

class CGrapher;

class SpectrumPlotWidget : public QWidget {
  Q_OBJECT
 public:
  explicit SpectrumPlotWidget(QWidget* parent = nullptr);
  ~SpectrumPlotWidget() override;

  // Takes the counts and the energy calibration of the document and redraws.
  void updatePlot(void* gxHandle);
  bool isMcsMode() const { return false; }

  // What the menus mirror and set; the stand-in keeps the values only.
  void updateWhatToPlot(bool state, int layer) { layers_[layer] = state; }
  QMap<int, bool> getWhatToPlotStates() const { return layers_; }
  void setYScale(int type) { yScale_ = type; }
  int yScaleType() const { return yScale_; }
  void setXAxisUnit(int unit) { xUnit_ = unit; }
  int xAxisUnit() const { return xUnit_; }
  void setYAxisUnit(int unit) { yUnit_ = unit; }
  int yAxisUnit() const { return yUnit_; }
  void zoomToWorkingRegion(void*) { full_ = false; }
  void showFullSpectrum(void*) { full_ = true; }
  bool isWorkingRegionView() const { return !full_; }
  bool isFullSpectrumView() const { return full_; }
  void resetXScale(void*) {}
  void showResidualsPlot(bool show) { residuals_ = show; }
  void requestResidualsPlot(bool show) { residuals_ = show; }
  bool isResidualsPlotShown() const { return residuals_; }
  bool isXGridOn() const { return false; }
  bool isYGridOn() const { return false; }
  void setRegionMarkers(int, int) {}
  void setupCursors() {}
  void applySettings() {}
  void clearHighlightedLabels() {}
  void addSmartMarkerFromEnCal(double, double, const QString&, double) {}
  int roiIndexAtCursor() const { return 0; }
  double cursorChannel() const { return -1; }
  void setUserRights(uint32_t, uint32_t, uint32_t) {}
  CGrapher* grapher() const { return grapher_.get(); }
  int pointCount() const { return points_; }

 signals:
  void updateMenusAtMW(bool bUpdateTovrinData);
  void lookForNuclide(double dEn);
  void lookForCandidates(bool bFromCandidates);
  void sendLogBookInsertToMW(int iActionId, QString strComments);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::unique_ptr<CGrapher> grapher_;
  QMap<int, bool> layers_{{0, true}, {3, true}, {5, true}, {6, true}, {7, true}, {8, true}, {9, true}};
  int yScale_ = 1, xUnit_ = 1, yUnit_ = 0;
  bool full_ = true, residuals_ = false;
  int points_ = 0;
};
