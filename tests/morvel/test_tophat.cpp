// Top-hat searches (methods 2 and 3): window widths, range rules, the
// margins past the spectrum end, peak spacing and the trim to the count
// maximum.
#include <cmath>

#include "search_fixture.h"
#include "synth_peaks.h"

namespace {
constexpr int kN = 8192;
}

// The first filter position is begin + W + 1 (method 2) or begin + W
// (method 3) and the last end - W - 1 or end - W; a last position below 0
// is refused, so the smallest accepted end shows W.
TEST_F(SearchFixture, TopHatWindowWidthsShowInTheSmallestAcceptedRange) {
  load(std::vector<uint32_t>(kN, 10));
  struct Case {
    int method, width, W;
  };
  const Case cases[] = {{2, 4, 19}, {2, 0, 19}, {2, -7, 19}, {2, 21, 20}, {2, 20, 20}, {2, 25, 24},
                        {3, 4, 5},  {3, 1, 3},  {3, -4, 3},  {3, 6, 7},   {3, 9, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << " w " << c.width);
    const int lastEnd = c.method == 2 ? c.W + 1 : c.W;
    EXPECT_EQ(search(c.method, 0, lastEnd, 3.5, c.width), 0);
    EXPECT_EQ(found(), 0);
    EXPECT_EQ(search(c.method, 0, lastEnd - 1, 3.5, c.width), -14);
  }
}

TEST_F(SearchFixture, TopHatRefusesRangesPastTheSpectrumAndKeepsTheList) {
  load(synth::rounded(synth::expected(kN, {5.0, 0.0}, {{3000.0, 4.0, 20000.0}})));
  ASSERT_EQ(search(3, 0, kN, 3.5, 4), 0);
  ASSERT_EQ(found(), 1);
  for (int m : {2, 3}) {
    EXPECT_EQ(search(m, 0, kN + 100, 3.5, 4), -14) << m;
    EXPECT_EQ(search(m, kN, kN + 10, 3.5, 4), -14) << m;
    EXPECT_EQ(found(), 1) << m;
  }
}

// A negative begin is taken as channel 0 instead of reading below it.
TEST_F(SearchFixture, TopHatNegativeBeginSearchesFromChannelZero) {
  load(synth::poisson(
      synth::expected(kN, {20.0, 0.0}, {{45.0, 4.0, 20000.0}, {90.0, 12.0, 40000.0}}), 5));
  for (int m : {2, 3}) {
    const int w = m == 2 ? 20 : 4;
    ASSERT_EQ(search(m, 0, kN, 3.5, w), 0);
    const std::vector<double> fromZero = centroids();
    ASSERT_FALSE(fromZero.empty());
    for (int begin : {-1, -30, -100000}) {
      ASSERT_EQ(search(m, begin, kN, 3.5, w), 0) << begin;
      EXPECT_EQ(centroids(), fromZero) << begin;
    }
  }
}

// The range check lets the last filter positions reach up to channel n + 1,
// whose blocks lie past the spectrum. Those channels read as 0: neither the
// end of a full 32768-channel spectrum (where they do not exist) nor stale
// counts above a shorter spectrum take part.
TEST_F(SearchFixture, TopHatReadsNothingPastTheSpectrum) {
  constexpr int n = CSpectrum::kCapacity;
  load(synth::poisson(synth::expected(n, {10.0, 0.0}, {{32700.0, 4.0, 20000.0}}), 9));
  EXPECT_EQ(search(2, 0, n + 21, 3.5, 4), 0);  // last position n + 1 for W = 19
  EXPECT_EQ(search(2, 0, n + 22, 3.5, 4), -14);
  EXPECT_EQ(search(3, 0, n + 6, 3.5, 4, 1.0), 0);  // W = 5
  EXPECT_EQ(found(), 1);
  EXPECT_EQ(search(3, 0, n + 7, 3.5, 4), -14);

  // A 1000-channel spectrum whose buffer holds old counts above it.
  const auto shortCounts =
      synth::poisson(synth::expected(1000, {10.0, 0.0}, {{960.0, 5.0, 8000.0}}), 4);
  auto runOver = [&](uint32_t oldCount, int m, int end) {
    std::vector<uint32_t> old(n, 0);
    for (int k = 1000; k < n; ++k) old[k] = (k % 7 == 0) ? oldCount : oldCount / 100;
    spectrum->SetSpectrum(old.data(), n);
    load(shortCounts);
    EXPECT_EQ(search(m, 0, end, 3.5, 4), 0);
    return centroids();
  };
  for (int m : {2, 3}) {
    const int end = m == 2 ? 1000 + 21 : 1000 + 6;
    const std::vector<double> clean = runOver(0, m, end);
    EXPECT_EQ(runOver(50000, m, end), clean) << m;
    ASSERT_FALSE(clean.empty()) << m;
    for (double c : clean) EXPECT_LT(c, 1000.0) << m;
  }
}

// An acceptance needs k - 2 > lastPeak + 2, so two strong peaks 3 channels
// apart give at most one entry.
TEST_F(SearchFixture, TopHatPeaksThreeChannelsApartGiveOneEntry) {
  std::vector<uint32_t> c(kN, 0);
  c[1000] = 5000;
  c[1003] = 5000;
  load(c);
  ASSERT_EQ(search(3, 0, kN, 3.5, 1), 0);
  EXPECT_LE(found(), 1);
  ASSERT_EQ(search(2, 0, kN, 3.5, 4), 0);
  EXPECT_LE(found(), 1);
}

// Method 3's threshold is s + N0 with N0 the mean absolute difference of
// neighbouring channels; its significance is reduced by N0.
TEST_F(SearchFixture, ModTopHatSignificanceIsReducedByTheNoiseEstimate) {
  std::vector<uint32_t> c(kN, 0);
  for (int k = 0; k < kN; ++k) c[k] = (k % 2) ? 20 : 10;
  for (int k = 4000; k <= 4004; ++k) c[k] += 400;
  load(c);
  ASSERT_EQ(search(3, 0, kN, 3.5, 4), 0);
  ASSERT_EQ(found(), 1);
  double diffs = 0;
  for (int j = 0; j + 1 < kN; ++j) diffs += std::fabs(double(c[j]) - c[j + 1]);
  const double n0 = diffs / kN;
  // Recompute the winning filter output independently: inner block of 5,
  // outer of 10 around the reported channel, where the filter is largest.
  const int k = static_cast<int>(h->foundCentroid[0]);
  double sIn = 0, sOut = 0;
  for (int j = k - 2; j <= k + 2; ++j) sIn += c[j];
  for (int j = k - 4; j <= k + 5; ++j) sOut += c[j];
  const double F = 2 * sIn - sOut;
  EXPECT_NEAR(h->foundSignificance[0], F / std::sqrt(sOut) - n0, 1e-9);
  EXPECT_EQ(h->foundCentroid[0], 4002.0);
}

TEST(TrimPeak, MovesToTheCountMaximumInsideTheWindowOnly) {
  int32_t rising[20] = {};
  for (int k = 0; k < 20; ++k) rising[k] = k <= 14 ? k : 0;  // maximum at ch + 4
  EXPECT_EQ(CAnalyze::PS_TrimPeak(20, rising, 10), 10);
  int32_t hill[20] = {};
  hill[10] = 5;
  hill[11] = 6;
  hill[12] = 9;
  hill[13] = 7;
  EXPECT_EQ(CAnalyze::PS_TrimPeak(20, hill, 10), 12);
  // Window cut at the spectrum ends.
  EXPECT_EQ(CAnalyze::PS_TrimPeak(20, hill, 17), 17);
  int32_t low[8] = {0, 3, 9, 4, 1, 0, 0, 0};
  EXPECT_EQ(CAnalyze::PS_TrimPeak(8, low, 1), 2);
  // A channel outside the spectrum is returned unchanged, nothing read.
  EXPECT_EQ(CAnalyze::PS_TrimPeak(8, low, 8), 8);
  EXPECT_EQ(CAnalyze::PS_TrimPeak(8, low, -3), -3);
  EXPECT_EQ(CAnalyze::PS_TrimPeak(0, low, 0), 0);
}

// With two equal filter outputs at the top (whole-number counts make such
// ties common) the peak is still reported, once.
TEST_F(SearchFixture, TopHatKeepsAPeakWhoseTopOutputsTie) {
  // Counts symmetric about 2000.5 on a flat continuum: F(2000) = F(2001).
  std::vector<uint32_t> c(kN, 10);
  const double sigma = 8.0 / 2.35482004503;
  for (int k = 1960; k <= 2041; ++k) {
    c[k] = 10 + static_cast<uint32_t>(
                    std::lround(5000.0 * std::exp(-0.5 * std::pow((k - 2000.5) / sigma, 2))));
  }
  load(c);
  auto F = [&](int k) {
    long sIn = 0, sOut = 0;
    for (int j = k - 10; j <= k + 10; ++j) sIn += c[j];
    for (int j = k - 20; j <= k + 21; ++j) sOut += c[j];
    return 2 * sIn - sOut;
  };
  ASSERT_EQ(F(2000), F(2001));
  ASSERT_GT(F(2000), F(1999));
  ASSERT_GT(F(2001), F(2002));
  ASSERT_EQ(search(2, 0, kN, 3.5, 20), 0);
  ASSERT_EQ(found(), 1);
  EXPECT_NEAR(h->foundCentroid[0], 2000.5, 0.5);
}
