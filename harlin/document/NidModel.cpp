#include "NidModel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>

#include "VelotraThreads.h"

namespace nidmodel {

// ---- Physics ----

namespace {
// How far pair production has grown above its threshold.
double pairGrowth(double energy) {
  if (!(energy > 2.0 * kElectronKeV)) return 0.0;
  const double x = (energy - 2.0 * kElectronKeV) / energy;
  return x * x;
}
}  // namespace

// A coaxial germanium crystal: about 10 % of the photopeak in the single
// escape at 2.6 MeV and half of that in the double; a scintillator of a
// few centimetres stops most annihilation photons.
double singleEscapeShare(double energy, const Detector& d) {
  return (d.germanium ? 0.27 : 0.05) * pairGrowth(energy);
}

double doubleEscapeShare(double energy, const Detector& d) {
  return (d.germanium ? 0.135 : 0.01) * pairGrowth(energy);
}

double scatteredEnergy(double energy, double cosAngle) {
  return energy / (1.0 + energy / kElectronKeV * (1.0 - cosAngle));
}

double backscatterEnergy(double energy) { return scatteredEnergy(energy, -1.0); }

// Photons the shield and the housing scatter back into the crystal: as
// many, for a line, as its Compton interactions there, so the band grows
// against the photopeak as the photopeak's share of the interactions
// falls, about as 1 / (1 + (E / E0)^1.1) with E0 some hundreds of keV (a
// larger crystal holds more of its photons). Below 150 keV the band merges
// with the photopeak's own tail.
double photopeakShare(double energy, const Detector& d) {
  return 1.0 / (1.0 + std::pow(energy / (d.germanium ? 250.0 : 500.0), 1.1));
}

double backscatterShare(double energy, const Detector& d) {
  if (energy < 150.0) return 0.0;
  return (d.germanium ? 0.05 : 0.08) * (1.0 / photopeakShare(energy, d) - 1.0);
}

// What a search takes for a peak at a Compton edge: the continuum's last
// stretch before its edge, as the continuum grows against the photopeak.
double comptonEdgeShare(double energy, const Detector& d) {
  return 0.03 * (1.0 / photopeakShare(energy, d) - 1.0);
}

// The K edge lies just above K-beta; the escape is largest there and falls
// within some tens of keV as photons are absorbed deeper.
double crystalEscapeShare(double energy, const Detector& d) {
  if (!(d.kAlpha > 0) || !(d.kBeta > 0)) return 0.0;
  const double edge = 1.03 * d.kBeta;
  if (energy <= edge) return 0.0;
  const double top = d.germanium ? 0.05 : 0.2, depth = d.germanium ? 20.0 : 40.0;
  return top * std::exp(-(energy - edge) / depth);
}

double cascadeSumShare(double secondIntensityPercent) {
  return 0.02 * secondIntensityPercent / 100.0;
}

// Lead and bismuth K lines (keV; Deslattes et al. 2003) with the line
// ratios of lead's fluorescence as the evaluated decay data give them for
// the x-rays that follow an electron capture into lead.
const std::vector<XRayLine>& shieldXRays() {
  static const std::vector<XRayLine> table = {
      {82, "Ka2", 72.805, 0.594}, {82, "Ka1", 74.969, 1.0},  {82, "Kb3", 84.450, 0.121},
      {82, "Kb1", 84.938, 0.232}, {82, "Kb2", 87.300, 0.085}, {83, "Ka2", 74.815, 0.594},
      {83, "Ka1", 77.108, 1.0},  {83, "Kb3", 86.834, 0.121}, {83, "Kb1", 87.343, 0.232},
      {83, "Kb2", 89.784, 0.085},
  };
  return table;
}

// ---- Non-negative least squares (Lawson and Hanson) on normal equations ----

namespace {

// Gauss-Jordan elimination with pivoting of the m rows of t (w columns,
// row-major): its first m columns the system, the rest right-hand sides,
// each of whose solution is then its column over the diagonal. False where
// the system is singular.
bool reduce(std::vector<double>& t, size_t m, size_t w) {
  for (size_t c = 0; c < m; ++c) {
    size_t p = c;
    for (size_t r = c + 1; r < m; ++r)
      if (std::fabs(t[r * w + c]) > std::fabs(t[p * w + c])) p = r;
    if (!(std::fabs(t[p * w + c]) > 1e-300)) return false;
    if (p != c)
      for (size_t j = 0; j < w; ++j) std::swap(t[p * w + j], t[c * w + j]);
    for (size_t r = 0; r < m; ++r) {
      if (r == c) continue;
      const double f = t[r * w + c] / t[c * w + c];
      if (f == 0) continue;
      for (size_t j = c; j < w; ++j) t[r * w + j] -= f * t[c * w + j];
    }
  }
  return true;
}

// Solves G_PP x = h_P over the passive set; false where the subsystem is
// singular.
bool solveSubset(const std::vector<double>& g, const std::vector<double>& h, size_t n,
                 const std::vector<size_t>& set, std::vector<double>* x) {
  // The NNLS solves many small systems: their room is kept.
  thread_local std::vector<double> a;
  const size_t m = set.size(), w = m + 1;
  a.resize(m * w);
  for (size_t i = 0; i < m; ++i) {
    for (size_t j = 0; j < m; ++j) a[i * w + j] = g[set[i] * n + set[j]];
    a[i * w + m] = h[set[i]];
  }
  if (!reduce(a, m, w)) return false;
  x->assign(m, 0.0);
  for (size_t i = 0; i < m; ++i) (*x)[i] = a[i * w + m] / a[i * w + i];
  return true;
}

// The columns in groups that share no row: G is zero between groups, so
// each group's part of a solve or a fit is its own, and a spectrum's many
// candidates that never meet cost as many small problems.
std::vector<std::vector<size_t>> separateGroups(const std::vector<double>& g, size_t n,
                                                const std::vector<size_t>& columns) {
  std::vector<int> group(n, -1);
  std::vector<std::vector<size_t>> groups;
  for (size_t c : columns) {
    if (group[c] >= 0) continue;
    const int id = int(groups.size());
    groups.push_back({c});
    group[c] = id;
    for (size_t k = 0; k < groups.back().size(); ++k) {
      const size_t i = groups.back()[k];
      for (size_t j : columns)
        if (group[j] < 0 && (g[i * n + j] != 0 || g[j * n + i] != 0)) {
          group[j] = id;
          groups.back().push_back(j);
        }
    }
    std::sort(groups.back().begin(), groups.back().end());
  }
  return groups;
}

// G and h of the columns of one group, in their order.
void groupPart(const std::vector<double>& g, const std::vector<double>& h, size_t n,
               const std::vector<size_t>& columns, std::vector<double>* gPart,
               std::vector<double>* hPart) {
  const size_t m = columns.size();
  gPart->assign(m * m, 0.0);
  hPart->assign(m, 0.0);
  for (size_t i = 0; i < m; ++i) {
    for (size_t j = 0; j < m; ++j) (*gPart)[i * m + j] = g[columns[i] * n + columns[j]];
    if (!h.empty()) (*hPart)[i] = h[columns[i]];
  }
}

std::vector<double> nonNegativeLeastSquaresOfOneGroup(const std::vector<double>& g,
                                                      const std::vector<double>& h, size_t n,
                                                      const std::vector<double>& preference,
                                                      double scale, const std::vector<double>& start);

}  // namespace

std::vector<double> nonNegativeLeastSquares(const std::vector<double>& g,
                                            const std::vector<double>& h, size_t n,
                                            const std::vector<double>& preference,
                                            const std::vector<double>& start) {
  // The whole problem's largest column sets what counts as no gain, in
  // every group alike.
  double scale = 0;
  for (size_t i = 0; i < n; ++i) scale = std::max(scale, std::fabs(g[i * n + i]));
  std::vector<size_t> all(n);
  for (size_t j = 0; j < n; ++j) all[j] = j;
  const std::vector<std::vector<size_t>> groups = separateGroups(g, n, all);
  if (groups.size() <= 1)
    return nonNegativeLeastSquaresOfOneGroup(g, h, n, preference, scale, start);
  std::vector<double> x(n, 0.0), gPart, hPart, preferencePart, startPart;
  for (const std::vector<size_t>& columns : groups) {
    groupPart(g, h, n, columns, &gPart, &hPart);
    preferencePart.clear();
    if (!preference.empty())
      for (size_t c : columns) preferencePart.push_back(c < preference.size() ? preference[c] : 0.0);
    startPart.clear();
    if (start.size() == n)
      for (size_t c : columns) startPart.push_back(start[c]);
    const std::vector<double> part = nonNegativeLeastSquaresOfOneGroup(
        gPart, hPart, columns.size(), preferencePart, scale, startPart);
    for (size_t i = 0; i < columns.size(); ++i) x[columns[i]] = part[i];
  }
  return x;
}

namespace {

std::vector<double> nonNegativeLeastSquaresOfOneGroup(const std::vector<double>& g,
                                                      const std::vector<double>& h, size_t n,
                                                      const std::vector<double>& preference,
                                                      double scale, const std::vector<double>& start) {
  std::vector<double> x(n, 0.0);
  std::vector<bool> passive(n, false), refused(n, false);
  const double tolerance = 1e-12 * std::max(scale, 1e-300);
  // From the columns of an earlier answer where they solve to a feasible
  // point, which a fit reweighted a little mostly keeps: a few steps in
  // place of one for each column.
  std::vector<size_t> set;
  std::vector<double> z;
  if (start.size() == n) {
    for (size_t j = 0; j < n; ++j)
      if (start[j] > 0) set.push_back(j);
    bool feasible = !set.empty() && solveSubset(g, h, n, set, &z);
    for (double v : z) feasible = feasible && v > 0;
    if (feasible)
      for (size_t i = 0; i < set.size(); ++i) {
        passive[set[i]] = true;
        x[set[i]] = z[i];
      }
  }
  for (size_t outer = 0; outer < 3 * n + 3; ++outer) {
    // The gradient h - G x: a column that would lower the misfit joins.
    size_t best = n;
    double most = 0;
    for (size_t j = 0; j < n; ++j) {
      if (passive[j] || refused[j] || !(g[j * n + j] > 0)) continue;
      double w = h[j];
      for (size_t k = 0; k < n; ++k) w -= g[j * n + k] * x[k];
      // Relative to the column's own size, so that units do not decide;
      // of columns that would lower it alike (two that explain the same
      // counts), the preferred one.
      const double rel = w / std::sqrt(g[j * n + j]);
      const bool alike = best < n && std::fabs(rel - most) <= 1e-9 * std::max(std::fabs(most), 1e-300);
      const bool preferred = alike && j < preference.size() && best < preference.size() &&
                             preference[j] > preference[best];
      if ((rel > most + tolerance && !alike) || preferred) {
        most = std::max(rel, most);
        best = j;
      }
    }
    if (best == n) break;
    passive[best] = true;
    for (size_t inner = 0; inner < 3 * n + 3; ++inner) {
      set.clear();
      for (size_t j = 0; j < n; ++j)
        if (passive[j]) set.push_back(j);
      if (!solveSubset(g, h, n, set, &z)) {
        // A column the set cannot tell apart from its own: it stays out.
        passive[best] = false;
        refused[best] = true;
        break;
      }
      bool feasible = true;
      for (double v : z) feasible = feasible && v > 0;
      if (feasible) {
        for (size_t j = 0; j < n; ++j) x[j] = 0;
        for (size_t i = 0; i < set.size(); ++i) x[set[i]] = z[i];
        break;
      }
      // Step back towards the old point until a column reaches zero.
      double alpha = 1.0;
      for (size_t i = 0; i < set.size(); ++i)
        if (z[i] <= 0) alpha = std::min(alpha, x[set[i]] / (x[set[i]] - z[i]));
      for (size_t i = 0; i < set.size(); ++i) {
        x[set[i]] += alpha * (z[i] - x[set[i]]);
        if (x[set[i]] <= 1e-15 * std::max(1.0, std::fabs(z[i]))) {
          x[set[i]] = 0;
          passive[set[i]] = false;
        }
      }
    }
  }
  return x;
}

}  // namespace

// ---- The explanation ----

namespace {

struct Term {
  size_t column;
  double perUnit;  // counts per unit amplitude
  double relUnc;   // of perUnit: the efficiency's shape, the artefact's share
  int candidate, line;
  Kind kind;
  double energy;
};

struct Row {
  double energy = 0, observed = 0, sigma = 0, fwhm = 0;
  // What the spectrum holds there at most, counted generously (a fitted
  // multiplet may have shared its counts out otherwise): what a line is
  // held against before it refuses its nuclide.
  double atMost = 0;
  bool peak = false;  // a found peak; else a line's place without one
  // The shield's x-rays against what the candidates' photons can excite:
  // a row of no energy that weighs, as a place does, only where they would
  // be more.
  bool bound = false;
  std::vector<Term> terms;
};

// The relative uncertainty of an artefact's share: the crystal's size and
// the shield decide it, which are not known here.
constexpr double kArtefactUnc = 0.6, kSumUnc = 1.0;
// The shield's K lines against each other: the ratios are the element's,
// but what reaches the crystal passes its housing and merges with the
// crystal's own escape peaks.
constexpr double kXRayUnc = 0.5;
constexpr double kNuclideXRayUnc = 2.0;
// Photons above lead's K edge (88.0 keV) excite its K x-rays. Of such a
// photon taken by a close shield some six in ten end in a K vacancy, 96 %
// of those give an x-ray, a quarter leave the lead on the crystal's side,
// half are K-alpha-1, and the crystal fills about a tenth of what the
// shield's surface sees, while the shield takes some five photons for each
// the crystal stops: 0.6 x 0.96 x 0.25 x 0.49 x 0.1 x 5 = 0.035 K-alpha-1
// x-rays per photon the crystal stops, at most, known within a half.
constexpr double kLeadKEdge = 88.0;
constexpr double kShieldXRaysPerStopped = 0.035, kShieldXRaysPerStoppedUnc = 0.5;
// A cascade sum is looked for only between a nuclide's strong lines.
constexpr double kCascadeLineFrom = 5.0;
// The part of a peak's counts that one contribution must hold to be what
// the peak is.
constexpr double kFairPart = 0.3;
// Weaker lines than this share of the nuclide's strongest cannot
// contradict it where its strongest has a peak.
constexpr double kJudgedFrom = 0.01;

struct Model {
  const Input& in;
  std::vector<Row> rows;
  size_t columns = 0, pbColumn = 0, biColumn = 0, annColumn = 0;

  // Which column takes counts two could explain alike: the shield's
  // x-rays and annihilation first, then the candidate whose lines lie
  // closest to their peaks.
  std::vector<double> preference;
  mutable std::map<std::vector<bool>, std::pair<std::vector<double>, std::vector<double>>> fitted;

  explicit Model(const Input& i) : in(i) {}

  int peakNear(double energy, double reach) const {
    int best = -1;
    double d = 0;
    for (size_t i = 0; i < in.peaks.size(); ++i) {
      const Peak& p = in.peaks[i];
      const double w = std::max(p.window, reach * p.fwhm);
      const double off = std::fabs(p.energy - energy);
      if (off <= w && (best < 0 || off < d)) {
        best = int(i);
        d = off;
      }
    }
    return best;
  }

  void addTo(size_t row, const Term& t) { rows[row].terms.push_back(t); }

  // A line's place without a peak: one row for every line within half a
  // FWHM of each other.
  int placeRow(double energy) {
    const double fwhm = in.peaks.empty() ? 0.0 : fwhmAt(energy);
    for (size_t r = in.peaks.size(); r < rows.size(); ++r)
      if (std::fabs(rows[r].energy - energy) <= 0.5 * std::max(fwhm, rows[r].fwhm)) return int(r);
    double net = 0, unc = 0;
    double most = 0;
    if (!in.shown || !in.shown(energy, &net, &unc, &most) || !(unc > 0)) return -1;
    Row row;
    row.energy = energy;
    row.fwhm = fwhm;
    row.observed = std::max(net, 0.0);
    row.atMost = std::max(row.observed, most);
    row.sigma = unc;
    rows.push_back(row);
    return int(rows.size()) - 1;
  }

  // The width at an energy from the nearest peaks' widths.
  double fwhmAt(double energy) const {
    const Peak* best = nullptr;
    for (const Peak& p : in.peaks)
      if (p.fwhm > 0 && (!best || std::fabs(p.energy - energy) < std::fabs(best->energy - energy)))
        best = &p;
    if (!best) return 0.0;
    return best->fwhm * std::sqrt(std::max(energy, 1.0) / std::max(best->energy, 1.0));
  }

  bool inRange(double e) const { return e > in.low && e < in.high; }

  // Far broader than the spectrum's own peaks are against the detector's
  // nominal width (the median of its well-measured peaks): a hump of
  // scattered photons, never a line's photopeak. Only where such photons
  // gather: a photon scattered back keeps at most half the electron's rest
  // energy, whatever its line's, and higher up a hump is the Compton edge
  // of a line with a peak; elsewhere a peak that broad is lines that blend
  // (a scintillator's 583 and 609 keV).
  std::vector<bool> broad, wide;
  void findBroad() {
    std::vector<double> ratios;
    for (const Peak& p : in.peaks)
      if (p.fitted > 0 && p.fwhm > 0 && p.areaUnc > 0 && p.area > 5.0 * p.areaUnc)
        ratios.push_back(p.fitted / p.fwhm);
    double scale = 1.0;
    if (ratios.size() >= 3) {
      std::nth_element(ratios.begin(), ratios.begin() + std::ptrdiff_t(ratios.size() / 2), ratios.end());
      scale = std::max(1.0, ratios[ratios.size() / 2]);
    }
    broad.assign(in.peaks.size(), false);
    wide.assign(in.peaks.size(), false);
    for (size_t i = 0; i < in.peaks.size(); ++i) {
      const Peak& p = in.peaks[i];
      broad[i] = wide[i] = p.fitted > 0 && p.fwhm > 0 && p.fitted > 1.6 * scale * p.fwhm;
      if (!broad[i] || p.energy - p.fwhm <= kElectronKeV / 2.0) continue;
      broad[i] = std::any_of(in.peaks.begin(), in.peaks.end(), [&](const Peak& q) {
        return q.energy > p.energy &&
               std::fabs(q.energy - backscatterEnergy(q.energy) - p.energy) <= p.fitted / 2.0;
      });
    }
  }

  void build() {
    findBroad();
    const size_t c = in.candidates.size();
    pbColumn = c;
    biColumn = c + 1;
    annColumn = c + 2;
    columns = c + 3;
    preference.assign(columns, 2.0);
    for (size_t n = 0; n < c; ++n) preference[n] = in.candidates[n].closeness;
    for (const Peak& p : in.peaks) {
      Row r;
      r.peak = true;
      r.energy = p.energy;
      r.fwhm = p.fwhm;
      r.observed = p.area;
      r.sigma = std::max(p.areaUnc, std::sqrt(std::max(p.area, 1.0)));
      r.atMost = r.observed;
      double net = 0, unc = 0;
      double most = 0;
      if (in.shown && in.shown(p.energy, &net, &unc, &most)) r.atMost = std::max(r.atMost, most);
      rows.push_back(r);
    }
    const Detector& d = in.detector;
    for (size_t n = 0; n < c; ++n) {
      const Candidate& cand = in.candidates[n];
      double strongest = 0;
      for (const Line& l : cand.lines)
        if (l.type >= 1 && l.type <= 8) strongest = std::max(strongest, l.intensity * eff(l.energy));
      for (size_t li = 0; li < cand.lines.size(); ++li) {
        const Line& l = cand.lines[li];
        if (l.type < 1 || l.type > 8 || !(l.intensity > 0) || !inRange(l.energy)) continue;
        const double unit = l.intensity * eff(l.energy);
        const double u = shape(l.energy);
        // An x-ray peak says little of how much of a nuclide there is: its
        // lines merge with the shield's and the crystal's, near the
        // threshold.
        const Term photo{n, unit, l.type == 1 || l.type == 8 ? u : std::max(u, kNuclideXRayUnc), int(n),
                         int(li), Kind::Photopeak, l.energy};
        int row = l.peak >= 0 && size_t(l.peak) < in.peaks.size() && !broad[size_t(l.peak)] ? l.peak : -1;
        if (row < 0 && unit >= kJudgedFrom * strongest) row = placeRow(l.energy);
        if (row >= 0) addTo(size_t(row), photo);
        if (l.type != 1) continue;
        // The artefacts it makes, where a peak is found at them.
        const auto artefact = [&](Kind kind, double at, double share, double unc, double reach) {
          if (!(share > 0) || !inRange(at)) return;
          const int p = peakNear(at, reach);
          if (p >= 0) addTo(size_t(p), {n, unit * share, std::sqrt(u * u + unc * unc), int(n), int(li), kind, at});
        };
        artefact(Kind::SingleEscape, l.energy - kElectronKeV, singleEscapeShare(l.energy, d),
                 kArtefactUnc, 0.5);
        artefact(Kind::DoubleEscape, l.energy - 2 * kElectronKeV, doubleEscapeShare(l.energy, d),
                 kArtefactUnc, 0.5);
        if (d.kAlpha > 0)
          artefact(Kind::CrystalEscape, l.energy - d.kAlpha, crystalEscapeShare(l.energy, d),
                   kArtefactUnc, 0.5);
        const double bsShare = backscatterShare(l.energy, d);
        if (bsShare > 0) {
          // A band: a scintillator's from straight back to 120 degrees; a
          // germanium crystal's search finds its hump where it is highest.
          const double lo = backscatterEnergy(l.energy);
          const double hi = d.germanium ? lo : scatteredEnergy(l.energy, -0.5);
          for (size_t p = 0; p < in.peaks.size(); ++p) {
            const Peak& q = in.peaks[p];
            // Photons scattered back over tens of degrees spread over far
            // more than a germanium crystal's width: a peak fitted at the
            // detector's width there is a line.
            if (d.germanium && q.fitted > 0 && !wide[p]) continue;
            const double reach = d.germanium ? std::max(1.5 * q.fwhm, 0.02 * lo) : 0.5 * q.fwhm;
            // A peak in a wide band holds the part of it under its width.
            const double part = std::min(1.0, (q.fwhm > 0 ? q.fwhm : 1.0) / (hi - lo + q.fwhm));
            if (q.energy >= lo - reach && q.energy <= hi + reach)
              addTo(p, {n, unit * bsShare * (d.germanium ? 1.0 : part),
                        std::sqrt(u * u + kArtefactUnc * kArtefactUnc), int(n), int(li), Kind::Backscatter, lo});
          }
          // The Compton edge, where the search may find a step of the
          // continuum for a peak.
          const double edge = l.energy - lo;
          if (edge > 100.0 && inRange(edge)) {
            const int p = peakNear(edge, 1.0);
            if (p >= 0)
              addTo(size_t(p), {n, unit * comptonEdgeShare(l.energy, d), std::sqrt(u * u + kSumUnc * kSumUnc),
                                int(n), int(li), Kind::ComptonEdge, edge});
          }
        }
        if (l.intensity >= kCascadeLineFrom)
          for (size_t lj = 0; lj < cand.lines.size(); ++lj) {
            const Line& m = cand.lines[lj];
            if (lj == li || m.type != 1 || m.intensity < kCascadeLineFrom) continue;
            // Each pair once, from its more intense line (the first of equals).
            if (m.intensity > l.intensity || (m.intensity == l.intensity && lj < li)) continue;
            artefact(Kind::CascadeSum, l.energy + m.energy, cascadeSumShare(m.intensity), kSumUnc,
                     0.5);
          }
      }
    }
    // The shield's x-rays and the annihilation line, whose sizes no
    // nuclide fixes. An element's K lines come together: one where no peak
    // was found bounds them all, as a nuclide's line does.
    for (const XRayLine& x : shieldXRays()) {
      if (!inRange(x.energy)) continue;
      int p = peakNear(x.energy, 0.5);
      if (p < 0) p = placeRow(x.energy);
      if (p >= 0)
        addTo(size_t(p), {x.z == 82 ? pbColumn : biColumn, x.relative, kXRayUnc, -1, -1,
                          Kind::ShieldXRay, x.energy});
    }
    // A scintillator merges the K lines with any line near them into one
    // peak, where a free size would take that line's counts: there they
    // are held to what the candidates' photons above the K edge, as many as
    // the crystal stops of them, can excite in a shield. A germanium crystal
    // shows their pattern, which measures them whatever excites them
    // (muons and the lead's own activity too).
    if (!d.germanium) {
      Row bound;
      bound.bound = true;
      bound.energy = -1;
      bound.sigma = 1;
      for (const size_t column : {pbColumn, biColumn})
        bound.terms.push_back({column, 1.0, 0.0, -1, -1, Kind::ShieldXRay, 0.0});
      for (size_t n = 0; n < c; ++n) {
        double stopped = 0, most = 0;
        int exciting = -1;
        for (size_t li = 0; li < in.candidates[n].lines.size(); ++li) {
          const Line& l = in.candidates[n].lines[li];
          if ((l.type != 1 && l.type != 8) || !(l.intensity > 0) || !(l.energy > kLeadKEdge) ||
              !inRange(l.energy))
            continue;
          const double s = l.intensity * eff(l.energy) / photopeakShare(l.energy, d);
          stopped += s;
          if (s > most) {
            most = s;
            exciting = int(li);
          }
        }
        if (stopped > 0)
          bound.terms.push_back({n, -kShieldXRaysPerStopped * stopped, kShieldXRaysPerStoppedUnc,
                                 int(n), exciting, Kind::ShieldXRay, 0.0});
      }
      rows.push_back(bound);
    }
    if (inRange(kElectronKeV)) {
      const int p = peakNear(kElectronKeV, 0.5);
      if (p >= 0) addTo(size_t(p), {annColumn, 1.0, 0.0, -1, -1, Kind::Annihilation, kElectronKeV});
    }
    // The uncertainties from the counts alone: the efficiency's shape
    // says how the lines of a nuclide compare, not how many there are.
    // Every row counts here: a place without a peak bounds an amplitude
    // at nothing as much as one above it. (Not the shield's bound, which
    // says what the x-rays can be, not how many there are.) The rows are
    // all there now, so every fit shares this one normal matrix.
    std::vector<double> weight(rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
      weight[r] = rows[r].bound ? 0.0 : 1.0 / std::max(rows[r].sigma * rows[r].sigma, 1.0);
    countsNormal.assign(columns * columns, 0.0);
    std::vector<double> h(columns, 0.0);
    accumulate(weight, std::vector<bool>(columns, true), &countsNormal, &h, true);
  }
  std::vector<double> countsNormal;

  double eff(double e) const { return in.efficiency ? in.efficiency(e) : 1.0; }
  double shape(double e) const { return in.shapeUncertainty ? in.shapeUncertainty(e) : 0.25; }

  double predicted(const Row& r, const std::vector<double>& a) const {
    double s = 0;
    for (const Term& t : r.terms) s += a[t.column] * t.perUnit;
    return s;
  }
  double variance(const Row& r, const std::vector<double>& a) const {
    double v = r.sigma * r.sigma;
    for (const Term& t : r.terms) v += std::pow(a[t.column] * t.perUnit * t.relUnc, 2);
    return std::max(v, 1.0);
  }
  // Before any amplitude is known: the model's share of a peak's counts
  // as uncertain as its most uncertain term.
  double firstVariance(const Row& r) const {
    double u = 0;
    for (const Term& t : r.terms) u = std::max(u, t.relUnc);
    return std::max(r.sigma * r.sigma + std::pow(u * r.observed, 2), 1.0);
  }

  // Fits the amplitudes of the columns left in; the others stay 0. Also
  // their uncertainties: from the passive set's covariance, or, for a
  // column at 0 or left out, from its own column alone.
  void fit(const std::vector<bool>& in_, std::vector<double>* a, std::vector<double>* unc) const {
    // The decisions ask for the same set of columns many times over: its
    // fit is worked out once.
    const auto known = fitted.find(in_);
    if (known != fitted.end()) {
      *a = known->second.first;
      *unc = known->second.second;
      return;
    }
    fitAnew(in_, a, unc);
    fitted.emplace(in_, std::make_pair(*a, *unc));
  }

  // The sets not fitted yet, fitted side by side on the cores there are:
  // the decisions ask for several fits that do not depend on each other,
  // and a fit comes out the same on whichever thread it is worked out.
  int cores = velotra::usableCores();
  void fitAll(const std::vector<std::vector<bool>>& sets) const {
    std::vector<const std::vector<bool>*> todo;
    for (const std::vector<bool>& s : sets)
      if (fitted.find(s) == fitted.end() &&
          std::none_of(todo.begin(), todo.end(), [&](const std::vector<bool>* t) { return *t == s; }))
        todo.push_back(&s);
    const int parts = std::min(cores, int(todo.size()));
    if (parts < 2) return;
    std::vector<std::pair<std::vector<double>, std::vector<double>>> out(todo.size());
    std::atomic<size_t> next{0};
    velotra::runParts(parts, [&](int) {
      for (size_t k = next++; k < todo.size(); k = next++) fitAnew(*todo[k], &out[k].first, &out[k].second);
    });
    for (size_t k = 0; k < todo.size(); ++k) fitted.emplace(*todo[k], std::move(out[k]));
  }

  void fitAnew(const std::vector<bool>& in_, std::vector<double>* a, std::vector<double>* unc) const {
    const size_t n = columns;
    a->assign(n, 0.0);
    std::vector<double> weight(rows.size(), 0.0);
    std::vector<double> g(n * n), h(n);
    for (int iteration = 0; iteration < 8; ++iteration) {
      for (size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        const double pred = predicted(row, *a);
        const double var = iteration == 0 ? firstVariance(row) : variance(row, *a);
        double w = 1.0 / var;
        // A place without a peak only says how much there can be at most.
        if (!row.peak && (iteration == 0 || pred <= row.observed)) w = 0;
        // Counts beyond what the candidates explain may come from
        // something they do not know: they raise them less than too few
        // counts lower them.
        if (row.peak && iteration > 0 && row.observed > pred) w *= 0.25;
        weight[r] = w;
      }
      std::fill(g.begin(), g.end(), 0.0);
      std::fill(h.begin(), h.end(), 0.0);
      accumulate(weight, in_, &g, &h);
      const std::vector<double> next = nonNegativeLeastSquares(g, h, n, preference, *a);
      double change = 0;
      for (size_t j = 0; j < n; ++j)
        change = std::max(change, std::fabs(next[j] - (*a)[j]) / std::max(1e-9, std::fabs(next[j])));
      *a = next;
      if (iteration > 1 && change < 1e-4) break;
    }
    // The uncertainties from the counts alone.
    const std::vector<double>& c = countsNormal;
    unc->assign(n, 0.0);
    std::vector<size_t> set;
    for (size_t j = 0; j < n; ++j)
      if ((*a)[j] > 0) set.push_back(j);
    std::vector<double> inverse;
    const bool covariance = invertSubset(c, n, set, &inverse);
    for (size_t j = 0; j < n; ++j) (*unc)[j] = c[j * n + j] > 0 ? 1.0 / std::sqrt(c[j * n + j]) : 1e300;
    if (covariance)
      for (size_t i = 0; i < set.size(); ++i) {
        const double v = inverse[i * set.size() + i];
        if (v > 0) (*unc)[set[i]] = std::sqrt(v);
      }
  }

  // The uncertainty of a column's amplitude beside those the fit gave a
  // share, as their covariance holds it had it a share too: where another
  // column explains the same peak, that peak bounds neither alone.
  double uncertaintyBeside(const std::vector<double>& a, size_t k) const {
    const size_t n = columns;
    const std::vector<double>& g = countsNormal;
    std::vector<double> inverse;
    if (!(g[k * n + k] > 0)) return 1e300;
    std::vector<size_t> set;
    for (size_t j = 0; j < n; ++j)
      if (a[j] > 0 || j == k) set.push_back(j);
    const size_t at = size_t(std::find(set.begin(), set.end(), k) - set.begin());
    if (invertSubset(g, n, set, &inverse) && inverse[at * set.size() + at] > 0)
      return std::sqrt(inverse[at * set.size() + at]);
    return 1.0 / std::sqrt(g[k * n + k]);
  }

  // (gammaOnly: a nuclide's x-ray terms left out, for the uncertainties.)
  void accumulate(const std::vector<double>& weight, const std::vector<bool>& use,
                  std::vector<double>* g, std::vector<double>* h, bool gammaOnly = false) const {
    const size_t n = columns;
    std::vector<double> col(n);
    std::vector<size_t> touched;
    for (size_t r = 0; r < rows.size(); ++r) {
      if (!(weight[r] > 0)) continue;
      touched.clear();
      for (const Term& t : rows[r].terms) {
        if (!use[t.column]) continue;
        if (gammaOnly && t.candidate >= 0 && t.kind == Kind::Photopeak) {
          const int type = in.candidates[size_t(t.candidate)].lines[size_t(t.line)].type;
          if (type != 1 && type != 8) continue;
        }
        if (col[t.column] == 0) touched.push_back(t.column);
        col[t.column] += t.perUnit;
      }
      for (size_t i : touched) {
        (*h)[i] += weight[r] * col[i] * rows[r].observed;
        for (size_t j : touched) (*g)[i * n + j] += weight[r] * col[i] * col[j];
      }
      for (size_t i : touched) col[i] = 0;
    }
  }

  // The inverse of G over the set, a group of columns that share rows at
  // a time: between groups it is zero.
  static bool invertSubset(const std::vector<double>& g, size_t n, const std::vector<size_t>& set,
                           std::vector<double>* out) {
    const size_t m = set.size();
    out->assign(m * m, 0.0);
    std::vector<size_t> place(n, 0);
    for (size_t i = 0; i < m; ++i) place[set[i]] = i;
    std::vector<double> gPart, unused, t;
    for (const std::vector<size_t>& columns : separateGroups(g, n, set)) {
      const size_t k = columns.size();
      groupPart(g, {}, n, columns, &gPart, &unused);
      // [G | I] reduced once for all its columns: each column of the
      // inverse takes the very steps a solve of its own would.
      const size_t w = 2 * k;
      t.assign(k * w, 0.0);
      for (size_t i = 0; i < k; ++i) {
        for (size_t j = 0; j < k; ++j) t[i * w + j] = gPart[i * k + j];
        t[i * w + k + i] = 1.0;
      }
      if (!reduce(t, k, w)) return false;
      for (size_t c = 0; c < k; ++c)
        for (size_t i = 0; i < k; ++i)
          (*out)[place[columns[i]] * m + place[columns[c]]] = t[i * w + k + c] / t[i * w + i];
    }
    return true;
  }
};

}  // namespace

Result explain(const Input& in) {
  Model m(in);
  m.build();
  const size_t c = in.candidates.size();
  Result res;
  res.named.assign(c, false);
  res.refused.assign(c, Verdict());
  std::vector<bool> use(m.columns, true);
  std::vector<double> a, unc;
  // What each candidate's terms put into each row at amplitude a.
  // (Its gamma photopeaks alone where asked: x-ray peaks, merged and near
  // the threshold, neither show nor refuse a nuclide.)
  const auto own = [&](const Row& r, size_t n, const std::vector<double>& amp, bool photopeak) {
    double s = 0;
    for (const Term& t : r.terms)
      if (t.column == n &&
          (!photopeak || (t.kind == Kind::Photopeak && in.candidates[n].lines[size_t(t.line)].type == 1)))
        s += amp[n] * t.perUnit;
    return s;
  };
  // The line that most contradicts a candidate at amplitude x: where its
  // own lines alone would put more than the spectrum holds there, counted
  // generously; its row, and by how many standard deviations. (What others
  // put there too the fit shares out; it refuses none of them.)
  const auto worstLine = [&](size_t n, double x, int* worst, double* by) {
    std::vector<double> amp(a.size(), 0.0);
    amp[n] = x;
    const auto ownVariance = [&](const Row& row) {
      double v = row.sigma * row.sigma;
      for (const Term& t : row.terms)
        if (t.column == n) v += std::pow(x * t.perUnit * t.relUnc, 2);
      return std::max(v, 1.0);
    };
    *worst = -1;
    *by = 0;
    for (size_t r = 0; r < m.rows.size(); ++r) {
      const Row& row = m.rows[r];
      double mine = own(row, n, amp, true);
      if (!(mine > 0)) continue;
      // A peak of a multiplet is judged with its neighbours within a
      // FWHM: how the fit shared their counts out says little.
      double most = row.atMost, var = ownVariance(row);
      if (row.peak)
        for (size_t q = 0; q < m.in.peaks.size(); ++q) {
          const Row& o = m.rows[q];
          if (q == r || std::fabs(o.energy - row.energy) > std::max(o.fwhm, row.fwhm)) continue;
          mine += own(o, n, amp, true);
          most += o.atMost;
          var += ownVariance(o);
        }
      const double z = (mine - most) / std::sqrt(var);
      if (z > *by) {
        *by = z;
        *worst = int(r);
      }
    }
  };
  const auto verdictAt = [&](size_t n, double x, int r, Why why) {
    Verdict v;
    v.why = why;
    v.candidate = int(n);
    const Row& row = m.rows[size_t(r)];
    v.energy = row.energy;
    std::vector<double> amp = a;
    amp[n] = x;
    v.expected = own(row, n, amp, true);
    // Where no peak was found, the most the spectrum holds there.
    v.found = row.peak ? row.observed : row.atMost;
    for (const Term& t : row.terms)
      if (t.column == n && t.kind == Kind::Photopeak) {
        v.line = t.line;
        v.energy = t.energy;
      }
    return v;
  };
  // The amplitude its best evidence alone would give: the peak of its gamma
  // lines that measures its amplitude the most surely (the peak's
  // uncertainty against what a unit of it puts there), taken whole. Not the
  // most significant peak it has a line in: its weak line in another
  // nuclide's strong peak, or its x-ray among the shield's, would give it
  // that peak's counts many times over.
  const auto alone = [&](size_t n) {
    double best = 0, bestSure = 0;
    for (const Row& row : m.rows) {
      if (!row.peak || !(row.observed > 0)) continue;
      double unit = 0;
      for (const Term& t : row.terms)
        if (t.column == n && t.kind == Kind::Photopeak && in.candidates[n].lines[size_t(t.line)].type == 1)
          unit += t.perUnit;
      if (!(unit > 0)) continue;
      const double sure = unit / row.sigma;
      if (sure > bestSure) {
        bestSure = sure;
        best = row.observed / unit;
      }
    }
    return best;
  };

  // A candidate's strongest gamma photopeak term, and its row.
  const auto strongest = [&](size_t n, const Row** at) -> const Term* {
    const Term* best = nullptr;
    for (const Row& row : m.rows)
      for (const Term& t : row.terms)
        if (t.column == n && t.kind == Kind::Photopeak && in.candidates[n].lines[size_t(t.line)].type == 1 &&
            (!best || t.perUnit > best->perUnit)) {
          best = &t;
          *at = &row;
        }
    return best;
  };
  // Why a candidate left out is: the line that would contradict it had it
  // made its best peak, else its amplitude's size in counts of its
  // strongest line.
  const auto leftOut = [&](size_t n) {
    const double x = alone(n);
    int r = -1;
    double by = 0;
    if (x > 0) worstLine(n, x, &r, &by);
    if (r >= 0 && by > 3.0) return verdictAt(n, x, r, Why::Contradicted);
    Verdict v;
    v.why = Why::NotSignificant;
    v.candidate = int(n);
    const Row* row = nullptr;
    if (const Term* t = strongest(n, &row)) {
      v.energy = t->energy;
      v.line = t->line;
      v.expected = a[n] * t->perUnit;
      v.found = unc[n] * t->perUnit;
    }
    return v;
  };
  std::vector<bool> hasGamma(c, false);
  for (size_t n = 0; n < c; ++n)
    for (const Line& l : in.candidates[n].lines) hasGamma[n] = hasGamma[n] || (l.type == 1 && l.intensity > 0);
  // A peak of one of its gamma lines that the rest of the model, fitted
  // without it, cannot explain within the uncertainty of the rest's shares:
  // the shield's x-rays and the annihilation line, whose sizes are free,
  // take what they can first.
  // (A peak nothing else may explain needs no fit without it: most do not.)
  const auto gammaEvidenceAlone = [&](size_t n) {
    const auto mineAt = [&](const Row& row) { return row.peak ? own(row, n, a, true) : 0.0; };
    const auto alone = [&](const Row& row) {
      for (const Term& t : row.terms)
        if (t.column != n && (t.candidate < 0 || use[t.column])) return false;
      return true;
    };
    for (const Row& row : m.rows)
      if (mineAt(row) > 2.0 * row.sigma && alone(row) && row.observed > 3.0 * row.sigma) return true;
    return false;
  };
  const auto gammaEvidence = [&](size_t n) {
    if (gammaEvidenceAlone(n)) return true;
    const auto mineAt = [&](const Row& row) { return row.peak ? own(row, n, a, true) : 0.0; };
    std::vector<bool> without = use;
    without[n] = false;
    std::vector<double> b, bUnc;
    m.fit(without, &b, &bUnc);
    // A peak it takes a part of: where the rest leave it unexplained, its
    // share may be small only because its other lines' places hold it
    // down (a scintillator's lines that no peak was found at), but it is
    // then a fair part of what the rest leave.
    for (const Row& row : m.rows) {
      const double mine = mineAt(row);
      if (!(mine > row.sigma)) continue;
      const double rest = m.predicted(row, b);
      if (row.observed - rest > 3.0 * std::sqrt(m.variance(row, b)) &&
          (mine > 2.0 * row.sigma || mine >= kFairPart * (row.observed - rest)))
        return true;
    }
    return false;
  };
  // How far a fit leaves the spectrum: every peak's counts against what it
  // puts there, and every place without a peak where it puts more than the
  // spectrum holds.
  const auto misfit = [&](const std::vector<double>& amp) {
    double sum = 0;
    for (const Row& row : m.rows) {
      const double pred = m.predicted(row, amp);
      if (!row.peak && pred <= row.observed) continue;
      sum += std::pow(row.observed - pred, 2) / m.variance(row, amp);
    }
    return sum;
  };
  // Whether two candidates' gamma photopeaks fall into one found peak.
  const auto sharesPeak = [&](size_t x, size_t y) {
    for (size_t p = 0; p < in.peaks.size(); ++p) {
      bool hasX = false, hasY = false;
      for (const Term& t : m.rows[p].terms)
        if (t.kind == Kind::Photopeak && t.candidate >= 0 &&
            in.candidates[size_t(t.candidate)].lines[size_t(t.line)].type == 1) {
          hasX = hasX || size_t(t.candidate) == x;
          hasY = hasY || size_t(t.candidate) == y;
        }
      if (hasX && hasY) return true;
    }
    return false;
  };
  // A candidate refused stays out; one dropped as not significant comes
  // back whenever one is refused, as the counts it could not claim may be
  // its own then.
  std::vector<bool> refused(c, false);
  const auto reinstate = [&]() {
    for (size_t n = 0; n < c; ++n)
      if (!refused[n]) use[n] = true;
  };
  // Those whose fits without them the last round asked for: the next
  // round mostly asks for them again, and they are fitted beside its own.
  std::vector<bool> askedWithout(c, false);
  for (size_t round = 0; round <= (c + 1) * (c + 2); ++round) {
    {
      std::vector<std::vector<bool>> sets{use};
      for (size_t n = 0; n < c; ++n)
        if (use[n] && askedWithout[n]) {
          sets.push_back(use);
          sets.back()[n] = false;
        }
      m.fitAll(sets);
    }
    m.fit(use, &a, &unc);
    // A candidate whose line the spectrum contradicts beyond its
    // uncertainty goes first, the most contradicted one.
    int refuse = -1;
    double most = 3.0;
    int refuseRow = -1;
    for (size_t n = 0; n < c; ++n) {
      if (!use[n] || !(a[n] > 0)) continue;
      int r = -1;
      double by = 0;
      worstLine(n, a[n], &r, &by);
      if (r >= 0 && by > most) {
        most = by;
        refuse = int(n);
        refuseRow = r;
      }
    }
    // A peak's counts lie about its centroid. Where two candidates share a
    // peak, one whose line lies off it cannot take most of the counts: the
    // peak would stand where its line is. Of a line alone in a peak the
    // window decides.
    if (refuse < 0) {
      const size_t peaks = in.peaks.size();
      // Each peak's centroid as the model puts it, against the found one:
      // the counts' moment about it, per candidate.
      std::vector<double> offAt(peaks, 0.0), sureAt(peaks, 0.0);
      // A strong peak the model explains, most of it by one line, shows
      // where the calibration puts the lines there; those, by energy.
      std::vector<std::pair<double, size_t>> scalePeaks;
      for (size_t r = 0; r < peaks; ++r) {
        const Row& row = m.rows[r];
        double total = 0, moment = 0, largest = 0;
        for (const Term& t : row.terms) {
          const double counts = a[t.column] * t.perUnit;
          total += counts;
          if (t.candidate < 0 || t.kind != Kind::Photopeak || !use[t.column]) continue;
          moment += counts * (t.energy - row.energy);
          largest = std::max(largest, counts);
        }
        const double held = std::max(row.observed, total);
        offAt[r] = held > 0 ? moment / held : 0.0;
        sureAt[r] = row.fwhm / 2.3548 / std::sqrt(std::max(row.observed, 1.0));
        if (row.fwhm > 0 && row.observed > 5.0 * row.sigma && largest >= 0.8 * held &&
            std::fabs(row.observed - m.predicted(row, a)) <= 2.0 * std::sqrt(m.variance(row, a)))
          scalePeaks.emplace_back(row.energy, r);
      }
      std::sort(scalePeaks.begin(), scalePeaks.end());
      std::vector<double> part(c), partMoment(c);
      for (size_t r = 0; r < peaks && refuse < 0; ++r) {
        const Row& row = m.rows[r];
        if (!(row.observed > 3.0 * row.sigma) || !(row.fwhm > 0)) continue;
        // The centroid is as sure as the counts make it, and the lines'
        // places as most of the window the search allows them. Between two
        // peaks that show the scale, the calibration is known there as
        // they show it, within how far they differ: where that is the
        // sharper, the lines lie within half the window of where it puts
        // them.
        double scale = 0;
        double allowed = 3.0 * sureAt[r] + 0.75 * in.peaks[r].window;
        const auto next = std::upper_bound(scalePeaks.begin(), scalePeaks.end(),
                                           std::make_pair(row.energy, std::numeric_limits<size_t>::max()));
        const auto before = std::lower_bound(scalePeaks.begin(), scalePeaks.end(),
                                             std::make_pair(row.energy, size_t(0)));
        if (before != scalePeaks.begin() && next != scalePeaks.end()) {
          const size_t lo = (before - 1)->second, hi = next->second;
          const double w = (row.energy - m.rows[lo].energy) / (m.rows[hi].energy - m.rows[lo].energy);
          const double sure = std::hypot(sureAt[r], std::hypot((1.0 - w) * sureAt[lo], w * sureAt[hi]));
          const double within = 3.0 * sure + 0.5 * in.peaks[r].window + std::fabs(offAt[lo] - offAt[hi]);
          if (within < allowed) {
            scale = (1.0 - w) * offAt[lo] + w * offAt[hi];
            allowed = within;
          }
        }
        const double off = offAt[r] - scale;
        if (std::fabs(off) <= allowed) continue;
        // The one whose lines lie farthest off, on the side the centroid
        // is pulled to, where another's lie nearer the centroid than
        // halfway to them: the counts are that one's.
        std::fill(part.begin(), part.end(), 0.0);
        std::fill(partMoment.begin(), partMoment.end(), 0.0);
        for (const Term& t : row.terms) {
          if (t.candidate < 0 || t.kind != Kind::Photopeak || !use[t.column]) continue;
          part[t.column] += a[t.column] * t.perUnit;
          partMoment[t.column] += a[t.column] * t.perUnit * (t.energy - row.energy);
        }
        double farthest = allowed, nearest = std::numeric_limits<double>::max();
        int pulling = -1;
        for (size_t n = 0; n < c; ++n) {
          if (!(part[n] > 0)) continue;
          const double own = partMoment[n] / part[n] - scale;
          nearest = std::min(nearest, std::fabs(own));
          if (own * off > 0 && std::fabs(own) > farthest) {
            farthest = std::fabs(own);
            pulling = int(n);
          }
        }
        if (pulling >= 0 && nearest <= 0.5 * farthest) {
          refuse = pulling;
          refuseRow = int(r);
        }
      }
    }
    if (refuse >= 0) {
      // Told at the amplitude its own best peak gives it, where that is
      // more: what it would put at the line had it made that peak.
      const double x = std::max(a[size_t(refuse)], alone(size_t(refuse)));
      int r = -1;
      double by = 0;
      worstLine(size_t(refuse), x, &r, &by);
      if (r >= 0) refuseRow = r;
      res.refused[size_t(refuse)] = verdictAt(size_t(refuse), x, refuseRow, Why::Contradicted);
      use[size_t(refuse)] = false;
      refused[size_t(refuse)] = true;
      reinstate();
      continue;
    }
    // Then the least significant, one at a time: of two that share their
    // evidence the weaker gives way and the other stands. A candidate is
    // significant by its amplitude against its uncertainty, or by how much
    // it lowers the misfit of the whole fit (the square of its
    // significance), which its other lines' places without a peak weigh in
    // as the fit does.
    // (Its significance in the fit amp of a set that holds it; one at
    // less than its uncertainty goes anyway.)
    const auto significance = [&](size_t n, const std::vector<bool>& set, const std::vector<double>& amp,
                                  const std::vector<double>& ampUnc) {
      if (!(amp[n] > 0)) return 0.0;
      const double byAmplitude = amp[n] / ampUnc[n];
      if (byAmplitude >= in.significance || byAmplitude <= 1.0) return byAmplitude;
      std::vector<bool> without = set;
      without[n] = false;
      std::vector<double> b, bUnc;
      m.fit(without, &b, &bUnc);
      return std::max(byAmplitude, std::sqrt(std::max(0.0, misfit(b) - misfit(amp))));
    };
    int weakest = -1;
    double lowest = in.significance;
    // The fits without each that its amplitude alone does not decide.
    const auto fitsWithout = [&](size_t n, const std::vector<bool>& set, const std::vector<double>& amp,
                                 const std::vector<double>& ampUnc, std::vector<std::vector<bool>>* sets) {
      const double byAmplitude = amp[n] / ampUnc[n];
      if (!(amp[n] > 0) || byAmplitude >= in.significance || byAmplitude <= 1.0) return;
      sets->push_back(set);
      sets->back()[n] = false;
    };
    std::vector<std::vector<bool>> withouts;
    for (size_t n = 0; n < c; ++n) {
      const size_t before = withouts.size();
      if (use[n]) fitsWithout(n, use, a, unc, &withouts);
      askedWithout[n] = withouts.size() > before;
    }
    m.fitAll(withouts);
    std::vector<double> z(c, 0.0);
    for (size_t n = 0; n < c; ++n)
      if (use[n]) z[n] = significance(n, use, a, unc);
    // A member of a decay series that a significant member requires is
    // there whether or not its own lines stand out: where the fit gives it
    // more than its uncertainty, the series' evidence is its own.
    std::vector<bool> required(c, false);
    for (size_t m = 0; m < c; ++m)
      if (use[m] && z[m] >= in.significance)
        for (const Candidate::Coupled& k : in.candidates[m].coupled)
          if (k.candidate < c) required[k.candidate] = true;
    for (size_t n = 0; n < c; ++n)
      if (use[n] && required[n] && z[n] < in.significance && a[n] > unc[n]) z[n] = in.significance;
    for (size_t n = 0; n < c; ++n) {
      if (!use[n]) continue;
      if (z[n] < lowest || (weakest < 0 && z[n] < in.significance)) {
        lowest = z[n];
        weakest = int(n);
      }
    }
    if (weakest >= 0) {
      // Two weak ones that share a peak are each weak beside the other:
      // of them, the one that stands the better on its own stays for now,
      // and the weakest of the rest goes.
      std::vector<size_t> share;
      for (size_t n = 0; n < c; ++n)
        if (use[n] && a[n] > unc[n] && z[n] < in.significance && sharesPeak(n, size_t(weakest)))
          share.push_back(n);
      int kept = -1;
      if (share.size() > 1) {
        std::vector<std::vector<bool>> sets;
        for (size_t n : share) {
          sets.push_back(use);
          for (size_t o : share) sets.back()[o] = o == n;
        }
        m.fitAll(sets);
        withouts.clear();
        for (size_t k = 0; k < share.size(); ++k) {
          std::vector<double> b, bUnc;
          m.fit(sets[k], &b, &bUnc);
          fitsWithout(share[k], sets[k], b, bUnc, &withouts);
        }
        m.fitAll(withouts);
        double best = -1, worst = std::numeric_limits<double>::max();
        for (size_t n : share) {
          std::vector<bool> alone = use;
          for (size_t o : share) alone[o] = o == n;
          std::vector<double> b, bUnc;
          m.fit(alone, &b, &bUnc);
          const double zAlone = significance(n, alone, b, bUnc);
          if (zAlone > best) {
            best = zAlone;
            kept = int(n);
          }
          if (zAlone < worst) {
            worst = zAlone;
            weakest = int(n);
          }
        }
        if (kept == weakest) kept = -1;
      }
      // Those the fit left at nothing, or at less than its uncertainty, go
      // together: without them it is nearly the same fit.
      for (size_t n = 0; n < c; ++n)
        if (n == size_t(weakest) || (use[n] && !(a[n] > unc[n]) && int(n) != kept)) {
          use[n] = false;
          res.refused[n] = leftOut(n);
        }
      continue;
    }
    // A series member shown by one peak only stands with the members whose
    // lines must then be there.
    int lonely = -1;
    Verdict lonelyWhy;
    for (size_t n = 0; n < c && lonely < 0; ++n) {
      if (!use[n] || in.candidates[n].coupled.empty()) continue;
      int evidence = 0;
      const Row* evidenceRow = nullptr;
      double shapeUnc = 0;  // of its one line against the members' lines
      for (const Row& row : m.rows)
        if (row.peak && own(row, n, a, true) > 3.0 * row.sigma) {
          ++evidence;
          evidenceRow = &row;
          for (const Term& t : row.terms)
            if (t.column == n && t.kind == Kind::Photopeak) shapeUnc = std::max(shapeUnc, t.relUnc);
        }
      if (evidence > 1) continue;
      for (const Candidate::Coupled& k : in.candidates[n].coupled) {
        // Its amplitude is as sure as the efficiency's shape at its line:
        // the members must hold their share within twice that. A member
        // left out as not significant for now counts with what the fit
        // gives it beside the others, within what they leave it sure of: a
        // peak of its weak line that another nuclide explains is not its
        // own, nor refuses it.
        const double need = k.ratio * a[n] / (1.0 + 2.0 * shapeUnc);
        double have = use[k.candidate] ? a[k.candidate] : 0.0, haveUnc = unc[k.candidate];
        if (!use[k.candidate] && !refused[k.candidate]) {
          std::vector<bool> with = use;
          with[k.candidate] = true;
          std::vector<double> b, bUnc;
          m.fit(with, &b, &bUnc);
          have = b[k.candidate];
          haveUnc = m.uncertaintyBeside(b, k.candidate);
        }
        const double most = have + 3.0 * haveUnc;
        if (most >= need) continue;
        // A peak holding more than the series gives, where the member
        // that must be there has no line, is not contradicted by it: the
        // rest is something the library does not know. The member stands
        // if, at the share the series allows, it still explains a
        // significant part of its peak.
        const auto hasLineIn = [&](const Row& row) {
          for (const Term& t : row.terms)
            if (t.column == k.candidate) return true;
          return false;
        };
        if (most > 0 && evidenceRow && !hasLineIn(*evidenceRow)) {
          std::vector<double> held(a);
          held[n] = a[n] * most / need;
          if (own(*evidenceRow, n, held, true) > 3.0 * evidenceRow->sigma) continue;
        }
        // Its strongest line's row: what the member would put there.
        const Row* row = nullptr;
        const Term* t = strongest(k.candidate, &row);
        if (!t) continue;
        Verdict v;
        v.why = Why::SeriesMissing;
        v.candidate = int(k.candidate);
        v.energy = t->energy;
        v.line = t->line;
        v.found = row->peak ? row->observed : row->atMost;
        v.expected = need * t->perUnit;
        lonely = int(n);
        lonelyWhy = v;
        break;
      }
    }
    // Last, each that stands needs a gamma peak of its own (x-rays and
    // annihilation tell an element or a positron, not a nuclide). A
    // member its series requires has the series' peaks for evidence: a
    // found peak it takes a part of beyond that peak's uncertainty is
    // enough then (a daughter's weak line among its series' others).
    const auto inAPeak = [&](size_t n) {
      for (size_t p = 0; p < in.peaks.size(); ++p)
        if (own(m.rows[p], n, a, true) > m.rows[p].sigma) return true;
      return false;
    };
    const auto needsOwnPeak = [&](size_t n) {
      return use[n] && a[n] > 0 && hasGamma[n] && !(required[n] && a[n] > unc[n] && inAPeak(n));
    };
    if (lonely < 0) {
      withouts.clear();
      for (size_t n = 0; n < c; ++n)
        if (needsOwnPeak(n) && !gammaEvidenceAlone(n)) {
          withouts.push_back(use);
          withouts.back()[n] = false;
        }
      m.fitAll(withouts);
    }
    if (lonely < 0) {
      std::vector<size_t> lacking;
      for (size_t n = 0; n < c; ++n)
        if (needsOwnPeak(n) && !gammaEvidence(n)) lacking.push_back(n);
      // Two that stand on one peak may each lack a peak of their own only
      // beside the other, and the first asked would go. Each is fitted
      // without the others that lack one and share its peaks: of such a
      // group, the one whose fit leaves the spectrum the farthest goes (of
      // the groups', the least significant so), whichever came first.
      const size_t k = lacking.size();
      std::vector<int> group(k, -1);
      for (size_t i = 0; i < k; ++i) {
        if (group[i] >= 0) continue;
        group[i] = int(i);
        for (bool grew = true; grew;) {
          grew = false;
          for (size_t x = 0; x < k; ++x)
            if (group[x] == int(i))
              for (size_t y = 0; y < k; ++y)
                if (group[y] < 0 && sharesPeak(lacking[x], lacking[y])) {
                  group[y] = int(i);
                  grew = true;
                }
        }
      }
      std::vector<std::vector<bool>> sets(k, use);
      for (size_t i = 0; i < k; ++i)
        for (size_t j = 0; j < k; ++j)
          if (j != i && group[j] == group[i]) sets[i][lacking[j]] = false;
      m.fitAll(sets);
      withouts.clear();
      std::vector<double> left(k, 0.0), zAlone(k, 0.0);
      std::vector<std::vector<double>> b(k), bUnc(k);
      for (size_t i = 0; i < k; ++i) {
        m.fit(sets[i], &b[i], &bUnc[i]);
        left[i] = misfit(b[i]);
        fitsWithout(lacking[i], sets[i], b[i], bUnc[i], &withouts);
      }
      m.fitAll(withouts);
      for (size_t i = 0; i < k; ++i) zAlone[i] = significance(lacking[i], sets[i], b[i], bUnc[i]);
      double lowest = std::numeric_limits<double>::max();
      for (size_t i = 0; i < k; ++i) {
        bool worstOfGroup = true;
        for (size_t j = 0; j < k; ++j)
          if (j != i && group[j] == group[i] &&
              (left[j] > left[i] || (left[j] == left[i] && zAlone[j] < zAlone[i])))
            worstOfGroup = false;
        if (worstOfGroup && zAlone[i] < lowest) {
          lowest = zAlone[i];
          lonely = int(lacking[i]);
        }
      }
      if (lonely >= 0) lonelyWhy = leftOut(size_t(lonely));
    }
    if (lonely >= 0) {
      res.refused[size_t(lonely)] = lonelyWhy;
      use[size_t(lonely)] = false;
      refused[size_t(lonely)] = true;
      reinstate();
      continue;
    }
    break;
  }
  res.amplitude.assign(a.begin(), a.begin() + std::ptrdiff_t(c));
  res.amplitudeUnc.assign(unc.begin(), unc.begin() + std::ptrdiff_t(c));
  for (size_t n = 0; n < c; ++n) res.named[n] = use[n] && a[n] > 0;
  // A place is a hint, not a peak: beyond twice its uncertainty it points
  // the search there (what a peak then needs is the search's to say).
  for (size_t n = 0; n < c; ++n)
    if (res.named[n])
      for (const Candidate::Coupled& k : in.candidates[n].coupled) {
        if (k.candidate >= c || res.named[k.candidate]) continue;
        const Row* row = nullptr;
        const Term* t = strongest(k.candidate, &row);
        if (!t || row->peak) continue;
        std::vector<double>& places = res.seriesPlaces;
        if (row->observed - m.predicted(*row, a) > 2.0 * std::sqrt(m.variance(*row, a)) &&
            std::find(places.begin(), places.end(), t->energy) == places.end())
          places.push_back(t->energy);
      }

  // Each peak's explanation by what stands, largest first.
  const size_t peaks = in.peaks.size();
  std::vector<double> largest(c, 0.0);
  for (size_t p = 0; p < peaks; ++p)
    for (const Term& t : m.rows[p].terms)
      if (t.candidate >= 0 && t.kind == Kind::Photopeak)
        largest[size_t(t.candidate)] = std::max(largest[size_t(t.candidate)], a[t.column] * t.perUnit);
  res.explained.assign(peaks, {});
  res.unnamed.assign(peaks, Verdict());
  for (size_t p = 0; p < peaks; ++p) {
    const Row& row = m.rows[p];
    std::vector<Contribution>& out = res.explained[p];
    for (const Term& t : row.terms) {
      if (!use[t.column]) continue;
      const double counts = a[t.column] * t.perUnit;
      if (!(counts > 0)) continue;
      out.push_back({t.candidate, t.line, t.kind, t.energy, counts});
    }
    std::sort(out.begin(), out.end(),
              [](const Contribution& x, const Contribution& y) { return x.counts > y.counts; });
    double pred = m.predicted(row, a);
    const double sd = std::sqrt(m.variance(row, a));
    // A peak goes to its largest share where that explains it, holds a
    // fair part of it, or is one of its nuclide's strong lines.
    const auto explains = [&]() {
      bool whole =
          !out.empty() && (row.observed - pred <= 3.0 * sd || out.front().counts >= kFairPart * row.observed);
      if (!whole && !out.empty() && out.front().candidate >= 0 && out.front().kind == Kind::Photopeak)
        whole = out.front().counts >= 0.1 * largest[size_t(out.front().candidate)];
      return whole;
    };
    bool whole = explains();
    // A named nuclide's line the search left without a peak, within two
    // standard deviations of this one's width: two such lines make one
    // maximum, so where the rest leave the peak unexplained it is that
    // line's, which the calibration put a little off it. Its place holds
    // the peak's counts, which the fit weighed there.
    if (!whole && row.fwhm > 0) {
      const size_t before = out.size();
      for (size_t r = peaks; r < m.rows.size(); ++r)
        for (const Term& t : m.rows[r].terms) {
          if (t.candidate < 0 || t.kind != Kind::Photopeak || !use[t.column] || !(a[t.column] > 0) ||
              in.candidates[size_t(t.candidate)].lines[size_t(t.line)].type != 1 ||
              std::fabs(t.energy - row.energy) > row.fwhm / std::sqrt(2.0 * std::log(2.0)))
            continue;
          const double counts = std::min(a[t.column] * t.perUnit, row.observed);
          out.push_back({t.candidate, t.line, t.kind, t.energy, counts});
          pred += counts;
        }
      if (out.size() > before) {
        std::sort(out.begin(), out.end(),
                  [](const Contribution& x, const Contribution& y) { return x.counts > y.counts; });
        whole = explains();
      }
    }
    if (whole && out.front().kind != Kind::ShieldXRay) continue;
    // Left unexplained: the best hypothesis among every candidate, named
    // or not, at the amplitude its best evidence gives it.
    Verdict v;
    v.found = row.observed;
    v.energy = row.energy;
    if (!out.empty() && out.front().kind == Kind::ShieldXRay) {
      v.why = Why::XRay;
      v.energy = out.front().energy;
      v.expected = out.front().counts;
      out.clear();
      res.unnamed[p] = v;
      continue;
    }
    double best = -1;
    for (const Term& t : row.terms) {
      if (t.candidate < 0) continue;
      const size_t n = size_t(t.candidate);
      const double x = use[n] ? a[n] : alone(n);
      const double counts = x * t.perUnit;
      if (counts > best) {
        best = counts;
        v.candidate = t.candidate;
        v.line = t.line;
        v.kind = t.kind;
        v.energy = t.energy;
        v.expected = counts;
      }
    }
    v.why = v.candidate < 0 ? Why::NoLine : v.kind == Kind::Photopeak ? Why::BestCandidate : Why::Artefact;
    out.clear();
    res.unnamed[p] = v;
  }
  return res;
}

}  // namespace nidmodel

