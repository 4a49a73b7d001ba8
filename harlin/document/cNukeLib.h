// Thin wrapper around one nuclear-data library handle: opening, saving with
// a new version, search tags, key-line marks, code texts and the queries
// that hand library lines out as records. It never owns the library.
#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <vector>

#include "HarlinAdminRecords.h"
#include "HarlinExport.h"
#include "HarlinRecords.h"

enum etimeConv : int {
  etNanoSec = 0,
  etMicroSec = 1,
  etMilliSec = 2,
  etSec = 3,
  etMin = 4,
  etHour = 5,
  etDay = 6,
  etWeek = 7,
  etYear = 8,
};

struct stALibRadiation {
  int32_t spare1 = 0;
  int32_t type = 0;
  stDataHolder energy;
  stDataHolder intensity;
  bool isKeyLine = false;
  bool spare2 = false;
  stDataHolder dose;
  int32_t radKey = 0;
  int32_t spare3 = 0;
  int32_t nucKey = 0;
  int32_t z = 0;
  int32_t at = 0;
  stDataHolder abundance;
  stDataHolder massExc;
  int32_t decayKey = 0;
  int32_t decayMode = 0;
  int32_t decayProdZ = 0;
  int32_t decayProdAt = 0;
  stDataHolder hlInSec;
  QString hlText;
  double decayBranch = 0.0;
};

struct stAIsotope {
  bool spare1 = true;
  bool spare2 = false;
  bool spare3 = false;
  int32_t nucKey = 0;
  int32_t spare4 = 0;
  int32_t spare5 = 0;
  int32_t z = 0;
  int32_t at = 0;
  int32_t n = 0;
  stDataHolder abundance;
  stDataHolder massExc;
  std::vector<stADecay> decays;
  QString spare6;
};

class HARLIN_EXPORT cNukeLib {
 public:
  static constexpr int kTagNameMax = 32;
  static constexpr int kTagDescrMax = 256;
  static constexpr int kRadiationTagsMax = 254;
  static constexpr int kTagSearchMax = 512;

  cNukeLib() = default;
  ~cNukeLib() = default;

  void* getNukeLibHandler() const { return library_; }
  void* setNukeLibHandler(void* handle);
  // False with the reason in loadError(): a missing file, one the nuclear
  // data library cannot read, or one whose numbers an analysis cannot use
  // (naming the nuclide, the field and its value).
  bool openNukeLib(const QString& path);
  const QString& loadError() const { return loadError_; }
  bool closeNukeLib();

  int saveNucLibFile();

  // Search tags. Array outputs of getTagDescr need one slot per tag; the
  // capacity argument bounds them (negative: the caller sized them from
  // the tag count).
  int getTagDescr(int* ids, QString* names, QString* descriptions, int* count, int capacity = -1);
  int getTagNameFromID(int id, QString* name, QString* description);
  int addSearchTag(int id, const QString& name, const QString& description);
  int editSearchTag(int id, const QString& name, const QString& description);
  int removeSearchTag(int id);
  int addTagToRadiation(int radKey, int tagId);
  int removeTagFromRadiation(int radKey, int tagId);
  // tagIds needs room for kRadiationTagsMax entries unless capacity says less.
  int getFlagsOfRadiation(int radKey, int* tagIds, int* count, int capacity = kRadiationTagsMax);
  int addTagToNuclide(int nucKey, int tagId);
  int addTagToDecay(int decayKey, int tagId);

  int getRadiationKeyline(int radKey, bool* mark);
  int setRadiationKeyline(int radKey, bool mark);

  static bool bGetDecayMode(int code, QString* text);
  static bool bGetRadiationType(int code, QString* text);
  static double dGetTimeFromSec(long t, etimeConv unit);
  static double dGetTimeInSec(double x, etimeConv unit);
  // t in milliseconds: "hh:mm:ss:mmm".
  static QString szGetTime(long t);
  static int getNumberOfIsotones(int n) { return n; }

  // Queries (none of them changes the library).
  int getNumberOfIsotopes(int z);
  int getIsotopes(int z, stAIsotope* isotopes, int capacity = 256);
  int getIsotopesRadiationFull(int z, stAIsotope* isotopes, int capacity = 256);
  int getNuclideRadiation(int nucKey, int decayKey, stALibRadiation* records, int capacity = 512);
  int getRadiationsFromNuclide(int z, int a, std::vector<stALibRadiation>* list);
  int getRadiations(double energy, double tolerance, std::vector<stALibRadiation>* list);
  int getRadiationsExt(double energy, double tolerance, double iMin, double iMax, double hlMin,
                       double hlMax, std::vector<stALibRadiation>* list);
  int getRadiationsFromTwoEnergies(std::vector<stALibRadiation>* list, double e1, double t1, double e2,
                                   double t2, double iMin, double iMax, double hlMin, double hlMax);
  int getRadiationsFromKeys(const QList<int>& keys, stALibRadiation* records);
  // keys needs room for kTagSearchMax entries unless capacity says less.
  int getRadiationsFromTag(int tagId, unsigned int* keys, int* count, int capacity = kTagSearchMax);
  int getRadiationsFromTag(int tagId, std::vector<stALibRadiation>* list, int* count);
  int getRadiationsFromKeyline(bool mark, std::vector<stALibRadiation>* list, int* count);

 private:
  int readAllTags(std::vector<int>* ids, std::vector<QString>* names, std::vector<QString>* descriptions);
  int readRadiationTags(int radKey, std::vector<int>* tags);
  int writeRadiationTags(int radKey, const std::vector<int>& tags);
  int tagSearch(int tagId, std::vector<int>* keys);
  int isotopes(int z, stAIsotope* out, int capacity, bool withRadiations);
  std::vector<int> energySearch(double energy, double tolerance);
  bool readRadiation(int key, stALibRadiation* r);
  bool readDecay(int key, stALibRadiation* r);
  bool readNuclide(int key, stALibRadiation* r);

  void* library_ = nullptr;
  QString loadError_;
};
