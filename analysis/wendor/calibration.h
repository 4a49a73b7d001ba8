// Common state of the energy, FWHM and efficiency calibrations: points,
// coefficients, fit quality and covariance. Morvel reads coeff[0] and
// coeff[1] of an energy calibration straight from the object, so the field
// order below is shared with it and must not change.
#pragma once

#include <vector>

#include "nrutil.h"

class CCalibration {
 public:
  struct stCalibPoint {
    double abscissa;     // sort key: channel, position or energy
    double abscissaUnc;  // kept, used by no fit
    double ordinate;     // energy, FWHM or efficiency
    double ordinateUnc;
    double weight;       // efficiency only: divides the standard deviation
  };

  CCalibration();
  virtual ~CCalibration();

  int SetCalCoeff(int i, double value, double unc);
  int GetCalCoeff(int i, double* value, double* unc) const;

  int GetNrOfPoints(int* n) const;
  int AddPoint(double abscissa, double abscissaUnc, double ordinate, double ordinateUnc,
               double weight);
  int GetPoint(int i, double* abscissa, double* abscissaUnc, double* ordinate,
               double* ordinateUnc, double* weight) const;
  int DelPoint(int i);
  int DelAll();

  int GetChi2(double* value) const;
  int SetChi2(double value);
  int GetR2(double* value, double* adjusted) const;
  int SetR2(double value, double adjusted);
  int GetWeightWithUnc(bool* flag) const;
  int SetWeightWithUnc(bool flag);
  int GetCovMatrix(NRmatrix<double>* target) const;
  int SetCovMatrix(NRmatrix<double> source);

  // R² of fitted values f (one per point, in point order) against the
  // ordinates; with logFlag both sides are compared as logarithms.
  int CalculateR2(const double* f, int n, double* r2Out, double* r2AdjOut, bool logFlag) const;

  double coeff[10];
  double coeffUnc[10];
  double chi2;
  double r2;
  double r2Adj;
  NRmatrix<double> covMatrix;
  int nPoints;
  int nCoeff;
  bool weightWithUnc;
  std::vector<stCalibPoint> points;

 protected:
  // Standard deviation of point p in the energy and FWHM fits.
  double OrdinateSigma(const stCalibPoint& p) const;
  // Keeps a fitted three-term model: chi-square per degree of freedom of n
  // points, the covariance scaled by it and the coefficients with their
  // uncertainties. -25 for a negative variance.
  int StoreThreeTermFit(const NRvector<double>& a, double chisq, const NRmatrix<double>& covariance,
                        int n);
  // R-squared of the points against the values of the new coefficients.
  void UpdateR2(const std::vector<double>& fitted);
};
