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
static_assert(sizeof(VARN_MCA_HANDLE) == sizeof(int32_t), "library handles must fit a record word");

namespace {

constexpr int kMissing = -15;
constexpr int kCannotOpen = -8;
constexpr int kBadCallback = -16;
constexpr size_t kPathRoom = 212;      // "eth://" + address
constexpr size_t kDfoundRoom = 1000;   // path of the discovery list
constexpr size_t kDfoundNameRoom = 200;

DeviceCallback g_callbacks[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};

void fire(int id, DeviceHandle* record)
{
    if (DeviceCallback cb = g_callbacks[id])
        cb(record);
}

// VARNMCA codes -17 .. -1 to Sarvok's, index = -code.
int mapStatus(int32_t rc)
{
    static const int table[18] = {0, -13, -3, -8, 1, -15, -6, -11, -12, 1, 1, 1, -5, -16, 1, 1, -1, -7};
    if (rc == 0)
        return 0;
    if (rc < -17 || rc > 0)
        return 1;
    return table[-rc];
}

// Truncation toward zero that stays defined for any double.
int32_t trunc32(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

int64_t trunc64(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 9.2e18)
        return INT64_MAX;
    if (v <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(v);
}

VARN_MCA_HANDLE channelOf(const DeviceHandle* d)
{
    return static_cast<VARN_MCA_HANDLE>(static_cast<uint32_t>(d->channelHandle));
}

VARN_MCA_HANDLE boardOf(const DeviceHandle* d)
{
    return d->channelHandle ? VARN_MCA_GetAncestorHandle(channelOf(d), VARN_MCA_KIND_BOARD) : 0;
}

VARN_MCA_HANDLE child(VARN_MCA_HANDLE parent, int32_t kind, int32_t index)
{
    return parent ? VARN_MCA_GetChildHandle(parent, kind, index) : 0;
}

VARN_MCA_HANDLE spectrumOf(const DeviceHandle* d)
{
    return child(channelOf(d), VARN_MCA_KIND_SPECTRUM, d->spectrumIndex);
}

VARN_MCA_HANDLE mcsOf(const DeviceHandle* d)
{
    return child(channelOf(d), VARN_MCA_KIND_MCS, d->spectrumIndex);
}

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
    if (!p)
        return kMissing;
    return mapStatus(VARN_MCA_GetData(p, VARN_MCA_DATA_PARAMVALUE, 1, &v));
}

int readNamed(VARN_MCA_HANDLE node, const char* codename, double& v)
{
    return readValue(param(node, codename), v);
}

int writeValue(VARN_MCA_HANDLE p, double v)
{
    if (!p)
        return kMissing;
    return mapStatus(VARN_MCA_SetData(p, VARN_MCA_DATA_PARAMVALUE, 1, v));
}

// Board clock value: the ADC sample period in picoseconds.
int readClock(const DeviceHandle* d, uint64_t& c)
{
    VARN_MCA_HANDLE b = boardOf(d);
    if (!b)
        return kMissing;
    c = 0;
    return mapStatus(VARN_MCA_GetData(b, VARN_MCA_DATA_BOARDINFO, uint64_t(1) << 16, &c));
}

void copyText(char* out, size_t room, const char* text)
{
    if (!out || room == 0)
        return;
    size_t n = std::min(std::strlen(text), room - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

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
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find_first_of("\r\n", at);
        std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? all.size() : end + 1;
        const char* s = line.c_str();
        char* e1 = nullptr;
        char* e2 = nullptr;
        errno = 0;
        long pos = std::strtol(s, &e1, 10);
        if (e1 == s || errno)
            continue;
        long id = std::strtol(e1, &e2, 10);
        if (e2 == e1 || errno)
            continue;
        while (*e2 == ' ' || *e2 == '\t')
            ++e2;
        std::string name;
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
        std::string name(names[size_t(i)].data());
        for (char& c : name)
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
                c = '_';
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
        if (v > uint64_t(INT32_MAX))
            return false;
    }
    if (digits == 0 || v == 0)
        return false;
    out = static_cast<VARN_MCA_HANDLE>(v);
    return true;
}

// Zeroes the caller's output before a read, so that an id that writes
// nothing never leaves stale bytes behind.
size_t naturalSize(int id)
{
    if (id >= 0 && id <= 4)
        return 64;
    if (id == 252)
        return size_t(DATETIME_MAXLEN);
    if (id == 25)
        return 3 * sizeof(float);
    return sizeof(int32_t);
}

template <typename T>
void store(void* out, T v)
{
    std::memcpy(out, &v, sizeof v);
}

// The HV chain: HV channel 0 of the board, its status and active range,
// the range node and its monitored voltage parameter.
struct HvChain {
    double status = 0;
    VARN_MCA_HANDLE vmon = 0;
};

int hvChain(const DeviceHandle* d, HvChain& hv)
{
    VARN_MCA_HANDLE ch = child(boardOf(d), VARN_MCA_KIND_HVCHANNEL, 0);
    if (!ch)
        return kMissing;
    if (int rc = readNamed(ch, "PARAM_HVCH_STATUS", hv.status))
        return rc;
    double active = 0;
    if (int rc = readNamed(ch, "PARAM_HVCH_ACTIVE_RANGE", active))
        return rc;
    int32_t r = trunc32(active);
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
    static thread_local std::vector<uint32_t> buf;
    buf.assign(size_t(ENERGYSPECTRUM_MAXLEN), 0u);
    return buf;
}

}  // namespace

extern "C" {

int FindDevicesEx(int, int setDiscovery, int)
{
    const int n = DISCOVERY_LIST_MAXLEN;
    if (n <= 0)
        return 0;
    std::vector<int32_t> ids(size_t(n), 0);
    std::vector<std::vector<char>> names(size_t(n), std::vector<char>(size_t(DISCOVERY_NAME_MAXLEN) + 1, '\0'));
    std::vector<char*> namePtrs;
    for (auto& b : names)
        namePtrs.push_back(b.data());
    VARN_MCA_HANDLE root = VARN_MCA_GetChildHandle(0, VARN_MCA_KIND_ROOT, 0);
    if (setDiscovery && VARN_MCA_SetData(root, VARN_MCA_DATA_DISCOVERY, 1, int32_t(2000)) != 0)
        return 0;
    int32_t count = 0;
    if (VARN_MCA_GetData(root, VARN_MCA_DATA_DISCOVERY, (1u << 1) | (1u << 3) | (1u << 4), &count, ids.data(),
                         namePtrs.data()) != 0)
        return 0;
    count = std::max(0, std::min(count, n));
    if (!writeDfound(ids, names, count))
        return 0;
    return count;
}

int FindDevices(int first)
{
    return FindDevicesEx(first, 3000, 0);
}

int GetDeviceInfo(int index, char* name, int nameSize, char* model, int modelSize, char* id, int idSize, int* address)
{
    auto room = [](int size) { return size > 0 ? size_t(size) : size_t(0); };
    copyText(name, room(nameSize), "");
    copyText(model, room(modelSize), "");
    copyText(id, room(idSize), "");
    if (address)
        *address = 0;
    VARN_MCA_HANDLE board = VARN_MCA_GetChildHandle(0, VARN_MCA_KIND_BOARD, index);
    if (board) {
        std::vector<char> modelText(size_t(MODEL_NAME_MAXLEN) + 1, '\0');
        int32_t channels = 0, further = 0;
        uint32_t serial = 0;
        int32_t rc = VARN_MCA_GetData(board, VARN_MCA_DATA_BOARDINFO, 1 | 4 | (1u << 10) | (1u << 11),
                                      modelText.data(), &channels, &serial, &further);
        if (rc)
            return rc;
        copyText(model, room(modelSize), modelText.data());
        char text[16];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(serial));
        copyText(name, room(nameSize), text);
        copyText(id, room(idSize), text);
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
    bool byAddress = address[0] != 'c';
    if (!byAddress) {
        VARN_MCA_HANDLE h = 0;
        if (!parseChannelReference(address, h))
            return kCannotOpen;
        int32_t kind = -1;
        if (VARN_MCA_GetData(h, VARN_MCA_DATA_HANDLEINFO, 1, &kind) != 0 || kind != VARN_MCA_KIND_CHANNEL)
            return kCannotOpen;
        VARN_MCA_HANDLE enabled = param(h, "PARAM_CH_ENABLED");
        double v = 0;
        if (!enabled || VARN_MCA_GetData(enabled, VARN_MCA_DATA_PARAMVALUE, 1, &v) != 0)
            return kCannotOpen;
        if (v == 0.0 && VARN_MCA_SetData(enabled, VARN_MCA_DATA_PARAMVALUE, 1, 1.0) != 0)
            return kCannotOpen;
        channel = h;
    } else {
        int32_t error = 0, libIndex = 0;
        openedBoard = VARN_MCA_OpenDevice(path, &error, &libIndex);
        if (error != 0 || !openedBoard) {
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
    std::memset(rec, 0, sizeof *rec);
    rec->channelHandle = static_cast<int32_t>(channel);
    rec->clearEnabled = 1;
    // A failure from here on discards the record and closes what we opened.
    auto fail = [&](int rc) {
        delete rec;
        if (openedBoard)
            VARN_MCA_CloseDevice(openedBoard);
        return rc;
    };
    VARN_MCA_HANDLE mcs = mcsOf(rec);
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
        rec->openedByAddress = 1;
        rec->deviceNumber = index - 1000;
        static const char* enables[4] = {"PARAM_MCS_SW_DWELL_ENABLE", "PARAM_MCS_HW_DWELL_ENABLE",
                                         "PARAM_MCS_SW_SWEEP_ENABLE", "PARAM_MCS_HW_SWEEP_ENABLE"};
        for (const char* e : enables)
            if (int rc = writeValue(param(mcs, e), 0.0))
                return fail(rc);
    }
    *out = rec;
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
    fire(SARVOK_EVENT_CLOSING, handle);
    delete handle;
    return 0;
}

int SetCallback(unsigned id, DeviceCallback fn)
{
    if (id > 4)
        return kBadCallback;
    g_callbacks[id] = fn;
    return 0;
}

int GetParam(DeviceHandle* d, int id, void* out, int outSize)
{
    if (!d || !out)
        return kMissing;
    size_t natural = naturalSize(id);
    size_t room = outSize > 0 ? std::min(size_t(outSize), natural) : natural;
    std::memset(out, 0, room);
    if (d->channelHandle == 0)
        return kMissing;
    if (static_cast<unsigned>(id) > 252)
        return 0;
    VARN_MCA_HANDLE ch = channelOf(d);
    auto putText = [&](const char* text) { copyText(static_cast<char*>(out), room, text); };
    auto putInt = [&](int32_t v) {
        if (room >= sizeof v)
            store(out, v);
    };
    auto putFloat = [&](float v) {
        if (room >= sizeof v)
            store(out, v);
    };
    double v = 0;
    switch (id) {
    case 0: {
        VARN_MCA_HANDLE b = boardOf(d);
        if (!b)
            return kMissing;
        std::vector<char> text(size_t(MODEL_NAME_MAXLEN) + 1, '\0');
        if (int32_t rc = VARN_MCA_GetData(b, VARN_MCA_DATA_BOARDINFO, 1, text.data()))
            return mapStatus(rc);
        putText(std::strstr(text.data(), "QR8831") ? "Kelto" : "Tridel");
        return 0;
    }
    case 1:
    case 2:
    case 3: {
        VARN_MCA_HANDLE b = boardOf(d);
        if (!b)
            return kMissing;
        char text[64];
        if (id == 1) {
            uint32_t serial = 0;
            if (int32_t rc = VARN_MCA_GetData(b, VARN_MCA_DATA_BOARDINFO, uint64_t(1) << 10, &serial))
                return mapStatus(rc);
            std::snprintf(text, sizeof text, "%d", static_cast<int>(serial));
        } else if (id == 2) {
            uint16_t major = 0, minor = 0;
            if (int32_t rc = VARN_MCA_GetData(b, VARN_MCA_DATA_BOARDINFO, (1u << 6) | (1u << 7), &major, &minor))
                return mapStatus(rc);
            std::snprintf(text, sizeof text, "V%hu.%hu.0", major, minor);
        } else {
            uint16_t w = 0;
            if (int32_t rc = VARN_MCA_GetData(b, VARN_MCA_DATA_BOARDINFO, uint64_t(1) << 8, &w))
                return mapStatus(rc);
            std::snprintf(text, sizeof text, "%d%02d%x", (w >> 12) + 2016, (w >> 8) & 15, w & 255);
        }
        putText(text);
        return 0;
    }
    case 4:
        putText("20180101");
        return 0;
    case 5:
        putInt(d->mcsMode);
        return 0;
    case 6:
        if (int rc = readNamed(spectrumOf(d), "PARAM_ENERGY_SPECTRUM_NBINS", v))
            return rc;
        putInt(trunc32(v));
        return 0;
    case 7:
    case 8: {
        int rc;
        if (d->mcsMode == 0)
            rc = readNamed(spectrumOf(d), id == 7 ? "PARAM_ENERGY_SPECTRUM_LLD" : "PARAM_ENERGY_SPECTRUM_ULD", v);
        else if (d->mcsMode == 1)
            rc = readNamed(ch, id == 7 ? "PARAM_CH_SCA_LLD" : "PARAM_CH_SCA_ULD", v);
        else
            return 0;
        if (rc)
            return rc;
        putInt(trunc32(v));
        return 0;
    }
    case 9: {
        if (d->mcsMode == 1) {
            if (int rc = readNamed(mcsOf(d), "PARAM_MCS_DWELL_TIME", v))
                return rc;
            putFloat(float(v / 1e6));
            return 0;
        }
        if (d->mcsMode != 0)
            return 0;
        // A missing preset parameter is reported, not read as "no preset".
        VARN_MCA_HANDLE live = param(ch, "PARAM_CH_STOP_MODE_LIVETIME");
        VARN_MCA_HANDLE real = param(ch, "PARAM_CH_MEASUREMENT_TIME_SLOW");
        if (!real)
            real = param(ch, "PARAM_CH_STOP_MODE_REALTIME");
        if (!live || !real)
            return kMissing;
        double L = 0, R = 0;
        if (int rc = readValue(live, L))
            return rc;
        if (int rc = readValue(real, R))
            return rc;
        double s;
        if (L > 0 && trunc64(R) == 0)
            s = L;
        else if (R > 0 && trunc64(L) == 0)
            s = R;
        else
            s = std::min(L, R);
        putFloat(float(s / 1e9));
        return 0;
    }
    case 11:
        if (int rc = readNamed(ch, "PARAM_CH_POLARITY", v))
            return rc;
        putInt(trunc64(v) == 0 ? 1 : 0);
        return 0;
    case 13:
        if (int rc = readNamed(ch, "PARAM_CH_ENERGY_COARSE_GAIN", v))
            return rc;
        putInt(v > 0 ? trunc32(std::log2(v)) : 0);
        return 0;
    case 14:
        if (int rc = readNamed(ch, "PARAM_CH_ENERGY_FINE_GAIN", v))
            return rc;
        putInt(trunc32((v - 1) * 4095));
        return 0;
    case 15:
    case 16:
    case 17:
    case 39:
    case 40: {
        const char* code = id == 15   ? "PARAM_CH_TRAP_TRISE"
                           : id == 16 ? "PARAM_CH_TRAP_TFLAT"
                           : id == 17 ? "PARAM_CH_TRAP_POLEZERO"
                           : id == 39 ? "PARAM_CH_PEAK_HOLDOFF"
                                      : "PARAM_CH_TRG_HOLDOFF";
        if (int rc = readNamed(ch, code, v))
            return rc;
        uint64_t c = 0;
        if (int rc = readClock(d, c))
            return rc;
        // A clock below 1000 would divide by zero: no usable clock.
        if (c / 1000 == 0)
            return kMissing;
        putInt(trunc32(v / double(c / 1000)));
        return 0;
    }
    case 18:
        if (int rc = readNamed(ch, "PARAM_CH_THRESHOLD", v))
            return rc;
        putInt(trunc32(v));
        return 0;
    case 20:
        if (int rc = readNamed(ch, "PARAM_CH_PEAK_HOLDOFF", v))
            return rc;
        putInt(v > 0 ? 1 : 0);
        return 0;
    case 21:
    case 22:
    case 44: {
        HvChain hv;
        if (int rc = hvChain(d, hv))
            return rc;
        if (id == 22) {
            putInt(static_cast<int32_t>(trunc64(hv.status) & 1));
            return 0;
        }
        if (id == 21) {
            if (int rc = readValue(hv.vmon, v))
                return rc;
            putFloat(float(v));
            return 0;
        }
        double max = 0;
        if (VARN_MCA_GetData(hv.vmon, VARN_MCA_DATA_PARAMINFO, uint64_t(1) << 8, &max) != 0)
            max = 0;
        putInt(trunc32(double(trunc32(max)) * 10));
        return 0;
    }
    case 25: {
        VARN_MCA_HANDLE s = spectrumOf(d);
        if (!s)
            return kMissing;
        static const char* terms[3] = {"PARAM_ENERGY_SPECTRUM_CAL_OFFSET", "PARAM_ENERGY_SPECTRUM_CAL_SLOPE",
                                       "PARAM_ENERGY_SPECTRUM_CAL_QTERM"};
        for (int i = 0; i < 3; ++i) {
            if (int rc = readNamed(s, terms[i], v))
                return rc;
            float f = float(v);
            // Each term is stored as soon as it is read.
            if (room >= sizeof(float) * size_t(i + 1))
                std::memcpy(static_cast<char*>(out) + sizeof(float) * size_t(i), &f, sizeof f);
        }
        return 0;
    }
    case 26:
        if (int rc = readNamed(mcsOf(d), "PARAM_MCS_CHANNELS", v))
            return rc;
        putInt(trunc32(v));
        return 0;
    case 27: {
        VARN_MCA_HANDLE p = param(mcsOf(d), "PARAM_MCS_CURRENT_CHANNEL");
        if (!p)
            return 0;
        if (int rc = readValue(p, v))
            return rc;
        putInt(trunc32(v));
        return 0;
    }
    case 28:
    case 29:
    case 30: {
        double T = 0, C = 0, L = 0, R = 0;
        if (id == 30) {
            if (int rc = readNamed(ch, "PARAM_CH_STOP_MODE_LIVETIME", L))
                return rc;
            if (int rc = readNamed(ch, "PARAM_CH_STOP_MODE_REALTIME", R))
                return rc;
        }
        if (int rc = readNamed(ch, "PARAM_CH_STOP_MODE_TOTAL_COUNTS", T))
            return rc;
        if (int rc = readNamed(ch, "PARAM_CH_STOP_MODE_COUNTS_IN_ROI", C))
            return rc;
        if (id == 28) {
            double n;
            if (T > 0 && trunc64(C) == 0)
                n = T;
            else if (C > 0 && trunc64(T) == 0)
                n = C;
            else
                n = std::min(T, C);
            putInt(trunc32(n));
            return 0;
        }
        if (id == 30) {
            int32_t flags = 0;
            if (L > 0)
                flags |= 1;
            if (L > 0 || R > 0)
                flags |= 2;
            if (T > 0 || C > 0)
                flags |= 4;
            putInt(flags);
            return 0;
        }
        VARN_MCA_HANDLE s = spectrumOf(d);
        VARN_MCA_HANDLE roi = child(s, VARN_MCA_KIND_ROI, 0);
        if (!s || !roi)
            return kMissing;
        uint64_t total = 0, inRoi = 0;
        if (int32_t rc = VARN_MCA_GetData(s, VARN_MCA_DATA_SPECTRUM, uint64_t(1) << 6, &total))
            return mapStatus(rc);
        if (int32_t rc = VARN_MCA_GetData(roi, VARN_MCA_DATA_ROI, 1, &inRoi))
            return mapStatus(rc);
        uint64_t reached = (T > 0 && trunc64(C) == 0) ? total : inRoi;
        putInt(reached > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(reached));
        return 0;
    }
    case 31:
    case 32:
        if (int rc = readNamed(roiOf(d), id == 31 ? "PARAM_ROI_LOW" : "PARAM_ROI_HIGH", v))
            return rc;
        putInt(trunc32(v));
        return 0;
    case 35:
        if (int rc = readNamed(ch, "PARAM_CH_ICR_COUNTS", v))
            return rc;
        putInt(trunc32(v));
        return 0;
    case 36:
    case 41:
        putInt(0);
        return 0;
    case 42: {
        uint64_t c = 0;
        if (int rc = readClock(d, c))
            return rc;
        if (c == 0)
            return kMissing;
        uint64_t q = uint64_t(1000000000000ULL) / c;
        putInt(q > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(q));
        return 0;
    }
    case 48:
    case 49:
        if (int rc = readNamed(ch, id == 48 ? "PARAM_CH_FP_GPIO_FUNC" : "PARAM_CH_BP_GPIO_FUNC", v))
            return rc;
        putInt(trunc32(v));
        return 0;
    case 252: {
        VARN_MCA_HANDLE s = spectrumOf(d);
        if (!s)
            return kMissing;
        std::vector<char> text(size_t(DATETIME_MAXLEN) + 1, '\0');
        if (int32_t rc = VARN_MCA_GetData(s, VARN_MCA_DATA_SPECTRUM, uint64_t(1) << 12, text.data()))
            return mapStatus(rc);
        putText(text.data());
        return 0;
    }
    }
    return 0;
}

int SetParam(DeviceHandle* d, int id, void* value, int)
{
    if (!d)
        return kMissing;
    switch (id) {
    case 5:
    case 9:
    case 25:
    case 28:
    case 30:
    case 31:
    case 32:
        if (!value)
            return kMissing;
        break;
    default:
        return 0;
    }
    VARN_MCA_HANDLE ch = channelOf(d);
    switch (id) {
    case 5:
        store(value, int32_t(d->mcsMode));
        return 0;
    case 9: {
        float s;
        std::memcpy(&s, value, sizeof s);
        if (d->mcsMode == 1)
            return writeValue(param(mcsOf(d), "PARAM_MCS_DWELL_TIME"), double(s) * 1e6);
        if (d->mcsMode != 0)
            return 0;
        VARN_MCA_HANDLE live = param(ch, "PARAM_CH_STOP_MODE_LIVETIME");
        VARN_MCA_HANDLE real = param(ch, "PARAM_CH_MEASUREMENT_TIME_SLOW");
        if (!real)
            real = param(ch, "PARAM_CH_STOP_MODE_REALTIME");
        // Both presets must exist before either is written.
        if (!live || !real)
            return kMissing;
        if (int rc = writeValue(live, double(s) * 1e9))
            return rc;
        if (int rc = writeValue(real, double(s) * 1e9))
            return rc;
        d->presetsChanged = 1;
        return 0;
    }
    case 25: {
        if (d->channelHandle == 0)
            return kMissing;
        VARN_MCA_HANDLE s = spectrumOf(d);
        VARN_MCA_HANDLE p[3] = {param(s, "PARAM_ENERGY_SPECTRUM_CAL_OFFSET"), param(s, "PARAM_ENERGY_SPECTRUM_CAL_SLOPE"),
                                param(s, "PARAM_ENERGY_SPECTRUM_CAL_QTERM")};
        if (!s || !p[0] || !p[1] || !p[2])
            return kMissing;
        float terms[3];
        std::memcpy(terms, value, sizeof terms);
        for (int i = 0; i < 3; ++i)
            if (int rc = writeValue(p[i], double(terms[i])))
                return rc;
        return 0;
    }
    case 28: {
        int32_t n;
        std::memcpy(&n, value, sizeof n);
        VARN_MCA_HANDLE t = param(ch, "PARAM_CH_STOP_MODE_TOTAL_COUNTS");
        VARN_MCA_HANDLE c = param(ch, "PARAM_CH_STOP_MODE_COUNTS_IN_ROI");
        if (!t || !c)
            return kMissing;
        if (int rc = writeValue(t, double(n)))
            return rc;
        if (int rc = writeValue(c, double(n)))
            return rc;
        d->presetsChanged = 1;
        return 0;
    }
    case 30: {
        int32_t flags;
        std::memcpy(&flags, value, sizeof flags);
        // Every node and parameter is found and read before anything is
        // written, so a missing one leaves the presets as they were.
        VARN_MCA_HANDLE real = param(ch, "PARAM_CH_STOP_MODE_REALTIME");
        VARN_MCA_HANDLE live = param(ch, "PARAM_CH_STOP_MODE_LIVETIME");
        VARN_MCA_HANDLE total = param(ch, "PARAM_CH_STOP_MODE_TOTAL_COUNTS");
        VARN_MCA_HANDLE inRoi = param(ch, "PARAM_CH_STOP_MODE_COUNTS_IN_ROI");
        bool bit0 = flags & 1, bit1 = flags & 2, bit2 = flags & 4;
        if (!real || ((!bit1 || !bit0) && !live) || !total || (!bit2 && !inRoi))
            return kMissing;
        VARN_MCA_HANDLE roi = roiOf(d);
        double lo = 0, hi = 0, n = 0;
        if (int rc = readNamed(roi, "PARAM_ROI_LOW", lo))
            return rc;
        if (int rc = readNamed(roi, "PARAM_ROI_HIGH", hi))
            return rc;
        if (int rc = readNamed(spectrumOf(d), "PARAM_ENERGY_SPECTRUM_NBINS", n))
            return rc;
        if (!bit1) {
            if (int rc = writeValue(real, 0.0))
                return rc;
            if (int rc = writeValue(live, 0.0))
                return rc;
        } else if (bit0) {
            if (int rc = writeValue(real, 0.0))
                return rc;
        } else {
            if (int rc = writeValue(live, 0.0))
                return rc;
        }
        if (bit2) {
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
    case 31:
    case 32: {
        int32_t n;
        std::memcpy(&n, value, sizeof n);
        if (int rc = writeValue(param(roiOf(d), id == 31 ? "PARAM_ROI_LOW" : "PARAM_ROI_HIGH"), double(n)))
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
    if (d->skipStartStop)
        return 0;
    VARN_MCA_HANDLE target = d->boardLevel ? boardOf(d) : channelOf(d);
    if (!target)
        return kMissing;
    if (int rc = sendCommand(target, start ? VARN_MCA_CMD_START : VARN_MCA_CMD_STOP))
        return rc;
    fire(start ? SARVOK_EVENT_RUNNING : SARVOK_EVENT_STOPPED, d);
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
    return mapStatus(VARN_MCA_SendCommand(board, VARN_MCA_CMD_REG_READ, 1, 2, address, &value));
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
        uint32_t r0 = 0, r1 = 0;
        if (int rc = readRegister(board, 0x1088, r0))
            return rc;
        if (int rc = readRegister(board, 0x1188, r1))
            return rc;
        for (uint32_t r : {r0, r1})
            if ((r & 0x1) && (r & 0x80))
                ++events;
    } else {
        // The channel is asked first, so that a lost link shows as such.
        int32_t index = 0;
        if (int32_t rc = VARN_MCA_GetData(channelOf(d), VARN_MCA_DATA_HANDLEINFO, 2, &index))
            return mapStatus(rc);
        VARN_MCA_HANDLE board = boardOf(d);
        if (!board)
            return kMissing;
        uint32_t r = 0;
        if (int rc = readRegister(board, (uint32_t(index) * 256u) | 0x1088u, r))
            return rc;
        if (r & 0x80) {
            v = (r >> 9) & 1;
            if (v == 1)
                ++events;
        } else {
            v = r & 1;
        }
    }
    d->statusEvents += events;
    *status = trunc32(v);
    fire(v != 0 ? SARVOK_EVENT_RUNNING : SARVOK_EVENT_STOPPED, d);
    return 0;
}

int ClearMemory(DeviceHandle* d)
{
    if (!d)
        return kMissing;
    if (!d->clearEnabled)
        return 0;
    return clearOwn(d);
}

int ClearTime(DeviceHandle* d)
{
    return ClearMemory(d);
}

int ClearAll(DeviceHandle* d)
{
    if (!d)
        return kMissing;
    if (!d->clearEnabled)
        return 0;
    int rc = 0;
    if (!d->boardLevel || d->clearToggle) {
        if (!spectrumOf(d))
            return kMissing;
        rc = clearOwn(d);
    } else {
        VARN_MCA_HANDLE board = boardOf(d);
        if (!board)
            return kMissing;
        int32_t n = 0;
        if (int32_t e = VARN_MCA_GetData(board, VARN_MCA_DATA_BOARDINFO, 4, &n))
            return mapStatus(e);
        for (int32_t i = 0; i < n; ++i) {
            VARN_MCA_HANDLE c = child(board, VARN_MCA_KIND_CHANNEL, i);
            VARN_MCA_HANDLE s = child(c, VARN_MCA_KIND_SPECTRUM, d->spectrumIndex);
            if (!s)
                return kMissing;
            rc = sendCommand(s, VARN_MCA_CMD_CLEAR);
            if (d->mcsMode == 1) {
                VARN_MCA_HANDLE m = child(c, VARN_MCA_KIND_MCS, d->spectrumIndex);
                rc = m ? sendCommand(m, VARN_MCA_CMD_CLEAR_MCS) : kMissing;
            }
        }
    }
    d->clearToggle = !d->clearToggle;
    return rc;
}

int ReadSpectrum(DeviceHandle* d, uint32_t* counts, int* bins, float* realTime, float* liveTime)
{
    if (!d || !counts || !bins)
        return kMissing;
    if (d->mcsMode != 0 && d->mcsMode != 1)
        return 0;
    std::vector<uint32_t>& buf = countsScratch();
    auto deliver = [&](double nb, bool known) {
        int32_t n = known ? trunc32(nb) : 0;
        n = std::max(0, std::min(n, std::min<int32_t>(SARVOK_SPECTRUM_MAXBINS, ENERGYSPECTRUM_MAXLEN)));
        *bins = n;
        size_t copy = known ? size_t(n) : std::min<size_t>(SARVOK_SPECTRUM_MAXBINS, buf.size());
        std::memcpy(counts, buf.data(), copy * sizeof(uint32_t));
    };
    if (d->mcsMode == 0) {
        if (!realTime || !liveTime)
            return kMissing;
        VARN_MCA_HANDLE s = spectrumOf(d);
        if (!s)
            return kMissing;
        uint64_t real = 0, live = 0;
        if (int32_t rc = VARN_MCA_GetData(s, VARN_MCA_DATA_SPECTRUM, 7, buf.data(), &real, &live))
            return mapStatus(rc);
        *realTime = float(double(real) / 1e9);
        *liveTime = float(double(live) / 1e9);
        double nb = 0;
        int rc = readNamed(s, "PARAM_ENERGY_SPECTRUM_NBINS", nb);
        deliver(nb, rc == 0);
        return rc;
    }
    VARN_MCA_HANDLE m = mcsOf(d);
    if (!m)
        return kMissing;
    uint8_t sweep = 0;
    if (int32_t rc = VARN_MCA_GetData(m, VARN_MCA_DATA_MCS, 3, buf.data(), &sweep))
        return mapStatus(rc);
    double nb = 0;
    int rc = readNamed(m, "PARAM_MCS_CHANNELS", nb);
    deliver(nb, rc == 0);
    if (sweep == 2) {
        if (int e = sendCommand(channelOf(d), VARN_MCA_CMD_STOP))
            return e;
        fire(SARVOK_EVENT_STOPPED, d);
        return 0;
    }
    return rc;
}

int ReadListEvents(DeviceHandle* d, void*, void*, void*, int)
{
    if (!d)
        return kMissing;
    size_t n = LISTS_DATA_MAXLEN > 0 ? size_t(LISTS_DATA_MAXLEN) : 0;
    std::vector<uint64_t> stamps(n);
    std::vector<uint16_t> energies(n);
    std::vector<uint32_t> flags(n);
    std::vector<char> path(size_t(LISTS_FULLPATH_MAXLEN) + 1, '\0');
    int32_t saveMode = 0;
    uint32_t maxEvents = 0, count = 0;
    // The events are read (which drains the device's buffer) and dropped.
    return mapStatus(VARN_MCA_GetData(channelOf(d), VARN_MCA_DATA_LISTS, 0x3E6, &saveMode, path.data(), &maxEvents,
                                      &count, stamps.data(), energies.data(), flags.data()));
}

int SetTestMode(DeviceHandle*, int, int)
{
    return 0;
}

int ArmScope(DeviceHandle*)
{
    return 0;
}

int GetScopeStatus(DeviceHandle*, int*)
{
    return 0;
}

int ReadScope(DeviceHandle*, void*)
{
    return 0;
}

int ReadScopeEx(DeviceHandle*, void*, int, int*)
{
    return 0;
}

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

int DirectIO(DeviceHandle*, int, void*, int)
{
    return 0;
}

}  // extern "C"
