// A document is used by one thread at a time and may be handed between
// threads: the view hands it to a worker that fits it and takes it back.
#include <gtest/gtest.h>

#include <QThreadPool>
#include <cmath>
#include <memory>
#include <vector>

#include "synthetic_chain.h"

struct CGammaDocInspector {
  static const std::vector<stPeak>& peaks(const CGammaDoc& doc) { return doc.m_peaks; }
};
using I = CGammaDocInspector;

namespace {

constexpr int kChannels = 4096;

std::unique_ptr<CGammaDoc> Prepared(const chain::Spectrum& s) {
  auto doc = std::make_unique<CGammaDoc>();
  EXPECT_EQ(chain::Load(*doc, s), 0);
  EXPECT_EQ(chain::SearchAndRegions(*doc, kChannels), 0);
  return doc;
}

// Two documents are fitted at once, each on its own pool thread, and read on
// this thread after the pool is done: the results are the true peaks, and
// the same to the last bit as a fit made here.
TEST(DocumentThreads, FittedOnAPoolThreadAndReadOnTheMainThread) {
  const chain::Spectrum s = chain::Make(kChannels, chain::Dozen(), 20261215);
  auto here = Prepared(s);
  ASSERT_EQ(chain::FitAll(*here, 0), 0);

  std::vector<std::unique_ptr<CGammaDoc>> docs;
  docs.push_back(Prepared(s));
  docs.push_back(Prepared(s));
  std::vector<int> status(docs.size(), -1);
  QThreadPool pool;
  pool.setMaxThreadCount(2);
  for (size_t i = 0; i < docs.size(); ++i) {
    CGammaDoc* doc = docs[i].get();
    int* rc = &status[i];
    pool.start([doc, rc] { *rc = chain::FitAll(*doc, 0); });
  }
  ASSERT_TRUE(pool.waitForDone(120000));

  const std::vector<stPeak>& expected = I::peaks(*here);
  ASSERT_EQ(expected.size(), s.peaks.size());
  for (size_t d = 0; d < docs.size(); ++d) {
    SCOPED_TRACE(testing::Message() << "document " << d);
    EXPECT_EQ(status[d], 0);
    const std::vector<stPeak>& got = I::peaks(*docs[d]);
    ASSERT_EQ(got.size(), expected.size());
    int fitted = 0;
    docs[d]->hdPeakGetNumberFitted(&fitted);
    EXPECT_EQ(fitted, static_cast<int>(s.peaks.size()));
    for (size_t i = 0; i < got.size(); ++i) {
      const stFitResults& f = got[i].fit;
      EXPECT_LT(std::fabs(f.area.value - s.peaks[i].area), 3.0 * f.area.uncertainty) << i;
      EXPECT_EQ(f.area.value, expected[i].fit.area.value) << i;
      EXPECT_EQ(f.centroid.value, expected[i].fit.centroid.value) << i;
    }
  }
}

}  // namespace
