/*
 * Presents VARNMCA devices through a flat C interface: a caller lists devices, opens one into a
 * heap-allocated DeviceHandle record, and passes that record to the calls that read and write
 * settings, start, stop, clear and fetch spectra. The record holds the channel handle and a few
 * mode words; the board, spectrum, MCS and ROI nodes are looked up from that handle again on each
 * call. Small helpers chain these lookups, so a missing node ends as -15, and mapStatus turns
 * library codes into this interface's own. Two things are shared between devices: the process-wide
 * callback table, and the discovery list in the home folder, which FindDevicesEx writes and
 * GetDeviceInfo reads for boards without a library handle.
 */
#include "Sarvok.h"

#include "VelotraFileIo.h"
#include "varnmca.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

// The record's layout is part of the interface: thirteen 32-bit words.
static_assert(sizeof(DeviceHandle) == 13 * sizeof(int32_t), "DeviceHandle must stay 13 int32 words");
// OpenDeviceEx stores the channel handle in a 32-bit word of the record and channelOf casts it
// back, so a wider handle type would lose bits there.
static_assert(sizeof(VARN_MCA_HANDLE) == sizeof(int32_t), "library handles must fit a record word");

namespace {

// Also what mapStatus gives for library code -5, so a caller cannot tell a node missing here from
// one the library reported.
constexpr int kMissing = -15;
constexpr int kCannotOpen = -8;
constexpr int kBadCallback = -16;
constexpr size_t kPathRoom = 212;      // "eth://" + address
constexpr size_t kDfoundRoom = 1000;   // path of the discovery list
// With the terminator counted, a name read from the list keeps at most 199 characters.
constexpr size_t kDfoundNameRoom = 200;

// Indexed by event id and shared by the whole process, not kept per device. A null slot means the
// event goes unreported.
DeviceCallback g_callbacks[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};

// The callback runs inside the API call that raised the event, and that call does not return
// before the callback does. It receives the caller's own record, or null for the stale event.
void fire(int id, DeviceHandle* record)
{
    if (DeviceCallback cb = g_callbacks[id])
        cb(record);
}

// VARNMCA codes -17 .. -1 to Sarvok's, index = -code.
int mapStatus(int32_t rc)
{
    // The entry 1 is the general error for codes with no counterpart. For example -7 reads
    // table[7] and becomes -11, while -9 becomes 1.
    static const int table[18] = {0, -13, -3, -8, 1, -15, -6, -11, -12, 1, 1, 1, -5, -16, 1, 1, -1, -7};
    if (rc == 0)
        return 0;
    // Positive codes and codes below -17 would index outside the 18 entries, so they get the
    // general error before the lookup.
    if (rc < -17 || rc > 0)
        return 1;
    return table[-rc];
}

// Truncation toward zero that stays defined for any double.
int32_t trunc32(double v)
{
    // Only NaN differs from itself. It has to be caught here because it would pass both range
    // tests below and reach a cast that is undefined for it.
    if (!(v == v))
        return 0;
    // Casting a double outside the int32 range is undefined in C++, so both ends saturate before
    // the cast.
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Rounding to the nearest, halves upward, defined for any double.
int32_t nearest32(double v)
{
    // 2.5 gives floor(3.0) = 3 and -2.5 gives floor(-2.0) = -2. NaN gives 0, and trunc32 saturates
    // large values.
    return (v == v) ? trunc32(std::floor(v + 0.5)) : 0;
}

int64_t trunc64(double v)
{
    if (!(v == v))
        return 0;
    // The limit lies a little below 2^63, about 9.223e18, so values in that narrow gap also become
    // INT64_MAX and the cast below stays in range.
    if (v >= 9.2e18)
        return INT64_MAX;
    if (v <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(v);
}

// Undoes the cast made by OpenDeviceEx. A zero word comes back as handle 0, which child and param
// treat as "no node".
VARN_MCA_HANDLE channelOf(const DeviceHandle* d)
{
    return static_cast<VARN_MCA_HANDLE>(static_cast<uint32_t>(d->channelHandle));
}

// The board handle is not kept in the record, so it is found from the channel each time. A zero
// channel gives 0 without asking the library.
VARN_MCA_HANDLE boardOf(const DeviceHandle* d)
{
    return d->channelHandle ? VARN_MCA_GetAncestorHandle(channelOf(d), VARN_MCA_KIND_BOARD) : 0;
}

// Passing a zero parent on as zero lets lookups be chained without a test between them. The guard
// matters because parent 0 is a real request to the library: FindDevicesEx and GetDeviceInfo use
// it to ask from the top of the tree.
VARN_MCA_HANDLE child(VARN_MCA_HANDLE parent, int32_t kind, int32_t index)
{
    return parent ? VARN_MCA_GetChildHandle(parent, kind, index) : 0;
}

// spectrumIndex is 0 after opening, and the same index picks both the energy spectrum here and the
// MCS spectrum in mcsOf.
VARN_MCA_HANDLE spectrumOf(const DeviceHandle* d)
{
    return child(channelOf(d), VARN_MCA_KIND_SPECTRUM, d->spectrumIndex);
}

VARN_MCA_HANDLE mcsOf(const DeviceHandle* d)
{
    return child(channelOf(d), VARN_MCA_KIND_MCS, d->spectrumIndex);
}

// Only the first ROI of the spectrum is used by this interface, for its limits as well as its
// counts.
VARN_MCA_HANDLE roiOf(const DeviceHandle* d)
{
    return child(spectrumOf(d), VARN_MCA_KIND_ROI, 0);
}

VARN_MCA_HANDLE param(VARN_MCA_HANDLE node, const char* codename)
{
    return node ? VARN_MCA_GetChildHandleByName(node, VARN_MCA_KIND_PARAMETER, codename) : 0;
}

// Reads a parameter as a double; a missing one is -15, a failed read the
// mapped library code.
int readValue(VARN_MCA_HANDLE p, double& v)
{
    // Because param gives 0 for a missing node as well as for a missing codename, both cases end
    // here with the same code.
    if (!p)
        return kMissing;
    return mapStatus(VARN_MCA_GetData(p, VARN_MCA_DATA_PARAMVALUE, VARN_MCA_FIELD(VARN_MCA_PARAMVALUE_VALUE), &v));
}

int readNamed(VARN_MCA_HANDLE node, const char* codename, double& v)
{
    return readValue(param(node, codename), v);
}

// The value field is exchanged as a double, so integer settings are converted by the callers, as
// in double(n), before they get here.
int writeValue(VARN_MCA_HANDLE p, double v)
{
    if (!p)
        return kMissing;
    return mapStatus(VARN_MCA_SetData(p, VARN_MCA_DATA_PARAMVALUE, VARN_MCA_FIELD(VARN_MCA_PARAMVALUE_VALUE), v));
}

// Board clock value: the ADC sample period in picoseconds.
int readClock(const DeviceHandle* d, uint64_t& c)
{
    VARN_MCA_HANDLE b = boardOf(d);
    if (!b)
        return kMissing;
    // Cleared first so that a board reporting no clock leaves 0. Callers must test for that before
    // dividing by it.
    c = 0;
    return mapStatus(VARN_MCA_GetData(b, VARN_MCA_DATA_BOARDINFO, VARN_MCA_FIELD(VARN_MCA_BOARD_SAMPLE_PERIOD), &c));
}

// Cuts the text to fit and terminates it whenever there is room for at least one byte: "Tridel"
// into 4 bytes gives "Tri". A null output or zero room is accepted and nothing is written, but the
// text itself must not be null.
void copyText(char* out, size_t room, const char* text)
{
    if (!out || room == 0)
        return;
    size_t n = std::min(std::strlen(text), room - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// HOMEDRIVE and HOMEPATH are joined and win when either is set; HOME is consulted only when both
// are absent. An empty result makes dfoundPath give up, so the list is then neither read nor
// written.
std::string homeFolder()
{
    const char* drive = std::getenv("HOMEDRIVE");
    const char* path = std::getenv("HOMEPATH");
    if (drive || path)
        return std::string(drive ? drive : "") + (path ? path : "");
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

// The discovery list path, or empty when it does not fit its buffer (a cut
// path would name another file).
std::string dfoundPath()
{
    std::string home = homeFolder();
    if (home.empty())
        return {};
    std::string p = home + "/.Dfound";
    return p.size() < kDfoundRoom ? p : std::string();
}

// One entry of the discovery list: the index a caller passes to GetDeviceInfo, the device's serial
// number, and the model code with its blanks replaced.
struct FoundLine {
    long position;
    long id;
    std::string name;
};

// Reads "%d %d %s" lines; accepts LF, CRLF and CR endings.
bool readDfound(std::vector<FoundLine>& lines)
{
    std::string path = dfoundPath();
    if (path.empty())
        return false;
    // A regular file of bounded size only: the list holds a line per device.
    std::string all;
    if (!velotra::readRegularFile(path, size_t(1) << 20, &all, nullptr))
        return false;
    // Lines are split at either CR or LF, so a CRLF pair yields an extra empty line. That line has
    // no number and is skipped below, which is how all three endings work with one search.
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find_first_of("\r\n", at);
        std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? all.size() : end + 1;
        const char* s = line.c_str();
        char* e1 = nullptr;
        char* e2 = nullptr;
        // strtol sets errno on overflow but never clears it, so it is reset for each line. One
        // reset serves both numbers, as either failure rejects the line.
        errno = 0;
        long pos = std::strtol(s, &e1, 10);
        // An unmoved end pointer means no digits were found. A malformed line is passed over and
        // the rest of the list still counts.
        if (e1 == s || errno)
            continue;
        long id = std::strtol(e1, &e2, 10);
        if (e2 == e1 || errno)
            continue;
        // strtol skips leading blanks by itself, but the name is taken character by character and
        // needs them removed first.
        while (*e2 == ' ' || *e2 == '\t')
            ++e2;
        std::string name;
        // The name ends at the next blank, and whatever follows it on the line is ignored. This is
        // why writeDfound puts no blanks inside a name.
        while (*e2 && *e2 != ' ' && *e2 != '\t' && name.size() + 1 < kDfoundNameRoom)
            name += *e2++;
        if (name.empty())
            continue;
        lines.push_back({pos, id, name});
    }
    return true;
}

// Replaces the discovery list whole, and only once the new one is on disk.
bool writeDfound(const std::vector<int32_t>& ids, const std::vector<std::vector<char>>& names, int count)
{
    std::string path = dfoundPath();
    if (path.empty())
        return false;
    std::string text;
    for (int i = 0; i < count; ++i) {
        // Taking the buffer as a C string stops at its first NUL. FindDevicesEx allocates the
        // buffers zero-filled and one byte longer than the longest name.
        std::string name(names[size_t(i)].data());
        // A blank would end the name early when it is read back and a line break would split the
        // entry. Index 0, serial 1234 and "QL 1100" become the line "0 1234 QL_1100".
        for (char& c : name)
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
                c = '_';
        // readDfound drops lines without a name, so an empty one gets a placeholder to keep the
        // device in the list.
        if (name.empty())
            name = "_";
        text += std::to_string(i) + ' ' + std::to_string(ids[size_t(i)]) + ' ' + name + '\n';
    }
    return velotra::replaceFile(path, text.data(), text.size(), nullptr);
}

// "channel://" then the channel handle in hexadecimal, with or without 0x.
bool parseChannelReference(const char* text, VARN_MCA_HANDLE& out)
{
    static const char scheme[] = "channel://";
    if (std::strncmp(text, scheme, sizeof scheme - 1) != 0)
        return false;
    const char* s = text + sizeof scheme - 1;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s += 2;
    uint64_t v = 0;
    int digits = 0;
    for (; *s; ++s, ++digits) {
        int d;
        if (*s >= '0' && *s <= '9')
            d = *s - '0';
        else if (*s >= 'a' && *s <= 'f')
            d = *s - 'a' + 10;
        else if (*s >= 'A' && *s <= 'F')
            d = *s - 'A' + 10;
        else
            return false;
        v = v * 16 + uint64_t(d);
        // Testing after every digit keeps v small enough that the next multiplication cannot
        // overflow, however long the text is. The limit is INT32_MAX because the record stores the
        // handle in a signed word.
        if (v > uint64_t(INT32_MAX))
            return false;
    }
    // Rejects a reference with no digits after the scheme or prefix, and the value 0, which stands
    // for "no handle" throughout.
    if (digits == 0 || v == 0)
        return false;
    out = static_cast<VARN_MCA_HANDLE>(v);
    return true;
}

// Zeroes the caller's output before a read, so that an id that writes
// nothing never leaves stale bytes behind.
size_t naturalSize(int id)
{
    // Gives the number of bytes GetParam may clear and fill for an id. The range test relies on
    // the text ids being numbered without a gap from MODEL to PRODUCTION_DATE, with no numeric id
    // among them.
    if (id >= SARVOK_PARAM_MODEL && id <= SARVOK_PARAM_PRODUCTION_DATE)
        return 64;
    if (id == SARVOK_PARAM_START_TIME)
        return size_t(DATETIME_MAXLEN);
    if (id == SARVOK_PARAM_ENERGY_CALIBRATION)
        return 3 * sizeof(float);
    // Covers the float results too, as float and int32_t both take four bytes here. An id with a
    // larger result needs its own case above, or its value will not fit the room GetParam allows.
    return sizeof(int32_t);
}

// Copies bytes instead of assigning through a cast pointer, because nothing guarantees the
// alignment of the caller's buffer.
template <typename T>
void store(void* out, T v)
{
    std::memcpy(out, &v, sizeof v);
}

// The HV chain: HV channel 0 of the board, its status and active range,
// the range node and its monitored voltage parameter.
struct HvChain {
    double status = 0;
    // Not zero whenever hvChain returned 0, so its callers use it without a further test.
    VARN_MCA_HANDLE vmon = 0;
};

int hvChain(const DeviceHandle* d, HvChain& hv)
{
    // Walks from the board to HV channel 0, then to the range the device reports as active, and
    // stops at the first step that fails. Status is read on the way, so even a plain status
    // request needs the whole chain to exist.
    VARN_MCA_HANDLE ch = child(boardOf(d), VARN_MCA_KIND_HVCHANNEL, 0);
    if (!ch)
        return kMissing;
    if (int rc = readNamed(ch, "PARAM_HVCH_STATUS", hv.status))
        return rc;
    double active = 0;
    if (int rc = readNamed(ch, "PARAM_HVCH_ACTIVE_RANGE", active))
        return rc;
    int32_t r = trunc32(active);
    // Value 2 is looked up as range node 0; other values serve as the node index unchanged.
    if (r == 2)
        r = 0;
    VARN_MCA_HANDLE range = child(ch, VARN_MCA_KIND_HVRANGE, r);
    hv.vmon = param(range, "PARAM_HVRANGE_VMON");
    return hv.vmon ? 0 : kMissing;
}

int sendCommand(VARN_MCA_HANDLE target, int32_t command)
{
    return mapStatus(VARN_MCA_SendCommand(target, command, 0, 0));
}

// Clears the spectrum of the record's channel and, in MCS mode, its MCS spectrum as well. The
// energy spectrum must exist in both modes.
int clearOwn(DeviceHandle* d)
{
    VARN_MCA_HANDLE s = spectrumOf(d);
    if (!s)
        return kMissing;
    int rc = sendCommand(s, VARN_MCA_CMD_CLEAR);
    if (d->mcsMode == 1) {
        VARN_MCA_HANDLE m = mcsOf(d);
        rc = m ? sendCommand(m, VARN_MCA_CMD_CLEAR_MCS) : kMissing;
    }
    return rc;
}

std::vector<uint32_t>& countsScratch()
{
    // Kept per thread to spare an allocation on each read. The returned reference is overwritten
    // by the same thread's next call, so its contents must be copied out before that.
    static thread_local std::vector<uint32_t> buf;
    // Sized for the longest spectrum because GetData receives only a pointer and no length.
    // Refilling with zeroes keeps counts of an earlier, longer spectrum from showing through.
    buf.assign(size_t(ENERGYSPECTRUM_MAXLEN), 0u);
    return buf;
}

// The caller's output of one GetParam call and the room it has; every row
// writes through here.
struct Output {
    // Text that is too long is cut, but a number that does not fit is left out whole, so the
    // caller sees the zeroes GetParam wrote instead of part of a value.
    void* out;
    size_t room;

    void text(const char* t) const { copyText(static_cast<char*>(out), room, t); }
    void integer(int32_t v) const
    {
        if (room >= sizeof v)
            store(out, v);
    }
    void real(float v) const
    {
        if (room >= sizeof v)
            store(out, v);
    }
};

// Ids 0 to 3: the board's model, serial number and firmware.
int boardIdentity(const DeviceHandle* d, int id, const Output& o)
{
    VARN_MCA_HANDLE b = boardOf(d);
    if (!b)
        return kMissing;
    if (id == SARVOK_PARAM_MODEL) {
        // One byte beyond the longest model name, filled with zeroes, so strstr below always meets
        // a terminator.
        std::vector<char> text(size_t(MODEL_NAME_MAXLEN) + 1, '\0');
        if (int32_t rc =
                VARN_MCA_GetData(b, VARN_MCA_DATA_BOARDINFO, VARN_MCA_FIELD(VARN_MCA_BOARD_MODEL), text.data()))
            return mapStatus(rc);
        // The caller gets one of two fixed names, not the device's model: "Kelto" when the model
        // contains QR8831 and "Tridel" for the rest.
        o.text(std::strstr(text.data(), "QR8831") ? "Kelto" : "Tridel");
        return 0;
    }
    char text[64];
    if (id == SARVOK_PARAM_SERIAL) {
        uint32_t serial = 0;
        if (int32_t rc = VARN_MCA_GetData(b, VARN_MCA_DATA_BOARDINFO, VARN_MCA_FIELD(VARN_MCA_BOARD_SERIAL), &serial))
            return mapStatus(rc);
        std::snprintf(text, sizeof text, "%d", static_cast<int>(serial));
    } else if (id == SARVOK_PARAM_FIRMWARE) {
        // The output pointers must follow the fields in ascending order, major before minor.
        // Versions 1 and 12 give "V1.12.0".
        uint16_t major = 0, minor = 0;
        if (int32_t rc = VARN_MCA_GetData(
                b, VARN_MCA_DATA_BOARDINFO,
                VARN_MCA_FIELD(VARN_MCA_BOARD_FIRMWARE_MAJOR) | VARN_MCA_FIELD(VARN_MCA_BOARD_FIRMWARE_MINOR), &major,
                &minor))
            return mapStatus(rc);
        std::snprintf(text, sizeof text, "V%hu.%hu.0", major, minor);
    } else {
        uint16_t w = 0;
        if (int32_t rc = VARN_MCA_GetData(b, VARN_MCA_DATA_BOARDINFO, VARN_MCA_FIELD(VARN_MCA_BOARD_FIRMWARE_DATE), &w))
            return mapStatus(rc);
        // The word packs the year since 2016 in the top four bits, the month in the next four and
        // the day in the low byte, whose hexadecimal digits read as decimal. 0x2315 gives 2 +
        // 2016, month 03 and day 15: "20180315".
        std::snprintf(text, sizeof text, "%d%02d%x", (w >> 12) + 2016, (w >> 8) & 15, w & 255);
    }
    o.text(text);
    return 0;
}

// Ids 7 and 8: the spectrum's levels, or the SCA window in MCS mode.
int levels(const DeviceHandle* d, int id, const Output& o)
{
    const bool lower = id == SARVOK_PARAM_LOWER_LEVEL;
    double v = 0;
    int rc;
    // The mode decides which pair of parameters stands for the levels. A mode other than 0 or 1
    // succeeds and leaves the zeroes written by GetParam.
    if (d->mcsMode == 0)
        rc = readNamed(spectrumOf(d), lower ? "PARAM_ENERGY_SPECTRUM_LLD" : "PARAM_ENERGY_SPECTRUM_ULD", v);
    else if (d->mcsMode == 1)
        rc = readNamed(channelOf(d), lower ? "PARAM_CH_SCA_LLD" : "PARAM_CH_SCA_ULD", v);
    else
        return 0;
    if (rc)
        return rc;
    o.integer(trunc32(v));
    return 0;
}

// Id 25: offset, slope and quadratic term of the spectrum's calibration.
int energyCalibration(const DeviceHandle* d, const Output& o)
{
    VARN_MCA_HANDLE s = spectrumOf(d);
    if (!s)
        return kMissing;
    // The order fixes the layout of the caller's array: offset at byte 0, slope at byte 4,
    // quadratic term at byte 8. SetParam uses the same order.
    static const char* terms[3] = {"PARAM_ENERGY_SPECTRUM_CAL_OFFSET", "PARAM_ENERGY_SPECTRUM_CAL_SLOPE",
                                   "PARAM_ENERGY_SPECTRUM_CAL_QTERM"};
    // If a later term cannot be read, the call fails but the earlier terms are already in the
    // caller's buffer. With a buffer of 8 bytes only the offset and slope are stored, and the call
    // still succeeds.
    for (int i = 0; i < 3; ++i) {
        double v = 0;
        if (int rc = readNamed(s, terms[i], v))
            return rc;
        float f = float(v);
        // Each term is stored as soon as it is read.
        if (o.room >= sizeof(float) * size_t(i + 1))
            std::memcpy(static_cast<char*>(o.out) + sizeof(float) * size_t(i), &f, sizeof f);
    }
    return 0;
}

// Id 252: the start of the run as the device's clock gave it.
int startTime(const DeviceHandle* d, const Output& o)
{
    VARN_MCA_HANDLE s = spectrumOf(d);
    if (!s)
        return kMissing;
    std::vector<char> text(size_t(DATETIME_MAXLEN) + 1, '\0');
    if (int32_t rc =
            VARN_MCA_GetData(s, VARN_MCA_DATA_SPECTRUM, VARN_MCA_FIELD(VARN_MCA_SPECTRUM_START_TIME), text.data()))
        return mapStatus(rc);
    o.text(text.data());
    return 0;
}

// The live-time and the real-time preset of a channel (the slow measurement
// time where the device has one); false when either is missing.
bool timePresets(VARN_MCA_HANDLE ch, VARN_MCA_HANDLE& live, VARN_MCA_HANDLE& real)
{
    // presetTime and SetParam both come through here, so a preset time is read from the same two
    // parameters it was written to.
    live = param(ch, "PARAM_CH_STOP_MODE_LIVETIME");
    real = param(ch, "PARAM_CH_MEASUREMENT_TIME_SLOW");
    if (!real)
        real = param(ch, "PARAM_CH_STOP_MODE_REALTIME");
    return live && real;
}

// Of two presets of a kind (0 meaning none), the one that stops the run: the
// only one set, or the smaller.
double presetInForce(double a, double b)
{
    // With a = 5e9 and b = 0 the result is 5e9; with 5e9 and 3e9 it is 3e9; with two zeroes it is
    // 0. The truncation makes a value below 1 count as not set.
    if (a > 0 && trunc64(b) == 0)
        return a;
    if (b > 0 && trunc64(a) == 0)
        return b;
    return std::min(a, b);
}

// Id 9: the preset time in seconds (the MCS dwell time in MCS mode).
int presetTime(const DeviceHandle* d, const Output& o)
{
    double v = 0;
    if (d->mcsMode == 1) {
        if (int rc = readNamed(mcsOf(d), "PARAM_MCS_DWELL_TIME", v))
            return rc;
        // The factor matches the one SetParam applies, so a dwell of 2.5 is written as 2500000 and
        // read back as 2.5.
        o.real(float(v / 1e6));
        return 0;
    }
    if (d->mcsMode != 0)
        return 0;
    // A missing preset parameter is reported, not read as "no preset".
    VARN_MCA_HANDLE live = 0, real = 0;
    if (!timePresets(channelOf(d), live, real))
        return kMissing;
    double L = 0, R = 0;
    if (int rc = readValue(live, L))
        return rc;
    if (int rc = readValue(real, R))
        return rc;
    // The presets are held in nanoseconds: a live preset of 60e9 with no real-time preset gives 60
    // seconds.
    o.real(float(presetInForce(L, R) / 1e9));
    return 0;
}

// Ids 28 to 30: the counts preset, the counts reached and the preset flags.
int countsAndFlags(const DeviceHandle* d, int id, const Output& o)
{
    VARN_MCA_HANDLE ch = channelOf(d);
    double T = 0, C = 0, L = 0, R = 0;
    // The time presets are read for the flags only, so a device without them can still report its
    // counts preset and the counts reached.
    if (id == SARVOK_PARAM_PRESET_FLAGS) {
        if (int rc = readNamed(ch, "PARAM_CH_STOP_MODE_LIVETIME", L))
            return rc;
        if (int rc = readNamed(ch, "PARAM_CH_STOP_MODE_REALTIME", R))
            return rc;
    }
    if (int rc = readNamed(ch, "PARAM_CH_STOP_MODE_TOTAL_COUNTS", T))
        return rc;
    if (int rc = readNamed(ch, "PARAM_CH_STOP_MODE_COUNTS_IN_ROI", C))
        return rc;
    if (id == SARVOK_PARAM_COUNTS_PRESET) {
        o.integer(trunc32(presetInForce(T, C)));
        return 0;
    }
    if (id == SARVOK_PARAM_PRESET_FLAGS) {
        int32_t flags = 0;
        // A live-time preset raises both the live and the time flag, a real-time preset the time
        // flag alone. SetParam reads the flags in the same sense.
        if (L > 0)
            flags |= SARVOK_PRESET_LIVE;
        if (L > 0 || R > 0)
            flags |= SARVOK_PRESET_TIME;
        if (T > 0 || C > 0)
            flags |= SARVOK_PRESET_COUNTS;
        o.integer(flags);
        return 0;
    }
    VARN_MCA_HANDLE s = spectrumOf(d);
    VARN_MCA_HANDLE roi = child(s, VARN_MCA_KIND_ROI, 0);
    if (!s || !roi)
        return kMissing;
    uint64_t total = 0, inRoi = 0;
    if (int32_t rc = VARN_MCA_GetData(s, VARN_MCA_DATA_SPECTRUM, VARN_MCA_FIELD(VARN_MCA_SPECTRUM_TOTAL), &total))
        return mapStatus(rc);
    if (int32_t rc = VARN_MCA_GetData(roi, VARN_MCA_DATA_ROI, VARN_MCA_FIELD(VARN_MCA_ROI_COUNTS), &inRoi))
        return mapStatus(rc);
    // The whole spectrum is reported only when the total-counts preset stands alone. With T = 1000
    // and C = 0 that is the total; once the ROI preset is set too, as SetParam does for a counts
    // preset, it is the ROI's counts.
    uint64_t reached = (T > 0 && trunc64(C) == 0) ? total : inRoi;
    // The device counts in 64 bits and the caller receives 32, so large counts stop at INT32_MAX
    // instead of wrapping.
    o.integer(reached > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(reached));
    return 0;
}

// Ids that read one parameter of the channel, its spectrum, its MCS
// spectrum or its ROI and convert it by a fixed rule.
enum class On { Channel, Spectrum, Mcs, Roi };
// How the double read from the device becomes the int32 handed out. A new rule also needs its case
// in namedValue.
enum class Rule { Truncate, PositivePolarity, Log2, FineGain, AboveZero };

struct ValueRow {
    int id;
    On node;
    const char* codename;
    Rule rule;
};

// GetParam searches this table before its switch, so an id listed here never reaches a case there.
// Another setting that fits a rule needs only a row, provided its result is a single int32.
const ValueRow kValueRows[] = {
    {SARVOK_PARAM_BINS, On::Spectrum, "PARAM_ENERGY_SPECTRUM_NBINS", Rule::Truncate},
    {SARVOK_PARAM_POLARITY, On::Channel, "PARAM_CH_POLARITY", Rule::PositivePolarity},
    {SARVOK_PARAM_COARSE_GAIN, On::Channel, "PARAM_CH_ENERGY_COARSE_GAIN", Rule::Log2},
    {SARVOK_PARAM_FINE_GAIN, On::Channel, "PARAM_CH_ENERGY_FINE_GAIN", Rule::FineGain},
    {SARVOK_PARAM_THRESHOLD, On::Channel, "PARAM_CH_THRESHOLD", Rule::Truncate},
    {SARVOK_PARAM_PILEUP_REJECTION, On::Channel, "PARAM_CH_PEAK_HOLDOFF", Rule::AboveZero},
    {SARVOK_PARAM_MCS_CHANNELS, On::Mcs, "PARAM_MCS_CHANNELS", Rule::Truncate},
    {SARVOK_PARAM_ROI_LOW, On::Roi, "PARAM_ROI_LOW", Rule::Truncate},
    {SARVOK_PARAM_ROI_HIGH, On::Roi, "PARAM_ROI_HIGH", Rule::Truncate},
    {SARVOK_PARAM_INPUT_COUNT_RATE, On::Channel, "PARAM_CH_ICR_COUNTS", Rule::Truncate},
    {SARVOK_PARAM_FRONT_GPIO, On::Channel, "PARAM_CH_FP_GPIO_FUNC", Rule::Truncate},
    {SARVOK_PARAM_BACK_GPIO, On::Channel, "PARAM_CH_BP_GPIO_FUNC", Rule::Truncate},
};

const ValueRow* valueRow(int id)
{
    for (const ValueRow& r : kValueRows)
        if (r.id == id)
            return &r;
    return nullptr;
}

int namedValue(const DeviceHandle* d, const ValueRow& row, const Output& o)
{
    // A node that does not exist comes back as handle 0 and leaves through readNamed as -15, so no
    // branch tests for it here.
    VARN_MCA_HANDLE node = row.node == On::Channel    ? channelOf(d)
                           : row.node == On::Spectrum ? spectrumOf(d)
                           : row.node == On::Mcs      ? mcsOf(d)
                                                      : roiOf(d);
    double v = 0;
    if (int rc = readNamed(node, row.codename, v))
        return rc;
    switch (row.rule) {
    case Rule::Truncate:
        o.integer(trunc32(v));
        break;
    case Rule::PositivePolarity:
        // Raw value 0 is the positive polarity and is reported as 1; other values are reported as
        // 0.
        o.integer(trunc64(v) == 0 ? 1 : 0);
        break;
    case Rule::Log2:
        // The caller sees the gain as a power of two: x8 gives 3 and x1 gives 0. Zero or negative
        // values have no usable logarithm and also give 0.
        o.integer(v > 0 ? trunc32(std::log2(v)) : 0);
        break;
    // Maps gains 1 to 2 onto 0 to 4095: a gain of 1.5 gives 0.5 * 4095 = 2047.5, rounded to 2048.
    case Rule::FineGain:
        // Rounded, so that a gain read back from the number is within half a step.
        o.integer(nearest32((v - 1) * 4095));
        break;
    case Rule::AboveZero:
        // Pile-up rejection has no switch of its own here: a peak hold-off longer than zero is
        // what reports it as on.
        o.integer(v > 0 ? 1 : 0);
        break;
    }
    return 0;
}

// Id 27: the MCS channel being filled; 0 when the device has no such reading.
int mcsCurrentChannel(const DeviceHandle* d, const Output& o)
{
    VARN_MCA_HANDLE p = param(mcsOf(d), "PARAM_MCS_CURRENT_CHANNEL");
    if (!p)
        return 0;
    double v = 0;
    if (int rc = readValue(p, v))
        return rc;
    o.integer(trunc32(v));
    return 0;
}

// Shaping times in ADC samples (ids 15 to 17, 39, 40) and the ADC rate
// (id 42), all from the board's clock.
int clockedSetting(const DeviceHandle* d, int id, const Output& o)
{
    uint64_t c = 0;
    if (id == SARVOK_PARAM_ADC_RATE) {
        if (int rc = readClock(d, c))
            return rc;
        // A zero period means the board reports no clock, and the division below needs a non-zero
        // one.
        if (c == 0)
            return kMissing;
        // The clock is a period in picoseconds, so dividing it into 10^12 gives samples per
        // second: 10000 ps gives 100000000.
        uint64_t q = uint64_t(1000000000000ULL) / c;
        o.integer(q > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(q));
        return 0;
    }
    // The last branch catches whatever is not named before it, which today is the trigger hold-off
    // alone. A new id needs its own test ahead of it.
    const char* code = id == SARVOK_PARAM_RISE_TIME      ? "PARAM_CH_TRAP_TRISE"
                       : id == SARVOK_PARAM_FLAT_TOP     ? "PARAM_CH_TRAP_TFLAT"
                       : id == SARVOK_PARAM_POLE_ZERO    ? "PARAM_CH_TRAP_POLEZERO"
                       : id == SARVOK_PARAM_PEAK_HOLDOFF ? "PARAM_CH_PEAK_HOLDOFF"
                                                         : "PARAM_CH_TRG_HOLDOFF";
    double v = 0;
    if (int rc = readNamed(channelOf(d), code, v))
        return rc;
    if (int rc = readClock(d, c))
        return rc;
    // A clock below 1000 would divide by zero: no usable clock.
    if (c / 1000 == 0)
        return kMissing;
    // The setting is in nanoseconds and the clock in picoseconds: 5000 ns at 10000 ps is 5000 / 10
    // = 500 samples.
    o.integer(trunc32(v / double(c / 1000)));
    return 0;
}

// Ids 21, 22 and 44: the high voltage, its on bit and its maximum.
int highVoltage(const DeviceHandle* d, int id, const Output& o)
{
    HvChain hv;
    if (int rc = hvChain(d, hv))
        return rc;
    if (id == SARVOK_PARAM_HV_STATUS) {
        // Only bit 0, the output being on, is passed out. Ramp and fault bits of the status word
        // are dropped.
        o.integer(static_cast<int32_t>(trunc64(hv.status) & 1));
        return 0;
    }
    if (id == SARVOK_PARAM_HV) {
        double v = 0;
        if (int rc = readValue(hv.vmon, v))
            return rc;
        o.real(float(v));
        return 0;
    }
    double max = 0;
    // Unlike the voltage itself, a maximum that cannot be read is reported as 0 with success.
    if (VARN_MCA_GetData(hv.vmon, VARN_MCA_DATA_PARAMINFO, VARN_MCA_FIELD(VARN_MCA_PARAMINFO_MAX), &max) != 0)
        max = 0;
    // The maximum is cut to a whole number and then multiplied by ten, so 5000.7 gives 50000.
    // Multiplying as a double lets the outer trunc32 saturate where an int product would overflow.
    o.integer(trunc32(double(trunc32(max)) * 10));
    return 0;
}

}  // namespace

extern "C" {

// The third argument works only as a switch: when it is not zero the discovery timeout is set to
// 2000, whatever its value. A return of 0 means either that nothing was found or that a step
// failed.
int FindDevicesEx(int, int setDiscovery, int)
{
    const int n = DISCOVERY_LIST_MAXLEN;
    if (n <= 0)
        return 0;
    std::vector<int32_t> ids(size_t(n), 0);
    std::vector<std::vector<char>> names(size_t(n), std::vector<char>(size_t(DISCOVERY_NAME_MAXLEN) + 1, '\0'));
    // The library takes an array of plain pointers. They point into names, so those buffers must
    // not be resized between here and the GetData call.
    std::vector<char*> namePtrs;
    for (auto& b : names)
        namePtrs.push_back(b.data());
    VARN_MCA_HANDLE root = VARN_MCA_GetChildHandle(0, VARN_MCA_KIND_ROOT, 0);
    if (setDiscovery &&
        VARN_MCA_SetData(root, VARN_MCA_DATA_DISCOVERY, VARN_MCA_FIELD(VARN_MCA_DISCOVERY_TIMEOUT), int32_t(2000)) != 0)
        return 0;
    int32_t count = 0;
    // Fields in ascending order: count, model codes (the names listed), serials.
    const uint64_t found = VARN_MCA_FIELD(VARN_MCA_DISCOVERY_COUNT) | VARN_MCA_FIELD(VARN_MCA_DISCOVERY_MODELS) |
                           VARN_MCA_FIELD(VARN_MCA_DISCOVERY_IDS);
    if (VARN_MCA_GetData(root, VARN_MCA_DATA_DISCOVERY, found, &count, namePtrs.data(), ids.data()) != 0)
        return 0;
    // The count indexes both arrays in writeDfound, so it is held between 0 and their length.
    count = std::max(0, std::min(count, n));
    // Devices are reported only once the list is stored, because GetDeviceInfo depends on that
    // file to describe boards that are not open.
    if (!writeDfound(ids, names, count))
        return 0;
    return count;
}

int FindDevices(int first)
{
    // The 3000 only has to be non-zero: it makes FindDevicesEx set its own timeout.
    return FindDevicesEx(first, 3000, 0);
}

int GetDeviceInfo(int index, char* name, int nameSize, char* model, int modelSize, char* id, int idSize, int* address)
{
    auto room = [](int size) { return size > 0 ? size_t(size) : size_t(0); };
    // The outputs are emptied before anything can fail, so an error never leaves text of an
    // earlier device in them. Null pointers and sizes of zero or less are tolerated.
    copyText(name, room(nameSize), "");
    copyText(model, room(modelSize), "");
    copyText(id, room(idSize), "");
    if (address)
        *address = 0;
    // A board the library already holds at this index is described from the device itself;
    // otherwise the stored discovery list is used, so FindDevices must have run before.
    VARN_MCA_HANDLE board = VARN_MCA_GetChildHandle(0, VARN_MCA_KIND_BOARD, index);
    if (board) {
        std::vector<char> modelText(size_t(MODEL_NAME_MAXLEN) + 1, '\0');
        int32_t channels = 0, further = 0;
        uint32_t serial = 0;
        const uint64_t fields = VARN_MCA_FIELD(VARN_MCA_BOARD_MODEL) | VARN_MCA_FIELD(VARN_MCA_BOARD_CHANNELS) |
                                VARN_MCA_FIELD(VARN_MCA_BOARD_SERIAL) | VARN_MCA_FIELD(VARN_MCA_BOARD_SPECTRA);
        int32_t rc =
            VARN_MCA_GetData(board, VARN_MCA_DATA_BOARDINFO, fields, modelText.data(), &channels, &serial, &further);
        if (rc)
            return rc;
        copyText(model, room(modelSize), modelText.data());
        char text[16];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(serial));
        copyText(name, room(nameSize), text);
        copyText(id, room(idSize), text);
        // 1000 is the base of the index OpenDeviceEx accepts, and it subtracts it again to get the
        // device number.
        if (address)
            *address = 1000;
        return 0;
    }
    std::vector<FoundLine> lines;
    if (!readDfound(lines))
        return kMissing;
    for (const FoundLine& l : lines) {
        if (l.position != index)
            continue;
        // Keeps the sum below within int. Serial 1234 is handed out as 2234, which OpenDeviceEx
        // turns back into device number 1234.
        if (l.id > INT_MAX - 1000 || l.id < INT_MIN)
            return kMissing;
        char text[24];
        std::snprintf(text, sizeof text, "%ld", l.id);
        copyText(id, room(idSize), text);
        copyText(name, room(nameSize), l.name.c_str());
        copyText(model, room(modelSize), "Tridel");
        if (address)
            *address = int(l.id) + 1000;
        return 0;
    }
    return kMissing;
}

// Answers with success and leaves the caller's buffer and integer untouched.
int GetDeviceInfoEx(int, char*, int, int*)
{
    return 0;
}

int OpenDeviceEx(const char* address, int index, DeviceHandle** out, int)
{
    if (!address || !out)
        return kCannotOpen;
    char path[kPathRoom];
    std::snprintf(path, sizeof path, "eth://%s", address);
    if (index < 1000) {
        if (index == 3)
            fire(SARVOK_EVENT_STALE, nullptr);
        // Any index below 1000 opens nothing: say so instead of succeeding.
        return kCannotOpen;
    }
    VARN_MCA_HANDLE channel = 0;
    VARN_MCA_HANDLE openedBoard = 0;
    // The first letter alone selects the route: "c" means a reference to a channel that already
    // has a handle, anything else a network address to be opened.
    bool byAddress = address[0] != 'c';
    if (!byAddress) {
        VARN_MCA_HANDLE h = 0;
        if (!parseChannelReference(address, h))
            return kCannotOpen;
        int32_t kind = -1;
        // The number came from text, so the library is asked what it refers to. Handles of boards,
        // spectra or parameters are turned away here.
        if (VARN_MCA_GetData(h, VARN_MCA_DATA_HANDLEINFO, VARN_MCA_FIELD(VARN_MCA_HANDLE_KIND), &kind) != 0 ||
            kind != VARN_MCA_KIND_CHANNEL)
            return kCannotOpen;
        VARN_MCA_HANDLE enabled = param(h, "PARAM_CH_ENABLED");
        double v = 0;
        if (!enabled || readValue(enabled, v) != 0)
            return kCannotOpen;
        // Attaching to a disabled channel enables it. One already enabled is left alone, so no
        // needless write reaches the device.
        if (v == 0.0 && writeValue(enabled, 1.0) != 0)
            return kCannotOpen;
        channel = h;
    } else {
        int32_t error = 0, libIndex = 0;
        openedBoard = VARN_MCA_OpenDevice(path, &error, &libIndex);
        if (error != 0 || !openedBoard) {
            // The library may return a handle together with an error. It is closed here because no
            // record will exist to carry it.
            if (openedBoard)
                VARN_MCA_CloseDevice(openedBoard);
            return kCannotOpen;
        }
        channel = VARN_MCA_GetChildHandle(openedBoard, VARN_MCA_KIND_CHANNEL, 0);
        if (!channel) {
            VARN_MCA_CloseDevice(openedBoard);
            return kCannotOpen;
        }
    }
    DeviceHandle* rec = new DeviceHandle();
    // Zero is a meaningful start for the record: energy-spectrum mode, channel-level control,
    // spectrum 0 and no pending stop.
    std::memset(rec, 0, sizeof *rec);
    rec->channelHandle = static_cast<int32_t>(channel);
    // Without this, ClearMemory and ClearAll would return success and clear nothing.
    rec->clearEnabled = 1;
    // A failure from here on discards the record and closes what we opened.
    auto fail = [&](int rc) {
        // For a channel reference openedBoard is still 0, so a board that was opened elsewhere
        // stays open when attaching fails.
        delete rec;
        if (openedBoard)
            VARN_MCA_CloseDevice(openedBoard);
        return rc;
    };
    VARN_MCA_HANDLE mcs = mcsOf(rec);
    // An attached channel keeps its setup, so the record's mode is read from it: either dwell
    // enable being on means MCS mode.
    if (!byAddress) {
        VARN_MCA_HANDLE sw = param(mcs, "PARAM_MCS_SW_DWELL_ENABLE");
        VARN_MCA_HANDLE hw = param(mcs, "PARAM_MCS_HW_DWELL_ENABLE");
        if (!sw || !hw)
            return fail(kMissing);
        double a = 0, b = 0;
        if (int rc = readValue(sw, a))
            return fail(rc);
        if (int rc = readValue(hw, b))
            return fail(rc);
        rec->mcsMode = (trunc64(a) != 0 || trunc64(b) != 0) ? 1 : 0;
    } else {
        // A board opened by address is put into a known state instead: all four MCS enables are
        // switched off, which makes the zero mcsMode in the record true of the device.
        rec->openedByAddress = 1;
        rec->deviceNumber = index - 1000;
        static const char* enables[4] = {"PARAM_MCS_SW_DWELL_ENABLE", "PARAM_MCS_HW_DWELL_ENABLE",
                                         "PARAM_MCS_SW_SWEEP_ENABLE", "PARAM_MCS_HW_SWEEP_ENABLE"};
        for (const char* e : enables)
            if (int rc = writeValue(param(mcs, e), 0.0))
                return fail(rc);
    }
    *out = rec;
    // Raised last, when the record is complete and the caller's pointer is set, so a callback can
    // already use the device.
    fire(SARVOK_EVENT_OPENED, rec);
    return 0;
}

int OpenDevice(const char* address, int index, DeviceHandle** out)
{
    return OpenDeviceEx(address, index, out, 0);
}

int CloseDevice(DeviceHandle* handle)
{
    if (!handle)
        return 0;
    // The event comes before the delete so that a callback can still read the record. After this
    // call the pointer must not be used again; a null handle is accepted and succeeds.
    fire(SARVOK_EVENT_CLOSING, handle);
    delete handle;
    return 0;
}

int SetCallback(unsigned id, DeviceCallback fn)
{
    if (id > 4)
        return kBadCallback;
    // Replaces whatever was registered for this event. Passing null removes the callback.
    g_callbacks[id] = fn;
    return 0;
}

int GetParam(DeviceHandle* d, int id, void* out, int outSize)
{
    if (!d || !out)
        return kMissing;
    size_t natural = naturalSize(id);
    // A size of zero or less is taken as "large enough" and the id's natural size is used. A
    // larger size touches no more than that natural size; with 2 bytes for an integer id, two
    // bytes are cleared and the value is not stored.
    size_t room = outSize > 0 ? std::min(size_t(outSize), natural) : natural;
    // Clearing comes before the checks that can fail, so after an error the caller finds zeroes,
    // not old data.
    std::memset(out, 0, room);
    if (d->channelHandle == 0)
        return kMissing;
    const Output o{out, room};
    if (const ValueRow* row = valueRow(id))
        return namedValue(d, *row, o);
    switch (id) {
    case SARVOK_PARAM_MODEL:
    case SARVOK_PARAM_SERIAL:
    case SARVOK_PARAM_FIRMWARE:
    case SARVOK_PARAM_FIRMWARE_DATE:
        return boardIdentity(d, id, o);
    case SARVOK_PARAM_PRODUCTION_DATE:
        // A fixed text, not something read from the device.
        o.text("20180101");
        return 0;
    case SARVOK_PARAM_MCS_MODE:
        // Taken from the record without asking the device, as it was settled when the device was
        // opened.
        o.integer(d->mcsMode);
        return 0;
    case SARVOK_PARAM_LOWER_LEVEL:
    case SARVOK_PARAM_UPPER_LEVEL:
        return levels(d, id, o);
    case SARVOK_PARAM_PRESET_TIME:
        return presetTime(d, o);
    case SARVOK_PARAM_RISE_TIME:
    case SARVOK_PARAM_FLAT_TOP:
    case SARVOK_PARAM_POLE_ZERO:
    case SARVOK_PARAM_PEAK_HOLDOFF:
    case SARVOK_PARAM_TRIGGER_HOLDOFF:
    case SARVOK_PARAM_ADC_RATE:
        return clockedSetting(d, id, o);
    case SARVOK_PARAM_HV:
    case SARVOK_PARAM_HV_STATUS:
    case SARVOK_PARAM_HV_MAXIMUM:
        return highVoltage(d, id, o);
    case SARVOK_PARAM_ENERGY_CALIBRATION:
        return energyCalibration(d, o);
    case SARVOK_PARAM_MCS_CURRENT_CHANNEL:
        return mcsCurrentChannel(d, o);
    case SARVOK_PARAM_COUNTS_PRESET:
    case SARVOK_PARAM_COUNTS_REACHED:
    case SARVOK_PARAM_PRESET_FLAGS:
        return countsAndFlags(d, id, o);
    case SARVOK_PARAM_ZERO_36:
    case SARVOK_PARAM_ZERO_41:
        o.integer(0);
        return 0;
    case SARVOK_PARAM_START_TIME:
        return startTime(d, o);
    }
    // Every other id is answered with success and nothing written.
    return 0;
}

int SetParam(DeviceHandle* d, int id, void* value, int)
{
    if (!d)
        return kMissing;
    // Sorts out ids before any device access: one not listed succeeds without effect, and a listed
    // one needs a value. A new writable id must be added both here and in the switch below. The
    // size argument is not looked at, so the buffer must hold the full value, 12 bytes for the
    // calibration.
    switch (id) {
    case SARVOK_PARAM_MCS_MODE:
    case SARVOK_PARAM_PRESET_TIME:
    case SARVOK_PARAM_ENERGY_CALIBRATION:
    case SARVOK_PARAM_COUNTS_PRESET:
    case SARVOK_PARAM_PRESET_FLAGS:
    case SARVOK_PARAM_ROI_LOW:
    case SARVOK_PARAM_ROI_HIGH:
        if (!value)
            return kMissing;
        break;
    default:
        return 0;
    }
    VARN_MCA_HANDLE ch = channelOf(d);
    switch (id) {
    case SARVOK_PARAM_MCS_MODE:
        store(value, int32_t(d->mcsMode));
        return 0;
    case SARVOK_PARAM_PRESET_TIME: {
        float s;
        std::memcpy(&s, value, sizeof s);
        if (d->mcsMode == 1)
            return writeValue(param(mcsOf(d), "PARAM_MCS_DWELL_TIME"), double(s) * 1e6);
        if (d->mcsMode != 0)
            return 0;
        // Both presets must exist before either is written.
        VARN_MCA_HANDLE live = 0, real = 0;
        if (!timePresets(ch, live, real))
            return kMissing;
        // The same time goes into the live and the real preset. PRESET_FLAGS later zeroes the one
        // that is not wanted, so the time has to be set before the flags.
        if (int rc = writeValue(live, double(s) * 1e9))
            return rc;
        if (int rc = writeValue(real, double(s) * 1e9))
            return rc;
        d->presetsChanged = 1;
        return 0;
    }
    case SARVOK_PARAM_ENERGY_CALIBRATION: {
        if (d->channelHandle == 0)
            return kMissing;
        VARN_MCA_HANDLE s = spectrumOf(d);
        VARN_MCA_HANDLE p[3] = {param(s, "PARAM_ENERGY_SPECTRUM_CAL_OFFSET"), param(s, "PARAM_ENERGY_SPECTRUM_CAL_SLOPE"),
                                param(s, "PARAM_ENERGY_SPECTRUM_CAL_QTERM")};
        // All three parameters must exist before the first is written, so a missing one leaves the
        // calibration whole. A write refused halfway leaves the earlier terms changed.
        if (!s || !p[0] || !p[1] || !p[2])
            return kMissing;
        float terms[3];
        std::memcpy(terms, value, sizeof terms);
        for (int i = 0; i < 3; ++i)
            if (int rc = writeValue(p[i], double(terms[i])))
                return rc;
        return 0;
    }
    case SARVOK_PARAM_COUNTS_PRESET: {
        int32_t n;
        std::memcpy(&n, value, sizeof n);
        VARN_MCA_HANDLE t = param(ch, "PARAM_CH_STOP_MODE_TOTAL_COUNTS");
        VARN_MCA_HANDLE c = param(ch, "PARAM_CH_STOP_MODE_COUNTS_IN_ROI");
        if (!t || !c)
            return kMissing;
        // As with the time, both counts presets get the number and PRESET_FLAGS then decides which
        // of them remains.
        if (int rc = writeValue(t, double(n)))
            return rc;
        if (int rc = writeValue(c, double(n)))
            return rc;
        d->presetsChanged = 1;
        return 0;
    }
    case SARVOK_PARAM_PRESET_FLAGS: {
        int32_t flags;
        std::memcpy(&flags, value, sizeof flags);
        // Every node and parameter is found and read before anything is
        // written, so a missing one leaves the presets as they were.
        VARN_MCA_HANDLE real = param(ch, "PARAM_CH_STOP_MODE_REALTIME");
        VARN_MCA_HANDLE live = param(ch, "PARAM_CH_STOP_MODE_LIVETIME");
        VARN_MCA_HANDLE total = param(ch, "PARAM_CH_STOP_MODE_TOTAL_COUNTS");
        VARN_MCA_HANDLE inRoi = param(ch, "PARAM_CH_STOP_MODE_COUNTS_IN_ROI");
        bool liveStop = flags & SARVOK_PRESET_LIVE, timeStop = flags & SARVOK_PRESET_TIME,
             countsStop = flags & SARVOK_PRESET_COUNTS;
        // The live preset may be absent only when the flags keep it, and the ROI preset only when
        // counts are kept. The real-time and total presets are required in every case.
        if (!real || ((!timeStop || !liveStop) && !live) || !total || (!countsStop && !inRoi))
            return kMissing;
        VARN_MCA_HANDLE roi = roiOf(d);
        double lo = 0, hi = 0, n = 0;
        if (int rc = readNamed(roi, "PARAM_ROI_LOW", lo))
            return rc;
        if (int rc = readNamed(roi, "PARAM_ROI_HIGH", hi))
            return rc;
        if (int rc = readNamed(spectrumOf(d), "PARAM_ENERGY_SPECTRUM_NBINS", n))
            return rc;
        // Flags never set a preset, they only zero the unwanted ones. Without the time flag both
        // times go; time with live removes the real time; time alone removes the live time.
        if (!timeStop) {
            if (int rc = writeValue(real, 0.0))
                return rc;
            if (int rc = writeValue(live, 0.0))
                return rc;
        } else if (liveStop) {
            if (int rc = writeValue(real, 0.0))
                return rc;
        } else {
            if (int rc = writeValue(live, 0.0))
                return rc;
        }
        if (countsStop) {
            // With an ROI narrower than the spectrum, the total preset is dropped so that the
            // ROI's counts stop the run. For 8192 bins, limits 100 to 200 drop it, while 0 to 8191
            // cover everything and keep both presets. The ROI limits therefore have to be set
            // before the flags.
            if (lo > 0 || n - 1 > hi)
                if (int rc = writeValue(total, 0.0))
                    return rc;
        } else {
            if (int rc = writeValue(total, 0.0))
                return rc;
            if (int rc = writeValue(inRoi, 0.0))
                return rc;
        }
        return 0;
    }
    case SARVOK_PARAM_ROI_LOW:
    case SARVOK_PARAM_ROI_HIGH: {
        int32_t n;
        std::memcpy(&n, value, sizeof n);
        if (int rc =
                writeValue(param(roiOf(d), id == SARVOK_PARAM_ROI_LOW ? "PARAM_ROI_LOW" : "PARAM_ROI_HIGH"), double(n)))
            return rc;
        d->presetsChanged = 1;
        return 0;
    }
    }
    return 0;
}

static int startStop(DeviceHandle* d, bool start)
{
    if (!d)
        return kMissing;
    // Reports success without sending a command or raising an event.
    if (d->skipStartStop)
        return 0;
    // With boardLevel set the command goes to the board and so acts on all its channels, otherwise
    // only to the record's own channel.
    VARN_MCA_HANDLE target = d->boardLevel ? boardOf(d) : channelOf(d);
    if (!target)
        return kMissing;
    if (int rc = sendCommand(target, start ? VARN_MCA_CMD_START : VARN_MCA_CMD_STOP))
        return rc;
    // Raised only after the device has accepted the command, so a refused start or stop is seen in
    // the return code alone.
    fire(start ? SARVOK_EVENT_RUNNING : SARVOK_EVENT_STOPPED, d);
    // While stopPending is set, GetAcquisitionStatus answers without asking the device, so a new
    // run has to drop it.
    if (start)
        d->stopPending = 0;
    return 0;
}

int StartAcquisition(DeviceHandle* d)
{
    return startStop(d, true);
}

int StopAcquisition(DeviceHandle* d)
{
    return startStop(d, false);
}

static int readRegister(VARN_MCA_HANDLE board, uint32_t address, uint32_t& value)
{
    // The two masks name the input and output fields, and the arguments follow in that order:
    // first the address, then the pointer that receives the value.
    return mapStatus(VARN_MCA_SendCommand(board, VARN_MCA_CMD_REG_READ, VARN_MCA_FIELD(VARN_MCA_REG_ADDRESS),
                                          VARN_MCA_FIELD(VARN_MCA_REG_VALUE), address, &value));
}

int GetAcquisitionStatus(DeviceHandle* d, int* status)
{
    if (!d || !status)
        return kMissing;
    if (d->stopPending || d->clearToggle) {
        *status = 1;
        fire(SARVOK_EVENT_STOPPED, d);
        return 0;
    }
    double v = 0;
    int events = 0;
    if (d->boardLevel) {
        VARN_MCA_HANDLE board = boardOf(d);
        if (!board)
            return kMissing;
        if (int rc = readNamed(board, "PARAM_ACQRUNNING", v))
            return rc;
        // At board level the running state comes from the parameter above. These two registers
        // only serve to count resets seen during a run, but failing to read either one fails the
        // call.
        uint32_t r0 = 0, r1 = 0;
        if (int rc = readRegister(board, VARN_MCA_STATUS_REGISTER(0), r0))
            return rc;
        if (int rc = readRegister(board, VARN_MCA_STATUS_REGISTER(1), r1))
            return rc;
        for (uint32_t r : {r0, r1})
            if ((r & VARN_MCA_STATUS_ACQUIRING) && (r & VARN_MCA_STATUS_RESET_SEEN))
                ++events;
    } else {
        // The channel is asked first, so that a lost link shows as such.
        int32_t index = 0;
        if (int32_t rc =
                VARN_MCA_GetData(channelOf(d), VARN_MCA_DATA_HANDLEINFO, VARN_MCA_FIELD(VARN_MCA_HANDLE_INDEX), &index))
            return mapStatus(rc);
        VARN_MCA_HANDLE board = boardOf(d);
        if (!board)
            return kMissing;
        uint32_t r = 0;
        if (int rc = readRegister(board, VARN_MCA_STATUS_REGISTER(index), r))
            return rc;
        // Once a reset is latched, the state comes from the ACQUIRING_AT_RESET bit instead of the
        // current one, and a channel that was running then adds one event to the record's counter.
        if (r & VARN_MCA_STATUS_RESET_SEEN) {
            v = (r & VARN_MCA_STATUS_ACQUIRING_AT_RESET) ? 1 : 0;
            if (v == 1)
                ++events;
        } else {
            v = (r & VARN_MCA_STATUS_ACQUIRING) ? 1 : 0;
        }
    }
    d->statusEvents += events;
    *status = trunc32(v);
    // Sent on each successful poll, not only when the state changes, so a callback must accept the
    // same event many times in a row.
    fire(v != 0 ? SARVOK_EVENT_RUNNING : SARVOK_EVENT_STOPPED, d);
    return 0;
}

int ClearMemory(DeviceHandle* d)
{
    if (!d)
        return kMissing;
    // A record with clearing disabled reports success and keeps its data.
    if (!d->clearEnabled)
        return 0;
    return clearOwn(d);
}

int ClearTime(DeviceHandle* d)
{
    // Times have no clear of their own here: this empties the counts as well.
    return ClearMemory(d);
}

int ClearAll(DeviceHandle* d)
{
    if (!d)
        return kMissing;
    if (!d->clearEnabled)
        return 0;
    int rc = 0;
    // A board-level record clears every channel only while the toggle is off; with it on, the call
    // clears just its own channel.
    if (!d->boardLevel || d->clearToggle) {
        if (!spectrumOf(d))
            return kMissing;
        rc = clearOwn(d);
    } else {
        VARN_MCA_HANDLE board = boardOf(d);
        if (!board)
            return kMissing;
        int32_t n = 0;
        if (int32_t e = VARN_MCA_GetData(board, VARN_MCA_DATA_BOARDINFO, VARN_MCA_FIELD(VARN_MCA_BOARD_CHANNELS), &n))
            return mapStatus(e);
        for (int32_t i = 0; i < n; ++i) {
            VARN_MCA_HANDLE c = child(board, VARN_MCA_KIND_CHANNEL, i);
            VARN_MCA_HANDLE s = child(c, VARN_MCA_KIND_SPECTRUM, d->spectrumIndex);
            // Channels are cleared one after the other, so those before the missing spectrum are
            // already empty when the call fails.
            if (!s)
                return kMissing;
            rc = sendCommand(s, VARN_MCA_CMD_CLEAR);
            if (d->mcsMode == 1) {
                VARN_MCA_HANDLE m = child(c, VARN_MCA_KIND_MCS, d->spectrumIndex);
                rc = m ? sendCommand(m, VARN_MCA_CMD_CLEAR_MCS) : kMissing;
            }
        }
    }
    // Flips on every call that reaches this point, whatever the clear commands returned.
    // GetAcquisitionStatus looks at the same word.
    d->clearToggle = !d->clearToggle;
    return rc;
}

int ReadSpectrum(DeviceHandle* d, uint32_t* counts, int* bins, float* realTime, float* liveTime)
{
    if (!d || !counts || !bins)
        return kMissing;
    // Any other mode succeeds without touching the outputs.
    if (d->mcsMode != 0 && d->mcsMode != 1)
        return 0;
    std::vector<uint32_t>& buf = countsScratch();
    // Hands the scratch buffer to the caller in both modes. The reported bin count is held between
    // 0 and the smaller of the two length limits, so the copy stays inside the buffer: 8192 bins
    // copy 32768 bytes.
    auto deliver = [&](double nb, bool known) {
        int32_t n = known ? trunc32(nb) : 0;
        n = std::max(0, std::min(n, std::min<int32_t>(SARVOK_SPECTRUM_MAXBINS, ENERGYSPECTRUM_MAXLEN)));
        *bins = n;
        // When the bin count could not be read, *bins is 0 but the full length is still copied.
        // The caller's array must therefore hold SARVOK_SPECTRUM_MAXBINS words whatever the
        // present setting.
        size_t copy = known ? size_t(n) : std::min<size_t>(SARVOK_SPECTRUM_MAXBINS, buf.size());
        std::memcpy(counts, buf.data(), copy * sizeof(uint32_t));
    };
    if (d->mcsMode == 0) {
        // The time outputs are required in this mode only; in MCS mode they are never written and
        // may be null.
        if (!realTime || !liveTime)
            return kMissing;
        VARN_MCA_HANDLE s = spectrumOf(d);
        if (!s)
            return kMissing;
        uint64_t real = 0, live = 0;
        const uint64_t fields = VARN_MCA_FIELD(VARN_MCA_SPECTRUM_COUNTS) | VARN_MCA_FIELD(VARN_MCA_SPECTRUM_REAL_TIME) |
                                VARN_MCA_FIELD(VARN_MCA_SPECTRUM_LIVE_TIME);
        if (int32_t rc = VARN_MCA_GetData(s, VARN_MCA_DATA_SPECTRUM, fields, buf.data(), &real, &live))
            return mapStatus(rc);
        *realTime = float(double(real) / 1e9);
        *liveTime = float(double(live) / 1e9);
        double nb = 0;
        int rc = readNamed(s, "PARAM_ENERGY_SPECTRUM_NBINS", nb);
        deliver(nb, rc == 0);
        // A failure here concerns the bin count alone: counts and times have already been
        // delivered.
        return rc;
    }
    VARN_MCA_HANDLE m = mcsOf(d);
    if (!m)
        return kMissing;
    uint8_t sweep = 0;
    if (int32_t rc = VARN_MCA_GetData(m, VARN_MCA_DATA_MCS,
                                      VARN_MCA_FIELD(VARN_MCA_MCS_COUNTS) | VARN_MCA_FIELD(VARN_MCA_MCS_SWEEP_STATUS),
                                      buf.data(), &sweep))
        return mapStatus(rc);
    double nb = 0;
    int rc = readNamed(m, "PARAM_MCS_CHANNELS", nb);
    deliver(nb, rc == 0);
    // The end of the sweep is noticed by reading, and the channel is stopped from here. The data
    // is handed over first, so the caller has the last sweep even if the stop is refused.
    if (sweep == VARN_MCA_SWEEP_ENDED) {
        if (int e = sendCommand(channelOf(d), VARN_MCA_CMD_STOP))
            return e;
        fire(SARVOK_EVENT_STOPPED, d);
        return 0;
    }
    return rc;
}

// The caller's pointers are left unwritten, and success says only that the library accepted the
// read.
int ReadListEvents(DeviceHandle* d, void*, void*, void*, int)
{
    if (!d)
        return kMissing;
    // The arrays are allocated at the library's maximum on each call, because GetData is given
    // pointers without their lengths.
    size_t n = LISTS_DATA_MAXLEN > 0 ? size_t(LISTS_DATA_MAXLEN) : 0;
    std::vector<uint64_t> stamps(n);
    std::vector<uint16_t> energies(n);
    std::vector<uint32_t> flags(n);
    std::vector<char> path(size_t(LISTS_FULLPATH_MAXLEN) + 1, '\0');
    int32_t saveMode = 0;
    uint32_t maxEvents = 0, count = 0;
    // The events are read (which drains the device's buffer) and dropped.
    const uint64_t fields = VARN_MCA_FIELD(VARN_MCA_LISTS_SAVE_MODE) | VARN_MCA_FIELD(VARN_MCA_LISTS_PATH) |
                            VARN_MCA_FIELD(VARN_MCA_LISTS_MAX_EVENTS) | VARN_MCA_FIELD(VARN_MCA_LISTS_EVENT_COUNT) |
                            VARN_MCA_FIELD(VARN_MCA_LISTS_TIMES) | VARN_MCA_FIELD(VARN_MCA_LISTS_ENERGIES) |
                            VARN_MCA_FIELD(VARN_MCA_LISTS_FLAGS);
    return mapStatus(VARN_MCA_GetData(channelOf(d), VARN_MCA_DATA_LISTS, fields, &saveMode, path.data(), &maxEvents,
                                      &count, stamps.data(), energies.data(), flags.data()));
}

// Accepted with success and without effect, even for a null record.
int SetTestMode(DeviceHandle*, int, int)
{
    return 0;
}

int ArmScope(DeviceHandle*)
{
    return 0;
}

// The status is not written although the call succeeds, so a caller must initialise it beforehand.
int GetScopeStatus(DeviceHandle*, int*)
{
    return 0;
}

int ReadScope(DeviceHandle*, void*)
{
    return 0;
}

// Neither the buffer nor the count is written; success does not mean that samples were delivered.
int ReadScopeEx(DeviceHandle*, void*, int, int*)
{
    return 0;
}

// Sends nothing to the device: settings written by SetParam take effect through their own writes,
// not through this call.
int SaveSettings(DeviceHandle*)
{
    return 0;
}

int RestoreDefaults(DeviceHandle*)
{
    return 0;
}

int SaveDefaults(DeviceHandle*)
{
    return 0;
}

// Succeeds for any request without reading or changing the caller's data.
int DirectIO(DeviceHandle*, int, void*, int)
{
    return 0;
}

}  // extern "C"
