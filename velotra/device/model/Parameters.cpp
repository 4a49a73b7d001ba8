/*
 * Implements the parameters whose values live on the device and are reached through the VARN_MCA
 * library. A hardware parameter is described by the library itself: readInfo fetches its kind,
 * flags, unit and limits or entries, and readValue its value. A data parameter is one field of a
 * library record, described by the caller through the factory functions, which finish the set-up
 * before the first read because readValue depends on it. In both, conversion_ stands between the
 * device's numbers and the preferred unit. Failed library calls become exceptions that carry the
 * library's code, and setters raise the change event only after the write has succeeded.
 */
#include "Parameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "Parametrized.h"

namespace VARN {

namespace {

// The increment a codename gets whatever its device reports.
bool incrementOverride(const std::string& codename, Unit* unit) {
  // The caller turns the exponent of this unit into the increment. The unit is written only when
  // the result is true.
  if (codename == "PARAM_HVCH_VSET") {
    *unit = units::tensOfVolts();
    return true;
  }
  if (codename == PARAM_CH_ENERGY_FINE_GAIN) {
    *unit = units::thousandths();
    return true;
  }
  return false;
}

// Room for a text read from a record field, at the least.
constexpr int32_t kTextReadRoom = 4096;

struct FieldLimits {
  double low, high;  // high is excluded for the 64-bit types
  bool highIncluded;
};

// Gives the range of numbers a field type can hold, and is used both to build a whole range and to
// check a number before it is written. For an unknown type it returns false and leaves the limits
// unset, so the result must be tested before they are used.
bool limitsOf(int32_t type, FieldLimits* l) {
  switch (type) {
    case kFieldInt8: *l = {-128.0, 127.0, true}; return true;
    case kFieldUInt8: *l = {0.0, 255.0, true}; return true;
    case kFieldInt16: *l = {-32768.0, 32767.0, true}; return true;
    case kFieldUInt16: *l = {0.0, 65535.0, true}; return true;
    case kFieldInt32: *l = {-2147483648.0, 2147483647.0, true}; return true;
    case kFieldUInt32: *l = {0.0, 4294967295.0, true}; return true;
    // The largest 64-bit integers have no exact double: 9223372036854775807 would round up to
    // 9223372036854775808, which no longer fits. The limit is therefore the power of two itself,
    // and excluded.
    case kFieldInt64: *l = {-9223372036854775808.0, 9223372036854775808.0, false}; return true;
    case kFieldUInt64: *l = {0.0, 18446744073709551616.0, false}; return true;
  }
  return false;
}

}  // namespace

// ------------------------------------------------------------ hardware

HardwareParameter::HardwareParameter(VARN_MCA_HANDLE handle, ParametrizedBase* owner, int32_t index,
                                     std::string codename, int32_t itemType,
                                     const Unit& preferredUnit)
    : ModelParameter(CodenameTag{}, owner, index, std::move(codename), preferredUnit, itemType),
      MCALibHandled(handle) {
  // The order matters: readInfo sets up the conversion that readValue applies to the number.
  readInfo();
  readValue();
}

HardwareParameter::~HardwareParameter() { resetInfo(); }

// Picks a unit by codename for a parameter whose caller asked for none. An unspecified result
// tells readInfo to fall back on the device's own unit.
const Unit& HardwareParameter::defaultPreferredUnit(const std::string& c) {
  static const char* micro[] = {
      PARAM_CH_TRAP_POLEZERO, PARAM_CH_TTF_DELAY,       PARAM_CH_TRAP_TRISE,
      PARAM_CH_TRAP_TFLAT,    PARAM_CH_PEAK_HOLDOFF,    PARAM_CH_GPIO_INHIBIT_LEN,
      PARAM_CH_COINCWIN_LEN,  PARAM_CH_TRIGGER_DELAY,   PARAM_CH_PRETRG,
      PARAM_RECLEN,           PARAM_CH_RECLEN,          PARAM_CH_ADC_INHIBIT_LEN,
      PARAM_CH_TRG_HOLDOFF,   "PARAM_CH_BLINE_HOLDOFF", PARAM_START_DELAY};
  static const char* seconds[] = {PARAM_CH_STOP_MODE_LIVETIME, PARAM_CH_STOP_MODE_REALTIME,
                                  "PARAM_CH_MCS_DWELL_TIME", PARAM_CH_MEASUREMENT_TIME_SLOW,
                                  PARAM_CH_MEASUREMENT_TIME_FAST};
  for (const char* m : micro)
    if (c == m) return units::microseconds();
  for (const char* s : seconds)
    if (c == s) return units::seconds();
  return units::unspecified();
}

// Returns the description to a blank state, so that readInfo can run again without adding the same
// entries twice. If a library call then fails, the parameter is left UNSET rather than with a
// mixture of old and new data.
void HardwareParameter::resetInfo() {
  conversion_ = UnitConversion();
  kind_ = UNSET;
  minimum_ = maximum_ = increment_ = 0;
  clearEntries();
}

void HardwareParameter::readInfo() {
  resetInfo();
  std::vector<char> name = libraryTextBuffer(PARAMINFO_NAME_MAXLEN),
                    code = libraryTextBuffer(PARAMINFO_NAME_MAXLEN),
                    unitText = libraryTextBuffer(PARAMINFO_NAME_MAXLEN);
  int32_t flags = 0, exponent = 0, type = 0;
  // A non-zero result is a failure. The code travels unchanged in the exception, since the monitor
  // recognises a lost link by it.
  if (const int32_t rc = VARN_MCA_GetData(getHandle(), VARN_MCA_DATA_PARAMINFO, 0x6F, name.data(),
                                          code.data(), &flags, unitText.data(), &exponent, &type))
    throw VARNMCAException("Cannot get type of parameter " + codename_, std::string(), rc);
  setName(libraryText(name));
  // The library's spelling replaces the one the parameter was created with, and the look-ups by
  // codename below use it.
  codename_ = libraryText(code);
  kind_ = type;
  settableWhileAcquiring_ = flags & 0x1;
  flag1_ = flags & 0x2;
  flag2_ = flags & 0x4;
  readable_ = flags & 0x8;
  writeable_ = flags & 0x10;
  const Unit device(libraryText(unitText), exponent);
  // The unit is chosen in three steps: the one asked for, else the default for the codename, else
  // the device's own. The choice goes into conversion_ while unit_ keeps the request, so a later
  // readInfo decides afresh.
  Unit preferred = unit_;
  if (preferred == units::unspecified()) preferred = defaultPreferredUnit(codename_);
  if (preferred == units::unspecified()) preferred = device;
  conversion_ = UnitConversion(preferred, device);

  if (kind_ == RANGE) {
    double mn = 0, mx = 0, inc = 0;
    if (const int32_t rc =
            VARN_MCA_GetData(getHandle(), VARN_MCA_DATA_PARAMINFO, 0x380, &mn, &mx, &inc))
      throw VARNMCAException("Cannot get min,max,incr of parameter " + codename_, std::string(),
                             rc);
    minimum_ = conversion_.toPreferred(mn);
    maximum_ = conversion_.toPreferred(mx);
    Unit step;
    // An overriding increment is ten to the unit's exponent, so an exponent of -3 gives 0.001. It
    // is used as it stands, while the device's own increment is converted.
    increment_ = incrementOverride(codename_, &step) ? std::pow(10.0, step.exponent())
                                                     : conversion_.toPreferred(inc);
  } else if (kind_ == LIST) {
    const size_t room = size_t(PARAMINFO_LIST_MAXLEN > 0 ? PARAMINFO_LIST_MAXLEN : 0);
    uint32_t count = 0;
    // The extra element keeps the array from being empty even when the room is zero.
    std::vector<double> numbers(room + 1, 0.0);
    // One block for all the texts, each with a terminator of our own.
    const size_t width = size_t(PARAMINFO_NAME_MAXLEN > 0 ? PARAMINFO_NAME_MAXLEN : 1) + 1;
    std::vector<char> texts(2 * room * width, '\0');
    std::vector<char*> codePtrs(room + 1, nullptr), labelPtrs(room + 1, nullptr);
    for (size_t i = 0; i < room; ++i) {
      // Codenames fill the first half of the block and labels the second. With room 3 and width
      // 10, the codename of entry 1 starts at byte 10 and its label at byte 40.
      codePtrs[i] = texts.data() + i * width;
      labelPtrs[i] = texts.data() + (room + i) * width;
    }
    if (const int32_t rc = VARN_MCA_GetData(getHandle(), VARN_MCA_DATA_PARAMINFO, 0x3C00, &count,
                                            numbers.data(), codePtrs.data(), labelPtrs.data()))
      throw VARNMCAException("Cannot get values of parameter " + codename_, std::string(), rc);
    // The count the library reports never reaches past the buffers.
    const size_t n = std::min<size_t>(count, room);
    // The search for the terminator stops at width - 1, so a text that fills its whole slot does
    // not run into the next one.
    auto text = [width](char* t) { return std::string(t, strnlen(t, width - 1)); };
    for (size_t i = 0; i < n; ++i)
      appendEntry(std::make_unique<ParameterValue>(conversion_.toPreferred(numbers[i]),
                                                   text(codePtrs[i]), text(labelPtrs[i]),
                                                   numberFormatter_));
    // The entry's constructor takes only the number formatter, so the text formatter is added
    // here. Without both, entries rebuilt by a later readInfo would lose the formatting set on the
    // parameter.
    for (auto& e : values_) e->textFormatter = textFormatter_;
  }
}

void HardwareParameter::readValue() {
  double v = 0;
  std::vector<char> code = libraryTextBuffer(PARAMINFO_NAME_MAXLEN),
                    label = libraryTextBuffer(PARAMINFO_NAME_MAXLEN);
  if (const int32_t rc = VARN_MCA_GetData(getHandle(), VARN_MCA_DATA_PARAMVALUE, 0x7, &v,
                                          code.data(), label.data()))
    throw VARNMCAException("Cannot get value of parameter " + codename_, std::string(), rc);
  // Number, codename and label are replaced one by one so that the formatters in current_ survive.
  // A failed read has thrown by now and leaves the previous value in place.
  current_.number = conversion_.toPreferred(v);
  current_.codename = libraryText(code);
  current_.label = libraryText(label);
}

const ParameterValue& HardwareParameter::getValue() {
  readValue();
  return current_;
}

void HardwareParameter::setValue(double value) {
  // The number arrives in the preferred unit and is sent in the device's. No range is checked
  // here; a refusal by the library comes back as an error code.
  if (const int32_t rc =
          VARN_MCA_SetData(getHandle(), VARN_MCA_DATA_PARAMVALUE, 0x1, conversion_.toActual(value)))
    throw VARNMCAException("Cannot set value of parameter " + codename_, std::string(), rc);
  // Reads the value back, so that current_ holds what the device reports and not what was asked
  // for. If the read fails, the exception leaves before the event is raised.
  getValue();
  notifyChanged();
}

void HardwareParameter::setValue(const std::string& codename) {
  if (const int32_t rc =
          VARN_MCA_SetData(getHandle(), VARN_MCA_DATA_PARAMVALUE, 0x2, codename.c_str()))
    throw VARNMCAException("Cannot set value " + codename + " of parameter " + codename_,
                           std::string(), rc);
  getValue();
  notifyChanged();
}

void HardwareParameter::setPreferredUnit(const Unit& unit) {
  // Stored first because readInfo takes its preferred unit from here. Limits and entries are read
  // again and converted from the device's numbers, so repeated changes of unit do not pile up
  // rounding errors. An unspecified unit brings back the default choice.
  unit_ = unit;
  readInfo();
}

// ---------------------------------------------------------------- data

DataParameter::DataParameter(TextTag t, ParametrizedBase* owner, int32_t index,
                             std::string codename, std::string name, int32_t itemType)
    : ModelParameter(t, owner, index, std::move(codename), std::move(name), itemType),
      handle_(owner ? owner->getHandle() : 0) {}

DataParameter::DataParameter(CodenameTag t, ParametrizedBase* owner, int32_t index,
                             std::string codename, int32_t itemType)
    : ModelParameter(t, owner, index, std::move(codename), units::unspecified(), itemType),
      handle_(owner ? owner->getHandle() : 0) {}

std::unique_ptr<DataParameter> DataParameter::textField(ParametrizedBase* owner, int32_t index,
                                                        std::string codename, int32_t dataType,
                                                        uint64_t fieldMask, int32_t maxLength,
                                                        std::string name, int32_t itemType) {
  std::unique_ptr<DataParameter> p(
      new DataParameter(TextTag{}, owner, index, std::move(codename), std::move(name), itemType));
  p->dataType_ = dataType;
  p->fieldMask_ = fieldMask;
  p->fieldType_ = kFieldText;
  // A negative length counts as zero, which keeps the conversions to size_t below from turning it
  // into a huge number.
  p->maxLength_ = maxLength > 0 ? maxLength : 0;
  // The library writes as much as its own limit for the field allows,
  // whatever this parameter keeps of it: the buffer takes that much.
  p->text_.assign(size_t(std::max(p->maxLength_, kTextReadRoom)) + 1, '\0');
  p->readValue();
  return p;
}

std::unique_ptr<DataParameter> DataParameter::numeric(ParametrizedBase* owner, int32_t index,
                                                      std::string codename, std::string name,
                                                      int32_t kind, int32_t fieldType,
                                                      int32_t dataType, uint64_t fieldMask,
                                                      int32_t itemType) {
  // Common start of the numeric factories. It does not read the value, because the caller still
  // has to set the range or the mask and entries that readValue works with.
  std::unique_ptr<DataParameter> p(
      new DataParameter(CodenameTag{}, owner, index, std::move(codename), itemType));
  p->setName(std::move(name));
  p->kind_ = kind;
  // Numbers only: this sends readValue down its numeric branch and makes the text setter refuse.
  p->valueTypeMask_ = kValueNumber;
  p->dataType_ = dataType;
  p->fieldMask_ = fieldMask;
  p->fieldType_ = fieldType;
  return p;
}

void DataParameter::setRange(const Unit& preferred, const Unit& device, double low, double high) {
  // The limits come in device units and are stored in the preferred one, with one device count as
  // the increment. For a device that counts nanoseconds shown in microseconds, 0 to 65535 becomes
  // 0 to 65.535 in steps of 0.001.
  conversion_ = UnitConversion(preferred, device);
  ranged_ = true;
  minimum_ = conversion_.toPreferred(low);
  maximum_ = conversion_.toPreferred(high);
  increment_ = conversion_.toPreferred(1.0);
}

std::unique_ptr<DataParameter> DataParameter::wholeRange(ParametrizedBase* owner, int32_t index,
                                                         std::string codename, int32_t fieldType,
                                                         int32_t dataType, uint64_t fieldMask,
                                                         std::string name, const Unit& preferred,
                                                         const Unit& device, int32_t itemType) {
  FieldLimits l;
  // Checked before the parameter is built, so an unknown field type fails without touching the
  // device.
  if (!limitsOf(fieldType, &l))
    throw VARNMCAException::formatted(-1, "Unsupported DataType_t %d.", fieldType);
  auto p = numeric(owner, index, std::move(codename), std::move(name), RANGE, fieldType, dataType,
                   fieldMask, itemType);
  p->setRange(preferred, device, l.low, l.high);
  p->readValue();
  return p;
}

std::unique_ptr<DataParameter> DataParameter::unbounded(ParametrizedBase* owner, int32_t index,
                                                        std::string codename, int32_t fieldType,
                                                        int32_t dataType, uint64_t fieldMask,
                                                        std::string name, int32_t itemType) {
  // Neither a range nor entries are set: the kind is LIST with an empty list, and setValue holds a
  // written number to the limits of the field type.
  auto p = numeric(owner, index, std::move(codename), std::move(name), LIST, fieldType, dataType,
                   fieldMask, itemType);
  p->readValue();
  return p;
}

std::unique_ptr<DataParameter> DataParameter::bounded(ParametrizedBase* owner, int32_t index,
                                                      std::string codename, int32_t fieldType,
                                                      int32_t dataType, uint64_t fieldMask,
                                                      std::string name, const Unit& preferred,
                                                      const Unit& device, uint32_t minimum,
                                                      uint32_t maximum, int32_t itemType) {
  // Each bound as the field's width and sign hold it.
  auto cut = [fieldType](uint32_t v) -> double {
    // The bounds arrive as unsigned 32-bit numbers, so a negative one comes in as its two's
    // complement. 0xFFFFFFFF is -1 for an Int16 field, 65535 for a UInt16 and 4294967295 for a
    // UInt32.
    switch (fieldType) {
      case kFieldInt8: return double(int8_t(uint8_t(v)));
      case kFieldUInt8: return double(uint8_t(v));
      case kFieldInt16: return double(int16_t(uint16_t(v)));
      case kFieldUInt16: return double(uint16_t(v));
      case kFieldInt32: return double(int32_t(v));
    }
    return double(v);
  };
  auto p = numeric(owner, index, std::move(codename), std::move(name), RANGE, fieldType, dataType,
                   fieldMask, itemType);
  p->setRange(preferred, device, cut(minimum), cut(maximum));
  p->readValue();
  return p;
}

std::unique_ptr<DataParameter> DataParameter::flag(ParametrizedBase* owner, int32_t index,
                                                   std::string codename, int32_t fieldType,
                                                   int32_t dataType, uint64_t fieldMask,
                                                   uint32_t bitMask, std::string name,
                                                   int32_t itemType, ValueEntries entries) {
  // readValue picks entry 0 when the masked bits are clear and entry 1 when one of them is set, so
  // both must exist before the first read.
  if (entries.size() < 2)
    throw VARNMCAException("A flag parameter needs two entries.", std::string(), -1);
  auto p = numeric(owner, index, std::move(codename), std::move(name), LIST, fieldType, dataType,
                   fieldMask, itemType);
  p->bitMask_ = bitMask;
  for (auto& e : entries) p->appendEntry(std::move(e));
  // Gives current_ the texts and formatters of an entry before the read, which without a mask
  // replaces just the number.
  p->current_ = *p->values_[0];
  p->readValue();
  bool known = false;
  for (const auto& e : p->values_) known = known || p->current_ == *e;
  // Creating a flag can therefore write to the device: when the value read equals none of the
  // entries, the first entry's number is set. With a mask, readValue has just copied an entry.
  if (!known) p->setValue(p->values_[0]->number);
  return p;
}

double DataParameter::getPointedValue() const {
  switch (fieldType_) {
    // The slot is cut to the field's width first and then read with its sign: a low byte of 0xFF
    // is -1 as Int8 and 255 as UInt8.
    case kFieldInt8: return double(int8_t(uint8_t(slot_)));
    case kFieldUInt8: return double(uint8_t(slot_));
    case kFieldInt16: return double(int16_t(uint16_t(slot_)));
    case kFieldUInt16: return double(uint16_t(slot_));
    case kFieldInt32: return double(int32_t(uint32_t(slot_)));
    case kFieldUInt32: return double(uint32_t(slot_));
    // A double holds whole numbers exactly up to 2 to the 53rd; larger 64-bit values are rounded
    // here.
    case kFieldInt64: return double(int64_t(slot_));
    case kFieldUInt64: return double(slot_);
  }
  logger().warning("getPointedValue: unknown dataType %d", fieldType_);
  return 0;
}

void DataParameter::readField() {
  // Eight zeroed bytes whatever the field's width, read as its low bytes.
  uint64_t slot = 0;
  // On a little-endian machine a narrower field written at this address lands in the low bytes,
  // and the zeros above it keep stale bits out. The result reaches slot_ only after success, so a
  // failed read keeps the last good one.
  if (const int32_t rc = VARN_MCA_GetData(handle_, dataType_, fieldMask_, &slot))
    throw VARNMCAException::formatted(rc, "Cannot get numerical value of parameter '%s'",
                                      codename_.c_str());
  slot_ = slot;
}

void DataParameter::readValue() {
  if (valueTypeMask_ & kValueNumber) {
    readField();
    if (bitMask_ != 0) {
      // A flag takes over the whole entry, with its codename and label, and not just a number. Any
      // set bit of the mask selects entry 1.
      current_ = *values_[(slot_ & bitMask_) ? 1 : 0];
    } else {
      current_.number = ranged_ ? conversion_.toPreferred(getPointedValue()) : getPointedValue();
    }
    // The label follows the number through the formatter; without one it stays as it was.
    if (current_.numberFormatter) current_.label = current_.numberFormatter(current_.number);
  }
  if (valueTypeMask_ & kValueText) {
    // Clearing the buffer first removes the tail of a longer earlier text, and the forced last
    // terminator below bounds the string even if the library fills the buffer.
    std::fill(text_.begin(), text_.end(), '\0');
    if (const int32_t rc = VARN_MCA_GetData(handle_, dataType_, fieldMask_, text_.data()))
      throw VARNMCAException::formatted(rc, "Cannot get string value of parameter '%s'",
                                        codename_.c_str());
    text_.back() = '\0';
    current_.label = cutUtf8(std::string(text_.data()), size_t(maxLength_));
  }
}

const ParameterValue& DataParameter::getValue() {
  readValue();
  return current_;
}

void DataParameter::setValue(double x) {
  if (!(valueTypeMask_ & kValueNumber))
    throw VARNMCAException::formatted(-1, "Parameter '%s' is not numerical.", codename_.c_str());
  // A NaN is refused ahead of the flag branch, where it would compare unequal to zero and set the
  // bits.
  if (std::isnan(x))
    throw VARNMCAException::formatted(-1, "Parameter '%s' cannot take the value nan.",
                                      codename_.c_str());
  if (bitMask_ != 0) {
    // The field is read afresh so that the bits outside the mask go back as the device has them
    // now. With 0x05 in the field and mask 0x02, setting gives 0x07 and clearing gives 0x05.
    readField();
    uint32_t w = uint32_t(slot_);
    // The fraction is dropped before the test, so 0.5 clears the flag and 1 sets it.
    w = std::trunc(x) != 0 ? (w | bitMask_) : (w & ~bitMask_);
    x = double(w);
  }
  // Converted first and cut to a whole number afterwards: 1.5 microseconds on a device that counts
  // nanoseconds is sent as 1500, where the other order would send 1000.
  const double y = std::trunc(ranged_ ? conversion_.toActual(x) : x);
  FieldLimits l;
  if (!limitsOf(fieldType_, &l))
    throw VARNMCAException::formatted(-1, "Unsupported DataType_t %d.", fieldType_);
  // A value the field cannot hold is refused rather than cut to its low bits.
  if (!(y >= l.low && (l.highIncluded ? y <= l.high : y < l.high)))
    throw VARNMCAException::formatted(-1, "value %g out of the range of parameter '%s'.", x,
                                      codename_.c_str());
  int32_t rc = 0;
  // The limits were checked above because converting a double that does not fit an integer type is
  // undefined in C++. Fields up to 32 bits are passed as a 32-bit integer of the field's own sign,
  // 64-bit fields at full width.
  switch (fieldType_) {
    case kFieldInt8:
    case kFieldInt16:
    case kFieldInt32: rc = VARN_MCA_SetData(handle_, dataType_, fieldMask_, int32_t(y)); break;
    case kFieldUInt8:
    case kFieldUInt16:
    case kFieldUInt32: rc = VARN_MCA_SetData(handle_, dataType_, fieldMask_, uint32_t(y)); break;
    case kFieldInt64: rc = VARN_MCA_SetData(handle_, dataType_, fieldMask_, int64_t(y)); break;
    case kFieldUInt64: rc = VARN_MCA_SetData(handle_, dataType_, fieldMask_, uint64_t(y)); break;
  }
  if (rc != 0)
    throw VARNMCAException::formatted(rc, "Cannot set numerical value of parameter '%s'",
                                      codename_.c_str());
  notifyChanged();
}

void DataParameter::setValue(const std::string& text) {
  if (!(valueTypeMask_ & kValueText))
    throw VARNMCAException::formatted(-1, "Parameter '%s' is not string.", codename_.c_str());
  // The copy below relies on this cut: text_ holds at least maxLength_ + 1 bytes, so a text of at
  // most maxLength_ bytes fits and still leaves a zero behind it.
  const std::string cut = cutUtf8(text, size_t(maxLength_));
  std::fill(text_.begin(), text_.end(), '\0');
  std::memcpy(text_.data(), cut.data(), cut.size());
  if (const int32_t rc =
          VARN_MCA_SetData(handle_, dataType_, fieldMask_, static_cast<const char*>(text_.data())))
    throw VARNMCAException::formatted(rc, "Cannot set string value of parameter '%s'",
                                      codename_.c_str());
  notifyChanged();
}

void DataParameter::setPreferredUnit(const Unit& unit) {
  // Pairs the new unit with the same device unit. conversion_ stays the old one until the limits
  // are done, since they are still in the old unit.
  const UnitConversion next(unit, conversion_.actual());
  if (ranged_) {
    // Each limit goes back to device units and out again in the new unit: 65.535 microseconds
    // becomes 65535 nanoseconds and then 0.000065535 seconds.
    minimum_ = next.toPreferred(conversion_.toActual(minimum_));
    maximum_ = next.toPreferred(conversion_.toActual(maximum_));
    increment_ = next.toPreferred(conversion_.toActual(increment_));
  }
  conversion_ = next;
  // Switches conversion on for a parameter that had no range, as readValue and setValue would
  // otherwise ignore the new unit. The read that follows brings current_ into it.
  ranged_ = true;
  readValue();
}

}  // namespace VARN
