#include "elements.h"

#include <cctype>
#include <cstring>

namespace {

// Symbols by Z, two characters and a zero byte; blanks pad one-letter symbols.
const char kSymbols[105][3] = {
    "**", "H ", "He", "Li", "Be", "B ", "C ", "N ", "O ", "F ",
    "Ne", "Na", "Mg", "Al", "Si", "P ", "S ", "Cl", "Ar", "K ",
    "Ca", "Sc", "Ti", "V ", "Cr", "Mn", "Fe", "Co", "Ni", "Cu",
    "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y ",
    "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In",
    "Sn", "Sb", "Te", "I ", "Xe", "Cs", "Ba", "La", "Ce", "Pr",
    "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm",
    "Yb", "Lu", "Hf", "Ta", "W ", "Re", "Os", "Ir", "Pt", "Au",
    "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac",
    "Th", "Pa", "U ", "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es",
    "Fm", "Md", "No", "Lr", "Rf",
};

// K alpha intensities (radiative rates), K alpha energies and K edges in keV,
// and atomic weights: values of the xraylib 4.0 data tables (Schoonjans et
// al., Spectrochim. Acta B 66 (2011) 776; energies after Deslattes et al.,
// edges after Bearden and Burr, rates after Scofield), intensities rounded
// to four decimals. Weights are the older two-decimal values, mass numbers
// of a long-lived isotope for the heaviest elements.
const double kKAlpha2Intensity[108] = {
    0, 0, 0, 0, 0,  // Z 0-4
    0.333, 0.334, 0.334, 0.3343, 0.3345,  // Z 5-9
    0.3341, 0.3336, 0.3334, 0.329, 0.3258,  // Z 10-14
    0.3222, 0.3162, 0.3106, 0.3042, 0.3011,  // Z 15-19
    0.2984, 0.2982, 0.298, 0.2978, 0.299,  // Z 20-24
    0.2978, 0.298, 0.2981, 0.2981, 0.2991,  // Z 25-29
    0.2986, 0.2979, 0.2965, 0.2953, 0.2939,  // Z 30-34
    0.2932, 0.2922, 0.2913, 0.2905, 0.2897,  // Z 35-39
    0.2891, 0.2886, 0.2882, 0.2877, 0.2873,  // Z 40-44
    0.287, 0.2867, 0.2865, 0.2864, 0.2862,  // Z 45-49
    0.2859, 0.2856, 0.2852, 0.2849, 0.2846,  // Z 50-54
    0.2842, 0.2839, 0.2842, 0.2844, 0.2847,  // Z 55-59
    0.2849, 0.2851, 0.2853, 0.2854, 0.2857,  // Z 60-64
    0.2861, 0.2864, 0.2867, 0.287, 0.2875,  // Z 65-69
    0.288, 0.2883, 0.2887, 0.289, 0.2892,  // Z 70-74
    0.2897, 0.2901, 0.2904, 0.2908, 0.2915,  // Z 75-79
    0.2918, 0.2923, 0.2927, 0.2932, 0.2937,  // Z 80-84
    0.2942, 0.2949, 0.2955, 0.296, 0.2966,  // Z 85-89
    0.297, 0.2978, 0.2986, 0.2995, 0.3003,  // Z 90-94
    0.3011, 0.3018, 0.3027, 0.3035, 0.3035,  // Z 95-99
    0.3035, 0.3035, 0.3035, 0.3035, 0.3035,  // Z 100-104
    0, 0, 0,  // Z 105-107
};

const double kKAlpha2Energy[108] = {
    0, 0, 0, 0, 0, 0.1833,  // Z 0-5
    0.2774, 0.3924, 0.5249, 0.6768, 0.8484, 1.041,  // Z 6-11
    1.2536, 1.4864, 1.7394, 2.0093, 2.3066, 2.6208,  // Z 12-17
    2.9553, 3.3111, 3.6881, 4.0861, 4.5049, 4.9446,  // Z 18-23
    5.4055, 5.8876, 6.3909, 6.9153, 7.4609, 8.0279,  // Z 24-29
    8.6158, 9.2248, 9.8553, 10.5081, 11.1816, 11.8777,  // Z 30-35
    12.5984, 13.3358, 14.0978, 14.8829, 15.6909, 16.5209,  // Z 36-41
    17.3744, 18.2508, 19.1503, 20.0738, 21.02, 21.9903,  // Z 42-47
    22.9842, 24.0019, 25.044, 26.1108, 27.2018, 28.3173,  // Z 48-53
    29.4607, 30.6252, 31.817, 33.034, 34.2788, 35.5502,  // Z 54-59
    36.8474, 38.1712, 39.5224, 40.9019, 42.3088, 43.7441,  // Z 60-65
    45.2079, 46.6999, 48.2212, 49.7727, 51.3541, 52.9652,  // Z 66-71
    54.6114, 56.2803, 57.981, 59.7177, 61.4858, 63.2869,  // Z 72-77
    65.1222, 66.9913, 68.8936, 70.8325, 72.8045, 74.8148,  // Z 78-83
    76.863, 78.948, 81.069, 83.231, 85.431, 87.675,  // Z 84-89
    89.957, 92.282, 94.654, 97.069, 99.525, 102.03,  // Z 90-95
    104.59, 107.185, 109.831, 112.531, 115.285, 119.088,  // Z 96-101
    120.953, 123.867, 126.302, 0, 0, 0,  // Z 102-107
};

const double kKAlpha1Intensity[108] = {
    0, 0, 0, 0, 0,  // Z 0-4
    0.667, 0.666, 0.666, 0.6657, 0.6655,  // Z 5-9
    0.6659, 0.6664, 0.6666, 0.658, 0.6472,  // Z 10-14
    0.6353, 0.6257, 0.6147, 0.6033, 0.5953,  // Z 15-19
    0.5899, 0.5881, 0.5869, 0.5858, 0.587,  // Z 20-24
    0.5842, 0.5836, 0.5829, 0.5825, 0.5828,  // Z 25-29
    0.581, 0.5789, 0.5758, 0.573, 0.5695,  // Z 30-34
    0.5658, 0.5639, 0.5609, 0.5581, 0.5555,  // Z 35-39
    0.5534, 0.5513, 0.5496, 0.5472, 0.5452,  // Z 40-44
    0.5436, 0.5423, 0.5411, 0.5387, 0.5368,  // Z 45-49
    0.5347, 0.5326, 0.5305, 0.5287, 0.5272,  // Z 50-54
    0.5253, 0.5238, 0.5222, 0.5208, 0.5196,  // Z 55-59
    0.5186, 0.5173, 0.5162, 0.5152, 0.5136,  // Z 60-64
    0.513, 0.5118, 0.5108, 0.5099, 0.5087,  // Z 65-69
    0.5076, 0.5062, 0.5049, 0.5038, 0.5024,  // Z 70-74
    0.501, 0.4996, 0.4985, 0.4974, 0.496,  // Z 75-79
    0.4946, 0.4934, 0.4919, 0.4903, 0.4889,  // Z 80-84
    0.4876, 0.4859, 0.4844, 0.4829, 0.4817,  // Z 85-89
    0.4805, 0.4791, 0.4778, 0.4763, 0.4749,  // Z 90-94
    0.4736, 0.4724, 0.4711, 0.4698, 0.4698,  // Z 95-99
    0.4698, 0.4698, 0.4698, 0.4698, 0.4698,  // Z 100-104
    0, 0, 0,  // Z 105-107
};

const double kKAlpha1Energy[108] = {
    0, 0, 0, 0, 0, 0.1833,  // Z 0-5
    0.2774, 0.3924, 0.5249, 0.6768, 0.8485, 1.041,  // Z 6-11
    1.2536, 1.4869, 1.74, 2.0102, 2.3078, 2.6224,  // Z 12-17
    2.9574, 3.3138, 3.6917, 4.0906, 4.5109, 4.9522,  // Z 18-23
    5.4147, 5.8987, 6.4039, 6.9303, 7.4781, 8.0478,  // Z 24-29
    8.6389, 9.2517, 9.8864, 10.5436, 11.222, 11.9238,  // Z 30-35
    12.6507, 13.3953, 14.165, 14.9584, 15.7753, 16.6151,  // Z 36-41
    17.4793, 18.3671, 19.2793, 20.2161, 21.177, 22.1629,  // Z 42-47
    23.1737, 24.2098, 25.2713, 26.359, 27.4724, 28.6123,  // Z 48-53
    29.7822, 30.9727, 32.1936, 33.4419, 34.7196, 36.0263,  // Z 54-59
    37.361, 38.7247, 40.118, 41.5421, 42.9963, 44.4817,  // Z 60-65
    45.9984, 47.5466, 49.1276, 50.7416, 52.3887, 54.0697,  // Z 66-71
    55.7901, 57.5353, 59.3182, 61.1411, 62.9999, 64.8958,  // Z 72-77
    66.831, 68.8062, 70.8184, 72.8729, 74.9693, 77.1073,  // Z 78-83
    79.29, 81.517, 83.787, 86.105, 88.471, 90.886,  // Z 84-89
    93.35, 95.863, 98.434, 101.059, 103.734, 106.472,  // Z 90-95
    109.271, 112.121, 115.032, 118.012, 121.058, 125.17,  // Z 96-101
    127.357, 130.611, 133.381, 0, 0, 0,  // Z 102-107
};

const double kKEdge[108] = {
    0, 0.0136, 0.0246, 0.0548, 0.1121, 0.188,  // Z 0-5
    0.2838, 0.4016, 0.532, 0.6854, 0.8701, 1.0721,  // Z 6-11
    1.305, 1.5596, 1.8389, 2.1455, 2.472, 2.8224,  // Z 12-17
    3.206, 3.6074, 4.0381, 4.4928, 4.9664, 5.4651,  // Z 18-23
    5.9892, 6.539, 7.112, 7.7089, 8.3328, 8.9789,  // Z 24-29
    9.6586, 10.3671, 11.1031, 11.8667, 12.6578, 13.4737,  // Z 30-35
    14.3256, 15.1997, 16.1046, 17.0384, 17.9976, 18.9856,  // Z 36-41
    19.9995, 21.044, 22.1172, 23.2199, 24.3503, 25.514,  // Z 42-47
    26.7112, 27.9399, 29.2001, 30.4912, 31.8138, 33.1694,  // Z 48-53
    34.5644, 35.9846, 37.4406, 38.9246, 40.443, 41.9906,  // Z 54-59
    43.5689, 45.184, 46.8342, 48.519, 50.2391, 51.9957,  // Z 60-65
    53.7885, 55.6177, 57.4855, 59.3896, 61.3323, 63.3138,  // Z 66-71
    65.3508, 67.4164, 69.525, 71.6764, 73.8708, 76.111,  // Z 72-77
    78.3948, 80.7249, 83.1023, 85.5304, 88.0045, 90.5259,  // Z 78-83
    93.1, 95.724, 98.397, 101.13, 103.915, 106.756,  // Z 84-89
    109.65, 112.596, 115.602, 118.669, 121.791, 124.982,  // Z 90-95
    128.241, 131.556, 134.939, 138.396, 141.926, 146.526,  // Z 96-101
    149.208, 152.97, 0, 0, 0, 0,  // Z 102-107
};

const double kAtomicWeight[106] = {
    0, 1.01, 4.0, 6.94, 9.01, 10.81, 12.01, 14.01,  // Z 0-7
    16.0, 19.0, 20.18, 23.0, 24.32, 26.97, 28.09, 30.98,  // Z 8-15
    32.07, 35.46, 39.94, 39.1, 40.08, 44.96, 47.9, 50.94,  // Z 16-23
    52.0, 54.94, 55.85, 58.93, 58.69, 63.54, 65.38, 69.72,  // Z 24-31
    72.59, 74.92, 78.96, 79.92, 83.8, 85.48, 87.62, 88.9,  // Z 32-39
    91.22, 92.91, 95.95, 99.0, 101.07, 102.91, 106.4, 107.88,  // Z 40-47
    112.41, 114.82, 118.69, 121.76, 127.6, 126.91, 131.3, 132.91,  // Z 48-55
    137.36, 138.92, 140.13, 140.92, 144.27, 147.0, 150.35, 152.0,  // Z 56-63
    157.26, 158.93, 162.51, 164.94, 167.27, 167.27, 173.04, 174.99,  // Z 64-71
    178.5, 180.95, 183.92, 186.2, 190.2, 192.2, 195.09, 197.2,  // Z 72-79
    200.61, 204.39, 207.21, 209.0, 209.0, 210.0, 222.0, 223.0,  // Z 80-87
    226.02, 227.0, 232.0, 231.04, 238.07, 237.0, 239.1, 243.0,  // Z 88-95
    247.0, 249.0, 251.0, 254.0, 253.0, 256.0, 254.0, 257.0,  // Z 96-103
    0, 0,  // Z 104-105
};

}  // namespace

extern "C" const char* const ElemNames[108] = {
    "", "Hydrogen", "Helium", "Lithium", "Beryllium", "Boron",
    "Carbon", "Nitrogen", "Oxygen", "Fluorine", "Neon", "Sodium",
    "Magnesium", "Aluminium", "Silicon", "Phosphorus", "Sulphur", "Chlorine",
    "Argon", "Potassium", "Calcium", "Scandium", "Titanium", "Vanadium",
    "Chromium", "Manganese", "Iron", "Cobalt", "Nickel", "Copper",
    "Zinc", "Gallium", "Germanium", "Arsenic", "Selenium", "Bromine",
    "Krypton", "Rubidium", "Strontium", "Yttrium", "Zirconium", "Niobium",
    "Molybdenum", "Technetium", "Ruthenium", "Rhodium", "Palladium", "Silver",
    "Cadmium", "Indium", "Tin", "Antimony", "Tellurium", "Iodine",
    "Xenon", "Caesium", "Barium", "Lanthanum", "Cerium", "Praseodymium",
    "Neodymium", "Promethium", "Samarium", "Europium", "Gadolinium", "Terbium",
    "Dysprosium", "Holmium", "Erbium", "Thulium", "Ytterbium", "Lutetium",
    "Hafnium", "Tantalum", "Tungsten", "Rhenium", "Osmium", "Iridium",
    "Platinum", "Gold", "Mercury", "Thallium", "Lead", "Bismuth",
    "Polonium", "Astatine", "Radon", "Francium", "Radium", "Actinium",
    "Thorium", "Protactinium", "Uranium", "Neptunium", "Plutonium", "Americium",
    "Curium", "Berkelium", "Californium", "Einsteinium", "Fermium", "Mendelevium",
    "Nobelium", "Lawrencium", "Rutherfordium",
    nullptr, nullptr, nullptr,
};

const char* getChemicalSymbol(int z) {
  if (z < 0 || z > 104) return kSymbols[0];
  return kSymbols[z];
}

const char* getElemNames(int z) {
  if (z < 0 || z > 104) return ElemNames[0];
  return ElemNames[z];
}

double getXrayEdgeK(int z) {
  if (z < 0 || z > 103) return -1.0;
  return kKEdge[z];
}

double getXrayKAlphaLine(int z) {
  if (z < 0 || z > 103) return -1.0;
  const double i1 = kKAlpha1Intensity[z];
  const double i2 = kKAlpha2Intensity[z];
  if (!(i1 + i2 > 0.0)) return -1.0;
  return (i1 * kKAlpha1Energy[z] + i2 * kKAlpha2Energy[z]) / (i1 + i2);
}

int getAtomicNumber(const char* symbol) {
  if (symbol == nullptr || symbol[0] == '\0') return -1;
  char key[3];
  key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(symbol[0])));
  key[1] = symbol[1] == '\0' ? ' '
                             : static_cast<char>(std::tolower(static_cast<unsigned char>(symbol[1])));
  key[2] = '\0';
  for (int z = 1; z <= 104; ++z) {
    if (std::memcmp(kSymbols[z], key, 3) == 0) return z;
  }
  return -1;
}

double getAtomicWeight(int z) {
  if (z < 1 || z > 105) return 0.0;
  return kAtomicWeight[z];
}

bool decodeNuclide(std::string text, std::string* name, int* z, int* a) {
  std::string symbol;
  long long mass = 0;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isalpha(c) && symbol.empty()) {
      symbol.push_back(static_cast<char>(std::toupper(c)));
      if (i + 1 < n && std::isalpha(static_cast<unsigned char>(text[i + 1]))) {
        symbol.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1]))));
        i += 2;
      } else {
        i += 1;
      }
    } else if (std::isdigit(c) && mass == 0) {
      // A run of digits that would overflow an int is clamped: no nuclide
      // has such a mass, and the caller still learns that a number was read.
      while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
        if (mass < 1000000000) mass = mass * 10 + (text[i] - '0');
        ++i;
      }
    } else {
      ++i;
    }
  }
  const int atomic = symbol.empty() ? -1 : getAtomicNumber(symbol.c_str());
  if (z) *z = atomic;
  if (name && atomic != -1) *name = ElemNames[atomic];
  if (a) *a = static_cast<int>(mass);
  return mass > 0 || atomic != -1;
}

bool decodeChemicalNotation(std::string text) {
  // Runs of letters and digits; nothing is kept from them.
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isalpha(c)) {
      while (i < n && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
    } else if (std::isdigit(c)) {
      while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    } else {
      ++i;
    }
  }
  return true;
}

std::string isomerMark(int state) {
  if (state <= 0) return std::string();
  return state == 1 ? std::string("m") : "m" + std::to_string(state);
}
