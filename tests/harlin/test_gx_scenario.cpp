// A document's whole life through the gx API alone: spectrum, calibration,
// search, regions, fit, identification and quantification, results read
// back, deletion.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gx.h"

namespace {
// Gaussian peaks of known area on a flat continuum of 50 counts.
std::vector<uint32_t> Spectrum(const std::vector<double>& centroids, double area, double fwhm) {
  std::vector<uint32_t> counts(4096);
  // A Gaussian's full width at half maximum is 2·sqrt(2·ln 2) ≈ 2.3548 sigma, so a width of 5
  // channels gives sigma ≈ 2.123.
  const double sigma = fwhm / 2.35482004503;
  for (int ch = 0; ch < 4096; ++ch) {
    double mu = 50.0;
    for (double c : centroids) {
      // a and b are the channel's lower and upper edges in units of sigma·sqrt(2). Half the erf
      // difference is the share of the peak between them, so the channels sum to the given area,
      // which the height at mid-channel would only approximate. Channel ch spans ch ± 0.5, so a
      // centroid of 600.3 lies in channel 600.
      const double a = (ch - 0.5 - c) / (sigma * std::sqrt(2.0));
      const double b = (ch + 0.5 - c) / (sigma * std::sqrt(2.0));
      mu += area * 0.5 * (std::erf(b) - std::erf(a));
    }
    // Rounding to nearest avoids the downward bias of a plain cast. No random noise is added, so
    // every run sees the same counts.
    counts[ch] = static_cast<uint32_t>(std::lround(mu));
  }
  return counts;
}
}  // namespace

TEST(GxScenario, CreateAnalyseReadBackDelete) {
  void* h = nullptr;
  ASSERT_EQ(gxAddHarlin(&h), 0);
  // Ascending order matters, because the read-back compares by index. Gaps of about 900 channels
  // against a width of 5 keep each peak in a region of its own.
  const std::vector<double> truth = {600.3, 1500.6, 2600.2};
  std::vector<uint32_t> counts = Spectrum(truth, 50000.0, 5.0);
  ASSERT_EQ(gxSPCSetSpectrum(h, counts.data(), 4096), 0);
  ASSERT_EQ(gxSPCSetAcqTimes(h, 1000.0, 1000.0), 0);
  int n = 0;
  ASSERT_EQ(gxSPCGetNoChannels(h, &n), 0);
  EXPECT_EQ(n, 4096);

  // Calibrate: 0.5 keV per channel from three points, FWHM of 5 channels.
  ASSERT_EQ(gxCALEnCalDelAll(h), 0);
  ASSERT_EQ(gxCALEnAddPoint(h, 200.0, 0.01, 100.0, 0.01, 1.0), 0);
  ASSERT_EQ(gxCALEnAddPoint(h, 1000.0, 0.01, 500.0, 0.01, 1.0), 0);
  ASSERT_EQ(gxCALEnAddPoint(h, 3000.0, 0.01, 1500.0, 0.01, 1.0), 0);
  ASSERT_EQ(gxCALEnCalDo(h), 0);
  double c0, u0, c1, u1, c2, u2;
  ASSERT_EQ(gxCALEnGetCoeff(h, &c0, &u0, &c1, &u1, &c2, &u2), 0);
  EXPECT_NEAR(c0, 0.0, 1e-6);
  EXPECT_NEAR(c1, 0.5, 1e-9);
  // The tolerances shrink with the power of the channel each coefficient multiplies: at channel
  // 4096, 1e-12 in c2 shifts the energy by only about 1.7e-5 keV.
  EXPECT_NEAR(c2, 0.0, 1e-12);
  double e = 0;
  ASSERT_EQ(gxCALEnGetEnOfChn(h, 1500.6, &e), 0);
  EXPECT_NEAR(e, 750.3, 1e-6);
  ASSERT_EQ(gxCALFwhmSetCoeff(h, 5.0, 0.0, 0.0, 0.0, 0.0, 0.0), 0);

  // Search, limits and regions, then one ROI per region with its peaks.
  ASSERT_EQ(gxPSSetMethod(h, 4), 0);
  ASSERT_EQ(gxPSSetRegion(h, 50, 4046), 0);
  ASSERT_EQ(gxPSSetSensitivity(h, 4.0), 0);
  ASSERT_EQ(gxPSSetFiterWidth(h, 4), 0);
  ASSERT_EQ(gxPSdo(h), 0);
  int found = 0;
  ASSERT_EQ(gxPSGetNoFoundPeaks(h, &found), 0);
  ASSERT_EQ(found, 3);
  ASSERT_EQ(gxPMSetMethod(h, 1), 0);
  ASSERT_EQ(gxPMSetRegion(h, 0, 4095), 0);
  ASSERT_EQ(gxPMSetSigmaCoeff(h, 3.5), 0);
  ASSERT_EQ(gxPODo(h), 0);
  int regions = 0;
  ASSERT_EQ(gxPOGetNoRois(h, &regions), 0);
  ASSERT_EQ(regions, 3);
  for (int i = 0; i < regions; ++i) {
    // first and number select a run in one peak list shared by all regions, so k is an index into
    // that list and not a position within region i.
    int left, right, first, number;
    ASSERT_EQ(gxPOGetRoiData(h, i, &left, &right, &first, &number), 0);
    void* roi = nullptr;
    ASSERT_EQ(gxROIAdd(h, left, right, 3, number, 1, false, &roi, nullptr), 0);
    for (int k = first; k < first + number; ++k) {
      double position = 0;
      ASSERT_EQ(gxPOGetRoiPeak(h, k, &position), 0);
      ASSERT_EQ(gxPEAKAdd(h, {position, 0.0}, peakAutoInRoi, roi), 0);
    }
  }

  // Fit every ROI and keep the results in its peaks.
  void* rois[3] = {};
  // n receives how many ROIs the document holds, so checking it against 3 also shows that every
  // slot of rois was filled.
  ASSERT_EQ(gxROIGetHandlersN(h, rois, 3, &n), 0);
  ASSERT_EQ(n, 3);
  ASSERT_EQ(gxPFSetMethod(h, 0), 0);
  for (void* roi : rois) {
    int first, last, kind;
    void* background = nullptr;
    ASSERT_EQ(gxROIGetLimits(h, roi, &first, &last), 0);
    ASSERT_EQ(gxROIGetBackground(h, roi, &background, &kind), 0);
    stDataHolder peak[4];
    int peaks = 0;
    ASSERT_EQ(gxROIGetPeaksN(h, roi, peak, 4, &peaks), 0);
    ASSERT_EQ(peaks, 1);
    // The fit's peak list belongs to the document and outlives one pass; emptying it makes index 0
    // below refer to this ROI's peak.
    ASSERT_EQ(gxPFClearPeaks(h), 0);
    ASSERT_EQ(gxPFSetFitLimits(h, first, last), 0);
    ASSERT_EQ(gxPFSetBackgroundHandler(h, background), 0);
    ASSERT_EQ(gxPFAddPeak(h, peak[0].value, true, true), 0);
    ASSERT_EQ(gxPFFitPeaks(h), 0);
    stFitResults r;
    double height, heightUnc;
    ASSERT_EQ(gxPFGetPeakFitResults(h, 0, &r.centroid.value, &r.centroid.uncertainty, &height,
                                    &heightUnc, &r.fwhm.value, &r.fwhm.uncertainty),
              0);
    ASSERT_EQ(gxPFGetPeakFitArea(h, 0, &r.area.value, &r.area.uncertainty), 0);
    // The peak is looked up by the centroid read before the fit, not by the fitted one in r. The
    // read-back fetches the centroids afresh for the same purpose.
    ASSERT_EQ(gxPEAKAddFitResults(h, peak[0].value, r), 0);
    ASSERT_EQ(gxROISetIsFitted(h, roi, true), 0);
  }

  // Read every result back.
  ASSERT_EQ(gxPEAKGetNumber(h, &n), 0);
  ASSERT_EQ(n, 3);
  stDataHolder centroids[3];
  ASSERT_EQ(gxPEAKGetCentroidsN(h, centroids, 3, &n), 0);
  for (int i = 0; i < 3; ++i) {
    stFitResults r;
    // centroids, truth and rois are paired by index, which relies on peaks and ROIs both coming
    // back in ascending channel order.
    ASSERT_EQ(gxPEAKGetFitResults(h, centroids[i].value, &r), 0);
    EXPECT_NEAR(r.centroid.value, truth[i], 0.05) << i;
    EXPECT_NEAR(r.fwhm.value, 5.0, 0.1) << i;
    EXPECT_NEAR(r.area.value, 50000.0, 500.0) << i;
    QString label;
    EXPECT_EQ(gxROIGetLabel(h, rois[i], &label), 0);
    double net = 0, netUnc = 0;
    EXPECT_EQ(gxROIGetNet(h, rois[i], &net, &netUnc), 0);
    EXPECT_NEAR(net, 50000.0, 1000.0) << i;
  }
  bool fitted = false;
  ASSERT_EQ(gxDOCGetFitIsDone(h, &fitted), 0);
  EXPECT_TRUE(fitted);
  double chi2 = 0;
  int last = 0;
  ASSERT_EQ(gxPFGetPeakFitGenResults(h, &last, &chi2), 0);
  EXPECT_EQ(last, 1);

  // Identification and quantification: 0 once the document has them,
  // otherwise their family code, and the results are read back when present.
  const int nid = gxNIDdoSearch(h);
  EXPECT_TRUE(nid == 0 || nid == -13) << nid;
  const int q = gxDOCQuantify(h);
  EXPECT_TRUE(q == 0 || q == -90) << q;
  if (q == 0) {
    ASSERT_EQ(gxDOCQuantifyGetNumber(h, &n), 0);
  }

  // The handle is passed by address so that the call can null it as well as destroy the document.
  ASSERT_EQ(gxDelHarlin(&h), 0);
  EXPECT_EQ(h, nullptr);
}
