/*
 * Exposes the nuclear database object CNUC as plain functions that take a pointer to it as a
 * handle. JNUCAddNUC makes the object and JNUCDelNUC destroys it; between the two, a caller loads
 * or adds records, reads, changes, searches or filters them, and saves. Apart from those two, each
 * function returns -102 for a null handle and otherwise passes its arguments on, returning the
 * code of the CNUC method. The rules for the other arguments are thus mostly those of CNUC. All
 * state lives in the object, so separate handles hold separate databases.
 */
#include "JNUC.h"
#include <new>

#include "NucText.h"

// The caller owns the new object and has to give it back through JNUCDelNUC. A pointer already in
// *handle is overwritten, not deleted, so an object still in use must be released first. On
// failure *handle keeps its old value.
int JNUCAddNUC(CNUC** handle)
{
    if (!handle) return -102;
    // An allocation failure is reported like a missing handle, not thrown across the API.
    CNUC* h = new (std::nothrow) CNUC();
    if (!h) return -102;
    *handle = h;
    return 0;
}

// Takes the address of the handle so that it can be set to null: a second call with the same
// variable then returns -102 instead of deleting twice. Other copies of the pointer are not reset
// and must not be used again.
int JNUCDelNUC(CNUC** handle)
{
    if (!handle || !*handle) return -102;
    delete *handle;
    *handle = nullptr;
    return 0;
}

int JNUCAddRadiation(CNUC* h, int Z, int A, int decayMode, int MetaStable, int Subtype, double Ev, double Ee,
                     double RadIntv, double RadInte, double Dosev, double Dosee, int Keyline, int* radId)
{
    if (!h) return -102;
    // Only the low byte of Keyline decides: 1 and -1 give true, while 256, which is 0x100, gives
    // false.
    return h->AddRadiation(Z, A, decayMode, MetaStable, Subtype, Ev, Ee, RadIntv, RadInte, Dosev, Dosee,
                           (Keyline & 0xFF) != 0, radId);
}

int JNUCSetRadiationKeyline(CNUC* h, int radId, int keyline)
{
    if (!h) return -102;
    // The same low-byte rule as in JNUCAddRadiation, so both entry points read a given int alike.
    return h->SetRadiationKeyline(radId, (keyline & 0xFF) != 0);
}

// The lookup is a static method and cannot see the object, so the answer does not depend on what
// is loaded. The handle is checked only to keep the convention of the other functions.
int JNUCGetElementSymbol(CNUC* h, int Z, char* symbol, char* name)
{
    if (!h) return -102;
    return CNUC::GetElementSymbol(Z, symbol, name);
}

// Static like the symbol lookup: it needs a valid handle but uses no data from it.
int JNUCGetElementNumber(CNUC* h, const char* symbol, int* Z)
{
    if (!h) return -102;
    return CNUC::GetElementNumber(symbol, Z);
}

// Replaces the content of the database. After a -301 the store is empty, even if it held a library
// before, and JNUCGetLoadError tells why.
int JNUCLoadXML(CNUC* h, const char* path)
{
    if (!h) return -102;
    return h->OpenXML(path);
}

// A null path saves to the path of the last successful load or the last path given to a save. A
// null list writes every record; a list with a count of 0 writes none, only the root element and
// the search flags.
int JNUCSaveXML(CNUC* h, const char* path, const int* list, int count)
{
    if (!h) return -102;
    return h->SaveXML(path, list, count);
}

// Meant to be asked after a failed JNUCLoadXML and before the next load, which clears the reason
// at its start.
int JNUCGetLoadError(CNUC* h, char* dest, int capacity)
{
    if (!h) return -102;
    // The capacity is cast to an unsigned size below, where a negative number would turn into a
    // huge one. The separate code -103 tells a bad buffer from a missing handle.
    if (!dest || capacity <= 0) return -103;
    tessik::CopyText(dest, size_t(capacity), h->GetLoadError());
    return 0;
}

// Empties the database but keeps the object, so the handle can take another load. Releasing the
// object is the task of JNUCDelNUC.
int JNUCCloseXML(CNUC* h)
{
    if (!h) return -102;
    return h->CloseXML();
}

int JNUCLoadNUDAT(CNUC* h, const char* decayPath, const char* walletPath)
{
    if (!h) return -102;
    return h->OpenNUDAT(decayPath, walletPath);
}

int JNUCFileIsOpenXml(CNUC* h, int* open)
{
    if (!h) return -102;
    return h->FileIsOpenXml(open);
}

int JNUCSetVersion(CNUC* h, const char* text)
{
    if (!h) return -102;
    return h->SetVersion(text);
}

// No capacity is passed, so dest must have room for the longest text the object can hold, with its
// ending zero. The same goes for the other text getters here except JNUCGetLoadError.
int JNUCGetVersion(CNUC* h, char* dest)
{
    if (!h) return -102;
    return h->GetVersion(dest);
}

int JNUCSetDate(CNUC* h, const char* text)
{
    if (!h) return -102;
    return h->SetDate(text);
}

int JNUCGetDate(CNUC* h, char* dest)
{
    if (!h) return -102;
    return h->GetDate(dest);
}

int JNUCSetNUDATVersion(CNUC* h, const char* text)
{
    if (!h) return -102;
    return h->SetNUDATVersion(text);
}

int JNUCGetNUDATVersion(CNUC* h, char* dest)
{
    if (!h) return -102;
    return h->GetNUDATVersion(dest);
}

int JNUCSetNUDATDate(CNUC* h, const char* text)
{
    if (!h) return -102;
    return h->SetNUDATDate(text);
}

int JNUCGetNUDATDate(CNUC* h, char* dest)
{
    if (!h) return -102;
    return h->GetNUDATDate(dest);
}

int JNUCAddElement(CNUC* h, int Z, const char* symbol, const char* name, int* key)
{
    if (!h) return -102;
    return h->AddElement(Z, symbol, name, key);
}

// Z comes by pointer, so the method can tell a null from the number 0.
int JNUCSetElement(CNUC* h, int key, const int* Z, const char* symbol, const char* name)
{
    if (!h) return -102;
    return h->SetElement(key, Z, symbol, name);
}

int JNUCGetElement(CNUC* h, int key, int* Z, char* symbol, char* name)
{
    if (!h) return -102;
    return h->GetElement(key, Z, symbol, name);
}

// The list comes without a length. Flag lists in a record hold NUC_FLAGS_SIZE entries and end at
// the first 0, so a caller's list needs that ending 0 as well.
int JNUCSetElementFlags(CNUC* h, int key, const int* list)
{
    if (!h) return -102;
    return h->SetElementFlags(key, list);
}

// The list has no capacity parameter either; NUC_FLAGS_SIZE ints is the size of a record's own
// list.
int JNUCGetElementFlags(CNUC* h, int key, int* list)
{
    if (!h) return -102;
    return h->GetElementFlags(key, list);
}

int JNUCDelElement(CNUC* h, int key)
{
    if (!h) return -102;
    return h->DelElement(key);
}

int JNUCGetElementKey(CNUC* h, int key)
{
    if (!h) return -102;
    return h->GetElementKey(key);
}

int JNUCAddNuclide(CNUC* h, int Z, int A, int NucType, double Abundancyv, double Abundancye, double MassExcv,
                   double MassExce, int* key)
{
    if (!h) return -102;
    // Four doubles in a row: swapping two of them would still compile, so the order has to be
    // compared with CNUC::AddNuclide by eye.
    return h->AddNuclide(Z, A, NucType, Abundancyv, Abundancye, MassExcv, MassExce, key);
}

int JNUCSetNuclide(CNUC* h, int key, const int* Z, const int* A, const int* NucType, const double* Abundancyv,
                   const double* Abundancye, const double* MassExcv, const double* MassExce)
{
    if (!h) return -102;
    return h->SetNuclide(key, Z, A, NucType, Abundancyv, Abundancye, MassExcv, MassExce);
}

int JNUCGetNuclide(CNUC* h, int key, int* Z, int* A, int* NucType, double* Abundancyv, double* Abundancye,
                   double* MassExcv, double* MassExce)
{
    if (!h) return -102;
    return h->GetNuclide(key, Z, A, NucType, Abundancyv, Abundancye, MassExcv, MassExce);
}

int JNUCSetNuclideFlags(CNUC* h, int key, const int* list)
{
    if (!h) return -102;
    return h->SetNuclideFlags(key, list);
}

int JNUCGetNuclideFlags(CNUC* h, int key, int* list)
{
    if (!h) return -102;
    return h->GetNuclideFlags(key, list);
}

int JNUCDelNuclide(CNUC* h, int key)
{
    if (!h) return -102;
    return h->DelNuclide(key);
}

int JNUCGetNuclideKey(CNUC* h, int key)
{
    if (!h) return -102;
    return h->GetNuclideKey(key);
}

int JNUCAddDecayMode(CNUC* h, int Z, int A, int decayMode, int MetaStable, double Branching, int daughterZ,
                     int daughterA, double hlv, double hle, const char* hlStr, const char* JPi, int* key)
{
    if (!h) return -102;
    // hlStr and JPi are neighbours of the same type, and the compiler would not notice them
    // exchanged. The setter and getter below use the same order.
    return h->AddDecayMode(Z, A, decayMode, MetaStable, Branching, daughterZ, daughterA, hlv, hle, hlStr, JPi, key);
}

int JNUCSetDecayMode(CNUC* h, int key, const int* Z, const int* A, const int* decayMode, const int* MetaStable,
                     const double* Branching, const int* daughterZ, const int* daughterA, const double* hlv,
                     const double* hle, const char* hlStr, const char* JPi)
{
    if (!h) return -102;
    return h->SetDecayMode(key, Z, A, decayMode, MetaStable, Branching, daughterZ, daughterA, hlv, hle, hlStr, JPi);
}

int JNUCGetDecayMode(CNUC* h, int key, int* Z, int* A, int* decayMode, int* MetaStable, double* Branching,
                     int* daughterZ, int* daughterA, double* hlv, double* hle, char* hlStr, char* JPi)
{
    if (!h) return -102;
    return h->GetDecayMode(key, Z, A, decayMode, MetaStable, Branching, daughterZ, daughterA, hlv, hle, hlStr, JPi);
}

int JNUCSetDecayModeFlags(CNUC* h, int key, const int* list)
{
    if (!h) return -102;
    return h->SetDecayModeFlags(key, list);
}

int JNUCGetDecayModeFlags(CNUC* h, int key, int* list)
{
    if (!h) return -102;
    return h->GetDecayModeFlags(key, list);
}

int JNUCDelDecayMode(CNUC* h, int key)
{
    if (!h) return -102;
    return h->DelDecayMode(key);
}

int JNUCGetDecayModeKey(CNUC* h, int key)
{
    if (!h) return -102;
    return h->GetDecayModeKey(key);
}

int JNUCSetRadiation(CNUC* h, int radId, const int* Z, const int* A, const int* decayMode, const int* MetaStable,
                     const int* Subtype, const double* Ev, const double* Ee, const double* RadIntv,
                     const double* RadInte, const double* Dosev, const double* Dosee, const bool* Keyline)
{
    if (!h) return -102;
    return h->SetRadiation(radId, Z, A, decayMode, MetaStable, Subtype, Ev, Ee, RadIntv, RadInte, Dosev, Dosee, Keyline);
}

// Keyline is written as a C++ bool, so the caller's variable must have that size and not that of
// the int taken by JNUCAddRadiation.
int JNUCGetRadiation(CNUC* h, int radId, int* Z, int* A, int* decayMode, int* MetaStable, int* Subtype,
                     double* Ev, double* Ee, double* RadIntv, double* RadInte, double* Dosev, double* Dosee,
                     bool* Keyline)
{
    if (!h) return -102;
    return h->GetRadiation(radId, Z, A, decayMode, MetaStable, Subtype, Ev, Ee, RadIntv, RadInte, Dosev, Dosee, Keyline);
}

int JNUCSetRadiationFlags(CNUC* h, int radId, const int* list)
{
    if (!h) return -102;
    return h->SetRadiationFlags(radId, list);
}

int JNUCGetRadiationFlags(CNUC* h, int radId, int* list)
{
    if (!h) return -102;
    return h->GetRadiationFlags(radId, list);
}

int JNUCGetRadiationKeyline(CNUC* h, int radId, bool* keyline)
{
    if (!h) return -102;
    return h->GetRadiationKeyline(radId, keyline);
}

// The one number may be a RadId or a key; it goes on unchanged, and DelRadiation has to tell which
// it is.
int JNUCDelRadiation(CNUC* h, int radIdOrKey)
{
    if (!h) return -102;
    return h->DelRadiation(radIdOrKey);
}

// arg1 and arg2 are untyped, and nothing here knows what the chosen method expects behind them.
// The caller and the CNUC search have to agree on type and size. The four search functions share
// one signature, so a change to it belongs in all of them.
int JNUCSearchELM(CNUC* h, const int* keys, int keyCount, int* results, int capacity, int* count, int method,
                  const void* arg1, int size1, const void* arg2, int size2)
{
    if (!h) return -102;
    return h->SearchELM(keys, keyCount, results, capacity, count, method, arg1, size1, arg2, size2);
}

int JNUCSearchNUC(CNUC* h, const int* keys, int keyCount, int* results, int capacity, int* count, int method,
                  const void* arg1, int size1, const void* arg2, int size2)
{
    if (!h) return -102;
    return h->SearchNUC(keys, keyCount, results, capacity, count, method, arg1, size1, arg2, size2);
}

int JNUCSearchDEC(CNUC* h, const int* keys, int keyCount, int* results, int capacity, int* count, int method,
                  const void* arg1, int size1, const void* arg2, int size2)
{
    if (!h) return -102;
    return h->SearchDEC(keys, keyCount, results, capacity, count, method, arg1, size1, arg2, size2);
}

int JNUCSearchRAD(CNUC* h, const int* keys, int keyCount, int* results, int capacity, int* count, int method,
                  const void* arg1, int size1, const void* arg2, int size2)
{
    if (!h) return -102;
    return h->SearchRAD(keys, keyCount, results, capacity, count, method, arg1, size1, arg2, size2);
}

int JNUCFilterElement(CNUC* h, const int* keys, int keyCount)
{
    if (!h) return -102;
    return h->FilterElement(keys, keyCount);
}

int JNUCFilterNuclide(CNUC* h, const int* keys, int keyCount)
{
    if (!h) return -102;
    return h->FilterNuclide(keys, keyCount);
}

int JNUCFilterDecayMode(CNUC* h, const int* keys, int keyCount)
{
    if (!h) return -102;
    return h->FilterDecayMode(keys, keyCount);
}

// Takes RadIds where the three filters above take keys. Both are plain ints, so a mix-up would
// compile.
int JNUCFilterRadiation(CNUC* h, const int* radIds, int count)
{
    if (!h) return -102;
    return h->FilterRadiation(radIds, count);
}

int JNUCSearchFlagClear(CNUC* h)
{
    if (!h) return -102;
    return h->SearchFlagClear();
}

// OpenXML skips a flag whose ID is 0, so such a flag would not survive a save and reload.
int JNUCSearchFlagAdd(CNUC* h, int ID, const char* tag, const char* descr)
{
    if (!h) return -102;
    return h->SearchFlagAdd(ID, tag, descr);
}

// The int argument selects the overload that deletes by ID. The two overloads get separate names
// here, one for each kind of argument.
int JNUCSearchFlagDelId(CNUC* h, int ID)
{
    if (!h) return -102;
    return h->SearchFlagDel(ID);
}

int JNUCSearchFlagDelTag(CNUC* h, const char* tag)
{
    if (!h) return -102;
    return h->SearchFlagDel(tag);
}

int JNUCSearchFlagGetNrOfFlags(CNUC* h, int* count)
{
    if (!h) return -102;
    return h->SearchFlagGetNrOfFlags(count);
}

// The number of arguments selects the overload: with four, the first int is an index and the ID is
// a value to set, passed by pointer.
int JNUCSearchFlagSetIndex(CNUC* h, int index, const int* ID, const char* tag, const char* descr)
{
    if (!h) return -102;
    return h->SearchFlagSet(index, ID, tag, descr);
}

// With three arguments the first int is the ID that finds the flag, so the ID itself cannot be
// changed this way.
int JNUCSearchFlagSetId(CNUC* h, int ID, const char* tag, const char* descr)
{
    if (!h) return -102;
    return h->SearchFlagSet(ID, tag, descr);
}

// Four arguments again mean access by index, which lets a caller learn the IDs. After a load the
// flags stand in ascending ID order.
int JNUCSearchFlagGetIndex(CNUC* h, int index, int* ID, char* tag, char* descr)
{
    if (!h) return -102;
    return h->SearchFlagGet(index, ID, tag, descr);
}

int JNUCSearchFlagGetId(CNUC* h, int ID, char* tag, char* descr)
{
    if (!h) return -102;
    return h->SearchFlagGet(ID, tag, descr);
}
