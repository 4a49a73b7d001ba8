// Measurement, sample, detector, device and waste-transfer data.
#include "gx_impl.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

GX_WAIT(gxMESGetID, (void* h, QString* value), -13)
GX_WAIT(gxMESSetID, (void* h, QString value), -12)
GX_WAIT(gxMESGetOpName, (void* h, QString* value), -13)
GX_WAIT(gxMESSetOpName, (void* h, QString value), -12)
GX_WAIT(gxMESGetComments, (void* h, QString* value), -13)
GX_WAIT(gxMESSetComments, (void* h, QString value), -12)
GX_WAIT(gxMESGetStart, (void* h, QDateTime* value), -13)
GX_WAIT(gxMESSetStart, (void* h, QDateTime value), -12)
GX_WAIT(gxMESGetStop, (void* h, QDateTime* value), -13)
GX_WAIT(gxMESSetStop, (void* h, QDateTime value), -12)
GX_WAIT(gxMESSetStartNow, (void* h), -12)
GX_WAIT(gxMESSetStopNow, (void* h), -12)
GX_WAIT(gxMESGetTags, (void* h, QStringList* tags), -13)
GX_WAIT(gxMESSetTags, (void* h, QStringList tags), -12)
GX_WAIT(gxMESAddATag, (void* h, QString tag), -600)
GX_WAIT(gxMESDelATag, (void* h, QString tag), -600)
GX_WAIT(gxMESDelAllTags, (void* h), -600)

GX_WAIT(gxSAMResetSampleData, (void* h), -12)
GX_WAIT(gxSAMGetSampleID, (void* h, QString* value), -13)
GX_WAIT(gxSAMSetSampleID, (void* h, QString value), -12)
GX_WAIT(gxSAMGetSampleOperator, (void* h, QString* value), -13)
GX_WAIT(gxSAMSetSampleOperator, (void* h, QString value), -12)
GX_WAIT(gxSAMGetSampleComposition, (void* h, QString* value), -13)
GX_WAIT(gxSAMSetSampleComposition, (void* h, QString value), -12)
GX_WAIT(gxSAMGetSampleMaterial, (void* h, QString* value), -13)
GX_WAIT(gxSAMSetSampleMaterial, (void* h, QString value), -12)
GX_WAIT(gxSAMGetSampleDateTime, (void* h, QDateTime* value), -13)
GX_WAIT(gxSAMSetSampleDateTime, (void* h, QDateTime value), -12)
GX_WAIT(gxSAMGetSampleType, (void* h, int* value), -13)
GX_WAIT(gxSAMSetSampleType, (void* h, int value), -12)
GX_WAIT(gxSAMGetSampleCategory, (void* h, int* value), -13)
GX_WAIT(gxSAMSetSampleCategory, (void* h, int value), -12)
GX_WAIT(gxSAMGetSampleDensity, (void* h, double* value, double* unc), -13)
GX_WAIT(gxSAMSetSampleDensity, (void* h, double value, double unc), -12)
GX_WAIT(gxSAMGetSampleVolume, (void* h, double* value, double* unc, int* unit), -13)
GX_WAIT(gxSAMSetSampleVolume, (void* h, double value, double unc, int unit), -12)
GX_WAIT(gxSAMGetSampleMass, (void* h, double* value, double* unc, int* unit), -13)
GX_WAIT(gxSAMSetSampleMass, (void* h, double value, double unc, int unit), -12)
GX_WAIT(gxSAMGetSampleDist2Detector, (void* h, double* value), -13)
GX_WAIT(gxSAMSetSampleDist2Detector, (void* h, double value), -12)

GX_WAIT(gxDETGetDetectorID, (void* h, int* value), -13)
GX_WAIT(gxDETSetDetectorID, (void* h, int value), -12)
GX_WAIT(gxDETGetDetectorType, (void* h, int* value), -13)
GX_WAIT(gxDETSetDetectorType, (void* h, int type, bool flag), -12)
GX_WAIT(gxDETGetDetectorName, (void* h, QString* value), -13)
GX_WAIT(gxDETSetDetectorName, (void* h, QString value), -12)
GX_WAIT(gxDETGetDetectorCrystalN, (void* h, char* crystal, int size), -13)
int gxDETGetDetectorCrystal(void* h, char* crystal) {
  return gxDETGetDetectorCrystalN(h, crystal, GX_TEXT_BUFFER_SIZE);
}
GX_WAIT(gxDETSetDetectorCrystal, (void* h, const char* crystal), -12)
GX_WAIT(gxDETGetDetectorData,
        (void* h, int* type, QString* name, QString* crystal, QString* serial, QString* model,
         QString* maker, QString* comments),
        -13)
GX_WAIT(gxDETSetDetectorData,
        (void* h, int type, QString name, QString crystal, QString serial, QString model,
         QString maker, QString comments),
        -12)
GX_WAIT(gxDETGetDetectorCertificate, (void* h, CDetector::detCert* certificate), -13)
GX_WAIT(gxDETSetDetectorCertificate, (void* h, CDetector::detCert certificate), -12)
GX_WAIT(gxDETGetListShort, (void* h, QStringList* list), -12)
GX_WAIT(gxDETGetListLong, (void* h, QStringList* list), -12)
GX_WAIT(gxDETSetDetectorDB, (void* h, const char* location), -12)

GX_WAIT(gxDEVSetHandler, (void* h, void* device), -12)
GX_MAP(gxDEVGetDevice, (void* h, stDevice* device), hdGetDevice(device), -12)
GX_MAP(gxDEVSetDevice, (void* h, stDevice device), hdSetDevice(device), -13)
GX_WAIT(gxDEVLoadSettingsFromDevice, (void* h), -13)
GX_WAIT(gxDEVGetID, (void* h, QString* value), -13)
GX_WAIT(gxDEVSetID, (void* h, QString value), -12)
GX_WAIT(gxDEVGetSN, (void* h, QString* value), -13)
GX_WAIT(gxDEVSetPath, (void* h, QString value), -12)
GX_WAIT(gxDEVSetPresetTime, (void* h, float seconds), -12)
GX_WAIT(gxDEVSetPresetTimeForLuxemburg, (void* h, float seconds), -12)
GX_WAIT(gxDEVGetMcsTimeFromChannel, (void* h, double channel, double* time), -13)
GX_WAIT(gxDEVGetMcsChannelFromTime, (void* h, double time, double* channel), -13)
GX_WAIT(gxDEVGetICR, (void* h, int* value), -13)
GX_WAIT(gxDEVGetResets, (void* h, int* value), -13)

GX_WAIT(gxINDSetYearsToKestrow, (void* h, double years), -12)
