/*
 * Manages the document's peaks: adding, removing, counting, reading and changing them, and storing
 * their fit results; the device record is at the end. A peak is addressed by position, which
 * peakIdFromCentroid turns into an integer key, and m_peaks is kept in key order for binary
 * search. hdPeakAdd picks or builds the ROI and passes on to hdPeakAddData, which writes the
 * record. Peaks and ROIs are tied together by roiHandle, and a ROI's roiType counts its peaks, so
 * adding and removing have to keep both sides in step. Code that changes a centroid must change
 * the id with it and sort again.
 */
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "CBackground.h"
#include "CGammaDoc.h"
#include "CGammaDocGuard.h"
#include "HarlinLimits.h"
#include "HarlinSorted.h"
#include "JROI.h"

namespace {
// Sorting moves records within the vector, so a stPeak pointer obtained earlier may afterwards
// point to a different peak.
void sortById(std::vector<stPeak>& peaks) {
  sortAppended(peaks, [](const stPeak& a, const stPeak& b) { return a.id < b.id; });
}

// The first peak of a key in a list in key order, where a binary search
// lands; nullptr where the key is not there.
stPeak* firstOfKey(std::vector<stPeak>& peaks, int key) {
  const auto at = std::lower_bound(peaks.begin(), peaks.end(), key,
                                   [](const stPeak& p, int k) { return p.id < k; });
  return at != peaks.end() && at->id == key ? &*at : nullptr;
}
}  // namespace

// Two positions with the same key mean the same peak. The pointer is valid only until m_peaks is
// next inserted into, erased from or sorted.
stPeak* CGammaDoc::findPeak(double position) {
  const int key = peakIdFromCentroid(position);
  // The peaks are kept in key order. A spectrum of hundreds of peaks asks
  // for every one of them many times over while it is analysed and
  // reported; the walk through them all is left for a key that is not
  // there, should the order ever not hold.
  if (stPeak* p = firstOfKey(m_peaks, key)) return p;
  for (stPeak& p : m_peaks)
    if (p.id == key) return &p;
  return nullptr;
}

const stPeak* CGammaDoc::findPeak(double position) const {
  return const_cast<CGammaDoc*>(this)->findPeak(position);
}

// ---- Adding ----

int CGammaDoc::hdPeakAdd(stDataHolder centroid, peakType type, void* roiHandle) {
  try {
    // Written as a negation so that a NaN centroid is turned away along with zero and negative
    // ones. A position whose key is taken is refused too.
    if (!(centroid.value > 0.0) || findPeak(centroid.value)) return -60;
    double energy = 0.0;
    // Without a usable energy calibration the peak is still added, and its label shows 0. With
    // one, a searched peak at 661.7 is labelled "PA [662]".
    if (hdGetEnFromChannel(centroid.value, centroid.uncertainty, &energy, nullptr) != 0)
      energy = 0.0;
    QString label = QStringLiteral("[%1]").arg(energy, 0, 'f', 0);
    if (type == peakAutoInRoi || type == peakSearch)
      label.prepend(QStringLiteral("PA "));
    else if (type == peakLibrary)
      label.prepend(QStringLiteral("LIB "));
    else
      label.prepend(QStringLiteral("PM "));
    // A type outside the known range returns 0 with no peak added, so 0 alone does not prove that
    // a peak exists.
    if (type <= peakNone || type > peakInRoi) return 0;
    const int c = peakIdFromCentroid(centroid.value);

    if (type == peakInRoiReplace || type == peakAutoInRoi || type == peakSearch ||
        type == peakInRoi || type == peakInRoiKeep) {
      if (!roiHandle) return 0;
      stARoi* roi = findRoi(roiHandle);
      if (!roi) return -52;
      // The key is compared as a channel number, and both edge channels belong to the ROI. A peak
      // beyond them is passed over with status 0.
      if (c < roi->leftChannel || c > roi->rightChannel) return 0;
      // Clearing comes before the count is read, so that the new peak starts from an emptied ROI.
      if (type == peakInRoiReplace && !m_peaks.empty()) hdPeakRemoveFromRoi(roiHandle);
      int count = 0;
      if (hdRoiGetType(roiHandle, &count) != 0 && type != peakInRoiKeep) return 0;
      // Looked up afresh after the calls above, rather than trusting the earlier pointer.
      roi = findRoi(roiHandle);
      // The new peak is counted before its record exists. A ROI that held one peak goes to 2, and
      // the peak is stored as part of a multiplet.
      roi->roiType = count + 1;
      return hdPeakAddData(centroid, type, roiHandle, roi->leftChannel, roi->rightChannel,
                           count + 1 > 1, label, 1) == 0
                 ? 0
                 : -60;
    }

    // Types 3 and 4: find or build the ROI around the peak.
    if (!m_fwhmCal) return -102;
    // The window is k sigma to each side, rounded outwards. Centroid 1000 with FWHM 4.7 gives
    // sigma about 2.0, and with k 2.5 the channels 995 to 1005.
    double fwhm = 0.0;
    if (hdGetDocFwhmValue(centroid.value, centroid.uncertainty, &fwhm, nullptr) != 0) return -41;
    double k = 2.5;
    if (hdGetPMSigmaCoeff(&k) != 0) k = 2.5;
    const double sigma = fwhm / 2.35482004503;
    const double lowEdge = std::floor(centroid.value - k * sigma);
    const double highEdge = std::ceil(centroid.value + k * sigma);
    // A window that is no range of int channels (a centroid or width out of
    // all proportion, a NaN) cannot hold a ROI.
    constexpr double kIntLimit = 2147483647.0;
    if (!(std::fabs(lowEdge) <= kIntLimit && std::fabs(highEdge) <= kIntLimit)) return -60;
    int low = static_cast<int>(lowEdge);
    int high = static_cast<int>(highEdge);
    void* rightSide = nullptr;
    void* leftSide = nullptr;
    for (stARoi& r : m_rois) {
      const int L = r.leftChannel;
      const int R = r.rightChannel;
      // The peak lies strictly inside an existing ROI, which takes it without changing its own
      // limits; the peak's window is clipped to them.
      if (L < c && c < R) {
        r.roiType += 1;
        return hdPeakAddData(centroid, type, r.roiHandle, std::max(L, low), std::min(R, high),
                             r.roiType > 1, label, 1) == 0
                   ? 0
                   : -60;
      }
      // The window runs into a ROI beside the peak. With peak 1000, window 995 to 1005 and a ROI
      // from 1003 to 1020, that ROI becomes the right neighbour and high stays 1005.
      if (c <= L && low < L && L <= high) {
        rightSide = r.roiHandle;
        high = std::min(high, R);
      } else if (low <= R && R < high && R <= c) {
        leftSide = r.roiHandle;
        low = std::max(low, L);
      }
    }
    // With exactly one neighbour, that ROI is stretched over the window instead of making a new
    // one. In the example above it then runs from 995 to 1020.
    if ((rightSide != nullptr) != (leftSide != nullptr)) {
      stARoi* r = findRoi(rightSide ? rightSide : leftSide);
      if (rightSide)
        r->leftChannel = low;
      else
        r->rightChannel = high;
      r->roiType += 1;
      // The ROI object keeps limits of its own, so it has to be told before the recalculation, or
      // the two would disagree.
      JROISetLimits(static_cast<CRoi*>(r->roiHandle), r->leftChannel, r->rightChannel);
      // The continuum follows the widened region as well.
      if (r->backgroundHandle)
        JBAKSetLimits(static_cast<CBackground*>(r->backgroundHandle), r->leftChannel,
                      r->rightChannel);
      hdRoiRecalculate(*r);
      return hdPeakAddData(centroid, type, r->roiHandle, low, high, true, label, 1) == 0 ? 0 : -60;
    }

    // Reached with no neighbour, where a new ROI is built, or with one on each side, where the
    // window touches both.
    int averaged = 3, method = 2;
    hdGetDocBackNoAveChannels(&averaged);
    hdGetDocBackMethodSinglets(&method);
    void* handle = nullptr;
    bool merged = false;
    // The flag is up only while hdRoiAdd runs. The catch block lowers it as well, so that an
    // exception cannot leave it standing for later ROI calls.
    m_peakRoiFlag = true;
    const int rc = hdRoiAdd(low, high, averaged, 1, method, true, &handle, &merged);
    m_peakRoiFlag = false;
    if (rc != 0) return -60;
    if (merged) {
      // The ROIs on both sides have become one, and the new peak joins it as a member of a
      // multiplet.
      if (rightSide && leftSide) {
        hdPeakAddData(centroid, type, handle, low, high, true, label, 1);
        // Keep the ROI's type equal to the peaks it holds.
        int count = 0;
        hdRoiGetType(handle, &count);
      }
      return 0;
    }
    return hdPeakAddData(centroid, type, handle, low, high, false, label, 1) == 0 ? 0 : -60;
  } catch (...) {
    m_peakRoiFlag = false;
    return -60;
  }
}

// Writes a peak record, overwriting the peak that already has this key or inserting a new one. It
// does not raise the ROI's roiType; the caller must have done so, because the multiplet flags
// below are derived from it.
int CGammaDoc::hdPeakAddData(stDataHolder centroid, peakType type, void* roiHandle, int first,
                             int last, bool multiplet, QString label, int used) {
  if (!(centroid.value > 0.0)) return -60;
  try {
    const int left = std::min(first, last);
    const int right = std::max(first, last);
    // A refused fit is forgotten for the ROI the peak leaves as well as for the one it joins,
    // since both now hold a different set of peaks.
    auto fill = [&](stPeak& p) {
      forgetFitRefusal(p.roiHandle);
      forgetFitRefusal(roiHandle);
      p.type = type;
      p.id = peakIdFromCentroid(centroid.value);
      p.centroid = centroid;
      if (type == peakAutoInRoi || type == peakSearch) p.searchPosition = centroid;
      p.roiHandle = roiHandle;
      if (const stARoi* r = findRoi(roiHandle)) p.fromManualRoi = r->manual;
      p.leftChannel = left;
      p.rightChannel = right;
      // Both edges count: channels 995 to 1005 make a width of 11.
      p.width = right - left + 1;
      p.multiplet = multiplet;
      p.used = used != 0;
      p.label = label;
      // A library peak keeps its given position: with fitPosition off, hdPeakAddFitResults stores
      // the results but does not move the centroid.
      if (type == peakLibrary) p.fitPosition = false;
    };
    if (stPeak* existing = findPeak(centroid.value)) {
      fill(*existing);
    } else {
      stPeak p;
      fill(p);
      m_peaks.push_back(std::move(p));
      // Needed before the lookups below, which rely on key order. Overwriting needs no sort, as
      // the key stays the same.
      sortById(m_peaks);
    }
    if (roiHandle && multiplet) {
      // The other peaks of the ROI may have been stored as singlets, so their multiplet flag has
      // to follow the new count.
      std::vector<double> others;
      others.reserve(m_peaks.size());
      for (const stPeak& p : m_peaks)
        if (p.roiHandle == roiHandle && p.centroid.value != centroid.value)
          others.push_back(p.centroid.value);
      // Each takes the ROI again as hdPeakSetRoiHandler gives it. A long
      // multiplet (hundreds of peaks added one by one) looks each up by key
      // instead of searching them all for each; a short one costs less
      // searched.
      constexpr size_t kSearchedUpTo = 16;
      if (others.size() <= kSearchedUpTo) {
        for (double position : others) hdPeakSetRoiHandler(position, roiHandle);
      } else {
        const stARoi* r = findRoi(roiHandle);
        const auto take = [&](stPeak& p) {
          p.roiHandle = roiHandle;
          if (r) p.multiplet = r->roiType > 1;
        };
        const auto byId = [](const stPeak& a, const stPeak& b) { return a.id < b.id; };
        if (std::is_sorted(m_peaks.begin(), m_peaks.end(), byId)) {
          // The list is kept in key order, so the first peak of a key is
          // where a binary search lands; no index to build at every add.
          for (double position : others)
            if (stPeak* p = firstOfKey(m_peaks, peakIdFromCentroid(position))) take(*p);
        } else {
          std::unordered_map<int, stPeak*> byKey;  // the first peak of each key
          byKey.reserve(m_peaks.size());
          // emplace ignores a key already present, so this finds the first peak of a key, as
          // findPeak does.
          for (stPeak& p : m_peaks) byKey.emplace(p.id, &p);
          for (double position : others) {
            const auto it = byKey.find(peakIdFromCentroid(position));
            if (it != byKey.end()) take(*it->second);
          }
        }
      }
    }
    // The stored fit curve no longer fits the peaks here and is blanked. The range check must
    // precede the casts, because a negative channel would become a huge size_t.
    if (left >= 0 && right < static_cast<int>(m_fitSpectrum.size()) && left < right)
      m_fitSpectrum.zero(static_cast<size_t>(left), static_cast<size_t>(right));
  } catch (...) {
    return -60;
  }
  return 0;
}

// ---- Removing ----

int CGammaDoc::hdPeakRemove(double centroid) {
  // Removes the first peak of the key and takes it off its ROI's count. The ROI stays, even with
  // no peak left.
  if (m_peaks.empty()) return -61;
  const int key = peakIdFromCentroid(centroid);
  auto it =
      std::find_if(m_peaks.begin(), m_peaks.end(), [&](const stPeak& p) { return p.id == key; });
  if (it == m_peaks.end()) return -62;
  // The ROI is updated first because the erase makes the iterator invalid.
  if (stARoi* r = findRoi(it->roiHandle)) r->roiType -= 1;
  forgetFitRefusal(it->roiHandle);
  m_peaks.erase(it);
  return 0;
}

int CGammaDoc::hdPeakRemoveFromIdx(int index) {
  if (m_peaks.empty()) return -61;
  if (index < 0 || index >= static_cast<int>(m_peaks.size())) return -62;
  forgetFitRefusal(m_peaks[static_cast<size_t>(index)].roiHandle);
  m_peaks.erase(m_peaks.begin() + index);
  return 0;
}

// Peaks go one at a time through hdPeakRemove, so that the ROI counts fall with them. This relies
// on each peak's id matching its centroid, since the front peak is looked up again by position.
int CGammaDoc::hdPeakRemoveAll() {
  if (m_peaks.empty()) return -61;
  while (!m_peaks.empty()) hdPeakRemove(m_peaks.front().centroid.value);
  return 0;
}

int CGammaDoc::hdPeakRemoveFromRoi(void* roiHandle) {
  if (m_peaks.empty()) return -61;
  try {
    size_t i = 0;
    // The index does not advance after an erase, as the next peak has moved into the freed place.
    while (i < m_peaks.size()) {
      if (m_peaks[i].roiHandle == roiHandle) {
        // Removed by position, not by key, so that no other peak goes.
        if (stARoi* r = findRoi(roiHandle)) r->roiType -= 1;
        forgetFitRefusal(roiHandle);
        m_peaks.erase(m_peaks.begin() + static_cast<long>(i));
      } else {
        ++i;
      }
    }
  } catch (...) {
    return -62;
  }
  return 0;
}

namespace {
// Returns the sum of the statuses, not the number of peaks removed: 0 means that no removal
// failed, or that nothing matched.
template <class Doc, class Pred>
int removeWhere(Doc& doc, std::vector<stPeak>& peaks, Pred pred) {
  if (peaks.empty()) return -61;
  int sum = 0;
  try {
    for (;;) {
      // The search restarts from the front each time because an erase invalidates the iterator.
      auto it = std::find_if(peaks.begin(), peaks.end(), pred);
      if (it == peaks.end()) break;
      const size_t before = peaks.size();
      sum += doc.hdPeakRemove(it->centroid.value);
      // Without this stop, a peak that could not be removed would be found again for ever.
      if (peaks.size() == before) break;
    }
  } catch (...) {
    return -61;
  }
  return sum;
}
}  // namespace

int CGammaDoc::hdPeakRemoveAllAutoPeaks() {
  return removeWhere(*this, m_peaks, [](const stPeak& p) {
    return p.type == peakAutoInRoi || p.type == peakSearch;
  });
}

// The exact counterpart of hdPeakRemoveAllAutoPeaks: whatever is not of the two automatic types
// goes, library peaks included.
int CGammaDoc::hdPeakRemoveAllManualPeaks() {
  return removeWhere(*this, m_peaks, [](const stPeak& p) {
    return p.type != peakAutoInRoi && p.type != peakSearch;
  });
}

// A peak stays if its own type is peakInRoiReplace or peakInRoi, or if its ROI was marked manual
// when the peak was added.
int CGammaDoc::hdPeakRemoveAllNonManualRoiPeaks() {
  return removeWhere(*this, m_peaks, [](const stPeak& p) {
    return p.type != peakInRoiReplace && p.type != peakInRoi && !p.fromManualRoi;
  });
}

// Keeps only quantified peaks with an activity above zero, and deletes a ROI once its last peak is
// gone. An empty list is a success here, not -61.
int CGammaDoc::hdPeakRemoveAllNonQuantifiedPeaks() {
  if (m_peaks.empty()) return 0;
  int sum = 0;
  try {
    for (long i = static_cast<long>(m_peaks.size()) - 1; i >= 0; --i) {
      // Walking backwards keeps the lower indexes valid. The index is still pulled back to the end
      // in case deleting a ROI shortened the list by more than one peak.
      if (i >= static_cast<long>(m_peaks.size())) i = static_cast<long>(m_peaks.size()) - 1;
      if (i < 0) break;
      const stPeak& p = m_peaks[static_cast<size_t>(i)];
      if (p.quantified && p.activity.value > 0.0) continue;
      // Copied now because p refers into the vector and must not be read after the removal.
      void* roi = p.roiHandle;
      sum += hdPeakRemove(p.centroid.value);
      const int at = roi ? roiPosition(roi) : -1;
      if (at >= 0 && m_rois[static_cast<size_t>(at)].roiType < 1) sum += hdRoiDel(at);
    }
  } catch (...) {
    return -61;
  }
  return sum;
}

// ---- Counting and arrays ----

int CGammaDoc::hdPeakGetNumber(int* out) const {
  if (!out) return -102;
  *out = static_cast<int>(m_peaks.size());
  return 0;
}

// A peak counts as fitted if its results hold curve channels.
int CGammaDoc::hdPeakGetNumberFitted(int* out) const {
  if (!out) return -102;
  *out = static_cast<int>(std::count_if(m_peaks.begin(), m_peaks.end(), [](const stPeak& p) {
    return !p.fit.curveChannels.empty();
  }));
  return 0;
}

int CGammaDoc::hdPeakGetNumberIdentified(int* out) const {
  if (!out) return -102;
  *out = static_cast<int>(
      std::count_if(m_peaks.begin(), m_peaks.end(), [](const stPeak& p) { return p.identified; }));
  return 0;
}

int CGammaDoc::hdPeakGetNumberQuantified(int* out) const {
  if (!out) return -102;
  *out = static_cast<int>(
      std::count_if(m_peaks.begin(), m_peaks.end(), [](const stPeak& p) { return p.quantified; }));
  return 0;
}

// The list follows key order, as does that of hdPeakGetLabelArray, so equal indexes mean the same
// peak as long as nothing changes between the calls. Either output may be null.
int CGammaDoc::hdPeakGetCentroids(std::vector<stDataHolder>* out, int* count) const {
  if (m_peaks.empty()) return -61;
  if (out) {
    out->clear();
    for (const stPeak& p : m_peaks) out->push_back(p.centroid);
  }
  if (count) *count = static_cast<int>(m_peaks.size());
  return 0;
}

int CGammaDoc::hdPeakGetLabelArray(std::vector<QString>* out, int* count) const {
  if (m_peaks.empty()) return -61;
  if (out) {
    out->clear();
    for (const stPeak& p : m_peaks) out->push_back(p.label);
  }
  if (count) *count = static_cast<int>(m_peaks.size());
  return 0;
}

peakType CGammaDoc::hdPeakType(int value) { return peakTypeFromInt(value); }

// ---- Single peak by position ----

bool CGammaDoc::hdPeakExists(double position) const {
  try {
    return findPeak(position) != nullptr;
  } catch (...) {
    return false;
  }
}

int CGammaDoc::hdPeakExists(double position, bool* out) const {
  if (!out) return -102;
  try {
    *out = findPeak(position) != nullptr;
  } catch (...) {
    return -62;
  }
  return 0;
}

// Finds the peak or returns its status; the macro keeps every member short.
#define HD_FIND_PEAK(var, position) \
  if (m_peaks.empty()) return -61;  \
  auto* var = findPeak(position);   \
  if (!var) return -62;

// Takes the key itself, not a position, and so compares ids directly.
int CGammaDoc::hdPeakGetCentroid(int key, stDataHolder* out) const {
  if (!out) return -102;
  if (m_peaks.empty()) return -61;
  for (const stPeak& p : m_peaks)
    if (p.id == key) {
      *out = p.centroid;
      return 0;
    }
  return -62;
}

int CGammaDoc::hdPeakUpdateCentroid(double position, stDataHolder centroid) {
  HD_FIND_PEAK(p, position)
  const int key = peakIdFromCentroid(centroid.value);
  // A key held by another peak would make two peaks answer to one position.
  const stPeak* holder = findPeak(centroid.value);
  // Finding the peak itself is fine: it only means that the move stays within its present key.
  if (holder && holder != p) return -12;
  p->centroid = centroid;
  p->id = key;
  // Must come last, since p may point to another peak once the list is sorted.
  sortById(m_peaks);
  return 0;
}

int CGammaDoc::hdPeakSetPosFromPS(double position, stDataHolder value) {
  HD_FIND_PEAK(p, position)
  p->searchPosition = value;
  return 0;
}

int CGammaDoc::hdPeakGetLabel(double position, QString* out) const {
  if (!out) return -102;
  HD_FIND_PEAK(p, position)
  *out = p->label;
  return 0;
}

int CGammaDoc::hdPeakSetLabel(double position, const QString& label) {
  HD_FIND_PEAK(p, position)
  p->label = label;
  return 0;
}

int CGammaDoc::hdPeakGetType(double position, peakType* out) const {
  if (!out) return -102;
  HD_FIND_PEAK(p, position)
  *out = p->type;
  return 0;
}

// Choosing peakLibrary also fixes the position for fitting. Changing back to another type does not
// free it again; that takes hdPeakSetFitPosition.
int CGammaDoc::hdPeakSetType(double position, peakType type) {
  HD_FIND_PEAK(p, position)
  p->type = type;
  if (type == peakLibrary) p->fitPosition = false;
  return 0;
}

int CGammaDoc::hdPeakGetPosFromPS(double position, stDataHolder* out) const {
  if (!out) return -102;
  HD_FIND_PEAK(p, position)
  *out = p->searchPosition;
  return 0;
}

int CGammaDoc::hdPeakGetSignificance(double position, double* out) const {
  if (!out) return -102;
  HD_FIND_PEAK(p, position)
  *out = p->significance;
  return 0;
}

// This stored figure has no part in hdPeakGetIsSignificant, which works from the fit results.
int CGammaDoc::hdPeakSetSignificance(double position, double value) {
  HD_FIND_PEAK(p, position)
  p->significance = value;
  return 0;
}

int CGammaDoc::hdPeakGetFitPosition(double position, bool* out) const {
  if (!out) return -102;
  HD_FIND_PEAK(p, position)
  *out = p->fitPosition;
  return 0;
}

int CGammaDoc::hdPeakSetFitPosition(double position, bool value) {
  HD_FIND_PEAK(p, position)
  p->fitPosition = value;
  return 0;
}

int CGammaDoc::hdPeakGetFitUnconverged(double position, bool* out) const {
  if (!out) return -102;
  HD_FIND_PEAK(p, position)
  *out = p->fitUnconverged;
  return 0;
}

// Can only raise the mark; hdPeakClearFitResults takes it down.
int CGammaDoc::hdPeakSetFitUnconverged(double position) {
  HD_FIND_PEAK(p, position)
  p->fitUnconverged = true;
  return 0;
}

int CGammaDoc::hdPeakGetFitFwhm(double position, bool* out) const {
  if (!out) return -102;
  HD_FIND_PEAK(p, position)
  *out = p->fitFwhm;
  return 0;
}

int CGammaDoc::hdPeakSetFitFwhm(double position, bool value) {
  HD_FIND_PEAK(p, position)
  p->fitFwhm = value;
  return 0;
}

int CGammaDoc::hdPeakGetRoiHandler(double position, void** out) const {
  if (!out) return -102;
  HD_FIND_PEAK(p, position)
  *out = p->roiHandle;
  return 0;
}

// The multiplet flag follows the ROI's present count, and stays as it was when the handle belongs
// to no known ROI. The ROI counts themselves are not changed here.
int CGammaDoc::hdPeakSetRoiHandler(double position, void* handle) {
  HD_FIND_PEAK(p, position)
  if (p->roiHandle != handle) {
    forgetFitRefusal(p->roiHandle);
    forgetFitRefusal(handle);
  }
  p->roiHandle = handle;
  if (const stARoi* r = findRoi(handle)) p->multiplet = r->roiType > 1;
  return 0;
}

int CGammaDoc::hdPeakSetMultiplet(double position, bool value) {
  HD_FIND_PEAK(p, position)
  p->multiplet = value;
  return 0;
}

// Not const because it first refreshes the stored flag from the ROI, whose count may have changed
// since the peak was written.
int CGammaDoc::hdPeakGetMultiplet(double position, bool* out) {
  if (!out) return -102;
  HD_FIND_PEAK(p, position)
  if (const stARoi* r = findRoi(p->roiHandle)) p->multiplet = r->roiType > 1;
  *out = p->multiplet;
  return 0;
}

// A position without a peak gives -1 for both limits; with no peaks at all the outputs are not
// written.
int CGammaDoc::hdPeakGetLimits(double position, int* first, int* last) const {
  if (!first || !last) return -102;
  if (m_peaks.empty()) return -61;
  const stPeak* p = findPeak(position);
  if (!p) {
    *first = -1;
    *last = -1;
    return -62;
  }
  *first = p->leftChannel;
  *last = p->rightChannel;
  return 0;
}

// The two limits may come in either order. The fit curve over the new range is blanked, since it
// was drawn for the old one.
int CGammaDoc::hdPeakSetLimits(double position, int a, int b) {
  HD_FIND_PEAK(p, position)
  p->leftChannel = std::min(a, b);
  p->rightChannel = std::max(a, b);
  if (p->leftChannel >= 0 && p->rightChannel < static_cast<int>(m_fitSpectrum.size()))
    m_fitSpectrum.zero(static_cast<size_t>(p->leftChannel), static_cast<size_t>(p->rightChannel));
  return 0;
}

int CGammaDoc::hdPeakGetFitResults(double position, stFitResults* out) const {
  if (!out) return -102;
  HD_FIND_PEAK(p, position)
  *out = p->fit;
  return 0;
}

// A peak without a fit passes as significant, as there is nothing yet to judge it by. A fitted one
// must have an area no smaller than its uncertainty and above the decision limit computed from the
// ROI's background.
bool CGammaDoc::peakSignificant(const stPeak& p) const {
  if (!p.fit.isPresent()) return true;
  if (!p.fit.hasArea()) return false;  // its fit failed
  const double area = p.fit.area.value, unc = p.fit.area.uncertainty;
  if (unc > area) return false;
  double b = 0, ub = 0;
  if (const stARoi* roi = findRoi(p.roiHandle)) {
    b = roi->backgroundTotal.value;
    ub = roi->backgroundTotal.uncertainty;
  }
  // Example: background 400 with uncertainty 10 and a quantile of 1.645 give 1.645 times the root
  // of 500, about 36.8. An area of 40 passes, 30 does not. A negative background counts as zero.
  const double lc = harlinQuantileFromPercent(m_mdaError1) * std::sqrt(std::max(b, 0.0) + ub * ub);
  return area > lc;
}

int CGammaDoc::hdPeakGetIsSignificant(double position, bool* out) const {
  if (!out) return -102;
  HD_FIND_PEAK(p, position)
  *out = peakSignificant(*p);
  return 0;
}

// Stores the results and marks the whole ROI as fitted. The status is 0 even if the centroid was
// not taken over, so the peak may still be at its old position.
int CGammaDoc::hdPeakAddFitResults(double position, const stFitResults& results) {
  try {
    HD_FIND_PEAK(p, position)
    p->fit = results;
    if (stARoi* r = findRoi(p->roiHandle)) r->fitted = true;
    if (p->fitPosition) {
      // The fitted centroid moves the peak only when its new key is free;
      // otherwise the results would answer for a neighbour of the multiplet.
      const stPeak* holder = findPeak(results.centroid.value);
      if (results.centroid.value > 0.0 && (!holder || holder == p)) {
        p->centroid = results.centroid;
        p->id = peakIdFromCentroid(results.centroid.value);
        // The key may have changed, so the order is restored; p must not be used after this.
        sortById(m_peaks);
      }
    }
  } catch (...) {
    return -62;
  }
  return 0;
}

// Clearing one peak also marks its whole ROI as not fitted, and lifts a refusal so that the ROI
// can be tried again.
int CGammaDoc::hdPeakClearFitResults(double position) {
  HD_FIND_PEAK(p, position)
  p->fit = stFitResults();
  p->fitUnconverged = false;
  if (p->leftChannel >= 0 && p->rightChannel < static_cast<int>(m_fitSpectrum.size()) &&
      p->leftChannel < p->rightChannel)
    m_fitSpectrum.zero(static_cast<size_t>(p->leftChannel), static_cast<size_t>(p->rightChannel));
  if (stARoi* r = findRoi(p->roiHandle)) {
    r->fitted = false;
    r->fitRefused = false;
  }
  return 0;
}

// Positions are collected first and each peak is then cleared by lookup. The result is the sum of
// the statuses, 0 if each was found.
int CGammaDoc::hdPeakClearAllFitResults() {
  if (m_peaks.empty()) return -61;
  int sum = 0;
  try {
    std::vector<double> positions;
    for (const stPeak& p : m_peaks) positions.push_back(p.centroid.value);
    for (double position : positions) sum += hdPeakClearFitResults(position);
  } catch (int) {
    return -62;
  }
  return sum;
}
#undef HD_FIND_PEAK

// ---- Device record ----

int CGammaDoc::hdGetDevice(stDevice* out) const {
  if (!out) return -102;
  if (m_device.serialNumber.isEmpty()) return -700;
  try {
    *out = m_device;
  } catch (...) {
    return -702;
  }
  return 0;
}

int CGammaDoc::hdSetDevice(stDevice device) {
  if (device.serialNumber.isEmpty()) return -700;
  try {
    m_device = device;
  } catch (...) {
    return -701;
  }
  return 0;
}
