// ROI list, peak search, peak limits, ROI building and peak fit.
#include <algorithm>

#include "gx_impl.h"

namespace {
// Writes at most capacity items; the count tells how many the document holds.
template <class T>
void copyOut(const std::vector<T>& items, T* out, int capacity, int* count) {
  // The count is an int on this interface, so the size is converted once here and used for both
  // the limit and the report.
  const int n = static_cast<int>(items.size());
  // The inner max turns a negative capacity into 0 and the min stops at the list's end. For 6
  // items, capacity 4 gives 4, capacity 10 gives 6 and capacity -2 gives 0.
  const int k = std::min(n, std::max(capacity, 0));
  // With a null out nothing is copied whatever the capacity, so a count-only query is valid. A
  // non-null out must really have room for k items.
  if (out != nullptr) std::copy(items.begin(), items.begin() + k, out);
  // Gives the full length even when fewer items were copied, so a count above capacity tells the
  // caller that the list was cut short.
  if (count != nullptr) *count = n;
}
}  // namespace

// GX_MAP entries name a code of their own for a failed call, here -12. The GX_PASS entries below
// name none, so moving a call from one macro to the other can change the numbers its callers test
// for. Deletions take an index or a channel, both plain int, so the compiler does not notice when
// one is given for the other.
GX_MAP(gxROIAdd,
       (void* h, int first, int last, int averaged, int kind, int method, bool manual,
        void** roi, bool* merged),
       hdRoiAdd(first, last, averaged, kind, method, manual, roi, merged), -12)
GX_PASS(gxROIDelete, (void* h, int index, int* first, int* last), hdRoiDel(index, first, last))
GX_PASS(gxROIDeleteByChan, (void* h, int channel, int* first, int* last),
        hdRoiDelAtChnPos(channel, first, last))
GX_PASS(gxROIDeleteAll, (void* h), hdRoiDeletAll())
GX_PASS(gxROIDeleteAllManualRois, (void* h), hdRoiDeleteAllManualRois())
GX_PASS(gxROIDeleteAllAutoRois, (void* h), hdRoiDeleteAllAutoRois())
GX_PASS(gxROIClearFitResults, (void* h, void* roi), hdRoiClearFitResults(roi))
GX_MAP(gxROIGetNoOfRois, (void* h, int* n), hdRoiGetNumber(n), -13)

int gxROIGetHandlersN(void* h, void** rois, int capacity, int* count) {
  // Supplies d for the call below, so it has to stay ahead of it.
  GX_DOC(-104);
  // Holds pointers only. Copying them out hands the caller handles to the ROIs, not copies of the
  // ROIs themselves.
  std::vector<void*> handles;
  int n = 0;
  // Leaves rois and count untouched on failure, so a caller must test the result before reading
  // either.
  if (d->hdRoiGetHandlers(&handles, &n) != 0) return -13;
  // The count comes from the vector's size inside copyOut, not from n, so it matches what was
  // available to copy.
  copyOut(handles, rois, capacity, count);
  return 0;
}
// With a null array the capacity becomes 0 and only the count is delivered. With a real array the
// number of ROIs must not have grown since it was sized, because the constant does not hold the
// copy back.
int gxROIGetHandlers(void* h, void** rois, int* count) {
  // The caller sized the array from gxROIGetNoOfRois.
  return gxROIGetHandlersN(h, rois, rois != nullptr ? gxi::kCallerSized : 0, count);
}

// There is no output parameter, so the answer can travel only in the return value; a GX_MAP code
// in its place could hide it. The calls that follow mostly take a ROI handle as void*, which
// accepts other pointers too, so the compiler will not catch a background or fitter handle passed
// by mistake. Measured quantities come as a value with its uncertainty.
GX_PASS(gxROIIsPeakInside, (void* h, double channel), hdRoiIsPeakInside(channel))
GX_MAP(gxROIHandler, (void* h, int first, int last, void** roi), hdRoiGetHandler(first, last, roi),
       -13)
GX_MAP(gxROIGetHandlerFromIndex, (void* h, int index, void** roi),
       hdRoiGetHandlerFromIndex(index, roi), -13)
GX_MAP(gxROIGetIndex, (void* h, void* roi, int* index), hdRoiGetIndex(roi, index), -13)
GX_MAP(gxROIGetLimits, (void* h, void* roi, int* first, int* last),
       hdRoiGetLimits(roi, first, last), -13)
GX_MAP(gxROIGetCentroid, (void* h, void* roi, double* value, double* unc),
       hdRoiGetCentroid(roi, value, unc), -13)
GX_MAP(gxROIGetFWHM, (void* h, void* roi, double* value, double* unc),
       hdRoiGetFWHM(roi, value, unc), -13)
GX_MAP(gxROIGetFWHMPerc, (void* h, void* roi, double* value, double* unc),
       hdRoiGetFWHMPercent(roi, value, unc), -13)
GX_MAP(gxROIGetNet, (void* h, void* roi, double* value, double* unc),
       hdRoiGetNetArea(roi, value, unc), -13)
GX_MAP(gxROIGetCentroidCorrected, (void* h, void* roi, double* value, double* unc),
       hdRoiGetCentroidCorrected(roi, value, unc), -13)
GX_MAP(gxROIGetCentroidUncorrected, (void* h, void* roi, double* value, double* unc),
       hdRoiGetCentroidUncorrected(roi, value, unc), -13)
GX_MAP(gxROIGetCentroidParabole, (void* h, void* roi, double* value, double* unc),
       hdRoiGetCentroidParabole(roi, value, unc), -13)
GX_MAP(gxROIGetCentroidGaussian, (void* h, void* roi, double* value, double* unc),
       hdRoiGetCentroidGaussian(roi, value, unc), -13)

int gxROIGetPeaksN(void* h, void* roi, stDataHolder* centroids, int capacity, int* count) {
  // The handle h has to yield d before roi can be used, since the ROI is looked up through the
  // document.
  GX_DOC(-104);
  // Starts empty for each call, so peaks from another ROI cannot mix into the result.
  std::vector<stDataHolder> peaks;
  int n = 0;
  // Stops before copyOut, so the caller's array and count keep their former contents after -13.
  if (d->hdRoiGetPeaks(roi, &peaks, &n) != 0) return -13;
  // For a ROI with 3 peaks and a capacity of 2, two centroids are written and count becomes 3.
  copyOut(peaks, centroids, capacity, count);
  return 0;
}
int gxROIGetPeaks(void* h, void* roi, stDataHolder* centroids, int* count) {
  // To size the array, call once with centroids null and read count, then allocate that many and
  // call again. The peaks of the ROI must stay the same between the two calls.
  return gxROIGetPeaksN(h, roi, centroids, centroids != nullptr ? gxi::kCallerSized : 0, count);
}

// Both answers come through the pointer, and the return value carries only success or failure. Do
// not read the return value as the flag.
GX_MAP(gxROIGetIsManual, (void* h, void* roi, bool* value), hdRoiGetIsManual(roi, value), -13)
GX_MAP(gxROIGetType, (void* h, void* roi, int* peaks), hdRoiGetType(roi, peaks), -13)

int gxROIGetCountData(void* h, void* roi, int32_t* gross, double* net, double* netUnc,
                      double* back, double* backUnc) {
  // The five output pointers below go to the document as given, with no null test on this side. A
  // caller that wants only some of the values can use gxROIGetAllData instead.
  GX_DOC(-104);
  // The three reads stop at the first failure. They share -13, so the code does not tell which one
  // failed.
  if (d->hdRoiGetIntegral(roi, gross) != 0) return -13;
  if (d->hdRoiGetNetArea(roi, net, netUnc) != 0) return -13;
  // A failure here comes after the gross and net reads have succeeded, so those outputs may
  // already be filled. Treat the five values as a set only when the function returns 0.
  if (d->hdRoiGetBackTotal(roi, back, backUnc) != 0) return -13;
  return 0;
}

// Fetches only what the caller asks for: a null pointer switches off its quantity and is not an
// error. Quantities with two outputs need both pointers, otherwise the pair is skipped and the
// function can still return 0. The reads run in a fixed order and the first failure ends the call
// with -13, leaving later outputs untouched.
int gxROIGetAllData(void* h, void* roi, int32_t* gross, int32_t* maxCounts, int* maxChannel,
                    double* centroid, double* centroidUnc, double* net, double* netUnc,
                    double* back, double* backUnc, double* fwhm, double* fwhmUnc,
                    double* fwhmPerc, double* fwhmPercUnc, double* fwtm, double* fwtmUnc,
                    double* gauss, double* gaussUnc, QString* label) {
  GX_DOC(-104);
  // The && tests the pointer first, so with a null gross the document is not called at all.
  // Reversing the operands would pass the null on.
  if (gross && d->hdRoiGetIntegral(roi, gross) != 0) return -13;
  // The document takes the channel before the counts, the reverse of this signature. Where int32_t
  // is int, swapped pointers would compile without a warning.
  if (maxCounts && maxChannel && d->hdRoiGetMaxInt(roi, maxChannel, maxCounts) != 0) return -13;
  // A caller interested in the centroid alone must still supply centroidUnc. With that pointer
  // null, centroid keeps its old value and no error is reported.
  if (centroid && centroidUnc && d->hdRoiGetCentroid(roi, centroid, centroidUnc) != 0) return -13;
  if (net && netUnc && d->hdRoiGetNetArea(roi, net, netUnc) != 0) return -13;
  // Background is read separately from the net area above, so asking for one does not require the
  // other.
  if (back && backUnc && d->hdRoiGetBackTotal(roi, back, backUnc) != 0) return -13;
  if (fwhm && fwhmUnc && d->hdRoiGetFWHM(roi, fwhm, fwhmUnc) != 0) return -13;
  // The percentage has its own document call and its own pair of pointers; it is not worked out
  // here from fwhm, so it can be requested alone.
  if (fwhmPerc && fwhmPercUnc && d->hdRoiGetFWHMPercent(roi, fwhmPerc, fwhmPercUnc) != 0)
    return -13;
  // Filled from hdRoiGetFW10M under the same pair rule as the widths above.
  if (fwtm && fwtmUnc && d->hdRoiGetFW10M(roi, fwtm, fwtmUnc) != 0) return -13;
  if (gauss && gaussUnc && d->hdRoiGetGaussRatio(roi, gauss, gaussUnc) != 0) return -13;
  // The label is read last, so a failure here returns -13 although the numeric outputs asked for
  // have already been obtained.
  if (label && d->hdRoiGetLabel(roi, label) != 0) return -13;
  // Means that no requested read failed, not that every output was written. A call with all output
  // pointers null also ends here.
  return 0;
}

// Codes differ by group from here on: running the peak search gives -15, gxPMDo gives -16 and the
// gxPO calls use -17 for getters and setters alike. In the fit group, adding, clearing and fitting
// peaks use -400, while the fitter calls use -102. gxPOGetFactor hands the document a null flag
// pointer, so the caller's flag variable keeps its value. A fitter obtained from gxPFNewFitter is
// passed to gxPFFitRoi with a request taken by const reference, and is given back through
// gxPFDeleteFitter with the same document handle.
GX_MAP(gxROIGetLabel, (void* h, void* roi, QString* label), hdRoiGetLabel(roi, label), -13)
GX_MAP(gxROIGetBackground, (void* h, void* roi, void** background, int* kind),
       hdRoiGetBackground(roi, background, kind), -13)
GX_MAP(gxROIUpdateAll, (void* h), hdRoiUpdateAll(), -13)
GX_MAP(gxROIUpdateRoi, (void* h, void* roi, int first, int last), hdRoiUpdateRoi(roi, first, last),
       -13)
GX_MAP(gxROIGetIsFitted, (void* h, void* roi, bool* value), hdRoiGetIsFitted(roi, value), -13)
GX_MAP(gxROISetIsFitted, (void* h, void* roi, bool value), hdRoiSetIsFitted(roi, value), -12)
GX_MAP(gxROIGetFitRefused, (void* h, void* roi, bool* value), hdRoiGetFitRefused(roi, value),
       -13)
GX_MAP(gxROISetFitRefused, (void* h, void* roi, bool value), hdRoiSetFitRefused(roi, value), -12)
GX_MAP(gxROIGetFittedChi2, (void* h, void* roi, double* value), hdRoiGetFittedChi2(roi, value),
       -13)
GX_MAP(gxROISetFittedChi2, (void* h, void* roi, double value), hdRoiSetFittedChi2(roi, value),
       -13)
GX_MAP(gxROIGetFileName, (void* h, QString* name), hdRoiGetFileName(name), -13)
GX_MAP(gxROISetFileName, (void* h, QString name), hdRoiSetFileName(name), -12)
GX_MAP(gxROIGetID, (void* h, QString* id), hdRoiGetID(id), -13)
GX_MAP(gxROISetID, (void* h, QString id), hdRoiSetID(id), -12)
GX_MAP(gxROIGetDataForAcq,
       (void* h, std::vector<QString>* labels, std::vector<int>* firsts, std::vector<int>* lasts),
       hdRoiGetDataForAcq(labels, firsts, lasts), -13)

GX_MAP(gxPSSetMethod, (void* h, int value), hdSetPSMethod(value), -12)
GX_MAP(gxPSGetMethod, (void* h, int* value), hdGetPSMethod(value), -13)
GX_MAP(gxPSSetRegion, (void* h, int first, int last), hdSetPSRegion(first, last), -12)
GX_MAP(gxPSGetRegion, (void* h, int* first, int* last), hdGetPSRegion(first, last), -13)
GX_MAP(gxPSSetSensitivity, (void* h, double value), hdSetPSSensitivity(value), -12)
GX_MAP(gxPSGetSensitivity, (void* h, double* value), hdGetPSSensitivity(value), -13)
GX_MAP(gxPSSetFiterWidth, (void* h, int value), hdSetPSFilterWidth(value), -12)
GX_MAP(gxPSGetFilterWidth, (void* h, int* value), hdGetPSFilterWidth(value), -13)
GX_MAP(gxPSSetFixShape, (void* h, double value), hdSetPSFixShape(value), -12)
GX_MAP(gxPSGetFixShape, (void* h, double* value), hdGetPSFixShape(value), -13)
GX_MAP(gxPSdo, (void* h), hdDoPS(), -15)
GX_MAP(gxPSclear, (void* h), hdClearPS(), -15)
GX_MAP(gxPSGetNoFoundPeaks, (void* h, int* n), hdPSGetNumPeaksFound(n), -13)
GX_MAP(gxPSGetPCentroid, (void* h, int index, double* centroid, double* unc),
       hdPSGetPeakCentroid(index, centroid, unc), -13)
GX_MAP(gxPSGetPSignificancy, (void* h, int index, double* value), hdPSGetPSignif(index, value),
       -13)

GX_MAP(gxPMSetMethod, (void* h, int value), hdSetPMMethod(value), -12)
GX_MAP(gxPMGetMethod, (void* h, int* value), hdGetPMMethod(value), -13)
GX_MAP(gxPMSetRegion, (void* h, int first, int last), hdSetPMRegion(first, last), -12)
GX_MAP(gxPMGetRegion, (void* h, int* first, int* last), hdGetPMRegion(first, last), -13)
GX_MAP(gxPMSetFixCalib, (void* h, bool value), hdSetPMFixCalib(value), -12)
GX_MAP(gxPMGetFixCalib, (void* h, bool* value), hdGetPMFixCalib(value), -13)
GX_MAP(gxPMSetSigmaCoeff, (void* h, double value), hdSetPMSigmaCoeff(value), -12)
GX_MAP(gxPMGetSigmaCoeff, (void* h, double* value), hdGetPMSigmaCoeff(value), -13)
GX_MAP(gxPMSetPCentroid, (void* h, double channel), hdSetPMCentroid(channel), -12)
GX_MAP(gxPMDo, (void* h), hdDoPM(), -16)
GX_MAP(gxPMGetPeaksLimits, (void* h, int* first, int* last), hdGetPMPeaksLimits(first, last), -13)

GX_MAP(gxPOSetMethod, (void* h, int value), hdSetPOMethod(value), -17)
GX_MAP(gxPOGetMethod, (void* h, int* value), hdGetPOMethod(value), -17)
GX_MAP(gxPOSetFactor, (void* h, double factor, bool unused), hdSetPOFactor(factor, unused), -17)
// The flag output is documented as not written.
GX_MAP(gxPOGetFactor, (void* h, double* factor, bool* /*inFwhm*/), hdGetPOFactor(factor, nullptr),
       -17)
GX_MAP(gxPOSetChannels, (void* h, int value), hdSetPOChannels(value), -17)
GX_MAP(gxPOGetChannels, (void* h, int* value), hdGetPOChannels(value), -17)
GX_MAP(gxPODo, (void* h), hdDoPO(), -17)
GX_MAP(gxPOGetNoRois, (void* h, int* n), hdGetPONoRois(n), -17)
GX_MAP(gxPOGetRoiData, (void* h, int index, int* left, int* right, int* firstPeak, int* peaks),
       hdGetPORoiData(index, left, right, firstPeak, peaks), -17)
GX_MAP(gxPOGetRoiPeak, (void* h, int index, double* position), hdGetPORoiPeak(index, position),
       -17)
GX_MAP(gxPOAddManualPeak, (void* h, double position), hdSetPOManualPeak(position), -17)
GX_MAP(gxPOGetManualPeak, (void* h, int index, double* position),
       hdGetPOManualPeak(index, position), -17)
GX_MAP(gxPOGetNrOfManualPeaks, (void* h, int* n), hdGetPONrOfManualPeaks(n), -17)
GX_MAP(gxPOClearManualPeaks, (void* h), hdClearPOManualPeaks(), -17)

GX_MAP(gxPFAddPeak, (void* h, double position, bool fitCentroid, bool fitFwhm),
       hdAddPeakPF(position, fitCentroid, fitFwhm), -400)
GX_MAP(gxPFClearPeaks, (void* h), hdClearPeaksPF(), -400)
GX_MAP(gxPFFitPeaks, (void* h), hdFitPeaksPF(), -400)
GX_MAP(gxPFSetMethod, (void* h, int value), hdSetPFMethod(value), -12)
GX_MAP(gxPFGetMethod, (void* h, int* value), hdGetPFMethod(value), -13)
GX_MAP(gxPFSetFitLimits, (void* h, int first, int last), hdSetPFFitLimits(first, last), -12)
GX_MAP(gxPFGetFitLimits, (void* h, int* first, int* last), hdGetPFFitLimits(first, last), -13)
GX_MAP(gxPFSetFitFWHM, (void* h, int index, bool value), hdSetPFFitFWHM(index, value), -12)
GX_MAP(gxPFGetFitFWHM, (void* h, int index, bool* value), hdGetPFFitFWHM(index, value), -13)
GX_MAP(gxPFSetFitCentroid, (void* h, int index, bool value), hdSetPFFitCentroid(index, value), -12)
GX_MAP(gxPFGetFitCentroid, (void* h, int index, bool* value), hdGetPFFitCentroid(index, value),
       -13)
GX_MAP(gxPFSetBackgroundHandler, (void* h, void* background),
       hdSetPFBackgroundHandler(background), -12)
GX_MAP(gxPFGetBackgroundHandler, (void* h, void** background),
       hdGetPFBackgroundhandler(background), -12)
GX_MAP(gxPFGetPeakFitGenResults, (void* h, int* peaks, double* chi2),
       hdGetPeakGenResults(peaks, chi2), -13)
GX_MAP(gxPFGetFitRefused, (void* h, bool* refused), hdGetPFRefused(refused), -13)
GX_MAP(gxPFGetPeakFitResults,
       (void* h, int index, double* p0, double* u0, double* p1, double* u1, double* p2,
        double* u2),
       hdGetPeakFitResults(index, p0, u0, p1, u1, p2, u2), -13)
GX_MAP(gxPFGetPeakFitData, (void* h, int index, double* values, int length, int* written),
       hdGetPeakFitData(index, values, length, written), -13)
GX_MAP(gxPFGetPeakFitDataRange,
       (void* h, int index, int first, int last, double* values, int* from, int* to),
       hdGetPeakFitDataRange(index, first, last, values, from, to), -13)
GX_MAP(gxPFGetPeakFitArea, (void* h, int index, double* area, double* unc),
       hdGetPeakFitArea(index, area, unc), -13)
GX_MAP(gxPFClearAll, (void* h), hdClearAllFit(), -13)
GX_MAP(gxPFSetReportSettings, (void* h, bool a, bool b, bool c, int number, bool e),
       hdSetPFReportSettings(a, b, c, number, e), -12)
GX_MAP(gxPFGetReportSettings, (void* h, bool* a, bool* b, bool* c, int* number, bool* e),
       hdGetPFReportSettings(a, b, c, number, e), -13)
GX_MAP(gxPFSetReferenceCorrection, (void* h, bool apply, bool byNuclide),
       hdSetPFReferenceCorrection(apply, byNuclide), -12)
GX_MAP(gxPFGetReferenceCorrection, (void* h, bool* apply, bool* byNuclide, QString* file),
       hdGetPFReferenceCorrection(apply, byNuclide, file), -13)
GX_PASS(gxPFSetReferenceCorrectionFilename, (void* h, QString file, int* outcome),
        hdSetPFReferenceCorrectionFilename(file, outcome))
GX_PASS(gxPFCalculateReferenceCorrection, (void* h), hdFitCorrectionWithReference())
GX_MAP(gxPFNewFitter, (void* h, void** fitter), hdNewFitter(fitter), -102)
GX_MAP(gxPFDeleteFitter, (void* h, void* fitter), hdDeleteFitter(fitter), -102)
GX_MAP(gxPFGetFitsIndependent, (void* h, bool* independent),
       hdGetPFFitsIndependent(independent), -102)
GX_MAP(gxPFFitRoi, (void* h, void* fitter, const stPFRequest& request, stPFOutcome* outcome),
       hdFitRoiPF(fitter, request, outcome), -102)
