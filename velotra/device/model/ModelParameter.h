// A parameter of a node of the device tree: a range, a list or a free text,
// its current value and its value entries. The program's own parameters
// keep their value here; the hardware and data parameters (Parameters.h)
// keep it on the device. Every successful set ends with one event 2.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ModelItem.h"
#include "Units.h"

namespace VARN {

class ParametrizedBase;

using NumberFormatter = std::function<std::string(double)>;
using TextFormatter = std::function<std::string(const std::string&)>;

// One selectable value of a parameter, and the type of its current value.
struct ParameterValue {
  ParameterValue() = default;
  ParameterValue(double number, std::string codename, std::string label,
                 NumberFormatter numberFormatter = {})
      : codename(std::move(codename)),
        label(std::move(label)),
        number(number),
        numberFormatter(std::move(numberFormatter)) {}

  // The number formatter's text when there is one, else the label.
  std::string toString() const;
  // The text formatter's text of the label, else toString().
  std::string toStringWithFormatter() const;
  // Same codename and exactly the same number (a NaN is never equal).
  bool operator==(const ParameterValue& o) const {
    return codename == o.codename && number == o.number;
  }
  bool operator!=(const ParameterValue& o) const { return !(*this == o); }

  std::string codename;
  std::string label;
  double number = 0;
  NumberFormatter numberFormatter;
  TextFormatter textFormatter;
};

// "MODEL_PARAM_NULL", "null", 0: the value of a parameter not yet set.
const ParameterValue& nullParameterValue();

enum ParameterKind : int32_t { RANGE = 0, LIST = 1, TEXT = 2, UNSET = 3 };

// Bits of the value type mask.
enum : int32_t { kValueNumber = 1, kValueText = 2 };

using ValueEntries = std::vector<std::unique_ptr<ParameterValue>>;

// Builds a list of entries.
ValueEntries makeEntries(std::initializer_list<ParameterValue> values);

class ModelParameter : public IndexedModelItem, public NamedBase {
 public:
  struct TextTag {};
  struct CodenameTag {};
  // A free text: kind TEXT, text only, unit UNSPECIFIED.
  ModelParameter(TextTag, ParametrizedBase* owner, int32_t index, std::string codename,
                 std::string name, int32_t itemType);
  // Kind UNSET, name "UNNAMED": the base of the device-backed parameters.
  ModelParameter(CodenameTag, ParametrizedBase* owner, int32_t index, std::string codename,
                 const Unit& unit, int32_t itemType);
  // A range of the program's own, at its minimum.
  ModelParameter(ParametrizedBase* owner, int32_t index, std::string codename, const Unit& unit,
                 double minimum, double maximum, double increment, std::string name);
  // A list of the program's own, at its first entry.
  ModelParameter(ParametrizedBase* owner, int32_t index, std::string codename, const Unit& unit,
                 ValueEntries entries, std::string name);
  ~ModelParameter() override;

  ParametrizedBase* getOwner() const { return owner_; }
  const std::string& getCodename() const { return codename_; }
  int32_t getKind() const { return kind_; }
  int32_t getValueTypeMask() const { return valueTypeMask_; }
  double getMinimum() const { return minimum_; }
  double getMaximum() const { return maximum_; }
  double getIncrement() const { return increment_; }
  const ValueEntries& getValues() const { return values_; }
  const Unit& getUnit() const { return unit_; }
  // The unit the parameter's numbers are in.
  virtual Unit numberUnit() const { return unit_; }
  bool isReadable() const { return readable_; }
  bool isWriteable() const { return writeable_; }
  bool isSettableWhileAcquiring() const { return settableWhileAcquiring_; }
  bool isIntegerDisplay() const { return integerDisplay_; }

  // The current value; device-backed parameters read it from the device.
  virtual const ParameterValue& getValue() { return current_; }
  // The current value as last read, without any device access.
  virtual const ParameterValue& currentValue() const { return current_; }
  virtual void setValue(double value);
  virtual void setValue(const std::string& codename);
  void setValue(const char* codename) { setValue(std::string(codename ? codename : "")); }
  virtual void setPreferredUnit(const Unit& unit);

  bool isValueAllowed(double value) const;
  bool isCodenameAllowed(const std::string& codename) const;
  void setFormatter(NumberFormatter formatter);
  void setTextFormatter(TextFormatter formatter);
  void setIntegerDisplay(bool on) { integerDisplay_ = on; }
  // Event 2 on this parameter.
  void notifyChanged();

 protected:
  void setRangeValue(double value);
  void setListValue(double value);
  void setListCodename(const std::string& codename);
  void appendEntry(std::unique_ptr<ParameterValue> entry);
  void clearEntries() { values_.clear(); }

  std::string codename_;
  int32_t kind_ = UNSET;
  int32_t valueTypeMask_ = kValueNumber | kValueText;
  double minimum_ = 0, maximum_ = 0, increment_ = 0;
  ValueEntries values_;
  Unit unit_;
  ParameterValue current_;
  bool readable_ = true, writeable_ = true, settableWhileAcquiring_ = true;
  bool flag1_ = true, flag2_ = true;
  bool integerDisplay_ = false;
  NumberFormatter numberFormatter_;
  TextFormatter textFormatter_;

 private:
  ParametrizedBase* owner_;
};

// "%g" of a number, as a stream writes a double by default.
std::string defaultNumberText(double value);

}  // namespace VARN
