// libFuzzer target of the reader of text files that announce their encoding
// by a byte-order mark: any bytes decode to some UTF-8, never a crash.
#include <cstdint>
#include <string>

#include "SpectrumFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string decoded =
      harlin::decodeTextBytes(std::string(reinterpret_cast<const char*>(data), size));
  // UTF-16 takes at least two bytes per character, which UTF-8 writes in at
  // most three: the text can grow by half at most.
  if (decoded.size() > size + size / 2) __builtin_trap();
  return 0;
}
