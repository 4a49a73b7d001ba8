// GXML sections ROIS and PEAKS (normal and reference mode).
#include <algorithm>
#include <cstring>

#include "gxml_io.h"

using namespace gxml;

namespace {

int intOf(XmlNode *n, int def) {
  if (!n)
    return def;
  int v = 0;
  Scan(raw(n)).i(v);
  return v;
}

double realOf(XmlNode *n) {
  double v = 0.0;
  if (n)
    Scan(raw(n)).d(v);
  return v;
}

stDataHolder pairOf(XmlNode *n) {
  stDataHolder h;
  if (n)
    Scan(raw(n)).d(h.value).d(h.uncertainty);
  return h;
}

XmlNode *newChild(XmlDoc *xml, XmlNode *parent, const char *name) {
  XmlNode *n = xml->allocate_node(rapidxml::node_element, name);
  parent->append_node(n);
  return n;
}

void put(XmlDoc *xml, XmlNode *parent, const char *name, const std::string &v) {
  XmlNode *n = newChild(xml, parent, name);
  n->value(xml->allocate_string(v.c_str(), v.size() + 1), v.size());
}

void put(XmlDoc *xml, XmlNode *parent, const char *name, const QString &v) {
  put(xml, parent, name, v.toUtf8().toStdString());
}

} // namespace

void GxmlIo::readRois(Ctx &c) {
  XmlNode *s = child(c.root, "ROIS");
  if (!s)
    return;
  CGammaDoc &d = c.doc;
  d.hdRoiDeletAll();
  QString v;
  for (XmlNode *r = s->first_node("ROI"); r; r = r->next_sibling("ROI")) {
    const int id = intOf(child(r, "ID"), 0);
    const int back = intOf(child(r, "BACKTYPE"), 0);
    const int left = intOf(child(r, "LCHANNEL"), 0);
    const int right = intOf(child(r, "RCHANNEL"), 0);
    const bool manual = intOf(child(r, "MANUAL"), 0) != 0;
    const int ave = intOf(child(r, "AVECHAN"), 0);
    int fitted = 0;
    double chi2 = 0.0;
    if (XmlNode *n = child(r, "FITTED"))
      Scan(raw(n)).i(fitted).d(chi2);
    void *handle = nullptr;
    if (d.hdRoiAdd(left, right, ave, -1, back, manual, &handle, nullptr) != 0)
      continue;
    if (stARoi *roi = d.findRoi(handle)) {
      roi->id = id;
      if (fitted > 0 && chi2 > 0.0)
        roi->fitChi2 = chi2;
    }
  }
  // The set's ID and file name after its ROIs: an empty list takes neither.
  if (xmlGetAttributeValue(s, "ID", &v))
    d.hdRoiSetID(v.trimmed());
  if (xmlGetAttributeValue(s, "FILENAME", &v))
    d.hdRoiSetFileName(v.trimmed());
}

void GxmlIo::writeRois(Ctx &c) {
  CGammaDoc &d = c.doc;
  XmlNode *s = xmlAddSubNode(c.xml, c.root, "ROIS");
  s->remove_all_nodes();
  s->remove_all_attributes();
  QString id, file;
  d.hdRoiGetID(&id);
  d.hdRoiGetFileName(&file);
  if (!id.isEmpty())
    xmlAddAttribute(c.xml, s, "ID", id);
  if (!d.m_rois.empty())
    xmlAddAttribute(c.xml, s, "FILENAME",
                    file.isEmpty() ? QStringLiteral(" ") : file);
  for (const stARoi &roi : d.m_rois) {
    XmlNode *r = newChild(c.xml, s, "ROI");
    const bool lib = roi.roiHandle != nullptr;
    stDataHolder fwhm;
    if (!lib ||
        d.hdRoiGetFWHM(roi.roiHandle, &fwhm.value, &fwhm.uncertainty) != 0)
      fwhm = {};
    put(c.xml, r, "LABEL", roi.label);
    put(c.xml, r, "ID", fD(roi.id));
    put(c.xml, r, "ROITYPE", fD(roi.roiType));
    put(c.xml, r, "BACKTYPE", fD(roi.backgroundMethod));
    put(c.xml, r, "LCHANNEL", fD(lib ? roi.leftChannel : 0));
    put(c.xml, r, "RCHANNEL", fD(lib ? roi.rightChannel : 0));
    put(c.xml, r, "MANUAL", fD(roi.manual ? 1 : 0));
    put(c.xml, r, "MAXCHANNEL", fD(lib ? roi.maxChannel : 0));
    put(c.xml, r, "MAXCOUNTS", fD(lib ? roi.maxCounts : 0));
    put(c.xml, r, "INTEGRAL", fD(lib ? roi.integral : 0));
    put(c.xml, r, "NETTO",
        lib ? fE2(roi.netArea.value, roi.netArea.uncertainty) : fE2(0, 0));
    put(c.xml, r, "FWHM", fE2(fwhm.value, fwhm.uncertainty));
    put(c.xml, r, "FITTED", cfmt("%d %E", roi.fitted ? 1 : 0, roi.fitChi2));
    put(c.xml, r, "AVECHAN", fD(roi.averagedChannels));
  }
}

void GxmlIo::parsePeak(XmlNode *pk, PeakParse &o) {
  if (XmlNode *n = child(pk, "LABEL"))
    o.label = text(n);
  o.roi = intOf(child(pk, "ROI"), -1);
  o.type = intOf(child(pk, "PEAKTYPE"), 0);
  if (XmlNode *n = child(pk, "CENTROID"))
    Scan(raw(n)).d(o.c[0]).d(o.c[1]).d(o.c[2]).d(o.c[3]);
  o.signif = realOf(child(pk, "SIGNIF"));
  o.left = intOf(child(pk, "LCHANNEL"), 0);
  o.right = intOf(child(pk, "RCHANNEL"), 0);
  if (XmlNode *f = child(pk, "FIT_RESULTS")) {
    stFitResults &r = o.fit;
    r.centroid = pairOf(child(f, "FIT_PCENT"));
    if (r.centroid.value > 0.0) {
      o.hasFit = true;
      r.energy = pairOf(child(f, "FIT_EN"));
      r.area = pairOf(child(f, "FIT_AREA"));
      r.areaUncorrected = pairOf(child(f, "FIT_AREAUNCORR"));
      r.areaReference = pairOf(child(f, "FIT_AREAREF"));
      r.fwhm = pairOf(child(f, "FIT_FWHM"));
      r.continuum = pairOf(child(f, "FIT_CONT"));
      r.height = pairOf(child(f, "FIT_HEIGHT"));
      if (XmlNode *x = child(f, "FIT_XDATA"))
        for (double v : numbersOf(raw(x))) {
          // Truncation toward zero, kept inside the int range.
          v = std::max(-2147483648.0, std::min(2147483647.0, v));
          r.curveChannels.push_back(static_cast<int>(v));
        }
      if (XmlNode *y = child(f, "FIT_YDATA"))
        r.curveValues = numbersOf(raw(y));
    }
  }
  o.identified = intOf(child(pk, "IDENTIFIED"), 0) > 0;
  if (XmlNode *l = child(pk, "LIB_DATA")) {
    o.hasLib = true;
    stNucLib &b = o.lib;
    b.radiationKey = intOf(child(l, "LIB_KEY"), 0);
    b.radiationType = intOf(child(l, "LIB_TYPE"), 0);
    b.analytical = intOf(child(l, "LIB_ANALYTICAL"), 0) > 0;
    b.manual = intOf(child(l, "LIB_MANUAL"), 0) > 0;
    b.energy = pairOf(child(l, "LIB_ENERGY"));
    b.intensity = pairOf(child(l, "LIB_INTENSITY"));
    if (XmlNode *h = child(l, "LIB_HALFLIFE")) {
      Scan sc(raw(h));
      sc.d(b.halfLife.value).d(b.halfLife.uncertainty).lit(" (");
      if (sc.ok()) {
        const char *start = sc.rest();
        const char *end = std::strchr(start, ')');
        const std::size_t n =
            end ? static_cast<std::size_t>(end - start) : std::strlen(start);
        b.halfLifeText =
            QString::fromUtf8(start,
                              static_cast<int>(std::min<std::size_t>(n, 255)))
                .trimmed();
      }
    }
    if (XmlNode *n = child(l, "LIB_LABEL"))
      b.label = text(n).trimmed();
    const double selfAbs = realOf(child(l, "LIB_SELFABS"));
    if (selfAbs > 0.0)
      b.selfAbsorption = selfAbs;
    const double tcs = realOf(child(l, "LIB_TCS"));
    if (tcs > 0.0)
      b.coincidenceSumming = tcs;
    b.lineScore = realOf(child(l, "LIB_CONFIDENCE"));
    if (XmlNode *n = child(l, "LIB_NUCLIDE"))
      Scan(raw(n)).d(b.nuclideConfidence).i(b.matchedLines);
  }
  if (XmlNode *cs = child(pk, "CANDIDATES")) {
    o.hasCandidates = true;
    for (XmlNode *n = cs->first_node("CANDIDATE"); n;
         n = n->next_sibling("CANDIDATE")) {
      stNucLib b;
      int analytical = 0;
      Scan(raw(n))
          .i(b.radiationKey)
          .i(b.radiationType)
          .d(b.lineScore)
          .i(analytical)
          .d(b.nuclideConfidence)
          .i(b.matchedLines);
      b.analytical = analytical > 0;
      o.candidates.push_back(b);
    }
  }
  o.quantified =
      intOf(child(pk, "QUANTIFIED"), 0) > 0 && o.hasLib && o.lib.analytical;
  if (XmlNode *q = child(pk, "QUANT")) {
    o.hasQuant = true;
    o.activity = pairOf(child(q, "QUANT_ACTIVITY"));
    o.mass = pairOf(child(q, "QUANT_MASS"));
    o.mda = pairOf(child(q, "QUANT_MDA"));
  }
}

void GxmlIo::readPeaks(Ctx &c) {
  XmlNode *s = child(c.root, "PEAKS");
  if (!s)
    return;
  CGammaDoc &d = c.doc;
  if (c.ref) {
    d.m_refPeaks.clear();
    for (XmlNode *pk = s->first_node("PEAK"); pk;
         pk = pk->next_sibling("PEAK")) {
      PeakParse o;
      parsePeak(pk, o);
      stPeak p;
      p.id = static_cast<int>(
          std::max(-2147483648.0, std::min(2147483647.0, o.c[0])));
      p.centroid = {o.c[0], o.c[1]};
      p.searchPosition = {o.c[2], o.c[3]};
      p.label = o.label;
      p.type = static_cast<peakType>(o.type);
      p.significance = o.signif;
      p.leftChannel = o.left;
      p.rightChannel = o.right;
      if (o.hasFit)
        p.fit = o.fit;
      if (o.identified && o.hasLib) {
        p.identified = true;
        p.library = o.lib;
      }
      d.m_refPeaks.push_back(std::move(p));
    }
    return;
  }
  d.hdPeakRemoveAll();
  if (XmlNode *q = child(s, "QUANT_METHOD")) {
    int m = intOf(q, 0);
    if (m < 0 || m > 2)
      m = 0;
    d.m_activitySettings.method = m;
  }
  const bool full = (c.mask & GXML_FULL) != 0;
  for (XmlNode *pk = s->first_node("PEAK"); pk; pk = pk->next_sibling("PEAK")) {
    PeakParse o;
    parsePeak(pk, o);
    void *handle = nullptr;
    stARoi *roi = nullptr;
    // ROI is the position in the ROI list, as the writer stores it.
    if (o.roi >= 0 && o.roi < static_cast<int>(d.m_rois.size())) {
      roi = &d.m_rois[static_cast<std::size_t>(o.roi)];
      handle = roi->roiHandle;
    }
    if (!handle)
      continue;
    const double c0 = o.c[0];
    if (d.hdPeakAdd({o.c[0], o.c[1]}, peakInRoiKeep, handle) != 0)
      continue;
    const peakType type = CGammaDoc::hdPeakType(o.type);
    d.hdPeakSetType(c0, type);
    d.hdPeakSetLabel(c0, o.label);
    d.hdPeakSetLimits(c0, o.left, o.right);
    if (o.signif > 0.0)
      d.hdPeakSetSignificance(c0, o.signif);
    if (type == peakAutoInRoi || type == peakSearch)
      d.hdPeakSetPosFromPS(c0, {o.c[2], o.c[3]});
    if (!full)
      continue;
    if (o.hasFit) {
      d.hdPeakAddFitResults(c0, o.fit);
      roi->fitted = true;
    }
    stPeak *p = d.findPeak(c0);
    if (!p)
      continue;
    if (o.identified && o.hasLib) {
      p->identified = true;
      p->library = o.lib;
    }
    if (o.identified && !o.candidates.empty())
      p->candidates = o.candidates;
    if (o.quantified && o.hasQuant) {
      if (o.activity.value > 0.0)
        p->activity = o.activity;
      if (o.mass.value > 0.0)
        p->mass = o.mass;
      if (o.mda.value > 0.0)
        p->mda = o.mda;
      p->quantified = o.activity.value > 0.0 || o.mda.value > 0.0;
    }
  }
  d.hdRoiUpdateIndexesAndLabels();
}

void GxmlIo::writePeak(Ctx &c, XmlNode *n, const stPeak &p, bool reference) {
  XmlDoc *x = c.xml;
  put(x, n, "LABEL", p.label);
  if (!reference) {
    int index = -1;
    for (std::size_t i = 0; i < c.doc.m_rois.size(); ++i)
      if (c.doc.m_rois[i].roiHandle == p.roiHandle) {
        index = static_cast<int>(i);
        break;
      }
    put(x, n, "ROI", fD(index));
  }
  put(x, n, "PEAKTYPE", fD(static_cast<int>(p.type)));
  put(x, n, "CENTROID",
      cfmt("%E %E %E %E", p.centroid.value, p.centroid.uncertainty,
           p.searchPosition.value, p.searchPosition.uncertainty));
  put(x, n, "SIGNIF", fE(p.significance));
  put(x, n, "LCHANNEL", fD(p.leftChannel));
  put(x, n, "RCHANNEL", fD(p.rightChannel));
  if (!reference)
    put(x, n, "USED", fD(p.used ? 1 : 0));
  XmlNode *f = newChild(x, n, "FIT_RESULTS");
  const stFitResults &r = p.fit;
  put(x, f, "FIT_PCENT", fE2(r.centroid.value, r.centroid.uncertainty));
  put(x, f, "FIT_EN", fE2(r.energy.value, r.energy.uncertainty));
  put(x, f, "FIT_AREA", fE2(r.area.value, r.area.uncertainty));
  if (!reference) {
    put(x, f, "FIT_AREAUNCORR",
        fE2(r.areaUncorrected.value, r.areaUncorrected.uncertainty));
    put(x, f, "FIT_AREAREF",
        fE2(r.areaReference.value, r.areaReference.uncertainty));
  }
  put(x, f, "FIT_FWHM", fE2(r.fwhm.value, r.fwhm.uncertainty));
  put(x, f, "FIT_CONT", fE2(r.continuum.value, r.continuum.uncertainty));
  put(x, f, "FIT_HEIGHT", fE2(r.height.value, r.height.uncertainty));
  if (!r.curveChannels.empty()) {
    std::string xs;
    for (int ch : r.curveChannels) {
      xs += fD(ch);
      xs += ' ';
    }
    // A y list shorter than the x list is padded with zeros.
    std::vector<double> ys(r.curveValues);
    ys.resize(r.curveChannels.size(), 0.0);
    put(x, f, "FIT_XDATA", xs);
    put(x, f, "FIT_YDATA", gList(ys.data(), ys.size()));
  }
  put(x, n, "IDENTIFIED", fD(p.identified ? 1 : 0));
  if (p.identified) {
    XmlNode *l = newChild(x, n, "LIB_DATA");
    const stNucLib &b = p.library;
    put(x, l, "LIB_KEY", fD(b.radiationKey));
    put(x, l, "LIB_TYPE", fD(b.radiationType));
    put(x, l, "LIB_ANALYTICAL", fD(b.analytical ? 1 : 0));
    put(x, l, "LIB_MANUAL", fD(b.manual ? 1 : 0));
    put(x, l, "LIB_ENERGY", fE2(b.energy.value, b.energy.uncertainty));
    put(x, l, "LIB_INTENSITY", fE2(b.intensity.value, b.intensity.uncertainty));
    const QByteArray hl =
        b.halfLifeText.isEmpty() ? QByteArray(" ") : b.halfLifeText.toUtf8();
    put(x, l, "LIB_HALFLIFE",
        fE2(b.halfLife.value, b.halfLife.uncertainty) + " (" +
            hl.toStdString() + ")");
    put(x, l, "LIB_LABEL", b.label);
    put(x, l, "LIB_SELFABS", fE(b.selfAbsorption));
    put(x, l, "LIB_TCS", fE(b.coincidenceSumming));
    put(x, l, "LIB_CONFIDENCE", fE(b.lineScore));
    put(x, l, "LIB_NUCLIDE",
        cfmt("%E %d", b.nuclideConfidence, b.matchedLines));
    if (!reference) {
      XmlNode *cs = newChild(x, n, "CANDIDATES");
      for (const stNucLib &k : p.candidates)
        put(x, cs, "CANDIDATE",
            cfmt("%d %d %E %d %E %d", k.radiationKey, k.radiationType,
                 k.lineScore, k.analytical ? 1 : 0, k.nuclideConfidence,
                 k.matchedLines));
    }
  }
  if (reference)
    return;
  const bool quant = p.quantified && p.library.analytical;
  put(x, n, "QUANTIFIED", fD(quant ? 1 : 0));
  if (quant) {
    XmlNode *q = newChild(x, n, "QUANT");
    put(x, q, "QUANT_ACTIVITY",
        f17E(p.activity.value) + " " + f17E(p.activity.uncertainty));
    put(x, q, "QUANT_MASS",
        f17E(p.mass.value) + " " + f17E(p.mass.uncertainty));
    put(x, q, "QUANT_MDA", f17E(p.mda.value) + " " + f17E(p.mda.uncertainty));
  }
}

void GxmlIo::writePeaks(Ctx &c) {
  XmlNode *s = xmlAddSubNode(c.xml, c.root, "PEAKS");
  s->remove_all_nodes();
  for (const stPeak &p : c.doc.m_peaks)
    writePeak(c, newChild(c.xml, s, "PEAK"), p, false);
}
