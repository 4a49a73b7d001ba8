// Peak models shared by the least-squares fits: A exp(-((x - c)/w)^2) per
// peak (stride 3: A, c, w) and the skewed form A exp(-t^2) (1 + erf(alpha t))
// (stride 4: A, c, w, alpha). Parameter vectors that do not hold whole
// peaks make the vector classes throw -999.
#pragma once

#include "fitmath.h"
#include "nrutil.h"

// FWHM = kFwhmPerWidth * w for the least-squares models, and
// FWHM = kFwhmPerSigma * sigma for the Markov-chain fit.
constexpr double kFwhmPerWidth = 1.66510922232;
constexpr double kFwhmPerSigma = 2.35482004503;

// Abramowitz and Stegun 7.1.26; z = 0 counts as positive.
double PeakErf(double z);

void fgauss(double x, const NRvector<double>& a, double& y, NRvector<double>& dyda);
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
