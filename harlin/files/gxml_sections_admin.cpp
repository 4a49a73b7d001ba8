// GXML sections PROCEDURE and QA: the measuring procedure and the QA/QC check.
#include "gxml_io.h"

using namespace gxml;

namespace {

// Flags go into the file as "1" or "0" through here, and positive() reads them back. Since it
// takes any whole number above 0 as true, a flag found as 2 loads as set and is saved again as 1.
const char *flag(bool b) { return b ? "1" : "0"; }

// Text without a leading whole number leaves v at 0 and so reads as false, like 0 and negative
// numbers.
bool positive(const QString &t) {
  int v = 0;
  Scan(t.trimmed().toStdString()).i(v);
  return v > 0;
}

// A scan that fails keeps the value it was given, so the fallback survives unreadable text.
// Callers pass what stands for unset: 0 for a unit code, -1 for a user id.
int trimmedInt(const QString &t, int fallback) {
  int v = fallback;
  Scan(t.trimmed().toStdString()).i(v);
  return v;
}

// Drops the attributes a node already carries, so that those added next are the only ones on it.
// Returning the node lets the call wrap xmlAddSubNode().
XmlNode *freshAttrs(XmlNode *n) {
  n->remove_all_attributes();
  return n;
}

// The pair is taken whole or not at all: "12.5 -1" leaves target as it was. A missing second
// number stays 0, so "12.5" gives {12.5, 0}; a nan fails the comparison and is not taken either.
void readPair(XmlNode *n, stDataHolder &target) {
  double a = 0.0, b = 0.0;
  Scan s(raw(n));
  s.d(a).d(b);
  if (a >= 0.0 && b >= 0.0)
    target = {a, b};
}

// Tells a missing attribute (-1, the caller keeps its unit) from one that is no valid code (0).
// With maxCode 3, "2" gives 2, while "5" and "abc" give 0.
int readUnit(XmlNode *n, int maxCode) {
  QString u;
  if (!xmlGetAttributeValue(n, "UNIT", &u))
    return -1;
  const int v = trimmedInt(u, 0);
  return v >= 0 && v <= maxCode ? v : 0;
}

} // namespace

// Does nothing unless the document holds a procedure. Element names and the order of numbers
// inside an element must stay in step with readProcedure(), which finds values by name and
// position alone.
void GxmlIo::writeProcedure(Ctx &c) {
  if (!c.doc.m_procedurePresent)
    return;
  const stProcedureData &p = c.doc.m_procedure;
  XmlDoc *x = c.xml;
  XmlNode *node = freshAttrs(xmlAddSubNode(x, c.root, "PROCEDURE"));
  xmlAddAttribute(x, node, "PROC_ID", p.id);
  xmlAddSubNode(x, node, "PROC_OPERATOR", p.operatorName);
  xmlAddSubNode(x, node, "PROC_REFDOC", p.referenceDocument);
  XmlNode *sample = xmlAddSubNode(x, node, "PROC_SAMPLE");
  xmlAddSubNode(x, sample, "ID", p.sampleId);
  xmlAddSubNode(x, sample, "OPERATOR", p.sampleOperator);
  // An invalid date is written as empty text, which fromString() turns back into an invalid date.
  // Qt::ISODate carries no milliseconds, so they are lost on saving.
  xmlAddSubNode(x, sample, "DATE", p.sampleDate.toString(Qt::ISODate));
  // Value and uncertainty share the element's text, as readPair() expects; the unit code goes
  // beside them as an attribute.
  XmlNode *mass = xmlAddSubNode(
      x, sample, "MASS", fE2(p.sampleMass.value, p.sampleMass.uncertainty));
  xmlAddAttribute(x, mass, "UNIT", fD(p.massUnit).c_str());
  XmlNode *vol =
      xmlAddSubNode(x, sample, "VOLUME",
                    fE2(p.sampleVolume.value, p.sampleVolume.uncertainty));
  xmlAddAttribute(x, vol, "UNIT", fD(p.volumeUnit).c_str());
  XmlNode *acq = xmlAddSubNode(x, node, "PROC_ACQ");
  xmlAddSubNode(x, acq, "ACQUIRE", flag(p.acquire));
  // Three numbers by position: on, kind, value. The value must stay last because it is the only
  // one scanned as a real number.
  xmlAddSubNode(x, acq, "TIMEPRESET",
                cfmt("%d %d %lf", p.timePresetOn ? 1 : 0, p.timePresetKind,
                     p.timePresetValue));
  xmlAddSubNode(x, acq, "COUNTSPRESET",
                cfmt("%d %d %d %d %d %d", p.countsPresetOn ? 1 : 0,
                     p.countsPresetParam1, p.countsPresetParam2,
                     p.countsPresetParam3, p.countsPresetFlag ? 1 : 0,
                     p.countsPresetIndex));
  XmlNode *tpl = freshAttrs(xmlAddSubNode(x, node, "PROC_TEMPLATES"));
  xmlAddAttribute(x, tpl, "FULL", flag(p.fullTemplate));
  xmlAddSubNode(x, tpl, "FULL_FILE", p.fullTemplateFile);
  xmlAddSubNode(x, tpl, "ECAL_FILE", p.energyCalibrationFile);
  xmlAddSubNode(x, tpl, "EFF_FILE", p.efficiencyFile);
  XmlNode *roi = freshAttrs(xmlAddSubNode(x, tpl, "ROI_FILE", p.roiFile));
  xmlAddAttribute(x, roi, "ONLY", flag(p.roiFileOnly));
  xmlAddSubNode(x, tpl, "MODEL_FILE", p.modelFile);
  xmlAddSubNode(x, tpl, "LIB_FILE", p.libraryFile);
  XmlNode *rep = freshAttrs(xmlAddSubNode(x, node, "PROC_REPORT"));
  xmlAddAttribute(x, rep, "INCLUDE", flag(p.includeReport));
  xmlAddSubNode(x, rep, "TEMPLATE", p.reportTemplate);
  xmlAddSubNode(
      x, rep, "OPTIONS",
      cfmt("%d %d", p.reportOption1 ? 1 : 0, p.reportOption2 ? 1 : 0));
  XmlNode *fn = xmlAddSubNode(x, node, "PROC_FILENAME");
  xmlAddSubNode(x, fn, "FILENAME", p.fileName);
  xmlAddSubNode(x, fn, "OPTIONS",
                cfmt("%d %d %d %d", p.fileNameOption1 ? 1 : 0,
                     p.fileNameOption2 ? 1 : 0, p.fileNameOption3 ? 1 : 0,
                     p.fileNameOption4 ? 1 : 0));
  xmlAddSubNode(x, fn, "CUSTOM", p.custom);
}

// The procedure is cleared before the element is looked for, so nothing of an earlier one survives
// a file without PROCEDURE. Below, an element that is missing mostly leaves its field as the
// clearing left it.
void GxmlIo::readProcedure(Ctx &c) {
  CGammaDoc &d = c.doc;
  d.hdProcClearData();
  XmlNode *node = child(c.root, "PROCEDURE");
  if (!node)
    return;
  d.m_procedurePresent = true;
  stProcedureData &p = d.m_procedure;
  // One buffer serves all the text reads, so t may be used only right after a lookup that
  // succeeded; otherwise it can still hold an earlier element's text.
  QString t;
  if (xmlGetAttributeValue(node, "PROC_ID", &t))
    p.id = t.trimmed();
  if (xmlGetSubNodeValue(node, "PROC_OPERATOR", &t))
    p.operatorName = t;
  if (xmlGetSubNodeValue(node, "PROC_REFDOC", &t))
    p.referenceDocument = t;
  if (XmlNode *s = child(node, "PROC_SAMPLE")) {
    if (xmlGetSubNodeValue(s, "ID", &t))
      p.sampleId = t;
    if (xmlGetSubNodeValue(s, "OPERATOR", &t))
      p.sampleOperator = t;
    if (xmlGetSubNodeValue(s, "DATE", &t))
      p.sampleDate = QDateTime::fromString(t.trimmed(), Qt::ISODate);
    if (XmlNode *m = child(s, "MASS")) {
      readPair(m, p.sampleMass);
      // Mass codes run from 0 to 3 and volume codes from 0 to 4. A result of -1 means no UNIT
      // attribute, and the unit is then left alone.
      const int u = readUnit(m, 3);
      if (u >= 0)
        p.massUnit = u;
    }
    if (XmlNode *v = child(s, "VOLUME")) {
      readPair(v, p.sampleVolume);
      const int u = readUnit(v, 4);
      if (u >= 0)
        p.volumeUnit = u;
    }
  }
  if (XmlNode *a = child(node, "PROC_ACQ")) {
    // Inside PROC_ACQ a missing ACQUIRE means off; without PROC_ACQ the cleared value stays.
    p.acquire = xmlGetSubNodeValue(a, "ACQUIRE", &t) ? positive(t) : false;
    if (XmlNode *tp = child(a, "TIMEPRESET")) {
      // kind starts at -1, outside the accepted 0 and 1, so a text that ends early does not pass
      // for kind 0. The text "1" switches the preset on, keeps the kind and sets the value to 0.
      int on = 0, kind = -1;
      double value = 0.0;
      Scan(raw(tp)).i(on).i(kind).d(value);
      p.timePresetOn = on > 0;
      if (kind == 0 || kind == 1)
        p.timePresetKind = kind;
      if (value >= 0.0)
        p.timePresetValue = value;
    }
    if (XmlNode *cp = child(a, "COUNTSPRESET")) {
      // Only the index starts at -1, so a short list keeps the index but sets the missing
      // parameters from 0.
      int v[6] = {0, 0, 0, 0, 0, -1};
      Scan(raw(cp)).i(v[0]).i(v[1]).i(v[2]).i(v[3]).i(v[4]).i(v[5]);
      p.countsPresetOn = v[0] > 0;
      if (v[1] >= 0)
        p.countsPresetParam1 = v[1];
      // The third parameter counts only when above the second. "1 100 50 40 0 2" sets the first to
      // 100, the second to 50 and the index to 2, and leaves the third alone because 40 is not
      // above 50.
      if (v[2] >= 0) {
        p.countsPresetParam2 = v[2];
        if (v[3] > v[2])
          p.countsPresetParam3 = v[3];
      }
      p.countsPresetFlag = v[4] > 0;
      if (v[5] >= 0)
        p.countsPresetIndex = v[5];
    }
  }
  if (XmlNode *tpl = child(node, "PROC_TEMPLATES")) {
    if (xmlGetAttributeValue(tpl, "FULL", &t))
      p.fullTemplate = positive(t);
    if (xmlGetSubNodeValue(tpl, "FULL_FILE", &t))
      p.fullTemplateFile = t;
    if (xmlGetSubNodeValue(tpl, "ECAL_FILE", &t))
      p.energyCalibrationFile = t;
    if (xmlGetSubNodeValue(tpl, "EFF_FILE", &t))
      p.efficiencyFile = t;
    // Reset here so that a PROC_TEMPLATES without ROI_FILE, or without its ONLY attribute, ends
    // with the flag off.
    p.roiFileOnly = false;
    if (XmlNode *roi = xmlGetSubNodeValue(tpl, "ROI_FILE", &t)) {
      p.roiFile = t;
      QString only;
      // "only from file" means nothing without a file to take the ROIs from.
      if (xmlGetAttributeValue(roi, "ONLY", &only))
        p.roiFileOnly = positive(only) && !p.roiFile.isEmpty();
    }
    if (xmlGetSubNodeValue(tpl, "MODEL_FILE", &t))
      p.modelFile = t;
    if (xmlGetSubNodeValue(tpl, "LIB_FILE", &t))
      p.libraryFile = t;
  }
  if (XmlNode *rep = child(node, "PROC_REPORT")) {
    if (xmlGetAttributeValue(rep, "INCLUDE", &t))
      p.includeReport = positive(t);
    if (xmlGetSubNodeValue(rep, "TEMPLATE", &t))
      p.reportTemplate = t;
    if (XmlNode *o = child(rep, "OPTIONS")) {
      // Options missing at the end of the text read as off: "1" sets the first and clears the
      // second. Without the element both stay as they were.
      int a = 0, b = 0;
      Scan(raw(o)).i(a).i(b);
      p.reportOption1 = a > 0;
      p.reportOption2 = b > 0;
    }
  }
  if (XmlNode *fn = child(node, "PROC_FILENAME")) {
    if (xmlGetSubNodeValue(fn, "FILENAME", &t))
      p.fileName = t;
    if (XmlNode *o = child(fn, "OPTIONS")) {
      int v[4] = {0, 0, 0, 0};
      Scan(raw(o)).i(v[0]).i(v[1]).i(v[2]).i(v[3]);
      p.fileNameOption1 = v[0] > 0;
      p.fileNameOption2 = v[1] > 0;
      p.fileNameOption3 = v[2] > 0;
      p.fileNameOption4 = v[3] > 0;
    }
    if (xmlGetSubNodeValue(fn, "CUSTOM", &t))
      p.custom = t;
  }
}

// Unlike writeProcedure() this writes whatever the document holds and raises the present flag
// itself, so calling it changes the document.
void GxmlIo::writeQa(Ctx &c) {
  CGammaDoc &d = c.doc;
  d.m_qaPresent = true;
  const stQAQC &q = d.m_qaqc;
  XmlDoc *x = c.xml;
  XmlNode *node = freshAttrs(xmlAddSubNode(x, c.root, "QA"));
  xmlAddAttribute(x, node, "ID", q.id);
  xmlAddSubNode(x, node, "DESCRIPTION", q.description);
  xmlAddSubNode(x, node, "TYPE", fD(q.type));
  xmlAddSubNode(x, node, "PROCFILENAME", q.procedureFile);
  XmlNode *re =
      freshAttrs(xmlAddSubNode(x, node, "RECALIBRATE", q.recalibrationText));
  xmlAddAttribute(x, re, "INC", flag(q.recalibrate));
  xmlAddSubNode(x, node, "INTERVAL", fD(q.interval));
  // The user goes out only with a name. An id of -1, which readQa() uses for a name without an id,
  // is still written.
  if (q.userId >= -1 && !q.user.isEmpty()) {
    XmlNode *u = freshAttrs(xmlAddSubNode(x, node, "USER", q.user));
    xmlAddAttribute(x, u, "USER_ID", fD(q.userId).c_str());
  }
  XmlNode *pf =
      freshAttrs(xmlAddSubNode(x, node, "PARAMTOFOLLOW", q.parameterToFollow));
  xmlAddAttribute(x, pf, "SHOWSTATS", flag(q.showStatistics));
  // The value is written whether or not SET is on, so a reference that is switched off keeps its
  // number.
  XmlNode *rv =
      freshAttrs(xmlAddSubNode(x, node, "REFVALUE", fG(q.referenceValue)));
  xmlAddAttribute(x, rv, "SET", flag(q.referenceSet));
  xmlAddSubNode(x, node, "REFDOC", q.referenceDocument);
  xmlAddSubNode(x, node, "COMMENTS", q.comments);
  xmlAddSubNode(x, node, "SETUPFILENAME", q.setupFile);
}

// Starts from a default record, so nothing of an earlier check is left even when the file has no
// QA element.
void GxmlIo::readQa(Ctx &c) {
  CGammaDoc &d = c.doc;
  d.m_qaqc = stQAQC();
  XmlNode *node = child(c.root, "QA");
  if (!node)
    return;
  d.m_qaPresent = true;
  stQAQC &q = d.m_qaqc;
  QString t, a;
  if (xmlGetAttributeValue(node, "ID", &t))
    q.id = t.trimmed();
  if (xmlGetSubNodeValue(node, "DESCRIPTION", &t))
    q.description = t;
  if (xmlGetSubNodeValue(node, "TYPE", &t)) {
    // The scan leaves its target alone on failure, so the 0 makes an unreadable type 0; a missing
    // TYPE keeps the record's default.
    q.type = 0;
    Scan(t.toStdString()).i(q.type);
  }
  if (xmlGetSubNodeValue(node, "PROCFILENAME", &t))
    q.procedureFile = t;
  if (XmlNode *re = xmlGetSubNodeValue(node, "RECALIBRATE", &t)) {
    q.recalibrationText = t.trimmed();
    q.recalibrate = xmlGetAttributeValue(re, "INC", &a) ? positive(a) : false;
  }
  q.interval = 0;
  // A missing or unreadable interval ends as 0, and so does a negative one: "-5" is clamped to 0.
  if (xmlGetSubNodeValue(node, "INTERVAL", &t)) {
    Scan(t.toStdString()).i(q.interval);
    if (q.interval < 0)
      q.interval = 0;
  }
  q.user.clear();
  q.userId = -1;
  if (XmlNode *u = xmlGetSubNodeValue(node, "USER", &t)) {
    q.user = t.trimmed();
    if (xmlGetAttributeValue(u, "USER_ID", &a))
      q.userId = trimmedInt(a, -1);
  }
  q.parameterToFollow.clear();
  q.showStatistics = false;
  if (XmlNode *pf = xmlGetSubNodeValue(node, "PARAMTOFOLLOW", &t)) {
    q.parameterToFollow = t.trimmed();
    q.showStatistics =
        xmlGetAttributeValue(pf, "SHOWSTATS", &a) ? positive(a) : false;
  }
  q.referenceValue = 0.0;
  q.referenceSet = false;
  if (XmlNode *rv = xmlGetSubNodeValue(node, "REFVALUE", &t)) {
    double v = 0.0;
    // Parsing into v first keeps the reference value at 0.0 when the text is not a number.
    if (toDouble(t.trimmed().toUtf8().constData(), &v))
      q.referenceValue = v;
    q.referenceSet = xmlGetAttributeValue(rv, "SET", &a) ? positive(a) : false;
  }
  if (xmlGetSubNodeValue(node, "REFDOC", &t))
    q.referenceDocument = t;
  if (xmlGetSubNodeValue(node, "COMMENTS", &t))
    q.comments = t;
  if (xmlGetSubNodeValue(node, "SETUPFILENAME", &t))
    q.setupFile = t;
}
