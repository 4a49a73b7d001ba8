// Stand-in bodies that report their step's failure code; each is replaced
// when the fit algorithm it belongs to arrives.
#include "CAnalyze.h"

namespace {
// FitBoundedLevenbergMarquardt::fit returns the same -25 for a singular step or for no
// convergence, so the number alone does not tell a caller which of these it met.
constexpr int kErrFit = -25;
constexpr int kErrResult = -13;
constexpr int kErrBadIndex = -14;
}  // namespace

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

// The index is judged first, so a bad i gives -14 and an accepted one -13; on both paths the
// buffer and the length stay as the caller left them.
int CAnalyze::GetPFFittedPeak(int i, double*, int, int*) {
  if (!isFitEntry(i)) return kErrBadIndex;
  return kErrResult;
}

int CAnalyze::GetPFFittedMultiplet(double*, int, int*) { return kErrResult; }

// Area and uncertainty are written on neither path, so a caller has to test the status before it
// reads them.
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
