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
