/*
 * Creates each shared unit on its first use and converts numbers between two units of one
 * dimension. The conversion works out its shift and power once, in the constructor; toActual and
 * toPreferred then only choose between product and quotient by the sign of the shift.
 */
#include "Units.h"

#include <cmath>
#include <cstdlib>

#include "DeviceException.h"

namespace VARN {

std::string Unit::symbol() const {
  switch (exponent_) {
    case 0: return dimension_;
    case -3: return "m" + dimension_;
    case -6: return "u" + dimension_;
    case -9: return "n" + dimension_;
  }
  return dimension_;
}

namespace units {
#define VARN_UNIT(name, dim, exp)  \
  const Unit& name() {             \
    static const Unit u(dim, exp); \
    return u;                      \
  }
VARN_UNIT(adimensional, "ADIMENSIONAL", 0)
VARN_UNIT(unspecified, "UNSPECIFIED", 0)
VARN_UNIT(seconds, "s", 0)
VARN_UNIT(milliseconds, "s", -3)
VARN_UNIT(microseconds, "s", -6)
VARN_UNIT(nanoseconds, "s", -9)
VARN_UNIT(volts, "V", 0)
VARN_UNIT(tensOfVolts, "V", 1)
VARN_UNIT(thousandths, "ADIMENSIONAL", -3)
#undef VARN_UNIT
}  // namespace units

UnitConversion::UnitConversion()
    : preferred_(units::adimensional()), actual_(units::adimensional()) {}

UnitConversion::UnitConversion(const Unit& preferred, const Unit& actual)
    : preferred_(preferred), actual_(actual) {
  if (preferred.dimension() != actual.dimension())
    throw VARNMCAException("preferred and actual dimension must match.", std::string(), -1);
  // With volts (0) preferred and tensOfVolts (1) actual, the shift is -1 and the power 10:
  // toActual(50) divides to 5 and toPreferred(5) multiplies back to 50.
  shift_ = preferred.exponent() - actual.exponent();
  power_ = std::pow(10.0, std::abs(shift_));
}

double UnitConversion::toActual(double x) const { return shift_ >= 0 ? x * power_ : x / power_; }

double UnitConversion::toPreferred(double x) const { return shift_ >= 0 ? x / power_ : x * power_; }

}  // namespace VARN
