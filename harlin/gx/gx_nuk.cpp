// Library radiations, identification, quantification, certificate,
// procedure and quality assurance.
#include "gx_impl.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

GX_WAIT(gxNUKsetMainNukeLib, (void* h, void* library), -13)
GX_WAIT(gxNUKgetMainNukeLib, (void* h, void** library), -13)
GX_WAIT(gxNUKGetNucLines, (void* h, int* n), -13)
GX_WAIT(gxNUKGetNucLibRadiation, (void* h, int index, cLibRadiation* radiation), -13)
GX_WAIT(gxNUKGetNucLibRadiationRadKey, (void* h, int key, cLibRadiation* radiation), -13)
GX_WAIT(gxNUKAddNucLibRadiation, (void* h, cLibRadiation* radiation), -13)
GX_WAIT(gxNUKAddNucLibRadiationRadKey, (void* h, int key), -13)
GX_WAIT(gxNUKDeleteNucLibRadiation, (void* h, int index), -13)
GX_WAIT(gxNUKDeleteNucLibRadiationRadKey, (void* h, int key), -13)
GX_WAIT(gxNUKDeleteAllNucLibRadiations, (void* h), -13)
GX_WAIT(gxNUKGetRadKey, (void* h, int index, int* key), -13)
GX_WAIT(gxNUKGetRadKeys, (void* h, std::vector<int>* keys), -13)
GX_WAIT(gxNUKGetRadLabel, (void* h, int key, QString* label), -13)
GX_WAIT(gxNUKGetNucLibLabelFormatted, (void* h, int key, int key2, QString* label), -13)
GX_WAIT(gxNUKSearchEnergyDeltaN,
        (void* h, double energy, double window, int* cells, int capacity, int* unused), -13)
int gxNUKSearchEnergyDelta(void* h, double energy, double window, int* cells, int* unused) {
  // The caller holds one cell per radiation of the document's list.
  int n = 0;
  if (h != nullptr && gxNUKGetNucLines(h, &n) != 0) n = 0;
  return gxNUKSearchEnergyDeltaN(h, energy, window, cells, n, unused);
}
GX_WAIT(gxNUKGetRadiationsFromEnergy,
        (void* h, double energy, double window, std::vector<stALibRadiation>* radiations,
         int* count),
        -13)
GX_WAIT(gxNUKGetRadiationsFromZA,
        (void* h, int z, int a, std::vector<stALibRadiation>* radiations, int* count), -13)
GX_WAIT(gxNUKGetRadiationsFromTag,
        (void* h, int tag, std::vector<stALibRadiation>* radiations, int* count), -13)
GX_WAIT(gxNUKGetTagsN,
        (void* h, int* ids, QString* names, QString* descriptions, int capacity, int* count), -13)
int gxNUKGetTags(void* h, int* ids, QString* names, QString* descriptions, int* count) {
  return gxNUKGetTagsN(h, ids, names, descriptions, 0x7fffffff, count);
}
GX_WAIT(gxNUKGetTagsOfRadiationN,
        (void* h, unsigned int key, int* tags, int capacity, int* count), -13)
int gxNUKGetTagsOfRadiation(void* h, unsigned int key, int* tags, int* count) {
  return gxNUKGetTagsOfRadiationN(h, key, tags, 0x7fffffff, count);
}
GX_WAIT(gxNUKGetRadiationsOfTagN,
        (void* h, int tag, unsigned int* keys, int capacity, int* count), -13)
int gxNUKGetRadiationsOfTag(void* h, int tag, unsigned int* keys, int* count) {
  return gxNUKGetRadiationsOfTagN(h, tag, keys, 0x7fffffff, count);
}
GX_WAIT(gxNUKGetTagNameFromID, (void* h, int tag, QString* name, QString* description), -13)
GX_WAIT(gxNUKSetNucLibRadiationsID, (void* h, QString id), -12)
GX_WAIT(gxNUKGetNucLibRadiationsID, (void* h, QString* id), -13)

GX_WAIT(gxNIDdoSearch, (void* h), -13)
GX_WAIT(gxNIDdoSearchFromEnergyCalibration,
        (void* h, double tolerance, std::vector<int> keys,
         std::vector<stCalibrationPoint>* points),
        -13)
GX_WAIT(gxNIDdoExtSearch, (void* h), -13)
GX_MAP(gxNIDclear, (void* h), hdNIDclear(), -13)
GX_WAIT(gxNIDsetNIDsettings,
        (void* h, int method, int windowMethod, double window, double confidence,
         unsigned int flags, unsigned int corrections),
        -12)
GX_WAIT(gxNIDgetNIDsettings,
        (void* h, int* method, int* windowMethod, double* window, double* confidence,
         unsigned int* flags, unsigned int* corrections),
        -13)
GX_WAIT(gxNIDsetNIDtags, (void* h, int* tags, int count), -13)
GX_WAIT(gxNIDgetNIDtagsN, (void* h, int* tags, int capacity, int* count), -13)
int gxNIDgetNIDtags(void* h, int* tags, int* count) {
  return gxNIDgetNIDtagsN(h, tags, 0x7fffffff, count);
}
GX_WAIT(gxNIDsetNIDbackupLib, (void* h, QString file), -13)
GX_WAIT(gxNIDgetNIDbackupLibName, (void* h, QString* file), -13)
GX_WAIT(gxNIDsetIsdone, (void* h, bool value), -13)
GX_WAIT(gxNIDgetIsdone, (void* h, bool* value), -13)

GX_WAIT(gxDOCQuantify, (void* h), -90)
GX_WAIT(gxDOCQuantifyGetNumber, (void* h, int* n), -13)
GX_WAIT(gxDOCQuantifyGetNuclideResult, (void* h, int index, CNuclideResults* result), -90)

GX_WAIT(gxCERTIsCertificate, (void* h, bool* value), -13)
GX_WAIT(gxCERTSetData, (void* h, char* id, char* name, char* comments, char* dateTime), -12)
GX_WAIT(gxCERTGetDataN,
        (void* h, char* id, char* name, char* comments, char* dateTime, int size), -13)
int gxCERTGetData(void* h, char* id, char* name, char* comments, char* dateTime) {
  return gxCERTGetDataN(h, id, name, comments, dateTime, GX_TEXT_BUFFER_SIZE);
}
GX_WAIT(gxCERTGetID, (void* h, QString* id), -13)
GX_WAIT(gxCERTAddLine, (void* h, stCertificateLine line), -12)
GX_WAIT(gxCERTGetLine, (void* h, int index, stCertificateLine* line), -13)
GX_WAIT(gxCERTGetNoOfLines, (void* h, int* n), -13)
GX_WAIT(gxCERTRemoveAllLines, (void* h), -13)
GX_WAIT(gxCERTRemove, (void* h), -12)

GX_WAIT(gxPROCIsProcedure, (void* h, bool* value), -13)
GX_WAIT(gxPROCSetData, (void* h, stProcedureData data), -12)
GX_WAIT(gxPROCGetData, (void* h, stProcedureData* data), -13)
GX_WAIT(gxPROCClearData, (void* h), -12)
GX_WAIT(gxQAQCIsQA, (void* h, bool* value), -13)
GX_WAIT(gxQAQCSetData, (void* h, stQAQC data), -12)
GX_WAIT(gxQAQCGetData, (void* h, stQAQC* data), -13)
