/*
 * Checks the status codes and numeric results of the JCAL functions for energy, FWHM and
 * efficiency calibrations. Two tests run tables of deferred calls through one helper: the first
 * passes null handles, the second passes freshly created calibrations with empty point lists or
 * null outputs. The other tests follow whole sequences: add points, choose fit settings, fit, read
 * the coefficients back, then convert or evaluate with them. That order matters, because a fit
 * without points fails and an efficiency cannot be evaluated before a successful fit. The fixture
 * creates and deletes one handle of each kind around each of its tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "jcal.h"

namespace {

// One row of a status table. The call is stored as a closure, so nothing runs while the table is
// being built; the name only labels a failure message.
struct StatusCase {
  const char* name;
  std::function<int()> call;
  int expected;
};

// Runs the rows in list order, each call once. EXPECT_EQ lets the loop go on after a mismatch, so
// one run reports all wrong codes. The closures capture the caller's locals by reference, so the
// table must be run before those locals go out of scope.
void ExpectStatuses(const std::vector<StatusCase>& cases) {
  for (const StatusCase& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
}

// Covers two codes for missing handles: -102 when a function that works on a calibration gets a
// null handle, and -101 when a create or delete function has no calibration or no place for one.
TEST(JcalApi, NullHandleIsRefusedByEveryFunction) {
  CCalEn* en = nullptr;
  CCalFWHM* fw = nullptr;
  CCalEff* ef = nullptr;
  // Valid targets for the outputs. With these in place the handle is the only bad argument, which
  // matters because a null output can also give -102, as JCALenGetChi2 shows in the next table.
  double d = 0;
  int i = 0;
  bool b = false;
  NRmatrix<double> m;
  // The delete functions take the address of the handle, so they can fail in two ways: the address
  // is valid but holds null, or the address itself is null. Both give -101. The create functions
  // get -101 for a null address, since there is nowhere to store the new handle.
  const std::vector<StatusCase> cases = {
      {"enUpdateDetectorType", [&] { return JCALenUpdateDetectorType(en, 1, true); }, -102},
      {"enAddPoint", [&] { return JCALenAddPoint(en, 1, 0, 1, 0, 1); }, -102},
      {"enGetNrOfPoints", [&] { return JCALenGetNrOfPoints(en, &i); }, -102},
      {"enGetPoint", [&] { return JCALenGetPoint(en, 0, &d, &d, &d, &d, &d); }, -102},
      {"enDelPoint", [&] { return JCALenDelPoint(en, 0); }, -102},
      {"enDelAll", [&] { return JCALenDelAll(en); }, -102},
      {"enDoCalib", [&] { return JCALenDoCalib(en); }, -102},
      {"enGetWeightWithUnc", [&] { return JCALenGetWeightWithUnc(en, &b); }, -102},
      {"enSetWeightWithUnc", [&] { return JCALenSetWeightWithUnc(en, true); }, -102},
      {"enGetChi2", [&] { return JCALenGetChi2(en, &d); }, -102},
      {"enSetChi2", [&] { return JCALenSetChi2(en, 1); }, -102},
      {"enGetR2", [&] { return JCALenGetR2(en, &d, &d); }, -102},
      {"enSetR2", [&] { return JCALenSetR2(en, 1, 1); }, -102},
      {"enGetCovMatrix", [&] { return JCALenGetCovMatrix(en, &m); }, -102},
      {"enSetCovMatrix", [&] { return JCALenSetCovMatrix(en, &m); }, -102},
      {"enSetCalCoeff", [&] { return JCALenSetCalCoeff(en, 0, 0, 1, 0, 0, 0); }, -102},
      {"enGetCalCoeff", [&] { return JCALenGetCalCoeff(en, &d, &d, &d, &d, &d, &d); }, -102},
      {"enGetEnFromChannel", [&] { return JCALenGetEnFromChannel(en, 1, 0, &d, &d, true); }, -102},
      {"enGetChannelFromEn", [&] { return JCALenGetChannelFromEn(en, 1, &d); }, -102},
      {"enGetExactChannelFromEn", [&] { return JCALenGetExactChannelFromEn(en, 1, &i); }, -102},
      {"enGetFwhmEn", [&] { return JCALenGetFwhmEnFromFwhmChannel(en, 1, 0, 1, 0, &d, &d); }, -102},
      {"enGetFwtmEn", [&] { return JCALenGetFwtmEnFromFwtmChannel(en, 1, 0, 1, 0, &d, &d); }, -102},
      {"enGetComptonEdge", [&] { return JCALenGetComptonEdge(en, 661, 1, &d, &d); }, -102},
      {"enGetBackScatterPeak", [&] { return JCALenGetBackScatterPeak(en, 661, 1, &d, &d); }, -102},
      {"enGetEscape1", [&] { return JCALenGetEscape1(en, 1332, 1, &d, &d); }, -102},
      {"enGetEscape2", [&] { return JCALenGetEscape2(en, 1332, 1, &d, &d); }, -102},
      {"enGetSum2Peak", [&] { return JCALenGetSum2Peak(en, 661, 1, &d, &d); }, -102},
      {"enGetSum3Peak", [&] { return JCALenGetSum3Peak(en, 661, 1, &d, &d); }, -102},
      {"enGetxRayEscapeK", [&] { return JCALenGetxRayEscapeK(en, 661, 1, "Ge", &d, &d); }, -102},
      {"fwhmUpdateDetectorType", [&] { return JCALfwhmUpdateDetectorType(fw, 1); }, -102},
      {"fwhmAddPoint", [&] { return JCALfwhmAddPoint(fw, 1, 0, 1, 0, 1); }, -102},
      {"fwhmGetNrOfPoints", [&] { return JCALfwhmGetNrOfPoints(fw, &i); }, -102},
      {"fwhmGetPoint", [&] { return JCALfwhmGetPoint(fw, 0, &d, &d, &d, &d, &d); }, -102},
      {"fwhmDelPoint", [&] { return JCALfwhmDelPoint(fw, 0); }, -102},
      {"fwhmDelAll", [&] { return JCALfwhmDelAll(fw); }, -102},
      {"fwhmDoCalib", [&] { return JCALfwhmDoCalib(fw); }, -102},
      {"fwhmGetWeightWithUnc", [&] { return JCALfwhmGetWeightWithUnc(fw, &b); }, -102},
      {"fwhmSetWeightWithUnc", [&] { return JCALfwhmSetWeightWithUnc(fw, true); }, -102},
      {"fwhmGetChi2", [&] { return JCALfwhmGetChi2(fw, &d); }, -102},
      {"fwhmSetChi2", [&] { return JCALfwhmSetChi2(fw, 1); }, -102},
      {"fwhmGetR2", [&] { return JCALfwhmGetR2(fw, &d, &d); }, -102},
      {"fwhmSetR2", [&] { return JCALfwhmSetR2(fw, 1, 1); }, -102},
      {"fwhmGetCovMatrix", [&] { return JCALfwhmGetCovMatrix(fw, &m); }, -102},
      {"fwhmSetCovMatrix", [&] { return JCALfwhmSetCovMatrix(fw, &m); }, -102},
      {"fwhmSetCalCoeff", [&] { return JCALfwhmSetCalCoeff(fw, 0, 0, 0, 0, 1, 0); }, -102},
      {"fwhmGetCalCoeff", [&] { return JCALfwhmGetCalCoeff(fw, &d, &d, &d, &d, &d, &d); }, -102},
      {"fwhmSetFitLinear", [&] { return JCALfwhmSetFitLinear(fw, true); }, -102},
      {"fwhmSetFitSqrt", [&] { return JCALfwhmSetFitSqrt(fw, true); }, -102},
      {"fwhmGetFwhmFromX", [&] { return JCALfwhmGetFwhmFromX(fw, 1, 0, &d, &d, true); }, -102},
      {"effAddPoint", [&] { return JCALeffAddPoint(ef, 1, 0, 1, 0, 1); }, -102},
      {"effGetNrOfPoints", [&] { return JCALeffGetNrOfPoints(ef, &i); }, -102},
      {"effGetPoint", [&] { return JCALeffGetPoint(ef, 0, &d, &d, &d, &d, &d); }, -102},
      {"effDelPoint", [&] { return JCALeffDelPoint(ef, 0); }, -102},
      {"effDelAll", [&] { return JCALeffDelAll(ef); }, -102},
      {"effDoCalib", [&] { return JCALeffDoCalib(ef); }, -102},
      {"effGetWeightWithUnc", [&] { return JCALeffGetWeightWithUnc(ef, &b); }, -102},
      {"effSetWeightWithUnc", [&] { return JCALeffSetWeightWithUnc(ef, true); }, -102},
      {"effGetChi2", [&] { return JCALeffGetChi2(ef, &d); }, -102},
      {"effSetChi2", [&] { return JCALeffSetChi2(ef, 1); }, -102},
      {"effGetR2", [&] { return JCALeffGetR2(ef, &d, &d); }, -102},
      {"effSetR2", [&] { return JCALeffSetR2(ef, 1, 1); }, -102},
      {"effGetCovMatrix", [&] { return JCALeffGetCovMatrix(ef, &m); }, -102},
      {"effSetCovMatrix", [&] { return JCALeffSetCovMatrix(ef, &m); }, -102},
      {"effGetCovMatrixLowCurve", [&] { return JCALeffGetCovMatrixLowCurve(ef, &m); }, -102},
      {"effSetCovMatrixLowCurve", [&] { return JCALeffSetCovMatrixLowCurve(ef, &m); }, -102},
      {"effSetCalCoeff", [&] { return JCALeffSetCalCoeff(ef, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }, -102},
      {"effGetCalCoeff", [&] { return JCALeffGetCalCoeff(ef, &d, &d, &d, &d, &d, &d, &d, &d, &d, &d); }, -102},
      {"effSetCalCoeffH", [&] { return JCALeffSetCalCoeffH(ef, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }, -102},
      {"effGetCalCoeffH", [&] { return JCALeffGetCalCoeffH(ef, &d, &d, &d, &d, &d, &d, &d, &d, &d, &d); }, -102},
      {"effSetCalPolyDegree", [&] { return JCALeffSetCalPolyDegree(ef, 2); }, -102},
      {"effGetCalPolyDegree", [&] { return JCALeffGetCalPolyDegree(ef, &i); }, -102},
      {"effSetCalPolyDegreeLowCurve", [&] { return JCALeffSetCalPolyDegreeLowCurve(ef, 2); }, -102},
      {"effGetCalPolyDegreeLowCurve", [&] { return JCALeffGetCalPolyDegreeLowCurve(ef, &i); }, -102},
      {"effSetCalCrossoverPointValue", [&] { return JCALeffSetCalCrossoverPointValue(ef, 100); }, -102},
      {"effGetCalCrossoverPointValue", [&] { return JCALeffGetCalCrossoverPointValue(ef, &d); }, -102},
      {"effSetCalMethod", [&] { return JCALeffSetCalMethod(ef, 1); }, -102},
      {"effGetCalMethod", [&] { return JCALeffGetCalMethod(ef, &i); }, -102},
      {"effSetCalFitCurveModel", [&] { return JCALeffSetCalFitCurveModel(ef, 1); }, -102},
      {"effGetCalFitCurveModel", [&] { return JCALeffGetCalFitCurveModel(ef, &i); }, -102},
      {"effGetEffFromEn", [&] { return JCALeffGetEffFromEn(ef, 100, 0, &d, &d, true); }, -102},
      {"enDelCalib", [&] { return JCALenDelCalib(&en); }, -101},
      {"fwhmDelCalib", [&] { return JCALfwhmDelCalib(&fw); }, -101},
      {"effDelCalib", [&] { return JCALeffDelCalib(&ef); }, -101},
      {"enDelCalib(null)", [&] { return JCALenDelCalib(nullptr); }, -101},
      {"enAddCalib(null)", [&] { return JCALenAddCalib(nullptr); }, -101},
      {"fwhmAddCalib(null)", [&] { return JCALfwhmAddCalib(nullptr); }, -101},
      {"effAddCalib(null)", [&] { return JCALeffAddCalib(nullptr); }, -101},
  };
  ExpectStatuses(cases);
}

// Supplies one live calibration of each kind. Googletest builds a new fixture object for each
// test, so points, coefficients and fit settings from one test do not reach the next.
class JcalHandles : public ::testing::Test {
 protected:
  // Energy and FWHM start from detector type 15, while the efficiency calibration takes no type. A
  // failed ASSERT here leaves SetUp at once and the test body is skipped.
  void SetUp() override {
    ASSERT_EQ(JCALenAddCalibDetType(&en, 15), 0);
    ASSERT_EQ(JCALfwhmAddCalibDetType(&fw, 15), 0);
    ASSERT_EQ(JCALeffAddCalib(&ef), 0);
  }
  // Googletest calls this even after a fatal failure in SetUp. A handle that was not created is
  // then still null, so its delete reports -101 and adds a second failure to the first.
  void TearDown() override {
    EXPECT_EQ(JCALenDelCalib(&en), 0);
    EXPECT_EQ(JCALfwhmDelCalib(&fw), 0);
    EXPECT_EQ(JCALeffDelCalib(&ef), 0);
    EXPECT_EQ(en, nullptr);
  }
  // The null initialisers give TearDown a defined value to pass on when creation stopped early.
  CCalEn* en = nullptr;
  CCalFWHM* fw = nullptr;
  CCalEff* ef = nullptr;
};

// Pins which code a caller sees for each kind of failure on a live handle. The codes differ
// between families: a null chi-square output gives -102 for energy and efficiency but -13 for
// FWHM.
TEST_F(JcalHandles, MemberStatusesMapToTheApiCodes) {
  double d = 0;
  bool b = false;
  int i = 0;
  // The rows share the fixture's handles and run in order, so an added row must not disturb later
  // ones. The fits fail because no points were added, and the later "fresh" efficiency row relies
  // on that: a successful fit before it would change its -25. Null is not refused everywhere:
  // JCALenGetR2 needs its first output but accepts null for the second, and a null matrix gives
  // -12 in the setters but 0 in the energy getter.
  const std::vector<StatusCase> cases = {
      // Points: empty lists and bad indices.
      {"enGetPoint empty", [&] { return JCALenGetPoint(en, 0, &d, &d, &d, &d, &d); }, -21},
      {"fwhmGetPoint empty", [&] { return JCALfwhmGetPoint(fw, 0, &d, &d, &d, &d, &d); }, -21},
      {"effGetPoint empty", [&] { return JCALeffGetPoint(ef, 0, &d, &d, &d, &d, &d); }, -21},
      {"enDelPoint", [&] { return JCALenDelPoint(en, 0); }, -22},
      {"fwhmDelPoint", [&] { return JCALfwhmDelPoint(fw, -1); }, -22},
      {"effDelPoint", [&] { return JCALeffDelPoint(ef, 3); }, -22},
      {"enDelAll", [&] { return JCALenDelAll(en); }, 0},
      {"enGetNrOfPoints", [&] { return JCALenGetNrOfPoints(en, &i); }, 0},
      // Failed fits: the members' -24 and -25 become -45.
      {"enDoCalib", [&] { return JCALenDoCalib(en); }, -45},
      {"fwhmDoCalib", [&] { return JCALfwhmDoCalib(fw); }, -45},
      {"effDoCalib", [&] { return JCALeffDoCalib(ef); }, -45},
      // Direct statuses against the FWHM family's mapped ones.
      {"enGetChi2 null", [&] { return JCALenGetChi2(en, nullptr); }, -102},
      {"effGetChi2 null", [&] { return JCALeffGetChi2(ef, nullptr); }, -102},
      {"fwhmGetChi2 null", [&] { return JCALfwhmGetChi2(fw, nullptr); }, -13},
      {"fwhmSetChi2", [&] { return JCALfwhmSetChi2(fw, 2.0); }, 0},
      {"fwhmGetWeightWithUnc", [&] { return JCALfwhmGetWeightWithUnc(fw, &b); }, 0},
      {"enGetR2 null", [&] { return JCALenGetR2(en, nullptr, &d); }, -102},
      {"enGetR2", [&] { return JCALenGetR2(en, &d, nullptr); }, 0},
      {"effGetCalPolyDegree null", [&] { return JCALeffGetCalPolyDegree(ef, nullptr); }, -102},
      {"effGetCalMethod null", [&] { return JCALeffGetCalMethod(ef, nullptr); }, -102},
      // Conversions and evaluations become -25.
      {"enGetEnFromChannel null", [&] { return JCALenGetEnFromChannel(en, 1, 0, nullptr, &d, true); }, -25},
      {"enGetChannelFromEn null", [&] { return JCALenGetChannelFromEn(en, 1, nullptr); }, -25},
      {"enGetExactChannelFromEn null", [&] { return JCALenGetExactChannelFromEn(en, 1, nullptr); }, -25},
      {"enGetFwhmEn null", [&] { return JCALenGetFwhmEnFromFwhmChannel(en, 1, 0, 1, 0, nullptr, &d); }, -25},
      {"enGetFwtmEn null", [&] { return JCALenGetFwtmEnFromFwtmChannel(en, 1, 0, 1, 0, nullptr, &d); }, -25},
      {"enGetComptonEdge null", [&] { return JCALenGetComptonEdge(en, 661, 1, nullptr, &d); }, -25},
      {"enGetxRayEscapeK empty", [&] { return JCALenGetxRayEscapeK(en, 661, 1, "", &d, &d); }, -25},
      {"fwhmGetFwhmFromX negative", [&] { return JCALfwhmGetFwhmFromX(fw, -1, 0, &d, &d, true); }, -25},
      {"effGetEffFromEn fresh", [&] { return JCALeffGetEffFromEn(ef, 661, 0, &d, &d, true); }, -25},
      {"effGetEffFromEn zero energy", [&] { return JCALeffGetEffFromEn(ef, 0, 0, &d, &d, true); }, -25},
      // Covariance setters need a matrix to copy.
      {"enSetCovMatrix null", [&] { return JCALenSetCovMatrix(en, nullptr); }, -12},
      {"effSetCovMatrixLowCurve null", [&] { return JCALeffSetCovMatrixLowCurve(ef, nullptr); }, -12},
      {"enGetCovMatrix null", [&] { return JCALenGetCovMatrix(en, nullptr); }, 0},
  };
  ExpectStatuses(cases);
}

TEST_F(JcalHandles, FitsAndConversionsThroughTheApi) {
  // Three points fix a quadratic exactly. The slopes are (110 - 60) / 100 = 0.5 and (210.2 - 110)
  // / 200 = 0.501, so the quadratic term is 0.001 / 300, which equals the 0.2 / 60000 expected
  // below.
  EXPECT_EQ(JCALenAddPoint(en, 100, 0, 60, 0.1, 1), 0);
  EXPECT_EQ(JCALenAddPoint(en, 200, 0, 110, 0.1, 1), 0);
  EXPECT_EQ(JCALenAddPoint(en, 400, 0, 210.2, 0.1, 1), 0);
  int n = 0;
  EXPECT_EQ(JCALenGetNrOfPoints(en, &n), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(JCALenDoCalib(en), 0);
  double c0, c1, c2;
  // The coefficients sit in the first, third and fifth output slots; null is accepted for the
  // slots between them.
  EXPECT_EQ(JCALenGetCalCoeff(en, &c0, nullptr, &c1, nullptr, &c2, nullptr), 0);
  // Evaluates the fitted polynomial at channel 400, where it must return the third point's energy.
  EXPECT_NEAR(c0 + 400 * (c1 + 400 * c2), 210.2, 1e-9);
  EXPECT_NEAR(c2, 0.2 / 60000, 1e-15);  // the quadratic through the three points

  // The caller's matrix takes the calibration's shape.
  NRmatrix<double> cov(7, 1, 9.0);
  EXPECT_EQ(JCALenGetCovMatrix(en, &cov), 0);
  EXPECT_EQ(cov.nrows(), 3);
  EXPECT_EQ(cov.ncols(), 3);
  NRmatrix<double> set(3, 3, 0.0);
  // Sets a single off-diagonal element, so a copy that swapped rows and columns would read back 0
  // at this position. 0.25 is exact in binary, which allows the exact comparison.
  set[0][1] = 0.25;
  EXPECT_EQ(JCALenSetCovMatrix(en, &set), 0);
  EXPECT_EQ(JCALenGetCovMatrix(en, &cov), 0);
  EXPECT_EQ(cov[0][1], 0.25);

  double e = 0, ch = 0;
  int whole = 0;
  // Channel 250 gives 60 + 0.5 * 150 + (0.2 / 60000) * 150 * 50 = 135.025. The uncertainty output
  // may be null here. The two inverse calls then have to lead from this energy back to 250, once
  // as a double and once as an integer.
  EXPECT_EQ(JCALenGetEnFromChannel(en, 250, 0, &e, nullptr, false), 0);
  EXPECT_EQ(JCALenGetChannelFromEn(en, e, &ch), 0);
  EXPECT_NEAR(ch, 250, 1e-9);
  EXPECT_EQ(JCALenGetExactChannelFromEn(en, e, &whole), 0);
  EXPECT_EQ(whole, 250);

  // Detector type through the API: energy resets on request, FWHM never.
  EXPECT_EQ(JCALenUpdateDetectorType(en, 2, false), 0);
  EXPECT_EQ(JCALenGetCalCoeff(en, nullptr, nullptr, &c1, nullptr, nullptr, nullptr), 0);
  EXPECT_NE(c1, 1.0);
  EXPECT_EQ(JCALenUpdateDetectorType(en, 2, true), 0);
  EXPECT_EQ(JCALenGetCalCoeff(en, &c0, nullptr, &c1, nullptr, &c2, nullptr), 0);
  EXPECT_EQ(c1, 1.0);
  EXPECT_EQ(JCALfwhmUpdateDetectorType(fw, 2), 0);
  // The variables are reused out of order: c1 receives the third coefficient here, not the second.
  // That one multiplies the square root of x, as the evaluation at 1332 below confirms with 0.25 *
  // 36.497, or about 9.124.
  EXPECT_EQ(JCALfwhmGetCalCoeff(fw, &c0, nullptr, &c2, nullptr, &c1, nullptr), 0);
  EXPECT_EQ(c1, 0.25);

  double f = 0, u = 0;
  EXPECT_EQ(JCALfwhmGetFwhmFromX(fw, 1332, 0, &f, &u, true), 0);
  EXPECT_NEAR(f, 0.25 * std::sqrt(1332.0), 1e-12);
}

// Shows that six of the line functions compute from the energy argument alone. If one of them
// began to read the calibration, it would be reading an int here, so such a change means this test
// must use a real handle.
TEST_F(JcalHandles, ArtefactLinesNeedOnlyANonNullHandle) {
  int notACalibration = 0;
  CCalEn* fake = reinterpret_cast<CCalEn*>(&notACalibration);
  double v = 0, u = 0;
  EXPECT_EQ(JCALenGetComptonEdge(fake, 661.657, 1, &v, &u), 0);
  // The edge is E * 2E / (511 + 2E) with energies in keV: 661.657 * 1323.314 / 1834.314 is about
  // 477.334. The backscatter peak is the remainder, 661.657 - 477.334 = 184.323. The tolerance is
  // half a unit of the third decimal, to match the rounded constants.
  EXPECT_NEAR(v, 477.334, 5e-4);
  EXPECT_EQ(JCALenGetBackScatterPeak(fake, 661.657, 1, &v, &u), 0);
  EXPECT_NEAR(v, 184.323, 5e-4);
  EXPECT_EQ(JCALenGetEscape1(fake, 1332.492, 0.1, &v, &u), 0);
  // Single escape takes one electron rest energy of 511 keV off the line, and double escape takes
  // 1022 off. The tight tolerance ties the result to 511.0 exactly; a more precise constant such
  // as 510.999 would fail.
  EXPECT_NEAR(v, 821.492, 1e-9);
  EXPECT_EQ(JCALenGetEscape2(fake, 1332.492, 0.1, &v, &u), 0);
  EXPECT_NEAR(v, 310.492, 1e-9);
  EXPECT_EQ(JCALenGetSum2Peak(fake, 100, 0.1, &v, &u), 0);
  EXPECT_EQ(v, 200);
  EXPECT_EQ(JCALenGetSum3Peak(fake, 100, 0.1, &v, &u), 0);
  EXPECT_EQ(v, 300);
  // Non-zero start values prove that the call writes both zeros itself. Below the edge there is no
  // escape line, and this is reported as status 0 with zero outputs, not as an error. This call
  // uses the real handle.
  v = u = 1;
  EXPECT_EQ(JCALenGetxRayEscapeK(en, 10.0, 0.1, "Ge", &v, &u), 0);  // below the Ge K edge
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(u, 0.0);
}

TEST_F(JcalHandles, EfficiencyPointsAndFitsThroughTheApi) {
  // Five different values, so a swapped pair of fields would show. The comparison is exact: a
  // point must come back without rounding.
  const double point[5] = {661.657, 0.013, 0.0123456789, 0.000321, 2.5};
  EXPECT_EQ(JCALeffAddPoint(ef, point[0], point[1], point[2], point[3], point[4]), 0);
  double got[5] = {};
  EXPECT_EQ(JCALeffGetPoint(ef, 0, &got[0], &got[1], &got[2], &got[3], &got[4]), 0);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(got[k], point[k]) << k;
  // Clears the probe point before the fit. Its efficiency of about 0.0123 is far from the 0.089
  // that the curve below gives at that energy, so it would pull the coefficients away.
  EXPECT_EQ(JCALeffDelAll(ef), 0);

  const double energies[] = {59.5, 88.0, 122.1, 244.7, 344.3, 661.7, 1173.2, 1332.5, 1836.1, 2614.5};
  for (double e : energies) {
    // The points lie exactly on ln(eff) = -4.5 + 1.1 l - 0.12 l², with l = ln(E). With no scatter,
    // a fit of degree 2 has to recover these three coefficients.
    const double l = std::log(e);
    EXPECT_EQ(JCALeffAddPoint(ef, e, 0, std::exp(-4.5 + 1.1 * l - 0.12 * l * l), 0, 1), 0);
  }
  EXPECT_EQ(JCALeffSetCalFitCurveModel(ef, 1), 0);
  EXPECT_EQ(JCALeffSetCalPolyDegreeLowCurve(ef, 1), 0);
  // The crossover falls on the third energy. Two points lie below it and seven above, enough for a
  // straight low curve and a quadratic high curve.
  EXPECT_EQ(JCALeffSetCalCrossoverPointValue(ef, 122.1), 0);
  // The setter accepts degree 5; the refusal comes only from the fit. The second fit succeeds
  // without adding points again, so a failed fit keeps the points and settings.
  EXPECT_EQ(JCALeffSetCalPolyDegree(ef, 5), 0);
  EXPECT_EQ(JCALeffDoCalib(ef), -45);  // two curves cannot keep degree 5
  EXPECT_EQ(JCALeffSetCalPolyDegree(ef, 2), 0);
  EXPECT_EQ(JCALeffDoCalib(ef), 0);
  double a[5], u[5];
  // Unlike the energy getter, this one returns the coefficients in consecutive slots from the
  // first on.
  EXPECT_EQ(JCALeffGetCalCoeffH(ef, &a[0], &a[1], &a[2], &a[3], &a[4], &u[0], &u[1], &u[2], &u[3], &u[4]), 0);
  EXPECT_NEAR(a[0], -4.5, 1e-8);
  EXPECT_NEAR(a[1], 1.1, 1e-8);
  EXPECT_NEAR(a[2], -0.12, 1e-9);
  NRmatrix<double> low;
  EXPECT_EQ(JCALeffGetCovMatrixLowCurve(ef, &low), 0);
  // Ten rows come back although the low curve has degree 1, so the size does not follow the chosen
  // degree.
  EXPECT_EQ(low.nrows(), 10);
  double eff = 0;
  // 500 lies above the crossover at 122.1, so the high curve answers, with about 0.100. The
  // tolerance is relative to the result.
  EXPECT_EQ(JCALeffGetEffFromEn(ef, 500, 0, &eff, nullptr, true), 0);
  const double l = std::log(500.0);
  EXPECT_NEAR(eff, std::exp(-4.5 + 1.1 * l - 0.12 * l * l), 1e-9 * eff);
  // The test does not set a method, so 1 is the value that creation and the calls above leave
  // behind.
  int method = 0;
  EXPECT_EQ(JCALeffGetCalMethod(ef, &method), 0);
  EXPECT_EQ(method, 1);
}

// Covers creation without a detector type and repeated deletion. A delete sets the caller's handle
// to null, so the second call finds nothing to free and returns -101.
TEST(JcalApi, DeleteTwiceAndDefaultTypes) {
  CCalEn* en = nullptr;
  ASSERT_EQ(JCALenAddCalib(&en), 0);
  ASSERT_NE(en, nullptr);
  double c1 = 0;
  EXPECT_EQ(JCALenGetCalCoeff(en, nullptr, nullptr, &c1, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(c1, 2.0);  // type 0
  EXPECT_EQ(JCALenDelCalib(&en), 0);
  EXPECT_EQ(en, nullptr);
  EXPECT_EQ(JCALenDelCalib(&en), -101);

  CCalFWHM* fw = nullptr;
  ASSERT_EQ(JCALfwhmAddCalib(&fw), 0);
  double f = 0;
  // The square root of 100 is 10, so the factor 2.0 gives 20. The uncertainty output may be null
  // here.
  EXPECT_EQ(JCALfwhmGetFwhmFromX(fw, 100, 0, &f, nullptr, false), 0);
  EXPECT_DOUBLE_EQ(f, 20.0);  // type 0: 2.0·√x
  EXPECT_EQ(JCALfwhmDelCalib(&fw), 0);
  EXPECT_EQ(JCALfwhmDelCalib(&fw), -101);
}

}  // namespace
