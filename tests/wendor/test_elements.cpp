/*
 * Checks the element table and the text lookups built on it. Chosen rows are compared value by
 * value, and then all elements from 1 to 103 are tested against physical trends, which catches a
 * slip in a row that is not listed. The lookup tests feed symbols, names and nuclide texts and
 * check the answer together with the outputs left untouched. The getters disagree on purpose-built
 * bad input: energies answer -1, weights 0 and names an empty string or null.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "elements.h"

namespace {

struct ElementRow {
  int z;
  const char* symbol;
  const char* name;
  // Energies are in keV. Zero intensities mean that the element has no K alpha line in the table.
  double kAlpha2Energy, kAlpha1Energy, kAlpha2Intensity, kAlpha1Intensity;
  double edge, weight;
};

// Rows that the element table must reproduce exactly.
TEST(ElementTable, ReferenceRows) {
  const ElementRow rows[] = {
      {1, "H ", "Hydrogen", 0, 0, 0, 0, 0.0136, 1.01},
      {26, "Fe", "Iron", 6.3909, 6.4039, 0.298, 0.5836, 7.112, 55.85},
      {32, "Ge", "Germanium", 9.8553, 9.8864, 0.2965, 0.5758, 11.1031, 72.59},
      {53, "I ", "Iodine", 28.3173, 28.6123, 0.2849, 0.5287, 33.1694, 126.91},
      {82, "Pb", "Lead", 72.8045, 74.9693, 0.2927, 0.4919, 88.0045, 207.21},
      {92, "U ", "Uranium", 94.654, 98.434, 0.2986, 0.4778, 115.602, 238.07},
  };
  for (const ElementRow& r : rows) {
    SCOPED_TRACE(r.z);
    // Three bytes cover both characters and the terminator, so the blank that pads a symbol such
    // as "H " is checked too.
    EXPECT_EQ(std::memcmp(getChemicalSymbol(r.z), r.symbol, 3), 0);
    EXPECT_STREQ(getElemNames(r.z), r.name);
    EXPECT_DOUBLE_EQ(getXrayEdgeK(r.z), r.edge);
    EXPECT_DOUBLE_EQ(getAtomicWeight(r.z), r.weight);
    const double sum = r.kAlpha1Intensity + r.kAlpha2Intensity;
    // The line is the mean of both components weighted by intensity. For iron, (0.5836 * 6.4039 +
    // 0.298 * 6.3909) / 0.8816 = 6.3995.
    const double expected =
        sum > 0 ? (r.kAlpha1Intensity * r.kAlpha1Energy + r.kAlpha2Intensity * r.kAlpha2Energy) / sum
                : -1.0;
    EXPECT_NEAR(getXrayKAlphaLine(r.z), expected, 1e-12);
  }
  EXPECT_NEAR(getXrayKAlphaLine(26), 6.3995, 5e-5);
  EXPECT_DOUBLE_EQ(getXrayEdgeK(103), 152.97);
  EXPECT_DOUBLE_EQ(getAtomicWeight(47), 107.88);
  EXPECT_DOUBLE_EQ(getAtomicWeight(95), 243.0);
  EXPECT_DOUBLE_EQ(getAtomicWeight(103), 257.0);
}

TEST(ElementTable, OutOfRangeAnswers) {
  EXPECT_EQ(getXrayEdgeK(104), -1.0);
  EXPECT_EQ(getXrayEdgeK(-1), -1.0);
  EXPECT_EQ(getXrayKAlphaLine(1), -1.0);
  EXPECT_EQ(getXrayKAlphaLine(4), -1.0);
  EXPECT_EQ(getXrayKAlphaLine(104), -1.0);
  EXPECT_EQ(getXrayKAlphaLine(-3), -1.0);
  for (int z : {0, 104, 105, 106, -1}) EXPECT_EQ(getAtomicWeight(z), 0.0) << z;
  EXPECT_STREQ(getChemicalSymbol(0), "**");
  EXPECT_STREQ(getElemNames(0), "");
  // The names reach one element further than the weights and energies, which stop at 103; the null
  // entry at 105 follows them.
  EXPECT_STREQ(getElemNames(104), "Rutherfordium");
  EXPECT_EQ(ElemNames[105], nullptr);
}

// Every row, checked by physics rather than by value.
TEST(ElementTable, InvariantsOverAllElements) {
  double previousAlpha = 0.0;
  double previousEdge = 0.0;
  double previousWeight = 0.0;
  for (int z = 1; z <= 103; ++z) {
    SCOPED_TRACE(z);
    const double edge = getXrayEdgeK(z);
    EXPECT_GT(edge, previousEdge);
    previousEdge = edge;
    const double weight = getAtomicWeight(z);
    EXPECT_GT(weight, 0.0);
    // Weights rise with Z apart from the few known inversions (Ar/K, Co/Ni,
    // Te/I, Th/Pa and some of the mass numbers of the heaviest elements).
    EXPECT_GT(weight, previousWeight - 4.0);
    previousWeight = weight;
    const double alpha = getXrayKAlphaLine(z);
    // The first four elements have no line, and skipping them leaves previousAlpha at 0 for the
    // comparison at z = 5.
    if (z < 5) {
      EXPECT_EQ(alpha, -1.0);
      continue;
    }
    EXPECT_GT(alpha, previousAlpha);
    // The line comes from an electron falling into the K shell from a higher one, so it carries
    // less energy than the edge.
    EXPECT_LT(alpha, edge);
    // Moseley: K alpha is close to 10.2 eV (Z - 1)^2 over the whole table.
    const double moseley = 0.0102 * (z - 1) * (z - 1);
    // For iron the estimate is 0.0102 * 625 = 6.375 against 6.3995; for uranium it is 84.5 against
    // 97.0, hence the wide band.
    EXPECT_NEAR(alpha / moseley, 1.0, 0.35);
    previousAlpha = alpha;
    // Symbol and name round trip.
    EXPECT_EQ(getAtomicNumber(getChemicalSymbol(z)), z);
    // Must stop the test on null, because strlen below would read through the pointer.
    ASSERT_NE(getElemNames(z), nullptr);
    EXPECT_GT(std::strlen(getElemNames(z)), 2u);
  }
}

TEST(ElementTable, BritishSpellings) {
  EXPECT_STREQ(getElemNames(13), "Aluminium");
  EXPECT_STREQ(getElemNames(16), "Sulphur");
  EXPECT_STREQ(getElemNames(55), "Caesium");
  EXPECT_STREQ(getElemNames(1), "Hydrogen");
}

TEST(ElementLookup, AtomicNumberFromSymbolText) {
  const std::pair<const char*, int> cases[] = {
      {"CO", 27}, {"Cobalt", 27}, {"co", 27}, {"C", 6}, {"C1", -1}, {"Rf", 104},
      {"Db", -1}, {"", -1},       {"h", 1},   {"U", 92}, {"Xx", -1},
  };
  // Case does not matter, and a one-letter symbol is found without its padding blank. A digit
  // after the letter, as in "C1", is refused.
  for (const auto& c : cases) EXPECT_EQ(getAtomicNumber(c.first), c.second) << c.first;
  EXPECT_EQ(getAtomicNumber(nullptr), -1);
}

TEST(ElementLookup, DecodeNuclide) {
  struct Case {
    const char* text;
    int z, a;
    bool ok;
    const char* name;
  };
  const Case cases[] = {
      {"Co-60", 27, 60, true, "Cobalt"}, {"60Co", 27, 60, true, "Cobalt"},
      {"co60", 27, 60, true, "Cobalt"},  {"Co60m", 27, 60, true, "Cobalt"},
      {"Tc99m", 43, 99, true, "Technetium"}, {"I131", 53, 131, true, "Iodine"},
      {"X-12", -1, 12, true, "keep"},    {"Xx", -1, 0, false, "keep"},
      {"", -1, 0, false, "keep"},        {"Cs-137", 55, 137, true, "Caesium"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The starting values show which outputs are written: z and a are set even on failure, the
    // name only when the element is known.
    std::string name = "keep";
    int z = 99, a = 99;
    // Success does not depend on a known element: "X-12" returns true with z = -1 and a = 12,
    // while "Xx" has no digits and returns false.
    EXPECT_EQ(decodeNuclide(c.text, &name, &z, &a), c.ok);
    EXPECT_EQ(z, c.z);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(name, c.name);
  }
  // Optional outputs and a digit run too long for an int.
  EXPECT_TRUE(decodeNuclide("Am-241", nullptr, nullptr, nullptr));
  int a = 0;
  EXPECT_TRUE(decodeNuclide("Co99999999999999999999", nullptr, nullptr, &a));
  EXPECT_GT(a, 0);
  EXPECT_TRUE(decodeChemicalNotation("H2O"));
  EXPECT_TRUE(decodeChemicalNotation(""));
}

}  // namespace
