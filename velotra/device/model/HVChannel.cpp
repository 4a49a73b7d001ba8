/*
 * Builds the model node of an HV channel and the range nodes below it from the device library, and
 * switches the channel on and off. The constructor adds the power parameter, hooks up the status
 * text, creates the ranges and reads the polarity; a failure with the ranges throws out of it,
 * while a missing status or polarity is only logged. Afterwards the power parameter follows bit 0
 * of the status through UpdatePowerStatus, or the command just sent through SwitchOnOff.
 */
#include "HVChannel.h"

#include <cctype>

#include "Board.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "Numbers.h"

namespace VARN {

// ------------------------------------------------------------- HV range

HVRange::HVRange(VARN_MCA_HANDLE handle, HVChannel* channel, int32_t index)
    : ParametrizedBase(handle, channel, index, kTypeHVRange), hvChannel_(channel) {
  // At least two bytes, even if the library's maximum were zero or less; the extra one leaves room
  // for the terminator forced below.
  const size_t room = size_t(HVRANGEINFO_NAME_MAXLEN > 0 ? HVRANGEINFO_NAME_MAXLEN : 1) + 1;
  std::vector<char> name(room, '\0'), description(room, '\0');
  uint64_t f21 = 0;
  if (const int32_t rc = VARN_MCA_GetData(handle, VARN_MCA_DATA_HVRANGEINFO, 0xE00000, &f21,
                                          name.data(), description.data()))
    throw VARNMCAException("Can't get HV range infos.", std::string(), rc);
  // Ends both texts inside their buffers even if the library filled them completely, since they
  // are read as C strings next.
  name.back() = description.back() = '\0';
  field21_ = int32_t(uint32_t(f21));
  name_ = name.data();
  setName(channel->getName() + " - " + std::string(description.data()));
}

// ----------------------------------------------------------- HV channel

HVChannel::HVChannel(VARN_MCA_HANDLE handle, Board* board, int32_t index)
    : ParametrizedBase(handle, board, index, kTypeHVChannel) {
  createModelParameters();
  setName(board->getName() + " - HVCh " + std::to_string(index));
  if (ModelParameter* status = getParameter(PARAM_HVCH_STATUS))
    status->setFormatter(formatStatus);
  else
    logger().warning("Cannot get HV Channel status parameter.");
  uint64_t count = 0;
  if (const int32_t rc = VARN_MCA_GetData(handle, VARN_MCA_DATA_HVCHINFO, 0x1, &count))
    throw VARNMCAException("Can't get number of HV Ranges.", std::string(), rc);
  createRanges(int32_t(uint32_t(count)));
  readPolarity();
}

HVChannel::~HVChannel() {
  // The name index points at objects ranges_ owns, so it is emptied before they are destroyed.
  byName_.clear();
  ranges_.clear();
}

void HVChannel::createModelParameters() {
  add(std::make_unique<ModelParameter>(
      this, nextIndex(), MODEL_PARAM_HVCH_POWER, units::adimensional(),
      makeEntries({{1, MODEL_VALUE_ON, "On"}, {0, MODEL_VALUE_OFF, "Off"}}), "HV Channel Power"));
}

// All or nothing: if one range fails, those already made are dropped and the error goes on to the
// caller. A zero or negative count makes no range and returns 0.
int32_t HVChannel::createRanges(int32_t count) {
  try {
    for (int32_t i = 0; i < count; ++i) {
      const VARN_MCA_HANDLE h = VARN_MCA_GetChildHandle(getHandle(), VARN_MCA_KIND_HVRANGE, i);
      if (!h) throw VARNMCAException::formatted(-1, "Can't get handler of HVRange %d.", i);
      ranges_.push_back(std::make_unique<HVRange>(h, this, i));
      byName_.emplace(ranges_.back()->rangeName(), ranges_.back().get());
    }
  } catch (const VARNMCAException& e) {
    logger().error("createRanges: %s [ERR %d]", e.message().c_str(), e.code());
    byName_.clear();
    ranges_.clear();
    throw;
  }
  return count > 0 ? count : 0;
}

// A missing parameter is thrown into the function's own catch, so it ends like a failed read: a
// warning, with polarity_ left as it was.
void HVChannel::readPolarity() {
  try {
    ModelParameter* p = getParameter(PARAM_HVCH_POLARITY);
    if (!p) throw VARNMCAException("no polarity", std::string(), -1);
    std::string text = p->getValue().toString();
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    polarity_ = text;
  } catch (const VARNMCAException&) {
    logger().warning("Cannot get HV Channel polarity from parameter.");
  }
}

HVRange* HVChannel::rangeNamed(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

// Null means there are no ranges or no active-range parameter; a codename that matches no range
// throws instead, so callers must be ready for both.
HVRange* HVChannel::getActiveRange() {
  ModelParameter* active = getParameter(PARAM_HVCH_ACTIVE_RANGE);
  if (ranges_.empty() || !active) return nullptr;
  const std::string code = active->getValue().codename;
  if (HVRange* r = rangeNamed(code)) return r;
  throw VARNMCAException::formatted(-1, "Can't get range with codename '%s'", code.c_str());
}

// Several bits can be set at once, and the first match in the table wins, so its order is the
// priority. Status 11 (8 + 2 + 1) gives "OVC", 3 gives "RampUp", and 1 matches no entry and gives
// "ON".
std::string HVChannel::formatStatus(double status) {
  const int64_t s = truncated<int64_t>(status);
  static const struct {
    int64_t bit;
    const char* text;
  } order[] = {{8, "OVC"},   {512, "OVT"},        {256, "T Warning"}, {1024, "Inhibit"},
               {64, "MaxV"}, {2048, "SettingUp"}, {2, "RampUp"},      {4, "RampDown"}};
  for (const auto& o : order)
    if (s & o.bit) return o.text;
  return (s & 1) ? "ON" : "OFF";
}

// Records the power in the model and sends no HV command itself. powerStatus_ is set last, so it
// keeps its old value if setValue throws.
void HVChannel::setPower(const std::string& codename) {
  if (ModelParameter* power = getParameter(MODEL_PARAM_HVCH_POWER)) {
    power->setValue(codename);
    powerStatus_ = codename;
  }
}

// Missing parameters only log a warning and change nothing, but a device error is logged and
// thrown again, which SwitchOnOff has to catch.
void HVChannel::UpdatePowerStatus() {
  try {
    ModelParameter* status = getParameter(PARAM_HVCH_STATUS);
    if (!status) {
      logger().warning("Cannot get HV Channel status parameter.");
      return;
    }
    const int64_t s = truncated<int64_t>(status->getValue().number);
    if (!getParameter(MODEL_PARAM_HVCH_POWER)) {
      logger().warning("Cannot get HV Power parameter.");
      return;
    }
    setPower((s & 1) ? MODEL_VALUE_ON : MODEL_VALUE_OFF);
  } catch (const VARNMCAException& e) {
    logger().error("UpdatePowerStatus of HV channel: %s [ERR %d]", e.message().c_str(), e.code());
    throw;
  }
}

bool HVChannel::SwitchOnOff(const std::string& currentPower) {
  ModelParameter* status = getParameter(PARAM_HVCH_STATUS);
  if (!status || !getParameter(MODEL_PARAM_HVCH_POWER)) return false;
  const std::string text = formatStatus(status->getValue().number);
  int32_t command = 0;
  std::string next;
  // Switching on needs a plain "ON" or "OFF" status as well as a current power of off. With status
  // 3 the text is "RampUp", so the command is off even if currentPower says off.
  if (currentPower == MODEL_VALUE_ON || (text != "ON" && text != "OFF")) {
    command = VARN_MCA_CMD_HV_OFF;
    next = MODEL_VALUE_OFF;
  } else if (currentPower == MODEL_VALUE_OFF) {
    command = VARN_MCA_CMD_HV_ON;
    next = MODEL_VALUE_ON;
  } else {
    // The codename is neither on nor off, so nothing is sent.
    return false;
  }
  try {
    sendCommand(command, 0, 0);
  } catch (const VARNMCAException& e) {
    // The supply did not switch: the power shown is what its status says.
    logger().error("HV channel SwitchOnOff: failed with exception: %s", e.fullText().c_str());
    // Has its own try because UpdatePowerStatus rethrows; the caller gets false, not a second
    // exception.
    try {
      UpdatePowerStatus();
    } catch (const VARNMCAException&) {
      // Logged there; the power stays as it was.
    }
    return false;
  }
  // Reached only after the command went through. The value comes from the command, not from a new
  // status read, so the next UpdatePowerStatus may replace it.
  setPower(next);
  return true;
}

}  // namespace VARN
