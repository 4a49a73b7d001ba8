#include "CGammaDoc.h"

#include <algorithm>

#include "CSpectrum.h"
#include "JANS.h"
#include "jcal.h"
#include "VelotraSettings.h"

namespace {
stDevice defaultDevice() {
  stDevice d;
  d.numberOfChannels = 128;
  d.adcUpperLevel = 4095;
  d.phaUpperLevel = 1023;
  d.mcsNumberOfChannels = 127;
  d.mcsUpperLevel = 1023;
  d.loadedFlag = 1;
  d.liveTimeTrim = 1;
  d.mcsDwellTime = 0.1f;
  d.presetValue = 1.0f;
  d.highVoltage = 1.0f;
  d.highVoltageMax = 1500.0f;
  return d;
}
}  // namespace

CGammaDoc::CGammaDoc()
    : m_fitSpectrum(kChannels, 0.0),
      m_fitContinuum(kChannels, 0.0),
      m_residuals(kChannels, 0.0),
      m_enCoeff(kCoefficients),
      m_fwhmCoeffChn(kCoefficients),
      m_fwhmCoeffKeV(kCoefficients),
      m_docFileDate(QDateTime::currentDateTime()),
      m_calibDate(m_docFileDate),
      m_device(defaultDevice()) {
  m_activitySettings.method = 0;
  m_activitySettings.weightingMethod = 0;
  m_activitySettings.report = 1;
  m_activitySettings.normalisation = 0;
  m_activitySettings.decimals = 3;
  m_activitySettings.atSampleDate = false;
  m_activitySettings.atMeasurementStart = true;
  m_activitySettings.thirdFlag = false;

  // Return codes are not tested: a member that needs a missing object
  // reports its own code later.
  const std::vector<uint32_t> zeros(kChannels, 0u);
  JSPCAddSpectrum(zeros.data(), kChannels, &m_spectrum);
  JCALenAddCalibDetType(&m_enCal, 1);
  JCALfwhmAddCalibDetType(&m_fwhmCal, 1);
  JCALeffAddCalib(&m_effCal);
  JANSAddAnalysis(m_spectrum, &m_analysis);
  JANSSetEnergyCal(m_analysis, m_enCal);
  JANSSetFWHMCal(m_analysis, m_fwhmCal);

  resetToEmpty();
  readSettings();
}

CGammaDoc::~CGammaDoc() {
  // The analysis object only borrows the calibrations, so they may go first.
  JCALenDelCalib(&m_enCal);
  JCALfwhmDelCalib(&m_fwhmCal);
  JCALeffDelCalib(&m_effCal);
  JANSDelAnalysis(&m_analysis);
  hdNIDclear();
  hdRoiDeletAll();
  m_peaks.clear();
  m_effGroups.clear();
  JSPCDelSpectrum(&m_spectrum);
  m_deviceHandle = nullptr;
}

void CGammaDoc::resetToEmpty() {
  m_rois.clear();
  m_peaks.clear();
  m_effGroups.clear();
  m_nuclideResults.clear();
  m_calibPoints.clear();
  m_nucLib.clear();
  m_mdaExternalLib.clear();
  m_detector = CDetector();
  m_sample = CSample();
  m_enCoeff.assign(kCoefficients, stDataHolder());
  m_fwhmCoeffChn.assign(kCoefficients, stDataHolder());
  m_fwhmCoeffKeV.assign(kCoefficients, stDataHolder());
  m_fitSpectrum.assign(kChannels, 0.0);
  m_fitContinuum.assign(kChannels, 0.0);
  m_residuals.assign(kChannels, 0.0);
  m_peakRoiFlag = false;
  m_fitDone = false;
  m_enCalibrated = false;
  m_fwhmCalibrated = false;
  m_effCalibrated = false;
  m_certificatePresent = false;
  m_procedurePresent = false;
  m_qaPresent = false;
  m_nidDone = false;
  m_fitOverallChi2 = 0.0;
  m_liveTime = 0.0;
  m_realTime = 0.0;
  m_totalCounts = 0.0;
  m_regionCounts = 0.0;
  m_totalRate = 0.0;
  m_regionRate = 0.0;
  m_inputCountRate = -1;
  m_resets = -1;
  m_docFileDate = QDateTime::currentDateTime();
  m_calibDate = m_docFileDate;
  m_enCalibId.clear();
  m_effCalibId.clear();
  m_analysisId.clear();
  m_roiSetId.clear();
  m_nucLibId.clear();
  m_yearsToKestrow = -1.0;
}

void CGammaDoc::readSettings() {
  VelotraSettings settings;
  settings.beginGroup(QStringLiteral("preferences"));
  m_locale = QLocale(settings.value(QStringLiteral("program/locales"), QStringLiteral("C")).toString());
  m_activitySettings.unit = settings.value(QStringLiteral("model/units/activity"), 0).toInt();
  m_massUnit = settings.value(QStringLiteral("model/units/mass"), 0).toInt();
  settings.endGroup();
}

int CGammaDoc::hdClearAcq(bool all) {
  std::fill(m_fitContinuum.begin(), m_fitContinuum.end(), 0.0);
  int status = hdClearAllFit();
  if (all) {
    // An empty ROI list is nothing to delete, not a failure.
    const int roi = hdRoiDeletAll();
    if (roi != -51) status += roi;
    m_nucLib.clear();
  }
  return status == 0 ? 0 : -999;
}
