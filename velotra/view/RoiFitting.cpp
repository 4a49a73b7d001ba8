#include "RoiFitting.h"

#include <algorithm>

#include "HarlinRecords.h"
#include "gx.h"

bool fitRoiOf(void* doc, void* roi, std::vector<double>& buffer) {
  int regionFirst = 0, regionLast = 0;
  if (gxPMGetRegion(doc, &regionFirst, &regionLast) != 0) return false;
  int first = 0, last = 0;
  if (gxROIGetLimits(doc, roi, &first, &last) != 0) first = last = 0;
  if (first < regionFirst || first > regionLast || last < regionFirst || last > regionLast) return false;
  gxROIClearFitResults(doc, roi);
  int peaks = 0;
  gxROIGetType(doc, roi, &peaks);
  if (peaks <= 0) return false;
  std::vector<stDataHolder> centroids(static_cast<size_t>(peaks));
  int read = 0;
  gxROIGetPeaksN(doc, roi, centroids.data(), peaks, &read);
  void* background = nullptr;
  int method = 0;
  if (gxROIGetBackground(doc, roi, &background, &method) != 0 || !background) return false;

  gxPFClearPeaks(doc);
  for (const stDataHolder& c : centroids) {
    bool freeCentroid = true, freeFwhm = true;
    if (gxPEAKGetFitPosition(doc, c.value, &freeCentroid) != 0) freeCentroid = true;
    if (gxPEAKGetFitFwhm(doc, c.value, &freeFwhm) != 0) freeFwhm = true;
    gxPFAddPeak(doc, c.value, freeCentroid, freeFwhm);
  }
  gxPFSetBackgroundHandler(doc, background);
  gxPFSetFitLimits(doc, first, last);
  double continuum = 0, continuumUnc = 0;
  if (gxBKGetBackgroundTotal(doc, background, &continuum, &continuumUnc) != 0) continuum = continuumUnc = 0;
  if (gxPFFitPeaks(doc) != 0) return false;
  int fittedPeaks = 0;
  double chi2 = 0;
  if (gxPFGetPeakFitGenResults(doc, &fittedPeaks, &chi2) != 0) fittedPeaks = 0, chi2 = 0;

  // The curves cover the ROI's channels inside the spectrum: its last
  // channel is n - 1, whatever the ROI's limits say.
  const int end = std::min(last, int(buffer.size()) - 1);
  std::vector<double> curve(buffer.size());
  for (int k = 0; k < fittedPeaks && k < peaks; ++k) {
    stFitResults r;
    if (gxPFGetPeakFitResults(doc, k, &r.centroid.value, &r.centroid.uncertainty, &r.height.value,
                              &r.height.uncertainty, &r.fwhm.value, &r.fwhm.uncertainty) != 0 ||
        !(r.centroid.value > 0) || !(r.height.value > 0) || !(r.fwhm.value > 0))
      continue;
    std::fill(curve.begin(), curve.end(), 0.0);
    int written = 0;
    if (gxPFGetPeakFitData(doc, k, curve.data(), int(curve.size()), &written) != 0) continue;
    if (gxPFGetPeakFitArea(doc, k, &r.area.value, &r.area.uncertainty) != 0) continue;
    // The peak the fit queued as number k: the document addresses peaks by
    // their channel, so the results go to it only while the peak found at
    // that channel is still the one queued (a neighbour moved by its own fit
    // would otherwise take them).
    const double queued = centroids[size_t(k)].value;
    stDataHolder holder;
    if (gxPEAKGetCentroid(doc, int(queued), &holder) != 0 || holder.value != queued) continue;
    for (int i = std::max(first, 0); i <= end; ++i)
      if (curve[size_t(i)] > 1e-10) {
        buffer[size_t(i)] += curve[size_t(i)];
        r.curveChannels.push_back(i);
        r.curveValues.push_back(curve[size_t(i)]);
      }
    if (gxCALEnGetEnOfChnWithUnc(doc, r.centroid.value, r.centroid.uncertainty, &r.energy.value,
                                 &r.energy.uncertainty) != 0)
      r.energy = stDataHolder();
    r.areaUncorrected = r.area;
    r.continuum = {continuum, continuumUnc};
    gxPEAKAddFitResults(doc, queued, r);
  }
  gxROISetFittedChi2(doc, roi, chi2);
  return true;
}

bool fitAllRoisOf(void* doc, RoiFitCount* count) {
  int channels = 0;
  if (gxSPCGetNoChannels(doc, &channels) != 0 || channels <= 0) return false;
  std::vector<double> buffer(static_cast<size_t>(channels), 0.0);
  int n = 0;
  if (gxROIGetNoOfRois(doc, &n) != 0 || n <= 0) return false;
  std::vector<void*> rois(static_cast<size_t>(n), nullptr);
  int got = 0;
  if (gxROIGetHandlersN(doc, rois.data(), n, &got) != 0 || got <= 0) return false;
  rois.resize(size_t(std::min(got, n)));
  RoiFitCount c;
  c.rois = int(rois.size());
  for (void* roi : rois)
    if (fitRoiOf(doc, roi, buffer)) ++c.fitted;
  gxPFCalculateReferenceCorrection(doc);
  gxDOCAddFitSpct(doc, buffer);
  gxDOCSetFitIsDone(doc, true);
  if (count) *count = c;
  return true;
}
