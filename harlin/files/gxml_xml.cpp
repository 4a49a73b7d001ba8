#include "gxml_xml.h"

#include "SpectrumFiles.h"
#include "VelotraNumberText.h"
#include "VelotraImportPath.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <stdexcept>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Guards a block against the process locale: C printf follows uselocale(),
// which is per thread.
struct CLocaleScope {
  locale_t old;
  CLocaleScope() : old(uselocale(velotra::cLocale())) {}
  ~CLocaleScope() { uselocale(old); }
};

const char* copyValue(XmlDoc* doc, const QString& value, std::size_t* size) {
  const QByteArray bytes = value.toUtf8();
  *size = static_cast<std::size_t>(bytes.size());
  return doc->allocate_string(bytes.constData(), *size + 1);
}

XmlNode* findOrAdd(XmlDoc* doc, XmlNode* parent, const char* name, const char* value,
                   std::size_t valueSize) {
  if (!doc || !parent) return nullptr;
  XmlNode* node = parent->first_node(name);
  if (!node) {
    node = doc->allocate_node(rapidxml::node_element, doc->allocate_string(name));
    parent->append_node(node);
  }
  if (value) {
    const char* copy = doc->allocate_string(value, valueSize + 1);
    node->value(copy, valueSize);
  }
  return node;
}

}  // namespace

XmlNode* xmlDeclaration(XmlDoc* doc) {
  XmlNode* decl = doc->allocate_node(rapidxml::node_declaration);
  decl->append_attribute(doc->allocate_attribute("version", "1.0"));
  decl->append_attribute(doc->allocate_attribute("encoding", "utf-8"));
  return decl;
}

XmlNode* xmlAddMainNode(XmlDoc* doc, const char* name, const char* value) {
  return findOrAdd(doc, doc, name, value, value ? std::strlen(value) : 0);
}

XmlNode* xmlAddMainNode(XmlDoc* doc, const char* name, const QString& value) {
  const QByteArray bytes = value.toUtf8();
  return findOrAdd(doc, doc, name, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

XmlNode* xmlAddSubNode(XmlDoc* doc, XmlNode* parent, const char* name, const char* value) {
  return findOrAdd(doc, parent, name, value, value ? std::strlen(value) : 0);
}

XmlNode* xmlAddSubNode(XmlDoc* doc, XmlNode* parent, const char* name, const QString& value) {
  const QByteArray bytes = value.toUtf8();
  return findOrAdd(doc, parent, name, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

XmlNode* xmlAddSubNode(XmlDoc* doc, XmlNode* parent, const char* name, const std::string& value) {
  return findOrAdd(doc, parent, name, value.c_str(), value.size());
}

void xmlAddAttribute(XmlDoc* doc, XmlNode* element, const char* name, const char* value) {
  if (!doc || !element) return;
  const char* v = doc->allocate_string(value ? value : "");
  if (XmlAttr* a = element->first_attribute(name)) {
    a->value(v);
    return;
  }
  element->append_attribute(doc->allocate_attribute(doc->allocate_string(name), v));
}

void xmlAddAttribute(XmlDoc* doc, XmlNode* element, const char* name, const QString& value) {
  if (!doc || !element) return;
  std::size_t size = 0;
  const char* v = copyValue(doc, value, &size);
  if (XmlAttr* a = element->first_attribute(name)) {
    a->value(v, size);
    return;
  }
  element->append_attribute(doc->allocate_attribute(doc->allocate_string(name), v, 0, size));
}

VELOTRA_IMPORT_PATH XmlNode* xmlGetSubNodeValue(XmlNode* element, const char* name, QString* value) {
  if (!element) return nullptr;
  XmlNode* node = element->first_node(name);
  if (node && value) *value = gxml::text(node);
  return node;
}

VELOTRA_IMPORT_PATH XmlAttr* xmlGetAttributeValue(XmlNode* element, const char* name,
                                                  QString* value) {
  if (!element) return nullptr;
  XmlAttr* attr = element->first_attribute(name);
  if (attr && value) *value = gxml::text(attr);
  return attr;
}

namespace gxml {

namespace {

constexpr double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMostExactTen = 22;

// The first n (at most 7) significant digits of v > 0 as printf rounds its
// exact value, and the decimal exponent of the first digit. v is scaled by
// one exact power of ten, which errs by half a unit of the last place
// (below 1e-8 for these sizes): so the digits are printf's unless the part
// dropped lies within 1e-6 of a half. False for those, for v that is not
// normal and for exponents past the exact powers: to_chars decides them.
VELOTRA_IMPORT_PATH bool roundedDigits(double v, int n, uint64_t* digits, int* exponent) {
  if (!(v >= DBL_MIN && v <= DBL_MAX)) return false;
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  const int e2 = static_cast<int>(bits >> 52) - 1023;
  // log10(2) ~ 1233 / 4096: one off at most, mended below.
  int e = e2 * 1233 / 4096;
  const double low = kExactTens[n - 1], high = kExactTens[n];
  double m = 0.0;
  for (int tries = 0;; ++tries) {
    const int k = n - 1 - e;
    if (k > kMostExactTen || k < -kMostExactTen) return false;
    m = k >= 0 ? v * kExactTens[k] : v / kExactTens[-k];
    if (tries == 2) break;
    if (m >= high)
      ++e;
    else if (m < low)
      --e;
    else
      break;
  }
  if (!(m >= low * (1 - 1e-12) && m < high)) return false;
  // m is below 1e7: the signed conversions are single instructions.
  int64_t w = static_cast<int64_t>(m);
  const double dropped = m - static_cast<double>(w);
  if (std::fabs(dropped - 0.5) < 1e-6) return false;
  if (dropped > 0.5) ++w;
  if (w >= static_cast<int64_t>(high)) {
    w /= 10;
    ++e;
  }
  *digits = static_cast<uint64_t>(w);
  *exponent = e;
  return true;
}

// "00" to "99", two digits at a time.
struct DigitPairs {
  char text[200];
  constexpr DigitPairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitPairs kPairs;

void pairInto(char* out, uint32_t v) { std::memcpy(out, kPairs.text + 2 * v, 2); }

// Six digits below 1e6, leading zeros included.
void sixDigitsInto(char* out, uint32_t w) {
  const uint32_t high = w / 10000, low = w % 10000;
  pairInto(out, high);
  pairInto(out + 2, low / 100);
  pairInto(out + 4, low % 100);
}

// The n (six or seven) digits, leading zeros included, into out.
void digitsInto(char* out, uint64_t digits, int n) {
  auto w = static_cast<uint32_t>(digits);
  if (n == 7) {
    *out++ = static_cast<char>('0' + w / 1000000);
    w %= 1000000;
  }
  sixDigitsInto(out, w);
}

// "e+05", "E-12", "e+123".
char* exponentInto(char* p, char letter, int e) {
  *p++ = letter;
  *p++ = e < 0 ? '-' : '+';
  unsigned a = static_cast<unsigned>(e < 0 ? -e : e);
  if (a >= 100) {
    *p++ = static_cast<char>('0' + a / 100);
    a %= 100;
  }
  *p++ = static_cast<char>('0' + a / 10);
  *p++ = static_cast<char>('0' + a % 10);
  return p;
}

// Up to seven characters: a loop of them would become a call to memcpy.
char* copyShort(char* out, const char* s, int n) {
  if (n & 4) {
    std::memcpy(out, s, 4);
    out += 4;
    s += 4;
  }
  if (n & 2) {
    std::memcpy(out, s, 2);
    out += 2;
    s += 2;
  }
  if (n & 1) *out++ = *s;
  return out;
}

// printf's text for one value, by std::to_chars: the same digits, without
// the locale and the format parsing of vsnprintf. "%E" and "%g", the
// formats of a document's long lists, take their digits from roundedDigits
// where it can tell them.
char* formatE(char* out, char* end, double v, int precision) {
  uint64_t w = 0;
  int e = 0;
  if (precision == 6 && end - out >= 16 && (v == 0.0 || roundedDigits(std::fabs(v), 7, &w, &e))) {
    if (std::signbit(v)) *out++ = '-';
    char d[7];
    digitsInto(d, w, 7);
    *out++ = d[0];
    *out++ = '.';
    std::memcpy(out, d + 1, 6);
    return exponentInto(out + 6, 'E', e);
  }
  char* const start = out;
  out = std::to_chars(out, end, v, std::chars_format::scientific, precision).ptr;
  // "%E" writes the exponent letter, infinity and NaN in capitals.
  for (char* p = start; p < out; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  return out;
}
char* formatF(char* out, char* end, double v, int precision) {
  return std::to_chars(out, end, v, std::chars_format::fixed, precision).ptr;
}
// The longest "%g" text: "-1.23457e-308".
constexpr std::ptrdiff_t kGRoomOfOne = 13;
// Also the import's, for the numbers of its notes.
VELOTRA_IMPORT_PATH char* formatG(char* out, char* end, double v) {
  uint64_t w = 0;
  int e = 0;
  if (end - out < kGRoomOfOne || !(v == 0.0 || roundedDigits(std::fabs(v), 6, &w, &e)))
    return std::to_chars(out, end, v, std::chars_format::general, 6).ptr;
  if (std::signbit(v)) *out++ = '-';
  if (v == 0.0) {
    *out++ = '0';
    return out;
  }
  char d[6];
  digitsInto(d, w, 6);
  // Trailing zeros are dropped, and the point when no digit follows it.
  int kept = 6;
  while (kept > 1 && d[kept - 1] == '0') --kept;
  if (e < -4 || e >= 6) {
    *out++ = d[0];
    if (kept > 1) {
      *out++ = '.';
      out = copyShort(out, d + 1, kept - 1);
    }
    return exponentInto(out, 'e', e);
  }
  if (e >= 0) {
    // The whole part has every digit up to the point, zeros too.
    const int whole = e + 1;
    out = copyShort(out, d, whole);
    if (kept > whole) {
      *out++ = '.';
      out = copyShort(out, d + whole, kept - whole);
    }
    return out;
  }
  // "0." and up to three zeros before the digits.
  std::memcpy(out, "0.000", 5);
  out += 1 - e;
  return copyShort(out, d, kept);
}

// Room for the longest fixed-notation double with 17 decimals.
constexpr int kNumberRoom = 400;

std::string vformat(const char* format, va_list args) {
  CLocaleScope scope;
  va_list again;
  va_copy(again, args);
  char small[128];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  std::string out;
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
    out.assign(small, static_cast<std::size_t>(n));
  } else if (n >= 0) {
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(&out[0], out.size(), format, again);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  return out;
}

}  // namespace

std::string cfmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  // The conversions the files use: %d, %u, %E, %f, %lf, %g with an optional
  // precision. Anything else goes to vsnprintf under the C locale.
  std::string out;
  char buf[kNumberRoom];
  bool plain = true;
  for (const char* f = format; *f && plain; ++f) {
    if (*f != '%') {
      out += *f;
      continue;
    }
    ++f;
    int precision = -1;
    if (*f == '.') {
      precision = 0;
      for (++f; *f >= '0' && *f <= '9'; ++f) precision = precision * 10 + (*f - '0');
    }
    if (*f == 'l' && f[1] == 'f') ++f;
    char* end = buf;
    switch (*f) {
      case 'd':
        end = precision < 0 ? std::to_chars(buf, buf + sizeof buf, va_arg(args, int)).ptr : nullptr;
        break;
      case 'u':
        end = precision < 0 ? std::to_chars(buf, buf + sizeof buf, va_arg(args, unsigned)).ptr : nullptr;
        break;
      case 'E':
        end = formatE(buf, buf + sizeof buf, va_arg(args, double), precision < 0 ? 6 : precision);
        break;
      case 'f':
        end = formatF(buf, buf + sizeof buf, va_arg(args, double), precision < 0 ? 6 : precision);
        break;
      case 'g':
        end = precision < 0 ? formatG(buf, buf + sizeof buf, va_arg(args, double)) : nullptr;
        break;
      case '%':
        *end++ = '%';
        break;
      default:
        end = nullptr;
    }
    if (!end) plain = false;
    else out.append(buf, static_cast<std::size_t>(end - buf));
  }
  va_end(args);
  if (!plain) out = vformat(format, again);
  va_end(again);
  return out;
}

std::string fD(int v) {
  char buf[16];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
std::string fE(double v) {
  char buf[kNumberRoom];
  return std::string(buf, formatE(buf, buf + sizeof buf, v, 6));
}
std::string fE2(double a, double b) {
  char buf[2 * kNumberRoom];
  char* p = formatE(buf, buf + kNumberRoom, a, 6);
  *p++ = ' ';
  return std::string(buf, formatE(p, buf + sizeof buf, b, 6));
}
std::string f17E(double v) {
  char buf[kNumberRoom];
  return std::string(buf, formatE(buf, buf + sizeof buf, v, 17));
}
std::string fLf(double v) {
  char buf[kNumberRoom];
  return std::string(buf, formatF(buf, buf + sizeof buf, v, 6));
}
VELOTRA_IMPORT_PATH std::string fG(double v) {
  char buf[kNumberRoom];
  return std::string(buf, formatG(buf, buf + sizeof buf, v));
}
namespace {

// Bounds of one list item with its space: "4294967295 ", "-2147483648 "
// and, for "%g", "-1.23457e-308 ".
constexpr std::size_t kCountRoom = 11;
constexpr std::size_t kIntRoom = 12;
constexpr std::size_t kGRoom = 14;

char* writeCounts(char* p, const uint32_t* values, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    p = std::to_chars(p, p + kCountRoom, values[i]).ptr;
    *p++ = ' ';
  }
  return p;
}

char* writeDs(char* p, const int* values, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    p = std::to_chars(p, p + kIntRoom - 1, values[i]).ptr;
    *p++ = ' ';
  }
  return p;
}

char* writeGs(char* p, const double* values, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    // Most channels of a fit's curves lie outside its regions: 0.
    uint64_t bits = 0;
    std::memcpy(&bits, &values[i], sizeof bits);
    if (bits == 0) {
      *p++ = '0';
    } else {
      p = formatG(p, p + kGRoom, values[i]);
    }
    *p++ = ' ';
  }
  return p;
}

// The list written straight into the document's storage as the value of the
// named child.
template <class T, class Write>
XmlNode* addList(XmlDoc* doc, XmlNode* parent, const char* name, const T* values, std::size_t n, std::size_t room,
                 Write write) {
  XmlNode* node = xmlAddSubNode(doc, parent, name);
  if (!node) return node;
  char* text = doc->allocate_string(nullptr, n * room + 1);
  const char* end = write(text, values, n);
  node->value(text, static_cast<std::size_t>(end - text));
  return node;
}

}  // namespace

std::string gList(const double* values, std::size_t n) {
  std::string out(n * kGRoom, '\0');
  out.resize(static_cast<std::size_t>(writeGs(&out[0], values, n) - out.data()));
  return out;
}

XmlNode* xmlAddSubNodeCounts(XmlDoc* doc, XmlNode* parent, const char* name, const uint32_t* values, std::size_t n) {
  return addList(doc, parent, name, values, n, kCountRoom, writeCounts);
}

XmlNode* xmlAddSubNodeDs(XmlDoc* doc, XmlNode* parent, const char* name, const int* values, std::size_t n) {
  return addList(doc, parent, name, values, n, kIntRoom, writeDs);
}

char* Numbers::next() {
  if (count_ == kMost) throw std::logic_error("more numbers than a value holds");
  if (count_++ > 0) text_[size_++] = ' ';
  return text_ + size_;
}

Numbers& Numbers::d(int v) {
  char* p = next();
  size_ = static_cast<std::size_t>(std::to_chars(p, p + kRoom - 1, v).ptr - text_);
  return *this;
}

Numbers& Numbers::e(double v) {
  char* p = next();
  size_ = static_cast<std::size_t>(formatE(p, p + kRoom - 1, v, 6) - text_);
  return *this;
}

Numbers& Numbers::e17(double v) {
  char* p = next();
  size_ = static_cast<std::size_t>(formatE(p, p + kRoom - 1, v, 17) - text_);
  return *this;
}

XmlNode* xmlAddSubNodeGs(XmlDoc* doc, XmlNode* parent, const char* name, const double* values,
                         std::size_t stored, std::size_t n) {
  stored = std::min(stored, n);
  XmlNode* node = xmlAddSubNode(doc, parent, name);
  if (!node) return node;
  // Room for the stored values and "0 " for each channel after them.
  char* text = doc->allocate_string(nullptr, stored * kGRoom + 2 * (n - stored) + 1);
  char* end = writeGs(text, values, stored);
  for (std::size_t i = stored; i < n; ++i) {
    *end++ = '0';
    *end++ = ' ';
  }
  node->value(text, static_cast<std::size_t>(end - text));
  return node;
}

namespace {
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
const char* skipSpace(const char* p) {
  while (*p && isSpace(*p)) ++p;
  return p;
}

// The end of the white-space free run at p.
const char* runEnd(const char* p) {
  while (*p && !isSpace(*p)) ++p;
  return p;
}
}  // namespace

Scan& Scan::i(int& out) {
  if (!ok_) return *this;
  p_ = skipSpace(p_);
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(p_, &end, 10);
  if (end == p_) {
    ok_ = false;
    return *this;
  }
  // sscanf's overflow is undefined; clamp instead.
  out = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v);
  p_ = end;
  ++fields_;
  return *this;
}

Scan& Scan::u(unsigned& out) {
  int v = 0;
  const char* before = p_;
  i(v);
  if (ok_ && p_ != before) out = static_cast<unsigned>(v);
  return *this;
}

Scan& Scan::d(double& out) {
  if (!ok_) return *this;
  p_ = skipSpace(p_);
  double v = 0.0;
  const char* end = velotra::readDouble(p_, runEnd(p_), &v);
  if (end == p_) {
    ok_ = false;
    return *this;
  }
  out = v;
  p_ = end;
  ++fields_;
  return *this;
}

Scan& Scan::lit(const char* text) {
  if (!ok_) return *this;
  for (const char* t = text; *t; ++t) {
    if (isSpace(*t)) {
      p_ = skipSpace(p_);
    } else if (*p_ == *t) {
      ++p_;
    } else {
      ok_ = false;
      return *this;
    }
  }
  return *this;
}

bool toDouble(const char* text, double* out) {
  if (!text) return false;
  const char* p = skipSpace(text);
  return toDouble(p, runEnd(p), out);
}

bool toDouble(const char* first, const char* last, double* out) {
  while (first < last && isSpace(*first)) ++first;
  const char* run = first;
  while (run < last && !isSpace(*run)) ++run;
  return velotra::readDouble(first, run, out) != first;
}

bool toUInt32(const char* first, const char* last, uint32_t* out) {
  // A count of the spectrum files, without the sign they allow.
  return first < last && *first != '+' && harlin::parseCount(first, last, out);
}

std::vector<double> numbersOf(const char* text) {
  std::vector<double> out;
  forEachPart(text, [&](const char* first, const char* last) {
    double v = 0.0;
    toDouble(first, last, &v);
    out.push_back(v);
    return true;
  });
  return out;
}

QString text(const XmlNode* node) {
  if (!node) return QString();
  return QString::fromUtf8(node->value(), static_cast<int>(node->value_size()));
}

QString text(const XmlAttr* attr) {
  if (!attr) return QString();
  return QString::fromUtf8(attr->value(), static_cast<int>(attr->value_size()));
}

const char* raw(const XmlNode* node) { return node ? node->value() : ""; }

XmlNode* child(XmlNode* parent, const char* name) {
  return parent ? parent->first_node(name) : nullptr;
}

void removeAllChildren(XmlNode* node) {
  if (node) node->remove_all_nodes();
}

}  // namespace gxml

VELOTRA_IMPORT_PATH bool xmlNestingTooDeep(const char* p, int maxDepth) {
  int depth = 0;
  // Straight from tag to tag: most of a spectrum's file is the text of its counts.
  while ((p = std::strchr(p, '<'))) {
    if (std::strncmp(p, "<!--", 4) == 0) {
      const char* e = std::strstr(p + 4, "-->");
      if (!e) return false;
      p = e + 3;
    } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
      const char* e = std::strstr(p + 9, "]]>");
      if (!e) return false;
      p = e + 3;
    } else if (p[1] == '!' || p[1] == '?') {
      const char* e = std::strchr(p, '>');
      if (!e) return false;
      p = e + 1;
    } else if (p[1] == '/') {
      --depth;
      ++p;
    } else {
      char quote = 0;
      const char* q = p + 1;
      for (; *q; ++q) {
        if (quote) {
          if (*q == quote) quote = 0;
        } else if (*q == '"' || *q == '\'') {
          quote = *q;
        } else if (*q == '>') {
          break;
        }
      }
      if (!*q) return false;
      if (q[-1] != '/' && ++depth > maxDepth) return true;
      p = q + 1;
    }
  }
  return false;
}

namespace {

constexpr const char* entityOf(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    // A text may hold a NUL (the reader makes one of "&#;"): written as it
    // is, it would end the file there for the reader.
    case '\0': return "&#0;";
    default: return nullptr;
  }
}

// Marks the characters an entity stands for.
struct SpecialTable {
  bool is[256];
  constexpr SpecialTable() : is() {
    for (int c = 0; c < 256; ++c) is[c] = entityOf(static_cast<char>(c)) != nullptr;
  }
};
constexpr SpecialTable kSpecial;

#ifdef __SSE2__
// The bits of the 16 characters at v that an entity stands for. '<' and
// '>' differ in bit 1 only, '&' and '\'' in bit 0 only, so setting that bit
// tells each pair by one comparison.
int specialMask(__m128i v) {
  const __m128i angle = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)), _mm_set1_epi8('>'));
  const __m128i ampApos = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(1)), _mm_set1_epi8('\''));
  const __m128i quot = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  const __m128i nul = _mm_cmpeq_epi8(v, _mm_setzero_si128());
  return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(angle, ampApos), _mm_or_si128(quot, nul)));
}
#endif

// The printed size without entities: what a print needs unless values hold
// characters that entities stand for.
std::size_t printedSize(const XmlNode* n, int level) {
  std::size_t size = static_cast<std::size_t>(level) * 2 + 2 * n->name_size() + n->value_size() + 8;
  for (const XmlAttr* a = n->first_attribute(); a; a = a->next_attribute())
    size += a->name_size() + a->value_size() + 4;
  for (const XmlNode* c = n->first_node(); c; c = c->next_sibling())
    size += printedSize(c, level + 1);
  return size;
}

// Prints at the end of a string made long enough beforehand, so that a
// piece is one copy; only entities can ask for more room.
class Printer {
 public:
  Printer(std::string& out, std::size_t room) : out_(out) {
    const std::size_t used = out.size();
    out.resize(used + room);
    p_ = &out[0] + used;
    end_ = &out[0] + out.size();
  }
  ~Printer() { out_.resize(static_cast<std::size_t>(p_ - out_.data())); }
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  void node(const XmlNode* n, int level);

 private:
  void room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - p_) < n) grow(n);
  }
  void grow(std::size_t n) {
    const std::size_t used = static_cast<std::size_t>(p_ - out_.data());
    out_.resize(std::max(2 * out_.size(), used + n));
    p_ = &out_[0] + used;
    end_ = &out_[0] + out_.size();
  }
  void put(const char* s, std::size_t n) {
    room(n);
    // Most pieces are names and short values: copied without a call, by
    // two overlapping words that read nothing past the piece.
    if (n >= 8 && n <= 16) {
      std::memcpy(p_, s, 8);
      std::memcpy(p_ + n - 8, s + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(p_, s, 4);
      std::memcpy(p_ + n - 4, s + n - 4, 4);
    } else if (n < 4) {
      for (std::size_t i = 0; i < n; ++i) p_[i] = s[i];
    } else {
      std::memcpy(p_, s, n);
    }
    p_ += n;
  }
  template <std::size_t N>
  void put(const char (&literal)[N]) {
    put(literal, N - 1);
  }
  void tabs(int level) {
    room(static_cast<std::size_t>(level));
    for (int i = 0; i < level; ++i) *p_++ = '\t';
  }
  void escaped(const char* s, std::size_t n) {
    const char* const end = s + n;
    for (;;) {
      s = copyPlain(s, end);
      if (s == end) return;
      const char* entity = entityOf(*s);
      const std::size_t length = std::strlen(entity);
      room(length);
      std::memcpy(p_, entity, length);
      p_ += length;
      ++s;
    }
  }
  // Copies [s, end) up to the first character an entity stands for and
  // returns where it stopped: one pass over the text, sixteen characters at
  // a time where the processor can, for the long lists of numbers.
  const char* copyPlain(const char* s, const char* end) {
    // A block is stored whole, past the stop too: the room for 16 more.
    room(static_cast<std::size_t>(end - s) + 16);
#ifdef __SSE2__
    for (; end - s >= 16; s += 16, p_ += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p_), v);
      if (const int mask = specialMask(v)) {
        const int k = __builtin_ctz(static_cast<unsigned>(mask));
        p_ += k;
        return s + k;
      }
    }
#endif
    for (; s < end && !kSpecial.is[static_cast<unsigned char>(*s)]; ++s) *p_++ = *s;
    return s;
  }

  std::string& out_;
  char* p_;
  char* end_;
};

void Printer::node(const XmlNode* n, int level) {
  if (n->type() != rapidxml::node_element && n->type() != rapidxml::node_declaration) return;
  tabs(level);
  const bool decl = n->type() == rapidxml::node_declaration;
  if (decl) {
    put("<?xml");
  } else {
    put("<");
    put(n->name(), n->name_size());
  }
  for (const XmlAttr* a = n->first_attribute(); a; a = a->next_attribute()) {
    put(" ");
    put(a->name(), a->name_size());
    put("=\"");
    escaped(a->value(), a->value_size());
    put("\"");
  }
  if (decl) {
    put("?>\n");
    return;
  }
  const XmlNode* kid = n->first_node();
  while (kid && kid->type() != rapidxml::node_element) kid = kid->next_sibling();
  if (kid) {
    put(">\n");
    for (const XmlNode* c = n->first_node(); c; c = c->next_sibling()) node(c, level + 1);
    tabs(level);
    put("</");
    put(n->name(), n->name_size());
    put(">\n");
  } else if (n->value_size() > 0) {
    put(">");
    escaped(n->value(), n->value_size());
    put("</");
    put(n->name(), n->name_size());
    put(">\n");
  } else {
    put("/>\n");
  }
}

}  // namespace

void xmlPrintNode(std::string& out, const XmlNode* n, int level) {
  Printer(out, printedSize(n, level)).node(n, level);
}

std::string xmlPrint(const XmlDoc& doc) {
  std::size_t size = 0;
  for (const XmlNode* n = doc.first_node(); n; n = n->next_sibling()) size += printedSize(n, 0);
  std::string out;
  {
    Printer printer(out, size + size / 16);
    for (const XmlNode* n = doc.first_node(); n; n = n->next_sibling()) printer.node(n, 0);
  }
  return out;
}
