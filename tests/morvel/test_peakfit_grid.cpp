// The grid-search functions behind method 3.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "peakfit_grid.h"

namespace {

TEST(GridSearch, ModelAndChiSquare) {
  // Centroid (relative index) 2, height 10, width 1.
  const double a[3] = {2.0, 10.0, 1.0};
  // fitf writes the model into the shared m_adFittedSpec, as height * exp(-((x - centroid) /
  // width)^2) with no factor of 2: one width off the peak gives exp(-1), two give exp(-4).
  fitf(0, 4, 1, a);
  EXPECT_DOUBLE_EQ(m_adFittedSpec[2], 10.0);
  EXPECT_DOUBLE_EQ(m_adFittedSpec[3], 10.0 * std::exp(-1.0));
  EXPECT_DOUBLE_EQ(m_adFittedSpec[0], 10.0 * std::exp(-4.0));
  // Points with no counts are skipped.
  const double y[5] = {0.0, 4.0, 8.0, 0.0, 1.0};
  // Each squared residual is divided by its own count as the variance, so channels 0 and 3, with
  // no counts, drop out. The sum is not divided by the number of points.
  const double expected = std::pow(4.0 - m_adFittedSpec[1], 2) / 4.0 +
                          std::pow(8.0 - m_adFittedSpec[2], 2) / 8.0 +
                          std::pow(1.0 - m_adFittedSpec[4], 2) / 1.0;
  EXPECT_DOUBLE_EQ(chisq(y, 0, 4), expected);
  // A last channel before the first is an empty range and sums to 0.
  EXPECT_EQ(chisq(y, 3, 2), 0.0);
  fitf(0, 2, 0, a);  // no peaks
  EXPECT_EQ(m_adFittedSpec[2], 0.0);
  // The last channel is inclusive, so the buffer's length is already one past its end.
  EXPECT_THROW(fitf(0, kFittedSpecLength, 1, a), int);
  EXPECT_THROW(fitf(-1, 3, 1, a), int);
}

TEST(GridSearch, TooFewPointsChangeNothing) {
  std::vector<double> y(6, 10.0);
  double a[6] = {1.0, 10.0, 1.0, 4.0, 10.0, 1.0};
  const int ia[6] = {1, 1, 1, 1, 1, 1};
  int iter = -1;
  double chi = 3.0;
  // No degree of freedom is left (6 - 6 = 0), and the refusal comes before any output is written.
  EXPECT_EQ(nlinfit(y.data(), 0, 5, 2, a, ia, &iter, &chi), -1);  // 6 points, 6 parameters
  EXPECT_EQ(iter, -1);
  EXPECT_EQ(chi, 3.0);
  EXPECT_EQ(a[0], 1.0);
}

TEST(GridSearch, EmptyDataNeverConverges) {
  std::vector<double> y(20, 0.0);
  double a[3] = {10.0, 50.0, 3.0};
  const int ia[3] = {1, 1, 1};
  int iter = 0;
  double chi = 0.0;
  // Every point is skipped, so the chi-square is 0 whatever the parameters and no step can lower
  // it.
  EXPECT_EQ(nlinfit(y.data(), 0, 19, 1, a, ia, &iter, &chi), 1);
  EXPECT_EQ(iter, 251);
}

TEST(GridSearch, ConvergedChiSquareIsPerDegreeOfFreedom) {
  std::vector<double> y(30);
  for (int x = 0; x < 30; ++x) y[x] = 1000.0 * std::exp(-std::pow((x - 14.6) / 3.0, 2));
  double a[3] = {14.0, 900.0, 3.5};
  const int ia[3] = {1, 1, 1};
  // chisq reads the model left by the last fitf call, so the model has to be filled first.
  fitf(0, 29, 1, a);
  double chi = chisq(y.data(), 0, 29);
  const double start = chi;
  int iter = 0;
  ASSERT_EQ(nlinfit(y.data(), 0, 29, 1, a, ia, &iter, &chi), 0);
  EXPECT_NEAR(a[0], 14.6, 1e-3);
  EXPECT_NEAR(a[1], 1000.0, 0.5);
  EXPECT_NEAR(a[2], 3.0, 1e-3);
  // Refill the model from the returned parameters, whichever trial the search left in the buffer.
  fitf(0, 29, 1, a);
  EXPECT_LT(chi, start);
  // 30 points less 3 free parameters leave 27.
  EXPECT_DOUBLE_EQ(chi, chisq(y.data(), 0, 29) / 27);
}

TEST(GridSearch, WalksEndOnChiSquaresThatAreNotNumbers) {
  // An infinite count makes every chi-square NaN: a walk that ended only on
  // a rising chi-square would never end.
  std::vector<double> y(20, 5.0);
  // The point's term becomes infinity over infinity, which is NaN, and comparisons with NaN are
  // false.
  y[7] = std::numeric_limits<double>::infinity();
  double a[3] = {10.0, 50.0, 3.0}, aOld[3], step[3] = {0.5, 0.5, 0.1};
  double chi = 1e30;
  minim(y.data(), 0, 19, 1, a, aOld, step, &chi);
  EXPECT_EQ(a[0], 10.0);
  EXPECT_EQ(a[1], 50.0);
  EXPECT_EQ(a[2], 3.0);
  EXPECT_TRUE(std::isnan(chi));
}

TEST(GridSearch, WalksEndOnChiSquaresThatKeepFalling) {
  // Flat data: the chi-square falls for ever as the width grows.
  std::vector<double> y(20, 100.0);
  // Only the width may move; as it grows, the model flattens towards its height of 100, which
  // equals the data.
  double a[3] = {10.0, 100.0, 2.0}, aOld[3], step[3] = {0.0, 0.0, 0.1};
  double chi = 1e30;
  minim(y.data(), 0, 19, 1, a, aOld, step, &chi);
  EXPECT_GT(a[2], 2.0);
  EXPECT_TRUE(std::isfinite(a[2]));
  EXPECT_TRUE(std::isfinite(chi));
}

}  // namespace
