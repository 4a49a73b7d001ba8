// The separate lines a drawn run of points is made of, as the curves are
// stroked.
#pragma once

#include <QColor>
#include <QLine>
#include <QPaintEngine>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QVector>
#include <algorithm>

namespace grapher {

// True when the painter paints straight onto the pixel grid of an image:
// raster painting, not antialiased or transformed, painted over at full
// opacity.
inline bool paintsOnTheGrid(const QPainter& p) {
  return p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster &&
         !p.testRenderHint(QPainter::Antialiasing) &&
         !p.testRenderHint(QPainter::Qt4CompatiblePainting) &&
         p.transform().type() == QTransform::TxNone && p.opacity() == 1.0 &&
         p.compositionMode() == QPainter::CompositionMode_SourceOver;
}

// True when the painter strokes a line straight onto the pixel grid of an
// image (paintsOnTheGrid) with a solid, opaque, square-capped pen 0, 1 or an
// even number of pixels wide. A line along a row or column then fills whole
// pixels, the same ones however it is cut into pieces, and a pixel painted
// twice looks as painted once.
inline bool strokesOnTheGrid(const QPainter& p) {
  if (!paintsOnTheGrid(p)) return false;
  const QPen& pen = p.pen();
  const double w = pen.widthF();
  const bool width = w == 0 || w == 1 || (w == int(w) && int(w) % 2 == 0);
  return width && pen.style() == Qt::SolidLine && pen.capStyle() == Qt::SquareCap &&
         pen.brush().style() == Qt::SolidPattern && pen.color().alpha() == 255;
}

// The same for a solid pen 0 or 1 pixel wide, square-capped, of any
// opacity: a line along a row or column is then the rectangle of its
// pixels, blended once, however translucent; but only as long as no lines
// are merged, a pixel of two lines being blended twice.
inline bool thinLinesOnTheGrid(const QPainter& p) {
  if (!paintsOnTheGrid(p)) return false;
  const QPen& pen = p.pen();
  const double w = pen.widthF();
  return (w == 0 || w == 1) && pen.style() == Qt::SolidLine && pen.capStyle() == Qt::SquareCap &&
         pen.brush().style() == Qt::SolidPattern;
}

// The same for a dotted pen an even number of pixels wide, from 2 up, its
// dots starting where each line starts: its dots along a row or column then
// fill whole pixels too.
inline bool dotsOnTheGrid(const QPainter& p) {
  if (!paintsOnTheGrid(p)) return false;
  const QPen& pen = p.pen();
  const double w = pen.widthF();
  return w >= 2 && w == int(w) && int(w) % 2 == 0 && pen.style() == Qt::DotLine &&
         pen.dashOffset() == 0 && pen.capStyle() == Qt::SquareCap &&
         pen.brush().style() == Qt::SolidPattern && pen.color().alpha() == 255;
}

// Strokes the lines with a painter that dotsOnTheGrid, as it strokes them:
// a line along a row or column w wide is dotted afresh from its first
// point, a dot w long every 3 w (the last cut off at the line's end, none
// starting on it unless the line is a point), each dot a rectangle w/2
// wider than the line on either side and past either end of the dot (its
// square caps); other lines as lines.
inline void drawDotsOnTheGrid(QPainter& p, const QVector<QLine>& lines) {
  const int w = int(p.pen().widthF()), half = w / 2;
  QVector<QLine> slanted;
  QVector<QRect> rects;
  for (const QLine& l : lines) {
    const bool column = l.x1() == l.x2();
    if (!column && l.y1() != l.y2()) {
      slanted << l;
      continue;
    }
    const int a = column ? l.y1() : l.x1(), b = column ? l.y2() : l.x2();
    const int across = column ? l.x1() : l.y1();
    const int length = std::abs(b - a);
    for (int start = 0; start == 0 || start < length; start += 3 * w) {
      const int end = std::min(start + w, length);
      // The dot's pixels along the line, from lo up to hi - 1.
      const int lo = b >= a ? a + start - half : a - end - half;
      const int hi = b >= a ? a + end + half : a - start + half;
      rects << (column ? QRect(across - half, lo, w, hi - lo)
                       : QRect(lo, across - half, hi - lo, w));
    }
  }
  if (!rects.isEmpty()) {
    const QPen pen = p.pen();
    const QBrush brush = p.brush();
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    p.drawRects(rects);
    p.setPen(pen);
    p.setBrush(brush);
  }
  if (!slanted.isEmpty()) p.drawLines(slanted);
}

// Strokes the lines with a painter that strokesOnTheGrid (or
// thinLinesOnTheGrid, the lines not merged): a line along a row
// or column as the rectangle of pixels the pen covers (the width either
// side of the line, half of it past each end), which is filled far faster
// than a line is stroked; other lines as lines.
inline void drawOnTheGrid(QPainter& p, const QVector<QLine>& lines) {
  const int w = int(p.pen().widthF());
  const int before = w / 2, after = w <= 1 ? 0 : w / 2 - 1;
  QVector<QLine> slanted;
  QVector<QRect> rects;
  rects.reserve(lines.size());
  for (const QLine& l : lines) {
    if (l.x1() != l.x2() && l.y1() != l.y2()) {
      slanted << l;
      continue;
    }
    const QPoint low(std::min(l.x1(), l.x2()) - before, std::min(l.y1(), l.y2()) - before);
    const QPoint high(std::max(l.x1(), l.x2()) + after, std::max(l.y1(), l.y2()) + after);
    rects << QRect(low, high);
  }
  // All the rectangles in one fill: a fill each costs the painter's set-up
  // every time, thousands of times for a long spectrum.
  if (!rects.isEmpty()) {
    const QPen pen = p.pen();
    const QBrush brush = p.brush();
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    p.drawRects(rects);
    p.setPen(pen);
    p.setBrush(brush);
  }
  if (!slanted.isEmpty()) p.drawLines(slanted);
}

// Consecutive points joined as separate lines. With merge, a line that
// continues the one before along the same row or column is taken into it:
// a column of a long spectrum's histogram, up to its highest and down to its
// lowest channel, is then one line, not three.
inline QVector<QLine> segmentsOf(const QVector<QPoint>& pts, bool merge) {
  QVector<QLine> lines;
  if (pts.size() < 2) return lines;
  lines.reserve(pts.size() - 1);
  for (int k = 1; k < pts.size(); ++k) {
    const QPoint a = pts[k - 1], b = pts[k];
    if (merge && !lines.isEmpty() && a != b) {
      QLine& last = lines.last();
      const bool column = a.x() == b.x() && last.x1() == a.x() && last.x2() == a.x() && last.y1() != last.y2();
      const bool row = a.y() == b.y() && last.y1() == a.y() && last.y2() == a.y() && last.x1() != last.x2();
      // The new line starts where the last one (as drawn so far) ends, so
      // the two cover one stretch of the column or row.
      if (column) {
        last = QLine(a.x(), std::min({last.y1(), last.y2(), b.y()}), a.x(), std::max({last.y1(), last.y2(), b.y()}));
        continue;
      }
      if (row) {
        last = QLine(std::min({last.x1(), last.x2(), b.x()}), a.y(), std::max({last.x1(), last.x2(), b.x()}), a.y());
        continue;
      }
    }
    lines << QLine(a, b);
  }
  return lines;
}

}  // namespace grapher
