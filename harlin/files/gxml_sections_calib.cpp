// GXML section CALIBRATION: energy and FWHM calibration with their points.
#include <cmath>
#include <cstring>

#include "gxml_io.h"

using namespace gxml;

namespace {

// Moves the CALIBRATION element between the XML tree and the document. Reading gathers the energy
// points in a local list, lets the FWHM points fill in the same entries by position, and hands the
// list to the document at the end. Coefficients, quality figures, covariances and deviation pairs
// go straight to the document's setters on the way. Writing fetches the points once and prints
// both lists from that one vector, which keeps the positions matched. The ENERGY part has to be
// read before FWHM, because the widths depend on its points and its coefficients.
NRmatrix<double> readCovariance(XmlNode *n, bool *any) {
  const std::vector<double> parts = numbersOf(raw(n));
  // The matrix is taken as square, its side being the root of the number count, rounded down. Nine
  // numbers give 3 by 3; with ten the last is ignored, and with eight only the first four are
  // used, as 2 by 2.
  const int size =
      static_cast<int>(std::sqrt(static_cast<double>(parts.size())));
  *any = size > 0;
  // An element without numbers gives an empty matrix and sets any to false, which tells the caller
  // to leave the document's matrix alone.
  if (size <= 0)
    return NRmatrix<double>();
  NRmatrix<double> m(size, size);
  for (int r = 0; r < size; ++r)
    for (int k = 0; k < size; ++k)
      m[r][k] = parts[static_cast<std::size_t>(r * size + k)];
  return m;
}

// Writes the numbers row by row, the order in which readCovariance takes them back. An empty
// matrix adds no COVMAT element.
void writeCovariance(XmlDoc *xml, XmlNode *parent, const NRmatrix<double> &m) {
  if (m.nrows() <= 0 || m.ncols() <= 0)
    return;
  std::string t;
  for (int r = 0; r < m.nrows(); ++r)
    for (int k = 0; k < m.ncols(); ++k) {
      if (!t.empty())
        t += ' ';
      t += f17E(m[r][k]);
    }
  xmlAddSubNode(xml, parent, "COVMAT", t);
}

std::string triple17(double a, double b, double cc) {
  return f17E(a) + " " + f17E(b) + " " + f17E(cc);
}

// A missing element leaves v untouched, so the caller's starting zeros stand for absent
// coefficients.
void readTriple(XmlNode *n, double *v) {
  if (n)
    Scan(raw(n)).d(v[0]).d(v[1]).d(v[2]);
}

// Top-level parenthesised groups of the text after the numbers of an older
// energy point: the first is the label, the second the file name.
void oldLabelAndFile(const char *rest, QString *label, QString *file) {
  char buf[257] = {0}; // at most 256 characters, always terminated
  // The copy stops at 256 bytes, and the extra zeroed byte ends the text even when all of them are
  // used.
  std::strncpy(buf, rest, 256);
  const QString t = QString::fromUtf8(buf).trimmed();
  QStringList groups;
  int depth = 0, start = -1;
  for (int i = 0; i < t.size(); ++i) {
    if (t[i] == QLatin1Char('(')) {
      // Only the outermost parentheses delimit a group, so a label may hold its own: "(a (b)) (c)"
      // gives "a (b)" and "c". A closing one at depth zero is skipped, and a group that never
      // closes is dropped.
      if (depth++ == 0)
        start = i + 1;
    } else if (t[i] == QLatin1Char(')') && depth > 0) {
      if (--depth == 0)
        groups << t.mid(start, i - start).trimmed();
    }
  }
  *label = groups.size() > 0 ? groups[0] : QString();
  *file = groups.size() > 1 ? groups[1] : QString();
}

} // namespace

void GxmlIo::readCalibration(Ctx &c) {
  XmlNode *s = child(c.root, "CALIBRATION");
  if (!s)
    return;
  CGammaDoc &d = c.doc;
  QString v;
  if (xmlGetAttributeValue(s, "ID", &v))
    d.hdEnCalibSetID(v.trimmed());
  // The date is stored only if m_enCal is set by now, so this check stays after the ID has been
  // handed over.
  if (xmlGetSubNodeValue(s, "DATE", &v) && d.m_enCal)
    d.hdCalibSetDateTime(QDateTime::fromString(v.trimmed(), Qt::ISODate));
  if (xmlGetSubNodeValue(s, "FILENAME", &v))
    d.hdSetDocEnCalibrated(true, v.trimmed());

  // Lives outside the ENERGY block because the FWHM block completes these same entries before they
  // reach the document.
  std::vector<stCalibrationPoint> points;
  if (XmlNode *en = child(s, "ENERGY")) {
    int flags[4] = {0, 0, 0, 0};
    double reals[5] = {0, 0, 0, 0, 0};
    if (XmlNode *list = child(en, "POINTS")) {
      for (XmlNode *p = list->first_node("POINT"); p;
           p = p->next_sibling("POINT")) {
        stCalibrationPoint pt;
        flags[1] = flags[2] = flags[3] = 0;
        Scan sc(raw(p));
        sc.i(flags[0]).i(flags[1]).i(flags[2]).i(flags[3]);
        for (double &r : reals)
          sc.d(r);
        QString label, file;
        // A LABEL attribute marks the newer form, where the names are attributes. Without it they
        // are looked for in the text behind the nine numbers, provided those were scanned
        // successfully.
        if (xmlGetAttributeValue(p, "LABEL", &label)) {
          xmlGetAttributeValue(p, "FILENAME", &file);
          pt.label = label.trimmed();
          pt.fileName = file.trimmed();
        } else if (sc.ok()) {
          oldLabelAndFile(sc.rest(), &pt.label, &pt.fileName);
        }
        pt.energyUse = flags[0] != 0;
        pt.libraryAssigned = flags[1] != 0;
        pt.libraryKey = flags[2];
        pt.radiationType = flags[3];
        pt.channel = {reals[0], reals[1]};
        pt.energy = {reals[2], reals[3]};
        pt.energyWeight = reals[4];
        // The peak id is the channel cut to its whole part: channel 1332.9 gives 1332.
        pt.peakId = static_cast<int>(reals[0]);
        points.push_back(pt);
      }
    }
    if (XmlNode *n = child(en, "INCWEIGHT")) {
      int w = 0;
      Scan(raw(n)).i(w);
      // Only the value 1 switches weighting on; 0, 2 or an unreadable number switch it off.
      d.hdSetDocEnCalibWeightWithUnc(w == 1);
    }
    double co[3] = {0, 0, 0}, un[3] = {0, 0, 0};
    readTriple(child(en, "COEFFICIENTS"), co);
    readTriple(child(en, "COEFFSTD"), un);
    // The file keeps values and uncertainties in separate triples, while the setter takes them in
    // turn. The call is made even when both elements are missing, and then stores zeros.
    d.hdSetDocEnCalibCoeff(co[0], un[0], co[1], un[1], co[2], un[2]);
    if (XmlNode *n = child(en, "CHI2")) {
      double x = 0.0;
      Scan(raw(n)).d(x);
      d.hdSetDocEnCalibChi2(x);
    }
    if (XmlNode *n = child(en, "R2")) {
      double a = 0.0, b = 0.0;
      Scan(raw(n)).d(a).d(b);
      d.hdSetDocEnCalibR2(a, b);
    }
    if (XmlNode *n = child(en, "COVMAT")) {
      bool any = false;
      NRmatrix<double> m = readCovariance(n, &any);
      if (any)
        d.hdSetDocEnCalibCovMatrix(m);
    }
    // Deviation pairs, energy and offset after each other: a file written
    // before they were kept has none, and so has a calibration without.
    std::vector<double> energies, offsets;
    if (XmlNode* n = child(en, "DEVIATIONPAIRS")) {
      const std::vector<double> v = numbersOf(raw(n));
      // Testing i + 1 keeps the loop away from an incomplete pair and from an empty list: "100 0.5
      // 200" yields the pair 100 and 0.5, and the lone 200 is dropped.
      for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
        energies.push_back(v[i]);
        offsets.push_back(v[i + 1]);
      }
    }
    // Pairs that cannot be applied are not: the reader of a whole document
    // keeps what it can, and a partial file's numbers were checked.
    if (d.hdSetDocEnDeviationPairs(energies, offsets) != 0) d.hdSetDocEnDeviationPairs({}, {});
  }
  if (XmlNode *fw = child(s, "FWHM")) {
    if (XmlNode *list = child(fw, "POINTS")) {
      std::size_t i = 0;
      // The n-th width point belongs to the n-th energy point; nothing else links them. Surplus
      // width points are ignored, and energy points without a partner keep their default width
      // fields.
      for (XmlNode *p = list->first_node("POINT"); p && i < points.size();
           p = p->next_sibling("POINT"), ++i) {
        int f0 = 0, f1 = 0;
        double r[5] = {0, 0, 0, 0, 0};
        Scan(raw(p)).i(f0).i(f1).d(r[0]).d(r[1]).d(r[2]).d(r[3]).d(r[4]);
        stCalibrationPoint &pt = points[i];
        pt.fwhmUse = f0 != 0;
        pt.fwhmSecondFlag = f1 != 0;
        pt.fwhmChannels = {r[0], r[1]};
        pt.fwhmEnergy = {r[2], r[3]};
        pt.fwhmWeight = r[4];
      }
    }
    if (XmlNode *n = child(fw, "INCWEIGHT")) {
      int w = 0;
      Scan(raw(n)).i(w);
      d.hdSetDocFwhmCalibWeightWithUnc(w == 1);
    }
    // A width given in keV alone describes a kind of detector whatever its
    // gain: its channel form follows the document's energy calibration.
    const bool keVOnly = child(fw, "COEFFKEV") && !child(fw, "COEFFCHAN");
    double co[3] = {0, 0, 0}, un[3] = {0, 0, 0};
    readTriple(child(fw, "COEFFCHAN"), co);
    readTriple(child(fw, "COEFFCHANSTD"), un);
    // The setter wants the third coefficient before the second, so the file's "1 2 3" is passed as
    // 1, 3, 2. With widths in keV alone the call is skipped, as it would only store zeros for the
    // channel form.
    if (!keVOnly) d.hdSetDocFwhmCalibCoeff(co[0], un[0], co[2], un[2], co[1], un[1]);
    double ck[3] = {0, 0, 0}, uk[3] = {0, 0, 0};
    readTriple(child(fw, "COEFFKEV"), ck);
    readTriple(child(fw, "COEFFKEVSTD"), uk);
    d.hdSetDocFwhmEnCalibCoeff(ck[0], uk[0], ck[2], uk[2], ck[1], uk[1]);
    // Has to follow both the energy coefficients and the keV width coefficients set above, since
    // the channel form is derived from them.
    if (keVOnly) d.hdFwhmChannelsFromKeV();
    if (XmlNode *n = child(fw, "CHI2")) {
      double x = 0.0;
      Scan(raw(n)).d(x);
      d.hdSetDocFwhmCalibChi2(x);
    }
    if (XmlNode *n = child(fw, "R2")) {
      double a = 0.0, b = 0.0;
      Scan(raw(n)).d(a).d(b);
      d.hdSetDocFwhmCalibR2(a, b);
    }
    if (XmlNode *n = child(fw, "COVMAT")) {
      bool any = false;
      NRmatrix<double> m = readCovariance(n, &any);
      if (any)
        d.hdSetDocFwhmCalibCovMatrix(m);
    }
  }
  // The document's points are replaced only when the section brought some; otherwise the existing
  // ones stay.
  if (!points.empty()) {
    d.hdCalibPointsRemoveAll();
    for (const stCalibrationPoint &p : points)
      d.hdCalibPointsAddPoint(p);
  }
}

void GxmlIo::writeCalibration(Ctx &c) {
  CGammaDoc &d = c.doc;
  XmlNode *s = xmlAddSubNode(c.xml, c.root, "CALIBRATION");
  // With the attributes cleared first, an empty id leaves the element without an ID attribute.
  s->remove_all_attributes();
  QString id;
  d.hdEnCalibGetID(&id);
  if (!id.isEmpty())
    xmlAddAttribute(c.xml, s, "ID", id);
  QDateTime date;
  if (d.m_enCal)
    d.hdCalibGetDateTime(&date);
  // DATE is written in either case, with empty text when there is no energy calibration object.
  xmlAddSubNode(c.xml, s, "DATE",
                d.m_enCal ? date.toString(Qt::ISODate) : QString());
  if (!d.m_calibText.isEmpty() && d.m_calibText != QLatin1String("__"))
    xmlAddSubNode(c.xml, s, "FILENAME", d.m_calibText);

  int count = 0;
  d.hdCalibPointsGetNoOfPoints(&count);
  std::vector<stCalibrationPoint> points;
  for (int i = 0; i < count; ++i) {
    stCalibrationPoint p;
    if (d.hdCalibPointsGetPoint(i, &p) != 0)
      continue;
    // Points used in neither fit are not saved. Filtering here, before either list is written,
    // keeps the two lists equally long and in step.
    if (!p.energyUse && !p.fwhmUse)
      continue;
    points.push_back(p);
  }
  // An empty name is stored as a single space, which the reader's trimming turns back into an
  // empty text.
  auto orSpace = [](const QString &t) {
    return t.isEmpty() ? QStringLiteral(" ") : t;
  };

  XmlNode *en = xmlAddSubNode(c.xml, s, "ENERGY");
  XmlNode *list = xmlAddSubNode(c.xml, en, "POINTS");
  removeAllChildren(list);
  for (const stCalibrationPoint &p : points) {
    XmlNode *n = c.xml->allocate_node(rapidxml::node_element, "POINT");
    list->append_node(n);
    xmlAddAttribute(c.xml, n, "LABEL", orSpace(p.label));
    xmlAddAttribute(c.xml, n, "FILENAME", orSpace(p.fileName));
    // The nine numbers stand in the order the reader scans them: four integers, then five reals.
    // %E keeps six decimals, so 1332.5012 becomes 1.332501E+03, coarser than the f17E used for
    // coefficients.
    const std::string t =
        cfmt("%d %d %d %d %E %E %E %E %E", p.energyUse ? 1 : 0,
             p.libraryAssigned ? 1 : 0, p.libraryKey, p.radiationType,
             p.channel.value, p.channel.uncertainty, p.energy.value,
             p.energy.uncertainty, p.energyWeight);
    // A rapidxml node keeps just a pointer to its value, so the text is copied into the document's
    // pool before t goes out of scope. The copy includes the terminator, the given length does
    // not.
    n->value(c.xml->allocate_string(t.c_str(), t.size() + 1), t.size());
  }
  bool w = false;
  d.hdGetDocEnCalibWeightWithUnc(&w);
  xmlAddSubNode(c.xml, en, "INCWEIGHT", fD(w ? 1 : 0));
  double v[6] = {0, 0, 0, 0, 0, 0};
  d.hdGetDocEnCalibCoeff(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  // Even places hold the values and odd places their uncertainties, which are split here into the
  // two triples that readTriple expects.
  xmlAddSubNode(c.xml, en, "COEFFICIENTS", triple17(v[0], v[2], v[4]));
  xmlAddSubNode(c.xml, en, "COEFFSTD", triple17(v[1], v[3], v[5]));
  double chi = 0.0, r2 = 0.0, r2a = 0.0;
  d.hdGetDocEnCalibChi2(&chi);
  d.hdGetDocEnCalibR2(&r2, &r2a);
  xmlAddSubNode(c.xml, en, "CHI2", f17E(chi));
  xmlAddSubNode(c.xml, en, "R2", f17E(r2) + " " + f17E(r2a));
  NRmatrix<double> cov;
  d.hdGetDocEnCalibCovMatrix(&cov);
  writeCovariance(c.xml, en, cov);
  std::vector<double> energies, offsets;
  d.hdGetDocEnDeviationPairs(&energies, &offsets);
  if (!energies.empty()) {
    std::string t;
    // Relies on both vectors having the same length, as offsets is indexed by the size of
    // energies.
    for (std::size_t i = 0; i < energies.size(); ++i)
      t += (i ? " " : "") + f17E(energies[i]) + " " + f17E(offsets[i]);
    xmlAddSubNode(c.xml, en, "DEVIATIONPAIRS", t);
  }

  XmlNode *fw = xmlAddSubNode(c.xml, s, "FWHM");
  list = xmlAddSubNode(c.xml, fw, "POINTS");
  removeAllChildren(list);
  // Same vector and order as the energy list, including points with the width switched off;
  // leaving one out would shift the widths of all that follow.
  for (const stCalibrationPoint &p : points) {
    XmlNode *n = c.xml->allocate_node(rapidxml::node_element, "POINT");
    list->append_node(n);
    const std::string t = cfmt("%d %d %E %E %E %E %E", p.fwhmUse ? 1 : 0,
                               p.fwhmSecondFlag ? 1 : 0, p.fwhmChannels.value,
                               p.fwhmChannels.uncertainty, p.fwhmEnergy.value,
                               p.fwhmEnergy.uncertainty, p.fwhmWeight);
    n->value(c.xml->allocate_string(t.c_str(), t.size() + 1), t.size());
  }
  // Reset so that the energy setting cannot carry over into FWHM should the getter leave w
  // unchanged.
  w = false;
  d.hdGetDocFwhmCalibWeightWithUnc(&w);
  xmlAddSubNode(c.xml, fw, "INCWEIGHT", fD(w ? 1 : 0));
  // The members give (c0, u0, c2, u2, c1, u1); the file holds c0 c1 c2.
  double f[6] = {0, 0, 0, 0, 0, 0};
  d.hdGetDocFwhmCalibCoeff(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
  xmlAddSubNode(c.xml, fw, "COEFFCHAN", triple17(f[0], f[4], f[2]));
  xmlAddSubNode(c.xml, fw, "COEFFCHANSTD", triple17(f[1], f[5], f[3]));
  double k[6] = {0, 0, 0, 0, 0, 0};
  d.hdGetDocFwhmEnCalibCoeff(&k[0], &k[1], &k[2], &k[3], &k[4], &k[5]);
  xmlAddSubNode(c.xml, fw, "COEFFKEV", triple17(k[0], k[4], k[2]));
  xmlAddSubNode(c.xml, fw, "COEFFKEVSTD", triple17(k[1], k[5], k[3]));
  chi = r2 = r2a = 0.0;
  d.hdGetDocFwhmCalibChi2(&chi);
  d.hdGetDocFwhmCalibR2(&r2, &r2a);
  xmlAddSubNode(c.xml, fw, "CHI2", f17E(chi));
  xmlAddSubNode(c.xml, fw, "R2", f17E(r2) + " " + f17E(r2a));
  NRmatrix<double> fcov;
  d.hdGetDocFwhmCalibCovMatrix(&fcov);
  writeCovariance(c.xml, fw, fcov);
}
