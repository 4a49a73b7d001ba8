/*
 * Checks the CAnalyze object through the JANS calls: its defaults, stored settings, links to other
 * objects, list handling and status codes. Most tests take a fresh spectrum and analysis handle
 * from the fixture, act through a JANS function, and read the outcome through a getter or straight
 * from the public fields of the object. Some fill those fields by hand to test a getter without
 * running the search, region or fit step. The codes asserted are 0 for success, -101 and -102 for
 * missing objects, -12 for a full list, and -13 and -14 for a bad index on delete and access.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CAnalyze.h"
#include "CSpectrum.h"
#include "JANS.h"

namespace {

// The analysis object is close to a megabyte; keep it off the stack.
struct AnalysisFixture : ::testing::Test {
  // A fatal failure here makes googletest skip the test body but still run TearDown, so h may be
  // null there.
  void SetUp() override { ASSERT_EQ(JANSAddAnalysis(&spectrum, &h), 0); }
  // The analysis is deleted here, before the fixture's members are destroyed, so the spectrum it
  // points to is still alive at that moment.
  void TearDown() override {
    if (h) JANSDelAnalysis(&h);
  }
  // The analysis keeps the address of this object, not a copy, as the first check on h->spectrum
  // shows, so it has to outlive h.
  CSpectrum spectrum;
  CAnalyze* h = nullptr;
};

// Stand-ins for objects whose classes live in other libraries; only their
// addresses are stored.
char calibrationStorage[2];
// These pointers may be stored and compared but not dereferenced, since a single char lies behind
// each. Energy and FWHM use different bytes, so a mix-up of the two links shows as a wrong
// address. The background shares its byte with the energy calibration, so those two addresses
// compare equal.
CCalEn* fakeEnergyCal() { return reinterpret_cast<CCalEn*>(&calibrationStorage[0]); }
CCalFWHM* fakeFwhmCal() { return reinterpret_cast<CCalFWHM*>(&calibrationStorage[1]); }
CBackground* fakeBackground() { return reinterpret_cast<CBackground*>(&calibrationStorage[0]); }

TEST_F(AnalysisFixture, NewObjectHasTheDocumentedDefaults) {
  EXPECT_EQ(h->spectrum, &spectrum);
  EXPECT_EQ(h->energyCal, nullptr);
  EXPECT_EQ(h->fwhmCal, nullptr);
  EXPECT_EQ(h->pfBackground, nullptr);

  // The outputs start from values that are not the first expected default, so a getter that
  // returns without writing does not pass unnoticed.
  int i = -1;
  double d = -1;
  bool b = false;
  ASSERT_EQ(JANSGetPSMethod(h, &i), 0); EXPECT_EQ(i, 4);
  JANSGetPSBegin(h, &i); EXPECT_EQ(i, 0);
  JANSGetPSEnd(h, &i); EXPECT_EQ(i, 32767);
  JANSGetPSSensitivity(h, &d); EXPECT_EQ(d, 3.5);
  JANSGetPSFilterWidth(h, &i); EXPECT_EQ(i, 4);
  JANSGetPSFixShape(h, &d); EXPECT_EQ(d, 0.0);
  // The three flag reads in this test each preset b to the opposite of the expected default,
  // because b would otherwise carry over the result of an earlier read.
  b = true; JANSGetPSTrim(h, &b); EXPECT_FALSE(b);
  JANSGetPLMethod(h, &i); EXPECT_EQ(i, 1);
  JANSGetPLCentroid(h, &i); EXPECT_EQ(i, 0);
  JANSGetPLBegin(h, &i); EXPECT_EQ(i, 0);
  JANSGetPLEnd(h, &i); EXPECT_EQ(i, 32767);
  b = false; JANSGetPLFixCalib(h, &b); EXPECT_TRUE(b);
  JANSGetPLNSigma(h, &d); EXPECT_EQ(d, 2.5);
  JANSGetPOMethod(h, &i); EXPECT_EQ(i, 0);
  JANSGetPOChannels(h, &i); EXPECT_EQ(i, 3);
  JANSGetPOFactor(h, &d); EXPECT_EQ(d, 1.0);
  b = false; JANSGetPOAddFoundPeaks(h, &b); EXPECT_TRUE(b);
  JANSGetPFMethod(h, &i); EXPECT_EQ(i, 0);
  int first = -1, last = -1;
  JANSGetPFFitLimits(h, &first, &last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);

  // Before a limits step has run, the result pair reads 0 and 32767, the same as the default begin
  // and end of the limits settings.
  int left = -1, right = -1;
  ASSERT_EQ(JANSGetPLResults(h, &left, &right), 0);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 32767);
  JANSGetPSNrFound(h, &i); EXPECT_EQ(i, 0);
  JANSGetPONrRois(h, &i); EXPECT_EQ(i, 0);
  JANSGetPFNrOfPeaks(h, &i); EXPECT_EQ(i, 0);
  JANSPO_GetNrOfManualPeaks(h, &i); EXPECT_EQ(i, 0);
  // This field holds the index of the last region and not a count, so -1 means no regions and the
  // region getter reports one more than the field, here 0.
  EXPECT_EQ(h->roiLastIndex, -1);
  EXPECT_EQ(h->nPar, 0);
  d = -1; JANSGetPFChiSq(h, &d); EXPECT_EQ(d, 0.0);
  EXPECT_EQ(h->fitCovariance.nrows(), 0);
  EXPECT_EQ(h->fitCovariance.ncols(), 0);
  // Reading the full length of the three arrays matters: a new object must show zeros everywhere,
  // including entries that no step has prepared yet.
  for (const double* work : {h->diff1, h->diff2, h->filterSigma}) {
    for (int k = 0; k < CAnalyze::kWorkLength; ++k) ASSERT_EQ(work[k], 0.0) << k;
  }
  // Every fit slot, as the list first reaches it: windows 10 and 1, no result.
  for (int k = 0; k < CAnalyze::kListCapacity; ++k) {
    // Slot k is first reached by the add that makes the list k + 1 long. The checks come right
    // after that add, so they see the values the slot was given at that moment. The last round
    // also proves that kListCapacity entries fit.
    ASSERT_EQ(JANSPF_AddPeak(h, 10.0 + k, true, true), 0);
    ASSERT_EQ(h->pfCentroidWindow[k], 10.0) << k;
    ASSERT_EQ(h->pfFWHMWindow[k], 1.0) << k;
    // Starting from -1 separates a parameter that was written as 0 from one that was not written
    // at all.
    double v[6] = {-1, -1, -1, -1, -1, -1};
    ASSERT_EQ(JANSGetPFFittedPars(h, k, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 0);
    for (double x : v) ASSERT_EQ(x, 0.0) << k;
  }
}

// A fit slot gets its first values once: what a fit or the long form of an
// add wrote there stays through a clear and a refill of the list, and a slot
// first reached later (by an add or by an area) starts from the defaults.
TEST_F(AnalysisFixture, FitSlotKeepsWhatWasWrittenThroughARefill) {
  // Slot 0 gets windows 4.0 and 0.5 from the long form, and the height is then set by hand in
  // place of a fit. After the clear, the short add reaches slot 0 a second time and must leave all
  // three values alone, while slot 1 is new and gets 10 and 1.
  ASSERT_EQ(JANSPF_AddPeakDev(h, 100.0, true, true, 4.0, 0.5), 0);
  h->fitHeight[0] = 7.0;
  ASSERT_EQ(JANSPF_ClearPeaks(h), 0);
  ASSERT_EQ(JANSPF_AddPeak(h, 100.0, true, true), 0);
  ASSERT_EQ(JANSPF_AddPeak(h, 200.0, true, true), 0);
  EXPECT_EQ(h->pfCentroidWindow[0], 4.0);
  EXPECT_EQ(h->pfFWHMWindow[0], 0.5);
  EXPECT_EQ(h->fitHeight[0], 7.0);
  EXPECT_EQ(h->pfCentroidWindow[1], 10.0);
  EXPECT_EQ(h->pfFWHMWindow[1], 1.0);
  EXPECT_EQ(h->fitHeight[1], 0.0);

  double area = -1, unc = -1;
  // This member accepts the last slot although the list holds only two peaks, and an untouched
  // slot gives area 0 with uncertainty 0. The jump passes over slot 2, so the add that follows
  // proves that slots in between also start from the defaults.
  ASSERT_EQ(h->CalculateFittedArea2(CAnalyze::kListCapacity - 1, 0, &area, &unc, false), 0);
  EXPECT_EQ(area, 0.0);
  EXPECT_EQ(unc, 0.0);
  ASSERT_EQ(JANSPF_AddPeak(h, 300.0, true, true), 0);
  EXPECT_EQ(h->pfCentroidWindow[2], 10.0);
  EXPECT_EQ(h->fitHeight[2], 0.0);
}

// The work arrays of one object are its own once a step wrote them: another
// object, new or old, still reads zeros.
TEST_F(AnalysisFixture, WorkArraysWrittenByOneObjectAreItsOwn) {
  // One object is created before the calculation and one after it, since shared or reused storage
  // could leak values to either of them.
  auto other = std::make_unique<CAnalyze>();
  std::vector<uint32_t> c(1000);
  // Squares give differences that are known exactly. At channel 500 the first difference is 501 *
  // 501 - 500 * 500 = 1001, and the second is 251001 - 2 * 250000 + 249001 = 2. The largest count,
  // 999 * 999, fits easily in 32 bits.
  for (int k = 0; k < 1000; ++k) c[k] = static_cast<uint32_t>(k) * k;
  ASSERT_EQ(spectrum.SetSpectrum(c.data(), 1000), 0);
  // This member reports success as 1, unlike the JANS functions, which return 0.
  ASSERT_EQ(h->CalcDifferentials(0), 1);
  EXPECT_NEAR(h->diff2[500], 2.0, 1e-6);
  EXPECT_NEAR(h->diff1[500], 1001.0, 1e-6);
  auto fresh = std::make_unique<CAnalyze>();
  for (const CAnalyze* a : {other.get(), fresh.get()}) {
    for (const double* work : {a->diff1, a->diff2, a->filterSigma}) {
      for (int k = 0; k < CAnalyze::kWorkLength; ++k) ASSERT_EQ(work[k], 0.0) << k;
    }
  }
}

// A block an object leaves for the next ones is cleared as far as any of
// its steps wrote: the next object's first step reads zeros everywhere.
TEST_F(AnalysisFixture, WorkArraysOfAGoneObjectReachTheNextClear) {
  // The spectrum is longer than in the test before, so that the differences reach far beyond the
  // ten entries touched by the second step below.
  std::vector<uint32_t> c(3000);
  for (int k = 0; k < 3000; ++k) c[k] = static_cast<uint32_t>(k) * k;
  ASSERT_EQ(spectrum.SetSpectrum(c.data(), 3000), 0);
  // Repeating the round lets a block pass through several owners, including one that the previous
  // round's second object gave back.
  for (int round = 0; round < 3; ++round) {
    auto used = std::make_unique<CAnalyze>();
    used->SetSpectrum(&spectrum);
    ASSERT_EQ(used->CalcDifferentials(0), 1);
    // Channel 2900 proves that data was written far up the array. If the object remembered only
    // its latest reach of 10, this 2.0 could still be there when the next object takes over the
    // block.
    ASSERT_NEAR(used->diff2[2900], 2.0, 1e-6);
    // A later step of a shorter reach still leaves all that was written.
    used->clearWork({used->filterSigma}, 10);
    // Writes exactly the ten entries the preceding call prepared, using a value that would stand
    // out if it survived into the next object.
    std::fill(used->filterSigma, used->filterSigma + 10, 7.0);
    // The object must be gone before the next one is created, otherwise its block could not be
    // handed on and the test would prove nothing.
    used.reset();
    auto next = std::make_unique<CAnalyze>();
    // A reach of 0 asks for no entries at all, yet all three arrays must then read zero over their
    // whole length, so leftovers of the former owner have to be cleared as well.
    next->clearWork({next->diff1, next->diff2, next->filterSigma}, 0);
    for (const double* work : {next->diff1, next->diff2, next->filterSigma})
      for (int k = 0; k < CAnalyze::kWorkLength; ++k) ASSERT_EQ(work[k], 0.0) << round << " " << k;
  }
}

// Setters store what they are given without a range check: an unknown method 99, a negative begin,
// an end of 40000 and a filter width of 0 all come back unchanged. A step that uses a setting
// therefore can't assume that it is in range. Each number differs from what the output variable
// held before, so a getter that writes nothing fails.
TEST_F(AnalysisFixture, SettingsRoundTripAnyValue) {
  int i = 0;
  double d = 0;
  bool b = false;
  ASSERT_EQ(JANSSetPSMethod(h, 99), 0); JANSGetPSMethod(h, &i); EXPECT_EQ(i, 99);
  JANSSetPSBegin(h, -5); JANSGetPSBegin(h, &i); EXPECT_EQ(i, -5);
  JANSSetPSEnd(h, 40000); JANSGetPSEnd(h, &i); EXPECT_EQ(i, 40000);
  JANSSetPSSensitivity(h, -1.25); JANSGetPSSensitivity(h, &d); EXPECT_EQ(d, -1.25);
  JANSSetPSFilterWidth(h, 0); JANSGetPSFilterWidth(h, &i); EXPECT_EQ(i, 0);
  JANSSetPSFixShape(h, 3.0); JANSGetPSFixShape(h, &d); EXPECT_EQ(d, 3.0);
  JANSSetPSTrim(h, true); JANSGetPSTrim(h, &b); EXPECT_TRUE(b);
  JANSSetPLMethod(h, 5); JANSGetPLMethod(h, &i); EXPECT_EQ(i, 5);
  JANSSetPLCentroid(h, 1000); JANSGetPLCentroid(h, &i); EXPECT_EQ(i, 1000);
  JANSSetPLBegin(h, 10); JANSGetPLBegin(h, &i); EXPECT_EQ(i, 10);
  JANSSetPLEnd(h, 20); JANSGetPLEnd(h, &i); EXPECT_EQ(i, 20);
  JANSSetPLFixCalib(h, false); b = true; JANSGetPLFixCalib(h, &b); EXPECT_FALSE(b);
  JANSSetPLNSigma(h, 1.0); JANSGetPLNSigma(h, &d); EXPECT_EQ(d, 1.0);
  JANSSetPOMethod(h, 2); JANSGetPOMethod(h, &i); EXPECT_EQ(i, 2);
  JANSSetPOChannels(h, 7); JANSGetPOChannels(h, &i); EXPECT_EQ(i, 7);
  JANSSetPOFactor(h, 0.5); JANSGetPOFactor(h, &d); EXPECT_EQ(d, 0.5);
  JANSSetPOAddFoundPeaks(h, false); b = true; JANSGetPOAddFoundPeaks(h, &b); EXPECT_FALSE(b);
  JANSSetPFMethod(h, 10); JANSGetPFMethod(h, &i); EXPECT_EQ(i, 10);
  int first = 0, last = 0;
  JANSSetPFFitLimits(h, 100, 140);
  JANSGetPFFitLimits(h, &first, &last);
  EXPECT_EQ(first, 100);
  EXPECT_EQ(last, 140);
}

// The link getters tell by their return code whether an object is attached, but set the caller's
// pointer to null even when one is. Callers can use them as a presence test, not as a way to get
// the object back.
TEST_F(AnalysisFixture, LinksReportPresenceAndHandOutNull) {
  CSpectrum* s = &spectrum;
  EXPECT_EQ(JANSGetSpectrum(h, &s), 0);
  EXPECT_EQ(s, nullptr);

  CCalEn* en = fakeEnergyCal();
  CCalFWHM* fw = fakeFwhmCal();
  EXPECT_EQ(JANSGetEnergyCal(h, &en), -102);
  EXPECT_EQ(JANSGetFWHMCal(h, &fw), -102);
  EXPECT_EQ(JANSSetEnergyCal(h, nullptr), -102);
  EXPECT_EQ(JANSSetFWHMCal(h, nullptr), -102);
  // A refused null leaves the current link in place, which the next line confirms. The spectrum
  // can be replaced through this call but not detached.
  EXPECT_EQ(JANSSetSpectrum(h, nullptr), -102);
  EXPECT_EQ(h->spectrum, &spectrum);

  ASSERT_EQ(JANSSetEnergyCal(h, fakeEnergyCal()), 0);
  ASSERT_EQ(JANSSetFWHMCal(h, fakeFwhmCal()), 0);
  EXPECT_EQ(JANSGetEnergyCal(h, &en), 0);
  EXPECT_EQ(en, nullptr);
  EXPECT_EQ(JANSGetFWHMCal(h, &fw), 0);
  EXPECT_EQ(fw, nullptr);
  EXPECT_EQ(h->energyCal, fakeEnergyCal());
  EXPECT_EQ(h->fwhmCal, fakeFwhmCal());

  // The background follows other rules than the calibrations: null is a valid argument that
  // removes the link, and the getter returns 0 whether or not one is attached.
  CBackground* bg = fakeBackground();
  EXPECT_EQ(JANSSetPFBackground(h, fakeBackground()), 0);
  EXPECT_EQ(h->pfBackground, fakeBackground());
  EXPECT_EQ(JANSGetPFBackground(h, &bg), 0);
  EXPECT_EQ(bg, nullptr);
  EXPECT_EQ(JANSSetPFBackground(h, nullptr), 0);  // detaches
  EXPECT_EQ(h->pfBackground, nullptr);
  EXPECT_EQ(JANSGetPFBackground(h, &bg), 0);

  // The member on a bare object: no spectrum either.
  auto bare = std::make_unique<CAnalyze>();
  // The missing spectrum is reported as -102 even though the output pointer is null too.
  EXPECT_EQ(bare->GetSpectrum(nullptr), -102);
}

TEST(AnalysisApi, AddAndDeleteCodes) {
  CSpectrum spectrum;
  // The handle starts as a non-null address that is only compared, so the check after the failed
  // call can tell an untouched handle from one that was set to null.
  CAnalyze* h = reinterpret_cast<CAnalyze*>(&spectrum);
  EXPECT_EQ(JANSAddAnalysis(nullptr, &h), -102);
  EXPECT_EQ(h, reinterpret_cast<CAnalyze*>(&spectrum));  // untouched
  // A missing place for the handle gives -101, while a missing spectrum gives -102. The delete
  // function uses -101 both for a null pointer and for a pointer to a null handle.
  EXPECT_EQ(JANSAddAnalysis(&spectrum, nullptr), -101);
  ASSERT_EQ(JANSAddAnalysis(&spectrum, &h), 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(JANSDelAnalysis(&h), 0);
  // Delete sets the caller's handle to null, which is why the second call is refused with -101
  // instead of freeing the object twice.
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(JANSDelAnalysis(&h), -101);
  EXPECT_EQ(JANSDelAnalysis(nullptr), -101);
}

// Calls that take the handle by value must answer -102 when it is null. Only functions with a row
// in the table are covered, so a new one needs its own row. Add and delete take the handle's
// address and are tested above.
TEST(AnalysisApi, EveryFunctionRefusesANullHandle) {
  CAnalyze* h = nullptr;
  int i = 0;
  double d = 0;
  bool b = false;
  double curve[4] = {};
  CSpectrum s;
  CSpectrum* sp = nullptr;
  CCalEn* en = nullptr;
  CCalFWHM* fw = nullptr;
  CBackground* bg = nullptr;
  // Wrapping each call in a lambda gives functions with different signatures one common type, and
  // the name identifies the failing row in the message. The lambdas refer to the locals above, so
  // h stays null for every call.
  const std::vector<std::pair<std::string, std::function<int()>>> calls = {
      {"SetSpectrum", [&] { return JANSSetSpectrum(h, &s); }},
      {"GetSpectrum", [&] { return JANSGetSpectrum(h, &sp); }},
      {"SetEnergyCal", [&] { return JANSSetEnergyCal(h, fakeEnergyCal()); }},
      {"GetEnergyCal", [&] { return JANSGetEnergyCal(h, &en); }},
      {"SetFWHMCal", [&] { return JANSSetFWHMCal(h, fakeFwhmCal()); }},
      {"GetFWHMCal", [&] { return JANSGetFWHMCal(h, &fw); }},
      {"SetPFBackground", [&] { return JANSSetPFBackground(h, nullptr); }},
      {"GetPFBackground", [&] { return JANSGetPFBackground(h, &bg); }},
      {"SetPSMethod", [&] { return JANSSetPSMethod(h, 1); }},
      {"GetPSMethod", [&] { return JANSGetPSMethod(h, &i); }},
      {"SetPSBegin", [&] { return JANSSetPSBegin(h, 1); }},
      {"GetPSBegin", [&] { return JANSGetPSBegin(h, &i); }},
      {"SetPSEnd", [&] { return JANSSetPSEnd(h, 1); }},
      {"GetPSEnd", [&] { return JANSGetPSEnd(h, &i); }},
      {"SetPSSensitivity", [&] { return JANSSetPSSensitivity(h, 1); }},
      {"GetPSSensitivity", [&] { return JANSGetPSSensitivity(h, &d); }},
      {"SetPSFilterWidth", [&] { return JANSSetPSFilterWidth(h, 1); }},
      {"GetPSFilterWidth", [&] { return JANSGetPSFilterWidth(h, &i); }},
      {"SetPSFixShape", [&] { return JANSSetPSFixShape(h, 1); }},
      {"GetPSFixShape", [&] { return JANSGetPSFixShape(h, &d); }},
      {"SetPSTrim", [&] { return JANSSetPSTrim(h, true); }},
      {"GetPSTrim", [&] { return JANSGetPSTrim(h, &b); }},
      {"SetPLMethod", [&] { return JANSSetPLMethod(h, 1); }},
      {"GetPLMethod", [&] { return JANSGetPLMethod(h, &i); }},
      {"SetPLCentroid", [&] { return JANSSetPLCentroid(h, 1); }},
      {"GetPLCentroid", [&] { return JANSGetPLCentroid(h, &i); }},
      {"SetPLBegin", [&] { return JANSSetPLBegin(h, 1); }},
      {"GetPLBegin", [&] { return JANSGetPLBegin(h, &i); }},
      {"SetPLEnd", [&] { return JANSSetPLEnd(h, 1); }},
      {"GetPLEnd", [&] { return JANSGetPLEnd(h, &i); }},
      {"SetPLFixCalib", [&] { return JANSSetPLFixCalib(h, true); }},
      {"GetPLFixCalib", [&] { return JANSGetPLFixCalib(h, &b); }},
      {"SetPLNSigma", [&] { return JANSSetPLNSigma(h, 1); }},
      {"GetPLNSigma", [&] { return JANSGetPLNSigma(h, &d); }},
      {"SetPOMethod", [&] { return JANSSetPOMethod(h, 1); }},
      {"GetPOMethod", [&] { return JANSGetPOMethod(h, &i); }},
      {"SetPOChannels", [&] { return JANSSetPOChannels(h, 1); }},
      {"GetPOChannels", [&] { return JANSGetPOChannels(h, &i); }},
      {"SetPOFactor", [&] { return JANSSetPOFactor(h, 1); }},
      {"GetPOFactor", [&] { return JANSGetPOFactor(h, &d); }},
      {"SetPOAddFoundPeaks", [&] { return JANSSetPOAddFoundPeaks(h, true); }},
      {"GetPOAddFoundPeaks", [&] { return JANSGetPOAddFoundPeaks(h, &b); }},
      {"SetPFMethod", [&] { return JANSSetPFMethod(h, 1); }},
      {"GetPFMethod", [&] { return JANSGetPFMethod(h, &i); }},
      {"SetPFFitLimits", [&] { return JANSSetPFFitLimits(h, 1, 2); }},
      {"GetPFFitLimits", [&] { return JANSGetPFFitLimits(h, &i, &i); }},
      {"PS", [&] { return JANSPS(h); }},
      {"PS_Hypermet", [&] { return JANSPS_Hypermet(h, 0, 10, 3.5, 0); }},
      {"PS_TopHat", [&] { return JANSPS_TopHat(h, 0, 10, 3.5, 4); }},
      {"PS_ModTopHat", [&] { return JANSPS_ModTopHat(h, 0, 10, 3.5, 4, false); }},
      {"PS_Mariscotti", [&] { return JANSPS_Mariscotti(h, 0, 10, 3.5, 4); }},
      {"PS_PhillipsMarlow", [&] { return JANSPS_PhillipsMarlow(h, 0, 10, 3.5, 4); }},
      {"PS_Robertson", [&] { return JANSPS_Robertson(h, 0, 10, 3.5, 4); }},
      {"PS_Sterlinski", [&] { return JANSPS_Sterlinski(h, 0, 10, 3.5, 4); }},
      {"PS_ClearPeaks", [&] { return JANSPS_ClearPeaks(h); }},
      {"GetPSNrFound", [&] { return JANSGetPSNrFound(h, &i); }},
      {"GetPSCentroid", [&] { return JANSGetPSCentroid(h, 0, &d); }},
      {"GetPSCentroidUnc", [&] { return JANSGetPSCentroidUnc(h, 0, &d); }},
      {"GetPSSignificance", [&] { return JANSGetPSSignificance(h, 0, &d); }},
      {"SetPSEnabled", [&] { return JANSSetPSEnabled(h, 0, true); }},
      {"GetPSEnabled", [&] { return JANSGetPSEnabled(h, 0, &b); }},
      {"PL", [&] { return JANSPL(h); }},
      {"PL_FWHM", [&] { return JANSPL_FWHM(h, 5, 0, 10, 2.5, &i, &i); }},
      {"PL_2ndDiff", [&] { return JANSPL_2ndDiff(h, 5, 0, 10, 2.5, &i, &i); }},
      {"PL_1st2ndDiff", [&] { return JANSPL_1st2ndDiff(h, 5, 0, 10, &i, &i); }},
      {"GetPLResults", [&] { return JANSGetPLResults(h, &i, &i); }},
      {"PO_AddManualPeak", [&] { return JANSPO_AddManualPeak(h, 1); }},
      {"PO_GetManualPeak", [&] { return JANSPO_GetManualPeak(h, 0, &d); }},
      {"PO_DelManualPeak", [&] { return JANSPO_DelManualPeak(h, 0); }},
      {"PO_ClearManualPeaks", [&] { return JANSPO_ClearManualPeaks(h); }},
      {"PO_GetNrOfManualPeaks", [&] { return JANSPO_GetNrOfManualPeaks(h, &i); }},
      {"PO", [&] { return JANSPO(h); }},
      {"GetPONrRois", [&] { return JANSGetPONrRois(h, &i); }},
      {"GetPORoi", [&] { return JANSGetPORoi(h, 0, &i, &i, &i, &i); }},
      {"GetPORoiPeak", [&] { return JANSGetPORoiPeak(h, 0, &d); }},
      {"PF_AddPeak", [&] { return JANSPF_AddPeak(h, 1, true, true); }},
      {"PF_AddPeakDev", [&] { return JANSPF_AddPeakDev(h, 1, true, true, 5, 0.5); }},
      {"PF_GetPeak", [&] { return JANSPF_GetPeak(h, 0, &d, &b, &b); }},
      {"PF_DelPeak", [&] { return JANSPF_DelPeak(h, 0); }},
      {"PF_ClearPeaks", [&] { return JANSPF_ClearPeaks(h); }},
      {"PF_GetNrPeaks", [&] { return JANSPF_GetNrPeaks(h, &i); }},
      {"GetPFNrOfPeaks", [&] { return JANSGetPFNrOfPeaks(h, &i); }},
      {"SetPFFitFWHM", [&] { return JANSSetPFFitFWHM(h, 0, true); }},
      {"GetPFFitFWHM", [&] { return JANSGetPFFitFWHM(h, 0, &b); }},
      {"SetPFFitCentroid", [&] { return JANSSetPFFitCentroid(h, 0, true); }},
      {"GetPFFitCentroid", [&] { return JANSGetPFFitCentroid(h, 0, &b); }},
      {"PF_PF", [&] { return JANSPF_PF(h); }},
      {"PF_LM_GAUSS", [&] { return JANSPF_LM_GAUSS(h); }},
      {"PF_LM_SKEWED_GAUSS", [&] { return JANSPF_LM_SKEWED_GAUSS(h); }},
      {"PF_MH_GAUSS", [&] { return JANSPF_MH_GAUSS(h); }},
      {"PF_POAGS_GAUSS", [&] { return JANSPF_POAGS_GAUSS(h); }},
      {"PF_LMINT_GAUSS", [&] { return JANSPF_LMINT_GAUSS(h); }},
      {"GetPFChiSq", [&] { return JANSGetPFChiSq(h, &d); }},
      {"GetPFFittedPars", [&] { return JANSGetPFFittedPars(h, 0, &d, &d, &d, &d, &d, &d); }},
      {"GetPFFittedGaussPars",
       [&] { return JANSGetPFFittedGaussPars(h, 0, &d, &d, &d, &d, &d, &d); }},
      {"GetPFFittedSkewGaussPars",
       [&] { return JANSGetPFFittedSkewGaussPars(h, 0, &d, &d, &d, &d); }},
      {"GetPFFittedPeak", [&] { return JANSGetPFFittedPeak(h, 0, curve, 4, &i); }},
      {"GetPFFittedArea", [&] { return JANSGetPFFittedArea(h, 0, 2.5, &d, &d, true); }},
      {"GetPFFittedMultiplet", [&] { return JANSGetPFFittedMultiplet(h, curve, 4, &i); }},
  };
  for (const auto& [name, call] : calls) EXPECT_EQ(call(), -102) << "JANS" << name;
}

// Both lists accept exactly 600 entries. Fit peaks alternate between the two forms of add: even k
// passes windows 4.0 and 0.5, odd k passes none. Slot 598 therefore ends with 4.0 and 0.5, and
// slot 599 with the defaults 10 and 1.
TEST_F(AnalysisFixture, ListsHoldSixHundredEntries) {
  for (int k = 0; k < 600; ++k) {
    ASSERT_EQ(JANSPO_AddManualPeak(h, 10.0 + k), 0) << k;
    ASSERT_EQ(k % 2 ? JANSPF_AddPeak(h, 10.0 + k, true, false)
                    : JANSPF_AddPeakDev(h, 10.0 + k, false, true, 4.0, 0.5),
              0)
        << k;
  }
  EXPECT_EQ(JANSPO_AddManualPeak(h, 1.0), -12);
  EXPECT_EQ(JANSPF_AddPeak(h, 1.0, true, true), -12);
  // The windows 7.0 and 0.7 are used nowhere else in this test, so a stray write from this refused
  // add would change a value checked below.
  EXPECT_EQ(JANSPF_AddPeakDev(h, 1.0, true, true, 7.0, 0.7), -12);
  int n = 0;
  JANSPO_GetNrOfManualPeaks(h, &n);
  EXPECT_EQ(n, 600);
  JANSPF_GetNrPeaks(h, &n);
  EXPECT_EQ(n, 600);
  double p = 0;
  ASSERT_EQ(JANSPO_GetManualPeak(h, 599, &p), 0);
  // Entry 599 was added as 10 + 599, so this shows that the last slot holds its own value after
  // the refused add.
  EXPECT_EQ(p, 609.0);
  // Windows are written only by the form with windows, and a refused add
  // writes nothing past the last slot (it would land in the next array).
  EXPECT_EQ(h->pfFWHMWindow[0], 0.5);
  EXPECT_EQ(h->fitHeight[0], 0.0);
  EXPECT_EQ(h->pfCentroidWindow[598], 4.0);
  EXPECT_EQ(h->pfFWHMWindow[598], 0.5);
  EXPECT_EQ(h->pfCentroidWindow[599], 10.0);
  EXPECT_EQ(h->pfFWHMWindow[599], 1.0);

  // A cleared list refills from the start; a slot keeps a window written earlier.
  ASSERT_EQ(JANSPF_ClearPeaks(h), 0);
  ASSERT_EQ(JANSPF_AddPeak(h, 50.0, true, true), 0);
  EXPECT_EQ(h->pfCentroidWindow[0], 4.0);
  ASSERT_EQ(JANSPO_ClearManualPeaks(h), 0);
  JANSPO_GetNrOfManualPeaks(h, &n);
  EXPECT_EQ(n, 0);
}

TEST_F(AnalysisFixture, IndexOutsideAListIsRefused) {
  // Fill lists directly where the step that fills them is not part of this object.
  h->foundCount = 2;
  h->foundCentroid[1] = 123.5;
  // Index 0 as the last region means that there is one region, so 1 is the first bad region index
  // below.
  h->roiLastIndex = 0;
  h->roiPeakCount = 1;
  ASSERT_EQ(JANSPO_AddManualPeak(h, 42.0), 0);
  ASSERT_EQ(JANSPF_AddPeak(h, 120.4, true, true), 0);

  double d = -7;
  bool b = false;
  int i = -7;
  // A case wraps one indexed call so that all of them can be tried with the same set of bad
  // indices.
  struct Case {
    const char* name;
    std::function<int(int)> call;
    int count;  // first index past the end
    int code;
  };
  // The counts match the lists filled above: two found peaks, and one entry each for regions,
  // region peaks, manual peaks and fit peaks. Reading or changing an entry answers -14 for a bad
  // index, and deleting answers -13.
  const Case cases[] = {
      {"GetPSCentroid", [&](int k) { return JANSGetPSCentroid(h, k, &d); }, 2, -14},
      {"GetPSCentroidUnc", [&](int k) { return JANSGetPSCentroidUnc(h, k, &d); }, 2, -14},
      {"GetPSSignificance", [&](int k) { return JANSGetPSSignificance(h, k, &d); }, 2, -14},
      {"SetPSEnabled", [&](int k) { return JANSSetPSEnabled(h, k, false); }, 2, -14},
      {"GetPSEnabled", [&](int k) { return JANSGetPSEnabled(h, k, &b); }, 2, -14},
      {"PO_GetManualPeak", [&](int k) { return JANSPO_GetManualPeak(h, k, &d); }, 1, -14},
      {"GetPORoi", [&](int k) { return JANSGetPORoi(h, k, &i, &i, &i, &i); }, 1, -14},
      {"GetPORoiPeak", [&](int k) { return JANSGetPORoiPeak(h, k, &d); }, 1, -14},
      {"PF_GetPeak", [&](int k) { return JANSPF_GetPeak(h, k, &d, &b, &b); }, 1, -14},
      {"SetPFFitFWHM", [&](int k) { return JANSSetPFFitFWHM(h, k, false); }, 1, -14},
      {"GetPFFitFWHM", [&](int k) { return JANSGetPFFitFWHM(h, k, &b); }, 1, -14},
      {"SetPFFitCentroid", [&](int k) { return JANSSetPFFitCentroid(h, k, false); }, 1, -14},
      {"GetPFFitCentroid", [&](int k) { return JANSGetPFFitCentroid(h, k, &b); }, 1, -14},
      {"GetPFFittedPars",
       [&](int k) { return JANSGetPFFittedPars(h, k, &d, &d, &d, &d, &d, &d); }, 1, -14},
      {"GetPFFittedGaussPars",
       [&](int k) { return JANSGetPFFittedGaussPars(h, k, &d, &d, &d, &d, &d, &d); }, 1, -14},
      {"GetPFFittedSkewGaussPars",
       [&](int k) { return JANSGetPFFittedSkewGaussPars(h, k, &d, &d, &d, &d); }, 1, -14},
      {"GetPFFittedPeak", [&](int k) { return JANSGetPFFittedPeak(h, k, &d, 1, &i); }, 1, -14},
      {"GetPFFittedArea",
       [&](int k) { return JANSGetPFFittedArea(h, k, 2.5, &d, &d, true); }, 1, -14},
      {"PO_DelManualPeak", [&](int k) { return JANSPO_DelManualPeak(h, k); }, 1, -13},
      {"PF_DelPeak", [&](int k) { return JANSPF_DelPeak(h, k); }, 1, -13},
  };
  for (const auto& c : cases) {
    // The four indices are one below the start, the first past the used entries, the first past a
    // 600-entry list, and one far outside. The second matters most, because its storage exists but
    // is not in use.
    for (int k : {-1, c.count, 600, 100000}) EXPECT_EQ(c.call(k), c.code) << c.name << " " << k;
  }
  // The last valid index still works, so the bound is the count itself and the refusals above were
  // not caused by something else.
  EXPECT_EQ(JANSGetPSCentroid(h, 1, &d), 0);
  EXPECT_EQ(d, 123.5);
  int n = 0;
  JANSPO_GetNrOfManualPeaks(h, &n);
  // The refused deletes must leave both lists at their single entry.
  EXPECT_EQ(n, 1);
  JANSPF_GetNrPeaks(h, &n);
  EXPECT_EQ(n, 1);
}

TEST_F(AnalysisFixture, ManualPeakDeletionMovesLaterPeaksDown) {
  for (double p : {100.0, 200.0, 300.0, 400.0}) ASSERT_EQ(JANSPO_AddManualPeak(h, p), 0);
  // Removing index 1 turns 100, 200, 300, 400 into 100, 300, 400. Removing index 2 then drops 400,
  // and the same index is now equal to the count and refused.
  ASSERT_EQ(JANSPO_DelManualPeak(h, 1), 0);
  ASSERT_EQ(JANSPO_DelManualPeak(h, 2), 0);  // the last one
  EXPECT_EQ(JANSPO_DelManualPeak(h, 2), -13);  // == manualCount
  int n = 0;
  JANSPO_GetNrOfManualPeaks(h, &n);
  ASSERT_EQ(n, 2);
  double p = 0;
  JANSPO_GetManualPeak(h, 0, &p);
  EXPECT_EQ(p, 100.0);
  JANSPO_GetManualPeak(h, 1, &p);
  EXPECT_EQ(p, 300.0);
  // A null output is accepted here and still gives 0, so the code speaks for the handle and not
  // for the output pointer.
  EXPECT_EQ(JANSPO_GetNrOfManualPeaks(h, nullptr), 0);
}

TEST_F(AnalysisFixture, FitPeakDeletionMovesFlagsAndWindows) {
  ASSERT_EQ(JANSPF_AddPeakDev(h, 100.0, true, true, 3.0, 0.3), 0);
  ASSERT_EQ(JANSPF_AddPeakDev(h, 110.0, false, true, 4.0, 0.4), 0);
  ASSERT_EQ(JANSPF_AddPeak(h, 120.0, true, false), 0);
  // Deleting the first peak must move position, both flags and both windows together. If one array
  // stayed behind, a later fit would combine one peak's position with another's settings.
  ASSERT_EQ(JANSPF_DelPeak(h, 0), 0);

  int n = 0;
  JANSGetPFNrOfPeaks(h, &n);
  ASSERT_EQ(n, 2);
  double p = 0;
  bool fc = true, fw = false;
  ASSERT_EQ(JANSPF_GetPeak(h, 0, &p, &fc, &fw), 0);
  EXPECT_EQ(p, 110.0);
  EXPECT_FALSE(fc);
  EXPECT_TRUE(fw);
  EXPECT_EQ(h->pfCentroidWindow[0], 4.0);
  EXPECT_EQ(h->pfFWHMWindow[0], 0.4);
  // Outputs that are not wanted may be passed as null, and the position is still delivered.
  ASSERT_EQ(JANSPF_GetPeak(h, 1, &p, nullptr, nullptr), 0);
  EXPECT_EQ(p, 120.0);
  // This peak came from the short add, so the defaults of its old slot 2 move down with it and
  // replace the 4.0 and 0.4 that slot 1 held.
  EXPECT_EQ(h->pfCentroidWindow[1], 10.0);
  EXPECT_EQ(h->pfFWHMWindow[1], 1.0);

  // The peak was added with the centroid flag set and the FWHM flag clear. Both are reversed here,
  // which shows that the two setters act on separate flags.
  ASSERT_EQ(JANSSetPFFitCentroid(h, 1, false), 0);
  ASSERT_EQ(JANSSetPFFitFWHM(h, 1, true), 0);
  JANSGetPFFitCentroid(h, 1, &fc);
  JANSGetPFFitFWHM(h, 1, &fw);
  EXPECT_FALSE(fc);
  EXPECT_TRUE(fw);
}

TEST_F(AnalysisFixture, FoundAndRegionGettersReadTheLists) {
  h->foundCount = 1;
  h->foundCentroid[0] = 512.0;
  h->foundCentroidUnc[0] = 0.25;
  h->foundSignificance[0] = 7.5;
  h->foundEnabled[0] = true;
  double d = 0;
  JANSGetPSCentroidUnc(h, 0, &d);
  EXPECT_EQ(d, 0.25);
  JANSGetPSSignificance(h, 0, &d);
  EXPECT_EQ(d, 7.5);
  bool b = true;
  ASSERT_EQ(JANSSetPSEnabled(h, 0, false), 0);
  JANSGetPSEnabled(h, 0, &b);
  EXPECT_FALSE(b);
  ASSERT_EQ(JANSPS_ClearPeaks(h), 0);
  // After the clear, index 0 is no longer below the count, so the old entry can't be read through
  // the getter.
  EXPECT_EQ(JANSGetPSCentroid(h, 0, &d), -14);

  // Region 1 covers channels 100 to 119 and starts at entry 1 of the shared peak list with two
  // peaks, so it owns entries 1 and 2. Entry 2, at 105, is the last of the three and lies inside
  // the region.
  h->roiLastIndex = 1;
  h->roiPeakCount = 3;
  h->roiPeaks[2] = 105.0;
  h->roiLeft[1] = 100;
  h->roiRight[1] = 119;
  h->roiFirstPeak[1] = 1;
  h->roiPeakNumber[1] = 2;
  int n = 0, l = 0, r = 0, f = 0, k = 0;
  JANSGetPONrRois(h, &n);
  EXPECT_EQ(n, 2);
  ASSERT_EQ(JANSGetPORoi(h, 1, &l, &r, &f, &k), 0);
  EXPECT_EQ(l, 100);
  EXPECT_EQ(r, 119);
  EXPECT_EQ(f, 1);
  EXPECT_EQ(k, 2);
  ASSERT_EQ(JANSGetPORoiPeak(h, 2, &d), 0);
  EXPECT_EQ(d, 105.0);
  EXPECT_EQ(JANSGetPONrRois(h, nullptr), 0);
}

// Each stored number is different, so two outputs given in the wrong order would show up. The
// order is centroid, height and FWHM, each followed by its uncertainty, and both the general and
// the Gaussian getter must keep it.
TEST_F(AnalysisFixture, FittedParametersComeOutInTheirOrder) {
  ASSERT_EQ(JANSPF_AddPeak(h, 120.4, true, true), 0);
  h->fitCentroid[0] = 120.5;
  h->fitCentroidUnc[0] = 0.1;
  h->fitHeight[0] = 1000.0;
  h->fitHeightUnc[0] = 31.6;
  h->fitFWHM[0] = 4.2;
  h->fitFWHMUnc[0] = 0.2;
  h->fitSkew[0] = -0.5;
  h->fitChiSq = 1.25;
  double v[6] = {};
  ASSERT_EQ(JANSGetPFFittedPars(h, 0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 0);
  const double expected[6] = {120.5, 0.1, 1000.0, 31.6, 4.2, 0.2};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(v[k], expected[k]) << k;
  double w[6] = {};
  ASSERT_EQ(JANSGetPFFittedGaussPars(h, 0, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5]), 0);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(w[k], expected[k]) << k;
  double fwhm = 0;
  // Null outputs are skipped one by one, so a caller can ask for the FWHM alone.
  EXPECT_EQ(JANSGetPFFittedPars(h, 0, nullptr, nullptr, nullptr, nullptr, &fwhm, nullptr), 0);
  EXPECT_EQ(fwhm, 4.2);
  double c = 0, a = 0, s = 0;
  // The skewed form returns no uncertainties: centroid comes first, height second and skew fourth.
  ASSERT_EQ(JANSGetPFFittedSkewGaussPars(h, 0, &c, &a, nullptr, &s), 0);
  EXPECT_EQ(c, 120.5);
  EXPECT_EQ(a, 1000.0);
  EXPECT_EQ(s, -0.5);
  double chi = 0;
  JANSGetPFChiSq(h, &chi);
  EXPECT_EQ(chi, 1.25);
  EXPECT_EQ(JANSGetPFChiSq(h, nullptr), 0);
}

// The catch clause matches only a thrown int, because exception handlers do not apply numeric
// conversions. Code that catches this failure must therefore use int too, and any other thrown
// type would escape and fail the test.
TEST(AnalysisApi, NumericalFailureIsTheIntMinus999) {
  try {
    ThrowNumericalFailure();
    FAIL() << "no throw";
  } catch (int code) {
    EXPECT_EQ(code, -999);
  }
}

}  // namespace
