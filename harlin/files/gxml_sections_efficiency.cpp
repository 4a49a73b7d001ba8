// GXML section EFFICIENCY: the efficiency calibration groups.
#include <algorithm>
#include <cstring>

#include "gxml_io.h"

using namespace gxml;

namespace {

// Stores the efficiency calibration groups as GROUP elements and rebuilds them from there. The
// reader empties the document's groups, fills an stEfficiency from defaults plus whatever the
// GROUP holds, adds it to the document, and finally passes the first group to hdEffSetGroup and
// refreshes the fitted values. It understands two layouts for names, attributes or text in
// parentheses behind the numbers, while the writer produces attributes. Polynomial degrees are
// stored as parameter counts, one higher than in memory. The writer clears the section and builds
// it anew from m_effGroups.
int intOf(XmlNode *n, int def) {
  if (!n)
    return def;
  int v = def;
  Scan(raw(n)).i(v);
  return v;
}

// Up to 255 characters of the text inside the next parentheses; moves the
// scan position past the closing one.
bool parenthesised(const char *&p, QString *out) {
  // p is the caller's position and moves even on failure, though then just past the blanks; out is
  // untouched in that case.
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
    ++p;
  if (*p != '(')
    return false;
  ++p;
  // The first closing parenthesis ends the text, so nesting is not followed: "(a(b)c)" gives "a(b"
  // and leaves "c)". Without a closing one the rest of the string is taken and p stops at the
  // terminating zero.
  const char *end = std::strchr(p, ')');
  const std::size_t n =
      end ? static_cast<std::size_t>(end - p) : std::strlen(p);
  *out = QString::fromUtf8(p, static_cast<int>(std::min<std::size_t>(n, 255)));
  // Advances by the full length, not the shortened one, so a following pair of parentheses is
  // still found after an overlong text. The limit of 255 counts UTF-8 bytes.
  p = end ? end + 1 : p + n;
  return true;
}

// The result is a 10 by 10 matrix whatever the input; a number count that fits neither layout
// leaves it all zero.
void readMatrix(XmlNode *n, NRmatrix<double> &m, bool triangle) {
  m = NRmatrix<double>(10, 10, 0.0);
  const std::vector<double> v = numbersOf(raw(n));
  // A full matrix row by row: the value at index 23 goes to row 2, column 3.
  if (v.size() == 100) {
    for (int r = 0; r < 10; ++r)
      for (int k = 0; k < 10; ++k)
        m[r][k] = v[static_cast<std::size_t>(r * 10 + k)];
  } else if (triangle && v.size() == 55) {
    // 55 is 10 * 11 / 2, the lower triangle with its diagonal, row by row. Each value is mirrored:
    // index 4 falls on row 2, column 1 and also fills row 1, column 2.
    std::size_t i = 0;
    for (int r = 0; r < 10; ++r)
      for (int k = 0; k <= r; ++k)
        m[r][k] = m[k][r] = v[i++];
  }
}

// Writes the full matrix row by row, so a 10 by 10 one comes back through the 100-value branch of
// readMatrix. A matrix without rows or columns produces no element.
void writeMatrix(XmlDoc *xml, XmlNode *parent, const char *name,
                 const NRmatrix<double> &m) {
  if (m.nrows() <= 0 || m.ncols() <= 0)
    return;
  std::string t;
  for (int r = 0; r < m.nrows(); ++r)
    for (int k = 0; k < m.ncols(); ++k) {
      if (!t.empty())
        t += ' ';
      t += f17E(m[r][k]);
    }
  XmlNode *n = xml->allocate_node(rapidxml::node_element, name);
  n->value(xml->allocate_string(t.c_str(), t.size() + 1), t.size());
  parent->append_node(n);
}

// Appends without looking for an existing child, which is what lets POINT repeat. The value is
// copied into the document's pool but the name is kept as a pointer, so it must outlive the
// document, as a literal does.
void put(XmlDoc *xml, XmlNode *parent, const char *name, const std::string &v) {
  XmlNode *n = xml->allocate_node(rapidxml::node_element, name);
  n->value(xml->allocate_string(v.c_str(), v.size() + 1), v.size());
  parent->append_node(n);
}

// The reader trims these attributes, so the single blank comes back as an empty string.
QString orSpace(const QString &t) {
  return t.isEmpty() ? QStringLiteral(" ") : t;
}

} // namespace

void GxmlIo::readEfficiency(Ctx &c) {
  XmlNode *s = child(c.root, "EFFICIENCY");
  // Leaves before the groups are removed: a file without the section keeps the existing
  // calibration, while an empty section clears it.
  if (!s)
    return;
  CGammaDoc &d = c.doc;
  d.hdEffRemoveAllGroups();
  QString v;
  if (xmlGetAttributeValue(s, "ID", &v))
    d.hdEffCalibSetID(v.trimmed());
  bool all = false;
  if (xmlGetAttributeValue(s, "MULTI", &v))
    all = v.trimmed().toInt() > 0;
  // Unless MULTI is above zero, the loop ends after the first GROUP.
  for (XmlNode *g = s->first_node("GROUP"); g;
       g = all ? g->next_sibling("GROUP") : nullptr) {
    stEfficiency e;
    // These defaults hold where the group lacks the matching element.
    e.method = 1;
    e.polyDegree = 4;
    e.weightWithUncertainty = true;
    e.covariance = NRmatrix<double>(10, 10, 0.0);
    e.covarianceLowCurve = NRmatrix<double>(10, 10, 0.0);
    if (xmlGetSubNodeValue(g, "SETUPLABEL", &v))
      e.setupLabel = v.trimmed();
    if (xmlGetSubNodeValue(g, "FILENAME", &v)) {
      e.fileName = v.trimmed();
      // With several groups, the last one that has a FILENAME sets the document's file name.
      d.m_effCalFileName = e.fileName;
    }
    if (XmlNode *n = child(g, "DETECTOR")) {
      // The presence of NAME decides the layout; CRYSTAL and SN are looked up only when it is
      // there.
      if (xmlGetAttributeValue(n, "NAME", &v)) {
        e.detectorName = v.trimmed();
        Scan(raw(n)).i(e.detectorType);
        if (xmlGetAttributeValue(n, "CRYSTAL", &v))
          e.crystal = v.trimmed();
        if (xmlGetAttributeValue(n, "SN", &v))
          e.detectorSerial = v.trimmed();
      } else {
        Scan sc(raw(n));
        sc.i(e.detectorType);
        // In the other layout "3 (Det A) (Coax)" gives type 3, then the name, then the crystal.
        // The first call moves p to the second pair.
        const char *p = sc.rest();
        if (sc.ok() && parenthesised(p, &e.detectorName))
          parenthesised(p, &e.crystal);
      }
    }
    if (XmlNode *n = child(g, "SAMPLE"))
      Scan(raw(n)).i(e.sampleType).d(e.sampleDensity).d(e.sampleDistance);
    e.method = intOf(child(g, "METHOD"), e.method);
    e.fitCurveModel = intOf(child(g, "MODEL"), e.fitCurveModel);
    XmlNode *np = child(g, "NUMPARAM");
    if (!np)
      np = child(g, "POLYDEGREE");
    // The element counts parameters: 5 gives degree 4, and 0 is held at degree 0 instead of
    // becoming -1.
    if (np)
      e.polyDegree = std::max(0, intOf(np, 0) - 1);
    XmlNode *nl = child(g, "NUMPARAM_LOWCURVE");
    if (!nl)
      nl = child(g, "POLYDEGREE_LOWCURVE");
    if (nl)
      e.lowCurveDegree = std::max(0, intOf(nl, 0) - 1);
    if (XmlNode *n = child(g, "CROSSOVER"))
      Scan(raw(n)).d(e.crossover);
    if (XmlNode *list = child(g, "POINTS"))
      for (XmlNode *p = list->first_node("POINT"); p;
           p = p->next_sibling("POINT")) {
        stEfficiencyPoint pt;
        double r[7] = {0, 0, 0, 0, 0, 0, 0};
        Scan sc(raw(p));
        // Energy, efficiency and weight come first in both layouts. The second pair is read only
        // when a LABEL attribute exists, because otherwise the parenthesised label follows the
        // fifth number; r[5] and r[6] then stay 0.
        for (int i = 0; i < 5; ++i)
          sc.d(r[i]);
        QString label;
        if (xmlGetAttributeValue(p, "LABEL", &label)) {
          sc.d(r[5]).d(r[6]);
          pt.label = label.trimmed();
          if (xmlGetAttributeValue(p, "FILENAME", &v))
            pt.fileName = v.trimmed();
          pt.include = true;
          if (xmlGetAttributeValue(p, "INCLUDE", &v))
            pt.include = v.trimmed().toInt() > 0;
        } else {
          pt.include = true;
          const char *q = sc.rest();
          if (sc.ok() && parenthesised(q, &pt.label))
            parenthesised(q, &pt.fileName);
        }
        pt.energy = {r[0], r[1]};
        pt.efficiency = {r[2], r[3]};
        pt.weight = r[4];
        pt.secondPair = {r[5], r[6]};
        // Overrides INCLUDE="1": a point needs a positive energy, efficiency and weight to take
        // part. Written as a negated comparison so that NaN is excluded as well.
        if (!(r[0] > 0.0) || !(r[2] > 0.0) || !(r[4] > 0.0))
          pt.include = false;
        e.points.push_back(pt);
      }
    if (XmlNode *n = child(g, "INCWEIGHT"))
      e.weightWithUncertainty = intOf(n, 0) == 1;
    if (XmlNode *n = child(g, "COEFFICIENTS")) {
      Scan sc(raw(n));
      // The holder's own size bounds the loop, so surplus numbers in the file are ignored.
      for (stDataHolder &h : e.coefficients)
        sc.d(h.value);
    }
    if (XmlNode *n = child(g, "COEFFSTD")) {
      Scan sc(raw(n));
      for (stDataHolder &h : e.coefficients)
        sc.d(h.uncertainty);
    }
    if (XmlNode *n = child(g, "CHI2"))
      Scan(raw(n)).d(e.chi2);
    if (XmlNode *n = child(g, "R2"))
      Scan(raw(n)).d(e.r2.value).d(e.r2.uncertainty);
    if (XmlNode *n = child(g, "COVMAT"))
      readMatrix(n, e.covariance, true);
    if (XmlNode *n = child(g, "COVMAT_LOWCURVE"))
      readMatrix(n, e.covarianceLowCurve, false);
    d.hdEffAddGroup(e);
  }
  if (!d.m_effGroups.empty()) {
    // A copy, so the argument does not depend on m_effGroups staying unchanged during the calls.
    const stEfficiency first = d.m_effGroups.front();
    d.hdEffSetGroup(first);
    d.hdEffUpdateFittedEffValues();
  }
}

void GxmlIo::writeEfficiency(Ctx &c) {
  CGammaDoc &d = c.doc;
  XmlDoc *x = c.xml;
  XmlNode *s = xmlAddSubNode(x, c.root, "EFFICIENCY");
  s->remove_all_attributes();
  QString id;
  d.hdEffCalibGetID(&id);
  if (!id.isEmpty())
    xmlAddAttribute(x, s, "ID", id);
  // Without this, groups from an earlier save would remain beside the new ones.
  s->remove_all_nodes();
  for (const stEfficiency &e : d.m_effGroups) {
    XmlNode *g = x->allocate_node(rapidxml::node_element, "GROUP");
    s->append_node(g);
    put(x, g, "SETUPLABEL", e.setupLabel.toUtf8().toStdString());
    put(x, g, "FILENAME", e.fileName.toUtf8().toStdString());
    put(x, g, "DETECTOR", fD(e.detectorType));
    // put returns nothing, so the element just appended is fetched back as the last of its name.
    // The points below use the same step.
    XmlNode *det = g->last_node("DETECTOR");
    xmlAddAttribute(x, det, "NAME", orSpace(e.detectorName));
    xmlAddAttribute(x, det, "CRYSTAL", orSpace(e.crystal));
    xmlAddAttribute(x, det, "SN", orSpace(e.detectorSerial));
    put(x, g, "SAMPLE",
        cfmt("%d %E %E", e.sampleType, e.sampleDensity, e.sampleDistance));
    put(x, g, "METHOD", fD(e.method));
    put(x, g, "MODEL", fD(e.fitCurveModel));
    // The reverse of the reader's step: degree 4 is written as 5.
    put(x, g, "NUMPARAM", fD(e.polyDegree + 1));
    put(x, g, "NUMPARAM_LOWCURVE", fD(e.lowCurveDegree + 1));
    put(x, g, "CROSSOVER", fE(e.crossover));
    XmlNode *list = x->allocate_node(rapidxml::node_element, "POINTS");
    g->append_node(list);
    for (const stEfficiencyPoint &p : e.points) {
      put(x, list, "POINT",
          cfmt("%E %E %E %E %E %E %E", p.energy.value, p.energy.uncertainty,
               p.efficiency.value, p.efficiency.uncertainty, p.weight,
               p.secondPair.value, p.secondPair.uncertainty));
      XmlNode *pn = list->last_node("POINT");
      xmlAddAttribute(x, pn, "INCLUDE", p.include ? "1" : "0");
      xmlAddAttribute(x, pn, "LABEL", orSpace(p.label));
      xmlAddAttribute(x, pn, "FILENAME", orSpace(p.fileName));
    }
    put(x, g, "INCWEIGHT", fD(e.weightWithUncertainty ? 1 : 0));
    std::string co, un;
    for (const stDataHolder &h : e.coefficients) {
      // Both strings grow in step, so testing one is enough to place the separators in both.
      if (!co.empty()) {
        co += ' ';
        un += ' ';
      }
      co += f17E(h.value);
      un += f17E(h.uncertainty);
    }
    put(x, g, "COEFFICIENTS", co);
    put(x, g, "COEFFSTD", un);
    put(x, g, "CHI2", f17E(e.chi2));
    put(x, g, "R2", f17E(e.r2.value) + " " + f17E(e.r2.uncertainty));
    writeMatrix(x, g, "COVMAT", e.covariance);
    writeMatrix(x, g, "COVMAT_LOWCURVE", e.covarianceLowCurve);
  }
}
