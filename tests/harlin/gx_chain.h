// The analysis chain the program runs on a document, through the gx API
// alone: search, limits and regions with one ROI per region, the fit of every
// ROI, identification against a whole nuclear library and quantification.
// Shared by the real-spectrum tests and the chain benchmark.
#pragma once

#include <cmath>
#include <vector>

#include "CNuclideResults.h"
#include "JNUC.h"
#include "cLibRadiation.h"
#include "gx.h"

namespace gxchain {

struct SearchSettings {
  int method = 4;  // Mariscotti
  int first = 0;
  int last = 0;
  double sensitivity = 4.0;
  int filterWidth = 4;
  double sigmaCoeff = 3.5;
};

// Search, limits and regions; one automatic ROI per region with its peaks.
// Returns the first failing status, else 0.
inline int SearchAndRegions(void* h, const SearchSettings& s) {
  if (int rc = gxPSSetMethod(h, s.method)) return rc;
  if (int rc = gxPSSetRegion(h, s.first, s.last)) return rc;
  if (int rc = gxPSSetSensitivity(h, s.sensitivity)) return rc;
  if (int rc = gxPSSetFiterWidth(h, s.filterWidth)) return rc;
  if (int rc = gxPSdo(h)) return rc;
  if (int rc = gxPMSetMethod(h, 1)) return rc;
  if (int rc = gxPMSetRegion(h, s.first, s.last)) return rc;
  if (int rc = gxPMSetSigmaCoeff(h, s.sigmaCoeff)) return rc;
  if (int rc = gxPODo(h)) return rc;
  int regions = 0;
  if (int rc = gxPOGetNoRois(h, &regions)) return rc;
  for (int i = 0; i < regions; ++i) {
    int left = 0, right = 0, firstPeak = 0, peaks = 0;
    if (int rc = gxPOGetRoiData(h, i, &left, &right, &firstPeak, &peaks)) return rc;
    void* roi = nullptr;
    if (int rc = gxROIAdd(h, left, right, 3, peaks, 1, false, &roi, nullptr)) return rc;
    for (int k = firstPeak; k < firstPeak + peaks; ++k) {
      double position = 0.0;
      if (int rc = gxPOGetRoiPeak(h, k, &position)) return rc;
      gxPEAKAdd(h, {position, 0.0}, peakAutoInRoi, roi);
    }
  }
  return 0;
}

// Fits every ROI with the method and keeps each result with the peak it was
// fitted for. The first channels of the ROIs whose fit failed go to failed.
inline int FitAll(void* h, int method, std::vector<int>* failed = nullptr) {
  int count = 0;
  if (int rc = gxROIGetNoOfRois(h, &count)) return rc;
  std::vector<void*> rois(static_cast<size_t>(count));
  if (count > 0 && gxROIGetHandlersN(h, rois.data(), count, &count) != 0) return -1;
  if (int rc = gxPFSetMethod(h, method)) return rc;
  for (void* roi : rois) {
    int first = 0, last = 0, kind = 0, peaks = 0;
    void* background = nullptr;
    gxROIGetLimits(h, roi, &first, &last);
    gxROIGetBackground(h, roi, &background, &kind);
    std::vector<stDataHolder> positions(64);
    gxROIGetPeaksN(h, roi, positions.data(), 64, &peaks);
    positions.resize(static_cast<size_t>(std::min(peaks, 64)));
    if (positions.empty()) continue;
    gxPFClearPeaks(h);
    gxPFSetFitLimits(h, first, last);
    gxPFSetBackgroundHandler(h, background);
    for (const stDataHolder& p : positions) gxPFAddPeak(h, p.value, true, true);
    if (gxPFFitPeaks(h) != 0) {
      if (failed) failed->push_back(first);
      continue;
    }
    int fitted = 0;
    double chi2 = 0.0;
    gxPFGetPeakFitGenResults(h, &fitted, &chi2);
    for (size_t k = 0; k < positions.size(); ++k) {
      stFitResults r;
      const int i = static_cast<int>(k);
      if (gxPFGetPeakFitResults(h, i, &r.centroid.value, &r.centroid.uncertainty, &r.height.value,
                                &r.height.uncertainty, &r.fwhm.value, &r.fwhm.uncertainty) != 0 ||
          gxPFGetPeakFitArea(h, i, &r.area.value, &r.area.uncertainty) != 0)
        continue;
      gxCALEnGetEnOfChnWithUnc(h, r.centroid.value, r.centroid.uncertainty, &r.energy.value,
                               &r.energy.uncertainty);
      for (int ch = first; ch <= last; ++ch) r.curveChannels.push_back(ch);
      r.curveValues.assign(r.curveChannels.size(), 0.0);
      gxPEAKAddFitResults(h, positions[k].value, r);
    }
    gxROISetFittedChi2(h, roi, chi2);
    gxROISetIsFitted(h, roi, true);
  }
  return 0;
}

// Every line of the nuclear library in the document's library, each marked
// analytical so that it is quantified.
inline int UseWholeLibrary(void* h, CNUC* library) {
  if (int rc = gxNUKsetMainNukeLib(h, library)) return rc;
  // Every line lies within 10 MeV of 0 keV.
  std::vector<int> keys(100000);
  int found = 0;
  double centre = 0.0, halfWidth = 1e4;
  if (int rc = JNUCSearchRAD(library, nullptr, 0, keys.data(), static_cast<int>(keys.size()), &found, 201,
                             &centre, sizeof centre, &halfWidth, sizeof halfWidth))
    return rc;
  keys.resize(static_cast<size_t>(found));
  std::vector<cLibRadiation> lines;
  for (int key : keys) {
    if (gxNUKAddNucLibRadiationRadKey(h, key) != 0) continue;
    cLibRadiation r;
    if (gxNUKGetNucLibRadiationRadKey(h, key, &r) != 0) continue;
    r.bSetIsAnalytical(true);
    lines.push_back(r);
  }
  if (int rc = gxNUKDeleteAllNucLibRadiations(h)) return rc;
  for (cLibRadiation& r : lines)
    if (int rc = gxNUKAddNucLibRadiation(h, &r)) return rc;
  return 0;
}

}  // namespace gxchain
