/*
 * Holds a document's procedure, QA and certificate records, each paired with a presence flag that
 * its setter raises. Results leave through pointer arguments, while int returns carry 0 for
 * success or a negative code. Certificate lines depend on an order of calls: hdCertSetData must
 * raise the flag before hdCertAddLine or hdCertGetLine will work. Both of those decay-correct a
 * line's activity to the measurement start through hdCertGetTimeElapsed.
 */
#include "CGammaDoc.h"
#include "HarlinText.h"

int CGammaDoc::hdProcIsProcedure(bool* present) const {
  if (present) *present = m_procedurePresent;
  return 0;
}

int CGammaDoc::hdProcSetData(const stProcedureData& data) {
  m_procedure = data;
  m_procedurePresent = true;
  return 0;
}

int CGammaDoc::hdProcGetData(stProcedureData* data) const {
  if (!m_procedurePresent || !data) return -71;
  *data = m_procedure;
  return 0;
}

int CGammaDoc::hdProcClearData() {
  try {
    m_procedure = stProcedureData();
    m_procedurePresent = false;
  } catch (...) {
    return -20;
  }
  return 0;
}

int CGammaDoc::hdQAQCIsQA(bool* present) const {
  if (present) *present = m_qaPresent;
  return 0;
}

int CGammaDoc::hdQAQCSetData(const stQAQC& data) {
  m_qaqc = data;
  m_qaPresent = true;
  return 0;
}

int CGammaDoc::hdQAQCGetData(stQAQC* data) const {
  if (!m_qaPresent || !data) return -21;
  *data = m_qaqc;
  return 0;
}

int CGammaDoc::hdCertIsCertificate(bool* present) const {
  if (present) *present = m_certificatePresent;
  return 0;
}

// Null strings are stored as empty text. Certificate lines already held are left alone, so only
// the header fields change.
int CGammaDoc::hdCertSetData(const char* id, const char* name, const char* comments, const char* date) {
  try {
    m_certificatePresent = true;
    m_certificate.id = QString::fromUtf8(id ? id : "");
    m_certificate.name = QString::fromUtf8(name ? name : "");
    m_certificate.comments = QString::fromUtf8(comments ? comments : "");
    m_certificate.referenceDate = QDateTime::fromString(QString::fromUtf8(date ? date : "").trimmed(), Qt::ISODate);
  } catch (...) {
    return -20;
  }
  return 0;
}

int CGammaDoc::hdCertGetData(char* id, char* name, char* comments, char* date, int capacity) const {
  if (!m_certificatePresent) return -71;
  // Any subset of the buffers may be requested, but at least one must be given.
  if (!id && !name && !comments && !date) return -102;
  try {
    harlinCopyText(m_certificate.id, id, capacity);
    harlinCopyText(m_certificate.name, name, capacity);
    harlinCopyText(m_certificate.comments, comments, capacity);
    harlinCopyText(m_certificate.referenceDate.toString(Qt::ISODate), date, capacity);
  } catch (...) {
    return -21;
  }
  return 0;
}

int CGammaDoc::hdCertGetID(QString* id) const {
  if (!m_certificatePresent) return -71;
  if (!id) return -102;
  *id = m_certificate.id;
  return 0;
}

// Does not consult the presence flag, so success here does not mean a certificate is set.
int CGammaDoc::hdCertGetNoOfLines(int* count) const {
  if (count) *count = static_cast<int>(m_certificate.lines.size());
  return 0;
}

int CGammaDoc::hdCertRemoveAllLines() {
  m_certificate.lines.clear();
  return 0;
}

int CGammaDoc::hdCertRemove() {
  try {
    m_certificate.clear();
    m_certificatePresent = false;
  } catch (...) {
    return -70;
  }
  return 0;
}

// Returns seconds from the reference date to the measurement start: 10:00:00 to 10:00:30 gives
// 30000 ms, so 30.0. An invalid date or a start before the reference gives 0.0, which callers take
// as "no correction".
double CGammaDoc::hdCertGetTimeElapsed(const QDateTime& reference) const {
  if (!reference.isValid() || !m_measurement.startDate.isValid()) return 0.0;
  const double t = static_cast<double>(reference.msecsTo(m_measurement.startDate)) / 1000.0;
  return t > 0.0 ? t : 0.0;
}

int CGammaDoc::hdCertAddLine(const stCertificateLine& line) {
  if (!m_certificatePresent) return -70;
  try {
    stCertificateLine corrected = line;
    const double t = hdCertGetTimeElapsed(line.referenceDate);
    if (t > 0.0) corrected.activityAtMeasurement = CCertificate::calcActivityDecay(line.activity, line.halfLife, t);
    m_certificate.setLine(corrected);
  } catch (...) {
    return -20;
  }
  return 0;
}

int CGammaDoc::hdCertGetLine(int index, stCertificateLine* line) const {
  if (!m_certificatePresent || index < 0 || index >= static_cast<int>(m_certificate.lines.size())) return -70;
  if (!line) return -102;
  // Work on a copy so the stored line keeps its values. Decay is recomputed on each read because
  // the measurement start may have changed since the line was added; when t is 0.0 the stored
  // activityAtMeasurement is returned as it stands.
  stCertificateLine copy = m_certificate.lines[static_cast<size_t>(index)];
  const double t = hdCertGetTimeElapsed(copy.referenceDate);
  if (t > 0.0) copy.activityAtMeasurement = CCertificate::calcActivityDecay(copy.activity, copy.halfLife, t);
  *line = copy;
  return 0;
}
