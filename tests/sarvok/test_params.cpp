// The numbered parameters of GetParam and SetParam, with their unit
// conversions worked out by hand.
#include "support_sarvok.h"

#include <climits>
#include <cstring>
#include <set>
#include <string>

using namespace sarvoktest;

namespace {

// Checks what each numbered parameter reads and writes by setting the device through the library
// and asking Sarvok, or the other way round. SetUp opens the default device as d, and the handle
// helpers walk from its channel down to the spectrum and the ROI. Since the library side bypasses
// Sarvok, a wrong id, unit or rounding cannot cancel itself out. Times are held in nanoseconds on
// the device, while Sarvok speaks seconds for presets and clock ticks for the filter settings.
class Params : public SarvokTest {
protected:
    // The base class must run first, because open() needs its simulated device. A failed assertion
    // here keeps the test body from running with a null record.
    void SetUp() override
    {
        SarvokTest::SetUp();
        d = open();
        ASSERT_NE(d, nullptr);
    }
    VARN_MCA_HANDLE ch() const { return VARN_MCA_HANDLE(d->channelHandle); }
    VARN_MCA_HANDLE spec() const { return VARN_MCA_GetChildHandle(ch(), VARN_MCA_KIND_SPECTRUM, 0); }
    // The ROI hangs below the spectrum, not directly below the channel.
    VARN_MCA_HANDLE roi() const { return VARN_MCA_GetChildHandle(spec(), VARN_MCA_KIND_ROI, 0); }
    VARN_MCA_HANDLE on(VARN_MCA_HANDLE node, const char* c) const
    {
        return VARN_MCA_GetChildHandleByName(node, VARN_MCA_KIND_PARAMETER, c);
    }
    // Starts from -777, so a call that reports success without writing its output fails the
    // comparison in the caller.
    int getInt(int id)
    {
        int v = -777;
        EXPECT_EQ(GetParam(d, id, &v, 4), 0) << id;
        return v;
    }
    float getFloat(int id)
    {
        float v = -777;
        EXPECT_EQ(GetParam(d, id, &v, 4), 0) << id;
        return v;
    }
    // Sets the four stop conditions directly on the device: times in seconds, scaled to
    // nanoseconds, and plain counts; 0 means not set. Because SetParam is not involved,
    // presetsChanged stays as it was.
    void presets(double liveS, double realS, double total, double inRoi)
    {
        setValue(channelParam(d, "PARAM_CH_STOP_MODE_LIVETIME"), liveS * 1e9);
        setValue(channelParam(d, "PARAM_CH_STOP_MODE_REALTIME"), realS * 1e9);
        setValue(channelParam(d, "PARAM_CH_STOP_MODE_TOTAL_COUNTS"), total);
        setValue(channelParam(d, "PARAM_CH_STOP_MODE_COUNTS_IN_ROI"), inRoi);
    }
    DeviceHandle* d = nullptr;
};

TEST_F(Params, ModelNameGivesTheFamily)
{
    VARN_SIM_DeviceConfig c;
    VARN_SIM_DefaultDeviceConfig(&c);
    c.serial = 65;
    std::strcpy(c.model, "XQR8831B");
    ASSERT_EQ(VARN_SIM_AddDevice(&c), 0);
    DeviceHandle* k = nullptr;
    // Both devices are open together, so the family must come from the record asked and not from
    // the one opened last.
    ASSERT_EQ(OpenDeviceEx(addressOf(65).c_str(), 1065, &k, 0), 0);
    opened.push_back(k);
    char text[64];
    ASSERT_EQ(GetParam(k, 0, text, 64), 0);
    EXPECT_STREQ(text, "Kelto");
    ASSERT_EQ(GetParam(d, 0, text, 64), 0);
    EXPECT_STREQ(text, "Tridel");
}

TEST_F(Params, PresetTimeIsTheSmallerOfTheSetOnes)
{
    struct Case {
        double live, real;
        float expect;
    };
    // A zero is an unset preset and must not win as the smaller value: 100 and 0 give 100, whereas
    // 130 and 120 give 120. Only two zeros read as 0.
    for (Case c : {Case{100, 0, 100}, Case{100, 120, 100}, Case{130, 120, 120}, Case{0, 50, 50}, Case{0, 0, 0}}) {
        presets(c.live, c.real, 0, 0);
        EXPECT_FLOAT_EQ(getFloat(9), c.expect) << c.live << " " << c.real;
    }
}

TEST_F(Params, PresetFlags)
{
    struct Case {
        double live, real, total, roi;
        int flags;
    };
    // Bit 2 says that a time preset is set, bit 1 that it is live time, bit 4 that a counts preset
    // is set. Live time alone is therefore 2 + 1 = 3, real time alone 2, and either counts preset
    // 4.
    for (Case c : {Case{50, 0, 0, 0, 3}, Case{0, 50, 0, 0, 2}, Case{0, 0, 1000, 0, 4}, Case{0, 0, 0, 10, 4},
                   Case{0, 0, 0, 0, 0}, Case{5, 6, 7, 8, 7}}) {
        presets(c.live, c.real, c.total, c.roi);
        EXPECT_EQ(getInt(30), c.flags);
    }
}

TEST_F(Params, SetPresetFlagsClearsWhatIsNotSelected)
{
    presets(50, 60, 1000, 500);
    // 2 + 1 selects live time, so 50 s stays and the other three presets are zeroed. Writing flags
    // only clears values and does not raise presetsChanged.
    int flags = 3;
    ASSERT_EQ(SetParam(d, 30, &flags, 4), 0);
    EXPECT_EQ(value(channelParam(d, "PARAM_CH_STOP_MODE_LIVETIME")), 50e9);
    EXPECT_EQ(value(channelParam(d, "PARAM_CH_STOP_MODE_REALTIME")), 0);
    EXPECT_EQ(value(channelParam(d, "PARAM_CH_STOP_MODE_TOTAL_COUNTS")), 0);
    EXPECT_EQ(value(channelParam(d, "PARAM_CH_STOP_MODE_COUNTS_IN_ROI")), 0);
    EXPECT_EQ(d->presetsChanged, 0);

    // Real time only, counts kept: a ROI narrower than the spectrum drops
    // the total-counts preset, a full one keeps it.
    presets(50, 60, 1000, 500);
    // 2 + 4 is a time preset without the live bit, which means real time, plus counts.
    flags = 6;
    setValue(on(roi(), "PARAM_ROI_LOW"), 100);
    ASSERT_EQ(SetParam(d, 30, &flags, 4), 0);
    EXPECT_EQ(value(channelParam(d, "PARAM_CH_STOP_MODE_LIVETIME")), 0);
    EXPECT_EQ(value(channelParam(d, "PARAM_CH_STOP_MODE_REALTIME")), 60e9);
    EXPECT_EQ(value(channelParam(d, "PARAM_CH_STOP_MODE_TOTAL_COUNTS")), 0);
    EXPECT_EQ(value(channelParam(d, "PARAM_CH_STOP_MODE_COUNTS_IN_ROI")), 500);
    // The previous call zeroed some of the presets, so all four are set again before the full ROI
    // is tried.
    presets(50, 60, 1000, 500);
    setValue(on(roi(), "PARAM_ROI_LOW"), 0);
    ASSERT_EQ(SetParam(d, 30, &flags, 4), 0);
    EXPECT_EQ(value(channelParam(d, "PARAM_CH_STOP_MODE_TOTAL_COUNTS")), 1000);
    // Nothing selected clears all four.
    flags = 0;
    ASSERT_EQ(SetParam(d, 30, &flags, 4), 0);
    EXPECT_EQ(getInt(30), 0);
}

TEST_F(Params, CountsPresetsAndCountsReached)
{
    // Writing id 28 sets both the total-counts and the ROI preset. Reading prefers the ROI preset
    // when it is not 0, as 900 shows, and falls back to the total of 2500 when it is.
    int n = 2500;
    ASSERT_EQ(SetParam(d, 28, &n, 4), 0);
    EXPECT_EQ(d->presetsChanged, 1);
    EXPECT_EQ(getInt(28), 2500);
    setValue(channelParam(d, "PARAM_CH_STOP_MODE_COUNTS_IN_ROI"), 0);
    EXPECT_EQ(getInt(28), 2500);
    setValue(channelParam(d, "PARAM_CH_STOP_MODE_COUNTS_IN_ROI"), 900);
    EXPECT_EQ(getInt(28), 900);
    // Counts reached: total with only a total-counts preset, else the ROI's.
    setValue(on(roi(), "PARAM_ROI_LOW"), 1760);
    setValue(on(roi(), "PARAM_ROI_HIGH"), 1850);
    // Both counts presets go back to 0: 2500 or 900 counts could otherwise end the run early, and
    // the first read of id 29 needs the case without a total-counts preset.
    setValue(channelParam(d, "PARAM_CH_STOP_MODE_TOTAL_COUNTS"), 0);
    setValue(channelParam(d, "PARAM_CH_STOP_MODE_COUNTS_IN_ROI"), 0);
    ASSERT_EQ(StartAcquisition(d), 0);
    VARN_SIM_AdvanceTime(3);
    ASSERT_EQ(StopAcquisition(d), 0);
    uint64_t total = 0, inRoi = 0;
    ASSERT_EQ(VARN_MCA_GetData(spec(), VARN_MCA_DATA_SPECTRUM, 64, &total), 0);
    ASSERT_EQ(VARN_MCA_GetData(roi(), VARN_MCA_DATA_ROI, 1, &inRoi), 0);
    // The narrow ROI has to hold fewer counts than the spectrum, or the two reads below could not
    // tell which number was returned.
    ASSERT_LT(inRoi, total);
    EXPECT_EQ(getInt(29), int(inRoi));
    // Set after the run has stopped, so the counts stay the same and only the choice between them
    // changes.
    setValue(channelParam(d, "PARAM_CH_STOP_MODE_TOTAL_COUNTS"), 1e9);
    EXPECT_EQ(getInt(29), int(total));
}

TEST_F(Params, ChannelSettingsConvertToTheNumberedUnits)
{
    setValue(channelParam(d, "PARAM_CH_ENERGY_COARSE_GAIN"), 16);
    setValue(channelParam(d, "PARAM_CH_ENERGY_FINE_GAIN"), 1.5);
    setValue(channelParam(d, "PARAM_CH_POLARITY"), 1);
    setValue(channelParam(d, "PARAM_CH_TRAP_TRISE"), 4000);  // ns, sample period 10 ns
    // 808 ns is 80.8 periods of 10 ns and must read as 80: times are cut to whole periods, not
    // rounded. The 96 ns holdoff below likewise becomes 9.
    setValue(channelParam(d, "PARAM_CH_TRAP_TFLAT"), 808);
    setValue(channelParam(d, "PARAM_CH_TRAP_POLEZERO"), 50000);
    // The threshold is cut to 123 as well, whereas the fine gain is rounded to the nearest step.
    setValue(channelParam(d, "PARAM_CH_THRESHOLD"), 123.9);
    setValue(channelParam(d, "PARAM_CH_PEAK_HOLDOFF"), 0);
    setValue(channelParam(d, "PARAM_CH_TRG_HOLDOFF"), 96);
    setValue(channelParam(d, "PARAM_CH_FP_GPIO_FUNC"), 2);
    setValue(channelParam(d, "PARAM_CH_BP_GPIO_FUNC"), 3);
    // Id 7 shows this level only in MCS mode. In spectrum mode it reads the spectrum's own lower
    // level, which is still 0 here.
    setValue(channelParam(d, "PARAM_CH_SCA_LLD"), 17);
    EXPECT_EQ(getInt(13), 4);     // log2 16
    EXPECT_EQ(getInt(14), 2048);  // 0.5 x 4095 = 2047.5, to the nearest
    EXPECT_EQ(getInt(11), 0);     // negative polarity
    EXPECT_EQ(getInt(15), 400);
    EXPECT_EQ(getInt(16), 80);
    EXPECT_EQ(getInt(17), 5000);
    EXPECT_EQ(getInt(18), 123);
    EXPECT_EQ(getInt(20), 0);
    EXPECT_EQ(getInt(39), 0);
    EXPECT_EQ(getInt(40), 9);
    EXPECT_EQ(getInt(42), 100000000);  // 10^12 / 10000 ps
    EXPECT_EQ(getInt(48), 2);
    EXPECT_EQ(getInt(49), 3);
    EXPECT_EQ(getInt(36), 0);
    EXPECT_EQ(getInt(41), 0);
    EXPECT_EQ(getInt(5), 0);
    EXPECT_EQ(getInt(7), 0);
    EXPECT_EQ(getInt(8), 8191);
    d->mcsMode = 1;
    EXPECT_EQ(getInt(7), 17);  // SCA levels in MCS mode
    d->mcsMode = 2;
    EXPECT_EQ(getInt(7), 0);   // other modes: nothing read, output zeroed
    d->mcsMode = 0;
    // The polarity is turned round between the two sides: 1 on the device reads as 0, and 0 reads
    // as 1.
    setValue(channelParam(d, "PARAM_CH_POLARITY"), 0);
    EXPECT_EQ(getInt(11), 1);
}

// Every id against a device set to distinct values, so that each id is seen
// to read its own row; every id without a row answers 0 with its output
// zeroed.
TEST_F(Params, EveryIdReadsItsOwnRow)
{
    VARN_SIM_Line line{661.657, 100000};
    ASSERT_EQ(VARN_SIM_SetSource(kSerial, 0, &line, 1), 0);
    VARN_SIM_Response response;
    VARN_SIM_DefaultResponse(&response);
    response.backgroundRate = 0;  // the line is all that arrives
    ASSERT_EQ(VARN_SIM_SetResponse(kSerial, 0, &response), 0);
    setValue(on(spec(), "PARAM_ENERGY_SPECTRUM_NBINS"), 4096);
    setValue(on(spec(), "PARAM_ENERGY_SPECTRUM_LLD"), 12);
    setValue(on(spec(), "PARAM_ENERGY_SPECTRUM_ULD"), 4000);
    setValue(on(spec(), "PARAM_ENERGY_SPECTRUM_CAL_OFFSET"), 1.5);
    setValue(on(spec(), "PARAM_ENERGY_SPECTRUM_CAL_SLOPE"), 0.25);
    setValue(on(spec(), "PARAM_ENERGY_SPECTRUM_CAL_QTERM"), 1e-6);
    setValue(channelParam(d, "PARAM_CH_POLARITY"), 1);
    setValue(channelParam(d, "PARAM_CH_ENERGY_COARSE_GAIN"), 8);
    // (1.25 - 1) x 4095 = 1023.75, which id 14 reports as 1024.
    setValue(channelParam(d, "PARAM_CH_ENERGY_FINE_GAIN"), 1.25);
    setValue(channelParam(d, "PARAM_CH_TRAP_TRISE"), 2400);  // ns; the clock is 10 ns
    setValue(channelParam(d, "PARAM_CH_TRAP_TFLAT"), 1000);
    setValue(channelParam(d, "PARAM_CH_TRAP_POLEZERO"), 30000);
    setValue(channelParam(d, "PARAM_CH_THRESHOLD"), 77);
    // 504 ns gives 50 periods for id 39, and being other than 0 it also turns id 20 to 1.
    setValue(channelParam(d, "PARAM_CH_PEAK_HOLDOFF"), 504);
    setValue(channelParam(d, "PARAM_CH_TRG_HOLDOFF"), 120);
    setValue(channelParam(d, "PARAM_CH_FP_GPIO_FUNC"), 2);
    setValue(channelParam(d, "PARAM_CH_BP_GPIO_FUNC"), 3);
    setValue(on(VARN_MCA_GetChildHandle(ch(), VARN_MCA_KIND_MCS, 0), "PARAM_MCS_CHANNELS"), 512);
    setValue(on(roi(), "PARAM_ROI_LOW"), 100);
    setValue(on(roi(), "PARAM_ROI_HIGH"), 200);
    VARN_MCA_HANDLE board = VARN_MCA_GetAncestorHandle(ch(), VARN_MCA_KIND_BOARD);
    VARN_MCA_HANDLE hv = VARN_MCA_GetChildHandle(board, VARN_MCA_KIND_HVCHANNEL, 0);
    setValue(on(VARN_MCA_GetChildHandle(hv, VARN_MCA_KIND_HVRANGE, 0), "PARAM_HVRANGE_VSET"), 800);
    // At 50 V/s the 800 V are reached after 16 s, well within the 50 s run below, so id 21 can be
    // compared with the full voltage.
    ASSERT_EQ(VARN_MCA_SendCommand(hv, VARN_MCA_CMD_HV_ON, 0, 0), 0);
    // 50 s of a 100,000/s source; then a live-time and a total-counts preset.
    ASSERT_EQ(StartAcquisition(d), 0);
    VARN_SIM_AdvanceTime(50);
    ASSERT_EQ(StopAcquisition(d), 0);
    // Set only after the stop, so they cannot shorten the run. Live time gives flags 2 + 1 and
    // total counts adds 4, hence 7 for id 30, and with no ROI preset id 29 returns the total.
    presets(100, 0, 1e7, 0);
    uint64_t total = 0;
    ASSERT_EQ(VARN_MCA_GetData(spec(), VARN_MCA_DATA_SPECTRUM, VARN_MCA_FIELD(VARN_MCA_SPECTRUM_TOTAL), &total), 0);
    // The start time differs from run to run, so it is fetched from the library and id 252 is
    // compared with it; 19 characters is the length expected of it.
    char start[64] = {};
    ASSERT_EQ(VARN_MCA_GetData(spec(), VARN_MCA_DATA_SPECTRUM, VARN_MCA_FIELD(VARN_MCA_SPECTRUM_START_TIME), start), 0);
    ASSERT_EQ(std::strlen(start), 19u);

    struct Text {
        int id;
        std::string text;
    };
    for (const Text& t : {Text{0, "Tridel"}, Text{1, "4711"}, Text{2, "V1.4.0"}, Text{3, "2019105"},
                          Text{4, "20180101"}, Text{252, start}}) {
        char out[64];
        // Filled with a visible character, so the text compares equal only if GetParam writes the
        // terminating zero itself.
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(GetParam(d, t.id, out, 64), 0) << t.id;
        EXPECT_EQ(std::string(out), t.text) << t.id;
    }
    struct Int {
        int id, value;
    };
    for (Int r :
         {Int{5, 0},     Int{6, 4096},       Int{7, 12},      Int{8, 4000},      Int{11, 0},          Int{13, 3},
          Int{14, 1024}, Int{15, 240},       Int{16, 100},    Int{17, 3000},     Int{18, 77},         Int{20, 1},
          Int{22, 1},    Int{26, 512},       Int{27, 0},      Int{28, 10000000}, Int{29, int(total)}, Int{30, 7},
          Int{31, 100},  Int{32, 200},       Int{35, 100000}, Int{36, 0},        Int{39, 50},         Int{40, 12},
          Int{41, 0},    Int{42, 100000000}, Int{44, 50000},  Int{48, 2},        Int{49, 3}})
        EXPECT_EQ(getInt(r.id), r.value) << r.id;
    EXPECT_FLOAT_EQ(getFloat(9), 100.0f);
    EXPECT_FLOAT_EQ(getFloat(21), 800.0f);
    float cal[3] = {};
    // Id 25 carries offset, slope and quadratic term in one call: three floats, 12 bytes.
    ASSERT_EQ(GetParam(d, 25, cal, 12), 0);
    EXPECT_FLOAT_EQ(cal[0], 1.5f);
    EXPECT_FLOAT_EQ(cal[1], 0.25f);
    EXPECT_FLOAT_EQ(cal[2], 1e-6f);

    // The ids with a row of their own. An id that gains a row must be added here, or the loop
    // below will expect it to read as 0.
    const std::set<int> rows = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 13, 14, 15, 16, 17, 18, 20, 21,
                                22, 25, 26, 27, 28, 29, 30, 31, 32, 35, 36, 39, 40, 41, 42, 44, 48, 49, 252};
    // The extremes are there because an id comes straight from the caller; they must be ignored
    // like a gap in the numbering.
    std::vector<int> silent = {-1, INT_MIN, INT_MAX};
    for (int id = 0; id <= 300; ++id)
        if (!rows.count(id))
            silent.push_back(id);
    for (int id : silent) {
        // No byte of this pattern is 0, so an output cleared only in part would show.
        int v = 0x5A5A5A5A;
        EXPECT_EQ(GetParam(d, id, &v, 4), 0) << id;
        EXPECT_EQ(v, 0) << id;
    }
}

TEST_F(Params, HighVoltageChain)
{
    // The high voltage belongs to the board, so the way there goes up from the channel to the
    // board and down to its HV channel and range.
    VARN_MCA_HANDLE board = VARN_MCA_GetAncestorHandle(ch(), VARN_MCA_KIND_BOARD);
    VARN_MCA_HANDLE hv = VARN_MCA_GetChildHandle(board, VARN_MCA_KIND_HVCHANNEL, 0);
    VARN_MCA_HANDLE range = VARN_MCA_GetChildHandle(hv, VARN_MCA_KIND_HVRANGE, 0);
    setValue(on(range, "PARAM_HVRANGE_VSET"), 800);
    ASSERT_EQ(VARN_MCA_SendCommand(hv, VARN_MCA_CMD_HV_ON, 0, 0), 0);
    // Four seconds into the ramp the voltage is 4 x 50 = 200 V, so id 21 must report the momentary
    // voltage and not the 800 V asked for.
    VARN_SIM_AdvanceTime(4);  // 50 V/s
    EXPECT_FLOAT_EQ(getFloat(21), 200.0f);
    EXPECT_EQ(getInt(22), 1);
    EXPECT_EQ(getInt(44), 50000);  // maximum 5000 V x 10
    VARN_SIM_AdvanceTime(100);
    EXPECT_FLOAT_EQ(getFloat(21), 800.0f);
    // Id 22 follows the switch at once; no time is advanced before it must read 0.
    ASSERT_EQ(VARN_MCA_SendCommand(hv, VARN_MCA_CMD_HV_OFF, 0, 0), 0);
    EXPECT_EQ(getInt(22), 0);
}

TEST_F(Params, CalibrationRoiAndUntouchedIds)
{
    float cal[3] = {1.5f, 0.25f, 1e-6f};
    ASSERT_EQ(SetParam(d, 25, cal, 12), 0);
    float back[3] = {};
    ASSERT_EQ(GetParam(d, 25, back, 12), 0);
    EXPECT_FLOAT_EQ(back[0], 1.5f);
    EXPECT_FLOAT_EQ(back[1], 0.25f);
    EXPECT_FLOAT_EQ(back[2], 1e-6f);

    // The ROI limits are channel numbers and come back unscaled.
    int lo = 20, hi = 300;
    ASSERT_EQ(SetParam(d, 31, &lo, 4), 0);
    ASSERT_EQ(SetParam(d, 32, &hi, 4), 0);
    EXPECT_EQ(d->presetsChanged, 1);
    EXPECT_EQ(getInt(31), 20);
    EXPECT_EQ(getInt(32), 300);

    // Ids with no row leave nothing behind: the output is zeroed.
    for (int id : {10, 12, 19, 34, 37, 50, 51, 253, -1}) {
        int v = 0x5A5A5A5A;
        EXPECT_EQ(GetParam(d, id, &v, 4), 0) << id;
        EXPECT_EQ(v, 0) << id;
    }
    // SetParam ids without an effect change nothing.
    for (int id : {7, 8, 10, 99}) {
        int v = 5;
        EXPECT_EQ(SetParam(d, id, &v, 4), 0);
    }
    EXPECT_EQ(getInt(7), 0);
    // SetParam writes into the caller's variable for this id: 9 comes back as 0, so the argument
    // must not be a constant.
    int mode = 9;
    ASSERT_EQ(SetParam(d, 5, &mode, 4), 0);
    EXPECT_EQ(mode, 0);
}

TEST_F(Params, TextsAreBoundedByTheOutputSize)
{
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    // Four bytes take three characters of "20180101" and the terminating zero; the byte after them
    // must keep its filling.
    ASSERT_EQ(GetParam(d, 4, buf, 4), 0);
    EXPECT_STREQ(buf, "201");
    EXPECT_EQ(buf[4], '#');
    std::memset(buf, '#', sizeof buf);
    // The call still returns 0, but the value is left out and only the two bytes granted are
    // cleared.
    ASSERT_EQ(GetParam(d, 5, buf, 2), 0);  // an int does not fit two bytes
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[2], '#');
}

TEST_F(Params, ClockBelowOneThousandIsReportedNotDividedBy)
{
    VARN_SIM_DeviceConfig c;
    VARN_SIM_DefaultDeviceConfig(&c);
    struct Case {
        uint32_t serial;
        uint64_t clock;
        int rc15, rc42, v42;
    };
    // The clock is in picoseconds. 25000000 ps gives 10^12 / 25000000 = 40000 for id 42. 999 ps is
    // less than one whole nanosecond, so the ids that count periods must fail with -15, while id
    // 42 still works and gives 1001001001. With 0 there is nothing to divide by, and both kinds
    // fail.
    for (Case k : {Case{100, 25000000, 0, 0, 40000}, Case{101, 999, -15, 0, 1001001001}, Case{102, 0, -15, -15, 0}}) {
        c.serial = k.serial;
        c.samplePeriodPs = k.clock;
        ASSERT_EQ(VARN_SIM_AddDevice(&c), 0);
        DeviceHandle* h = nullptr;
        ASSERT_EQ(OpenDeviceEx(addressOf(k.serial).c_str(), int(k.serial) + 1000, &h, 0), 0);
        opened.push_back(h);
        // These ids all turn a time into clock periods, so they share the expected code rc15.
        for (int id : {15, 16, 17, 39, 40}) {
            int v = 77;
            EXPECT_EQ(GetParam(h, id, &v, 4), k.rc15) << k.clock << " " << id;
            // Only the failing cases fix the value: the output must be cleared, not left at 77.
            if (k.rc15) {
                EXPECT_EQ(v, 0);
            }
        }
        int v = 77;
        EXPECT_EQ(GetParam(h, 42, &v, 4), k.rc42) << k.clock;
        EXPECT_EQ(v, k.v42);
    }
}

TEST_F(Params, ZeroChannelHandleFailsEveryRead)
{
    int saved = d->channelHandle;
    // Id 4 has a row and id 999 has none. Both must fail now, although an unknown id normally
    // answers 0, so the handle has to be checked before the id is looked at.
    d->channelHandle = 0;
    int v = 3;
    EXPECT_EQ(GetParam(d, 4, &v, 4), -15);
    EXPECT_EQ(GetParam(d, 999, &v, 4), -15);
    EXPECT_EQ(v, 0);
    // Put back so that the record is whole again when the fixture tears down.
    d->channelHandle = saved;
}

}  // namespace
