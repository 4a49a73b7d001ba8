// libFuzzer target: a QA/QC definition (.gqa) read as a QA/QC run and the
// QA/QC editor read it, into a scratch document with the checked read.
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
  g_in = fuzzScratchFolder("gqa") + "/in.gqa";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!writeInput(g_in, data, size)) return 0;
  // One scratch document for the whole run: making one costs more than the
  // read, and one that holds the last input's record is fair input too.
  static void* doc = nullptr;
  if (!doc && gxAddHarlin(&doc) != 0) return 0;
  stQAQC qa;
  if (gxReadQAFileChecked(doc, QString::fromStdString(g_in)) == 0 && gxQAQCGetData(doc, &qa) == 0) {
    QString serial;
    gxDEVGetSN(doc, &serial);
    double mass = 0, unc = 0;
    int unit = 0;
    if (!std::isfinite(qa.referenceValue) || qa.interval < 0) __builtin_trap();
    if (gxSAMGetSampleMass(doc, &mass, &unc, &unit) == 0 && (!std::isfinite(mass) || mass < 0))
      __builtin_trap();
  }
  return 0;
}
