// Peak-analysis settings members and the reference correction.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "CGammaDoc.h"

// Checks that peak areas are corrected by subtracting a reference measurement scaled to the
// document's live time. The inspector gives direct access to the peak list, reference peaks and
// reference live time, so tests can place hand-made peaks without a fit or a reference file. The
// fixture prepares spectrum, times and calibration; each test then fills both lists, switches the
// correction on and runs it, often twice, as a repeat must change nothing.
struct CGammaDocInspector {
  static std::vector<stPeak>& peaks(CGammaDoc& doc) { return doc.m_peaks; }
  static std::vector<stPeak>& reference(CGammaDoc& doc) { return doc.m_refPeaks; }
  static double& referenceLive(CGammaDoc& doc) { return doc.m_refLiveTime; }
};
using I = CGammaDocInspector;

namespace {

// Builds a fitted peak at 0.5 keV per channel, the same factor SetUp gives the calibration, so
// 1461.5 keV lies at channel 2923. The id is the truncated channel. A key of 0 leaves the peak
// unidentified, as the matching by energy needs.
stPeak Peak(double energyKeV, double area, double areaUnc, int key = 0) {
  stPeak p;
  const double channel = energyKeV / 0.5;
  p.id = static_cast<int>(channel);
  p.centroid = {channel, 0.1};
  p.fit.centroid = {channel, 0.1};
  p.fit.energy = {energyKeV, 0.05};
  p.fit.fwhm = {4.0, 0.1};  // 2 keV
  p.fit.area = {area, areaUnc};
  p.library.radiationKey = key;
  p.library.radiationType = 1;
  p.identified = key != 0;
  return p;
}

struct ReferenceDoc : ::testing::Test {
  void SetUp() override {
    doc = std::make_unique<CGammaDoc>();
    // 4096 channels at 0.5 keV reach 2048 keV, beyond every peak used here.
    const std::vector<uint32_t> counts(4096, 1u);
    ASSERT_EQ(doc->hdSetDocSpectrum(counts.data(), 4096), 0);
    ASSERT_EQ(doc->hdSetElapsedTimes(1000.0, 1000.0), 0);
    ASSERT_EQ(doc->hdSetDocEnCalibCoeff(0, 0, 0.5, 0, 0, 0), 0);
    // With 1000 s for the document and 2000 s for the reference, reference areas are scaled by
    // 0.5.
    I::referenceLive(*doc) = 2000.0;
  }
  std::unique_ptr<CGammaDoc> doc;
};

TEST_F(ReferenceDoc, ByLibraryLineSubtractsTheScaledReferenceOnce) {
  I::peaks(*doc) = {Peak(661.7, 1000.0, 40.0, 77)};
  I::reference(*doc) = {Peak(661.6, 200.0, 20.0, 77)};
  ASSERT_EQ(doc->hdSetPFReferenceCorrection(true, true), 0);
  ASSERT_EQ(doc->hdFitCorrectionWithReference(), 0);
  const stFitResults& f = I::peaks(*doc)[0].fit;
  // 200 counts scaled by 0.5 are 100, and 1000 - 100 = 900. The reference uncertainty scales
  // likewise, 20 to 10, and adds in quadrature: 40² + 10² = 1700.
  EXPECT_DOUBLE_EQ(f.area.value, 900.0);
  EXPECT_DOUBLE_EQ(f.area.uncertainty, std::sqrt(1700.0));
  EXPECT_DOUBLE_EQ(f.areaReference.value, 100.0);
  EXPECT_DOUBLE_EQ(f.areaReference.uncertainty, 10.0);
  EXPECT_DOUBLE_EQ(f.areaUncorrected.value, 1000.0);
  EXPECT_DOUBLE_EQ(f.areaUncorrected.uncertainty, 40.0);
  // A second run must not subtract again.
  ASSERT_EQ(doc->hdFitCorrectionWithReference(), 0);
  // The repeat starts from the kept uncorrected 1000; starting from 900 would give 800.
  EXPECT_DOUBLE_EQ(I::peaks(*doc)[0].fit.area.value, 900.0);
  EXPECT_DOUBLE_EQ(I::peaks(*doc)[0].fit.areaUncorrected.value, 1000.0);
}

TEST_F(ReferenceDoc, ByEnergyTheOverlappingNearestPeakIsCorrectedOnce) {
  // The reference at 1460.8 keV lies 1.8 keV from the first peak and 0.7 keV from the second. With
  // widths of 2 keV both overlap it, so the distance decides.
  I::peaks(*doc) = {Peak(1459.0, 1000.0, 40.0), Peak(1461.5, 1000.0, 40.0)};
  I::reference(*doc) = {Peak(1460.8, 200.0, 20.0)};
  ASSERT_EQ(doc->hdSetPFReferenceCorrection(true, false), 0);
  ASSERT_EQ(doc->hdFitCorrectionWithReference(), 0);
  EXPECT_DOUBLE_EQ(I::peaks(*doc)[0].fit.area.value, 1000.0);
  EXPECT_DOUBLE_EQ(I::peaks(*doc)[1].fit.area.value, 900.0);
  ASSERT_EQ(doc->hdFitCorrectionWithReference(), 0);
  EXPECT_DOUBLE_EQ(I::peaks(*doc)[1].fit.area.value, 900.0);
  // The one reference peak was used up by the first run: subtracting it from
  // the other overlapping peak too would remove 200 counts for 100.
  EXPECT_DOUBLE_EQ(I::peaks(*doc)[0].fit.area.value, 1000.0);
  EXPECT_DOUBLE_EQ(I::peaks(*doc)[0].fit.areaReference.value, 0.0);
}

TEST_F(ReferenceDoc, ByLibraryLineOneReferenceCorrectsOnePeak) {
  // Two peaks identified as the same line, one reference peak of that line.
  I::peaks(*doc) = {Peak(661.2, 1000.0, 40.0, 77), Peak(662.4, 500.0, 30.0, 77)};
  I::reference(*doc) = {Peak(661.6, 200.0, 20.0, 77)};
  ASSERT_EQ(doc->hdSetPFReferenceCorrection(true, true), 0);
  // The second run checks that the reference peak stays assigned to the first peak. Were it free
  // again, the other would drop from 500 to 400.
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(doc->hdFitCorrectionWithReference(), 0);
    EXPECT_DOUBLE_EQ(I::peaks(*doc)[0].fit.area.value, 900.0) << run;
    EXPECT_DOUBLE_EQ(I::peaks(*doc)[1].fit.area.value, 500.0) << run;
  }
}

TEST_F(ReferenceDoc, NothingHappensWithoutTheCorrectionOrAReferenceTime) {
  I::peaks(*doc) = {Peak(661.7, 1000.0, 40.0, 77)};
  I::reference(*doc) = {Peak(661.6, 200.0, 20.0, 77)};
  ASSERT_EQ(doc->hdFitCorrectionWithReference(), 0);  // off by default
  EXPECT_EQ(I::peaks(*doc)[0].fit.area.value, 1000.0);
  doc->hdSetPFReferenceCorrection(true, true);
  // A zero reference time gives no usable scale (1000 / 0), so the call returns 0 and leaves the
  // areas alone.
  I::referenceLive(*doc) = 0.0;
  ASSERT_EQ(doc->hdFitCorrectionWithReference(), 0);
  EXPECT_EQ(I::peaks(*doc)[0].fit.area.value, 1000.0);
}

TEST_F(ReferenceDoc, ReferenceFileNameAndSettings) {
  // Both flags are set opposite to what the blank file name below must restore: correction off,
  // matching by library line.
  doc->hdSetPFReferenceCorrection(true, false);
  int status = -7;
  // The GXML reader is not part of this library yet: every read fails.
  EXPECT_EQ(doc->hdSetPFReferenceCorrectionFilename("/nonexistent.gxml", &status), -301);
  // A failed read leaves the caller's status variable as it was.
  EXPECT_EQ(status, -7);
  // A name of spaces only counts as no file. It succeeds and resets the correction settings
  // instead of trying to read.
  EXPECT_EQ(doc->hdSetPFReferenceCorrectionFilename("   ", &status), 0);
  bool on = true, byLibrary = false;
  QString file = "x";
  ASSERT_EQ(doc->hdGetPFReferenceCorrection(&on, &byLibrary, &file), 0);
  EXPECT_FALSE(on);
  EXPECT_TRUE(byLibrary);
  EXPECT_TRUE(file.isEmpty());
  EXPECT_TRUE(I::reference(*doc).empty());
  EXPECT_EQ(doc->hdGetPFReferenceCorrection(nullptr, nullptr, nullptr), -102);

  ASSERT_EQ(doc->hdSetPFReportSettings(false, true, true, -5, true), 0);
  bool a, b, c, d;
  int n = 9;
  doc->hdGetPFReportSettings(&a, &b, &c, &n, &d);
  // The negative count of -5 is stored as 0, and the starting 9 shows that the getter wrote it.
  EXPECT_EQ(n, 0);
  ASSERT_EQ(doc->hdSetPOFactor(1.5, true), 0);
  double factor = 0;
  bool inFwhm = false;
  ASSERT_EQ(doc->hdGetPOFactor(&factor, &inFwhm), 0);
  EXPECT_EQ(factor, 1.5);
  EXPECT_TRUE(inFwhm);
  // The expected return here is 1, not the 0 that means success in the calls above.
  EXPECT_EQ(doc->hdDelAnalysis(), 1);
  EXPECT_EQ(doc->hdSetPFBackgroundHandler(nullptr), -31);
}

}  // namespace
