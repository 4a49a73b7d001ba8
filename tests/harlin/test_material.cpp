/*
 * Checks shape volumes and areas and the copying of a geometry, then how a composition text turns
 * into elements with mass fractions and atom counts. Geometry results are compared with closed
 * formulas. Material tests feed text to setComposition and read back both the normalised text and
 * the element list, since the two must agree. Expected fractions are computed from the element
 * table through w, and fractionOf and countOf look elements up by atomic number, so those checks
 * do not depend on list order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "CGeometry.h"
#include "CMaterial.h"
#include "elements.h"

namespace {

constexpr double kPi = 3.141592653589793;

// area0 is the whole surface, area1 and area2 the faces for the other two codes. For the cone r3
// h4 the slant is 5: whole 3 x (3 + 5) pi = 24 pi, base 9 pi, half the side 15 pi / 2 = 7.5 pi.
// For the box 3x1x2 they are 22, 3 x 2 = 6 and 1 x 2 = 2.
TEST(Geometry, VolumesAndAreasByOrientation) {
  struct Case {
    const char* what;
    Shape* shape;
    double volume, area0, area1, area2;
  } cases[] = {
      {"cylinder r2 h1", new Cylinder(2, 1), 4 * kPi, 12 * kPi, 4 * kPi, 2 * kPi},
      {"box 3x1x2", new Cube(3, 1, 2), 6, 22, 6, 2},
      {"cone r3 h4", new Cone(3, 4), 12 * kPi, 24 * kPi, 9 * kPi, 7.5 * kPi},
      {"sphere r2", new Sphere(2), 32.0 / 3.0 * kPi, 16 * kPi, 8 * kPi, 8 * kPi},
  };
  for (const Case& c : cases) {
    CGeometry g(c.shape);
    EXPECT_NEAR(g.getVolume(), c.volume, 1e-12) << c.what;
    EXPECT_NEAR(g.getSurface(0), c.area0, 1e-12) << c.what;
    EXPECT_NEAR(g.getSurface(1), c.area1, 1e-12) << c.what;
    EXPECT_NEAR(g.getSurface(2), c.area2, 1e-12) << c.what;
  }
  // Codes outside 0..2: cylinder and cone take 0, box and sphere take 1.
  EXPECT_NEAR(Cylinder(2, 1).area(7), 12 * kPi, 1e-12);
  EXPECT_NEAR(Cone(3, 4).area(-1), 24 * kPi, 1e-12);
  EXPECT_NEAR(Cube(3, 1, 2).area(5), 6, 1e-12);
  EXPECT_NEAR(Sphere(2).area(3), 8 * kPi, 1e-12);
  // A box reports radius 0, and its height is the third constructor argument.
  EXPECT_EQ(Cube(3, 1, 2).getRadius(), 0.0);
  EXPECT_EQ(Cube(3, 1, 2).getHeight(), 2.0);
  EXPECT_EQ(Sphere(2).getShapeType(), 1);
  EXPECT_EQ(Cone(1, 1).getShapeType(), 3);
}

TEST(Geometry, OwnsItsShape) {
  CGeometry empty;
  EXPECT_EQ(empty.getVolume(), 0.0);
  EXPECT_EQ(empty.getSurface(0), 0.0);

  CGeometry g;
  g.setCylinderShape(2, 1);
  g.setXYZrelToDetector(xyz{1, 2, 3});
  g.setSolidAngle(0.5);
  {
    // The inner scope destroys both copies before g is read again, so a shape shared between them
    // would leave g with a dangling pointer.
    CGeometry copy(g);
    EXPECT_NE(copy.getShape(), g.getShape());
    EXPECT_EQ(copy.getShape()->getShapeType(), 2);
    CGeometry assigned;
    // The target already holds a sphere, so the assignment has to replace a shape and not merely
    // fill an empty geometry.
    assigned.setSphereShape(1);
    assigned = g;
    EXPECT_NEAR(assigned.getVolume(), 4 * kPi, 1e-12);
    EXPECT_EQ(assigned.getXYZrelToDetector().z, 3.0);
  }
  EXPECT_NEAR(g.getVolume(), 4 * kPi, 1e-12);  // copies gone, shape intact
  // Self-assignment through a reference: an operator that freed its own shape before cloning the
  // source would lose the cylinder here.
  CGeometry& alias = g;
  g = alias;
  ASSERT_NE(g.getShape(), nullptr);
  EXPECT_NEAR(g.getSurface(1), 4 * kPi, 1e-12);
  EXPECT_EQ(g.getSolidAngle(), 0.5);
  g.setCubeShape(1, 2, 3);
  EXPECT_EQ(g.getVolume(), 6.0);
}

double w(int z) { return getAtomicWeight(z); }

TEST(Material, WaterMassFractionsFromTheElementTable) {
  CMaterial m;
  ASSERT_TRUE(m.setComposition(QStringLiteral("H2O")));
  EXPECT_EQ(m.getComposition(), QStringLiteral("H2O 100%"));
  const auto& e = m.getCompound().elements;
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].atomicNumber, 1);
  EXPECT_EQ(e[1].atomicNumber, 8);
  const double total = 2 * w(1) + w(8);
  EXPECT_NEAR(e[0].massFraction, 2 * w(1) / total, 1e-12);
  EXPECT_NEAR(e[1].massFraction, w(8) / total, 1e-12);
  EXPECT_DOUBLE_EQ(e[0].atomCount, 2.0);
  EXPECT_DOUBLE_EQ(e[1].atomCount, 1.0);
  // With the table's 1.01 and 16.0.
  EXPECT_NEAR(e[0].massFraction, 0.112098, 5e-7);
}

// A single line is normalised to 100 % whatever it states, so 40 % becomes 100 %. With several
// lines each needs a non-zero number; one bad line refuses the whole text. Blank lines and
// carriage returns vanish, but a blank before the percent sign survives.
TEST(Material, GrammarCases) {
  struct Case {
    const char* text;
    bool taken;
    const char* normalForm;
  } cases[] = {
      {"NaCl 40%", true, "NaCl 100%"},
      {"H2O 100", true, "H2O 100%"},
      {"H2O 50%\nNaCl 50%", true, "H2O 50%\nNaCl 50%"},
      {"H2O 50\r\n\r\nNaCl 50", true, "H2O 50%\nNaCl 50%"},
      {"H2O 50%\nNaCl", false, nullptr},
      {"H2O 0%\nNaCl 100%", false, nullptr},
      {"H2O 50%\nNaCl abc", false, nullptr},
      {" H2O", false, nullptr},
      {"Qq", false, nullptr},
      {"H2O 50 \nNaCl 50%", true, "H2O 50 %\nNaCl 50%"},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    CMaterial m;
    // Starting from carbon makes a refusal visible: the old text and its single element must both
    // still be there afterwards.
    ASSERT_TRUE(m.setComposition(QStringLiteral("C")));
    EXPECT_EQ(m.setComposition(QString::fromLatin1(c.text)), c.taken) << c.text;
    if (c.taken) {
      EXPECT_EQ(m.getComposition(), QString::fromLatin1(c.normalForm)) << c.text;
    } else {
      EXPECT_EQ(m.getComposition(), QStringLiteral("C 100%")) << c.text;
      ASSERT_EQ(m.getCompound().elements.size(), 1u) << c.text;
    }
  }
}

// An absent element gives 0, so a missing symbol shows up as a failed comparison in the caller.
double fractionOf(const CMaterial& m, int z) {
  for (const stElement& e : m.getCompound().elements)
    if (e.atomicNumber == z) return e.massFraction;
  return 0.0;
}

double countOf(const CMaterial& m, int z) {
  for (const stElement& e : m.getCompound().elements)
    if (e.atomicNumber == z) return e.atomCount;
  return 0.0;
}

TEST(Material, FractionsCountsAndSkippedCharacters) {
  CMaterial mix;
  ASSERT_TRUE(mix.setComposition(QStringLiteral("H2O 50%\nNaCl 50%")));
  EXPECT_EQ(mix.getCompound().elements.size(), 4u);
  double sum = 0;
  for (const stElement& e : mix.getCompound().elements) sum += e.massFraction;
  EXPECT_NEAR(sum, 1.0, 1e-12);
  // Sodium's share is the line's 50 % times its weight share within NaCl.
  EXPECT_NEAR(fractionOf(mix, 11), 0.5 * w(11) / (w(11) + w(17)), 1e-12);
  EXPECT_EQ(mix.getCompound().lines.size(), 2);

  CMaterial sugar;
  ASSERT_TRUE(sugar.setComposition(QStringLiteral("C12H22O11")));
  EXPECT_DOUBLE_EQ(countOf(sugar, 6), 12.0);
  EXPECT_DOUBLE_EQ(countOf(sugar, 1), 22.0);
  EXPECT_NEAR(fractionOf(sugar, 6), 12 * w(6) / (12 * w(6) + 22 * w(1) + 11 * w(8)), 1e-12);

  CMaterial half;
  ASSERT_TRUE(half.setComposition(QStringLiteral("C2.5O")));
  EXPECT_DOUBLE_EQ(countOf(half, 6), 2.5);

  CMaterial lower;
  ASSERT_TRUE(lower.setComposition(QStringLiteral("h2o")));
  EXPECT_DOUBLE_EQ(countOf(lower, 1), 2.0);
  EXPECT_DOUBLE_EQ(countOf(lower, 8), 1.0);

  // Brackets and the digit after them are skipped: (OH)2 counts O and H once.
  CMaterial hydroxide;
  ASSERT_TRUE(hydroxide.setComposition(QStringLiteral("Ca(OH)2")));
  EXPECT_DOUBLE_EQ(countOf(hydroxide, 8), 1.0);
  EXPECT_DOUBLE_EQ(countOf(hydroxide, 1), 1.0);
  EXPECT_NEAR(fractionOf(hydroxide, 20), w(20) / (w(20) + w(8) + w(1)), 1e-12);

  // A non-ASCII byte starts no symbol.
  CMaterial accented;
  // The two escaped bytes are one accented letter in UTF-8. The second escape ends at O only
  // because O is no hex digit; a letter from A to F there would be read into it.
  ASSERT_TRUE(accented.setComposition(QString::fromUtf8("H\xc3\xa9O")));
  EXPECT_EQ(accented.getCompound().elements.size(), 2u);

  CMaterial copy = hydroxide;
  EXPECT_EQ(copy.getComposition(), hydroxide.getComposition());
  EXPECT_TRUE(CMaterial::parseElementalComposition("anything"));
  double mf[CMaterial::kElementSlots] = {}, ac[CMaterial::kElementSlots] = {};
  // Brackets alone yield no element, and a formula without elements is refused.
  EXPECT_FALSE(CMaterial::decodeFormula(QStringLiteral("()"), 1.0, mf, ac));
}

}  // namespace
