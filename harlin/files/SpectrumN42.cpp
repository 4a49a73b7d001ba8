// ANSI N42.42 XML, the older edition (root N42InstrumentData) and the 2011
// edition (root RadInstrumentData).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <rapidxml.hpp>

#include "EnergyDeviation.h"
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

// The full parser's characters of names: an element's name ends at white
// space, '/', '>' or '?'; an attribute's also at '<', '=' and '!'. Looked up
// in one table: every tag of a file is walked by these.
enum : uint8_t { kBlank = 1, kName = 2, kAttributeName = 4 };
struct CharClasses {
  uint8_t of[256] = {};
  constexpr CharClasses() {
    for (int c = 0; c < 256; ++c) {
      const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
      const bool name = !blank && c != '/' && c != '>' && c != '?' && c != '\0';
      const bool attributeName = name && c != '<' && c != '=' && c != '!';
      of[c] = static_cast<uint8_t>((blank ? kBlank : 0) | (name ? kName : 0) | (attributeName ? kAttributeName : 0));
    }
  }
};
constexpr CharClasses kCharClasses;
inline bool isClass(char c, uint8_t k) { return kCharClasses.of[static_cast<unsigned char>(c)] & k; }
inline bool blank(char c) { return isClass(c, kBlank); }
inline bool nameChar(char c) { return isClass(c, kName); }
inline bool attributeNameChar(char c) { return isClass(c, kAttributeName); }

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
// tag ends at p) or the text is not one. A value holding '<' or '>' is noted
// in *bracket, where given.
VELOTRA_IMPORT_PATH bool nextAttribute(const char** pp, const char* e, PlainAttribute* a, bool* bracket = nullptr) {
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
  if (bracket && std::any_of(v, static_cast<const char*>(q), [](char c) { return c == '<' || c == '>'; }))
    *bracket = true;
  *pp = static_cast<const char*>(q) + 1;
  return true;
}

// The start tag whose '<' is at p.
VELOTRA_IMPORT_PATH bool startTag(const char* p, const char* e, StartTag* t, bool* bracket = nullptr) {
  const char* q = p + 1;
  while (q < e && nameChar(*q)) ++q;
  if (q == p + 1) return false;
  t->name = p + 1;
  t->nameSize = static_cast<std::size_t>(q - t->name);
  t->attributes = q;
  for (;;) {
    PlainAttribute a;
    if (nextAttribute(&q, e, &a, bracket)) continue;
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

// What the walk of a plain document shares: whether a text the readers take
// holds an entity (the full parser translates it), whether an attribute's
// value holds a bracket, and where the document's first elements end, noted
// by the check: the readers pass over the same elements again for each
// child they look up.
struct PlainWalk {
  static constexpr int kKept = 64;
  bool entity = false;
  bool inValue = false;
  const char* text = nullptr;
  int kept = 0;
  uint32_t starts[kKept], ends[kKept];  // in the order of their start tags

  // After the element whose start tag is at p, where it is kept, or nullptr.
  VELOTRA_IMPORT_PATH const char* after(const char* p) const {
    const auto at = static_cast<uint32_t>(p - text);
    const uint32_t* const s = std::lower_bound(starts, starts + kept, at);
    return s != starts + kept && *s == at ? text + ends[s - starts] : nullptr;
  }
};

// The first element of the whole text when it is a plain document, else
// nullptr. *bracketed is set where tooDeep's count of the levels may differ
// from the document's own: a '<' in a comment or instruction; walk->inValue
// where an attribute's value holds a '<' or '>', for the same reason.
// Elsewhere a plain document is no deeper than kMaxDepth, which tooDeep then
// finds as well.
VELOTRA_IMPORT_PATH const char* plainRoot(const char* b, const char* e, bool* bracketed,
                                          PlainWalk* walk) {
  if (e - b > std::numeric_limits<int32_t>::max() || std::memchr(b, '\0', static_cast<std::size_t>(e - b)))
    return nullptr;
  // A character reference the full parser may refuse; named entities it
  // takes whatever they are.
  for (const char* a = b; (a = static_cast<const char*>(std::memchr(a, '&', static_cast<std::size_t>(e - a))));)
    if (++a < e && *a == '#') return nullptr;
  // Where each open element's name starts, and its length: small, so that
  // the check adds no page to the stack.
  uint32_t open[kMaxDepth], openSize[kMaxDepth];
  uint8_t openKept[kMaxDepth];  // its place among the kept elements, plus 1, or 0
  walk->text = b;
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
      const std::size_t m = openSize[depth - 1];
      const char* q = p + 2;
      if (static_cast<std::size_t>(e - q) < m || std::memcmp(q, name, m) != 0) return nullptr;
      q += m;
      while (q < e && blank(*q)) ++q;
      if (q >= e || *q != '>') return nullptr;
      p = q + 1;
      if (const int k = openKept[depth - 1]) walk->ends[k - 1] = static_cast<uint32_t>(p - b);
      --depth;
      continue;
    }
    if (p[1] == '?' || p[1] == '!') {
      if (depth > 0) return nullptr;
      const char* const q = afterMarkup(p, e);
      if (!q) return nullptr;
      if (std::memchr(p + 1, '<', static_cast<std::size_t>(q - p - 1))) *bracketed = true;
      p = q;
      continue;
    }
    StartTag t;
    if (!startTag(p, e, &t, &walk->inValue)) return nullptr;
    if (depth == 0) {
      if (root) return nullptr;  // a second root: the full parser decides
      root = p;
    }
    const int kept = walk->kept < PlainWalk::kKept ? walk->kept++ : -1;
    if (kept >= 0) walk->starts[kept] = static_cast<uint32_t>(p - b);
    p = t.end;
    if (t.closed) {
      if (kept >= 0) walk->ends[kept] = static_cast<uint32_t>(p - b);
    } else {
      if (depth == kMaxDepth) return nullptr;
      open[depth] = static_cast<uint32_t>(t.name - b);
      openKept[depth] = static_cast<uint8_t>(kept + 1);
      openSize[depth++] = static_cast<uint32_t>(t.nameSize);
    }
  }
}

// After the element whose start tag is at p, in a text plainRoot took.
// Where no attribute's value holds a bracket, every tag ends at the first
// '>' after its '<', and closes itself where a '/' stands just before it.
VELOTRA_IMPORT_PATH const char* afterElement(const char* p, const char* e, const PlainWalk& walk) {
  if (const char* const a = walk.after(p)) return a;
  const bool inValue = walk.inValue;
  int depth = 0;
  for (;;) {
    if (p[1] == '/') {
      p = static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(e - p))) + 1;
      if (--depth == 0) return p;
    } else if (!inValue) {
      const char* const gt =
          static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(e - p)));
      p = gt + 1;
      if (gt[-1] != '/')
        ++depth;
      else if (depth == 0)
        return p;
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
  VELOTRA_IMPORT_PATH PlainValue(const char* text, std::size_t size, bool* entity) : text_(text), size_(size), present_(true) {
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
  VELOTRA_IMPORT_PATH PlainNode(const char* at, const char* end, PlainWalk* walk)
      : at_(at), end_(end), walk_(walk) {
    startTag(at, end, &tag_);
  }
  explicit operator bool() const { return at_ != nullptr; }
  bool operator!() const { return !at_; }
  const PlainNode* operator->() const { return this; }

  VELOTRA_IMPORT_PATH bool named(const char* name) const {
    const std::size_t n = std::strlen(name);
    return at_ && tag_.nameSize == n && std::memcmp(tag_.name, name, n) == 0;
  }
  // The first child of that name.
  VELOTRA_IMPORT_PATH PlainNode first_node(const char* name) const {
    return at_ && !tag_.closed ? childFrom(tag_.end, name) : PlainNode();
  }
  // The next element of that name among the parent's children.
  VELOTRA_IMPORT_PATH PlainNode next_sibling(const char* name) const {
    return childFrom(afterElement(at_, end_, *walk_), name);
  }
  VELOTRA_IMPORT_PATH PlainValue first_attribute(const char* name) const {
    const std::size_t n = std::strlen(name);
    const char* p = tag_.attributes;
    for (PlainAttribute a; nextAttribute(&p, end_, &a);)
      if (a.nameSize == n && std::memcmp(a.name, name, n) == 0)
        return PlainValue(a.text, a.size, &walk_->entity);
    return PlainValue();
  }
  // As the full parser has it: the first run of text among the element's
  // own children that is not white space alone, with any white space before
  // it, or nothing.
  VELOTRA_IMPORT_PATH const char* value() const { return text().value(); }
  VELOTRA_IMPORT_PATH std::size_t value_size() const { return text().value_size(); }

 private:
  // Only a child of that name has its tag read whole: the others are passed
  // over by their brackets.
  VELOTRA_IMPORT_PATH PlainNode childFrom(const char* p, const char* name) const {
    const std::size_t n = std::strlen(name);
    for (;;) {
      p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end_ - p)));
      if (p[1] == '/') return PlainNode();
      // Its tag ends with a '>' after the name, so the byte after a match is
      // in the text.
      if (static_cast<std::size_t>(end_ - p - 1) > n && std::memcmp(p + 1, name, n) == 0 &&
          !nameChar(p[1 + n]))
        return PlainNode(p, end_, walk_);
      p = afterElement(p, end_, *walk_);
    }
  }
  // Found once: the readers ask for the text's start and its size apart.
  VELOTRA_IMPORT_PATH const PlainValue& text() const {
    if (!textFound_) {
      textFound_ = true;
      text_ = findText();
    }
    return text_;
  }
  VELOTRA_IMPORT_PATH PlainValue findText() const {
    if (!at_ || tag_.closed) return PlainValue();
    for (const char* p = tag_.end;;) {
      const char* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end_ - p)));
      if (std::any_of(p, lt, [](char c) { return !blank(c); }))
        return PlainValue(p, static_cast<std::size_t>(lt - p), &walk_->entity);
      if (lt[1] == '/') return PlainValue();
      p = afterElement(lt, end_, *walk_);
    }
  }

  const char* at_ = nullptr;
  const char* end_ = nullptr;
  PlainWalk* walk_ = nullptr;
  StartTag tag_;
  mutable PlainValue text_;
  mutable bool textFound_ = false;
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
  // XML white space around a date and time belongs to no part of it.
  while (n > 0 && blank(*t)) ++t, --n;
  while (n > 0 && blank(t[n - 1])) --n;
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

// An ISO 8601 duration, PnDTnHnMnS, read from its bytes exactly: white space
// around it, whole numbers before each designator and a fraction (a point or
// a comma) on the last; false, with the reason, for anything else.
VELOTRA_IMPORT_PATH bool durationSeconds(const char* b, const char* e, double* out, const char** why) {
  while (b < e && blank(*b)) ++b;
  while (e > b && blank(e[-1])) --e;
  const auto fail = [why](const char* reason) {
    *why = reason;
    return false;
  };
  if (b < e && (*b == '-' || *b == '+')) return fail("a sign");
  if (b >= e || *b != 'P') return fail("no P at its start");
  const char* p = b + 1;
  // Designators in their order: D, then after T: H, M, S.
  static const char kOrder[] = "DHMS";
  static const double kSeconds[] = {86400.0, 3600.0, 60.0, 1.0};
  int next = 0;
  bool time = false, any = false, fraction = false;
  double total = 0.0;
  while (p < e) {
    if (*p == 'T') {
      if (time) return fail("a second T");
      time = true;
      next = std::max(next, 1);
      ++p;
      if (p >= e) return fail("no time after T");
      continue;
    }
    if (fraction) return fail("a fraction before its last part");
    const char* const n = p;
    while (p < e && *p >= '0' && *p <= '9') ++p;
    if (p == n) return fail(*p == '-' || *p == '+' ? "a sign" : "a part without its number");
    const char* const whole = p;
    std::string number(n, whole);
    if (p < e && (*p == '.' || *p == ',')) {
      const char* const f = ++p;
      while (p < e && *p >= '0' && *p <= '9') ++p;
      if (p == f) return fail("a fraction without digits");
      number += '.';
      number.append(f, p);
      fraction = true;
    }
    if (p >= e) return fail("a number without its designator");
    const char u = *p++;
    if (u == 'e' || u == 'E') return fail("an exponent");
    if (u == 'Y' || (u == 'M' && !time)) return fail("years or months, which have no fixed length");
    const char* at = std::strchr(kOrder, u);
    if (!at || u == '\0' || (u == 'D' && time) || (u != 'D' && !time)) return fail("an unknown designator");
    const int k = static_cast<int>(at - kOrder);
    if (k < next) return fail("its parts out of order");
    next = k + 1;
    double v = 0.0;
    if (!parseDouble(number.data(), number.data() + number.size(), &v)) v = HUGE_VAL;  // beyond any double
    total += v * kSeconds[k];
    any = true;
  }
  if (!any) return fail("no number");
  if (time && p > b && p[-1] == 'T') return fail("no time after T");
  *out = total;
  return true;
}

// A duration element as the time check takes it: a field without text when
// the element is missing; the refusal of a text that is no duration.
template <class N>
VELOTRA_IMPORT_PATH ParseResult duration(N n, const char* name, TimeField* t) {
  *t = TimeField();
  t->field = name;
  if (!n) return ParseResult::ok();
  t->first = n->value();
  t->last = t->first + n->value_size();
  const char* why = "";
  if (!durationSeconds(skipMark(t->first, t->last), t->last, &t->seconds, &why))
    return ParseResult::fail(-13, QStringLiteral("N42: %1 \"%2\" is not an ISO 8601 duration (%3)")
                                      .arg(QLatin1String(name), textOf(t->first, t->last).trimmed().left(40),
                                           QLatin1String(why)));
  return ParseResult::ok();
}

// The live and real time of a spectrum, both or neither: a live time alone
// would be a spectrum whose dead time, decay during the count and stop are
// unknown, which no other format holds; a real time alone holds no times.
VELOTRA_IMPORT_PATH ParseResult takeTimes(const TimeField& live, const TimeField& real, SpectrumFileData* d) {
  if (!live.stated()) {
    if (real.stated())
      addNote(&d->notes,
              QStringLiteral("N42: the spectrum states no live time; its times are not read"));
    return ParseResult::ok();
  }
  if (!real.stated())
    return ParseResult::fail(
        -13, QStringLiteral("N42: the spectrum states a live time (%1 \"%2\") but no real "
                            "time (%3): a spectrum's live and real time are read both or "
                            "neither")
                 .arg(QLatin1String(live.field), textOf(live.first, live.last).trimmed().left(40),
                      QLatin1String(real.field)));
  // The times as written, to a millionth: a writer's rounding.
  const ParseResult r = checkTimes("N42", live, real, 1e-6);
  if (r.code != 0) return r;
  d->hasTimes = true;
  d->liveTime = live.seconds;
  d->realTime = real.seconds;
  return ParseResult::ok();
}

// XML white space: space, tab, line feed, carriage return, in one test.
inline bool countSeparator(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u == ' ' || (u < ' ' && ((0x2600u >> u) & 1u));
}

// The next count of a ChannelData text from p on: pieces between XML white
// space, each a number of any decimal or exponent form. False at the end.
VELOTRA_IMPORT_PATH inline bool nextValue(const char** pp, const char* e, const char** first, double* v,
                                          uint32_t* plain, bool* isPlain, ParseResult* bad, size_t channel) {
  const char* p = *pp;
  while (p < e && countSeparator(*p)) ++p;
  if (p >= e) {
    *pp = p;
    return false;
  }
  *first = p;
  // Nearly every count is a few plain digits, read in one step.
  if (e - p >= 8) {
    uint32_t x = 0;
    const int n = leadingDigits8(p, &x);
    if (n > 0 && n < 8 && countSeparator(p[n])) {
      *pp = p + n;
      *plain = x;
      *isPlain = true;
      *v = x;
      return true;
    }
  }
  const char* const b = p;
  while (p < e && !countSeparator(*p)) ++p;
  *pp = p;
  *isPlain = false;
  if (!parseDouble(b, p, v)) {
    *bad = ParseResult::fail(-301, QStringLiteral("N42: ChannelData: \"%1\" (channel %2) %3")
                                       .arg(textOf(b, p).left(20))
                                       .arg(channel)
                                       .arg(whyNoNumber(b, p)));
    *v = std::nan("");
  }
  return true;
}

// Nearly every piece of a counts text is a few plain digits, read in one
// step: their number, or 0 for a piece of another form.
VELOTRA_IMPORT_PATH inline int plainAt(const char* q, const char* e, uint32_t* x) {
  if (e - q < 8) return 0;
  // Digit by digit: the counts of a long spectrum are mostly one to three
  // digits, which this reads in fewer steps than a word at a time.
  uint32_t v = 0;
  int n = 0;
  while (n < 8 && static_cast<unsigned char>(q[n] - '0') < 10) v = v * 10 + static_cast<uint32_t>(q[n++] - '0');
  if (n == 0 || n == 8 || !countSeparator(q[n])) return 0;
  *x = v;
  return n;
}

// The next piece of any form from *p on: false at the end.
VELOTRA_IMPORT_PATH bool nextPiece(const char** p, const char* e, const char** b, double* v, uint32_t* x,
                                   bool* plain, ParseResult* bad, size_t channel) {
  while (*p < e && countSeparator(**p)) ++*p;
  *b = *p;
  if (const int n = plainAt(*p, e, x)) {
    *p += n;
    *v = *x;
    return *plain = true;
  }
  return nextValue(p, e, b, v, x, plain, bad, channel);
}

ParseResult tooManyChannels() {
  return ParseResult::fail(-301, QStringLiteral("N42: more than %1 channels").arg(kMaxFileChannels));
}

// The counts of a ChannelData text, walked in place. With counted zeroes a
// 0 and the number after it stand for that many zeros.
VELOTRA_IMPORT_PATH ParseResult readCounts(const char* p, const char* e, bool counted, SpectrumFileData* d) {
  p = skipMark(p, e);
  // Counted zeroes cost nothing but their number: the counts' memory is
  // zero already.
  SpectrumCounts counts;
  size_t rounded = 0;
  ParseResult bad;
  const auto next = [&](const char** b, double* v, uint32_t* x, bool* plain) {
    return nextPiece(&p, e, b, v, x, plain, &bad, counts.size());
  };
  for (;;) {
    // The plain counts, in a loop of their own, on a pointer of its own
    // (the one the other forms share lives in memory).
    const char* q = p;
    for (;;) {
      while (q < e && countSeparator(*q)) ++q;
      uint32_t x = 0;
      const int n = q < e ? plainAt(q, e, &x) : 0;
      if (n == 0) break;
      if (counted && x == 0) {
        // A counted 0 whose number of zeros is plain digits too, read here:
        // a long spectrum has hundreds of them. Any other form of that
        // number is left to the general path below, from the 0 on.
        const char* z = q + n + 1;
        while (z < e && countSeparator(*z)) ++z;
        uint32_t zeros = 0;
        const int m = z < e ? plainAt(z, e, &zeros) : 0;
        if (m == 0) break;
        if (zeros > static_cast<size_t>(kMaxFileChannels) - counts.size()) return tooManyChannels();
        counts.appendZeros(zeros);
        q = z + m + 1;
        continue;
      }
      q += n + 1;  // the separator after it too
      if (counts.size() >= static_cast<size_t>(kMaxFileChannels)) return tooManyChannels();
      counts.push_back(x);
    }
    p = q;
    if (p >= e) break;
    // Another form, or a counted 0.
    const char* b = p;
    uint32_t x = 0;
    double v = 0.0;
    bool plain = false;
    if (!next(&b, &v, &x, &plain)) break;
    if (bad.code != 0) return bad;
    if (!plain) {
      bool r = false;
      if (!countOf(v, &x, &r))
        return ParseResult::fail(-301, QStringLiteral("N42: ChannelData: count \"%1\" (channel %2) is %3")
                                           .arg(textOf(b, p).left(20))
                                           .arg(counts.size())
                                           .arg(v < 0 ? QStringLiteral("negative")
                                                      : QStringLiteral("above 4294967295")));
      rounded += r;
    }
    if (counted && v == 0.0) {
      // The number of zeros the 0 stands for, a whole number.
      const char* zb = p;
      double zeros = 0.0;
      uint32_t zx = 0;
      if (!next(&zb, &zeros, &zx, &plain))
        return ParseResult::fail(-301, QStringLiteral("N42: ChannelData: the counted zeroes end in a 0 "
                                                      "without the number of zeros"));
      if (bad.code != 0) return bad;
      if (!(zeros >= 0.0) || zeros != std::floor(zeros))
        return ParseResult::fail(-301, QStringLiteral("N42: ChannelData: \"%1\" after a 0 (channel %2) is not "
                                                      "a number of zeros")
                                           .arg(textOf(zb, p).left(20))
                                           .arg(counts.size()));
      if (zeros > static_cast<double>(kMaxFileChannels - counts.size())) return tooManyChannels();
      counts.appendZeros(static_cast<size_t>(zeros));
      continue;
    }
    if (counts.size() >= static_cast<size_t>(kMaxFileChannels)) return tooManyChannels();
    counts.push_back(x);
  }
  if (counts.empty()) return ParseResult::fail(-101, QStringLiteral("N42: the spectrum's ChannelData holds no counts"));
  if (rounded > 0)
    addNote(
        &d->notes,
        (rounded == 1
             ? QStringLiteral("N42: 1 count that was not a whole number was rounded to the nearest")
             : QStringLiteral(
                   "N42: %1 counts that were not whole numbers were rounded to the nearest")
                   .arg(rounded)));
  if (rounded > 0) d->notesChangeResults = true;
  d->hasCounts = d->hasWindow = true;
  d->firstChannel = 0;
  d->lastChannel = static_cast<int>(counts.size()) - 1;
  d->counts = std::move(counts);
  return ParseResult::ok();
}

// The counts of a ChannelData element, with zero compression as either
// edition names it. Another compression is refused by its name: its counts
// read as plain ones would be another spectrum.
template <class N>
VELOTRA_IMPORT_PATH ParseResult readChannelData(N data, SpectrumFileData* d) {
  bool counted = false;
  for (const char* name : {"compressionCode", "Compression"}) {
    const auto a = attribute(data, name);
    if (!a || is(a, "") || is(a, "None")) continue;
    if (is(a, "CountedZeroes")) {
      counted = true;
      continue;
    }
    QString value;
    attr(data, name, &value);
    return ParseResult::fail(-301, QStringLiteral("N42: ChannelData %1=\"%2\" is a compression that is not read "
                                                  "(counts are read plain or as CountedZeroes)")
                                       .arg(QLatin1String(name), value.left(40)));
  }
  return readCounts(data->value(), data->value() + data->value_size(), counted, d);
}

template <class N>
VELOTRA_IMPORT_PATH void startAndStop(N startNode, const char* name, double real, SpectrumFileData* d) {
  if (!startNode) {
    addNote(&d->notes,
            QStringLiteral("N42: the measurement states no start (%1): the start is unknown")
                .arg(QLatin1String(name)));
    d->notesChangeResults = true;
    return;
  }
  const QDateTime start = dateTime(startNode);
  if (!start.isValid()) {
    addNote(&d->notes,
            QStringLiteral("N42: %1 \"%2\" is not a date and time: the start is unknown")
                .arg(QLatin1String(name),
                     textOf(startNode->value(), startNode->value() + startNode->value_size())
                         .trimmed()
                         .left(40)));
    d->notesChangeResults = true;
    return;
  }
  d->hasStart = true;
  d->start = start;
  const QDateTime stop = secondsLater(start, wholeSeconds(real));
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

// The numbers of a calibration: a few kept in place, more on the heap. Its
// code is the import's own: the standard vector's growth and copies are
// emitted apart from it, on pages a fresh process touches only for them.
class Doubles {
 public:
  Doubles() = default;
  VELOTRA_IMPORT_PATH Doubles(std::size_t n, double v) { assign(n, v); }
  Doubles(const Doubles&) = delete;
  Doubles& operator=(const Doubles&) = delete;
  VELOTRA_IMPORT_PATH ~Doubles() { delete[] heap_; }

  VELOTRA_IMPORT_PATH void push_back(double v) {
    if (size_ == capacity_) reserve(2 * capacity_);
    data_[size_++] = v;
  }
  VELOTRA_IMPORT_PATH void assign(std::size_t n, double v) {
    size_ = 0;
    reserve(n);
    std::fill(data_, data_ + n, v);
    size_ = n;
  }
  VELOTRA_IMPORT_PATH void assign(const Doubles& other) {
    size_ = 0;
    reserve(other.size_);
    std::copy(other.begin(), other.end(), data_);
    size_ = other.size_;
  }
  void clear() { size_ = 0; }
  std::size_t size() const { return size_; }
  const double* data() const { return data_; }
  double& operator[](std::size_t i) { return data_[i]; }
  double operator[](std::size_t i) const { return data_[i]; }
  double front() const { return data_[0]; }
  double back() const { return data_[size_ - 1]; }
  double& front() { return data_[0]; }
  double& back() { return data_[size_ - 1]; }
  const double* begin() const { return data_; }
  const double* end() const { return data_ + size_; }
  std::vector<double> toVector() const { return std::vector<double>(begin(), end()); }

 private:
  VELOTRA_IMPORT_PATH void reserve(std::size_t n) {
    if (n <= capacity_) return;
    double* const more = new double[n];
    std::copy(data_, data_ + size_, more);
    delete[] heap_;
    heap_ = data_ = more;
    capacity_ = n;
  }

  double inPlace_[8];
  double* data_ = inPlace_;
  double* heap_ = nullptr;
  std::size_t size_ = 0, capacity_ = 8;
};

// Numbers separated by white space, up to the first piece that is not one.
template <class N>
VELOTRA_IMPORT_PATH void numberList(N n, Doubles* out) {
  out->clear();
  if (!n) return;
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
    out->push_back(v);
  }
}

// Numbers separated by white space, every piece one.
template <class N>
VELOTRA_IMPORT_PATH ParseResult numbers(N n, const char* name, Doubles* out) {
  out->clear();
  if (!n) return ParseResult::ok();
  const char* const e = n->value() + n->value_size();
  const char* p = skipMark(n->value(), e);
  for (;;) {
    while (p < e && countSeparator(*p)) ++p;
    if (p >= e) return ParseResult::ok();
    const char* const b = p;
    while (p < e && !countSeparator(*p)) ++p;
    double v = 0.0;
    if (!parseDouble(b, p, &v))
      return ParseResult::fail(-301, QStringLiteral("N42: %1: \"%2\" %3")
                                         .arg(QLatin1String(name), textOf(b, p).left(20), whyNoNumber(b, p)));
    out->push_back(v);
  }
}

// An energy calibration as a file gives it: a polynomial of any degree in
// keV and, in the 2011 edition, deviation pairs (an offset in keV at a
// predicted energy, interpolated linearly between the pairs and held beyond
// them).
struct FileCalibration {
  FileCalibration() = default;
  // Dropped by the import's own code, as its numbers are.
  VELOTRA_IMPORT_PATH ~FileCalibration() {}
  bool present = false;
  Doubles poly;
  Doubles energies, offsets;
  bool hasDate = false;
  QDateTime date;
};

// The largest difference of a quadratic from the energies it is checked at.
struct LargestDifference {
  double q[3];
  double worst = 0.0, where = 0.0;
  VELOTRA_IMPORT_PATH void check(double ch, double e) {
    const double r = std::fabs(q[0] + ch * (q[1] + ch * q[2]) - e);
    if (r > worst) worst = r, where = e;
  }
};

// The file's polynomial at a channel.
VELOTRA_IMPORT_PATH double polynomialAt(const Doubles& t, double ch) {
  double e = 0.0;
  for (size_t i = t.size(); i-- > 0;) e = e * ch + t[i];
  return e;
}

// The document keeps a quadratic: the file's own where it is one, with its
// deviation pairs, which the document applies wherever it turns channels
// into energies; else the least-squares quadratic over the spectrum's
// channels, with the largest difference from the file's energies noted.
VELOTRA_IMPORT_PATH ParseResult applyCalibration(const FileCalibration& c, SpectrumFileData* d) {
  if (!c.present) return ParseResult::ok();
  const Doubles& t = c.poly;
  if (t.size() < 2 || !(t[1] > 1e-6)) {
    addNote(&d->notes,
            QStringLiteral(
                "N42: the energy calibration is not a polynomial that rises: it is not read"));
    return ParseResult::ok();
  }
  if (c.energies.size() != c.offsets.size())
    return ParseResult::fail(-301, QStringLiteral("N42: the energy calibration has %1 EnergyValues but %2 "
                                                  "EnergyDeviationValues")
                                       .arg(c.energies.size())
                                       .arg(c.offsets.size()));
  for (size_t i = 1; i < c.energies.size(); ++i)
    if (!(c.energies[i] > c.energies[i - 1]))
      return ParseResult::fail(-301, QStringLiteral("N42: the EnergyValues of the energy calibration do not "
                                                    "rise (%1 after %2)")
                                         .arg(formatG(c.energies[i]), formatG(c.energies[i - 1])));
  const bool deviations = std::any_of(c.offsets.begin(), c.offsets.end(), [](double v) { return v != 0.0; });
  const bool quadratic = std::all_of(t.begin() + std::min<size_t>(3, t.size()), t.end(), [](double v) { return v == 0.0; });
  double q[3] = {t[0], t[1], t.size() > 2 ? t[2] : 0.0};
  const double last = d->counts.empty() ? 0.0 : static_cast<double>(d->counts.size() - 1);
  if (quadratic) {
    // The slope is linear in the channel: its ends are its extremes.
    const std::vector<double> energies = c.energies.toVector(), offsets = c.offsets.toVector();
    const QString why = deviations ? EnergyDeviation::whyNot(energies, offsets) : QString();
    if (!(q[1] > 0.0 && q[1] + 2.0 * q[2] * last > 0.0) || !why.isEmpty()) {
      addNote(&d->notes,
              QStringLiteral(
                  "N42: the energy calibration%1 does not rise over the channels%2: it is not "
                  "read")
                  .arg(deviations ? QStringLiteral(" with its deviation pairs") : QString(),
                       why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')));
      return ParseResult::ok();
    }
    if (deviations) {
      d->deviationEnergies = energies;
      d->deviationOffsets = offsets;
    }
  } else {
    // A polynomial of a higher degree: the least-squares quadratic over the
    // channels of the file's energies, pairs applied.
    const size_t n = d->counts.size();
    const EnergyDeviation pairs{c.energies.toVector(), c.offsets.toVector()};
    Doubles energy(n, 0.0);
    for (size_t ch = 0; ch < n; ++ch) {
      const double e = polynomialAt(t, static_cast<double>(ch));
      energy[ch] = deviations ? pairs.corrected(e) : e;
    }
    if (!quadraticFit(n, 0, energy.data(), 1, q) || !(q[1] > 0.0) ||
        !(q[1] + 2.0 * q[2] * last > 0.0)) {
      addNote(&d->notes,
              QStringLiteral(
                  "N42: the energy calibration cannot be held as a quadratic: it is not read"));
      return ParseResult::ok();
    }
    LargestDifference largest{{q[0], q[1], q[2]}};
    for (size_t ch = 0; ch < n; ++ch) largest.check(static_cast<double>(ch), energy[ch]);
    // A millionth of a keV is rounding, not a difference.
    if (largest.worst > 1e-6) {
      d->notesChangeResults = true;
      addNote(&d->notes,
              QStringLiteral(
                  "N42: the energy calibration%1 was fitted by a quadratic over the %2 channels; "
                  "its energies differ from the file's by up to %3 keV (at %4 keV)")
                  .arg(deviations ? QStringLiteral(" with its deviation pairs") : QString())
                  .arg(n)
                  // One at a time (the numbers hold no '%'): the form
                  // with two is a template emitted apart from this code.
                  .arg(formatG(largest.worst))
                  .arg(formatG(largest.where)));
    }
  }
  d->hasEnergyCalibration = true;
  for (int i = 0; i < 3; ++i) d->energy[i] = q[i];
  d->hasCalibrationDate = c.hasDate;
  if (c.hasDate) d->calibrationDate = c.date;
  return ParseResult::ok();
}

// A file of several detectors (a portal's) keeps each detector's spectrum
// in the block of its detector: Measurement / DetectorData /
// DetectorMeasurement / SpectrumMeasurement / Spectrum. The first spectrum
// of a gamma detector (or of one without a type) is the one read, else the
// first of a detector of type Other; its DetectorData holds the start and
// real time where the spectrum does not.
template <class N>
struct DetectorSpectrum {
  N spectrum = N();
  N block = N();
};

template <class N>
VELOTRA_IMPORT_PATH DetectorSpectrum<N> firstGammaSpectrum(N meas) {
  for (const char* kind : {"Gamma", "Other"})
    for (N data = meas->first_node("DetectorData"); data; data = data->next_sibling("DetectorData"))
      for (N det = data->first_node("DetectorMeasurement"); det; det = det->next_sibling("DetectorMeasurement")) {
        const auto type = attribute(det, "DetectorType");
        if (type ? !is(type, kind) : std::strcmp(kind, "Gamma") != 0) continue;
        for (N m = det->first_node("SpectrumMeasurement"); m; m = m->next_sibling("SpectrumMeasurement"))
          if (N spectrum = child(m, "Spectrum")) return {spectrum, data};
      }
  return {};
}

// One Calibration element of the older edition into the energy or FWHM
// calibration.
template <class N>
VELOTRA_IMPORT_PATH ParseResult olderCalibration(N cal, FileCalibration* energy, SpectrumFileData* d) {
  const auto type = attribute(cal, "Type");
  if (!type) return ParseResult::ok();
  const auto units = attribute(cal, "EnergyUnits");
  const double factor = is(units, "eV") ? 0.001 : is(units, "MeV") ? 1000.0 : 1.0;
  const QDateTime date = dateTime(child(cal, "CalibrationCreationDate"));
  Doubles coeff;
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
        if (!parseDouble(b, p, &v))
          return ParseResult::fail(-301, QStringLiteral("N42: calibration coefficient \"%1\" %2")
                                             .arg(textOf(b, p).left(20), whyNoNumber(b, p)));
        if (std::fabs(v) > std::numeric_limits<float>::max())
          return ParseResult::fail(-301, QStringLiteral("N42: calibration coefficient \"%1\" is a number too large "
                                                        "for a calibration (above 3.4e38 in size)")
                                             .arg(textOf(b, p).left(20)));
        coeff.push_back(static_cast<double>(static_cast<float>(v)) * factor);
        if (p >= e) break;
      }
    }
  }
  if (is(type, "Energy") && coeff.size() < 2) {
    addNote(&d->notes,
            QStringLiteral(
                "N42: the energy calibration has %1, not the two or more of a polynomial that "
                "rises: it is not read")
                .arg(coeff.size() == 1 ? QStringLiteral("one coefficient")
                                       : QStringLiteral("no coefficients")));
  } else if (is(type, "Energy")) {
    energy->present = true;
    energy->poly.assign(coeff);
    energy->hasDate = date.isValid();
    if (date.isValid()) energy->date = date;
  } else if (is(type, "FWHM") && is(attribute(cal, "FWHMUnits"), "Channels") &&
             (coeff.size() == 2 || coeff.size() == 3)) {
    d->hasFwhmChannelCoefficients = true;
    for (int i = 0; i < 3; ++i) d->fwhm[i] = i < static_cast<int>(coeff.size()) ? coeff[static_cast<size_t>(i)] : 0.0;
  }
  return ParseResult::ok();
}

// Whether the space-separated list of ids holds id.
VELOTRA_IMPORT_PATH bool listed(const QString& ids, const QString& id) {
  return !id.isEmpty() && ids.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(id);
}

template <class N>
VELOTRA_IMPORT_PATH ParseResult older(N root, SpectrumFileData* d) {
  N meas = child(root, "Measurement");
  if (!meas) return ParseResult::fail(-101, QStringLiteral("N42: the file holds no measurement"));
  N spec = child(meas, "Spectrum");
  N block = N();
  if (!spec) {
    const DetectorSpectrum<N> found = firstGammaSpectrum(meas);
    spec = found.spectrum;
    block = found.block;
  }
  if (!spec) return ParseResult::fail(-101, QStringLiteral("N42: the measurement holds no spectrum"));

  TimeField live, real;
  N realNode = child(spec, "RealTime");
  const char* realName = "RealTime";
  if (!realNode) realNode = child(block, "SampleRealTime"), realName = "SampleRealTime";
  ParseResult r = duration(realNode, realName, &real);
  if (r.code == 0) r = duration(child(spec, "LiveTime"), "LiveTime", &live);
  if (r.code == 0) r = takeTimes(live, real, d);
  if (r.code != 0) return r;
  N startNode = child(spec, "StartTime");
  startAndStop(startNode ? startNode : child(block, "StartTime"), "StartTime", real.seconds, d);

  // Calibrations the spectrum names by id, wherever they stand, then its
  // own: its own win.
  FileCalibration energy;
  QString ids;
  if (attr(spec, "CalibrationIDs", &ids))
    for (N parent : {root, meas, block})
      for (N cal = parent ? parent->first_node("Calibration") : N(); cal; cal = cal->next_sibling("Calibration")) {
        QString id;
        if (attr(cal, "ID", &id) && listed(ids, id) && (r = olderCalibration(cal, &energy, d)).code != 0) return r;
      }
  for (N cal = spec->first_node("Calibration"); cal; cal = cal->next_sibling("Calibration"))
    if ((r = olderCalibration(cal, &energy, d)).code != 0) return r;

  N data = child(spec, "ChannelData");
  if (!data) return ParseResult::fail(-101, QStringLiteral("N42: the spectrum holds no channel data"));
  r = readChannelData(data, d);
  if (r.code != 0) return r;
  return applyCalibration(energy, d);
}

template <class N>
VELOTRA_IMPORT_PATH ParseResult edition2011(N root, SpectrumFileData* d) {
  // The first spectrum with channel data, in the first measurement that
  // holds one.
  // Found, the walk stops: the elements after it are never passed over.
  const auto found = [](N m, N* spec, N* data) {
    for (N s = m->first_node("Spectrum"); s; s = s->next_sibling("Spectrum"))
      if ((*data = child(s, "ChannelData"))) return *spec = s, true;
    return false;
  };
  N meas = root->first_node("RadMeasurement"), spec = N(), data = N();
  while (meas && !found(meas, &spec, &data)) meas = meas->next_sibling("RadMeasurement");
  if (!child(root, "RadMeasurement")) return ParseResult::fail(-101, QStringLiteral("N42: the file holds no measurement"));
  if (!data) return ParseResult::fail(-101, QStringLiteral("N42: no measurement holds a spectrum with channel data"));

  TimeField live, real;
  ParseResult r = duration(child(meas, "RealTimeDuration"), "RealTimeDuration", &real);
  if (r.code == 0) r = duration(child(spec, "LiveTimeDuration"), "LiveTimeDuration", &live);
  if (r.code == 0) r = takeTimes(live, real, d);
  if (r.code != 0) return r;
  startAndStop(child(meas, "StartDateTime"), "StartDateTime", real.seconds, d);
  r = readChannelData(data, d);
  if (r.code != 0) return r;

  QString ref;
  if (!attr(spec, "energyCalibrationReference", &ref)) return ParseResult::ok();
  N ecal = byReference(root, "EnergyCalibration", ref);
  if (!ecal) return ParseResult::ok();
  FileCalibration energy;
  energy.present = true;
  r = numbers(child(ecal, "CoefficientValues"), "CoefficientValues", &energy.poly);
  if (N dev = child(ecal, "EnergyDeviationValues")) {
    if (r.code == 0) r = numbers(child(ecal, "EnergyValues"), "EnergyValues", &energy.energies);
    if (r.code == 0) r = numbers(dev, "EnergyDeviationValues", &energy.offsets);
  }
  if (r.code == 0) r = applyCalibration(energy, d);
  if (r.code != 0 || !d->hasEnergyCalibration) return r;

  if (!attr(spec, "FWHMCalibrationReference", &ref)) return ParseResult::ok();
  N fcal = byReference(root, "FWHMCalibration", ref);
  if (!fcal) return ParseResult::ok();
  Doubles list;
  numberList(child(fcal, "EnergyValues"), &list);
  d->fwhmEnergies = list.toVector();
  numberList(child(fcal, "FWHMValues"), &list);
  d->fwhmValues = list.toVector();
  if (d->fwhmValues.size() > d->fwhmEnergies.size()) d->fwhmValues.resize(d->fwhmEnergies.size());
  if (d->fwhmEnergies.size() > d->fwhmValues.size()) d->fwhmEnergies.resize(d->fwhmValues.size());
  return ParseResult::ok();
}

}  // namespace

VELOTRA_IMPORT_PATH bool parseN42Duration(const QString& t, double* seconds, QString* why) {
  const QByteArray s = t.toUtf8();
  const char* reason = "";
  double v = 0.0;
  if (!durationSeconds(s.constData(), s.constData() + s.size(), &v, &reason)) {
    if (why) *why = QLatin1String(reason);
    return false;
  }
  *seconds = v;
  return true;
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
  if (r.code == 0)
    r = checkSpectrumMeaning("N42", d,
                             n42 ? SpectrumFields{"LiveTime", "RealTime", "StartTime", "StartTime"}
                                 : SpectrumFields{"LiveTimeDuration", "RealTimeDuration",
                                                  "StartDateTime", "StartDateTime"});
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
    return ParseResult::fail(-301, QStringLiteral("N42: not well-formed XML at line %1 (%2)")
                                       .arg(lineNumberAt(text->data(), e.where<char>()))
                                       .arg(QLatin1String(e.what())));
  }
  return readRoot(doc.first_node("N42InstrumentData"), doc.first_node("RadInstrumentData"), out);
}

}  // namespace

ParseResult parseN42WithFullParser(std::string* text, SpectrumFileData* out) {
  // XML in UTF-16 says so by its byte-order mark; it is read as UTF-8.
  decodeUtf16Text(text);
  if (tooDeep(text->data(), static_cast<int>(text->size())))
    return ParseResult::fail(-301, QStringLiteral("N42: elements nested too deeply"));
  return parseChecked(text, out);
}

VELOTRA_IMPORT_PATH ParseResult parseN42InPlace(std::string* text, SpectrumFileData* out) {
  decodeUtf16Text(text);
  const char* const b = text->data();
  const char* const e = b + text->size();
  // The walk of a plain document counts its levels: a second pass over
  // every tag is needed only where tooDeep might count otherwise.
  bool bracketed = false;
  PlainWalk walk;
  const char* const at = plainRoot(b, e, &bracketed, &walk);
  if ((!at || bracketed || walk.inValue) && tooDeep(b, static_cast<int>(text->size())))
    return ParseResult::fail(-301, QStringLiteral("N42: elements nested too deeply"));
  if (at) {
    const PlainNode root(at, e, &walk);
    SpectrumFileData d;
    // Not const: it is moved out, not copied by code emitted apart from this.
    ParseResult r = readRoot(root.named("N42InstrumentData") ? root : PlainNode(),
                             root.named("RadInstrumentData") ? root : PlainNode(), &d);
    if (!walk.entity) {
      if (r.code == 0) *out = std::move(d);
      return r;
    }
  }
  return parseChecked(text, out);
}

}  // namespace harlin
