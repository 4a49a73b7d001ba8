// A small nuclear library built through the JNUC functions for the
// document's library, identification and quantification tests.
#pragma once

#include <map>
#include <string>

class CNUC;

struct NukesFixture {
  NukesFixture();
  ~NukesFixture();
  NukesFixture(const NukesFixture&) = delete;
  NukesFixture& operator=(const NukesFixture&) = delete;

  CNUC* nuc = nullptr;
  std::map<std::string, int> line;  // "Cs137_662" -> radiation key
};

constexpr double kHlCo60 = 1.6634e8;
constexpr double kHlCs137 = 9.4925e8;
constexpr double kHlAm241 = 1.3652e10;
constexpr double kHlH3 = 3.888e8;
