// The document's device members against a simulated digitiser opened with
// Sarvok. A spy sits between the document and Sarvok: it forwards every call
// and can make chosen ids fail, throw or answer a given value; like the
// adapter the document is written against, it answers the ids Sarvok does
// not know with success and an untouched buffer.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "CGammaDoc.h"
#include "Sarvok.h"
#include "varnmca.h"
#include "varnmca_sim.h"

struct CGammaDocInspector {
  static stDevice& device(CGammaDoc& doc) { return doc.m_device; }
  static int sendStart(CGammaDoc& doc, const QDateTime& t) { return doc.sendStartDateToDevice(t); }
};
using I = CGammaDocInspector;

namespace spy {
struct Write {
  int id;
  int size;
  std::vector<unsigned char> bytes;
};
std::set<int> failing;
std::map<int, int> codes;  // id -> failure code other than -15
std::set<int> throwing;
std::map<int, int> answers;        // id -> value handed out instead of the device's
std::map<int, std::string> texts;  // id -> text handed out instead of the device's
std::vector<Write> writes;
int reads = 0;

void reset() {
  failing.clear();
  codes.clear();
  throwing.clear();
  answers.clear();
  texts.clear();
  writes.clear();
  reads = 0;
}

bool unknownToAdapter(int id) {
  static const std::set<int> listed = {10, 12, 19, 23, 24, 33, 34, 37, 38, 43, 45, 46, 47};
  return id < 0 || id > 252 || (id >= 50 && id <= 251) || listed.count(id) > 0;
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace spy

extern "C" int GetParam(DeviceHandle* d, int id, void* out, int size) {
  using Fn = int (*)(DeviceHandle*, int, void*, int);
  static Fn real = spy::next<Fn>("GetParam");
  ++spy::reads;
  if (spy::throwing.count(id)) throw std::runtime_error("link lost");
  if (spy::failing.count(id)) return -15;
  if (spy::codes.count(id)) return spy::codes[id];
  if (spy::answers.count(id)) {
    std::memcpy(out, &spy::answers[id], sizeof(int));
    return 0;
  }
  if (spy::texts.count(id)) {
    std::strncpy(static_cast<char*>(out), spy::texts[id].c_str(), static_cast<size_t>(size));
    return 0;
  }
  if (spy::unknownToAdapter(id)) return 0;
  return real(d, id, out, size);
}

extern "C" int SetParam(DeviceHandle* d, int id, void* value, int size) {
  using Fn = int (*)(DeviceHandle*, int, void*, int);
  static Fn real = spy::next<Fn>("SetParam");
  if (spy::throwing.count(id)) throw std::runtime_error("link lost");
  const auto* bytes = static_cast<const unsigned char*>(value);
  spy::writes.push_back({id, size, std::vector<unsigned char>(bytes, bytes + size)});
  if (spy::failing.count(id)) return -15;
  return real(d, id, value, size);
}

namespace {

class DeviceMembers : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/harlin-device-home-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
    setenv("HOME", home.c_str(), 1);
    unsetenv("HOMEDRIVE");
    unsetenv("HOMEPATH");
    spy::reset();
    VARN_SIM_Reset(11);
    dev = open(4711, "10.1.2.3");
    ASSERT_NE(dev, nullptr);
  }
  void TearDown() override {
    for (DeviceHandle* d : opened) CloseDevice(d);
    // An empty QDir is the current folder, the project root: never remove it.
    if (!home.empty()) QDir(QString::fromStdString(home)).removeRecursively();
  }

  DeviceHandle* open(uint32_t serial, const char* address) {
    VARN_SIM_DeviceConfig c;
    VARN_SIM_DefaultDeviceConfig(&c);
    c.serial = serial;
    std::strcpy(c.address, address);
    EXPECT_EQ(VARN_SIM_AddDevice(&c), 0);
    DeviceHandle* d = nullptr;
    EXPECT_EQ(OpenDeviceEx(address, 1000, &d, 2000), 0);
    if (d) opened.push_back(d);
    return d;
  }

  VARN_MCA_HANDLE channel() const { return static_cast<VARN_MCA_HANDLE>(dev->channelHandle); }
  VARN_MCA_HANDLE spectrum() const { return VARN_MCA_GetChildHandle(channel(), VARN_MCA_KIND_SPECTRUM, 0); }
  VARN_MCA_HANDLE roi() const { return VARN_MCA_GetChildHandle(spectrum(), VARN_MCA_KIND_ROI, 0); }
  VARN_MCA_HANDLE mcs() const { return VARN_MCA_GetChildHandle(channel(), VARN_MCA_KIND_MCS, 0); }
  static void set(VARN_MCA_HANDLE node, const char* code, double v) {
    VARN_MCA_HANDLE p = VARN_MCA_GetChildHandleByName(node, VARN_MCA_KIND_PARAMETER, code);
    ASSERT_NE(p, 0u) << code;
    ASSERT_EQ(VARN_MCA_SetData(p, VARN_MCA_DATA_PARAMVALUE, 1, v), 0) << code;
  }
  static double get(VARN_MCA_HANDLE node, const char* code) {
    double v = -1;
    VARN_MCA_HANDLE p = VARN_MCA_GetChildHandleByName(node, VARN_MCA_KIND_PARAMETER, code);
    EXPECT_EQ(VARN_MCA_GetData(p, VARN_MCA_DATA_PARAMVALUE, 1, &v), 0) << code;
    return v;
  }
  // A record full of values that no device gives, so that every field the
  // load leaves alone shows.
  static void fillWithLeftovers(stDevice& r) {
    r.digitalGain = r.baselineRestorer = r.baselineRestorerRate = r.hvInhibit = r.hvInhibitPolarity = 77;
    r.presetCounts = r.phaLowerLevel = r.phaUpperLevel = r.threshold = 77;
    r.gpio1Mode = r.gpio2Mode = 77;
  }

  std::string home;
  DeviceHandle* dev = nullptr;
  std::vector<DeviceHandle*> opened;
};

TEST_F(DeviceMembers, WithoutDeviceNothingReachesSarvok) {
  CGammaDoc doc;
  stDevInfo info;
  QString text;
  double out = 0;
  EXPECT_EQ(doc.hdGetDeviceInfo(&info), -703);
  EXPECT_EQ(doc.hdLoadDeviceSettingsFromDevice(), -703);
  EXPECT_EQ(doc.hdSetDeviceID(QStringLiteral("A")), -703);
  EXPECT_EQ(doc.hdSetDevicePresetTime(10.0f), -703);
  EXPECT_EQ(doc.hdSetDevicePresetTimeForLuxemburg(10.0f), -703);
  EXPECT_EQ(I::sendStart(doc, QDateTime::currentDateTime()), -703);
  // No serial number yet.
  EXPECT_EQ(doc.hdGetDeviceSN(&text), -700);
  EXPECT_EQ(doc.hdGetDeviceID(&text), -700);
  EXPECT_EQ(doc.hdGetDeviceMcsTimeFromChannel(3, &out), -700);
  EXPECT_EQ(doc.hdGetDeviceMcsChannelFromTime(3, &out), -700);
  EXPECT_EQ(doc.hdGetDeviceSN(nullptr), -102);
  EXPECT_EQ(doc.hdGetDeviceMcsChannelFromTime(3, nullptr), -102);
  // The counters hand out what was kept.
  int icr = 5;
  EXPECT_EQ(doc.hdGetDeviceICR(&icr), 0);
  EXPECT_EQ(icr, -1);
  EXPECT_EQ(doc.hdGetDeviceResets(nullptr), 0);
  EXPECT_EQ(spy::reads, 0);
  EXPECT_TRUE(spy::writes.empty());
}

TEST_F(DeviceMembers, ReadsIdentityAndSettings) {
  set(spectrum(), "PARAM_ENERGY_SPECTRUM_NBINS", 4096);
  set(spectrum(), "PARAM_ENERGY_SPECTRUM_LLD", 12);
  set(spectrum(), "PARAM_ENERGY_SPECTRUM_ULD", 4000);
  set(roi(), "PARAM_ROI_LOW", 100);
  set(roi(), "PARAM_ROI_HIGH", 900);
  set(mcs(), "PARAM_MCS_CHANNELS", 200);
  set(channel(), "PARAM_CH_THRESHOLD", 321);
  set(channel(), "PARAM_CH_ENERGY_COARSE_GAIN", 8);
  set(channel(), "PARAM_CH_POLARITY", 1);
  set(channel(), "PARAM_CH_FP_GPIO_FUNC", 2);
  set(channel(), "PARAM_CH_STOP_MODE_LIVETIME", 50e9);
  set(channel(), "PARAM_CH_STOP_MODE_TOTAL_COUNTS", 100000);

  CGammaDoc doc;
  ASSERT_EQ(doc.hdSetDeviceHandler(dev), 0);
  stDevInfo info;
  info.path = QStringLiteral("eth://10.1.2.3");
  ASSERT_EQ(doc.hdGetDeviceInfo(&info), 0);
  EXPECT_EQ(info.name, QStringLiteral("Tridel"));  // the model is no QR8831
  EXPECT_EQ(info.serialNumber, QStringLiteral("4711"));
  EXPECT_EQ(info.productionDate, QStringLiteral("20180101"));
  EXPECT_EQ(info.firmware, QStringLiteral("V%1.%2.0").arg(info.firmwareMajor).arg(info.firmwareMinor));
  EXPECT_EQ(info.firmwarePatch, 0);
  EXPECT_FALSE(info.firmwareDate.isEmpty());
  EXPECT_EQ(info.path, QStringLiteral("eth://10.1.2.3"));  // not the device's to give

  stDevice& r = I::device(doc);
  fillWithLeftovers(r);
  ASSERT_EQ(doc.hdLoadDeviceSettingsFromDevice(), 0);
  EXPECT_GT(spy::reads, 0);  // the spy saw the document's calls
  EXPECT_EQ(r.serialNumber, QStringLiteral("4711"));
  EXPECT_EQ(r.capabilities, 7 | 16 | 32 | 64 | 128 | 256 | 512 | 1024 | 2048);
  EXPECT_EQ(r.acquisitionMode, 1 | 2 | 4);
  EXPECT_EQ(r.mcaMode, 0);
  EXPECT_EQ(r.numberOfChannels, 4096);
  EXPECT_EQ(r.adcLowerLevel, 12);
  EXPECT_EQ(r.adcUpperLevel, 4000);
  EXPECT_EQ(r.phaLowerLevel, 100);
  EXPECT_EQ(r.phaUpperLevel, 900);
  EXPECT_EQ(r.mcsNumberOfChannels, 200);
  EXPECT_EQ(r.loadedFlag, 1);
  EXPECT_EQ(r.threshold, 321);
  EXPECT_EQ(r.coarseGain, 3);     // log2 of x8
  EXPECT_EQ(r.inputPolarity, 0);  // negative input
  EXPECT_EQ(r.gpio1Mode, 2);
  EXPECT_EQ(r.gpio1Polarity, 0);
  EXPECT_FLOAT_EQ(r.presetValue, 50.0f);
  EXPECT_EQ(r.presetCounts, 100000);
  EXPECT_GT(r.adcRate, 0);
  EXPECT_GT(r.highVoltageMax, 0.0f);
  // Ids Sarvok answers without a value read as 0, never as what a buffer
  // or the record held before.
  EXPECT_EQ(r.digitalGain, 0);
  EXPECT_EQ(r.baselineRestorer, 0);
  EXPECT_EQ(r.baselineRestorerRate, 0);
  EXPECT_EQ(r.hvInhibit, 0);
  EXPECT_EQ(r.hvInhibitPolarity, 0);
  int resets = -5;
  EXPECT_EQ(doc.hdGetDeviceResets(&resets), 0);
  EXPECT_EQ(resets, 0);

  int icr = -5;
  EXPECT_EQ(doc.hdGetDeviceICR(&icr), 0);
  EXPECT_EQ(icr, static_cast<int>(get(channel(), "PARAM_CH_ICR_COUNTS")));
  spy::failing = {35};
  EXPECT_EQ(doc.hdGetDeviceICR(&icr), 0);
  EXPECT_EQ(icr, -1);
  doc.hdSetDeviceHandler(nullptr);
  icr = 5;
  EXPECT_EQ(doc.hdGetDeviceICR(&icr), 0);
  EXPECT_EQ(icr, -1);  // kept from the failed read

  QString sn;
  EXPECT_EQ(doc.hdGetDeviceSN(&sn), 0);
  EXPECT_EQ(sn, QStringLiteral("4711"));
  double t = 0;
  EXPECT_EQ(doc.hdGetDeviceMcsTimeFromChannel(10, &t), 0);
  EXPECT_DOUBLE_EQ(t, 10 * double(r.mcsDwellTime));
}

TEST_F(DeviceMembers, WritesPresetsAndStartDate) {
  set(channel(), "PARAM_CH_STOP_MODE_REALTIME", 30e9);
  set(channel(), "PARAM_CH_STOP_MODE_TOTAL_COUNTS", 5000);
  CGammaDoc doc;
  doc.hdSetDeviceHandler(dev);
  stDevice& r = I::device(doc);
  r.acquisitionMode = 4;

  ASSERT_EQ(doc.hdSetDevicePresetTime(120.5f), 0);
  EXPECT_FLOAT_EQ(r.presetValue, 120.5f);
  EXPECT_EQ(r.acquisitionMode, 3);
  // Live-time stop at the preset, the real-time and counts stops cleared.
  EXPECT_DOUBLE_EQ(get(channel(), "PARAM_CH_STOP_MODE_LIVETIME"), 120.5e9);
  EXPECT_DOUBLE_EQ(get(channel(), "PARAM_CH_STOP_MODE_REALTIME"), 0);
  EXPECT_DOUBLE_EQ(get(channel(), "PARAM_CH_STOP_MODE_TOTAL_COUNTS"), 0);
  ASSERT_EQ(spy::writes.size(), 2u);
  EXPECT_EQ(spy::writes[0].id, 9);
  EXPECT_EQ(spy::writes[0].size, 4);
  EXPECT_EQ(spy::writes[1].id, 30);

  // Refused values change nothing and send nothing.
  spy::writes.clear();
  for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_EQ(doc.hdSetDevicePresetTime(bad), -12);
    EXPECT_EQ(doc.hdSetDevicePresetTimeForLuxemburg(bad), -12);
  }
  EXPECT_TRUE(spy::writes.empty());
  EXPECT_FLOAT_EQ(r.presetValue, 120.5f);
  EXPECT_EQ(r.acquisitionMode, 3);

  r.acquisitionMode = 7;
  ASSERT_EQ(doc.hdSetDevicePresetTimeForLuxemburg(60.0f), 0);
  EXPECT_EQ(r.acquisitionMode, 1);
  int32_t sent = 0;
  std::memcpy(&sent, spy::writes.back().bytes.data(), sizeof sent);
  EXPECT_EQ(sent, 1);

  spy::failing = {30};
  EXPECT_EQ(doc.hdSetDevicePresetTime(10.0f), -12);

  spy::writes.clear();
  const QDateTime start(QDate(2024, 3, 5), QTime(7, 8, 9, 450));
  I::sendStart(doc, start);
  ASSERT_EQ(spy::writes.size(), 1u);
  const spy::Write& w = spy::writes[0];
  EXPECT_EQ(w.id, 252);
  ASSERT_EQ(w.size, 32);
  const char* text = reinterpret_cast<const char*>(w.bytes.data());
  EXPECT_STREQ(text, "2024-03-05T07:08:09");
  for (size_t i = std::strlen(text); i < w.bytes.size(); ++i) EXPECT_EQ(w.bytes[i], 0) << i;
}

TEST_F(DeviceMembers, LoadsWhatADegradedDeviceOffers) {
  CGammaDoc doc;
  doc.hdSetDeviceHandler(dev);
  stDevice& r = I::device(doc);

  // No stop-mode flags: the mode comes from id 10 with bit value 2, and no
  // counts preset or PHA levels are read.
  fillWithLeftovers(r);
  spy::failing = {30};
  spy::answers = {{44, 0}};
  spy::texts.clear();
  ASSERT_EQ(doc.hdLoadDeviceSettingsFromDevice(), 0);
  EXPECT_EQ(r.capabilities & 2, 0);
  EXPECT_EQ(r.acquisitionMode, 2);
  EXPECT_EQ(r.presetCounts, 0);
  EXPECT_EQ(r.phaLowerLevel, 0);
  EXPECT_EQ(r.phaUpperLevel, 0);
  EXPECT_FLOAT_EQ(r.highVoltageMax, 1500.0f);

  // No ROI levels: the PHA levels fall back to the spectrum levels.
  spy::reset();
  spy::failing = {32, 42};
  ASSERT_EQ(doc.hdLoadDeviceSettingsFromDevice(), 0);
  EXPECT_EQ(r.capabilities & (2 | 4), 2);
  EXPECT_EQ(r.phaLowerLevel, r.adcLowerLevel);
  EXPECT_EQ(r.phaUpperLevel, r.adcUpperLevel);
  EXPECT_EQ(r.adcRate, 25000000);

  // A required read that fails stops the load; what came before stays.
  spy::reset();
  fillWithLeftovers(r);
  r.numberOfChannels = 1;
  spy::failing = {26};
  EXPECT_EQ(doc.hdLoadDeviceSettingsFromDevice(), -702);
  EXPECT_EQ(r.numberOfChannels, 8192);
  EXPECT_EQ(r.threshold, 77);

  // A board without an HV channel (the adapter finds no HV chain, -15)
  // loads with 0 V and HV off; any other failure of those reads stops it.
  for (int id : {21, 22}) {
    spy::reset();
    fillWithLeftovers(r);
    spy::failing = {id};
    EXPECT_EQ(doc.hdLoadDeviceSettingsFromDevice(), 0) << id;
    EXPECT_EQ(id == 21 ? double(r.highVoltage) : double(r.deviceSetting22), 0.0) << id;
    EXPECT_NE(r.digitalGain, 77) << id;  // the rest was read afresh
    spy::reset();
    fillWithLeftovers(r);
    spy::codes = {{id, -7}};
    EXPECT_EQ(doc.hdLoadDeviceSettingsFromDevice(), -702) << id;
  }

  // Identity: a firmware text without three numbers fails after the texts
  // before it were stored.
  spy::reset();
  spy::texts = {{2, "V1.2"}};
  stDevInfo info;
  EXPECT_EQ(doc.hdGetDeviceInfo(&info), -704);
  EXPECT_EQ(info.serialNumber, QStringLiteral("4711"));
  EXPECT_EQ(info.firmware, QStringLiteral("V1.2"));
  EXPECT_TRUE(info.firmwareDate.isEmpty());
  EXPECT_EQ(doc.hdLoadDeviceSettingsFromDevice(), -702);
  EXPECT_EQ(doc.hdGetDeviceInfo(nullptr), -102);
}

TEST_F(DeviceMembers, OlderSerialsReadTheirGpioFromId34) {
  DeviceHandle* older = open(1300042, "10.1.2.4");
  ASSERT_NE(older, nullptr);
  CGammaDoc doc;
  doc.hdSetDeviceHandler(older);
  spy::failing = {48};
  spy::answers = {{34, 5}};
  ASSERT_EQ(doc.hdLoadDeviceSettingsFromDevice(), 0);
  EXPECT_EQ(I::device(doc).capabilities & (8 | 512), 8);
  EXPECT_EQ(I::device(doc).gpio1Mode, 1);
  // The same failure on another serial does not ask for id 34.
  CGammaDoc other;
  other.hdSetDeviceHandler(dev);
  ASSERT_EQ(other.hdLoadDeviceSettingsFromDevice(), 0);
  EXPECT_EQ(I::device(other).capabilities & (8 | 512), 0);
  EXPECT_EQ(I::device(other).gpio1Mode, 0);
}

TEST_F(DeviceMembers, AnExceptionBecomesTheMembersFailureCode) {
  struct Case {
    int id;
    int expected;
    int (*call)(CGammaDoc&);
  };
  const Case cases[] = {
      {1, -704, [](CGammaDoc& d) { stDevInfo i; return d.hdGetDeviceInfo(&i); }},
      {1, -704, [](CGammaDoc& d) { return d.hdLoadDeviceSettingsFromDevice(); }},
      {21, -704, [](CGammaDoc& d) { return d.hdLoadDeviceSettingsFromDevice(); }},
      {9, -12, [](CGammaDoc& d) { return d.hdSetDevicePresetTime(5.0f); }},
      {30, -12, [](CGammaDoc& d) { return d.hdSetDevicePresetTimeForLuxemburg(5.0f); }},
      {35, -702, [](CGammaDoc& d) { int v; return d.hdGetDeviceICR(&v); }},
      {37, -702, [](CGammaDoc& d) { return d.hdGetDeviceResets(nullptr); }},
      {252, -12, [](CGammaDoc& d) { return I::sendStart(d, QDateTime::currentDateTime()); }},
  };
  for (const Case& c : cases) {
    spy::reset();
    spy::throwing = {c.id};
    CGammaDoc doc;
    doc.hdSetDeviceHandler(dev);
    EXPECT_EQ(c.call(doc), c.expected) << "id " << c.id;
  }
}

}  // namespace
