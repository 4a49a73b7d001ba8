/*
 * Keeps the document's own list of gamma lines, m_nucLib, and fills it from the nuclide library
 * behind the handle m_nukeLib. Lines come in by key or as finished records, are skipped when their
 * key is already listed, and the list is then sorted by energy. A line added by key also gets a
 * label expanded from a pattern. Other methods pass queries by energy, nuclide or tag to a
 * cNukeLib made for that one call. The handle has to be set with hdNUKsetMainNukeLib before a line
 * can be added by key.
 */
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "CGammaDoc.h"
#include "JNUC.h"
#include "elements.h"

namespace {
// The cast checks nothing, so m_nukeLib must really point to a CNUC before it reaches the JNUC
// calls below.
CNUC* nuc(void* h) { return static_cast<CNUC*>(h); }

// The order of the document list: ascending energy, equal energies by
// falling intensity.
bool libraryOrder(cLibRadiation a, cLibRadiation b) {
  // Lines equal in both values compare false both ways, which keeps this a valid strict order, and
  // stable_sort then leaves them in their old sequence. Energy 100 with intensity 20 comes before
  // energy 100 with intensity 5, and both come before energy 200.
  stDataHolder ea, eb, ia, ib;
  a.bGetEnergy(&ea);
  b.bGetEnergy(&eb);
  a.bGetIntensity(&ia);
  b.bGetIntensity(&ib);
  if (eb.value > ea.value) return true;
  if (ea.value == eb.value) return ia.value > ib.value;
  return false;
}

// Gives the word for the %r placeholder. Kinds 0 and 1 have no case and yield an empty string, in
// keeping with the label pattern for types below 2, which has no %r. The escaped bytes are the
// UTF-8 forms of the Greek letters alpha and beta.
QString kindWord(int kind) {
  switch (kind) {
    case 2:
    case 3: return QString::fromUtf8("X-ray-K\xCE\xB1");
    case 4:
    case 5:
    case 6: return QString::fromUtf8("X-ray-K\xCE\xB2");
    case 7: return QStringLiteral("X-ray-L");
    case 8: return QStringLiteral("Annihilation");
    case 9: return QStringLiteral("Compton");
    case 10: return QStringLiteral("Backscatter");
    case 11: return QStringLiteral("X-ray escape");
    case 12: return QStringLiteral("SE");
    case 13: return QStringLiteral("Sum");
    case 14: return QStringLiteral("DE");
    default: return QString();
  }
}
}  // namespace

void CGammaDoc::sortNucLib() { std::stable_sort(m_nucLib.begin(), m_nucLib.end(), libraryOrder); }

// The returned pointer leads into a list owned elsewhere, so it must not be kept across a change
// of that list: adding, deleting or sorting lines moves the records.
const cLibRadiation* CGammaDoc::libraryLine(int key) const {
  // While m_nidRun is set, its table alone answers: a key missing there gives nullptr without a
  // look at the two lists. The binary search needs the table in ascending key order.
  if (m_nidRun) {
    const auto& lines = m_nidRun->lines;
    const auto it = std::lower_bound(
        lines.begin(), lines.end(), key,
        [](const std::pair<int, const cLibRadiation*>& e, int k) { return e.first < k; });
    return it != lines.end() && it->first == key ? it->second : nullptr;
  }
  // The document's own list goes first, so its version of a line wins over a backup line of the
  // same key.
  for (const cLibRadiation& r : m_nucLib)
    if (r.key == key) return &r;
  for (const cLibRadiation& r : m_backupLib)
    if (r.key == key) return &r;
  return nullptr;
}

int CGammaDoc::hdGetNucLines(int* count) const {
  if (count) *count = static_cast<int>(m_nucLib.size());
  return 0;
}

// An index is just a place in the sorted list and can shift with an insertion or deletion, whereas
// a key stays with its line. A null out still gets the index checked.
int CGammaDoc::hdGetNucLibRadiation(int index, cLibRadiation* out) const {
  if (index < 0 || index >= static_cast<int>(m_nucLib.size())) return -999;
  if (out) *out = m_nucLib[static_cast<size_t>(index)];
  return 0;
}

// Goes through libraryLine, so unlike access by index it can also deliver a line of the backup
// list.
int CGammaDoc::hdGetNucLibRadiationRadKey(int key, cLibRadiation* out) const {
  try {
    const cLibRadiation* r = libraryLine(key);
    if (!r) return -104;
    if (out) *out = *r;
    return 0;
  } catch (...) {
    return -999;
  }
}

int CGammaDoc::hdNUKGetRadKey(int index, int* key) const {
  if (!key) return -102;
  if (index < 0 || index >= static_cast<int>(m_nucLib.size())) return -13;
  m_nucLib[static_cast<size_t>(index)].bGetKey(key);
  return 0;
}

// Lines without a positive key are left out, so position i in the result need not be index i of
// the library.
int CGammaDoc::hdNUKGetRadKeys(std::vector<int>* keys) const {
  if (!keys) return -102;
  try {
    keys->clear();
    for (const cLibRadiation& r : m_nucLib) {
      int k = 0;
      if (r.bGetKey(&k) && k > 0) keys->push_back(k);
    }
  } catch (...) {
    return -999;
  }
  return 0;
}

// Looks in m_nucLib only, not in the backup list, and answers -13 for a key that is not there.
int CGammaDoc::hdNUKGetLabel(int key, QString* label) const {
  try {
    for (const cLibRadiation& r : m_nucLib)
      if (r.key == key) {
        r.bGetLabel(label);
        return 0;
      }
  } catch (...) {
    return -999;
  }
  return -13;
}

bool CGammaDoc::hdIsNucKeyExisting(int key) const {
  return std::any_of(m_nucLib.begin(), m_nucLib.end(), [key](const cLibRadiation& r) { return r.key == key; });
}

int CGammaDoc::hdDeleteNucLibRadiation(int index) {
  if (index < 0 || index >= static_cast<int>(m_nucLib.size())) return -13;
  m_nucLib.erase(m_nucLib.begin() + index);
  return 0;
}

int CGammaDoc::hdDeleteNucLibRadiationRadKey(int key) {
  auto it = std::find_if(m_nucLib.begin(), m_nucLib.end(), [key](const cLibRadiation& r) { return r.key == key; });
  if (it == m_nucLib.end()) return -13;
  m_nucLib.erase(it);
  return 0;
}

int CGammaDoc::hdDeleteAllNucLibRadiations() {
  m_nucLib.clear();
  return 0;
}

int CGammaDoc::hdNucLibRadGetID(QString* id) const {
  if (!id) return -102;
  *id = m_nucLibId;
  return 0;
}

// An ID can be given only to a library that holds lines; an empty one answers -12 and keeps its
// old ID.
int CGammaDoc::hdNucLibRadSetID(const QString& id) {
  if (m_nucLib.empty()) return -12;
  m_nucLibId = id;
  return 0;
}

// Null is refused, so a handle once set can be replaced here but not cleared.
int CGammaDoc::hdNUKsetMainNukeLib(void* handle) {
  if (!handle) return -102;
  m_nukeLib = handle;
  return 0;
}

int CGammaDoc::hdNUKgetMainNukeLib(void** handle) const {
  if (!handle) return -102;
  *handle = m_nukeLib;
  return 0;
}

// Results are written by library index: keys[i] is set when line i matches and is left as it was
// otherwise. The caller must therefore fill the array beforehand with a value that means no match.
int CGammaDoc::hdNUKSearchEnergyDelta(double energy, double tolerance, int* keys, int*, int capacity) const {
  if (m_nucLib.empty()) return 32;
  if (!keys) return -102;
  // A negative capacity stands for the full library size, so the array must then have room for
  // that many entries.
  size_t limit = m_nucLib.size();
  if (capacity >= 0) limit = std::min(limit, static_cast<size_t>(capacity));
  for (size_t i = 0; i < limit; ++i) {
    // Example: energy 661.7 with tolerance 1 spans 660.7 to 662.7. A line at 663.0 with
    // uncertainty 0.5 reaches down to 662.5 and matches; with uncertainty 0.2 it ends at 662.8 and
    // does not.
    const cLibRadiation& r = m_nucLib[i];
    // The line's uncertainty band must overlap the tolerance window.
    if (r.energy.value - r.energy.uncertainty < energy + tolerance &&
        r.energy.value + r.energy.uncertainty > energy - tolerance)
      keys[i] = r.key;
  }
  return 0;
}

int CGammaDoc::hdNUKGetRadiationsFromEnergy(double low, double high, std::vector<stALibRadiation>* out,
                                            int* count) {
  try {
    if (!m_nukeLib) return -504;
    cNukeLib lib;
    lib.setNukeLibHandler(m_nukeLib);
    std::vector<stALibRadiation> found;
    // The library wants a centre and a half width: 100 to 110 becomes 105 and 5.
    const int n = lib.getRadiations((low + high) / 2.0, (high - low) / 2.0, &found);
    if (n <= 0) return -504;
    if (out) out->insert(out->end(), found.begin(), found.end());
    if (count) *count = n;
    return 0;
  } catch (...) {
    return -504;
  }
}

// Found lines are appended to whatever out already holds, while count covers this call alone.
// Finding nothing counts as failure, -504, and leaves both outputs untouched.
int CGammaDoc::hdNUKGetRadiationsFromZA(int z, int a, std::vector<stALibRadiation>* out, int* count) {
  try {
    if (!m_nukeLib) return -504;
    cNukeLib lib;
    lib.setNukeLibHandler(m_nukeLib);
    std::vector<stALibRadiation> found;
    const int n = lib.getRadiationsFromNuclide(z, a, &found);
    if (n <= 0) return -504;
    if (out) out->insert(out->end(), found.begin(), found.end());
    if (count) *count = n;
    return 0;
  } catch (...) {
    return -504;
  }
}

// The tag queries do not insist on m_nukeLib: without it the cNukeLib is used as constructed,
// where the energy and nuclide queries return -504.
int CGammaDoc::hdNUKGetRadiationsFromTag(int tag, std::vector<stALibRadiation>* out, int* count) {
  try {
    cNukeLib lib;
    if (m_nukeLib) lib.setNukeLibHandler(m_nukeLib);
    return lib.getRadiationsFromTag(tag, out, count);
  } catch (...) {
    return -504;
  }
}

int CGammaDoc::hdNUKGetTagNameFromID(int tag, QString* name, QString* description) {
  try {
    cNukeLib lib;
    if (m_nukeLib) lib.setNukeLibHandler(m_nukeLib);
    return lib.getTagNameFromID(tag, name, description);
  } catch (...) {
    return -504;
  }
}

int CGammaDoc::hdNUKgetTags(int* ids, QString* names, QString* descriptions, int* count, int capacity) {
  try {
    cNukeLib lib;
    if (m_nukeLib) lib.setNukeLibHandler(m_nukeLib);
    return lib.getTagDescr(ids, names, descriptions, count, std::max(capacity, 0));
  } catch (...) {
    return -504;
  }
}

int CGammaDoc::hdNUKgetTagsOfRadiation(int key, int* tags, int* count, int capacity) {
  try {
    cNukeLib lib;
    if (m_nukeLib) lib.setNukeLibHandler(m_nukeLib);
    return lib.getFlagsOfRadiation(key, tags, count, capacity);
  } catch (...) {
    return -504;
  }
}

int CGammaDoc::hdNUKgetRadationsOfTag(int tag, unsigned* keys, int* count, int capacity) {
  try {
    cNukeLib lib;
    if (m_nukeLib) lib.setNukeLibHandler(m_nukeLib);
    return lib.getRadiationsFromTag(tag, keys, count, std::min(capacity, int(cNukeLib::kTagSearchMax)));
  } catch (...) {
    return -504;
  }
}

// The text goes both ways: it enters as the pattern and leaves as the result. For Cs-137 at
// 661.657, "%s-%a [%e]" becomes "Cs-137 [661.66]" where m_locale writes a decimal point. On -62
// the pattern is left unchanged.
int CGammaDoc::hdGetNucLibLabelFormatted(int key, int kind, QString* text) const {
  if (!text) return -102;
  try {
    const QString pattern = *text;
    // The isomer mark is added to %a only if the pattern has symbol and mass number joined in just
    // this way; a lone %a stays a plain number.
    const bool metaSuffix = pattern.contains(QStringLiteral("%s-%a"));
    int z = 0, a = 0, mode = 0, lineMeta = 0, meta = 0;
    double ev = 0, iv = 0;
    if (JNUCGetRadiation(nuc(m_nukeLib), key, &z, &a, &mode, &lineMeta, nullptr, &ev, nullptr, &iv,
                         nullptr, nullptr, nullptr, nullptr) != 0)
      return -62;
    double hl = 0;
    char hlText[256] = {0};
    char jpi[256] = {0};
    // The line's decay and element by their own keys.
    if (JNUCGetDecayMode(nuc(m_nukeLib), MakeNuclideKey(z, a - z, mode, lineMeta), nullptr, nullptr,
                         nullptr, &meta, nullptr, nullptr, nullptr, &hl, nullptr, hlText, jpi) != 0)
      return -62;
    // The last byte is forced to zero so that fromUtf8 finds an end within the buffer.
    hlText[255] = '\0';
    const QString storedHl = QString::fromUtf8(hlText);

    int status = 0;
    // Fetched only when %s or %S occurs, so a pattern without them cannot fail here. The library's
    // status is added to the total returned at the end.
    auto element = [&](bool symbol) {
      int zz = 0;
      char sym[256] = {0};
      char name[256] = {0};
      status += JNUCGetElement(nuc(m_nukeLib), MakeNuclideKey(z), &zz, sym, name);
      sym[255] = name[255] = '\0';
      return symbol ? QString::fromUtf8(sym).trimmed() : QString::fromUtf8(name);
    };
    auto halfLifeReformatted = [&]() {
      static const QRegularExpression blanks(QStringLiteral("\\s+"));
      const QStringList parts = storedHl.split(blanks, Qt::SkipEmptyParts);
      // Fewer than three parts means the text is not in the expected form, and the numeric
      // half-life is shown with two significant digits and no unit. A text such as "30.08 Y 9"
      // gives "30.08 y" instead, the third part being dropped.
      if (parts.size() < 3) return QString::number(hl, 'g', 2);
      const double v = parts.at(0).toDouble();
      QString unit = parts.at(1);
      if (unit == QLatin1String("US"))
        unit = QString::fromUtf8("\xCE\xBCs");
      else if (unit == QLatin1String("M"))
        unit = QStringLiteral("min");
      const QLocale app;
      const QString number = std::fabs(v) < 10000.0 ? app.toString(v, 'f', 2) : app.toString(v, 'E', 2);
      return QStringLiteral("%1 %2").arg(number, unit.toLower());
    };

    // Placeholders (a "%" and a letter, digit or "_" of ASCII) are expanded
    // left to right in one pass over the pattern: a replacement text is
    // never searched again, so a half-life text or a symbol holding "%h"
    // cannot make the expansion run forever.
    const auto placeholderAt = [&pattern](int i) {
      if (pattern.at(i) != QLatin1Char('%') || i + 1 >= pattern.size()) return false;
      const ushort c = pattern.at(i + 1).unicode();
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    QString result;
    int from = 0;
    for (int at = 0; at + 1 < pattern.size(); ++at) {
      if (!placeholderAt(at)) continue;
      result += pattern.mid(from, at - from);
      // Skips the percent sign and its letter; from marks where the next literal stretch begins.
      // In "%s-%a" the first hit sets it to 2, and the second copies the "-" before expanding.
      from = at + 2;
      const QChar c = pattern.at(at + 1);
      ++at;
      QString rep;
      switch (c.unicode()) {
        case 'e': rep = m_locale.toString(ev, 'f', 2); break;
        case 'i': rep = m_locale.toString(iv, 'f', 2); break;
        case 'z': rep = m_locale.toString(z); break;
        case 'n': rep = m_locale.toString(a - z); break;
        case 'a':
          rep = m_locale.toString(a);
          if (metaSuffix) rep += QString::fromStdString(isomerMark(meta));
          break;
        case 's': rep = element(true); break;
        case 'S': rep = element(false); break;
        case 'h': rep = storedHl.trimmed(); break;
        case 'H': rep = halfLifeReformatted(); break;
        case 'r': rep = kindWord(kind); break;
        // An unknown letter vanishes from the text and makes the status non-zero, but the rest is
        // still expanded and written back.
        default: status += -999; break;
      }
      result += rep;
    }
    result += pattern.mid(from);
    *text = result;
    return status;
  } catch (...) {
    return -998;
  }
}

// Returns 0 also when nothing is added, be it that the key is listed already or that
// updateFromTessik gives no line. Callers who need to know must ask hdIsNucKeyExisting afterwards.
int CGammaDoc::hdAddNucLibRadiation(int key) {
  if (!m_nukeLib) return -102;
  try {
    if (hdIsNucKeyExisting(key)) return 0;
    cLibRadiation r;
    if (!r.updateFromTessik(m_nukeLib, key)) return 0;
    const int t = r.type;
    QString label = t < 2 ? QStringLiteral("%s-%a [%e]")
                          : (t == 8 ? QStringLiteral("%r") : QStringLiteral("%s-%a %r [%e]"));
    // If the expansion fails or comes out empty, the line keeps the label it had after
    // updateFromTessik.
    if (hdGetNucLibLabelFormatted(key, t, &label) == 0 && !label.isEmpty()) r.bSetLabel(label);
    m_nucLib.push_back(r);
    sortNucLib();
    return 0;
  } catch (...) {
    return -999;
  }
}

int CGammaDoc::hdAddNucLibRadiation(const cLibRadiation* radiation) {
  if (!radiation) return -102;
  try {
    // A record whose key is present is dropped, not merged, so the existing line keeps its values.
    if (!hdIsNucKeyExisting(radiation->key)) m_nucLib.push_back(*radiation);
    sortNucLib();
    return 0;
  } catch (...) {
    return -400;
  }
}
