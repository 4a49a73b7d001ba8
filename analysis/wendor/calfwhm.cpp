/*
 * Models peak width as a constant plus a square-root and a linear term in position, and fits those
 * terms to measured widths. DoFWHMCalib reads the points held by the CCalibration base and stores
 * coefficients, covariance and fit quality there; GetFwhmFromX and GetFwhmsAtChannels then
 * evaluate them. Both evaluate through WidthAt, which switches to the detector type's defaults
 * where the stored model is not positive. Slots 0, 1 and 2 hold the constant, square-root and
 * linear coefficients, an order that differs from the argument order of SetCalCoeff.
 */
#include "calfwhm.h"

#include <algorithm>
#include <cmath>

#include "fitmath.h"
#include "VelotraImportPath.h"

CCalFWHM::CCalFWHM() : CCalFWHM(1) {}

VELOTRA_IMPORT_PATH CCalFWHM::CCalFWHM(int detectorType)
    : fitLinear(true), fitSqrt(true), defaultCoeff{0.0, 0.0, 0.0} {
  SetDetectorType(detectorType);
  weightWithUnc = false;
  // SetDetectorType changes the defaults alone, so they have to be copied into the working
  // coefficients here.
  for (int i = 0; i < 3; ++i) {
    coeff[i] = defaultCoeff[i];
    coeffUnc[i] = 0.0;
  }
}

// Same values as CCalEn::DefaultSlope except for code 1, which gives 1.5 here and 2.0 there.
VELOTRA_IMPORT_PATH double CCalFWHM::DefaultSqrtCoeff(int detectorType) {
  switch (detectorType) {
    case 1: case 4: return 1.5;
    case 2: return 1.0;
    case 3: return static_cast<double>(1.8f);
    case 5: return 3.0;
    case 6: return 2.5;
    case 8: case 9: case 10: case 11: return 5.0;
    case 12: case 13: return 0.5;
    case 14: return static_cast<double>(0.02f);
    case 15: return 0.25;
    default: return 2.0;
  }
}

// Leaves the working coefficients alone, yet can still change results, because WidthAt falls back
// on these defaults.
VELOTRA_IMPORT_PATH int CCalFWHM::SetDetectorType(int detectorType) {
  defaultCoeff[0] = 0.0;
  defaultCoeff[1] = DefaultSqrtCoeff(detectorType);
  defaultCoeff[2] = 0.0;
  return 0;
}

// The linear pair comes before the square-root pair. All arguments are doubles, so the compiler
// will not notice a swap.
int CCalFWHM::SetCalCoeff(double c0, double u0, double c2, double u2, double c1, double u1) {
  CCalibration::SetCalCoeff(0, c0, u0);
  CCalibration::SetCalCoeff(1, c1, u1);
  CCalibration::SetCalCoeff(2, c2, u2);
  return 0;
}

int CCalFWHM::GetCalCoeff(double* c0, double* u0, double* c2, double* u2, double* c1,
                          double* u1) const {
  if (c0) CCalibration::GetCalCoeff(0, c0, u0);
  if (c2) CCalibration::GetCalCoeff(2, c2, u2);
  if (c1) CCalibration::GetCalCoeff(1, c1, u1);
  return 0;
}

// Takes effect at the next DoFWHMCalib with three or more points; the stored linear coefficient
// stays until then.
int CCalFWHM::SetFitLinear(bool flag) {
  fitLinear = flag;
  return 0;
}

int CCalFWHM::SetFitSqrt(bool flag) {
  fitSqrt = flag;
  return 0;
}

namespace {
// The model at x (s its square root), from the defaults where the
// calibration's own is not positive there; *used takes the coefficients.
inline double WidthAt(const double* coeff, const double* defaults, double x, double s,
                      const double** used) {
  *used = coeff;
  double f = coeff[0] + coeff[1] * s + coeff[2] * x;
  if (f <= 0.0) {
    *used = defaults;
    // The defaults have only a square-root term, so at x = 0 the width is still 0 and callers must
    // not divide by it unchecked. Elsewhere, c0 = −3, c1 = 0.1 and c2 = 0 give −2 at x = 100, and
    // the defaults of type 1 replace it with 1.5 · 10 = 15.
    f = defaults[0] + defaults[1] * s + defaults[2] * x;
  }
  return f;
}
}  // namespace

int CCalFWHM::GetFwhmsAtChannels(int first, int count, double* fwhm) const {
  if (first < 0) return -25;
  // A count of zero or less writes nothing, so a null array is accepted with it.
  if (!fwhm && count > 0) return -102;
  const double* used = nullptr;
  for (int i = 0; i < count; ++i) {
    // The sum is formed in double, so a large first cannot overflow int.
    const double x = static_cast<double>(first) + i;
    fwhm[i] = WidthAt(coeff, defaultCoeff, x, std::sqrt(x), &used);
  }
  return 0;
}

int CCalFWHM::GetFwhmFromX(double x, double ux, double* fwhm, double* unc, bool withCov) const {
  if (x < 0.0) return -25;
  if (!fwhm) return -102;
  const double s = std::sqrt(x);
  const double* used = nullptr;
  const double f = WidthAt(coeff, defaultCoeff, x, s, &used);
  // The slope must come from the same coefficients as the width, which may be the defaults.
  const double c1 = used[1], c2 = used[2];
  double sigma = 0.0;
  if (unc) {
    // At x = 0 the square-root term has no finite slope; the position
    // uncertainty then adds nothing and only the coefficients count.
    double var = 0.0;
    if (s > 0.0) {
      // With c1 = 1.5 and c2 = 0 at x = 100 the slope is 0.075, so ux = 2 adds 0.15 to the width's
      // uncertainty.
      const double slope = c1 / (2.0 * s) + c2;
      var = (ux * slope) * (ux * slope);
    }
    if (withCov && covMatrix.ncols() == 3) {
      if (covMatrix.nrows() < 2) return -102;
      try {
        const double u0 = coeffUnc[0], u1 = coeffUnc[1], u2 = coeffUnc[2];
        // The derivatives by c0, c1 and c2 are 1, √x and x, hence x · u1² and the mixed factors
        // √x, x and x·√x.
        var += u0 * u0 + x * u1 * u1 + (x * u2) * (x * u2) + 2.0 * s * covMatrix[0][1] +
               2.0 * x * covMatrix[0][2] + 2.0 * x * s * covMatrix[1][2];
      } catch (int) {
        return -102;
      }
    }
    sigma = var > 0.0 ? std::sqrt(var) : 0.0;
  }
  *fwhm = f;
  if (unc) *unc = sigma;
  return 0;
}

// One point fixes the square-root term alone, two fix constant and square root, and three or more
// go through the iterative fit. fitSqrt and fitLinear matter only in the last case.
int CCalFWHM::DoFWHMCalib() {
  nCoeff = 3;
  chi2 = 0.0;
  covMatrix.assign(3, 3, 0.0);
  const int n = static_cast<int>(points.size());
  nPoints = n;
  if (n == 0) return -24;

  if (n <= 2) {
    const stCalibPoint& p0 = points[0];
    if (n == 1) {
      if (p0.abscissa <= 0.0) return -25;
      const double s0 = std::sqrt(p0.abscissa);
      coeff[0] = 0.0;
      coeffUnc[0] = 0.0;
      coeff[1] = p0.ordinate / s0;
      coeffUnc[1] = p0.ordinateUnc / s0;
    } else {
      const stCalibPoint& p1 = points[1];
      if (p1.abscissa <= p0.abscissa || p0.abscissa <= 0.0) return -25;
      const double s0 = std::sqrt(p0.abscissa), s1 = std::sqrt(p1.abscissa);
      const double d = std::fabs(s1 - s0);
      const double uy0 = p0.ordinateUnc, uy1 = p1.ordinateUnc;
      // Solves the straight line in √x: (100, 16) and (400, 31) have roots 10 and 20, so c1 = 15 /
      // 10 = 1.5 and c0 = (20 · 16 − 10 · 31) / 10 = 1.
      coeff[1] = (p1.ordinate - p0.ordinate) / d;
      coeffUnc[1] = std::sqrt(uy0 * uy0 + uy1 * uy1) / d;
      coeff[0] = (s1 * p0.ordinate - s0 * p1.ordinate) / d;
      // c0 weights the ordinates by s1/d and s0/d; the squares of these roots are the abscissas
      // themselves.
      coeffUnc[0] = std::sqrt(p1.abscissa * uy0 * uy0 + p0.abscissa * uy1 * uy1) / d;
    }
    coeff[2] = 0.0;
    coeffUnc[2] = 0.0;
    chi2 = 0.0;
    r2 = 1.0;
    r2Adj = 1.0;
    return 0;
  }

  // The model has no value at a negative position; a fit through one would
  // only produce NaN coefficients.
  for (const stCalibPoint& p : points) {
    if (p.abscissa < 0.0) return -25;
  }

  try {
    NRvector<double> x(n), y(n), sig(n);
    for (int i = 0; i < n; ++i) {
      const stCalibPoint& p = points[static_cast<std::size_t>(i)];
      x[i] = p.abscissa;
      y[i] = p.ordinate;
      sig[i] = OrdinateSigma(p);
    }
    NRvector<bool> ia(3);
    ia[0] = true;
    ia[1] = fitSqrt;
    ia[2] = fitLinear;
    NRvector<double> a(3);
    a[0] = defaultCoeff[0];
    // A term switched off starts at 0 instead of its default, so that holding it fixed takes it
    // out of the model.
    a[1] = fitSqrt ? defaultCoeff[1] : 0.0;
    a[2] = fitLinear ? defaultCoeff[2] : 0.0;

    FitLevenbergMarquardt fit;
    fit.chisq = 0.0;
    fit.x = &x;
    fit.y = &y;
    fit.sig = &sig;
    fit.tol = 0.001;
    fit.funcs = fFWHMcalc;
    fit.ia = &ia;
    fit.a = &a;
    fit.ndat = n;
    fit.ma = 3;
    fit.mfit = 0;
    fit.covar.assign(3, 3, 0.0);
    fit.alpha.assign(3, 3, 0.0);
    fit.covariance.assign(3, 3, 0.0);
    if (fit.fit() != 0) return -25;

    // Has to come before the widths are recomputed, since GetFwhmFromX reads the stored
    // coefficients. Where the new model is not positive, R² sees the default width.
    if (StoreThreeTermFit(a, fit.chisq, fit.covariance, n) != 0) return -25;

    std::vector<double> fitted(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
      GetFwhmFromX(x[i], 0.0, &fitted[static_cast<std::size_t>(i)], nullptr, true);
    UpdateR2(fitted);
  } catch (int) {
    return -102;
  }
  return 0;
}
