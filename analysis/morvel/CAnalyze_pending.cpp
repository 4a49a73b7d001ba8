// Stand-in bodies that report their step's failure code; each is replaced
// when the search, limits, region or fit algorithm it belongs to arrives.
#include "CAnalyze.h"

namespace {
constexpr int kErrSearch = -14;
constexpr int kErrLimits = -16;
constexpr int kErrRegions = -13;
constexpr int kErrFit = -25;
constexpr int kErrResult = -13;
constexpr int kErrBadIndex = -14;
constexpr int kErrNullLink = -102;
}  // namespace

int CAnalyze::PS() { return kErrSearch; }
int CAnalyze::PS_Hypermet(int, int, double, double) { return kErrSearch; }
int CAnalyze::PS_TopHat(int, int, double, int) { return kErrSearch; }
int CAnalyze::PS_ModTopHat(int, int, double, int, bool) { return kErrSearch; }
int CAnalyze::PS_Mariscotti(int, int, double, int) { return kErrSearch; }
int CAnalyze::PS_PhillipsMarlow(int, int, double, int) { return kErrSearch; }
int CAnalyze::PS_Robertson(int, int, double, int) { return kErrSearch; }
int CAnalyze::PS_Sterlinski(int, int, double, int) { return kErrSearch; }
int CAnalyze::PS_TrimPeak(int, const int32_t*, int ch) { return ch; }

int CAnalyze::PL() { return kErrLimits; }
int CAnalyze::PL_FWHM(int, int, int, double, int*, int*) { return kErrLimits; }
int CAnalyze::PL_2ndDiff(int, int, int, double, int*, int*) { return kErrLimits; }
int CAnalyze::PL_1st2ndDiff(int, int, int, int*, int*) { return kErrLimits; }
int CAnalyze::PL_VO(int, int, int, double, int*, int*) { return kErrLimits; }
int CAnalyze::CalcDifferentials(int) { return 0; }
int CAnalyze::SmoothSpectrum(const uint32_t*, int, int, double*) { return 0; }
int CAnalyze::SmoothSpectrum(const double*, int, int, double*) { return 0; }
int CAnalyze::SmoothSpectrum2(const uint32_t*, int, double*) { return 0; }
int CAnalyze::SmoothSpectrum2(const double*, int, double*) { return 0; }

int CAnalyze::GetFwhmFromX(double x, double* fwhm) {
  if (x < 0.0) return kErrFit;
  if (!fwhm || !fwhmCal) return kErrNullLink;
  return kErrNullLink;
}

int CAnalyze::PO() { return kErrRegions; }

int CAnalyze::PF() { return kErrFit; }
int CAnalyze::PF_LM_GAUSS() { return kErrFit; }
int CAnalyze::PF_LM_SKEWED_GAUSS() { return kErrFit; }
int CAnalyze::PF_MH_GAUSS() { return kErrFit; }
int CAnalyze::PF_POAGS_GAUSS() { return kErrFit; }
int CAnalyze::PF_LMINT_GAUSS() { return kErrFit; }
bool CAnalyze::checkFittingResults(NRvector<double>) { return false; }

int CAnalyze::CalculateFittedPeak(int, double, double, double, double, double*, int, int*, bool) {
  return kErrResult;
}

int CAnalyze::GetPFFittedPeak(int i, double*, int, int*) {
  if (!isFitEntry(i)) return kErrBadIndex;
  return kErrResult;
}

int CAnalyze::GetPFFittedMultiplet(double*, int, int*) { return kErrResult; }

int CAnalyze::GetPFFittedArea(int i, double, double*, double*, bool) {
  if (!isFitEntry(i)) return kErrBadIndex;
  return kErrResult;
}

int CAnalyze::CalculateFittedArea2(int, int, double*, double*, bool) { return kErrResult; }
int CAnalyze::CalculateFittedArea(int, double, double, double, double, double, double*) {
  return kErrResult;
}
int CAnalyze::CalculateChiSq(const double*, const double*, int, double*) { return kErrResult; }
int CAnalyze::CalculateChiSqReduced(double, double*) { return kErrResult; }
