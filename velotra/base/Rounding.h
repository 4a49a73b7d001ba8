// Whole numbers from measured values, as channels and percentages are shown:
// halves go away from zero (10.5 gives 11, -0.5 gives -1), whatever the
// sign, where adding 0.5 and cutting would send -0.5 to 0.
#pragma once

#include <cmath>

inline long long roundHalfAway(double value) { return static_cast<long long>(std::round(value)); }
