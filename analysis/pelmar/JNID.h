// Flat function interface of the nuclide identification. The handle is the
// CNID object; the nuclear database (CNUC) and the energy calibration (CCalEn)
// are the caller's and must outlive it. Every function returns 0 on success
// or a negative status; null output pointers are skipped.
#pragma once

// Search methods of JNIDSearch, JNIDSearchKeys and JNIDSearchKeysFlags; any
// other value runs the tentative search.
constexpr int NID_METHOD_TENTATIVE = 0;
constexpr int NID_METHOD_MATRIX = 1;
constexpr int NID_METHOD_STRUCTURAL = 2;

// Option bits of JNIDSetOptions; they act on the matrix search only.
constexpr unsigned NID_ONE_LINE_PER_PEAK = 1;  // each peak keeps one line per candidate
constexpr unsigned NID_CORR_COUNTS = 2;        // weigh lines by peak area against intensity
constexpr unsigned NID_CORR_YIELD = 4;         // weigh lines by their emission intensity
constexpr unsigned NID_CORR_DECAY = 16;        // correct for decay during the decay time

class CNID;
class CNUC;
class CCalEn;

extern "C" {

int JNIDAddNID(CNUC* database, CNID** handle);
int JNIDDelNID(CNID** handle);
int JNIDClearPeaks(CNID* h);
int JNIDGetNrOfPeaks(CNID* h, int* count);
int JNIDAddPeak(CNID* h, double energy, double window, double area, double areaUnc,
                double channel, int* index);
int JNIDGetPeak(CNID* h, int index, double* energy, double* window, double* area,
                double* areaUnc, double* channel);
int JNIDSetOptions(CNID* h, unsigned options, double confidenceThreshold, double decayTime);
int JNIDGetOptions(CNID* h, unsigned* options);
// Key lines (RadIds) that the next matrix searches do not require: a line
// the spectrum could not show (below its detection limit there) counts as an
// ordinary line, so that its absence does not set its nuclide's confidence
// to 0. The list replaces the previous one; a count of 0 clears it. -14 for
// a negative count or a null list with a positive count.
int JNIDSetOptionalKeyLines(CNID* h, const int* radIds, int count);
// Lines (RadIds) that the spectrum cannot show at all, their energies
// outside the range it was searched over: an entry of one without a peak
// counts neither as a key line nor in the weights of its nuclide's
// confidence, as if its nuclide did not emit it. Replaces the previous list;
// a count of 0 clears it. -14 for a negative count or a null list with a
// positive count.
int JNIDSetUnseenLines(CNID* h, const int* radIds, int count);
int JNIDSearch(CNID* h, int method);
int JNIDSearchKeys(CNID* h, int method, int* keys, int count);
int JNIDSearchKeysFlags(CNID* h, int method, int* keys, int count, int* flags, int mode);
int JNIDGetNrRadiationsMatched(CNID* h, int peak, int* count);
int JNIDGetMatchedRadiationKey(CNID* h, int peak, int j, int* RadId, double* value, int* kind,
                               double* unused1, double* unused2);
// -14 and nothing written for a peak outside the list or without a match, so
// that a caller never takes its own old values for a match.
int JNIDGetFirstMatchedRadiationKey(CNID* h, int peak, int* RadId, double* value, int* kind,
                                    double* energy, double* energyUnc);
int JNIDGetNrNuclidesMatched(CNID* h, int* count);
int JNIDGetMatchedNuclide(CNID* h, int i, int* nuclideKey, int* metastableState,
                          double* confidence, int* lines, int* matchedLines);
// -14 and nothing written for a candidate or a line index outside its list.
int JNIDGetMatchedNuclideRadiation(CNID* h, int i, int j, int* RadId, int* Subtype,
                                   int* peakIndex, double* score, double* Ev, double* Ee,
                                   double* RadIntv, double* RadInte, bool* Keyline);
// -102 for a null calibration, which is not taken: the one set before stays
// and the caller learns that nothing was detached.
int JNIDSetEcalib(CNID* h, CCalEn* calibration);
int JNIDSetDetectorMainElement(CNID* h, const char* symbol);

}  // extern "C"
