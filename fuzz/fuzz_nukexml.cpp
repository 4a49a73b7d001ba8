// libFuzzer target: the nuclear database XML reader over arbitrary bytes;
// a store it accepted is saved and must load again.
#include <cstdint>
#include <cstdio>
#include <string>

#include "CNUC.h"
#include "fuzz_support.h"

namespace {
std::string g_in, g_out;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string base = fuzzScratchFolder("nukexml");
  g_in = base + "/in.xml";
  g_out = base + "/out.xml";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!writeInput(g_in, data, size)) return 0;
  CNUC store;
  if (store.OpenXML(g_in.c_str()) == 0) {
    std::remove(g_out.c_str());
    CNUC again;
    if (store.SaveXML(g_out.c_str(), nullptr, 0) == 0 && again.OpenXML(g_out.c_str()) != 0)
      __builtin_trap();
  }
  return 0;
}
