#include "boundedlm.h"

#include <algorithm>
#include <cmath>

namespace {

// Curvature (lower triangle, then mirrored), gradient and chi-square at p.
void curvature(const FitBoundedLevenbergMarquardt& f, const NRvector<double>& p, NRmatrix<double>& curv,
               NRvector<double>& grad, double& chisq, NRvector<double>& dyda) {
  const int ma = f.ma;
  for (int j = 0; j < ma; ++j) {
    for (int k = 0; k <= j; ++k) curv[j][k] = 0.0;
    grad[j] = 0.0;
  }
  chisq = 0.0;
  for (int i = 0; i < f.ndat; ++i) {
    double ymod = 0.0;
    f.funcs((*f.x)[i], p, ymod, dyda);
    const double s = (*f.sig)[i];
    const double w = 1.0 / (s * s);
    const double dy = (*f.y)[i] - ymod;
    for (int l = 0; l < ma; ++l) {
      const double wt = dyda[l] * w;
      for (int m = 0; m <= l; ++m) curv[l][m] += wt * dyda[m];
      grad[l] += dy * wt;
    }
    chisq += dy * dy * w;
  }
  for (int j = 1; j < ma; ++j)
    for (int k = 0; k < j; ++k) curv[k][j] = curv[j][k];
}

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
  constexpr int kMaxIterations = 1000;
  constexpr int kHits = 4;
  NRvector<double>& av = *a;
  const NRvector<double>& lo = *lower;
  const NRvector<double>& hi = *upper;
  if (lo.size() < ma || hi.size() < ma || av.size() < ma) throw -999;

  NRvector<double> dyda(ma, 0.0);
  NRvector<double> beta(ma, 0.0);
  NRvector<double> da(ma, 0.0);
  curvature(*this, av, alpha, beta, chisq, dyda);

  NRvector<double> atry(av);
  double oldChisq = chisq;
  int done = 0;
  double lambda = 0.001;
  NRmatrix<double> work(ma, ma);
  NRmatrix<double> step(ma, 1);
  NRvector<bool> held(ma, false);
  NRvector<bool> fixed(ma, false);
  NRvector<double> proposal(ma, 0.0);

  for (int iter = 0; iter < kMaxIterations; ++iter) {
    if (done == kHits) lambda = 0.0;
    if (SolveDampedStep(alpha, beta, lambda, ma, covar, da, work, step) != 0) return -25;
    if (done == kHits) {
      covariance = covar;
      return 0;
    }

    // A parameter that sits on a bound which the gradient pushes it
    // against is held for this step; the others are solved without it.
    int nheld = 0;
    for (int l = 0; l < ma; ++l) {
      const double low = std::min(std::max(0.0, lo[l]), hi[l]);
      held[l] = (av[l] <= low && beta[l] <= 0.0) || (av[l] >= hi[l] && beta[l] >= 0.0);
      if (held[l]) ++nheld;
    }
    for (int l = 0; l < ma; ++l) proposal[l] = held[l] ? av[l] : av[l] + da[l];
    if (nheld > 0 && nheld < ma) resolveFree(av, held, lambda, beta, proposal);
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
      resolveFree(av, fixed, lambda, beta, proposal);
      for (int l = 0; l < ma; ++l) atry[l] = clampTrial(proposal[l], lo[l], hi[l]);
    }

    curvature(*this, atry, covar, da, chisq, dyda);
    if (std::fabs(chisq - oldChisq) < std::fmax(tol, tol * chisq)) ++done;

    if (chisq < oldChisq) {
      lambda *= 0.1;
      oldChisq = chisq;
      for (int j = 0; j < ma; ++j) {
        for (int k = 0; k < ma; ++k) alpha[j][k] = covar[j][k];
        beta[j] = da[j];
      }
      for (int l = 0; l < ma; ++l) av[l] = atry[l];
    } else {
      lambda *= 10.0;
      chisq = oldChisq;
    }
  }
  return -25;
}
