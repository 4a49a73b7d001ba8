// The interpolation classes against values worked out by hand or exact for
// the function class each one reproduces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "interp.h"

namespace {

double cubic(double x) { return x * x * x - 2.0 * x + 1.0; }
// Exact derivative of cubic, used as the end slopes of the clamped spline.
double cubicSlope(double x) { return 3.0 * x * x - 2.0; }

TEST(SplineInterp, NaturalSplineOfThreePointsMatchesTheClosedForm) {
  // Natural spline through (0,1), (1,3), (3,2): M0 = M2 = 0 and
  // M1 = 3 ((2-3)/2 - (3-1)/1) / (1+2) = -2.5.
  const std::vector<double> x{0.0, 1.0, 3.0}, y{1.0, 3.0, 2.0};
  Spline_interp s(x, y);
  auto expected = [](double t) {
    const double m1 = -2.5;
    // The first branch also serves t = -0.5 and the last one t = 3.5: outside the table the end
    // interval's cubic is expected to carry on.
    if (t <= 1.0) {
      const double a = 1.0 - t, b = t;
      return a * 1.0 + b * 3.0 + (b * b * b - b) * m1 / 6.0;
    }
    // The curvature term scales with h squared, which is 1 in the first interval. At t = 2.5, a =
    // 0.25 and b = 0.75, giving 2.25 + 0.390625 = 2.640625.
    const double h = 2.0, a = (3.0 - t) / h, b = (t - 1.0) / h;
    return a * 3.0 + b * 2.0 + (a * a * a - a) * m1 * h * h / 6.0;
  };
  for (double t : {0.0, 0.25, 0.5, 1.0, 1.7, 2.5, 3.0, -0.5, 3.5})
    EXPECT_NEAR(s.interp(t), expected(t), 1e-12) << t;
}

TEST(SplineInterp, ClampedSplineReproducesACubic) {
  const std::vector<double> x{-2.0, -0.5, 0.0, 1.0, 2.5, 4.0};
  std::vector<double> y;
  for (double v : x) y.push_back(cubic(v));
  // With the true end slopes the cubic itself meets every spline condition, so it must come back
  // exactly. Natural ends would force zero curvature where the cubic has 6x, -12 at the left end.
  Spline_interp s(x, y, cubicSlope(x.front()), cubicSlope(x.back()));
  for (double t = -2.0; t <= 4.0; t += 0.37) EXPECT_NEAR(s.interp(t), cubic(t), 1e-10) << t;
}

TEST(SplineInterp, DescendingTableAndHunting) {
  const std::vector<double> x{5.0, 4.0, 2.0, 1.0, 0.0}, y{25.0, 16.0, 4.0, 1.0, 0.0};
  Spline_interp s(x, y);
  // Queried just through locate and rawinterp, so its brackets don't come from hunting.
  Spline_interp fresh(x, y);
  // Nearby calls switch to hunting; the brackets must agree with bisection.
  for (double t : {4.5, 4.4, 3.0, 1.5, 1.4, 0.5, 4.9, 0.1}) {
    EXPECT_NEAR(s.interp(t), fresh.rawinterp(fresh.locate(t), t), 1e-12) << t;
    EXPECT_EQ(s.hunt(t), fresh.locate(t)) << t;
  }
}

TEST(SplineInterp, Failures) {
  const std::vector<double> one{1.0}, oneY{2.0};
  Spline_interp single(one, oneY);
  try {
    // Building a one-point table succeeds; the error comes with the first search.
    single.interp(1.0);
    FAIL();
  } catch (const char* text) {
    EXPECT_STREQ(text, "locate size error");
  }
  const std::vector<double> x{1.0, 1.0, 2.0}, y{1.0, 2.0, 3.0};
  Spline_interp same(x, y, 0.0, 0.0);
  try {
    // Names interval 0 directly, the one of zero width, so no search picks another.
    same.rawinterp(0, 1.0);
    FAIL();
  } catch (const char* text) {
    EXPECT_STREQ(text, "Bad input to routine splint");
  }
  try {
    single.hunt(1.0);
    FAIL();
  } catch (const char* text) {
    EXPECT_STREQ(text, "hunt size error");
  }
}

TEST(PolyInterp, FourPointsReproduceACubic) {
  const std::vector<double> x{0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  std::vector<double> y;
  for (double v : x) y.push_back(cubic(v));
  // The last argument counts points, not the degree: four points fix a cubic.
  Poly_interp p(x, y, 4);
  // With five points the last correction (degree 3 to 4) is zero for a cubic.
  Poly_interp p5(x, y, 5);
  for (double t : {0.3, 2.5, 3.9, 5.8}) {
    EXPECT_NEAR(p.interp(t), cubic(t), 1e-10) << t;
    EXPECT_NEAR(p5.interp(t), cubic(t), 1e-10) << t;
    // dy belongs to the latest interp call, so read it before the next one.
    EXPECT_NEAR(p5.dy, 0.0, 1e-9);
  }
  // Two points: the straight line between the bracket.
  Poly_interp line(x, y, 2);
  // The chord gives (5 + 22) / 2 = 13.5, clearly apart from cubic(2.5) = 11.625.
  EXPECT_NEAR(line.interp(2.5), 0.5 * (cubic(2.0) + cubic(3.0)), 1e-12);
}

TEST(RatInterp, ReproducesARationalFunctionAndHitsTablePoints) {
  // The pole at t = -1/3 lies outside the table.
  auto f = [](double t) { return (2.0 + t) / (1.0 + 3.0 * t); };
  const std::vector<double> x{0.0, 0.5, 1.0, 2.0, 4.0};
  std::vector<double> y;
  for (double v : x) y.push_back(f(v));
  Rat_interp r(x, y, 3);
  for (double t : {0.2, 0.8, 1.5, 3.0}) EXPECT_NEAR(r.interp(t), f(t), 1e-10) << t;
  // Exact equality: a table point must return its stored value, with a zero error estimate.
  EXPECT_EQ(r.interp(2.0), f(2.0));
  EXPECT_EQ(r.dy, 0.0);
}

TEST(BaryRatInterp, FullOrderIsThePolynomialInterpolant) {
  const std::vector<double> x{-1.0, 0.5, 2.0, 3.0};
  std::vector<double> y;
  for (double v : x) y.push_back(cubic(v));
  BaryRat_interp b(x, y, 3);
  for (double t : {-0.7, 0.0, 1.3, 2.9}) EXPECT_NEAR(b.interp(t), cubic(t), 1e-10) << t;
  // At a node the barycentric form would divide by t - x = 0, so the stored value is expected.
  EXPECT_EQ(b.interp(0.5), cubic(0.5));
  // Order 0 on equal spacing: weights alternate (-1)^k; between two points
  // of a constant function the value stays constant.
  const std::vector<double> u{0.0, 1.0, 2.0}, c{4.0, 4.0, 4.0};
  BaryRat_interp flat(u, c, 0);
  EXPECT_NEAR(flat.interp(1.4), 4.0, 1e-12);
  try {
    // Order d needs d + 1 points; three points allow at most 2.
    BaryRat_interp bad(u, c, 3);
    FAIL();
  } catch (const char* text) {
    EXPECT_STREQ(text, "d too large for number of points in BaryRat_interp");
  }
}

TEST(Interp, IndexOutsideATableThrowsMinus999) {
  const std::vector<double> x{0.0, 1.0, 2.0}, y{0.0, 1.0};
  // y is one shorter than x, and the constructor itself must throw.
  EXPECT_THROW(Poly_interp(x, y, 2), int);
  try {
    interpIndexError();
  } catch (int code) {
    EXPECT_EQ(code, -999);
  }
}

}  // namespace
