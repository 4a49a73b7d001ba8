/*
 * Checks the tick positions and labels that CGraph works out for linear, logarithmic and
 * square-root axes. Each call takes a range and a wished-for count and fills a vector and a string
 * list owned by the test, so one pair of outputs can serve several calls in a row. A fixed table
 * covers ordinary ranges. The later tests turn to label precision, an exact zero, refused input
 * and ranges so narrow or so wide that rounding or the number of ticks becomes the problem.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "CGraph.h"

namespace {

// One call and its expected outcome: count is the number asked for, not the number returned.
// Asking for 5 ticks on 0..10 gives 6, with a step of 2.
struct Table {
  CGrapher::enScaleType type;
  double min, max;
  int count;
  QVector<double> ticks;
  QStringList labels;
};

// Worked by hand from the 1-2-5 rule, the decade multipliers and the
// square-root step.
TEST(Ticks, HandWorkedTables) {
  const Table tables[] = {
      {CGrapher::ST_Linear, 0, 10, 5, {0, 2, 4, 6, 8, 10}, {"0", "2.0", "4.0", "6.0", "8.0", "10.0"}},
      {CGrapher::ST_Linear, 0, 1, 5, {0, 0.2, 0.4, 0.6, 0.8, 1}, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
      {CGrapher::ST_Linear, 0, 95, 2, {0, 50}, {"0", "50.0"}},
      {CGrapher::ST_Linear, 0, 100000, 2, {0, 100000}, {"0", "1.0E+05"}},
      {CGrapher::ST_Log, 1, 1000, 5, {1, 2, 10, 20, 100, 200}, {"1", "2", "10", "20", "100", "200"}},
      {CGrapher::ST_Log,
       0.01,
       1,
       8,
       {0.01, 0.02, 0.05, 0.08, 0.1, 0.2, 0.5, 0.8},
       {"0.01", "0.02", "0.05", "0.08", "0.1", "0.2", "0.5", "0.8"}},
      {CGrapher::ST_Log, 1, 100000, 5, {1, 10, 100, 1000, 10000}, {"1", "10", "100", "1000", "1E+04"}},
      {CGrapher::ST_Sqrt, 0, 100, 5, {0, 4, 16, 36, 64, 100}, {"0.0", "4.0", "16", "36", "64", "100"}},
      {CGrapher::ST_Sqrt, -20, 100, 5, {0, 4, 16, 36, 64, 100}, {"0.0", "4.0", "16", "36", "64", "100"}},
  };
  CGraph g;
  for (const Table& t : tables) {
    QVector<double> ticks;
    QStringList labels;
    g.makeNiceTickValues(t.type, t.min, t.max, t.count, ticks, labels);
    // Stops the test on a size mismatch, because the loop below indexes both vectors with the same
    // i.
    ASSERT_EQ(ticks.size(), t.ticks.size()) << t.type << " " << t.min << " " << t.max;
    // A tolerance is needed since products such as 3 * 0.2 are not exactly 0.6 in a double.
    for (int i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], t.ticks[i], 1e-12);
    EXPECT_EQ(labels, t.labels) << t.type << " " << t.min << " " << t.max;
  }
}

TEST(Ticks, LinearFirstTickAndPrecision) {
  CGraph g;
  QVector<double> ticks;
  QStringList labels;
  // Step 50: the first tick is raised from 0 to 50, the first multiple not below 3.
  g.makeNiceLinTickValues(3, 97, 3, ticks, labels);
  // The next multiple, 100, lies above the maximum of 97, so one tick remains.
  EXPECT_EQ(ticks, (QVector<double>{50}));
  // The precision stays set on g for later calls until -1 brings back the automatic one. The label
  // of zero stays a bare "0" either way.
  g.setYAxisFixScalePrecision(2);
  g.makeNiceLinTickValues(0, 10, 5, ticks, labels);
  EXPECT_EQ(labels, (QStringList{"0", "2.00", "4.00", "6.00", "8.00", "10.00"}));
  g.setYAxisFixScalePrecision(-1);
  g.makeNiceLinTickValues(0, 10, 5, ticks, labels);
  EXPECT_EQ(labels[1], "2.0");
}

TEST(Ticks, ZeroIsExactOnASymmetricScale) {
  struct Case {
    double half;
    int count;
  };
  // Steps of 0.1 or 0.2 pass zero as a tiny non-zero value unless snapped.
  const Case cases[] = {{0.3, 7}, {0.7, 8}, {1.1, 12}, {0.9, 10}};
  for (const Case& k : cases) {
    // A new graph per case keeps the Y scale of one case out of the next.
    CGraph g;
    g.setYScale(-k.half, k.half);
    QVector<double> ticks;
    QStringList labels;
    g.makeNiceLinTickValues(-k.half, k.half, k.count, ticks, labels);
    int nearZero = 0;
    for (double t : ticks) {
      // The bound is far below the smallest step of 0.1, so only the tick meant to be zero gets
      // in.
      if (std::fabs(t) < 1e-9) {
        ++nearZero;
        // Exact on purpose: a remainder such as 1e-17 must fail here.
        EXPECT_EQ(t, 0.0) << k.half;
      }
    }
    // Without this count a missing zero tick would go unnoticed, as the check in the loop would
    // not run.
    EXPECT_EQ(nearZero, 1) << k.half;
  }
}

// Both outputs start with an entry, so a call that returned early without clearing them would
// fail.
TEST(Ticks, FewerThanTwoOrEmptyRangesGiveNoTicks) {
  CGraph g;
  QVector<double> ticks{1};
  QStringList labels{"x"};
  const CGrapher::enScaleType types[] = {CGrapher::ST_Linear, CGrapher::ST_Log, CGrapher::ST_Sqrt};
  for (CGrapher::enScaleType t : types) {
    g.makeNiceTickValues(t, 1, 100, 1, ticks, labels);
    EXPECT_TRUE(ticks.isEmpty());
    EXPECT_TRUE(labels.isEmpty());
    g.makeNiceTickValues(t, 5, 5, 5, ticks, labels);
    EXPECT_TRUE(ticks.isEmpty());
  }
  // A logarithm needs a range above zero.
  g.makeNiceLogTickValues(-1, 10, 5, ticks, labels);
  EXPECT_TRUE(ticks.isEmpty());
  // The 7 tells an untouched vector from a cleared one.
  ticks = {7};
  g.makeNiceTickValues(static_cast<CGrapher::enScaleType>(9), 0, 1, 5, ticks, labels);
  EXPECT_EQ(ticks, (QVector<double>{7}));  // unknown type: left as it was
}

// Strict order also rules out duplicates. An empty or single-entry list passes, so callers test
// the size themselves where it matters.
void expectIncreasing(const QVector<double>& ticks, const QStringList& labels) {
  EXPECT_EQ(ticks.size(), labels.size());
  for (int i = 1; i < ticks.size(); ++i) EXPECT_LT(ticks[i - 1], ticks[i]);
}

// These ranges looped for ever when ticks were formed by repeated addition.
TEST(Ticks, DeepZoomAndTinyRootSpansEnd) {
  CGraph g;
  QVector<double> ticks;
  QStringList labels;
  // Doubles near 1e10 lie about 1.9e-6 apart, so this range spans only a handful of them and a
  // small step can round back to the same value.
  g.makeNiceLinTickValues(1e10, 1e10 + 1e-5, 5, ticks, labels);
  EXPECT_GE(ticks.size(), 1);
  EXPECT_LE(ticks.size(), 1000);
  expectIncreasing(ticks, labels);

  // The two limits are neighbouring doubles with nothing in between.
  g.makeNiceLinTickValues(1.0, std::nextafter(1.0, 2.0), 5, ticks, labels);
  EXPECT_GE(ticks.size(), 1);
  expectIncreasing(ticks, labels);

  // However many ticks are asked for, no more than 1000 may come back.
  g.makeNiceLinTickValues(0, 1, 100000000, ticks, labels);
  EXPECT_LE(ticks.size(), 1000);
  expectIncreasing(ticks, labels);

  // The root of 0..9 spans 3 whole numbers, fewer than 5 - 1 steps.
  g.makeNiceSqrtTickValues(0, 9, 5, ticks, labels);
  // The root advances by 0.5 from 0 to 3, and each tick is its square: 1.5 gives 2.25.
  EXPECT_EQ(ticks, (QVector<double>{0, 0.25, 1, 2.25, 4, 6.25, 9}));
  expectIncreasing(ticks, labels);

  g.makeNiceSqrtTickValues(100, 101, 5, ticks, labels);
  // first() and last() below need a vector that is not empty.
  ASSERT_GE(ticks.size(), 2);
  EXPECT_GE(ticks.first(), 100);
  EXPECT_LE(ticks.last(), 101);
  expectIncreasing(ticks, labels);

  g.makeNiceLogTickValues(1e-300, 1e300, 5, ticks, labels);
  EXPECT_LE(ticks.size(), 1000);
  expectIncreasing(ticks, labels);
}

}  // namespace
