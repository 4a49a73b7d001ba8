// Stored configurations of the simulated device: boards that keep no HV
// settings refuse a load asking for them, and a load changes only what it
// changes, so an unchanged bin count keeps the spectrum.
#include "support_sim.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace simtest;

namespace {

struct Handles {
    VARN_MCA_HANDLE board, ch, spec, hv, range;
};

// Starts over with a single device, so each case begins from default settings and must use the
// handles returned here.
Handles open(int32_t noHvReload)
{
    VARN_SIM_Reset(5);
    VARN_SIM_DeviceConfig c;
    VARN_SIM_DefaultDeviceConfig(&c);
    c.noHvReload = noHvReload;
    EXPECT_EQ(VARN_SIM_AddDevice(&c), 0);
    int32_t err = 0, index = 0;
    Handles h{};
    h.board = VARN_MCA_OpenDevice(("eth://" + addressOf(c.serial)).c_str(), &err, &index);
    EXPECT_EQ(err, 0);
    h.ch = VARN_MCA_GetChildHandle(h.board, VARN_MCA_KIND_CHANNEL, 0);
    h.spec = VARN_MCA_GetChildHandle(h.ch, VARN_MCA_KIND_SPECTRUM, 0);
    h.hv = VARN_MCA_GetChildHandle(h.board, VARN_MCA_KIND_HVCHANNEL, 0);
    // The voltage is set on a range, not on the HV channel, so the index of the active range is
    // read first.
    h.range = VARN_MCA_GetChildHandle(h.hv, VARN_MCA_KIND_HVRANGE, int32_t(get(h.hv, "PARAM_HVCH_ACTIVE_RANGE")));
    return h;
}

int32_t save(const Handles& h, const char* name)
{
    return VARN_MCA_SendCommand(h.board, VARN_MCA_CMD_CONFIG_SAVE, 1, 0, name);
}

int32_t load(const Handles& h, const char* name, int32_t hv)
{
    // Mask 0x11 announces two arguments: bit 0 the name, as in save, and bit 4 the HV flag.
    return VARN_MCA_SendCommand(h.board, VARN_MCA_CMD_CONFIG_LOAD, 0x11, 0, name, hv);
}

double total(VARN_MCA_HANDLE spec)
{
    // Room for the longest spectrum, filled with zeros, so entries beyond the current bin count
    // add nothing to the sum.
    std::vector<uint32_t> counts(size_t(ENERGYSPECTRUM_MAXLEN), 0);
    EXPECT_EQ(VARN_MCA_GetData(spec, VARN_MCA_DATA_SPECTRUM, VARN_MCA_FIELD(VARN_MCA_SPECTRUM_COUNTS), counts.data()),
              0);
    return std::accumulate(counts.begin(), counts.end(), 0.0);
}

}  // namespace

TEST(Configurations, HvReloadRefusedByBoardsThatKeepNoHv)
{
    struct Case {
        int32_t noHvReload, hvFlag, code;
        double vset, threshold;  // after the load
    };
    // Stored: 800 V, threshold 321; then moved to 500 V, threshold 222.
    const Case cases[] = {
        {0, 1, 0, 800, 321},
        {0, 0, 0, 500, 321},
        {1, 1, VARN_MCA_ERR_NOT_PERMITTED, 500, 222},  // refused whole
        {1, 0, 0, 500, 321},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "noHvReload " << k.noHvReload << ", flag " << k.hvFlag);
        Handles h = open(k.noHvReload);
        ASSERT_EQ(set(h.range, "PARAM_HVRANGE_VSET", 800), 0);
        ASSERT_EQ(set(h.ch, "PARAM_CH_THRESHOLD", 321), 0);
        ASSERT_EQ(save(h, "stored"), 0);
        ASSERT_EQ(set(h.range, "PARAM_HVRANGE_VSET", 500), 0);
        ASSERT_EQ(set(h.ch, "PARAM_CH_THRESHOLD", 222), 0);
        // Both settings were moved after the save, so a value that comes back can only come from
        // the load.
        EXPECT_EQ(load(h, "stored", k.hvFlag), k.code);
        EXPECT_EQ(get(h.range, "PARAM_HVRANGE_VSET"), k.vset);
        EXPECT_EQ(get(h.ch, "PARAM_CH_THRESHOLD"), k.threshold);
    }
}

TEST(Configurations, LoadKeepsTheSpectrumUnlessTheBinCountChanges)
{
    Handles h = open(0);
    // "same" holds the initial bin count and "smaller" holds 4096. Loading "same" restores the
    // initial count before the run, since a change of bin count afterwards would empty the
    // spectrum.
    ASSERT_EQ(save(h, "same"), 0);
    ASSERT_EQ(set(h.spec, "PARAM_ENERGY_SPECTRUM_NBINS", 4096), 0);
    ASSERT_EQ(save(h, "smaller"), 0);
    ASSERT_EQ(load(h, "same", 0), 0);
    ASSERT_EQ(VARN_MCA_SendCommand(h.ch, VARN_MCA_CMD_START, 0, 0), 0);
    VARN_SIM_AdvanceTime(10);
    // Stopped before the total is taken, so no new counts can blur the comparison after the load.
    ASSERT_EQ(VARN_MCA_SendCommand(h.ch, VARN_MCA_CMD_STOP, 0, 0), 0);
    const double counts = total(h.spec);
    ASSERT_GT(counts, 0);
    // Gives the load something to change, so keeping the spectrum is not just the result of a load
    // that did nothing.
    ASSERT_EQ(set(h.ch, "PARAM_CH_THRESHOLD", get(h.ch, "PARAM_CH_THRESHOLD") + 10), 0);
    EXPECT_EQ(load(h, "same", 0), 0);
    EXPECT_EQ(total(h.spec), counts);
    // The bin count now changes to 4096, and with it the counts must go.
    EXPECT_EQ(load(h, "smaller", 0), 0);
    EXPECT_EQ(get(h.spec, "PARAM_ENERGY_SPECTRUM_NBINS"), 4096);
    EXPECT_EQ(total(h.spec), 0);
}
