/*
 * Checks a curve's own bookkeeping, without drawing: finding points by x, data ranges, and keeping
 * bottoms, error bars, labels and paint regions in step with the points as these are added,
 * replaced or removed. Many cases start from a ramp whose x and y equal the index, so the value
 * found at an index tells which points survived. Some methods take an index and others an x value,
 * which they resolve to a point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CCurve.h"

namespace {

CCurve ramp(int n, double step = 1.0) {
  CCurve c;
  for (int i = 0; i < n; ++i) c.addData(i * step, i);
  return c;
}

TEST(Curve, Defaults) {
  CCurve c;
  EXPECT_EQ(c.lineType(), CGrapher::LT_None);
  EXPECT_EQ(c.lineColor(), QColor(0, 0, 0, 255));
  EXPECT_EQ(c.lineWeight(), 2);
  EXPECT_EQ(c.markerType(), CGrapher::MT_FilledCircle);
  EXPECT_EQ(c.markerColor(0), QColor(0, 0, 0, 255));
  EXPECT_EQ(c.markerWeight(), 3);
  EXPECT_FALSE(c.getHighLightColor().isValid());
  EXPECT_TRUE(c.getCurveName().isEmpty());
  EXPECT_EQ(c.size(), 0);
  EXPECT_EQ(c.numCustomLabels(), 0);
  EXPECT_EQ(c.numPaintRegions(), 0);
  EXPECT_FALSE(c.isCurveHidden());
  EXPECT_EQ(c.getNearestIndex(3), -1);
  EXPECT_EQ(c.xValue(0), -1.0);
  EXPECT_EQ(c.getIncrementOfCurve(), -1.0);
}

// Spectra have power-of-two lengths; the fast search must still give the
// nearest channel, not the first one at or right of x.
TEST(Curve, NearestIndexIsTheNearestPoint) {
  const CCurve p2 = ramp(2048);
  EXPECT_EQ(p2.getNearestIndex(10.4), 10);
  EXPECT_EQ(p2.getNearestIndex(10.6), 11);
  EXPECT_EQ(p2.getNearestIndex(10.5), 10);  // a tie goes to the lower index
  EXPECT_EQ(p2.getNearestIndex(0.0), 0);
  EXPECT_EQ(p2.getNearestIndex(-7.0), 0);
  EXPECT_EQ(p2.getNearestIndex(2047.2), 2047);
  EXPECT_EQ(p2.getNearestIndex(5000.0), 2047);  // beyond the end: linear search

  const CCurve other = ramp(2000);
  EXPECT_EQ(other.getNearestIndex(10.4), 10);
  EXPECT_EQ(other.getNearestIndex(10.6), 11);

  // An offset series, where the guess from the spacing is far off.
  CCurve offset;
  // x = 600.2 lies at (600.2 - 500) / 0.5 = 200.4, so index 200. Dividing by the spacing without
  // the offset would give 1200, beyond the last index of 1023.
  for (int i = 0; i < 1024; ++i) offset.addData(500 + 0.5 * i, 0);
  EXPECT_EQ(offset.getNearestIndex(600.2), 200);
  EXPECT_EQ(offset.getNearestIndex(600.3), 201);

  // A zero spacing of the first two points must not upset the guess.
  CCurve flatStart;
  flatStart.addData(0, 0);
  // The first two points share x = 0, so from index 1 on, index i holds x = i - 1 and 100.2
  // belongs to index 101.
  for (int i = 1; i < 1024; ++i) flatStart.addData(i - 1, 0);
  EXPECT_EQ(flatStart.getNearestIndex(100.2), 101);
  EXPECT_EQ(ramp(1).getNearestIndex(99), 0);
}

TEST(Curve, HistogramHalfWidthAndIncrement) {
  CCurve c;
  c.addData(0, 1);
  c.addData(1, 1);
  c.addData(3, 1);
  // Half the distance to the previous point; the first point uses the one after it, and an index
  // past the end gets the last width. For x = 1 this is 0.5 although the next point is 2 away.
  EXPECT_DOUBLE_EQ(c.deltaHistogram(0), 0.5);
  EXPECT_DOUBLE_EQ(c.deltaHistogram(1), 0.5);
  EXPECT_DOUBLE_EQ(c.deltaHistogram(2), 1.0);
  EXPECT_DOUBLE_EQ(c.deltaHistogram(9), 1.0);
  EXPECT_DOUBLE_EQ(c.getIncrementOfCurve(), 1.0);
  EXPECT_DOUBLE_EQ(ramp(1).deltaHistogram(0), 0.0);
}

TEST(Curve, DataRangesByScaleType) {
  CCurve c;
  const double ys[] = {-1, 0, 2, 5};
  for (int i = 0; i < 4; ++i) c.addData(i, ys[i]);
  double mn, mx;
  // A log scale passes over values of 0 and below and a square root scale over negative ones, so
  // the same data give minima of 2, 0 and -1.
  c.yDataRange(mn, mx, CGrapher::ST_Log);
  EXPECT_EQ(mn, 2);
  EXPECT_EQ(mx, 5);
  c.yDataRange(mn, mx, CGrapher::ST_Sqrt);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 5);
  c.yDataRange(mn, mx, CGrapher::ST_Linear);
  EXPECT_EQ(mn, -1);
  EXPECT_EQ(mx, 5);
  c.yDataRange(mn, mx, CGrapher::ST_Linear, 1, 2);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 2);
  // With no point in the range the ends come back inverted, at 1e100 and -1e100; an empty curve
  // writes nothing, so its caller's values stay.
  c.yDataRange(mn, mx, CGrapher::ST_Linear, 10, 20);
  EXPECT_EQ(mn, 1e100);
  EXPECT_EQ(mx, -1e100);
  CCurve empty;
  mn = 7;
  mx = 8;
  empty.yDataRange(mn, mx, CGrapher::ST_Linear, 0, 1);
  EXPECT_EQ(mn, 7);
  EXPECT_EQ(mx, 8);
}

TEST(Curve, AddDataSafelyGrowsAndShrinksAtTheEnds) {
  struct Case {
    double x;
    int size;
    double first, last;
    bool has15;
  };
  // The ramp holds x from 0 to 29. An x outside it adds a point; one already inside removes a
  // point instead, and close to either end that is the end point, not the one named.
  const Case cases[] = {
      {30, 31, 0, 30, true},   // appended
      {-1, 31, -1, 29, true},  // inserted at the front
      {3, 29, 1, 29, true},    // near the front: first point goes
      {25, 29, 0, 28, true},   // near the end: last point goes
      {15, 29, 0, 29, false},  // in the middle: that point goes
  };
  for (const Case& k : cases) {
    CCurve c = ramp(30);
    c.addDataSafely(k.x, 1, 0);
    EXPECT_EQ(c.size(), k.size) << k.x;
    EXPECT_EQ(c.xValue(0), k.first) << k.x;
    EXPECT_EQ(c.xValue(c.size() - 1), k.last) << k.x;
    EXPECT_EQ(c.xs().contains(15.0), k.has15) << k.x;
  }
}

// Each point keeps its own bottom through every change of the columns,
// whether the curve held only bottoms of 0 until then or not.
TEST(Curve, BottomsFollowTheirPoints) {
  const double xs[] = {0, 1, 2, 3}, ys[] = {5, 6, 7, 8}, bottoms[] = {1, 0, 2, 0};
  auto bottomsOf = [](const CCurve& c) {
    QVector<double> out;
    for (int i = 0; i < c.size(); ++i) out << c.yValueBottom(i, -100, 100);
    return out;
  };
  CCurve flat;
  flat.setData(xs, ys, 4);
  EXPECT_EQ(bottomsOf(flat), (QVector<double>{0, 0, 0, 0}));
  flat.addData(4, 9, 3);         // the first bottom that is not 0
  flat.addDataSafely(-1, 4, 0);  // before the first point
  EXPECT_EQ(bottomsOf(flat), (QVector<double>{0, 0, 0, 0, 0, 3}));
  flat.addDataSafely(-2, 4, -5);
  EXPECT_EQ(bottomsOf(flat), (QVector<double>{-5, 0, 0, 0, 0, 0, 3}));
  flat.removeData(0);
  EXPECT_EQ(bottomsOf(flat), (QVector<double>{0, 0, 0, 0, 0, 3}));
  EXPECT_TRUE(flat.removeCurveXrange(1, 3));  // indices 1 and 2
  EXPECT_EQ(bottomsOf(flat), (QVector<double>{0, 0, 0, 3}));
  flat.setData(xs, ys, 3);  // a shorter column keeps the bottoms it still has
  EXPECT_EQ(bottomsOf(flat), (QVector<double>{0, 0, 0}));

  CCurve raised;
  raised.setData(xs, ys, bottoms, 4);
  EXPECT_EQ(bottomsOf(raised), (QVector<double>{1, 0, 2, 0}));
  raised.setData(xs, ys, 4);  // new columns of the same length leave the bottoms
  EXPECT_EQ(bottomsOf(raised), (QVector<double>{1, 0, 2, 0}));
  raised.setData(xs, ys, 2);
  // The curve was cut to two points, so the bottom 2 once held by the third must not come back for
  // the new point.
  raised.addData(7, 7);
  EXPECT_EQ(bottomsOf(raised), (QVector<double>{1, 0, 0}));
  std::vector<uint32_t> counts = {3, 4};
  std::vector<const uint32_t*> ptrs = {&counts[0], &counts[1]};
  raised.setDataUnsafe(ptrs.data(), 2, nullptr);  // counts stand on the axis
  EXPECT_EQ(bottomsOf(raised), (QVector<double>{0, 0}));
}

TEST(Curve, RemoveRangeByIndex) {
  CCurve c = ramp(10);
  EXPECT_TRUE(c.removeCurveXrange(2, 5));
  EXPECT_EQ(c.xs(), (QVector<double>{0, 1, 5, 6, 7, 8, 9}));
  CCurve d = ramp(10);
  // An end equal to the size is refused, as are empty and NaN ranges, and nothing is removed.
  EXPECT_FALSE(d.removeCurveXrange(2, 10));
  EXPECT_FALSE(d.removeCurveXrange(3, 3));
  EXPECT_FALSE(d.removeCurveXrange(std::nan(""), 4));
  EXPECT_EQ(d.size(), 10);
  EXPECT_TRUE(d.removeCurveXrange(-3, 1.5));  // from 0 up to index 2, exclusive
  EXPECT_EQ(d.xValue(0), 2);
}

TEST(Curve, ErrorBarsFollowTheirColumns) {
  CCurve c = ramp(3);
  EXPECT_FALSE(c.areThereErrorBars());
  c.setErrorBarsIdx(0, 0.1, 0.2);
  c.setErrorBarsIdx(2, 9, 9);  // beyond the end of the columns: nothing
  c.setErrorBarsIdx(1, 0.1, 0.2);
  EXPECT_FALSE(c.areThereErrorBars());
  // x = 2.2 resolves to the nearest point, index 2. Only now does each of the three points have
  // its bars, and only then are bars reported.
  c.setErrorBarsValue(2.2, 0.3, 0.4);
  EXPECT_TRUE(c.areThereErrorBars());
  EXPECT_EQ(c.stdYvalue(2), 0.4);
  // After one point is removed, the whole curve no longer reports error bars.
  c.removeData(1);
  EXPECT_FALSE(c.areThereErrorBars());
}

// The counts arrive as 32-bit values whatever the platform's long is.
TEST(Curve, UnsafeDataReadsThirtyTwoBitCounts) {
  // The last two values have the top bit set: read as signed 32-bit numbers they would turn
  // negative, and a 64-bit read would join two neighbouring counts.
  std::vector<uint32_t> counts = {0, 7, 4294967295u, 2147483648u};
  std::vector<const uint32_t*> ptrs;
  // The reference matters: with a copy each pointer would refer to the loop variable, not to the
  // count.
  for (const uint32_t& v : counts) ptrs.push_back(&v);
  CCurve c;
  c.addData(5, 5, 3);
  c.setDataUnsafe(ptrs.data(), 4, nullptr);
  ASSERT_EQ(c.size(), 4);
  EXPECT_EQ(c.xValue(3), 3);
  EXPECT_EQ(c.yValue(1), 7);
  EXPECT_EQ(c.yValue(2), 4294967295.0);
  EXPECT_EQ(c.yValue(3), 2147483648.0);
  EXPECT_EQ(c.yValueBottom(0, -10, 10), 0.0);
  c.setDataUnsafe(ptrs.data(), -2, nullptr);
  EXPECT_EQ(c.size(), 0);
}

TEST(Curve, CustomLabelsAndIntensities) {
  CCurve c = ramp(3);
  EXPECT_FALSE(c.setCustomLabels({"a", "b"}));
  EXPECT_EQ(c.numCustomLabels(), 0);
  ASSERT_TRUE(c.setCustomLabels({"a", "\\color{#ff0000}{b}", "c"}));
  ASSERT_NE(c.getCustomLabel(1), nullptr);
  EXPECT_EQ(c.getCustomLabel(1)->text(), "b");
  EXPECT_EQ(c.getCustomLabel(1)->color(), QColor(Qt::red));
  EXPECT_EQ(c.getCustomLabel(1)->getLabelType(), CGrapher::ML_Text);
  // The nearest point to 1.2 must also carry the given text; an empty text matches by position
  // alone.
  EXPECT_EQ(c.getLabelIndex(1.2, "b"), 1);
  EXPECT_EQ(c.getLabelIndex(1.2, "x"), -1);
  EXPECT_EQ(c.getLabelIndex(1.2, ""), 1);
  c.setMarkerLabelState(CGrapher::ML_XY);
  EXPECT_EQ(c.getCustomLabel(2)->getLabelType(), CGrapher::ML_XY);
  EXPECT_TRUE(c.highLightMarker(2, "c", true));
  EXPECT_TRUE(c.getCustomLabel(2)->getHighLighted());

  c.setMarkerColor(Qt::blue);
  EXPECT_FALSE(c.setIntensityOfMaker(QVector<int>{1, 2}));
  EXPECT_TRUE(c.setIntensityOfMaker(QVector<int>{10, 20, 30}));
  // The intensity becomes the alpha of the marker's colour; index 7 has none and falls back to the
  // plain colour.
  EXPECT_EQ(c.markerColor(1), QColor(0, 0, 255, 20));
  EXPECT_EQ(c.markerColor(7), QColor(Qt::blue));
  EXPECT_TRUE(c.setIntensityOfMaker(2.0, 99));
  EXPECT_EQ(c.getCustomLabel(2)->color().alpha(), 99);
  EXPECT_FALSE(c.setIntensityOfMaker(2.5, 99));

  EXPECT_TRUE(c.delCustomLabel(0.1, "a"));
  EXPECT_EQ(c.getCustomLabel(0), nullptr);
  c.clearData();
  EXPECT_EQ(c.numCustomLabels(), 0);
  EXPECT_EQ(c.markerType(), CGrapher::MT_FilledCircle);
}

TEST(Curve, LocateNearestInDataUnits) {
  CCurve c;
  c.addData(0, 0);
  c.addData(10, 0);
  c.addData(5, 5);
  int i;
  double x, y, d;
  ASSERT_TRUE(c.locateDataPoint(6, 4, i, x, y, d));
  EXPECT_EQ(i, 2);
  EXPECT_DOUBLE_EQ(d, std::sqrt(2.0));
  CCurve empty;
  EXPECT_FALSE(empty.locateDataPoint(0, 0, i, x, y, d));
  EXPECT_EQ(i, -1);
}

TEST(Curve, PaintRegionsAreStored) {
  CCurve c;
  QLinearGradient g;
  // Ends are cut to whole indices, 1.9 to 1 and 5.7 to 5, and the region's index is returned.
  EXPECT_EQ(c.paintPartOfCurve(1.9, 5.7, g), 0);
  EXPECT_EQ(c.paintPartOfCurve(2, 3, g), 1);
  EXPECT_EQ(c.paintFrom(0), 1);
  EXPECT_EQ(c.paintTo(0), 5);
  c.setRangeOfPaintOfPartOfCurve(7, 8, 2);  // no region 2
  EXPECT_FALSE(c.removePaintRegion(2));
  // Later regions move down, so the one starting at 2 becomes region 0 and an index kept from
  // before is out of date.
  EXPECT_TRUE(c.removePaintRegion(0));
  EXPECT_EQ(c.paintFrom(0), 2);
}

}  // namespace
