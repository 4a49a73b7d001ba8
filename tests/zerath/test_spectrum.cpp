#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <utility>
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

SpectrumCounts countsOf(const std::vector<uint32_t>& v) {
  SpectrumCounts c;
  for (uint32_t x : v) c.push_back(x);
  return c;
}

TEST(Spectrum, SetSpectrumMovesUpperWindowOnlyWhenInRange) {
  struct Case { int lwl; int expectUwl; };
  const Case cases[] = {{0, 1023}, {1, 1024}, {10, 32768}};
  auto c = ramp(1024);
  for (const auto& k : cases) {
    CSpectrum s, taken;
    ASSERT_EQ(s.SetSpecLWL(k.lwl), 0);
    ASSERT_EQ(s.SetSpectrum(c.data(), 1024), 0);
    EXPECT_EQ(s.UWL, k.expectUwl) << "LWL " << k.lwl;
    ASSERT_EQ(taken.SetSpecLWL(k.lwl), 0);
    taken.TakeCounts(countsOf(c));
    EXPECT_EQ(taken.UWL, k.expectUwl) << "LWL " << k.lwl << ", taken";
  }
}

// Counts as they are built: zeros are not written, yet read as zeros, and
// the sums of any range agree with a plain list of the same values.
TEST(SpectrumCounts, ReadAsAPlainListAndSumAnyRange) {
  std::vector<uint32_t> plain;
  SpectrumCounts c;
  const auto push = [&](uint32_t v) {
    c.push_back(v);
    plain.push_back(v);
  };
  push(3);
  push(0);
  push(4294967295u);
  c.appendZeros(5000);  // groups 1 to 4 never written
  plain.resize(plain.size() + 5000, 0);
  push(7);
  c.appendZeros(20000);
  plain.resize(plain.size() + 20000, 0);
  push(11);
  c.set(1, 9);  // written later, in a group written before
  plain[1] = 9;
  c.set(9000, 0);  // a zero into a group never written
  c.set(3000, 6);  // a group written only now
  plain[3000] = 6;
  EXPECT_EQ(c.size(), plain.size());
  EXPECT_EQ(c, plain);
  struct Range { std::size_t first, last; };
  for (const Range r : {Range{0, plain.size()}, Range{0, 0}, Range{1, 3}, Range{2, 3000}, Range{1023, 5004},
                        Range{3001, 5003}, Range{5004, 25004}, Range{25004, 40000}, Range{9, 2}}) {
    uint64_t expected = 0;
    for (std::size_t i = r.first; i < std::min(r.last, plain.size()); ++i) expected += plain[i];
    EXPECT_EQ(c.sum(r.first, r.last), expected) << r.first << " .. " << r.last;
  }

  // Counts written page after page, and a block the caller fills, as the
  // readers of dense spectra have them.
  SpectrumCounts dense;
  std::vector<uint32_t> densePlain;
  for (uint32_t i = 0; i < 20000; ++i) {
    dense.push_back(i % 97 + 1);
    densePlain.push_back(i % 97 + 1);
  }
  uint32_t* const filled = dense.appendWritten(9000);
  for (uint32_t i = 0; i < 9000; ++i) filled[i] = 5 + i % 3;
  for (uint32_t i = 0; i < 9000; ++i) densePlain.push_back(5 + i % 3);
  EXPECT_EQ(dense, densePlain);
  EXPECT_EQ(dense.sum(1000, 29000), std::accumulate(densePlain.begin() + 1000, densePlain.end(), uint64_t(0)));

  // A copy is equal, and its own.
  SpectrumCounts copy = c;
  EXPECT_EQ(copy, c);
  copy.set(0, 1);
  EXPECT_EQ(c[0], 3u);
  EXPECT_NE(copy, c);
}

TEST(SpectrumCounts, HoldAtMostOneSpectrum) {
  SpectrumCounts c;
  c.appendZeros(32767);
  c.push_back(5);
  EXPECT_EQ(c.size(), 32768u);
  EXPECT_THROW(c.push_back(1), std::length_error);
  EXPECT_THROW(c.appendZeros(1), std::length_error);
  EXPECT_EQ(c.size(), 32768u);
  SpectrumCounts d;
  EXPECT_THROW(d.appendZeros(32769), std::length_error);
  EXPECT_TRUE(d.empty());
}

// A spectrum takes the counts' memory: channels past them read 0 even where
// it held a full spectrum before (SetSpectrum would keep those), and that
// memory, given back and reused for the next counts, reads 0 again.
TEST(Spectrum, TakenCountsAreTheSpectrumsOwnAndZeroPastTheirEnd) {
  const std::vector<uint32_t> full(32768, 0xFFFFFFFFu);
  for (int round = 0; round < 3; ++round) {
    SpectrumCounts held;  // holds any memory kept from before
    held.push_back(1);
    CSpectrum* s = nullptr;
    ASSERT_EQ(JSPCAddSpectrum(full.data(), 32768, &s), 0);
    SpectrumCounts counts = countsOf({7, 0, 9});
    counts.appendZeros(6000);
    counts.push_back(3);
    s->TakeCounts(std::move(counts));
    EXPECT_TRUE(counts.empty());
    EXPECT_EQ(s->channelCount, 6004);
    EXPECT_EQ(s->counts[0], 7u);
    EXPECT_EQ(s->counts[2], 9u);
    EXPECT_EQ(s->counts[6003], 3u);
    uint32_t nonZero = 0;
    for (int ch = 6004; ch < 32768; ++ch) nonZero |= s->counts[ch];
    EXPECT_EQ(nonZero, 0u);
    // Written over as any spectrum: channels past the new counts stay.
    const std::vector<uint32_t> two{1, 2};
    ASSERT_EQ(JSPCSetSpectrum(s, two.data(), 2), 0);
    EXPECT_EQ(s->counts[2], 9u);
    ASSERT_EQ(JSPCDelSpectrum(&s), 0);

    SpectrumCounts next;
    next.appendZeros(40);
    CSpectrum t;
    t.TakeCounts(std::move(next));
    nonZero = 0;
    for (int ch = 0; ch < 32768; ++ch) nonZero |= t.counts[ch];
    EXPECT_EQ(nonZero, 0u) << "round " << round;
  }
}

// Counts alive at once have memory of their own, whichever block each got
// (a new one or the spare kept from the last given back), and every block given back
// reads 0 when taken again.
TEST(SpectrumCounts, BlocksAliveAtOnceAreSeparateAndComeBackZero) {
  for (int round = 0; round < 2; ++round) {
    std::vector<SpectrumCounts> alive(4);
    for (std::size_t k = 0; k < alive.size(); ++k)
      for (std::size_t ch = 0; ch < SpectrumCounts::kCapacity; ++ch)
        alive[k].push_back(static_cast<uint32_t>(k + 1));
    for (std::size_t k = 0; k < alive.size(); ++k)
      EXPECT_EQ(alive[k].sum(0, SpectrumCounts::kCapacity), (k + 1) * SpectrumCounts::kCapacity)
          << k;
    alive.clear();
    std::vector<std::unique_ptr<CSpectrum>> taken;
    for (int k = 0; k < 4; ++k) {
      taken.push_back(std::make_unique<CSpectrum>());
      uint32_t nonZero = 0;
      for (int ch = 0; ch < CSpectrum::kCapacity; ++ch) nonZero |= taken.back()->counts[ch];
      EXPECT_EQ(nonZero, 0u) << round << " " << k;
    }
  }
}

// Spectra made without counts share one block of zeros; counts given to one
// of them are its own.
TEST(Spectrum, SpectraWithoutCountsReadZeros) {
  CSpectrum *a = nullptr, *b = nullptr;
  ASSERT_EQ(JSPCAddSpectrum(nullptr, 32768, &a), 0);
  ASSERT_EQ(JSPCAddSpectrum(nullptr, 32768, &b), 0);
  const std::vector<uint32_t> c{4, 5, 6};
  ASSERT_EQ(JSPCUpdateSpectrum(a, c.data(), 3, 1.0, 2.0), 0);
  EXPECT_EQ(a->counts[1], 5u);
  EXPECT_EQ(b->counts[1], 0u);
  ASSERT_EQ(JSPCSetSpectrum(b, c.data(), 2), 0);
  EXPECT_EQ(b->counts[2], 0u);
  JSPCDelSpectrum(&a);
  JSPCDelSpectrum(&b);
}

// The kept block is one for the process: given back by one thread with
// counts in it, it reads zero wherever another thread takes it next, also
// while several threads give blocks back and take them at once.
TEST(Spectrum, BlocksGivenBackOnOtherThreadsReadZero) {
  const std::vector<uint32_t> full(32768, 0xFFFFFFFFu);
  std::thread([&] {
    CSpectrum* s = nullptr;
    ASSERT_EQ(JSPCAddSpectrum(full.data(), 32768, &s), 0);
    ASSERT_EQ(JSPCDelSpectrum(&s), 0);
  }).join();
  auto allZero = [](const CSpectrum& s) {
    uint32_t nonZero = 0;
    for (int ch = 0; ch < 32768; ++ch) nonZero |= s.counts[ch];
    return nonZero == 0;
  };
  {
    CSpectrum t;
    EXPECT_TRUE(allZero(t));
  }
  std::vector<std::thread> threads;
  std::vector<int> faults(4, 0);
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&, k] {
      for (int round = 0; round < 50; ++round) {
        SpectrumCounts c;
        c.appendZeros(static_cast<std::size_t>(k * 1000 + round));
        c.push_back(0xFFFFFFFFu);
        CSpectrum s;
        if (!allZero(s)) ++faults[k];
        s.TakeCounts(std::move(c));
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(faults, std::vector<int>(4, 0));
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
