#include "boundedlm.h"

#include <algorithm>
#include <cmath>

namespace {

double clampTrial(double t, double lower, double upper) {
  t = std::max(t, 0.0);
  t = std::max(t, lower);
  return std::min(t, upper);
}

}  // namespace

void FitBoundedLevenbergMarquardt::resolveFree(const NRvector<double>& av, const NRvector<bool>& fixed,
                                               double lambda, const NRvector<double>& beta,
                                               NRvector<double>& proposal) {
  NRvector<int> freeIdx(ma, 0);
  int nf = 0;
  for (int l = 0; l < ma; ++l)
    if (!fixed[l]) freeIdx[nf++] = l;
  NRmatrix<double> m(nf, nf);
  NRmatrix<double> rhs(nf, 1);
  for (int i = 0; i < nf; ++i) {
    const int fi = freeIdx[i];
    for (int j = 0; j < nf; ++j) m[i][j] = alpha[fi][freeIdx[j]];
    m[i][i] = alpha[fi][fi] * (1.0 + lambda);
    double r = beta[fi];
    for (int c = 0; c < ma; ++c)
      if (fixed[c]) r -= alpha[fi][c] * (proposal[c] - av[c]);
    rhs[i][0] = r;
  }
  if (gaussj(m, rhs) != 0) return;  // keep the proposal as it was
  for (int i = 0; i < nf; ++i) proposal[freeIdx[i]] = av[freeIdx[i]] + rhs[i][0];
}

int FitBoundedLevenbergMarquardt::fit() {
  NRvector<double>& av = *a;
  const NRvector<double>& lo = *lower;
  const NRvector<double>& hi = *upper;
  if (lo.size() < ma || hi.size() < ma || av.size() < ma) throw -999;

  NRvector<bool> held(ma, false);
  NRvector<bool> fixed(ma, false);
  NRvector<double> proposal(ma, 0.0);
  auto curvatureAt = [&](const NRvector<double>& p, NRmatrix<double>& curv, NRvector<double>& grad,
                         double& chi) {
    if (curvature)
      curvature(p, curv, grad, chi);
    else
      LevenbergMarquardtCurvature(funcs, *x, *y, *sig, ndat, ma, nullptr, p, curv, grad, chi);
  };
  auto boundedStep = [&](const LevenbergMarquardtStep& s, NRvector<double>& atry) {
    // A parameter that sits on a bound which the gradient pushes it
    // against is held for this step; the others are solved without it.
    int nheld = 0;
    for (int l = 0; l < ma; ++l) {
      const double low = std::min(std::max(0.0, lo[l]), hi[l]);
      held[l] = (s.a[l] <= low && s.beta[l] <= 0.0) || (s.a[l] >= hi[l] && s.beta[l] >= 0.0);
      if (held[l]) ++nheld;
    }
    for (int l = 0; l < ma; ++l) proposal[l] = held[l] ? s.a[l] : s.a[l] + s.da[l];
    if (nheld > 0 && nheld < ma) resolveFree(s.a, held, s.lambda, s.beta, proposal);
    int nfixed = nheld;
    for (int l = 0; l < ma; ++l) {
      atry[l] = clampTrial(proposal[l], lo[l], hi[l]);
      fixed[l] = held[l] || atry[l] != proposal[l];
      if (!held[l] && fixed[l]) ++nfixed;
    }
    // A clamped parameter no longer moves as the step assumed; the others
    // are solved again with its move fixed, or the fit stalls at a bound
    // far from the best point inside the bounds.
    if (nfixed > nheld && nfixed < ma) {
      for (int l = 0; l < ma; ++l) proposal[l] = atry[l];
      resolveFree(s.a, fixed, s.lambda, s.beta, proposal);
      for (int l = 0; l < ma; ++l) atry[l] = clampTrial(proposal[l], lo[l], hi[l]);
    }
  };
  if (RunLevenbergMarquardt(av, ma, tol, alpha, covar, chisq, curvatureAt, boundedStep) != 0)
    return -25;
  covariance = covar;
  return 0;
}
