// The fine gain as the document's device record keeps it: FINEGAIN holds
// (gain - 1) x 4095 rounded to the nearest whole number (halves upward), so
// that a gain stored and read back is within half a step (1/8190) of what
// was set. One rule for every device, whatever its serial number or
// firmware: the device adapter's number 14, the device panel and the
// settings files all store 4095 steps, so the report reads them back by the
// same divisor.
#pragma once

#include <climits>
#include <cmath>

constexpr double kFineGainSteps = 4095.0;

inline int fineGainToRecord(double gain) {
  const double steps = std::floor((gain - 1.0) * kFineGainSteps + 0.5);
  if (!(steps == steps)) return 0;
  if (steps >= double(INT_MAX)) return INT_MAX;
  if (steps <= double(INT_MIN)) return INT_MIN;
  return static_cast<int>(steps);
}
inline double fineGainFromRecord(int stored) { return stored / kFineGainSteps + 1.0; }
