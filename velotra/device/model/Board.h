// One opened digitiser: its information record, its children (channels, HV
// channels, traces, monitor outputs and the time-difference spectrum) and
// the board-level operations (start and stop of the whole board, the
// connection check, the device clock, the configuration text).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Parametrized.h"

namespace VARN {

class Channel;
class DTSpectrum;
class HVChannel;
class Model;
class Trace;

struct VersionRecord {
  int32_t major = 0, minor = 0, patch = 0;
  int32_t packedDate = 0;
  int32_t year = 0, month = 0, day = 0;
  std::string text;
  // A packed date d gives year 2016 + (d >> 12) % 16, month (d >> 8) % 16
  // and day d % 256, and the text "major.minor.patch - build y-m-d".
  static VersionRecord make(int32_t major, int32_t minor, int32_t patch, int32_t packedDate);
};

struct BoardInfo {
  std::string modelName;
  std::string familyName;
  std::string networkAddress;
  uint32_t serial = 0;
  int32_t field11 = 0, field15 = 0, field20 = 0;  // kept as read
  double samplePeriod = 0;                        // seconds
  VersionRecord firstVersion, secondVersion, serverVersion;
  bool dtSupport = false;
  bool extClockParameter = false;
  bool configTextSupport = false;
  // The library simulates the board: no hardware behind it.
  bool simulated = false;
};

class Board : public ParametrizedBase {
 public:
  // Opens the device at path ("eth://" and an address) when handle is 0,
  // else builds the board on the open handle; throws on failure and leaves
  // nothing behind.
  static std::unique_ptr<Board> open(const std::string& path, Model* parent,
                                     VARN_MCA_HANDLE handle);
  Board(VARN_MCA_HANDLE handle, Model* parent, int32_t index);
  ~Board() override;

  // Closes the device; the board keeps its data.
  void close();
  // Starts ("TRUE") or stops the whole board; false when it already was.
  bool HandleAcqRunStatus(const std::string& valueCodename);
  bool checkConnection();
  std::string readDeviceDateTime();
  void setDeviceDateTime();
  // The device's configuration text, cut to the library's largest text.
  std::string readConfigFile();
  int writeConfigFile(const std::string& text);
  bool allChannelsDisconnected() const;

  const BoardInfo& info() const { return info_; }
  const std::vector<std::unique_ptr<Channel>>& channels() const { return channels_; }
  const std::vector<std::unique_ptr<HVChannel>>& hvChannels() const { return hvChannels_; }
  const std::vector<std::unique_ptr<Trace>>& traces() const { return traces_; }
  const std::vector<std::unique_ptr<MonOut>>& monOuts() const { return monOuts_; }
  const std::vector<std::unique_ptr<DTSpectrum>>& dtSpectra() const { return dtSpectra_; }
  // The address the board was reached by, without scheme or port; the
  // address its serial number gives until a connection sets it.
  const std::string& address() const { return address_; }
  void setAddress(const std::string& address) { address_ = address; }
  bool isConnected() const { return connected_; }
  bool customSettingsActive() const { return customSettingsActive_; }
  void setCustomSettingsActive(bool on) { customSettingsActive_ = on; }

  // The family of a model name, by the first code it contains.
  static std::string familyName(const std::string& modelName);
  // "172." (24 + s / 16384) "." ((s / 64) % 256) "." ((s % 64) * 4 + 2).
  static std::string networkAddress(uint32_t serial);

 protected:
  void createModelParameters() override;

 private:
  void readInfo();
  void createChildren();

  BoardInfo info_;
  std::vector<std::unique_ptr<Channel>> channels_;
  std::vector<std::unique_ptr<HVChannel>> hvChannels_;
  std::vector<std::unique_ptr<Trace>> traces_;
  std::vector<std::unique_ptr<MonOut>> monOuts_;
  std::vector<std::unique_ptr<DTSpectrum>> dtSpectra_;
  int32_t channelCount_ = 0, hvCount_ = 0, traceCount_ = 0, monOutCount_ = 0;
  std::string address_;
  bool connected_ = false;
  bool customSettingsActive_ = false;
};

// The numeric value of the node's PARAM_CONFIG_FILE_FORMAT as a whole
// number; 0, with a warning, when the node lacks it.
int32_t getConfigFileFormat(ParametrizedBase* node);

}  // namespace VARN
