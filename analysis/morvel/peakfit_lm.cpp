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
#include "peakfit_joined.h"
#include "peakfit_lsq.h"
#include "peakfit_models.h"

namespace peakfit {

namespace {

constexpr double kSqrtPi = 1.7724538509055160273;
// Significance at which the skewnesses of a multiplet are kept.
constexpr double kSkewSignificance = 0.001;

}  // namespace

int SolveLeastSquares(const LeastSquaresProblem& p, LeastSquaresOutcome* out) {
  const Engine engine = p.engine;
  const int stride = StrideOf(engine);
  const int N = static_cast<int>(p.peaks.size());
  const int P = stride * N;
  // The data on the counts' own variances, where every fit starts.
  const RegionData counted = p.prepare(nullptr);
  RegionData d = counted;
  const int n = d.n;
  out->accepted = false;
  out->unusable = -1;
  out->reducedChi2 = 0.0;
  out->covariance.assign(P, P, 0.0);

  NRvector<double> a(P, 0.0);
  NRvector<bool> mask(P, true);
  NRvector<double> lower(P, 0.0), upper(P, 0.0);
  for (int i = 0; i < N; ++i) {
    const FitEntry& e = p.peaks[size_t(i)];
    const double w0 = e.startWidth;
    const int j = stride * i;
    // A start height of 0 would leave the centroid and width without a
    // gradient.
    a[j] = std::max(d.y[e.startIndex], 1.0);
    a[j + 1] = e.position;
    a[j + 2] = w0;
    if (engine == Engine::SkewedGauss) a[j + 3] = 0.0;
    mask[j + 1] = e.fitCentroid;
    mask[j + 2] = e.fitFwhm;
    lower[j] = 0.0;
    upper[j] = std::numeric_limits<double>::max();
    const double dC = e.centroidWindow;
    const double rW = e.fwhmWindow;
    lower[j + 1] = e.fitCentroid ? e.position - dC : e.position;
    upper[j + 1] = e.fitCentroid ? e.position + dC : e.position;
    lower[j + 2] = e.fitFwhm ? w0 * (1.0 - rW) : w0;
    upper[j + 2] = e.fitFwhm ? w0 * (1.0 + rW) : w0;
  }

  const ModelFunction model =
      engine == Engine::SkewedGauss ? ModelFunction(fgaussTail) : ModelFunction(fgauss);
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
      if (p.localCurvature)
        fit.curvature = [&](const NRvector<double>& q, NRmatrix<double>& curv,
                            NRvector<double>& grad, double& chi) {
          LocalPeakCurvature(stride, d.x, d.y, d.sig, n, P, nullptr, q, curv, grad, chi);
        };
      else if (engine != Engine::SkewedGauss)
        fit.curvature = [&](const NRvector<double>& q, NRmatrix<double>& curv,
                            NRvector<double>& grad, double& chi) {
          GaussCurvature(d.x, d.y, d.sig, n, P, nullptr, q, curv, grad, chi);
        };
      if (fit.fit() != 0) return kErrFit;
      *chi2 = fit.chisq;
      // Every parameter is fitted, also one held by equal bounds.
      if (engine == Engine::BoundedGauss) free = NRvector<bool>(P, true);
    } else if (p.localCurvature) {
      // FitLevenbergMarquardt's iteration on the local curvature; its
      // covariance is not used (FitCovariance makes the fit's own).
      int m = 0;
      for (int j = 0; j < P; ++j)
        if (free[j]) ++m;
      NRmatrix<double> alpha(P, P, 0.0), covar(P, P, 0.0);
      auto curvature = [&](const NRvector<double>& q, NRmatrix<double>& curv,
                           NRvector<double>& grad, double& chi) {
        LocalPeakCurvature(stride, d.x, d.y, d.sig, n, P, &free, q, curv, grad, chi);
      };
      auto step = [&](const LevenbergMarquardtStep& s, NRvector<double>& atry) {
        int r = 0;
        for (int l = 0; l < P; ++l)
          if (free[l]) atry[l] = s.a[l] + s.da[r++];
      };
      if (RunLevenbergMarquardt(a, m, 0.001, alpha, covar, *chi2, curvature, step, false) != 0)
        return kErrFit;
    } else {
      FitLevenbergMarquardt fit;
      load(fit);
      fit.ia = &free;
      if (engine != Engine::SkewedGauss)
        fit.curvature = [&](const NRvector<double>& q, NRmatrix<double>& curv,
                            NRvector<double>& grad, double& chi) {
          GaussCurvature(d.x, d.y, d.sig, n, P, &free, q, curv, grad, chi);
        };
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
  // A fit from `from` on the counts' own variances, then again on the
  // variances its model expects: variances taken from the counts weigh a
  // channel that came out low more than one that came out high, and so
  // pull the fit down.
  auto fitFrom = [&](const NRvector<double>& from, NRvector<bool>& free, bool bounded,
                     double* chi2) {
    a = from;
    d = counted;
    if (run(free, bounded, chi2) != 0) return kErrFit;
    const std::vector<double> expected = ExpectedCounts(d, model, a, P);
    d = p.prepare(&expected);
    return run(free, bounded, chi2);
  };
  // Stores the fit at a: chi-square, covariance and, when the check
  // accepts, the parameters. `fitted` counts the parameters the fit
  // determined, for its degrees of freedom.
  auto store = [&](const NRvector<bool>& free, double chi2, int fitted) {
    int dof = n - fitted;
    if (p.method == 2) --dof;
    if (dof < 1) dof = 1;
    const double reduced = chi2 / dof;
    out->reducedChi2 = reduced;
    std::vector<double> values;
    if (!FitCovariance(d, model, a, free, &out->covariance, nullptr, nullptr, &values))
      return kErrFit;
    // A chi-square above its degrees of freedom says the model explains
    // the data less well than counting statistics would: widen by it.
    // Below, the counting statistics stand.
    if (reduced > 1.0) {
      NRmatrix<double>& C = out->covariance;
      for (int r = 0; r < P; ++r)
        for (int c = 0; c < P; ++c) C[r][c] *= reduced;
    }
    out->unusable = FirstUnusablePeak(a, out->covariance, N, stride, p.first, p.last);
    if (out->unusable >= 0) return kErrFit;
    out->accepted = true;
    out->a = a;
    // The covariance's model at a where it gave it, the same values.
    if (values.size() != size_t(n)) ChiSquare(d, model, a, &values);
    out->residuals.resize(size_t(n));
    for (int k = 0; k < n; ++k) out->residuals[size_t(k)] = (d.y[k] - values[size_t(k)]) / d.sig[k];
    return 0;
  };
  auto attempt = [&](NRvector<bool> free, bool bounded) {
    double chi2 = 0.0;
    if (fitFrom(start, free, bounded, &chi2) != 0) return kErrFit;
    return store(free, chi2, P);
  };
  if (engine == Engine::SkewedGauss) {
    // Near alpha = 0 the skewed shape is, to first order, the Gaussian
    // moved by w alpha / sqrt(pi): location and skewness trade for each
    // other, and only the third moment (of order alpha^3) tells them
    // apart. A peak alone loses nothing by it: its mean and area stay
    // where they are wherever the fitted skewness lands, and its
    // skewness is fitted. In a multiplet a tail can stand in for part of
    // the neighbouring peak: a skewness fitted to the noise of symmetric
    // peaks moves area between them by several standard deviations that
    // the linearised covariance does not show. There, and where a
    // singlet's skewed fit would leave fewer than two degrees of
    // freedom, the skewnesses are kept only when the data call for them:
    // a likelihood-ratio test against alpha = 0, the drop in chi-square
    // taken as chi-square with one degree of freedom per skewness
    // (divided by the skewed fit's reduced chi-square where that exceeds
    // 1), at the 0.1 % level, since a false detection costs that much.
    // Otherwise the symmetric fit stands, its skewnesses held at 0. A
    // kept skewness enters the area and the centroid through the full
    // covariance.
    NRvector<bool> symmetric = mask;
    for (int i = 0; i < N; ++i) symmetric[stride * i + 3] = false;
    // Unbounded, or inside the bounded fit's windows (below) with the
    // skewnesses held there by equal bounds. Without a symmetric fit to
    // test against, the skewed fit from the start values is all there is.
    double chi2Symmetric = 0.0;
    auto fitSymmetric = [&](bool bounded) {
      if (fitFrom(start, symmetric, bounded, &chi2Symmetric) != 0) return kErrFit;
      // The skewnesses held at 0 are no fitted parameters.
      return store(symmetric, chi2Symmetric, P - N);
    };
    if (fitSymmetric(false) != 0 && fitSymmetric(true) != 0) return attempt(mask, false);
    const NRvector<double> aSymmetric = a;
    const RegionData dSymmetric = d;
    // On the same variances, so that the chi-squares compare. At the
    // symmetric optimum the gradient in alpha vanishes with that in the
    // location, so the skewed fit starts skewed either way, keeping the
    // symmetric fit's mean.
    double chi2Skewed = std::numeric_limits<double>::infinity();
    NRvector<double> aSkewed;
    for (double alpha0 : {-1.0, 1.0}) {
      a = aSymmetric;
      for (int i = 0; i < N; ++i) {
        const int j = stride * i;
        a[j + 3] = alpha0;
        if (mask[j + 1]) a[j + 1] -= a[j + 2] * alpha0 / std::sqrt(1.0 + alpha0 * alpha0) / kSqrtPi;
      }
      NRvector<bool> free = mask;
      double chi2 = 0.0;
      if (run(free, false, &chi2) == 0 && chi2 < chi2Skewed) {
        chi2Skewed = chi2;
        aSkewed = a;
      }
    }
    const double reduced = chi2Skewed / std::max(1, n - P);
    const double drop = (chi2Symmetric - chi2Skewed) / std::max(1.0, reduced);
    const bool alone = N == 1 && n - P >= 2;
    const bool keep = alone ? drop >= 0.0 : ChiSquareSurvival(drop, N) < kSkewSignificance;
    if (aSkewed.size() != P || !keep) return 0;  // the symmetric fit as stored
    a = aSkewed;
    const std::vector<double> expected = ExpectedCounts(d, model, a, P);
    d = p.prepare(&expected);
    NRvector<bool> free = mask;
    double chi2 = 0.0;
    if (run(free, false, &chi2) == 0 && store(free, chi2, P) == 0) return 0;
    // A skewed fit the check rejects leaves the symmetric one.
    a = aSymmetric;
    d = dSymmetric;
    return store(symmetric, chi2Symmetric, P - N);
  }
  if (engine == Engine::BoundedGauss) return attempt(mask, true);
  if (attempt(mask, false) == 0) return 0;
  // On a weak peak the chi-square is nearly flat far from the start, and
  // an unbounded step may carry the fit to a peak as wide as the spectrum
  // outside the region: the fit is repeated inside the windows of the
  // bounded fit (centroid within its window, width up to twice its start).
  return attempt(mask, true);
}

namespace {

int FitLeastSquares(CAnalyze& an, Engine engine) {
  if (!an.spectrum) return kErrNoSpectrum;
  if (!RegionInSpectrum(an)) return kErrFit;
  try {
    if (an.pfCount > kJoinedFitAbove) return FitJoined(an, engine);
    const int first = an.pfFirst;
    const int n = an.pfLast - first + 1;
    const int stride = StrideOf(engine);
    const int N = an.pfCount;
    const int P = stride * N;
    an.nPar = P;
    an.fitChiSq = 0.0;
    an.startFitCovariance(P);

    LeastSquaresProblem problem;
    problem.engine = engine;
    problem.method = an.pfMethod;
    problem.first = first;
    problem.last = an.pfLast;
    RegionContinuum continuum;
    problem.prepare = [&an, &continuum](const std::vector<double>* expected) {
      return PrepareRegion(an, expected, &continuum);
    };
    for (int i = 0; i < N; ++i) {
      ClearResults(an, i);
      FitEntry e;
      e.position = an.pfPosition[i];
      e.startIndex = RegionIndex(e.position, first, n);
      if (e.startIndex < 0) return kErrFit;
      e.startWidth = StartFwhm(an, e.position) / kFwhmPerWidth;
      e.fitCentroid = an.pfFitCentroid[i];
      e.fitFwhm = an.pfFitFWHM[i];
      e.centroidWindow = an.pfCentroidWindow[i];
      e.fwhmWindow = an.pfFWHMWindow[i];
      problem.peaks.push_back(e);
    }
    if (N > 0 && !RegionHasCounts(an)) return kErrFit;

    LeastSquaresOutcome outcome;
    const int rc = SolveLeastSquares(problem, &outcome);
    // What the last attempt stored stays stored, accepted or not.
    an.fitChiSq = outcome.reducedChi2;
    an.fitCovariance = outcome.covariance;
    // A fit that converged and that the check stopped at a peak was
    // refused; one with no such attempt never converged.
    if (rc != 0 || !outcome.accepted) {
      an.fitRefused = outcome.unusable >= 0;
      return kErrFit;
    }
    an.fitRefused = !an.checkFittingResults(outcome.a);
    return an.fitRefused ? kErrFit : 0;
  } catch (...) {
    return kErrFit;
  }
}

}  // namespace
}  // namespace peakfit

using peakfit::Engine;

int CAnalyze::PF() {
  fitRefused = false;
  fitPeakBlocks.clear();
  std::fill(fitUnconverged, fitUnconverged + pfCount, false);
  switch (pfMethod) {
    case 1: return PF_LM_SKEWED_GAUSS();
    case 2: return PF_MH_GAUSS();
    case 3: return PF_POAGS_GAUSS();
    case 10: return PF_LMINT_GAUSS();
    default: return PF_LM_GAUSS();
  }
}

int CAnalyze::PF_LM_GAUSS() { return peakfit::FitLeastSquares(*this, Engine::Gauss); }
int CAnalyze::PF_LM_SKEWED_GAUSS() { return peakfit::FitLeastSquares(*this, Engine::SkewedGauss); }
int CAnalyze::PF_LMINT_GAUSS() { return peakfit::FitLeastSquares(*this, Engine::BoundedGauss); }
