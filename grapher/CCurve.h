// One data series of a graph: points, look, custom labels and paint regions.
#pragma once

#include <QColor>
#include <QGradient>
#include <QMap>
#include <QString>
#include <QVector>
#include <cstdint>

#include "CGrapher.h"
#include "CLabel.h"

class CGraph;

class CCurve {
 public:
  CCurve();

  void setLineType(CGrapher::enLineType t) { m_lineType = t; }
  CGrapher::enLineType lineType() const { return m_lineType; }
  void setLineColor(QColor c) { m_lineColor = c; }
  QColor lineColor() const { return m_lineColor; }
  void setLineWeight(int w) { m_lineWeight = w; }
  int lineWeight() const { return m_lineWeight; }
  void setMarkerType(CGrapher::enMarkerType t) { m_markerType = t; }
  CGrapher::enMarkerType markerType() const { return m_markerType; }
  void setMarkerColor(QColor c) { m_markerColor = c; }
  QColor markerColor(int i) const;
  QColor markerColor() const { return m_markerColor; }
  void setMarkerWeight(int w) { m_markerWeight = w; }
  int markerWeight() const { return m_markerWeight; }
  void setHighLightColor(QColor c) { m_highlightColor = c; }
  QColor getHighLightColor() const { return m_highlightColor; }
  void setCurveHidden(bool h) { m_curveHidden = h; }
  bool isCurveHidden() const { return m_curveHidden; }
  void setCurveName(const QString& n) { m_curveName = n; }
  QString getCurveName() const { return m_curveName; }

  // Reading points.
  int size() const { return m_x.size(); }
  int numPoints() const { return m_y.size(); }
  // Inline, as the drawing reads them for every point.
  double xValue(int i) const { return (i >= 0 && i < m_x.size()) ? m_x[i] : -1.0; }
  double yValue(int i) const { return (i >= 0 && i < m_y.size()) ? m_y[i] : -1.0; }
  double stdXvalue(int i) const;
  double stdYvalue(int i) const;
  double yValueHist(int i, double lo, double hi) const;
  double yValueBottom(int i, double lo, double hi) const;
  double getIncrementOfCurve() const;
  // Half the step to the point before (to the next one for the first).
  double deltaHistogram(int i) const {
    const int n = m_x.size();
    if (n < 2) return 0.0;
    if (n == 2 || i == 0) return (m_x[1] - m_x[0]) * 0.5;
    const int j = i < n - 1 ? i : n - 1;
    return (m_x[j] - m_x[j - 1]) * 0.5;
  }
  void xDataRange(double& min, double& max, CGrapher::enScaleType type) const;
  void yDataRange(double& min, double& max, CGrapher::enScaleType type) const;
  void yDataRange(double& min, double& max, CGrapher::enScaleType type, double x1, double x2) const;
  int getIndexOfYmax() const;
  int getIndexOfYmin() const;
  int getNearestIndex(double x) const;
  double yValueFromXvalue(double x) const;
  bool locateDataPoint(double x, double y, int& index, double& xFound, double& yFound,
                       double& distance) const;
  bool areThereErrorBars() const;

  // Changing points.
  void addData(double x, double y);
  void addData(double x, double y, double bottom);
  void addCurveData(double x, double y, double bottom, double xError, double yError);
  void setErrorBarsIdx(int i, double xError, double yError);
  void setErrorBarsValue(double x, double xError, double yError);
  void setData(const double* x, const double* y, int n);
  void setData(const double* x, const double* y, const double* bottom, int n);
  // The same, keeping the arrays given (curves handed one array share it,
  // each has its own copy once it changes it). A curve that had no points
  // takes zeros, which must hold as many points, as its bottom.
  void setData(QVector<double> x, QVector<double> y, const QVector<double>& zeros);
  // counts: n pointers, each at one 32-bit count.
  void setDataUnsafe(const uint32_t* const* counts, int n, CGraph* graph);
  void addDataSafely(double x, double y, double bottom);
  bool removeData(int i);
  bool removeCurvePoint(double x);
  bool removeCurveXrange(double from, double to);
  void clearData();

  // Custom labels, keyed by point index.
  bool setCustomLabels(const QVector<QString>& texts);
  bool setCustomLabel(double x, const QString& text);
  int getLabelIndex(double x, const QString& text) const;
  CLabel* getCustomLabel(int key);
  bool delCustomLabel(double x, const QString& text);
  bool removeCurveLabel(double x, const QString& text);
  bool delCustomLabels();
  void setLabelColor(QColor color, double x);
  bool highLightMarker(double x, const QString& text, bool on);
  bool highLightMarkerClear();
  void setLabelsRotationAngle(double degrees);
  void setMarkerLabelState(CGrapher::enMarkerLabel state);
  bool setIntensityOfMaker(double x, int intensity);
  bool setIntensityOfMaker(const QVector<int>& intensities);
  int numCustomLabels() const { return m_customLabels.size(); }

  // Paint regions: stored only.
  int paintPartOfCurve(double from, double to, const QGradient& fill);
  void setRangeOfPaintOfPartOfCurve(double from, double to, int k);
  void setPaintOfPartOfCurve(const QGradient& fill, int k);
  bool removePaintRegion(int k);
  void removeAllPaintOfPartOfCurve();
  int numPaintRegions() const { return m_paintFrom.size(); }
  int paintFrom(int k) const { return m_paintFrom.value(k); }
  int paintTo(int k) const { return m_paintTo.value(k); }

  const QVector<double>& xs() const { return m_x; }
  const QVector<double>& ys() const { return m_y; }

 private:
  CGrapher::enLineType m_lineType = CGrapher::LT_None;
  QColor m_lineColor = QColor(0, 0, 0, 255);
  int m_lineWeight = 2;
  CGrapher::enMarkerType m_markerType = CGrapher::MT_FilledCircle;
  QColor m_markerColor = QColor(0, 0, 0, 255);
  QColor m_highlightColor;
  QVector<QColor> m_markerColors;
  int m_markerWeight = 3;
  QVector<double> m_x;
  QVector<double> m_y;
  // Empty while every bottom is 0, as for most curves (drawn from the
  // axis); else one per point. A spectrum plot holds some ten curves of
  // every channel: their bottoms of zeros would be a megabyte to fill.
  QVector<double> m_bottom;
  QVector<double> m_xError;
  QVector<double> m_yError;
  QMap<int, CLabel> m_customLabels;
  bool m_curveHidden = false;
  QString m_curveName;
  QVector<int> m_paintFrom;
  QVector<int> m_paintTo;
  QVector<QGradient> m_paintGradients;
};
