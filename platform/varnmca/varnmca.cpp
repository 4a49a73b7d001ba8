// Entry points of the simulated device library: the handle table, data
// records by type and field mask, numbered commands and the simulation
// controls.  One lock serialises every call.
#include "sim_model.h"
#include "varnmca.h"
#include "varnmca_sim.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

extern "C" {
// In C++ a const at namespace scope has internal linkage unless it is declared extern, so the
// keyword is what makes these lengths visible to programs that link the library.
VARNMCA_API extern const int32_t DISCOVERY_LIST_MAXLEN = 64;
VARNMCA_API extern const int32_t DISCOVERY_NAME_MAXLEN = 64;
VARNMCA_API extern const int32_t MODEL_NAME_MAXLEN = 64;
VARNMCA_API extern const int32_t LIB_VERSION_MAXLEN = 32;
VARNMCA_API extern const int32_t DATETIME_MAXLEN = 32;
VARNMCA_API extern const int32_t PARAMINFO_NAME_MAXLEN = 128;
VARNMCA_API extern const int32_t PARAMINFO_LIST_MAXLEN = 64;
VARNMCA_API extern const int32_t SAMPLEID_MAXLEN = 64;
// VARN_SIM_AddDevice refuses a device whose maxBins is above this, so a caller's buffer of this
// length holds a spectrum.
VARNMCA_API extern const int32_t ENERGYSPECTRUM_MAXLEN = 65536;
VARNMCA_API extern const int32_t ENERGYSPECTRUM_FULLPATH_MAXLEN = 512;
VARNMCA_API extern const int32_t LISTS_FULLPATH_MAXLEN = 512;
// Also the largest maxEvents that a list write accepts.
VARNMCA_API extern const int32_t LISTS_DATA_MAXLEN = 65536;
// A waveform read copies this many entries per field, whatever the record length; callers must
// size their buffers for it.
VARNMCA_API extern const int32_t WAVEFORM_MAXLEN = 16384;
VARNMCA_API extern const int32_t HVRANGEINFO_NAME_MAXLEN = 64;
// Saving under a new name fails once this many configurations are stored; overwriting a stored one
// still works.
VARNMCA_API extern const int32_t CONFIGSAVE_LIST_MAXLEN = 32;
VARNMCA_API extern const int32_t CONFIGSAVE_FULLPATH_MAXLEN = 256;
VARNMCA_API extern const int32_t CONFIG_FILE_MAXLEN = 65536;
VARNMCA_API extern const int32_t DTSPECTRUM_MAXLEN = 4096;
}

using namespace vsim;

namespace {

enum class Target { Root, Node, Param, Collection };

// What a handle stands for. The pointers own nothing, so an entry has to leave the table before
// its node or parameter is destroyed; revokeDevice and the ROI removal in writeField see to that.
struct Entry {
    Target target = Target::Root;
    Node* node = nullptr;    // the node, the parameter's owner or the collection's owner
    Param* param = nullptr;
    int32_t itemKind = 0;    // collections
    // Null for the root alone, which keeps the root's entry out of revokeDevice's reach and out of
    // the link check in resolve.
    Device* device = nullptr;
};

// Fixed, and below the first number that issue() hands out, so the two cannot meet.
constexpr VARN_MCA_HANDLE kRootHandle = 1;

// State shared by all entry points, guarded by its own lock. The table leads from handle to
// object, byObject leads back for nodes and parameters, and collections have a map of their own
// because no object stands behind them.
struct Library {
    // Recursive, so that code already holding it can enter another function that takes it.
    std::recursive_mutex lock;
    bool initialised = false;
    std::unordered_map<VARN_MCA_HANDLE, Entry> table;
    std::unordered_map<const void*, VARN_MCA_HANDLE> byObject;
    std::map<std::pair<const Node*, int32_t>, VARN_MCA_HANDLE> collections;
    // Only counts up, and VARN_SIM_Reset leaves it alone too. A handle from before a close or a
    // reset therefore fails its lookup instead of reaching a newer object.
    VARN_MCA_HANDLE next = 0x100;
    std::chrono::steady_clock::time_point lastWall = std::chrono::steady_clock::now();
    // A failure to inject: it applies to calls that match op and selector, lets the first skip of
    // them pass and then fails count of them.
    struct Rule {
        int32_t op, selector, code, skip, count;
    };
    std::vector<Rule> rules;
    // Parameters the firmware refuses to set, by codename, with the code.
    std::map<std::string, int32_t> refused;
    // Slot 0 totals all calls, the others count one operation each. The simulation controls do not
    // go through Call and are not counted.
    int64_t calls[9] = {};
    int32_t discoveryTimeout = 0;
};

Library& lib()
{
    // Built on first use, which makes it available even to code that runs during static
    // initialisation of another file.
    static Library l;
    return l;
}

// Sets up the root entry and one default device the first time the library is touched. After
// VARN_SIM_Reset the flag is already set, so the network stays empty until a device is added.
void initOnce()
{
    Library& l = lib();
    if (l.initialised)
        return;
    l.initialised = true;
    l.table[kRootHandle] = Entry{};
    VARN_SIM_DeviceConfig c;
    VARN_SIM_DefaultDeviceConfig(&c);
    world().devices.push_back(buildDevice(c));
}

// Advances the simulation by the wall time since the previous call.
void syncTime()
{
    Library& l = lib();
    auto now = std::chrono::steady_clock::now();
    double wall = std::chrono::duration<double>(now - l.lastWall).count();
    // Moved on in manual mode as well; otherwise the switch back to wall time would deliver the
    // whole manual period in one jump.
    l.lastWall = now;
    if (!world().manual && wall > 0)
        advanceAll(wall);
}

// Takes the lock, loads the network on first use and lets time catch up.
struct Call {
    std::lock_guard<std::recursive_mutex> guard;
    // The guard is a member, so the lock is taken before the body runs and is held until the entry
    // point returns. Counting happens here, ahead of failure injection and argument checks, so
    // failed calls count too.
    explicit Call(int32_t op) : guard(lib().lock)
    {
        initOnce();
        syncTime();
        ++lib().calls[op];
        ++lib().calls[0];
    }
};

// Returns the code of the first rule that fires, or 0. With skip 2 and count 1 the first two
// matching calls pass, the third fails and the rule is spent. A negative count never runs out, and
// selector -1 matches any selector.
int32_t injected(int32_t op, int32_t selector)
{
    for (auto& r : lib().rules) {
        if (r.op != VARN_SIM_OP_ANY && r.op != op)
            continue;
        if (r.selector != -1 && r.selector != selector)
            continue;
        // Spent rules stay in the list and are passed over.
        if (r.count == 0)
            continue;
        // A skipped rule steps aside for this call only, so a later rule may still fail it.
        if (r.skip > 0) {
            --r.skip;
            continue;
        }
        if (r.count > 0)
            --r.count;
        return r.code;
    }
    return 0;
}

// Registers the entry under the next number. Collections pass no key, since they have no object of
// their own and are found again through their own map.
VARN_MCA_HANDLE issue(Entry e, const void* key)
{
    Library& l = lib();
    VARN_MCA_HANDLE h = l.next++;
    l.table[h] = e;
    if (key)
        l.byObject[key] = h;
    return h;
}

// Numbers the node, then its parameters, then its children in depth. On a fresh library the first
// board opened gets 0x100 and its first parameter 0x101.
void issueTree(Node& n)
{
    Entry e;
    e.target = Target::Node;
    e.node = &n;
    e.device = n.device;
    issue(e, &n);
    for (auto& p : n.params) {
        Entry pe;
        pe.target = Target::Param;
        pe.node = &n;
        pe.param = p.get();
        pe.device = n.device;
        issue(pe, p.get());
    }
    for (auto& c : n.children)
        issueTree(*c);
}

// Drops every handle that belongs to the device and marks it closed. Call it while the nodes still
// exist, because the sweep over the collections reads the device through the node pointer in the
// key.
void revokeDevice(Device* d)
{
    Library& l = lib();
    for (auto it = l.table.begin(); it != l.table.end();) {
        if (it->second.device == d) {
            const void* key = it->second.target == Target::Param ? static_cast<const void*>(it->second.param)
                                                                 : static_cast<const void*>(it->second.node);
            // A collection's entry names its owner node; erasing by that key would remove the
            // node's own reverse entry.
            if (it->second.target != Target::Collection)
                l.byObject.erase(key);
            it = l.table.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = l.collections.begin(); it != l.collections.end();)
        it = it->first.first->device == d ? l.collections.erase(it) : std::next(it);
    d->openCount = 0;
    d->openIndex = -1;
}

// Gives 0 for an object without a handle, as is the case for the nodes of a device that is not
// open.
VARN_MCA_HANDLE handleOf(const void* obj)
{
    auto it = lib().byObject.find(obj);
    return it == lib().byObject.end() ? 0 : it->second;
}

// Looks a handle up.  The handle tree lives on the host, so lookups work
// on a lost link; data and command calls report the link code.
int32_t lookup(VARN_MCA_HANDLE h, Entry*& e)
{
    // The Entry pointer handed out stays good while other handles are issued, since an
    // unordered_map keeps its elements in place when it rehashes. Erasing the handle ends it.
    auto it = lib().table.find(h);
    if (h == 0 || it == lib().table.end())
        return VARN_MCA_ERR_INVALID_HANDLE;
    e = &it->second;
    return VARN_MCA_OK;
}

// lookup() plus the state of the link: once the link is marked lost, a valid handle yields the
// code set by VARN_SIM_SetLinkLost.
int32_t resolve(VARN_MCA_HANDLE h, Entry*& e)
{
    if (int32_t rc = lookup(h, e))
        return rc;
    if (e->device && e->device->linkLost)
        return e->device->linkLost;
    return VARN_MCA_OK;
}

// Finds a device by the index it got when it was opened, which is unrelated to its position in the
// world's list.
Device* openBoard(int32_t index)
{
    for (auto& d : world().devices)
        if (d->openCount > 0 && d->openIndex == index)
            return d.get();
    return nullptr;
}

void putText(void* out, const std::string& s, int32_t size)
{
    char* o = static_cast<char*>(out);
    // Cuts the text to size - 1 characters to leave room for the terminator: with size 64 at most
    // 63 are copied.
    size_t n = std::min(s.size(), size_t(size > 0 ? size - 1 : 0));
    std::memcpy(o, s.data(), n);
    o[n] = '\0';
}

// A null out writes nothing and still reports success. getData uses this to ask a reader whether a
// field exists before any result is stored.
template <typename T>
int32_t put(void* out, T v)
{
    if (out)
        std::memcpy(out, &v, sizeof v);
    return VARN_MCA_OK;
}

int32_t putTextField(void* out, const std::string& s, int32_t size)
{
    if (out)
        putText(out, s, size);
    return VARN_MCA_OK;
}

int32_t kindOf(const Entry& e)
{
    switch (e.target) {
    case Target::Root:
        return VARN_MCA_KIND_ROOT;
    case Target::Param:
        return VARN_MCA_KIND_PARAMETER;
    case Target::Collection:
        return VARN_MCA_KIND_COLLECTION;
    case Target::Node:
        return e.node->kind;
    }
    return -1;
}

// Builds the list afresh on each call, so ROIs added or removed since then show up. Parameters
// keep their stored order.
std::vector<VARN_MCA_HANDLE> collectionItems(const Entry& e)
{
    std::vector<VARN_MCA_HANDLE> out;
    if (e.itemKind == VARN_MCA_KIND_PARAMETER) {
        for (auto& p : e.node->params)
            out.push_back(handleOf(p.get()));
    } else {
        std::vector<Node*> kids;
        for (auto& c : e.node->children)
            if (c->kind == e.itemKind)
                kids.push_back(c.get());
        // Children are stored in the order they were added, so they are sorted to come out by
        // index.
        std::sort(kids.begin(), kids.end(), [](Node* a, Node* b) { return a->index < b->index; });
        for (Node* k : kids)
            out.push_back(handleOf(k));
    }
    return out;
}

// ------------------------------------------------------------ data reads

using FieldReader = int32_t (*)(Entry&, int32_t field, void* out);

int32_t readHandleInfo(Entry& e, int32_t f, void* out)
{
    switch (f) {
    case VARN_MCA_HANDLE_KIND:
        return put<int32_t>(out, kindOf(e));
    // The index depends on the target: a node's own index, the item kind for a collection, and for
    // a parameter its position in the owner, which is also the number VARN_MCA_GetChildHandle
    // takes.
    case VARN_MCA_HANDLE_INDEX: {
        int32_t idx = 0;
        if (e.target == Target::Node)
            idx = e.node->index;
        else if (e.target == Target::Collection)
            idx = e.itemKind;
        else if (e.target == Target::Param) {
            for (size_t i = 0; i < e.node->params.size(); ++i)
                if (e.node->params[i].get() == e.param)
                    idx = int32_t(i);
        }
        return put<int32_t>(out, idx);
    }
    case VARN_MCA_HANDLE_PARENT: {
        VARN_MCA_HANDLE parent = 0;
        // A node without a parent hangs directly under the root. A parameter or collection reports
        // the node it belongs to.
        if (e.target == Target::Node)
            parent = e.node->parent ? handleOf(e.node->parent) : kRootHandle;
        else if (e.target != Target::Root)
            parent = handleOf(e.node);
        return put<VARN_MCA_HANDLE>(out, parent);
    }
    }
    return VARN_MCA_ERR_INVALID_DATATYPE;
}

// Packs the years since 2016 into the top four bits, then the month, then the day in the low byte.
// 31 October 2019 becomes 3 << 12 | 10 << 8 | 31 = 0x3A1F. Years from 2016 to 2031 fit.
uint16_t packedDate(int year, int month, int day)
{
    return uint16_t(((year - 2016) << 12) | (month << 8) | day);
}

int32_t readBoardInfo(Entry& e, int32_t f, void* out)
{
    Device& d = *e.device;
    const VARN_SIM_DeviceConfig& c = d.config;
    switch (f) {
    case VARN_MCA_BOARD_MODEL:
        return putTextField(out, c.model, MODEL_NAME_MAXLEN);
    case VARN_MCA_BOARD_CHANNELS:
        return put<int32_t>(out, c.channels);
    case VARN_MCA_BOARD_VERSION_MAJOR:
        return put<uint16_t>(out, 2);
    case VARN_MCA_BOARD_VERSION_MINOR:
        return put<uint16_t>(out, 1);
    case VARN_MCA_BOARD_VERSION_DATE:
        return put<uint16_t>(out, packedDate(2019, 10, 31));
    case VARN_MCA_BOARD_FIRMWARE_MAJOR:
        return put<uint16_t>(out, 1);
    case VARN_MCA_BOARD_FIRMWARE_MINOR:
        return put<uint16_t>(out, 4);
    case VARN_MCA_BOARD_FIRMWARE_DATE:
        return put<uint16_t>(out, packedDate(2019, 10, 5));
    case VARN_MCA_BOARD_SERIAL:
        return put<uint32_t>(out, c.serial);
    case VARN_MCA_BOARD_SPECTRA:
        return put<int32_t>(out, 1);
    case VARN_MCA_BOARD_HVCHANNELS:
        return put<int32_t>(out, c.hvChannels);
    case VARN_MCA_BOARD_STATUS:
        return put<uint32_t>(out, 0);
    case VARN_MCA_BOARD_SAMPLE_PERIOD:
        return put<uint64_t>(out, c.samplePeriodPs);
    case VARN_MCA_BOARD_TRACES:
        return put<int32_t>(out, d.board->childCount(VARN_MCA_KIND_TRACE));
    case VARN_MCA_BOARD_MONOUTS:
        return put<int32_t>(out, d.board->childCount(VARN_MCA_KIND_MONOUT));
    case VARN_MCA_BOARD_ADC_BITS:
        return put<int32_t>(out, c.adcBits);
    case VARN_MCA_BOARD_SERVER_VERSION:
        return putTextField(out, "3.2.1", LIB_VERSION_MAXLEN);
    case VARN_MCA_BOARD_DTSPECTRA:
        // Reported in getData's checking pass too, so a mask that includes this field fails as a
        // whole on a board without the spectrum and writes nothing.
        if (!d.dt)
            return VARN_MCA_ERR_UNSUPPORTED;
        return put<int32_t>(out, 1);
    case VARN_MCA_BOARD_SIMULATED: return put<int32_t>(out, 1);
    }
    return VARN_MCA_ERR_INVALID_DATATYPE;
}

int32_t readParamInfo(Entry& e, int32_t f, void* out)
{
    const Param& p = *e.param;
    switch (f) {
    case VARN_MCA_PARAMINFO_NAME:
        return putTextField(out, p.name, PARAMINFO_NAME_MAXLEN);
    case VARN_MCA_PARAMINFO_CODENAME:
        return putTextField(out, p.codename, PARAMINFO_NAME_MAXLEN);
    case VARN_MCA_PARAMINFO_FLAGS:
        return put<int32_t>(out, p.flags);
    case VARN_MCA_PARAMINFO_UNIT:
        return putTextField(out, p.unit, PARAMINFO_NAME_MAXLEN);
    case VARN_MCA_PARAMINFO_EXPONENT:
        return put<int32_t>(out, p.exponent);
    case VARN_MCA_PARAMINFO_TYPE:
        return put<int32_t>(out, p.type);
    case VARN_MCA_PARAMINFO_MIN:
        return put<double>(out, p.min);
    case VARN_MCA_PARAMINFO_MAX:
        return put<double>(out, p.max);
    case VARN_MCA_PARAMINFO_INCR:
        return put<double>(out, p.incr);
    case VARN_MCA_PARAMINFO_LIST_LENGTH:
        // Capped at the same length as the arrays below, so a caller can size its loop by this
        // number.
        return put<uint32_t>(out, uint32_t(std::min<size_t>(p.list.size(), PARAMINFO_LIST_MAXLEN)));
    case VARN_MCA_PARAMINFO_LIST_NUMBERS:
    case VARN_MCA_PARAMINFO_LIST_CODENAMES:
    case VARN_MCA_PARAMINFO_LIST_LABELS:
        // For numbers, out is an array of doubles; for codenames and labels it is an array of text
        // buffers, each of PARAMINFO_NAME_MAXLEN, where null slots are skipped.
        if (out) {
            size_t n = std::min<size_t>(p.list.size(), PARAMINFO_LIST_MAXLEN);
            for (size_t i = 0; i < n; ++i) {
                if (f == VARN_MCA_PARAMINFO_LIST_NUMBERS) {
                    static_cast<double*>(out)[i] = p.list[i].number;
                } else {
                    char* buf = static_cast<char**>(out)[i];
                    if (buf)
                        putText(buf, f == VARN_MCA_PARAMINFO_LIST_CODENAMES ? p.list[i].codename : p.list[i].label,
                                PARAMINFO_NAME_MAXLEN);
                }
            }
        }
        return VARN_MCA_OK;
    }
    return VARN_MCA_ERR_INVALID_DATATYPE;
}

int32_t readParamValue(Entry& e, int32_t f, void* out)
{
    const Param& p = *e.param;
    // Tested before the field, so getData's checking pass already refuses the read of a parameter
    // that is not readable.
    if (!(p.flags & kFlagReadable))
        return VARN_MCA_ERR_NOT_PERMITTED;
    double v = p.read();
    // Null when the value matches no list entry. The codename is then empty, and the label shows
    // the number itself.
    const ListValue* entry = p.entryFor(v);
    switch (f) {
    case VARN_MCA_PARAMVALUE_VALUE:
        return put<double>(out, v);
    case VARN_MCA_PARAMVALUE_CODENAME:
        return putTextField(out, entry ? entry->codename : std::string(), PARAMINFO_NAME_MAXLEN);
    case VARN_MCA_PARAMVALUE_LABEL: {
        std::string label;
        if (entry) {
            label = entry->label;
        } else {
            char buf[64];
            // to_chars writes the shortest text that reads back to the same double, independent of
            // the locale, and adds no terminator. One byte of the buffer is held back for it.
            auto r = std::to_chars(buf, buf + sizeof buf - 1, v);
            *r.ptr = '\0';
            label = buf;
        }
        return putTextField(out, label, PARAMINFO_NAME_MAXLEN);
    }
    }
    return VARN_MCA_ERR_INVALID_DATATYPE;
}

// The cast relies on readerFor, which pairs this reader with spectrum nodes only. The counts field
// copies as many 32-bit entries as the bins field reports.
int32_t readSpectrum(Entry& e, int32_t f, void* out)
{
    Spectrum& s = *static_cast<Spectrum*>(e.node->state);
    switch (f) {
    case VARN_MCA_SPECTRUM_COUNTS:
        if (out)
            std::memcpy(out, s.counts.data(), s.counts.size() * sizeof(uint32_t));
        return VARN_MCA_OK;
    case VARN_MCA_SPECTRUM_REAL_TIME:
        return put<uint64_t>(out, uint64_t(std::llround(s.realNs)));
    case VARN_MCA_SPECTRUM_LIVE_TIME:
        return put<uint64_t>(out, uint64_t(std::llround(s.liveNs)));
    case VARN_MCA_SPECTRUM_DEAD_TIME:
        // Floored at 0, since a negative difference would turn into a huge unsigned number.
        return put<uint64_t>(out, uint64_t(std::llround(std::max(0.0, s.realNs - s.liveNs))));
    case VARN_MCA_SPECTRUM_BINS:
        return put<uint32_t>(out, uint32_t(s.counts.size()));
    case VARN_MCA_SPECTRUM_ACQUIRING:
        return put<uint32_t>(out, s.channel->running ? 1u : 0u);
    case VARN_MCA_SPECTRUM_TOTAL:
        return put<uint64_t>(out, s.total);
    case VARN_MCA_SPECTRUM_ROIS:
        return put<int32_t>(out, int32_t(s.rois.size()));
    case VARN_MCA_SPECTRUM_SAVE_PATH:
        return putTextField(out, s.savePath, ENERGYSPECTRUM_FULLPATH_MAXLEN);
    case VARN_MCA_SPECTRUM_AUTOSAVE:
        return put<uint32_t>(out, s.autosave);
    case VARN_MCA_SPECTRUM_GAIN_STABILISER:
        return put<uint32_t>(out, s.gainStabiliser);
    case VARN_MCA_SPECTRUM_SAMPLE_ID:
        return putTextField(out, s.sampleId, SAMPLEID_MAXLEN);
    case VARN_MCA_SPECTRUM_START_TIME:
        return putTextField(out, s.startTime, DATETIME_MAXLEN);
    case VARN_MCA_SPECTRUM_STOP_TIME:
        return putTextField(out, s.stopTime, DATETIME_MAXLEN);
    }
    return VARN_MCA_ERR_INVALID_DATATYPE;
}

int32_t readRoi(Entry& e, int32_t f, void* out)
{
    if (f != VARN_MCA_ROI_COUNTS)
        return VARN_MCA_ERR_INVALID_DATATYPE;
    Spectrum& s = *static_cast<Spectrum*>(e.node->state);
    // The node's index doubles as the position in the spectrum's ROI list. That holds because
    // writeField adds and removes ROIs at the end only.
    return put<uint64_t>(out, s.roiCounts(size_t(e.node->index)));
}

int32_t readMcs(Entry& e, int32_t f, void* out)
{
    // An MCS node carries its channel as state, not the Mcs itself; mcsCommand relies on the same
    // arrangement.
    Mcs& m = static_cast<Channel*>(e.node->state)->mcs;
    switch (f) {
    case VARN_MCA_MCS_COUNTS:
        if (out)
            std::memcpy(out, m.counts.data(), m.counts.size() * sizeof(uint32_t));
        return VARN_MCA_OK;
    case VARN_MCA_MCS_SWEEP_STATUS:
        return put<uint8_t>(out, m.status);
    case VARN_MCA_MCS_PASSES:
        return put<uint32_t>(out, m.passes);
    }
    return VARN_MCA_ERR_INVALID_DATATYPE;
}

int32_t readDt(Entry& e, int32_t f, void* out)
{
    DtSpectrum& t = *static_cast<DtSpectrum*>(e.node->state);
    switch (f) {
    case VARN_MCA_DT_COUNTS:
        if (out)
            std::memcpy(out, t.counts.data(), t.counts.size() * sizeof(uint64_t));
        return VARN_MCA_OK;
    case VARN_MCA_DT_ENTRIES:
        return put<uint64_t>(out, t.entries);
    case VARN_MCA_DT_ENABLE:
        return put<uint32_t>(out, t.enable);
    case VARN_MCA_DT_REFERENCE:
        return put<uint32_t>(out, t.refChannel);
    }
    return VARN_MCA_ERR_INVALID_DATATYPE;
}

int32_t readHvChannelInfo(Entry& e, int32_t f, void* out)
{
    if (f != VARN_MCA_HVCH_RANGES)
        return VARN_MCA_ERR_INVALID_DATATYPE;
    return put<int32_t>(out, e.node->childCount(VARN_MCA_KIND_HVRANGE));
}

int32_t readHvRangeInfo(Entry& e, int32_t f, void* out)
{
    switch (f) {
    case VARN_MCA_HVRANGE_INDEX:
        return put<int32_t>(out, e.node->index);
    case VARN_MCA_HVRANGE_NAME:
        return putTextField(out, hvRangeName(e.node->index), HVRANGEINFO_NAME_MAXLEN);
    case VARN_MCA_HVRANGE_DESCRIPTION:
        return putTextField(out, hvRangeDescription(e.node->index), HVRANGEINFO_NAME_MAXLEN);
    }
    return VARN_MCA_ERR_INVALID_DATATYPE;
}

// Count and items asked for in one call come from field reads made one after the other under the
// lock, so they agree.
int32_t readCollection(Entry& e, int32_t f, void* out)
{
    std::vector<VARN_MCA_HANDLE> items = collectionItems(e);
    switch (f) {
    case VARN_MCA_COLLECTION_COUNT:
        return put<int32_t>(out, int32_t(items.size()));
    case VARN_MCA_COLLECTION_ITEMS:
        if (out)
            std::memcpy(out, items.data(), items.size() * sizeof(VARN_MCA_HANDLE));
        return VARN_MCA_OK;
    }
    return VARN_MCA_ERR_INVALID_DATATYPE;
}

// One entry per listing of every reachable device, up to the list's room.
std::vector<std::pair<Device*, const std::string*>> discoverable()
{
    std::vector<std::pair<Device*, const std::string*>> out;
    // A device appears once for each of its addresses, so the discovery count can exceed the
    // number of devices. A device with a lost link is left out.
    for (auto& d : world().devices)
        for (const std::string& a : d->listings)
            if (!d->linkLost && int32_t(out.size()) < DISCOVERY_LIST_MAXLEN)
                out.emplace_back(d.get(), &a);
    return out;
}

int32_t readDiscovery(Entry&, int32_t f, void* out)
{
    auto found = discoverable();
    switch (f) {
    case VARN_MCA_DISCOVERY_TIMEOUT:
        return put<int32_t>(out, lib().discoveryTimeout);
    case VARN_MCA_DISCOVERY_COUNT:
        return put<int32_t>(out, int32_t(found.size()));
    case VARN_MCA_DISCOVERY_ADDRESSES:
    case VARN_MCA_DISCOVERY_MODELS:
        if (out)
            for (size_t i = 0; i < found.size(); ++i) {
                // The caller supplies an array of buffers; a null slot is passed over, and the
                // other entries keep their places.
                char* buf = static_cast<char**>(out)[i];
                if (buf)
                    putText(buf,
                            f == VARN_MCA_DISCOVERY_ADDRESSES ? *found[i].second
                                                               : std::string(found[i].first->config.model),
                            DISCOVERY_NAME_MAXLEN);
            }
        return VARN_MCA_OK;
    case VARN_MCA_DISCOVERY_IDS:
    case VARN_MCA_DISCOVERY_CHANNELS:
        if (out)
            for (size_t i = 0; i < found.size(); ++i)
                static_cast<int32_t*>(out)[i] = f == VARN_MCA_DISCOVERY_IDS
                                                    ? int32_t(found[i].first->config.serial)
                                                    : int32_t(found[i].first->channels.size());
        return VARN_MCA_OK;
    }
    return VARN_MCA_ERR_INVALID_DATATYPE;
}

// Event arrays are copied whole, one element per stored event. getData empties the store after
// such a read, so the arrays that belong together should be asked for in one call.
int32_t readLists(Entry& e, int32_t f, void* out)
{
    Lists& l = static_cast<Channel*>(e.node->state)->lists;
    switch (f) {
    case VARN_MCA_LISTS_ENABLE:
        return put<uint32_t>(out, l.enable);
    case VARN_MCA_LISTS_SAVE_MODE:
        return put<int32_t>(out, l.saveMode);
    case VARN_MCA_LISTS_PATH:
        return putTextField(out, l.path, LISTS_FULLPATH_MAXLEN);
    case VARN_MCA_LISTS_DATA_MASK:
        return put<uint32_t>(out, l.dataMask);
    case VARN_MCA_LISTS_MAX_EVENTS:
        return put<uint32_t>(out, l.maxEvents);
    case VARN_MCA_LISTS_EVENT_COUNT:
        return put<uint32_t>(out, uint32_t(l.events.size()));
    case VARN_MCA_LISTS_TIMES:
        if (out)
            for (size_t i = 0; i < l.events.size(); ++i)
                static_cast<uint64_t*>(out)[i] = l.events[i].timePs;
        return VARN_MCA_OK;
    case VARN_MCA_LISTS_ENERGIES:
        if (out)
            for (size_t i = 0; i < l.events.size(); ++i)
                static_cast<uint16_t*>(out)[i] = l.events[i].energy;
        return VARN_MCA_OK;
    case VARN_MCA_LISTS_FLAGS:
        if (out)
            for (size_t i = 0; i < l.events.size(); ++i)
                static_cast<uint32_t*>(out)[i] = l.events[i].flags;
        return VARN_MCA_OK;
    case VARN_MCA_LISTS_KEEP_SATURATED:
    case VARN_MCA_LISTS_KEEP_SKIMMED:
        // A device without these flags answers as if the fields did not exist. writeType makes the
        // same distinction for writes.
        if (!e.device->config.listKeepFlags)
            return VARN_MCA_ERR_INVALID_DATATYPE;
        return put<uint32_t>(out, f == VARN_MCA_LISTS_KEEP_SATURATED ? l.keepSat : l.keepSkim);
    }
    return VARN_MCA_ERR_INVALID_DATATYPE;
}

// The waveform record is produced whole by the first field asked for.
struct WaveScratch {
    std::vector<int16_t> a1, a2;
    std::vector<uint8_t> d1, d2;
};

// Judges the field number alone; getData recognises this reader by its address and fills the
// buffers itself. The range test needs the four wave fields to be numbered without gaps.
int32_t readWaveforms(Entry&, int32_t f, void*)
{
    return f >= VARN_MCA_WAVE_ANALOG1 && f <= VARN_MCA_WAVE_DIGITAL2 ? VARN_MCA_OK : VARN_MCA_ERR_INVALID_DATATYPE;
}

// Pairs the data type with the handle's kind and returns null when they do not fit. The readers
// cast the node's state without a check, so this pairing is what keeps those casts valid.
FieldReader readerFor(const Entry& e, int32_t dataType)
{
    int32_t kind = kindOf(e);
    if (dataType == VARN_MCA_DATA_HANDLEINFO)
        return readHandleInfo;
    switch (kind) {
    case VARN_MCA_KIND_ROOT:
        return dataType == VARN_MCA_DATA_DISCOVERY ? readDiscovery : nullptr;
    case VARN_MCA_KIND_BOARD:
        return dataType == VARN_MCA_DATA_BOARDINFO ? readBoardInfo : nullptr;
    case VARN_MCA_KIND_CHANNEL:
        if (dataType == VARN_MCA_DATA_LISTS)
            return readLists;
        return dataType == VARN_MCA_DATA_WAVEFORMS ? readWaveforms : nullptr;
    case VARN_MCA_KIND_HVCHANNEL:
        return dataType == VARN_MCA_DATA_HVCHINFO ? readHvChannelInfo : nullptr;
    case VARN_MCA_KIND_HVRANGE:
        return dataType == VARN_MCA_DATA_HVRANGEINFO ? readHvRangeInfo : nullptr;
    case VARN_MCA_KIND_PARAMETER:
        if (dataType == VARN_MCA_DATA_PARAMINFO)
            return readParamInfo;
        return dataType == VARN_MCA_DATA_PARAMVALUE ? readParamValue : nullptr;
    case VARN_MCA_KIND_COLLECTION:
        return dataType == VARN_MCA_DATA_COLLECTION ? readCollection : nullptr;
    case VARN_MCA_KIND_SPECTRUM:
        return dataType == VARN_MCA_DATA_SPECTRUM ? readSpectrum : nullptr;
    case VARN_MCA_KIND_ROI:
        return dataType == VARN_MCA_DATA_ROI ? readRoi : nullptr;
    case VARN_MCA_KIND_MCS:
        return dataType == VARN_MCA_DATA_MCS ? readMcs : nullptr;
    case VARN_MCA_KIND_DTSPECTRUM:
        return dataType == VARN_MCA_DATA_DTSPECTRUM ? readDt : nullptr;
    }
    return nullptr;
}

// Field numbers in ascending order, which fixes the order of the variable arguments: mask 0b1010
// yields 1 and 3, so field 1's argument comes first.
std::vector<int32_t> bitsOf(uint64_t mask)
{
    std::vector<int32_t> bits;
    for (int32_t b = 0; b < 64; ++b)
        if (mask & (uint64_t(1) << b))
            bits.push_back(b);
    return bits;
}

// Reads in three steps: check all fields, collect all output pointers, then write. An unknown
// field or a null pointer is thus found before the first output is touched.
int32_t getData(VARN_MCA_HANDLE h, int32_t dataType, uint64_t mask, va_list args)
{
    Entry* e = nullptr;
    if (int32_t rc = resolve(h, e))
        return rc;
    FieldReader reader = readerFor(*e, dataType);
    if (!reader || mask == 0)
        return VARN_MCA_ERR_INVALID_DATATYPE;
    std::vector<int32_t> bits = bitsOf(mask);
    // With a null out the readers only validate. This has to come before va_arg, because the
    // arguments behind an unknown field have no known meaning.
    for (int32_t b : bits)
        if (int32_t rc = reader(*e, b, nullptr))
            return rc;
    std::vector<void*> outs;
    for (size_t i = 0; i < bits.size(); ++i) {
        void* p = va_arg(args, void*);
        if (!p)
            return VARN_MCA_ERR_INVALID_ARGUMENT;
        outs.push_back(p);
    }
    // All four traces are produced by one call, so the fields of one read show the same pulse and
    // the same noise.
    if (reader == readWaveforms) {
        Channel& c = *static_cast<Channel*>(e->node->state);
        WaveScratch w;
        // The zeros matter: fillPulseWaveforms stops at the record length, and its digital traces
        // only set ones.
        w.a1.assign(WAVEFORM_MAXLEN, 0);
        w.a2.assign(WAVEFORM_MAXLEN, 0);
        w.d1.assign(WAVEFORM_MAXLEN, 0);
        w.d2.assign(WAVEFORM_MAXLEN, 0);
        fillPulseWaveforms(c, w.a1.data(), w.a2.data(), w.d1.data(), w.d2.data());
        for (size_t i = 0; i < bits.size(); ++i) {
            switch (bits[i]) {
            case VARN_MCA_WAVE_ANALOG1:
                std::memcpy(outs[i], w.a1.data(), w.a1.size() * 2);
                break;
            case VARN_MCA_WAVE_ANALOG2:
                std::memcpy(outs[i], w.a2.data(), w.a2.size() * 2);
                break;
            case VARN_MCA_WAVE_DIGITAL1:
                std::memcpy(outs[i], w.d1.data(), w.d1.size());
                break;
            case VARN_MCA_WAVE_DIGITAL2:
                std::memcpy(outs[i], w.d2.data(), w.d2.size());
                break;
            }
        }
        return VARN_MCA_OK;
    }
    for (size_t i = 0; i < bits.size(); ++i)
        reader(*e, bits[i], outs[i]);
    if (reader == readLists) {
        // Reading any field from the event count to the flags hands the events over and empties
        // the store, after all outputs are written. Settings such as the path or the mask leave it
        // alone.
        for (int32_t b : bits)
            if (b >= VARN_MCA_LISTS_EVENT_COUNT && b <= VARN_MCA_LISTS_FLAGS) {
                static_cast<Channel*>(e->node->state)->lists.events.clear();
                break;
            }
    }
    return VARN_MCA_OK;
}

// ----------------------------------------------------------- data writes

enum class Arg { None, I32, U32, I64, U64, F64, Text };

// One argument after it has left the variable list. The signed 64-bit member holds every int32_t
// and uint32_t exactly, so range checks can compare with plain numbers.
struct Value {
    Arg type = Arg::None;
    int64_t i = 0;
    double d = 0;
    const char* s = nullptr;
};

// Decides both whether a field can be written and which type va_arg must take for it. None covers
// fields that are read-only as well as unknown ones; setData tells the two apart.
Arg writeType(const Entry& e, int32_t dataType, int32_t f)
{
    int32_t kind = kindOf(e);
    if (kind == VARN_MCA_KIND_PARAMETER && dataType == VARN_MCA_DATA_PARAMVALUE)
        return f == VARN_MCA_PARAMVALUE_VALUE ? Arg::F64 : f == VARN_MCA_PARAMVALUE_CODENAME ? Arg::Text : Arg::None;
    if (kind == VARN_MCA_KIND_ROOT && dataType == VARN_MCA_DATA_DISCOVERY)
        return f == VARN_MCA_DISCOVERY_TIMEOUT ? Arg::I32 : Arg::None;
    if (kind == VARN_MCA_KIND_SPECTRUM && dataType == VARN_MCA_DATA_SPECTRUM) {
        switch (f) {
        case VARN_MCA_SPECTRUM_ROIS:
            return Arg::I32;
        case VARN_MCA_SPECTRUM_SAVE_PATH:
        case VARN_MCA_SPECTRUM_SAMPLE_ID:
            return Arg::Text;
        case VARN_MCA_SPECTRUM_AUTOSAVE:
        case VARN_MCA_SPECTRUM_GAIN_STABILISER:
            return Arg::U32;
        }
        return Arg::None;
    }
    if (kind == VARN_MCA_KIND_CHANNEL && dataType == VARN_MCA_DATA_LISTS) {
        switch (f) {
        case VARN_MCA_LISTS_KEEP_SATURATED:
        case VARN_MCA_LISTS_KEEP_SKIMMED:
            return e.device->config.listKeepFlags ? Arg::U32 : Arg::None;
        case VARN_MCA_LISTS_ENABLE:
        case VARN_MCA_LISTS_DATA_MASK:
        case VARN_MCA_LISTS_MAX_EVENTS:
            return Arg::U32;
        case VARN_MCA_LISTS_SAVE_MODE:
            return Arg::I32;
        case VARN_MCA_LISTS_PATH:
            return Arg::Text;
        }
        return Arg::None;
    }
    if (kind == VARN_MCA_KIND_DTSPECTRUM && dataType == VARN_MCA_DATA_DTSPECTRUM)
        return f == VARN_MCA_DT_ENABLE || f == VARN_MCA_DT_REFERENCE ? Arg::U32 : Arg::None;
    return Arg::None;
}

// The steps depend on their order: limits and running state first, then a configured refusal, then
// the rounded value is stored, and onSet runs last so that it finds the new value in place.
int32_t setParamValue(Param& p, double v)
{
    Device* d = p.owner->device;
    if (int32_t rc = p.check(v, d && d->anyRunning()))
        return rc;
    const auto refused = lib().refused.find(p.codename);
    if (refused != lib().refused.end()) return refused->second;
    double old = p.value;
    p.value = quantised(p, v);
    if (p.onSet) {
        if (int32_t rc = p.onSet(p.value)) {
            // A refusal by the callback restores the previous value, so a failed write leaves the
            // parameter as it was.
            p.value = old;
            return rc;
        }
    }
    return VARN_MCA_OK;
}

// Called twice per field by setData: with apply false it only judges the value, with apply true it
// stores it. A new field has to keep its checks ahead of the apply test.
int32_t writeField(Entry& e, int32_t f, const Value& v, bool apply)
{
    int32_t kind = kindOf(e);
    if (kind == VARN_MCA_KIND_PARAMETER) {
        Param& p = *e.param;
        double x = v.d;
        if (f == VARN_MCA_PARAMVALUE_CODENAME) {
            // An unknown or null codename is out of range; a known one becomes its list number and
            // then takes the same path as a plain value.
            const ListValue* entry = v.s ? p.entryNamed(v.s) : nullptr;
            if (!entry)
                return VARN_MCA_ERR_OUT_OF_RANGE;
            x = entry->number;
        }
        // This trial covers the parameter's own check alone. Refusals by codename or by onSet
        // appear only when the value is applied.
        if (!apply)
            return p.check(x, p.owner->device && p.owner->device->anyRunning());
        return setParamValue(p, x);
    }
    if (kind == VARN_MCA_KIND_ROOT) {
        if (v.i < 0)
            return VARN_MCA_ERR_OUT_OF_RANGE;
        if (apply)
            lib().discoveryTimeout = int32_t(v.i);
        return VARN_MCA_OK;
    }
    if (v.type == Arg::Text && !v.s)
        return VARN_MCA_ERR_INVALID_ARGUMENT;
    if (kind == VARN_MCA_KIND_SPECTRUM) {
        Spectrum& s = *static_cast<Spectrum*>(e.node->state);
        switch (f) {
        case VARN_MCA_SPECTRUM_ROIS:
            // The same limit of 8 that VARN_SIM_AddDevice sets for a device's ROIs.
            if (v.i < 0 || v.i > 8)
                return VARN_MCA_ERR_OUT_OF_RANGE;
            // Brings the list to the wanted length from its end: from 5 to 3 removes ROIs 4 and 3,
            // and the handles of 0 to 2 stay valid.
            if (apply) {
                // ROIs above the new count go away with their handles.
                while (int64_t(s.rois.size()) > v.i) {
                    Node* n = s.rois.back().node;
                    // handleOf needs the reverse entry, so the table entry goes first and byObject
                    // follows.
                    lib().table.erase(handleOf(n));
                    for (auto& p : n->params)
                        lib().table.erase(handleOf(p.get())), lib().byObject.erase(p.get());
                    lib().byObject.erase(n);
                    // Its collections go too: they name the node.
                    for (auto it = lib().collections.begin(); it != lib().collections.end();) {
                        if (it->first.first == n) {
                            lib().table.erase(it->second);
                            it = lib().collections.erase(it);
                        } else {
                            ++it;
                        }
                    }
                    // The node itself is destroyed last, by the erase from the children below,
                    // because everything up to there still uses its address.
                    s.rois.pop_back();
                    auto& kids = s.node->children;
                    kids.erase(std::remove_if(kids.begin(), kids.end(), [n](auto& k) { return k.get() == n; }),
                               kids.end());
                }
                while (int64_t(s.rois.size()) < v.i) {
                    Roi& r = addRoi(s, int32_t(s.rois.size()));
                    // On a closed device no handles are issued; issueTree covers the new ROI with
                    // the rest of the board when it is opened.
                    if (e.device->openCount > 0)
                        issueTree(*r.node);
                }
            }
            return VARN_MCA_OK;
        case VARN_MCA_SPECTRUM_SAVE_PATH:
        case VARN_MCA_SPECTRUM_SAMPLE_ID:
            // The terminator has to fit as well: a limit of 512 admits 511 characters. Longer text
            // is refused here, not cut.
            if (std::strlen(v.s) >=
                size_t(f == VARN_MCA_SPECTRUM_SAVE_PATH ? ENERGYSPECTRUM_FULLPATH_MAXLEN : SAMPLEID_MAXLEN))
                return VARN_MCA_ERR_OUT_OF_RANGE;
            if (apply)
                (f == VARN_MCA_SPECTRUM_SAVE_PATH ? s.savePath : s.sampleId) = v.s;
            return VARN_MCA_OK;
        case VARN_MCA_SPECTRUM_AUTOSAVE:
            if (apply)
                s.autosave = uint32_t(v.i);
            return VARN_MCA_OK;
        case VARN_MCA_SPECTRUM_GAIN_STABILISER:
            // Any non-zero number is stored as 1, whereas the autosave field above keeps the
            // number it was given.
            if (apply)
                s.gainStabiliser = uint32_t(v.i) ? 1 : 0;
            return VARN_MCA_OK;
        }
        return VARN_MCA_ERR_INVALID_DATATYPE;
    }
    if (kind == VARN_MCA_KIND_CHANNEL) {
        Lists& l = static_cast<Channel*>(e.node->state)->lists;
        switch (f) {
        case VARN_MCA_LISTS_ENABLE:
            if (apply)
                l.enable = uint32_t(v.i) ? 1 : 0;
            return VARN_MCA_OK;
        case VARN_MCA_LISTS_SAVE_MODE:
            if (v.i < 0 || v.i > 2)
                return VARN_MCA_ERR_OUT_OF_RANGE;
            if (apply)
                l.saveMode = int32_t(v.i);
            return VARN_MCA_OK;
        case VARN_MCA_LISTS_PATH:
            if (std::strlen(v.s) >= size_t(LISTS_FULLPATH_MAXLEN))
                return VARN_MCA_ERR_OUT_OF_RANGE;
            if (apply)
                l.path = v.s;
            return VARN_MCA_OK;
        case VARN_MCA_LISTS_DATA_MASK:
            if (apply)
                l.dataMask = uint32_t(v.i);
            return VARN_MCA_OK;
        case VARN_MCA_LISTS_MAX_EVENTS:
            // 0 is accepted, and so is LISTS_DATA_MAXLEN itself.
            if (uint32_t(v.i) > uint32_t(LISTS_DATA_MAXLEN))
                return VARN_MCA_ERR_OUT_OF_RANGE;
            if (apply)
                l.maxEvents = uint32_t(v.i);
            return VARN_MCA_OK;
        case VARN_MCA_LISTS_KEEP_SATURATED:
            if (apply)
                l.keepSat = uint32_t(v.i);
            return VARN_MCA_OK;
        case VARN_MCA_LISTS_KEEP_SKIMMED:
            if (apply)
                l.keepSkim = uint32_t(v.i);
            return VARN_MCA_OK;
        }
        return VARN_MCA_ERR_INVALID_DATATYPE;
    }
    if (kind == VARN_MCA_KIND_DTSPECTRUM) {
        DtSpectrum& t = *static_cast<DtSpectrum*>(e.node->state);
        // The reference has to name a channel the board has; the enable field takes any number.
        if (f == VARN_MCA_DT_REFERENCE && (v.i < 0 || v.i >= e.device->config.channels))
            return VARN_MCA_ERR_OUT_OF_RANGE;
        if (apply)
            (f == VARN_MCA_DT_ENABLE ? t.enable : t.refChannel) = uint32_t(v.i);
        return VARN_MCA_OK;
    }
    return VARN_MCA_ERR_INVALID_DATATYPE;
}

// va_arg must be given the type the caller really passed, and each call moves the list on by one
// argument. The type chosen by writeType is therefore part of the calling convention.
Value takeArg(Arg a, va_list* ap)
{
    Value v;
    v.type = a;
    switch (a) {
    case Arg::I32:
        v.i = va_arg(*ap, int32_t);
        break;
    case Arg::U32:
        v.i = va_arg(*ap, uint32_t);
        break;
    case Arg::I64:
        v.i = va_arg(*ap, int64_t);
        break;
    case Arg::U64:
        v.i = int64_t(va_arg(*ap, uint64_t));
        break;
    case Arg::F64:
        v.d = va_arg(*ap, double);
        break;
    case Arg::Text:
        v.s = va_arg(*ap, const char*);
        break;
    case Arg::None:
        break;
    }
    return v;
}

// Types are settled for all fields before the first argument is read, values are checked before
// the first is stored, and only then does anything change.
int32_t setData(VARN_MCA_HANDLE h, int32_t dataType, uint64_t mask, va_list args)
{
    Entry* e = nullptr;
    if (int32_t rc = resolve(h, e))
        return rc;
    if (mask == 0)
        return VARN_MCA_ERR_INVALID_DATATYPE;
    std::vector<int32_t> bits = bitsOf(mask);
    std::vector<Arg> types;
    for (int32_t b : bits) {
        Arg a = writeType(*e, dataType, b);
        // Asks the reader with a null out: a field that can be read but not written is not
        // permitted, any other is an invalid data type.
        if (a == Arg::None)
            return readerFor(*e, dataType) && readerFor(*e, dataType)(*e, b, nullptr) == 0
                       ? VARN_MCA_ERR_NOT_PERMITTED
                       : VARN_MCA_ERR_INVALID_DATATYPE;
        types.push_back(a);
    }
    if (kindOf(*e) == VARN_MCA_KIND_PARAMETER && bits.size() > 1)
        return VARN_MCA_ERR_INVALID_ARGUMENT;  // one value at a time
    std::vector<Value> values;
    // A va_list received as a parameter may have decayed to a pointer on some platforms, so its
    // address cannot be passed on reliably. A local copy has the true type that takeArg needs.
    va_list local;
    va_copy(local, args);
    for (Arg a : types)
        values.push_back(takeArg(a, &local));
    va_end(local);
    // One bad value stops the call here with nothing changed. Parameters, which can still fail
    // while being applied, are limited to one field above, so no write ends half done.
    for (size_t i = 0; i < bits.size(); ++i)
        if (int32_t rc = writeField(*e, bits[i], values[i], false))
            return rc;
    for (size_t i = 0; i < bits.size(); ++i)
        if (int32_t rc = writeField(*e, bits[i], values[i], true))
            return rc;
    return VARN_MCA_OK;
}

// --------------------------------------------------------------- commands

std::vector<Channel*> channelsOf(Entry& e)
{
    // Stays empty for kinds other than board and channel; a command must check the kind itself if
    // that should be an error.
    std::vector<Channel*> out;
    if (kindOf(e) == VARN_MCA_KIND_BOARD)
        for (auto& c : e.device->channels)
            out.push_back(c.get());
    else if (kindOf(e) == VARN_MCA_KIND_CHANNEL)
        out.push_back(static_cast<Channel*>(e.node->state));
    return out;
}

// Points into the device's list, so the result is good only until a configuration is added or
// removed.
Snapshot* findConfiguration(Device& d, const std::string& name)
{
    for (auto& c : d.configurations)
        if (c.first == name)
            return &c.second;
    return nullptr;
}

// One command call: its target, its masks and its arguments, read in mask
// order.
struct Command {
    Entry& e;
    int32_t kind;
    int32_t cmd;
    uint64_t in, out;
    // A pointer, so that every next() moves the same list forward, whichever function calls it.
    va_list* args;

    // True when the masks ask for nothing beyond these inputs and outputs.
    bool within(uint64_t inputs, uint64_t outputs) const { return (in & ~inputs) == 0 && (out & ~outputs) == 0; }
    // True when at least one of the given inputs is present, not necessarily all of them.
    bool has(uint64_t inputs) const { return (in & inputs) != 0; }
    template <typename T>
    T next()
    {
        // Arguments have to be taken in the order of the mask's bits, inputs before outputs, and
        // one per statement.
        return va_arg(*args, T);
    }
    Device& device() const { return *e.device; }
    template <typename T>
    T& state() const
    {
        // Unchecked cast: valid only after the command has confirmed the handle's kind.
        return *static_cast<T*>(e.node->state);
    }
};

constexpr uint64_t kNone = 0;

// A command without inputs or outputs, sent to a node of one kind.
int32_t checkPlain(const Command& c, int32_t kind)
{
    // A wrong kind is reported before wrong masks, so a caller sees an invalid command rather than
    // an invalid argument.
    if (c.kind != kind)
        return VARN_MCA_ERR_INVALID_COMMAND;
    return c.within(kNone, kNone) ? VARN_MCA_OK : VARN_MCA_ERR_INVALID_ARGUMENT;
}

// Start, stop and the clears of what a run gathers.
int32_t runCommand(Command& c)
{
    switch (c.cmd) {
    case VARN_MCA_CMD_START:
    case VARN_MCA_CMD_STOP:
        if (c.kind != VARN_MCA_KIND_BOARD && c.kind != VARN_MCA_KIND_CHANNEL)
            return VARN_MCA_ERR_INVALID_COMMAND;
        if (!c.within(kNone, kNone))
            return VARN_MCA_ERR_INVALID_ARGUMENT;
        // Stop reaches every addressed channel. Start passes over those that wait for another
        // start source and still reports success, so a caller has to read the running state to
        // know what began.
        for (Channel* ch : channelsOf(c.e))
            if (c.cmd == VARN_MCA_CMD_STOP)
                stopChannel(*ch);
            else if (startsBySoftware(*ch))
                startChannel(*ch);
        return VARN_MCA_OK;
    case VARN_MCA_CMD_CLEAR:
        if (!c.within(kNone, kNone))
            return VARN_MCA_ERR_INVALID_ARGUMENT;
        if (c.kind == VARN_MCA_KIND_SPECTRUM) {
            clearSpectrum(c.state<Spectrum>());
            return VARN_MCA_OK;
        }
        if (c.kind != VARN_MCA_KIND_BOARD && c.kind != VARN_MCA_KIND_CHANNEL)
            return VARN_MCA_ERR_INVALID_COMMAND;
        // A board or channel handle clears the energy spectra of its channels; the MCS and the
        // time-difference spectrum have commands of their own.
        for (Channel* ch : channelsOf(c.e))
            clearSpectrum(*ch->spectrum);
        return VARN_MCA_OK;
    case VARN_MCA_CMD_GSTAB_RESET:
        return checkPlain(c, VARN_MCA_KIND_SPECTRUM);
    case VARN_MCA_CMD_CLEAR_DT: {
        if (int32_t rc = checkPlain(c, VARN_MCA_KIND_DTSPECTRUM))
            return rc;
        DtSpectrum& t = c.state<DtSpectrum>();
        std::fill(t.counts.begin(), t.counts.end(), 0);
        t.entries = 0;
        return VARN_MCA_OK;
    }
    }
    return VARN_MCA_ERR_INVALID_COMMAND;
}

// The board's status of channel i: running, and a latched time-stamp reset
// that the read clears.
uint32_t channelStatus(Channel& ch)
{
    uint32_t v = ch.running ? VARN_MCA_STATUS_ACQUIRING : 0u;
    if (ch.timestampReset) {
        v |= VARN_MCA_STATUS_RESET_SEEN | (ch.running ? VARN_MCA_STATUS_ACQUIRING_AT_RESET : 0u);
        ch.timestampReset = false;
    }
    return v;
}

// A register write: the bits under the mask take the value's, the others
// keep theirs. The channels' status registers are the device's to set.
int32_t writeRegister(Device& d, uint32_t at, uint32_t value, uint32_t mask) {
  // Bits 8 to 11 of an address carry the channel. They yield numbers up to 15, so the comparison
  // with the channel count has to follow, and the full address is compared because other registers
  // share these bits.
  uint32_t ch = (at >> 8) & 0xF;
  if (VARN_MCA_STATUS_REGISTER(ch) == at && ch < d.channels.size())
    return VARN_MCA_ERR_NOT_PERMITTED;
  // An address that stands for a parameter ends here, with rc telling how the parameter took the
  // value. Nothing goes into the register map, so the parameter remains the single store.
  if (int32_t rc = 0; writeMirrored(d, at, value, mask, &rc)) return rc;
  uint32_t& reg = d.registers[at];
  // With 0xFF00 stored, value 0x12 and mask 0xFF the register becomes 0xFF12.
  reg = (reg & ~mask) | (value & mask);
  return VARN_MCA_OK;
}

int32_t registerCommand(Command& c)
{
    if (c.kind != VARN_MCA_KIND_BOARD)
        return VARN_MCA_ERR_INVALID_COMMAND;
    const uint64_t address = VARN_MCA_FIELD(VARN_MCA_REG_ADDRESS), value = VARN_MCA_FIELD(VARN_MCA_REG_VALUE);
    const uint64_t mask = VARN_MCA_FIELD(VARN_MCA_REG_MASK);
    const bool read = c.cmd == VARN_MCA_CMD_REG_READ;
    const bool masked = !read && c.in == (address | value | mask);
    // The masks must match exactly: a read takes the address and returns the value, a write takes
    // address and value with an optional mask. Anything missing is as wrong as anything extra.
    if (read ? !(c.in == address && c.out == value)
             : !((c.in == (address | value) || masked) && c.out == kNone))
      return VARN_MCA_ERR_INVALID_ARGUMENT;
    uint32_t at = c.next<uint32_t>();
    Device& d = c.device();
    if (!read) {
      // One argument after the other: the value comes before the mask.
      const uint32_t v = c.next<uint32_t>();
      // Without a mask all 32 bits are written.
      const uint32_t m = masked ? c.next<uint32_t>() : ~0u;
      return writeRegister(d, at, v, m);
    }
    uint32_t* out = c.next<uint32_t*>();
    if (!out)
        return VARN_MCA_ERR_INVALID_ARGUMENT;
    uint32_t ch = (at >> 8) & 0xF;
    // Status registers come first, then those that mirror a parameter, then the plain map. Reading
    // a status clears its latched reset, so two reads in a row can differ.
    if (VARN_MCA_STATUS_REGISTER(ch) == at && ch < d.channels.size()) {
        *out = channelStatus(*d.channels[ch]);
    } else if (!readMirrored(d, at, out)) {
      // Uses find, because operator[] would create an entry for each address read. A register that
      // was not written reads 0.
      auto it = d.registers.find(at);
      *out = it == d.registers.end() ? 0 : it->second;
    }
    return VARN_MCA_OK;
}

// Named configurations: save, delete, load, list and the configuration text.
int32_t saveOrDeleteConfiguration(Command& c)
{
    if (!c.within(VARN_MCA_FIELD(VARN_MCA_CONFIG_NAME), kNone))
        return VARN_MCA_ERR_INVALID_ARGUMENT;
    Device& d = c.device();
    const bool remove = c.cmd == VARN_MCA_CMD_CONFIG_DELETE;
    // Without a name, save stores the present settings as the power-on state, outside the list of
    // named ones. Delete has no such form.
    if (c.in == kNone) {
        if (remove)
            return VARN_MCA_ERR_INVALID_ARGUMENT;
        d.powerOn = snapshot(d, true);
        return VARN_MCA_OK;
    }
    const char* name = c.next<const char*>();
    if (!name || !*name || std::strlen(name) >= size_t(CONFIGSAVE_FULLPATH_MAXLEN))
        return VARN_MCA_ERR_INVALID_ARGUMENT;
    std::string n = name;
    if (n == "__default")
        return VARN_MCA_ERR_NOT_PERMITTED;  // the factory configuration stays
    auto it =
        std::find_if(d.configurations.begin(), d.configurations.end(), [&](const auto& k) { return k.first == n; });
    if (remove) {
        if (it == d.configurations.end())
            return VARN_MCA_ERR_NOT_FOUND;
        d.configurations.erase(it);
        return VARN_MCA_OK;
    }
    // Saving under a stored name replaces it in place, which keeps its position in the listing and
    // needs no free slot.
    if (it != d.configurations.end()) {
        it->second = snapshot(d, true);
    } else {
        if (int32_t(d.configurations.size()) >= CONFIGSAVE_LIST_MAXLEN)
            return VARN_MCA_ERR_OUT_OF_RANGE;
        d.configurations.push_back({n, snapshot(d, true)});
    }
    return VARN_MCA_OK;
}

// Takes a name and optionally whether to reload the HV settings, which defaults to no. The checks
// run from the arguments to the name, then the running state, and the snapshot is applied last.
int32_t loadConfiguration(Command& c)
{
    const uint64_t name = VARN_MCA_FIELD(VARN_MCA_CONFIG_NAME), reload = VARN_MCA_FIELD(VARN_MCA_CONFIG_RELOAD_HV);
    if (!c.within(name | reload, kNone) || !c.has(name))
        return VARN_MCA_ERR_INVALID_ARGUMENT;
    const char* text = c.next<const char*>();
    int32_t hv = c.has(reload) ? c.next<int32_t>() : 0;
    if (!text)
        return VARN_MCA_ERR_INVALID_ARGUMENT;
    Snapshot* s = findConfiguration(c.device(), text);
    if (!s)
        return VARN_MCA_ERR_NOT_FOUND;
    // Settings cannot be replaced while a channel of the board runs. An unknown name is reported
    // ahead of this.
    if (c.device().anyRunning())
        return VARN_MCA_ERR_BUSY;
    if (int32_t rc = checkConfigurationLoad(c.device(), hv != 0))
        return rc;
    return applySnapshot(c.device(), *s, hv != 0, false);
}

int32_t listConfigurations(Command& c)
{
    const uint64_t count = VARN_MCA_FIELD(VARN_MCA_CONFIG_COUNT), names = VARN_MCA_FIELD(VARN_MCA_CONFIG_NAMES);
    if (c.in != kNone || !c.within(kNone, count | names) || c.out == kNone)
        return VARN_MCA_ERR_INVALID_ARGUMENT;
    // The count pointer comes before the names, in the order of their bits. Both are tested before
    // either is written.
    int32_t* n = (c.out & count) ? c.next<int32_t*>() : nullptr;
    char** texts = (c.out & names) ? c.next<char**>() : nullptr;
    if (((c.out & count) && !n) || ((c.out & names) && !texts))
        return VARN_MCA_ERR_INVALID_ARGUMENT;
    const auto& list = c.device().configurations;
    // The count written below is this capped number, so it matches the names filled in. Null name
    // buffers are skipped but still counted.
    size_t k = std::min<size_t>(list.size(), CONFIGSAVE_LIST_MAXLEN);
    if (n)
        *n = int32_t(k);
    if (texts)
        for (size_t i = 0; i < k; ++i)
            if (texts[i])
                putText(texts[i], list[i].first, CONFIGSAVE_FULLPATH_MAXLEN);
    return VARN_MCA_OK;
}

int32_t configurationText(Command& c)
{
    Device& d = c.device();
    if (!d.config.hasConfigText)
        return VARN_MCA_ERR_NOT_IMPLEMENTED;
    const uint64_t data = VARN_MCA_FIELD(VARN_MCA_CONFIG_TEXT_DATA);
    // Load and read use the same field, and a single call may do one or the other, not both.
    if (!c.within(data, data) || (c.in && c.out))
        return VARN_MCA_ERR_INVALID_ARGUMENT;
    if (c.in) {
        // One mask bit stands for two arguments here, the text and its length; reading likewise
        // takes a buffer and a pointer to a length.
        const char* text = c.next<const char*>();
        int32_t length = c.next<int32_t>();
        if (!text || length < 0 || length > CONFIG_FILE_MAXLEN)
            return VARN_MCA_ERR_INVALID_ARGUMENT;
        if (d.anyRunning())
            return VARN_MCA_ERR_BUSY;
        // strnlen ends the text at the first terminator or at the given length, whichever comes
        // first, so the caller's text needs no terminator.
        return loadConfigText(d, std::string(text, strnlen(text, size_t(length))));
    }
    if (c.out) {
        char* buf = c.next<char*>();
        int32_t* length = c.next<int32_t*>();
        if (!buf || !length)
            return VARN_MCA_ERR_INVALID_ARGUMENT;
        std::string t = configText(d);
        if (t.size() > size_t(CONFIG_FILE_MAXLEN))
            return VARN_MCA_ERR_OUT_OF_RANGE;
        std::memcpy(buf, t.data(), t.size());
        buf[t.size()] = '\0';
        *length = int32_t(t.size());
    }
    return VARN_MCA_OK;
}

int32_t configurationCommand(Command& c)
{
    if (c.kind != VARN_MCA_KIND_BOARD)
        return VARN_MCA_ERR_INVALID_COMMAND;
    switch (c.cmd) {
    case VARN_MCA_CMD_CONFIG_SAVE:
    case VARN_MCA_CMD_CONFIG_DELETE:
        return saveOrDeleteConfiguration(c);
    case VARN_MCA_CMD_CONFIG_LOAD:
        return loadConfiguration(c);
    case VARN_MCA_CMD_CONFIG_LIST:
        return listConfigurations(c);
    }
    // What is left after the cases above is VARN_MCA_CMD_CONFIG_TEXT, the last of the commands
    // that command() sends here.
    return configurationText(c);
}

// Autoset searches, started or stopped one by one.
int32_t autosetCommand(Command& c)
{
    if (c.kind != VARN_MCA_KIND_CHANNEL)
        return VARN_MCA_ERR_INVALID_COMMAND;
    const uint64_t searches = VARN_MCA_FIELD(VARN_MCA_AUTOSET_OFFSET) | VARN_MCA_FIELD(VARN_MCA_AUTOSET_THRESHOLD) |
                              VARN_MCA_FIELD(VARN_MCA_AUTOSET_POLEZERO);
    if (!c.within(searches, kNone) || c.in == kNone)
        return VARN_MCA_ERR_INVALID_ARGUMENT;
    Channel& ch = c.state<Channel>();
    // The loop number is the field number and the number of the search at once, so the three
    // autoset fields must be numbered 0 to 2.
    for (int k = 0; k < 3; ++k) {
        if (!c.has(VARN_MCA_FIELD(k)))
            continue;
        // A zero leaves that search alone, but its argument has to be read all the same, or the
        // next field would receive it.
        if (!c.next<int32_t>())
            continue;
        if (c.cmd == VARN_MCA_CMD_AUTOSET_START)
            startAutosetSearch(ch, k);
        else
            stopAutosetSearch(ch, k);
    }
    return VARN_MCA_OK;
}

int32_t hvCommand(Command& c)
{
    if (int32_t rc = checkPlain(c, VARN_MCA_KIND_HVCHANNEL))
        return rc;
    HvChannel& h = c.state<HvChannel>();
    // A tripped supply stays off until its fault is cleared.
    if (c.cmd == VARN_MCA_CMD_HV_ON && (h.fault & (VARN_SIM_HV_OVERCURRENT | VARN_SIM_HV_TRIP)))
        return VARN_MCA_ERR_NOT_PERMITTED;
    // The on flag and bit 0 of the status say the same thing and have to change together, as they
    // also do in VARN_SIM_SetHvFault. The other status bits are kept.
    h.on = c.cmd == VARN_MCA_CMD_HV_ON;
    h.status = (h.status & ~1) | (h.on ? 1 : 0);
    return VARN_MCA_OK;
}

int32_t mcsCommand(Command& c)
{
    if (int32_t rc = checkPlain(c, VARN_MCA_KIND_MCS))
        return rc;
    Channel& ch = c.state<Channel>();
    if (c.cmd == VARN_MCA_CMD_CLEAR_MCS) {
        clearMcs(ch.mcs);
        return VARN_MCA_OK;
    }
    // A sweep by software has to be enabled in the parameters first.
    if (ch.mcs.node->param("PARAM_MCS_SW_SWEEP_ENABLE")->value == 0)
        return VARN_MCA_ERR_NOT_PERMITTED;
    // Starts at the first channel with a fresh dwell time. The counts gathered so far stay;
    // clearing them is a separate command.
    ch.mcs.status = VARN_MCA_SWEEP_RUNNING;
    ch.mcs.current = 0;
    ch.mcs.dwellElapsedUs = 0;
    return VARN_MCA_OK;
}

int32_t sampleChangerCommand(Command& c)
{
    if (int32_t rc = checkPlain(c, VARN_MCA_KIND_CHANNEL))
        return rc;
    Channel& ch = c.state<Channel>();
    // Counted in simulated time, so under manual time the sample becomes ready only as time is
    // advanced. A further command sets the moment anew from now.
    ch.sampleReadyAt = world().now + ch.changerMoveSeconds;
    ++ch.changerAdvances;
    return VARN_MCA_OK;
}

int32_t clockCommand(Command& c)
{
    if (c.kind != VARN_MCA_KIND_BOARD)
        return VARN_MCA_ERR_INVALID_COMMAND;
    const uint64_t text = VARN_MCA_FIELD(VARN_MCA_CLOCK_TEXT);
    if (!c.within(text, text) || (c.in | c.out) == kNone)
        return VARN_MCA_ERR_INVALID_ARGUMENT;
    // The text to set comes before the buffer to fill when both are asked for.
    const char* set = c.in ? c.next<const char*>() : nullptr;
    char* out = c.out ? c.next<char*>() : nullptr;
    if ((c.in && !set) || (c.out && !out))
        return VARN_MCA_ERR_INVALID_ARGUMENT;
    Device& d = c.device();
    if (set) {
        double t = 0;
        if (!parseClock(set, t))
            return VARN_MCA_ERR_BAD_FORMAT;
        // The device's clock is simulated time plus this offset. Setting 1000 when now is 40
        // stores 960, and five seconds later the clock shows 1005.
        d.clockOffset = t - world().now;
    }
    // Runs after the set, so a call that does both returns the new time.
    if (out)
        putText(out, formatClock(d.clockOffset + world().now), DATETIME_MAXLEN);
    return VARN_MCA_OK;
}

int32_t command(Entry& e, int32_t cmd, uint64_t inMask, uint64_t outMask, va_list* args)
{
    // The kind is worked out once here, and the masks and the argument list travel with it through
    // the handlers.
    Command c{e, kindOf(e), cmd, inMask, outMask, args};
    switch (cmd) {
    case VARN_MCA_CMD_START:
    case VARN_MCA_CMD_STOP:
    case VARN_MCA_CMD_CLEAR:
    case VARN_MCA_CMD_GSTAB_RESET:
    case VARN_MCA_CMD_CLEAR_DT:
        return runCommand(c);
    case VARN_MCA_CMD_REG_READ:
    case VARN_MCA_CMD_REG_WRITE:
        return registerCommand(c);
    case VARN_MCA_CMD_CONFIG_SAVE:
    case VARN_MCA_CMD_CONFIG_DELETE:
    case VARN_MCA_CMD_CONFIG_LOAD:
    case VARN_MCA_CMD_CONFIG_LIST:
    case VARN_MCA_CMD_CONFIG_TEXT:
        return configurationCommand(c);
    case VARN_MCA_CMD_AUTOSET_START:
    case VARN_MCA_CMD_AUTOSET_STOP:
        return autosetCommand(c);
    case VARN_MCA_CMD_HV_ON:
    case VARN_MCA_CMD_HV_OFF:
        return hvCommand(c);
    case VARN_MCA_CMD_SWEEP:
    case VARN_MCA_CMD_CLEAR_MCS:
        return mcsCommand(c);
    case VARN_MCA_CMD_SAMPLE_ADVANCE:
        return sampleChangerCommand(c);
    case VARN_MCA_CMD_CLOCK:
        return clockCommand(c);
    }
    return VARN_MCA_ERR_INVALID_COMMAND;
}

}  // namespace


// ------------------------------------------------------------ C interface

extern "C" {

VARN_MCA_HANDLE VARN_MCA_OpenDevice(const char* path, int32_t* errorCode, int32_t* index)
{
    Call call(VARN_SIM_OP_OPEN);
    auto fail = [&](int32_t code) -> VARN_MCA_HANDLE {
        if (errorCode)
            *errorCode = code;
        return 0;
    };
    // Open has nothing to select by, so it passes -1: rules for any selector match, those with a
    // particular one do not.
    if (int32_t rc = injected(VARN_SIM_OP_OPEN, -1))
        return fail(rc);
    if (!path || std::strncmp(path, "eth://", 6) != 0 || !path[6])
        return fail(VARN_MCA_ERR_INVALID_ARGUMENT);
    std::string address = path + 6;
    // 0 means no port was given, and then the address alone decides.
    int32_t port = 0;  // the device's own
    const size_t colon = address.find(':');
    if (colon != std::string::npos) {
        const std::string digits = address.substr(colon + 1);
        address.resize(colon);
        // The limit of five digits keeps stoi from overflowing, and the digit test keeps it from
        // throwing; the comparison then refuses 65536 to 99999.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(digits) > 65535)
            return fail(VARN_MCA_ERR_INVALID_ARGUMENT);
        port = std::stoi(digits);
    }
    Device* d = nullptr;
    for (auto& dev : world().devices)
        if (std::find(dev->listings.begin(), dev->listings.end(), address) != dev->listings.end() &&
            (port == 0 || port == dev->config.port))
            d = dev.get();
    if (!d)
        return fail(VARN_MCA_ERR_NOT_FOUND);
    if (d->linkLost)
        return fail(d->linkLost);
    // The first open gives out the lowest free index and the handles. Later opens of the same
    // device add to the count and return the same board handle. With boards 0 and 1 open, closing
    // 0 lets the next device take 0 again.
    if (d->openCount == 0) {
        int32_t i = 0;
        while (openBoard(i))
            ++i;
        d->openIndex = i;
        issueTree(*d->board);
    }
    ++d->openCount;
    if (errorCode)
        *errorCode = 0;
    if (index)
        *index = d->openIndex;
    return handleOf(d->board.get());
}

int32_t VARN_MCA_CloseDevice(VARN_MCA_HANDLE board)
{
    Call call(VARN_SIM_OP_CLOSE);
    if (int32_t rc = injected(VARN_SIM_OP_CLOSE, -1))
        return rc;
    // Looks in the table directly instead of using resolve(), which would turn a lost link into an
    // error.
    auto it = lib().table.find(board);
    if (board == 0 || it == lib().table.end() || kindOf(it->second) != VARN_MCA_KIND_BOARD)
        return VARN_MCA_ERR_INVALID_HANDLE;
    // Handles survive until the last of the opens is closed, so every open needs its own close.
    Device* d = it->second.device;
    // Closing works on a lost link too: the handles go away either way.
    if (--d->openCount <= 0)
        revokeDevice(d);
    return VARN_MCA_OK;
}

VARN_MCA_HANDLE VARN_MCA_GetChildHandle(VARN_MCA_HANDLE parent, int32_t kind, int32_t index)
{
    Call call(VARN_SIM_OP_GETCHILD);
    // There is no error code to return here, so an injected failure shows as a handle of 0.
    if (injected(VARN_SIM_OP_GETCHILD, kind))
        return 0;
    if (parent == 0 && kind == VARN_MCA_KIND_ROOT)
        return index == 0 ? kRootHandle : 0;
    // Handle 0 and the root handle both stand for the root. Its children are the open boards,
    // found by the index from opening.
    if (parent == 0 || parent == kRootHandle) {
        if (kind != VARN_MCA_KIND_BOARD)
            return 0;
        Device* d = openBoard(index);
        return d ? handleOf(d->board.get()) : 0;
    }
    Entry* e = nullptr;
    // Parameters and collections have no children of their own.
    if (lookup(parent, e) || e->target != Target::Node || index < 0)
        return 0;
    Node* n = e->node;
    if (kind == VARN_MCA_KIND_PARAMETER)
        return size_t(index) < n->params.size() ? handleOf(n->params[size_t(index)].get()) : 0;
    if (kind == VARN_MCA_KIND_COLLECTION) {
        // For a collection the index argument carries the kind of its items. The handle is made on
        // first request and kept under the node and that kind, so asking again gives the same one.
        auto key = std::make_pair(static_cast<const Node*>(n), index);
        auto it = lib().collections.find(key);
        if (it != lib().collections.end())
            return it->second;
        Entry c;
        c.target = Target::Collection;
        c.node = n;
        c.itemKind = index;
        c.device = n->device;
        VARN_MCA_HANDLE h = issue(c, nullptr);
        lib().collections[key] = h;
        return h;
    }
    Node* child = n->child(kind, index);
    return child ? handleOf(child) : 0;
}

VARN_MCA_HANDLE VARN_MCA_GetChildHandleByName(VARN_MCA_HANDLE parent, int32_t kind, const char* name)
{
    Call call(VARN_SIM_OP_GETCHILDBYNAME);
    if (injected(VARN_SIM_OP_GETCHILDBYNAME, kind))
        return 0;
    Entry* e = nullptr;
    // Only parameters can be found by name, and only by codename.
    if (!name || kind != VARN_MCA_KIND_PARAMETER || lookup(parent, e) || e->target != Target::Node)
        return 0;
    Param* p = e->node->param(name);
    return p ? handleOf(p) : 0;
}

VARN_MCA_HANDLE VARN_MCA_GetAncestorHandle(VARN_MCA_HANDLE handle, int32_t kind)
{
    Call call(VARN_SIM_OP_GETANCESTOR);
    if (injected(VARN_SIM_OP_GETANCESTOR, kind))
        return 0;
    Entry* e = nullptr;
    if (lookup(handle, e))
        return 0;
    // Each handle but the root's own has the root as ancestor.
    if (kind == VARN_MCA_KIND_ROOT)
        return e->target == Target::Root ? 0 : kRootHandle;
    if (e->target == Target::Root)
        return 0;
    // The search begins above a node, so a node is not its own ancestor. For a parameter or
    // collection it begins at the owner, which may already be the answer.
    Node* n = e->target == Target::Node ? e->node->parent : e->node;
    while (n && n->kind != kind)
        n = n->parent;
    return n ? handleOf(n) : 0;
}

int32_t VARN_MCA_GetDataV(VARN_MCA_HANDLE handle, int32_t dataType, uint64_t mask, va_list args)
{
    Call call(VARN_SIM_OP_GETDATA);
    if (int32_t rc = injected(VARN_SIM_OP_GETDATA, dataType))
        return rc;
    // Works on a copy so the caller's own list is not used up, whichever way the platform passes a
    // va_list.
    va_list copy;
    va_copy(copy, args);
    int32_t rc = getData(handle, dataType, mask, copy);
    va_end(copy);
    return rc;
}

int32_t VARN_MCA_GetData(VARN_MCA_HANDLE handle, int32_t dataType, uint64_t mask, ...)
{
    va_list args;
    va_start(args, mask);
    // The variadic forms only wrap the V forms, which do the locking and counting, so a call is
    // counted once.
    int32_t rc = VARN_MCA_GetDataV(handle, dataType, mask, args);
    va_end(args);
    return rc;
}

int32_t VARN_MCA_SetDataV(VARN_MCA_HANDLE handle, int32_t dataType, uint64_t mask, va_list args)
{
    Call call(VARN_SIM_OP_SETDATA);
    if (int32_t rc = injected(VARN_SIM_OP_SETDATA, dataType))
        return rc;
    va_list copy;
    va_copy(copy, args);
    int32_t rc = setData(handle, dataType, mask, copy);
    va_end(copy);
    return rc;
}

int32_t VARN_MCA_SetData(VARN_MCA_HANDLE handle, int32_t dataType, uint64_t mask, ...)
{
    va_list args;
    va_start(args, mask);
    int32_t rc = VARN_MCA_SetDataV(handle, dataType, mask, args);
    va_end(args);
    return rc;
}

int32_t VARN_MCA_SendCommandV(VARN_MCA_HANDLE handle, int32_t cmd, uint64_t inMask, uint64_t outMask, va_list args)
{
    Call call(VARN_SIM_OP_COMMAND);
    if (int32_t rc = injected(VARN_SIM_OP_COMMAND, cmd))
        return rc;
    Entry* e = nullptr;
    if (int32_t rc = resolve(handle, e))
        return rc;
    // command() takes the list by address, which needs a local object of the true va_list type.
    va_list copy;
    va_copy(copy, args);
    int32_t rc = command(*e, cmd, inMask, outMask, &copy);
    va_end(copy);
    return rc;
}

int32_t VARN_MCA_SendCommand(VARN_MCA_HANDLE handle, int32_t cmd, uint64_t inMask, uint64_t outMask, ...)
{
    va_list args;
    va_start(args, outMask);
    int32_t rc = VARN_MCA_SendCommandV(handle, cmd, inMask, outMask, args);
    va_end(args);
    return rc;
}

// ------------------------------------------------------------ simulation

void VARN_SIM_Reset(uint64_t seed)
{
    std::lock_guard<std::recursive_mutex> g(lib().lock);
    Library& l = lib();
    // Marks the library as set up without the default device, so a test starts from an empty
    // network and adds what it needs.
    l.initialised = true;
    // The handle maps point into the devices and are emptied before these are destroyed below.
    l.table.clear();
    l.byObject.clear();
    l.collections.clear();
    l.table[kRootHandle] = Entry{};
    l.rules.clear();
    l.refused.clear();
    std::fill(std::begin(l.calls), std::end(l.calls), 0);
    l.discoveryTimeout = 0;
    World& w = world();
    w.devices.clear();
    w.rng.seed(seed);
    w.now = 0;
    // Time now moves only through VARN_SIM_AdvanceTime, until wall time is switched on again;
    // together with the seed this makes runs repeatable.
    w.manual = true;
    l.lastWall = std::chrono::steady_clock::now();
}

// Restarts the random numbers alone; devices, handles and time stay as they are.
void VARN_SIM_Seed(uint64_t seed)
{
    std::lock_guard<std::recursive_mutex> g(lib().lock);
    world().rng.seed(seed);
}

void VARN_SIM_SetManualTime(int32_t manual)
{
    std::lock_guard<std::recursive_mutex> g(lib().lock);
    initOnce();
    // Time that has passed so far is settled under the old mode before the mode changes.
    syncTime();
    world().manual = manual != 0;
}

void VARN_SIM_AdvanceTime(double seconds)
{
    std::lock_guard<std::recursive_mutex> g(lib().lock);
    initOnce();
    // In wall-clock mode the real time that has passed is added first, and the requested seconds
    // come on top.
    syncTime();
    // Zero, negative, infinite and NaN steps are ignored, so simulated time does not run
    // backwards.
    if (seconds > 0 && std::isfinite(seconds))
        advanceAll(seconds);
}

double VARN_SIM_GetTime(void)
{
    std::lock_guard<std::recursive_mutex> g(lib().lock);
    initOnce();
    syncTime();
    return world().now;
}

// Fills the caller's structure without taking the lock, as no shared state is involved. The memset
// leaves the fields not named here at zero.
void VARN_SIM_DefaultDeviceConfig(VARN_SIM_DeviceConfig* c)
{
    if (!c)
        return;
    std::memset(c, 0, sizeof *c);
    c->serial = 4711;
    std::strcpy(c->model, "QL1100");
    c->channels = 2;
    c->hvChannels = 2;
    c->maxBins = 32768;
    c->samplePeriodPs = 10000;
    c->adcBits = 14;
    c->hasDtSpectrum = 1;
    c->hasConfigText = 1;
    c->rois = 1;
    c->listKeepFlags = 1;
    c->port = 56342;
    c->configFileFormat = 0;
}

int32_t VARN_SIM_AddDevice(const VARN_SIM_DeviceConfig* config)
{
    std::lock_guard<std::recursive_mutex> g(lib().lock);
    initOnce();
    if (!config)
        return VARN_MCA_ERR_INVALID_ARGUMENT;
    // Checks and terminates a copy, which leaves the caller's structure untouched and keeps later
    // reads of the two texts within their arrays.
    VARN_SIM_DeviceConfig c = *config;
    c.model[sizeof c.model - 1] = '\0';
    c.address[sizeof c.address - 1] = '\0';
    // Maximum values are allowed: 8 channels, 8 ROIs and ENERGYSPECTRUM_MAXLEN bins. The HV
    // channels may be absent but not outnumber the channels.
    if (c.channels < 1 || c.channels > 8 || c.hvChannels < 0 || c.hvChannels > c.channels || c.maxBins < 1024 ||
        c.maxBins > ENERGYSPECTRUM_MAXLEN || c.rois < 0 || c.rois > 8)
        return VARN_MCA_ERR_OUT_OF_RANGE;
    if (c.configFileFormat < 0 || c.configFileFormat > 2) return VARN_MCA_ERR_OUT_OF_RANGE;
    // The simulation controls find a device by its serial number, so a second one with the same
    // number is turned away.
    for (auto& d : world().devices)
        if (d->config.serial == c.serial)
            return VARN_MCA_ERR_BUSY;
    world().devices.push_back(buildDevice(c));
    return VARN_MCA_OK;
}

}  // extern "C"

// Runs a control under the lock after time has caught up, so what passed before the change is
// simulated with the old settings.
int32_t vsim::controlCall(const std::function<int32_t()>& body) {
  std::lock_guard<std::recursive_mutex> g(lib().lock);
  initOnce();
  syncTime();
  return body();
}

extern "C" {

namespace {
Device* deviceBySerial(uint32_t serial)
{
    for (auto& d : world().devices)
        if (d->config.serial == serial)
            return d.get();
    return nullptr;
}

// Null covers both an unknown serial and a channel out of range, which the callers report alike as
// not found.
Channel* channelOf(uint32_t serial, int32_t channel)
{
    Device* d = deviceBySerial(serial);
    if (!d || channel < 0 || size_t(channel) >= d->channels.size())
        return nullptr;
    return d->channels[size_t(channel)].get();
}
}  // namespace

int32_t VARN_SIM_RemoveDevice(uint32_t serial)
{
    std::lock_guard<std::recursive_mutex> g(lib().lock);
    initOnce();
    Device* d = deviceBySerial(serial);
    if (!d)
        return VARN_MCA_ERR_NOT_FOUND;
    // Must come before the device is destroyed, since it follows node pointers. Handles that
    // programs still hold then fail as invalid.
    revokeDevice(d);
    auto& v = world().devices;
    v.erase(std::remove_if(v.begin(), v.end(), [d](auto& p) { return p.get() == d; }), v.end());
    return VARN_MCA_OK;
}

void VARN_SIM_DefaultResponse(VARN_SIM_Response* r)
{
    if (!r)
        return;
    r->fwhmA = 0.8;
    r->fwhmB = 0.0021;
    r->fwhmC = 0.0;
    r->peakKnee = 250.0;
    r->peakSlope = 1.1;
    r->continuum = 1;
    r->backscatterFraction = 0.05;
    r->escapeFraction = 0.02;
    r->backgroundRate = 5.0;
    r->deadTimeNs = 4000.0;
}

int32_t VARN_SIM_SetSource(uint32_t serial, int32_t channel, const VARN_SIM_Line* lines, int32_t count)
{
    std::lock_guard<std::recursive_mutex> g(lib().lock);
    initOnce();
    // Lets the time up to now run with the old lines before they are replaced.
    syncTime();
    Channel* c = channelOf(serial, channel);
    if (!c)
        return VARN_MCA_ERR_NOT_FOUND;
    if (count < 0 || (count > 0 && !lines))
        return VARN_MCA_ERR_INVALID_ARGUMENT;
    // The negated comparisons refuse NaN along with bad numbers. A rate of 0 is allowed, an energy
    // of 0 is not, and one bad line leaves the source unchanged.
    for (int32_t i = 0; i < count; ++i)
        if (!(lines[i].energyKeV > 0) || !(lines[i].rate >= 0) || !std::isfinite(lines[i].rate))
            return VARN_MCA_ERR_OUT_OF_RANGE;
    // A count of 0 removes all lines.
    c->lines.assign(lines, lines + count);
    invalidateShape(*c);
    return VARN_MCA_OK;
}

int32_t VARN_SIM_SetResponse(uint32_t serial, int32_t channel, const VARN_SIM_Response* r)
{
    std::lock_guard<std::recursive_mutex> g(lib().lock);
    initOnce();
    syncTime();
    Channel* c = channelOf(serial, channel);
    if (!c)
        return VARN_MCA_ERR_NOT_FOUND;
    if (!r || r->deadTimeNs < 0 || r->backgroundRate < 0)
        return VARN_MCA_ERR_INVALID_ARGUMENT;
    c->response = *r;
    invalidateShape(*c);
    return VARN_MCA_OK;
}

// Sets the code that data and command calls on this device return from now on, and that a new open
// reports. 0 restores the link. Handles are kept, so work can go on with the same ones afterwards.
int32_t VARN_SIM_SetLinkLost(uint32_t serial, int32_t code)
{
    std::lock_guard<std::recursive_mutex> g(lib().lock);
    initOnce();
    Device* d = deviceBySerial(serial);
    if (!d)
        return VARN_MCA_ERR_NOT_FOUND;
    if (code != 0 && code != VARN_MCA_ERR_COMMUNICATION && code != VARN_MCA_ERR_TIMEOUT)
        return VARN_MCA_ERR_OUT_OF_RANGE;
    d->linkLost = code;
    return VARN_MCA_OK;
}

int32_t VARN_SIM_TimestampReset(uint32_t serial, int32_t channel)
{
    std::lock_guard<std::recursive_mutex> g(lib().lock);
    initOnce();
    Channel* c = channelOf(serial, channel);
    if (!c)
        return VARN_MCA_ERR_NOT_FOUND;
    // Latched until the channel's status register is read, which reports and clears it.
    c->timestampReset = true;
    return VARN_MCA_OK;
}

int32_t VARN_SIM_SetHvFault(uint32_t serial, int32_t hvChannel, uint32_t bits)
{
    std::lock_guard<std::recursive_mutex> g(lib().lock);
    initOnce();
    syncTime();
    Device* d = deviceBySerial(serial);
    if (!d || hvChannel < 0 || size_t(hvChannel) >= d->hv.size())
        return VARN_MCA_ERR_NOT_FOUND;
    // Bits 1 to 11 may be set. Bit 0 is refused, as it is the on bit in the channel's status.
    if (bits & ~0xFFEu)
        return VARN_MCA_ERR_OUT_OF_RANGE;
    HvChannel& h = *d->hv[size_t(hvChannel)];
    h.fault = bits;
    // Overcurrent and trip switch the supply off. Clearing the fault later does not switch it on
    // again; it only lets the on command through.
    if (bits & (VARN_SIM_HV_OVERCURRENT | VARN_SIM_HV_TRIP)) {
        h.on = false;
        h.status &= ~1;
    }
    return VARN_MCA_OK;
}

int32_t VARN_SIM_SetChangerMoveTime(uint32_t serial, int32_t channel, double seconds)
{
    std::lock_guard<std::recursive_mutex> g(lib().lock);
    initOnce();
    Channel* ch = channelOf(serial, channel);
    if (!ch)
        return VARN_MCA_ERR_NOT_FOUND;
    if (!(seconds >= 0))
        return VARN_MCA_ERR_OUT_OF_RANGE;
    // Takes effect with the next advance; one already under way keeps the moment it was given.
    ch->changerMoveSeconds = seconds;
    return VARN_MCA_OK;
}

// A further address under which discovery lists the device and VARN_MCA_OpenDevice finds it.
int32_t VARN_SIM_AddListing(uint32_t serial, const char* address)
{
    std::lock_guard<std::recursive_mutex> g(lib().lock);
    initOnce();
    Device* d = deviceBySerial(serial);
    if (!d)
        return VARN_MCA_ERR_NOT_FOUND;
    if (!address || !address[0] || std::strlen(address) >= size_t(DISCOVERY_NAME_MAXLEN))
        return VARN_MCA_ERR_INVALID_ARGUMENT;
    d->listings.emplace_back(address);
    return VARN_MCA_OK;
}

int32_t VARN_SIM_SetDtEntries(uint32_t serial, uint64_t entries)
{
    std::lock_guard<std::recursive_mutex> g(lib().lock);
    initOnce();
    Device* d = deviceBySerial(serial);
    if (!d || !d->dt)
        return VARN_MCA_ERR_NOT_FOUND;
    // Sets the total alone; the bins are left as they are and need not add up to it.
    d->dt->entries = entries;
    return VARN_MCA_OK;
}

int32_t VARN_SIM_SetDtCounts(uint32_t serial, const uint64_t* counts, int32_t n)
{
    std::lock_guard<std::recursive_mutex> g(lib().lock);
    initOnce();
    Device* d = deviceBySerial(serial);
    return d ? setDtCounts(*d, counts, n) : VARN_MCA_ERR_NOT_FOUND;
}

// Rules are tried in the order they were added. A negative skip counts as 0, a negative count
// means the failure goes on until VARN_SIM_ClearFailures.
void VARN_SIM_InjectFailure(int32_t op, int32_t selector, int32_t code, int32_t skip, int32_t count)
{
    std::lock_guard<std::recursive_mutex> g(lib().lock);
    lib().rules.push_back({op, selector, code, skip < 0 ? 0 : skip, count});
}

void VARN_SIM_RefuseParameter(const char* codename, int32_t code) {
  std::lock_guard<std::recursive_mutex> g(lib().lock);
  if (!codename) return;
  // VARN_MCA_OK lifts the refusal. The map goes by codename, so one entry holds for that parameter
  // on all devices and channels.
  if (code == VARN_MCA_OK)
    lib().refused.erase(codename);
  else
    lib().refused[codename] = code;
}

// Drops the injected rules only; refused parameters stay refused until lifted one by one or by a
// reset.
void VARN_SIM_ClearFailures(void)
{
    std::lock_guard<std::recursive_mutex> g(lib().lock);
    lib().rules.clear();
}

int64_t VARN_SIM_CallCount(int32_t op)
{
    std::lock_guard<std::recursive_mutex> g(lib().lock);
    // Operation 0 gives the total of all calls, and a number outside the table gives 0.
    return op >= 0 && op < 9 ? lib().calls[op] : 0;
}

int64_t VARN_SIM_ChangerAdvances(uint32_t serial, int32_t channel) {
  std::lock_guard<std::recursive_mutex> g(lib().lock);
  initOnce();
  const Channel* ch = channelOf(serial, channel);
  // An unknown channel returns the error code in place of a count.
  return ch ? ch->changerAdvances : int64_t(VARN_MCA_ERR_NOT_FOUND);
}

}  // extern "C"

// The simulation controls of the sim_*.cpp files take the library's lock.
namespace vsim {
// Gives access to the lock alone: a caller that takes it this way does not load the default device
// or advance time.
std::recursive_mutex& libraryLock() { return lib().lock; }
}  // namespace vsim
// The simulation controls of the sim_*.cpp files take the lock here.
int32_t vsim::locked(const std::function<int32_t()>& f)
{
    // Unlike controlCall, this does not let time catch up first, so the body sees the world as the
    // last call left it.
    std::lock_guard<std::recursive_mutex> g(lib().lock);
    initOnce();
    return f();
}
