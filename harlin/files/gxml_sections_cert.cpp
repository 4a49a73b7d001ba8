// GXML section CERTIFICATE: the calibration-source certificate and its lines.
#include <cstring>

#include "gxml_io.h"

using namespace gxml;

namespace {

// Moves the CERTIFICATE element between the XML tree and the document's certificate. Reading takes
// the header fields first, empties the line list, and then adds lines from two layouts: CERT_LINE,
// which packs its data into one text and borrows type, document and date from the header, and
// SOURCE_LINE, which has a child element for each value. Writing produces SOURCE_LINE alone, so a
// certificate read from the packed layout is saved in the other one.
QDateTime isoDate(const QString &t) {
  return QDateTime::fromString(t, Qt::ISODate);
}

// A missing element leaves v as it was.
void pair(XmlNode *line, const char *name, stDataHolder &v) {
  QString t;
  if (xmlGetSubNodeValue(line, name, &t))
    Scan(t.toStdString()).d(v.value).d(v.uncertainty);
}

// Text in parentheses at the scan position: "(" up to ")", the ")" consumed.
bool parenText(const char *&p, QString *out) {
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
    ++p;
  if (*p != '(')
    return false;
  // The group ends at the first closing parenthesis, without nesting: "(a(b)c)" yields "a(b".
  const char *e = std::strchr(p + 1, ')');
  if (!e)
    return false;
  // A null out skips over the group without keeping its text.
  if (out)
    *out = QString::fromUtf8(p + 1, static_cast<int>(e - p - 1));
  p = e + 1;
  return true;
}

} // namespace

void GxmlIo::readCertificate(Ctx &c) {
  XmlNode *node = child(c.root, "CERTIFICATE");
  if (!node)
    return;
  CGammaDoc &d = c.doc;
  // Set as soon as the element exists, even if it holds no lines; writeCertificate writes nothing
  // without it.
  d.m_certificatePresent = true;
  CCertificate &cert = d.m_certificate;
  QString t;
  if (xmlGetAttributeValue(node, "ID", &t))
    cert.id = t.trimmed();
  else if (xmlGetSubNodeValue(node, "CERT_ID", &t))
    cert.id = t;
  if (xmlGetSubNodeValue(node, "CERT_NAME", &t))
    cert.name = t;
  if (xmlGetSubNodeValue(node, "CERT_DATE", &t))
    cert.referenceDate = isoDate(t.trimmed());
  if (xmlGetSubNodeValue(node, "CERT_COMMENTS", &t))
    cert.comments = t;
  int certType = 0;
  QString certRefDoc;
  if (xmlGetSubNodeValue(node, "CERT_TYPE", &t))
    Scan(t.toStdString()).i(certType);
  if (xmlGetSubNodeValue(node, "CERT_REFDOC", &t))
    certRefDoc = t;
  XmlNode *content = child(node, "CERT_CONTENT");
  // Runs before the content check, so a certificate without CERT_CONTENT ends up with no lines
  // instead of keeping the previous ones.
  d.hdCertRemoveAllLines();
  if (!content)
    return;

  for (XmlNode *n = content->first_node("CERT_LINE"); n;
       n = n->next_sibling("CERT_LINE")) {
    stCertificateLine line;
    const std::string text = raw(n);
    const char *p = text.c_str();
    QString nuc;
    // Decides the packed layout: without the attribute, the text has an extra group in parentheses
    // ahead of the half-life unit.
    const bool hasNuc = xmlGetAttributeValue(n, "NUC", &nuc) != nullptr;
    Scan head(p);
    head.i(line.libraryKey).i(line.radiationType);
    if (head.ok()) {
      p = head.rest();
      // That extra group is stepped over, not stored; the nuclide name then comes from the library
      // lookup below. If a group is missing, the eight numbers are not read, but the line is still
      // added with its keys.
      bool ok = hasNuc || parenText(p, nullptr);
      QString unit;
      if (ok)
        ok = parenText(p, &unit);
      if (ok) {
        line.halfLifeText = unit.trimmed();
        Scan(p)
            .d(line.halfLife.value)
            .d(line.halfLife.uncertainty)
            .d(line.activity.value)
            .d(line.activity.uncertainty)
            .d(line.energy.value)
            .d(line.energy.uncertainty)
            .d(line.intensity.value)
            .d(line.intensity.uncertainty);
      }
    }
    line.type = certType;
    line.referenceDocument = certRefDoc;
    line.referenceDate = cert.referenceDate;
    if (hasNuc) {
      line.nuclide = nuc.trimmed();
    } else {
      // The label goes in as a pattern and comes back as the finished text. A result other than 0
      // leaves the nuclide empty.
      QString label = QStringLiteral("%s-%a [%e]");
      line.nuclide = d.hdGetNucLibLabelFormatted(
                         line.libraryKey, line.radiationType, &label) == 0
                         ? label
                         : QString();
    }
    d.hdCertAddLine(line);
  }

  for (XmlNode *n = content->first_node("SOURCE_LINE"); n;
       n = n->next_sibling("SOURCE_LINE")) {
    stCertificateLine line;
    if (xmlGetAttributeValue(n, "NUC", &t))
      line.nuclide = t.trimmed();
    if (xmlGetSubNodeValue(n, "KEYS", &t))
      Scan(t.toStdString()).i(line.libraryKey).i(line.radiationType);
    // Covers a missing name as well as the single space the writer stores for an empty one. It
    // must come after KEYS, because the lookup needs both numbers.
    if (line.nuclide.isEmpty()) {
      QString label = QStringLiteral("%s-%a");
      if (d.hdGetNucLibLabelFormatted(line.libraryKey, line.radiationType,
                                      &label) == 0)
        line.nuclide = label;
    }
    if (xmlGetSubNodeValue(n, "HL", &t)) {
      Scan s(t.toStdString());
      s.d(line.halfLife.value).d(line.halfLife.uncertainty);
      // The unit is whatever follows the two numbers: "5.27 0.01 y" gives "y". If the numbers
      // cannot be read, it is left empty.
      line.halfLifeText =
          s.ok() ? QString::fromUtf8(s.rest()).trimmed() : QString();
    }
    pair(n, "ENERGY", line.energy);
    pair(n, "INTENSITY", line.intensity);
    pair(n, "ACTIVITY", line.activity);
    if (xmlGetSubNodeValue(n, "TYPE", &t))
      Scan(t.toStdString()).i(line.type);
    if (xmlGetSubNodeValue(n, "REFDOC", &t))
      line.referenceDocument = t;
    // Each SOURCE_LINE has its own date; the certificate's date is not used as a substitute.
    if (xmlGetSubNodeValue(n, "DATE", &t))
      line.referenceDate = isoDate(t);
    if (xmlGetSubNodeValue(n, "SN", &t))
      line.serialNumber = t;
    d.hdCertAddLine(line);
  }
}

void GxmlIo::writeCertificate(Ctx &c) {
  CGammaDoc &d = c.doc;
  if (!d.m_certificatePresent)
    return;
  const CCertificate &cert = d.m_certificate;
  XmlNode *node = xmlAddSubNode(c.xml, c.root, "CERTIFICATE");
  node->remove_all_attributes();
  if (!cert.id.isEmpty())
    xmlAddAttribute(c.xml, node, "ID", cert.id);
  xmlAddSubNode(c.xml, node, "CERT_NAME", cert.name);
  xmlAddSubNode(c.xml, node, "CERT_DATE",
                cert.referenceDate.toString(Qt::ISODate));
  xmlAddSubNode(c.xml, node, "CERT_COMMENTS", cert.comments);
  XmlNode *content = xmlAddSubNode(c.xml, node, "CERT_CONTENT");
  // Old children must go, CERT_LINE ones included, or the reader would add them next to the new
  // lines.
  removeAllChildren(content);
  const int count = static_cast<int>(cert.lines.size());
  for (int i = 0; i < count; ++i) {
    stCertificateLine l;
    // A line that cannot be fetched is left out and the rest are still written.
    if (d.hdCertGetLine(i, &l) != 0)
      continue;
    XmlNode *s = c.xml->allocate_node(rapidxml::node_element, "SOURCE_LINE");
    content->append_node(s);
    const QString nuc = l.nuclide.trimmed();
    xmlAddAttribute(c.xml, s, "NUC", nuc.isEmpty() ? QStringLiteral(" ") : nuc);
    xmlAddSubNode(c.xml, s, "KEYS",
                  cfmt("%d %d", l.libraryKey, l.radiationType));
    // Value, uncertainty, then unit, because the reader takes all text behind the two numbers as
    // the unit.
    xmlAddSubNode(c.xml, s, "HL",
                  fE2(l.halfLife.value, l.halfLife.uncertainty) + ' ' +
                      l.halfLifeText.toStdString());
    xmlAddSubNode(c.xml, s, "ENERGY",
                  fE2(l.energy.value, l.energy.uncertainty));
    xmlAddSubNode(c.xml, s, "INTENSITY",
                  fE2(l.intensity.value, l.intensity.uncertainty));
    xmlAddSubNode(c.xml, s, "ACTIVITY",
                  fE2(l.activity.value, l.activity.uncertainty));
    // Type and reference document are saved with each line, so no CERT_TYPE or CERT_REFDOC is
    // written for the whole certificate.
    xmlAddSubNode(c.xml, s, "TYPE", fD(l.type));
    xmlAddSubNode(c.xml, s, "REFDOC", l.referenceDocument);
    // An invalid date becomes empty text, which isoDate reads back as an invalid date.
    xmlAddSubNode(c.xml, s, "DATE", l.referenceDate.toString(Qt::ISODate));
    xmlAddSubNode(c.xml, s, "SN", l.serialNumber);
  }
}
