// Peak limits (four methods), the FWHM lookup, the smoothing members and
// the differentials.
#include <climits>
#include <cmath>

#include "search_fixture.h"
#include "synth_peaks.h"

namespace {
constexpr int kN = 4096;

struct Limits {
  int status, left, right;
};

Limits runPL(CAnalyze* h, int method, int C, int begin, int end) {
  JANSSetPLMethod(h, method);
  JANSSetPLCentroid(h, C);
  JANSSetPLBegin(h, begin);
  JANSSetPLEnd(h, end);
  Limits r{};
  r.status = JANSPL(h);
  JANSGetPLResults(h, &r.left, &r.right);
  return r;
}
}  // namespace

TEST_F(SearchFixture, FwhmLookupCodes) {
  double f = -1;
  EXPECT_EQ(JANSSetFWHMCal(h, fwhm.get()), 0);
  EXPECT_EQ(h->GetFwhmFromX(-1.0, &f), -25);
  EXPECT_EQ(h->GetFwhmFromX(100.0, nullptr), -102);
  constantFwhm(4.0);
  EXPECT_EQ(h->GetFwhmFromX(100.0, &f), 0);
  EXPECT_EQ(f, 4.0);
  h->fwhmCal = nullptr;
  EXPECT_EQ(h->GetFwhmFromX(100.0, &f), -102);
  EXPECT_EQ(h->GetFwhmFromX(-1.0, &f), -25);
}

// FWHM 4 at C = 100, nu = 2.5: sigma = 1.6986, d = 4.2466, limits 95 and 104.
TEST_F(SearchFixture, FwhmLimitsWorkedExample) {
  load(std::vector<uint32_t>(kN, 0));
  constantFwhm(4.0);
  int l = 0, r = 0;
  EXPECT_EQ(JANSPL_FWHM(h, 100, 0, kN, 2.5, &l, &r), 0);
  EXPECT_EQ(l, 95);
  EXPECT_EQ(r, 104);
  JANSSetPLNSigma(h, 2.5);
  const Limits viaPL = runPL(h, 1, 100, 0, kN);
  EXPECT_EQ(viaPL.status, 0);
  EXPECT_EQ(viaPL.left, 95);
  EXPECT_EQ(viaPL.right, 104);
  // Clamped to the range: below plBegin, and a centroid above plEnd.
  EXPECT_EQ(JANSPL_FWHM(h, 100, 97, kN, 2.5, &l, &r), 0);
  EXPECT_EQ(l, 97);
  EXPECT_EQ(JANSPL_FWHM(h, 100, 0, 90, 2.5, &l, &r), 0);
  EXPECT_EQ(l, 89);
  EXPECT_EQ(r, 90);
  // An absurd width is clamped, not converted past the int range.
  constantFwhm(1e300);
  EXPECT_EQ(JANSPL_FWHM(h, 100, 10, 200, 2.5, &l, &r), 0);
  EXPECT_EQ(l, 10);
  EXPECT_EQ(r, 200);
}

TEST_F(SearchFixture, FwhmLimitsWithoutCalibrationCoincideWithTheCentroid) {
  load(std::vector<uint32_t>(kN, 0));
  h->fwhmCal = nullptr;
  int l = 0, r = 0;
  EXPECT_EQ(JANSPL_FWHM(h, 100, 0, kN, 2.5, &l, &r), -16);
  EXPECT_EQ(l, 100);
  EXPECT_EQ(r, 100);
}

TEST_F(SearchFixture, UnknownLimitsMethodLeavesTheLimits) {
  load(std::vector<uint32_t>(kN, 0));
  constantFwhm(4.0);
  runPL(h, 1, 100, 0, kN);
  for (int m : {0, 5, -2}) {
    const Limits r = runPL(h, m, 300, 0, kN);
    EXPECT_EQ(r.status, -14);
    EXPECT_EQ(r.left, 95);
    EXPECT_EQ(r.right, 104);
  }
}

TEST(LimitsWithoutSpectrum, EveryMethodReturnsMinus102) {
  auto a = std::make_unique<CAnalyze>();
  int l = -7, r = -7;
  EXPECT_EQ(a->PL_FWHM(10, 0, 100, 2.5, &l, &r), -102);
  EXPECT_EQ(a->PL_2ndDiff(10, 0, 100, 2.5, &l, &r), -102);
  EXPECT_EQ(a->PL_1st2ndDiff(10, 0, 100, &l, &r), -102);
  EXPECT_EQ(a->PL_VO(10, 0, 100, 1.0, &l, &r), -102);
  EXPECT_EQ(l, -7);
  EXPECT_EQ(a->CalcDifferentials(0), 1);
}

// Binomial smoothing: a unit spike spreads as 1 8 28 56 70 56 28 8 1 / 256.
TEST(Smoothing, BinomialAndMovingAverageWeights) {
  CAnalyze* a = new CAnalyze();
  std::vector<double> x(40, 0.0), out(40, -1.0);
  x[20] = 256.0;
  EXPECT_EQ(a->SmoothSpectrum2(x.data(), 40, out.data()), 1);
  const double w[9] = {1, 8, 28, 56, 70, 56, 28, 8, 1};
  for (int j = 0; j < 40; ++j) EXPECT_EQ(out[j], (j >= 16 && j <= 24) ? w[j - 16] : 0.0) << j;
  // Fewer than 9 values: only cleared.
  std::vector<uint32_t> few(8, 5);
  std::fill(out.begin(), out.end(), -1.0);
  EXPECT_EQ(a->SmoothSpectrum2(few.data(), 8, out.data()), 1);
  for (int j = 0; j < 8; ++j) EXPECT_EQ(out[j], 0.0);
  EXPECT_EQ(out[8], -1.0);

  // Moving average of half width 2 over 0, 1, 2, ...: the same ramp inside,
  // zeros in the two end margins.
  std::vector<uint32_t> ramp(12);
  for (int j = 0; j < 12; ++j) ramp[j] = j;
  std::fill(out.begin(), out.end(), -1.0);
  EXPECT_EQ(a->SmoothSpectrum(ramp.data(), 12, 2, out.data()), 1);
  for (int j = 0; j < 12; ++j) EXPECT_DOUBLE_EQ(out[j], (j >= 2 && j <= 9) ? j : 0.0) << j;
  // w >= n - w: nothing but the clearing; a negative w has no window.
  std::fill(out.begin(), out.end(), -1.0);
  EXPECT_EQ(a->SmoothSpectrum(ramp.data(), 12, 6, out.data()), 1);
  EXPECT_EQ(out[6], 0.0);
  EXPECT_EQ(a->SmoothSpectrum(ramp.data(), 12, -1, out.data()), 1);
  EXPECT_EQ(out[6], 0.0);
  delete a;
}

// On a parabola c(k) = k^2 every smoothing keeps the curvature, so the
// second differential is 2 away from the ends.
TEST_F(SearchFixture, DifferentialsOfAParabola) {
  std::vector<uint32_t> c(1000);
  for (int k = 0; k < 1000; ++k) c[k] = static_cast<uint32_t>(k) * k;
  load(c);
  EXPECT_EQ(h->CalcDifferentials(0), 1);
  for (int j = 20; j < 980; ++j) {
    ASSERT_NEAR(h->diff2[j], 2.0, 1e-6) << j;
    // First differential: d(j) = a(j+1) - a(j) = 2j + 1 (the binomial kernel
    // adds the constant 2 to every value), averaged symmetrically.
    ASSERT_NEAR(h->diff1[j], 2.0 * j + 1.0, 1e-6) << j;
  }
}

// nu = 1 on a wide ideal Gaussian: about one sigma from the centroid,
// rounded outward; the smoothing widens sigma by about sqrt(2 + 6.7 + 4).
TEST_F(SearchFixture, SecondDifferentialLimitsAreAboutOneSigmaOut) {
  const double sigma = 20.0;
  load(synth::rounded(synth::expected(kN, {}, {{2000.0, sigma * 2.35482004503, 1e6}})));
  int l = 0, r = 0;
  EXPECT_EQ(JANSPL_2ndDiff(h, 2000, 0, kN, 1.0, &l, &r), 0);
  EXPECT_GE(l, 2000 - 22);
  EXPECT_LE(l, 2000 - 19);
  EXPECT_GE(r, 2000 + 19);
  EXPECT_LE(r, 2000 + 22);
  // Symmetric, so twice the factor doubles the distance.
  int l2 = 0, r2 = 0;
  EXPECT_EQ(JANSPL_2ndDiff(h, 2000, 0, kN, 2.0, &l2, &r2), 0);
  EXPECT_NEAR(2000 - l2, 2 * (2000 - l), 2);
  EXPECT_NEAR(r2 - 2000, 2 * (r - 2000), 2);
}

// Limits from both differentials: past the inflection points, down the
// flanks to where the counts stop falling.
TEST_F(SearchFixture, FirstAndSecondDifferentialLimitsBracketThePeak) {
  const double sigma = 4.0;
  for (synth::Continuum bg : {synth::Continuum{0.0, 0.0}, synth::Continuum{100.0, 0.0}}) {
    load(synth::rounded(synth::expected(kN, bg, {{1000.0, sigma * 2.35482004503, 40000.0}})));
    int l = 0, r = 0;
    EXPECT_EQ(JANSPL_1st2ndDiff(h, 1000, 0, kN, &l, &r), 0);
    EXPECT_LT(l, 1000 - sigma);
    EXPECT_GT(l, 1000 - 8 * sigma);
    EXPECT_GT(r, 1000 + sigma);
    EXPECT_LT(r, 1000 + 8 * sigma);
    // Range limits hold.
    EXPECT_EQ(JANSPL_1st2ndDiff(h, 1000, 995, 1004, &l, &r), 0);
    EXPECT_GE(l, 995);
    EXPECT_LE(r, 1004);
  }
  int l = 0, r = 0;
  // C <= b gives left = b; C >= e gives right = e - 1; on the flat part the
  // other walk runs to the range end.
  EXPECT_EQ(JANSPL_1st2ndDiff(h, 50, 60, 100, &l, &r), 0);
  EXPECT_EQ(l, 60);
  EXPECT_EQ(r, 99);
  EXPECT_EQ(JANSPL_1st2ndDiff(h, 200, 60, 100, &l, &r), 0);
  EXPECT_EQ(l, 60);
  EXPECT_EQ(r, 99);
}

// Method 4 on a flat spectrum: the left walk stops three channels past
// C - W, the right walk two past C + W, and no channel is below the peak, so
// the limits are C - W - 3 and C + W + 2.
TEST_F(SearchFixture, WalkLimitsShowTheWidth) {
  load(std::vector<uint32_t>(kN, 50));
  JANSSetPLFixCalib(h, true);
  // Fixed law: W = trunc(2.1233·sqrt(0.5·1000)/0.5) = 94.
  energy->SetCalCoeff(0.0, 0.0, 0.5, 0.0, 0.0, 0.0);
  Limits r = runPL(h, 4, 1000, 0, kN);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.left, 1000 - 94 - 3);
  EXPECT_EQ(r.right, 1000 + 94 + 2);
  // No energy calibration (or a zero slope): W = 20.
  h->energyCal = nullptr;
  r = runPL(h, 4, 1000, 0, kN);
  EXPECT_EQ(r.left, 977);
  EXPECT_EQ(r.right, 1022);
  h->energyCal = energy.get();
  energy->SetCalCoeff(5.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  r = runPL(h, 4, 1000, 0, kN);
  EXPECT_EQ(r.left, 977);
  // A negative energy at the centroid has no width law: W = 20 as well.
  energy->SetCalCoeff(-1000.0, 0.0, 0.5, 0.0, 0.0, 0.0);
  r = runPL(h, 4, 100, 0, kN);
  EXPECT_EQ(r.left, 77);
  EXPECT_EQ(r.right, 122);
  // Width from the FWHM calibration: W = trunc(10.7) = 10.
  JANSSetPLFixCalib(h, false);
  constantFwhm(10.7);
  r = runPL(h, 4, 1000, 0, kN);
  EXPECT_EQ(r.left, 987);
  EXPECT_EQ(r.right, 1012);
}

TEST_F(SearchFixture, WalkLimitsOnAPeakStopAtTheValleys) {
  // Two peaks with a valley at 1030 between them.
  load(synth::rounded(
      synth::expected(kN, {20.0, 0.0}, {{1000.0, 8.0, 20000.0}, {1060.0, 8.0, 20000.0}})));
  JANSSetPLFixCalib(h, false);
  constantFwhm(8.0);
  const Limits r = runPL(h, 4, 1000, 0, kN);
  EXPECT_EQ(r.status, 0);
  EXPECT_LT(r.left, 1000 - 8);
  EXPECT_GT(r.left, 1000 - 40);
  EXPECT_GT(r.right, 1000 + 8);
  EXPECT_LE(r.right, 1031);
}

// Walks that start or run past the spectrum ends read the edge channels
// instead; the limits stay inside the range and nothing above the spectrum
// (old counts of a longer one) changes them.
TEST_F(SearchFixture, WalkLimitsStayInsideTheSpectrum) {
  energy->SetCalCoeff(0.0, 0.0, 0.5, 0.0, 0.0, 0.0);
  JANSSetPLFixCalib(h, true);
  const auto counts = synth::poisson(
      synth::expected(500, {30.0, 0.0}, {{3.0, 3.0, 3000.0}, {497.0, 3.0, 3000.0}}), 1);
  auto run = [&](uint32_t old, int C) {
    std::vector<uint32_t> buffer(CSpectrum::kCapacity, old);
    spectrum->SetSpectrum(buffer.data(), CSpectrum::kCapacity);
    load(counts);
    return runPL(h, 4, C, 0, 500);
  };
  for (int C : {0, 1, 3, 250, 497, 499, 600, -20}) {
    const Limits clean = run(0, C);
    const Limits old = run(70000, C);
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(old.left, clean.left) << C;
    EXPECT_EQ(old.right, clean.right) << C;
    EXPECT_GE(clean.left, 0);
    EXPECT_LE(clean.right, 500);
  }
  // Full capacity, centroids at both ends.
  load(synth::poisson(synth::expected(CSpectrum::kCapacity, {30.0, 0.0}, {}), 2));
  for (int C : {0, 2, CSpectrum::kCapacity - 1, CSpectrum::kCapacity + 50}) {
    const Limits r = runPL(h, 4, C, 0, CSpectrum::kCapacity);
    EXPECT_EQ(r.status, 0);
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, CSpectrum::kCapacity);
  }
}

// The differential methods at the range ends and over the full spectrum.
TEST_F(SearchFixture, DifferentialLimitsAtTheEdges) {
  load(synth::poisson(synth::expected(CSpectrum::kCapacity, {30.0, 0.0},
                                      {{5.0, 4.0, 5000.0}, {32760.0, 4.0, 5000.0}}),
                      4));
  for (int C : {-10, 0, 5, 32760, 32767, 32768, 40000}) {
    int l = 0, r = 0;
    const int s2 = JANSPL_2ndDiff(h, C, 0, CSpectrum::kCapacity, 2.5, &l, &r);
    EXPECT_TRUE(s2 == 0 || s2 == -16);
    EXPECT_GE(l, 0);
    EXPECT_LE(r, CSpectrum::kCapacity);
    const int s3 = JANSPL_1st2ndDiff(h, C, -5, 50000, &l, &r);
    EXPECT_TRUE(s3 == 0 || s3 == -16);
    EXPECT_GE(l, 0);
    EXPECT_LE(r, CSpectrum::kCapacity);
  }
}

// A centroid outside the range is taken at the range's nearer end before
// any walk: an absurd manual peak must not send the walks across two
// billion channels. It never equals a limit, so the status is 0.
TEST_F(SearchFixture, DifferentialLimitsClampAFarCentroidFirst) {
  load(synth::poisson(synth::expected(kN, {80.0, 0.0}, {{1000.0, 6.0, 20000.0}}), 9));
  const int b = 900, e = 1100;
  for (int method : {2, 3}) {
    auto limits = [&](int C, int expectedStatus) {
      int l = -1, r = -1, s;
      if (method == 2) {
        s = JANSPL_2ndDiff(h, C, b, e, 2.5, &l, &r);
      } else {
        s = JANSPL_1st2ndDiff(h, C, b, e, &l, &r);
      }
      if (expectedStatus <= 0) {
        EXPECT_EQ(s, expectedStatus) << method << " " << C;
      }
      return std::make_pair(l, r);
    };
    const auto atEnd = limits(e, 1), atBegin = limits(b, 1);
    for (int C : {e + 7, 1 << 20, INT_MAX})
      EXPECT_EQ(limits(C, 0), atEnd) << "method " << method << " centroid " << C;
    for (int C : {b - 7, -(1 << 20), INT_MIN})
      EXPECT_EQ(limits(C, 0), atBegin) << "method " << method << " centroid " << C;
  }
}
