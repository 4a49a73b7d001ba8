// Levenberg-Marquardt fit in which every trial parameter is kept inside its
// own range and out of the negative numbers (peak areas, widths and
// positions are never negative). All parameters are fitted.
#pragma once

#include "fitmath.h"
#include "nrutil.h"

struct FitBoundedLevenbergMarquardt {
  double chisq = 0.0;
  NRmatrix<double> covariance;
  NRvector<double>* x = nullptr;
  NRvector<double>* y = nullptr;
  NRvector<double>* sig = nullptr;
  double tol = 0.001;
  ModelFunction funcs;
  NRvector<double>* a = nullptr;
  NRvector<double>* lower = nullptr;
  NRvector<double>* upper = nullptr;
  int ndat = 0;
  int ma = 0;
  NRmatrix<double> covar;
  NRmatrix<double> alpha;
  // When set, computes what LevenbergMarquardtCurvature would over all
  // parameters (a model whose terms are local can skip the vanishing ones).
  CurvatureFunction curvature;

  // 0 when converged, -25 for a singular step or no convergence in 1000
  // iterations. Each trial value t is clamped: max(t, 0), then max(t, lower),
  // then min(t, upper), so a negative lower bound acts as 0 and the upper
  // bound wins when the bounds cross.
  //
  // A parameter on a bound that the gradient pushes it against is held for
  // the step, and when some trial values had to be clamped the remaining
  // ones are solved again from the damped system with those moves fixed;
  // without either the fit stops at a bound short of the best bounded point.
  int fit();

 private:
  // Solves the damped system for the parameters not in `fixed`, whose moves
  // are proposal - av, and writes their unclamped values into `proposal`.
  void resolveFree(const NRvector<double>& av, const NRvector<bool>& fixed, double lambda,
                   const NRvector<double>& beta, NRvector<double>& proposal);
};
