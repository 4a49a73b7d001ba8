// Every exported gx function: the null-handle code, and the family's code
// when the document member fails.
#include <gtest/gtest.h>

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
  bool waiting;  // the document has no member for it yet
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
  // The specified functions, the capacity variants and gxGetLastMessage;
  // gxAddHarlin and gxDelHarlin are tested on their own below.
  EXPECT_EQ(std::size(kRows), 431u + 12u + 1u - 2u);
}

TEST(GxTable, NullHandleGivesItsCodeWhateverTheOtherArguments) {
  for (const Row& r : kRows) EXPECT_EQ(r.call(nullptr), r.nullCode) << r.name;
}

TEST(GxTable, FunctionsWaitingForTheirMemberGiveTheFamilyCode) {
  Doc doc;
  for (const Row& r : kRows)
    if (r.waiting) {
      EXPECT_EQ(r.call(doc.h), r.failCode) << r.name;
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
