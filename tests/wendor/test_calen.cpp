/*
 * Checks the energy calibration E = c0 + c1·ch + c2·ch², its conversions both ways, and the lines
 * a detector adds to a spectrum, such as Compton edge, escape and sum peaks. The fit is compared
 * with a second solution worked out here: NormalEquations builds the matrices from kNoisy, Invert3
 * inverts them, and the tests derive coefficients, chi-square, covariance and R² from that. Other
 * tests use hand-worked cases. Width calibration appears only through its default coefficients.
 * Status 0 means success, and several conversions return it together with a zero result when there
 * is no answer.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "calen.h"
#include "calfwhm.h"
#include "elements.h"
#include "fitmath.h"

namespace {

// Electron rest energy in keV, used by the Compton formula in Edge.
constexpr double kMe = 510.9989;

// Inverse of a symmetric 3 × 3 matrix by cofactors, independent of gaussj.
void Invert3(const double m[3][3], double out[3][3]) {
  // Expansion along the first row. The result is divided by it, so the matrix must not be
  // singular, and out must be a different array from m because entries of m are still read after
  // the first writes.
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  out[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  out[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  out[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
}

// Five points near E = 3 + 0.3 ch + 2e-5 ch², with uncertainties.
struct Point {
  // Channel, energy in keV and the uncertainty of that energy.
  double ch, e, ue;
};
// Each energy is a little off the curve, for example 158.91 where channel 500 gives 3 + 150 + 5 =
// 158. The scatter keeps chi-square above zero, so the scaling of the covariance can be checked.
const Point kNoisy[5] = {
    {100, 33.27, 0.2}, {500, 158.91, 0.3}, {1000, 322.6, 0.4}, {2000, 683.4, 0.5}, {3000, 1083.2, 0.6}};

// Normal equations of the quadratic by hand.
void NormalEquations(bool weighted, double xtwx[3][3], double xtwy[3]) {
  // Cleared first because the sums below only add, and the arrays arrive uninitialised.
  for (int r = 0; r < 3; ++r) {
    xtwy[r] = 0;
    for (int c = 0; c < 3; ++c) xtwx[r][c] = 0;
  }
  for (const Point& p : kNoisy) {
    const double f[3] = {1, p.ch, p.ch * p.ch};
    // Weight 1/σ²: the first point, with 0.2, counts nine times as much as the last, with 0.6.
    const double w = weighted ? 1 / (p.ue * p.ue) : 1.0;
    for (int r = 0; r < 3; ++r) {
      xtwy[r] += f[r] * w * p.e;
      for (int c = 0; c < 3; ++c) xtwx[r][c] += f[r] * w * f[c];
    }
  }
}

TEST(DetectorDefaults, SlopeAndWidthByType) {
  struct Row {
    int type;
    double slope, sqrtCoeff;
  };
  // Compared exactly, so the long decimals matter: they are 1.8 and 0.02 in single precision
  // widened to double. Type 1 is the one row where slope and width coefficient differ, and 16 and
  // -1 stand for types outside the table, which get 2.0.
  const Row rows[] = {
      {0, 2.0, 2.0},   {1, 2.0, 1.5},   {2, 1.0, 1.0},   {3, 1.7999999523162842, 1.7999999523162842},
      {4, 1.5, 1.5},   {5, 3.0, 3.0},   {6, 2.5, 2.5},   {7, 2.0, 2.0},
      {8, 5.0, 5.0},   {9, 5.0, 5.0},   {10, 5.0, 5.0},  {11, 5.0, 5.0},
      {12, 0.5, 0.5},  {13, 0.5, 0.5},  {14, 0.019999999552965164, 0.019999999552965164},
      {15, 0.25, 0.25}, {16, 2.0, 2.0}, {-1, 2.0, 2.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    CCalEn en(r.type);
    EXPECT_EQ(en.coeff[0], 0.0);
    EXPECT_EQ(en.coeff[1], r.slope);
    EXPECT_EQ(en.coeff[2], 0.0);
    EXPECT_EQ(en.defaultCoeff[1], r.slope);
    CCalFWHM fw(r.type);
    EXPECT_EQ(fw.coeff[0], 0.0);
    EXPECT_EQ(fw.coeff[1], r.sqrtCoeff);
    EXPECT_EQ(fw.coeff[2], 0.0);
    EXPECT_EQ(fw.defaultCoeff[1], r.sqrtCoeff);
  }
  double e = 0;
  EXPECT_EQ(CCalEn(15).GetEnFromChannel(1000, 0, &e, nullptr, false), 0);
  EXPECT_DOUBLE_EQ(e, 250.0);
  EXPECT_EQ(CCalEn(7).GetEnFromChannel(1000, 0, &e, nullptr, false), 0);
  EXPECT_DOUBLE_EQ(e, 2000.0);
  // Without an argument both classes start with the values of type 1.
  EXPECT_EQ(CCalEn().coeff[1], 2.0);
  EXPECT_EQ(CCalFWHM().coeff[1], 1.5);
}

TEST(EnergyCalibration, DetectorTypeResetOnlyWithFlag) {
  CCalEn c(15);
  c.SetCalCoeff(1.0, 0.1, 0.3, 0.01, 1e-6, 1e-7);
  // Without the flag only the default slope follows the new type, and the calibration in use keeps
  // its 0.3. With the flag the coefficients are replaced by the defaults.
  EXPECT_EQ(c.SetDetectorType(2, false), 0);
  EXPECT_EQ(c.coeff[1], 0.3);
  EXPECT_EQ(c.defaultCoeff[1], 1.0);
  EXPECT_EQ(c.SetDetectorType(5, true), 0);
  EXPECT_EQ(c.coeff[0], 0.0);
  EXPECT_EQ(c.coeff[1], 3.0);
  EXPECT_EQ(c.coeff[2], 0.0);
  EXPECT_EQ(c.coeffUnc[1], 0.01);  // uncertainties stay
  double c0, u0, c1, u1, c2, u2;
  c.SetCalCoeff(1.0, 0.1, 0.3, 0.01, 1e-6, 1e-7);
  EXPECT_EQ(c.GetCalCoeff(&c0, &u0, &c1, &u1, &c2, &u2), 0);
  EXPECT_EQ(c0, 1.0);
  EXPECT_EQ(u0, 0.1);
  EXPECT_EQ(c1, 0.3);
  EXPECT_EQ(u1, 0.01);
  EXPECT_EQ(c2, 1e-6);
  EXPECT_EQ(u2, 1e-7);
  // Overwritten first, so that 0.3 can only come from the call; null outputs are skipped.
  c1 = 42;
  EXPECT_EQ(c.GetCalCoeff(nullptr, nullptr, &c1, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(c1, 0.3);
}

TEST(EnergyFit, OneAndTwoPointsInClosedForm) {
  CCalEn one(15);
  one.AddPoint(1000, 0, 661.657, 0.5, 1);
  ASSERT_EQ(one.DoEnergyCalib(), 0);
  // One point gives a line through the origin: slope 661.657 / 1000, and its uncertainty 0.5 /
  // 1000. R² and chi-square are set to their perfect values.
  EXPECT_DOUBLE_EQ(one.coeff[1], 0.661657);
  EXPECT_DOUBLE_EQ(one.coeffUnc[1], 0.0005);
  EXPECT_EQ(one.coeff[0], 0.0);
  EXPECT_EQ(one.coeff[2], 0.0);
  EXPECT_EQ(one.r2, 1.0);
  EXPECT_EQ(one.r2Adj, 1.0);
  EXPECT_EQ(one.chi2, 0.0);
  EXPECT_EQ(one.nCoeff, 3);

  CCalEn two(15);
  // Entered with the higher channel first. Slope (110 - 60) / 100 = 0.5, offset 60 - 0.5 · 100 =
  // 10, and the slope uncertainty is √(0.4² + 0.3²) / 100 = 0.005.
  two.AddPoint(200, 0, 110, 0.4, 1);
  two.AddPoint(100, 0, 60, 0.3, 1);
  two.weightWithUnc = true;  // plays no part for two points
  ASSERT_EQ(two.DoEnergyCalib(), 0);
  EXPECT_DOUBLE_EQ(two.coeff[1], 0.5);
  EXPECT_DOUBLE_EQ(two.coeff[0], 10.0);
  EXPECT_DOUBLE_EQ(two.coeffUnc[1], 0.5 / 100);
  EXPECT_DOUBLE_EQ(two.coeffUnc[0], 0.25);
  EXPECT_EQ(two.coeff[2], 0.0);
  ASSERT_EQ(two.covMatrix.nrows(), 3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(two.covMatrix[i][j], 0.0);
}

TEST(EnergyFit, RefusedPointSetsKeepTheCoefficients) {
  struct Case {
    std::vector<std::pair<double, double>> points;
    int status;
  };
  // No points gives -24, while points that cannot fix a line give -25: a channel of zero or below,
  // or two points on the same channel.
  const Case cases[] = {
      {{}, -24},
      {{{0, 100}}, -25},
      {{{-5, 100}}, -25},
      {{{100, 60}, {100, 70}}, -25},
      {{{0, 60}, {100, 70}}, -25},
  };
  for (const Case& c : cases) {
    CCalEn cal(15);
    // A marker value: a refused fit must leave it alone, as it must the 0.25 slope that type 15
    // starts with.
    cal.r2 = 0.5;
    for (const auto& p : c.points) cal.AddPoint(p.first, 0, p.second, 0, 1);
    EXPECT_EQ(cal.DoEnergyCalib(), c.status);
    EXPECT_EQ(cal.coeff[1], 0.25);
    EXPECT_EQ(cal.r2, 0.5);
    EXPECT_EQ(cal.covMatrix.nrows(), 3);
  }
}

TEST(EnergyFit, ThreeExactPointsGiveTheQuadratic) {
  CCalEn c(1);
  for (double ch : {100.0, 1200.0, 4000.0}) c.AddPoint(ch, 0, 1.5 + 0.4 * ch + 3e-6 * ch * ch, 0.1, 1);
  ASSERT_EQ(c.DoEnergyCalib(), 0);
  // The tolerances shrink by a thousand from one coefficient to the next, since each is multiplied
  // by one more power of a channel of the order of 1000.
  EXPECT_NEAR(c.coeff[0], 1.5, 1e-8);
  EXPECT_NEAR(c.coeff[1], 0.4, 1e-11);
  EXPECT_NEAR(c.coeff[2], 3e-6, 1e-14);
  EXPECT_NEAR(c.r2, 1.0, 1e-12);
  // Three points, three parameters: chi-square 0, so the scaled covariance is 0.
  EXPECT_NEAR(c.chi2, 0.0, 1e-12);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.covMatrix[i][i], 0.0, 1e-12);
}

TEST(EnergyFit, WeightedAndUnweightedMatchTheNormalEquations) {
  for (bool weighted : {false, true}) {
    SCOPED_TRACE(weighted);
    double xtwx[3][3], xtwy[3], inv[3][3];
    NormalEquations(weighted, xtwx, xtwy);
    Invert3(xtwx, inv);
    double a[3];
    // Solves the normal equations as a = (XᵀWX)⁻¹ XᵀWy.
    for (int r = 0; r < 3; ++r) a[r] = inv[r][0] * xtwy[0] + inv[r][1] * xtwy[1] + inv[r][2] * xtwy[2];
    double chisq = 0;
    for (const Point& p : kNoisy) {
      const double s = weighted ? p.ue : 1.0;
      const double d = (p.e - (a[0] + a[1] * p.ch + a[2] * p.ch * p.ch)) / s;
      chisq += d * d;
    }
    // Five points less three coefficients leave two degrees of freedom. chi2 holds this reduced
    // value, and the covariance is the inverse matrix multiplied by it.
    const double reduced = chisq / 2;

    CCalEn c(15);
    for (const Point& p : kNoisy) c.AddPoint(p.ch, 0, p.e, p.ue, 1);
    c.weightWithUnc = weighted;
    ASSERT_EQ(c.DoEnergyCalib(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.coeff[i], a[i], 1e-9 * std::fabs(a[i]) + 1e-12);
    EXPECT_NEAR(c.chi2, reduced, 1e-9 * reduced);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(c.covMatrix[i][j], reduced * inv[i][j], 1e-7 * std::fabs(reduced * inv[i][j]));
      EXPECT_NEAR(c.coeffUnc[i], std::sqrt(reduced * inv[i][i]), 1e-7 * std::sqrt(reduced * inv[i][i]));
    }
    // R² by hand.
    double sw = 0, swy = 0;
    for (const Point& p : kNoisy) {
      const double w = weighted ? 1 / (p.ue * p.ue) : 1.0;
      sw += w;
      swy += w * p.e;
    }
    double res = 0, tot = 0;
    for (const Point& p : kNoisy) {
      const double w = weighted ? 1 / (p.ue * p.ue) : 1.0;
      const double f = a[0] + a[1] * p.ch + a[2] * p.ch * p.ch;
      res += w * (p.e - f) * (p.e - f);
      // Deviations are taken from the weighted mean swy / sw, which is the plain mean when the
      // weights are 1.
      tot += w * (p.e - swy / sw) * (p.e - swy / sw);
    }
    EXPECT_NEAR(c.r2, 1 - res / tot, 1e-9);
    // The adjusted form scales by (n - 1) / (n - p), here 4 / 2.
    EXPECT_NEAR(c.r2Adj, 1 - (res / tot) * 4 / 2, 1e-9);

    // Energy uncertainty at a channel: first-order propagation through the
    // covariance plus the channel term.
    const double ch = 1500, uch = 0.7;
    // Derivatives of E with respect to the three coefficients. The channel term uses the local
    // slope instead, about 0.3 + 2 · 2e-5 · 1500 = 0.36 keV per channel.
    const double g[3] = {1, ch, ch * ch};
    double var = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) var += g[i] * g[j] * reduced * inv[i][j];
    const double slope = a[1] + 2 * a[2] * ch;
    double e = 0, ue = 0;
    ASSERT_EQ(c.GetEnFromChannel(ch, uch, &e, &ue, true), 0);
    EXPECT_NEAR(ue, std::sqrt(var + slope * slope * uch * uch), 1e-7 * ue);
    // With the flag off the covariance drops out, and only slope times channel uncertainty is
    // left.
    ASSERT_EQ(c.GetEnFromChannel(ch, uch, &e, &ue, false), 0);
    EXPECT_NEAR(ue, std::fabs(slope) * uch, 1e-12);
  }
}

// The unscaled covariance of the linear fit is (XᵀWX)⁻¹.
TEST(EnergyFit, LinearFitCovarianceIsInverseNormalMatrix) {
  double xtwx[3][3], xtwy[3], inv[3][3];
  NormalEquations(true, xtwx, xtwy);
  Invert3(xtwx, inv);
  NRvector<double> x(5), y(5), sig(5), a(3, 0.0);
  NRvector<bool> ia(3, true);
  for (int i = 0; i < 5; ++i) {
    x[i] = kNoisy[i].ch;
    y[i] = kNoisy[i].e;
    sig[i] = kNoisy[i].ue;
  }
  // The fit works through pointers to the local vectors, so they must outlive the call. covar is
  // sized beforehand, and the result is read from covariance.
  FitLinearLeastSquares fit;
  fit.ndat = 5;
  fit.ma = 3;
  fit.x = &x;
  fit.y = &y;
  fit.sig = &sig;
  fit.ia = &ia;
  fit.a = &a;
  fit.funcs = fPolynomialCalc;
  fit.covar.assign(3, 3, 0.0);
  ASSERT_EQ(fit.fit(), 0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(fit.covariance[i][j], inv[i][j], 1e-8 * std::fabs(inv[i][j]));
}

TEST(EnergyConversion, RoundTripsIncludingTinyQuadraticTerms) {
  // With c1 = 0.25 and c2 = 1e-12, the textbook root at channel 1000 subtracts two numbers that
  // differ by about 2e-9, and rounding alone would cost more than the 1e-9 allowed below. The
  // negative c2 = -1e-6 peaks only at channel 1,000,000, so the wanted root is still the lower
  // one.
  const double sets[][3] = {
      {10, 0.5, 0},  {-3, 0.25, 1e-12}, {0.4, 0.3, 2e-7}, {1, 2.0, -1e-6},
      {0, 0.02, 1e-11}, {5, 1.0, 1e-13 * 2}, {0, 0.5, 1e-9},
  };
  for (const auto& s : sets) {
    CCalEn c(15);
    c.SetCalCoeff(s[0], 0, s[1], 0, s[2], 0);
    for (double ch : {1.0, 37.5, 1000.0, 8191.25, 32767.0}) {
      SCOPED_TRACE(testing::Message() << s[2] << " ch " << ch);
      double e = 0, back = -1;
      ASSERT_EQ(c.GetEnFromChannel(ch, 0, &e, nullptr, false), 0);
      ASSERT_EQ(c.GetChannelFromEn(e, &back), 0);
      EXPECT_NEAR(back, ch, 1e-9 * ch);
    }
  }
}

TEST(EnergyConversion, BranchesAndWholeChannels) {
  CCalEn c(15);
  double ch = -1;
  c.SetCalCoeff(10, 0, 0.5, 0, 0, 0);
  EXPECT_EQ(c.GetChannelFromEn(110, &ch), 0);
  EXPECT_DOUBLE_EQ(ch, 200.0);
  // At channel 200 the dropped term is worth 4e-10 keV, yet the exact comparison below would
  // notice a quadratic solution.
  c.SetCalCoeff(10, 0, 0.5, 0, 1e-14, 0);  // below the threshold: linear
  EXPECT_EQ(c.GetChannelFromEn(110, &ch), 0);
  EXPECT_DOUBLE_EQ(ch, 200.0);
  // The peak is at channel 0.5 / 2e-4 = 2500, where E = 1250 - 625. No channel reaches 700, and
  // the answer is channel 0 with status 0.
  c.SetCalCoeff(0, 0, 0.5, 0, -1e-4, 0);  // the quadratic peaks at 625 keV
  EXPECT_EQ(c.GetChannelFromEn(700, &ch), 0);
  EXPECT_EQ(ch, 0.0);
  // Slope and quadratic term are both negligible, so no channel can be worked out and 0 comes back
  // again.
  c.SetCalCoeff(5, 0, 1e-14, 0, -1e-14, 0);
  EXPECT_EQ(c.GetChannelFromEn(700, &ch), 0);
  EXPECT_EQ(ch, 0.0);
  // The cast picks the overload, since a bare nullptr would fit both the double and the int
  // version.
  EXPECT_EQ(c.GetChannelFromEn(700, static_cast<double*>(nullptr)), -102);

  c.SetCalCoeff(0, 0, 1, 0, 0, 0);
  // With E equal to the channel, the cases show the rounding: halves go up, and a value too large
  // for an int is capped at 2147483646, one below its maximum.
  const std::pair<double, int> whole[] = {{99.5, 100}, {99.49, 99}, {0.2, 0}, {1e30, 2147483646}};
  for (const auto& w : whole) {
    int n = -7;
    EXPECT_EQ(c.GetChannelFromEn(w.first, &n), 0);
    EXPECT_EQ(n, w.second) << w.first;
  }
  EXPECT_EQ(c.GetChannelFromEn(1.0, static_cast<int*>(nullptr)), -102);
  double e = 0;
  EXPECT_EQ(c.GetEnFromChannel(1, 0, nullptr, &e, false), -102);
  // A covariance with three columns but one row cannot be used.
  c.covMatrix.assign(1, 3, 0.0);
  EXPECT_EQ(c.GetEnFromChannel(1, 0, &e, &e, true), -102);
}

TEST(EnergyConversion, WidthsUseTheLocalSlope) {
  CCalEn c(15);
  c.SetCalCoeff(2, 0.1, 0.5, 0.001, 1e-4, 1e-6);
  const double ch = 1000, uch = 0.2, w = 4, uw = 0.1;
  // Slope at channel 1000: 0.5 + 0.2 = 0.7 keV per channel, so a width of 4 channels becomes 2.8
  // keV.
  const double k = 0.5 + 2 * 1e-4 * ch;
  // Four independent terms: the width's own uncertainty (0.07), the channel's, and those of c1
  // (0.004) and c2 (0.008). The offset's 0.1 does not enter, because a slope does not depend on
  // it.
  const double var = k * k * uw * uw + std::pow(2 * 1e-4 * w * uch, 2) + std::pow(w * 0.001, 2) +
                     std::pow(2 * ch * w * 1e-6, 2);
  double v = 0, u = 0;
  ASSERT_EQ(c.GetFwhmEnFromFwhmChannel(ch, uch, w, uw, &v, &u), 0);
  EXPECT_DOUBLE_EQ(v, w * k);
  EXPECT_NEAR(u, std::sqrt(var), 1e-14);
  // A FWTM in channels converts to keV by the same slope.
  ASSERT_EQ(c.GetFwtmEnFromFwtmChannel(ch, uch, w, uw, &v, &u), 0);
  EXPECT_DOUBLE_EQ(v, w * k);
  EXPECT_NEAR(u, std::sqrt(var), 1e-14);
  EXPECT_EQ(c.GetFwhmEnFromFwhmChannel(ch, uch, w, uw, &v, nullptr), 0);
  EXPECT_EQ(c.GetFwhmEnFromFwhmChannel(ch, uch, w, uw, nullptr, &u), -102);
  EXPECT_EQ(c.GetFwtmEnFromFwtmChannel(ch, uch, w, uw, nullptr, &u), -102);
}

// Largest energy a photon can hand to an electron, reached when it scatters straight back. At
// 661.657 keV the ratio 2e / kMe is 2.59, which leaves e · (1 - 1 / 3.59), about 477.3.
double Edge(double e) { return e * (1 - 1 / (1 + 2 * e / kMe)); }

TEST(ArtefactLines, EnergiesAndPropagatedUncertainties) {
  double v = 0, u = 0;
  ASSERT_EQ(CCalEn::GetComptonEdge(661.657, 1.0, &v, &u), 0);
  EXPECT_NEAR(v, 477.334, 5e-4);
  // dEc/dE by a central difference.
  const double h = 1e-4;
  const double slope = (Edge(661.657 + h) - Edge(661.657 - h)) / (2 * h);
  EXPECT_NEAR(slope, 0.922, 5e-4);
  // The line's uncertainty is 1.0 here, so the result is the derivative itself; the call with 0.25
  // shows that it scales.
  EXPECT_NEAR(u, slope, 1e-7);
  ASSERT_EQ(CCalEn::GetComptonEdge(661.657, 0.25, &v, &u), 0);
  EXPECT_NEAR(u, 0.25 * slope, 1e-7);

  ASSERT_EQ(CCalEn::GetBackScatterPeak(661.657, 1.0, &v, &u), 0);
  // The backscatter peak is what the edge leaves over, 661.657 - 477.334, so its derivative is 1 -
  // slope.
  EXPECT_NEAR(v, 184.323, 5e-4);
  EXPECT_NEAR(u, 1 - slope, 1e-7);

  for (double e : {0.0, -10.0}) {
    // Markers: an energy of zero or below must overwrite both outputs with 0, and the status stays
    // 0.
    v = u = 9;
    EXPECT_EQ(CCalEn::GetComptonEdge(e, 1, &v, &u), 0);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(u, 0.0);
    v = u = 9;
    EXPECT_EQ(CCalEn::GetBackScatterPeak(e, 1, &v, &u), 0);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(u, 0.0);
  }

  struct Line {
    int (*fn)(double, double, double*, double*);
    double e, value, unc;
  };
  // Escape lines lose 511 or 1022 keV and keep the uncertainty; they exist only above 1022 keV, so
  // 1022.0 gives 0 and 1022.1 gives 511.1. Sum lines multiply energy and uncertainty alike: three
  // times 100 ± 0.3 is 300 ± 0.9.
  const Line lines[] = {
      {CCalEn::getEscape1, 1332.492, 821.492, 0.3}, {CCalEn::getEscape2, 1332.492, 310.492, 0.3},
      {CCalEn::getEscape1, 1022.0, 0, 0},          {CCalEn::getEscape1, 1022.1, 511.1, 0.3},
      {CCalEn::getEscape2, 2614.5, 1592.5, 0.3},   {CCalEn::getEscape2, 900, 0, 0},
      {CCalEn::getSum2Peak, 661.657, 1323.314, 0.6}, {CCalEn::getSum3Peak, 100, 300, 0.9},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(l.e);
    v = u = -1;
    EXPECT_EQ(l.fn(l.e, 0.3, &v, &u), 0);
    EXPECT_NEAR(v, l.value, 1e-9);
    EXPECT_NEAR(u, l.unc, 1e-12);
    // The uncertainty may be left out, the value may not.
    EXPECT_EQ(l.fn(l.e, 0.3, &v, nullptr), 0);
    EXPECT_EQ(l.fn(l.e, 0.3, nullptr, &u), -102);
  }
}

TEST(ArtefactLines, KXrayEscape) {
  // Mean of two line energies weighted by 0.5758 and 0.2965, about 9.876 keV. The escape peak lies
  // that far below the line, near 112.18 for 122.06.
  const double kAlphaGe = (0.5758 * 9.8864 + 0.2965 * 9.8553) / (0.5758 + 0.2965);
  double v = -1, u = -1;
  ASSERT_EQ(CCalEn::getxRayEscapeK(122.06, 0.2, "Ge", &v, &u), 0);
  EXPECT_NEAR(v, 122.06 - kAlphaGe, 1e-9);
  EXPECT_EQ(u, 0.2);
  // The symbol is matched whatever its case.
  ASSERT_EQ(CCalEn::getxRayEscapeK(122.06, 0.2, "ge", &v, nullptr), 0);
  EXPECT_NEAR(v, 122.06 - kAlphaGe, 1e-9);
  // Iodine for a NaI crystal.
  ASSERT_EQ(CCalEn::getxRayEscapeK(59.54, 0.1, "I", &v, &u), 0);
  // 53 is the atomic number of iodine.
  EXPECT_NEAR(v, 59.54 - getXrayKAlphaLine(53), 1e-12);

  // A known element without enough energy, an unknown symbol and hydrogen all give zeros with
  // status 0, whereas an empty or null symbol is an error, -14.
  for (const char* symbol : {"Ge", "Xx", "H"}) {
    v = u = -1;
    EXPECT_EQ(CCalEn::getxRayEscapeK(10.0, 0.2, symbol, &v, &u), 0) << symbol;  // below the Ge edge
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(u, 0.0);
  }
  EXPECT_EQ(CCalEn::getxRayEscapeK(100, 0.2, "", &v, &u), -14);
  EXPECT_EQ(CCalEn::getxRayEscapeK(100, 0.2, nullptr, &v, &u), -14);
  v = u = 5;
  // Here the error status comes with cleared outputs: the 5s set before the call must be gone.
  EXPECT_EQ(CCalEn::getxRayEscapeL(100, 0.2, "Ge", &v, &u), -25);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(u, 0.0);
}

}  // namespace
