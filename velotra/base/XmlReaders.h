// Small readers that pull names and identifiers out of the program's XML
// files (root element TOVRIN) without building a document, over RapidXml.
// Element and attribute names match exactly; every kept text is trimmed.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <rapidxml.hpp>
#include <vector>

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

// One whole file parsed in place; the DOM lives as long as the object.
class XmlFile {
 public:
  enum Status { Ok, NotOpened, ParseError };

  // Reads and parses the file. A file nested deeper than the readers ever
  // need is refused as a parse error before the recursive parser sees it.
  Status load(const QString& path);
  // The same for bytes already in memory.
  Status parse(const QByteArray& bytes);
  // The first top-level element of that name, or null.
  XmlNode* root(const char* name);
  // The parser's message after a ParseError.
  QString error() const { return error_; }

 private:
  std::vector<char> buffer_;
  rapidxml::xml_document<char> doc_;
  QString error_;
};

// The node's first attribute whose name has exactly these bytes (case
// matters), or its first attribute when name is null. When one is found and
// value is given, *value points to its text ("" when it has none);
// otherwise *value is left as it was.
XmlAttribute* findXmlAttribute(XmlNode* node, const char* name, const char** value = nullptr);
// A node's or an attribute's text, from UTF-8, trimmed.
QString xmlText(const XmlNode* node);
QString xmlText(const XmlAttribute* attribute);

// Names in the detector database (kind 1: DETECTOR records with a NAME
// child) or the materials list (kind 2: MATERIAL records with a NAME
// attribute). A file that does not parse is renamed aside with a time stamp.
QStringList getIDsFromDataFile(int kind, const QString& path);
// Appends, per QA/QC definition file, its identifier, followed parameter
// and reference value: one entry per path, in order. A file that cannot be
// read, does not parse or holds no QA element gives " ", " " and 0.
void getIDsFromQAFiles(const QStringList& paths, QStringList& ids, QStringList& parameters,
                       QList<double>& referenceValues);
// The device serial number of each GXML file (empty when it has none); an
// empty list when a file does not parse.
QStringList getDeviceSNfromFiles(const QStringList& paths);
