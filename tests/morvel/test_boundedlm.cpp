#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "boundedlm.h"
#include "fitmath.h"

namespace {

NRvector<double> Vec(const std::vector<double>& v) {
  NRvector<double> out(static_cast<int>(v.size()));
  for (int i = 0; i < out.size(); ++i) out[i] = v[i];
  return out;
}

void Line(double x, const NRvector<double>& b, double& y, NRvector<double>& d) {
  y = b[0] + b[1] * x;
  d[0] = 1.0;
  d[1] = x;
}

// Gaussian A exp(-((x - c)/w)^2) on a linear continuum p + q x.
void PeakOnLine(double x, const NRvector<double>& b, double& y, NRvector<double>& d) {
  const double u = (x - b[1]) / b[2];
  const double g = std::exp(-u * u);
  y = b[0] * g + b[3] + b[4] * x;
  d[0] = g;
  d[1] = b[0] * g * 2.0 * u / b[2];
  d[2] = b[0] * g * 2.0 * u * u / b[2];
  d[3] = 1.0;
  d[4] = x;
}

struct Bounded {
  NRvector<double> x, y, sig, a, lo, hi;
  FitBoundedLevenbergMarquardt fit;

  Bounded(const std::vector<double>& xs, const std::vector<double>& ys, const std::vector<double>& sigs,
          const std::vector<double>& start, const std::vector<double>& lower, const std::vector<double>& upper,
          ModelFunction model)
      : x(Vec(xs)), y(Vec(ys)), sig(Vec(sigs)), a(Vec(start)), lo(Vec(lower)), hi(Vec(upper)) {
    fit.ndat = x.size();
    fit.ma = a.size();
    fit.x = &x;
    fit.y = &y;
    fit.sig = &sig;
    fit.a = &a;
    fit.lower = &lo;
    fit.upper = &hi;
    fit.funcs = std::move(model);
    fit.tol = 0.001;
    fit.covar.assign(fit.ma, fit.ma, 0.0);
    fit.alpha.assign(fit.ma, fit.ma, 0.0);
  }
};

std::vector<double> Ones(size_t n) { return std::vector<double>(n, 1.0); }

// Counts of a peak on a rising continuum, with deterministic offsets of
// one standard deviation in place of noise and Poisson-like weights.
struct PeakData {
  std::vector<double> x, y, sig;
  PeakData() {
    for (int i = 0; i < 50; ++i) {
      const double ch = 150.0 + i;
      const double u = (ch - 174.3) / 3.1;
      const double ideal = 800.0 * std::exp(-u * u) + 20.0 + 0.2 * ch;
      const double counts = ideal + std::sqrt(ideal) * std::sin(1.7 * i + 0.3);
      x.push_back(ch);
      y.push_back(counts);
      sig.push_back(std::sqrt(counts));
    }
  }
};

TEST(BoundedLevenbergMarquardt, InteriorOptimumEqualsTheUnboundedFit) {
  const PeakData p;
  const std::vector<double> start = {600.0, 173.0, 2.5, 10.0, 0.1};
  Bounded b(p.x, p.y, p.sig, start, {0, 0, 0, 0, 0}, {1e6, 1e4, 100, 1e4, 10}, PeakOnLine);
  ASSERT_EQ(b.fit.fit(), 0);

  NRvector<double> xu = Vec(p.x), yu = Vec(p.y), su = Vec(p.sig), au = Vec(start);
  NRvector<bool> ia(5, true);
  FitLevenbergMarquardt u;
  u.ndat = xu.size();
  u.ma = 5;
  u.x = &xu;
  u.y = &yu;
  u.sig = &su;
  u.a = &au;
  u.ia = &ia;
  u.funcs = PeakOnLine;
  u.tol = 0.001;
  u.covar.assign(5, 5, 0.0);
  u.alpha.assign(5, 5, 0.0);
  ASSERT_EQ(u.fit(), 0);

  for (int k = 0; k < 5; ++k) {
    ASSERT_GT(b.a[k], 0.0);
    // Both stop once chi-square changes by less than 0.001, which bounds
    // the distance to the optimum to a small fraction of a standard error.
    const double sd = std::sqrt(u.covariance[k][k]);
    EXPECT_NEAR(b.a[k], au[k], 1e-2 * sd) << k;
    for (int j = 0; j < 5; ++j)
      EXPECT_NEAR(b.fit.covariance[k][j], u.covariance[k][j], 1e-2 * std::fabs(u.covariance[k][j]) + 1e-12)
          << k << "," << j;
  }
  EXPECT_NEAR(b.fit.chisq, u.chisq, 1e-3);
  EXPECT_NEAR(b.a[1], 174.3, 0.2);
  EXPECT_NEAR(b.a[2], 3.1, 0.2);
}

TEST(BoundedLevenbergMarquardt, ClampsEveryTrialValue) {
  // Optimum of y = b0 + b1 x is (-2, 3); b0 lower bound -5 acts as 0 and
  // b1 is capped at 2.5, so the first steps run into both limits. Every model call after the start pass must see
  // clamped values only.
  std::vector<double> xs = {1, 2, 3, 4}, ys;
  for (double v : xs) ys.push_back(-2.0 + 3.0 * v);
  int calls = 0;
  double minB0 = std::numeric_limits<double>::infinity();
  double maxB1 = -std::numeric_limits<double>::infinity();
  auto watched = [&](double x, const NRvector<double>& b, double& y, NRvector<double>& d) {
    if (++calls > 4) {
      minB0 = std::fmin(minB0, b[0]);
      maxB1 = std::fmax(maxB1, b[1]);
    }
    Line(x, b, y, d);
  };
  // Starts outside the range are used as given for the first pass.
  Bounded b(xs, ys, Ones(4), {-4.0, 2.8}, {-5.0, -1.0}, {10.0, 2.5}, watched);
  ASSERT_EQ(b.fit.fit(), 0);
  EXPECT_GT(calls, 4);
  EXPECT_GE(minB0, 0.0);
  EXPECT_LE(maxB1, 2.5);
  // The best bounded point: b0 = 0 and then b1 = Sxy / Sxx = 70/30, below its cap.
  EXPECT_EQ(b.a[0], 0.0);
  EXPECT_NEAR(b.a[1], 70.0 / 30.0, 1e-3);
}

TEST(BoundedLevenbergMarquardt, OptimaOutsideTheBoundsEndOnThem) {
  struct Case {
    const char* what;
    std::vector<double> start, lower, upper;
    double b0, b1;
  };
  // Data y = -2 + 3x at x = 1..4 (sums: Sx = 10, Sxx = 30, Sxy = 70).
  const Case cases[] = {
      // b0 held at 0 by the implicit floor: b1 = Sxy / Sxx.
      {"negative optimum, lower -5", {5.0, 1.0}, {-5.0, 0.0}, {10.0, 10.0}, 0.0, 70.0 / 30.0},
      // b1 forced up to 3.5: b0 = mean(y - 3.5 x) = (22 - 35)/4 < 0, so 0.
      {"slope below its lower bound", {5.0, 4.0}, {0.0, 3.5}, {10.0, 10.0}, 0.0, 3.5},
      // b0 fixed at 1 (lower = upper): b1 = (Sxy - Sx) / Sxx.
      {"lower equals upper", {5.0, 1.0}, {1.0, 0.0}, {1.0, 10.0}, 1.0, 60.0 / 30.0},
      // Negative fixed value: reachable only through the upper bound.
      {"negative fixed value", {5.0, 1.0}, {-1.5, 0.0}, {-1.5, 10.0}, -1.5, (70.0 + 1.5 * 10.0) / 30.0},
  };
  std::vector<double> xs = {1, 2, 3, 4}, ys;
  for (double v : xs) ys.push_back(-2.0 + 3.0 * v);
  for (const Case& c : cases) {
    Bounded b(xs, ys, Ones(4), c.start, c.lower, c.upper, Line);
    ASSERT_EQ(b.fit.fit(), 0) << c.what;
    EXPECT_NEAR(b.a[0], c.b0, 1e-6) << c.what;
    EXPECT_NEAR(b.a[1], c.b1, 1e-3) << c.what;
  }
  // A start outside the bounds that beats every point inside them: no step
  // is ever accepted, and the fit says so instead of returning the start.
  Bounded b(xs, ys, Ones(4), {5.0, 1.0}, {0.0, 3.5}, {10.0, 10.0}, Line);
  EXPECT_EQ(b.fit.fit(), -25);
}

TEST(BoundedLevenbergMarquardt, FailuresAndShortVectors) {
  auto flat = [](double, const NRvector<double>& b, double& y, NRvector<double>& d) {
    y = b[0];
    d[0] = 1.0;
    d[1] = 0.0;
  };
  Bounded singular({0, 1, 2}, {1, 1, 1}, Ones(3), {0.5, 0.5}, {0, 0}, {9, 9}, flat);
  EXPECT_EQ(singular.fit.fit(), -25);

  Bounded shortBounds({0, 1, 2}, {1, 2, 3}, Ones(3), {0.5, 0.5}, {0}, {9, 9}, Line);
  try {
    shortBounds.fit.fit();
    FAIL() << "no throw";
  } catch (int e) {
    EXPECT_EQ(e, -999);
  }
  Bounded shortData({0, 1, 2}, {1, 2, 3}, Ones(3), {0.5, 0.5}, {0, 0}, {9, 9}, Line);
  shortData.fit.ndat = 4;
  EXPECT_THROW(shortData.fit.fit(), int);
}

}  // namespace
