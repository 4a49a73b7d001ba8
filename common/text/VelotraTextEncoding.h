// Which UTF-16 a text file's bytes are in, for the readers that take UTF-8.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

inline void appendUtf8(std::string* out, std::uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// UTF-16 bytes of the given form as UTF-8, the mark left out: the units up
// to the first zero; or, for a text read whole, every unit but the zeros
// that pad its end, so that a reader refuses a zero within it as it does in
// UTF-8. An unpaired surrogate becomes U+FFFD.
inline std::string utf16ToUtf8(const char* bytes, std::size_t size, const Utf16Form& form,
                               bool whole) {
  const std::size_t from = std::min(form.markBytes, size);
  const std::size_t units = (size - from) / 2;
  std::vector<std::uint16_t> u;
  u.reserve(units);
  for (std::size_t i = 0; i < units; ++i) {
    const auto a = static_cast<unsigned char>(bytes[from + 2 * i]);
    const auto b = static_cast<unsigned char>(bytes[from + 2 * i + 1]);
    const auto unit = static_cast<std::uint16_t>(form.bigEndian ? (a << 8) | b : (b << 8) | a);
    if (unit == 0 && !whole) break;
    u.push_back(unit);
  }
  while (!u.empty() && u.back() == 0) u.pop_back();
  std::string out;
  out.reserve(u.size() * 2);
  for (std::size_t i = 0; i < u.size(); ++i) {
    const std::uint32_t w = u[i];
    if (w >= 0xD800 && w <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 &&
        u[i + 1] <= 0xDFFF) {
      appendUtf8(&out, 0x10000 + ((w - 0xD800) << 10) + (u[i + 1] - 0xDC00u));
      ++i;
    } else if (w >= 0xD800 && w <= 0xDFFF) {
      appendUtf8(&out, 0xFFFD);
    } else {
      appendUtf8(&out, w);
    }
  }
  return out;
}

}  // namespace velotra
