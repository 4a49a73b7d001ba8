// The handle tree, data records, commands, configurations and injected
// failures of the simulated device library.
#include "support_sim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace simtest;

namespace {

// The read asks for field 0 of the handle record, the kind. The -1 it starts from should match no
// kind, so a failed read also fails the caller's comparison. The check is an EXPECT because
// gtest's ASSERT macros only work in functions that return void.
int32_t kindOf(VARN_MCA_HANDLE h)
{
    int32_t k = -1;
    EXPECT_EQ(VARN_MCA_GetData(h, VARN_MCA_DATA_HANDLEINFO, 1, &k), 0);
    return k;
}

// The fixture gives a test one open board. It has no TearDown, so a test that wants the board
// closed calls CloseDevice itself and then works with the stale value still held in board.
class Tree : public ::testing::Test {
protected:
    void SetUp() override { board = openDefault(7); }
    VARN_MCA_HANDLE board = 0;
    // Looks the channel up on each call instead of keeping a handle. After the board is closed the
    // same call therefore gives 0, which OpenFailsCleanly uses to tell whether the board is still
    // open.
    VARN_MCA_HANDLE channel(int i) { return VARN_MCA_GetChildHandle(board, VARN_MCA_KIND_CHANNEL, i); }
};

// Walks down by kind and index, back up by ancestor, and sideways by codename. Handle 0 as the
// parent stands for the library itself: it yields the root, and it also yields boards directly,
// with the same handle as going through the root.
TEST_F(Tree, WalksEveryKindWithChildAncestorAndNameLookups)
{
    VARN_MCA_HANDLE root = VARN_MCA_GetChildHandle(0, VARN_MCA_KIND_ROOT, 0);
    ASSERT_NE(root, 0u);
    EXPECT_EQ(kindOf(root), VARN_MCA_KIND_ROOT);
    EXPECT_EQ(VARN_MCA_GetChildHandle(0, VARN_MCA_KIND_BOARD, 0), board);
    EXPECT_EQ(VARN_MCA_GetChildHandle(root, VARN_MCA_KIND_BOARD, 0), board);
    EXPECT_EQ(VARN_MCA_GetChildHandle(0, VARN_MCA_KIND_BOARD, 1), 0u);

    // One lookup to try, and also the answer expected when the handle found is asked for its own
    // kind, index and parent.
    struct Case {
        VARN_MCA_HANDLE parent;
        int32_t kind, index;
    };
    VARN_MCA_HANDLE ch0 = channel(0), ch1 = channel(1);
    VARN_MCA_HANDLE hv = VARN_MCA_GetChildHandle(board, VARN_MCA_KIND_HVCHANNEL, 0);
    VARN_MCA_HANDLE spec = VARN_MCA_GetChildHandle(ch0, VARN_MCA_KIND_SPECTRUM, 0);
    // The rows go three levels below the board, from channel to spectrum to ROI and from HV
    // channel to range. Several use index 1, so that a lookup ignoring the index would be noticed.
    for (Case c : std::vector<Case>{{board, VARN_MCA_KIND_CHANNEL, 0}, {board, VARN_MCA_KIND_CHANNEL, 1},
                                    {board, VARN_MCA_KIND_HVCHANNEL, 1}, {board, VARN_MCA_KIND_TRACE, 0},
                                    {board, VARN_MCA_KIND_MONOUT, 0}, {board, VARN_MCA_KIND_DTSPECTRUM, 0},
                                    {hv, VARN_MCA_KIND_HVRANGE, 1}, {ch1, VARN_MCA_KIND_SPECTRUM, 0},
                                    {ch0, VARN_MCA_KIND_MCS, 0}, {spec, VARN_MCA_KIND_ROI, 0}}) {
        VARN_MCA_HANDLE h = VARN_MCA_GetChildHandle(c.parent, c.kind, c.index);
        ASSERT_NE(h, 0u) << c.kind;
        EXPECT_EQ(kindOf(h), c.kind);
        int32_t index = -1;
        VARN_MCA_HANDLE parent = 0;
        // Mask 6 is bits 1 and 2, index and parent. The output pointers follow in ascending bit
        // order, one for each set bit, and their types must match the fields because a variadic
        // call cannot check them.
        ASSERT_EQ(VARN_MCA_GetData(h, VARN_MCA_DATA_HANDLEINFO, 6, &index, &parent), 0);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(parent, c.parent);
        EXPECT_EQ(VARN_MCA_GetAncestorHandle(h, VARN_MCA_KIND_BOARD), board);
    }
    // The board has channels 0 and 1 and the channel one spectrum, so these are the first indexes
    // past the end. A missing child is reported as handle 0.
    EXPECT_EQ(VARN_MCA_GetChildHandle(board, VARN_MCA_KIND_CHANNEL, 2), 0u);
    EXPECT_EQ(VARN_MCA_GetChildHandle(ch0, VARN_MCA_KIND_SPECTRUM, 1), 0u);
    VARN_MCA_HANDLE roi = VARN_MCA_GetChildHandle(spec, VARN_MCA_KIND_ROI, 0);
    EXPECT_EQ(VARN_MCA_GetAncestorHandle(roi, VARN_MCA_KIND_CHANNEL), ch0);
    // Parameters are nodes of the tree too, so the ancestor search works from them. It only looks
    // upwards: the next line asks the board for a channel, which lies below it, and gets 0.
    EXPECT_EQ(VARN_MCA_GetAncestorHandle(param(roi, "PARAM_ROI_LOW"), VARN_MCA_KIND_ROI), roi);
    EXPECT_EQ(VARN_MCA_GetAncestorHandle(board, VARN_MCA_KIND_CHANNEL), 0u);

    // Parameters by codename: exact, case-sensitive, only on their node.
    EXPECT_NE(param(ch0, "PARAM_CH_THRESHOLD"), 0u);
    EXPECT_EQ(param(ch0, "param_ch_threshold"), 0u);
    EXPECT_EQ(param(ch0, "PARAM_CH_THRESHOLD "), 0u);
    EXPECT_EQ(param(board, "PARAM_CH_THRESHOLD"), 0u);
    // The codename exists on this very node, but the lookup asks for the channel kind, so the name
    // alone is not enough to find it.
    EXPECT_EQ(VARN_MCA_GetChildHandleByName(ch0, VARN_MCA_KIND_CHANNEL, "PARAM_CH_THRESHOLD"), 0u);
    EXPECT_EQ(kindOf(param(board, "PARAM_ACQRUNNING")), VARN_MCA_KIND_PARAMETER);
}

TEST_F(Tree, CollectionsListParametersAndChildren)
{
    VARN_MCA_HANDLE ch = channel(0);
    // For a collection the index argument is not a position but the kind of the items to list.
    // Asking again returns the same handle, as the next check requires.
    VARN_MCA_HANDLE coll = VARN_MCA_GetChildHandle(ch, VARN_MCA_KIND_COLLECTION, VARN_MCA_KIND_PARAMETER);
    ASSERT_NE(coll, 0u);
    EXPECT_EQ(VARN_MCA_GetChildHandle(ch, VARN_MCA_KIND_COLLECTION, VARN_MCA_KIND_PARAMETER), coll);
    int32_t n = 0;
    // A collection is read in two steps: field 0 gives the number of items, then field 1 fills an
    // array of handles. The array must be sized from the first answer, and the ASSERT on n also
    // keeps a negative count out of the cast to size_t.
    ASSERT_EQ(VARN_MCA_GetData(coll, VARN_MCA_DATA_COLLECTION, 1, &n), 0);
    ASSERT_GT(n, 30);
    std::vector<VARN_MCA_HANDLE> items(static_cast<size_t>(n));
    ASSERT_EQ(VARN_MCA_GetData(coll, VARN_MCA_DATA_COLLECTION, 2, items.data()), 0);
    bool sawThreshold = false;
    for (VARN_MCA_HANDLE h : items) {
        std::vector<char> code(static_cast<size_t>(PARAMINFO_NAME_MAXLEN));
        ASSERT_EQ(VARN_MCA_GetData(h, VARN_MCA_DATA_PARAMINFO, 2, code.data()), 0);
        // Closes the circle between the two ways to reach a parameter: the codename read from a
        // listed handle must lead back to that same handle. A duplicate codename on the channel
        // would break this for one of the two.
        EXPECT_EQ(VARN_MCA_GetChildHandleByName(ch, VARN_MCA_KIND_PARAMETER, code.data()), h);
        sawThreshold |= std::string(code.data()) == "PARAM_CH_THRESHOLD";
    }
    EXPECT_TRUE(sawThreshold);

    VARN_MCA_HANDLE chans = VARN_MCA_GetChildHandle(board, VARN_MCA_KIND_COLLECTION, VARN_MCA_KIND_CHANNEL);
    ASSERT_EQ(VARN_MCA_GetData(chans, VARN_MCA_DATA_COLLECTION, 1, &n), 0);
    ASSERT_EQ(n, 2);
    VARN_MCA_HANDLE two[2] = {};
    ASSERT_EQ(VARN_MCA_GetData(chans, VARN_MCA_DATA_COLLECTION, 2, two), 0);
    EXPECT_EQ(two[0], channel(0));
    EXPECT_EQ(two[1], channel(1));
}

TEST_F(Tree, BoardInformationFields)
{
    std::vector<char> model(static_cast<size_t>(MODEL_NAME_MAXLEN));
    int32_t channels = 0, hv = 0, traces = 0, monouts = 0, adc = 0;
    uint32_t serial = 0;
    uint16_t fwMajor = 0, fwMinor = 0, fwDate = 0;
    uint64_t period = 0;
    // Mask 0x1D15C5 sets bits 0, 2, 6, 7, 8, 10, 12, 16, 18, 19 and 20: eleven fields for eleven
    // pointers, in that order. Bit 2 is the channel count, bit 10 the serial and bit 16 the 64-bit
    // period. Changing the mask means changing the pointer list at the same place.
    ASSERT_EQ(VARN_MCA_GetData(board, VARN_MCA_DATA_BOARDINFO, 0x1D15C5, model.data(), &channels, &fwMajor, &fwMinor,
                               &fwDate, &serial, &hv, &period, &traces, &monouts, &adc),
              0);
    EXPECT_STREQ(model.data(), "QL1100");
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(serial, 4711u);
    EXPECT_EQ(hv, 2);
    EXPECT_EQ(period, 10000u);
    EXPECT_EQ(traces, 4);  // two analog, two digital
    EXPECT_EQ(monouts, 1);
    EXPECT_EQ(adc, 14);
    // The low byte 0x05 is the day, the next four bits 0xA are month 10, and the top four bits
    // hold 3 for 2019.
    EXPECT_EQ(fwDate, 0x3A05);  // 2019-10-05 packed
    // The device model's one-call read of thirteen fields.
    uint16_t v[6];
    uint32_t f11 = 0, f15 = 0;
    int32_t i11 = 0, i20 = 0;
    std::vector<char> server(static_cast<size_t>(LIB_VERSION_MAXLEN));
    (void)f11;
    // Mask 0x318DF9 sets bits 0, 3 to 8, 10, 11, 15, 16, 20 and 21. The six 16-bit variables take
    // bits 3 to 8, and the numbers in i11, f15 and i20 are the bits they receive.
    ASSERT_EQ(VARN_MCA_GetData(board, VARN_MCA_DATA_BOARDINFO, 0x318DF9, model.data(), &v[0], &v[1], &v[2], &v[3], &v[4],
                               &v[5], &serial, &i11, &f15, &period, &i20, server.data()),
              0);
    EXPECT_STREQ(server.data(), "3.2.1");
}

// A read either fills everything asked for or touches nothing. The buffers are filled with marker
// values first, so that a partial write would show.
TEST_F(Tree, ReadsCheckEveryFieldBeforeWritingAny)
{
    std::vector<char> model(static_cast<size_t>(MODEL_NAME_MAXLEN), 'x');
    int32_t channels = -7;
    // Field 1 does not exist: nothing is written.
    EXPECT_EQ(VARN_MCA_GetData(board, VARN_MCA_DATA_BOARDINFO, 0x7, model.data(), &channels, &channels),
              VARN_MCA_ERR_INVALID_DATATYPE);
    // Field 0 is valid and comes before the bad field 1, so a reader that wrote as it went through
    // the mask would already have replaced this x with the model name.
    EXPECT_EQ(model[0], 'x');
    EXPECT_EQ(channels, -7);
    // Three different refusals: a record type that a board does not have, a null pointer for a
    // field that was asked for, and a mask that asks for nothing. Only the null pointer counts as
    // a bad argument; the other two are reported as a bad data type.
    EXPECT_EQ(VARN_MCA_GetData(board, VARN_MCA_DATA_SPECTRUM, 1, model.data()), VARN_MCA_ERR_INVALID_DATATYPE);
    EXPECT_EQ(VARN_MCA_GetData(board, VARN_MCA_DATA_BOARDINFO, 4, nullptr), VARN_MCA_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(VARN_MCA_GetData(board, VARN_MCA_DATA_BOARDINFO, 0), VARN_MCA_ERR_INVALID_DATATYPE);
}

// Closing a board ends its whole subtree, and opening the device again gives new numbers. A handle
// kept from before the close can then never reach the wrong node by chance.
TEST_F(Tree, HandlesAreCheckedAndNeverReused)
{
    VARN_MCA_HANDLE ch = channel(0);
    VARN_MCA_HANDLE thr = param(ch, "PARAM_CH_THRESHOLD");
    int32_t k = 0;
    EXPECT_EQ(VARN_MCA_GetData(0xDEAD, VARN_MCA_DATA_HANDLEINFO, 1, &k), VARN_MCA_ERR_INVALID_HANDLE);
    EXPECT_EQ(VARN_MCA_GetData(0, VARN_MCA_DATA_HANDLEINFO, 1, &k), VARN_MCA_ERR_INVALID_HANDLE);
    EXPECT_EQ(VARN_MCA_SendCommand(0xDEAD, 1, 0, 0), VARN_MCA_ERR_INVALID_HANDLE);
    EXPECT_EQ(VARN_MCA_CloseDevice(ch), VARN_MCA_ERR_INVALID_HANDLE);  // not a board
    // The channel and the parameter were looked up before this close. Both must be refused
    // afterwards, and so must a second close of the board itself.
    EXPECT_EQ(VARN_MCA_CloseDevice(board), 0);
    EXPECT_EQ(VARN_MCA_GetData(ch, VARN_MCA_DATA_HANDLEINFO, 1, &k), VARN_MCA_ERR_INVALID_HANDLE);
    double v;
    EXPECT_EQ(VARN_MCA_GetData(thr, VARN_MCA_DATA_PARAMVALUE, 1, &v), VARN_MCA_ERR_INVALID_HANDLE);
    EXPECT_EQ(VARN_MCA_CloseDevice(board), VARN_MCA_ERR_INVALID_HANDLE);

    int32_t err = 0, index = -1;
    VARN_MCA_HANDLE again = VARN_MCA_OpenDevice(("eth://" + addressOf(4711)).c_str(), &err, &index);
    ASSERT_NE(again, 0u);
    EXPECT_NE(again, board);
    EXPECT_NE(VARN_MCA_GetChildHandle(again, VARN_MCA_KIND_CHANNEL, 0), ch);
    // Handles fit the signed 32-bit words of the device record.
    EXPECT_LT(again, 0x80000000u);
    // The device kept its settings while closed.
    EXPECT_EQ(set(VARN_MCA_GetChildHandle(again, VARN_MCA_KIND_CHANNEL, 0), "PARAM_CH_THRESHOLD", 321), 0);
}

// The error code separates a well-formed path with no device behind it, which is not found, from a
// path the library cannot use, which is a bad argument. In these failures the returned handle is
// 0.
TEST_F(Tree, OpenFailsCleanly)
{
    int32_t err = 0, index = 0;
    EXPECT_EQ(VARN_MCA_OpenDevice("eth://10.9.9.9", &err, &index), 0u);
    EXPECT_EQ(err, VARN_MCA_ERR_NOT_FOUND);
    EXPECT_EQ(VARN_MCA_OpenDevice("usb://1", &err, &index), 0u);
    EXPECT_EQ(err, VARN_MCA_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(VARN_MCA_OpenDevice(nullptr, &err, &index), 0u);
    // Opening twice gives the same board, open until closed as often.
    VARN_MCA_HANDLE b2 = VARN_MCA_OpenDevice(("eth://" + addressOf(4711)).c_str(), &err, &index);
    // SetUp opened the board once and this test opens it again, so it is held twice. The first
    // close leaves one holder and channel 0 can still be looked up; the second close releases the
    // board and the same lookup gives 0.
    EXPECT_EQ(b2, board);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(VARN_MCA_CloseDevice(board), 0);
    EXPECT_NE(channel(0), 0u);
    EXPECT_EQ(VARN_MCA_CloseDevice(board), 0);
    EXPECT_EQ(channel(0), 0u);
}

TEST_F(Tree, ParameterInformationForRangesAndLists)
{
    VARN_MCA_HANDLE trise = param(channel(0), "PARAM_CH_TRAP_TRISE");
    std::vector<char> name(static_cast<size_t>(PARAMINFO_NAME_MAXLEN)), code(name.size()), unit(name.size());
    int32_t flags = 0, exponent = 0, type = -1;
    double mn = -1, mx = -1, inc = -1;
    // Mask 0x6F is bits 0 to 3, 5 and 6. Bit 4 is left out, so the exponent pointer comes straight
    // after the unit.
    ASSERT_EQ(VARN_MCA_GetData(trise, VARN_MCA_DATA_PARAMINFO, 0x6F, name.data(), code.data(), &flags, unit.data(),
                               &exponent, &type),
              0);
    EXPECT_STREQ(code.data(), "PARAM_CH_TRAP_TRISE");
    EXPECT_STREQ(unit.data(), "s");
    // Unit s with exponent -9 means the parameter counts in nanoseconds: a value of 2400 is 2.4
    // microseconds.
    EXPECT_EQ(exponent, -9);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(flags & 0x18, 0x18);
    // Mask 0x380 is bits 7, 8 and 9: minimum, maximum and increment, read as doubles.
    ASSERT_EQ(VARN_MCA_GetData(trise, VARN_MCA_DATA_PARAMINFO, 0x380, &mn, &mx, &inc), 0);
    EXPECT_EQ(mn, 0);
    EXPECT_GT(mx, mn);
    EXPECT_GT(inc, 0);

    VARN_MCA_HANDLE pol = param(channel(0), "PARAM_CH_POLARITY");
    uint32_t count = 0;
    std::vector<double> numbers(static_cast<size_t>(PARAMINFO_LIST_MAXLEN));
    // The caller owns the text buffers. The read takes arrays of char pointers, so cp and lp must
    // point at one buffer per possible entry, up to the list maximum, because the count only
    // arrives with the same call. Resizing codes or labels afterwards would leave those pointers
    // dangling.
    std::vector<std::vector<char>> codes(static_cast<size_t>(PARAMINFO_LIST_MAXLEN), std::vector<char>(static_cast<size_t>(PARAMINFO_NAME_MAXLEN)));
    std::vector<std::vector<char>> labels = codes;
    std::vector<char*> cp, lp;
    for (size_t i = 0; i < codes.size(); ++i) {
        cp.push_back(codes[i].data());
        lp.push_back(labels[i].data());
    }
    // Mask 0x3C00 is bits 10 to 13: count, numbers, codenames and labels. Only the first count
    // entries of the arrays are checked.
    ASSERT_EQ(VARN_MCA_GetData(pol, VARN_MCA_DATA_PARAMINFO, 0x3C00, &count, numbers.data(), cp.data(), lp.data()), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(codes[0].data(), "POLARITY_POSITIVE");
    EXPECT_STREQ(codes[1].data(), "POLARITY_NEGATIVE");
    EXPECT_EQ(numbers[1], 1.0);

    // Value with codename and label; writing by codename.
    std::vector<char> vc(static_cast<size_t>(PARAMINFO_NAME_MAXLEN)), vl(vc.size());
    double v = -1;
    // Field 1 of the value record writes a list parameter by codename instead of by number. The
    // read with mask 7 then returns number, codename and label together, so all three can be
    // checked against one another. A codename from outside this parameter's list is out of range.
    ASSERT_EQ(VARN_MCA_SetData(pol, VARN_MCA_DATA_PARAMVALUE, 2, "POLARITY_NEGATIVE"), 0);
    ASSERT_EQ(VARN_MCA_GetData(pol, VARN_MCA_DATA_PARAMVALUE, 7, &v, vc.data(), vl.data()), 0);
    EXPECT_EQ(v, 1.0);
    EXPECT_STREQ(vc.data(), "POLARITY_NEGATIVE");
    EXPECT_STREQ(vl.data(), "Negative");
    EXPECT_EQ(VARN_MCA_SetData(pol, VARN_MCA_DATA_PARAMVALUE, 2, "TRUE"), VARN_MCA_ERR_OUT_OF_RANGE);
}

TEST_F(Tree, WritesAreCheckedAgainstRangeListAndRunState)
{
    VARN_MCA_HANDLE ch = channel(0);
    VARN_MCA_HANDLE spec = VARN_MCA_GetChildHandle(ch, VARN_MCA_KIND_SPECTRUM, 0);
    struct Case {
        VARN_MCA_HANDLE node;
        const char* code;
        double value;
        int32_t rc;
    };
    // The rows mix three kinds of refusal: outside a range, not a member of a list (gain 3 is
    // refused while 8 is taken), and read only. The order matters, since the accepted 500 comes
    // before the refused thresholds and must survive them, and the final 4096 bins are what the
    // ROI checks below build on.
    for (Case c : std::vector<Case>{{ch, "PARAM_CH_THRESHOLD", 500, 0},
                                    {ch, "PARAM_CH_THRESHOLD", -1, VARN_MCA_ERR_OUT_OF_RANGE},
                                    {ch, "PARAM_CH_THRESHOLD", 1e9, VARN_MCA_ERR_OUT_OF_RANGE},
                                    {ch, "PARAM_CH_ENERGY_COARSE_GAIN", 3, VARN_MCA_ERR_OUT_OF_RANGE},
                                    {ch, "PARAM_CH_ENERGY_COARSE_GAIN", 8, 0},
                                    {ch, "PARAM_CH_ICR_COUNTS", 1, VARN_MCA_ERR_NOT_PERMITTED},
                                    {spec, "PARAM_ENERGY_SPECTRUM_NBINS", 5000, VARN_MCA_ERR_OUT_OF_RANGE},
                                    {spec, "PARAM_ENERGY_SPECTRUM_NBINS", 4096, 0}}) {
        EXPECT_EQ(set(c.node, c.code, c.value), c.rc) << c.code << " " << c.value;
    }
    EXPECT_EQ(get(ch, "PARAM_CH_THRESHOLD"), 500);
    // 0.0 / 0.0 is NaN, which compares false with both limits. A range check written as below
    // minimum or above maximum would let it through, so it needs its own refusal.
    EXPECT_EQ(VARN_MCA_SetData(param(ch, "PARAM_CH_THRESHOLD"), VARN_MCA_DATA_PARAMVALUE, 1, 0.0 / 0.0),
              VARN_MCA_ERR_OUT_OF_RANGE);
    // The bin count moves the ROI bounds with it and cannot change while acquiring.
    VARN_MCA_HANDLE roi = VARN_MCA_GetChildHandle(spec, VARN_MCA_KIND_ROI, 0);
    // With 4096 bins the last one is number 4095. A bound of 4096 is therefore one past the end
    // and is refused.
    EXPECT_EQ(get(roi, "PARAM_ROI_HIGH"), 4095);
    EXPECT_EQ(set(roi, "PARAM_ROI_HIGH", 4096), VARN_MCA_ERR_OUT_OF_RANGE);
    ASSERT_EQ(VARN_MCA_SendCommand(ch, VARN_MCA_CMD_START, 0, 0), 0);
    EXPECT_EQ(set(spec, "PARAM_ENERGY_SPECTRUM_NBINS", 2048), VARN_MCA_ERR_NOT_PERMITTED);
    // The run state does not lock the whole channel: the live-time stop value may still change
    // during acquisition, while the bin count may not.
    EXPECT_EQ(set(ch, "PARAM_CH_STOP_MODE_LIVETIME", 1e9), 0);
    // Only channel 0 was started, and that is enough for the board's running flag to read 1.
    EXPECT_EQ(get(board, "PARAM_ACQRUNNING"), 1.0);
    EXPECT_EQ(get(ch, "PARAM_CH_ACQ_RUN"), 1.0);
}

TEST_F(Tree, StatusRegistersShowRunAndTimestampResets)
{
    // Input mask 1 passes the address and output mask 2 asks for the value. Reading can change the
    // register, so the expectations below call this once per step and their order is part of the
    // test.
    auto reg = [&](uint32_t a) {
        uint32_t v = 0xFFFFFFFF;
        EXPECT_EQ(VARN_MCA_SendCommand(board, VARN_MCA_CMD_REG_READ, 1, 2, a, &v), 0);
        return v;
    };
    EXPECT_EQ(reg(0x1088), 0u);
    ASSERT_EQ(VARN_MCA_SendCommand(channel(1), VARN_MCA_CMD_START, 0, 0), 0);
    // The two status registers lie 0x100 apart, 0x1088 for channel 0 and 0x1188 for channel 1.
    // Starting channel 1 must leave the first one at 0.
    EXPECT_EQ(reg(0x1088), 0u);
    EXPECT_EQ(reg(0x1188), 1u);
    VARN_SIM_TimestampReset(4711, 1);
    EXPECT_EQ(reg(0x1188), 0x281u);  // bits 0, 7 and 9
    // 0x281 is 0x200 + 0x80 + 0x01. The second read gives only 0x01, so bit 9 has gone along with
    // bit 7 and just the run bit remains.
    EXPECT_EQ(reg(0x1188), 1u);      // bit 7 clears on read
    VARN_SIM_TimestampReset(4711, 0);
    EXPECT_EQ(reg(0x1088), 0x80u);   // reset while stopped: bit 9 clear
    // Mask 3 passes address and value but no write mask, and the full value is then found in the
    // register.
    ASSERT_EQ(VARN_MCA_SendCommand(board, VARN_MCA_CMD_REG_WRITE, 3, 0, 0x2000u, 0xABCDu), 0);
    EXPECT_EQ(reg(0x2000), 0xABCDu);
    uint32_t v;
    // The address is given but the value is not asked for, and such a read is refused. The next
    // line has correct masks but a channel as its target: register access belongs to the board.
    EXPECT_EQ(VARN_MCA_SendCommand(board, VARN_MCA_CMD_REG_READ, 1, 0, 0x1088u, &v), VARN_MCA_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(VARN_MCA_SendCommand(channel(0), VARN_MCA_CMD_REG_READ, 1, 2, 0x1088u, &v), VARN_MCA_ERR_INVALID_COMMAND);
}

TEST_F(Tree, ConfigurationsSaveLoadListAndProtectTheFactoryOne)
{
    VARN_MCA_HANDLE ch = channel(0);
    // Returns the names of the saved configurations. Output mask 0xC is bits 2 and 3, the count
    // and the names, and since both arrive in one call a buffer must stand ready for each possible
    // entry. If the call fails, n stays -1 and the list comes back empty, which matches none of
    // the expected lists.
    auto list = [&] {
        int32_t n = -1;
        std::vector<std::vector<char>> buf(static_cast<size_t>(CONFIGSAVE_LIST_MAXLEN),
                                           std::vector<char>(static_cast<size_t>(CONFIGSAVE_FULLPATH_MAXLEN)));
        std::vector<char*> ptr;
        for (auto& b : buf)
            ptr.push_back(b.data());
        EXPECT_EQ(VARN_MCA_SendCommand(board, VARN_MCA_CMD_CONFIG_LIST, 0, 0xC, &n, ptr.data()), 0);
        std::vector<std::string> names;
        for (int32_t i = 0; i < n; ++i)
            names.push_back(buf[size_t(i)].data());
        return names;
    };
    EXPECT_EQ(list(), std::vector<std::string>{"__default"});
    ASSERT_EQ(set(ch, "PARAM_CH_THRESHOLD", 777), 0);
    ASSERT_EQ(VARN_MCA_SendCommand(board, VARN_MCA_CMD_CONFIG_SAVE, 1, 0, "Velotra_last"), 0);
    EXPECT_EQ(list(), (std::vector<std::string>{"__default", "Velotra_last"}));
    // Mask 0x11 is bits 0 and 4, the name and an integer. The load further down passes the name
    // alone and works as well.
    ASSERT_EQ(VARN_MCA_SendCommand(board, VARN_MCA_CMD_CONFIG_LOAD, 0x11, 0, "__default", 0), 0);
    // The factory configuration brings back the threshold of 100, and loading the saved one
    // returns 777. The value has to differ between the two, or a load that did nothing would pass.
    EXPECT_EQ(get(ch, "PARAM_CH_THRESHOLD"), 100);
    ASSERT_EQ(VARN_MCA_SendCommand(board, VARN_MCA_CMD_CONFIG_LOAD, 1, 0, "Velotra_last"), 0);
    EXPECT_EQ(get(ch, "PARAM_CH_THRESHOLD"), 777);
    // The factory configuration can be loaded but neither overwritten nor deleted. That refusal
    // has its own code, distinct from the one for a name that does not exist.
    EXPECT_EQ(VARN_MCA_SendCommand(board, VARN_MCA_CMD_CONFIG_SAVE, 1, 0, "__default"), VARN_MCA_ERR_NOT_PERMITTED);
    EXPECT_EQ(VARN_MCA_SendCommand(board, VARN_MCA_CMD_CONFIG_DELETE, 1, 0, "__default"), VARN_MCA_ERR_NOT_PERMITTED);
    EXPECT_EQ(VARN_MCA_SendCommand(board, VARN_MCA_CMD_CONFIG_DELETE, 1, 0, "nope"), VARN_MCA_ERR_NOT_FOUND);
    EXPECT_EQ(VARN_MCA_SendCommand(board, VARN_MCA_CMD_CONFIG_LOAD, 1, 0, "nope"), VARN_MCA_ERR_NOT_FOUND);
    ASSERT_EQ(VARN_MCA_SendCommand(board, VARN_MCA_CMD_CONFIG_DELETE, 1, 0, "Velotra_last"), 0);
    EXPECT_EQ(list(), std::vector<std::string>{"__default"});
    EXPECT_EQ(VARN_MCA_SendCommand(board, VARN_MCA_CMD_CONFIG_SAVE, 0, 0), 0);
}

TEST_F(Tree, ConfigurationTextRoundTripsAndBadTextChangesNothing)
{
    VARN_MCA_HANDLE ch = channel(1);
    ASSERT_EQ(set(ch, "PARAM_CH_TRAP_TRISE", 2400), 0);
    std::vector<char> buf(static_cast<size_t>(CONFIG_FILE_MAXLEN) + 1);
    int32_t len = 0;
    // For this command the single bit 0 covers two arguments, the text buffer and its length. The
    // write below does the same with the text and its size.
    ASSERT_EQ(VARN_MCA_SendCommand(board, VARN_MCA_CMD_CONFIG_TEXT, 0, 1, buf.data(), &len), 0);
    // The string is built from the returned length, not from a terminating zero.
    std::string text(buf.data(), size_t(len));
    // The prefix CH1: is the channel index, so the same codename can appear once per channel
    // without a clash.
    EXPECT_NE(text.find("CH1:PARAM_CH_TRAP_TRISE=2400\n"), std::string::npos);
    // The device's own entries from FacilityCode on, name=value.
    EXPECT_EQ(text.find(";Configuration of QL1100_4711\n$BEGIN\nModel=QL1100\nFacilityCode=SIM4711\nWorkingMode=ATTENDED\n"), 0u);
    EXPECT_NE(text.find("\nWD_request=host=localhost\n"), std::string::npos);
    EXPECT_NE(text.find("\nNROIs=1\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 5), "$END\n");
    // Moves the setting away from 2400 first, so that only a text that is really applied can bring
    // it back.
    ASSERT_EQ(set(ch, "PARAM_CH_TRAP_TRISE", 800), 0);
    ASSERT_EQ(VARN_MCA_SendCommand(board, VARN_MCA_CMD_CONFIG_TEXT, 1, 0, text.c_str(), int32_t(text.size())), 0);
    EXPECT_EQ(get(ch, "PARAM_CH_TRAP_TRISE"), 2400);

    // Each text opens with a valid TRISE of 1600, or a damaged form of it, and the setting must
    // still read 2400 afterwards. The faults are a value below the range, a channel 9 that does
    // not exist, no $END line, a comma in the number and no equals sign. Applying lines while
    // parsing would leave 1600 behind in the first three.
    for (std::string bad : {"CH1:PARAM_CH_TRAP_TRISE=1600\nCH1:PARAM_CH_THRESHOLD=-5\n$END\n",
                            "CH1:PARAM_CH_TRAP_TRISE=1600\nCH9:PARAM_CH_THRESHOLD=5\n$END\n",
                            "CH1:PARAM_CH_TRAP_TRISE=1600\n", "CH1:PARAM_CH_TRAP_TRISE=1,6\n$END\n",
                            "CH1:PARAM_CH_TRAP_TRISE 1600\n$END\n"}) {
        EXPECT_NE(VARN_MCA_SendCommand(board, VARN_MCA_CMD_CONFIG_TEXT, 1, 0, bad.c_str(), int32_t(bad.size())), 0)
            << bad;
        EXPECT_EQ(get(ch, "PARAM_CH_TRAP_TRISE"), 2400);
    }
    // Shows what the parser tolerates: Windows line ends, spaces around the equals sign, no header
    // or $BEGIN, and only some of the entries. The $END line is still there.
    std::string crlf = "WorkingMode = UNATTENDED\r\nCH1:PARAM_CH_TRAP_TRISE = 1600\r\n$END\r\n";
    EXPECT_EQ(VARN_MCA_SendCommand(board, VARN_MCA_CMD_CONFIG_TEXT, 1, 0, crlf.c_str(), int32_t(crlf.size())), 0);
    EXPECT_EQ(get(ch, "PARAM_CH_TRAP_TRISE"), 1600);
    ASSERT_EQ(VARN_MCA_SendCommand(board, VARN_MCA_CMD_CONFIG_TEXT, 0, 1, buf.data(), &len), 0);
    EXPECT_NE(std::string(buf.data(), size_t(len)).find("\nWorkingMode=UNATTENDED\n"), std::string::npos);
    EXPECT_EQ(VARN_MCA_SendCommand(board, VARN_MCA_CMD_CONFIG_TEXT, 0, 0), 0);  // support probe
}

TEST_F(Tree, DeviceClockFollowsVirtualTime)
{
    // 45 seconds after 23:59:30 is 00:00:15 on the next day, and since 2024 is a leap year that
    // day is 29 February. The date thus crosses midnight and tests the calendar at once.
    ASSERT_EQ(VARN_MCA_SendCommand(board, VARN_MCA_CMD_CLOCK, 1, 0, "2024-02-28T23:59:30"), 0);
    VARN_SIM_AdvanceTime(45);
    std::vector<char> out(static_cast<size_t>(DATETIME_MAXLEN));
    ASSERT_EQ(VARN_MCA_SendCommand(board, VARN_MCA_CMD_CLOCK, 0, 1, out.data()), 0);
    EXPECT_STREQ(out.data(), "2024-02-29T00:00:15");
    EXPECT_EQ(VARN_MCA_SendCommand(board, VARN_MCA_CMD_CLOCK, 1, 0, "yesterday"), VARN_MCA_ERR_BAD_FORMAT);
    // The run's start time comes from the device clock.
    VARN_MCA_HANDLE spec = VARN_MCA_GetChildHandle(channel(0), VARN_MCA_KIND_SPECTRUM, 0);
    ASSERT_EQ(VARN_MCA_SendCommand(channel(0), VARN_MCA_CMD_START, 0, 0), 0);
    ASSERT_EQ(VARN_MCA_GetData(spec, VARN_MCA_DATA_SPECTRUM, 1u << 12, out.data()), 0);
    // The start time equals the clock value read earlier because the virtual time has not been
    // advanced since. It also shows that the refused clock text left the clock alone.
    EXPECT_STREQ(out.data(), "2024-02-29T00:00:15");
}

TEST_F(Tree, HighVoltageRampsToItsSetValue)
{
    VARN_MCA_HANDLE hv = VARN_MCA_GetChildHandle(board, VARN_MCA_KIND_HVCHANNEL, 0);
    VARN_MCA_HANDLE range = VARN_MCA_GetChildHandle(hv, VARN_MCA_KIND_HVRANGE, 0);
    int32_t ranges = 0;
    ASSERT_EQ(VARN_MCA_GetData(hv, VARN_MCA_DATA_HVCHINFO, 1, &ranges), 0);
    EXPECT_EQ(ranges, 2);
    int32_t f21 = -1;
    std::vector<char> nm(static_cast<size_t>(HVRANGEINFO_NAME_MAXLEN)), desc(nm.size());
    // Mask 0xE00000 is bits 21, 22 and 23: an integer, the name and the description.
    ASSERT_EQ(VARN_MCA_GetData(range, VARN_MCA_DATA_HVRANGEINFO, 0xE00000, &f21, nm.data(), desc.data()), 0);
    EXPECT_EQ(f21, 0);
    EXPECT_STREQ(nm.data(), "HVRANGE_5KV");

    ASSERT_EQ(set(range, "PARAM_HVRANGE_VSET", 1000), 0);
    ASSERT_EQ(set(range, "PARAM_HVRANGE_RAMPUP", 50), 0);
    ASSERT_EQ(set(range, "PARAM_HVRANGE_RAMPDOWN", 100), 0);
    // 6000 V is above what the 5 kV range accepts. The set value stays at 1000, which is where the
    // ramp ends further down.
    EXPECT_EQ(set(range, "PARAM_HVRANGE_VSET", 6000), VARN_MCA_ERR_OUT_OF_RANGE);
    ASSERT_EQ(VARN_MCA_SendCommand(hv, VARN_MCA_CMD_HV_ON, 0, 0), 0);
    VARN_SIM_AdvanceTime(10);
    // 10 s at 50 V/s is 500 V, halfway to the set value. The status is a bit pattern: 1 for on, 2
    // for ramping up and 4 for ramping down, so 3 means on and still rising.
    EXPECT_NEAR(get(range, "PARAM_HVRANGE_VMON"), 500, 1e-9);
    EXPECT_EQ(get(hv, "PARAM_HVCH_STATUS"), 3);  // on, ramping up
    // The active range cannot be switched while the channel is on.
    EXPECT_EQ(set(hv, "PARAM_HVCH_ACTIVE_RANGE", 1), VARN_MCA_ERR_NOT_PERMITTED);
    VARN_SIM_AdvanceTime(20);
    // Another 20 s would add 1000 V and reach 1500, but the ramp stops at the set value. The
    // ramping bit clears and the status falls to 1.
    EXPECT_NEAR(get(range, "PARAM_HVRANGE_VMON"), 1000, 1e-9);
    EXPECT_EQ(get(hv, "PARAM_HVCH_STATUS"), 1);
    ASSERT_EQ(VARN_MCA_SendCommand(hv, VARN_MCA_CMD_HV_OFF, 0, 0), 0);
    VARN_SIM_AdvanceTime(5);
    // Switching off does not drop the voltage at once. It falls at the ramp-down rate: 5 s at 100
    // V/s takes 1000 down to 500.
    EXPECT_NEAR(get(range, "PARAM_HVRANGE_VMON"), 500, 1e-9);
    EXPECT_EQ(get(hv, "PARAM_HVCH_STATUS"), 4);  // off, ramping down
    VARN_SIM_AdvanceTime(60);
    // The 500 V left need 5 s, so 60 s is far more than enough and shows that the ramp ends at
    // zero and does not go negative.
    EXPECT_EQ(get(range, "PARAM_HVRANGE_VMON"), 0);
    EXPECT_EQ(get(hv, "PARAM_HVCH_STATUS"), 0);
    EXPECT_EQ(VARN_MCA_SendCommand(channel(0), VARN_MCA_CMD_HV_ON, 0, 0), VARN_MCA_ERR_INVALID_COMMAND);
}

TEST_F(Tree, DiscoveryListsTheReachableDevices)
{
    VARN_SIM_DeviceConfig c;
    VARN_SIM_DefaultDeviceConfig(&c);
    c.serial = 65;
    c.channels = 4;
    std::strcpy(c.model, "QR8831");
    ASSERT_EQ(VARN_SIM_AddDevice(&c), 0);
    // The same serial cannot be added twice. A second address for a device goes through AddListing
    // instead, which in turn refuses a serial it does not know.
    EXPECT_EQ(VARN_SIM_AddDevice(&c), VARN_MCA_ERR_BUSY);
    // 4711 listed twice at its own address, 65 at a second address too.
    ASSERT_EQ(VARN_SIM_AddListing(4711, "172.24.73.158"), 0);
    ASSERT_EQ(VARN_SIM_AddListing(65, "10.0.0.9"), 0);
    EXPECT_EQ(VARN_SIM_AddListing(99, "10.0.0.9"), VARN_MCA_ERR_NOT_FOUND);
    VARN_MCA_HANDLE root = VARN_MCA_GetChildHandle(0, VARN_MCA_KIND_ROOT, 0);
    // Writing field 0 on the root comes before the results are read. The cast to int32_t spells
    // out the type the variadic call expects.
    ASSERT_EQ(VARN_MCA_SetData(root, VARN_MCA_DATA_DISCOVERY, 1, int32_t(3000)), 0);
    const size_t n = static_cast<size_t>(DISCOVERY_LIST_MAXLEN);
    int32_t count = 0;
    std::vector<int32_t> ids(n), channels(n);
    std::vector<std::vector<char>> models(n, std::vector<char>(static_cast<size_t>(DISCOVERY_NAME_MAXLEN)));
    auto addrs = models;
    std::vector<char*> mp, ap;
    for (size_t i = 0; i < n; ++i) {
        mp.push_back(models[i].data());
        ap.push_back(addrs[i].data());
    }
    // Fields 1 to 5 in order: count, models, serials, addresses, channels.
    ASSERT_EQ(VARN_MCA_GetData(root, VARN_MCA_DATA_DISCOVERY, 0x3E, &count, mp.data(), ids.data(), ap.data(),
                               channels.data()),
              0);
    struct Row {
        const char* model;
        int32_t serial;
        const char* address;
        int32_t channels;
    };
    // Rows come grouped by device in the order the devices were added, a device's own address
    // before its extra listings. Repeats are kept, so a user of the list has to remove duplicates.
    // Both own addresses fit one pattern: 4711 is 73 * 64 + 39 and ends in 73 and 39 * 4 + 2 =
    // 158, while 65 is 64 + 1 and ends in 1 and 6.
    const Row want[] = {{"QL1100", 4711, "172.24.73.158", 2},
                        {"QL1100", 4711, "172.24.73.158", 2},
                        {"QR8831", 65, "172.24.1.6", 4},
                        {"QR8831", 65, "10.0.0.9", 4}};
    ASSERT_EQ(count, 4);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(models[i].data(), want[i].model);
        EXPECT_EQ(ids[i], want[i].serial);
        EXPECT_STREQ(addrs[i].data(), want[i].address);
        EXPECT_EQ(channels[i], want[i].channels);
    }
    // Losing the link to 65 removes both of its rows, leaving the two of 4711. The count follows
    // without another write to the discovery record.
    VARN_SIM_SetLinkLost(65, VARN_MCA_ERR_COMMUNICATION);
    ASSERT_EQ(VARN_MCA_GetData(root, VARN_MCA_DATA_DISCOVERY, 2, &count), 0);
    EXPECT_EQ(count, 2);
}

TEST_F(Tree, OpeningByEitherAddressAndPort)
{
    VARN_SIM_DeviceConfig c;
    VARN_SIM_DefaultDeviceConfig(&c);
    c.serial = 65;
    c.port = 8000;
    ASSERT_EQ(VARN_SIM_AddDevice(&c), 0);
    ASSERT_EQ(VARN_SIM_AddListing(65, "10.0.0.9"), 0);
    struct Case {
        const char* path;
        bool opens;
        int32_t code;
    };
    // The device listens on port 8000. Leaving the port out still finds it, but naming another
    // port does not. An empty port, letters after the digits and 70000, which is above the 16-bit
    // limit of 65535, are malformed paths and not missing devices.
    const Case cases[] = {
        {"eth://172.24.1.6:8000", true, 0},  {"eth://10.0.0.9:8000", true, 0},
        {"eth://172.24.1.6", true, 0},       {"eth://172.24.1.6:56342", false, VARN_MCA_ERR_NOT_FOUND},
        {"eth://172.24.1.6:", false, VARN_MCA_ERR_INVALID_ARGUMENT},
        {"eth://172.24.1.6:80x", false, VARN_MCA_ERR_INVALID_ARGUMENT},
        {"eth://172.24.1.6:70000", false, VARN_MCA_ERR_INVALID_ARGUMENT},
        {"eth://172.24.73.158:56342", true, 0},  // the default device at the default port
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        int32_t code = -1, index = -1;
        VARN_MCA_HANDLE b = VARN_MCA_OpenDevice(k.path, &code, &index);
        EXPECT_EQ(b != 0, k.opens);
        EXPECT_EQ(code, k.code);
        if (b) {
            // The last path opens the board the fixture already holds, so this close only gives
            // back the extra opening.
            EXPECT_EQ(VARN_MCA_CloseDevice(b), 0);
        }
    }
}

TEST_F(Tree, InjectedFailuresAndLostLinks)
{
    VARN_MCA_HANDLE ch = channel(0);
    double v = 0;
    // The last three arguments are the code to return, how many matching calls to let through
    // first, and how many to fail. With 1 and 2, the value reads below give 0, -9, -9 and 0. The
    // parameter information read in between is of another type and does not use up a count.
    VARN_SIM_InjectFailure(VARN_SIM_OP_GETDATA, VARN_MCA_DATA_PARAMVALUE, -9, 1, 2);
    VARN_MCA_HANDLE thr = param(ch, "PARAM_CH_THRESHOLD");
    EXPECT_EQ(VARN_MCA_GetData(thr, VARN_MCA_DATA_PARAMVALUE, 1, &v), 0);   // skipped
    EXPECT_EQ(VARN_MCA_GetData(thr, VARN_MCA_DATA_PARAMINFO, 1u << 7, &v), 0);  // other type
    EXPECT_EQ(VARN_MCA_GetData(thr, VARN_MCA_DATA_PARAMVALUE, 1, &v), -9);
    EXPECT_EQ(VARN_MCA_GetData(thr, VARN_MCA_DATA_PARAMVALUE, 1, &v), -9);
    EXPECT_EQ(VARN_MCA_GetData(thr, VARN_MCA_DATA_PARAMVALUE, 1, &v), 0);   // used up
    // A count of -1 does not run out: start keeps failing until ClearFailures, while stop is not
    // affected.
    VARN_SIM_InjectFailure(VARN_SIM_OP_COMMAND, VARN_MCA_CMD_START, -12, 0, -1);
    EXPECT_EQ(VARN_MCA_SendCommand(ch, VARN_MCA_CMD_START, 0, 0), -12);
    EXPECT_EQ(VARN_MCA_SendCommand(ch, VARN_MCA_CMD_START, 0, 0), -12);
    EXPECT_EQ(VARN_MCA_SendCommand(ch, VARN_MCA_CMD_STOP, 0, 0), 0);
    VARN_SIM_InjectFailure(VARN_SIM_OP_GETCHILDBYNAME, -1, -1, 0, 1);
    // A lookup has no error code to return, so the injected failure shows as handle 0, just like a
    // name that does not exist.
    EXPECT_EQ(param(ch, "PARAM_CH_THRESHOLD"), 0u);
    VARN_SIM_ClearFailures();
    EXPECT_EQ(VARN_MCA_SendCommand(ch, VARN_MCA_CMD_START, 0, 0), 0);

    // A lost link makes reads, commands and new openings fail with the chosen code. The handles
    // stay valid, and the old threshold handle reads again once the link is restored with 0.
    for (int32_t code : {VARN_MCA_ERR_COMMUNICATION, VARN_MCA_ERR_TIMEOUT}) {
        ASSERT_EQ(VARN_SIM_SetLinkLost(4711, code), 0);
        EXPECT_EQ(VARN_MCA_GetData(thr, VARN_MCA_DATA_PARAMVALUE, 1, &v), code);
        EXPECT_EQ(VARN_MCA_SendCommand(ch, VARN_MCA_CMD_STOP, 0, 0), code);
        EXPECT_NE(channel(1), 0u);  // lookups stay local
        int32_t err = 0, index = 0;
        EXPECT_EQ(VARN_MCA_OpenDevice(("eth://" + addressOf(4711)).c_str(), &err, &index), 0u);
        EXPECT_EQ(err, code);
    }
    // Only certain codes may stand for a lost link; -3 is refused.
    EXPECT_EQ(VARN_SIM_SetLinkLost(4711, -3), VARN_MCA_ERR_OUT_OF_RANGE);
    ASSERT_EQ(VARN_SIM_SetLinkLost(4711, 0), 0);
    EXPECT_EQ(VARN_MCA_GetData(thr, VARN_MCA_DATA_PARAMVALUE, 1, &v), 0);
    // This test alone makes eight such calls: five around the injected failure, two in the loop
    // and one after the link returns. The bound is loose on purpose.
    EXPECT_GT(VARN_SIM_CallCount(VARN_SIM_OP_GETDATA), 5);
}

TEST_F(Tree, SpectrumRecordFieldsAndRoiCount)
{
    VARN_MCA_HANDLE spec = VARN_MCA_GetChildHandle(channel(0), VARN_MCA_KIND_SPECTRUM, 0);
    int32_t rois = 0;
    ASSERT_EQ(VARN_MCA_GetData(spec, VARN_MCA_DATA_SPECTRUM, 128, &rois), 0);
    EXPECT_EQ(rois, 1);
    // Field 7, mask 128, is the number of ROIs, and writing it creates or removes nodes. With 3 of
    // them index 2 exists; going back to 1 ends that node together with its parameters and its
    // collection.
    ASSERT_EQ(VARN_MCA_SetData(spec, VARN_MCA_DATA_SPECTRUM, 128, int32_t(3)), 0);
    VARN_MCA_HANDLE roi2 = VARN_MCA_GetChildHandle(spec, VARN_MCA_KIND_ROI, 2);
    ASSERT_NE(roi2, 0u);
    EXPECT_EQ(set(roi2, "PARAM_ROI_HIGH", 10), 0);
    VARN_MCA_HANDLE roi2Params = VARN_MCA_GetChildHandle(roi2, VARN_MCA_KIND_COLLECTION, VARN_MCA_KIND_PARAMETER);
    ASSERT_NE(roi2Params, 0u);
    ASSERT_EQ(VARN_MCA_SetData(spec, VARN_MCA_DATA_SPECTRUM, 128, int32_t(1)), 0);
    double v;
    EXPECT_EQ(VARN_MCA_GetData(param(roi2, "PARAM_ROI_HIGH"), VARN_MCA_DATA_PARAMVALUE, 1, &v), VARN_MCA_ERR_INVALID_HANDLE);
    int32_t count = 0;
    // This collection handle was taken while the ROI existed. It must be refused now instead of
    // listing parameters that are gone.
    EXPECT_EQ(VARN_MCA_GetData(roi2Params, VARN_MCA_DATA_COLLECTION, 1, &count), VARN_MCA_ERR_INVALID_HANDLE);
    EXPECT_EQ(VARN_MCA_SetData(spec, VARN_MCA_DATA_SPECTRUM, 128, int32_t(9)), VARN_MCA_ERR_OUT_OF_RANGE);
    // Arguments follow the bit numbers, not the order in which the mask is written: the integer
    // for bit 10 comes first, then the text for bit 11.
    ASSERT_EQ(VARN_MCA_SetData(spec, VARN_MCA_DATA_SPECTRUM, (1u << 11) | (1u << 10), uint32_t(1), "S-17"), 0);
    std::vector<char> id(static_cast<size_t>(SAMPLEID_MAXLEN));
    uint32_t gstab = 0;
    ASSERT_EQ(VARN_MCA_GetData(spec, VARN_MCA_DATA_SPECTRUM, (1u << 11) | (1u << 10), &gstab, id.data()), 0);
    EXPECT_STREQ(id.data(), "S-17");
    EXPECT_EQ(gstab, 1u);
    // Field 1 cannot be written. The 100 characters tried next are too long for the sample name
    // and are refused, not cut short.
    EXPECT_EQ(VARN_MCA_SetData(spec, VARN_MCA_DATA_SPECTRUM, 2, uint64_t(5)), VARN_MCA_ERR_NOT_PERMITTED);
    EXPECT_EQ(VARN_MCA_SetData(spec, VARN_MCA_DATA_SPECTRUM, 1u << 11, std::string(100, 'x').c_str()),
              VARN_MCA_ERR_OUT_OF_RANGE);
    EXPECT_EQ(VARN_MCA_CloseDevice(board), 0);  // with the dropped ROI's handles gone cleanly
}

// Every command on its own kind of handle with a mask bit it does not take,
// and on a handle of another kind; numbers that name no command.
TEST_F(Tree, EveryCommandChecksItsTargetAndItsMasks)
{
    VARN_MCA_HANDLE ch = channel(0);
    VARN_MCA_HANDLE spec = VARN_MCA_GetChildHandle(ch, VARN_MCA_KIND_SPECTRUM, 0);
    VARN_MCA_HANDLE mcs = VARN_MCA_GetChildHandle(ch, VARN_MCA_KIND_MCS, 0);
    VARN_MCA_HANDLE hv = VARN_MCA_GetChildHandle(board, VARN_MCA_KIND_HVCHANNEL, 0);
    VARN_MCA_HANDLE dt = VARN_MCA_GetChildHandle(board, VARN_MCA_KIND_DTSPECTRUM, 0);
    // Pairs a command with a handle it accepts and one it does not, so the two checks can be tried
    // separately.
    struct Case {
        int32_t cmd;
        VARN_MCA_HANDLE own, other;
        uint64_t extra;  // an input the command does not take
    };
    const Case cases[] = {
        {VARN_MCA_CMD_START, ch, hv, 1},
        {VARN_MCA_CMD_STOP, board, hv, 1},
        {VARN_MCA_CMD_CLEAR, spec, hv, 1},
        {VARN_MCA_CMD_REG_READ, board, ch, 4},
        {VARN_MCA_CMD_REG_WRITE, board, ch, 4},
        {VARN_MCA_CMD_CONFIG_SAVE, board, ch, 0x20},
        {VARN_MCA_CMD_CONFIG_LOAD, board, ch, 0x20},
        {VARN_MCA_CMD_CONFIG_LIST, board, ch, 0x20},
        {VARN_MCA_CMD_CONFIG_DELETE, board, ch, 0x20},
        {VARN_MCA_CMD_AUTOSET_START, ch, board, 8},
        {VARN_MCA_CMD_AUTOSET_STOP, ch, board, 8},
        {VARN_MCA_CMD_HV_ON, hv, ch, 1},
        {VARN_MCA_CMD_HV_OFF, hv, ch, 1},
        {VARN_MCA_CMD_SWEEP, mcs, ch, 1},
        {VARN_MCA_CMD_CLEAR_MCS, mcs, ch, 1},
        {VARN_MCA_CMD_GSTAB_RESET, spec, ch, 1},
        {VARN_MCA_CMD_CLEAR_DT, dt, ch, 1},
        {VARN_MCA_CMD_SAMPLE_ADVANCE, ch, board, 1},
        {VARN_MCA_CMD_CLOCK, board, ch, 2},
        {VARN_MCA_CMD_CONFIG_TEXT, board, ch, 2},
    };
    for (const Case& c : cases) {
        // The target is right here, so only the extra mask bit can cause the refusal. The second
        // call turns this round, with empty masks and the wrong kind of handle, and must give the
        // other error code.
        EXPECT_EQ(VARN_MCA_SendCommand(c.own, c.cmd, c.extra, 0, int32_t(1), int32_t(1)), VARN_MCA_ERR_INVALID_ARGUMENT)
            << c.cmd;
        EXPECT_EQ(VARN_MCA_SendCommand(c.other, c.cmd, 0, 0), VARN_MCA_ERR_INVALID_COMMAND) << c.cmd;
    }
    // The counterpart to the refusals: the same command with the right target and empty masks
    // succeeds.
    EXPECT_EQ(VARN_MCA_SendCommand(spec, VARN_MCA_CMD_GSTAB_RESET, 0, 0), VARN_MCA_OK);
    // Some of these numbers lie between valid commands, so a simple check against a lowest and a
    // highest number would not be enough.
    for (int32_t cmd : {0, 6, 15, 21, 24, 99, -1}) {
        EXPECT_EQ(VARN_MCA_SendCommand(board, cmd, 0, 0), VARN_MCA_ERR_INVALID_COMMAND) << cmd;
        EXPECT_EQ(VARN_MCA_SendCommand(ch, cmd, 0, 0), VARN_MCA_ERR_INVALID_COMMAND) << cmd;
    }
}

TEST_F(Tree, SignalToolsAnswer)
{
    VARN_MCA_HANDLE ch = channel(0);
    // Autoset: running, then found after its search (test_autoset.cpp has
    // what it finds); the setting stays until someone takes the value.
    const double threshold = get(ch, "PARAM_CH_THRESHOLD");
    // Mask 2 selects the threshold search alone. It runs in virtual time, so it stays in the
    // running state until the clock is moved on by 3 s.
    ASSERT_EQ(VARN_MCA_SendCommand(ch, VARN_MCA_CMD_AUTOSET_START, 2, 0, int32_t(1)), 0);
    EXPECT_EQ(get(ch, "PARAM_AUTOSET_THR_RUNNING"), 1);
    VARN_SIM_AdvanceTime(3);
    EXPECT_EQ(get(ch, "PARAM_AUTOSET_THR_RUNNING"), 0);
    EXPECT_EQ(get(ch, "PARAM_AUTOSET_THR_FOUND"), 1);
    EXPECT_EQ(get(ch, "PARAM_CH_THRESHOLD"), threshold);
    ASSERT_EQ(VARN_MCA_SendCommand(ch, VARN_MCA_CMD_AUTOSET_START, 7, 0, 1, 1, 1), 0);
    // No virtual time passes between start and stop, so the three searches cannot have finished
    // and the tau search must report that it was stopped.
    ASSERT_EQ(VARN_MCA_SendCommand(ch, VARN_MCA_CMD_AUTOSET_STOP, 7, 0, 1, 1, 1), 0);
    EXPECT_EQ(get(ch, "PARAM_AUTOSET_TAU_STOPPED"), 1);
    EXPECT_EQ(VARN_MCA_SendCommand(ch, VARN_MCA_CMD_AUTOSET_START, 8, 0, 1), VARN_MCA_ERR_INVALID_ARGUMENT);
    // Sample changer: not ready for a while after an advance.
    ASSERT_EQ(VARN_MCA_SendCommand(ch, VARN_MCA_CMD_SAMPLE_ADVANCE, 0, 0), 0);
    EXPECT_EQ(get(ch, "PARAM_CH_SAMPLE_READY"), 0);
    VARN_SIM_AdvanceTime(4);
    EXPECT_EQ(get(ch, "PARAM_CH_SAMPLE_READY"), 1);
    // Waveforms: four buffers, the baseline at half the 14-bit range.
    size_t n = static_cast<size_t>(WAVEFORM_MAXLEN);
    std::vector<int16_t> a1(n), a2(n);
    std::vector<uint8_t> d1(n), d2(n);
    // Mask 15 asks for four buffers: two analog ones of 16-bit samples, then two digital ones of
    // bytes. Half of the 14-bit range is 16384 / 2 = 8192.
    ASSERT_EQ(VARN_MCA_GetData(ch, VARN_MCA_DATA_WAVEFORMS, 15, a1.data(), a2.data(), d1.data(), d2.data()), 0);
    EXPECT_NEAR(a1[0], 8192, 20);
    // Time-difference spectrum: fills while both channels run, clears.
    VARN_MCA_HANDLE dt = VARN_MCA_GetChildHandle(board, VARN_MCA_KIND_DTSPECTRUM, 0);
    ASSERT_EQ(VARN_MCA_SetData(dt, VARN_MCA_DATA_DTSPECTRUM, 4, uint32_t(1)), 0);
    ASSERT_EQ(VARN_MCA_SendCommand(board, VARN_MCA_CMD_START, 0, 0), 0);
    VARN_SIM_AdvanceTime(5);
    uint64_t entries = 0;
    ASSERT_EQ(VARN_MCA_GetData(dt, VARN_MCA_DATA_DTSPECTRUM, 2, &entries), 0);
    EXPECT_GT(entries, 0u);
    ASSERT_EQ(VARN_MCA_SendCommand(dt, VARN_MCA_CMD_CLEAR_DT, 0, 0), 0);
    // The channels are still running, yet the count is exactly 0, because nothing new is collected
    // until the virtual time moves again.
    ASSERT_EQ(VARN_MCA_GetData(dt, VARN_MCA_DATA_DTSPECTRUM, 2, &entries), 0);
    EXPECT_EQ(entries, 0u);
    EXPECT_EQ(VARN_MCA_SetData(dt, VARN_MCA_DATA_DTSPECTRUM, 8, uint32_t(5)), VARN_MCA_ERR_OUT_OF_RANGE);
}

}  // namespace
