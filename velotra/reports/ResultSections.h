// The result sections of the document report. Each builder reads one
// document through the gx API and returns its section as HTML; the view
// (TovrinSplitWidget) forwards its members of the same names to them, and the
// report assembly inserts the text where the section's tag stands.
//
// Texts are translated in the "TovrinSplitWidget" context. Every text that
// comes from a document (labels, IDs, file names, the document path) is
// escaped, so a file cannot bring markup or script into the report.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

#include "ProgramTables.h"

class CGrapher;
class CNuclideResults;

namespace reports {

class LaterPictures;

// What a builder needs of the view.
struct ReportContext {
  void* document = nullptr;  // borrowed; null: every section is empty
  double k = 1.0;            // coverage factor of printed uncertainties
  QString documentPath;      // the view's path of its document
  // True while the document is handed to the fitting thread: its lists
  // change under a reader then, so every builder returns an empty text.
  std::function<bool()> busy;
  // Where the quantification's nuclide results come from; unset: the
  // document (gxDOCQuantifyGetNumber, gxDOCQuantifyGetNuclideResult).
  std::function<int(void*, int*)> quantifyCount;
  std::function<int(void*, int, CNuclideResults*)> quantifyResult;

  // What the page's own sections read of the view.
  stUserData user;               // the signed-in user
  CGrapher* grapher = nullptr;   // the spectrum plot's; null: no plot image
  // Where the page's spectrum picture is left to be drawn later; null:
  // drawn at once.
  LaterPictures* laterPictures = nullptr;
  bool silentRun = false;        // the view runs without a window
  bool deviceConnected = false;  // the view holds a device
  // The clock of date headers; unset: the current time.
  std::function<QDateTime()> clock;
};

// Display names of the analysis methods, by the code the document stores.
QString peakSearchMethodName(int code);
QString roiMarkingMethodName(int code);
QString backgroundScopeName(int code);
QString backgroundMethodName(int code);
QString peakFitMethodName(int code);

// The coverage factor k(beta) of the ISO 11929 "Report as" values: the
// (1 - beta/100) quantile of the standard normal distribution, from the
// approximation of the inverse complementary error function with two Newton
// steps; +-100*sqrt(2) at and beyond the ends.
double iso11929CoverageFactor(double betaPercent);

QString reportBackgroundModel(const ReportContext& c);
QString reportRadiationLines(const ReportContext& c);

QString reportEnergyCalibration(const ReportContext& c);
QString reportFwhmCalibration(const ReportContext& c);
QString reportEnergyFwhmCalibration(const ReportContext& c);
QString reportEfficiencyCalibration(const ReportContext& c);
QString reportAllCalibrations(const ReportContext& c);

QString reportRoisAll(const ReportContext& c);
QString reportRoisAuto(const ReportContext& c);
QString reportRoisManual(const ReportContext& c);
QString reportPeakSearchMarking(const ReportContext& c);
QString reportRoiCentroids(const ReportContext& c);

QString reportManualPeaks(const ReportContext& c);
QString reportPeakResults(const ReportContext& c, bool withTitle);
QString reportPeakSearch(const ReportContext& c);

QString reportPeakFit(const ReportContext& c, bool showUncertainties, bool referenceCorrection);

// variant: 0 every peak, -1 not identified, 1 identified, 2 extended (the
// peak/library shift in place of the candidates); others as 0.
QString reportNuclideIdentification(const ReportContext& c, int variant);

QString reportQuantification(const ReportContext& c, int externalLibrary);
QString reportIso11929(const ReportContext& c, int withReportSettings, int externalLibrary);
QString reportActivityShort(const ReportContext& c, int externalLibrary, int compact);
QString reportPurity(const ReportContext& c, const QString& nuclide);

}  // namespace reports
