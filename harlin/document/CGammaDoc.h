// The gamma-spectrum document: one spectrum with everything derived from it
// and everything that describes it. The class is declared once here; its
// members are defined in one source file per family (CGammaDoc<Family>.cpp)
// and each family keeps its declarations in its own section below.
//
// Threads: a document takes no locks. It may be used from any thread, but
// from one thread at a time: whoever hands a document to another thread
// (the view to a worker that fits it, say) does not touch it until the
// worker hands it back. Its ROIs' library objects follow the same rule.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rapidxml {
template <class Ch>
class xml_node;
template <class Ch>
class xml_document;
}  // namespace rapidxml

#include "CCertificate.h"
#include "ChannelValues.h"
#include "EnergyDeviation.h"
#include "HarlinExport.h"
#include "CDetector.h"
#include "CMeasurementParts.h"
#include "CNuclideResults.h"
#include "GxmlMask.h"
#include "HarlinAdminRecords.h"
#include "HarlinRecords.h"
#include "cLibRadiation.h"
#include "cNukeLib.h"

namespace harlin {
struct SpectrumFileData;
struct ParseResult;
}

class CSpectrum;
class SpectrumCounts;
class CCalEn;
class CCalFWHM;
class CCalEff;
class CAnalyze;
class CNID;
class CRoi;
class CBackground;

namespace harlin {
// Frees an object of one of the analysis libraries through that library's
// own delete function; defined in CGammaDoc.cpp for the types below.
template <class T>
struct LibDelete {
  void operator()(T* p) const noexcept;
};
template <>
void LibDelete<CSpectrum>::operator()(CSpectrum* p) const noexcept;
template <>
void LibDelete<CCalEn>::operator()(CCalEn* p) const noexcept;
template <>
void LibDelete<CCalFWHM>::operator()(CCalFWHM* p) const noexcept;
template <>
void LibDelete<CCalEff>::operator()(CCalEff* p) const noexcept;
template <>
void LibDelete<CAnalyze>::operator()(CAnalyze* p) const noexcept;
template <>
void LibDelete<CNID>::operator()(CNID* p) const noexcept;
template <>
void LibDelete<CRoi>::operator()(CRoi* p) const noexcept;
template <>
void LibDelete<CBackground>::operator()(CBackground* p) const noexcept;

// Owns one library object and hands out the plain pointer the library's
// functions take.
template <class T>
class LibOwner : public std::unique_ptr<T, LibDelete<T>> {
 public:
  using std::unique_ptr<T, LibDelete<T>>::unique_ptr;
  operator T*() const noexcept { return this->get(); }
  // Takes over an object, freeing the one held before.
  LibOwner& operator=(T* object) noexcept {
    this->reset(object);
    return *this;
  }
};
}  // namespace harlin

class HARLIN_EXPORT CGammaDoc {
 public:
  static constexpr int kChannels = 32768;
  static constexpr int kCoefficients = 3;

  // ---- Construction and teardown (CGammaDoc.cpp) ----
  CGammaDoc();
  ~CGammaDoc();
  CGammaDoc(const CGammaDoc&) = delete;
  CGammaDoc& operator=(const CGammaDoc&) = delete;

  int hdClearAcq(bool all);

  // ---- Spectrum (CGammaDocSpectrum.cpp) ----
  int hdDocSetLocale(const QLocale& locale);
  int hdGetDocFileDateTime(QDateTime* out) const;
  int hdSetDocFileDateTime(const QDateTime& value);
  int hdDocSetFileName(const QString& name);
  int hdDocGetFileName(QString* out) const;
  int hdDocSetExpSetup(const QString& id, const QString& name, const QString& comments,
                       double distance);
  int hdDocGetExpSetup(QString* id, QString* name, QString* comments, double* distance) const;
  int hdGetElapsedTimes(double* live, double* real) const;
  int hdSetElapsedTimes(double live, double real);
  int hdGetSpectrumCPS(double* total, double* region) const;
  int hdCalculateSpectrumCPS(int mode);
  int hdSetDocSpectrum(const uint32_t* counts, int n);
  int hdGetDocSpectrum(std::vector<uint32_t>* out) const;
  int hdGetNoOfChns(int* n) const;
  int hdGetCountsOfChn(int channel, uint32_t* counts, double* continuum) const;
  int hdGetCPSofChn(int channel, double* rate) const;
  int hdGetMinMaxChannels(int* first, int* last) const;
  int hdSetMinMaxChannels(int first, int last);
  int hdGetSpctMinMax(int first, int last, double* minimum, double* maximum) const;
  int hdGetTotalSpectrumBackground(double* value, double* uncertainty) const;
  int hdGetBackground(void* background, double* out, int count) const;
  int hdGetBackgroundTotal(void* background, double* total, double* uncertainty) const;
  int hdGetDocBackType(int* out) const;
  int hdSetDocBackType(int value);
  int hdGetDocBackMethodSinglets(int* out) const;
  int hdSetDocBackMethodSinglets(int value);
  int hdGetDocBackMethodMultiplet(int* out) const;
  int hdSetDocBackMethodMultiplet(int value);
  int hdGetDocBackNoAveChannels(int* out) const;
  int hdSetDocBackNoAveChannels(int value);

  // ---- Calibrations (CGammaDocCalib.cpp) ----
  int hdGetDocEnCalHdl(void** out) const;
  int hdIsDocEnCalibrated(bool* flag, QString* text) const;
  int hdSetDocEnCalibrated(bool flag, const QString& text);
  int hdGetDocEnCalibWeightWithUnc(bool* out) const;
  int hdSetDocEnCalibWeightWithUnc(bool flag);
  int hdGetDocEnCalibChi2(double* out) const;
  int hdSetDocEnCalibChi2(double value);
  int hdGetDocEnCalibR2(double* r2, double* r2Adj) const;
  int hdSetDocEnCalibR2(double r2, double r2Adj);
  int hdGetDocEnCalibCovMatrix(NRmatrix<double>* out) const;
  int hdSetDocEnCalibCovMatrix(NRmatrix<double> m);
  int hdGetDocEnCalibCoeff(double* c0, double* u0, double* c1, double* u1, double* c2,
                           double* u2) const;
  int hdSetDocEnCalibCoeff(double c0, double u0, double c1, double u1, double c2, double u2);
  int hdEnCalibAddPoint(double ch, double uch, double e, double ue, double weight);
  int hdDoEnCal();
  int hdEnCalibDelAll();
  int hdEnCalibSetID(const QString& id);
  int hdEnCalibGetID(QString* out) const;
  int hdCalibSetDateTime(const QDateTime& value);
  int hdCalibGetDateTime(QDateTime* out) const;
  int hdGetEnFromChannel(double ch, double uch, double* e, double* ue) const;
  int hdGetChannelFromEnergy(double e, double* ch) const;
  int hdGetChannelNoFromEnergy(double e, int* ch) const;
  int hdGetFwhmEnFromFwhmChan(double ch, double uch, double w, double uw, double* out,
                              double* outUnc) const;
  int hdGetFwtmEnFromFwtmChan(double ch, double uch, double w, double uw, double* out,
                              double* outUnc) const;
  // Deviation pairs of the energy calibration (EnergyDeviation.h), kept
  // with the coefficients the calibration has when they are set: they
  // correct every channel's energy while it keeps those coefficients, and
  // again when they are set back. Pairs that cannot be applied are refused
  // (-12, the reason the last message); none clears them.
  int hdSetDocEnDeviationPairs(const std::vector<double>& energies,
                               const std::vector<double>& offsets);
  // The pairs that correct the calibration now; none when it has others.
  int hdGetDocEnDeviationPairs(std::vector<double>* energies, std::vector<double>* offsets) const;

  int hdGetDocFwhmCalHdl(void** out) const;
  int hdIsDoFwhmCalibrated(bool* flag, QString* text) const;
  int hdSetDocFwhmCalibrated(bool flag);
  int hdGetDocFwhmCalibWeightWithUnc(bool* out) const;
  int hdSetDocFwhmCalibWeightWithUnc(bool flag);
  int hdGetDocFwhmCalibChi2(double* out) const;
  int hdSetDocFwhmCalibChi2(double value);
  int hdGetDocFwhmCalibR2(double* r2, double* r2Adj) const;
  int hdSetDocFwhmCalibR2(double r2, double r2Adj);
  int hdGetDocFwhmCalibCovMatrix(NRmatrix<double>* out) const;
  int hdSetDocFwhmCalibCovMatrix(NRmatrix<double> m);
  int hdGetDocFwhmCalibCoeff(double* c0, double* u0, double* c1, double* u1, double* c2,
                             double* u2) const;
  int hdSetDocFwhmCalibCoeff(double c0, double u0, double c1, double u1, double c2, double u2);
  int hdSetDocFwhmEnCalibCoeff(double c0, double u0, double c1, double u1, double c2, double u2);
  int hdGetDocFwhmEnCalibCoeff(double* c0, double* u0, double* c1, double* u1, double* c2,
                               double* u2) const;
  int hdGetDocFwhmValue(double x, double ux, double* fwhm, double* unc) const;
  int hdSetDocFwhmFitLinear(bool flag);
  int hdSetDocFwhmFitSqrt(bool flag);
  int hdFwhmCalibAddPoint(double x, double ux, double fwhm, double ufwhm, double weight);
  int hdDoFwhmCal();
  int hdFwhmCalibDelAll();
  int hdGetFWHMchForSpectrum(double* out, int count) const;
  // The keV form carried to the channel form through the energy
  // calibration; from then on the channel form follows every change of the
  // energy calibration, until it is set on its own again.
  int hdFwhmChannelsFromKeV();
  int hdGetFwhmFollowsEnergy(bool* value) const;

  int hdIsDocEffCalibrated(bool* flag) const;
  int hdSetDocEffCalibrated(bool flag, const QString& text);
  int hdGetDocEffCalibWeightWithUnc(bool* out) const;
  int hdSetDocEffCalibWeightWithUnc(bool flag);
  int hdGetDocEffCalibChi2(double* out) const;
  int hdSetDocEffCalibChi2(double value);
  int hdGetDocEffCalibR2(double* r2, double* r2Adj) const;
  int hdSetDocEffCalibR2(double r2, double r2Adj);
  int hdGetDocEffCalibCovMatrix(NRmatrix<double>* out) const;
  int hdSetDocEffCalibCovMatrix(NRmatrix<double> m);
  int hdGetDocEffCalibCovMatrixLowCurve(NRmatrix<double>* out) const;
  int hdSetDocEffCalibCovMatrixLowCurve(NRmatrix<double> m);
  int hdGetDocEffCalibCoeff(double* a0, double* a1, double* a2, double* a3, double* a4,
                            double* u0, double* u1, double* u2, double* u3, double* u4) const;
  int hdGetDocEffCalibCoeffH(double* a0, double* a1, double* a2, double* a3, double* a4,
                             double* u0, double* u1, double* u2, double* u3, double* u4) const;
  int hdSetDocEffCalibCoeff(double a0, double a1, double a2, double a3, double a4, double u0,
                            double u1, double u2, double u3, double u4);
  int hdSetDocEffCalibCoeffH(double a0, double a1, double a2, double a3, double a4, double u0,
                             double u1, double u2, double u3, double u4);
  int hdSetDocEffCalibPolyDegree(int value);
  int hdSetDocEffCalibPolyDegreeLowCurve(int value);
  int hdSetDocEffCalibMethod(int value);
  int hdSetDocEffCalibFitCurveModel(int value);
  int hdSetDocEffCalibCrossoverPointValue(double value);
  int hdGetDocEffCalibPolyDegree(int* out) const;
  int hdGetDocEffCalibPolyDegreeLowCurve(int* out) const;
  int hdGetDocEffCalibMethod(int* out) const;
  int hdGetDocEffCalibFitCurveModel(int* out) const;
  int hdGetDocEffCalibCrossoverPointValue(double* out) const;
  int hdGetEffFromEn(double e, double ue, double* eff, double* unc) const;
  int hdEffCalibAddPoint(double e, double ue, double eff, double ueff, double weight);
  int hdDoEffCal();
  int hdEffCalibDelAll();
  int hdEffCalibSetID(const QString& id);
  int hdEffCalibGetID(QString* out) const;

  int hdEffGetNoOfGroups(int* out) const;
  int hdEffAddGroup(const stEfficiency& group);
  int hdEffGetGroup(int index, stEfficiency* out) const;
  int hdEffSetGroup(const stEfficiency& group);
  int hdEffRemoveAllGroups();
  int hdEffUpdateFittedEffValues();
  int hdEffCalibCalculateForDensity(double density);

  int hdCalibPointsAddPoint(stCalibrationPoint point);
  int hdCalibPointsGetNoOfPoints(int* out) const;
  int hdCalibPointsGetPoint(int index, stCalibrationPoint* out) const;
  int hdCalibPointsRemovePoint(int index);
  int hdCalibPointsRemovePoint(double id);
  int hdCalibPointsRemoveAll();
  int hdCalibPointsUpdateAll();

  int hdGetComptonEdge(double e, double u, double* out, double* outUnc) const;
  int hdGetBackScatterPeak(double e, double u, double* out, double* outUnc) const;
  int hdGetSum2Peak(double e, double u, double* out, double* outUnc) const;
  int hdGetSum3Peak(double e, double u, double* out, double* outUnc) const;
  int hdGetEscape1(double e, double u, double* out, double* outUnc) const;
  int hdGetEscape2(double e, double u, double* out, double* outUnc) const;
  int hdGetxRayEscapeK(double e, double u, double* out, double* outUnc) const;
  int hdGetxRayEscapeL(double e, double u, double* out, double* outUnc) const;

  int hdAnalysisSetEnCalib(void* calibration);
  int hdAnalysisSetFwhmCalib(void* calibration);
  int hdAnalysisGetEnCalib(void** out) const;
  int hdAnalysisGetFwhmCalib(void** out) const;

  // ---- Peak analysis steps (CGammaDocAnalysis.cpp) ----
  int hdSetPSMethod(int value);
  int hdGetPSMethod(int* out) const;
  int hdSetPSRegion(int first, int last);
  int hdGetPSRegion(int* first, int* last) const;
  int hdSetPSSensitivity(double value);
  int hdGetPSSensitivity(double* out) const;
  int hdSetPSFilterWidth(int value);
  int hdGetPSFilterWidth(int* out) const;
  int hdSetPSFixShape(double value);
  int hdGetPSFixShape(double* out) const;
  int hdDoPS();
  int hdClearPS();
  int hdPSGetNumPeaksFound(int* out) const;
  int hdPSGetPeakCentroid(int index, double* centroid, double* uncertainty) const;
  int hdPSGetPSignif(int index, double* out) const;

  int hdSetPMMethod(int value);
  int hdGetPMMethod(int* out) const;
  int hdSetPMRegion(int first, int last);
  int hdGetPMRegion(int* first, int* last) const;
  int hdSetPMFixCalib(bool value);
  int hdGetPMFixCalib(bool* out) const;
  int hdSetPMSigmaCoeff(double value);
  int hdGetPMSigmaCoeff(double* out) const;
  int hdSetPMCentroid(double channel);
  int hdDoPM();
  int hdGetPMPeaksLimits(int* first, int* last) const;

  int hdSetPOMethod(int value);
  int hdGetPOMethod(int* out) const;
  int hdSetPOFactor(double factor, bool inFwhm);
  int hdGetPOFactor(double* factor, bool* inFwhm) const;
  int hdSetPOChannels(int value);
  int hdGetPOChannels(int* out) const;
  int hdDoPO();
  int hdGetPONoRois(int* out) const;
  int hdGetPORoiData(int index, int* left, int* right, int* firstPeak, int* peakNumber) const;
  int hdGetPORoiPeak(int index, double* position) const;
  int hdSetPOManualPeak(double channel);
  int hdGetPOManualPeak(int index, double* position) const;
  int hdGetPONrOfManualPeaks(int* out) const;
  int hdClearPOManualPeaks();

  int hdClearPeaksPF();
  int hdAddPeakPF(double position, bool fitCentroid, bool fitFwhm);
  int hdSetPFMethod(int value);
  int hdGetPFMethod(int* out) const;
  int hdSetPFBackgroundHandler(void* background);
  int hdGetPFBackgroundhandler(void** out) const;
  int hdSetPFFitLimits(int first, int last);
  int hdGetPFFitLimits(int* first, int* last) const;
  int hdSetPFFitFWHM(int index, bool value);
  int hdSetPFFitCentroid(int index, bool value);
  int hdGetPFFitFWHM(int index, bool* out) const;
  int hdGetPFFitCentroid(int index, bool* out) const;
  int hdFitPeaksPF();
  int hdGetPeakGenResults(int* peaks, double* chi2) const;
  int hdGetPFRefused(bool* refused) const;
  int hdGetPeakFitResults(int index, double* centroid, double* centroidUnc, double* height,
                          double* heightUnc, double* fwhm, double* fwhmUnc) const;
  int hdGetPeakFitData(int index, double* out, int length, int* written) const;
  int hdGetPeakFitDataRange(int index, int first, int last, double* out, int* from, int* to) const;
  int hdGetPeakFitArea(int index, double* area, double* uncertainty) const;
  // Fits on copies of the analysis (gxPFNewFitter .. gxPFFitRoi). With a
  // copy, hdFitRoiPF only reads the document, and runs beside other fits.
  int hdNewFitter(void** out) const;
  int hdDeleteFitter(void* fitter) const;
  int hdGetPFFitsIndependent(bool* out) const;
  int hdFitRoiPF(void* fitter, const stPFRequest& request, stPFOutcome* out);

  int hdAnalysisSetID(const QString& id);
  int hdAnalysisGetID(QString* out) const;
  int hdDelAnalysis();
  int hdSetPFReportSettings(bool a, bool b, bool c, int number, bool d);
  int hdGetPFReportSettings(bool* a, bool* b, bool* c, int* number, bool* d) const;
  int hdSetPFReferenceCorrection(bool on, bool byLibrary);
  int hdGetPFReferenceCorrection(bool* on, bool* byLibrary, QString* file) const;
  int hdSetPFReferenceCorrectionFilename(const QString& file, int* status);
  int hdFitCorrectionWithReference();

  // ---- Peak fit (CGammaDocFit.cpp) ----
  int hdClearAllFit();
  int hdClearAllBackground();
  int hdDocAddFitSpct(const std::vector<double>& values);
  int hdDocAddFitCont(const std::vector<double>& values);
  int hdDocGetFitSpct(std::vector<double>* out) const;
  int hdDocGetFitCont(std::vector<double>* out) const;
  int hdDocGetFitResiduals(std::vector<double>* out);
  int hdDocSetFitIsDone(bool value);
  int hdDocGetFitIsDone(bool* out);
  int hdDocEvaluateResiduals();
  int hdDocGetFitOverallChi2(double* out);
  int hdDocGetFitResidualsMinMax(int first, int last, double* minimum, double* maximum);

  // ---- ROI list (CGammaDocRoi.cpp) ----
  // Handles are the Fennal ROI objects; lists of handles and centroids are
  // returned as containers so that no caller array can be overrun.
  int hdRoiAdd(int a, int b, int averagedChannels, int roiType, int backgroundMethod, bool manual,
               void** roiHandle, bool* merged);
  int hdRoiDel(int index);
  int hdRoiDel(int index, int* left, int* right);
  int hdRoiDelAtChnPos(int channel, int* left, int* right);
  int hdRoiDeletAll();
  int hdRoiDeleteAllManualRois();
  int hdRoiDeleteAllAutoRois();
  int hdRoiRecalculate(stARoi& roi);
  int hdRoiUpdateAll();
  int hdRoiUpdateRoi(void* handle, int first, int last);
  int hdRoiUpdateIndexesAndLabels();
  int hdRoiGetNumber(int* out) const;
  int hdRoiGetIndex(void* handle, int* out) const;
  int hdRoiSetId(void* handle, int id);
  int hdRoiIsPeakInside(double position) const;
  int hdRoiGetHandler(int first, int last, void** out) const;
  int hdRoiGetHandlerFromIndex(int index, void** out) const;
  int hdRoiGetHandlerFromId(int id, void** out) const;
  int hdRoiGetHandlers(std::vector<void*>* out, int* count) const;
  int hdRoiGetDataForAcq(std::vector<QString>* labels, std::vector<int>* firsts,
                         std::vector<int>* lasts) const;
  int hdRoiGetLimits(void* handle, int* first, int* last) const;
  int hdRoiGetCentroid(void* handle, double* value, double* uncertainty) const;
  int hdRoiGetFWHM(void* handle, double* value, double* uncertainty) const;
  int hdRoiGetFW10M(void* handle, double* value, double* uncertainty) const;
  int hdRoiGetFWHMPercent(void* handle, double* value, double* uncertainty) const;
  int hdRoiGetFW10MPercent(void* handle, double* value, double* uncertainty) const;
  int hdRoiGetGaussRatio(void* handle, double* value, double* uncertainty) const;
  int hdRoiGetNetArea(void* handle, double* value, double* uncertainty) const;
  int hdRoiGetBackTotal(void* handle, double* value, double* uncertainty) const;
  int hdRoiGetIntegral(void* handle, int32_t* out) const;
  int hdRoiGetMaxInt(void* handle, int* channel, int32_t* counts) const;
  int hdRoiGetIsManual(void* handle, bool* out) const;
  int hdRoiGetBackground(void* handle, void** background, int* method) const;
  int hdRoiGetLabel(void* handle, QString* out) const;
  int hdRoiGetIsFitted(void* handle, bool* out) const;
  int hdRoiGetFittedChi2(void* handle, double* out) const;
  int hdRoiSetBackgroundMethod(void* handle, int method);
  int hdRoiSetIsFitted(void* handle, bool value);
  int hdRoiGetFitRefused(void* handle, bool* out) const;
  int hdRoiSetFitRefused(void* handle, bool value);
  int hdRoiSetFittedChi2(void* handle, double value);
  int hdRoiGetCentroidCorrected(void* handle, double* value, double* uncertainty) const;
  int hdRoiGetCentroidUncorrected(void* handle, double* value, double* uncertainty) const;
  int hdRoiGetCentroidParabole(void* handle, double* value, double* uncertainty) const;
  int hdRoiGetCentroidGaussian(void* handle, double* value, double* uncertainty) const;
  int hdRoiGetPeaks(void* handle, std::vector<stDataHolder>* out, int* count) const;
  int hdRoiGetPeaksNumber(void* handle, int* out) const;
  int hdRoiGetType(void* handle, int* out);
  int hdRoiClearFitResults(void* handle);
  int hdRoiGetFileName(QString* out) const;
  int hdRoiSetFileName(const QString& name);
  int hdRoiGetID(QString* out) const;
  int hdRoiSetID(const QString& id);

  // ---- Peak list (CGammaDocPeaks.cpp) ----
  int hdPeakAdd(stDataHolder centroid, peakType type, void* roiHandle);
  int hdPeakAddData(stDataHolder centroid, peakType type, void* roiHandle, int first, int last,
                    bool multiplet, QString label, int used);
  int hdPeakRemove(double centroid);
  int hdPeakRemoveFromIdx(int index);
  int hdPeakRemoveAll();
  int hdPeakRemoveFromRoi(void* roiHandle);
  int hdPeakRemoveAllAutoPeaks();
  int hdPeakRemoveAllManualPeaks();
  int hdPeakRemoveAllNonManualRoiPeaks();
  int hdPeakRemoveAllNonQuantifiedPeaks();
  int hdPeakGetNumber(int* out) const;
  int hdPeakGetNumberFitted(int* out) const;
  int hdPeakGetNumberIdentified(int* out) const;
  int hdPeakGetNumberQuantified(int* out) const;
  int hdPeakGetCentroids(std::vector<stDataHolder>* out, int* count) const;
  int hdPeakGetLabelArray(std::vector<QString>* out, int* count) const;
  static peakType hdPeakType(int value);
  bool hdPeakExists(double position) const;
  int hdPeakExists(double position, bool* out) const;
  int hdPeakGetCentroid(int key, stDataHolder* out) const;
  int hdPeakUpdateCentroid(double position, stDataHolder centroid);
  int hdPeakSetPosFromPS(double position, stDataHolder value);
  int hdPeakGetPosFromPS(double position, stDataHolder* value) const;
  int hdPeakGetLabel(double position, QString* out) const;
  int hdPeakSetLabel(double position, const QString& label);
  int hdPeakGetType(double position, peakType* out) const;
  int hdPeakSetType(double position, peakType type);
  int hdPeakGetSignificance(double position, double* out) const;
  int hdPeakSetSignificance(double position, double value);
  int hdPeakGetFitPosition(double position, bool* out) const;
  int hdPeakSetFitPosition(double position, bool value);
  int hdPeakGetFitFwhm(double position, bool* out) const;
  int hdPeakGetFitUnconverged(double position, bool* out) const;
  int hdPeakSetFitUnconverged(double position);
  int hdPeakSetFitFwhm(double position, bool value);
  int hdPeakGetRoiHandler(double position, void** out) const;
  int hdPeakSetRoiHandler(double position, void* handle);
  int hdPeakSetMultiplet(double position, bool value);
  int hdPeakGetMultiplet(double position, bool* out);
  int hdPeakGetLimits(double position, int* first, int* last) const;
  int hdPeakSetLimits(double position, int a, int b);
  int hdPeakGetFitResults(double position, stFitResults* out) const;
  // Whether a fitted peak stands out of its continuum: its net area above
  // the decision threshold of its ROI's continuum (the document's error of
  // the first kind) and its uncertainty not above the area. A peak whose
  // fit failed (a fit record without area) is not; a peak that is not
  // fitted is not judged and counts as significant.
  int hdPeakGetIsSignificant(double position, bool* out) const;
  bool peakSignificant(const stPeak& p) const;
  int hdPeakAddFitResults(double position, const stFitResults& results);
  int hdPeakClearFitResults(double position);
  int hdPeakClearAllFitResults();

  // ---- Device record (CGammaDocPeaks.cpp) ----
  int hdGetDevice(stDevice* out) const;
  int hdSetDevice(stDevice device);

  // ---- Files (harlin/files/) ----
  // Why the last file operation of the document (GXML read or write, import,
  // export) failed, naming the file; empty after one that succeeded.
  int hdGetLastMessage(QString* out) const;
  // What the import of the file last read noted (counts rounded, a start
  // unknown, a calibration fitted, lines not read), one note an entry, and
  // whether a note tells of something that changes the results.
  int hdGetImportNotes(QStringList* notes, bool* changeResults) const;

  // ---- GXML files (harlin/files/) ----
  // Masks: GxmlMask.h.
  // -301 when the file cannot be read or parsed. checked: every number of
  // the sections read must be in the range its use needs (gxml_ranges.h),
  // or the file is refused with kGxmlOutOfRange before the document
  // changes, the last message naming the file, the number and its value.
  static constexpr int kGxmlOutOfRange = -303;
  int hdReadGXML(const QString& file, GxmlMask mask, bool qaBlock, bool referenceList,
                 bool checked = false);
  int hdWriteGXML(const QString& file, GxmlMask mask, bool qaBlock);
  // The same write merged into the given text instead of what the file
  // holds, as a staged file to be renamed into place; -302 also when that
  // text cannot be parsed.
  int hdWriteGXMLInto(const QString& file, GxmlMask mask, std::string base);
  // Tests freeze the date the writer stamps; an invalid value thaws it.
  static void hdSetGxmlWriteClock(const QDateTime& frozen);
  // One MATERIAL element under the given element: found by the document's
  // material name, or the first one; nothing happens without an element.
  void readMaterialNode(rapidxml::xml_node<char>* element, bool byName);
  void createMaterialNode(rapidxml::xml_document<char>* doc, rapidxml::xml_node<char>* element, bool byName);
  friend struct GxmlIo;

  // ---- Spectrum imports and exports (CGammaDocSpectrumFiles.cpp) ----
  // Each import reads and checks the whole file before it changes the
  // document, so a refused file leaves the document as it was.
  int hdImportSPE(const QString& file);
  int hdExportSPE(const QString& file);
  int hdImportTXT(const QString& file);
  int hdExportTXT(const QString& file);
  int hdImportCHN(const char* file);
  int hdImportCNF(const QString& file);
  int hdImportN42(const QString& file);
  // ZXML (CGammaDocZxml.cpp).
  int hdExportZXML(QString file);
  int hdImportZXML(QString file);
  std::string readEncodedFile(const char* path);

  // ---- Radiation library (CGammaDocNuk.cpp) ----
  int hdGetNucLines(int* count) const;
  int hdGetNucLibRadiation(int index, cLibRadiation* out) const;
  int hdGetNucLibRadiationRadKey(int key, cLibRadiation* out) const;
  int hdNUKGetRadKey(int index, int* key) const;
  int hdNUKGetRadKeys(std::vector<int>* keys) const;
  int hdNUKGetLabel(int key, QString* label) const;
  bool hdIsNucKeyExisting(int key) const;
  int hdDeleteNucLibRadiation(int index);
  int hdDeleteNucLibRadiationRadKey(int key);
  int hdDeleteAllNucLibRadiations();
  int hdNucLibRadGetID(QString* id) const;
  int hdNucLibRadSetID(const QString& id);
  int hdNUKsetMainNukeLib(void* handle);
  int hdNUKgetMainNukeLib(void** handle) const;
  // keys needs one slot per line of the document list unless capacity says less.
  int hdNUKSearchEnergyDelta(double energy, double tolerance, int* keys, int* unused, int capacity = -1) const;
  int hdNUKGetRadiationsFromEnergy(double low, double high, std::vector<stALibRadiation>* out, int* count);
  int hdNUKGetRadiationsFromZA(int z, int a, std::vector<stALibRadiation>* out, int* count);
  int hdNUKGetRadiationsFromTag(int tag, std::vector<stALibRadiation>* out, int* count);
  int hdNUKGetTagNameFromID(int tag, QString* name, QString* description);
  // Array outputs are bounded by capacity (the number of slots the caller has).
  int hdNUKgetTags(int* ids, QString* names, QString* descriptions, int* count, int capacity);
  int hdNUKgetTagsOfRadiation(int key, int* tags, int* count, int capacity = cNukeLib::kRadiationTagsMax);
  int hdNUKgetRadationsOfTag(int tag, unsigned* keys, int* count, int capacity = cNukeLib::kTagSearchMax);
  int hdGetNucLibLabelFormatted(int key, int kind, QString* text) const;
  int hdAddNucLibRadiation(int key);
  int hdAddNucLibRadiation(const cLibRadiation* radiation);

  // ---- Identification (CGammaDocNid.cpp) ----
  int hdNIDclear();
  int hdNIDsetSettings(int method, int toleranceMethod, double toleranceValue, double confidence,
                       unsigned flags, unsigned correctionFlags);
  int hdNIDgetSettings(int* method, int* toleranceMethod, double* toleranceValue, double* confidence,
                       unsigned* flags, unsigned* correctionFlags) const;
  int hdNIDsetNIDtags(const int* tags, int count);
  // tags needs room for every tag unless capacity says less.
  int hdNIDgetNIDtags(int* tags, int* count, int capacity = -1) const;
  int hdNIDsetIsDone(bool done);
  int hdNIDgetIsDone(bool* done) const;
  int hdNIDgetEnergyShift(double energy, double* shift, double* uncertainty, int* lines,
                          double* low, double* high, bool* recalibrate) const;
  int hdNIDgetSeriesPlaces(std::vector<double>* channels) const;
  int hdPeakGetNIDreason(double centroid, int* reason, int* key, double* energy) const;
  int hdPeakGetNIDexplanation(double centroid, int* reason, int* key, double* energy, double* expected,
                              double* found, int* artefact) const;
  int hdNIDgetNIDbackupLibName(QString* name) const;
  int hdNIDsetNIDbackupLib(const QString& file);
  int hdNIDdoTentSearch(const std::vector<cLibRadiation>& list);
  int hdNIDdoMatrixSearch(const std::vector<cLibRadiation>& list);
  void nidUnseenLines(const std::vector<cLibRadiation>& list, std::vector<int>* unseen) const;
  int hdNIDdoTentStructSearch();
  int hdNIDdoBackupSearch();
  int hdNIDdoExtSearch();
  int hdNIDdoSearch();
  int hdNIDprepare(QMap<int, int>& map);
  int hdNIDparseTentresults(QMap<int, int>& map);
  int hdNIDparseMatrixResults(QMap<int, int>& map, bool structural);
  int hdPeakAddNucLibData(double centroid, const stNucLib& data);
  int hdPeakGetNucLibData(double centroid, bool* identified, stNucLib* data) const;
  int hdPeakRemoveNucLibData(double centroid);
  int hdPeakGetNameKind(double centroid, int* kind) const;
  int hdPeakAddNIDcandidates(double centroid, const std::vector<stNucLib>& candidates);
  int hdPeakGetNIDcandidates(double centroid, std::vector<stNucLib>* candidates) const;
  int hdPeakGetLimitsForNuclide(const QString& name, QString* ids, QString* lefts, QString* rights,
                                QString* kinds) const;
  int hdNIDdoSearchFromEnergyCalibration(double factor, const std::vector<int>& keys,
                                         std::vector<stCalibrationPoint>* points);

  // ---- Quantification (CGammaDocQuant.cpp) ----
  int hdPeakSetActivitySettings(stActivitySettings settings);
  int hdPeakGetActivitySettings(stActivitySettings* settings) const;
  int hdPeakSetMassCalcSettings(bool calculate, int report, int norm, int unit);
  int hdPeakGetMassCalcSettings(bool* calculate, int* report, int* norm, int* unit) const;
  int hdMDASetCalcSettings(bool calculate, bool iso11929, int method, double error1, double error2,
                           double error3, bool includeLibrary, bool externalLibrary, const QString& externalFile,
                           int report, int norm, int unit, int decimals);
  // The file name goes into a caller buffer of fileCapacity bytes (cut, 0-terminated).
  int hdMDAGetCalcSettings(bool* calculate, bool* iso11929, int* method, double* error1, double* error2,
                           double* error3, bool* includeLibrary, bool* externalLibrary, char* externalFile,
                           int fileCapacity, int* report, int* norm, int* unit, int* decimals) const;
  int hdMDAForceIncLib();
  int hdINDSetYearsToKestrow(double years);
  int hdPeakSetActivity(double centroid, stDataHolder value);
  int hdPeakSetMass(double centroid, stDataHolder value);
  int hdPeakSetMDA(double centroid, stDataHolder value);
  int hdPeakGetActivity(double centroid, stDataHolder* value) const;
  int hdPeakGetMass(double centroid, stDataHolder* value) const;
  int hdPeakGetMDA(double centroid, stDataHolder* value) const;
  int hdActivityCalcCorrectionFactor(double halfLife, double halfLifeUnc, double* factor, double* factorUnc,
                                     std::vector<int>* warnings) const;
  int hdActivityCalcMultiplicationFactor(stDataHolder energy, stDataHolder intensity, stDataHolder halfLife,
                                         double* factor, double* factorUnc, std::vector<int>* warnings) const;
  int hdPeakCalculateActivities();
  int hdPeakCalculateMass();
  int hdNuclideResAddActivityMass(bool identified, int peakKey, int radKey, int kind, bool analytical,
                                  bool external, stDataHolder activity, stDataHolder mass,
                                  const std::vector<int>& warnings);
  int hdNuclideResAddMDA(bool identified, int peakKey, int radKey, int kind, bool analytical, bool external,
                         stDataHolder mda, const std::vector<int>& warnings);
  int hdNuclideResAddISO11929(bool identified, int peakKey, int radKey, int kind, bool analytical,
                              bool external, const stMDAISO11929& record);
  int hdNuclideCalculation();
  int hdQuantifyGetNumber(int* count) const;
  int hdQuantifyGetNuclideResult(int index, CNuclideResults* out) const;
  int hdQuantifyDo();
  int hdMDACalculate();
  int hdMDACalculateISO11929();

  // ---- Sample, detector and measurement (CGammaDocRecords.cpp) ----
  int hdMeasGetID(QString* v) const;
  int hdMeasSetID(const QString& v);
  int hdMeasGetOpName(QString* v) const;
  int hdMeasSetOpName(const QString& v);
  int hdMeasGetStartDate(QDateTime* v) const;
  int hdMeasSetStartDate(const QDateTime& v);
  int hdMeasGetStopDate(QDateTime* v) const;
  int hdMeasSetStopDate(const QDateTime& v);
  int hdMeasGetComments(QString* v) const;
  int hdMeasSetComments(const QString& v);
  int hdMeasGetTags(QStringList* v) const;
  int hdMeasAddATag(const QString& tag);
  int hdMeasDelATag(const QString& tag);
  int hdMeasClearTags();
  int hdMeasSetTags(const QStringList& tags);
  int hdMeasSetStartDateNow();
  int hdMeasSetStopDateNow();
  int hdSetSampleReset();
  int hdGetSampleID(QString* v) const;
  int hdSetSampleID(const QString& v);
  int hdGetSampleOperator(QString* v) const;
  int hdSetSampleOperator(const QString& v);
  int hdGetSampleComposition(QString* v) const;
  int hdSetSampleComposition(const QString& v);
  int hdGetSampleMaterial(QString* v) const;
  int hdSetSampleMaterial(const QString& v);
  int hdGetSampleDateTime(QDateTime* v) const;
  int hdSetSampleDateTime(const QDateTime& v);
  int hdGetSampleType(int* v) const;
  int hdSetSampleType(int v);
  int hdGetSampleCategory(int* v) const;
  int hdSetSampleCategory(int v);
  int hdGetSampleDensity(double* v, double* u) const;
  int hdSetSampleDensity(double v, double u);
  int hdGetSampleVolume(double* v, double* u, int* unit) const;
  int hdSetSampleVolume(double v, double u, int unit);
  int hdGetSampleMass(double* v, double* u, int* unit) const;
  int hdSetSampleMass(double v, double u, int unit);
  int hdGetSampleDistanceToDetector(double* v) const;
  int hdSetSampleDistanceToDetector(double v);
  int hdGetDetectorID(int* v) const;
  int hdSetDetectorID(int v);
  int hdGetDetectorType(int* v) const;
  int hdSetDetectorType(int type, bool reset);
  int hdGetDetectorName(QString* v) const;
  int hdSetDetectorName(const QString& v);
  // The crystal text goes into a caller buffer of capacity bytes (cut, 0-terminated).
  int hdGetDetectorCrystal(char* out, int capacity) const;
  int hdSetDetectorCrystal(const char* text);
  int hdSetDetectorDB(const char* path);
  int hdGetDetectorData(int* type, QString* name, QString* crystal, QString* model, QString* manufacturer,
                        QString* serial, QString* comments) const;
  int hdSetDetectorData(int type, const QString& name, const QString& crystal, const QString& model,
                        const QString& manufacturer, const QString& serial, const QString& comments);
  int hdGetDetectorCertificate(CDetector::detCert* out) const;
  int hdSetDetectorCertificate(const CDetector::detCert& in);
  int hdGetdetectorListShort(QStringList* list) const;
  int hdGetdetectorListLong(QStringList* list) const;

  // ---- Procedure, QA/QC and certificate (CGammaDocAdmin.cpp) ----
  int hdProcIsProcedure(bool* present) const;
  int hdProcSetData(const stProcedureData& data);
  int hdProcGetData(stProcedureData* data) const;
  int hdProcClearData();
  int hdQAQCIsQA(bool* present) const;
  int hdQAQCSetData(const stQAQC& data);
  int hdQAQCGetData(stQAQC* data) const;
  int hdCertIsCertificate(bool* present) const;
  int hdCertSetData(const char* id, const char* name, const char* comments, const char* date);
  // Each buffer is optional and holds capacity bytes; texts are cut and 0-terminated.
  int hdCertGetData(char* id, char* name, char* comments, char* date, int capacity) const;
  int hdCertGetID(QString* id) const;
  int hdCertGetNoOfLines(int* count) const;
  int hdCertRemoveAllLines();
  int hdCertRemove();
  double hdCertGetTimeElapsed(const QDateTime& reference) const;
  int hdCertAddLine(const stCertificateLine& line);
  int hdCertGetLine(int index, stCertificateLine* line) const;

  // ---- Device members (CGammaDocDevice.cpp) ----
  // The device handle is Sarvok's DeviceHandle*, borrowed while a device is
  // connected (null: none); the document reaches the device only through it.
  int hdSetDeviceHandler(void* handle);
  int hdGetDeviceInfo(stDevInfo* info);
  int hdLoadDeviceSettingsFromDevice();
  int hdSetDevicePath(const QString& path);
  int hdGetDeviceSN(QString* serialNumber);
  int hdGetDeviceID(QString* id);
  int hdSetDeviceID(const QString& id);
  int hdSetDevicePresetTime(float seconds);
  int hdSetDevicePresetTimeForLuxemburg(float seconds);
  int hdGetDeviceMcsTimeFromChannel(double channel, double* time);
  int hdGetDeviceMcsChannelFromTime(double time, double* channel);
  int hdGetDeviceICR(int* icr);
  int hdGetDeviceResets(int* resets);

 private:
  // The device half of setting the measurement start to now: sends the
  // start to the bound device as ISO 8601 text. -703 without a device, -12
  // when the write throws, else Sarvok's answer, which the caller ignores.
  int sendStartDateToDevice(const QDateTime& start);
  int writeDevicePreset(float seconds, int mode);

 private:
  friend struct CGammaDocInspector;  // white-box tests

  void readSettings();

  // Spectrum files: the parsed file's counts, window, times, dates and
  // energy calibration, through the document's own members.
  // Takes the counts out of the data: the document keeps the reader's
  // buffer instead of a copy.
  int applySpectrumFile(harlin::SpectrumFileData& data);
  // What a file that was read leaves the user to know (its notes) becomes
  // the last message; 0.
  int noteImport(const QString& file, const QStringList& notes, bool changeResults);
  // The deviation pairs in use: none when the calibration's coefficients
  // are not those they came with.
  const harlin::EnergyDeviation* enDeviation() const;
  // A channel's energy and keV per channel there, pairs applied; false
  // without an energy calibration.
  bool energyAndSlopeAt(double ch, double* energy, double* slope) const;
  // As hdSetDocSpectrum, the spectrum taking over the counts' memory.
  int takeDocSpectrum(SpectrumCounts&& counts);
  int exportSpectrumFile(const QString& file, bool spe);
  // The parser may work on the file's bytes where they lie. With inRoom, a
  // file that fits is read into the memory of counts instead, and inRoom
  // parses it there.
  // A refusal of a file whose content is another kind than the reader's
  // (readerSuffix) says what it is.
  int parseSpectrumFile(const QString& file, const char* readerSuffix,
                        harlin::ParseResult (*parse)(std::string*, harlin::SpectrumFileData*),
                        harlin::SpectrumFileData* data,
                        harlin::ParseResult (*inRoom)(SpectrumCounts*, std::size_t,
                                                      harlin::SpectrumFileData*) = nullptr);
  // Whole files for the file members (CGammaDocFileAccess.cpp): regular files
  // of at most maxBytes read, files replaced only when written completely.
  // A failure gives -301 or -302 with its reason in the last message. With
  // room, a file that fits is read into it (SpectrumCounts::roomForBytes),
  // *roomBytes then telling its size, else std::string::npos.
  int readDocumentFile(const QString& path, std::size_t maxBytes, std::string* bytes,
                       SpectrumCounts* room = nullptr, std::size_t* roomBytes = nullptr);
  // staged: written as a new file to be renamed into place
  // (velotra::writeStagedFile), never through what holds its name.
  int writeDocumentFile(const QString& path, const std::string& bytes, bool staged = false);
  int fileFailure(int code, const QString& message);
  // The failure of a read of file whose bytes are another kind than the
  // reader's: what they are, else the reader's message.
  int kindFailure(int code, const QString& file, const QByteArray& bytes, const char* readerSuffix,
                  const QString& message);

  // Helpers of the radiation-library, identification and quantification
  // families over the analysis objects.
  stPeak* peakByCentroid(double centroid, int* status);
  const stPeak* peakByCentroid(double centroid, int* status) const;
  const cLibRadiation* libraryLine(int key) const;  // document list, then backup list
  bool energyOfChannel(double channel, double* energy, double* uncertainty) const;
  bool channelOfEnergy(double energy, double* channel) const;
  bool efficiencyAt(double energy, double* eff, double* uncertainty) const;
  bool fwhmChannelsAt(double channel, double* fwhm) const;
  bool acquisitionTimes(double* live, double* real) const;
  void countsAndContinuum(int channel, double* counts, double* continuum) const;
  QString labelByRule(int key, int type) const;
  bool analyticalByRule(int key, int type) const;
  void correctionFactors(int key, double* selfAbsorption, double* tcs) const;
  void fillFromNuclearData(int key, stNucLib* rec) const;
  std::vector<std::pair<const cLibRadiation*, bool>> limitLibraryLines() const;
  bool lineRegionBackground(const cLibRadiation& line, double fwhmFactor, double* background,
                            double* backgroundUnc) const;
  // The continuum under energy ± fwhmFactor FWHM.
  bool energyRegionBackground(double energy, double fwhmFactor, double* background,
                              double* backgroundUnc) const;
  double fwhmKeVAt(double energy) const;  // 0 when unknown

  // Names a laboratory signs (CGammaDocNames.cpp): the peaks the last
  // prepare handed to the identification, by their index there, and what
  // the document makes of the matrix search's candidates.
  struct NidInput {
    size_t peak = 0;  // position in the peak list
    double energy = 0, energyUnc = 0, window = 0, area = 0, areaUnc = 0, channel = 0;
    double fwhm = 0;  // keV, 0 when unknown
    double fitted = 0;  // the fit's own FWHM, keV, 0 without a fit
  };
  std::vector<NidInput> m_nidInputs;
  // What an identification run works out once for all its steps, while it
  // runs: the library lines by key (the first of a key; it changes neither
  // list, and looks lines up for every candidate), and the decay time of
  // its matrix searches, from the sample's date on.
  struct NidDecay {
    int z, at;
    double halfLife, branch;  // s, percent
  };
  struct NidRun {
    std::vector<std::pair<int, const cLibRadiation*>> lines;
    bool decayKnown = false;
    double decay = 0;
    // The nuclear data's decays of a nuclide (by Z and A), as the decay
    // series are walked.
    std::map<std::pair<int, int>, std::vector<NidDecay>> decays;
  };
  NidRun* m_nidRun = nullptr;
  // The energy calibration's error that the spectrum's own strong lines
  // show (CGammaDocEnergyShift.cpp): measured before the identification
  // windows are applied, which it shifts; the stored calibration stays as
  // it is. A peak seen at E lies at E - at(E) in the library's energies.
  struct NidEnergyShift {
    bool found = false;
    int lines = 0;
    double mean = 0;           // keV: the weighted mean energy of its lines
    // shift = offset + slope (E - mean) + curve (E - mean)^2
    double offset = 0, slope = 0, curve = 0;
    double varOffset = 0, varSlope = 0, varCurve = 0;
    double low = 0, high = 0;  // keV: its lowest and highest line
    // Larger than a peak's identification window at one of its lines:
    // without it names would be lost, and the calibration needs redoing.
    bool recalibrate = false;
    double at(double e) const {
      return found ? offset + (slope + curve * (e - mean)) * (e - mean) : 0.0;
    }
    double uncertainty(double e) const {
      const double x = e - mean;
      return found ? std::sqrt(varOffset + varSlope * x * x + varCurve * x * x * x * x) : 0.0;
    }
  };
  NidEnergyShift m_nidShift;
  // Measures m_nidShift from the peaks the last prepare handed over.
  void nidFindEnergyShift();
  // Where no scale was measured, whether the names leave a scintillator's
  // strongest peak unnamed beside a strong line just beyond its window.
  void nidCheckUnnamedStrongest();
  // Where a line of the library lies in the spectrum's own energies.
  double nidSpectrumEnergy(double libraryEnergy) const {
    return libraryEnergy + m_nidShift.at(libraryEnergy);
  }
  // Why a candidate was not named (GX_NID_WHY_*), with the energy that
  // says so (its key line's, the contradicting line's, the peak it is an
  // artefact of) and the line it was a candidate by.
  struct NidWhy {
    int kind = 0;
    double energy = 0;
    int key = 0;
    // The counts the model expected there and those found; the kind of
    // artefact (GX_NID_WHY_ARTEFACT) as a radiation type.
    double expected = 0, found = 0;
    int artefact = 0;
  };
  // By nuclide (key times ten plus its state), from the last search's
  // weighing; by peak id, for a peak left unnamed: its best candidate's.
  std::map<long long, NidWhy> m_nidNuclideWhy;
  std::map<int, NidWhy> m_nidPeakWhy;
  // The channels of the strongest line of each series member that a named
  // nuclide requires and the last naming left unnamed, where no peak was
  // found but counts the names do not explain: where the search may look
  // again.
  std::vector<double> m_nidSeriesPlaces;
  // What the spectrum shows at an energy: the counts within 1.25 FWHM of it
  // less their continuum, drawn from either side. At least is over the
  // lower side's continuum (what the spectrum may hold at most there); net
  // over the continuum a straight line between the sides puts under it.
  struct NidShown {
    double atMost = 0, atMostUnc = 0;
    double net = 0, netUnc = 0, continuum = 0, continuumUnc = 0;
  };
  bool nidShownAt(double energy, NidShown* shown) const;
  // The detector crystal's kind and K x-rays (keV, 0 when unknown), for
  // the artefacts it makes.
  struct NidCrystal {
    bool germanium = false;
    double kAlpha = 0, kBeta = 0;
  };
  NidCrystal nidCrystal() const;
  // The document's efficiency at an energy, or a typical one's shape
  // without it: only its ratios between energies are used.
  double relativeEfficiency(double energy) const;
  // The matrix reader's assignment: which named nuclide's line explains
  // each peak, from one model of the peak list (NidModel.h).
  void nidAssignNames(const QMap<int, int>& map);
  std::vector<NidDecay> nidDecaysOf(int z, int at) const;
  stNucLib nidRecord(int key, int type, stDataHolder energy, stDataHolder intensity, double score,
                     double confidence, int matched) const;
  bool nidLibraryLineNear(double energy, double keV) const;
  // Inserts a candidate unless one with the same key and type is present,
  // then restores the candidate order.
  static void insertCandidate(std::vector<stNucLib>* list, const stNucLib& rec);
  double mdaFwhmFactor() const;
  void sortNucLib();

  // Helpers of the ROI and peak families.
  stARoi* findRoi(void* handle);
  const stARoi* findRoi(void* handle) const;
  // A ROI whose peaks or channels changed: an earlier fit's refusal no
  // longer says anything about it.
  void forgetFitRefusal(void* handle);
  const stARoi* roiBackground(void* background) const;  // the ROI that owns it
  int roiPosition(void* handle) const;
  // The continuum of a ROI's background over its channels, and putting it
  // into the document's continuum.
  bool roiContinuum(void* background, int first, int last, std::vector<double>* values) const;
  void takeContinuum(const std::vector<double>& values, int first);
  void sortRois();
  stPeak* findPeak(double position);
  const stPeak* findPeak(double position) const;
  int correctWithReference(stPeak& peak, const stPeak& reference, double k);

  // Locale and flags
  QLocale m_locale;
  bool m_peakRoiFlag = false;
  double m_fitOverallChi2 = 0.0;
  bool m_fitDone = false;
  bool m_enCalibrated = false;
  bool m_fwhmCalibrated = false;
  bool m_fwhmFollowsEnergy = false;
  bool m_effCalibrated = false;
  bool m_certificatePresent = false;
  bool m_procedurePresent = false;
  bool m_qaPresent = false;
  bool m_nidDone = false;
  bool m_roiDataRecalculated = true;

  // File names and calibration texts
  QString m_docFileName;
  QString m_lastMessage;
  QStringList m_importNotes;
  bool m_importNotesChangeResults = false;
  harlin::EnergyDeviation m_enDeviation;
  double m_enDeviationCoeff[3] = {0.0, 0.0, 0.0};
  QString m_enCalFileName;
  QString m_effCalFileName;
  QString m_roiFileName;
  QString m_backupLibFileName;
  QString m_calibText;
  QString m_effCalibText;

  // Peak-fit report settings
  bool m_pfReportFlag1 = true;
  bool m_pfReportFlag2 = true;
  bool m_pfReportFlag3 = false;
  int m_pfReportNumber = 2;
  bool m_pfReportFlag4 = false;

  // Activity, mass and detection-limit settings
  stActivitySettings m_activitySettings;
  bool m_massCalculate = false;
  int m_massReport = 1;
  int m_massUnit = 0;
  int m_massNorm = 0;
  bool m_mdaCalculate = false;
  bool m_mdaIso11929 = false;
  int m_mdaMethod = 0;
  int m_mdaReport = 1;
  int m_mdaUnit = 0;
  int m_mdaNorm = 0;
  int m_mdaDecimals = 3;
  double m_mdaError1 = 5.0;
  double m_mdaError2 = 5.0;
  double m_mdaError3 = 5.0;
  bool m_mdaIncludeLibrary = false;
  bool m_mdaExternalLibrary = false;
  QString m_mdaExternalFile;

  // Per-channel arrays and lists
  harlin::ChannelValues m_fitSpectrum;
  harlin::ChannelValues m_fitContinuum;
  harlin::ChannelValues m_residuals;
  // The document's counts are the spectrum's channels 0 .. m_channels - 1:
  // one copy, which the analysis reads too.
  int m_channels = 0;
  std::vector<stARoi> m_rois;
  std::vector<stPeak> m_peaks;
  std::vector<stEfficiency> m_effGroups;
  std::vector<stCalibrationPoint> m_calibPoints;
  std::vector<cLibRadiation> m_nucLib;
  std::vector<cLibRadiation> m_backupLib;
  std::vector<CNuclideResults> m_nuclideResults;
  std::vector<cLibRadiation> m_mdaExternalLib;
  std::vector<stDataHolder> m_enCoeff;       // c0, c1, c2
  std::vector<stDataHolder> m_fwhmCoeffChn;  // c0, c2, c1
  std::vector<stDataHolder> m_fwhmCoeffKeV;  // c0, c2, c1

  // Times and rates
  double m_liveTime = 0.0;
  double m_realTime = 0.0;
  double m_totalCounts = 0.0;
  double m_regionCounts = 0.0;
  double m_totalRate = 0.0;
  double m_regionRate = 0.0;
  int m_inputCountRate = -1;
  int m_resets = -1;
  QDateTime m_docFileDate;
  QDateTime m_calibDate;

  // Parts
  CModel m_model;
  CCertificate m_certificate;
  CDetector m_detector;
  CSample m_sample;
  CMeasurement m_measurement;

  // Identification settings
  int m_nidMethod = 0;
  int m_nidToleranceMethod = 0;
  double m_nidToleranceValue = 5.0;
  double m_nidConfidence = 80.0;
  unsigned m_nidFlags = 0;
  unsigned m_nidCorrectionFlags = 0;
  std::vector<int> m_nidTags;

  // Device record
  stDevice m_device;

  // Experimental setup
  QString m_setupId;
  QString m_setupName;
  QString m_setupComments;
  double m_setupDistance = 0.1;

  stProcedureData m_procedure;
  stQAQC m_qaqc;

  // Reference-peak correction
  bool m_refUse = false;
  bool m_refMatchByLibrary = true;
  QString m_refFileName;
  double m_refLiveTime = 0.0;
  double m_refSpare = 0.0;
  std::vector<stPeak> m_refPeaks;
  int m_refCount = 0;

  // Identifiers
  QString m_enCalibId;
  QString m_effCalibId;
  QString m_analysisId;
  QString m_roiSetId;
  QString m_nucLibId;

  double m_yearsToKestrow = -1.0;

  // Library objects, owned unless marked borrowed. Members go in reverse
  // order: the calibrations, the analysis object (which only borrows them
  // and the background of the ROI it fits), the identification object,
  // the objects of every ROI and the spectrum they all read, last.
  harlin::LibOwner<CSpectrum> m_spectrum;
  struct RoiObjects {
    std::vector<stARoi>& rois;
    ~RoiObjects();
  } m_roiObjects{m_rois};
  harlin::LibOwner<CNID> m_nid;
  harlin::LibOwner<CAnalyze> m_analysis;
  harlin::LibOwner<CCalEff> m_effCal;
  harlin::LibOwner<CCalFWHM> m_fwhmCal;
  harlin::LibOwner<CCalEn> m_enCal;
  void* m_nukeLib = nullptr;       // borrowed
  void* m_deviceHandle = nullptr;  // borrowed
};
