// Everything a graph paints: frame, background, grid, lines, curves,
// markers with their labels, free labels, axes and tracers.
#include <QFontMetrics>
#include <QPainter>
#include <QHash>
#include <QPainterPath>
#include <QSet>
#include <QStaticText>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <vector>

#include "CGraph.h"
#include "GrapherMath.h"
#include "Segments.h"
#include "LabelOverlap.h"
#include "TextStamps.h"

using grapher::labelOverlap;
using grapher::ratio;
using grapher::roundPixel;
using grapher::truncPixel;

namespace {

bool isGap(double y) { return y == -1.0; }

// A curve's points read straight from its arrays, as CCurve reads them: the
// drawing goes through every point of a long spectrum for every curve of it
// each frame.
struct Points {
  explicit Points(const CCurve& c)
      : x(c.xs().constData()), y(c.ys().constData()), n(c.xs().size()), ny(c.ys().size()) {}
  double yAt(int i) const { return i < ny ? y[i] : -1.0; }
  // CCurve::deltaHistogram.
  double delta(int i) const {
    if (n < 2) return 0.0;
    if (n == 2 || i == 0) return (x[1] - x[0]) * 0.5;
    const int j = i < n - 1 ? i : n - 1;
    return (x[j] - x[j - 1]) * 0.5;
  }
  const double* x;
  const double* y;
  int n, ny;
};

double clampTo(double v, double lo, double hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// Thins a run of points to what one pixel column can show: where it enters,
// its highest and lowest point and where it leaves. Drawing a long histogram
// then costs as many points as the plot is wide, and looks no different.
QVector<QPoint> reduceColumns(const QVector<QPoint>& pts) {
  const int n = pts.size();
  if (n <= 4) return pts;
  QVector<QPoint> out;
  out.reserve(n);
  int k = 0;
  while (k < n) {
    if (k + 4 < n && pts[k + 4].x() == pts[k].x()) {
      const int col = pts[k].x();
      int j = k;
      while (j + 1 < n && pts[j + 1].x() == col) ++j;
      int top = k + 1, bottom = k + 1;
      for (int i = k + 2; i <= j; ++i) {
        if (pts[i].y() < pts[top].y()) top = i;
        if (pts[i].y() > pts[bottom].y()) bottom = i;
      }
      out << pts[k] << pts[top] << pts[bottom] << pts[j];
      k = j + 1;
    } else {
      out << pts[k];
      ++k;
    }
  }
  return out;
}

// reduceColumns as the points arrive, one pixel column at a time, their
// heights still values: a run then holds as many points as the plot is
// wide, never one or two per channel, and only the heights kept are made
// pixels, at most four a column (for a long spectrum on a logarithmic scale
// a logarithm each, not one a channel). The pixel height is monotonic in
// the value, so the highest and lowest pixels are those of the largest and
// smallest values.
class ColumnReducer {
 public:
  explicit ColumnReducer(const CGraph::PixelMap& map) : m_map(map) {}
  // Most points of a long spectrum fall in a column already begun: that
  // much is done in place, in the drawing's loop.
  Q_ALWAYS_INLINE void add(int x, double v) {
    if (m_n >= 5 && x == m_x) {
      if (v < m_e.low) m_e.low = v;
      if (v > m_e.high) m_e.high = v;
      m_e.last = v;
      return;
    }
    begin(x, v);
  }
  // Of column x when it has five values or more, what adding more to it
  // changes; null otherwise.
  struct Extremes {
    double low = 0, high = 0, last = 0;
  };
  Extremes* openColumn(int x) { return m_n >= 5 && x == m_x ? &m_e : nullptr; }
  bool isEmpty() const { return m_out.isEmpty() && m_n == 0; }
  QVector<QPoint> take() {
    flush();
    QVector<QPoint> r;
    r.swap(m_out);
    return r;
  }

 private:
  Q_NEVER_INLINE void begin(int x, double v) {
    if (m_n > 0 && x != m_x) flush();
    if (m_n < 5) m_head[m_n] = v;
    if (m_n == 0) {
      m_x = x;
    } else if (m_n == 1) {
      m_e.low = m_e.high = v;
    } else {
      if (v < m_e.low) m_e.low = v;
      if (v > m_e.high) m_e.high = v;
    }
    m_e.last = v;
    ++m_n;
  }
  void flush() {
    if (m_n >= 5) {
      const int a = m_map.y(m_e.low), b = m_map.y(m_e.high);
      m_out << QPoint(m_x, m_map.y(m_head[0])) << QPoint(m_x, std::min(a, b))
            << QPoint(m_x, std::max(a, b)) << QPoint(m_x, m_map.y(m_e.last));
    } else {
      for (int i = 0; i < m_n; ++i) m_out << QPoint(m_x, m_map.y(m_head[i]));
    }
    m_n = 0;
  }
  const CGraph::PixelMap& m_map;
  // The column so far: its first values, its smallest and largest after the
  // first, and its last.
  double m_head[5] = {};
  Extremes m_e;
  int m_x = 0, m_n = 0;
  QVector<QPoint> m_out;
};

// PixelMap::x of values that mostly come in ascending order, the
// conversion left out for a value known to fall in the column of the one
// before: between the last value converted and a bound a millionth of a
// pixel short of where the next column starts (far beyond the conversion's
// rounding errors), all values give that column. A spectrum of tens of
// thousands of channels on a plot a thousand pixels wide converts a few
// values a column, not every one.
class AscendingColumns {
 public:
  explicit AscendingColumns(const CGraph::PixelMap& map) : m_map(map) {
    const double scale = map.width * map.areaWidth * map.xWidth;
    m_fast = map.xType == CGrapher::ST_Linear && map.xSpan > 0 && scale > 0 &&
             std::isfinite(map.xSpan) && std::isfinite(scale) && std::isfinite(map.xMin);
  }
  Q_ALWAYS_INLINE int operator()(double v) {
    if (v >= m_from && v < m_to) return m_column;
    return convert(v);
  }
  // The values from the last one converted up to this one give its column
  // too (none where the bound is not known).
  double end() const { return m_to; }

 private:
  Q_NEVER_INLINE int convert(double v) {
    m_column = m_map.x(v);
    if (!m_fast || !std::isfinite(v)) {
      m_from = kNoValue;
      m_to = -kNoValue;
      return m_column;
    }
    m_from = v;
    // The value at which the conversion reaches the column's upper half
    // pixel, less the margin, worked back through its steps.
    const CGraph::PixelMap& m = m_map;
    const double px = m_column + 0.5 - 1e-6;
    const double nx = ((px / m.width - m.areaX) / m.areaWidth - m.xLead) / m.xWidth;
    m_to = m.xMin + nx * m.xSpan;
    return m_column;
  }
  const CGraph::PixelMap& m_map;
  // No value lies in [m_from, m_to) until one is converted.
  static constexpr double kNoValue = std::numeric_limits<double>::infinity();
  bool m_fast = false;
  double m_from = kNoValue, m_to = -kNoValue;
  int m_column = 0;
};

// True when the painter strokes onto an image through a scale alike in x
// and y (and a move) with a solid, opaque, square-capped pen wider than a
// pixel of the image, nothing clipped, antialiased or blended, as a
// report's picture is drawn. Qt then fills a line along a row or column as
// the pixels whose centres lie in its rectangle: its width either side, half
// of it past either end. A pen a pixel wide or less is stroked otherwise.
bool strokesOnAScaledGrid(const QPainter& p) {
  return grapher::paintsOnAScaledGrid(p) && p.pen().style() == Qt::SolidLine;
}

// Strokes the lines with a painter that strokesOnAScaledGrid: a line along
// a row or column as its rectangle of the image's pixels, filled far faster
// than Qt strokes it under a scale; other lines, and those with an edge so
// near a pixel's centre that rounding may decide, as lines. The pen's colour
// is opaque, so the order in which the pixels are painted does not matter.
void drawOnAScaledGrid(QPainter& p, const QVector<QLine>& lines) {
  const QTransform t = p.transform();
  const double s = t.m11(), half = 0.5 * p.pen().widthF() * s;
  const double width = p.device()->width(), height = p.device()->height();
  const auto first = grapher::firstPixelPast;
  QVector<QLine> others;
  QVector<QRect> rects;
  rects.reserve(lines.size());
  // A line just given to Qt again paints no pixel more: a histogram's flat
  // columns give the same point over and over, and Qt strokes each point's
  // odd shape as slowly as a slanted line.
  const auto toQt = [&others](const QLine& l) {
    if (others.isEmpty() || others.last() != l) others << l;
  };
  for (const QLine& l : lines) {
    if ((l.x1() != l.x2()) == (l.y1() != l.y2())) {  // slanted, or a point
      toQt(l);
      continue;
    }
    bool nearCentre = false;
    const int left = first(s * std::min(l.x1(), l.x2()) + t.dx() - half, width, &nearCentre);
    const int right = first(s * std::max(l.x1(), l.x2()) + t.dx() + half, width, &nearCentre);
    const int top = first(s * std::min(l.y1(), l.y2()) + t.dy() - half, height, &nearCentre);
    const int bottom = first(s * std::max(l.y1(), l.y2()) + t.dy() + half, height, &nearCentre);
    if (nearCentre) {
      toQt(l);
      continue;
    }
    if (left >= right || top >= bottom) continue;
    const QRect r(left, top, right - left, bottom - top);
    // A column's lines up and down its pixels are one rectangle where they
    // meet or overlap: the same pixels, each filled once.
    QRect* last = rects.isEmpty() ? nullptr : &rects.last();
    if (last && last->left() == r.left() && last->right() == r.right() &&
        r.top() <= last->bottom() + 1 && r.bottom() >= last->top() - 1)
      *last |= r;
    else if (last && last->top() == r.top() && last->bottom() == r.bottom() &&
             r.left() <= last->right() + 1 && r.right() >= last->left() - 1)
      *last |= r;
    else
      rects << r;
  }
  if (!rects.isEmpty()) {
    p.save();
    p.resetTransform();
    grapher::fillRects(p, rects, p.pen().color());
    p.restore();
  }
  if (!others.isEmpty()) p.drawLines(others);
}

// Runs of points, each joined as separate segments, drawn in one go. Qt
// strokes a long polyline with a pen wider than one pixel very slowly,
// separate segments quickly; on the pixel grid or under a picture's scale
// fewer of them (a column's ups and downs one line), along rows and
// columns filled, and dots along them filled too (Qt's dasher takes
// most of the time of a dotted curve). A call per run would cost the
// painter's set-up each time, hundreds of times for the fits of many peaks;
// each segment is stroked on its own either way, so the pixels are the same.
// The painter's pen must not change until draw().
class SegmentBatch {
 public:
  explicit SegmentBatch(QPainter* p)
      : m_p(p),
        m_solid(grapher::strokesOnTheGrid(*p)),
        m_dots(!m_solid && grapher::dotsOnTheGrid(*p)),
        m_scaled(!m_solid && !m_dots && strokesOnAScaledGrid(*p)),
        m_scaledDots(!m_solid && !m_dots && !m_scaled && grapher::dotsOnAScaledGrid(*p)) {}
  void add(const QVector<QPoint>& pts) {
    grapher::appendSegmentsOf(pts, m_solid || m_scaled, m_lines);
  }
  void draw() {
    if (m_lines.isEmpty()) return;
    if (m_solid)
      grapher::drawOnTheGrid(*m_p, m_lines);
    else if (m_dots)
      grapher::drawDotsOnTheGrid(*m_p, m_lines);
    else if (m_scaled)
      drawOnAScaledGrid(*m_p, m_lines);
    else if (m_scaledDots)
      grapher::drawDotsOnAScaledGrid(*m_p, m_lines);
    else
      m_p->drawLines(m_lines);
    m_lines.clear();
  }

 private:
  QPainter* m_p;
  bool m_solid, m_dots, m_scaled, m_scaledDots;
  QVector<QLine> m_lines;
};

void drawSegments(QPainter* p, const QVector<QPoint>& pts) {
  SegmentBatch lines(p);
  lines.add(pts);
  lines.draw();
}

// Reads a polyline whose x never decreases at increasing x positions.
class ProfileReader {
 public:
  explicit ProfileReader(const QVector<QPoint>& pts) : m_pts(pts) {}
  bool at(double x, double& y) {
    const int n = m_pts.size();
    while (m_k + 1 < n && m_pts[m_k + 1].x() <= x) ++m_k;
    if (m_k + 1 >= n || m_pts[m_k].x() > x) return false;
    const QPoint a = m_pts[m_k], b = m_pts[m_k + 1];
    y = a.y() + (b.y() - a.y()) * (x - a.x()) / static_cast<double>(b.x() - a.x());
    return true;
  }

 private:
  const QVector<QPoint>& m_pts;
  int m_k = 0;
};

// The columns of pixels between two outlines whose x never decreases,
// sampled at the pixel centres as a polygon fill would be, added to spans.
// Qt's polygon fill takes seconds for the jagged outline of a spectrum.
void spansBetween(const QVector<QPoint>& upper, const QVector<QPoint>& lower,
                  QVector<QRect>* spans) {
  if (upper.size() < 2 || lower.size() < 2) return;
  const int x0 = std::max(upper.first().x(), lower.first().x());
  const int x1 = std::min(upper.last().x(), lower.last().x());
  if (x1 <= x0) return;
  ProfileReader up(upper), down(lower);
  spans->reserve(spans->size() + x1 - x0);
  for (int X = x0; X < x1; ++X) {
    double a, b;
    if (!up.at(X + 0.5, a) || !down.at(X + 0.5, b)) continue;
    if (a > b) std::swap(a, b);
    const int r0 = static_cast<int>(std::ceil(a - 0.5));
    const int r1 = static_cast<int>(std::ceil(b - 0.5)) - 1;
    if (r1 >= r0) *spans << QRect(X, r0, 1, r1 - r0 + 1);
  }
}

void fillSpans(QPainter* p, const QVector<QRect>& spans, const QColor& colour) {
  if (!spans.isEmpty()) grapher::fillRects(*p, grapher::stripsOfColumns(spans), colour);
}

// Fills the area between two such outlines.
void fillBetween(QPainter* p, const QVector<QPoint>& upper, const QVector<QPoint>& lower,
                 const QColor& colour) {
  QVector<QRect> spans;
  spansBetween(upper, lower, &spans);
  fillSpans(p, spans, colour);
}

// How a label of several lines sits in its box.
constexpr int kLinesFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::AlignVCenter;
// A label that stands this much further from its marker than the usual
// gap of ten pixels is lifted, and gets its leader.
constexpr int kLeaderSlack = 14;
// The least room between two labels: texts that touch read as one.
constexpr int kLabelGap = 2;

QString markerValue(double v, int precision, bool scientific) {
  const int d = precision < 0 ? 6 : precision;
  if (scientific && v > 0 && (v < 0.1 || v >= 10000))
    return QStringLiteral("%L1").arg(v, 0, 'E', d, QLatin1Char(' '));
  return QStringLiteral("%L1").arg(v, 0, 'f', d, QLatin1Char(' '));
}

}  // namespace

// ------------------------------------------------------- simple layers

void CGraph::drawBackground(QPainter* p, const QColor& paper) {
  const double L = m_areaX * m_width;
  const double R = (m_areaX + m_areaWidth) * m_width;
  const double B = (1 - m_areaY) * m_height;
  const double T = (1 - m_areaY - m_areaHeight) * m_height;
  // From the bottom corner upwards to T: the whole graph area. A gradient
  // of one colour is that colour, filled without working out the gradient
  // for every pixel (a report's white picture).
  const QGradientStops stops = m_background.stops();
  const bool plain =
      !stops.isEmpty() && std::all_of(stops.begin(), stops.end(), [&](const QGradientStop& s) {
        return s.second == stops.first().second;
      });
  // On paper of its colour the fill would change nothing but the frame
  // drawn before it, which is drawn again over it below: with an opaque
  // pen, not blended, those pixels come out the same.
  const QPen& pen = p->pen();
  const bool onPaper =
      plain && paper.isValid() && paper.alpha() == 255 && stops.first().second == paper &&
      (!m_frame || (pen.color().alpha() == 255 && pen.brush().style() == Qt::SolidPattern &&
                    !p->testRenderHint(QPainter::Antialiasing) && p->opacity() == 1.0 &&
                    p->compositionMode() == QPainter::CompositionMode_SourceOver));
  if (!onPaper)
    p->fillRect(QRectF(L, B, R - L, T - B).normalized(),
                plain ? QBrush(stops.first().second) : QBrush(m_background));
  if (m_frame) drawFrame(p);
}

QRect CGraph::opaqueArea(int width, int height) const {
  const QGradientStops stops = m_background.stops();
  if (m_hidden || stops.isEmpty() ||
      std::any_of(stops.begin(), stops.end(),
                  [](const QGradientStop& s) { return s.second.alpha() != 255; }))
    return QRect();
  const double L = m_areaX * width, R = (m_areaX + m_areaWidth) * width;
  const double T = (1 - m_areaY - m_areaHeight) * height, B = (1 - m_areaY) * height;
  return QRect(QPoint(int(std::ceil(std::min(L, R))) + 1, int(std::ceil(std::min(T, B))) + 1),
               QPoint(int(std::floor(std::max(L, R))) - 2, int(std::floor(std::max(T, B))) - 2));
}

void CGraph::drawFrame(QPainter* p) {
  const int L = truncPixel(m_areaX * m_width);
  const int R = truncPixel((m_areaX + m_areaWidth) * m_width - 1);
  const int B = truncPixel((1 - m_areaY) * m_height - 1);
  const int T = truncPixel((1 - m_areaY - m_areaHeight) * m_height + 1);
  p->drawLine(L, B, R, B);
  p->drawLine(R, B, R, T);
  p->drawLine(R, T - 1, L, T - 1);
  p->drawLine(L, T - 1, L, B);
}

void CGraph::drawBox(QPainter*) {}

QColor CGraph::getContrastedColor(QColor c) {
  const double r = c.redF(), g = c.greenF(), b = c.blueF(), a = c.alphaF();
  const double brightness = std::sqrt(0.241 * r * r + 0.691 * g * g + 0.068 * b * b);
  return brightness > 0.65 * a ? QColor(Qt::black) : QColor(Qt::white);
}

QColor CGraph::textColourAt(double y) const {
  const QGradientStops stops = m_background.stops();
  if (stops.isEmpty()) return QColor(Qt::black);
  const double t = m_height > 0 ? std::clamp(y / m_height, 0.0, 1.0) : 1.0;
  QColor c = stops.last().second;
  for (int i = 1; i < stops.size(); ++i) {
    if (t > stops[i].first) continue;
    const QGradientStop &a = stops[i - 1], &b = stops[i];
    const double f = b.first > a.first ? std::clamp((t - a.first) / (b.first - a.first), 0.0, 1.0) : 1.0;
    const auto mix = [f](double u, double v) { return u + f * (v - u); };
    c = QColor::fromRgbF(mix(a.second.redF(), b.second.redF()), mix(a.second.greenF(), b.second.greenF()),
                         mix(a.second.blueF(), b.second.blueF()), mix(a.second.alphaF(), b.second.alphaF()));
    break;
  }
  if (t <= stops.first().first) c = stops.first().second;
  return getContrastedColor(c);
}

void CGraph::drawGrid(QPainter* p, int x1, int y1, int x2, int y2) {
  const QPen kept = p->pen();
  QPen pen = kept;
  QColor c = pen.color();
  c.setAlpha(153);
  pen.setColor(c);
  pen.setWidthF(1.0);
  pen.setStyle(Qt::DotLine);
  p->setPen(pen);
  p->drawLine(x1, y1, x2, y2);
  p->setPen(kept);
}

void CGraph::drawVerticalMarkers(QPainter* p) {
  for (double x : m_verticalMarkers)
    p->drawLine(DC2WCx(x), DC2WCy(m_yScaleMin), DC2WCx(x), DC2WCy(m_yScaleMax));
}

void CGraph::drawHorizontalLines(QPainter* p) {
  const QPen kept = p->pen();
  QPen pen = kept;
  for (int i = 0; i < m_hLineValues.size(); ++i) {
    pen.setColor(m_hLineColors[i]);
    pen.setStyle(m_hLineTypes[i] == CGrapher::LT_Solid ? Qt::SolidLine : Qt::DotLine);
    p->setPen(pen);
    const double y = m_hLineValues[i];
    if (y >= m_yScaleMin && y <= m_yScaleMax)
      p->drawLine(DC2WCx(m_xScaleMin), DC2WCy(y), DC2WCx(m_xScaleMax), DC2WCy(y));
  }
  p->setPen(kept);
}

void CGraph::paintZoomWindow(QPainter* p) {
  const int x = DC2WCx(m_xScaleMax), y = DC2WCy(m_yScaleMax);
  p->fillRect(QRect(QPoint(x - 250, y), QPoint(x, y + 120)), Qt::red);
}

// ----------------------------------------------------------- curves

void CGraph::drawLineCurve(CCurve* c, QPainter* p) {
  const int type = c->lineType();
  const int n = c->size();
  if (type == CGrapher::LT_None || n == 0) return;
  if (n < 2 || !(m_xScaleMax > m_xScaleMin)) return;
  if (type > CGrapher::LT_FilledBand || type < 0) return;

  if (type == CGrapher::LT_FilledBand) {
    runBand(c, p);
    return;
  }

  // First visible point.
  const Points pt(*c);
  int s = -1;
  for (int i = 0; i < n - 1; ++i) {
    const double right = pt.x[i] + pt.delta(i);
    if (right >= m_xScaleMin && !isGap(pt.yAt(i))) {
      s = i;
      break;
    }
    if (right >= m_xScaleMax) break;
  }
  if (s < 0) return;

  const QPen keptPen = p->pen();
  const QBrush keptBrush = p->brush();
  if (type == CGrapher::LT_Solid || type == CGrapher::LT_Dotted) {
    QPen pen(c->lineColor());
    pen.setWidth(c->lineWeight());
    pen.setStyle(type == CGrapher::LT_Solid ? Qt::SolidLine : Qt::DotLine);
    p->setPen(pen);
    if (pt.x[s] + pt.delta(s) < m_xScaleMax) {
      const PixelMap map = pixelMap();
      ColumnReducer run(map);
      AscendingColumns column(map);
      SegmentBatch lines(p);
      for (int i = s; i < n; ++i) {
        const double x = pt.x[i], y = pt.yAt(i);
        if (isGap(y) || x < m_xScaleMin || x > m_xScaleMax) {
          if (!run.isEmpty()) lines.add(run.take());
        } else {
          run.add(column(x), clampTo(y, m_yScaleMin, m_yScaleMax));
        }
        if (x >= m_xScaleMax) break;
      }
      lines.add(run.take());
      lines.draw();
    }
  } else {
    runHistogram(c, p, s, type);
  }
  p->setPen(keptPen);
  p->setBrush(keptBrush);
}

void CGraph::runHistogram(CCurve* c, QPainter* p, int s, int type) {
  const int n = c->size();
  QPen pen(c->lineColor());
  pen.setWidth(c->lineWeight());
  p->setPen(pen);
  p->setBrush(QBrush(c->lineColor(), Qt::SolidPattern));
  const bool filled = type == CGrapher::LT_FilledHistogram;
  const int yBase = DC2WCy(m_yScaleMin);

  // Every run is reduced, not only the last: the envelope stays the same.
  // The fills of all runs go first, then all outlines: one colour, so the
  // pixels are those of a run's fill and outline after another's.
  QVector<QRect> spans;
  SegmentBatch lines(p);
  auto drawRun = [&](QVector<QPoint> run) {
    if (filled) {
      const QVector<QPoint> base{QPoint(run.first().x(), yBase), QPoint(run.last().x(), yBase)};
      spansBetween(run, base, &spans);
      run << QPoint(run.last().x(), yBase) << QPoint(run.first().x(), yBase) << run.first();
    }
    lines.add(run);
  };

  const Points pt(*c);
  const PixelMap map = pixelMap();
  double left = clampTo(pt.x[s] - pt.delta(s), m_xScaleMin, m_xScaleMax);
  double right = left;
  // Each step's left end is the last one's right end: one conversion each;
  // after a gap, once the next step comes.
  AscendingColumns column(map);
  int pxLeft = column(left);
  bool afterGap = false;
  ColumnReducer run(map);
  for (int i = s; i < n && left <= m_xScaleMax; ++i) {
    const double y = pt.yAt(i);
    if (isGap(y)) {
      if (!run.isEmpty()) drawRun(run.take());
      // The rest of the gap at once: it draws nothing, and its end is where
      // the next step starts.
      while (i + 1 < n && isGap(pt.yAt(i + 1))) ++i;
      left = pt.x[i] + pt.delta(i);
      afterGap = true;
      continue;
    }
    const double x = pt.x[i], h = pt.delta(i);
    if (afterGap) {
      pxLeft = column(left);
      afterGap = false;
    }
    right = std::min(x + h, m_xScaleMax);
    const double v = clampTo(y, m_yScaleMin, m_yScaleMax);
    const int pxRight = column(right);
    run.add(pxLeft, v);
    run.add(pxRight, v);
    left = right;
    pxLeft = pxRight;
    if (right == m_xScaleMax) break;
    // The steps after it that start and end in this column change only its
    // lowest, highest and last value, as add() would: those in a loop of
    // their own, the most of a long spectrum's channels.
    if (ColumnReducer::Extremes* e = run.openColumn(pxRight)) {
      const double to = column.end(), xMax = m_xScaleMax, yMin = m_yScaleMin, yMax = m_yScaleMax;
      ColumnReducer::Extremes k = *e;
      int j = i + 1;
      for (; j < n; ++j) {
        const double yj = pt.yAt(j);
        if (isGap(yj)) break;
        const double r = std::min(pt.x[j] + pt.delta(j), xMax);
        if (!(r >= left && r < to)) break;
        const double vj = clampTo(yj, yMin, yMax);
        if (vj < k.low) k.low = vj;
        if (vj > k.high) k.high = vj;
        k.last = vj;
        left = right = r;
        if (r == xMax) break;
      }
      *e = k;
      if (right == xMax) break;
      i = j - 1;
    }
  }
  if (!run.isEmpty()) {
    run.add(map.x(right), m_yScaleMin);
    drawRun(run.take());
  }
  fillSpans(p, spans, c->lineColor());
  lines.draw();
}

void CGraph::runBand(CCurve* c, QPainter* p) {
  const int n = c->size();
  const QPen keptPen = p->pen();
  const QBrush keptBrush = p->brush();
  QPen pen(c->lineColor());
  pen.setWidth(c->lineWeight());
  p->setPen(pen);
  p->setBrush(QBrush(c->lineColor(), Qt::SolidPattern));

  int b = -1;
  for (int i = 0; i <= n - 2; ++i) {
    if (c->xValue(i) + c->deltaHistogram(i) >= m_xScaleMin) {
      b = i;
      break;
    }
  }
  if (b >= 0) {
    QVector<QPoint> upper, lower;
    auto fill = [&]() {
      fillBetween(p, upper, lower, c->lineColor());
      QVector<QPoint> outline = upper;
      for (int k = lower.size() - 1; k >= 0; --k) outline << lower[k];
      outline << upper.first();
      drawSegments(p, reduceColumns(outline));
      upper.clear();
      lower.clear();
    };
    double left = clampTo(c->xValue(b) - c->deltaHistogram(b), m_xScaleMin, m_xScaleMax);
    for (int k = b; k < n; ++k) {
      const double x = c->xValue(k), h = c->deltaHistogram(k);
      if (isGap(c->yValue(k))) {
        if (!upper.isEmpty()) fill();
        left = x + h;
        continue;
      }
      const double right = std::min(x + h, m_xScaleMax);
      const int yc = DC2WCy(clampTo(c->yValue(k), m_yScaleMin, m_yScaleMax));
      const int yb = DC2WCy(c->yValueBottom(k, m_yScaleMin, m_yScaleMax));
      const int xl = DC2WCx(left), xr = DC2WCx(right);
      upper << QPoint(xl, yc) << QPoint(xr, yc);
      lower << QPoint(xl, yb) << QPoint(xr, yb);
      left = right;
      if (right == m_xScaleMax) break;
    }
    if (!upper.isEmpty()) fill();
  }
  p->setPen(keptPen);
  p->setBrush(keptBrush);
}

void CGraph::drawErrorBars(CCurve* c, QPainter* p) {
  const QPen kept = p->pen();
  QPen pen = kept;
  pen.setWidth(m_errorBarWidth);
  p->setPen(pen);
  const int n = std::min({c->size(), c->numPoints()});
  for (int i = 0; i < n; ++i) {
    const double x = c->xValue(i), y = c->yValue(i);
    const double ex = c->stdXvalue(i), ey = c->stdYvalue(i);
    const int px = DC2WCx(x), py = DC2WCy(y);
    if (ex != 0) {
      const int lx = DC2WCx(x - ex), rx = DC2WCx(x + ex);
      p->drawLine(lx, py, rx, py);
      p->drawLine(lx, py - 5, lx, py + 5);
      p->drawLine(rx, py - 5, rx, py + 5);
    }
    if (ey != 0) {
      const int ty = DC2WCy(y + ey), by = DC2WCy(y - ey);
      p->drawLine(px, ty, px, by);
      p->drawLine(px - 5, ty, px + 5, ty);
      p->drawLine(px - 5, by, px + 5, by);
    }
  }
  p->setPen(kept);
}

void CGraph::drawHistCurve(CCurve* c, QPainter* p) {
  if (c->lineType() == CGrapher::LT_None) return;
  const bool filled = c->lineType() == CGrapher::LT_FilledHistogram;
  const int n = c->size();
  if (n == 0) return;
  const int yTop = DC2WCy(m_yScaleMax), yBase = DC2WCy(m_yScaleMin);
  QVector<QPolygon> done;
  QPolygon cur;
  auto addStep = [&](int i) {
    const double h = c->deltaHistogram(i);
    const double left = std::max(m_xScaleMin, c->xValue(i) - h);
    const double right = std::min(m_xScaleMax, c->xValue(i) + h);
    if (right <= m_xScaleMin || left >= m_xScaleMax) return;
    const int yc = DC2WCy(clampTo(c->yValue(i), m_yScaleMin, m_yScaleMax));
    const QPoint a(DC2WCx(left), yc), b(DC2WCx(right), yc);
    if (cur.isEmpty() || cur.last() != a) cur << a;
    if (cur.last() != b) cur << b;
  };
  auto finish = [&]() {
    if (!cur.isEmpty()) done << cur;
    cur.clear();
  };
  const int last = c->getNearestIndex(m_xScaleMax);
  int i = c->getNearestIndex(m_xScaleMin) - 1;
  for (; i < last; ++i) {
    if (i < 0 || isGap(c->yValue(i))) {
      finish();
      continue;
    }
    const double y = c->yValue(i);
    if (y <= m_yScaleMax || filled) {
      addStep(i);
    } else if (!cur.isEmpty()) {
      cur << QPoint(cur.last().x(), yTop);
      finish();
    } else if (i + 1 < n && !isGap(c->yValue(i + 1)) && c->yValue(i + 1) < m_yScaleMax) {
      cur << QPoint(DC2WCx(c->xValue(i + 1) - c->deltaHistogram(i + 1)), yTop);
    }
  }
  if (last >= 0 && !isGap(c->yValue(last))) {
    addStep(std::max(i, 0));
    finish();
  }
  finish();

  const QPen keptPen = p->pen();
  const QBrush keptBrush = p->brush();
  QPen pen(c->lineColor());
  pen.setWidth(c->lineWeight());
  p->setPen(pen);
  p->setBrush(QBrush(c->lineColor(), Qt::SolidPattern));
  for (QPolygon poly : done) {
    if (poly.isEmpty()) continue;
    if (filled) {
      const QVector<QPoint> base{QPoint(poly.first().x(), yBase), QPoint(poly.last().x(), yBase)};
      fillBetween(p, poly, base, c->lineColor());
      poly << QPoint(poly.last().x(), yBase) << QPoint(poly.first().x(), yBase) << poly.first();
    }
    drawSegments(p, poly);
  }
  p->setPen(keptPen);
  p->setBrush(keptBrush);
}

// ---------------------------------------------------------- markers

namespace {

// The shapes that look the same wherever they stand: drawn once into a
// small picture and stamped, which is many times quicker than drawing
// thousands of antialiased ellipses.
bool stampable(CGrapher::enMarkerType t) {
  return t == CGrapher::MT_Dot || t == CGrapher::MT_Plus || t == CGrapher::MT_Cross ||
         t == CGrapher::MT_Square || t == CGrapher::MT_Circle || t == CGrapher::MT_FilledSquare ||
         t == CGrapher::MT_FilledCircle || t == CGrapher::MT_TriangleUp ||
         t == CGrapher::MT_TriangleDown;
}

// Which pixels have had a marker stamped on them in a colour: a bit a pixel
// of the picture, and a set for any that lies outside it.
class StampedPixels {
 public:
  StampedPixels(int width, int height)
      : m_width(std::max(width, 0)), m_height(std::max(height, 0)) {}
  // False when (x, y) already has one in this colour.
  bool firstAt(QRgb colour, int x, int y) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
      QSet<qint64>& done = m_outside[colour];
      const qint64 at = (qint64(x) << 32) | quint32(y);
      if (done.contains(at)) return false;
      done.insert(at);
      return true;
    }
    if (colour != m_lastColour || m_last == nullptr) {
      std::vector<quint64>& bits = m_bits[colour];
      if (bits.empty()) bits.assign((size_t(m_width) * size_t(m_height) + 63) / 64, 0);
      m_last = &bits;
      m_lastColour = colour;
    }
    const size_t k = size_t(y) * size_t(m_width) + size_t(x);
    quint64& word = (*m_last)[k / 64];
    const quint64 bit = quint64(1) << (k % 64);
    if (word & bit) return false;
    word |= bit;
    return true;
  }

 private:
  int m_width, m_height;
  std::map<QRgb, std::vector<quint64>> m_bits;
  QHash<QRgb, QSet<qint64>> m_outside;
  std::vector<quint64>* m_last = nullptr;
  QRgb m_lastColour = 0;
};

void drawShape(QPainter* p, CGrapher::enMarkerType type, int px, int py, int s) {
  const QRect r(px - s, py - s, 2 * s, 2 * s);
  switch (type) {
    case CGrapher::MT_Dot: p->drawPoint(px, py); break;
    case CGrapher::MT_Plus:
      p->drawLine(px - s, py, px + s, py);
      p->drawLine(px, py - s, px, py + s);
      break;
    case CGrapher::MT_Cross:
      p->drawLine(px - s, py + s, px + s, py - s);
      p->drawLine(px - s, py - s, px + s, py + s);
      break;
    case CGrapher::MT_Square: p->drawRect(r); break;
    case CGrapher::MT_Circle: p->drawEllipse(r); break;
    case CGrapher::MT_FilledSquare: p->fillRect(r, p->brush()); break;
    case CGrapher::MT_FilledCircle: p->drawEllipse(r); break;
    case CGrapher::MT_TriangleUp:
      p->drawLine(px - s, py + s, px + s, py + s);
      p->drawLine(px + s, py + s, px, py - s);
      p->drawLine(px, py - s, px - s, py + s);
      break;
    case CGrapher::MT_TriangleDown:
      p->drawLine(px - s, py - s, px + s, py - s);
      p->drawLine(px + s, py - s, px, py + s);
      p->drawLine(px, py + s, px - s, py - s);
      break;
    default: break;
  }
}

}  // namespace

namespace {

// The sprites of markers of one shape, size, scale, render hints and brush,
// by colour and phase. They are kept from picture to picture: a batch's
// reports draw the same markers at the same scale for every spectrum. A
// brush of a gradient or a texture is not compared: its sprites are kept
// for one curve's drawing alone.
QHash<quint64, grapher::Sprite>& spritesFor(CGrapher::enMarkerType type, int size,
                                            const QTransform& world, QPainter::RenderHints hints,
                                            const QBrush& brush) {
  using Key = std::tuple<int, int, double, double, int, int, QRgb>;
  thread_local std::map<Key, QHash<quint64, grapher::Sprite>> kept;
  thread_local QHash<quint64, grapher::Sprite> alone;
  const Qt::BrushStyle style = brush.style();
  if (style != Qt::NoBrush && style != Qt::SolidPattern) {
    alone.clear();
    return alone;
  }
  const Key key{int(type),
                size,
                world.m11(),
                world.m22(),
                int(hints),
                int(style),
                style == Qt::NoBrush ? 0u : brush.color().rgba()};
  if (kept.size() > 16 && kept.find(key) == kept.end()) kept.clear();
  QHash<quint64, grapher::Sprite>& sprites = kept[key];
  if (sprites.size() > 256) sprites.clear();
  return sprites;
}

}  // namespace

void CGraph::drawMarkerCurve(CCurve* c, QPainter* p) {
  const QPen keptPen = p->pen();
  const QBrush keptBrush = p->brush();
  const CGrapher::enMarkerType type = c->markerType();
  if (type == CGrapher::MT_FilledSquare || type == CGrapher::MT_FilledCircle)
    p->setBrush(QBrush(c->markerColor(), Qt::SolidPattern));
  // Stamped in the device's pixels wherever the painter only moves and
  // scales: a sprite for each colour and quarter-pixel phase, drawn as the
  // painter would draw the shape there.
  const QTransform world = p->transform();
  const bool stamps = stampable(type) && world.type() <= QTransform::TxScale;
  const int s = std::max(1, static_cast<int>(c->markerWeight() + 0.5));
  const int m = int(std::ceil((s + 2) * std::max(std::fabs(world.m11()), std::fabs(world.m22()))));
  const PixelMap map = pixelMap();
  QHash<quint64, grapher::Sprite>& sprites =
      spritesFor(type, s, world, p->renderHints(), p->brush());
  bool inDevice = false;  // the painter set to the device's pixels
  const auto toWorld = [&]() {
    if (inDevice) p->setWorldTransform(world);
    inDevice = false;
  };
  StampedPixels stamped(m_width, m_height);
  // Markers that are lines, of one colour in a row, drawn in one go.
  const bool lineMarkers = type == CGrapher::MT_LineFromBottom ||
                           type == CGrapher::MT_LineFromTop || type == CGrapher::MT_FullLine;
  QVector<QLine> lines;
  QColor linesColour;
  auto drawLines = [&]() {
    if (lines.isEmpty()) return;
    p->setPen(QPen(linesColour, 1));
    if (grapher::strokesOnTheGrid(*p))
      grapher::drawOnTheGrid(*p, lines);
    else if (strokesOnAScaledGrid(*p))
      drawOnAScaledGrid(*p, lines);
    else
      p->drawLines(lines);
    lines.clear();
  };
  const Points pt(*c);
  const int n = std::min(pt.n, pt.ny);
  // Kept at hand: most points of a marker curve of every channel are gaps.
  const double xMin = m_xScaleMin, xMax = m_xScaleMax, yMin = m_yScaleMin, yMax = m_yScaleMax;
  for (int i = n - 1; i >= 0; --i) {
    const double x = pt.x[i];
    const double y = std::min(pt.y[i], yMax);
    if (!(x >= xMin && x <= xMax && y >= yMin)) continue;
    const QColor colour = c->markerColor(i);
    CLabel* label = c->getCustomLabel(i);
    // A highlighted marker is drawn larger, in its own colour; any other
    // is stamped, a labelled one before its label is placed.
    if (stamps && !(label && label->getHighLighted())) {
      const int px = map.x(x);
      const int py = map.y(y > yMin ? y : yMin);
      // A second marker on the same pixel in the same colour adds nothing.
      if (stamped.firstAt(colour.rgba(), px, py)) {
        const QPointF d = world.map(QPointF(px, py));
        const int qx = int(std::lround(4.0 * d.x())), qy = int(std::lround(4.0 * d.y()));
        const int ix = qx >> 2, iy = qy >> 2, phase = ((qx & 3) << 2) | (qy & 3);
        const quint64 key = (quint64(colour.rgba()) << 4) | quint64(phase);
        auto it = sprites.find(key);
        if (it == sprites.end()) {
          QImage sprite(2 * m + 2, 2 * m + 2, QImage::Format_ARGB32_Premultiplied);
          sprite.fill(Qt::transparent);
          QPainter sp(&sprite);
          sp.setRenderHints(p->renderHints());
          sp.setTransform(
              QTransform(world.m11(), 0, 0, world.m22(), m + 0.25 * (qx & 3), m + 0.25 * (qy & 3)));
          sp.setPen(QPen(colour, 1));
          sp.setBrush(p->brush());
          drawShape(&sp, type, 0, 0, s);
          sp.end();
          it = sprites.insert(key, grapher::spriteOf(sprite));
        }
        if (!inDevice && !world.isIdentity()) {
          p->setWorldTransform(QTransform());
          inDevice = true;
        }
        if (!grapher::laySprite(*p, QPoint(ix - m, iy - m), it.value()))
          p->drawImage(ix - m, iy - m, it->image);
      }
      if (label) {
        toWorld();
        p->setPen(QPen(colour, 1));
        drawMarker(x, y, c, CGrapher::MT_None, p, label);
      }
      continue;
    }
    toWorld();
    if (lineMarkers && !(label && label->getHighLighted())) {
      if (colour != linesColour) drawLines();
      linesColour = colour;
      drawMarker(x, y, c, type, p, label, &lines);
      continue;
    }
    drawLines();
    p->setPen(QPen(colour, 1));
    drawMarker(x, y, c, type, p, label);
  }
  toWorld();
  drawLines();
  p->setPen(keptPen);
  p->setBrush(keptBrush);
}

void CGraph::drawMarker(double x, double y, CCurve* curve, CGrapher::enMarkerType type, QPainter* p,
                        CLabel* label, QVector<QLine>* lines) {
  const int px = DC2WCx(x);
  const int py = y > m_yScaleMin ? DC2WCy(y) : DC2WCy(m_yScaleMin);
  int ly = py - 10;

  int s = 2;
  if (curve) s = std::max(1, static_cast<int>(curve->markerWeight() + 0.5));
  if (label && label->getHighLighted()) {
    s *= 2;
    // Without a curve the label's own highlight colour stands in.
    const QColor hc = curve ? curve->getHighLightColor() : label->getHighLightColor();
    QPen pen = p->pen();
    pen.setColor(hc);
    p->setPen(pen);
  }
  const bool yInScale = y >= m_yScaleMin && y <= m_yScaleMax;
  const bool later = lines && !(label && label->getHighLighted());
  auto line = [&](const QLine& l) {
    if (later)
      *lines << l;
    else
      p->drawLine(l);
  };
  if (stampable(type)) drawShape(p, type, px, py, s);
  switch (type) {
    case CGrapher::MT_Arrow: {
      QPainterPath path;
      path.moveTo(px, py);
      path.lineTo(px - 5.019237886466841, py - 15);
      path.lineTo(px, py - 10.98076211353316);
      path.lineTo(px + 5.019237886466841, py - 15);
      path.closeSubpath();
      p->drawPath(path);
      ly = truncPixel(ly - 15);
      break;
    }
    case CGrapher::MT_LineFromBottom:
      if (yInScale) line(QLine(px, DC2WCy(m_yScaleMin), px, py));
      break;
    case CGrapher::MT_LineFromTop:
      if (yInScale) line(QLine(px, DC2WCy(m_yScaleMax), px, py));
      break;
    case CGrapher::MT_FullLine:
      if (yInScale) {
        line(QLine(px, DC2WCy(m_yScaleMax), px, DC2WCy(m_yScaleMin)));
        ly = DC2WCy(m_yScaleMax) - 5;
      }
      break;
    default: break;
  }
  if (!label) return;
  // A label lifted away from its point is tied to the top of its marker;
  // a line over the whole height is its own link.
  const int top = type == CGrapher::MT_FullLine ? -1 : ly + 10;
  if (m_deferLabels) {
    m_pendingLabels.push_back({x, y, px, ly, top, curve, label});
    return;
  }
  placeMarkerLabel(x, y, px, ly, curve, p, label, top);
}

bool CGraph::placeMarkerLabel(double x, double y, int px, int ly, CCurve* curve, QPainter* p,
                              CLabel* label, int leaderFrom) {
  const int flags = label->getLabelType();
  const QString text = markerLabelText(x, y, *label);
  if (text.isEmpty()) return true;

  TextShape& shape = textShape(p, text);
  const int w = shape.size.width(), h = shape.size.height();
  const double a = label->getRotationAngle();
  const double th = a * M_PI / 180.0;
  const int e = truncPixel(w * std::cos(-th) + h * std::sin(-th));
  const int xEnd = DC2WCx(m_xScaleMax);
  const int ax = px + e > xEnd ? xEnd - e : px;
  const int H = (text.count(QLatin1Char('\n')) + 1) * h;

  // The label's own turn about its anchor, and the same on top of whatever
  // the painter brought (a printer's scale): the first tells where the box
  // lies on the plot, the second is what the outlines are kept in.
  QTransform turn;
  turn.translate(ax, ly);
  turn.rotate(a);
  turn.translate(-ax, -ly);
  p->save();
  p->setTransform(turn, true);
  const QTransform tr = p->transform();
  const QTransform inv = tr.inverted();
  const QTransform unturn = turn.inverted();

  int xl, xr, yb, yt;
  dataBox(xl, xr, yb, yt);
  const QRect area(QPoint(xl + 1, yt + 1), QPoint(xr - 1, yb - 1));
  auto onPlot = [&](const QRect& b) { return turn.mapRect(b); };

  const int t = a == 0 ? -H : truncPixel(H * std::cos(th) + H / 2 - H);
  QRect box(ax, ly + t, w, H);
  // A label that starts outside the data area (a peak at the top of the
  // scale, a line marker over the whole height) is moved in, when it fits.
  {
    const QRect r = onPlot(box);
    int dx = 0, dy = 0;
    if (r.left() < area.left()) dx = area.left() - r.left();
    if (r.right() > area.right()) dx = area.right() - r.right();
    if (r.top() < area.top()) dy = area.top() - r.top();
    if (r.bottom() > area.bottom()) dy = area.bottom() - r.bottom();
    if (dx || dy) {
      const QPointF d = unturn.map(QPointF(dx, dy)) - unturn.map(QPointF(0, 0));
      box.translate(qRound(d.x()), qRound(d.y()));
    }
  }
  // A marker label of the curve pass stands above the data, never over
  // the spectrum beside its marker (a cursor's tag goes with its cursor):
  // it is lifted clear of them, and one that no room is left for above
  // them is not drawn.
  const bool aboveData = m_collectLabels && !m_dataSkyline.empty();
  const auto overData = [&] {
    if (!aboveData) return false;
    const QRect r = onPlot(box);
    return r.bottom() + kLabelGap >= m_dataSkyline.top(r.left(), r.right());
  };
  // Up by as much as it reaches into them (a turned label's rounding may
  // leave a pixel: a second step takes it).
  for (int lifts = 0; lifts < 3 && overData(); ++lifts) {
    const QRect r = onPlot(box);
    const int dy = r.bottom() + kLabelGap - m_dataSkyline.top(r.left(), r.right()) + 1;
    const QPointF d = unturn.map(QPointF(0, -dy)) - unturn.map(QPointF(0, 0));
    box.translate(qRound(d.x()), qRound(d.y()));
  }
  bool free = area.contains(onPlot(box)) && !overData();
  // What must not meet another label: the box with its margin, wider to
  // the sides, where two labels in a row would read as one text (on a
  // printed page above all).
  const int side = std::max(kLabelGap, 2 * p->fontMetrics().averageCharWidth());
  const auto reachOf = [&] {
    return tr.map(QPolygon(box.adjusted(-side, -kLabelGap, side, kLabelGap)));
  };
  // Under a plain scale (a report's picture) the reach is an upright
  // rectangle on the device too, met as two corners: a polygon made, mapped
  // and clipped for each of a stack's dozens of moves cost most of placing.
  const bool scaled = grapher::isPlainScale(tr);
  QPolygon reach = scaled ? QPolygon() : reachOf();
  const auto nearOf = [&] {
    return scaled ? grapher::scaledOutlineBounds(tr, box.adjusted(-side, -kLabelGap, side, kLabelGap))
                  : reach.boundingRect();
  };

  // Step aside from the labels already placed in this pass: up first, down
  // when there is no room above, never out of the data area.
  // A label that is not turned moves up and down only: those placed that
  // share none of its columns can never meet it, and are not looked at
  // again for each of its moves (a stack of labels takes dozens).
  std::vector<const PlacedOutline*> others;
  others.reserve(m_placedOutlines.size());
  {
    const QRect near = nearOf();
    const bool upright = tr.type() <= QTransform::TxScale;
    for (const PlacedOutline& o : m_placedOutlines)
      if (!upright || (o.bounds.left() <= near.right() && o.bounds.right() >= near.left()))
        others.push_back(&o);
  }
  // Where the painter paints as the plot lies, an outline is the box itself,
  // and two such meet as labelOverlap has them meet, without polygons.
  const bool plain = tr.type() == QTransform::TxNone;
  bool up = true;
  for (int moves = 0; free && moves < 100;) {
    bool moved = false;
    const QRect near = nearOf();
    for (const PlacedOutline* o : others) {
      // Outlines whose boxes are apart cannot meet; the polygon clip is the
      // costly part of a pass with hundreds of labels.
      if (!near.intersects(o->bounds)) continue;
      int top = 0, bottom = 0;  // of the part they share, as the label lies
      if (plain && o->axis) {
        const int l = std::max(box.left() - side, o->l),
                  r = std::min(box.left() + box.width() + side, o->r);
        const int t = std::max(box.top() - kLabelGap, o->t),
                  b = std::min(box.top() + box.height() + kLabelGap, o->b);
        if (l >= r || t >= b) continue;
        top = t;
        bottom = b;
      } else if (scaled && o->axis) {
        if (!grapher::scaledOverlapRows(inv, near, o->l, o->t, o->r, o->b, &top, &bottom)) continue;
      } else {
        if (reach.isEmpty()) reach = reachOf();
        const QPolygon inter = labelOverlap(reach, o->outline);
        if (inter.isEmpty()) continue;
        const QRect B = inv.map(inter).boundingRect();
        top = B.top();
        bottom = B.bottom();
      }
      if (up) {
        box.moveBottom(top - 3);
        if (!area.contains(onPlot(box))) {
          up = false;
          box.moveTop(bottom + 3);
        }
      } else {
        box.moveTop(bottom + 3);
      }
      // Stepped down beside another label, it may come onto the data.
      if (!area.contains(onPlot(box)) || overData()) free = false;
      if (plain)
        reach.translate(0, box.top() - kLabelGap - reach.boundingRect().top());
      else if (scaled)
        reach = QPolygon();  // made again only where an outline needs it
      else
        reach = reachOf();
      moved = true;
      ++moves;
      break;
    }
    if (!moved) break;
    if (moves == 100) free = false;
  }
  if (!free) {
    // Stacking it off the plot would hide the axes; the text stays at hand
    // for the pointer instead.
    p->restore();
    m_hiddenLabels.push_back({x, px, text});
    return false;
  }

  PlacedLabel placed;
  placed.transform = tr;
  placed.box = box;
  placed.textColour = label->color();
  if (label->getHighLighted() || (flags & CGrapher::ML_Highlighted)) {
    const QColor hc = curve ? curve->getHighLightColor() : label->getHighLightColor();
    placed.fill = QBrush(hc, Qt::SolidPattern);
    placed.textColour = QColor(255 - hc.red(), 255 - hc.green(), 255 - hc.blue());
  } else {
    // The background itself behind the text hides the lines under it: the
    // graph's own brush over the box as the plot lies, the pixels the
    // background has there, with one colour table for every label.
    placed.fill = QBrush(m_background);
    placed.fillOnPlot = true;
    placed.fillArea = turn.map(QPolygon(box));
  }

  QRect used;
  if (text.contains(QLatin1Char('\n'))) {
    placed.lines = text;
    used = p->boundingRect(box, kLinesFlags, text);
  } else {
    // One line fills the box's width; centred in its height.
    used = QRect(box.left(), box.top() + (box.height() - h) / 2, w, h);
    placed.line = laidOutText(p, text, shape);
    if (tr.type() <= QTransform::TxTranslate && p->paintEngine() &&
        p->paintEngine()->type() == QPaintEngine::Raster) {
      // Only for a text drawn again (a redraw of the plot), not for one
      // picture of it drawn once.
      TextShape& drawn = textShapes(p).shapes[text];
      if (++drawn.placed > 1) {
        if (drawn.picture.isNull() || drawn.pictureColour != placed.textColour.rgba()) {
          drawn.pictureColour = placed.textColour.rgba();
          drawn.picture = textPicture(drawn.text, p->font(), placed.textColour, &drawn.pictureAt);
        }
        placed.picture = drawn.picture;
        placed.pictureAt = drawn.pictureAt;
      }
    }
  }
  placed.textAt = used.topLeft();
  {
    const QPolygon kept = tr.map(QPolygon(used));
    m_pendingLabelOutlines.insert(x, kept);
    auto at = std::lower_bound(m_placedOutlines.begin(), m_placedOutlines.end(), x,
                               [](const PlacedOutline& o, double v) { return o.x < v; });
    PlacedOutline o{x, kept, kept.boundingRect()};
    o.axis = grapher::axisRect(kept, &o.l, &o.t, &o.r, &o.b);
    if (at != m_placedOutlines.end() && at->x == x)
      *at = o;
    else
      m_placedOutlines.insert(at, o);
  }
  p->restore();

  placed.plotTransform = p->transform();
  // The link to the marker's top, from the near edge of the label as it
  // lies on the plot, once the label stands clear of its usual place.
  if (leaderFrom >= 0) {
    const QRect r = onPlot(box);
    const bool above = r.bottom() < leaderFrom;
    const QPoint end(std::clamp(px, r.left(), r.right()), above ? r.bottom() + 1 : r.top() - 1);
    const int gap = above ? leaderFrom - end.y() : end.y() - leaderFrom;
    if (gap > kLeaderSlack || px < r.left() || px > r.right()) {
      placed.hasLeader = true;
      placed.leader = QLine(QPoint(px, leaderFrom), end);
      placed.leaderColour = label->color();
    }
  }
  if (m_collectLabels)
    m_placedLabels.push_back(placed);
  else
    paintPlacedLabel(p, placed, true);
  return true;
}

void CGraph::paintPlacedLabel(QPainter* p, const PlacedLabel& l, bool withLeader) {
  if (withLeader && l.hasLeader) paintLeader(p, l);
  p->save();
  if (l.fillOnPlot) {
    p->setTransform(l.plotTransform);
    const QRect r = l.fillArea.boundingRect();
    const bool upright = std::all_of(l.fillArea.begin(), l.fillArea.end(), [&](const QPoint& c) {
      return (c.x() == r.left() || c.x() == r.right()) && (c.y() == r.top() || c.y() == r.bottom());
    });
    if (upright) {
      p->fillRect(r, l.fill);
    } else {
      p->setPen(Qt::NoPen);
      p->setBrush(l.fill);
      p->drawPolygon(l.fillArea);
    }
  }
  p->setTransform(l.transform);
  if (!l.fillOnPlot && l.fill.style() != Qt::NoBrush) p->fillRect(l.box, l.fill);
  p->setPen(QPen(l.textColour));
  if (!l.lines.isEmpty())
    p->drawText(l.box, kLinesFlags, l.lines);
  else if (!l.picture.isNull() && p->transform().type() <= QTransform::TxTranslate)
    p->drawImage(l.textAt + l.pictureAt, l.picture);
  else if (!grapher::drawKeptText(*p, l.textAt, l.line))
    p->drawStaticText(l.textAt, l.line);
  p->restore();
}

void CGraph::paintLeader(QPainter* p, const PlacedLabel& l) {
  QVector<PlacedLabel> one{l};
  paintLeaders(p, one);
}

void CGraph::paintLeaders(QPainter* p, const QVector<PlacedLabel>& labels) {
  // Each line is stroked on its own however many go in one call.
  QVector<QLine> lines;
  for (int i = 0; i < labels.size(); ++i) {
    const PlacedLabel& l = labels[i];
    if (!l.hasLeader) continue;
    lines << l.leader;
    m_labelLeaders << l.leader;
    int next = i + 1;
    while (next < labels.size() && !labels[next].hasLeader) ++next;
    if (next < labels.size() && labels[next].leaderColour == l.leaderColour &&
        labels[next].plotTransform == l.plotTransform)
      continue;
    p->save();
    p->setTransform(l.plotTransform);
    QColor c = l.leaderColour;
    c.setAlpha(160);
    QPen pen(c, 0);
    pen.setCosmetic(true);
    p->setPen(pen);
    // Thin lines along a column blended as rectangles: a stroked line is
    // blended pixel by pixel.
    if (grapher::thinLinesOnTheGrid(*p))
      grapher::drawOnTheGrid(*p, lines);
    else
      p->drawLines(lines);
    p->restore();
    lines.clear();
  }
}

// A line of text drawn once on a transparent picture, the picture cut to
// the pixels the text touched: a label drawn again and again is then one
// picture laid on the plot, not a glyph at a time. *at is where the
// picture's top left lies from where the text is drawn.
QImage CGraph::textPicture(const QStaticText& text, const QFont& font, const QColor& colour,
                           QPoint* at) {
  const QSize size = text.size().toSize();
  const int margin = std::max(size.height(), 4);
  QImage picture(size + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  {
    QPainter ip(&picture);
    ip.setFont(font);
    ip.setPen(colour);
    ip.drawStaticText(QPoint(margin, margin), text);
  }
  QRect used;
  for (int y = 0; y < picture.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); ++x)
      if (qAlpha(row[x]) != 0) used |= QRect(x, y, 1, 1);
  }
  if (used.isEmpty()) used = QRect(margin, margin, 1, 1);
  *at = used.topLeft() - QPoint(margin, margin);
  return picture.copy(used);
}

CGraph::TextShapes& CGraph::textShapes(QPainter* p) {
  const QPaintDevice* d = p->device();
  const int dpiX = d ? d->logicalDpiX() : 0, dpiY = d ? d->logicalDpiY() : 0;
  const QFont& font = p->font();
  int k = 0;
  while (k < m_textShapeSets.size() &&
         !(m_textShapeSets[k].dpiX == dpiX && m_textShapeSets[k].dpiY == dpiY &&
           m_textShapeSets[k].font == font))
    ++k;
  if (k == m_textShapeSets.size()) {
    // A few fonts at a time; the one unused longest makes room.
    if (m_textShapeSets.size() == 4) m_textShapeSets.removeLast();
    m_textShapeSets.prepend({font, dpiX, dpiY, {}, {}});
  } else if (k > 0) {
    m_textShapeSets.move(k, 0);
  }
  return m_textShapeSets.first();
}

int CGraph::textAdvance(QPainter* p, const QString& text) {
  QHash<QString, int>& advances = textShapes(p).advances;
  if (advances.size() > 4096) advances.clear();
  auto it = advances.constFind(text);
  if (it != advances.constEnd()) return it.value();
  const int w = p->fontMetrics().horizontalAdvance(text);
  advances.insert(text, w);
  return w;
}

namespace {

// A label's text measured once in the thread for every graph that shows it
// in that font on such a device (a batch makes a graph for each spectrum,
// with the same labels), and laid out once when first drawn: of a dense
// spectrum's hundreds of labels most find no room and are never drawn.
struct LaidText {
  QSize size;
  QStaticText text;
  bool laid = false;
};

LaidText& laidText(QPainter* p, const QString& text) {
  const QFont& font = p->font();
  const QPaintDevice* d = p->device();
  const int dpiX = d ? d->logicalDpiX() : 0, dpiY = d ? d->logicalDpiY() : 0;
  struct Laid {
    QFont font;
    int dpiX, dpiY;
    QHash<QString, LaidText> texts;
  };
  thread_local std::vector<Laid> laid;
  auto kept = std::find_if(laid.begin(), laid.end(), [&](const Laid& l) {
    return l.font == font && l.dpiX == dpiX && l.dpiY == dpiY;
  });
  if (kept == laid.end()) {
    if (laid.size() >= 8) laid.clear();
    laid.push_back({font, dpiX, dpiY, {}});
    kept = laid.end() - 1;
  }
  auto it = kept->texts.find(text);
  if (it == kept->texts.end()) {
    if (kept->texts.size() > 4096) kept->texts.clear();
    LaidText t;
    t.size = p->fontMetrics().size(0, text);
    it = kept->texts.insert(text, t);
  }
  return it.value();
}

}  // namespace

CGraph::TextShape& CGraph::textShape(QPainter* p, const QString& text) {
  QHash<QString, TextShape>& shapes = textShapes(p).shapes;
  // A graph that has shown a great many texts starts its set again.
  if (shapes.size() > 4096) shapes.clear();
  auto it = shapes.find(text);
  if (it == shapes.end()) {
    const LaidText& t = laidText(p, text);
    TextShape shape;
    shape.size = t.size;
    shape.text = t.text;
    shape.laid = t.laid;
    it = shapes.insert(text, shape);
  }
  return it.value();
}

const QStaticText& CGraph::laidOutText(QPainter* p, const QString& text, TextShape& shape) {
  if (!shape.laid) {
    LaidText& t = laidText(p, text);
    if (!t.laid) {
      QStaticText laidOut(text);
      laidOut.setTextFormat(Qt::PlainText);
      laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
      laidOut.prepare(QTransform(), p->font());
      t.text = laidOut;
      t.laid = true;
    }
    shape.text = t.text;
    shape.laid = true;
  }
  return shape.text;
}

QStringList CGraph::hiddenLabelsNear(int px) const {
  QStringList texts;
  for (const HiddenLabel& l : m_hiddenLabels)
    if (std::abs(l.px - px) <= 3) texts << l.text;
  return texts;
}

QString CGraph::markerLabelText(double x, double y, const CLabel& label) const {
  const int flags = label.getLabelType();
  QString text;
  if (flags & CGrapher::ML_Text) text += label.text();
  if (flags & (CGrapher::ML_XY | CGrapher::ML_X | CGrapher::ML_Y)) {
    const double xv = ratio(x == -1.0 ? 0.0 : x, m_xAxisDataFactor);
    const bool yGap = y == -1.0;
    text += QLatin1Char('(');
    if (flags & (CGrapher::ML_XY | CGrapher::ML_X))
      text += markerValue(xv, m_xFixPrecision, m_xAxisType == CGrapher::XA_Scientific);
    if (flags & CGrapher::ML_XY) text += QLatin1String("; ");
    if (flags & (CGrapher::ML_XY | CGrapher::ML_Y))
      text += markerValue(yGap ? 0.0 : y, m_yFixPrecision,
                          !yGap && m_yAxisType == CGrapher::YA_Scientific);
    text += QLatin1Char(')');
  }
  return text;
}

// ------------------------------------------------------------ labels

void CGraph::drawLabels(QPainter* p) {
  if (m_labels.isEmpty()) return;
  const QFont keptFont = p->font();
  const QPen keptPen = p->pen();
  QFont f(QStringLiteral("Arial"));
  f.setPointSize(plotFontSize());
  p->setFont(f);
  const QFontMetrics fm = p->fontMetrics();
  for (int k = 0; k < m_labels.size(); ++k) {
    const CLabel l = m_labels[k];
    if (l.text().isEmpty()) continue;
    if (!(l.xPos() >= m_xScaleMin && l.xPos() <= m_xScaleMax && l.yPos() >= m_yScaleMin))
      continue;
    p->setPen(l.color());
    const QSize ts = fm.size(0, l.text());
    const int w = ts.width(), h = ts.height();
    const int H = (l.text().count(QLatin1Char('\n')) + 1) * h;
    const int px = DC2WCx(l.xPos()), py = DC2WCy(l.yPos());
    int dx = -(w / 2), dy = -H;
    const double angle = l.getRotationAngle();
    if (angle != 0) {
      const double a = angle * M_PI / 180.0;
      dx = truncPixel(dx - 0.5 * w * std::sin(a) + H * std::cos(a));
      dy = truncPixel(dy + 0.5 * H * std::cos(a) + H / 2);
    }
    p->save();
    p->translate(px, py);
    p->rotate(angle);
    p->translate(-px, -py);
    p->drawText(QRect(px + dx, py + dy, w, h), Qt::AlignCenter, l.text());
    p->restore();
  }
  p->setFont(keptFont);
  p->setPen(keptPen);
}

// ------------------------------------------------------ vertical lines

void CGraph::drawVerticalLines(QPainter* p) {
  const QPen kept = p->pen();
  QPen pen = kept;
  for (const CVerticalLine& l : m_verticalLines) {
    double y1 = m_yScaleMin, y2 = m_yScaleMax;
    if (l.hasYMin() && !(l.yMin() < m_yScaleMin)) y1 = l.yMin();
    if (l.hasYMax() && !(l.yMax() > m_yScaleMax)) y2 = l.yMax();
    pen.setStyle(l.lineType() == CGrapher::LT_Solid ? Qt::SolidLine : Qt::DotLine);
    pen.setColor(l.color());
    pen.setWidthF(1.3);
    p->setPen(pen);
    const double x = l.xPos();
    if (x >= m_xScaleMin && x <= m_xScaleMax && y1 <= y2)
      p->drawLine(DC2WCx(x), DC2WCy(y1), DC2WCx(x), DC2WCy(y2));
  }
  p->setPen(kept);
}

// ------------------------------------------------------------ tracers

void CGraph::drawTracers(QPainter* p) {
  // A cursor's tag steps aside from the labels the picture holds, as they
  // do from each other: a held cursor must not hide them.
  m_pendingLabelOutlines = m_labelOutlines;
  m_placedOutlines.clear();
  for (auto it = m_labelOutlines.constBegin(); it != m_labelOutlines.constEnd(); ++it) {
    PlacedOutline o{it.key(), it.value(), it.value().boundingRect()};
    o.axis = grapher::axisRect(it.value(), &o.l, &o.t, &o.r, &o.b);
    m_placedOutlines.push_back(o);
  }
  // A cursor label without room is simply not drawn this frame; the list of
  // left-out labels is the curve pass's.
  const int hidden = m_hiddenLabels.size();
  for (int k = 0; k < m_tracers.size(); ++k) {
    CTracer& t = m_tracers[k];
    t.m_drawn = false;
    CCurve& c = m_curves[t.m_curve];
    if (!t.m_state || c.isCurveHidden() || !t.m_placed) continue;
    p->setPen(t.m_colour);
    const int i = c.getNearestIndex(t.m_x);
    if (i < 0) continue;
    const double x = c.xValue(i);
    // The tag names the point's own value; an empty channel under a log
    // scale's least value still reads 0, its marker sits on the axis.
    const double y = c.yValue(i);
    if (!(x > m_xScaleMin && x < m_xScaleMax)) continue;
    drawMarker(x, y, &c, t.m_markerType, p, &t.m_label);
    t.m_drawn = true;
    t.m_drawnText = markerLabelText(x, y, t.m_label);
    t.m_drawnPx = DC2WCx(x);
  }
  m_hiddenLabels.resize(hidden);
}

// -------------------------------------------------------- drawing pass

void CGraph::draw(QPainter* p, int width, int height, CGraph* follow) {
  drawPicture(p, width, height, follow);
  drawTracers(p);
}

void CGraph::drawPicture(QPainter* p, int width, int height, CGraph* follow, const QColor& paper) {
  drawGraphArea(p, width, height, follow);
  drawBackground(p, paper);
  p->setBackground(QBrush(m_background));
  drawAxes(p);
  drawCurves(p);
  drawHorizontalLines(p);
  drawVerticalLines(p);
  drawVerticalMarkers(p);
  drawLabels(p);
}

void CGraph::myDraw(QPainter* p, int width, int height, CGraph* follow) {
  drawGraphArea(p, width, height, follow);
  drawBackground(p);
  p->setBackground(QBrush(m_background));
  drawCurves(p);
  drawAxes(p);
  drawHorizontalLines(p);
  drawVerticalLines(p);
  drawVerticalMarkers(p);
  drawLabels(p);
}

void CGraph::repaint(QPainter* p, int width, int height, CGraph* follow) {
  myDraw(p, width, height, follow);
}

void CGraph::update(QPainter* p, int, int, CGraph*) {
  p->setBackground(QBrush(m_background));
  drawTracers(p);
  auto it = m_curves.find(m_roiMarkerCurve);
  if (it != m_curves.end()) drawLineCurve(&it.value(), p);
}

void CGraph::drawGraphArea(QPainter* p, double width, double height, CGraph* follow) {
  m_width = width;
  m_height = height;
  if (follow) {
    m_xScaleMin = follow->m_xScaleMin;
    m_xScaleMax = follow->m_xScaleMax;
  } else if (m_xScaleAuto) {
    setXDataRange();
  }
  if (m_yScaleAuto) setYDataRange();
  checkPlotRange(m_xScaleMin, m_xScaleMax, m_xScaleType);
  checkPlotRange(m_yScaleMin, m_yScaleMax, m_yScaleType);
  if (m_yScaleMin < -1e100 || m_yScaleMax > 1e100) {
    setYDataRange();
    checkPlotRange(m_yScaleMin, m_yScaleMax, m_yScaleType);
  }
  makeNiceTickValues(m_xScaleType, m_xScaleMin, m_xScaleMax, m_numXTicks, m_xTickValues,
                     m_xTickLabels);
  makeNiceTickValues(m_yScaleType, m_yScaleMin, m_yScaleMax, m_numYTicks, m_yTickValues,
                     m_yTickLabels);

  QFont f(QStringLiteral("Arial"));
  f.setPointSize(plotFontSize());
  p->setFont(f);
  const QFontMetrics fm = p->fontMetrics();
  const int a = fm.averageCharWidth();
  const int h = fm.height();

  const double gw = m_width * m_areaWidth, gh = m_height * m_areaHeight;
  if (follow) {
    m_xOffnGC = follow->m_xOffnGC;
  } else {
    int widest = 0;
    for (const QString& s : m_yTickLabels) widest = std::max(widest, textAdvance(p, s));
    int band = 2 * (a / 3) + widest;
    if (!m_yAxisTitle.isEmpty()) band += h / 3 + h;
    m_xOffnGC = ratio(band, gw);
  }
  int bottom = h / 2;
  if (!m_xTickLabels.isEmpty()) bottom += h;
  if (!m_xAxisTitle.isEmpty()) bottom += h;
  m_yOffnGC = ratio(bottom, gh);
  const double topMargin = ratio(m_topMarginLines * h, gh);
  const double rightMargin = ratio(a * m_rightMarginChars, gw);
  m_yPadnGC = ratio(0.4 * h, gh);
  m_xPadnGC = ratio(0.4 * h, gw);
  m_dataWidthnGC = 1 - m_xOffnGC - rightMargin - m_xPadnGC;
  m_dataHeightnGC = 1 - m_yOffnGC - topMargin - m_yPadnGC;
  fitTicksToArea(p, fm, follow != nullptr);
  if (m_frame) drawFrame(p);
}

void CGraph::thinTicks(QVector<double>& values, QStringList& labels, int room) {
  const int n = values.size();
  if (n <= room || room < 1) return;
  // Counted from zero (or the tick nearest it), so that zero stays and a
  // scale symmetric about it keeps symmetric ticks.
  int anchor = 0;
  for (int i = 1; i < n; ++i)
    if (std::fabs(values[i]) < std::fabs(values[anchor])) anchor = i;
  QVector<int> kept;
  for (int k = 2; k <= n; ++k) {
    kept.clear();
    for (int i = anchor % k; i < n; i += k) kept << i;
    if (kept.size() <= room) break;
  }
  // Room for two, and only zero left: the two ends of a symmetric scale
  // say more.
  const bool symmetric = n >= 2 && std::fabs(values.first() + values.last()) <=
                                       1e-9 * std::fabs(values.last() - values.first());
  if (kept.size() < 2 && room >= 2 && symmetric) kept = {0, n - 1};
  QVector<double> v;
  QStringList l;
  for (int i : kept) {
    v << values[i];
    l << labels.value(i);
  }
  values = v;
  labels = l;
}

int CGraph::xTickDecimals() const {
  // As many as the ticks need, at most the axis' precision: whole keV read
  // "500", steps of a half "0.5".
  const int most = m_xFixPrecision < 0 ? 6 : m_xFixPrecision;
  int d = 0;
  for (double v : m_xTickValues) {
    QString s = QString::number(ratio(v, m_xAxisDataFactor), 'f', most);
    if (s.contains(QLatin1Char('.'))) {
      while (s.endsWith(QLatin1Char('0'))) s.chop(1);
      d = std::max(d, int(s.length() - s.indexOf(QLatin1Char('.')) - 1));
    }
  }
  return d;
}

QString CGraph::xTickText(double v, int decimals) const {
  return QString::number(ratio(v, m_xAxisDataFactor), 'f', decimals);
}

QStringList CGraph::xTickTexts() const {
  QStringList texts;
  const int d = xTickDecimals();
  for (double v : m_xTickValues) texts << xTickText(v, d);
  return texts;
}

void CGraph::fitTicksToArea(QPainter* p, const QFontMetrics& fm, bool followed) {
  const double gw = m_width * m_areaWidth, gh = m_height * m_areaHeight;
  const int h = fm.height(), a = fm.averageCharWidth();
  // Each label wants its own height and a little air; the generators take
  // the count only as a hint, so it is lowered until the result fits.
  const double heightPx = m_dataHeightnGC * gh;
  const int yRoom = heightPx >= h ? int(heightPx / (1.3 * h)) + 1 : (heightPx > 0 ? 1 : 0);
  if (m_yTickValues.size() > yRoom) {
    // The last set that was still too many: thinned, it may serve better
    // than a smaller count that gives a single tick.
    QVector<double> over = m_yTickValues;
    QStringList overLabels = m_yTickLabels;
    for (int n = std::min(m_numYTicks, yRoom); n >= 2 && m_yTickValues.size() > yRoom; --n) {
      makeNiceTickValues(m_yScaleType, m_yScaleMin, m_yScaleMax, n, m_yTickValues, m_yTickLabels);
      if (m_yTickValues.size() > yRoom) {
        over = m_yTickValues;
        overLabels = m_yTickLabels;
      }
    }
    if (yRoom >= 2 && m_yTickValues.size() < 2) {
      m_yTickValues = over;
      m_yTickLabels = overLabels;
    }
    if (yRoom < 2 && !m_yTickValues.isEmpty()) {
      // Room for one label at most: the one nearest the middle of the scale,
      // zero where the scale runs through it (a residuals axis).
      const bool crossesZero = m_yScaleMin < 0 && m_yScaleMax > 0;
      const double mid = crossesZero ? 0.0 : 0.5 * (m_yScaleMin + m_yScaleMax);
      int best = 0;
      for (int i = 1; i < m_yTickValues.size(); ++i)
        if (std::fabs(m_yTickValues[i] - mid) < std::fabs(m_yTickValues[best] - mid)) best = i;
      const double v = m_yTickValues[best];
      const QString l = m_yTickLabels.value(best);
      m_yTickValues.clear();
      m_yTickLabels.clear();
      if (yRoom == 1) {
        m_yTickValues << v;
        m_yTickLabels << l;
      }
    } else if (m_yTickValues.size() > yRoom) {
      // Still too many (a logarithmic scale over many decades, a small
      // residuals view): every k-th.
      thinTicks(m_yTickValues, m_yTickLabels, yRoom);
    }
    if (!followed) {
      // Narrower labels may need a narrower left band.
      int widest = 0;
      for (const QString& t : m_yTickLabels) widest = std::max(widest, textAdvance(p, t));
      int band = 2 * (a / 3) + widest;
      if (!m_yAxisTitle.isEmpty()) band += h / 3 + h;
      const double old = m_xOffnGC;
      m_xOffnGC = std::min(old, ratio(band, gw));
      m_dataWidthnGC += old - m_xOffnGC;
    }
  }
  const double widthPx = m_dataWidthnGC * gw;
  auto xCrowded = [&]() {
    int widest = 0;
    const int d = xTickDecimals();
    for (double v : m_xTickValues) widest = std::max(widest, textAdvance(p, xTickText(v, d)));
    return m_xTickValues.size() > 1 && m_xTickValues.size() * (widest + 2 * a) > widthPx;
  };
  for (int n = m_numXTicks - 1; n >= 2 && xCrowded(); --n)
    makeNiceTickValues(m_xScaleType, m_xScaleMin, m_xScaleMax, n, m_xTickValues, m_xTickLabels);
}

void CGraph::buildDataSkyline() {
  int xl = 0, xr = 0, yb = 0, yt = 0;
  dataBox(xl, xr, yb, yt);
  m_dataSkyline.reset(xl, xr);
  // Columns of every point, the rows of the columns' tops only: a spectrum
  // of 32768 channels has a few thousand columns.
  const PixelMap m = pixelMap();
  for (auto it = m_curves.constBegin(); it != m_curves.constEnd(); ++it) {
    const CCurve& c = it.value();
    // The curves drawn as lines are the data; a curve of labels or of
    // markers only is not.
    const int type = c.lineType();
    if (c.isCurveHidden() || type < CGrapher::LT_Solid || type > CGrapher::LT_FilledBand) continue;
    bool have = false;
    int px = 0;
    double py = 0;
    for (int i = 0; i < c.size(); ++i) {
      const double x = c.xValue(i), y = c.yValue(i);
      if (y == -1.0) {  // a gap
        have = false;
        continue;
      }
      const int qx = m.x(x);
      m_dataSkyline.addSegment(have ? px : qx, have ? py : y, qx, y);
      px = qx;
      py = y;
      have = true;
      if (x > m_xScaleMax) break;
    }
  }
  const double low = m_yScaleMin, high = m_yScaleMax;
  m_dataSkyline.finish([&](double v) { return v > high ? yt : (v > low ? m.y(v) : yb); });
}

void CGraph::drawCurves(QPainter* p) {
  m_labelLeaders.clear();
  m_pendingLabelOutlines.clear();
  m_placedOutlines.clear();
  m_pendingLabels.clear();
  m_hiddenLabels.clear();
  m_deferLabels = true;
  for (auto it = m_curves.begin(); it != m_curves.end(); ++it) {
    CCurve& c = it.value();
    if (c.isCurveHidden()) continue;
    if (c.areThereErrorBars()) drawErrorBars(&c, p);
    if (c.lineType() == CGrapher::LT_FilledHistogram || c.lineType() == CGrapher::LT_FilledBand)
      drawLineCurve(&c, p);
  }
  for (auto it = m_curves.begin(); it != m_curves.end(); ++it) {
    CCurve& c = it.value();
    if (c.isCurveHidden()) continue;
    if (c.areThereErrorBars()) drawErrorBars(&c, p);
    const int t = c.lineType();
    if (t != CGrapher::LT_None && t != CGrapher::LT_FilledHistogram &&
        t != CGrapher::LT_FilledBand)
      drawLineCurve(&c, p);
    if (c.markerType() != CGrapher::MT_None) drawMarkerCurve(&c, p);
  }
  m_deferLabels = false;
  if (!m_pendingLabels.isEmpty()) buildDataSkyline();
  // The labels of every curve, over all the curves, the most important
  // placed first so that it is they that find room.
  std::stable_sort(m_pendingLabels.begin(), m_pendingLabels.end(),
                   [](const PendingLabel& a, const PendingLabel& b) {
                     // A highlighted label is the one the user looks for.
                     const bool ha = a.label->getHighLighted(), hb = b.label->getHighLighted();
                     if (ha != hb) return ha;
                     return a.label->priority() > b.label->priority();
                   });
  // A label that says again what a label placed at the same point already
  // says (a calibration point's over its peak's) is left out: one set of
  // labels per draw.
  struct Said {
    int px;
    QString text;
  };
  QVector<Said> said;
  const QPen keptPen = p->pen();
  m_collectLabels = true;
  m_placedLabels.clear();
  for (const PendingLabel& l : m_pendingLabels) {
    const QString text = markerLabelText(l.x, l.y, *l.label);
    const bool repeated = std::any_of(said.begin(), said.end(), [&](const Said& o) {
      return std::abs(o.px - l.px) <= 2 && !text.isEmpty() &&
             (o.text.contains(text) || text.contains(o.text));
    });
    if (repeated) continue;
    if (placeMarkerLabel(l.x, l.y, l.px, l.ly, l.curve, p, l.label, l.leaderFrom) &&
        !text.isEmpty())
      said.push_back({l.px, text});
  }
  m_collectLabels = false;
  // Every leader under every label: a link never crosses a text.
  paintLeaders(p, m_placedLabels);
  for (const PlacedLabel& l : m_placedLabels) paintPlacedLabel(p, l, false);
  m_placedLabels.clear();
  p->setPen(keptPen);
  m_pendingLabels.clear();
  m_labelOutlines = m_pendingLabelOutlines;
}

void CGraph::dataBox(int& xl, int& xr, int& yb, int& yt) const {
  xl = roundPixel(m_width * (m_areaX + m_areaWidth * (m_xOffnGC + m_xPadnGC))) - 1;
  xr = roundPixel(m_width * (m_areaX + m_areaWidth * (m_xOffnGC + m_xPadnGC + m_dataWidthnGC))) +
       1;
  yb = nGC2WCy(m_yOffnGC + m_yPadnGC) + 1;
  yt = nGC2WCy(m_yOffnGC + m_yPadnGC + m_dataHeightnGC) - 1;
}

void CGraph::drawAxes(QPainter* p) {
  const QGradientStops stops = m_background.stops();
  const QColor last = stops.isEmpty() ? QColor(Qt::black) : stops.last().second;
  p->setPen(QPen(getContrastedColor(last)));

  int xl, xr, yb, yt;
  dataBox(xl, xr, yb, yt);
  int ya = yb;
  if (m_xAxisCrossing)
    ya = nGC2WCy(DC2nPCy(m_xAxisCrossingValue) * m_dataHeightnGC + m_yOffnGC + m_yPadnGC);

  const QFontMetrics fm = p->fontMetrics();
  const int a = fm.averageCharWidth();
  const int y1 = nGC2WCy(m_yOffnGC);
  const int decimals = xTickDecimals();
  // The lines in one pen; each text in the one its background asks for
  // (white numbers read on the dark end of a gradient, not on its pale one).
  const QPen linePen = p->pen();
  const auto text = [&](int x, int y, const QString& s, int middle) {
    p->setPen(QPen(textColourAt(middle)));
    p->drawText(x, y, s);
    p->setPen(linePen);
  };
  for (double v : m_xTickValues) {
    const int px = DC2WCx(v);
    p->drawLine(px, y1, px, yb);
    const QString s = xTickText(v, decimals);
    text(px - textAdvance(p, s) / 2, y1 + fm.ascent(), s, y1 + fm.height() / 2);
    if (m_xGrids) drawGrid(p, px, yb, px, yt);
  }
  if (!m_xAxisTitle.isEmpty()) {
    const int w = fm.horizontalAdvance(m_xAxisTitle), t = fm.height();
    const int x = m_xTitleCentred ? xr - (w / 2 + (xr - xl) / 2) : xr - w;
    text(x, yb + 2 * t, m_xAxisTitle, yb + 2 * t - fm.ascent() / 2);
  }
  int m = 0;
  const int x0 = roundPixel(m_width * (m_areaX + m_areaWidth * m_xOffnGC));
  for (int i = 0; i < m_yTickValues.size(); ++i) {
    const int py = DC2WCy(m_yTickValues[i]);
    p->drawLine(x0, py, xl, py);
    const QString s = m_yTickLabels.value(i);
    const int w = textAdvance(p, s) + a / 2;
    text(x0 - w, py + fm.ascent() / 2, s, py);
    m = std::max(m, w);
    if (m_yGrids) drawGrid(p, xl, py, xr, py);
  }
  m_shownYAxisTitle.clear();
  if (!m_yAxisTitle.isEmpty()) {
    // A title longer than a short axis (a residuals graph's) is read whole:
    // it takes the graph's height beside the axis, then a smaller type, and
    // only below 7 points is it shortened rather than run off the graph.
    p->save();
    int top = yt, bottom = yb;
    QFontMetrics tm = fm;
    int w = tm.horizontalAdvance(m_yAxisTitle);
    if (w + a > yb - yt) {
      top = nGC2WCy(1);
      bottom = nGC2WCy(0);
      QFont small = p->font();
      const qreal size = small.pointSizeF();
      if (size > 0 && w + a > bottom - top) {
        small.setPointSizeF(std::max(7.0, size * (bottom - top - a) / std::max(1, w)));
        p->setFont(small);
        tm = p->fontMetrics();
        w = tm.horizontalAdvance(m_yAxisTitle);
      }
    }
    QString title = tm.elidedText(m_yAxisTitle, Qt::ElideRight, std::max(0, bottom - top));
    if (title.size() < 3) title.clear();
    w = tm.horizontalAdvance(title);
    const int Y = xl - fm.ascent() - m;
    const bool centred = m_yTitleCentred || bottom - top != yb - yt;
    const int X = centred ? -((bottom + top) / 2) - (a + w) / 2 : -(a + w + top);
    // Turned on top of the painter's own transform, so that printers and
    // high-DPI painters keep their scaling.
    m_shownYAxisTitle = title;
    m_shownYAxisTitleSize = p->font().pointSizeF();
    p->setPen(QPen(textColourAt(-X - w / 2)));
    p->rotate(-90);
    p->drawText(X, Y, title);
    p->restore();
  }
  p->drawLine(xl, ya, xr, ya);
  p->drawLine(xl, yb, xl, yt);
  if (m_box) {
    p->drawLine(xr, yb, xr, yt);
    p->drawLine(xl, yt, xr, yt);
  }
}
