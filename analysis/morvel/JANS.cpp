/*
 * Wraps the methods of CAnalyze in functions with C linkage, so that a caller needs only a pointer
 * and a status. Two functions create the object behind that pointer and one deletes it; the rest
 * go through JANS_CALL, which hands a lambda to guarded, where a null handle is refused and a
 * thrown int becomes the return value. The layer keeps no state of its own: whatever lasts between
 * calls lives in the object. It tests the handle and some of the linked objects for null, while
 * numbers, indexes and most result pointers go on to the method as they came.
 */
#include "JANS.h"

#include "CAnalyze.h"

namespace {
constexpr int kErrNullVariable = -101;
// Stands for a null handle and for a null object to link. PS_Hypermet gives the same -102 when the
// spectrum or the energy calibration is not set, so this status from a search does not by itself
// mean that h was null.
constexpr int kErrNullHandle = -102;

// A thrown int code must not cross the C boundary; it becomes the status.
template <class F>
int guarded(CAnalyze* h, F&& call) {
  // This has to precede call(), because the lambda from JANS_CALL dereferences h as soon as it
  // runs.
  if (!h) return kErrNullHandle;
  try {
    return call();
  } catch (int code) {
    // The handler matches int alone, without conversions, so a new error code has to be thrown as
    // an int to come back as a status; the -999 that FitBoundedLevenbergMarquardt::fit throws for
    // too short vectors has that type.
    return code;
  }
}
}  // namespace

// Holds the return itself, so a check or an assignment has to stand before it, and the wrapper's
// handle parameter has to be named h. Commas inside the method's parentheses do not split the
// macro argument. Capture by reference works because guarded runs the lambda before the wrapper
// returns.
#define JANS_CALL(expr) return guarded(h, [&] { return h->expr; })

extern "C" {

int JANSAddAnalysis(CSpectrum* spectrum, CAnalyze** handle) {
  // Both pointers are tested before the allocation, so a refused call creates no object and leaves
  // *handle as it was.
  if (!spectrum) return kErrNullHandle;
  if (!handle) return kErrNullVariable;
  auto* a = new CAnalyze();
  a->SetSpectrum(spectrum);
  *handle = a;
  return 0;
}

int JANSAddFitCopy(const CAnalyze* from, CAnalyze** handle) {
  if (!from) return kErrNullHandle;
  if (!handle) return kErrNullVariable;
  try {
    auto* a = new CAnalyze();
    // The handle is stored only after this returns, so when it throws the caller's variable keeps
    // its old value and the status is -101.
    a->TakeFitSetup(*from);
    *handle = a;
  } catch (...) {
    return kErrNullVariable;
  }
  return 0;
}

int JANSDelAnalysis(CAnalyze** handle) {
  if (!handle || !*handle) return kErrNullVariable;
  // The caller's variable is nulled after the delete, so a second call with it returns -101
  // instead of deleting twice. Copies of the handle held elsewhere are not reset and must not be
  // used again.
  delete *handle;
  *handle = nullptr;
  return 0;
}

int JANSSetSpectrum(CAnalyze* h, CSpectrum* s) {
  // The object is tested before the handle and both give -102, so a link can be replaced through
  // this function but not cleared.
  if (!s) return kErrNullHandle;
  JANS_CALL(SetSpectrum(s));
}
int JANSSetEnergyCal(CAnalyze* h, CCalEn* cal) {
  if (!cal) return kErrNullHandle;
  JANS_CALL(SetEnergyCal(cal));
}
int JANSSetFWHMCal(CAnalyze* h, CCalFWHM* cal) {
  if (!cal) return kErrNullHandle;
  JANS_CALL(SetFWHMCal(cal));
}
// Unlike the three setters above, this one passes a null on, and SetPFBackground decides what it
// means.
int JANSSetPFBackground(CAnalyze* h, CBackground* b) { JANS_CALL(SetPFBackground(b)); }

// Presence only: no caller reads the handle, so none is handed out.
int JANSGetSpectrum(CAnalyze* h, CSpectrum** out) {
  // Done before the handle is tested, so *out is null even when the call returns -102.
  if (out) *out = nullptr;
  JANS_CALL(GetSpectrum(nullptr));
}
int JANSGetEnergyCal(CAnalyze* h, CCalEn** out) {
  if (out) *out = nullptr;
  JANS_CALL(GetEnergyCal(nullptr));
}
int JANSGetFWHMCal(CAnalyze* h, CCalFWHM** out) {
  if (out) *out = nullptr;
  JANS_CALL(GetFWHMCal(nullptr));
}
int JANSGetPFBackground(CAnalyze* h, CBackground** out) {
  if (out) *out = nullptr;
  JANS_CALL(GetPFBackground(nullptr));
}

int JANSSetPSMethod(CAnalyze* h, int m) { JANS_CALL(SetPSMethod(m)); }
int JANSGetPSMethod(CAnalyze* h, int* m) { JANS_CALL(GetPSMethod(m)); }
int JANSSetPSBegin(CAnalyze* h, int ch) { JANS_CALL(SetPSBegin(ch)); }
int JANSGetPSBegin(CAnalyze* h, int* ch) { JANS_CALL(GetPSBegin(ch)); }
int JANSSetPSEnd(CAnalyze* h, int ch) { JANS_CALL(SetPSEnd(ch)); }
int JANSGetPSEnd(CAnalyze* h, int* ch) { JANS_CALL(GetPSEnd(ch)); }
int JANSSetPSSensitivity(CAnalyze* h, double s) { JANS_CALL(SetPSSensitivity(s)); }
int JANSGetPSSensitivity(CAnalyze* h, double* s) { JANS_CALL(GetPSSensitivity(s)); }
int JANSSetPSFilterWidth(CAnalyze* h, int w) { JANS_CALL(SetPSFilterWidth(w)); }
int JANSGetPSFilterWidth(CAnalyze* h, int* w) { JANS_CALL(GetPSFilterWidth(w)); }
int JANSSetPSFixShape(CAnalyze* h, double f) { JANS_CALL(SetPSFixShape(f)); }
int JANSGetPSFixShape(CAnalyze* h, double* f) { JANS_CALL(GetPSFixShape(f)); }
int JANSSetPSTrim(CAnalyze* h, bool t) { JANS_CALL(SetPSTrim(t)); }
int JANSGetPSTrim(CAnalyze* h, bool* t) { JANS_CALL(GetPSTrim(t)); }

int JANSSetPLMethod(CAnalyze* h, int m) { JANS_CALL(SetPLMethod(m)); }
int JANSGetPLMethod(CAnalyze* h, int* m) { JANS_CALL(GetPLMethod(m)); }
int JANSSetPLCentroid(CAnalyze* h, int ch) { JANS_CALL(SetPLCentroid(ch)); }
int JANSGetPLCentroid(CAnalyze* h, int* ch) { JANS_CALL(GetPLCentroid(ch)); }
int JANSSetPLBegin(CAnalyze* h, int ch) { JANS_CALL(SetPLBegin(ch)); }
int JANSGetPLBegin(CAnalyze* h, int* ch) { JANS_CALL(GetPLBegin(ch)); }
int JANSSetPLEnd(CAnalyze* h, int ch) { JANS_CALL(SetPLEnd(ch)); }
int JANSGetPLEnd(CAnalyze* h, int* ch) { JANS_CALL(GetPLEnd(ch)); }
int JANSSetPLFixCalib(CAnalyze* h, bool f) { JANS_CALL(SetPLFixCalib(f)); }
int JANSGetPLFixCalib(CAnalyze* h, bool* f) { JANS_CALL(GetPLFixCalib(f)); }
int JANSSetPLNSigma(CAnalyze* h, double n) { JANS_CALL(SetPLNSigma(n)); }
int JANSGetPLNSigma(CAnalyze* h, double* n) { JANS_CALL(GetPLNSigma(n)); }

int JANSSetPOMethod(CAnalyze* h, int m) { JANS_CALL(SetPOMethod(m)); }
int JANSGetPOMethod(CAnalyze* h, int* m) { JANS_CALL(GetPOMethod(m)); }
int JANSSetPOChannels(CAnalyze* h, int n) { JANS_CALL(SetPOChannels(n)); }
int JANSGetPOChannels(CAnalyze* h, int* n) { JANS_CALL(GetPOChannels(n)); }
int JANSSetPOFactor(CAnalyze* h, double f) { JANS_CALL(SetPOFactor(f)); }
int JANSGetPOFactor(CAnalyze* h, double* f) { JANS_CALL(GetPOFactor(f)); }
int JANSSetPOAddFoundPeaks(CAnalyze* h, bool a) { JANS_CALL(SetPOAddFoundPeaks(a)); }
int JANSGetPOAddFoundPeaks(CAnalyze* h, bool* a) { JANS_CALL(GetPOAddFoundPeaks(a)); }

int JANSSetPFMethod(CAnalyze* h, int m) { JANS_CALL(SetPFMethod(m)); }
int JANSGetPFMethod(CAnalyze* h, int* m) { JANS_CALL(GetPFMethod(m)); }
int JANSSetPFFitLimits(CAnalyze* h, int f, int l) { JANS_CALL(SetPFFitLimits(f, l)); }
int JANSGetPFFitLimits(CAnalyze* h, int* f, int* l) { JANS_CALL(GetPFFitLimits(f, l)); }

int JANSPS(CAnalyze* h) { JANS_CALL(PS()); }
// The range is half open and is cut to the spectrum; if nothing is left, the list is emptied and
// the status is 0. The filter also needs a margin at both ends. With 4096 channels, b = 0, e =
// 16384 and x0 = 3, the even width is 4 and the block 5 channels, so filtering starts at 2 * 5 - 1
// = 9 and stops before 4096 - (3 * 4 + 2) = 4082.
int JANSPS_Hypermet(CAnalyze* h, int b, int e, double s, double x0) {
  JANS_CALL(PS_Hypermet(b, e, s, x0));
}
int JANSPS_TopHat(CAnalyze* h, int b, int e, double s, int w) { JANS_CALL(PS_TopHat(b, e, s, w)); }
int JANSPS_ModTopHat(CAnalyze* h, int b, int e, double s, int w, bool trim) {
  JANS_CALL(PS_ModTopHat(b, e, s, w, trim));
}
int JANSPS_Mariscotti(CAnalyze* h, int b, int e, double s, int w) {
  JANS_CALL(PS_Mariscotti(b, e, s, w));
}
int JANSPS_PhillipsMarlow(CAnalyze* h, int b, int e, double s, int w) {
  JANS_CALL(PS_PhillipsMarlow(b, e, s, w));
}
int JANSPS_Robertson(CAnalyze* h, int b, int e, double s, int w) {
  JANS_CALL(PS_Robertson(b, e, s, w));
}
int JANSPS_Sterlinski(CAnalyze* h, int b, int e, double s, int w) {
  JANS_CALL(PS_Sterlinski(b, e, s, w));
}

int JANSPS_ClearPeaks(CAnalyze* h) { JANS_CALL(PS_ClearPeaks()); }
int JANSGetPSNrFound(CAnalyze* h, int* n) { JANS_CALL(GetPSNrFound(n)); }
int JANSGetPSCentroid(CAnalyze* h, int i, double* c) { JANS_CALL(GetPSCentroid(i, c)); }
int JANSGetPSCentroidUnc(CAnalyze* h, int i, double* u) { JANS_CALL(GetPSCentroidUnc(i, u)); }
int JANSGetPSSignificance(CAnalyze* h, int i, double* s) { JANS_CALL(GetPSSignificance(i, s)); }
int JANSSetPSEnabled(CAnalyze* h, int i, bool e) { JANS_CALL(SetPSEnabled(i, e)); }
int JANSGetPSEnabled(CAnalyze* h, int i, bool* e) { JANS_CALL(GetPSEnabled(i, e)); }

int JANSPL(CAnalyze* h) { JANS_CALL(PL()); }
int JANSPL_FWHM(CAnalyze* h, int c, int b, int e, double n, int* l, int* r) {
  JANS_CALL(PL_FWHM(c, b, e, n, l, r));
}
int JANSPL_2ndDiff(CAnalyze* h, int c, int b, int e, double n, int* l, int* r) {
  JANS_CALL(PL_2ndDiff(c, b, e, n, l, r));
}
int JANSPL_1st2ndDiff(CAnalyze* h, int c, int b, int e, int* l, int* r) {
  JANS_CALL(PL_1st2ndDiff(c, b, e, l, r));
}
int JANSGetPLResults(CAnalyze* h, int* l, int* r) { JANS_CALL(GetPLResults(l, r)); }

int JANSPO_AddManualPeak(CAnalyze* h, double p) { JANS_CALL(PO_AddManualPeak(p)); }
int JANSPO_GetManualPeak(CAnalyze* h, int i, double* p) { JANS_CALL(PO_GetManualPeak(i, p)); }
int JANSPO_DelManualPeak(CAnalyze* h, int i) { JANS_CALL(PO_DelManualPeak(i)); }
int JANSPO_ClearManualPeaks(CAnalyze* h) { JANS_CALL(PO_ClearManualPeaks()); }
int JANSPO_GetNrOfManualPeaks(CAnalyze* h, int* n) { JANS_CALL(PO_GetNrOfManualPeaks(n)); }
int JANSPO(CAnalyze* h) { JANS_CALL(PO()); }
int JANSGetPONrRois(CAnalyze* h, int* n) { JANS_CALL(GetPONrRois(n)); }
int JANSGetPORoi(CAnalyze* h, int i, int* l, int* r, int* first, int* number) {
  JANS_CALL(GetPORoi(i, l, r, first, number));
}
int JANSGetPORoiPeak(CAnalyze* h, int i, double* p) { JANS_CALL(GetPORoiPeak(i, p)); }

int JANSPF_AddPeak(CAnalyze* h, double p, bool fc, bool fw) { JANS_CALL(PF_AddPeak(p, fc, fw)); }
// C linkage allows one function per name, so the five-argument form of PF_AddPeak cannot share the
// name of the wrapper above.
int JANSPF_AddPeakDev(CAnalyze* h, double p, bool fc, bool fw, double cw, double ww) {
  JANS_CALL(PF_AddPeak(p, fc, fw, cw, ww));
}
int JANSPF_GetPeak(CAnalyze* h, int i, double* p, bool* fc, bool* fw) {
  JANS_CALL(PF_GetPeak(i, p, fc, fw));
}
int JANSPF_DelPeak(CAnalyze* h, int i) { JANS_CALL(PF_DelPeak(i)); }
int JANSPF_ClearPeaks(CAnalyze* h) { JANS_CALL(PF_ClearPeaks()); }
int JANSPF_GetNrPeaks(CAnalyze* h, int* n) { JANS_CALL(PF_GetNrPeaks(n)); }
int JANSGetPFNrOfPeaks(CAnalyze* h, int* n) { JANS_CALL(GetPFNrOfPeaks(n)); }
int JANSSetPFFitFWHM(CAnalyze* h, int i, bool f) { JANS_CALL(SetPFFitFWHM(i, f)); }
int JANSGetPFFitFWHM(CAnalyze* h, int i, bool* f) { JANS_CALL(GetPFFitFWHM(i, f)); }
int JANSSetPFFitCentroid(CAnalyze* h, int i, bool f) { JANS_CALL(SetPFFitCentroid(i, f)); }
int JANSGetPFFitCentroid(CAnalyze* h, int i, bool* f) { JANS_CALL(GetPFFitCentroid(i, f)); }

int JANSPF_PF(CAnalyze* h) { JANS_CALL(PF()); }
int JANSPF_LM_GAUSS(CAnalyze* h) { JANS_CALL(PF_LM_GAUSS()); }
int JANSPF_LM_SKEWED_GAUSS(CAnalyze* h) { JANS_CALL(PF_LM_SKEWED_GAUSS()); }
int JANSPF_MH_GAUSS(CAnalyze* h) { JANS_CALL(PF_MH_GAUSS()); }
int JANSPF_POAGS_GAUSS(CAnalyze* h) { JANS_CALL(PF_POAGS_GAUSS()); }
int JANSPF_LMINT_GAUSS(CAnalyze* h) { JANS_CALL(PF_LMINT_GAUSS()); }

int JANSGetPFChiSq(CAnalyze* h, double* c) { JANS_CALL(GetPFChiSq(c)); }
int JANSGetPFRefused(CAnalyze* h, bool* r) { JANS_CALL(GetPFRefused(r)); }
int JANSGetPFUnconverged(CAnalyze* h, int i, bool* u) { JANS_CALL(GetPFUnconverged(i, u)); }
// All six results are double pointers, so a swapped pair would still compile. The order is that of
// the header: centroid, height and FWHM, each followed by its uncertainty.
int JANSGetPFFittedPars(CAnalyze* h, int i, double* c, double* cu, double* a, double* au,
                        double* w, double* wu) {
  JANS_CALL(GetPFFittedPars(i, c, cu, a, au, w, wu));
}
int JANSGetPFFittedGaussPars(CAnalyze* h, int i, double* c, double* cu, double* a, double* au,
                             double* w, double* wu) {
  JANS_CALL(GetPFFittedGaussPars(i, c, cu, a, au, w, wu));
}
int JANSGetPFFittedSkewGaussPars(CAnalyze* h, int i, double* c, double* a, double* w,
                                 double* s) {
  JANS_CALL(GetPFFittedSkewGaussPars(i, c, a, w, s));
}
int JANSGetPFFittedPeak(CAnalyze* h, int i, double* out, int n, int* len) {
  JANS_CALL(GetPFFittedPeak(i, out, n, len));
}
int JANSGetPFFittedPeakRange(CAnalyze* h, int i, int first, int last, double* out, int* from,
                             int* to) {
  JANS_CALL(GetPFFittedPeakRange(i, first, last, out, from, to));
}
int JANSGetPFFittedArea(CAnalyze* h, int i, double nSigma, double* area, double* unc,
                        bool useCovariance) {
  JANS_CALL(GetPFFittedArea(i, nSigma, area, unc, useCovariance));
}
int JANSGetPFFittedMultiplet(CAnalyze* h, double* out, int n, int* len) {
  JANS_CALL(GetPFFittedMultiplet(out, n, len));
}

}  // extern "C"

#undef JANS_CALL
