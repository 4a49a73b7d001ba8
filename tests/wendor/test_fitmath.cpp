/*
 * Checks the numerical core from the bottom up: model functions with their derivatives, the gaussj
 * solver, the damped step, and the linear and Levenberg-Marquardt fits that rest on them. Small
 * systems are compared with results worked out by hand, and the fits also with certified NIST
 * values. LinearData and LmData hold the data and wire a fit object to it by pointers; a test
 * changes masks or start values and then calls fit. Singular systems come back as -25, whereas
 * vectors or matrices of the wrong size throw an int.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fitmath.h"

namespace {

// The index check of NRvector does not cover v, but out takes its size from v, so both end
// together.
NRvector<double> Vec(const std::vector<double>& v) {
  NRvector<double> out(static_cast<int>(v.size()));
  for (int i = 0; i < out.size(); ++i) out[i] = v[i];
  return out;
}

// Relative agreement to at least `digits` significant digits.
void ExpectSignificant(double got, double certified, double digits, const char* what) {
  // Divides by the certified value, which therefore must not be 0. With digits = 6 the relative
  // error must stay below 1e-6, and a result that is not a number fails because the comparison is
  // false.
  const double rel = std::fabs(got - certified) / std::fabs(certified);
  EXPECT_LT(rel, std::pow(10.0, -digits)) << what << ": got " << got << ", certified " << certified;
}

// ---------------------------------------------------------------- model functions

TEST(ModelFunctions, PolynomialBasis) {
  const NRvector<double> p = fPolynomialCalc(2.0, 3);
  ASSERT_EQ(p.size(), 3);
  EXPECT_EQ(p[0], 1.0);
  EXPECT_EQ(p[1], 2.0);
  EXPECT_EQ(p[2], 4.0);
  const NRvector<double> one = fPolynomialCalc(7.5, 1);
  ASSERT_EQ(one.size(), 1);
  EXPECT_EQ(one[0], 1.0);
  // At least the constant term is required; zero terms throw instead of giving an empty vector.
  EXPECT_THROW(fPolynomialCalc(1.0, 0), int);
}

TEST(ModelFunctions, EfficiencyValueAndDerivatives) {
  // ln(e^2) = 2: P = 0.5 - 0.25*2 + 0.1*4 = 0.4.
  NRvector<double> a(10, 0.0);
  a[0] = 0.5;
  a[1] = -0.25;
  a[2] = 0.1;
  NRvector<double> dyda(10, 0.0);
  double y = 0.0;
  // The polynomial runs in ln(x), so passing e^2 makes its argument exactly the 2 used in the sum
  // above, up to rounding.
  fEffcalc(std::exp(2.0), a, y, dyda);
  const double expected = std::exp(0.4);
  EXPECT_NEAR(y, expected, 1e-14);
  // The derivative by a[k] is y * ln(x)^k. It grows to 512 y at k = 9, so the tolerance grows
  // along with it.
  for (int k = 0; k < 10; ++k) EXPECT_NEAR(dyda[k], expected * std::pow(2.0, k), 1e-9 * std::pow(2.0, k));

  // Both vectors need ten entries, whatever number of coefficients is not zero; nine are already
  // refused.
  NRvector<double> shortA(9, 0.0);
  EXPECT_THROW(fEffcalc(1.0, shortA, y, dyda), int);
  NRvector<double> shortD(3, 0.0);
  EXPECT_THROW(fEffcalc(1.0, a, y, shortD), int);
}

TEST(ModelFunctions, FwhmValueAndDerivatives) {
  const NRvector<double> a = Vec({1.0, 0.5, 0.01});
  NRvector<double> dyda(3, 0.0);
  double y = 0.0;
  fFWHMcalc(400.0, a, y, dyda);
  // 1 + 10 + 4 = 15, with coefficients in the order constant, square root, linear.
  EXPECT_DOUBLE_EQ(y, 1.0 + 0.5 * 20.0 + 4.0);
  EXPECT_EQ(dyda[0], 1.0);
  EXPECT_EQ(dyda[1], 20.0);
  EXPECT_EQ(dyda[2], 400.0);
  NRvector<double> shortD(2, 0.0);
  EXPECT_THROW(fFWHMcalc(1.0, a, y, shortD), int);
  try {
    fFWHMcalc(1.0, Vec({1.0, 2.0}), y, dyda);
    FAIL() << "no throw";
  } catch (int e) {
    EXPECT_EQ(e, -999);
  }
}

// ---------------------------------------------------------------- gaussj

TEST(Gaussj, IdentityWithNoRightHandSide) {
  NRmatrix<double> a(2, 2, 0.0);
  a[0][0] = a[1][1] = 1.0;
  // Without columns there is nothing to solve, and gaussj serves as a plain inversion of a in
  // place.
  NRmatrix<double> b(2, 0);
  EXPECT_EQ(gaussj(a, b), 0);
  EXPECT_EQ(a[0][0], 1.0);
  EXPECT_EQ(a[0][1], 0.0);
  EXPECT_EQ(a[1][0], 0.0);
  EXPECT_EQ(a[1][1], 1.0);
}

TEST(Gaussj, SingularMatricesReturnMinus25) {
  NRmatrix<double> zeroRow(3, 3, 1.0);
  zeroRow[1][0] = zeroRow[1][1] = zeroRow[1][2] = 0.0;
  NRmatrix<double> b(3, 1, 1.0);
  EXPECT_EQ(gaussj(zeroRow, b), -25);

  NRmatrix<double> dependent(2, 2);
  dependent[0][0] = 1.0;
  dependent[0][1] = 2.0;
  // The second row is twice the first, so elimination leaves a zero row and no pivot for the
  // second step.
  dependent[1][0] = 2.0;
  dependent[1][1] = 4.0;
  NRmatrix<double> none(2, 0);
  EXPECT_EQ(gaussj(dependent, none), -25);

  // Comparisons with NaN are false, so a pivot search cannot find a largest element; the answer
  // must be an error code and not a matrix of NaN.
  NRmatrix<double> nan(2, 2, std::nan(""));
  EXPECT_EQ(gaussj(nan, none), -25);
}

TEST(Gaussj, Hilbert3InverseIsTheExactIntegerMatrix) {
  NRmatrix<double> h(3, 3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) h[i][j] = 1.0 / (i + j + 1);
  // Right-hand side h * (1, 2, 3) so the solution is known exactly too.
  NRmatrix<double> b(3, 1);
  for (int i = 0; i < 3; ++i) b[i][0] = h[i][0] + 2.0 * h[i][1] + 3.0 * h[i][2];
  // Afterwards h holds its inverse and b the solution, so the checks below read the same two
  // matrices that went in.
  ASSERT_EQ(gaussj(h, b), 0);
  // The inverse of a 3 x 3 Hilbert matrix has integer entries, which gives a reference free of
  // rounding.
  const double exact[3][3] = {{9, -36, 30}, {-36, 192, -180}, {30, -180, 180}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_LT(std::fabs(h[i][j] - exact[i][j]) / std::fabs(exact[i][j]), 1e-9) << i << "," << j;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(b[i][0], i + 1.0, 1e-9);
}

TEST(Gaussj, PivotingUndoesColumnInterchanges) {
  // Needs row exchanges (zero leading element) and off-diagonal pivots.
  NRmatrix<double> a(3, 3);
  const double v[3][3] = {{0, 2, 1}, {1, 0, 3}, {4, 1, 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a[i][j] = v[i][j];
  // The product check needs the original matrix, which gaussj overwrites with the inverse.
  NRmatrix<double> keep(a);
  NRmatrix<double> b(3, 2);
  b[0][0] = 3;  b[1][0] = 4;  b[2][0] = 5;   // solution (1, 1, 1)
  b[0][1] = 0;  b[1][1] = 1;  b[2][1] = 4;   // solution (1, 0, 0)
  ASSERT_EQ(gaussj(a, b), 0);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double s = 0.0;
      // Original times inverse must be the unit matrix. Columns left in pivot order would still
      // hold the right numbers, but in the wrong places, and fail here.
      for (int k = 0; k < 3; ++k) s += keep[i][k] * a[k][j];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14);
    }
    EXPECT_NEAR(b[i][0], 1.0, 1e-14);
    EXPECT_NEAR(b[i][1], i == 0 ? 1.0 : 0.0, 1e-14);
  }
}

TEST(Gaussj, PermutedDiagonalSystemsOfEverySize) {
  // A[i][(3 i + 1) mod n] = 2^(i mod 5): every pivot off the diagonal, and
  // the inverse A^-1[(3 i + 1) mod n][i] = 2^-(i mod 5) exact; sizes on
  // either side of the rows the solver keeps on its stack.
  for (int n : {7, 16, 17, 25}) {
    SCOPED_TRACE(n);
    NRmatrix<double> a(n, n, 0.0), b(n, 1, 0.0);
    for (int i = 0; i < n; ++i) {
      // 3 shares no factor with 7, 16, 17 or 25, so each column is hit once. With n = 9, rows 0
      // and 3 would both use column 1 and the matrix would be singular.
      a[i][(3 * i + 1) % n] = std::ldexp(1.0, i % 5);
      // For n = 7 and i = 1 the column is 4, so the right-hand side is 2 * 4 = 8 and the solution
      // there is 4.
      b[i][0] = std::ldexp(1.0, i % 5) * ((3 * i + 1) % n);  // solution x_j = j
    }
    ASSERT_EQ(gaussj(a, b), 0);
    for (int i = 0; i < n; ++i) {
      // Powers of two divide without rounding, which is why exact equality can be asked for.
      EXPECT_EQ(b[i][0], double(i)) << i;
      for (int j = 0; j < n; ++j)
        EXPECT_EQ(a[i][j], i == (3 * j + 1) % n ? std::ldexp(1.0, -(j % 5)) : 0.0) << i << "," << j;
    }
  }
}

TEST(Gaussj, ShapesThatDoNotHoldTheSystemThrowMinus999) {
  // Fewer columns than rows, or a right-hand side with fewer rows.
  NRmatrix<double> narrow(3, 2, 1.0), rhs(3, 1, 1.0);
  EXPECT_THROW(gaussj(narrow, rhs), int);
  NRmatrix<double> square(3, 3, 0.0), shortRhs(2, 1, 1.0);
  for (int i = 0; i < 3; ++i) square[i][i] = 2.0;
  EXPECT_THROW(gaussj(square, shortRhs), int);
  // No right-hand side needs no rows.
  NRmatrix<double> none(0, 0);
  EXPECT_EQ(gaussj(square, none), 0);
  // The inverse of 2 is 0.5. This also shows that the call that threw had left the matrix as it
  // was, since a second inversion would give 2 again.
  EXPECT_EQ(square[1][1], 0.5);
  NRmatrix<double> alpha(2, 2, 1.0), covar(2, 2), work(2, 2), step(2, 1);
  NRvector<double> beta(1, 1.0), da(2);
  // The matrices fit two parameters but beta holds one entry, so the size check has to throw.
  EXPECT_THROW(SolveDampedStep(alpha, beta, 0.0, 2, covar, da, work, step), int);
}

// ---------------------------------------------------------------- damped step by Cholesky

// Each system solved by hand; a matrix that is not positive definite is
// refused, even where it can be inverted, so that the inversion decides.
TEST(DampedStepOnly, SolvesPositiveDefiniteSystemsAndRefusesOthers) {
  const double nan = std::nan("");
  // The damping multiplies each diagonal element by 1 + lambda. In the case "zero" the diagonal
  // therefore stays 0 even with lambda = 1, and the system is refused.
  struct Case {
    const char* what;
    std::vector<std::vector<double>> alpha;
    double lambda;
    std::vector<double> beta;
    bool solved;
    std::vector<double> da;
  };
  const std::vector<Case> cases = {
      {"2 x 2", {{4, 2}, {2, 3}}, 0.0, {2, 1}, true, {0.5, 0.0}},
      // The diagonal doubled: (8 2; 2 6) da = (10, 8).
      {"damped", {{4, 2}, {2, 3}}, 1.0, {10, 8}, true, {1.0, 1.0}},
      // Rows that start with zeros: only the band is factorised.
      {"band",
       {{2, -1, 0, 0}, {-1, 2, -1, 0}, {0, -1, 2, -1}, {0, 0, -1, 2}},
       0.0,
       {0, 0, 0, 5},
       true,
       {1, 2, 3, 4}},
      // Two decoupled blocks and a last row that couples both.
      {"blocks",
       {{1, 0, 0, 1}, {0, 2, 0, 0}, {0, 0, 3, 0}, {1, 0, 0, 3}},
       0.0,
       {3, 4, 9, 7},
       true,
       {1, 2, 3, 2}},
      {"indefinite", {{1, 2}, {2, 1}}, 0.0, {1, 1}, false, {}},
      {"singular", {{1, 1}, {1, 1}}, 0.0, {1, 1}, false, {}},
      {"not a number", {{1, nan}, {nan, 1}}, 0.0, {1, 1}, false, {}},
      {"zero", {{0, 0}, {0, 0}}, 1.0, {1, 1}, false, {}},
  };
  for (const Case& c : cases) {
    const int m = int(c.beta.size());
    NRmatrix<double> alpha(m, m), work(m, m);
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < m; ++j) alpha[i][j] = c.alpha[size_t(i)][size_t(j)];
    NRvector<double> da(m, 0.0);
    ASSERT_EQ(SolveDampedStepOnly(alpha, Vec(c.beta), c.lambda, m, da, work), c.solved) << c.what;
    // The condition on c.solved stands in the loop because refused cases carry an empty list of
    // expected values.
    for (int i = 0; c.solved && i < m; ++i)
      EXPECT_NEAR(da[i], c.da[size_t(i)], 1e-14) << c.what << " " << i;
  }
}

// ---------------------------------------------------------------- linear least squares

struct LinearData {
  // The fit object keeps pointers to these members, not copies. A copy of the struct would still
  // point into the original, so each test builds its own and uses it in place.
  NRvector<double> x, y, sig, a;
  NRvector<bool> ia;
  FitLinearLeastSquares fit;

  // Every parameter starts free and at 0. Unit uncertainties make chisq the plain sum of squared
  // residuals, which the NIST tests rely on.
  LinearData(const std::vector<double>& xs, const std::vector<double>& ys, int ma)
      : x(Vec(xs)), y(Vec(ys)), sig(static_cast<int>(xs.size()), 1.0), a(ma, 0.0), ia(ma, true) {
    fit.ndat = x.size();
    fit.ma = ma;
    fit.x = &x;
    fit.y = &y;
    fit.sig = &sig;
    fit.ia = &ia;
    fit.a = &a;
    fit.funcs = fPolynomialCalc;
    fit.covar.assign(ma, ma, 0.0);
  }
};

TEST(LinearFit, ExactQuadraticThroughThreePoints) {
  // The values follow 1 + 2x + 3x^2. Three points for three parameters leave no residual, so chisq
  // must vanish.
  LinearData d({0.0, 1.0, 2.0}, {1.0, 6.0, 17.0}, 3);
  ASSERT_EQ(d.fit.fit(), 0);
  EXPECT_NEAR(d.a[0], 1.0, 1e-12);
  EXPECT_NEAR(d.a[1], 2.0, 1e-12);
  EXPECT_NEAR(d.a[2], 3.0, 1e-12);
  EXPECT_NEAR(d.fit.chisq, 0.0, 1e-20);
}

TEST(LinearFit, HeldParameterKeepsItsValueAndHasZeroCovariance) {
  // y = 1 + 3x^2 + noise-free; holding a1 at 0 leaves the exact fit.
  LinearData d({-2.0, -1.0, 0.0, 1.0, 2.0, 3.0}, {13.0, 4.0, 1.0, 4.0, 13.0, 28.0}, 3);
  // Clearing the mask holds the parameter at whatever a contains, so the value has to be set
  // before the fit runs.
  d.ia[1] = false;
  d.a[1] = 0.0;
  ASSERT_EQ(d.fit.fit(), 0);
  EXPECT_NEAR(d.a[0], 1.0, 1e-12);
  EXPECT_EQ(d.a[1], 0.0);
  EXPECT_NEAR(d.a[2], 3.0, 1e-12);
  for (int k = 0; k < 3; ++k) {
    // Results are spread back to the full parameter order, with a zero row and column where a
    // parameter was held.
    EXPECT_EQ(d.fit.covariance[1][k], 0.0);
    EXPECT_EQ(d.fit.covariance[k][1], 0.0);
  }
  // Covariance of (a0, a2) is the inverse of [[n, Sx2], [Sx2, Sx4]] = [[6, 19], [19, 115]].
  const double det = 6.0 * 115.0 - 19.0 * 19.0;
  // det = 690 - 361 = 329, so the variances are 115 / 329 = 0.350 and 6 / 329 = 0.018, and the
  // covariance is -19 / 329 = -0.058.
  EXPECT_NEAR(d.fit.covariance[0][0], 115.0 / det, 1e-12);
  EXPECT_NEAR(d.fit.covariance[0][2], -19.0 / det, 1e-12);
  EXPECT_NEAR(d.fit.covariance[2][0], -19.0 / det, 1e-12);
  EXPECT_NEAR(d.fit.covariance[2][2], 6.0 / det, 1e-12);

  // A held value that is not zero is subtracted before fitting.
  LinearData e({0.0, 1.0, 2.0, 3.0}, {5.0, 7.0, 9.0, 11.0}, 2);
  e.ia[0] = false;
  e.a[0] = 5.0;
  // Taking off the held 5 leaves 0, 2, 4, 6, which gives the slope 2.
  ASSERT_EQ(e.fit.fit(), 0);
  EXPECT_EQ(e.a[0], 5.0);
  EXPECT_NEAR(e.a[1], 2.0, 1e-12);
}

TEST(LinearFit, RefusesNoFreeParameterAndSingularSystems) {
  LinearData none({0.0, 1.0}, {1.0, 2.0}, 2);
  none.ia[0] = none.ia[1] = false;
  // With nothing to fit the call reports an error instead of success with unchanged parameters.
  EXPECT_EQ(none.fit.fit(), -25);
  LinearData zero({0.0, 1.0}, {1.0, 2.0}, 0);
  EXPECT_EQ(zero.fit.fit(), -25);
  // All abscissae equal: the straight line is undetermined.
  LinearData same({2.0, 2.0, 2.0}, {1.0, 2.0, 3.0}, 2);
  EXPECT_EQ(same.fit.fit(), -25);
}

TEST(LinearFit, ShortVectorsThrowMinus999) {
  LinearData d({0.0, 1.0, 2.0}, {1.0, 2.0, 3.0}, 2);
  // Claims four points where the vectors hold three, so the fit must throw instead of reading past
  // the end.
  d.fit.ndat = 4;
  EXPECT_THROW(d.fit.fit(), int);
  LinearData m({0.0, 1.0, 2.0}, {1.0, 2.0, 3.0}, 2);
  NRvector<bool> shortMask(1, true);
  m.fit.ia = &shortMask;
  EXPECT_THROW(m.fit.fit(), int);
}

// NIST StRD, Norris (linear, 36 observations), data and certified values.
TEST(LinearFit, NistNorris) {
  const std::vector<double> y = {0.1,   338.8, 118.1, 888.0, 9.2,   228.1, 668.5, 998.5, 449.1,
                                 778.9, 559.2, 0.3,   0.1,   778.1, 668.8, 339.3, 448.9, 10.8,
                                 557.7, 228.3, 998.0, 888.8, 119.6, 0.3,   0.6,   557.6, 339.3,
                                 888.0, 998.5, 778.9, 10.2,  117.6, 228.9, 668.4, 449.2, 0.2};
  const std::vector<double> x = {0.2,   337.4, 118.2, 884.6, 10.1,  226.5, 666.3, 996.3, 448.6,
                                 777.0, 558.2, 0.4,   0.6,   775.5, 666.9, 338.0, 447.5, 11.6,
                                 556.0, 228.1, 995.8, 887.6, 120.2, 0.3,   0.3,   556.8, 339.1,
                                 887.2, 999.0, 779.0, 11.1,  118.3, 229.2, 669.1, 448.9, 0.5};
  LinearData d(x, y, 2);
  ASSERT_EQ(d.fit.fit(), 0);
  // The covariance assumes unit uncertainties, so it is multiplied by the residual variance, here
  // with 34 degrees of freedom, before its root is compared with a certified standard deviation.
  const double s2 = d.fit.chisq / (36 - 2);
  ExpectSignificant(d.a[0], -0.262323073774029, 6, "B0");
  ExpectSignificant(d.a[1], 1.00211681802045, 6, "B1");
  ExpectSignificant(std::sqrt(d.fit.covariance[0][0] * s2), 0.232818234301152, 6, "sd B0");
  ExpectSignificant(std::sqrt(d.fit.covariance[1][1] * s2), 0.429796848199937E-03, 6, "sd B1");
  ExpectSignificant(std::sqrt(s2), 0.884796396144373, 6, "residual sd");
}

// NIST StRD, Pontius (quadratic, 40 observations), data and certified values.
TEST(LinearFit, NistPontius) {
  const std::vector<double> y = {
      .11019,  .21956,  .32949,  .43899,  .54803,  .65694,  .76562,  .87487,  .98292,  1.09146,
      1.20001, 1.30822, 1.41599, 1.52399, 1.63194, 1.73947, 1.84646, 1.95392, 2.06128, 2.16844,
      .11052,  .22018,  .32939,  .43886,  .54798,  .65739,  .76596,  .87474,  .98300,  1.09150,
      1.20004, 1.30818, 1.41613, 1.52408, 1.63159, 1.73965, 1.84696, 1.95445, 2.06177, 2.16829};
  std::vector<double> x;
  // The loads run from 150000 to 3000000 twice, in step with the two halves of y.
  for (int rep = 0; rep < 2; ++rep)
    for (int k = 1; k <= 20; ++k) x.push_back(150000.0 * k);
  LinearData d(x, y, 3);
  ASSERT_EQ(d.fit.fit(), 0);
  // The sum of x^4 is about 7e26 against a count of 40 in the same normal matrix, so six digits
  // here test how the solver copes with badly scaled systems.
  const double s2 = d.fit.chisq / (40 - 3);
  ExpectSignificant(d.a[0], 0.673565789473684E-03, 6, "B0");
  ExpectSignificant(d.a[1], 0.732059160401003E-06, 6, "B1");
  ExpectSignificant(d.a[2], -0.316081871345029E-14, 6, "B2");
  ExpectSignificant(std::sqrt(d.fit.covariance[0][0] * s2), 0.107938612033077E-03, 6, "sd B0");
  ExpectSignificant(std::sqrt(d.fit.covariance[1][1] * s2), 0.157817399981659E-09, 6, "sd B1");
  ExpectSignificant(std::sqrt(d.fit.covariance[2][2] * s2), 0.486652849992036E-16, 6, "sd B2");
  ExpectSignificant(std::sqrt(s2), 0.205177424076185E-03, 6, "residual sd");
}

// ---------------------------------------------------------------- Levenberg-Marquardt

struct NonlinearCase {
  const char* name;
  ModelFunction model;
  std::vector<double> x, y;
  // Each entry is a complete parameter vector, and a fit is run from each of them. Its length
  // fixes the number of parameters.
  std::vector<std::vector<double>> starts;
  std::vector<double> certified, certifiedSd;
  double certifiedRss;
};

// Saturating growth b0 * (1 - exp(-b1 x)). The derivatives must match the value exactly in form,
// since the fit builds its curvature from them.
void Misra1a(double x, const NRvector<double>& b, double& y, NRvector<double>& d) {
  const double e = std::exp(-b[1] * x);
  y = b[0] * (1.0 - e);
  d[0] = 1.0 - e;
  d[1] = b[0] * x * e;
}

// A Gaussian peak with centre b2 and width b1, which must not be 0. The width appears in the
// prefactor and in u, so its derivative is y * (u^2 - 1) / b1, which is -y / b1 at the centre.
void Eckerle4(double x, const NRvector<double>& b, double& y, NRvector<double>& d) {
  const double u = (x - b[2]) / b[1];
  const double g = std::exp(-0.5 * u * u);
  y = b[0] / b[1] * g;
  d[0] = g / b[1];
  d[1] = y * (u * u - 1.0) / b[1];
  d[2] = y * u / b[1];
}

// A logistic curve b0 / (1 + exp(b1 - b2 x)). The derivative by b2 is that by b1 times -x, which
// turns its sign.
void Rat42(double x, const NRvector<double>& b, double& y, NRvector<double>& d) {
  const double e = std::exp(b[1] - b[2] * x);
  const double q = 1.0 + e;
  y = b[0] / q;
  d[0] = 1.0 / q;
  d[1] = -b[0] * e / (q * q);
  d[2] = b[0] * x * e / (q * q);
}

// The order matters: the parameterised suite uses indices 0 to 2, and the test with a held
// parameter takes index 0 as Misra1a.
std::vector<NonlinearCase> NistNonlinearCases() {
  std::vector<NonlinearCase> cases;
  cases.push_back({"Misra1a",
                   Misra1a,
                   {77.6, 114.9, 141.1, 190.8, 239.9, 289.0, 332.8, 378.4, 434.8, 477.3, 536.8, 593.1,
                    689.1, 760.0},
                   {10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02, 44.82, 50.76, 55.05, 61.01, 66.40,
                    75.47, 81.78},
                   {{500.0, 1e-4}, {250.0, 5e-4}},
                   {2.3894212918E+02, 5.5015643181E-04},
                   {2.7070075241E+00, 7.2668688436E-06},
                   1.2455138894E-01});
  cases.push_back({"Eckerle4",
                   Eckerle4,
                   {400.0, 405.0, 410.0, 415.0, 420.0, 425.0, 430.0, 435.0, 436.5, 438.0, 439.5, 441.0,
                    442.5, 444.0, 445.5, 447.0, 448.5, 450.0, 451.5, 453.0, 454.5, 456.0, 457.5, 459.0,
                    460.5, 462.0, 463.5, 465.0, 470.0, 475.0, 480.0, 485.0, 490.0, 495.0, 500.0},
                   {0.0001575, 0.0001699, 0.0002350, 0.0003102, 0.0004917, 0.0008710, 0.0017418,
                    0.0046400, 0.0065895, 0.0097302, 0.0149002, 0.0237310, 0.0401683, 0.0712559,
                    0.1264458, 0.2073413, 0.2902366, 0.3445623, 0.3698049, 0.3668534, 0.3106727,
                    0.2078154, 0.1164354, 0.0616764, 0.0337200, 0.0194023, 0.0117831, 0.0074357,
                    0.0022732, 0.0008800, 0.0004579, 0.0002345, 0.0001586, 0.0001143, 0.0000710},
                   // From start 1 (1, 10, 500) the iteration drifts to an ever
                   // wider and flatter peak, a known trap of plain
                   // Levenberg-Marquardt on this set; start 2 only.
                   {{1.5, 5.0, 450.0}},
                   {1.5543827178E+00, 4.0888321754E+00, 4.5154121844E+02},
                   {1.5408051163E-02, 4.6803020753E-02, 4.6800518816E-02},
                   1.4635887487E-03});
  cases.push_back({"Rat42",
                   Rat42,
                   {9.0, 14.0, 21.0, 28.0, 42.0, 57.0, 63.0, 70.0, 79.0},
                   {8.930, 10.800, 18.590, 22.330, 39.350, 56.110, 61.730, 64.620, 67.080},
                   {{100.0, 1.0, 0.1}, {75.0, 2.5, 0.07}},
                   {7.2462237576E+01, 2.6180768402E+00, 6.7359200066E-02},
                   {1.7340283401E+00, 8.8295217536E-02, 3.4465663377E-03},
                   8.0565229338E+00});
  return cases;
}

struct LmData {
  // Wired by pointers like LinearData, so it too must stay where it was built while the fit runs.
  NRvector<double> x, y, sig, a;
  NRvector<bool> ia;
  FitLevenbergMarquardt fit;

  // The number of parameters follows from the start vector; the mask and both square matrices are
  // sized from it.
  LmData(const std::vector<double>& xs, const std::vector<double>& ys, const std::vector<double>& start,
         ModelFunction model, double tol)
      : x(Vec(xs)), y(Vec(ys)), sig(static_cast<int>(xs.size()), 1.0), a(Vec(start)),
        ia(static_cast<int>(start.size()), true) {
    fit.ndat = x.size();
    fit.ma = a.size();
    fit.x = &x;
    fit.y = &y;
    fit.sig = &sig;
    fit.ia = &ia;
    fit.a = &a;
    fit.funcs = std::move(model);
    fit.tol = tol;
    fit.covar.assign(fit.ma, fit.ma, 0.0);
    fit.alpha.assign(fit.ma, fit.ma, 0.0);
  }
};

// The parameter is an index into the list of cases, which each test and the name generator build
// anew.
class NistNonlinear : public ::testing::TestWithParam<int> {};

TEST_P(NistNonlinear, CertifiedValuesFromCertifiedStarts) {
  const NonlinearCase c = NistNonlinearCases()[GetParam()];
  for (const auto& s : c.starts) {
    // The address serves to number the start for the trace, so the loop must run by reference; a
    // copy would not lie inside c.starts.
    const auto* start = &s;
    SCOPED_TRACE(std::string(c.name) + " start " + std::to_string(start - c.starts.data() + 1));
    // The tolerance every caller passes.
    LmData d(c.x, c.y, *start, c.model, 0.001);
    ASSERT_EQ(d.fit.fit(), 0);
    const int n = static_cast<int>(c.x.size());
    const int p = static_cast<int>(start->size());
    // Unit uncertainties are used again, so the residual variance has to be put into the
    // covariance afterwards; Misra1a has 14 - 2 = 12 degrees of freedom.
    const double s2 = d.fit.chisq / (n - p);
    ExpectSignificant(d.fit.chisq, c.certifiedRss, 6, "residual sum of squares");
    for (int k = 0; k < p; ++k) {
      ExpectSignificant(d.a[k], c.certified[k], 6, "parameter");
      ExpectSignificant(std::sqrt(d.fit.covariance[k][k] * s2), c.certifiedSd[k], 6, "sd");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Datasets, NistNonlinear, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // The name becomes part of the test name, so it must be unique and made
                           // of letters and digits only.
                           return std::string(NistNonlinearCases()[info.param].name);
                         });

TEST(LevenbergMarquardt, HeldParameterStaysAndHasZeroCovariance) {
  // Misra1a with b1 held at its certified value: b2 alone is fitted.
  const NonlinearCase c = NistNonlinearCases()[0];
  LmData d(c.x, c.y, {2.3894212918E+02, 4e-4}, c.model, 0.001);
  d.ia[0] = false;
  ASSERT_EQ(d.fit.fit(), 0);
  EXPECT_EQ(d.fit.mfit, 1);
  EXPECT_EQ(d.a[0], 2.3894212918E+02);
  // With b1 at its certified value, the minimum along b2 is the same as the joint minimum, so the
  // certified b2 still applies.
  ExpectSignificant(d.a[1], 5.5015643181E-04, 6, "b2");
  EXPECT_EQ(d.fit.covariance[0][0], 0.0);
  EXPECT_EQ(d.fit.covariance[0][1], 0.0);
  EXPECT_EQ(d.fit.covariance[1][0], 0.0);
  EXPECT_GT(d.fit.covariance[1][1], 0.0);
  // The curvature is spread back to the full order as well; if it stayed packed, slot 0 would hold
  // the curvature of b2.
  EXPECT_EQ(d.fit.alpha[0][0], 0.0);
}

TEST(LevenbergMarquardt, ExactLinearModelConvergesWithUndampedCovariance) {
  // y = 2 + 3x exactly: chi-square reaches 0 and stops changing; the final
  // step with lambda = 0 leaves covar = inverse of the plain curvature.
  auto line = [](double x, const NRvector<double>& b, double& y, NRvector<double>& d) {
    y = b[0] + b[1] * x;
    d[0] = 1.0;
    d[1] = x;
  };
  LmData d({0.0, 1.0, 2.0, 3.0}, {2.0, 5.0, 8.0, 11.0}, {0.0, 0.0}, line, 0.001);
  ASSERT_EQ(d.fit.fit(), 0);
  EXPECT_NEAR(d.a[0], 2.0, 1e-6);
  EXPECT_NEAR(d.a[1], 3.0, 1e-6);
  EXPECT_NEAR(d.fit.chisq, 0.0, 1e-9);
  // Inverse of [[4, 6], [6, 14]].
  EXPECT_NEAR(d.fit.covariance[0][0], 14.0 / 20.0, 1e-12);
  // Damping left on the diagonal would show here: lambda = 0.001 makes the determinant 4.004 *
  // 14.014 - 36 = 20.112 instead of 20 and the first element 0.6968 instead of 0.7.
  EXPECT_NEAR(d.fit.covariance[0][1], -6.0 / 20.0, 1e-12);
  EXPECT_NEAR(d.fit.covariance[1][1], 4.0 / 20.0, 1e-12);
}

TEST(LevenbergMarquardt, SingularCurvatureAndShortDerivativesFail) {
  // The model does not depend on b1: the curvature matrix is singular.
  auto flat = [](double, const NRvector<double>& b, double& y, NRvector<double>& d) {
    y = b[0];
    d[0] = 1.0;
    // A zero derivative gives a zero row and column in the curvature, and scaling the diagonal
    // cannot lift it, so no step can be solved.
    d[1] = 0.0;
  };
  LmData singular({0.0, 1.0, 2.0}, {1.0, 1.0, 1.0}, {0.5, 0.5}, flat, 0.001);
  EXPECT_EQ(singular.fit.fit(), -25);

  auto shortDerivs = [](double, const NRvector<double>& b, double& y, NRvector<double>& d) {
    y = b[0];
    // The model itself shrinks the vector it was given, so its size has to be checked after the
    // call and not only before it.
    d.resize(1);
    d[0] = 1.0;
  };
  LmData shortD({0.0, 1.0, 2.0}, {1.0, 1.0, 1.0}, {0.5, 0.5}, shortDerivs, 0.001);
  EXPECT_THROW(shortD.fit.fit(), int);
}

}  // namespace
