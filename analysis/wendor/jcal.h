// Flat function interface of the three calibrations. A handle is the
// address of the calibration object; Add stores it in the caller's variable,
// Del deletes the object and nulls the variable. Every function returns 0
// on success or a negative status.
#pragma once

#include "caleff.h"
#include "calen.h"
#include "calfwhm.h"
#include "nrutil.h"

extern "C" {

// Energy calibration.
int JCALenAddCalibDetType(CCalEn** handle, int detectorType);
// C linkage gives a function name one meaning, so the variant without a detector type needs a name
// of its own instead of being an overload.
int JCALenAddCalib(CCalEn** handle);
// Takes the address of the caller's variable, since a handle passed by value could not be nulled.
// Other copies of the handle are not reached and dangle once the object is deleted.
int JCALenDelCalib(CCalEn** handle);
int JCALenUpdateDetectorType(CCalEn* h, int detectorType, bool reset);
// Each value is followed by its uncertainty, and the weight comes last. All five are doubles, so
// the compiler does not notice two that are swapped.
int JCALenAddPoint(CCalEn* h, double ch, double uch, double e, double ue, double weight);
// The return value is taken by the status, so the count comes back through n; check the status
// before using it.
int JCALenGetNrOfPoints(CCalEn* h, int* n);
// The outputs stand in the order in which JCALenAddPoint takes them, so a point can be read from
// one calibration and added to another without rearranging it.
int JCALenGetPoint(CCalEn* h, int i, double* ch, double* uch, double* e, double* ue,
                   double* weight);
int JCALenDelPoint(CCalEn* h, int i);
int JCALenDelAll(CCalEn* h);
int JCALenDoCalib(CCalEn* h);
int JCALenGetWeightWithUnc(CCalEn* h, bool* flag);
int JCALenSetWeightWithUnc(CCalEn* h, bool flag);
int JCALenGetChi2(CCalEn* h, double* chi2);
int JCALenSetChi2(CCalEn* h, double chi2);
int JCALenGetR2(CCalEn* h, double* r2, double* r2Adj);
int JCALenSetR2(CCalEn* h, double r2, double r2Adj);
// Only the linkage is C here: NRmatrix is a C++ template that owns heap memory, so the caller must
// be C++ built with the same nrutil.h and share its allocator.
int JCALenGetCovMatrix(CCalEn* h, NRmatrix<double>* m);
int JCALenSetCovMatrix(CCalEn* h, NRmatrix<double>* m);
// Coefficients and uncertainties alternate here, whereas JCALeffSetCalCoeff takes all its
// coefficients first and then all the uncertainties.
int JCALenSetCalCoeff(CCalEn* h, double c0, double u0, double c1, double u1, double c2, double u2);
int JCALenGetCalCoeff(CCalEn* h, double* c0, double* u0, double* c1, double* u1, double* c2,
                      double* u2);
int JCALenGetEnFromChannel(CCalEn* h, double ch, double uch, double* e, double* ue, bool withCov);
int JCALenGetChannelFromEn(CCalEn* h, double e, double* ch);
// The channel comes back as an int here and as a double from JCALenGetChannelFromEn, so one
// variable cannot serve both calls.
int JCALenGetExactChannelFromEn(CCalEn* h, double e, int* ch);
// Takes the position ch as well as the width w, each with its own uncertainty, and returns the
// converted width and its uncertainty through the last two pointers.
int JCALenGetFwhmEnFromFwhmChannel(CCalEn* h, double ch, double uch, double w, double uw,
                                   double* wEn, double* uwEn);
int JCALenGetFwtmEnFromFwtmChannel(CCalEn* h, double ch, double uch, double w, double uw,
                                   double* wEn, double* uwEn);
// This and the following functions share one pattern: an energy and its uncertainty go in, and the
// derived energy and its uncertainty come out through the two pointers. Their signatures are the
// same up to JCALenGetSum3Peak, so a wrong choice among them still compiles.
int JCALenGetComptonEdge(CCalEn* h, double e, double u, double* out, double* outUnc);
int JCALenGetBackScatterPeak(CCalEn* h, double e, double u, double* out, double* outUnc);
int JCALenGetEscape1(CCalEn* h, double e, double u, double* out, double* outUnc);
int JCALenGetEscape2(CCalEn* h, double e, double u, double* out, double* outUnc);
int JCALenGetSum2Peak(CCalEn* h, double e, double u, double* out, double* outUnc);
int JCALenGetSum3Peak(CCalEn* h, double e, double u, double* out, double* outUnc);
int JCALenGetxRayEscapeK(CCalEn* h, double e, double u, const char* symbol, double* out,
                         double* outUnc);

// FWHM calibration.
int JCALfwhmAddCalibDetType(CCalFWHM** handle, int detectorType);
int JCALfwhmAddCalib(CCalFWHM** handle);
int JCALfwhmDelCalib(CCalFWHM** handle);
// Has no reset argument, unlike JCALenUpdateDetectorType.
int JCALfwhmUpdateDetectorType(CCalFWHM* h, int detectorType);
// Same layout as JCALenAddPoint: the abscissa and its uncertainty, then the width and its
// uncertainty, then the weight.
int JCALfwhmAddPoint(CCalFWHM* h, double x, double ux, double fwhm, double ufwhm, double weight);
int JCALfwhmGetNrOfPoints(CCalFWHM* h, int* n);
int JCALfwhmGetPoint(CCalFWHM* h, int i, double* x, double* ux, double* fwhm, double* ufwhm,
                     double* weight);
int JCALfwhmDelPoint(CCalFWHM* h, int i);
int JCALfwhmDelAll(CCalFWHM* h);
int JCALfwhmDoCalib(CCalFWHM* h);
int JCALfwhmGetWeightWithUnc(CCalFWHM* h, bool* flag);
int JCALfwhmSetWeightWithUnc(CCalFWHM* h, bool flag);
int JCALfwhmGetChi2(CCalFWHM* h, double* chi2);
int JCALfwhmSetChi2(CCalFWHM* h, double chi2);
int JCALfwhmGetR2(CCalFWHM* h, double* r2, double* r2Adj);
int JCALfwhmSetR2(CCalFWHM* h, double r2, double r2Adj);
int JCALfwhmGetCovMatrix(CCalFWHM* h, NRmatrix<double>* m);
int JCALfwhmSetCovMatrix(CCalFWHM* h, NRmatrix<double>* m);
// Order: constant, linear term, square-root term.
int JCALfwhmSetCalCoeff(CCalFWHM* h, double c0, double u0, double c2, double u2, double c1,
                        double u1);
// Returns the terms in the order of the setter, so c2 stands before c1. A linear coefficient of
// 0.5 and a square-root coefficient of 2 come back as c2 = 0.5 and c1 = 2; pointers passed in
// numeric order would exchange them without a compiler error.
int JCALfwhmGetCalCoeff(CCalFWHM* h, double* c0, double* u0, double* c2, double* u2, double* c1,
                        double* u1);
// The linear and the square-root term have a flag each, set by separate calls, so one can be
// changed without knowing the other.
int JCALfwhmSetFitLinear(CCalFWHM* h, bool flag);
int JCALfwhmSetFitSqrt(CCalFWHM* h, bool flag);
int JCALfwhmGetFwhmFromX(CCalFWHM* h, double x, double ux, double* fwhm, double* unc,
                         bool withCov);

// Efficiency calibration.
int JCALeffAddCalib(CCalEff** handle);
int JCALeffDelCalib(CCalEff** handle);
int JCALeffAddPoint(CCalEff* h, double e, double ue, double eff, double ueff, double weight);
int JCALeffGetNrOfPoints(CCalEff* h, int* n);
int JCALeffGetPoint(CCalEff* h, int i, double* e, double* ue, double* eff, double* ueff,
                    double* weight);
int JCALeffDelPoint(CCalEff* h, int i);
int JCALeffDelAll(CCalEff* h);
int JCALeffDoCalib(CCalEff* h);
int JCALeffGetWeightWithUnc(CCalEff* h, bool* flag);
int JCALeffSetWeightWithUnc(CCalEff* h, bool flag);
int JCALeffGetChi2(CCalEff* h, double* chi2);
int JCALeffSetChi2(CCalEff* h, double chi2);
int JCALeffGetR2(CCalEff* h, double* r2, double* r2Adj);
int JCALeffSetR2(CCalEff* h, double r2, double r2Adj);
int JCALeffGetCovMatrix(CCalEff* h, NRmatrix<double>* m);
int JCALeffSetCovMatrix(CCalEff* h, NRmatrix<double>* m);
// The low curve has a covariance matrix apart from the one of JCALeffGetCovMatrix; code that saves
// and restores a calibration has to carry both.
int JCALeffGetCovMatrixLowCurve(CCalEff* h, NRmatrix<double>* m);
int JCALeffSetCovMatrixLowCurve(CCalEff* h, NRmatrix<double>* m);
// Five coefficients come first, then their five uncertainties in the same order, so u3 belongs to
// a3 although five arguments lie between them.
int JCALeffSetCalCoeff(CCalEff* h, double a0, double a1, double a2, double a3, double a4,
                       double u0, double u1, double u2, double u3, double u4);
int JCALeffGetCalCoeff(CCalEff* h, double* a0, double* a1, double* a2, double* a3, double* a4,
                       double* u0, double* u1, double* u2, double* u3, double* u4);
// Same argument list as JCALeffSetCalCoeff, but a separate pair of functions: what is set here is
// read with JCALeffGetCalCoeffH.
int JCALeffSetCalCoeffH(CCalEff* h, double a0, double a1, double a2, double a3, double a4,
                        double u0, double u1, double u2, double u3, double u4);
int JCALeffGetCalCoeffH(CCalEff* h, double* a0, double* a1, double* a2, double* a3, double* a4,
                        double* u0, double* u1, double* u2, double* u3, double* u4);
// A polynomial of degree d has d + 1 coefficients, so the five slots of the coefficient functions
// have room for degree 4 at most.
int JCALeffSetCalPolyDegree(CCalEff* h, int degree);
int JCALeffGetCalPolyDegree(CCalEff* h, int* degree);
// The low curve has its own degree, set apart from that of JCALeffSetCalPolyDegree.
int JCALeffSetCalPolyDegreeLowCurve(CCalEff* h, int degree);
int JCALeffGetCalPolyDegreeLowCurve(CCalEff* h, int* degree);
int JCALeffSetCalCrossoverPointValue(CCalEff* h, double energy);
int JCALeffGetCalCrossoverPointValue(CCalEff* h, double* energy);
// The method is a plain int, as is the model below, so the compiler accepts a number that stands
// for no method, or a model passed as a method.
int JCALeffSetCalMethod(CCalEff* h, int method);
int JCALeffGetCalMethod(CCalEff* h, int* method);
int JCALeffSetCalFitCurveModel(CCalEff* h, int model);
int JCALeffGetCalFitCurveModel(CCalEff* h, int* model);
int JCALeffGetEffFromEn(CCalEff* h, double e, double ue, double* eff, double* unc, bool withCov);
}
