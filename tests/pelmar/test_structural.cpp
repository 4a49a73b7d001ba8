// Structural search (artefacts of given lines), tentative search (lines in
// each peak's window) and the first match of a peak.
#include "CNID.h"
#include "fixture.h"
#include "jcal.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr double kMe = 510.9989;  // electron rest energy, keV

double ComptonEdge(double e) { return 2 * e * e / (kMe + 2 * e); }

struct Match {
  int id = -1, kind = -1;
  double value = -1;
};

class Searches : public ::testing::Test {
 protected:
  FixtureLibrary lib;
  std::unique_ptr<CNID> nid = std::make_unique<CNID>();
  CCalEn* cal = nullptr;

  void SetUp() override {
    ASSERT_EQ(nid->SetNUC(&lib.nuc), 0);
    ASSERT_EQ(JCALenAddCalib(&cal), 0);
    ASSERT_EQ(nid->SetCalen(cal), 0);
  }
  void TearDown() override { JCALenDelCalib(&cal); }

  std::vector<Match> Matches(int peak) {
    int n = -1;
    EXPECT_EQ(nid->GetNrRadiationsMatched(peak, &n), 0);
    std::vector<Match> out(n > 0 ? n : 0);
    for (int j = 0; j < n; ++j)
      EXPECT_EQ(nid->GetMatchedRadiationKey(peak, j, &out[j].id, &out[j].value, &out[j].kind, nullptr,
                                            nullptr),
                0);
    return out;
  }
};

TEST_F(Searches, ArtefactsOf1332keV) {
  const double ec = ComptonEdge(1332.5);  // 1118.109 keV
  struct Row {
    double peak;
    int kind;  // -1: no match
    double value;
  };
  const Row rows[] = {
      {821.5, 12, 100.0},                             // single escape 1332.5 - 511
      {311.0, 14, 100.0 * (1 - 0.5 / 310.5)},         // double escape 310.5, about 99.84
      {1000.0, -1, 0},                                // nothing
      {1118.0, 9, 100.0 * (1 - (ec - 1118.0) / ec)},  // Compton edge
      {214.0, 10, 100.0 * (1 - (1332.5 - ec - 214.0) / (1332.5 - ec))},  // backscatter
      {2665.5, 13, 100.0 * (1 - 0.5 / 2665.0)},       // sum of two photons
  };
  for (const Row& r : rows) nid->AddPeak(r.peak, 2.0, 100, 10, 0, nullptr);
  int keys[] = {lib.line["Co60_1332"]};
  ASSERT_EQ(nid->Search(NID_METHOD_STRUCTURAL, keys, 1), 0);
  for (int i = 0; i < int(std::size(rows)); ++i) {
    SCOPED_TRACE(rows[i].peak);
    const auto m = Matches(i);
    if (rows[i].kind < 0) {
      EXPECT_TRUE(m.empty());
      continue;
    }
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].id, keys[0]);
    EXPECT_EQ(m[0].kind, rows[i].kind);
    EXPECT_NEAR(m[0].value, rows[i].value, 1e-9);
  }
  EXPECT_NEAR(100.0 * (1 - 0.5 / 310.5), 99.839, 1e-3);

  // The first match of the single-escape peak explains the energy Ev - 511.
  int id = 0, kind = 0;
  double value = 0, energy = 0, unc = 0;
  ASSERT_EQ(nid->GetFirstMatchRadiationKey(0, &id, &value, &kind, &energy, &unc), 0);
  EXPECT_EQ(kind, 12);
  EXPECT_DOUBLE_EQ(energy, 1332.5 - 511.0);
  EXPECT_DOUBLE_EQ(unc, 0.004);
  ASSERT_EQ(nid->GetFirstMatchRadiationKey(1, &id, &value, &kind, &energy, &unc), 0);
  EXPECT_DOUBLE_EQ(energy, 1332.5 - 1022.0);
}

TEST_F(Searches, WindowEndsAreExcluded) {
  // Single escape at 821.5: a window ending exactly there misses it.
  nid->AddPeak(823.5, 2.0, 1, 1, 0, nullptr);
  nid->AddPeak(823.4, 2.0, 1, 1, 0, nullptr);
  int keys[] = {lib.line["Co60_1332"]};
  ASSERT_EQ(nid->Search(NID_METHOD_STRUCTURAL, keys, 1), 0);
  EXPECT_TRUE(Matches(0).empty());
  EXPECT_EQ(Matches(1).size(), 1u);
}

TEST_F(Searches, KXrayEscapeUsesTheDetectorElement) {
  // Ge K-alpha is near 9.88 keV, I K-alpha near 28.5 keV.
  nid->AddPeak(1322.62, 1.0, 1, 1, 0, nullptr);
  int keys[] = {lib.line["Co60_1332"]};
  ASSERT_EQ(nid->Search(NID_METHOD_STRUCTURAL, keys, 1), 0);
  EXPECT_TRUE(Matches(0).empty());  // default detector element: iodine
  ASSERT_EQ(nid->SetDetectorMainElement("Ge"), 0);
  ASSERT_EQ(nid->Search(NID_METHOD_STRUCTURAL, keys, 1), 0);
  const auto m = Matches(0);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].kind, 11);
  EXPECT_GT(m[0].value, 99.99);
}

TEST_F(Searches, ClosestMatchMovesToTheFront) {
  // Backscatter peaks of 1173.2 (209.81 keV) and 1332.5 (214.39 keV) around 212 keV;
  // 209.81 is closer whichever order the lines are listed in.
  nid->AddPeak(212.0, 3.0, 1, 1, 0, nullptr);
  const double bs1173 = 1173.2 - ComptonEdge(1173.2);
  const double bs1332 = 1332.5 - ComptonEdge(1332.5);
  int orders[2][2] = {{lib.line["Co60_1173"], lib.line["Co60_1332"]},
                      {lib.line["Co60_1332"], lib.line["Co60_1173"]}};
  for (auto& keys : orders) {
    ASSERT_EQ(nid->Search(NID_METHOD_STRUCTURAL, keys, 2), 0);
    const auto m = Matches(0);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].id, lib.line["Co60_1173"]);
    EXPECT_NEAR(m[0].value, 100 * (1 - (212.0 - bs1173) / bs1173), 1e-9);
    EXPECT_NEAR(m[1].value, 100 * (1 - (bs1332 - 212.0) / bs1332), 1e-9);
    EXPECT_EQ(m[1].kind, 10);
  }
}

TEST_F(Searches, StructuralNeedsDatabaseCalibrationAndKeys) {
  nid->AddPeak(821.5, 2.0, 1, 1, 0, nullptr);
  EXPECT_EQ(nid->Search(NID_METHOD_STRUCTURAL), -102);  // whole database: no key list
  auto noCal = std::make_unique<CNID>();
  noCal->SetNUC(&lib.nuc);
  int keys[] = {lib.line["Co60_1332"]};
  EXPECT_EQ(noCal->Search(NID_METHOD_STRUCTURAL, keys, 1), -102);
  EXPECT_EQ(noCal->SetCalen(nullptr), -102);
  // A number that names no line has no artefacts.
  int unknown[] = {99999};
  EXPECT_EQ(nid->Search(NID_METHOD_STRUCTURAL, unknown, 1), 0);
  EXPECT_TRUE(Matches(0).empty());
}

TEST_F(Searches, TentativeListsLinesNearestFirst) {
  nid->AddPeak(1460.8, 2.0, 1, 1, 0, nullptr);
  nid->AddPeak(32.2, 0.5, 1, 1, 0, nullptr);
  nid->AddPeak(2000.0, 2.0, 1, 1, 0, nullptr);
  ASSERT_EQ(nid->Search(3), 0);
  auto m = Matches(0);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].id, lib.line["K40_1461"]);
  EXPECT_NEAR(m[0].value, 100 * (1 - 0.02 / 1460.8), 1e-9);
  EXPECT_EQ(m[1].id, lib.line["Ac228_1459"]);
  EXPECT_NEAR(m[1].value, 100 * (1 - 1.662 / 1460.8), 1e-9);
  EXPECT_EQ(m[0].kind, 1);
  m = Matches(1);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].kind, 2);  // the K-alpha-1 x-ray subtype
  EXPECT_TRUE(Matches(2).empty());
  int count = 0;
  nid->GetNrNuclidesMatched(&count);
  EXPECT_EQ(count, 0);  // the tentative search builds no candidates

  // Restricted to a key list.
  int keys[] = {lib.line["Ac228_1459"]};
  ASSERT_EQ(nid->Search(NID_METHOD_TENTATIVE, keys, 1), 0);
  m = Matches(0);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].id, keys[0]);
}

TEST_F(Searches, FirstMatchOfAPeakWithoutMatchesIsRefused) {
  nid->AddPeak(2000.0, 2.0, 1, 1, 0, nullptr);
  int id = -5, kind = -5;
  double value = -5, energy = -5;
  // Before any search and after one that found nothing.
  EXPECT_EQ(nid->GetFirstMatchRadiationKey(0, &id, &value, &kind, &energy, nullptr), -14);
  ASSERT_EQ(nid->Search(3), 0);
  EXPECT_EQ(nid->GetFirstMatchRadiationKey(0, &id, &value, &kind, &energy, nullptr), -14);
  EXPECT_EQ(nid->GetFirstMatchRadiationKey(1, &id, &value, &kind, &energy, nullptr), -14);
  EXPECT_EQ(nid->GetFirstMatchRadiationKey(-1, &id, &value, &kind, &energy, nullptr), -14);
  EXPECT_EQ(id, -5);
  EXPECT_EQ(kind, -5);
  EXPECT_EQ(value, -5);
  EXPECT_EQ(energy, -5);
  EXPECT_EQ(nid->GetMatchedRadiationKey(0, 0, &id, nullptr, nullptr, nullptr, nullptr), -14);
}

}  // namespace
