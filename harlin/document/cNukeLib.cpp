/*
 * Wraps a JNUC library handle: loads and saves the library file, edits its search tags, turns
 * codes and times into text, and answers queries about radiations and isotopes. A query runs in
 * two steps: a JNUC search yields integer keys, then readRadiation, readDecay and readNuclide each
 * fill their part of a record. Tag and key line edits of radiations change the library in memory
 * first and then go through saveNucLibFile. The tag methods pass library_ on unchecked, so
 * setNukeLibHandler or openNukeLib has to come first. In the methods that return a status, 0 is
 * success.
 */
#include "cNukeLib.h"

#include <QDate>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "JNUC.h"

namespace {
CNUC* nuc(void* h) { return static_cast<CNUC*>(h); }

constexpr int kTagBuffer = 255;  // a radiation's tag list plus its terminating 0

// The library keeps a tag's texts as UTF-8, so their limits count bytes: a
// longer text would be cut, perhaps inside a character.
bool tagTextsFit(const QByteArray& name, const QByteArray& description) {
  // Bytes and characters differ outside ASCII: a Greek letter takes two bytes in UTF-8, so a name
  // of such letters reaches the limit at half the length.
  return name.size() <= cNukeLib::kTagNameMax && description.size() <= cNukeLib::kTagDescrMax;
}
}  // namespace

// A given handle replaces the current one; null asks for a new library. If none can be created,
// library_ keeps its former value, so the result may be the earlier handle or null.
void* cNukeLib::setNukeLibHandler(void* handle) {
  if (handle) {
    library_ = handle;
    return library_;
  }
  CNUC* created = nullptr;
  if (JNUCAddNUC(&created) == 0 && created) library_ = created;
  return library_;
}

// Creates the library on demand, so no handler call is needed before it. loadError_ is cleared
// first and thus speaks of the latest attempt; false with an empty loadError_ means that no
// library could be created.
bool cNukeLib::openNukeLib(const QString& path) {
  loadError_.clear();
  if (!QFile::exists(path)) {
    loadError_ = path + QStringLiteral(": the file does not exist");
    return false;
  }
  if (!library_) {
    setNukeLibHandler(nullptr);
    if (!library_) return false;
  }
  // The path goes to JNUC as bytes in the platform's file name encoding, which encodeName
  // supplies; the message that comes back is read as UTF-8.
  if (JNUCLoadXML(nuc(library_), QFile::encodeName(path).constData()) == 0) return true;
  char why[512] = {0};
  JNUCGetLoadError(nuc(library_), why, sizeof why);
  loadError_ = path + QStringLiteral(": ") + QString::fromUtf8(why);
  return false;
}

// Closes the loaded data but leaves the handle in library_, so that a later openNukeLib loads into
// the same library.
bool cNukeLib::closeNukeLib() {
  if (!library_) return false;
  return JNUCCloseXML(nuc(library_)) == 0;
}

// Raises the last part of the version, sets today's date and writes the file: "2.4.9" becomes
// "2.4.10". Version and date are changed in memory before the write, so a failed write leaves them
// raised, and the next save counts on from there.
int cNukeLib::saveNucLibFile() {
  char version[256] = {0};
  int status = JNUCGetVersion(nuc(library_), version);
  if (status != 0) return status;
  version[255] = '\0';
  const QStringList parts = QString::fromUtf8(version).split(QLatin1Char('.'));
  // Leaves before anything has been changed. Parts after the third are dropped from the new
  // version, and a part that is not a number counts as 0.
  if (parts.size() < 3) return -999;
  const int major = parts.at(0).toInt();
  const int minor = parts.at(1).toInt();
  const int patch = parts.at(2).toInt();
  const QString next = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch + 1);
  status = JNUCSetVersion(nuc(library_), next.toUtf8().constData());
  if (status != 0) return status;
  const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
  status = JNUCSetDate(nuc(library_), today.toUtf8().constData());
  if (status != 0) return status;
  return JNUCSaveXML(nuc(library_), nullptr, nullptr, 0);
}

// ---- Search tags ----

int cNukeLib::readAllTags(std::vector<int>* ids, std::vector<QString>* names,
                          std::vector<QString>* descriptions) {
  int count = 0;
  const int status = JNUCSearchFlagGetNrOfFlags(nuc(library_), &count);
  if (status != 0) return status;
  // A negative count would become a huge size in the casts below.
  if (count < 0) count = 0;
  if (ids) ids->assign(static_cast<size_t>(count), 0);
  if (names) names->assign(static_cast<size_t>(count), QString());
  if (descriptions) descriptions->assign(static_cast<size_t>(count), QString());
  for (int i = 0; i < count; ++i) {
    int id = 0;
    char name[kTagNameMax + 1] = {0};
    char descr[kTagDescrMax + 1] = {0};
    // A tag that cannot be read keeps its place with id 0 and empty texts, so the three lists stay
    // aligned and as long as the count.
    if (JNUCSearchFlagGetIndex(nuc(library_), i, &id, name, descr) != 0) continue;
    name[kTagNameMax] = '\0';
    descr[kTagDescrMax] = '\0';
    if (ids) (*ids)[static_cast<size_t>(i)] = id;
    if (names) (*names)[static_cast<size_t>(i)] = QString::fromUtf8(name);
    if (descriptions) (*descriptions)[static_cast<size_t>(i)] = QString::fromUtf8(descr);
  }
  return 0;
}

// A negative capacity means no limit, so the arrays must then hold every tag. Null arrays are
// skipped, which lets a caller ask for the count alone.
int cNukeLib::getTagDescr(int* ids, QString* names, QString* descriptions, int* count, int capacity) {
  std::vector<int> i;
  std::vector<QString> n, d;
  const int status = readAllTags(&i, &n, &d);
  if (status != 0) return status;
  size_t limit = i.size();
  if (capacity >= 0) limit = std::min(limit, static_cast<size_t>(capacity));
  for (size_t k = 0; k < limit; ++k) {
    if (ids) ids[k] = i[k];
    if (names) names[k] = n[k];
    if (descriptions) descriptions[k] = d[k];
  }
  // The number of tags in the library, not of those copied: 12 tags with a capacity of 10 write 10
  // entries and report 12, which tells the caller that the arrays were too short.
  if (count) *count = static_cast<int>(i.size());
  return 0;
}

// Returns -13 both for an id that is not there and for a tag list that could not be read; name and
// description are then left alone.
int cNukeLib::getTagNameFromID(int id, QString* name, QString* description) {
  std::vector<int> ids;
  std::vector<QString> names, descrs;
  if (readAllTags(&ids, &names, &descrs) != 0 || ids.empty()) return -13;
  for (size_t k = 0; k < ids.size(); ++k) {
    if (ids[k] != id) continue;
    if (name) *name = names[k];
    if (description) *description = descrs[k];
    return 0;
  }
  return -13;
}

// Refuses before the library is touched: -109 for texts over the byte limits, -506 for an id in
// use, -505 for a name in use, compared without regard to case. The first clash in library order
// decides which of the last two is returned.
int cNukeLib::addSearchTag(int id, const QString& name, const QString& description) {
  const QByteArray nameBytes = name.toUtf8(), descriptionBytes = description.toUtf8();
  if (!tagTextsFit(nameBytes, descriptionBytes)) return -109;
  std::vector<int> ids;
  std::vector<QString> names;
  int status = readAllTags(&ids, &names, nullptr);
  if (status != 0) return status;
  for (size_t k = 0; k < ids.size(); ++k) {
    if (ids[k] == id) return -506;
    if (names[k].compare(name, Qt::CaseInsensitive) == 0) return -505;
  }
  status = JNUCSearchFlagAdd(nuc(library_), id, nameBytes.constData(), descriptionBytes.constData());
  if (status != 0) return status;
  return saveNucLibFile();
}

// Checks only the byte limits here; any other refusal is JNUC's own and comes back as its status,
// without a save.
int cNukeLib::editSearchTag(int id, const QString& name, const QString& description) {
  const QByteArray nameBytes = name.toUtf8(), descriptionBytes = description.toUtf8();
  if (!tagTextsFit(nameBytes, descriptionBytes)) return -109;
  const int status =
      JNUCSearchFlagSetId(nuc(library_), id, nameBytes.constData(), descriptionBytes.constData());
  if (status != 0) return status;
  return saveNucLibFile();
}

int cNukeLib::readRadiationTags(int radKey, std::vector<int>* tags) {
  int buffer[kTagBuffer + 1];
  std::fill(std::begin(buffer), std::end(buffer), 0);
  const int status = JNUCGetRadiationFlags(nuc(library_), radKey, buffer);
  tags->clear();
  if (status != 0) return status;
  // The list ends at the first 0, so 0 cannot serve as a tag id. The limit ends the loop for a
  // full list.
  for (int i = 0; i < kRadiationTagsMax && buffer[i] != 0; ++i) tags->push_back(buffer[i]);
  return 0;
}

// Replaces the radiation's whole list and cuts it to kRadiationTagsMax. The entries behind the
// copied ids stay 0 and mark the end that readRadiationTags looks for.
int cNukeLib::writeRadiationTags(int radKey, const std::vector<int>& tags) {
  int buffer[kTagBuffer + 1];
  std::fill(std::begin(buffer), std::end(buffer), 0);
  const size_t n = std::min(tags.size(), static_cast<size_t>(kRadiationTagsMax));
  std::copy(tags.begin(), tags.begin() + static_cast<std::ptrdiff_t>(n), buffer);
  return JNUCSetRadiationFlags(nuc(library_), radKey, buffer);
}

// JNUC takes a radiation's tags as one list, so the present ones are read, extended and written
// back; writing the new id alone would drop the others.
int cNukeLib::addTagToRadiation(int radKey, int tagId) {
  std::vector<int> tags;
  int status = readRadiationTags(radKey, &tags);
  if (status != 0) return status;
  // A full list has no room for one more: refuse instead of writing past it.
  if (static_cast<int>(tags.size()) >= kRadiationTagsMax) return -12;
  tags.push_back(tagId);
  status = writeRadiationTags(radKey, tags);
  if (status != 0) return status;
  return saveNucLibFile();
}

int cNukeLib::removeTagFromRadiation(int radKey, int tagId) {
  std::vector<int> tags;
  int status = readRadiationTags(radKey, &tags);
  if (status != 0) return status;
  auto it = std::find(tags.begin(), tags.end(), tagId);
  // A tag the radiation does not carry is no error: the list goes back unchanged and the file is
  // still saved under a new version.
  if (it != tags.end()) tags.erase(it);
  status = writeRadiationTags(radKey, tags);
  if (status != 0) return status;
  return saveNucLibFile();
}

int cNukeLib::getFlagsOfRadiation(int radKey, int* tagIds, int* count, int capacity) {
  std::vector<int> tags;
  const int status = readRadiationTags(radKey, &tags);
  if (status != 0) {
    if (count) *count = 0;
    return status;
  }
  // A negative capacity counts as 0 here, whereas getTagDescr takes it as no limit.
  const size_t n = std::min(tags.size(), static_cast<size_t>(std::max(capacity, 0)));
  if (tagIds) std::copy(tags.begin(), tags.begin() + static_cast<std::ptrdiff_t>(n), tagIds);
  // With an array the count is what was copied, without one it is the full number, so a caller can
  // ask with null first and then size its array.
  if (count) *count = static_cast<int>(tagIds ? n : tags.size());
  return 0;
}

// Finds the keys of the radiations that carry a tag, at most kTagSearchMax of them. On failure
// keys is left empty, so callers may use it without testing the status first.
int cNukeLib::tagSearch(int tagId, std::vector<int>* keys) {
  const int list[2] = {tagId, 0};
  std::vector<int> found(kTagSearchMax, 0);
  int count = 0;
  const int status = JNUCSearchRAD(nuc(library_), nullptr, 0, found.data(), kTagSearchMax, &count, 251,
                                   list, static_cast<int>(sizeof(list)), nullptr, 0);
  keys->clear();
  if (status != 0) return status;
  // Keeps the reported count within the buffer, since it becomes an iterator offset in the next
  // step.
  count = std::max(0, std::min(count, kTagSearchMax));
  keys->assign(found.begin(), found.begin() + count);
  return 0;
}

// Takes the tag off the radiations first and deletes its definition last. An error on the way
// returns at once without a save: radiations already changed stay changed in memory, while the
// file keeps its former state.
int cNukeLib::removeSearchTag(int id) {
  std::vector<int> keys;
  int status = tagSearch(id, &keys);
  if (status != 0) return status;
  // Every radiation loses the tag in memory first; the library file is
  // written once at the end instead of once per radiation.
  for (int key : keys) {
    std::vector<int> tags;
    status = readRadiationTags(key, &tags);
    if (status != 0) return status;
    auto it = std::find(tags.begin(), tags.end(), id);
    if (it == tags.end()) continue;
    tags.erase(it);
    status = writeRadiationTags(key, tags);
    if (status != 0) return status;
  }
  status = JNUCSearchFlagDelId(nuc(library_), id);
  if (status != 0) return status;
  return saveNucLibFile();
}

// Changes the library in memory only, as addTagToDecay does; the file receives it with the next
// saveNucLibFile.
int cNukeLib::addTagToNuclide(int nucKey, int tagId) {
  const int list[2] = {tagId, 0};
  return JNUCSetNuclideFlags(nuc(library_), nucKey, list);
}

int cNukeLib::addTagToDecay(int decayKey, int tagId) {
  const int list[2] = {tagId, 0};
  return JNUCSetDecayModeFlags(nuc(library_), decayKey, list);
}

int cNukeLib::getRadiationKeyline(int radKey, bool* mark) {
  return JNUCGetRadiationKeyline(nuc(library_), radKey, mark);
}

int cNukeLib::setRadiationKeyline(int radKey, bool mark) {
  const int status = JNUCSetRadiationKeyline(nuc(library_), radKey, mark ? 1 : 0);
  if (status != 0) return status;
  return saveNucLibFile();
}

// ---- Texts and times ----

bool cNukeLib::bGetDecayMode(int code, QString* text) {
  // Indexed by the decay mode code, so the order must not change. The texts are UTF-8 bytes in hex
  // escapes; such an escape takes in every hex digit that follows, so a letter from a to f or a
  // digit straight after one would alter the character.
  static const char* const texts[] = {"Decay unknown", "\xCE\xB2\xE2\x88\x92", "\xCE\xB2+",
                                      "Electron Capture", "\xCE\xB2- and p", "\xCE\xB1",
                                      "\xCE\xB2+ and p", "EC and p", "IT"};
  // The bound 8 is the table's last index and has to grow with it. Other codes give an empty text,
  // and the result is true all the same.
  if (text) *text = (code >= 0 && code <= 8) ? QString::fromUtf8(texts[code]) : QString();
  return true;
}

// Codes 0 and 1 share the gamma sign, 2 to 6 are K x-rays, 7 the L lines. An unlisted code gets a
// text of its own rather than the empty one bGetDecayMode gives.
bool cNukeLib::bGetRadiationType(int code, QString* text) {
  if (!text) return true;
  const QString xray = QStringLiteral("X-ray (%1)");
  switch (code) {
    case 0:
    case 1: *text = QString::fromUtf8("\xCE\xB3"); break;
    case 2: *text = xray.arg(QString::fromUtf8("K\xCE\xB1 1")); break;
    case 3: *text = xray.arg(QString::fromUtf8("K\xCE\xB1 2")); break;
    case 4: *text = xray.arg(QString::fromUtf8("K\xCE\xB2 1")); break;
    case 5: *text = xray.arg(QString::fromUtf8("K\xCE\xB2 2")); break;
    case 6: *text = xray.arg(QString::fromUtf8("K\xCE\xB2 3")); break;
    case 7: *text = QStringLiteral("X-ray L-lines"); break;
    case 8: *text = QString::fromUtf8("\xCE\xB3 (Annihilation)"); break;
    default: *text = QStringLiteral("radiation unknown"); break;
  }
  return true;
}

namespace {
double timeFactor(etimeConv unit) {
  switch (unit) {
    case etNanoSec: return 1e9;
    case etMicroSec: return 1e6;
    case etMilliSec: return 1e3;
    case etSec: return 1.0;
    case etMin: return 60.0;
    case etHour: return 3600.0;
    case etDay: return 86400.0;
    case etWeek: return 604800.0;
    // A year of 365 days: 365 * 86400.
    case etYear: return 31536000.0;
  }
  return 0.0;
}
}  // namespace

double cNukeLib::dGetTimeFromSec(long t, etimeConv unit) {
  const double f = timeFactor(unit);
  return f == 0.0 ? 0.0 : static_cast<double>(t) / f;
}

double cNukeLib::dGetTimeInSec(double x, etimeConv unit) { return x * timeFactor(unit); }

// Gives hours, minutes, seconds and milliseconds: 3723004 becomes "01:02:03:004". Hours do not
// wrap into days, so 100 hours print as "100", and a negative time prints as zero.
QString cNukeLib::szGetTime(long t) {
  // One unit for every field: t counts milliseconds.
  if (t < 0) t = 0;
  const long ms = t % 1000;
  const long s = (t / 1000) % 60;
  const long m = (t / 60000) % 60;
  const long h = t / 3600000;
  return QStringLiteral("%1:%2:%3:%4")
      .arg(h, 2, 10, QLatin1Char('0'))
      .arg(m, 2, 10, QLatin1Char('0'))
      .arg(s, 2, 10, QLatin1Char('0'))
      .arg(ms, 3, 10, QLatin1Char('0'));
}

// ---- Reads ----

bool cNukeLib::readRadiation(int key, stALibRadiation* r) {
  int z = 0, a = 0, sub = 0;
  double ev = 0, ee = 0, iv = 0, ie = 0, dv = 0, de = 0;
  bool keyline = false;
  if (JNUCGetRadiation(nuc(library_), key, &z, &a, nullptr, nullptr, &sub, &ev, &ee, &iv, &ie, &dv, &de,
                       &keyline) != 0)
    return false;
  // Written only after the library call has succeeded. Callers that ignore the result, such as
  // isotopes, rely on the record then keeping its earlier or default values.
  r->radKey = key;
  r->type = sub;
  r->energy = {ev, ee};
  r->intensity = {iv, ie};
  r->isKeyLine = keyline;
  r->dose = {dv, de};
  r->z = z;
  r->at = a;
  return true;
}

// Works with a decay key, as isotopes passes, and with a radiation key, as getRadiations passes.
// The record is untouched on failure.
bool cNukeLib::readDecay(int key, stALibRadiation* r) {
  int mode = 0, dz = 0, da = 0;
  double branch = 0, hlv = 0, hle = 0;
  char hl[256] = {0};
  char jpi[256] = {0};
  if (JNUCGetDecayMode(nuc(library_), key, nullptr, nullptr, &mode, nullptr, &branch, &dz, &da, &hlv, &hle,
                       hl, jpi) != 0)
    return false;
  hl[255] = '\0';
  r->decayMode = mode;
  r->decayProdZ = dz;
  r->decayProdAt = da;
  r->hlInSec = {hlv, hle};
  r->hlText = QString::fromUtf8(hl);
  r->decayBranch = branch;
  return true;
}

// Also overwrites z and at with the nuclide's own, so where it runs after readRadiation its values
// are the ones that stay.
bool cNukeLib::readNuclide(int key, stALibRadiation* r) {
  int z = 0, a = 0;
  double abv = 0, abe = 0, mxv = 0, mxe = 0;
  if (JNUCGetNuclide(nuc(library_), key, &z, &a, nullptr, &abv, &abe, &mxv, &mxe) != 0) return false;
  r->z = z;
  r->at = a;
  r->abundance = {abv, abe};
  r->massExc = {mxv, mxe};
  return true;
}

// Searches from energy - tolerance to energy + tolerance: 661.7 with 0.5 covers 661.2 to 662.2. A
// failed search looks the same as one without hits, an empty list.
std::vector<int> cNukeLib::energySearch(double energy, double tolerance) {
  const double lower = energy - tolerance;
  const double upper = energy + tolerance;
  std::vector<int> keys;
  int count = 0;
  for (int round = 1; round <= 4; ++round) {
    const int capacity = 512 * round;
    keys.assign(static_cast<size_t>(capacity), 0);
    count = 0;
    if (JNUCSearchRAD(nuc(library_), nullptr, 0, keys.data(), capacity, &count, 200, &lower,
                      static_cast<int>(sizeof(double)), &upper, static_cast<int>(sizeof(double))) != 0)
      count = 0;
    count = std::max(0, std::min(count, capacity));
    // A count of 512 may mean that the first buffer was full, so the search is repeated with more
    // room. The last round holds 2048 keys, the most this method returns.
    if (count <= 511) break;
  }
  keys.resize(static_cast<size_t>(count));
  return keys;
}

// ---- Queries ----

int cNukeLib::getRadiations(double energy, double tolerance, std::vector<stALibRadiation>* list) {
  // Lines are appended to what the list already holds, and the result is the size of the whole
  // list, not the number added.
  if (!library_) return -1;
  if (!list) return 0;
  for (int key : energySearch(energy, tolerance)) {
    stALibRadiation r;
    // A line whose radiation or decay cannot be read is left out instead of being listed half
    // filled.
    if (!readRadiation(key, &r) || !readDecay(key, &r)) continue;
    r.nucKey = 0;
    list->push_back(std::move(r));
  }
  return static_cast<int>(list->size());
}

// Narrows in three searches: by energy over the library, then by intensity and by half-life over
// the keys that remain. Like getRadiations it appends and returns the list's whole size, but a
// line must also have a readable nuclide.
int cNukeLib::getRadiationsExt(double energy, double tolerance, double iMin, double iMax, double hlMin,
                               double hlMax, std::vector<stALibRadiation>* list) {
  if (!library_) return -1;
  if (!list) return 0;
  std::vector<int> keys = energySearch(energy, tolerance);
  // An empty list must not go on to the filter: a null pointer with size 0 is how energySearch
  // asks for the entire library, and an empty vector may hand over just that.
  if (keys.empty()) return static_cast<int>(list->size());
  // A negative limit means open on that side and is replaced by a wide one. Zero is taken as
  // given, so an iMax of 0 does not open the range.
  if (iMin < 0) iMin = 0;
  if (iMax < 0) iMax = 200;
  if (hlMin < 0) hlMin = 1e-20;
  if (hlMax < 0) hlMax = 1e30;

  auto filter = [this](const std::vector<int>& in, int method, double lo, double hi) {
    std::vector<int> out(in.size() + 1, 0);
    int count = 0;
    // A failed search empties the list, so lines that were not tested are never passed off as
    // matching.
    if (JNUCSearchRAD(nuc(library_), in.data(), static_cast<int>(in.size()), out.data(),
                      static_cast<int>(in.size()), &count, method, &lo, static_cast<int>(sizeof(double)), &hi,
                      static_cast<int>(sizeof(double))) != 0)
      count = 0;
    out.resize(static_cast<size_t>(std::max(0, std::min<int>(count, static_cast<int>(in.size())))));
    return out;
  };
  keys = filter(keys, 220, iMin, iMax);
  if (keys.empty()) return static_cast<int>(list->size());
  keys = filter(keys, 170, hlMin, hlMax);
  for (int key : keys) {
    stALibRadiation r;
    if (!readRadiation(key, &r) || !readDecay(key, &r) || !readNuclide(key, &r)) continue;
    r.nucKey = 0;
    list->push_back(std::move(r));
  }
  return static_cast<int>(list->size());
}

// Lists the lines of nuclides that have a line in both windows, first those of the first window,
// then those of the second. With windows at 1173.2 and 1332.5 Co-60 is in both sets, so its lines
// from both are listed; a nuclide seen in one window only is dropped.
int cNukeLib::getRadiationsFromTwoEnergies(std::vector<stALibRadiation>* list, double e1, double t1,
                                           double e2, double t2, double iMin, double iMax, double hlMin,
                                           double hlMax) {
  try {
    if (!list) return -1;
    std::vector<stALibRadiation> a, b;
    // One limit in use is enough for the filtered search, which opens the negative ones itself.
    // With none in use the plain search serves.
    if (iMin >= 0 || iMax > 0 || hlMin >= 0 || hlMax > 0) {
      getRadiationsExt(e1, t1, iMin, iMax, hlMin, hlMax, &a);
      getRadiationsExt(e2, t2, iMin, iMax, hlMin, hlMax, &b);
    } else {
      getRadiations(e1, t1, &a);
      getRadiations(e2, t2, &b);
    }
    // Nuclides are matched by z and at alone, so lines from different states of one nuclide count
    // as the same.
    std::set<std::pair<int, int>> inA, inB;
    for (const auto& r : a) inA.insert({r.z, r.at});
    for (const auto& r : b) inB.insert({r.z, r.at});
    for (const auto& r : a)
      if (inB.count({r.z, r.at})) list->push_back(r);
    for (const auto& r : b)
      if (inA.count({r.z, r.at})) list->push_back(r);
    return static_cast<int>(list->size());
  } catch (...) {
    return -1;
  }
}

// Walks from the element's nuclides to their decays and, if asked, to each decay's radiations,
// with at most 256 entries per search. A null out returns the number of nuclides, which callers
// use to size the array. Decays are appended, so the entries of out should come in with empty
// decay lists.
int cNukeLib::isotopes(int z, stAIsotope* out, int capacity, bool withRadiations) {
  if (!library_) return -1;
  std::vector<int> keys(256, 0);
  int count = 0;
  // The same z serves as lower and upper limit, which narrows the search to one element.
  if (JNUCSearchNUC(nuc(library_), nullptr, 0, keys.data(), 256, &count, 20, &z, static_cast<int>(sizeof(int)),
                    &z, static_cast<int>(sizeof(int))) != 0)
    return -1;
  count = std::max(0, std::min(count, 256));
  if (!out) return count;
  count = std::min(count, std::max(capacity, 0));
  for (int i = 0; i < count; ++i) {
    stAIsotope& iso = out[i];
    iso.nucKey = keys[static_cast<size_t>(i)];
    int zz = 0, a = 0;
    double abv = 0, abe = 0, mxv = 0, mxe = 0;
    JNUCGetNuclide(nuc(library_), iso.nucKey, &zz, &a, nullptr, &abv, &abe, &mxv, &mxe);
    iso.z = zz;
    iso.at = a;
    iso.n = a - zz;
    iso.abundance = {abv, abe};
    iso.massExc = {mxv, mxe};

    std::vector<int> decays(256, 0);
    int nd = 0;
    // A failed decay search leaves this nuclide without decays and lets the others go on.
    if (JNUCSearchDEC(nuc(library_), nullptr, 0, decays.data(), 256, &nd, 189, &iso.nucKey,
                      static_cast<int>(sizeof(int)), nullptr, 0) != 0)
      nd = 0;
    nd = std::max(0, std::min(nd, 256));
    for (int d = 0; d < nd; ++d) {
      stADecay decay;
      decay.decayKey = decays[static_cast<size_t>(d)];
      // A fresh record for each decay, so that a failed read gives defaults and not the values of
      // the decay before.
      stALibRadiation r;
      readDecay(decay.decayKey, &r);
      decay.decayMode = r.decayMode;
      decay.daughterZ = r.decayProdZ;
      decay.daughterA = r.decayProdAt;
      decay.halfLife = r.hlInSec;
      decay.branching = r.decayBranch;
      decay.halfLifeText = r.hlText;
      if (withRadiations) {
        std::vector<int> rads(256, 0);
        int nr = 0;
        if (JNUCSearchRAD(nuc(library_), nullptr, 0, rads.data(), 256, &nr, 259, &decay.decayKey,
                          static_cast<int>(sizeof(int)), nullptr, 0) != 0)
          nr = 0;
        nr = std::max(0, std::min(nr, 256));
        for (int k = 0; k < nr; ++k) {
          stALibRadiation line;
          readRadiation(rads[static_cast<size_t>(k)], &line);
          stARadiation ar;
          ar.radKey = rads[static_cast<size_t>(k)];
          ar.type = line.type;
          ar.energy = line.energy;
          ar.intensity = line.intensity;
          ar.isKeyLine = line.isKeyLine;
          ar.dose = line.dose;
          decay.radiations.push_back(ar);
        }
        std::sort(decay.radiations.begin(), decay.radiations.end());
      }
      iso.decays.push_back(std::move(decay));
    }
    // Stable, so decays that compare equal keep the order the library returned them in.
    std::stable_sort(iso.decays.begin(), iso.decays.end());
  }
  return count;
}

// With a null array isotopes returns after its first search, so no decays are read for a mere
// count.
int cNukeLib::getNumberOfIsotopes(int z) { return isotopes(z, nullptr, 0, false); }

int cNukeLib::getIsotopes(int z, stAIsotope* out, int capacity) { return isotopes(z, out, capacity, false); }

int cNukeLib::getIsotopesRadiationFull(int z, stAIsotope* out, int capacity) {
  return isotopes(z, out, capacity, true);
}

// The decay key alone selects the lines; nucKey is only copied into the records. At most 512 lines
// are found, and null records return their number.
int cNukeLib::getNuclideRadiation(int nucKey, int decayKey, stALibRadiation* records, int capacity) {
  if (!library_) return -1;
  std::vector<int> keys(512, 0);
  int count = 0;
  if (JNUCSearchRAD(nuc(library_), nullptr, 0, keys.data(), 512, &count, 259, &decayKey,
                    static_cast<int>(sizeof(int)), nullptr, 0) != 0)
    count = 0;
  count = std::max(0, std::min(count, 512));
  if (!records) return count;
  count = std::min(count, std::max(capacity, 0));
  stALibRadiation decay;
  for (int i = 0; i < count; ++i) {
    stALibRadiation& r = records[i];
    readRadiation(keys[static_cast<size_t>(i)], &r);
    // All lines here belong to one decay, so it is read once, with the first line, and copied into
    // each record.
    if (i == 0) readDecay(decayKey, &decay);
    r.decayMode = decay.decayMode;
    r.decayProdZ = decay.decayProdZ;
    r.decayProdAt = decay.decayProdAt;
    r.hlInSec = decay.hlInSec;
    r.hlText = decay.hlText;
    r.decayBranch = decay.decayBranch;
    r.decayKey = decayKey;
    r.nucKey = nucKey;
  }
  return count;
}

// Counts the element's isotopes, fetches them, and collects the lines of every decay of those with
// mass number a. The result is the number appended by this call, unlike getRadiations, which
// returns the list's size.
int cNukeLib::getRadiationsFromNuclide(int z, int a, std::vector<stALibRadiation>* list) {
  const int n = getNumberOfIsotopes(z);
  if (n <= 0 || !list) return 0;
  std::vector<stAIsotope> isos(static_cast<size_t>(n));
  const int filled = getIsotopes(z, isos.data(), n);
  if (filled <= 0) return 0;
  int appended = 0;
  for (int i = 0; i < filled; ++i) {
    const stAIsotope& iso = isos[static_cast<size_t>(i)];
    if (iso.at != a) continue;
    for (const stADecay& d : iso.decays) {
      // Matches the 512 keys getNuclideRadiation can return, so no line is lost to the capacity.
      std::vector<stALibRadiation> records(512);
      const int found = getNuclideRadiation(iso.nucKey, d.decayKey, records.data(), 512);
      for (int k = 0; k < found; ++k) list->push_back(records[static_cast<size_t>(k)]);
      appended += std::max(found, 0);
    }
  }
  return appended;
}

// Fills one record per key in the order given, so records must have room for keys.size() entries.
// The result is that number even if some reads failed; the fields of a failed read keep what the
// caller had in them.
int cNukeLib::getRadiationsFromKeys(const QList<int>& keys, stALibRadiation* records) {
  if (!library_) return -1;
  if (keys.isEmpty() || !records) return 0;
  for (int i = 0; i < keys.size(); ++i) {
    stALibRadiation& r = records[i];
    const int key = keys.at(i);
    // Each read writes its fields only when it succeeds.
    stALibRadiation scratch = r;
    if (readRadiation(key, &scratch)) {
      r.radKey = scratch.radKey;
      r.type = scratch.type;
      r.energy = scratch.energy;
      r.intensity = scratch.intensity;
      r.isKeyLine = scratch.isKeyLine;
      r.dose = scratch.dose;
      r.z = scratch.z;
      r.at = scratch.at;
    }
    // The radiation's key serves for its decay and its nuclide too, and each read stands alone:
    // one that fails does not hold back the other.
    readDecay(key, &r);
    readNuclide(key, &r);
  }
  return keys.size();
}

int cNukeLib::getRadiationsFromTag(int tagId, unsigned int* keys, int* count, int capacity) {
  std::vector<int> found;
  const int status = tagSearch(tagId, &found);
  if (keys) {
    const size_t n = std::min(found.size(), static_cast<size_t>(std::max(capacity, 0)));
    for (size_t i = 0; i < n; ++i) keys[i] = static_cast<unsigned>(found[i]);
  }
  // Reports all hits, not the copied ones: 300 hits with a capacity of 100 write 100 keys and
  // report 300.
  if (count) *count = status == 0 ? static_cast<int>(found.size()) : 0;
  return status;
}

int cNukeLib::getRadiationsFromTag(int tagId, std::vector<stALibRadiation>* list, int* count) {
  std::vector<int> found;
  const int status = tagSearch(tagId, &found);
  if (list) {
    // Replaces the list's content, where the energy queries append. After a failed search found is
    // empty, and so is the list.
    list->clear();
    list->resize(found.size());
    for (size_t i = 0; i < found.size(); ++i) {
      QList<int> one;
      one.append(found[i]);
      // Each key is read straight into its own slot, so the list keeps the order and length of the
      // search even where a read fails and leaves defaults.
      getRadiationsFromKeys(one, &(*list)[i]);
    }
  }
  if (count) *count = status == 0 ? static_cast<int>(found.size()) : 0;
  return status;
}

int cNukeLib::getRadiationsFromKeyline(bool mark, std::vector<stALibRadiation>* list, int* count) {
  // The search takes the mark as a single byte, which is why the size passed with it is 1.
  const unsigned char want = mark ? 1 : 0;
  std::vector<int> found(kTagSearchMax, 0);
  int n = 0;
  const int status = JNUCSearchRAD(nuc(library_), nullptr, 0, found.data(), kTagSearchMax, &n, 252, &want,
                                   1, nullptr, 0);
  // A failure counts as no hits, so the list is emptied and count is 0, while the status still
  // goes back to the caller.
  if (status != 0) n = 0;
  n = std::max(0, std::min(n, kTagSearchMax));
  if (list) {
    list->clear();
    list->resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      QList<int> one;
      one.append(found[static_cast<size_t>(i)]);
      getRadiationsFromKeys(one, &(*list)[static_cast<size_t>(i)]);
    }
  }
  if (count) *count = n;
  return status;
}
