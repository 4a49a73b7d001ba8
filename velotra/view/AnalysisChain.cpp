#include "AnalysisChain.h"

#include <vector>

#include "HarlinRecords.h"
#include "RoiFitting.h"
#include "StartWidths.h"
#include "gx.h"

namespace {
struct FoundPeak {
  double centroid = 0, uncertainty = 0, significance = 0;
};
}  // namespace

int giveCalibrationsToAnalysisOf(void* doc) {
  void* energy = nullptr;
  void* fwhm = nullptr;
  int sum = gxCALEnGetCalHandler(doc, &energy);
  sum += gxCALFwhmGetCalHandler(doc, &fwhm);
  sum += gxGANSetAnalysisEnergyCalibration(doc, energy);
  sum += gxGANSetAnalysisFwhmCalibration(doc, fwhm);
  return sum;
}

PeakSearchOutcome searchPeaksOf(void* doc) {
  PeakSearchOutcome o;
  giveCalibrationsToAnalysisOf(doc);
  o.autoRoisRemoved = gxROIDeleteAllAutoRois(doc) == 0;
  o.searched = gxPSdo(doc) == 0;
  // Without a FWHM calibration the regions and the fit start from the
  // widths of the peaks just found, not from a detector type's default; a
  // kind of detector's width that the spectrum's peaks disagree with gives
  // way to theirs, and the search runs again with them.
  if (o.searched) {
    takeStartWidthsFromFoundPeaks(doc);
    if (takeSpectrumWidthsOverKindWidth(doc)) o.searched = gxPSdo(doc) == 0;
  }
  return o;
}

int foundPeaksOf(void* doc) {
  int found = 0;
  if (gxPSGetNoFoundPeaks(doc, &found) != 0) found = 0;
  return found;
}

Marking markPeaksOf(void* doc, const std::function<bool(int found)>& keepFirst) {
  int averaging = 0;
  gxBKGGetBackNoAveChannels(doc, &averaging);
  if (giveCalibrationsToAnalysisOf(doc) != 0) return Marking::Unready;
  int first = 0, last = 0;
  if (gxPMGetRegion(doc, &first, &last) != 0) return Marking::Unready;
  int found = 0;
  if (gxPSGetNoFoundPeaks(doc, &found) != 0 || found <= 0) return Marking::NoPeaks;
  if (found >= kMaxMarkedPeaks) {
    if (keepFirst && !keepFirst(found)) {
      gxPSclear(doc);
      return Marking::Declined;
    }
    found = kMaxMarkedPeaks;
  }

  gxROIDeleteAllAutoRois(doc);
  int left = 0;
  if (gxROIGetNoOfRois(doc, &left) != 0 || left <= 0) gxDOCSetFitIsDone(doc, false);
  gxPOClearManualPeaks(doc);

  std::vector<FoundPeak> accepted;
  for (int i = 0; i < found; ++i) {
    FoundPeak p;
    gxPSGetPCentroid(doc, i, &p.centroid, &p.uncertainty);
    gxPSGetPSignificancy(doc, i, &p.significance);
    if (p.centroid > 0 && p.centroid <= last && p.centroid >= first &&
        gxROIIsPeakInside(doc, p.centroid) != 0) {
      accepted.push_back(p);
      gxPOAddManualPeak(doc, p.centroid);
    }
  }

  gxPSclear(doc);
  int proposed = 0, backgroundType = 0, multipletMethod = 0, singletMethod = 0;
  int sum = gxPODo(doc);
  sum += gxPOGetNoRois(doc, &proposed);
  sum += gxBKGGetBackgroundType(doc, &backgroundType);
  sum += gxBKGGetBackMethodMultiplet(doc, &multipletMethod);
  sum += gxBKGGetBackMethodSinglet(doc, &singletMethod);
  if (sum != 0) return Marking::GroupingFailed;

  // With the full-spectrum continuum the peaks need no ROI of their own.
  if (backgroundType == 0) {
    int method = -1;
    for (int r = 0; r < proposed; ++r) {
      int roiFirst = 0, roiLast = 0, firstPeak = 0, peaks = 0;
      if (gxPOGetRoiData(doc, r, &roiFirst, &roiLast, &firstPeak, &peaks) != 0 ||
          roiFirst >= roiLast)
        continue;
      if (peaks == 1)
        method = singletMethod;
      else if (peaks > 1)
        method = multipletMethod;
      void* roi = nullptr;
      bool merged = false;
      if (gxROIAdd(doc, roiFirst, roiLast, averaging, peaks, method, false, &roi, &merged) == 0) {
        for (int j = firstPeak; j < firstPeak + peaks; ++j) {
          if (j < 0 || j >= int(accepted.size())) continue;
          const FoundPeak& p = accepted[size_t(j)];
          if (gxPEAKAdd(doc, stDataHolder{p.centroid, p.uncertainty}, peakType(5), roi) == 0)
            gxPEAKSetSignificance(doc, p.centroid, p.significance);
        }
      } else {
        for (int j = firstPeak; j < firstPeak + peaks; ++j) {
          double position = 0;
          void* owner = nullptr;
          if (gxPOGetRoiPeak(doc, j, &position) == 0 &&
              gxPEAKGetRoiHandler(doc, position, &owner) == 0 && !owner)
            gxPEAKRemove(doc, position);
        }
      }
    }
  }
  return Marking::Marked;
}

bool identifyNuclidesOf(void* doc) {
  try {
    return gxNIDdoSearch(doc) == 0;
  } catch (...) {
    return false;
  }
}

bool quantifyOf(void* doc) {
  try {
    return gxDOCQuantify(doc) == 0;
  } catch (...) {
    return false;
  }
}

AnalysisSteps analyseOf(void* doc, bool skipPeakSearch) {
  AnalysisSteps failed;
  if (!skipPeakSearch) {
    const bool searched = searchPeaksOf(doc).searched;
    const int found = searched ? foundPeaksOf(doc) : 0;
    if (!searched)
      failed |= AnalysisStep::PeakSearch;
    else if (markPeaksOf(doc) != Marking::Marked && found > 0)
      failed |= AnalysisStep::PeakMarking;
  }
  int rois = 0;
  if (gxROIGetNoOfRois(doc, &rois) != 0) rois = 0;
  if (!identifyNuclidesOf(doc) && rois > 0) failed |= AnalysisStep::Identification;
  if (!fitAllRoisOf(doc, nullptr) && rois > 0) failed |= AnalysisStep::Fit;
  // Named again by the fit, as the view's full analysis does: the fitted
  // positions, and no peak whose fit failed or that does not stand out.
  if (rois > 0 && !identifyNuclidesOf(doc)) failed |= AnalysisStep::Identification;
  int identified = 0;
  if (gxPEAKGetNumberIdentified(doc, &identified) != 0) identified = 0;
  if (!quantifyOf(doc) && identified > 0) failed |= AnalysisStep::Quantification;
  return failed;
}
