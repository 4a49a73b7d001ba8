// Stand-in for Wendor's element table while the document library is built
// without it: symbols of Z = 1..104, weights of the elements the detector
// crystals and the usual sample matrices need.
#include <cctype>
#include <cstring>
#include <string>

namespace {
// The index is the atomic number, and slot 0 holds the "**" placeholder. Each entry is exactly two
// characters, one-letter symbols being padded with a blank; getAtomicNumber compares whole entries
// and depends on that padding.
const char* const kSymbols[105] = {
    "**", "H ", "He", "Li", "Be", "B ", "C ", "N ", "O ", "F ", "Ne", "Na", "Mg", "Al", "Si", "P ", "S ",
    "Cl", "Ar", "K ", "Ca", "Sc", "Ti", "V ", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As",
    "Se", "Br", "Kr", "Rb", "Sr", "Y ", "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn",
    "Sb", "Te", "I ", "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho",
    "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W ", "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po",
    "At", "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U ", "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md",
    "No", "Lr", "Rf"};

// Elements missing from the switch give 0.0, so a zero means "no weight held here": Z = 2 is a
// valid element yet yields 0.0.
double weightOf(int z) {
  switch (z) {
    case 1: return 1.01;
    case 5: return 10.82;
    case 6: return 12.01;
    case 7: return 14.01;
    case 8: return 16.0;
    case 9: return 19.0;
    case 11: return 22.99;
    case 12: return 24.32;
    case 13: return 26.98;
    case 14: return 28.09;
    case 15: return 30.98;
    case 16: return 32.07;
    case 17: return 35.46;
    case 19: return 39.10;
    case 20: return 40.08;
    case 26: return 55.85;
    case 29: return 63.54;
    case 30: return 65.38;
    case 32: return 72.59;
    case 35: return 79.92;
    case 38: return 87.63;
    case 39: return 88.92;
    case 48: return 112.41;
    case 52: return 127.61;
    case 53: return 126.91;
    case 55: return 132.91;
    case 57: return 138.92;
    case 58: return 140.13;
    case 63: return 152.0;
    case 64: return 157.26;
    case 74: return 183.86;
    case 81: return 204.39;
    case 82: return 207.21;
    case 83: return 209.0;
    case 92: return 238.07;
    default: return 0.0;
  }
}
}  // namespace

// Never returns null: a number outside 0..104 gives the "**" entry. The text is static, so callers
// must not free it.
const char* getChemicalSymbol(int z) { return (z >= 0 && z <= 104) ? kSymbols[z] : kSymbols[0]; }

int getAtomicNumber(char const* symbol) {
  if (!symbol || !symbol[0]) return -1;
  // Builds the key in table form, whatever the case of the input: "na" becomes "Na" and "h"
  // becomes "H ". The casts matter because toupper and tolower are undefined for negative char
  // values.
  char key[3] = {static_cast<char>(std::toupper(static_cast<unsigned char>(symbol[0]))), ' ', '\0'};
  if (symbol[1]) key[1] = static_cast<char>(std::tolower(static_cast<unsigned char>(symbol[1])));
  // Starts at 1 so that the placeholder is never taken for an element. Only two characters reach
  // the key, so "Fe2" also finds 26.
  for (int z = 1; z <= 104; ++z)
    if (std::strcmp(kSymbols[z], key) == 0) return z;
  return -1;
}

double getAtomicWeight(int z) { return (z >= 1 && z <= 105) ? weightOf(z) : 0.0; }

bool decodeChemicalNotation(std::string) { return true; }
