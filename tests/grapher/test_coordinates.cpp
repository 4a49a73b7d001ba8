/*
 * Checks how a graph turns data values into pixels and back on linear, logarithmic and square root
 * scales, and what it does with ranges, sizes and values it cannot use. Pixel conversions depend
 * on a layout that drawing produces, so a scale is set and the graph drawn once into a throwaway
 * image before positions are asked for. Scale fractions are measured between the pixels of the
 * scale's two ends, which keeps the margins out of the expected numbers.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "CGraph.h"
#include "support.h"

namespace {

// Draws only for the layout that drawing leaves in the graph; the image is discarded. The painter
// is declared after the image, so it ends before the image goes.
void layOut(CGraph& g, int w = 800, int h = 600) {
  QImage img = grapher_test::blankImage(w, h);
  QPainter p(&img);
  g.draw(&p, w, h, nullptr);
}

// A graph with fixed scales, drawn once so that the conversions are live.
CGraph scaled(CGrapher::enScaleType xt, double x0, double x1, CGrapher::enScaleType yt, double y0,
              double y1) {
  CGraph g;
  g.setXScaleType(xt);
  g.setYScaleType(yt);
  g.setScale(x0, x1, y0, y1);
  layOut(g);
  return g;
}

TEST(Coordinates, FractionsOfTheDataAreaByScaleType) {
  struct Case {
    CGrapher::enScaleType type;
    double min, max, value, fraction;
  };
  // Fractions worked by hand: log10(10) / log10(1000) = 1/3, sqrt(25) / sqrt(100) = 1/2, ...
  const Case cases[] = {
      {CGrapher::ST_Linear, -50, 50, 0, 0.5},      {CGrapher::ST_Linear, 0, 200, 50, 0.25},
      {CGrapher::ST_Log, 1, 1000, 10, 1.0 / 3},    {CGrapher::ST_Log, 1, 1000, 100, 2.0 / 3},
      {CGrapher::ST_Log, 0.01, 100, 1, 0.5},       {CGrapher::ST_Sqrt, 0, 100, 25, 0.5},
      {CGrapher::ST_Sqrt, 0, 100, 64, 0.8},        {CGrapher::ST_Sqrt, 4, 36, 16, 0.5},
  };
  for (const Case& k : cases) {
    const CGraph gx = scaled(k.type, k.min, k.max, CGrapher::ST_Linear, 0, 1);
    const int left = gx.DC2WCx(k.min), right = gx.DC2WCx(k.max);
    ASSERT_GT(right - left, 500);
    EXPECT_NEAR(gx.DC2WCx(k.value), left + k.fraction * (right - left), 1.0) << k.value;

    const CGraph gy = scaled(CGrapher::ST_Linear, 0, 1, k.type, k.min, k.max);
    // Pixel rows count downwards, so the scale's minimum has the larger row and the fraction is
    // subtracted from it.
    const int bottom = gy.DC2WCy(k.min), top = gy.DC2WCy(k.max);
    ASSERT_GT(bottom - top, 300);
    EXPECT_NEAR(gy.DC2WCy(k.value), bottom - k.fraction * (bottom - top), 1.0) << k.value;
  }
}

TEST(Coordinates, RoundTripsWithinOnePixel) {
  const CGrapher::enScaleType types[] = {CGrapher::ST_Linear, CGrapher::ST_Log,
                                         CGrapher::ST_Sqrt};
  for (CGrapher::enScaleType t : types) {
    const CGraph g = scaled(t, 1, 5000, t, 2, 3e6);
    for (double v : {1.5, 10.0, 77.0, 1234.5, 4999.0}) {
      const int px = g.DC2WCx(v);
      const double back = g.WC2DCx(px);
      // The data span between the two neighbouring pixels, taken at this place because a pixel
      // covers more data at the upper end of a log or square root scale than at the lower.
      const double onePixel = std::fabs(g.WC2DCx(px + 1) - g.WC2DCx(px - 1));
      EXPECT_NEAR(back, v, onePixel) << "type " << t << " x " << v;
      EXPECT_EQ(g.DC2WCx(back), px);
    }
    for (double v : {3.0, 50.0, 1e4, 2.5e6}) {
      const int py = g.DC2WCy(v);
      const double back = g.WC2DCy(py);
      const double onePixel = std::fabs(g.WC2DCy(py + 1) - g.WC2DCy(py - 1));
      EXPECT_NEAR(back, v, onePixel) << "type " << t << " y " << v;
    }
  }
}

// Counts on a log scale take exactly the place std::log10 gives them, whole
// or not, small or large, and whatever the scale's minimum: a picture of
// them must not move by a bit.
TEST(Coordinates, LogPlacesAreThoseOfLog10) {
  for (const double min : {1.0, 0.5, 3.0, 5000.0}) {
    const double max = 1e7;
    const CGraph g = scaled(CGrapher::ST_Linear, 0, 1, CGrapher::ST_Log, min, max);
    // The log span is 7 for a minimum of 1, which puts 10 at 1/7. The comparison is exact, so a
    // different order of operations could already fail by a last bit.
    const double s = std::log10(max) - std::log10(min);
    for (const double v :
         {1.0, 2.0, 7.0, 10.0, 999.0, 4095.0, 4096.0, 4097.0, 65535.0, 2.5, 4095.5, 1e-3, 3e6})
      EXPECT_EQ(g.DC2nPCy(v), (std::log10(v) - std::log10(min)) / s) << v << " over " << min;
    // Zero has no logarithm and sits at 0. A positive value below the minimum keeps its negative
    // fraction instead: 0.001 over 1 gives -3/7.
    EXPECT_EQ(g.DC2nPCy(0.0), 0.0);
  }
}

TEST(Coordinates, ValuesAScaleCannotShowGoToTheLeftEdge) {
  const CGraph lg = scaled(CGrapher::ST_Log, 1, 1000, CGrapher::ST_Linear, 0, 1);
  EXPECT_EQ(lg.DC2nPCx(0), 0.0);
  EXPECT_EQ(lg.DC2nPCx(-5), 0.0);
  const CGraph sq = scaled(CGrapher::ST_Sqrt, 0, 100, CGrapher::ST_Linear, 0, 1);
  EXPECT_EQ(sq.DC2nPCx(-5), 0.0);
}

TEST(Coordinates, RangeRepair) {
  struct Case {
    CGrapher::enScaleType type;
    double min, max, wantMin, wantMax;
  };
  const double nan = std::nan("");
  // A single linear value other than 0 is widened by a tenth of its size on both sides, so 5
  // becomes 4.5 to 5.5. Reversed ends are swapped. Ends the scale type cannot show are replaced,
  // as in -4 to 9 becoming 1 to 9 on a square root scale.
  const Case cases[] = {
      {CGrapher::ST_Linear, 5, 5, 4.5, 5.5},
      {CGrapher::ST_Linear, 0, 0, 0, 1},
      {CGrapher::ST_Log, 0, 0, 1, 10},
      {CGrapher::ST_Log, -3, 0.5, 1, 10},
      {CGrapher::ST_Sqrt, 0, 0, 0, 10},
      {CGrapher::ST_Sqrt, -4, 9, 1, 9},
      {CGrapher::ST_Linear, 10, 2, 2, 10},
      {CGrapher::ST_Log, 50, 0.5, 0.5, 50},
      {CGrapher::ST_Log, 1, 0, 1, 10},  // the empty automatic log scale
      // A negative single value gave an inverted range before.
      {CGrapher::ST_Linear, -5, -5, -5.5, -4.5},
      {CGrapher::ST_Sqrt, -5, -5, 1, 10},
      {CGrapher::ST_Linear, nan, 3, 0, 1},
      {CGrapher::ST_Linear, -INFINITY, INFINITY, 0, 1},
  };
  for (const Case& k : cases) {
    double mn = k.min, mx = k.max;
    CGraph::checkPlotRange(mn, mx, k.type);
    EXPECT_DOUBLE_EQ(mn, k.wantMin) << k.type << " " << k.min << " " << k.max;
    EXPECT_DOUBLE_EQ(mx, k.wantMax) << k.type << " " << k.min << " " << k.max;
  }
}

TEST(Coordinates, NeverDrawnGraphConvertsToFiniteValues) {
  CGraph g;
  int l, t, w, h;
  g.dataArea(l, t, w, h);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_TRUE(std::isfinite(g.WC2DCx(100)));
  EXPECT_TRUE(std::isfinite(g.WC2DCy(100)));
  EXPECT_TRUE(std::isfinite(g.WC2nPCx(100)));
  EXPECT_EQ(g.DC2WCx(std::nan("")), 0);
  // A graph that was never laid out covers no pixel.
  double v = 1;
  EXPECT_FALSE(g.inDataArea(10, 10, v, v));
  EXPECT_FALSE(g.clicked(0, 0));
  EXPECT_FALSE(g.inXAxisArea(0, 0, v));
  EXPECT_FALSE(g.inYAxisArea(0, 0, v));

  // Drawn: absurd values are held at the pixel limit instead of overflowing.
  layOut(g);
  // The limit is ten million pixels either way; a huge y goes to the negative limit because up
  // means smaller rows.
  EXPECT_EQ(g.DC2WCx(1e300), 10000000);
  EXPECT_EQ(g.DC2WCy(1e300), -10000000);
  EXPECT_EQ(g.DC2WCx(std::nan("")), 0);
}

TEST(Coordinates, SpanOfAnUnusableScaleIsOne) {
  CGraph g;
  // An inverted range, or a log scale starting at 0, reports a span of 1 and so never a zero or
  // negative one.
  g.setXScale(5, 2);
  EXPECT_EQ(g.xRange(), 1.0);
  g.setXScaleType(CGrapher::ST_Log);
  g.setXScale(0, 10);
  EXPECT_EQ(g.xRange(), 1.0);
  g.setXScale(10, 1000);
  // Log scales measure the span in decades: 3 - 1 = 2 from 10 to 1000.
  EXPECT_DOUBLE_EQ(g.xRange(), 2.0);
}

TEST(Coordinates, PixelAreasAndFontSize) {
  CGraph g;
  // Offset and extent as fractions of the drawing: the left edge is 0.25 * 800 = 200, and the
  // right edge lies 0.5 * 800 = 400 further on, at 600.
  g.setGraphArea(0.25, 0.5, 0.25, 0.5);
  layOut(g, 800, 600);
  int l, r, t, b;
  g.graphAreaWC(l, r, t, b);
  EXPECT_EQ(l, 200);
  EXPECT_EQ(r, 600);
  EXPECT_EQ(t, 150);
  EXPECT_EQ(b, 450);
  EXPECT_EQ(g.currentSize(), QSize(800, 600));
  EXPECT_EQ(g.plotFontSize(), 14);  // (800 + 600) / 60 = 23, capped

  CGraph small;
  layOut(small, 160, 80);
  // (160 + 80) / 60 = 4. A size set by hand overrides this, and setting 0 brings the automatic
  // size back.
  EXPECT_EQ(small.plotFontSize(), 4);
  small.setFontSize(9);
  EXPECT_EQ(small.plotFontSize(), 9);
  small.setFontSize(0);
  EXPECT_EQ(small.plotFontSize(), 4);
  small.setXScaleTicks(-3);
  EXPECT_EQ(small.numXScaleTicks(), 0);
}

TEST(Coordinates, HitTests) {
  CGraph g = scaled(CGrapher::ST_Linear, 0, 10, CGrapher::ST_Linear, 0, 10);
  const int x0 = g.DC2WCx(0), x1 = g.DC2WCx(10), yTop = g.DC2WCy(10), yBot = g.DC2WCy(0);
  EXPECT_TRUE(g.inDataArea(x0 + 1, yBot - 1));
  EXPECT_TRUE(g.inDataArea(x1 - 1, yTop + 1));
  EXPECT_FALSE(g.inDataArea(x0 - 3, yBot - 1));
  EXPECT_FALSE(g.inDataArea(x1 - 1, yTop - 3));
  double xv, yv;
  ASSERT_TRUE(g.inDataArea(g.DC2WCx(5), g.DC2WCy(5), xv, yv));
  EXPECT_NEAR(xv, 5, 0.05);
  EXPECT_NEAR(yv, 5, 0.05);

  // Below the data area lies the x axis band, left of it the y axis band.
  EXPECT_TRUE(g.inXAxisArea(g.DC2WCx(5), 597, xv));
  EXPECT_NEAR(xv, 5, 0.05);
  EXPECT_FALSE(g.inXAxisArea(g.DC2WCx(5), yBot + 1, xv));  // the gap above the band
  EXPECT_FALSE(g.inXAxisArea(g.DC2WCx(5), yBot - 20, xv));
  EXPECT_EQ(xv, 0.0);
  EXPECT_TRUE(g.inYAxisArea(5, g.DC2WCy(5), yv));
  EXPECT_FALSE(g.inYAxisArea(x0 + 20, g.DC2WCy(5), yv));

  // Crossing in the middle: the x axis area reaches up to the crossing line.
  g.setXAxisCrossing(true);
  // The crossing line now lies at y = 5, so two pixels below it belong to the axis while four
  // above it do not.
  g.setXAxisCrossingValue(5);
  EXPECT_TRUE(g.inXAxisArea(g.DC2WCx(5), g.DC2WCy(5) + 2, xv));
  EXPECT_FALSE(g.inXAxisArea(g.DC2WCx(5), g.DC2WCy(5) - 4, xv));

  g.setHidden(true);
  EXPECT_FALSE(g.clicked(g.DC2WCx(5), g.DC2WCy(5)));
  EXPECT_TRUE(g.inDataArea(g.DC2WCx(5), g.DC2WCy(5)));
}

TEST(Coordinates, AutomaticScales) {
  CGraph g;
  g.addCurveData(100, 10, 0);
  g.addCurveData(150, 50, 0);
  g.addCurveData(200, 20, 0);
  layOut(g);
  // The upper end lies a tenth of the data span above the largest value: 200 + 0.1 * 100 = 210.
  // The lower margin is then 0.05 of the span up to that new end.
  EXPECT_DOUBLE_EQ(g.xScaleMax(), 210);
  EXPECT_DOUBLE_EQ(g.xScaleMin(), 94.5);  // 100 - 0.05 * 110
  EXPECT_DOUBLE_EQ(g.yScaleMax(), 54);
  EXPECT_DOUBLE_EQ(g.yScaleMin(), 7.8);  // 10 - 0.05 * 44

  CGraph lg;
  lg.setYScaleType(CGrapher::ST_Log);
  lg.addCurveData(1, 0.5, 0);
  lg.addCurveData(2, 100, 0);
  layOut(lg);
  EXPECT_EQ(lg.yScaleMin(), 1);

  CGraph empty, emptyLog;
  emptyLog.setYScaleType(CGrapher::ST_Log);
  layOut(empty);
  layOut(emptyLog);
  EXPECT_EQ(empty.xScaleMin(), 0);
  EXPECT_EQ(empty.xScaleMax(), 1);
  EXPECT_EQ(emptyLog.yScaleMin(), 1);
  EXPECT_EQ(emptyLog.yScaleMax(), 10);

  // A y end left beyond 1e100 is replaced by the data range even when fixed.
  CGraph huge;
  huge.addCurveData(0, 3, 0);
  huge.addCurveData(1, 5, 0);
  huge.setYScale(0, 1e101);
  layOut(huge);
  EXPECT_DOUBLE_EQ(huge.yScaleMax(), 5.2);
}

TEST(Coordinates, FollowedGraphSharesXScaleAndLeftBand) {
  CGraph top, bottom;
  top.setScale(0, 10, 0, 1e6);  // wide y labels
  bottom.setScale(50, 60, 0, 1);
  QImage img = grapher_test::blankImage(800, 600);
  QPainter p(&img);
  // The followed graph has to be drawn first, since the second takes its x scale and left band
  // from it: the 50 to 60 set above gives way to 0 to 10.
  top.draw(&p, 800, 600, nullptr);
  bottom.draw(&p, 800, 600, &top);
  EXPECT_EQ(bottom.xScaleMin(), 0);
  EXPECT_EQ(bottom.xScaleMax(), 10);
  EXPECT_EQ(bottom.xOffnGC(), top.xOffnGC());
  EXPECT_EQ(bottom.DC2WCx(3), top.DC2WCx(3));
}

}  // namespace

// Pixels round half away from zero, as std::round does, also just below a
// half, and hold at the limit; the curves' per-point conversion is the
// graph's own, pixel for pixel.
TEST(Coordinates, PixelRounding) {
  using grapher::roundPixel;
  // The fifth value is the largest double below 0.5: adding 0.5 to it rounds up to 1.0, so
  // rounding by floor(v + 0.5) would give 1.
  const struct {
    double v;
    int px;
  } cases[] = {
      {0.5, 1},    {-0.5, -1},    {2.5, 3},        {-2.5, -3},        {0.49999999999999994, 0},
      {1.4999, 1}, {-1.5001, -2}, {1e9, 10000000}, {-1e9, -10000000}, {NAN, 0}};
  for (const auto& c : cases) EXPECT_EQ(roundPixel(c.v), c.px) << c.v;

  for (auto type : {CGrapher::ST_Linear, CGrapher::ST_Log, CGrapher::ST_Sqrt}) {
    const CGraph g = scaled(type, 1.0, 32768.0, type, 1.0, 5000.0);
    const CGraph::PixelMap map = g.pixelMap();
    // The uneven step hits many fractions of a pixel. Dividing by 6.5 takes y from about 0.15 to
    // 5041, a little beyond both ends of its scale, so values outside must agree too.
    for (double v = 1.0; v < 32768.0; v += 7.3) {
      ASSERT_EQ(map.x(v), g.DC2WCx(v)) << v;
      ASSERT_EQ(map.y(v / 6.5), g.DC2WCy(v / 6.5)) << v;
    }
  }
}
