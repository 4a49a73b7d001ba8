#include "StartWidths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gx.h"

namespace {

// Counts smoothed over three channels, for finding the valleys only: the
// widths are read on the counts themselves.
double smoothed(const std::vector<double>& c, int k) {
  const int n = int(c.size());
  const auto at = [&](int i) { return c[size_t(std::clamp(i, 0, n - 1))]; };
  return 0.25 * (at(k - 1) + 2.0 * at(k) + at(k + 1));
}

// The valley beside the top at m, walking in direction step: the lowest
// point before the counts rise clearly again (the next peak) or stay flat
// for as long as the flank was (the continuum).
int valley(const std::vector<double>& c, int m, int step, int reach) {
  const int n = int(c.size());
  int best = m;
  double low = smoothed(c, m);
  for (int k = m + step; k >= 0 && k < n && std::abs(k - m) <= reach; k += step) {
    const double s = smoothed(c, k);
    if (s < low) {
      low = s;
      best = k;
      continue;
    }
    if (s > low + 3.0 * std::sqrt(std::max(low, 1.0))) break;
    if (std::abs(k - best) > std::max(4, std::abs(best - m))) break;
  }
  return best;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

struct Point {
  double x, w;
  double area = 0;  // net, in counts: height times width
};

// The median of the square-root laws w / sqrt(x), each weighed by the
// square root of its peak's net counts, as its error falls with it: a
// spectrum of few counts has more narrow fluctuations that pass for a peak
// than clear peaks, and they hold few counts each; weighed by the counts
// themselves, one strong broad blend would outweigh all the other peaks.
double weightedLaw(const std::vector<Point>& points) {
  std::vector<std::pair<double, double>> ratios;  // law, weight
  double total = 0;
  for (const Point& p : points) {
    const double weight = std::sqrt(std::max(p.area, 0.0));
    ratios.emplace_back(p.w / std::sqrt(p.x), weight);
    total += weight;
  }
  std::sort(ratios.begin(), ratios.end());
  if (ratios.empty()) return 0.0;
  double law = ratios[ratios.size() / 2].first;
  if (total > 0) {
    double below = 0;
    for (const auto& [r, weight] : ratios) {
      below += weight;
      if (below >= 0.5 * total) {
        law = r;
        break;
      }
    }
  }
  return law;
}

// Least squares of offset + slope sqrt(x) on the relative deviations
// (w - model) / w, so that narrow and wide peaks weigh alike.
bool fitLine(const std::vector<Point>& p, double* offset, double* slope) {
  double s11 = 0, s12 = 0, s22 = 0, b1 = 0, b2 = 0;
  for (const Point& q : p) {
    const double a1 = 1.0 / q.w, a2 = std::sqrt(q.x) / q.w;
    s11 += a1 * a1;
    s12 += a1 * a2;
    s22 += a2 * a2;
    b1 += a1;
    b2 += a2;
  }
  const double det = s11 * s22 - s12 * s12;
  if (!(std::fabs(det) > 1e-12 * std::max(1.0, s11 * s22))) return false;
  *offset = (b1 * s22 - b2 * s12) / det;
  *slope = (s11 * b2 - s12 * b1) / det;
  return std::isfinite(*offset) && std::isfinite(*slope);
}

// The width as measuredPeakFwhm gives it, and the peak's net height.
double measuredPeak(const std::vector<double>& counts, double centroid, double* netHeight) {
  *netHeight = 0;
  const int n = int(counts.size());
  if (n < 8 || !std::isfinite(centroid)) return 0.0;
  const int c = int(std::lround(centroid));
  if (c < 2 || c > n - 3) return 0.0;
  int m = c;
  for (int k = c - 1; k <= c + 1; ++k)
    if (counts[size_t(k)] > counts[size_t(m)]) m = k;
  const int reach = std::max(30, n / 16);
  const int left = valley(counts, m, -1, reach), right = valley(counts, m, +1, reach);
  if (left >= m || right <= m) return 0.0;

  const double bgLeft = smoothed(counts, left), bgRight = smoothed(counts, right);
  const auto continuum = [&](double x) {
    return bgLeft + (bgRight - bgLeft) * (x - left) / double(right - left);
  };
  const auto net = [&](int k) { return counts[size_t(k)] - continuum(k); };
  const double height = net(m);
  if (!(height > 5.0 * std::sqrt(std::max(continuum(m), 1.0)))) return 0.0;
  const double half = 0.5 * height;

  // The first crossing of half height on each side, between the channel
  // below it and the one above.
  int k = m;
  while (k > left && net(k) > half) --k;
  if (net(k) > half) return 0.0;
  const double xl = k + (half - net(k)) / (net(k + 1) - net(k));
  k = m;
  while (k < right && net(k) > half) ++k;
  if (net(k) > half) return 0.0;
  const double xr = k - (half - net(k)) / (net(k - 1) - net(k));

  const double width = xr - xl;
  if (!(width > 0.5) || right - left < 2.0 * width) return 0.0;
  *netHeight = height;
  return width;
}

}  // namespace

double measuredPeakFwhm(const std::vector<double>& counts, double centroid) {
  double height = 0;
  return measuredPeak(counts, centroid, &height);
}

StartWidthModel startWidthModel(const std::vector<double>& counts,
                                const std::vector<double>& centroids) {
  std::vector<Point> points;
  for (double x : centroids) {
    double height = 0;
    const double w = measuredPeak(counts, x, &height);
    // No gamma detector is wider than 30 % of the energy: such a width
    // measured a continuum, not a peak.
    if (w > 0 && x > 0 && w <= 0.3 * x) points.push_back({x, w, height * w});
  }
  StartWidthModel model;
  // One or two widths are too few to stand in for a detector's law.
  if (points.size() < 3) return model;
  const double last = std::max(1.0, double(counts.size()) - 1.0);
  const auto positive = [&](double offset, double slope) {
    return slope >= 0 && offset + slope > 0 && offset + slope * std::sqrt(last) > 0;
  };

  // Found peaks include broad bumps and noise: the line is drawn through
  // the widths within a fifth of it, starting from those near the weighed
  // median square-root law, until the widths it keeps no longer change.
  const double law = weightedLaw(points);
  const auto near = [&](double off, double sl, double share) {
    std::vector<Point> kept;
    for (const Point& p : points)
      if (std::fabs(p.w - (off + sl * std::sqrt(p.x))) <= share * p.w) kept.push_back(p);
    return kept;
  };
  std::vector<Point> kept = near(0.0, law, 0.35);
  double offset = 0, slope = 0;
  bool line = false;
  for (int round = 0; round < 8 && kept.size() >= 3; ++round) {
    line = fitLine(kept, &offset, &slope);
    if (!line) break;
    std::vector<Point> next = near(offset, slope, 0.2);
    if (next.size() < 3) break;
    const bool same = next.size() == kept.size() &&
                      std::equal(next.begin(), next.end(), kept.begin(),
                                 [](const Point& a, const Point& b) { return a.x == b.x; });
    kept = next;
    if (same) break;
  }
  if (line) points = kept;
  if (!line || !positive(offset, slope)) {
    // Where fewer than three widths lie near that law, they are weighed
    // as it was found: the plain median of one clear peak and two faint
    // ones is a faint one's, whose half height noise reaches early, so
    // that it reads narrower than the crystal's.
    offset = 0;
    slope = weightedLaw(points);
    if (!positive(offset, slope) || !(slope > 0)) return model;
  }
  model.ok = true;
  model.offset = offset;
  model.sqrtTerm = slope;
  model.peaks = int(points.size());
  return model;
}

namespace {

// The spectrum and the centroids of the peaks the search found.
bool foundPeaks(void* doc, std::vector<double>* counts, std::vector<double>* centroids) {
  std::vector<uint32_t> raw;
  int found = 0;
  if (gxSPCGetSpectrum(doc, &raw) != 0 || raw.empty() || gxPSGetNoFoundPeaks(doc, &found) != 0 ||
      found <= 0)
    return false;
  counts->assign(raw.begin(), raw.end());
  for (int i = 0; i < found; ++i) {
    double x = 0, u = 0;
    if (gxPSGetPCentroid(doc, i, &x, &u) == 0) centroids->push_back(x);
  }
  return true;
}

}  // namespace

bool takeSpectrumWidthsOverKindWidth(void* doc) {
  bool kind = false;
  if (!doc || gxCALFwhmGetFollowsEnergy(doc, &kind) != 0 || !kind) return false;
  std::vector<double> counts, centroids;
  if (!foundPeaks(doc, &counts, &centroids)) return false;
  const StartWidthModel model = startWidthModel(counts, centroids);
  if (!model.ok) return false;
  std::vector<double> ratios;
  for (double x : centroids) {
    double w = 0, unc = 0;
    if (gxCALFwhmGetFwhmValue(doc, x, 0.0, &w, &unc) != 0 || !(w > 0)) continue;
    const double measured = model.offset + model.sqrtTerm * std::sqrt(x);
    if (measuredPeakFwhm(counts, x) > 0 && measured > 0) ratios.push_back(measured / w);
  }
  if (ratios.size() < 3) return false;
  const double r = median(ratios);
  if (r >= 1.0 / 1.3 && r <= 1.3) return false;
  return gxCALFwhmSetCoeff(doc, model.offset, 0, model.sqrtTerm, 0, 0, 0) == 0;
}

bool takeStartWidthsFromFoundPeaks(void* doc) {
  bool calibrated = false;
  if (!doc || gxCALFwhmIsDone(doc, &calibrated, nullptr) != 0 || calibrated) return false;
  std::vector<double> counts, centroids;
  if (!foundPeaks(doc, &counts, &centroids)) return false;
  const StartWidthModel model = startWidthModel(counts, centroids);
  if (!model.ok) return false;
  // Setting coefficients marks a calibration as made; this is none.
  return gxCALFwhmSetCoeff(doc, model.offset, 0, model.sqrtTerm, 0, 0, 0) == 0 &&
         gxCALFwhmSetDone(doc, false) == 0;
}
