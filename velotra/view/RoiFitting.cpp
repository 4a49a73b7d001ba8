#include "RoiFitting.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "HarlinRecords.h"
#include "VelotraThreads.h"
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

// What the fit of a ROI reads from the document before its fit, and how
// far it gets.
enum class RoiStage { Outside, NoPeaks, NoContinuum, Fit };
struct RoiInput {
  RoiStage stage = RoiStage::Outside;
  std::vector<stDataHolder> centroids;
  stPFRequest request;
};

// Reads the ROI as its fit does; `clear` clears its fit results first, as
// the fit does before it reads its peaks (nothing read here depends on
// them). The curves are read over the ROI's channels inside the spectrum:
// its last channel is channels - 1, whatever the ROI's limits say.
RoiInput readRoi(void* doc, void* roi, int channels, bool clear) {
  RoiInput in;
  int regionFirst = 0, regionLast = 0;
  if (gxPMGetRegion(doc, &regionFirst, &regionLast) != 0) return in;
  int first = 0, last = 0;
  if (gxROIGetLimits(doc, roi, &first, &last) != 0) first = last = 0;
  if (first < regionFirst || first > regionLast || last < regionFirst || last > regionLast)
    return in;
  in.stage = RoiStage::NoPeaks;
  if (clear) gxROIClearFitResults(doc, roi);
  int peaks = 0;
  gxROIGetType(doc, roi, &peaks);
  if (peaks <= 0) return in;
  std::vector<stDataHolder>& centroids = in.centroids;
  centroids.resize(static_cast<size_t>(peaks));
  int read = 0;
  gxROIGetPeaksN(doc, roi, centroids.data(), peaks, &read);
  centroids.resize(static_cast<size_t>(std::max(0, std::min(read, peaks))));
  in.stage = RoiStage::NoContinuum;
  void* background = nullptr;
  int method = 0;
  if (gxROIGetBackground(doc, roi, &background, &method) != 0 || !background) return in;
  in.stage = RoiStage::Fit;
  stPFRequest& r = in.request;
  for (const stDataHolder& c : centroids) {
    bool freeCentroid = true, freeFwhm = true;
    if (gxPEAKGetFitPosition(doc, c.value, &freeCentroid) != 0) freeCentroid = true;
    if (gxPEAKGetFitFwhm(doc, c.value, &freeFwhm) != 0) freeFwhm = true;
    r.positions.push_back(c.value);
    r.fitCentroid.push_back(freeCentroid);
    r.fitFwhm.push_back(freeFwhm);
  }
  r.background = background;
  r.first = first;
  r.last = last;
  r.curveFirst = std::max(first, 0);
  r.curveLast = std::min(last, channels - 1);
  return in;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameRequest(const stPFRequest& a, const stPFRequest& b) {
  return a.background == b.background && a.first == b.first && a.last == b.last &&
         a.curveFirst == b.curveFirst && a.curveLast == b.curveLast &&
         a.fitCentroid == b.fitCentroid && a.fitFwhm == b.fitFwhm &&
         std::equal(a.positions.begin(), a.positions.end(), b.positions.begin(), b.positions.end(),
                    sameBits);
}

// Takes a ROI's read and fit into the document; true when the fit ran.
bool applyRoi(void* doc, void* roi, const RoiInput& in, const stPFOutcome* fit,
              std::vector<double>& buffer) {
  const std::vector<stDataHolder>& centroids = in.centroids;
  std::vector<bool> done(centroids.size(), false);
  if (in.stage == RoiStage::NoContinuum) markFitFailed(doc, roi, centroids, done);
  if (in.stage != RoiStage::Fit) return false;
  for (double position : fit->unconverged) gxPEAKSetFitUnconverged(doc, position);
  if (!fit->fitted) {
    markFitFailed(doc, roi, centroids, done);
    // Only the outcome is kept: a refused fit's chi-square would read as a
    // fit with results.
    gxROISetFitRefused(doc, roi, fit->refused);
    return false;
  }
  for (size_t k = 0; k < fit->results.size() && k < centroids.size(); ++k) {
    const stPFPeakOutcome& p = fit->results[k];
    if (!p.usable) continue;
    // The peak the fit queued as number k: the document addresses peaks by
    // their channel, so the results go to it only while the peak found at
    // that channel is still the one queued (a neighbour moved by its own fit
    // would otherwise take them).
    const double queued = centroids[k].value;
    stDataHolder holder;
    if (gxPEAKGetCentroid(doc, int(queued), &holder) != 0 || holder.value != queued) continue;
    // A peak's curve is kept only where it is other than zero, curve[0]
    // being channel p.from.
    stFitResults r = p.results;
    int kept = 0;
    for (double v : p.curve) kept += v > 1e-10;
    r.curveChannels.reserve(size_t(kept));
    r.curveValues.reserve(size_t(kept));
    for (int i = p.from; i <= p.to; ++i) {
      const double v = p.curve[size_t(i - p.from)];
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
    r.continuum = fit->continuum;
    gxPEAKAddFitResults(doc, queued, std::move(r));
    done[k] = true;
  }
  markFitFailed(doc, roi, centroids, done);
  gxROISetFittedChi2(doc, roi, fit->chi2);
  return true;
}

// Fits on the document's own analysis, as the ROI's fit always did.
stPFOutcome fitOnDocument(void* doc, const stPFRequest& request) {
  stPFOutcome fit;
  if (gxPFFitRoi(doc, nullptr, request, &fit) != 0) fit = stPFOutcome();
  return fit;
}

// The threads for the fits of this many ROIs: none besides the calling
// one for one or two, else at most four, and no more than the cores the
// process may run on. The fits of a germanium spectrum's ROIs took 2.4
// times less time on four than on one, and no less on eight, for more
// processor time.
int threadsFor(int fits, int asked) {
  if (fits <= 2) return 1;
  int most = asked;
  if (most <= 0) most = std::min(velotra::usableCores(), 4);
  return std::max(1, std::min(most, fits));
}

// The fitters of the threads, made from the document's analysis before any
// fit runs and freed after the last.
struct Fitters {
  explicit Fitters(void* d) : doc(d) {}
  ~Fitters() {
    for (void* f : all) gxPFDeleteFitter(doc, f);
  }
  Fitters(const Fitters&) = delete;
  Fitters& operator=(const Fitters&) = delete;
  void* doc;
  std::vector<void*> all;
};

// Fits every ROI that gets as far as its fit at the same time, then takes
// them into the document one after the other, each as its own fit would.
// The last of them is fitted on the document's own analysis, which is left
// as the one-thread run leaves it; a ROI that reads otherwise when its turn
// comes than it did before the fits (none should) is fitted again then.
void fitRoisAtOnce(void* doc, const std::vector<void*>& rois, int threads,
                   std::vector<double>& buffer, RoiFitCount* c) {
  const int channels = int(buffer.size());
  std::vector<RoiInput> ahead;
  ahead.reserve(rois.size());
  std::vector<size_t> jobs;
  for (size_t i = 0; i < rois.size(); ++i) {
    ahead.push_back(readRoi(doc, rois[i], channels, false));
    if (ahead.back().stage == RoiStage::Fit) jobs.push_back(i);
  }
  std::vector<stPFOutcome> fits(rois.size());
  std::vector<char> fitted(rois.size(), 0);
  long docHolds = -1;  // the ROI whose fit the document's analysis holds
  if (!jobs.empty()) {
    const size_t own = jobs.back();
    jobs.pop_back();
    // The longest first, so that none of them is left to the end alone.
    std::stable_sort(jobs.begin(), jobs.end(), [&](size_t a, size_t b) {
      return ahead[a].request.positions.size() > ahead[b].request.positions.size();
    });
    Fitters fitters(doc);
    for (int t = 0; t < threads; ++t) {
      void* f = nullptr;
      if (gxPFNewFitter(doc, &f) != 0 || !f) break;
      fitters.all.push_back(f);
    }
    std::atomic<size_t> next{0};
    const auto work = [&](size_t t) {
      try {
        for (size_t j = next.fetch_add(1); j < jobs.size(); j = next.fetch_add(1)) {
          const size_t i = jobs[j];
          if (gxPFFitRoi(doc, fitters.all[t], ahead[i].request, &fits[i]) != 0)
            fits[i] = stPFOutcome();
          fitted[i] = 1;
        }
      } catch (...) {
        // The fits left undone are fitted when taken in.
      }
    };
    const auto mine = [&] {
      fits[own] = fitOnDocument(doc, ahead[own].request);
      fitted[own] = 1;
      docHolds = long(own);
      if (!fitters.all.empty()) work(0);
    };
    velotra::runParts(int(std::max<size_t>(fitters.all.size(), 1)), [&](int t) {
      if (t == 0)
        mine();
      else
        work(size_t(t));
    });
    // Without a fitter, the calling thread fits what is left on the document.
    for (size_t j = next.load(); j < jobs.size(); ++j) {
      fits[jobs[j]] = fitOnDocument(doc, ahead[jobs[j]].request);
      docHolds = long(jobs[j]);
      fitted[jobs[j]] = 1;
    }
  }
  long lastFit = -1;
  stPFRequest lastRequest;
  for (size_t i = 0; i < rois.size(); ++i) {
    const RoiInput now = readRoi(doc, rois[i], channels, true);
    if (now.stage == RoiStage::Fit) {
      lastFit = long(i);
      lastRequest = now.request;
      if (!fitted[i] || ahead[i].stage != RoiStage::Fit ||
          !sameRequest(now.request, ahead[i].request)) {
        fits[i] = fitOnDocument(doc, now.request);
        docHolds = long(i);
      }
    }
    if (applyRoi(doc, rois[i], now, &fits[i], buffer)) ++c->fitted;
  }
  if (lastFit >= 0 && docHolds != lastFit) fitOnDocument(doc, lastRequest);
}

}  // namespace

bool fitRoiOf(void* doc, void* roi, std::vector<double>& buffer) {
  const RoiInput in = readRoi(doc, roi, int(buffer.size()), true);
  stPFOutcome fit;
  if (in.stage == RoiStage::Fit) fit = fitOnDocument(doc, in.request);
  return applyRoi(doc, roi, in, &fit, buffer);
}

bool fitAllRoisOf(void* doc, RoiFitCount* count, int threads) {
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
  bool independent = false;
  if (gxPFGetFitsIndependent(doc, &independent) != 0) independent = false;
  const int workers = independent ? threadsFor(c.rois, threads) : 1;
  if (workers > 1) {
    fitRoisAtOnce(doc, rois, workers, buffer, &c);
  } else {
    for (void* roi : rois)
      if (fitRoiOf(doc, roi, buffer)) ++c.fitted;
  }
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
