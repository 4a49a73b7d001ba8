// libFuzzer target of the NUDAT import: the input is the decay file, a zero
// byte, then the wallet file. A store it built is saved and must load again.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "CNUC.h"
#include "fuzz_support.h"

namespace {
std::string g_decay, g_wallet, g_out;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string base = fuzzScratchFolder("nudat");
  g_decay = base + "/decay.txt";
  g_wallet = base + "/wallet.txt";
  g_out = base + "/out.xml";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* split = std::find(data, data + size, uint8_t(0));
  const size_t first = static_cast<size_t>(split - data);
  const size_t rest = first < size ? size - first - 1 : 0;
  if (!writeInput(g_decay, data, first) || !writeInput(g_wallet, split + (first < size), rest))
    return 0;
  CNUC store;
  if (store.OpenNUDAT(g_decay.c_str(), g_wallet.c_str()) == 0) {
    std::remove(g_out.c_str());
    CNUC again;
    if (store.SaveXML(g_out.c_str(), nullptr, 0) == 0 && again.OpenXML(g_out.c_str()) != 0)
      __builtin_trap();
  }
  return 0;
}
