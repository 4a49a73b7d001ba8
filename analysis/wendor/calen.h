// Channel <-> energy through E(ch) = c0 + ch·(c1 + ch·c2), and where a line's
// side effects in the crystal show up (Compton edge, backscatter, escape and
// sum peaks).
#pragma once

#include "calibration.h"

class CCalEn : public CCalibration {
 public:
  CCalEn();
  explicit CCalEn(int detectorType);

  // Default slope in keV per channel of a detector-type code.
  static double DefaultSlope(int detectorType);

  int SetDetectorType(int detectorType, bool resetCoefficients);

  using CCalibration::GetCalCoeff;
  using CCalibration::SetCalCoeff;
  int SetCalCoeff(double c0, double u0, double c1, double u1, double c2, double u2);
  int GetCalCoeff(double* c0, double* u0, double* c1, double* u1, double* c2, double* u2) const;

  int GetEnFromChannel(double ch, double uch, double* energy, double* unc, bool withCov) const;
  int GetChannelFromEn(double energy, double* ch) const;
  int GetChannelFromEn(double energy, int* ch) const;
  int GetFwhmEnFromFwhmChannel(double ch, double uch, double w, double uw, double* wEn,
                               double* uwEn) const;
  int GetFwtmEnFromFwtmChannel(double ch, double uch, double w, double uw, double* wEn,
                               double* uwEn) const;

  int DoEnergyCalib();

  // Artefact lines of a gamma line of energy e (keV) with uncertainty u.
  static int GetComptonEdge(double e, double u, double* out, double* outUnc);
  static int GetBackScatterPeak(double e, double u, double* out, double* outUnc);
  static int getSum2Peak(double e, double u, double* out, double* outUnc);
  static int getSum3Peak(double e, double u, double* out, double* outUnc);
  static int getEscape1(double e, double u, double* out, double* outUnc);
  static int getEscape2(double e, double u, double* out, double* outUnc);
  static int getxRayEscapeK(double e, double u, const char* symbol, double* out, double* outUnc);
  static int getxRayEscapeL(double e, double u, const char* symbol, double* out, double* outUnc);

  double defaultCoeff[3];

 private:
  int WidthToEnergy(double ch, double uch, double w, double uw, double* wEn, double* uwEn) const;
};
