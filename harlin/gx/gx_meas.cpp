// Measurement, sample, detector, device and waste-transfer data.
#include "gx_impl.h"

// Reads and writes the descriptive data kept with a document: measurement, sample, detector and
// device. Each function turns its handle back into a CGammaDoc, runs one member and reduces the
// result to 0 or a fixed code, with -104 for a null handle. Values come in by value and go out
// through pointers that are passed on untested, so the caller owns the storage. Volume and mass
// carry a unit number next to value and uncertainty, and it has to travel with them in both
// directions. The three calls that change tags one by one or clear them answer -600, while
// replacing the whole list answers -12.
GX_MAP(gxMESGetID, (void* h, QString* value),
       hdMeasGetID(value), -13)
GX_MAP(gxMESSetID, (void* h, QString value),
       hdMeasSetID(value), -12)
GX_MAP(gxMESGetOpName, (void* h, QString* value),
       hdMeasGetOpName(value), -13)
GX_MAP(gxMESSetOpName, (void* h, QString value),
       hdMeasSetOpName(value), -12)
GX_MAP(gxMESGetComments, (void* h, QString* value),
       hdMeasGetComments(value), -13)
GX_MAP(gxMESSetComments, (void* h, QString value),
       hdMeasSetComments(value), -12)
GX_MAP(gxMESGetStart, (void* h, QDateTime* value),
       hdMeasGetStartDate(value), -13)
GX_MAP(gxMESSetStart, (void* h, QDateTime value),
       hdMeasSetStartDate(value), -12)
GX_MAP(gxMESGetStop, (void* h, QDateTime* value),
       hdMeasGetStopDate(value), -13)
GX_MAP(gxMESSetStop, (void* h, QDateTime value),
       hdMeasSetStopDate(value), -12)
GX_MAP(gxMESSetStartNow, (void* h),
       hdMeasSetStartDateNow(), -12)
GX_MAP(gxMESSetStopNow, (void* h),
       hdMeasSetStopDateNow(), -12)
GX_MAP(gxMESGetTags, (void* h, QStringList* tags),
       hdMeasGetTags(tags), -13)
GX_MAP(gxMESSetTags, (void* h, QStringList tags),
       hdMeasSetTags(tags), -12)
GX_MAP(gxMESAddATag, (void* h, QString tag),
       hdMeasAddATag(tag), -600)
GX_MAP(gxMESDelATag, (void* h, QString tag),
       hdMeasDelATag(tag), -600)
GX_MAP(gxMESDelAllTags, (void* h),
       hdMeasClearTags(), -600)

GX_MAP(gxSAMResetSampleData, (void* h),
       hdSetSampleReset(), -12)
GX_MAP(gxSAMGetSampleID, (void* h, QString* value),
       hdGetSampleID(value), -13)
GX_MAP(gxSAMSetSampleID, (void* h, QString value),
       hdSetSampleID(value), -12)
GX_MAP(gxSAMGetSampleOperator, (void* h, QString* value),
       hdGetSampleOperator(value), -13)
GX_MAP(gxSAMSetSampleOperator, (void* h, QString value),
       hdSetSampleOperator(value), -12)
GX_MAP(gxSAMGetSampleComposition, (void* h, QString* value),
       hdGetSampleComposition(value), -13)
GX_MAP(gxSAMSetSampleComposition, (void* h, QString value),
       hdSetSampleComposition(value), -12)
GX_MAP(gxSAMGetSampleMaterial, (void* h, QString* value),
       hdGetSampleMaterial(value), -13)
GX_MAP(gxSAMSetSampleMaterial, (void* h, QString value),
       hdSetSampleMaterial(value), -12)
GX_MAP(gxSAMGetSampleDateTime, (void* h, QDateTime* value),
       hdGetSampleDateTime(value), -13)
GX_MAP(gxSAMSetSampleDateTime, (void* h, QDateTime value),
       hdSetSampleDateTime(value), -12)
GX_MAP(gxSAMGetSampleType, (void* h, int* value),
       hdGetSampleType(value), -13)
GX_MAP(gxSAMSetSampleType, (void* h, int value),
       hdSetSampleType(value), -12)
GX_MAP(gxSAMGetSampleCategory, (void* h, int* value),
       hdGetSampleCategory(value), -13)
GX_MAP(gxSAMSetSampleCategory, (void* h, int value),
       hdSetSampleCategory(value), -12)
GX_MAP(gxSAMGetSampleDensity, (void* h, double* value, double* unc),
       hdGetSampleDensity(value, unc), -13)
GX_MAP(gxSAMSetSampleDensity, (void* h, double value, double unc),
       hdSetSampleDensity(value, unc), -12)
GX_MAP(gxSAMGetSampleVolume, (void* h, double* value, double* unc, int* unit),
       hdGetSampleVolume(value, unc, unit), -13)
GX_MAP(gxSAMSetSampleVolume, (void* h, double value, double unc, int unit),
       hdSetSampleVolume(value, unc, unit), -12)
GX_MAP(gxSAMGetSampleMass, (void* h, double* value, double* unc, int* unit),
       hdGetSampleMass(value, unc, unit), -13)
GX_MAP(gxSAMSetSampleMass, (void* h, double value, double unc, int unit),
       hdSetSampleMass(value, unc, unit), -12)
GX_MAP(gxSAMGetSampleDist2Detector, (void* h, double* value),
       hdGetSampleDistanceToDetector(value), -13)
GX_MAP(gxSAMSetSampleDist2Detector, (void* h, double value),
       hdSetSampleDistanceToDetector(value), -12)

GX_MAP(gxDETGetDetectorID, (void* h, int* value),
       hdGetDetectorID(value), -13)
GX_MAP(gxDETSetDetectorID, (void* h, int value),
       hdSetDetectorID(value), -12)
GX_MAP(gxDETGetDetectorType, (void* h, int* value),
       hdGetDetectorType(value), -13)
GX_MAP(gxDETSetDetectorType, (void* h, int type, bool flag),
       hdSetDetectorType(type, flag), -12)
GX_MAP(gxDETGetDetectorName, (void* h, QString* value),
       hdGetDetectorName(value), -13)
GX_MAP(gxDETSetDetectorName, (void* h, QString value),
       hdSetDetectorName(value), -12)
GX_MAP(gxDETGetDetectorCrystalN, (void* h, char* crystal, int size),
       hdGetDetectorCrystal(crystal, size), -13)
int gxDETGetDetectorCrystal(void* h, char* crystal) {
  // Delegates to the sized variant instead of calling the member, so both share one null test and
  // one mapping: -104 for a null handle, -13 for a failure, 0 otherwise. The size handed on is
  // 0x7fffffff, or 2147483647, the largest 32-bit int, which in effect means no limit. The
  // caller's buffer must therefore hold the complete crystal text; where its length is fixed, the
  // sized variant is the one to call.
  return gxDETGetDetectorCrystalN(h, crystal, gxi::kCallerSized);
}
// In the two DetectorData functions the argument order changes on the way: callers give serial,
// model, maker, but the members take model, maker, serial. With serial S1, model M1 and maker K1,
// the member receives M1, K1, S1. These are all of one string type, so a mistaken swap would
// compile without complaint; keep getter and setter in step. The device pair reverses the usual
// codes, with -12 from gxDEVGetDevice and -13 from gxDEVSetDevice, and the detector lists also
// answer -12. gxDEVSetHandler passes its untyped pointer straight on, so its real type is not
// checked here.
GX_MAP(gxDETSetDetectorCrystal, (void* h, const char* crystal),
       hdSetDetectorCrystal(crystal), -12)
GX_MAP(gxDETGetDetectorData,
        (void* h, int* type, QString* name, QString* crystal, QString* serial, QString* model,
         QString* maker, QString* comments),
       hdGetDetectorData(type, name, crystal, model, maker, serial, comments),
        -13)
GX_MAP(gxDETSetDetectorData,
        (void* h, int type, QString name, QString crystal, QString serial, QString model,
         QString maker, QString comments),
       hdSetDetectorData(type, name, crystal, model, maker, serial, comments),
        -12)
GX_MAP(gxDETGetDetectorCertificate, (void* h, CDetector::detCert* certificate),
       hdGetDetectorCertificate(certificate), -13)
GX_MAP(gxDETSetDetectorCertificate, (void* h, CDetector::detCert certificate),
       hdSetDetectorCertificate(certificate), -12)
GX_MAP(gxDETGetListShort, (void* h, QStringList* list),
       hdGetdetectorListShort(list), -12)
GX_MAP(gxDETGetListLong, (void* h, QStringList* list),
       hdGetdetectorListLong(list), -12)
GX_MAP(gxDETSetDetectorDB, (void* h, const char* location),
       hdSetDetectorDB(location), -12)

GX_MAP(gxDEVSetHandler, (void* h, void* device),
       hdSetDeviceHandler(device), -12)
GX_MAP(gxDEVGetDevice, (void* h, stDevice* device), hdGetDevice(device), -12)
GX_MAP(gxDEVSetDevice, (void* h, stDevice device), hdSetDevice(device), -13)
GX_MAP(gxDEVLoadSettingsFromDevice, (void* h),
       hdLoadDeviceSettingsFromDevice(), -13)
GX_MAP(gxDEVGetID, (void* h, QString* value),
       hdGetDeviceID(value), -13)
GX_MAP(gxDEVSetID, (void* h, QString value),
       hdSetDeviceID(value), -12)
GX_MAP(gxDEVGetSN, (void* h, QString* value),
       hdGetDeviceSN(value), -13)
GX_MAP(gxDEVSetPath, (void* h, QString value),
       hdSetDevicePath(value), -12)
GX_MAP(gxDEVSetPresetTime, (void* h, float seconds),
       hdSetDevicePresetTime(seconds), -12)
GX_MAP(gxDEVSetPresetTimeForLuxemburg, (void* h, float seconds),
       hdSetDevicePresetTimeForLuxemburg(seconds), -12)
GX_MAP(gxDEVGetMcsTimeFromChannel, (void* h, double channel, double* time),
       hdGetDeviceMcsTimeFromChannel(channel, time), -13)
GX_MAP(gxDEVGetMcsChannelFromTime, (void* h, double time, double* channel),
       hdGetDeviceMcsChannelFromTime(time, channel), -13)
GX_MAP(gxDEVGetICR, (void* h, int* value),
       hdGetDeviceICR(value), -13)
GX_MAP(gxDEVGetResets, (void* h, int* value),
       hdGetDeviceResets(value), -13)

GX_MAP(gxINDSetYearsToKestrow, (void* h, double years),
       hdINDSetYearsToKestrow(years), -12)
