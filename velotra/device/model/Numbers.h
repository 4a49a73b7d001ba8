// Conversions of device numbers to whole numbers that stay defined for any
// double: toward zero, a NaN giving 0 and a value beyond the type its limit.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace VARN {

template <typename T>
T truncated(double v) {
  if (std::isnan(v)) return 0;
  if (v >= double(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  if (v <= double(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
  return static_cast<T>(v);
}

// To the nearest, halves upward.
template <typename T>
T nearest(double v) {
  return std::isnan(v) ? T(0) : truncated<T>(std::floor(v + 0.5));
}

}  // namespace VARN
