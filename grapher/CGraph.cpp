// Settings, coordinates, hit tests and the item operations of a graph.
#include "CGraph.h"

#include <algorithm>
#include <cmath>

#include "GrapherMath.h"

using grapher::ratio;
using grapher::roundPixel;
using grapher::truncPixel;

// The default background is a grey gradient running from top to bottom. Its three stops are
// fractions of that height, with the middle one at 38 percent.
CGraph::CGraph() {
  m_background = QLinearGradient(0, 0, 0, 1);
  // The end points above are 0 and 1, so they must be read as fractions of the device. In the
  // default mode they would be plain coordinates, and the whole gradient would fit into one unit.
  m_background.setCoordinateMode(QGradient::StretchToDeviceMode);
  m_background.setColorAt(0, QColor(90, 90, 90));
  m_background.setColorAt(0.38, QColor(105, 105, 105));
  m_background.setColorAt(1, QColor(70, 70, 70));
}

// ---------------------------------------------------------------- settings

void CGraph::setGraphArea(double x, double width, double y, double height) {
  // All four are fractions of the device size, not pixels. The y fraction counts from the lower
  // edge upwards, as nGC2WCy shows.
  m_areaX = x;
  m_areaWidth = width;
  m_areaY = y;
  m_areaHeight = height;
}

void CGraph::graphArea(double& x, double& width, double& y, double& height) const {
  x = m_areaX;
  width = m_areaWidth;
  y = m_areaY;
  height = m_areaHeight;
}

void CGraph::setAxisTitles(const QString& x, const QString& y) {
  m_xAxisTitle = x;
  m_yAxisTitle = y;
}

// Fixing the limits by hand also turns automatic scaling off for both axes; setXScale and
// setYScale do so for their own axis. The limits are stored as given, so reversed or equal ends
// are not corrected here.
void CGraph::setScale(double xMin, double xMax, double yMin, double yMax) {
  m_xScaleMin = xMin;
  m_xScaleMax = xMax;
  m_yScaleMin = yMin;
  m_yScaleMax = yMax;
  m_xScaleAuto = false;
  m_yScaleAuto = false;
}

void CGraph::setXScale(double min, double max) {
  m_xScaleMin = min;
  m_xScaleMax = max;
  m_xScaleAuto = false;
}

void CGraph::setYScale(double min, double max) {
  m_yScaleMin = min;
  m_yScaleMax = max;
  m_yScaleAuto = false;
}

// A size below 1 goes back to the range of 4 to 14, within which plotFontSize picks by graph size.
// Any other n makes both limits equal, so plotFontSize then returns n whatever the size of the
// graph.
void CGraph::setFontSize(int n) {
  if (n < 1) {
    m_minFontSize = 4;
    m_maxFontSize = 14;
  } else {
    m_minFontSize = n;
    m_maxFontSize = n;
  }
}

QSize CGraph::currentSize() const { return QSize(truncPixel(m_width), truncPixel(m_height)); }

// ------------------------------------------------------------- coordinates

static double span(CGrapher::enScaleType type, double min, double max) {
  // The length of a scale in its own units: a log scale from 1 to 1000 gives 3, a square root
  // scale from 0 to 100 gives 10. The result is used as a divisor in toNormalised, so it must be
  // positive. Reversed ends and unknown types end up as 1.0, and so does NaN, since the test is
  // written as !(s > 0).
  double s = 0;
  switch (type) {
    case CGrapher::ST_Linear: s = max - min; break;
    case CGrapher::ST_Log: s = std::log10(max) - std::log10(min); break;
    case CGrapher::ST_Sqrt: s = std::sqrt(max) - std::sqrt(min); break;
    default: s = 0; break;
  }
  // An infinite span (a log scale reaching 0) is as unusable as an empty one.
  if (!(s > 0) || !std::isfinite(s)) return 1.0;
  return s;
}

double CGraph::xRange() const { return span(m_xScaleType, m_xScaleMin, m_xScaleMax); }
double CGraph::yRange() const { return span(m_yScaleType, m_yScaleMin, m_yScaleMax); }

// Takes a fraction of the graph area to a device pixel. With the area starting at 0.1, 0.8 wide,
// on a device 1000 wide, g = 0.5 gives (0.4 + 0.1) * 1000 = 500.
int CGraph::nGC2WCx(double g) const { return roundPixel((g * m_areaWidth + m_areaX) * m_width); }

// Fractions grow upwards while pixels grow downwards, hence the 1.0 minus. With the area at 0.1,
// 0.8 high, on a device 800 high, g = 0 gives pixel 720 and g = 1 gives pixel 80.
int CGraph::nGC2WCy(double g) const {
  return roundPixel((1.0 - (g * m_areaHeight + m_areaY)) * m_height);
}

// Takes the steps of nGC2WCx backwards: device width first, then the area offset, then the area
// width. Pixels are whole numbers, so going there and back does not return exactly the same
// fraction.
double CGraph::WC2nGCx(int px) const { return ratio(ratio(px, m_width) - m_areaX, m_areaWidth); }

double CGraph::WC2nGCy(int py) const {
  return ratio(1.0 - ratio(py, m_height) - m_areaY, m_areaHeight);
}

// The data area starts after the offset and the padding, so both come off before scaling. The
// result is 0 at the left end of the data area and 1 at the right. It is not clamped, and
// inDataArea relies on values outside that range.
double CGraph::WC2nPCx(int px) const {
  return ratio(WC2nGCx(px) - m_xOffnGC - m_xPadnGC, m_dataWidthnGC);
}

double CGraph::WC2nPCy(int py) const {
  return ratio(WC2nGCy(py) - m_yOffnGC - m_yPadnGC, m_dataHeightnGC);
}

namespace {
// std::log10 of the whole numbers below kWholeLogs, worked out once by that
// same function: a log plot of counts takes most of its values from here.
constexpr int kWholeLogs = 4096;

// Entry 0 holds minus infinity, just as std::log10 returns for 0, so a lookup and a direct call
// agree there too.
struct WholeLogs {
  double at[kWholeLogs];
  WholeLogs() {
    for (int k = 0; k < kWholeLogs; ++k) at[k] = std::log10(double(k));
  }
};

// The table is built on the first call. A value is looked up only if it is whole and from 0 to
// 4095: 100 comes from the table, while 2.5 becomes k = 2, fails the comparison and is computed.
// The range test comes first because converting NaN or a huge double to int is undefined; such
// values go straight to std::log10.
double log10Of(double v) {
  static const WholeLogs logs;
  if (v >= 0 && v < kWholeLogs) {
    const int k = int(v);
    if (k == v) return logs.at[k];
  }
  return std::log10(v);
}
}  // namespace

// Gives 0 at the minimum of the scale and 1 at its maximum, where s is the length from span. On a
// log scale from 1 to 1000, v = 10 gives 1 / 3; on a square root scale from 0 to 100, v = 25 gives
// 5 / 10 = 0.5.
static double toNormalised(CGrapher::enScaleType type, double v, double min, double s) {
  switch (type) {
    case CGrapher::ST_Linear: return (v - min) / s;
    // Zero and negative values have no logarithm, so they are put at the low end of the scale
    // instead of yielding minus infinity or NaN. The square root case does the same for negative
    // values.
    case CGrapher::ST_Log: return v > 0 ? (log10Of(v) - log10Of(min)) / s : 0.0;
    case CGrapher::ST_Sqrt: return v >= 0 ? (std::sqrt(v) - std::sqrt(min)) / s : 0.0;
    default: return 0.0;
  }
}

// The inverse of toNormalised for the same min and s. On a log scale from 1 to 1000, n = 1/3 gives
// 10 to the power 1 = 10; on a square root scale from 0 to 100, n = 0.5 gives 5 squared = 25.
static double fromNormalised(CGrapher::enScaleType type, double n, double min, double s) {
  switch (type) {
    case CGrapher::ST_Linear: return n * s + min;
    case CGrapher::ST_Log: return std::pow(10.0, n * s + std::log10(min));
    case CGrapher::ST_Sqrt: {
      const double r = std::sqrt(min) + n * s;
      return r * r;
    }
    default: return 0.0;
  }
}

// The span is worked out again on each call, which costs two logarithms or roots on those scales.
// For many points under one scale, pixelMap takes it once.
double CGraph::DC2nPCx(double v) const {
  return toNormalised(m_xScaleType, v, m_xScaleMin, xRange());
}

double CGraph::DC2nPCy(double v) const {
  return toNormalised(m_yScaleType, v, m_yScaleMin, yRange());
}

// Goes from data value to share of the data area, then to share of the graph area, then to pixel;
// the last step is the formula of nGC2WCx. With offset 0.1, padding 0.05, data width 0.8 and a
// graph area filling a device 1000 wide, a value halfway along the scale lands on 0.55 * 1000 =
// 550.
int CGraph::DC2WCx(double v) const {
  const double nx = DC2nPCx(v);
  return roundPixel(((m_xOffnGC + m_xPadnGC + nx * m_dataWidthnGC) * m_areaWidth + m_areaX) *
                    m_width);
}

int CGraph::DC2WCy(double v) const {
  const double ny = DC2nPCy(v);
  return nGC2WCy(m_yOffnGC + m_yPadnGC + ny * m_dataHeightnGC);
}

CGraph::PixelMap CGraph::pixelMap() const {
  // Roots of the minimum are taken where the scale's own conversion takes
  // them, so the pixels come out bit for bit the same; its logarithm is
  // the same number taken once.
  PixelMap m;
  // The map is a snapshot of scale, layout and size. After a change to any of these it gives
  // outdated pixels, so a new one must be taken.
  m.xType = m_xScaleType;
  m.yType = m_yScaleType;
  m.xMin = m_xScaleMin;
  m.xSpan = xRange();
  m.xLead = m_xOffnGC + m_xPadnGC;
  m.xWidth = m_dataWidthnGC;
  m.areaWidth = m_areaWidth;
  m.areaX = m_areaX;
  m.width = m_width;
  m.yMin = m_yScaleMin;
  m.ySpan = yRange();
  m.yLead = m_yOffnGC + m_yPadnGC;
  m.yHeight = m_dataHeightnGC;
  m.areaHeight = m_areaHeight;
  m.areaY = m_areaY;
  m.height = m_height;
  // The logarithm is read on a log scale only, so the other types need no real value here.
  m.xLogMin = m_xScaleType == CGrapher::ST_Log ? log10Of(m_xScaleMin) : 0.0;
  m.yLogMin = m_yScaleType == CGrapher::ST_Log ? log10Of(m_yScaleMin) : 0.0;
  return m;
}

double CGraph::PixelMap::normalised(CGrapher::enScaleType type, double v, double min, double s,
                                    double logMin) {
  // The log case of toNormalised with the logarithm of the minimum handed in, which leaves one
  // lookup per point instead of two. The v > 0 test must stay the same in both, or points would
  // land on different pixels depending on the path taken.
  if (type == CGrapher::ST_Log) return v > 0 ? (log10Of(v) - logMin) / s : 0.0;
  return toNormalised(type, v, min, s);
}

// There is no clamping: a pixel outside the data area gives a value beyond the ends of the scale.
// Callers that need a value on the scale test inDataArea first.
double CGraph::WC2DCx(int px) const {
  return fromNormalised(m_xScaleType, WC2nPCx(px), m_xScaleMin, xRange());
}

double CGraph::WC2DCy(int py) const {
  return fromNormalised(m_yScaleType, WC2nPCy(py), m_yScaleMin, yRange());
}

// Turns any pair of ends into a range that can be drawn, changing both in place. The order counts:
// empty ranges first, then single values, then reversed ends, and last the limits of the log and
// square root scales, which rely on min being the smaller.
void CGraph::checkPlotRange(double& min, double& max, CGrapher::enScaleType type) {
  // NaN or infinite ends cannot be drawn; they get the defaults of an empty scale.
  if (!std::isfinite(min) || !std::isfinite(max)) {
    min = 0;
    max = 0;
  }
  // Both ends at 0 mean that there is no range yet, which is what setXDataRange leaves when no
  // curve has points. Each scale type then gets a start it can show, so the log scale begins at 1
  // rather than 0.
  if (min == 0 && max == 0) {
    switch (type) {
      case CGrapher::ST_Linear: min = 0; max = 1; break;
      case CGrapher::ST_Log: min = 1; max = 10; break;
      case CGrapher::ST_Sqrt: min = 0; max = 10; break;
      default: break;
    }
    return;
  }
  // A single value is widened by a tenth of its size on either side: 5 becomes 4.5 to 5.5, and -5
  // becomes -5.5 to -4.5. Zero has been dealt with above, where a tenth of it would have added
  // nothing.
  if (min == max) {
    // |v| keeps a negative single value from turning into an inverted range.
    const double v = min;
    min = v - std::fabs(v) / 10;
    max = v + std::fabs(v) / 10;
  }
  if (min > max) std::swap(min, max);
  if (type == CGrapher::ST_Log || type == CGrapher::ST_Sqrt) {
    // A square root scale may start at 0, a log scale may not. A log range of 0 to 500 becomes 1
    // to 500.
    if (type == CGrapher::ST_Log ? min <= 0 : min < 0) min = 1;
    // Raising min to 1 can push it past max. A log range of -5 to 0.5 first becomes 1 to 0.5, and
    // then 1 to 10.
    if (min >= max) max = 10;
  }
}

// The top edge comes from the area's offset plus its height, because those fractions count from
// below. The edges go through truncPixel rather than roundPixel, so they may differ by a pixel
// from those of nGC2WCx and nGC2WCy.
void CGraph::graphAreaWC(int& left, int& right, int& top, int& bottom) const {
  left = truncPixel(m_areaX * m_width);
  right = truncPixel((m_areaX + m_areaWidth) * m_width);
  top = truncPixel((1.0 - (m_areaHeight + m_areaY)) * m_height);
  bottom = truncPixel((1.0 - m_areaY) * m_height);
}

// Sends the ends of the scales through the same conversion as the data, so the rectangle matches
// the drawn points to the pixel. The top belongs to the y maximum, since pixels grow downwards.
void CGraph::dataArea(int& left, int& top, int& width, int& height) const {
  left = DC2WCx(m_xScaleMin);
  top = DC2WCy(m_yScaleMax);
  width = DC2WCx(m_xScaleMax) - left;
  height = DC2WCy(m_yScaleMin) - top;
}

// Before its first layout a graph has no place on the device.
static bool laidOut(double w, double h, double dw, double dh) {
  return w > 0 && h > 0 && dw > 0 && dh > 0;
}

bool CGraph::inDataArea(int x, int y) const {
  if (!laidOut(m_width, m_height, m_dataWidthnGC, m_dataHeightnGC)) return false;
  // The borders count as inside, so a point drawn at either end of a scale can still be hit.
  const double nx = WC2nPCx(x), ny = WC2nPCy(y);
  return nx >= 0 && nx <= 1 && ny >= 0 && ny <= 1;
}

// A hidden graph takes no clicks, even where its data area would be.
bool CGraph::clicked(int x, int y) const { return !m_hidden && inDataArea(x, y); }

// Looks at x alone, so a position above or below the data area passes as well.
bool CGraph::isXinDataArea(int x) const {
  if (!laidOut(m_width, m_height, m_dataWidthnGC, m_dataHeightnGC)) return false;
  const double nx = WC2nPCx(x);
  return nx >= 0 && nx <= 1;
}

// Outside the data area both values are set to 0, which may also be a real position. Only the
// return value tells the two apart.
bool CGraph::inDataArea(int x, int y, double& xv, double& yv) const {
  if (inDataArea(x, y)) {
    xv = WC2DCx(x);
    yv = WC2DCy(y);
    return true;
  }
  xv = 0.0;
  yv = 0.0;
  return false;
}

// The area tested is the strip from the axis line down to the lower edge of the graph area. It
// starts at the offset, before the padding, so a hit in the padding gives an xv below the start of
// the scale.
bool CGraph::inXAxisArea(int x, int y, double& xv) const {
  xv = 0.0;
  if (!laidOut(m_width, m_height, m_dataWidthnGC, m_dataHeightnGC)) return false;
  const int x1 = roundPixel((m_xOffnGC * m_areaWidth + m_areaX) * m_width);
  const int x2 =
      roundPixel(((m_xOffnGC + m_xPadnGC + m_dataWidthnGC) * m_areaWidth + m_areaX) * m_width);
  double t = m_yOffnGC;
  // When the x axis crosses at a given y value, the line is drawn inside the data area, and the
  // strip grows upwards to meet it.
  if (m_xAxisCrossing)
    t = DC2nPCy(m_xAxisCrossingValue) * m_dataHeightnGC + m_yOffnGC + m_yPadnGC;
  // The axis line lies higher on the screen and so has the smaller pixel number; y1 is therefore
  // the upper limit.
  const int y1 = nGC2WCy(t), y2 = nGC2WCy(0);
  if (x >= x1 && x <= x2 && y >= y1 && y <= y2) {
    xv = WC2DCx(x);
    return true;
  }
  xv = 0.0;
  return false;
}

// The strip runs from the left edge of the graph area to the axis offset. In height it spans the
// data area and the padding below it, where yv falls below the start of the scale.
bool CGraph::inYAxisArea(int x, int y, double& yv) const {
  yv = 0.0;
  if (!laidOut(m_width, m_height, m_dataWidthnGC, m_dataHeightnGC)) return false;
  const int y1 = nGC2WCy(m_yOffnGC + m_yPadnGC + m_dataHeightnGC);
  const int y2 = nGC2WCy(m_yOffnGC);
  const int x1 = roundPixel(m_areaX * m_width);
  const int x2 = roundPixel((m_xOffnGC * m_areaWidth + m_areaX) * m_width);
  if (y >= y1 && y <= y2 && x >= x1 && x <= x2) {
    yv = WC2DCy(y);
    return true;
  }
  yv = 0.0;
  return false;
}

// The size follows the graph and is then held between the two limits. With limits of 4 and 14, a
// graph of 300 by 200 gives 500 / 60 = 8, while one of 1000 by 800 gives 30 and is cut to 14.
int CGraph::plotFontSize() const {
  const int n = truncPixel((m_width + m_height) / 60);
  if (n < m_minFontSize) return m_minFontSize;
  return std::min(n, m_maxFontSize);
}

// ----------------------------------------------------- horizontal lines

double CGraph::horizontalLineYValue(int i) const {
  // Values, colours and types sit in three lists under one index. An index out of range gives a
  // default from each getter: 0, black and a solid line.
  return (i >= 0 && i < m_hLineValues.size()) ? m_hLineValues[i] : 0.0;
}

QColor CGraph::horizontalLineColor(int i) const {
  return (i >= 0 && i < m_hLineColors.size()) ? m_hLineColors[i] : QColor(Qt::black);
}

CGrapher::enLineType CGraph::horizontalLineStyle(int i) const {
  return (i >= 0 && i < m_hLineTypes.size()) ? m_hLineTypes[i] : CGrapher::LT_Solid;
}

void CGraph::setHorizontalLine(double y, QColor color, CGrapher::enLineType type) {
  // The y value serves as the key and must match exactly. A known value gets a new look, and an
  // unknown one is added to all three lists, which must stay equally long.
  const int i = m_hLineValues.indexOf(y);
  if (i >= 0) {
    m_hLineColors[i] = color;
    m_hLineTypes[i] = type;
    return;
  }
  m_hLineValues.append(y);
  m_hLineColors.append(color);
  m_hLineTypes.append(type);
}

void CGraph::setHorizontalLine(int index, double y, QColor color, CGrapher::enLineType type) {
  // Changes an existing line and never adds one. It can move a line onto the y of another; the
  // setter by value then finds the first of the two.
  if (index < 0 || index >= m_hLineValues.size()) return;
  m_hLineValues[index] = y;
  m_hLineColors[index] = color;
  m_hLineTypes[index] = type;
}

void CGraph::removeHorizontalLine(int index) {
  // Lines after the removed one move down by one index, so indices kept by a caller no longer fit.
  if (index < 0 || index >= m_hLineValues.size()) return;
  m_hLineValues.remove(index);
  m_hLineColors.remove(index);
  m_hLineTypes.remove(index);
}

void CGraph::removeAllHorizontalLines() {
  m_hLineValues.clear();
  m_hLineColors.clear();
  m_hLineTypes.clear();
}

// ------------------------------------------------- free labels, indicators

void CGraph::addLabel(double x, double y, const QString& text, int key) {
  // A label already stored under this key is replaced.
  m_labels.insert(key, CLabel(x, y, text, Qt::black));
}

int CGraph::addLabel(double x, double y, const QString& text) {
  // The count serves as the next key, which is free as long as the keys run from 0 without gaps.
  const int key = m_labels.size();
  addLabel(x, y, text, key);
  return key;
}

// The [] operator of a Qt map adds a default entry for an unknown key. These setters therefore
// create an empty label rather than fail; findLabel looks without adding.
void CGraph::updateCurveLabel(const QString& text, int key) { m_labels[key].setText(text); }
void CGraph::setLabelColor(int key, QColor color) { m_labels[key].setColor(color); }
void CGraph::setLabelRotationAngle(double degrees, int key) {
  m_labels[key].setRotationAngle(degrees);
}
void CGraph::setLabelFont(const QFont& font, int key) { m_labels[key].setFont(font); }

void CGraph::setLabelsFontSize(int pointSize, int key) {
  CLabel& l = m_labels[key];
  QFont f = l.getFont();
  // A size of 0 or less keeps the current font size.
  if (pointSize > 0) f.setPointSize(pointSize);
  l.setFont(f);
}

void CGraph::setAllLabelsFontSize(int pointSize) {
  for (int k = 0; k < m_labels.size(); ++k) setLabelsFontSize(pointSize, k);
}

bool CGraph::removeLabel(int key) {
  if (key < 0 || key >= m_labels.size()) return false;
  return m_labels.remove(key) > 0;
}

int CGraph::removeCurveLabel(int key) { return m_labels.remove(key); }

// The pointer leads into the map itself, so it must not be kept across a change to the labels. An
// unknown key gives null.
const CLabel* CGraph::findLabel(int key) const {
  auto it = m_labels.constFind(key);
  return it == m_labels.constEnd() ? nullptr : &it.value();
}

// Returns the key of a label outline holding the pixel, or -1 if there is none. If outlines
// overlap, the last one visited wins, since the loop does not stop at a hit.
double CGraph::inLabel(double px, double py) const {
  const int X = truncPixel(px), Y = truncPixel(py);
  double found = -1.0;
  for (auto it = m_labelOutlines.constBegin(); it != m_labelOutlines.constEnd(); ++it) {
    const QPolygon& o = it.value();
    // Fewer than three corners enclose nothing. Without this test an empty outline would pass the
    // edge loop unchecked and count as a hit.
    if (o.size() < 3) continue;
    bool inside = true;
    for (int k = 0; k < o.size() && inside; ++k) {
      const QPoint a = o[k], b = o[(k + 1) % o.size()];
      // The sign tells on which side of the edge from a to b the pixel lies. For a top edge from
      // (0,0) to (10,0), v is 10 * Y, which is positive below it. The test thus needs a convex
      // outline with its corners clockwise on the screen, and a pixel exactly on an edge is
      // outside. The products are taken in 64 bits so that large coordinates do not overflow.
      const long long v = static_cast<long long>(X - a.x()) * (a.y() - b.y()) +
                          static_cast<long long>(Y - a.y()) * (b.x() - a.x());
      if (!(v > 0)) inside = false;
    }
    if (inside) found = it.key();
  }
  return found;
}

// Names are not checked for duplicates. Later calls by name reach the first indicator that
// matches.
void CGraph::addIndicator(double x, double y, const QString& name) {
  m_indicators.append(CIndicator(CLabel(x, y, name, Qt::black)));
}

// The name is passed through a CLabel first, so it is compared in the form that text() gives back.
// Returns -1 for an unknown name, which the callers take as nothing to do.
static int findIndicator(const QVector<CIndicator>& list, const QString& name) {
  CLabel probe;
  probe.setText(name);
  for (int i = 0; i < list.size(); ++i)
    if (list[i].text() == probe.text()) return i;
  return -1;
}

void CGraph::setIndicatorColor(const QString& name, QColor color) {
  const int i = findIndicator(m_indicators, name);
  if (i >= 0) m_indicators[i].setColor(color);
}

void CGraph::removeIndicator(const QString& name) {
  const int i = findIndicator(m_indicators, name);
  if (i >= 0) m_indicators.remove(i);
}

void CGraph::setVerticalMarker(int pixelX) {
  // The marker is kept as a data value, converted with the scale of this moment, so it stays with
  // the data if the scale changes later. While markers are disabled the call has no effect.
  if (m_verticalMarkersEnabled) m_verticalMarkers.append(WC2DCx(pixelX));
}

bool CGraph::setCustomLabels(const QVector<QString>& texts, int curve) {
  return m_curves[curve].setCustomLabels(texts);
}

// ------------------------------------------------------------------ curves

CCurve* CGraph::findCurve(int curve) {
  // Looks a curve up without adding it. The methods that use m_curves[curve] instead create an
  // empty curve for an unknown number, which is why even some plain getters here are not const.
  // The pointer holds only until the map of curves changes.
  auto it = m_curves.find(curve);
  return it == m_curves.end() ? nullptr : &it.value();
}

const CCurve* CGraph::findCurve(int curve) const {
  auto it = m_curves.constFind(curve);
  return it == m_curves.constEnd() ? nullptr : &it.value();
}

// Takes the first point, not the smallest, so the points must be in ascending order of x; xDataMax
// likewise takes the last. An unknown curve gives 0, a curve without points -1.
double CGraph::xDataMin(int curve) const {
  const CCurve* c = findCurve(curve);
  if (!c) return 0.0;
  return c->size() ? c->xValue(0) : -1.0;
}

double CGraph::xDataMax(int curve) const {
  const CCurve* c = findCurve(curve);
  if (!c) return 0.0;
  return c->size() ? c->xValue(c->size() - 1) : -1.0;
}

double CGraph::xDataBinSize(int curve) const {
  const CCurve* c = findCurve(curve);
  if (!c || c->size() < 2) return 0.0;
  // The mean step: 11 points from 0 to 10 give 10 / 10 = 1. Uneven steps are averaged out.
  return (c->xValue(c->size() - 1) - c->xValue(0)) / (c->size() - 1);
}

double CGraph::xData(int i, int curve) const {
  const CCurve* c = findCurve(curve);
  // The index is checked here because CCurve::xValue answers -1 when out of range, whereas this
  // method answers 0.
  if (!c || i < 0 || i >= c->size()) return 0.0;
  return c->xValue(i);
}

double CGraph::yData(int i, int curve) const {
  const CCurve* c = findCurve(curve);
  if (!c || i < 0 || i >= c->numPoints()) return 0.0;
  return c->yValue(i);
}

bool CGraph::removeCurveData(int i, int curve) {
  CCurve* c = findCurve(curve);
  return c ? c->removeData(i) : false;
}

int CGraph::getIndexFromData(double x, int curve) const {
  const CCurve* c = findCurve(curve);
  // Here -1 means that there is no such curve.
  return c ? c->getNearestIndex(x) : -1;
}

void CGraph::setCurveData(double* x, double* y, int n, int curve) {
  m_curves[curve].setData(x, y, n);
}

void CGraph::setCurveData(double* x, double* y, double* bottom, int n, int curve) {
  m_curves[curve].setData(x, y, bottom, n);
}

void CGraph::setCurveData(QVector<double> x, QVector<double> y, int curve) {
  // The count is taken before the vectors are moved away, and it is the shorter of the two
  // lengths.
  const int n = std::min(x.size(), y.size());
  // One vector of zeros is kept and handed to curve after curve. Qt vectors share their data until
  // one is changed, so curves of equal length need a single block. Curves that took an earlier
  // vector keep it when a new length replaces it here.
  if (m_zeros.size() != n) m_zeros = QVector<double>(n, 0.0);
  m_curves[curve].setData(std::move(x), std::move(y), m_zeros);
}

void CGraph::setCurveDataUnsafe(const uint32_t* const* counts, int n, int curve) {
  m_curves[curve].setDataUnsafe(counts, n, this);
}

void CGraph::addCurveData(double x, double y, int curve) { m_curves[curve].addData(x, y); }

void CGraph::addCurveData(double x, double y, double bottom, int curve) {
  m_curves[curve].addData(x, y, bottom);
}

void CGraph::addCurveData(double x, double y, double bottom, double xError, double yError,
                          int curve) {
  m_curves[curve].addCurveData(x, y, bottom, xError, yError);
}

void CGraph::setErrorBarsIdx(int i, double xError, double yError, int curve) {
  m_curves[curve].setErrorBarsIdx(i, xError, yError);
}

void CGraph::setErrorBarsValue(double x, double xError, double yError, int curve) {
  CCurve& c = m_curves[curve];
  // x need not match a point exactly; the nearest point gets the error bars.
  c.setErrorBarsIdx(c.getNearestIndex(x), xError, yError);
}

bool CGraph::removeCurvePoint(double x, int curve) { return m_curves[curve].removeCurvePoint(x); }

bool CGraph::removeCurveXrange(double from, double to, int curve) {
  return m_curves[curve].removeCurveXrange(from, to);
}

void CGraph::clearCurve(int curve) { m_curves[curve].clearData(); }

void CGraph::clearCurves() {
  for (auto& c : m_curves) c.clearData();
}

// Drops the curve together with its look and labels, while clearCurve empties it and leaves its
// entry in the map.
void CGraph::removeCurve(int curve) { m_curves.remove(curve); }
int CGraph::getCurveSize(int curve) { return m_curves[curve].size(); }

double CGraph::getIncrementOfCurve(int curve) {
  const CCurve& c = m_curves[curve];
  // A curve without points gives -1, so that it can be told from a real step.
  return c.size() == 0 ? -1.0 : c.getIncrementOfCurve();
}

double CGraph::getYvalueFromXvalue(double x, int curve) {
  const CCurve& c = m_curves[curve];
  return c.size() == 0 ? 0.0 : c.yValueFromXvalue(x);
}

void CGraph::getYminmax(double* min, double* max, int curve) {
  m_curves[curve].yDataRange(*min, *max, m_yScaleType);
}

void CGraph::getYminmaxInRange(double* min, double* max, double x1, double x2, int curve) {
  const CCurve& c = m_curves[curve];
  // An empty curve reports 0 and 0, the pair that checkPlotRange replaces by a default range.
  if (c.size() == 0) {
    *min = 0;
    *max = 0;
    return;
  }
  c.yDataRange(*min, *max, m_yScaleType, x1, x2);
}

// Covers only the part of the curve within the present x scale, so that scale must be set first.
void CGraph::getYminmaxInScale(double* min, double* max, int curve) {
  getYminmaxInRange(min, max, m_xScaleMin, m_xScaleMax, curve);
}

void CGraph::setLineType(CGrapher::enLineType t, int curve) { m_curves[curve].setLineType(t); }
void CGraph::setLineColor(QColor c, int curve) { m_curves[curve].setLineColor(c); }
void CGraph::setMarkerType(CGrapher::enMarkerType t, int curve) {
  m_curves[curve].setMarkerType(t);
}
void CGraph::setMarkerColor(QColor c, int curve) { m_curves[curve].setMarkerColor(c); }

void CGraph::setLineAttribute(CGrapher::enLineType t, QColor c, int weight, int curve) {
  CCurve& cv = m_curves[curve];
  cv.setLineType(t);
  cv.setLineColor(c);
  cv.setLineWeight(weight);
}

void CGraph::setMarkerAttribute(CGrapher::enMarkerType t, QColor c, int weight, int curve) {
  CCurve& cv = m_curves[curve];
  cv.setMarkerType(t);
  cv.setMarkerColor(c);
  cv.setMarkerWeight(weight);
}

int CGraph::lineType(int curve) { return m_curves[curve].lineType(); }
QColor CGraph::lineColor(int curve) { return m_curves[curve].lineColor(); }
int CGraph::lineWeight(int curve) { return m_curves[curve].lineWeight(); }
int CGraph::markerType(int curve) { return m_curves[curve].markerType(); }
QColor CGraph::markerColor(int curve) { return m_curves[curve].markerColor(); }
int CGraph::markerWeight(int curve) { return m_curves[curve].markerWeight(); }
void CGraph::setHighLightColor(QColor c, int curve) { m_curves[curve].setHighLightColor(c); }
void CGraph::setCurveHidden(bool h, int curve) { m_curves[curve].setCurveHidden(h); }
bool CGraph::isCurveHidden(int curve) { return m_curves[curve].isCurveHidden(); }
void CGraph::setCurveName(const QString& name, int curve) { m_curves[curve].setCurveName(name); }
QString CGraph::getCurveName(int curve) { return m_curves[curve].getCurveName(); }
void CGraph::setMarkerLabel(CGrapher::enMarkerLabel state, int curve) {
  m_curves[curve].setMarkerLabelState(state);
}
void CGraph::setMarkerLabelsRotationAngle(double degrees, int curve) {
  m_curves[curve].setLabelsRotationAngle(degrees);
}
bool CGraph::setIntensityOfMaker(double x, int intensity, int curve) {
  return m_curves[curve].setIntensityOfMaker(x, intensity);
}
bool CGraph::setIntensityOfMaker(const QVector<int>& intensities, int curve) {
  return m_curves[curve].setIntensityOfMaker(intensities);
}
bool CGraph::setCustomLabel(double x, const QString& text, int curve) {
  return m_curves[curve].setCustomLabel(x, text);
}
void CGraph::addLabelToCurve(double x, const QString& text, int curve) {
  m_curves[curve].setCustomLabel(x, text);
}
void CGraph::delLabelFromCurve(double x, const QString& text, int curve) {
  m_curves[curve].delCustomLabel(x, text);
}
bool CGraph::removeCurveLabel(double x, const QString& text, int curve) {
  return m_curves[curve].removeCurveLabel(x, text);
}
void CGraph::setLabelColor(QColor c, double x, int curve) { m_curves[curve].setLabelColor(c, x); }
bool CGraph::highLightMarker(double x, const QString& text, bool on, int curve) {
  return m_curves[curve].highLightMarker(x, text, on);
}
void CGraph::highLightLabelClear(int curve) { m_curves[curve].highLightMarkerClear(); }
void CGraph::clearLabelsFromCurve(int curve) { m_curves[curve].delCustomLabels(); }
void CGraph::clearLabelsFromAllCurves() {
  for (auto& c : m_curves) c.delCustomLabels();
}
void CGraph::removeAllPaintOfPartOfCurve(int curve) {
  m_curves[curve].removeAllPaintOfPartOfCurve();
}
bool CGraph::removePaintOfPartOfCurve(int k, int curve) {
  return m_curves[curve].removePaintRegion(k);
}

bool CGraph::highLightLabel(bool on, double x, const QString& text, int curve) {
  // Curve -1 stands for the free labels of the graph. There the text is ignored: the first label
  // whose x equals the given one exactly is changed, and the search ends.
  if (curve != -1) return m_curves[curve].highLightMarker(x, text, on);
  for (auto it = m_labels.begin(); it != m_labels.end(); ++it) {
    if (it->xPos() == x) {
      QFont f = it->getFont();
      // These are Qt's font weights for bold and normal.
      f.setWeight(on ? 75 : 50);
      it->setFont(f);
      return true;
    }
  }
  return false;
}

int CGraph::paintPartOfCurve(double from, double to, const QGradient& fill, int curve) {
  // The ends arrive as pixels and are converted with the present scale. They are cut to whole data
  // values because the curve stores its regions as integers: a pixel at 12.7 marks 12.
  const double a = truncPixel(WC2DCx(truncPixel(from)));
  const double b = truncPixel(WC2DCx(truncPixel(to)));
  return m_curves[curve].paintPartOfCurve(a, b, fill);
}

void CGraph::setRangeOfPaintOfPartOfCurve(double from, double to, int k, int curve) {
  const double a = truncPixel(WC2DCx(truncPixel(from)));
  const double b = truncPixel(WC2DCx(truncPixel(to)));
  m_curves[curve].setRangeOfPaintOfPartOfCurve(a, b, k);
}

void CGraph::setPaintOfPartOfCurve(const QGradient& fill, int k, int curve) {
  m_curves[curve].setPaintOfPartOfCurve(fill, k);
}

void CGraph::fillCurveData(double x1, double x2, int source, int target) {
  // Works on a copy, so the points read stay put even if source and target are the same curve. Qt
  // containers share their data until a change, which keeps the copy cheap.
  const CCurve src = m_curves[source];
  CCurve& dst = m_curves[target];
  const int i1 = src.getNearestIndex(x1), i2 = src.getNearestIndex(x2);
  // The point at i2 is left out: indices 3 and 6 add points 3, 4 and 5. With the ends reversed the
  // walk goes down and adds 6, 5 and 4. If both ends fall on the same point, nothing is added.
  if (i1 < i2) {
    for (int i = i1; i < i2; ++i) dst.addDataSafely(src.xValue(i), src.yValue(i), 0);
  } else if (i1 > i2) {
    for (int i = i1; i > i2; --i) dst.addDataSafely(src.xValue(i), src.yValue(i), 0);
  }
}

void CGraph::addLinkedCurveData(double x, int target, int source) {
  const CCurve src = m_curves[source];
  const int i = src.getNearestIndex(x);
  const double px = src.xValue(i), py = src.yValue(i);
  // A point below the y scale is lifted to its lower end: a y of 0 on a scale starting at 1 is
  // added as 1.
  addCurveData(px, std::max(py, m_yScaleMin), -1.0, target);
}

void CGraph::updateCurveLabel(double x, int label, int curve) {
  const CCurve& c = m_curves[curve];
  const int i = c.getNearestIndex(x);
  const double px = c.xValue(i), py = c.yValue(i);
  CLabel& l = m_labels[label];
  l.setXpos(px);
  // The distance of 100 is added to the y value itself, so it is in data units and its height in
  // pixels depends on the scale.
  l.setYPos(py + 100);
}

void CGraph::setXDataRange() {
  // The range starts inside out, so the first curve with points replaces both ends. Hidden curves
  // count too, as nothing here asks for that flag.
  m_xScaleMin = 1e100;
  m_xScaleMax = -1e100;
  double eLo = 0, eHi = 0;
  bool any = false;
  for (const CCurve& c : m_curves) {
    if (c.size() == 0) continue;
    any = true;
    double lo, hi;
    c.xDataRange(lo, hi, m_xScaleType);
    if (lo < m_xScaleMin) m_xScaleMin = lo;
    if (hi > m_xScaleMax) m_xScaleMax = hi;
    if (c.areThereErrorBars()) {
      eLo = std::max(c.stdXvalue(c.getNearestIndex(m_xScaleMin)), 0.0);
      eHi = std::max(c.stdXvalue(c.getNearestIndex(m_xScaleMax)), 0.0);
    }
  }
  if (any) {
    // The upper end must grow first, because xRange below already reads it. On a linear scale
    // without error bars, 0 to 100 becomes 110 at the top, and then 0 - 0.05 * 110 = -5.5 at the
    // bottom.
    m_xScaleMax += 0.1 * (m_xScaleMax - m_xScaleMin) + eHi;
    m_xScaleMin -= 0.05 * xRange() + eLo;
  } else {
    // Two zeros mark a scale without data, which checkPlotRange turns into a default range.
    m_xScaleMin = 0;
    m_xScaleMax = 0;
  }
}

void CGraph::setYDataRange() {
  m_yScaleMin = 1e100;
  m_yScaleMax = -1e100;
  double eLo = 0, eHi = 0;
  bool any = false;
  for (const CCurve& c : m_curves) {
    if (c.size() == 0) continue;
    any = true;
    double lo = 1e100, hi = -1e100;
    // Asks only for points within the x scale, so setXDataRange or setXScale has to come before
    // this method. Otherwise the y range would fit a stretch of x that is no longer shown.
    c.yDataRange(lo, hi, m_yScaleType, m_xScaleMin, m_xScaleMax);
    if (lo < m_yScaleMin) m_yScaleMin = lo;
    if (hi > m_yScaleMax) m_yScaleMax = hi;
    if (c.areThereErrorBars()) {
      eLo = std::max(c.stdYvalue(c.getIndexOfYmin()), 0.0);
      eHi = std::max(c.stdYvalue(c.getIndexOfYmax()), 0.0);
    }
  }
  if (any) {
    m_yScaleMax += 0.1 * (m_yScaleMax - m_yScaleMin) + eHi;
    m_yScaleMin -= 0.05 * yRange() + eLo;
    // The margin can push the lower end to 0 or below, which a log scale cannot show, so it is
    // held at 1.
    if (m_yScaleType == CGrapher::ST_Log && m_yScaleMin < 1) m_yScaleMin = 1;
  } else {
    m_yScaleMin = 0;
    m_yScaleMax = 0;
    // This leaves 1 to 0 on a log scale. checkPlotRange swaps the ends to 0 and 1, raises min to
    // 1, finds it not below max and ends with 1 to 10.
    if (m_yScaleType == CGrapher::ST_Log) m_yScaleMin = 1;
  }
}

void CGraph::adjustXRange() {
  // Makes room for the outer halves of the first and last bars, whose points lie at their centres.
  // Points 0, 1, ... 10 need -0.5 to 10.5. The scale is widened where needed and never narrowed.
  for (const CCurve& c : m_curves) {
    if (c.lineType() != CGrapher::LT_Histogram && c.lineType() != CGrapher::LT_FilledHistogram)
      continue;
    const int n = c.size();
    // The width of a bar comes from the step to its neighbour, so a single point gives none.
    if (n < 2) continue;
    const double lo = c.xValue(0) - 0.5 * (c.xValue(1) - c.xValue(0));
    const double hi = c.xValue(n - 1) + 0.5 * (c.xValue(n - 1) - c.xValue(n - 2));
    if (lo < m_xScaleMin) m_xScaleMin = lo;
    if (hi > m_xScaleMax) m_xScaleMax = hi;
  }
}

bool CGraph::locateDataPoint(int px, int py, int& curve, int& index, double& x, double& y,
                             int& distance) const {
  // The search runs in data coordinates, where each curve offers its own best point and the
  // closest of these wins. On a tie the curve visited first is kept.
  const double x0 = WC2DCx(px), y0 = WC2DCy(py);
  curve = -1;
  double best = 1e100;
  for (auto it = m_curves.constBegin(); it != m_curves.constEnd(); ++it) {
    int i;
    double fx, fy, d;
    if (it->locateDataPoint(x0, y0, i, fx, fy, d) && d < best) {
      best = d;
      curve = it.key();
      index = i;
      x = fx;
      y = fy;
    }
  }
  // If nothing is found, curve is -1 while index, x, y and distance keep what the caller had in
  // them.
  if (curve == -1) return false;
  // The distance used in the search is in data terms, so the one returned is measured anew on the
  // screen. Offsets of 3 and 4 pixels give 5.
  const double dx = px - DC2WCx(x), dy = py - DC2WCy(y);
  distance = truncPixel(std::sqrt(dx * dx + dy * dy));
  return true;
}

bool CGraph::locateDataPointFromCurve(int px, int py, int curve, int& index, double& x, double& y,
                                      int& distance) const {
  const CCurve* c = findCurve(curve);
  if (!c) return false;
  double d;
  // The position is converted to data values for the search, and the distance is again measured in
  // pixels afterwards.
  if (!c->locateDataPoint(WC2DCx(px), WC2DCy(py), index, x, y, d)) return false;
  const double dx = px - DC2WCx(x), dy = py - DC2WCy(y);
  distance = truncPixel(std::sqrt(dx * dx + dy * dy));
  return true;
}

void CGraph::verticalCursorData(int px, int curve, int& left, int& right, int& top, int& bottom,
                                int& index) const {
  // The edges of the data area are set before the curve is looked up, so they are valid even when
  // index comes back as -1 for an unknown or empty curve.
  left = DC2WCx(m_xScaleMin);
  right = DC2WCx(m_xScaleMax);
  top = DC2WCy(m_yScaleMax);
  bottom = DC2WCy(m_yScaleMin);
  index = -1;
  const CCurve* c = findCurve(curve);
  if (!c || c->size() == 0) return;
  const double x0 = WC2DCx(px);
  const QVector<double>& xs = c->xs();
  index = 0;
  double best = std::fabs(xs[0] - x0);
  // Checks all points, so x need not be sorted. Of two equally near points the first is kept.
  for (int i = 1; i < xs.size(); ++i) {
    const double d = std::fabs(xs[i] - x0);
    if (d < best) {
      best = d;
      index = i;
    }
  }
}

// ----------------------------------------------------------------- tracers

void CGraph::enableTracer(bool on, CGrapher::enMarkerType marker,
                          CGrapher::enMarkerLabel labelType, int curve, int tracer) {
  // Sets up a tracer, creating it if needed, without touching its position. The colour goes back
  // to red on each call, so setTracerColour has to come after this.
  CTracer& t = m_tracers[tracer];
  t.m_state = on;
  t.m_curve = curve;
  t.m_colour = Qt::red;
  t.m_markerType = marker;
  t.m_label.setLabelType(labelType);
}

void CGraph::setTracerState(bool on, int tracer) { m_tracers[tracer].m_state = on; }
bool CGraph::getTracerState(int tracer) { return m_tracers[tracer].m_state; }
void CGraph::setTracerCurve(int curve, int tracer) { m_tracers[tracer].m_curve = curve; }
int CGraph::getTracerCurve(int tracer) { return m_tracers[tracer].m_curve; }
void CGraph::setTracerColour(QColor c, int tracer) { m_tracers[tracer].m_colour = c; }
QColor CGraph::getTracerColour(int tracer) { return m_tracers[tracer].m_colour; }
void CGraph::setTracerLabel(const QString& text, int tracer) {
  m_tracers[tracer].m_label.setText(text);
}

void CGraph::setTracerRotationAngle(double degrees) {
  // Reaches the tracers that exist now; one added later keeps its own angle.
  for (auto& t : m_tracers) t.m_label.setRotationAngle(degrees);
}

// Returns the data value under the pixel. The tracer stores that value rather than the pixel, so
// it stays with the data when the scale changes.
double CGraph::updateTracerPosition(double px, int tracer) {
  CTracer& t = m_tracers[tracer];
  // Pixel 0 is never inside the data area: it takes the tracer away.
  t.m_placed = px != 0;
  // The value is updated even for pixel 0, where the tracer is marked as not placed.
  t.m_x = WC2DCx(truncPixel(px));
  return t.m_x;
}

// Takes a data value instead of a pixel, so 0 is an ordinary position here and does not take the
// tracer away.
void CGraph::placeTracer(double x, int tracer) {
  CTracer& t = m_tracers[tracer];
  t.m_placed = true;
  t.m_x = x;
}

double CGraph::getTracerXpos(int tracer) { return m_tracers[tracer].m_x; }

bool CGraph::drawnTracer(int tracer, QString* text, int* px) const {
  const auto it = m_tracers.constFind(tracer);
  // Looks the tracer up without creating one. If it was not drawn, the two outputs stay untouched;
  // either pointer may be null when that value is not wanted.
  if (it == m_tracers.constEnd() || !it->m_drawn) return false;
  if (text) *text = it->m_drawnText;
  if (px) *px = it->m_drawnPx;
  return true;
}

double CGraph::getTracerYpos(int tracer) {
  const double x = getTracerXpos(tracer);
  // The height comes from the curve the tracer is tied to, and is 0 when that curve has no points.
  return getYvalueFromXvalue(x, m_tracers[tracer].m_curve);
}

void CGraph::getTracerPos(double& x, double& y, int tracer) {
  x = getTracerXpos(tracer);
  y = getTracerYpos(tracer);
}

// ---------------------------------------------------------- vertical lines

void CGraph::setVerticalLine(double x, int line) { m_verticalLines[line].set(x); }

void CGraph::setVerticalLine(double x, double yMin, double yMax, int line) {
  m_verticalLines[line].set(x, yMin, yMax);
}

void CGraph::setVerticalLineYMin(double y, int line) { m_verticalLines[line].setYMin(y); }
void CGraph::setVerticalLineYMax(double y, int line) { m_verticalLines[line].setYMax(y); }
void CGraph::setVerticalLineColor(QColor c, int line) { m_verticalLines[line].setColor(c); }
void CGraph::setVerticalLineType(CGrapher::enLineType t, int line) {
  m_verticalLines[line].setLineType(t);
}
void CGraph::setVerticalLineMarkerStyle(CGrapher::enMarkerType m, int line) {
  m_verticalLines[line].setMarkerStyle(m);
}

void CGraph::setVerticalLineLinkToCurve(CGrapher::enRelativeHeight mode, int line, int curve) {
  // Below runs from the lower end of the y scale up to the curve, above from the curve to the
  // upper end, and any other mode takes the full height. The ends are fixed values, so this must
  // be called again after a change to the curve, the scale or the line's position.
  CVerticalLine l = m_verticalLines[line];
  const double c = getYvalueFromXvalue(l.xPos(), curve);
  double lo = m_yScaleMin, hi = m_yScaleMax;
  if (mode == CGrapher::RH_Below)
    hi = c;
  else if (mode == CGrapher::RH_Above)
    lo = c;
  l.setYMin(lo);
  l.setYMax(hi);
  m_verticalLines[line] = l;
}

void CGraph::removeVerticalLine(int line) { m_verticalLines.remove(line); }

void CGraph::addVerticalLineList(const QVector<double>& xs, int list) {
  // Leaves before the lookups below, which would otherwise create an entry for an empty request.
  if (xs.isEmpty()) return;
  // The single line with the same number as the list serves as the pattern for its look, so it
  // should be styled first. Lines are appended as copies: earlier ones stay in the list, and later
  // changes to the pattern do not reach them.
  const CVerticalLine tmpl = m_verticalLines[list];
  QVector<CVerticalLine>& l = m_verticalLineLists[list];
  for (double x : xs) {
    CVerticalLine v = tmpl;
    v.set(x);
    l.append(v);
  }
}

void CGraph::setVerticalLineListColor(QColor c, int list) {
  for (auto& v : m_verticalLineLists[list]) v.setColor(c);
}

void CGraph::setVerticalLineListLinkToCurve(CGrapher::enRelativeHeight mode, int list,
                                            int curve) {
  QVector<CVerticalLine>& l = m_verticalLineLists[list];
  // Other modes leave the lines as they are, unlike setVerticalLineLinkToCurve, which gives them
  // the full height.
  if (mode != CGrapher::RH_Below && mode != CGrapher::RH_Above) return;
  for (auto& v : l) {
    // Each line reads the curve at its own x, so the ends follow the shape of the curve as it is
    // now.
    const double c = getYvalueFromXvalue(v.xPos(), curve);
    if (mode == CGrapher::RH_Below) {
      v.setYMin(m_yScaleMin);
      v.setYMax(c);
    } else {
      v.setYMin(c);
      v.setYMax(m_yScaleMax);
    }
  }
}

// Empties the list; the single line that serves as its pattern stays.
void CGraph::removeVerticalLineList(int list) { m_verticalLineLists[list].clear(); }
