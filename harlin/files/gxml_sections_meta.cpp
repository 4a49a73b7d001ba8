// GXML sections MEASUREMENT, DETECTOR and SAMPLE with the MATERIAL records.
#include "gxml_io.h"

using namespace gxml;

namespace {

// Reads and writes the measurement, detector and sample sections, with the material records as a
// part of the sample. The readers pass what they find to the document's setters, and the writers
// collect values through the getters before creating elements. Two settings in the context change
// the path: the GXML_NEW_FILE bit decides whether a detector is taken directly or looked up by
// name, and the suffix "gdat" replaces the SAMPLE section by MATERIAL records directly under the
// root, matched by material name.
QDateTime isoTrimmed(const QString &t) {
  return QDateTime::fromString(t.trimmed(), Qt::ISODate);
}

// Returns the first DETECTOR whose NAME child matches, or null. Elements without a NAME are passed
// over. With trim set, outer blanks are ignored on both sides of the comparison.
XmlNode *detectorByName(XmlNode *root, const QString &name, bool trim) {
  for (XmlNode *n = root->first_node("DETECTOR"); n;
       n = n->next_sibling("DETECTOR")) {
    QString v;
    if (!xmlGetSubNodeValue(n, "NAME", &v))
      continue;
    if (trim ? v.trimmed() == name.trimmed() : v == name)
      return n;
  }
  return nullptr;
}

// Sample mass and volume carry their unit code; unknown codes mean the first
// unit.
int unitOf(XmlNode *n, int maxCode) {
  QString u;
  if (!xmlGetAttributeValue(n, "UNIT", &u))
    return 0;
  int v = -1;
  Scan s(u.trimmed().toStdString());
  s.i(v);
  // The whole attribute must be a number, not just its start. With maxCode 3, "2" gives 2, while
  // "2x", "-1" and "7" all give 0.
  if (!s.ok() || *s.rest() != '\0')
    return 0;
  return v >= 0 && v <= maxCode ? v : 0;
}

} // namespace

// With byName the record matching the current material is updated, or a new one appended, so
// records of other materials under the element stay. Without it the element has one MATERIAL
// child, whose NAME is set to the current material.
void CGammaDoc::createMaterialNode(XmlDoc *doc, XmlNode *element, bool byName) {
  if (!doc || !element)
    return;
  QString material, composition;
  hdGetSampleMaterial(&material);
  hdGetSampleComposition(&composition);
  XmlNode *target = nullptr;
  if (byName) {
    for (XmlNode *n = element->first_node("MATERIAL"); n;
         n = n->next_sibling("MATERIAL")) {
      QString v;
      // Both names are trimmed for the comparison. A record found this way keeps its NAME as it
      // stands.
      if (xmlGetAttributeValue(n, "NAME", &v) &&
          v.trimmed() == material.trimmed()) {
        target = n;
        break;
      }
    }
    if (!target) {
      target = doc->allocate_node(rapidxml::node_element, "MATERIAL");
      element->append_node(target);
      xmlAddAttribute(doc, target, "NAME", material);
    }
  } else {
    target = xmlAddSubNode(doc, element, "MATERIAL");
    xmlAddAttribute(doc, target, "NAME", material);
  }
  // An empty composition writes nothing, so a record found by name keeps the one it already has.
  if (!composition.isEmpty()) {
    QString flat = composition;
    flat.replace(QLatin1Char('\r'), QStringLiteral(" + "))
        .replace(QLatin1Char('\n'), QStringLiteral(" + "));
    xmlAddSubNode(doc, target, "COMPOSITION", flat);
  }
}

void CGammaDoc::readMaterialNode(XmlNode *element, bool byName) {
  if (!element)
    return;
  XmlNode *source = nullptr;
  if (byName) {
    // The search key is the material the document holds at this moment, so it must be set before
    // this method is called with byName.
    QString material;
    hdGetSampleMaterial(&material);
    for (XmlNode *n = element->first_node("MATERIAL"); n;
         n = n->next_sibling("MATERIAL")) {
      QString v;
      if (xmlGetAttributeValue(n, "NAME", &v) &&
          v.trimmed() == material.trimmed()) {
        source = n;
        break;
      }
    }
  } else {
    source = element->first_node("MATERIAL");
  }
  if (!source)
    return;
  QString v;
  // A blank name or composition in the record does not overwrite what the document holds.
  if (xmlGetAttributeValue(source, "NAME", &v) && !v.trimmed().isEmpty())
    hdSetSampleMaterial(v.trimmed());
  // Turns the one-line form back into lines: "Water + NaCl" becomes two lines.
  if (xmlGetSubNodeValue(source, "COMPOSITION", &v) && !v.trimmed().isEmpty())
    hdSetSampleComposition(
        v.trimmed().replace(QStringLiteral(" + "), QStringLiteral("\r\n")));
}

// A setter is called just for elements that exist, so a missing one leaves the document's value
// alone.
void GxmlIo::readMeasurement(Ctx &c) {
  XmlNode *node = child(c.root, "MEASUREMENT");
  if (!node)
    return;
  CGammaDoc &d = c.doc;
  QString t;
  if (xmlGetSubNodeValue(node, "ID", &t))
    d.hdMeasSetID(t.trimmed());
  if (xmlGetSubNodeValue(node, "OPERATOR", &t))
    d.hdMeasSetOpName(t.trimmed());
  if (xmlGetSubNodeValue(node, "START", &t))
    d.hdMeasSetStartDate(isoTrimmed(t));
  if (xmlGetSubNodeValue(node, "STOP", &t))
    d.hdMeasSetStopDate(isoTrimmed(t));
  if (xmlGetSubNodeValue(node, "COMMENTS", &t))
    d.hdMeasSetComments(t.trimmed());
  // Skipping empty parts matters because the writer puts a blank after every tag, the last
  // included. A tag that itself contains a blank comes back as two.
  if (xmlGetSubNodeValue(node, "TAGS", &t))
    d.hdMeasSetTags(t.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

void GxmlIo::writeMeasurement(Ctx &c) {
  CGammaDoc &d = c.doc;
  XmlNode *node = xmlAddSubNode(c.xml, c.root, "MEASUREMENT");
  QString id, op, comments;
  QDateTime start, stop;
  QStringList tags;
  d.hdMeasGetID(&id);
  d.hdMeasGetOpName(&op);
  d.hdMeasGetStartDate(&start);
  d.hdMeasGetStopDate(&stop);
  d.hdMeasGetComments(&comments);
  d.hdMeasGetTags(&tags);
  QString tagText;
  for (const QString &tag : tags)
    tagText += tag + QLatin1Char(' ');
  xmlAddSubNode(c.xml, node, "ID", id);
  xmlAddSubNode(c.xml, node, "OPERATOR", op);
  // Milliseconds only where a start has them: the older form otherwise.
  const auto iso = [](const QDateTime& t) {
    return t.toString(t.time().msec() ? Qt::ISODateWithMs : Qt::ISODate);
  };
  xmlAddSubNode(c.xml, node, "START", iso(start));
  xmlAddSubNode(c.xml, node, "STOP", iso(stop));
  xmlAddSubNode(c.xml, node, "COMMENTS", comments);
  xmlAddSubNode(c.xml, node, "TAGS", tagText);
}

void GxmlIo::readDetector(Ctx &c) {
  CGammaDoc &d = c.doc;
  // A new file supplies its first DETECTOR. Otherwise the element must carry the name of the
  // detector the document already has, and without a match that detector stays unchanged.
  XmlNode *node =
      (c.mask & GXML_NEW_FILE)
          ? child(c.root, "DETECTOR")
          : detectorByName(c.root, d.m_detector.getDetName(), false);
  if (!node)
    return;
  // Passed on as -1 when the file has no TYPE.
  int type = -1;
  QString name, crystal, model, sn, maker, comments, t;
  if (xmlGetSubNodeValue(node, "TYPE", &t))
    Scan(t.toStdString()).i(type);
  xmlGetSubNodeValue(node, "NAME", &name);
  xmlGetSubNodeValue(node, "CRYSTALNAME", &crystal);
  xmlGetSubNodeValue(node, "MODEL", &model);
  xmlGetSubNodeValue(node, "SN", &sn);
  xmlGetSubNodeValue(node, "MANUFACTURER", &maker);
  xmlGetSubNodeValue(node, "COMMENTS", &comments);
  // The manufacturer goes before the serial number here, unlike the order of the reads above. Both
  // are QString, so the compiler would not notice a swap.
  d.hdSetDetectorData(type, name, crystal, model, maker, sn, comments);

  // Starts from a fresh certificate, which then goes to the document as a whole; values are not
  // merged with the previous certificate.
  CDetector::detCert cert;
  if (xmlGetSubNodeValue(node, "BIAS_VOLTAGE", &t))
    Scan(t.toStdString()).d(cert.biasVoltage);
  xmlGetSubNodeValue(node, "CRYOSTATMODEL", &cert.cryostatModel);
  if (xmlGetSubNodeValue(node, "DATE", &t))
    cert.date = QDate::fromString(t.trimmed(), Qt::ISODate);
  xmlGetSubNodeValue(node, "REFDOC", &cert.referenceDocument);
  if (XmlNode *pts = child(node, "RES_POINTS")) {
    for (XmlNode *p = pts->first_node("RES_POINT"); p;
         p = p->next_sibling("RES_POINT")) {
      int x = 0;
      double y = 0.0;
      Scan(raw(p)).i(x).d(y);
      // Both numbers must be positive, so a point that reads as 0 in either place is dropped.
      if (x > 0 && y > 0.0)
        cert.resolutionPoints.emplace_back(x, y);
    }
  }
  d.hdSetDetectorCertificate(cert);
}

void GxmlIo::writeDetector(Ctx &c) {
  CGammaDoc &d = c.doc;
  XmlNode *node = nullptr;
  if (c.mask & GXML_NEW_FILE) {
    node = xmlAddSubNode(c.xml, c.root, "DETECTOR");
  } else {
    // An existing element of that name is updated in place and a new one is appended if there is
    // none, so entries for other detectors in the file are kept.
    node = detectorByName(c.root, d.m_detector.getDetName(), true);
    if (!node) {
      node = c.xml->allocate_node(rapidxml::node_element, "DETECTOR");
      c.root->append_node(node);
    }
  }
  int type = -1;
  QString name, crystal, model, maker, sn, comments;
  d.hdGetDetectorData(&type, &name, &crystal, &model, &maker, &sn, &comments);
  xmlAddSubNode(c.xml, node, "TYPE", fD(type));
  xmlAddSubNode(c.xml, node, "NAME", name);
  xmlAddSubNode(c.xml, node, "CRYSTALNAME", crystal);
  xmlAddSubNode(c.xml, node, "MODEL", model);
  xmlAddSubNode(c.xml, node, "SN", sn);
  xmlAddSubNode(c.xml, node, "MANUFACTURER", maker);
  xmlAddSubNode(c.xml, node, "COMMENTS", comments);
  CDetector::detCert cert;
  d.hdGetDetectorCertificate(&cert);
  xmlAddSubNode(c.xml, node, "BIAS_VOLTAGE", fLf(cert.biasVoltage));
  // Unlike the other texts, the cryostat model is left out when empty.
  if (!cert.cryostatModel.isEmpty())
    xmlAddSubNode(c.xml, node, "CRYOSTATMODEL", cert.cryostatModel);
  // An invalid date is written as an empty element.
  xmlAddSubNode(c.xml, node, "DATE",
                cert.date.isValid() ? cert.date.toString(Qt::ISODate)
                                    : QString());
  xmlAddSubNode(c.xml, node, "REFDOC", cert.referenceDocument);
  XmlNode *pts = xmlAddSubNode(c.xml, node, "RES_POINTS");
  // The points are rebuilt from the certificate, so those of an earlier save must go first.
  removeAllChildren(pts);
  for (const QPointF &p : cert.resolutionPoints) {
    XmlNode *n = c.xml->allocate_node(rapidxml::node_element, "RES_POINT");
    pts->append_node(n);
    // The formatted string is a temporary, so its text is copied into the document's pool before
    // the node points at it. The cast drops any fraction of x, and the reader expects an integer
    // there.
    n->value(c.xml->allocate_string(
        cfmt("%d %E", static_cast<int>(p.x()), p.y()).c_str()));
  }
}

void GxmlIo::readSample(Ctx &c) {
  CGammaDoc &d = c.doc;
  // These files have no sample section to read: the composition is looked up among the root's
  // MATERIAL records by the current material name.
  if (c.suffix == QLatin1String("gdat")) {
    d.readMaterialNode(c.root, true);
    return;
  }
  XmlNode *node = child(c.root, "SAMPLE");
  if (!node)
    return;
  QString t;
  if (xmlGetSubNodeValue(node, "ID", &t))
    d.hdSetSampleID(t.trimmed());
  if (xmlGetSubNodeValue(node, "OPERATOR", &t))
    d.hdSetSampleOperator(t.trimmed());
  if (xmlGetSubNodeValue(node, "DATE", &t))
    d.hdSetSampleDateTime(isoTrimmed(t));
  if (xmlGetSubNodeValue(node, "CATEGORY", &t)) {
    int v = 0;
    Scan(t.toStdString()).i(v);
    d.hdSetSampleCategory(v);
  }
  if (xmlGetSubNodeValue(node, "TYPE", &t)) {
    int v = 0;
    Scan(t.toStdString()).i(v);
    d.hdSetSampleType(v);
  }
  if (xmlGetSubNodeValue(node, "DENSITY", &t)) {
    // Value and uncertainty share one element, separated by a blank. Both start at 0 so the setter
    // gets defined numbers from a short text.
    double v = 0.0, u = 0.0;
    Scan(t.toStdString()).d(v).d(u);
    d.hdSetSampleDensity(v, u);
  }
  // The node itself is needed as well as its text, because the unit sits in an attribute. Mass
  // accepts unit codes 0 to 3 and volume 0 to 4; anything else falls back to 0.
  if (XmlNode *m = xmlGetSubNodeValue(node, "MASS", &t)) {
    double v = 0.0, u = 0.0;
    Scan(t.toStdString()).d(v).d(u);
    d.hdSetSampleMass(v, u, unitOf(m, 3));
  }
  if (XmlNode *m = xmlGetSubNodeValue(node, "VOLUME", &t)) {
    double v = 0.0, u = 0.0;
    Scan(t.toStdString()).d(v).d(u);
    d.hdSetSampleVolume(v, u, unitOf(m, 4));
  }
  if (xmlGetSubNodeValue(node, "DIST2DET", &t)) {
    double v = 0.0;
    Scan(t.toStdString()).d(v);
    d.hdSetSampleDistanceToDetector(v);
  }
  d.readMaterialNode(node, false);
}

void GxmlIo::writeSample(Ctx &c) {
  CGammaDoc &d = c.doc;
  // The counterpart of the reader's branch: just the material record is updated or added, and no
  // SAMPLE element is created.
  if (c.suffix == QLatin1String("gdat")) {
    d.createMaterialNode(c.xml, c.root, true);
    return;
  }
  XmlNode *node = xmlAddSubNode(c.xml, c.root, "SAMPLE");
  QString id, op;
  QDateTime date;
  int type = 0, category = 0, massUnit = 0, volUnit = 0;
  double dv = 0, du = 0, mv = 0, mu = 0, vv = 0, vu = 0, dist = 0;
  d.hdGetSampleID(&id);
  d.hdGetSampleOperator(&op);
  d.hdGetSampleDateTime(&date);
  d.hdGetSampleType(&type);
  d.hdGetSampleCategory(&category);
  d.hdGetSampleDensity(&dv, &du);
  d.hdGetSampleVolume(&vv, &vu, &volUnit);
  d.hdGetSampleMass(&mv, &mu, &massUnit);
  d.hdGetSampleDistanceToDetector(&dist);
  xmlAddSubNode(c.xml, node, "ID", id);
  xmlAddSubNode(c.xml, node, "OPERATOR", op);
  xmlAddSubNode(c.xml, node, "DATE", date.toString(Qt::ISODate));
  xmlAddSubNode(c.xml, node, "TYPE", fD(type));
  xmlAddSubNode(c.xml, node, "CATEGORY", fD(category));
  xmlAddSubNode(c.xml, node, "DENSITY", fE2(dv, du));
  XmlNode *vol = xmlAddSubNode(c.xml, node, "VOLUME", fE2(vv, vu));
  // The unit is stored as its bare code number, the form unitOf accepts.
  xmlAddAttribute(c.xml, vol, "UNIT", fD(volUnit).c_str());
  XmlNode *mass = xmlAddSubNode(c.xml, node, "MASS", fE2(mv, mu));
  xmlAddAttribute(c.xml, mass, "UNIT", fD(massUnit).c_str());
  xmlAddSubNode(c.xml, node, "DIST2DET", fE(dist));
  // In this layout the material is nested in the sample, so no search by name is needed.
  d.createMaterialNode(c.xml, node, false);
}
