// Peak models, the acceptance check and the evaluation of stored results.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "peakfit_models.h"
#include "peakfit_support.h"

using namespace peakfit_test;

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(PeakErf, AgreesWithTheLibraryErfWithinTheApproximationError) {
  double worst = 0.0;
  for (double z = -4.0; z <= 4.0; z += 0.01)
    worst = std::max(worst, std::fabs(PeakErf(z) - std::erf(z)));
  EXPECT_LT(worst, 1.5e-7);
  EXPECT_EQ(PeakErf(-0.7), -PeakErf(0.7));
  EXPECT_LT(std::fabs(PeakErf(0.0)), 1.5e-7);
}

// Central differences of the model value against the analytic derivatives.
void ExpectDerivatives(void (*model)(double, const NRvector<double>&, double&, NRvector<double>&),
                       const std::vector<double>& params, const std::vector<double>& xs,
                       double tolerance) {
  NRvector<double> a(static_cast<int>(params.size()));
  for (int j = 0; j < a.size(); ++j) a[j] = params[j];
  NRvector<double> dyda(a.size()), scratch(a.size());
  for (double x : xs) {
    double y = 0.0;
    model(x, a, y, dyda);
    for (int j = 0; j < a.size(); ++j) {
      const double h = 1e-6 * std::max(1.0, std::fabs(a[j]));
      NRvector<double> up(a), down(a);
      up[j] += h;
      down[j] -= h;
      double yu = 0.0, yd = 0.0;
      model(x, up, yu, scratch);
      model(x, down, yd, scratch);
      EXPECT_NEAR(dyda[j], (yu - yd) / (2.0 * h), tolerance) << "x " << x << " parameter " << j;
    }
  }
}

TEST(PeakModels, GaussDerivativesMatchCentralDifferences) {
  const std::vector<double> a{3.0, 50.0, 4.0, 1.5, 57.3, 2.5};
  ExpectDerivatives(fgauss, a, {40.0, 47.5, 50.0, 53.1, 57.3, 61.0}, 1e-7);
  double y = 0.0;
  NRvector<double> p(3), d(3);
  p[0] = 3.0;
  p[1] = 50.0;
  p[2] = 4.0;
  fgauss(54.0, p, y, d);
  EXPECT_NEAR(y, 3.0 * std::exp(-1.0), 1e-15);
}

TEST(PeakModels, SkewedGaussDerivativesMatchCentralDifferences) {
  // The exact erf derivative against the slope of the approximate erf.
  const std::vector<double> a{1.0, 50.0, 4.0, 0.8, 1.0, 58.0, 3.0, -1.5};
  ExpectDerivatives(fgaussTail, a, {41.0, 46.0, 49.0, 50.5, 53.0, 57.0, 59.5, 64.0}, 2e-4);
  double y = 0.0;
  NRvector<double> p(4), d(4);
  p[0] = 2.0;
  p[1] = 50.0;
  p[2] = 4.0;
  p[3] = 0.5;
  fgaussTail(54.0, p, y, d);
  EXPECT_NEAR(y, 2.0 * std::exp(-1.0) * (1.0 + std::erf(0.5)), 1e-6);
}

TEST(PeakModels, LengthOffTheStrideThrows) {
  double y = 0.0;
  NRvector<double> a(5, 1.0), d(5);
  EXPECT_THROW(fgauss(1.0, a, y, d), int);
  NRvector<double> b(6, 1.0), e(6);
  EXPECT_THROW(fgaussTail(1.0, b, y, e), int);
  NRvector<double> one(1, 1.0), dOne(1);
  fgauss(1.0, one, y, dOne);  // fewer than two values: no peak
  EXPECT_EQ(y, 0.0);
}

// The curvature worked out in place against the generic one of fgauss:
// the same bits, with every parameter free, some held, none at all, more
// of them than a small multiplet has, and parameters that are not whole
// peaks.
TEST(PeakModels, GaussCurvatureIsTheGenericCurvatureOfTheGaussModel) {
  struct Case {
    const char* name;
    std::vector<double> params;
    std::vector<bool> free;  // empty: no mask
    int points;
  };
  const std::vector<Case> cases{
      {"singlet", {120.0, 30.4, 2.1}, {}, 40},
      {"triplet, all free", {80.0, 20.2, 2.0, 35.0, 26.9, 2.2, 12.0, 31.5, 1.9}, {}, 48},
      {"triplet, centroid and width held",
       {80.0, 20.2, 2.0, 35.0, 26.9, 2.2, 12.0, 31.5, 1.9},
       {true, true, true, true, false, false, true, true, true},
       48},
      {"five peaks, more derivatives than the small forms hold",
       {80.0, 12.2, 2.0, 35.0, 18.9, 2.2, 12.0, 25.5, 1.9, 60.0, 33.0, 2.4, 20.0, 41.0, 2.0},
       {},
       48},
      {"no points", {50.0, 10.0, 2.0}, {}, 0},
      {"not whole peaks", {50.0, 10.0, 2.0, 4.0}, {}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int ma = static_cast<int>(c.params.size());
    NRvector<double> p(ma), x(c.points), y(c.points), sig(c.points);
    for (int j = 0; j < ma; ++j) p[j] = c.params[size_t(j)];
    for (int i = 0; i < c.points; ++i) {
      x[i] = 8.0 + i;
      y[i] = 40.0 * std::exp(-0.02 * (i - 20.0) * (i - 20.0)) + 3.0 + (i % 5);
      sig[i] = std::sqrt(y[i] + 1.0);
    }
    NRvector<bool> mask(ma, true);
    for (int j = 0; j < int(c.free.size()); ++j) mask[j] = c.free[size_t(j)];
    const NRvector<bool>* m = c.free.empty() ? nullptr : &mask;
    NRmatrix<double> want(ma, ma, -1.0), got(ma, ma, -2.0);
    NRvector<double> wantGrad(ma, -1.0), gotGrad(ma, -2.0);
    double wantChi = -1.0, gotChi = -2.0;
    bool wantThrew = false, gotThrew = false;
    try {
      LevenbergMarquardtCurvature(fgauss, x, y, sig, c.points, ma, m, p, want, wantGrad, wantChi);
    } catch (int) {
      wantThrew = true;
    }
    try {
      GaussCurvature(x, y, sig, c.points, ma, m, p, got, gotGrad, gotChi);
    } catch (int) {
      gotThrew = true;
    }
    ASSERT_EQ(gotThrew, wantThrew);
    if (wantThrew) continue;
    int mfit = 0;
    for (int j = 0; j < ma; ++j) mfit += (!m || mask[j]) ? 1 : 0;
    EXPECT_EQ(gotChi, wantChi);
    for (int r = 0; r < mfit; ++r) {
      EXPECT_EQ(gotGrad[r], wantGrad[r]) << r;
      for (int k = 0; k < mfit; ++k) EXPECT_EQ(got[r][k], want[r][k]) << r << "," << k;
    }
  }
  // Too few sigmas for the points throws, as the generic curvature does.
  NRvector<double> p(3, 1.0), x(4, 1.0), y(4, 1.0), sig(3, 1.0), grad(3);
  NRmatrix<double> curv(3, 3);
  double chi = 0.0;
  EXPECT_THROW(GaussCurvature(x, y, sig, 4, 3, nullptr, p, curv, grad, chi), int);
}

// An analysis object with a fit list and a covariance set by hand.
struct Results : ::testing::Test {
  void Prepare(int method, const std::vector<double>& positions, int first, int last) {
    b.Setup(method, first, last, positions);
    const int s = method == 1 ? 4 : 3;
    b.h->nPar = s * static_cast<int>(positions.size());
    b.h->fitCovariance.assign(b.h->nPar, b.h->nPar, 0.0);
  }
  NRvector<double> Params(const std::vector<double>& v) {
    NRvector<double> a(static_cast<int>(v.size()));
    for (int j = 0; j < a.size(); ++j) a[j] = v[j];
    return a;
  }
  Bench b;
};

TEST_F(Results, CheckAcceptsOnlyPhysicalOrderedPeaks) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> a;  // A, c, w per peak; region 10..40
    bool accepted;
  };
  const Case cases[] = {
      {"2.0 channels apart", {100, 20.0, 2, 50, 22.0, 2}, true},
      {"1.99 channels apart", {100, 20.0, 2, 50, 21.99, 2}, false},
      {"falling centroids", {100, 30.0, 2, 50, 20.0, 2}, false},
      {"centroid on first", {100, 10.0, 2}, false},
      {"centroid on last", {100, 40.0, 2}, false},
      {"width equal to last - first", {100, 20.0, 30.0}, true},
      {"width above last - first", {100, 20.0, 30.01}, false},
      {"zero width", {100, 20.0, 0.0}, false},
      {"height 1e10", {1e10, 20.0, 2}, true},
      {"height above 1e10", {1.0001e10, 20.0, 2}, false},
      {"zero height", {0.0, 20.0, 2}, false},
      {"centroid not a number", {100, nan, 2}, false},
      {"width not a number", {100, 20.0, nan}, false},
      {"height not a number", {nan, 20.0, 2}, false},
  };
  for (const Case& c : cases) {
    std::vector<double> positions(c.a.size() / 3, 20.0);
    Prepare(0, positions, 10, 40);
    b.h->fitHeight[0] = -7.0;
    EXPECT_EQ(b.h->checkFittingResults(Params(c.a)), c.accepted) << c.name;
    if (c.accepted) {
      EXPECT_EQ(b.h->fitHeight[0], c.a[0]) << c.name;
      EXPECT_EQ(b.h->fitCentroid[0], c.a[1]) << c.name;
      EXPECT_DOUBLE_EQ(b.h->fitFWHM[0], 1.66510922232 * c.a[2]) << c.name;
    } else {
      EXPECT_EQ(b.h->fitHeight[0], -7.0) << c.name << ": nothing stored";
    }
  }
}

TEST_F(Results, CheckGuardsItsInputsAndConvertsByMethod) {
  // The first centroid must be at least 2.0 (it is compared with 0).
  Prepare(0, {1.5}, 0, 40);
  EXPECT_FALSE(b.h->checkFittingResults(Params({100, 1.5, 2})));
  // More parameters than the vector holds.
  Prepare(0, {20.0}, 10, 40);
  EXPECT_FALSE(b.h->checkFittingResults(Params({100, 20.0})));
  // A negative variance rejects, a zero one gives a zero uncertainty.
  Prepare(0, {20.0}, 10, 40);
  b.h->fitCovariance[1][1] = -1e-9;
  EXPECT_FALSE(b.h->checkFittingResults(Params({100, 20.0, 2})));
  b.h->fitCovariance[1][1] = 0.0;
  b.h->fitCovariance[0][0] = 16.0;
  b.h->fitCovariance[2][2] = 0.25;
  ASSERT_TRUE(b.h->checkFittingResults(Params({100, 20.0, 2})));
  EXPECT_EQ(b.h->fitHeightUnc[0], 4.0);
  EXPECT_EQ(b.h->fitCentroidUnc[0], 0.0);
  EXPECT_DOUBLE_EQ(b.h->fitFWHMUnc[0], 1.66510922232 * 0.5);
  // An empty list is accepted and nothing is stored.
  Prepare(0, {}, 10, 40);
  EXPECT_TRUE(b.h->checkFittingResults(Params({})));

  // Method 2 widths are standard deviations.
  Prepare(2, {20.0}, 10, 40);
  ASSERT_TRUE(b.h->checkFittingResults(Params({100, 20.0, 2, 5})));
  EXPECT_DOUBLE_EQ(b.h->fitFWHM[0], 2.35482004503 * 2);
  // Method 1 has four parameters per peak and stores the skewness.
  Prepare(1, {20.0, 30.0}, 10, 40);
  b.h->fitCovariance[7][7] = 0.09;
  ASSERT_TRUE(b.h->checkFittingResults(Params({100, 20.0, 2, 0.1, 50, 30.0, 3, -0.4})));
  EXPECT_EQ(b.h->fitCentroid[1], 30.0);
  EXPECT_EQ(b.h->fitSkew[1], -0.4);
  EXPECT_DOUBLE_EQ(b.h->fitSkewUnc[1], 0.3);
}

TEST_F(Results, CurvesCoverTheSpectrumFromChannelZero) {
  b.Load(std::vector<uint32_t>(4096, 1));
  Prepare(0, {100.0, 110.0}, 90, 130);
  b.h->fitHeight[0] = 50.0;
  b.h->fitCentroid[0] = 100.0;
  b.h->fitFWHM[0] = 1.66510922232 * 4.0;
  b.h->fitHeight[1] = 20.0;
  b.h->fitCentroid[1] = 110.0;
  b.h->fitFWHM[1] = 1.66510922232 * 2.0;
  std::vector<double> out(32768, -1.0);
  int len = -1;
  ASSERT_EQ(JANSGetPFFittedPeak(b.h, 0, out.data(), 32768, &len), 0);
  EXPECT_EQ(len, 4096);
  EXPECT_DOUBLE_EQ(out[100], 50.0);
  EXPECT_DOUBLE_EQ(out[104], 50.0 * std::exp(-1.0));
  EXPECT_LT(out[0], 1e-200);   // written, not skipped
  EXPECT_EQ(out[4096], -1.0);  // past the spectrum: untouched

  ASSERT_EQ(JANSGetPFFittedMultiplet(b.h, out.data(), 32768, &len), 0);
  EXPECT_DOUBLE_EQ(out[110], 50.0 * std::exp(-100.0 / 16.0) + 20.0);

  // The skewed model: A exp(-t^2) (1 + erf(alpha t)).
  ASSERT_EQ(b.h->CalculateFittedPeak(1, 10.0, 4.0, 100.0, 0.5, out.data(), 200, &len, false), 0);
  EXPECT_EQ(len, 200);
  EXPECT_NEAR(out[104], 10.0 * std::exp(-1.0) * (1.0 + std::erf(0.5)), 1e-5);
  EXPECT_NEAR(out[100], 10.0, 1e-5);
  // Accumulating adds to what is there.
  ASSERT_EQ(b.h->CalculateFittedPeak(0, 10.0, 4.0, 100.0, 0.0, out.data(), 200, nullptr, true), 0);
  EXPECT_NEAR(out[100], 20.0, 1e-5);

  // An empty fit list clears the curve and leaves len alone.
  JANSPF_ClearPeaks(b.h);
  len = -5;
  ASSERT_EQ(JANSGetPFFittedMultiplet(b.h, out.data(), 32768, &len), 0);
  EXPECT_EQ(len, -5);
  EXPECT_EQ(out[100], 0.0);
  EXPECT_EQ(out[4095], 0.0);
}

// A range of channels: only where the curve can be other than zero
// (27.4 widths either side) and inside both the range and the spectrum is
// written, at out[channel - first], with the values of the whole curve.
TEST_F(Results, RangedCurveWritesOnlyWhereItReaches) {
  b.Load(std::vector<uint32_t>(300, 1));
  Prepare(0, {100.0}, 90, 130);
  b.h->fitHeight[0] = 50.0;
  b.h->fitCentroid[0] = 100.0;
  b.h->fitFWHM[0] = 1.66510922232 * 2.0;  // w = 2: reach 54.8
  struct Case {
    int first, last;
    int from, to;  // expected; from > to: nothing
  } cases[] = {
      {0, 299, 45, 155},     // the curve's own reach
      {90, 130, 90, 130},    // inside it
      {150, 400, 150, 155},  // up to its reach only
      {280, 400, 280, 279},  // beyond it: nothing
      {0, 40, 0, -1},        // before it: nothing
  };
  for (const Case& c : cases) {
    std::vector<double> out(size_t(c.last - c.first + 1), -1.0);
    int from = -7, to = -7;
    ASSERT_EQ(JANSGetPFFittedPeakRange(b.h, 0, c.first, c.last, out.data(), &from, &to), 0);
    if (c.from > c.to) {
      EXPECT_GT(from, to) << c.first;
    } else {
      EXPECT_EQ(from, c.from) << c.first;
      EXPECT_EQ(to, c.to) << c.first;
    }
    for (int ch = c.first; ch <= c.last; ++ch) {
      const double v = out[size_t(ch - c.first)];
      if (ch < from || ch > to) {
        EXPECT_EQ(v, -1.0) << ch;  // untouched
      } else {
        const double t = (ch - 100.0) / 2.0;
        EXPECT_DOUBLE_EQ(v, 50.0 * std::exp(-t * t)) << ch;
      }
    }
  }
  // The range past the spectrum's end stops at its last channel.
  Prepare(0, {295.0}, 280, 299);
  b.h->fitHeight[0] = 10.0;
  b.h->fitCentroid[0] = 295.0;
  b.h->fitFWHM[0] = 1.66510922232 * 2.0;
  std::vector<double> out(100, -1.0);
  int from = 0, to = 0;
  ASSERT_EQ(JANSGetPFFittedPeakRange(b.h, 0, 280, 379, out.data(), &from, &to), 0);
  EXPECT_EQ(from, 280);
  EXPECT_EQ(to, 299);
  EXPECT_DOUBLE_EQ(out[295 - 280], 10.0);
  EXPECT_EQ(out[300 - 280], -1.0);

  // The skewed model and a cleared width.
  ASSERT_EQ(
      b.h->CalculateFittedPeakRange(1, 10.0, 4.0, 100.0, 0.5, 100, 110, out.data(), &from, &to), 0);
  EXPECT_EQ(from, 100);
  EXPECT_EQ(to, 110);
  EXPECT_NEAR(out[4], 10.0 * std::exp(-1.0) * (1.0 + std::erf(0.5)), 1e-5);
  ASSERT_EQ(
      b.h->CalculateFittedPeakRange(0, 10.0, 0.0, 100.0, 0.0, 90, 110, out.data(), &from, &to), 0);
  EXPECT_GT(from, to);
  EXPECT_EQ(b.h->CalculateFittedPeakRange(0, 10.0, 4.0, 100.0, 0.0, 90, 110, nullptr, &from, &to),
            -13);
  EXPECT_EQ(JANSGetPFFittedPeakRange(b.h, 1, 90, 110, out.data(), &from, &to), -14);
}

TEST_F(Results, AreaIsTheFullGaussWithItsUncertainty) {
  Prepare(0, {20.0, 30.0}, 10, 40);
  const double A = 200.0, w = 3.0, sA = 5.0, sw = 0.2, cov = -0.4;
  b.h->fitHeight[1] = A;
  b.h->fitHeightUnc[1] = sA;
  b.h->fitFWHM[1] = 1.66510922232 * w;
  b.h->fitFWHMUnc[1] = 1.66510922232 * sw;
  b.h->fitCovariance[3][5] = cov;  // peak 1: A at 3, w at 5
  b.h->fitCovariance[5][3] = cov;
  double area = 0, unc = 0;
  ASSERT_EQ(JANSGetPFFittedArea(b.h, 1, 2.5, &area, &unc, true), 0);
  EXPECT_NEAR(area, std::sqrt(kPi) * A * w, 1e-9);
  const double V = sA * sA * w * w + A * A * sw * sw + 2 * A * w * cov;
  EXPECT_NEAR(unc, std::sqrt(kPi * V), 1e-9);
  ASSERT_EQ(JANSGetPFFittedArea(b.h, 1, 2.5, &area, &unc, false), 0);
  EXPECT_NEAR(unc, std::sqrt(kPi * (V - 2 * A * w * cov)), 1e-9);

  // No uncertainty at all falls back to the counting error.
  b.h->fitHeightUnc[1] = b.h->fitFWHMUnc[1] = 0.0;
  b.h->fitCovariance[3][5] = 0.0;
  ASSERT_EQ(JANSGetPFFittedArea(b.h, 1, 2.5, &area, &unc, true), 0);
  EXPECT_NEAR(unc, std::sqrt(area), 1e-12);
  // A cleared slot: area 0, uncertainty 0.
  ASSERT_EQ(JANSGetPFFittedArea(b.h, 0, 2.5, &area, &unc, true), 0);
  EXPECT_EQ(area, 0.0);
  EXPECT_EQ(unc, 0.0);

  EXPECT_EQ(JANSGetPFFittedArea(b.h, 0, 2.5, nullptr, &unc, true), -13);
  EXPECT_EQ(JANSGetPFFittedArea(b.h, 2, 2.5, &area, &unc, true), -14);
  EXPECT_EQ(JANSGetPFFittedArea(b.h, -1, 2.5, &area, &unc, true), -14);
  double curve[4];
  EXPECT_EQ(JANSGetPFFittedPeak(b.h, 2, curve, 4, nullptr), -14);
  EXPECT_EQ(JANSGetPFFittedPeak(b.h, -1, curve, 4, nullptr), -14);
  // A covariance smaller than the peak's indices.
  b.h->fitCovariance.assign(3, 3, 0.0);
  EXPECT_EQ(JANSGetPFFittedArea(b.h, 1, 2.5, &area, &unc, true), -13);
}

TEST_F(Results, SkewedAreaUsesItsOwnCovarianceIndices) {
  // sqrt(pi) A w: the erf term is odd about the centroid.
  Prepare(1, {20.0, 30.0}, 10, 40);
  const double A = 150.0, w = 2.5, sA = 4.0, sw = 0.1;
  b.h->fitHeight[1] = A;
  b.h->fitHeightUnc[1] = sA;
  b.h->fitFWHM[1] = 1.66510922232 * w;
  b.h->fitFWHMUnc[1] = 1.66510922232 * sw;
  b.h->fitSkew[1] = 0.7;
  b.h->fitCovariance[4][6] = 0.3;   // peak 1 at stride 4: A at 4, w at 6
  b.h->fitCovariance[3][5] = -9.0;  // what stride 3 would read
  double area = 0, unc = 0;
  ASSERT_EQ(JANSGetPFFittedArea(b.h, 1, 2.5, &area, &unc, true), 0);
  EXPECT_NEAR(area, std::sqrt(kPi) * A * w, 1e-9);
  EXPECT_NEAR(unc, std::sqrt(kPi * (sA * sA * w * w + A * A * sw * sw + 2 * A * w * 0.3)), 1e-9);

  // The same area by integrating the skewed curve.
  std::vector<double> curve(400);
  b.Load(std::vector<uint32_t>(400, 0));
  b.h->CalculateFittedPeak(1, A, w, 200.0, 0.7, curve.data(), 400, nullptr, false);
  double sum = 0.0;
  for (double v : curve) sum += v;
  EXPECT_NEAR(sum / area, 1.0, 1e-5);
}

TEST_F(Results, ChainAreaUncertaintyConvertsTheSigmaCovariance) {
  // Method 2 stores cov(A, sigma); the area needs cov(A, w), w = sqrt(2) sigma.
  Prepare(2, {20.0}, 10, 40);
  b.h->fitCovariance.assign(4, 4, 0.0);
  const double A = 300.0, sigma = 2.0, sA = 6.0, sSigma = 0.05, covSigma = 0.2;
  b.h->fitHeight[0] = A;
  b.h->fitHeightUnc[0] = sA;
  b.h->fitFWHM[0] = 2.35482004503 * sigma;
  b.h->fitFWHMUnc[0] = 2.35482004503 * sSigma;
  b.h->fitCovariance[0][2] = covSigma;
  double area = 0, unc = 0;
  ASSERT_EQ(JANSGetPFFittedArea(b.h, 0, 2.5, &area, &unc, true), 0);
  // Area sqrt(2 pi) A sigma; first-order propagation in A and sigma.
  const double expected = std::sqrt(2 * kPi) * A * sigma;
  const double varArea =
      2 * kPi * (sA * sA * sigma * sigma + A * A * sSigma * sSigma + 2 * A * sigma * covSigma);
  EXPECT_NEAR(area / expected, 1.0, 1e-10);
  EXPECT_NEAR(unc / std::sqrt(varArea), 1.0, 1e-10);
}

TEST_F(Results, PartialAreaAndChiSquares) {
  Prepare(0, {20.0}, 2, 5);
  double area = 0;
  ASSERT_EQ(b.h->CalculateFittedArea(0, 100.0, 3.0, 20.0, 0.0, 2.0, &area), 0);
  EXPECT_NEAR(area, std::sqrt(kPi) * 300.0 * std::erf(2.0 / std::sqrt(2.0)), 1e-3);
  ASSERT_EQ(b.h->CalculateFittedArea(1, 100.0, 3.0, 20.0, 0.0, 2.0, &area), 0);
  EXPECT_EQ(area, 0.0);
  EXPECT_EQ(b.h->CalculateFittedArea(0, 1, 1, 1, 0, 1, nullptr), -13);

  // Channels 2..5 with data 4, 0, 9, 1 and model 2, 5, 6, 1.
  const double data[8] = {100, 100, 4, 0, 9, 1, 100, 100};
  const double model[8] = {0, 0, 2, 5, 6, 1, 0, 0};
  double chi2 = 0;
  ASSERT_EQ(b.h->CalculateChiSq(data, model, 8, &chi2), 0);
  EXPECT_DOUBLE_EQ(chi2, 4.0 / 4.0 + 9.0 / 9.0);
  double reduced = 0;
  ASSERT_EQ(b.h->CalculateChiSqReduced(2.0, &reduced), 0);  // 4 points, 3 parameters
  EXPECT_DOUBLE_EQ(reduced, 2.0);
  b.h->pfMethod = 2;  // one more parameter: dof 0 counts as 1
  ASSERT_EQ(b.h->CalculateChiSqReduced(2.0, &reduced), 0);
  EXPECT_DOUBLE_EQ(reduced, 2.0);
  b.h->pfLast = 12;
  ASSERT_EQ(b.h->CalculateChiSqReduced(14.0, &reduced), 0);  // 11 - 3 - 1
  EXPECT_DOUBLE_EQ(reduced, 2.0);
}

}  // namespace
