// The plot pane of the energy calibration dialog: energy points with the
// fitted curve (graph 0), the relative residuals (graph 1), and the FWHM
// points with their fits over channel (graph 2) and over energy (graph 3).
// The dialog pushes every number in; the widget only samples the curves.
#pragma once

#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "CalibrationPlotBase.h"
#include "HarlinRecords.h"

class QMenu;

class EnergyCalibrationPlotWidget : public CalibrationPlotBase {
  Q_OBJECT
 public:
  // Curve keys; 1 to 7 are unique across the graphs.
  enum Curve {
    EnergyPoints = 1,
    Residuals = 2,
    EnergyFit = 3,
    FwhmChannelPoints = 4,
    FwhmChannelFit = 5,
    FwhmEnergyPoints = 6,
    FwhmEnergyFit = 7
  };
  // Samples of a fitted curve across the drawn x range.
  static constexpr int kCurveSamples = 1024;

  explicit EnergyCalibrationPlotWidget(QWidget* parent = nullptr);

  void setEnergyPoints(const std::vector<stCalibrationPoint>& points);
  void setFwhmPoints(const std::vector<stCalibrationPoint>& points, int curve);
  void clearEnergyPoints();
  void clearFwhmPoints();
  void setEnergyFit(double firstChannel, double lastChannel, double offset, double slope, double quad);
  // The curve of a calibration that is more than its polynomial (a file's deviation pairs).
  void setEnergyFit(const std::function<double(double)>& energyAt);
  void setFwhmFit(void* document, double lower, double upper, int curve);
  void setEnergyGraphHidden(bool hidden);
  void setFwhmGraphsHidden(bool hidden);
  void setResiduals(const std::vector<std::pair<double, double>>& residuals);
  void clearEnergyFit();
  void clearFwhmFits();
  void clearAll();
  void setScalesFromDocument(void* document);
  void showLineMarker(bool show, double x, const QString& label, int curve, int graph);

  // The context menu for a widget position (the caller runs and frees it).
  QMenu* buildContextMenu(const QPoint& pos);

 signals:
  void dataPointRemoved(double xVal, double yVal);
  void mouseMoveInPlot(int graphKey, double xValue);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void setupEnergyGraphs();
  void setupFwhmGraphs();
  // The x values at which a curve is sampled: a bounded number over [lo, hi].
  static std::vector<double> sampleAbscissae(double lo, double hi);
};
