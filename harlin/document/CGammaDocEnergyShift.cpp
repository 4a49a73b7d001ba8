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
// A gain error beyond this is not a calibration a little off.
constexpr double kMaxSlope = 0.005;
// Lines closer than this in energy do not measure a gain.
constexpr double kGainSpan = 300.0;
// Below this lie the K x-rays of lead and bismuth, a cluster of peaks
// where a peak is seldom the one line it is matched to.
constexpr double kLowest = 100.0;

struct Point {
  double energy;  // the peak's, keV
  double shift;   // its distance from the line it was matched to
  double sigma;   // of the peak's position
  double agree;   // how far off a line through the others it may lie
  double window;  // the peak's identification window without the shift
  bool common;    // matched to one of the common lines
};

struct Fit {
  double mean = 0, offset = 0, slope = 0, varOffset = 0, varSlope = 0;
  double at(double e) const { return offset + slope * (e - mean); }
};

// The lines the shift is measured on: the common ones and the library's
// strongest (per nuclide, its gamma lines of at least 10 % and half its
// strongest), one of two that lie within 0.3 keV of each other.
std::vector<double> referenceLines(const std::vector<cLibRadiation>& library) {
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
  std::vector<double> distinct;
  for (double e : out)
    if (distinct.empty() || e - distinct.back() > 0.3) distinct.push_back(e);
  return distinct;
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

void agreeingInto(const std::vector<Point>& points, const Fit& f, std::vector<const Point*>* out) {
  out->clear();
  for (const Point& p : points)
    if (std::fabs(p.shift - f.at(p.energy)) <= p.agree) out->push_back(&p);
}

std::vector<const Point*> agreeing(const std::vector<Point>& points, const Fit& f) {
  std::vector<const Point*> out;
  agreeingInto(points, f, &out);
  return out;
}

}  // namespace

void CGammaDoc::nidFindEnergyShift() {
  m_nidShift = NidEnergyShift();
  const std::vector<double> lines = referenceLines(m_nucLib);

  // Each strong peak with exactly one line within its tolerance (a FWHM,
  // or 0.4 % and 1 keV where that is more), and each line with exactly
  // one strong peak within it.
  struct Match {
    size_t peak;
    size_t line;
  };
  std::vector<Match> matches;
  std::vector<int> peaksOfLine(lines.size(), 0);
  for (size_t i = 0; i < m_nidInputs.size(); ++i) {
    const NidInput& p = m_nidInputs[i];
    if (!(p.area > 0) || !(p.areaUnc > 0) || p.area < kStrong * p.areaUnc || !(p.energy > 0))
      continue;
    const double tolerance = std::max(p.fwhm, 0.004 * p.energy + 1.0);
    int found = 0;
    size_t at = 0;
    for (size_t l = 0; l < lines.size(); ++l)
      if (std::fabs(p.energy - lines[l]) <= tolerance) {
        ++found;
        at = l;
      }
    if (found != 1) continue;
    matches.push_back({i, at});
    ++peaksOfLine[at];
  }
  std::vector<Point> points;
  for (const Match& m : matches) {
    if (peaksOfLine[m.line] != 1) continue;
    const NidInput& p = m_nidInputs[m.peak];
    const double width = p.fwhm > 0 ? p.fwhm : p.window;
    // A Gaussian's centroid from its counts, and a small part of its
    // width for what the fit of a peak on its continuum adds to it.
    const double statistical = width / 2.35482004503 / std::sqrt(p.area);
    const double sigma = std::sqrt(statistical * statistical + 0.0009 * width * width);
    const bool common = std::any_of(std::begin(kCommonLines), std::end(kCommonLines),
                                    [&](double e) { return std::fabs(e - lines[m.line]) <= 0.3; });
    points.push_back({p.energy, p.energy - lines[m.line], sigma,
                      std::max(3.0 * sigma, std::min(0.25 * width, 1.0)), p.window, common});
  }
  const size_t needed = nidCrystal().germanium ? kAgreeing : kAgreeingScintillator;
  if (points.size() < needed) return;

  // The offset and gain that the most points agree on: through each
  // point, and through each pair far enough apart.
  std::vector<Fit> tried;
  for (size_t i = 0; i < points.size(); ++i) {
    Fit f;
    f.mean = points[i].energy;
    f.offset = points[i].shift;
    tried.push_back(f);
    for (size_t j = i + 1; j < points.size(); ++j) {
      const double span = points[j].energy - points[i].energy;
      if (std::fabs(span) < 100.0) continue;
      Fit g = f;
      g.slope = (points[j].shift - points[i].shift) / span;
      if (std::fabs(g.slope) <= kMaxSlope) tried.push_back(g);
    }
  }
  std::vector<const Point*> best, in;
  double bestSpread = 0;
  for (const Fit& f : tried) {
    agreeingInto(points, f, &in);
    double spread = 0;
    for (const Point* p : in) spread += std::pow((p->shift - f.at(p->energy)) / p->agree, 2);
    if (in.size() > best.size() || (in.size() == best.size() && spread < bestSpread)) {
      best.swap(in);
      bestSpread = spread;
    }
  }
  if (best.size() < needed) return;
  // Drawn through the agreeing points, then through those that agree with
  // that line.
  Fit fit = fitOf(best);
  best = agreeing(points, fit);
  if (best.size() < needed) return;
  fit = fitOf(best);
  if (std::fabs(fit.slope) > kMaxSlope) return;

  NidEnergyShift& s = m_nidShift;
  s.found = true;
  s.lines = int(best.size());
  s.mean = fit.mean;
  s.offset = fit.offset;
  s.slope = fit.slope;
  s.varOffset = fit.varOffset;
  s.varSlope = fit.varSlope;
  s.low = best.front()->energy;
  s.high = best.front()->energy;
  for (const Point* p : best) {
    s.low = std::min(s.low, p->energy);
    s.high = std::max(s.high, p->energy);
    if (std::fabs(s.at(p->energy)) > p->window) s.recalibrate = true;
  }
  // A strong common line that the offset and gain leave outside its window
  // (a calibration bent by keV at its top) is lost all the same. Only the
  // common lines: a library's line may be another's peak's neighbour.
  for (const Point& p : points)
    if (p.common && std::fabs(p.shift - s.at(p.energy)) > std::max(p.window, p.agree))
      s.recalibrate = true;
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
