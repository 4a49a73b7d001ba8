/*
 * Fits detector efficiency against energy and evaluates the result as exp of a polynomial in ln E,
 * with an uncertainty. The setters choose degrees, method and curve model; DoEffCalib then runs
 * ExecuteEffCalib, which checks the points, calls FitCurve once or twice and stores coefficients
 * and covariances. GetEffFromEn reads that stored state, also within the calibration to obtain R².
 * One curve owns all ten coefficient slots, while two curves take slots 0 to 4 (low) and 5 to 9
 * (high). Two curves need the points in ascending energy, because they are split by index.
 */
#include "caleff.h"

#include <algorithm>
#include <cmath>

#include "fitmath.h"
#include "VelotraImportPath.h"

namespace {
constexpr int kSlots = 10;
// Each of the two curves keeps five coefficients.
constexpr int kMaxTwoCurveDegree = 4;
}  // namespace

VELOTRA_IMPORT_PATH CCalEff::CCalEff()
    : fitCurveModel(0),
      calMethod(1),
      polyDegree(4),
      lowCurveDegree(0),
      crossoverIndex(0),
      crossoverEnergy(0.0) {
  weightWithUnc = false;
}

void CCalEff::SetSlots(int firstSlot, double const* values, double const* uncs) {
  for (int k = 0; k < 5; ++k) CCalibration::SetCalCoeff(firstSlot + k, values[k], uncs[k]);
}

// A null value pointer skips its slot, uncertainty included, so a caller can ask for single
// coefficients.
void CCalEff::GetSlots(int firstSlot, double* const* values, double* const* uncs) const {
  for (int k = 0; k < 5; ++k) {
    if (values[k]) CCalibration::GetCalCoeff(firstSlot + k, values[k], uncs[k]);
  }
}

int CCalEff::SetCalCoeff(double a0, double a1, double a2, double a3, double a4, double u0,
                         double u1, double u2, double u3, double u4) {
  const double v[5] = {a0, a1, a2, a3, a4};
  const double u[5] = {u0, u1, u2, u3, u4};
  SetSlots(0, v, u);
  return 0;
}

int CCalEff::GetCalCoeff(double* a0, double* a1, double* a2, double* a3, double* a4, double* u0,
                         double* u1, double* u2, double* u3, double* u4) const {
  double* const v[5] = {a0, a1, a2, a3, a4};
  double* const u[5] = {u0, u1, u2, u3, u4};
  GetSlots(0, v, u);
  return 0;
}

int CCalEff::SetCalCoeffH(double a0, double a1, double a2, double a3, double a4, double u0,
                          double u1, double u2, double u3, double u4) {
  const double v[5] = {a0, a1, a2, a3, a4};
  const double u[5] = {u0, u1, u2, u3, u4};
  SetSlots(5, v, u);
  return 0;
}

int CCalEff::GetCalCoeffH(double* a0, double* a1, double* a2, double* a3, double* a4, double* u0,
                          double* u1, double* u2, double* u3, double* u4) const {
  double* const v[5] = {a0, a1, a2, a3, a4};
  double* const u[5] = {u0, u1, u2, u3, u4};
  GetSlots(5, v, u);
  return 0;
}

int CCalEff::SetCalPolyDegree(int degree) {
  // Ten slots hold degree 9 at most, so 12 becomes 9 and 0 becomes 1. The tighter limit of 4 for
  // two curves is checked only when the calibration runs.
  polyDegree = std::min(9, std::max(1, degree));
  return 0;
}

int CCalEff::SetCalPolyDegreeLowCurve(int degree) {
  lowCurveDegree = std::min(4, std::max(1, degree));
  return 0;
}

int CCalEff::SetCalMethod(int method) {
  calMethod = method;
  return 0;
}

int CCalEff::SetCalFitCurveModel(int model) {
  fitCurveModel = model;
  return 0;
}

// The index depends on the model and the point count at the time of the call, so the model has to
// be set first. ExecuteEffCalib looks the index up again from the stored energy.
int CCalEff::SetCalCrossoverPointValue(double energy) {
  crossoverEnergy = energy;
  crossoverIndex = fitCurveModel == 1 ? findClosestPointIndex(energy, 0, nPoints - 1) : 0;
  return 0;
}

int CCalEff::GetCalPolyDegree(int* degree) const {
  if (!degree) return -102;
  *degree = polyDegree;
  return 0;
}

int CCalEff::GetCalPolyDegreeLowCurve(int* degree) const {
  if (!degree) return -102;
  *degree = lowCurveDegree;
  return 0;
}

int CCalEff::GetCalMethod(int* method) const {
  if (!method) return -102;
  *method = calMethod;
  return 0;
}

int CCalEff::GetCalFitCurveModel(int* model) const {
  if (!model) return -102;
  *model = fitCurveModel;
  return 0;
}

int CCalEff::GetCalCrossoverPointValue(double* energy) const {
  if (!energy) return -102;
  *energy = crossoverEnergy;
  return 0;
}

int CCalEff::GetCovMatrixLowCurve(NRmatrix<double>* target) const {
  // A null target counts as success here, unlike in the getters above, which return -102.
  if (!target) return 0;
  try {
    *target = lowCurveCovMatrix;
  } catch (int) {
    return -13;
  }
  return 0;
}

int CCalEff::SetCovMatrixLowCurve(NRmatrix<double> source) {
  try {
    lowCurveCovMatrix = source;
  } catch (int) {
    return -12;
  }
  return 0;
}

// Walks up the points and stops as soon as the distance no longer shrinks, which finds the nearest
// one only if they are sorted by energy. For points at 100, 200 and 400 and an energy of 300 the
// distances are 200, 100 and 100, so the tie goes to the lower index, 1. The arguments first and
// last are only checked against the list; the walk itself starts at 0.
int CCalEff::findClosestPointIndex(double energy, int first, int last) const {
  const int n = static_cast<int>(points.size());
  if (energy <= 0.0 || first < 0 || n == 0 || last >= n) return -1;
  double previous = 1e100;
  for (int i = 0; i < n; ++i) {
    const double distance = std::fabs(energy - points[static_cast<std::size_t>(i)].abscissa);
    if (!(distance < previous)) return std::max(0, i - 1);
    previous = distance;
  }
  return n - 1;
}

int CCalEff::DoEffCalib() { return ExecuteEffCalib(calMethod); }

int CCalEff::FitCurve(int method, int first, int last, int degree, NRvector<double>& a,
                      NRmatrix<double>& cov, double& chisq) const {
  const int n = last - first + 1;
  NRvector<double> x(n), y(n), sig(n);
  for (int i = 0; i < n; ++i) {
    const stCalibPoint& p = points[static_cast<std::size_t>(first + i)];
    const double w = p.weight > 0.0 ? p.weight : 1.0;
    // Method 1 fits ln y, whose uncertainty is the relative one: 0.001 on 0.02 gives 0.05, and a
    // weight of 2 halves that to 0.025. Without usable uncertainties sigma is 1, and the point
    // weight then has no effect.
    if (method == 1) {
      x[i] = std::log(p.abscissa);
      y[i] = std::log(p.ordinate);
      sig[i] = (weightWithUnc && p.ordinate > 0.0 && p.ordinateUnc > 0.0)
                   ? (p.ordinateUnc / p.ordinate) / w
                   : 1.0;
    } else {
      x[i] = p.abscissa;
      y[i] = p.ordinate;
      sig[i] = (weightWithUnc && p.ordinateUnc > 0.0) ? p.ordinateUnc / w : 1.0;
    }
  }
  NRvector<bool> ia(kSlots);
  a.assign(kSlots, 0.0);
  a[0] = 1.0;
  // Only terms up to the degree are free. The higher ones stay at the 0 assigned above, so the
  // result always has ten entries whatever the degree.
  for (int k = 0; k < kSlots; ++k) ia[k] = (k == 0) || (k <= degree);

  if (method == 1) {
    FitLinearLeastSquares fit;
    fit.chisq = 0.0;
    fit.ndat = n;
    fit.ma = kSlots;
    fit.x = &x;
    fit.y = &y;
    fit.sig = &sig;
    fit.ia = &ia;
    fit.a = &a;
    fit.funcs = fPolynomialCalc;
    fit.covar.assign(kSlots, kSlots, 0.0);
    fit.covariance.assign(kSlots, kSlots, 0.0);
    if (fit.fit() != 0) return -25;
    chisq = fit.chisq;
    cov = fit.covariance;
  } else {
    FitLevenbergMarquardt fit;
    fit.chisq = 0.0;
    fit.x = &x;
    fit.y = &y;
    fit.sig = &sig;
    fit.tol = 0.001;
    fit.funcs = fEffcalc;
    fit.ia = &ia;
    fit.a = &a;
    fit.ndat = n;
    fit.ma = kSlots;
    fit.mfit = 0;
    fit.covar.assign(kSlots, kSlots, 0.0);
    fit.alpha.assign(kSlots, kSlots, 0.0);
    fit.covariance.assign(kSlots, kSlots, 0.0);
    if (fit.fit() != 0) return -25;
    chisq = fit.chisq;
    cov = fit.covariance;
  }
  // A negative variance has no square root to store as an uncertainty, so such a fit counts as
  // failed.
  for (int k = 0; k < kSlots; ++k) {
    if (cov[k][k] < 0.0) return -25;
  }
  return 0;
}

int CCalEff::ExecuteEffCalib(int method) {
  const bool twoCurves = fitCurveModel == 1;
  // Each curve has one coefficient more than its degree: degrees 4 and 2 give 5 + 3 = 8. At least
  // 9 points are then required, which keeps the divisor nPoints - nCoeff below at 1 or more.
  nCoeff = twoCurves ? polyDegree + lowCurveDegree + 2 : polyDegree + 1;
  chi2 = 0.0;
  covMatrix.assign(kSlots, kSlots, 0.0);
  lowCurveCovMatrix.assign(kSlots, kSlots, 0.0);
  const int n = static_cast<int>(points.size());
  nPoints = n;
  if (n == 0 || nCoeff < 2 || nPoints <= nCoeff) return -24;

  if (twoCurves) {
    if (n < 5) return -24;
    // Each curve keeps only five coefficients; a higher degree cannot be
    // stored, so it is refused rather than cut short.
    if (polyDegree > kMaxTwoCurveDegree) return -25;
    crossoverIndex = findClosestPointIndex(crossoverEnergy, 0, n - 1);
    // The crossover point belongs to both curves, so these limits leave each of them at least
    // three points. With 9 points the index may run from 2 to 6.
    if (crossoverIndex < 2 || crossoverIndex > n - 3) return -25;
  } else {
    crossoverIndex = 0;
  }

  if (method != 1 && method != 2) return -25;
  // Logarithms of the points must exist for either model.
  for (const stCalibPoint& p : points) {
    // Both methods are evaluated in ln E, but only method 1 also takes the logarithm of the
    // ordinate.
    if (p.abscissa <= 0.0) return -25;
    if (method == 1 && p.ordinate <= 0.0) return -25;
  }

  // Refusals above this point leave the former coefficients in place; from here on they are gone,
  // even if the fit fails.
  for (int k = 0; k < kSlots; ++k) {
    coeff[k] = 0.0;
    coeffUnc[k] = 0.0;
  }

  try {
    NRvector<double> aHigh, aLow;
    double chiHigh = 0.0, chiLow = 0.0;
    const int highFirst = crossoverIndex;
    if (FitCurve(method, highFirst, n - 1, polyDegree, aHigh, covMatrix, chiHigh) != 0) return -25;
    if (twoCurves &&
        FitCurve(method, 0, crossoverIndex, lowCurveDegree, aLow, lowCurveCovMatrix, chiLow) != 0)
      return -25;

    // Multiplies the covariance by chi-square per degree of freedom, so that the coefficient
    // uncertainties reflect the actual scatter of the points. The divisor is held at 1 or more
    // because a single curve can have as many points as terms, such as three points at degree 2.
    auto scale = [](NRmatrix<double>& m, int terms, double factor) {
      for (int i = 0; i < terms; ++i)
        for (int j = 0; j < terms; ++j) m[i][j] *= factor;
    };
    if (!twoCurves) {
      chi2 = chiHigh / (nPoints - nCoeff);
      scale(covMatrix, polyDegree + 1, chiHigh / std::max(1, n - polyDegree - 1));
      for (int k = 0; k < kSlots; ++k) {
        coeff[k] = aHigh[k];
        coeffUnc[k] = covMatrix[k][k] > 0.0 ? std::sqrt(covMatrix[k][k]) : 0.0;
      }
    } else {
      const int highSize = n - crossoverIndex;
      const int lowSize = crossoverIndex + 1;
      scale(covMatrix, polyDegree + 1, chiHigh / std::max(1, highSize - polyDegree - 1));
      scale(lowCurveCovMatrix, lowCurveDegree + 1,
            chiLow / std::max(1, lowSize - lowCurveDegree - 1));
      chi2 = (chiHigh + chiLow) / (nPoints - nCoeff);
      for (int k = 0; k < 5; ++k) {
        coeff[k] = aLow[k];
        coeffUnc[k] = lowCurveCovMatrix[k][k] > 0.0 ? std::sqrt(lowCurveCovMatrix[k][k]) : 0.0;
        coeff[5 + k] = aHigh[k];
        coeffUnc[5 + k] = covMatrix[k][k] > 0.0 ? std::sqrt(covMatrix[k][k]) : 0.0;
      }
    }

    // The coefficients must be stored before this step, since GetEffFromEn evaluates from them. R²
    // keeps its former values if it cannot be calculated.
    std::vector<double> fitted(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i)
      GetEffFromEn(points[static_cast<std::size_t>(i)].abscissa, 0.0,
                   &fitted[static_cast<std::size_t>(i)], nullptr, true);
    double newR2 = 0.0, newAdj = 0.0;
    if (CalculateR2(fitted.data(), n, &newR2, &newAdj, true) == 0) {
      r2 = newR2;
      r2Adj = newAdj;
    }
  } catch (int) {
    return -25;
  }
  return 0;
}

int CCalEff::GetEffFromEn(double energy, double uEnergy, double* eff, double* unc,
                          bool withCov) const {
  if (energy <= 0.0) return -14;
  if (!eff) return -102;

  int firstSlot = 0, slots = kSlots, terms = polyDegree + 1;
  const NRmatrix<double>* cov = &covMatrix;
  if (fitCurveModel == 1 && crossoverIndex > 0 && crossoverIndex < nPoints &&
      crossoverIndex < static_cast<int>(points.size())) {
    slots = 5;
    // An energy exactly at the crossover point takes the high curve.
    if (energy >= points[static_cast<std::size_t>(crossoverIndex)].abscissa) {
      firstSlot = 5;
    } else {
      terms = lowCurveDegree + 1;
      cov = &lowCurveCovMatrix;
    }
  }
  // A degree set beyond the stored slots has no coefficients to pair with.
  terms = std::min(terms, slots);

  const double l = std::log(energy);
  double p = 0.0;
  double power = 1.0;
  for (int k = 0; k < slots; ++k) {
    p += coeff[firstSlot + k] * power;
    power *= l;
  }
  // All-zero coefficients would otherwise yield exp(0) = 1, a plausible looking efficiency, so a
  // sum of exactly 0 is reported as an error.
  if (p == 0.0) return -25;
  const double e = std::exp(p);

  double relative = 0.0;
  if (unc) {
    // d is the slope of ln eff against ln E, which turns a relative energy uncertainty into a
    // relative efficiency uncertainty. With 1 on 1000 and a slope of -0.8 that is 0.0008.
    double d = 0.0;
    power = 1.0;  // L^(k-1)
    for (int k = 1; k < slots; ++k) {
      d += k * coeff[firstSlot + k] * power;
      power *= l;
    }
    double var = (uEnergy / energy * d) * (uEnergy / energy * d);
    // Without withCov the coefficient uncertainties are left out as well, and only the energy
    // contributes.
    if (withCov) {
      double s = 0.0;
      power = 1.0;
      for (int k = 0; k < slots; ++k) {
        const double t = power * coeffUnc[firstSlot + k];
        s += t * t;
        power *= l;
      }
      var += s;
      // The diagonal terms are already in s, taken from coeffUnc, so only pairs with j < i are
      // added, doubled because the matrix is symmetric. The size check comes first because a
      // matrix set from outside may be smaller than the degree requires.
      if (s > 0.0 && terms >= 2) {
        if (cov->nrows() < terms || cov->ncols() < terms) return -102;
        try {
          for (int i = 1; i < terms; ++i)
            for (int j = 0; j < i; ++j) var += 2.0 * (*cov)[i][j] * std::pow(l, i + j);
        } catch (int) {
          return -102;
        }
      }
    }
    // Negative covariances can pull the sum to 0 or below, and the square root is then replaced by
    // 0.
    relative = var > 0.0 ? std::sqrt(var) : 0.0;
  }
  *eff = e;
  if (unc) *unc = e * relative;
  return 0;
}
