/*
 * Checks the width model c0 + c1 * sqrt(x) + c2 * x of CCalFWHM, first as it is evaluated and then
 * as it is fitted. The evaluation tests set coefficients and compare single positions with a run
 * of channels, including the fallback to the detector default. The fit tests add points, call
 * DoFWHMCalib and read the results from the object's fields. The uncertainty test joins both
 * halves, because it evaluates with the covariance that a fit has left behind.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "calfwhm.h"

namespace {

// Takes the coefficients in the order of coeff[], constant, square root, linear, which differs
// from the argument order of SetCalCoeff.
double Model(double c0, double c1, double c2, double x) { return c0 + c1 * std::sqrt(x) + c2 * x; }

TEST(FwhmEvaluation, DefaultsFallbackAndRefusals) {
  CCalFWHM c(15);
  EXPECT_TRUE(c.fitLinear);
  EXPECT_TRUE(c.fitSqrt);
  double f = 0, u = 0;
  ASSERT_EQ(c.GetFwhmFromX(1332, 0, &f, &u, true), 0);
  EXPECT_NEAR(f, 0.25 * std::sqrt(1332.0), 1e-12);
  EXPECT_NEAR(f, 9.12, 0.005);
  EXPECT_EQ(u, 0.0);

  // A model that is not positive at x answers with the detector default.
  c.SetCalCoeff(-50, 0, 0, 0, 0.1, 0);
  ASSERT_EQ(c.GetFwhmFromX(400, 0, &f, nullptr, false), 0);
  // At 400 the model gives -50 + 0.1 * 20 = -48, so the default 0.25 * 20 = 5 is returned; at 1e6
  // it gives 50 and is used as it is.
  EXPECT_DOUBLE_EQ(f, 0.25 * 20);
  ASSERT_EQ(c.GetFwhmFromX(1e6, 0, &f, nullptr, false), 0);  // positive again there
  EXPECT_DOUBLE_EQ(f, -50 + 0.1 * 1000);

  // The value 7 marks both outputs, so that a refused call is seen to leave them alone.
  f = u = 7;
  EXPECT_EQ(c.GetFwhmFromX(-1, 0, &f, &u, true), -25);
  EXPECT_EQ(f, 7);
  EXPECT_EQ(u, 7);
  EXPECT_EQ(c.GetFwhmFromX(10, 0, nullptr, &u, true), -102);

  // Detector type changes only the defaults.
  EXPECT_EQ(c.SetDetectorType(5), 0);
  EXPECT_EQ(c.defaultCoeff[1], 3.0);
  EXPECT_EQ(c.coeff[1], 0.1);
  EXPECT_EQ(c.coeff[0], -50.0);

  // A run of channels gives what each channel's own call gives, through
  // the fallback at the channels where the model is not positive.
  c.SetCalCoeff(-5, 0, 0.002, 0, 0, 0);  // -5 + 0.002 x: positive above 2500
  // Channels 2200 to 2899 cross the zero at 2500, which is index 300, so both branches occur
  // within one call.
  double run[700];
  ASSERT_EQ(c.GetFwhmsAtChannels(2200, 700, run), 0);
  for (int i = 0; i < 700; ++i) {
    ASSERT_EQ(c.GetFwhmFromX(2200 + i, 0, &f, nullptr, false), 0);
    // Exact equality means that both routes must agree down to the last rounding, not just within
    // a tolerance.
    ASSERT_EQ(run[i], f) << 2200 + i;
  }
  EXPECT_EQ(run[0], 3.0 * std::sqrt(2200.0));
  EXPECT_EQ(run[250], 3.0 * std::sqrt(2450.0));
  EXPECT_EQ(run[350], -5 + 0.002 * 2550.0);
  EXPECT_EQ(run[699], -5 + 0.002 * 2899.0);
  EXPECT_EQ(c.GetFwhmsAtChannels(-1, 3, run), -25);
  EXPECT_EQ(c.GetFwhmsAtChannels(0, 3, nullptr), -102);
}

TEST(FwhmEvaluation, CoefficientOrderIsConstantLinearSqrt) {
  CCalFWHM c(1);
  // The third and fourth arguments land in slot 2 and the last two in slot 1.
  EXPECT_EQ(c.SetCalCoeff(0.5, 0.05, 0.002, 0.0002, 0.03, 0.003), 0);
  EXPECT_EQ(c.coeff[0], 0.5);
  EXPECT_EQ(c.coeff[1], 0.03);
  EXPECT_EQ(c.coeff[2], 0.002);
  EXPECT_EQ(c.coeffUnc[1], 0.003);
  double c0, u0, c2, u2, c1, u1;
  EXPECT_EQ(c.GetCalCoeff(&c0, &u0, &c2, &u2, &c1, &u1), 0);
  EXPECT_EQ(c0, 0.5);
  EXPECT_EQ(u0, 0.05);
  EXPECT_EQ(c2, 0.002);
  EXPECT_EQ(u2, 0.0002);
  EXPECT_EQ(c1, 0.03);
  EXPECT_EQ(u1, 0.003);
}

TEST(FwhmFit, OneAndTwoPointsInClosedForm) {
  CCalFWHM one(15);
  one.AddPoint(1332, 0, 1.8, 0.05, 1);
  ASSERT_EQ(one.DoFWHMCalib(), 0);
  EXPECT_DOUBLE_EQ(one.coeff[1], 1.8 / std::sqrt(1332.0));
  EXPECT_DOUBLE_EQ(one.coeffUnc[1], 0.05 / std::sqrt(1332.0));
  EXPECT_EQ(one.coeff[0], 0.0);
  EXPECT_EQ(one.coeff[2], 0.0);
  EXPECT_EQ(one.r2, 1.0);

  CCalFWHM two(15);
  two.AddPoint(400, 0, 1.5, 0.04, 1);
  two.AddPoint(100, 0, 1.0, 0.03, 1);
  ASSERT_EQ(two.DoFWHMCalib(), 0);
  // In sqrt(x) the slope is (1.5 - 1.0) / (20 - 10) = 0.05 and the constant 1.0 - 0.05 * 10 = 0.5.
  EXPECT_DOUBLE_EQ(two.coeff[1], 0.05);
  EXPECT_DOUBLE_EQ(two.coeff[0], 0.5);
  EXPECT_DOUBLE_EQ(two.coeffUnc[1], std::sqrt(0.03 * 0.03 + 0.04 * 0.04) / 10);
  // The constant equals (20 * 1.0 - 10 * 1.5) / 10, so each point's uncertainty is scaled by the
  // other point's square root.
  EXPECT_DOUBLE_EQ(two.coeffUnc[0], std::sqrt(400 * 0.03 * 0.03 + 100 * 0.04 * 0.04) / 10);
  EXPECT_EQ(two.r2Adj, 1.0);

  // The refused sets are a lone point at 0, where sqrt(x) is 0, two points at one position, a pair
  // that includes 0, and a set with a negative position.
  const std::vector<std::vector<std::pair<double, double>>> refused = {
      {{0, 1}}, {{100, 1}, {100, 2}}, {{0, 1}, {100, 2}}, {{-1, 1}, {100, 2}, {400, 3}}};
  for (const auto& set : refused) {
    CCalFWHM c(15);
    for (const auto& p : set) c.AddPoint(p.first, 0, p.second, 0, 1);
    EXPECT_EQ(c.DoFWHMCalib(), -25);
    EXPECT_EQ(c.coeff[1], 0.25);
  }
  CCalFWHM none(15);
  EXPECT_EQ(none.DoFWHMCalib(), -24);
}

TEST(FwhmFit, RecoversTheModelAndHoldsFixedTerms) {
  const double c0 = 0.8, c1 = 0.03, c2 = 0.0005;
  const double xs[] = {60, 122, 344, 662, 1173, 1332, 2614};
  CCalFWHM c(15);
  for (double x : xs) c.AddPoint(x, 0, Model(c0, c1, c2, x), 0.01, 1);
  ASSERT_EQ(c.DoFWHMCalib(), 0);
  EXPECT_NEAR(c.coeff[0], c0, 1e-6);
  EXPECT_NEAR(c.coeff[1], c1, 1e-7);
  EXPECT_NEAR(c.coeff[2], c2, 1e-9);
  EXPECT_NEAR(c.r2, 1.0, 1e-9);

  CCalFWHM held(15);
  held.SetFitSqrt(false);
  held.SetFitLinear(true);
  for (double x : xs) held.AddPoint(x, 0, 1.0 + 0.001 * x + 0.01 * std::sin(x), 0.01, 1);
  ASSERT_EQ(held.DoFWHMCalib(), 0);
  // The held square-root term must be 0 after the fit, not the type 15 default of 0.25.
  EXPECT_EQ(held.coeff[1], 0.0);
  EXPECT_NEAR(held.coeff[2], 0.001, 1e-4);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(held.covMatrix[1][i], 0.0);
    EXPECT_EQ(held.covMatrix[i][1], 0.0);
  }
  EXPECT_GT(held.covMatrix[2][2], 0.0);
}

TEST(FwhmFit, UncertaintyIsFirstOrderPropagation) {
  const double xs[] = {60, 122, 344, 662, 1173, 1332, 2614};
  const double noise[] = {0.02, -0.015, 0.01, -0.02, 0.025, -0.01, 0.005};
  CCalFWHM c(15);
  c.SetWeightWithUnc(true);
  for (int i = 0; i < 7; ++i)
    c.AddPoint(xs[i], 0, Model(0.8, 0.03, 0.0005, xs[i]) + noise[i], 0.02 + 0.001 * i, 1);
  ASSERT_EQ(c.DoFWHMCalib(), 0);
  EXPECT_GT(c.chi2, 0.0);
  const double x = 900, ux = 1.5;
  // Gradient of the model by its coefficients. The double sum below is the coefficient part of the
  // variance, to which (slope * ux)^2 is added for the position.
  const double g[3] = {1, std::sqrt(x), x};
  double var = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) var += g[i] * g[j] * c.covMatrix[i][j];
  // Slope of the model in x by a central difference.
  const double h = 1e-3;
  const double slope = (Model(c.coeff[0], c.coeff[1], c.coeff[2], x + h) -
                        Model(c.coeff[0], c.coeff[1], c.coeff[2], x - h)) / (2 * h);
  double f = 0, u = 0;
  ASSERT_EQ(c.GetFwhmFromX(x, ux, &f, &u, true), 0);
  EXPECT_NEAR(u, std::sqrt(var + slope * slope * ux * ux), 1e-6 * u);
  ASSERT_EQ(c.GetFwhmFromX(x, ux, &f, &u, false), 0);
  EXPECT_NEAR(u, std::fabs(slope) * ux, 1e-8);
  // At position 0 the square-root slope is unbounded; only the coefficient
  // part remains and the answer stays finite.
  ASSERT_EQ(c.GetFwhmFromX(0, ux, &f, &u, true), 0);
  EXPECT_TRUE(std::isfinite(u));
  EXPECT_NEAR(u, std::sqrt(c.covMatrix[0][0]), 1e-12);
}

}  // namespace
