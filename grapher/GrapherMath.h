// Small numeric helpers shared by the graph's source files.
#pragma once

#include <cmath>

namespace grapher {

// Pixels stay far inside int and inside what QPainter's raster engine handles.
constexpr double kPixelLimit = 1e7;

// Rounds half away from zero; NaN gives 0 and infinities are held at the limit,
// so a graph that was never drawn still converts without undefined casts.
inline int roundPixel(double v) {
  if (std::isnan(v)) return 0;
  if (v > kPixelLimit) return static_cast<int>(kPixelLimit);
  if (v < -kPixelLimit) return -static_cast<int>(kPixelLimit);
  // std::round without the library call: v - i is exact here, as |v| is far
  // below 2^52 and i has v's sign.
  int i = static_cast<int>(v);
  const double f = v - i;
  if (f >= 0.5)
    ++i;
  else if (f <= -0.5)
    --i;
  return i;
}

// Drops the fraction, with the same guards.
inline int truncPixel(double v) {
  if (std::isnan(v)) return 0;
  if (v > kPixelLimit) return static_cast<int>(kPixelLimit);
  if (v < -kPixelLimit) return -static_cast<int>(kPixelLimit);
  return static_cast<int>(v);
}

// a / b, or 0 where the divisor is 0 (a graph not yet laid out).
inline double ratio(double a, double b) {
  if (b == 0) return 0.0;
  return a / b;
}

}  // namespace grapher
