// How far the energy calibration is off, found before any name is given.
// A laboratory's calibration is often a keV or two off at high energies, a
// window of 0.6 FWHM is about one keV wide, and a drift measured only from
// nuclides already named has nothing to measure from when most key lines
// miss their windows. So the shift is measured on lines a laboratory's
// spectra nearly always hold and on the strongest lines of the library,
// each matched with a wide tolerance to one strong peak, and trusted only
// when several of them agree on one offset and gain.
#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>
#include <vector>

#include "CGammaDoc.h"

namespace {

// The natural background's strongest lines (K-40, the thorium and the
// radium series) and the annihilation line.
constexpr double kCommonLines[] = {238.632, 351.932, 510.999, 583.187,
                                   609.312, 911.204, 1460.820, 2614.511};
// A library of more nuclides than this is a whole nuclear library, whose
// strongest lines lie everywhere: only the common lines are matched then.
constexpr size_t kMaxLibraryNuclides = 80;
// A peak this many standard deviations above nothing is strong.
constexpr double kStrong = 4.0;
// Fewer lines that agree tell nothing; in a scintillator's wide windows,
// where a chance match lies in every one and a keV matters little, one
// more.
constexpr int kAgreeing = 3, kAgreeingScintillator = 4;
// A gain error beyond this is not a calibration a little off: two percent
// is what a scintillator's drift with temperature or a germanium
// calibration from the wrong file gives, and a little more.
constexpr double kMaxSlope = 0.025;
// How far a generic efficiency's shape is known, relative.
constexpr double kShapeUncertainty = 0.25;
// The least share of the strong peaks near a line that a scale must hold.
constexpr double kShareAgreeing = 0.2;
// The offset beside that gain, keV.
constexpr double kMaxOffset = 3.0;
// The strongest peaks propose the scales the others are held against.
constexpr size_t kProposing = 14;
// Lines that span this much measure a quadratic term.
constexpr double kCurveSpan = 1000.0;
// Lines closer than this in energy do not measure a gain.
constexpr double kGainSpan = 300.0;
// Below this lie the K x-rays of lead and bismuth, a cluster of peaks
// where a peak is seldom the one line it is matched to.
constexpr double kLowest = 100.0;

// A line the shift is measured on, with the other gamma lines of its
// nuclide (keV, percent): a peak of a scintillator holds those within its
// width too.
struct Reference {
  double energy = 0, intensity = 0;
  std::vector<std::pair<double, double>> kin;
  // Those of them the shift is measured on too (keV, percent): as strong,
  // they must show wherever the line's peak is.
  std::vector<std::pair<double, double>> partners;
};

struct Point {
  double energy;  // the peak's, keV
  double shift;   // its distance from the line it was matched to
  double sigma;   // of the peak's position
  double agree;   // how far off a line through the others it may lie
  double window;  // the peak's identification window without the shift
  bool common;    // matched to one of the common lines
  const Reference* line;  // it was matched to
  bool weak;      // its peak is not strong: it agrees only beside a partner
};

struct Fit {
  double mean = 0, offset = 0, slope = 0, curve = 0, varOffset = 0, varSlope = 0, varCurve = 0;
  double at(double e) const { return offset + (slope + curve * (e - mean)) * (e - mean); }
};

// The lines the shift is measured on: the common ones and the library's
// strongest (per nuclide, its gamma lines of at least 10 % and half its
// strongest), one of two that lie within 0.3 keV of each other.
std::vector<Reference> referenceLines(const std::vector<cLibRadiation>& library) {
  std::vector<double> out(std::begin(kCommonLines), std::end(kCommonLines));
  // The gamma lines grouped by nuclide, each nuclide's in the library's order.
  std::vector<const cLibRadiation*> gammas;
  for (const cLibRadiation& r : library)
    if (r.type == 1 && r.energy.value >= kLowest) gammas.push_back(&r);
  const auto nuclideLess = [](const cLibRadiation* a, const cLibRadiation* b) {
    return a->z != b->z ? a->z < b->z : a->at < b->at;
  };
  std::stable_sort(gammas.begin(), gammas.end(), nuclideLess);
  std::vector<std::pair<size_t, size_t>> nuclides;  // [first, end) in gammas
  for (size_t i = 0; i < gammas.size(); ++i)
    if (i == 0 || nuclideLess(gammas[i - 1], gammas[i]))
      nuclides.emplace_back(i, i + 1);
    else
      nuclides.back().second = i + 1;
  if (nuclides.size() <= kMaxLibraryNuclides)
    for (const auto& [first, end] : nuclides) {
      double strongest = 0;
      for (size_t i = first; i < end; ++i)
        strongest = std::max(strongest, gammas[i]->intensity.value);
      for (size_t i = first; i < end; ++i)
        if (gammas[i]->intensity.value >= std::max(10.0, 0.5 * strongest))
          out.push_back(gammas[i]->energy.value);
    }
  std::sort(out.begin(), out.end());
  std::vector<Reference> distinct;
  for (double e : out) {
    if (!distinct.empty() && e - distinct.back().energy <= 0.3) continue;
    // Its nuclide: the library's most intense gamma line at its energy.
    Reference r;
    r.energy = e;
    const std::pair<size_t, size_t>* of = nullptr;
    for (const auto& n : nuclides)
      for (size_t i = n.first; i < n.second; ++i)
        if (std::fabs(gammas[i]->energy.value - e) <= 0.3 && gammas[i]->intensity.value > r.intensity) {
          r.intensity = gammas[i]->intensity.value;
          of = &n;
        }
    if (of) {
      double strongest = 0;
      for (size_t i = of->first; i < of->second; ++i)
        strongest = std::max(strongest, gammas[i]->intensity.value);
      for (size_t i = of->first; i < of->second; ++i)
        if (std::fabs(gammas[i]->energy.value - e) > 0.3) {
          r.kin.emplace_back(gammas[i]->energy.value, gammas[i]->intensity.value);
          if (gammas[i]->intensity.value >= std::max(10.0, 0.5 * strongest))
            r.partners.emplace_back(gammas[i]->energy.value, gammas[i]->intensity.value);
        }
    }
    distinct.push_back(std::move(r));
  }
  return distinct;
}

// Where a fitted peak of a line lies when its nuclide has other lines
// within 1.25 FWHM of it: a single peak fitted over lines that blend has
// its centroid between the line and their common centroid (at the common
// centroid where they merge, near the line where they are nearly
// resolved). The middle of that stretch, and the uncertainty of a place
// anywhere on it.
void blendOf(const Reference& r, double fwhm, double* energy, double* spread) {
  double sum = r.intensity, weighted = r.intensity * r.energy;
  for (const auto& [e, intensity] : r.kin)
    if (std::fabs(e - r.energy) <= 1.25 * fwhm && intensity > 0) {
      sum += intensity;
      weighted += intensity * e;
    }
  const double centroid = sum > 0 ? weighted / sum : r.energy;
  *energy = 0.5 * (r.energy + centroid);
  *spread = std::fabs(centroid - r.energy) / std::sqrt(12.0);
}

// Weighted least squares of the points' shifts, a straight line in energy
// when they span enough of it and a constant otherwise; its variances
// scaled up by the scatter where the points scatter more than their
// positions' uncertainties say (a calibration's curvature).
Fit fitOf(const std::vector<const Point*>& points) {
  Fit f;
  double sw = 0, swe = 0, lo = points.front()->energy, hi = lo;
  for (const Point* p : points) {
    const double w = 1.0 / (p->sigma * p->sigma);
    sw += w;
    swe += w * p->energy;
    lo = std::min(lo, p->energy);
    hi = std::max(hi, p->energy);
  }
  f.mean = swe / sw;
  double swd = 0, sxx = 0, sxd = 0;
  for (const Point* p : points) {
    const double w = 1.0 / (p->sigma * p->sigma), x = p->energy - f.mean;
    swd += w * p->shift;
    sxx += w * x * x;
    sxd += w * x * p->shift;
  }
  const bool gain = hi - lo >= kGainSpan && sxx > 0;
  f.offset = swd / sw;
  f.slope = gain ? sxd / sxx : 0.0;
  double chi2 = 0;
  for (const Point* p : points) {
    const double r = (p->shift - f.at(p->energy)) / p->sigma;
    chi2 += r * r;
  }
  const double dof = double(points.size()) - (gain ? 2.0 : 1.0);
  const double scale = dof > 0 ? std::max(1.0, chi2 / dof) : 1.0;
  f.varOffset = scale / sw;
  f.varSlope = gain ? scale / sxx : 0.0;
  return f;
}

// The same with a quadratic term: weighted least squares of offset, gain
// and curvature about the weighted mean energy.
Fit curvedFitOf(const std::vector<const Point*>& points) {
  Fit f = fitOf(points);
  double m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, v[3] = {0, 0, 0};
  for (const Point* p : points) {
    const double w = 1.0 / (p->sigma * p->sigma), x = p->energy - f.mean;
    const double b[3] = {1.0, x, x * x};
    for (int i = 0; i < 3; ++i) {
      v[i] += w * b[i] * p->shift;
      for (int j = 0; j < 3; ++j) m[i][j] += w * b[i] * b[j];
    }
  }
  // The inverse by cofactors: three unknowns.
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (!(std::fabs(det) > 0)) return f;
  double inv[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      inv[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
    }
  Fit g;
  g.mean = f.mean;
  g.offset = inv[0][0] * v[0] + inv[0][1] * v[1] + inv[0][2] * v[2];
  g.slope = inv[1][0] * v[0] + inv[1][1] * v[1] + inv[1][2] * v[2];
  g.curve = inv[2][0] * v[0] + inv[2][1] * v[1] + inv[2][2] * v[2];
  double chi2 = 0;
  for (const Point* p : points) chi2 += std::pow((p->shift - g.at(p->energy)) / p->sigma, 2);
  const double dof = double(points.size()) - 3.0;
  const double scale = dof > 0 ? std::max(1.0, chi2 / dof) : 1.0;
  g.varOffset = scale * inv[0][0];
  g.varSlope = scale * inv[1][1];
  g.varCurve = scale * inv[2][2];
  return g;
}

}  // namespace

void CGammaDoc::nidFindEnergyShift() {
  m_nidShift = NidEnergyShift();
  const std::vector<Reference> lines = referenceLines(m_nucLib);

  // Each strong peak against every reference line within what a gain off
  // by kMaxSlope and a few keV of offset can move it: a peak may stand for
  // one of several lines; which one, the lines that agree on one scale
  // decide. The strongest peaks propose the scales; peaks that are not
  // strong come last, and agree with one only as a partner of a strong
  // peak's line.
  std::vector<size_t> ranked;
  for (size_t i = 0; i < m_nidInputs.size(); ++i) {
    const NidInput& p = m_nidInputs[i];
    if (p.area > 0 && p.areaUnc > 0 && p.energy > 0) ranked.push_back(i);
  }
  std::sort(ranked.begin(), ranked.end(), [&](size_t x, size_t y) {
    return m_nidInputs[x].area / m_nidInputs[x].areaUnc > m_nidInputs[y].area / m_nidInputs[y].areaUnc;
  });
  size_t strong = 0;
  while (strong < ranked.size() &&
         m_nidInputs[ranked[strong]].area >= kStrong * m_nidInputs[ranked[strong]].areaUnc)
    ++strong;
  std::vector<Point> points;
  std::vector<size_t> peakOf, proposing;
  for (size_t rank = 0; rank < ranked.size(); ++rank) {
    const NidInput& p = m_nidInputs[ranked[rank]];
    const double tolerance = std::max(p.fwhm, kMaxSlope * p.energy + 2.0);
    const double width = p.fwhm > 0 ? p.fwhm : p.window;
    // A Gaussian's centroid from its counts, and a small part of its
    // width for what the fit of a peak on its continuum adds to it.
    const double statistical = width / 2.35482004503 / std::sqrt(p.area);
    for (const Reference& ref : lines) {
      double line = ref.energy, blend = 0;
      if (p.fwhm > 0) blendOf(ref, p.fwhm, &line, &blend);
      if (std::fabs(p.energy - line) > tolerance) continue;
      const double sigma = std::sqrt(statistical * statistical + 0.0009 * width * width + blend * blend);
      const bool common = std::any_of(std::begin(kCommonLines), std::end(kCommonLines),
                                      [&](double e) { return std::fabs(e - ref.energy) <= 0.3; });
      const bool weak = rank >= strong;
      if (rank < kProposing && !weak) proposing.push_back(points.size());
      points.push_back({p.energy, p.energy - line, sigma,
                        std::max(3.0 * sigma, std::min(0.25 * width, 1.0)), p.window, common, &ref, weak});
      peakOf.push_back(ranked[rank]);
    }
  }
  const bool germanium = nidCrystal().germanium;
  const size_t needed = germanium ? kAgreeing : kAgreeingScintillator;
  // Where the peaks lie and how far a line may be from one and still be
  // its, in order of energy.
  std::vector<std::pair<double, double>> found;
  for (const NidInput& p : m_nidInputs)
    if (p.energy > 0) found.emplace_back(p.energy, std::max(p.window, 0.5 * p.fwhm));
  std::sort(found.begin(), found.end());
  double widest = 0;
  for (const auto& f : found) widest = std::max(widest, f.second);
  double low = 0, high = 0, u = 0;
  if (!(m_channels > 0 && energyOfChannel(0.0, &low, &u) && energyOfChannel(double(m_channels), &high, &u)))
    low = high = 0;
  // In a scintillator's wide tolerances one line of a nuclide agrees by
  // chance with many a scale: a line stands for a scale only where its
  // nuclide's other strong lines have a peak where the scale puts them too
  // (those within the peak's width are in it), or where the counts its
  // peak gives a partner, at the least the efficiency's shape allows, would
  // not have made a strong peak over the continuum there: of few counts a
  // partner's peak need not stand out enough to be found.
  const auto partnersThere = [&](const Point& p, const Fit& f, const NidInput& peak) {
    if (germanium) return true;
    for (const auto& [e, intensity] : p.line->partners) {
      if (std::fabs(e - p.line->energy) <= 1.25 * peak.fwhm) continue;
      const double at = e + f.at(e);
      if (high > low && (at < low || at > high)) continue;
      const auto from = std::lower_bound(found.begin(), found.end(), std::make_pair(at - widest, 0.0));
      bool there = false;
      for (auto it = from; it != found.end() && it->first <= at + widest && !there; ++it)
        there = std::fabs(it->first - at) <= it->second;
      if (there) continue;
      NidShown shown;
      if (!(p.line->intensity > 0) || !nidShownAt(at, &shown)) return false;
      const double expected = peak.area * intensity / p.line->intensity *
                              relativeEfficiency(e) / relativeEfficiency(p.line->energy);
      if (expected / (1.0 + 2.0 * kShapeUncertainty) >= kStrong * shown.netUnc) return false;
    }
    return true;
  };
  // Two lines of one nuclide, each of them strong.
  const auto partnerOf = [](const Reference* a, const Reference* b) {
    const auto in = [](const Reference* of, double e) {
      return std::any_of(of->partners.begin(), of->partners.end(),
                         [&](const std::pair<double, double>& q) { return std::fabs(q.first - e) <= 0.3; });
    };
    return in(a, b->energy) || in(b, a->energy);
  };
  // Where the counts of a line's place over its continuum lie, as a point
  // of the fit: their centroid over the 2.5 FWHM the place spans, its
  // uncertainty a peak's of those counts on that continuum.
  // The place's channel and FWHM in channels are c and fw.
  const auto placeOf = [&](double e, double c, double fw, const NidShown& shown,
                           std::deque<Point>* placed) {
    double lo = 0, hi = 0, unused = 0;
    const int first = std::max(0, static_cast<int>(std::floor(c - 1.25 * fw)));
    const int last = std::min(m_channels - 1, static_cast<int>(std::ceil(c + 1.25 * fw)));
    if (last < first || !energyOfChannel(c - 0.5 * fw, &lo, &unused) ||
        !energyOfChannel(c + 0.5 * fw, &hi, &unused))
      return;
    const double level = shown.continuum / double(last - first + 1);
    double net = 0, moment = 0;
    for (int ch = first; ch <= last; ++ch) {
      double n = 0, back = 0;
      countsAndContinuum(ch, &n, &back);
      net += n - level;
      moment += (n - level) * ch;
    }
    double energy = 0;
    if (!(net > 0) || !energyOfChannel(moment / net, &energy, &unused)) return;
    const double width = hi - lo;
    const double statistical = width / 2.35482004503 / std::sqrt(net) * shown.netUnc / std::sqrt(net);
    const double sigma = std::sqrt(statistical * statistical + 0.0009 * width * width);
    const auto ref = std::find_if(lines.begin(), lines.end(),
                                  [&](const Reference& r) { return std::fabs(r.energy - e) <= 0.3; });
    if (ref == lines.end()) return;
    placed->push_back({energy, energy - e, sigma, std::max(3.0 * sigma, std::min(0.25 * width, 1.0)), 0.5 * width,
                       false, &*ref, false});
  };
  // A strong line's partner that the search found no peak for, though its
  // place where the scale puts it holds a strong peak's counts over the
  // continuum: of few counts in a scintillator's wide peaks the search
  // misses what stands out in the place a line is known to be. It agrees
  // with the scale as a line of its own, one for each such place.
  const auto shownPartners = [&](const Fit& f, const std::vector<const Point*>& agreeing,
                                  std::deque<Point>* placed = nullptr) {
    if (germanium) return size_t(0);
    std::vector<double> shownLines;
    for (const Point* p : agreeing) {
      if (p->weak) continue;
      const NidInput& peak = m_nidInputs[peakOf[size_t(p - points.data())]];
      for (const auto& partner : p->line->partners) {
        const double e = partner.first;
        if (std::fabs(e - p->line->energy) <= 1.25 * peak.fwhm) continue;
        const auto same = [&](double x) { return std::fabs(x - e) <= 0.3; };
        if (std::any_of(shownLines.begin(), shownLines.end(), same) ||
            std::any_of(agreeing.begin(), agreeing.end(), [&](const Point* q) { return same(q->line->energy); }))
          continue;
        const double at = e + f.at(e);
        if (high > low && (at < low || at > high)) continue;
        // Only a place no found peak reaches: beside one, the counts of
        // its flank would show there for any scale.
        double c = 0, fw = 0, lo = 0, hi = 0, unused = 0;
        if (!channelOfEnergy(at, &c) || !fwhmChannelsAt(c, &fw) || !(fw > 0) ||
            !energyOfChannel(c - 1.25 * fw, &lo, &unused) ||
            !energyOfChannel(c + 1.25 * fw, &hi, &unused))
          continue;
        const auto from = std::lower_bound(found.begin(), found.end(), std::make_pair(lo - widest, 0.0));
        bool near = false;
        for (auto it = from; it != found.end() && it->first <= hi + widest && !near; ++it)
          near = it->first + it->second >= lo && it->first - it->second <= hi;
        NidShown shown;
        if (near || !nidShownAt(at, &shown) || shown.net < kStrong * shown.netUnc) continue;
        shownLines.push_back(e);
        if (placed) placeOf(e, c, fw, shown, placed);
      }
    }
    return shownLines.size();
  };
  // The points that agree with a scale, one per peak (the closest); a
  // peak that is not strong only for a partner of a strong one's line.
  const auto agreeingWith = [&](const Fit& f, std::vector<const Point*>* out, double* spread) {
    out->clear();
    *spread = 0;
    std::vector<std::pair<size_t, const Point*>> best;  // peak, point
    for (bool weak : {false, true})
      for (size_t k = 0; k < points.size(); ++k) {
        const Point& p = points[k];
        if (p.weak != weak) continue;
        const double r = std::fabs(p.shift - f.at(p.energy));
        if (r > p.agree || !partnersThere(p, f, m_nidInputs[peakOf[k]])) continue;
        if (weak && std::none_of(best.begin(), best.end(), [&](const auto& b) {
              return !b.second->weak && partnerOf(b.second->line, p.line);
            }))
          continue;
        auto it = std::find_if(best.begin(), best.end(), [&](const auto& b) { return b.first == peakOf[k]; });
        if (it == best.end())
          best.emplace_back(peakOf[k], &p);
        else if (r < std::fabs(it->second->shift - f.at(it->second->energy)))
          it->second = &p;
      }
    for (const auto& b : best) {
      out->push_back(b.second);
      *spread += std::pow((b.second->shift - f.at(b.second->energy)) / b.second->agree, 2);
    }
    std::sort(out->begin(), out->end(), [](const Point* x, const Point* y) { return x->energy < y->energy; });
    return out->size() + shownPartners(f, *out);
  };
  if (points.size() < needed) return;

  // The offset and gain that the most peaks agree on: through each
  // proposing point, and through each pair of them far enough apart.
  std::vector<const Point*> best, in;
  double bestSpread = 0;
  size_t agreeing = 0;  // lines: the points and the partners shown
  const auto tryFit = [&](const Fit& f) {
    double spread = 0;
    const size_t n = agreeingWith(f, &in, &spread);
    if (n > agreeing || (n == agreeing && spread < bestSpread)) {
      best.swap(in);
      agreeing = n;
      bestSpread = spread;
    }
  };
  for (size_t i : proposing) {
    Fit f;
    f.mean = points[i].energy;
    f.offset = points[i].shift;
    tryFit(f);
    for (size_t j : proposing) {
      const double span = points[j].energy - points[i].energy;
      if (span < 100.0) continue;
      Fit g = f;
      g.slope = (points[j].shift - points[i].shift) / span;
      if (std::fabs(g.slope) <= kMaxSlope) tryFit(g);
    }
  }
  if (agreeing < needed) return;
  // Nor where it holds only a few of the strong peaks that could stand for
  // a line at all: among hundreds of peaks some agree on any scale.
  {
    std::vector<size_t> matched;
    for (size_t k = 0; k < points.size(); ++k)
      if (!points[k].weak) matched.push_back(peakOf[k]);
    std::sort(matched.begin(), matched.end());
    matched.erase(std::unique(matched.begin(), matched.end()), matched.end());
    if (double(best.size()) < kShareAgreeing * double(matched.size())) return;
  }
  // A scale is measured only where it explains clearly more peaks than the
  // calibration as it stands: in a scintillator's wide tolerances blends
  // and chance matches agree on some scale nearly always.
  {
    std::vector<const Point*> asItStands;
    double unused = 0;
    if (agreeing <= agreeingWith(Fit(), &asItStands, &unused) + 1) return;
  }
  // Drawn through the agreeing points, then through those that agree with
  // that line; a curvature where they reach far enough and it holds more.
  // The places of partners the search missed measure the scale too, each
  // where the scale as fitted puts it: twice, for a place the first scale
  // put at the side of its counts.
  std::deque<Point> placed;
  const auto fitWithPlaced = [&](const Fit& f, const std::vector<const Point*>& on) {
    placed.clear();
    shownPartners(f, on, &placed);
    std::vector<const Point*> all = on;
    for (const Point& q : placed) all.push_back(&q);
    return fitOf(all);
  };
  Fit fit = fitOf(best);
  for (int pass = 0; pass < 2; ++pass) fit = fitWithPlaced(fit, best);
  double spread = 0;
  agreeing = agreeingWith(fit, &best, &spread);
  if (agreeing < needed) return;
  fit = fitWithPlaced(fit, best);
  if (best.size() >= 5 && best.back()->energy - best.front()->energy >= kCurveSpan) {
    // Taken where it brings in more lines or its curvature stands out of
    // its uncertainty; a straight line is known better otherwise.
    Fit curved = curvedFitOf(best);
    std::vector<const Point*> more;
    size_t moreAgreeing = agreeingWith(curved, &more, &spread);
    const bool curvedMore = moreAgreeing > agreeing;
    if (curvedMore) {
      curved = curvedFitOf(more);
      moreAgreeing = agreeingWith(curved, &more, &spread);
    }
    if (moreAgreeing >= needed &&
        (curvedMore || std::fabs(curved.curve) > 3.0 * std::sqrt(curved.varCurve))) {
      best = more;
      agreeing = moreAgreeing;
      fit = curvedFitOf(best);
    }
  }
  if (std::fabs(fit.slope) > kMaxSlope) return;
  // Nor is a scale that moves a line further than such a gain and a few
  // keV of offset would: a calibration that far off is to be redone, and
  // names given through it would be guesses.
  for (const Point* p : best)
    if (std::fabs(fit.at(p->energy)) > kMaxSlope * p->energy + kMaxOffset) return;

  NidEnergyShift& s = m_nidShift;
  s.found = true;
  s.lines = int(agreeing);
  s.mean = fit.mean;
  s.offset = fit.offset;
  s.slope = fit.slope;
  s.curve = fit.curve;
  s.varOffset = fit.varOffset;
  s.varSlope = fit.varSlope;
  s.varCurve = fit.varCurve;
  s.low = best.front()->energy;
  s.high = best.front()->energy;
  for (const Point* p : best) {
    s.low = std::min(s.low, p->energy);
    s.high = std::max(s.high, p->energy);
    if (std::fabs(s.at(p->energy)) > p->window) s.recalibrate = true;
  }
  // A strong common line that the scale leaves outside its window (a
  // calibration bent by keV at its top) is lost all the same. Only the
  // common lines: a library's line may be another's peak's neighbour.
  for (const Point& p : points)
    if (p.common && !p.weak && std::fabs(p.shift - s.at(p.energy)) <= p.agree &&
        std::fabs(s.at(p.energy)) > p.window)
      s.recalibrate = true;
}

// A scintillator's strongest peak above the x-rays is nearly always a line
// of a nuclide the spectrum holds. Where the names leave it unnamed and no
// scale was measured (a spectrum of one or two nuclides holds too few
// strong lines for one), while one of the strong lines a scale is measured
// on lies beyond its window but within what a calibration a little off
// moves a line by, the calibration is likely off by more than the windows:
// the names given through it are to be checked.
void CGammaDoc::nidCheckUnnamedStrongest() {
  if (m_nidShift.found || nidCrystal().germanium) return;
  const NidInput* strongest = nullptr;
  for (const NidInput& p : m_nidInputs)
    if (p.energy >= kLowest && p.areaUnc > 0 && p.area >= kStrong * p.areaUnc && p.peak < m_peaks.size() &&
        (!strongest || p.area / p.areaUnc > strongest->area / strongest->areaUnc))
      strongest = &p;
  if (!strongest || m_peaks[strongest->peak].identified) return;
  for (const Reference& r : referenceLines(m_nucLib)) {
    const double d = std::fabs(strongest->energy - r.energy);
    if (d > strongest->window && d <= kMaxSlope * r.energy + kMaxOffset) {
      m_nidShift.recalibrate = true;
      return;
    }
  }
}

int CGammaDoc::hdNIDgetEnergyShift(double energy, double* shift, double* uncertainty, int* lines,
                                   double* low, double* high, bool* recalibrate) const {
  if (shift) *shift = m_nidShift.at(energy);
  if (uncertainty) *uncertainty = m_nidShift.uncertainty(energy);
  if (lines) *lines = m_nidShift.lines;
  if (low) *low = m_nidShift.low;
  if (high) *high = m_nidShift.high;
  if (recalibrate) *recalibrate = m_nidShift.recalibrate;
  return 0;
}
