// Stand-in for the spectrum plot: draws the document's spectrum, its fitted
// spectrum, the ROIs, the working region, the cursor and the radiation
// markers, and keeps the plot state the document view reads and sets
// (units, scale, grids, cursor, markers). No mouse, key or wheel handling:
// the view is driven through its own members and the plot's signals.
#pragma once

#include <QMap>
#include <QString>
#include <QVector>
#include <QWidget>
#include <cstdint>
#include <memory>

class CGrapher;

class SpectrumPlotWidget : public QWidget {
  Q_OBJECT
 public:
  explicit SpectrumPlotWidget(QWidget* parent = nullptr);
  ~SpectrumPlotWidget() override;

  // A null handle is ignored.
  void setDocument(void* gxHandle);
  // Redraws spectrum, working region, ROIs and fit from the document.
  void updatePlot(void* gxHandle);
  void refreshSpectrum(void* gxHandle);
  void showFullSpectrum(void* gxHandle);
  void zoomToWorkingRegion(void* gxHandle);
  // Re-reads the plot preferences; with false also the stored units.
  void applySettings(bool keepUnits);
  void clearAcqCurves();

  void setYScale(int type);
  int yScaleType() const { return yScale_; }
  void setXAxisUnit(void* gxHandle, int unit);
  int xAxisUnit() const { return xUnit_; }
  void setYAxisUnit(void* gxHandle, int unit);
  int yAxisUnit() const { return yUnit_; }
  void setXGrid(bool on);
  void setYGrid(bool on);
  bool isXGridOn() const { return xGrid_; }
  bool isYGridOn() const { return yGrid_; }
  bool isFullSpectrumView() const { return fullView_; }
  bool isWorkingRegionView() const { return !fullView_; }
  bool isResidualsPlotShown() const { return residuals_; }
  void requestResidualsPlot(bool show);
  void setMcsMode(bool on);
  bool isMcsMode() const { return mcs_; }

  // Working-region lines, in channels.
  void setWROIStartLine(double channel);
  void setWROIEndLine(double channel);
  double wroiStartLine() const { return wroiStart_; }
  double wroiEndLine() const { return wroiEnd_; }

  // The main cursor, in channels; moveCursorTo takes the plot's x unit.
  double currentChannel() const { return cursor_; }
  double cursorChannel() const { return cursor_; }
  double cursorEnergy() const;
  void moveCursorTo(double x);
  // Energy (x 1) of a channel, the plot's x value in unit 1; 0 on failure.
  double energyDCFromChn(void* gxHandle, double channel) const;
  // Peak nearest to the energy's channel inside the ROI that holds it
  // (limits excluded) and inside that peak's own limits; 0 when none.
  double findPeakNearEnergy(double energy) const;
  int roiIndexAtEnergy(double energy) const;
  void highlightPeakLabel(bool state, double position);
  double highlightedPeak() const { return highlighted_; }

  struct Marker {
    double energy;
    QString label;
    double size;
    bool highlighted;
  };
  int addRadiationMarker(double energy, const QString& label, double intensity);
  void highlightRadiationMarker(double energy, const QString& label, bool state);
  void removeRadiationMarker(double energy, const QString& label);
  void clearRadiationMarkers();
  void setRadiationMarkers(const QVector<double>& energies, const QVector<QString>& labels,
                           const QVector<double>& intensities);
  const QVector<Marker>& radiationMarkers() const { return markers_; }

  // What the main window's menus mirror and set; kept as values only.
  void updateWhatToPlot(bool state, int layer) { layers_[layer] = state; }
  QMap<int, bool> getWhatToPlotStates() const { return layers_; }
  void setXAxisUnit(int unit) { xUnit_ = unit; }
  void setYAxisUnit(int unit) { yUnit_ = unit; }
  void resetXScale(void*) {}
  void showResidualsPlot(bool show) { residuals_ = show; }
  void setRegionMarkers(int, int) {}
  void setupCursors() {}
  void applySettings() { applySettings(true); }
  void clearHighlightedLabels() {}
  void addSmartMarkerFromEnCal(double, double, const QString&, double) {}
  int roiIndexAtCursor() const { return 0; }
  void setUserRights(uint32_t, uint32_t, uint32_t) {}

  CGrapher* grapher() const { return grapher_.get(); }
  int pointCount() const { return points_; }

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
  void movetopeak(Qt::Key key, int currentChn);
  void updateMenusAtMW(bool bUpdateTovrinData = true);
  void saveSpectrumPlot();
  void setDocIsChanged(bool bChanged);
  void showReport(int iRepCode);
  void sendLogBookInsertToMW(int iActionId, QString strComments);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool inXRange(double energy) const;
  double xOfChannel(double channel) const;
  void redraw();

  std::unique_ptr<CGrapher> grapher_;
  void* doc_ = nullptr;
  QMap<int, bool> layers_{{0, true}, {3, true}, {5, true}, {6, true}, {7, true}, {8, true}, {9, true}};
  int points_ = 0;
  int yScale_ = 1;
  int xUnit_ = 0;
  int yUnit_ = 0;
  bool xGrid_ = true;
  bool yGrid_ = true;
  bool fullView_ = true;
  bool residuals_ = false;
  bool mcs_ = false;
  double wroiStart_ = 0;
  double wroiEnd_ = 0;
  double cursor_ = 0;
  double highlighted_ = 0;
  QVector<Marker> markers_;
};
