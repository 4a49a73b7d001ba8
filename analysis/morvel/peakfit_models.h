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
// One peak of fgauss at x (q: A, c, w): its value, and its three
// derivatives written to d.
inline double GaussPeak(double x, const double* q, double* d) {
  const double w = q[2];
  const double t = (x - q[1]) / w;
  const double e = std::exp(-t * t);
  d[0] = e;
  d[1] = 2.0 * q[0] * e * t / w;
  d[2] = 2.0 * q[0] * e * t * t / w;
  return q[0] * e;
}
// Past t^2 = 745.2 exp(-t^2) is 0, and a finite height times it adds a
// zero that leaves a sum as it is: a peak's term there can be passed over.
constexpr double kGaussTermVanishes = 750.0;
// The value of fgauss of np parameters, whole peaks, at x: GaussPeaks
// without the derivatives, the same value; a peak whose term vanishes is
// passed over instead of taking the exponential.
inline double GaussPeaksValue(double x, const double* a, int np) {
  double y = 0.0;
  for (int i = 0; i < np; i += 3) {
    const double t = (x - a[i + 1]) / a[i + 2];
    if (t * t > kGaussTermVanishes && std::isfinite(a[i])) continue;
    y += a[i] * std::exp(-t * t);
  }
  return y;
}
// fgauss of np parameters, whole peaks, on plain arrays: the same values in
// the same order, without the vector classes' checks.
inline double GaussPeaks(double x, const double* a, int np, double* dyda) {
  double y = 0.0;
  for (int i = 0; i < np; i += 3) y += GaussPeak(x, a + i, dyda + i);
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
// One peak of fgaussTail at x (q: A, c, w, alpha): its value, and its four
// derivatives written to d.
inline double GaussTailPeak(double x, const double* q, double* d) {
  constexpr double kTwoOverSqrtPi = 1.1283791670955125739;
  const double A = q[0], w = q[2], alpha = q[3];
  const double dx = x - q[1];
  const double t = dx / w;
  const double g = std::exp(-t * t);
  const double E = 1.0 + PeakErf(alpha * t);
  // g * (2/sqrt(pi)) exp(-z^2) in one exponential.
  const double gh = kTwoOverSqrtPi * std::exp(-(1.0 + alpha * alpha) * t * t);
  d[0] = g * E;
  d[1] = A * (2.0 * g * E * dx / (w * w) - gh * alpha / w);
  d[2] = A * (2.0 * g * E * dx * dx / (w * w * w) - gh * alpha * dx / (w * w));
  d[3] = A * gh * dx / w;
  return A * g * E;
}
