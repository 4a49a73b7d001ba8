/*
 * Reads XML files into a RapidXml tree and pulls names, QA values and serial numbers out of them
 * as Qt strings. Loading turns UTF-16 into UTF-8, keeps the bytes in the object's buffer, checks
 * the nesting depth and only then parses. The tree points into that buffer, so nodes and
 * attributes live no longer than their XmlFile or its next parse; the list functions therefore
 * copy text out while their local file object still exists. The lookup and text helpers accept
 * null, which lets missing elements fall through to defaults.
 */
#include "XmlReaders.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "SavingFolders.h"
#include "VelotraTextEncoding.h"

namespace {

// Deeper than any file of ours; RapidXml parses recursively, so a hostile
// file must not reach it.
constexpr int kMaxDepth = 64;

// Past the first occurrence of what in text from i on; npos when missing.
size_t skipPast(std::string_view text, size_t i, std::string_view what) {
  const size_t at = text.find(what, i);
  return at == std::string_view::npos ? at : at + what.size();
}

// Scans the raw text without recursion, counting open elements. Comments, CDATA sections and
// declarations are jumped over whole, so a '<' inside them is not taken for a tag.
bool nestedTooDeep(std::string_view t) {
  int depth = 0;
  for (size_t i = t.find('<'); i != std::string_view::npos; i = t.find('<', i)) {
    const std::string_view rest = t.substr(i);
    if (rest.substr(0, 4) == "<!--") {
      i = skipPast(t, i + 4, "-->");
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      i = skipPast(t, i + 9, "]]>");
    } else if (rest.size() > 1 && (rest[1] == '?' || rest[1] == '!')) {
      i = skipPast(t, i + 2, ">");
    } else if (rest.size() > 1 && rest[1] == '/') {
      --depth;
      i = skipPast(t, i + 2, ">");
    } else {
      // A start tag: find its end outside quoted attribute values.
      char quote = 0;
      // A '>' inside quotes does not end the tag: in <a b="x>y"> the scan stops at the second '>',
      // not the first.
      size_t q = i + 1;
      for (; q < t.size() && (quote || t[q] != '>'); ++q) {
        if (quote && t[q] == quote) quote = 0;
        else if (!quote && (t[q] == '"' || t[q] == '\'')) quote = t[q];
      }
      if (q >= t.size()) return false;  // unterminated: the parser reports it
      // The order of the test matters: a self-closing tag such as <b/> never reaches the
      // increment. With a limit of 64, the 64th open element passes and the 65th returns true.
      if (t[q - 1] != '/' && ++depth > kMaxDepth) return true;
      i = q + 1;
    }
    // An unclosed comment, section or tag leaves nothing more to count, so the text goes on to the
    // parser.
    if (i == std::string_view::npos) return false;
  }
  return false;
}

void reportParseError(const QString& message) {
  std::fprintf(stderr, "XML parse error: %s\n", message.toLocal8Bit().constData());
}

}  // namespace

XmlFile::Status XmlFile::load(const QString& path) {
  QFile f(path);
  // Returning here leaves the buffer, tree and error text of an earlier load as they were.
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return NotOpened;
  return parse(f.readAll());
}

XmlFile::Status XmlFile::parse(const QByteArray& raw) {
  // A file saved as UTF-16, with its byte-order mark or without, is read as
  // UTF-8, as the document's reader reads it.
  const velotra::Utf16Form form = velotra::utf16FormOf(raw.constData(), std::size_t(raw.size()));
  const QByteArray bytes = form.utf16 ? QByteArray::fromStdString(velotra::utf16ToUtf8(
                                            raw.constData(), std::size_t(raw.size()), form, true))
                                      : raw;
  buffer_.assign(bytes.constData(), bytes.constData() + bytes.size());
  // RapidXml needs a zero-terminated, writable text, since it parses in place; the depth check
  // below leaves this extra byte out.
  buffer_.push_back('\0');
  doc_.clear();
  error_.clear();
  if (nestedTooDeep(std::string_view(buffer_.data(), buffer_.size() - 1))) {
    error_ = QStringLiteral("elements nested too deeply");
    return ParseError;
  }
  try {
    doc_.parse<0>(buffer_.data());
  } catch (const rapidxml::parse_error& e) {
    error_ = QString::fromUtf8(e.what());
    // Drops the partly built tree, so root() finds nothing after a failed parse.
    doc_.clear();
    return ParseError;
  }
  return Ok;
}

XmlNode* XmlFile::root(const char* name) { return doc_.first_node(name); }

// A null name matches the first attribute. *value is written only on a match, so a caller's
// default survives a miss.
XmlAttribute* findXmlAttribute(XmlNode* node, const char* name, const char** value) {
  if (!node) return nullptr;
  const size_t length = name ? std::strlen(name) : 0;
  for (XmlAttribute* a = node->first_attribute(); a; a = a->next_attribute()) {
    if (name && (a->name_size() != length || std::memcmp(a->name(), name, length) != 0)) continue;
    if (value) *value = a->value();
    return a;
  }
  return nullptr;
}

QString xmlText(const XmlNode* node) {
  return node ? QString::fromUtf8(node->value(), int(node->value_size())).trimmed() : QString();
}

QString xmlText(const XmlAttribute* attribute) {
  return attribute ? QString::fromUtf8(attribute->value(), int(attribute->value_size())).trimmed() : QString();
}

// Elements without a usable name entry add nothing, so a position in the result need not be the
// element's position in the file.
QStringList getIDsFromDataFile(int kind, const QString& path) {
  QStringList names;
  XmlFile file;
  switch (file.load(path)) {
    case XmlFile::NotOpened: return names;
    case XmlFile::ParseError:
      reportParseError(file.error());
      createFileCopy(path);
      return names;
    case XmlFile::Ok: break;
  }
  XmlNode* root = file.root("TOVRIN");
  if (!root) return names;
  if (kind == kMaterialsData) {
    for (XmlNode* m = root->first_node("MATERIAL"); m; m = m->next_sibling("MATERIAL"))
      if (XmlAttribute* a = findXmlAttribute(m, "NAME")) names << xmlText(a);
  } else {
    for (XmlNode* d = root->first_node("DETECTOR"); d; d = d->next_sibling("DETECTOR")) {
      XmlNode* child = d->first_node("NAME");
      if (!child) continue;
      XmlAttribute* a = findXmlAttribute(d, "NAME");
      names << (a ? xmlText(a) : xmlText(child));
    }
  }
  return names;
}

void getIDsFromQAFiles(const QStringList& paths, QStringList& ids, QStringList& parameters,
                       QList<double>& referenceValues) {
  const QString blank = QStringLiteral(" ");
  for (const QString& path : paths) {
    // One entry per file whatever it holds: the callers pair the lists
    // with the paths by position.
    XmlFile file;
    const XmlFile::Status status = file.load(path);
    if (status == XmlFile::ParseError) reportParseError(file.error());
    XmlNode* root = status == XmlFile::Ok ? file.root("TOVRIN") : nullptr;
    XmlNode* qa = root ? root->first_node("QA") : nullptr;
    if (!qa) {
      ids << blank;
      parameters << blank;
      referenceValues << 0.0;
      continue;
    }

    QString id = blank;
    if (XmlAttribute* a = findXmlAttribute(qa, "ID")) {
      id = xmlText(a);
      if (id.isEmpty()) id = QCoreApplication::translate("QObject", "Unknown");
    }
    XmlNode* follow = qa->first_node("PARAMTOFOLLOW");
    double reference = 0.0;
    if (XmlNode* ref = qa->first_node("REFVALUE")) {
      bool ok = false;
      // Text that is not a number converts to 0, so a missing or unreadable SET leaves the
      // reference at 0.0. SET="1" with the text 2.5 gives 2.5; SET="0" with the same text gives
      // 0.0.
      if (xmlText(findXmlAttribute(ref, "SET")).toInt(&ok) > 0 && ok) {
        reference = xmlText(ref).toDouble(&ok);
        if (!ok) reference = 0.0;
      }
    }
    ids << id;
    parameters << (follow ? xmlText(follow) : blank);
    referenceValues << reference;
  }
}

// Gives one entry per path, empty where the file cannot be opened or has no SN. A single file that
// fails to parse discards the whole list, so check its size before pairing it with the paths.
QStringList getDeviceSNfromFiles(const QStringList& paths) {
  QStringList serials;
  for (const QString& path : paths) {
    QString serial;
    XmlFile file;
    const XmlFile::Status status = file.load(path);
    if (status == XmlFile::ParseError) {
      reportParseError(file.error());
      return QStringList();
    }
    if (status == XmlFile::Ok) {
      XmlNode* root = file.root("TOVRIN");
      XmlNode* device = root ? root->first_node("DEVICE") : nullptr;
      if (XmlNode* sn = device ? device->first_node("SN") : nullptr) serial = xmlText(sn);
    }
    serials << serial;
  }
  return serials;
}
