// The CGrapher facade: which members create graphs, forwarding, and the
// cached picture of the still layer.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmapCache>

#include "CCurve.h"
#include "CGraph.h"
#include "CGrapher.h"
#include "support.h"

using grapher_test::blankImage;
using grapher_test::countColour;

namespace {

TEST(Facade, LookupsCreateNothingIndexAccessCreatesDefaults) {
  CGrapher g;
  const CGrapher& view = g;  // lookups need no writable plot
  EXPECT_EQ(view.xScaleMin(7), 0.0);
  EXPECT_EQ(view.getGraphSize(7), QSize(-1, -1));
  EXPECT_EQ(view.DC2WCx(3.0, 7), -1);
  EXPECT_EQ(g.lineColor(0, 7), QColor(0, 0, 0));
  EXPECT_EQ(g.findGraph(7), nullptr);
  g.setFollowXAxis(3, 7);  // no graph 3: nothing happens at all
  EXPECT_EQ(g.findGraph(7), nullptr);

  EXPECT_TRUE(g.xScaleAuto(7));
  ASSERT_NE(g.findGraph(7), nullptr);
  EXPECT_EQ(g.getGraphSize(7), QSize(0, 0));

  // A new graph's defaults.
  EXPECT_EQ(g.xScaleMin(7), 0);
  EXPECT_EQ(g.xScaleMax(7), 1);
  EXPECT_EQ(g.yScaleMax(7), 1);
  EXPECT_TRUE(g.yScaleAuto(7));
  EXPECT_EQ(g.yScaleType(7), CGrapher::ST_Linear);
  EXPECT_EQ(g.numXScaleTicks(7), 5);
  EXPECT_EQ(g.xAxisTitle(7), "x-axis");
  EXPECT_EQ(g.yAxisTitle(7), "y-axis");
  EXPECT_TRUE(g.frame(7) && g.box(7));
  EXPECT_FALSE(g.isXGridsOn(7) || g.isYGridsOn(7) || g.isHidden(7));
  EXPECT_EQ(g.findGraph(7)->FollowXAxis(), -1);

  // Curve getters through the index operator leave an empty curve behind.
  EXPECT_EQ(g.xDataMin(3, 7), 0.0);
  EXPECT_FALSE(g.isCurve(3, 7));
  EXPECT_EQ(g.lineType(3, 7), CGrapher::LT_None);
  EXPECT_TRUE(g.isCurve(3, 7));
  EXPECT_EQ(g.xDataMin(3, 7), -1.0);

  g.removeGraph(7);
  EXPECT_EQ(g.findGraph(7), nullptr);
}

TEST(Facade, ForwardingDetails) {
  CGrapher g;
  g.setXAxisTitle("  Energy  ", 0);
  EXPECT_EQ(g.xAxisTitle(0), "Energy");
  g.setAxisTitles(" a ", "\tb\n", 0);
  EXPECT_EQ(g.yAxisTitle(0), "b");

  // The two curve indices of fillCurveData are exchanged: 4 is the source.
  for (int i = 0; i < 5; ++i) g.addCurveData(i, 10 * i, 4, 0);
  g.fillCurveData(0.0, 3.0, 20, 4, 0);
  EXPECT_EQ(g.getCurveSize(20, 0), 3);
  EXPECT_EQ(g.yData(2, 20, 0), 20);

  g.setXScaleTicks(-3, 0);
  EXPECT_EQ(g.numXScaleTicks(0), 0);

  EXPECT_FALSE(g.getTracerState(5, 0));
  EXPECT_EQ(g.findGraph(0)->numTracers(), 1);
  g.setTracerColour(Qt::blue, 5, 0);
  g.enableTracer(true, CGrapher::MT_Circle, CGrapher::ML_XY, 4, 5, 0);
  EXPECT_EQ(g.getTracerColour(5, 0), QColor(Qt::red));
  EXPECT_EQ(g.getTracerCurve(5, 0), 4);

  g.setSmartMakerColour({Qt::red}, 0, 9);
  ASSERT_NE(g.findGraph(9), nullptr);
}

TEST(Facade, GraphsAreValues) {
  CGraph a;
  a.addCurveData(1, 2, 0);
  a.addLabel(1, 1, "x");
  CGraph b = a;
  b.addCurveData(3, 4, 0);
  b.setVerticalLine(5, 0);
  b.removeAllLabels();
  EXPECT_EQ(a.getCurveSize(0), 1);
  EXPECT_EQ(a.numLabels(), 1);
  EXPECT_TRUE(a.verticalLines().isEmpty());
}

// Curves handed one array share it, yet each changes alone; a new curve's
// bottom is zero as with copied points, and a curve that had points keeps
// its bottom where the copying call keeps it.
TEST(Facade, CurvesSetFromOneArrayStayApart) {
  CGrapher g;
  const QVector<double> x{0, 1, 2, 3}, y{5, 6, 7, 8};
  g.setCurveData(x, y, 0, 0);
  g.setCurveData(x, y, 1, 0);
  g.addCurveData(4, 9, 0, 0);
  g.removeCurveData(0, 1, 0);
  ASSERT_EQ(g.getCurveSize(0, 0), 5);
  ASSERT_EQ(g.getCurveSize(1, 0), 3);
  EXPECT_EQ(g.xData(4, 0, 0), 4.0);
  EXPECT_EQ(g.xData(0, 1, 0), 1.0);
  EXPECT_EQ(g.yData(0, 1, 0), 6.0);
  EXPECT_EQ(x, (QVector<double>{0, 1, 2, 3}));

  double bottom[4] = {-1, -2, -3, -4};
  double xs[4] = {0, 1, 2, 3}, ys[4] = {5, 6, 7, 8};
  g.setCurveData(x, y, 2, 0);
  g.setCurveData(x, y, 3, 0);
  g.setCurveData(xs, ys, bottom, 4, 2, 0);
  const CCurve* written = g.findGraph(0)->findCurve(2);
  const CCurve* alone = g.findGraph(0)->findCurve(3);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(written->yValueBottom(i, -10, 10), bottom[i]);
    EXPECT_EQ(alone->yValueBottom(i, -10, 10), 0.0);
  }
  // Same length: the bottom stays; another length: it is cut or padded.
  g.setCurveData(x, y, 2, 0);
  EXPECT_EQ(written->yValueBottom(3, -10, 10), -4.0);
  g.setCurveData(QVector<double>{0, 1, 2, 3, 4}, QVector<double>{1, 1, 1, 1, 1}, 2, 0);
  EXPECT_EQ(written->yValueBottom(1, -10, 10), -2.0);
  EXPECT_EQ(written->yValueBottom(4, -10, 10), 0.0);
  // Arrays of two lengths: the points both hold.
  g.setCurveData(QVector<double>{0, 1, 2}, QVector<double>{4, 5}, 5, 0);
  EXPECT_EQ(g.getCurveSize(5, 0), 2);
}

// A plot's redraw hands its curves the same arrays again: they keep them
// uncopied. A curve that is cleared, or written over with points of the same
// length, lets go of them and leaves the other curves and the caller's
// arrays as they were.
TEST(Facade, CurvesKeepOneArrayUncopied) {
  CGrapher g;
  const QVector<double> x{0, 1, 2, 3}, y{5, 6, 7, 8};
  for (int round = 0; round < 2; ++round)
    for (int curve = 0; curve < 4; ++curve) g.setCurveData(x, y, curve, 0);
  const CGraph* graph = g.findGraph(0);
  for (int curve = 0; curve < 4; ++curve) {
    EXPECT_EQ(graph->findCurve(curve)->xs().constData(), x.constData());
    EXPECT_EQ(graph->findCurve(curve)->ys().constData(), y.constData());
  }
  double xs[4] = {10, 11, 12, 13}, ys[4] = {1, 2, 3, 4};
  const uint32_t count = 9;
  const uint32_t* counts[4] = {&count, &count, &count, &count};
  g.clearCurve(0, 0);
  g.setCurveData(xs, ys, 4, 1, 0);
  g.setCurveDataUnsafe(counts, 4, 2, 0);
  EXPECT_EQ(g.getCurveSize(0, 0), 0);
  EXPECT_EQ(graph->findCurve(1)->xs(), (QVector<double>{10, 11, 12, 13}));
  EXPECT_EQ(graph->findCurve(1)->ys(), (QVector<double>{1, 2, 3, 4}));
  EXPECT_EQ(graph->findCurve(2)->ys(), (QVector<double>{9, 9, 9, 9}));
  EXPECT_EQ(graph->findCurve(3)->xs(), (QVector<double>{0, 1, 2, 3}));
  EXPECT_EQ(graph->findCurve(3)->ys(), (QVector<double>{5, 6, 7, 8}));
  EXPECT_EQ(x, (QVector<double>{0, 1, 2, 3}));
  EXPECT_EQ(y, (QVector<double>{5, 6, 7, 8}));
}

// Two graphs, one above the other, the upper one overlapping the lower.
TEST(Facade, ClicksAndDataPoints) {
  CGrapher g;
  g.setGraphArea(0, 1, 0, 0.7, 0);
  g.setGraphArea(0, 1, 0.3, 0.7, 1);
  g.setScale(0, 10, 0, 10, 0);
  g.setScale(0, 10, 0, 10, 1);
  g.addCurveData(2, 2, 0, 0);
  g.addCurveData(8, 8, 0, 0);
  QImage img = blankImage(800, 600);
  {
    QPainter p(&img);
    g.draw(&p, 800, 600);
  }
  const int x = g.DC2WCx(5, 0), y = 300;  // inside both data areas
  ASSERT_TRUE(g.inDataArea(x, y, 0));
  ASSERT_TRUE(g.inDataArea(x, y, 1));
  EXPECT_EQ(g.clickedIn(x, y), 0);
  g.setHidden(true, 0);
  EXPECT_EQ(g.clickedIn(x, y), 1);
  g.setHidden(false, 0);
  EXPECT_EQ(g.clickedIn(1, 1), -1);

  int graph, curve, index, distance;
  double xv, yv;
  ASSERT_TRUE(g.locateDataPoint(g.DC2WCx(7.6, 0), g.DC2WCy(8.3, 0), graph, curve, index, xv, yv,
                                distance));
  EXPECT_EQ(graph, 0);
  EXPECT_EQ(curve, 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(xv, 8);
  EXPECT_GT(distance, 0);
  EXPECT_LT(distance, 40);
  EXPECT_FALSE(g.locateDataPoint(1, 1, graph, curve, index, xv, yv, distance));
  EXPECT_EQ(graph, -1);

  g.setEnableVerticalMarkers(true, 1);
  g.setVerticalMarker(x, y);
  EXPECT_TRUE(g.findGraph(0)->verticalMarkers().isEmpty());
  ASSERT_EQ(g.findGraph(1)->verticalMarkers().size(), 1);
  EXPECT_NEAR(g.findGraph(1)->verticalMarkers()[0], 5, 0.05);
}

class Cache : public ::testing::Test {
 protected:
  void SetUp() override {
    QPixmapCache::clear();
    g.setBackground(Qt::white, Qt::white, 0);
    g.setScale(0, 10, 0, 10, 0);
    setBar(2);
    g.setLineAttribute(CGrapher::LT_FilledHistogram, Qt::blue, 1, 0, 0);
    g.setMarkerType(CGrapher::MT_None, 0, 0);
  }
  // A single tall bar at x.
  void setBar(double x) {
    g.clearCurve(0, 0);
    for (int i = 0; i <= 10; ++i) g.addCurveData(i, i == x ? 9 : 0, 0, 0);
  }
  QImage paint(int w = 400, int h = 300) {
    QImage img = blankImage(w, h, Qt::green);
    QPainter p(&img);
    g.myDraw(&p, w, h, false);
    return img;
  }
  bool barAt(const QImage& img, double x) {
    return img.pixelColor(g.DC2WCx(x, 0), g.DC2WCy(5, 0)) != QColor(Qt::white);
  }
  CGrapher g;
};

TEST_F(Cache, SetIsNotNewServesTheCachedPicture) {
  QImage img = paint();
  EXPECT_TRUE(barAt(img, 2));
  setBar(6);
  g.setIsNotNew();
  img = paint();  // from the cache: still the old bar
  EXPECT_TRUE(barAt(img, 2));
  EXPECT_FALSE(barAt(img, 6));
  img = paint();  // the reuse set the flag again: rendered anew
  EXPECT_TRUE(barAt(img, 6));
  EXPECT_FALSE(barAt(img, 2));

  setBar(3);
  g.setIsNotNew();
  img = paint(500, 300);  // another size: rendered anew whatever the flag says
  EXPECT_TRUE(barAt(img, 3));

  setBar(8);
  g.setIsNotNew();
  g.replot(0);  // drops the kept picture
  img = paint(500, 300);
  EXPECT_TRUE(barAt(img, 8));
}

TEST_F(Cache, UncoveredPartsOfThePictureAreClear) {
  g.setGraphArea(0, 0.5, 0, 1, 0);
  const QImage img = paint();
  // The right half holds no graph (the last tick label may reach into it):
  // what was below shows through.
  EXPECT_EQ(countColour(img, QRect(260, 0, 140, 300), Qt::green), 140 * 300);
  EXPECT_EQ(img.pixelColor(50, 150), QColor(Qt::white));
}

// The picture is drawn over in place from frame to frame: where the graph
// covered it the frame before and covers it no more, and where a background
// lets the device show through, the device shows again.
TEST_F(Cache, AReusedPictureShowsTheDeviceWhereNothingCoversItNow) {
  paint();
  g.setGraphArea(0, 0.5, 0, 1, 0);
  QImage img = paint();
  EXPECT_EQ(countColour(img, QRect(260, 0, 140, 300), Qt::green), 140 * 300);
  EXPECT_EQ(img.pixelColor(50, 150), QColor(Qt::white));

  g.setBackground(QColor(255, 255, 255, 0), QColor(255, 255, 255, 0), 0);
  img = paint();
  EXPECT_EQ(img.pixelColor(50, 150), QColor(Qt::green));
}

TEST_F(Cache, MovingLayerOverTheCache) {
  for (int i = 0; i <= 10; ++i) g.addCurveData(i, 5, 2, 0);
  g.setMarkerType(CGrapher::MT_None, 2, 0);
  paint();
  g.enableTracer(true, CGrapher::MT_Plus, CGrapher::ML_NoText, 2, 0, 0);
  g.updateTracer(g.DC2WCx(5, 0), 0, 0);
  g.addCurveData(4, 3, 1, 0);
  g.addCurveData(6, 3, 1, 0);
  g.setLineAttribute(CGrapher::LT_Solid, Qt::magenta, 1, 1, 0);
  g.setMarkerType(CGrapher::MT_None, 1, 0);
  g.setCurveHidden(true, 1, 0);
  g.setROIMarkerCurve(1, 0);
  g.setIsNotNew();
  const QImage img = paint();
  // The tracer and the region marker curve (even hidden) are drawn over the
  // picture, antialiased, where the picture itself is plain white.
  const int white = 9 * 9;
  EXPECT_LT(countColour(img, QRect(g.DC2WCx(5, 0) - 4, g.DC2WCy(5, 0) - 4, 9, 9), Qt::white),
            white);
  EXPECT_LT(countColour(img, QRect(g.DC2WCx(5, 0) - 4, g.DC2WCy(3, 0) - 4, 9, 9), Qt::white),
            white);
  EXPECT_EQ(countColour(img, QRect(g.DC2WCx(5, 0) - 4, g.DC2WCy(7, 0) - 4, 9, 9), Qt::white),
            white);
}

}  // namespace
