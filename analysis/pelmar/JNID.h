// Flat function interface of the nuclide identification. The handle is the
// CNID object; the nuclear database (CNUC) and the energy calibration (CCalEn)
// are the caller's and must outlive it. Every function returns 0 on success
// or a negative status; null output pointers are skipped.
#pragma once

#include "CNID.h"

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
int JNIDSearch(CNID* h, int method);
int JNIDSearchKeys(CNID* h, int method, int* keys, int count);
int JNIDSearchKeysFlags(CNID* h, int method, int* keys, int count, int* flags, int mode);
int JNIDGetNrRadiationsMatched(CNID* h, int peak, int* count);
int JNIDGetMatchedRadiationKey(CNID* h, int peak, int j, int* RadId, double* value, int* kind,
                               double* unused1, double* unused2);
int JNIDGetFirstMatchedRadiationKey(CNID* h, int peak, int* RadId, double* value, int* kind,
                                    double* energy, double* energyUnc);
int JNIDGetNrNuclidesMatched(CNID* h, int* count);
int JNIDGetMatchedNuclide(CNID* h, int i, int* nuclideKey, int* metastableState,
                          double* confidence, int* lines, int* matchedLines);
int JNIDGetMatchedNuclideRadiation(CNID* h, int i, int j, int* RadId, int* Subtype,
                                   int* peakIndex, double* score, double* Ev, double* Ee,
                                   double* RadIntv, double* RadInte, bool* Keyline);
int JNIDSetEcalib(CNID* h, CCalEn* calibration);
int JNIDSetDetectorMainElement(CNID* h, const char* symbol);

}  // extern "C"
