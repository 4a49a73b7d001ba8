/*
 * Exercises CCalibration in two parts: the storage of coefficients, points, statistics and
 * covariance, and the r2 calculation over the stored points. The storage tests pin down how each
 * accessor treats bad indices and null outputs, which differs from one accessor to the next. The
 * r2 tests start mostly from FivePoints, pass fitted values in point order, and compare with sums
 * worked out by hand or in the test itself. The fields nCoeff and weightWithUnc must be set before
 * CalculateR2, since they steer its result.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "calibration.h"

namespace {

// Reads the container directly and so shows the stored order itself, without the index rules of
// GetPoint.
std::vector<double> Abscissae(const CCalibration& c) {
  std::vector<double> out;
  for (const auto& p : c.points) out.push_back(p.abscissa);
  return out;
}

TEST(CalibrationBase, FreshObject) {
  CCalibration c;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(c.coeff[i], 0.0);
    EXPECT_EQ(c.coeffUnc[i], 0.0);
  }
  EXPECT_EQ(c.chi2, 0.0);
  EXPECT_EQ(c.covMatrix.nrows(), 0);
  EXPECT_EQ(c.nCoeff, 0);
  EXPECT_FALSE(c.weightWithUnc);
  int n = -1;
  EXPECT_EQ(c.GetNrOfPoints(&n), 0);
  EXPECT_EQ(n, 0);
  // A null output is accepted here, whereas GetChi2 answers it with -102.
  EXPECT_EQ(c.GetNrOfPoints(nullptr), 0);
}

TEST(CalibrationBase, CoefficientSlotsClamp) {
  CCalibration c;
  // Slots run from 0 to 9, so -4 writes slot 0, 12 writes slot 9, and reading 99 returns slot 9.
  EXPECT_EQ(c.SetCalCoeff(-4, 1.5, 0.1), 0);
  EXPECT_EQ(c.SetCalCoeff(12, 9.5, 0.9), 0);
  EXPECT_EQ(c.coeff[0], 1.5);
  EXPECT_EQ(c.coeffUnc[9], 0.9);
  double v = 0, u = 0;
  EXPECT_EQ(c.GetCalCoeff(99, &v, &u), 0);
  EXPECT_EQ(v, 9.5);
  EXPECT_EQ(c.GetCalCoeff(0, &v, nullptr), 0);
  EXPECT_EQ(v, 1.5);
  EXPECT_EQ(c.GetCalCoeff(0, nullptr, &u), -102);
}

TEST(CalibrationBase, PointsStaySortedAndIndexRules) {
  CCalibration c;
  EXPECT_EQ(c.AddPoint(300, 0.3, 3, 0.03, 1), 0);
  EXPECT_EQ(c.AddPoint(100, 0.1, 1, 0.01, 1), 0);
  EXPECT_EQ(c.AddPoint(200, 0.2, 2, 0.02, 2), 0);
  EXPECT_EQ(c.nPoints, 3);
  EXPECT_EQ(Abscissae(c), (std::vector<double>{100, 200, 300}));

  double a, au, o, ou, w;
  EXPECT_EQ(c.GetPoint(7, &a, &au, &o, &ou, &w), 0);  // beyond the end: the last point
  EXPECT_EQ(a, 300);
  EXPECT_EQ(o, 3);
  EXPECT_EQ(c.GetPoint(1, &a, &au, &o, &ou, &w), 0);
  EXPECT_EQ(a, 200);
  EXPECT_EQ(au, 0.2);
  EXPECT_EQ(ou, 0.02);
  EXPECT_EQ(w, 2);
  // Only an index past the end is moved to the last point; a negative one is refused.
  EXPECT_EQ(c.GetPoint(-1, &a, &au, &o, &ou, &w), -21);
  EXPECT_EQ(c.GetPoint(0, &a, nullptr, &o, &ou, &w), -21);

  // Deleting does not clamp as GetPoint does, otherwise index 3 of three points would remove the
  // last one.
  EXPECT_EQ(c.DelPoint(3), -22);
  EXPECT_EQ(c.DelPoint(-1), -22);
  EXPECT_EQ(c.nPoints, 3);
  EXPECT_EQ(c.DelPoint(0), 0);
  EXPECT_EQ(Abscissae(c), (std::vector<double>{200, 300}));
  EXPECT_EQ(c.nPoints, 2);
  EXPECT_EQ(c.DelAll(), 0);
  EXPECT_EQ(c.nPoints, 0);
  // With no points there is no last one to fall back on, so even index 0 is refused.
  EXPECT_EQ(c.GetPoint(0, &a, &au, &o, &ou, &w), -21);
}

TEST(CalibrationBase, ScalarAccessors) {
  CCalibration c;
  EXPECT_EQ(c.GetChi2(nullptr), -102);
  EXPECT_EQ(c.SetChi2(2.5), 0);
  double v = 0, adj = 0;
  EXPECT_EQ(c.GetChi2(&v), 0);
  EXPECT_EQ(v, 2.5);
  EXPECT_EQ(c.SetR2(0.9, 0.8), 0);
  EXPECT_EQ(c.GetR2(nullptr, &adj), -102);
  EXPECT_EQ(c.GetR2(&v, nullptr), 0);
  EXPECT_EQ(v, 0.9);
  EXPECT_EQ(c.GetR2(&v, &adj), 0);
  EXPECT_EQ(adj, 0.8);
  bool flag = false;
  EXPECT_EQ(c.SetWeightWithUnc(true), 0);
  EXPECT_EQ(c.GetWeightWithUnc(&flag), 0);
  EXPECT_TRUE(flag);
  EXPECT_EQ(c.GetWeightWithUnc(nullptr), 0);
}

TEST(CalibrationBase, CovarianceCopiesTakeTheShape) {
  CCalibration c;
  // A shape that is not square shows that rows and columns are both carried over; the 5 x 5 target
  // below must shrink to it.
  NRmatrix<double> m(2, 3, 0.0);
  m[1][2] = 4.5;
  EXPECT_EQ(c.SetCovMatrix(m), 0);
  m[1][2] = 0.0;  // the object holds its own copy
  NRmatrix<double> out(5, 5, 1.0);
  EXPECT_EQ(c.GetCovMatrix(&out), 0);
  EXPECT_EQ(out.nrows(), 2);
  EXPECT_EQ(out.ncols(), 3);
  EXPECT_EQ(out[1][2], 4.5);
  EXPECT_EQ(c.GetCovMatrix(nullptr), 0);
}

// Points (x, y) with y = 2x: 1→2, 2→4, 3→6, 4→8, 5→10.
CCalibration FivePoints(bool weighted) {
  CCalibration c;
  // The uncertainty grows with i, so that weighted and unweighted sums differ.
  for (int i = 1; i <= 5; ++i) c.AddPoint(i, 0, 2.0 * i, 0.1 * i, 1);
  c.nCoeff = 3;
  c.weightWithUnc = weighted;
  return c;
}

TEST(CalibrationR2, PerfectMeanAndFlatCases) {
  CCalibration c = FivePoints(false);
  const double exact[5] = {2, 4, 6, 8, 10};
  double r2 = -1, adj = -1;
  EXPECT_EQ(c.CalculateR2(exact, 5, &r2, &adj, false), 0);
  EXPECT_DOUBLE_EQ(r2, 1.0);
  EXPECT_DOUBLE_EQ(adj, 1.0);

  const double mean[5] = {6, 6, 6, 6, 6};
  EXPECT_EQ(c.CalculateR2(mean, 5, &r2, &adj, false), 0);
  EXPECT_NEAR(r2, 0.0, 1e-15);
  // The residuals equal the spread about the mean, so r2 is 0 and the adjusted value is 1 - 4 / 2
  // = -1, with divisor 5 - 3 = 2.
  EXPECT_NEAR(adj, 1.0 - 1.0 * 4 / 2, 1e-15);

  CCalibration flat;
  for (int i = 1; i <= 3; ++i) flat.AddPoint(i, 0, 7.0, 0, 1);
  flat.nCoeff = 3;
  const double fit[3] = {6, 7, 8};
  EXPECT_EQ(flat.CalculateR2(fit, 3, &r2, &adj, false), 0);
  // All y are 7, so the total sum is 0 and 1 - res / tot has no value; r2 is 0 in that case.
  EXPECT_EQ(r2, 0.0);
  EXPECT_EQ(adj, 1.0 - 1.0 * 2 / 1);  // divisor max(1, 3 - 3)
}

TEST(CalibrationR2, HandWorkedWeightedAndLogarithmic) {
  // Unweighted: y = 2,4,6,8,10, f = 2,5,6,7,10: SSres = 2, SStot = 40.
  CCalibration c = FivePoints(false);
  const double f[5] = {2, 5, 6, 7, 10};
  double r2 = 0, adj = 0;
  EXPECT_EQ(c.CalculateR2(f, 5, &r2, &adj, false), 0);
  // 1 - 2 / 40 = 0.95, and adjusted 1 - 0.05 * 2 = 0.9.
  EXPECT_DOUBLE_EQ(r2, 1.0 - 2.0 / 40.0);
  EXPECT_DOUBLE_EQ(adj, 1.0 - (2.0 / 40.0) * 4 / 2);

  // Weighted by 1/u² with u = 0.1 i.
  CCalibration w = FivePoints(true);
  double sw = 0, swy = 0;
  for (int i = 1; i <= 5; ++i) {
    sw += 1 / (0.01 * i * i);
    swy += 2.0 * i / (0.01 * i * i);
  }
  // About 3.12 instead of the plain mean 6, as the first point has the largest weight; the total
  // sum must be taken about this mean.
  const double m = swy / sw;
  double res = 0, tot = 0;
  for (int i = 1; i <= 5; ++i) {
    const double wi = 1 / (0.01 * i * i);
    res += wi * (2.0 * i - f[i - 1]) * (2.0 * i - f[i - 1]);
    tot += wi * (2.0 * i - m) * (2.0 * i - m);
  }
  EXPECT_EQ(w.CalculateR2(f, 5, &r2, nullptr, false), 0);
  EXPECT_NEAR(r2, 1 - res / tot, 1e-12);

  // Logarithmic, unweighted: compare ln y with ln f.
  double lm = 0;
  // The reference is the mean of the logarithms, not the logarithm of the mean.
  for (int i = 1; i <= 5; ++i) lm += std::log(2.0 * i) / 5;
  res = tot = 0;
  for (int i = 1; i <= 5; ++i) {
    const double ly = std::log(2.0 * i);
    res += (ly - std::log(f[i - 1])) * (ly - std::log(f[i - 1]));
    tot += (ly - lm) * (ly - lm);
  }
  EXPECT_EQ(c.CalculateR2(f, 5, &r2, nullptr, true), 0);
  EXPECT_NEAR(r2, 1 - res / tot, 1e-12);
}

TEST(CalibrationR2, Refusals) {
  CCalibration c = FivePoints(false);
  const double f[5] = {2, 4, 6, 8, 10};
  double r2 = 42;
  EXPECT_EQ(c.CalculateR2(f, 0, &r2, nullptr, false), -13);
  EXPECT_EQ(r2, 42);
  EXPECT_EQ(c.CalculateR2(f, 5, nullptr, nullptr, false), -102);
  EXPECT_EQ(c.CalculateR2(nullptr, 5, &r2, nullptr, false), -102);
  // Fewer fitted values than points: only those points take part.
  EXPECT_EQ(c.CalculateR2(f, 2, &r2, nullptr, false), 0);
  EXPECT_DOUBLE_EQ(r2, 1.0);
}

}  // namespace
