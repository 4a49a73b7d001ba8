/*
 * Exposes the nuclide identification object as plain C functions, so that a caller needs only an
 * opaque pointer and integer status codes. Apart from creation and deletion, each function rejects
 * a null handle with -102 and otherwise passes its arguments unchanged to a CNID method and
 * returns that method's status. The object carries the state from call to call between JNIDAddNID
 * and JNIDDelNID: peaks, options and line lists go in, a search is run, and the getters for
 * matched radiations and nuclides are asked afterwards.
 */
#include "JNID.h"

#include "CNID.h"
#include "CNUC.h"
#include "calen.h"

extern "C" {

// Allocates the object and passes its ownership to the caller, who gives it back through
// JNIDDelNID. The database is attached before the handle is stored, so the caller does not receive
// an object that has not been given one. On -102 the handle variable keeps its old value.
int JNIDAddNID(CNUC* database, CNID** handle) {
  if (!database || !handle) return -102;
  CNID* id = new CNID();
  id->SetNUC(database);
  *handle = id;
  return 0;
}

// Takes the address of the handle so that the caller's variable can be set to null. A second call
// with the same variable then returns -101 instead of deleting the object twice. Other copies of
// the pointer are not reset and must not be used any more.
int JNIDDelNID(CNID** handle) {
  if (!handle || !*handle) return -101;
  delete *handle;
  *handle = nullptr;
  return 0;
}

int JNIDClearPeaks(CNID* h) {
  if (!h) return -102;
  return h->ClearPeaks();
}

int JNIDGetNrOfPeaks(CNID* h, int* count) {
  if (!h) return -102;
  return h->GetNrOfPeaks(count);
}

int JNIDAddPeak(CNID* h, double energy, double window, double area, double areaUnc,
                double channel, int* index) {
  if (!h) return -102;
  return h->AddPeak(energy, window, area, areaUnc, channel, index);
}

int JNIDGetPeak(CNID* h, int index, double* energy, double* window, double* area,
                double* areaUnc, double* channel) {
  if (!h) return -102;
  return h->GetPeak(index, energy, window, area, areaUnc, channel);
}

int JNIDSetOptions(CNID* h, unsigned options, double confidenceThreshold, double decayTime) {
  if (!h) return -102;
  return h->SetOptions(options, confidenceThreshold, decayTime);
}

int JNIDGetOptions(CNID* h, unsigned* options) {
  if (!h) return -102;
  return h->GetOptions(options);
}

int JNIDSetOptionalKeyLines(CNID* h, const int* radIds, int count) {
  if (!h) return -102;
  return h->SetOptionalKeyLines(radIds, count);
}

int JNIDSetUnseenLines(CNID* h, const int* radIds, int count) {
  if (!h) return -102;
  return h->SetUnseenLines(radIds, count);
}

int JNIDSearch(CNID* h, int method) {
  if (!h) return -102;
  return h->Search(method);
}

int JNIDSearchKeys(CNID* h, int method, int* keys, int count) {
  if (!h) return -102;
  return h->Search(method, keys, count);
}

int JNIDSearchKeysFlags(CNID* h, int method, int* keys, int count, int* flags, int mode) {
  if (!h) return -102;
  return h->Search(method, keys, count, flags, mode);
}

int JNIDGetNrRadiationsMatched(CNID* h, int peak, int* count) {
  if (!h) return -102;
  return h->GetNrRadiationsMatched(peak, count);
}

int JNIDGetMatchedRadiationKey(CNID* h, int peak, int j, int* RadId, double* value, int* kind,
                               double* unused1, double* unused2) {
  if (!h) return -102;
  return h->GetMatchedRadiationKey(peak, j, RadId, value, kind, unused1, unused2);
}

int JNIDGetFirstMatchedRadiationKey(CNID* h, int peak, int* RadId, double* value, int* kind,
                                    double* energy, double* energyUnc) {
  if (!h) return -102;
  return h->GetFirstMatchRadiationKey(peak, RadId, value, kind, energy, energyUnc);
}

int JNIDGetNrNuclidesMatched(CNID* h, int* count) {
  if (!h) return -102;
  return h->GetNrNuclidesMatched(count);
}

int JNIDGetMatchedNuclide(CNID* h, int i, int* nuclideKey, int* metastableState,
                          double* confidence, int* lines, int* matchedLines) {
  if (!h) return -102;
  return h->GetMatchedNuclide(i, nuclideKey, metastableState, confidence, lines, matchedLines);
}

int JNIDGetMatchedNuclideRadiation(CNID* h, int i, int j, int* RadId, int* Subtype,
                                   int* peakIndex, double* score, double* Ev, double* Ee,
                                   double* RadIntv, double* RadInte, bool* Keyline) {
  if (!h) return -102;
  return h->GetMatchedNuclideRadiation(i, j, RadId, Subtype, peakIndex, score, Ev, Ee, RadIntv,
                                       RadInte, Keyline);
}

int JNIDSetEcalib(CNID* h, CCalEn* calibration) {
  if (!h) return -102;
  return h->SetCalen(calibration);
}

int JNIDSetDetectorMainElement(CNID* h, const char* symbol) {
  if (!h) return -102;
  return h->SetDetectorMainElement(symbol);
}

}  // extern "C"
