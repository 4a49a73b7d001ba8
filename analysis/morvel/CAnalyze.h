// The peak analysis of one spectrum: peak search (PS), peak limits (PL),
// peak regions (PO) and peak fit (PF). Every setting, list and result of
// the four steps lives in this one fixed-size object, so the steps talk to
// each other only through it and no step allocates memory on it.
//
// A new object does not write its lists (some 90 KB, most of a new
// document's cost): an entry of the found, manual and region lists is
// written by the step that counts it and read only below its count, and a
// fit slot (windows and results) is given its first values when an add or
// an area first reaches it. Only the flag lists start cleared.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "nrutil.h"

class CSpectrum;
class CCalEn;
class CCalFWHM;
class CBackground;

class CAnalyze {
 public:
  static constexpr int kListCapacity = 600;
  static constexpr int kWorkLength = 32768;

  CAnalyze();
  virtual ~CAnalyze();

  CAnalyze(const CAnalyze&) = delete;
  CAnalyze& operator=(const CAnalyze&) = delete;

  // An object for fits alone, set as `from` is for them: the same links
  // (borrowed), fit method, area width, seed and fit slots, with no fit
  // list and no background. A least-squares fit on it gives what the same
  // fit on `from` gives, and the two may fit at the same time on two
  // threads.
  void TakeFitSetup(const CAnalyze& from);

  // Links (borrowed). The getters only report whether a link is set; their
  // argument is not written.
  int SetSpectrum(CSpectrum* s);
  int SetEnergyCal(CCalEn* cal);
  int SetFWHMCal(CCalFWHM* cal);
  int SetPFBackground(CBackground* background);
  int GetSpectrum(CSpectrum* unused) const;
  int GetEnergyCal(CCalEn* unused) const;
  int GetFWHMCal(CCalFWHM* unused) const;
  int GetPFBackground(CBackground* unused) const;

  // Peak-search settings.
  int SetPSMethod(int m);
  int GetPSMethod(int* m) const;
  int SetPSBegin(int ch);
  int GetPSBegin(int* ch) const;
  int SetPSEnd(int ch);
  int GetPSEnd(int* ch) const;
  int SetPSSensitivity(double s);
  int GetPSSensitivity(double* s) const;
  int SetPSFilterWidth(int w);
  int GetPSFilterWidth(int* w) const;
  int SetPSFixShape(double fwhm);
  int GetPSFixShape(double* fwhm) const;
  int SetPSTrim(bool trim);
  int GetPSTrim(bool* trim) const;

  // Peak-limits settings.
  int SetPLMethod(int m);
  int GetPLMethod(int* m) const;
  int SetPLCentroid(int ch);
  int GetPLCentroid(int* ch) const;
  int SetPLBegin(int ch);
  int GetPLBegin(int* ch) const;
  int SetPLEnd(int ch);
  int GetPLEnd(int* ch) const;
  int SetPLFixCalib(bool fixed);
  int GetPLFixCalib(bool* fixed) const;
  int SetPLNSigma(double n);
  int GetPLNSigma(double* n) const;

  // Peak-region settings.
  int SetPOMethod(int m);
  int GetPOMethod(int* m) const;
  int SetPOChannels(int n);
  int GetPOChannels(int* n) const;
  int SetPOFactor(double f);
  int GetPOFactor(double* f) const;
  int SetPOAddFoundPeaks(bool add);
  int GetPOAddFoundPeaks(bool* add) const;

  // Peak-fit settings.
  int SetPFMethod(int m);
  int GetPFMethod(int* m) const;
  int SetPFFitLimits(int first, int last);
  int GetPFFitLimits(int* first, int* last) const;

  // Peak search; `end` is exclusive.
  int PS();
  int PS_Hypermet(int begin, int end, double sensitivity, double fixShape);
  int PS_TopHat(int begin, int end, double sensitivity, int width);
  int PS_ModTopHat(int begin, int end, double sensitivity, int width, bool trim);
  int PS_Mariscotti(int begin, int end, double sensitivity, int width);
  int PS_PhillipsMarlow(int begin, int end, double sensitivity, int width);
  int PS_Robertson(int begin, int end, double sensitivity, int width);
  int PS_Sterlinski(int begin, int end, double sensitivity, int width);
  static int PS_TrimPeak(int n, const int32_t* counts, int ch);
  // Merges the found candidates that lie closer than half a FWHM.
  void PS_MergeClose();

  // Found-peak list.
  int PS_ClearPeaks();
  int GetPSNrFound(int* n) const;
  int GetPSCentroid(int i, double* centroid) const;
  int GetPSCentroidUnc(int i, double* unc) const;
  int GetPSSignificance(int i, double* significance) const;
  int SetPSEnabled(int i, bool enabled);
  int GetPSEnabled(int i, bool* enabled) const;

  // Peak limits and the smoothing they share with the searches and fits.
  int PL();
  int PL_FWHM(int centroid, int begin, int end, double nSigma, int* left, int* right);
  int PL_2ndDiff(int centroid, int begin, int end, double nSigma, int* left, int* right);
  int PL_1st2ndDiff(int centroid, int begin, int end, int* left, int* right);
  int PL_VO(int centroid, int begin, int end, double widthSource, int* left, int* right);
  int CalcDifferentials(int unused);
  int SmoothSpectrum(const uint32_t* in, int n, int halfWidth, double* out);
  int SmoothSpectrum(const double* in, int n, int halfWidth, double* out);
  int SmoothSpectrum2(const uint32_t* in, int n, double* out);
  int SmoothSpectrum2(const double* in, int n, double* out);
  int GetFwhmFromX(double x, double* fwhm);
  // GetFwhmFromX at the channels first .. first + count - 1, in one call.
  int GetFwhmsAtChannels(int first, int count, double* fwhm);
  int GetPLResults(int* left, int* right) const;

  // Manual peaks and regions.
  int PO_AddManualPeak(double position);
  int PO_GetManualPeak(int i, double* position) const;
  int PO_DelManualPeak(int i);
  int PO_ClearManualPeaks();
  int PO_GetNrOfManualPeaks(int* n) const;
  int PO();
  int GetPONrRois(int* n) const;
  int GetPORoi(int i, int* left, int* right, int* firstPeak, int* peakNumber) const;
  int GetPORoiPeak(int i, double* position) const;

  // Fit list.
  int PF_AddPeak(double position, bool fitCentroid, bool fitFWHM);
  int PF_AddPeak(double position, bool fitCentroid, bool fitFWHM, double centroidWindow,
                 double fwhmWindow);
  int PF_GetPeak(int i, double* position, bool* fitCentroid, bool* fitFWHM) const;
  int PF_DelPeak(int i);
  int PF_ClearPeaks();
  int PF_GetNrPeaks(int* n) const;
  int GetPFNrOfPeaks(int* n) const;
  int SetPFFitFWHM(int i, bool fit);
  int GetPFFitFWHM(int i, bool* fit) const;
  int SetPFFitCentroid(int i, bool fit);
  int GetPFFitCentroid(int i, bool* fit) const;

  // Fit results.
  int GetPFChiSq(double* chi2) const;
  int GetPFRefused(bool* refused) const;
  // Whether the last fit gave fit entry i up because no fit with it
  // converged, where it fitted others (a long multiplet's piece).
  int GetPFUnconverged(int i, bool* unconverged) const;
  int GetPFFittedPars(int i, double* centroid, double* centroidUnc, double* height,
                      double* heightUnc, double* fwhm, double* fwhmUnc) const;
  int GetPFFittedGaussPars(int i, double* centroid, double* centroidUnc, double* height,
                           double* heightUnc, double* fwhm, double* fwhmUnc) const;
  // The skewed shape's location, height, FWHM and skewness as fitted.
  int GetPFFittedSkewGaussPars(int i, double* centroid, double* height, double* fwhm,
                               double* skew) const;
  // Centroid (mean) of the skewed shape of fit entry i and its uncertainty,
  // from its location, width and skewness and their covariance.
  void SkewedCentroid(int i, double* centroid, double* unc) const;

  // Peak fits and their evaluation.
  int PF();
  int PF_LM_GAUSS();
  int PF_LM_SKEWED_GAUSS();
  int PF_MH_GAUSS();
  int PF_POAGS_GAUSS();
  int PF_LMINT_GAUSS();
  bool checkFittingResults(NRvector<double> a);
  int CalculateFittedPeak(int method, double A, double w, double c, double alpha, double* out,
                          int n, int* len, bool accumulate);
  int GetPFFittedPeak(int i, double* out, int n, int* len);
  // The curve over the channels first..last alone: out[k] is channel
  // first + k, written for the channels *from..*to where the curve can be
  // other than zero (nowhere when *from > *to); the rest is left as it was.
  int CalculateFittedPeakRange(int method, double A, double w, double c, double alpha, int first,
                               int last, double* out, int* from, int* to);
  int GetPFFittedPeakRange(int i, int first, int last, double* out, int* from, int* to);
  int GetPFFittedMultiplet(double* out, int n, int* len);
  int GetPFFittedArea(int i, double nSigma, double* area, double* unc, bool useCovariance);
  int CalculateFittedArea2(int i, int method, double* area, double* unc, bool useCovariance);
  int CalculateFittedArea(int method, double A, double w, double c, double alpha, double nSigma,
                          double* area);
  int CalculateChiSq(const double* data, const double* model, int n, double* chi2);
  int CalculateChiSqReduced(double chi2, double* reduced);
  // Seeds the Markov-chain fit (method 2) so that it can be repeated;
  // without a seed each fit draws its seeds from the platform.
  int SetPFRandomSeed(uint64_t seed);
  int ClearPFRandomSeed();

  // Links (borrowed, never freed here).
  CSpectrum* spectrum;
  CCalEn* energyCal;
  CCalFWHM* fwhmCal;

  // The settings, counts and flags of the four steps come first, the lists
  // of values last: a new object writes the first in a page or two, and the
  // pages of the lists stay untouched until a step fills them.

  // Peak search.
  int psMethod;
  int psBegin;
  int psEnd;
  double psSensitivity;
  int psFilterWidth;
  double psFixShape;
  bool psTrim;
  int foundCount;
  bool foundEnabled[kListCapacity];

  // Peak limits.
  int plMethod;
  int plCentroid;
  int plBegin;
  int plEnd;
  bool plFixCalib;
  double plNSigma;
  int plLeft;
  int plRight;

  // Peak regions.
  int manualCount;
  bool poAddFoundPeaks;
  int poMethod;
  int poChannels;
  double poFactor;
  int roiPeakCount;
  int roiLastIndex;

  // Peak fit.
  int pfMethod;
  int pfFirst;
  int pfLast;
  int pfCount;
  int nPar;
  bool pfFitCentroid[kListCapacity];
  bool pfFitFWHM[kListCapacity];
  double fitChiSq;
  // The last fit converged and the result check refused it: its caller
  // tells that apart from a fit that never got so far.
  bool fitRefused = false;
  NRmatrix<double> fitCovariance;
  // A joined fit's covariance as its peaks' blocks of fitPeakBlockStride
  // squared values, one peak after another, fitCovariance being left
  // empty: it fits its peaks a piece at a time, and no covariance of two of
  // them is read. A region of hundreds of peaks had a matrix of megabytes
  // made, cleared and faulted in for them. Empty after any other fit.
  std::vector<double> fitPeakBlocks;
  int fitPeakBlockStride = 0;
  // A fit's covariance started as zeros: a matrix of n parameters, or (a
  // joined fit) the blocks of `peaks` peaks of `stride` parameters each.
  void startFitCovariance(int n);
  void startPeakBlocks(int peaks, int stride);
  // Parameters r and c of peak i in the blocks.
  double& peakBlock(int i, int r, int c) { return fitPeakBlocks[peakBlockAt(i, r, c)]; }
  // The covariance of parameters r and c (0 .. stride - 1) of fit entry i,
  // from whichever of the two the last fit kept; false where it kept none.
  bool peakCovariance(int i, int stride, int r, int c, double* out) const;
  CBackground* pfBackground;

 private:
  std::size_t peakBlockAt(int i, int r, int c) const {
    const std::size_t s = std::size_t(fitPeakBlockStride);
    return (std::size_t(i) * s + std::size_t(r)) * s + std::size_t(c);
  }

 public:
  // Gives fit slots below n, where not yet used, their first values:
  // windows 10 and 1, results 0. A slot keeps what was written to it after
  // that, through clears and refills of the list.
  void readyFitSlots(int n);

  // Work arrays of kWorkLength values, rewritten by every search and limits
  // run and 0 before the first. Until a step first writes them they point
  // into one read-only block of zeros that every object shares; the first
  // clearWork gives the object its own block, one that an object gone
  // before cleared and left (a few are kept), else one from calloc. A new
  // object thus neither writes nor faults in 768 KB that it may never use.
  // The first clearWork also takes a block of that size (from malloc, never
  // touched) and gives it back: glibc keeps freed heap memory for reuse only up to about
  // twice the largest block given back, and without it a process making
  // documents returns and faults in their memory again for each one.
 private:
  struct FreeWork {
    void operator()(double* p) const noexcept;
  };
  std::unique_ptr<double[], FreeWork> work_;
  bool workZeroed_ = false;
  // The work arrays hold zeros from this channel on.
  int workWritten_ = 0;

 public:
  double* diff1;
  double* diff2;
  double* filterSigma;

  // Zeroes the given work arrays as far as any step has written them, and
  // notes that the step about to run writes channels below n: a step on a
  // short spectrum clears what it and the steps before it used, not the
  // whole 32768 channels. It must come before a step writes, and a step
  // takes the array pointers only after it (they change at the first call).
  void clearWork(std::initializer_list<double*> arrays, int n);

  // Seed of the Markov-chain fit.
  bool pfSeeded = false;
  uint64_t pfSeed = 0;

 private:
  int fitSlotsReady_ = 0;
  bool isFitEntry(int i) const { return i >= 0 && i < pfCount; }

 public:
  // Peak search: the found peaks.
  double foundCentroid[kListCapacity];
  double foundCentroidUnc[kListCapacity];
  double foundSignificance[kListCapacity];
  int foundType[kListCapacity];

  // Peak regions: the manual peaks, the regions and their peaks.
  double manualPeaks[kListCapacity];
  double roiPeaks[kListCapacity];
  int roiLeft[kListCapacity];
  int roiRight[kListCapacity];
  int roiFirstPeak[kListCapacity];
  int roiPeakNumber[kListCapacity];

  // Peak fit: the peaks, their windows and the results.
  double pfPosition[kListCapacity];
  double pfCentroidWindow[kListCapacity];
  double pfFWHMWindow[kListCapacity];
  double fitHeight[kListCapacity];
  double fitHeightUnc[kListCapacity];
  double fitCentroid[kListCapacity];
  double fitCentroidUnc[kListCapacity];
  double fitFWHM[kListCapacity];
  double fitFWHMUnc[kListCapacity];
  double fitSkew[kListCapacity];
  double fitSkewUnc[kListCapacity];
  bool fitUnconverged[kListCapacity];
};

// The numerical code's one error signal: throws the int -999.
[[noreturn]] void ThrowNumericalFailure();
