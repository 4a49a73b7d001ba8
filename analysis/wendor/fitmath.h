// Shared numerical core of the calibrations and the peak fits: basis and
// model functions, Gauss-Jordan elimination, a linear least-squares fit and
// a Levenberg-Marquardt fit, both with a free-parameter mask.
//
// Index errors throw the int -999 (from the containers); nothing here
// catches it, the callers turn it into their own status code.
#pragma once

#include <vector>

#include <functional>

#include "nrutil.h"

// (1, x, x^2, ..., x^(n-1)); n below 1 throws -999.
NRvector<double> fPolynomialCalc(double x, int n);

// Efficiency model y = exp(sum a_k ln(x)^k, k = 0..9) with dy/da_k = y ln(x)^k.
// a or dyda shorter than 10 throws -999.
void fEffcalc(double x, const NRvector<double>& a, double& y, NRvector<double>& dyda);

// FWHM model y = a0 + a1 sqrt(x) + a2 x. a or dyda shorter than 3 throws -999.
void fFWHMcalc(double x, const NRvector<double>& a, double& y, NRvector<double>& dyda);

// Solves a X = b in place with full pivoting: a becomes its inverse, b the
// solutions (b may have no columns). Returns 0, or -25 for a singular a.
int gaussj(NRmatrix<double>& a, NRmatrix<double>& b);

// Zeroes the rows and columns of held parameters and moves the free block
// (top-left mfit x mfit, free parameters in order) to the parameters' own
// indices of the ma x ma matrix.
void SpreadCovariance(NRmatrix<double>& m, const NRvector<bool>& ia, int ma, int mfit);

// One Levenberg-Marquardt solve over the first m parameters: covar becomes
// the inverse of alpha with its diagonal raised by (1 + lambda) and da the
// step for the gradient beta. work (m x m) and step (m x 1) are scratch.
// -25 when the damped matrix is singular.
int SolveDampedStep(const NRmatrix<double>& alpha, const NRvector<double>& beta, double lambda, int m,
                    NRmatrix<double>& covar, NRvector<double>& da, NRmatrix<double>& work,
                    NRmatrix<double>& step);

// The step of SolveDampedStep without the inverse, by a Cholesky solve of
// the damped matrix (work, m x m, is scratch): a sixth of the inversion's
// cost. False, da undefined, where the damped matrix is not positive
// definite; the inversion then decides.
bool SolveDampedStepOnly(const NRmatrix<double>& alpha, const NRvector<double>& beta, double lambda,
                         int m, NRvector<double>& da, NRmatrix<double>& work);

using BasisFunction = std::function<NRvector<double>(double x, int n)>;
using ModelFunction =
    std::function<void(double x, const NRvector<double>& a, double& y, NRvector<double>& dyda)>;

// Curvature (lower triangle mirrored), gradient and chi-square of the points
// at the ma parameters p, over those a mask marks as free (all of them
// without a mask), in their order.
void LevenbergMarquardtCurvature(const ModelFunction& funcs, const NRvector<double>& x,
                                  const NRvector<double>& y, const NRvector<double>& sig, int ndat,
                                  int ma, const NRvector<bool>* mask, const NRvector<double>& p,
                                  NRmatrix<double>& curv, NRvector<double>& grad, double& chisq);
// The start of such sums: the free parameters' places in order, every size
// checked once (throws -999), and the sums set to 0.
std::vector<int> StartCurvature(const NRvector<double>& x, const NRvector<double>& y,
                                const NRvector<double>& sig, int ndat, int ma,
                                const NRvector<bool>* mask, NRmatrix<double>& curv,
                                NRvector<double>& grad, double& chisq);

// What a Levenberg-Marquardt step is made from: the accepted parameters, the
// curvature and gradient there, the damped step and its damping factor.
struct LevenbergMarquardtStep {
  const NRvector<double>& a;
  const NRmatrix<double>& alpha;
  const NRvector<double>& beta;
  const NRvector<double>& da;
  double lambda;
};
using CurvatureFunction = std::function<void(const NRvector<double>& p, NRmatrix<double>& curv,
                                             NRvector<double>& grad, double& chisq)>;
using TrialFunction = std::function<void(const LevenbergMarquardtStep& step, NRvector<double>& atry)>;

// The iteration of both Levenberg-Marquardt fits over their m fitted
// parameters: at most 1000 damped steps, the damping starting at 0.001,
// divided by 10 after an accepted step and multiplied by 10 after a rejected
// one, and after the fourth chi-square change below max(tol, tol chi2) one
// more step with no damping. `trial` makes the trial parameters of a step.
// 0 on convergence, with covar the inverse curvature of that last step
// (unless the caller needs no covariance: covar is then scratch) and a the
// accepted parameters; -25 for a singular system or no convergence.
int RunLevenbergMarquardt(NRvector<double>& a, int m, double tol, NRmatrix<double>& alpha,
                          NRmatrix<double>& covar, double& chisq,
                          const CurvatureFunction& curvature, const TrialFunction& trial,
                          bool withCovariance = true);

// Linear least squares on ma basis functions. The caller fills every field
// (covar sized ma x ma) and calls fit(); fitted values go back into *a.
struct FitLinearLeastSquares {
  double chisq = 0.0;
  NRmatrix<double> covariance;
  int ndat = 0;
  int ma = 0;
  NRvector<double>* x = nullptr;
  NRvector<double>* y = nullptr;
  NRvector<double>* sig = nullptr;
  NRvector<bool>* ia = nullptr;
  NRvector<double>* a = nullptr;
  BasisFunction funcs;
  NRmatrix<double> covar;

  // 0, or -25 (no free parameter, singular normal equations).
  int fit();
};

// Levenberg-Marquardt fit of a non-linear model. The caller fills every
// field (covar and alpha sized ma x ma) and calls fit().
struct FitLevenbergMarquardt {
  double chisq = 0.0;
  NRmatrix<double> covariance;
  NRvector<double>* x = nullptr;
  NRvector<double>* y = nullptr;
  NRvector<double>* sig = nullptr;
  double tol = 0.001;
  ModelFunction funcs;
  NRvector<bool>* ia = nullptr;
  NRvector<double>* a = nullptr;
  int ndat = 0;
  int ma = 0;
  int mfit = 0;
  NRmatrix<double> covar;
  NRmatrix<double> alpha;
  // When set, computes what LevenbergMarquardtCurvature would of funcs over
  // the parameters ia leaves free (a model known to the caller can be
  // worked out in place, without a call per point).
  CurvatureFunction curvature;

  ~FitLevenbergMarquardt();

  // 0 when converged, -25 for a singular step or no convergence in 1000 iterations.
  int fit();
  void covsrt(NRmatrix<double>& m);
};
