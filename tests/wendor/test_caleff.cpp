/*
 * Checks the efficiency calibration by comparing it with curves whose coefficients are known
 * beforehand. The model is a polynomial in ln E that gives the logarithm of the efficiency, either
 * one curve or a low and a high one joined at a crossover point. A test adds points, sets model,
 * degrees and crossover, runs DoEffCalib, then reads the public members or asks GetEffFromEn for a
 * value and its uncertainty. LogPoly supplies exact efficiencies, and Propagated works out the
 * expected uncertainty numerically from the same object's covariance. Refusals are told apart by
 * their negative status codes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "caleff.h"

namespace {

// Sums ascending coefficients over powers of ln e. The result is the logarithm of the efficiency,
// so callers take exp of it, and e must be above zero.
double LogPoly(const std::vector<double>& a, double e) {
  const double l = std::log(e);
  double p = 0, power = 1;
  for (double c : a) {
    p += c * power;
    power *= l;
  }
  return p;
}

// Kept in ascending order, so that an index here is also the index of the point in a calibration
// filled from this array. The crossover checks count on that.
const double kEnergies[] = {59.5, 88.0, 122.1, 244.7, 344.3, 661.7, 1173.2, 1332.5, 1836.1, 2614.5};

// A fresh object reports a low-curve degree of 0, a value its setter cannot store, because the
// setters clamp to 1..9 for the main degree and 1..4 for the low curve.
TEST(EfficiencySettings, ClampsAndRequiredPointers) {
  CCalEff c;
  int v = 0;
  EXPECT_EQ(c.GetCalPolyDegree(&v), 0);
  EXPECT_EQ(v, 4);
  EXPECT_EQ(c.GetCalMethod(&v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(c.GetCalFitCurveModel(&v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(c.GetCalPolyDegreeLowCurve(&v), 0);
  EXPECT_EQ(v, 0);
  const std::pair<int, int> degrees[] = {{0, 1}, {12, 9}, {5, 5}, {-3, 1}};
  for (const auto& d : degrees) {
    c.SetCalPolyDegree(d.first);
    EXPECT_EQ(c.polyDegree, d.second);
  }
  c.SetCalPolyDegreeLowCurve(7);
  EXPECT_EQ(c.lowCurveDegree, 4);
  c.SetCalPolyDegreeLowCurve(0);
  EXPECT_EQ(c.lowCurveDegree, 1);
  // Unlike the degrees, the method is stored as given, without a clamp.
  c.SetCalMethod(7);
  EXPECT_EQ(c.calMethod, 7);
  EXPECT_EQ(c.GetCalPolyDegree(nullptr), -102);
  EXPECT_EQ(c.GetCalPolyDegreeLowCurve(nullptr), -102);
  EXPECT_EQ(c.GetCalMethod(nullptr), -102);
  EXPECT_EQ(c.GetCalFitCurveModel(nullptr), -102);
  EXPECT_EQ(c.GetCalCrossoverPointValue(nullptr), -102);

  // Coefficient slots: low set 0..4, high set 5..9; values then uncertainties.
  c.SetCalCoeff(1, 2, 3, 4, 5, 0.1, 0.2, 0.3, 0.4, 0.5);
  c.SetCalCoeffH(6, 7, 8, 9, 10, 0.6, 0.7, 0.8, 0.9, 1.0);
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(c.coeff[k], k + 1.0);
    // Needs the tolerant comparison: 0.1 * 3 in doubles is not exactly the literal 0.3.
    EXPECT_DOUBLE_EQ(c.coeffUnc[k], 0.1 * (k + 1));
  }
  // Starting from zeros shows which outputs were written: a null pointer skips its slot, so a[2]
  // keeps its 0 although the stored value is 8.
  double a[5] = {}, u[5] = {};
  EXPECT_EQ(c.GetCalCoeffH(&a[0], &a[1], nullptr, &a[3], &a[4], &u[0], nullptr, nullptr, &u[3], &u[4]), 0);
  EXPECT_EQ(a[0], 6);
  EXPECT_EQ(a[2], 0);  // not asked for
  EXPECT_EQ(a[4], 10);
  EXPECT_EQ(u[3], 0.9);
}

TEST(EfficiencyEvaluation, RefusalsAndConstantCurve) {
  CCalEff c;
  double e = 0, u = 0;
  EXPECT_EQ(c.GetEffFromEn(661.7, 1, &e, &u, true), -25);  // all coefficients 0
  // The coefficients are still all 0 here, so -14 rather than -25 shows that the energy is checked
  // before the coefficients.
  EXPECT_EQ(c.GetEffFromEn(0, 1, &e, &u, true), -14);
  EXPECT_EQ(c.GetEffFromEn(-5, 1, &e, &u, true), -14);
  // With only the constant term the efficiency is exp(ln 0.01) = 0.01 at every energy. The curve
  // has no slope, so even an energy uncertainty of 5 adds nothing to u.
  c.SetCalCoeff(std::log(0.01), 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(c.GetEffFromEn(100, 1, nullptr, &u, true), -102);
  for (double en : {30.0, 661.7, 3000.0}) {
    ASSERT_EQ(c.GetEffFromEn(en, 5.0, &e, &u, false), 0);
    EXPECT_NEAR(e, 0.01, 1e-15);
    EXPECT_EQ(u, 0.0);
  }
}

TEST(EfficiencyPoints, ClosestPointIndex) {
  CCalEff c;
  EXPECT_EQ(c.findClosestPointIndex(100, 0, 0), -1);  // no points
  // Added out of order, yet the expected indices below count the points by rising energy: 100 is
  // 0, 200 is 1 and 400 is 2.
  for (double e : {400.0, 100.0, 200.0}) c.AddPoint(e, 0, 0.01, 0, 1);
  // 300 lies equally far from 200 and 400, and the tie goes to the lower index. An energy beyond
  // either end takes the end point; an energy of 0 or less, or a range outside the points, gives
  // -1.
  const struct {
    double e;
    int first, last, index;
  } cases[] = {
      {300, 0, 2, 1}, {100, 0, 2, 0}, {190, 0, 2, 1}, {5000, 0, 2, 2}, {1, 0, 2, 0},
      {0, 0, 2, -1},  {-1, 0, 2, -1}, {300, -1, 2, -1}, {300, 0, 3, -1},
  };
  for (const auto& k : cases) EXPECT_EQ(c.findClosestPointIndex(k.e, k.first, k.last), k.index) << k.e;

  c.SetCalCrossoverPointValue(350);
  EXPECT_EQ(c.crossoverIndex, 0);  // one-curve model
  EXPECT_EQ(c.crossoverEnergy, 350);
  c.SetCalFitCurveModel(1);
  c.SetCalCrossoverPointValue(350);
  // 350 is 50 away from 400 but 150 away from 200, so the two-curve model picks index 2. The
  // energy itself is kept as set and not moved to the point.
  EXPECT_EQ(c.crossoverIndex, 2);
  double v = 0;
  EXPECT_EQ(c.GetCalCrossoverPointValue(&v), 0);
  EXPECT_EQ(v, 350);
}

TEST(EfficiencyFit, PointCountAndCrossoverChecks) {
  // Builds a calibration from the first n energies with falling, positive efficiencies, so each
  // one has a logarithm. A low degree of 0 skips the setter, which would otherwise raise it to 1.
  auto make = [](int n, int model, int high, int low) {
    CCalEff c;
    for (int i = 0; i < n; ++i) c.AddPoint(kEnergies[i], 0, 0.05 / (1 + i), 0, 1);
    c.SetCalFitCurveModel(model);
    c.SetCalPolyDegree(high);
    if (low > 0) c.SetCalPolyDegreeLowCurve(low);
    return c;
  };
  CCalEff empty;
  EXPECT_EQ(empty.DoEffCalib(), -24);

  CCalEff five = make(5, 0, 4, 0);
  EXPECT_EQ(five.DoEffCalib(), -24);  // degree 4 needs six points
  CCalEff six = make(6, 0, 4, 0);
  EXPECT_EQ(six.DoEffCalib(), 0);
  EXPECT_EQ(six.nCoeff, 5);

  // Two curves of degree 1 each on five points: the crossover must be the third point.
  const struct {
    // Counting the crossover point on both sides, index 2 leaves three points for each line. Index
    // 1 leaves only two below and index 3 only two above, which is too few.
    double crossover;
    int status;
  } crossings[] = {{kEnergies[2], 0}, {kEnergies[1], -25}, {kEnergies[3], -25}, {0, -25}};
  for (const auto& k : crossings) {
    CCalEff c = make(5, 1, 1, 1);
    c.SetCalCrossoverPointValue(k.crossover);
    EXPECT_EQ(c.DoEffCalib(), k.status) << k.crossover;
    // Two coefficients per line make 4, and the count is already set when the crossover is
    // refused.
    EXPECT_EQ(c.nCoeff, 4);
  }
  CCalEff fresh = make(5, 1, 4, 0);  // degrees 4 and 0: nCoeff 6
  fresh.SetCalCrossoverPointValue(kEnergies[2]);
  // The crossover sits at the accepted third point, so this refusal comes from the total: five
  // points cannot carry 5 + 1 coefficients.
  EXPECT_EQ(fresh.DoEffCalib(), -24);

  // Method 3 is refused after the point checks, before the coefficients are cleared.
  CCalEff method = make(6, 0, 2, 0);
  // Non-zero coefficients make it visible whether a refused run has cleared them.
  method.SetCalCoeff(1, 2, 3, 4, 5, 0, 0, 0, 0, 0);
  // ExecuteEffCalib takes the method as an argument, while DoEffCalib below uses the stored one.
  // Both must refuse it alike.
  EXPECT_EQ(method.ExecuteEffCalib(3), -25);
  EXPECT_EQ(method.coeff[4], 5.0);
  method.SetCalMethod(3);
  EXPECT_EQ(method.DoEffCalib(), -25);
  CCalEff tooFewForMethod = make(2, 0, 2, 0);
  // Both faults are present, two points for degree 2 and method 3; -24 shows that the point count
  // is looked at first.
  EXPECT_EQ(tooFewForMethod.ExecuteEffCalib(3), -24);

  // A point without a logarithm is refused rather than fitted as NaN.
  CCalEff zero = make(6, 0, 2, 0);
  zero.AddPoint(700, 0, 0.0, 0, 1);
  // Seven points are plenty for degree 2, so the status can only come from the zero efficiency.
  EXPECT_EQ(zero.DoEffCalib(), -25);
}

// Two curves keep five coefficients each, so a high-curve degree above 4
// cannot be stored and is refused.
TEST(EfficiencyFit, TwoCurveDegreeAboveFourIsRefused) {
  // With the crossover at index 2 the high side has eight points, enough even for the seven
  // coefficients of degree 6. What stops degree 5 is storage: it needs six coefficients and slots
  // 5..9 hold five.
  for (int degree : {4, 5, 6}) {
    CCalEff c;
    for (int i = 0; i < 10; ++i) c.AddPoint(kEnergies[i], 0, 0.05 / (1 + i), 0, 1);
    c.SetCalFitCurveModel(1);
    c.SetCalPolyDegree(degree);
    c.SetCalPolyDegreeLowCurve(1);
    c.SetCalCrossoverPointValue(kEnergies[2]);
    SCOPED_TRACE(degree);
    const int status = c.DoEffCalib();
    if (degree <= 4) {
      EXPECT_EQ(status, 0);
    } else {
      EXPECT_EQ(status, -25);
    }
  }
}

TEST(EfficiencyFit, RecoversExactLogPolynomial) {
  const std::vector<double> a = {-4.5, 1.1, -0.12, 0.0035};
  CCalEff c;
  for (double e : kEnergies) c.AddPoint(e, 0.1, std::exp(LogPoly(a, e)), 0.01 * std::exp(LogPoly(a, e)), 1);
  c.SetCalPolyDegree(3);
  // The same object is fitted twice. The points lie exactly on the curve, so weighting must not
  // change the result, and nothing from the first run may leak into the second.
  for (bool weighted : {false, true}) {
    c.SetWeightWithUnc(weighted);
    ASSERT_EQ(c.DoEffCalib(), 0);
    // The tolerance is relative for coefficients above 1 in size and a flat 1e-7 for smaller ones
    // such as 0.0035.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(c.coeff[k], a[k], 1e-7 * std::max(1.0, std::fabs(a[k]))) << k;
    for (int k = 4; k < 10; ++k) EXPECT_EQ(c.coeff[k], 0.0);
    EXPECT_NEAR(c.r2, 1.0, 1e-10);
    EXPECT_NEAR(c.chi2, 0.0, 1e-12);
    EXPECT_EQ(c.nCoeff, 4);
    double eff = 0;
    ASSERT_EQ(c.GetEffFromEn(500, 0, &eff, nullptr, false), 0);
    EXPECT_NEAR(eff, std::exp(LogPoly(a, 500)), 1e-9 * eff);
  }

  // Levenberg-Marquardt on the efficiencies themselves.
  const std::vector<double> b = {-4.5, 1.1, -0.12};
  CCalEff lm;
  for (double e : kEnergies) lm.AddPoint(e, 0, std::exp(LogPoly(b, e)), 0.01 * std::exp(LogPoly(b, e)), 1);
  lm.SetCalPolyDegree(2);
  lm.SetWeightWithUnc(true);
  lm.SetCalMethod(2);
  ASSERT_EQ(lm.DoEffCalib(), 0);
  // An iterative fit stops near the minimum, so the curve is compared at the points to 0.1 percent
  // instead of coefficient by coefficient.
  for (double e : kEnergies) {
    double eff = 0;
    ASSERT_EQ(lm.GetEffFromEn(e, 0, &eff, nullptr, false), 0);
    EXPECT_NEAR(eff, std::exp(LogPoly(b, e)), 1e-3 * eff) << e;
  }
}

TEST(EfficiencyFit, TwoCurvesMeetAtTheCrossover) {
  const std::vector<double> low = {-9.0, 2.2, -0.2};
  const std::vector<double> highRest = {-0.9, 0.01};
  const double lc = std::log(kEnergies[4]);
  // High curve chosen to pass through the low curve at the crossover point.
  const double h0 = LogPoly(low, kEnergies[4]) - highRest[0] * lc - highRest[1] * lc * lc;
  // h0 is solved from low(lc) = h0 + h1·lc + h2·lc², so the point at index 4 lies on both curves
  // and either side can fit it exactly.
  const std::vector<double> high = {h0, highRest[0], highRest[1]};
  CCalEff c;
  for (int i = 0; i < 10; ++i) {
    const double e = kEnergies[i];
    const double p = i <= 4 ? LogPoly(low, e) : LogPoly(high, e);
    c.AddPoint(e, 0, std::exp(p), 0, 1);
  }
  c.SetCalFitCurveModel(1);
  c.SetCalPolyDegree(2);
  c.SetCalPolyDegreeLowCurve(2);
  // 20 keV above the point on purpose: 364.3 is still nearest to 344.3, so the index must come out
  // as 4.
  c.SetCalCrossoverPointValue(kEnergies[4] + 20);
  ASSERT_EQ(c.DoEffCalib(), 0);
  EXPECT_EQ(c.crossoverIndex, 4);
  EXPECT_EQ(c.nCoeff, 6);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(c.coeff[k], low[k], 1e-7 * std::fabs(low[k]));
    // The high curve starts at slot 5 whatever the low degree is, so slots 3 and 8 stay 0 for two
    // curves of degree 2.
    EXPECT_NEAR(c.coeff[5 + k], high[k], 1e-7 * std::fabs(high[k]));
  }
  EXPECT_EQ(c.coeff[3], 0.0);
  EXPECT_EQ(c.coeff[8], 0.0);
  EXPECT_NEAR(c.r2, 1.0, 1e-10);
  double eff = 0;
  ASSERT_EQ(c.GetEffFromEn(100, 0, &eff, nullptr, true), 0);
  EXPECT_NEAR(eff, std::exp(LogPoly(low, 100)), 1e-8 * eff);
  ASSERT_EQ(c.GetEffFromEn(2000, 0, &eff, nullptr, true), 0);
  EXPECT_NEAR(eff, std::exp(LogPoly(high, 2000)), 1e-8 * eff);
}

// σ² = (∂ε/∂E·uE)² + gᵀ C g with g = ∂ε/∂a, both by central differences.
double Propagated(CCalEff& c, int firstSlot, int terms, const NRmatrix<double>& cov, double e,
                  double ue) {
  // Plain curve value: no energy uncertainty and no covariance, so the uncertainty code under test
  // plays no part in the expected number.
  auto eval = [&](double energy) {
    double v = 0;
    EXPECT_EQ(c.GetEffFromEn(energy, 0, &v, nullptr, false), 0);
    return v;
  };
  const double he = 1e-4 * e;
  const double dE = (eval(e + he) - eval(e - he)) / (2 * he);
  std::vector<double> g(static_cast<std::size_t>(terms));
  for (int k = 0; k < terms; ++k) {
    // The coefficient is changed inside the caller's object and put back before the next one, so
    // each derivative moves one coefficient only. The matrix is indexed from 0 even when firstSlot
    // is 5.
    const double keep = c.coeff[firstSlot + k];
    const double h = 1e-6;
    c.coeff[firstSlot + k] = keep + h;
    const double up = eval(e);
    c.coeff[firstSlot + k] = keep - h;
    const double down = eval(e);
    c.coeff[firstSlot + k] = keep;
    g[static_cast<std::size_t>(k)] = (up - down) / (2 * h);
  }
  double var = dE * dE * ue * ue;
  for (int i = 0; i < terms; ++i)
    for (int j = 0; j < terms; ++j) var += g[static_cast<std::size_t>(i)] * g[static_cast<std::size_t>(j)] * cov[i][j];
  return std::sqrt(var);
}

TEST(EfficiencyUncertainty, NoisyFitMatchesFirstOrderPropagation) {
  const std::vector<double> a = {-4.5, 1.1, -0.12, 0.0035};
  const double noise[] = {0.02, -0.015, 0.01, -0.03, 0.012, -0.008, 0.025, -0.02, 0.004, -0.01};
  CCalEff c;
  for (int i = 0; i < 10; ++i) {
    const double eff = std::exp(LogPoly(a, kEnergies[i])) * (1 + noise[i]);
    c.AddPoint(kEnergies[i], 0, eff, 0.015 * eff, 1 + 0.1 * i);
  }
  c.SetCalPolyDegree(3);
  c.SetWeightWithUnc(true);
  ASSERT_EQ(c.DoEffCalib(), 0);
  // Four coefficients cannot pass through ten scattered points, so some chi-square must remain and
  // R² must stay below 1.
  EXPECT_GT(c.chi2, 0.0);
  EXPECT_LT(c.r2, 1.0);
  for (double e : {80.0, 500.0, 2000.0}) {
    double eff = 0, u = 0;
    ASSERT_EQ(c.GetEffFromEn(e, 3.0, &eff, &u, true), 0);
    EXPECT_NEAR(u, Propagated(c, 0, 4, c.covMatrix, e, 3.0), 1e-5 * u) << e;
  }

  // Two curves: each side propagates through its own covariance.
  CCalEff two;
  for (int i = 0; i < 10; ++i) {
    const double eff = std::exp(LogPoly(a, kEnergies[i])) * (1 + noise[i]);
    two.AddPoint(kEnergies[i], 0, eff, 0.015 * eff, 1);
  }
  two.SetWeightWithUnc(true);
  two.SetCalFitCurveModel(1);
  two.SetCalPolyDegree(2);
  two.SetCalPolyDegreeLowCurve(1);
  two.SetCalCrossoverPointValue(kEnergies[4]);
  ASSERT_EQ(two.DoEffCalib(), 0);
  double eff = 0, u = 0;
  ASSERT_EQ(two.GetEffFromEn(150, 2.0, &eff, &u, true), 0);
  // 150 lies below the crossover at 344.3: a line, so two terms from slot 0 with the low curve's
  // own matrix. At 1500 the high curve uses three terms from slot 5 and covMatrix.
  EXPECT_NEAR(u, Propagated(two, 0, 2, two.lowCurveCovMatrix, 150, 2.0), 1e-5 * u);
  ASSERT_EQ(two.GetEffFromEn(1500, 2.0, &eff, &u, true), 0);
  EXPECT_NEAR(u, Propagated(two, 5, 3, two.covMatrix, 1500, 2.0), 1e-5 * u);
}

TEST(EfficiencyUncertainty, CovarianceSetByHand) {
  CCalEff c;
  const double u[5] = {0.3, 0.12, 0.02, 0.003, 0.0002};
  // Correlations are symmetric with ones on the diagonal; multiplied by u[i] * u[j] they give
  // covariances, so the diagonal becomes the squared uncertainties.
  const double rho[5][5] = {{1, -0.9, 0.8, -0.7, 0.6},
                            {-0.9, 1, -0.9, 0.8, -0.7},
                            {0.8, -0.9, 1, -0.9, 0.8},
                            {-0.7, 0.8, -0.9, 1, -0.9},
                            {0.6, -0.7, 0.8, -0.9, 1}};
  // Ten rows although only five are filled: a matrix larger than the curve is accepted and its
  // spare part stays zero.
  NRmatrix<double> cov(10, 10, 0.0);
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) cov[i][j] = rho[i][j] * u[i] * u[j];
  c.SetCalCoeff(-4.5, 1.1, -0.12, 0.0035, -0.0001, u[0], u[1], u[2], u[3], u[4]);
  ASSERT_EQ(c.SetCovMatrix(cov), 0);
  for (double e : {60.0, 661.7, 2500.0}) {
    double eff = 0, unc = 0;
    ASSERT_EQ(c.GetEffFromEn(e, 1.0, &eff, &unc, true), 0);
    EXPECT_NEAR(unc, Propagated(c, 0, 5, cov, e, 1.0), 1e-5 * unc) << e;
  }
  // A covariance smaller than the curve cannot be used.
  ASSERT_EQ(c.SetCovMatrix(NRmatrix<double>(2, 2, 0.0)), 0);
  double eff = 0, unc = 0;
  // The small matrix was accepted when set and is refused only on use. With the flag off it is not
  // consulted, and the same call succeeds.
  EXPECT_EQ(c.GetEffFromEn(100, 1.0, &eff, &unc, true), -102);
  EXPECT_EQ(c.GetEffFromEn(100, 1.0, &eff, &unc, false), 0);

  NRmatrix<double> low(3, 3, 0.5), out;
  EXPECT_EQ(c.SetCovMatrixLowCurve(low), 0);
  EXPECT_EQ(c.GetCovMatrixLowCurve(&out), 0);
  // The output started empty, so the getter must size it as well as fill it. A null output returns
  // 0 here, unlike the -102 of the scalar getters.
  EXPECT_EQ(out.nrows(), 3);
  EXPECT_EQ(out[2][2], 0.5);
  EXPECT_EQ(c.GetCovMatrixLowCurve(nullptr), 0);
}

}  // namespace
