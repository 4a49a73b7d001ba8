// Administrative records of the document: certificate lines, procedure, QA,
// device identity and settings, and the decay records of the library wrapper.
#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <vector>

#include "HarlinNow.h"
#include "HarlinRecords.h"

// One certificate entry, held by value; texts start empty and the value pairs at zero.
struct stCertificateLine {
  int libraryKey = 0;
  int radiationType = 0;
  QString nuclide;
  QString halfLifeText;
  stDataHolder halfLife;
  stDataHolder activity;
  stDataHolder activityAtMeasurement;
  stDataHolder energy;
  stDataHolder intensity;
  int type = 0;
  QString serialNumber;
  // Evaluated for each line constructed without a date, so lines made one after another can
  // differ; code that loads a line must set it or the time of construction stays.
  QDateTime referenceDate = QDateTime::currentDateTime();
  QString referenceDocument;
};

struct stProcedureData {
  QString id;
  QString operatorName;
  QString referenceDocument;
  QString sampleOperator;
  QString sampleId;
  // localNow gives one value to every call within the same millisecond, so procedures made
  // together start with equal dates.
  QDateTime sampleDate = harlin::localNow();
  stDataHolder sampleMass;
  stDataHolder sampleVolume;
  int massUnit = 0;
  int volumeUnit = 0;
  bool acquire = false;
  bool timePresetOn = true;
  int timePresetKind = 0;
  double timePresetValue = 0.1;
  bool countsPresetOn = false;
  int countsPresetParam1 = 1;
  int countsPresetParam2 = 0;
  int countsPresetParam3 = 100;
  bool countsPresetFlag = false;
  // Starts at -1, which no zero-based index equals, so an untouched record differs from one
  // holding index 0.
  int countsPresetIndex = -1;
  bool fullTemplate = true;
  QString fullTemplateFile;
  QString energyCalibrationFile;
  QString efficiencyFile;
  QString roiFile;
  bool roiFileOnly = false;
  QString modelFile;
  QString spareText;
  QString libraryFile;
  bool includeReport = false;
  QString reportTemplate;
  bool reportOption1 = false;
  bool reportOption2 = false;
  QString fileName;
  // The only one of the four options that starts on.
  bool fileNameOption1 = true;
  bool fileNameOption2 = false;
  bool fileNameOption3 = false;
  bool fileNameOption4 = false;
  QString custom;
};

struct stQAQC {
  QString id;
  QString description;
  int type = 0;
  QString procedureFile;
  bool recalibrate = false;
  QString recalibrationText;
  int interval = 0;
  int userId = -1;
  QString user;
  QString referenceDocument;
  QString comments;
  QString setupFile;
  QString deviceSerialNumber;
  bool showStatistics = false;
  QString parameterToFollow;
  // referenceValue starts at 0.0, which could also be a real reference, so the number alone cannot
  // tell whether one was given.
  bool referenceSet = false;
  double referenceValue = 0.0;
};

// stDevice begins with these same nine fields, but the two types are unrelated: a field added here
// must be added and copied there by hand.
struct stDevInfo {
  QString name;
  QString path;
  QString serialNumber;
  QString productionDate;
  QString firmware;
  QString firmwareDate;
  int firmwareMajor = 0;
  int firmwareMinor = 0;
  int firmwarePatch = 0;
};

// Identity and settings in one flat record. The member initialisers leave every number at zero;
// the working start values come from defaultDeviceRecord, so a plain stDevice has 0 channels where
// that one has 128.
struct stDevice {
  QString name;
  QString path;
  QString serialNumber;
  QString productionDate;
  QString firmware;
  QString firmwareDate;
  int firmwareMajor = 0;
  int firmwareMinor = 0;
  int firmwarePatch = 0;
  int deviceType = 0;
  QString settingsFileName;
  QString deviceId;
  int capabilities = 0;
  int deviceSetting22 = 0;
  int acquisitionMode = 0;
  int mcaMode = 0;
  int inputPolarity = 0;
  int pileUpRejection = 0;
  int baselineRestorer = 0;
  int coarseGain = 0;
  int digitalGain = 0;
  int numberOfChannels = 0;
  int fineGain = 0;
  int adcUpperLevel = 0;
  int adcLowerLevel = 0;
  int phaLowerLevel = 0;
  int phaUpperLevel = 0;
  int threshold = 0;
  int riseTime = 0;
  int flatTop = 0;
  int digitalPoleZero = 0;
  int adcRate = 0;
  int presetCounts = 0;
  int mcsNumberOfChannels = 0;
  int mcsUpperLevel = 0;
  int mcsLowerLevel = 0;
  // An int, not a bool, because defaultDeviceRecord keeps a count in it.
  int loadedFlag = 0;
  float mcsDwellTime = 0.0f;
  float presetValue = 0.0f;
  float highVoltage = 0.0f;
  float highVoltageMax = 0.0f;
  int baselineRestorerRate = 0;
  int pileUpGuard = 0;
  int trapezoidGuard = 0;
  int analogPoleZero = 0;
  int liveTimeTrim = 0;
  int gpio1Mode = 0;
  int gpio1Polarity = 0;
  int gpio2Mode = 0;
  int gpio2Polarity = 0;
  int hvInhibit = 0;
  int hvInhibitPolarity = 0;
  // Sorted by key with one value per key, so inserting an existing key replaces its value.
  QMap<QString, QString> customSettings;
};

// The device record a fresh document holds.
inline stDevice defaultDeviceRecord() {
  // Only the fields assigned below leave their zero or empty start; a new field needing another
  // value must be set here too.
  stDevice d;
  d.numberOfChannels = 128;
  d.adcUpperLevel = 4095;
  d.phaUpperLevel = 1023;
  d.mcsNumberOfChannels = 127;
  d.mcsUpperLevel = 1023;
  d.loadedFlag = 1;  // the MCS sweep count
  d.liveTimeTrim = 1;
  // Stored as float, so comparing it with the double 0.1 yields false.
  d.mcsDwellTime = 0.1f;
  d.presetValue = 1.0f;
  d.highVoltage = 1.0f;
  d.highVoltageMax = 1500.0f;
  return d;
}

// One radiation of a decay mode, as the library wrapper hands it out.
struct stARadiation {
  int32_t radKey = 0;
  int32_t type = 0;
  stDataHolder energy;
  stDataHolder intensity;
  bool isKeyLine = false;
  bool spare = false;
  stDataHolder dose;

  // Sorts by ascending energy alone. Lines of equal energy count as equivalent, so a std::set
  // would keep only one of them and std::sort may leave them in either order.
  bool operator<(const stARadiation& o) const { return energy.value < o.energy.value; }
};

struct stADecay {
  int decayKey = 0;
  int decayMode = 0;
  int daughterZ = 0;
  int daughterA = 0;
  stDataHolder halfLife;
  double branching = 0.0;
  QString halfLifeText;
  // Held by value, so copying a decay copies its whole list.
  std::vector<stARadiation> radiations;

  // Shortest half-life first, ignoring mode and daughter; a decay whose half-life was left at 0
  // sorts before those with a positive one.
  bool operator<(const stADecay& o) const { return halfLife.value < o.halfLife.value; }
};
