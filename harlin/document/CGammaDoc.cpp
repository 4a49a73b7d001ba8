#include "CGammaDoc.h"

#include <algorithm>

#include "CBackground.h"
#include "CSpectrum.h"
#include "JANS.h"
#include "JNID.h"
#include "JROI.h"
#include "jcal.h"
#include "DocumentSettings.h"
#include "HarlinNow.h"
#include "VelotraImportPath.h"

namespace harlin {
template <>
void LibDelete<CSpectrum>::operator()(CSpectrum* p) const noexcept {
  JSPCDelSpectrum(&p);
}
template <>
void LibDelete<CCalEn>::operator()(CCalEn* p) const noexcept {
  JCALenDelCalib(&p);
}
template <>
void LibDelete<CCalFWHM>::operator()(CCalFWHM* p) const noexcept {
  JCALfwhmDelCalib(&p);
}
template <>
void LibDelete<CCalEff>::operator()(CCalEff* p) const noexcept {
  JCALeffDelCalib(&p);
}
template <>
void LibDelete<CAnalyze>::operator()(CAnalyze* p) const noexcept {
  JANSDelAnalysis(&p);
}
template <>
void LibDelete<CNID>::operator()(CNID* p) const noexcept {
  JNIDDelNID(&p);
}
template <>
void LibDelete<CRoi>::operator()(CRoi* p) const noexcept {
  JROIDelRoi(&p);
}
template <>
void LibDelete<CBackground>::operator()(CBackground* p) const noexcept {
  JBAKDelBackground(&p);
}
}  // namespace harlin

// The members start in the document's empty state (the values below and in
// the declaration); only the settings are read after the library objects.
VELOTRA_IMPORT_PATH CGammaDoc::CGammaDoc()
    : m_locale(QLocale::c()),
      m_fitSpectrum(kChannels),
      m_fitContinuum(kChannels),
      m_residuals(kChannels),
      m_enCoeff(kCoefficients),
      m_fwhmCoeffChn(kCoefficients),
      m_fwhmCoeffKeV(kCoefficients),
      m_docFileDate(harlin::localNow()),
      m_calibDate(m_docFileDate),
      m_device(defaultDeviceRecord()) {
  m_activitySettings.method = 0;
  m_activitySettings.weightingMethod = 0;
  m_activitySettings.report = 1;
  m_activitySettings.normalisation = 0;
  m_activitySettings.decimals = 3;
  m_activitySettings.atSampleDate = false;
  m_activitySettings.atMeasurementStart = true;
  m_activitySettings.thirdFlag = false;

  // Return codes are not tested: a member that needs a missing object
  // reports its own code later. Each object is owned as soon as it exists.
  // The spectrum of 32768 zero counts: the container starts with them (read
  // from zeros it shares until counts are set), so only the window's end is
  // set as copying them in would set it.
  CSpectrum* spectrum = nullptr;
  JSPCAddSpectrum(nullptr, kChannels, &spectrum);
  if (spectrum) JSPCSetSpecUWL(spectrum, kChannels - 1);
  m_spectrum.reset(spectrum);
  CCalEn* en = nullptr;
  JCALenAddCalibDetType(&en, 1);
  m_enCal.reset(en);
  CCalFWHM* fwhm = nullptr;
  JCALfwhmAddCalibDetType(&fwhm, 1);
  m_fwhmCal.reset(fwhm);
  CCalEff* eff = nullptr;
  JCALeffAddCalib(&eff);
  m_effCal.reset(eff);
  CAnalyze* analysis = nullptr;
  JANSAddAnalysis(m_spectrum, &analysis);
  m_analysis.reset(analysis);
  JANSSetEnergyCal(m_analysis, m_enCal);
  JANSSetFWHMCal(m_analysis, m_fwhmCal);

  readSettings();
}

// The members release everything, in the order of their declaration.
CGammaDoc::~CGammaDoc() = default;

CGammaDoc::RoiObjects::~RoiObjects() {
  for (stARoi& r : rois) {
    harlin::LibDelete<CBackground>()(static_cast<CBackground*>(r.backgroundHandle));
    harlin::LibDelete<CRoi>()(static_cast<CRoi*>(r.roiHandle));
    r.backgroundHandle = nullptr;
    r.roiHandle = nullptr;
  }
}

VELOTRA_IMPORT_PATH void CGammaDoc::readSettings() {
  // As the detector, made just before, read them.
  const harlin::DocumentSettings settings = harlin::documentSettingsAsRead();
  m_locale = settings.locale;
  m_activitySettings.unit = settings.activityUnit;
  m_massUnit = settings.massUnit;
}

int CGammaDoc::hdClearAcq(bool all) {
  m_fitContinuum.clear();
  int status = hdClearAllFit();
  if (all) {
    // An empty ROI list is nothing to delete, not a failure.
    const int roi = hdRoiDeletAll();
    if (roi != -51) status += roi;
    m_nucLib.clear();
  }
  return status == 0 ? 0 : -999;
}
