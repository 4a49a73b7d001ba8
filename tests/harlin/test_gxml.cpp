/*
 * Checks how CGammaDoc writes itself to gxml files and reads them back, by comparing file bytes,
 * return codes and private fields. fillDocument builds a document with known values; the tests
 * write it, read it into another document and compare the two, while short hand-written texts
 * cover forms and errors that such a document does not produce. The fixture gives each test a
 * folder of its own and freezes the clock behind DATETIME, without which two writes of the same
 * document could differ. A call returns 0 on success, -301 when a read fails and -302 when a write
 * fails.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "CGammaDoc.h"
#include "gx.h"
#include "nrutil.h"

// White-box access for the tests; the library never defines it.
struct CGammaDocInspector {
  // The accessors return references so that tests can set private fields as well as check them. A
  // value set this way passes through no setter, so the test itself must keep related fields in
  // step.
  static std::vector<stPeak>& peaks(CGammaDoc& d) { return d.m_peaks; }
  static std::vector<stPeak>& refPeaks(CGammaDoc& d) { return d.m_refPeaks; }
  static std::vector<stARoi>& rois(CGammaDoc& d) { return d.m_rois; }
  static harlin::ChannelValues& fitSpectrum(CGammaDoc& d) { return d.m_fitSpectrum; }
  static harlin::ChannelValues& fitContinuum(CGammaDoc& d) { return d.m_fitContinuum; }
  static std::vector<CNuclideResults>& results(CGammaDoc& d) { return d.m_nuclideResults; }
  static std::vector<int>& tags(CGammaDoc& d) { return d.m_nidTags; }
  static unsigned& nidFlags(CGammaDoc& d) { return d.m_nidFlags; }
  static double& nidConfidence(CGammaDoc& d) { return d.m_nidConfidence; }
  static int& nidMethod(CGammaDoc& d) { return d.m_nidMethod; }
  static bool& nidDone(CGammaDoc& d) { return d.m_nidDone; }
  static stActivitySettings& activity(CGammaDoc& d) { return d.m_activitySettings; }
  static int& massReport(CGammaDoc& d) { return d.m_massReport; }
  static QString& refFile(CGammaDoc& d) { return d.m_refFileName; }
  static double& refLive(CGammaDoc& d) { return d.m_refLiveTime; }
  static int& icr(CGammaDoc& d) { return d.m_inputCountRate; }
  static double& mdaError1(CGammaDoc& d) { return d.m_mdaError1; }
  static bool& mdaCalculate(CGammaDoc& d) { return d.m_mdaCalculate; }
  static stDevice& device(CGammaDoc& d) { return d.m_device; }
  // The round trip sets only the device's serialNumber and expects the same text here in the
  // document that read the file.
  static QString& qaSerial(CGammaDoc& d) { return d.m_qaqc.deviceSerialNumber; }
};
using I = CGammaDocInspector;

namespace {

// A file that cannot be opened gives a marker text, so comparing it with real contents fails
// visibly instead of looking like an empty file. Two unreadable files would still compare equal,
// which is why the return codes of the writes are checked too.
QByteArray slurp(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return f.readAll();
}

// ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper: the
// calling test goes on. The QFile destructor closes the file, so the bytes are written out by the
// time the caller reads them.
void spit(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A spectrum of three Gaussian peaks on a falling continuum.
std::vector<uint32_t> makeCounts(int n) {
  std::vector<uint32_t> c(static_cast<std::size_t>(n));
  // The peaks scale with the length but keep their width: 1024 channels put them at 102.4, 358.4
  // and 716.8, with a sigma of 3 channels each.
  const double centres[3] = {0.1 * n, 0.35 * n, 0.7 * n};
  for (int i = 0; i < n; ++i) {
    // The continuum falls from 205 at channel 0 to about 12 at the last channel, whatever n is,
    // because the decay length is a share of n.
    double v = 200.0 * std::exp(-i / (0.3 * n)) + 5;
    for (double m : centres) v += 4000.0 * std::exp(-0.5 * std::pow((i - m) / 3.0, 2));
    // The cast drops the fraction. The value lies between 5 and roughly 4200, so it fits the
    // unsigned type.
    c[static_cast<std::size_t>(i)] = static_cast<uint32_t>(v);
  }
  return c;
}

// Month, day, hour, minute and second are 3, 4, 5, 6 and 7, so no two of them can be swapped
// unnoticed.
const QDateTime kFrozen(QDate(2026, 3, 4), QTime(5, 6, 7));

// A document with every section this reader and writer handle.
void fillDocument(CGammaDoc& d, int channels, int peakCount) {
  // Needs a peakCount of at least 1, because the reference peak is copied from the first peak at
  // the end. A failed ASSERT in here ends only this helper, not the test that called it.
  const std::vector<uint32_t> counts = makeCounts(channels);
  ASSERT_EQ(d.hdSetDocSpectrum(counts.data(), channels), 0);
  // A fresh detector has no crystal text until its type is set.
  d.hdSetDetectorType(1, false);
  // Both times need no more than seven significant digits and are exact in binary, so even a short
  // number format returns the same doubles.
  d.hdSetElapsedTimes(1234.5, 1300.25);
  // The name holds a non-ASCII letter and the characters that XML must escape; the round trip test
  // looks for their escaped form in the file.
  d.hdDocSetExpSetup(QStringLiteral("S-1"), QStringLiteral("Bänk <A> & \"B\""), QStringLiteral("c"), 0.25);
  d.hdSetDocBackType(1);
  stDevice& dev = I::device(d);
  dev.deviceId = QStringLiteral("DEV-1");
  dev.serialNumber = QStringLiteral("SN 42");
  dev.firmware = QStringLiteral("V2.3.4");
  dev.firmwareMajor = 2;
  dev.firmwareMinor = 3;
  dev.firmwarePatch = 4;
  dev.coarseGain = 8;
  dev.highVoltage = 1250.5f;
  dev.presetValue = 600.0f;
  // zeta is set before alpha on purpose: the file must list the settings by name, not in the order
  // they were added.
  dev.customSettings[QStringLiteral("zeta")] = QStringLiteral("1");
  // Blanks at both ends of a setting's value must survive, unlike those around a calibration
  // point's label, which the reader trims.
  dev.customSettings[QStringLiteral("alpha")] = QStringLiteral(" x y ");
  // Setting names become element names, and one with a blank or an angle bracket would break the
  // XML. The writer leaves such an entry out, and the round trip expects it to be gone.
  dev.customSettings[QStringLiteral("bad name<")] = QStringLiteral("dropped");
  d.hdSetDocBackNoAveChannels(3);

  d.hdEnCalibSetID(QStringLiteral("EN-7"));
  d.hdCalibSetDateTime(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
  // The arguments alternate between a coefficient and its uncertainty. The coefficients have more
  // digits than the seven of "%E", so they come back unchanged only if written with "%.17E".
  d.hdSetDocEnCalibCoeff(0.123456789012345, 0.001, 0.5000123456789, 1e-5, 1.234e-7, 3e-9);
  d.hdSetDocEnCalibChi2(1.2345678901234567);
  d.hdSetDocEnCalibR2(0.99912345, 0.9990001);
  NRmatrix<double> cov(3, 3);
  // The matrix is not symmetric, so exchanged rows and columns would show: cov[2][1] is 3.3033e-6
  // but cov[1][2] is 2.2066e-6.
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) cov[r][k] = (r + 1) * 1.1e-6 + k * 3.3e-9;
  d.hdSetDocEnCalibCovMatrix(cov);
  d.hdSetDocFwhmCalibCoeff(1.5, 0.01, 0.0025, 1e-4, 0.03, 2e-3);
  d.hdSetDocFwhmEnCalibCoeff(0.75, 0.005, 0.00125, 5e-5, 0.015, 1e-3);
  d.hdSetDocFwhmCalibChi2(0.75);
  d.hdSetDocFwhmCalibCovMatrix(cov);
  for (int i = 0; i < 3; ++i) {
    stCalibrationPoint p;
    p.energyUse = true;
    // Only the middle point has the flag off, so both values of it go through the file.
    p.fwhmUse = i != 1;
    p.channel = {100.0 * (i + 1) + 0.25, 0.05};
    p.peakId = static_cast<int>(p.channel.value);
    p.energy = {50.0 * (i + 1) + 0.5, 0.01};
    p.energyWeight = 1.0;
    p.fwhmChannels = {3.5 + i, 0.1};
    p.fwhmEnergy = {1.75 + i, 0.05};
    p.fwhmWeight = 2.0;
    // The first label is empty and the others contain parentheses. Both are hard cases, since the
    // POINT text itself puts the label in parentheses.
    p.label = i == 0 ? QString() : QStringLiteral("Cs-137 (662)");
    p.fileName = QStringLiteral("ref.gxml");
    d.hdCalibPointsAddPoint(p);
  }

  d.hdEffCalibSetID(QStringLiteral("EFF-1"));
  for (int g = 0; g < 1; ++g) {
    stEfficiency e;
    e.method = 1;
    e.polyDegree = 3;
    e.setupLabel = QStringLiteral("Marinelli %1").arg(g);
    e.detectorName = QStringLiteral("HPGe");
    for (int k = 0; k < 3; ++k) {
      stEfficiencyPoint pt;
      pt.include = k != 1;
      pt.energy = {100.0 * (k + 1), 0.01};
      pt.efficiency = {0.05 / (k + 1), 0.001};
      pt.weight = 1.0;
      pt.label = k ? QStringLiteral("Eu-152") : QString();
      e.points.push_back(pt);
    }
    // Thirds, like the sevenths in the covariance below, have no finite binary or decimal form, so
    // they test the digits written. For k = 4 the value is 0.5 / 3, which the round trip test
    // looks up.
    for (int k = 0; k < 10; ++k) e.coefficients[static_cast<std::size_t>(k)] = {0.1 * (k + 1) / 3.0, 1e-3};
    e.covariance = NRmatrix<double>(10, 10, 1.0 / 7.0);
    e.covarianceLowCurve = NRmatrix<double>(10, 10, 0.0);
    e.chi2 = 0.5;
    d.hdEffAddGroup(e);
  }
  d.hdSetDocEffCalibrated(true, QStringLiteral("eff.geff"));

  d.hdAnalysisSetID(QStringLiteral("MODEL-1"));
  d.hdSetPSSensitivity(1.5);
  d.hdSetPSRegion(10, channels - 10);
  I::tags(d) = {3, 17, 40};
  I::nidFlags(d) = GX_NID_SEARCH_LIBRARY | GX_NID_SEARCH_TAGS | GX_NID_FWHM_FROM_ROIS;
  I::nidDone(d) = true;

  // ROIs spread over the spectrum, one or more peaks each.
  const int roiCount = std::max(1, peakCount / 3);
  // Leaves 20 channels free at either end of the spectrum. With 4096 channels and 7 peaks there
  // are 2 ROIs and the span is 4056 / 2 = 2028, giving 20 to 2044 and 2048 to 4072; the 4 taken
  // off each right edge keep neighbours apart.
  const int span = (channels - 40) / roiCount;
  for (int r = 0; r < roiCount; ++r) {
    void* h = nullptr;
    const int left = 20 + r * span, right = left + span - 4;
    ASSERT_EQ(d.hdRoiAdd(left, right, 2, 0, 1, r % 2 == 0, &h, nullptr), 0);
    // The last ROI takes whatever the division by 3 left over: 7 peaks become 3 and 4, and 2 peaks
    // share a single ROI.
    const int inRoi = (r == roiCount - 1) ? peakCount - 3 * (roiCount - 1) : std::min(3, peakCount);
    for (int k = 0; k < inRoi; ++k) {
      // Spaces the peaks evenly inside the ROI: the first of three in 20 to 2044 sits at 20 + 2024
      // / 4 = 526, plus the fraction. That fraction has more digits than "%E" keeps, so a centroid
      // read back is only near the original.
      const double pos = left + (k + 1) * (right - left) / (inRoi + 1.0) + 0.123456789;
      ASSERT_EQ(d.hdPeakAdd({pos, 0.0123456789}, peakInRoiKeep, h), 0);
      // The calls below name the peak by its position, so they must be given the same pos as
      // hdPeakAdd.
      d.hdPeakSetType(pos, peakSearch);
      d.hdPeakSetLabel(pos, QStringLiteral("P-%1 ü").arg(k));
      d.hdPeakSetLimits(pos, static_cast<int>(pos) - 3, static_cast<int>(pos) + 3);
      d.hdPeakSetSignificance(pos, 12.345678);
      d.hdPeakSetPosFromPS(pos, {pos - 0.25, 0.5});
      stFitResults f;
      f.centroid = {pos, 0.0123456789};
      f.energy = {pos * 0.5, 0.01};
      f.area = {12345.678, 111.1};
      f.fwhm = {3.21, 0.02};
      f.continuum = {55.5, 1.5};
      f.height = {999.9, 9.9};
      // Seven curve points cover the same channels as the limits set above. The middle one, index
      // 3, is 1000.0001234, which "%g" shortens to 1000.
      for (int x = -3; x <= 3; ++x) {
        f.curveChannels.push_back(static_cast<int>(pos) + x);
        f.curveValues.push_back(1000.0 / (1 + x * x) + 0.0001234);
      }
      d.hdPeakAddFitResults(pos, f);
    }
  }
  // Identification and activity are filled in directly, without running a search. This has to
  // follow the loop above, since it reaches only peaks that already exist.
  for (stPeak& p : I::peaks(d)) {
    p.identified = true;
    p.library.radiationKey = 4242;
    p.library.radiationType = 1;
    p.library.analytical = true;
    p.library.energy = {661.657, 0.003};
    p.library.intensity = {85.1, 0.2};
    p.library.halfLife = {9.49e8, 1e6};
    // Odd ids get a text and even ids none, so the empty case is written and read as well.
    p.library.halfLifeText = p.id % 2 ? QStringLiteral("30.08 y") : QString();
    p.library.label = QStringLiteral("Cs-137");
    p.library.lineScore = 0.9;
    p.library.nuclideConfidence = 95.5;
    p.library.matchedLines = 1;
    stNucLib cand = p.library;
    cand.radiationKey = 17;
    p.candidates = {p.library, cand};
    p.quantified = true;
    // The literal has more digits than a double can hold. The test repeats the same literal, so
    // both sides round to the same double and can be compared for equality.
    p.activity = {12.3456789012345678, 0.25};
    p.mda = {0.5, 0.0};
  }
  // Fitted curves: whole-number values so DATA and CONT are written.
  I::fitSpectrum(d).assign(std::vector<double>(static_cast<std::size_t>(channels), 0.0));
  // Gives the curve one value per channel before slot() below addresses them by index.
  I::fitContinuum(d).assign(std::vector<double>(static_cast<std::size_t>(channels), 0.0));
  for (int i = 0; i < channels; ++i) {
    I::fitSpectrum(d).slot(static_cast<std::size_t>(i)) =
        counts[static_cast<std::size_t>(i)] * 0.98;
    I::fitContinuum(d).slot(static_cast<std::size_t>(i)) = 5.0 + i % 7;
  }
  // A reference correction with one fitted, identified peak.
  stPeak ref = I::peaks(d).front();
  // Copied after the identification loop, so the reference peak carries a fit and a library line
  // as well.
  I::refPeaks(d) = {ref};
  I::refFile(d) = QStringLiteral("reference.gxml");
  I::refLive(d) = 600.0;
}

class Gxml : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    CGammaDoc::hdSetGxmlWriteClock(kFrozen);
  }
  // The write clock is static, shared by all documents in the process, so it must be given back or
  // later tests would run with the frozen time.
  void TearDown() override { CGammaDoc::hdSetGxmlWriteClock(QDateTime()); }
  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  // GoogleTest builds a new fixture object for every test, so each starts with an empty folder,
  // which is removed together with the object.
  QTemporaryDir dir;
};

}  // namespace

// Goes from a to the first file, into b, and on to the second file. Equal bytes show that reading
// loses nothing the writer prints, even in fields not checked one by one; the value checks then
// catch what equal bytes cannot, such as a value missing from both files.
TEST_F(Gxml, WholeDocumentRoundTripIsByteIdenticalAndKeepsValues) {
  CGammaDoc a;
  fillDocument(a, 4096, 7);
  const QString first = path("first.gxml"), second = path("second.gxml");
  ASSERT_EQ(a.hdWriteGXML(first, GXML_DOCUMENT, false), 0);
  CGammaDoc b;
  ASSERT_EQ(b.hdReadGXML(first, GXML_DOCUMENT, false, false), 0);
  ASSERT_EQ(b.hdWriteGXML(second, GXML_DOCUMENT, false), 0);
  const QByteArray one = slurp(first), two = slurp(second);
  ASSERT_EQ(one, two);
  EXPECT_TRUE(one.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TOVRIN>\n\t<DATETIME>2026-03-04T05:06:07</DATETIME>"));
  // The element name is spelled this way in the files, so writer and reader must both keep it.
  EXPECT_TRUE(one.contains("<SENSITIVIY>1.500000</SENSITIVIY>"));
  EXPECT_TRUE(one.contains("Bänk &lt;A&gt; &amp; &quot;B&quot;"));

  QString name;
  b.hdDocGetFileName(&name);
  EXPECT_EQ(name, second);  // the new-file write took the name
  QDateTime when;
  b.hdGetDocFileDateTime(&when);
  EXPECT_EQ(when, kFrozen);

  // Values at the precision of their formats.
  std::vector<uint32_t> ca, cb;
  a.hdGetDocSpectrum(&ca);
  b.hdGetDocSpectrum(&cb);
  EXPECT_EQ(ca, cb);
  double live = 0, real = 0;
  b.hdGetElapsedTimes(&live, &real);
  EXPECT_DOUBLE_EQ(live, 1234.5);
  EXPECT_DOUBLE_EQ(real, 1300.25);
  double c[6];
  b.hdGetDocEnCalibCoeff(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
  // "%.17E" prints 18 significant digits, and 17 are enough to identify any double, so equality
  // can be demanded here.
  EXPECT_EQ(c[0], 0.123456789012345);  // "%.17E" is exact
  EXPECT_EQ(c[2], 0.5000123456789);
  EXPECT_EQ(c[4], 1.234e-7);
  double chi = 0;
  b.hdGetDocEnCalibChi2(&chi);
  EXPECT_EQ(chi, 1.2345678901234567);
  NRmatrix<double> cov;
  b.hdGetDocEnCalibCovMatrix(&cov);
  ASSERT_EQ(cov.nrows(), 3);
  // Repeats the formula of fillDocument for r = 2 and k = 1, so that it rounds the same way.
  EXPECT_EQ(cov[2][1], 3 * 1.1e-6 + 3.3e-9);
  double f[6];
  b.hdGetDocFwhmCalibCoeff(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
  EXPECT_EQ(f[0], 1.5);
  EXPECT_EQ(f[2], 0.0025);
  EXPECT_EQ(f[4], 0.03);

  int points = 0;
  b.hdCalibPointsGetNoOfPoints(&points);
  ASSERT_EQ(points, 3);
  stCalibrationPoint p0;
  b.hdCalibPointsGetPoint(0, &p0);
  EXPECT_TRUE(p0.label.isEmpty());  // written as " ", read back trimmed
  EXPECT_EQ(p0.channel.value, 100.25);

  ASSERT_EQ(I::rois(b).size(), I::rois(a).size());
  for (std::size_t i = 0; i < I::rois(a).size(); ++i) {
    EXPECT_EQ(I::rois(b)[i].leftChannel, I::rois(a)[i].leftChannel);
    EXPECT_EQ(I::rois(b)[i].manual, I::rois(a)[i].manual);
    EXPECT_TRUE(I::rois(b)[i].fitted);
  }
  ASSERT_EQ(I::peaks(b).size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    const stPeak& pa = I::peaks(a)[i];
    const stPeak& pb = I::peaks(b)[i];
    // Six decimals on a mantissa of at least 1 give a rounding error of at most 5e-7 of the value,
    // which is the tolerance used.
    EXPECT_NEAR(pb.centroid.value, pa.centroid.value, 5e-7 * pa.centroid.value);  // "%E"
    EXPECT_EQ(pb.label, pa.label);
    EXPECT_EQ(pb.type, peakSearch);
    EXPECT_EQ(pb.fit.curveChannels, pa.fit.curveChannels);
    ASSERT_EQ(pb.fit.curveValues.size(), 7u);
    EXPECT_NEAR(pb.fit.curveValues[3], 1000.0001, 1e-3);  // "%g", six digits
    EXPECT_TRUE(pb.identified);
    EXPECT_EQ(pb.library.halfLifeText, pa.library.halfLifeText);
    EXPECT_EQ(pb.candidates.size(), 2u);
    EXPECT_EQ(pb.activity.value, 12.3456789012345678);  // "%.17E"
  }
  const stDevice& dev = I::device(b);
  EXPECT_EQ(dev.deviceId, QStringLiteral("DEV-1"));
  EXPECT_EQ(dev.firmwarePatch, 4);
  EXPECT_EQ(dev.coarseGain, 8);
  EXPECT_EQ(dev.highVoltage, 1250.5f);
  EXPECT_EQ(I::qaSerial(b), QStringLiteral("SN 42"));
  EXPECT_EQ(dev.customSettings.value(QStringLiteral("alpha")), QStringLiteral(" x y "));
  EXPECT_FALSE(dev.customSettings.contains(QStringLiteral("bad name<")));
  EXPECT_TRUE(one.indexOf("<alpha>") < one.indexOf("<zeta>"));
  // One group: the writer stores no MULTI, so only the first group is read back.
  int groups = 0;
  b.hdEffGetNoOfGroups(&groups);
  ASSERT_EQ(groups, 1);
  stEfficiency g;
  b.hdEffGetGroup(0, &g);
  EXPECT_EQ(g.polyDegree, 3);
  EXPECT_EQ(g.coefficients[4].value, 0.5 / 3.0);
  EXPECT_EQ(g.covariance[3][4], 1.0 / 7.0);
  ASSERT_EQ(g.points.size(), 3u);
  EXPECT_FALSE(g.points[1].include);
  EXPECT_TRUE(g.points[0].label.isEmpty());
  ASSERT_EQ(I::refPeaks(b).size(), 1u);
  EXPECT_EQ(I::refFile(b), QStringLiteral("reference.gxml"));
  EXPECT_EQ(I::tags(b), (std::vector<int>{3, 17, 40}));
  EXPECT_TRUE(one.contains("TAGIDS=\"3__17__40\""));
}

// Each kind of file is written with one mask and read with its counterpart, and the text is
// searched for every section name, so a section too many fails just like a missing one.
TEST_F(Gxml, PartialKindsHoldOnlyTheirSections) {
  CGammaDoc a;
  fillDocument(a, 2048, 4);
  struct Kind {
    const char* file;
    GxmlMask write, read;
    std::vector<const char*> present;
  };
  const std::vector<Kind> kinds = {
      {"k.gcal", GXML_WRITE_CALIBRATION, GXML_READ_CALIBRATION, {"CALIBRATION"}},
      {"k.geff", GXML_WRITE_EFFICIENCY, GXML_READ_EFFICIENCY, {"EFFICIENCY"}},
      {"k.gmod", GXML_WRITE_MODEL, GXML_READ_MODEL, {"BACKGROUND", "ANALYSIS"}},
      {"k.groi", GXML_WRITE_ROIS, GXML_READ_ROIS, {"ROIS", "PEAKS"}},
  };
  const char* all[] = {"DATETIME", "EXPSETUP", "SPECTRUM", "BACKGROUND", "ROIS", "DEVICE",
                       "PEAKS", "CALIBRATION", "EFFICIENCY", "ANALYSIS"};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.file);
    ASSERT_EQ(a.hdWriteGXML(path(k.file), k.write, false), 0);
    const QByteArray text = slurp(path(k.file));
    for (const char* s : all) {
      // Compares the characters, because two pointers to equal string literals need not be equal.
      const bool want = std::find_if(k.present.begin(), k.present.end(), [&](const char* p) {
                          return std::strcmp(p, s) == 0;
                        }) != k.present.end();
      // The newline and single tab before the name match only direct children of the root; deeper
      // elements are indented further.
      EXPECT_EQ(text.contains(QByteArray("\n\t<") + s), want) << s;
    }
    CGammaDoc b;
    const std::vector<uint32_t> counts = makeCounts(2048);
    // The document gets its channels first, because none of these files brings a spectrum.
    b.hdSetDocSpectrum(counts.data(), 2048);
    ASSERT_EQ(b.hdReadGXML(path(k.file), k.read, false, false), 0);
    QString name;
    b.hdDocGetFileName(&name);
    EXPECT_NE(name, path(k.file));  // only ".gxml" names the document
  }
  // This time the document has no spectrum at all; a calibration must be readable without one.
  CGammaDoc cal;
  ASSERT_EQ(cal.hdReadGXML(path("k.gcal"), GXML_READ_CALIBRATION, false, false), 0);
  double c0 = 0, u0 = 0, c1 = 0, u1 = 0, c2 = 0, u2 = 0;
  cal.hdGetDocEnCalibCoeff(&c0, &u0, &c1, &u1, &c2, &u2);
  EXPECT_EQ(c1, 0.5000123456789);
  EXPECT_TRUE(I::peaks(cal).empty());
}

TEST_F(Gxml, FormatCases) {
  const QString f = path("cases.gxml");
  spit(f,
       "<TOVRIN><DATETIME> 12/31/99 23:59:59 </DATETIME>"
       "<ANALYSIS><NID><METHOD>2</METHOD><TAGSEARCH TAGIDS=\"5__x__7\">1</TAGSEARCH></NID>"
       "<QUANTIFICATION><ACTIVITY><REPORT>3</REPORT><ATSAMPLEDATE>1</ATSAMPLEDATE>"
       "<ATMEASUREMENTSTART>0</ATMEASUREMENTSTART></ACTIVITY></QUANTIFICATION></ANALYSIS>"
       "<CALIBRATION><ENERGY><POINTS><POINT>1 0 0 0 100.5 0.1 661.6 0.01 1 (Cs (137) line) ( spec.gxml )</POINT>"
       "</POINTS><COVMAT>1 2 3 4 5 6 7 8 9 10</COVMAT></ENERGY>"
       "<FWHM><COEFFCHAN>1 2 3</COEFFCHAN></FWHM></CALIBRATION></TOVRIN>");
  CGammaDoc d;
  // Set to a value other than the 3 in the text, so the check below can tell whether REPORT
  // reached the mass settings.
  I::massReport(d) = 2;
  ASSERT_EQ(d.hdReadGXML(f, GXML_DOCUMENT, false, false), 0);
  QDateTime when;
  d.hdGetDocFileDateTime(&when);
  // A two-digit year counts from 2000, so 99 gives 2099; the blanks around the date are ignored.
  EXPECT_EQ(when, QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59)));
  EXPECT_EQ(I::nidMethod(d), 2);
  // The text gives no confidence, and 80 is what the document must then hold.
  EXPECT_EQ(I::nidConfidence(d), 80.0);
  EXPECT_EQ(I::nidFlags(d), GX_NID_SEARCH_LIBRARY | GX_NID_SEARCH_TAGS);
  EXPECT_FALSE(I::nidDone(d));
  // The entry between the double underscores that is not a number is skipped, while the ones
  // around it are kept.
  EXPECT_EQ(I::tags(d), (std::vector<int>{5, 7}));
  EXPECT_TRUE(I::activity(d).atSampleDate && I::activity(d).atMeasurementStart);
  EXPECT_EQ(I::activity(d).report, 3);
  EXPECT_EQ(I::massReport(d), 2);  // report 3 leaves the mass settings
  NRmatrix<double> cov;
  d.hdGetDocEnCalibCovMatrix(&cov);
  ASSERT_EQ(cov.nrows(), 3);
  // The text has ten numbers for a 3 by 3 matrix: the ninth is the last element and the tenth is
  // left over.
  EXPECT_EQ(cov[2][2], 9.0);
  stCalibrationPoint p;
  ASSERT_EQ(d.hdCalibPointsGetPoint(0, &p), 0);
  // The label ends at the parenthesis matching its first one, not at the first closing one, so the
  // inner pair stays in the text.
  EXPECT_EQ(p.label, QStringLiteral("Cs (137) line"));
  EXPECT_EQ(p.fileName, QStringLiteral("spec.gxml"));
  double c[6];
  d.hdGetDocFwhmCalibCoeff(&c[0], &c[1], &c[2], &c[3], &c[4], &c[5]);
  // The numbers 1 2 3 do not come back in file order: the second lands in the third coefficient
  // and the third in the second.
  EXPECT_EQ(c[0], 1.0);
  EXPECT_EQ(c[4], 2.0);  // multiplies sqrt(x)
  EXPECT_EQ(c[2], 3.0);

  // An unknown date form keeps the date; sections at top level read as under the root.
  I::device(d).firmwarePatch = 9;
  spit(f, "<DATETIME>yesterday</DATETIME><SPECTRUM><DATA>1 2  3 </DATA></SPECTRUM>"
          "<DEVICE><FIRMWARE> V2.3 </FIRMWARE></DEVICE>");
  ASSERT_EQ(d.hdReadGXML(f, GXML_DOCUMENT, false, false), 0) << [&] { QString m; d.hdGetLastMessage(&m); return m.toStdString(); }();
  d.hdGetDocFileDateTime(&when);
  EXPECT_EQ(when.date().year(), 2099);
  int n = 0;
  d.hdGetNoOfChns(&n);
  // The double blank and the trailing one add no channels.
  EXPECT_EQ(n, 3);
  EXPECT_EQ(I::icr(d), -1);
  EXPECT_EQ(I::device(d).firmwareMajor, 2);
  EXPECT_EQ(I::device(d).firmwareMinor, 3);
  // "V2.3" has no third part, so the 9 set before the read stays.
  EXPECT_EQ(I::device(d).firmwarePatch, 9);
}

// The document has no comparison of its own, so it is written out again after each failed read;
// with the clock frozen, any change to a written field would show as different bytes.
TEST_F(Gxml, BadFilesGiveErrorAndLeaveTheDocument) {
  CGammaDoc d;
  fillDocument(d, 1024, 3);
  const QString good = path("good.gxml");
  ASSERT_EQ(d.hdWriteGXML(good, GXML_DOCUMENT, false), 0);
  const QByteArray before = slurp(good);

  // A hundred thousand open elements would exhaust the stack of a parser that recurses without a
  // limit; the read must return an error instead.
  QByteArray deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  const QByteArray cases[] = {
      before.left(before.size() / 2),                       // truncated
      "<TOVRIN><SPECTRUM><ELT>1</ELT></SPEC></TOVRIN>",     // mismatched closing tag
      "<TOVRIN><ROIS></TOVRIN>",                             // unclosed
      "<TOVRIN><PEAKS a=\"1></PEAKS></TOVRIN>",              // broken attribute
      deep,                                                  // nested far too deep
  };
  const QString bad = path("bad.gxml");
  for (const QByteArray& text : cases) {
    spit(bad, text);
    EXPECT_EQ(d.hdReadGXML(bad, GXML_DOCUMENT, false, false), -301);
    QString name;
    d.hdDocGetFileName(&name);
    EXPECT_EQ(name, good);
    const QString again = path("again.gxml");
    ASSERT_EQ(d.hdWriteGXML(again, GXML_DOCUMENT, false), 0);
    EXPECT_EQ(slurp(again), before);
    // Writing again.gxml gave the document that name, so the old one is put back for the next
    // pass.
    d.hdDocSetFileName(good);
    // The merging writer refuses to overwrite a file it cannot parse.
    EXPECT_EQ(d.hdWriteGXML(bad, GXML_SPECTRUM, false), -302);
    // The refused merge must leave the damaged file byte for byte as it was, not emptied or half
    // written.
    EXPECT_EQ(slurp(bad), text);
  }
  EXPECT_EQ(d.hdReadGXML(path("missing.gxml"), GXML_DOCUMENT, false, false), -301);

  spit(path("empty.gxml"), "");
  // An empty file is no error: it has no sections to read, yet it still gives the document its
  // name.
  EXPECT_EQ(d.hdReadGXML(path("empty.gxml"), GXML_DOCUMENT, false, false), 0);
  QString name;
  d.hdDocGetFileName(&name);
  EXPECT_EQ(name, path("empty.gxml"));
}

TEST_F(Gxml, FailedWriteKeepsTheOldFile) {
  CGammaDoc d;
  fillDocument(d, 512, 2);
  const QString target = path("keep.gxml");
  spit(target, "old contents");
  // A folder in place of the file: the write cannot complete.
  QDir(dir.path()).mkpath(QStringLiteral("blocked.gxml"));
  EXPECT_EQ(d.hdWriteGXML(path("blocked.gxml"), GXML_DOCUMENT, false), -302);
  // The writer does not create missing folders.
  EXPECT_EQ(d.hdWriteGXML(path("nofolder/x.gxml"), GXML_DOCUMENT, false), -302);
  // A file in place of the folder.
  EXPECT_EQ(d.hdWriteGXML(target + QStringLiteral("/x.gxml"), GXML_DOCUMENT, false), -302);
  EXPECT_EQ(slurp(target), QByteArray("old contents"));
  QString name;
  d.hdDocGetFileName(&name);
  // The document never had a name, so an empty one shows that a failed write does not assign it.
  EXPECT_TRUE(name.isEmpty());
}

TEST_F(Gxml, MergeKeepsUnknownElementsAndMaskZeroRewrites) {
  const QString f = path("merge.gxml");
  const char* const old =
      "<?xml version=\"1.0\"?><!-- c --><TOVRIN><OTHER x=\"1\">keep</OTHER><EXPSETUP><EXTRA>e</EXTRA></EXPSETUP></TOVRIN>";
  spit(f, old);
  CGammaDoc d;
  d.hdDocSetExpSetup(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), 1.5);
  ASSERT_EQ(d.hdWriteGXML(f, GXML_EXPSETUP, false), 0);
  // The merge keeps OTHER and EXTRA in place and adds the new fields after EXTRA, but it does not
  // copy the text around them: the declaration is replaced, the XML comment is gone and the
  // indentation is new.
  EXPECT_EQ(slurp(f),
            QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TOVRIN>\n\t<OTHER x=\"1\">keep</OTHER>\n"
                       "\t<EXPSETUP>\n\t\t<EXTRA>e</EXTRA>\n\t\t<ID>A</ID>\n\t\t<NAME>B</NAME>\n"
                       "\t\t<COMMENTS>C</COMMENTS>\n\t\t<SAM2DET>1.500000E+00</SAM2DET>\n\t</EXPSETUP>\n</TOVRIN>\n"));
  // The same merged into a given text, whatever the file holds; a text that
  // cannot be parsed leaves the file as it was.
  const QString g = path("into.gxml");
  spit(g, "<TOVRIN><OTHER>not this</OTHER></TOVRIN>");
  // The given text is the base of the merge, so what the file held before, here a different OTHER,
  // is replaced.
  ASSERT_EQ(d.hdWriteGXMLInto(g, GXML_EXPSETUP, old), 0);
  EXPECT_EQ(slurp(g), slurp(f));
  EXPECT_EQ(d.hdWriteGXMLInto(g, GXML_EXPSETUP, "<TOVRIN><OTHER>"), -302);
  EXPECT_EQ(slurp(g), slurp(f));
  QString why;
  d.hdGetLastMessage(&why);
  EXPECT_TRUE(why.startsWith(g)) << why.toStdString();
  ASSERT_EQ(d.hdWriteGXML(path("new.gxml"), GXML_NEW_FILE, false), 0);
  EXPECT_EQ(slurp(path("new.gxml")), QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TOVRIN/>\n"));
}

TEST_F(Gxml, SameBytesUnderAGermanLocale) {
  CGammaDoc d;
  fillDocument(d, 1024, 3);
  ASSERT_EQ(d.hdWriteGXML(path("c.gxml"), GXML_DOCUMENT, false), 0);
  // Copied into a string, because the buffer setlocale returns may be overwritten by the next
  // call.
  const std::string old = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  CGammaDoc e;
  // The results are only stored until the old locale is back; an ASSERT failing before that would
  // leave the German locale in force for later tests.
  const int readRc = e.hdReadGXML(path("c.gxml"), GXML_DOCUMENT, false, false);
  const int writeRc = e.hdWriteGXML(path("de.gxml"), GXML_DOCUMENT, false);
  char probe[32];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  std::setlocale(LC_ALL, old.c_str());
  ASSERT_STREQ(probe, "1,5");  // the locale really is in force
  EXPECT_EQ(readRc, 0);
  EXPECT_EQ(writeRc, 0);
  EXPECT_EQ(slurp(path("de.gxml")), slurp(path("c.gxml")));
}

TEST_F(Gxml, ReferenceModeAndTheReferenceCorrectionFile) {
  CGammaDoc ref;
  fillDocument(ref, 1024, 3);
  const QString file = path("reference.gxml");
  ASSERT_EQ(ref.hdWriteGXML(file, GXML_DOCUMENT, false), 0);

  CGammaDoc d;
  // Two peaks here against three in the reference file, so the counts below tell whose peaks were
  // stored where.
  fillDocument(d, 1024, 2);
  const std::vector<stPeak> own = I::peaks(d);
  double live = 0, real = 0;
  d.hdGetElapsedTimes(&live, &real);
  int status = -1;
  ASSERT_EQ(d.hdSetPFReferenceCorrectionFilename(file, &status), 0);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(I::refPeaks(d).size(), 3u);
  EXPECT_TRUE(I::refPeaks(d)[0].identified);
  EXPECT_GT(I::refPeaks(d)[0].fit.energy.value, 0.0);
  // The live time comes from the file and replaces the 600 that fillDocument had set.
  EXPECT_DOUBLE_EQ(I::refLive(d), 1234.5);
  EXPECT_EQ(I::peaks(d).size(), own.size());
  double l2 = 0, r2 = 0;
  d.hdGetElapsedTimes(&l2, &r2);
  EXPECT_EQ(l2, live);
  QString name;
  d.hdDocGetFileName(&name);
  EXPECT_TRUE(name.isEmpty());  // reference reads never rename
}

TEST_F(Gxml, LibraryReadsKeepTheDocumentName) {
  CGammaDoc d;
  const QString lib = path("lib.gxml");
  // A bare root is enough, since only the name is tested; the suffix is the one that would
  // otherwise rename the document.
  spit(lib, "<TOVRIN/>");
  d.hdDocSetFileName(QStringLiteral("/data/mine.gxml"));
  for (GxmlMask mask : {GXML_RADLINES_BACKUP, GXML_RADLINES_EXTERNAL}) {
    ASSERT_EQ(d.hdReadGXML(lib, mask, false, false), 0);
    QString name;
    d.hdDocGetFileName(&name);
    EXPECT_EQ(name, QStringLiteral("/data/mine.gxml"));
  }
}

// The bytes of a whole document as the writer made them before its number
// formatting was rewritten: every format of the file ("%d", "%E", "%.17E",
// "%lf", "%g", counts) must come out exactly as it did.
TEST_F(Gxml, WholeDocumentBytesMatchTheCommittedFile) {
  CGammaDoc a;
  // The committed file depends on these arguments and on every value in fillDocument and
  // makeCounts, so changing any of them means the file no longer matches.
  fillDocument(a, 1024, 4);
  // The dates a new document takes from the clock.
  a.hdMeasSetStartDate(kFrozen);
  a.hdMeasSetStopDate(kFrozen);
  a.hdSetSampleDateTime(kFrozen);
  const QString now = path("now.gxml");
  ASSERT_EQ(a.hdWriteGXML(now, GXML_DOCUMENT, false), 0);
  const QString golden = QStringLiteral(VELOTRA_PROJECT_ROOT "/tests/harlin/data/golden_document.gxml");
  EXPECT_EQ(slurp(now), slurp(golden));
}

// The ROI set's ID is set after its ROIs are rebuilt, so it survives.
TEST_F(Gxml, RoiSetIdSurvivesTheRoundTrip) {
  CGammaDoc a;
  fillDocument(a, 1024, 3);
  ASSERT_EQ(a.hdRoiSetID(QStringLiteral("SET 7")), 0);
  const QString file = path("set.groi");
  ASSERT_EQ(a.hdWriteGXML(file, GXML_WRITE_ROIS, false), 0);
  CGammaDoc b;
  const std::vector<uint32_t> counts = makeCounts(1024);
  b.hdSetDocSpectrum(counts.data(), 1024);
  ASSERT_EQ(b.hdReadGXML(file, GXML_READ_ROIS, false, false), 0);
  ASSERT_EQ(I::rois(b).size(), I::rois(a).size());
  QString id;
  b.hdRoiGetID(&id);
  // No ID was ever set on b, so this text can only have come from the file.
  EXPECT_EQ(id, QStringLiteral("SET 7"));
}
