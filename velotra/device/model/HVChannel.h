// A board's high-voltage supply and the voltage ranges it can work in: the
// power state the program keeps for it, its status as a text, switching on
// and off, and the active range.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Parametrized.h"

namespace VARN {

class Board;
class HVChannel;

class HVRange : public ParametrizedBase {
 public:
  HVRange(VARN_MCA_HANDLE handle, HVChannel* channel, int32_t index);
  // The range name of the device (HV range information field 22).
  const std::string& rangeName() const { return name_; }
  int32_t field21() const { return field21_; }
  HVChannel* hvChannel() const { return hvChannel_; }

 protected:
  void createModelParameters() override {}

 private:
  std::string name_;
  int32_t field21_ = 0;
  HVChannel* hvChannel_;
};

class HVChannel : public ParametrizedBase {
 public:
  HVChannel(VARN_MCA_HANDLE handle, Board* board, int32_t index);
  ~HVChannel() override;

  // The ranges by name, in index order; the first of a name is the one kept.
  const std::vector<std::unique_ptr<HVRange>>& ranges() const { return ranges_; }
  HVRange* rangeNamed(const std::string& name) const;
  // The polarity's text in upper case; empty when it could not be read.
  const std::string& polarity() const { return polarity_; }
  // MODEL_VALUE_ON or MODEL_VALUE_OFF, as last set; empty before.
  const std::string& powerStatus() const { return powerStatus_; }

  // The range named by PARAM_HVCH_ACTIVE_RANGE; null without ranges or
  // without the parameter; throws when no range has that name.
  HVRange* getActiveRange();
  // Sets the power from bit 0 of the device status.
  void UpdatePowerStatus();
  // Switches the high voltage from the given power state; true when a
  // command went through. A refused command keeps the power as the device
  // status then shows it.
  bool SwitchOnOff(const std::string& currentPower);

  // "OVC", "OVT", "T Warning", "Inhibit", "MaxV", "SettingUp", "RampUp",
  // "RampDown" by the first bit set in that order, else "ON" or "OFF".
  static std::string formatStatus(double status);

 protected:
  void createModelParameters() override;

 private:
  int32_t createRanges(int32_t count);
  void readPolarity();
  void setPower(const std::string& codename);

  std::vector<std::unique_ptr<HVRange>> ranges_;
  std::unordered_map<std::string, HVRange*> byName_;
  std::string polarity_;
  std::string powerStatus_;
};

}  // namespace VARN
