// The fine gain as the document's device record keeps it: FINEGAIN holds
// (gain - 1) x 4095, truncated. The device panel writes it and the report
// reads it back by this one rule, whatever the device's serial number or
// firmware, so a gain set in the panel reports within one step (1/4095).
#pragma once

constexpr double kFineGainSteps = 4095.0;

inline int fineGainToRecord(double gain) { return static_cast<int>((gain - 1.0) * kFineGainSteps); }
inline double fineGainFromRecord(int stored) { return stored / kFineGainSteps + 1.0; }
