#include "gxml_xml.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

locale_t cLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Guards a block against the process locale: C printf and strtod follow
// uselocale(), which is per thread.
struct CLocaleScope {
  locale_t old;
  CLocaleScope() : old(uselocale(cLocale())) {}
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

XmlNode* xmlGetSubNodeValue(XmlNode* element, const char* name, QString* value) {
  if (!element) return nullptr;
  XmlNode* node = element->first_node(name);
  if (node && value) *value = gxml::text(node);
  return node;
}

XmlAttr* xmlGetAttributeValue(XmlNode* element, const char* name, QString* value) {
  if (!element) return nullptr;
  XmlAttr* attr = element->first_attribute(name);
  if (attr && value) *value = gxml::text(attr);
  return attr;
}

namespace gxml {

std::string cfmt(const char* format, ...) {
  CLocaleScope scope;
  char small[128];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string out;
  if (n < 0) {
    va_end(again);
    return out;
  }
  if (static_cast<std::size_t>(n) < sizeof small) {
    out.assign(small, static_cast<std::size_t>(n));
  } else {
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(&out[0], out.size(), format, again);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  return out;
}

namespace {
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
const char* skipSpace(const char* p) {
  while (*p && isSpace(*p)) ++p;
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
  char* end = nullptr;
  const double v = strtod_l(p_, &end, cLocale());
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
  char* end = nullptr;
  const double v = strtod_l(p, &end, cLocale());
  if (end == p) return false;
  *out = v;
  return true;
}

bool toUInt32(const char* text, uint32_t* out) {
  if (!text || !*text) return false;
  uint64_t v = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    if (v > 0xFFFFFFFFull) return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

std::vector<std::string> splitSpaces(const char* text) {
  std::vector<std::string> parts;
  if (!text) return parts;
  const char* p = text;
  while (*p) {
    while (*p == ' ') ++p;
    const char* start = p;
    while (*p && *p != ' ') ++p;
    if (p > start) parts.emplace_back(start, static_cast<std::size_t>(p - start));
  }
  return parts;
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

bool xmlNestingTooDeep(const char* p, int maxDepth) {
  int depth = 0;
  while (*p) {
    if (*p != '<') {
      ++p;
      continue;
    }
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

static void escapeInto(std::string& out, const char* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    switch (s[i]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += s[i];
    }
  }
}

void xmlPrintNode(std::string& out, const XmlNode* n, int level) {
  if (n->type() != rapidxml::node_element && n->type() != rapidxml::node_declaration) return;
  out.append(static_cast<std::size_t>(level), '\t');
  const bool decl = n->type() == rapidxml::node_declaration;
  out += decl ? "<?xml" : "<";
  if (!decl) out.append(n->name(), n->name_size());
  for (const XmlAttr* a = n->first_attribute(); a; a = a->next_attribute()) {
    out += ' ';
    out.append(a->name(), a->name_size());
    out += "=\"";
    escapeInto(out, a->value(), a->value_size());
    out += '"';
  }
  if (decl) {
    out += "?>\n";
    return;
  }
  const XmlNode* kid = n->first_node();
  while (kid && kid->type() != rapidxml::node_element) kid = kid->next_sibling();
  if (kid) {
    out += ">\n";
    for (const XmlNode* c = n->first_node(); c; c = c->next_sibling()) xmlPrintNode(out, c, level + 1);
    out.append(static_cast<std::size_t>(level), '\t');
    out += "</";
    out.append(n->name(), n->name_size());
    out += ">\n";
  } else if (n->value_size() > 0) {
    out += '>';
    escapeInto(out, n->value(), n->value_size());
    out += "</";
    out.append(n->name(), n->name_size());
    out += ">\n";
  } else {
    out += "/>\n";
  }
}
