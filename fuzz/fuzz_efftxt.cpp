// libFuzzer target: an external efficiency table, a plain text table (.txt), read as the
// efficiency dialog reads it.
#include "fuzz_efficiency_table.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  return fuzzEfficiencyTableInit("efftxt", "txt");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzEfficiencyTable(data, size);
}
