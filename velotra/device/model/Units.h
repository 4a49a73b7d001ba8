// Units of device parameters: a dimension and a power of ten. Numbers of a
// parameter are always in its preferred unit; a conversion joins it to the
// unit the device uses.
#pragma once

#include <cstdint>
#include <string>

namespace VARN {

class Unit {
 public:
  Unit(std::string dimension = "ADIMENSIONAL", int32_t exponent = 0)
      : dimension_(std::move(dimension)), exponent_(exponent) {}
  const std::string& dimension() const { return dimension_; }
  int32_t exponent() const { return exponent_; }
  // "m", "u" or "n" before the dimension for -3, -6 and -9; the dimension
  // alone for any other exponent.
  std::string symbol() const;
  bool operator==(const Unit& o) const {
    return dimension_ == o.dimension_ && exponent_ == o.exponent_;
  }
  bool operator!=(const Unit& o) const { return !(*this == o); }

 private:
  std::string dimension_;
  int32_t exponent_;
};

// The program-wide units.
namespace units {
const Unit& adimensional();
const Unit& unspecified();
const Unit& seconds();
const Unit& milliseconds();
const Unit& microseconds();
const Unit& nanoseconds();
const Unit& volts();
const Unit& tensOfVolts();
const Unit& thousandths();
}  // namespace units

class UnitConversion {
 public:
  // The identity, ("ADIMENSIONAL", 0) both ways.
  UnitConversion();
  // Throws "preferred and actual dimension must match." (-1) when the
  // dimensions differ.
  UnitConversion(const Unit& preferred, const Unit& actual);

  const Unit& preferred() const { return preferred_; }
  const Unit& actual() const { return actual_; }
  double toActual(double x) const;
  double toPreferred(double x) const;

 private:
  Unit preferred_, actual_;
  // Powers of ten are applied as a product or a quotient of an exact power,
  // so that 2.5 us is 2500 ns and 10000 ns is 10 us exactly.
  int32_t shift_ = 0;  // preferred exponent - actual exponent
  double power_ = 1;   // 10^|shift_|
};

}  // namespace VARN
