// Small classes that describe parts of a measurement: the sample, the
// measurement itself, the pre-amplifier, the MCA and the background model.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "CMaterial.h"
#include "HarlinNow.h"

// Describes the sample by plain stored values plus a CMaterial that interprets the composition.
// The getters return false for a null pointer, and the setters return true except where the
// material refuses its text.
class CSample {
 public:
  CSample();

  bool bSetID(const QString& v) { id_ = v; return true; }
  bool bGetID(QString* out) const { return put(out, id_); }
  bool bSetOperator(const QString& v) { operator_ = v; return true; }
  bool bGetOperator(QString* out) const { return put(out, operator_); }
  bool bSetSampleCategory(int v) { category_ = v; return true; }
  bool bGetSampleCategory(int* out) const { return put(out, category_); }
  bool bSetSampleType(int v) { type_ = v; return true; }
  bool bGetSampleType(int* out) const { return put(out, type_); }
  bool bSetDateTime(const QDateTime& v) {
    date_.set(v);
    return true;
  }
  bool bGetDateTime(QDateTime* out) const { return put(out, date_.get()); }
  bool bSetMass(double v, double u) { mass_[0] = v; mass_[1] = u; return true; }
  // The second value is written only if the first pointer was valid, because && stops at the first
  // false. The volume and density getters work alike.
  bool bGetMass(double* v, double* u) const { return put(v, mass_[0]) && put(u, mass_[1]); }
  // Records the unit number only; the stored mass is not converted.
  bool bSetMassUnitReported(int v) { massUnit_ = v; return true; }
  bool bGetMassUnitReported(int* out) const { return put(out, massUnit_); }
  bool bSetVolume(double v, double u) { volume_[0] = v; volume_[1] = u; return true; }
  bool bGetVolume(double* v, double* u) const { return put(v, volume_[0]) && put(u, volume_[1]); }
  bool bSetVolumeUnitReported(int v) { volumeUnit_ = v; return true; }
  bool bGetVolumeUnitReported(int* out) const { return put(out, volumeUnit_); }
  bool bSetSourceDensity(double v, double u) { density_[0] = v; density_[1] = u; return true; }
  bool bGetSourceDensity(double* v, double* u) const { return put(v, density_[0]) && put(u, density_[1]); }
  bool bSetDistanceToDetector(double v) { distance_ = v; return true; }
  bool bGetDistanceToDetector(double* out) const { return put(out, distance_); }
  // Sets the material's name and leaves its composition alone; the two are independent.
  bool bSetSampleMaterial(const QString& v) { return material_.setName(v); }
  bool bGetSampleMaterial(QString* out) const { return put(out, material_.getName()); }
  // False means the text could not be decoded, and the composition set before is still in force.
  bool bSetSampleComposition(const QString& v) { return material_.setComposition(v); }
  // Gives back the normalised text, not the input: after setting "H2O" it reads "H2O 100%".
  bool bGetSampleComposition(QString* out) const { return put(out, material_.getComposition()); }
  const CMaterial& material() const { return material_; }

 private:
  // A null out-pointer has nowhere to take the value: refused.
  template <class T, class U>
  static bool put(T* out, const U& v) {
    if (!out) return false;
    *out = v;
    return true;
  }

  QString id_;
  QString operator_;
  int category_ = 0;
  int type_ = 0;
  // Today's midnight until set.
  harlin::MidnightOfMaking date_;
  double mass_[2] = {0.0, 0.0};
  int massUnit_ = 0;
  double volume_[2] = {0.0, 0.0};
  int volumeUnit_ = 0;
  double density_[2] = {0.0, 0.0};
  double distance_ = 0.0;
  CMaterial material_;
};

// A measurement's identity, dates, comments and tags as open members. Code that appends to tags
// directly bypasses the case-insensitive duplicate check of addATag.
class CMeasurement {
 public:
  CMeasurement();

  bool addATag(const QString& tag);
  bool addTags(const QStringList& tags);
  bool deleteATag(const QString& tag);
  void deleteAllTags() { tags.clear(); }
  void getAllTags(QStringList* out) const {
    if (out) *out = tags;
  }

  QString id;
  QString operatorName;
  // Must stay declared ahead of stopDate: members are initialised in this order, and the
  // constructor copies startDate into stopDate.
  QDateTime startDate;
  QDateTime stopDate;
  QString comments;
  QStringList tags;
};

// Four text fields set from UTF-8 C strings. The setters share take, so they return false and keep
// the old text for null or empty input.
class CPreAmp {
 public:
  bool bSetPreampName(const char* text) { return take(text, &name_); }
  bool bSetPreampModel(const char* text) { return take(text, &model_); }
  bool bSetPreampSN(const char* text) { return take(text, &serial_); }
  bool bSetPreampProducer(const char* text) { return take(text, &producer_); }
  QString name() const { return name_; }
  QString model() const { return model_; }
  QString serialNumber() const { return serial_; }
  QString producer() const { return producer_; }

 private:
  static bool take(const char* text, QString* member);

  QString name_;
  QString model_;
  QString serial_;
  QString producer_;
};

class CMca {
 public:
  CMca() {}
};

// Settings for the background calculation together with a stored background spectrum and its
// times. The checked setters leave the old value in place when they return false, so the method
// numbers stay within the accepted sets.
class CModel {
 public:
  // Upper limit for the stored spectrum; SetBackSpectrum cuts anything longer.
  static constexpr int kCapacity = 32768;

  CModel();

  bool setBackType(int v);
  int getBackType() const { return backType_; }
  bool setBackNoAveChannels(int v);
  int getBackNoAveChannels() const { return aveChannels_; }
  bool setBackCalcMethod(int v);
  int getBackCalcMethod() const { return calcMethod_; }
  bool setSingletBackMethod(int v);
  int getSingletBackMethod() const { return singletMethod_; }
  bool setMultipletBackMethod(int v);
  int getMultipletBackMethod() const { return multipletMethod_; }

  // Stores the name and both times without opening the file; the counts have to be given through
  // SetBackSpectrum.
  bool setBackFile(const QString& file, double live, double real);
  bool getBackFile(QString* file, double* live, double* real) const;
  int SetBackSpectrum(const uint32_t* counts, int n);
  int GetBackSpectrum(uint32_t* out, int n, int* copied) const;
  // Writes the same member as setBackFile, so whichever is called last decides the live time; the
  // real time is shared likewise.
  int SetBackLivetime(double t) { backLive_ = t; return 0; }
  int GetBackLivetime(double* t) const;
  int SetBackRealtime(double t) { backReal_ = t; return 0; }
  int GetBackRealtime(double* t) const;
  int GetNoOfBackChannels(int* n) const;

  // The factor is stored even when it is zero; the result only reports whether it is nonzero.
  bool setPOfactor(double f) { poFactor_ = f; return f != 0.0; }
  double getPOfactor() const { return poFactor_; }
  void setPOfactorFlag(bool inFwhm) { poInFwhm_ = inFwhm; }
  bool isPOfactorInFwhm() const { return poInFwhm_; }
  int getPOchannels() const { return 1; }

 private:
  int backType_ = 0;
  // This default and the three method numbers below satisfy their own setters' checks; a changed
  // default should do so too.
  int aveChannels_ = 3;
  int calcMethod_ = 3;
  int singletMethod_ = 2;
  int multipletMethod_ = 2;
  QString backFile_;
  // Empty until SetBackSpectrum is called, while backChannels_ already starts at 1024.
  // GetBackSpectrum bridges the gap with zeros, so its bound must come from both.
  std::vector<uint32_t> backSpectrum_;
  int backChannels_ = 1024;
  double backLive_ = 0.0;
  double backReal_ = 0.0;
  bool poInFwhm_ = false;
  double poFactor_ = 1.0;
};
