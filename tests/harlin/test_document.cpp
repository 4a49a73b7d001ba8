/*
 * Checks a document's state from construction to destruction: the values it starts with, the
 * preferences it reads while being built, the release of its ROIs, and what clearing an
 * acquisition resets or keeps. The tests plant state straight into the fields through the
 * inspector, call one of the document's own methods and read the fields back. The preferences live
 * in a settings store outside the document, so the test that writes them has to empty the group
 * again: the defaults test expects to find nothing there.
 */
#include <gtest/gtest.h>

#include <memory>

#include "CBackground.h"
#include "CGammaDoc.h"
#include "CSpectrum.h"
#include "JROI.h"
#include "VelotraFileIo.h"
#include "VelotraSettings.h"

// Reads the document's fields for the tests; the library never defines it.
struct CGammaDocInspector {
  static const CGammaDoc& d(const CGammaDoc& doc) { return doc; }
  // Returned as a writable reference, like the accessors below, so a test can plant a value and
  // later read the same field.
  static harlin::ChannelValues& continuum(CGammaDoc& doc) { return doc.m_fitContinuum; }
  static harlin::ChannelValues& fitSpectrum(CGammaDoc& doc) { return doc.m_fitSpectrum; }
  static std::vector<cLibRadiation>& library(CGammaDoc& doc) { return doc.m_nucLib; }
  static std::vector<stPeak>& peaks(CGammaDoc& doc) { return doc.m_peaks; }
  static bool& fitDone(CGammaDoc& doc) { return doc.m_fitDone; }
  static std::vector<stARoi>& rois(CGammaDoc& doc) { return doc.m_rois; }
  // A ROI with its two outside objects, as the ROI members build it.
  static void addRoi(CGammaDoc& doc, int first, int last) {
    // Both objects are created through the document's own spectrum, and a failed ASSERT returns
    // from this helper only: the calling test goes on without the ROI.
    stARoi r;
    CRoi* roi = nullptr;
    CBackground* back = nullptr;
    ASSERT_EQ(JROIAddRoi(doc.m_spectrum, &roi), 0);
    ASSERT_EQ(JBAKAddBackground(doc.m_spectrum, &back), 0);
    JROISetLimits(roi, first, last);
    JROISetBackground(roi, back);
    // The record holds the same two pointers as the ROI just linked, so the document can reach
    // both objects when it releases them.
    r.roiHandle = roi;
    r.backgroundHandle = back;
    r.leftChannel = first;
    r.rightChannel = last;
    doc.m_rois.push_back(r);
    // The peak is tied to the ROI by the shared handle, which is what makes it go when the ROIs
    // are deleted. Its id is the middle channel: 110 for limits 100 and 120.
    stPeak p;
    p.roiHandle = roi;
    p.id = (first + last) / 2;
    doc.m_peaks.push_back(p);
  }

  // The activity and mass units are left to the caller. The locale is checked here although it is
  // a preference too, so this holds only while the store names no locale.
  static void expectNewDocument(const CGammaDoc& doc) {
    EXPECT_EQ(doc.m_locale.name(), QStringLiteral("C"));
    // 32768 zeros each, none of them stored: a new document allocates no
    // per-channel memory.
    for (const harlin::ChannelValues* v :
         {&doc.m_fitSpectrum, &doc.m_fitContinuum, &doc.m_residuals}) {
      ASSERT_EQ(v->size(), 32768u);
      EXPECT_EQ(v->stored(), 0u);
      for (double x : v->values()) ASSERT_EQ(x, 0.0);
    }
    for (const std::vector<stDataHolder>* c : {&doc.m_enCoeff, &doc.m_fwhmCoeffChn, &doc.m_fwhmCoeffKeV}) {
      ASSERT_EQ(c->size(), 3u);
      for (const stDataHolder& h : *c) EXPECT_TRUE(h.value == 0.0 && h.uncertainty == 0.0);
    }
    EXPECT_TRUE(doc.m_rois.empty() && doc.m_peaks.empty() && doc.m_calibPoints.empty() && doc.m_effGroups.empty() &&
                doc.m_nucLib.empty() && doc.m_backupLib.empty() && doc.m_nuclideResults.empty() &&
                doc.m_mdaExternalLib.empty() && doc.m_channels == 0 && doc.m_refPeaks.empty());
    EXPECT_FALSE(doc.m_peakRoiFlag || doc.m_fitDone || doc.m_enCalibrated || doc.m_fwhmCalibrated ||
                 doc.m_effCalibrated || doc.m_certificatePresent || doc.m_procedurePresent || doc.m_qaPresent ||
                 doc.m_nidDone);
    EXPECT_EQ(doc.m_fitOverallChi2, 0.0);
    EXPECT_EQ(doc.m_liveTime + doc.m_realTime + doc.m_totalRate + doc.m_regionRate, 0.0);
    EXPECT_EQ(doc.m_inputCountRate, -1);
    EXPECT_EQ(doc.m_resets, -1);
    EXPECT_EQ(doc.m_yearsToKestrow, -1.0);
    EXPECT_TRUE(doc.m_enCalibId.isEmpty() && doc.m_effCalibId.isEmpty() && doc.m_analysisId.isEmpty() &&
                doc.m_roiSetId.isEmpty() && doc.m_nucLibId.isEmpty() && doc.m_docFileName.isEmpty());

    // Peak-fit report settings, activity, mass and detection-limit settings.
    EXPECT_TRUE(doc.m_pfReportFlag1 && doc.m_pfReportFlag2 && !doc.m_pfReportFlag3 && !doc.m_pfReportFlag4);
    EXPECT_EQ(doc.m_pfReportNumber, 2);
    const stActivitySettings& a = doc.m_activitySettings;
    EXPECT_EQ(a.method, 0);
    EXPECT_EQ(a.weightingMethod, 0);
    EXPECT_EQ(a.report, 1);
    EXPECT_EQ(a.normalisation, 0);
    EXPECT_EQ(a.decimals, 3);
    EXPECT_FALSE(a.atSampleDate);
    EXPECT_TRUE(a.atMeasurementStart);
    EXPECT_FALSE(a.thirdFlag);
    EXPECT_FALSE(doc.m_massCalculate);
    EXPECT_EQ(doc.m_massReport, 1);
    EXPECT_EQ(doc.m_massNorm, 0);
    EXPECT_FALSE(doc.m_mdaCalculate || doc.m_mdaIso11929 || doc.m_mdaIncludeLibrary || doc.m_mdaExternalLibrary);
    EXPECT_EQ(doc.m_mdaMethod, 0);
    EXPECT_EQ(doc.m_mdaReport, 1);
    EXPECT_EQ(doc.m_mdaDecimals, 3);
    EXPECT_EQ(doc.m_mdaError1 + doc.m_mdaError2 + doc.m_mdaError3, 15.0);

    // Identification settings, experimental setup, reference correction.
    EXPECT_EQ(doc.m_nidToleranceValue, 5.0);
    EXPECT_EQ(doc.m_nidConfidence, 80.0);
    // Both flag words are zero exactly when their OR is.
    EXPECT_EQ(doc.m_nidFlags | doc.m_nidCorrectionFlags, 0u);
    EXPECT_EQ(doc.m_setupDistance, 0.1);
    EXPECT_FALSE(doc.m_refUse);
    EXPECT_TRUE(doc.m_refMatchByLibrary);
    EXPECT_TRUE(doc.m_roiDataRecalculated);

    // Device record.
    const stDevice& dev = doc.m_device;
    EXPECT_EQ(dev.numberOfChannels, 128);
    EXPECT_EQ(dev.adcUpperLevel, 4095);
    EXPECT_EQ(dev.phaUpperLevel, 1023);
    EXPECT_EQ(dev.mcsNumberOfChannels, 127);
    EXPECT_EQ(dev.mcsUpperLevel, 1023);
    EXPECT_EQ(dev.loadedFlag, 1);
    EXPECT_EQ(dev.liveTimeTrim, 1);
    EXPECT_FLOAT_EQ(dev.mcsDwellTime, 0.1f);
    EXPECT_FLOAT_EQ(dev.presetValue, 1.0f);
    EXPECT_FLOAT_EQ(dev.highVoltage, 1.0f);
    EXPECT_FLOAT_EQ(dev.highVoltageMax, 1500.0f);
    EXPECT_EQ(dev.coarseGain + dev.threshold + dev.adcLowerLevel, 0);
    EXPECT_TRUE(dev.serialNumber.isEmpty() && dev.customSettings.isEmpty());

    // Parts and analysis objects.
    EXPECT_EQ(doc.m_detector.getDetType(), 1);
    EXPECT_EQ(doc.m_model.getBackNoAveChannels(), 3);
    EXPECT_TRUE(doc.m_certificate.lines.empty());
    // These objects exist as soon as the document does, and addRoi relies on it when it passes
    // m_spectrum on. The identification, the nuclide library and the device handle at the end
    // start as null.
    EXPECT_NE(doc.m_spectrum, nullptr);
    EXPECT_NE(doc.m_enCal, nullptr);
    EXPECT_NE(doc.m_fwhmCal, nullptr);
    EXPECT_NE(doc.m_effCal, nullptr);
    EXPECT_NE(doc.m_analysis, nullptr);
    EXPECT_EQ(doc.m_nid, nullptr);
    EXPECT_EQ(doc.m_nukeLib, nullptr);
    EXPECT_EQ(doc.m_deviceHandle, nullptr);
  }
  static int activityUnit(const CGammaDoc& doc) { return doc.m_activitySettings.unit; }
  static int massUnit(const CGammaDoc& doc) { return doc.m_massUnit; }
  static QString locale(const CGammaDoc& doc) { return doc.m_locale.name(); }
};

namespace {

using I = CGammaDocInspector;

TEST(Document, NewDocumentDefaults) {
  CGammaDoc doc;
  I::expectNewDocument(doc);
  EXPECT_EQ(I::activityUnit(doc), 0);
  EXPECT_EQ(I::massUnit(doc), 0);
}

// Runs through three states of the store: written through VelotraSettings, replaced on disk from
// outside, and emptied. New documents are built after each change, since the values are read at
// construction.
TEST(Document, ReadsItsPreferences) {
  {
    // The block ends the settings object after sync, so the document below depends on what reached
    // the store and not on a live writer.
    VelotraSettings s;
    // Group and last part are capitalised here, unlike in the next two keys; the document must
    // still find the 2.
    s.setValue(QStringLiteral("Preferences/model/units/Activity"), 2);
    s.setValue(QStringLiteral("preferences/model/units/mass"), 3);
    s.setValue(QStringLiteral("preferences/program/locales"), QStringLiteral("de_DE"));
    s.sync();
  }
  {
    CGammaDoc doc;
    EXPECT_EQ(I::activityUnit(doc), 2);
    EXPECT_EQ(I::massUnit(doc), 3);
    EXPECT_EQ(I::locale(doc), QStringLiteral("de_DE"));
  }
  // A store written by another program shows in the next document.
  const QString file = QSettings(QString::fromLatin1(VelotraSettings::kOrganisation),
                                 QString::fromLatin1(VelotraSettings::kApplication))
                           .fileName();
  // In the INI form of QSettings a backslash separates the levels below the section, so this is
  // preferences/model/units/mass. It is the whole new file: the activity unit written above is
  // gone with the old one.
  const std::string ini = "[preferences]\nmodel\\units\\mass=4\n";
  std::string error;
  ASSERT_TRUE(velotra::replaceFile(file.toStdString(), ini.data(), ini.size(), &error)) << error;
  // Each temporary is a new document. It must show 4 and not the 3 stored earlier, and the
  // activity unit falls back from 2 to 0.
  EXPECT_EQ(I::massUnit(CGammaDoc()), 4);
  EXPECT_EQ(I::activityUnit(CGammaDoc()), 0);
  VelotraSettings s;
  // Removes every key below the group, which both restores the defaults checked next and leaves
  // the store as the other tests need it.
  s.remove(QStringLiteral("preferences"));
  s.sync();
  CGammaDoc doc;
  EXPECT_EQ(I::activityUnit(doc), 0);
  EXPECT_EQ(I::massUnit(doc), 0);
  EXPECT_EQ(I::locale(doc), QStringLiteral("C"));
}

TEST(Document, ManyCreateDestroyCycles) {
  // Leaks and double frees show under the sanitizers at exit.
  for (int i = 0; i < 1000; ++i) {
    auto doc = std::make_unique<CGammaDoc>();
    ASSERT_NE(doc, nullptr);
  }
}

TEST(Document, TeardownReleasesEveryRoi) {
  // The sanitizers report any ROI or background object left behind.
  for (int i = 0; i < 50; ++i) {
    // Goes out of scope with both ROIs still in it, so here the destructor has to release them;
    // the document after the loop uses hdRoiDeletAll instead.
    CGammaDoc doc;
    I::addRoi(doc, 100, 120);
    I::addRoi(doc, 200, 260);
  }
  CGammaDoc doc;
  I::addRoi(doc, 100, 120);
  I::addRoi(doc, 300, 320);
  EXPECT_EQ(doc.hdRoiDeletAll(), 0);
  EXPECT_TRUE(I::rois(doc).empty());
  EXPECT_TRUE(I::peaks(doc).empty());
  // With no ROI left the call reports -51. Clearing an acquisition has to treat the same situation
  // as a success.
  EXPECT_EQ(doc.hdRoiDeletAll(), -51);
}

TEST(Document, ClearAcquisition) {
  CGammaDoc doc;
  I::continuum(doc).slot(10) = 5.0;
  I::fitSpectrum(doc).slot(11) = 6.0;
  I::fitDone(doc) = true;
  I::library(doc).resize(2);
  stPeak p;
  // Gives the fit a centroid and a curve, since both must be gone afterwards. The peak gets no ROI
  // handle, so it is the one that survives the deletion of the ROIs further down.
  p.fit.centroid.value = 100.0;
  p.fit.curveValues = {1.0};
  I::peaks(doc).push_back(p);

  EXPECT_EQ(doc.hdClearAcq(false), 0);
  EXPECT_EQ(I::continuum(doc)[10], 0.0);
  EXPECT_EQ(I::fitSpectrum(doc)[11], 0.0);
  EXPECT_FALSE(I::fitDone(doc));
  // The peak itself stays in the list; only its fit is emptied.
  EXPECT_FALSE(I::peaks(doc)[0].fit.isPresent());
  EXPECT_TRUE(I::peaks(doc)[0].fit.curveValues.empty());
  EXPECT_EQ(I::library(doc).size(), 2u);  // kept

  // With ROIs: all deleted, with their peaks; the peak outside any ROI stays.
  I::addRoi(doc, 100, 120);
  // The peak kept by the first clearing and the one addRoi made.
  ASSERT_EQ(I::peaks(doc).size(), 2u);
  EXPECT_EQ(doc.hdClearAcq(true), 0);
  EXPECT_TRUE(I::rois(doc).empty());
  ASSERT_EQ(I::peaks(doc).size(), 1u);
  EXPECT_EQ(I::peaks(doc)[0].roiHandle, nullptr);

  // Without ROIs there is nothing to delete: a success, not -999.
  I::library(doc).resize(1);
  I::continuum(doc).slot(10) = 5.0;
  EXPECT_EQ(doc.hdClearAcq(true), 0);
  // With true the library is emptied even though there was no ROI to delete, so the lack of ROIs
  // must not end the call early.
  EXPECT_TRUE(I::library(doc).empty());
  EXPECT_EQ(I::continuum(doc)[10], 0.0);
}

}  // namespace
