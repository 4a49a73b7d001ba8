// The GXML reader and writer: file handling, mask dispatch and printing.
#include <QFileInfo>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "SpectrumFiles.h"
#include "gxml_io.h"
#include "gxml_meanings.h"
#include "gxml_ranges.h"

namespace {

QDateTime g_frozenClock;

// RapidXml parses recursively; nesting far beyond anything the writer makes
// is refused before parsing so a hostile file cannot exhaust the stack.
constexpr int kMaxDepth = 64;

constexpr int kParseFlags = rapidxml::parse_no_data_nodes | rapidxml::parse_validate_closing_tags;

// Far beyond the largest document or data file the writer makes.
constexpr std::size_t kMaxFileBytes = 64u << 20;

QString suffixOf(const QString& file) {
  const int dot = file.lastIndexOf(QLatin1Char('.'));
  const int slash = file.lastIndexOf(QLatin1Char('/'));
  if (dot < 0 || dot < slash) return QString();
  return file.mid(dot + 1);
}

// The buffer ends in a zero, as the in-place parse needs.
void parseInto(XmlDoc& xml, std::string& buffer) {
  if (xmlNestingTooDeep(buffer.c_str(), kMaxDepth)) throw std::runtime_error("elements nested too deeply");
  xml.parse<kParseFlags>(&buffer[0]);
}

// The text of the exception being handled; a parse error names its line
// in the text parsed, when it is given.
QString errorText(const std::string* parsed = nullptr) {
  try {
    throw;
  } catch (const rapidxml::parse_error& e) {
    if (parsed && e.where<char>() >= parsed->data() &&
        e.where<char>() <= parsed->data() + parsed->size())
      return QStringLiteral("Parse error at line %1 was: %2")
          .arg(harlin::lineNumberAt(parsed->data(), e.where<char>()))
          .arg(QString::fromUtf8(e.what()));
    return QStringLiteral("Parse error was: ") + QString::fromUtf8(e.what());
  } catch (const std::runtime_error& e) {
    return QStringLiteral("Runtime error was: ") + QString::fromUtf8(e.what());
  } catch (const std::exception& e) {
    return QStringLiteral("Error was: ") + QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("An unknown error occurred.");
  }
}

// What the file's numbers mean together, judged over the channels of the
// document it is read into. An efficiency section is read into a document of
// its own first, whose curves are then computed as the analysis would.
bool meaningsHold(GxmlIo::Ctx& c, gxml::RangeRefusal* why) {
  gxml::MeaningInput in;
  in.root = c.root;
  if (c.doc.hdGetNoOfChns(&in.channels) != 0 || in.channels < 2) in.channels = 16384;
  std::unique_ptr<CGammaDoc> probe;
  if ((c.mask & GXML_EFFICIENCY) && gxml::child(c.root, "EFFICIENCY")) {
    probe = std::make_unique<CGammaDoc>();
    GxmlIo::Ctx pc{*probe, c.xml, c.root, GXML_EFFICIENCY, false, c.suffix, c.file, false, {}};
    GxmlIo::readEfficiency(pc);
    in.efficiency = probe.get();
  }
  return gxml::checkSectionMeanings(in, c.mask, why);
}

}  // namespace

void CGammaDoc::hdSetGxmlWriteClock(const QDateTime& frozen) { g_frozenClock = frozen; }

int CGammaDoc::hdReadGXML(const QString& file, GxmlMask mask, bool qaBlock, bool referenceList,
                          bool checked) {
  m_lastMessage.clear();
  m_importNotes.clear();
  m_importNotesChangeResults = false;
  std::string buffer;
  if (readDocumentFile(file, kMaxFileBytes, &buffer) != 0) return -301;
  // A document another program saved as UTF-16 says so by its byte-order mark.
  harlin::decodeUtf16Text(&buffer);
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
    GxmlIo::Ctx c{*this, &xml, root, mask, referenceList, suffixOf(file), file, false, {}};
    gxml::RangeRefusal refusal;
    if (checked && (!gxml::checkSectionRanges(root, mask, qaBlock && !referenceList, &refusal) ||
                    !meaningsHold(c, &refusal)))
      return fileFailure(kGxmlOutOfRange,
                         file + QStringLiteral(": ") + QString::fromStdString(refusal.text()));

    QString damaged;
    if ((mask & GXML_SPECTRUM) && !GxmlIo::checkSpectrum(c, &damaged))
      return fileFailure(-301, file + QStringLiteral(": ") + damaged);
    if (!checked && !gxml::checkSectionsFinite(root, mask, &refusal))
      return fileFailure(-301,
                         file + QStringLiteral(": ") + QString::fromStdString(refusal.text()));

    if (qaBlock && !referenceList) GxmlIo::readQa(c);
    if ((mask & GXML_DETECTOR) && (mask & GXML_FULL)) GxmlIo::readDetector(c);
    if (mask & GXML_DATETIME) GxmlIo::readDateTime(c);
    if (mask & GXML_MEASUREMENT) GxmlIo::readMeasurement(c);
    if (mask & GXML_EXPSETUP) GxmlIo::readExpSetup(c);
    if (mask & GXML_SPECTRUM) GxmlIo::readSpectrum(c);
    if (mask & GXML_DEVICE) GxmlIo::readDevice(c);
    if (mask & GXML_BACKGROUND) GxmlIo::readBackground(c);
    if (mask & GXML_ROIS) GxmlIo::readRois(c);
    if (mask & GXML_PEAKS) {
      // Results of an earlier read must not pile up with the new ones.
      if (!referenceList) m_nuclideResults.clear();
      GxmlIo::readPeaks(c);
    }
    if (mask & GXML_CALIBRATION) GxmlIo::readCalibration(c);
    if (mask & GXML_EFFICIENCY) GxmlIo::readEfficiency(c);
    if (mask & GXML_ANALYSIS) GxmlIo::readAnalysis(c);
    if (mask & GXML_SAMPLE) GxmlIo::readSample(c);
    if (mask & GXML_GEOMETRY) (void)gxml::child(root, "GEOMETRY");  // looked up only
    if (mask & GXML_CERTIFICATE) GxmlIo::readCertificate(c);
    if (mask & (GXML_RADLINES | GXML_RADLINES_BACKUP | GXML_RADLINES_EXTERNAL)) GxmlIo::readRadLines(c);
    if (mask & GXML_PROCEDURE) GxmlIo::readProcedure(c);
  } catch (...) {
    return kindFailure(-301, file,
                       QByteArray::fromRawData(buffer.data(), static_cast<int>(buffer.size())),
                       "gxml", errorText(&buffer));
  }
  // Results follow from the peaks just read; a reference read fills only the
  // reference peaks and must not disturb the document's results.
  if ((mask & GXML_PEAKS) && !referenceList) {
    if (m_mdaCalculate && m_mdaIso11929) hdMDACalculateISO11929();
    hdNuclideCalculation();
  }
  if (referenceList) return 0;
  // Only a read that opens a document takes its name: reads of the backup or
  // the external radiation library into a document keep the document's own.
  const bool libraryRead = !(mask & GXML_RADLINES) && (mask & (GXML_RADLINES_BACKUP | GXML_RADLINES_EXTERNAL));
  if (!libraryRead && suffixOf(file) == QLatin1String("gxml")) m_docFileName = file;
  return 0;
}

std::string GxmlIo::print(CGammaDoc& doc, const QString& file, GxmlMask mask, bool qaBlock, std::string& buffer) {
  XmlDoc xml;
  if (!buffer.empty()) parseInto(xml, buffer);
  xml.prepend_node(xmlDeclaration(&xml));
  XmlNode* root = xmlAddMainNode(&xml, "TOVRIN");
  Ctx c{doc, &xml, root, mask, false, suffixOf(file), file, false, {}};

  const QDateTime now = g_frozenClock.isValid() ? g_frozenClock : QDateTime::currentDateTime();
  if (mask & GXML_DATETIME) writeDateTime(c, now);
  if (qaBlock) writeQa(c);
  if (mask & GXML_MEASUREMENT) writeMeasurement(c);
  if (mask & GXML_EXPSETUP) writeExpSetup(c);
  if (mask & GXML_SPECTRUM) writeSpectrum(c);
  if (mask & GXML_DEVICE) writeDevice(c);
  if (mask & GXML_BACKGROUND) writeBackground(c);
  if (mask & GXML_ROIS) writeRois(c);
  if (mask & GXML_PEAKS) writePeaks(c);
  if (mask & GXML_CALIBRATION) writeCalibration(c);
  if ((mask & GXML_EFFICIENCY) && doc.m_effCalibrated) writeEfficiency(c);
  if (mask & GXML_ANALYSIS) writeAnalysis(c);
  if (mask & GXML_DETECTOR) writeDetector(c);
  if (mask & GXML_SAMPLE) writeSample(c);
  if (mask & GXML_CERTIFICATE) writeCertificate(c);
  if (mask & GXML_RADLINES) writeRadLines(c);
  if (mask & GXML_PROCEDURE) writeProcedure(c);
  if (mask & GXML_NUCLIDES) writeNuclides(c);
  return xmlPrint(xml);
}

int CGammaDoc::hdWriteGXML(const QString& file, GxmlMask mask, bool qaBlock) {
  const bool merge = !(mask & GXML_NEW_FILE) || suffixOf(file) == QLatin1String("gdat");
  m_lastMessage.clear();
  std::string buffer, text;
  // A file that is there but cannot be read is not merged into but kept.
  if (merge && QFileInfo::exists(file) && readDocumentFile(file, kMaxFileBytes, &buffer) != 0)
    return fileFailure(-302, m_lastMessage);
  harlin::decodeUtf16Text(&buffer);
  try {
    text = GxmlIo::print(*this, file, mask, qaBlock, buffer);
  } catch (...) {
    return fileFailure(-302, file + QStringLiteral(": ") + errorText());
  }
  // The old file is replaced only once the new one is complete on disk.
  if (writeDocumentFile(file, text) != 0) return -302;
  if ((mask & GXML_NEW_FILE) && suffixOf(file) == QLatin1String("gxml")) m_docFileName = file;
  return 0;
}

int CGammaDoc::hdWriteGXMLInto(const QString& file, GxmlMask mask, std::string base) {
  m_lastMessage.clear();
  std::string text;
  try {
    text = GxmlIo::print(*this, file, mask, false, base);
  } catch (...) {
    return fileFailure(-302, file + QStringLiteral(": ") + errorText());
  }
  return writeDocumentFile(file, text, true) != 0 ? -302 : 0;
}
