// Device members: the document's view of the digitiser bound to it. Every
// exchange goes through Sarvok's GetParam and SetParam, and every call is
// wrapped so that no exception leaves a member.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "CGammaDoc.h"
#include "Sarvok.h"

namespace {

constexpr int kNoDevice = -703;
constexpr int kIdentityFailed = -704;
constexpr int kLoadFailed = -702;
constexpr int kNoSerialNumber = -700;
constexpr int kNullOutput = -102;
constexpr int kWriteFailed = -12;

constexpr int kTextSize = 64;       // identity texts
constexpr int kDateTimeSize = 32;   // start date-time text
constexpr int kDefaultHvMax = 1500;
constexpr int kDefaultAdcRate = 25000000;
constexpr int kNoHvChain = -15;    // the adapter: the board has no HV channel

// Capability bits of the device record.
enum : int {
  kCapStopModes = 2,   // parameter 30: time and counts stops
  kCapRoiLevels = 4,   // parameter 32: PHA levels from the ROI
  kCapGpioLegacy = 8,  // parameter 34
  kCapIcr = 16,
  kCapBlrRate = 32,
  kCapPurGuard = 64,
  kCapTrpGuard = 128,
  kCapLtTrim = 256,
  kCapGpio = 512,
  kCapAnalogPz = 1024,
  kCapHvInhibit = 2048
};

DeviceHandle* device(void* handle) { return static_cast<DeviceHandle*>(handle); }

// Every read starts from a zeroed buffer: the adapter answers ids it does
// not know with success and writes nothing, and those must read as 0.
// The adapter's status is returned; out is set only on success.
template <typename T>
int readStatus(DeviceHandle* d, int id, T& out) {
  static_assert(sizeof(T) == 4, "device numbers are 4 bytes");
  unsigned char buffer[sizeof(T)] = {};
  const int rc = GetParam(d, id, buffer, sizeof(T));
  if (rc == 0) std::memcpy(&out, buffer, sizeof(T));
  return rc;
}

template <typename T>
bool readNumber(DeviceHandle* d, int id, T& out) {
  return readStatus(d, id, out) == 0;
}

// The value, or 0 when the read fails.
int readOrZero(DeviceHandle* d, int id, bool* ok = nullptr) {
  int value = 0;
  const bool read = readNumber(d, id, value);
  if (ok) *ok = read;
  return read ? value : 0;
}

// An HV id of a board that has no HV channel reads as 0.
template <typename T>
bool readHighVoltage(DeviceHandle* d, int id, T& out) {
  const int rc = readStatus(d, id, out);
  if (rc == kNoHvChain) out = T(0);
  return rc == 0 || rc == kNoHvChain;
}

bool readText(DeviceHandle* d, int id, QString& out) {
  // One spare byte so that a text filling the whole buffer still ends.
  char buffer[kTextSize + 1] = {};
  if (GetParam(d, id, buffer, kTextSize) != 0) return false;
  out = QString::fromUtf8(buffer, static_cast<int>(strnlen(buffer, kTextSize)));
  return true;
}

// "V<major>.<minor>.<patch>"; anything may follow the third number.
bool parseFirmware(const QString& text, int& major, int& minor, int& patch) {
  const QByteArray bytes = text.toUtf8();
  const char* p = bytes.constData();
  const char* end = p + bytes.size();
  if (p == end || *p != 'V') return false;
  ++p;
  int numbers[3] = {};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (p == end || *p != '.') return false;
      ++p;
    }
    const auto result = std::from_chars(p, end, numbers[i]);
    if (result.ec != std::errc()) return false;
    p = result.ptr;
  }
  major = numbers[0];
  minor = numbers[1];
  patch = numbers[2];
  return true;
}

// Reads the identity in the device's order, storing each text as it comes;
// the first failure stops the sequence and what was stored stays.
struct Identity {
  QString& name;
  QString& serialNumber;
  QString& productionDate;
  QString& firmware;
  QString& firmwareDate;
  int& major;
  int& minor;
  int& patch;
};

int readIdentity(DeviceHandle* d, Identity out) {
  if (!readText(d, 0, out.name)) return kIdentityFailed;
  if (!readText(d, 1, out.serialNumber)) return kIdentityFailed;
  if (!readText(d, 4, out.productionDate)) return kIdentityFailed;
  if (!readText(d, 2, out.firmware)) return kIdentityFailed;
  if (!parseFirmware(out.firmware, out.major, out.minor, out.patch)) return kIdentityFailed;
  if (!readText(d, 3, out.firmwareDate)) return kIdentityFailed;
  return 0;
}

// Bits 0 to 6 give the mode, bit 15 the polarity.
void splitGpio(int word, int& mode, int& polarity) {
  mode = word & 0x7F;
  polarity = (static_cast<unsigned>(word) >> 15) & 1u;
}

// Reads a counter the document keeps (-1 after a failed read) and hands out
// the kept value; without a device only the kept value is handed out.
int readCounter(void* handle, int id, int& kept, int* out) {
  if (handle) {
    try {
      int value = 0;
      kept = readNumber(device(handle), id, value) ? value : -1;
    } catch (...) {
      return kLoadFailed;
    }
  }
  if (out) *out = kept;
  return 0;
}

}  // namespace

int CGammaDoc::hdSetDeviceHandler(void* handle) {
  m_deviceHandle = handle;
  return 0;
}

int CGammaDoc::hdGetDeviceInfo(stDevInfo* info) {
  if (!m_deviceHandle) return kNoDevice;
  if (!info) return kNullOutput;
  try {
    return readIdentity(device(m_deviceHandle),
                        {info->name, info->serialNumber, info->productionDate, info->firmware, info->firmwareDate,
                         info->firmwareMajor, info->firmwareMinor, info->firmwarePatch});
  } catch (...) {
    return kIdentityFailed;
  }
}

int CGammaDoc::hdLoadDeviceSettingsFromDevice() {
  if (!m_deviceHandle) return kNoDevice;
  try {
    DeviceHandle* d = device(m_deviceHandle);
    stDevice& r = m_device;
    if (readIdentity(d, {r.name, r.serialNumber, r.productionDate, r.firmware, r.firmwareDate, r.firmwareMajor,
                         r.firmwareMinor, r.firmwarePatch}) != 0)
      return kLoadFailed;

    r.capabilities = 1 | 2 | 4;
    if (!readNumber(d, 6, r.numberOfChannels) || !readNumber(d, 5, r.mcaMode)) return kLoadFailed;

    if (!readNumber(d, 30, r.acquisitionMode)) {
      // Devices without stop-mode flags report their mode word as 10.
      r.capabilities &= ~kCapStopModes;
      r.acquisitionMode = readOrZero(d, 10) | 2;
    }

    bool ok = false;
    readOrZero(d, 35, &ok);
    if (ok) r.capabilities |= kCapIcr;
    const struct {
      int id;
      int& field;
      int capability;
    } optional[] = {{39, r.pileUpGuard, kCapPurGuard},
                    {40, r.trapezoidGuard, kCapTrpGuard},
                    {41, r.liveTimeTrim, kCapLtTrim},
                    {50, r.baselineRestorerRate, kCapBlrRate},
                    {36, r.analogPoleZero, kCapAnalogPz}};
    for (const auto& o : optional) {
      o.field = readOrZero(d, o.id, &ok);
      if (ok) r.capabilities |= o.capability;
    }

    r.gpio1Mode = r.gpio1Polarity = r.gpio2Mode = r.gpio2Polarity = 0;
    r.hvInhibit = r.hvInhibitPolarity = 0;
    int word = 0;
    const bool gpio1 = readNumber(d, 48, word);
    if (gpio1) {
      r.capabilities |= kCapGpio;
      splitGpio(word, r.gpio1Mode, r.gpio1Polarity);
    }
    if (readNumber(d, 49, word)) splitGpio(word, r.gpio2Mode, r.gpio2Polarity);
    if (readNumber(d, 51, word)) {
      r.capabilities |= kCapHvInhibit;
      splitGpio(word, r.hvInhibit, r.hvInhibitPolarity);
    }
    const QString serial = r.serialNumber.trimmed();
    if (!gpio1 && (serial.startsWith(QLatin1String("06")) || serial.startsWith(QLatin1String("13")) ||
                   serial.startsWith(QLatin1String("14")))) {
      if (readNumber(d, 34, word)) {
        r.capabilities |= kCapGpioLegacy;
        r.gpio1Mode = word != 0 ? 1 : 0;
      }
    }

    if (!readNumber(d, 9, r.presetValue) || !readNumber(d, 9, r.mcsDwellTime)) return kLoadFailed;

    if (r.capabilities & kCapStopModes) {
      if (!readNumber(d, 28, r.presetCounts)) return kLoadFailed;
    } else {
      r.presetCounts = 0;
    }

    if (!readNumber(d, 26, r.mcsNumberOfChannels)) return kLoadFailed;
    r.loadedFlag = 1;

    const struct {
      int id;
      int& field;
    } required[] = {{12, r.digitalGain},      {13, r.coarseGain},       {14, r.fineGain},
                    {15, r.riseTime},         {16, r.flatTop},          {17, r.digitalPoleZero},
                    {18, r.threshold},        {19, r.baselineRestorer}, {20, r.pileUpRejection},
                    {11, r.inputPolarity}};
    for (const auto& q : required)
      if (!readNumber(d, q.id, q.field)) return kLoadFailed;

    int& lower = r.mcaMode != 0 ? r.mcsLowerLevel : r.adcLowerLevel;
    int& upper = r.mcaMode != 0 ? r.mcsUpperLevel : r.adcUpperLevel;
    if (!readNumber(d, 7, lower) || !readNumber(d, 8, upper)) return kLoadFailed;

    if (r.capabilities & kCapStopModes) {
      r.phaLowerLevel = readOrZero(d, 31);
      r.phaUpperLevel = readOrZero(d, 32, &ok);
      if (!ok) {
        r.capabilities &= ~kCapRoiLevels;
        r.phaLowerLevel = readOrZero(d, 7);
        r.phaUpperLevel = readOrZero(d, 8);
      }
    } else {
      r.phaLowerLevel = r.phaUpperLevel = 0;
    }

    // A board without an HV supply of its own (the detector fed from
    // outside) has no HV to report: 0 V and off, not a failed load, or its
    // documents would never get their device settings.
    if (!readHighVoltage(d, 22, r.deviceSetting22) || !readHighVoltage(d, 21, r.highVoltage))
      return kLoadFailed;

    const int hvTenths = readOrZero(d, 44);
    r.highVoltageMax = hvTenths != 0 ? static_cast<float>(hvTenths) / 10.0f : static_cast<float>(kDefaultHvMax);

    const int adcRate = readOrZero(d, 42);
    r.adcRate = adcRate != 0 ? adcRate : kDefaultAdcRate;
    return 0;
  } catch (...) {
    return kIdentityFailed;
  }
}

int CGammaDoc::hdSetDevicePath(const QString& path) {
  m_device.path = path;
  return 0;
}

int CGammaDoc::hdGetDeviceSN(QString* serialNumber) {
  if (!serialNumber) return kNullOutput;
  if (m_device.serialNumber.isEmpty()) return kNoSerialNumber;
  *serialNumber = m_device.serialNumber;
  return 0;
}

int CGammaDoc::hdGetDeviceID(QString* id) {
  if (!id) return kNullOutput;
  if (m_device.serialNumber.isEmpty()) return kNoSerialNumber;
  *id = m_device.deviceId;
  return 0;
}

int CGammaDoc::hdSetDeviceID(const QString& id) {
  if (!m_deviceHandle) return kNoDevice;
  m_device.deviceId = id;
  return 0;
}

int CGammaDoc::writeDevicePreset(float seconds, int mode) {
  if (!m_deviceHandle) return kNoDevice;
  // Not-a-number is refused with the values that are not above 0.
  if (!(seconds > 0.0f)) return kWriteFailed;
  try {
    m_device.presetValue = seconds;
    m_device.acquisitionMode = mode;
    float value = m_device.presetValue;
    int32_t word = m_device.acquisitionMode;
    DeviceHandle* d = device(m_deviceHandle);
    if (SetParam(d, 9, &value, sizeof value) != 0) return kWriteFailed;
    if (SetParam(d, 30, &word, sizeof word) != 0) return kWriteFailed;
  } catch (...) {
    return kWriteFailed;
  }
  return 0;
}

int CGammaDoc::hdSetDevicePresetTime(float seconds) {
  return writeDevicePreset(seconds, (m_device.acquisitionMode | 1 | 2) & ~4);
}

int CGammaDoc::hdSetDevicePresetTimeForLuxemburg(float seconds) {
  return writeDevicePreset(seconds, m_device.acquisitionMode & ~(2 | 4));
}

int CGammaDoc::hdGetDeviceMcsTimeFromChannel(double channel, double* time) {
  if (!time) return kNullOutput;
  if (m_device.serialNumber.isEmpty()) return kNoSerialNumber;
  *time = channel * static_cast<double>(m_device.mcsDwellTime);
  return 0;
}

int CGammaDoc::hdGetDeviceMcsChannelFromTime(double time, double* channel) {
  if (!channel) return kNullOutput;
  if (m_device.serialNumber.isEmpty()) return kNoSerialNumber;
  const double dwell = m_device.mcsDwellTime;
  *channel = dwell > 0.0 ? time / dwell : 0.0;
  return 0;
}

int CGammaDoc::hdGetDeviceICR(int* icr) { return readCounter(m_deviceHandle, 35, m_inputCountRate, icr); }

int CGammaDoc::hdGetDeviceResets(int* resets) { return readCounter(m_deviceHandle, 37, m_resets, resets); }

int CGammaDoc::sendStartDateToDevice(const QDateTime& start) {
  if (!m_deviceHandle) return kNoDevice;
  try {
    char buffer[kDateTimeSize] = {};
    const QByteArray text = start.toString(Qt::ISODate).toLatin1();
    std::memcpy(buffer, text.constData(), std::min<size_t>(static_cast<size_t>(text.size()), kDateTimeSize - 1));
    return SetParam(device(m_deviceHandle), 252, buffer, kDateTimeSize);
  } catch (...) {
    return kWriteFailed;
  }
}
