// Combination of line results into a nuclide result.
#include <gtest/gtest.h>

#include <cmath>

#include "CNuclideResults.h"

namespace {
// Intensity is fixed at 50 with no uncertainty, so the lines of a test differ only in what the
// arguments set.
stNuclideLineResults line(double a, double ua, bool keyLine = false, int type = 1) {
  stNuclideLineResults l;
  l.radiationType = type;
  l.analytical = true;
  l.keyLine = keyLine;
  l.activity = {a, ua};
  l.intensity = {50.0, 0.0};
  return l;
}

// Keeps the order of the list, so lines[i] in a test is the i-th line passed in.
CNuclideResults nuclide(std::initializer_list<stNuclideLineResults> lines) {
  CNuclideResults r(QStringLiteral("Co-60"), true, false);
  r.lines.assign(lines.begin(), lines.end());
  return r;
}

// Code -9 is the mark that OutlierTest expects on a rejected line and on no accepted one.
bool tagged(const stNuclideLineResults& l) {
  for (int c : l.warningCodes)
    if (c == -9) return true;
  return false;
}
}  // namespace

TEST(NuclideResults, WeightedMeanOfTwoLines) {
  CNuclideResults r = nuclide({line(100, 10), line(130, 10)});
  // With first argument 0 each line weighs 1/u^2: (100/100 + 130/100) / 0.02 = 115, and u =
  // 1/sqrt(0.02) = 7.07. The scatter of the lines does not widen u here, while argument 2 in
  // OutlierTest widens it for the same pair.
  ASSERT_TRUE(r.bCalculateNuclide(0, 0, 0.0));
  EXPECT_NEAR(r.activity.value, 115.0, 1e-9);
  EXPECT_NEAR(r.activity.uncertainty, 7.0710678, 1e-6);
  EXPECT_EQ(r.decayTime, -1.0);  // years 0 leaves no decay time

  // An uncertainty of 0 cannot give a weight 1/u^2. The call still succeeds and leaves a zero
  // activity.
  CNuclideResults none = nuclide({line(100, 0), line(130, 0)});
  ASSERT_TRUE(none.bCalculateNuclide(0, 0, 0.0));
  EXPECT_EQ(none.activity.value, 0.0);
  EXPECT_EQ(none.activity.uncertainty, 0.0);

  CNuclideResults single = nuclide({line(42, 3)});
  ASSERT_TRUE(single.bCalculateNuclide(2, 0, 0.0));
  EXPECT_EQ(single.activity.value, 42.0);
  EXPECT_FALSE(CNuclideResults().bCalculateNuclide(0, 0, 0.0));
}

TEST(NuclideResults, OutlierTest) {
  // 100, 102 and 160 (each +- 5): the third is rejected, the mean of the
  // other two is 101 +- 5/sqrt(2) with chi^2 = 0.04.
  CNuclideResults r = nuclide({line(100, 5), line(102, 5), line(160, 5)});
  // The chi^2 is averaged over the number of lines, not over one less: (1/25 + 1/25) / 2 = 0.04.
  // Being below 1 it does not narrow the uncertainty, which stays 3.54.
  ASSERT_TRUE(r.bCalculateNuclide(2, 0, 0.0));
  EXPECT_FALSE(tagged(r.lines[0]));
  EXPECT_FALSE(tagged(r.lines[1]));
  EXPECT_TRUE(tagged(r.lines[2]));
  EXPECT_NEAR(r.activity.value, 101.0, 1e-9);
  EXPECT_NEAR(r.activity.uncertainty, 3.5355339, 1e-6);

  // Two clearly different lines: the lower one.
  CNuclideResults two = nuclide({line(200, 1), line(100, 1)});
  ASSERT_TRUE(two.bCalculateNuclide(2, 0, 0.0));
  EXPECT_EQ(two.activity.value, 100.0);

  // A key line weighs five times: (5*100 + 110)/6, u = sqrt(0.26)/0.06.
  CNuclideResults keyed = nuclide({line(100, 10, true), line(110, 10)});
  // Weights are 5/100 = 0.05 and 1/100 = 0.01, sum 0.06. The uncertainties are propagated through
  // them, sqrt(0.05^2*100 + 0.01^2*100) = sqrt(0.26), because 1/sqrt(0.06) would count the factor
  // five as real precision.
  ASSERT_TRUE(keyed.bCalculateNuclide(2, 0, 0.0));
  EXPECT_NEAR(keyed.activity.value, 610.0 / 6.0, 1e-9);
  EXPECT_NEAR(keyed.activity.uncertainty, std::sqrt(0.26) / 0.06, 1e-9);

  // Scatter above 1 (chi^2 = 2.25) widens the uncertainty by sqrt(chi^2).
  CNuclideResults wide = nuclide({line(100, 10), line(130, 10)});
  ASSERT_TRUE(wide.bCalculateNuclide(2, 0, 0.0));
  EXPECT_NEAR(wide.activity.value, 115.0, 1e-9);
  EXPECT_NEAR(wide.activity.uncertainty, 7.0710678 * 1.5, 1e-6);
}

TEST(NuclideResults, SmallestLimitIgnoresLimitsNeverComputed) {
  stNuclideLineResults a = line(50, 5), b = line(60, 5), c = line(55, 5);
  // A limit of 0 stands for one not computed; taken as a number it would win every minimum. The
  // two kinds of limit are searched separately: the smallest mda comes from c, the smallest ISO
  // 11929 one from b.
  a.mda = {0.0, 0.0};
  b.mda = {5.0, 0.5};
  c.mda = {3.0, 0.3};
  a.iso11929.mda = {0.0, 0.0};
  b.iso11929.mda = {2.0, 0.2};
  c.iso11929.mda = {4.0, 0.4};
  CNuclideResults r = nuclide({a, b, c});
  ASSERT_TRUE(r.bCalculateNuclide(0, 0, 0.0));
  EXPECT_EQ(r.mda.value, 3.0);
  EXPECT_EQ(r.iso11929.mda.value, 2.0);
}

TEST(NuclideResults, DecayAndTests) {
  CNuclideResults r;
  // The decay time equals the half-life of 100, so value and uncertainty are both halved. The
  // half-life has no uncertainty to add.
  r.decayTime = 100.0;
  const stDataHolder d = r.calcActivityDecay({1000, 10}, {100, 0});
  EXPECT_NEAR(d.value, 500.0, 1e-6);
  EXPECT_NEAR(d.uncertainty, 5.0, 1e-6);
  EXPECT_NEAR(CNuclideResults::calcTimeToDecay(100, 50, 3600), 3600, 1e-6);
  // A zero starting activity never decays to 50, and -1 reports that there is no time to give.
  EXPECT_EQ(CNuclideResults::calcTimeToDecay(0, 50, 3600), -1.0);
  // True means the values differ: with uncertainties of 1 a gap of 4 is enough and a gap of 2 is
  // not.
  EXPECT_TRUE(CNuclideResults::bTestCI95({10, 1}, {14, 1}));
  EXPECT_FALSE(CNuclideResults::bTestCI95({10, 1}, {12, 1}));
  EXPECT_FALSE(CNuclideResults::bTestCI95({0, 1}, {0, 1}));
}

TEST(NuclideResults, ReportCodesAndTexts) {
  stMDAISO11929 rec;
  rec.activity = {1.0, 0.5};
  rec.decisionThreshold = 2.0;
  // Activity 1 lies below the decision threshold 2, which gives code 1. The second record, 10,
  // lies above both the threshold and the mda of 4 and gets code 4.
  CNuclideResults::qualifyISO11929(&rec);
  EXPECT_EQ(rec.reportCode, 1);
  rec = stMDAISO11929();
  rec.activity = {10.0, 1.0};
  rec.decisionThreshold = 2.0;
  rec.mda = {4.0, 0.0};
  CNuclideResults::qualifyISO11929(&rec);
  EXPECT_EQ(rec.reportCode, 4);
  // Code 12 is a pair, 2 and 10, and yields both symbols and both texts. A code without a text,
  // such as 7, still gets a symbol and a colon.
  EXPECT_EQ(CNuclideResults::strMessageIndicator(12), QStringLiteral("&#9788;&#9668;"));
  EXPECT_EQ(CNuclideResults::strQualifyISO11929(12),
            CNuclideResults::strQualifyISO11929(2) + QStringLiteral("<br>") +
                CNuclideResults::strQualifyISO11929(10));
  EXPECT_EQ(CNuclideResults::strQualifyISO11929(7), QStringLiteral("&#9674;: "));
  EXPECT_EQ(CNuclideResults::strErrorMessage(3), QStringLiteral("&#9658;: Unknown error"));
  EXPECT_EQ(CNuclideResults::strErrorMessage(-2), QStringLiteral("&#8225;: Radiation intensity too low"));
}
