// Which UTF-16 a text file's bytes are in, for the readers that take UTF-8.
#pragma once

#include <algorithm>
#include <cstddef>

namespace velotra {

struct Utf16Form {
  bool utf16 = false;
  bool bigEndian = false;
  std::size_t markBytes = 0;  // the byte-order mark's, to be skipped
};

// By the byte-order mark; without one, by the zero byte that every one of
// the first units of a text in Latin letters holds on the same side (some
// editors save UTF-16 without the mark). A UTF-8 text holds no zero byte,
// so it is never taken for UTF-16.
inline Utf16Form utf16FormOf(const char* bytes, std::size_t size) {
  if (size >= 2) {
    const auto a = static_cast<unsigned char>(bytes[0]), b = static_cast<unsigned char>(bytes[1]);
    if (a == 0xFF && b == 0xFE) return {true, false, 2};
    if (a == 0xFE && b == 0xFF) return {true, true, 2};
  }
  const std::size_t units = std::min<std::size_t>(size / 2, 64);
  if (units < 2) return {};
  bool little = true, big = true;
  for (std::size_t i = 0; i < units && (little || big); ++i) {
    const char first = bytes[2 * i], second = bytes[2 * i + 1];
    little = little && first != 0 && second == 0;
    big = big && first == 0 && second != 0;
  }
  if (little) return {true, false, 0};
  if (big) return {true, true, 0};
  return {};
}

}  // namespace velotra
