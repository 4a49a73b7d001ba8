/*
 * Gives C linkage to the operations of a CNUC store, so the symbols link without C++ name mangling
 * and results come back through pointer arguments beside the status code. The handle obtained
 * through JNUCAddNUC is passed to the other calls until JNUCDelNUC ends its use. Records come in
 * four levels, element, nuclide, decay mode and radiation, and each level has the same family of
 * add, set, get, flag and delete calls. The first three levels are addressed by a key, single
 * radiations mostly by a radId.
 */
#pragma once
// Flat function API of the nuclear data library. The handle is the address of
// a CNUC store; every function returns 0 on success, a negative code on error,
// and -102 for a null handle.
#include "CNUC.h"

extern "C" {

// Takes the address of the caller's handle, as JNUCDelNUC does, whereas the later functions take
// the handle itself.
int JNUCAddNUC(CNUC** handle);
int JNUCDelNUC(CNUC** handle);
int JNUCLoadXML(CNUC* h, const char* path);
int JNUCSaveXML(CNUC* h, const char* path, const int* list, int count);
int JNUCCloseXML(CNUC* h);
// Why the last JNUCLoadXML refused its file, at most capacity bytes with the
// ending zero; empty after a load.
int JNUCGetLoadError(CNUC* h, char* dest, int capacity);
int JNUCLoadNUDAT(CNUC* h, const char* decayPath, const char* walletPath);
int JNUCFileIsOpenXml(CNUC* h, int* open);

int JNUCSetVersion(CNUC* h, const char* text);
// No capacity goes with dest, unlike in JNUCGetLoadError, so the caller must bring a buffer that
// holds the whole text and its ending zero.
int JNUCGetVersion(CNUC* h, char* dest);
int JNUCSetDate(CNUC* h, const char* text);
int JNUCGetDate(CNUC* h, char* dest);
int JNUCSetNUDATVersion(CNUC* h, const char* text);
int JNUCGetNUDATVersion(CNUC* h, char* dest);
int JNUCSetNUDATDate(CNUC* h, const char* text);
int JNUCGetNUDATDate(CNUC* h, char* dest);

int JNUCGetElementSymbol(CNUC* h, int Z, char* symbol, char* name);
int JNUCGetElementNumber(CNUC* h, const char* symbol, int* Z);

int JNUCAddElement(CNUC* h, int Z, const char* symbol, const char* name, int* key);
int JNUCSetElement(CNUC* h, int key, const int* Z, const char* symbol, const char* name);
// The buffers carry no size. CElement keeps the symbol in 5 bytes and the name in 256, ending
// zeros included, so buffers of those sizes hold whatever a record can hold.
int JNUCGetElement(CNUC* h, int key, int* Z, char* symbol, char* name);
int JNUCSetElementFlags(CNUC* h, int key, const int* list);
// A flag list ends with a 0 entry, which is why 0 cannot be a flag id. An array of NUC_FLAGS_SIZE
// ints has room for the longest list of a record with its end mark.
int JNUCGetElementFlags(CNUC* h, int key, int* list);
int JNUCDelElement(CNUC* h, int key);
int JNUCGetElementKey(CNUC* h, int key);

// Callers give A here, while the CNuclide record and its key hold N, so a key cannot be read as Z
// and A directly.
int JNUCAddNuclide(CNUC* h, int Z, int A, int NucType, double Abundancyv, double Abundancye, double MassExcv,
                   double MassExce, int* key);
int JNUCSetNuclide(CNUC* h, int key, const int* Z, const int* A, const int* NucType, const double* Abundancyv,
                   const double* Abundancye, const double* MassExcv, const double* MassExce);
int JNUCGetNuclide(CNUC* h, int key, int* Z, int* A, int* NucType, double* Abundancyv, double* Abundancye,
                   double* MassExcv, double* MassExce);
int JNUCSetNuclideFlags(CNUC* h, int key, const int* list);
int JNUCGetNuclideFlags(CNUC* h, int key, int* list);
int JNUCDelNuclide(CNUC* h, int key);
int JNUCGetNuclideKey(CNUC* h, int key);

int JNUCAddDecayMode(CNUC* h, int Z, int A, int decayMode, int MetaStable, double Branching, int daughterZ,
                     int daughterA, double hlv, double hle, const char* hlStr, const char* JPi, int* key);
int JNUCSetDecayMode(CNUC* h, int key, const int* Z, const int* A, const int* decayMode, const int* MetaStable,
                     const double* Branching, const int* daughterZ, const int* daughterA, const double* hlv,
                     const double* hle, const char* hlStr, const char* JPi);
// CDecay keeps hlStr in 256 bytes and JPi in 12, ending zeros included. Size the two buffers by
// these, since no capacity is passed.
int JNUCGetDecayMode(CNUC* h, int key, int* Z, int* A, int* decayMode, int* MetaStable, double* Branching,
                     int* daughterZ, int* daughterA, double* hlv, double* hle, char* hlStr, char* JPi);
int JNUCSetDecayModeFlags(CNUC* h, int key, const int* list);
int JNUCGetDecayModeFlags(CNUC* h, int key, int* list);
int JNUCDelDecayMode(CNUC* h, int key);
int JNUCGetDecayModeKey(CNUC* h, int key);

int JNUCAddRadiation(CNUC* h, int Z, int A, int decayMode, int MetaStable, int Subtype, double Ev, double Ee,
                     double RadIntv, double RadInte, double Dosev, double Dosee, int Keyline, int* radId);
int JNUCSetRadiation(CNUC* h, int radId, const int* Z, const int* A, const int* decayMode, const int* MetaStable,
                     const int* Subtype, const double* Ev, const double* Ee, const double* RadIntv,
                     const double* RadInte, const double* Dosev, const double* Dosee, const bool* Keyline);
// Keyline is written as a bool here but passed as an int to JNUCAddRadiation and
// JNUCSetRadiationKeyline. A caller in another language must match the size of bool, or part of
// its variable stays unset.
int JNUCGetRadiation(CNUC* h, int radId, int* Z, int* A, int* decayMode, int* MetaStable, int* Subtype,
                     double* Ev, double* Ee, double* RadIntv, double* RadInte, double* Dosev, double* Dosee,
                     bool* Keyline);
int JNUCSetRadiationFlags(CNUC* h, int radId, const int* list);
int JNUCGetRadiationFlags(CNUC* h, int radId, int* list);
int JNUCSetRadiationKeyline(CNUC* h, int radId, int keyline);
int JNUCGetRadiationKeyline(CNUC* h, int radId, bool* keyline);
// Keys have bit 31 set and are therefore negative as int, which keeps them apart from positive
// radIds in this one parameter.
int JNUCDelRadiation(CNUC* h, int radIdOrKey);

// The two arguments are untyped, so the compiler cannot check them against the method; the sizes
// are the only description that travels with them.
int JNUCSearchELM(CNUC* h, const int* keys, int keyCount, int* results, int capacity, int* count, int method,
                  const void* arg1, int size1, const void* arg2, int size2);
int JNUCSearchNUC(CNUC* h, const int* keys, int keyCount, int* results, int capacity, int* count, int method,
                  const void* arg1, int size1, const void* arg2, int size2);
int JNUCSearchDEC(CNUC* h, const int* keys, int keyCount, int* results, int capacity, int* count, int method,
                  const void* arg1, int size1, const void* arg2, int size2);
int JNUCSearchRAD(CNUC* h, const int* keys, int keyCount, int* results, int capacity, int* count, int method,
                  const void* arg1, int size1, const void* arg2, int size2);
int JNUCFilterElement(CNUC* h, const int* keys, int keyCount);
int JNUCFilterNuclide(CNUC* h, const int* keys, int keyCount);
int JNUCFilterDecayMode(CNUC* h, const int* keys, int keyCount);
int JNUCFilterRadiation(CNUC* h, const int* radIds, int count);

int JNUCSearchFlagClear(CNUC* h);
int JNUCSearchFlagAdd(CNUC* h, int ID, const char* tag, const char* descr);
int JNUCSearchFlagDelId(CNUC* h, int ID);
int JNUCSearchFlagDelTag(CNUC* h, const char* tag);
int JNUCSearchFlagGetNrOfFlags(CNUC* h, int* count);
// The flag table can be addressed by position, as here, or by ID, as in JNUCSearchFlagSetId. The
// two numbers are separate, and here the ID is itself one of the fields.
int JNUCSearchFlagSetIndex(CNUC* h, int index, const int* ID, const char* tag, const char* descr);
int JNUCSearchFlagSetId(CNUC* h, int ID, const char* tag, const char* descr);
int JNUCSearchFlagGetIndex(CNUC* h, int index, int* ID, char* tag, char* descr);
int JNUCSearchFlagGetId(CNUC* h, int ID, char* tag, char* descr);

} // extern "C"
