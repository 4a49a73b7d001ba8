// One radiation line as the document keeps it: a copy of a nuclear-data line
// with the document's own marks, correction factors and label.
#pragma once

#include <QString>
#include <cstdint>

#include "HarlinExport.h"
#include "HarlinRecords.h"

// Keeps a radiation line together with data of its decay and nuclide, so that they can be read
// without going back to the library. updateFromTessik fills it by key; the simple getters and
// setters work straight on the public fields and check no ranges. A setter changes its own field
// alone: after a new energy, z or at the label stays as it was until bSetLabel or another fill
// replaces it.
class HARLIN_EXPORT cLibRadiation {
 public:
  cLibRadiation() = default;
  // A failed fill leaves a partly filled line; callers that care use
  // updateFromTessik themselves.
  cLibRadiation(void* library, int radiationKey);
  cLibRadiation(const cLibRadiation&) = default;
  cLibRadiation& operator=(const cLibRadiation&) = default;
  ~cLibRadiation() = default;

  bool updateFromTessik(void* library, int radiationKey);

  bool bGetKey(int* v) const { return put(v, key); }
  bool bSetKey(int v) { key = v; return true; }
  bool bGetType(int* v) const { return put(v, type); }
  bool bSetType(int v) { type = v; return true; }
  bool bGetIsKeyLine(bool* v) const { return put(v, isKeyLine); }
  bool bSetIsKeyLine(bool v) { isKeyLine = v; return true; }
  bool bGetIsAnalytical(bool* v) const { return put(v, isAnalytical); }
  bool bSetIsAnalytical(bool v) { isAnalytical = v; return true; }
  bool bGetIsWeightLine(bool* v) const { return put(v, isWeightLine); }
  bool bSetIsWeightLine(bool v) { isWeightLine = v; return true; }
  bool bGetEnergy(stDataHolder* v) const { return put(v, energy); }
  bool bSetEnergy(stDataHolder v) { energy = v; return true; }
  bool bGetIntensity(stDataHolder* v) const { return put(v, intensity); }
  bool bSetIntensity(stDataHolder v) { intensity = v; return true; }
  bool bGetDose(stDataHolder* v) const { return put(v, dose); }
  bool bSetDose(stDataHolder v) { dose = v; return true; }
  // Returns 0 (not a bool): callers treat any other value as a failure.
  int bGetLabel(QString* v) const { if (v) *v = label; return 0; }
  bool bSetLabel(const QString& v) { label = v; return true; }
  bool bGetDecayMode(int* v) const { return put(v, decayMode); }
  bool bSetDecayMode(int v) { decayMode = v; return true; }
  bool bGetDecayProdZ(int* v) const { return put(v, decayProdZ); }
  bool bSetDecayProdZ(int v) { decayProdZ = v; return true; }
  bool bGetDecayProdAt(int* v) const { return put(v, decayProdAt); }
  bool bSetDecayProdAt(int v) { decayProdAt = v; return true; }
  bool bGetHLinSec(stDataHolder* v) const { return put(v, hlInSec); }
  bool bSetHLinSec(stDataHolder v) { hlInSec = v; return true; }
  bool bGetPublishHL(QString* v) const { return put(v, publishHL); }
  bool bSetPublishHL(const QString& v) { publishHL = v; return true; }
  // Value, uncertainty and unit name read from the published half-life text.
  bool bGetPublishHL(double* value, double* uncertainty, QString* unit);
  bool bGetDecayBranch(double* v) const { return put(v, decayBranch); }
  bool bSetDecayBranch(double v) { decayBranch = v; return true; }
  bool bGetZ(int* v) const { return put(v, z); }
  bool bSetZ(int v) { z = v; return true; }
  bool bGetAt(int* v) const { return put(v, at); }
  bool bSetAt(int v) { at = v; return true; }
  bool bGetAbundance(stDataHolder* v) const { return put(v, abundance); }
  // A null pointer keeps the stored abundance and still counts as success; bSetMassExc does the
  // same.
  bool bSetAbundance(const stDataHolder* v) { if (v) abundance = *v; return true; }
  bool bGetMassExc(stDataHolder* v) const { return put(v, massExc); }
  bool bSetMassExc(const stDataHolder* v) { if (v) massExc = *v; return true; }
  bool bGetCorrFactors(double* selfAbsorption, double* tcs) const;
  bool bSetCorrFactors(double selfAbsorption, double tcs) {
    corrSelfAbs = selfAbsorption;
    corrTcs = tcs;
    return true;
  }

  int32_t key = 0;
  int32_t type = 0;
  bool isKeyLine = false;
  bool isAnalytical = false;
  bool isWeightLine = false;
  stDataHolder energy;
  stDataHolder intensity;
  stDataHolder dose;
  QString label;
  int32_t decayMode = 0;
  int32_t decayProdZ = 0;
  int32_t decayProdAt = 0;
  // The half-life in seconds, while publishHL is its text. A fill takes both from one decay read,
  // but each setter changes one without the other, so a caller that edits the half-life has to
  // keep them in step.
  stDataHolder hlInSec;
  QString publishHL;
  double decayBranch = 0.0;
  int32_t z = 0;
  // The mass number: the label prints it after the symbol, and at minus z is the neutron number
  // that goes into the nuclide key.
  int32_t at = 0;
  stDataHolder abundance;
  stDataHolder massExc;
  // A fill leaves both factors, the dose and the analytical and weight marks as they are, so a
  // caller that reuses an object for another key must set them itself.
  double corrSelfAbs = 1.0;
  double corrTcs = 1.0;

 private:
  // Shared by the simple getters. A null target is skipped and the result is still true, so true
  // does not show that a value was written.
  template <class T>
  static bool put(T* out, const T& v) {
    if (out) *out = v;
    return true;
  }
};
