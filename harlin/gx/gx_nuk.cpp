// Library radiations, identification, quantification, certificate,
// procedure and quality assurance.
#include "gx_impl.h"

// Exposes the nuclide library, identification, quantification, certificate, procedure and quality
// assurance calls of a document as free functions that take the document as an untyped handle h.
// An entry mostly forwards its arguments to one document method and pairs that call with a
// negative code for failure. The code does not follow from the verb: some setters use -13 and
// others -12, so check the entry before testing for a number. Nothing is stored on this side; what
// one call sets is held behind the handle for a later search or read. Several raw-array reads come
// in two forms, one with a capacity and a shorter one for callers who sized the array themselves.
GX_MAP(gxNUKsetMainNukeLib, (void* h, void* library),
       hdNUKsetMainNukeLib(library), -13)
GX_MAP(gxNUKgetMainNukeLib, (void* h, void** library),
       hdNUKgetMainNukeLib(library), -13)
GX_MAP(gxNUKGetNucLines, (void* h, int* n),
       hdGetNucLines(n), -13)
GX_MAP(gxNUKGetNucLibRadiation, (void* h, int index, cLibRadiation* radiation),
       hdGetNucLibRadiation(index, radiation), -13)
GX_MAP(gxNUKGetNucLibRadiationRadKey, (void* h, int key, cLibRadiation* radiation),
       hdGetNucLibRadiationRadKey(key, radiation), -13)
GX_MAP(gxNUKAddNucLibRadiation, (void* h, cLibRadiation* radiation),
       hdAddNucLibRadiation(static_cast<const cLibRadiation*>(radiation)), -13)
GX_MAP(gxNUKAddNucLibRadiationRadKey, (void* h, int key),
       hdAddNucLibRadiation(key), -13)
GX_MAP(gxNUKDeleteNucLibRadiation, (void* h, int index),
       hdDeleteNucLibRadiation(index), -13)
GX_MAP(gxNUKDeleteNucLibRadiationRadKey, (void* h, int key),
       hdDeleteNucLibRadiationRadKey(key), -13)
GX_MAP(gxNUKDeleteAllNucLibRadiations, (void* h),
       hdDeleteAllNucLibRadiations(), -13)
GX_MAP(gxNUKGetRadKey, (void* h, int index, int* key),
       hdNUKGetRadKey(index, key), -13)
GX_MAP(gxNUKGetRadKeys, (void* h, std::vector<int>* keys),
       hdNUKGetRadKeys(keys), -13)
GX_MAP(gxNUKGetRadLabel, (void* h, int key, QString* label),
       hdNUKGetLabel(key, label), -13)
GX_MAP(gxNUKGetNucLibLabelFormatted, (void* h, int key, int key2, QString* label),
       hdGetNucLibLabelFormatted(key, key2, label), -13)
GX_MAP(gxNUKSearchEnergyDeltaN,
        (void* h, double energy, double window, int* cells, int capacity, int* unused),
       hdNUKSearchEnergyDelta(energy, window, cells, unused, capacity < 0 ? 0 : capacity), -13)
int gxNUKSearchEnergyDelta(void* h, double energy, double window, int* cells, int* unused) {
  // The caller holds one cell per radiation of the document's list.
  GX_DOC(-104);
  // Calls the document directly because -1 selects the form with no stated capacity.
  // gxNUKSearchEnergyDeltaN raises a negative capacity to 0 first, so a -1 given there arrives as
  // 0, and forwarding through it would lose the difference.
  return gxi::map(d->hdNUKSearchEnergyDelta(energy, window, cells, unused, -1), -13);
}
// This lookup and the two after it, by z and a and by tag, fill a std::vector, so they need no
// capacity. The tag reads further down write to raw arrays and do need one.
GX_MAP(gxNUKGetRadiationsFromEnergy,
        (void* h, double energy, double window, std::vector<stALibRadiation>* radiations,
         int* count),
       hdNUKGetRadiationsFromEnergy(energy, window, radiations, count),
        -13)
GX_MAP(gxNUKGetRadiationsFromZA,
        (void* h, int z, int a, std::vector<stALibRadiation>* radiations, int* count),
       hdNUKGetRadiationsFromZA(z, a, radiations, count), -13)
GX_MAP(gxNUKGetRadiationsFromTag,
        (void* h, int tag, std::vector<stALibRadiation>* radiations, int* count),
       hdNUKGetRadiationsFromTag(tag, radiations, count), -13)
GX_MAP(gxNUKGetTagsN,
        (void* h, int* ids, QString* names, QString* descriptions, int capacity, int* count),
       hdNUKgetTags(ids, names, descriptions, count, capacity), -13)
int gxNUKGetTags(void* h, int* ids, QString* names, QString* descriptions, int* count) {
  // One capacity governs ids, names and descriptions together. With no real size passed on, each
  // of the three arrays needs room for the whole tag list.
  return gxNUKGetTagsN(h, ids, names, descriptions, gxi::kCallerSized, count);
}
// The key is unsigned on this side and int in the document, hence the cast. Keys up to 2147483647
// keep their value; on the usual two's complement platforms 4294967295 arrives as -1.
GX_MAP(gxNUKGetTagsOfRadiationN,
        (void* h, unsigned int key, int* tags, int capacity, int* count),
       hdNUKgetTagsOfRadiation(static_cast<int>(key), tags, count, capacity), -13)
int gxNUKGetTagsOfRadiation(void* h, unsigned int key, int* tags, int* count) {
  // The array must have been sized for the tags of this one radiation, since the constant passed
  // as capacity says nothing about its real length.
  return gxNUKGetTagsOfRadiationN(h, key, tags, gxi::kCallerSized, count);
}
// Here the unsigned keys are outputs, and the pointer goes through without a cast. The document
// call takes count before capacity, the reverse of this signature, so keep the swap when editing.
GX_MAP(gxNUKGetRadiationsOfTagN,
        (void* h, int tag, unsigned int* keys, int capacity, int* count),
       hdNUKgetRadationsOfTag(tag, keys, count, capacity), -13)
int gxNUKGetRadiationsOfTag(void* h, int tag, unsigned int* keys, int* count) {
  // A tag can cover many radiations, so the caller's array has to be sized for the tag's full
  // list. Use the N form when that length is not known beforehand.
  return gxNUKGetRadiationsOfTagN(h, tag, keys, gxi::kCallerSized, count);
}
// From here to the tag reads, arguments mostly go through in their given order.
// gxNIDdoSearchFromEnergyCalibration takes its keys by value, so the caller's vector stays as it
// was, and the matches come back through points.
GX_MAP(gxNUKGetTagNameFromID, (void* h, int tag, QString* name, QString* description),
       hdNUKGetTagNameFromID(tag, name, description), -13)
GX_MAP(gxNUKSetNucLibRadiationsID, (void* h, QString id),
       hdNucLibRadSetID(id), -12)
GX_MAP(gxNUKGetNucLibRadiationsID, (void* h, QString* id),
       hdNucLibRadGetID(id), -13)

GX_MAP(gxNIDdoSearch, (void* h),
       hdNIDdoSearch(), -13)
GX_MAP(gxNIDdoSearchFromEnergyCalibration,
        (void* h, double tolerance, std::vector<int> keys,
         std::vector<stCalibrationPoint>* points),
       hdNIDdoSearchFromEnergyCalibration(tolerance, keys, points),
        -13)
GX_MAP(gxNIDdoExtSearch, (void* h),
       hdNIDdoExtSearch(), -13)
GX_MAP(gxNIDclear, (void* h), hdNIDclear(), -13)
GX_MAP(gxNIDsetNIDsettings,
        (void* h, int method, int windowMethod, double window, double confidence,
         unsigned int flags, unsigned int corrections),
       hdNIDsetSettings(method, windowMethod, window, confidence, flags, corrections),
        -12)
GX_MAP(gxNIDgetNIDsettings,
        (void* h, int* method, int* windowMethod, double* window, double* confidence,
         unsigned int* flags, unsigned int* corrections),
       hdNIDgetSettings(method, windowMethod, window, confidence, flags, corrections),
        -13)
GX_MAP(gxNIDsetNIDtags, (void* h, int* tags, int count),
       hdNIDsetNIDtags(tags, count), -13)
GX_MAP(gxNIDgetNIDtagsN, (void* h, int* tags, int capacity, int* count),
       hdNIDgetNIDtags(tags, count, capacity < 0 ? 0 : capacity), -13)
int gxNIDgetNIDtags(void* h, int* tags, int* count) {
  // The constant passes through the clamp in gxNIDgetNIDtagsN, which turns negative capacities
  // into 0. It therefore has to stay positive to reach the document as a usable size.
  return gxNIDgetNIDtagsN(h, tags, gxi::kCallerSized, count);
}
// Among the entries from here to the certificate data, the two that explain a peak's
// identification find it by position, not by list index. For quantification, the run and the
// per-nuclide read are paired with -90 but the count with -13, so a caller that tests for -90
// alone does not notice a failed count.
GX_MAP(gxNIDsetNIDbackupLib, (void* h, QString file),
       hdNIDsetNIDbackupLib(file), -13)
GX_MAP(gxNIDgetNIDbackupLibName, (void* h, QString* file),
       hdNIDgetNIDbackupLibName(file), -13)
GX_MAP(gxNIDsetIsdone, (void* h, bool value),
       hdNIDsetIsDone(value), -13)
GX_MAP(gxNIDgetIsdone, (void* h, bool* value),
       hdNIDgetIsDone(value), -13)
GX_MAP(gxPEAKGetNIDreason, (void* h, double position, int* reason, int* radiationKey, double* energy),
       hdPeakGetNIDreason(position, reason, radiationKey, energy), -13)
GX_MAP(gxPEAKGetNIDexplanation, (void* h, double position, int* reason, int* radiationKey, double* energy, double* expected, double* found, int* artefact),
       hdPeakGetNIDexplanation(position, reason, radiationKey, energy, expected, found, artefact), -13)
GX_MAP(gxNIDgetEnergyShift, (void* h, double energy, double* shift, double* uncertainty, int* lines, double* low, double* high, bool* recalibrate),
       hdNIDgetEnergyShift(energy, shift, uncertainty, lines, low, high, recalibrate), -13)
GX_MAP(gxNIDgetSeriesPlaces, (void* h, std::vector<double>* channels),
       hdNIDgetSeriesPlaces(channels), -13)

GX_MAP(gxDOCQuantify, (void* h),
       hdQuantifyDo(), -90)
GX_MAP(gxDOCQuantifyGetNumber, (void* h, int* n),
       hdQuantifyGetNumber(n), -13)
GX_MAP(gxDOCQuantifyGetNuclideResult, (void* h, int index, CNuclideResults* result),
       hdQuantifyGetNuclideResult(index, result), -90)

GX_MAP(gxCERTIsCertificate, (void* h, bool* value),
       hdCertIsCertificate(value), -13)
GX_MAP(gxCERTSetData, (void* h, char* id, char* name, char* comments, char* dateTime),
       hdCertSetData(id, name, comments, dateTime), -12)
GX_MAP(gxCERTGetDataN,
        (void* h, char* id, char* name, char* comments, char* dateTime, int size),
       hdCertGetData(id, name, comments, dateTime, size), -13)
int gxCERTGetData(void* h, char* id, char* name, char* comments, char* dateTime) {
  // A single size stands for all four text buffers. In the N form the smallest buffer sets the
  // limit: with 32 bytes for id and 256 for comments, pass 32. Here each buffer must be large
  // enough for its whole text.
  return gxCERTGetDataN(h, id, name, comments, dateTime, gxi::kCallerSized);
}
// QString outputs such as this one manage their own storage and need no size. The certificate
// line, procedure and quality assurance setters take their structs by value, so the caller's
// struct is not altered, while the matching getters write through a pointer.
GX_MAP(gxCERTGetID, (void* h, QString* id),
       hdCertGetID(id), -13)
GX_MAP(gxCERTAddLine, (void* h, stCertificateLine line),
       hdCertAddLine(line), -12)
GX_MAP(gxCERTGetLine, (void* h, int index, stCertificateLine* line),
       hdCertGetLine(index, line), -13)
GX_MAP(gxCERTGetNoOfLines, (void* h, int* n),
       hdCertGetNoOfLines(n), -13)
GX_MAP(gxCERTRemoveAllLines, (void* h),
       hdCertRemoveAllLines(), -13)
GX_MAP(gxCERTRemove, (void* h),
       hdCertRemove(), -12)

GX_MAP(gxPROCIsProcedure, (void* h, bool* value),
       hdProcIsProcedure(value), -13)
GX_MAP(gxPROCSetData, (void* h, stProcedureData data),
       hdProcSetData(data), -12)
GX_MAP(gxPROCGetData, (void* h, stProcedureData* data),
       hdProcGetData(data), -13)
GX_MAP(gxPROCClearData, (void* h),
       hdProcClearData(), -12)
GX_MAP(gxQAQCIsQA, (void* h, bool* value),
       hdQAQCIsQA(value), -13)
GX_MAP(gxQAQCSetData, (void* h, stQAQC data),
       hdQAQCSetData(data), -12)
GX_MAP(gxQAQCGetData, (void* h, stQAQC* data),
       hdQAQCGetData(data), -13)
