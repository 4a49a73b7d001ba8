// Long multiplets, which the least-squares fits take a few peaks at a time:
// every peak gets its own result, one refused peak costs no other its
// result, and the local curvature sums what the full sum does.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "CBackground.h"
#include "calfwhm.h"
#include "fitmath.h"
#include "peakfit_common.h"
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
  // The multiplet loaded, the continuum's limits set and the peaks' whole
  // channels with a second position at `offset` from peak 9's set up and
  // fitted.
  std::vector<double> FitWithTwinOfPeak9(const std::vector<TruePeak>& truth, double offset) {
    b.Load(Counts(Expected(512, truth, 50.0), nullptr));
    first = 45;
    last = int(truth.back().centroid) + 15;
    JBAKSetLimits(background, first, last);
    std::vector<double> positions;
    for (const TruePeak& p : truth) positions.push_back(std::floor(p.centroid + 0.5));
    positions.insert(positions.begin() + 10, positions[9] + offset);
    b.Setup(0, first, last, positions);
    EXPECT_EQ(JANSPF_PF(b.h), 0);
    return positions;
  }
  int first = 0, last = 0;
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
      // A fitted Gaussian's height and width are anticorrelated: the area's
      // uncertainty that takes in their covariance is the smaller one.
      double area = 0.0, alone = 0.0, together = 0.0;
      ASSERT_EQ(JANSGetPFFittedArea(b.h, int(k), 2.5, &area, &alone, false), 0);
      ASSERT_EQ(JANSGetPFFittedArea(b.h, int(k), 2.5, &area, &together, true), 0)
          << method << " peak " << k;
      EXPECT_GT(together, 0.0) << method << " peak " << k;
      EXPECT_LT(together, alone) << method << " peak " << k;
    }
    EXPECT_LT(b.h->fitChiSq, 1.0) << method;
  }
}

TEST_F(Joined, APeakTheCheckRefusesCostsNoOtherItsResult) {
  // A second position half a channel beside peak 9: one of the two cannot
  // stand 2 channels from the other, and the fit of its piece goes on
  // without it.
  const std::vector<TruePeak> truth = Multiplet();
  FitWithTwinOfPeak9(truth, 1.0);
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

// A peak given twice at one position: no fit of its piece with all its
// peaks converges, and the one it gives up says so; the others keep their
// results, and the fit as a whole was not refused.
TEST_F(Joined, APeakNoFitConvergesWithIsGivenUpAsUnconverged) {
  std::vector<double> positions = FitWithTwinOfPeak9(Multiplet(), 0.0);
  int givenUp = 0;
  for (int i = 0; i < int(positions.size()); ++i) {
    bool unconverged = true;
    ASSERT_EQ(JANSGetPFUnconverged(b.h, i, &unconverged), 0);
    EXPECT_EQ(unconverged, !(Area(i) > 0.0)) << i;
    givenUp += unconverged;
  }
  EXPECT_EQ(givenUp, 1);
  bool refused = true;
  ASSERT_EQ(JANSGetPFRefused(b.h, &refused), 0);
  EXPECT_FALSE(refused);
  // The next fit starts without the mark.
  positions.erase(positions.begin() + 10);
  b.Setup(0, first, last, positions);
  ASSERT_EQ(JANSPF_PF(b.h), 0);
  for (int i = 0; i < int(positions.size()); ++i) {
    bool unconverged = true;
    ASSERT_EQ(JANSGetPFUnconverged(b.h, i, &unconverged), 0);
    EXPECT_FALSE(unconverged) << i;
  }
}

// The sparse sum against the full one over every parameter at every point,
// at parameters away from any optimum, with some parameters held; the
// first case again last, after more peaks than its own were active, so
// that a call takes nothing from the calls before it.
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
      // A wide peak under all the others, which enter and leave while it
      // stays, one before the points and one beyond them that reach none.
      {3,
       {900, 20.3, 3.0,  300, 64.0, 30.0,  -50, -100.0, 2.0,  400, 27.0,
        3.2, 1200, 60.0, 2.5, 700,  500.0, 3.0, 50,     95.5, 4.0},
       {true, true, true, true, true, false, true, true,  true, true, false,
        true, true, true, true, true, true,  true, false, true, true}},
  };
  std::mt19937_64 rng(7);
  for (const Case* c : {&cases[0], &cases[1], &cases[2], &cases[0]}) {
    const Case& k = *c;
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

// One run's sums, portable and (where the processor has it) in AVX
// registers, against each pair's sum written out point by point: exactly
// the same values, for rows of every length up to and past a multiple of
// four, runs of no point and of several, on sums already under way.
TEST(LocalPeakCurvature, RunSumsAddEachPairInThePointsOrder) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-1e3, 1e3);
  for (size_t S : {1, 3, 4, 5, 8, 11, 13, 16, 19, 24}) {
    for (size_t R : {0, 1, 7}) {
      const size_t W = (S + 3) / 4 * 4;
      std::vector<double> D(R * W, 0.0), WD(R * W, 0.0), DY(R), block(W * W), g(W, 0.0);
      for (size_t p = 0; p < R; ++p) {
        DY[p] = u(rng);
        for (size_t l = 0; l < S; ++l) {
          D[p * W + l] = u(rng);
          WD[p * W + l] = D[p * W + l] * 1e-3 * (p + 1);
        }
      }
      for (size_t l = 0; l < S; ++l) g[l] = u(rng);
      for (double& v : block) v = u(rng);
      std::vector<double> want = block, wantG = g;
      for (size_t l = 0; l < S; ++l) {
        for (size_t m = 0; m <= l; ++m)
          for (size_t p = 0; p < R; ++p) want[l * W + m] += WD[p * W + l] * D[p * W + m];
        for (size_t p = 0; p < R; ++p) wantG[l] += DY[p] * WD[p * W + l];
      }
      auto check = [&](auto sum, const char* form) {
        std::vector<double> b = block, gb = g;
        sum(D.data(), WD.data(), DY.data(), R, S, W, b.data(), gb.data());
        for (size_t l = 0; l < S; ++l) {
          EXPECT_EQ(gb[l], wantG[l]) << form << " S " << S << " R " << R << " l " << l;
          for (size_t m = 0; m <= l; ++m)
            EXPECT_EQ(b[l * W + m], want[l * W + m])
                << form << " S " << S << " R " << R << " " << l << "," << m;
        }
      };
      check(peakfit::SumRunPortable, "portable");
#if defined(__x86_64__) || defined(__i386__)
      if (__builtin_cpu_supports("avx")) check(peakfit::SumRunAvx, "avx");
#endif
    }
  }
}

// The parameters' covariance over a piece whose continuum reads the
// piece's own counts, against G Cov(y) G^T with the points' covariance
// matrix written out: a step continuum's columns (each the one before
// but at its own point, taken from the one before), columns of no such
// shape, and a step broken by one such column; runs longer than the
// restart of the running product, and a piece so long that each peak's
// derivatives are 0 over part of it; and a step's columns each taken
// whole, without how they follow from one another.
TEST(FitCovariance, CarriesTheContinuumsColumnsWhateverTheirShape) {
  enum Shape { Step, Scattered, BrokenStep };
  const struct {
    Shape shape;
    int n;
    bool changes;
  } cases[] = {{Step, 90, true},
               {Scattered, 40, true},
               {BrokenStep, 90, true},
               {Step, 400, true},
               {Step, 90, false}};
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const auto& k : cases) {
    const int n = k.n;
    peakfit::RegionData d;
    d.n = n;
    d.x.assign(n, 0.0);
    d.y.assign(n, 0.0);
    d.sig.assign(n, 0.0);
    d.own.assign(n, 0.0);
    auto columns = std::make_shared<std::vector<double>>();
    // Inside columns for every second point; the others have their own
    // variance.
    for (int l = 0; l < n; l += 2) {
      std::vector<double> c(static_cast<size_t>(n));
      for (int j = 0; j < n; ++j)
        c[size_t(j)] =
            k.shape == Scattered ? 0.05 * u(rng) : 0.002 * (l <= j ? 1.0 : 0.0) - 0.001 * j / n;
      if (k.shape == BrokenStep && l == 40)
        for (double& v : c) v += 0.01 * u(rng);
      columns->insert(columns->end(), c.begin(), c.end());
      d.scales.push_back(std::sqrt(200.0 + 3.0 * l));
      d.scaledAt.push_back(l);
    }
    d.scaledColumns = std::shared_ptr<const double>(columns, columns->data());
    if (k.changes)
      d.scaledChanges = std::make_shared<std::vector<peakfit::ColumnChange>>(
          peakfit::ColumnChangesOf(columns->data(), d.scales.size(), size_t(n)));
    auto outside = std::make_shared<std::vector<std::vector<double>>>();
    outside->push_back(std::vector<double>(size_t(n), 0.4));
    d.sharedColumns = outside;
    for (int j = 0; j < n; ++j) {
      d.x[j] = 100 + j;
      if (j % 2 == 1) d.own[j] = 150.0 + j;
    }
    // The points' covariance written out.
    using Matrix = std::vector<std::vector<double>>;
    const size_t N = static_cast<size_t>(n), F = 5;
    Matrix cov(N, std::vector<double>(N, 0.16));
    for (int j = 0; j < n; ++j) cov[size_t(j)][size_t(j)] += d.own[j];
    for (size_t i = 0; i < d.scales.size(); ++i) {
      std::vector<double> c(static_cast<size_t>(n));
      for (int j = 0; j < n; ++j)
        c[size_t(j)] = -d.scales[i] * (*columns)[i * size_t(n) + size_t(j)];
      c[size_t(d.scaledAt[i])] += d.scales[i];
      for (int r = 0; r < n; ++r)
        for (int q = 0; q < n; ++q) cov[size_t(r)][size_t(q)] += c[size_t(r)] * c[size_t(q)];
    }
    for (int j = 0; j < n; ++j) d.sig[j] = std::sqrt(cov[size_t(j)][size_t(j)]);

    const double peaks[] = {800, 100.0 + 0.3 * n, 4.0, 500, 100.0 + 0.6 * n, 5.0};
    NRvector<double> a(6);
    NRvector<bool> free(6, true);
    for (int j = 0; j < 6; ++j) a[j] = peaks[j];
    free[4] = false;
    NRmatrix<double> full, within;
    ASSERT_TRUE(peakfit::FitCovariance(d, fgauss, a, free, &full, &within)) << k.shape;

    // G = H^-1 J^T W, H = J^T W J, over the free parameters.
    const int index[] = {0, 1, 2, 3, 5};
    const int f = 5;
    Matrix JW(F, std::vector<double>(N));
    NRmatrix<double> H(f, f, 0.0), none(f, 1, 0.0);
    NRvector<double> dyda(6);
    for (int j = 0; j < n; ++j) {
      double y = 0.0;
      fgauss(d.x[j], a, y, dyda);
      for (int r = 0; r < f; ++r)
        JW[size_t(r)][size_t(j)] = dyda[index[r]] / cov[size_t(j)][size_t(j)];
      for (int r = 0; r < f; ++r)
        for (int q = 0; q < f; ++q) H[r][q] += JW[size_t(r)][size_t(j)] * dyda[index[q]];
    }
    ASSERT_EQ(gaussj(H, none), 0);
    Matrix G(F, std::vector<double>(N, 0.0));
    for (int r = 0; r < f; ++r)
      for (int j = 0; j < n; ++j)
        for (int q = 0; q < f; ++q) G[size_t(r)][size_t(j)] += H[r][q] * JW[size_t(q)][size_t(j)];
    Matrix expected(F, std::vector<double>(F, 0.0));
    for (int r = 0; r < f; ++r)
      for (int q = 0; q < f; ++q)
        for (int j = 0; j < n; ++j)
          for (int l = 0; l < n; ++l)
            expected[size_t(r)][size_t(q)] +=
                G[size_t(r)][size_t(j)] * cov[size_t(j)][size_t(l)] * G[size_t(q)][size_t(l)];
    for (int r = 0; r < f; ++r)
      for (int q = 0; q < f; ++q) {
        const double scale =
            std::sqrt(expected[size_t(r)][size_t(r)] * expected[size_t(q)][size_t(q)]);
        EXPECT_NEAR(full[index[r]][index[q]], expected[size_t(r)][size_t(q)], 1e-10 * scale)
            << k.shape << " " << r << "," << q;
      }
    EXPECT_EQ(full[4][4], 0.0);
  }
}

// A column follows the one before it where they differ in at most four
// points, the differences kept exactly; at five it is taken whole, and so
// is the first.
TEST(ColumnChangesOf, FollowsWhereAFewPointsDiffer) {
  const struct {
    std::vector<int> at;
    bool follows;
  } cases[] = {{{}, true},
               {{7}, true},
               {{0, 16, 31, 39}, true},
               {{0, 1, 2, 3, 4}, false},
               {{3, 17, 18, 30, 39}, false}};
  for (const auto& k : cases) {
    std::vector<double> columns(80);
    for (int j = 0; j < 40; ++j) columns[size_t(j)] = columns[size_t(40 + j)] = 0.25 * j;
    for (int j : k.at) columns[size_t(40 + j)] += 1.5 + j;
    const std::vector<peakfit::ColumnChange> changes =
        peakfit::ColumnChangesOf(columns.data(), 2, 40);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_FALSE(changes[0].follows);
    const peakfit::ColumnChange& c = changes[1];
    EXPECT_EQ(c.follows, k.follows) << k.at.size();
    if (!k.follows) {
      EXPECT_EQ(c.count, 0);
      continue;
    }
    ASSERT_EQ(c.count, int(k.at.size()));
    for (int t = 0; t < c.count; ++t) {
      EXPECT_EQ(c.at[t], k.at[size_t(t)]);
      EXPECT_EQ(c.by[t], 1.5 + k.at[size_t(t)]);
    }
  }
}

// A piece's chi-square and model at a point against values worked out
// apart: every peak adds to the point however far it is, as long as its
// term is not 0 (a huge height 26.5 widths off adds its 1e-305 of it), and
// a term that is not a number makes the point none.
TEST(ChiSquare, AddsEveryPeaksTermAtEachPoint) {
  const double nan = std::nan("");
  const double near = 38.94003915357024;  // 50 exp(-1/4)
  const struct {
    double A, c, w, value;
  } cases[] = {
      {0.0, 110.0, 3.0, near},
      {1e300, 129.5, 1.0, 38.94004954559286},  // + 1e300 exp(-702.25)
      {1e300, 76.5, 1.0, 38.94004954559286},
      {20.0, 104.0, 2.0, near + 15.57601566142810},  // + 20 exp(-1/4)
      {HUGE_VAL, 130.5, 1.0, nan},                   // inf times 0
      {5.0, 103.0, 0.0, nan},                        // t = 0/0
      {-1e300, 133.0, 1.0, near},                    // exp(-900) is 0
      {1e300, 75.65, 1.0, near},                     // exp(-748.0225) is 0
      {5.0, nan, 1.0, nan},
  };
  for (const auto& k : cases) {
    peakfit::RegionData d;
    d.n = 1;
    d.x.assign(1, 103.0);
    d.y.assign(1, 40.0);
    d.sig.assign(1, 2.0);
    NRvector<double> a(6);
    const double peaks[] = {50.0, 102.0, 2.0, k.A, k.c, k.w};
    for (int j = 0; j < 6; ++j) a[j] = peaks[j];
    std::vector<double> values;
    const double chi2 = peakfit::ChiSquare(d, fgauss, a, &values);
    ASSERT_EQ(values.size(), 1u);
    if (std::isnan(k.value)) {
      EXPECT_TRUE(std::isnan(values[0]) && std::isnan(chi2)) << k.A << " " << k.c;
      continue;
    }
    EXPECT_NEAR(values[0], k.value, 1e-14 * k.value) << k.A << " " << k.c;
    const double r = (40.0 - k.value) / 2.0;
    EXPECT_NEAR(chi2, r * r, 1e-12) << k.A << " " << k.c;
    // The covariance gives the same model, to the bit, also with the
    // second peak held whole.
    NRvector<bool> free(6, false);
    free[0] = true;
    NRmatrix<double> full;
    std::vector<double> fromCovariance;
    ASSERT_TRUE(
        peakfit::FitCovariance(d, fgauss, a, free, &full, nullptr, nullptr, &fromCovariance));
    ASSERT_EQ(fromCovariance.size(), 1u);
    EXPECT_EQ(fromCovariance[0], values[0]) << k.A << " " << k.c;
  }
}

}  // namespace
