// The plot pane of the efficiency calibration dialog: the efficiency points
// of every file (one colour per file) with the fitted curve (graph 0) and
// the residuals of the fit below it (graph 1). From its context menu the
// user excludes a point, picks the crossover energy of a dual curve and
// the colour of the crossover marker.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVector>
#include <vector>

#include "CalibrationPlotBase.h"
#include "HarlinRecords.h"

class QMenu;

class EfficiencyCalibrationPlotWidget : public CalibrationPlotBase {
  Q_OBJECT
 public:
  enum Curve { PointsCarrier = 10, ResidualsCarrier = 20, EfficiencyCurve = 100000 };
  // Tracers of graph 0.
  enum Tracer { LineTracer = 0, CrossoverTracer = 1 };

  explicit EfficiencyCalibrationPlotWidget(QWidget* parent = nullptr);

  // Colours and paths by full file key.
  void setPoints(const std::vector<stEfficiencyPoint>& points, const QMap<int, QColor>& colours,
                 const QMap<int, QString>& paths);
  void setEfficiencyCurve(void* document, double low, double high);
  void setResiduals(const std::vector<stEfficiencyPoint>& points, const QMap<int, QColor>& colours,
                    const QMap<int, QString>& paths);
  void clearPoints();
  void clearFit();
  void clearAll();
  void setLogScale(bool on);
  void setCrossoverShown(bool shown);
  void setCrossoverPoint(double energy);
  void showLineMarker(bool show, double energy, const QString& label, int curve);

  bool isCrossoverShown() const { return crossoverShown; }
  double crossoverEnergyPlaced() const { return crossoverEnergy; }
  double markedEnergyShown() const { return markedEnergy; }

  // The context menu for a widget position (the caller runs and frees it);
  // null when the position is outside graph 0's data area.
  QMenu* buildContextMenu(const QPoint& pos);
  // The colour dialog of "Set crossover line color"; tests drive it.
  void chooseCrossoverColour();

 signals:
  void dataPointRemoved(double xVal, double yVal);
  void mouseMoveInPlot(double xValue);
  void setAsCrossoverPoint(double dEnergy);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void setupGraphs();
  // The full file key whose path is the point's; 0 when none.
  static int fileKeyOf(const stEfficiencyPoint& p, const QMap<int, QString>& paths);

  bool crossoverShown = false;
  double markedEnergy = 0.0;
  double crossoverEnergy = 0.0;
  QMap<int, QVector<QString>> pointLabels;
  QList<double> plottedEnergies;
  QList<int> residualCurves;
};
