// The gamma-spectrum document: one spectrum with everything derived from it
// and everything that describes it. The class is declared once here; its
// members are defined in one source file per family (CGammaDoc<Family>.cpp)
// and each family keeps its declarations in its own section below.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <vector>

#include "CCertificate.h"
#include "CDetector.h"
#include "CMeasurementParts.h"
#include "CNuclideResults.h"
#include "HarlinAdminRecords.h"
#include "HarlinRecords.h"
#include "cLibRadiation.h"

class CSpectrum;
class CCalEn;
class CCalFWHM;
class CCalEff;
class CAnalyze;

class CGammaDoc {
 public:
  static constexpr int kChannels = 32768;
  static constexpr int kCoefficients = 3;

  // ---- Construction and teardown (CGammaDoc.cpp) ----
  CGammaDoc();
  ~CGammaDoc();
  CGammaDoc(const CGammaDoc&) = delete;
  CGammaDoc& operator=(const CGammaDoc&) = delete;

  int hdClearAcq(bool all);

  // ---- Peak fit (CGammaDocFit.cpp) ----
  int hdClearAllFit();

  // ---- ROI list (CGammaDocRoi.cpp) ----
  int hdRoiDeletAll();

  // ---- Identification (CGammaDocNid.cpp) ----
  int hdNIDclear();

  // ---- Device members (CGammaDocDevice.cpp) ----
  // The device handle is Sarvok's DeviceHandle*, borrowed while a device is
  // connected (null: none); the document reaches the device only through it.
  int hdSetDeviceHandler(void* handle);
  int hdGetDeviceInfo(stDevInfo* info);
  int hdLoadDeviceSettingsFromDevice();
  int hdSetDevicePath(const QString& path);
  int hdGetDeviceSN(QString* serialNumber);
  int hdGetDeviceID(QString* id);
  int hdSetDeviceID(const QString& id);
  int hdSetDevicePresetTime(float seconds);
  int hdSetDevicePresetTimeForLuxemburg(float seconds);
  int hdGetDeviceMcsTimeFromChannel(double channel, double* time);
  int hdGetDeviceMcsChannelFromTime(double time, double* channel);
  int hdGetDeviceICR(int* icr);
  int hdGetDeviceResets(int* resets);

 private:
  // The device half of setting the measurement start to now: sends the
  // start to the bound device as ISO 8601 text. -703 without a device, -12
  // when the write throws, else Sarvok's answer, which the caller ignores.
  int sendStartDateToDevice(const QDateTime& start);
  int writeDevicePreset(float seconds, int mode);

 private:
  friend struct CGammaDocInspector;  // white-box tests

  void readSettings();
  void resetToEmpty();

  // Locale and flags
  QLocale m_locale;
  bool m_peakRoiFlag = false;
  double m_fitOverallChi2 = 0.0;
  bool m_fitDone = false;
  bool m_enCalibrated = false;
  bool m_fwhmCalibrated = false;
  bool m_effCalibrated = false;
  bool m_certificatePresent = false;
  bool m_procedurePresent = false;
  bool m_qaPresent = false;
  bool m_nidDone = false;
  bool m_roiDataRecalculated = true;

  // File names and calibration texts
  QString m_docFileName;
  QString m_enCalFileName;
  QString m_effCalFileName;
  QString m_roiFileName;
  QString m_backupLibFileName;
  QString m_calibText;
  QString m_effCalibText;

  // Peak-fit report settings
  bool m_pfReportFlag1 = true;
  bool m_pfReportFlag2 = true;
  bool m_pfReportFlag3 = false;
  int m_pfReportNumber = 2;
  bool m_pfReportFlag4 = false;

  // Activity, mass and detection-limit settings
  stActivitySettings m_activitySettings;
  bool m_massCalculate = false;
  int m_massReport = 1;
  int m_massUnit = 0;
  int m_massNorm = 0;
  bool m_mdaCalculate = false;
  bool m_mdaIso11929 = false;
  int m_mdaMethod = 0;
  int m_mdaReport = 1;
  int m_mdaUnit = 0;
  int m_mdaNorm = 0;
  int m_mdaDecimals = 3;
  double m_mdaError1 = 5.0;
  double m_mdaError2 = 5.0;
  double m_mdaError3 = 5.0;
  bool m_mdaIncludeLibrary = false;
  bool m_mdaExternalLibrary = false;
  QString m_mdaExternalFile;

  // Per-channel arrays and lists
  std::vector<double> m_fitSpectrum;
  std::vector<double> m_fitContinuum;
  std::vector<double> m_residuals;
  std::vector<uint32_t> m_counts;
  std::vector<stARoi> m_rois;
  std::vector<stPeak> m_peaks;
  std::vector<stEfficiency> m_effGroups;
  std::vector<stCalibrationPoint> m_calibPoints;
  std::vector<cLibRadiation> m_nucLib;
  std::vector<cLibRadiation> m_backupLib;
  std::vector<CNuclideResults> m_nuclideResults;
  std::vector<cLibRadiation> m_mdaExternalLib;
  std::vector<stDataHolder> m_enCoeff;       // c0, c1, c2
  std::vector<stDataHolder> m_fwhmCoeffChn;  // c0, c2, c1
  std::vector<stDataHolder> m_fwhmCoeffKeV;  // c0, c2, c1

  // Times and rates
  double m_liveTime = 0.0;
  double m_realTime = 0.0;
  double m_totalCounts = 0.0;
  double m_regionCounts = 0.0;
  double m_totalRate = 0.0;
  double m_regionRate = 0.0;
  int m_inputCountRate = -1;
  int m_resets = -1;
  QDateTime m_docFileDate;
  QDateTime m_calibDate;

  // Parts
  CModel m_model;
  CCertificate m_certificate;
  CDetector m_detector;
  CSample m_sample;
  CMeasurement m_measurement;

  // Identification settings
  int m_nidMethod = 0;
  int m_nidToleranceMethod = 0;
  double m_nidToleranceValue = 5.0;
  double m_nidConfidence = 80.0;
  unsigned m_nidFlags = 0;
  unsigned m_nidCorrectionFlags = 0;
  std::vector<int> m_nidTags;

  // Device record
  stDevice m_device;

  // Experimental setup
  QString m_setupId;
  QString m_setupName;
  QString m_setupComments;
  double m_setupDistance = 0.1;

  stProcedureData m_procedure;
  stQAQC m_qaqc;

  // Reference-peak correction
  bool m_refUse = false;
  bool m_refMatchByLibrary = true;
  QString m_refFileName;
  double m_refLiveTime = 0.0;
  double m_refSpare = 0.0;
  std::vector<stPeak> m_refPeaks;
  int m_refCount = 0;

  // Identifiers
  QString m_enCalibId;
  QString m_effCalibId;
  QString m_analysisId;
  QString m_roiSetId;
  QString m_nucLibId;

  double m_yearsToKestrow = -1.0;

  // Analysis-library objects: owned unless marked borrowed.
  CSpectrum* m_spectrum = nullptr;
  CCalEn* m_enCal = nullptr;
  CCalFWHM* m_fwhmCal = nullptr;
  CCalEff* m_effCal = nullptr;
  CAnalyze* m_analysis = nullptr;
  void* m_nid = nullptr;
  void* m_nukeLib = nullptr;       // borrowed
  void* m_deviceHandle = nullptr;  // borrowed
};
