// Pixel probes of what a graph paints into a QImage.
#include <gtest/gtest.h>

#include <QPainter>
#include <functional>

#include "CGraph.h"
#include "CGrapher.h"
#include "support.h"

using grapher_test::blankImage;
using grapher_test::colourNear;
using grapher_test::countColour;

namespace {

constexpr int W = 800, H = 600;

// One graph on a white background (black axes), scales fixed, drawn directly.
class Drawing : public ::testing::Test {
 protected:
  void SetUp() override {
    g.setBackground(Qt::white, Qt::white, 0);
    g.setScale(0, 10, 0, 10, 0);
    g.setAxisTitles("Energy", "Counts", 0);
  }

  QImage render(const std::function<void(QPainter&)>& before = nullptr) {
    QImage img = blankImage(W, H, Qt::white);
    QPainter p(&img);
    if (before) before(p);
    g.draw(&p, W, H);
    return img;
  }

  CGraph& graph() { return *g.findGraph(0); }
  int px(double x) { return g.DC2WCx(x, 0); }
  int py(double y) { return g.DC2WCy(y, 0); }

  CGrapher g;
};

TEST_F(Drawing, LineCurveWithAGap) {
  g.setScale(0, 20, 0, 10, 0);
  for (int i = 0; i <= 20; ++i) g.addCurveData(i, (i >= 10 && i <= 12) ? -1.0 : 5.0, 0, 0);
  g.setLineAttribute(CGrapher::LT_Solid, Qt::red, 2, 0, 0);
  g.setMarkerType(CGrapher::MT_None, 0, 0);
  const QImage img = render();
  EXPECT_TRUE(colourNear(img, px(5), py(5), Qt::red));
  EXPECT_TRUE(colourNear(img, px(16), py(5), Qt::red));
  EXPECT_FALSE(colourNear(img, px(11), py(5), Qt::red, 3));  // nothing across the gap
  EXPECT_FALSE(colourNear(img, px(5), py(8), Qt::red, 3));
}

TEST_F(Drawing, LineAboveTheScaleRunsAlongTheTop) {
  g.addCurveData(1, 50, 0, 0);
  g.addCurveData(9, 50, 0, 0);
  g.setLineAttribute(CGrapher::LT_Solid, Qt::red, 1, 0, 0);
  g.setMarkerType(CGrapher::MT_None, 0, 0);
  const QImage img = render();
  EXPECT_TRUE(colourNear(img, px(5), py(10), Qt::red));
}

TEST_F(Drawing, HistogramBars) {
  for (int i = 0; i < 10; ++i) g.addCurveData(i, i == 5 ? 8 : 0, 0, 0);
  g.setLineAttribute(CGrapher::LT_FilledHistogram, Qt::blue, 1, 0, 0);
  g.setMarkerType(CGrapher::MT_None, 0, 0);
  QImage img = render();
  // Bin 5 covers 4.5 to 5.5 from the bottom of the scale up to 8.
  EXPECT_EQ(img.pixelColor(px(5), py(4)), QColor(Qt::blue));
  EXPECT_EQ(img.pixelColor(px(4.7), py(7.5)), QColor(Qt::blue));
  EXPECT_NE(img.pixelColor(px(4.3), py(4)), QColor(Qt::blue));
  EXPECT_NE(img.pixelColor(px(5), py(8.5)), QColor(Qt::blue));
  EXPECT_NE(img.pixelColor(px(3), py(4)), QColor(Qt::blue));

  g.setLineType(CGrapher::LT_Histogram, 0, 0);
  img = render();
  EXPECT_TRUE(colourNear(img, px(5), py(8), Qt::blue));       // the top of the bar
  EXPECT_NE(img.pixelColor(px(5), py(4)), QColor(Qt::blue));  // an outline only
}

// Reducing each pixel column to four points must not change the outline,
// on any kind of scale, with channels evenly spaced or not.
TEST_F(Drawing, ColumnReductionKeepsTheOutline) {
  const int n = 16384;
  g.setGraphArea(0, 500.0 / W, 0, 1, 0);
  g.setAxisTitles("", "", 0);
  for (bool even : {true, false}) {
    g.clearCurve(0, 0);
    for (int i = 0; i < n; ++i)
      g.addCurveData(i + (even ? 0.0 : 0.3 * std::sin(0.7 * i)),
                     (i * 7919) % 1000 + (i % 97 == 0 ? 90 : 0), 0, 0);
    g.setLineAttribute(CGrapher::LT_Histogram, Qt::blue, 1, 0, 0);
    g.setMarkerType(CGrapher::MT_None, 0, 0);
    const CCurve& c = *graph().findCurve(0);
    const double from = c.xValue(0) - c.deltaHistogram(0);
    const double to = c.xValue(n - 1) + c.deltaHistogram(n - 1);
    for (CGrapher::enScaleType type : {CGrapher::ST_Linear, CGrapher::ST_Log, CGrapher::ST_Sqrt}) {
      g.setYScaleType(type, 0);
      g.setScale(from, to, type == CGrapher::ST_Log ? 1 : 0, 1100, 0);
      const QImage reduced = render();

      // The same outline, drawn step by step without any reduction.
      CGraph& gr = graph();
      QImage full = render();
      const double bottom = gr.yScaleMin();
      const QRect area(QPoint(px(from), py(1100)), QPoint(px(to), py(bottom)));
      {
        QPainter p(&full);
        p.fillRect(area, Qt::white);
        QPen pen(Qt::blue);
        pen.setWidth(1);
        p.setPen(pen);
        QVector<QPoint> pts;
        double left = from;
        for (int i = 0; i < n; ++i) {
          const int yc = gr.DC2WCy(std::max(gr.yData(i, 0), bottom));
          const double right = c.xValue(i) + c.deltaHistogram(i);
          pts << QPoint(gr.DC2WCx(left), yc) << QPoint(gr.DC2WCx(right), yc);
          left = right;
        }
        pts << QPoint(gr.DC2WCx(to), gr.DC2WCy(bottom));
        QVector<QLine> lines;
        for (int k = 1; k < pts.size(); ++k) lines << QLine(pts[k - 1], pts[k]);
        p.drawLines(lines);
      }
      int differ = 0;
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
          if (reduced.pixel(x, y) != full.pixel(x, y)) ++differ;
      EXPECT_EQ(differ, 0) << type << (even ? " even" : " uneven");
      EXPECT_GT(countColour(reduced, area, Qt::blue), 5000) << type;
    }
  }
}

// Filled histograms are filled column by column; the result must match an
// odd-even polygon fill of the unreduced outline.
TEST_F(Drawing, FilledHistogramMatchesAPolygonFill) {
  const int n = 1000;
  g.setScale(-0.5, n - 0.5, 0, 1100, 0);
  g.setGraphArea(0, 500.0 / W, 0, 1, 0);
  for (int i = 0; i < n; ++i) g.addCurveData(i, (i * 7919) % 1000, 0, 0);
  g.setLineAttribute(CGrapher::LT_FilledHistogram, Qt::blue, 1, 0, 0);
  g.setMarkerType(CGrapher::MT_None, 0, 0);
  g.setAxisTitles("", "", 0);
  const QImage mine = render();

  CGraph& gr = graph();
  QImage ref = render();
  const QRect area(QPoint(px(-0.5), py(1100)), QPoint(px(n - 0.5), py(0)));
  {
    QPainter p(&ref);
    p.fillRect(area, Qt::white);
    QVector<QPoint> pts;
    for (int i = 0; i < n; ++i) {
      const int yc = gr.DC2WCy(gr.yData(i, 0));
      pts << QPoint(gr.DC2WCx(i - 0.5), yc) << QPoint(gr.DC2WCx(i + 0.5), yc);
    }
    pts << QPoint(gr.DC2WCx(n - 0.5), gr.DC2WCy(0)) << QPoint(gr.DC2WCx(n - 0.5), gr.DC2WCy(0))
        << QPoint(pts.first().x(), gr.DC2WCy(0));
    p.setPen(QPen(Qt::blue, 1));
    p.setBrush(Qt::blue);
    p.drawPolygon(pts.constData(), pts.size(), Qt::OddEvenFill);
  }
  const int blue = countColour(ref, area, Qt::blue);
  ASSERT_GT(blue, 50000);
  int differ = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (mine.pixel(x, y) != ref.pixel(x, y)) ++differ;
  EXPECT_LT(differ, blue / 200);
}

TEST_F(Drawing, FilledBandBetweenBottomAndTop) {
  for (int i = 0; i <= 10; ++i) g.addCurveData(i, i == 7 ? -1.0 : 8.0, 3.0, 0, 0);
  g.setLineAttribute(CGrapher::LT_FilledBand, Qt::blue, 1, 0, 0);
  g.setMarkerType(CGrapher::MT_None, 0, 0);
  const QImage img = render();
  EXPECT_EQ(img.pixelColor(px(4), py(5)), QColor(Qt::blue));
  EXPECT_EQ(img.pixelColor(px(9), py(7)), QColor(Qt::blue));
  EXPECT_NE(img.pixelColor(px(4), py(2)), QColor(Qt::blue));
  EXPECT_NE(img.pixelColor(px(4), py(9)), QColor(Qt::blue));
  EXPECT_NE(img.pixelColor(px(7), py(5)), QColor(Qt::blue));  // the gap
}

// The second histogram drawer, which the drawing pass does not use.
TEST_F(Drawing, HistCurveLeavesAGapAtTheTop) {
  for (int i = 0; i < 10; ++i) g.addCurveData(i, i == 5 ? 50 : 5, 0, 0);
  g.setLineAttribute(CGrapher::LT_Histogram, Qt::blue, 1, 0, 0);
  g.setCurveHidden(true, 0, 0);
  render();
  CGraph& gr = graph();
  CCurve* c = gr.findCurve(0);
  QImage img = blankImage(W, H);
  {
    QPainter p(&img);
    gr.drawHistCurve(c, &p);
  }
  EXPECT_TRUE(colourNear(img, px(3), py(5), Qt::blue, 0));
  EXPECT_FALSE(colourNear(img, px(5), py(10), Qt::blue, 2));  // cut at the top
  EXPECT_TRUE(colourNear(img, px(4.5), py(9.9), Qt::blue, 1));  // the cut edges

  c->setLineType(CGrapher::LT_FilledHistogram);
  img = blankImage(W, H);
  {
    QPainter p(&img);
    gr.drawHistCurve(c, &p);
  }
  EXPECT_EQ(img.pixelColor(px(5), py(9)), QColor(Qt::blue));
  EXPECT_EQ(img.pixelColor(px(3), py(3)), QColor(Qt::blue));
  EXPECT_NE(img.pixelColor(px(3), py(7)), QColor(Qt::blue));
}

TEST_F(Drawing, MarkersAtTheirPoints) {
  g.addCurveData(5, 5, 0, 0);
  g.addCurveData(7, 15, 0, 0);  // above the scale: on the top edge
  g.addCurveData(3, -4, 0, 0);  // below the scale: not drawn
  g.setMarkerAttribute(CGrapher::MT_FilledSquare, Qt::green, 3, 0, 0);
  const QImage img = render();
  EXPECT_EQ(img.pixelColor(px(5), py(5)), QColor(Qt::green));
  EXPECT_EQ(img.pixelColor(px(5) + 2, py(5) - 2), QColor(Qt::green));
  EXPECT_NE(img.pixelColor(px(5) + 6, py(5)), QColor(Qt::green));
  EXPECT_TRUE(colourNear(img, px(7), py(10), Qt::green));
  EXPECT_FALSE(colourNear(img, px(3), py(0), Qt::green, 4));
}

TEST_F(Drawing, FreeLabelAboveItsPosition) {
  g.addLabel(5, 5, "MMMM", 0, 0);
  g.setLabelColor(0, Qt::magenta, 0);
  g.addLabel(5, -2, "MMMM", 1, 0);  // below the scale: not drawn
  g.setLabelColor(1, Qt::magenta, 0);
  const QImage img = render();
  const int x = px(5), y = py(5);
  EXPECT_GT(countColour(img, QRect(x - 60, y - 40, 120, 40), Qt::magenta), 20);
  EXPECT_EQ(countColour(img, QRect(x - 60, y + 1, 120, 40), Qt::magenta), 0);
  EXPECT_EQ(countColour(img, QRect(x - 60, py(0) - 40, 120, 80), Qt::magenta), 0);
}

TEST_F(Drawing, LinesAndErrorBars) {
  g.setHorizontalLine(5.0, Qt::red, CGrapher::LT_Solid, 0);
  g.setHorizontalLine(20.0, Qt::blue, CGrapher::LT_Solid, 0);  // outside: not drawn
  g.setVerticalLine(2.0, 0, 0);
  g.setVerticalLineColor(Qt::green, 0, 0);
  g.setVerticalLine(12.0, 1, 0);  // outside the x scale
  g.setVerticalLineColor(Qt::blue, 1, 0);
  g.setVerticalLine(4.0, 11.0, 12.0, 2, 0);  // its lower end is above the scale
  g.setVerticalLineColor(Qt::blue, 2, 0);
  g.addCurveData(8, 5, 0, 0, 2, 1, 0);  // y error only
  g.setMarkerType(CGrapher::MT_None, 1, 0);
  const QImage img = render();
  EXPECT_TRUE(colourNear(img, px(3), py(5), Qt::red, 0));
  EXPECT_TRUE(colourNear(img, px(2), py(7), Qt::green, 1));
  EXPECT_EQ(countColour(img, img.rect(), Qt::blue), 0);
  EXPECT_TRUE(colourNear(img, px(8), py(6.5), Qt::black, 0));      // the vertical bar
  EXPECT_TRUE(colourNear(img, px(8) + 4, py(7), Qt::black, 0));    // its cap
  EXPECT_FALSE(colourNear(img, px(8) + 8, py(5), Qt::black, 1));  // no horizontal bar
}

TEST_F(Drawing, TracerSnapsToTheNearestPoint) {
  g.setScale(0, 20, 0, 10, 0);
  for (int i = 0; i < 2048; ++i) g.addCurveData(i, 5, 0, 0);  // a power-of-two length
  g.setLineType(CGrapher::LT_None, 0, 0);
  g.setMarkerType(CGrapher::MT_None, 0, 0);
  render();  // lays the graph out, so pixels mean something
  g.enableTracer(true, CGrapher::MT_Plus, CGrapher::ML_NoText, 0, 0, 0);
  const double x = g.updateTracer(px(10.3), 0, 0);
  EXPECT_NEAR(x, 10.3, 0.05);
  EXPECT_EQ(g.getTracerYpos(0, 0), 5);
  const QImage img = render();
  EXPECT_TRUE(colourNear(img, px(10), py(5), Qt::red, 0));
  EXPECT_FALSE(colourNear(img, px(11), py(5), Qt::red, 3));

  // A point on the end of the scale: no tracer, unlike a curve marker.
  g.updateTracer(px(0.1), 0, 0);
  EXPECT_EQ(countColour(render(), QRect(0, 0, W, H), Qt::red), 0);
}

TEST_F(Drawing, TracerLabelShowsTheCoordinates) {
  g.addCurveData(4, 6, 0, 0);
  g.addCurveData(5, 7, 0, 0);
  g.setMarkerType(CGrapher::MT_None, 0, 0);
  render();
  g.enableTracer(true, CGrapher::MT_None, CGrapher::ML_XY, 0, 0, 0);
  g.setXAxisFixPrecsion(1, 0);
  g.setYAxisFixPrecsion(0, 0);
  g.updateTracer(px(4.9), 0, 0);
  const QImage img = render();
  CGraph& gr = graph();
  ASSERT_EQ(gr.numTracers(), 1);
  // A label box was placed above the point (5, 7) and only there.
  EXPECT_GT(countColour(img, QRect(px(5) - 5, py(7) - 40, 150, 35), Qt::black), 30);
  EXPECT_EQ(countColour(img, QRect(px(4) - 40, py(6) - 2, 30, 30), Qt::black), 0);
}

// A text drawn once is laid on the plot again as it was drawn: the same
// text in another colour is drawn in that colour.
TEST_F(Drawing, TheSameLabelTextInTwoColours) {
  g.addCurveData(2.0, 5, 0, 0);
  g.addCurveData(8.0, 5, 0, 0);
  g.setMarkerAttribute(CGrapher::MT_Dot, Qt::black, 1, 0, 0);
  g.setCustomLabels({"\\color{#ff0000}{MMMM}", "\\color{#0000ff}{MMMM}"}, 0, 0);
  for (int pass = 0; pass < 2; ++pass) {
    const QImage img = render();
    const QRect red = graph().labelOutlines().value(2.0).boundingRect();
    const QRect blue = graph().labelOutlines().value(8.0).boundingRect();
    const auto count = [&](const QRect& r, QRgb c) {
      int k = 0;
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) k += img.pixel(x, y) == c;
      return k;
    };
    EXPECT_GT(count(red, qRgb(255, 0, 0)), 10) << pass;
    EXPECT_EQ(count(red, qRgb(0, 0, 255)), 0) << pass;
    EXPECT_GT(count(blue, qRgb(0, 0, 255)), 10) << pass;
    EXPECT_EQ(count(blue, qRgb(255, 0, 0)), 0) << pass;
  }
}

// A label's text is measured in its graph's own type, also where a graph
// before showed the same text in another.
TEST_F(Drawing, ALabelIsMeasuredInItsGraphsType) {
  std::vector<int> widths;
  for (int size : {10, 20, 10}) {
    CGrapher other;
    other.setBackground(Qt::white, Qt::white, 0);
    other.setScale(0, 10, 0, 10, 0);
    other.setFontSize(size, 0);
    other.addCurveData(5.0, 5, 0, 0);
    other.setMarkerAttribute(CGrapher::MT_Dot, Qt::black, 1, 0, 0);
    other.setCustomLabels({"Label A"}, 0, 0);
    QImage img = blankImage(W, H, Qt::white);
    QPainter p(&img);
    other.draw(&p, W, H);
    widths.push_back(other.findGraph(0)->labelOutlines().value(5.0).boundingRect().width());
  }
  EXPECT_GT(widths[1], widths[0] * 3 / 2);
  EXPECT_EQ(widths[2], widths[0]);
}

TEST_F(Drawing, MarkerLabelsStepAside) {
  g.addCurveData(5.0, 5, 0, 0);
  g.addCurveData(5.1, 5, 0, 0);
  g.setMarkerAttribute(CGrapher::MT_Dot, Qt::black, 1, 0, 0);
  g.setCustomLabels({"Label A", "Label B"}, 0, 0);
  render();
  CGraph& gr = graph();
  ASSERT_EQ(gr.labelOutlines().size(), 2);
  // Index 1 is placed first; index 0 steps up above it, 3 pixels clear.
  const QRect b = gr.labelOutlines().value(5.1).boundingRect();
  const QRect a = gr.labelOutlines().value(5.0).boundingRect();
  EXPECT_LT(a.bottom(), b.top());
  EXPECT_LE(b.top() - a.bottom(), 8);
  EXPECT_DOUBLE_EQ(gr.inLabel(b.center().x(), b.center().y()), 5.1);
  EXPECT_DOUBLE_EQ(gr.inLabel(a.center().x(), a.center().y()), 5.0);
  EXPECT_EQ(gr.inLabel(1, 1), -1.0);

  // No room above the scale: the second label goes below the first.
  g.clearCurve(0, 0);
  g.addCurveData(5.0, 9.9, 0, 0);
  g.addCurveData(5.1, 9.9, 0, 0);
  g.setCustomLabels({"Label A", "Label B"}, 0, 0);
  render();
  const QRect b2 = gr.labelOutlines().value(5.1).boundingRect();
  const QRect a2 = gr.labelOutlines().value(5.0).boundingRect();
  EXPECT_GT(a2.top(), b2.bottom());
  EXPECT_LE(a2.top() - b2.bottom(), 8);
}

// A labelled marker has the same shape as one without a label, and two on
// one pixel each keep their label.
TEST_F(Drawing, LabelledMarkersKeepTheirShapeAndLabels) {
  g.addCurveData(3, 5, 0, 0);
  g.setMarkerAttribute(CGrapher::MT_Circle, Qt::red, 3, 0, 0);
  for (double x : {7.0, 9.0, 9.001}) g.addCurveData(x, 5, 1, 0);
  g.setMarkerAttribute(CGrapher::MT_Circle, Qt::red, 3, 1, 0);
  g.setCustomLabels({"A", "B", "C"}, 1, 0);
  const QImage img = render();
  ASSERT_EQ(px(9), px(9.001));
  const QRect around(-5, -5, 11, 11);
  const QImage plain = img.copy(around.translated(px(3), py(5)));
  const QImage labelled = img.copy(around.translated(px(7), py(5)));
  EXPECT_GT(countColour(plain, plain.rect(), Qt::red), 8);
  EXPECT_EQ(plain, labelled);
  EXPECT_EQ(graph().labelOutlines().size(), 3);
}

// Under a painter that scales, as the report's picture is drawn, a marker,
// labelled or not, is the shape the painter draws at its place.
TEST_F(Drawing, MarkersUnderAScaledPainterAreTheShapeItDraws) {
  // One after another in one thread, so that no sprite kept for one shape,
  // size or fill stands in for another.
  struct Case {
    CGrapher::enMarkerType type;
    int size;
  } cases[] = {{CGrapher::MT_Circle, 3},
               {CGrapher::MT_FilledCircle, 3},
               {CGrapher::MT_Square, 3},
               {CGrapher::MT_Circle, 4},
               {CGrapher::MT_Circle, 3}};
  g.addCurveData(3, 5, 0, 0);
  g.addCurveData(7, 5, 1, 0);
  g.setCustomLabels({"A"}, 1, 0);
  for (const Case& k : cases)
    for (const bool smooth : {false, true}) {
      SCOPED_TRACE(testing::Message() << k.type << " " << k.size << " " << smooth);
      g.setMarkerAttribute(k.type, Qt::red, k.size, 0, 0);
      g.setMarkerAttribute(k.type, Qt::red, k.size, 1, 0);
      const auto painted = [&](const std::function<void(QPainter&)>& draw) {
        QImage img = blankImage(W * 3 / 2, H * 3 / 2, Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, smooth);
        p.scale(1.5, 1.5);
        draw(p);
        return img;
      };
      const QImage img = painted([&](QPainter& p) { g.drawPicture(&p, W, H); });
      for (double x : {3.0, 7.0}) {
        const int cx = px(x), cy = py(5), s = k.size;
        const QImage shape = painted([&](QPainter& p) {
          p.setPen(QPen(Qt::red, 1));
          const QRect r(cx - s, cy - s, 2 * s, 2 * s);
          if (k.type == CGrapher::MT_Square) {
            p.drawRect(r);
          } else {
            if (k.type == CGrapher::MT_FilledCircle) p.setBrush(Qt::red);
            p.drawEllipse(r);
          }
        });
        const QRect device(qRound(1.5 * cx) - 8, qRound(1.5 * cy) - 8, 17, 17);
        EXPECT_GT(countColour(shape, device, Qt::white), 100);
        EXPECT_EQ(img.copy(device), shape.copy(device)) << x;
      }
    }
}

// Curves and line markers drawn under a scale, as a report's picture is,
// have the pixels Qt strokes for them: a clip over the whole picture makes
// the graph leave every line to Qt. The scales and shifts put the lines'
// edges at many fractions of a pixel, some on a pixel's centre; under 0.75
// a pen one pixel wide is thinner than a pixel. Flat stretches, empty
// channels on the axis among them, give the histogram columns of one height
// one after another.
TEST_F(Drawing, CurvesUnderAScaledPainterAreWhatQtStrokes) {
  g.setScale(0, 3000, 1, 2000, 0);
  g.setYScaleType(CGrapher::ST_Log, 0);
  for (int i = 0; i < 3000; ++i) {
    const double y = i > 1200 && i < 1250   ? -1.0
                     : i > 2700             ? 0.0
                     : i > 2000 && i < 2100 ? 40.0
                                            : 1 + (i * 7919) % 997 * (i % 300 == 0 ? 2 : 1);
    g.addCurveData(i, y, 0, 0);
  }
  for (int i = 0; i < 40; ++i) g.addCurveData(i * 75, 50 + i * 40, 1, 0);
  // Peaks marked by lines up from the bottom.
  for (int i = 0; i < 30; ++i) g.addCurveData(i * 97 + 5, 30 + i * 50, 2, 0);
  g.setLineType(CGrapher::LT_None, 2, 0);
  g.setMarkerAttribute(CGrapher::MT_LineFromBottom, QColor(0, 128, 0), 1, 2, 0);
  g.setMarkerType(CGrapher::MT_None, 0, 0);
  g.setMarkerType(CGrapher::MT_None, 1, 0);
  const auto drawn = [&](double scale, double shift, bool clipped) {
    QImage img = blankImage(qRound(W * scale), qRound(H * scale), Qt::white);
    QPainter p(&img);
    if (clipped) p.setClipRect(img.rect());
    p.translate(shift, shift);
    p.scale(scale, scale);
    g.drawPicture(&p, W, H);
    return img;
  };
  for (CGrapher::enLineType type :
       {CGrapher::LT_Histogram, CGrapher::LT_FilledHistogram, CGrapher::LT_Dotted})
    for (int weight : {1, 2})
      for (double scale : {1.5, 1.618034, 4.0 / 3, 2.0, 0.75})
        for (double shift : {0.0, 0.5}) {
          SCOPED_TRACE(testing::Message() << type << " " << weight << " " << scale << " " << shift);
          g.setLineAttribute(type, Qt::blue, weight, 0, 0);
          g.setLineAttribute(CGrapher::LT_Solid, Qt::red, weight, 1, 0);
          const QImage img = drawn(scale, shift, false);
          // Dots less than a pixel wide are mostly blended.
          if (type != CGrapher::LT_Dotted || weight * scale > 1) {
            EXPECT_GT(countColour(img, img.rect(), Qt::blue), 100);
          }
          if (scale > 1) {
            EXPECT_GT(countColour(img, img.rect(), QColor(0, 128, 0)), 100);
          }
          EXPECT_TRUE(img == drawn(scale, shift, true));
        }
}

// A picture drawn on paper of its backgrounds' colour is the one drawn
// with its backgrounds painted: the first graph's fill is left out, the
// frame drawn before it twice; a translucent frame is not, and a second
// graph over the first still covers what the first drew.
TEST_F(Drawing, APictureOnPaperIsTheOneWithItsBackground) {
  g.setFrame(true, 0);
  for (int i = 0; i <= 100; ++i) g.addCurveData(i * 0.1, 1 + (i * 37) % 9, 0, 0);
  g.setLineAttribute(CGrapher::LT_Histogram, Qt::blue, 1, 0, 0);
  g.setCustomLabels({"Cs-137"}, 0, 0);
  g.setBackground(Qt::white, Qt::white, 1);
  g.setFrame(true, 1);
  g.addCurveData(5, 1, 0, 1);
  for (const QColor& pen : {QColor(Qt::black), QColor(200, 0, 0, 100)})
    for (const bool overlapping : {false, true}) {
      SCOPED_TRACE(testing::Message() << pen.alpha() << " " << overlapping);
      g.setGraphArea(0, 1, overlapping ? 0.0 : 0.3, overlapping ? 1.0 : 0.7, 0);
      g.setGraphArea(0, 1, 0, 0.3, 1);
      const auto drawn = [&](const QColor& paper) {
        QImage img = blankImage(qRound(W * 1.735), qRound(H * 1.735), Qt::white);
        QPainter p(&img);
        p.setPen(QPen(pen, 1));
        p.scale(1.735, 1.735);
        g.drawPicture(&p, W, H, paper);
        return img;
      };
      const QImage painted = drawn(QColor());
      EXPECT_GT(countColour(painted, painted.rect(), Qt::blue), 100);
      EXPECT_TRUE(drawn(Qt::white) == painted);
    }
}

// Two labels side by side at one height keep room between them, however
// close their markers: texts that touch, or stand a space apart, read as
// one (on a printed page above all), so the room in a row is that of two
// letters. Labels already apart stay where they are.
TEST_F(Drawing, NeighbouringLabelsKeepRoomBetweenThem) {
  g.setMarkerAttribute(CGrapher::MT_Dot, Qt::black, 1, 0, 0);
  g.addCurveData(3.0, 5, 0, 0);
  g.setCustomLabels({"Label A"}, 0, 0);
  render();
  // The pixels a label covers: its outline's corners lie past its far edges.
  const auto pixels = [&](double x) { return graph().labelOutlines().value(x).boundingRect().adjusted(0, 0, -1, -1); };
  const int width = pixels(3.0).width();
  ASSERT_GT(width, 10);
  // Two letters of the labels' type, as the plot draws them.
  QFont f(QStringLiteral("Arial"));
  f.setPointSize(graph().fontSize());
  QImage probe = blankImage(10, 10);
  QPainter m(&probe);
  m.setFont(f);
  const int letters = 2 * m.fontMetrics().averageCharWidth();
  struct Case {
    int gap;     // pixels between the labels where each stands alone
    bool apart;  // far enough apart to stay at one height
  } cases[] = {{-3, false}, {0, false}, {6, letters <= 6}, {letters - 2, false}, {letters + 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    g.clearCurve(0, 0);
    const double second = g.WC2DCx(px(3.0) + width + c.gap, 0);
    g.addCurveData(3.0, 5, 0, 0);
    g.addCurveData(second, 5, 0, 0);
    g.setCustomLabels({"Label A", "Label B"}, 0, 0);
    render();
    ASSERT_EQ(graph().labelOutlines().size(), 2);
    const QRect a = pixels(3.0), b = pixels(second);
    const int across = std::max(b.left() - a.right(), a.left() - b.right()) - 1;
    const int over = std::max(b.top() - a.bottom(), a.top() - b.bottom()) - 1;
    EXPECT_TRUE(across >= letters - 1 || over >= 2) << "across " << across << ", over " << over;
    EXPECT_EQ(a.top() == b.top(), c.apart);
  }
}

// A held cursor's tag steps aside from the labels the picture holds: they
// stay as they were drawn, and the tag is drawn all the same.
TEST_F(Drawing, CursorTagLeavesTheLabelsAsDrawn) {
  g.addCurveData(4, 6, 0, 0);
  g.addCurveData(5, 7, 0, 0);
  g.setMarkerAttribute(CGrapher::MT_Dot, Qt::black, 1, 0, 0);
  g.setCustomLabels({"", "Cs-137 661.66 keV"}, 0, 0);
  g.setXAxisFixPrecsion(1, 0);
  g.setYAxisFixPrecsion(0, 0);
  const QImage plain = render();
  const QRect label = graph().labelOutlines().value(5).boundingRect();
  ASSERT_FALSE(label.isEmpty());
  g.enableTracer(true, CGrapher::MT_None, CGrapher::ML_XY, 0, 0, 0);
  g.updateTracer(px(4.9), 0, 0);
  const QImage held = render();
  EXPECT_EQ(graph().labelOutlines().value(5).boundingRect(), label);
  // The tag's leader runs up from the marker; the text right of it is untouched.
  const QRect text = label.adjusted(px(5) + 2 - label.left(), 0, 0, 0);
  EXPECT_EQ(held.copy(text), plain.copy(text));
  EXPECT_GT(countColour(held, QRect(0, 0, W, H), Qt::black), countColour(plain, QRect(0, 0, W, H), Qt::black) + 20);
}

// A label hides the lines that pass under it with the background's own
// pixels, on a gradient as on a plain background.
TEST_F(Drawing, ALabelHidesWhatLiesUnderItWithTheBackground) {
  g.setBackground(QColor(0, 85, 255), Qt::white, 0);
  g.addCurveData(5.0, 5, 0, 0);
  g.setMarkerAttribute(CGrapher::MT_Dot, Qt::black, 1, 0, 0);
  g.setCustomLabels({"Label A"}, 0, 0);
  for (double x : {5.2, 5.4, 5.6}) g.addCurveData(x, 10, 1, 0);
  g.setLineAttribute(CGrapher::LT_None, Qt::red, 1, 1, 0);
  g.setMarkerAttribute(CGrapher::MT_LineFromBottom, Qt::red, 1, 1, 0);
  const QImage labelled = render();
  const QRect box = graph().labelOutlines().value(5.0).boundingRect().adjusted(1, 1, -1, -1);
  ASSERT_FALSE(box.isEmpty());
  ASSERT_GT(countColour(labelled, QRect(px(5.4) - 1, py(9), 3, py(1) - py(9)), Qt::red), 10);
  EXPECT_EQ(countColour(labelled, box, Qt::red), 0);

  g.setCurveHidden(true, 0, 0);
  g.setCurveHidden(true, 1, 0);
  const QImage background = render();
  int same = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x)
      same += labelled.pixel(x, y) == background.pixel(x, y);
  // All but the text's pixels.
  EXPECT_GT(same, box.width() * box.height() * 6 / 10);
}

// A label lifted over its neighbour's is tied to its marker by a thin
// leader, drawn under the labels; one in its usual place needs none.
TEST_F(Drawing, LiftedLabelsAreTiedToTheirMarkers) {
  g.addCurveData(5.0, 5, 0, 0);
  g.addCurveData(5.1, 5, 0, 0);
  g.setMarkerAttribute(CGrapher::MT_Dot, Qt::black, 1, 0, 0);
  g.setCustomLabels({"Label A", "Label B"}, 0, 0);
  QImage img = render();
  CGraph& gr = graph();
  const QRect a = gr.labelOutlines().value(5.0).boundingRect();
  ASSERT_EQ(gr.labelLeaders().size(), 1);
  const QLine leader = gr.labelLeaders().first();
  EXPECT_EQ(leader.p1(), QPoint(px(5.0), py(5)));
  EXPECT_EQ(leader.p2().x(), px(5.0));
  EXPECT_NEAR(leader.p2().y(), a.bottom() + 1, 1);
  // Drawn: a dark pixel half way along, where no label lies.
  const QPoint half = (leader.p1() + leader.p2()) / 2;
  EXPECT_LT(qGray(img.pixel(half)), 230);

  // Apart, neither is lifted.
  g.clearCurve(0, 0);
  g.addCurveData(2.0, 5, 0, 0);
  g.addCurveData(8.0, 5, 0, 0);
  g.setCustomLabels({"Label A", "Label B"}, 0, 0);
  render();
  EXPECT_TRUE(gr.labelLeaders().isEmpty());
}

// A picture for a page or a file leaves the cursor and its tag out.
TEST_F(Drawing, PicturesLeaveTheCursorOut) {
  g.addCurveData(4, 6, 0, 0);
  g.addCurveData(5, 7, 0, 0);
  g.setMarkerType(CGrapher::MT_None, 0, 0);
  g.setLineType(CGrapher::LT_None, 0, 0);
  render();
  g.enableTracer(true, CGrapher::MT_FullLine, CGrapher::ML_XY, 0, 0, 0);
  g.setTracerColour(Qt::red, 0, 0);
  g.updateTracer(px(4.9), 0, 0);
  EXPECT_GT(countColour(render(), QRect(0, 0, W, H), Qt::red), 20);
  QImage picture = blankImage(W, H, Qt::white);
  {
    QPainter p(&picture);
    g.drawPicture(&p, W, H);
  }
  EXPECT_EQ(countColour(picture, QRect(0, 0, W, H), Qt::red), 0);
}

TEST_F(Drawing, LabelNearTheRightEndStaysInside) {
  g.addCurveData(9.9, 5, 0, 0);
  g.setMarkerAttribute(CGrapher::MT_Dot, Qt::black, 1, 0, 0);
  g.setCustomLabels({"A rather long label"}, 0, 0);
  render();
  const QRect r = graph().labelOutlines().value(9.9).boundingRect();
  EXPECT_LE(r.right(), px(10) + 1);
  EXPECT_GT(r.width(), 50);
}

// A printer or a high-DPI painter arrives with its own scale; the axes and
// everything after the y title must keep it.
TEST_F(Drawing, ScaledPainterKeepsItsTransform) {
  render();  // layout at 800 x 600 for the pixel positions below
  const int xl = px(0) - 1, yb = py(0) + 1, xr = px(10) + 1, ym = py(5), xm = px(5);
  QImage img = blankImage(2 * W, 2 * H, Qt::white);
  {
    QPainter p(&img);
    p.scale(2, 2);
    g.draw(&p, W, H);
    EXPECT_EQ(p.transform(), QTransform::fromScale(2, 2));
  }
  EXPECT_TRUE(colourNear(img, 2 * xm, 2 * yb, Qt::black, 1));  // x axis
  EXPECT_TRUE(colourNear(img, 2 * xl, 2 * ym, Qt::black, 1));  // y axis
  EXPECT_TRUE(colourNear(img, 2 * xr, 2 * ym, Qt::black, 1));  // right side of the box
  // Nothing at the unscaled places, which lie inside the scaled data area.
  EXPECT_FALSE(colourNear(img, xm, yb, Qt::black, 2));
  EXPECT_FALSE(colourNear(img, xr, ym, Qt::black, 2));
}

TEST_F(Drawing, MarkerWithoutCurveAndHighlightedLabel) {
  render();
  CLabel label;
  label.setText("x");
  label.setHighLighted(true);
  QImage img = blankImage(W, H);
  QPainter p(&img);
  p.setPen(Qt::red);
  graph().drawMarker(5, 5, nullptr, CGrapher::MT_Plus, &p, &label);
  p.end();
  // The doubled plus was drawn, in some colour, and nothing crashed.
  EXPECT_LT(countColour(img, QRect(px(5) - 6, py(5) - 6, 13, 13), Qt::white), 169);
}

}  // namespace
