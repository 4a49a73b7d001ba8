/*
 * Holds the points, coefficients, covariance and fit quality that the derived calibrations share,
 * and turns raw fit output into that state. AddPoint keeps the points sorted by abscissa, which
 * the two-point formulas of the derived classes rely on. After a three-term fit, StoreThreeTermFit
 * must run first and UpdateR2 second, on values computed from the stored coefficients. The fields
 * are public, so code that changes points directly must keep the order and nPoints itself.
 */
#include "calibration.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "VelotraImportPath.h"

namespace {
// An index out of range is moved to the nearest slot instead of refused: writing coefficient 12
// overwrites slot 9.
int ClampSlot(int i) { return std::min(9, std::max(0, i)); }
}  // namespace

VELOTRA_IMPORT_PATH CCalibration::CCalibration()
    : chi2(0.0), r2(0.0), r2Adj(0.0), nPoints(0), nCoeff(0), weightWithUnc(false) {
  for (int i = 0; i < 10; ++i) {
    coeff[i] = 0.0;
    coeffUnc[i] = 0.0;
  }
}

CCalibration::~CCalibration() = default;

VELOTRA_IMPORT_PATH int CCalibration::SetCalCoeff(int i, double value, double unc) {
  i = ClampSlot(i);
  coeff[i] = value;
  coeffUnc[i] = unc;
  return 0;
}

int CCalibration::GetCalCoeff(int i, double* value, double* unc) const {
  i = ClampSlot(i);
  if (!value) return -102;
  *value = coeff[i];
  if (unc) *unc = coeffUnc[i];
  return 0;
}

int CCalibration::GetNrOfPoints(int* n) const {
  if (n) *n = nPoints;
  return 0;
}

int CCalibration::AddPoint(double abscissa, double abscissaUnc, double ordinate,
                           double ordinateUnc, double weight) {
  try {
    points.push_back(stCalibPoint{abscissa, abscissaUnc, ordinate, ordinateUnc, weight});
  } catch (const std::bad_alloc&) {
    return -20;
  } catch (const std::length_error&) {
    return -20;
  }
  // Sorting can shift the indices of existing points, so an index kept from before the call may
  // name another point. std::sort is not stable, so points with equal abscissas have no fixed
  // order.
  std::sort(points.begin(), points.end(),
            [](const stCalibPoint& a, const stCalibPoint& b) { return a.abscissa < b.abscissa; });
  nPoints = static_cast<int>(points.size());
  return 0;
}

int CCalibration::GetPoint(int i, double* abscissa, double* abscissaUnc, double* ordinate,
                           double* ordinateUnc, double* weight) const {
  if (points.empty() || i < 0) return -21;
  if (!abscissa || !abscissaUnc || !ordinate || !ordinateUnc || !weight) return -21;
  // An index past the end returns the last point, so a loop must stop at GetNrOfPoints and not
  // wait for an error.
  const stCalibPoint& p = points[std::min<std::size_t>(static_cast<std::size_t>(i), points.size() - 1)];
  *abscissa = p.abscissa;
  *abscissaUnc = p.abscissaUnc;
  *ordinate = p.ordinate;
  *ordinateUnc = p.ordinateUnc;
  *weight = p.weight;
  return 0;
}

int CCalibration::DelPoint(int i) {
  // Unlike GetPoint this refuses an index past the end. The test uses nPoints, which must
  // therefore match points.size() for erase to be valid.
  if (i < 0 || i >= nPoints) return -22;
  points.erase(points.begin() + i);
  nPoints = static_cast<int>(points.size());
  return 0;
}

// Coefficients and fit quality of the last calibration stay in place.
int CCalibration::DelAll() {
  points.clear();
  nPoints = 0;
  return 0;
}

int CCalibration::GetChi2(double* value) const {
  if (!value) return -102;
  *value = chi2;
  return 0;
}

int CCalibration::SetChi2(double value) {
  chi2 = value;
  return 0;
}

int CCalibration::GetR2(double* value, double* adjusted) const {
  if (!value) return -102;
  *value = r2;
  if (adjusted) *adjusted = r2Adj;
  return 0;
}

int CCalibration::SetR2(double value, double adjusted) {
  r2 = value;
  r2Adj = adjusted;
  return 0;
}

int CCalibration::GetWeightWithUnc(bool* flag) const {
  if (flag) *flag = weightWithUnc;
  return 0;
}

int CCalibration::SetWeightWithUnc(bool flag) {
  weightWithUnc = flag;
  return 0;
}

int CCalibration::GetCovMatrix(NRmatrix<double>* target) const {
  if (!target) return 0;
  try {
    *target = covMatrix;
  } catch (int) {
    return -13;
  }
  return 0;
}

int CCalibration::SetCovMatrix(NRmatrix<double> source) {
  try {
    covMatrix = source;
  } catch (int) {
    return -12;
  }
  return 0;
}

// Sigma 1 gives equal weights and also stands in for a missing uncertainty, since a sigma of zero
// cannot serve as a divisor.
double CCalibration::OrdinateSigma(const stCalibPoint& p) const {
  return (weightWithUnc && p.ordinateUnc > 0.0) ? p.ordinateUnc : 1.0;
}

// The first pass finds the weighted mean of the ordinates, the second the squared deviations from
// the fit and from that mean. Points with an ordinate of zero or less are left out in both modes,
// which also keeps the logarithm defined.
int CCalibration::CalculateR2(const double* f, int n, double* r2Out, double* r2AdjOut,
                              bool logFlag) const {
  if (!r2Out) return -102;
  if (n < 1) return -13;
  if (!f) return -102;
  // Only as many points as there are fitted values take part.
  const int count = std::min(n, static_cast<int>(points.size()));

  auto observed = [&](const stCalibPoint& p, double* y, double* d) {
    *y = p.ordinate;
    *d = p.ordinateUnc;
    if (logFlag) {
      *y = std::log(p.ordinate);
      *d = p.ordinateUnc / p.ordinate;
    }
  };
  auto weightOf = [&](double d) { return (weightWithUnc && d > 0.0) ? 1.0 / (d * d) : 1.0; };

  double sumW = 0.0;
  double sumWY = 0.0;
  for (int i = 0; i < count; ++i) {
    const stCalibPoint& p = points[static_cast<std::size_t>(i)];
    if (p.ordinate <= 0.0) continue;
    double y, d;
    observed(p, &y, &d);
    const double w = weightOf(d);
    sumW += w;
    sumWY += w * y;
  }
  // If no point counted, sumWY is 0 and so is the mean; n is at least 1 here.
  const double mean = sumW > 0.0 ? sumWY / sumW : sumWY / n;

  double ssRes = 0.0;
  double ssTot = 0.0;
  for (int i = 0; i < count; ++i) {
    const stCalibPoint& p = points[static_cast<std::size_t>(i)];
    if (p.ordinate <= 0.0 || f[i] <= 0.0) continue;
    double y, d;
    observed(p, &y, &d);
    const double fit = logFlag ? std::log(f[i]) : f[i];
    const double w = weightOf(d);
    ssRes += w * (y - fit) * (y - fit);
    ssTot += w * (y - mean) * (y - mean);
  }
  // Ordinates 1, 2, 3 with fitted 1.1, 2, 2.9 give 1 − 0.02 / 2 = 0.99. Without spread in the
  // ordinates the ratio is undefined and 0 is reported.
  const double value = ssTot > 0.0 ? 1.0 - ssRes / ssTot : 0.0;
  *r2Out = value;
  if (r2AdjOut) {
    // nCoeff must be set before this runs; the fits do so at their start. The floor of 1 avoids
    // dividing by zero when points and coefficients are equal in number.
    const int dof = std::max(1, n - nCoeff);
    *r2AdjOut = 1.0 - (1.0 - value) * (n - 1) / static_cast<double>(dof);
  }
  return 0;
}

int CCalibration::StoreThreeTermFit(const NRvector<double>& a, double chisq,
                                    const NRmatrix<double>& covariance, int n) {
  // Three points leave no degree of freedom, so the divisor is held at 1.
  chi2 = chisq / std::max(1, n - 3);
  covMatrix = covariance;
  for (int i = 0; i < 3; ++i) {
    // Checked before the coefficients are touched, so they survive a rejected fit, while chi2 and
    // covMatrix have already been replaced.
    if (covMatrix[i][i] < 0.0) return -25;
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) covMatrix[i][j] *= chi2;
  for (int i = 0; i < 3; ++i) {
    coeff[i] = a[i];
    // Scaling by chi2 makes the uncertainties follow the scatter of the points: variance 0.04 with
    // chi2 2.25 becomes 0.09, an uncertainty of 0.3.
    coeffUnc[i] = covMatrix[i][i] > 0.0 ? std::sqrt(covMatrix[i][i]) : 0.0;
  }
  return 0;
}

// Expects one value per point in point order. If the calculation fails, the previous R² values
// remain.
void CCalibration::UpdateR2(const std::vector<double>& fitted) {
  double newR2 = 0.0, newAdj = 0.0;
  if (CalculateR2(fitted.data(), static_cast<int>(fitted.size()), &newR2, &newAdj, false) == 0) {
    r2 = newR2;
    r2Adj = newAdj;
  }
}
