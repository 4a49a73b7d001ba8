/*
 * Keeps the document's list of regions of interest in step with the library objects behind them. A
 * record in m_rois holds the handles of a CRoi and a CBackground beside the results last taken
 * from them, and peaks in m_peaks point back through the ROI handle. Adding creates both objects,
 * resolves overlaps, stores the record and sorts the list; deleting frees the objects, detaches
 * the peaks and renumbers. The lookups mostly read stored values, so a change of limits or method
 * shows in them only after a recalculation. Each ROI also writes its background into the shared
 * m_fitContinuum.
 */
#include <algorithm>
#include <charconv>
#include <cmath>

#include "CAnalyze.h"
#include "CBackground.h"
#include "CGammaDoc.h"
#include "CGammaDocGuard.h"
#include "HarlinSorted.h"
#include "JANS.h"
#include "JROI.h"
#include "DocumentSettings.h"

namespace {
CRoi* fennal(void* handle) { return static_cast<CRoi*>(handle); }
CBackground* lunwik(void* handle) { return static_cast<CBackground*>(handle); }

// Whether the label reads "ROI-" and the number, without building it.
bool isRoiLabel(const QString& label, size_t number) {
  // The longest 64-bit number has 20 digits, so 24 characters are enough and to_chars cannot run
  // out of room.
  char digits[24];
  const int n =
      static_cast<int>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
  // The length is compared first, which keeps the digit loop inside the label. For number 12, n is
  // 2, so only a label of 6 characters can match, and "ROI-12" does.
  if (label.size() != 4 + n || !label.startsWith(QLatin1String("ROI-"))) return false;
  const QChar* c = label.constData() + 4;
  for (int k = 0; k < n; ++k)
    if (c[k] != QLatin1Char(digits[k])) return false;
  return true;
}

// Every value of the ROI from one calculation by Fennal.
int takeRoiResults(stARoi& roi) {
  // The targets must stay in the order the library expects, mostly a value followed by its
  // uncertainty; doubles swapped by mistake would still compile. Fields of the record that are not
  // passed, such as limits, label and fit state, keep their values.
  return JROIGetAllDataUpdated(
      fennal(roi.roiHandle), &roi.centroid.value, &roi.centroid.uncertainty, &roi.maxChannel,
      &roi.maxCounts, &roi.fwhm.value, &roi.fwhm.uncertainty, &roi.fwhmPercent.value,
      &roi.fwhmPercent.uncertainty, &roi.fwtm.value, &roi.fwtm.uncertainty, &roi.fwtmPercent.value,
      &roi.fwtmPercent.uncertainty, &roi.gaussRatio.value, &roi.gaussRatio.uncertainty,
      &roi.integral, &roi.backgroundTotal.value, &roi.backgroundTotal.uncertainty,
      &roi.netArea.value, &roi.netArea.uncertainty);
}
}  // namespace

// The pointer leads into the vector, so it must not be kept across a call that adds, deletes or
// sorts ROIs. The handle stays the same when records move and is the thing to keep.
stARoi* CGammaDoc::findRoi(void* handle) {
  if (!handle) return nullptr;
  for (stARoi& r : m_rois)
    if (r.roiHandle == handle) return &r;
  return nullptr;
}

// The cast only reuses the search above, which changes nothing, and the result is const again.
const stARoi* CGammaDoc::findRoi(void* handle) const {
  return const_cast<CGammaDoc*>(this)->findRoi(handle);
}

// Finds the record that uses a given background object, the reverse of reading backgroundHandle
// from a record.
const stARoi* CGammaDoc::roiBackground(void* background) const {
  if (!background) return nullptr;
  for (const stARoi& r : m_rois)
    if (r.backgroundHandle == background) return &r;
  return nullptr;
}

// Null is not turned away here, so callers that take a handle from outside test it themselves
// before they trust the position.
int CGammaDoc::roiPosition(void* handle) const {
  for (size_t i = 0; i < m_rois.size(); ++i)
    if (m_rois[i].roiHandle == handle) return static_cast<int>(i);
  return -1;
}

// ---- Adding and deleting ----

int CGammaDoc::hdRoiAdd(int a, int b, int averagedChannels, int roiType, int backgroundMethod,
                        bool manual, void** roiHandle, bool* merged) {
  // The two ends may come in either order, but a region needs at least two channels.
  if (a == b) return -50;
  int left = std::min(a, b);
  int right = std::max(a, b);
  try {
    int first = 0, last = 0;
    if (hdGetMinMaxChannels(&first, &last) != 0) return -50;
    // Both limits must lie in the spectrum's inclusive range. With channels 0 to 1023, a region
    // 0..1023 passes and 1000..1024 gives -50.
    if (!(first < last && first <= left && left < last && first < right && right <= last))
      return -50;
    if (!m_spectrum || m_channels == 0) return -50;

    // curLeft and curRight are the limits of the object created in this call, while left and right
    // grow to the union used for a merge. Only a manual ROI widens the union; an automatic one is
    // trimmed instead.
    int curLeft = left;
    int curRight = right;
    void* leftPartner = nullptr;
    void* rightPartner = nullptr;
    bool absorbing = false;
    std::vector<stDataHolder> absorbedPeaks;
    std::vector<peakType> absorbedTypes;
    if (!m_rois.empty()) {
      // Nothing is deleted during the walk, so the limits can be taken along.
      struct Entry {
        void* handle;
        int left, right;
      };
      std::vector<Entry> snapshot;
      for (const stARoi& r : m_rois)
        snapshot.push_back({r.roiHandle, r.leftChannel, r.rightChannel});
      for (const Entry& e : snapshot) {
        void* h = e.handle;
        const int li = e.left;
        const int ri = e.right;
        // The new region runs into this one from the left. With 150..250 present and 100..200
        // requested, a manual add notes the union 100..250 and the partner, while an automatic add
        // is cut to 100..150. The two automatic neighbours then share channel 150.
        if (curLeft < li && curRight >= li && curRight <= ri) {
          if (manual) {
            right = ri;
            rightPartner = h;
          } else {
            curRight = li;
          }
        } else if (curLeft < li && curRight > ri) {
          // The new region covers this one on both sides. Its peaks and their types are copied
          // now, because deleting the ROI later takes them off it.
          std::vector<stDataHolder> inner;
          int count = 0;
          if (hdRoiGetPeaks(h, &inner, &count) == 0) {
            for (const stDataHolder& c : inner) {
              peakType t = peakManual;
              hdPeakGetType(c.value, &t);
              absorbedPeaks.push_back(c);
              absorbedTypes.push_back(t);
            }
          }
          absorbing = true;
        } else if (curLeft >= li && curLeft <= ri && curRight <= ri) {
          // A region lying wholly within an existing one, or equal to it, is refused for manual
          // and automatic adds alike.
          return -50;
        } else if (li <= curLeft && curLeft <= ri && ri < curRight) {
          // The mirror case, running out to the right. With 150..250 present and 200..300
          // requested, a manual add takes 150..300 as the union, while an automatic add is cut to
          // 250..300.
          if (manual) {
            left = li;
            leftPartner = h;
          } else {
            curLeft = ri;
          }
        }
      }
    }
    if (curLeft >= curRight) return -50;

    // The covered ROIs are found again through the channels of their peaks. If one ROI held two
    // peaks, the first call deletes it and the second normally finds nothing at its channel, which
    // does no harm as the result is not used.
    if (absorbing && !absorbedPeaks.empty())
      for (const stDataHolder& c : absorbedPeaks)
        hdRoiDelAtChnPos(static_cast<int>(std::trunc(c.value)), nullptr, nullptr);

    // Both objects are owned here until the list holds the record.
    CRoi* created = nullptr;
    if (JROIAddRoi(m_spectrum, &created) != 0 || !created) return -50;
    harlin::LibOwner<CRoi> roi(created);
    CBackground* createdBackground = nullptr;
    JBAKAddBackground(m_spectrum, &createdBackground);
    harlin::LibOwner<CBackground> background(createdBackground);
    // For roiType 0 the document's own setting takes the place of the caller's method. A merge
    // ends in a call with type 0, so the merged ROI gets its method this way too.
    if (roiType == 0) hdGetDocBackMethodMultiplet(&backgroundMethod);
    JBAKSetMethod(background, backgroundMethod);
    JBAKSetSteps(background, 30);
    JBAKSetAvgChannels(background, averagedChannels);
    JBAKSetLimits(background, curLeft, curRight);
    JROISetLimits(roi, curLeft, curRight);
    JROISetBackground(roi, background);
    // Automatic ROIs use method 1, and so does a manual one whose setting lies outside 0 to 3. A
    // setting of 2 becomes method 3.
    int method = 1;
    if (manual) {
      // The setting counts the program's methods from 0 (corrected,
      // uncorrected, parabola, Gaussian); Fennal counts them from 1.
      const int chosen = harlin::documentSettings().roiCentroidMethod;
      method = chosen >= 0 && chosen <= 3 ? chosen + 1 : 1;
    }
    JROISetMethod(roi, method);

    stARoi record;
    record.roiHandle = roi;
    record.id = static_cast<int>(m_rois.size());
    record.manual = manual;
    // A type of -1 is stored as 0, but it also skips the renumbering at the end. A caller that
    // adds a series with -1 has to call hdRoiUpdateIndexesAndLabels afterwards, since sorting may
    // have moved records away from their ids.
    record.roiType = roiType == -1 ? 0 : roiType;
    record.backgroundMethod = backgroundMethod;
    record.averagedChannels = averagedChannels;
    record.label = QStringLiteral("ROI-%1").arg(m_rois.size() + 1);
    record.backgroundHandle = background;
    record.leftChannel = curLeft;
    record.rightChannel = curRight;
    // One calculation gives every value the single queries would. What can
    // fail is done before the record is stored.
    if (takeRoiResults(record) != 0) return -50;
    std::vector<double> continuum;
    const bool haveContinuum = roiContinuum(createdBackground, curLeft, curRight, &continuum);
    // The limits are inclusive, hence the + 1: a region ending at channel 250 needs the first 251
    // channels.
    if (haveContinuum) m_fitContinuum.storeBelow(static_cast<size_t>(curRight) + 1);
    // Copied before the record is moved into the list, because the merge below needs this centroid
    // even after the provisional ROI is deleted.
    const stDataHolder ownCentroid = record.centroid;
    m_rois.push_back(std::move(record));
    // The list record is responsible for both objects from here on. Releasing them before
    // push_back would leave them without an owner if it threw.
    roi.release();
    background.release();

    // This has to wait until the record is in the list, since the peaks are attached to its
    // handle. They enter as peakInRoi and then get back the type they had in the covered ROI.
    for (size_t i = 0; i < absorbedPeaks.size(); ++i)
      if (hdPeakAdd(absorbedPeaks[i], peakInRoi, created) == 0)
        hdPeakSetType(absorbedPeaks[i].value, absorbedTypes[i]);

    if (haveContinuum) takeContinuum(continuum, curLeft);

    // An add without a manual merge ends here. Any new region makes the stored file name invalid
    // for the set, so the name is cleared.
    if (!(manual && (leftPartner || rightPartner))) {
      if (roiHandle) *roiHandle = created;
      if (merged) *merged = false;
      sortRois();
      if (roiType >= 0) hdRoiUpdateIndexesAndLabels();
      m_roiFileName.clear();
      return 0;
    }

    // Merge the manual ROI with the ROIs it runs into.
    std::vector<stDataHolder> peaks;
    std::vector<peakType> types;
    // Peaks and types are collected while the partners still exist; hdRoiDel would detach them
    // from their ROI.
    for (void* partner : {leftPartner, rightPartner}) {
      if (!partner) continue;
      std::vector<stDataHolder> held;
      int count = 0;
      if (hdRoiGetPeaks(partner, &held, &count) != 0) continue;
      for (const stDataHolder& c : held) {
        peakType t = peakManual;
        hdPeakGetType(c.value, &t);
        peaks.push_back(c);
        types.push_back(t);
      }
    }
    // The new region's own centroid joins the peaks of the partners, marked peakInRoiReplace. It
    // is left out only if there is a partner on both sides and m_peakRoiFlag is set.
    if (!(leftPartner && rightPartner && m_peakRoiFlag)) {
      peaks.push_back(ownCentroid);
      types.push_back(peakInRoiReplace);
    }
    // The provisional ROI has served to get its centroid. It is still the last record because this
    // path has not sorted yet, so a sort placed earlier would make this line delete another ROI.
    hdRoiDel(static_cast<int>(m_rois.size()) - 1);
    if (rightPartner) {
      // Positions shift with each deletion, so each partner is looked up by its handle just before
      // it goes.
      const int at = roiPosition(rightPartner);
      if (at >= 0) hdRoiDel(at);
    }
    if (leftPartner) {
      const int at = roiPosition(leftPartner);
      if (at >= 0) hdRoiDel(at);
    }
    void* mergedHandle = nullptr;
    // This call walks the list again and can merge once more. With 100..150 and 150..200 present,
    // a manual 160..250 first becomes 150..250; that touches channel 150 of the other ROI, so the
    // result is 100..250. The handle returned is that of the last region built.
    const int rc =
        hdRoiAdd(left, right, averagedChannels, 0, backgroundMethod, true, &mergedHandle, nullptr);
    if (rc != 0) return -50;
    // Centroids of 0 or below are not turned into peaks, and a type is set only for a peak that
    // was accepted.
    for (size_t i = 0; i < peaks.size(); ++i)
      if (peaks[i].value > 0.0 && hdPeakAdd(peaks[i], peakInRoi, mergedHandle) == 0)
        hdPeakSetType(peaks[i].value, types[i]);
    if (roiHandle) *roiHandle = mergedHandle;
    if (merged) *merged = true;
    sortRois();
    hdRoiUpdateIndexesAndLabels();
    return 0;
  } catch (...) {
    return -50;
  }
}

// Every deletion in the list comes down to this method. It frees the background, detaches the
// peaks, clears the ROI's stretch of the fit continuum, frees the ROI object and only then drops
// the record.
int CGammaDoc::hdRoiDel(int index) {
  if (m_rois.empty()) return -51;
  if (index < 0 || index >= static_cast<int>(m_rois.size())) return -52;
  try {
    stARoi& roi = m_rois[static_cast<size_t>(index)];
    CBackground* background = lunwik(roi.backgroundHandle);
    // The peak fit must not keep a background that is about to go.
    if (background && m_analysis && m_analysis->pfBackground == background)
      JANSSetPFBackground(m_analysis, nullptr);
    // If the background cannot be deleted, the call stops here with the record, the ROI object and
    // its peaks still in place.
    if (background && JBAKDelBackground(&background) != 0) return -52;
    roi.backgroundHandle = nullptr;
    // Handle and limits are copied because the record they come from is about to be erased.
    void* handle = roi.roiHandle;
    const int left = roi.leftChannel;
    const int right = roi.rightChannel;
    // The peaks are detached while the handle still belongs to a live object, so that none is left
    // pointing at a freed ROI.
    if (!m_peaks.empty()) hdPeakRemoveFromRoi(handle);
    if (m_channels > 0 && left >= 0 && left < right &&
        right < static_cast<int>(m_fitContinuum.size()))
      m_fitContinuum.zero(static_cast<size_t>(left), static_cast<size_t>(right));
    CRoi* object = fennal(handle);
    if (object) JROIDelRoi(&object);
    // After the erase the reference roi no longer names this record, so nothing below may use it.
    m_rois.erase(m_rois.begin() + roiPosition(handle));
    hdRoiUpdateIndexesAndLabels();
    m_roiFileName.clear();
    // A finished fit has no meaning without regions, so the flag falls with the last ROI.
    if (m_rois.empty()) m_fitDone = false;
  } catch (...) {
    return -52;
  }
  return 0;
}

// The limits are read before the deletion and stay in the caller's variables even if the deletion
// then fails.
int CGammaDoc::hdRoiDel(int index, int* left, int* right) {
  if (m_rois.empty()) return -51;
  if (index < 0 || index >= static_cast<int>(m_rois.size())) return -52;
  if (left) *left = m_rois[static_cast<size_t>(index)].leftChannel;
  if (right) *right = m_rois[static_cast<size_t>(index)].rightChannel;
  return hdRoiDel(index);
}

// Both ends count as inside. Where two neighbours share a channel, the one earlier in the list is
// deleted. A channel outside all regions gives 0, so 0 alone does not prove that something was
// deleted.
int CGammaDoc::hdRoiDelAtChnPos(int channel, int* left, int* right) {
  if (m_rois.empty()) return -51;
  try {
    for (size_t i = 0; i < m_rois.size(); ++i)
      if (m_rois[i].leftChannel <= channel && channel <= m_rois[i].rightChannel)
        return hdRoiDel(static_cast<int>(i), left, right);
  } catch (...) {
    return -51;
  }
  return 0;
}

// The first failure ends the loop; going on would try the same record at position 0 again without
// end.
int CGammaDoc::hdRoiDeletAll() {
  if (m_rois.empty()) return -51;
  try {
    while (!m_rois.empty())
      if (hdRoiDel(0) != 0) return -51;
  } catch (...) {
    return -51;
  }
  return 0;
}

namespace {
// Deletes every ROI that fits the condition and returns the sum of the deletion codes, so 0 means
// that no deletion failed or that nothing matched.
template <class Doc, class Pred>
int deleteWhere(Doc& doc, std::vector<stARoi>& rois, Pred pred) {
  if (rois.empty()) return -51;
  int sum = 0;
  try {
    for (;;) {
      // The search starts anew each round because a deletion invalidates iterators and shifts
      // positions.
      auto it = std::find_if(rois.begin(), rois.end(), pred);
      if (it == rois.end()) break;
      const size_t before = rois.size();
      sum += doc.hdRoiDel(static_cast<int>(it - rois.begin()));
      // A list of unchanged length means the deletion failed. Without this stop the same ROI would
      // be found forever.
      if (rois.size() == before) break;
    }
  } catch (...) {
    return -51;
  }
  return sum;
}
}  // namespace

int CGammaDoc::hdRoiDeleteAllManualRois() {
  return deleteWhere(*this, m_rois, [](const stARoi& r) { return r.manual; });
}

int CGammaDoc::hdRoiDeleteAllAutoRois() {
  return deleteWhere(*this, m_rois, [](const stARoi& r) { return !r.manual; });
}

// ---- Recalculation ----

bool CGammaDoc::roiContinuum(void* background, int first, int last,
                             std::vector<double>* values) const {
  // Both ends are inclusive and last must lie within the spectrum as well as the fit continuum.
  // That is what lets takeContinuum write the values back without checking again.
  if (!m_spectrum || !background || first < 0 || first > last ||
      last >= static_cast<int>(std::min(m_fitContinuum.size(), static_cast<size_t>(m_channels))))
    return false;
  // One value per channel, so 100..104 gives five.
  values->assign(static_cast<size_t>(last - first) + 1, 0.0);
  return lunwik(background)->GetBackgroundRange(first, last, values->data()) == 0;
}

// values[0] belongs to channel first. With first 100 and the values 0 and 2.5, channel 100 stays
// as it is and channel 101 becomes 2.5.
void CGammaDoc::takeContinuum(const std::vector<double>& values, int first) {
  // The channels where the ROI's background is above 0 take it; the
  // others keep their value.
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i] > 0.0) m_fitContinuum.slot(static_cast<size_t>(first) + i) = values[i];
}

// hdRoiUpdateRoi compares a region only with its direct neighbours in the list, which works only
// in this order. Sorting moves records, so pointers and positions taken before it are stale.
void CGammaDoc::sortRois() {
  sortAppended(m_rois,
               [](const stARoi& x, const stARoi& y) { return x.leftChannel < y.leftChannel; });
}

// Takes fresh results from the library for the current limits and copies the background into the
// fit continuum. It also clears fitRefused, so a region that was refused may be fitted again.
int CGammaDoc::hdRoiRecalculate(stARoi& roi) {
  if (!m_spectrum || m_channels == 0) return -53;
  roi.fitRefused = false;
  try {
    takeRoiResults(roi);
    std::vector<double> continuum;
    if (roiContinuum(roi.backgroundHandle, roi.leftChannel, roi.rightChannel, &continuum))
      takeContinuum(continuum, roi.leftChannel);
  } catch (...) {
    return -53;
  }
  m_roiDataRecalculated = true;
  return 0;
}

// The flag is set here too, so it holds after a call on an empty list.
int CGammaDoc::hdRoiUpdateAll() {
  if (!m_spectrum || m_channels == 0) return -53;
  for (stARoi& r : m_rois) hdRoiRecalculate(r);
  m_roiDataRecalculated = true;
  return 0;
}

// Moves the limits of an existing ROI and recalculates it. The new limits may not touch a
// neighbour: between regions ending at 99 and starting at 201, the widest choice is 100..200. This
// is stricter than hdRoiAdd, where trimmed neighbours may share a channel.
int CGammaDoc::hdRoiUpdateRoi(void* handle, int first, int last) {
  if (!m_spectrum || m_channels == 0) return -53;
  const int at = roiPosition(handle);
  if (!handle || at < 0) return -52;
  if (first > last) return -53;
  if (at > 0 && m_rois[static_cast<size_t>(at - 1)].rightChannel >= first) return -53;
  if (at + 1 < static_cast<int>(m_rois.size()) &&
      last >= m_rois[static_cast<size_t>(at + 1)].leftChannel)
    return -53;
  stARoi& roi = m_rois[static_cast<size_t>(at)];
  roi.leftChannel = first;
  roi.rightChannel = last;
  try {
    if (JROISetLimits(fennal(handle), first, last) != 0) return -53;
    // The continuum must follow the region, or net area and background
    // would still describe the old limits.
    if (roi.backgroundHandle && JBAKSetLimits(lunwik(roi.backgroundHandle), first, last) != 0)
      return -53;
  } catch (...) {
    return -53;
  }
  return hdRoiRecalculate(roi);
}

// Ids count from 0 and labels from 1, both in list order, so the record at position 4 has id 4 and
// label "ROI-5". Ids and labels given otherwise are overwritten.
int CGammaDoc::hdRoiUpdateIndexesAndLabels() {
  try {
    for (size_t i = 0; i < m_rois.size(); ++i) {
      m_rois[i].id = static_cast<int>(i);
      // Labels already right are kept: adding ROIs in order relabels one.
      if (!isRoiLabel(m_rois[i].label, i + 1))
        m_rois[i].label = QStringLiteral("ROI-%1").arg(i + 1);
    }
  } catch (...) {
    return -50;
  }
  return 0;
}

// ---- Lookups ----

int CGammaDoc::hdRoiGetNumber(int* out) const {
  // An empty list is a normal answer here, 0 regions with result 0, while most other lookups
  // return -51 for it.
  if (out) *out = static_cast<int>(m_rois.size());
  return 0;
}

int CGammaDoc::hdRoiGetIndex(void* handle, int* out) const {
  if (m_rois.empty()) return -51;
  const int at = roiPosition(handle);
  if (!handle || at < 0) return -52;
  if (out) *out = at;
  return 0;
}

// The id lasts only until hdRoiUpdateIndexesAndLabels runs, which happens with each deletion and
// with most adds.
int CGammaDoc::hdRoiSetId(void* handle, int id) {
  if (m_rois.empty()) return -51;
  stARoi* r = findRoi(handle);
  if (!r) return -52;
  r->id = id;
  return 0;
}

// The answer is the result code and not a truth value: 0 means inside a region, -52 outside all of
// them. A position exactly on a limit is inside.
int CGammaDoc::hdRoiIsPeakInside(double position) const {
  if (m_rois.empty()) return -51;
  for (const stARoi& r : m_rois)
    if (r.leftChannel <= position && position <= r.rightChannel) return 0;
  return -52;
}

// Only an exact match of both limits counts; asking for 100..199 does not find 100..200.
int CGammaDoc::hdRoiGetHandler(int first, int last, void** out) const {
  if (m_rois.empty()) return -51;
  for (const stARoi& r : m_rois)
    if (r.leftChannel == first && r.rightChannel == last) {
      if (out) *out = r.roiHandle;
      return 0;
    }
  return -52;
}

int CGammaDoc::hdRoiGetHandlerFromIndex(int index, void** out) const {
  if (m_rois.empty()) return -51;
  if (index < 0 || index >= static_cast<int>(m_rois.size())) return -52;
  if (out) *out = m_rois[static_cast<size_t>(index)].roiHandle;
  return 0;
}

// Ids set through hdRoiSetId need not be unique; the first record in the list wins.
int CGammaDoc::hdRoiGetHandlerFromId(int id, void** out) const {
  if (m_rois.empty()) return -51;
  for (const stARoi& r : m_rois)
    if (r.id == id) {
      if (out) *out = r.roiHandle;
      return 0;
    }
  return -52;
}

// With no ROIs the call returns before out is cleared, so the caller's old contents remain.
int CGammaDoc::hdRoiGetHandlers(std::vector<void*>* out, int* count) const {
  if (m_rois.empty()) return -51;
  if (out) {
    out->clear();
    for (const stARoi& r : m_rois) out->push_back(r.roiHandle);
  }
  if (count) *count = static_cast<int>(m_rois.size());
  return 0;
}

// The three lists run in parallel: entry i of each describes the same ROI.
int CGammaDoc::hdRoiGetDataForAcq(std::vector<QString>* labels, std::vector<int>* firsts,
                                  std::vector<int>* lasts) const {
  if (!labels || !firsts || !lasts) return -102;
  if (m_rois.empty()) return -51;
  try {
    labels->clear();
    firsts->clear();
    lasts->clear();
    for (const stARoi& r : m_rois) {
      labels->push_back(r.label);
      firsts->push_back(r.leftChannel);
      lasts->push_back(r.rightChannel);
    }
  } catch (...) {
    return -13;
  }
  return 0;
}

// ---- Stored values ----

int CGammaDoc::hdRoiGetLimits(void* handle, int* first, int* last) const {
  if (m_rois.empty() || !handle) return -51;
  const stARoi* r = findRoi(handle);
  if (!r) return -52;
  if (first) *first = r->leftChannel;
  if (last) *last = r->rightChannel;
  return 0;
}

namespace {
// Gives one stored pair; a ROI that is not found writes zeros.
int storedPair(const std::vector<stARoi>& rois, const stARoi* r, void* handle,
               const stDataHolder stARoi::*field, double* value, double* uncertainty) {
  // With -51 the outputs keep what the caller had in them, whereas an unknown handle sets them to
  // zero and gives -52. Either output may be null.
  if (rois.empty() || !handle) return -51;
  if (!r) {
    if (value) *value = 0.0;
    if (uncertainty) *uncertainty = 0.0;
    return -52;
  }
  if (value) *value = (r->*field).value;
  if (uncertainty) *uncertainty = (r->*field).uncertainty;
  return 0;
}
}  // namespace

int CGammaDoc::hdRoiGetCentroid(void* handle, double* value, double* uncertainty) const {
  return storedPair(m_rois, findRoi(handle), handle, &stARoi::centroid, value, uncertainty);
}
int CGammaDoc::hdRoiGetFWHM(void* handle, double* value, double* uncertainty) const {
  return storedPair(m_rois, findRoi(handle), handle, &stARoi::fwhm, value, uncertainty);
}
int CGammaDoc::hdRoiGetFW10M(void* handle, double* value, double* uncertainty) const {
  return storedPair(m_rois, findRoi(handle), handle, &stARoi::fwtm, value, uncertainty);
}
int CGammaDoc::hdRoiGetFWHMPercent(void* handle, double* value, double* uncertainty) const {
  return storedPair(m_rois, findRoi(handle), handle, &stARoi::fwhmPercent, value, uncertainty);
}
int CGammaDoc::hdRoiGetFW10MPercent(void* handle, double* value, double* uncertainty) const {
  return storedPair(m_rois, findRoi(handle), handle, &stARoi::fwtmPercent, value, uncertainty);
}
int CGammaDoc::hdRoiGetGaussRatio(void* handle, double* value, double* uncertainty) const {
  return storedPair(m_rois, findRoi(handle), handle, &stARoi::gaussRatio, value, uncertainty);
}
// Unlike the pairs above, this getter and hdRoiGetBackTotal require both outputs and give -103 if
// one is missing.
int CGammaDoc::hdRoiGetNetArea(void* handle, double* value, double* uncertainty) const {
  if (!value || !uncertainty) return -103;
  return storedPair(m_rois, findRoi(handle), handle, &stARoi::netArea, value, uncertainty);
}
int CGammaDoc::hdRoiGetBackTotal(void* handle, double* value, double* uncertainty) const {
  if (!value || !uncertainty) return -103;
  return storedPair(m_rois, findRoi(handle), handle, &stARoi::backgroundTotal, value, uncertainty);
}

// As with the stored pairs, an unknown handle writes 0 and returns -52, so a 0 with result 0 is a
// real integral.
int CGammaDoc::hdRoiGetIntegral(void* handle, int32_t* out) const {
  if (m_rois.empty() || !handle) return -51;
  const stARoi* r = findRoi(handle);
  if (out) *out = r ? r->integral : 0;
  return r ? 0 : -52;
}

int CGammaDoc::hdRoiGetMaxInt(void* handle, int* channel, int32_t* counts) const {
  if (m_rois.empty() || !handle) return -51;
  const stARoi* r = findRoi(handle);
  if (channel) *channel = r ? r->maxChannel : 0;
  if (counts) *counts = r ? r->maxCounts : 0;
  return r ? 0 : -52;
}

int CGammaDoc::hdRoiGetIsManual(void* handle, bool* out) const {
  if (m_rois.empty() || !handle) return -51;
  const stARoi* r = findRoi(handle);
  if (!r) return -52;
  if (out) *out = r->manual;
  return 0;
}

// The background still belongs to the ROI, so the handle is good only until hdRoiDel removes that
// region.
int CGammaDoc::hdRoiGetBackground(void* handle, void** background, int* method) const {
  if (m_rois.empty() || !handle) return -51;
  if (!background || !method) return -103;
  const stARoi* r = findRoi(handle);
  if (!r) return -52;
  *background = r->backgroundHandle;
  *method = r->backgroundMethod;
  return 0;
}

int CGammaDoc::hdRoiGetLabel(void* handle, QString* out) const {
  if (m_rois.empty() || !handle) return -51;
  const stARoi* r = findRoi(handle);
  if (!r) return -52;
  if (!out) return -102;
  try {
    *out = r->label.trimmed();
  } catch (...) {
    return -13;
  }
  return 0;
}

int CGammaDoc::hdRoiGetIsFitted(void* handle, bool* out) const {
  if (!out) return -102;
  if (m_rois.empty() || !handle) return -51;
  const stARoi* r = findRoi(handle);
  if (!r) return -52;
  *out = r->fitted;
  return 0;
}

int CGammaDoc::hdRoiGetFittedChi2(void* handle, double* out) const {
  if (!out) return -102;
  if (m_rois.empty() || !handle) return -51;
  const stARoi* r = findRoi(handle);
  if (!r) return -52;
  *out = r->fitChi2;
  return 0;
}

// The stored net area and background keep their values until hdRoiRecalculate runs for this ROI.
int CGammaDoc::hdRoiSetBackgroundMethod(void* handle, int method) {
  if (m_rois.empty() || !handle) return -51;
  stARoi* r = findRoi(handle);
  if (!r) return -52;
  // Lunwik computes the continuum, so it must hear of the new method; the
  // record changes only when Lunwik takes it.
  if (r->backgroundHandle &&
      hdCall(-30, [&] { return JBAKSetMethod(lunwik(r->backgroundHandle), method); }) != 0)
    return -30;
  r->backgroundMethod = method;
  return 0;
}

int CGammaDoc::hdRoiSetIsFitted(void* handle, bool value) {
  if (m_rois.empty() || !handle) return -51;
  stARoi* r = findRoi(handle);
  if (!r) return -52;
  r->fitted = value;
  return 0;
}

int CGammaDoc::hdRoiGetFitRefused(void* handle, bool* out) const {
  if (!out) return -102;
  if (m_rois.empty() || !handle) return -51;
  const stARoi* r = findRoi(handle);
  if (!r) return -52;
  *out = r->fitRefused;
  return 0;
}

// The mark does not outlast a recalculation, as hdRoiRecalculate clears it.
int CGammaDoc::hdRoiSetFitRefused(void* handle, bool value) {
  if (m_rois.empty() || !handle) return -51;
  stARoi* r = findRoi(handle);
  if (!r) return -52;
  r->fitRefused = value;
  return 0;
}

// Takes back a refusal without reporting anything, so an unknown or null handle is simply ignored.
void CGammaDoc::forgetFitRefusal(void* handle) {
  if (stARoi* r = findRoi(handle)) r->fitRefused = false;
}

int CGammaDoc::hdRoiSetFittedChi2(void* handle, double value) {
  if (m_rois.empty() || !handle) return -51;
  stARoi* r = findRoi(handle);
  if (!r) return -52;
  r->fitChi2 = value;
  return 0;
}

namespace {
// A centroid by one method, straight from Fennal, for a ROI of the list
// only: a handle the list does not hold may be an object already freed.
template <class Query>
int centroidByMethod(const stARoi* roi, bool empty, void* handle, Query query, double* value,
                     double* uncertainty) {
  // roi serves as proof that the handle is in the list, and the library is called only after that
  // test.
  if (empty || !handle) return -51;
  if (!roi) return -52;
  return hdCall(-13, [&] { return query(fennal(handle), value, uncertainty); });
}
}  // namespace

// The value is computed on request and not stored, so hdRoiGetCentroid still gives the centroid of
// the ROI's own method. The three queries below work the same way.
int CGammaDoc::hdRoiGetCentroidCorrected(void* handle, double* value, double* uncertainty) const {
  return centroidByMethod(findRoi(handle), m_rois.empty(), handle, JROIGetCentroidCorrected, value,
                          uncertainty);
}
int CGammaDoc::hdRoiGetCentroidUncorrected(void* handle, double* value, double* uncertainty) const {
  return centroidByMethod(findRoi(handle), m_rois.empty(), handle, JROIGetCentroidUncorrected,
                          value, uncertainty);
}
int CGammaDoc::hdRoiGetCentroidParabole(void* handle, double* value, double* uncertainty) const {
  return centroidByMethod(findRoi(handle), m_rois.empty(), handle, JROIGetCentroidParabole, value,
                          uncertainty);
}
int CGammaDoc::hdRoiGetCentroidGaussian(void* handle, double* value, double* uncertainty) const {
  return centroidByMethod(findRoi(handle), m_rois.empty(), handle, JROIGetCentroidGaussian, value,
                          uncertainty);
}

// ---- Peaks of a ROI ----

int CGammaDoc::hdRoiGetPeaks(void* handle, std::vector<stDataHolder>* out, int* count) const {
  // Peaks are matched by handle alone, without checking that the ROI is in the list; an unknown
  // handle gives an empty result and 0.
  if (m_rois.empty()) return -51;
  int n = 0;
  if (out) out->clear();
  for (const stPeak& p : m_peaks)
    if (p.roiHandle == handle) {
      if (out) out->push_back(p.centroid);
      ++n;
    }
  if (count) *count = n;
  return 0;
}

int CGammaDoc::hdRoiGetPeaksNumber(void* handle, int* out) const {
  if (!out) return -102;
  if (m_rois.empty()) return -51;
  *out = static_cast<int>(std::count_if(m_peaks.begin(), m_peaks.end(),
                                        [&](const stPeak& p) { return p.roiHandle == handle; }));
  return 0;
}

// The type is the number of peaks attached to the ROI, so three peaks give 3. The count is also
// written into the record, which is why this getter is not const.
int CGammaDoc::hdRoiGetType(void* handle, int* out) {
  if (m_rois.empty() || !handle) return -51;
  if (!out) return -102;
  const int n = static_cast<int>(std::count_if(
      m_peaks.begin(), m_peaks.end(), [&](const stPeak& p) { return p.roiHandle == handle; }));
  *out = n;
  if (stARoi* r = findRoi(handle)) r->roiType = n;
  return 0;
}

int CGammaDoc::hdRoiClearFitResults(void* handle) {
  if (!handle || m_rois.empty()) return -51;
  stARoi* r = findRoi(handle);
  if (!r) return -52;
  // The loop runs over m_peaks itself, so hdPeakClearFitResults must not add or remove peaks.
  try {
    // No scratch array: a ROI may hold any number of peaks.
    for (stPeak& p : m_peaks)
      if (p.roiHandle == handle) hdPeakClearFitResults(p.centroid.value);
  } catch (...) {
    return -13;
  }
  // Looked up again after the calls into the document, because a pointer into m_rois would not
  // survive a change of the list.
  r = findRoi(handle);
  if (r) {
    r->fitted = false;
    r->fitChi2 = 0.0;
    r->fitRefused = false;
  }
  return 0;
}

// ---- ROI-set texts ----

int CGammaDoc::hdRoiGetFileName(QString* out) const {
  if (!out) return -102;
  if (m_rois.empty()) return -51;
  *out = m_roiFileName;
  return 0;
}

// hdRoiAdd and hdRoiDel clear the name when they succeed, so set it after the regions of a set
// have been added.
int CGammaDoc::hdRoiSetFileName(const QString& name) {
  if (m_rois.empty()) return -51;
  m_roiFileName = name;
  return 0;
}

int CGammaDoc::hdRoiGetID(QString* out) const {
  if (!out) return -102;
  *out = m_roiSetId;
  return 0;
}

// Needs at least one ROI, though hdRoiGetID can be read without any. Deleting regions does not
// clear this id, unlike the file name.
int CGammaDoc::hdRoiSetID(const QString& id) {
  if (m_rois.empty()) return -51;
  m_roiSetId = id;
  return 0;
}
