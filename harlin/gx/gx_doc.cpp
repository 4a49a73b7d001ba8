// Document, spectrum, background model and file functions.
#include "gx_impl.h"
#include "VelotraImportPath.h"

#include <new>
#include <utility>

// Creates and destroys the CGammaDoc that the other gx functions receive as an untyped handle, and
// forwards spectrum, background, fit and file requests to it. gxAddHarlin has to come first and
// gxDelHarlin last; in between, each call casts the handle back to CGammaDoc and runs one member
// on it. gxAddHarlin overwrites *handle without looking at it, so a document already held there
// must be deleted beforehand. Results are folded into one fixed code per function, except in the
// three GX_PASS entries, which hand back the member's own number.
VELOTRA_IMPORT_PATH int gxAddHarlin(void** handle) {
  *handle = new CGammaDoc();
  // Reached only once the document is fully built: a plain new that fails throws instead of
  // yielding null, and then *handle keeps its former value. Hence 0 is the one value this function
  // returns.
  return 0;
}

// Takes the address of the caller's handle, not the handle itself, so that it can clear the
// variable after the delete. The address must be valid, since it is read at once. Only this one
// variable is cleared; other copies of the handle still point at the destroyed document and must
// not be used again.
int gxDelHarlin(void** handle) {
  // An empty handle is reported as -102, whereas the macro-made functions answer -104 for a null
  // handle. Callers that test for a missing document have to know both numbers.
  if (*handle == nullptr) return -102;
  // The cast back to CGammaDoc is required: deleting through a void pointer is undefined and would
  // not run the destructor. It has to name the same type that gxAddHarlin created.
  delete static_cast<CGammaDoc*>(*handle);
  *handle = nullptr;
  // By now the caller's variable is null, so a second call with the same variable stops at the
  // test above and returns -102 instead of deleting twice.
  return 0;
}

// The parameter list and the member call each sit in their own parentheses, which is what lets
// their commas pass through the macro as one argument. The first parameter must be called h,
// because the macro body tests and casts that name. In this block gxSPCGetMinMax is the exception
// to the mapping: a member result of -5 comes back as -5, while from gxSPCGetMinMaxChannels the
// same result would come back as -13. gxSPCGetCountsOfChn passes a null third argument, as it has
// no output to offer for it.
GX_MAP(gxEXPSetupSet, (void* h, QString id, QString name, QString comments, double distance),
       hdDocSetExpSetup(id, name, comments, distance), -12)
GX_MAP(gxEXPSetupGet, (void* h, QString* id, QString* name, QString* comments, double* distance),
       hdDocGetExpSetup(id, name, comments, distance), -13)

GX_MAP(gxSPCGetSpectrum, (void* h, std::vector<uint32_t>* counts), hdGetDocSpectrum(counts), -13)
GX_MAP(gxSPCSetSpectrum, (void* h, uint32_t* counts, int n), hdSetDocSpectrum(counts, n), -12)
GX_MAP(gxSPCGetAcqTimes, (void* h, double* live, double* real), hdGetElapsedTimes(live, real), -13)
GX_MAP(gxSPCSetAcqTimes, (void* h, double live, double real), hdSetElapsedTimes(live, real), -12)
GX_MAP(gxSPCGetMinMaxChannels, (void* h, int* first, int* last), hdGetMinMaxChannels(first, last),
       -13)
GX_MAP(gxSPCSetMinMaxChannels, (void* h, int first, int last), hdSetMinMaxChannels(first, last),
       -12)
GX_MAP(gxSPCGetNoChannels, (void* h, int* n), hdGetNoOfChns(n), -13)
GX_PASS(gxSPCGetMinMax, (void* h, int from, int to, double* min, double* max),
        hdGetSpctMinMax(from, to, min, max))
GX_MAP(gxSPCGetTotalBackground, (void* h, double* total, double* unc),
       hdGetTotalSpectrumBackground(total, unc), -13)
GX_MAP(gxSPCGetCountsOfChn, (void* h, int channel, uint32_t* counts),
       hdGetCountsOfChn(channel, counts, nullptr), -13)
GX_MAP(gxSPCGetCPSOfChn, (void* h, int channel, double* cps), hdGetCPSofChn(channel, cps), -13)
GX_MAP(gxSPCGetCPS, (void* h, double* cps, double* unc), hdGetSpectrumCPS(cps, unc), -13)

VELOTRA_IMPORT_PATH int gxSPCImportSPE(void* h, QString file) {
  // Written out by hand because GX_MAP fixes the null-handle code at -104, and this function
  // answers -102. The macro expands to a test that may return and then the declaration of d, so it
  // must stand as a statement of its own at the top of the body.
  GX_DOC(-102);
  // 0 stays 0 and any other result becomes -301. The same code serves gxSPCImportTXT and
  // gxReadQAFile, so it tells the caller that reading failed but neither the format nor the cause.
  return gxi::map(d->hdImportSPE(file), -301);
}
// Differs from the SPE import only in the member it runs. The QString is taken by value, so the
// caller's own string cannot be changed by the import.
VELOTRA_IMPORT_PATH int gxSPCImportTXT(void* h, QString file) {
  // Returns -102 before the file name is used at all, so with a null handle no file is touched.
  GX_DOC(-102);
  // The document must outlive the call, since d is only a borrowed pointer: ownership stays with
  // whoever holds the handle until gxDelHarlin.
  return gxi::map(d->hdImportTXT(file), -301);
}
// These four imports come from the macro, so they answer -104 for a null handle and -12 for a
// failure, not the -102 and -301 of the SPE and TXT imports. Further down, gxReadGXML and
// gxReadGXMLChecked run the same member, but the checked form passes true as a fifth argument and
// returns the member's number unmapped; the QA pair differs likewise, with the mask fixed to
// GXML_READ_QA and the third argument true. gxWriteGXMLVelotra is gxWriteGXML with the mask fixed
// to GXML_DOCUMENT. gxWriteGXMLInto moves from its own copy of base, which leaves the caller's
// string intact.
VELOTRA_IMPORT_PATH GX_MAP(gxSPCImportCHN, (void* h, const char* file), hdImportCHN(file), -12)
VELOTRA_IMPORT_PATH GX_MAP(gxSPCImportCNF, (void* h, QString file), hdImportCNF(file), -12)
VELOTRA_IMPORT_PATH GX_MAP(gxSPCImportN42, (void* h, QString file), hdImportN42(file), -12)
VELOTRA_IMPORT_PATH GX_MAP(gxSPCImportZXML, (void* h, QString file), hdImportZXML(file), -12)

GX_MAP(gxBKGGetBackgroundType, (void* h, int* value), hdGetDocBackType(value), -13)
GX_MAP(gxBKGSetBackgroundType, (void* h, int value), hdSetDocBackType(value), -12)
GX_MAP(gxBKGGetBackMethodSinglet, (void* h, int* value), hdGetDocBackMethodSinglets(value), -13)
GX_MAP(gxBKGSetBackMethodSinglet, (void* h, int value), hdSetDocBackMethodSinglets(value), -12)
GX_MAP(gxBKGGetBackMethodMultiplet, (void* h, int* value), hdGetDocBackMethodMultiplet(value),
       -13)
GX_MAP(gxBKGSetBackMethodMultiplet, (void* h, int value), hdSetDocBackMethodMultiplet(value),
       -12)
GX_MAP(gxBKGGetBackNoAveChannels, (void* h, int* value), hdGetDocBackNoAveChannels(value), -13)
GX_MAP(gxBKGSetBackNoAveChannels, (void* h, int value), hdSetDocBackNoAveChannels(value), -12)
GX_MAP(gxBKGetBackgroundTotal, (void* h, void* background, double* total, double* unc),
       hdGetBackgroundTotal(background, total, unc), -30)

GX_MAP(gxDOCSetFitIsDone, (void* h, bool value), hdDocSetFitIsDone(value), -107)
GX_MAP(gxDOCGetFitIsDone, (void* h, bool* value), hdDocGetFitIsDone(value), -107)
GX_MAP(gxDOCGetFitOverallChi2, (void* h, double* value), hdDocGetFitOverallChi2(value), -107)
GX_MAP(gxDOCAddFitSpct, (void* h, std::vector<double> values), hdDocAddFitSpct(values), -107)
GX_MAP(gxDOCGetFitSpct, (void* h, std::vector<double>* values), hdDocGetFitSpct(values), -107)
GX_MAP(gxDOCAddFitCont, (void* h, std::vector<double> values), hdDocAddFitCont(values), -107)
GX_MAP(gxDOCGetFitCont, (void* h, std::vector<double>* values), hdDocGetFitCont(values), -107)
GX_MAP(gxDOCGetFitResiduals, (void* h, std::vector<double>* values), hdDocGetFitResiduals(values),
       -13)
GX_MAP(gxDOCGetFitResidualsMinMax, (void* h, int from, int to, double* min, double* max),
       hdDocGetFitResidualsMinMax(from, to, min, max), -13)
GX_MAP(gxDOCClearBackground, (void* h), hdClearAllBackground(), -12)
GX_MAP(gxDOCSetFileName, (void* h, QString name), hdDocSetFileName(name), -12)
GX_MAP(gxDOCGetFileName, (void* h, QString* name), hdDocGetFileName(name), -13)
GX_MAP(gxDOCSetLocale, (void* h, QLocale locale), hdDocSetLocale(locale), -12)
GX_MAP(gxDOCSetFileDateTime, (void* h, QDateTime value), hdSetDocFileDateTime(value), -12)
GX_MAP(gxDOCGetFileDateTime, (void* h, QDateTime* value), hdGetDocFileDateTime(value), -13)
GX_MAP(gxDOCClearAcq, (void* h, bool all), hdClearAcq(all), -999)

GX_MAP(gxReadGXML, (void* h, QString file, GxmlMask mask), hdReadGXML(file, mask, false, false),
       -13)
GX_MAP(gxWriteGXML, (void* h, QString file, GxmlMask mask),
       hdWriteGXML(file, mask, false), -13)
GX_MAP(gxWriteGXMLVelotra, (void* h, QString file),
       hdWriteGXML(file, GXML_DOCUMENT, false), -13)
GX_MAP(gxWriteGXMLInto, (void* h, QString file, GxmlMask mask, std::string base),
       hdWriteGXMLInto(file, mask, std::move(base)), -13)
GX_MAP(gxReadQAFile, (void* h, QString file), hdReadGXML(file, GXML_READ_QA, true, false), -301)
GX_PASS(gxReadGXMLChecked, (void* h, QString file, GxmlMask mask),
        hdReadGXML(file, mask, false, false, true))
GX_PASS(gxReadQAFileChecked, (void* h, QString file),
        hdReadGXML(file, GXML_READ_QA, true, false, true))
GX_MAP(gxWriteQAFile, (void* h, QString file), hdWriteGXML(file, GXML_WRITE_QA, true), -302)

int gxExportSPE(void* h, QString file) {
  // The exports use -102 for a null handle like the SPE and TXT imports, which is why they too are
  // spelled out instead of made with GX_MAP.
  GX_DOC(-102);
  // Writing failures share -302, the code gxWriteQAFile also uses, just as reading failures share
  // -301. A member result of 3 and one of -3 both come back as -302.
  return gxi::map(d->hdExportSPE(file), -302);
}
// A second name for the same export: it adds no test of its own, so a null handle yields -102 and
// a failure -302 through gxExportSPE. A change to the SPE export therefore reaches both entry
// points.
int gxExportSPEVelotra(void* h, QString file) { return gxExportSPE(h, file); }
// Follows the SPE export step by step, with hdExportTXT as the member that does the writing.
int gxExportTXT(void* h, QString file) {
  // Leaves with -102 before the member is reached, so a missing document never leads to an output
  // file.
  GX_DOC(-102);
  // Only a member result of exactly 0 counts as success; positive values are failures too and turn
  // into -302.
  return gxi::map(d->hdExportTXT(file), -302);
}
// The ZXML export keeps the codes of the other two exports, while its import counterpart
// gxSPCImportZXML uses -104 and -12. Code that handles both directions cannot test for one common
// pair.
int gxExportZXML(void* h, QString file) {
  // Declares d for the line below; the name is fixed by the macro, so another local called d in
  // this body would clash.
  GX_DOC(-102);
  // The member's number ends here: the caller sees 0 or -302 and nothing in between.
  return gxi::map(d->hdExportZXML(file), -302);
}
// Text about an operation travels through these two getters instead of through the return code,
// which says only whether the fetch itself worked: -13 means the getter failed, not the earlier
// operation. gxDOCGetImportNotes fills the list and the flag in one call, and both pointers go to
// the member untested.
GX_MAP(gxGetLastMessage, (void* h, QString* message), hdGetLastMessage(message), -13)
GX_MAP(gxDOCGetImportNotes, (void* h, QStringList* notes, bool* changeResults),
       hdGetImportNotes(notes, changeResults), -13)
