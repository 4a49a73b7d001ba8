/*
 * Keeps a parameter's current value in memory and changes it according to the parameter's kind.
 * Each setValue checks the type mask, hands the input to the branch for the kind and raises the
 * change event last, so a set that throws raises none. Ranges clamp and step their input, lists
 * accept just what matches an entry, and free text is stored as given. The constructors call the
 * inner setters directly and so raise no event. Limits, entries and the current number share one
 * unit, which setPreferredUnit changes for all of them together.
 */
#include "ModelParameter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Codenames.h"
#include "DeviceException.h"
#include "Parametrized.h"

namespace VARN {

namespace {

// The header only forward-declares ParametrizedBase, so the conversion to its base class is done
// here, where the full type is known. A null owner stays null.
ModelItem* asItem(ParametrizedBase* owner) { return owner; }

}  // namespace

std::string defaultNumberText(double value) {
  char buffer[64] = {0};
  // "%g" keeps six significant digits, so the text can be coarser than the number: 1234567 becomes
  // "1.23457e+06".
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

std::string ParameterValue::toString() const {
  return numberFormatter ? numberFormatter(number) : label;
}

std::string ParameterValue::toStringWithFormatter() const {
  if (textFormatter) return textFormatter(label);
  return toString();
}

const ParameterValue& nullParameterValue() {
  static const ParameterValue v(0, MODEL_PARAM_NULL, "null");
  return v;
}

ValueEntries makeEntries(std::initializer_list<ParameterValue> values) {
  ValueEntries out;
  // The elements of an initializer_list are const and cannot be moved from, so each is copied to
  // the heap. The order is kept, and it matters: a list parameter starts at its first entry.
  for (const ParameterValue& v : values) out.push_back(std::make_unique<ParameterValue>(v));
  return out;
}

ModelParameter::ModelParameter(TextTag, ParametrizedBase* owner, int32_t index,
                               std::string codename, std::string name, int32_t itemType)
    : IndexedModelItem(asItem(owner), index, itemType),
      NamedBase(name.empty() ? std::string("UNNAMED") : std::move(name)),
      codename_(std::move(codename)),
      kind_(TEXT),
      valueTypeMask_(kValueText),
      unit_(units::unspecified()),
      current_(nullParameterValue()),
      owner_(owner) {}

ModelParameter::ModelParameter(CodenameTag, ParametrizedBase* owner, int32_t index,
                               std::string codename, const Unit& unit, int32_t itemType)
    : IndexedModelItem(asItem(owner), index, itemType),
      NamedBase("UNNAMED"),
      codename_(std::move(codename)),
      kind_(UNSET),
      valueTypeMask_(kValueNumber | kValueText),
      unit_(unit),
      current_(nullParameterValue()),
      owner_(owner) {}

ModelParameter::ModelParameter(ParametrizedBase* owner, int32_t index, std::string codename,
                               const Unit& unit, double minimum, double maximum, double increment,
                               std::string name)
    : IndexedModelItem(asItem(owner), index, kTypeModelParameter),
      NamedBase(name.empty() ? std::string("UNNAMED") : std::move(name)),
      codename_(std::move(codename)),
      kind_(RANGE),
      valueTypeMask_(kValueNumber | kValueText),
      minimum_(minimum),
      maximum_(maximum),
      increment_(increment),
      unit_(unit),
      current_(nullParameterValue()),
      owner_(owner) {
  // Going through the setter fills the number, codename and label together, where current_ would
  // otherwise keep the null value.
  setRangeValue(minimum);
}

ModelParameter::ModelParameter(ParametrizedBase* owner, int32_t index, std::string codename,
                               const Unit& unit, ValueEntries entries, std::string name)
    : IndexedModelItem(asItem(owner), index, kTypeModelParameter),
      NamedBase(name.empty() ? std::string("UNNAMED") : std::move(name)),
      codename_(std::move(codename)),
      kind_(LIST),
      valueTypeMask_(kValueNumber | kValueText),
      values_(std::move(entries)),
      unit_(unit),
      current_(nullParameterValue()),
      owner_(owner) {
  // An empty list has no entry to start from and stays at the null value.
  if (!values_.empty()) setListValue(values_.front()->number);
}

ModelParameter::~ModelParameter() = default;

void ModelParameter::setValue(double value) {
  if (!(valueTypeMask_ & kValueNumber))
    throw VARNMCAException::formatted(
        -1, "value type mask of parameter '%s' doesn't include number.", codename_.c_str());
  if (kind_ == RANGE || kind_ == TEXT)
    setRangeValue(value);
  else if (kind_ == LIST)
    setListValue(value);
  else
    throw VARNMCAException::formatted(-1, "Unsupported parameter type %d.", kind_);
  // Raised after the value is stored, so a listener that reads the parameter sees the new one.
  notifyChanged();
}

void ModelParameter::setValue(const std::string& text) {
  if (!(valueTypeMask_ & kValueText))
    throw VARNMCAException::formatted(
        -1, "value type mask of parameter '%s' doesn't include string.", codename_.c_str());
  if (kind_ == LIST) {
    setListCodename(text);
  } else if (kind_ == RANGE) {
    char* end = nullptr;
    // strtod reads the longest leading number: "12 us" gives 12, while "abc" leaves end at the
    // start and is refused. "inf" passes here and is clamped afterwards, "nan" is refused by
    // setRangeValue.
    const double x = std::strtod(text.c_str(), &end);
    if (end == text.c_str())
      throw VARNMCAException::formatted(-1, "Invalid value codename '%s' for range parameter.",
                                        text.c_str());
    setRangeValue(x);
  } else if (kind_ == TEXT) {
    current_.label = text;
  } else {
    throw VARNMCAException::formatted(-1, "Unsupported parameter type %d.", kind_);
  }
  notifyChanged();
}

void ModelParameter::setRangeValue(double x) {
  // A NaN has no place in a range: refused, where clamping and the step
  // count would be undefined.
  if (std::isnan(x))
    throw VARNMCAException::formatted(-1, "value nan not supported by parameter '%s'.",
                                      codename_.c_str());
  // Out-of-range input is clamped without an error; a caller that wants to refuse it has to ask
  // isValueAllowed first.
  double v = x;
  if (minimum_ > v) v = minimum_;
  if (v > maximum_) v = maximum_;
  double value = v;
  // Whole steps above the minimum, counted in a double so that no count
  // overflows an integer; a step that is not positive quantises nothing.
  if (increment_ > 0 && std::isfinite(increment_) && std::isfinite(v) && std::isfinite(minimum_)) {
    // With minimum 0, increment 0.5 and v 3.7 this gives n = 7 and the value 3.5. If the maximum
    // is not a whole number of steps up, it cannot be reached: 0 to 10 in steps of 3 ends at 9.
    const double n = std::trunc((v - minimum_) * (1.0 / increment_));
    value = minimum_ + increment_ * n;
  }
  const std::string text = defaultNumberText(value);
  current_.number = value;
  current_.codename = text;
  current_.label = text;
}

void ModelParameter::setListValue(double x) {
  for (const auto& e : values_)
    if (e->number == x) {
      // The whole entry is copied, formatters included, so current_ stays valid when the entries
      // are cleared. Where numbers repeat, the first match wins.
      current_ = *e;
      return;
    }
  throw VARNMCAException::formatted(-1, "value %.3f not supported.", x);
}

void ModelParameter::setListCodename(const std::string& codename) {
  for (const auto& e : values_)
    if (e->codename == codename) {
      current_ = *e;
      return;
    }
  throw VARNMCAException::formatted(-1, "value '%s' not supported.", codename.c_str());
}

void ModelParameter::setPreferredUnit(const Unit& unit) {
  // Built before anything is changed, so a refused unit leaves the parameter as it was.
  const UnitConversion c(unit, unit_);  // throws on a dimension mismatch
  // The present numbers are in unit_; c converts from unit_ to unit by
  // toPreferred.
  minimum_ = c.toPreferred(minimum_);
  maximum_ = c.toPreferred(maximum_);
  increment_ = c.toPreferred(increment_);
  for (auto& e : values_) e->number = c.toPreferred(e->number);
  current_.number = c.toPreferred(current_.number);
  unit_ = unit;
}

bool ModelParameter::isValueAllowed(double x) const {
  // Both ends count as allowed and a NaN fails the comparison. Steps are not checked: 3.7 is
  // allowed in a range with increment 0.5, although setValue stores 3.5.
  if (kind_ == RANGE) return minimum_ <= x && x <= maximum_;
  if (kind_ == LIST) {
    for (const auto& e : values_)
      if (e->number == x) return true;
    return false;
  }
  return true;
}

bool ModelParameter::isCodenameAllowed(const std::string& codename) const {
  if (kind_ != LIST) return true;
  for (const auto& e : values_)
    if (e->codename == codename) return true;
  return false;
}

void ModelParameter::setFormatter(NumberFormatter formatter) {
  numberFormatter_ = formatter;
  current_.numberFormatter = formatter;
  // A list set replaces current_ with a copy of an entry, so the formatter must be in the entries
  // too or it would vanish at the next set.
  for (auto& e : values_) e->numberFormatter = formatter;
}

void ModelParameter::setTextFormatter(TextFormatter formatter) {
  textFormatter_ = formatter;
  current_.textFormatter = formatter;
  for (auto& e : values_) e->textFormatter = formatter;
}

void ModelParameter::appendEntry(std::unique_ptr<ParameterValue> entry) {
  values_.push_back(std::move(entry));
}

void ModelParameter::notifyChanged() { notify(kEventParameterChanged, this); }

}  // namespace VARN
