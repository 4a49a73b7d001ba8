// Calibration members, calibration points, efficiency groups and the
// density-corrected efficiency.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include "CGammaDoc.h"
#include "GxmlMask.h"

struct CGammaDocInspector {
  static std::vector<stEfficiency>& groups(CGammaDoc& doc) { return doc.m_effGroups; }
};
using I = CGammaDocInspector;

namespace {

std::unique_ptr<CGammaDoc> NewDoc() { return std::make_unique<CGammaDoc>(); }

TEST(DocCalib, CalibratedFlagsAndTexts) {
  auto doc = NewDoc();
  ASSERT_EQ(doc->hdSetDocEnCalibrated(false, "2026-12-01"), 0);
  ASSERT_EQ(doc->hdSetDocEnCalibrated(true, "__"), 0);
  bool flag = false;
  QString text;
  doc->hdIsDocEnCalibrated(&flag, &text);
  EXPECT_TRUE(flag);
  EXPECT_EQ(text, QStringLiteral("2026-12-01"));
  ASSERT_EQ(doc->hdSetDocEnCalibrated(false, "2026-12-02"), 0);
  doc->hdIsDocEnCalibrated(&flag, &text);
  EXPECT_FALSE(flag);
  EXPECT_EQ(text, QStringLiteral("2026-12-02"));
  // The FWHM flag shares the text.
  doc->hdIsDoFwhmCalibrated(&flag, &text);
  EXPECT_EQ(text, QStringLiteral("2026-12-02"));
}

TEST(DocCalib, CoefficientsKeepTheirOrder) {
  auto doc = NewDoc();
  ASSERT_EQ(doc->hdSetDocFwhmEnCalibCoeff(1, 0.1, 2, 0.2, 3, 0.3), 0);
  double v[6] = {};
  ASSERT_EQ(doc->hdGetDocFwhmEnCalibCoeff(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 0);
  const double want[6] = {1, 0.1, 2, 0.2, 3, 0.3};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i], want[i]);

  // Channel form through Wendor: c0 + c1 sqrt(x) + c2 x.
  ASSERT_EQ(doc->hdSetDocFwhmCalibCoeff(1.5, 0, 0.2, 0, 0.001, 0), 0);
  ASSERT_EQ(doc->hdGetDocFwhmCalibCoeff(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 0);
  EXPECT_EQ(v[0], 1.5);
  EXPECT_EQ(v[2], 0.2);
  EXPECT_EQ(v[4], 0.001);
  double f = 0;
  ASSERT_EQ(doc->hdGetDocFwhmValue(400.0, 0.0, &f, nullptr), 0);
  EXPECT_NEAR(f, 1.5 + 0.2 * 20.0 + 0.001 * 400.0, 1e-12);

  ASSERT_EQ(doc->hdSetDocEnCalibCoeff(2.0, 0, 0.5, 0, 1e-6, 0), 0);
  double e = 0;
  ASSERT_EQ(doc->hdGetEnFromChannel(1000.0, 0.0, &e, nullptr), 0);
  EXPECT_NEAR(e, 2.0 + 500.0 + 1.0, 1e-9);
  bool flag = false;
  doc->hdIsDocEnCalibrated(&flag, nullptr);
  EXPECT_TRUE(flag);
  double out = 0;
  EXPECT_EQ(doc->hdGetxRayEscapeL(100.0, 0.0, &out, nullptr), -25);
  EXPECT_EQ(doc->hdGetxRayEscapeL(100.0, 0.0, nullptr, nullptr), -103);
  EXPECT_EQ(doc->hdGetEnFromChannel(1.0, 0.0, nullptr, nullptr), -103);
}

stCalibrationPoint Point(int id, double energy) {
  stCalibrationPoint p;
  p.peakId = id;
  p.energy.value = energy;
  p.channel.value = energy * 2.0;
  return p;
}

// A calibration file that gives the width in keV alone (a kind of detector,
// not one detector's gain) keeps the document's energy calibration and puts
// the width into channels through it: with FWHM = 0.1 sqrt(E) keV and
// E = 0.5 ch keV the width is 0.2 sqrt(0.5 ch) channels, 4.0 at channel 800;
// after E = 1.0 ch it is 0.1 sqrt(ch), 2.828 there. A channel form set on
// its own ends the following.
TEST(DocCalib, WidthInKeVAloneFollowsTheEnergyCalibration) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("kind.gcal"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TOVRIN><CALIBRATION><FWHM>"
      "<COEFFKEV>0 0.1 0</COEFFKEV></FWHM></CALIBRATION></TOVRIN>\n");
  f.close();
  auto doc = NewDoc();
  ASSERT_EQ(doc->hdSetDocEnCalibCoeff(0, 0, 0.5, 0, 0, 0), 0);
  ASSERT_EQ(doc->hdReadGXML(path, GXML_CALIBRATION, false, false), 0);
  double c[6] = {};
  ASSERT_EQ(doc->hdGetDocEnCalibCoeff(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5]), 0);
  EXPECT_EQ(c[2], 0.5);
  double w = 0;
  ASSERT_EQ(doc->hdGetDocFwhmValue(800, 0, &w, nullptr), 0);
  EXPECT_NEAR(w, 4.0, 0.01);
  ASSERT_EQ(doc->hdSetDocEnCalibCoeff(0, 0, 1.0, 0, 0, 0), 0);
  ASSERT_EQ(doc->hdGetDocFwhmValue(800, 0, &w, nullptr), 0);
  EXPECT_NEAR(w, 0.1 * std::sqrt(800.0), 0.01);
  ASSERT_EQ(doc->hdSetDocFwhmCalibCoeff(3, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(doc->hdSetDocEnCalibCoeff(0, 0, 0.5, 0, 0, 0), 0);
  ASSERT_EQ(doc->hdGetDocFwhmValue(800, 0, &w, nullptr), 0);
  EXPECT_DOUBLE_EQ(w, 3.0);
}

TEST(DocCalib, CalibrationPointsSortedByEnergyAndReplacedById) {
  auto doc = NewDoc();
  for (auto [id, e] : {std::pair{3, 1332.5}, {5, 121.8}, {7, 661.7}})
    ASSERT_EQ(doc->hdCalibPointsAddPoint(Point(id, e)), 0);
  stCalibrationPoint p;
  ASSERT_EQ(doc->hdCalibPointsGetPoint(0, &p), 0);
  EXPECT_EQ(p.energy.value, 121.8);
  ASSERT_EQ(doc->hdCalibPointsGetPoint(99, &p), 0);  // past the end: the last
  EXPECT_EQ(p.energy.value, 1332.5);
  ASSERT_EQ(doc->hdCalibPointsAddPoint(Point(3, 50.0)), 0);
  int n = 0;
  doc->hdCalibPointsGetNoOfPoints(&n);
  EXPECT_EQ(n, 3);
  ASSERT_EQ(doc->hdCalibPointsGetPoint(0, &p), 0);
  EXPECT_EQ(p.peakId, 3);
  ASSERT_EQ(doc->hdCalibPointsRemovePoint(5.9), 0);
  doc->hdCalibPointsGetNoOfPoints(&n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(doc->hdCalibPointsRemovePoint(12), -22);
  // Refresh from the energy calibration: energy = 0.5 keV per channel.
  ASSERT_EQ(doc->hdSetDocEnCalibCoeff(0, 0, 0.5, 0, 0, 0), 0);
  ASSERT_EQ(doc->hdCalibPointsUpdateAll(), 0);
  ASSERT_EQ(doc->hdCalibPointsGetPoint(0, &p), 0);
  EXPECT_NEAR(p.energy.value, 0.5 * p.channel.value, 1e-12);
  doc->hdCalibPointsRemoveAll();
  EXPECT_EQ(doc->hdCalibPointsGetPoint(0, &p), -41);
}

// Removal by a position outside the int range: the key is formed as a peak's
// id is (clamped), and NaN names no point.
TEST(DocCalib, RemovingByAnExtremePositionTakesThePointOfThatKey) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  const struct {
    double position;
    int removed;  // the key of the point that goes, 0 for none
  } cases[] = {{std::nan(""), 0}, {1e300, kMax}, {-1e300, kMin}, {3e9, kMax}, {7.9, 7}};
  for (const auto& c : cases) {
    auto doc = NewDoc();
    for (auto [id, e] : {std::pair{kMin, 100.0}, {7, 200.0}, {kMax, 300.0}})
      ASSERT_EQ(doc->hdCalibPointsAddPoint(Point(id, e)), 0);
    ASSERT_EQ(doc->hdCalibPointsRemovePoint(c.position), 0) << c.position;
    int n = 0;
    doc->hdCalibPointsGetNoOfPoints(&n);
    EXPECT_EQ(n, c.removed == 0 ? 3 : 2) << c.position;
    for (int i = 0; i < n; ++i) {
      stCalibrationPoint p;
      ASSERT_EQ(doc->hdCalibPointsGetPoint(i, &p), 0);
      EXPECT_NE(p.peakId, c.removed == 0 ? 1 : c.removed) << c.position;
    }
  }
}

// A group whose curve is ln eps = a0 + a1 ln E + a2 ln^2 E.
stEfficiency Group(double density, double a0, double a1, double a2) {
  stEfficiency g;
  g.method = 1;
  g.polyDegree = 2;
  g.sampleDensity = density;
  g.sampleDistance = 10.0;
  g.coefficients[0] = {a0, 0.0};
  g.coefficients[1] = {a1, 0.0};
  g.coefficients[2] = {a2, 0.0};
  for (double e : {100.0, 200.0, 400.0, 800.0, 1600.0}) {
    stEfficiencyPoint p;
    p.include = true;
    p.energy = {e, 0.0};
    const double l = std::log(e);
    p.efficiency = {std::exp(a0 + a1 * l + a2 * l * l), 0.0};
    p.weight = 1.0;
    g.points.push_back(p);
  }
  return g;
}

double Curve(double e, double a0, double a1, double a2) {
  const double l = std::log(e);
  return std::exp(a0 + a1 * l + a2 * l * l);
}

// Natural cubic spline through three points, evaluated at t, from the closed
// form: M0 = M2 = 0 and M1 = 3 (s1 - s0) / (h0 + h1).
double NaturalSpline3(const double x[3], const double y[3], double t) {
  const double h0 = x[1] - x[0], h1 = x[2] - x[1];
  const double m1 = 3.0 * ((y[2] - y[1]) / h1 - (y[1] - y[0]) / h0) / (h0 + h1);
  if (t <= x[1]) {
    const double a = (x[1] - t) / h0, b = (t - x[0]) / h0;
    return a * y[0] + b * y[1] + (b * b * b - b) * m1 * h0 * h0 / 6.0;
  }
  const double a = (x[2] - t) / h1, b = (t - x[1]) / h1;
  return a * y[1] + b * y[2] + (a * a * a - a) * m1 * h1 * h1 / 6.0;
}

struct DensityFixture : ::testing::Test {
  void SetUp() override {
    doc = NewDoc();
    const std::vector<uint32_t> counts(16, 1u);
    ASSERT_EQ(doc->hdSetDocSpectrum(counts.data(), 16), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(doc->hdEffAddGroup(Group(d[i], a0[i], a1[i], a2[i])), 0);
  }
  std::unique_ptr<CGammaDoc> doc;
  const double d[3] = {0.5, 1.0, 2.0};
  const double a0[3] = {-1.0, -1.3, -1.8};
  const double a1[3] = {0.50, 0.55, 0.62};
  const double a2[3] = {-0.10, -0.105, -0.11};
};

TEST_F(DensityFixture, PointsFollowTheNaturalSplineOverDensity) {
  ASSERT_EQ(doc->hdEffCalibCalculateForDensity(1.5), 0);
  ASSERT_EQ(I::groups(*doc).size(), 1u);
  const stEfficiency& g = I::groups(*doc).front();
  ASSERT_EQ(g.points.size(), 5u);
  for (const stEfficiencyPoint& p : g.points) {
    const double e = p.energy.value;
    const double y[3] = {Curve(e, a0[0], a1[0], a2[0]), Curve(e, a0[1], a1[1], a2[1]),
                         Curve(e, a0[2], a1[2], a2[2])};
    EXPECT_NEAR(p.efficiency.value, NaturalSpline3(d, y, 1.5), 1e-9 * y[1]) << e;
    EXPECT_TRUE(p.include);
    // The refreshed fitted values come from the new curve.
    EXPECT_NEAR(p.fittedEfficiency.value / p.efficiency.value, 1.0, 0.01) << e;
  }
  EXPECT_EQ(g.sampleDensity, 1.5);
  EXPECT_EQ(g.setupLabel, QStringLiteral("1.5 g/cm^3 - 10 cm"));
  bool positive = false;
  for (const stDataHolder& c : g.coefficients) positive = positive || c.value > 0.0;
  EXPECT_TRUE(positive);
}

TEST_F(DensityFixture, AnEnergyNoGroupCanEvaluateIsLeftOutNotSplinedThroughZero) {
  // A point at energy 0 gives no efficiency from any curve: before, each
  // group added the pair (0, 0) and the spline over equal densities failed.
  stEfficiencyPoint bad;
  bad.energy = {0.0, 0.0};
  I::groups(*doc)[1].points.push_back(bad);
  ASSERT_EQ(doc->hdEffCalibCalculateForDensity(1.5), 0);
  EXPECT_EQ(I::groups(*doc).front().points.size(), 5u);
}

TEST_F(DensityFixture, ExtrapolationToANonPositiveEfficiencyIsDropped) {
  // Far beyond the densities the spline's end cubic goes below zero at
  // some energies; no such point may reach the logarithmic fit.
  const int rc = doc->hdEffCalibCalculateForDensity(40.0);
  if (rc == 0) {
    for (const stEfficiencyPoint& p : I::groups(*doc).front().points)
      EXPECT_GT(p.efficiency.value, 0.0);
  } else {
    EXPECT_EQ(rc, -25);
    EXPECT_EQ(I::groups(*doc).size(), 3u);
  }
}

TEST_F(DensityFixture, AFailedFitLeavesTheGroups) {
  // Degree 6 cannot be fitted through five points: the fit's failure is
  // reported now instead of being ignored.
  for (stEfficiency& g : I::groups(*doc)) g.polyDegree = 6;
  EXPECT_EQ(doc->hdEffCalibCalculateForDensity(1.5), -25);
  EXPECT_EQ(I::groups(*doc).size(), 3u);
}

TEST(DocCalibDensity, FlatCurvesAndSingleGroup) {
  auto doc = NewDoc();
  const std::vector<uint32_t> counts(16, 1u);
  ASSERT_EQ(doc->hdSetDocSpectrum(counts.data(), 16), 0);
  // Flat efficiencies 0.02 and 0.01; a vanishing positive slope lets the
  // group's coefficients load (only groups with a positive value do).
  ASSERT_EQ(doc->hdEffAddGroup(Group(1.0, std::log(0.02), 1e-300, 0.0)), 0);
  EXPECT_EQ(doc->hdEffCalibCalculateForDensity(1.5), -25);  // one group
  EXPECT_EQ(I::groups(*doc).size(), 1u);
  ASSERT_EQ(doc->hdEffAddGroup(Group(2.0, std::log(0.01), 1e-300, 0.0)), 0);
  for (stEfficiency& g : I::groups(*doc)) g.polyDegree = 1;
  // The fit through the flat points has ln 0.015 < 0 and a zero slope, so
  // no coefficient may be positive and the groups may stay (-25); the
  // calibration object holds the new fit either way.
  const int rc = doc->hdEffCalibCalculateForDensity(1.5);
  EXPECT_TRUE(rc == 0 || rc == -25) << rc;
  for (double e : {100.0, 400.0, 1600.0}) {
    double eff = 0;
    ASSERT_EQ(doc->hdGetEffFromEn(e, 0.0, &eff, nullptr), 0);
    EXPECT_NEAR(eff, 0.015, 1e-9) << e;
  }
  if (rc == 0) {
    for (const stEfficiencyPoint& p : I::groups(*doc).front().points)
      EXPECT_NEAR(p.efficiency.value, 0.015, 1e-12);
  }
}

TEST(DocCalibGroups, GroupMembers) {
  auto doc = NewDoc();
  const std::vector<uint32_t> counts(16, 1u);
  ASSERT_EQ(doc->hdSetDocSpectrum(counts.data(), 16), 0);
  EXPECT_EQ(doc->hdEffUpdateFittedEffValues(), -46);
  stEfficiency out;
  EXPECT_EQ(doc->hdEffGetGroup(0, &out), -21);
  stEfficiency g = Group(1.0, -1.0, 0.5, -0.1);
  ASSERT_EQ(doc->hdEffSetGroup(g), 0);
  double eff = 0;
  ASSERT_EQ(doc->hdGetEffFromEn(400.0, 0.0, &eff, nullptr), 0);
  EXPECT_NEAR(eff, Curve(400.0, -1.0, 0.5, -0.1), 1e-12);
  // All-zero coefficients keep the loaded curve.
  stEfficiency zero = g;
  for (stDataHolder& c : zero.coefficients) c = stDataHolder();
  ASSERT_EQ(doc->hdEffSetGroup(zero), 0);
  ASSERT_EQ(doc->hdGetEffFromEn(400.0, 0.0, &eff, nullptr), 0);
  EXPECT_NEAR(eff, Curve(400.0, -1.0, 0.5, -0.1), 1e-12);
  ASSERT_EQ(doc->hdEffAddGroup(g), 0);
  ASSERT_EQ(doc->hdEffGetGroup(0, &out), 0);
  EXPECT_EQ(out.points.size(), 5u);
  ASSERT_EQ(doc->hdEffRemoveAllGroups(), 0);
  int n = -1;
  doc->hdEffGetNoOfGroups(&n);
  EXPECT_EQ(n, 0);
}

}  // namespace
