// What the fuzz targets share: a scratch folder of their own, which is also
// the HOME and settings folder of the libraries they drive.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

inline std::string fuzzScratchFolder(const char* target) {
  const std::string base = "/tmp/fuzz_" + std::string(target) + "_" + std::to_string(getpid());
  mkdir(base.c_str(), 0700);
  setenv("XDG_CONFIG_HOME", base.c_str(), 1);
  setenv("HOME", base.c_str(), 1);
  return base;
}

// Writes the input where the reader under test will open it.
inline bool writeInput(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && written;
}
