// GXML element helpers and the number formats of the GXML files.
// Numbers are always formatted and scanned in the "C" locale, whatever the
// process locale is, so files look the same on every machine.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

using XmlDoc = rapidxml::xml_document<char>;
using XmlNode = rapidxml::xml_node<char>;
using XmlAttr = rapidxml::xml_attribute<char>;

// True when elements nest deeper than maxDepth: checked before RapidXml,
// which parses recursively, sees a hostile file.
bool xmlNestingTooDeep(const char* text, int maxDepth);
// Appends a node as one element per line with one tab per nesting level.
void xmlPrintNode(std::string& out, const XmlNode* node, int level);
// The whole document printed so.
std::string xmlPrint(const XmlDoc& doc);

// First top-level element of that name, created when missing; a non-null
// value replaces the element's value.
XmlNode* xmlAddMainNode(XmlDoc* doc, const char* name, const char* value = nullptr);
XmlNode* xmlAddMainNode(XmlDoc* doc, const char* name, const QString& value);
XmlNode* xmlAddSubNode(XmlDoc* doc, XmlNode* parent, const char* name, const char* value = nullptr);
XmlNode* xmlAddSubNode(XmlDoc* doc, XmlNode* parent, const char* name, const QString& value);
XmlNode* xmlAddSubNode(XmlDoc* doc, XmlNode* parent, const char* name, const std::string& value);
// The XML declaration (version 1.0, UTF-8), not yet placed in the document.
XmlNode* xmlDeclaration(XmlDoc* doc);
void xmlAddAttribute(XmlDoc* doc, XmlNode* element, const char* name, const char* value);
void xmlAddAttribute(XmlDoc* doc, XmlNode* element, const char* name, const QString& value);
// First child (attribute) of that name or null; the value out-parameter gets
// its text ("" when it has none) only when it exists.
XmlNode* xmlGetSubNodeValue(XmlNode* element, const char* name, QString* value);
XmlAttr* xmlGetAttributeValue(XmlNode* element, const char* name, QString* value);

namespace gxml {

// Printf-style formatting with the digits of C's printf in the "C" locale:
// %d, %u, %E, %f, %lf and %g (with a precision where printf takes one) are
// written by std::to_chars, anything else by vsnprintf.
std::string cfmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string fD(int v);                    // "%d"
std::string fE(double v);                 // "%E"
std::string fE2(double a, double b);      // "%E %E"
std::string f17E(double v);               // "%.17E"
std::string fLf(double v);                // "%lf"
std::string fG(double v);                 // "%g"
// Lists: every value followed by one space, as "%g " and "%u "; the second
// and third write the list into the document's storage as the value of the
// named child (found or added, as xmlAddSubNode does). The list of doubles
// is n values long, the first `stored` of them from values, the rest 0.
std::string gList(const double* values, std::size_t n);
XmlNode* xmlAddSubNodeGs(XmlDoc* doc, XmlNode* parent, const char* name, const double* values,
                         std::size_t stored, std::size_t n);
XmlNode* xmlAddSubNodeCounts(XmlDoc* doc, XmlNode* parent, const char* name, const uint32_t* values, std::size_t n);
// The same for "%d ".
XmlNode* xmlAddSubNodeDs(XmlDoc* doc, XmlNode* parent, const char* name, const int* values, std::size_t n);

// A value of a few numbers as cfmt writes them with one space between
// each ("%E %E", "%d %E"), built in place: a document has thousands.
// More than six numbers are refused by a logic_error.
class Numbers {
 public:
  Numbers& d(int v);
  Numbers& e(double v);    // "%E"
  Numbers& e17(double v);  // "%.17E"
  const char* data() const { return text_; }
  std::size_t size() const { return size_; }

 private:
  static constexpr int kMost = 6;
  static constexpr int kRoom = 32;  // "%.17E" of any value with its space
  char* next();
  char text_[kMost * kRoom];
  std::size_t size_ = 0;
  int count_ = 0;
};

// Sequential scanner with the semantics of sscanf("%d %lf ..."): white space
// is skipped before each field, a field that does not parse stops the scan
// and leaves that and every later target as it was.
class Scan {
 public:
  explicit Scan(const char* text) : p_(text ? text : "") {}
  explicit Scan(const std::string& text) : store_(text), p_(store_.c_str()) {}
  Scan& i(int& out);
  Scan& d(double& out);
  Scan& u(unsigned& out);
  // Literal text; white space in the literal matches any run of white space.
  Scan& lit(const char* text);
  bool ok() const { return ok_; }
  int fields() const { return fields_; }
  const char* rest() const { return ok_ ? p_ : ""; }

 private:
  std::string store_;
  const char* p_;
  bool ok_ = true;
  int fields_ = 0;
};

// A whole text as one decimal number (strtod semantics under the C locale);
// false when nothing converts. The second form reads [first, last).
bool toDouble(const char* text, double* out);
bool toDouble(const char* first, const char* last, double* out);
// Unsigned 32-bit decimal without sign, fraction or overflow.
bool toUInt32(const char* first, const char* last, uint32_t* out);
// Calls part(first, last) for every part of the text between single spaces,
// empty parts skipped, in place; stops early when part returns false.
template <class F>
void forEachPart(const char* text, F part) {
  if (!text) return;
  for (const char* p = text; *p;) {
    while (*p == ' ') ++p;
    const char* start = p;
    while (*p && *p != ' ') ++p;
    if (p > start && !part(start, p)) return;
  }
}

// The parts of a list as numbers; a part that does not convert counts 0.
std::vector<double> numbersOf(const char* text);

QString text(const XmlNode* node);
QString text(const XmlAttr* attr);
const char* raw(const XmlNode* node);
XmlNode* child(XmlNode* parent, const char* name);
void removeAllChildren(XmlNode* node);

}  // namespace gxml
