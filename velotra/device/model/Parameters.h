// The parameters that live on the device. A hardware parameter is one
// parameter of the device library, which describes it (name, flags, unit,
// range or list) and reads and writes its value. A data parameter is one
// field of a data record the library exchanges for a node (spectrum
// information, list mode, time-difference spectrum). Both read the device
// on every getValue and write it on every setValue, converting between the
// unit the program shows and the unit the device uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LibHandled.h"
#include "ModelParameter.h"
#include "Units.h"

namespace VARN {

class HardwareParameter : public ModelParameter, public MCALibHandled {
 public:
  HardwareParameter(VARN_MCA_HANDLE handle, ParametrizedBase* owner, int32_t index,
                    std::string codename, int32_t itemType, const Unit& preferredUnit);
  ~HardwareParameter() override;

  Unit numberUnit() const override { return conversion_.preferred(); }
  const UnitConversion& conversion() const { return conversion_; }
  const Unit& deviceUnit() const { return conversion_.actual(); }

  void readInfo();
  void readValue();
  void resetInfo();
  const ParameterValue& getValue() override;
  void setValue(double value) override;
  void setValue(const std::string& codename) override;
  using ModelParameter::setValue;
  void setPreferredUnit(const Unit& unit) override;

  // The unit shown for a codename when its creator gives none.
  static const Unit& defaultPreferredUnit(const std::string& codename);

 private:
  UnitConversion conversion_;
};

// Numeric types of a data record's field.
enum DataType_t : int32_t {
  kFieldText = 0,
  kFieldInt8 = 1,
  kFieldUInt8 = 2,
  kFieldInt16 = 3,
  kFieldUInt16 = 4,
  kFieldInt32 = 5,
  kFieldUInt32 = 6,
  kFieldInt64 = 7,
  kFieldUInt64 = 8
};

class DataParameter : public ModelParameter {
 public:
  // A text field of at most maxLength bytes.
  static std::unique_ptr<DataParameter> textField(ParametrizedBase* owner, int32_t index,
                                                  std::string codename, int32_t dataType,
                                                  uint64_t fieldMask, int32_t maxLength,
                                                  std::string name, int32_t itemType);
  // A numeric field over the whole range of its type.
  static std::unique_ptr<DataParameter> wholeRange(ParametrizedBase* owner, int32_t index,
                                                   std::string codename, int32_t fieldType,
                                                   int32_t dataType, uint64_t fieldMask,
                                                   std::string name, const Unit& preferred,
                                                   const Unit& device, int32_t itemType);
  // A numeric field whose numbers are written as they are given.
  static std::unique_ptr<DataParameter> unbounded(ParametrizedBase* owner, int32_t index,
                                                  std::string codename, int32_t fieldType,
                                                  int32_t dataType, uint64_t fieldMask,
                                                  std::string name, int32_t itemType);
  // A numeric field between two bounds.
  static std::unique_ptr<DataParameter> bounded(ParametrizedBase* owner, int32_t index,
                                                std::string codename, int32_t fieldType,
                                                int32_t dataType, uint64_t fieldMask,
                                                std::string name, const Unit& preferred,
                                                const Unit& device, uint32_t minimum,
                                                uint32_t maximum, int32_t itemType);
  // One bit of a numeric field, as a list of two entries: clear, then set.
  static std::unique_ptr<DataParameter> flag(ParametrizedBase* owner, int32_t index,
                                             std::string codename, int32_t fieldType,
                                             int32_t dataType, uint64_t fieldMask, uint32_t bitMask,
                                             std::string name, int32_t itemType,
                                             ValueEntries entries);

  Unit numberUnit() const override { return ranged_ ? conversion_.preferred() : unit_; }
  int32_t dataType() const { return dataType_; }
  int32_t fieldType() const { return fieldType_; }
  uint64_t fieldMask() const { return fieldMask_; }
  uint32_t bitMask() const { return bitMask_; }

  // The field as last read, as a number (unsigned types as unsigned).
  double getPointedValue() const;
  void readValue();
  const ParameterValue& getValue() override;
  void setValue(double value) override;
  void setValue(const std::string& text) override;
  using ModelParameter::setValue;
  void setPreferredUnit(const Unit& unit) override;

 private:
  DataParameter(TextTag, ParametrizedBase* owner, int32_t index, std::string codename,
                std::string name, int32_t itemType);
  DataParameter(CodenameTag, ParametrizedBase* owner, int32_t index, std::string codename,
                int32_t itemType);
  // The common part of the numeric forms.
  static std::unique_ptr<DataParameter> numeric(ParametrizedBase* owner, int32_t index,
                                                std::string codename, std::string name,
                                                int32_t kind, int32_t fieldType, int32_t dataType,
                                                uint64_t fieldMask, int32_t itemType);
  // Bounds in the device unit, shown in the preferred one; the step is one
  // device unit.
  void setRange(const Unit& preferred, const Unit& device, double low, double high);
  void readField();

  VARN_MCA_HANDLE handle_ = 0;
  UnitConversion conversion_;
  bool ranged_ = false;
  int32_t dataType_ = 0;
  int32_t fieldType_ = kFieldText;
  uint64_t fieldMask_ = 0;
  uint32_t bitMask_ = 0;
  int32_t maxLength_ = 0;
  std::vector<char> text_;
  uint64_t slot_ = 0;  // the field as the library wrote it, in its low bytes
};

}  // namespace VARN
