// Figures of a measurement that the view, the plot and the reports show
// alike: whole numbers from measured values, and the dead time.
#pragma once

#include <cmath>

// Nearest integer, halves away from zero (10.5 gives 11, -0.5 gives -1),
// whatever the sign, where adding 0.5 and cutting would send -0.5 to 0.
inline long long roundHalfAway(double value) { return static_cast<long long>(std::round(value)); }

// (1 - live/real) x 100, 0 when the real time is not above 0.
inline double deadTimePercent(double liveSeconds, double realSeconds) {
  return realSeconds > 0.0 ? (1.0 - liveSeconds / realSeconds) * 100.0 : 0.0;
}
