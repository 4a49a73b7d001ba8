// The simulated autoset searches: each converges on the channel's truth
// (worked out from the truth given, not from the simulator), the pole zero
// nearing it as its grade rises; searches on pulses fail without a source;
// the board shows the searching channel; the input warnings.
#include "support_sim.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace simtest;

namespace {

const char* const kSearch[3] = {"DCO", "THR", "TAU"};

// Joins prefix, search and suffix: code(2, "_VALUE") gives PARAM_AUTOSET_TAU_VALUE.
std::string code(int k, const char* what)
{
    return std::string("PARAM_AUTOSET_") + kSearch[k] + what;
}

int32_t start(VARN_MCA_HANDLE ch, int k)
{
    // The search is chosen by a bit, not by its index: k = 2 sends mask 4. The stop command takes
    // the same mask.
    return VARN_MCA_SendCommand(ch, VARN_MCA_CMD_AUTOSET_START, uint64_t(1) << k, 0, int32_t(1));
}

class Autoset : public ::testing::Test {
protected:
    void SetUp() override
    {
        // openDefault resets the simulator, so the truth can only be set after it. The 4711 below
        // is the default serial openDefault uses.
        board = openDefault(3);
        ch = VARN_MCA_GetChildHandle(board, VARN_MCA_KIND_CHANNEL, 0);
        ASSERT_EQ(VARN_SIM_SetAutosetTruth(4711, 0, &truth), 0);
    }
    // Advances in quarter seconds until the search is no longer running.
    double runOut(int k, double limit = 30)
    {
        // Steps of 0.25 add up exactly in a double, so callers may compare the result with == (20
        // steps are 5.0). A search that never ends returns the limit, which the callers' own
        // bounds then reject.
        double t = 0;
        while (get(ch, code(k, "_RUNNING").c_str()) != 0 && t < limit) {
            VARN_SIM_AdvanceTime(0.25);
            t += 0.25;
        }
        return t;
    }
    // Pole zero, DC offset in percent and noise in LSB. A test that edits this copy has to pass it
    // to the simulator again.
    VARN_SIM_AutosetTruth truth{38000.0, -12.5, 6.0};
    VARN_MCA_HANDLE board = 0, ch = 0;
};

} // namespace

TEST_F(Autoset, EachSearchFindsTheTruth)
{
    // Threshold: five times the noise, 30 LSB.
    const struct {
        int k;
        // The threshold is expected at 5 * 6 = 30; the pole zero may be off by 1 %, 380 of 38000.
        double expected, tolerance;
    } cases[] = {{0, -12.5, 0.5}, {1, 30, 1}, {2, 38000, 380}};
    for (const auto& c : cases) {
        SCOPED_TRACE(kSearch[c.k]);
        // Read before the start, so that the first value shown by the search can be compared with
        // it.
        const double setting = get(ch, c.k == 0 ? "PARAM_CH_FINE_DCOFFSET" : c.k == 1 ? "PARAM_CH_THRESHOLD"
                                                                                       : "PARAM_CH_TRAP_POLEZERO");
        ASSERT_EQ(start(ch, c.k), 0);
        // Before it has measured anything it stands on the setting.
        EXPECT_EQ(get(board, code(c.k, "_VALUE").c_str()), setting);
        const double took = runOut(c.k);
        EXPECT_GE(took, 2.0);
        // The longest is the pole zero search: 20000 pulses at 2000 a second take about 10 s.
        EXPECT_LE(took, 11.0);
        EXPECT_EQ(get(board, code(c.k, "_FOUND").c_str()), 1);
        EXPECT_EQ(get(board, code(c.k, "_FAILURE").c_str()), 0);
        EXPECT_NEAR(get(board, code(c.k, "_VALUE").c_str()), c.expected, c.tolerance);
        EXPECT_EQ(get(board, code(c.k, "_VALUE").c_str()), get(ch, code(c.k, "_VALUE").c_str()));
    }
    // The pole zero search ran last, so the board still shows its final grade.
    EXPECT_EQ(get(board, "PARAM_AUTOSET_TAU_RELIABILITY"), 99);
}

TEST_F(Autoset, PoleZeroNearsTheTruthAsItsGradeRises)
{
    ASSERT_EQ(start(ch, 2), 0);
    EXPECT_EQ(get(board, "PARAM_AUTOSET_TAU_RELIABILITY"), 0);
    double last = 0, firstHigh = -1;
    // t is the time after the step made in the body. The limit of 20 s keeps a search that never
    // ends from hanging the test.
    for (double t = 0.25; get(ch, "PARAM_AUTOSET_TAU_RUNNING") != 0 && t < 20; t += 0.25) {
        VARN_SIM_AdvanceTime(0.25);
        const double grade = get(board, "PARAM_AUTOSET_TAU_RELIABILITY");
        EXPECT_GE(grade, last);
        last = grade;
        // From a grade of 70 on, the value must already lie within 1 % of the truth.
        if (grade >= 70) {
            if (firstHigh < 0)
                firstHigh = t;
            EXPECT_NEAR(get(board, "PARAM_AUTOSET_TAU_VALUE"), 38000, 380) << t;
        }
    }
    // 2000 pulses a second: the grade reads High after about 1800 pulses,
    // long before the 20000 that end the search.
    EXPECT_GT(firstHigh, 0.5);
    EXPECT_LT(firstHigh, 1.5);
}

TEST_F(Autoset, WithoutASourceThePulseSearchesFail)
{
    // No lines at all: the channel is left without a source.
    ASSERT_EQ(VARN_SIM_SetSource(4711, 0, nullptr, 0), 0);
    for (int k : {1, 2}) {
        SCOPED_TRACE(kSearch[k]);
        ASSERT_EQ(start(ch, k), 0);
        EXPECT_EQ(get(board, "PARAM_AUTOSET_INPUT_LOWRATE"), 1);
        // The low statistics flag belongs to the threshold search, so the pole zero search must
        // leave it at 0.
        EXPECT_EQ(get(board, "PARAM_AUTOSET_THR_LOWSTATS"), k == 1 ? 1 : 0);
        const double took = runOut(k);
        // Both give up after exactly 20 quarter second steps.
        EXPECT_EQ(took, 5.0);
        EXPECT_EQ(get(board, code(k, "_FAILURE").c_str()), 1);
        EXPECT_EQ(get(board, code(k, "_FOUND").c_str()), 0);
    }
    // The baseline needs none.
    ASSERT_EQ(start(ch, 0), 0);
    runOut(0);
    EXPECT_EQ(get(board, "PARAM_AUTOSET_DCO_FOUND"), 1);
}

TEST_F(Autoset, AnOffsetOutOfRangeFails)
{
    // SetUp has already passed the truth with -12.5, so the changed one is set again before the
    // start.
    truth.dcOffsetPercent = 80;
    ASSERT_EQ(VARN_SIM_SetAutosetTruth(4711, 0, &truth), 0);
    ASSERT_EQ(start(ch, 0), 0);
    EXPECT_EQ(runOut(0), 1.0);
    EXPECT_EQ(get(board, "PARAM_AUTOSET_DCO_FAILURE"), 1);
    // The search fails after 1 s, and the value it shows must not go beyond 50 although the truth
    // is 80.
    EXPECT_LE(get(board, "PARAM_AUTOSET_DCO_VALUE"), 50);
}

TEST_F(Autoset, StopAndTheSearchingChannel)
{
    VARN_MCA_HANDLE ch1 = VARN_MCA_GetChildHandle(board, VARN_MCA_KIND_CHANNEL, 1);
    // 77 is a recognisable setting: the board must show it as the start value, and it must still
    // be there at the end.
    ASSERT_EQ(set(ch1, "PARAM_CH_THRESHOLD", 77), 0);
    ASSERT_EQ(start(ch1, 1), 0);
    EXPECT_EQ(get(board, "PARAM_AUTOSET_THR_RUNNING"), 1);
    EXPECT_EQ(get(board, "PARAM_AUTOSET_THR_VALUE"), 77);
    VARN_SIM_AdvanceTime(1);
    // Mask 2 is bit 1, the threshold search that start(ch1, 1) set going.
    ASSERT_EQ(VARN_MCA_SendCommand(ch1, VARN_MCA_CMD_AUTOSET_STOP, 2, 0, int32_t(1)), 0);
    EXPECT_EQ(get(board, "PARAM_AUTOSET_THR_RUNNING"), 0);
    EXPECT_EQ(get(board, "PARAM_AUTOSET_THR_STOPPED"), 1);
    // The state is kept per channel: channel 0 never searched, so it is not stopped either.
    EXPECT_EQ(get(ch, "PARAM_AUTOSET_THR_STOPPED"), 0);
    // A stopped search finds nothing more.
    VARN_SIM_AdvanceTime(5);
    EXPECT_EQ(get(board, "PARAM_AUTOSET_THR_FOUND"), 0);
    EXPECT_EQ(get(ch1, "PARAM_CH_THRESHOLD"), 77);
}

TEST_F(Autoset, InputWarnings)
{
    // Full scale is 12000 keV divided by the coarse gain: 750 keV at 16, 3000 at 4, 12000 at 1.
    // The 600 keV limit is 5 % of the last. At gain 4 the 662 keV line lies between 150 and 3000
    // keV, so the last two cases can only trip on their rate.
    const struct {
        const char* name;
        double keV, rate, coarseGain;
        const char* flag;
    } cases[] = {
        {"over range", 1332, 500, 16, "PARAM_AUTOSET_INPUT_OVRANGE"},   // full scale 750 keV
        {"under range", 30, 500, 1, "PARAM_AUTOSET_INPUT_UNRANGE"},     // 30 < 600 keV
        {"high rate", 662, 400000, 4, "PARAM_AUTOSET_INPUT_HIGHRATE"},
        {"low rate", 662, 2, 4, "PARAM_AUTOSET_INPUT_LOWRATE"},
    };
    const char* flags[] = {"PARAM_AUTOSET_INPUT_OVRANGE", "PARAM_AUTOSET_INPUT_UNRANGE", "PARAM_AUTOSET_INPUT_HIGHRATE",
                           "PARAM_AUTOSET_INPUT_LOWRATE"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VARN_SIM_Line line{c.keV, c.rate};
        ASSERT_EQ(VARN_SIM_SetSource(4711, 0, &line, 1), 0);
        ASSERT_EQ(set(ch, "PARAM_CH_ENERGY_COARSE_GAIN", c.coarseGain), 0);
        // All four flags are read in each case, so a warning left over from the case before fails
        // too. No search is started: the warnings follow source and gain alone.
        for (const char* f : flags)
            EXPECT_EQ(get(board, f), std::string(f) == c.flag ? 1 : 0) << f;
    }
}

TEST(AutosetBoard, WithoutReliability)
{
    VARN_SIM_Reset(1);
    VARN_SIM_DeviceConfig c;
    VARN_SIM_DefaultDeviceConfig(&c);
    EXPECT_EQ(c.noAutosetReliability, 0);
    c.noAutosetReliability = 1;
    ASSERT_EQ(VARN_SIM_AddDevice(&c), 0);
    int32_t err = 0, index = -1;
    VARN_MCA_HANDLE b = VARN_MCA_OpenDevice(("eth://" + addressOf(4711)).c_str(), &err, &index);
    ASSERT_NE(b, 0u);
    // A parameter the board lacks gives handle 0, while the value beside it is still there.
    EXPECT_EQ(param(b, "PARAM_AUTOSET_TAU_RELIABILITY"), 0u);
    EXPECT_NE(param(b, "PARAM_AUTOSET_TAU_VALUE"), 0u);
    // A pole zero of 0 must be refused, and so must channel 9.
    VARN_SIM_AutosetTruth bad{0, 0, 1};
    EXPECT_NE(VARN_SIM_SetAutosetTruth(4711, 0, &bad), 0);
    EXPECT_NE(VARN_SIM_SetAutosetTruth(4711, 9, nullptr), 0);
}
