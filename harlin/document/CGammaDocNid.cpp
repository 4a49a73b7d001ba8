/*
 * Names the peaks of a measured spectrum with nuclide lines and keeps the result in the document.
 * hdNIDdoSearch drives a run: it clears the old names, hands the unnamed peaks to a JNID handle,
 * measures an energy shift, then takes each enabled source of lines in turn and writes the matches
 * back into m_peaks. The map filled by hdNIDprepare ties JNID's peak index to a position in
 * m_peaks, so search and parse must follow the prepare they belong to. Settings and tags steer the
 * run and must be in place before it. The remaining methods read or set names on single peaks, and
 * a separate search names calibration points.
 */
#include <QSet>
#include <algorithm>
#include <cmath>

#include "CGammaDoc.h"
#include "CSpectrum.h"
#include "HarlinLimits.h"
#include "JNID.h"
#include "JNUC.h"
#include "gx.h"
#include "jcal.h"

// The document hands its method and correction word to the identification
// unchanged.
static_assert(GX_NID_METHOD_MATRIX == NID_METHOD_MATRIX && GX_NID_METHOD_TENTATIVE == NID_METHOD_TENTATIVE);
static_assert(GX_NID_CORR_COUNTS == NID_CORR_COUNTS && GX_NID_CORR_YIELD == NID_CORR_YIELD &&
              GX_NID_CORR_DECAY == NID_CORR_DECAY);

namespace {
// The cast checks nothing at run time, so only a handle made by JNIDAddNID may be passed here.
CNID* nid(void* h) { return static_cast<CNID*>(h); }
CNUC* nuc(void* h) { return static_cast<CNUC*>(h); }

std::vector<int> keysOf(const std::vector<cLibRadiation>& list) {
  std::vector<int> keys;
  keys.reserve(list.size());
  for (const cLibRadiation& r : list) keys.push_back(r.key);
  return keys;
}

// The standard uncertainty of a calibration that gives none: 0.1 keV and
// 0.01 % of the energy (0.36 keV at 2.6 MeV).
constexpr double kDefaultCalibrationUnc = 0.1, kDefaultCalibrationRel = 1e-4;

// The channel of a calibration point as an index: values that are not a
// channel (NaN, infinite, beyond int) read no counts.
int channelIndex(double channel) {
  // Written as a negated range test because NaN fails every comparison and so ends up here too;
  // casting NaN or a value beyond int would be undefined. A channel of 1023.7 gives 1023.
  if (!(channel >= 0.0 && channel < 2147483647.0)) return -1;
  return static_cast<int>(channel);
}
}  // namespace

void CGammaDoc::insertCandidate(std::vector<stNucLib>* list, const stNucLib& rec) {
  // Equality and rank are those of stNucLib's own operators, so what counts as a duplicate is
  // decided there.
  if (std::find(list->begin(), list->end(), rec) != list->end()) return;
  // A list in order takes the new one after all it does not rank below, as
  // sorting it in stably would; an intensity that is no number orders
  // nothing, and a list read in may come in any order: those are sorted.
  const auto orderless = [](const stNucLib& c) { return std::isnan(c.intensity.value); };
  if (!orderless(rec) && std::none_of(list->begin(), list->end(), orderless) &&
      std::is_sorted(list->begin(), list->end())) {
    list->insert(std::upper_bound(list->begin(), list->end(), rec), rec);
    return;
  }
  list->push_back(rec);
  std::stable_sort(list->begin(), list->end());
}

// Takes back what a run wrote: names, candidates, the copies in the calibration points, the handle
// and the energy shift. A name set through hdPeakAddNucLibData goes too, since nothing here tells
// it apart. Settings and tags stay.
int CGammaDoc::hdNIDclear() {
  try {
    for (stPeak& p : m_peaks) {
      p.identified = false;
      p.library = stNucLib();
      p.candidates.clear();
      for (stCalibrationPoint& c : m_calibPoints) {
        // One point per peak is reset, the first that carries the peak's id; hdNIDparseTentresults
        // fills its point by the same rule.
        if (c.peakId != p.id) continue;
        c.libraryAssigned = false;
        c.libraryKey = 0;
        c.radiationType = 0;
        c.library = stNucLib();
        c.label = p.label;
        break;
      }
    }
    m_nid.reset();
    m_nidShift = NidEnergyShift();
    m_nidPeakWhy.clear();
    m_nidSeriesPlaces.clear();
    m_nidDone = false;
  } catch (...) {
    return -12;
  }
  return 0;
}

// Stores the values unchecked and empties the tag list, so hdNIDsetNIDtags has to be called after
// this; the other way round, a search by tags would find none.
int CGammaDoc::hdNIDsetSettings(int method, int toleranceMethod, double toleranceValue, double confidence,
                                unsigned flags, unsigned correctionFlags) {
  m_nidMethod = method;
  m_nidToleranceMethod = toleranceMethod;
  m_nidToleranceValue = toleranceValue;
  m_nidConfidence = confidence;
  m_nidFlags = flags;
  m_nidCorrectionFlags = correctionFlags;
  m_nidTags.clear();
  return 0;
}

// Any pointer may be null, but one of the first three has to be given: a caller that asks for the
// confidence or the flags alone gets -13.
int CGammaDoc::hdNIDgetSettings(int* method, int* toleranceMethod, double* toleranceValue, double* confidence,
                                unsigned* flags, unsigned* correctionFlags) const {
  if (!method && !toleranceMethod && !toleranceValue) return -13;
  if (method) *method = m_nidMethod;
  if (toleranceMethod) *toleranceMethod = m_nidToleranceMethod;
  if (toleranceValue) *toleranceValue = m_nidToleranceValue;
  if (confidence) *confidence = m_nidConfidence;
  if (flags) *flags = m_nidFlags;
  if (correctionFlags) *correctionFlags = m_nidCorrectionFlags;
  return 0;
}

// A count of 0 with a valid pointer empties the list, while a null pointer is refused and leaves
// the old tags in place.
int CGammaDoc::hdNIDsetNIDtags(const int* tags, int count) {
  if (!tags) return -102;
  if (count < 0) return -12;
  m_nidTags.assign(tags, tags + count);
  return 0;
}

// A negative capacity means no limit, so the buffer must then hold all the tags. With 5 tags and a
// capacity of 3, three are copied and count becomes 3, which does not show that more exist. A null
// buffer returns 0 and leaves count as it was.
int CGammaDoc::hdNIDgetNIDtags(int* tags, int* count, int capacity) const {
  if (!tags) return 0;
  size_t n = m_nidTags.size();
  if (capacity >= 0) n = std::min(n, static_cast<size_t>(capacity));
  std::copy(m_nidTags.begin(), m_nidTags.begin() + static_cast<std::ptrdiff_t>(n), tags);
  if (count) *count = static_cast<int>(n);
  return 0;
}

// Sets the flag alone; no name is made or cleared by it.
int CGammaDoc::hdNIDsetIsDone(bool done) {
  m_nidDone = done;
  return 0;
}

int CGammaDoc::hdNIDgetIsDone(bool* done) const {
  if (!done) return -13;
  *done = m_nidDone;
  return 0;
}

int CGammaDoc::hdNIDgetNIDbackupLibName(QString* name) const {
  if (name) *name = m_backupLibFileName;
  return 0;
}

int CGammaDoc::hdNIDsetNIDbackupLib(const QString& file) { return hdReadGXML(file, GXML_RADLINES_BACKUP, false, false); }

// Needs the peaks already handed over by hdNIDprepare. The matches stay in the handle, where
// hdNIDparseTentresults reads them.
int CGammaDoc::hdNIDdoTentSearch(const std::vector<cLibRadiation>& list) {
  try {
    if (list.empty()) return -504;
    std::vector<int> keys = keysOf(list);
    return JNIDSearchKeys(nid(m_nid), NID_METHOD_TENTATIVE, keys.data(), static_cast<int>(keys.size()));
  } catch (...) {
    return -25;
  }
}

int CGammaDoc::hdNIDdoMatrixSearch(const std::vector<cLibRadiation>& list) {
  try {
    if (list.empty()) return -504;
    std::vector<int> keys = keysOf(list);
    std::vector<int> unseen;
    nidUnseenLines(list, &unseen);
    // Handed over for each list searched, also with a count of 0, because which lines are unseen
    // depends on the list.
    JNIDSetUnseenLines(nid(m_nid), unseen.data(), static_cast<int>(unseen.size()));
    return JNIDSearchKeys(nid(m_nid), NID_METHOD_MATRIX, keys.data(), static_cast<int>(keys.size()));
  } catch (...) {
    return -25;
  }
}

// Collects the keys of lines that cannot show as peaks of their own, for either of two reasons:
// their energy lies beyond the spectrum, or a stronger line of the same nuclide lies within one
// FWHM. What out held before is dropped.
void CGammaDoc::nidUnseenLines(const std::vector<cLibRadiation>& list,
                               std::vector<int>* out) const {
  std::vector<int>& unseen = *out;
  unseen.clear();
  // Lines beyond the spectrum's ends can never show: a NaI spectrum that
  // ends at 2 MeV says nothing of Tl-208's 2614.5 keV line.
  double low = 0, high = 0, u = 0;
  if (m_channels > 0 && energyOfChannel(0.0, &low, &u) &&
      energyOfChannel(double(m_channels), &high, &u) && high > low) {
    // The list holds library energies, so the ends are moved to that scale. With a shift of 2 keV,
    // an upper end read as 2000 keV becomes 1998 keV.
    low -= m_nidShift.at(low);
    high -= m_nidShift.at(high);
  }
  // A line exactly at an end counts as inside. An energy that is NaN fails both tests and is not
  // marked here.
  if (high > low)
    for (const cLibRadiation& r : list)
      if (r.energy.value < low || r.energy.value > high) unseen.push_back(r.key);
  // Nor can a line within a FWHM of a stronger line of its nuclide show
  // as a peak of its own: a scintillator's 911 keV peak of Ac-228 holds
  // its 964.8 and 969.0 keV lines too.
  // Each line is held against the lines of its own nuclide only.
  std::vector<const cLibRadiation*> byNuclide;
  byNuclide.reserve(list.size());
  for (const cLibRadiation& r : list) byNuclide.push_back(&r);
  // Brings lines of equal z and at together. The loop below relies on each nuclide being one
  // unbroken run, as it ends a group at the first line that differs.
  std::stable_sort(byNuclide.begin(), byNuclide.end(),
                   [](const cLibRadiation* a, const cLibRadiation* b) {
                     return a->z != b->z ? a->z < b->z : a->at < b->at;
                   });
  // A line is held only against the stronger lines within a FWHM of it,
  // found from its place among its nuclide's lines in order of energy:
  // the distance grows away from it on either side, so the look stops at
  // the first line too far. (Lines whose energy is no number or infinite
  // show nothing of their own and are held against all.)
  std::vector<const cLibRadiation*> byEnergy;
  for (auto group = byNuclide.begin(); group != byNuclide.end();) {
    const auto end = std::find_if(group, byNuclide.end(), [&](const cLibRadiation* s) {
      return s->z != (*group)->z || s->at != (*group)->at;
    });
    // The strongest line has none stronger, and its FWHM is not asked for.
    bool anyIntensity = false;
    double strongest = 0;
    byEnergy.clear();
    for (auto s = group; s != end; ++s) {
      const double i = (*s)->intensity.value;
      // NaN never becomes the strongest, and anyIntensity tells the starting 0 from an intensity
      // that was really read.
      if (!std::isnan(i) && (!anyIntensity || i > strongest)) {
        strongest = i;
        anyIntensity = true;
      }
      if (std::isfinite((*s)->energy.value)) byEnergy.push_back(*s);
    }
    std::sort(byEnergy.begin(), byEnergy.end(), [](const cLibRadiation* a, const cLibRadiation* b) {
      return a->energy.value < b->energy.value;
    });
    // With a FWHM of 60 keV, a line at 964.8 keV is hidden by a stronger one at 911 keV, 53.8 keV
    // away; with 50 keV it is not. Of two lines with equal intensity neither hides the other.
    const auto hidden = [&](const cLibRadiation* r, double fwhm, const cLibRadiation* s) {
      return s->intensity.value > r->intensity.value &&
             std::fabs(s->energy.value - r->energy.value) <= fwhm;
    };
    // The width is wanted where the spectrum shows the line, so the library energy is first turned
    // into a spectrum energy. A result of 0 means the line is not tested at all: it is the
    // strongest, or its intensity is NaN.
    const auto fwhmOf = [&](const cLibRadiation* r) {
      return anyIntensity && r->intensity.value < strongest
                 ? fwhmKeVAt(nidSpectrumEnergy(r->energy.value))
                 : 0.0;
    };
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(byEnergy.size());
    for (std::ptrdiff_t at = 0; at < n; ++at) {
      const cLibRadiation* r = byEnergy[static_cast<size_t>(at)];
      const double fwhm = fwhmOf(r);
      if (!(fwhm > 0)) continue;
      const double e = r->energy.value;
      bool shown = true;
      // Looks down in energy first, then up. The first stronger line within reach settles the
      // matter, and the upward loop is then not entered.
      for (std::ptrdiff_t j = at - 1; shown && j >= 0; --j) {
        const cLibRadiation* s = byEnergy[static_cast<size_t>(j)];
        if (!(std::fabs(s->energy.value - e) <= fwhm)) break;
        shown = !hidden(r, fwhm, s);
      }
      for (std::ptrdiff_t j = at + 1; shown && j < n; ++j) {
        const cLibRadiation* s = byEnergy[static_cast<size_t>(j)];
        if (!(std::fabs(s->energy.value - e) <= fwhm)) break;
        shown = !hidden(r, fwhm, s);
      }
      if (!shown) unseen.push_back(r->key);
    }
    // A group larger than byEnergy holds lines whose energy is NaN or infinite, which were left
    // out of the ordered walk.
    if (static_cast<std::ptrdiff_t>(end - group) != n)
      for (auto r = group; r != end; ++r) {
        if (std::isfinite((*r)->energy.value)) continue;
        const double fwhm = fwhmOf(*r);
        if (fwhm > 0 &&
            std::any_of(group, end, [&](const cLibRadiation* s) { return hidden(*r, fwhm, s); }))
          unseen.push_back((*r)->key);
      }
    group = end;
  }
  // A line can be both beyond the ends and hidden, and a list can hold a key twice; each key is
  // handed on once.
  std::sort(unseen.begin(), unseen.end());
  unseen.erase(std::unique(unseen.begin(), unseen.end()), unseen.end());
}

// Builds its key list from the lines that already name a peak and from lines of the enabled
// sources that lie outside the PM region. It therefore has to run after the searches that give
// names, and hdNIDdoSearch calls it last.
int CGammaDoc::hdNIDdoTentStructSearch() {
  if (!m_nid || !m_enCal) return -102;
  try {
    std::vector<int> keys;
    for (const stPeak& p : m_peaks)
      if (p.identified) keys.push_back(p.library.radiationKey);

    int first = 0, last = 0;
    hdGetPMRegion(&first, &last);
    double low = 0, high = 0, u = 0;
    energyOfChannel(first, &low, &u);
    energyOfChannel(last, &high, &u);
    auto outside = [&](double e) { return e > high || e < low; };
    if (m_nidFlags & GX_NID_SEARCH_LIBRARY)
      for (const cLibRadiation& r : m_nucLib)
        if (outside(r.energy.value)) keys.push_back(r.key);
    if (m_nidFlags & GX_NID_SEARCH_BACKUPLIB)
      for (const cLibRadiation& r : m_backupLib)
        if (outside(r.energy.value)) keys.push_back(r.key);
    if (m_nidFlags & GX_NID_SEARCH_TAGS) {
      for (int tag : m_nidTags) {
        std::vector<unsigned> found(cNukeLib::kTagSearchMax, 0u);
        int n = 0;
        hdNUKgetRadationsOfTag(tag, found.data(), &n, cNukeLib::kTagSearchMax);
        // Holds the reported count between 0 and the size of the buffer, so that the loop cannot
        // read past found.
        n = std::max(0, std::min(n, int(cNukeLib::kTagSearchMax)));
        for (int i = 0; i < n; ++i) {
          double e = 0;
          const int k = static_cast<int>(found[static_cast<size_t>(i)]);
          // A key whose radiation cannot be read has no energy to judge by and is left out.
          if (JNUCGetRadiation(nuc(m_nukeLib), k, nullptr, nullptr, nullptr, nullptr, nullptr, &e, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr) == 0 &&
              outside(e))
            keys.push_back(k);
        }
      }
    }
    // Both statuses are reported: the first failure, not their sum.
    int status = JNIDSetEcalib(nid(m_nid), m_enCal);
    const int search =
        JNIDSearchKeys(nid(m_nid), NID_METHOD_STRUCTURAL, keys.data(), static_cast<int>(keys.size()));
    return status != 0 ? status : search;
  } catch (...) {
    return -25;
  }
}

// Searches without a key list and always by the tentative method, whatever m_nidMethod says.
// hdNIDdoSearch does not come through here; it searches m_backupLib by its keys.
int CGammaDoc::hdNIDdoBackupSearch() {
  if (!m_nid || !m_enCal) return -102;
  try {
    const int status = JNIDSetEcalib(nid(m_nid), m_enCal);
    const int search = JNIDSearch(nid(m_nid), NID_METHOD_TENTATIVE);
    return status != 0 ? status : search;
  } catch (...) {
    return -25;
  }
}

int CGammaDoc::hdNIDdoExtSearch() { return 0; }

// Hands over the peaks that take part and have no name yet. The handle's peaks, the map and
// m_nidInputs are emptied and refilled together, so they describe the same set under the same
// index. Calling it again before a further list leaves out the peaks named meanwhile, and makes
// any earlier copy of the map useless.
int CGammaDoc::hdNIDprepare(QMap<int, int>& map) {
  try {
    JNIDClearPeaks(nid(m_nid));
    map.clear();
    m_nidInputs.clear();
    m_nidNuclideWhy.clear();
    m_nidInputs.reserve(m_peaks.size());
    if (m_nidMethod == GX_NID_METHOD_MATRIX) {
      // Once in a run: the dates' conversions cost more than the rest here.
      double decay = 0.0;
      // m_nidRun is set only while hdNIDdoSearch runs; for a call from elsewhere the time is
      // worked out afresh.
      if (m_nidRun && m_nidRun->decayKnown) {
        decay = m_nidRun->decay;
      } else {
        QDateTime sampleDate;
        hdGetSampleDateTime(&sampleDate);
        // Seconds from sampling to the start of the measurement: 08:00 to 09:30 on one day gives
        // 5400. It stays 0 when a date is missing, and becomes 0 below when the sample is dated
        // after the start.
        if (sampleDate.isValid() && m_measurement.startDate.isValid())
          decay = static_cast<double>(sampleDate.secsTo(m_measurement.startDate));
        if (decay < 0) decay = 0;
        if (m_nidRun) {
          m_nidRun->decay = decay;
          m_nidRun->decayKnown = true;
        }
      }
      JNIDSetOptions(nid(m_nid), m_nidCorrectionFlags, m_nidConfidence, decay);
    }
    // A multiplet whose fit could not share its counts out (an area less
    // certain than itself) says nothing of a peak of it that stands three
    // FWHM clear of every other found peak: what the spectrum holds within
    // its width is its own, and the names weigh that.
    const auto shownClear = [this](double channel) {
      double f = 0, e = 0, de = 0;
      if (!fwhmChannelsAt(channel, &f) || !(f > 0.0) || !energyOfChannel(channel, &e, &de)) return false;
      for (const stPeak& o : m_peaks) {
        // Anything within half a FWHM is taken as the peak itself. With a FWHM of 4 channels,
        // another peak more than 2 and less than 12 channels away makes the answer no.
        const double d = std::fabs((o.fit.isPresent() ? o.fit.centroid.value : o.centroid.value) - channel);
        if (d > 0.5 * f && d < 3.0 * f) return false;
      }
      NidShown shown;
      // Without the test on netUnc an uncertainty of 0 would let any net above 0 pass.
      return nidShownAt(e, &shown) && shown.netUnc > 0.0 &&
             shown.net > harlinQuantileFromPercent(m_mdaError1) * shown.netUnc;
    };
    for (size_t pos = 0; pos < m_peaks.size(); ++pos) {
      const stPeak& p = m_peaks[pos];
      if (!p.identificationInput || p.identified) continue;
      // A fitted peak is named by its fit: its position and area, and only
      // when it stands out of its continuum at all.
      const bool fitted = p.fit.isPresent();
      const double centroid = fitted ? p.fit.centroid.value : p.centroid.value;
      // An area of 120 with an uncertainty of 150 is unshared. Such a peak can still go on through
      // shownClear when peakSignificant turns it down.
      const bool unshared = fitted && p.fit.hasArea() && p.fit.area.uncertainty > p.fit.area.value;
      if (!peakSignificant(p) && !(unshared && shownClear(centroid))) continue;
      double area = 0, areaUnc = 0;
      if (fitted) {
        area = p.fit.area.value;
        areaUnc = p.fit.area.uncertainty;
      } else {
        const int channel = peakIdFromCentroid(p.centroid.value);
        double counts = 0, back = 0;
        countsAndContinuum(channel, &counts, &back);
        // Counting statistics stand in for a fit: 900 counts over a continuum of 500 give an area
        // of 400 with an uncertainty of 20. A net below zero is handed over as 0 with uncertainty
        // 0.
        const double net = counts - back;
        area = net < 0 ? 0.0 : net;
        areaUnc = net < 0 ? 0.0 : std::sqrt(net);
      }
      double e = 0, de = 0;
      // A channel without an energy goes on with both values at 0; the tests on e > 0 below then
      // add neither the default uncertainty nor a shift.
      if (!energyOfChannel(centroid, &e, &de)) e = de = 0;
      // A calibration that carries no uncertainty (one given by hand, on
      // the command line, in a procedure) is not exact either; a shift the
      // spectrum's lines measured replaces it.
      if (de == 0 && e > 0 && !m_nidShift.found) de = kDefaultCalibrationUnc + kDefaultCalibrationRel * e;

      double window = 0;
      // At 1000 keV with de at 0.2 keV, a tolerance of 1 in keV, of 0.001 relative, or of 0.5 on a
      // FWHM of 2 keV each gives a window of 1.2 keV.
      switch (m_nidToleranceMethod) {
        case GX_NID_WINDOW_KEV: window = de + m_nidToleranceValue; break;
        case GX_NID_WINDOW_RELATIVE: window = de + m_nidToleranceValue * e; break;
        case GX_NID_WINDOW_FWHM: {
          double w = 0;
          // The region's own width is used only when the flag asks for it, the region is of type 1
          // and its width is above 0; otherwise the width calibration is asked. If neither gives a
          // width, w stays 0 and the window is de alone.
          const stARoi* roi = (m_nidFlags & GX_NID_FWHM_FROM_ROIS) ? findRoi(p.roiHandle) : nullptr;
          double fwhmChn = 0;
          if (roi && roi->roiType == 1 && roi->fwhm.value > 0)
            fwhmChn = roi->fwhm.value;
          else if (!fwhmChannelsAt(centroid, &fwhmChn))
            fwhmChn = 0;
          double wEn = 0, uwEn = 0;
          if (fwhmChn > 0 && hdGetFwhmEnFromFwhmChan(centroid, 0.0, fwhmChn, 0.0, &wEn, &uwEn) == 0)
            w = wEn;
          window = de + m_nidToleranceValue * w;
          break;
        }
        // An unknown tolerance method opens the window wider than the peak's energy itself, 1200
        // keV at 1000 keV.
        default: window = 1.2 * e; break;
      }
      // The peak where the library's energies put it: the stored
      // calibration stays as it is.
      const double seen = e;
      if (m_nidShift.found && e > 0) {
        // Both the uncertainty and the shift are asked for at the energy the calibration gives, so
        // the window has to be widened before e is moved. With a shift of 2 keV, 1002 keV is
        // handed over as 1000 keV.
        window += 2.0 * m_nidShift.uncertainty(e);
        e -= m_nidShift.at(e);
      }
      int index = -1;
      if (JNIDAddPeak(nid(m_nid), e, window, area, areaUnc, centroid, &index) == 0 && index >= 0) {
        map[index] = static_cast<int>(pos);
        // The inputs are stored under JNID's index rather than in order of adding, so the vector
        // grows to whatever index comes back and one key serves both it and the map.
        if (m_nidInputs.size() <= static_cast<size_t>(index))
          m_nidInputs.resize(static_cast<size_t>(index) + 1);
        // The fit's own width, which tells a photopeak from a broader hump.
        double width = 0;
        if (fitted && p.fit.fwhm.value > 0 &&
            hdGetFwhmEnFromFwhmChan(centroid, 0.0, p.fit.fwhm.value, 0.0, &width, nullptr) != 0)
          width = 0;
        // The values are matched to the fields by position, so their order must follow the struct.
        // The FWHM is taken at seen, the energy before the shift, while e is the shifted one.
        m_nidInputs[static_cast<size_t>(index)] = {pos,  e,       de,       window,          area,
                                                   areaUnc, centroid, fwhmKeVAt(seen), width};
      }
    }
  } catch (...) {
    return -12;
  }
  return 0;
}

// Gives each matched peak all its matches as candidates and the first match as its name. Peaks
// compete for a line here, so a peak can end up with candidates but no name.
int CGammaDoc::hdNIDparseTentresults(QMap<int, int>& map) {
  try {
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
      const int i = it.key();
      const size_t pos = static_cast<size_t>(it.value());
      if (pos >= m_peaks.size()) continue;
      int n = 0;
      if (JNIDGetNrRadiationsMatched(nid(m_nid), i, &n) != 0 || n <= 0) continue;

      int k = 0, t = 0;
      double s = 0, e = 0, de = 0;
      JNIDGetFirstMatchedRadiationKey(nid(m_nid), i, &k, &s, &t, &e, &de);
      stNucLib best;
      best.radiationKey = k;
      best.radiationType = t;
      best.energy = {e, de};
      fillFromNuclearData(k, &best);
      best.lineScore = s;
      best.analytical = analyticalByRule(k, t);
      correctionFactors(k, &best.selfAbsorption, &best.coincidenceSumming);

      stPeak& peak = m_peaks[pos];
      // Sized beforehand so that candidate j is JNID's match j; a match that cannot be read leaves
      // an empty record in its place.
      peak.candidates.resize(static_cast<size_t>(n));
      for (int j = 0; j < n; ++j) {
        int kj = 0, tj = 0;
        double sj = 0, e1 = 0, e2 = 0;
        if (JNIDGetMatchedRadiationKey(nid(m_nid), i, j, &kj, &sj, &tj, &e1, &e2) != 0) continue;
        stNucLib c;
        c.radiationKey = kj;
        c.radiationType = tj;
        c.energy = {e1, e2};
        fillFromNuclearData(kj, &c);
        c.lineScore = sj;
        c.analytical = analyticalByRule(kj, tj);
        correctionFactors(kj, &c.selfAbsorption, &c.coincidenceSumming);
        peak.candidates[static_cast<size_t>(j)] = c;
      }

      bool lost = false;
      for (stPeak& other : m_peaks) {
        if (other.library.radiationKey != k || other.library.radiationType != t) continue;
        // A line names one peak, the one with the higher score. A match scored 0.9 takes the line
        // from a peak that held it with 0.7, and at equal scores the later peak takes it. The peak
        // that loses its name keeps its candidates and is not given its next best one here.
        if (other.library.lineScore > s) {
          lost = true;
          continue;
        }
        other.library = stNucLib();
        other.identified = false;
      }
      if (lost) continue;
      best.label = labelByRule(k, t);
      peak.library = best;
      peak.identified = true;
      // The calibration point that belongs to the peak follows its name and takes over the library
      // energy as its own.
      for (stCalibrationPoint& c : m_calibPoints) {
        if (c.peakId != peak.id) continue;
        c.libraryAssigned = true;
        c.libraryKey = k;
        c.radiationType = t;
        c.energy = peak.library.energy;
        c.library = peak.library;
        break;
      }
    }
  } catch (...) {
    return -12;
  }
  return 0;
}

// An ordinary matrix search leaves the naming to nidAssignNames. For a structural one each match
// becomes a candidate, but it names the peak only if the line behind it already names a peak.
int CGammaDoc::hdNIDparseMatrixResults(QMap<int, int>& map, bool structural) {
  try {
    if (!structural) {
      nidAssignNames(map);
      return 0;
    }
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
      const int i = it.key();
      const size_t pos = static_cast<size_t>(it.value());
      if (pos >= m_peaks.size()) continue;
      int n = 0;
      if (JNIDGetNrRadiationsMatched(nid(m_nid), i, &n) != 0) continue;
      for (int j = 0; j < n; ++j) {
        int k = 0, t = 0;
        double s = 0, e1 = 0, e2 = 0;
        if (JNIDGetMatchedRadiationKey(nid(m_nid), i, j, &k, &s, &t, &e1, &e2) != 0) continue;
        stNucLib rec;
        rec.radiationKey = k;
        rec.radiationType = t;
        rec.energy = {e1, e2};
        fillFromNuclearData(k, &rec);
        rec.label = labelByRule(k, t);
        rec.lineScore = s;
        rec.nuclideConfidence = s;
        rec.analytical = analyticalByRule(k, t);
        correctionFactors(k, &rec.selfAbsorption, &rec.coincidenceSumming);
        stPeak& peak = m_peaks[pos];
        // The record goes in complete, because insertCandidate compares it with the others for
        // equality and rank.
        insertCandidate(&peak.candidates, rec);
        for (const stPeak& other : m_peaks) {
          // Only a peak held by a line of type 1 to 8 can vouch for the match; a peak that is
          // itself named as an artefact (9 on) cannot. The first such peak decides, and if several
          // matches pass, the last one read gives the name.
          if (other.library.radiationKey != k || other.library.radiationType < 1 ||
              other.library.radiationType > 8)
            continue;
          if (other.identified) {
            peak.library = rec;
            peak.identified = true;
          }
          break;
        }
      }
    }
  } catch (...) {
    return -12;
  }
  return 0;
}

// Runs a whole identification with the stored settings. Without an energy calibration or nuclear
// data it returns before anything is cleared, so the old names survive. A return of 0 says that
// the run reached its end, not that any peak was named.
int CGammaDoc::hdNIDdoSearch() {
  if (!m_enCalibrated) return -45;
  if (!m_nukeLib) return -102;
  try {
    // Indexed by key for the search's look-ups; neither list changes in it.
    NidRun run;
    std::vector<std::pair<int, const cLibRadiation*>>& lines = run.lines;
    lines.reserve(m_nucLib.size() + m_backupLib.size());
    for (const cLibRadiation& r : m_nucLib) lines.emplace_back(r.key, &r);
    for (const cLibRadiation& r : m_backupLib) lines.emplace_back(r.key, &r);
    // The stable sort keeps a key that stands in both lists with its m_nucLib entry first, as
    // those were added first.
    std::stable_sort(
        lines.begin(), lines.end(),
        [](const std::pair<int, const cLibRadiation*>& a,
           const std::pair<int, const cLibRadiation*>& b) { return a.first < b.first; });
    // Clears m_nidRun on every way out, exceptions included, since run is a local and the pointer
    // would otherwise outlive it. It is declared after run and so is destroyed before it.
    struct Running {
      CGammaDoc* doc;
      ~Running() { doc->m_nidRun = nullptr; }
    } running{this};
    m_nidRun = &run;
    hdNIDclear();
    CNID* h = nullptr;
    JNIDAddNID(nuc(m_nukeLib), &h);
    m_nid.reset(h);
    JNIDSetDetectorMainElement(nid(m_nid), m_detector.getMainElement().toUtf8().constData());
    QMap<int, int> map;
    hdNIDprepare(map);
    // The calibration's error first, measured on the peaks as the stored
    // calibration puts them; the peaks handed over again where the
    // library's energies put them.
    nidFindEnergyShift();
    if (m_nidShift.found) hdNIDprepare(map);
    // Reads map by reference and so works on the latest hdNIDprepare. The library search uses the
    // peaks handed over above; the later sources each prepare anew.
    auto searchList = [&](const std::vector<cLibRadiation>& list) {
      if (m_nidMethod == GX_NID_METHOD_MATRIX) {
        hdNIDdoMatrixSearch(list);
        hdNIDparseMatrixResults(map, false);
      } else {
        hdNIDdoTentSearch(list);
        hdNIDparseTentresults(map);
      }
    };
    if (m_nidFlags & GX_NID_SEARCH_LIBRARY) searchList(m_nucLib);
    // The new prepare offers only peaks still without a name, so the order of these blocks ranks
    // the sources: library, backup library, tags, structural.
    if (m_nidFlags & GX_NID_SEARCH_BACKUPLIB) {
      hdNIDprepare(map);
      searchList(m_backupLib);
    }
    if (m_nidFlags & GX_NID_SEARCH_TAGS) {
      hdNIDprepare(map);
      cNukeLib lib;
      lib.setNukeLibHandler(m_nukeLib);
      std::vector<cLibRadiation> tagged;
      for (int tag : m_nidTags) {
        std::vector<unsigned> keys(cNukeLib::kTagSearchMax, 0u);
        int n = 0;
        lib.getRadiationsFromTag(tag, keys.data(), &n, cNukeLib::kTagSearchMax);
        n = std::max(0, std::min(n, int(cNukeLib::kTagSearchMax)));
        // The lines of all tags are gathered into one list and searched together, not tag by tag.
        for (int i = 0; i < n; ++i) tagged.emplace_back(m_nukeLib, static_cast<int>(keys[static_cast<size_t>(i)]));
      }
      searchList(tagged);
    }
    if (m_nidFlags & GX_NID_SEARCH_STRUCTURAL) {
      hdNIDprepare(map);
      hdNIDdoTentStructSearch();
      if (m_nidMethod == GX_NID_METHOD_MATRIX)
        hdNIDparseMatrixResults(map, true);
      else
        hdNIDparseTentresults(map);
    }
    nidCheckUnnamedStrongest();
    // The matches live in the handle, so it is let go only after the last of them has been read.
    m_nid.reset();
    m_nidDone = true;
    return 0;
  } catch (...) {
    return -25;
  }
}

// Names the peak with the given record and replaces any earlier name. Unlike hdNIDparseTentresults
// it does not look whether another peak already holds the line.
int CGammaDoc::hdPeakAddNucLibData(double centroid, const stNucLib& data) {
  try {
    int status = 0;
    stPeak* p = peakByCentroid(centroid, &status);
    if (!p) return status;
    p->library = data;
    p->identified = true;
    return 0;
  } catch (...) {
    return -62;
  }
}

// The record is handed out even when the peak has no name, so a caller has to look at identified
// before using data.
int CGammaDoc::hdPeakGetNucLibData(double centroid, bool* identified, stNucLib* data) const {
  try {
    int status = 0;
    const stPeak* p = peakByCentroid(centroid, &status);
    if (!p) return status;
    if (identified) *identified = p->identified;
    if (data) *data = p->library;
    return 0;
  } catch (...) {
    return -62;
  }
}

int CGammaDoc::hdPeakGetNameKind(double centroid, int* kind) const {
  if (!kind) return -102;
  int status = 0;
  const stPeak* p = peakByCentroid(centroid, &status);
  if (!p) return status;
  // The line subtypes of the nuclear data run from 0 (none given) through
  // the gamma line (1) and the x-rays (2 to 7) to the annihilation (8);
  // the identification names an artefact by the kind of its match (9 on).
  const int type = p->library.radiationType;
  // A negative type falls through to the last branch, together with the types from 9 on.
  if (!p->identified)
    *kind = GX_PEAK_NAME_NONE;
  else if (type >= 0 && type <= 7)
    *kind = GX_PEAK_NAME_PHOTOPEAK;
  else if (type == 8)
    *kind = GX_PEAK_NAME_ANNIHILATION;
  else
    *kind = GX_PEAK_NAME_ARTEFACT;
  return 0;
}

// The candidates stay on the peak; only the chosen name goes.
int CGammaDoc::hdPeakRemoveNucLibData(double centroid) {
  int status = 0;
  stPeak* p = peakByCentroid(centroid, &status);
  if (!p) return status;
  p->library = stNucLib();
  p->identified = false;
  return 0;
}

// The given list replaces the old one whole and keeps its order; nothing is appended or sorted.
int CGammaDoc::hdPeakAddNIDcandidates(double centroid, const std::vector<stNucLib>& candidates) {
  try {
    int status = 0;
    stPeak* p = peakByCentroid(centroid, &status);
    if (!p) return status;
    p->candidates = candidates;
    return 0;
  } catch (...) {
    return -62;
  }
}

int CGammaDoc::hdPeakGetNIDcandidates(double centroid, std::vector<stNucLib>* candidates) const {
  try {
    int status = 0;
    const stPeak* p = peakByCentroid(centroid, &status);
    if (!p) return status;
    if (candidates) *candidates = p->candidates;
    return 0;
  } catch (...) {
    return -62;
  }
}

// Fills four comma-separated texts that run in parallel: ids of 3,7 with lefts of 120,480 means
// that peak 7 starts at channel 480. The name must equal the formatted label exactly, case
// included. No match leaves the texts empty and still returns 0.
int CGammaDoc::hdPeakGetLimitsForNuclide(const QString& name, QString* ids, QString* lefts, QString* rights,
                                         QString* kinds) const {
  if (m_peaks.empty()) return -61;
  if (!lefts || !rights || !ids || !kinds) return -103;
  ids->clear();
  lefts->clear();
  rights->clear();
  kinds->clear();
  auto append = [](QString* text, const QString& v) {
    if (!text->isEmpty()) text->append(QLatin1Char(','));
    text->append(v);
  };
  for (const stPeak& p : m_peaks) {
    QString label = QStringLiteral("%s-%a");
    if (hdGetNucLibLabelFormatted(p.library.radiationKey, p.library.radiationType, &label) != 0) continue;
    if (label != name) continue;
    append(ids, QString::number(p.id));
    append(lefts, QString::number(p.leftChannel));
    append(rights, QString::number(p.rightChannel));
    // A manual region (3) takes precedence over a multiplet (2); any other peak is 1.
    append(kinds, p.fromManualRoi ? QStringLiteral("3") : (p.multiplet ? QStringLiteral("2") : QStringLiteral("1")));
  }
  return 0;
}

// Names calibration points instead of peaks, with a handle of its own, so m_nid and the names in
// m_peaks stay untouched. The window is factor times the point's FWHM in energy: 1.5 with 2 keV
// gives 3 keV. A point without a match keeps what it had, unless another point takes its line.
int CGammaDoc::hdNIDdoSearchFromEnergyCalibration(double factor, const std::vector<int>& keys,
                                                  std::vector<stCalibrationPoint>* points) {
  if (!m_enCal) return -45;
  if (!m_nukeLib) return -102;
  if (!points) return -102;
  try {
    CNID* h = nullptr;
    JNIDAddNID(nuc(m_nukeLib), &h);
    JNIDSetDetectorMainElement(h, m_detector.getMainElement().toUtf8().constData());
    // An index of -1 marks a point that was not handed over, and the second loop passes over it.
    std::vector<int> index(points->size(), -1);
    JNIDClearPeaks(h);
    for (size_t i = 0; i < points->size(); ++i) {
      const stCalibrationPoint& pt = (*points)[i];
      // A point whose assignment was set by hand is fixed.
      if (pt.library.manual) continue;
      double counts = 0, back = 0;
      countsAndContinuum(channelIndex(pt.channel.value), &counts, &back);
      double net = counts - back;
      double netUnc = net < 0 ? 0.0 : std::sqrt(net);
      if (net < 0) net = 0;
      int idx = -1;
      if (JNIDAddPeak(h, pt.energy.value, factor * pt.fwhmEnergy.value, net, netUnc, pt.channel.value, &idx) == 0)
        index[i] = idx;
    }
    std::vector<int> k = keys;
    JNIDSearchKeys(h, NID_METHOD_TENTATIVE, k.data(), static_cast<int>(k.size()));
    for (size_t i = 0; i < points->size(); ++i) {
      if (index[i] < 0) continue;
      int n = 0;
      if (JNIDGetNrRadiationsMatched(h, index[i], &n) != 0 || n < 1) continue;
      int key = 0, kind = 0;
      double conf = 0, e = 0, de = 0;
      if (JNIDGetFirstMatchedRadiationKey(h, index[i], &key, &conf, &kind, &e, &de) != 0) continue;
      bool dropped = false;
      for (stCalibrationPoint& other : *points) {
        if (other.library.radiationKey != key || other.library.radiationType != kind) continue;
        // A line set by hand is never taken away, and a higher score also keeps it; at equal
        // scores the later point wins. The point itself is among those compared, so its own
        // earlier assignment with a higher score stays as well.
        if (other.library.manual || other.library.lineScore > conf) {
          dropped = true;
          break;
        }
        other.library = stNucLib();
        other.libraryAssigned = false;
        other.libraryKey = 0;
        other.radiationType = 0;
      }
      if (dropped) continue;
      stNucLib rec;
      rec.radiationKey = key;
      rec.radiationType = kind;
      rec.energy = {e, de};
      fillFromNuclearData(key, &rec);
      QString label = kind < 2 ? QStringLiteral("%s-%a [%e]")
                               : (kind == 8 ? QStringLiteral("%r") : QStringLiteral("%r [%s-%a, %e]"));
      // The pattern goes in through label and the finished text comes back in it; on failure it is
      // emptied so that no raw pattern is stored as a name.
      if (hdGetNucLibLabelFormatted(key, kind, &label) != 0) label.clear();
      rec.label = label;
      rec.lineScore = conf;
      correctionFactors(key, &rec.selfAbsorption, &rec.coincidenceSumming);
      (*points)[i].library = rec;
      (*points)[i].libraryAssigned = true;
    }
    // Covers every assigned point, those set by hand included, so that key, type and energy agree
    // with the library record whichever way it came.
    for (stCalibrationPoint& pt : *points) {
      if (!pt.libraryAssigned) continue;
      pt.libraryKey = pt.library.radiationKey;
      pt.radiationType = pt.library.radiationType;
      pt.energy = pt.library.energy;
    }
    JNIDDelNID(&h);
    return 0;
  } catch (...) {
    return -25;
  }
}
