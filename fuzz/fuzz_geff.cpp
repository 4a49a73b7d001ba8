// libFuzzer target: an efficiency file (.geff) read as the efficiency
// dialog reads it, into a scratch document with the checked read, its
// first group taken over; the points taken are in their range.
#include <QString>
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "gx.h"

namespace {
std::string g_in;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_in = fuzzScratchFolder("geff") + "/in.geff";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!writeInput(g_in, data, size)) return 0;
  // One scratch document for the whole run: making one costs more than the
  // read, and one that holds the last input's record is fair input too.
  static void* doc = nullptr;
  if (!doc && gxAddHarlin(&doc) != 0) return 0;
  int groups = 0;
  stEfficiency group;
  if (gxReadGXMLChecked(doc, QString::fromStdString(g_in), GXML_READ_EFFICIENCY) == 0 &&
      gxCALEffGetNoOfGroups(doc, &groups) == 0 && groups > 0 &&
      gxCALEffGetGroup(doc, 0, &group) == 0) {
    for (const stEfficiencyPoint& p : group.points)
      if (!(p.energy.value > 0) || !(p.energy.value <= 1e6) || !(p.efficiency.value >= 0) ||
          !(p.efficiency.value <= 1) || !std::isfinite(p.efficiency.uncertainty))
        __builtin_trap();
    for (const stDataHolder& c : group.coefficients)
      if (!std::isfinite(c.value) || !std::isfinite(c.uncertainty)) __builtin_trap();
    double eff = 0, u = 0;
    for (double e : {50.0, 661.7, 2000.0}) gxCALEffGetEffOfEn(doc, e, 0, &eff, &u);
  }
  return 0;
}
