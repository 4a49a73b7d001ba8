// Device variants of the simulated network, the parameter lists the device
// model and the device panel rely on, the fine-gain register and the HV
// fault bits.
#include "support_sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace simtest;

namespace {

// Each call resets the simulator and adds its own single device, so a test that opens a second
// variant must fetch its handles anew. The configuration is taken by value because the simulator
// wants a pointer to it. The checks here do not stop a test: after a failed open the handle is
// still returned.
VARN_MCA_HANDLE openVariant(VARN_SIM_DeviceConfig c)
{
    VARN_SIM_Reset(3);
    EXPECT_EQ(VARN_SIM_AddDevice(&c), 0);
    int32_t err = 0, index = 0;
    VARN_MCA_HANDLE b = VARN_MCA_OpenDevice(("eth://" + addressOf(c.serial)).c_str(), &err, &index);
    EXPECT_EQ(err, 0);
    return b;
}

VARN_SIM_DeviceConfig defaults()
{
    VARN_SIM_DeviceConfig c;
    VARN_SIM_DefaultDeviceConfig(&c);
    return c;
}

struct ListEntry {
    double number;
    std::string codename;
};

// Reads a parameter's value list through a C interface that fills caller-owned buffers. The
// buffers have the greatest list and name lengths, and only the first count entries are copied
// out. The labels are fetched with the rest but not returned.
std::vector<ListEntry> listOf(VARN_MCA_HANDLE p)
{
    uint32_t count = 0;
    std::vector<double> numbers(static_cast<size_t>(PARAMINFO_LIST_MAXLEN));
    std::vector<std::vector<char>> codes(numbers.size(), std::vector<char>(static_cast<size_t>(PARAMINFO_NAME_MAXLEN)));
    std::vector<std::vector<char>> labels = codes;
    std::vector<char*> cp, lp;
    // The pointers lead into the inner vectors, so neither codes nor labels may be resized before
    // the call below has filled them.
    for (size_t i = 0; i < codes.size(); ++i) {
        cp.push_back(codes[i].data());
        lp.push_back(labels[i].data());
    }
    // The mask 0x3C00 has four bits set, one for each of the four outputs that follow: count,
    // numbers, codenames and labels.
    EXPECT_EQ(VARN_MCA_GetData(p, VARN_MCA_DATA_PARAMINFO, 0x3C00, &count, numbers.data(), cp.data(), lp.data()), 0);
    std::vector<ListEntry> out;
    for (uint32_t i = 0; i < count; ++i)
        out.push_back({numbers[i], codes[i].data()});
    return out;
}

std::vector<std::string> codenamesOf(VARN_MCA_HANDLE p)
{
    std::vector<std::string> out;
    for (const ListEntry& e : listOf(p))
        out.push_back(e.codename);
    return out;
}

VARN_MCA_HANDLE channelOf(VARN_MCA_HANDLE board, int i)
{
    return VARN_MCA_GetChildHandle(board, VARN_MCA_KIND_CHANNEL, i);
}

}  // namespace

TEST(Variants, ParametersFollowTheDeviceConfiguration)
{
    // Defaults: two channels with coincidence, real-time stop, keep flags,
    // one ROI, no external clock.
    VARN_MCA_HANDLE b = openVariant(defaults());
    VARN_MCA_HANDLE ch = channelOf(b, 0);
    EXPECT_NE(param(ch, "PARAM_CH_COINCWIN_LEN"), 0u);
    EXPECT_NE(param(ch, "PARAM_CH_STOP_MODE_REALTIME"), 0u);
    EXPECT_EQ(param(ch, "PARAM_CH_MEASUREMENT_TIME_SLOW"), 0u);
    EXPECT_EQ(param(b, "PARAM_DT_EXT_CLOCK"), 0u);
    // Starts at a value no device would report, so a call that wrote nothing could not pass for a
    // count.
    int32_t monOuts = -1;
    EXPECT_EQ(VARN_MCA_GetData(b, VARN_MCA_DATA_BOARDINFO, VARN_MCA_FIELD(VARN_MCA_BOARD_MONOUTS), &monOuts), 0);
    EXPECT_EQ(monOuts, 1);
    EXPECT_NE(param(VARN_MCA_GetChildHandle(b, VARN_MCA_KIND_MONOUT, 0), "PARAM_MONOUT_OUTCH"), 0u);
    uint32_t keep[2] = {9, 9};
    // 3072 is 2048 + 1024: two field bits, hence two output pointers.
    EXPECT_EQ(VARN_MCA_GetData(ch, VARN_MCA_DATA_LISTS, 3072, &keep[0], &keep[1]), 0);
    EXPECT_EQ(codenamesOf(param(ch, "PARAM_CH_STARTMODE")),
              (std::vector<std::string>{"START_MODE_SW", "START_MODE_GPIO_ON_LEVEL", "START_MODE_GPIO_ON_TRG"}));

    // The second device turns the defaults round. With one channel the coincidence window goes,
    // with measurementTime the real-time stop gives way to the slow and fast times, and the
    // external clock adds START_MODE_SYNC as the second start mode. A parameter the device lacks
    // shows as handle 0.
    VARN_SIM_DeviceConfig c = defaults();
    c.channels = 1;
    c.hvChannels = 0;
    c.rois = 0;
    c.hasExtClock = 1;
    c.measurementTime = 1;
    c.listKeepFlags = 0;
    c.noMonOut = 1;
    b = openVariant(c);
    ch = channelOf(b, 0);
    EXPECT_EQ(channelOf(b, 1), 0u);
    EXPECT_EQ(VARN_MCA_GetChildHandle(b, VARN_MCA_KIND_HVCHANNEL, 0), 0u);
    EXPECT_EQ(param(ch, "PARAM_CH_COINCWIN_LEN"), 0u);  // no neighbour to meet
    EXPECT_EQ(param(ch, "PARAM_CH_STOP_MODE_REALTIME"), 0u);
    EXPECT_NE(param(ch, "PARAM_CH_MEASUREMENT_TIME_SLOW"), 0u);
    EXPECT_NE(param(ch, "PARAM_CH_MEASUREMENT_TIME_FAST"), 0u);
    EXPECT_NE(param(b, "PARAM_DT_EXT_CLOCK"), 0u);
    EXPECT_EQ(VARN_MCA_GetData(b, VARN_MCA_DATA_BOARDINFO, VARN_MCA_FIELD(VARN_MCA_BOARD_MONOUTS), &monOuts), 0);
    EXPECT_EQ(monOuts, 0);
    EXPECT_EQ(VARN_MCA_GetChildHandle(b, VARN_MCA_KIND_MONOUT, 0), 0u);
    EXPECT_EQ(VARN_MCA_GetData(ch, VARN_MCA_DATA_LISTS, 3072, &keep[0], &keep[1]), VARN_MCA_ERR_INVALID_DATATYPE);
    EXPECT_EQ(VARN_MCA_SetData(ch, VARN_MCA_DATA_LISTS, 1024, uint32_t(1)), VARN_MCA_ERR_INVALID_DATATYPE);
    EXPECT_EQ(codenamesOf(param(ch, "PARAM_CH_STARTMODE")),
              (std::vector<std::string>{"START_MODE_SW", "START_MODE_SYNC", "START_MODE_GPIO_ON_LEVEL",
                                        "START_MODE_GPIO_ON_TRG"}));
    VARN_MCA_HANDLE spec = VARN_MCA_GetChildHandle(ch, VARN_MCA_KIND_SPECTRUM, 0);
    // No ROI exists at first. Writing a count of 2 to the spectrum creates them, so index 1, the
    // second one, then has a handle.
    int32_t rois = -1;
    ASSERT_EQ(VARN_MCA_GetData(spec, VARN_MCA_DATA_SPECTRUM, 128, &rois), 0);
    EXPECT_EQ(rois, 0);
    EXPECT_EQ(VARN_MCA_GetChildHandle(spec, VARN_MCA_KIND_ROI, 0), 0u);
    ASSERT_EQ(VARN_MCA_SetData(spec, VARN_MCA_DATA_SPECTRUM, 128, int32_t(2)), 0);
    EXPECT_NE(VARN_MCA_GetChildHandle(spec, VARN_MCA_KIND_ROI, 1), 0u);

    // The slow measurement time is the real-time stop of such a channel.
    ASSERT_EQ(set(ch, "PARAM_CH_MEASUREMENT_TIME_SLOW", 2.5e9), 0);
    ASSERT_EQ(VARN_MCA_SendCommand(ch, VARN_MCA_CMD_START, 0, 0), 0);
    // The step goes well past the time set above, so the reading shows the stop at work: exactly
    // 2500000000, with the run flag back at 0.
    VARN_SIM_AdvanceTime(10);
    uint64_t real = 0;
    ASSERT_EQ(VARN_MCA_GetData(spec, VARN_MCA_DATA_SPECTRUM, 2, &real), 0);
    EXPECT_EQ(real, 2500000000u);
    EXPECT_EQ(get(ch, "PARAM_CH_ACQ_RUN"), 0);

    // Counts on either side of the accepted range are refused when the device is added, so this
    // calls the simulator directly: openVariant expects success.
    for (int32_t bad : {-1, 9}) {
        c = defaults();
        c.serial = 99;
        c.rois = bad;
        VARN_SIM_Reset(1);
        EXPECT_EQ(VARN_SIM_AddDevice(&c), VARN_MCA_ERR_OUT_OF_RANGE) << bad;
    }
}

TEST(Variants, ListsAsTheModelAndThePanelUseThem)
{
    VARN_MCA_HANDLE b = openDefault(5);
    VARN_MCA_HANDLE ch = channelOf(b, 0);
    // Baseline mean: entry 3 is short (below 1024 samples), 5 medium, 6 long.
    std::vector<ListEntry> means = listOf(param(ch, "PARAM_CH_BLINE_NSMEAN"));
    // The size must hold before the loop and the fixed indexes below read the entries, so a
    // mismatch ends the test here.
    ASSERT_EQ(means.size(), 7u);
    // Entry 0 is the fixed baseline with no samples; from 16 on, each entry is four times the one
    // before, up to 16384. Order matters, as entries are picked by position.
    const double samples[7] = {0, 16, 64, 256, 1024, 4096, 16384};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(means[i].number, samples[i]) << i;
    EXPECT_EQ(means[0].codename, "BLINE_NSMEAN_FIXED");
    EXPECT_EQ(means[6].codename, "BLINE_NSMEAN_16384");
    EXPECT_EQ(codenamesOf(param(ch, "PARAM_CH_COINC_NEIGHTRG_MODE")),
              (std::vector<std::string>{"TRG_MODE_COINC", "TRG_MODE_ANTICOINC"}));
    for (const char* code : {"PARAM_CH_POLARITY", "PARAM_CH_START_SIN_POLARITY", "PARAM_CH_SCA_OUT_POLARITY"})
        EXPECT_EQ(codenamesOf(param(ch, code)), (std::vector<std::string>{"POLARITY_POSITIVE", "POLARITY_NEGATIVE"}))
            << code;
    for (const char* code : {"PARAM_CH_FP_GATE_ENABLE", "PARAM_CH_LFR_ENABLE", "PARAM_CH_TRAP_BLINE_CORR_AUTO"})
        EXPECT_EQ(codenamesOf(param(ch, code)), (std::vector<std::string>{"FALSE", "TRUE"})) << code;
    std::vector<ListEntry> bins =
        listOf(param(VARN_MCA_GetChildHandle(ch, VARN_MCA_KIND_SPECTRUM, 0), "PARAM_ENERGY_SPECTRUM_NBINS"));
    // Guards front() and back(), which are undefined on an empty vector. Six entries fit doubling
    // from 1024: 1024 * 2^5 = 32768.
    ASSERT_EQ(bins.size(), 6u);
    EXPECT_EQ(bins.front().number, 1024);
    EXPECT_EQ(bins.back().number, 32768);
    // The active range's value codenames are the ranges' names.
    VARN_MCA_HANDLE hv = VARN_MCA_GetChildHandle(b, VARN_MCA_KIND_HVCHANNEL, 0);
    std::vector<std::string> ranges = codenamesOf(param(hv, "PARAM_HVCH_ACTIVE_RANGE"));
    ASSERT_EQ(ranges.size(), 2u);
    for (int r = 0; r < 2; ++r) {
        int32_t f21 = 0;
        std::vector<char> name(static_cast<size_t>(HVRANGEINFO_NAME_MAXLEN)), desc(name.size());
        // Three bits in 0xE00000, three outputs. Only the name is compared; it must match the
        // codename at the same index as the range's child handle.
        ASSERT_EQ(VARN_MCA_GetData(VARN_MCA_GetChildHandle(hv, VARN_MCA_KIND_HVRANGE, r), VARN_MCA_DATA_HVRANGEINFO,
                                   0xE00000, &f21, name.data(), desc.data()),
                  0);
        EXPECT_EQ(ranges[size_t(r)], name.data());
    }
}

// The fine gain sits in a 12-bit register: a written gain is rounded to the
// nearest 1/4096.
TEST(Variants, FineGainIsRoundedToItsRegister)
{
    VARN_MCA_HANDLE ch = channelOf(openDefault(5), 0);
    const struct {
        double written, read;
    } rows[] = {
        {1.5, 1.5},                    // 2048 / 4096 exactly
        {1.2345, 1.0 + 961.0 / 4096},  // 960.512 steps -> 961
        {1.00012, 1.0},                // 0.49 steps -> 0
        {1.000123, 1.0 + 1.0 / 4096},  // 0.504 steps -> 1
        {2.0, 2.0},
    };
    // The readings can be compared exactly, because a multiple of 1/4096 has an exact binary form.
    for (const auto& r : rows) {
        ASSERT_EQ(set(ch, "PARAM_CH_ENERGY_FINE_GAIN", r.written), 0) << r.written;
        EXPECT_EQ(get(ch, "PARAM_CH_ENERGY_FINE_GAIN"), r.read) << r.written;
    }
    // 2.0001 is 4096.41 steps and would round to 2.0, yet it is refused: the limit applies to the
    // gain as written, before rounding.
    EXPECT_EQ(set(ch, "PARAM_CH_ENERGY_FINE_GAIN", 2.0001), VARN_MCA_ERR_OUT_OF_RANGE);
}

TEST(Variants, HvFaultBitsShowInTheStatusAndATripSwitchesOff)
{
    VARN_MCA_HANDLE b = openDefault(5);
    VARN_MCA_HANDLE hv = VARN_MCA_GetChildHandle(b, VARN_MCA_KIND_HVCHANNEL, 0);
    VARN_MCA_HANDLE range = VARN_MCA_GetChildHandle(hv, VARN_MCA_KIND_HVRANGE, 0);
    ASSERT_EQ(set(range, "PARAM_HVRANGE_VSET", 100), 0);
    ASSERT_EQ(VARN_MCA_SendCommand(hv, VARN_MCA_CMD_HV_ON, 0, 0), 0);
    VARN_SIM_AdvanceTime(10);
    EXPECT_EQ(get(hv, "PARAM_HVCH_STATUS"), 1);
    ASSERT_EQ(VARN_SIM_SetHvFault(4711, 0, VARN_SIM_HV_TEMP_WARNING), 0);
    EXPECT_EQ(get(hv, "PARAM_HVCH_STATUS"), 257);  // on, and warned
    // A call replaces the earlier fault bits instead of adding to them: the warning's 256 is gone
    // from the next status, and so is bit 0, the output.
    ASSERT_EQ(VARN_SIM_SetHvFault(4711, 0, VARN_SIM_HV_OVERCURRENT | VARN_SIM_HV_OVERVOLTAGE), 0);
    EXPECT_EQ(get(hv, "PARAM_HVCH_STATUS"), 8 + 64);  // tripped off, ramping down from the next step
    VARN_SIM_AdvanceTime(0.5);
    EXPECT_EQ(get(hv, "PARAM_HVCH_STATUS"), 8 + 64 + 4);
    // While the trip bits stand the output cannot be switched on again; once they are cleared
    // below, the same command succeeds.
    EXPECT_EQ(VARN_MCA_SendCommand(hv, VARN_MCA_CMD_HV_ON, 0, 0), VARN_MCA_ERR_NOT_PERMITTED);
    // Long enough for the ramp to reach zero, so that the ramp-down bit no longer mixes with the
    // status words set next.
    VARN_SIM_AdvanceTime(60);
    EXPECT_EQ(get(range, "PARAM_HVRANGE_VMON"), 0);
    ASSERT_EQ(VARN_SIM_SetHvFault(4711, 0, 0x6), 0);  // any status word can be shown
    EXPECT_EQ(get(hv, "PARAM_HVCH_STATUS"), 6);
    ASSERT_EQ(VARN_SIM_SetHvFault(4711, 0, 0), 0);
    EXPECT_EQ(get(hv, "PARAM_HVCH_STATUS"), 0);
    EXPECT_EQ(VARN_MCA_SendCommand(hv, VARN_MCA_CMD_HV_ON, 0, 0), 0);
    EXPECT_EQ(VARN_SIM_SetHvFault(4711, 0, 1), VARN_MCA_ERR_OUT_OF_RANGE);  // bit 0 is the output itself
    EXPECT_EQ(VARN_SIM_SetHvFault(4711, 2, 8), VARN_MCA_ERR_NOT_FOUND);
}

TEST(Variants, DtEntriesKeepAll64Bits)
{
    VARN_MCA_HANDLE b = openDefault(5);
    VARN_MCA_HANDLE dt = VARN_MCA_GetChildHandle(b, VARN_MCA_KIND_DTSPECTRUM, 0);
    // Too large for a signed 64-bit integer, and a cut to 32 bits would leave just 2048. Doubles
    // near 2^63 lie 2048 apart, so a smaller offset would not survive a conversion to double.
    const uint64_t big = (uint64_t(1) << 63) + 2048;
    ASSERT_EQ(VARN_SIM_SetDtEntries(4711, big), 0);
    uint64_t entries = 0;
    ASSERT_EQ(VARN_MCA_GetData(dt, VARN_MCA_DATA_DTSPECTRUM, 2, &entries), 0);
    EXPECT_EQ(entries, big);
    EXPECT_EQ(VARN_SIM_SetDtEntries(12345, 1), VARN_MCA_ERR_NOT_FOUND);
}
