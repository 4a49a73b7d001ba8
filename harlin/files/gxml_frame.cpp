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

constexpr int kParseFlags = rapidxml::parse_no_data_nodes | rapidxml::parse_validate_closing_tags;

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
  if (xmlNestingTooDeep(buffer.data(), kMaxDepth)) throw std::runtime_error("elements nested too deeply");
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

    for (const XmlNode* n = xml.first_node(); n; n = n->next_sibling()) xmlPrintNode(text, n, 0);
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
