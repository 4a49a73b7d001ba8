// Region building: merging manual and found peaks, joining overlapping
// limits, the 600-entry capacity, and one smoothing for the differential
// limit methods.
#include <cmath>
#include <cstdlib>

#include "peakregions.h"
#include "search_fixture.h"
#include "synth_peaks.h"

namespace {
constexpr int kN = 4096;
constexpr double kK = 2.35482004503;  // FWHM / sigma

struct Roi {
  int left, right, first, number;
  bool operator==(const Roi& o) const {
    return left == o.left && right == o.right && first == o.first && number == o.number;
  }
};

std::vector<Roi> rois(CAnalyze* h) {
  int n = 0;
  JANSGetPONrRois(h, &n);
  std::vector<Roi> out(n);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(JANSGetPORoi(h, i, &out[i].left, &out[i].right, &out[i].first, &out[i].number), 0);
  }
  return out;
}

std::ostream& operator<<(std::ostream& os, const Roi& r) {
  return os << "(" << r.left << ".." << r.right << " first " << r.first << " n " << r.number << ")";
}
}  // namespace

struct RegionFixture : SearchFixture {
  void SetUp() override {
    SearchFixture::SetUp();
    load(std::vector<uint32_t>(kN, 10));
    JANSSetPOAddFoundPeaks(h, false);
    JANSSetPLMethod(h, 1);
    JANSSetPLBegin(h, 0);
    JANSSetPLEnd(h, kN);
  }
  // Limits C -/+ d with d = nu·F/2.35482004503; with F = 2.35482004503 and
  // nu = 7 the limits are exactly C - 7 and C + 7.
  void halfWidth7() {
    constantFwhm(kK);
    JANSSetPLNSigma(h, 7.0);
  }
  void manual(std::initializer_list<double> ps) {
    JANSPO_ClearManualPeaks(h);
    for (double p : ps) ASSERT_EQ(JANSPO_AddManualPeak(h, p), 0);
  }
};

TEST(Cmpdbl, OrdersDoubles) {
  const double a = 1.0, b = 2.0;
  EXPECT_EQ(cmpdbl(&a, &b), -1);
  EXPECT_EQ(cmpdbl(&b, &a), 1);
  EXPECT_EQ(cmpdbl(&a, &a), 0);
}

TEST_F(RegionFixture, NoPeaksNoRegion) {
  ASSERT_EQ(JANSPO(h), 0);
  EXPECT_TRUE(rois(h).empty());
}

TEST_F(RegionFixture, OverlappingLimitsJoinStrictlySeparatedOnesSplit) {
  halfWidth7();
  manual({97, 107});  // (90, 104) and (100, 114)
  ASSERT_EQ(JANSPO(h), 0);
  EXPECT_EQ(rois(h), (std::vector<Roi>{{90, 114, 0, 2}}));

  manual({97, 112});  // (90, 104) and (105, 119)
  ASSERT_EQ(JANSPO(h), 0);
  EXPECT_EQ(rois(h), (std::vector<Roi>{{90, 104, 0, 1}, {105, 119, 1, 1}}));

  manual({97, 111});  // left limit 104 equals the previous right limit: joins
  ASSERT_EQ(JANSPO(h), 0);
  EXPECT_EQ(rois(h), (std::vector<Roi>{{90, 118, 0, 2}}));
  // The last peak's limits stay in the limits settings.
  int c = 0, l = 0, r = 0;
  JANSGetPLCentroid(h, &c);
  JANSGetPLResults(h, &l, &r);
  EXPECT_EQ(c, 111);
  EXPECT_EQ(l, 104);
  EXPECT_EQ(r, 118);
}

TEST_F(RegionFixture, JoinedNarrowPeakKeepsTheRegionsRightLimit) {
  // FWHM falling with the channel: d(97) = 7.5, d(100) = 2.5, so the limits
  // are (89, 104) and (97, 102).
  const double c2 = -5.0 * kK / 3.0;
  fwhm->SetCalCoeff(7.5 * kK - 97.0 * c2, 0.0, c2, 0.0, 0.0, 0.0);
  JANSSetPLNSigma(h, 1.0);
  manual({100, 97});
  ASSERT_EQ(JANSPO(h), 0);
  EXPECT_EQ(rois(h), (std::vector<Roi>{{89, 104, 0, 2}}));
}

TEST_F(RegionFixture, ManualPeaksComeOutAscending) {
  halfWidth7();
  manual({3000.5, 2000.25, 1000.0, 1005.0});
  ASSERT_EQ(JANSPO(h), 0);
  double p = 0;
  const double sorted[] = {1000.0, 1005.0, 2000.25, 3000.5};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(JANSGetPORoiPeak(h, i, &p), 0);
    EXPECT_EQ(p, sorted[i]);
  }
  EXPECT_EQ(JANSGetPORoiPeak(h, 4, &p), -14);
  EXPECT_EQ(rois(h),
            (std::vector<Roi>{{993, 1012, 0, 2}, {1993, 2007, 2, 1}, {2993, 3007, 3, 1}}));
  // Positions that are not numbers have no channel and are left out.
  manual({500.0, std::nan(""), 400.0});
  ASSERT_EQ(JANSPO(h), 0);
  EXPECT_EQ(rois(h), (std::vector<Roi>{{393, 407, 0, 1}, {493, 507, 1, 1}}));
}

TEST_F(RegionFixture, FoundPeaksJoinWhenEnabled) {
  load(synth::rounded(synth::expected(kN, {10.0, 0.0}, {{1000.0, 4.0, 20000.0}, {2000.0, 4.0, 20000.0}})));
  ASSERT_EQ(JANSPS_Sterlinski(h, 0, kN, 3.5, 4), 0);
  ASSERT_EQ(found(), 2);
  halfWidth7();
  manual({3000});
  JANSSetPOAddFoundPeaks(h, true);
  ASSERT_EQ(JANSPO(h), 0);
  EXPECT_EQ(rois(h).size(), 3u);
  ASSERT_EQ(JANSSetPSEnabled(h, 0, false), 0);
  ASSERT_EQ(JANSPO(h), 0);
  EXPECT_EQ(rois(h), (std::vector<Roi>{{1993, 2007, 0, 1}, {2993, 3007, 1, 1}}));
  ASSERT_EQ(JANSSetPSEnabled(h, 0, true), 0);
  ASSERT_EQ(JANSPO(h), 0);
  EXPECT_EQ(rois(h).size(), 3u);
  JANSSetPOAddFoundPeaks(h, false);
  ASSERT_EQ(JANSPO(h), 0);
  EXPECT_EQ(rois(h), (std::vector<Roi>{{2993, 3007, 0, 1}}));
}

// 600 manual and 600 found peaks would not fit the 600-entry merged list:
// manual peaks first, found peaks only while room is left; never an error,
// since the document drops every region on one.
TEST_F(RegionFixture, MergedListKeeps600PeaksManualFirst) {
  load(std::vector<uint32_t>(CSpectrum::kCapacity, 10));
  JANSSetPLEnd(h, CSpectrum::kCapacity);
  halfWidth7();
  h->foundCount = 600;
  for (int i = 0; i < 600; ++i) {
    h->foundCentroid[i] = 20.0 + 50.0 * i;
    h->foundEnabled[i] = true;
  }
  JANSSetPOAddFoundPeaks(h, true);
  JANSPO_ClearManualPeaks(h);
  for (int i = 0; i < 600; ++i) ASSERT_EQ(JANSPO_AddManualPeak(h, 45.0 + 50.0 * i), 0);
  EXPECT_EQ(JANSPO(h), 0);
  EXPECT_EQ(h->roiPeakCount, 600);
  double p = 0;
  ASSERT_EQ(JANSGetPORoiPeak(h, 0, &p), 0);
  EXPECT_EQ(p, 45.0);  // only manual peaks made it
  EXPECT_EQ(rois(h).size(), 600u);

  JANSPO_ClearManualPeaks(h);
  for (int i = 0; i < 400; ++i) ASSERT_EQ(JANSPO_AddManualPeak(h, 45.0 + 50.0 * i), 0);
  EXPECT_EQ(JANSPO(h), 0);
  EXPECT_EQ(h->roiPeakCount, 600);
  int foundIn = 0;
  for (int i = 0; i < 600; ++i) foundIn += std::fmod(h->roiPeaks[i], 50.0) == 20.0;
  EXPECT_EQ(foundIn, 200);
  // The first 200 found peaks, in list order.
  EXPECT_EQ(*std::max_element(h->roiPeaks, h->roiPeaks + 600), 45.0 + 50.0 * 399);
}

// Differential limits inside region building use one smoothing for all
// peaks; the limits are those of one run of the method per peak.
TEST_F(RegionFixture, DifferentialMethodsGiveThePerPeakLimits) {
  std::vector<synth::Peak> peaks;
  for (int i = 0; i < 12; ++i) peaks.push_back({200.0 + 300.0 * i, 6.0, 20000.0});
  load(synth::poisson(synth::expected(kN, {40.0, 0.0}, peaks), 17));
  JANSPO_ClearManualPeaks(h);
  for (const synth::Peak& p : peaks) JANSPO_AddManualPeak(h, p.centroid);
  for (int method : {2, 3}) {
    JANSSetPLMethod(h, method);
    JANSSetPLNSigma(h, 2.5);
    ASSERT_EQ(JANSPO(h), 0);
    const std::vector<Roi> got = rois(h);
    ASSERT_EQ(got.size(), peaks.size()) << method;
    for (size_t i = 0; i < peaks.size(); ++i) {
      int l = 0, r = 0;
      if (method == 2) {
        JANSPL_2ndDiff(h, static_cast<int>(peaks[i].centroid), 0, kN, 2.5, &l, &r);
      } else {
        JANSPL_1st2ndDiff(h, static_cast<int>(peaks[i].centroid), 0, kN, &l, &r);
      }
      EXPECT_EQ(got[i], (Roi{l, r, static_cast<int>(i), 1})) << method;
    }
  }
}

// A limits method that fails leaves the previous limits, which are used as
// they stand.
TEST_F(RegionFixture, UnknownLimitsMethodUsesTheLimitsAsTheyStand) {
  halfWidth7();
  manual({500});
  ASSERT_EQ(JANSPO(h), 0);
  JANSSetPLMethod(h, 9);
  manual({100, 900});
  ASSERT_EQ(JANSPO(h), 0);
  EXPECT_EQ(rois(h), (std::vector<Roi>{{493, 507, 0, 2}}));
}
