#include <gtest/gtest.h>

#include <vector>

#include "CSpectrum.h"

namespace {

std::vector<uint32_t> ramp(int n) {
  std::vector<uint32_t> v(n);
  for (int i = 0; i < n; ++i) v[i] = static_cast<uint32_t>(i + 1);
  return v;
}

TEST(Spectrum, DefaultsAndCutTo32768) {
  CSpectrum s;
  EXPECT_EQ(s.channelCount, 32768);
  EXPECT_EQ(s.LWL, 0);
  EXPECT_EQ(s.UWL, 32768);
  EXPECT_EQ(s.liveTime, 0.0);
  EXPECT_EQ(s.counts[32767], 0u);

  auto big = ramp(40000);
  ASSERT_EQ(s.SetSpectrum(big.data(), 40000), 0);
  EXPECT_EQ(s.channelCount, 32768);
  EXPECT_EQ(s.counts[32767], 32768u);
  EXPECT_EQ(s.SetSpectrum(nullptr, 10), -101);
  EXPECT_EQ(s.channelCount, 32768);
}

// A new spectrum's channels past the counts it is given are zero, also
// where its memory held a full spectrum just before; a null array leaves
// the defaults.
TEST(Spectrum, AddedSpectrumStartsFromZeroCounts) {
  const std::vector<uint32_t> full(32768, 0xFFFFFFFFu), three{7, 8, 9};
  for (int round = 0; round < 3; ++round) {
    CSpectrum* old = nullptr;
    ASSERT_EQ(JSPCAddSpectrum(full.data(), 32768, &old), 0);
    ASSERT_EQ(JSPCDelSpectrum(&old), 0);
    CSpectrum* s = nullptr;
    ASSERT_EQ(JSPCAddSpectrum(three.data(), 3, &s), 0);
    EXPECT_EQ(s->channelCount, 3);
    EXPECT_EQ(s->counts[2], 9u);
    uint32_t nonZero = 0;
    for (int ch = 3; ch < 32768; ++ch) nonZero |= s->counts[ch];
    EXPECT_EQ(nonZero, 0u);
    ASSERT_EQ(JSPCDelSpectrum(&s), 0);
  }
  CSpectrum* plain = nullptr;
  ASSERT_EQ(JSPCAddSpectrum(nullptr, 5, &plain), 0);
  EXPECT_EQ(plain->channelCount, 32768);
  EXPECT_EQ(plain->UWL, 32768);
  EXPECT_EQ(plain->counts[32767], 0u);
  JSPCDelSpectrum(&plain);
}

TEST(Spectrum, SetSpectrumMovesUpperWindowOnlyWhenInRange) {
  struct Case { int lwl; int expectUwl; };
  const Case cases[] = {{0, 1023}, {1, 1024}, {10, 32768}};
  auto c = ramp(1024);
  for (const auto& k : cases) {
    CSpectrum s;
    ASSERT_EQ(s.SetSpecLWL(k.lwl), 0);
    ASSERT_EQ(s.SetSpectrum(c.data(), 1024), 0);
    EXPECT_EQ(s.UWL, k.expectUwl) << "LWL " << k.lwl;
  }
}

TEST(Spectrum, OldChannelsStayAndUpdateKeepsWindow) {
  CSpectrum s;
  auto a = ramp(100);
  s.SetSpectrum(a.data(), 100);
  std::vector<uint32_t> b(10, 7);
  s.SetSpecLWL(3);
  s.SetSpecUWL(50);
  ASSERT_EQ(s.UpdateSpectrum(b.data(), 10, 1.5, 2.5), 0);
  EXPECT_EQ(s.channelCount, 10);
  EXPECT_EQ(s.counts[9], 7u);
  EXPECT_EQ(s.counts[10], 11u);  // stale, outside the spectrum
  EXPECT_EQ(s.LWL, 3);
  EXPECT_EQ(s.UWL, 50);
  EXPECT_EQ(s.liveTime, 1.5);
  EXPECT_EQ(s.realTime, 2.5);
}

TEST(Spectrum, WindowAndChannelLimits) {
  CSpectrum s;
  auto c = ramp(1000);
  s.SetSpectrum(c.data(), 1000);
  EXPECT_EQ(s.SetSpecUWL(1000), 0);
  EXPECT_EQ(s.SetSpecUWL(1001), -12);
  EXPECT_EQ(s.SetSpecLWL(-1), -12);
  EXPECT_EQ(s.UWL, 1000);
  uint32_t v = 0;
  EXPECT_EQ(s.GetCountsOfChn(999, &v), 0);
  EXPECT_EQ(v, 1000u);
  EXPECT_EQ(s.GetCountsOfChn(1000, &v), -12);
  EXPECT_EQ(s.GetCountsOfChn(-1, &v), -12);
  double r = -1;
  EXPECT_EQ(s.GetCPSofChn(1, &r), 0);
  EXPECT_EQ(r, 0.0);  // no live time yet: a rate of 0, not an error
  s.SetLivetime(4.0);
  EXPECT_EQ(s.GetCPSofChn(1, &r), 0);
  EXPECT_DOUBLE_EQ(r, 0.5);
  EXPECT_EQ(s.GetCPSofChn(1000, &r), -12);
}

TEST(Spectrum, MinMaxRanges) {
  CSpectrum s;
  std::vector<uint32_t> c = {5, 0, 9, 3, 8, 2, 0, 0};
  s.SetSpectrum(c.data(), static_cast<int>(c.size()));
  struct Case { int first, last; double mn, mx; };
  const Case cases[] = {
      {0, 0, 0.0, 9.0},    // last 0: whole spectrum
      {2, 4, 3.0, 9.0},
      {-4, 1, 0.0, 5.0},   // first below 0 taken as 0
      {3, 100, 0.0, 8.0},  // last past the end: to the last channel
      {5, 3, 0.0, 0.0},    // empty range
      {6, 7, 0.0, 0.0},    // all zero
  };
  for (const auto& k : cases) {
    double mn = -1, mx = -1;
    ASSERT_EQ(s.GetSpctMinMax(k.first, k.last, &mn, &mx), 0);
    EXPECT_EQ(mn, k.mn) << k.first << ".." << k.last;
    EXPECT_EQ(mx, k.mx) << k.first << ".." << k.last;
  }
}

TEST(Spectrum, GetSpectrumCopiesAtMostChannelCount) {
  CSpectrum s;
  auto c = ramp(5);
  s.SetSpectrum(c.data(), 5);
  std::vector<uint32_t> out(8, 99);
  int copied = -1;
  s.GetSpectrum(out.data(), 8, &copied);
  EXPECT_EQ(copied, 5);
  EXPECT_EQ(out[4], 5u);
  EXPECT_EQ(out[5], 99u);
  s.GetSpectrum(out.data(), 2, &copied);
  EXPECT_EQ(copied, 2);
}

TEST(SpectrumApi, HandlesAndStatusCodes) {
  CSpectrum* h = nullptr;
  ASSERT_EQ(JSPCAddSpectrum(nullptr, 32768, &h), 0);
  ASSERT_NE(h, nullptr);
  int n = 0;
  EXPECT_EQ(JSPCGetNoOfChns(h, &n), 0);
  EXPECT_EQ(n, 32768);
  EXPECT_EQ(h->counts[100], 0u);

  double d = 0;
  int i = 0;
  uint32_t u = 0;
  EXPECT_EQ(JSPCSetSpectrum(nullptr, &u, 1), -102);
  EXPECT_EQ(JSPCGetSpectrum(nullptr, &u, 1, &i), -102);
  EXPECT_EQ(JSPCUpdateSpectrum(nullptr, &u, 1, 0, 0), -102);
  EXPECT_EQ(JSPCSetLivetime(nullptr, 1), -102);
  EXPECT_EQ(JSPCGetLivetime(nullptr, &d), -102);
  EXPECT_EQ(JSPCSetRealtime(nullptr, 1), -102);
  EXPECT_EQ(JSPCGetRealtime(nullptr, &d), -102);
  EXPECT_EQ(JSPCSetSpecLWL(nullptr, 0), -102);
  EXPECT_EQ(JSPCGetSpecLWL(nullptr, &i), -102);
  EXPECT_EQ(JSPCSetSpecUWL(nullptr, 0), -102);
  EXPECT_EQ(JSPCGetSpecUWL(nullptr, &i), -102);
  EXPECT_EQ(JSPCGetNoOfChns(nullptr, &i), -102);
  EXPECT_EQ(JSPCGetSpctMinMax(nullptr, 0, 0, &d, &d), -102);
  EXPECT_EQ(JSPCGetCountsOfChn(nullptr, 0, &u), -102);
  EXPECT_EQ(JSPCGetCPSOfChn(nullptr, 0, &d), -102);

  EXPECT_EQ(JSPCSetSpecUWL(h, 32769), -12);
  EXPECT_EQ(JSPCDelSpectrum(&h), 0);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(JSPCDelSpectrum(&h), -101);
}

}  // namespace
