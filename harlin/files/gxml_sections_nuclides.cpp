// GXML section NUCLIDES: an export of the nuclide results; never read back.
#include <cmath>

#include "HarlinLimits.h"
#include "gxml_io.h"

using namespace gxml;

namespace {

// Exports nuclide results as NUCLIDE elements, with a RADIATIONS list for their lines.
// writeNuclides goes through the document's results, skips nuclides and lines not marked
// analytical, and builds each subtree before attaching it to its list. Nuclides and lines both
// carry an ISO 11929 block, written by isoNode with one coverage factor k that is computed once
// per export. Line labels come from the assigned peak where there is one, otherwise from the
// nuclide library.
std::string codes(const std::vector<int> &list) {
  std::string s;
  for (int v : list)
    s += fD(v) + ' ';
  if (!s.empty())
    s.pop_back();
  return s;
}

void pairNode(XmlDoc *x, XmlNode *parent, const char *name,
              const stDataHolder &v) {
  xmlAddSubNode(x, parent, name, fE2(v.value, v.uncertainty));
}

// Picks the quantity the report code asks for. A chosen quantity that is not positive gives a zero
// pair rather than its own value.
stDataHolder reportedValue(const stMDAISO11929 &r, double k) {
  // Codes above 10 select like the code 10 lower: 13 acts as 3. 10 itself is not reduced and ends
  // in the default case.
  const int code = r.reportCode > 10 ? r.reportCode - 10 : r.reportCode;
  // Without a positive MDA nothing is reported, whatever the code; the negated comparison also
  // catches NaN.
  if (!(r.mda.value > 0.0))
    return {0.0, 0.0};
  switch (code) {
  case 1:
    return r.decisionThreshold > 0.0 ? stDataHolder{r.decisionThreshold, 0.0}
                                     : stDataHolder{};
  case 2:
    return r.mda;
  case 3:
    // Here and in case 4 the uncertainty is widened by k, whereas the MDA of case 2 passes
    // unscaled. BESTESTIMATE and ACTIVITY in the same block hold the plain uncertainties.
    return r.bestEstimate.value > 0.0
               ? stDataHolder{r.bestEstimate.value,
                              k * r.bestEstimate.uncertainty}
               : stDataHolder{};
  case 4:
    return r.activity.value > 0.0
               ? stDataHolder{r.activity.value, k * r.activity.uncertainty}
               : stDataHolder{};
  default:
    return {0.0, 0.0};
  }
}

void isoNode(XmlDoc *x, XmlNode *parent, const stMDAISO11929 &r, double k) {
  XmlNode *n = xmlAddSubNode(x, parent, "ISO11929");
  pairNode(x, n, "ACTIVITY", r.activity);
  pairNode(x, n, "MDA", r.mda);
  pairNode(x, n, "BESTESTIMATE", r.bestEstimate);
  xmlAddSubNode(x, n, "THRESHOLD", fE(r.decisionThreshold));
  xmlAddSubNode(x, n, "CILOWER", fE(r.ciLower));
  xmlAddSubNode(x, n, "CIUPPER", fE(r.ciUpper));
  xmlAddSubNode(x, n, "REPORTCODE", fD(r.reportCode));
  pairNode(x, n, "REPORTEDVALUE", reportedValue(r, k));
  xmlAddSubNode(x, n, "WARNINGCODES", codes(r.warningCodes));
}

} // namespace

void GxmlIo::writeNuclides(Ctx &c) {
  CGammaDoc &d = c.doc;
  // Leaves before the section is touched, so a NUCLIDES list already in the tree is neither
  // cleared nor created.
  if (d.m_nuclideResults.empty())
    return;
  XmlDoc *x = c.xml;
  // Turns an error probability in percent into the one-sided quantile of the normal distribution:
  // 5 gives the inverse of erfc at 0.1, about 1.163, times the square root of 2, so k is about
  // 1.645.
  const double k = std::sqrt(2.0) * inverfc(2.0 * d.m_mdaError2 / 100.0);
  XmlNode *list = xmlAddSubNode(x, c.root, "NUCLIDES");
  removeAllChildren(list);
  for (const CNuclideResults &res : d.m_nuclideResults) {
    if (!res.analytical)
      continue;
    XmlNode *nuc = x->allocate_node(rapidxml::node_element, "NUCLIDE");
    xmlAddSubNode(x, nuc, "LABEL", res.label);
    xmlAddSubNode(x, nuc, "IDENTIFIED", res.identified ? "1" : "0");
    xmlAddSubNode(x, nuc, "EXTLIB", res.external ? "1" : "0");
    pairNode(x, nuc, "ACTIVITY", res.activity);
    pairNode(x, nuc, "MDA", res.mda);
    pairNode(x, nuc, "MASS", res.mass);
    xmlAddSubNode(x, nuc, "WARNINGCODES", codes(res.warningCodes));
    isoNode(x, nuc, res.iso11929, k);
    XmlNode *rads = xmlAddSubNode(x, nuc, "RADIATIONS");
    for (const stNuclideLineResults &l : res.lines) {
      if (!l.analytical)
        continue;
      XmlNode *rad = x->allocate_node(rapidxml::node_element, "RAD");
      QString label;
      bool identified = false;
      // -1 stands for a line without a peak. Otherwise the ID doubles as the centroid by which the
      // document finds the peak.
      if (l.peakId != -1) {
        const double centroid = static_cast<double>(l.peakId);
        stNucLib lib;
        bool assigned = false;
        // An assigned library entry takes precedence and is the one case that marks the line as
        // identified. Otherwise the peak's own label is used, and cleared if that call fails.
        if (d.hdPeakGetNucLibData(centroid, &assigned, &lib) == 0 && assigned) {
          label = lib.label;
          identified = true;
        } else if (d.hdPeakGetLabel(centroid, &label) != 0) {
          label.clear();
        }
      } else if (l.radiationType >= 1) {
        // pattern goes in as the format and comes back as the finished label. On failure it is
        // discarded, so the raw placeholders do not reach the file.
        QString pattern = l.radiationType == 1 ? QStringLiteral("%s-%a [%e]")
                          : l.radiationType == 8
                              ? QStringLiteral("%r")
                              : QStringLiteral("%s-%a %r [%e]");
        label = d.hdGetNucLibLabelFormatted(l.radiationKey, l.radiationType,
                                            &pattern) == 0
                    ? pattern
                    : QString();
      }
      xmlAddSubNode(x, rad, "LABEL", label);
      xmlAddSubNode(x, rad, "PEAKCENT", fD(l.peakId));
      xmlAddSubNode(x, rad, "RADKEY", fD(l.radiationKey));
      xmlAddSubNode(x, rad, "RADTYPE", fD(l.radiationType));
      xmlAddSubNode(x, rad, "KEYLINE", l.keyLine ? "1" : "0");
      xmlAddSubNode(x, rad, "IDENTIFIED", identified ? "1" : "0");
      pairNode(x, rad, "ENERGY", l.energy);
      pairNode(x, rad, "INTENSITY", l.intensity);
      pairNode(x, rad, "HALFLIFE", l.halfLife);
      pairNode(x, rad, "ACTIVITY", l.activity);
      pairNode(x, rad, "MDA", l.mda);
      pairNode(x, rad, "MASS", l.mass);
      xmlAddSubNode(x, rad, "WARNINGCODES", codes(l.warningCodes));
      isoNode(x, rad, l.iso11929, k);
      rads->append_node(rad);
    }
    list->append_node(nuc);
  }
}
