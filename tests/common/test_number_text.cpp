/*
 * Checks two readers of decimal text for the exact double they produce and the exact character
 * where they stop. A fixed table drives readDouble, including texts whose tail is not part of the
 * number and texts that hold no number. A seeded random run drives readShortDecimal, which may
 * decline a text by returning null, and compares what it accepts with std::from_chars.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "VelotraNumberText.h"

namespace {

struct Read {
  double value = -1;
  long used = -1;
};

// The count is the returned pointer less the start, so 0 means no number was found; for "12abc" it
// is 2.
Read readAll(const std::string& t) {
  Read r;
  const char* e = velotra::readDouble(t.data(), t.data() + t.size(), &r.value);
  r.used = e - t.data();
  return r;
}

// Comparing bytes tells -0 from 0, which == would treat as equal.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The expected values are the compiler's own rounding of the same literals.
TEST(NumberText, ReadsAsCReadsInTheCLocale) {
  const struct {
    const char* text;
    double value;
    long used;
  } cases[] = {
      {"0.488827497", 0.488827497, 11},
      {"1824.650024", 1824.650024, 11},
      {"-0.319999993", -0.319999993, 12},
      {"0.0025", 0.0025, 6},
      {"000123.4500", 123.45, 11},
      {"7", 7, 1},
      {"+7", 7, 2},
      {"5.", 5, 2},
      {".5", 0.5, 2},
      {"1e22", 1e22, 4},
      {"5e-22", 5e-22, 5},
      {"2.5E+3", 2500, 6},
      {"9007199254740993", 9007199254740993.0, 16},  // past 2^53: rounded once
      {"0.1000000000000000055511151231257827", 0.1000000000000000055511151231257827, 36},
      {"1e23", 1e23, 4},
      {"4.9406564584124654e-324", 4.9406564584124654e-324, 23},
      {"123456789012345678901234567890", 123456789012345678901234567890.0, 30},
      {"0e999", 0, 5},
      {"12abc", 12, 2},
      {"1.5e", 1.5, 3},
      {"1.5e+", 1.5, 3},
      {"3e-x", 3, 1},
      {"0x10", 16, 4},
      {"1e400", HUGE_VAL, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Read r = readAll(c.text);
    EXPECT_TRUE(sameBits(r.value, c.value)) << r.value;
    EXPECT_EQ(r.used, c.used);
  }
  const Read zero = readAll("-0");
  EXPECT_TRUE(zero.value == 0 && std::signbit(zero.value));
  for (const char* none : {"", "-", ".", "-.", "e5", "+-1", "x"}) {
    SCOPED_TRACE(none);
    EXPECT_EQ(readAll(none).used, 0);
  }
}

// Every text the short path takes must come out bit for bit as from_chars
// reads it, and end where it ends.
TEST(NumberText, ShortDecimalsAgreeWithFromChars) {
  // The fixed seed makes each run draw the same texts, so a failure can be repeated.
  std::mt19937 rng(20261217);
  const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  int taken = 0;
  const int total = 40000;
  for (int i = 0; i < total; ++i) {
    std::string t;
    if (pick(4) == 0) t += '-';
    // Draws 0 to 11 digits, so the integer part may be missing, as in ".5", or the whole text
    // empty.
    for (int k = pick(12); k > 0; --k) t += static_cast<char>('0' + pick(10));
    if (pick(3) != 0) {
      t += '.';
      for (int k = pick(14); k > 0; --k) t += static_cast<char>('0' + pick(10));
    }
    if (pick(3) == 0) {
      t += pick(2) ? 'e' : 'E';
      const int sign = pick(3);
      if (sign == 1) t += '-';
      if (sign == 2) t += '+';
      // Draws 0 to 2 digits, so an exponent may lack digits, as in "1e+", and never exceeds 99 in
      // size.
      for (int k = pick(3); k > 0; --k) t += static_cast<char>('0' + pick(10));
    }
    // A tail after a space checks that reading ends at the number.
    if (pick(5) == 0) t += " 1";
    double fast = 0;
    const char* e = velotra::readShortDecimal(t.data(), t.data() + t.size(), &fast);
    if (!e) continue;
    ++taken;
    double slow = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), slow, std::chars_format::general);
    ASSERT_EQ(r.ec, std::errc()) << t;
    ASSERT_EQ(e, r.ptr) << t;
    ASSERT_TRUE(sameBits(fast, slow)) << t << ": " << fast << " against " << slow;
  }
  // Most of them take the short path, so the comparison means something.
  EXPECT_GT(taken, total / 2);
}

}  // namespace
