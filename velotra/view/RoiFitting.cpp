#include "RoiFitting.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "HarlinRecords.h"
#include "gx.h"

namespace {

// A peak whose fit failed or gave no area keeps a record of its position
// alone: it is known to have no area, and takes part in no identification
// and no activity until a fit gives it one. The ROI keeps no fitted mark
// for it.
void markFitFailed(void* doc, void* roi, const std::vector<stDataHolder>& queued,
                   const std::vector<bool>& done) {
  bool fitted = false;
  if (gxROIGetIsFitted(doc, roi, &fitted) != 0) fitted = false;
  for (size_t k = 0; k < queued.size(); ++k) {
    if (k < done.size() && done[k]) continue;
    stDataHolder holder;
    if (!(queued[k].value > 0) || gxPEAKGetCentroid(doc, int(queued[k].value), &holder) != 0 ||
        holder.value != queued[k].value)
      continue;
    stFitResults failed;
    failed.centroid = {queued[k].value, 0.0};
    gxPEAKAddFitResults(doc, queued[k].value, failed);
  }
  gxROISetIsFitted(doc, roi, fitted);
}

}  // namespace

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
  centroids.resize(static_cast<size_t>(std::max(0, std::min(read, peaks))));
  std::vector<bool> done(centroids.size(), false);
  void* background = nullptr;
  int method = 0;
  if (gxROIGetBackground(doc, roi, &background, &method) != 0 || !background) {
    markFitFailed(doc, roi, centroids, done);
    return false;
  }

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
  if (gxPFFitPeaks(doc) != 0) {
    markFitFailed(doc, roi, centroids, done);
    // Only the outcome is kept: a refused fit's chi-square would read as a
    // fit with results.
    bool refused = false;
    if (gxPFGetFitRefused(doc, &refused) != 0) refused = false;
    gxROISetFitRefused(doc, roi, refused);
    return false;
  }
  int fittedPeaks = 0;
  double chi2 = 0;
  if (gxPFGetPeakFitGenResults(doc, &fittedPeaks, &chi2) != 0) fittedPeaks = 0, chi2 = 0;

  // The curves cover the ROI's channels inside the spectrum: its last
  // channel is n - 1, whatever the ROI's limits say. A peak's curve is
  // worked out and read only where it can be other than zero, curve[0]
  // being the ROI's first channel.
  const int begin = std::max(first, 0);
  const int end = std::min(last, int(buffer.size()) - 1);
  const std::unique_ptr<double[]> curve(new double[size_t(std::max(end - begin + 1, 1))]);
  for (int k = 0; k < fittedPeaks && k < int(centroids.size()); ++k) {
    stFitResults r;
    if (gxPFGetPeakFitResults(doc, k, &r.centroid.value, &r.centroid.uncertainty, &r.height.value,
                              &r.height.uncertainty, &r.fwhm.value, &r.fwhm.uncertainty) != 0 ||
        !(r.centroid.value > 0) || !(r.height.value > 0) || !(r.fwhm.value > 0))
      continue;
    if (gxPFGetPeakFitArea(doc, k, &r.area.value, &r.area.uncertainty) != 0 ||
        !(r.area.value > 0) || !(r.area.uncertainty > 0))
      continue;
    int from = 0, to = -1;
    if (gxPFGetPeakFitDataRange(doc, k, begin, end, curve.get(), &from, &to) != 0) continue;
    // The peak the fit queued as number k: the document addresses peaks by
    // their channel, so the results go to it only while the peak found at
    // that channel is still the one queued (a neighbour moved by its own fit
    // would otherwise take them).
    const double queued = centroids[size_t(k)].value;
    stDataHolder holder;
    if (gxPEAKGetCentroid(doc, int(queued), &holder) != 0 || holder.value != queued) continue;
    int kept = 0;
    for (int i = from; i <= to; ++i) kept += curve[size_t(i - begin)] > 1e-10;
    r.curveChannels.reserve(size_t(kept));
    r.curveValues.reserve(size_t(kept));
    for (int i = from; i <= to; ++i) {
      const double v = curve[size_t(i - begin)];
      if (v > 1e-10) {
        buffer[size_t(i)] += v;
        r.curveChannels.push_back(i);
        r.curveValues.push_back(v);
      }
    }
    if (gxCALEnGetEnOfChnWithUnc(doc, r.centroid.value, r.centroid.uncertainty, &r.energy.value,
                                 &r.energy.uncertainty) != 0)
      r.energy = stDataHolder();
    r.areaUncorrected = r.area;
    r.continuum = {continuum, continuumUnc};
    gxPEAKAddFitResults(doc, queued, std::move(r));
    done[size_t(k)] = true;
  }
  markFitFailed(doc, roi, centroids, done);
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

FitSummary summariseFit(void* doc) {
  FitSummary s;
  int n = 0;
  if (!doc || gxPEAKGetNumber(doc, &n) != 0 || n <= 0) return s;
  std::vector<stDataHolder> centroids(static_cast<size_t>(n));
  if (gxPEAKGetCentroidsN(doc, centroids.data(), n, &n) != 0) return s;
  centroids.resize(size_t(std::max(0, std::min(n, int(centroids.size())))));
  int regionFirst = 0, regionLast = 0;
  const bool region = gxPMGetRegion(doc, &regionFirst, &regionLast) == 0;

  struct Peak {
    void* roi = nullptr;
    bool fitted = false;
    // Given up by a fit of its ROI that fitted others, none with it having
    // converged.
    bool unconverged = false;
  };
  std::vector<Peak> peaks;
  // Whether the fit of the ROI converged: any of its peaks has results, or
  // the check refused the whole fit.
  std::map<void*, bool> roiConverged;
  for (const stDataHolder& c : centroids) {
    Peak p;
    stFitResults fit;
    p.fitted = gxPEAKGetFitResults(doc, c.value, &fit) == 0 && fit.hasArea();
    if (gxPEAKGetRoiHandler(doc, c.value, &p.roi) != 0) p.roi = nullptr;
    if (!p.fitted && gxPEAKGetFitUnconverged(doc, c.value, &p.unconverged) != 0)
      p.unconverged = false;
    if (p.roi) {
      const auto known = roiConverged.find(p.roi);
      if (known == roiConverged.end()) {
        bool refused = false;
        if (gxROIGetFitRefused(doc, p.roi, &refused) != 0) refused = false;
        roiConverged[p.roi] = refused || p.fitted;
      } else {
        known->second = known->second || p.fitted;
      }
    }
    peaks.push_back(p);
  }
  // The reasons follow the order in which the fit of a ROI gives up.
  for (const Peak& p : peaks) {
    ++s.peaks;
    if (p.fitted) {
      ++s.fitted;
      continue;
    }
    if (!p.roi) {
      ++s.withoutRoi;
      continue;
    }
    int first = 0, last = 0;
    if (gxROIGetLimits(doc, p.roi, &first, &last) != 0) first = last = 0;
    void* background = nullptr;
    int method = 0;
    if (!region || first < regionFirst || first > regionLast || last < regionFirst ||
        last > regionLast)
      ++s.outsideRegion;
    else if (gxROIGetBackground(doc, p.roi, &background, &method) != 0 || !background)
      ++s.noContinuum;
    else if (p.unconverged || !roiConverged[p.roi])
      ++s.noResult;
    else
      ++s.rejected;
  }
  return s;
}

QString fitSummaryText(const FitSummary& s) {
  const auto tr = [](const char* text, int n = -1) {
    return QCoreApplication::translate("RoiFitting", text, nullptr, n);
  };
  QString text = tr("%1 of %2 peaks fitted").arg(s.fitted).arg(s.peaks);
  if (s.notFitted() <= 0) return text;
  QStringList why;
  const auto reason = [&](int count, const char* words) {
    if (count > 0) why << tr(words, count).arg(count);
  };
  reason(s.outsideRegion, "%1 in a ROI outside the working region");
  reason(s.noContinuum, "%1 in a ROI without a continuum");
  reason(s.noResult, "%1 whose ROI fit did not converge");
  reason(s.rejected, "%1 whose fitted height, position or width was not usable");
  reason(s.withoutRoi, "%1 in no ROI");
  return text + QStringLiteral("; ") + tr("not fitted:") + QLatin1Char(' ') +
         why.join(QStringLiteral(", "));
}
