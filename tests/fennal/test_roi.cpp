/*
 * Tests centroid, width, area and background of a region of interest on spectra whose answers are
 * known beforehand. The parameterised test draws Gaussian peaks with synthetic() and compares the
 * results with the peak put in; the others set a few channels by hand, so the expected sums can be
 * worked out on paper. Each test calls build() before it uses the fixture's handles, and
 * TearDown() deletes them. The library calls return 0 on success and a negative code on refusal,
 * and hand results back through pointers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CBackground.h"
#include "CSpectrum.h"
#include "JROI.h"

namespace {

constexpr double kFwhmPerSigma = 2.35482;  // 2 sqrt(2 ln 2)
constexpr double kFwtmPerSigma = 4.29193;  // 2 sqrt(2 ln 10)

// The area is in counts over the whole curve, centroid and sigma are in channels.
struct Peak {
  double area, centroid, sigma;
};

// Counts of a Gaussian peak (integrated over each channel's width) on a
// continuum a + b * k, rounded to whole counts.
std::vector<uint32_t> synthetic(int n, const Peak& p, double a, double b, double* peakCounts, int from, int to) {
  std::vector<uint32_t> counts(static_cast<size_t>(n));
  *peakCounts = 0.0;
  for (int k = 0; k < n; ++k) {
    const double lo = (k - 0.5 - p.centroid) / (p.sigma * std::sqrt(2.0));
    const double hi = (k + 0.5 - p.centroid) / (p.sigma * std::sqrt(2.0));
    // Half the erf difference is the share of the area between k - 0.5 and k + 0.5. With sigma 5,
    // a channel centred on the peak gets about 0.08 of it.
    const double peak = p.area * 0.5 * (std::erf(hi) - std::erf(lo));
    // Summed before rounding and only within the limits, so it is the net area the ROI can really
    // contain, not p.area.
    if (k >= from && k <= to) *peakCounts += peak;
    // The sum must not be negative, as the unsigned cast would wrap. The falling continuum 300 -
    // 0.1 * k is still 95.3 at channel 2047.
    counts[static_cast<size_t>(k)] = static_cast<uint32_t>(std::lround(peak + a + b * k));
  }
  return counts;
}

// Mean channel weighted by gross counts, both ends included. The range needs at least one count,
// or this divides 0 by 0.
double sumWeighted(const std::vector<uint32_t>& counts, int first, int last) {
  double s = 0.0, sk = 0.0;
  for (int k = first; k <= last; ++k) {
    s += counts[static_cast<size_t>(k)];
    sk += k * static_cast<double>(counts[static_cast<size_t>(k)]);
  }
  return sk / s;
}

// The handles start as null so that TearDown() can tell which objects exist if build() stops
// halfway.
class RoiOnSpectrum : public ::testing::Test {
 protected:
  CSpectrum* spectrum = nullptr;
  CBackground* background = nullptr;
  CRoi* roi = nullptr;

  // A failed ASSERT here leaves build() only, not the calling test. Background and ROI get the
  // same limits; a test that needs them to differ moves the ROI afterwards.
  void build(const std::vector<uint32_t>& counts, int first, int last, int backMethod, int avg, int centroidMethod) {
    ASSERT_EQ(JSPCAddSpectrum(counts.data(), static_cast<int>(counts.size()), &spectrum), 0);
    ASSERT_EQ(JBAKAddBackground(spectrum, &background), 0);
    JBAKSetMethod(background, backMethod);
    JBAKSetAvgChannels(background, avg);
    JBAKSetLimits(background, first, last);
    ASSERT_EQ(JROIAddRoi(spectrum, &roi), 0);
    ASSERT_EQ(JROISetLimits(roi, first, last), 0);
    ASSERT_EQ(JROISetBackground(roi, background), 0);
    ASSERT_EQ(JROISetMethod(roi, centroidMethod), 0);
  }
  void TearDown() override {
    // Reverse order of creation: the ROI was given the background, and both were made on the
    // spectrum.
    if (roi) JROIDelRoi(&roi);
    if (background) JBAKDelBackground(&background);
    if (spectrum) JSPCDelSpectrum(&spectrum);
  }
};

struct Continuum {
  const char* what;
  double a, b;
  Peak peak;
};

class GaussianPeaks : public RoiOnSpectrum, public ::testing::WithParamInterface<Continuum> {};

TEST_P(GaussianPeaks, PropertiesOfAGaussianOnAContinuum) {
  const Continuum& c = GetParam();
  // Seven sigma to each side, cut to whole channels: 1000.3 with sigma 5 gives 965 to 1035.
  // Practically the whole peak is inside, and the edges hold continuum alone.
  const int first = static_cast<int>(c.peak.centroid - 7 * c.peak.sigma);
  const int last = static_cast<int>(c.peak.centroid + 7 * c.peak.sigma);
  double peakCounts = 0.0;
  const std::vector<uint32_t> counts = synthetic(2048, c.peak, c.a, c.b, &peakCounts, first, last);
  build(counts, first, last, 1, 3, 1);

  // The index is the argument's position after the handle. Slots 2, 3 and 14 stay unused because
  // those results are integers with variables of their own.
  double v[19] = {};
  int maxChannel = -1;
  int32_t maxCounts = -1, integral = -1;
  ASSERT_EQ(JROIGetAllDataUpdated(roi, &v[0], &v[1], &maxChannel, &maxCounts, &v[4], &v[5], &v[6], &v[7], &v[8],
                                  &v[9], &v[10], &v[11], &v[12], &v[13], &integral, &v[15], &v[16], &v[17], &v[18]),
            0);
  const double s = c.peak.sigma;
  EXPECT_NEAR(v[0], c.peak.centroid, 0.05) << c.what;
  EXPECT_GT(v[1], 0.0);
  EXPECT_NEAR(maxChannel, c.peak.centroid, 1.0);
  EXPECT_EQ(maxCounts, static_cast<int32_t>(counts[static_cast<size_t>(maxChannel)]));
  EXPECT_NEAR(v[4], kFwhmPerSigma * s, 0.01 * kFwhmPerSigma * s) << c.what;
  EXPECT_NEAR(v[8], kFwtmPerSigma * s, 0.01 * kFwtmPerSigma * s) << c.what;
  // The width as a percentage of the centroid, here and for v[10].
  EXPECT_NEAR(v[6], 100.0 * v[4] / v[0], 1e-9);
  EXPECT_NEAR(v[10], 100.0 * v[8] / v[0], 1e-9);
  EXPECT_NEAR(v[12], 1.0, 0.02) << c.what;
  EXPECT_GT(v[5], 0.0);
  EXPECT_GT(v[9], 0.0);

  double sum = 0.0, cont = 0.0;
  for (int k = first; k <= last; ++k) {
    sum += counts[static_cast<size_t>(k)];
    cont += c.a + c.b * k;
  }
  EXPECT_EQ(integral, static_cast<int32_t>(sum));
  EXPECT_NEAR(v[17], integral - v[15], 1e-9);
  // The added count leaves room where the background's uncertainty is very small, as without a
  // continuum.
  EXPECT_NEAR(v[15], cont, 3.0 * v[16] + 1.0) << c.what;
  // The gross integral has its own value as Poisson variance, and the background's variance is
  // added to it.
  EXPECT_NEAR(v[18], std::sqrt(integral + v[16] * v[16]), 1e-9);
  EXPECT_NEAR(v[17], peakCounts, v[18]) << c.what;

  // The single getters agree with the all-in-one call.
  double x = 0, u = 0;
  ASSERT_EQ(JROIGetCentroid(roi, &x, &u), 0);
  EXPECT_DOUBLE_EQ(x, v[0]);
  ASSERT_EQ(JROIGetFwhmChn(roi, &x, &u), 0);
  EXPECT_DOUBLE_EQ(x, v[4]);
  ASSERT_EQ(JROIGetNetArea(roi, &x, &u), 0);
  EXPECT_DOUBLE_EQ(u, v[18]);
  int32_t gross = 0;
  ASSERT_EQ(JROIGetIntegral(roi, &gross), 0);
  EXPECT_EQ(gross, integral);

  // Every centroid method finds the peak.
  for (auto f : {JROIGetCentroidCorrected, JROIGetCentroidParabole, JROIGetCentroidGaussian}) {
    ASSERT_EQ(f(roi, &x, &u), 0);
    EXPECT_NEAR(x, c.peak.centroid, 0.1) << c.what;
  }
  ASSERT_EQ(JROIGetCentroidGaussian(roi, &x, &u), 0);
  EXPECT_NEAR(x, c.peak.centroid, 0.05);
  // The continuum is not subtracted here, so the expected value is the gross mean and not the
  // peak's centroid.
  ASSERT_EQ(JROIGetCentroidUncorrected(roi, &x, &u), 0);
  EXPECT_NEAR(x, sumWeighted(counts, first, last), 1e-9);
}

// The centroids lie off the channel centres, so a result rounded to whole channels would miss the
// 0.05 tolerance.
INSTANTIATE_TEST_SUITE_P(Fennal, GaussianPeaks,
                         ::testing::Values(Continuum{"flat", 50.0, 0.0, Peak{20000.0, 1000.3, 5.0}},
                                           Continuum{"linear", 20.0, 0.1, Peak{20000.0, 1000.7, 5.0}},
                                           Continuum{"linear, narrow", 300.0, -0.1, Peak{50000.0, 600.25, 4.0}},
                                           Continuum{"none", 0.0, 0.0, Peak{10000.0, 400.5, 6.0}}));

TEST_F(RoiOnSpectrum, LimitsIncludeBothEnds) {
  std::vector<uint32_t> counts(100, 0u);
  // Only the two end channels hold counts, and their outer neighbours hold 1000 each. A limit off
  // by one at either end would spoil the sum 7 + 11 = 18.
  counts[10] = 7;
  counts[20] = 11;
  counts[9] = 1000;
  counts[21] = 1000;
  build(counts, 10, 20, 0, 2, 2);  // background method 0: no continuum
  int32_t integral = 0;
  ASSERT_EQ(JROIGetIntegral(roi, &integral), 0);
  EXPECT_EQ(integral, 18);
  int channel = 0;
  int32_t most = 0;
  ASSERT_EQ(JROIGetMaxCounts(roi, &channel, &most), 0);
  EXPECT_EQ(channel, 20);
  EXPECT_EQ(most, 11);
  double c = 0, u = 0;
  ASSERT_EQ(JROIGetCentroid(roi, &c, &u), 0);  // method 2: gross mean
  EXPECT_NEAR(c, (10 * 7 + 20 * 11) / 18.0, 1e-12);
  ASSERT_EQ(JROIGetTotalBack(roi, &c, &u), 0);
  EXPECT_EQ(c, 0.0);
  ASSERT_EQ(JROIGetNetArea(roi, &c, &u), 0);
  EXPECT_EQ(c, 18.0);
  EXPECT_NEAR(u, std::sqrt(18.0), 1e-12);
}

TEST_F(RoiOnSpectrum, LinearBackgroundTakesLunwiksTotalAndUncertainty) {
  // The two channels averaged on each side are 98 and 99 with 10 counts, and 111 and 112 with 30.
  // The total is 11 * (10 + 30) / 2 = 220.
  std::vector<uint32_t> counts(200, 10u);
  for (int k = 111; k <= 112; ++k) counts[static_cast<size_t>(k)] = 30;
  for (int k = 98; k <= 99; ++k) counts[static_cast<size_t>(k)] = 10;
  build(counts, 100, 110, 1, 2, 1);
  double b = 0, u = 0;
  ASSERT_EQ(JROIGetTotalBack(roi, &b, &u), 0);
  EXPECT_NEAR(b, 220.0, 1e-9);  // 11 channels from 10 to 30
  EXPECT_NEAR(u, 5.5 * std::sqrt(40.0) / std::sqrt(2.0), 1e-9);
  double net = 0, un = 0;
  ASSERT_EQ(JROIGetNetArea(roi, &net, &un), 0);
  // The net area may be negative; it is not cut off at zero.
  EXPECT_NEAR(net, 110.0 - 220.0, 1e-9);
  EXPECT_NEAR(un, std::sqrt(110.0 + u * u), 1e-9);

  // Moved away from the background's limits, the total is summed channel by
  // channel with a Poisson uncertainty.
  ASSERT_EQ(JROISetLimits(roi, 100, 105), 0);
  ASSERT_EQ(JROIGetTotalBack(roi, &b, &u), 0);
  // The line still runs from 10 at channel 100 to 30 at channel 110, thus 2 more per channel, and
  // the six channels sum to 90.
  EXPECT_NEAR(b, 10 + 12 + 14 + 16 + 18 + 20, 1e-9);
  EXPECT_NEAR(u, std::sqrt(b), 1e-9);
}

TEST_F(RoiOnSpectrum, MethodsFallBackWhenTheyCannotBeFormed) {
  std::vector<uint32_t> counts(100, 0u);
  counts[50] = 100;  // the maximum at the ROI's edge: no three-point vertex
  counts[51] = 50;
  build(counts, 50, 60, 0, 2, 4);
  double c = 0, u = 0;
  // Asked for directly, a method that can't be formed returns -13, whereas JROIGetCentroid below
  // falls back and succeeds.
  EXPECT_EQ(JROIGetCentroidGaussian(roi, &c, &u), -13);
  EXPECT_EQ(JROIGetCentroidParabole(roi, &c, &u), -13);
  ASSERT_EQ(JROIGetCentroid(roi, &c, &u), 0);  // corrected mean instead
  EXPECT_NEAR(c, (50 * 100 + 51 * 50) / 150.0, 1e-12);

  // An empty ROI: nothing to average, the middle of the ROI.
  ASSERT_EQ(JROISetLimits(roi, 70, 80), 0);
  ASSERT_EQ(JROIGetCentroid(roi, &c, &u), 0);
  EXPECT_EQ(c, 75.0);
  EXPECT_EQ(u, 0.0);
  EXPECT_EQ(JROIGetCentroidCorrected(roi, &c, &u), -13);
  // Starting at -1 shows that the 0 was written by the call.
  double w = -1, uw = -1;
  ASSERT_EQ(JROIGetFwhmChn(roi, &w, &uw), 0);
  EXPECT_EQ(w, 0.0);
  ASSERT_EQ(JROIGetGaussRatio(roi, &w, &uw), 0);
  EXPECT_EQ(w, 0.0);
}

TEST_F(RoiOnSpectrum, RefusalsAndNullHandles) {
  std::vector<uint32_t> counts(100, 5u);
  build(counts, 10, 20, 0, 2, 1);
  // Reversed, negative and too high limits are refused, and the ROI keeps 10 to 20: 11 channels of
  // 5 counts make 55.
  EXPECT_EQ(JROISetLimits(roi, 30, 20), -12);
  EXPECT_EQ(JROISetLimits(roi, -1, 20), -12);
  EXPECT_EQ(JROISetLimits(roi, 0, 32768), -12);
  int32_t integral = 0;
  ASSERT_EQ(JROIGetIntegral(roi, &integral), 0);  // limits unchanged
  EXPECT_EQ(integral, 55);
  // Setting the limits doesn't compare them with the spectrum's length; the getters do, and return
  // -13.
  ASSERT_EQ(JROISetLimits(roi, 90, 150), 0);  // beyond the spectrum's 100 channels
  EXPECT_EQ(JROIGetIntegral(roi, &integral), -13);
  double v[19] = {};
  v[0] = 42.0;
  EXPECT_EQ(JROIGetAllDataUpdated(roi, &v[0], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr),
            -13);
  EXPECT_EQ(v[0], 42.0);  // nothing written
  EXPECT_EQ(JROIGetIntegral(roi, nullptr), -13);

  double x = 0;
  EXPECT_EQ(JROIGetCentroid(nullptr, &x, &x), -101);
  EXPECT_EQ(JROISetLimits(nullptr, 1, 2), -101);
  EXPECT_EQ(JROISetMethod(nullptr, 1), -101);
  EXPECT_EQ(JROISetBackground(nullptr, nullptr), -101);
  CRoi* none = nullptr;
  EXPECT_EQ(JROIDelRoi(&none), -101);
  EXPECT_EQ(JROIDelRoi(nullptr), -101);
  // A refused add leaves the caller's handle null.
  EXPECT_EQ(JROIAddRoi(nullptr, &none), -102);
  EXPECT_EQ(none, nullptr);
  // Back inside the spectrum, so that the next two results depend on the null pointers alone.
  ASSERT_EQ(JROISetLimits(roi, 10, 20), 0);
  EXPECT_EQ(JROIGetCentroid(roi, nullptr, &x), -102);
  EXPECT_EQ(JROIGetCentroid(roi, &x, nullptr), 0);  // the uncertainty is optional
}

}  // namespace
