// GXML element helpers and the number formats of the GXML files.
// Numbers are always formatted and scanned in the "C" locale, whatever the
// process locale is, so files look the same on every machine.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include <rapidxml.hpp>

using XmlDoc = rapidxml::xml_document<char>;
using XmlNode = rapidxml::xml_node<char>;
using XmlAttr = rapidxml::xml_attribute<char>;

// True when elements nest deeper than maxDepth: checked before RapidXml,
// which parses recursively, sees a hostile file.
bool xmlNestingTooDeep(const char* text, int maxDepth);
// Appends a node as one element per line with one tab per nesting level.
void xmlPrintNode(std::string& out, const XmlNode* node, int level);

// First top-level element of that name, created when missing; a non-null
// value replaces the element's value.
XmlNode* xmlAddMainNode(XmlDoc* doc, const char* name, const char* value = nullptr);
XmlNode* xmlAddMainNode(XmlDoc* doc, const char* name, const QString& value);
XmlNode* xmlAddSubNode(XmlDoc* doc, XmlNode* parent, const char* name, const char* value = nullptr);
XmlNode* xmlAddSubNode(XmlDoc* doc, XmlNode* parent, const char* name, const QString& value);
XmlNode* xmlAddSubNode(XmlDoc* doc, XmlNode* parent, const char* name, const std::string& value);
void xmlAddAttribute(XmlDoc* doc, XmlNode* element, const char* name, const char* value);
void xmlAddAttribute(XmlDoc* doc, XmlNode* element, const char* name, const QString& value);
// First child (attribute) of that name or null; the value out-parameter gets
// its text ("" when it has none) only when it exists.
XmlNode* xmlGetSubNodeValue(XmlNode* element, const char* name, QString* value);
XmlAttr* xmlGetAttributeValue(XmlNode* element, const char* name, QString* value);

namespace gxml {

// Printf-style formatting under the "C" locale.
std::string cfmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string fD(int v) { return cfmt("%d", v); }
inline std::string fE(double v) { return cfmt("%E", v); }
inline std::string fE2(double a, double b) { return cfmt("%E %E", a, b); }
inline std::string f17E(double v) { return cfmt("%.17E", v); }
inline std::string fLf(double v) { return cfmt("%lf", v); }
inline std::string fG(double v) { return cfmt("%g", v); }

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
// false when nothing converts.
bool toDouble(const char* text, double* out);
// Unsigned 32-bit decimal without sign, fraction or overflow.
bool toUInt32(const char* text, uint32_t* out);
// Parts of the text split at spaces, empty parts dropped.
std::vector<std::string> splitSpaces(const char* text);

QString text(const XmlNode* node);
QString text(const XmlAttr* attr);
const char* raw(const XmlNode* node);
XmlNode* child(XmlNode* parent, const char* name);
void removeAllChildren(XmlNode* node);

}  // namespace gxml
