// Peak width against position: FWHM(x) = c0 + c1·√x + c2·x, in the units of
// the caller's points. Morvel calls GetFwhmFromX on the object directly.
#pragma once

#include "calibration.h"

class CCalFWHM : public CCalibration {
 public:
  CCalFWHM();
  explicit CCalFWHM(int detectorType);

  // Default square-root coefficient of a detector-type code.
  static double DefaultSqrtCoeff(int detectorType);

  int SetDetectorType(int detectorType);

  using CCalibration::GetCalCoeff;
  using CCalibration::SetCalCoeff;
  // Public order: constant, linear term, square-root term.
  int SetCalCoeff(double c0, double u0, double c2, double u2, double c1, double u1);
  int GetCalCoeff(double* c0, double* u0, double* c2, double* u2, double* c1, double* u1) const;

  int SetFitLinear(bool flag);
  int SetFitSqrt(bool flag);

  int GetFwhmFromX(double x, double ux, double* fwhm, double* unc, bool withCov) const;
  // The FWHM at the channels first, first + 1, ... first + count - 1, each
  // as GetFwhmFromX gives it: a search takes one at every channel.
  int GetFwhmsAtChannels(int first, int count, double* fwhm) const;
  int DoFWHMCalib();

  bool fitLinear;
  bool fitSqrt;
  double defaultCoeff[3];
};
