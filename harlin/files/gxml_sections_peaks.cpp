// GXML sections ROIS and PEAKS (normal and reference mode).
#include <algorithm>
#include <cstring>

#include "gxml_io.h"

using namespace gxml;

namespace {

// Reads and writes the regions of interest and the peaks. A peak names its region by position in
// m_rois, so the regions must be in the document before readPeaks runs. parsePeak decodes a PEAK
// element into a PeakParse without touching the document; readPeaks then either stores it straight
// into m_refPeaks or adds it through the hdPeak calls, with fit, library and quantification data
// taken over under GXML_FULL. On the way out, the put overloads end in one that copies the bytes
// into the XML document's pool.
int intOf(XmlNode *n, int def) {
  if (!n)
    return def;
  int v = 0;
  Scan(raw(n)).i(v);
  return v;
}

// A missing element reads as 0, which is why callers that must keep a default test for a value
// above zero.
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

// Passing nullptr to allocate_string reserves pool memory without copying, so the source needs no
// terminating zero; one is added by hand. The name is stored as a pointer and must outlive the
// document.
void put(XmlDoc *xml, XmlNode *parent, const char *name, const char *text,
         std::size_t size) {
  XmlNode *n = newChild(xml, parent, name);
  char *copy = xml->allocate_string(nullptr, size + 1);
  std::memcpy(copy, text, size);
  copy[size] = '\0';
  n->value(copy, size);
}

void put(XmlDoc *xml, XmlNode *parent, const char *name, const std::string &v) {
  put(xml, parent, name, v.data(), v.size());
}

void put(XmlDoc *xml, XmlNode *parent, const char *name, const QString &v) {
  // bytes has to live until the inner put has made its copy.
  const QByteArray bytes = v.toUtf8();
  put(xml, parent, name, bytes.constData(),
      static_cast<std::size_t>(bytes.size()));
}

// Numbers are formatted where they are copied from: a document holds
// thousands of them.
void put(XmlDoc *xml, XmlNode *parent, const char *name, const Numbers &v) {
  put(xml, parent, name, v.data(), v.size());
}

void putD(XmlDoc *xml, XmlNode *parent, const char *name, int v) {
  put(xml, parent, name, Numbers().d(v));
}

// "%E %E": a value and its uncertainty.
void putE2(XmlDoc *xml, XmlNode *parent, const char *name,
           const stDataHolder &v) {
  put(xml, parent, name, Numbers().e(v.value).e(v.uncertainty));
}

} // namespace

void GxmlIo::readRois(Ctx &c) {
  XmlNode *s = child(c.root, "ROIS");
  if (!s)
    return;
  CGammaDoc &d = c.doc;
  // Happens after the section was found, so a file without ROIS keeps the regions already there.
  d.hdRoiDeletAll();
  QString v;
  // Takes up the limits and settings of a region. LABEL, ROITYPE, MAXCHANNEL, MAXCOUNTS, INTEGRAL,
  // NETTO and FWHM are written by writeRois but not read here.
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
    // hdRoiAdd takes neither the ID nor the fit quality, so both are set on the new region through
    // its handle.
    if (stARoi *roi = d.findRoi(handle)) {
      roi->id = id;
      // Both numbers must be positive: "1 0.0" leaves fitChi2 alone. The fitted flag is not set
      // here but in readPeaks, when a peak brings fit results.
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
  // Written whenever there are regions, as a single blank if the name is empty; the reader trims
  // it away.
  if (!d.m_rois.empty())
    xmlAddAttribute(c.xml, s, "FILENAME",
                    file.isEmpty() ? QStringLiteral(" ") : file);
  for (const stARoi &roi : d.m_rois) {
    XmlNode *r = newChild(c.xml, s, "ROI");
    // A region without a handle is still written, but its channels, counts and areas go out as
    // zeros.
    const bool lib = roi.roiHandle != nullptr;
    stDataHolder fwhm;
    // The handle test comes first, so the call is not made with a null handle. On failure both
    // numbers are reset, in case one was already filled.
    if (!lib ||
        d.hdRoiGetFWHM(roi.roiHandle, &fwhm.value, &fwhm.uncertainty) != 0)
      fwhm = {};
    put(c.xml, r, "LABEL", roi.label);
    putD(c.xml, r, "ID", roi.id);
    putD(c.xml, r, "ROITYPE", roi.roiType);
    putD(c.xml, r, "BACKTYPE", roi.backgroundMethod);
    putD(c.xml, r, "LCHANNEL", lib ? roi.leftChannel : 0);
    putD(c.xml, r, "RCHANNEL", lib ? roi.rightChannel : 0);
    putD(c.xml, r, "MANUAL", roi.manual ? 1 : 0);
    putD(c.xml, r, "MAXCHANNEL", lib ? roi.maxChannel : 0);
    putD(c.xml, r, "MAXCOUNTS", lib ? roi.maxCounts : 0);
    putD(c.xml, r, "INTEGRAL", lib ? roi.integral : 0);
    putE2(c.xml, r, "NETTO", lib ? roi.netArea : stDataHolder{0, 0});
    putE2(c.xml, r, "FWHM", fwhm);
    put(c.xml, r, "FITTED", Numbers().d(roi.fitted ? 1 : 0).e(roi.fitChi2));
    putD(c.xml, r, "AVECHAN", roi.averagedChannels);
  }
}

// Appends to the lists in o without clearing them, so the caller must pass a fresh PeakParse for
// every element.
void GxmlIo::parsePeak(XmlNode *pk, PeakParse &o) {
  if (XmlNode *n = child(pk, "LABEL"))
    o.label = text(n);
  // -1 rather than 0 for a missing ROI, since 0 is a valid position in the region list.
  o.roi = intOf(child(pk, "ROI"), -1);
  o.type = intOf(child(pk, "PEAKTYPE"), 0);
  // Four numbers: centroid and its uncertainty, then search position and its uncertainty.
  if (XmlNode *n = child(pk, "CENTROID"))
    Scan(raw(n)).d(o.c[0]).d(o.c[1]).d(o.c[2]).d(o.c[3]);
  o.signif = realOf(child(pk, "SIGNIF"));
  o.left = intOf(child(pk, "LCHANNEL"), 0);
  o.right = intOf(child(pk, "RCHANNEL"), 0);
  if (XmlNode *f = child(pk, "FIT_RESULTS")) {
    stFitResults &r = o.fit;
    r.centroid = pairOf(child(f, "FIT_PCENT"));
    // writePeak emits FIT_RESULTS for unfitted peaks too, so the element alone proves nothing; a
    // centroid above zero is what counts as a fit.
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
          // The limits above come before the cast because an out-of-range conversion is undefined:
          // 3e9 ends as 2147483647. So does NaN, as std::min returns its first argument when the
          // comparison fails.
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
      // The text follows the two numbers in parentheses: "1.0E+00 0.0E+00 (30.1 y)" gives "30.1
      // y". If the closing one is missing, the rest of the element is used, up to 255 bytes.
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
    // A missing or zero correction factor keeps the value stNucLib starts with; the same holds for
    // the next one.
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
      // The order must match the one in which writePeak writes CANDIDATE, as the numbers carry no
      // names.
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
  // Must stay behind the LIB_DATA block, since it relies on hasLib and the analytical flag set
  // there. The flag in the file is not enough without an analytical library entry.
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
  // Reference peaks replace m_refPeaks and need no region. The branch returns before
  // hdPeakRemoveAll, so the document's own peaks remain.
  if (c.ref) {
    d.m_refPeaks.clear();
    for (XmlNode *pk = s->first_node("PEAK"); pk;
         pk = pk->next_sibling("PEAK")) {
      PeakParse o;
      parsePeak(pk, o);
      stPeak p;
      // The ID is the centroid cut to a whole number: 1024.7 gives 1024. It is limited to the int
      // range first, as the cast would otherwise be undefined.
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
    // An unknown method falls back to 0, while a missing element leaves the current setting.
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
      // Points into m_rois and is used again after the hdPeak calls below, so those must not
      // resize the vector.
      roi = &d.m_rois[static_cast<std::size_t>(o.roi)];
      handle = roi->roiHandle;
    }
    // A peak without a usable region is dropped.
    if (!handle)
      continue;
    const double c0 = o.c[0];
    // Must succeed before anything else: the calls that follow find the peak by this centroid.
    if (d.hdPeakAdd({o.c[0], o.c[1]}, peakInRoiKeep, handle) != 0)
      continue;
    const peakType type = CGammaDoc::hdPeakType(o.type);
    d.hdPeakSetType(c0, type);
    d.hdPeakSetLabel(c0, o.label);
    d.hdPeakSetLimits(c0, o.left, o.right);
    if (o.signif > 0.0)
      d.hdPeakSetSignificance(c0, o.signif);
    // The search position is restored for these two types; for others the stored numbers are
    // ignored.
    if (type == peakAutoInRoi || type == peakSearch)
      d.hdPeakSetPosFromPS(c0, {o.c[2], o.c[3]});
    // Without GXML_FULL a peak gets its position, type, label, limits and significance, but no
    // results.
    if (!full)
      continue;
    if (o.hasFit) {
      d.hdPeakAddFitResults(c0, o.fit);
      // roi cannot be null here, because the handle tested above came from it.
      roi->fitted = true;
    }
    stPeak *p = d.findPeak(c0);
    if (!p)
      continue;
    if (o.identified && o.hasLib) {
      p->identified = true;
      p->library = o.lib;
    }
    // Candidates are written for identified peaks and accepted only for those, even if the element
    // is present.
    if (o.identified && !o.candidates.empty())
      p->candidates = o.candidates;
    if (o.quantified && o.hasQuant) {
      // Values that are not positive leave the peak's own untouched. An activity or MDA above zero
      // is needed to call the peak quantified; a mass alone is not enough.
      if (o.activity.value > 0.0)
        p->activity = o.activity;
      if (o.mass.value > 0.0)
        p->mass = o.mass;
      if (o.mda.value > 0.0)
        p->mda = o.mda;
      p->quantified = o.activity.value > 0.0 || o.mda.value > 0.0;
    }
  }
  // Comes last so that it sees the regions with their peaks in place.
  d.hdRoiUpdateIndexesAndLabels();
}

// A reference peak is written without region index, USED flag, uncorrected and reference areas,
// candidates and quantification.
void GxmlIo::writePeak(Ctx &c, XmlNode *n, const stPeak &p, bool reference) {
  XmlDoc *x = c.xml;
  put(x, n, "LABEL", p.label);
  if (!reference) {
    // The handle is turned into a position because a pointer means nothing in a later session. -1
    // marks a peak whose region is not in the list, and readPeaks drops such a peak.
    int index = -1;
    for (std::size_t i = 0; i < c.doc.m_rois.size(); ++i)
      if (c.doc.m_rois[i].roiHandle == p.roiHandle) {
        index = static_cast<int>(i);
        break;
      }
    putD(x, n, "ROI", index);
  }
  putD(x, n, "PEAKTYPE", static_cast<int>(p.type));
  put(x, n, "CENTROID",
      Numbers()
          .e(p.centroid.value)
          .e(p.centroid.uncertainty)
          .e(p.searchPosition.value)
          .e(p.searchPosition.uncertainty));
  put(x, n, "SIGNIF", Numbers().e(p.significance));
  putD(x, n, "LCHANNEL", p.leftChannel);
  putD(x, n, "RCHANNEL", p.rightChannel);
  if (!reference)
    putD(x, n, "USED", p.used ? 1 : 0);
  XmlNode *f = newChild(x, n, "FIT_RESULTS");
  const stFitResults &r = p.fit;
  putE2(x, f, "FIT_PCENT", r.centroid);
  putE2(x, f, "FIT_EN", r.energy);
  putE2(x, f, "FIT_AREA", r.area);
  if (!reference) {
    putE2(x, f, "FIT_AREAUNCORR", r.areaUncorrected);
    putE2(x, f, "FIT_AREAREF", r.areaReference);
  }
  putE2(x, f, "FIT_FWHM", r.fwhm);
  putE2(x, f, "FIT_CONT", r.continuum);
  putE2(x, f, "FIT_HEIGHT", r.height);
  // The channel list governs the curve: without channels neither element is written, even if there
  // are values.
  if (!r.curveChannels.empty()) {
    xmlAddSubNodeDs(x, f, "FIT_XDATA", r.curveChannels.data(),
                    r.curveChannels.size());
    // A y list shorter than the x list is padded with zeros.
    xmlAddSubNodeGs(x, f, "FIT_YDATA", r.curveValues.data(),
                    r.curveValues.size(), r.curveChannels.size());
  }
  putD(x, n, "IDENTIFIED", p.identified ? 1 : 0);
  if (p.identified) {
    XmlNode *l = newChild(x, n, "LIB_DATA");
    const stNucLib &b = p.library;
    putD(x, l, "LIB_KEY", b.radiationKey);
    putD(x, l, "LIB_TYPE", b.radiationType);
    putD(x, l, "LIB_ANALYTICAL", b.analytical ? 1 : 0);
    putD(x, l, "LIB_MANUAL", b.manual ? 1 : 0);
    putE2(x, l, "LIB_ENERGY", b.energy);
    putE2(x, l, "LIB_INTENSITY", b.intensity);
    // An empty text becomes a blank between the parentheses, which parsePeak trims away. The " ("
    // below must keep its form, as the reader matches it literally.
    const QByteArray hl =
        b.halfLifeText.isEmpty() ? QByteArray(" ") : b.halfLifeText.toUtf8();
    put(x, l, "LIB_HALFLIFE",
        fE2(b.halfLife.value, b.halfLife.uncertainty) + " (" +
            hl.toStdString() + ")");
    put(x, l, "LIB_LABEL", b.label);
    put(x, l, "LIB_SELFABS", Numbers().e(b.selfAbsorption));
    put(x, l, "LIB_TCS", Numbers().e(b.coincidenceSumming));
    put(x, l, "LIB_CONFIDENCE", Numbers().e(b.lineScore));
    put(x, l, "LIB_NUCLIDE",
        Numbers().e(b.nuclideConfidence).d(b.matchedLines));
    if (!reference) {
      XmlNode *cs = newChild(x, n, "CANDIDATES");
      for (const stNucLib &k : p.candidates)
        put(x, cs, "CANDIDATE",
            Numbers()
                .d(k.radiationKey)
                .d(k.radiationType)
                .e(k.lineScore)
                .d(k.analytical ? 1 : 0)
                .e(k.nuclideConfidence)
                .d(k.matchedLines));
    }
  }
  if (reference)
    return;
  // The same analytical condition as in parsePeak, so the flag and the QUANT block go out together
  // or not at all.
  const bool quant = p.quantified && p.library.analytical;
  putD(x, n, "QUANTIFIED", quant ? 1 : 0);
  if (quant) {
    XmlNode *q = newChild(x, n, "QUANT");
    put(x, q, "QUANT_ACTIVITY",
        Numbers().e17(p.activity.value).e17(p.activity.uncertainty));
    put(x, q, "QUANT_MASS", Numbers().e17(p.mass.value).e17(p.mass.uncertainty));
    put(x, q, "QUANT_MDA", Numbers().e17(p.mda.value).e17(p.mda.uncertainty));
  }
}

void GxmlIo::writePeaks(Ctx &c) {
  XmlNode *s = xmlAddSubNode(c.xml, c.root, "PEAKS");
  // Removes the peaks of an earlier save; otherwise the new ones would be appended behind them.
  s->remove_all_nodes();
  for (const stPeak &p : c.doc.m_peaks)
    writePeak(c, newChild(c.xml, s, "PEAK"), p, false);
}
