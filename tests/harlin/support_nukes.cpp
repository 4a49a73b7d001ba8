/*
 * Fills a small nuclear library from fixed tables, in the order library, version, elements,
 * nuclides with their decay modes, then radiations. The tables are tied together by numbers: a
 * decay names its element by z, and a line names its decay by z, a, mode and meta. A new entry
 * therefore needs its row in the earlier tables too.
 */
#include <stdexcept>
#include <string>

#include "JNUC.h"
#include "nukes_fixture.h"

namespace {
// Throws at the first non-zero status and names the row, so that no test runs on a half-built
// library.
void check(int status, const std::string& what) {
  if (status != 0) throw std::runtime_error("nukes fixture: " + what + " " + std::to_string(status));
}
}  // namespace

NukesFixture::NukesFixture() {
  check(JNUCAddNUC(&nuc), "library");
  check(JNUCSetVersion(nuc, "0.5.95"), "version");
  struct El { int z; const char* symbol; const char* name; };
  for (const El& e : {El{1, "H", "Hydrogen"}, El{11, "Na", "Sodium"}, El{27, "Co", "Cobalt"},
                      El{55, "Cs", "Caesium"}, El{95, "Am", "Americium"}, El{77, "Ir", "Iridium"}})
    check(JNUCAddElement(nuc, e.z, e.symbol, e.name, nullptr), e.symbol);

  // Half-lives are in seconds beside their text: 12.32 years of 31557600 s make about 3.888e8.
  struct Dec { int z, a, mode, meta; double hl, hlu; const char* text; };
  const Dec decays[] = {
      {1, 3, 1, 0, kHlH3, 2.0e5, "12.32 Y 2"},
      {11, 22, 3, 0, 8.2108e7, 3.0e4, "2.6019 Y 4"},
      {27, 60, 1, 0, kHlCo60, 3.0e4, "5.2714 Y 5"},
      {55, 137, 1, 0, kHlCs137, 2.0e6, "30.08 Y 9"},
      // A half-life text holding placeholders of the label formatter.
      {95, 241, 5, 0, kHlAm241, 2.0e7, "432.6 Y %h%s"},
      {77, 192, 8, 2, 7.6e9, 0.0, "241 Y 9"},
  };
  for (const Dec& d : decays) {
    JNUCAddNuclide(nuc, d.z, d.a, 0, 0.0, 0.0, 0.0, 0.0, nullptr);
    check(JNUCAddDecayMode(nuc, d.z, d.a, d.mode, d.meta, 100.0, 0, 0, d.hl, d.hlu, d.text, "", nullptr),
          "decay");
  }
  struct Line { const char* name; int z, a, mode, meta, type; double e, eu, i, iu; int key; };
  const Line lines[] = {
      {"H3_18", 1, 3, 1, 0, 1, 18.6, 0.0, 100.0, 0.0, 1},
      {"Na22_511", 11, 22, 3, 0, 8, 510.999, 0.0, 180.7, 0.2, 0},
      {"Co60_1173", 27, 60, 1, 0, 1, 1173.228, 0.003, 99.85, 0.03, 1},
      {"Co60_1332", 27, 60, 1, 0, 1, 1332.492, 0.004, 99.9826, 0.0006, 1},
      {"Cs137_662", 55, 137, 1, 0, 1, 661.657, 0.003, 85.1, 0.2, 1},
      {"Cs137_KA1", 55, 137, 1, 0, 2, 32.194, 0.0, 3.64, 0.07, 0},
      {"Am241_60", 95, 241, 5, 0, 1, 59.5409, 0.0001, 35.92, 0.17, 1},
      {"Ir192m2_155", 77, 192, 8, 2, 1, 155.0, 0.1, 10.0, 0.5, 0},
  };
  for (const Line& l : lines) {
    int id = 0;
    check(JNUCAddRadiation(nuc, l.z, l.a, l.mode, l.meta, l.type, l.e, l.eu, l.i, l.iu, 0.0, 0.0, l.key, &id),
          l.name);
    // The library hands out the key, so tests look a line up by name instead of relying on a
    // number.
    line[l.name] = id;
  }
}

// The fixture owns the library; its copying is disabled because two copies would delete the same
// one.
NukesFixture::~NukesFixture() { JNUCDelNUC(&nuc); }
