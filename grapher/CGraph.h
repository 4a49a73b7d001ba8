// One plot of a CGrapher: its place on the device, scales, axes, curves,
// labels, lines and tracers. A plain value class.
#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QLine>
#include <QLinearGradient>
#include <QMap>
#include <QPolygon>
#include <QSize>
#include <QStaticText>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QVector>
#include <vector>
#include <cstdint>

#include "CCurve.h"
#include "CGrapher.h"
#include "CLabel.h"
#include "GrapherMath.h"
#include "DataSkyline.h"

class QFontMetrics;
class QPainter;

struct CTracer {
  bool m_state = false;
  QColor m_colour = Qt::red;
  int m_curve = 0;
  // Kept as data, not as the pixel it was put at: a new layout (wider axis
  // labels while counts grow) must not move the tag to another channel.
  bool m_placed = false;
  double m_x = 0;
  // What the last draw showed.
  bool m_drawn = false;
  QString m_drawnText;
  int m_drawnPx = 0;
  CGrapher::enMarkerType m_markerType = CGrapher::MT_Circle;
  CLabel m_label;
};

class CGraph {
 public:
  CGraph();

  // Settings.
  void setGraphArea(double x, double width, double y, double height);
  void graphArea(double& x, double& width, double& y, double& height) const;
  void setFrame(bool on) { m_frame = on; }
  bool frame() const { return m_frame; }
  void setBox(bool on) { m_box = on; }
  bool box() const { return m_box; }
  void setHidden(bool h) { m_hidden = h; }
  bool Hidden() const { return m_hidden; }
  // The pixels of a picture width x height that this graph's background
  // paints opaque whatever else it draws, a pixel inside its edges; empty
  // when the background lets anything show through.
  QRect opaqueArea(int width, int height) const;
  void setAxisTitles(const QString& x, const QString& y);
  void setXAxisTitle(const QString& t) { m_xAxisTitle = t; }
  void setYAxisTitle(const QString& t) { m_yAxisTitle = t; }
  QString xAxisTitle() const { return m_xAxisTitle; }
  QString yAxisTitle() const { return m_yAxisTitle; }
  void setXTitleCentred(bool on) { m_xTitleCentred = on; }
  void setYTitleCentred(bool on) { m_yTitleCentred = on; }
  void addSecondaryYaxis(const QString& t) { m_secondaryYAxisTitle = t; }
  void setFollowXAxis(int g) { m_followXAxis = g; }
  int FollowXAxis() const { return m_followXAxis; }
  void setXAxisCrossing(bool on) { m_xAxisCrossing = on; }
  void setXAxisCrossingValue(double y) { m_xAxisCrossingValue = y; }
  void setXAxisFixScalePrecision(int d) { m_xFixPrecision = d; }
  void setYAxisFixScalePrecision(int d) { m_yFixPrecision = d; }
  void setXAxisDataFactor(double f) { m_xAxisDataFactor = f; }
  void setScale(double xMin, double xMax, double yMin, double yMax);
  void setXScale(double min, double max);
  void setYScale(double min, double max);
  void setXScaleAuto() { m_xScaleAuto = true; }
  void setYScaleAuto() { m_yScaleAuto = true; }
  double xScaleMin() const { return m_xScaleMin; }
  double xScaleMax() const { return m_xScaleMax; }
  double yScaleMin() const { return m_yScaleMin; }
  double yScaleMax() const { return m_yScaleMax; }
  bool xScaleAuto() const { return m_xScaleAuto; }
  bool yScaleAuto() const { return m_yScaleAuto; }
  void setXScaleType(CGrapher::enScaleType t) { m_xScaleType = t; }
  void setYScaleType(CGrapher::enScaleType t) { m_yScaleType = t; }
  CGrapher::enScaleType xScaleType() const { return m_xScaleType; }
  CGrapher::enScaleType yScaleType() const { return m_yScaleType; }
  void setXScaleTicks(int n) { m_numXTicks = n < 0 ? 0 : n; }
  void setYScaleTicks(int n) { m_numYTicks = n < 0 ? 0 : n; }
  int numXScaleTicks() const { return m_numXTicks; }
  int numYScaleTicks() const { return m_numYTicks; }
  void setXaxisType(CGrapher::xAxisType t) { m_xAxisType = t; }
  void setYaxisType(CGrapher::yAxisType t) { m_yAxisType = t; }
  void setXGrids(bool on) { m_xGrids = on; }
  bool getXGridsStatus() const { return m_xGrids; }
  void setYGrids(bool on) { m_yGrids = on; }
  bool getYGridsStatus() const { return m_yGrids; }
  void setGridsContrast(bool on) { m_lightGrids = on; }
  bool isGridOnLightContrast() const { return m_lightGrids; }
  void setGlobalMinMax(double mn, double mx) {
    m_globalMin = mn;
    m_globalMax = mx;
  }
  void setErrorBarWidth(int w) { m_errorBarWidth = w; }
  void setEnableVerticalMarkers(bool on) { m_verticalMarkersEnabled = on; }
  void setROIMarkerCurve(int c) { m_roiMarkerCurve = c; }
  void setZoomWindow(bool on) { m_zoomWindow = on; }
  bool getZoomWindow() const { return m_zoomWindow; }
  void setFontSize(int n);
  double xOffnGC() const { return m_xOffnGC; }
  bool isCurve(int curve) const { return m_curves.contains(curve); }
  QSize currentSize() const;
  const QStringList& xTickLabels() const { return m_xTickLabels; }
  // The texts written under the x ticks of the last draw.
  QStringList xTickTexts() const;
  const QStringList& yTickLabels() const { return m_yTickLabels; }
  // The y axis title as the last drawing showed it, and its type's size.
  const QString& shownYAxisTitle() const { return m_shownYAxisTitle; }
  qreal shownYAxisTitleSize() const { return m_shownYAxisTitleSize; }
  const QVector<double>& xTickValues() const { return m_xTickValues; }
  const QVector<double>& yTickValues() const { return m_yTickValues; }
  const QVector<double>& verticalMarkers() const { return m_verticalMarkers; }
  const QMap<double, QPolygon>& labelOutlines() const { return m_labelOutlines; }
  // The leaders drawn by the last curve pass from markers to their lifted
  // labels, on the plot.
  const QVector<QLine>& labelLeaders() const { return m_labelLeaders; }

  // Placeholders kept for callers: a graph has no smart markers or style sheet.
  void setStyleSheet() {}
  void getStyleSheet() {}
  void setupZoomWindow() {}
  void deleteSmartMaker(int, int) {}
  void deleteAllSmartMarkers(int) {}
  void setVerticalLineText(const QString&, int) {}
  void setVerticalLineTextBold(int) {}
  void removeVerticalLineText(int) {}
  void setLabelColor(const QString&, QColor) {}
  void setAllLabelFont(const QFont&) {}
  void removeLabel(const QString&) {}
  int addSmartMarker(int) { return 0; }
  int setSmartMakerIntensity(const QVector<int>&, int) { return 0; }
  int setSmartMakerColour(const QVector<QColor>&, int) { return 0; }

  // Coordinates.
  double xRange() const;
  double yRange() const;
  int nGC2WCx(double g) const;
  int nGC2WCy(double g) const;
  double WC2nGCx(int px) const;
  double WC2nGCy(int py) const;
  double WC2nPCx(int px) const;
  double WC2nPCy(int py) const;
  double DC2nPCx(double v) const;
  double DC2nPCy(double v) const;
  int DC2WCx(double v) const;
  int DC2WCy(double v) const;
  // DC2WCx and DC2WCy of the present layout and scales for loops over many
  // points: the same arithmetic, with what stays fixed worked out once.
  struct PixelMap {
    CGrapher::enScaleType xType, yType;
    double xMin, xSpan, xLead, xWidth, areaWidth, areaX, width;
    double yMin, ySpan, yLead, yHeight, areaHeight, areaY, height;
    // log10 of the minimums, for log scales.
    double xLogMin, yLogMin;
    // Inline: the curves call these once or twice per channel.
    int x(double v) const {
      const double nx = xType == CGrapher::ST_Linear ? (v - xMin) / xSpan
                                                     : normalised(xType, v, xMin, xSpan, xLogMin);
      return grapher::roundPixel(((xLead + nx * xWidth) * areaWidth + areaX) * width);
    }
    int y(double v) const {
      const double ny = yType == CGrapher::ST_Linear ? (v - yMin) / ySpan
                                                     : normalised(yType, v, yMin, ySpan, yLogMin);
      return grapher::roundPixel((1.0 - ((yLead + ny * yHeight) * areaHeight + areaY)) * height);
    }
    static double normalised(CGrapher::enScaleType type, double v, double min, double s,
                             double logMin);
  };
  PixelMap pixelMap() const;
  double WC2DCx(int px) const;
  double WC2DCy(int py) const;
  static void checkPlotRange(double& min, double& max, CGrapher::enScaleType type);
  void graphAreaWC(int& left, int& right, int& top, int& bottom) const;
  void dataArea(int& left, int& top, int& width, int& height) const;
  bool clicked(int x, int y) const;
  bool inDataArea(int x, int y) const;
  bool isXinDataArea(int x) const;
  bool inDataArea(int x, int y, double& xv, double& yv) const;
  bool inXAxisArea(int x, int y, double& xv) const;
  bool inYAxisArea(int x, int y, double& yv) const;
  int plotFontSize() const;
  int fontSize() const { return plotFontSize(); }

  // Frame, background, grid and lines.
  // With `paper`, a background of that colour alone is taken to be on the
  // device already, and only the frame is drawn.
  void drawBackground(QPainter* p, const QColor& paper = QColor());
  void drawFrame(QPainter* p);
  void drawBox(QPainter* p);
  static QColor getContrastedColor(QColor c);
  // The pen for a text at row y: contrasting with the background there (a
  // gradient runs from the top of the picture to its bottom).
  QColor textColourAt(double y) const;
  void drawGrid(QPainter* p, int x1, int y1, int x2, int y2);
  void drawVerticalMarkers(QPainter* p);
  void drawHorizontalLines(QPainter* p);
  int numHorizontalLines() const { return m_hLineValues.size(); }
  double horizontalLineYValue(int i) const;
  QColor horizontalLineColor(int i) const;
  CGrapher::enLineType horizontalLineStyle(int i) const;
  void paintZoomWindow(QPainter* p);

  // Ticks.
  void makeNiceTickValues(CGrapher::enScaleType type, double min, double max, int count,
                          QVector<double>& ticks, QStringList& labels) const;
  void makeNiceLinTickValues(double min, double max, int count, QVector<double>& ticks,
                             QStringList& labels) const;
  void makeNiceLogTickValues(double min, double max, int count, QVector<double>& ticks,
                             QStringList& labels) const;
  void makeNiceSqrtTickValues(double min, double max, int count, QVector<double>& ticks,
                              QStringList& labels) const;

  // Curve drawing.
  void drawLineCurve(CCurve* curve, QPainter* painter);
  void drawErrorBars(CCurve* curve, QPainter* painter);
  void drawHistCurve(CCurve* curve, QPainter* painter);

  // Free labels, indicators, horizontal lines.
  void addLabel(double x, double y, const QString& text, int key);
  int addLabel(double x, double y, const QString& text);
  void updateCurveLabel(const QString& text, int key);
  void setLabelColor(int key, QColor color);
  void setLabelRotationAngle(double degrees, int key);
  void setLabelFont(const QFont& font, int key);
  void setLabelsFontSize(int pointSize, int key);
  void setAllLabelsFontSize(int pointSize);
  bool removeLabel(int key);
  int removeCurveLabel(int key);
  void removeAllLabels() { m_labels.clear(); }
  void drawLabels(QPainter* painter);
  double inLabel(double px, double py) const;
  int numLabels() const { return m_labels.size(); }
  const CLabel* findLabel(int key) const;
  void addIndicator(double x, double y, const QString& name);
  void setIndicatorColor(const QString& name, QColor color);
  void removeIndicator(const QString& name);
  void removeAllIndicators() { m_indicators.clear(); }
  const QVector<CIndicator>& indicators() const { return m_indicators; }
  void setHorizontalLine(double y, QColor color, CGrapher::enLineType type);
  void setHorizontalLine(int index, double y, QColor color, CGrapher::enLineType type);
  void removeHorizontalLine(int index);
  void removeAllHorizontalLines();
  void setBackground(const QLinearGradient& g) { m_background = g; }
  const QLinearGradient& background() const { return m_background; }
  void setVerticalMarker(int pixelX);
  void removeAllVerticalLines() { m_verticalLines.clear(); }
  void removeCurves() { m_curves.clear(); }
  bool setCustomLabels(const QVector<QString>& texts, int curve);

  // Curves.
  CCurve* findCurve(int curve);
  const CCurve* findCurve(int curve) const;
  double xDataMin(int curve) const;
  double xDataMax(int curve) const;
  double xDataBinSize(int curve) const;
  double xData(int i, int curve) const;
  double yData(int i, int curve) const;
  bool removeCurveData(int i, int curve);
  int getIndexFromData(double x, int curve) const;
  void setCurveData(double* x, double* y, int n, int curve);
  void setCurveData(double* x, double* y, double* bottom, int n, int curve);
  void setCurveData(QVector<double> x, QVector<double> y, int curve);
  void setCurveDataUnsafe(const uint32_t* const* counts, int n, int curve);
  void addCurveData(double x, double y, int curve);
  void addCurveData(double x, double y, double bottom, int curve);
  void addCurveData(double x, double y, double bottom, double xError, double yError, int curve);
  void setErrorBarsIdx(int i, double xError, double yError, int curve);
  void setErrorBarsValue(double x, double xError, double yError, int curve);
  bool removeCurvePoint(double x, int curve);
  bool removeCurveXrange(double from, double to, int curve);
  void clearCurve(int curve);
  void clearCurves();
  void removeCurve(int curve);
  int getCurveSize(int curve);
  double getIncrementOfCurve(int curve);
  double getYvalueFromXvalue(double x, int curve);
  void getYminmax(double* min, double* max, int curve);
  void getYminmaxInRange(double* min, double* max, double x1, double x2, int curve);
  void getYminmaxInScale(double* min, double* max, int curve);
  void setLineType(CGrapher::enLineType t, int curve);
  void setLineColor(QColor c, int curve);
  void setMarkerType(CGrapher::enMarkerType t, int curve);
  void setMarkerColor(QColor c, int curve);
  void setLineAttribute(CGrapher::enLineType t, QColor c, int weight, int curve);
  void setMarkerAttribute(CGrapher::enMarkerType t, QColor c, int weight, int curve);
  int lineType(int curve);
  QColor lineColor(int curve);
  int lineWeight(int curve);
  int markerType(int curve);
  QColor markerColor(int curve);
  int markerWeight(int curve);
  void setHighLightColor(QColor c, int curve);
  void setCurveHidden(bool h, int curve);
  bool isCurveHidden(int curve);
  void setCurveName(const QString& name, int curve);
  QString getCurveName(int curve);
  void setMarkerLabel(CGrapher::enMarkerLabel state, int curve);
  void setMarkerLabelsRotationAngle(double degrees, int curve);
  bool setIntensityOfMaker(double x, int intensity, int curve);
  bool setIntensityOfMaker(const QVector<int>& intensities, int curve);
  bool setCustomLabel(double x, const QString& text, int curve);
  void addLabelToCurve(double x, const QString& text, int curve);
  void delLabelFromCurve(double x, const QString& text, int curve);
  bool removeCurveLabel(double x, const QString& text, int curve);
  void setLabelColor(QColor c, double x, int curve);
  bool highLightMarker(double x, const QString& text, bool on, int curve);
  void highLightLabelClear(int curve);
  void clearLabelsFromCurve(int curve);
  void clearLabelsFromAllCurves();
  void removeAllPaintOfPartOfCurve(int curve);
  bool removePaintOfPartOfCurve(int k, int curve);
  bool highLightLabel(bool on, double x, const QString& text, int curve);
  int paintPartOfCurve(double from, double to, const QGradient& fill, int curve);
  void setRangeOfPaintOfPartOfCurve(double from, double to, int k, int curve);
  void setPaintOfPartOfCurve(const QGradient& fill, int k, int curve);
  void fillCurveData(double x1, double x2, int source, int target);
  void addLinkedCurveData(double x, int target, int source);
  void updateCurveLabel(double x, int label, int curve);
  void setXDataRange();
  void setYDataRange();
  void adjustXRange();
  bool locateDataPoint(int px, int py, int& curve, int& index, double& x, double& y,
                       int& distance) const;
  bool locateDataPointFromCurve(int px, int py, int curve, int& index, double& x, double& y,
                                int& distance) const;
  void verticalCursorData(int px, int curve, int& left, int& right, int& top, int& bottom,
                          int& index) const;

  // Markers.
  void drawMarkerCurve(CCurve* curve, QPainter* p);
  // A marker that is a line, not highlighted, goes to *lines instead when
  // lines is given, to be drawn with the others of its colour.
  void drawMarker(double x, double y, CCurve* curve, CGrapher::enMarkerType type, QPainter* p,
                  CLabel* label, QVector<QLine>* lines = nullptr);
  // The text a marker label shows for the point (x, y), by the label's type.
  QString markerLabelText(double x, double y, const CLabel& label) const;
  // Labels the last curve pass left out for want of room: the data x and
  // the pixel column of each, with its text.
  struct HiddenLabel {
    double x;
    int px;
    QString text;
  };
  const QVector<HiddenLabel>& hiddenLabels() const { return m_hiddenLabels; }
  // The texts of the left-out labels within a few pixels of column px.
  QStringList hiddenLabelsNear(int px) const;

  // Drawing pass.
  void draw(QPainter* p, int width, int height, CGraph* follow);
  // draw without the tracers; `paper` as drawBackground has it, for a
  // device that shows that colour wherever the graph lies.
  void drawPicture(QPainter* p, int width, int height, CGraph* follow,
                   const QColor& paper = QColor());
  void myDraw(QPainter* p, int width, int height, CGraph* follow);
  void repaint(QPainter* p, int width, int height, CGraph* follow);
  void update(QPainter* p, int width, int height, CGraph* follow);
  void drawGraphArea(QPainter* p, double width, double height, CGraph* follow);
  void drawCurves(QPainter* p);
  void drawAxes(QPainter* p);

  // Tracers.
  void enableTracer(bool on, CGrapher::enMarkerType marker, CGrapher::enMarkerLabel labelType,
                    int curve, int tracer);
  void setTracerState(bool on, int tracer);
  bool getTracerState(int tracer);
  void setTracerCurve(int curve, int tracer);
  int getTracerCurve(int tracer);
  void setTracerColour(QColor c, int tracer);
  QColor getTracerColour(int tracer);
  void setTracerLabel(const QString& text, int tracer);
  void setTracerRotationAngle(double degrees);
  double updateTracerPosition(double px, int tracer);
  // Puts the tracer on a data value as it stands, not on a pixel's.
  void placeTracer(double x, int tracer);
  double getTracerXpos(int tracer);
  double getTracerYpos(int tracer);
  void getTracerPos(double& x, double& y, int tracer);
  void drawTracers(QPainter* p);
  int numTracers() const { return m_tracers.size(); }
  // A tracer's tag as the last draw showed it: its text and the marker's
  // pixel column; false when it was not drawn.
  bool drawnTracer(int tracer, QString* text, int* px) const;

  // Vertical lines and lists.
  void setVerticalLine(double x, int line);
  void setVerticalLine(double x, double yMin, double yMax, int line);
  void setVerticalLineYMin(double y, int line);
  void setVerticalLineYMax(double y, int line);
  void setVerticalLineColor(QColor c, int line);
  void setVerticalLineType(CGrapher::enLineType t, int line);
  void setVerticalLineMarkerStyle(CGrapher::enMarkerType m, int line);
  void setVerticalLineLinkToCurve(CGrapher::enRelativeHeight mode, int line, int curve);
  void removeVerticalLine(int line);
  void drawVerticalLines(QPainter* p);
  void addVerticalLineList(const QVector<double>& xs, int list);
  void setVerticalLineListColor(QColor c, int list);
  void setVerticalLineListLinkToCurve(CGrapher::enRelativeHeight mode, int list, int curve);
  void removeVerticalLineList(int list);
  void removeAllVerticalLineLists() { m_verticalLineLists.clear(); }
  const QMap<int, CVerticalLine>& verticalLines() const { return m_verticalLines; }
  const QMap<int, QVector<CVerticalLine> >& verticalLineLists() const {
    return m_verticalLineLists;
  }

 private:
  void runHistogram(CCurve* c, QPainter* p, int s, int type);
  void runBand(CCurve* c, QPainter* p);
  void dataBox(int& xl, int& xr, int& yb, int& yt) const;
  // Places and draws one marker label whose anchor is (ax, ly); false when
  // it found no free room inside the data area and was left out.
  // leaderFrom: the pixel row of the marker's top, where a leader to a
  // lifted label starts (-1: none).
  bool placeMarkerLabel(double x, double y, int px, int ly, CCurve* curve, QPainter* p,
                        CLabel* label, int leaderFrom = -1);
  // Places the labels the curves' markers left for after the curves, the
  // most important first, and paints them with their leaders.
  void placeCurveLabels(QPainter* p);
  // Fewer ticks where their labels would not fit the axis side by side.
  void fitTicksToArea(QPainter* p, const QFontMetrics& fm, bool followed);
  // The x tick labels: the decimals the present ticks need, at most the
  // axis' precision, and one tick written with them.
  int xTickDecimals() const;
  QString xTickText(double v, int decimals) const;
  // At most room of the ticks, evenly spaced, zero and symmetry kept.
  static void thinTicks(QVector<double>& values, QStringList& labels, int room);

  struct PendingLabel {
    double x;
    double y;
    int px;
    int ly;
    int leaderFrom;
    CCurve* curve;
    CLabel* label;
  };
  // A label placed and waiting to be painted: the curve pass paints all
  // leaders first, then all labels over them.
  struct PlacedLabel {
    QTransform transform;  // the painter's, turned as the label is
    QRect box;
    QBrush fill;
    // The fill over fillArea as the plot lies (the background's), or over
    // the box as the label is turned.
    bool fillOnPlot = false;
    QPolygon fillArea;
    QColor textColour;
    QStaticText line;  // one line of text, at textAt
    QString lines;     // or several, in the box
    QPoint textAt;
    // The line as drawn on a transparent picture, its top left at
    // textAt + pictureAt, for a painter that paints pixels unturned.
    QImage picture;
    QPoint pictureAt;
    bool hasLeader = false;
    QLine leader;              // on the plot, from the marker to the label
    QTransform plotTransform;  // the painter's own
    QColor leaderColour;
  };
  void paintPlacedLabel(QPainter* p, const PlacedLabel& l, bool withLeader);
  void paintLeader(QPainter* p, const PlacedLabel& l);
  // The leaders of the labels, those of one colour in a row drawn as one.
  void paintLeaders(QPainter* p, const QVector<PlacedLabel>& labels);

  int m_minFontSize = 4;
  int m_maxFontSize = 14;
  double m_areaX = 0;
  double m_areaY = 0;
  double m_areaWidth = 1;
  double m_areaHeight = 1;
  double m_topMarginLines = 2.0;
  double m_rightMarginChars = 2.0;
  double m_width = 0;
  double m_height = 0;
  double m_xPadnGC = 0;
  double m_yPadnGC = 0;
  double m_xOffnGC = 0;
  double m_yOffnGC = 0;
  double m_dataWidthnGC = 0;
  double m_dataHeightnGC = 0;
  bool m_frame = true;
  bool m_box = true;
  bool m_hidden = false;
  QMap<int, CTracer> m_tracers;
  int m_followXAxis = -1;
  double m_xScaleMin = 0;
  double m_xScaleMax = 1;
  double m_yScaleMin = 0;
  double m_yScaleMax = 1;
  double m_globalMin = 0;
  double m_globalMax = 0;
  bool m_xScaleAuto = true;
  bool m_yScaleAuto = true;
  CGrapher::enScaleType m_xScaleType = CGrapher::ST_Linear;
  CGrapher::enScaleType m_yScaleType = CGrapher::ST_Linear;
  CGrapher::xAxisType m_xAxisType = CGrapher::XA_Fixed;
  CGrapher::yAxisType m_yAxisType = CGrapher::YA_Fixed;
  QString m_xAxisTitle = QStringLiteral("x-axis");
  QString m_yAxisTitle = QStringLiteral("y-axis");
  QString m_shownYAxisTitle;
  qreal m_shownYAxisTitleSize = 0;
  int m_numXTicks = 5;
  int m_numYTicks = 5;
  int m_xFixPrecision = -1;
  int m_yFixPrecision = -1;
  bool m_xAxisCrossing = false;
  bool m_xTitleCentred = true;
  bool m_xGrids = false;
  bool m_yTitleCentred = true;
  bool m_yGrids = false;
  bool m_lightGrids = false;
  double m_xAxisCrossingValue = 0;
  double m_xAxisDataFactor = 1.0;
  QVector<double> m_xTickValues;
  QVector<double> m_yTickValues;
  QStringList m_xTickLabels;
  QStringList m_yTickLabels;
  QMap<int, CCurve> m_curves;
  // The zero bottoms that curves set from arrays share.
  QVector<double> m_zeros;
  bool m_verticalMarkersEnabled = false;
  QVector<double> m_verticalMarkers;
  QMap<int, CVerticalLine> m_verticalLines;
  QMap<int, QVector<CVerticalLine> > m_verticalLineLists;
  QMap<int, CLabel> m_labels;
  QVector<CIndicator> m_indicators;
  QVector<double> m_hLineValues;
  QVector<QColor> m_hLineColors;
  QVector<CGrapher::enLineType> m_hLineTypes;
  QString m_secondaryYAxisTitle;
  QLinearGradient m_background;
  int m_errorBarWidth = 1;
  QMap<double, QPolygon> m_pendingLabelOutlines;
  // The same in x order with their bounding boxes, for the placing pass to
  // look through.
  struct PlacedOutline {
    double x;
    QPolygon outline;
    QRect bounds;
    bool axis = false;  // the outline an upright rectangle, l, t to r, b
    int l = 0, t = 0, r = 0, b = 0;
  };
  std::vector<PlacedOutline> m_placedOutlines;
  QMap<double, QPolygon> m_labelOutlines;
  // Label texts measured and laid out once for the font and device they
  // were drawn with; a redraw at another scale finds them ready.
  struct TextShape {
    QSize size;
    QStaticText text;  // laid out when laid is set, by laidOutText
    bool laid = false;
    // The text drawn in pictureColour, cut to its pixels; see PlacedLabel.
    QImage picture;
    QPoint pictureAt;
    QRgb pictureColour = 0;
    int placed = 0;  // times a label of it was placed
  };
  // The text measured; and laid out, into its shape, for a label that is drawn.
  TextShape& textShape(QPainter* p, const QString& text);
  const QStaticText& laidOutText(QPainter* p, const QString& text, TextShape& shape);
  // fontMetrics().horizontalAdvance of the painter's font, kept: the tick
  // labels are measured several times for every frame.
  int textAdvance(QPainter* p, const QString& text);
  static QImage textPicture(const QStaticText& text, const QFont& font, const QColor& colour,
                            QPoint* at);
  // One set for each font and device resolution: the kept picture's labels
  // and the cursor's tag are drawn by painters of different fonts, and one
  // set for both was thrown away twice a frame.
  struct TextShapes {
    QFont font;
    int dpiX = -1, dpiY = -1;
    QHash<QString, TextShape> shapes;
    QHash<QString, int> advances;
  };
  TextShapes& textShapes(QPainter* p);
  QVector<TextShapes> m_textShapeSets;  // the one last used first
  // The top of the data the pass drew, which its marker labels stand above.
  grapher::DataSkyline m_dataSkyline;
  void buildDataSkyline();
  // While a curve pass runs, marker labels wait here to be placed by priority.
  bool m_deferLabels = false;
  bool m_collectLabels = false;
  QVector<PendingLabel> m_pendingLabels;
  QVector<PlacedLabel> m_placedLabels;
  QVector<QLine> m_labelLeaders;
  QVector<HiddenLabel> m_hiddenLabels;
  int m_roiMarkerCurve = -1;
  bool m_zoomWindow = false;
};
