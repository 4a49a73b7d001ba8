// Peak search: the dispatcher, the seven methods on synthetic spectra, the
// closed forms of the correlation filters and the list rules.
#include <cmath>
#include <string>

#include "search_fixture.h"
#include "synth_peaks.h"

namespace {

constexpr int kN = 8192;

struct MethodCase {
  const char* name;
  int method;
  int width;
  double shape;     // fixed FWHM (method 1) or trim flag (method 3)
  double fwhm;      // FWHM of the synthetic peaks
  double tol;       // allowed distance of a found peak from its centroid
  double maxLevel;  // continua above this are left out (flat response)
};

// Widths matched to the peaks; every method places a peak within a channel
// of its centroid.
const MethodCase kMethods[] = {
    {"Hypermet", 1, 0, 5.0, 5.0, 1.0, 1e9},   {"TopHat", 2, 20, 0.0, 12.0, 1.0, 1e9},
    {"ModTopHat", 3, 4, 0.0, 4.0, 1.0, 1e9},  {"ModTopHatTrim", 3, 4, 1.0, 4.0, 1.0, 1e9},
    {"Mariscotti", 4, 4, 0.0, 6.0, 1.0, 1e9}, {"PhillipsMarlow", 5, 3, 0.0, 4.0, 1.0, 1e9},
    {"Robertson", 6, 2, 0.0, 5.0, 1.0, 10.0}, {"Sterlinski", 7, 4, 0.0, 4.0, 1.0, 1e9},
};

// Continua for the search tests. Method 5 is used with the width whose
// weights cancel; method 6 always keeps a flat response of 2b (ratio
// 2·sqrt(b/98) for w = 2), so it only meets the low continua, where noise
// cannot lift that response to a strong false peak.
const synth::Continuum kContinua[] = {{0.0, 0.0}, {10.0, 0.0}, {100.0, 0.0}, {300.0, -0.03}};

std::vector<synth::Peak> fivePeaks(double fwhm) {
  return {{1000.0, fwhm, 40000.0},
          {2000.3, fwhm, 20000.0},
          {3000.0, fwhm, 80000.0},
          {4500.0, fwhm, 30000.0},
          {6000.0, fwhm, 50000.0}};
}

}  // namespace

TEST_F(SearchFixture, DispatcherRunsTheStoredMethodWithStoredSettings) {
  const auto peaks = fivePeaks(5.0);
  load(synth::poisson(synth::expected(kN, {50.0, 0.0}, peaks), 7));
  for (const MethodCase& m : kMethods) {
    SCOPED_TRACE(m.name);
    ASSERT_EQ(search(m.method, 100, 7000, 4.0, m.width, m.shape), 0);
    const std::vector<double> direct = centroids();
    JANSSetPSMethod(h, m.method);
    JANSSetPSBegin(h, 100);
    JANSSetPSEnd(h, 7000);
    JANSSetPSSensitivity(h, 4.0);
    JANSSetPSFilterWidth(h, m.width);
    JANSSetPSFixShape(h, m.method == 1 ? m.shape : 0.0);
    JANSSetPSTrim(h, m.method == 3 && m.shape != 0.0);
    JANSPS_ClearPeaks(h);
    ASSERT_EQ(JANSPS(h), 0);
    EXPECT_EQ(centroids(), direct);
  }
}

TEST_F(SearchFixture, UnknownMethodReturnsMinus14AndKeepsTheList) {
  load(synth::rounded(synth::expected(kN, {}, fivePeaks(4.0))));
  ASSERT_EQ(search(7, 0, kN, 3.5, 4), 0);
  ASSERT_EQ(found(), 5);
  for (int m : {0, 8, -1}) {
    JANSSetPSMethod(h, m);
    EXPECT_EQ(JANSPS(h), -14);
    EXPECT_EQ(found(), 5);
  }
}

TEST(SearchWithoutLinks, EveryMethodNeedsASpectrumAndHypermetAnEnergyCalibration) {
  auto a = std::make_unique<CAnalyze>();
  for (int m = 1; m <= 7; ++m) {
    a->psMethod = m;
    EXPECT_EQ(a->PS(), -102) << m;
  }
  auto s = std::make_unique<CSpectrum>();
  a->SetSpectrum(s.get());
  EXPECT_EQ(a->PS_Hypermet(0, 1000, 3.5, 3.0), -102);
  EXPECT_EQ(a->PS_Mariscotti(0, 1000, 3.5, 4), 0);
}

TEST_F(SearchFixture, ZeroSpectrumGivesAnEmptyListForEveryMethod) {
  load(std::vector<uint32_t>(kN, 0));
  for (const MethodCase& m : kMethods) {
    ASSERT_EQ(search(m.method, 0, kN, 3.5, m.width, m.shape), 0) << m.name;
    EXPECT_EQ(found(), 0) << m.name;
  }
}

// Every peak is found within the method's position rule; anything else the
// search reports is a noise fluctuation at the threshold, not a strong peak.
TEST_F(SearchFixture, FindsEverySignificantPeakOnFlatAndLinearContinua) {
  for (const MethodCase& m : kMethods) {
    for (const synth::Continuum& bg : kContinua) {
      if (bg.level > m.maxLevel) continue;
      for (uint32_t seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(std::string(m.name) + " level " + std::to_string(bg.level) + " slope " +
                     std::to_string(bg.slope) + " seed " + std::to_string(seed));
        const auto peaks = fivePeaks(m.fwhm);
        load(synth::poisson(synth::expected(kN, bg, peaks), seed));
        ASSERT_EQ(search(m.method, 0, kN, 3.5, m.width, m.shape), 0);
        const std::vector<double> got = centroids();
        ASSERT_TRUE(std::is_sorted(got.begin(), got.end()));
        ASSERT_TRUE(std::adjacent_find(got.begin(), got.end()) == got.end());
        for (const synth::Peak& p : peaks) {
          const bool hit = std::any_of(
              got.begin(), got.end(), [&](double c) { return std::fabs(c - p.centroid) <= m.tol; });
          EXPECT_TRUE(hit) << "peak at " << p.centroid;
        }
        for (int i = 0; i < h->foundCount; ++i) {
          EXPECT_TRUE(h->foundEnabled[i]);
          const bool nearPeak = std::any_of(peaks.begin(), peaks.end(), [&](const synth::Peak& p) {
            return std::fabs(h->foundCentroid[i] - p.centroid) <= m.tol;
          });
          if (!nearPeak) {
            EXPECT_LT(h->foundSignificance[i], 5.0) << "entry at " << h->foundCentroid[i];
          } else {
            EXPECT_GT(h->foundSignificance[i], 10.0);
          }
        }
      }
    }
  }
}

// A germanium spectrum of 4096 channels over 3 MeV has peaks narrower than
// two channels: every method, with the narrowest width it offers, finds each
// of them within a channel of its centroid. The top hat's block is never
// narrower than 21 channels: such a peak anywhere inside it gives the same
// output, so the block's counts place it.
TEST_F(SearchFixture, FindsPeaksNarrowerThanTwoChannels) {
  const MethodCase narrow[] = {
      {"Hypermet calibrated", 1, 0, 0.0, 1.3, 1.0, 1e9},
      {"Hypermet fixed shape", 1, 0, 1.6, 1.6, 1.0, 1e9},
      {"Hypermet fixed shape below one channel", 1, 0, 0.8, 1.2, 1.0, 1e9},
      {"TopHat", 2, 4, 0.0, 1.3, 1.0, 1e9},
      {"ModTopHat", 3, 1, 0.0, 1.3, 1.0, 1e9},
      {"ModTopHatTrim", 3, 1, 1.0, 1.3, 1.0, 1e9},
      {"Mariscotti", 4, 1, 0.0, 1.3, 1.0, 1e9},
      {"PhillipsMarlow", 5, 3, 0.0, 1.3, 1.0, 1e9},
      {"Robertson", 6, 1, 0.0, 1.3, 1.0, 1e9},
      {"Sterlinski", 7, 1, 0.0, 1.3, 1.0, 1e9},
  };
  constantFwhm(1.3);
  const synth::Continuum bg{40.0, -0.002};
  for (const MethodCase& m : narrow) {
    for (uint32_t seed : {21u, 22u}) {
      SCOPED_TRACE(std::string(m.name) + " seed " + std::to_string(seed));
      std::vector<synth::Peak> peaks = fivePeaks(m.fwhm);
      for (synth::Peak& p : peaks) p.area /= 10.0;
      load(synth::poisson(synth::expected(kN, bg, peaks), seed));
      ASSERT_EQ(search(m.method, 0, kN, 3.5, m.width, m.shape), 0);
      const std::vector<double> got = centroids();
      for (const synth::Peak& p : peaks) {
        const bool hit = std::any_of(got.begin(), got.end(),
                                     [&](double c) { return std::fabs(c - p.centroid) <= m.tol; });
        EXPECT_TRUE(hit) << "peak at " << p.centroid;
      }
    }
  }
}

// Without noise the zero-area filters see nothing on a flat or linear
// continuum; methods 2, 5 and 6 only respond once their flat response crosses
// the threshold.
TEST_F(SearchFixture, NoPeakOnNoiseFreeContinua) {
  struct Case {
    int method, width;
    double shape;
  };
  const Case zeroArea[] = {{1, 0, 4.0}, {1, 0, 0.0}, {3, 4, 0.0}, {3, 9, 0.0}, {4, 4, 0.0},
                           {4, 2, 0.0}, {7, 4, 0.0}, {7, 7, 0.0}, {5, 3, 0.0}};
  constantFwhm(5.0);
  for (double level : {5.0, 100.0, 1000.0, 20000.0}) {
    for (double slope : {0.0, 0.02, -0.1}) {
      load(synth::rounded(synth::expected(kN, {level + (slope < 0 ? 900.0 : 0.0), slope}, {})));
      for (const Case& c : zeroArea) {
        ASSERT_EQ(search(c.method, 0, kN, 3.5, c.width, c.shape), 0);
        EXPECT_EQ(found(), 0) << "method " << c.method << " w " << c.width << " level " << level
                              << " slope " << slope;
      }
    }
  }
  // Top hat, W = 19: flat response 2b against a threshold of s·sqrt(40b),
  // crossed at b = 10 s^2 = 122.5 counts for s = 3.5.
  for (double level : {20.0, 60.0, 100.0}) {
    load(synth::rounded(synth::expected(kN, {level, -level / 20000.0}, {})));
    ASSERT_EQ(search(2, 0, kN, 3.5, 4), 0);
    EXPECT_EQ(found(), 0) << level;
  }
  load(synth::rounded(synth::expected(kN, {400.0, -0.03}, {})));
  ASSERT_EQ(search(2, 0, kN, 3.5, 4), 0);
  EXPECT_GT(found(), 0);
}

// With Poisson noise a 3.5-sigma threshold is crossed now and then by the
// fluctuations of thousands of filter outputs; the zero-area methods report
// no more than such threshold-level entries on a pure continuum.
TEST_F(SearchFixture, NoisyContinuaGiveOnlyThresholdLevelEntries) {
  struct Case {
    int method, width;
    double shape;
  };
  const Case cases[] = {{1, 0, 4.0}, {3, 4, 0.0}, {4, 4, 0.0}, {7, 4, 0.0}};
  for (synth::Continuum bg : {synth::Continuum{10.0, 0.0}, synth::Continuum{100.0, 0.0},
                              synth::Continuum{1000.0, 0.0}, synth::Continuum{900.0, -0.1}}) {
    for (uint32_t seed : {1u, 2u, 3u}) {
      load(synth::poisson(synth::expected(kN, bg, {}), seed));
      for (const Case& c : cases) {
        ASSERT_EQ(search(c.method, 0, kN, 3.5, c.width, c.shape), 0);
        EXPECT_LE(found(), 10) << c.method << " level " << bg.level << " seed " << seed;
        for (int i = 0; i < found(); ++i) {
          EXPECT_LT(h->foundSignificance[i], 5.0) << c.method << " at " << h->foundCentroid[i];
        }
      }
    }
  }
}

// Robertson, w = 4: D = 2b with variance (16·9 + 34)·b; for b = 100 the ratio
// is 200/sqrt(17800) = 1.499 on every filtered channel, one run.
TEST_F(SearchFixture, RobertsonFlatResponseMatchesItsClosedForm) {
  load(std::vector<uint32_t>(kN, 100));
  ASSERT_EQ(search(6, 0, kN, 3.5, 4), 0);
  EXPECT_EQ(found(), 0);
  for (int k = 21; k < kN - 21; k += 997) {
    EXPECT_DOUBLE_EQ(h->diff2[k], 200.0);
    EXPECT_DOUBLE_EQ(h->filterSigma[k], std::sqrt(17800.0));
  }
  EXPECT_EQ(h->diff2[20], 0.0);
  EXPECT_EQ(h->diff2[kN - 21], 0.0);
  ASSERT_EQ(search(6, 0, kN, 1.0, 4), 0);
  ASSERT_EQ(found(), 1);
  EXPECT_DOUBLE_EQ(h->foundSignificance[0], 200.0 / std::sqrt(17800.0));
  EXPECT_EQ(h->foundCentroid[0], 22.0);  // first channel after the run start
}

// Phillips-Marlow, w = 5: weights sum to 2w - 6 = 4, variance weight
// 4·9 + 14 = 50, so the flat ratio is 4b/sqrt(50b): 2.83 at b = 25, 5.66 at 100.
TEST_F(SearchFixture, PhillipsMarlowFlatResponseCrossesTheThresholdWhereExpected) {
  load(std::vector<uint32_t>(kN, 25));
  ASSERT_EQ(search(5, 0, kN, 3.5, 5), 0);
  EXPECT_EQ(found(), 0);
  load(std::vector<uint32_t>(kN, 100));
  ASSERT_EQ(search(5, 0, kN, 3.5, 5), 0);
  ASSERT_EQ(found(), 1);
  EXPECT_DOUBLE_EQ(h->foundSignificance[0], 400.0 / std::sqrt(5000.0));
  EXPECT_DOUBLE_EQ(h->diff2[4000], 400.0);
}

// Sterlinski, w = 4, one Gaussian of height 1000 and FWHM 4 on zero counts:
// one run around the peak, one entry at the channel of largest response.
TEST_F(SearchFixture, SterlinskiSinglePeakGivesOneEntryAtTheResponseMaximum) {
  const double sigma = 4.0 / 2.35482004503;
  std::vector<uint32_t> c(kN, 0);
  for (int k = 480; k <= 520; ++k) {
    c[k] = static_cast<uint32_t>(
        std::lround(1000.0 * std::exp(-0.5 * std::pow((k - 500) / sigma, 2))));
  }
  load(c);
  ASSERT_EQ(search(7, 0, kN, 3.5, 4), 0);
  ASSERT_EQ(found(), 1);
  EXPECT_EQ(h->foundCentroid[0], 500.0);
  EXPECT_EQ(std::max_element(h->diff2, h->diff2 + kN) - h->diff2, 500);
  // With a threshold above the response nothing is left.
  ASSERT_EQ(search(7, 0, kN, h->foundSignificance[0] + 0.01, 4), 0);
  EXPECT_EQ(found(), 0);
}

TEST_F(SearchFixture, SearchReEnablesEveryEntry) {
  load(synth::rounded(synth::expected(kN, {}, fivePeaks(4.0))));
  ASSERT_EQ(search(7, 0, kN, 3.5, 4), 0);
  ASSERT_EQ(JANSSetPSEnabled(h, 2, false), 0);
  ASSERT_EQ(search(4, 0, kN, 3.5, 4), 0);
  for (int i = 0; i < found(); ++i) {
    bool e = false;
    ASSERT_EQ(JANSGetPSEnabled(h, i, &e), 0);
    EXPECT_TRUE(e);
  }
}

// Ranges are clamped to the spectrum; an empty range empties the list.
TEST_F(SearchFixture, CorrelationFilterRangesAreClampedToTheSpectrum) {
  const std::vector<synth::Peak> peaks = {{40.0, 4.0, 20000.0}, {8150.0, 4.0, 20000.0}};
  load(synth::rounded(synth::expected(kN, {20.0, 0.0}, peaks)));
  for (int m = 4; m <= 7; ++m) {
    SCOPED_TRACE(m);
    ASSERT_EQ(search(m, 0, kN, 3.5, 3), 0);
    const std::vector<double> whole = centroids();
    EXPECT_EQ(whole.size(), 2u);
    ASSERT_EQ(search(m, -500, kN + 5000, 3.5, 3), 0);
    EXPECT_EQ(centroids(), whole);
    ASSERT_EQ(search(m, 500, 500, 3.5, 3), 0);
    EXPECT_EQ(found(), 0);
    ASSERT_EQ(search(m, 0, kN, 3.5, 3), 0);
    ASSERT_EQ(search(m, kN + 10, kN + 20, 3.5, 3), 0);
    EXPECT_EQ(found(), 0);
    // Widths that leave no channel to filter: an empty list, no error.
    for (int w : {-3, 5000, 1 << 30}) {
      ASSERT_EQ(search(m, 0, kN, 3.5, w), 0) << w;
      EXPECT_EQ(found(), 0) << w;
    }
  }
}

// 700 strong peaks over the full 32768 channels: every method stops at 600.
TEST_F(SearchFixture, FullSpectrumSearchStopsAt600Peaks) {
  constexpr int n = CSpectrum::kCapacity;
  std::vector<synth::Peak> peaks;
  // Small enough that the dense peaks leave method 3's noise estimate below
  // their significance.
  for (int i = 0; i < 700; ++i) peaks.push_back({60.0 + 46.0 * i, 4.0, 1000.0});
  load(synth::poisson(synth::expected(n, {5.0, 0.0}, peaks), 3));
  struct Case {
    int method, width;
    double shape;
  };
  const Case cases[] = {{1, 0, 4.0}, {2, 4, 0.0}, {3, 4, 0.0}, {4, 4, 0.0},
                        {5, 3, 0.0}, {6, 2, 0.0}, {7, 4, 0.0}};
  for (const Case& c : cases) {
    ASSERT_EQ(search(c.method, 0, n, 3.5, c.width, c.shape), 0) << c.method;
    // Hypermet stops collecting candidates at 600 and then validates them,
    // so it may end a little below.
    if (c.method == 1) {
      EXPECT_LE(found(), 600);
      EXPECT_GE(found(), 590);
    } else {
      EXPECT_EQ(found(), 600) << c.method;
    }
    EXPECT_LT(h->foundCentroid[found() - 1], peaks[600].centroid) << c.method;
  }
  // Ranges at both ends of the full spectrum.
  for (const Case& c : cases) {
    EXPECT_EQ(search(c.method, n - 60, n, 3.5, c.width, c.shape), 0) << c.method;
    EXPECT_EQ(search(c.method, 0, 60, 3.5, c.width, c.shape), 0) << c.method;
  }
}

// Candidates closer than half a FWHM on one hump are one peak (a
// scintillator's broad peak found twice): they become one at their
// position weighed by significance, with the stronger one's fields. Two
// lines with a dip between them stay two, whatever the FWHM says (a
// default detector's width far too wide for the spectrum).
TEST_F(SearchFixture, CloseCandidatesOnOneHumpAreMerged) {
  constexpr int n = 600;
  struct Case {
    const char* what;
    std::vector<synth::Peak> peaks;
    double a, b;  // the candidates' centroids
    size_t kept;
  } const cases[] = {
      {"one broad peak found twice", {{300.0, 21.0, 20000.0}}, 295.0, 304.0, 1},
      {"two narrow lines 9 channels apart", {{295.0, 3.0, 5000.0}, {304.0, 3.0, 5000.0}}, 295.0, 304.0, 2},
      {"more than half a FWHM apart", {{300.0, 21.0, 20000.0}}, 289.0, 301.0, 2},
  };
  constantFwhm(21.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load(synth::rounded(synth::expected(n, {50.0, 0.0}, c.peaks)));
    h->foundCount = 2;
    h->foundCentroid[0] = c.a;
    h->foundCentroid[1] = c.b;
    h->foundSignificance[0] = 10.0;
    h->foundSignificance[1] = 30.0;
    h->foundCentroidUnc[0] = 0.5;
    h->foundCentroidUnc[1] = 0.2;
    h->foundType[0] = 0;
    h->foundType[1] = 1;
    h->PS_MergeClose();
    ASSERT_EQ(size_t(h->foundCount), c.kept);
    if (c.kept == 1) {
      EXPECT_DOUBLE_EQ(h->foundCentroid[0], (10.0 * c.a + 30.0 * c.b) / 40.0);
      EXPECT_EQ(h->foundSignificance[0], 30.0);
      EXPECT_EQ(h->foundCentroidUnc[0], 0.2);
      EXPECT_EQ(h->foundType[0], 1);
    } else {
      EXPECT_EQ(h->foundCentroid[0], c.a);
      EXPECT_EQ(h->foundCentroid[1], c.b);
    }
  }
}

// Germanium peaks 3 FWHM apart at a FWHM of 1.1 channels (3.3 channels):
// the calibrated search resolves each of them, whatever its neighbours hold.
TEST_F(SearchFixture, HypermetResolvesNarrowPeaksThreeFwhmApart) {
  constantFwhm(1.1);
  for (double area : {60000.0, 3000.0}) {
    const std::vector<synth::Peak> peaks = {
        {1000.0, 1.1, area}, {1003.3, 1.1, area / 2.0}, {1006.6, 1.1, area}};
    for (uint32_t seed : {31u, 32u, 33u}) {
      SCOPED_TRACE("area " + std::to_string(area) + " seed " + std::to_string(seed));
      load(synth::poisson(synth::expected(kN, {200.0, 0.0}, peaks), seed));
      ASSERT_EQ(search(1, 0, kN, 3.5, 4, 0.0), 0);
      const std::vector<double> got = centroids();
      for (const synth::Peak& p : peaks) {
        const bool hit = std::any_of(got.begin(), got.end(),
                                     [&](double c) { return std::fabs(c - p.centroid) <= 0.7; });
        EXPECT_TRUE(hit) << "peak at " << p.centroid;
      }
      for (int i = 0; i < h->foundCount; ++i) {
        const bool nearPeak = std::any_of(peaks.begin(), peaks.end(), [&](const synth::Peak& p) {
          return std::fabs(h->foundCentroid[i] - p.centroid) <= 0.7;
        });
        if (!nearPeak) {
          EXPECT_LT(h->foundSignificance[i], 5.0) << "entry at " << h->foundCentroid[i];
        }
      }
    }
  }
}
