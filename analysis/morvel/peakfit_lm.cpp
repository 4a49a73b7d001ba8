// Dispatcher and the least-squares peak fits: Gaussians (method 0 and every
// number without a driver of its own), skewed Gaussians (method 1) and
// Gaussians inside parameter intervals (method 10).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "CAnalyze.h"
#include "CSpectrum.h"
#include "boundedlm.h"
#include "fitmath.h"
#include "peakfit_common.h"
#include "peakfit_models.h"

using namespace peakfit;

namespace {

enum class Engine { Gauss, SkewedGauss, BoundedGauss };

int FitLeastSquares(CAnalyze& an, Engine engine) {
  if (!an.spectrum) return kErrNoSpectrum;
  if (!RegionInSpectrum(an)) return kErrFit;
  try {
    const std::vector<double> bg = LoadBackground(an);
    const int first = an.pfFirst;
    const int last = an.pfLast;
    const int n = last - first + 1;
    const uint32_t* counts = an.spectrum->counts;
    NRvector<double> x(n), y(n), sig(n);
    for (int k = 0; k < n; ++k) {
      const int ch = first + k;
      const double B = bg[ch];
      double v = counts[ch];
      // Low counts get their variance from the neighbours too, so that a
      // low channel does not pull the fit down by its own small variance.
      if (k > 0 && k < last - first && counts[ch] < 100) {
        const uint64_t sum = uint64_t{counts[ch - 1]} + 2u * uint64_t{counts[ch]} + counts[ch + 1];
        v = sum / 4.0;
      }
      x[k] = ch;
      y[k] = counts[ch] - B;
      sig[k] = std::sqrt(v + B);
      if (y[k] < 0.0) y[k] = 0.0;
      if (sig[k] == 0.0) sig[k] = 1.0;
    }

    const int stride = engine == Engine::SkewedGauss ? 4 : 3;
    const int N = an.pfCount;
    const int P = stride * N;
    an.nPar = P;
    an.fitChiSq = 0.0;
    an.fitCovariance.assign(P, P, 0.0);
    NRvector<double> a(P, 0.0);
    NRvector<bool> mask(P, true);
    NRvector<double> lower(P, 0.0), upper(P, 0.0);

    for (int i = 0; i < N; ++i) {
      ClearResults(an, i);
      const double p = an.pfPosition[i];
      const int k = RegionIndex(p, first, n);
      if (k < 0) return kErrFit;
      const double w0 = StartFwhm(an, p) / kFwhmPerWidth;
      const int j = stride * i;
      a[j] = y[k];
      a[j + 1] = p;
      a[j + 2] = w0;
      if (engine == Engine::SkewedGauss) a[j + 3] = 0.0;
      mask[j + 1] = an.pfFitCentroid[i];
      mask[j + 2] = an.pfFitFWHM[i];
      lower[j] = 0.0;
      upper[j] = std::numeric_limits<double>::max();
      const double dC = an.pfCentroidWindow[i];
      const double rW = an.pfFWHMWindow[i];
      lower[j + 1] = an.pfFitCentroid[i] ? p - dC : p;
      upper[j + 1] = an.pfFitCentroid[i] ? p + dC : p;
      lower[j + 2] = an.pfFitFWHM[i] ? w0 * (1.0 - rW) : w0;
      upper[j + 2] = an.pfFitFWHM[i] ? w0 * (1.0 + rW) : w0;
    }

    double chi2 = 0.0;
    int status = 0;
    if (engine == Engine::BoundedGauss) {
      FitBoundedLevenbergMarquardt fit;
      fit.x = &x;
      fit.y = &y;
      fit.sig = &sig;
      fit.tol = 0.001;
      fit.funcs = fgauss;
      fit.a = &a;
      fit.lower = &lower;
      fit.upper = &upper;
      fit.ndat = n;
      fit.ma = P;
      fit.covar.assign(P, P, 0.0);
      fit.alpha.assign(P, P, 0.0);
      status = fit.fit();
      if (status != 0) return kErrFit;
      chi2 = fit.chisq;
      an.fitCovariance = fit.covariance;
    } else {
      FitLevenbergMarquardt fit;
      fit.x = &x;
      fit.y = &y;
      fit.sig = &sig;
      fit.tol = 0.001;
      if (engine == Engine::SkewedGauss)
        fit.funcs = fgaussTail;
      else
        fit.funcs = fgauss;
      fit.ia = &mask;
      fit.a = &a;
      fit.ndat = n;
      fit.ma = P;
      fit.covar.assign(P, P, 0.0);
      fit.alpha.assign(P, P, 0.0);
      status = fit.fit();
      if (status != 0) return kErrFit;
      chi2 = fit.chisq;
      an.fitCovariance = fit.covariance;
    }

    int dof = n - P;
    if (an.pfMethod == 2) --dof;
    if (dof < 1) dof = 1;
    const double reduced = chi2 / dof;
    an.fitChiSq = reduced;
    NRmatrix<double>& C = an.fitCovariance;
    const int m = std::min({P, C.nrows(), C.ncols()});
    for (int r = 0; r < m; ++r)
      for (int c = 0; c < m; ++c) C[r][c] *= reduced;
    return an.checkFittingResults(a) ? 0 : kErrFit;
  } catch (...) {
    return kErrFit;
  }
}

}  // namespace

int CAnalyze::PF() {
  switch (pfMethod) {
    case 1:
      return PF_LM_SKEWED_GAUSS();
    case 2:
      return PF_MH_GAUSS();
    case 3:
      return PF_POAGS_GAUSS();
    case 10:
      return PF_LMINT_GAUSS();
    default:
      return PF_LM_GAUSS();
  }
}

int CAnalyze::PF_LM_GAUSS() { return FitLeastSquares(*this, Engine::Gauss); }
int CAnalyze::PF_LM_SKEWED_GAUSS() { return FitLeastSquares(*this, Engine::SkewedGauss); }
int CAnalyze::PF_LMINT_GAUSS() { return FitLeastSquares(*this, Engine::BoundedGauss); }
