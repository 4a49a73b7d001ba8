// A graph's curves: lines, histograms, bands and error bars, each with
// the fast paths it takes on the pixel grid or under a picture's scale
// beside the plain drawing it stands in for, and the pass over the curves.
#include <QPainter>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <limits>

#include "CGraph.h"
#include "Segments.h"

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
        m_scaled(!m_solid && !m_dots && grapher::strokesOnAScaledGrid(*p)),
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
      grapher::drawOnAScaledGrid(*m_p, m_lines);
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

}  // namespace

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
  placeCurveLabels(p);
  m_labelOutlines = m_pendingLabelOutlines;
}
