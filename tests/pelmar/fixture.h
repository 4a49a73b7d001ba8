// A small nuclear database built in the tests: Co-60, Cs-137, K-40, Am-241,
// Tc-99m and Ac-228, whose weak 1459.138 keV line lies in the window of the
// K-40 peak.
#pragma once

#include "CNUC.h"

#include <map>
#include <memory>
#include <string>

struct FixtureLibrary {
  CNUC nuc;
  std::map<std::string, int> line;  // "Co60_1332" -> RadId
  std::map<std::string, int> key;   // "Co60" -> nuclide key

  FixtureLibrary();
};

// Half-lives of the fixture, seconds.
constexpr double kHlCo60 = 1.6634e8;
constexpr double kHlCs137 = 9.4925e8;
constexpr double kHlK40 = 3.938e16;
constexpr double kHlAm241 = 1.3652e10;
constexpr double kHlTc99m = 21625.92;
constexpr double kHlAc228 = 22140.0;
