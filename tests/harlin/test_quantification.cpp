// Decay correction, activities, detection limits and the chain from
// identification to nuclide results on a synthetic Cs-137 + Co-60 spectrum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "JNUC.h"
#include "doc_inspector.h"
#include "gx.h"
#include "nukes_fixture.h"

using I = CGammaDocInspector;

namespace {
// The sample dates below are counted from this fixed start, so the decay times, and with them the
// expected numbers, do not depend on the day the tests run.
const QDateTime kStart(QDate(2026, 3, 1), QTime(12, 0, 0));

// The spectrum holds no counts, so what the tests compute from it rests on the times alone: the
// live time scales counts to a rate, the real time sets the decay during the measurement.
void setTimes(CGammaDoc& doc, double live, double real) {
  std::vector<uint32_t> counts(4096, 0);
  doc.hdSetDocSpectrum(counts.data(), 4096);
  doc.hdSetElapsedTimes(live, real);
}

// Constant efficiency of 0.02 with 3 % relative uncertainty.
void setEfficiency(CGammaDoc& doc) {
  // The coefficients describe the logarithm of the efficiency: with ln 0.02 = -3.912 first and the
  // others 0 it is 0.02 at every energy, and the hand values need no curve.
  JCALeffSetCalCoeff(I::effCal(doc), std::log(0.02), 0, 0, 0, 0, 0.03, 0, 0, 0, 0);
  // With a zero covariance the coefficients add no uncertainty of their own, which leaves the
  // relative 0.03 above as the whole contribution of the efficiency.
  NRmatrix<double> cov(5, 5, 0.0);
  JCALeffSetCovMatrix(I::effCal(doc), &cov);
  I::setCalibrated(doc, true, true);
}

// atStart brings in the decay during the measurement (C0), atSample the decay between the sample
// date and the start (e^-y). With both false the correction factor is 1.
stActivitySettings dateFlags(bool atSample, bool atStart) {
  stActivitySettings s;
  s.atSampleDate = atSample;
  s.atMeasurementStart = atStart;
  return s;
}
}  // namespace

// The decay during the measurement runs over the real time of 3600 s, not the live time of 3000 s:
// x = 0.2495 gives C0 = 0.2208 / 0.2495 = 0.885. With the sample a day older y = 5.989, and the
// factor falls to 0.885 * 0.002507 = 0.00222.
TEST(DecayCorrection, HandValuesAndFiniteDifferences) {
  CGammaDoc doc;
  setTimes(doc, 3000, 3600);
  doc.hdMeasSetStartDate(kStart);
  doc.hdSetSampleDateTime(kStart.addSecs(-86400));
  struct Case { bool atSample; double factor, unc; };
  // x = ln2 * 3600 / 1e4, C0 = (1 - e^-x)/x, y = ln2 * 86400 / 1e4.
  for (const Case& c : {Case{false, 0.8849949049345097, 0.0010583032527402517},
                        Case{true, 0.0022184089457102196, 0.00013550872893966948}}) {
    SCOPED_TRACE(c.atSample);
    doc.hdPeakSetActivitySettings(dateFlags(c.atSample, true));
    double f = 0, u = 0;
    std::vector<int> warnings;
    ASSERT_EQ(doc.hdActivityCalcCorrectionFactor(1e4, 100, &f, &u, &warnings), 0);
    EXPECT_NEAR(f, c.factor, 1e-12);
    EXPECT_NEAR(u, c.unc, 1e-12);
    // First-order propagation against a central difference in T.
    const double h = 1e-3;
    // The half-life carries an uncertainty of 100 s, so u has to equal |dC/dT| * 100. A symmetric
    // step cancels the second-order error, which allows a tolerance of one part in a million. The
    // uncertainty and the warnings may be null when only the factor is wanted.
    double fp = 0, fm = 0;
    doc.hdActivityCalcCorrectionFactor(1e4 + h, 100, &fp, nullptr, nullptr);
    doc.hdActivityCalcCorrectionFactor(1e4 - h, 100, &fm, nullptr, nullptr);
    EXPECT_NEAR(u, std::fabs(fp - fm) / (2 * h) * 100, 1e-6 * u);
  }
  double f = 0, u = 0;
  // A half-life of 0 means no decay: the factor is 1 although the loop left the sample date a day
  // back and both switches on.
  EXPECT_EQ(doc.hdActivityCalcCorrectionFactor(0, 0, &f, &u, nullptr), 0);
  EXPECT_EQ(f, 1.0);
  doc.hdPeakSetActivitySettings(dateFlags(false, false));
  EXPECT_EQ(doc.hdActivityCalcCorrectionFactor(1e4, 100, &f, &u, nullptr), 0);
  EXPECT_EQ(f, 1.0);
  EXPECT_EQ(u, 0.0);
  // A sample date after the measurement start is refused with warning -4.
  doc.hdSetSampleDateTime(kStart.addSecs(10));
  doc.hdPeakSetActivitySettings(dateFlags(true, true));
  std::vector<int> warnings;
  EXPECT_EQ(doc.hdActivityCalcCorrectionFactor(1e4, 100, &f, &u, &warnings), -450);
  EXPECT_EQ(warnings, std::vector<int>{-4});
  // The sample date is still the refused one, so this also shows that a missing factor pointer is
  // reported (-103) ahead of the date (-450).
  EXPECT_EQ(doc.hdActivityCalcCorrectionFactor(1e4, 100, nullptr, &u, nullptr), -103);
}

// The intensity is in per cent, hence the 0.01: 0.02 * 0.01 * 85.1 * 3000 = 51.06 counts per Bq
// without decay, times C0 = 0.885 gives 45.19, and 1 / 45.19 = 0.02213 Bq per count.
TEST(ActivityFactor, HandValueAndUncertainty) {
  CGammaDoc doc;
  setTimes(doc, 3000, 3600);
  setEfficiency(doc);
  doc.hdPeakSetActivitySettings(dateFlags(false, true));
  double f = 0, u = 0;
  std::vector<int> warnings;
  ASSERT_EQ(doc.hdActivityCalcMultiplicationFactor({661.657, 0}, {85.1, 0.2}, {1e4, 100}, &f, &u, &warnings), 0);
  // A = N / (eps * 0.01 * I * t_live * C)
  EXPECT_NEAR(f, 0.022129847397197314, 1e-15);
  // Relative uncertainty of the decay correction, about 0.12 %. With 0.24 % from the intensity and
  // 3 % from the efficiency the sum in quadrature is 3.01 %, so the efficiency dominates.
  const double rc = 0.0010583032527402517 / 0.8849949049345097;
  EXPECT_NEAR(u, f * std::sqrt(std::pow(0.2 / 85.1, 2) + 0.03 * 0.03 + rc * rc), 1e-12);
  // Finite differences of the factor in each input, combined in quadrature.
  auto at = [&](double e, double i, double t) {
    double v = 0;
    doc.hdActivityCalcMultiplicationFactor({e, 0}, {i, 0}, {t, 0}, &v, nullptr, nullptr);
    return v;
  };
  // The divisors 2e-4 and 2e-3 are the full widths of the steps; the trailing 0.2 and 100 are the
  // input uncertainties that turn each slope into a contribution to u.
  const double dI = (at(661.657, 85.1 + 1e-4, 1e4) - at(661.657, 85.1 - 1e-4, 1e4)) / 2e-4 * 0.2;
  const double dT = (at(661.657, 85.1, 1e4 + 1e-3) - at(661.657, 85.1, 1e4 - 1e-3)) / 2e-3 * 100;
  // The efficiency needs no difference quotient: the factor is proportional to 1 / eps, so 3 % of
  // eps is 3 % of f.
  EXPECT_NEAR(u, std::sqrt(dI * dI + dT * dT + std::pow(0.03 * f, 2)), 1e-6 * u);
  EXPECT_TRUE(warnings.empty());
  // An intensity of 0.05 % still yields a factor but raises warning -2. The vector was empty up to
  // here, so the code can only come from this call.
  doc.hdActivityCalcMultiplicationFactor({661.657, 0}, {0.05, 0}, {1e4, 100}, &f, &u, &warnings);
  EXPECT_EQ(warnings, std::vector<int>{-2});
  // Decayed to the sample date with the measurement start unknown: no
  // activity, with warning -4, rather than one decayed to another date.
  doc.hdSetSampleDateTime(kStart.addSecs(-86400));
  // A default-constructed QDateTime is invalid, which is how an unknown measurement start is
  // expressed.
  doc.hdMeasSetStartDate(QDateTime());
  doc.hdPeakSetActivitySettings(dateFlags(true, true));
  // The vector still holds -2 from the weak line above; it is emptied so that the comparison sees
  // this call's codes only.
  warnings.clear();
  f = -1;
  EXPECT_EQ(doc.hdActivityCalcMultiplicationFactor({661.657, 0}, {85.1, 0.2}, {1e4, 100}, &f, &u, &warnings), -450);
  EXPECT_EQ(warnings, std::vector<int>{-4});
}

// Decayed to a sample date: one the measurement cannot have followed (after
// its start, before 1900) or one so far back that the factor underflows
// gives no activity, with the warning that says why, never the activity
// undecayed; a peak of no nuclide is not decayed whatever the dates.
TEST(ActivityFactor, DatesThatGiveNoActivity) {
  CGammaDoc doc;
  setTimes(doc, 3000, 3600);
  setEfficiency(doc);
  doc.hdMeasSetStartDate(kStart);
  doc.hdPeakSetActivitySettings(dateFlags(true, true));
  // One row per sample date. The 1899 row uses a half-life of 1e9 s because 126 years are then
  // only y = 2.8: the refusal comes from the date itself and cannot be an underflow. For 100 years
  // at 1e4 s y is about 2.2e5, while e^-y is already 0 in a double beyond roughly 745.
  struct Case {
    QDateTime sample;
    double halfLife;
    int code;
    std::vector<int> warnings;
    double factor;  // when computed
  } cases[] = {
      // C0 = 0.8849949049345097 (above), y = ln2 * 86400 / 1e4:
      // 1 / (0.02 * 0.01 * 85.1 * 3000 * C0 * e^-y) = 9.975164537...
      {kStart.addSecs(-86400), 1e4, 0, {}, 0.022129847397197314 * std::exp(0.69314718056 * 8.64)},
      {kStart.addSecs(10), 1e4, -450, {-4}, 0},
      {QDateTime(QDate(1899, 12, 31), QTime(0, 0)), 1e9, -450, {-4}, 0},
      // 100 years of half-lives of 1e4 s: e^-y is below the smallest double.
      {kStart.addYears(-100), 1e4, -450, {-1}, 0},
      {kStart.addSecs(10), 0, 0, {-4}, 1.0 / (0.02 * 0.01 * 85.1 * 3000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample.toString(Qt::ISODate).toStdString());
    doc.hdSetSampleDateTime(c.sample);
    double f = -1, u = -1;
    std::vector<int> warnings;
    EXPECT_EQ(doc.hdActivityCalcMultiplicationFactor({661.657, 0}, {85.1, 0}, {c.halfLife, 0}, &f,
                                                     &u, &warnings),
              c.code);
    // The last row has code 0 and a warning at once: with a half-life of 0 the late sample date is
    // still reported, but the factor stays the undecayed 1 / 51.06 = 0.0196.
    EXPECT_EQ(warnings, c.warnings);
    if (c.code == 0) {
      EXPECT_NEAR(f, c.factor, 1e-9 * c.factor);
    }
  }
}

TEST(Settings, DetectionLimitRangesAndBuffers) {
  CGammaDoc doc;
  // 50 is the largest value the fourth argument takes, since 50.1 is refused below. The fixed file
  // name is read back further down.
  EXPECT_EQ(doc.hdMDASetCalcSettings(true, true, 1, 50, 5, 5, false, true, QStringLiteral("/data/ext.grad"), 0, 0,
                                     0, 2),
            0);
  EXPECT_EQ(doc.hdMDASetCalcSettings(true, true, 1, 50.1, 5, 5, false, false, QString(), 0, 0, 0, 2), -12);
  // A refused call must leave the stored settings alone: e1 is read back as 50, neither the 50.1
  // nor the 5 of the two refused calls.
  EXPECT_EQ(doc.hdMDASetCalcSettings(true, true, 3, 5, 5, 5, false, false, QString(), 0, 0, 0, 2), -12);
  bool calc = false, iso = false;
  double e1 = 0;
  char file[6];
  // The buffer starts without any zero byte, so the string comparison below only works if the call
  // writes the terminator itself.
  std::memset(file, 'x', sizeof(file));
  // Null pointers skip the values not wanted. The name is cut to the buffer: of "/data/ext.grad"
  // five characters and the terminator fit into 6 bytes, which leaves "/data".
  ASSERT_EQ(doc.hdMDAGetCalcSettings(&calc, &iso, nullptr, &e1, nullptr, nullptr, nullptr, nullptr, file, 6,
                                     nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(e1, 50.0);
  EXPECT_STREQ(file, "/data");
  EXPECT_EQ(doc.hdPeakSetMassCalcSettings(true, 3, 0, 0), -12);
  EXPECT_EQ(doc.hdPeakSetMassCalcSettings(true, 2, 3, 3), 0);
}

// Fixture for the whole chain. It turns known activities into a spectrum with the same formula the
// document uses to go back, then puts peaks, ROIs and continuum straight into the document, so
// that no peak search or fit takes part and a wrong activity points to identification or
// quantification.
class Chain : public ::testing::Test {
 protected:
  static constexpr double kCs = 500.0, kCo = 300.0;  // Bq
  static constexpr double kLive = 3000.0, kReal = 3000.0, kBackground = 20.0;
  // In channels: 2 keV at 0.5 keV per channel are 4 channels FWHM, and dividing by 2 * sqrt(2 ln
  // 2) gives a sigma of 1.70.
  static constexpr double kSigma = 4.0 / 2.3548200450309493;  // 2 keV FWHM at 0.5 keV per channel

  void SetUp() override {
    doc.hdNUKsetMainNukeLib(f.nuc);
    // Energy is 0.5 keV times the channel; the division by 0.5 further down is its inverse and has
    // to change with it.
    JCALenSetCalCoeff(I::enCal(doc), 0, 0, 0.5, 0, 0, 0);
    setEfficiency(doc);
    doc.hdMeasSetStartDate(kStart);
    doc.hdPeakSetActivitySettings(dateFlags(false, true));

    struct Line { const char* name; double activity; };
    const Line lines[] = {{"Cs137_662", kCs}, {"Co60_1173", kCo}, {"Co60_1332", kCo}};
    std::vector<double> expected(4096, kBackground);
    for (const Line& l : lines) {
      double e = 0, in = 0, hl = 0;
      JNUCGetRadiation(f.nuc, f.line[l.name], nullptr, nullptr, nullptr, nullptr, nullptr, &e, nullptr, &in,
                       nullptr, nullptr, nullptr, nullptr);
      JNUCGetDecayMode(f.nuc, f.line[l.name], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &hl,
                       nullptr, nullptr, nullptr);
      // The same x as in the decay correction, over the real time. For half-lives of years it is
      // tiny and (1 - e^-x) / x is close to 1 - x / 2.
      const double x = 0.69314718056 / hl * kReal;
      // The activity formula solved for the counts: 500 Bq at an intensity of 85.1 % give 500 *
      // 0.02 * 0.01 * 85.1 * 3000 = 25530 counts before the decay factor.
      const double n = l.activity * 0.02 * 0.01 * in * kLive * (1 - std::exp(-x)) / x;
      const double c = e / 0.5;
      for (int ch = 0; ch < 4096; ++ch)
        expected[static_cast<size_t>(ch)] +=
            n / (kSigma * std::sqrt(2 * M_PI)) * std::exp(-0.5 * std::pow((ch - c) / kSigma, 2));
      centres.push_back(c);
    }
    std::vector<uint32_t> counts(4096);
    // Rounded expected values without random noise: each run sees the same spectrum, and the
    // results differ from the true activities only by rounding and by the tails outside the peak
    // limits.
    for (size_t i = 0; i < counts.size(); ++i) counts[i] = static_cast<uint32_t>(std::lround(expected[i]));
    doc.hdSetDocSpectrum(counts.data(), 4096);
    doc.hdSetElapsedTimes(kLive, kReal);
    for (size_t ch = 0; ch < 4096; ++ch) I::continuum(doc).slot(ch) = kBackground;

    // Peaks as a fit would leave them: net area over +- 4 sigma with its
    // Poisson uncertainty, and one ROI per peak with its continuum.
    for (double c : centres) {
      stPeak p;
      p.centroid = {c, 0.01};
      p.id = peakIdFromCentroid(c);
      // Rounding outwards keeps the full 4 sigma inside. For Cs-137 at channel 1323.3 the limits
      // are 1316 and 1331, that is 16 channels and 320 counts of background.
      p.leftChannel = static_cast<int>(std::floor(c - 4 * kSigma));
      p.rightChannel = static_cast<int>(std::ceil(c + 4 * kSigma));
      double gross = 0;
      for (int ch = p.leftChannel; ch <= p.rightChannel; ++ch) gross += counts[static_cast<size_t>(ch)];
      const double back = kBackground * (p.rightChannel - p.leftChannel + 1);
      // Net area is gross minus background; both are counted with Poisson variance, so the
      // variances add up to gross + back.
      p.fit.area = {gross - back, std::sqrt(gross + back)};
      p.fit.energy = {0.5 * c, 0.01};
      p.fit.centroid = p.centroid;
      p.fit.curveValues = {1.0};
      stARoi roi;
      // The address of an int serves as a unique handle that ties a peak to its ROI. The index is
      // the number of ROIs so far, so the array of 8 limits how many a test may add.
      roi.roiHandle = &handles[I::rois(doc).size()];
      roi.roiType = 1;
      roi.leftChannel = p.leftChannel;
      roi.rightChannel = p.rightChannel;
      roi.backgroundTotal = {back, std::sqrt(back)};
      roi.netArea = p.fit.area;
      p.roiHandle = roi.roiHandle;
      I::rois(doc).push_back(roi);
      I::peaks(doc).push_back(p);
    }
    // Am-241 has a library line but no peak in the spectrum, which is what makes it a case for a
    // detection limit without an activity.
    for (const char* n : {"Cs137_662", "Co60_1173", "Co60_1332", "Am241_60"})
      ASSERT_EQ(doc.hdAddNucLibRadiation(f.line[n]), 0);
    for (cLibRadiation& r : I::library(doc)) r.bSetIsAnalytical(true);
  }
  void TearDown() override { I::rois(doc).clear(); }  // no Fennal objects behind them

  // A nuclide can have separate records for identified and not identified, so both the label and
  // the flag select one. The pointer refers into the document's results and does not outlive a
  // change to them.
  const CNuclideResults* result(const char* label, bool identified) {
    for (const CNuclideResults& r : I::results(doc))
      if (r.label == QLatin1String(label) && r.identified == identified) return &r;
    return nullptr;
  }

  // Declared before doc and therefore destroyed after it, so the nuclide library handed to the
  // document lives as long as the document.
  NukesFixture f;
  CGammaDoc doc;
  std::vector<double> centres;
  int handles[8] = {0};
};

TEST_F(Chain, IdentifiesAndQuantifies) {
  ASSERT_EQ(doc.hdNIDsetSettings(GX_NID_METHOD_TENTATIVE, GX_NID_WINDOW_KEV, 1.0, 50, GX_NID_SEARCH_LIBRARY, 0), 0);
  ASSERT_EQ(doc.hdNIDdoSearch(), 0);
  bool done = false;
  doc.hdNIDgetIsDone(&done);
  EXPECT_TRUE(done);
  const char* expectedLines[] = {"Cs137_662", "Co60_1173", "Co60_1332"};
  // Relies on the peaks standing in the order SetUp pushed them, which is the order of
  // expectedLines.
  for (size_t i = 0; i < 3; ++i) {
    const stPeak& p = I::peaks(doc)[i];
    EXPECT_TRUE(p.identified) << i;
    EXPECT_EQ(p.library.radiationKey, f.line[expectedLines[i]]) << i;
    EXPECT_TRUE(p.library.analytical);
    EXPECT_FALSE(p.candidates.empty());
  }
  EXPECT_EQ(I::peaks(doc)[0].library.label, QStringLiteral("Cs-137 [661.66]"));
  QString ids, lefts, rights, kinds;
  ASSERT_EQ(doc.hdPeakGetLimitsForNuclide(QStringLiteral("Co-60"), &ids, &lefts, &rights, &kinds), 0);
  EXPECT_EQ(ids.split(QLatin1Char(',')).size(), 2);
  EXPECT_EQ(kinds, QStringLiteral("1,1"));

  ASSERT_EQ(doc.hdMDASetCalcSettings(true, true, 0, 5, 5, 5, true, false, QString(), 0, 0, 0, 3), 0);
  ASSERT_EQ(doc.hdQuantifyDo(), 0);

  const CNuclideResults* cs = result("Cs-137", true);
  const CNuclideResults* co = result("Co-60", true);
  ASSERT_NE(cs, nullptr);
  ASSERT_NE(co, nullptr);
  EXPECT_NEAR(cs->activity.value, kCs, 2 * cs->activity.uncertainty);
  EXPECT_NEAR(co->activity.value, kCo, 2 * co->activity.uncertainty);
  // The 3 % of the efficiency alone make 15 Bq of 500, so the bound of 25 Bq leaves limited room
  // for everything else.
  EXPECT_LT(cs->activity.uncertainty, 0.05 * kCs);
  EXPECT_EQ(co->lines.size(), 2u);
  EXPECT_GT(cs->mda.value, 0.0);
  EXPECT_LT(cs->mda.value, cs->activity.value);
  EXPECT_EQ(cs->iso11929.reportCode % 10, 4);
  // Mass with the Avogadro constant the results are kept with (6.02252e23).
  EXPECT_NEAR(cs->mass.value, kHlCs137 * cs->activity.value * 137 / (0.69314718056 * 6.02252e23),
              1e-9 * cs->mass.value);

  // The nuclide absent from the spectrum: a detection limit and no activity.
  const CNuclideResults* am = result("Am-241", false);
  ASSERT_NE(am, nullptr);
  EXPECT_GT(am->mda.value, 0.0);
  EXPECT_EQ(am->activity.value, 0.0);
  EXPECT_GT(am->iso11929.mda.value, 0.0);
  EXPECT_EQ(result("Am-241", true), nullptr);
  int n = 0;
  doc.hdQuantifyGetNumber(&n);
  CNuclideResults copy;
  // Results are numbered from 0, so the count itself is the first index out of range.
  EXPECT_EQ(doc.hdQuantifyGetNuclideResult(n, &copy), -90);
  EXPECT_EQ(doc.hdQuantifyGetNuclideResult(0, &copy), 0);
}

// The annihilation peak and the single escape of 1332 keV are identified as
// what they are, and neither gives any nuclide an activity, a detection
// limit or an ISO 11929 line.
TEST_F(Chain, ArtefactPeaksTakeNoNuclidesActivity) {
  // 821.5 keV is 1332.5 - 511, the energy left when one annihilation photon escapes the detector.
  for (double e : {511.0, 821.5}) {
    stPeak p;
    p.centroid = {e / 0.5, 0.01};
    p.id = peakIdFromCentroid(p.centroid.value);
    // Far above the decision threshold of 1.645 * sqrt(400 + 20^2) = 46.5 counts, so a missing
    // activity cannot be put down to a weak peak.
    p.fit.area = {20000.0, 200.0};
    p.fit.energy = {e, 0.01};
    p.fit.centroid = p.centroid;
    p.fit.curveValues = {1.0};
    stARoi roi;
    roi.roiHandle = &handles[I::rois(doc).size()];
    roi.roiType = 1;
    roi.backgroundTotal = {400.0, 20.0};
    roi.netArea = p.fit.area;
    p.roiHandle = roi.roiHandle;
    I::rois(doc).push_back(roi);
    I::peaks(doc).push_back(p);
  }
  // The new peaks were appended behind lines of higher energy. Sorting moves peaks but not ROIs,
  // so from here on the two lists match by handle and no longer by index.
  std::sort(I::peaks(doc).begin(), I::peaks(doc).end());
  // With this line in the library the 511 keV peak has a nuclide it could wrongly be given to.
  ASSERT_EQ(doc.hdAddNucLibRadiation(f.line["Na22_511"]), 0);
  for (cLibRadiation& r : I::library(doc)) r.bSetIsAnalytical(true);
  ASSERT_EQ(doc.hdNIDsetSettings(GX_NID_METHOD_TENTATIVE, GX_NID_WINDOW_KEV, 1.0, 50,
                                 GX_NID_SEARCH_LIBRARY | GX_NID_SEARCH_STRUCTURAL, 0),
            0);
  ASSERT_EQ(doc.hdNIDdoSearch(), 0);
  ASSERT_EQ(doc.hdMDASetCalcSettings(true, true, 0, 5, 5, 5, false, false, QString(), 0, 0, 0, 3), 0);
  ASSERT_EQ(doc.hdQuantifyDo(), 0);

  int artefacts = 0;
  for (const stPeak& p : I::peaks(doc)) {
    if (p.library.radiationType < 8) continue;
    ++artefacts;
    EXPECT_TRUE(p.identified);
    EXPECT_FALSE(p.quantified) << p.library.label.toStdString();
    EXPECT_EQ(p.activity.value, 0.0);
  }
  EXPECT_EQ(artefacts, 2);
  // Neither kind of record may exist, since a detection limit would also appear as a result.
  for (const CNuclideResults& r : I::results(doc)) EXPECT_NE(r.label.toStdString(), "Na-22");
  const CNuclideResults* co = result("Co-60", true);
  ASSERT_NE(co, nullptr);
  EXPECT_EQ(co->lines.size(), 2u);
  EXPECT_NEAR(co->activity.value, kCo, 2 * co->activity.uncertainty);
}

// A peak whose area does not stand above the decision threshold of its
// continuum (k(5 %) sqrt(B + u(B)^2)) gives its nuclide no activity, only its
// detection limit; the same for an area smaller than its uncertainty.
TEST_F(Chain, PeaksBelowTheirDecisionThresholdGiveNoActivity) {
  ASSERT_EQ(doc.hdNIDsetSettings(GX_NID_METHOD_TENTATIVE, GX_NID_WINDOW_KEV, 1.0, 50,
                                 GX_NID_SEARCH_LIBRARY, 0),
            0);
  ASSERT_EQ(doc.hdNIDdoSearch(), 0);
  stPeak& cs = I::peaks(doc)[0];
  ASSERT_TRUE(cs.identified);
  const stARoi& roi = I::rois(doc)[0];
  const double lc = 1.6448536 * std::sqrt(roi.backgroundTotal.value +
                                          std::pow(roi.backgroundTotal.uncertainty, 2));
  // Lowered only after the search, so the identification stands. With 320 background counts lc is
  // 1.645 * sqrt(640) = 41.6, and the area is nine times its uncertainty: only the threshold can
  // refuse it.
  cs.fit.area = {0.9 * lc, 0.1 * lc};
  stPeak& co = I::peaks(doc)[1];
  // The opposite case: 50 counts lie above a threshold of at most 41.6, so it is the uncertainty
  // of 60 that refuses the peak.
  co.fit.area = {50.0, 60.0};
  ASSERT_EQ(doc.hdMDASetCalcSettings(true, false, 0, 5, 5, 5, false, false, QString(), 0, 0, 0, 3),
            0);
  ASSERT_EQ(doc.hdQuantifyDo(), 0);
  EXPECT_FALSE(I::peaks(doc)[0].quantified);
  EXPECT_FALSE(I::peaks(doc)[1].quantified);
  EXPECT_TRUE(I::peaks(doc)[2].quantified);
  const CNuclideResults* r = result("Cs-137", true);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->activity.value, 0.0);
  EXPECT_GT(r->mda.value, 0.0);
  // Co-60 rests on its 1332 keV line alone.
  const CNuclideResults* c = result("Co-60", true);
  ASSERT_NE(c, nullptr);
  EXPECT_NEAR(c->activity.value, kCo, 3 * c->activity.uncertainty);
}

// A sample dated after its measurement: the nuclides named keep their
// lines, each with no activity and the warning -4, in the peaks as in the
// results, so that the document says what the report says.
TEST_F(Chain, ASampleDateAfterTheMeasurementGivesNoActivity) {
  ASSERT_EQ(doc.hdNIDsetSettings(GX_NID_METHOD_TENTATIVE, GX_NID_WINDOW_KEV, 1.0, 50,
                                 GX_NID_SEARCH_LIBRARY, 0),
            0);
  ASSERT_EQ(doc.hdNIDdoSearch(), 0);
  doc.hdSetSampleDateTime(kStart.addDays(30));
  // The decay during the measurement is switched off, so the refusal has to come from the sample
  // date alone.
  doc.hdPeakSetActivitySettings(dateFlags(true, false));
  doc.hdQuantifyDo();
  for (const char* name : {"Cs-137", "Co-60"}) {
    const CNuclideResults* r = result(name, true);
    ASSERT_NE(r, nullptr) << name;
    EXPECT_EQ(r->activity.value, 0.0) << name;
    ASSERT_FALSE(r->lines.empty());
    for (const stNuclideLineResults& line : r->lines) {
      EXPECT_EQ(line.activity.value, 0.0);
      EXPECT_EQ(line.warningCodes, std::vector<int>{-4});
    }
  }
  for (const stPeak& p : I::peaks(doc)) EXPECT_EQ(p.activity.value, 0.0) << p.centroid.value;
}

TEST_F(Chain, PeakWithoutBackgroundAndAddingTwice) {
  doc.hdMDASetCalcSettings(true, false, 1, 5, 5, 5, false, false, QString(), 0, 0, 0, 3);
  // Without an ROI a peak has no background, and the detection limit comes down to its
  // zero-background value.
  for (stPeak& p : I::peaks(doc)) p.roiHandle = nullptr;
  ASSERT_EQ(doc.hdMDACalculate(), 0);
  const double k = 1.6448536269514722;
  double w = 0;
  // No search has run, so the peak has no nuclide and counts as 100 % intensity without decay: w =
  // 1 / (0.02 * 0.01 * 100 * 3000) = 1 / 60. The limit is 2 k^2 = 5.41 counts, or 0.090 Bq.
  doc.hdActivityCalcMultiplicationFactor(I::peaks(doc)[0].fit.energy, {100, 0}, {0, 0}, &w, nullptr, nullptr);
  EXPECT_NEAR(I::peaks(doc)[0].mda.value, w * 2 * k * k, 1e-5 * w);
  EXPECT_TRUE(I::peaks(doc)[0].mdaComputed);

  I::results(doc).clear();
  const int key = f.line["Cs137_662"];
  // The same peak and line added twice stay one line: the later activity replaces the first (2,
  // not 1) while the first warnings remain. The third call differs in its sixth argument and so
  // opens a second record.
  doc.hdNuclideResAddActivityMass(true, 7, key, 1, true, false, {1, 0.1}, {}, {-1});
  doc.hdNuclideResAddActivityMass(true, 7, key, 1, true, false, {2, 0.1}, {}, {-2});
  doc.hdNuclideResAddActivityMass(true, 7, key, 1, true, true, {3, 0.1}, {}, {});
  ASSERT_EQ(I::results(doc).size(), 2u);
  ASSERT_EQ(I::results(doc)[0].lines.size(), 1u);
  EXPECT_EQ(I::results(doc)[0].lines[0].activity.value, 2.0);
  EXPECT_EQ(I::results(doc)[0].lines[0].warningCodes, std::vector<int>{-1});
  EXPECT_EQ(I::results(doc)[0].label, QStringLiteral("Cs-137"));

  // With both switches off each calculation refuses with a code of its own.
  doc.hdMDASetCalcSettings(false, false, 1, 5, 5, 5, false, false, QString(), 0, 0, 0, 3);
  EXPECT_EQ(doc.hdMDACalculate(), -452);
  EXPECT_EQ(doc.hdMDACalculateISO11929(), -453);
}
