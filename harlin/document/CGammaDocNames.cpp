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
#include <unordered_map>
#include <vector>

#include "CGammaDoc.h"
#include "CNID.h"
#include "HarlinLimits.h"
#include "JNID.h"
#include "gx.h"
#include "jcal.h"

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
  long long id = 0;  // its key times ten plus its state
  double confidence = 0;
  int lines = 0, matched = 0;
  std::vector<Line> entries;
  // What its strongest key line puts into a peak, relative (of all its
  // lines when it has no key line): set once its entries are read, as
  // every line of it is weighed against it.
  double strongest = 0;

  void findStrongest() {
    double key = 0, any = 0;
    for (const Line& l : entries) {
      any = std::max(any, l.expected);
      if (l.keyLine) key = std::max(key, l.expected);
    }
    strongest = key > 0 ? key : any;
  }
  // A gamma line that gives little of what the nuclide shows: below 1 %, or
  // its expected area below a tenth of its strongest key line's. Such a
  // line may name a peak only where no stronger line of another nuclide
  // explains it. X-ray peaks are mostly the fluorescence of the shield and
  // the crystal, whatever the emitter's intensities: an x-ray line is never
  // weak.
  bool weak(const Line& l) const {
    return gamma(l) && (l.intensity < 1.0 || l.expected < 0.1 * strongest);
  }
  bool matchedKey(int key) const {
    return std::any_of(entries.begin(), entries.end(),
                       [key](const Line& l) { return l.key == key && l.peak >= 0; });
  }
};

// The candidates read from the search's own, without a call for each line.
template <class Efficiency>
std::vector<Nuclide> candidatesOf(const CNID* h, const Efficiency& efficiency) {
  std::vector<Nuclide> out;
  if (!h) return out;
  out.reserve(h->Nuclides().size());
  for (const auto& c : h->Nuclides()) {
    Nuclide nu;
    nu.confidence = c->GetConfidence();
    nu.lines = c->GetNrEnergyLines();
    nu.matched = c->GetNrMatchedEnergyLines();
    nu.id = static_cast<long long>(c->GetNuclideKey()) * 10 + c->GetMetastableState();
    nu.entries.reserve(c->EnergyLines().size());
    for (const CWeighedNuclide::stEnergyLine& e : c->EnergyLines()) {
      Line l;
      l.key = e.RadId;
      l.type = e.Subtype;
      l.peak = e.matched ? e.peakIndex : -1;
      l.score = e.score;
      l.energy = e.Ev;
      l.energyUnc = e.Ee;
      l.intensity = e.RadIntv;
      l.intensityUnc = e.RadInte;
      l.keyLine = e.Keyline;
      l.expected = l.intensity * efficiency(l.energy);
      nu.entries.push_back(l);
    }
    nu.findStrongest();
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

// What a peak may be besides a nuclide's line: an artefact of a stronger
// photopeak in the detector (its backscatter peak, its Compton edge, an
// escape peak), or an x-ray of the crystal or of a lead shield.
constexpr int kXRay = 100;
struct Feature {
  int kind = 0;       // CNID's match kind (9 to 14), kXRay, or 0: none
  int parent = -1;    // the photopeak it is an artefact of
  double energy = 0;  // where the artefact lies: keV
};

// Each peak's feature. An artefact takes at most a share of its photopeak,
// in a germanium crystal and in a scintillator: a backscatter peak a fifth
// and a half (a scintillator's peak may sit on it), more under a line of
// MeV whose photopeak holds only a few percent of its photons (0.3 per MeV:
// Tl-208's 2614.5 keV line puts two thirds of its peak's counts at 232.8
// keV); a Compton edge a tenth and three tenths; a pair escape peak three
// tenths and (a scintillator's crystal stops the annihilation photons far
// better) fifteen hundredths; the crystal's x-ray escape peak three tenths
// and a half (only below four times its K-alpha energy). A scintillator's
// backscatter peak is broad: from the energy of a photon scattered back to
// 1.3 times it (a shield scatters over many angles), a FWHM either side; a
// germanium search finds a peak on that hump only where it is highest, as
// the photons scattered straight back put it.
template <class Input, class Crystal>
std::vector<Feature> featuresBeside(const std::vector<Input>& in,
                                    const std::vector<bool>& photopeak, const Crystal& c) {
  constexpr double kElectron = 510.999;
  // Below this a photopeak's Compton edge lies among the x-rays and the
  // threshold, too faint and too broad to make a peak.
  constexpr double kEdgeFrom = 200.0;
  // Lead's and bismuth's K x-rays, from the fluorescence of a shield.
  constexpr double kShield[] = {72.805, 74.815, 74.969, 77.107, 84.450,
                                84.938, 87.300, 87.349, 89.784};
  const double backscatter = c.germanium ? 0.2 : 0.5, edge = c.germanium ? 0.1 : 0.3,
               pair = c.germanium ? 0.3 : 0.15, escape = c.germanium ? 0.3 : 0.5;
  std::vector<Feature> out(in.size());
  // The photopeaks in order, each with the energy of its photons scattered
  // straight back: every peak is held against each of them.
  struct Parent {
    size_t at;
    double scattered;
  };
  std::vector<Parent> parents;
  for (size_t j = 0; j < in.size(); ++j)
    if (photopeak[j]) parents.push_back({j, in[j].energy / (1.0 + 2.0 * in[j].energy / kElectron)});
  for (size_t i = 0; i < in.size(); ++i) {
    const Input& p = in[i];
    if (!(p.energy > 0)) continue;
    const double w = p.fwhm > 0 ? p.fwhm : p.window;
    double parentArea = 0;
    for (const Parent& parent : parents) {
      const size_t j = parent.at;
      const Input& q = in[j];
      if (j == i || !(q.energy > p.energy) || !(q.area > parentArea)) continue;
      const double e = q.energy, share = p.area / q.area;
      const double scattered = parent.scattered;
      int kind = 0;
      double at = 0;
      if (e > 2.0 * kElectron + p.window && share <= pair &&
          std::fabs(p.energy - (e - kElectron)) <= p.window) {
        kind = CNID::kSingleEscape;
        at = e - kElectron;
      } else if (e > 2.0 * kElectron + p.window && share <= pair &&
                 std::fabs(p.energy - (e - 2.0 * kElectron)) <= p.window) {
        kind = CNID::kDoubleEscape;
        at = e - 2.0 * kElectron;
      } else if (c.kAlpha > 0 && e > c.kAlpha && e <= 4.0 * c.kAlpha && share <= escape &&
                 std::fabs(p.energy - (e - c.kAlpha)) <= p.window) {
        kind = CNID::kXRayEscapeK;
        at = e - c.kAlpha;
      } else if (e >= kEdgeFrom && share <= edge && std::fabs(p.energy - (e - scattered)) <= w) {
        kind = CNID::kComptonEdge;
        at = e - scattered;
      } else if (share <= std::max(backscatter, 0.3 * e / 1000.0) && p.energy >= scattered - w &&
                 p.energy <= (c.germanium ? scattered + w : 1.3 * scattered + w)) {
        kind = CNID::kBackScatter;
        at = scattered;
      }
      if (kind == 0) continue;
      out[i] = {kind, int(j), at};
      parentArea = q.area;
    }
    if (out[i].kind != 0) continue;
    // The nearest one: a scintillator's window holds several.
    const auto nearer = [&](double x) {
      if (std::fabs(p.energy - x) <= p.window &&
          (out[i].kind == 0 || std::fabs(p.energy - x) < std::fabs(p.energy - out[i].energy)))
        out[i] = {kXRay, -1, x};
    };
    for (double x : kShield) nearer(x);
    if (c.kAlpha > 0) {
      nearer(c.kAlpha);
      nearer(c.kBeta);
    }
  }
  return out;
}

// A photopeak that is itself an artefact of a stronger one makes none: a
// backscatter peak has no escape peak of its own.
template <class Input, class Crystal>
std::vector<Feature> featuresOf(const std::vector<Input>& in, std::vector<bool> photopeak,
                                const Crystal& c) {
  std::vector<Feature> first = featuresBeside(in, photopeak, c);
  bool changed = false;
  for (size_t i = 0; i < in.size(); ++i)
    if (first[i].parent >= 0 && photopeak[i]) {
      photopeak[i] = false;
      changed = true;
    }
  // Where no photopeak is an artefact itself, the same photopeaks give the same.
  if (!changed) return first;
  return featuresBeside(in, photopeak, c);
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
  // Of a peak's lines (energies to 0.01 keV) only whether there are more
  // than one matters, and the first where there is one.
  struct Lines {
    int distinct = 0;  // 0, 1, or 2 for two or more
    double first = 0;
  };
  std::vector<Lines> linesOf(peaks);
  std::vector<bool> ofNamed(peaks, false);
  for (const Nuclide& nu : all)
    for (const Line& l : nu.entries)
      if (l.peak >= 0 && size_t(l.peak) < peaks && gamma(l) && l.intensity >= 2.0) {
        const double e = std::round(l.energy * 100.0) / 100.0;
        Lines& at = linesOf[size_t(l.peak)];
        // Apart as an ordered set tells energies apart.
        if (at.distinct == 0) {
          at = {1, e};
        } else if (at.distinct == 1 && (e < at.first || at.first < e)) {
          at.distinct = 2;
        }
        if (nu.confidence > m_nidConfidence) ofNamed[size_t(l.peak)] = true;
      }
  std::vector<DriftPoint> points;
  for (size_t i = 0; i < peaks; ++i)
    if (linesOf[i].distinct == 1 && ofNamed[i] && m_nidInputs[i].area > 0)
      points.push_back(
          {m_nidInputs[i].energy, m_nidInputs[i].energy - linesOf[i].first, m_nidInputs[i].window});
  const Drift drift = driftOf(points);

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
    // Two peaks are enough: the first, and any other.
    int firstConfirming = -1;
    bool confirmed = false;
    for (const Line& l : nu.entries)
      if (reference && l.peak >= 0 && l.peak != reference->peak && gamma(l) && !l.keyLine &&
          !nu.weak(l)) {
        if (firstConfirming < 0)
          firstConfirming = l.peak;
        else if (l.peak != firstConfirming)
          confirmed = true;
      }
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
      if (!reference || !(reference->expected > 0)) continue;
      // What the line would have put into its peak, from the reference
      // line's area, and what the spectrum shows there.
      const auto& own = input(reference->peak);
      const double expected = own.area * k.expected / reference->expected;
      NidLine verdict = nidJudgeLine(k.energy, expected, own.areaUnc / own.area,
                                     size_t(reference->peak));
      // Two more strong lines in peaks of their own outweigh a key line
      // missing where another's peak may hide it; never one the spectrum
      // contradicts.
      if (confirmed && (verdict == NidLine::Missing || verdict == NidLine::Doubtful))
        verdict = NidLine::Consistent;
      if (verdict == NidLine::Missing || verdict == NidLine::Absent ||
          verdict == NidLine::Contradicted) {
        NidWhy& why = m_nidNuclideWhy[nu.id];
        if (why.kind == 0)
          why = {verdict == NidLine::Contradicted ? GX_NID_WHY_CONTRADICTED
                                                  : GX_NID_WHY_KEY_LINE_MISSING,
                 k.energy, k.key};
        continue;
      }
      // A line the spectrum cannot judge (below its detection limit, under
      // a larger neighbour, at a peak whose fit failed) or that it does not
      // contradict leaves the name to the other lines; one that should have
      // passed its decision threshold and did not makes the nuclide
      // doubtful.
      optional.insert(k.key);
      if (verdict == NidLine::Doubtful) m_nidDoubtfulKeys.push_back(k.key);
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
  // Each identification peak's peak of the document, looked up once.
  std::vector<stPeak*> peakAt(m_nidInputs.size(), nullptr);
  for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
    const size_t pos = static_cast<size_t>(it.value());
    if (it.key() >= 0 && size_t(it.key()) < peakAt.size() && pos < m_peaks.size())
      peakAt[size_t(it.key())] = &m_peaks[pos];
  }
  const auto peakOf = [&](int i) -> stPeak* {
    if (i >= 0 && size_t(i) < peakAt.size()) return peakAt[size_t(i)];
    if (!map.contains(i)) return nullptr;
    const size_t pos = static_cast<size_t>(map.value(i));
    return pos < m_peaks.size() ? &m_peaks[pos] : nullptr;
  };

  // Every nuclide with a line in a peak's window is a candidate of that
  // peak, also one whose missing key line set its confidence to 0: the list
  // shows what the peak could have been, and why it is not.
  // A peak's record is made once: the line that is named takes it again.
  std::unordered_map<const Line*, stNucLib> made;
  for (const Nuclide& nu : all)
    for (const Line& l : nu.entries)
      if (l.peak >= 0 && l.score > 0)
        if (stPeak* p = peakOf(l.peak))
          insertCandidate(&p->candidates, made.emplace(&l, record(nu, l)).first->second);
  const auto recordOf = [&](const Nuclide& nu, const Line& l) {
    const auto it = made.find(&l);
    return it != made.end() ? it->second : record(nu, l);
  };

  // The claims of the nuclides that are named: one peak per line, the one
  // that lies closest to it.
  struct Claim {
    size_t nuclide;
    Line line;
    double distance;
    const Line* entry;  // the line among its nuclide's entries
  };
  const size_t peaks = m_nidInputs.size();
  // The peaks a candidate's strong line explains: artefacts are looked
  // for beside them.
  std::vector<bool> photopeak(peaks, false);
  for (const Nuclide& nu : all)
    if (nu.confidence > m_nidConfidence)
      for (const Line& l : nu.entries)
        if (l.peak >= 0 && size_t(l.peak) < peaks && l.type <= 7 && !nu.weak(l))
          photopeak[size_t(l.peak)] = true;
  const std::vector<Feature> feature = featuresOf(m_nidInputs, photopeak, nidCrystal());
  std::vector<std::vector<Claim>> claims(peaks);
  std::vector<bool> named(all.size(), false), doubtful(all.size(), false);
  std::vector<int> support(all.size(), 0);
  for (size_t n = 0; n < all.size(); ++n) {
    const Nuclide& nu = all[n];
    named[n] = nu.confidence > m_nidConfidence && nu.matched >= 1 && nu.lines >= 1;
    if (!named[n]) continue;
    // A nuclide whose strong lines all lie on artefacts of stronger peaks
    // or on x-rays is not shown by the spectrum: a backscatter peak is not
    // U-235's 185.7 keV line, nor a lead x-ray Am-243's 74.7 keV line.
    const Feature* on = nullptr;
    bool elsewhere = false;
    for (const Line& l : nu.entries) {
      if (l.peak < 0 || l.score <= 0 || size_t(l.peak) >= peaks || nu.weak(l)) continue;
      const Feature& f = feature[size_t(l.peak)];
      if (f.kind == 0) elsewhere = true;
      if (f.kind != 0 && !on) on = &f;
    }
    if (on && !elsewhere) {
      named[n] = false;
      const double energy = on->parent >= 0 ? m_nidInputs[size_t(on->parent)].energy : on->energy;
      m_nidNuclideWhy[nu.id] = {on->kind == kXRay ? GX_NID_WHY_XRAY : GX_NID_WHY_ARTEFACT, energy, 0};
      continue;
    }
    // A nuclide that only one peak shows needs that peak beyond doubt (a
    // peak of 94 +- 60 counts is no Am-241), and a line that says much of
    // it: one below 1 % alone is not Pu-240 (45.2 keV, 0.045 %, on a
    // samarium K-beta x-ray) nor U-234 (53.2 keV, 0.12 %, on Pb-214's).
    // Whether one peak or more shows it: the first, and any other.
    int shownBy = -1;
    bool several = false;
    const Line* alone = nullptr;
    for (const Line& l : nu.entries)
      if (l.peak >= 0 && l.score > 0 && size_t(l.peak) < peaks) {
        if (shownBy < 0)
          shownBy = l.peak;
        else if (l.peak != shownBy)
          several = true;
        if (!alone || l.intensity > alone->intensity) alone = &l;
      }
    if (shownBy >= 0 && !several) {
      const int at = shownBy;
      const NidInput& only = m_nidInputs[size_t(at)];
      const bool faint = only.areaUnc > 0 && !(only.area > 3.0 * only.areaUnc);
      if (faint || alone->intensity < 1.0) {
        named[n] = false;
        m_nidNuclideWhy[nu.id] = !faint
                                     ? NidWhy{GX_NID_WHY_ALONE_FAINT_LINE, alone->energy, alone->key}
                                     : NidWhy{GX_NID_WHY_FAINT, only.energy, 0};
        continue;
      }
      // Nor one whose line lies far further from that peak than another
      // candidate's strong line: Cs-134's 604.7 keV line is not a
      // scintillator's 585 keV peak, Tl-208's 583.2 keV line at 2 keV.
      double own = 1e300;
      for (const Line& l : nu.entries)
        if (l.peak == at) own = std::min(own, std::fabs(only.energy - l.energy));
      const double width = only.fwhm > 0 ? only.fwhm : only.window;
      const Line* closer = nullptr;
      for (size_t o = 0; o < all.size() && !closer; ++o)
        if (o != n)
          for (const Line& l : all[o].entries)
            if (l.peak == at && l.score > 0 && (l.type <= 7 && !all[o].weak(l)) &&
                std::fabs(only.energy - l.energy) < own - 0.25 * width) {
              closer = &l;
              break;
            }
      if (closer) {
        named[n] = false;
        m_nidNuclideWhy[nu.id] = {GX_NID_WHY_CLOSER_LINE, closer->energy, closer->key};
        continue;
      }
      // Nor one whose line that should give more than that peak the
      // spectrum does not show: Xe-133m's 29.8 keV x-rays under its 233.2
      // keV line, which is Tl-208's 233.4 keV line of a background.
      const Line* unshown = nullptr;
      NidLine verdict = NidLine::Unjudged;
      for (const Line& l : nu.entries) {
        if (l.peak >= 0 || l.type > 8 || !(alone->expected > 0) || l.expected < alone->expected)
          continue;
        verdict = nidJudgeLine(l.energy, only.area * l.expected / alone->expected,
                               only.areaUnc / only.area, size_t(at));
        if (verdict == NidLine::Missing || verdict == NidLine::Absent ||
            verdict == NidLine::Contradicted) {
          unshown = &l;
          break;
        }
      }
      if (unshown) {
        named[n] = false;
        m_nidNuclideWhy[nu.id] = {verdict == NidLine::Contradicted ? GX_NID_WHY_CONTRADICTED
                                                                   : GX_NID_WHY_KEY_LINE_MISSING,
                                  unshown->energy, unshown->key};
        continue;
      }
    }
    // Mostly no key line is doubtful: that is asked first.
    for (const Line& l : nu.entries)
      if (l.keyLine &&
          std::find(m_nidDoubtfulKeys.begin(), m_nidDoubtfulKeys.end(), l.key) !=
              m_nidDoubtfulKeys.end() &&
          !nu.matchedKey(l.key))
        doubtful[n] = true;
    // The keys counted: a nuclide has few lines in peaks.
    std::vector<int> counted;
    for (const Line& l : nu.entries) {
      if (l.peak < 0 || l.score <= 0 || size_t(l.peak) >= claims.size()) continue;
      if (gamma(l) && !nu.weak(l) &&
          std::find(counted.begin(), counted.end(), l.key) == counted.end()) {
        counted.push_back(l.key);
        ++support[n];
      }
      const double d = std::fabs(m_nidInputs[size_t(l.peak)].energy - l.energy);
      bool closer = true;
      for (const Line& o : nu.entries)
        if (o.key == l.key && o.peak >= 0 && size_t(o.peak) < claims.size() && o.peak != l.peak &&
            std::fabs(m_nidInputs[size_t(o.peak)].energy - o.energy) < d)
          closer = false;
      if (closer) claims[size_t(l.peak)].push_back({n, l, d, &l});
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
  // A weak line that its nuclide's key line in a peak closest in energy
  // (where the efficiency's shape matters least) says fills at least half
  // of a peak is that peak's line all the same (Cs-134's 563.2 keV line, 8 %
  // beside its 604.7, over Sb-122's 564.2; Eu-152's 295.9 keV line, 0.4 %
  // beside its 344.3, over Pb-214's 295.2).
  const auto weakIn = [&](const Claim& c) {
    const Nuclide& nu = all[c.nuclide];
    if (!nu.weak(c.line)) return false;
    const Line* ref = nullptr;
    for (const Line& l : nu.entries)
      if (l.keyLine && l.peak >= 0 && size_t(l.peak) < peaks &&
          m_nidInputs[size_t(l.peak)].area > 0 && l.expected > 0 &&
          (!ref || std::fabs(l.energy - c.line.energy) < std::fabs(ref->energy - c.line.energy)))
        ref = &l;
    if (!ref || !(ref->expected > 0) || c.line.peak < 0) return true;
    const double expected = m_nidInputs[size_t(ref->peak)].area * c.line.expected / ref->expected;
    // Without an efficiency, its shape below 150 keV is known only within a
    // factor of a few: a fifth there may be all of it (Pb-214's 53.2 keV
    // line, 1.1 %, over U-234's 53.2 keV line, 0.12 % and its only one).
    const double fills = c.line.energy < 150.0 && !m_effCalibrated ? 0.2 : 0.5;
    return expected < fills * m_nidInputs[size_t(c.line.peak)].area;
  };
  // A key line's claim on an x-ray peak holds the peak for its nuclide only
  // where the nuclide's key line in another peak says it fills at least
  // half of it: Ba-133's 81.0 keV line does not hold a thorium source's
  // lead x-ray peak. (An artefact's place may hold a line of its own: a
  // Compton edge is no peak, Bi-212's 727.3 keV line is.)
  const auto heldBy = [&](const Claim& c, size_t i) {
    if (feature[i].kind != kXRay) return true;
    const Nuclide& nu = all[c.nuclide];
    const Line* ref = nullptr;
    for (const Line& l : nu.entries)
      if (l.keyLine && l.peak >= 0 && size_t(l.peak) < peaks && size_t(l.peak) != i &&
          feature[size_t(l.peak)].kind != kXRay && m_nidInputs[size_t(l.peak)].area > 0 &&
          l.expected > 0 &&
          (!ref || std::fabs(l.energy - c.line.energy) < std::fabs(ref->energy - c.line.energy)))
        ref = &l;
    if (!ref) return false;
    const double expected = m_nidInputs[size_t(ref->peak)].area * c.line.expected / ref->expected;
    const double fills = c.line.energy < 150.0 && !m_effCalibrated ? 0.2 : 0.5;
    return expected >= fills * m_nidInputs[i].area;
  };
  // A line explains the whole of its peak where the nuclide's strongest
  // line in another peak puts there all of it within three uncertainties;
  // without such a line it explains nothing.
  const auto explainsAll = [&](const Claim& c) {
    const Nuclide& nu = all[c.nuclide];
    const Line* ref = nullptr;
    for (const Line& l : nu.entries)
      if ((l.keyLine || (gamma(l) && !nu.weak(l))) && l.peak >= 0 && size_t(l.peak) < peaks &&
          l.peak != c.line.peak && m_nidInputs[size_t(l.peak)].area > 0 &&
          (!ref || l.expected > ref->expected))
        ref = &l;
    if (!ref || !(ref->expected > 0)) return false;
    const NidInput& from = m_nidInputs[size_t(ref->peak)];
    const NidInput& here = m_nidInputs[size_t(c.line.peak)];
    const double ratio = c.line.expected / ref->expected;
    const double expected = from.area * ratio, u = from.areaUnc * ratio;
    return here.area - expected <= 3.0 * std::sqrt(here.areaUnc * here.areaUnc + u * u);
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
      // Weak lines give way to a strong one. Where only weak lines claim
      // the peak, one that fills too little of it takes it only where it
      // explains all of it: Tl-208's 927.6 keV line (0.13 %) does not take
      // a scintillator's peak of Ac-228's 911.2 and 969.0 keV lines, where
      // as an analytical line it would put Tl-208's activity far too high.
      in.erase(std::remove_if(
                   in.begin(), in.end(),
                   [&](const Claim* c) { return weakIn(*c) && (strong || !explainsAll(*c)); }),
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
    // A peak it took by one line holds its key line when another of its
    // claims there is one (Ac-228's 911.2 keV line in a scintillator's
    // peak that its 964.8 keV line lies closer to).
    std::vector<bool> holds(all.size(), false);
    for (size_t i = 0; i < claims.size(); ++i) {
      if (winner[i] < 0) continue;
      const size_t n = claims[i][size_t(winner[i])].nuclide;
      holds[n] = holds[n] || std::any_of(claims[i].begin(), claims[i].end(), [&](const Claim& c) {
                   return c.nuclide == n && c.line.keyLine && heldBy(c, i);
                 });
    }
    // A nuclide whose key line's peak went to one that holds nothing itself
    // waits for that one to go first (Pb-212's 238.6 keV peak, taken by a
    // chance match of Eu-152's 244.7 keV line in a scintillator's window).
    std::vector<size_t> losing, waiting;
    for (size_t n = 0; n < all.size(); ++n) {
      if (!named[n] || holds[n]) continue;
      bool blocked = false;
      for (size_t i = 0; i < claims.size() && !blocked; ++i)
        if (winner[i] >= 0 && !holds[claims[i][size_t(winner[i])].nuclide])
          for (const Claim& c : claims[i])
            if (c.nuclide == n && c.line.keyLine && claims[i][size_t(winner[i])].nuclide != n)
              blocked = true;
      (blocked ? waiting : losing).push_back(n);
    }
    if (losing.empty()) losing = waiting;
    if (losing.empty()) break;
    for (size_t n : losing) named[n] = false;
  }
  // The annihilation line lies in every spectrum that holds positron
  // emitters or gammas above the pair threshold, named or not: its peak
  // is the annihilation's unless the line that took it explains the whole
  // peak, as its nuclide's key line expects it within three uncertainties
  // (Tl-208's 510.77 keV line, 22.6 %, fills a fifth of a background's
  // 511 keV peak; its activity is not to be taken from that peak). A key
  // line of a nuclide whose other lines show no peak does not take it
  // either (Rh-106's 511.9 keV line, its 621.9 keV line missing).
  // Each peak's first annihilation line, in the order of the nuclides and
  // their lines, found in one pass over them.
  std::vector<std::pair<const Nuclide*, const Line*>> annihilationAt(claims.size(),
                                                                     {nullptr, nullptr});
  for (const Nuclide& nu : all)
    for (const Line& l : nu.entries)
      if (l.type == 8 && l.peak >= 0 && size_t(l.peak) < claims.size() && l.score > 0 &&
          !annihilationAt[size_t(l.peak)].second)
        annihilationAt[size_t(l.peak)] = {&nu, &l};
  for (size_t i = 0; i < claims.size(); ++i) {
    stPeak* p = peakOf(int(i));
    if (!p) continue;
    const Claim* c = winner[i] >= 0 ? &claims[i][size_t(winner[i])] : nullptr;
    const auto [annihilator, annihilation] = annihilationAt[i];
    if (annihilation && (!c || (c->line.type != 8 && !explainsAll(*c)))) {
      p->library = recordOf(*annihilator, *annihilation);
      p->identified = true;
      continue;
    }
    if (!c) continue;
    p->library = recordOf(all[c->nuclide], *c->entry);
    p->identified = true;
  }

  // A peak left unnamed that is an artefact of a named photopeak is
  // labelled as that artefact; any other keeps why its best candidate lost.
  for (size_t i = 0; i < peaks; ++i) {
    stPeak* p = peakOf(int(i));
    if (!p || p->identified) continue;
    const Feature& f = feature[i];
    const stPeak* parent = f.parent >= 0 ? peakOf(f.parent) : nullptr;
    if (parent && parent->identified && parent->library.radiationType <= 1) {
      stNucLib rec = parent->library;
      rec.radiationType = f.kind;
      rec.energy = {f.energy, 0.0};
      rec.label = labelByRule(rec.radiationKey, f.kind);
      rec.lineScore = 100.0 * (1.0 - std::fabs(m_nidInputs[i].energy - f.energy) / f.energy);
      rec.analytical = false;
      p->library = rec;
      p->identified = true;
      continue;
    }
    if (p->candidates.empty()) continue;
    const int key = p->candidates.front().radiationKey;
    const Nuclide* best = nullptr;
    const Line* by = nullptr;
    size_t index = 0;
    for (size_t n = 0; n < all.size() && !best; ++n)
      for (const Line& l : all[n].entries)
        if (l.key == key && l.peak == int(i)) {
          best = &all[n];
          by = &l;
          index = n;
          break;
        }
    if (!best) continue;
    NidWhy why;
    const auto verdict = m_nidNuclideWhy.find(best->id);
    const Line* strongestKey = nullptr;
    for (const Line& l : best->entries)
      if (l.keyLine && (!strongestKey || l.expected > strongestKey->expected)) strongestKey = &l;
    const bool anyKey = std::any_of(best->entries.begin(), best->entries.end(),
                                    [&](const Line& l) { return l.keyLine && l.peak >= 0; });
    if (verdict != m_nidNuclideWhy.end())
      why = verdict->second;
    else if (f.kind != 0)
      why = {f.kind == kXRay ? GX_NID_WHY_XRAY : GX_NID_WHY_ARTEFACT,
             parent ? m_nidInputs[size_t(f.parent)].energy : f.energy, 0};
    else if ((!anyKey || !named[index]) && strongestKey && best->confidence <= 0)
      why = {GX_NID_WHY_NO_KEY_PEAK, strongestKey->energy, 0};
    else if (best->confidence <= m_nidConfidence)
      why = {GX_NID_WHY_CONFIDENCE, 0.0, 0};
    else if (!named[index] && strongestKey)
      why = {GX_NID_WHY_NO_KEY_PEAK, strongestKey->energy, 0};
    else if (best->weak(*by))
      why = {GX_NID_WHY_WEAK, by->energy, 0};
    why.key = key;
    m_nidPeakWhy[p->id] = why;
  }
}

CGammaDoc::NidCrystal CGammaDoc::nidCrystal() const {
  NidCrystal c;
  QByteArray symbol = m_detector.getMainElement().toLatin1().trimmed();
  c.germanium = symbol == "Ge";
  // The resolution tells the crystal where the document's detector is
  // only the default one (a NaI record on a germanium spectrum): below 2 %
  // at 662 keV the peaks are a semiconductor's, whose artefacts are narrow.
  const double fwhm = fwhmKeVAt(661.66);
  if (fwhm > 0) {
    c.germanium = fwhm < 0.02 * 661.66;
    if (c.germanium && symbol != "Ge" && symbol != "Si" && symbol != "Cd" && symbol != "Te")
      symbol = "Ge";
  }
  double escaped = 0;
  // The crystal's K-alpha from its escape peak under a line far above it.
  if (m_enCal && !symbol.isEmpty() &&
      JCALenGetxRayEscapeK(m_enCal, 1000.0, 0.0, symbol.constData(), &escaped, nullptr) == 0 &&
      escaped > 0 && escaped < 1000.0) {
    c.kAlpha = 1000.0 - escaped;
    c.kBeta = 1.13 * c.kAlpha;  // K-beta over K-alpha from Z 32 to 55
  }
  return c;
}

CGammaDoc::NidLine CGammaDoc::nidJudgeLine(double energy, double expected, double relativeUnc,
                                           size_t own) const {
  const double at = nidSpectrumEnergy(energy);
  NidShown shown;
  const double fwhm = fwhmKeVAt(at);
  // Where the continuum beside the line is all other peaks, the spectrum
  // cannot judge it.
  if (!(fwhm > 0) || own >= m_nidInputs.size() || !nidShownAt(at, &shown))
    return NidLine::Unjudged;
  const double ka = harlinQuantileFromPercent(m_mdaError1),
               kb = harlinQuantileFromPercent(m_mdaError2);
  const stCurrieLimits lim =
      harlinCurrieLimits(shown.continuum, shown.continuumUnc, ka, kb, m_mdaMethod);
  // Under a much larger peak of another line close by, a line of this size
  // is a shoulder the search cannot tell apart: its absence is no evidence
  // either. The peak the line is expected from is always that much larger:
  // it hides the line only within a FWHM, where the two are one peak (else
  // a Cs-137 backscatter peak would be U-235's 185.7 keV line, its 143.8 keV
  // key line "hidden" by that same peak). A scintillator's peaks reach
  // further, on tails and Compton shoulders its search's filter of the
  // kind's width does not tell apart.
  const double reach = nidCrystal().germanium ? 2.0 : 2.5;
  bool masked = false;
  for (size_t i = 0; i < m_nidInputs.size() && !masked; ++i) {
    const NidInput& p = m_nidInputs[i];
    masked = std::fabs(p.energy - energy) <= (i == own ? 1.0 : reach) * fwhm &&
             p.area >= 3.0 * expected;
  }
  // What the expectation takes from the reference's area and from the
  // shape of an efficiency (a quarter without one, a tenth with one).
  const double shape = m_effCalibrated ? 0.1 : 0.25;
  const double expectedUnc = expected * std::sqrt(relativeUnc * relativeUnc + shape * shape);
  // A peak at the line, whatever its fit gave (a degenerate multiplet's 211
  // +- 37489 counts), or counts above the detection limit where the search
  // found none (a scintillator's faint high-energy line), say that the line
  // is there.
  const bool peakThere = std::any_of(m_peaks.begin(), m_peaks.end(), [&](const stPeak& p) {
    double e = 0, u = 0;
    const double position = p.fit.isPresent() ? p.fit.centroid.value : p.centroid.value;
    return energyOfChannel(position, &e, &u) && std::fabs(e - at) <= 0.75 * fwhm;
  });
  const bool present = shown.net > lim.ld || peakThere;
  // The spectrum contradicts the line where it holds fewer counts than
  // expected by more than both can be off, even with the continuum taken at
  // its lowest side. Where a peak stands at the line, the line is there and
  // only its size is in doubt: that takes three standard deviations, not
  // one coverage factor, as so many candidates' lines are weighed.
  const double cover = peakThere ? std::max(kb, 3.0) : kb;
  const bool contradicted =
      !masked && expected - shown.atMost >
                     cover * std::sqrt(shown.atMostUnc * shown.atMostUnc + expectedUnc * expectedUnc);
  if (contradicted) return shown.net > lim.lc ? NidLine::Contradicted : NidLine::Absent;
  if (masked || present) return masked ? NidLine::Unjudged : NidLine::Consistent;
  if (expected >= lim.ld) return NidLine::Missing;
  if (expected >= lim.lc) return NidLine::Doubtful;
  return NidLine::Unjudged;
}

bool CGammaDoc::nidShownAt(double energy, NidShown* shown) const {
  double c = 0, f = 0;
  if (!channelOfEnergy(energy, &c) || !(c > 0.0) || !fwhmChannelsAt(c, &f) || !(f > 0.0))
    return false;
  // The continuum from channels 1.5 to 4 FWHM either side, leaving out
  // those within 1.5 FWHM of another peak.
  // The other peaks, those not within half a FWHM of the line, are taken
  // once: a channel is asked against each of them.
  std::vector<double> others;
  others.reserve(m_peaks.size());
  for (const stPeak& p : m_peaks) {
    const double at = p.fit.isPresent() ? p.fit.centroid.value : p.centroid.value;
    if (std::fabs(at - c) > 0.5 * f) others.push_back(at);
  }
  // In order, the peaks closest to a channel on either side are the two
  // about its place: the distance only grows away from it.
  std::sort(others.begin(), others.end());
  const auto nearPeak = [&](double ch) {
    const auto above = std::lower_bound(others.begin(), others.end(), ch);
    if (above != others.end() && std::fabs(*above - ch) <= 1.5 * f) return true;
    return above != others.begin() && std::fabs(*(above - 1) - ch) <= 1.5 * f;
  };
  const auto counts = [&](int ch) {
    double n = 0, back = 0;
    countsAndContinuum(ch, &n, &back);
    return n;
  };
  double sum[2] = {0, 0};
  int used[2] = {0, 0};
  for (int s = 0; s < 2; ++s) {
    const double sign = s == 0 ? -1.0 : 1.0;
    const int from = static_cast<int>(std::lround(c + sign * 1.5 * f));
    const int to = static_cast<int>(std::lround(c + sign * 4.0 * f));
    for (int ch = std::min(from, to); ch <= std::max(from, to); ++ch) {
      if (ch < 0 || ch >= m_channels || nearPeak(ch)) continue;
      sum[s] += counts(ch);
      ++used[s];
    }
  }
  if (used[0] == 0 && used[1] == 0) return false;
  // Per channel and its variance, of one side.
  const auto level = [&](int s) { return sum[s] / used[s]; };
  const auto variance = [&](int s) { return std::max(sum[s], 1.0) / (double(used[s]) * used[s]); };
  double low = 0, lowVar = 0, line = 0, lineVar = 0;
  if (used[0] > 0 && used[1] > 0) {
    const int s = level(0) <= level(1) ? 0 : 1;
    low = level(s);
    lowVar = variance(s);
    line = 0.5 * (level(0) + level(1));
    lineVar = 0.25 * (variance(0) + variance(1));
  } else {
    const int s = used[0] > 0 ? 0 : 1;
    low = line = level(s);
    lowVar = lineVar = variance(s);
  }
  // The line's counts lie within 1.25 FWHM of it.
  const int first = std::max(0, static_cast<int>(std::floor(c - 1.25 * f)));
  const int last = std::min(m_channels - 1, static_cast<int>(std::ceil(c + 1.25 * f)));
  if (last < first) return false;
  double gross = 0;
  for (int ch = first; ch <= last; ++ch) gross += counts(ch);
  const double n = last - first + 1;
  shown->atMost = gross - n * low;
  shown->atMostUnc = std::sqrt(std::max(gross, 1.0) + n * n * lowVar);
  shown->continuum = n * line;
  shown->continuumUnc = n * std::sqrt(lineVar);
  shown->net = gross - shown->continuum;
  shown->netUnc = std::sqrt(std::max(gross, 1.0) + n * n * lineVar);
  return true;
}

int CGammaDoc::hdPeakGetNIDreason(double centroid, int* reason, int* key, double* energy) const {
  int status = 0;
  const stPeak* p = peakByCentroid(centroid, &status);
  if (!p) return status;
  const auto it = m_nidPeakWhy.find(p->id);
  const NidWhy why = it != m_nidPeakWhy.end() && !p->identified ? it->second : NidWhy();
  if (reason) *reason = why.kind;
  if (key) *key = why.key;
  if (energy) *energy = why.energy;
  return 0;
}
