// The Markov-chain Monte Carlo fit class.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mcmc.h"

namespace {

struct Region {
  explicit Region(std::vector<double> counts) : y(std::move(counts)), x(y.size()) {
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 100.0 + i;
    limits[1] = static_cast<double>(y.size());
  }
  std::vector<double> y, x;
  double limits[2] = {0.0, 0.0};
};

std::vector<double> Peak(int n, double height, double centre, double sigma, double flat) {
  std::vector<double> y(n);
  for (int i = 0; i < n; ++i)
    y[i] = std::round(flat + height * std::exp(-0.5 * std::pow((i - centre) / sigma, 2)));
  return y;
}

const uint32_t kSeeds[3] = {1, 2, 3};

// With no peak only the background is fitted: the mean of the counts
// weighted by their inverse variances, with the variance 1 / sum(1 / v).
TEST(MarkovChainFit, BackgroundAloneIsTheWeightedMeanCount) {
  Region r({3, 5, 7, 9, 11.5});
  double p[1] = {1.0};
  bool f[1] = {true};
  // Variances taken from the counts: the harmonic mean.
  FitMetropolisHastings fit(r.x.data(), r.y.data(), r.limits, p, f, 1, kSeeds);
  EXPECT_EQ(fit.chainLength, 200);
  const double inverse = 1 / 3.0 + 1 / 5.0 + 1 / 7.0 + 1 / 9.0 + 1 / 11.5;
  EXPECT_NEAR(p[0], 5.0 / inverse, 1e-12);
  EXPECT_NEAR(fit.retrieveSTDs()[0], std::sqrt(1.0 / inverse), 1e-12);
  double cov = -1;
  double* out = &cov;
  int rows = 0, cols = 0;
  fit.retrieveCovariance(&out, &rows, &cols);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(cols, 1);
  EXPECT_NEAR(cov, 1.0 / inverse, 1e-12);
  // Equal variances of 4: the plain mean 7.1, with the variance 4 / 5.
  const std::vector<double> four(5, 4.0);
  double q[1] = {1.0};
  FitMetropolisHastings equal(r.x.data(), r.y.data(), r.limits, q, f, 1, kSeeds, four.data());
  EXPECT_NEAR(q[0], 7.1, 1e-12);
  EXPECT_NEAR(equal.retrieveSTDs()[0], std::sqrt(0.8), 1e-12);
}

TEST(MarkovChainFit, SinglePeakStartsFromTheRegionMaximum) {
  // A fixed centroid stays at the maximum's channel in the chain, while the
  // caller's value is reported; its spread measures the distance.
  Region r(Peak(40, 500.0, 20.3, 2.5, 10.0));
  double p[4] = {1.0, 121.0, 5.0, 1.0};
  bool f[4] = {true, false, true, true};
  FitMetropolisHastings fit(r.x.data(), r.y.data(), r.limits, p, f, 4, kSeeds);
  EXPECT_TRUE(fit.singlePeak);
  EXPECT_EQ(fit.chainLength, 800);
  EXPECT_EQ(p[1], 121.0);
  const double R = std::floor(0.6 * 800);
  EXPECT_NEAR(fit.retrieveSTDs()[1], std::sqrt(R / (R - 1)) * (121.0 - 120.0), 1e-12);
  // Height, width and background come out close to the truth.
  EXPECT_NEAR(p[0], 500.0, 15.0);
  EXPECT_NEAR(p[2], 2.5, 0.1);
  EXPECT_NEAR(p[3], 10.0, 3.0);
}

TEST(MarkovChainFit, CovarianceMatchesTheDeviationsAndTheSeedsRepeatIt) {
  Region r(Peak(60, 800.0, 25.4, 3.0, 20.0));
  double p[4] = {1.0, 125.0, 5.0, 1.0};
  bool f[4] = {true, true, true, true};
  FitMetropolisHastings fit(r.x.data(), r.y.data(), r.limits, p, f, 4, kSeeds);
  std::vector<double> cov(16);
  double* out = cov.data();
  int rows = 0, cols = 0;
  ASSERT_EQ(fit.retrieveCovariance(&out, &rows, &cols), 0);
  const NRvector<double> sd = fit.retrieveSTDs();
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(cov[i * 4 + i], sd[i] * sd[i], 1e-9 * (1 + sd[i] * sd[i])) << i;
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(cov[i * 4 + j], cov[j * 4 + i], 1e-9) << i << j;
  }
  EXPECT_GT(sd[1], 0.0);
  EXPECT_NEAR(p[1], 125.4, 0.3);
  // The same seeds repeat the chain; others give another one.
  double q[4] = {1.0, 125.0, 5.0, 1.0};
  FitMetropolisHastings again(r.x.data(), r.y.data(), r.limits, q, f, 4, kSeeds);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(q[i], p[i]);
  const uint32_t other[3] = {7, 8, 9};
  double s[4] = {1.0, 125.0, 5.0, 1.0};
  FitMetropolisHastings third(r.x.data(), r.y.data(), r.limits, s, f, 4, other);
  EXPECT_NE(s[1], p[1]);
}

TEST(MarkovChainFit, EmptyRegionsKeepTheCallersWidths) {
  // No counts: no maximum or height sum to scale a start width by.
  Region r(std::vector<double>(30, 0.0));
  double one[4] = {0.0, 112.0, 5.0, 1.0};
  bool f[7] = {true, true, true, true, true, true, true};
  FitMetropolisHastings a(r.x.data(), r.y.data(), r.limits, one, f, 4, kSeeds);
  for (double v : one) EXPECT_TRUE(std::isfinite(v));
  double two[7] = {0.0, 110.0, 5.0, 0.0, 118.0, 5.0, 1.0};
  FitMetropolisHastings b(r.x.data(), r.y.data(), r.limits, two, f, 7, kSeeds);
  for (double v : two) EXPECT_TRUE(std::isfinite(v));
}

TEST(MarkovChainFit, StartWidthsOutsideTheBoundsFreezeTheChain) {
  // Flat counts of 10 over 100 channels and start heights 1: the shared
  // start width 1000 / sqrt(2 pi) / 2 lies far above the bound of 15.
  Region r(std::vector<double>(100, 10.0));
  double p[7] = {1.0, 130.0, 5.0, 1.0, 160.0, 5.0, 1.0};
  bool f[7] = {true, true, true, true, true, true, true};
  FitMetropolisHastings fit(r.x.data(), r.y.data(), r.limits, p, f, 7, kSeeds);
  EXPECT_EQ(fit.chainLength, 1400);
  EXPECT_NEAR(p[2], 1000.0 / 2.5066282746310002 / 2.0, 1e-9);
  EXPECT_EQ(p[2], p[5]);
  EXPECT_EQ(p[1], 130.0);
  EXPECT_EQ(p[4], 160.0);
  for (int j : {1, 2, 4, 5}) EXPECT_EQ(fit.retrieveSTDs()[j], 0.0) << j;
}

}  // namespace
