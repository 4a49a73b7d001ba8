// A custom register parameter: a named value written under a bit mask into
// one FPGA register of the board, with the register's content to restore.
#pragma once

#include <QString>
#include <cstdint>

namespace VARN {

class CustomParam {
 public:
  CustomParam(const QString& name, uint32_t registerAddress, uint32_t bitMask)
      : name_(name), register_(registerAddress), mask_(bitMask) {}

  const QString& name() const { return name_; }
  uint32_t registerAddress() const { return register_; }
  uint32_t bitMask() const { return mask_; }
  uint32_t value() const { return value_; }
  uint32_t defaultValue() const { return default_; }
  void setValue(uint32_t v) { value_ = v; }
  void setDefault(uint32_t v) { default_ = v; }

  // "1f4 ff00  1200 3400": register, mask, two blanks, value, default.
  QString toSettingsString() const;
  // The text form back; false for anything but four unsigned hexadecimal
  // numbers of up to 8 digits in that layout.
  static bool parseSettingsString(const QString& text, uint32_t* registerAddress, uint32_t* bitMask,
                                  uint32_t* value, uint32_t* defaultValue);
  // The name becomes part of XML element names ("PARAM_" + name,
  // "USERPARAM_" + name), so it may hold only ASCII letters, digits, "_",
  // "-" and "."; the empty name is allowed.
  static bool isValidName(const QString& name);
  QString settingsKey() const { return QStringLiteral("USERPARAM_") + name_; }

 private:
  QString name_;
  uint32_t register_ = 0;
  uint32_t mask_ = 0;
  uint32_t value_ = 0;
  uint32_t default_ = 0;
};

}  // namespace VARN
