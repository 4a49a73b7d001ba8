/*
 * Exposes the energy, FWHM and efficiency calibration classes as plain functions with C linkage
 * that work on object pointers. An Add function creates the object and stores it in the caller's
 * handle, the other calls take that pointer, and the matching Del function frees it. Operations
 * the three families share go through the templates at the top, the rest call the member directly.
 * A null object gives -102 and a null handle address -101. Member statuses are either folded into
 * one code per kind of operation by Map or handed back unchanged, so the meaning of a code depends
 * on the function called.
 */
#include "jcal.h"

#include "VelotraImportPath.h"

namespace {

// Any non-zero status of the member becomes the family's code.
int Map(int status, int code) { return status != 0 ? code : 0; }

// Clearing the caller's pointer makes a second call return -101 instead of deleting twice. Other
// copies of the pointer are not cleared and must not be used afterwards. The templates stand
// outside the extern "C" block because a template cannot have C linkage.
template <class C>
int DelCalib(C** handle) {
  if (!handle || !*handle) return -101;
  delete *handle;
  *handle = nullptr;
  return 0;
}

// The three families differ only in what the two value pairs mean, so one body serves them all.
// Any failure of the member appears as -20.
template <class C>
int AddPoint(C* h, double a, double ua, double o, double uo, double w) {
  if (!h) return -102;
  return Map(h->AddPoint(a, ua, o, uo, w), -20);
}

// Failure of the member is reported as -13, the code the FWHM getters further down use too.
template <class C>
int GetNrOfPoints(C* h, int* n) {
  if (!h) return -102;
  return Map(h->GetNrOfPoints(n), -13);
}

// The index and the output pointers go to the member unchecked by this layer; whatever it refuses
// comes back as -21.
template <class C>
int GetPoint(C* h, int i, double* a, double* ua, double* o, double* uo, double* w) {
  if (!h) return -102;
  return Map(h->GetPoint(i, a, ua, o, uo, w), -21);
}

// A refused index comes back as -22, apart from the -21 of GetPoint, so a caller can tell reading
// from deleting.
template <class C>
int DelPoint(C* h, int i) {
  if (!h) return -102;
  return Map(h->DelPoint(i), -22);
}

// Empties the point list through the member while the object itself stays alive; DelCalib is what
// frees it.
template <class C>
int DelAll(C* h) {
  if (!h) return -102;
  return Map(h->DelAll(), -23);
}

// Unlike the point functions, this hands the member's own status through, so its codes are not
// limited to one value.
template <class C>
int GetR2(C* h, double* r2, double* adj) {
  if (!h) return -102;
  return h->GetR2(r2, adj);
}

// The two values are stored through the member as given, and its status is returned without
// mapping.
template <class C>
int SetR2(C* h, double r2, double adj) {
  if (!h) return -102;
  return h->SetR2(r2, adj);
}

// m is passed on without a test here, in contrast to SetCov, which has to dereference it.
template <class C>
int GetCov(C* h, NRmatrix<double>* m) {
  if (!h) return -102;
  return h->GetCovMatrix(m);
}

// The object is tested before the matrix, so two null arguments give -102. The member works on a
// local copy, which keeps the caller's matrix unchanged whatever it does with its argument.
template <class C>
int SetCov(C* h, NRmatrix<double>* m) {
  if (!h) return -102;
  if (!m) return -12;
  NRmatrix<double> copy(*m);
  return h->SetCovMatrix(copy);
}

// Takes over object: it goes to the caller through the handle, or is deleted if there is no place
// to store it. The old content of *handle is not read, so it may be uninitialised, but an object
// still stored there has to be deleted beforehand or its pointer is lost.
template <class C>
int AddCalib(C** handle, C* object) {
  if (!handle) {
    delete object;
    return -101;
  }
  *handle = object;
  return 0;
}

}  // namespace

extern "C" {

// ---- energy ----

VELOTRA_IMPORT_PATH int JCALenAddCalibDetType(CCalEn** handle, int detectorType) {
  // Tested before the new, so that no object is constructed for a call that cannot return it.
  if (!handle) return -101;
  return AddCalib(handle, new CCalEn(detectorType));
}
// Same as the function above with detector type 0.
int JCALenAddCalib(CCalEn** handle) { return JCALenAddCalibDetType(handle, 0); }
int JCALenDelCalib(CCalEn** handle) { return DelCalib(handle); }
// Changes the type on an existing object; reset is passed on, and the status of the member comes
// back unmapped.
int JCALenUpdateDetectorType(CCalEn* h, int detectorType, bool reset) {
  if (!h) return -102;
  return h->SetDetectorType(detectorType, reset);
}
int JCALenAddPoint(CCalEn* h, double ch, double uch, double e, double ue, double weight) {
  return AddPoint(h, ch, uch, e, ue, weight);
}
int JCALenGetNrOfPoints(CCalEn* h, int* n) { return GetNrOfPoints(h, n); }
int JCALenGetPoint(CCalEn* h, int i, double* ch, double* uch, double* e, double* ue,
                   double* weight) {
  return GetPoint(h, i, ch, uch, e, ue, weight);
}
int JCALenDelPoint(CCalEn* h, int i) { return DelPoint(h, i); }
int JCALenDelAll(CCalEn* h) { return DelAll(h); }
// Runs the fit over the points added so far. The cause of a failure is lost here, since every
// non-zero status becomes -45.
int JCALenDoCalib(CCalEn* h) {
  if (!h) return -102;
  return Map(h->DoEnergyCalib(), -45);
}
// The flag and chi-square functions of this family return the member's status as it is, while
// their FWHM counterparts map it to -13 or -12.
int JCALenGetWeightWithUnc(CCalEn* h, bool* flag) {
  if (!h) return -102;
  return h->GetWeightWithUnc(flag);
}
int JCALenSetWeightWithUnc(CCalEn* h, bool flag) {
  if (!h) return -102;
  return h->SetWeightWithUnc(flag);
}
int JCALenGetChi2(CCalEn* h, double* chi2) {
  if (!h) return -102;
  return h->GetChi2(chi2);
}
int JCALenSetChi2(CCalEn* h, double chi2) {
  if (!h) return -102;
  return h->SetChi2(chi2);
}
int JCALenGetR2(CCalEn* h, double* r2, double* r2Adj) { return GetR2(h, r2, r2Adj); }
int JCALenSetR2(CCalEn* h, double r2, double r2Adj) { return SetR2(h, r2, r2Adj); }
int JCALenGetCovMatrix(CCalEn* h, NRmatrix<double>* m) { return GetCov(h, m); }
int JCALenSetCovMatrix(CCalEn* h, NRmatrix<double>* m) { return SetCov(h, m); }
// Each coefficient is followed directly by its u value, in rising order 0, 1, 2. The FWHM and
// efficiency functions order their arguments differently.
VELOTRA_IMPORT_PATH int JCALenSetCalCoeff(CCalEn* h, double c0, double u0, double c1, double u1,
                                          double c2, double u2) {
  if (!h) return -102;
  return h->SetCalCoeff(c0, u0, c1, u1, c2, u2);
}
int JCALenGetCalCoeff(CCalEn* h, double* c0, double* u0, double* c1, double* u1, double* c2,
                      double* u2) {
  if (!h) return -102;
  return h->GetCalCoeff(c0, u0, c1, u1, c2, u2);
}
// This and the conversions below fold every failure into -25. withCov is passed on to the member.
int JCALenGetEnFromChannel(CCalEn* h, double ch, double uch, double* e, double* ue,
                           bool withCov) {
  if (!h) return -102;
  return Map(h->GetEnFromChannel(ch, uch, e, ue, withCov), -25);
}
int JCALenGetChannelFromEn(CCalEn* h, double e, double* ch) {
  if (!h) return -102;
  return Map(h->GetChannelFromEn(e, ch), -25);
}
// The int pointer selects another overload of GetChannelFromEn than the double pointer above, so
// changing the type of ch changes which member runs.
int JCALenGetExactChannelFromEn(CCalEn* h, double e, int* ch) {
  if (!h) return -102;
  return Map(h->GetChannelFromEn(e, ch), -25);
}
// Takes the position as well as the width, each with its u value, because the member converts the
// width at that channel.
int JCALenGetFwhmEnFromFwhmChannel(CCalEn* h, double ch, double uch, double w, double uw,
                                   double* wEn, double* uwEn) {
  if (!h) return -102;
  return Map(h->GetFwhmEnFromFwhmChannel(ch, uch, w, uw, wEn, uwEn), -25);
}
int JCALenGetFwtmEnFromFwtmChannel(CCalEn* h, double ch, double uch, double w, double uw,
                                   double* wEn, double* uwEn) {
  if (!h) return -102;
  return Map(h->GetFwtmEnFromFwtmChannel(ch, uch, w, uw, wEn, uwEn), -25);
}
// The line functions use no calibration state: the handle is only tested.
int JCALenGetComptonEdge(CCalEn* h, double e, double u, double* out, double* outUnc) {
  // The members are called on the class, not on h, so the result is the same for any object,
  // calibrated or not. A null h is still refused, as everywhere else in this interface.
  if (!h) return -102;
  return Map(CCalEn::GetComptonEdge(e, u, out, outUnc), -25);
}
int JCALenGetBackScatterPeak(CCalEn* h, double e, double u, double* out, double* outUnc) {
  if (!h) return -102;
  return Map(CCalEn::GetBackScatterPeak(e, u, out, outUnc), -25);
}
int JCALenGetEscape1(CCalEn* h, double e, double u, double* out, double* outUnc) {
  if (!h) return -102;
  return Map(CCalEn::getEscape1(e, u, out, outUnc), -25);
}
int JCALenGetEscape2(CCalEn* h, double e, double u, double* out, double* outUnc) {
  if (!h) return -102;
  return Map(CCalEn::getEscape2(e, u, out, outUnc), -25);
}
int JCALenGetSum2Peak(CCalEn* h, double e, double u, double* out, double* outUnc) {
  if (!h) return -102;
  return Map(CCalEn::getSum2Peak(e, u, out, outUnc), -25);
}
int JCALenGetSum3Peak(CCalEn* h, double e, double u, double* out, double* outUnc) {
  if (!h) return -102;
  return Map(CCalEn::getSum3Peak(e, u, out, outUnc), -25);
}
// The only line function with a further input: symbol is handed on as it is, and a failure of the
// member gives -25.
int JCALenGetxRayEscapeK(CCalEn* h, double e, double u, const char* symbol, double* out,
                         double* outUnc) {
  if (!h) return -102;
  return Map(CCalEn::getxRayEscapeK(e, u, symbol, out, outUnc), -25);
}

// ---- FWHM ----

VELOTRA_IMPORT_PATH int JCALfwhmAddCalibDetType(CCalFWHM** handle, int detectorType) {
  // As in the energy family, the handle is tested first so that nothing is constructed in vain.
  if (!handle) return -101;
  return AddCalib(handle, new CCalFWHM(detectorType));
}
// Same as the function above with detector type 0.
int JCALfwhmAddCalib(CCalFWHM** handle) { return JCALfwhmAddCalibDetType(handle, 0); }
int JCALfwhmDelCalib(CCalFWHM** handle) { return DelCalib(handle); }
int JCALfwhmUpdateDetectorType(CCalFWHM* h, int detectorType) {
  if (!h) return -102;
  return h->SetDetectorType(detectorType);
}
int JCALfwhmAddPoint(CCalFWHM* h, double x, double ux, double fwhm, double ufwhm, double weight) {
  return AddPoint(h, x, ux, fwhm, ufwhm, weight);
}
int JCALfwhmGetNrOfPoints(CCalFWHM* h, int* n) { return GetNrOfPoints(h, n); }
int JCALfwhmGetPoint(CCalFWHM* h, int i, double* x, double* ux, double* fwhm, double* ufwhm,
                     double* weight) {
  return GetPoint(h, i, x, ux, fwhm, ufwhm, weight);
}
int JCALfwhmDelPoint(CCalFWHM* h, int i) { return DelPoint(h, i); }
int JCALfwhmDelAll(CCalFWHM* h) { return DelAll(h); }
// Uses the same -45 as the energy and efficiency fits, so callers can treat a failed fit alike in
// all three.
int JCALfwhmDoCalib(CCalFWHM* h) {
  if (!h) return -102;
  return Map(h->DoFWHMCalib(), -45);
}
// From here to the chi-square setter each status is mapped, -13 for reading and -12 for writing;
// the R2 and covariance functions after them return it unmapped.
int JCALfwhmGetWeightWithUnc(CCalFWHM* h, bool* flag) {
  if (!h) return -102;
  return Map(h->GetWeightWithUnc(flag), -13);
}
int JCALfwhmSetWeightWithUnc(CCalFWHM* h, bool flag) {
  if (!h) return -102;
  return Map(h->SetWeightWithUnc(flag), -12);
}
int JCALfwhmGetChi2(CCalFWHM* h, double* chi2) {
  if (!h) return -102;
  return Map(h->GetChi2(chi2), -13);
}
int JCALfwhmSetChi2(CCalFWHM* h, double chi2) {
  if (!h) return -102;
  return Map(h->SetChi2(chi2), -12);
}
int JCALfwhmGetR2(CCalFWHM* h, double* r2, double* r2Adj) { return GetR2(h, r2, r2Adj); }
int JCALfwhmSetR2(CCalFWHM* h, double r2, double r2Adj) { return SetR2(h, r2, r2Adj); }
int JCALfwhmGetCovMatrix(CCalFWHM* h, NRmatrix<double>* m) { return GetCov(h, m); }
int JCALfwhmSetCovMatrix(CCalFWHM* h, NRmatrix<double>* m) { return SetCov(h, m); }
// Mind the order: the pair of c2 comes before the pair of c1, here and in the getter. All six are
// doubles, so the compiler does not notice arguments given in rising order.
int JCALfwhmSetCalCoeff(CCalFWHM* h, double c0, double u0, double c2, double u2, double c1,
                        double u1) {
  if (!h) return -102;
  return h->SetCalCoeff(c0, u0, c2, u2, c1, u1);
}
int JCALfwhmGetCalCoeff(CCalFWHM* h, double* c0, double* u0, double* c2, double* u2, double* c1,
                        double* u1) {
  if (!h) return -102;
  return h->GetCalCoeff(c0, u0, c2, u2, c1, u1);
}
// This flag and the one of SetFitSqrt are set by separate calls; this layer does not check the
// combination.
int JCALfwhmSetFitLinear(CCalFWHM* h, bool flag) {
  if (!h) return -102;
  return h->SetFitLinear(flag);
}
int JCALfwhmSetFitSqrt(CCalFWHM* h, bool flag) {
  if (!h) return -102;
  return h->SetFitSqrt(flag);
}
// A failure of the member, whatever its cause, gives -25, as in the energy conversions.
int JCALfwhmGetFwhmFromX(CCalFWHM* h, double x, double ux, double* fwhm, double* unc,
                         bool withCov) {
  if (!h) return -102;
  return Map(h->GetFwhmFromX(x, ux, fwhm, unc, withCov), -25);
}

// ---- efficiency ----

VELOTRA_IMPORT_PATH int JCALeffAddCalib(CCalEff** handle) {
  // This family has no detector type, so there is a single Add function and the object is built
  // without arguments.
  if (!handle) return -101;
  return AddCalib(handle, new CCalEff());
}
int JCALeffDelCalib(CCalEff** handle) { return DelCalib(handle); }
int JCALeffAddPoint(CCalEff* h, double e, double ue, double eff, double ueff, double weight) {
  return AddPoint(h, e, ue, eff, ueff, weight);
}
int JCALeffGetNrOfPoints(CCalEff* h, int* n) { return GetNrOfPoints(h, n); }
int JCALeffGetPoint(CCalEff* h, int i, double* e, double* ue, double* eff, double* ueff,
                    double* weight) {
  return GetPoint(h, i, e, ue, eff, ueff, weight);
}
int JCALeffDelPoint(CCalEff* h, int i) { return DelPoint(h, i); }
int JCALeffDelAll(CCalEff* h) { return DelAll(h); }
// Settings such as degree, method and curve model are made through their own functions on the same
// object, not passed here.
int JCALeffDoCalib(CCalEff* h) {
  if (!h) return -102;
  return Map(h->DoEffCalib(), -45);
}
int JCALeffGetWeightWithUnc(CCalEff* h, bool* flag) {
  if (!h) return -102;
  return h->GetWeightWithUnc(flag);
}
int JCALeffSetWeightWithUnc(CCalEff* h, bool flag) {
  if (!h) return -102;
  return h->SetWeightWithUnc(flag);
}
int JCALeffGetChi2(CCalEff* h, double* chi2) {
  if (!h) return -102;
  return h->GetChi2(chi2);
}
int JCALeffSetChi2(CCalEff* h, double chi2) {
  if (!h) return -102;
  return h->SetChi2(chi2);
}
int JCALeffGetR2(CCalEff* h, double* r2, double* r2Adj) { return GetR2(h, r2, r2Adj); }
int JCALeffSetR2(CCalEff* h, double r2, double r2Adj) { return SetR2(h, r2, r2Adj); }
int JCALeffGetCovMatrix(CCalEff* h, NRmatrix<double>* m) { return GetCov(h, m); }
int JCALeffSetCovMatrix(CCalEff* h, NRmatrix<double>* m) { return SetCov(h, m); }
// The object has a second covariance matrix with its own getter and setter, apart from the one
// GetCov reads.
int JCALeffGetCovMatrixLowCurve(CCalEff* h, NRmatrix<double>* m) {
  if (!h) return -102;
  return h->GetCovMatrixLowCurve(m);
}
// Follows SetCov step by step, with the same order of tests, -12 for a null matrix and a local
// copy for the member.
int JCALeffSetCovMatrixLowCurve(CCalEff* h, NRmatrix<double>* m) {
  if (!h) return -102;
  if (!m) return -12;
  NRmatrix<double> copy(*m);
  return h->SetCovMatrixLowCurve(copy);
}
// All five a values come first and then the five u values, unlike the alternating pairs of the
// other two families.
int JCALeffSetCalCoeff(CCalEff* h, double a0, double a1, double a2, double a3, double a4,
                       double u0, double u1, double u2, double u3, double u4) {
  if (!h) return -102;
  return h->SetCalCoeff(a0, a1, a2, a3, a4, u0, u1, u2, u3, u4);
}
int JCALeffGetCalCoeff(CCalEff* h, double* a0, double* a1, double* a2, double* a3, double* a4,
                       double* u0, double* u1, double* u2, double* u3, double* u4) {
  if (!h) return -102;
  return h->GetCalCoeff(a0, a1, a2, a3, a4, u0, u1, u2, u3, u4);
}
// Same argument order as SetCalCoeff, but a different member is called, so the two sets have to be
// given separately.
int JCALeffSetCalCoeffH(CCalEff* h, double a0, double a1, double a2, double a3, double a4,
                        double u0, double u1, double u2, double u3, double u4) {
  if (!h) return -102;
  return h->SetCalCoeffH(a0, a1, a2, a3, a4, u0, u1, u2, u3, u4);
}
int JCALeffGetCalCoeffH(CCalEff* h, double* a0, double* a1, double* a2, double* a3, double* a4,
                        double* u0, double* u1, double* u2, double* u3, double* u4) {
  if (!h) return -102;
  return h->GetCalCoeffH(a0, a1, a2, a3, a4, u0, u1, u2, u3, u4);
}
int JCALeffSetCalPolyDegree(CCalEff* h, int degree) {
  if (!h) return -102;
  return h->SetCalPolyDegree(degree);
}
int JCALeffGetCalPolyDegree(CCalEff* h, int* degree) {
  if (!h) return -102;
  return h->GetCalPolyDegree(degree);
}
// Separate from SetCalPolyDegree: setting one degree here does not call the setter of the other.
int JCALeffSetCalPolyDegreeLowCurve(CCalEff* h, int degree) {
  if (!h) return -102;
  return h->SetCalPolyDegreeLowCurve(degree);
}
int JCALeffGetCalPolyDegreeLowCurve(CCalEff* h, int* degree) {
  if (!h) return -102;
  return h->GetCalPolyDegreeLowCurve(degree);
}
int JCALeffSetCalCrossoverPointValue(CCalEff* h, double energy) {
  if (!h) return -102;
  return h->SetCalCrossoverPointValue(energy);
}
int JCALeffGetCalCrossoverPointValue(CCalEff* h, double* energy) {
  if (!h) return -102;
  return h->GetCalCrossoverPointValue(energy);
}
int JCALeffSetCalMethod(CCalEff* h, int method) {
  if (!h) return -102;
  return h->SetCalMethod(method);
}
int JCALeffGetCalMethod(CCalEff* h, int* method) {
  if (!h) return -102;
  return h->GetCalMethod(method);
}
int JCALeffSetCalFitCurveModel(CCalEff* h, int model) {
  if (!h) return -102;
  return h->SetCalFitCurveModel(model);
}
int JCALeffGetCalFitCurveModel(CCalEff* h, int* model) {
  if (!h) return -102;
  return h->GetCalFitCurveModel(model);
}
// Maps every failure to -25, so the three families report a failed evaluation with the same code.
int JCALeffGetEffFromEn(CCalEff* h, double e, double ue, double* eff, double* unc, bool withCov) {
  if (!h) return -102;
  return Map(h->GetEffFromEn(e, ue, eff, unc, withCov), -25);
}

}  // extern "C"
