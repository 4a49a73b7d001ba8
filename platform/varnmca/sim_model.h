// Inner model of the simulated digitisers: the physical devices with their
// node trees and parameters, and the physics that fills their spectra.
// Everything here runs under the library lock taken by the entry points.
#ifndef VARNMCA_SIM_MODEL_H
#define VARNMCA_SIM_MODEL_H

#include "varnmca_sim.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace vsim {

constexpr int32_t kFlagWhileRunning = 0x1;
constexpr int32_t kFlagReadable = 0x8;
constexpr int32_t kFlagWriteable = 0x10;
constexpr int32_t kRange = 0;
constexpr int32_t kList = 1;

struct ListValue {
    double number;
    std::string codename;
    std::string label;
};

struct Node;

struct Param {
    std::string codename;
    std::string name;
    std::string unit = "ADIMENSIONAL";
    int32_t exponent = 0;
    int32_t flags = kFlagWhileRunning | kFlagReadable | kFlagWriteable;
    int32_t type = kRange;
    double min = 0, max = 0, incr = 1;
    std::vector<ListValue> list;
    double value = 0;
    // Resolution of the register behind the value: a write is rounded to
    // the nearest multiple above min (0: taken as given).
    double quantum = 0;
    Node* owner = nullptr;
    // A reading computed from the device state (monitors, run flags).
    std::function<double()> live;
    // Runs after the value passed the range or list check; may refuse it.
    std::function<int32_t(double)> onSet;

    double read() const { return live ? live() : value; }
    const ListValue* entryFor(double v) const;
    const ListValue* entryNamed(const std::string& codename) const;
    // Checks a new value against the range or list and the run state.
    int32_t check(double v, bool acquiring) const;
};

struct Device;

struct Node {
    int32_t kind = 0;
    int32_t index = 0;
    Node* parent = nullptr;
    Device* device = nullptr;
    std::string path;  // key prefix of the configuration text
    std::vector<std::unique_ptr<Param>> params;
    std::vector<std::unique_ptr<Node>> children;
    void* state = nullptr;  // the typed object the node stands for

    Param* param(const std::string& codename) const;
    Node* child(int32_t kind, int32_t index) const;
    int32_t childCount(int32_t kind) const;
    Param& add(Param p);
};

struct Channel;

struct Roi {
    Node* node = nullptr;
    Param* low = nullptr;
    Param* high = nullptr;
};

struct Spectrum {
    Node* node = nullptr;
    Channel* channel = nullptr;
    std::vector<uint32_t> counts;
    double realNs = 0, liveNs = 0;
    double inputCounts = 0;  // expected arrivals of the run, recorded or not
    uint64_t total = 0;
    std::string startTime, stopTime, savePath, sampleId;
    uint32_t autosave = 0, gainStabiliser = 0;
    std::vector<Roi> rois;  // rois.size() is the ROI count of the info record
    Param* nbins = nullptr;
    Param* lld = nullptr;
    Param* uld = nullptr;
    uint64_t roiCounts(size_t roi) const;
};

struct Mcs {
    Node* node = nullptr;
    std::vector<uint32_t> counts;
    uint8_t status = 0;  // 0 idle, 1 sweeping, 2 ended
    uint32_t passes = 0;
    uint32_t current = 0;
    double dwellElapsedUs = 0;
};

struct ListEvent {
    uint64_t timePs;
    uint16_t energy;
    uint32_t flags;
};

struct Lists {
    uint32_t enable = 0, dataMask = 0x7, maxEvents = 0, keepSat = 0, keepSkim = 0;
    int32_t saveMode = 2;
    std::string path;
    std::vector<ListEvent> events;
};

struct Channel {
    Device* device = nullptr;
    int32_t index = 0;
    Node* node = nullptr;
    bool running = false;
    bool timestampReset = false;
    std::vector<VARN_SIM_Line> lines;
    VARN_SIM_Response response{};
    std::unique_ptr<Spectrum> spectrum;
    Mcs mcs;
    Lists lists;
    double autosetEnd[3] = {-1, -1, -1};  // virtual time an autoset search ends
    int32_t autosetState[3] = {0, 0, 0};  // 0 none, 1 running, 2 found, 3 stopped, 4 failed
    double sampleReadyAt = -1;
    double changerMoveSeconds = 3.0;  // from an advance to the next sample in place

    // Response cache: expected recorded rate per bin before dead time.
    std::vector<double> weight, cdf;
    double inputRate = 0;   // every interaction, recorded or not
    double weightSum = 0;
    bool shapeDirty = true;

    Param* realPreset = nullptr;  // STOP_MODE_REALTIME or MEASUREMENT_TIME_SLOW

    // External start: the GPIO start input's level as a test raised it.
    int32_t gpioLevel = 0;

    Param* p(const char* codename) const { return node->param(codename); }

    // Autoset searches (sim_autoset.cpp): what they find and how far they got.
    VARN_SIM_AutosetTruth autosetTruth{50000.0, 3.0, 8.0};  // decay: pulseDecayNs
    double autosetStarted[3] = {0, 0, 0};  // virtual time each search started
    double autosetPulses[3] = {0, 0, 0};   // pulses analysed so far
    double autosetValue[3] = {0, 0, 0};    // the estimate so far
    double autosetGrade = 0;               // pole-zero reliability, 0 to 100
    double autosetClock = 0;               // virtual time of the last refinement
    // Pulses of the waveform read (sim_pulses.cpp): the detector's own decay
    // and the height of a pulse above the baseline, in ADC counts.
    double pulseDecayNs = 50000;
    double pulseHeight = 3000;
    // Sample changer: advances (command 20) taken since the reset.
    int64_t changerAdvances = 0;
};

struct HvChannel {
    Device* device = nullptr;
    Node* node = nullptr;
    bool on = false;
    double vmon = 0;
    int32_t status = 0;   // on and ramp bits, from the ramp
    uint32_t fault = 0;   // latched fault bits, shown with the status
};

struct DtSpectrum {
    Node* node = nullptr;
    std::vector<uint64_t> counts;
    uint64_t entries = 0;
    uint32_t enable = 0, refChannel = 0;
};

// Values of every writeable parameter, keyed "path:codename".
using Snapshot = std::map<std::string, double>;

struct Device {
    VARN_SIM_DeviceConfig config{};
    std::string address;
    std::string name;
    // Every address the discovery lists the device at, in order; the first
    // is its own.
    std::vector<std::string> listings;
    // The device's own entries of its configuration text (working mode,
    // data folder, ...), in their order; uploads replace their values.
    std::vector<std::pair<std::string, std::string>> textEntries;
    std::unique_ptr<Node> board;
    std::vector<std::unique_ptr<Channel>> channels;
    std::vector<std::unique_ptr<HvChannel>> hv;
    std::unique_ptr<DtSpectrum> dt;
    std::map<uint32_t, uint32_t> registers;
    std::vector<std::pair<std::string, Snapshot>> configurations;
    Snapshot powerOn;
    int32_t linkLost = 0;
    int32_t openCount = 0;
    int32_t openIndex = -1;
    double clockOffset = 0;  // device clock = clockOffset + virtual seconds

    // SYNC link: the serial of the board this one follows.
    bool hasSyncMaster = false;
    uint32_t syncMaster = 0;

    bool anyRunning() const;

    // Autoset: the channel whose searches the board's autoset readings show.
    int32_t autosetChannel = 0;
};

// Global simulation state.
struct World {
    std::mt19937_64 rng{1};
    double now = 0;  // virtual seconds
    bool manual = false;
    std::vector<std::unique_ptr<Device>> devices;
};

World& world();

std::unique_ptr<Device> buildDevice(const VARN_SIM_DeviceConfig& config);
std::string deriveAddress(uint32_t serial);
const char* hvRangeName(int32_t range);
// Rounds a value written to p to its register's resolution.
double quantised(const Param& p, double v);
const char* hvRangeDescription(int32_t range);

// Physics.
void advanceAll(double seconds);
void startChannel(Channel& c);
void stopChannel(Channel& c);
void clearSpectrum(Spectrum& s);
Roi& addRoi(Spectrum& s, int32_t index);
void clearMcs(Mcs& m);
void invalidateShape(Channel& c);
void defaultSource(std::vector<VARN_SIM_Line>& lines);
void fillWaveforms(Channel& c, int16_t* a1, int16_t* a2, uint8_t* d1, uint8_t* d2);

// Device clock and configurations.
std::string formatClock(double epochSeconds);
bool parseClock(const std::string& text, double& epochSeconds);
Snapshot snapshot(const Device& d, bool withHv);
int32_t applySnapshot(Device& d, const Snapshot& s, bool withHv, bool strict);
std::vector<std::pair<std::string, std::string>> defaultTextEntries(const Device& d);
std::string configText(const Device& d);
int32_t loadConfigText(Device& d, const std::string& text);
// Stored configurations: whether the device takes a load as asked (0) or
// the library code it answers with.
int32_t checkConfigurationLoad(const Device& d, bool withHv);

// Time-difference spectrum (sim_time_difference.cpp).
void advanceDtSpectrum(Device& d, double seconds);
int32_t setDtCounts(Device& d, const uint64_t* counts, int32_t n);

// List events pushed by tests: the lock every library call takes.
std::recursive_mutex& libraryLock();

// Autoset searches (sim_autoset.cpp); k is 0 DC offset, 1 threshold, 2 pole zero.
void attachAutoset(Channel& c);
void attachBoardAutoset(Device& d);
void startAutosetSearch(Channel& c, int32_t k);
void stopAutosetSearch(Channel& c, int32_t k);
void stepAutoset(Channel& c);
// Runs f under the library lock (the simulation controls of the sim_*.cpp files).
int32_t locked(const std::function<int32_t()>& f);

// Registers that stand for parameters: true when the address is one, with
// the read value or the write's result.
bool readMirrored(Device& d, uint32_t at, uint32_t* out);
bool writeMirrored(Device& d, uint32_t at, uint32_t value, uint32_t mask, int32_t* rc);

// SYNC link and GPIO start input (sim_sync.cpp).
bool startsBySoftware(const Channel& c);
void followSync(const Channel& c, bool start);
// Runs a simulation control under the library lock, time caught up.
int32_t controlCall(const std::function<int32_t()>& body);

// Input range of a channel (sim_supervision.cpp).
bool inputOutOfRange(const Channel& c, bool over);

// Pulses of the waveform read (sim_pulses.cpp).
void fillPulseWaveforms(Channel& c, int16_t* a1, int16_t* a2, uint8_t* d1, uint8_t* d2);
// The two digital traces and the input range flags, added to a built device.
void addPulseNodes(Device& d, Node& board);

}  // namespace vsim

#endif
