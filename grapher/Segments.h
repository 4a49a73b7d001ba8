// The separate lines a drawn run of points is made of, as the curves are
// stroked.
#pragma once

#include <QColor>
#include <QImage>
#include <QLine>
#include <QPaintEngine>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <vector>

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

// The image the painter paints into where it lays the pixels there as they
// lie: raster painting into an image of its own (not shared, at a device
// pixel ratio of 1), unclipped, at full opacity and source over; null
// elsewhere. What the transform and the pixel format must be is the
// caller's to check.
inline QImage* ownImage(const QPainter& p) {
  QPaintDevice* device = p.device();
  if (!p.paintEngine() || p.paintEngine()->type() != QPaintEngine::Raster || !device ||
      device->devType() != QInternal::Image || p.hasClipping() || p.opacity() != 1.0 ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver)
    return nullptr;
  QImage* image = static_cast<QImage*>(device);
  return image->isDetached() && image->devicePixelRatioF() == 1.0 ? image : nullptr;
}

// Fills the rectangles in the colour, the painter's pen and brush kept. An
// opaque colour on an image of the painter's own (of 32-bit pixels, not
// shared, painted unclipped and untransformed) is written into its pixels
// row by row: Qt fills a rectangle with a call for every row, which is most
// of the cost of the thin columns of a spectrum's picture. The pixels are
// those Qt would paint: an opaque colour covers what lay there.
inline void fillRects(QPainter& p, const QVector<QRect>& rects, const QColor& colour) {
  if (rects.isEmpty()) return;
  QImage* image = ownImage(p);
  const QImage::Format format = image ? image->format() : QImage::Format_Invalid;
  const QTransform& device = p.deviceTransform();
  // Under a scale (a report's picture) as well: Qt fills a rectangle there
  // from its corners mapped, each edge rounded to the nearest pixel.
  const bool scaled = device.type() == QTransform::TxScale;
  if (image && (paintsOnTheGrid(p) || scaled) &&
      (device.type() == QTransform::TxNone || scaled) && colour.alpha() == 255 &&
      !p.testRenderHint(QPainter::Antialiasing) &&
      !p.testRenderHint(QPainter::Qt4CompatiblePainting) &&
      (format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_ARGB32 ||
       format == QImage::Format_RGB32)) {
    const quint32 pixel = colour.rgba();  // opaque: the same in all three
    const QRect all = image->rect();
    const auto onDevice = [&device](const QRect& r) {
      const QRectF f(device.map(QPointF(r.x(), r.y())),
                     device.map(QPointF(r.x() + r.width(), r.y() + r.height())));
      int x1 = qRound(f.x()), y1 = qRound(f.y()), x2 = qRound(f.right()), y2 = qRound(f.bottom());
      if (x2 < x1) std::swap(x1, x2);
      if (y2 < y1) std::swap(y1, y2);
      return QRect(x1, y1, x2 - x1, y2 - y1);
    };
    uchar* bits = image->bits();
    const qsizetype line = image->bytesPerLine();
    // Most rectangles of a histogram are columns a few pixels wide and
    // hundreds tall: their rows are written without a fill's set-up each.
    const auto column = [line](uchar* at, int rows, auto store) {
      for (; rows > 0; --rows, at += line) store(reinterpret_cast<quint32*>(at));
    };
    for (const QRect& r : rects) {
      const QRect c = (scaled ? onDevice(r) : r.normalized()) & all;
      if (c.isEmpty()) continue;
      uchar* at = bits + c.top() * line + c.left() * qsizetype(sizeof(quint32));
      const int width = c.width(), rows = c.height();
      switch (width) {
        case 1: column(at, rows, [pixel](quint32* p) { p[0] = pixel; }); break;
        case 2: column(at, rows, [pixel](quint32* p) { p[0] = p[1] = pixel; }); break;
        case 3: column(at, rows, [pixel](quint32* p) { p[0] = p[1] = p[2] = pixel; }); break;
        case 4: column(at, rows, [pixel](quint32* p) { p[0] = p[1] = p[2] = p[3] = pixel; }); break;
        default: column(at, rows, [pixel, width](quint32* p) { std::fill(p, p + width, pixel); });
      }
    }
    return;
  }
  const QPen pen = p.pen();
  const QBrush brush = p.brush();
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRects(rects);
  p.setPen(pen);
  p.setBrush(brush);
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
  fillRects(p, rects, p.pen().color());
  if (!slanted.isEmpty()) p.drawLines(slanted);
}

// True when the painter paints onto an image through a scale alike in x
// and y (and a move) with an opaque, square-capped pen of a solid brush,
// wider than a pixel of the image, nothing clipped, antialiased or blended,
// as a report's picture is drawn. What the pen's style must be is the
// caller's to check.
inline bool paintsOnAScaledGrid(const QPainter& p) {
  const QTransform& t = p.transform();
  const QPen& pen = p.pen();
  return p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster && p.device() &&
         p.device()->devType() == QInternal::Image && !p.testRenderHint(QPainter::Antialiasing) &&
         !p.testRenderHint(QPainter::Qt4CompatiblePainting) && t.type() <= QTransform::TxScale &&
         t.m11() == t.m22() && t.m11() > 0 && !p.hasClipping() && p.opacity() == 1.0 &&
         p.compositionMode() == QPainter::CompositionMode_SourceOver && !pen.isCosmetic() &&
         pen.widthF() * t.m11() > 1.000001 && pen.capStyle() == Qt::SquareCap &&
         pen.brush().style() == Qt::SolidPattern && pen.color().alpha() == 255;
}

// The first pixel whose centre lies past v, v taken within [0, size];
// nearCentre set where v lies so near a centre that rounding may decide.
inline int firstPixelPast(double v, double size, bool* nearCentre) {
  const double f = v - std::floor(v);
  if (std::abs(f - 0.5) < 1e-6) *nearCentre = true;
  return int(std::floor(std::clamp(v, 0.0, size) + 0.5));
}

// True when the painter dots lines onto a scaled grid (paintsOnAScaledGrid)
// with a dotted pen, its dots starting where each line starts. Qt then
// dots each line afresh in the image's pixels, every dot a rectangle: the
// pen's width across, half of it past either end of the dot. The image's
// pixels are those the painter's transform maps to: at a device pixel ratio
// of 1.
inline bool dotsOnAScaledGrid(const QPainter& p) {
  return paintsOnAScaledGrid(p) && p.device()->devicePixelRatioF() == 1.0 &&
         p.pen().style() == Qt::DotLine && p.pen().dashOffset() == 0;
}

// The dots of the lines a painter that dotsOnAScaledGrid strokes, in the
// pixels of an image of the size, for those along a row or column: each dot
// the rectangle of pixels whose centres lie in it. Other lines, and those
// with an edge so near a pixel's centre, or an end so near where a dot
// would start, that rounding may decide, go to others.
inline QVector<QRect> dotsOnAScaledGrid(const QTransform& t, const QPen& pen, const QSize& size,
                                        const QVector<QLine>& lines, QVector<QLine>* others) {
  QVector<QRect> rects;
  const double s = t.m11(), w = pen.widthF() * s, half = 0.5 * w;
  const QVector<qreal> pattern = pen.dashPattern();
  double period = 0;
  for (qreal piece : pattern) period += piece;
  if (pattern.isEmpty() || pattern.size() % 2 != 0 || !(period > 0)) {
    *others += lines;
    return rects;
  }
  const double width = size.width(), height = size.height();
  constexpr double kHair = 1e-6;
  const auto first = firstPixelPast;
  QVector<QRect> dots;
  for (const QLine& l : lines) {
    const bool column = l.x1() == l.x2();
    if (column == (l.y1() == l.y2())) {  // slanted, or a point
      *others << l;
      continue;
    }
    const double a = column ? s * l.y1() + t.dy() : s * l.x1() + t.dx();
    const double b = column ? s * l.y2() + t.dy() : s * l.x2() + t.dx();
    const double across = column ? s * l.x1() + t.dx() : s * l.y1() + t.dy();
    const double along = column ? height : width;
    const double length = std::abs(b - a), direction = b > a ? 1.0 : -1.0;
    // Far more dots than any picture has: Qt may draw such a line whole.
    if (length > 1000.0 * period * w) {
      *others << l;
      continue;
    }
    bool nearCentre = false;
    const int from = first(across - half, column ? width : height, &nearCentre);
    const int to = first(across + half, column ? width : height, &nearCentre);
    dots.clear();
    // The pieces are taken off the line's length one by one, as Qt does. A
    // gap ending at the line's end may leave Qt the sliver of one more dot,
    // its square cap drawn, or nothing: rounding decides.
    double at = 0, rest = length;
    for (int k = 0; rest > 0 && !nearCentre; k = (k + 1) % pattern.size()) {
      const double piece = pattern[k] * w;
      const bool last = piece >= rest;
      if (k % 2 == 1 && std::abs(rest - piece) < kHair) nearCentre = true;
      if (k % 2 == 0 && piece > 0) {  // a dot
        const double u = a + direction * at, v = last ? b : a + direction * (at + piece);
        const int start = first(std::min(u, v) - half, along, &nearCentre);
        const int stop = first(std::max(u, v) + half, along, &nearCentre);
        if (start < stop && from < to)
          dots << (column ? QRect(from, start, to - from, stop - start)
                          : QRect(start, from, stop - start, to - from));
      }
      if (last) break;
      rest -= piece;
      at += piece;
    }
    if (nearCentre)
      *others << l;
    else
      rects += dots;
  }
  return rects;
}

// Strokes the lines with a painter that dotsOnAScaledGrid: the dots of
// those along a row or column filled, far faster than Qt dots and strokes
// them one by one; other lines as lines. The colour is opaque, so the order
// in which the pixels are painted does not matter.
inline void drawDotsOnAScaledGrid(QPainter& p, const QVector<QLine>& lines) {
  QVector<QLine> others;
  const QVector<QRect> rects = dotsOnAScaledGrid(
      p.transform(), p.pen(), QSize(p.device()->width(), p.device()->height()), lines, &others);
  if (!rects.isEmpty()) {
    p.save();
    p.resetTransform();
    fillRects(p, rects, p.pen().color());
    p.restore();
  }
  if (!others.isEmpty()) p.drawLines(others);
}

// True when the painter strokes onto an image through a scale alike in x
// and y (and a move) with a solid, opaque, square-capped pen wider than a
// pixel of the image, nothing clipped, antialiased or blended, as a
// report's picture is drawn. Qt then fills a line along a row or column as
// the pixels whose centres lie in its rectangle: its width either side, half
// of it past either end. A pen a pixel wide or less is stroked otherwise.
inline bool strokesOnAScaledGrid(const QPainter& p) {
  return paintsOnAScaledGrid(p) && p.pen().style() == Qt::SolidLine;
}

// Strokes the lines with a painter that strokesOnAScaledGrid: a line along
// a row or column as its rectangle of the image's pixels, filled far faster
// than Qt strokes it under a scale; other lines, and those with an edge so
// near a pixel's centre that rounding may decide, as lines. The pen's colour
// is opaque, so the order in which the pixels are painted does not matter.
inline void drawOnAScaledGrid(QPainter& p, const QVector<QLine>& lines) {
  const QTransform t = p.transform();
  const double s = t.m11(), half = 0.5 * p.pen().widthF() * s;
  const double width = p.device()->width(), height = p.device()->height();
  const auto first = firstPixelPast;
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
    fillRects(p, rects, p.pen().color());
    p.restore();
  }
  if (!others.isEmpty()) p.drawLines(others);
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
  fillRects(p, rects, p.pen().color());
  if (!slanted.isEmpty()) p.drawLines(slanted);
}

// The pixels of columns of pixels (rectangles one pixel wide, in ascending
// x, none sharing a pixel) as fewer and wider rectangles: where neighbouring
// columns reach down to the same row, the rows they share are one
// rectangle. A fill costs a span for every row of every rectangle, so that a
// filled histogram's columns hundreds of rows tall cost that many spans
// each, and these a few.
inline QVector<QRect> stripsOfColumns(const QVector<QRect>& columns) {
  QVector<QRect> strips;
  struct Level {
    int start, top;
  };
  std::vector<Level> levels;  // tops rising from the first to the last
  int bottom = 0, lastX = 0;
  // The columns so far in rectangles, as if a column ending at top `top`
  // came at x: those taller than it end there.
  const auto close = [&](int x, int top) {
    int start = x;
    while (!levels.empty() && levels.back().top < top) {
      const Level l = levels.back();
      levels.pop_back();
      const int to = levels.empty() ? top : std::min(top, levels.back().top);
      strips << QRect(QPoint(l.start, l.top), QPoint(x - 1, to - 1));
      start = l.start;
    }
    if (top <= bottom && (levels.empty() || levels.back().top != top))
      levels.push_back({start, top});
  };
  for (const QRect& c : columns) {
    if (c.width() != 1 || c.isEmpty()) {
      close(lastX + 1, bottom + 1);
      levels.clear();
      strips << c;
      continue;
    }
    if (!levels.empty() && (c.left() != lastX + 1 || c.bottom() != bottom)) {
      close(lastX + 1, bottom + 1);
      levels.clear();
    }
    bottom = c.bottom();
    lastX = c.left();
    close(c.left(), c.top());
  }
  close(lastX + 1, bottom + 1);
  return strips;
}

// Consecutive points joined as separate lines. With merge, a line that
// continues the one before along the same row or column is taken into it:
// a column of a long spectrum's histogram, up to its highest and down to its
// lowest channel, is then one line, not three.
// The lines are added to those in `lines`, none of them merged with those
// already there.
inline void appendSegmentsOf(const QVector<QPoint>& pts, bool merge, QVector<QLine>& lines) {
  if (pts.size() < 2) return;
  const int first = lines.size(), needed = first + pts.size() - 1;
  // Grown as appending would grow it: a batch takes many runs.
  if (lines.capacity() < needed) lines.reserve(std::max(needed, 2 * lines.capacity()));
  for (int k = 1; k < pts.size(); ++k) {
    const QPoint a = pts[k - 1], b = pts[k];
    if (merge && lines.size() > first && a != b) {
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
}

inline QVector<QLine> segmentsOf(const QVector<QPoint>& pts, bool merge) {
  QVector<QLine> lines;
  appendSegmentsOf(pts, merge, lines);
  return lines;
}

}  // namespace grapher
