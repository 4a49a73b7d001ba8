// The plot object of every plot widget: graphs addressed by graph index,
// drawn into any QPainter, with a cached picture of the still layer.
#pragma once

#include <QColor>
#include <QFont>
#include <QGradient>
#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <memory>

class QPainter;
class CGraph;

class CGrapher {
 public:
  // Callers may pass any number where these are expected (unknown ones are
  // ignored): an underlying type makes every int a value of the enum.
  enum enScaleType : int { ST_Linear = 0, ST_Log = 1, ST_Sqrt = 2 };
  enum enLineType : int {
    LT_None = 0,
    LT_Solid = 1,
    LT_Dotted = 2,
    LT_Histogram = 3,
    LT_FilledHistogram = 4,
    LT_FilledBand = 5
  };
  enum enMarkerType : int {
    MT_None = 0,
    MT_Dot = 1,
    MT_Plus = 2,
    MT_Cross = 3,
    MT_Square = 4,
    MT_Circle = 5,
    MT_FilledSquare = 6,
    MT_FilledCircle = 7,
    MT_TriangleUp = 8,
    MT_TriangleDown = 9,
    MT_Arrow = 10,
    MT_Blank = 11,
    MT_LineFromBottom = 12,
    MT_LineFromTop = 13,
    MT_FullLine = 14
  };
  // Bit flags; combine with bitwise or.
  enum enMarkerLabel : int {
    ML_NoText = 1,
    ML_XY = 2,
    ML_X = 4,
    ML_Y = 8,
    ML_Highlighted = 16,
    ML_Text = 32
  };
  enum xAxisType : int { XA_Fixed = 0, XA_Scientific = 1 };
  enum yAxisType : int { YA_Fixed = 0, YA_Scientific = 1 };
  enum enRelativeHeight : int { RH_Below = 1, RH_Above = 2 };

  CGrapher();
  ~CGrapher();
  CGrapher(const CGrapher&) = delete;
  CGrapher& operator=(const CGrapher&) = delete;
  // A grapher of the same graphs, to draw a picture of on another thread
  // while this one goes on: their data are shared until either side
  // changes them, and the picture this one keeps is not copied.
  std::unique_ptr<CGrapher> pictureCopy() const;

  // Object, lookup and drawing.
  CGraph* findGraph(int graph);
  const CGraph* findGraph(int graph) const;
  void removeGraph(int graph);
  void draw(QPainter* p, int width, int height);
  // The plot as a picture for a page or a file: what draw draws, without
  // what only serves the pointer (the cursors and their tags).
  // With `paper`, the device shows that colour all over: the first graph's
  // background of that colour is not painted again.
  void drawPicture(QPainter* p, int width, int height, const QColor& paper = QColor());
  void myDraw(QPainter* p, int width, int height, bool flag = false);
  void replot(int graph = 0);
  void setIsNotNew();
  int clickedIn(int x, int y) const;
  void setVerticalMarker(int x, int y);
  bool locateDataPoint(int x, int y, int& graph, int& curve, int& index, double& xv, double& yv,
                       int& distance);

  // Lookup members: a missing graph is not created. The curve attribute
  // getters are not const: on a graph that exists they create the curve
  // they name, as every curve getter of a graph does.
  void graphArea(double& x, double& width, double& y, double& height, int graph) const;
  void graphAreaWC(int& left, int& right, int& top, int& bottom, int graph) const;
  QSize getGraphSize(int graph) const;
  bool frame(int graph) const;
  bool box(int graph) const;
  QString xAxisTitle(int graph) const;
  QString yAxisTitle(int graph) const;
  double xScaleMin(int graph) const;
  double xScaleMax(int graph) const;
  double yScaleMin(int graph) const;
  double yScaleMax(int graph) const;
  bool yScaleAuto(int graph) const;
  enScaleType yScaleType(int graph) const;
  int numXScaleTicks(int graph) const;
  int numYScaleTicks(int graph) const;
  bool isXGridsOn(int graph) const;
  bool isYGridsOn(int graph) const;
  bool isGridsOnLight(int graph) const;
  bool removeCurveData(int i, int curve, int graph);
  double xDataMin(int curve, int graph) const;
  double xDataMax(int curve, int graph) const;
  double xDataBinSize(int curve, int graph) const;
  double xData(int i, int curve, int graph) const;
  double yData(int i, int curve, int graph) const;
  int getIndexFromData(double x, int curve, int graph) const;
  int lineType(int curve, int graph);
  int lineWeight(int curve, int graph);
  int markerType(int curve, int graph);
  int markerWeight(int curve, int graph);
  QColor lineColor(int curve, int graph);
  QColor markerColor(int curve, int graph);
  void dataArea(int& left, int& top, int& width, int& height, int graph) const;
  bool inDataArea(int x, int y, int graph) const;
  bool inDataArea(int x, int y, double& xv, double& yv, int graph) const;
  bool isXinDataArea(int x, int graph) const;
  bool inXAxisArea(int x, int y, double& v, int graph) const;
  bool inYAxisArea(int x, int y, double& v, int graph) const;
  int numHorizontalLines(int graph) const;
  double horizontalLineYValue(int i, int graph) const;
  QColor horizontalLineColor(int i, int graph) const;
  void removeHorizontalLine(int i, int graph);
  int fontSize(int graph) const;
  void verticalCursorData(int px, int graph, int curve, int& left, int& right, int& top,
                          int& bottom, int& index) const;
  int DC2WCx(double x, int graph) const;
  double WC2DCx(int px, int graph) const;
  double WC2DCy(int py, int graph) const;
  bool locateDataPoint(int x, int y, int graph, int& curve, double& xv, double& yv) const;
  int locateDataPointFromCurve(int x, int y, int graph, int curve, int& index, double& xv,
                               double& yv, int& distance) const;

  // Index access: a missing graph is created with defaults.
  void setCurveData(double* x, double* y, int n, int curve, int graph);
  void setCurveData(double* x, double* y, double* bottom, int n, int curve, int graph);
  // The points' arrays taken as they are: curves given one array share it
  // until one of them changes, so that the curves of a spectrum's channels
  // need one array of channel positions, not one each.
  void setCurveData(QVector<double> x, QVector<double> y, int curve, int graph);
  void setCurveDataUnsafe(const uint32_t* const* data, int n, int curve, int graph);
  void addCurveData(double x, double y, int curve, int graph);
  void addCurveData(double x, double y, double bottom, int curve, int graph);
  void addCurveData(double x, double y, double bottom, double xError, double yError, int curve,
                    int graph);
  void addLinkedCurveData(double x, int target, int curve, int graph);
  void fillCurveData(double x1, double x2, int a, int b, int graph);
  bool removeCurvePoint(double x, int curve, int graph);
  bool removeCurveXrange(double x1, double x2, int curve, int graph);
  void clearCurve(int curve, int graph);
  void removeCurve(int curve, int graph);
  bool isCurve(int curve, int graph);
  int getCurveSize(int curve, int graph);
  double getIncrementOfCurve(int curve, int graph);
  double getYvalueFromXvalue(double x, int curve, int graph);
  void getYminmax(double* min, double* max, int curve, int graph);
  void getYminmaxInRange(double* min, double* max, double x1, double x2, int curve, int graph);
  void getYminmaxInScale(double* min, double* max, int curve, int graph);

  void setLineType(enLineType t, int curve, int graph);
  void setLineColor(QColor c, int curve, int graph);
  void setMarkerType(enMarkerType t, int curve, int graph);
  void setMarkerColor(QColor c, int curve, int graph);
  void setMarkerLabel(enMarkerLabel state, int curve, int graph);
  void setHighLightColor(QColor c, int curve, int graph);
  void setCurveHidden(bool hidden, int curve, int graph);
  bool isCurveHidden(int curve, int graph);
  void setCurveName(QString name, int curve, int graph);
  QString getCurveName(int curve, int graph);
  void setErrorBarsValue(double x, double xError, double yError, int curve, int graph);
  void setErrorBarsIdx(int i, double xError, double yError, int curve, int graph);
  void setErrorBarWidth(int width, int graph);

  void addCustomLabel(QString text, double x, int curve, int graph);
  void delCustomLabel(QString text, double x, int curve, int graph);
  void delCustomLabels(int curve, int graph);
  void delCustomLabelsFromGraph(int graph);
  bool setCustomLabels(QVector<QString> texts, int curve, int graph);
  bool setCustomLabel(double x, QString text, int curve, int graph);
  void updateCurveLabel(double x, int label, int curve, int graph);
  void updateCurveLabel(QString text, int label, int graph);
  int removeCurveLabel(int label, int graph);
  bool removeCurveLabel(double x, QString& text, int curve, int graph);
  bool highLightLabel(bool on, double x, QString text, int curve, int graph);
  void highLightLabelClear(int curve, int graph);
  bool highLightMarker(double x, QString& text, bool on, int curve, int graph);
  void setLabelColor(QColor c, double x, int curve, int graph);
  bool setIntensityOfMaker(QVector<int> intensities, int curve, int graph);
  bool setIntensityOfMaker(double x, int intensity, int curve, int graph);
  void setMarkerLabelRotationAngle(double degrees, int curve, int graph);

  int paintPartOfCurve(double x1, double x2, QGradient fill, int curve, int graph);
  void setRangeOfPaintOfPartOfCurve(double x1, double x2, int region, int curve, int graph);
  void setPaintOfPartOfCurve(QGradient fill, int region, int curve, int graph);
  bool removePaintOfPartOfCurve(int region, int curve, int graph);
  void removeAllPaintOfPartOfCurve(int curve, int graph);

  int addLabel(double x, double y, QString text, int graph);
  void addLabel(double x, double y, QString text, int label, int graph);
  void setLabelColor(int label, QColor c, int graph);
  void setLabelFont(QFont f, int label, int graph);
  void setLabelFontSize(int size, int label, int graph);
  void setLabelRotationAngle(double degrees, int label, int graph);
  bool removeLabel(int label, int graph);
  double inLabel(double x, double y, int graph);
  // The marker labels the last draw left out for want of room near pixel
  // column x (empty when every label found its place).
  QStringList hiddenLabelsNear(int x, int graph) const;
  // Priorities of a curve's custom labels, in the order of setCustomLabels.
  bool setCustomLabelPriorities(const QVector<double>& priorities, int curve, int graph);

  void setVerticalLineLinkToCurve(enRelativeHeight mode, int line, int curve, int graph);
  void removeAllVerticalLines(int graph);
  void addVerticalLineList(QVector<double> xs, int list, int graph);
  void setVerticalLineListLinkToCurve(enRelativeHeight mode, int list, int curve, int graph);
  void setVerticalLineListColor(QColor c, int list, int graph);
  void removeVerticalLineList(int list, int graph);
  void removeAllVerticalLineLists(int graph);
  void removeAllHorizontalLines(int graph);

  void enableTracer(bool on, enMarkerType marker, enMarkerLabel labelType, int curve, int tracer,
                    int graph);
  double updateTracer(double px, int tracer, int graph);
  void placeTracer(double x, int tracer, int graph);
  void setTracerState(bool on, int tracer, int graph);
  bool getTracerState(int tracer, int graph);
  void setTracerCurve(int curve, int tracer, int graph);
  int getTracerCurve(int tracer, int graph);
  void setTracerColour(QColor c, int tracer, int graph);
  QColor getTracerColour(int tracer, int graph);
  double getTracerXpos(int tracer, int graph);
  double getTracerYpos(int tracer, int graph);
  void getTracerPos(double& x, double& y, int tracer, int graph);
  // The tracer's tag as last drawn: its text and the marker's pixel column.
  bool drawnTracer(int tracer, int graph, QString* text, int* px);
  void setTracerRotationAngle(double degrees, int graph);
  void setTracerLabel(QString text, int tracer, int graph);

  int addSmartMarker(int marker, int graph);
  void deleteSmartMaker(int a, int b, int graph);
  void deleteAllSmartMarkers(int a, int graph);
  int setSmartMakerIntensity(QVector<int> intensities, int a, int graph);
  int setSmartMakerColour(QVector<QColor> colours, int a, int graph);

  void setBackground(QColor top, QColor bottom, int graph);
  void addSecondaryYaxis(QString title, int graph);
  void setScale(double xMin, double xMax, double yMin, double yMax, int graph);
  void enableZoomWindow(bool on, int graph);
  void setROIMarkerCurve(int curve, int graph);
  int DC2WCy(double y, int graph);
  bool isHidden(int graph);
  bool xScaleAuto(int graph);
  enScaleType xScaleType(int graph);

  // Copy, change and store.
  void setGraphArea(double x, double width, double y, double height, int graph);
  void setHidden(bool hidden, int graph);
  void setFrame(bool on, int graph);
  void setBox(bool on, int graph);
  void setFontSize(int size, int graph);
  void setAxisTitles(QString x, QString y, int graph);
  void setXAxisTitle(QString title, int graph);
  void setYAxisTitle(QString title, int graph);
  void setXAxisTitleCentered(int graph);
  void setXAxisTitleRight(int graph);
  void setYAxisTitleCentered(int graph);
  void setYAxisTitleTop(int graph);
  void setFollowXAxis(int followed, int graph);
  void setXAxisCrossing(bool on, int graph);
  void setXAxisCrossingValue(double y, int graph);
  void setXAxisFixPrecsion(int digits, int graph);
  void setYAxisFixPrecsion(int digits, int graph);
  void setXAxisDataFactor(double factor, int graph);
  void setXaxisType(xAxisType t, int graph);
  void setYaxisType(yAxisType t, int graph);
  void setXScale(double min, double max, int graph);
  void setXScaleAuto(int graph);
  void setXScaleType(enScaleType t, int graph);
  void setYScale(double min, double max, int graph);
  void setYScaleAuto(int graph);
  void setYScaleType(enScaleType t, int graph);
  void setXScaleTicks(int n, int graph);
  void setYScaleTicks(int n, int graph);
  void setXGrids(bool on, int graph);
  void setYGrids(bool on, int graph);
  void setLightGrids(bool on, int graph);
  void setEnableVerticalMarkers(bool on, int graph);
  void clearGraph(int graph);
  void setLineAttribute(enLineType t, QColor c, int weight, int curve, int graph);
  void setMarkerAttribute(enMarkerType t, QColor c, int weight, int curve, int graph);
  void setHorizontalLine(double y, QColor c, enLineType t, int graph);
  void setHorizontalLine(int i, double y, QColor c, enLineType t, int graph);
  void setVerticalLine(double x, int line, int graph);
  void setVerticalLine(double x, double yMin, double yMax, int line, int graph);
  void setVerticalLineYMin(double y, int line, int graph);
  void setVerticalLineYMax(double y, int line, int graph);
  void setVerticalLineColor(QColor c, int line, int graph);
  void setVerticalLineType(enLineType t, int line, int graph);
  void setMarkerStyle(enMarkerType m, int line, int graph);
  void removeVerticalLine(int line, int graph);
  void removeAllLabels(int graph);
  void addIndicator(double x, double y, QString name, int graph);
  void setIndicatorColor(QString name, QColor c, int graph);
  void removeIndicator(QString name, int graph);
  void removeAllIndicators(int graph);

 private:
  CGraph& at(int graph);

  QMap<int, CGraph> m_graphs;
  bool m_isNew = true;
  QImage m_picture;  // what myDraw drew last
  bool m_pictureKept = false;
};
