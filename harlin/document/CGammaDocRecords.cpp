/*
 * Gives access to the document's measurement, sample and detector records through calls that
 * return 0 on success and a negative code otherwise. Values pass straight on to m_measurement,
 * m_sample and m_detector, and an exception caught on the way becomes a code too. Two calls reach
 * further: the start-now call also informs a bound device, and a change of detector type updates
 * the energy and FWHM calibrations. The stop-now call builds on the stored start date, so the
 * start has to be set first.
 */
#include "CGammaDoc.h"
#include "VelotraImportPath.h"
#include "CSpectrum.h"
#include "HarlinText.h"
#include "jcal.h"

// ---- Measurement ----

int CGammaDoc::hdMeasGetID(QString* v) const {
  // In these getters -102 means that the caller gave no place for the result; the record is not
  // read in that case.
  if (!v) return -102;
  *v = m_measurement.id;
  return 0;
}
int CGammaDoc::hdMeasSetID(const QString& v) {
  m_measurement.id = v;
  return 0;
}
int CGammaDoc::hdMeasGetOpName(QString* v) const {
  if (!v) return -102;
  *v = m_measurement.operatorName;
  return 0;
}
int CGammaDoc::hdMeasSetOpName(const QString& v) {
  m_measurement.operatorName = v;
  return 0;
}
int CGammaDoc::hdMeasGetStartDate(QDateTime* v) const {
  if (!v) return -102;
  *v = m_measurement.startDate;
  return 0;
}
VELOTRA_IMPORT_PATH int CGammaDoc::hdMeasSetStartDate(const QDateTime& v) {
  m_measurement.startDate = v;
  return 0;
}
int CGammaDoc::hdMeasGetStopDate(QDateTime* v) const {
  if (!v) return -102;
  *v = m_measurement.stopDate;
  return 0;
}
VELOTRA_IMPORT_PATH int CGammaDoc::hdMeasSetStopDate(const QDateTime& v) {
  m_measurement.stopDate = v;
  return 0;
}
int CGammaDoc::hdMeasGetComments(QString* v) const {
  if (!v) return -102;
  *v = m_measurement.comments;
  return 0;
}
VELOTRA_IMPORT_PATH int CGammaDoc::hdMeasSetComments(const QString& v) {
  m_measurement.comments = v;
  return 0;
}
int CGammaDoc::hdMeasGetTags(QStringList* v) const {
  try {
    m_measurement.getAllTags(v);
  } catch (...) {
    return -13;
  }
  return 0;
}
// A tag that addATag turns down gives -600, while an exception gives -12, so the caller can tell
// the two apart. In hdMeasDelATag both cases give -600.
int CGammaDoc::hdMeasAddATag(const QString& tag) {
  try {
    return m_measurement.addATag(tag) ? 0 : -600;
  } catch (...) {
    return -12;
  }
}
int CGammaDoc::hdMeasDelATag(const QString& tag) {
  try {
    return m_measurement.deleteATag(tag) ? 0 : -600;
  } catch (...) {
    return -600;
  }
}
int CGammaDoc::hdMeasClearTags() {
  try {
    m_measurement.deleteAllTags();
  } catch (...) {
    return -600;
  }
  return 0;
}
int CGammaDoc::hdMeasSetTags(const QStringList& tags) {
  try {
    m_measurement.addTags(tags);
  } catch (...) {
    return -12;
  }
  return 0;
}

// The clock is read once, so that the document and the device receive the same moment. The device
// is told only after the document has taken the date.
int CGammaDoc::hdMeasSetStartDateNow() {
  try {
    const QDateTime now = QDateTime::currentDateTime();
    const int rc = hdMeasSetStartDate(now);
    // A bound device keeps its own copy of the start; its answer does not
    // change the document's result.
    if (rc == 0 && m_deviceHandle) (void)sendStartDateToDevice(now);
    return rc;
  } catch (...) {
    return -12;
  }
}

// The stop date is not read from the clock but derived as start plus elapsed real time. The cast
// drops the fraction because addSecs counts whole seconds: a start at 10:00:00 with 90.7 s of real
// time stops at 10:01:30. A negative real time gives -12 and leaves the stop date as it was.
int CGammaDoc::hdMeasSetStopDateNow() {
  if (!m_spectrum) return -101;
  try {
    double live = 0, real = 0;
    hdGetElapsedTimes(&live, &real);
    if (real < 0) return -12;
    return hdMeasSetStopDate(m_measurement.startDate.addSecs(static_cast<qint64>(real)));
  } catch (...) {
    return -12;
  }
}

// ---- Sample ----

int CGammaDoc::hdSetSampleReset() {
  // Assigning a fresh CSample replaces the whole record at once, so a field added to CSample later
  // is reset here without further code.
  try {
    m_sample = CSample();
  } catch (...) {
    return -20;
  }
  return 0;
}

// Each use writes one getter and one setter for a text of the sample: -102 for a null pointer, -21
// when the getter is refused, -20 when the setter is refused or throws. Keep // comments out of
// the body, since the backslash would join the next line to the comment and remove it from the
// code.
#define SAMPLE_TEXT(Get, Set, BGet, BSet)                    \
  int CGammaDoc::Get(QString* v) const {                     \
    if (!v) return -102;                                     \
    return m_sample.BGet(v) ? 0 : -21;                       \
  }                                                          \
  VELOTRA_IMPORT_PATH int CGammaDoc::Set(const QString& v) { \
    try {                                                    \
      return m_sample.BSet(v) ? 0 : -20;                     \
    } catch (...) {                                          \
      return -20;                                            \
    }                                                        \
  }
SAMPLE_TEXT(hdGetSampleID, hdSetSampleID, bGetID, bSetID)
SAMPLE_TEXT(hdGetSampleOperator, hdSetSampleOperator, bGetOperator, bSetOperator)
SAMPLE_TEXT(hdGetSampleComposition, hdSetSampleComposition, bGetSampleComposition, bSetSampleComposition)
SAMPLE_TEXT(hdGetSampleMaterial, hdSetSampleMaterial, bGetSampleMaterial, bSetSampleMaterial)
#undef SAMPLE_TEXT

int CGammaDoc::hdGetSampleDateTime(QDateTime* v) const {
  if (!v) return -102;
  return m_sample.bGetDateTime(v) ? 0 : -21;
}
int CGammaDoc::hdSetSampleDateTime(const QDateTime& v) { return m_sample.bSetDateTime(v) ? 0 : -20; }
// A null pointer asks for nothing here and still gives 0, unlike the date getter above, which
// answers -102. The category getter follows the same rule.
int CGammaDoc::hdGetSampleType(int* v) const {
  if (v) m_sample.bGetSampleType(v);
  return 0;
}
int CGammaDoc::hdSetSampleType(int v) { return m_sample.bSetSampleType(v) ? 0 : -20; }
int CGammaDoc::hdGetSampleCategory(int* v) const {
  if (v) m_sample.bGetSampleCategory(v);
  return 0;
}
int CGammaDoc::hdSetSampleCategory(int v) { return m_sample.bSetSampleCategory(v) ? 0 : -20; }
int CGammaDoc::hdGetSampleDensity(double* v, double* u) const {
  if (!v || !u) return -102;
  return m_sample.bGetSourceDensity(v, u) ? 0 : -21;
}
int CGammaDoc::hdSetSampleDensity(double v, double u) { return m_sample.bSetSourceDensity(v, u) ? 0 : -20; }
// Only unit is optional. It is read after v and u were obtained, so a result of -21 leaves the
// caller's unit untouched.
int CGammaDoc::hdGetSampleVolume(double* v, double* u, int* unit) const {
  if (!v || !u) return -102;
  if (!m_sample.bGetVolume(v, u)) return -21;
  if (unit) m_sample.bGetVolumeUnitReported(unit);
  return 0;
}
// No conversion takes place: v and u go on as given, and the unit is recorded beside them as the
// reported one. The unit is tried only after the values were accepted, and 0 means that both were.
// The mass setter works alike.
int CGammaDoc::hdSetSampleVolume(double v, double u, int unit) {
  if (!m_sample.bSetVolume(v, u)) return -20;
  return m_sample.bSetVolumeUnitReported(unit) ? 0 : -20;
}
int CGammaDoc::hdGetSampleMass(double* v, double* u, int* unit) const {
  if (!v || !u) return -102;
  if (!m_sample.bGetMass(v, u)) return -21;
  if (unit) m_sample.bGetMassUnitReported(unit);
  return 0;
}
int CGammaDoc::hdSetSampleMass(double v, double u, int unit) {
  if (!m_sample.bSetMass(v, u)) return -20;
  return m_sample.bSetMassUnitReported(unit) ? 0 : -20;
}
int CGammaDoc::hdGetSampleDistanceToDetector(double* v) const {
  if (!v) return -102;
  return m_sample.bGetDistanceToDetector(v) ? 0 : -21;
}
int CGammaDoc::hdSetSampleDistanceToDetector(double v) { return m_sample.bSetDistanceToDetector(v) ? 0 : -20; }

// ---- Detector ----

int CGammaDoc::hdGetDetectorID(int* v) const {
  if (v) *v = m_detector.getDetID();
  return 0;
}
int CGammaDoc::hdSetDetectorID(int v) {
  m_detector.setDetID(v);
  return 0;
}
int CGammaDoc::hdGetDetectorType(int* v) const {
  if (!v) return -102;
  *v = m_detector.getDetType();
  return 0;
}
// Three objects follow a new type: the energy calibration, the FWHM calibration and the detector
// record. The record comes last, so an exception from the calibration calls leaves the old type in
// m_detector.
int CGammaDoc::hdSetDetectorType(int type, bool reset) {
  try {
    // A calibration the document holds (read from a file, fitted or typed in)
    // belongs to the spectrum, not to the detector type: the reset gives the
    // new type's defaults only to a document without one.
    JCALenUpdateDetectorType(m_enCal, type, reset && !m_enCalibrated);
    JCALfwhmUpdateDetectorType(m_fwhmCal, type);
    // Without a FWHM calibration the search and the regions take their widths
    // from the detector type, so the default model follows it.
    if (m_fwhmCal && !m_fwhmCalibrated)
      JCALfwhmSetCalCoeff(m_fwhmCal, m_fwhmCal->defaultCoeff[0], 0.0, m_fwhmCal->defaultCoeff[2], 0.0,
                          m_fwhmCal->defaultCoeff[1], 0.0);
    m_detector.setDetType(type);
  } catch (...) {
    return -20;
  }
  return 0;
}
int CGammaDoc::hdGetDetectorName(QString* v) const {
  if (v) *v = m_detector.getDetName();
  return 0;
}
VELOTRA_IMPORT_PATH int CGammaDoc::hdSetDetectorName(const QString& v) {
  m_detector.setDetName(v);
  return 0;
}

// The caller must provide room for at least capacity characters at out, as that number is the only
// bound handed to harlinCopyText.
int CGammaDoc::hdGetDetectorCrystal(char* out, int capacity) const {
  if (!out || capacity <= 0) return -102;
  try {
    harlinCopyText(m_detector.getCrystal(), out, capacity);
  } catch (...) {
    return -21;
  }
  return 0;
}

// Null means no change and counts as success. Other text is decoded as UTF-8.
VELOTRA_IMPORT_PATH int CGammaDoc::hdSetDetectorCrystal(const char* text) {
  if (!text) return 0;
  try {
    m_detector.setCrystal(QString::fromUtf8(text));
  } catch (...) {
    return -20;
  }
  return 0;
}

// The path is decoded with the system's local 8-bit encoding, not as UTF-8 like the crystal text,
// so a path with accented letters must arrive in that encoding.
int CGammaDoc::hdSetDetectorDB(const char* path) {
  if (!path) return -102;
  try {
    m_detector.setDetectorLibLocation(QString::fromLocal8Bit(path));
  } catch (...) {
    return -999;
  }
  return 0;
}

// The caller may ask for any subset of the fields by passing null for the rest; -102 is returned
// only if all seven are null. Outputs are filled in order, so after -21 the earlier ones may
// already hold new values.
int CGammaDoc::hdGetDetectorData(int* type, QString* name, QString* crystal, QString* model,
                                 QString* manufacturer, QString* serial, QString* comments) const {
  if (!type && !name && !crystal && !model && !manufacturer && !serial && !comments) return -102;
  try {
    if (type) *type = m_detector.getDetType();
    if (name) *name = m_detector.getDetName();
    if (crystal) *crystal = m_detector.getCrystal();
    if (model) *model = m_detector.getModel();
    if (manufacturer) *manufacturer = m_detector.getManufacturer();
    if (serial) *serial = m_detector.getSerialNumber();
    if (comments) *comments = m_detector.getComments();
  } catch (...) {
    return -21;
  }
  return 0;
}

// The type goes first, and its failure ends the call before a text is touched. Passing false for
// reset keeps the energy calibration from being asked to take the new type's defaults.
int CGammaDoc::hdSetDetectorData(int type, const QString& name, const QString& crystal, const QString& model,
                                 const QString& manufacturer, const QString& serial, const QString& comments) {
  try {
    const int status = hdSetDetectorType(type, false);
    if (status != 0) return status;
    m_detector.setDetName(name);
    // An empty crystal text keeps the present crystal, whereas the other texts are replaced even
    // by empty ones.
    if (!crystal.isEmpty()) m_detector.setCrystal(crystal);
    m_detector.setModel(model);
    m_detector.setManufacturer(manufacturer);
    m_detector.setSerialNumber(serial);
    m_detector.setComments(comments);
  } catch (...) {
    return -20;
  }
  return 0;
}

int CGammaDoc::hdGetDetectorCertificate(CDetector::detCert* out) const {
  if (!out) return -102;
  *out = m_detector.getCertificate();
  return 0;
}

int CGammaDoc::hdSetDetectorCertificate(const CDetector::detCert& in) {
  m_detector.setCertificate(in);
  return 0;
}

// Without a list to fill there is no work to do, and that counts as success. The long form treats
// null the same way.
int CGammaDoc::hdGetdetectorListShort(QStringList* list) const {
  if (!list) return 0;
  try {
    *list = m_detector.getAvailabledetectorsShort();
  } catch (...) {
    return -20;
  }
  return 0;
}

int CGammaDoc::hdGetdetectorListLong(QStringList* list) const {
  if (!list) return 0;
  try {
    *list = m_detector.getAvailabledetectorsLong();
  } catch (...) {
    return -20;
  }
  return 0;
}
