// The lines a run of points is stroked as: merged along rows and columns,
// and those filled as rectangles, only where that paints the same pixels.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPicture>
#include <QRandomGenerator>
#include <functional>

#include "Segments.h"
#include "support.h"

using grapher::segmentsOf;
using grapher::strokesOnTheGrid;
using grapher_test::blankImage;

namespace {

// A histogram-like walk: mostly steps up and down a column and along a row,
// some slanted steps and repeated points, a few outside the picture.
QVector<QPoint> walk(QRandomGenerator& r) {
  QVector<QPoint> pts;
  QPoint p(r.bounded(20, 180), r.bounded(20, 180));
  pts << p;
  const int n = r.bounded(2, 120);
  for (int i = 0; i < n; ++i) {
    const int m = r.bounded(10);
    if (m < 4)
      p.ry() += r.bounded(-40, 41);
    else if (m < 8)
      p.rx() += r.bounded(-5, 6);
    else if (m < 9)
      p += QPoint(r.bounded(-3, 4), r.bounded(-9, 10));
    p = QPoint(qBound(-10, p.x(), 209), qBound(-10, p.y(), 209));
    pts << p;
  }
  return pts;
}

// The walk stroked, through a clip or not: as separate lines, or merged and
// drawn on the grid (unclipped into the image's own pixels).
QImage stroke(const QPen& pen, const QVector<QPoint>& pts, QImage::Format format, bool onTheGrid,
              bool clipped = true) {
  QImage img(200, 200, format);
  img.fill(Qt::white);
  QPainter p(&img);
  if (clipped) p.setClipRect(QRect(15, 25, 160, 150));
  p.setPen(pen);
  if (onTheGrid)
    grapher::drawOnTheGrid(p, segmentsOf(pts, true));
  else
    p.drawLines(segmentsOf(pts, false));
  return img;
}

TEST(Segments, OnTheGridThePixelsOfTheSeparateLines) {
  QRandomGenerator r(61);
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
    for (int width : {0, 1, 2, 4}) {
      QPen pen(QColor(20, 40, 200));
      pen.setWidth(width);
      pen.setCapStyle(Qt::SquareCap);
      for (int t = 0; t < 60; ++t) {
        const QVector<QPoint> pts = walk(r);
        for (bool clipped : {true, false})
          ASSERT_EQ(stroke(pen, pts, format, false, clipped),
                    stroke(pen, pts, format, true, clipped))
              << "format " << format << ", width " << width << ", run " << t << ", clip "
              << clipped;
      }
    }
}

// Thin lines of any opacity, not merged: each blended once, as Qt blends
// them, those along a row or column as rectangles.
TEST(Segments, ThinTranslucentLinesOnTheGrid) {
  QRandomGenerator r(71);
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
    for (int width : {0, 1, -1}) {
      // -1: 1 pixel wide at any scale
      QPen pen(QColor(20, 40, 200, 160), std::abs(width), Qt::SolidLine, Qt::SquareCap);
      pen.setCosmetic(width < 0);
      for (int t = 0; t < 40; ++t) {
        const QVector<QLine> lines = segmentsOf(walk(r), false);
        QImage qt(200, 200, format), ours = qt;
        qt.fill(Qt::white);
        ours.fill(Qt::white);
        for (QImage* img : {&qt, &ours}) {
          QPainter p(img);
          p.setClipRect(QRect(15, 25, 160, 150));
          p.setPen(pen);
          ASSERT_TRUE(grapher::thinLinesOnTheGrid(p));
          if (img == &qt)
            p.drawLines(lines);
          else
            grapher::drawOnTheGrid(p, lines);
        }
        ASSERT_EQ(qt, ours) << "format " << format << ", width " << width << ", run " << t;
      }
    }
}

// Dotted lines are dotted afresh from the start of each: on the grid, the
// dots of every line along a row or column are the pixels Qt's dasher gives
// it, whatever its length (a point, a dot cut short, one ending where a dot
// would start) and direction.
TEST(Segments, DotsOnTheGridThePixelsOfTheDottedLines) {
  QRandomGenerator r(67);
  for (int width : {2, 4, 6}) {
    QPen pen(QColor(200, 40, 20), width, Qt::DotLine, Qt::SquareCap);
    for (int t = 0; t < 60; ++t) {
      const QVector<QLine> lines = segmentsOf(walk(r), false);
      QImage qt(200, 200, QImage::Format_ARGB32_Premultiplied), ours = qt;
      qt.fill(Qt::white);
      ours.fill(Qt::white);
      for (QImage* img : {&qt, &ours}) {
        QPainter p(img);
        p.setClipRect(QRect(15, 25, 160, 150));
        p.setPen(pen);
        ASSERT_TRUE(grapher::dotsOnTheGrid(p));
        if (img == &qt)
          p.drawLines(lines);
        else
          grapher::drawDotsOnTheGrid(p, lines);
      }
      ASSERT_EQ(qt, ours) << "width " << width << ", run " << t;
    }
  }
}

// Under a scale (a report's picture), moved or not, the dots of the lines
// along a row or column are the pixels Qt's dasher gives them, for pens
// whose dots' edges fall at many fractions of a pixel, lines running either
// way and some past the picture's edges.
TEST(Segments, DotsUnderAScaleAreThePixelsOfTheDottedLines) {
  // Pen 2 wide at 1.5, moved a quarter: 3 pixels, the line's start at
  // (15.25, 15.25); dots 3 long every 9, 1.5 wider either side and past
  // either end, from where the line starts.
  const QTransform quarter(1.5, 0, 0, 1.5, 0.25, 0.25);
  const QPen two(Qt::black, 2, Qt::DotLine, Qt::SquareCap);
  const struct {
    QLine line;
    QVector<QRect> dots;
  } worked[] = {{QLine(10, 10, 10, 20), {QRect(14, 14, 3, 6), QRect(14, 23, 3, 6)}},
                {QLine(10, 20, 10, 10), {QRect(14, 26, 3, 6), QRect(14, 17, 3, 6)}},
                {QLine(10, 10, 20, 10), {QRect(14, 14, 6, 3), QRect(23, 14, 6, 3)}}};
  for (const auto& w : worked) {
    QVector<QLine> others;
    EXPECT_EQ(grapher::dotsOnAScaledGrid(quarter, two, QSize(100, 100), {w.line}, &others), w.dots)
        << w.line.x1() << "," << w.line.y1() << " to " << w.line.x2() << "," << w.line.y2();
    EXPECT_TRUE(others.isEmpty());
  }

  QRandomGenerator r(83);
  const QTransform transforms[] = {
      QTransform::fromScale(1.73495, 1.73495), QTransform::fromScale(1.5, 1.5),
      QTransform(1.618034, 0, 0, 1.618034, 0.5, 0.25), QTransform::fromScale(0.75, 0.75),
      QTransform(4.0 / 3, 0, 0, 4.0 / 3, -3.5, 2.0)};
  for (const QTransform& transform : transforms)
    for (double width : {1.0, 2.0, 3.0}) {
      if (width * transform.m11() <= 1) continue;  // stroked another way
      const QPen pen(QColor(200, 40, 20), width, Qt::DotLine, Qt::SquareCap);
      int along = 0, leftToQt = 0;
      for (int t = 0; t < 30; ++t) {
        const QVector<QLine> lines = segmentsOf(walk(r), false);
        QImage qt(300, 300, QImage::Format_ARGB32_Premultiplied), ours = qt;
        qt.fill(Qt::white);
        ours.fill(Qt::white);
        for (QImage* img : {&qt, &ours}) {
          QPainter p(img);
          p.setTransform(transform);
          p.setPen(pen);
          ASSERT_TRUE(grapher::dotsOnAScaledGrid(p));
          if (img == &qt)
            p.drawLines(lines);
          else
            grapher::drawDotsOnAScaledGrid(p, lines);
        }
        ASSERT_EQ(qt, ours) << "scale " << transform.m11() << " width " << width << ", run " << t;
        QVector<QLine> others;
        grapher::dotsOnAScaledGrid(transform, pen, qt.size(), lines, &others);
        for (const QLine& l : lines) along += (l.x1() == l.x2()) != (l.y1() == l.y2());
        for (const QLine& l : others) leftToQt += (l.x1() == l.x2()) != (l.y1() == l.y2());
      }
      // Where a pen's edges fall on pixels' centres (a pen 3 pixels wide at
      // a scale of 1.5) most are Qt's; never all.
      EXPECT_GT((along - leftToQt) * 10, along)
          << "scale " << transform.m11() << " width " << width;
    }
  QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.scale(1.5, 1.5);
  for (const QPen& pen : {QPen(Qt::black, 2, Qt::DashLine, Qt::SquareCap),
                          QPen(Qt::black, 2, Qt::DotLine, Qt::FlatCap),
                          QPen(QColor(0, 0, 0, 100), 2, Qt::DotLine, Qt::SquareCap),
                          QPen(Qt::black, 0.5, Qt::DotLine, Qt::SquareCap)}) {
    p.setPen(pen);
    EXPECT_FALSE(grapher::dotsOnAScaledGrid(p)) << pen.style() << " " << pen.capStyle();
  }
  QImage sharp(10, 10, QImage::Format_ARGB32_Premultiplied);
  sharp.setDevicePixelRatio(2);
  QPainter q(&sharp);
  q.scale(1.5, 1.5);
  q.setPen(QPen(Qt::black, 2, Qt::DotLine, Qt::SquareCap));
  EXPECT_FALSE(grapher::dotsOnAScaledGrid(q));
}

// Columns of pixels filled as wider strips: every pixel once, as the
// columns have it (a translucent fill shows a pixel filled twice), with
// columns of a histogram on one base, of other bases, apart and touching.
TEST(Segments, StripsHaveThePixelsOfTheColumns) {
  QRandomGenerator r(73);
  for (int t = 0; t < 200; ++t) {
    QVector<QRect> columns;
    int x = r.bounded(5), bottom = 150;
    const int n = r.bounded(1, 80);
    for (int k = 0; k < n; ++k) {
      if (r.bounded(10) == 0) x += r.bounded(1, 4);  // apart
      if (r.bounded(15) == 0) bottom = r.bounded(100, 190);
      const int top = r.bounded(10) < 3 ? columns.isEmpty() ? 60 : columns.last().top()
                                        : r.bounded(5, bottom + 1);
      columns << QRect(QPoint(x, std::min(top, bottom)), QPoint(x, bottom));
      ++x;
    }
    const QVector<QRect> strips = grapher::stripsOfColumns(columns);
    EXPECT_LE(strips.size(), columns.size());
    QImage a(200, 200, QImage::Format_ARGB32_Premultiplied), b = a;
    a.fill(Qt::white);
    b.fill(Qt::white);
    const auto fill = [](QImage* img, const QVector<QRect>& rects, const QColor& colour) {
      QPainter p(img);
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
      p.drawRects(rects);
    };
    fill(&a, columns, QColor(200, 30, 30, 120));
    fill(&b, strips, QColor(200, 30, 30, 120));
    ASSERT_EQ(a, b) << "case " << t;
    // Opaque, into the image's own pixels.
    fill(&a, columns, QColor(20, 130, 30));
    QPainter p(&b);
    grapher::fillRects(p, strips, QColor(20, 130, 30));
    p.end();
    ASSERT_EQ(a, b) << "case " << t;
  }
  // A histogram's columns on one base: a strip for each step up or down.
  const QVector<QRect> steps{QRect(QPoint(0, 10), QPoint(0, 99)),
                             QRect(QPoint(1, 5), QPoint(1, 99)), QRect(QPoint(2, 8), QPoint(2, 99)),
                             QRect(QPoint(3, 8), QPoint(3, 99))};
  EXPECT_EQ(grapher::stripsOfColumns(steps),
            (QVector<QRect>{QRect(QPoint(1, 5), QPoint(1, 7)), QRect(QPoint(1, 8), QPoint(3, 9)),
                            QRect(QPoint(0, 10), QPoint(3, 99))}));
}

// Rectangles of every narrow width and wider, some reaching past the
// picture's edges or given from their far corner, filled into the image's
// own pixels as Qt fills them: on the grid, and under scales (a report's
// picture), moved or not, one of them mirrored, which put the edges at
// many fractions of a pixel.
TEST(Segments, FilledRectanglesAreQtsPixels) {
  QRandomGenerator r(79);
  const QTransform transforms[] = {QTransform(),
                                   QTransform::fromScale(1.5, 1.5),
                                   QTransform::fromScale(1.618034, 1.618034),
                                   QTransform::fromScale(0.75, 0.75),
                                   QTransform(4.0 / 3, 0, 0, 4.0 / 3, 0.5, 0.25),
                                   QTransform(-1.25, 0, 0, 1.5, 180.3, -3.5)};
  for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
    for (const QTransform& transform : transforms) {
      QVector<QRect> rects;
      for (int t = 0; t < 300; ++t) {
        const int width = t % 3 ? r.bounded(1, 6) : r.bounded(6, 40);
        QRect rect(r.bounded(-20, 200), r.bounded(-20, 150), width, r.bounded(1, 90));
        if (t % 7 == 0) rect = QRect(rect.bottomRight(), rect.topLeft());
        rects << rect;
      }
      QImage qt(190, 140, format), ours = qt;
      qt.fill(Qt::white);
      ours.fill(Qt::white);
      {
        QPainter p(&qt);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 60, 200));
        p.setTransform(transform);
        if (transform.isIdentity())
          for (const QRect& rect : rects) p.drawRect(rect.normalized());
        else
          p.drawRects(rects);
      }
      QPainter p(&ours);
      p.setTransform(transform);
      grapher::fillRects(p, rects, QColor(30, 60, 200));
      p.end();
      EXPECT_EQ(qt, ours) << "format " << format << " scale " << transform.m11();
    }
}

TEST(Segments, AColumnUpAndDownIsOneLine) {
  const QVector<QPoint> pts{{7, 10}, {7, 2}, {7, 30}, {7, 5}, {9, 5}, {12, 5}, {12, 8}, {15, 9}};
  const QVector<QLine> lines = segmentsOf(pts, true);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], QLine(7, 2, 7, 30));
  EXPECT_EQ(lines[1], QLine(7, 5, 12, 5));
  EXPECT_EQ(lines[2], QLine(12, 5, 12, 8));
  EXPECT_EQ(lines[3], QLine(12, 8, 15, 9));
  EXPECT_EQ(segmentsOf(pts, false).size(), pts.size() - 1);
  // A run added after another starts lines of its own, even where its first
  // line goes on along the last line of the one before.
  QVector<QLine> batch{QLine(7, 40, 7, 10)};
  grapher::appendSegmentsOf(pts, true, batch);
  EXPECT_EQ(batch, QVector<QLine>{QLine(7, 40, 7, 10)} + lines);
}

TEST(Segments, OnlyPlainOpaquePensStrokeOnTheGrid) {
  QImage img = blankImage(10, 10);
  QPainter p(&img);
  QPen pen(Qt::red, 1, Qt::SolidLine, Qt::SquareCap);
  p.setPen(pen);
  EXPECT_TRUE(strokesOnTheGrid(p));

  const auto with = [&](const std::function<void(QPainter&)>& change) {
    p.save();
    change(p);
    const bool on = strokesOnTheGrid(p);
    p.restore();
    return on;
  };
  const auto penWith = [&](const std::function<void(QPen&)>& change) {
    return with([&](QPainter& q) {
      QPen other = pen;
      change(other);
      q.setPen(other);
    });
  };
  EXPECT_TRUE(penWith([](QPen& q) { q.setWidth(0); }));
  EXPECT_TRUE(penWith([](QPen& q) { q.setWidth(2); }));
  EXPECT_FALSE(penWith([](QPen& q) { q.setWidth(3); }));
  EXPECT_FALSE(penWith([](QPen& q) { q.setWidthF(1.5); }));
  EXPECT_FALSE(penWith([](QPen& q) { q.setStyle(Qt::DotLine); }));
  EXPECT_FALSE(penWith([](QPen& q) { q.setCapStyle(Qt::FlatCap); }));
  EXPECT_FALSE(penWith([](QPen& q) { q.setColor(QColor(255, 0, 0, 128)); }));
  EXPECT_FALSE(penWith([](QPen& q) { q.setBrush(QBrush(Qt::red, Qt::Dense4Pattern)); }));
  EXPECT_FALSE(with([](QPainter& q) { q.setRenderHint(QPainter::Antialiasing); }));
  EXPECT_FALSE(with([](QPainter& q) { q.translate(0.5, 0); }));
  EXPECT_FALSE(with([](QPainter& q) { q.setCompositionMode(QPainter::CompositionMode_Xor); }));
  EXPECT_FALSE(with([](QPainter& q) { q.setOpacity(0.5); }));
  EXPECT_FALSE(with([](QPainter& q) { q.setRenderHint(QPainter::Qt4CompatiblePainting); }));

  // Dots: of even widths from 2, starting on the line's start.
  const auto dots = [&](const std::function<void(QPen&)>& change) {
    p.save();
    QPen other(Qt::red, 2, Qt::DotLine, Qt::SquareCap);
    change(other);
    p.setPen(other);
    const bool on = grapher::dotsOnTheGrid(p);
    p.restore();
    return on;
  };
  EXPECT_TRUE(dots([](QPen&) {}));
  EXPECT_TRUE(dots([](QPen& q) { q.setWidth(4); }));
  EXPECT_FALSE(dots([](QPen& q) { q.setWidth(1); }));
  EXPECT_FALSE(dots([](QPen& q) { q.setWidth(3); }));
  EXPECT_FALSE(dots([](QPen& q) { q.setStyle(Qt::DashLine); }));
  EXPECT_FALSE(dots([](QPen& q) { q.setDashOffset(1); }));
  EXPECT_FALSE(dots([](QPen& q) { q.setCapStyle(Qt::FlatCap); }));
  EXPECT_FALSE(dots([](QPen& q) { q.setColor(QColor(255, 0, 0, 128)); }));

  QPicture picture;  // recorded, not painted on pixels
  QPainter recorder(&picture);
  recorder.setPen(pen);
  EXPECT_FALSE(strokesOnTheGrid(recorder));
}

}  // namespace
