// ROI list and peak list members: adding with overlaps, absorption and
// merging, deletions, moving, peaks by key, and random edit sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "CBackground.h"
#include "CGammaDoc.h"
#include "JROI.h"
#include "VelotraSettings.h"
#include "gx.h"

struct CGammaDocInspector {
  static std::vector<stARoi>& rois(CGammaDoc& doc) { return doc.m_rois; }
  static std::vector<stPeak>& peaks(CGammaDoc& doc) { return doc.m_peaks; }
  static harlin::ChannelValues& continuum(CGammaDoc& doc) { return doc.m_fitContinuum; }
  static harlin::ChannelValues& fitSpectrum(CGammaDoc& doc) { return doc.m_fitSpectrum; }
};
using I = CGammaDocInspector;

namespace {

constexpr int kChannels = 2048;
using Limits = std::vector<std::pair<int, int>>;

struct RoiDoc : ::testing::Test {
  void SetUp() override {
    doc = std::make_unique<CGammaDoc>();
    std::vector<uint32_t> counts(kChannels, 50u);
    for (int ch = 0; ch < kChannels; ++ch) {
      // Gaussian bumps every 100 channels so that every ROI has a peak.
      const double t = ((ch % 100) - 50) / 3.0;
      counts[ch] += static_cast<uint32_t>(1000.0 * std::exp(-t * t / 2.0));
    }
    ASSERT_EQ(doc->hdSetDocSpectrum(counts.data(), kChannels), 0);
    ASSERT_EQ(doc->hdSetDocEnCalibCoeff(0, 0, 0.5, 0, 0, 0), 0);
    ASSERT_EQ(doc->hdSetDocFwhmCalibCoeff(2.0, 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(doc->hdSetPMSigmaCoeff(2.5), 0);
  }
  void* Add(int a, int b, bool manual = false, bool* merged = nullptr, int type = 1) {
    void* h = nullptr;
    EXPECT_EQ(doc->hdRoiAdd(a, b, 3, type, 1, manual, &h, merged), 0) << a << ".." << b;
    return h;
  }
  std::vector<std::pair<int, int>> Spans() {
    std::vector<std::pair<int, int>> out;
    for (const stARoi& r : I::rois(*doc)) out.push_back({r.leftChannel, r.rightChannel});
    return out;
  }
  std::unique_ptr<CGammaDoc> doc;
};

TEST_F(RoiDoc, AddingOrdersLimitsAndResolvesOverlaps) {
  Add(120, 100);
  EXPECT_EQ(Spans(), (Limits{{100, 120}}));
  doc->hdRoiDeletAll();

  Add(140, 200);
  Add(100, 150);  // automatic: stops at the neighbour
  EXPECT_EQ(Spans(), (Limits{{100, 140}, {140, 200}}));
  doc->hdRoiDeletAll();

  Add(140, 200);
  bool merged = false;
  void* h = Add(100, 150, true, &merged);
  EXPECT_TRUE(merged);
  EXPECT_EQ(Spans(), (Limits{{100, 200}}));
  EXPECT_EQ(I::rois(*doc).front().roiHandle, h);
  doc->hdRoiDeletAll();

  Add(100, 150);
  EXPECT_EQ(doc->hdRoiAdd(110, 130, 3, 1, 1, false, nullptr, nullptr), -50);
  EXPECT_EQ(doc->hdRoiAdd(110, 110, 3, 1, 1, false, nullptr, nullptr), -50);
  EXPECT_EQ(doc->hdRoiAdd(-5, 30, 3, 1, 1, false, nullptr, nullptr), -50);
  EXPECT_EQ(Spans(), (Limits{{100, 150}}));
  doc->hdRoiDeletAll();

  Add(500, 560);
  Add(100, 160);
  Add(300, 360);
  EXPECT_EQ(Spans(), (Limits{{100, 160}, {300, 360}, {500, 560}}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(I::rois(*doc)[i].id, i);
    EXPECT_EQ(I::rois(*doc)[i].label, QStringLiteral("ROI-%1").arg(i + 1));
  }
}

TEST_F(RoiDoc, AnOuterRoiAbsorbsTheInnerRoiWithItsPeaks) {
  void* inner = Add(100, 200);
  ASSERT_EQ(doc->hdPeakAdd({140.3, 0.1}, peakInRoi, inner), 0);
  ASSERT_EQ(doc->hdPeakAdd({160.6, 0.1}, peakInRoi, inner), 0);
  ASSERT_EQ(doc->hdPeakSetType(140.3, peakSearch), 0);
  ASSERT_EQ(doc->hdPeakSetType(160.6, peakManual), 0);
  void* outer = Add(50, 250);
  EXPECT_EQ(Spans(), (Limits{{50, 250}}));
  ASSERT_EQ(I::peaks(*doc).size(), 2u);
  peakType t = peakNone;
  doc->hdPeakGetType(140.3, &t);
  EXPECT_EQ(t, peakSearch);
  doc->hdPeakGetType(160.6, &t);
  EXPECT_EQ(t, peakManual);
  for (const stPeak& p : I::peaks(*doc)) EXPECT_EQ(p.roiHandle, outer);

  // Without peaks the inner ROI stays beside the outer one.
  doc->hdRoiDeletAll();
  Add(100, 150);
  Add(50, 250);
  EXPECT_EQ(Spans(), (Limits{{50, 250}, {100, 150}}));
}

TEST_F(RoiDoc, DeletionsAndTheContinuum) {
  Add(100, 120);
  EXPECT_GT(I::continuum(*doc)[110], 0.0);
  const double at120 = I::continuum(*doc)[120];
  EXPECT_GT(at120, 0.0);
  int left = -1, right = -1;
  EXPECT_EQ(doc->hdRoiDelAtChnPos(500, &left, &right), 0);
  EXPECT_EQ(left, -1);
  EXPECT_EQ(doc->hdRoiDelAtChnPos(120, &left, &right), 0);
  EXPECT_EQ(left, 100);
  EXPECT_EQ(right, 120);
  for (int ch = 100; ch < 120; ++ch) EXPECT_EQ(I::continuum(*doc)[ch], 0.0);
  EXPECT_EQ(I::continuum(*doc)[120], at120);
  EXPECT_EQ(doc->hdRoiDeletAll(), -51);

  Add(100, 160, true);
  Add(300, 360, true);
  EXPECT_EQ(doc->hdRoiDeleteAllAutoRois(), 0);
  EXPECT_EQ(I::rois(*doc).size(), 2u);
  Add(500, 560);
  EXPECT_EQ(doc->hdRoiDeleteAllManualRois(), 0);
  EXPECT_EQ(Spans(), (Limits{{500, 560}}));
  EXPECT_EQ(doc->hdRoiDel(3), -52);
}

TEST_F(RoiDoc, MovingARoiMovesItsBackgroundToo) {
  void* a = Add(130, 170);
  Add(330, 370);
  EXPECT_EQ(doc->hdRoiUpdateRoi(a, 120, 330), -53);  // touches the neighbour
  EXPECT_EQ(Spans(), (Limits{{130, 170}, {330, 370}}));
  ASSERT_EQ(doc->hdRoiUpdateRoi(a, 120, 180), 0);
  void* background = nullptr;
  int method = 0;
  ASSERT_EQ(doc->hdRoiGetBackground(a, &background, &method), 0);
  int first = 0, last = 0;
  ASSERT_EQ(JBAKGetLimits(static_cast<CBackground*>(background), &first, &last), 0);
  EXPECT_EQ(first, 120);
  EXPECT_EQ(last, 180);
  // The stored net area is that of a fresh ROI over the new limits.
  void* fresh = Add(1120, 1180);
  double net = 0, unc = 0, freshNet = 0, freshUnc = 0;
  doc->hdRoiGetNetArea(a, &net, &unc);
  doc->hdRoiGetNetArea(fresh, &freshNet, &freshUnc);
  EXPECT_NEAR(net, freshNet, 1e-9);
  EXPECT_NEAR(unc, freshUnc, 1e-9);

  // A new background method reaches Lunwik.
  ASSERT_EQ(doc->hdRoiSetBackgroundMethod(a, 2), 0);
  ASSERT_EQ(JBAKGetMethod(static_cast<CBackground*>(background), &method), 0);
  EXPECT_EQ(method, 2);
  double c = 1, cu = 1;
  EXPECT_EQ(doc->hdRoiGetCentroid(reinterpret_cast<void*>(0x1), &c, &cu), -52);
  EXPECT_EQ(c, 0.0);
  EXPECT_EQ(cu, 0.0);
}

// A deleted ROI's handle, or its background's, must not reach the freed
// objects: every member that takes one looks it up first.
TEST_F(RoiDoc, AStaleHandleIsRefusedNotFollowed) {
  void* first = Add(100, 140);
  Add(300, 340);
  void* background = nullptr;
  int method = 0;
  ASSERT_EQ(doc->hdRoiGetBackground(first, &background, &method), 0);
  ASSERT_EQ(doc->hdRoiDel(0), 0);
  double v = 0, u = 0;
  EXPECT_EQ(doc->hdRoiGetCentroidCorrected(first, &v, &u), -52);
  EXPECT_EQ(doc->hdRoiGetCentroidUncorrected(first, &v, &u), -52);
  EXPECT_EQ(doc->hdRoiGetCentroidParabole(first, &v, &u), -52);
  EXPECT_EQ(doc->hdRoiGetCentroidGaussian(first, &v, &u), -52);
  std::vector<double> values(kChannels);
  EXPECT_EQ(doc->hdGetBackground(background, values.data(), kChannels), -30);
  EXPECT_EQ(doc->hdGetBackgroundTotal(background, &v, &u), -30);
  EXPECT_EQ(doc->hdSetPFBackgroundHandler(background), -31);
}

TEST_F(RoiDoc, DeletingTheFittedRoiDetachesItsBackgroundFromTheFit) {
  void* a = Add(130, 170);
  void* background = nullptr;
  int method = 0;
  ASSERT_EQ(doc->hdRoiGetBackground(a, &background, &method), 0);
  ASSERT_EQ(doc->hdSetPFBackgroundHandler(background), 0);
  ASSERT_EQ(doc->hdRoiDel(0), 0);
  // The fit reads its background: it must not be the one just freed.
  ASSERT_EQ(doc->hdSetPFFitLimits(130, 170), 0);
  ASSERT_EQ(doc->hdAddPeakPF(150.0, true, true), 0);
  doc->hdFitPeaksPF();
}

// Centroids by method over a hand-made peak: a flat continuum of 10 counts
// and net counts 10, 40, 90, 60, 20 on channels 103..107 of the ROI
// [100, 110] with a linear background (10 on both sides):
//   corrected    sum k n / sum n = 23140 / 220
//   uncorrected  sum k c / sum c = (11550 + 23140) / 330
//   parabola     105 + (40 - 60) / (2 (40 - 180 + 60)) = 105.125
//   Gaussian     105 + ln(40/60) / (2 ln(40 60 / 90^2)) = 105 + 1/6,
//                since 40 60 / 8100 = (2/3)^3.
TEST(RoiCentroids, EachMethodGivesItsOwnCentroid) {
  CGammaDoc doc;
  std::vector<uint32_t> counts(256, 10u);
  const uint32_t net[] = {10, 40, 90, 60, 20};
  for (int i = 0; i < 5; ++i) counts[103 + i] += net[i];
  ASSERT_EQ(doc.hdSetDocSpectrum(counts.data(), 256), 0);
  void* h = nullptr;
  ASSERT_EQ(doc.hdRoiAdd(100, 110, 2, 1, 1, false, &h, nullptr), 0);
  double v = 0, u = 0;
  ASSERT_EQ(doc.hdRoiGetCentroidCorrected(h, &v, &u), 0);
  EXPECT_NEAR(v, 23140.0 / 220.0, 1e-9);
  ASSERT_EQ(doc.hdRoiGetCentroidUncorrected(h, &v, &u), 0);
  EXPECT_NEAR(v, 34690.0 / 330.0, 1e-9);
  ASSERT_EQ(doc.hdRoiGetCentroidParabole(h, &v, &u), 0);
  EXPECT_NEAR(v, 105.125, 1e-9);
  ASSERT_EQ(doc.hdRoiGetCentroidGaussian(h, &v, &u), 0);
  EXPECT_NEAR(v, 105.0 + 1.0 / 6.0, 1e-9);
  // The automatic ROI's own centroid is the corrected mean.
  ASSERT_EQ(doc.hdRoiGetCentroid(h, &v, &u), 0);
  EXPECT_NEAR(v, 23140.0 / 220.0, 1e-9);
  EXPECT_EQ(doc.hdRoiGetCentroidGaussian(nullptr, &v, &u), -51);
}

// A manual ROI takes the method the user chose (the setting's 0 to 3 are
// the corrected, uncorrected, parabola and Gaussian centroids of the same
// ROI above); no setting or an unknown one gives the corrected mean.
TEST(RoiCentroids, AManualRoiFollowsTheChosenMethod) {
  CGammaDoc doc;
  std::vector<uint32_t> counts(256, 10u);
  const uint32_t net[] = {10, 40, 90, 60, 20};
  for (int i = 0; i < 5; ++i) counts[103 + i] += net[i];
  ASSERT_EQ(doc.hdSetDocSpectrum(counts.data(), 256), 0);
  const double corrected = 23140.0 / 220.0;
  const struct {
    QVariant setting;
    double centroid;
  } cases[] = {{QVariant(), corrected},   {0, corrected},
               {1, 34690.0 / 330.0},      {2, 105.125},
               {3, 105.0 + 1.0 / 6.0},    {7, corrected}};
  const QString key = QStringLiteral("preferences/model/roi/centroidmethod");
  for (const auto& c : cases) {
    if (c.setting.isValid())
      VelotraSettings().setValue(key, c.setting);
    else
      VelotraSettings().remove(key);
    void* h = nullptr;
    ASSERT_EQ(doc.hdRoiAdd(100, 110, 2, 1, 1, true, &h, nullptr), 0);
    double v = 0, u = 0;
    ASSERT_EQ(doc.hdRoiGetCentroid(h, &v, &u), 0);
    EXPECT_NEAR(v, c.centroid, 1e-9) << c.setting.toString().toStdString();
    ASSERT_EQ(doc.hdRoiDeletAll(), 0);
  }
  VelotraSettings().remove(key);
}

// ROIs added without a type keep the labels of the order they came in;
// renumbering gives list order, and mends an index that was set by hand.
TEST_F(RoiDoc, RenumberingFollowsTheListOrder) {
  void* at500 = Add(500, 540, false, nullptr, -1);
  void* at100 = Add(100, 140, false, nullptr, -1);
  void* at300 = Add(300, 340, false, nullptr, -1);
  auto state = [&] {
    std::vector<std::pair<int, QString>> out;
    for (const stARoi& r : I::rois(*doc)) out.push_back({r.id, r.label});
    return out;
  };
  using State = std::vector<std::pair<int, QString>>;
  EXPECT_EQ(state(), (State{{1, "ROI-2"}, {2, "ROI-3"}, {0, "ROI-1"}}));
  ASSERT_EQ(doc->hdRoiUpdateIndexesAndLabels(), 0);
  const State ordered{{0, "ROI-1"}, {1, "ROI-2"}, {2, "ROI-3"}};
  EXPECT_EQ(state(), ordered);
  ASSERT_EQ(doc->hdRoiSetId(at300, 0), 0);
  EXPECT_EQ(state()[1].first, 0);
  ASSERT_EQ(doc->hdRoiUpdateIndexesAndLabels(), 0);
  EXPECT_EQ(state(), ordered);
  void* h = nullptr;
  ASSERT_EQ(doc->hdRoiGetHandlerFromIndex(0, &h), 0);
  EXPECT_EQ(h, at100);
  ASSERT_EQ(doc->hdRoiGetHandlerFromIndex(2, &h), 0);
  EXPECT_EQ(h, at500);
}

// A peak whose window cannot be an int range of channels (a centroid beyond
// the int range, a width that is NaN or infinite) builds no ROI and adds no
// peak; a window that reaches past the spectrum is refused as any is.
TEST_F(RoiDoc, APeakWithAnAbsurdWindowBuildsNothing) {
  const struct {
    double centroid, fwhm, sigmas;
  } cases[] = {{8.3e9, 2.0, 2.5},   {3e9, 2.0, 2.5},    {1e300, 2.0, 2.5},
               {1000.0, 1e300, 2.5}, {1000.0, 2.0, 1e300}, {1000.0, 2.0, std::nan("")},
               {1000.0, 2.0, -1e300}, {1000.0, 2.0, HUGE_VAL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.centroid << " " << c.fwhm << " " << c.sigmas);
    ASSERT_EQ(doc->hdSetDocFwhmCalibCoeff(c.fwhm, 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(doc->hdSetPMSigmaCoeff(c.sigmas), 0);
    for (peakType type : {peakManual, peakLibrary})
      EXPECT_NE(doc->hdPeakAdd({c.centroid, 0.1}, type, nullptr), 0) << type;
    EXPECT_TRUE(I::rois(*doc).empty());
    EXPECT_TRUE(I::peaks(*doc).empty());
  }
}

TEST_F(RoiDoc, PeaksAddedByTypeFindOrBuildTheirRoi) {
  // FWHM 2 channels and 2.5 sigma: the window of a peak at 1000 is [997, 1003].
  ASSERT_EQ(doc->hdPeakAdd({1000.0, 0.1}, peakManual, nullptr), 0);
  EXPECT_EQ(Spans(), (Limits{{997, 1003}}));
  QString label;
  doc->hdPeakGetLabel(1000.0, &label);
  EXPECT_EQ(label, QStringLiteral("PM [500]"));
  EXPECT_TRUE(I::rois(*doc).front().manual);
  EXPECT_EQ(doc->hdPeakAdd({1000.4, 0.1}, peakManual, nullptr), -60);
  // Strictly inside joins; on the limit it does not.
  ASSERT_EQ(doc->hdPeakAdd({1001.5, 0.1}, peakManual, nullptr), 0);
  EXPECT_EQ(I::rois(*doc).size(), 1u);
  int n = 0;
  doc->hdRoiGetPeaksNumber(I::rois(*doc).front().roiHandle, &n);
  EXPECT_EQ(n, 2);
  bool multiplet = false;
  doc->hdPeakGetMultiplet(1000.0, &multiplet);
  EXPECT_TRUE(multiplet);

  ASSERT_EQ(doc->hdPeakAdd({1500.0, 0.1}, peakLibrary, nullptr), 0);
  bool fitPosition = true;
  doc->hdPeakGetFitPosition(1500.0, &fitPosition);
  EXPECT_FALSE(fitPosition);
  void* roi = Add(1200, 1260);
  ASSERT_EQ(doc->hdPeakAdd({1230.2, 0.1}, peakSearch, roi), 0);
  EXPECT_EQ(I::peaks(*doc)[2].searchPosition.value, 1230.2);
  EXPECT_EQ(doc->hdPeakAdd({1300.0, 0.1}, peakSearch, roi), 0);  // outside: quietly not added
  EXPECT_FALSE(doc->hdPeakExists(1300.0));
  EXPECT_EQ(doc->hdPeakAdd({1230.0, 0.1}, peakNone, roi), -60);
  EXPECT_EQ(doc->hdPeakAdd({1240.0, 0.1}, peakNone, roi), 0);
  EXPECT_FALSE(doc->hdPeakExists(1240.0));
  EXPECT_EQ(CGammaDoc::hdPeakType(9), peakManual);
  EXPECT_EQ(CGammaDoc::hdPeakType(5), peakSearch);

  // Re-adding data keeps fit results and library line.
  stFitResults r;
  r.area = {123.0, 4.0};
  r.curveChannels = {1229, 1230};
  ASSERT_EQ(doc->hdPeakSetFitPosition(1230.2, false), 0);
  ASSERT_EQ(doc->hdPeakAddFitResults(1230.2, r), 0);
  ASSERT_EQ(doc->hdPeakAddData({1230.7, 0.1}, peakSearch, roi, 1200, 1260, false, "x", 1), 0);
  stFitResults back;
  ASSERT_EQ(doc->hdPeakGetFitResults(1230.0, &back), 0);
  EXPECT_EQ(back.area.value, 123.0);
}

// A calibration takes a peak's full energy only from a photopeak: the
// kind a name says, by the line it was given, whatever its label reads.
TEST_F(RoiDoc, APeaksNameSaysWhetherItIsAPhotopeak) {
  struct Case {
    int type;  // the named line's kind; -1: not named
    int kind;
  };
  const Case cases[] = {{-1, GX_PEAK_NAME_NONE},       {0, GX_PEAK_NAME_PHOTOPEAK},
                        {1, GX_PEAK_NAME_PHOTOPEAK},   {3, GX_PEAK_NAME_PHOTOPEAK},
                        {7, GX_PEAK_NAME_PHOTOPEAK},   {8, GX_PEAK_NAME_ANNIHILATION},
                        {9, GX_PEAK_NAME_ARTEFACT},    {10, GX_PEAK_NAME_ARTEFACT},
                        {11, GX_PEAK_NAME_ARTEFACT},   {12, GX_PEAK_NAME_ARTEFACT},
                        {13, GX_PEAK_NAME_ARTEFACT},   {14, GX_PEAK_NAME_ARTEFACT}};
  void* h = doc.get();
  double at = 100.0;
  for (const Case& c : cases) {
    at += 20.0;
    ASSERT_EQ(doc->hdPeakAdd({at, 0.1}, peakManual, nullptr), 0);
    if (c.type >= 0) {
      stNucLib line;
      line.radiationKey = 1234;
      line.radiationType = c.type;
      line.label = QStringLiteral("Cs-137 [661.66]");  // the same label for every kind
      ASSERT_EQ(gxPEAKAddNucLibData(h, at, line), 0);
    }
    int kind = -1;
    ASSERT_EQ(gxPEAKGetNameKind(h, at + 0.3, &kind), 0) << c.type;
    EXPECT_EQ(kind, c.kind) << "line kind " << c.type;
  }
  int kind = 5;
  EXPECT_EQ(gxPEAKGetNameKind(h, 99.0, &kind), -13);  // no peak there
  EXPECT_EQ(kind, 5);
}

TEST_F(RoiDoc, APeakBetweenTwoRoisMergesThemAndIsCounted) {
  // Both neighbours start and end inside the window of the new peak.
  void* left = Add(990, 999, true);
  void* right = Add(1001, 1010, true);
  ASSERT_EQ(doc->hdPeakAdd({995.0, 0.1}, peakInRoi, left), 0);
  ASSERT_EQ(doc->hdPeakAdd({1005.0, 0.1}, peakInRoi, right), 0);
  ASSERT_EQ(doc->hdPeakAdd({1000.0, 0.1}, peakManual, nullptr), 0);
  ASSERT_EQ(I::rois(*doc).size(), 1u);
  const stARoi& merged = I::rois(*doc).front();
  int held = 0;
  doc->hdRoiGetPeaksNumber(merged.roiHandle, &held);
  EXPECT_EQ(held, 3);
  // The type doubles as the peak count; the merge path used to leave the
  // last peak uncounted.
  EXPECT_EQ(merged.roiType, held);
}

TEST_F(RoiDoc, PeaksSharingATruncatedKeyNeverTakeEachOthersResults) {
  void* roi = Add(90, 120);
  ASSERT_EQ(doc->hdPeakAdd({100.2, 0.1}, peakInRoi, roi), 0);
  EXPECT_EQ(doc->hdPeakAdd({100.9, 0.1}, peakInRoi, roi), -60);
  ASSERT_EQ(doc->hdPeakAdd({101.6, 0.1}, peakInRoi, roi), 0);
  // The fit puts the first peak at 101.3, the key of its neighbour: the
  // results stay on the first peak, which keeps its own key.
  stFitResults r;
  r.centroid = {101.3, 0.05};
  r.area = {555.0, 20.0};
  r.curveChannels = {100};
  ASSERT_EQ(doc->hdPeakAddFitResults(100.2, r), 0);
  stFitResults first, second;
  ASSERT_EQ(doc->hdPeakGetFitResults(100.0, &first), 0);
  EXPECT_EQ(first.area.value, 555.0);
  ASSERT_EQ(doc->hdPeakGetFitResults(101.0, &second), 0);
  EXPECT_EQ(second.area.value, 0.0);
  EXPECT_EQ(doc->hdPeakUpdateCentroid(100.2, {101.9, 0.1}), -12);
  // A free key moves the peak.
  r.centroid = {102.6, 0.05};
  ASSERT_EQ(doc->hdPeakAddFitResults(101.6, r), 0);
  EXPECT_FALSE(doc->hdPeakExists(101.0));
  EXPECT_TRUE(doc->hdPeakExists(102.0));
  EXPECT_TRUE(std::is_sorted(I::peaks(*doc).begin(), I::peaks(*doc).end()));
}

TEST_F(RoiDoc, ALongMultipletMarksItsPeaksThroughTheFirstPeakOfEachKey) {
  // Past sixteen others the ROI's peaks are found by key, in a list in key
  // order or not; of two peaks sharing a key the first in the list answers.
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "list out of key order" : "list in key order");
    SetUp();
    void* roi = Add(900, 1100);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(doc->hdPeakAdd({1000.5 + i, 0.1}, peakInRoi, roi), 0);
    std::vector<stPeak>& peaks = I::peaks(*doc);
    for (stPeak& p : peaks) p.multiplet = false;
    if (reversed) std::reverse(peaks.begin(), peaks.end());
    stPeak twin = peaks.front();
    twin.centroid.value = 1005.9;
    twin.id = 1005;
    twin.roiHandle = nullptr;
    const auto at =
        std::find_if(peaks.begin(), peaks.end(), [](const stPeak& p) { return p.id == 1005; });
    ASSERT_NE(at, peaks.end());
    peaks.insert(at, twin);
    // Again at a key it holds: the list keeps its order.
    ASSERT_EQ(doc->hdPeakAddData({1000.5, 0.1}, peakInRoi, roi, 900, 1100, true, "x", 1), 0);
    ASSERT_EQ(peaks.size(), 21u);
    for (const stPeak& p : peaks) {
      SCOPED_TRACE(p.centroid.value);
      EXPECT_EQ(p.roiHandle, roi);
      EXPECT_EQ(p.multiplet, p.centroid.value != 1005.5);
    }
  }
}

TEST_F(RoiDoc, RemovalsAndFitVectors) {
  EXPECT_EQ(doc->hdPeakRemoveFromIdx(-1), -61);
  EXPECT_EQ(doc->hdPeakRemoveAll(), -61);
  EXPECT_EQ(doc->hdPeakRemoveAllAutoPeaks(), -61);
  EXPECT_EQ(doc->hdPeakRemoveAllNonQuantifiedPeaks(), 0);
  void* roi = Add(200, 260);
  ASSERT_EQ(doc->hdPeakAdd({230.0, 0.1}, peakInRoi, roi), 0);
  EXPECT_EQ(doc->hdPeakRemoveFromIdx(-1), -62);
  I::fitSpectrum(*doc).assign(std::vector<double>(kChannels, 1.0));
  ASSERT_EQ(doc->hdPeakSetLimits(230.0, 250, 240), 0);
  int a = 0, b = 0;
  doc->hdPeakGetLimits(230.0, &a, &b);
  EXPECT_EQ(a, 240);
  EXPECT_EQ(b, 250);
  for (int ch = 240; ch < 250; ++ch) EXPECT_EQ(I::fitSpectrum(*doc)[ch], 0.0);
  EXPECT_EQ(I::fitSpectrum(*doc)[250], 1.0);
  doc->hdPeakGetLimits(999.0, &a, &b);
  EXPECT_EQ(a, -1);
  // An unquantified peak goes, and its ROI with it.
  EXPECT_EQ(doc->hdPeakRemoveAllNonQuantifiedPeaks(), 0);
  EXPECT_TRUE(I::peaks(*doc).empty());
  EXPECT_TRUE(I::rois(*doc).empty());
}

TEST_F(RoiDoc, OverallChiSquareAndFitFlags) {
  void* roi = Add(400, 419);
  ASSERT_EQ(doc->hdPeakAdd({405.0, 0.1}, peakInRoi, roi), 0);
  ASSERT_EQ(doc->hdPeakAdd({412.0, 0.1}, peakInRoi, roi), 0);
  bool done = true;
  doc->hdDocSetFitIsDone(true);
  doc->hdDocGetFitIsDone(&done);
  EXPECT_FALSE(done);
  stFitResults r;
  r.curveChannels = {405};
  doc->hdPeakSetFitPosition(405.0, false);
  doc->hdPeakSetFitPosition(412.0, false);
  ASSERT_EQ(doc->hdPeakAddFitResults(405.0, r), 0);
  ASSERT_EQ(doc->hdPeakAddFitResults(412.0, r), 0);
  doc->hdRoiSetFittedChi2(roi, 1.5);
  std::vector<double> fit(kChannels, 0.0), cont(kChannels, 0.0);
  for (int ch = 400; ch <= 419; ++ch) fit[ch] = cont[ch] = 1.0;
  ASSERT_EQ(doc->hdDocAddFitCont(cont), 0);
  ASSERT_EQ(doc->hdDocAddFitSpct(fit), 0);
  double chi2 = 0;
  ASSERT_EQ(doc->hdDocGetFitOverallChi2(&chi2), 0);
  EXPECT_DOUBLE_EQ(chi2, 1.5);  // (20 - 6) 1.5 / (20 - 6)
  doc->hdDocGetFitIsDone(&done);
  EXPECT_TRUE(done);
  double lo = 0, hi = 0;
  EXPECT_EQ(doc->hdDocGetFitResidualsMinMax(10, 10, &lo, &hi), -13);
  ASSERT_EQ(doc->hdRoiClearFitResults(roi), 0);
  int fitted = -1;
  doc->hdPeakGetNumberFitted(&fitted);
  EXPECT_EQ(fitted, 0);
}

// Residuals (counts - fit - continuum) / sqrt(counts) are given in the fitted
// ROIs' channels where fit and continuum are both positive, and 0 everywhere
// else, also in a ROI that lost its fit since the last evaluation.
TEST_F(RoiDoc, ResidualsCoverTheFittedRoisOnly) {
  // Counts are 50 in all of these channels: (50 - 20 - 16) / sqrt(50).
  const double kResidual = 1.9798989873223332;
  void* a = Add(400, 419);
  void* b = Add(500, 509);
  void* c = Add(600, 609);
  stFitResults r;
  r.curveChannels = {1};
  for (double centroid : {410.0, 604.0}) {
    ASSERT_EQ(doc->hdPeakAdd({centroid, 0.1}, peakInRoi, centroid < 500 ? a : c), 0);
    doc->hdPeakSetFitPosition(centroid, false);
    ASSERT_EQ(doc->hdPeakAddFitResults(centroid, r), 0);
  }
  ASSERT_EQ(doc->hdPeakAdd({505.0, 0.1}, peakInRoi, b), 0);
  std::vector<double> fit(kChannels, 0.0), cont(kChannels, 0.0);
  for (int ch = 400; ch <= 609; ++ch) {
    fit[ch] = 20.0;
    cont[ch] = 16.0;
  }
  fit[405] = 0.0;
  ASSERT_EQ(doc->hdDocAddFitCont(cont), 0);
  ASSERT_EQ(doc->hdDocAddFitSpct(fit), 0);
  auto expected = [&](bool withC) {
    std::vector<double> v(kChannels, 0.0);
    for (int ch = 400; ch <= 419; ++ch) v[ch] = ch == 405 ? 0.0 : kResidual;
    if (withC)
      for (int ch = 600; ch <= 609; ++ch) v[ch] = kResidual;
    return v;
  };
  auto expectResiduals = [&](bool withC) {
    std::vector<double> got;
    ASSERT_EQ(doc->hdDocGetFitResiduals(&got), 0);
    ASSERT_GE(got.size(), static_cast<size_t>(kChannels));
    const std::vector<double> want = expected(withC);
    for (size_t ch = 0; ch < got.size(); ++ch)
      ASSERT_NEAR(got[ch], ch < want.size() ? want[ch] : 0.0, 1e-12) << ch;
  };
  expectResiduals(true);
  double lo = 0, hi = 0;
  ASSERT_EQ(doc->hdDocGetFitResidualsMinMax(590, 620, &lo, &hi), 0);
  EXPECT_EQ(lo, 0.0);
  EXPECT_NEAR(hi, kResidual, 1e-12);
  ASSERT_EQ(doc->hdRoiClearFitResults(c), 0);
  expectResiduals(false);
}

// Random additions and deletions keep the lists' promises.
TEST_F(RoiDoc, RandomEditSequencesKeepTheInvariants) {
  std::mt19937 rng(8128);
  std::uniform_int_distribution<int> op(0, 6), channel(20, kChannels - 20), span(5, 60);
  for (int step = 0; step < 600; ++step) {
    switch (op(rng)) {
      case 0:
      case 1: {
        const int a = channel(rng);
        doc->hdRoiAdd(a, a + span(rng), 3, step % 3 - 1, 1, step % 2 == 0, nullptr, nullptr);
        break;
      }
      case 2:
      case 3:
        doc->hdPeakAdd({channel(rng) + 0.37, 0.1}, step % 2 ? peakManual : peakLibrary, nullptr);
        break;
      case 4:
        if (!I::rois(*doc).empty()) {
          const stARoi& r = I::rois(*doc)[rng() % I::rois(*doc).size()];
          doc->hdPeakAdd({(r.leftChannel + r.rightChannel) / 2.0 + 0.25, 0.1}, peakInRoi,
                         r.roiHandle);
        }
        break;
      case 5:
        if (!I::rois(*doc).empty()) doc->hdRoiDel(static_cast<int>(rng() % I::rois(*doc).size()));
        break;
      case 6:
        if (!I::peaks(*doc).empty())
          doc->hdPeakRemove(I::peaks(*doc)[rng() % I::peaks(*doc).size()].centroid.value);
        break;
    }
    const std::vector<stARoi>& rois = I::rois(*doc);
    const std::vector<stPeak>& peaks = I::peaks(*doc);
    ASSERT_TRUE(std::is_sorted(rois.begin(), rois.end(), [](const stARoi& x, const stARoi& y) {
      return x.leftChannel < y.leftChannel;
    })) << step;
    std::set<void*> handles;
    for (const stARoi& r : rois) {
      ASSERT_LE(r.leftChannel, r.rightChannel);
      handles.insert(r.roiHandle);
    }
    ASSERT_EQ(handles.size(), rois.size());
    std::set<int> ids;
    for (size_t i = 0; i < peaks.size(); ++i) {
      ASSERT_TRUE(ids.insert(peaks[i].id).second) << "duplicate id at step " << step;
      ASSERT_EQ(peaks[i].id, static_cast<int>(std::trunc(peaks[i].centroid.value)));
      ASSERT_TRUE(handles.count(peaks[i].roiHandle)) << "orphan peak at step " << step;
      if (i > 0) {
        ASSERT_LT(peaks[i - 1].id, peaks[i].id);
      }
    }
  }
}

}  // namespace
