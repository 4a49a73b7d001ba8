// The program's read-only vocabulary: action codes (which are at once the
// numbers of the user rights and the codes of the log book), file-format
// names, the value keys a QA/QC definition can follow, the report-template
// tags and the display names of numeric options; and the signed-in user
// record.
//
// The tables are built on first use and never change. Their texts are
// marked for translation but kept in English: they are made before any
// translator exists, so every language sees the texts listed here.
#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

// Action codes. 1 to 68 are user rights (bit n of a user's rights grants
// code n); -1, 0 and 1000 to 6000 are log-book codes only.
enum class UserAction : int {
  Unknown = -1,
  SignedIn = 0,
  Admin = 1,
  Preferences = 2,
  FullAccess = 3,
  SaveFiles = 4,
  Certificate = 5,
  Calibrations = 10,
  EnergyFwhm = 11,
  Efficiency = 12,
  FullAnalysis = 15,
  Analysis = 16,
  ModelSettings = 17,
  NuclideLibrary = 18,
  Rois = 19,
  Peaks = 20,
  Reports = 21,
  Quantify = 22,
  Activity = 23,
  Mda = 24,
  EditOperations = 30,
  Detector = 31,
  Measurement = 32,
  Sample = 33,
  ExperimentalSetup = 34,
  DetectorAcquisition = 40,
  ConnectDevice = 41,
  AcquireData = 42,
  Automation = 43,
  DigitalOscilloscope = 44,
  DeviceControl = 45,
  DetectorHv = 46,
  ChangeHv = 47,
  SetHvOnOff = 48,
  AcquisitionPreset = 49,
  McaSettings = 50,
  Amplification = 51,
  DspSettings = 52,
  AdvanceSettings = 53,
  Procedures = 60,
  ProceduresEdit = 61,
  ProceduresExecute = 62,
  QaQcEdit = 63,
  QaQcExecute = 64,
  Options = 65,
  FileBatchAnalysis = 66,
  FilesBrowser = 67,
  QaQc = 68,
  SignedOut = 1000,
  SpectrumFile = 2000,
  NuclideIdentification = 3000,
  Fitting = 4000,
  Template = 5000,
  LogBook = 6000,  // a check of the log book that found it altered
};

inline int actionCode(UserAction a) { return static_cast<int>(a); }

// Code to name, 54 entries. "Edit" and "Execute" stand twice (61/63, 62/64):
// the code identifies an action, the name does not.
const QMap<int, QString>& userActionNames();
// The rights tree: parent code to its children in display order. The top
// item is 1 ("Admin").
const QMap<int, QList<int>>& userRightsTree();
// The parent of a right in that tree; -1 for the top item and for codes
// that are not rights.
int userRightParent(int code);

// Extension (lower case, no dot) to format description, 8 entries.
const QMap<QString, QString>& imageFormatNames();

// Value keys a QA/QC definition can follow, with their descriptions.
const QMap<QString, QString>& peakColumnTitleTable();         // 14 entries
const QMap<QString, QString>& acquisitionColumnTitleTable();  // 4 entries

// The report-template insert menu: 58 entries, tags and "GROUP_" markers,
// in menu order; and each of the 50 tags with its description.
const QStringList& reportTemplateTagList();
const QMap<QString, QString>& reportTagDescriptions();

// Display names of numeric options, indexed by the stored value. Callers
// check the index against the length first.
const QStringList& peakTypeNames();
const QStringList& reportingMethodNames();
const QStringList& nuclideActivityMethodNames();
const QStringList& activityWeightingNames();
const QStringList& roiCentroidMethodNames();

// The signed-in user; id -1 when nobody is signed in. Never holds the
// password.
struct stUserData {
  int id = -1;
  QString credentials;
  QString username;
  QString name;
  QString familyname;
  QString institution;
  QString department;
  QString comments;
};
Q_DECLARE_METATYPE(stUserData)
