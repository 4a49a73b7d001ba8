// The fit drivers end to end: data preparation, start values, flags,
// failure codes and region checks, for every method.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "CBackground.h"
#include "calfwhm.h"
#include "peakfit_common.h"
#include "peakfit_support.h"

using namespace peakfit_test;

namespace {

constexpr int kMethods[] = {0, 1, 2, 3, 10};

struct Drivers : ::testing::Test {
  Bench b;
  CCalFWHM fwhm;
  CBackground* background = nullptr;
  void TearDown() override {
    JANSSetPFBackground(b.h, nullptr);
    if (background) JBAKDelBackground(&background);
    b.h->fwhmCal = nullptr;
  }
  double Centroid(int i) {
    double c = 0;
    JANSGetPFFittedPars(b.h, i, &c, nullptr, nullptr, nullptr, nullptr, nullptr);
    return c;
  }
  // The ROI's background object, as the program attaches it.
  void AttachBackground(int method, int averaged) {
    ASSERT_EQ(JBAKAddBackground(b.spectrum.get(), &background), 0);
    JBAKSetMethod(background, method);
    JBAKSetAvgChannels(background, averaged);
    JANSSetPFBackground(b.h, background);
  }
  // A FWHM calibration c0 + c1 sqrt(x) + c2 x in channels.
  void Fwhm(double c0, double c1, double c2) {
    fwhm.coeff[0] = c0;
    fwhm.coeff[1] = c1;
    fwhm.coeff[2] = c2;
    JANSSetFWHMCal(b.h, &fwhm);
  }
};

TEST_F(Drivers, BadRegionsFailWithoutReadingOutsideTheSpectrum) {
  std::vector<double> mu = Expected(256, {{500.0, 100.3, 6.0}}, 0.0);
  b.Load(Counts(mu, nullptr));
  struct Case {
    const char* name;
    int first, last;
    double position;
  };
  const Case cases[] = {
      {"one channel", 100, 100, 100.3},
      {"reaching past the last channel", 200, 256, 230.0},
      {"far beyond the spectrum", 30000, 40000, 30001.0},
      {"negative first channel", -5, 120, 100.3},
      {"reversed", 120, 80, 100.3},
      {"position left of the region", 90, 120, 89.5},
      {"position right of the region", 90, 120, 121.0},
  };
  for (int method : kMethods)
    for (const Case& c : cases) {
      b.Setup(method, c.first, c.last, {c.position});
      EXPECT_EQ(JANSPF_PF(b.h), -25) << c.name << ", method " << method;
    }

  // Nothing changes when the region itself is refused.
  for (int method : kMethods) {
    b.Setup(method, 200, 256, {230.0});
    b.h->nPar = -3;
    b.h->fitChiSq = 7.5;
    ASSERT_EQ(JANSPF_PF(b.h), -25);
    EXPECT_EQ(b.h->nPar, -3) << method;
    EXPECT_EQ(b.h->fitChiSq, 7.5) << method;
  }
}

TEST_F(Drivers, EmptyRegionsFail) {
  b.Load(std::vector<uint32_t>(256, 0));
  for (int method : kMethods) {
    b.Setup(method, 80, 120, {100.3});
    EXPECT_EQ(JANSPF_PF(b.h), -25) << "method " << method;
    double height = -1, fwhm = -1;
    JANSGetPFFittedPars(b.h, 0, nullptr, nullptr, &height, nullptr, &fwhm, nullptr);
    EXPECT_EQ(height, 0.0) << method;
    EXPECT_EQ(fwhm, 0.0) << method;
  }
  // Fixed centroid and width leave only the height free: it fits to 0 and is refused.
  b.Setup(0, 80, 120, {100.3});
  JANSSetPFFitCentroid(b.h, 0, false);
  JANSSetPFFitFWHM(b.h, 0, false);
  EXPECT_EQ(JANSPF_PF(b.h), -25);
}

TEST_F(Drivers, RegionEndingOnTheLastChannelFits) {
  const TruePeak truth{800.0, 55.4, 6.0};
  b.Load(Counts(Expected(64, {truth}, 0.0), nullptr));
  for (int method : kMethods) {
    b.Setup(method, 40, 63, {55.0});
    b.h->SetPFRandomSeed(11);
    ASSERT_EQ(JANSPF_PF(b.h), 0) << "method " << method;
    double area = 0;
    ASSERT_EQ(JANSGetPFFittedArea(b.h, 0, 2.5, &area, nullptr, true), 0);
    EXPECT_NEAR(area / truth.area(), 1.0, 0.02) << method;
  }
  b.Setup(0, 0, 0, {});
  b.h->spectrum = nullptr;
  for (int method : kMethods) {
    JANSSetPFMethod(b.h, method);
    EXPECT_EQ(JANSPF_PF(b.h), -102) << method;
  }
}

TEST_F(Drivers, NoiseFreePeaksAreRecovered) {
  const std::vector<TruePeak> truth{{5000.0, 60.3, 7.0}, {2500.0, 74.6, 7.0}};
  b.Load(Counts(Expected(256, truth, 0.0), nullptr));
  for (int method : {0, 3, 10}) {
    b.Setup(method, 40, 95, {60.8, 74.1});
    ASSERT_EQ(JANSPF_PF(b.h), 0) << method;
    for (int k = 0; k < 2; ++k) {
      double c, h, f, area;
      JANSGetPFFittedPars(b.h, k, &c, nullptr, &h, nullptr, &f, nullptr);
      JANSGetPFFittedArea(b.h, k, 2.5, &area, nullptr, true);
      // Counts rounded to integers; the grid search stops on a looser criterion.
      const double tol = method == 3 ? 2e-3 : 5e-4;
      EXPECT_NEAR(c, truth[k].centroid, 10 * tol) << method << " peak " << k;
      EXPECT_NEAR(h / truth[k].height, 1.0, tol) << method << " peak " << k;
      EXPECT_NEAR(f / truth[k].fwhm, 1.0, tol) << method << " peak " << k;
      EXPECT_NEAR(area / truth[k].area(), 1.0, tol) << method << " peak " << k;
    }
  }
  // Method 7 has no driver of its own and runs the Gauss fit.
  b.Setup(0, 40, 95, {60.8, 74.1});
  ASSERT_EQ(JANSPF_PF(b.h), 0);
  const double c0 = Centroid(0);
  b.Setup(7, 40, 95, {60.8, 74.1});
  ASSERT_EQ(JANSPF_PF(b.h), 0);
  EXPECT_EQ(Centroid(0), c0);
}

TEST_F(Drivers, SkewedGaussFitsASkewedPeak) {
  // A exp(-t^2) (1 + erf(alpha t)) sampled on channels and rounded.
  const double A = 3000, c = 80.2, w = 4.0, alpha = 0.9;
  std::vector<uint32_t> counts(256, 0);
  for (int ch = 0; ch < 256; ++ch) {
    const double t = (ch - c) / w;
    counts[ch] =
        static_cast<uint32_t>(std::lround(A * std::exp(-t * t) * (1 + std::erf(alpha * t))));
  }
  b.Load(counts);
  b.Setup(1, 60, 105, {81.0});
  ASSERT_EQ(JANSPF_PF(b.h), 0);
  double fc, fh, ff, fs;
  ASSERT_EQ(JANSGetPFFittedSkewGaussPars(b.h, 0, &fc, &fh, &ff, &fs), 0);
  EXPECT_NEAR(fc, c, 0.01);
  EXPECT_NEAR(fh / A, 1.0, 2e-3);
  EXPECT_NEAR(ff / (1.66510922232 * w), 1.0, 2e-3);
  EXPECT_NEAR(fs, alpha, 0.01);
  double area = 0, unc = 0;
  ASSERT_EQ(JANSGetPFFittedArea(b.h, 0, 2.5, &area, &unc, true), 0);
  double sum = 0;
  for (int ch = 60; ch <= 105; ++ch) sum += counts[ch];
  EXPECT_NEAR(area / sum, 1.0, 1e-3);
  EXPECT_GT(unc, 0.0);
  // The centroid reported is the mean of the shape, its first moment taken
  // here by summing the curve over a fine grid (81.71, 1.5 channels above
  // the location): the location is the mode's neighbour, not the centroid.
  double m0 = 0, m1 = 0;
  for (double x = c - 40 * w; x <= c + 40 * w; x += 1e-3) {
    const double t = (x - c) / w;
    const double y = std::exp(-t * t) * (1 + std::erf(alpha * t));
    m0 += y;
    m1 += x * y;
  }
  double centroid = 0, centroidUnc = 0;
  ASSERT_EQ(JANSGetPFFittedPars(b.h, 0, &centroid, &centroidUnc, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_NEAR(centroid, m1 / m0, 0.01);
  EXPECT_GT(centroidUnc, 0.0);
}

// The chi-square tail behind the skewness test: the upper critical values
// of the usual tables (given to three decimals), and for many degrees of
// freedom values of the regularised upper incomplete gamma function
// Q(k/2, x/2) computed to 30 digits, one of them so far out that e^(-x/2)
// alone is below the smallest double.
TEST(ChiSquareTail, MatchesTablesAndTheIncompleteGammaFunction) {
  struct Case {
    int k;
    double x, p, tolerance;  // relative
  };
  const Case cases[] = {
      {1, 3.841, 0.05, 1e-3},
      {1, 6.635, 0.01, 1e-3},
      {1, 10.828, 0.001, 1e-3},
      {2, 5.991, 0.05, 1e-3},
      {2, 13.816, 0.001, 1e-3},
      {3, 7.815, 0.05, 1e-3},
      {4, 13.277, 0.01, 1e-3},
      {5, 20.515, 0.001, 1e-3},
      {10, 18.307, 0.05, 1e-3},
      {30, 43.773, 0.05, 1e-3},
      {599, 600.0, 0.4808041378442020, 1e-9},
      {600, 600.0, 0.4923222111137365, 1e-9},
      {600, 1600.0, 6.058669723339453e-92, 1e-9},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(peakfit::ChiSquareSurvival(c.x, c.k) / c.p, 1.0, c.tolerance) << c.k << " " << c.x;
  EXPECT_EQ(peakfit::ChiSquareSurvival(0.0, 2), 1.0);
  EXPECT_EQ(peakfit::ChiSquareSurvival(-3.0, 1), 1.0);
}

// A skewness enters a multiplet's fit only when the counts call for it:
// symmetric peaks keep the symmetric fit, their skewness held at 0 with no
// uncertainty; peaks with a low-energy tail keep theirs. So does a singlet
// in a region too short to tell a skewness from noise.
TEST_F(Drivers, SkewnessIsKeptWhereTheCountsCallForIt) {
  struct Case {
    const char* name;
    double alpha;
    std::vector<TruePeak> peaks;  // height, location, FWHM of the Gaussian part
    int first, last;
    bool kept;
  };
  const Case cases[] = {
      {"symmetric doublet", 0.0, {{5000.0, 60.3, 7.0}, {2500.0, 74.6, 7.0}}, 40, 95, false},
      {"tailing doublet", -2.0, {{5000.0, 60.3, 7.0}, {2500.0, 74.6, 7.0}}, 40, 95, true},
      {"singlet in five channels", 0.0, {{3000.0, 20.2, 1.5}}, 18, 22, false},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> counts(128, 0);
    for (int ch = 0; ch < 128; ++ch) {
      double y = 0.0;
      for (const TruePeak& p : c.peaks) {
        const double t = (ch - p.centroid) / p.width();
        y += p.height * std::exp(-t * t) * (1.0 + std::erf(c.alpha * t));
      }
      counts[ch] = static_cast<uint32_t>(std::lround(y));
    }
    b.Load(counts);
    std::vector<double> positions;
    for (const TruePeak& p : c.peaks) positions.push_back(std::round(p.centroid));
    b.Setup(1, c.first, c.last, positions);
    ASSERT_EQ(JANSPF_PF(b.h), 0) << c.name;
    for (size_t k = 0; k < c.peaks.size(); ++k) {
      const TruePeak& p = c.peaks[k];
      double location, height, fwhm, alpha;
      ASSERT_EQ(
          JANSGetPFFittedSkewGaussPars(b.h, static_cast<int>(k), &location, &height, &fwhm, &alpha),
          0);
      EXPECT_NEAR(location, p.centroid, 0.02) << c.name << " peak " << k;
      EXPECT_NEAR(height / p.height, 1.0, 2e-3) << c.name << " peak " << k;
      EXPECT_NEAR(fwhm / p.fwhm, 1.0, 2e-3) << c.name << " peak " << k;
      EXPECT_NEAR(alpha, c.alpha, 0.02) << c.name << " peak " << k;
      if (c.kept) {
        EXPECT_GT(b.h->fitSkewUnc[k], 0.0) << c.name << " peak " << k;
      } else {
        EXPECT_EQ(alpha, 0.0) << c.name << " peak " << k;
        EXPECT_EQ(b.h->fitSkewUnc[k], 0.0) << c.name << " peak " << k;
      }
    }
  }
}

TEST_F(Drivers, FixedCentroidAndWidthStayAtTheirStartValues) {
  b.Load(Counts(Expected(256, {{900.0, 100.3, 6.0}}, 0.0), nullptr));
  for (int method : {0, 1, 3, 10}) {
    b.Setup(method, 80, 120, {100.0});
    JANSSetPFFitCentroid(b.h, 0, false);
    ASSERT_EQ(JANSPF_PF(b.h), 0) << method;
    double c = 0, cu = -1;
    JANSGetPFFittedPars(b.h, 0, &c, &cu, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(c, 100.0) << method;
    // Method 10 holds it by equal bounds but still fits it, so its
    // covariance row is not cleared.
    if (method != 10) {
      EXPECT_EQ(cu, 0.0) << method;
    }
  }
  // Without a FWHM calibration the start FWHM is 1.5 sqrt(p) + 1.
  b.Setup(0, 80, 120, {100.0});
  JANSSetPFFitFWHM(b.h, 0, false);
  ASSERT_EQ(JANSPF_PF(b.h), 0);
  double f = 0, fu = -1;
  JANSGetPFFittedPars(b.h, 0, nullptr, nullptr, nullptr, nullptr, &f, &fu);
  EXPECT_DOUBLE_EQ(f, 1.5 * 10 + 1);
  EXPECT_EQ(fu, 0.0);
  // With one, the calibration's FWHM at the position: 2 + 0.1 sqrt(100).
  CCalFWHM cal;
  cal.coeff[0] = 2.0;
  cal.coeff[1] = 0.1;
  cal.coeff[2] = 0.0;
  ASSERT_EQ(JANSSetFWHMCal(b.h, &cal), 0);
  for (int method : {0, 3, 10}) {
    JANSSetPFMethod(b.h, method);
    ASSERT_EQ(JANSPF_PF(b.h), 0) << method;
    JANSGetPFFittedPars(b.h, 0, nullptr, nullptr, nullptr, nullptr, &f, nullptr);
    EXPECT_NEAR(f, 3.0, 1e-12) << method;
  }
  b.h->fwhmCal = nullptr;
}

TEST_F(Drivers, IntervalFitKeepsParametersInsideTheirWindows) {
  // A broad peak (FWHM 30) at 101.3; the start FWHM at 100 is 16, and the
  // windows allow 100.0 +- 0.5 channels and 16 +- 50 %.
  b.Load(Counts(Expected(256, {{2000.0, 101.3, 30.0}}, 0.0), nullptr));
  JANSSetPFMethod(b.h, 10);
  JANSSetPFFitLimits(b.h, 60, 140);
  JANSPF_ClearPeaks(b.h);
  ASSERT_EQ(JANSPF_AddPeakDev(b.h, 100.0, true, true, 0.5, 0.5), 0);
  ASSERT_EQ(JANSPF_PF(b.h), 0);
  double c = 0, f = 0;
  JANSGetPFFittedPars(b.h, 0, &c, nullptr, nullptr, nullptr, &f, nullptr);
  EXPECT_NEAR(c, 100.5, 1e-9);
  EXPECT_NEAR(f, 1.5 * (1.5 * 10 + 1), 1e-9);
  // Method 0 is not held.
  JANSSetPFMethod(b.h, 0);
  ASSERT_EQ(JANSPF_PF(b.h), 0);
  JANSGetPFFittedPars(b.h, 0, &c, nullptr, nullptr, nullptr, &f, nullptr);
  EXPECT_NEAR(c, 101.3, 0.01);
  EXPECT_NEAR(f, 30.0, 0.01);
}

// A copy made for fits on another thread fits as the object it was made
// from: the method, the calibration and the windows its first slot kept
// through a refill, narrow enough to hold a broad peak's centroid.
TEST_F(Drivers, FitCopyFitsAsItsOriginal) {
  b.Load(Counts(Expected(256, {{2000.0, 101.3, 30.0}, {900.0, 135.0, 12.0}}, 20.0), nullptr));
  Fwhm(1.0, 1.5, 0.0);
  AttachBackground(1, 3);
  JANSSetPFMethod(b.h, 10);
  ASSERT_EQ(JANSPF_AddPeakDev(b.h, 100.0, true, true, 0.5, 0.5), 0);
  JANSPF_ClearPeaks(b.h);
  CAnalyze* copy = nullptr;
  ASSERT_EQ(JANSAddFitCopy(b.h, &copy), 0);
  EXPECT_EQ(copy->pfCount, 0);
  EXPECT_EQ(copy->pfBackground, nullptr);
  const auto fit = [&](CAnalyze* a) {
    JANSSetPFBackground(a, background);
    JANSSetPFFitLimits(a, 60, 170);
    JANSPF_AddPeak(a, 100.0, true, true);
    JANSPF_AddPeak(a, 135.0, true, true);
    EXPECT_EQ(JANSPF_PF(a), 0);
    std::vector<double> v(15, 0.0);
    for (int i = 0; i < 2; ++i) {
      double* p = &v[size_t(7 * i)];
      JANSGetPFFittedPars(a, i, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5]);
      double unc = 0;
      JANSGetPFFittedArea(a, i, 0.0, &p[6], &unc, true);
    }
    JANSGetPFChiSq(a, &v[14]);
    return v;
  };
  const std::vector<double> original = fit(b.h);
  EXPECT_NEAR(original[0], 100.5, 1e-6);
  EXPECT_GT(original[13], 0.0);
  const std::vector<double> copied = fit(copy);
  JANSDelAnalysis(&copy);
  EXPECT_EQ(copied, original);
}

TEST_F(Drivers, WeightsComeFromCountsSmoothedBelowOneHundred) {
  // Centroid and width fixed, so only the height is fitted: a weighted
  // linear fit whose chi-square and uncertainty follow from the weights.
  const std::vector<uint32_t> region{40, 99, 100, 60, 30, 20, 10};
  constexpr int n = 7;
  std::vector<uint32_t> counts(64, 0);
  for (int k = 0; k < n; ++k) counts[20 + k] = region[k];
  b.Load(counts);
  b.Setup(0, 20, 26, {22.0});
  JANSSetPFFitCentroid(b.h, 0, false);
  JANSSetPFFitFWHM(b.h, 0, false);
  ASSERT_EQ(JANSPF_PF(b.h), 0);
  // Edges raw; interior below 100 smoothed; 100 itself raw.
  const double var[n] = {40,
                         (40 + 2 * 99 + 100) / 4.0,
                         100,
                         (100 + 2 * 60 + 30) / 4.0,
                         (60 + 2 * 30 + 20) / 4.0,
                         (30 + 2 * 20 + 10) / 4.0,
                         10};
  const double w = (1.5 * std::sqrt(22.0) + 1) / 1.66510922232;
  double sgy = 0, sgg = 0;
  double g[n];
  for (int k = 0; k < n; ++k) {
    const double t = (20 + k - 22.0) / w;
    g[k] = std::exp(-t * t);
    sgy += g[k] * region[k] / var[k];
    sgg += g[k] * g[k] / var[k];
  }
  const double A = sgy / sgg;
  double chi2 = 0;
  for (int k = 0; k < n; ++k) chi2 += (region[k] - A * g[k]) * (region[k] - A * g[k]) / var[k];
  const double reduced = chi2 / (n - 3);
  double h = 0, hu = 0, stored = 0;
  JANSGetPFFittedPars(b.h, 0, nullptr, nullptr, &h, &hu, nullptr, nullptr);
  JANSGetPFChiSq(b.h, &stored);
  EXPECT_NEAR(h, A, 1e-6 * A);
  EXPECT_NEAR(stored, reduced, 1e-6 * reduced);
  EXPECT_NEAR(hu, std::sqrt(reduced / sgg), 1e-6 * hu);
}

TEST_F(Drivers, BackgroundObjectIsSubtracted) {
  // A flat continuum of 400 with noise-free side windows: the linear
  // background reads exactly 400 under the peak.
  const TruePeak truth{3000.0, 100.4, 6.0};
  std::vector<double> mu = Expected(256, {truth}, 400.0);
  b.Load(Counts(mu, nullptr));
  AttachBackground(1, 2);
  for (int method : {0, 3, 10}) {
    b.Setup(method, 84, 116, {100.0});
    ASSERT_EQ(JANSPF_PF(b.h), 0) << method;
    double area = 0;
    JANSGetPFFittedArea(b.h, 0, 2.5, &area, nullptr, true);
    EXPECT_NEAR(area / truth.area(), 1.0, 2e-3) << method;
    EXPECT_NEAR(Centroid(0), truth.centroid, 0.01) << method;
  }
}

TEST_F(Drivers, FewDegreesOfFreedomCountAsOne) {
  // Five channels, two peaks: dof = 5 - 6 < 1, so the stored chi-square is
  // the raw one; the fit is still run (and here refused or accepted).
  b.Load(Counts(Expected(64, {{500.0, 20.5, 3.0}, {400.0, 22.5, 3.0}}, 0.0), nullptr));
  b.Setup(0, 19, 23, {20.5, 22.5});
  JANSPF_PF(b.h);
  EXPECT_EQ(b.h->nPar, 6);
  // Grid search refuses before any sweep: 5 points for 6 parameters.
  b.Setup(3, 19, 23, {20.5, 22.5});
  EXPECT_EQ(JANSPF_PF(b.h), -25);
  EXPECT_EQ(b.h->fitChiSq, 0.0);
}

// The grid search has no covariance of its own: it reports that of the
// least-squares fit at its result, so its uncertainties are those of
// method 0 (not the counting error of the area alone).
TEST_F(Drivers, GridSearchReportsTheLeastSquaresUncertaintiesAndFitsSmallHeights) {
  b.Load(Counts(Expected(256, {{2000.0, 100.3, 6.0}, {3.0, 112.0, 6.0}}, 40.0), nullptr));
  AttachBackground(1, 2);
  double area[2], unc[2], hu[2], cu[2], small[2];
  for (int m : {0, 3}) {
    const int i = m == 3;
    b.Setup(m, 85, 125, {100.0, 112.0});
    JANSSetPFFitCentroid(b.h, 1, false);
    JANSSetPFFitFWHM(b.h, 1, false);
    ASSERT_EQ(JANSPF_PF(b.h), 0) << m;
    JANSGetPFFittedPars(b.h, 0, nullptr, &cu[i], nullptr, &hu[i], nullptr, nullptr);
    JANSGetPFFittedArea(b.h, 0, 2.5, &area[i], &unc[i], true);
    JANSGetPFFittedPars(b.h, 1, nullptr, nullptr, &small[i], nullptr, nullptr, nullptr);
  }
  EXPECT_NEAR(area[1] / area[0], 1.0, 1e-3);
  EXPECT_NEAR(unc[1] / unc[0], 1.0, 0.01);
  EXPECT_NEAR(hu[1] / hu[0], 1.0, 0.01);
  EXPECT_NEAR(cu[1] / cu[0], 1.0, 0.01);
  EXPECT_GT(unc[1], 1.05 * std::sqrt(area[1]));  // the continuum adds to it
  // A height of a few counts per channel is fitted like any other: the
  // second peak's (about 2, its 3 on counts rounded to whole numbers) as by
  // the least-squares fit, not left at its start value (the net count at 112).
  EXPECT_NEAR(small[1], small[0], 0.05);
  EXPECT_LT(small[1], 2.5);
}

TEST_F(Drivers, GridSearchesMayRunOnSeveralThreads) {
  // One shared model buffer: concurrent fits must give what they give alone.
  constexpr int kThreads = 4;
  std::vector<std::unique_ptr<Bench>> benches;
  std::vector<double> alone(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    benches.emplace_back(new Bench);
    benches[t]->Load(
        Counts(Expected(256, {{1000.0 + 300 * t, 90.0 + 5 * t, 6.0 + t}}, 0.0), nullptr));
    benches[t]->Setup(3, 70, 130, {90.5 + 5 * t});
    ASSERT_EQ(JANSPF_PF(benches[t]->h), 0);
    JANSGetPFFittedPars(benches[t]->h, 0, &alone[t], nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  std::vector<double> together(kThreads);
  std::vector<int> status(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int rep = 0; rep < 3; ++rep) status[t] |= JANSPF_PF(benches[t]->h);
      JANSGetPFFittedPars(benches[t]->h, 0, &together[t], nullptr, nullptr, nullptr, nullptr,
                          nullptr);
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(status[t], 0);
    EXPECT_EQ(together[t], alone[t]) << t;
  }
}

TEST_F(Drivers, ChainDriverReportsFixedValuesAndItsBackgroundTerm) {
  b.Load(Counts(Expected(256, {{900.0, 100.3, 6.0}}, 10.0), nullptr));
  b.h->SetPFRandomSeed(5);
  // A fixed FWHM reports the start width 5.0 as a standard deviation.
  b.Setup(2, 80, 120, {100.0});
  JANSSetPFFitFWHM(b.h, 0, false);
  ASSERT_EQ(JANSPF_PF(b.h), 0);
  double f = 0;
  JANSGetPFFittedPars(b.h, 0, nullptr, nullptr, nullptr, nullptr, &f, nullptr);
  EXPECT_DOUBLE_EQ(f, 2.35482004503 * 5.0);
  // Called directly while another method is stored, the least-squares
  // conversion applies.
  JANSSetPFMethod(b.h, 0);
  ASSERT_EQ(JANSPF_MH_GAUSS(b.h), 0);
  JANSGetPFFittedPars(b.h, 0, nullptr, nullptr, nullptr, nullptr, &f, nullptr);
  EXPECT_DOUBLE_EQ(f, 1.66510922232 * 5.0);
  // A fixed centroid reports the listed position.
  b.Setup(2, 80, 120, {100.7});
  JANSSetPFFitCentroid(b.h, 0, false);
  ASSERT_EQ(JANSPF_PF(b.h), 0);
  EXPECT_EQ(Centroid(0), 100.7);
  // An empty list fits the background alone.
  b.Setup(2, 80, 120, {});
  ASSERT_EQ(JANSPF_PF(b.h), 0);
  EXPECT_EQ(b.h->nPar, 0);
  EXPECT_EQ(b.h->fitCovariance.nrows(), 1);
  // Seeded fits repeat exactly.
  b.Setup(2, 80, 120, {100.0});
  ASSERT_EQ(JANSPF_PF(b.h), 0);
  const double c1 = Centroid(0);
  ASSERT_EQ(JANSPF_PF(b.h), 0);
  EXPECT_EQ(Centroid(0), c1);
  EXPECT_EQ(b.h->fitCovariance.nrows(), 4);
}

// A weak HPGe peak of 482 counts (FWHM 9 channels) on a continuum four
// times its height, as the search and regions leave it: ROI 991..1009, the
// ROI's step background, a FWHM calibration. These counts once sent the
// unbounded fit to a peak 250 channels wide centred outside the region,
// while the bounded fit found the peak.
TEST_F(Drivers, AWeakPeakOnAHighContinuumIsFittedByEveryMethod) {
  const uint32_t region[] = {168, 202, 172, 201, 188, 214, 231, 195, 201, 220, 231,
                             209, 229, 229, 266, 198, 254, 248, 227, 205, 209, 209,
                             203, 188, 205, 200, 194, 203, 171, 201, 219};
  std::vector<uint32_t> counts(2048, 201);
  std::copy(std::begin(region), std::end(region), counts.begin() + 985);
  b.Load(counts);
  Fwhm(9.0, 0.0, 0.0);
  AttachBackground(2, 3);
  for (int method : kMethods) {
    b.Setup(method, 991, 1009, {1000.0});
    b.h->SetPFRandomSeed(3);
    ASSERT_EQ(JANSPF_PF(b.h), 0) << method;
    double c = 0, cu = 0, area = 0, unc = 0;
    JANSGetPFFittedPars(b.h, 0, &c, &cu, nullptr, nullptr, nullptr, nullptr);
    JANSGetPFFittedArea(b.h, 0, 2.5, &area, &unc, true);
    EXPECT_NEAR(c, 1000.37, 3.0 * cu) << method;
    EXPECT_NEAR(area, 482.0, 3.0 * unc) << method;
    EXPECT_GT(unc, 60.0) << method;  // counting alone: the ROI net has about 95
  }
}

// Channels 2786..2807 of a real 16k HPGe spectrum: the annihilation peak,
// ROI 2789..2804. The chain once reported 283 +- 17 counts here where the
// least-squares fit finds about 490 +- 90: its target hardly told one
// width from another, and a constant term took the counts the narrower
// peak left. The chain and the least-squares fit now agree within a small
// part of the uncertainty, and their uncertainties agree too.
TEST_F(Drivers, ChainAndLeastSquaresAgreeOnARealPeak) {
  const uint32_t region[] = {31, 25, 35, 55, 46, 56, 62, 54, 61, 57, 67,
                             74, 69, 65, 66, 56, 58, 53, 50, 42, 38, 36};
  std::vector<uint32_t> counts(3000, 40);
  std::copy(std::begin(region), std::end(region), counts.begin() + 2786);
  b.Load(counts);
  Fwhm(4.96, 0.0, 8.3e-4);
  AttachBackground(2, 3);
  double area[2], unc[2];
  for (int i : {0, 1}) {
    b.Setup(i == 0 ? 0 : 2, 2789, 2804, {2797.0});
    b.h->SetPFRandomSeed(8);
    ASSERT_EQ(JANSPF_PF(b.h), 0) << i;
    JANSGetPFFittedArea(b.h, 0, 2.5, &area[i], &unc[i], true);
  }
  EXPECT_NEAR(area[1], area[0], 0.5 * unc[0]);
  EXPECT_NEAR(unc[1] / unc[0], 1.0, 0.3);
}

// Only the height is free (centroid and FWHM held), so the fit is a
// weighted mean and its variance follows by hand: with g the peak's shape,
// mu the expected counts (the fitted model plus the background), the
// linear background's share s_l of each end channel l (1/2 of the level of
// its side, times the distance along the region) and v = mu + sum_l s_l^2 c_l
// the variance of each net count,
//   Var(A) = [sum g^2 mu / v^2 + sum_l c_l (sum g s_l / v)^2] / (sum g^2 / v)^2.
// The second term carries the correlation the shared end levels give all
// the region's net counts. The chi-square of these counts (whole numbers
// nearest to the expectation) is far below its degrees of freedom and
// shrinks nothing.
TEST_F(Drivers, HeightUncertaintyCarriesTheBackgroundsVariance) {
  const double A0 = 500.0, c0 = 60.0, fullWidth = 6.0, level = 100.0;
  const double w = fullWidth / 1.66510922232;
  std::vector<uint32_t> counts(128);
  for (int ch = 0; ch < 128; ++ch) {
    const double t = (ch - c0) / w;
    counts[ch] = static_cast<uint32_t>(std::lround(level + A0 * std::exp(-t * t)));
  }
  b.Load(counts);
  Fwhm(fullWidth, 0.0, 0.0);
  AttachBackground(1, 2);
  b.Setup(0, 50, 70, {c0});
  JANSSetPFFitCentroid(b.h, 0, false);
  JANSSetPFFitFWHM(b.h, 0, false);
  ASSERT_EQ(JANSPF_PF(b.h), 0);

  double sgg = 0, first = 0, shares[2] = {0, 0};
  for (int j = 0; j <= 20; ++j) {
    const double t = (50 + j - c0) / w;
    const double g = std::exp(-t * t);
    const double sL = (1.0 - j / 20.0) / 2, sR = (j / 20.0) / 2;
    const double mu = A0 * g + level;
    const double v = mu + 2 * sL * sL * level + 2 * sR * sR * level;
    sgg += g * g / v;
    first += g * g * mu / (v * v);
    shares[0] += g * sL / v;
    shares[1] += g * sR / v;
  }
  const double var =
      (first + 2 * level * (shares[0] * shares[0] + shares[1] * shares[1])) / (sgg * sgg);
  double h = 0, hu = 0;
  JANSGetPFFittedPars(b.h, 0, nullptr, nullptr, &h, &hu, nullptr, nullptr);
  EXPECT_NEAR(h, A0, 0.5);
  EXPECT_NEAR(hu, std::sqrt(var), 2e-3 * std::sqrt(var));
}

}  // namespace
