// Hypermet search (method 1): the block width rule, widths from the FWHM
// calibration, the validation pass, the list capacity and the margins at
// the spectrum end.
#include <algorithm>
#include <cmath>
#include <random>

#include "search_fixture.h"
#include "synth_peaks.h"

namespace {
constexpr int kN = 4096;

// Channels of the response whose negative block holds a lone spike of
// height H: D = -2H there, so their number is the block width m.
int blockWidthSeenBy(CAnalyze* h, double H) {
  int m = 0;
  for (int k = 0; k < CAnalyze::kWorkLength; ++k) m += h->diff2[k] == -2.0 * H;
  return m;
}
}  // namespace

TEST_F(SearchFixture, HypermetNeedsAnEnergyCalibrationEvenWithAFixedShape) {
  load(std::vector<uint32_t>(kN, 10));
  h->energyCal = nullptr;
  EXPECT_EQ(search(1, 0, kN, 3.5, 0, 3.0), -102);
  EXPECT_EQ(search(1, 0, kN, 3.5, 0, 0.0), -102);
}

// E(X) = the even number nearest to X (halves up), at least 2; block
// m = E + 1: X = 3 gives E = 4 and m = 5, X = 2.9 gives E = 2 and m = 3;
// below a FWHM of 1.5 channels the block is one channel.
TEST_F(SearchFixture, HypermetBlockWidthFollowsTheFwhm) {
  std::vector<uint32_t> c(kN, 0);
  c[2000] = 1000;
  load(c);
  struct Case {
    double fixed, calibrated;
    int m;
  };
  const Case cases[] = {{3.0, 0, 5}, {1.0, 0, 1}, {1.6, 0, 3},   {2.9, 0, 3},   {3.2, 0, 5},
                        {4.4, 0, 5}, {5.6, 0, 7}, {0.2, 0, 1},   {0.0, 1.1, 1}, {0.0, 3.0, 5},
                        {0.0, 6.6, 7}, {0.0, 8.0, 9}};
  for (const Case& k : cases) {
    if (k.calibrated > 0) constantFwhm(k.calibrated);
    ASSERT_EQ(search(1, 0, kN, 3.5, 0, k.fixed), 0);
    EXPECT_EQ(blockWidthSeenBy(h, 1000.0), k.m) << k.fixed << " " << k.calibrated;
  }
  // Without a FWHM calibration the lookup fails and the width is minimal.
  h->fwhmCal = nullptr;
  ASSERT_EQ(search(1, 0, kN, 3.5, 0, 0.0), 0);
  EXPECT_EQ(blockWidthSeenBy(h, 1000.0), 3);
}

// Widths from a FWHM calibration that grows with the channel.
TEST_F(SearchFixture, HypermetFindsPeaksWithWidthsFromTheCalibration) {
  fwhm->SetCalCoeff(1.5, 0.0, 0.0, 0.0, 0.06, 0.0);  // 1.5 + 0.06·sqrt(x)
  std::vector<synth::Peak> peaks;
  double fw = 0;
  for (double x : {300.0, 900.0, 1700.0, 2600.0, 3600.0}) {
    fwhm->GetFwhmFromX(x, 0.0, &fw, nullptr, false);
    peaks.push_back({x, fw, 15000.0});
  }
  for (synth::Continuum bg : {synth::Continuum{50.0, 0.0}, synth::Continuum{200.0, -0.04}}) {
    load(synth::poisson(synth::expected(kN, bg, peaks), 21));
    ASSERT_EQ(search(1, 0, kN, 3.5, 0, 0.0), 0);
    for (const synth::Peak& p : peaks) {
      bool hit = false;
      for (int i = 0; i < found(); ++i) {
        if (std::fabs(h->foundCentroid[i] - p.centroid) <= 1.0) {
          hit = true;
          EXPECT_EQ(h->foundType[i], 0);  // far above Q = 70
        }
      }
      EXPECT_TRUE(hit) << p.centroid;
    }
  }
}

// The range of a search is the whole capacity by default: the margin at its
// end comes from the width at the spectrum's last channel, not at channel
// 32767 (there 1.5 sqrt(32767) = 272 channels would leave only the first
// 1000 - 3 x 272 - 2 = 182 channels of this spectrum searched).
TEST_F(SearchFixture, HypermetSearchesAShortSpectrumToItsEnd) {
  constexpr int n = 1000;
  fwhm->SetCalCoeff(0.0, 0.0, 0.0, 0.0, 1.5, 0.0);  // 1.5 sqrt(x), as a NaI crystal
  std::vector<synth::Peak> peaks;
  for (double x : {150.0, 450.0, 720.0}) peaks.push_back({x, 1.5 * std::sqrt(x), 20000.0});
  load(synth::poisson(synth::expected(n, {60.0, 0.0}, peaks), 5));
  ASSERT_EQ(search(1, 0, CSpectrum::kCapacity, 3.5, 0, 0.0), 0);
  for (const synth::Peak& p : peaks) {
    bool hit = false;
    for (int i = 0; i < found(); ++i)
      hit |= std::fabs(h->foundCentroid[i] - p.centroid) <= 0.5 * p.fwhm;
    EXPECT_TRUE(hit) << p.centroid;
  }
}

// A step is no peak: the validation removes a candidate whose counts half a
// FWHM away are as high as its own.
// (Also where the FWHM spans 16 channels and the counts are compared as
// means too.)
TEST_F(SearchFixture, HypermetRemovesSteps) {
  for (double fwhm : {4.0, 16.0})
    for (bool rising : {true, false}) {
      std::vector<uint32_t> c(kN);
      for (int k = 0; k < kN; ++k) c[k] = ((k >= 2000) == rising) ? 2000 : 100;
      load(c);
      ASSERT_EQ(search(1, 0, kN, 3.5, 0, fwhm), 0);
      EXPECT_EQ(found(), 0) << fwhm << " " << rising;
    }
}

// A scintillator's peak of few counts, 10 channels wide: its channel of
// most counts lies 2 channels below its middle, and the channel half a
// FWHM above that one holds as many (140 and 140 where a smooth peak has
// 116 and 82): it is a clear peak all the same, which the means over three
// channels show.
TEST_F(SearchFixture, HypermetKeepsAWidePeakWhoseSideChannelTiesItsTop) {
  constexpr int n = 512;
  std::vector<uint32_t> counts = synth::rounded(synth::expected(n, {40.0, 0.0}, {{200.0, 10.0, 900.0}}));
  counts[198] = 140;
  counts[203] = 140;
  load(counts);
  ASSERT_EQ(search(1, 10, n - 10, 3.5, 0, 10.0), 0);
  const std::vector<double> c = centroids();
  EXPECT_TRUE(std::any_of(c.begin(), c.end(), [](double x) { return std::fabs(x - 200.0) <= 3.0; }))
      << c.size();
}

// A weak but significant peak is kept as type 2 (5 <= Q < 70).
TEST_F(SearchFixture, HypermetMarksWeakPeaks) {
  load(synth::rounded(
      synth::expected(kN, {400.0, 0.0}, {{1500.0, 4.0, 450.0}, {2500.0, 4.0, 30000.0}})));
  ASSERT_EQ(search(1, 0, kN, 3.0, 0, 4.0), 0);
  ASSERT_EQ(found(), 2);
  EXPECT_EQ(h->foundCentroid[0], 1500.0);
  EXPECT_EQ(h->foundType[0], 2);
  EXPECT_EQ(h->foundCentroid[1], 2500.0);
  EXPECT_EQ(h->foundType[1], 0);
}

// Stretches without any count cannot hold a peak; they must not fill the
// list and hide the peaks that follow them.
TEST_F(SearchFixture, HypermetLongEmptyStretchesDoNotFillTheList) {
  std::vector<uint32_t> c = synth::poisson(
      synth::expected(kN, {30.0, 0.0}, {{2500.0, 4.0, 20000.0}, {3500.0, 4.0, 20000.0}}), 8);
  std::fill(c.begin(), c.begin() + 2000, 0u);
  load(c);
  ASSERT_EQ(search(1, 0, kN, 3.5, 0, 4.0), 0);
  bool at2500 = false, at3500 = false;
  // Named: on the temporary, gcc 12 warns of a bogus free-nonheap-object.
  const std::vector<double> found = centroids();
  for (double x : found) {
    at2500 |= std::fabs(x - 2500.0) <= 1.0;
    at3500 |= std::fabs(x - 3500.0) <= 1.0;
  }
  EXPECT_TRUE(at2500);
  EXPECT_TRUE(at3500);
}

// With a FWHM that shrinks toward the end, the block at the last filtered
// channels is wider than the margin reserved from the FWHM at end - 1. The
// window is narrowed to the spectrum: nothing past the last channel is read,
// so old counts above a short spectrum change nothing.
TEST_F(SearchFixture, HypermetWindowStaysInsideTheSpectrum) {
  constexpr int n = 2000;
  fwhm->SetCalCoeff(0.8 * n + 1.0, 0.0, -0.8, 0.0, 0.0, 0.0);  // 0.8·(n - x) + 1
  const auto counts = synth::poisson(synth::expected(n, {40.0, 0.0}, {{1990.0, 3.0, 5000.0}}), 2);
  auto run = [&](uint32_t old) {
    std::vector<uint32_t> buffer(CSpectrum::kCapacity, old);
    spectrum->SetSpectrum(buffer.data(), CSpectrum::kCapacity);
    load(counts);
    EXPECT_EQ(search(1, 1900, n, 0.0, 0, 0.0), 0);
    return std::vector<double>(h->diff2, h->diff2 + CAnalyze::kWorkLength);
  };
  const std::vector<double> clean = run(0);
  EXPECT_EQ(run(1000000), clean);
  // The same over the whole capacity, where the window would run off the
  // count array.
  const auto full = synth::poisson(synth::expected(CSpectrum::kCapacity, {40.0, 0.0}, {}), 3);
  load(full);
  fwhm->SetCalCoeff(0.8 * CSpectrum::kCapacity + 1.0, 0.0, -0.8, 0.0, 0.0, 0.0);
  EXPECT_EQ(search(1, CSpectrum::kCapacity - 300, CSpectrum::kCapacity, 0.0, 0, 0.0), 0);
  EXPECT_EQ(search(1, 0, CSpectrum::kCapacity, 3.5, 0, 0.0), 0);
}

TEST_F(SearchFixture, HypermetEdgeRanges) {
  load(synth::poisson(
      synth::expected(kN, {20.0, 0.0}, {{12.0, 3.0, 5000.0}, {4085.0, 3.0, 5000.0}}), 6));
  for (int begin : {-100, 0, 4000, 4095, 5000}) {
    for (int end : {-5, 0, 10, 4096, 100000}) {
      EXPECT_EQ(search(1, begin, end, 3.5, 0, 3.0), 0) << begin << " " << end;
      EXPECT_LE(found(), 600);
    }
  }
}

// FWHM 3.2 channels, 40 peaks of 6 standard deviations above the continuum
// in each of 5 spectra. The block takes the even number nearest the FWHM
// (4, a block of 5): the rule "trunc(X + 0.5) made even toward zero" gives 2
// (a block of 3) for every X in [2k + 1, 2k + 1.5) and then finds about 150
// of the 200 peaks where this finds about 187, with no fewer false ones.
TEST_F(SearchFixture, HypermetBlockNearestTheFwhmFindsWeakPeaks) {
  const double fwhm = 3.2, sigma = fwhm / 2.35482004503;
  int found = 0, spurious = 0;
  for (int s = 0; s < 5; ++s) {
    std::mt19937_64 engine(1000 + s);
    std::vector<double> mu(kN), centroids;
    for (int k = 0; k < kN; ++k) mu[k] = 30 + 300 * std::exp(-k / 1200.0);
    for (int p = 0; p < 40; ++p) {
      const double c = 100 + p * 97.3 + (p % 3) * 0.37;
      const double area = 6.0 * std::sqrt((30 + 300 * std::exp(-c / 1200.0)) * 2.5 * fwhm);
      centroids.push_back(c);
      for (int k = static_cast<int>(c - 8 * sigma); k <= static_cast<int>(c + 8 * sigma); ++k)
        mu[k] += area * 0.5 *
                 (std::erf((k + 0.5 - c) / (sigma * std::sqrt(2.0))) -
                  std::erf((k - 0.5 - c) / (sigma * std::sqrt(2.0))));
    }
    std::vector<uint32_t> counts(kN);
    for (int k = 0; k < kN; ++k)
      counts[k] = static_cast<uint32_t>(std::poisson_distribution<long long>(mu[k])(engine));
    load(counts);
    ASSERT_EQ(search(1, 10, kN - 10, 3.5, 0, fwhm), 0);
    std::vector<bool> hit(centroids.size(), false);
    for (double x : this->centroids()) {
      bool near = false;
      for (size_t p = 0; p < centroids.size(); ++p)
        if (std::fabs(x - centroids[p]) <= 2.0) near = hit[p] = true;
      spurious += !near;
    }
    found += static_cast<int>(std::count(hit.begin(), hit.end(), true));
  }
  EXPECT_GE(found, 175);
  EXPECT_LE(spurious, 5);
}

// A narrow peak centred between two channels has two equal channels at its
// top; half a FWHM is measured from the ends of that flat top, so the tie
// does not remove it (a FWHM under two channels puts the check's right
// point on the twin channel).
TEST_F(SearchFixture, HypermetKeepsAPeakWhoseTopIsTwoEqualChannels) {
  constexpr int n = 512;
  for (const double fwhm : {1.6, 1.9}) {
    SCOPED_TRACE(fwhm);
    constantFwhm(fwhm);
    const std::vector<uint32_t> counts =
        synth::rounded(synth::expected(n, {20.0, 0.0}, {{200.5, fwhm, 600.0}}));
    ASSERT_EQ(counts[200], counts[201]);
    load(counts);
    ASSERT_EQ(search(1, 10, n - 10, 3.5, 0, fwhm), 0);
    const std::vector<double> c = centroids();
    EXPECT_TRUE(std::any_of(c.begin(), c.end(), [](double x) { return std::fabs(x - 200.5) <= 1.0; }));
  }
}
