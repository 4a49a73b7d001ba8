// Long multiplets, which the least-squares fits take a few peaks at a time:
// every peak gets its own result, one refused peak costs no other its
// result, and the local curvature sums what the full sum does.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "CBackground.h"
#include "calfwhm.h"
#include "fitmath.h"
#include "peakfit_lsq.h"
#include "peakfit_models.h"
#include "peakfit_support.h"

using namespace peakfit_test;

namespace {

// 24 peaks of FWHM 5 channels, 1.6 to 3 FWHM apart, of heights 300 to
// 1500, on a flat continuum of 50: twice as many peaks as one fit takes.
std::vector<TruePeak> Multiplet() {
  const double gaps[] = {8.0, 11.5, 15.0, 9.5, 13.0};
  const double heights[] = {1500.0, 400.0, 900.0, 300.0, 1200.0, 700.0, 500.0};
  std::vector<TruePeak> peaks;
  double c = 60.3;
  for (int i = 0; i < 24; ++i) {
    peaks.push_back({heights[i % 7], c, 5.0});
    c += gaps[i % 5];
  }
  return peaks;
}

struct Joined : ::testing::Test {
  Bench b;
  CCalFWHM fwhm;
  CBackground* background = nullptr;
  void SetUp() override {
    fwhm.SetCalCoeff(5.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    JANSSetFWHMCal(b.h, &fwhm);
    ASSERT_EQ(JBAKAddBackground(b.spectrum.get(), &background), 0);
    JBAKSetMethod(background, 2);
    JBAKSetSteps(background, 30);
    JBAKSetAvgChannels(background, 3);
    JANSSetPFBackground(b.h, background);
  }
  void TearDown() override {
    JANSSetPFBackground(b.h, nullptr);
    JBAKDelBackground(&background);
    b.h->fwhmCal = nullptr;
  }
  double Area(int i) {
    double area = 0.0, unc = 0.0;
    JANSGetPFFittedArea(b.h, i, 2.5, &area, &unc, true);
    return area;
  }
};

TEST_F(Joined, EveryPeakOfALongMultipletIsFitted) {
  const std::vector<TruePeak> truth = Multiplet();
  b.Load(Counts(Expected(512, truth, 50.0), nullptr));
  const int first = 45, last = int(truth.back().centroid) + 15;
  for (int method : {0, 1, 10}) {
    JBAKSetLimits(background, first, last);
    std::vector<double> positions;
    for (const TruePeak& p : truth) positions.push_back(std::floor(p.centroid + 0.5));
    b.Setup(method, first, last, positions);
    ASSERT_EQ(JANSPF_PF(b.h), 0) << method;
    for (size_t k = 0; k < truth.size(); ++k) {
      double c = 0, f = 0;
      JANSGetPFFittedPars(b.h, int(k), &c, nullptr, nullptr, nullptr, &f, nullptr);
      // Counts rounded to integers.
      EXPECT_NEAR(c, truth[k].centroid, 0.01) << method << " peak " << k;
      EXPECT_NEAR(f / truth[k].fwhm, 1.0, 2e-3) << method << " peak " << k;
      EXPECT_NEAR(Area(int(k)) / truth[k].area(), 1.0, 2e-3) << method << " peak " << k;
    }
    EXPECT_LT(b.h->fitChiSq, 1.0) << method;
  }
}

TEST_F(Joined, APeakTheCheckRefusesCostsNoOtherItsResult) {
  // A second position half a channel beside peak 9: one of the two cannot
  // stand 2 channels from the other, and the fit of its piece goes on
  // without it.
  const std::vector<TruePeak> truth = Multiplet();
  b.Load(Counts(Expected(512, truth, 50.0), nullptr));
  const int first = 45, last = int(truth.back().centroid) + 15;
  JBAKSetLimits(background, first, last);
  std::vector<double> positions;
  for (const TruePeak& p : truth) positions.push_back(std::floor(p.centroid + 0.5));
  positions.insert(positions.begin() + 10, positions[9] + 1.0);
  b.Setup(0, first, last, positions);
  ASSERT_EQ(JANSPF_PF(b.h), 0);
  int withArea = 0;
  for (int i : {9, 10}) withArea += Area(i) > 0.0;
  EXPECT_EQ(withArea, 1);
  EXPECT_NEAR((Area(9) + Area(10)) / truth[9].area(), 1.0, 2e-3);
  for (size_t k = 0; k < truth.size(); ++k) {
    if (k == 9) continue;
    const int i = int(k < 9 ? k : k + 1);
    EXPECT_NEAR(Area(i) / truth[k].area(), 1.0, 2e-3) << "peak " << k;
  }
}

// The sparse sum against the full one over every parameter at every point,
// at parameters away from any optimum, with some parameters held.
TEST(LocalPeakCurvature, SumsWhatTheFullSumDoes) {
  struct Case {
    int stride;
    std::vector<double> p;
    std::vector<bool> free;
  };
  const Case cases[] = {
      {3,
       {900, 20.3, 3.0, 400, 27.0, 3.2, 1200, 60.0, 2.5, 50, 95.5, 4.0},
       {true, true, true, true, false, true, true, true, true, true, true, false}},
      {4,
       {900, 20.3, 3.0, -1.5, 400, 27.0, 3.2, 0.0, 1200, 60.0, 2.5, -3.0},
       std::vector<bool>(12, true)},
  };
  std::mt19937_64 rng(7);
  for (const Case& k : cases) {
    const int ndat = 120, ma = int(k.p.size());
    NRvector<double> x(ndat), y(ndat), sig(ndat), p(ma);
    for (int i = 0; i < ndat; ++i) {
      x[i] = 5 + i;
      y[i] = std::uniform_real_distribution<double>(0.0, 1500.0)(rng);
      sig[i] = std::sqrt(y[i] + 1.0);
    }
    NRvector<bool> mask(ma);
    int mfit = 0;
    for (int j = 0; j < ma; ++j) {
      p[j] = k.p[size_t(j)];
      mask[j] = k.free[size_t(j)];
      mfit += mask[j];
    }
    NRmatrix<double> full(ma, ma), local(ma, ma);
    NRvector<double> gFull(ma), gLocal(ma);
    double cFull = 0, cLocal = 0;
    LevenbergMarquardtCurvature(k.stride == 3 ? fgauss : fgaussTail, x, y, sig, ndat, ma, &mask, p,
                                full, gFull, cFull);
    peakfit::LocalPeakCurvature(k.stride, x, y, sig, ndat, ma, &mask, p, local, gLocal, cLocal);
    EXPECT_NEAR(cLocal, cFull, 1e-9 * cFull) << k.stride;
    for (int r = 0; r < mfit; ++r) {
      EXPECT_NEAR(gLocal[r], gFull[r], 1e-9 * (1.0 + std::fabs(gFull[r]))) << k.stride << " " << r;
      for (int c = 0; c < mfit; ++c)
        EXPECT_NEAR(local[r][c], full[r][c], 1e-9 * (1.0 + std::fabs(full[r][c])))
            << k.stride << " " << r << "," << c;
    }
  }
}

}  // namespace
