/*
 * Holds the out-of-line parts of the measurement classes: tag handling, the pre-amplifier's text
 * fields and the background model. The model's setters check their value first and store it only
 * if it is in range, returning false otherwise. Its background spectrum is copied in and out, with
 * the channel count kept apart from the stored counts.
 */
#include "CMeasurementParts.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "HarlinNow.h"
#include "VelotraImportPath.h"

VELOTRA_IMPORT_PATH CSample::CSample() = default;

// Copying startDate gives both dates the very same instant; a second call for the time could
// differ.
VELOTRA_IMPORT_PATH CMeasurement::CMeasurement() : startDate(harlin::localNow()), stopDate(startDate) {}

// Tags are compared without regard to case: adding "Soil" to a list with "soil" changes nothing
// but still returns true.
bool CMeasurement::addATag(const QString& tag) {
  try {
    if (!tags.contains(tag, Qt::CaseInsensitive)) tags.append(tag);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool CMeasurement::addTags(const QStringList& more) {
  try {
    if (tags.isEmpty()) {
      tags = more;
      return true;
    }
    for (const QString& t : more)
      if (!tags.contains(t, Qt::CaseInsensitive)) tags.append(t);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool CMeasurement::deleteATag(const QString& tag) {
  if (tags.isEmpty()) return false;
  try {
    // Backwards, because removeAt shifts the later entries down and a forward loop would step over
    // the next one.
    for (int i = tags.size() - 1; i >= 0; --i)
      if (tags[i].compare(tag, Qt::CaseInsensitive) == 0) tags.removeAt(i);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool CPreAmp::take(const char* text, QString* member) {
  // Null or empty text is refused and the member keeps its value, so a field cannot be cleared
  // this way.
  if (!text || !*text) return false;
  *member = QString::fromUtf8(text);
  return true;
}

// The background spectrum holds what was set; channels beyond read 0.
VELOTRA_IMPORT_PATH CModel::CModel() = default;

bool CModel::setBackType(int v) {
  if (v != 0 && v != 1) return false;
  backType_ = v;
  return true;
}

bool CModel::setBackNoAveChannels(int v) {
  if (v <= 0) return false;
  aveChannels_ = v;
  return true;
}

bool CModel::setBackCalcMethod(int v) {
  // Accepts 8 as well, which the singlet and multiplet setters below refuse.
  if (!((v >= 1 && v <= 8) || v == 11)) return false;
  calcMethod_ = v;
  return true;
}

bool CModel::setSingletBackMethod(int v) {
  if (!((v >= 1 && v <= 7) || v == 11)) return false;
  singletMethod_ = v;
  return true;
}

bool CModel::setMultipletBackMethod(int v) {
  if (!((v >= 1 && v <= 7) || v == 11)) return false;
  multipletMethod_ = v;
  return true;
}

bool CModel::setBackFile(const QString& file, double live, double real) {
  backFile_ = file;
  backLive_ = live;
  backReal_ = real;
  return true;
}

bool CModel::getBackFile(QString* file, double* live, double* real) const {
  if (file) *file = backFile_;
  if (live) *live = backLive_;
  if (real) *real = backReal_;
  return true;
}

int CModel::SetBackSpectrum(const uint32_t* counts, int n) {
  if (!counts) return -101;
  // Longer input is cut, not refused: 40000 counts are stored as the first 32768, and a negative n
  // stores none.
  n = std::clamp(n, 0, kCapacity);
  backSpectrum_.assign(counts, counts + n);
  backChannels_ = n;
  return 0;
}

int CModel::GetBackSpectrum(uint32_t* out, int n, int* copied) const {
  // The result is limited by both the caller's n and the channel count. On a new model, asking for
  // 2000 gives 1024 zeros and copied = 1024, as no counts are stored yet.
  const int m = std::max(0, std::min(n, backChannels_));
  if (out) {
    const int held = std::min(m, static_cast<int>(backSpectrum_.size()));
    std::copy(backSpectrum_.begin(), backSpectrum_.begin() + held, out);
    std::fill(out + held, out + m, 0u);
  }
  if (copied) *copied = m;
  return 0;
}

int CModel::GetBackLivetime(double* t) const {
  if (t) *t = backLive_;
  return 0;
}

int CModel::GetBackRealtime(double* t) const {
  if (t) *t = backReal_;
  return 0;
}

int CModel::GetNoOfBackChannels(int* n) const {
  if (n) *n = backChannels_;
  return 0;
}
