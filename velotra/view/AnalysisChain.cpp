#include "AnalysisChain.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "HarlinRecords.h"
#include "RoiFitting.h"
#include "StartWidths.h"
#include "gx.h"

namespace {
struct FoundPeak {
  double centroid = 0, uncertainty = 0, significance = 0;
};

constexpr double kFwhmPerSigma = 2.35482004503;

// The counts smoothed over three channels, for judging levels only.
struct Smoothed {
  const std::vector<double>& counts;
  double at(int k) const { return counts[size_t(std::clamp(k, 0, int(counts.size()) - 1))]; }
  double operator()(int k) const { return 0.25 * (at(k - 1) + 2.0 * at(k) + at(k + 1)); }
  double mean(int k0, int k1) const {
    double sum = 0.0;
    for (int k = k0; k <= k1; ++k) sum += at(k);
    return sum / (k1 - k0 + 1);
  }
};

// What the peaks at p and q, by their FWHM, leave in channels k0..k1
// between them at most, on the counts' level there; 0 once any of them
// exceeds less than half a standard deviation of a count on `level` and
// no more than their limits of nSigma standard deviations leave at a
// region's edge. -1 where a FWHM is not known.
double tailsAbove(const Smoothed& s, int k0, int k1, double p, double q, double level,
                  const std::function<double(double)>& fwhmAt, double nSigma) {
  const double fp = fwhmAt ? fwhmAt(p) : 0.0, fq = fwhmAt ? fwhmAt(q) : 0.0;
  if (!(fp > 0) || !(fq > 0)) return -1.0;
  const auto height = [&](double x) {
    const int c = int(std::lround(x));
    return std::max(0.0, std::max({s.at(c - 1), s.at(c), s.at(c + 1)}) - level);
  };
  const double hp = height(p), hq = height(q);
  const double sp = fp / kFwhmPerSigma, sq = fq / kFwhmPerSigma;
  const double allowed = std::max(0.5 * std::sqrt(std::max(level, 1.0)),
                                  std::exp(-0.5 * nSigma * nSigma) * std::max(hp, hq));
  double worst = 0.0;
  for (int k = k0; k <= k1; ++k) {
    const double tail = (k > p ? hp * std::exp(-0.5 * std::pow((k - p) / sp, 2)) : hp) +
                        (k < q ? hq * std::exp(-0.5 * std::pow((k - q) / sq, 2)) : hq);
    worst = std::max(worst, tail - allowed);
  }
  return worst;
}

// The mean count of k0..k1 lies on `level` (3 standard deviations of a
// count on it leave a window of the continuum above it once in a thousand).
bool onLevel(const Smoothed& s, int k0, int k1, double level) {
  return s.mean(k0, k1) <= level + 3.0 * std::sqrt(std::max(level, 1.0));
}

}  // namespace

std::vector<PeakRegion> regionsFollowingTheSpectrum(const std::vector<double>& counts,
                                                    const std::vector<PeakRegion>& proposed,
                                                    const std::vector<double>& positions,
                                                    const std::function<double(double)>& fwhmAt,
                                                    int averaged, double nSigma) {
  const int n = int(counts.size());
  const int h = std::max(averaged, 1);
  const Smoothed s{counts};
  const auto position = [&](int j) { return positions[size_t(j)]; };
  const auto valid = [&](const PeakRegion& g) {
    return g.peaks > 0 && g.firstPeak >= 0 && g.firstPeak + g.peaks <= int(positions.size()) &&
           g.first >= 0 && g.last < n && g.first < g.last;
  };

  // Neighbours that nearly touch, where an end window of one lies on the
  // flank of the other's peak or on something between them the search did
  // not take: the counts there stand above the lowest between their peaks,
  // or the peaks leave more than the continuum's scatter there.
  std::vector<PeakRegion> joined;
  for (const PeakRegion& g : proposed) {
    if (!valid(g)) continue;
    if (!joined.empty()) {
      PeakRegion& a = joined.back();
      const double p = position(a.firstPeak + a.peaks - 1), q = position(g.firstPeak);
      const double fwhm = fwhmAt ? fwhmAt(0.5 * (a.last + g.first)) : 0.0;
      if (fwhm > 0 && q > p + 2 && g.first - a.last <= std::max(double(h), 2.0 * fwhm)) {
        // The lowest count between their peaks, sought only for neighbours
        // this close: between all others it is the whole spectrum's walk.
        int low = int(std::floor(p)) + 1;
        for (int k = low + 1; k < q; ++k)
          if (s(k) < s(low)) low = k;
        const auto dirty = [&](int k0, int k1) {
          const double t = tailsAbove(s, k0, k1, p, q, s(low), fwhmAt, nSigma);
          return !onLevel(s, k0, k1, s(low)) || t > 0.0;
        };
        if (dirty(a.last + 1, std::min(a.last + h, n - 1)) ||
            dirty(std::max(g.first - h, 0), g.first - 1)) {
          a.last = std::max(a.last, g.last);
          a.peaks = g.firstPeak + g.peaks - a.firstPeak;
          continue;
        }
      }
    }
    joined.push_back(g);
  }

  // Then each region split in the valleys between its peaks that come down
  // to its continuum (the line between the mean counts of its end windows)
  // and that its peaks leave no more in than the continuum's scatter.
  std::vector<PeakRegion> out;
  for (const PeakRegion& g : joined) {
    const double left = s.mean(std::max(g.first - h, 0), std::max(g.first - 1, 0));
    const double right = s.mean(std::min(g.last + 1, n - 1), std::min(g.last + h, n - 1));
    const auto continuum = [&](int k) {
      return left + (right - left) * (k - g.first) / double(g.last - g.first);
    };
    PeakRegion current{g.first, g.last, g.firstPeak, 1};
    for (int j = g.firstPeak + 1; j < g.firstPeak + g.peaks; ++j) {
      const double p = position(j - 1), q = position(j);
      int v = int(std::floor(p)) + 1;
      for (int k = v + 1; k < q; ++k)
        if (s(k) < s(v)) v = k;
      const bool split = q > p + 2 && v - h > current.first && v + h < g.last &&
                         onLevel(s, v - h, v + h, continuum(v)) &&
                         tailsAbove(s, v - h, v + h, p, q, continuum(v), fwhmAt, nSigma) == 0.0;
      if (split) {
        current.last = v;
        out.push_back(current);
        current = {v, g.last, j, 1};
      } else {
        ++current.peaks;
      }
    }
    out.push_back(current);
  }
  return out;
}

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

namespace {

std::vector<FoundPeak> foundPeaksListed(void* doc) {
  std::vector<FoundPeak> out;
  const int found = foundPeaksOf(doc);
  for (int i = 0; i < found; ++i) {
    FoundPeak p;
    gxPSGetPCentroid(doc, i, &p.centroid, &p.uncertainty);
    gxPSGetPSignificancy(doc, i, &p.significance);
    out.push_back(p);
  }
  return out;
}

// Marks the peaks found (in order of channel) within the region from
// first to last, the calibrations given to the analysis: their ROIs, the
// auto ROIs there were replaced.
Marking markFoundPeaks(void* doc, std::vector<FoundPeak> listed,
                       const std::function<bool(int found)>& keepFirst, int first, int last) {
  int averaging = 0;
  gxBKGGetBackNoAveChannels(doc, &averaging);
  if (listed.empty()) return Marking::NoPeaks;
  if (int(listed.size()) >= kMaxMarkedPeaks) {
    if (keepFirst && !keepFirst(int(listed.size()))) return Marking::Declined;
    listed.resize(size_t(kMaxMarkedPeaks));
  }

  gxROIDeleteAllAutoRois(doc);
  int left = 0;
  if (gxROIGetNoOfRois(doc, &left) != 0 || left <= 0) gxDOCSetFitIsDone(doc, false);
  gxPOClearManualPeaks(doc);

  std::vector<FoundPeak> accepted;
  for (const FoundPeak& p : listed) {
    if (p.centroid > 0 && p.centroid <= last && p.centroid >= first &&
        gxROIIsPeakInside(doc, p.centroid) != 0) {
      accepted.push_back(p);
      gxPOAddManualPeak(doc, p.centroid);
    }
  }

  int proposed = 0, backgroundType = 0, multipletMethod = 0, singletMethod = 0;
  int sum = gxPODo(doc);
  sum += gxPOGetNoRois(doc, &proposed);
  sum += gxBKGGetBackgroundType(doc, &backgroundType);
  sum += gxBKGGetBackMethodMultiplet(doc, &multipletMethod);
  sum += gxBKGGetBackMethodSinglet(doc, &singletMethod);
  if (sum != 0) return Marking::GroupingFailed;

  // With the full-spectrum continuum the peaks need no ROI of their own.
  if (backgroundType == 0) {
    std::vector<PeakRegion> regions;
    int peakCount = 0;
    for (int r = 0; r < proposed; ++r) {
      PeakRegion g;
      if (gxPOGetRoiData(doc, r, &g.first, &g.last, &g.firstPeak, &g.peaks) != 0 ||
          g.first >= g.last)
        continue;
      regions.push_back(g);
      peakCount = std::max(peakCount, g.firstPeak + g.peaks);
    }
    std::vector<double> positions(size_t(std::max(peakCount, 0)), 0.0);
    for (int j = 0; j < peakCount; ++j) gxPOGetRoiPeak(doc, j, &positions[size_t(j)]);
    std::vector<uint32_t> raw;
    double nSigma = 0.0;
    if (gxSPCGetSpectrum(doc, &raw) == 0 && !raw.empty() && gxPMGetSigmaCoeff(doc, &nSigma) == 0) {
      const std::vector<double> counts(raw.begin(), raw.end());
      const auto fwhmAt = [doc](double x) {
        double w = 0, unc = 0;
        return gxCALFwhmGetFwhmValue(doc, x, 0.0, &w, &unc) == 0 ? w : 0.0;
      };
      regions = regionsFollowingTheSpectrum(counts, regions, positions, fwhmAt, averaging, nSigma);
    }
    int method = -1;
    for (const PeakRegion& g : regions) {
      if (g.peaks == 1)
        method = singletMethod;
      else if (g.peaks > 1)
        method = multipletMethod;
      void* roi = nullptr;
      bool merged = false;
      if (gxROIAdd(doc, g.first, g.last, averaging, g.peaks, method, false, &roi, &merged) == 0) {
        for (int j = g.firstPeak; j < g.firstPeak + g.peaks; ++j) {
          if (j < 0 || j >= int(accepted.size())) continue;
          const FoundPeak& p = accepted[size_t(j)];
          if (gxPEAKAdd(doc, stDataHolder{p.centroid, p.uncertainty}, peakType(5), roi) == 0)
            gxPEAKSetSignificance(doc, p.centroid, p.significance);
        }
      } else {
        for (int j = g.firstPeak; j < g.firstPeak + g.peaks; ++j) {
          void* owner = nullptr;
          if (j >= 0 && j < int(positions.size()) &&
              gxPEAKGetRoiHandler(doc, positions[size_t(j)], &owner) == 0 && !owner)
            gxPEAKRemove(doc, positions[size_t(j)]);
        }
      }
    }
  }
  return Marking::Marked;
}

}  // namespace

Marking markPeaksOf(void* doc, const std::function<bool(int found)>& keepFirst) {
  if (giveCalibrationsToAnalysisOf(doc) != 0) return Marking::Unready;
  int first = 0, last = 0;
  if (gxPMGetRegion(doc, &first, &last) != 0) return Marking::Unready;
  const std::vector<FoundPeak> found = foundPeaksListed(doc);
  gxPSclear(doc);
  return markFoundPeaks(doc, found, keepFirst, first, last);
}

bool identifyNuclidesOf(void* doc) {
  try {
    return gxNIDdoSearch(doc) == 0;
  } catch (...) {
    return false;
  }
}

namespace {
// A search's threshold holds for a peak anywhere among a spectrum's
// channels; at one place the library gives, a peak needs only the
// significance the names ask of an amplitude.
constexpr double kSensitivityAtALine = 3.0;
}  // namespace

bool searchAgainAtSeriesLines(void* doc) {
  std::vector<double> places;
  if (gxNIDgetSeriesPlaces(doc, &places) != 0 || places.empty()) return false;
  double sensitivity = 0;
  if (gxPSGetSensitivity(doc, &sensitivity) != 0 || !(sensitivity > kSensitivityAtALine))
    return false;
  // The peaks marked so far, each where the search found it and with the
  // significance it gave it.
  int count = 0;
  if (gxPEAKGetNumber(doc, &count) != 0 || count <= 0) return false;
  std::vector<stDataHolder> centroids(static_cast<size_t>(count));
  if (gxPEAKGetCentroidsN(doc, centroids.data(), count, &count) != 0) return false;
  centroids.resize(size_t(std::clamp(count, 0, int(centroids.size()))));
  std::vector<FoundPeak> marked;
  for (const stDataHolder& c : centroids) {
    peakType type = peakNone;
    if (gxPEAKGetType(doc, c.value, &type) != 0 || type != peakSearch) continue;
    stDataHolder at;
    if (gxPEAKGetSearchPosition(doc, c.value, &at) != 0 || !(at.value > 0)) continue;
    FoundPeak p{at.value, at.uncertainty, 0.0};
    gxPEAKGetSignificance(doc, c.value, &p.significance);
    marked.push_back(p);
  }
  int first = 0, last = 0;
  if (giveCalibrationsToAnalysisOf(doc) != 0 || gxPMGetRegion(doc, &first, &last) != 0) return false;
  gxPSSetSensitivity(doc, kSensitivityAtALine);
  const bool searched = gxPSdo(doc) == 0;
  gxPSSetSensitivity(doc, sensitivity);
  const std::vector<FoundPeak> found = searched ? foundPeaksListed(doc) : std::vector<FoundPeak>();
  gxPSclear(doc);
  // At each place, the peak closest to the line within a FWHM of it (the
  // search puts a faint peak at its highest channel in the filter's
  // block, a FWHM wide), where none stands already; one the search took
  // at its own threshold is marked or was left out by the marking.
  std::vector<FoundPeak> added;
  for (double place : places) {
    double fwhm = 0, unc = 0;
    if (gxCALFwhmGetFwhmValue(doc, place, 0.0, &fwhm, &unc) != 0 || !(fwhm > 0)) continue;
    const FoundPeak* best = nullptr;
    for (const FoundPeak& p : found)
      if (p.significance < sensitivity && std::fabs(p.centroid - place) <= fwhm &&
          (!best || std::fabs(p.centroid - place) < std::fabs(best->centroid - place)))
        best = &p;
    if (!best) continue;
    const auto near = [&](double x) { return std::fabs(x - best->centroid) <= 0.5 * fwhm; };
    if (std::none_of(centroids.begin(), centroids.end(),
                     [&](const stDataHolder& q) { return near(q.value); }) &&
        std::none_of(added.begin(), added.end(),
                     [&](const FoundPeak& q) { return near(q.centroid); }))
      added.push_back(*best);
  }
  if (added.empty()) return false;
  std::vector<FoundPeak> all = marked;
  all.insert(all.end(), added.begin(), added.end());
  std::sort(all.begin(), all.end(),
            [](const FoundPeak& a, const FoundPeak& b) { return a.centroid < b.centroid; });
  // The peaks are the document's again whatever the marking and the fit
  // make of them: the names are to follow.
  markFoundPeaks(doc, all, nullptr, first, last);
  // Its few counts cannot tell a width: the line's is the detector's.
  for (const FoundPeak& p : added) gxPEAKSetFitFwhm(doc, p.centroid, false);
  fitAllRoisOf(doc, nullptr);
  return true;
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
  if (rois > 0 && searchAgainAtSeriesLines(doc) && !identifyNuclidesOf(doc))
    failed |= AnalysisStep::Identification;
  int identified = 0;
  if (gxPEAKGetNumberIdentified(doc, &identified) != 0) identified = 0;
  if (!quantifyOf(doc) && identified > 0) failed |= AnalysisStep::Quantification;
  return failed;
}
