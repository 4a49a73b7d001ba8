// ANSI N42.42 XML, the older edition (root N42InstrumentData) and the 2011
// edition (root RadInstrumentData).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <rapidxml.hpp>

#include "SpectrumFiles.h"
#include "VelotraImportPath.h"
#include "VelotraNumberText.h"

namespace harlin {
namespace {

using Node = rapidxml::xml_node<char>;

// The parser recurses once per element level; deeper files are refused
// before parsing so that a crafted file cannot exhaust the stack.
constexpr int kMaxDepth = 200;

VELOTRA_IMPORT_PATH bool tooDeep(const char* p, int n) {
  int depth = 0;
  for (int i = 0; i + 1 < n; ++i) {
    // Straight to the next tag: most of a file is the text of its counts.
    const void* tag = std::memchr(p + i, '<', static_cast<size_t>(n - i));
    if (!tag) break;
    i = static_cast<int>(static_cast<const char*>(tag) - p);
    if (i + 1 >= n) break;
    const char c = p[i + 1];
    if (c == '/') --depth;
    else if (c != '?' && c != '!') {
      // An element that closes itself does not nest.
      int j = i + 1;
      while (j < n && p[j] != '>' && p[j] != '<') ++j;
      if (j < n && p[j] == '>' && p[j - 1] == '/') continue;
      if (++depth > kMaxDepth) return true;
    }
  }
  return false;
}

// ---- Plain documents, walked where they lie ----
// Nearly every file is plain XML: a declaration and comments before the
// root, then elements, attributes and text, with no character reference, no
// comment, CDATA section or instruction inside the root, and every end tag
// naming its element. Such a file is checked whole, then walked in place
// without a tree: in a fresh process the tree's memory is pages touched for
// the first time, as much as the rest of a small file's import. Every other
// file goes to the full parser, which reads it as before, and so does a file
// where a text the readers take holds an entity.

inline bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// The full parser's characters of names: an element's name ends at white
// space, '/', '>' or '?'; an attribute's also at '<', '=' and '!'.
inline bool nameChar(char c) { return !blank(c) && c != '/' && c != '>' && c != '?' && c != '\0'; }
inline bool attributeNameChar(char c) { return nameChar(c) && c != '<' && c != '=' && c != '!'; }

struct StartTag {
  const char* name = nullptr;
  std::size_t nameSize = 0;
  const char* attributes = nullptr;  // just after the name
  const char* end = nullptr;         // just after the '>'
  bool closed = false;               // <name/>
};

struct PlainAttribute {
  const char* name = nullptr;
  std::size_t nameSize = 0;
  const char* text = nullptr;
  std::size_t size = 0;
};

// The attribute at p, with what follows it; false where there is none (the
// tag ends at p) or the text is not one.
VELOTRA_IMPORT_PATH bool nextAttribute(const char** pp, const char* e, PlainAttribute* a) {
  const char* p = *pp;
  while (p < e && blank(*p)) ++p;
  const char* const n = p;
  while (p < e && attributeNameChar(*p)) ++p;
  if (p == n) {
    *pp = p;
    return false;
  }
  a->name = n;
  a->nameSize = static_cast<std::size_t>(p - n);
  while (p < e && blank(*p)) ++p;
  if (p >= e || *p != '=') return false;
  ++p;
  while (p < e && blank(*p)) ++p;
  if (p >= e || (*p != '"' && *p != '\'')) return false;
  const char* const v = p + 1;
  const void* q = std::memchr(v, *p, static_cast<std::size_t>(e - v));
  if (!q) return false;
  a->text = v;
  a->size = static_cast<std::size_t>(static_cast<const char*>(q) - v);
  *pp = static_cast<const char*>(q) + 1;
  return true;
}

// The start tag whose '<' is at p.
VELOTRA_IMPORT_PATH bool startTag(const char* p, const char* e, StartTag* t) {
  const char* q = p + 1;
  while (q < e && nameChar(*q)) ++q;
  if (q == p + 1) return false;
  t->name = p + 1;
  t->nameSize = static_cast<std::size_t>(q - t->name);
  t->attributes = q;
  for (;;) {
    PlainAttribute a;
    if (nextAttribute(&q, e, &a)) continue;
    // No attribute at q: the tag must end there.
    if (q < e && *q == '>') {
      t->end = q + 1;
      t->closed = false;
      return true;
    }
    if (e - q >= 2 && q[0] == '/' && q[1] == '>') {
      t->end = q + 2;
      t->closed = true;
      return true;
    }
    return false;
  }
}

// The end of the construct "<?" or "<!--" at p, or nullptr.
VELOTRA_IMPORT_PATH const char* afterMarkup(const char* p, const char* e) {
  const bool instruction = p[1] == '?';
  if (!instruction && !(e - p >= 4 && std::memcmp(p, "<!--", 4) == 0)) return nullptr;
  const char* const close = instruction ? "?>" : "-->";
  const std::size_t n = instruction ? 2 : 3;
  for (const char* q = p + (instruction ? 2 : 4); e - q >= static_cast<std::ptrdiff_t>(n); ++q) {
    q = static_cast<const char*>(std::memchr(q, close[0], static_cast<std::size_t>(e - q)));
    if (!q || e - q < static_cast<std::ptrdiff_t>(n)) return nullptr;
    if (std::memcmp(q, close, n) == 0) return q + n;
  }
  return nullptr;
}

// The first element of the whole text when it is a plain document, else
// nullptr.
VELOTRA_IMPORT_PATH const char* plainRoot(const char* b, const char* e) {
  if (e - b > std::numeric_limits<int32_t>::max() || std::memchr(b, '\0', static_cast<std::size_t>(e - b)))
    return nullptr;
  // A character reference the full parser may refuse; named entities it
  // takes whatever they are.
  for (const char* a = b; (a = static_cast<const char*>(std::memchr(a, '&', static_cast<std::size_t>(e - a))));)
    if (++a < e && *a == '#') return nullptr;
  // Where each open element's name starts: small, so that the check adds
  // no page to the stack.
  uint32_t open[kMaxDepth];
  int depth = 0;
  const char* root = nullptr;
  const char* p = skipMark(b, e);
  for (;;) {
    if (depth == 0) {
      while (p < e && blank(*p)) ++p;
      if (p >= e) return root;
      if (*p != '<') return nullptr;
    } else {
      p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(e - p)));
      if (!p) return nullptr;
    }
    if (e - p < 2) return nullptr;
    if (p[1] == '/') {
      if (depth == 0) return nullptr;
      const char* const name = b + open[depth - 1];
      const char* end = name;
      while (nameChar(*end)) ++end;  // the start tag ends before e
      const std::size_t m = static_cast<std::size_t>(end - name);
      const char* q = p + 2;
      if (static_cast<std::size_t>(e - q) < m || std::memcmp(q, name, m) != 0) return nullptr;
      q += m;
      while (q < e && blank(*q)) ++q;
      if (q >= e || *q != '>') return nullptr;
      p = q + 1;
      --depth;
      continue;
    }
    if (p[1] == '?' || p[1] == '!') {
      if (depth > 0) return nullptr;
      p = afterMarkup(p, e);
      if (!p) return nullptr;
      continue;
    }
    StartTag t;
    if (!startTag(p, e, &t)) return nullptr;
    if (depth == 0) {
      if (root) return nullptr;  // a second root: the full parser decides
      root = p;
    }
    p = t.end;
    if (!t.closed) {
      if (depth == kMaxDepth) return nullptr;
      open[depth++] = static_cast<uint32_t>(t.name - b);
    }
  }
}

// After the element whose start tag is at p, in a text plainRoot took.
VELOTRA_IMPORT_PATH const char* afterElement(const char* p, const char* e) {
  int depth = 0;
  for (;;) {
    if (p[1] == '/') {
      p = static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(e - p))) + 1;
      if (--depth == 0) return p;
    } else {
      StartTag t;
      startTag(p, e, &t);
      p = t.end;
      if (!t.closed) ++depth;
      else if (depth == 0) return p;
    }
    p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(e - p)));
  }
}

// An attribute as the element readers use it: its value, or none.
class PlainValue {
 public:
  PlainValue() = default;
  // An entity in the text is noted in *entity: the full parser translates it.
  PlainValue(const char* text, std::size_t size, bool* entity) : text_(text), size_(size), present_(true) {
    if (std::memchr(text, '&', size)) *entity = true;
  }
  explicit operator bool() const { return present_; }
  bool operator!() const { return !present_; }
  const PlainValue* operator->() const { return this; }
  const char* value() const { return text_; }
  std::size_t value_size() const { return size_; }

 private:
  const char* text_ = "";
  std::size_t size_ = 0;
  bool present_ = false;
};

// An element of a plain document, with the calls of the full parser's nodes
// that the readers below make.
class PlainNode {
 public:
  PlainNode() = default;
  PlainNode(const char* at, const char* end, bool* entity) : at_(at), end_(end), entity_(entity) {
    startTag(at, end, &tag_);
  }
  explicit operator bool() const { return at_ != nullptr; }
  bool operator!() const { return !at_; }
  const PlainNode* operator->() const { return this; }

  bool named(const char* name) const {
    const std::size_t n = std::strlen(name);
    return at_ && tag_.nameSize == n && std::memcmp(tag_.name, name, n) == 0;
  }
  // The first child of that name.
  PlainNode first_node(const char* name) const {
    return at_ && !tag_.closed ? childFrom(tag_.end, name) : PlainNode();
  }
  // The next element of that name among the parent's children.
  PlainNode next_sibling(const char* name) const { return childFrom(afterElement(at_, end_), name); }
  PlainValue first_attribute(const char* name) const {
    const std::size_t n = std::strlen(name);
    const char* p = tag_.attributes;
    for (PlainAttribute a; nextAttribute(&p, end_, &a);)
      if (a.nameSize == n && std::memcmp(a.name, name, n) == 0) return PlainValue(a.text, a.size, entity_);
    return PlainValue();
  }
  // As the full parser has it: the first run of text among the element's
  // own children that is not white space alone, with any white space before
  // it, or nothing.
  const char* value() const { return text().value(); }
  std::size_t value_size() const { return text().value_size(); }

 private:
  PlainNode childFrom(const char* p, const char* name) const {
    for (;;) {
      p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end_ - p)));
      if (p[1] == '/') return PlainNode();
      const PlainNode c(p, end_, entity_);
      if (c.named(name)) return c;
      p = afterElement(p, end_);
    }
  }
  PlainValue text() const {
    if (!at_ || tag_.closed) return PlainValue();
    for (const char* p = tag_.end;;) {
      const char* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end_ - p)));
      if (std::any_of(p, lt, [](char c) { return !blank(c); }))
        return PlainValue(p, static_cast<std::size_t>(lt - p), entity_);
      if (lt[1] == '/') return PlainValue();
      p = afterElement(lt, end_);
    }
  }

  const char* at_ = nullptr;
  const char* end_ = nullptr;
  bool* entity_ = nullptr;
  StartTag tag_;
};

// The readers below take the full parser's nodes and plain ones alike.
template <class N>
VELOTRA_IMPORT_PATH N child(N n, const char* name) { return n ? n->first_node(name) : N(); }

template <class N>
VELOTRA_IMPORT_PATH bool attr(N n, const char* name, QString* out) {
  if (!n) return false;
  const auto a = n->first_attribute(name);
  if (!a) return false;
  *out = QString::fromUtf8(a->value(), static_cast<int>(a->value_size()));
  return true;
}

template <class N>
VELOTRA_IMPORT_PATH auto attribute(N n, const char* name) -> decltype(n->first_attribute(name)) {
  return n ? n->first_attribute(name) : decltype(n->first_attribute(name))();
}

// A keyword is ASCII, so its bytes match exactly when the decoded text does;
// the decoding drops a byte-order mark at the start, and so does this.
template <class A>
VELOTRA_IMPORT_PATH bool is(const A& a, const char* keyword) {
  if (!a) return false;
  const char* const e = a->value() + a->value_size();
  const char* const v = skipMark(a->value(), e);
  const std::size_t n = std::strlen(keyword);
  return static_cast<std::size_t>(e - v) == n && std::memcmp(v, keyword, n) == 0;
}

// The plain forms instruments write, yyyy-MM-ddTHH:mm:ss as a local time and
// the same with a Z as a UTC time, are read digit by digit into the date and
// time Qt's ISO reading makes of them, as the SPE and CHN readers read
// theirs: in a fresh process Qt's general reader costs more than the rest of
// the file. Every other form (fractions, an offset, 24:00, other separators)
// and every date or time that is not valid goes to Qt's reader.
VELOTRA_IMPORT_PATH QDateTime dateTime(const char* t, std::size_t n) {
  static const char kPlain[] = "dddd-dd-ddTdd:dd:dd";
  constexpr std::size_t kLength = sizeof kPlain - 1;
  const bool utc = n == kLength + 1 && t[kLength] == 'Z';
  bool plain = n == kLength || utc;
  for (std::size_t i = 0; plain && i < kLength; ++i)
    plain = kPlain[i] == 'd' ? t[i] >= '0' && t[i] <= '9' : t[i] == kPlain[i];
  if (plain) {
    const auto number = [t](int at, int digits) {
      int v = 0;
      for (int i = at; i < at + digits; ++i) v = v * 10 + (t[i] - '0');
      return v;
    };
    const int h = number(11, 2), m = number(14, 2), s = number(17, 2);
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    if (date.isValid() && QTime::isValid(h, m, s))
      return QDateTime(date, QTime(h, m, s), utc ? Qt::UTC : Qt::LocalTime);
  }
  const QString text = QString::fromUtf8(t, static_cast<int>(n));
  QDateTime d = QDateTime::fromString(text, Qt::ISODate);
  if (!d.isValid()) d = QDateTime::fromString(text, QStringLiteral("yyyy-M-dTHH:mm:ss"));
  return d;
}

template <class N>
VELOTRA_IMPORT_PATH QDateTime dateTime(N n) { return n ? dateTime(n->value(), n->value_size()) : QDateTime(); }

// An ISO 8601 duration in seconds, read from its bytes: whatever is not
// ASCII is neither a digit nor a designator, as it is in Latin-1.
VELOTRA_IMPORT_PATH double durationSeconds(const char* b, const char* e) {
  const char* s = static_cast<const char*>(std::memchr(b, 'P', static_cast<size_t>(e - b)));
  if (!s) return 0.0;
  ++s;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  double total = 0.0;
  while (s < e) {
    if (*s >= '0' && *s <= '9') {
      const char* j = s;
      while (j < e && !letter(*j)) ++j;
      if (j >= e) break;  // a number without a designator
      // As C's atof in the C locale: a comma locale must not cut "12.5".
      double v = 0.0;
      velotra::readDouble(s, j, &v);
      const char u = *j;
      total += v * (u == 'D' ? 86400.0 : u == 'H' ? 3600.0 : u == 'M' ? 60.0 : 1.0);
      s = j + 1;
    } else {
      ++s;
    }
  }
  return total;
}

template <class N>
VELOTRA_IMPORT_PATH double duration(N n) { return n ? durationSeconds(n->value(), n->value() + n->value_size()) : 0.0; }

// Moves p over one piece (up to a space or a line end); true when the piece
// is a whole unsigned decimal number of at most 20 digits that fits 64 bits.
VELOTRA_IMPORT_PATH inline bool unsignedPiece(const char** pp, const char* e, uint64_t* v) {
  const char* p = *pp;
  if (e - p >= 8) {
    uint32_t x = 0;
    const int n = leadingDigits8(p, &x);
    if (n > 0 && n < 8 && (p[n] == ' ' || p[n] == '\n' || p[n] == '\r')) {
      *pp = p + n;
      *v = x;
      return true;
    }
  }
  const char* const b = p;
  // Nineteen digits cannot overflow; a twentieth is checked.
  const char* const safe = std::min(e, b + 19);
  uint64_t x = 0;
  while (p < safe && *p >= '0' && *p <= '9') x = x * 10 + static_cast<uint64_t>(*p++ - '0');
  bool ok = p > b;
  if (ok && p < e && p - b == 19 && *p >= '0' && *p <= '9') {
    const uint64_t digit = static_cast<uint64_t>(*p++ - '0');
    if (x > (std::numeric_limits<uint64_t>::max() - digit) / 10) ok = false;
    else x = x * 10 + digit;
  }
  // The rest of the piece, if any, makes it no number.
  while (p < e && *p != ' ' && *p != '\n' && *p != '\r') {
    ok = false;
    ++p;
  }
  *pp = p;
  if (!ok) return false;
  *v = x;
  return true;
}

// The counts of a ChannelData text, walked in place: pieces between spaces
// (a tab is no separator), line by line. With counted zeroes a 0 and the
// number after it on the same line stand for that many zeros.
VELOTRA_IMPORT_PATH ParseResult readCounts(const char* p, const char* e, bool counted, SpectrumFileData* d) {
  p = skipMark(p, e);
  // Counted zeroes cost nothing but their number: the counts' memory is
  // zero already.
  SpectrumCounts counts;
  for (;;) {
    while (p < e && (*p == ' ' || *p == '\n' || *p == '\r')) ++p;
    if (p >= e) break;
    const char* const b = p;
    uint64_t v = 0;
    if (!unsignedPiece(&p, e, &v)) continue;
    if (counted && v == 0) {
      // The piece after the zero, on the same line, is used up either way.
      while (p < e && *p == ' ') ++p;
      uint64_t zeros = 0;
      if (p < e && *p != '\n' && *p != '\r' && unsignedPiece(&p, e, &zeros)) {
        if (zeros > static_cast<uint64_t>(kMaxFileChannels) - counts.size())
          return ParseResult::fail(-301, QStringLiteral("N42: more than %1 channels").arg(kMaxFileChannels));
        counts.appendZeros(static_cast<size_t>(zeros));
      }
      continue;
    }
    if (v > std::numeric_limits<uint32_t>::max())
      return ParseResult::fail(-301, QStringLiteral("N42: count %1 exceeds 32 bits").arg(textOf(b, p).left(20)));
    if (counts.size() >= static_cast<size_t>(kMaxFileChannels))
      return ParseResult::fail(-301, QStringLiteral("N42: more than %1 channels").arg(kMaxFileChannels));
    counts.push_back(static_cast<uint32_t>(v));
  }
  if (!counts.empty()) {
    d->hasCounts = d->hasWindow = true;
    d->firstChannel = 0;
    d->lastChannel = static_cast<int>(counts.size()) - 1;
    d->counts = std::move(counts);
  }
  return ParseResult::ok();
}

template <class N>
VELOTRA_IMPORT_PATH void startAndStop(N startNode, double real, SpectrumFileData* d) {
  if (!startNode) return;
  const QDateTime start = dateTime(startNode);
  if (!start.isValid()) return;
  d->hasStart = true;
  d->start = start;
  const QDateTime stop = start.addSecs(wholeSeconds(real));
  if (stop.isValid()) {
    d->hasStop = true;
    d->stop = stop;
  }
}

template <class N>
VELOTRA_IMPORT_PATH N byReference(N root, const char* name, const QString& ref) {
  const N firstOfName = root->first_node(name);
  for (N n = firstOfName; n; n = n->next_sibling(name)) {
    QString id;
    if (attr(n, "id", &id) && id == ref) return n;
  }
  return firstOfName;
}

// Numbers separated by white space, up to the first piece that is not one.
template <class N>
VELOTRA_IMPORT_PATH std::vector<double> numberList(N n) {
  std::vector<double> out;
  if (!n) return out;
  const char* const e = n->value() + n->value_size();
  const char* p = skipMark(n->value(), e);
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (p < e) {
    while (p < e && space(*p)) ++p;
    const char* b = p;
    while (p < e && !space(*p)) ++p;
    if (p == b) break;
    double v = 0.0;
    if (!parseDouble(b, p, &v)) break;
    out.push_back(v);
  }
  return out;
}

// A file of several detectors (a portal's) keeps each detector's spectrum
// in the block of its detector: Measurement / DetectorData /
// DetectorMeasurement / SpectrumMeasurement / Spectrum. The first spectrum
// of a gamma detector is the one read; its DetectorData holds the start and
// real time where the spectrum does not.
template <class N>
struct DetectorSpectrum {
  N spectrum = N();
  N block = N();
};

template <class N>
VELOTRA_IMPORT_PATH DetectorSpectrum<N> firstGammaSpectrum(N meas) {
  for (N data = meas->first_node("DetectorData"); data; data = data->next_sibling("DetectorData"))
    for (N det = data->first_node("DetectorMeasurement"); det; det = det->next_sibling("DetectorMeasurement")) {
      const auto type = attribute(det, "DetectorType");
      if (type && !is(type, "Gamma")) continue;
      for (N m = det->first_node("SpectrumMeasurement"); m; m = m->next_sibling("SpectrumMeasurement"))
        if (N spectrum = child(m, "Spectrum")) return {spectrum, data};
    }
  return {};
}

template <class N>
VELOTRA_IMPORT_PATH ParseResult older(N root, SpectrumFileData* d) {
  N meas = child(root, "Measurement");
  if (!meas) return ParseResult::ok();
  N spec = child(meas, "Spectrum");
  N block = N();
  if (!spec) {
    const DetectorSpectrum<N> found = firstGammaSpectrum(meas);
    spec = found.spectrum;
    block = found.block;
  }
  if (!spec) return ParseResult::fail(-101, QStringLiteral("N42: the measurement holds no spectrum"));

  N realNode = child(spec, "RealTime");
  if (!realNode) realNode = child(block, "SampleRealTime");
  const double real = duration(realNode);
  if (N liveNode = child(spec, "LiveTime")) {
    const double live = duration(liveNode);
    if (live > 0 && real > 0) {
      d->hasTimes = true;
      d->liveTime = live;
      d->realTime = real;
    }
  }
  N startNode = child(spec, "StartTime");
  startAndStop(startNode ? startNode : child(block, "StartTime"), real, d);

  for (N cal = spec->first_node("Calibration"); cal; cal = cal->next_sibling("Calibration")) {
    const auto type = attribute(cal, "Type");
    if (!type) continue;
    const auto units = attribute(cal, "EnergyUnits");
    const double factor = is(units, "eV") ? 0.001 : is(units, "MeV") ? 1000.0 : 1.0;
    const QDateTime date = dateTime(child(cal, "CalibrationCreationDate"));
    std::vector<double> coeff;
    N eq = child(cal, "Equation");
    if (is(attribute(eq, "Model"), "Polynomial")) {
      if (N cn = child(eq, "Coefficients")) {
        // Cut at every single space: an empty piece is no number either.
        const char* const e = cn->value() + cn->value_size();
        const char* p = skipMark(cn->value(), e);
        for (const char* b = p;; b = p + 1) {
          p = b;
          while (p < e && *p != ' ') ++p;
          double v = 0.0;
          if (!parseDouble(b, p, &v) || std::fabs(v) > std::numeric_limits<float>::max())
            return ParseResult::fail(-301, QStringLiteral("N42: calibration coefficient \"%1\" is not a number")
                                               .arg(textOf(b, p).left(20)));
          coeff.push_back(static_cast<double>(static_cast<float>(v)) * factor);
          if (p >= e) break;
        }
      }
    }
    if (is(type, "Energy") && coeff.size() == 3 && coeff[1] > 1e-6) {
      d->hasEnergyCalibration = true;
      for (int i = 0; i < 3; ++i) d->energy[i] = coeff[static_cast<size_t>(i)];
      d->hasCalibrationDate = date.isValid();
      if (date.isValid()) d->calibrationDate = date;
    } else if (is(type, "FWHM") && is(attribute(cal, "FWHMUnits"), "Channels") && coeff.size() == 3) {
      d->hasFwhmChannelCoefficients = true;
      for (int i = 0; i < 3; ++i) d->fwhm[i] = coeff[static_cast<size_t>(i)];
    }
  }

  N data = child(spec, "ChannelData");
  if (!data) return ParseResult::fail(-101, QStringLiteral("N42: the spectrum holds no channel data"));
  const bool counted = is(attribute(data, "Compression"), "CountedZeroes");
  return readCounts(data->value(), data->value() + data->value_size(), counted, d);
}

template <class N>
VELOTRA_IMPORT_PATH ParseResult edition2011(N root, SpectrumFileData* d) {
  N meas = child(root, "RadMeasurement");
  if (!meas) return ParseResult::ok();
  N realNode = child(meas, "RealTimeDuration");
  const double real = duration(realNode);
  startAndStop(child(meas, "StartDateTime"), real, d);
  N spec = child(meas, "Spectrum");
  if (!spec) return ParseResult::ok();
  if (N liveNode = child(spec, "LiveTimeDuration")) {
    d->hasTimes = true;
    d->timesUnchecked = true;
    d->liveTime = duration(liveNode);
    d->realTime = real;
  }
  if (N data = child(spec, "ChannelData")) {
    const bool counted = is(attribute(data, "compressionCode"), "CountedZeroes");
    const ParseResult r = readCounts(data->value(), data->value() + data->value_size(), counted, d);
    if (r.code != 0) return r;
  }
  QString ref;
  if (!attr(spec, "energyCalibrationReference", &ref)) return ParseResult::ok();
  N ecal = byReference(root, "EnergyCalibration", ref);
  if (!ecal) return ParseResult::ok();
  // Instruments often write the quadratic with zero terms after it; a term
  // of higher order that is not zero is a calibration the document cannot
  // hold.
  const std::vector<double> c = numberList(child(ecal, "CoefficientValues"));
  if (c.size() < 3 || !(c[1] > 1e-6)) return ParseResult::ok();
  for (size_t i = 3; i < c.size(); ++i)
    if (c[i] != 0) return ParseResult::ok();
  d->hasEnergyCalibration = true;
  for (int i = 0; i < 3; ++i) d->energy[i] = c[static_cast<size_t>(i)];

  if (!attr(spec, "FWHMCalibrationReference", &ref)) return ParseResult::ok();
  N fcal = byReference(root, "FWHMCalibration", ref);
  if (!fcal) return ParseResult::ok();
  d->fwhmEnergies = numberList(child(fcal, "EnergyValues"));
  d->fwhmValues = numberList(child(fcal, "FWHMValues"));
  if (d->fwhmValues.size() > d->fwhmEnergies.size()) d->fwhmValues.resize(d->fwhmEnergies.size());
  if (d->fwhmEnergies.size() > d->fwhmValues.size()) d->fwhmEnergies.resize(d->fwhmValues.size());
  return ParseResult::ok();
}

}  // namespace

VELOTRA_IMPORT_PATH double parseN42Duration(const QString& t) {
  const QByteArray s = t.toLatin1();
  return durationSeconds(s.constData(), s.constData() + s.size());
}

VELOTRA_IMPORT_PATH ParseResult parseN42(const QByteArray& bytes, SpectrumFileData* out) {
  std::string text(bytes.constData(), static_cast<size_t>(bytes.size()));
  return parseN42InPlace(&text, out);
}

namespace {

template <class N>
ParseResult readRoot(N n42, N rad, SpectrumFileData* out) {
  SpectrumFileData d;
  ParseResult r;
  if (n42) r = older(n42, &d);
  else if (rad) r = edition2011(rad, &d);
  else return ParseResult::fail(-301, QStringLiteral("N42: neither N42InstrumentData nor RadInstrumentData"));
  if (r.code != 0) return r;
  *out = std::move(d);
  return r;
}

// A text whose nesting was checked.
ParseResult parseChecked(std::string* text, SpectrumFileData* out) {
  // On the heap: the parser's 64 KB pool on the stack would put every call
  // below it on stack pages a fresh process has not touched yet.
  const auto owned = std::make_unique<rapidxml::xml_document<char>>();
  rapidxml::xml_document<char>& doc = *owned;
  try {
    // The parser ends names and values with zeros written into the text; the
    // string's own terminator ends the whole. Elements are found by name and
    // their text read as their value, so no node is made for the text itself.
    doc.parse<rapidxml::parse_no_data_nodes>(&(*text)[0]);
  } catch (const rapidxml::parse_error& e) {
    return ParseResult::fail(-301, QStringLiteral("N42: not well-formed XML (%1)").arg(QLatin1String(e.what())));
  }
  return readRoot(doc.first_node("N42InstrumentData"), doc.first_node("RadInstrumentData"), out);
}

}  // namespace

ParseResult parseN42WithFullParser(std::string* text, SpectrumFileData* out) {
  if (tooDeep(text->data(), static_cast<int>(text->size())))
    return ParseResult::fail(-301, QStringLiteral("N42: elements nested too deeply"));
  return parseChecked(text, out);
}

VELOTRA_IMPORT_PATH ParseResult parseN42InPlace(std::string* text, SpectrumFileData* out) {
  const char* const b = text->data();
  const char* const e = b + text->size();
  if (tooDeep(b, static_cast<int>(text->size())))
    return ParseResult::fail(-301, QStringLiteral("N42: elements nested too deeply"));
  if (const char* at = plainRoot(b, e)) {
    bool entity = false;
    const PlainNode root(at, e, &entity);
    SpectrumFileData d;
    const ParseResult r = readRoot(root.named("N42InstrumentData") ? root : PlainNode(),
                                   root.named("RadInstrumentData") ? root : PlainNode(), &d);
    if (!entity) {
      if (r.code == 0) *out = std::move(d);
      return r;
    }
  }
  return parseChecked(text, out);
}

}  // namespace harlin
