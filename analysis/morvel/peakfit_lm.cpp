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
    RegionData d = PrepareRegion(an);
    const int first = an.pfFirst;
    const int n = d.n;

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
      // A start height of 0 would leave the centroid and width without a
      // gradient.
      a[j] = std::max(d.y[k], 1.0);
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

    if (N > 0 && !RegionHasCounts(an)) return kErrFit;
    const ModelFunction model = engine == Engine::SkewedGauss ? ModelFunction(fgaussTail)
                                                              : ModelFunction(fgauss);
    const NRvector<double> start = a;
    // The fields both engines share.
    auto load = [&](auto& fit) {
      fit.x = &d.x;
      fit.y = &d.y;
      fit.sig = &d.sig;
      fit.tol = 0.001;
      fit.funcs = model;
      fit.a = &a;
      fit.ndat = n;
      fit.ma = P;
      fit.covar.assign(P, P, 0.0);
      fit.alpha.assign(P, P, 0.0);
    };
    // One engine run from the current parameters on the current data; the
    // model depends on the width only through (x - c) / w, so a fit may end
    // on the mirror image with w < 0 (and the skewness reversed): the same
    // curve, taken with its positive width.
    auto run = [&](NRvector<bool>& free, bool bounded, double* chi2) {
      if (bounded) {
        FitBoundedLevenbergMarquardt fit;
        load(fit);
        fit.lower = &lower;
        fit.upper = &upper;
        if (fit.fit() != 0) return kErrFit;
        *chi2 = fit.chisq;
        // Every parameter is fitted, also one held by equal bounds.
        if (engine == Engine::BoundedGauss) free = NRvector<bool>(P, true);
      } else {
        FitLevenbergMarquardt fit;
        load(fit);
        fit.ia = &free;
        if (fit.fit() != 0) return kErrFit;
        *chi2 = fit.chisq;
      }
      for (int i = 0; i < N; ++i) {
        const int j = stride * i;
        if (a[j + 2] < 0.0) {
          a[j + 2] = -a[j + 2];
          if (stride == 4) a[j + 3] = -a[j + 3];
        }
      }
      return 0;
    };
    auto attempt = [&](NRvector<bool> free, bool bounded) {
      a = start;
      d = PrepareRegion(an);
      double chi2 = 0.0;
      if (run(free, bounded, &chi2) != 0) return kErrFit;
      // Variances taken from the counts weigh a channel that came out low
      // more than one that came out high, and so pull the fit down: it is
      // repeated with the variances the fitted model expects.
      const std::vector<double> expected = ExpectedCounts(d, model, a, P);
      d = PrepareRegion(an, &expected);
      if (run(free, bounded, &chi2) != 0) return kErrFit;

      int dof = n - P;
      if (an.pfMethod == 2) --dof;
      if (dof < 1) dof = 1;
      const double reduced = chi2 / dof;
      an.fitChiSq = reduced;
      if (!FitCovariance(d, model, a, free, &an.fitCovariance, nullptr)) return kErrFit;
      // A chi-square above its degrees of freedom says the model explains
      // the data less well than counting statistics would: widen by it.
      // Below, the counting statistics stand.
      if (reduced > 1.0) {
        NRmatrix<double>& C = an.fitCovariance;
        for (int r = 0; r < P; ++r)
          for (int c = 0; c < P; ++c) C[r][c] *= reduced;
      }
      return an.checkFittingResults(a) ? 0 : kErrFit;
    };
    if (engine == Engine::BoundedGauss) return attempt(mask, true);
    if (attempt(mask, false) == 0) return 0;
    // A peak whose skewness the counts do not settle runs off to a steep
    // half-Gaussian or no convergence: fitted as the symmetric shape, its
    // skewness held at 0.
    if (engine == Engine::SkewedGauss) {
      for (int i = 0; i < N; ++i) mask[stride * i + 3] = false;
      if (attempt(mask, false) == 0) return 0;
    }
    // On a weak peak the chi-square is nearly flat far from the start, and
    // an unbounded step may carry the fit to a peak as wide as the spectrum
    // outside the region: the fit is repeated inside the windows of the
    // bounded fit (centroid within its window, width up to twice its start;
    // a skewness, held at 0, by equal bounds).
    return attempt(mask, true);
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
