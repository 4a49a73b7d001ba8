// Spectrum members: counts, sums and rates, window, continuum totals.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "CGammaDoc.h"

// Checks how a document stores a spectrum and derives sums, rates, channel queries and a
// background total from it, and how it sizes the fit arrays that go with it. The inspector reaches
// private fields, so a test can compare stored sums without a getter or plant ROIs and continuum
// values without running a fit. Every test builds its own document, so no state passes between
// them. Members return 0 on success and a negative code on refusal; after several refusals the old
// values are read back to show that they survived.
struct CGammaDocInspector {
  static std::vector<stARoi>& rois(CGammaDoc& doc) { return doc.m_rois; }
  static harlin::ChannelValues& fitSpectrum(CGammaDoc& doc) { return doc.m_fitSpectrum; }
  static harlin::ChannelValues& continuum(CGammaDoc& doc) { return doc.m_fitContinuum; }
  static harlin::ChannelValues& residuals(CGammaDoc& doc) { return doc.m_residuals; }
  static double totalCounts(const CGammaDoc& doc) { return doc.m_totalCounts; }
  static double regionCounts(const CGammaDoc& doc) { return doc.m_regionCounts; }
};
using I = CGammaDocInspector;

namespace {

// Four channels of 4294967295 sum to 17179869180, far past 32 bits but exact in a double, so the
// comparisons need no tolerance. With no region set, the region sum equals the total.
TEST(DocSpectrum, SumsDoNotWrapAboveFourBillionCounts) {
  auto doc = std::make_unique<CGammaDoc>();
  const std::vector<uint32_t> counts(4, 0xFFFFFFFFu);
  ASSERT_EQ(doc->hdSetDocSpectrum(counts.data(), 4), 0);
  const double expected = 4.0 * 4294967295.0;
  EXPECT_EQ(I::totalCounts(*doc), expected);
  EXPECT_EQ(I::regionCounts(*doc), expected);
  // The two times differ so that the rates show which one divides: it is the first, 2.0.
  ASSERT_EQ(doc->hdSetElapsedTimes(2.0, 3.0), 0);
  double total = 0, region = 0;
  ASSERT_EQ(doc->hdGetSpectrumCPS(&total, &region), 0);
  EXPECT_EQ(total, expected / 2.0);
  EXPECT_EQ(region, expected / 2.0);
  double value = 0, unc = -1;
  ASSERT_EQ(doc->hdGetTotalSpectrumBackground(&value, &unc), 0);
  EXPECT_EQ(value, expected);
  EXPECT_EQ(unc, -1.0);  // no ROIs: uncertainty left as it was
}

// The same region gives two sums, depending on which call came last. Loading counts takes 100 ones
// plus the 1000 in channel 200, 1100 in all; setting the region again stops before channel 200 and
// gives 100. The tall end channel makes the difference plain.
TEST(DocSpectrum, RegionCountsIncludeTheEndOnlyForNewCounts) {
  auto doc = std::make_unique<CGammaDoc>();
  std::vector<uint32_t> counts(1024, 1u);
  counts[200] = 1000;
  ASSERT_EQ(doc->hdSetPMRegion(100, 200), 0);
  ASSERT_EQ(doc->hdSetDocSpectrum(counts.data(), 1024), 0);
  EXPECT_EQ(I::regionCounts(*doc), 100.0 + 1000.0);  // channels 100..200
  ASSERT_EQ(doc->hdSetPMRegion(100, 200), 0);
  EXPECT_EQ(I::regionCounts(*doc), 100.0);  // channels 100..199
  // With the end left out, a region from 300 to 300 holds no channel, so the sum is 0 although
  // channel 300 has a count.
  ASSERT_EQ(doc->hdSetPMRegion(300, 300), 0);
  EXPECT_EQ(I::regionCounts(*doc), 0.0);
  // Live time 0: both rates 0.
  double total = 1, region = 1;
  // No elapsed times were set in this document. The outputs start at 1, so the zeros below must
  // have been written by the getter.
  doc->hdCalculateSpectrumCPS(2);
  ASSERT_EQ(doc->hdGetSpectrumCPS(&total, &region), 0);
  EXPECT_EQ(total, 0.0);
  EXPECT_EQ(region, 0.0);
}

TEST(DocSpectrum, EmptySpectrumAndChannelQueries) {
  auto doc = std::make_unique<CGammaDoc>();
  double v = 0;
  EXPECT_EQ(doc->hdCalculateSpectrumCPS(2), -101);
  EXPECT_EQ(doc->hdGetTotalSpectrumBackground(&v, nullptr), -13);
  // The missing output is reported ahead of the empty spectrum: -103 here, not the -13 of the call
  // above.
  EXPECT_EQ(doc->hdGetTotalSpectrumBackground(nullptr, nullptr), -103);
  const std::vector<uint32_t> counts{5, 6, 7};
  ASSERT_EQ(doc->hdSetDocSpectrum(counts.data(), 3), 0);
  uint32_t c = 0;
  double cont = -1;
  // Channel 2 is the last of three, so this read and the refused channel 3 mark the upper bound
  // from both sides.
  I::continuum(*doc).slot(2) = 4.5;
  EXPECT_EQ(doc->hdGetCountsOfChn(2, &c, &cont), 0);
  EXPECT_EQ(c, 7u);
  EXPECT_EQ(cont, 4.5);
  EXPECT_EQ(doc->hdGetCountsOfChn(3, &c, nullptr), -13);
  EXPECT_EQ(doc->hdGetCountsOfChn(-1, &c, nullptr), -13);
  EXPECT_EQ(doc->hdGetCountsOfChn(0, nullptr, nullptr), -103);
  int n = 0;
  EXPECT_EQ(doc->hdGetNoOfChns(&n), 0);
  EXPECT_EQ(n, 3);
  std::vector<uint32_t> copy;
  EXPECT_EQ(doc->hdGetDocSpectrum(&copy), 0);
  EXPECT_EQ(copy, counts);
}

// Refused counts leave the spectrum as it was; no counts at all empty the
// document's while its spectrum stays.
TEST(DocSpectrum, CountsBeyondTheLimitOrMissingAreRefused) {
  auto doc = std::make_unique<CGammaDoc>();
  const std::vector<uint32_t> three{5, 6, 7}, tooMany(32769, 1u);
  ASSERT_EQ(doc->hdSetDocSpectrum(three.data(), 3), 0);
  EXPECT_EQ(doc->hdSetDocSpectrum(tooMany.data(), 32769), -12);
  EXPECT_EQ(doc->hdSetDocSpectrum(three.data(), -1), -12);
  std::vector<uint32_t> copy;
  ASSERT_EQ(doc->hdGetDocSpectrum(&copy), 0);
  EXPECT_EQ(copy, three);
  EXPECT_EQ(I::totalCounts(*doc), 18.0);

  // The code is the same -12 as for the refusals above, yet this call does change the document:
  // the channel count drops from 3 to 0, and rates are then refused as in a document that was
  // never loaded.
  EXPECT_EQ(doc->hdSetDocSpectrum(nullptr, 0), -12);
  int n = -1;
  ASSERT_EQ(doc->hdGetNoOfChns(&n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(doc->hdCalculateSpectrumCPS(2), -101);
}

TEST(DocSpectrum, WindowKeepsTheFitVectorsIndexedByChannel) {
  auto doc = std::make_unique<CGammaDoc>();
  std::vector<uint32_t> counts(4096, 3u);
  ASSERT_EQ(doc->hdSetDocSpectrum(counts.data(), 4096), 0);
  ASSERT_EQ(doc->hdSetMinMaxChannels(0, 1023), 0);
  EXPECT_EQ(I::fitSpectrum(*doc).size(), 1024u);
  EXPECT_EQ(I::continuum(*doc).size(), 1024u);
  EXPECT_EQ(I::residuals(*doc).size(), 1024u);
  int first = -1, last = -1;
  ASSERT_EQ(doc->hdGetMinMaxChannels(&first, &last), 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 1023);
  // A window that starts later still reaches its last channel by index.
  ASSERT_EQ(doc->hdSetMinMaxChannels(100, 2047), 0);
  // The length is the last channel plus one, 2048, and not the window's width of 1948; code that
  // indexes the arrays by channel number relies on this.
  EXPECT_EQ(I::fitSpectrum(*doc).size(), 2048u);
  // Reversed: refused, nothing changes (it used to resize to a negative length).
  EXPECT_EQ(doc->hdSetMinMaxChannels(500, 100), -12);
  EXPECT_EQ(I::fitSpectrum(*doc).size(), 2048u);
  ASSERT_EQ(doc->hdGetMinMaxChannels(&first, &last), 0);
  EXPECT_EQ(first, 100);
  EXPECT_EQ(last, 2047);
}

// The fit arrays have the window's length but store only the channels
// written; they read as the whole zero-filled vectors they stand for.
TEST(DocSpectrum, FitArraysStoreOnlyTheChannelsWritten) {
  auto doc = std::make_unique<CGammaDoc>();
  std::vector<uint32_t> counts(4096, 3u);
  ASSERT_EQ(doc->hdSetDocSpectrum(counts.data(), 4096), 0);
  ASSERT_EQ(doc->hdSetMinMaxChannels(0, 4095), 0);
  EXPECT_EQ(I::continuum(*doc).stored(), 0u);
  std::vector<double> cont;
  ASSERT_EQ(doc->hdDocGetFitCont(&cont), 0);
  EXPECT_EQ(cont, std::vector<double>(4096, 0.0));

  I::continuum(*doc).slot(100) = 3.5;
  // Storage runs from channel 0 up to the highest one written, so writing channel 100 stores 101
  // values while the length stays 4096.
  EXPECT_EQ(I::continuum(*doc).stored(), 101u);
  uint32_t c = 0;
  double atChannel = 0;
  ASSERT_EQ(doc->hdGetCountsOfChn(100, &c, &atChannel), 0);
  EXPECT_EQ(atChannel, 3.5);
  ASSERT_EQ(doc->hdDocGetFitCont(&cont), 0);
  ASSERT_EQ(cont.size(), 4096u);
  EXPECT_EQ(cont[100], 3.5);
  EXPECT_EQ(cont[99] + cont[101] + cont[4095], 0.0);

  // A window that ends before a value drops it, as a shorter vector would.
  ASSERT_EQ(doc->hdSetMinMaxChannels(0, 50), 0);
  // Widening the window again must not bring the 3.5 back: channel 100 reads 0 afterwards.
  ASSERT_EQ(doc->hdSetMinMaxChannels(0, 4095), 0);
  ASSERT_EQ(doc->hdGetCountsOfChn(100, &c, &atChannel), 0);
  EXPECT_EQ(atChannel, 0.0);
  // Clearing the continuum keeps the length.
  I::continuum(*doc).slot(7) = 1.0;
  EXPECT_EQ(doc->hdClearAllBackground(), 0);
  ASSERT_EQ(doc->hdDocGetFitCont(&cont), 0);
  EXPECT_EQ(cont, std::vector<double>(4096, 0.0));
}

TEST(DocSpectrum, TotalBackgroundUncertaintyAddsTheVariances) {
  auto doc = std::make_unique<CGammaDoc>();
  const std::vector<uint32_t> counts(100, 100u);  // T = 10000
  ASSERT_EQ(doc->hdSetDocSpectrum(counts.data(), 100), 0);
  stARoi a, b, c;
  a.netArea = {1000.0, 40.0};
  b.netArea = {500.0, 30.0};
  c.netArea = {-20.0, 5.0};  // not counted
  // The ROIs are planted directly with nothing but net areas, which fixes the sums by hand. Only
  // positive areas count: the value is 10000 - 1500 = 8500, and the variance is 10000 + 1600 + 900
  // = 12500, giving about 111.8. Counting the third ROI would give 8520 instead.
  I::rois(*doc) = {a, b, c};
  double value = 0, unc = 0;
  ASSERT_EQ(doc->hdGetTotalSpectrumBackground(&value, &unc), 0);
  EXPECT_EQ(value, 10000.0 - 1500.0);
  EXPECT_NEAR(unc, std::sqrt(10000.0 + 40.0 * 40.0 + 30.0 * 30.0), 1e-9);
  // These ROIs did not come from hdRoiAdd, so they are taken out before the document is destroyed.
  I::rois(*doc).clear();
}

TEST(DocSpectrum, SetupTextsAndBackgroundSettings) {
  auto doc = std::make_unique<CGammaDoc>();
  ASSERT_EQ(doc->hdDocSetExpSetup("id", "name", "note", 5.0), 0);
  // A last argument of zero refuses the whole call: the getter below still returns the first id
  // and 5.0.
  EXPECT_EQ(doc->hdDocSetExpSetup("x", "y", "z", 0.0), -12);
  QString id, name, note;
  double d = 0;
  EXPECT_EQ(doc->hdDocGetExpSetup(&id, &name, &note, &d), 0);
  EXPECT_EQ(id, QStringLiteral("id"));
  EXPECT_EQ(d, 5.0);
  EXPECT_EQ(doc->hdDocGetFileName(nullptr), -102);
  EXPECT_EQ(doc->hdSetDocBackType(2), -12);
  EXPECT_EQ(doc->hdSetDocBackType(1), 0);
  // Method 8 is refused while the larger 11 is accepted, so validity is not a plain upper limit.
  EXPECT_EQ(doc->hdSetDocBackMethodSinglets(8), -12);
  EXPECT_EQ(doc->hdSetDocBackMethodSinglets(11), 0);
  EXPECT_EQ(doc->hdSetDocBackNoAveChannels(0), -12);
  int v = 0;
  EXPECT_EQ(doc->hdGetDocBackMethodSinglets(&v), 0);
  EXPECT_EQ(v, 11);
  EXPECT_EQ(doc->hdGetDocBackType(nullptr), -103);
}

}  // namespace
