// Quantiles, Currie limits and ISO 11929 characteristic limits against
// values worked out independently of the code under test.
#include <gtest/gtest.h>

#include <cmath>

#include "HarlinLimits.h"
#include "HarlinNumbers.h"

namespace {
// Exact standard-normal quantile by bisection on std::erfc.
double exactQuantile(double p) {
  double lo = -40, hi = 40;
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) / 2;
    if (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p) lo = mid; else hi = mid;
  }
  return (lo + hi) / 2;
}
}  // namespace

TEST(Inverfc, KnownQuantilesAndEdges) {
  EXPECT_NEAR(std::sqrt(2.0) * inverfc(0.10), 1.644854, 2e-6);
  EXPECT_NEAR(std::sqrt(2.0) * inverfc(0.05), 1.959964, 2e-6);
  EXPECT_NEAR(harlinQuantileFromPercent(5.0), 1.644854, 2e-6);
  EXPECT_NEAR(harlinQuantileFromPercent(1.0), 2.326348, 2e-6);
  EXPECT_NEAR(inverfc(1.0), 0.0, 1e-9);
  EXPECT_NEAR(inverfc(0.1), 1.1631, 1e-4);
  EXPECT_NEAR(inverfc(1.9), -1.1631, 1e-4);
  EXPECT_EQ(inverfc(0.0), 100.0);
  EXPECT_EQ(inverfc(-1.0), 100.0);
  EXPECT_EQ(inverfc(2.0), -100.0);
}

TEST(Currie, PairedBlankFormulas) {
  const double k = harlinQuantileFromPercent(5.0);
  for (double b : {4.0, 100.0, 2500.0, 1e6}) {
    SCOPED_TRACE(b);
    const stCurrieLimits general = harlinCurrieLimits(b, std::sqrt(b), k, k, 0);
    const stCurrieLimits simple = harlinCurrieLimits(b, std::sqrt(b), k, k, 1);
    // Currie's published paired-blank constants (rounded to three figures).
    EXPECT_NEAR(general.lc, 2.33 * std::sqrt(b), 0.002 * 2.33 * std::sqrt(b));
    EXPECT_NEAR(general.ld, 2.71 + 4.65 * std::sqrt(b), 0.002 * (2.71 + 4.65 * std::sqrt(b)));
    // The unrounded forms: L_C = k sqrt(2B), L_D = 2 L_C + k^2, method 1 2 L_C + 2 k^2.
    EXPECT_NEAR(general.lc, 1.644854 * std::sqrt(2 * b), 1e-5 * std::sqrt(b));
    EXPECT_NEAR(general.ld, 2 * general.lc + 1.644854 * 1.644854, 1e-5 * std::sqrt(b) + 1e-5);
    EXPECT_NEAR(simple.lc, general.lc, 1e-12);
    EXPECT_NEAR(simple.ld, 2 * general.lc + 2 * 1.644854 * 1.644854, 1e-5 * std::sqrt(b) + 1e-5);
  }
  // B = 100 by hand: L_C = 1.644854 * sqrt(200) = 23.2617, L_D = 49.2289.
  const stCurrieLimits h = harlinCurrieLimits(100, 10, k, k, 0);
  EXPECT_NEAR(h.lc, 23.2617, 1e-3);
  EXPECT_NEAR(h.ld, 49.2289, 1e-3);
  // Without background the general limit is k_beta^2, method 1 gives 2 k_alpha^2.
  EXPECT_NEAR(harlinCurrieLimits(0, 0, k, k, 0).ld, 2.705546, 1e-5);
  EXPECT_NEAR(harlinCurrieLimits(0, 0, k, k, 1).ld, 5.411092, 1e-5);
}

TEST(Currie, UnequalErrorsSolveTheDefiningEquation) {
  const double ka = harlinQuantileFromPercent(5.0), kb = harlinQuantileFromPercent(1.0);
  for (double b : {10.0, 400.0, 90000.0}) {
    const stCurrieLimits l = harlinCurrieLimits(b, std::sqrt(b), ka, kb, 2);
    const double sigma0sq = 2 * b;
    // L_D = L_C + k_beta * sqrt(L_D + sigma0^2).
    EXPECT_NEAR(l.ld, l.lc + kb * std::sqrt(l.ld + sigma0sq), 1e-9 * l.ld);
  }
}

struct IsoCase {
  double w, uw, b, ub, alpha, beta;
};

class IsoLimits : public ::testing::TestWithParam<IsoCase> {};

TEST_P(IsoLimits, ThresholdAndDetectionLimitFromTheirDefinitions) {
  const IsoCase c = GetParam();
  const double ka = exactQuantile(1 - c.alpha), kb = exactQuantile(1 - c.beta);
  const stIsoLimits l = harlinIsoLimits(c.w, c.uw, c.b, c.ub, ka, kb);
  const double o = c.b + c.ub * c.ub;
  const double ystar = ka * c.w * std::sqrt(o);
  EXPECT_NEAR(l.decisionThreshold, ystar, 1e-12 * (1 + ystar));
  // y# is the larger root of d y^2 - (2 y* + kb^2 w) y + (y*^2 - kb^2 w^2 o) = 0,
  // which follows from squaring y# = y* + kb sqrt(w y# + w^2 o + y#^2 r_w^2).
  const double rw = c.uw / c.w;
  const double d = 1 - kb * kb * rw * rw;
  const double p = 2 * ystar + kb * kb * c.w;
  const double q = ystar * ystar - kb * kb * c.w * c.w * o;
  const double root = (p + std::sqrt(p * p - 4 * d * q)) / (2 * d);
  ASSERT_TRUE(l.detectionLimitExists);
  EXPECT_NEAR(l.detectionLimit, root, 1e-9 * root);
  if (c.alpha == c.beta) {
    // Here the closed form is exact.
    EXPECT_NEAR(l.detectionLimit, p / d, 1e-9 * root);
  } else {
    EXPECT_GT(std::fabs(l.detectionLimit - p / d), 1e-6 * root);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, IsoLimits,
                         ::testing::Values(IsoCase{0.01, 0.0005, 0, 0, 0.05, 0.05},
                                           IsoCase{0.01, 0.0005, 100, 10, 0.05, 0.05},
                                           IsoCase{0.5, 0.1, 1000, 40, 0.05, 0.05},
                                           IsoCase{0.02, 0.002, 1e5, 400, 0.05, 0.05},
                                           IsoCase{0.01, 0.0005, 100, 10, 0.05, 0.01},
                                           IsoCase{0.5, 0.1, 1000, 40, 0.01, 0.10},
                                           IsoCase{0.02, 0.002, 1e5, 400, 0.025, 0.05}));

TEST(IsoLimitsHand, OneCaseByHand) {
  const double k = harlinQuantileFromPercent(5.0);
  // w = 0.01, no uncertainty, B = 100 +- 10: y* = 1.644854 * 0.01 * sqrt(200).
  const stIsoLimits l = harlinIsoLimits(0.01, 0.0, 100, 10, k, k);
  EXPECT_NEAR(l.decisionThreshold, 0.232617, 1e-6);
  EXPECT_NEAR(l.detectionLimit, 0.492290, 1e-6);
  // Without background the threshold is 0 and y# = kb^2 w / d.
  const stIsoLimits z = harlinIsoLimits(0.01, 0.001, 0, 0, k, k);
  EXPECT_EQ(z.decisionThreshold, 0.0);
  EXPECT_NEAR(z.detectionLimit, k * k * 0.01 / (1 - k * k * 0.01), 1e-12);
  // k_beta * r_w >= 1: no detection limit.
  const stIsoLimits none = harlinIsoLimits(0.01, 0.01, 100, 10, k, k);
  EXPECT_FALSE(none.detectionLimitExists);
  EXPECT_EQ(none.detectionLimit, 0.0);
}

TEST(IsoInterval, CoverageLimitsAndBestEstimate) {
  for (double ratio : {0.5, 1.5, 3.0, 10.0}) {
    SCOPED_TRACE(ratio);
    const double uy = 2.0, y = ratio * uy, gamma = 0.05;
    const stIsoResult r = harlinIsoInterval(y, uy, gamma);
    const double omega = 0.5 * std::erfc(-ratio / std::sqrt(2.0));
    const double kp = exactQuantile(omega * (1 - gamma / 2));
    const double kq = exactQuantile(1 - omega * gamma / 2);
    EXPECT_NEAR(r.lower, y - kp * uy, 2e-5 * uy);
    EXPECT_NEAR(r.upper, y + kq * uy, 2e-5 * uy);
    const double best = y + uy * std::exp(-ratio * ratio / 2) / (omega * std::sqrt(2 * M_PI));
    EXPECT_NEAR(r.best, best, 1e-5 * uy);
    EXPECT_NEAR(r.bestUnc, std::sqrt(uy * uy - (best - y) * best), 1e-4 * uy);
    EXPECT_GE(r.lower, 0.0 - 1e-6);
  }
  // gamma = 0: the lower limit falls to about 0 and the upper one to y + 141.42 u(y).
  const stIsoResult g0 = harlinIsoInterval(3.0, 1.0, 0.0);
  EXPECT_NEAR(g0.lower, 0.0, 1e-4);
  EXPECT_NEAR(g0.upper, 3.0 + 100 * std::sqrt(2.0), 1e-9);
}

TEST(IsoNotANumber, NeverWrittenAsUnreadableText) {
  const double k = harlinQuantileFromPercent(5.0);
  // A relative uncertainty of w just below 1/k makes u(y#) not computable.
  const stIsoLimits l = harlinIsoLimits(1.0, 0.6, 1.0, 0.0, k, k);
  ASSERT_TRUE(l.detectionLimitExists);
  ASSERT_TRUE(std::isnan(l.detectionLimitUnc));
  const std::string text = harlinFormatE(l.detectionLimitUnc);
  EXPECT_EQ(text, "NaN");
  EXPECT_TRUE(std::isnan(harlinAtof(text.c_str())));
  EXPECT_EQ(harlinFormatE(1.5), "1.500000E+00");
  EXPECT_EQ(harlinAtof(harlinFormatE(-2.25e-7, 10).c_str()), -2.25e-7);
  EXPECT_EQ(harlinFormatE(INFINITY), "INF");
}
