// Counting statistics, dead time, presets, MCS and list mode of the
// simulated detector, checked against values worked out by hand.
#include "support_sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <numeric>
#include <string>
#include <vector>

using namespace simtest;

namespace {

// Has to equal the default serial of openDefault, which the tests here rely on.
constexpr uint32_t kSerial = 4711;

// One line at 661.657 keV, every count in a Gaussian photopeak, no
// background: the peak holds rate x recorded fraction x real time counts.
void pureLine(double rate, double deadNs)
{
    VARN_SIM_Line line{661.657, rate};
    ASSERT_EQ(VARN_SIM_SetSource(kSerial, 0, &line, 1), 0);
    // Starts from the defaults, so whatever is not set below, such as the peak width, keeps its
    // default value.
    VARN_SIM_Response r;
    VARN_SIM_DefaultResponse(&r);
    r.peakKnee = 0;
    r.continuum = 0;
    r.backgroundRate = 0;
    r.deadTimeNs = deadNs;
    ASSERT_EQ(VARN_SIM_SetResponse(kSerial, 0, &r), 0);
}

struct Handles {
    VARN_MCA_HANDLE board, ch, spec, roi, mcs;
};

Handles handles(VARN_MCA_HANDLE board)
{
    Handles h;
    h.board = board;
    h.ch = VARN_MCA_GetChildHandle(board, VARN_MCA_KIND_CHANNEL, 0);
    h.spec = VARN_MCA_GetChildHandle(h.ch, VARN_MCA_KIND_SPECTRUM, 0);
    h.roi = VARN_MCA_GetChildHandle(h.spec, VARN_MCA_KIND_ROI, 0);
    h.mcs = VARN_MCA_GetChildHandle(h.ch, VARN_MCA_KIND_MCS, 0);
    return h;
}

uint64_t roiCounts(const Handles& h)
{
    uint64_t c = 0;
    EXPECT_EQ(VARN_MCA_GetData(h.roi, VARN_MCA_DATA_ROI, 1, &c), 0);
    return c;
}

// real and live are in nanoseconds (10 s reads 10000000000), total is a number of counts.
struct Times {
    uint64_t real, live, total;
};

Times times(const Handles& h)
{
    Times t{};
    // Each bit of the mask asks for one value, and the pointers follow in bit order: 0x46 is bits
    // 1, 2 and 6 for real, live and total.
    EXPECT_EQ(VARN_MCA_GetData(h.spec, VARN_MCA_DATA_SPECTRUM, 0x46, &t.real, &t.live, &t.total), 0);
    return t;
}

bool running(const Handles& h)
{
    return get(h.ch, "PARAM_CH_ACQ_RUN") != 0;
}

// Peak bin of 661.657 keV at 8192 bins over 3000 keV: about 1806.7.
void roiAroundPeak(const Handles& h)
{
    // The region reaches some 45 bins, about 16 keV, to each side of the peak, wide enough to take
    // all of it.
    ASSERT_EQ(set(h.roi, "PARAM_ROI_LOW", 1760), 0);
    ASSERT_EQ(set(h.roi, "PARAM_ROI_HIGH", 1850), 0);
}

struct PoissonCase {
    double rate;  // covers both sampling paths: per event and per bin
};

class PeakStatistics : public ::testing::TestWithParam<PoissonCase> {};

TEST_P(PeakStatistics, PeakCountsArePoissonAroundTheExpectedMean)
{
    // The means are 300 and 6000 counts per run, one for each sampling path.
    const double rate = GetParam().rate, seconds = 2.0;
    const int runs = 400;
    Handles h = handles(openDefault(20240601));
    pureLine(rate, 0);
    roiAroundPeak(h);
    ASSERT_EQ(set(h.ch, "PARAM_CH_STOP_MODE_REALTIME", seconds * 1e9), 0);
    std::vector<double> k;
    for (int i = 0; i < runs; ++i) {
        // The clear resets the real time too. Without it the preset would count as reached, and
        // the next start would stop at once.
        ASSERT_EQ(VARN_MCA_SendCommand(h.spec, VARN_MCA_CMD_CLEAR, 0, 0), 0);
        ASSERT_EQ(VARN_MCA_SendCommand(h.ch, VARN_MCA_CMD_START, 0, 0), 0);
        // One second more than the preset, so the run must have ended by itself at 2 s.
        VARN_SIM_AdvanceTime(seconds + 1);
        ASSERT_FALSE(running(h));
        k.push_back(double(roiCounts(h)));
    }
    const double mu = rate * seconds;
    double mean = std::accumulate(k.begin(), k.end(), 0.0) / runs;
    double var = 0;
    for (double x : k)
        var += (x - mean) * (x - mean);
    // Divided by runs - 1 because the mean comes from the same sample.
    var /= runs - 1;
    // Standard errors of the mean and of the sample variance of a Poisson
    // variable (fourth central moment mu + 3 mu^2).
    double seMean = std::sqrt(mu / runs);
    // The variance of the sample variance is about (fourth moment - mu^2) / runs, which leaves mu
    // + 2 mu^2. For mu = 300 the standard errors are 0.87 for the mean and 21 for the variance, so
    // the limits are 2.6 and 64.
    double seVar = std::sqrt((mu + 2 * mu * mu) / runs);
    EXPECT_NEAR(mean, mu, 3 * seMean);
    EXPECT_NEAR(var, mu, 3 * seVar);
}

// The rate also picks the name of the case: below 1000 it is EventByEvent.
INSTANTIATE_TEST_SUITE_P(Rates, PeakStatistics, ::testing::Values(PoissonCase{150.0}, PoissonCase{3000.0}),
                         [](const auto& info) { return info.param.rate < 1000 ? "EventByEvent" : "PerBin"; });

TEST(DeadTime, LiveTimeAndRecordedRateFollowTheNonParalysableModel)
{
    Handles h = handles(openDefault(99));
    // The live fraction is 1 / (1 + R tau) = 1 / 1.2, about 0.833.
    const double R = 50000, tau = 4000e-9;  // R tau = 0.2
    pureLine(R, tau * 1e9);
    ASSERT_EQ(set(h.ch, "PARAM_CH_STOP_MODE_REALTIME", 10e9), 0);
    ASSERT_EQ(VARN_MCA_SendCommand(h.ch, VARN_MCA_CMD_START, 0, 0), 0);
    // Runs past the 10 s preset, so the times below must be those of the preset and not of the
    // step.
    VARN_SIM_AdvanceTime(30);
    Times t = times(h);
    EXPECT_EQ(t.real, 10000000000u);
    EXPECT_NEAR(double(t.live) / double(t.real), 1.0 / 1.2, 1e-9);
    const double recorded = R * 10 / 1.2;
    // Expected are 416667 recorded counts, with a limit of four standard deviations, about 2580.
    EXPECT_NEAR(double(t.total), recorded, 4 * std::sqrt(recorded));
    EXPECT_NEAR(get(h.ch, "PARAM_CH_ICR_COUNTS"), R, 1e-6);  // what arrives, not what is recorded
    uint64_t dead = 0;
    ASSERT_EQ(VARN_MCA_GetData(h.spec, VARN_MCA_DATA_SPECTRUM, 8, &dead), 0);
    // The dead time is the rest of the real time, 1.667 s. The 2 ns leave room for rounding.
    EXPECT_NEAR(double(dead), 10e9 * 0.2 / 1.2, 2);
}

TEST(DeadTime, InputCountRateIsARateOverTheRunNotARunningTotal)
{
    Handles h = handles(openDefault(5));
    pureLine(100000, 1000);
    EXPECT_EQ(get(h.ch, "PARAM_CH_ICR_COUNTS"), 0);  // no run yet
    ASSERT_EQ(VARN_MCA_SendCommand(h.ch, VARN_MCA_CMD_START, 0, 0), 0);
    VARN_SIM_AdvanceTime(50);
    // A running total would read 5000000 here. The limit of 1e-6 also rules out a rate from random
    // counts, which would scatter by about sqrt(5e6) / 50 = 45.
    EXPECT_NEAR(get(h.ch, "PARAM_CH_ICR_COUNTS"), 100000, 1e-6);
    ASSERT_EQ(VARN_MCA_SendCommand(h.ch, VARN_MCA_CMD_STOP, 0, 0), 0);
    VARN_SIM_AdvanceTime(10);
    EXPECT_NEAR(get(h.ch, "PARAM_CH_ICR_COUNTS"), 100000, 1e-6);  // the finished run's rate stays
    ASSERT_EQ(VARN_MCA_SendCommand(h.spec, VARN_MCA_CMD_CLEAR, 0, 0), 0);
    EXPECT_EQ(get(h.ch, "PARAM_CH_ICR_COUNTS"), 0);
}

// Turns a time stamp into seconds since 1970; text after the whole seconds is ignored.
double secondsOf(const char* text)
{
    std::tm tm{};
    EXPECT_EQ(std::sscanf(text, "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min,
                          &tm.tm_sec),
              6)
        << text;
    // std::tm counts years from 1900 and months from 0.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // timegm reads the fields as UTC, so the host's time zone and summer time cannot shift the
    // difference of two stamps.
    return double(timegm(&tm));
}

struct PresetCase {
    const char* code;
    // Nanoseconds for the two time presets, counts for the other two.
    double value;
};

class Presets : public ::testing::TestWithParam<PresetCase> {};

TEST_P(Presets, StopTheRunExactlyAtTheirValueInVirtualTime)
{
    const PresetCase p = GetParam();
    Handles h = handles(openDefault(5));
    pureLine(50000, 4000);  // live = real / 1.2, recorded 41666.7 /s
    roiAroundPeak(h);
    ASSERT_EQ(set(h.ch, p.code, p.value), 0);
    ASSERT_EQ(VARN_MCA_SendCommand(h.ch, VARN_MCA_CMD_START, 0, 0), 0);
    // Short enough for every preset: the earliest, 777 counts at 41667 /s, is reached after about
    // 0.019 s.
    VARN_SIM_AdvanceTime(0.01);
    EXPECT_TRUE(running(h));
    // Far beyond every preset; the longest run, 5 s of live time, takes 6 s of real time.
    VARN_SIM_AdvanceTime(1000);
    EXPECT_FALSE(running(h));
    Times t = times(h);
    std::string code = p.code;
    if (code == "PARAM_CH_STOP_MODE_LIVETIME") {
        EXPECT_EQ(t.live, uint64_t(p.value));
        EXPECT_NEAR(double(t.real), p.value * 1.2, 2);
    } else if (code == "PARAM_CH_STOP_MODE_REALTIME") {
        EXPECT_EQ(t.real, uint64_t(p.value));
    } else if (code == "PARAM_CH_STOP_MODE_TOTAL_COUNTS") {
        // Exact, although the counts are random: the run must stop on the very event that fills
        // the preset.
        EXPECT_EQ(t.total, uint64_t(p.value));
        double expectSeconds = p.value / (50000 / 1.2);
        // 123457 counts take about 2.96 s. Their statistical spread is 0.28 %, so 1 % is some 3.5
        // standard deviations.
        EXPECT_NEAR(double(t.real) * 1e-9, expectSeconds, 0.01 * expectSeconds);
    } else {
        EXPECT_EQ(roiCounts(h), uint64_t(p.value));
    }
    // The stop time is the moment the preset was reached, not the end of
    // the time step.
    std::vector<char> stop(static_cast<size_t>(DATETIME_MAXLEN)), begin(stop.size());
    ASSERT_EQ(VARN_MCA_GetData(h.spec, VARN_MCA_DATA_SPECTRUM, 0x3000, begin.data(), stop.data()), 0);
    // The stamps are compared in whole seconds, hence the limit of 1 s. A stop stamped at the end
    // of the step would be about 1000 s late.
    EXPECT_NEAR(secondsOf(stop.data()) - secondsOf(begin.data()), double(t.real) * 1e-9, 1.0);
    // Starting again with the preset reached stops at once.
    ASSERT_EQ(VARN_MCA_SendCommand(h.ch, VARN_MCA_CMD_START, 0, 0), 0);
    VARN_SIM_AdvanceTime(0.5);
    EXPECT_FALSE(running(h));
    EXPECT_EQ(times(h).real, t.real);
}

// substr(19) drops PARAM_CH_STOP_MODE_, which leaves names such as LIVETIME.
INSTANTIATE_TEST_SUITE_P(EachPreset, Presets,
                         ::testing::Values(PresetCase{"PARAM_CH_STOP_MODE_LIVETIME", 5e9},
                                           PresetCase{"PARAM_CH_STOP_MODE_REALTIME", 3.25e9},
                                           PresetCase{"PARAM_CH_STOP_MODE_TOTAL_COUNTS", 123457},
                                           PresetCase{"PARAM_CH_STOP_MODE_COUNTS_IN_ROI", 777}),
                         [](const auto& info) { return std::string(info.param.code).substr(19); });

TEST(Source, DefaultSourceShowsItsLinesAndContinuum)
{
    Handles h = handles(openDefault(3));
    ASSERT_EQ(VARN_MCA_SendCommand(h.ch, VARN_MCA_CMD_START, 0, 0), 0);
    VARN_SIM_AdvanceTime(600);
    // The filler shows which entries the read wrote; index 8192 is the first behind the spectrum.
    std::vector<uint32_t> counts(static_cast<size_t>(ENERGYSPECTRUM_MAXLEN), 0xFFFFFFFF);
    ASSERT_EQ(VARN_MCA_GetData(h.spec, VARN_MCA_DATA_SPECTRUM, 1, counts.data()), 0);
    EXPECT_EQ(counts[8192], 0xFFFFFFFFu);  // only NBINS entries are written
    // Mean counts per keV within half of the given energy, so windows of different widths can be
    // compared. window(400, 20) adds up bins 1038 to 1147 and divides by 40. It reads counts by
    // reference and so sees the second spectrum below as well.
    auto window = [&](double keV, double half) {
        double k = 3000.0 / 8192;
        uint64_t s = 0;
        for (long b = std::lround((keV - half) / k); b <= std::lround((keV + half) / k); ++b)
            s += counts[size_t(b)];
        return double(s) / (2 * half);
    };
    // Each photopeak stands far above the continuum beside it.
    for (double e : {661.657, 1173.228, 1332.492, 1460.82})
        EXPECT_GT(window(e, 2.0), 5 * window(e + 15, 5.0)) << e;
    // The Compton continuum of 661.657 keV ends at its edge (477 keV); under
    // 560 keV only those of Co-60 and K-40 go on. Worked out from the default
    // response (peak share, 5 % backscatter, escapes growing from 1022 keV,
    // continuum density ~ 1 + 2 (E/edge)^2): 3.55 and 1.20 counts/s/keV, a
    // ratio of 2.96 (about 1 % statistical error in 600 s).
    EXPECT_NEAR(window(400, 20) / window(560, 20), 2.96, 0.1);
    // A higher coarse gain moves the peak up.
    ASSERT_EQ(VARN_MCA_SendCommand(h.ch, VARN_MCA_CMD_STOP, 0, 0), 0);
    // Twice the default gain of 4 puts the peak at twice its bin. The window keeps the scale of
    // 3000 keV, so the line is looked for at 1323 keV.
    ASSERT_EQ(set(h.ch, "PARAM_CH_ENERGY_COARSE_GAIN", 8), 0);
    // Drops the 600 s taken at the old gain, whose peaks would otherwise mix with the new ones.
    ASSERT_EQ(VARN_MCA_SendCommand(h.spec, VARN_MCA_CMD_CLEAR, 0, 0), 0);
    ASSERT_EQ(VARN_MCA_SendCommand(h.ch, VARN_MCA_CMD_START, 0, 0), 0);
    VARN_SIM_AdvanceTime(100);
    ASSERT_EQ(VARN_MCA_GetData(h.spec, VARN_MCA_DATA_SPECTRUM, 1, counts.data()), 0);
    EXPECT_GT(window(661.657 * 2, 4.0), 5 * window(661.657 * 2 + 30, 10.0));
}

TEST(Mcs, SweepEndsAfterItsPresetPasses)
{
    Handles h = handles(openDefault(11));
    pureLine(10000, 0);
    ASSERT_EQ(set(h.mcs, "PARAM_MCS_SW_DWELL_ENABLE", 1), 0);
    ASSERT_EQ(set(h.mcs, "PARAM_MCS_DWELL_TIME", 1000), 0);  // us
    ASSERT_EQ(set(h.mcs, "PARAM_MCS_CHANNELS", 100), 0);
    ASSERT_EQ(set(h.mcs, "PARAM_MCS_PRESET_PASSES", 1), 0);
    ASSERT_EQ(VARN_MCA_SendCommand(h.ch, VARN_MCA_CMD_START, 0, 0), 0);
    // 50 whole dwells of 1 ms and half of the next: channel 50, counted from 0, is filling, and no
    // rounding at a dwell boundary can move it.
    VARN_SIM_AdvanceTime(0.0505);
    uint8_t status = 9;
    std::vector<uint32_t> counts(static_cast<size_t>(ENERGYSPECTRUM_MAXLEN));
    ASSERT_EQ(VARN_MCA_GetData(h.mcs, VARN_MCA_DATA_MCS, 3, counts.data(), &status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(get(h.mcs, "PARAM_MCS_CURRENT_CHANNEL"), 50);
    // Now 0.1505 s into the run, past the 0.1 s of the only pass. The status goes from 1 while
    // sweeping to 2 when finished, and to 0 after the clear.
    VARN_SIM_AdvanceTime(0.1);
    ASSERT_EQ(VARN_MCA_GetData(h.mcs, VARN_MCA_DATA_MCS, 3, counts.data(), &status), 0);
    EXPECT_EQ(status, 2);
    double sum = std::accumulate(counts.begin(), counts.begin() + 100, 0.0);
    EXPECT_NEAR(sum, 1000, 4 * std::sqrt(1000.0));  // 10000 /s over 100 x 1 ms
    ASSERT_EQ(VARN_MCA_SendCommand(h.mcs, VARN_MCA_CMD_CLEAR_MCS, 0, 0), 0);
    ASSERT_EQ(VARN_MCA_GetData(h.mcs, VARN_MCA_DATA_MCS, 3, counts.data(), &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(counts[10], 0u);
    EXPECT_EQ(VARN_MCA_SendCommand(h.mcs, VARN_MCA_CMD_SWEEP, 0, 0), VARN_MCA_ERR_NOT_PERMITTED);
}

TEST(Mcs, ALongPauseSumsWholePassesQuickly)
{
    Handles h = handles(openDefault(12));
    pureLine(10000, 0);
    ASSERT_EQ(set(h.mcs, "PARAM_MCS_HW_DWELL_ENABLE", 1), 0);
    ASSERT_EQ(set(h.mcs, "PARAM_MCS_DWELL_TIME", 1), 0);  // 1 us: 10^8 dwells below
    ASSERT_EQ(set(h.mcs, "PARAM_MCS_CHANNELS", 1000), 0);
    ASSERT_EQ(set(h.mcs, "PARAM_MCS_PRESET_PASSES", 0), 0);  // endless
    ASSERT_EQ(VARN_MCA_SendCommand(h.ch, VARN_MCA_CMD_START, 0, 0), 0);
    // A pass takes 1000 x 1 us = 1 ms, so 100 s hold 100000 whole passes.
    VARN_SIM_AdvanceTime(100);
    std::vector<uint32_t> counts(static_cast<size_t>(ENERGYSPECTRUM_MAXLEN));
    uint8_t status = 0;
    uint32_t passes = 0;
    ASSERT_EQ(VARN_MCA_GetData(h.mcs, VARN_MCA_DATA_MCS, 7, counts.data(), &status, &passes), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(passes, 100000u);
    // The passes add up in the same 1000 channels, so the sum holds all 10000 /s x 100 s.
    double sum = std::accumulate(counts.begin(), counts.begin() + 1000, 0.0);
    EXPECT_NEAR(sum, 1e6, 5 * std::sqrt(1e6));
}

TEST(Lists, EventsAreGatheredAndDrainedByARead)
{
    Handles h = handles(openDefault(13));
    pureLine(1000, 0);
    // Mask 1 | 32 sets two values: the switch that turns gathering on and the most events to keep,
    // 500.
    ASSERT_EQ(VARN_MCA_SetData(h.ch, VARN_MCA_DATA_LISTS, 1 | 32, uint32_t(1), uint32_t(500)), 0);
    ASSERT_EQ(VARN_MCA_SendCommand(h.ch, VARN_MCA_CMD_START, 0, 0), 0);
    // About 2000 events arrive, four times what may be kept.
    VARN_SIM_AdvanceTime(2);
    size_t n = size_t(LISTS_DATA_MAXLEN);
    std::vector<uint64_t> ts(n);
    std::vector<uint16_t> e(n);
    std::vector<uint32_t> f(n);
    std::vector<char> path(static_cast<size_t>(LISTS_FULLPATH_MAXLEN));
    int32_t mode = -1;
    uint32_t maxn = 0, count = 0;
    // Seven bits of 0x3E6 are set, one for each pointer, in the same order. Bit 5 is the limit set
    // above and bit 6 the number of events.
    ASSERT_EQ(VARN_MCA_GetData(h.ch, VARN_MCA_DATA_LISTS, 0x3E6, &mode, path.data(), &maxn, &count, ts.data(), e.data(),
                               f.data()),
              0);
    EXPECT_EQ(count, 500u);  // capped at the most events kept
    EXPECT_EQ(maxn, 500u);
    // The first energy must be a bin near the peak at 1806.
    EXPECT_NEAR(e[0], 1806, 20);
    // The read above has taken the events out, so asking for the number alone now gives 0.
    ASSERT_EQ(VARN_MCA_GetData(h.ch, VARN_MCA_DATA_LISTS, 1u << 6, &count), 0);
    EXPECT_EQ(count, 0u);
    // One more than the longest list is refused.
    EXPECT_EQ(VARN_MCA_SetData(h.ch, VARN_MCA_DATA_LISTS, 32, uint32_t(LISTS_DATA_MAXLEN + 1)), VARN_MCA_ERR_OUT_OF_RANGE);
}

TEST(Clock, WallClockModeFollowsTheHostClock)
{
    VARN_SIM_Reset(1);
    VARN_SIM_SetManualTime(0);
    double t0 = VARN_SIM_GetTime();
    // 30 ms, given in nanoseconds.
    struct timespec ts{0, 30 * 1000 * 1000};
    nanosleep(&ts, nullptr);
    double t1 = VARN_SIM_GetTime();
    // Only a lower limit, slightly under the 30 ms slept: a busy host may sleep longer, never much
    // shorter.
    EXPECT_GE(t1 - t0, 0.025);
    VARN_SIM_SetManualTime(1);
    // Read after the switch to manual time. From here the clock must stand still through the sleep
    // and move only by AdvanceTime.
    double t2 = VARN_SIM_GetTime();
    nanosleep(&ts, nullptr);
    EXPECT_EQ(VARN_SIM_GetTime(), t2);
    VARN_SIM_AdvanceTime(2.5);
    EXPECT_DOUBLE_EQ(VARN_SIM_GetTime(), t2 + 2.5);
}

}  // namespace
