// The JNID function interface: handle life, status codes, the flag-restricted
// search, and the index and calibration checks.
#include "JNID.h"
#include "fixture.h"
#include "jcal.h"

#include <gtest/gtest.h>

namespace {

// Each test gets its own library and handle, so flags set on lines in one test don't reach
// another. The handle is made from the address of lib.nuc and is deleted in TearDown, while lib
// still exists.
class Api : public ::testing::Test {
 protected:
  FixtureLibrary lib;
  CNID* h = nullptr;

  void SetUp() override { ASSERT_EQ(JNIDAddNID(&lib.nuc, &h), 0); }
  void TearDown() override {
    // HandleLife deletes the handle itself and leaves h null, so there is nothing left to delete.
    if (h) JNIDDelNID(&h);
  }
};

TEST_F(Api, HandleLife) {
  // A marker value that is compared but not dereferenced; it shows that a refused call leaves the
  // output alone.
  CNID* other = reinterpret_cast<CNID*>(0x1);
  EXPECT_EQ(JNIDAddNID(nullptr, &other), -102);
  EXPECT_EQ(other, reinterpret_cast<CNID*>(0x1));  // nothing written
  EXPECT_EQ(JNIDAddNID(&lib.nuc, nullptr), -102);

  EXPECT_EQ(JNIDDelNID(&h), 0);
  EXPECT_EQ(h, nullptr);
  // The first delete set h to null, so a second one gets the same -101 as a null address.
  EXPECT_EQ(JNIDDelNID(&h), -101);
  EXPECT_EQ(JNIDDelNID(nullptr), -101);
}

TEST_F(Api, NullHandleGivesMinus102) {
  CNID* n = nullptr;
  int i = 0;
  unsigned u = 0;
  double d = 0;
  bool b = false;
  // Uses real variables for most outputs, so that the null handle is what these calls are refused
  // for. The code differs from the -101 that JNIDDelNID gives.
  const int codes[] = {
      JNIDClearPeaks(n),
      JNIDGetNrOfPeaks(n, &i),
      JNIDAddPeak(n, 1, 1, 1, 1, 1, &i),
      JNIDGetPeak(n, 0, &d, &d, &d, &d, &d),
      JNIDSetOptions(n, 0, 0, 0),
      JNIDGetOptions(n, &u),
      JNIDSetOptionalKeyLines(n, &i, 1),
      JNIDSetUnseenLines(n, &i, 1),
      JNIDSearch(n, NID_METHOD_MATRIX),
      JNIDSearchKeys(n, NID_METHOD_MATRIX, &i, 1),
      JNIDSearchKeysFlags(n, NID_METHOD_MATRIX, nullptr, 0, &i, 1),
      JNIDGetNrRadiationsMatched(n, 0, &i),
      JNIDGetMatchedRadiationKey(n, 0, 0, &i, &d, &i, &d, &d),
      JNIDGetFirstMatchedRadiationKey(n, 0, &i, &d, &i, &d, &d),
      JNIDGetNrNuclidesMatched(n, &i),
      JNIDGetMatchedNuclide(n, 0, &i, &i, &d, &i, &i),
      JNIDGetMatchedNuclideRadiation(n, 0, 0, &i, &i, &i, &d, &d, &d, &d, &d, &b),
      JNIDSetEcalib(n, nullptr),
      JNIDSetDetectorMainElement(n, "Ge"),
  };
  for (int c : codes) EXPECT_EQ(c, -102);
}

TEST_F(Api, PeakListHolds256) {
  int index = -1;
  // Energy and last value both follow k, so the entry at index 255 must read back 355.0 and 255.0.
  for (int k = 0; k < 256; ++k) ASSERT_EQ(JNIDAddPeak(h, 100.0 + k, 1, 10, 1, k, &index), 0);
  EXPECT_EQ(index, 255);
  // The 257th peak is refused with -100, and the count checked next stays at 256.
  EXPECT_EQ(JNIDAddPeak(h, 999, 1, 1, 1, 1, &index), -100);
  int n = 0;
  JNIDGetNrOfPeaks(h, &n);
  EXPECT_EQ(n, 256);
  double e = 0, w = 0, a = 0, u = 0, c = 0;
  ASSERT_EQ(JNIDGetPeak(h, 255, &e, &w, &a, &u, &c), 0);
  EXPECT_EQ(e, 355.0);
  EXPECT_EQ(c, 255.0);
  // Outputs that aren't wanted may be null. Index 256 is one past the last entry.
  EXPECT_EQ(JNIDGetPeak(h, 256, &e, nullptr, nullptr, nullptr, nullptr), -14);
  EXPECT_EQ(JNIDGetPeak(h, -1, &e, nullptr, nullptr, nullptr, nullptr), -14);
  JNIDClearPeaks(h);
  JNIDGetNrOfPeaks(h, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(JNIDSearch(h, NID_METHOD_MATRIX), -14);  // matrix search without peaks
}

TEST_F(Api, OptionsRoundTrip) {
  EXPECT_EQ(JNIDSetOptions(h, NID_CORR_COUNTS | NID_CORR_YIELD | NID_CORR_DECAY, 50.0, 3600.0), 0);
  unsigned o = 0;
  EXPECT_EQ(JNIDGetOptions(h, &o), 0);
  EXPECT_EQ(o, 22u);  // 2 + 4 + 16: the bit values stored in documents
}

TEST_F(Api, FlagRestrictedSearch) {
  // Only the Co-60 lines carry flag 5.
  const int five[] = {5, 0};
  lib.nuc.SetRadiationFlags(lib.line["Co60_1173"], five);
  lib.nuc.SetRadiationFlags(lib.line["Co60_1332"], five);
  JNIDAddPeak(h, 661.657, 2, 100, 10, 0, nullptr);
  JNIDAddPeak(h, 1173.2, 2, 100, 10, 0, nullptr);
  JNIDAddPeak(h, 1332.5, 2, 100, 10, 0, nullptr);
  // Flag lists end with a 0, both here and in SetRadiationFlags above.
  int flags[] = {5, 0};
  // A null key list of length 0 leaves the flags as the only restriction. The peak at 661.657 keV
  // would fit Cs-137, but that nuclide must not appear among the matches.
  ASSERT_EQ(JNIDSearchKeysFlags(h, NID_METHOD_MATRIX, nullptr, 0, flags, 1), 0);
  int n = 0, key = 0;
  JNIDGetNrNuclidesMatched(h, &n);
  ASSERT_EQ(n, 1);
  JNIDGetMatchedNuclide(h, 0, &key, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(key, lib.key["Co60"]);
  JNIDGetNrRadiationsMatched(h, 0, &n);
  EXPECT_EQ(n, 0);  // 661.657 keV carries no flag

  // Flag 6 is carried by nothing: no line is searched.
  int six[] = {6, 0};
  ASSERT_EQ(JNIDSearchKeysFlags(h, 3, nullptr, 0, six, 1), 0);
  // Peak 1 is the one at 1173.2 keV, which the search with flag 5 could match; 0 here also shows
  // that the earlier results are gone.
  JNIDGetNrRadiationsMatched(h, 1, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(JNIDSearch(h, NID_METHOD_STRUCTURAL), -102);  // structural search needs a key list
}

TEST_F(Api, BadIndicesAreReportedAsFailures) {
  JNIDAddPeak(h, 661.657, 2, 100, 10, 0, nullptr);
  ASSERT_EQ(JNIDSearch(h, NID_METHOD_MATRIX), 0);
  // Starting at -5, a value the checks below don't expect from a successful call, shows whether a
  // failed call wrote to its outputs.
  int id = -5, kind = -5, n = 0;
  double value = -5, energy = -5;
  // Peak 300 does not exist: -14 and nothing written.
  EXPECT_EQ(JNIDGetFirstMatchedRadiationKey(h, 300, &id, &value, &kind, &energy, nullptr), -14);
  EXPECT_EQ(id, -5);
  EXPECT_EQ(energy, -5);
  ASSERT_EQ(JNIDGetFirstMatchedRadiationKey(h, 0, &id, &value, &kind, &energy, nullptr), 0);
  EXPECT_EQ(id, lib.line["Cs137_662"]);
  EXPECT_EQ(energy, 661.657);

  // There is one peak, so index 1 is the first that doesn't exist; below, the same holds for match
  // 1 of peak 0 and for nuclide 1.
  EXPECT_EQ(JNIDGetNrRadiationsMatched(h, 1, &n), -14);
  EXPECT_EQ(JNIDGetMatchedRadiationKey(h, 0, 1, &id, nullptr, nullptr, nullptr, nullptr), -14);
  EXPECT_EQ(JNIDGetMatchedNuclide(h, 1, nullptr, nullptr, nullptr, nullptr, nullptr), -14);

  // Cs-137 has two lines: entry 2 does not exist.
  int lines = 0;
  JNIDGetMatchedNuclide(h, 0, nullptr, nullptr, nullptr, &lines, nullptr);
  ASSERT_EQ(lines, 2);
  id = -5;
  EXPECT_EQ(JNIDGetMatchedNuclideRadiation(h, 0, 2, &id, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr),
            -14);
  EXPECT_EQ(JNIDGetMatchedNuclideRadiation(h, 0, -1, &id, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr),
            -14);
  EXPECT_EQ(id, -5);
  EXPECT_EQ(JNIDGetMatchedNuclideRadiation(h, 1, 0, &id, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr),
            -14);
  int peak = 0, sub = 0;
  double ev = 0, intensity = 0;
  bool keyline = false;
  // Entry 1 is a line without a peak: the x-ray is listed because its nuclide matched, so the peak
  // index must be -1.
  ASSERT_EQ(JNIDGetMatchedNuclideRadiation(h, 0, 1, &id, &sub, &peak, nullptr, &ev, nullptr, &intensity,
                                           nullptr, &keyline),
            0);
  EXPECT_EQ(id, lib.line["Cs137_KA1"]);  // sorted by RadId: the x-ray comes second
  EXPECT_EQ(sub, 2);
  EXPECT_EQ(peak, -1);
  EXPECT_EQ(ev, 32.194);
  EXPECT_EQ(intensity, 3.64);
  EXPECT_FALSE(keyline);
}

TEST_F(Api, NullCalibrationIsRefusedAndKeepsTheOldOne) {
  CCalEn* cal = nullptr;
  ASSERT_EQ(JCALenAddCalib(&cal), 0);
  ASSERT_EQ(JNIDSetEcalib(h, cal), 0);
  EXPECT_EQ(JNIDSetEcalib(h, nullptr), -102);
  // 821.5 keV is 1332.5 - 511, where the single escape peak of the Co-60 line lies. The structural
  // search has to explain the peak through that line, with kind 12.
  JNIDAddPeak(h, 821.5, 2, 100, 10, 0, nullptr);
  // The structural search needs a key list, so the id of the Co-60 line is passed.
  int keys[] = {lib.line["Co60_1332"]};
  ASSERT_EQ(JNIDSearchKeys(h, NID_METHOD_STRUCTURAL, keys, 1), 0);  // still calibrated
  int kind = 0;
  double energy = 0;
  // The id and value outputs are null because only the kind and the energy are checked.
  ASSERT_EQ(JNIDGetFirstMatchedRadiationKey(h, 0, nullptr, nullptr, &kind, &energy, nullptr), 0);
  EXPECT_EQ(kind, 12);
  EXPECT_DOUBLE_EQ(energy, 821.5);
  JCALenDelCalib(&cal);
}

}  // namespace
