// Energy, FWHM and efficiency calibrations, calibration points and the
// calibrations of the analysis.
#include "gx_impl.h"

// Forwards calibration requests to the CGammaDoc behind the handle: energy, FWHM and efficiency
// fits, their points, and the calibrations of the analysis. Each entry returns -104 on a null
// handle, 0 when the member returns 0, and otherwise its own fixed code, so a fit member returning
// 7 reaches the caller as -45. The member's number is lost, and codes are shared: -13 covers
// getters but also gxCALEnSetDone, gxCALFwhmSetDone and gxCALPointsRemovePoint. Output pointers go
// on unchecked. gxCALEnGetEnOfChn runs the same member as its WithUnc twin, with 0.0 as channel
// uncertainty and no place for the result's uncertainty.
GX_MAP(gxCALEnGetCalHandler, (void* h, void** calibration), hdGetDocEnCalHdl(calibration), -13)
GX_MAP(gxCALEnIsDone, (void* h, bool* done, QString* text), hdIsDocEnCalibrated(done, text), -13)
GX_MAP(gxCALEnSetDone, (void* h, bool done, QString text), hdSetDocEnCalibrated(done, text), -13)
GX_MAP(gxCALEnCalSetID, (void* h, QString id), hdEnCalibSetID(id), -12)
GX_MAP(gxCALEnCalGetID, (void* h, QString* id), hdEnCalibGetID(id), -13)
GX_MAP(gxCALEnCalDelAll, (void* h), hdEnCalibDelAll(), -40)
GX_MAP(gxCALEnCalDo, (void* h), hdDoEnCal(), -45)
GX_MAP(gxCALEnGetChi2, (void* h, double* value), hdGetDocEnCalibChi2(value), -13)
GX_MAP(gxCALEnGetR2, (void* h, double* r2, double* r2Adj), hdGetDocEnCalibR2(r2, r2Adj), -13)
GX_MAP(gxCALEnGetCoeff,
       (void* h, double* c0, double* u0, double* c1, double* u1, double* c2, double* u2),
       hdGetDocEnCalibCoeff(c0, u0, c1, u1, c2, u2), -13)
GX_MAP(gxCALEnSetCoeff, (void* h, double c0, double u0, double c1, double u1, double c2, double u2),
       hdSetDocEnCalibCoeff(c0, u0, c1, u1, c2, u2), -12)
GX_MAP(gxCALEnAddPoint, (void* h, double a, double b, double c, double e1, double e2),
       hdEnCalibAddPoint(a, b, c, e1, e2), -40)
GX_MAP(gxCALEnGetWeightWithUnc, (void* h, bool* value), hdGetDocEnCalibWeightWithUnc(value), -13)
GX_MAP(gxCALEnSetWeightWithUnc, (void* h, bool value), hdSetDocEnCalibWeightWithUnc(value), -12)
GX_MAP(gxCALEnGetEnOfChn, (void* h, double channel, double* energy),
       hdGetEnFromChannel(channel, 0.0, energy, nullptr), -13)
GX_MAP(gxCALEnGetEnOfChnWithUnc,
       (void* h, double channel, double channelUnc, double* energy, double* unc),
       hdGetEnFromChannel(channel, channelUnc, energy, unc), -13)
GX_MAP(gxCALEnGetChnFromEn, (void* h, double energy, double* channel),
       hdGetChannelFromEnergy(energy, channel), -13)
GX_MAP(gxCALEnGetChnNoFromEn, (void* h, double energy, int* channel),
       hdGetChannelNoFromEnergy(energy, channel), -13)
GX_MAP(gxCALEnGetFwhmEnFromFwhmChan,
       (void* h, double c, double uc, double w, double uw, double* out, double* unc),
       hdGetFwhmEnFromFwhmChan(c, uc, w, uw, out, unc), -13)
GX_MAP(gxCALEnGetFwtmEnFromFwtmChan,
       (void* h, double c, double uc, double w, double uw, double* out, double* unc),
       hdGetFwtmEnFromFwtmChan(c, uc, w, uw, out, unc), -13)
GX_MAP(gxCALEnGetDeviationPairs,
       (void* h, std::vector<double>* energies, std::vector<double>* offsets),
       hdGetDocEnDeviationPairs(energies, offsets), -13)
GX_MAP(gxCALEnGetComptonEdge, (void* h, double e, double ue, double* out, double* unc),
       hdGetComptonEdge(e, ue, out, unc), -13)
GX_MAP(gxCALEnGetBackScatterPeak, (void* h, double e, double ue, double* out, double* unc),
       hdGetBackScatterPeak(e, ue, out, unc), -13)
GX_MAP(gxCALEnGetSum2Peak, (void* h, double e, double ue, double* out, double* unc),
       hdGetSum2Peak(e, ue, out, unc), -13)
GX_MAP(gxCALEnGetSum3Peak, (void* h, double e, double ue, double* out, double* unc),
       hdGetSum3Peak(e, ue, out, unc), -13)
GX_MAP(gxCALEnGetEscape1, (void* h, double e, double ue, double* out, double* unc),
       hdGetEscape1(e, ue, out, unc), -13)
GX_MAP(gxCALEnGetEscape2, (void* h, double e, double ue, double* out, double* unc),
       hdGetEscape2(e, ue, out, unc), -13)
GX_MAP(gxCALEnGetxRayEscapeK, (void* h, double e, double ue, double* out, double* unc),
       hdGetxRayEscapeK(e, ue, out, unc), -13)
GX_MAP(gxCALEnGetxRayEscapeL, (void* h, double e, double ue, double* out, double* unc),
       hdGetxRayEscapeL(e, ue, out, unc), -13)

GX_MAP(gxCALFwhmGetCalHandler, (void* h, void** calibration), hdGetDocFwhmCalHdl(calibration),
       -13)
GX_MAP(gxCALFwhmIsDone, (void* h, bool* done, QString* text), hdIsDoFwhmCalibrated(done, text),
       -13)
GX_MAP(gxCALFwhmSetDone, (void* h, bool done), hdSetDocFwhmCalibrated(done), -13)
GX_MAP(gxCALFwhmGetFollowsEnergy, (void* h, bool* value), hdGetFwhmFollowsEnergy(value), -13)
GX_MAP(gxCALFwhmCalDelAll, (void* h), hdFwhmCalibDelAll(), -40)
GX_MAP(gxCALFwhmCalDo, (void* h), hdDoFwhmCal(), -45)
GX_MAP(gxCALFwhmGetWeightWithUnc, (void* h, bool* value), hdGetDocFwhmCalibWeightWithUnc(value),
       -13)
GX_MAP(gxCALFwhmSetWeightWithUnc, (void* h, bool value), hdSetDocFwhmCalibWeightWithUnc(value),
       -12)
GX_MAP(gxCALFwhmGetChi2, (void* h, double* value), hdGetDocFwhmCalibChi2(value), -13)
GX_MAP(gxCALFwhmGetR2, (void* h, double* r2, double* r2Adj), hdGetDocFwhmCalibR2(r2, r2Adj), -13)
GX_MAP(gxCALFwhmGetCoeff,
       (void* h, double* c0, double* u0, double* c1, double* u1, double* c2, double* u2),
       hdGetDocFwhmCalibCoeff(c0, u0, c1, u1, c2, u2), -13)
GX_MAP(gxCALFwhmSetCoeff,
       (void* h, double c0, double u0, double c1, double u1, double c2, double u2),
       hdSetDocFwhmCalibCoeff(c0, u0, c1, u1, c2, u2), -12)
GX_MAP(gxCALFwhmEnGetCoeff,
       (void* h, double* c0, double* u0, double* c1, double* u1, double* c2, double* u2),
       hdGetDocFwhmEnCalibCoeff(c0, u0, c1, u1, c2, u2), -13)
GX_MAP(gxCALFwhmEnSetCoeff,
       (void* h, double c0, double u0, double c1, double u1, double c2, double u2),
       hdSetDocFwhmEnCalibCoeff(c0, u0, c1, u1, c2, u2), -12)
GX_MAP(gxCALFwhmGetFwhmValue, (void* h, double x, double ux, double* fwhm, double* unc),
       hdGetDocFwhmValue(x, ux, fwhm, unc), -13)
GX_MAP(gxCALFwhmAddPoint, (void* h, double a, double b, double c, double e1, double e2),
       hdFwhmCalibAddPoint(a, b, c, e1, e2), -40)
GX_MAP(gxCALFwhmSetFitLinear, (void* h, bool value), hdSetDocFwhmFitLinear(value), -12)
GX_MAP(gxCALFwhmSetFitSqrt, (void* h, bool value), hdSetDocFwhmFitSqrt(value), -12)

GX_MAP(gxCALEffIsDone, (void* h, bool* done), hdIsDocEffCalibrated(done), -13)
GX_MAP(gxCALEffSetDone, (void* h, bool done, QString text), hdSetDocEffCalibrated(done, text),
       -13)
GX_MAP(gxCALEffSetWeightWithUnc, (void* h, bool value), hdSetDocEffCalibWeightWithUnc(value), -12)
GX_MAP(gxCALEffCalDelAll, (void* h), hdEffCalibDelAll(), -40)
GX_MAP(gxCALEffCalDo, (void* h), hdDoEffCal(), -45)
GX_MAP(gxCALEffGetChi2, (void* h, double* value), hdGetDocEffCalibChi2(value), -13)
GX_MAP(gxCALEffSetChi2, (void* h, double value), hdSetDocEffCalibChi2(value), -12)
GX_MAP(gxCALEffGetR2, (void* h, double* r2, double* r2Adj), hdGetDocEffCalibR2(r2, r2Adj), -13)
GX_MAP(gxCALEffSetR2, (void* h, double r2, double r2Adj), hdSetDocEffCalibR2(r2, r2Adj), -12)
GX_MAP(gxCALEffGetCovMatrix, (void* h, NRmatrix<double>* m), hdGetDocEffCalibCovMatrix(m), -13)
GX_MAP(gxCALEffSetCovMatrix, (void* h, NRmatrix<double> m), hdSetDocEffCalibCovMatrix(m), -12)
GX_MAP(gxCALEffGetCovMatrixLowCurve, (void* h, NRmatrix<double>* m),
       hdGetDocEffCalibCovMatrixLowCurve(m), -13)
GX_MAP(gxCALEffSetCovMatrixLowCurve, (void* h, NRmatrix<double> m),
       hdSetDocEffCalibCovMatrixLowCurve(m), -12)
GX_MAP(gxCALEffGetCoeff,
       (void* h, double* a0, double* a1, double* a2, double* a3, double* a4, double* u0,
        double* u1, double* u2, double* u3, double* u4),
       hdGetDocEffCalibCoeff(a0, a1, a2, a3, a4, u0, u1, u2, u3, u4), -13)
GX_MAP(gxCALEffSetCoeff,
       (void* h, double a0, double a1, double a2, double a3, double a4, double u0, double u1,
        double u2, double u3, double u4),
       hdSetDocEffCalibCoeff(a0, a1, a2, a3, a4, u0, u1, u2, u3, u4), -12)
GX_MAP(gxCALEffGetCoeffH,
       (void* h, double* a0, double* a1, double* a2, double* a3, double* a4, double* u0,
        double* u1, double* u2, double* u3, double* u4),
       hdGetDocEffCalibCoeffH(a0, a1, a2, a3, a4, u0, u1, u2, u3, u4), -13)
GX_MAP(gxCALEffSetCoeffH,
       (void* h, double a0, double a1, double a2, double a3, double a4, double u0, double u1,
        double u2, double u3, double u4),
       hdSetDocEffCalibCoeffH(a0, a1, a2, a3, a4, u0, u1, u2, u3, u4), -12)
GX_MAP(gxCALEffGetPolyDegree, (void* h, int* value), hdGetDocEffCalibPolyDegree(value), -13)
GX_MAP(gxCALEffSetPolyDegree, (void* h, int value), hdSetDocEffCalibPolyDegree(value), -12)
GX_MAP(gxCALEffGetPolyDegreeLowCurve, (void* h, int* value),
       hdGetDocEffCalibPolyDegreeLowCurve(value), -13)
GX_MAP(gxCALEffSetPolyDegreeLowCurve, (void* h, int value),
       hdSetDocEffCalibPolyDegreeLowCurve(value), -12)
GX_MAP(gxCALEffGetCrossoverPointValue, (void* h, double* value),
       hdGetDocEffCalibCrossoverPointValue(value), -13)
GX_MAP(gxCALEffSetCrossoverPointValue, (void* h, double value),
       hdSetDocEffCalibCrossoverPointValue(value), -12)
GX_MAP(gxCALEffGetMethod, (void* h, int* value), hdGetDocEffCalibMethod(value), -13)
GX_MAP(gxCALEffSetMethod, (void* h, int value), hdSetDocEffCalibMethod(value), -12)
GX_MAP(gxCALEffGetFitCurveModel, (void* h, int* value), hdGetDocEffCalibFitCurveModel(value), -13)
GX_MAP(gxCALEffSetFitCurveModel, (void* h, int value), hdSetDocEffCalibFitCurveModel(value), -12)
GX_MAP(gxCALEffAddPoint, (void* h, double a, double b, double c, double e1, double e2),
       hdEffCalibAddPoint(a, b, c, e1, e2), -40)
GX_MAP(gxCALEffGetEffOfEn, (void* h, double e, double ue, double* eff, double* unc),
       hdGetEffFromEn(e, ue, eff, unc), -13)
GX_MAP(gxCALEffCalculateForDensity, (void* h, double density),
       hdEffCalibCalculateForDensity(density), -25)
GX_MAP(gxCALEffSetID, (void* h, QString id), hdEffCalibSetID(id), -12)
GX_MAP(gxCALEffGetID, (void* h, QString* id), hdEffCalibGetID(id), -13)
GX_MAP(gxCALEffGetNoOfGroups, (void* h, int* n), hdEffGetNoOfGroups(n), -41)
GX_MAP(gxCALEffGetGroup, (void* h, int index, stEfficiency* group), hdEffGetGroup(index, group),
       -41)
GX_MAP(gxCALEffAddGroup, (void* h, stEfficiency group), hdEffAddGroup(group), -40)
GX_MAP(gxCALEffSetGroup, (void* h, stEfficiency group), hdEffSetGroup(group), -40)
GX_MAP(gxCALEffRemoveAllGroups, (void* h), hdEffRemoveAllGroups(), -41)

GX_MAP(gxCALPointsAddPoint, (void* h, stCalibrationPoint point), hdCalibPointsAddPoint(point), -12)
GX_MAP(gxCALPointsGetPoint, (void* h, int index, stCalibrationPoint* point),
       hdCalibPointsGetPoint(index, point), -13)
GX_MAP(gxCALPointsGetNoOfPoints, (void* h, int* n), hdCalibPointsGetNoOfPoints(n), -13)
GX_MAP(gxCALPointsRemovePoint, (void* h, int index), hdCalibPointsRemovePoint(index), -13)
GX_MAP(gxCALPointsRemoveAll, (void* h), hdCalibPointsRemoveAll(), -13)
GX_MAP(gxCALPointsUpdateAll, (void* h), hdCalibPointsUpdateAll(), -13)
GX_MAP(gxCALSetDateTime, (void* h, QDateTime value), hdCalibSetDateTime(value), -12)
GX_MAP(gxCALGetDateTime, (void* h, QDateTime* value), hdCalibGetDateTime(value), -13)

GX_MAP(gxGANSetAnalysisEnergyCalibration, (void* h, void* calibration),
       hdAnalysisSetEnCalib(calibration), -10)
GX_MAP(gxGANSetAnalysisFwhmCalibration, (void* h, void* calibration),
       hdAnalysisSetFwhmCalib(calibration), -10)
GX_MAP(gxGANGetAnalysisEnergyCalibration, (void* h, void** calibration),
       hdAnalysisGetEnCalib(calibration), -11)
GX_MAP(gxGANGetAnalysisFwhmCalibration, (void* h, void** calibration),
       hdAnalysisGetFwhmCalib(calibration), -11)
GX_MAP(gxGANSetAnalysisID, (void* h, QString id), hdAnalysisSetID(id), -12)
GX_MAP(gxGANGetAnalysisID, (void* h, QString* id), hdAnalysisGetID(id), -13)
