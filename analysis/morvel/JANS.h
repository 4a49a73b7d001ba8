// Flat function API of the peak analysis. The handle is the CAnalyze
// pointer; every function returns 0 or a negative status and gives its
// results through pointer arguments.
#pragma once

// Declarations are enough here because the functions take these types by pointer only, so a caller
// can use the handle without the class definitions. The class keyword and bool still ask for a C++
// compiler, although the functions have C linkage.
class CAnalyze;
class CSpectrum;
class CCalEn;
class CCalFWHM;
class CBackground;

extern "C" {
// The new object belongs to the caller, who ends it with JANSDelAnalysis; on a null argument
// nothing is created and *handle is not written.
int JANSAddAnalysis(CSpectrum* spectrum, CAnalyze** handle);
// Takes the address of the handle so that it can null the caller's variable after the delete.
int JANSDelAnalysis(CAnalyze** handle);
// A new object for fits alone, set as `from` is for them (TakeFitSetup).
int JANSAddFitCopy(const CAnalyze* from, CAnalyze** handle);

int JANSSetSpectrum(CAnalyze* h, CSpectrum* spectrum);
// The status is the answer: *spectrum is set to null whatever happens, and spectrum itself may be
// null. The other three getters of linked objects below work the same way.
int JANSGetSpectrum(CAnalyze* h, CSpectrum** spectrum);
int JANSSetEnergyCal(CAnalyze* h, CCalEn* cal);
int JANSGetEnergyCal(CAnalyze* h, CCalEn** cal);
int JANSSetFWHMCal(CAnalyze* h, CCalFWHM* cal);
int JANSGetFWHMCal(CAnalyze* h, CCalFWHM** cal);
// A null background is not refused here, whereas a null spectrum or calibration gives -102 in the
// setters above.
int JANSSetPFBackground(CAnalyze* h, CBackground* background);
int JANSGetPFBackground(CAnalyze* h, CBackground** background);

int JANSSetPSMethod(CAnalyze* h, int m);
int JANSGetPSMethod(CAnalyze* h, int* m);
int JANSSetPSBegin(CAnalyze* h, int ch);
int JANSGetPSBegin(CAnalyze* h, int* ch);
int JANSSetPSEnd(CAnalyze* h, int ch);
int JANSGetPSEnd(CAnalyze* h, int* ch);
int JANSSetPSSensitivity(CAnalyze* h, double s);
int JANSGetPSSensitivity(CAnalyze* h, double* s);
int JANSSetPSFilterWidth(CAnalyze* h, int w);
int JANSGetPSFilterWidth(CAnalyze* h, int* w);
int JANSSetPSFixShape(CAnalyze* h, double fwhm);
int JANSGetPSFixShape(CAnalyze* h, double* fwhm);
int JANSSetPSTrim(CAnalyze* h, bool trim);
int JANSGetPSTrim(CAnalyze* h, bool* trim);

int JANSSetPLMethod(CAnalyze* h, int m);
int JANSGetPLMethod(CAnalyze* h, int* m);
int JANSSetPLCentroid(CAnalyze* h, int ch);
int JANSGetPLCentroid(CAnalyze* h, int* ch);
int JANSSetPLBegin(CAnalyze* h, int ch);
int JANSGetPLBegin(CAnalyze* h, int* ch);
int JANSSetPLEnd(CAnalyze* h, int ch);
int JANSGetPLEnd(CAnalyze* h, int* ch);
int JANSSetPLFixCalib(CAnalyze* h, bool fixed);
int JANSGetPLFixCalib(CAnalyze* h, bool* fixed);
int JANSSetPLNSigma(CAnalyze* h, double n);
int JANSGetPLNSigma(CAnalyze* h, double* n);

int JANSSetPOMethod(CAnalyze* h, int m);
int JANSGetPOMethod(CAnalyze* h, int* m);
int JANSSetPOChannels(CAnalyze* h, int n);
int JANSGetPOChannels(CAnalyze* h, int* n);
int JANSSetPOFactor(CAnalyze* h, double f);
int JANSGetPOFactor(CAnalyze* h, double* f);
int JANSSetPOAddFoundPeaks(CAnalyze* h, bool add);
int JANSGetPOAddFoundPeaks(CAnalyze* h, bool* add);

int JANSSetPFMethod(CAnalyze* h, int m);
int JANSGetPFMethod(CAnalyze* h, int* m);
int JANSSetPFFitLimits(CAnalyze* h, int first, int last);
int JANSGetPFFitLimits(CAnalyze* h, int* first, int* last);

int JANSPS(CAnalyze* h);
// A fixShape of 0 takes the width at each channel from the FWHM calibration; another value is used
// as the FWHM throughout. A candidate is a local minimum of the filter response D with D * D at
// least sensitivity squared times its variance V: with sensitivity 4 and V = 400, D must be -80 or
// lower. A later pass drops candidates whose quality Q is below 5, marks those below 70 as type 2,
// and drops those with a side as high as the top, so raising the sensitivity argument shortens the
// list but lowering it need not lengthen it.
int JANSPS_Hypermet(CAnalyze* h, int begin, int end, double sensitivity, double fixShape);
int JANSPS_TopHat(CAnalyze* h, int begin, int end, double sensitivity, int width);
int JANSPS_ModTopHat(CAnalyze* h, int begin, int end, double sensitivity, int width, bool trim);
int JANSPS_Mariscotti(CAnalyze* h, int begin, int end, double sensitivity, int width);
int JANSPS_PhillipsMarlow(CAnalyze* h, int begin, int end, double sensitivity, int width);
int JANSPS_Robertson(CAnalyze* h, int begin, int end, double sensitivity, int width);
int JANSPS_Sterlinski(CAnalyze* h, int begin, int end, double sensitivity, int width);

int JANSPS_ClearPeaks(CAnalyze* h);
int JANSGetPSNrFound(CAnalyze* h, int* n);
int JANSGetPSCentroid(CAnalyze* h, int i, double* centroid);
int JANSGetPSCentroidUnc(CAnalyze* h, int i, double* unc);
int JANSGetPSSignificance(CAnalyze* h, int i, double* significance);
// PS_Hypermet ends a search by setting the enabled flag of each peak it kept to true, and its
// removals renumber the list, so both the index and the choice have to be taken after the search,
// not before.
int JANSSetPSEnabled(CAnalyze* h, int i, bool enabled);
int JANSGetPSEnabled(CAnalyze* h, int i, bool* enabled);

int JANSPL(CAnalyze* h);
int JANSPL_FWHM(CAnalyze* h, int centroid, int begin, int end, double nSigma, int* left,
                int* right);
int JANSPL_2ndDiff(CAnalyze* h, int centroid, int begin, int end, double nSigma, int* left,
                   int* right);
int JANSPL_1st2ndDiff(CAnalyze* h, int centroid, int begin, int end, int* left, int* right);
int JANSGetPLResults(CAnalyze* h, int* left, int* right);

int JANSPO_AddManualPeak(CAnalyze* h, double position);
int JANSPO_GetManualPeak(CAnalyze* h, int i, double* position);
int JANSPO_DelManualPeak(CAnalyze* h, int i);
int JANSPO_ClearManualPeaks(CAnalyze* h);
int JANSPO_GetNrOfManualPeaks(CAnalyze* h, int* n);
int JANSPO(CAnalyze* h);
int JANSGetPONrRois(CAnalyze* h, int* n);
int JANSGetPORoi(CAnalyze* h, int i, int* left, int* right, int* firstPeak, int* peakNumber);
int JANSGetPORoiPeak(CAnalyze* h, int i, double* position);

int JANSPF_AddPeak(CAnalyze* h, double position, bool fitCentroid, bool fitFWHM);
int JANSPF_AddPeakDev(CAnalyze* h, double position, bool fitCentroid, bool fitFWHM,
                      double centroidWindow, double fwhmWindow);
int JANSPF_GetPeak(CAnalyze* h, int i, double* position, bool* fitCentroid, bool* fitFWHM);
int JANSPF_DelPeak(CAnalyze* h, int i);
int JANSPF_ClearPeaks(CAnalyze* h);
int JANSPF_GetNrPeaks(CAnalyze* h, int* n);
// Forwards to GetPFNrOfPeaks, while the function above forwards to PF_GetNrPeaks; this layer does
// not treat the two as one count.
int JANSGetPFNrOfPeaks(CAnalyze* h, int* n);
int JANSSetPFFitFWHM(CAnalyze* h, int i, bool fit);
int JANSGetPFFitFWHM(CAnalyze* h, int i, bool* fit);
int JANSSetPFFitCentroid(CAnalyze* h, int i, bool fit);
int JANSGetPFFitCentroid(CAnalyze* h, int i, bool* fit);

// This and the five functions below return -25 for a live handle and -102 for a null one, so 0 is
// not among their results.
int JANSPF_PF(CAnalyze* h);
int JANSPF_LM_GAUSS(CAnalyze* h);
int JANSPF_LM_SKEWED_GAUSS(CAnalyze* h);
int JANSPF_MH_GAUSS(CAnalyze* h);
int JANSPF_POAGS_GAUSS(CAnalyze* h);
int JANSPF_LMINT_GAUSS(CAnalyze* h);

int JANSGetPFChiSq(CAnalyze* h, double* chi2);
int JANSGetPFRefused(CAnalyze* h, bool* refused);
int JANSGetPFUnconverged(CAnalyze* h, int i, bool* unconverged);
int JANSGetPFFittedPars(CAnalyze* h, int i, double* centroid, double* centroidUnc,
                        double* height, double* heightUnc, double* fwhm, double* fwhmUnc);
int JANSGetPFFittedGaussPars(CAnalyze* h, int i, double* centroid, double* centroidUnc,
                             double* height, double* heightUnc, double* fwhm, double* fwhmUnc);
int JANSGetPFFittedSkewGaussPars(CAnalyze* h, int i, double* centroid, double* height,
                                 double* fwhm, double* skew);
// An index that isFitEntry rejects gives -14 and any other -13; neither out nor *len is written,
// so the length must not be read without testing the status.
int JANSGetPFFittedPeak(CAnalyze* h, int i, double* out, int n, int* len);
int JANSGetPFFittedPeakRange(CAnalyze* h, int i, int first, int last, double* out, int* from,
                             int* to);
int JANSGetPFFittedArea(CAnalyze* h, int i, double nSigma, double* area, double* unc,
                        bool useCovariance);
int JANSGetPFFittedMultiplet(CAnalyze* h, double* out, int n, int* len);
}
