// The flat document API of Harlin. Every function but gxAddHarlin and
// gxDelHarlin takes a document handle first, forwards to one CGammaDoc member
// and turns its result into the status code of the function's family. The
// comment after each prototype gives that code ("pass" = the member's own code
// is returned); a null handle gives -104 unless the comment says otherwise.
//
// The functions that fill caller buffers without a size (texts, arrays)
// write everything the document holds: the caller gives room for it. The
// variants ending in N take the caller's capacity and never write beyond it:
// texts are cut to fit (as whole UTF-8 characters, zero-terminated), arrays
// hold the first elements and the count tells how many the document holds.
//
// Threads: the functions take no locks; a document is used by one thread at
// a time, and whoever hands it to another thread leaves it alone until it is
// handed back.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "HarlinExport.h"
#include "CDetector.h"
#include "GxmlMask.h"
#include "HarlinAdminRecords.h"
#include "HarlinRecords.h"
#include "nrutil.h"

class CNuclideResults;
class cLibRadiation;
struct stALibRadiation;

#define GX_API extern "C" HARLIN_EXPORT

// ---- Document lifetime ----
GX_API int gxAddHarlin(void** handle);
GX_API int gxDelHarlin(void** handle);  // null: -102

// ---- Experimental setup ----
GX_API int gxEXPSetupSet(void* h, QString id, QString name, QString comments, double distance);  // -12
GX_API int gxEXPSetupGet(void* h, QString* id, QString* name, QString* comments, double* distance);  // -13

// ---- Spectrum ----
GX_API int gxSPCGetSpectrum(void* h, std::vector<uint32_t>* counts);  // -13
GX_API int gxSPCSetSpectrum(void* h, uint32_t* counts, int n);  // -12
GX_API int gxSPCGetAcqTimes(void* h, double* live, double* real);  // -13
GX_API int gxSPCSetAcqTimes(void* h, double live, double real);  // -12
GX_API int gxSPCGetMinMaxChannels(void* h, int* first, int* last);  // -13
GX_API int gxSPCSetMinMaxChannels(void* h, int first, int last);  // -12
GX_API int gxSPCGetNoChannels(void* h, int* n);  // -13
GX_API int gxSPCGetMinMax(void* h, int from, int to, double* min, double* max);  // pass
GX_API int gxSPCGetTotalBackground(void* h, double* total, double* unc);  // -13
GX_API int gxSPCGetCountsOfChn(void* h, int channel, uint32_t* counts);  // -13
GX_API int gxSPCGetCPSOfChn(void* h, int channel, double* cps);  // -13
GX_API int gxSPCGetCPS(void* h, double* cps, double* unc);  // -13
GX_API int gxSPCImportSPE(void* h, QString file);  // -301, null: -102
GX_API int gxSPCImportTXT(void* h, QString file);  // -301, null: -102
GX_API int gxSPCImportCHN(void* h, const char* file);  // -12
GX_API int gxSPCImportCNF(void* h, QString file);  // -12
GX_API int gxSPCImportN42(void* h, QString file);  // -12
GX_API int gxSPCImportZXML(void* h, QString file);  // -12

// ---- Background model ----
GX_API int gxBKGGetBackgroundType(void* h, int* value);  // -13
GX_API int gxBKGSetBackgroundType(void* h, int value);  // -12
GX_API int gxBKGGetBackMethodSinglet(void* h, int* value);  // -13
GX_API int gxBKGSetBackMethodSinglet(void* h, int value);  // -12
GX_API int gxBKGGetBackMethodMultiplet(void* h, int* value);  // -13
GX_API int gxBKGSetBackMethodMultiplet(void* h, int value);  // -12
GX_API int gxBKGGetBackNoAveChannels(void* h, int* value);  // -13
GX_API int gxBKGSetBackNoAveChannels(void* h, int value);  // -12
GX_API int gxBKGetBackgroundTotal(void* h, void* background, double* total, double* unc);  // -30

// ---- Document data, fitted spectrum, acquisition reset ----
GX_API int gxDOCSetFitIsDone(void* h, bool value);  // -107
GX_API int gxDOCGetFitIsDone(void* h, bool* value);  // -107
GX_API int gxDOCGetFitOverallChi2(void* h, double* value);  // -107
GX_API int gxDOCAddFitSpct(void* h, std::vector<double> values);  // -107
GX_API int gxDOCGetFitSpct(void* h, std::vector<double>* values);  // -107
GX_API int gxDOCAddFitCont(void* h, std::vector<double> values);  // -107
GX_API int gxDOCGetFitCont(void* h, std::vector<double>* values);  // -107
GX_API int gxDOCGetFitResiduals(void* h, std::vector<double>* values);  // -13
GX_API int gxDOCGetFitResidualsMinMax(void* h, int from, int to, double* min, double* max);  // -13
GX_API int gxDOCClearBackground(void* h);  // -12
GX_API int gxDOCSetFileName(void* h, QString name);  // -12
GX_API int gxDOCGetFileName(void* h, QString* name);  // -13
GX_API int gxDOCSetLocale(void* h, QLocale locale);  // -12
GX_API int gxDOCSetFileDateTime(void* h, QDateTime value);  // -12
GX_API int gxDOCGetFileDateTime(void* h, QDateTime* value);  // -13
GX_API int gxDOCClearAcq(void* h, bool all);  // -999

// ---- Document files ----
// Masks: GxmlMask.h. After a failed read, write, import or export the reason,
// naming the file, is the document's last message.
GX_API int gxReadGXML(void* h, QString file, GxmlMask mask);  // -13
GX_API int gxWriteGXML(void* h, QString file, GxmlMask mask);  // -13
GX_API int gxWriteGXMLVelotra(void* h, QString file);  // -13
// gxWriteGXML merged into the given text instead of what the file holds,
// written as a staged file (velotra::writeStagedFile): a new file to be
// renamed into place, never written through a link or into another's file.
GX_API int gxWriteGXMLInto(void* h, QString file, GxmlMask mask, std::string base);  // -13
GX_API int gxReadQAFile(void* h, QString file);  // -301
GX_API int gxWriteQAFile(void* h, QString file);  // -302
// The same reads of a file kept to set a document up (a calibration, a
// model, a procedure, a certificate, a detector or QA/QC record): -301 when
// it cannot be read or parsed; -303 when a number of the sections read is
// out of the range its use needs, before the document changes. The last
// message names the file, and for -303 the number, where it stands and its
// value.
GX_API int gxReadGXMLChecked(void* h, QString file, GxmlMask mask);  // pass
GX_API int gxReadQAFileChecked(void* h, QString file);               // pass
GX_API int gxExportSPE(void* h, QString file);  // -302, null: -102
GX_API int gxExportSPEVelotra(void* h, QString file);  // -302, null: -102
GX_API int gxExportTXT(void* h, QString file);  // -302, null: -102
GX_API int gxExportZXML(void* h, QString file);  // -302, null: -102
GX_API int gxGetLastMessage(void* h, QString* message);  // -13
// What the import of the file last read noted, one note an entry, and
// whether a note tells of something that changes the results (counts
// rounded, a start unknown, a calibration fitted).
GX_API int gxDOCGetImportNotes(void* h, QStringList* notes, bool* changeResults);  // -13

// ---- Energy calibration ----
GX_API int gxCALEnGetCalHandler(void* h, void** calibration);  // -13
GX_API int gxCALEnIsDone(void* h, bool* done, QString* text);  // -13
GX_API int gxCALEnSetDone(void* h, bool done, QString text);  // -13
GX_API int gxCALEnCalSetID(void* h, QString id);  // -12
GX_API int gxCALEnCalGetID(void* h, QString* id);  // -13
GX_API int gxCALEnCalDelAll(void* h);  // -40
GX_API int gxCALEnCalDo(void* h);  // -45
GX_API int gxCALEnGetChi2(void* h, double* value);  // -13
GX_API int gxCALEnGetR2(void* h, double* r2, double* r2Adj);  // -13
GX_API int gxCALEnGetCoeff(void* h, double* c0, double* u0, double* c1, double* u1, double* c2, double* u2);  // -13
GX_API int gxCALEnSetCoeff(void* h, double c0, double u0, double c1, double u1, double c2, double u2);  // -12
GX_API int gxCALEnAddPoint(void* h, double a, double b, double c, double d, double e);  // -40
GX_API int gxCALEnGetWeightWithUnc(void* h, bool* value);  // -13
GX_API int gxCALEnSetWeightWithUnc(void* h, bool value);  // -12
GX_API int gxCALEnGetEnOfChn(void* h, double channel, double* energy);  // -13
GX_API int gxCALEnGetEnOfChnWithUnc(void* h, double channel, double channelUnc, double* energy, double* unc);  // -13
GX_API int gxCALEnGetChnFromEn(void* h, double energy, double* channel);  // -13
GX_API int gxCALEnGetChnNoFromEn(void* h, double energy, int* channel);  // -13
GX_API int gxCALEnGetFwhmEnFromFwhmChan(void* h, double c, double uc, double w, double uw, double* out, double* unc);  // -13
GX_API int gxCALEnGetFwtmEnFromFwtmChan(void* h, double c, double uc, double w, double uw, double* out, double* unc);  // -13
// The deviation pairs that correct the energy calibration (an offset in keV
// at each energy of the coefficients, linear between); none when it has none.
GX_API int gxCALEnGetDeviationPairs(void* h, std::vector<double>* energies,
                                    std::vector<double>* offsets);                         // -13
GX_API int gxCALEnGetComptonEdge(void* h, double e, double ue, double* out, double* unc);  // -13
GX_API int gxCALEnGetBackScatterPeak(void* h, double e, double ue, double* out, double* unc);  // -13
GX_API int gxCALEnGetSum2Peak(void* h, double e, double ue, double* out, double* unc);  // -13
GX_API int gxCALEnGetSum3Peak(void* h, double e, double ue, double* out, double* unc);  // -13
GX_API int gxCALEnGetEscape1(void* h, double e, double ue, double* out, double* unc);  // -13
GX_API int gxCALEnGetEscape2(void* h, double e, double ue, double* out, double* unc);  // -13
GX_API int gxCALEnGetxRayEscapeK(void* h, double e, double ue, double* out, double* unc);  // -13
GX_API int gxCALEnGetxRayEscapeL(void* h, double e, double ue, double* out, double* unc);  // -13

// ---- FWHM calibration ----
GX_API int gxCALFwhmGetCalHandler(void* h, void** calibration);  // -13
GX_API int gxCALFwhmIsDone(void* h, bool* done, QString* text);  // -13
GX_API int gxCALFwhmSetDone(void* h, bool done);  // -13
// Whether the width was given in keV alone, as a kind of detector's (a
// procedure's width file): its channel form follows the energy calibration.
GX_API int gxCALFwhmGetFollowsEnergy(void* h, bool* value);  // -13
GX_API int gxCALFwhmCalDelAll(void* h);  // -40
GX_API int gxCALFwhmCalDo(void* h);  // -45
GX_API int gxCALFwhmGetWeightWithUnc(void* h, bool* value);  // -13
GX_API int gxCALFwhmSetWeightWithUnc(void* h, bool value);  // -12
GX_API int gxCALFwhmGetChi2(void* h, double* value);  // -13
GX_API int gxCALFwhmGetR2(void* h, double* r2, double* r2Adj);  // -13
GX_API int gxCALFwhmGetCoeff(void* h, double* c0, double* u0, double* c1, double* u1, double* c2, double* u2);  // -13
GX_API int gxCALFwhmSetCoeff(void* h, double c0, double u0, double c1, double u1, double c2, double u2);  // -12
GX_API int gxCALFwhmEnGetCoeff(void* h, double* c0, double* u0, double* c1, double* u1, double* c2, double* u2);  // -13
GX_API int gxCALFwhmEnSetCoeff(void* h, double c0, double u0, double c1, double u1, double c2, double u2);  // -12
GX_API int gxCALFwhmGetFwhmValue(void* h, double x, double ux, double* fwhm, double* unc);  // -13
GX_API int gxCALFwhmAddPoint(void* h, double a, double b, double c, double d, double e);  // -40
GX_API int gxCALFwhmSetFitLinear(void* h, bool value);  // -12
GX_API int gxCALFwhmSetFitSqrt(void* h, bool value);  // -12

// ---- Efficiency calibration and groups ----
GX_API int gxCALEffIsDone(void* h, bool* done);  // -13
GX_API int gxCALEffSetDone(void* h, bool done, QString text);  // -13
GX_API int gxCALEffSetWeightWithUnc(void* h, bool value);  // -12
GX_API int gxCALEffCalDelAll(void* h);  // -40
GX_API int gxCALEffCalDo(void* h);  // -45
GX_API int gxCALEffGetChi2(void* h, double* value);  // -13
GX_API int gxCALEffSetChi2(void* h, double value);  // -12
GX_API int gxCALEffGetR2(void* h, double* r2, double* r2Adj);  // -13
GX_API int gxCALEffSetR2(void* h, double r2, double r2Adj);  // -12
GX_API int gxCALEffGetCovMatrix(void* h, NRmatrix<double>* m);  // -13
GX_API int gxCALEffSetCovMatrix(void* h, NRmatrix<double> m);  // -12
GX_API int gxCALEffGetCovMatrixLowCurve(void* h, NRmatrix<double>* m);  // -13
GX_API int gxCALEffSetCovMatrixLowCurve(void* h, NRmatrix<double> m);  // -12
GX_API int gxCALEffGetCoeff(void* h, double* a0, double* a1, double* a2, double* a3, double* a4, double* u0, double* u1, double* u2, double* u3, double* u4);  // -13
GX_API int gxCALEffSetCoeff(void* h, double a0, double a1, double a2, double a3, double a4, double u0, double u1, double u2, double u3, double u4);  // -12
GX_API int gxCALEffGetCoeffH(void* h, double* a0, double* a1, double* a2, double* a3, double* a4, double* u0, double* u1, double* u2, double* u3, double* u4);  // -13
GX_API int gxCALEffSetCoeffH(void* h, double a0, double a1, double a2, double a3, double a4, double u0, double u1, double u2, double u3, double u4);  // -12
GX_API int gxCALEffGetPolyDegree(void* h, int* value);  // -13
GX_API int gxCALEffSetPolyDegree(void* h, int value);  // -12
GX_API int gxCALEffGetPolyDegreeLowCurve(void* h, int* value);  // -13
GX_API int gxCALEffSetPolyDegreeLowCurve(void* h, int value);  // -12
GX_API int gxCALEffGetCrossoverPointValue(void* h, double* value);  // -13
GX_API int gxCALEffSetCrossoverPointValue(void* h, double value);  // -12
GX_API int gxCALEffGetMethod(void* h, int* value);  // -13
GX_API int gxCALEffSetMethod(void* h, int value);  // -12
GX_API int gxCALEffGetFitCurveModel(void* h, int* value);  // -13
GX_API int gxCALEffSetFitCurveModel(void* h, int value);  // -12
GX_API int gxCALEffAddPoint(void* h, double a, double b, double c, double d, double e);  // -40
GX_API int gxCALEffGetEffOfEn(void* h, double e, double ue, double* eff, double* unc);  // -13
GX_API int gxCALEffCalculateForDensity(void* h, double density);  // -25
GX_API int gxCALEffSetID(void* h, QString id);  // -12
GX_API int gxCALEffGetID(void* h, QString* id);  // -13
GX_API int gxCALEffGetNoOfGroups(void* h, int* n);  // -41
GX_API int gxCALEffGetGroup(void* h, int index, stEfficiency* group);  // -41
GX_API int gxCALEffAddGroup(void* h, stEfficiency group);  // -40
GX_API int gxCALEffSetGroup(void* h, stEfficiency group);  // -40
GX_API int gxCALEffRemoveAllGroups(void* h);  // -41

// ---- Calibration points and date ----
GX_API int gxCALPointsAddPoint(void* h, stCalibrationPoint point);  // -12
GX_API int gxCALPointsGetPoint(void* h, int index, stCalibrationPoint* point);  // -13
GX_API int gxCALPointsGetNoOfPoints(void* h, int* n);  // -13
GX_API int gxCALPointsRemovePoint(void* h, int index);  // -13
GX_API int gxCALPointsRemoveAll(void* h);  // -13
GX_API int gxCALPointsUpdateAll(void* h);  // -13
GX_API int gxCALSetDateTime(void* h, QDateTime value);  // -12
GX_API int gxCALGetDateTime(void* h, QDateTime* value);  // -13

// ---- Calibrations of the analysis ----
GX_API int gxGANSetAnalysisEnergyCalibration(void* h, void* calibration);  // -10
GX_API int gxGANSetAnalysisFwhmCalibration(void* h, void* calibration);  // -10
GX_API int gxGANGetAnalysisEnergyCalibration(void* h, void** calibration);  // -11
GX_API int gxGANGetAnalysisFwhmCalibration(void* h, void** calibration);  // -11
GX_API int gxGANSetAnalysisID(void* h, QString id);  // -12
GX_API int gxGANGetAnalysisID(void* h, QString* id);  // -13

// ---- ROI list ----
GX_API int gxROIAdd(void* h, int first, int last, int averaged, int kind, int method, bool manual, void** roi, bool* merged);  // -12
GX_API int gxROIDelete(void* h, int index, int* first, int* last);  // pass
GX_API int gxROIDeleteByChan(void* h, int channel, int* first, int* last);  // pass
GX_API int gxROIDeleteAll(void* h);  // pass
GX_API int gxROIDeleteAllManualRois(void* h);  // pass
GX_API int gxROIDeleteAllAutoRois(void* h);  // pass
GX_API int gxROIClearFitResults(void* h, void* roi);  // pass
GX_API int gxROIGetNoOfRois(void* h, int* n);  // -13
GX_API int gxROIGetHandlers(void* h, void** rois, int* count);  // -13
GX_API int gxROIGetHandlersN(void* h, void** rois, int capacity, int* count);  // -13
GX_API int gxROIIsPeakInside(void* h, double channel);  // pass
GX_API int gxROIHandler(void* h, int first, int last, void** roi);  // -13
GX_API int gxROIGetHandlerFromIndex(void* h, int index, void** roi);  // -13
GX_API int gxROIGetIndex(void* h, void* roi, int* index);  // -13
GX_API int gxROIGetLimits(void* h, void* roi, int* first, int* last);  // -13
GX_API int gxROIGetCentroid(void* h, void* roi, double* value, double* unc);  // -13
GX_API int gxROIGetFWHM(void* h, void* roi, double* value, double* unc);  // -13
GX_API int gxROIGetFWHMPerc(void* h, void* roi, double* value, double* unc);  // -13
GX_API int gxROIGetNet(void* h, void* roi, double* value, double* unc);  // -13
GX_API int gxROIGetCentroidCorrected(void* h, void* roi, double* value, double* unc);  // -13
GX_API int gxROIGetCentroidUncorrected(void* h, void* roi, double* value, double* unc);  // -13
GX_API int gxROIGetCentroidParabole(void* h, void* roi, double* value, double* unc);  // -13
GX_API int gxROIGetCentroidGaussian(void* h, void* roi, double* value, double* unc);  // -13
GX_API int gxROIGetPeaks(void* h, void* roi, stDataHolder* centroids, int* count);  // -13
GX_API int gxROIGetPeaksN(void* h, void* roi, stDataHolder* centroids, int capacity, int* count);  // -13
GX_API int gxROIGetIsManual(void* h, void* roi, bool* value);  // -13
GX_API int gxROIGetType(void* h, void* roi, int* peaks);  // -13
GX_API int gxROIGetCountData(void* h, void* roi, int32_t* gross, double* net, double* netUnc, double* back, double* backUnc);  // -13
GX_API int gxROIGetAllData(void* h, void* roi, int32_t* gross, int32_t* maxCounts, int* maxChannel, double* centroid, double* centroidUnc, double* net, double* netUnc, double* back, double* backUnc, double* fwhm, double* fwhmUnc, double* fwhmPerc, double* fwhmPercUnc, double* fwtm, double* fwtmUnc, double* gauss, double* gaussUnc, QString* label);  // -13
GX_API int gxROIGetLabel(void* h, void* roi, QString* label);  // -13
GX_API int gxROIGetBackground(void* h, void* roi, void** background, int* kind);  // -13
GX_API int gxROIUpdateAll(void* h);  // -13
GX_API int gxROIUpdateRoi(void* h, void* roi, int first, int last);  // -13
GX_API int gxROIGetIsFitted(void* h, void* roi, bool* value);  // -13
GX_API int gxROISetIsFitted(void* h, void* roi, bool value);  // -12
// Whether the ROI's last fit converged and was refused; in memory only.
GX_API int gxROIGetFitRefused(void* h, void* roi, bool* value);  // -13
GX_API int gxROISetFitRefused(void* h, void* roi, bool value);  // -12
GX_API int gxROIGetFittedChi2(void* h, void* roi, double* value);  // -13
GX_API int gxROISetFittedChi2(void* h, void* roi, double value);  // -13
GX_API int gxROIGetFileName(void* h, QString* name);  // -13
GX_API int gxROISetFileName(void* h, QString name);  // -12
GX_API int gxROIGetID(void* h, QString* id);  // -13
GX_API int gxROISetID(void* h, QString id);  // -12
GX_API int gxROIGetDataForAcq(void* h, std::vector<QString>* labels, std::vector<int>* firsts, std::vector<int>* lasts);  // -13

// ---- Peak search ----
GX_API int gxPSSetMethod(void* h, int value);  // -12
GX_API int gxPSGetMethod(void* h, int* value);  // -13
GX_API int gxPSSetRegion(void* h, int first, int last);  // -12
GX_API int gxPSGetRegion(void* h, int* first, int* last);  // -13
GX_API int gxPSSetSensitivity(void* h, double value);  // -12
GX_API int gxPSGetSensitivity(void* h, double* value);  // -13
GX_API int gxPSSetFiterWidth(void* h, int value);  // -12
GX_API int gxPSGetFilterWidth(void* h, int* value);  // -13
GX_API int gxPSSetFixShape(void* h, double value);  // -12
GX_API int gxPSGetFixShape(void* h, double* value);  // -13
GX_API int gxPSdo(void* h);  // -15
GX_API int gxPSclear(void* h);  // -15
GX_API int gxPSGetNoFoundPeaks(void* h, int* n);  // -13
GX_API int gxPSGetPCentroid(void* h, int index, double* centroid, double* unc);  // -13
GX_API int gxPSGetPSignificancy(void* h, int index, double* value);  // -13

// ---- Peak limits ----
GX_API int gxPMSetMethod(void* h, int value);  // -12
GX_API int gxPMGetMethod(void* h, int* value);  // -13
GX_API int gxPMSetRegion(void* h, int first, int last);  // -12
GX_API int gxPMGetRegion(void* h, int* first, int* last);  // -13
GX_API int gxPMSetFixCalib(void* h, bool value);  // -12
GX_API int gxPMGetFixCalib(void* h, bool* value);  // -13
GX_API int gxPMSetSigmaCoeff(void* h, double value);  // -12
GX_API int gxPMGetSigmaCoeff(void* h, double* value);  // -13
GX_API int gxPMSetPCentroid(void* h, double channel);  // -12
GX_API int gxPMDo(void* h);  // -16
GX_API int gxPMGetPeaksLimits(void* h, int* first, int* last);  // -13

// ---- Peak overlap (ROI building) ----
GX_API int gxPOSetMethod(void* h, int value);  // -17
GX_API int gxPOGetMethod(void* h, int* value);  // -17
GX_API int gxPOSetFactor(void* h, double factor, bool unused);  // -17
GX_API int gxPOGetFactor(void* h, double* factor, bool* unused);  // -17
GX_API int gxPOSetChannels(void* h, int value);  // -17
GX_API int gxPOGetChannels(void* h, int* value);  // -17
GX_API int gxPODo(void* h);  // -17
GX_API int gxPOGetNoRois(void* h, int* n);  // -17
GX_API int gxPOGetRoiData(void* h, int index, int* left, int* right, int* firstPeak, int* peaks);  // -17
GX_API int gxPOGetRoiPeak(void* h, int index, double* position);  // -17
GX_API int gxPOAddManualPeak(void* h, double position);  // -17
GX_API int gxPOGetManualPeak(void* h, int index, double* position);  // -17
GX_API int gxPOGetNrOfManualPeaks(void* h, int* n);  // -17
GX_API int gxPOClearManualPeaks(void* h);  // -17

// ---- Peak fit ----
GX_API int gxPFAddPeak(void* h, double position, bool fitCentroid, bool fitFwhm);  // -400
GX_API int gxPFClearPeaks(void* h);  // -400
GX_API int gxPFFitPeaks(void* h);  // -400
GX_API int gxPFSetMethod(void* h, int value);  // -12
GX_API int gxPFGetMethod(void* h, int* value);  // -13
GX_API int gxPFSetFitLimits(void* h, int first, int last);  // -12
GX_API int gxPFGetFitLimits(void* h, int* first, int* last);  // -13
GX_API int gxPFSetFitFWHM(void* h, int index, bool value);  // -12
GX_API int gxPFGetFitFWHM(void* h, int index, bool* value);  // -13
GX_API int gxPFSetFitCentroid(void* h, int index, bool value);  // -12
GX_API int gxPFGetFitCentroid(void* h, int index, bool* value);  // -13
GX_API int gxPFSetBackgroundHandler(void* h, void* background);  // -12
GX_API int gxPFGetBackgroundHandler(void* h, void** background);  // -12
GX_API int gxPFGetPeakFitGenResults(void* h, int* peaks, double* chi2);  // -13
// Whether the last gxPFFitPeaks that failed had converged and was refused.
GX_API int gxPFGetFitRefused(void* h, bool* refused);  // -13
GX_API int gxPFGetPeakFitResults(void* h, int index, double* p0, double* u0, double* p1, double* u1, double* p2, double* u2);  // -13
GX_API int gxPFGetPeakFitData(void* h, int index, double* values, int length, int* written);  // -13
// The curve over channels first..last alone: values[k] is channel first + k,
// written for *from..*to, where it can be other than zero (*from > *to: nowhere).
GX_API int gxPFGetPeakFitDataRange(void* h, int index, int first, int last, double* values, int* from, int* to);  // -13
GX_API int gxPFGetPeakFitArea(void* h, int index, double* area, double* unc);  // -13
GX_API int gxPFClearAll(void* h);  // -13
GX_API int gxPFSetReportSettings(void* h, bool a, bool b, bool c, int number, bool d);  // -12
GX_API int gxPFGetReportSettings(void* h, bool* a, bool* b, bool* c, int* number, bool* d);  // -13
GX_API int gxPFSetReferenceCorrection(void* h, bool apply, bool byNuclide);  // -12
GX_API int gxPFGetReferenceCorrection(void* h, bool* apply, bool* byNuclide, QString* file);  // -13
GX_API int gxPFSetReferenceCorrectionFilename(void* h, QString file, int* outcome);  // pass
GX_API int gxPFCalculateReferenceCorrection(void* h);  // pass
// A fit-only copy of the document's analysis (its fit settings; its
// spectrum and calibrations borrowed), freed with gxPFDeleteFitter while the
// document lives: ROIs fitted on copies, one thread each, read nothing a fit
// on another writes. Whether the fit method's fits give, on a copy, what
// they give on the document (not the Markov chain's draws from one random
// stream, nor the grid search's one shared curve).
GX_API int gxPFNewFitter(void* h, void** fitter);  // -102
GX_API int gxPFDeleteFitter(void* h, void* fitter);  // -102
GX_API int gxPFGetFitsIndependent(void* h, bool* independent);  // -102
// One ROI's fit on a copy (on the document's own analysis when null),
// writing nothing to the document: clear, queue, continuum, limits, fit and
// the getters, as gxPFClearPeaks .. gxPFGetPeakFitDataRange would.
GX_API int gxPFFitRoi(void* h, void* fitter, const stPFRequest& request, stPFOutcome* outcome);  // -102

// ---- Peak list ----
GX_API int gxPEAKAdd(void* h, stDataHolder centroid, peakType type, void* roi);  // -107
GX_API int gxPEAKUpdateCentroid(void* h, double position, stDataHolder centroid);  // -107
GX_API int gxPEAKGetIfExisting(void* h, double position, bool* exists);  // -13
GX_API int gxPEAKGetNumber(void* h, int* n);  // -13
GX_API int gxPEAKGetNumberFitted(void* h, int* n);  // -13
GX_API int gxPEAKGetNumberIdentified(void* h, int* n);  // -13
GX_API int gxPEAKGetNumberQuantified(void* h, int* n);  // -13
GX_API int gxPEAKGetCentroid(void* h, int position, stDataHolder* centroid);  // -12
GX_API int gxPEAKGetCentroids(void* h, stDataHolder* centroids, int* count);  // -12
GX_API int gxPEAKGetCentroidsN(void* h, stDataHolder* centroids, int capacity, int* count);  // -12
GX_API int gxPEAKGetLabelArray(void* h, QString* labels, int* count);  // -12
GX_API int gxPEAKGetLabelArrayN(void* h, QString* labels, int capacity, int* count);  // -12
GX_API int gxPEAKRemove(void* h, double position);  // -13
GX_API int gxPEAKRemoveFromIdx(void* h, int index);  // -13
GX_API int gxPEAKRemoveAll(void* h);  // -13
GX_API int gxPEAKRemoveAllAutoPeaks(void* h);  // -13
GX_API int gxPEAKRemoveAllManualPeaks(void* h);  // -13
GX_API int gxPEAKRemoveAllNonManualRoiPeaks(void* h);  // -13
GX_API int gxPEAKRemoveAllNonQuantifiedPeaks(void* h);  // -13
GX_API int gxPEAKGetLabel(void* h, double position, QString* label);  // -13
GX_API int gxPEAKSetLabel(void* h, double position, QString label);  // -13
GX_API int gxPEAKGetType(void* h, double position, peakType* type);  // -13
GX_API int gxPEAKGetRoiHandler(void* h, double position, void** roi);  // -13
GX_API int gxPEAKSetRoiHandler(void* h, double position, void* roi);  // -13
GX_API int gxPEAKGetIfMultiplet(void* h, double position, bool* value);  // -13
GX_API int gxPEAKSetIfMultiplet(void* h, double position, bool value);  // -13
GX_API int gxPEAKGetLimits(void* h, double position, int* first, int* last);  // -13
GX_API int gxPEAKSetLimits(void* h, double position, int first, int last);  // -13
GX_API int gxPEAKGetSignificance(void* h, double position, double* value);  // -13
// Where the search found the peak (a fit keeps its own centroid apart).
GX_API int gxPEAKGetSearchPosition(void* h, double position, stDataHolder* value);  // -13
GX_API int gxPEAKSetSignificance(void* h, double position, double value);  // -12
GX_API int gxPEAKGetFitPosition(void* h, double position, bool* value);  // -13
GX_API int gxPEAKSetFitPosition(void* h, double position, bool value);  // -12
GX_API int gxPEAKGetFitFwhm(void* h, double position, bool* value);  // -13
GX_API int gxPEAKSetFitFwhm(void* h, double position, bool value);  // -12

// ---- Per-peak results ----
GX_API int gxPEAKAddFitResults(void* h, double position, stFitResults results);  // -13
GX_API int gxPEAKGetFitResults(void* h, double position, stFitResults* results);  // -13
// Whether the peak's fitted area stands above its decision threshold (an
// unfitted peak counts as significant).
GX_API int gxPEAKGetIsSignificant(void* h, double position, bool* significant);  // -13
// Whether the peak's last fit gave it up unconverged while it fitted other
// peaks of its ROI; in memory only.
GX_API int gxPEAKGetFitUnconverged(void* h, double position, bool* unconverged);  // -13
GX_API int gxPEAKSetFitUnconverged(void* h, double position);  // -12
GX_API int gxPEAKClearFitResults(void* h, double position);  // -12
GX_API int gxPEAKAddNucLibData(void* h, double position, stNucLib data);  // -13
GX_API int gxPEAKGetNucLibData(void* h, double position, bool* identified, stNucLib* data);  // -13
GX_API int gxPEAKRemoveNucLibData(void* h, double position);  // -13
GX_API int gxPEAKGetNIDcandidates(void* h, double position, std::vector<stNucLib>* candidates);  // -13
// What a peak's name says it is (gxPEAKGetNameKind), whatever its label:
// not named; the photopeak of a gamma or x-ray line of the nuclear data
// (the line's full energy); the annihilation peak; or an artefact the
// detector makes of a named line (its Compton edge, backscatter, escape or
// sum peak), which lies only near the energy its name gives.
constexpr int GX_PEAK_NAME_NONE = 0;
constexpr int GX_PEAK_NAME_PHOTOPEAK = 1;
constexpr int GX_PEAK_NAME_ANNIHILATION = 2;
constexpr int GX_PEAK_NAME_ARTEFACT = 3;
GX_API int gxPEAKGetNameKind(void* h, double position, int* kind);  // -13
GX_API int gxPEAKGetActivity(void* h, double position, stDataHolder* value);  // -13
GX_API int gxPEAKGetMass(void* h, double position, stDataHolder* value);  // -13
GX_API int gxPEAKGetMDA(void* h, double position, stDataHolder* value);  // -13
GX_API int gxPEAKGetLimitsForNuclide(void* h, QString label, QString* positions, QString* firsts, QString* lasts, QString* kinds);  // -13

// ---- Activity, mass and detection-limit settings ----
GX_API int gxPEAKSetActivitySettings(void* h, stActivitySettings settings);  // -12
GX_API int gxPEAKGetActivitySettings(void* h, stActivitySettings* settings);  // -13
GX_API int gxPEAKSetMassCalcSettings(void* h, bool calculate, int report, int normalisation, int unit);  // -12
GX_API int gxPEAKGetMassCalcSettings(void* h, bool* calculate, int* report, int* normalisation, int* unit);  // -13
GX_API int gxMDASetCalcSettings(void* h, bool calculate, bool iso11929, int method, double error1, double error2, double error3, bool includeLibrary, bool externalLibrary, char* externalFile, int report, int normalisation, int unit, int decimals);  // -12
GX_API int gxMDAGetCalcSettings(void* h, bool* calculate, bool* iso11929, int* method, double* error1, double* error2, double* error3, bool* includeLibrary, bool* externalLibrary, char* externalFile, int* report, int* normalisation, int* unit, int* decimals);  // -13
GX_API int gxMDAGetCalcSettingsN(void* h, bool* calculate, bool* iso11929, int* method, double* error1, double* error2, double* error3, bool* includeLibrary, bool* externalLibrary, char* externalFile, int fileSize, int* report, int* normalisation, int* unit, int* decimals);  // -13
GX_API int gxMDAForceIncLib(void* h);  // -12

// ---- Library radiations and the nuclear data library ----
GX_API int gxNUKsetMainNukeLib(void* h, void* library);  // -13
GX_API int gxNUKgetMainNukeLib(void* h, void** library);  // -13
GX_API int gxNUKGetNucLines(void* h, int* n);  // -13
GX_API int gxNUKGetNucLibRadiation(void* h, int index, cLibRadiation* radiation);  // -13
GX_API int gxNUKGetNucLibRadiationRadKey(void* h, int key, cLibRadiation* radiation);  // -13
GX_API int gxNUKAddNucLibRadiation(void* h, cLibRadiation* radiation);  // -13
GX_API int gxNUKAddNucLibRadiationRadKey(void* h, int key);  // -13
GX_API int gxNUKDeleteNucLibRadiation(void* h, int index);  // -13
GX_API int gxNUKDeleteNucLibRadiationRadKey(void* h, int key);  // -13
GX_API int gxNUKDeleteAllNucLibRadiations(void* h);  // -13
GX_API int gxNUKGetRadKey(void* h, int index, int* key);  // -13
GX_API int gxNUKGetRadKeys(void* h, std::vector<int>* keys);  // -13
GX_API int gxNUKGetRadLabel(void* h, int key, QString* label);  // -13
GX_API int gxNUKGetNucLibLabelFormatted(void* h, int key, int key2, QString* label);  // -13
// C++ linkage: the one export whose symbol carries its signature.
HARLIN_EXPORT int gxNUKSearchEnergyDelta(void* h, double energy, double window, int* cells, int* unused);  // -13
GX_API int gxNUKSearchEnergyDeltaN(void* h, double energy, double window, int* cells, int capacity, int* unused);  // -13
GX_API int gxNUKGetRadiationsFromEnergy(void* h, double energy, double window, std::vector<stALibRadiation>* radiations, int* count);  // -13
GX_API int gxNUKGetRadiationsFromZA(void* h, int z, int a, std::vector<stALibRadiation>* radiations, int* count);  // -13
GX_API int gxNUKGetRadiationsFromTag(void* h, int tag, std::vector<stALibRadiation>* radiations, int* count);  // -13
GX_API int gxNUKGetTags(void* h, int* ids, QString* names, QString* descriptions, int* count);  // -13
GX_API int gxNUKGetTagsN(void* h, int* ids, QString* names, QString* descriptions, int capacity, int* count);  // -13
GX_API int gxNUKGetTagsOfRadiation(void* h, unsigned int key, int* tags, int* count);  // -13
GX_API int gxNUKGetTagsOfRadiationN(void* h, unsigned int key, int* tags, int capacity, int* count);  // -13
GX_API int gxNUKGetRadiationsOfTag(void* h, int tag, unsigned int* keys, int* count);  // -13
GX_API int gxNUKGetRadiationsOfTagN(void* h, int tag, unsigned int* keys, int capacity, int* count);  // -13
GX_API int gxNUKGetTagNameFromID(void* h, int tag, QString* name, QString* description);  // -13
GX_API int gxNUKSetNucLibRadiationsID(void* h, QString id);  // -12
GX_API int gxNUKGetNucLibRadiationsID(void* h, QString* id);  // -13

// ---- Nuclide identification ----
// The settings of gxNIDsetNIDsettings / gxNIDgetNIDsettings. Method:
constexpr int GX_NID_METHOD_TENTATIVE = 0;  // any value but the matrix one
constexpr int GX_NID_METHOD_MATRIX = 1;
// How each peak's energy window is formed (the energy uncertainty added):
constexpr int GX_NID_WINDOW_KEV = 0;       // window value in keV
constexpr int GX_NID_WINDOW_RELATIVE = 1;  // window value times the energy
constexpr int GX_NID_WINDOW_FWHM = 2;      // window value times the FWHM in keV
// Search flag word: which searches run, in this order.
constexpr unsigned GX_NID_SEARCH_LIBRARY = 0x2u;     // the document's radiation library
constexpr unsigned GX_NID_SEARCH_BACKUPLIB = 0x4u;   // the backup library
constexpr unsigned GX_NID_SEARCH_TAGS = 0x8u;        // the radiations of the chosen tags
constexpr unsigned GX_NID_SEARCH_STRUCTURAL = 0x10u; // artefacts of identified and outside lines
constexpr unsigned GX_NID_FWHM_FROM_ROIS = 0x20u;    // window FWHM of a peak's single-peak ROI
// Correction word, handed to the matrix search.
constexpr unsigned GX_NID_CORR_COUNTS = 0x2u;
constexpr unsigned GX_NID_CORR_YIELD = 0x4u;
constexpr unsigned GX_NID_CORR_DECAY = 0x10u;
GX_API int gxNIDdoSearch(void* h);  // -13
GX_API int gxNIDdoSearchFromEnergyCalibration(void* h, double tolerance, std::vector<int> keys, std::vector<stCalibrationPoint>* points);  // -13
GX_API int gxNIDdoExtSearch(void* h);  // -13
GX_API int gxNIDclear(void* h);  // -13
GX_API int gxNIDsetNIDsettings(void* h, int method, int windowMethod, double window, double confidence, unsigned int flags, unsigned int corrections);  // -12
GX_API int gxNIDgetNIDsettings(void* h, int* method, int* windowMethod, double* window, double* confidence, unsigned int* flags, unsigned int* corrections);  // -13
GX_API int gxNIDsetNIDtags(void* h, int* tags, int count);  // -13
GX_API int gxNIDgetNIDtags(void* h, int* tags, int* count);  // -13
GX_API int gxNIDgetNIDtagsN(void* h, int* tags, int capacity, int* count);  // -13
GX_API int gxNIDsetNIDbackupLib(void* h, QString file);  // -13
GX_API int gxNIDgetNIDbackupLibName(void* h, QString* file);  // -13
GX_API int gxNIDsetIsdone(void* h, bool value);  // -13
GX_API int gxNIDgetIsdone(void* h, bool* value);  // -13
// Why a peak left unnamed was not its best candidate's (gxPEAKGetNIDreason,
// with the energy the reason names):
constexpr int GX_NID_WHY_NONE = 0;              // no candidate, or none known
constexpr int GX_NID_WHY_KEY_LINE_MISSING = 1;  // a key line shows nothing where it should (its energy)
constexpr int GX_NID_WHY_CONTRADICTED = 2;      // a key line shows far fewer counts than expected (its energy)
constexpr int GX_NID_WHY_ARTEFACT = 3;          // its lines lie on artefacts of a stronger peak (that peak's energy)
constexpr int GX_NID_WHY_XRAY = 4;              // its lines lie on x-rays of the crystal or the shield (the x-ray's)
constexpr int GX_NID_WHY_CONFIDENCE = 5;        // its confidence is below the threshold
constexpr int GX_NID_WHY_WEAK = 6;              // a weak line that its nuclide's strong lines do not put here
constexpr int GX_NID_WHY_NO_KEY_PEAK = 7;       // no key line of it holds a peak of its own (its strongest key line's)
constexpr int GX_NID_WHY_FAINT = 8;             // its one peak stands out by less than three standard deviations (its energy)
constexpr int GX_NID_WHY_ALONE_FAINT_LINE = 9;  // it shows only through a line of less than 1 % (that line's energy)
constexpr int GX_NID_WHY_CLOSER_LINE = 10;      // its one peak lies far closer to another's line (that line's energy)
constexpr int GX_NID_WHY_NOT_SIGNIFICANT = 11;  // its amplitude is not significant (its strongest line's energy; counts and uncertainty)
constexpr int GX_NID_WHY_SERIES = 12;           // a member of its series that must be there is not (that member's line)
constexpr int GX_NID_WHY_NO_LINE = 13;          // no nuclide of the library has a line within 3 keV
constexpr int GX_NID_WHY_UNEXPLAINED = 14;      // its best explanation gives far fewer counts than found (that line)
constexpr int GX_NID_WHY_LAST = GX_NID_WHY_UNEXPLAINED;
GX_API int gxPEAKGetNIDreason(void* h, double position, int* reason, int* radiationKey, double* energy);  // -13
// The same with the counts the model of the peak list expected there and
// those found, and the artefact's radiation type where the reason is one.
GX_API int gxPEAKGetNIDexplanation(void* h, double position, int* reason, int* radiationKey, double* energy, double* expected, double* found, int* artefact);  // -13
// The energy calibration's error that the last identification measured on
// the spectrum's own lines, at an energy: shift and its standard
// uncertainty (keV), the number of lines, their lowest and highest energy,
// and whether it exceeds the identification window (a calibration to redo).
// No shift found: lines 0 and shift 0.
GX_API int gxNIDgetEnergyShift(void* h, double energy, double* shift, double* uncertainty, int* lines, double* low, double* high, bool* recalibrate);  // -13
// The channels, in order, where the last identification found no peak at
// the strongest line of a decay series member that a nuclide it named
// requires and that it left unnamed, but counts its names do not explain.
GX_API int gxNIDgetSeriesPlaces(void* h, std::vector<double>* channels);  // -13

// ---- Quantification ----
GX_API int gxDOCQuantify(void* h);  // -90
GX_API int gxDOCQuantifyGetNumber(void* h, int* n);  // -13
GX_API int gxDOCQuantifyGetNuclideResult(void* h, int index, CNuclideResults* result);  // -90

// ---- Certificate ----
GX_API int gxCERTIsCertificate(void* h, bool* value);  // -13
GX_API int gxCERTSetData(void* h, char* id, char* name, char* comments, char* dateTime);  // -12
GX_API int gxCERTGetData(void* h, char* id, char* name, char* comments, char* dateTime);  // -13
GX_API int gxCERTGetDataN(void* h, char* id, char* name, char* comments, char* dateTime, int size);  // -13
GX_API int gxCERTGetID(void* h, QString* id);  // -13
GX_API int gxCERTAddLine(void* h, stCertificateLine line);  // -12
GX_API int gxCERTGetLine(void* h, int index, stCertificateLine* line);  // -13
GX_API int gxCERTGetNoOfLines(void* h, int* n);  // -13
GX_API int gxCERTRemoveAllLines(void* h);  // -13
GX_API int gxCERTRemove(void* h);  // -12

// ---- Procedure and quality assurance ----
GX_API int gxPROCIsProcedure(void* h, bool* value);  // -13
GX_API int gxPROCSetData(void* h, stProcedureData data);  // -12
GX_API int gxPROCGetData(void* h, stProcedureData* data);  // -13
GX_API int gxPROCClearData(void* h);  // -12
GX_API int gxQAQCIsQA(void* h, bool* value);  // -13
GX_API int gxQAQCSetData(void* h, stQAQC data);  // -12
GX_API int gxQAQCGetData(void* h, stQAQC* data);  // -13

// ---- Measurement ----
GX_API int gxMESGetID(void* h, QString* value);  // -13
GX_API int gxMESSetID(void* h, QString value);  // -12
GX_API int gxMESGetOpName(void* h, QString* value);  // -13
GX_API int gxMESSetOpName(void* h, QString value);  // -12
GX_API int gxMESGetComments(void* h, QString* value);  // -13
GX_API int gxMESSetComments(void* h, QString value);  // -12
GX_API int gxMESGetStart(void* h, QDateTime* value);  // -13
GX_API int gxMESSetStart(void* h, QDateTime value);  // -12
GX_API int gxMESGetStop(void* h, QDateTime* value);  // -13
GX_API int gxMESSetStop(void* h, QDateTime value);  // -12
GX_API int gxMESSetStartNow(void* h);  // -12
GX_API int gxMESSetStopNow(void* h);  // -12
GX_API int gxMESGetTags(void* h, QStringList* tags);  // -13
GX_API int gxMESSetTags(void* h, QStringList tags);  // -12
GX_API int gxMESAddATag(void* h, QString tag);  // -600
GX_API int gxMESDelATag(void* h, QString tag);  // -600
GX_API int gxMESDelAllTags(void* h);  // -600

// ---- Sample ----
GX_API int gxSAMResetSampleData(void* h);  // -12
GX_API int gxSAMGetSampleID(void* h, QString* value);  // -13
GX_API int gxSAMSetSampleID(void* h, QString value);  // -12
GX_API int gxSAMGetSampleOperator(void* h, QString* value);  // -13
GX_API int gxSAMSetSampleOperator(void* h, QString value);  // -12
GX_API int gxSAMGetSampleComposition(void* h, QString* value);  // -13
GX_API int gxSAMSetSampleComposition(void* h, QString value);  // -12
GX_API int gxSAMGetSampleMaterial(void* h, QString* value);  // -13
GX_API int gxSAMSetSampleMaterial(void* h, QString value);  // -12
GX_API int gxSAMGetSampleDateTime(void* h, QDateTime* value);  // -13
GX_API int gxSAMSetSampleDateTime(void* h, QDateTime value);  // -12
GX_API int gxSAMGetSampleType(void* h, int* value);  // -13
GX_API int gxSAMSetSampleType(void* h, int value);  // -12
GX_API int gxSAMGetSampleCategory(void* h, int* value);  // -13
GX_API int gxSAMSetSampleCategory(void* h, int value);  // -12
GX_API int gxSAMGetSampleDensity(void* h, double* value, double* unc);  // -13
GX_API int gxSAMSetSampleDensity(void* h, double value, double unc);  // -12
GX_API int gxSAMGetSampleVolume(void* h, double* value, double* unc, int* unit);  // -13
GX_API int gxSAMSetSampleVolume(void* h, double value, double unc, int unit);  // -12
GX_API int gxSAMGetSampleMass(void* h, double* value, double* unc, int* unit);  // -13
GX_API int gxSAMSetSampleMass(void* h, double value, double unc, int unit);  // -12
GX_API int gxSAMGetSampleDist2Detector(void* h, double* value);  // -13
GX_API int gxSAMSetSampleDist2Detector(void* h, double value);  // -12

// ---- Detector ----
GX_API int gxDETGetDetectorID(void* h, int* value);  // -13
GX_API int gxDETSetDetectorID(void* h, int value);  // -12
GX_API int gxDETGetDetectorType(void* h, int* value);  // -13
GX_API int gxDETSetDetectorType(void* h, int type, bool flag);  // -12
GX_API int gxDETGetDetectorName(void* h, QString* value);  // -13
GX_API int gxDETSetDetectorName(void* h, QString value);  // -12
GX_API int gxDETGetDetectorCrystal(void* h, char* crystal);  // -13
GX_API int gxDETGetDetectorCrystalN(void* h, char* crystal, int size);  // -13
GX_API int gxDETSetDetectorCrystal(void* h, const char* crystal);  // -12
GX_API int gxDETGetDetectorData(void* h, int* type, QString* name, QString* crystal, QString* serial, QString* model, QString* maker, QString* comments);  // -13
GX_API int gxDETSetDetectorData(void* h, int type, QString name, QString crystal, QString serial, QString model, QString maker, QString comments);  // -12
GX_API int gxDETGetDetectorCertificate(void* h, CDetector::detCert* certificate);  // -13
GX_API int gxDETSetDetectorCertificate(void* h, CDetector::detCert certificate);  // -12
GX_API int gxDETGetListShort(void* h, QStringList* list);  // -12
GX_API int gxDETGetListLong(void* h, QStringList* list);  // -12
GX_API int gxDETSetDetectorDB(void* h, const char* location);  // -12

// ---- Device ----
GX_API int gxDEVSetHandler(void* h, void* device);  // -12
GX_API int gxDEVGetDevice(void* h, stDevice* device);  // -12
GX_API int gxDEVSetDevice(void* h, stDevice device);  // -13
GX_API int gxDEVLoadSettingsFromDevice(void* h);  // -13
GX_API int gxDEVGetID(void* h, QString* value);  // -13
GX_API int gxDEVSetID(void* h, QString value);  // -12
GX_API int gxDEVGetSN(void* h, QString* value);  // -13
GX_API int gxDEVSetPath(void* h, QString value);  // -12
GX_API int gxDEVSetPresetTime(void* h, float seconds);  // -12
GX_API int gxDEVSetPresetTimeForLuxemburg(void* h, float seconds);  // -12
GX_API int gxDEVGetMcsTimeFromChannel(void* h, double channel, double* time);  // -13
GX_API int gxDEVGetMcsChannelFromTime(void* h, double time, double* channel);  // -13
GX_API int gxDEVGetICR(void* h, int* value);  // -13
GX_API int gxDEVGetResets(void* h, int* value);  // -13

// ---- Waste transfer ----
GX_API int gxINDSetYearsToKestrow(void* h, double years);  // -12
