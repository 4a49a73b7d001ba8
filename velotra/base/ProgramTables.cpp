/*
 * Holds the fixed tables of the program: names of user actions, the tree of user rights, titles of
 * columns and formats, report tags and names of methods. Each table is a local static that is
 * built on the first call and handed out as a const reference, so callers share one copy and can
 * keep the reference while the program runs. The tag list and the tag descriptions are both
 * derived from one list of rows, and userRightParent() searches the tree rather than a table of
 * its own, so these cannot drift apart. The texts marked for translation are stored in English and
 * have to be translated where they are shown.
 */
#include "ProgramTables.h"

#include <QtGlobal>

// QT_TRANSLATE_NOOP keeps the texts in the translation catalogues while the
// tables themselves stay English (they are built before any translator).
#define T(text) QStringLiteral(QT_TRANSLATE_NOOP("QObject", text))

// Maps a code to its name. Names are not unique: 61 and 63 are both "Edit", 62 and 64 both
// "Execute", and only their parents in userRightsTree() tell them apart (60 "Procedures", 68
// "QA/QC"). A lookup should therefore go from code to name, not back. Codes -1, 0 and those from
// 1000 up have names but no place in the tree.
const QMap<int, QString>& userActionNames() {
  static const QMap<int, QString> table{
      {-1, T("Unknown")},
      {0, T("Signed in")},
      {1, T("Admin")},
      {2, T("Preferences")},
      {3, T("Full access")},
      {4, T("Save files")},
      {5, T("Certificate")},
      {10, T("Calibrations")},
      {11, T("Energy & FWHM")},
      {12, T("Efficiency")},
      {15, T("Full analysis")},
      {16, T("Analysis")},
      {17, T("Model settings")},
      {18, T("Nuc. library")},
      {19, T("ROIs")},
      {20, T("Peaks")},
      {21, T("Reports")},
      {22, T("Quantify")},
      {23, T("Activity")},
      {24, T("MDA")},
      {30, T("Edit operations")},
      {31, T("Detector")},
      {32, T("Measurement")},
      {33, T("Sample")},
      {34, T("Exp. setup")},
      {40, T("Detector and data acquisition")},
      {41, T("Connect to device")},
      {42, T("Acquire data")},
      {43, T("Automation")},
      {44, T("Digital oscilloscope")},
      {45, T("Device control")},
      {46, T("Detector HV operations")},
      {47, T("Change HV value")},
      {48, T("Set HV (On/Off)")},
      {49, T("Acquisition preset")},
      {50, T("MCA settings")},
      {51, T("Amplification")},
      {52, T("DSP settings")},
      {53, T("Advance settings")},
      {60, T("Procedures")},
      {61, T("Edit")},
      {62, T("Execute")},
      {63, T("Edit")},
      {64, T("Execute")},
      {65, T("Options")},
      {66, T("File batch analysis")},
      {67, T("Files analysis browser")},
      {68, T("QA/QC")},
      {1000, T("Signed out")},
      {2000, T("Spectrum file")},
      {3000, T("Nuclide identification")},
      {4000, T("Fitting")},
      {5000, T("Template")},
      {6000, T("Log book")},
  };
  return table;
}

// Maps a code to the codes directly below it; a code with nothing below it, such as 41, has no
// key. Each code stands under one parent only, which userRightParent() depends on, since it stops
// at the first match. A new code needs a name in userActionNames() as well, as all codes here have
// one.
const QMap<int, QList<int>>& userRightsTree() {
  // The children keep the order written here, which is not always by number: 34 comes before 33,
  // and 67 before 60. The parents are map keys, so iterating gives them in ascending order
  // whatever the order of these lines.
  static const QMap<int, QList<int>> tree{
      {1, {2, 3}},
      {3, {4, 30, 5, 40, 45, 10, 15, 65}},
      {30, {31, 32, 34, 33}},
      {40, {41, 42, 43, 44}},
      {45, {49, 50, 51, 52, 53, 46}},
      {46, {47, 48}},
      {10, {11, 12}},
      {15, {16, 17, 18, 20, 19, 21, 22}},
      {22, {23, 24}},
      {65, {67, 60, 66, 68}},
      {60, {61, 62}},
      {68, {63, 64}},
  };
  return tree;
}

// Finds the parent by searching the lists of children. Repeated calls climb to the root: 47 gives
// 46, then 45, 3, 1 and at last -1.
int userRightParent(int code) {
  const auto& tree = userRightsTree();
  for (auto it = tree.cbegin(); it != tree.cend(); ++it)
    if (it.value().contains(code)) return it.key();
  // Reached for the root, 1, and for codes outside the tree such as 1000. A climbing loop has to
  // stop here, because -1 is itself a key of userActionNames(), with the name "Unknown".
  return -1;
}

// Keys are lower-case suffixes without a dot, and lookups are case-sensitive: "PNG" or "jpeg"
// finds nothing. The table also names text and document formats, so a key in it does not mean that
// exportPlotImage() can write that format; that function has its own list of three.
const QMap<QString, QString>& imageFormatNames() {
  static const QMap<QString, QString> table{
      {QStringLiteral("png"), T("Portable Network Graphics")},
      {QStringLiteral("jpg"), T("Joint Photographic Experts Group")},
      {QStringLiteral("bmp"), T("Windows Bitmap")},
      {QStringLiteral("html"), T("Hyper Text Markup Language")},
      {QStringLiteral("pdf"), T("Portable Document Format")},
      {QStringLiteral("csv"), T("Comma-separated values")},
      {QStringLiteral("txt"), T("Plain text file")},
      {QStringLiteral("dat"), T("Data file")},
  };
  return table;
}

// Maps a column's key to its title. Iterating goes by key (CENTROID, FIT_AREA, FIT_CONT and so
// on), not in the order written here, so it cannot serve as a column order. Similar keys differ in
// unit or meaning: FIT_PCENT is the fitted centroid, while the width in percent is FIT_FWHM_PERC.
const QMap<QString, QString>& peakColumnTitleTable() {
  static const QMap<QString, QString> table{
      {QStringLiteral("CENTROID"), T("Peak centroid in channels")},
      {QStringLiteral("LCHANNEL"), T("Peak lower channel limit")},
      {QStringLiteral("RCHANNEL"), T("Peak higher channel limit")},
      {QStringLiteral("FIT_PCENT"), T("Peak fitted centroid")},
      {QStringLiteral("FIT_EN"), T("Peak fitted energy")},
      {QStringLiteral("FIT_FWHM"), T("Peak fitted FWHM in channels")},
      {QStringLiteral("FIT_FWHM_EN"), T("Peak fitted FWHM in energy")},
      {QStringLiteral("FIT_FWHM_PERC"), T("Peak fitted FWHM in percent")},
      {QStringLiteral("FIT_AREA"), T("Peak fitted net area")},
      {QStringLiteral("FIT_CONT"), T("Peak fitted continuum")},
      {QStringLiteral("FIT_HEIGHT"), T("Peak fitted height")},
      {QStringLiteral("QUANT_ACTIVITY"), T("Peak quantified activity")},
      {QStringLiteral("QUANT_MASS"), T("Peak quantified mass")},
      {QStringLiteral("QUANT_MDA"), T("Peak quantified MDA")},
  };
  return table;
}

// These keys use a hyphen where the peak columns use an underscore, so "CPS_TOTAL" finds nothing.
const QMap<QString, QString>& acquisitionColumnTitleTable() {
  static const QMap<QString, QString> table{
      {QStringLiteral("ELT"), T("Live time")},
      {QStringLiteral("ERT"), T("Real time")},
      {QStringLiteral("CPS-TOTAL"), T("Total counts rate")},
      {QStringLiteral("CPS-WR"), T("Working region counts rate")},
  };
  return table;
}

namespace {

// One line of the insert menu: a tag with its description, or a group
// marker (empty description).
struct TagRow {
  // The tag itself, or the group prefix followed by the group's name.
  QString entry;
  // Left empty for a group marker, which is how reportTagDescriptions() tells markers from tags.
  QString description;
};

// The single source for both public tag tables. The order counts: a marker opens a group that runs
// to the next marker, and _TABALL stands before the first one, outside any group. A new tag goes
// below its group's marker and needs a description, or it is taken for a marker.
const QList<TagRow>& tagRows() {
  // Parts of composed entries. With both options the tag is "_TABFIT:REFCORR:NOUNC"; the reverse
  // order of options is not in the list.
  const QString fit = QStringLiteral("_TABFIT");
  const QString noUnc = QStringLiteral(":NOUNC");
  const QString refCorr = QStringLiteral(":REFCORR");
  const QString group = QStringLiteral("GROUP_");
  // Some tags begin with another whole tag, as _TABCALENFWHM does with _TABCALEN and
  // _TABQUANTIFYSIMPLIFIED with _TABQUANTIFY. Code that looks for tags in a text has to compare
  // whole tags, and cannot count on the longer one coming first here.
  static const QList<TagRow> rows{
      {QStringLiteral("_TABALL"), T("Reports all the sections and data currently saved into the active document/spectrum")},
      {group + QStringLiteral("GENERAL"), QString()},
      {QStringLiteral("_TABDATE"), T("Reports the current date/time using the short format specified by the application's locale")},
      {QStringLiteral("_TABLOGO"), T("Includes the institution logo image, previously loaded within Preferences' dialog")},
      {QStringLiteral("_TABSPECPLOT"), T("Produce a scaled image with current spectrum plot contents")},
      {QStringLiteral("_TABUSER"), T("Reports the current logged-in user's data")},
      {QStringLiteral("_TABSIGNATURE"), T("Includes the signature data in reports")},
      {group + QStringLiteral("SETUPS"), QString()},
      {QStringLiteral("_TABDETECTOR"), T("Reports the detector configuration data and parameters")},
      {QStringLiteral("_TABSAMPLE"), T("Reports the sample related data")},
      {QStringLiteral("_TABSHORTSAMPLE"), T("Reports the sample basic information")},
      {QStringLiteral("_TABEXPSETUP"), T("Reports the experimental setup data")},
      {QStringLiteral("_TABMEASUREMENT"), T("Reports the measurement data")},
      {QStringLiteral("_TABCERTIFICATE"), T("Reports the certificate data and settings")},
      {QStringLiteral("_TABBACKMODEL"), T("Reports the continuum model used and its parameters")},
      {QStringLiteral("_TABPROCEDURE"), T("Reports the procedure settings data")},
      {group + QStringLiteral("CALIBRATION"), QString()},
      {QStringLiteral("_TABCALALL"), T("Reports all the calibrations in a table format")},
      {QStringLiteral("_TABCALENFWHM"), T("Reports the energy and FWHM calibration in a table format")},
      {QStringLiteral("_TABCALEN"), T("Reports the energy calibration in a table format")},
      {QStringLiteral("_TABCALFWHM"), T("Reports the FWHM calibration in a table format")},
      {QStringLiteral("_TABCALTAIL"), T("Reports the tail calibration in a table format")},
      {QStringLiteral("_TABCALEFF"), T("Reports the efficiency calibration in a table format")},
      {group + QStringLiteral("PEAKS/ROIS"), QString()},
      {QStringLiteral("_TABPEAKSRESULTS"), T("Reports all peaks data in table format")},
      {QStringLiteral("_TABPSSETTINGS"), T("Reports automatic peak search algorithm parameters and settings")},
      {QStringLiteral("_TABPSRESULTS"), T("Reports automatic peak search results in a table format")},
      {QStringLiteral("_TABPEAKMANUALRESULTS"), T("Reports manually added peak results in a table format")},
      {QStringLiteral("_TABROIALL"), T("Reports ROI results for ALL ROIs in a table format")},
      {QStringLiteral("_TABROIAUTO"), T("Reports ROI results for automatically marked ROIs")},
      {QStringLiteral("_TABROIMANUAL"), T("Reports ROI results for manually marked ROIs")},
      {QStringLiteral("_TABROICENTROIDS"), T("Reports the ROI centroid calculations for all the available methods")},
      {QStringLiteral("_TABPEAKSEARCHMARKING"), T("Reports all peaks and ROIs data in a table format, including corresponding settings")},
      {group + QStringLiteral("NID"), QString()},
      {QStringLiteral("_TABRADLINES"), T("Reports the current nuclide library radiations in a table format")},
      {QStringLiteral("_TABNIDALL"), T("Reports all the nuclides identification results in a table format")},
      {QStringLiteral("_TABNIDEXTENDED"), T("Reports all identified peaks including library shifts in a table format")},
      {QStringLiteral("_TABNIDNOTID"), T("Reports NOT identified peaks in a table format")},
      {QStringLiteral("_TABNIDYESID"), T("Reports ONLY identified peaks in a table format")},
      {group + QStringLiteral("FITTING"), QString()},
      {fit, T("Reports peak fitting results in a table format")},
      {fit + noUnc, T("Reports peak fitting results but uncertainties are not included")},
      {fit + refCorr, T("Reports peak fitting for the case of area correction with reference")},
      {fit + refCorr + noUnc, T("Reports peak fitting for area correction with reference excluding uncertainties")},
      {group + QStringLiteral("QUANTIFY"), QString()},
      {QStringLiteral("_TABQUANTIFY"), T("Reports the activity quantification results in a table format")},
      {QStringLiteral("_TABQUANTIFYSIMPLIFIED"), T("Reports a simplified report for the quantified nuclides (only activity, uncertainties and MDA values)")},
      {QStringLiteral("_TABEXTLIBMDA"), T("Reports the MDA results for the external nuclide library")},
      {QStringLiteral("_TABISO11929"), T("Reports the MDA using ISO-11929 standard and additional notifications")},
      {QStringLiteral("_TABPURITY"), T("Reports the purity of the requested nuclide(s) in a table format")},
      {group + QStringLiteral("MCA"), QString()},
      {QStringLiteral("_TABDATAACQ"), T("Reports the data acquisition related data")},
      {QStringLiteral("_TABACQLIVEINFO"), T("Reports the data acquisition live information")},
      {QStringLiteral("_TABMCAINFO"), T("Reports the hardware device (MCA) information")},
      {QStringLiteral("_TABMCASETALL"), T("Reports ALL the hardware device settings")},
      {QStringLiteral("_TABMCASETBASIC"), T("Reports the hardware device basic settings")},
      {QStringLiteral("_TABMCASETADV"), T("Reports the hardware device advance settings")},
      {QStringLiteral("_TABMCASETGPIO"), T("Reports the hardware device GPIO settings and used functions")},
  };
  return rows;
}

}  // namespace

const QStringList& reportTemplateTagList() {
  // The lambda runs once, when the static is initialised. Group markers are kept in the list, so
  // an element such as "GROUP_NID" is a heading and not a tag to insert.
  static const QStringList list = [] {
    QStringList l;
    for (const TagRow& r : tagRows()) l << r.entry;
    return l;
  }();
  return list;
}

const QMap<QString, QString>& reportTagDescriptions() {
  static const QMap<QString, QString> table = [] {
    QMap<QString, QString> m;
    for (const TagRow& r : tagRows())
      if (!r.description.isEmpty()) m.insert(r.entry, r.description);
    return m;
  }();
  return table;
}

// Peak types are plain texts in the reports, not translated.
const QStringList& peakTypeNames() {
  static const QStringList list{QStringLiteral("Init"),     QStringLiteral("RoiManual"),
                                QStringLiteral("RoiAuto"),  QStringLiteral("UserManual"),
                                QStringLiteral("Library"),  QStringLiteral("PeakSearch"),
                                QStringLiteral("File"),     QStringLiteral("RoiManual")};
  return list;
}

// This list and the ones below have no keys. Where a choice is kept as an index, the order is its
// meaning (here 0 is "per peak" and 2 is "weighted nuclide"), so a new name belongs at the end.
const QStringList& reportingMethodNames() {
  static const QStringList list{T("per peak"), T("per nuclide"), T("weighted nuclide")};
  return list;
}

const QStringList& nuclideActivityMethodNames() {
  static const QStringList list{T("Simple activity"), T("Corrected activity"), T("Weighted activity")};
  return list;
}

const QStringList& activityWeightingNames() {
  static const QStringList list{T("by keylines"), T("by intensity")};
  return list;
}

// By index, 0 and 1 are the corrected and uncorrected centroid, 2 and 3 the parabolic and Gaussian
// approximations.
const QStringList& roiCentroidMethodNames() {
  static const QStringList list{T("Corrected centroid"), T("Uncorrected centroid"), T("Parabolic approximation"),
                                T("Gaussian approximation")};
  return list;
}

#undef T
