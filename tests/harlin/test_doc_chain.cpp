// The whole analysis chain on a synthetic spectrum with known peaks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "CAnalyze.h"
#include "synthetic_chain.h"

// Static accessors return the document's private members by pointer and by const reference, so
// peaks read through them reflect the latest run without a copy.
struct CGammaDocInspector {
  static CAnalyze* analysis(CGammaDoc& doc) { return doc.m_analysis; }
  static const std::vector<stPeak>& peaks(const CGammaDoc& doc) { return doc.m_peaks; }
};
using I = CGammaDocInspector;

namespace {

constexpr int kChannels = 4096;

struct Found {
  double centroid, centroidUnc, area, areaUnc;
  int key;
  // Equality is exact, with no tolerance, so it suits only runs that repeat bit for bit.
  bool operator==(const Found& o) const {
    return centroid == o.centroid && area == o.area && areaUnc == o.areaUnc && key == o.key;
  }
};

// Keeps the document's own peak order, which the tests rely on when they pair results by index.
std::vector<Found> Results(const CGammaDoc& doc) {
  std::vector<Found> out;
  for (const stPeak& p : I::peaks(doc))
    out.push_back({p.fit.centroid.value, p.fit.centroid.uncertainty, p.fit.area.value,
                   p.fit.area.uncertainty, p.id});
  return out;
}

// The parameter is the fit method number handed to FitAll; each test body runs once per value, on
// a fresh document.
class ChainTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    spectrum = chain::Make(kChannels, chain::Dozen(), 20261215);
    doc = std::make_unique<CGammaDoc>();
    // A fatal failure here makes gtest skip the test body, so Run never works on an unloaded
    // document.
    ASSERT_EQ(chain::Load(*doc, spectrum), 0);
  }
  std::vector<Found> Run() {
    doc->hdRoiDeletAll();
    // The Markov-chain fit draws from a seeded stream, so a run repeats.
    I::analysis(*doc)->SetPFRandomSeed(99);
    // EXPECT is needed because ASSERT cannot be used in a function that returns a value; after a
    // failure the results are still collected.
    EXPECT_EQ(chain::SearchAndRegions(*doc, kChannels), 0);
    EXPECT_EQ(chain::FitAll(*doc, GetParam(), I::analysis(*doc)), 0);
    return Results(*doc);
  }
  chain::Spectrum spectrum;
  std::unique_ptr<CGammaDoc> doc;
};

TEST_P(ChainTest, FindsAndFitsEveryPeakOfTheDozen) {
  const std::vector<Found> found = Run();
  int rois = 0;
  doc->hdRoiGetNumber(&rois);
  EXPECT_EQ(rois, 12);
  ASSERT_EQ(found.size(), 12u);
  for (size_t i = 0; i < found.size(); ++i) {
    const chain::TruePeak& t = spectrum.peaks[i];
    SCOPED_TRACE(testing::Message() << "peak at " << t.centroid);
    EXPECT_NEAR(found[i].centroid, t.centroid, 0.1) << "+- " << found[i].centroidUnc;
    ASSERT_GT(found[i].areaUnc, 0.0);
    // The allowed error scales with the fit's own uncertainty: 50 counts permits a miss below 150,
    // hence the positive check first.
    EXPECT_LT(std::fabs(found[i].area - t.area), 3.0 * found[i].areaUnc)
        << "area " << found[i].area << " +- " << found[i].areaUnc << " truth " << t.area;
    // The cast truncates, so a centroid of 1234.7 must give key 1234.
    EXPECT_EQ(found[i].key, static_cast<int>(found[i].centroid));
  }
  int fitted = 0;
  doc->hdPeakGetNumberFitted(&fitted);
  EXPECT_EQ(fitted, 12);
}

TEST_P(ChainTest, RunningTheChainTwiceGivesTheSameResults) {
  const std::vector<Found> first = Run();
  const std::vector<Found> second = Run();
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_TRUE(first[i] == second[i]) << i;
}

// Gaussian least squares, skewed Gaussian, Markov chain, grid search and
// bounded least squares.
INSTANTIATE_TEST_SUITE_P(EveryFitMethod, ChainTest, ::testing::Values(0, 1, 2, 3, 10));

}  // namespace
