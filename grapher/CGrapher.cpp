/*
 * Holds a set of graphs, each under a number, paints them into one picture and passes calls made
 * with a graph number on to the graph it names. Calls reach a graph in one of two ways: through
 * findGraph, which gives null for an unknown number so that the method answers with a fallback, or
 * through at, which creates the graph. myDraw keeps what the graphs paint in m_picture and lays
 * their update drawing over it on the caller's painter. The flags m_isNew and m_pictureKept decide
 * together whether the next myDraw may show that picture again or must repaint it. A change that
 * has to show at once must therefore clear m_pictureKept, as replot does.
 */
#include "CGrapher.h"

#include <QPainter>
#include <QRegion>

#include "CGraph.h"

CGrapher::CGrapher() = default;
CGrapher::~CGrapher() = default;

// Only the graphs go over to the copy. The kept picture and its two flags start as in any new
// CGrapher, so the copy's first myDraw finds no picture of the asked size and paints one of its
// own.
std::unique_ptr<CGrapher> CGrapher::pictureCopy() const {
  auto copy = std::make_unique<CGrapher>();
  // This assignment shares the container's data and copies no graph yet; Qt would put the copying
  // off until one side writes. The detach below makes it happen here, in the calling thread,
  // before the copy is handed over.
  copy->m_graphs = m_graphs;
  // Graphs of its own from here: the other thread's drawing writes in them.
  copy->m_graphs.detach();
  return copy;
}

// Creates a default graph when the number is unknown, because operator[] of a Qt container inserts
// what it does not find. So a setter may be the first call ever made for a graph, and a question
// asked through at leaves a graph behind too.
CGraph& CGrapher::at(int graph) { return m_graphs[graph]; }

// The pointer leads into the container itself: it is good only until a graph is added or removed,
// so fetch it anew instead of storing it. An unknown number gives null and creates nothing.
CGraph* CGrapher::findGraph(int graph) {
  auto it = m_graphs.find(graph);
  return it == m_graphs.end() ? nullptr : &it.value();
}

// Const methods get this overload. constFind never detaches, so a mere question does not copy
// graphs that are still shared with another container.
const CGraph* CGrapher::findGraph(int graph) const {
  auto it = m_graphs.constFind(graph);
  return it == m_graphs.constEnd() ? nullptr : &it.value();
}

// An unknown number is ignored. Graphs that followed the x axis of the removed one keep its
// number; the drawing loops then find no such graph and pass null as the followed one.
void CGrapher::removeGraph(int graph) { m_graphs.remove(graph); }

void CGrapher::draw(QPainter* p, int width, int height) {
  for (auto it = m_graphs.begin(); it != m_graphs.end(); ++it) {
    if (it->Hidden()) continue;
    // The followed graph is looked up by number at each drawing, and null is passed when there is
    // none. It has to be findGraph here: at could insert a graph into the container while the loop
    // is walking it.
    it->draw(p, width, height, findGraph(it->FollowXAxis()));
  }
}

void CGrapher::drawPicture(QPainter* p, int width, int height, const QColor& paper) {
  // Only the first graph finds the paper bare: the others may lie where an
  // earlier one has drawn.
  bool first = true;
  for (auto it = m_graphs.begin(); it != m_graphs.end(); ++it) {
    if (it->Hidden()) continue;
    // Later graphs get an invalid QColor, which stands for a paper that is not known to be bare.
    it->drawPicture(p, width, height, findGraph(it->FollowXAxis()), first ? paper : QColor());
    // Reached only after a visible graph. With graphs 0, 1 and 2 and graph 0 hidden, the paper
    // goes to graph 1, because the skipped one has drawn nothing.
    first = false;
  }
}

// Runs in two layers: repaint and the zoom window go into the kept picture, update goes straight
// onto p. The last argument has no name and has no effect.
void CGrapher::myDraw(QPainter* p, int width, int height, bool) {
  // A QImage without width or height is a null image that no painter can open, so such sizes leave
  // before the picture is touched.
  if (width <= 0 || height <= 0) return;
  // These hints belong to p alone, and stay set on it after the return. They hold for laying down
  // the picture and for the update calls; the painter opened on m_picture below starts with Qt's
  // default hints.
  p->setRenderHint(QPainter::Antialiasing, true);
  p->setRenderHint(QPainter::SmoothPixmapTransform, true);
  // What the graphs' backgrounds paint opaque is painted over whatever lay
  // in the picture; only the rest is cleared first, so that parts no graph
  // covers show what lies below. The picture is blended whole: on opaque
  // pixels that is a copy, and quicker than Qt's copy of a part.
  const QRect whole(0, 0, width, height);
  QRegion opaque;
  for (auto it = m_graphs.constBegin(); it != m_graphs.constEnd(); ++it)
    opaque += it->opaqueArea(width, height) & whole;
  // The part that must be cleared by hand. In a picture of 800 by 600 with one graph opaque over
  // the left 400 columns, rest is the single rectangle of 400 by 600 at x = 400; if the graphs
  // cover everything it is empty and nothing gets cleared.
  const QRegion rest = QRegion(whole) - opaque;
  // The picture is an image of the grapher's own, not a pixmap of the
  // shared cache: the graphs' fills are written straight into its pixels
  // (grapher::fillRects), and no other picture put in the cache pushes it out.
  const QSize size(width, height);
  // The picture is reused only if all three agree: setIsNotNew has been called, nothing has
  // dropped the picture since it was painted, and the size is the same. Any one of them failing
  // leads to a full repaint of every visible graph.
  if (m_isNew || !m_pictureKept || m_picture.size() != size) {
    if (m_picture.size() == size) {
      // Painted over in place: no new full-size buffer (and its page
      // faults) per frame.
      QPainter clear(&m_picture);
      // With the default mode a transparent fill is blended over the old pixels and changes
      // nothing. Source mode replaces them, so the last frame really goes from the uncovered
      // parts.
      clear.setCompositionMode(QPainter::CompositionMode_Source);
      for (const QRect& r : rest) clear.fillRect(r, Qt::transparent);
    } else {
      m_picture = QImage(size, QImage::Format_ARGB32_Premultiplied);
      // A new QImage starts with undefined pixels, so here the whole of it is filled and not just
      // rest.
      m_picture.fill(Qt::transparent);
    }
    {
      // The inner block ends this painter before m_picture is drawn onto p. The clearing painter
      // above has likewise ended with its own block, since an image can have only one active
      // painter at a time.
      QPainter pp(&m_picture);
      for (auto it = m_graphs.begin(); it != m_graphs.end(); ++it) {
        if (it->Hidden()) continue;
        it->repaint(&pp, width, height, findGraph(it->FollowXAxis()));
        // Painted into the kept picture right after its own graph, so it comes back with a reused
        // picture, and graphs later in the loop are painted after it.
        if (it->getZoomWindow()) it->paintZoomWindow(&pp);
      }
    }
    // From here a later call may reuse the picture, provided setIsNotNew has been called. m_isNew
    // itself is left as it was: after setIsNotNew and then replot, the next call repaints and the
    // one after it, at the same size, reuses.
    m_pictureKept = true;
  } else {
    // One setIsNotNew pays for one reuse. Having shown the old picture, the flag goes back, and
    // the next myDraw repaints unless setIsNotNew is called again.
    m_isNew = true;
  }
  // The target rectangle has the size of the picture, so no scaling takes place. Transparent
  // pixels let through what p already held.
  p->drawImage(whole, m_picture);
  for (auto it = m_graphs.begin(); it != m_graphs.end(); ++it) {
    if (it->Hidden()) continue;
    // Drawn on p and not in m_picture, so it must run on every call, after a reuse as well as
    // after a repaint, and it leaves no trace in the kept picture.
    it->update(p, width, height, findGraph(it->FollowXAxis()));
  }
}

// The graph number is ignored: all graphs share one picture, so it is dropped for all of them.
// Nothing is drawn here; the repaint comes with the next myDraw.
void CGrapher::replot(int) { m_pictureKept = false; }
// Asks for the kept picture to be shown again at the next myDraw. It is a request only: a dropped
// picture or a new size still brings a repaint.
void CGrapher::setIsNotNew() { m_isNew = false; }

// Where graphs overlap, the first one in the container's order that reports the hit wins. -1 means
// that no graph was hit, so callers must test for it before using the result as a graph number.
int CGrapher::clickedIn(int x, int y) const {
  for (auto it = m_graphs.constBegin(); it != m_graphs.constEnd(); ++it)
    if (it->clicked(x, y)) return it.key();
  return -1;
}

// Unlike clickedIn this does not stop at the first hit: each graph under the point gets the
// marker. The y only serves to find the graphs; the marker takes x alone.
void CGrapher::setVerticalMarker(int x, int y) {
  for (auto it = m_graphs.begin(); it != m_graphs.end(); ++it)
    if (it->clicked(x, y)) it->setVerticalMarker(x);
}

bool CGrapher::locateDataPoint(int x, int y, int& graph, int& curve, int& index, double& xv,
                               double& yv, int& distance) {
  graph = clickedIn(x, y);
  // On a miss graph is -1 and the other results keep whatever the caller had in them.
  if (graph == -1) return false;
  // The number has just come from the container, so the [] finds the graph and cannot create one.
  return m_graphs[graph].locateDataPoint(x, y, curve, index, xv, yv, distance);
}

// ---------------------------------------------------------------- lookup

#define LOOKUP(expr, missing) \
  auto* g = findGraph(graph); \
  if (!g) return missing;     \
  return g->expr

// Written out because LOOKUP can only return a fallback value, while here the results go through
// references. They are zeroed for an unknown graph so that the caller never reads unset numbers.
void CGrapher::graphArea(double& x, double& width, double& y, double& height, int graph) const {
  const CGraph* g = findGraph(graph);
  if (!g) {
    x = width = y = height = 0.0;
    return;
  }
  g->graphArea(x, width, y, height);
}

void CGrapher::graphAreaWC(int& left, int& right, int& top, int& bottom, int graph) const {
  const CGraph* g = findGraph(graph);
  if (!g) {
    left = right = top = bottom = 0;
    return;
  }
  g->graphAreaWC(left, right, top, bottom);
}

// LOOKUP expands to several statements that declare g and return from the method, so it has to be
// the whole body, and it relies on the parameter being called graph. The second argument is the
// answer for an unknown graph; here the size -1 by -1, which QSize counts as invalid.
QSize CGrapher::getGraphSize(int graph) const { LOOKUP(currentSize(), QSize(-1, -1)); }
bool CGrapher::frame(int graph) const { LOOKUP(frame(), false); }
bool CGrapher::box(int graph) const { LOOKUP(box(), false); }
QString CGrapher::xAxisTitle(int graph) const { LOOKUP(xAxisTitle(), QString()); }
QString CGrapher::yAxisTitle(int graph) const { LOOKUP(yAxisTitle(), QString()); }
double CGrapher::xScaleMin(int graph) const { LOOKUP(xScaleMin(), 0.0); }
double CGrapher::xScaleMax(int graph) const { LOOKUP(xScaleMax(), 0.0); }
double CGrapher::yScaleMin(int graph) const { LOOKUP(yScaleMin(), 0.0); }
double CGrapher::yScaleMax(int graph) const { LOOKUP(yScaleMax(), 0.0); }
bool CGrapher::yScaleAuto(int graph) const { LOOKUP(yScaleAuto(), false); }
CGrapher::enScaleType CGrapher::yScaleType(int graph) const { LOOKUP(yScaleType(), ST_Linear); }
int CGrapher::numXScaleTicks(int graph) const { LOOKUP(numXScaleTicks(), 0); }
int CGrapher::numYScaleTicks(int graph) const { LOOKUP(numYScaleTicks(), 0); }
bool CGrapher::isXGridsOn(int graph) const { LOOKUP(getXGridsStatus(), false); }
bool CGrapher::isYGridsOn(int graph) const { LOOKUP(getYGridsStatus(), false); }
bool CGrapher::isGridsOnLight(int graph) const { LOOKUP(isGridOnLightContrast(), false); }
// Goes through the lookup though it changes data: removing from an unknown graph gives false and
// creates no graph.
bool CGrapher::removeCurveData(int i, int curve, int graph) {
  LOOKUP(removeCurveData(i, curve), false);
}
double CGrapher::xDataMin(int curve, int graph) const { LOOKUP(xDataMin(curve), 0.0); }
double CGrapher::xDataMax(int curve, int graph) const { LOOKUP(xDataMax(curve), 0.0); }
double CGrapher::xDataBinSize(int curve, int graph) const { LOOKUP(xDataBinSize(curve), 0.0); }
double CGrapher::xData(int i, int curve, int graph) const { LOOKUP(xData(i, curve), 0.0); }
double CGrapher::yData(int i, int curve, int graph) const { LOOKUP(yData(i, curve), 0.0); }
// -1 rather than 0 for an unknown graph, because 0 would be a valid index.
int CGrapher::getIndexFromData(double x, int curve, int graph) const {
  LOOKUP(getIndexFromData(x, curve), -1);
}
int CGrapher::lineType(int curve, int graph) { LOOKUP(lineType(curve), 0); }
int CGrapher::lineWeight(int curve, int graph) { LOOKUP(lineWeight(curve), 0); }
int CGrapher::markerType(int curve, int graph) { LOOKUP(markerType(curve), 0); }
int CGrapher::markerWeight(int curve, int graph) { LOOKUP(markerWeight(curve), 0); }
QColor CGrapher::lineColor(int curve, int graph) { LOOKUP(lineColor(curve), QColor(0, 0, 0)); }
QColor CGrapher::markerColor(int curve, int graph) { LOOKUP(markerColor(curve), QColor(0, 0, 0)); }

void CGrapher::dataArea(int& left, int& top, int& width, int& height, int graph) const {
  const CGraph* g = findGraph(graph);
  if (!g) {
    left = top = width = height = 0;
    return;
  }
  g->dataArea(left, top, width, height);
}

bool CGrapher::inDataArea(int x, int y, int graph) const { LOOKUP(inDataArea(x, y), false); }

// The variant that also gives the values at the point; for an unknown graph both are set to 0, and
// only the false tells this from a real position at 0, 0.
bool CGrapher::inDataArea(int x, int y, double& xv, double& yv, int graph) const {
  const CGraph* g = findGraph(graph);
  if (!g) {
    xv = yv = 0.0;
    return false;
  }
  return g->inDataArea(x, y, xv, yv);
}

bool CGrapher::isXinDataArea(int x, int graph) const { LOOKUP(isXinDataArea(x), false); }

bool CGrapher::inXAxisArea(int x, int y, double& v, int graph) const {
  const CGraph* g = findGraph(graph);
  if (!g) {
    v = 0.0;
    return false;
  }
  return g->inXAxisArea(x, y, v);
}

bool CGrapher::inYAxisArea(int x, int y, double& v, int graph) const {
  const CGraph* g = findGraph(graph);
  if (!g) {
    v = 0.0;
    return false;
  }
  return g->inYAxisArea(x, y, v);
}

int CGrapher::numHorizontalLines(int graph) const { LOOKUP(numHorizontalLines(), 0); }
double CGrapher::horizontalLineYValue(int i, int graph) const {
  LOOKUP(horizontalLineYValue(i), 0.0);
}
QColor CGrapher::horizontalLineColor(int i, int graph) const {
  LOOKUP(horizontalLineColor(i), QColor(Qt::black));
}
// Has no value to return, so LOOKUP does not fit. The plain test keeps a removal from creating the
// graph it finds nothing in.
void CGrapher::removeHorizontalLine(int i, int graph) {
  if (CGraph* g = findGraph(graph)) g->removeHorizontalLine(i);
}
int CGrapher::fontSize(int graph) const { LOOKUP(fontSize(), 0); }

// For an unknown graph the four edges become 0 and index becomes -1, so index is the one to test.
void CGrapher::verticalCursorData(int px, int graph, int curve, int& left, int& right, int& top,
                                  int& bottom, int& index) const {
  const CGraph* g = findGraph(graph);
  if (!g) {
    left = right = top = bottom = 0;
    index = -1;
    return;
  }
  g->verticalCursorData(px, curve, left, right, top, bottom, index);
}

// Of the three conversions only this one gives a pixel, and it answers -1 for an unknown graph.
// The two that give axis values answer 0.0, which can be a real value as well, so callers who must
// tell the difference have to check the graph first.
int CGrapher::DC2WCx(double x, int graph) const { LOOKUP(DC2WCx(x), -1); }
double CGrapher::WC2DCx(int px, int graph) const { LOOKUP(WC2DCx(px), 0.0); }
double CGrapher::WC2DCy(int py, int graph) const { LOOKUP(WC2DCy(py), 0.0); }

bool CGrapher::locateDataPoint(int x, int y, int graph, int& curve, double& xv, double& yv) const {
  const CGraph* g = findGraph(graph);
  if (!g) return false;
  // The graph's method wants somewhere to put these two; this overload drops them. With an unknown
  // graph the method has already returned and left curve, xv and yv untouched.
  int index, distance;
  return g->locateDataPoint(x, y, curve, index, xv, yv, distance);
}

// The answer is the graph's yes or no as 1 or 0. An unknown graph gives 0 too and leaves the
// results as they were.
int CGrapher::locateDataPointFromCurve(int x, int y, int graph, int curve, int& index, double& xv,
                                       double& yv, int& distance) const {
  const CGraph* g = findGraph(graph);
  if (!g) return 0;
  return g->locateDataPointFromCurve(x, y, curve, index, xv, yv, distance) ? 1 : 0;
}

#undef LOOKUP

// ---------------------------------------------------------- index access

void CGrapher::setCurveData(double* x, double* y, int n, int curve, int graph) {
  // From here on most calls go through at, so filling a curve of a graph that does not exist yet
  // is enough to bring the graph into being.
  at(graph).setCurveData(x, y, n, curve);
}
void CGrapher::setCurveData(double* x, double* y, double* bottom, int n, int curve, int graph) {
  at(graph).setCurveData(x, y, bottom, n, curve);
}
void CGrapher::setCurveData(QVector<double> x, QVector<double> y, int curve, int graph) {
  // The vectors came in by value and are this method's own, so they can be moved on. A caller who
  // passes temporaries pays for no copy of the samples.
  at(graph).setCurveData(std::move(x), std::move(y), curve);
}
void CGrapher::setCurveDataUnsafe(const uint32_t* const* data, int n, int curve, int graph) {
  at(graph).setCurveDataUnsafe(data, n, curve);
}
void CGrapher::addCurveData(double x, double y, int curve, int graph) {
  at(graph).addCurveData(x, y, curve);
}
void CGrapher::addCurveData(double x, double y, double bottom, int curve, int graph) {
  at(graph).addCurveData(x, y, bottom, curve);
}
void CGrapher::addCurveData(double x, double y, double bottom, double xError, double yError,
                            int curve, int graph) {
  at(graph).addCurveData(x, y, bottom, xError, yError, curve);
}
void CGrapher::addLinkedCurveData(double x, int target, int curve, int graph) {
  at(graph).addLinkedCurveData(x, target, curve);
}
void CGrapher::fillCurveData(double x1, double x2, int a, int b, int graph) {
  // The last two numbers change places on the way: fillCurveData(0, 10, 1, 2, graph) here becomes
  // fillCurveData(0, 10, 2, 1) on the graph. Keep this when changing either signature, as both are
  // int and the compiler would not notice.
  at(graph).fillCurveData(x1, x2, b, a);
}
bool CGrapher::removeCurvePoint(double x, int curve, int graph) {
  return at(graph).removeCurvePoint(x, curve);
}
bool CGrapher::removeCurveXrange(double x1, double x2, int curve, int graph) {
  return at(graph).removeCurveXrange(x1, x2, curve);
}
void CGrapher::clearCurve(int curve, int graph) {
  CGraph& g = at(graph);
  // An unknown curve is left alone, so clearing needs no check by the caller. The graph itself has
  // been created by at by then if it was missing.
  if (g.isCurve(curve)) g.clearCurve(curve);
}
void CGrapher::removeCurve(int curve, int graph) {
  CGraph& g = at(graph);
  if (g.isCurve(curve)) g.removeCurve(curve);
}
// Asking is not without effect: for an unknown graph number at first creates the graph, and the
// question then goes to that new graph.
bool CGrapher::isCurve(int curve, int graph) { return at(graph).isCurve(curve); }
int CGrapher::getCurveSize(int curve, int graph) { return at(graph).getCurveSize(curve); }
double CGrapher::getIncrementOfCurve(int curve, int graph) {
  return at(graph).getIncrementOfCurve(curve);
}
double CGrapher::getYvalueFromXvalue(double x, int curve, int graph) {
  return at(graph).getYvalueFromXvalue(x, curve);
}
void CGrapher::getYminmax(double* min, double* max, int curve, int graph) {
  at(graph).getYminmax(min, max, curve);
}
void CGrapher::getYminmaxInRange(double* min, double* max, double x1, double x2, int curve,
                                 int graph) {
  at(graph).getYminmaxInRange(min, max, x1, x2, curve);
}
void CGrapher::getYminmaxInScale(double* min, double* max, int curve, int graph) {
  at(graph).getYminmaxInScale(min, max, curve);
}

void CGrapher::setLineType(enLineType t, int curve, int graph) { at(graph).setLineType(t, curve); }
void CGrapher::setLineColor(QColor c, int curve, int graph) { at(graph).setLineColor(c, curve); }
void CGrapher::setMarkerType(enMarkerType t, int curve, int graph) {
  at(graph).setMarkerType(t, curve);
}
void CGrapher::setMarkerColor(QColor c, int curve, int graph) {
  at(graph).setMarkerColor(c, curve);
}
void CGrapher::setMarkerLabel(enMarkerLabel state, int curve, int graph) {
  at(graph).setMarkerLabel(state, curve);
}
void CGrapher::setHighLightColor(QColor c, int curve, int graph) {
  at(graph).setHighLightColor(c, curve);
}
void CGrapher::setCurveHidden(bool hidden, int curve, int graph) {
  at(graph).setCurveHidden(hidden, curve);
}
bool CGrapher::isCurveHidden(int curve, int graph) { return at(graph).isCurveHidden(curve); }
void CGrapher::setCurveName(QString name, int curve, int graph) {
  at(graph).setCurveName(name, curve);
}
QString CGrapher::getCurveName(int curve, int graph) { return at(graph).getCurveName(curve); }
void CGrapher::setErrorBarsValue(double x, double xError, double yError, int curve, int graph) {
  at(graph).setErrorBarsValue(x, xError, yError, curve);
}
void CGrapher::setErrorBarsIdx(int i, double xError, double yError, int curve, int graph) {
  at(graph).setErrorBarsIdx(i, xError, yError, curve);
}
void CGrapher::setErrorBarWidth(int width, int graph) { at(graph).setErrorBarWidth(width); }

// Text comes before x here and after it in the graph's method; the types differ, so a mix-up in
// this line would not compile.
void CGrapher::addCustomLabel(QString text, double x, int curve, int graph) {
  at(graph).addLabelToCurve(x, text, curve);
}
void CGrapher::delCustomLabel(QString text, double x, int curve, int graph) {
  at(graph).delLabelFromCurve(x, text, curve);
}
void CGrapher::delCustomLabels(int curve, int graph) { at(graph).clearLabelsFromCurve(curve); }
void CGrapher::delCustomLabelsFromGraph(int graph) { at(graph).clearLabelsFromAllCurves(); }
bool CGrapher::setCustomLabels(QVector<QString> texts, int curve, int graph) {
  return at(graph).setCustomLabels(texts, curve);
}
bool CGrapher::setCustomLabel(double x, QString text, int curve, int graph) {
  return at(graph).setCustomLabel(x, text, curve);
}
// Told from the next overload by the first argument: this one takes an x value and a curve, the
// next one a text and no curve.
void CGrapher::updateCurveLabel(double x, int label, int curve, int graph) {
  at(graph).updateCurveLabel(x, label, curve);
}
void CGrapher::updateCurveLabel(QString text, int label, int graph) {
  at(graph).updateCurveLabel(text, label);
}
int CGrapher::removeCurveLabel(int label, int graph) { return at(graph).removeCurveLabel(label); }
bool CGrapher::removeCurveLabel(double x, QString& text, int curve, int graph) {
  return at(graph).removeCurveLabel(x, text, curve);
}
bool CGrapher::highLightLabel(bool on, double x, QString text, int curve, int graph) {
  return at(graph).highLightLabel(on, x, text, curve);
}
void CGrapher::highLightLabelClear(int curve, int graph) { at(graph).highLightLabelClear(curve); }
bool CGrapher::highLightMarker(double x, QString& text, bool on, int curve, int graph) {
  return at(graph).highLightMarker(x, text, on, curve);
}
void CGrapher::setLabelColor(QColor c, double x, int curve, int graph) {
  at(graph).setLabelColor(c, x, curve);
}
bool CGrapher::setIntensityOfMaker(QVector<int> intensities, int curve, int graph) {
  return at(graph).setIntensityOfMaker(intensities, curve);
}
bool CGrapher::setIntensityOfMaker(double x, int intensity, int curve, int graph) {
  return at(graph).setIntensityOfMaker(x, intensity, curve);
}
void CGrapher::setMarkerLabelRotationAngle(double degrees, int curve, int graph) {
  at(graph).setMarkerLabelsRotationAngle(degrees, curve);
}

// The fill is taken by value as the base class QGradient. A QLinearGradient passed in loses
// nothing by that, since Qt keeps type, stops and coordinates in the base. The int returned is the
// graph's own answer.
int CGrapher::paintPartOfCurve(double x1, double x2, QGradient fill, int curve, int graph) {
  return at(graph).paintPartOfCurve(x1, x2, fill, curve);
}
void CGrapher::setRangeOfPaintOfPartOfCurve(double x1, double x2, int region, int curve,
                                            int graph) {
  at(graph).setRangeOfPaintOfPartOfCurve(x1, x2, region, curve);
}
void CGrapher::setPaintOfPartOfCurve(QGradient fill, int region, int curve, int graph) {
  at(graph).setPaintOfPartOfCurve(fill, region, curve);
}
bool CGrapher::removePaintOfPartOfCurve(int region, int curve, int graph) {
  return at(graph).removePaintOfPartOfCurve(region, curve);
}
void CGrapher::removeAllPaintOfPartOfCurve(int curve, int graph) {
  at(graph).removeAllPaintOfPartOfCurve(curve);
}

int CGrapher::addLabel(double x, double y, QString text, int graph) {
  return at(graph).addLabel(x, y, text);
}
void CGrapher::addLabel(double x, double y, QString text, int label, int graph) {
  at(graph).addLabel(x, y, text, label);
}
void CGrapher::setLabelColor(int label, QColor c, int graph) { at(graph).setLabelColor(label, c); }
void CGrapher::setLabelFont(QFont f, int label, int graph) { at(graph).setLabelFont(f, label); }
void CGrapher::setLabelFontSize(int size, int label, int graph) {
  at(graph).setLabelsFontSize(size, label);
}
void CGrapher::setLabelRotationAngle(double degrees, int label, int graph) {
  at(graph).setLabelRotationAngle(degrees, label);
}
bool CGrapher::removeLabel(int label, int graph) { return at(graph).removeLabel(label); }
double CGrapher::inLabel(double x, double y, int graph) { return at(graph).inLabel(x, y); }

// Const, so it must use findGraph; an unknown graph gives the same empty list as one with no
// hidden labels near x.
QStringList CGrapher::hiddenLabelsNear(int x, int graph) const {
  const CGraph* g = findGraph(graph);
  return g ? g->hiddenLabelsNear(x) : QStringList();
}

// Entry i of the list belongs to the curve's custom label i. True says that the curve was found,
// not that any label has changed; false means the curve is missing.
bool CGrapher::setCustomLabelPriorities(const QVector<double>& priorities, int curve, int graph) {
  CCurve* c = at(graph).findCurve(curve);
  if (!c) return false;
  // The list sets the length of the walk, and indexes without a label are passed over. With three
  // priorities and a label only at index 1, just priorities[1] is used.
  for (int i = 0; i < priorities.size(); ++i)
    if (CLabel* l = c->getCustomLabel(i)) l->setPriority(priorities[i]);
  return true;
}

void CGrapher::setVerticalLineLinkToCurve(enRelativeHeight mode, int line, int curve, int graph) {
  at(graph).setVerticalLineLinkToCurve(mode, line, curve);
}
void CGrapher::removeAllVerticalLines(int graph) { at(graph).removeAllVerticalLines(); }
void CGrapher::addVerticalLineList(QVector<double> xs, int list, int graph) {
  at(graph).addVerticalLineList(xs, list);
}
void CGrapher::setVerticalLineListLinkToCurve(enRelativeHeight mode, int list, int curve,
                                              int graph) {
  at(graph).setVerticalLineListLinkToCurve(mode, list, curve);
}
void CGrapher::setVerticalLineListColor(QColor c, int list, int graph) {
  at(graph).setVerticalLineListColor(c, list);
}
void CGrapher::removeVerticalLineList(int list, int graph) {
  at(graph).removeVerticalLineList(list);
}
void CGrapher::removeAllVerticalLineLists(int graph) { at(graph).removeAllVerticalLineLists(); }
void CGrapher::removeAllHorizontalLines(int graph) { at(graph).removeAllHorizontalLines(); }

void CGrapher::enableTracer(bool on, enMarkerType marker, enMarkerLabel labelType, int curve,
                            int tracer, int graph) {
  at(graph).enableTracer(on, marker, labelType, curve, tracer);
}
double CGrapher::updateTracer(double px, int tracer, int graph) {
  return at(graph).updateTracerPosition(px, tracer);
}
void CGrapher::placeTracer(double x, int tracer, int graph) { at(graph).placeTracer(x, tracer); }
void CGrapher::setTracerState(bool on, int tracer, int graph) {
  at(graph).setTracerState(on, tracer);
}
bool CGrapher::getTracerState(int tracer, int graph) { return at(graph).getTracerState(tracer); }
void CGrapher::setTracerCurve(int curve, int tracer, int graph) {
  at(graph).setTracerCurve(curve, tracer);
}
int CGrapher::getTracerCurve(int tracer, int graph) { return at(graph).getTracerCurve(tracer); }
void CGrapher::setTracerColour(QColor c, int tracer, int graph) {
  at(graph).setTracerColour(c, tracer);
}
QColor CGrapher::getTracerColour(int tracer, int graph) {
  return at(graph).getTracerColour(tracer);
}
double CGrapher::getTracerXpos(int tracer, int graph) { return at(graph).getTracerXpos(tracer); }
double CGrapher::getTracerYpos(int tracer, int graph) { return at(graph).getTracerYpos(tracer); }
void CGrapher::getTracerPos(double& x, double& y, int tracer, int graph) {
  at(graph).getTracerPos(x, y, tracer);
}
bool CGrapher::drawnTracer(int tracer, int graph, QString* text, int* px) {
  return at(graph).drawnTracer(tracer, text, px);
}
void CGrapher::setTracerRotationAngle(double degrees, int graph) {
  at(graph).setTracerRotationAngle(degrees);
}
void CGrapher::setTracerLabel(QString text, int tracer, int graph) {
  at(graph).setTracerLabel(text, tracer);
}

int CGrapher::addSmartMarker(int marker, int graph) { return at(graph).addSmartMarker(marker); }
void CGrapher::deleteSmartMaker(int a, int b, int graph) { at(graph).deleteSmartMaker(a, b); }
void CGrapher::deleteAllSmartMarkers(int a, int graph) { at(graph).deleteAllSmartMarkers(a); }
int CGrapher::setSmartMakerIntensity(QVector<int> intensities, int a, int graph) {
  return at(graph).setSmartMakerIntensity(intensities, a);
}
int CGrapher::setSmartMakerColour(QVector<QColor> colours, int a, int graph) {
  return at(graph).setSmartMakerColour(colours, a);
}

void CGrapher::setBackground(QColor top, QColor bottom, int graph) {
  QLinearGradient g(0, 0, 0, 1);
  // In this mode the coordinates run from 0 to 1 over the paint device, so the line from (0, 0) to
  // (0, 1) spans its full height at any size. On a device 600 pixels high, row 300 gets an even
  // mix of both colours. The mode refers to the device and not to the graph's own rectangle.
  g.setCoordinateMode(QGradient::StretchToDeviceMode);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  at(graph).setBackground(g);
}
void CGrapher::addSecondaryYaxis(QString title, int graph) { at(graph).addSecondaryYaxis(title); }
void CGrapher::setScale(double xMin, double xMax, double yMin, double yMax, int graph) {
  at(graph).setScale(xMin, xMax, yMin, yMax);
  // Without this a setIsNotNew before the next myDraw would bring back the picture painted with
  // the old scale.
  m_pictureKept = false;
}
void CGrapher::enableZoomWindow(bool on, int graph) { at(graph).setZoomWindow(on); }
void CGrapher::setROIMarkerCurve(int curve, int graph) { at(graph).setROIMarkerCurve(curve); }
// Not const, unlike DC2WCx: it goes through at, so an unknown graph is created and its own
// conversion is returned instead of -1.
int CGrapher::DC2WCy(double y, int graph) { return at(graph).DC2WCy(y); }
bool CGrapher::isHidden(int graph) { return at(graph).Hidden(); }
// This and xScaleType go through at and so create an unknown graph, while yScaleAuto and
// yScaleType answer with a fallback.
bool CGrapher::xScaleAuto(int graph) { return at(graph).xScaleAuto(); }
CGrapher::enScaleType CGrapher::xScaleType(int graph) { return at(graph).xScaleType(); }

// ----------------------------------------------------- copy, change, store

void CGrapher::setGraphArea(double x, double width, double y, double height, int graph) {
  at(graph).setGraphArea(x, width, y, height);
}
void CGrapher::setHidden(bool hidden, int graph) { at(graph).setHidden(hidden); }
void CGrapher::setFrame(bool on, int graph) { at(graph).setFrame(on); }
void CGrapher::setBox(bool on, int graph) { at(graph).setBox(on); }
void CGrapher::setFontSize(int size, int graph) { at(graph).setFontSize(size); }
void CGrapher::setAxisTitles(QString x, QString y, int graph) {
  // White space is cut from both ends, so a title of blanks alone arrives as an empty string. The
  // two single title setters do the same.
  at(graph).setAxisTitles(x.trimmed(), y.trimmed());
}
void CGrapher::setXAxisTitle(QString title, int graph) { at(graph).setXAxisTitle(title.trimmed()); }
void CGrapher::setYAxisTitle(QString title, int graph) { at(graph).setYAxisTitle(title.trimmed()); }
// Centred and right are the two states of one flag, so the later call wins; the y title has a flag
// of its own, with top as the other state.
void CGrapher::setXAxisTitleCentered(int graph) { at(graph).setXTitleCentred(true); }
void CGrapher::setXAxisTitleRight(int graph) { at(graph).setXTitleCentred(false); }
void CGrapher::setYAxisTitleCentered(int graph) { at(graph).setYTitleCentred(true); }
void CGrapher::setYAxisTitleTop(int graph) { at(graph).setYTitleCentred(false); }
void CGrapher::setFollowXAxis(int followed, int graph) {
  // The followed graph must exist before the link is made; otherwise the call does nothing and an
  // earlier link stays. The test comes before at, so a refused call does not create the other
  // graph either.
  if (!findGraph(followed)) return;
  at(graph).setFollowXAxis(followed);
}
void CGrapher::setXAxisCrossing(bool on, int graph) { at(graph).setXAxisCrossing(on); }
void CGrapher::setXAxisCrossingValue(double y, int graph) { at(graph).setXAxisCrossingValue(y); }
void CGrapher::setXAxisFixPrecsion(int digits, int graph) {
  at(graph).setXAxisFixScalePrecision(digits);
}
void CGrapher::setYAxisFixPrecsion(int digits, int graph) {
  at(graph).setYAxisFixScalePrecision(digits);
}
void CGrapher::setXAxisDataFactor(double factor, int graph) {
  at(graph).setXAxisDataFactor(factor);
}
void CGrapher::setXaxisType(xAxisType t, int graph) { at(graph).setXaxisType(t); }
void CGrapher::setYaxisType(yAxisType t, int graph) { at(graph).setYaxisType(t); }
void CGrapher::setXScale(double min, double max, int graph) { at(graph).setXScale(min, max); }
void CGrapher::setXScaleAuto(int graph) { at(graph).setXScaleAuto(); }
void CGrapher::setXScaleType(enScaleType t, int graph) { at(graph).setXScaleType(t); }
void CGrapher::setYScale(double min, double max, int graph) {
  at(graph).setYScale(min, max);
  // As in setScale, the kept picture shows the old y range and must not be used again.
  m_pictureKept = false;
}
void CGrapher::setYScaleAuto(int graph) { at(graph).setYScaleAuto(); }
void CGrapher::setYScaleType(enScaleType t, int graph) { at(graph).setYScaleType(t); }
void CGrapher::setXScaleTicks(int n, int graph) { at(graph).setXScaleTicks(n); }
void CGrapher::setYScaleTicks(int n, int graph) { at(graph).setYScaleTicks(n); }
void CGrapher::setXGrids(bool on, int graph) { at(graph).setXGrids(on); }
void CGrapher::setYGrids(bool on, int graph) { at(graph).setYGrids(on); }
void CGrapher::setLightGrids(bool on, int graph) { at(graph).setGridsContrast(on); }
void CGrapher::setEnableVerticalMarkers(bool on, int graph) {
  at(graph).setEnableVerticalMarkers(on);
}
// Clears the curves but keeps the graph under its number; removeGraph is the call that takes the
// graph away as a whole.
void CGrapher::clearGraph(int graph) { at(graph).clearCurves(); }
void CGrapher::setLineAttribute(enLineType t, QColor c, int weight, int curve, int graph) {
  at(graph).setLineAttribute(t, c, weight, curve);
}
void CGrapher::setMarkerAttribute(enMarkerType t, QColor c, int weight, int curve, int graph) {
  at(graph).setMarkerAttribute(t, c, weight, curve);
}
void CGrapher::setHorizontalLine(double y, QColor c, enLineType t, int graph) {
  at(graph).setHorizontalLine(y, c, t);
}
// The leading int picks this overload, which hands on the line's index; the one above has none and
// leaves the choice of line to the graph.
void CGrapher::setHorizontalLine(int i, double y, QColor c, enLineType t, int graph) {
  at(graph).setHorizontalLine(i, y, c, t);
}
void CGrapher::setVerticalLine(double x, int line, int graph) { at(graph).setVerticalLine(x, line); }
// Differs from the overload above by the two y limits. With three arguments the short form is
// meant, with five this one.
void CGrapher::setVerticalLine(double x, double yMin, double yMax, int line, int graph) {
  at(graph).setVerticalLine(x, yMin, yMax, line);
}
void CGrapher::setVerticalLineYMin(double y, int line, int graph) {
  at(graph).setVerticalLineYMin(y, line);
}
void CGrapher::setVerticalLineYMax(double y, int line, int graph) {
  at(graph).setVerticalLineYMax(y, line);
}
void CGrapher::setVerticalLineColor(QColor c, int line, int graph) {
  at(graph).setVerticalLineColor(c, line);
}
void CGrapher::setVerticalLineType(enLineType t, int line, int graph) {
  at(graph).setVerticalLineType(t, line);
}
void CGrapher::setMarkerStyle(enMarkerType m, int line, int graph) {
  at(graph).setVerticalLineMarkerStyle(m, line);
}
void CGrapher::removeVerticalLine(int line, int graph) { at(graph).removeVerticalLine(line); }
void CGrapher::removeAllLabels(int graph) { at(graph).removeAllLabels(); }
void CGrapher::addIndicator(double x, double y, QString name, int graph) {
  at(graph).addIndicator(x, y, name);
}
void CGrapher::setIndicatorColor(QString name, QColor c, int graph) {
  at(graph).setIndicatorColor(name, c);
}
void CGrapher::removeIndicator(QString name, int graph) { at(graph).removeIndicator(name); }
void CGrapher::removeAllIndicators(int graph) { at(graph).removeAllIndicators(); }
