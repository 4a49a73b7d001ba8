// The GXML reader and writer: file handling, mask dispatch and printing.
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "gxml_io.h"

namespace {

QDateTime g_frozenClock;

// RapidXml parses recursively; nesting far beyond anything the writer makes
// is refused before parsing so a hostile file cannot exhaust the stack.
constexpr int kMaxDepth = 64;

bool nestingTooDeep(const char* p) {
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
      if (q[-1] != '/' && ++depth > kMaxDepth) return true;
      p = q + 1;
    }
  }
  return false;
}

constexpr int kParseFlags = rapidxml::parse_no_data_nodes | rapidxml::parse_validate_closing_tags;

void escapeInto(std::string& out, const char* s, std::size_t n) {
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

void printNode(std::string& out, const XmlNode* n, int level) {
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
    for (const XmlNode* c = n->first_node(); c; c = c->next_sibling()) printNode(out, c, level + 1);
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

QString suffixOf(const QString& file) {
  const int dot = file.lastIndexOf(QLatin1Char('.'));
  const int slash = file.lastIndexOf(QLatin1Char('/'));
  if (dot < 0 || dot < slash) return QString();
  return file.mid(dot + 1);
}

bool readWhole(const QString& file, std::vector<char>* buffer) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = f.readAll();
  f.close();
  buffer->assign(bytes.constData(), bytes.constData() + bytes.size());
  buffer->push_back('\0');
  return true;
}

void parseInto(XmlDoc& xml, std::vector<char>& buffer) {
  if (nestingTooDeep(buffer.data())) throw std::runtime_error("elements nested too deeply");
  xml.parse<kParseFlags>(buffer.data());
}

int reportError(int code) {
  try {
    throw;
  } catch (const rapidxml::parse_error& e) {
    std::fprintf(stderr, "Parse error was: %s\n", e.what());
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "Runtime error was: %s\n", e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error was: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "An unknown error occurred.\n");
  }
  return code;
}

}  // namespace

void CGammaDoc::hdSetGxmlWriteClock(const QDateTime& frozen) { g_frozenClock = frozen; }

int CGammaDoc::hdReadGXML(const QString& file, uint32_t mask, bool qaBlock, bool referenceList) {
  std::vector<char> buffer;
  if (!readWhole(file, &buffer)) return -301;
  try {
    // The whole text is parsed before the document is touched, so a file that
    // is not well-formed leaves the document as it was.
    XmlDoc xml;
    parseInto(xml, buffer);
    XmlNode* root = xml.first_node("TOVRIN");
    if (!root) {
      std::vector<XmlNode*> top;
      for (XmlNode* n = xml.first_node(); n; n = n->next_sibling()) top.push_back(n);
      root = xml.allocate_node(rapidxml::node_element, "TOVRIN");
      for (XmlNode* n : top) root->append_node(xml.clone_node(n));
      xml.append_node(root);
    }
    GxmlIo::Ctx c{*this, &xml, root, mask, referenceList, suffixOf(file), file};

    if (qaBlock && !referenceList) GxmlIo::readQa(c);
    if ((mask & 0x200) && (mask & 0x80000000)) GxmlIo::readDetector(c);
    if (mask & 0x1) GxmlIo::readDateTime(c);
    if (mask & 0x2) GxmlIo::readMeasurement(c);
    if (mask & 0x4) GxmlIo::readExpSetup(c);
    if (mask & 0x8) GxmlIo::readSpectrum(c);
    if (mask & 0x20000) GxmlIo::readDevice(c);
    if (mask & 0x10) GxmlIo::readBackground(c);
    if (mask & 0x20) GxmlIo::readRois(c);
    if (mask & 0x1000) {
      // Results of an earlier read must not pile up with the new ones.
      if (!referenceList) m_nuclideResults.clear();
      GxmlIo::readPeaks(c);
    }
    if (mask & 0x40) GxmlIo::readCalibration(c);
    if (mask & 0x80) GxmlIo::readEfficiency(c);
    if (mask & 0x100) GxmlIo::readAnalysis(c);
    if (mask & 0x400) GxmlIo::readSample(c);
    if (mask & 0x800) (void)gxml::child(root, "GEOMETRY");  // looked up only
    if (mask & 0x2000) GxmlIo::readCertificate(c);
    if (mask & 0x1C000) GxmlIo::readRadLines(c);
    if (mask & 0x40000) GxmlIo::readProcedure(c);
  } catch (...) {
    return reportError(-301);
  }
  // Results follow from the peaks just read; a reference read fills only the
  // reference peaks and must not disturb the document's results.
  if ((mask & 0x1000) && !referenceList) {
    if (m_mdaCalculate && m_mdaIso11929) hdMDACalculateISO11929();
    hdNuclideCalculation();
  }
  if (referenceList) return 0;
  // Only a read that opens a document takes its name: reads of the backup or
  // the external radiation library into a document keep the document's own.
  const bool libraryRead = !(mask & 0x4000) && (mask & 0x18000);
  if (!libraryRead && suffixOf(file) == QLatin1String("gxml")) m_docFileName = file;
  return 0;
}

int CGammaDoc::hdWriteGXML(const QString& file, uint32_t mask, bool qaBlock) {
  const QString suffix = suffixOf(file);
  const bool merge = !(mask & 0x40000000) || suffix == QLatin1String("gdat");
  std::vector<char> buffer;
  std::string text;
  try {
    XmlDoc xml;
    if (merge && readWhole(file, &buffer)) parseInto(xml, buffer);
    XmlNode* decl = xml.allocate_node(rapidxml::node_declaration);
    decl->append_attribute(xml.allocate_attribute("version", "1.0"));
    decl->append_attribute(xml.allocate_attribute("encoding", "utf-8"));
    xml.prepend_node(decl);
    XmlNode* root = xmlAddMainNode(&xml, "TOVRIN");
    GxmlIo::Ctx c{*this, &xml, root, mask, false, suffix, file};

    const QDateTime now = g_frozenClock.isValid() ? g_frozenClock : QDateTime::currentDateTime();
    if (mask & 0x1) GxmlIo::writeDateTime(c, now);
    if (qaBlock) GxmlIo::writeQa(c);
    if (mask & 0x2) GxmlIo::writeMeasurement(c);
    if (mask & 0x4) GxmlIo::writeExpSetup(c);
    if (mask & 0x8) GxmlIo::writeSpectrum(c);
    if (mask & 0x20000) GxmlIo::writeDevice(c);
    if (mask & 0x10) GxmlIo::writeBackground(c);
    if (mask & 0x20) GxmlIo::writeRois(c);
    if (mask & 0x1000) GxmlIo::writePeaks(c);
    if (mask & 0x40) GxmlIo::writeCalibration(c);
    if ((mask & 0x80) && c.doc.m_effCalibrated) GxmlIo::writeEfficiency(c);
    if (mask & 0x100) GxmlIo::writeAnalysis(c);
    if (mask & 0x200) GxmlIo::writeDetector(c);
    if (mask & 0x400) GxmlIo::writeSample(c);
    if (mask & 0x2000) GxmlIo::writeCertificate(c);
    if (mask & 0x4000) GxmlIo::writeRadLines(c);
    if (mask & 0x40000) GxmlIo::writeProcedure(c);
    if (mask & 0x2000000) GxmlIo::writeNuclides(c);

    for (const XmlNode* n = xml.first_node(); n; n = n->next_sibling()) printNode(text, n, 0);
  } catch (...) {
    return reportError(-302);
  }
  // The old file is replaced only once the new one is complete on disk.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return -302;
  if (out.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
    out.cancelWriting();
    return -302;
  }
  if (!out.commit()) return -302;
  if ((mask & 0x40000000) && suffix == QLatin1String("gxml")) m_docFileName = file;
  return 0;
}
