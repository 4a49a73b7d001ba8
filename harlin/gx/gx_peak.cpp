// Peak list, per-peak results and the activity, mass and detection-limit
// settings.
#include <algorithm>

#include "gx_impl.h"

// Forwards peak-list edits, per-peak results and the activity, mass and detection-limit settings
// to the document behind h. Peaks are mostly addressed by a floating-point position, while a few
// calls take an integer instead, so the parameter type decides how a number is read. Settings
// calls carry no position and apply to the document as a whole. The centroid and label array reads
// gather the list in a local vector first, then copy out what fits and report the full length.
// Adding a peak and moving its centroid share the code -107, which sets them apart from the -12
// and -13 used elsewhere.
GX_MAP(gxPEAKAdd, (void* h, stDataHolder centroid, peakType type, void* roi),
       hdPeakAdd(centroid, type, roi), -107)
GX_MAP(gxPEAKUpdateCentroid, (void* h, double position, stDataHolder centroid),
       hdPeakUpdateCentroid(position, centroid), -107)
GX_MAP(gxPEAKGetIfExisting, (void* h, double position, bool* exists),
       hdPeakExists(position, exists), -13)
GX_MAP(gxPEAKGetNumber, (void* h, int* n), hdPeakGetNumber(n), -13)
GX_MAP(gxPEAKGetNumberFitted, (void* h, int* n), hdPeakGetNumberFitted(n), -13)
GX_MAP(gxPEAKGetNumberIdentified, (void* h, int* n), hdPeakGetNumberIdentified(n), -13)
GX_MAP(gxPEAKGetNumberQuantified, (void* h, int* n), hdPeakGetNumberQuantified(n), -13)
GX_MAP(gxPEAKGetCentroid, (void* h, int position, stDataHolder* centroid),
       hdPeakGetCentroid(position, centroid), -12)

int gxPEAKGetCentroidsN(void* h, stDataHolder* centroids, int capacity, int* count) {
  // Has to come first, because it supplies the d that the rest of the function calls.
  GX_DOC(-104);
  std::vector<stDataHolder> values;
  // Needed only to satisfy the call. The count handed out below is taken from values.size(), so it
  // agrees with the vector that is copied.
  int n = 0;
  // Returns before either output is touched, so after -12 the caller's array and count still hold
  // their old contents.
  if (d->hdPeakGetCentroids(&values, &n) != 0) return -12;
  // Limits the copy to what both sides can hold. With 5 centroids, a capacity of 3 gives 3, a
  // capacity of 8 gives 5, and -1 is raised to 0 and copies nothing. The cast gives std::min two
  // arguments of the same type, which it needs to compile.
  const int k = std::min(static_cast<int>(values.size()), std::max(capacity, 0));
  // A null array is accepted and skips the copy, which lets a caller ask for the count alone.
  if (centroids != nullptr) std::copy(values.begin(), values.begin() + k, centroids);
  // Reports the full length, not the number copied. With 5 centroids and a capacity of 3 the
  // caller reads 5 and knows that 2 were left out.
  if (count != nullptr) *count = static_cast<int>(values.size());
  return 0;
}
// A null array is passed on with capacity 0, so the call then only reports the count. Otherwise
// the peak list must not grow between sizing the array and this call, or the copy runs past its
// end.
int gxPEAKGetCentroids(void* h, stDataHolder* centroids, int* count) {
  // The caller sized the array from gxPEAKGetNumber.
  return gxPEAKGetCentroidsN(h, centroids, centroids != nullptr ? gxi::kCallerSized : 0, count);
}

// Same scheme as gxPEAKGetCentroidsN, but for strings. The copy assigns to existing elements, so
// labels must point to constructed QString objects and not to raw memory.
int gxPEAKGetLabelArrayN(void* h, QString* labels, int capacity, int* count) {
  GX_DOC(-104);
  // Collecting into a local vector first keeps the document call free of the caller's capacity;
  // the limit is applied only afterwards.
  std::vector<QString> values;
  int n = 0;
  // A failed read gives -12 here, as it does for the centroid array, while the array reads for
  // ROIs give -13.
  if (d->hdPeakGetLabelArray(&values, &n) != 0) return -12;
  // With 4 labels and a capacity of 2 this is 2; with a capacity of 0 or below it is 0, so the end
  // iterator below never lies before the beginning.
  const int k = std::min(static_cast<int>(values.size()), std::max(capacity, 0));
  if (labels != nullptr) std::copy(values.begin(), values.begin() + k, labels);
  // This can exceed capacity. Only the first min(count, capacity) elements of labels were written,
  // and the others keep their earlier text.
  if (count != nullptr) *count = static_cast<int>(values.size());
  return 0;
}
int gxPEAKGetLabelArray(void* h, QString* labels, int* count) {
  // The capacity constant bypasses the limit in the N form, so the array needs one element per
  // label. Passing null for labels is the way to learn that number first.
  return gxPEAKGetLabelArrayN(h, labels, labels != nullptr ? gxi::kCallerSized : 0, count);
}

// gxPEAKRemove takes a position and gxPEAKRemoveFromIdx a list index. An integer converts silently
// to double, so gxPEAKRemove(h, 3) compiles and asks for the peak at position 3.0, not for the
// entry with index 3. The per-peak getters and setters that follow are keyed by position as well.
GX_MAP(gxPEAKRemove, (void* h, double position), hdPeakRemove(position), -13)
GX_MAP(gxPEAKRemoveFromIdx, (void* h, int index), hdPeakRemoveFromIdx(index), -13)
GX_MAP(gxPEAKRemoveAll, (void* h), hdPeakRemoveAll(), -13)
GX_MAP(gxPEAKRemoveAllAutoPeaks, (void* h), hdPeakRemoveAllAutoPeaks(), -13)
GX_MAP(gxPEAKRemoveAllManualPeaks, (void* h), hdPeakRemoveAllManualPeaks(), -13)
GX_MAP(gxPEAKRemoveAllNonManualRoiPeaks, (void* h), hdPeakRemoveAllNonManualRoiPeaks(), -13)
GX_MAP(gxPEAKRemoveAllNonQuantifiedPeaks, (void* h), hdPeakRemoveAllNonQuantifiedPeaks(), -13)
GX_MAP(gxPEAKGetLabel, (void* h, double position, QString* label), hdPeakGetLabel(position, label),
       -13)
GX_MAP(gxPEAKSetLabel, (void* h, double position, QString label), hdPeakSetLabel(position, label),
       -13)
GX_MAP(gxPEAKGetType, (void* h, double position, peakType* type), hdPeakGetType(position, type),
       -13)
GX_MAP(gxPEAKGetRoiHandler, (void* h, double position, void** roi),
       hdPeakGetRoiHandler(position, roi), -13)
GX_MAP(gxPEAKSetRoiHandler, (void* h, double position, void* roi),
       hdPeakSetRoiHandler(position, roi), -13)
GX_MAP(gxPEAKGetIfMultiplet, (void* h, double position, bool* value),
       hdPeakGetMultiplet(position, value), -13)
GX_MAP(gxPEAKSetIfMultiplet, (void* h, double position, bool value),
       hdPeakSetMultiplet(position, value), -13)
GX_MAP(gxPEAKGetLimits, (void* h, double position, int* first, int* last),
       hdPeakGetLimits(position, first, last), -13)
GX_MAP(gxPEAKSetLimits, (void* h, double position, int first, int last),
       hdPeakSetLimits(position, first, last), -13)
GX_MAP(gxPEAKGetSignificance, (void* h, double position, double* value),
       hdPeakGetSignificance(position, value), -13)
GX_MAP(gxPEAKGetSearchPosition, (void* h, double position, stDataHolder* value),
       hdPeakGetPosFromPS(position, value), -13)
GX_MAP(gxPEAKSetSignificance, (void* h, double position, double value),
       hdPeakSetSignificance(position, value), -12)
GX_MAP(gxPEAKGetFitPosition, (void* h, double position, bool* value),
       hdPeakGetFitPosition(position, value), -13)
GX_MAP(gxPEAKSetFitPosition, (void* h, double position, bool value),
       hdPeakSetFitPosition(position, value), -12)
GX_MAP(gxPEAKGetFitFwhm, (void* h, double position, bool* value),
       hdPeakGetFitFwhm(position, value), -13)
GX_MAP(gxPEAKSetFitFwhm, (void* h, double position, bool value),
       hdPeakSetFitFwhm(position, value), -12)

GX_MAP(gxPEAKAddFitResults, (void* h, double position, stFitResults results),
       hdPeakAddFitResults(position, results), -13)
GX_MAP(gxPEAKGetFitResults, (void* h, double position, stFitResults* results),
       hdPeakGetFitResults(position, results), -13)
GX_MAP(gxPEAKGetIsSignificant, (void* h, double position, bool* significant),
       hdPeakGetIsSignificant(position, significant), -13)
GX_MAP(gxPEAKGetFitUnconverged, (void* h, double position, bool* unconverged),
       hdPeakGetFitUnconverged(position, unconverged), -13)
GX_MAP(gxPEAKSetFitUnconverged, (void* h, double position), hdPeakSetFitUnconverged(position),
       -12)
GX_MAP(gxPEAKClearFitResults, (void* h, double position), hdPeakClearFitResults(position), -12)

GX_MAP(gxPEAKAddNucLibData, (void* h, double position, stNucLib data),
       hdPeakAddNucLibData(position, data), -13)
GX_MAP(gxPEAKGetNucLibData, (void* h, double position, bool* identified, stNucLib* data),
       hdPeakGetNucLibData(position, identified, data), -13)
GX_MAP(gxPEAKRemoveNucLibData, (void* h, double position),
       hdPeakRemoveNucLibData(position), -13)
GX_MAP(gxPEAKGetNameKind, (void* h, double position, int* kind),
       hdPeakGetNameKind(position, kind), -13)
GX_MAP(gxPEAKGetNIDcandidates, (void* h, double position, std::vector<stNucLib>* candidates),
       hdPeakGetNIDcandidates(position, candidates),
        -13)
GX_MAP(gxPEAKGetActivity, (void* h, double position, stDataHolder* value),
       hdPeakGetActivity(position, value), -13)
GX_MAP(gxPEAKGetMass, (void* h, double position, stDataHolder* value),
       hdPeakGetMass(position, value), -13)
GX_MAP(gxPEAKGetMDA, (void* h, double position, stDataHolder* value),
       hdPeakGetMDA(position, value), -13)
GX_MAP(gxPEAKGetLimitsForNuclide,
        (void* h, QString label, QString* positions, QString* firsts, QString* lasts,
         QString* kinds),
       hdPeakGetLimitsForNuclide(label, positions, firsts, lasts, kinds), -13)

GX_MAP(gxPEAKSetActivitySettings, (void* h, stActivitySettings settings),
       hdPeakSetActivitySettings(settings), -12)
GX_MAP(gxPEAKGetActivitySettings, (void* h, stActivitySettings* settings),
       hdPeakGetActivitySettings(settings), -13)
GX_MAP(gxPEAKSetMassCalcSettings, (void* h, bool calculate, int report, int normalisation,
                                    int unit),
       hdPeakSetMassCalcSettings(calculate, report, normalisation, unit),
        -12)
GX_MAP(gxPEAKGetMassCalcSettings,
        (void* h, bool* calculate, int* report, int* normalisation, int* unit),
       hdPeakGetMassCalcSettings(calculate, report, normalisation, unit), -13)
GX_MAP(gxMDASetCalcSettings,
        (void* h, bool calculate, bool iso11929, int method, double error1, double error2,
         double error3, bool includeLibrary, bool externalLibrary, char* externalFile, int report,
         int normalisation, int unit, int decimals),
       hdMDASetCalcSettings(calculate, iso11929, method, error1, error2, error3, includeLibrary, externalLibrary, externalLibrary && externalFile ? QString::fromUtf8(externalFile) : QString(), report, normalisation, unit, decimals),
        -12)
GX_MAP(gxMDAGetCalcSettingsN,
        (void* h, bool* calculate, bool* iso11929, int* method, double* error1, double* error2,
         double* error3, bool* includeLibrary, bool* externalLibrary, char* externalFile,
         int fileSize, int* report, int* normalisation, int* unit, int* decimals),
       hdMDAGetCalcSettings(calculate, iso11929, method, error1, error2, error3, includeLibrary, externalLibrary, externalFile, fileSize, report, normalisation, unit, decimals),
        -13)
int gxMDAGetCalcSettings(void* h, bool* calculate, bool* iso11929, int* method, double* error1,
                         double* error2, double* error3, bool* includeLibrary,
                         bool* externalLibrary, char* externalFile, int* report,
                         int* normalisation, int* unit, int* decimals) {
  // Inserts the file size between externalFile and report; the other arguments keep their order.
  // Take care with error1 to error3, since swapping pointers of the same type still compiles. In
  // the matching setter the file name is read as UTF-8, and only when externalLibrary is true and
  // the pointer is not null; in other cases the document gets an empty QString.
  return gxMDAGetCalcSettingsN(h, calculate, iso11929, method, error1, error2, error3,
                               includeLibrary, externalLibrary, externalFile,
                               gxi::kCallerSized, report, normalisation, unit, decimals);
}
// Needs only the document, so a caller does not have to supply again the thirteen values that
// gxMDASetCalcSettings takes.
GX_MAP(gxMDAForceIncLib, (void* h),
       hdMDAForceIncLib(), -12)
