// Failures: injected library errors, lost links, bad channel references,
// missing parameters, the discovery list and oversized spectra.
#include "support_sarvok.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <cstring>
#include <numeric>

using namespace sarvoktest;

namespace {

// Drives Sarvok into failure and checks the return code, the caller's outputs, the callbacks and
// the record fields left behind. The simulated library underneath is told to fail chosen calls or
// to drop the link, and Sarvok must translate what it gets. The last two arguments of
// VARN_SIM_InjectFailure say how many matching calls pass first and how many then fail: 1, 2
// spares the first and fails the second and third. A failure is used up by the calls it hits, so
// it is armed right before the Sarvok call it is meant for.
class Faults : public SarvokTest {
protected:
    void forget(DeviceHandle* d) { opened.erase(std::remove(opened.begin(), opened.end(), d), opened.end()); }
    // ReadSpectrum takes no capacity, so a buffer handed to it must have room for
    // SARVOK_SPECTRUM_MAXBINS bins, whatever the device is set to.
    std::vector<uint32_t> counts = std::vector<uint32_t>(SARVOK_SPECTRUM_MAXBINS);
};

// The status map, typed from the table of the interface.
TEST_F(Faults, LibraryCodesAreMappedThroughTheFixedTable)
{
    DeviceHandle* d = open();
    // Indexed by the negated library code: -2 reads expect[2], so ReadSpectrum must return -3.
    // Entry 0 stands for success and only fills the slot; the loop starts at index 1.
    const int expect[18] = {0, -13, -3, -8, 1, -15, -6, -11, -12, 1, 1, 1, -5, -16, 1, 1, -1, -7};
    int bins = 0;
    float real = 0, live = 0;
    for (int code = -17; code <= -1; ++code) {
        VARN_SIM_InjectFailure(VARN_SIM_OP_GETDATA, VARN_MCA_DATA_SPECTRUM, code, 0, 1);
        EXPECT_EQ(ReadSpectrum(d, counts.data(), &bins, &real, &live), expect[-code]) << code;
    }
    // Codes outside -17..-1, a positive one included, have no table entry and must come out as the
    // general error 1.
    for (int code : {-18, -1000, 3}) {
        VARN_SIM_InjectFailure(VARN_SIM_OP_GETDATA, VARN_MCA_DATA_SPECTRUM, code, 0, 1);
        EXPECT_EQ(ReadSpectrum(d, counts.data(), &bins, &real, &live), 1) << code;
    }
    // Each injection was spent on one call, so the same read now succeeds; a failure leaves
    // nothing behind in the record.
    EXPECT_EQ(ReadSpectrum(d, counts.data(), &bins, &real, &live), 0);
}

TEST_F(Faults, FailedCallsFireNoCallbackAndWriteNothing)
{
    DeviceHandle* d = open();
    // Opening a device fires a callback itself; it is dropped here so that the empty check below
    // speaks only for the failed calls.
    fired.clear();
    VARN_SIM_InjectFailure(VARN_SIM_OP_COMMAND, VARN_MCA_CMD_START, -7, 0, 1);
    EXPECT_EQ(StartAcquisition(d), -11);
    VARN_SIM_InjectFailure(VARN_SIM_OP_COMMAND, VARN_MCA_CMD_STOP, -8, 0, 1);
    EXPECT_EQ(StopAcquisition(d), -12);
    // A value the status call would not deliver on its own, so that a write on the failure path
    // shows.
    int status = 7;
    VARN_SIM_InjectFailure(VARN_SIM_OP_COMMAND, VARN_MCA_CMD_REG_READ, -2, 0, 1);
    EXPECT_EQ(GetAcquisitionStatus(d, &status), -3);
    EXPECT_EQ(status, 7);
    // The status call depends on more than the register read: with the handle information failing
    // instead, -5 comes back as -15 and the output is still untouched.
    VARN_SIM_InjectFailure(VARN_SIM_OP_GETDATA, VARN_MCA_DATA_HANDLEINFO, -5, 0, 1);
    EXPECT_EQ(GetAcquisitionStatus(d, &status), -15);
    EXPECT_EQ(status, 7);
    EXPECT_TRUE(fired.empty());
    // Code -11 has the table entry 1. presetsChanged must stay 0, so the flag may be raised only
    // once the preset write has succeeded.
    VARN_SIM_InjectFailure(VARN_SIM_OP_SETDATA, VARN_MCA_DATA_PARAMVALUE, -11, 0, 1);
    float s = 5;
    EXPECT_EQ(SetParam(d, 9, &s, 4), 1);
    EXPECT_EQ(d->presetsChanged, 0);
    VARN_SIM_InjectFailure(VARN_SIM_OP_COMMAND, VARN_MCA_CMD_CLEAR, -6, 0, 1);
    EXPECT_EQ(ClearMemory(d), -6);
}

TEST_F(Faults, LostLinkGivesTheLinkCodesEverywhereWithoutACrash)
{
    DeviceHandle* d = open();
    ASSERT_EQ(StartAcquisition(d), 0);
    // Both link codes run through the same calls on one record: -7 must surface as -11 and -8 as
    // -12.
    for (auto [code, mapped] : {std::pair<int32_t, int>{-7, -11}, std::pair<int32_t, int>{-8, -12}}) {
        ASSERT_EQ(VARN_SIM_SetLinkLost(kSerial, code), 0);
        fired.clear();
        int status = 5, bins = 5, v = 5;
        float real = 5, live = 5;
        EXPECT_EQ(ReadSpectrum(d, counts.data(), &bins, &real, &live), mapped);
        EXPECT_EQ(GetAcquisitionStatus(d, &status), mapped);
        EXPECT_EQ(status, 5);
        EXPECT_EQ(StopAcquisition(d), mapped);
        EXPECT_EQ(GetParam(d, 18, &v, 4), mapped);
        EXPECT_EQ(ClearAll(d), mapped);
        EXPECT_EQ(ClearAll(d), mapped);  // the view clears twice: the toggle is back
        EXPECT_EQ(d->clearToggle, 0);
        EXPECT_EQ(ReadListEvents(d, nullptr, nullptr, nullptr, 0), mapped);
        EXPECT_TRUE(fired.empty());
        DeviceHandle* other = nullptr;
        // Opening does not pass the link code on: both rounds give -8, the answer for a device
        // that cannot be reached.
        EXPECT_EQ(OpenDeviceEx(addressOf(kSerial).c_str(), 5711, &other, 0), -8);
        EXPECT_EQ(FindDevices(0), 0);
    }
    // Code 0 restores the link. The acquisition started at the top is still running, status 1,
    // because the failed StopAcquisition calls never reached the device.
    ASSERT_EQ(VARN_SIM_SetLinkLost(kSerial, 0), 0);
    int status = 0;
    EXPECT_EQ(GetAcquisitionStatus(d, &status), 0);
    EXPECT_EQ(status, 1);
}

TEST_F(Faults, ChannelReferencesAreParsedAndCheckedAgainstOpenChannels)
{
    int32_t err = 0, index = 0;
    // The board is opened straight through the library, since a channel reference only names a
    // channel that is already open. The handles found here also give the expected values.
    VARN_MCA_HANDLE board = VARN_MCA_OpenDevice(("eth://" + addressOf(kSerial)).c_str(), &err, &index);
    VARN_MCA_HANDLE ch = VARN_MCA_GetChildHandle(board, VARN_MCA_KIND_CHANNEL, 0);
    VARN_MCA_HANDLE spec = VARN_MCA_GetChildHandle(ch, VARN_MCA_KIND_SPECTRUM, 0);
    char hex[16], bare[48], prefixed[48], spectrum[48];
    std::snprintf(hex, sizeof hex, "%x", ch);
    std::snprintf(bare, sizeof bare, "channel://%s", hex);
    std::snprintf(prefixed, sizeof prefixed, "channel://0x%s", hex);
    std::snprintf(spectrum, sizeof spectrum, "channel://0x%x", spec);
    // Hex digits are accepted with or without 0x. The second form is opened after the first record
    // was closed, so CloseDevice must leave a board alone that came in by reference.
    for (const char* good : std::initializer_list<const char*>{bare, prefixed}) {
        DeviceHandle* d = nullptr;
        ASSERT_EQ(OpenDeviceEx(good, 1000, &d, 0), 0) << good;
        EXPECT_EQ(VARN_MCA_HANDLE(d->channelHandle), ch);
        EXPECT_EQ(d->mcsMode, 0);
        CloseDevice(d);
    }
    // A marker address that is only compared, never followed. It shows that a failed open does not
    // write the output pointer, not even with null.
    DeviceHandle* untouched = reinterpret_cast<DeviceHandle*>(0x10);
    // In turn: no digits, a bare 0x, no hex digit, a stray letter after valid digits, zero, a
    // value of 33 bits that must not be cut down to 32, a number no open handle has, a text that
    // merely begins with "ch", and a live handle of the wrong kind, a spectrum.
    for (const char* bad : std::initializer_list<const char*>{"channel://", "channel://0x", "channel://zz", "channel://0x12g", "channel://0",
                            "channel://1ffffffff", "channel://0x7fffffff", "cheap-device", spectrum}) {
        DeviceHandle* d = untouched;
        EXPECT_EQ(OpenDeviceEx(bad, 1000, &d, 0), -8) << bad;
        EXPECT_EQ(d, untouched);
    }
    // A channel of a device closed since then is no open channel.
    VARN_MCA_CloseDevice(board);
    DeviceHandle* d = untouched;
    EXPECT_EQ(OpenDeviceEx(bare, 1000, &d, 0), -8);
    // Only the two good references fired callback 0; none of the refused ones did.
    EXPECT_EQ(firedCount(0), 2);
}

TEST_F(Faults, AChannelReferenceWithoutMcsParametersFails)
{
    int32_t err = 0, index = 0;
    VARN_MCA_HANDLE board = VARN_MCA_OpenDevice(("eth://" + addressOf(kSerial)).c_str(), &err, &index);
    VARN_MCA_HANDLE ch = VARN_MCA_GetChildHandle(board, VARN_MCA_KIND_CHANNEL, 0);
    char ref[48];
    std::snprintf(ref, sizeof ref, "channel://0x%x", ch);
    // Second name lookup (PARAM_MCS_SW_DWELL_ENABLE) finds nothing.
    VARN_SIM_InjectFailure(VARN_SIM_OP_GETCHILDBYNAME, -1, -1, 1, 1);
    // The channel itself is valid here, so the answer is -15 for a missing parameter and not the
    // -8 of a bad reference. The half-built record must not reach the caller, and callback 0 must
    // not fire.
    DeviceHandle* d = nullptr;
    EXPECT_EQ(OpenDeviceEx(ref, 1000, &d, 0), -15);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(firedCount(0), 0);
    VARN_MCA_CloseDevice(board);
}

TEST_F(Faults, AFailedOpenClosesTheBoardItOpened)
{
    DeviceHandle* d = nullptr;
    // The board opens but its channel lookup fails. Asking handle 0 for its first board then gives
    // 0, which shows that the library holds no board open any more.
    VARN_SIM_InjectFailure(VARN_SIM_OP_GETCHILD, VARN_MCA_KIND_CHANNEL, -1, 0, 1);
    EXPECT_EQ(OpenDeviceEx(addressOf(kSerial).c_str(), 5711, &d, 0), -8);
    EXPECT_EQ(VARN_MCA_GetChildHandle(0, VARN_MCA_KIND_BOARD, 0), 0u);
    // Two parameter writes pass and the third fails, so the open breaks off late, with the device
    // partly set up. This time the link code is passed on as -11, and the board must be closed all
    // the same.
    VARN_SIM_InjectFailure(VARN_SIM_OP_SETDATA, VARN_MCA_DATA_PARAMVALUE, -7, 2, 1);
    EXPECT_EQ(OpenDeviceEx(addressOf(kSerial).c_str(), 5711, &d, 0), -11);
    EXPECT_EQ(VARN_MCA_GetChildHandle(0, VARN_MCA_KIND_BOARD, 0), 0u);
    EXPECT_EQ(d, nullptr);
    // An address without a device, a null address and a null output pointer all give -8.
    EXPECT_EQ(OpenDeviceEx("10.0.0.1", 5711, &d, 0), -8);
    EXPECT_EQ(OpenDeviceEx(nullptr, 5711, &d, 0), -8);
    EXPECT_EQ(OpenDeviceEx("x", 5711, nullptr, 0), -8);
    EXPECT_EQ(firedCount(0), 0);
}

TEST_F(Faults, MissingParametersAreReportedAndNothingIsHalfWritten)
{
    DeviceHandle* d = open();
    VARN_MCA_HANDLE real = channelParam(d, "PARAM_CH_STOP_MODE_REALTIME");
    VARN_MCA_HANDLE live = channelParam(d, "PARAM_CH_STOP_MODE_LIVETIME");
    // 7 s in nanoseconds, a marker that a SetParam which fails halfway must leave standing.
    setValue(real, 7e9);
    // Preset time: live-time preset missing (first lookup).
    float s = 30;
    VARN_SIM_InjectFailure(VARN_SIM_OP_GETCHILDBYNAME, -1, -1, 0, 1);
    EXPECT_EQ(SetParam(d, 9, &s, 4), -15);
    EXPECT_EQ(value(real), 7e9);
    EXPECT_EQ(d->presetsChanged, 0);
    // A failed read still clears its output: 3 becomes 0, unlike the status call, which leaves its
    // output alone.
    float f = 3;
    VARN_SIM_InjectFailure(VARN_SIM_OP_GETCHILDBYNAME, -1, -1, 0, 1);
    EXPECT_EQ(GetParam(d, 9, &f, 4), -15);
    EXPECT_EQ(f, 0.0f);
    // Both real-time presets missing (second and third lookups).
    VARN_SIM_InjectFailure(VARN_SIM_OP_GETCHILDBYNAME, -1, -1, 1, 2);
    // The live-time lookup succeeds here, yet its preset stays 0 instead of 30 s. SetParam has to
    // find its parameters before it writes the first one.
    EXPECT_EQ(SetParam(d, 9, &s, 4), -15);
    EXPECT_EQ(value(live), 0);
    // Counts presets: the second one missing leaves the first unwritten.
    int n = 100;
    VARN_SIM_InjectFailure(VARN_SIM_OP_GETCHILDBYNAME, -1, -1, 1, 1);
    EXPECT_EQ(SetParam(d, 28, &n, 4), -15);
    EXPECT_EQ(value(channelParam(d, "PARAM_CH_STOP_MODE_TOTAL_COUNTS")), 0);
    // Calibration: a missing slope is no longer written through handle 0.
    float cal[3] = {1, 2, 3};
    VARN_SIM_InjectFailure(VARN_SIM_OP_GETCHILDBYNAME, -1, -1, 1, 1);
    EXPECT_EQ(SetParam(d, 25, cal, 12), -15);
    float back[3] = {9, 9, 9};
    ASSERT_EQ(GetParam(d, 25, back, 12), 0);
    EXPECT_EQ(back[0], 0.0f);  // nothing of the failed write landed
    // A missing ROI or MCS spectrum reads as missing, not as a lost link.
    int v = 4;
    // These ids stop at their first name lookup, and the answer must be -15 rather than -11 or
    // -12, which would tell the caller that the link is gone.
    for (int id : {26, 31, 32, 48}) {
        VARN_SIM_InjectFailure(VARN_SIM_OP_GETCHILDBYNAME, -1, -1, 0, 1);
        EXPECT_EQ(GetParam(d, id, &v, 4), -15) << id;
    }
    // Here the ROI node itself is missing, not one of its parameters; writing its lower limit must
    // fail the same way.
    VARN_SIM_InjectFailure(VARN_SIM_OP_GETCHILD, VARN_MCA_KIND_ROI, -1, 0, 1);
    EXPECT_EQ(SetParam(d, 31, &n, 4), -15);
    // Partial calibration read: the offset read before the failure stays.
    float cal2[3] = {4, 5, 6};
    ASSERT_EQ(SetParam(d, 25, cal2, 12), 0);
    VARN_SIM_InjectFailure(VARN_SIM_OP_GETCHILDBYNAME, -1, -1, 1, 1);
    // The 9s separate three outcomes: 4 is the offset read before the failure, 0 is a slot cleared
    // up front, and a 9 left over would mean that the output was never cleared.
    float part[3] = {9, 9, 9};
    EXPECT_EQ(GetParam(d, 25, part, 12), -15);
    EXPECT_EQ(part[0], 4.0f);
    EXPECT_EQ(part[1], 0.0f);
    // HV chain without its HV channel.
    VARN_SIM_InjectFailure(VARN_SIM_OP_GETCHILD, VARN_MCA_KIND_HVCHANNEL, -1, 0, 1);
    EXPECT_EQ(GetParam(d, 21, &f, 4), -15);
    // A missing MCS current channel reads as 0.
    VARN_SIM_InjectFailure(VARN_SIM_OP_GETCHILDBYNAME, -1, -1, 0, 1);
    v = 4;
    EXPECT_EQ(GetParam(d, 27, &v, 4), 0);
    EXPECT_EQ(v, 0);
}

TEST_F(Faults, NullRecordsAndOutputsAreRefused)
{
    int v = 0;
    float t = 0;
    // Four bins are enough because the null record is refused before any bin is written.
    uint32_t c[4];
    EXPECT_EQ(GetParam(nullptr, 1, &v, 4), -15);
    EXPECT_EQ(SetParam(nullptr, 9, &t, 4), -15);
    EXPECT_EQ(StartAcquisition(nullptr), -15);
    EXPECT_EQ(StopAcquisition(nullptr), -15);
    EXPECT_EQ(GetAcquisitionStatus(nullptr, &v), -15);
    EXPECT_EQ(ClearMemory(nullptr), -15);
    EXPECT_EQ(ClearTime(nullptr), -15);
    EXPECT_EQ(ClearAll(nullptr), -15);
    EXPECT_EQ(ReadSpectrum(nullptr, c, &v, &t, &t), -15);
    EXPECT_EQ(ReadListEvents(nullptr, nullptr, nullptr, nullptr, 0), -15);
    // The exception among the null records: closing nothing counts as success.
    EXPECT_EQ(CloseDevice(nullptr), 0);
    DeviceHandle* d = open();
    EXPECT_EQ(GetParam(d, 1, nullptr, 4), -15);
    EXPECT_EQ(SetParam(d, 9, nullptr, 4), -15);
    EXPECT_EQ(GetAcquisitionStatus(d, nullptr), -15);
    EXPECT_EQ(ReadSpectrum(d, nullptr, &v, &t, &t), -15);
    // With clearEnabled at 0 both clears report success without doing anything. The unchanged
    // command count proves that nothing was sent to the device.
    d->clearEnabled = 0;
    int64_t before = VARN_SIM_CallCount(VARN_SIM_OP_COMMAND);
    EXPECT_EQ(ClearMemory(d), 0);
    EXPECT_EQ(ClearAll(d), 0);
    EXPECT_EQ(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND), before);
}

TEST_F(Faults, DeviceInfoHonoursBufferSizesAndMissingLines)
{
    // FindDevices writes the list that GetDeviceInfo then reads by index, so it has to run first.
    ASSERT_EQ(FindDevices(0), 1);
    // Each size includes the terminating zero: four bytes hold "QL1" of QL1100, two hold "4" of
    // 4711. The address is the serial number plus 1000, here 5711.
    char name[4], model[3], id[2];
    int address = -1;
    ASSERT_EQ(GetDeviceInfo(0, name, 4, model, 3, id, 2, &address), 0);
    EXPECT_STREQ(name, "QL1");
    EXPECT_STREQ(model, "Tr");
    EXPECT_STREQ(id, "4");
    EXPECT_EQ(address, 5711);

    // No line for the index: an error and empty buffers, not the last line.
    char n2[255] = "junk", m2[255] = "junk", i2[255] = "junk";
    address = 77;
    EXPECT_EQ(GetDeviceInfo(5, n2, 255, m2, 255, i2, 255, &address), -15);
    EXPECT_STREQ(n2, "");
    EXPECT_STREQ(m2, "");
    EXPECT_STREQ(i2, "");
    EXPECT_EQ(address, 0);
    // An empty list and, further down, an absent one must look the same to the caller as an index
    // without a line.
    writeFile(home + "/.Dfound", "");
    std::strcpy(n2, "junk");
    EXPECT_EQ(GetDeviceInfo(0, n2, 255, m2, 255, i2, 255, &address), -15);
    EXPECT_STREQ(n2, "");
    std::remove((home + "/.Dfound").c_str());
    EXPECT_EQ(GetDeviceInfo(0, n2, 255, m2, 255, i2, 255, &address), -15);

    // Written by another tool: CRLF endings and a long name are accepted.
    writeFile(home + "/.Dfound", "0 12 first\r\n1 34 " + std::string(300, 'n') + "\r\n");
    // The second line is found in spite of the CRLF before it, and its number 34 gives the address
    // 1034. The name stops at 199 characters although the caller offers 255.
    ASSERT_EQ(GetDeviceInfo(1, n2, 255, m2, 255, i2, 255, &address), 0);
    EXPECT_EQ(std::strlen(n2), 199u);  // cut at the 200-byte name buffer
    EXPECT_STREQ(i2, "34");
    EXPECT_EQ(address, 1034);
    EXPECT_EQ(GetDeviceInfo(2, n2, 255, m2, 255, i2, 255, &address), -15);

    // A board the library holds open answers from the library.
    DeviceHandle* d = open();
    (void)d;
    // The list still says "0 12 first", so the serial number and model below can only come from
    // the library. The address is then 1000, not the serial number plus 1000.
    ASSERT_EQ(GetDeviceInfo(0, n2, 255, m2, 255, i2, 255, &address), 0);
    EXPECT_STREQ(n2, "4711");
    EXPECT_STREQ(i2, "4711");
    EXPECT_STREQ(m2, "QL1100");
    EXPECT_EQ(address, 1000);
}

TEST_F(Faults, DiscoveryFailureKeepsThePreviousList)
{
    writeFile(home + "/.Dfound", "0 1 old\n");
    // Discovery can fail when it is started or when its result is fetched. Both count as no device
    // found, and the old list must survive, so it may be replaced only after a result is in.
    VARN_SIM_InjectFailure(VARN_SIM_OP_SETDATA, VARN_MCA_DATA_DISCOVERY, -8, 0, 1);
    EXPECT_EQ(FindDevices(0), 0);
    VARN_SIM_InjectFailure(VARN_SIM_OP_GETDATA, VARN_MCA_DATA_DISCOVERY, -7, 0, 1);
    EXPECT_EQ(FindDevicesEx(0, 0, 1), 0);
    EXPECT_EQ(readFile(home + "/.Dfound"), "0 1 old\n");
    // An unwritable home folder finds nothing and leaves no file.
    setenv("HOME", (home + "/absent").c_str(), 1);
    EXPECT_EQ(FindDevices(0), 0);
    setenv("HOME", home.c_str(), 1);
    // HOMEDRIVE and HOMEPATH, when set, place the list.
    setenv("HOMEDRIVE", home.c_str(), 1);
    setenv("HOMEPATH", "/sub", 1);
    // The two variables are joined as they stand, home followed by "/sub". The folder is made
    // first, since a list in an absent folder finds nothing, as shown above.
    ASSERT_EQ(::mkdir((home + "/sub").c_str(), 0700), 0);
    EXPECT_EQ(FindDevicesEx(0, 100, 1), 1);
    // A list line holds the index, the serial number and the model. The list under HOME is left as
    // it was.
    EXPECT_EQ(readFile(home + "/sub/.Dfound"), "0 4711 QL1100\n");
    EXPECT_EQ(readFile(home + "/.Dfound"), "0 1 old\n");
}

TEST_F(Faults, SpectraLargerThanTheCallersBufferDoNotOverrun)
{
    VARN_SIM_DeviceConfig c;
    VARN_SIM_DefaultDeviceConfig(&c);
    c.serial = 9000;
    // More bins than SARVOK_SPECTRUM_MAXBINS, so that the device has more to give than the caller
    // has room for.
    c.maxBins = 65536;
    ASSERT_EQ(VARN_SIM_AddDevice(&c), 0);
    DeviceHandle* d = nullptr;
    ASSERT_EQ(OpenDeviceEx(addressOf(9000).c_str(), 10000, &d, 0), 0);
    opened.push_back(d);
    VARN_MCA_HANDLE spec = VARN_MCA_GetChildHandle(VARN_MCA_HANDLE(d->channelHandle), VARN_MCA_KIND_SPECTRUM, 0);
    setValue(VARN_MCA_GetChildHandleByName(spec, 7, "PARAM_ENERGY_SPECTRUM_NBINS"), 65536);
    ASSERT_EQ(StartAcquisition(d), 0);
    VARN_SIM_AdvanceTime(20);
    // Exactly the room the document view gives: the sanitiser catches any
    // write past it.
    std::unique_ptr<uint32_t[]> room(new uint32_t[SARVOK_SPECTRUM_MAXBINS]);
    int bins = 0;
    float real = 0, live = 0;
    EXPECT_EQ(ReadSpectrum(d, room.get(), &bins, &real, &live), 0);
    EXPECT_EQ(bins, SARVOK_SPECTRUM_MAXBINS);
    // The sum shows that the cut spectrum carries real counts and is not just a cleared buffer.
    uint64_t low = std::accumulate(room.get(), room.get() + bins, uint64_t(0));
    EXPECT_GT(low, 0u);
    int n = 0;
    ASSERT_EQ(GetParam(d, 6, &n, 4), 0);
    EXPECT_EQ(n, 65536);  // the device's own bin count stays readable

    // The same holds for MCS data.
    d->mcsMode = 1;
    VARN_MCA_HANDLE mcs = VARN_MCA_GetChildHandle(VARN_MCA_HANDLE(d->channelHandle), VARN_MCA_KIND_MCS, 0);
    ASSERT_EQ(StopAcquisition(d), 0);
    setValue(VARN_MCA_GetChildHandleByName(mcs, 7, "PARAM_MCS_CHANNELS"), 40000);
    EXPECT_EQ(ReadSpectrum(d, room.get(), &bins, &real, &live), 0);
    EXPECT_EQ(bins, SARVOK_SPECTRUM_MAXBINS);
}

}  // namespace
