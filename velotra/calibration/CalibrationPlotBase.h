// What the energy and the efficiency calibration plots share: the look read
// from preferences/calibrationplots/<group>, the graph and residual-graph
// set-up, the labelled line marker, the residual graph shown below the main
// graph, the painting and the image export. Each plot keeps its own curves
// and menus.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include "CGrapher.h"

class QMenu;

// One group of plot preferences; the members hold the defaults a group
// falls back to.
struct CalibrationPlotLook {
  bool framed = false;
  int fontSize = 8;
  int markerType = 5;
  int markerSize = 3;
  QColor markerColor = Qt::black;
  int lineType = 1;
  int lineSize = 1;
  QColor lineColor = Qt::red;
  QColor top = Qt::white;
  QColor bottom = Qt::blue;

  // The group under preferences/calibrationplots ("energy", "fwhm",
  // "efficiency"); keys that are missing keep the defaults of `defaults`.
  static CalibrationPlotLook read(const QString& group, const CalibrationPlotLook& defaults);
  static CalibrationPlotLook read(const QString& group);
};

inline CGrapher::enMarkerType markerOf(int t) { return static_cast<CGrapher::enMarkerType>(t); }
inline CGrapher::enLineType lineOf(int t) { return static_cast<CGrapher::enLineType>(t); }

// Grids, frame, font size and background gradient of one graph.
void applyGraphLook(CGrapher* g, const CalibrationPlotLook& look, int graph);
// Graph 1 as the residuals below graph 0: the lower 30 %, no box, no x
// ticks, drawn through y = 0, following graph 0's x axis, hidden.
void setupResidualGraph(CGrapher* g, const CalibrationPlotLook& look, const QString& xTitle,
                        const QString& yTitle);

class CalibrationPlotBase : public QWidget {
  Q_OBJECT
 public:
  explicit CalibrationPlotBase(QWidget* parent = nullptr);
  ~CalibrationPlotBase() override;

  CGrapher* grapher() const { return grapher_; }
  // File-name hint of the image export.
  QString imageName;

  // Graph 1 shown under graph 0 (which then keeps the upper part) or
  // hidden (graph 0 takes the whole widget).
  void setResidualsHidden(bool hidden);

 protected:
  // The labelled marker: on a fit curve the tracer 0 of the graph with the
  // text; on a points curve the label of the point at x, highlighted, and
  // the residual tracer of graph 1 at the same x when the graph is 0.
  // Returns true when a point label was shown.
  bool showMarker(bool show, double x, const QString& label, int curve, int graph, bool fitCurve);
  // "Export calibration plot" at the end of a menu.
  void addExportAction(QMenu* menu);
  void paintEvent(QPaintEvent* event) override;

  CGrapher* grapher_ = nullptr;
};
