// GXML section ANALYSIS: peak search, limits, overlap, identification, peak
// fitting with the fitted curves and the reference correction, quantification.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "gx.h"
#include "gxml_io.h"

using namespace gxml;

namespace {

// def stands in for a missing element only. An element whose text is no number gives 0: with a def
// of 3, no DECIMALS gives 3 but an unreadable one gives 0.
int intOf(XmlNode *n, int def = 0) {
  if (!n)
    return def;
  int v = 0;
  Scan(raw(n)).i(v);
  return v;
}

// Follows the rule of intOf(): def for a missing element, 0 for an unreadable one. A missing
// confidence threshold becomes 80, an unreadable one 0.
double realOf(XmlNode *n, double def = 0.0) {
  if (!n)
    return def;
  double v = 0.0;
  Scan(raw(n)).d(v);
  return v;
}

// Bits are only ever added, never cleared, so the caller must start from a word without them. A
// missing element leaves its bit off.
void setFlag(unsigned &word, unsigned bit, XmlNode *n) {
  if (n && intOf(n) > 0)
    word |= bit;
}

// ENERGYSHIFT as its writer left it: the lines' count and range, their mean
// energy, the offset there and the gain with their standard uncertainties.
struct EnergyShiftRead {
  bool ok = false;
  int lines = 0;
  // The uncertainties start at -1, which the check in energyShiftOf() refuses, so they pass only
  // once a real value has been read.
  double low = 0, high = 0, mean = 0, offset = 0, uOffset = -1, gain = 0, uGain = -1;
  // Both start at valid zeros, unlike the uncertainties above, because a shift without this term
  // is complete.
  double curve = 0, uCurve = 0;  // the quadratic term, where the file has one
  bool recalibrate = false;
};

// Not ok where an element is missing or a value makes no shift: a document
// is read leniently, so a damaged shift is dropped and the rest read.
EnergyShiftRead energyShiftOf(XmlNode* e) {
  EnergyShiftRead r;
  XmlNode *lines = child(e, "LINES"), *range = child(e, "RANGE"), *mean = child(e, "MEAN"),
          *offset = child(e, "OFFSET"), *gain = child(e, "GAIN"),
          *recalibrate = child(e, "RECALIBRATE");
  if (!lines || !range || !mean || !offset || !gain || !recalibrate) return r;
  // Each pair must give both numbers. A failed pair skips the scans after it, which does no harm
  // because the result is then not ok and the caller ignores its values.
  const bool read = Scan(raw(range)).d(r.low).d(r.high).fields() == 2 &&
                    Scan(raw(offset)).d(r.offset).d(r.uOffset).fields() == 2 &&
                    Scan(raw(gain)).d(r.gain).d(r.uGain).fields() == 2;
  // An unreadable count or mean comes back as 0, which the lower limits of the check below refuse.
  r.lines = intOf(lines);
  r.mean = realOf(mean);
  r.recalibrate = intOf(recalibrate) > 0;
  // A missing CURVE is accepted and leaves the term at 0; one that is present but damaged or out
  // of range spoils the whole shift.
  bool curved = true;
  if (XmlNode* curve = child(e, "CURVE"))
    curved = Scan(raw(curve)).d(r.curve).d(r.uCurve).fields() == 2 && r.curve >= -1 && r.curve <= 1 &&
             r.uCurve >= 0 && r.uCurve <= DBL_MAX;
  // The limits of the range table's check.
  const auto within = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
  // Each test is written so that a nan fails it, and the DBL_MAX limits keep out infinite
  // uncertainties. A range of "100 50" is refused because low must not exceed high.
  r.ok = read && r.lines >= 1 && r.low > 0 && r.low <= r.high && r.high <= 1e6 && r.mean > 0 &&
         r.mean <= 1e6 && within(r.offset, -1e6, 1e6) && within(r.gain, -1, 1) &&
         within(r.uOffset, 0, DBL_MAX) && within(r.uGain, 0, DBL_MAX) && curved;
  return r;
}

} // namespace

// Settings are read for any mask, while identification results, fitted curves and the reference
// need GXML_FULL. A missing ANALYSIS changes nothing, and a missing subsection leaves its own
// settings as they were.
void GxmlIo::readAnalysis(Ctx &c) {
  XmlNode *a = child(c.root, "ANALYSIS");
  if (!a)
    return;
  CGammaDoc &d = c.doc;
  QString v;
  if (xmlGetAttributeValue(a, "ID", &v))
    d.hdAnalysisSetID(v.trimmed());

  if (XmlNode *s = child(a, "PEAKSEARCH")) {
    if (XmlNode *n = child(s, "LIMITS")) {
      // Channels the text does not give go to the document as 0, so "100" sets the region to 100
      // and 0.
      int f = 0, l = 0;
      Scan(raw(n)).i(f).i(l);
      d.hdSetPSRegion(f, l);
    }
    if (XmlNode *n = child(s, "METHOD"))
      d.hdSetPSMethod(intOf(n));
    // The spelling of this element is part of the format: writeAnalysis() and the paths of the
    // range table use it too. Changing it here alone would lose the sensitivity of every saved
    // file.
    if (XmlNode *n = child(s, "SENSITIVIY"))
      d.hdSetPSSensitivity(realOf(n));
    if (XmlNode *n = child(s, "FILTERWIDTH"))
      d.hdSetPSFilterWidth(intOf(n));
  }
  if (XmlNode *s = child(a, "PEAKLIMITS")) {
    if (XmlNode *n = child(s, "METHOD"))
      d.hdSetPMMethod(intOf(n));
    if (XmlNode *n = child(s, "LIMITS")) {
      int f = 0, l = 0;
      Scan(raw(n)).i(f).i(l);
      d.hdSetPMRegion(f, l);
    }
    if (XmlNode *n = child(s, "NSIGMA"))
      d.hdSetPMSigmaCoeff(realOf(n));
  }
  if (XmlNode *s = child(a, "PEAKOVERLAP")) {
    if (XmlNode *n = child(s, "METHOD"))
      d.hdSetPOMethod(intOf(n));
    if (XmlNode *n = child(s, "CHANNELS"))
      d.hdSetPOChannels(intOf(n));
    if (XmlNode *n = child(s, "COEFFICIENT"))
      d.hdSetPOFactor(realOf(n), false);
  }
  if (XmlNode *s = child(a, "NID")) {
    // Bit 0x2 has no element in the file and is set on every read; the others are gathered from
    // their elements. STRUCTURAL and BACKUPLIB switched on give 0x2 | 0x10 | 0x4 = 0x16.
    unsigned flags = 0x2, corr = 0;
    d.m_nidDone = intOf(child(s, "ISDONE")) > 0;
    const int method = intOf(child(s, "METHOD"));
    const int delMethod = intOf(child(s, "DELMETHOD"));
    const double delValue = realOf(child(s, "DELVALUE"));
    const double confidence = realOf(child(s, "CONFIDENCE_THRESHOLD"), 80.0);
    setFlag(flags, 0x20, child(s, "FWHM_FROMROIS"));
    setFlag(flags, 0x10, child(s, "STRUCTURAL"));
    XmlNode *backup = child(s, "BACKUPLIB");
    setFlag(flags, 0x4, backup);
    XmlNode *tags = child(s, "TAGSEARCH");
    setFlag(flags, 0x8, tags);
    setFlag(corr, 0x2, child(s, "CORR_COUNTS"));
    setFlag(corr, 0x4, child(s, "CORR_YIELD"));
    setFlag(corr, 0x10, child(s, "CORR_DECAY"));
    // The file name is taken only when BACKUPLIB also has text, its on/off number; otherwise the
    // document keeps the name it had.
    if (backup && backup->value_size() > 0 &&
        xmlGetAttributeValue(backup, "FILENAME", &v))
      d.m_backupLibFileName = v;
    // "3__7__12" gives 3, 7 and 12. A part that is no whole number is dropped, and without a
    // TAGIDS attribute the list is empty, which then replaces the document's tags.
    std::vector<int> ids;
    if (tags && xmlGetAttributeValue(tags, "TAGIDS", &v))
      for (const QString &part : v.split(QStringLiteral("__"))) {
        bool ok = false;
        const int id = part.toInt(&ok);
        if (ok)
          ids.push_back(id);
      }
    d.m_nidMethod = method;
    d.m_nidToleranceMethod = delMethod;
    d.m_nidToleranceValue = delValue;
    d.m_nidConfidence = confidence;
    d.m_nidFlags = flags;
    d.m_nidCorrectionFlags = corr;
    d.m_nidTags = ids;
    // A result of the peaks' identification: read with them.
    if (c.mask & GXML_FULL) {
      CGammaDoc::NidEnergyShift& shift = d.m_nidShift;
      // Reset before anything is read, so a missing or refused ENERGYSHIFT leaves no shift rather
      // than the one from an earlier file.
      shift = CGammaDoc::NidEnergyShift();
      XmlNode* e = child(s, "ENERGYSHIFT");
      const EnergyShiftRead r = e ? energyShiftOf(e) : EnergyShiftRead();
      if (r.ok) {
        shift.found = true;
        shift.lines = r.lines;
        shift.low = r.low;
        shift.high = r.high;
        shift.mean = r.mean;
        shift.offset = r.offset;
        // The file holds standard uncertainties, the document variances: 0.2 in the file becomes
        // 0.04 here. writeAnalysis() takes the square root again.
        shift.varOffset = r.uOffset * r.uOffset;
        shift.slope = r.gain;
        shift.varSlope = r.uGain * r.uGain;
        shift.curve = r.curve;
        shift.varCurve = r.uCurve * r.uCurve;
        shift.recalibrate = r.recalibrate;
      }
      // Why a peak left unnamed is not its best candidate's, by the peak's
      // centroid; the peaks are read by now.
      d.m_nidPeakWhy.clear();
      if (XmlNode* list = child(s, "NOTNAMED"))
        for (XmlNode* pk = list->first_node("PEAK"); pk; pk = pk->next_sibling("PEAK")) {
          double centroid = 0, energy = 0, expected = 0, found = 0;
          int kind = 0, key = 0, artefact = 0;
          // The counts expected and found, and the artefact's kind, follow
          // in newer files.
          const int fields =
              Scan(raw(pk)).d(centroid).i(kind).i(key).d(energy).d(expected).d(found).i(artefact).fields();
          // An entry has either the first four numbers or all seven. Five or six mean a damaged
          // one, which is skipped without losing the others.
          if (fields != 4 && fields != 7) continue;
          // Stated as what must hold and then negated, so that a nan in any real number fails its
          // comparison and the entry is skipped.
          if (!(kind > 0 && kind <= GX_NID_WHY_LAST && key >= 0 && energy >= 0 &&
                energy <= 1e6 && centroid >= 0 && centroid <= 65535 && std::fabs(expected) <= 1e12 &&
                std::fabs(found) <= 1e12 && artefact >= 0 && artefact <= 1000))
            continue;
          // The key must equal the peak's own id, because writeAnalysis() looks the reasons up by
          // it. Of two entries with the same id the later one stays.
          d.m_nidPeakWhy[peakIdFromCentroid(centroid)] = {kind, energy, key, expected, found, artefact};
        }
    }
  }
  if (XmlNode *s = child(a, "PEAKFITTING")) {
    if (XmlNode *n = child(s, "METHOD"))
      d.hdSetPFMethod(intOf(n));
    if (c.mask & GXML_FULL) {
      if (XmlNode *n = child(s, "DATA"))
        d.hdDocAddFitSpct(numbersOf(raw(n)));
      if (XmlNode *n = child(s, "CONT"))
        d.hdDocAddFitCont(numbersOf(raw(n)));
      // The reference is reset first, so a full read of a file without REFERENCE leaves none
      // behind.
      d.m_refUse = false;
      d.m_refMatchByLibrary = true;
      d.m_refFileName.clear();
      d.m_refLiveTime = 0.0;
      d.m_refSpare = 0.0;
      d.m_refPeaks.clear();
      if (XmlNode *r = child(s, "REFERENCE")) {
        d.m_refUse = intOf(child(r, "INCLUDE")) != 0;
        // Inside REFERENCE a missing BYNUCLIDES means false; the true set above holds only when
        // there is no REFERENCE at all.
        d.m_refMatchByLibrary = intOf(child(r, "BYNUCLIDES")) != 0;
        if (XmlNode *n = child(r, "FILENAME"))
          d.m_refFileName = text(n);
        if (XmlNode *n = child(r, "TIMES")) {
          // Times that are zero, negative or unreadable leave the zeros set above. The second
          // number is kept in m_refSpare, and writeAnalysis() puts it back in the same place.
          double live = 0.0, real = 0.0;
          Scan(raw(n)).d(live).d(real);
          if (live > 0.0)
            d.m_refLiveTime = live;
          if (real > 0.0)
            d.m_refSpare = real;
        }
        if (XmlNode *list = child(r, "PEAKS"))
          for (XmlNode *pk = list->first_node("PEAK"); pk;
               pk = pk->next_sibling("PEAK")) {
            PeakParse o;
            parsePeak(pk, o);
            stPeak p;
            p.label = o.label;
            p.type = static_cast<peakType>(o.type);
            // The four numbers of c are two pairs, first the centroid and then the search
            // position, each a value with its uncertainty.
            p.centroid = {o.c[0], o.c[1]};
            p.searchPosition = {o.c[2], o.c[3]};
            p.significance = o.signif;
            p.leftChannel = o.left;
            p.rightChannel = o.right;
            if (o.hasFit)
              p.fit = o.fit;
            // Library data is taken only for a peak marked as identified; for others it is dropped
            // even if the element has some.
            if (o.identified) {
              p.identified = true;
              if (o.hasLib)
                p.library = o.lib;
            }
            d.m_refPeaks.push_back(std::move(p));
          }
      }
    }
  }
  if (XmlNode *q = child(a, "QUANTIFICATION")) {
    if (XmlNode *s = child(q, "ACTIVITY")) {
      stActivitySettings &st = d.m_activitySettings;
      // Once ACTIVITY exists, each missing entry falls back to the default given here instead of
      // keeping the document's setting. MASSUNIT is the exception.
      const int method = intOf(child(s, "METHOD"), 2);
      const int weighting = intOf(child(s, "WEIGHTINGMETHOD"), 0);
      bool atStart = intOf(child(s, "ATMEASUREMENTSTART"), 1) != 0;
      const bool atSample = intOf(child(s, "ATSAMPLEDATE"), 0) == 1;
      // The sample date wins over the other flag: ATSAMPLEDATE 1 sets atStart even where
      // ATMEASUREMENTSTART is 0.
      if (atSample)
        atStart = true;
      const int report = intOf(child(s, "REPORT"), 1);
      const int norm = intOf(child(s, "NORM"), 0);
      const int unit = intOf(child(s, "UNIT"), 0);
      const int decimals = intOf(child(s, "DECIMALS"), 3);
      const bool massCalc = intOf(child(s, "MASSCALC"), 0) == 1;
      // A missing MASSUNIT keeps the previous mass unit.
      const int massUnit = intOf(child(s, "MASSUNIT"), d.m_massUnit);
      st.method = method;
      st.weightingMethod = weighting;
      st.report = report;
      st.normalisation = norm;
      st.unit = unit;
      st.decimals = decimals;
      st.atMeasurementStart = atStart;
      st.atSampleDate = atSample;
      // The four mass settings change together or not at all. REPORT and NORM serve both the
      // activity and the mass, so a NORM of 4 leaves the mass settings untouched.
      if (report >= 0 && report <= 2 && norm >= 0 && norm <= 3 &&
          massUnit >= 0 && massUnit <= 3) {
        d.m_massCalculate = massCalc;
        d.m_massReport = report;
        d.m_massNorm = norm;
        d.m_massUnit = massUnit;
      }
    }
    if (XmlNode *s = child(q, "MDA")) {
      // The limits settings are gathered in locals first, since one value out of range must leave
      // all of the document's settings as they were. An ERROR1 of 60, above the 50 allowed,
      // discards the whole block.
      const bool calc = intOf(child(s, "CALCULATE")) == 1;
      const bool iso = intOf(child(s, "ISO11929")) == 1;
      const int method = intOf(child(s, "METHOD"));
      const double e1 = realOf(child(s, "ERROR1"));
      const double e2 = realOf(child(s, "ERROR2"));
      const double e3 = realOf(child(s, "ERROR3"));
      const bool incLib = intOf(child(s, "INCLIB")) == 1;
      const bool extLib = intOf(child(s, "EXTLIB")) == 1;
      QString file;
      if (xmlGetSubNodeValue(s, "EXTLIBFILE", &file))
        file = file.trimmed();
      const int report = intOf(child(s, "REPORT"), 1);
      const int norm = intOf(child(s, "NORM"), 0);
      const int unit = intOf(child(s, "UNIT"), 0);
      const int decimals = intOf(child(s, "DECIMALS"), 3);
      auto inErr = [](double e) { return e >= 0.0 && e <= 50.0; };
      if (method >= 0 && method <= 2 && inErr(e1) && inErr(e2) && inErr(e3) &&
          report >= 0 && report <= 2 && norm >= 0 && norm <= 3 && unit >= 0 &&
          unit <= 5 && decimals >= 0) {
        d.m_mdaCalculate = calc;
        d.m_mdaIso11929 = iso;
        d.m_mdaMethod = method;
        d.m_mdaError1 = e1;
        d.m_mdaError2 = e2;
        d.m_mdaError3 = e3;
        d.m_mdaIncludeLibrary = incLib;
        d.m_mdaExternalLibrary = extLib;
        // The file name is kept only while the external library is in use, so switching EXTLIB off
        // in a file also clears the name.
        d.m_mdaExternalFile = extLib ? file : QString();
        d.m_mdaReport = report;
        d.m_mdaNorm = norm;
        d.m_mdaUnit = unit;
        d.m_mdaDecimals = decimals;
      }
    }
  }
}

// Writes the elements readAnalysis() looks for, so names, number order and flag bits must change
// in both. It is not a pure read of the document: with GXML_FULL it also tidies the stored fit
// curves.
void GxmlIo::writeAnalysis(Ctx &c) {
  CGammaDoc &d = c.doc;
  XmlDoc *x = c.xml;
  XmlNode *a = xmlAddSubNode(x, c.root, "ANALYSIS");
  a->remove_all_attributes();
  QString id;
  d.hdAnalysisGetID(&id);
  if (!id.isEmpty())
    xmlAddAttribute(x, a, "ID", id);

  int i1 = 0, i2 = 0;
  double r = 0.0;
  bool b = false;
  XmlNode *s = xmlAddSubNode(x, a, "PEAKSEARCH");
  d.hdGetPSRegion(&i1, &i2);
  xmlAddSubNode(x, s, "LIMITS", cfmt("%d %d", i1, i2));
  // The locals are shared by all the getters. Setting them back to 0 means that a getter which
  // leaves its argument alone yields 0, not the number of the element before.
  i1 = 0;
  d.hdGetPSMethod(&i1);
  xmlAddSubNode(x, s, "METHOD", fD(i1));
  d.hdGetPSSensitivity(&r);
  xmlAddSubNode(x, s, "SENSITIVIY", fLf(r));
  i1 = 0;
  d.hdGetPSFilterWidth(&i1);
  xmlAddSubNode(x, s, "FILTERWIDTH", fD(i1));

  s = xmlAddSubNode(x, a, "PEAKLIMITS");
  i1 = 0;
  d.hdGetPMMethod(&i1);
  xmlAddSubNode(x, s, "METHOD", fD(i1));
  i1 = i2 = 0;
  d.hdGetPMRegion(&i1, &i2);
  xmlAddSubNode(x, s, "LIMITS", cfmt("%d %d", i1, i2));
  r = 0.0;
  d.hdGetPMSigmaCoeff(&r);
  xmlAddSubNode(x, s, "NSIGMA", fLf(r));

  s = xmlAddSubNode(x, a, "PEAKOVERLAP");
  i1 = 0;
  d.hdGetPOMethod(&i1);
  xmlAddSubNode(x, s, "METHOD", fD(i1));
  i1 = 0;
  d.hdGetPOChannels(&i1);
  xmlAddSubNode(x, s, "CHANNELS", fD(i1));
  r = 0.0;
  d.hdGetPOFactor(&r, &b);
  xmlAddSubNode(x, s, "COEFFICIENT", fLf(r));

  s = xmlAddSubNode(x, a, "NID");
  // Each flag bit becomes an element of its own holding 1 or 0, with the same bit values
  // readAnalysis() passes to setFlag().
  const unsigned f = d.m_nidFlags, k = d.m_nidCorrectionFlags;
  xmlAddSubNode(x, s, "ISDONE", fD(d.m_nidDone ? 1 : 0));
  xmlAddSubNode(x, s, "METHOD", fD(d.m_nidMethod));
  xmlAddSubNode(x, s, "DELMETHOD", fD(d.m_nidToleranceMethod));
  xmlAddSubNode(x, s, "FWHM_FROMROIS", fD((f & 0x20) ? 1 : 0));
  xmlAddSubNode(x, s, "DELVALUE", fLf(d.m_nidToleranceValue));
  xmlAddSubNode(x, s, "CONFIDENCE_THRESHOLD", fLf(d.m_nidConfidence));
  xmlAddSubNode(x, s, "CORR_COUNTS", fD((k & 0x2) ? 1 : 0));
  xmlAddSubNode(x, s, "CORR_YIELD", fD((k & 0x4) ? 1 : 0));
  xmlAddSubNode(x, s, "CORR_DECAY", fD((k & 0x10) ? 1 : 0));
  xmlAddSubNode(x, s, "STRUCTURAL", fD((f & 0x10) ? 1 : 0));
  XmlNode *n = xmlAddSubNode(x, s, "BACKUPLIB", fD((f & 0x4) ? 1 : 0));
  n->remove_all_attributes();
  xmlAddAttribute(x, n, "FILENAME", d.m_backupLibFileName);
  n = xmlAddSubNode(x, s, "TAGSEARCH", fD((f & 0x8) ? 1 : 0));
  n->remove_all_attributes();
  // Ids are joined with the double underscore readAnalysis() splits on: 3, 7 and 12 become
  // "3__7__12". No tags give an empty attribute.
  std::string tags;
  for (int t : d.m_nidTags) {
    if (!tags.empty())
      tags += "__";
    tags += fD(t);
  }
  xmlAddAttribute(x, n, "TAGIDS", tags.c_str());
  // What the identification found goes with the peaks it was found on: into
  // a whole document, never into a model; what a document does not hold is
  // taken out of the file it is written over.
  if (c.mask & GXML_FULL) {
    const CGammaDoc::NidEnergyShift& e = d.m_nidShift;
    // Removing the whole element also takes an old CURVE with it, which would otherwise stay when
    // the new shift has none.
    if (XmlNode* old = child(s, "ENERGYSHIFT")) s->remove_node(old);
    if (e.found) {
      n = xmlAddSubNode(x, s, "ENERGYSHIFT");
      xmlAddSubNode(x, n, "LINES", fD(e.lines));
      xmlAddSubNode(x, n, "RANGE", fLf(e.low) + " " + fLf(e.high));
      xmlAddSubNode(x, n, "MEAN", fLf(e.mean));
      xmlAddSubNode(x, n, "OFFSET", fE2(e.offset, std::sqrt(e.varOffset)));
      xmlAddSubNode(x, n, "GAIN", fE2(e.slope, std::sqrt(e.varSlope)));
      // Left out when both are zero, which is what energyShiftOf() assumes for a missing CURVE.
      if (e.curve != 0 || e.varCurve != 0)
        xmlAddSubNode(x, n, "CURVE", fE2(e.curve, std::sqrt(e.varCurve)));
      xmlAddSubNode(x, n, "RECALIBRATE", fD(e.recalibrate ? 1 : 0));
    }
    // Why each peak left unnamed is not its best candidate's.
    if (XmlNode* old = child(s, "NOTNAMED")) s->remove_node(old);
    // Created with the first peak that needs it, so a document without reasons gets no empty
    // NOTNAMED.
    XmlNode* list = nullptr;
    for (const stPeak& p : d.m_peaks) {
      const auto it = d.m_nidPeakWhy.find(p.id);
      // Reasons can outlast their use: one for a peak that has since been identified, or whose id
      // is gone, is not written. A kind of 0 or less is held back because the reader would refuse
      // it.
      if (p.identified || it == d.m_nidPeakWhy.end() || it->second.kind <= 0) continue;
      if (!list) list = xmlAddSubNode(x, s, "NOTNAMED");
      // Seven numbers in the order readAnalysis() scans them. The centroid leads because the id is
      // worked out from it again on reading.
      const std::string why = fE(p.centroid.value) + " " + fD(it->second.kind) + " " +
                              fD(it->second.key) + " " + fLf(it->second.energy) + " " +
                              fLf(it->second.expected) + " " + fLf(it->second.found) + " " +
                              fD(it->second.artefact);
      // rapidxml nodes only point at their text, so it is copied into the document's memory; why
      // itself is gone after this pass of the loop.
      list->append_node(
          x->allocate_node(rapidxml::node_element, "PEAK", x->allocate_string(why.c_str())));
    }
  }

  s = xmlAddSubNode(x, a, "PEAKFITTING");
  i1 = 0;
  d.hdGetPFMethod(&i1);
  xmlAddSubNode(x, s, "METHOD", fD(i1));
  if (c.mask & GXML_FULL) {
    bool done = false;
    d.hdDocGetFitIsDone(&done);
    if (done && !d.m_fitSpectrum.empty()) {
      harlin::ChannelValues& spct = d.m_fitSpectrum;
      harlin::ChannelValues& cont = d.m_fitContinuum;
      // The continuum is brought up to the length of the fit because both are written with
      // spct.size() channels.
      if (cont.size() < spct.size()) cont.resize(spct.size());
      // Values below 1e-10 become 0 in the document itself; the channels
      // past the stored ones are 0 already.
      bool anyWhole = false;
      double* fit = spct.storedData();
      for (std::size_t i = 0; i < spct.stored(); ++i) {
        if (fit[i] < 1e-10) fit[i] = 0.0;
        // The cast cuts off the fraction, so only a value of 1 or more counts. A fit of 0.4 and
        // 0.9 is not written at all; one of 0.4 and 1.2 is, with its continuum.
        if (static_cast<long long>(fit[i]) != 0) anyWhole = true;
      }
      double* under = cont.storedData();
      // The continuum may be longer than the fit; only the channels that will be written are
      // tidied.
      for (std::size_t i = 0; i < std::min(cont.stored(), spct.size()); ++i)
        if (under[i] < 1e-10) under[i] = 0.0;
      if (anyWhole) {
        xmlAddSubNodeGs(x, s, "DATA", spct.storedData(), spct.stored(), spct.size());
        xmlAddSubNodeGs(x, s, "CONT", cont.storedData(), cont.stored(), spct.size());
      }
    }
    // A reference needs both a file name and peaks to be written. One that is switched off is
    // still saved, with INCLUDE 0.
    if (!d.m_refFileName.isEmpty() && !d.m_refPeaks.empty()) {
      XmlNode *rf = xmlAddSubNode(x, s, "REFERENCE");
      xmlAddSubNode(x, rf, "INCLUDE", fD(d.m_refUse ? 1 : 0));
      xmlAddSubNode(x, rf, "FILENAME", d.m_refFileName);
      xmlAddSubNode(x, rf, "BYNUCLIDES", fD(d.m_refMatchByLibrary ? 1 : 0));
      xmlAddSubNode(x, rf, "TIMES",
                    fLf(d.m_refLiveTime) + " " + fLf(d.m_refSpare));
      XmlNode *list = xmlAddSubNode(x, rf, "PEAKS");
      // Peaks are appended below, so any already in the list must go first or they would stay
      // beside the new ones.
      list->remove_all_nodes();
      for (const stPeak &p : d.m_refPeaks) {
        XmlNode *pk = x->allocate_node(rapidxml::node_element, "PEAK");
        list->append_node(pk);
        writePeak(c, pk, p, true);
      }
    }
  }

  XmlNode *q = xmlAddSubNode(x, a, "QUANTIFICATION");
  s = xmlAddSubNode(x, q, "ACTIVITY");
  // The ranges are not checked on writing; values go out as they stand in the document.
  const stActivitySettings &st = d.m_activitySettings;
  xmlAddSubNode(x, s, "METHOD", fD(st.method));
  xmlAddSubNode(x, s, "WEIGHTINGMETHOD", fD(st.weightingMethod));
  xmlAddSubNode(x, s, "ATMEASUREMENTSTART", fD(st.atMeasurementStart ? 1 : 0));
  xmlAddSubNode(x, s, "ATSAMPLEDATE", fD(st.atSampleDate ? 1 : 0));
  xmlAddSubNode(x, s, "REPORT", fD(st.report));
  xmlAddSubNode(x, s, "NORM", fD(st.normalisation));
  xmlAddSubNode(x, s, "UNIT", fD(st.unit));
  xmlAddSubNode(x, s, "DECIMALS", fD(st.decimals));
  // Only these two mass settings have their own elements. The mass report and normalisation are
  // not written, as the reader takes them from REPORT and NORM above.
  xmlAddSubNode(x, s, "MASSCALC", fD(d.m_massCalculate ? 1 : 0));
  xmlAddSubNode(x, s, "MASSUNIT", fD(d.m_massUnit));
  s = xmlAddSubNode(x, q, "MDA");
  // The whole block is written even when the calculation is off, so its settings survive. The
  // reader takes it only as a whole, so each number must lie within the limits it checks.
  xmlAddSubNode(x, s, "CALCULATE", fD(d.m_mdaCalculate ? 1 : 0));
  xmlAddSubNode(x, s, "ISO11929", fD(d.m_mdaIso11929 ? 1 : 0));
  xmlAddSubNode(x, s, "METHOD", fD(d.m_mdaMethod));
  xmlAddSubNode(x, s, "ERROR1", fLf(d.m_mdaError1));
  xmlAddSubNode(x, s, "ERROR2", fLf(d.m_mdaError2));
  xmlAddSubNode(x, s, "ERROR3", fLf(d.m_mdaError3));
  xmlAddSubNode(x, s, "INCLIB", fD(d.m_mdaIncludeLibrary ? 1 : 0));
  xmlAddSubNode(x, s, "EXTLIB", fD(d.m_mdaExternalLibrary ? 1 : 0));
  xmlAddSubNode(x, s, "EXTLIBFILE", d.m_mdaExternalFile);
  xmlAddSubNode(x, s, "REPORT", fD(d.m_mdaReport));
  xmlAddSubNode(x, s, "NORM", fD(d.m_mdaNorm));
  xmlAddSubNode(x, s, "UNIT", fD(d.m_mdaUnit));
  xmlAddSubNode(x, s, "DECIMALS", fD(d.m_mdaDecimals));
}
