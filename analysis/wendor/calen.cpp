/*
 * Turns channels into energies and back with a second-degree polynomial, fits that polynomial to
 * calibration points, and works out where secondary peaks of a gamma line lie. Points,
 * coefficients, uncertainties and covariance sit in the CCalibration base: DoEnergyCalib reads the
 * points and fills the rest, and the conversions then read the result. Before a fit they run on
 * the detector type's default slope. The peak functions are static and use no calibration. Status
 * is 0 for success and negative for failure, but a peak that cannot exist is a success with value
 * 0.
 */
#include "calen.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "elements.h"
#include "fitmath.h"
#include "VelotraImportPath.h"

namespace {
// The Compton formulas add this to the line energy, so energies passed to them must be in keV as
// well.
constexpr double kElectronMass = 510.9989;  // keV

// Callers must have checked out for null already; outUnc may be null.
void Store(double* out, double* outUnc, double value, double unc) {
  *out = value;
  if (outUnc) *outUnc = unc;
}
}  // namespace

CCalEn::CCalEn() : CCalEn(1) {}

VELOTRA_IMPORT_PATH CCalEn::CCalEn(int detectorType) : defaultCoeff{0.0, 0.0, 0.0} {
  SetDetectorType(detectorType, true);
  weightWithUnc = false;
}

// Codes without a case of their own, such as 1 and 7, get 2.0.
VELOTRA_IMPORT_PATH double CCalEn::DefaultSlope(int detectorType) {
  switch (detectorType) {
    case 2: return 1.0;
    // The float literal widened to double is about 1.79999995, so a comparison with the double 1.8
    // fails.
    case 3: return static_cast<double>(1.8f);
    case 4: return 1.5;
    case 5: return 3.0;
    case 6: return 2.5;
    case 8: case 9: case 10: case 11: return 5.0;
    case 12: case 13: return 0.5;
    case 14: return static_cast<double>(0.02f);
    case 15: return 0.25;
    default: return 2.0;
  }
}

// The defaults are replaced on each call, but the coefficients in use only on request, so a
// finished calibration can survive a change of detector type. DoEnergyCalib takes its starting
// values from these defaults.
VELOTRA_IMPORT_PATH int CCalEn::SetDetectorType(int detectorType, bool resetCoefficients) {
  defaultCoeff[0] = 0.0;
  defaultCoeff[1] = DefaultSlope(detectorType);
  defaultCoeff[2] = 0.0;
  if (resetCoefficients) {
    coeff[0] = 0.0;
    coeff[1] = defaultCoeff[1];
    coeff[2] = 0.0;
  }
  return 0;
}

VELOTRA_IMPORT_PATH int CCalEn::SetCalCoeff(double c0, double u0, double c1, double u1, double c2,
                                            double u2) {
  CCalibration::SetCalCoeff(0, c0, u0);
  CCalibration::SetCalCoeff(1, c1, u1);
  CCalibration::SetCalCoeff(2, c2, u2);
  return 0;
}

int CCalEn::GetCalCoeff(double* c0, double* u0, double* c1, double* u1, double* c2,
                        double* u2) const {
  // A null value pointer skips its uncertainty too: u0 is not filled when c0 is null, and the call
  // still returns 0.
  if (c0) CCalibration::GetCalCoeff(0, c0, u0);
  if (c1) CCalibration::GetCalCoeff(1, c1, u1);
  if (c2) CCalibration::GetCalCoeff(2, c2, u2);
  return 0;
}

// Evaluates the polynomial and propagates errors to first order. Without withCov only the channel
// uncertainty counts; with it the coefficient terms are added, provided a three-column covariance
// is present. The outputs are written last, so a failed call leaves them untouched.
int CCalEn::GetEnFromChannel(double ch, double uch, double* energy, double* unc,
                             bool withCov) const {
  if (!energy) return -102;
  const double c0 = coeff[0], c1 = coeff[1], c2 = coeff[2];
  const double e = c0 + ch * (c1 + ch * c2);
  double sigma = 0.0;
  if (unc) {
    const double slope = c1 + 2.0 * c2 * ch;
    double var = (uch * slope) * (uch * slope);
    if (withCov && covMatrix.ncols() == 3) {
      // Row 1 is the highest row read below, because the variances come from coeffUnc and only the
      // upper off-diagonal elements from the matrix.
      if (covMatrix.nrows() < 2) return -102;
      try {
        const double u0 = coeffUnc[0], u1 = coeffUnc[1], u2 = coeffUnc[2];
        // The derivatives of E by c0, c1 and c2 are 1, ch and ch², which gives the mixed terms
        // their factors ch, ch² and ch³.
        var += u0 * u0 + (ch * u1) * (ch * u1) + (ch * ch * u2) * (ch * ch * u2) +
               2.0 * ch * covMatrix[0][1] + 2.0 * ch * ch * covMatrix[0][2] +
               2.0 * ch * ch * ch * covMatrix[1][2];
      } catch (int) {
        return -102;
      }
    }
    // Negative covariances can cancel the sum to slightly below zero, where sqrt would return NaN.
    sigma = var > 0.0 ? std::sqrt(var) : 0.0;
  }
  *energy = e;
  if (unc) *unc = sigma;
  return 0;
}

int CCalEn::GetChannelFromEn(double energy, double* ch) const {
  if (!ch) return -102;
  constexpr double t = 1e-13;
  const double c0 = coeff[0], c1 = coeff[1], c2 = coeff[2];
  // With both terms negligible the energy does not depend on the channel, so there is nothing to
  // invert; the answer is channel 0 with status 0.
  if (std::fabs(c1) <= t && std::fabs(c2) <= t) {
    *ch = 0.0;
  } else if (std::fabs(c2) <= t) {
    *ch = (energy - c0) / c1;
  } else {
    // Of the two roots, the code takes the one where the slope c1 + 2·c2·ch equals +√D, so energy
    // rises with channel there. With c0 = 0, c1 = 2, c2 = 0.001 and E = 1000, D is 8 and the
    // channel 2000 / 4.828 = 414.2.
    const double d = c1 * c1 - 4.0 * c2 * (c0 - energy);
    if (d <= 0.0) {
      *ch = 0.0;
    } else {
      const double root = std::sqrt(d);
      // The same root of c2·ch² + c1·ch + c0 − E; the first form avoids the
      // cancellation of √D − c1 when c2 is small against c1.
      *ch = c1 >= 0.0 ? 2.0 * (energy - c0) / (c1 + root) : (root - c1) / (2.0 * c2);
    }
  }
  return 0;
}

int CCalEn::GetChannelFromEn(double energy, int* ch) const {
  if (!ch) return -102;
  double fractional = 0.0;
  // Converting NaN to int is undefined, so a result that is not finite becomes channel 0.
  if (GetChannelFromEn(energy, &fractional) != 0 || !std::isfinite(fractional)) fractional = 0.0;
  // Keep the conversion to int defined for absurd energies.
  fractional = std::min(std::max(fractional, static_cast<double>(INT_MIN)),
                        static_cast<double>(INT_MAX) - 1.0);
  int n = static_cast<int>(fractional);
  // Rounds positive channels half up: 12.5 gives 13 and 12.4 gives 12.
  if (fractional - n >= 0.5) ++n;
  *ch = n;
  return 0;
}

// Multiplies the width by the slope at ch, which for a quadratic is exact when the width is
// centred there: c1 = 2, c2 = 0.001, ch = 1000 and w = 3 give 3 · 4 = 12. The variance adds the
// terms of w, ch, c1 and c2 as if independent; covMatrix is not used.
int CCalEn::WidthToEnergy(double ch, double uch, double w, double uw, double* wEn,
                          double* uwEn) const {
  if (!wEn) return -102;
  const double c1 = coeff[1], c2 = coeff[2];
  const double u1 = coeffUnc[1], u2 = coeffUnc[2];
  const double k = c1 + 2.0 * c2 * ch;
  const double var = k * k * uw * uw + (2.0 * c2 * w) * (2.0 * c2 * w) * uch * uch +
                     w * w * u1 * u1 + (2.0 * ch * w) * (2.0 * ch * w) * u2 * u2;
  *wEn = w * k;
  if (uwEn) *uwEn = var > 0.0 ? std::sqrt(var) : 0.0;
  return 0;
}

int CCalEn::GetFwhmEnFromFwhmChannel(double ch, double uch, double w, double uw, double* wEn,
                                     double* uwEn) const {
  return WidthToEnergy(ch, uch, w, uw, wEn, uwEn);
}

int CCalEn::GetFwtmEnFromFwtmChannel(double ch, double uch, double w, double uw, double* wEn,
                                     double* uwEn) const {
  // A width converts with the local slope whatever fraction of the maximum
  // it is taken at.
  return WidthToEnergy(ch, uch, w, uw, wEn, uwEn);
}

// One point gives a line through the origin, two give the line through both, and three or more a
// least-squares quadratic. chi2 and covMatrix are cleared first, so even a call that fails early
// discards them while the coefficients stay.
int CCalEn::DoEnergyCalib() {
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
      coeff[0] = 0.0;
      coeffUnc[0] = 0.0;
      coeff[1] = p0.ordinate / p0.abscissa;
      coeffUnc[1] = p0.ordinateUnc / p0.abscissa;
    } else {
      const stCalibPoint& p1 = points[1];
      // AddPoint keeps the points sorted, so this mainly catches two points at the same channel,
      // which would make dch zero.
      if (p1.abscissa <= p0.abscissa || p0.abscissa <= 0.0) return -25;
      const double dch = p1.abscissa - p0.abscissa;
      const double uSum = std::sqrt(p0.ordinateUnc * p0.ordinateUnc + p1.ordinateUnc * p1.ordinateUnc);
      coeff[1] = (p1.ordinate - p0.ordinate) / dch;
      coeffUnc[1] = uSum / std::fabs(dch);
      // The line passes through the midpoint of the two points: (100, 210) and (300, 610) give
      // slope 2 and offset 410 − 2 · 200 = 10.
      coeff[0] = (p0.ordinate + p1.ordinate) / 2.0 - coeff[1] * (p0.abscissa + p1.abscissa) / 2.0;
      coeffUnc[0] = uSum / 2.0;
    }
    coeff[2] = 0.0;
    coeffUnc[2] = 0.0;
    chi2 = 0.0;
    // The line meets its points exactly, so the fit quality is set rather than computed.
    r2 = 1.0;
    r2Adj = 1.0;
    return 0;
  }

  try {
    NRvector<double> x(n), y(n), sig(n);
    for (int i = 0; i < n; ++i) {
      const stCalibPoint& p = points[static_cast<std::size_t>(i)];
      x[i] = p.abscissa;
      y[i] = p.ordinate;
      sig[i] = OrdinateSigma(p);
    }
    NRvector<bool> ia(3, true);
    NRvector<double> a(3);
    for (int i = 0; i < 3; ++i) a[i] = defaultCoeff[i];

    FitLinearLeastSquares fit;
    fit.chisq = 0.0;
    fit.ndat = n;
    fit.ma = 3;
    fit.x = &x;
    fit.y = &y;
    fit.sig = &sig;
    fit.ia = &ia;
    fit.a = &a;
    fit.funcs = fPolynomialCalc;
    fit.covar.assign(3, 3, 0.0);
    fit.covariance.assign(3, 3, 0.0);
    if (fit.fit() != 0) return -25;

    if (StoreThreeTermFit(a, fit.chisq, fit.covariance, n) != 0) return -25;

    // Must follow StoreThreeTermFit, because GetEnFromChannel reads the coefficients it has just
    // stored.
    std::vector<double> fitted(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
      GetEnFromChannel(x[i], 0.0, &fitted[static_cast<std::size_t>(i)], nullptr, true);
    UpdateR2(fitted);
  } catch (int) {
    return -102;
  }
  return 0;
}

// A line at 661.7 keV has its edge at about 477.4 keV.
int CCalEn::GetComptonEdge(double e, double u, double* out, double* outUnc) {
  if (!out) return -102;
  const double edge = e * (1.0 - 1.0 / (1.0 + 2.0 * e / kElectronMass));
  // Written as a negation so that NaN also ends here and yields zeros.
  if (!(edge > 0.0 && e > 0.0)) {
    Store(out, outUnc, 0.0, 0.0);
    return 0;
  }
  // Ec = 2E²/(m + 2E), so dEc/dE = 4E(m + E)/(m + 2E)².
  const double den = kElectronMass + 2.0 * e;
  const double derivative = 4.0 * e * (kElectronMass + e) / (den * den);
  Store(out, outUnc, edge, std::fabs(u) * derivative);
  return 0;
}

int CCalEn::GetBackScatterPeak(double e, double u, double* out, double* outUnc) {
  if (!out) return -102;
  double edge = 0.0;
  // The status can be ignored: a null output is the one failure there, and edge is a local.
  GetComptonEdge(e, u, &edge, nullptr);
  const double peak = e - edge;
  if (!(peak > 0.0) || e <= 0.0) {
    Store(out, outUnc, 0.0, 0.0);
    return 0;
  }
  // E − Ec = mE/(m + 2E): the edge moves with E, so the two are not
  // independent; d/dE = m²/(m + 2E)².
  const double den = kElectronMass + 2.0 * e;
  Store(out, outUnc, peak, std::fabs(u) * kElectronMass * kElectronMass / (den * den));
  return 0;
}

// The same energy counts twice, so its error is fully correlated and doubles instead of growing by
// √2.
int CCalEn::getSum2Peak(double e, double u, double* out, double* outUnc) {
  if (!out) return -102;
  Store(out, outUnc, 2.0 * e, 2.0 * u);
  return 0;
}

int CCalEn::getSum3Peak(double e, double u, double* out, double* outUnc) {
  if (!out) return -102;
  Store(out, outUnc, 3.0 * e, 3.0 * u);
  return 0;
}

// Pair production needs two electron masses, so a line at 1022 keV or below yields 0. The 511 keV
// subtracted is taken as exact and u passes through unchanged: 2614.5 gives 2103.5.
int CCalEn::getEscape1(double e, double u, double* out, double* outUnc) {
  if (!out) return -102;
  if (e > 1022.0)
    Store(out, outUnc, e - 511.0, u);
  else
    Store(out, outUnc, 0.0, 0.0);
  return 0;
}

int CCalEn::getEscape2(double e, double u, double* out, double* outUnc) {
  if (!out) return -102;
  if (e > 1022.0)
    Store(out, outUnc, e - 1022.0, u);
  else
    Store(out, outUnc, 0.0, 0.0);
  return 0;
}

int CCalEn::getxRayEscapeK(double e, double u, const char* symbol, double* out, double* outUnc) {
  if (!symbol || symbol[0] == '\0') return -14;
  if (!out) return -102;
  const int z = getAtomicNumber(symbol);
  const double edge = z < 0 ? -1.0 : getXrayEdgeK(z);
  const double alpha = z < 0 ? -1.0 : getXrayKAlphaLine(z);
  // The line must lie above the K edge to eject a K electron. An unknown symbol, or an element
  // without K alpha data, also gives zeros with status 0. For "Ge" the edge is 11.1031 and the
  // mean K alpha about 9.876, so 100 keV gives about 90.124.
  if (edge < 0.0 || alpha < 0.0 || !(e > edge)) {
    Store(out, outUnc, 0.0, 0.0);
    return 0;
  }
  Store(out, outUnc, std::fabs(e - alpha), u);
  return 0;
}

int CCalEn::getxRayEscapeL(double, double, const char*, double* out, double* outUnc) {
  if (out) *out = 0.0;
  if (outUnc) *outUnc = 0.0;
  return -25;
}
