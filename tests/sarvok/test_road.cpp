// The whole road through Sarvok: discover, open, parameters, start, poll,
// read, stop, clear, close, with the callbacks each step fires.
#include "support_sarvok.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

using namespace sarvoktest;

namespace {

class Road : public SarvokTest {
protected:
    // Takes d out of opened, the list to which tests add the records they open themselves. A test
    // that closes a record itself calls this first, so that the list does not keep a pointer to a
    // closed record.
    void forget(DeviceHandle* d) { opened.erase(std::remove(opened.begin(), opened.end(), d), opened.end()); }
};

// The steps form one sequence and lean on each other: the 10 s preset set early ends the run
// later, and the callback counts add up in fired until it is cleared just before the close.
TEST_F(Road, DiscoverOpenConfigureAcquireReadStopClearClose)
{
    // Discovery writes the list into the home folder.
    ASSERT_EQ(FindDevices(0), 1);
    EXPECT_EQ(readFile(home + "/.Dfound"), "0 4711 QL1100\n");
    int32_t timeout = 0;
    ASSERT_EQ(VARN_MCA_GetData(VARN_MCA_GetChildHandle(0, 0, 0), VARN_MCA_DATA_DISCOVERY, 1, &timeout), 0);
    EXPECT_EQ(timeout, 2000);  // FindDevices writes 2000, not its 3000

    char name[255], model[255], id[255];
    int address = 0;
    ASSERT_EQ(GetDeviceInfo(0, name, 255, model, 255, id, 255, &address), 0);
    EXPECT_STREQ(name, "QL1100");
    EXPECT_STREQ(model, "Tridel");
    EXPECT_STREQ(id, "4711");
    // The address is the serial number plus 1000: 4711 + 1000 = 5711. OpenDeviceEx takes it in
    // this form, and the record then shows 4711 as its deviceNumber.
    EXPECT_EQ(address, 5711);

    DeviceHandle* d = nullptr;
    ASSERT_EQ(OpenDeviceEx(addressOf(kSerial).c_str(), address, &d, 2000), 0);
    // Listed before the checks, because a failing ASSERT leaves the test at once and the fixture
    // would not know the record.
    opened.push_back(d);
    ASSERT_NE(d, nullptr);
    // Callback ids as these tests see them: 0 for an open, 1 for a close, 2 for a start or a poll
    // that finds the run going, 3 for a stop or a poll that finds it ended, 4 for an open that
    // fails. ASSERT, because fired[0] is read next.
    ASSERT_EQ(firedCount(0), 1);
    EXPECT_EQ(fired[0].record, d);
    EXPECT_NE(d->channelHandle, 0);
    EXPECT_EQ(d->clearEnabled, 1);
    EXPECT_EQ(d->openedByAddress, 1);
    EXPECT_EQ(d->deviceNumber, 4711);
    EXPECT_EQ(d->mcsMode, 0);

    // Parameters: identity texts and the preset time.
    char text[64];
    ASSERT_EQ(GetParam(d, 0, text, 64), 0);
    EXPECT_STREQ(text, "Tridel");
    ASSERT_EQ(GetParam(d, 1, text, 64), 0);
    EXPECT_STREQ(text, "4711");
    ASSERT_EQ(GetParam(d, 2, text, 64), 0);
    EXPECT_STREQ(text, "V1.4.0");
    ASSERT_EQ(GetParam(d, 3, text, 64), 0);
    EXPECT_STREQ(text, "2019105");  // field 8 = 0x3A05
    ASSERT_EQ(GetParam(d, 4, text, 64), 0);
    EXPECT_STREQ(text, "20180101");
    int bins = 0;
    ASSERT_EQ(GetParam(d, 6, &bins, 4), 0);
    EXPECT_EQ(bins, 8192);
    float preset = 10.0f;
    ASSERT_EQ(SetParam(d, 9, &preset, 4), 0);
    EXPECT_EQ(d->presetsChanged, 1);
    float back = 0;
    ASSERT_EQ(GetParam(d, 9, &back, 4), 0);
    EXPECT_FLOAT_EQ(back, 10.0f);
    int flags = 0;
    ASSERT_EQ(GetParam(d, 30, &flags, 4), 0);
    EXPECT_EQ(flags, 3);

    // The view clears twice before a run.
    ASSERT_EQ(ClearAll(d), 0);
    ASSERT_EQ(ClearAll(d), 0);
    // Each ClearAll flips the toggle, so the pair takes it from 0 to 1 and back to 0. Left at 1,
    // it changes what a board-level status poll answers (see
    // BoardLevelRunsTheBoardAndCountsTimestampResets).
    EXPECT_EQ(d->clearToggle, 0);

    // Set by hand to show that a start resets it; while it is set, a poll can report 1 for a run
    // that has been stopped.
    d->stopPending = 1;
    ASSERT_EQ(StartAcquisition(d), 0);
    EXPECT_EQ(d->stopPending, 0);
    EXPECT_EQ(firedCount(2), 1);
    int status = -1;
    ASSERT_EQ(GetAcquisitionStatus(d, &status), 0);
    EXPECT_EQ(status, 1);
    // The poll fires callback 2 itself when it finds the run going, so the count goes from 1 to 2
    // without a second start.
    EXPECT_EQ(firedCount(2), 2);

    VARN_SIM_AdvanceTime(4.0);
    // Filled with ones so that an element the read left alone differs from one it set to zero. The
    // buffer must be longer than the 8192 bins for the check of counts[8192].
    std::vector<uint32_t> counts(SARVOK_SPECTRUM_MAXBINS, 0xFFFFFFFFu);
    float real = 0, live = 0;
    ASSERT_EQ(ReadSpectrum(d, counts.data(), &bins, &real, &live), 0);
    EXPECT_EQ(bins, 8192);
    EXPECT_FLOAT_EQ(real, 4.0f);
    EXPECT_LT(live, real);
    // Dead time makes the live time shorter than the real time, here by less than a tenth: between
    // 3.6 and 4.0 s.
    EXPECT_GT(live, 0.9f * real);
    // accumulate adds in the type of its start value, so the uint64_t keeps the sum from being
    // made in int.
    uint64_t sum = std::accumulate(counts.begin(), counts.begin() + bins, uint64_t(0));
    EXPECT_GT(sum, 1000u);
    EXPECT_EQ(counts[8192], 0xFFFFFFFFu);  // nothing past the bins
    int reached = 0;
    ASSERT_EQ(GetParam(d, 29, &reached, 4), 0);  // no counts preset: ROI counts
    EXPECT_GT(reached, 0);

    // The 10 s real-time preset ends the run; the next poll sees it.
    VARN_SIM_AdvanceTime(30.0);
    ASSERT_EQ(GetAcquisitionStatus(d, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(firedCount(3), 1);
    ASSERT_EQ(ReadSpectrum(d, counts.data(), &bins, &real, &live), 0);
    // 4 + 30 = 34 s have passed in the simulation, but the real time stands still at the preset of
    // 10 s.
    EXPECT_FLOAT_EQ(real, 10.0f);
    ASSERT_EQ(GetParam(d, 252, text, 32), 0);
    EXPECT_EQ(std::strlen(text), 19u);  // "YYYY-MM-DDTHH:MM:SS"

    ASSERT_EQ(StopAcquisition(d), 0);
    // The poll that saw the end fired callback 3 once; an explicit stop fires it again although
    // the run was already over.
    EXPECT_EQ(firedCount(3), 2);
    ASSERT_EQ(ClearMemory(d), 0);
    ASSERT_EQ(ReadSpectrum(d, counts.data(), &bins, &real, &live), 0);
    EXPECT_EQ(std::accumulate(counts.begin(), counts.begin() + bins, uint64_t(0)), 0u);
    EXPECT_EQ(real, 0.0f);

    // Emptied so that the close event is the one entry left to look at, at index 0.
    fired.clear();
    forget(d);
    ASSERT_EQ(CloseDevice(d), 0);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].id, 1);
    EXPECT_EQ(fired[0].record, d);
    EXPECT_EQ(firedCount(4), 0);
}

TEST_F(Road, StaleConnectionAndLowIndexOpenNothing)
{
    // A marker address that is not dereferenced: still finding it in out shows that a failed open
    // leaves the caller's pointer alone.
    DeviceHandle* keep = reinterpret_cast<DeviceHandle*>(0x1);
    DeviceHandle* out = keep;
    EXPECT_EQ(OpenDeviceEx(addressOf(kSerial).c_str(), 3, &out, 2000), -8);
    ASSERT_EQ(firedCount(4), 1);
    EXPECT_EQ(fired[0].record, nullptr);
    // Index 999 used to return 0 without a record; the caller could not
    // tell.  It now fails like any other open that makes no record.
    EXPECT_EQ(OpenDeviceEx(addressOf(kSerial).c_str(), 999, &out, 2000), -8);
    EXPECT_EQ(out, keep);
    EXPECT_EQ(firedCount(0), 0);
    // Still 1 from the open with index 3: the refusal of index 999 fires no callback.
    EXPECT_EQ(firedCount(4), 1);
}

TEST_F(Road, SkipStartStopSendsNothing)
{
    DeviceHandle* d = open();
    fired.clear();
    d->skipStartStop = 1;
    // Comparing the simulation's count of commands before and after shows that neither call
    // reached the device, although both return 0.
    int64_t before = VARN_SIM_CallCount(VARN_SIM_OP_COMMAND);
    EXPECT_EQ(StartAcquisition(d), 0);
    EXPECT_EQ(StopAcquisition(d), 0);
    EXPECT_EQ(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND), before);
    EXPECT_TRUE(fired.empty());
}

TEST_F(Road, BoardLevelRunsTheBoardAndCountsTimestampResets)
{
    DeviceHandle* d = open();
    // The open leaves the record at channel level for the test to change; with this flag the start
    // goes to the board and so reaches channels other than the record's own.
    d->boardLevel = 1;
    ASSERT_EQ(StartAcquisition(d), 0);
    VARN_MCA_HANDLE board = VARN_MCA_GetAncestorHandle(VARN_MCA_HANDLE(d->channelHandle), 1);
    double v = 0;
    ASSERT_EQ(VARN_MCA_GetData(VARN_MCA_GetChildHandleByName(VARN_MCA_GetChildHandle(board, 2, 1), 7, "PARAM_CH_ACQ_RUN"),
                               7, 1, &v),
              0);
    EXPECT_EQ(v, 1.0);  // the other channel runs too
    VARN_SIM_TimestampReset(kSerial, 1);
    int status = -1;
    ASSERT_EQ(GetAcquisitionStatus(d, &status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(d->statusEvents, 1);
    ASSERT_EQ(GetAcquisitionStatus(d, &status), 0);
    EXPECT_EQ(d->statusEvents, 1);  // the register bit was consumed

    // Between two board-level clears the status comes without asking.
    ASSERT_EQ(StopAcquisition(d), 0);
    ASSERT_EQ(ClearAll(d), 0);
    EXPECT_EQ(d->clearToggle, 1);
    fired.clear();
    int64_t before = VARN_SIM_CallCount(VARN_SIM_OP_ANY);
    ASSERT_EQ(GetAcquisitionStatus(d, &status), 0);
    // The run was stopped above, yet the status is 1: with clearToggle at 1 the poll makes no
    // library call, and the callback it fires is 3, not 2.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(VARN_SIM_CallCount(VARN_SIM_OP_ANY), before);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].id, 3);
    ASSERT_EQ(ClearAll(d), 0);
    EXPECT_EQ(d->clearToggle, 0);
    d->boardLevel = 0;
    d->stopPending = 1;
    ASSERT_EQ(GetAcquisitionStatus(d, &status), 0);
    // The run is stopped, and clearToggle and boardLevel are both 0, so this 1 comes from
    // stopPending.
    EXPECT_EQ(status, 1);
}

TEST_F(Road, ChannelStatusRegisterBits)
{
    DeviceHandle* d = open();
    int status = -1;
    // Bit 7 with bit 9 (reset while running) reports 1 and counts it.
    ASSERT_EQ(StartAcquisition(d), 0);
    VARN_SIM_TimestampReset(kSerial, 0);
    ASSERT_EQ(GetAcquisitionStatus(d, &status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(d->statusEvents, 1);
    // Bit 7 without bit 9 reports 0 whatever bit 0 says.
    ASSERT_EQ(StopAcquisition(d), 0);
    VARN_SIM_TimestampReset(kSerial, 0);
    ASSERT_EQ(GetAcquisitionStatus(d, &status), 0);
    EXPECT_EQ(status, 0);
    // Still 1 from the first reset: one that happens while the run is stopped is not counted.
    EXPECT_EQ(d->statusEvents, 1);
}

TEST_F(Road, ChannelReferenceOpensAnOpenChannelInMcsMode)
{
    int32_t err = 0, index = 0;
    // Opened through the library and not through OpenDeviceEx, so this handle belongs to the test,
    // which closes it at the end.
    VARN_MCA_HANDLE board = VARN_MCA_OpenDevice(("eth://" + addressOf(kSerial)).c_str(), &err, &index);
    ASSERT_NE(board, 0u);
    VARN_MCA_HANDLE ch = VARN_MCA_GetChildHandle(board, VARN_MCA_KIND_CHANNEL, 1);
    VARN_MCA_HANDLE mcs = VARN_MCA_GetChildHandle(ch, VARN_MCA_KIND_MCS, 0);
    auto p = [](VARN_MCA_HANDLE n, const char* c) { return VARN_MCA_GetChildHandleByName(n, 7, c); };
    // Switched off here so that the later check can show the open switching it on.
    setValue(p(ch, "PARAM_CH_ENABLED"), 0);
    setValue(p(mcs, "PARAM_MCS_SW_DWELL_ENABLE"), 1);
    setValue(p(mcs, "PARAM_MCS_CHANNELS"), 50);
    setValue(p(mcs, "PARAM_MCS_PRESET_PASSES"), 1);

    char ref[64];
    // The handle is an integer and %p needs a pointer, hence the cast through uintptr_t. The open
    // takes the channel from this text, so d->channelHandle equals ch.
    std::snprintf(ref, sizeof ref, "channel://%p", reinterpret_cast<void*>(uintptr_t(ch)));
    DeviceHandle* d = nullptr;
    ASSERT_EQ(OpenDeviceEx(ref, 1000, &d, 0), 0);
    opened.push_back(d);
    EXPECT_EQ(VARN_MCA_HANDLE(d->channelHandle), ch);
    EXPECT_EQ(d->mcsMode, 1);
    EXPECT_EQ(d->openedByAddress, 0);
    EXPECT_EQ(value(p(ch, "PARAM_CH_ENABLED")), 1.0);  // enabled before the record is made

    float dwell = 0.01f;
    // In MCS mode parameter 9 is the dwell time of one channel, not the preset time of a run.
    ASSERT_EQ(SetParam(d, 9, &dwell, 4), 0);
    float back = 0;
    ASSERT_EQ(GetParam(d, 9, &back, 4), 0);
    EXPECT_NEAR(back, 0.01f, 1e-6);
    int n = 0;
    ASSERT_EQ(GetParam(d, 26, &n, 4), 0);
    EXPECT_EQ(n, 50);
    int mode = -1;
    // SetParam writes to the caller's variable here: -1 goes in and the current mode, 1, comes
    // back.
    ASSERT_EQ(SetParam(d, 5, &mode, 4), 0);
    EXPECT_EQ(mode, 1);

    ASSERT_EQ(StartAcquisition(d), 0);
    VARN_SIM_AdvanceTime(0.255);
    ASSERT_EQ(GetParam(d, 27, &n, 4), 0);
    // 0.255 s at 0.01 s a channel is 25.5 channels, so 25 are complete. Stopping in the middle of
    // a channel keeps rounding from tipping the number.
    EXPECT_EQ(n, 25);
    std::vector<uint32_t> counts(SARVOK_SPECTRUM_MAXBINS);
    int bins = 0;
    float real = -1, live = -1;
    fired.clear();
    ASSERT_EQ(ReadSpectrum(d, counts.data(), &bins, &real, &live), 0);
    EXPECT_EQ(bins, 50);
    EXPECT_EQ(real, -1.0f);  // times are not written in MCS mode
    EXPECT_TRUE(fired.empty());
    // One pass lasts 50 * 0.01 = 0.5 s, and the clock now stands at 1.255 s.
    VARN_SIM_AdvanceTime(1.0);  // the one pass ends
    ASSERT_EQ(ReadSpectrum(d, counts.data(), &bins, &real, &live), 0);
    // No status poll was made since fired was cleared: in MCS mode ReadSpectrum itself notices the
    // end of the passes, fires callback 3 and leaves the channel stopped.
    ASSERT_EQ(firedCount(3), 1);
    double running = 1;
    ASSERT_EQ(VARN_MCA_GetData(p(ch, "PARAM_CH_ACQ_RUN"), 7, 1, &running), 0);
    EXPECT_EQ(running, 0.0);
    EXPECT_GT(std::accumulate(counts.begin(), counts.begin() + 50, uint64_t(0)), 0u);
    // ClearMemory clears the MCS data too in this mode.
    ASSERT_EQ(ClearMemory(d), 0);
    ASSERT_EQ(ReadSpectrum(d, counts.data(), &bins, &real, &live), 0);
    EXPECT_EQ(std::accumulate(counts.begin(), counts.begin() + 50, uint64_t(0)), 0u);
    VARN_MCA_CloseDevice(board);
}

TEST_F(Road, ListEventsAreReadAndStubsAnswerZero)
{
    DeviceHandle* d = open();
    VARN_MCA_HANDLE ch = VARN_MCA_HANDLE(d->channelHandle);
    ASSERT_EQ(VARN_MCA_SetData(ch, VARN_MCA_DATA_LISTS, 1, uint32_t(1)), 0);
    ASSERT_EQ(StartAcquisition(d), 0);
    VARN_SIM_AdvanceTime(0.5);
    EXPECT_EQ(ReadListEvents(d, nullptr, nullptr, nullptr, 0), 0);
    // Starts at 99 so that the 0 below must come from the library.
    uint32_t left = 99;
    ASSERT_EQ(VARN_MCA_GetData(ch, VARN_MCA_DATA_LISTS, 1u << 6, &left), 0);
    EXPECT_EQ(left, 0u);  // the read drained the device's buffer

    int i = 0;
    char c[8];
    EXPECT_EQ(GetDeviceInfoEx(1, c, 8, &i), 0);
    EXPECT_EQ(SetTestMode(d, 1, 2), 0);
    EXPECT_EQ(ArmScope(d), 0);
    EXPECT_EQ(GetScopeStatus(d, &i), 0);
    EXPECT_EQ(ReadScope(d, c), 0);
    EXPECT_EQ(ReadScopeEx(d, c, 8, &i), 0);
    EXPECT_EQ(SaveSettings(d), 0);
    EXPECT_EQ(RestoreDefaults(d), 0);
    EXPECT_EQ(SaveDefaults(d), 0);
    EXPECT_EQ(DirectIO(d, 1, c, 8), 0);
    // Answers 0 even without a record, so this 0 tells a caller nothing about the device.
    EXPECT_EQ(ArmScope(nullptr), 0);
}

TEST_F(Road, CallbackTable)
{
    EXPECT_EQ(SetCallback(5, [](DeviceHandle*) {}), -16);
    // The largest unsigned index, which would be -1 if the check treated it as signed.
    EXPECT_EQ(SetCallback(0xFFFFFFFFu, nullptr), -16);
    EXPECT_EQ(SetCallback(4, nullptr), 0);
    DeviceHandle* out = nullptr;
    EXPECT_EQ(OpenDeviceEx("x", 3, &out, 0), -8);
    EXPECT_EQ(firedCount(4), 0);  // slot 4 emptied
}

}  // namespace
