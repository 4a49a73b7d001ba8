// Every exported gx function: the null-handle code, the family's code when
// the document member fails, and no getter writing through a null output.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gx.h"

namespace {
constexpr int kPass = 1;  // the member's own code is returned

struct Row {
  const char* name;
  int (*call)(void*);
  int nullCode;
  int failCode;
  bool getter;
};

const Row kRows[] = {
#include "gx_table.inc"
};

struct Doc {
  void* h = nullptr;
  Doc() { gxAddHarlin(&h); }
  ~Doc() { gxDelHarlin(&h); }
};
}  // namespace

TEST(GxTable, EveryFunctionOfTheHeaderIsListed) {
  // The specified functions, the capacity variants, gxGetLastMessage,
  // gxPEAKGetIsSignificant, gxCALFwhmGetFollowsEnergy, the two checked
  // reads, the write merged into a given text, the identification's energy
  // shift, reasons and their counts, a fitted peak's curve over a range of
  // channels, an import's notes, the energy calibration's deviation pairs
  // and what a peak's name says it is; gxAddHarlin and gxDelHarlin are
  // tested on their own below.
  EXPECT_EQ(std::size(kRows), 431u + 12u + 1u + 1u + 1u + 2u + 1u + 2u + 1u + 2u + 1u + 1u - 2u);
}

TEST(GxTable, NullHandleGivesItsCodeWhateverTheOtherArguments) {
  for (const Row& r : kRows) EXPECT_EQ(r.call(nullptr), r.nullCode) << r.name;
}

// A document where the getters find what they ask for with the table's
// value-initialised arguments (index 0, position 0.0, channel 0): a
// spectrum with calibrations, a found and fitted peak list, a ROI over the
// first channels holding a peak at 0.5 (key 0), a manual peak, a
// calibration point, an efficiency group and a certificate with one line.
struct FilledDoc : Doc {
  FilledDoc() {
    std::vector<uint32_t> counts(1024, 20u);
    for (int ch = 0; ch < 1024; ++ch)
      for (double c : {10.0, 300.0, 600.0}) {
        const double t = (ch - c) / 2.0;
        counts[ch] += static_cast<uint32_t>(2000.0 * std::exp(-t * t / 2.0));
      }
    EXPECT_EQ(gxSPCSetSpectrum(h, counts.data(), 1024), 0);
    EXPECT_EQ(gxCALEnSetCoeff(h, 0, 0, 0.5, 0, 0, 0), 0);
    EXPECT_EQ(gxCALFwhmSetCoeff(h, 4.0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(gxPSdo(h), 0);
    EXPECT_EQ(gxPODo(h), 0);
    EXPECT_EQ(gxPOAddManualPeak(h, 300.0), 0);
    void* roi = nullptr;
    EXPECT_EQ(gxROIAdd(h, 0, 20, 3, 1, 1, false, &roi, nullptr), 0);
    EXPECT_EQ(gxPEAKAdd(h, {0.5, 0.1}, peakManual, roi), 0);
    EXPECT_EQ(gxPFSetFitLimits(h, 290, 310), 0);
    EXPECT_EQ(gxPFAddPeak(h, 300.0, true, true), 0);
    EXPECT_EQ(gxPFFitPeaks(h), 0);
    stCalibrationPoint point;
    point.channel = {300.0, 0.1};
    point.energy = {150.0, 0.1};
    EXPECT_EQ(gxCALPointsAddPoint(h, point), 0);
    EXPECT_EQ(gxCALEffAddGroup(h, stEfficiency()), 0);
    char id[] = "C-1", name[] = "mixed", comments[] = "", date[] = "2020-01-01T00:00:00";
    EXPECT_EQ(gxCERTSetData(h, id, name, comments, date), 0);
    EXPECT_EQ(gxCERTAddLine(h, stCertificateLine()), 0);
  }
};

// Every output of the table's calls is null: a getter either skips it or
// fails with its family's code, and never writes through it.
TEST(GxTable, GettersNeverWriteThroughANullOutput) {
  FilledDoc doc;
  for (const Row& r : kRows) {
    if (!r.getter) continue;
    const int rc = r.call(doc.h);
    if (r.failCode != kPass) {
      EXPECT_TRUE(rc == 0 || rc == r.failCode) << r.name << " gave " << rc;
    }
  }
}

TEST(GxTable, AddAndDeleteOwnTheHandle) {
  void* h = nullptr;
  ASSERT_EQ(gxAddHarlin(&h), 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(gxDelHarlin(&h), 0);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(gxDelHarlin(&h), -102);  // destroyed once only
}

namespace {
int familyCode(const char* name) {
  for (const Row& r : kRows)
    if (std::string(r.name) == name) return r.failCode;
  return 0;
}
}  // namespace

// Members made to fail by the document's state: an empty document has no
// ROIs, peaks, calibration points, groups or fitted spectrum.
TEST(GxTable, FailingMemberGivesTheFamilyCode) {
  Doc doc;
  void* h = doc.h;
  void* bogus = &doc;
  double a = 0, b = 0;
  int i = 0, j = 0;
  bool flag = false;
  QString text;
  stCalibrationPoint point;
  stEfficiency group;
  stDataHolder centroids[4];
  QString labels[4];
  stCertificateLine certLine;
  stProcedureData procedure;
  stQAQC qa;
  struct Case {
    const char* name;
    int result;
  };
  const Case cases[] = {
      {"gxEXPSetupSet", gxEXPSetupSet(h, "id", "name", "", 0.0)},
      {"gxSPCGetCountsOfChn", gxSPCGetCountsOfChn(h, -1, nullptr)},
      {"gxBKGSetBackgroundType", gxBKGSetBackgroundType(h, 99)},
      {"gxBKGSetBackMethodSinglet", gxBKGSetBackMethodSinglet(h, 99)},
      {"gxDOCGetFitResidualsMinMax", gxDOCGetFitResidualsMinMax(h, 0, 0, &a, &b)},
      {"gxReadGXML", gxReadGXML(h, "/nonexistent/x.gxml", 0xFFFFFFFFu)},
      {"gxReadQAFile", gxReadQAFile(h, "/nonexistent/x.gqa")},
      {"gxSPCImportSPE", gxSPCImportSPE(h, "/nonexistent/x.spe")},
      {"gxSPCImportTXT", gxSPCImportTXT(h, "/nonexistent/x.txt")},
      {"gxSPCImportCNF", gxSPCImportCNF(h, "/nonexistent/x.cnf")},
      {"gxSPCImportN42", gxSPCImportN42(h, "/nonexistent/x.n42")},
      {"gxSPCImportCHN", gxSPCImportCHN(h, "/nonexistent/x.chn")},
      {"gxExportSPE", gxExportSPE(h, "/nonexistent/dir/x.spe")},
      {"gxExportSPEVelotra", gxExportSPEVelotra(h, "/nonexistent/dir/x.spe")},
      {"gxExportTXT", gxExportTXT(h, "/nonexistent/dir/x.txt")},
      {"gxCALPointsGetPoint", gxCALPointsGetPoint(h, 0, &point)},
      {"gxCALPointsRemovePoint", gxCALPointsRemovePoint(h, 5)},
      {"gxCALEnGetxRayEscapeL", gxCALEnGetxRayEscapeL(h, 661.7, 0.0, &a, &b)},
      {"gxCALEffGetGroup", gxCALEffGetGroup(h, 0, &group)},
      {"gxROIGetLimits", gxROIGetLimits(h, bogus, &i, &j)},
      {"gxROIGetIsManual", gxROIGetIsManual(h, bogus, &flag)},
      {"gxROIGetType", gxROIGetType(h, bogus, &i)},
      {"gxROIGetCountData", gxROIGetCountData(h, bogus, nullptr, &a, &b, &a, &b)},
      {"gxROIGetAllData", gxROIGetAllData(h, bogus, nullptr, nullptr, nullptr, &a, &b, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)},
      {"gxROISetFittedChi2", gxROISetFittedChi2(h, bogus, 1.0)},
      {"gxROISetIsFitted", gxROISetIsFitted(h, bogus, true)},
      {"gxPSGetPCentroid", gxPSGetPCentroid(h, 99, &a, &b)},
      {"gxPOGetRoiData", gxPOGetRoiData(h, 99, &i, &j, &i, &j)},
      {"gxPOGetManualPeak", gxPOGetManualPeak(h, 5, &a)},
      {"gxPFGetPeakFitResults", gxPFGetPeakFitResults(h, 99, &a, &b, &a, &b, &a, &b)},
      {"gxPFGetPeakFitArea", gxPFGetPeakFitArea(h, 99, &a, &b)},
      {"gxPEAKGetCentroids", gxPEAKGetCentroids(h, centroids, &i)},
      {"gxPEAKGetCentroidsN", gxPEAKGetCentroidsN(h, centroids, 4, &i)},
      {"gxPEAKGetLabelArray", gxPEAKGetLabelArray(h, labels, &i)},
      {"gxPEAKGetLabelArrayN", gxPEAKGetLabelArrayN(h, labels, 4, &i)},
      {"gxPEAKGetCentroid", gxPEAKGetCentroid(h, 5, &centroids[0])},
      {"gxPEAKUpdateCentroid", gxPEAKUpdateCentroid(h, 5.0, {5.0, 0.1})},
      {"gxPEAKRemove", gxPEAKRemove(h, 5.0)},
      {"gxPEAKGetLabel", gxPEAKGetLabel(h, 5.0, &text)},
      {"gxPEAKSetLabel", gxPEAKSetLabel(h, 5.0, "x")},
      {"gxPEAKSetRoiHandler", gxPEAKSetRoiHandler(h, 5.0, bogus)},
      {"gxPEAKSetIfMultiplet", gxPEAKSetIfMultiplet(h, 5.0, true)},
      {"gxPEAKSetLimits", gxPEAKSetLimits(h, 5.0, 1, 9)},
      {"gxPEAKSetSignificance", gxPEAKSetSignificance(h, 5.0, 1.0)},
      {"gxPEAKSetFitPosition", gxPEAKSetFitPosition(h, 5.0, true)},
      {"gxPEAKSetFitFwhm", gxPEAKSetFitFwhm(h, 5.0, true)},
      {"gxPEAKClearFitResults", gxPEAKClearFitResults(h, 5.0)},
      {"gxPEAKSetMassCalcSettings", gxPEAKSetMassCalcSettings(h, true, 3, 0, 0)},
      {"gxMDASetCalcSettings", gxMDASetCalcSettings(h, true, false, 0, 50.01, 5.0, 5.0, false,
                                                    false, nullptr, 1, 0, 0, 3)},
      {"gxCERTGetData", gxCERTGetData(h, nullptr, nullptr, nullptr, nullptr)},
      {"gxCERTGetLine", gxCERTGetLine(h, 0, &certLine)},
      {"gxPROCGetData", gxPROCGetData(h, &procedure)},
      {"gxQAQCGetData", gxQAQCGetData(h, &qa)},
      {"gxDOCQuantifyGetNuclideResult", gxDOCQuantifyGetNuclideResult(h, 0, nullptr)},
      {"gxNUKGetNucLibRadiation", gxNUKGetNucLibRadiation(h, 0, nullptr)},
      {"gxDETGetDetectorData",
       gxDETGetDetectorData(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)},
      {"gxDEVSetPresetTime", gxDEVSetPresetTime(h, 0.0f)},
      {"gxDEVLoadSettingsFromDevice", gxDEVLoadSettingsFromDevice(h)},
      {"gxDEVGetSN", gxDEVGetSN(h, &text)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, familyCode(c.name)) << c.name;
}

// Pass-through functions show the member's own codes.
TEST(GxTable, PassThroughFunctionsKeepTheMemberCode) {
  Doc doc;
  EXPECT_EQ(gxSPCGetMinMax(doc.h, 0, 10, nullptr, nullptr), -103);
  EXPECT_EQ(gxROIDelete(doc.h, 0, nullptr, nullptr), -51);
  EXPECT_EQ(gxROIDeleteAll(doc.h), -51);
  EXPECT_EQ(gxROIIsPeakInside(doc.h, 10.0), -51);
}

TEST(GxTable, BoundedTextAndArrayVariantsStayInsideTheCallersMemory) {
  Doc doc;
  std::vector<uint32_t> counts(1024, 10);
  ASSERT_EQ(gxSPCSetSpectrum(doc.h, counts.data(), 1024), 0);
  for (int k = 0; k < 3; ++k) {
    void* roi = nullptr;
    ASSERT_EQ(gxROIAdd(doc.h, 100 + 200 * k, 120 + 200 * k, 3, 1, 1, true, &roi, nullptr), 0);
    ASSERT_EQ(gxPEAKAdd(doc.h, {110.0 + 200 * k, 0.0}, peakManual, roi), 0);
  }
  void* handles[3] = {nullptr, nullptr, reinterpret_cast<void*>(0x1)};
  int n = 0;
  EXPECT_EQ(gxROIGetHandlersN(doc.h, handles, 2, &n), 0);
  EXPECT_EQ(n, 3);  // the document holds three
  EXPECT_NE(handles[1], nullptr);
  EXPECT_EQ(handles[2], reinterpret_cast<void*>(0x1));  // untouched
  stDataHolder c[3] = {{}, {}, {-7.0, -7.0}};
  EXPECT_EQ(gxPEAKGetCentroidsN(doc.h, c, 2, &n), 0);
  EXPECT_EQ(n, 3);
  EXPECT_DOUBLE_EQ(c[1].value, 310.0);
  EXPECT_DOUBLE_EQ(c[2].value, -7.0);
  QString l[3] = {"", "", "keep"};
  EXPECT_EQ(gxPEAKGetLabelArrayN(doc.h, l, 2, &n), 0);
  EXPECT_EQ(l[2], QString("keep"));
  // The specified forms still write everything the caller sized for.
  stDataHolder all[3];
  EXPECT_EQ(gxPEAKGetCentroids(doc.h, all, &n), 0);
  EXPECT_EQ(n, 3);
  EXPECT_DOUBLE_EQ(all[2].value, 510.0);
}

// Texts: the functions without a size give the whole text (the caller gave
// room for it), the N variants what fits, never half a character.
TEST(GxTable, TextsComeWholeOrCutToTheStatedCapacity) {
  Doc doc;
  const std::string path = "/data/" + std::string(300, 'p') + ".gxml";  // 311 bytes
  const std::string name(400, 'n');
  std::string crystal = "CdZnTe 2%";  // a composition of 30 lines, 299 bytes
  for (int i = 1; i < 30; ++i) crystal += "\nCdZnTe 2%";
  std::vector<char> pathIn(path.begin(), path.end()), nameIn(name.begin(), name.end());
  pathIn.push_back('\0');
  nameIn.push_back('\0');
  ASSERT_EQ(gxMDASetCalcSettings(doc.h, true, false, 0, 5.0, 5.0, 5.0, false, true, pathIn.data(),
                                 1, 0, 0, 3),
            0);
  char id[] = "C-1", comments[] = "", date[] = "2020-01-01T00:00:00";
  ASSERT_EQ(gxCERTSetData(doc.h, id, nameIn.data(), comments, date), 0);
  ASSERT_EQ(gxDETSetDetectorCrystal(doc.h, crystal.c_str()), 0);

  bool calculate = false, iso = false;
  std::vector<char> buffer(1024, 'x');
  ASSERT_EQ(
      gxMDAGetCalcSettings(doc.h, &calculate, &iso, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, buffer.data(), nullptr, nullptr, nullptr, nullptr),
      0);
  EXPECT_EQ(std::string(buffer.data()), path);
  std::fill(buffer.begin(), buffer.end(), 'x');
  ASSERT_EQ(gxCERTGetData(doc.h, nullptr, buffer.data(), nullptr, nullptr), 0);
  EXPECT_EQ(std::string(buffer.data()), name);
  std::fill(buffer.begin(), buffer.end(), 'x');
  ASSERT_EQ(gxDETGetDetectorCrystal(doc.h, buffer.data()), 0);
  EXPECT_EQ(std::string(buffer.data()), crystal);

  // "Cs-137 µ" is 9 bytes (µ takes two): room for 8 keeps "Cs-137 ".
  char utf8[] = "Cs-137 \xC2\xB5";
  ASSERT_EQ(gxCERTSetData(doc.h, id, utf8, comments, date), 0);
  std::fill(buffer.begin(), buffer.end(), 'x');
  ASSERT_EQ(gxCERTGetDataN(doc.h, nullptr, buffer.data(), nullptr, nullptr, 9), 0);
  EXPECT_EQ(std::string(buffer.data()), "Cs-137 ");
  EXPECT_EQ(buffer[8], 'x');
  ASSERT_EQ(gxCERTGetDataN(doc.h, nullptr, buffer.data(), nullptr, nullptr, 10), 0);
  EXPECT_EQ(std::string(buffer.data()), utf8);
  std::fill(buffer.begin(), buffer.end(), 'x');
  ASSERT_EQ(gxDETGetDetectorCrystalN(doc.h, buffer.data(), 10), 0);
  EXPECT_EQ(std::string(buffer.data()), "CdZnTe 2%");
}
