// Names a laboratory signs. Pelmar matches library lines within each peak's
// window and weighs every candidate nuclide; what it cannot know is asked
// of the spectrum here: whether a key line without a peak could have shown
// at all, whether the energy calibration has drifted where a key line lies,
// and which of two nuclides whose lines lie in one peak's window explains
// that peak.
#include <QMap>
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "CGammaDoc.h"
#include "HarlinLimits.h"
#include "JNID.h"

namespace {

CNID* nid(void* h) { return static_cast<CNID*>(h); }

// One line of a candidate as the matrix search left it.
struct Line {
  int key = 0, type = 0;
  int peak = -1;  // index among the identification's peaks; -1 without one
  double score = 0, energy = 0, energyUnc = 0, intensity = 0, intensityUnc = 0;
  double expected = 0;  // intensity times the relative efficiency at its energy
  bool keyLine = false;
};

bool gamma(const Line& l) { return l.type == 0 || l.type == 1; }

struct Nuclide {
  double confidence = 0;
  int lines = 0, matched = 0;
  std::vector<Line> entries;

  // What its strongest key line puts into a peak, relative (of all its
  // lines when it has no key line).
  double strongest() const {
    double key = 0, any = 0;
    for (const Line& l : entries) {
      any = std::max(any, l.expected);
      if (l.keyLine) key = std::max(key, l.expected);
    }
    return key > 0 ? key : any;
  }
  // A gamma line that gives little of what the nuclide shows: below 1 %, or
  // its expected area below a tenth of its strongest key line's. Such a
  // line may name a peak only where no stronger line of another nuclide
  // explains it. X-ray peaks are mostly the fluorescence of the shield and
  // the crystal, whatever the emitter's intensities: an x-ray line is never
  // weak.
  bool weak(const Line& l) const {
    return gamma(l) && (l.intensity < 1.0 || l.expected < 0.1 * strongest());
  }
  bool matchedKey(int key) const {
    return std::any_of(entries.begin(), entries.end(),
                       [key](const Line& l) { return l.key == key && l.peak >= 0; });
  }
};

template <class Efficiency>
std::vector<Nuclide> candidatesOf(CNID* h, const Efficiency& efficiency) {
  std::vector<Nuclide> out;
  int n = 0;
  if (JNIDGetNrNuclidesMatched(h, &n) != 0) return out;
  for (int c = 0; c < n; ++c) {
    Nuclide nu;
    int key = 0, meta = 0;
    if (JNIDGetMatchedNuclide(h, c, &key, &meta, &nu.confidence, &nu.lines, &nu.matched) != 0)
      continue;
    for (int j = 0; j < nu.lines; ++j) {
      Line l;
      if (JNIDGetMatchedNuclideRadiation(h, c, j, &l.key, &l.type, &l.peak, &l.score, &l.energy,
                                         &l.energyUnc, &l.intensity, &l.intensityUnc,
                                         &l.keyLine) != 0)
        continue;
      l.expected = l.intensity * efficiency(l.energy);
      nu.entries.push_back(l);
    }
    out.push_back(std::move(nu));
  }
  return out;
}

// How far the energy calibration is off at an energy, measured on the
// spectrum's own lines: every peak that exactly one gamma line of 2 % or
// more explains, a line of a nuclide the search names, gives its distance
// from that line; a straight line in energy through them, with the points
// that lie three spreads off left out one at a time. Fewer than three
// points, points within 200 keV of each other, or points that scatter
// about the line by more than a quarter of their windows (lines that do not
// agree on any drift) tell nothing: the drift is unknown then.
struct Drift {
  bool known = false;
  double mean = 0, offset = 0, slope = 0, spreadOfMean = 0, sxx = 1, count = 0;

  double at(double e) const { return known ? offset + slope * (e - mean) : 0.0; }
  // The standard uncertainty of the drift line at e.
  double uncertainty(double e) const {
    return known ? spreadOfMean * std::sqrt(1.0 + (e - mean) * (e - mean) * count / sxx) : 0.0;
  }
};

struct DriftPoint {
  double energy, off, window;  // the peak's energy, its distance from the line, its window
};

Drift driftOf(std::vector<DriftPoint> points) {
  Drift d;
  for (;;) {
    const size_t n = points.size();
    if (n < 3) return Drift();
    double me = 0, mr = 0, windows = 0;
    for (const DriftPoint& p : points) {
      me += p.energy;
      mr += p.off;
      windows += p.window;
    }
    me /= n;
    mr /= n;
    windows /= n;
    double sxx = 0, sxr = 0, lo = points.front().energy, hi = lo;
    for (const DriftPoint& p : points) {
      sxx += (p.energy - me) * (p.energy - me);
      sxr += (p.energy - me) * (p.off - mr);
      lo = std::min(lo, p.energy);
      hi = std::max(hi, p.energy);
    }
    if (hi - lo < 200.0 || !(sxx > 0)) return Drift();
    const double slope = sxr / sxx;
    double ss = 0, worst = -1;
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
      const double r = points[i].off - (mr + slope * (points[i].energy - me));
      ss += r * r;
      if (std::fabs(r) > worst) {
        worst = std::fabs(r);
        at = i;
      }
    }
    const double spread = std::sqrt(ss / std::max<double>(1.0, double(n) - 2.0));
    // The worst point against the spread of the others.
    const double others =
        std::sqrt(std::max(0.0, ss - worst * worst) / std::max<double>(1.0, double(n) - 3.0));
    if (n > 3 && worst > 3.0 * others && worst > 0.05) {
      points.erase(points.begin() + static_cast<std::ptrdiff_t>(at));
      continue;
    }
    if (spread > 0.25 * windows) return Drift();
    d.known = true;
    d.mean = me;
    d.offset = mr;
    d.slope = slope;
    d.count = double(n);
    d.sxx = sxx;
    d.spreadOfMean = spread / std::sqrt(double(n));
    return d;
  }
}

}  // namespace

double CGammaDoc::relativeEfficiency(double energy) const {
  double e = 0, u = 0;
  if (m_effCalibrated && efficiencyAt(energy, &e, &u) && e > 0) return e;
  // Without an efficiency: a detector's full-energy efficiency falls about
  // as E^-0.9 above 150 keV, so that a line below another is not expected
  // too small against it.
  return std::pow(std::max(energy, 150.0), -0.9);
}

bool CGammaDoc::nidWeighKeyLines() {
  CNID* h = nid(m_nid.get());
  if (!h || m_nidInputs.empty()) return false;
  const auto efficiency = [this](double e) { return relativeEfficiency(e); };
  const std::vector<Nuclide> all = candidatesOf(h, efficiency);
  const size_t peaks = m_nidInputs.size();
  const auto input = [&](int i) -> const NidInput& { return m_nidInputs[static_cast<size_t>(i)]; };

  // The peaks one line alone explains, and that line a named nuclide's.
  std::vector<std::set<double>> linesOf(peaks);
  std::vector<bool> ofNamed(peaks, false);
  for (const Nuclide& nu : all)
    for (const Line& l : nu.entries)
      if (l.peak >= 0 && size_t(l.peak) < peaks && gamma(l) && l.intensity >= 2.0) {
        linesOf[size_t(l.peak)].insert(std::round(l.energy * 100.0) / 100.0);
        if (nu.confidence > m_nidConfidence) ofNamed[size_t(l.peak)] = true;
      }
  std::vector<DriftPoint> points;
  for (size_t i = 0; i < peaks; ++i)
    if (linesOf[i].size() == 1 && ofNamed[i] && m_nidInputs[i].area > 0)
      points.push_back({m_nidInputs[i].energy, m_nidInputs[i].energy - *linesOf[i].begin(),
                        m_nidInputs[i].window});
  const Drift drift = driftOf(points);

  double nSigma = 0;
  if (hdGetPMSigmaCoeff(&nSigma) != 0 || !(nSigma > 0)) nSigma = 4.0;
  const double region = nSigma / 2.35482004503;  // either side, in FWHM: a peak's ROI
  const double ka = harlinQuantileFromPercent(m_mdaError1),
               kb = harlinQuantileFromPercent(m_mdaError2);

  std::set<int> optional;
  std::vector<double> windows(peaks);
  for (size_t i = 0; i < peaks; ++i) windows[i] = m_nidInputs[i].window;
  bool widened = false;
  for (const Nuclide& nu : all) {
    // Only a nuclide whose missing key lines set its confidence to 0.
    if (nu.confidence > 0) continue;
    // The key line of a peak of the nuclide, the most intense one: what
    // the others are expected from.
    const Line* reference = nullptr;
    for (const Line& l : nu.entries)
      if (l.keyLine && l.peak >= 0 && size_t(l.peak) < peaks && input(l.peak).area > 0 &&
          (!reference || l.intensity > reference->intensity))
        reference = &l;
    // A second key line confirms a first that another nuclide shares: two
    // more strong lines of the nuclide, each in a peak of its own, confirm
    // it as well (Ba-133's 303 and 384 keV lines where a scintillator's
    // calibration puts its 81 keV line far off).
    std::set<int> confirming;
    for (const Line& l : nu.entries)
      if (reference && l.peak >= 0 && l.peak != reference->peak && gamma(l) && !l.keyLine &&
          !nu.weak(l))
        confirming.insert(l.peak);
    const bool confirmed = confirming.size() >= 2;
    std::set<int> seen;
    for (const Line& k : nu.entries) {
      if (!k.keyLine || nu.matchedKey(k.key) || !seen.insert(k.key).second) continue;
      // A peak the line misses only by the calibration's drift there.
      int rescue = -1;
      double best = 0;
      for (size_t i = 0; i < peaks && drift.known; ++i) {
        const NidInput& p = m_nidInputs[i];
        // Only where the drift is known well: not far beyond the lines it
        // was drawn through.
        const double u = drift.uncertainty(p.energy);
        const double off = std::fabs(p.energy - k.energy - drift.at(p.energy));
        if (2.0 * u <= p.window && off <= p.window + 2.0 * u && (rescue < 0 || off < best)) {
          rescue = int(i);
          best = off;
        }
      }
      if (rescue >= 0) {
        const double needed = std::fabs(input(rescue).energy - k.energy) * (1.0 + 1e-9) + 1e-9;
        if (needed > windows[size_t(rescue)]) {
          windows[size_t(rescue)] = needed;
          widened = true;
        }
        continue;
      }
      if (!reference) continue;
      if (confirmed) {
        optional.insert(k.key);
        continue;
      }
      // What the line would have put into its peak, from the reference
      // line's area.
      if (!(reference->expected > 0)) continue;
      const double expected = input(reference->peak).area * k.expected / reference->expected;
      double b = 0, ub = 0;
      const double fwhm = fwhmKeVAt(k.energy);
      if (!(fwhm > 0) || !energyRegionBackground(k.energy, region, &b, &ub)) continue;
      const stCurrieLimits lim = harlinCurrieLimits(b, ub, ka, kb, m_mdaMethod);
      // Under a much larger peak of another line close by, a line of this
      // size is a shoulder the search cannot tell apart: its absence is no
      // evidence either. The peak the line is expected from is always that
      // much larger: it hides the line only within a FWHM, where the two
      // are one peak (else a Cs-137 backscatter peak would be U-235's
      // 185.7 keV line, its 143.8 keV key line "hidden" by that same peak).
      const auto& own = input(reference->peak);
      const bool masked =
          std::any_of(m_nidInputs.begin(), m_nidInputs.end(), [&](const NidInput& p) {
            const double d = std::fabs(p.energy - k.energy);
            return d <= (&p == &own ? 1.0 : 2.0) * fwhm && p.area >= 3.0 * expected;
          });
      if (expected < lim.ld || masked) optional.insert(k.key);
      if (expected < lim.ld && !masked && expected >= lim.lc) m_nidDoubtfulKeys.push_back(k.key);
    }
  }
  if (optional.empty() && !widened) return false;
  const std::vector<int> keys(optional.begin(), optional.end());
  JNIDSetOptionalKeyLines(h, keys.data(), static_cast<int>(keys.size()));
  if (widened) {
    JNIDClearPeaks(h);
    for (size_t i = 0; i < peaks; ++i) {
      const NidInput& p = m_nidInputs[i];
      int index = -1;
      JNIDAddPeak(h, p.energy, windows[i], p.area, p.areaUnc, p.channel, &index);
      m_nidInputs[i].window = windows[i];
    }
  }
  return true;
}

void CGammaDoc::nidAssignNames(const QMap<int, int>& map) {
  CNID* h = nid(m_nid.get());
  if (!h) return;
  const std::vector<Nuclide> all =
      candidatesOf(h, [this](double e) { return relativeEfficiency(e); });
  const auto record = [this](const Nuclide& nu, const Line& l) {
    stNucLib rec;
    rec.radiationKey = l.key;
    rec.radiationType = l.type;
    rec.energy = {l.energy, l.energyUnc};
    fillFromNuclearData(l.key, &rec);
    rec.intensity = {l.intensity, l.intensityUnc};
    rec.label = labelByRule(l.key, l.type);
    rec.lineScore = l.score;
    rec.nuclideConfidence = nu.confidence;
    rec.matchedLines = nu.matched;
    rec.analytical = analyticalByRule(l.key, l.type);
    correctionFactors(l.key, &rec.selfAbsorption, &rec.coincidenceSumming);
    return rec;
  };
  const auto peakOf = [&](int i) -> stPeak* {
    if (!map.contains(i)) return nullptr;
    const size_t pos = static_cast<size_t>(map.value(i));
    return pos < m_peaks.size() ? &m_peaks[pos] : nullptr;
  };

  // Every nuclide with a line in a peak's window is a candidate of that
  // peak, also one whose missing key line set its confidence to 0: the list
  // shows what the peak could have been, and why it is not.
  for (const Nuclide& nu : all)
    for (const Line& l : nu.entries)
      if (l.peak >= 0 && l.score > 0)
        if (stPeak* p = peakOf(l.peak)) insertCandidate(&p->candidates, record(nu, l));

  // The claims of the nuclides that are named: one peak per line, the one
  // that lies closest to it.
  struct Claim {
    size_t nuclide;
    Line line;
    double distance;
  };
  const size_t peaks = m_nidInputs.size();
  std::vector<std::vector<Claim>> claims(peaks);
  std::vector<bool> named(all.size(), false), doubtful(all.size(), false);
  std::vector<int> support(all.size(), 0);
  for (size_t n = 0; n < all.size(); ++n) {
    const Nuclide& nu = all[n];
    named[n] = nu.confidence > m_nidConfidence && nu.matched >= 1 && nu.lines >= 1;
    if (!named[n]) continue;
    for (const Line& l : nu.entries)
      if (l.keyLine && !nu.matchedKey(l.key) &&
          std::find(m_nidDoubtfulKeys.begin(), m_nidDoubtfulKeys.end(), l.key) !=
              m_nidDoubtfulKeys.end())
        doubtful[n] = true;
    std::set<int> counted;
    for (const Line& l : nu.entries) {
      if (l.peak < 0 || l.score <= 0 || size_t(l.peak) >= claims.size()) continue;
      if (gamma(l) && !nu.weak(l) && counted.insert(l.key).second) ++support[n];
      const double d = std::fabs(m_nidInputs[size_t(l.peak)].energy - l.energy);
      bool closer = true;
      for (const Line& o : nu.entries)
        if (o.key == l.key && o.peak >= 0 && size_t(o.peak) < claims.size() && o.peak != l.peak &&
            std::fabs(m_nidInputs[size_t(o.peak)].energy - o.energy) < d)
          closer = false;
      if (closer) claims[size_t(l.peak)].push_back({n, l, d});
    }
  }

  // Each peak to one claim: a weak line never takes a peak from a line that
  // is not weak; among lines that lie within half the resolution (half a
  // FWHM, or half the window where the width is unknown) of the closest,
  // the nuclide that shows more of its strong lines takes it (then the more
  // confident, then the closer one): a calibration a little off, or two
  // lines in one unresolved peak, move a peak by that much. A line closer
  // by more is the better match and takes it. A nuclide left without a peak
  // of a key line is not named, and the peaks are handed out again without
  // it.
  // A weak line that its nuclide's most intense key line in a peak says
  // fills at least half of a peak is that peak's line all the same
  // (Cs-134's 563.2 keV line, 8 % beside its 604.7, over Sb-122's 564.2).
  const auto weakIn = [&](const Claim& c) {
    const Nuclide& nu = all[c.nuclide];
    if (!nu.weak(c.line)) return false;
    const Line* ref = nullptr;
    for (const Line& l : nu.entries)
      if (l.keyLine && l.peak >= 0 && size_t(l.peak) < peaks &&
          m_nidInputs[size_t(l.peak)].area > 0 && (!ref || l.expected > ref->expected))
        ref = &l;
    if (!ref || !(ref->expected > 0) || c.line.peak < 0) return true;
    const double expected = m_nidInputs[size_t(ref->peak)].area * c.line.expected / ref->expected;
    return expected < 0.5 * m_nidInputs[size_t(c.line.peak)].area;
  };
  std::vector<int> winner(claims.size(), -1);
  for (size_t round = 0; round <= all.size(); ++round) {
    for (size_t i = 0; i < claims.size(); ++i) {
      std::vector<const Claim*> in;
      bool strong = false;
      for (const Claim& c : claims[i])
        if (named[c.nuclide]) {
          in.push_back(&c);
          strong = strong || !weakIn(c);
        }
      if (strong)
        in.erase(std::remove_if(in.begin(), in.end(), [&](const Claim* c) { return weakIn(*c); }),
                 in.end());
      winner[i] = -1;
      if (in.empty()) continue;
      double closest = in.front()->distance;
      for (const Claim* c : in) closest = std::min(closest, c->distance);
      const NidInput& p = m_nidInputs[i];
      const double near = closest + 0.5 * (p.fwhm > 0 ? p.fwhm : p.window);
      // The peak position's uncertainty: the fit's, or a Gaussian's
      // centroid from its counts.
      const double position = p.energyUnc > 0 ? p.energyUnc
                              : p.fwhm > 0 && p.area > 0
                                  ? p.fwhm / 2.35482004503 / std::sqrt(p.area)
                                  : 0.0;
      const Claim* best = nullptr;
      for (const Claim* c : in) {
        if (c->distance > near) continue;
        if (!best) {
          best = c;
          continue;
        }
        const size_t a = c->nuclide, b = best->nuclide;
        // A nuclide missing a key line that should have shown never takes
        // a peak from another's key line (I-132's 667.7 keV line, its
        // 772.6 keV line absent, from Cs-137's 661.7). Of two lines the
        // peak's position tells apart the closer one is the better match:
        // confidences a percent apart do not make Nb-97's 657.9 keV line
        // a better one than Cs-137's 661.7.
        const double apart = std::fabs(c->distance - best->distance);
        const bool sureA = !doubtful[a] && c->line.keyLine,
                   sureB = !doubtful[b] && best->line.keyLine;
        if (doubtful[a] != doubtful[b] && (sureA || sureB)) {
          if (sureA) best = c;
        } else if (support[a] != support[b]) {
          if (support[a] > support[b]) best = c;
        } else if (position > 0 && apart > 2.0 * position) {
          if (c->distance < best->distance) best = c;
        } else if (all[a].confidence != all[b].confidence) {
          if (all[a].confidence > all[b].confidence) best = c;
        } else if (c->distance < best->distance) {
          best = c;
        }
      }
      winner[i] = static_cast<int>(best - claims[i].data());
    }
    bool changed = false;
    for (size_t n = 0; n < all.size(); ++n) {
      if (!named[n]) continue;
      bool holds = false;
      for (size_t i = 0; i < claims.size() && !holds; ++i)
        holds = winner[i] >= 0 && claims[i][size_t(winner[i])].nuclide == n &&
                claims[i][size_t(winner[i])].line.keyLine;
      if (!holds) {
        named[n] = false;
        changed = true;
      }
    }
    if (!changed) break;
  }
  // The annihilation line lies in every spectrum that holds positron
  // emitters or gammas above the pair threshold, named or not: its peak
  // is the annihilation's unless the line that took it explains the whole
  // peak, as its nuclide's key line expects it within three uncertainties
  // (Tl-208's 510.77 keV line, 22.6 %, fills a fifth of a background's
  // 511 keV peak; its activity is not to be taken from that peak).
  const auto annihilationOf = [&](size_t i) -> std::pair<const Nuclide*, const Line*> {
    for (const Nuclide& nu : all)
      for (const Line& l : nu.entries)
        if (l.type == 8 && l.peak == int(i) && l.score > 0) return {&nu, &l};
    return {nullptr, nullptr};
  };
  const auto explainsAll = [&](const Claim& c) {
    const Nuclide& nu = all[c.nuclide];
    if (c.line.keyLine) return true;
    const Line* ref = nullptr;
    for (const Line& l : nu.entries)
      if (l.keyLine && l.peak >= 0 && size_t(l.peak) < peaks && l.peak != c.line.peak &&
          m_nidInputs[size_t(l.peak)].area > 0 && (!ref || l.expected > ref->expected))
        ref = &l;
    if (!ref || !(ref->expected > 0)) return true;
    const NidInput& from = m_nidInputs[size_t(ref->peak)];
    const NidInput& here = m_nidInputs[size_t(c.line.peak)];
    const double ratio = c.line.expected / ref->expected;
    const double expected = from.area * ratio, u = from.areaUnc * ratio;
    return here.area - expected <= 3.0 * std::sqrt(here.areaUnc * here.areaUnc + u * u);
  };
  for (size_t i = 0; i < claims.size(); ++i) {
    stPeak* p = peakOf(int(i));
    if (!p) continue;
    const Claim* c = winner[i] >= 0 ? &claims[i][size_t(winner[i])] : nullptr;
    const auto [annihilator, annihilation] = annihilationOf(i);
    if (annihilation && (!c || (c->line.type != 8 && !explainsAll(*c)))) {
      p->library = record(*annihilator, *annihilation);
      p->identified = true;
      continue;
    }
    if (!c) continue;
    p->library = record(all[c->nuclide], c->line);
    p->identified = true;
  }
}
