#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "CBackground.h"
#include "CSpectrum.h"

namespace {

class Background : public ::testing::Test {
 protected:
  void SetUp() override {
    spectrum = std::make_unique<CSpectrum>();
    ASSERT_EQ(JBAKAddBackground(spectrum.get(), &h), 0);
    ASSERT_NE(h, nullptr);
  }
  void TearDown() override { EXPECT_EQ(JBAKDelBackground(&h), 0); }

  // Loads n channels, every channel `fill` unless given in `set`.
  void Load(int n, uint32_t fill, std::initializer_list<std::pair<int, uint32_t>> set = {}) {
    std::vector<uint32_t> c(static_cast<size_t>(n), fill);
    for (const auto& [k, v] : set) c[static_cast<size_t>(k)] = v;
    ASSERT_EQ(spectrum->SetSpectrum(c.data(), n), 0);
  }
  std::vector<double> Read() {
    std::vector<double> out(CBackground::kChannels, -1.0);
    int copied = -1;
    EXPECT_EQ(JBAKGetBackground(h, out.data(), CBackground::kChannels, &copied), 0);
    out.resize(static_cast<size_t>(copied));
    return out;
  }
  void Configure(int method, int first, int last, int avg, int steps) {
    ASSERT_EQ(JBAKSetMethod(h, method), 0);
    ASSERT_EQ(JBAKSetLimits(h, first, last), 0);
    ASSERT_EQ(JBAKSetAvgChannels(h, avg), 0);
    ASSERT_EQ(JBAKSetSteps(h, steps), 0);
  }

  std::unique_ptr<CSpectrum> spectrum;
  CBackground* h = nullptr;
};

// ---------------------------------------------------------------- API and defaults

TEST_F(Background, DefaultsAndMethodZeroGiveNothing) {
  int a = -1, b = -1;
  ASSERT_EQ(JBAKGetLimits(h, &a, &b), 0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 32767);
  ASSERT_EQ(JBAKGetMethod(h, &a), 0);
  EXPECT_EQ(a, 0);
  ASSERT_EQ(JBAKGetAvgChannels(h, &a), 0);
  EXPECT_EQ(a, 2);
  ASSERT_EQ(JBAKGetSteps(h, &a), 0);
  EXPECT_EQ(a, 20);

  Load(1024, 77);
  const std::vector<double> bg = Read();
  ASSERT_EQ(bg.size(), 1024u);
  for (double v : bg) ASSERT_EQ(v, 0.0);
  double t = -1.0, u = -1.0;
  ASSERT_EQ(JBAKGetBackgroundTotal(h, &t, &u), 0);
  EXPECT_EQ(t, 0.0);
  EXPECT_EQ(u, 0.0);

  // Unknown method numbers compute nothing either.
  for (int m : {8, 9, -1, 11}) {
    Configure(m, 10, 20, 2, 20);
    for (double v : Read()) ASSERT_EQ(v, 0.0) << "method " << m;
  }
}

TEST_F(Background, StatusCodes) {
  int v = 0;
  double d = 0.0;
  EXPECT_EQ(JBAKGetLimits(h, nullptr, &v), -102);
  EXPECT_EQ(JBAKGetLimits(h, &v, nullptr), -102);
  EXPECT_EQ(JBAKGetMethod(h, nullptr), -102);
  EXPECT_EQ(JBAKGetAvgChannels(h, nullptr), -102);
  EXPECT_EQ(JBAKGetSteps(h, nullptr), -102);
  EXPECT_EQ(JBAKGetBackground(h, nullptr, 10, &v), -102);
  EXPECT_EQ(JBAKGetBackgroundTotal(h, &d, nullptr), -102);

  EXPECT_EQ(JBAKSetLimits(nullptr, 0, 1), -101);
  EXPECT_EQ(JBAKGetLimits(nullptr, &v, &v), -101);
  EXPECT_EQ(JBAKSetMethod(nullptr, 1), -101);
  EXPECT_EQ(JBAKGetMethod(nullptr, &v), -101);
  EXPECT_EQ(JBAKSetAvgChannels(nullptr, 1), -101);
  EXPECT_EQ(JBAKGetAvgChannels(nullptr, &v), -101);
  EXPECT_EQ(JBAKSetSteps(nullptr, 1), -101);
  EXPECT_EQ(JBAKGetSteps(nullptr, &v), -101);
  EXPECT_EQ(JBAKGetBackground(nullptr, &d, 1, &v), -101);
  EXPECT_EQ(JBAKGetBackgroundTotal(nullptr, &d, &d), -101);

  CBackground* none = nullptr;
  EXPECT_EQ(JBAKDelBackground(&none), -101);
  EXPECT_EQ(JBAKDelBackground(nullptr), -101);
  EXPECT_EQ(JBAKAddBackground(nullptr, &none), -102);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(JBAKAddBackground(spectrum.get(), nullptr), -102);

  // Deleting sets the caller's handle to null.
  CBackground* other = nullptr;
  ASSERT_EQ(JBAKAddBackground(spectrum.get(), &other), 0);
  EXPECT_EQ(JBAKDelBackground(&other), 0);
  EXPECT_EQ(other, nullptr);
}

TEST_F(Background, GetBackgroundCopiesAtMostTheChannelCount) {
  Load(300, 5);
  Configure(3, 0, 10, 2, 0);  // steps 0: the spectrum itself
  std::vector<double> out(500, -1.0);
  int copied = 0;
  ASSERT_EQ(JBAKGetBackground(h, out.data(), 500, &copied), 0);
  EXPECT_EQ(copied, 300);
  EXPECT_EQ(out[299], 5.0);
  EXPECT_EQ(out[300], -1.0);
  ASSERT_EQ(JBAKGetBackground(h, out.data(), 20, nullptr), 0);
  ASSERT_EQ(JBAKGetBackground(h, out.data(), 20, &copied), 0);
  EXPECT_EQ(copied, 20);
}

TEST_F(Background, RecalculationWithoutSpectrumFailsWithMinus30) {
  ASSERT_EQ(h->SetSpectrum(nullptr), 0);
  ASSERT_EQ(JBAKSetMethod(h, 1), 0);
  double buf[4];
  double t = 0.0, u = 0.0;
  EXPECT_EQ(JBAKGetBackground(h, buf, 4, nullptr), -30);
  EXPECT_EQ(JBAKGetBackgroundTotal(h, &t, &u), -30);
}

// Limits outside the 32768-entry arrays or reversed are refused unchanged.
TEST_F(Background, SetLimitsRefusesRangesOutsideTheArrays) {
  struct Case {
    int first, last, status;
  } cases[] = {
      {-1, 10, -12}, {0, 32768, -12}, {-5, -1, -12}, {40000, 40010, -12}, {10, 5, -12},
      {0, 32767, 0}, {7, 7, 0},       {32767, 32767, 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(JBAKSetLimits(h, 100, 200), 0);
    EXPECT_EQ(JBAKSetLimits(h, c.first, c.last), c.status) << c.first << ".." << c.last;
    int a = 0, b = 0;
    ASSERT_EQ(JBAKGetLimits(h, &a, &b), 0);
    EXPECT_EQ(a, c.status == 0 ? c.first : 100);
    EXPECT_EQ(b, c.status == 0 ? c.last : 200);
  }
  // A region at the top of the array runs every bounded method safely.
  Load(32768, 40);
  for (int m : {1, 2, 7, 10}) {
    Configure(m, 32760, 32767, 4, 20);
    const std::vector<double> bg = Read();
    EXPECT_NEAR(bg[32767], 40.0, 1e-6) << "method " << m;
  }
}

// Which calls force the next read to recalculate (the counts are changed
// behind the object's back before each read).
TEST_F(Background, RecalculationRule) {
  struct Row {
    const char* call;
    bool recalculates;
  } rows[] = {
      {"SetLimits", true},     {"SetMethod", true},     {"SetAvgChannels", true}, {"SetSteps", true},
      {"SetSpectrum", false},  {"nothing", false},      {"refused SetLimits", false},
  };
  Load(100, 10);
  Configure(1, 40, 50, 2, 20);
  EXPECT_EQ(Read()[40], 10.0);
  uint32_t level = 10;
  for (const Row& r : rows) {
    const double before = Read()[40];
    level += 10;
    for (int k = 0; k < 100; ++k) spectrum->counts[k] = level;
    const std::string call = r.call;
    if (call == "SetLimits") JBAKSetLimits(h, 40, 50);
    if (call == "SetMethod") JBAKSetMethod(h, 1);
    if (call == "SetAvgChannels") JBAKSetAvgChannels(h, 2);
    if (call == "SetSteps") JBAKSetSteps(h, 20);
    if (call == "SetSpectrum") h->SetSpectrum(spectrum.get());
    if (call == "refused SetLimits") {
      EXPECT_EQ(JBAKSetLimits(h, 50, 40), -12);
    }
    const double after = Read()[40];
    EXPECT_EQ(after, r.recalculates ? static_cast<double>(level) : before) << call;
  }
}

// ---------------------------------------------------------------- methods 1, 2 and 7

TEST_F(Background, LinearWorkedCase) {
  Load(1024, 0, {{98, 10}, {99, 10}, {111, 30}, {112, 30}});
  Configure(1, 100, 110, 2, 20);
  const std::vector<double> bg = Read();
  EXPECT_DOUBLE_EQ(bg[100], 10.0);
  EXPECT_DOUBLE_EQ(bg[101], 12.0);
  EXPECT_DOUBLE_EQ(bg[110], 30.0);
  EXPECT_EQ(bg[99], 0.0);
  EXPECT_EQ(bg[111], 0.0);
  double t = 0.0, u = 0.0;
  ASSERT_EQ(JBAKGetBackgroundTotal(h, &t, &u), 0);
  EXPECT_DOUBLE_EQ(t, 220.0);
  EXPECT_DOUBLE_EQ(u, 5.5 * std::sqrt(40.0) / std::sqrt(2.0));
}

TEST_F(Background, LinearAtTheSpectrumEndsUsesTheEdgeChannels) {
  Load(50, 100, {{0, 4}, {49, 8}});
  Configure(1, 0, 49, 3, 20);
  const std::vector<double> bg = Read();
  EXPECT_DOUBLE_EQ(bg[0], 4.0);
  EXPECT_DOUBLE_EQ(bg[49], 8.0);
  double t = 0.0, u = 0.0;
  ASSERT_EQ(JBAKGetBackgroundTotal(h, &t, &u), 0);
  EXPECT_DOUBLE_EQ(t, 25.0 * 12.0);
  EXPECT_DOUBLE_EQ(u, 25.0 * std::sqrt(12.0) / std::sqrt(3.0));

  // One channel: nothing computed, totals keep their values.
  Configure(1, 20, 20, 3, 20);
  for (double v : Read()) ASSERT_EQ(v, 0.0);
  ASSERT_EQ(JBAKGetBackgroundTotal(h, &t, &u), 0);
  EXPECT_DOUBLE_EQ(t, 300.0);
}

TEST_F(Background, StepWorkedCase) {
  // L = 2, R = 8, region counts 1 2 1: P = 1 3 4, S = 4, Q = 8.
  Load(64, 0, {{9, 2}, {10, 1}, {11, 2}, {12, 1}, {13, 8}});
  Configure(2, 10, 12, 1, 20);
  const std::vector<double> bg = Read();
  EXPECT_DOUBLE_EQ(bg[10], 3.5);
  EXPECT_DOUBLE_EQ(bg[11], 6.5);
  EXPECT_DOUBLE_EQ(bg[12], 8.0);
  double t = 0.0, u = 0.0;
  ASSERT_EQ(JBAKGetBackgroundTotal(h, &t, &u), 0);
  EXPECT_DOUBLE_EQ(t, 6.0 * 8.0 / 4.0 + 3.0 * 2.0);
  // V = [2 (3*4 - 8)^2 + 8 * 8^2] / 1 + (1/4 + 1/8) 6^2 8^2 = 544 + 864.
  EXPECT_DOUBLE_EQ(u, std::sqrt(1408.0) / 4.0);

  // An empty region leaves the background at 0 and the totals unchanged.
  Load(64, 0, {{9, 2}, {13, 8}});
  Configure(2, 10, 12, 1, 20);
  for (double v : Read()) ASSERT_EQ(v, 0.0);
  ASSERT_EQ(JBAKGetBackgroundTotal(h, &t, &u), 0);
  EXPECT_DOUBLE_EQ(t, 18.0);
}

TEST_F(Background, SmoothStep) {
  // L = 10, R = 30 over 100..120: x0 = 110, w = 5, rising step.
  Load(256, 0, {{98, 10}, {99, 10}, {121, 30}, {122, 30}});
  Configure(7, 100, 120, 2, 20);
  std::vector<double> bg = Read();
  for (int j = 100; j <= 120; ++j)
    EXPECT_NEAR(bg[j], 10.0 + 10.0 * (1.0 + std::erf((j - 110.0) / 5.0)), 2e-6) << j;
  EXPECT_NEAR(bg[110], 20.0, 2e-6);

  // Falling step: B0 = R.
  Load(256, 0, {{98, 30}, {99, 30}, {121, 10}, {122, 10}});
  Configure(7, 100, 120, 2, 20);
  bg = Read();
  EXPECT_NEAR(bg[100], 10.0 + 10.0 * (1.0 + std::erf(2.0)), 2e-6);
  EXPECT_NEAR(bg[120], 10.0 + 10.0 * (1.0 - std::erf(2.0)), 2e-6);

  // Equal levels: flat. One channel: the middle of the step.
  Load(256, 0, {{98, 25}, {99, 25}, {121, 25}, {122, 25}});
  Configure(7, 100, 120, 2, 20);
  bg = Read();
  for (int j = 100; j <= 120; ++j) EXPECT_DOUBLE_EQ(bg[j], 25.0);
  Load(256, 0, {{48, 10}, {49, 10}, {51, 30}, {52, 30}});
  Configure(7, 50, 50, 2, 20);
  EXPECT_NEAR(Read()[50], 20.0, 1e-6);
}

// ---------------------------------------------------------------- clipping methods

struct ClipCase {
  const char* name;
  int method, steps, avg;
  std::vector<uint32_t> counts;
  std::vector<double> expected;
};

class Clipping : public Background, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(Clipping, SmallArraysWorkedByHand) {
  const ClipCase& c = GetParam();
  ASSERT_EQ(spectrum->SetSpectrum(c.counts.data(), static_cast<int>(c.counts.size())), 0);
  Configure(c.method, 0, 6, c.avg, c.steps);
  const std::vector<double> bg = Read();
  ASSERT_EQ(bg.size(), c.expected.size());
  for (size_t k = 0; k < bg.size(); ++k) EXPECT_NEAR(bg[k], c.expected[k], 1e-12) << c.name << " channel " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Methods, Clipping,
    ::testing::Values(
        // p = 1: (0 4 4 4 0 0 0); p = 2: channel 2 -> (y0+y4)/2 = 0, channel 3 -> (y1+y5)/2 = 2.
        ClipCase{"growing", 3, 2, 2, {0, 4, 8, 4, 0, 0, 0}, {0, 4, 0, 2, 0, 0, 0}},
        ClipCase{"growing_no_steps", 3, 0, 2, {0, 4, 8, 4, 0, 0, 0}, {0, 4, 8, 4, 0, 0, 0}},
        // p = 2: (0 4 0 2 0 0 0); p = 1 then lowers channels 1 and 3 to 0.
        ClipCase{"shrinking", 5, 2, 2, {0, 4, 8, 4, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}},
        // o = 2, p = 1: channel 3 is not lowered by clipping but by its
        // window mean (0+4+4+4+0)/5; channels 1 and 5 use clamped windows.
        ClipCase{"smoothed", 6, 1, 2, {0, 0, 4, 4, 4, 0, 0}, {0, 0, 2, 2.4, 2, 0, 0}},
        // Without a smoothing window it is the shrinking clipping.
        ClipCase{"smoothed_no_window", 6, 2, 0, {0, 4, 8, 4, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

double LogLog(double c) { return std::log(std::log(std::sqrt(c + 1.0) + 1.0) + 1.0); }
double Unlog(double v) {
  const double s = std::exp(std::exp(v) - 1.0) - 1.0;
  return s * s - 1.0;
}

TEST_F(Background, LogLogClippingIsInPlaceAndSparesTheFirstChannels) {
  // Peak in channels 10 and 11: in the p = 1 pass channel 10 drops to the
  // mean M of its neighbours, and channel 11 then uses that lowered value.
  Load(16, 100, {{5, 1000}, {10, 1000}, {11, 1000}});
  Configure(4, 0, 15, 2, 2);
  const std::vector<double> bg = Read();
  const double m = 0.5 * (LogLog(100) + LogLog(1000));
  EXPECT_NEAR(bg[10], Unlog(m), 1e-9);
  EXPECT_NEAR(bg[11], Unlog(0.5 * (m + LogLog(100))), 1e-9);
  EXPECT_NEAR(bg[5], 1000.0, 1e-9);  // below channel 8 + p: never clipped
  EXPECT_NEAR(bg[9], 100.0, 1e-9);
  EXPECT_NEAR(bg[15], 100.0, 1e-9);
}

// ---------------------------------------------------------------- method 10

TEST_F(Background, TwoSidedLinesJoinedByAStep) {
  // Flat 50 on the left (window F-w..F+1), flat 150 on the right; equal
  // slopes, so the step branch: 150 - 100 * P(j) / T with T = 500.
  Load(256, 0);
  for (int k = 60; k <= 101; ++k) spectrum->counts[k] = 50;
  spectrum->counts[102] = 100;
  for (int k = 103; k <= 140; ++k) spectrum->counts[k] = 150;
  Configure(10, 100, 104, 5, 20);
  const std::vector<double> bg = Read();
  const double expected[] = {60, 70, 90, 120, 150};
  for (int j = 0; j < 5; ++j) EXPECT_NEAR(bg[100 + j], expected[j], 1e-9) << j;
  EXPECT_EQ(bg[99], 0.0);
  EXPECT_EQ(bg[105], 0.0);
}

TEST_F(Background, TwoSidedLinesCrossingInsideGiveAStraightLine) {
  // Left y = k - 50, right y = 260 - k: they cross at 155, inside 140..160.
  Load(512, 500);
  for (int k = 100; k <= 141; ++k) spectrum->counts[k] = static_cast<uint32_t>(k - 50);
  for (int k = 159; k <= 200; ++k) spectrum->counts[k] = static_cast<uint32_t>(260 - k);
  Configure(10, 140, 160, 10, 10);
  const std::vector<double> bg = Read();
  for (int j = 140; j <= 160; ++j) EXPECT_NEAR(bg[j], 90.0 + 10.0 * (j - 140) / 20.0, 1e-9) << j;
}

TEST_F(Background, TwoSidedLinesAtTheSpectrumEnds) {
  // The windows shrink to the channels that exist: F = 0 leaves two points
  // (0, 1), too few for a line, so the flat level (c0 + c0 + c1) / 3 with
  // the edge channel repeated; likewise at the last channel.
  Load(200, 100, {{0, 30}, {1, 60}, {198, 90}, {199, 120}});
  Configure(10, 0, 199, 2, 20);
  const std::vector<double> bg = Read();
  const double left = (30 + 30 + 60) / 3;     // 40
  const double right = (90 + 120 + 120) / 3;  // 110
  double t = 0.0;
  for (int k = 0; k < 200; ++k) t += spectrum->counts[k];
  double after = t;
  for (int j = 0; j < 200; ++j) {
    after -= spectrum->counts[j];
    EXPECT_NEAR(bg[j], right + (left - right) * after / t, 1e-9) << j;
  }

  // A region one channel from the start fits the three points 0..2.
  Load(200, 0, {{0, 50}, {1, 50}, {2, 50}, {3, 80}, {4, 60}, {5, 50}, {6, 50}, {7, 50}});
  Configure(10, 1, 6, 20, 20);
  const std::vector<double> near = Read();
  for (int j = 1; j <= 6; ++j) EXPECT_NEAR(near[j], 50.0, 1e-9) << j;
}

TEST_F(Background, TwoSidedLinesOverAnEmptyRegionStepByChannels) {
  // Region 100..109 empty between flat 60 and flat 120: neither side fits a
  // line, levels (60+0+0)/3 = 20 and (0+0+120)/3 = 40, and with no counts
  // the step advances by channels passed.
  Load(256, 0);
  for (int k = 0; k < 100; ++k) spectrum->counts[k] = 60;
  for (int k = 110; k < 256; ++k) spectrum->counts[k] = 120;
  Configure(10, 100, 109, 20, 20);
  const std::vector<double> bg = Read();
  for (int j = 100; j <= 109; ++j) EXPECT_NEAR(bg[j], 40.0 - 20.0 * (109 - j) / 10.0, 1e-9) << j;
}

TEST_F(Background, TwoSidedLinesWithoutWindowsUseTheFlatLevels) {
  // A window of 0 or below holds no line: both sides take the flat level of
  // the three channels at their edge, (10+25+25)/3 = 20 and (25+25+40)/3 = 30,
  // joined by the step 30 - 10 (120 - j) / 21 over the flat region.
  Load(256, 10);
  for (int k = 100; k <= 120; ++k) spectrum->counts[k] = 25;
  for (int k = 121; k < 256; ++k) spectrum->counts[k] = 40;
  for (int window : {0, -1, INT_MIN}) {
    Configure(10, 100, 120, window, window);
    const std::vector<double> bg = Read();
    for (int j = 100; j <= 120; ++j)
      EXPECT_NEAR(bg[j], 30.0 - 10.0 * (120 - j) / 21.0, 1e-9) << "window " << window << " channel " << j;
  }
}

// ---------------------------------------------------------------- response to the counts

// Response rows by channel, as a map for lookup: over the whole region, or
// over its channels from..to.
std::map<int, std::vector<double>> Response(CBackground* h, int from = -1, int to = -1) {
  std::vector<int> channels;
  std::vector<double> rows;
  int first = 0, last = 0;
  h->GetLimits(&first, &last);
  CBackground::SharedResponse below, above;
  if (from < 0) {
    EXPECT_EQ(h->GetBackgroundResponse(&channels, &rows), 0);
  } else {
    EXPECT_EQ(h->GetBackgroundResponse(&channels, &rows, from, to, &below, &above), 0);
    first = from;
    last = to;
  }
  const size_t len = static_cast<size_t>(last - first + 1);
  EXPECT_EQ(rows.size(), channels.size() * len);
  std::map<int, std::vector<double>> out;
  for (size_t i = 0; i < channels.size(); ++i)
    out[channels[i]] = std::vector<double>(rows.begin() + i * len, rows.begin() + (i + 1) * len);
  // The channels that share a row, each given it.
  for (const CBackground::SharedResponse* shared : {&below, &above})
    for (int ch = shared->first; ch <= shared->last && !shared->row.empty(); ++ch) {
      EXPECT_EQ(out.count(ch), 0u) << ch;
      out[ch] = shared->row;
    }
  return out;
}

TEST_F(Background, LinearResponseIsTheShareOfEachEndChannel) {
  // Region 100..110, two channels averaged at each end: channel 98 moves
  // the left end by 1/2, and channel 105 of the region by 1/2 * 5/10.
  Load(256, 10);
  Configure(1, 100, 110, 2, 20);
  const auto r = Response(h);
  ASSERT_EQ(r.size(), 4u);
  for (int ch : {98, 99}) {
    EXPECT_DOUBLE_EQ(r.at(ch)[0], 0.5);
    EXPECT_DOUBLE_EQ(r.at(ch)[5], 0.25);
    EXPECT_DOUBLE_EQ(r.at(ch)[10], 0.0);
  }
  for (int ch : {111, 112}) {
    EXPECT_DOUBLE_EQ(r.at(ch)[10], 0.5);
    EXPECT_DOUBLE_EQ(r.at(ch)[2], 0.1);
  }
  // Methods without a linear form report nothing.
  for (int m : {0, 3, 4, 5, 6, 8}) {
    Configure(m, 100, 110, 2, 20);
    EXPECT_TRUE(Response(h).empty()) << m;
  }
  std::vector<int> c;
  std::vector<double> rows;
  EXPECT_EQ(h->GetBackgroundResponse(&c, nullptr), -102);
  Configure(1, 100, 110, 2, 20);
  CBackground::SharedResponse below, above;
  for (auto [from, to] : {std::pair{99, 105}, {104, 111}, {106, 105}})
    EXPECT_EQ(h->GetBackgroundResponse(&c, &rows, from, to, &below, &above), -12)
        << from << ".." << to;
  EXPECT_EQ(h->GetBackgroundResponse(&c, &rows, 102, 105, nullptr, &above), -102);
}

// Every response agrees with the change of the background when one count
// is added to one channel (the estimates are linear, or nearly so over one
// count in thousands).
TEST_F(Background, ResponseMatchesTheChangeFromOneMoreCount) {
  struct Case {
    int method, avg, steps;
  };
  const Case cases[] = {{1, 3, 30}, {2, 3, 30}, {7, 4, 30}, {10, 6, 8}};
  for (const Case& k : cases) {
    // A peak on a sloping continuum, high counts so that one count is small.
    std::vector<uint32_t> base(400);
    for (int ch = 0; ch < 400; ++ch)
      base[ch] = static_cast<uint32_t>(
          std::lround(4000.0 + 3.0 * ch + 30000.0 * std::exp(-0.5 * std::pow((ch - 205.0) / 3.0, 2))));
    ASSERT_EQ(spectrum->SetSpectrum(base.data(), 400), 0);
    Configure(k.method, 195, 215, k.avg, k.steps);
    const auto r = Response(h);
    ASSERT_FALSE(r.empty()) << k.method;
    // A part of the region, as a long region's pieces take it.
    const auto part = Response(h, 200, 209);
    const std::vector<double> before = Read();
    for (int ch = 180; ch <= 230; ++ch) {
      std::vector<uint32_t> more = base;
      more[ch] += 1;
      ASSERT_EQ(spectrum->SetSpectrum(more.data(), 400), 0);
      JBAKSetLimits(h, 195, 215);
      const std::vector<double> after = Read();
      for (int j = 0; j <= 20; ++j) {
        const double expected = after[195 + j] - before[195 + j];
        const double got = r.count(ch) ? r.at(ch)[j] : 0.0;
        EXPECT_NEAR(got, expected, 2e-4 + 1e-3 * std::fabs(expected))
            << "method " << k.method << " count at " << ch << " region channel " << 195 + j;
        if (j < 5 || j > 14) continue;
        const double inPart = part.count(ch) ? part.at(ch)[size_t(j - 5)] : 0.0;
        EXPECT_NEAR(inPart, expected, 2e-4 + 1e-3 * std::fabs(expected))
            << "method " << k.method << " count at " << ch << " part channel " << 195 + j;
      }
    }
  }
}

// ---------------------------------------------------------------- erf and moving average

TEST(BackgroundErf, WithinTheApproximationErrorOfStdErf) {
  double worst = 0.0;
  for (int i = -5000; i <= 5000; ++i) {
    const double x = i / 1000.0;
    worst = std::fmax(worst, std::fabs(CBackground::erf(x) - std::erf(x)));
    ASSERT_DOUBLE_EQ(CBackground::erfc(x), 1.0 - CBackground::erf(x));
    // Odd except at 0, where the formula leaves about 1e-9 (sign(0) = +1).
    if (i != 0) {
      ASSERT_EQ(CBackground::erf(-x), -CBackground::erf(x)) << x;
    }
  }
  EXPECT_LT(worst, 1.5e-7);
  EXPECT_GT(worst, 1e-9);  // the rational approximation, not a library call
}

TEST_F(Background, MovingAverageFollowsARampAndStaysInsideTheArrays) {
  std::vector<int32_t> ramp(CBackground::kChannels);
  for (int k = 0; k < CBackground::kChannels; ++k) ramp[k] = k;
  for (int keep : {1, 0}) {
    for (int k = 0; k < CBackground::kChannels; ++k) h->background[k] = -1.0;
    // The window's right end is cut so that last + w is the final channel.
    ASSERT_EQ(h->get_backg_mov_ave(32700, 32767, 5, ramp.data(), keep), 0);
    for (int k = 32700; k <= 32762; ++k) ASSERT_EQ(h->background[k], k) << keep << " " << k;
    EXPECT_EQ(h->background[32763], -1.0);
    ASSERT_EQ(h->get_backg_mov_ave(0, 40, 5, ramp.data(), keep), 0);
    EXPECT_EQ(h->background[4], -1.0);  // first raised to w
    for (int k = 5; k <= 40; ++k) ASSERT_EQ(h->background[k], k) << keep << " " << k;
  }
  EXPECT_EQ(h->get_backg_mov_ave(0, 10, 2, nullptr, 1), -102);
}

TEST_F(Background, MovingAverageClipsASpike) {
  // Flat 100 with one spike: after the first pass the spike exceeds
  // b + sqrt(b) and is cut; the 15 passes leave the flat level.
  std::vector<int32_t> c(CBackground::kChannels, 100);
  c[500] = 100000;
  ASSERT_EQ(h->get_backg_mov_ave(400, 600, 3, c.data(), 1), 0);
  for (int k = 400; k <= 600; ++k) EXPECT_LE(std::fabs(h->background[k] - 100.0), 10.0) << k;
  EXPECT_EQ(h->background[450], 100.0);
}

}  // namespace

namespace {

// A span read gives the channels of the whole-spectrum read, and 0 where
// nothing is computed: outside the region of a region method, and beyond
// the spectrum.
TEST_F(Background, ASpanReadsAsTheWholeSpectrumDoes) {
  Load(200, 0, {{98, 10}, {99, 10}, {111, 30}, {112, 30}});
  Configure(1, 100, 110, 2, 20);
  std::vector<double> span(21, -1.0);
  ASSERT_EQ(h->GetBackgroundRange(95, 115, span.data()), 0);
  for (int k = 95; k <= 115; ++k) {
    // The line from 10 at channel 100 to 30 at channel 110.
    const double expected = (k < 100 || k > 110) ? 0.0 : 10.0 + 2.0 * (k - 100);
    EXPECT_DOUBLE_EQ(span[k - 95], expected) << k;
  }
  Configure(3, 100, 110, 2, 4);  // clipping: the whole spectrum
  const std::vector<double> all = Read();
  ASSERT_EQ(all.size(), 200u);
  std::vector<double> tail(16, -1.0);
  ASSERT_EQ(h->GetBackgroundRange(190, 205, tail.data()), 0);
  for (int k = 190; k <= 205; ++k) EXPECT_EQ(tail[k - 190], k < 200 ? all[k] : 0.0) << k;
  EXPECT_EQ(h->GetBackgroundRange(20, 10, tail.data()), -12);
  EXPECT_EQ(h->GetBackgroundRange(10, 20, nullptr), -102);
}

}  // namespace
