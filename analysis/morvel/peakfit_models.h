// Peak models shared by the least-squares fits: A exp(-((x - c)/w)^2) per
// peak (stride 3: A, c, w) and the skewed form A exp(-t^2) (1 + erf(alpha t))
// (stride 4: A, c, w, alpha). Parameter vectors that do not hold whole
// peaks make the vector classes throw -999.
#pragma once

#include <cmath>

#include "fitmath.h"
#include "nrutil.h"

// FWHM = kFwhmPerWidth * w for the least-squares models, and
// FWHM = kFwhmPerSigma * sigma for the Markov-chain fit.
constexpr double kFwhmPerWidth = 1.66510922232;
constexpr double kFwhmPerSigma = 2.35482004503;

// Abramowitz and Stegun 7.1.26; z = 0 counts as positive.
double PeakErf(double z);

void fgauss(double x, const NRvector<double>& a, double& y, NRvector<double>& dyda);
// fgauss of np parameters, whole peaks, on plain arrays: the same values in
// the same order, without the vector classes' checks.
inline double GaussPeaks(double x, const double* a, int np, double* dyda) {
  double y = 0.0;
  for (int i = 0; i < np; i += 3) {
    const double w = a[i + 2];
    const double t = (x - a[i + 1]) / w;
    const double e = std::exp(-t * t);
    y += a[i] * e;
    dyda[i] = e;
    dyda[i + 1] = 2.0 * a[i] * e * t / w;
    dyda[i + 2] = 2.0 * a[i] * e * t * t / w;
  }
  return y;
}
// Whether a model is fgauss itself, which can be worked out in place for
// parameters of whole peaks.
bool IsGaussModel(const ModelFunction& model);
// LevenbergMarquardtCurvature of fgauss, the model worked out in place: the
// same values in the same order, without a call per point and peak.
void GaussCurvature(const NRvector<double>& x, const NRvector<double>& y,
                    const NRvector<double>& sig, int ndat, int ma, const NRvector<bool>* mask,
                    const NRvector<double>& p, NRmatrix<double>& curv, NRvector<double>& grad,
                    double& chisq);
// The derivatives use the exact derivative of erf while erf itself is the
// approximation above, so they differ from the model's own slope by up to
// the approximation's error.
void fgaussTail(double x, const NRvector<double>& a, double& y, NRvector<double>& dyda);
