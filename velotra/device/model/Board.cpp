/*
 * Turns one library handle into a board node with its facts and child nodes, and carries out
 * board-wide commands on it. Construction runs in a fixed order: readInfo() fills info_ and the
 * child counts, createChildren() builds the lists from those counts, and connected_ turns true
 * last. An error on that path leaves as a VARNMCAException, so a Board that exists is complete.
 * Later calls differ in how they report: the configuration text calls throw, while the connection
 * check and the clock calls log and return.
 */
#include "Board.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "HVChannel.h"
#include "Model.h"
#include "Numbers.h"
#include "Spectra.h"

namespace VARN {

namespace {

// Builds count children of one kind; a failure drops those built so far
// and is passed on.
template <typename Node, typename Make>
void createKind(std::vector<std::unique_ptr<Node>>& list, int32_t count, const char* what,
                Make make) {
  // Only a VARNMCAException empties the list here; anything else passes straight through. A count
  // of zero or less builds nothing and is no error.
  try {
    for (int32_t i = 0; i < count; ++i) list.push_back(make(i));
  } catch (const VARNMCAException& e) {
    logger().error("%s: %s [ERR %d]", what, e.message().c_str(), e.code());
    list.clear();
    throw;
  }
}

// A node without the probe parameter is still kept: the lack is only logged, and its probe values
// go without the display-name formatter.
void installProbeNames(ParametrizedBase* node, const char* codename) {
  if (ModelParameter* probe = node->getParameter(codename))
    probe->setTextFormatter(Trace::probeDisplayName);
  else
    logger().warning("Cannot get probe parameter.");
}

}  // namespace

// A packed date holds the day in its low 8 bits, the month in the next 4 and the years since 2016
// in the 4 above. For example 0x3517 gives 3, 5 and 0x17, so the text ends in "build 2019-5-23",
// without zero padding. Four bits reach no further than 2031. Zero means no date: the text is then
// the bare version number and the date fields are not set here.
VersionRecord VersionRecord::make(int32_t major, int32_t minor, int32_t patch, int32_t packedDate) {
  VersionRecord v;
  v.major = major;
  v.minor = minor;
  v.patch = patch;
  v.packedDate = packedDate;
  char text[128] = {0};
  if (packedDate != 0) {
    v.year = 2016 + ((packedDate >> 12) % 16);
    v.month = (packedDate >> 8) % 16;
    v.day = packedDate % 256;
    char date[48] = {0};
    std::snprintf(date, sizeof date, "%d-%d-%d", v.year, v.month, v.day);
    std::snprintf(text, sizeof text, "%d.%d.%d - build %s", major, minor, patch, date);
  } else {
    std::snprintf(text, sizeof text, "%d.%d.%d", major, minor, patch);
  }
  v.text = text;
  return v;
}

// Matches by substring, so a model name with a prefix or suffix still finds its family. A model
// that is not in the table comes back unchanged as its own family name.
std::string Board::familyName(const std::string& model) {
  static const char* table[5][2] = {{"QL1100", "Tridel"},
                                    {"QL1101", "TridelOne"},
                                    {"QL2200", "Ostrel"},
                                    {"QL2201", "OstrelOne"},
                                    {"QR8831", "Kelto"}};
  for (const auto& row : table)
    if (model.find(row[0]) != std::string::npos) return row[1];
  return model;
}

// Computes the address from the serial number alone, without asking the device. Each serial takes
// a block of four addresses and uses the third: serial 1000 gives 1000 / 16384 = 0, 1000 / 64 = 15
// and 1000 % 64 = 40, hence 172.24.15.162.
std::string Board::networkAddress(uint32_t s) {
  return "172." + std::to_string(24 + s / 16384) + "." + std::to_string((s / 64) % 256) + "." +
         std::to_string((s % 64) * 4 + 2);
}

// With a null handle the board is opened from the path and the library supplies the index. A
// handle passed in is used as it is with index 0, the path is ignored, and a failed build leaves
// that handle open for the caller.
std::unique_ptr<Board> Board::open(const std::string& path, Model* parent, VARN_MCA_HANDLE handle) {
  int32_t index = 0;
  if (!handle) {
    int32_t error = 0;
    handle = VARN_MCA_OpenDevice(path.c_str(), &error, &index);
    // Both signs of failure count. A handle returned along with an error is closed before the
    // throw, and a null handle without an error code is reported as -1, so the exception never
    // carries 0.
    if (error != 0 || !handle) {
      if (handle) VARN_MCA_CloseDevice(handle);
      throw VARNMCAException("Can't get connect boad from path '" + path + "'", std::string(),
                             error != 0 ? error : -1);
    }
    // A board that cannot be built closes again what it opened.
    try {
      return std::make_unique<Board>(handle, parent, index);
    } catch (const VARNMCAException&) {
      VARN_MCA_CloseDevice(handle);
      throw;
    }
  }
  return std::make_unique<Board>(handle, parent, index);
}

// readInfo() must come first: the name, the address and the child counts all come from it. If a
// later step throws, the destructor body does not run, but the lists already filled are still
// released as members.
Board::Board(VARN_MCA_HANDLE handle, Model* parent, int32_t index)
    : ParametrizedBase(handle, parent, index, kTypeBoard) {
  readInfo();
  setName(info_.modelName + "/" + std::to_string(info_.serial));
  address_ = info_.networkAddress;
  createChildren();
  createModelParameters();
  connected_ = true;
}

Board::~Board() {
  // Children first, in list order; the node's own parameters after them.
  channels_.clear();
  hvChannels_.clear();
  traces_.clear();
  monOuts_.clear();
  dtSpectra_.clear();
}

void Board::readInfo() {
  // The order of this array is fixed by its use at the end of the function: channels, HV channels,
  // traces, monitor outputs.
  int32_t counts[4] = {0, 0, 0, 0};
  if (const int32_t rc = VARN_MCA_GetData(getHandle(), VARN_MCA_DATA_BOARDINFO, 0xC1004, &counts[0],
                                          &counts[1], &counts[2], &counts[3]))
    throw VARNMCAException("Can't get board infos.", std::string(), rc);

  std::vector<char> model = libraryTextBuffer(MODEL_NAME_MAXLEN),
                    server = libraryTextBuffer(LIB_VERSION_MAXLEN);
  uint16_t v[6] = {0, 0, 0, 0, 0, 0};
  uint32_t serial = 0;
  int32_t f11 = 0, f15 = 0, f20 = 0;
  uint64_t periodPs = 0;
  // The mask and the pointers must change together: 0x318DF9 has 13 bits set and 13 pointers
  // follow, just as 0xC1004 above has 4 bits for 4 counts. The types must fit too, such as 64 bits
  // for the period.
  if (const int32_t rc = VARN_MCA_GetData(getHandle(), VARN_MCA_DATA_BOARDINFO, 0x318DF9,
                                          model.data(), &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                          &serial, &f11, &f15, &periodPs, &f20, server.data()))
    throw VARNMCAException("Can't get board infos.", std::string(), rc);
  info_.modelName = libraryText(model);
  info_.familyName = familyName(info_.modelName);
  info_.networkAddress = networkAddress(serial);
  info_.serial = serial;
  info_.field11 = f11;
  info_.field15 = f15;
  info_.field20 = f20;
  // Picoseconds to seconds: 8000 becomes 8e-9.
  info_.samplePeriod = double(periodPs) * 1e-12;
  info_.firstVersion = VersionRecord::make(v[0], v[1], 0, v[2]);
  info_.secondVersion = VersionRecord::make(v[3], v[4], 0, v[5]);
  int major = 0, minor = 0, patch = 0;
  const std::string serverText = libraryText(server);
  // All three numbers are required: "1.2" yields two and stops the construction, while text after
  // the third number is ignored.
  if (std::sscanf(serverText.c_str(), "%d.%d.%d", &major, &minor, &patch) != 3)
    throw VARNMCAException("Can't scan server version.", std::string(), -1);
  info_.serverVersion = VersionRecord::make(major, minor, patch, 0);
  int32_t dt = 0;
  // From here on a failing call is an answer and not an error. For this field only the return code
  // matters and the value is dropped; the simulated flag below needs both a successful read and a
  // nonzero value.
  info_.dtSupport =
      VARN_MCA_GetData(getHandle(), VARN_MCA_DATA_BOARDINFO, VARN_MCA_FIELD(22), &dt) == 0;
  int32_t simulated = 0;
  info_.simulated = VARN_MCA_GetData(getHandle(), VARN_MCA_DATA_BOARDINFO,
                                     VARN_MCA_FIELD(VARN_MCA_BOARD_SIMULATED), &simulated) == 0 &&
                    simulated != 0;
  info_.extClockParameter = getParameter(PARAM_DT_EXT_CLOCK) != nullptr;
  info_.configTextSupport = VARN_MCA_SendCommand(getHandle(), VARN_MCA_CMD_CONFIG_TEXT, 0, 0) == 0;

  channelCount_ = counts[0];
  hvCount_ = counts[1];
  traceCount_ = counts[2];
  monOutCount_ = counts[3];
}

// Needs the counts and dtSupport from readInfo(). Each child gets its own handle, this board as
// parent and its position in the list as index.
void Board::createChildren() {
  const VARN_MCA_HANDLE h = getHandle();
  auto child = [h](int32_t kind, int32_t i, const char* missing) {
    const VARN_MCA_HANDLE c = VARN_MCA_GetChildHandle(h, kind, i);
    // A missing child is fatal for the whole board: createKind logs the exception, empties that
    // list and passes it on to the constructor's caller.
    if (!c) throw VARNMCAException::formatted(-1, missing, i);
    return c;
  };
  createKind(channels_, channelCount_, "createChannels", [&](int32_t i) {
    return std::make_unique<Channel>(
        child(VARN_MCA_KIND_CHANNEL, i, "Can't get handler of channel %d."), this, i);
  });
  createKind(hvChannels_, hvCount_, "createHVChannels", [&](int32_t i) {
    return std::make_unique<HVChannel>(
        child(VARN_MCA_KIND_HVCHANNEL, i, "Can't get handler of HV channel %d."), this, i);
  });
  createKind(traces_, traceCount_, "createTraces", [&](int32_t i) {
    auto t = std::make_unique<Trace>(
        child(VARN_MCA_KIND_TRACE, i, "Can't get handler of trace %d."), this, i);
    installProbeNames(t.get(), PARAM_VTRACE_PROBE);
    return t;
  });
  createKind(monOuts_, monOutCount_, "createMonOuts", [&](int32_t i) {
    auto m = std::make_unique<MonOut>(
        child(VARN_MCA_KIND_MONOUT, i, "Can't get handler of MonOut %d."), this, i);
    installProbeNames(m.get(), PARAM_MONOUT_PROBE);
    return m;
  });
  // At most one such child exists, with index 0; without support the list stays empty, so check it
  // before taking its first element.
  if (info_.dtSupport)
    createKind(dtSpectra_, 1, "createDTSpectra", [&](int32_t i) {
      return std::make_unique<DTSpectrum>(
          child(VARN_MCA_KIND_DTSPECTRUM, i, "Cannot get DT spectrum %d handler."), this, i);
    });
}

void Board::createModelParameters() {
  add(std::make_unique<ModelParameter>(
      this, nextIndex(), MODEL_PARAM_CUSTOM_PARAMS_ENABLE, units::adimensional(),
      makeEntries({{0, MODEL_VALUE_FALSE, "False"}, {1, MODEL_VALUE_TRUE, "True"}}),
      "Custom Params enable"));
}

// A null handle throws with code -5. The child nodes are not touched here; they stay in their
// lists until the destructor clears them.
void Board::close() {
  if (!getHandle()) throw VARNMCAException("Can't close device, wrong handle.", std::string(), -5);
  VARN_MCA_CloseDevice(getHandle());
  connected_ = false;
}

bool Board::HandleAcqRunStatus(const std::string& valueCodename) {
  return switchAcquisition(
      PARAM_ACQRUNNING, valueCodename,
      "Cannot get acq run parameter for board " + std::to_string(getIndex()) + ".",
      "HandleAcqRunStatus");
}

// Uses a read of the serial number as the probe and drops the value. A failure is logged and
// returned as false, without a throw and without changing connected_.
bool Board::checkConnection() {
  uint32_t serial = 0;
  const int32_t rc = VARN_MCA_GetData(getHandle(), VARN_MCA_DATA_BOARDINFO,
                                      VARN_MCA_FIELD(VARN_MCA_BOARD_SERIAL), &serial);
  if (rc != 0) {
    logger().error(
        "checkconnection error, serial number could not be read: VARNMCA error code [ERR %d]", rc);
    return false;
  }
  return true;
}

// Returns an empty string when the read fails; the error code goes only to the log.
std::string Board::readDeviceDateTime() {
  std::vector<char> text = libraryTextBuffer(DATETIME_MAXLEN);
  const int32_t rc = VARN_MCA_SendCommand(getHandle(), VARN_MCA_CMD_CLOCK, 0, 0x1, text.data());
  if (rc != 0) {
    logger().error("error, device datetime could not be read: VARNMCA error code [ERR %d]", rc);
    return std::string();
  }
  return libraryText(text);
}

void Board::setDeviceDateTime() {
  // One second ahead, so that the clock is right when the command lands.
  std::time_t t = std::time(nullptr) + 1;
  // The clock is set to the computer's local time, and the text carries no zone. tm_year counts
  // from 1900 and tm_mon from 0, so 124 and 2 are written as 2024-03.
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[64] = {0};
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  const int32_t rc =
      VARN_MCA_SendCommand(getHandle(), VARN_MCA_CMD_CLOCK, 0x1, 0, static_cast<const char*>(text));
  if (rc == 0)
    logger().info("device datetime correctly updated");
  else
    logger().error("error updating device datetime: VARNMCA error code [ERR %d]", rc);
}

std::string Board::readConfigFile() {
  if (!info_.configTextSupport)
    throw VARNMCAException("Board does not support config command.", std::string(), -17);
  // A negative maximum counts as zero, so the buffer always has at least two bytes and text.back()
  // below is valid.
  const int32_t room = CONFIG_FILE_MAXLEN > 0 ? CONFIG_FILE_MAXLEN : 0;
  std::vector<char> text(size_t(room) + 2, '\0');
  int32_t length = 0;
  const int32_t rc =
      VARN_MCA_SendCommand(getHandle(), VARN_MCA_CMD_CONFIG_TEXT, 0, 0x1, text.data(), &length);
  if (rc != 0) {
    logger().error(
        "error, device current configuration could not be read: VARNMCA error code [ERR %d]", rc);
    throw VARNMCAException::formatted(
        rc, "error reading current configuration: VARNMCA error code [ERR %d]", rc);
  }
  // The length the library reports never reaches past the buffer.
  text.back() = '\0';
  // Takes the shorter of the reported length and the text up to its first zero byte: a length of
  // 10 with "abc" in the buffer gives 3 characters, a length of 2 gives "ab", and a negative
  // length gives an empty string.
  const size_t n = std::min(size_t(length < 0 ? 0 : length), std::strlen(text.data()));
  return std::string(text.data(), n);
}

// Failure is always an exception, so the returned 0 carries no further information. The length is
// capped at INT32_MAX because the library is given a 32-bit count.
int Board::writeConfigFile(const std::string& text) {
  if (!info_.configTextSupport)
    throw VARNMCAException("Board does not support config command.", std::string(), -17);
  const int32_t rc =
      VARN_MCA_SendCommand(getHandle(), VARN_MCA_CMD_CONFIG_TEXT, 0x1, 0, text.c_str(),
                           int32_t(std::min<size_t>(text.size(), INT32_MAX)));
  if (rc != 0) {
    logger().error("error, new configuration could not be uploaded: VARNMCA error code [ERR %d]",
                   rc);
    throw VARNMCAException::formatted(
        rc, "error uploading new configuration: VARNMCA error code [ERR %d]", rc);
  }
  return 0;
}

// A board without channels counts as all disconnected, whereas an empty slot in the list makes the
// answer false.
bool Board::allChannelsDisconnected() const {
  for (const auto& c : channels_)
    if (!c || c->isConnected()) return false;
  return true;
}

// A null node and a node without the parameter both log the warning and give 0, which a caller
// cannot tell from a parameter whose value is 0.
int32_t getConfigFileFormat(ParametrizedBase* node) {
  ModelParameter* p = node ? node->getParameter(PARAM_CONFIG_FILE_FORMAT) : nullptr;
  if (!p) {
    logger().log(kLevelWarning, std::string("Active Channel doesn't have a parameter named ") +
                                    PARAM_CONFIG_FILE_FORMAT);
    return 0;
  }
  return truncated<int32_t>(p->getValue().number);
}

}  // namespace VARN
