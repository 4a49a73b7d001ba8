// Analysis records of the document. They cross the gx API by value, so
// their field order is fixed; what they define out of line is exported.
// Copies are deep; a moved-from record keeps empty texts and lists.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "HarlinExport.h"
#include "nrutil.h"

struct stDataHolder {
  double value = 0.0;
  double uncertainty = 0.0;
};

// Kind of a peak; any integer outside 0..7 becomes 3 (a peak set by hand).
enum peakType : int32_t {
  peakNone = 0,
  peakInRoiReplace = 1,
  peakAutoInRoi = 2,
  peakManual = 3,
  peakLibrary = 4,
  peakSearch = 5,
  peakInRoiKeep = 6,
  peakInRoi = 7,
};
HARLIN_EXPORT peakType peakTypeFromInt(int value);

struct stFitResults {
  stDataHolder centroid;
  stDataHolder energy;
  stDataHolder area;
  stDataHolder areaUncorrected;
  stDataHolder areaReference;
  stDataHolder fwhm;
  stDataHolder continuum;
  stDataHolder height;
  double spare = 0.0;
  std::vector<int> curveChannels;
  std::vector<double> curveValues;

  // The GXML reader loads a fit only when its centroid is positive.
  bool isPresent() const { return centroid.value > 0.0; }
  // A fit that gave an area with its uncertainty. A peak whose fit failed
  // keeps a record of its position alone, so that it is known to have none;
  // a fit whose uncertainty is more than ten times its area (a degenerate
  // multiplet, 211 +- 37489 counts) failed too, though its numbers are kept:
  // it says nothing of whether the peak is there.
  bool hasArea() const {
    return isPresent() && area.value > 0.0 && area.uncertainty > 0.0 &&
           area.uncertainty <= 10.0 * area.value;
  }
};

// One ROI's fit as the fit of a document's ROIs asks for it: its peaks in
// the order they are queued (with whether each may move and widen), its
// continuum, its channels, and the channels whose curves are read back.
struct stPFRequest {
  std::vector<double> positions;
  std::vector<bool> fitCentroid;
  std::vector<bool> fitFwhm;
  void* background = nullptr;
  int first = 0, last = 0;
  int curveFirst = 0, curveLast = -1;
};

// What that fit gave, as the fit's getters give it after the fit.
struct stPFPeakOutcome {
  // The fit's position, height, FWHM and area were read, all positive, and
  // so was its curve.
  bool usable = false;
  stFitResults results;  // centroid, height, fwhm and area
  int from = 0, to = -1;
  std::vector<double> curve;  // channels from..to
};
struct stPFOutcome {
  bool fitted = false;   // the fit ran and its check accepted it
  bool refused = false;  // it converged and the check refused it
  stDataHolder continuum;
  int peaks = 0;
  double chi2 = 0.0;
  // The queued positions a long multiplet's fit gave up unconverged.
  std::vector<double> unconverged;
  std::vector<stPFPeakOutcome> results;  // by queued peak, below `peaks`
};

struct HARLIN_EXPORT stNucLib {
  int radiationKey = 0;
  int radiationType = 0;
  stDataHolder energy;
  stDataHolder intensity;
  stDataHolder halfLife;
  QString halfLifeText;
  QString label;
  double lineScore = 0.0;
  double nuclideConfidence = 0.0;
  int matchedLines = 0;
  bool analytical = false;
  bool manual = false;
  double selfAbsorption = 1.0;
  double coincidenceSumming = 1.0;
  std::vector<int> extraCodes;

  stNucLib() = default;
  stNucLib(const stNucLib&) = default;
  stNucLib& operator=(const stNucLib&) = default;
  stNucLib(stNucLib&& other) noexcept;
  stNucLib& operator=(stNucLib&& other) noexcept;
  ~stNucLib() = default;

  bool operator==(const stNucLib& o) const {
    return radiationKey == o.radiationKey && radiationType == o.radiationType;
  }
  bool operator!=(const stNucLib& o) const { return !(*this == o); }
  // Ranks candidates: larger score times confidence first, then larger intensity.
  bool operator<(const stNucLib& o) const;
  double weight() const;
};

struct HARLIN_EXPORT stPeak {
  void* roiHandle = nullptr;
  int id = 0;
  int leftChannel = 0;
  int rightChannel = 0;
  int width = 0;
  stDataHolder centroid;
  stDataHolder searchPosition;
  double significance = 0.0;
  stFitResults fit;
  stNucLib library;
  std::vector<stNucLib> candidates;
  stDataHolder activity;
  stDataHolder mass;
  stDataHolder mda;
  peakType type = peakNone;
  QString label;
  bool fromManualRoi = false;
  bool multiplet = false;
  bool used = true;
  bool fitPosition = true;
  bool fitFwhm = true;
  bool identified = false;
  bool quantified = false;
  bool massComputed = false;
  bool mdaComputed = false;
  bool identificationInput = true;
  // Its last fit gave it up, in a ROI whose other peaks it fitted, because
  // no fit with it converged. Kept in memory only, until its results are
  // cleared.
  bool fitUnconverged = false;

  stPeak() = default;
  stPeak(const stPeak&) = default;
  stPeak& operator=(const stPeak&) = default;
  stPeak(stPeak&& other) noexcept;
  stPeak& operator=(stPeak&& other) noexcept;
  ~stPeak() = default;

  bool operator==(const stPeak& o) const { return id == o.id; }
  bool operator!=(const stPeak& o) const { return id != o.id; }
  bool operator<(const stPeak& o) const { return id < o.id; }
};

// The peak id of a centroid: truncation toward zero.
HARLIN_EXPORT int peakIdFromCentroid(double centroid);

struct HARLIN_EXPORT stARoi {
  void* roiHandle = nullptr;
  int id = 0;
  bool manual = false;
  bool fitted = false;
  double fitChi2 = 0.0;
  // The last fit converged and its results were refused. Kept in memory
  // only, and forgotten whenever the ROI or its peaks change.
  bool fitRefused = false;
  int roiType = 0;
  int backgroundMethod = 0;
  int averagedChannels = 0;
  QString label;
  void* backgroundHandle = nullptr;
  int leftChannel = 0;
  int rightChannel = 0;
  int maxChannel = 0;
  stDataHolder centroid;
  stDataHolder fwhm;
  stDataHolder fwhmPercent;
  stDataHolder fwtm;
  stDataHolder fwtmPercent;
  stDataHolder gaussRatio;
  int32_t integral = 0;
  int32_t maxCounts = 0;
  stDataHolder backgroundTotal;
  stDataHolder netArea;

  stARoi() = default;
  stARoi(const stARoi&) = default;
  stARoi& operator=(const stARoi&) = default;
  stARoi(stARoi&& other) noexcept;
  stARoi& operator=(stARoi&& other) noexcept;
  ~stARoi() = default;
};

struct HARLIN_EXPORT stCalibrationPoint {
  int peakId = 0;
  bool spareFlag = true;
  bool energyUse = false;
  stDataHolder channel;
  stDataHolder energy;
  double energyWeight = 1.0;
  bool fwhmUse = false;
  bool fwhmSecondFlag = false;
  stDataHolder fwhmChannels;
  stDataHolder fwhmEnergy;
  double fwhmWeight = 1.0;
  bool libraryAssigned = false;
  int libraryKey = 0;
  int radiationType = 0;
  QString label;
  QString fileName;
  stNucLib library;

  stCalibrationPoint() = default;
  stCalibrationPoint(const stCalibrationPoint&) = default;
  stCalibrationPoint& operator=(const stCalibrationPoint&) = default;
  stCalibrationPoint(stCalibrationPoint&& other) noexcept;
  stCalibrationPoint& operator=(stCalibrationPoint&& other) noexcept;
  ~stCalibrationPoint() = default;
};

struct stEfficiencyPoint {
  int spare = 0;
  bool include = false;
  stDataHolder energy;
  stDataHolder secondPair;
  stDataHolder efficiency;
  stDataHolder fittedEfficiency;
  double residual = 0.0;
  double residualUncertainty = 0.0;
  double weight = 0.0;
  QString label;
  QString fileName;
};

struct stEfficiency {
  static constexpr int kCoefficients = 10;

  int method = 0;
  int fitCurveModel = 0;
  int polyDegree = 0;
  int lowCurveDegree = 0;
  double crossover = 0.0;
  QString setupLabel;
  QString fileName;
  int detectorType = 0;
  QString detectorName;
  QString crystal;
  QString detectorSerial;
  int sampleType = 0;
  double sampleDensity = 0.0;
  double sampleDistance = 0.0;
  double chi2 = 0.0;
  stDataHolder r2;
  bool weightWithUncertainty = false;
  std::vector<stEfficiencyPoint> points;
  // Entries 0..4 the (upper) curve, 5..9 the second set.
  std::vector<stDataHolder> coefficients = std::vector<stDataHolder>(kCoefficients);
  NRmatrix<double> covariance;
  NRmatrix<double> covarianceLowCurve;
};

// No gamma spectrum was measured, nor a sample dated for one, before this
// year: a date before it is a damaged or a default one.
constexpr int kHarlinEarliestYear = 1900;

struct stActivitySettings {
  int method = 0;
  int weightingMethod = 0;
  int report = 0;
  int unit = 0;
  int normalisation = 0;
  int decimals = 0;
  bool atSampleDate = false;
  bool atMeasurementStart = false;
  bool thirdFlag = false;
};

struct stMDAISO11929 {
  int identity = 0;
  int radiationKey = 0;
  stDataHolder activity;
  stDataHolder mda;
  stDataHolder bestEstimate;
  double decisionThreshold = 0.0;
  double ciLower = 0.0;
  double ciUpper = 0.0;
  bool flag = false;
  int reportCode = 0;
  std::vector<int> warningCodes;
};

struct stNuclideLineResults {
  int peakId = -1;
  int radiationKey = 0;
  int radiationType = 0;
  bool analytical = false;
  bool keyLine = false;
  stDataHolder energy;
  stDataHolder intensity;
  stDataHolder halfLife;
  stDataHolder activity;
  stDataHolder mass;
  stDataHolder mda;
  stMDAISO11929 iso11929;
  std::vector<int> warningCodes;
};
