// What the targets of the external efficiency tables share: the input read
// as the efficiency dialog reads a table of that suffix; a table taken holds
// only points in their range.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "EfficiencyTables.h"
#include "fuzz_support.h"

namespace {
QString g_in;
}

inline int fuzzEfficiencyTableInit(const char* target, const char* suffix) {
  g_in = QString::fromStdString(fuzzScratchFolder(target) + "/in." + suffix);
  return 0;
}

inline int fuzzEfficiencyTable(const uint8_t* data, size_t size) {
  if (!writeInput(g_in.toStdString(), data, size)) return 0;
  const EfficiencyTable t = readEfficiencyTable(g_in);
  if (!t.ok()) return 0;
  for (const EfficiencyTablePoint& p : t.points)
    if (!(p.energy > 0) || !(p.energy <= 1e6) || !(p.efficiency > 0) || !(p.efficiency <= 1) ||
        !(p.energyUncertainty >= 0) || !std::isfinite(p.energyUncertainty) ||
        !(p.efficiencyUncertainty >= 0) || !std::isfinite(p.efficiencyUncertainty))
      __builtin_trap();
  if (!(t.sourceGrams >= 0) || !std::isfinite(t.sourceGrams)) __builtin_trap();
  return 0;
}
