/*
 * Fills a CNUC store from two tables, first nuclides with their decay modes, then the lines. The
 * ids and keys the store hands out are kept by name, so tests can refer to Co60_1332 without
 * knowing its number. A refused decay or line throws, so no test runs on an incomplete library.
 */
#include "fixture.h"

#include <stdexcept>

namespace {

void Check(int status, const char* what) {
  if (status != 0) throw std::runtime_error(std::string("fixture: ") + what);
}

}  // namespace

FixtureLibrary::FixtureLibrary() {
  struct Decay {
    const char* name;
    int Z, A, mode, meta;
    double hl;
  };
  const Decay decays[] = {
      {"Co60", 27, 60, 1, 0, kHlCo60},    {"Cs137", 55, 137, 1, 0, kHlCs137},
      {"K40", 19, 40, 1, 0, kHlK40},      {"K40", 19, 40, 3, 0, kHlK40},
      {"Am241", 95, 241, 5, 0, kHlAm241}, {"Tc99m", 43, 99, 8, 1, kHlTc99m},
      {"Ac228", 89, 228, 1, 0, kHlAc228},
  };
  for (const Decay& d : decays) {
    int k = 0;
    // K40 comes twice, once for each decay mode. A nonzero status is therefore accepted here, and
    // the key is stored only when the call returns 0.
    if (nuc.AddNuclide(d.Z, d.A, 0, 0.0, 0.0, 0.0, 0.0, &k) == 0) key[d.name] = k;
    Check(nuc.AddDecayMode(d.Z, d.A, d.mode, d.meta, 100.0, 0, 0, d.hl, 0.0, "", "", nullptr),
          d.name);
  }

  struct Line {
    const char* name;
    int Z, A, mode, meta, subtype;
    double Ev, Ee, I, Iu;
    bool key;
  };
  const Line lines[] = {
      {"Co60_1173", 27, 60, 1, 0, 1, 1173.2, 0.003, 99.85, 0.03, true},
      {"Co60_1332", 27, 60, 1, 0, 1, 1332.5, 0.004, 99.98, 0.0006, true},
      {"Cs137_662", 55, 137, 1, 0, 1, 661.657, 0.003, 85.1, 0.2, true},
      {"Cs137_KA1", 55, 137, 1, 0, 2, 32.194, 0.0, 3.64, 0.07, false},
      {"K40_1461", 19, 40, 3, 0, 1, 1460.82, 0.005, 10.66, 0.17, true},
      {"Am241_60", 95, 241, 5, 0, 1, 59.5409, 0.0001, 35.92, 0.17, true},
      {"Am241_26", 95, 241, 5, 0, 1, 26.3446, 0.0002, 2.27, 0.12, false},
      {"Tc99m_141", 43, 99, 8, 1, 1, 140.511, 0.001, 89.06, 0.24, true},
      {"Ac228_911", 89, 228, 1, 0, 1, 911.204, 0.004, 25.8, 0.4, true},
      {"Ac228_965", 89, 228, 1, 0, 1, 964.766, 0.010, 4.99, 0.09, false},
      {"Ac228_969", 89, 228, 1, 0, 1, 968.971, 0.017, 15.8, 0.3, false},
      {"Ac228_1459", 89, 228, 1, 0, 1, 1459.138, 0.013, 0.83, 0.03, false},
  };
  for (const Line& l : lines) {
    int id = 0;
    Check(nuc.AddRadiation(l.Z, l.A, l.mode, l.meta, l.subtype, l.Ev, l.Ee, l.I, l.Iu, 0.0, 0.0,
                           l.key, &id),
          l.name);
    // Ids are assigned by the store, so tests look them up here instead of relying on the order of
    // the table.
    line[l.name] = id;
  }
}
