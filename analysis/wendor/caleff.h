// Full-energy peak efficiency as a polynomial in ln E: ln ε = Σ a_k (ln E)^k,
// either one curve or a low- and a high-energy curve meeting at a crossover
// point.
#pragma once

#include "calibration.h"

class CCalEff : public CCalibration {
 public:
  CCalEff();

  using CCalibration::GetCalCoeff;
  using CCalibration::SetCalCoeff;
  // Slots 0 to 4: five values, then their five uncertainties.
  int SetCalCoeff(double a0, double a1, double a2, double a3, double a4, double u0, double u1,
                  double u2, double u3, double u4);
  int GetCalCoeff(double* a0, double* a1, double* a2, double* a3, double* a4, double* u0,
                  double* u1, double* u2, double* u3, double* u4) const;
  // Slots 5 to 9, the same order.
  int SetCalCoeffH(double a0, double a1, double a2, double a3, double a4, double u0, double u1,
                   double u2, double u3, double u4);
  int GetCalCoeffH(double* a0, double* a1, double* a2, double* a3, double* a4, double* u0,
                   double* u1, double* u2, double* u3, double* u4) const;

  int SetCalPolyDegree(int degree);
  int SetCalPolyDegreeLowCurve(int degree);
  int SetCalMethod(int method);
  int SetCalFitCurveModel(int model);
  int SetCalCrossoverPointValue(double energy);
  int GetCalPolyDegree(int* degree) const;
  int GetCalPolyDegreeLowCurve(int* degree) const;
  int GetCalMethod(int* method) const;
  int GetCalFitCurveModel(int* model) const;
  int GetCalCrossoverPointValue(double* energy) const;

  int GetCovMatrixLowCurve(NRmatrix<double>* target) const;
  int SetCovMatrixLowCurve(NRmatrix<double> source);

  int findClosestPointIndex(double energy, int first, int last) const;

  int DoEffCalib();
  int ExecuteEffCalib(int method);
  int GetEffFromEn(double energy, double uEnergy, double* eff, double* unc, bool withCov) const;

  int fitCurveModel;
  int calMethod;
  int polyDegree;
  int lowCurveDegree;
  int crossoverIndex;
  double crossoverEnergy;
  NRmatrix<double> lowCurveCovMatrix;

 private:
  // Fits points first..last with the given degree; a (ten parameters) and
  // the unscaled covariance (10 × 10) and chi-square come back.
  int FitCurve(int method, int first, int last, int degree, NRvector<double>& a,
               NRmatrix<double>& cov, double& chisq) const;
  void SetSlots(int firstSlot, double const* values, double const* uncs);
  void GetSlots(int firstSlot, double* const* values, double* const* uncs) const;
};
