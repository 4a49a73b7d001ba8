/*
 * Holds the lines of one candidate nuclide and weighs how well the peaks confirm them. An entry is
 * a line without a peak or one pairing of a line with a peak, so a line hit by several peaks has
 * several entries. Once lines and options are in, ScoreLines, SortRadiations and CalcCorrelation
 * have to run in that order, because the correlation sums the first entry of each line and expects
 * it to be the best.
 */
#include "CWeighedNuclide.h"

#include "JNID.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {
constexpr double kLn2 = 0.69314718056;
// Beyond this many mean lives (ln 2 · t / T½) a candidate counts as decayed away.
constexpr double kDecayedAway = 15.0;

// How close a matched entry's peak lies to its line, 0 to 1.
double closeness(const CWeighedNuclide::stEnergyLine& l) {
  double e = 0.0;
  if (l.peakEnergy != 0.0) e = 1.0 - std::fabs(l.peakEnergy - l.Ev) / l.peakEnergy;
  // A line further off than the peak's own energy would go negative and counts as 0; the negated
  // test catches NaN as well.
  if (!(e >= 0.0)) e = 0.0;
  return e;
}
}  // namespace

// Z and A are the caller's; matching goes by the nuclide's key.
CWeighedNuclide::CWeighedNuclide(int /*Z*/, int /*A*/, int metastable, int key, double hl)
    : nuclideKey(key),
      metastableState(metastable),
      halfLife(hl),
      maxPeakArea(DBL_MIN),
      maxIntensity(DBL_MIN) {}

CWeighedNuclide::~CWeighedNuclide() = default;

int CWeighedNuclide::AddEnergyLine(int RadId, int Subtype, double Ev, double Ee, double RadIntv,
                                   double RadInte, bool Keyline) {
  for (const stEnergyLine& l : lines)
    if (l.RadId == RadId) return -100;
  AddNewEnergyLine(RadId, Subtype, Ev, Ee, RadIntv, RadInte, Keyline);
  return 0;
}

// The caller guarantees that RadId is not held yet. The peakIndex of -1 marks the entry as free
// for a later match to fill.
void CWeighedNuclide::AddNewEnergyLine(int RadId, int Subtype, double Ev, double Ee, double RadIntv,
                                       double RadInte, bool Keyline) {
  stEnergyLine l;
  l.RadId = RadId;
  l.Subtype = Subtype;
  l.Ev = Ev;
  l.Ee = Ee;
  l.RadIntv = RadIntv;
  l.RadInte = RadInte;
  l.Keyline = Keyline;
  l.matched = false;
  l.peakIndex = -1;
  lines.push_back(l);
}

int CWeighedNuclide::AddEnergyLine(int RadId, int Subtype, double Ev, double Ee, double RadIntv,
                                   double RadInte, bool Keyline, int peakIndex, double peakEnergy,
                                   double peakArea, double peakAreaUnc) {
  // Both maxima start at DBL_MIN, so CalcCorrelation can divide by them. They cover matched lines
  // only.
  maxPeakArea = std::max(maxPeakArea, std::max(peakArea, 0.0));
  maxIntensity = std::max(maxIntensity, RadIntv);

  stEnergyLine* target = nullptr;
  for (stEnergyLine& l : lines) {
    if (l.RadId == RadId && l.peakIndex < 0) {
      target = &l;
      break;
    }
  }
  // A line already taken by a peak gets a further entry: peaks 2 and 5 on one line leave two. It
  // lands at the end, possibly out of RadId order until SortRadiations runs.
  if (!target) {
    lines.emplace_back();
    target = &lines.back();
  }
  *target = stEnergyLine{};
  target->RadId = RadId;
  target->Subtype = Subtype;
  target->Ev = Ev;
  target->Ee = Ee;
  target->RadIntv = RadIntv;
  target->RadInte = RadInte;
  target->Keyline = Keyline;
  target->matched = true;
  target->peakIndex = peakIndex;
  target->peakEnergy = peakEnergy;
  target->peakArea = std::max(peakArea, 0.0);
  target->peakAreaUnc = std::max(peakAreaUnc, 0.0);
  return 0;
}

int CWeighedNuclide::SetOptions(unsigned o, double threshold, double t) {
  options = o;
  confidenceThreshold = threshold;
  decayTime = t;
  return 0;
}

int CWeighedNuclide::GetOptions(unsigned* o) const {
  if (o) *o = options;
  return 0;
}

// Leaves each peak its strongest line: of intensities 80 and 20 on peak 3, the 20 loses its match.
// The entries end up ordered by peak, so SortRadiations must follow before CalcCorrelation.
int CWeighedNuclide::RemoveMultiAssigned() {
  std::stable_sort(lines.begin(), lines.end(), [](const stEnergyLine& a, const stEnergyLine& b) {
    if (a.peakIndex != b.peakIndex) return a.peakIndex < b.peakIndex;
    return a.RadIntv > b.RadIntv;
  });
  for (size_t i = 1; i < lines.size(); ++i)
    if (lines[i].peakIndex == lines[i - 1].peakIndex) lines[i].matched = false;
  return 0;
}

int CWeighedNuclide::SortRadiations() {
  const auto before = [](const stEnergyLine& a, const stEnergyLine& b) {
    if (a.RadId != b.RadId) return a.RadId < b.RadId;
    return a.score > b.score;
  };
  // A candidate takes its lines in order of RadId: mostly they are in order still.
  if (!std::is_sorted(lines.begin(), lines.end(), before))
    std::stable_sort(lines.begin(), lines.end(), before);
  return 0;
}

// With decayTime and halfLife in the same unit, 22 half-lives give 15.25 and count as decayed
// away, while 21 give 14.56 and do not.
bool CWeighedNuclide::DecayedAway() const {
  return (options & NID_CORR_DECAY) != 0 && halfLife > 0.0 &&
         decayTime * kLn2 / halfLife > kDecayedAway;
}

void CWeighedNuclide::ScoreLines(const std::vector<int>& unseen) {
  // A candidate decayed away is not weighed: its entries keep their scores.
  if (DecayedAway()) return;
  for (stEnergyLine& l : lines) {
    // An entry without a peak scores 0 whether or not it takes part.
    if (!l.matched) {
      if (!std::binary_search(unseen.begin(), unseen.end(), l.RadId)) l.score = 0.0;
      continue;
    }
    l.score = 100.0 * closeness(l);
  }
}

int CWeighedNuclide::CalcCorrelation(const std::vector<int>& optional,
                                     const std::vector<int>& unseen) {
  // Reset before the early return, so a candidate decayed away reports no matched lines and ranks
  // behind those that have some.
  matchedLines = 0;
  const bool corrCounts = (options & NID_CORR_COUNTS) != 0;
  const bool corrYield = (options & NID_CORR_YIELD) != 0;
  const bool corrDecay = (options & NID_CORR_DECAY) != 0;

  double decay = 1.0;
  if (corrDecay && halfLife > 0.0) {
    const double x = decayTime * kLn2 / halfLife;
    if (x > kDecayedAway) {
      confidence = 0.0;
      isFound = false;
      return 0;
    }
    // As x is at most 15 here, this factor does not fall below about 0.30.
    decay = std::exp(-0.08 * x);
  }

  double S = 0.0, W = 0.0;
  int previous = -1;
  int keyLines = 0, keyLinesMatched = 0;
  // The RadIds met so far, ascending: a candidate has a few dozen lines.
  seen.clear();
  seen.reserve(lines.size());
  for (stEnergyLine& l : lines) {
    if (!l.matched && std::binary_search(unseen.begin(), unseen.end(), l.RadId)) continue;
    const auto at = std::lower_bound(seen.begin(), seen.end(), l.RadId);
    const bool first = at == seen.end() || *at != l.RadId;
    if (first) seen.insert(at, l.RadId);
    const bool key = l.Keyline && !std::binary_search(optional.begin(), optional.end(), l.RadId);
    const double w = key ? 5.0 : 1.0;
    if (first && key) {
      ++keyLines;
      if (l.matched) ++keyLinesMatched;
    }
    double s = 0.0;
    if (l.matched) {
      double e = closeness(l);
      l.score = 100.0 * e;
      if (corrCounts) {
        // A peak without area cannot confirm the line's relative intensity.
        const double a = l.peakArea / maxPeakArea;
        const double b = l.RadIntv / maxIntensity;
        // Compares relative area with relative intensity: a = 0.5 and b = 0.4 give 0.8, while a =
        // 0.2 and b = 0.5 give -0.5, which the next line turns into 0.
        const double c = a > 0.0 ? 1.0 - std::fabs(a - b) / a : -1.0;
        e = c >= 0.0 ? e * c : 0.0;
      }
      s = corrYield ? e * l.RadIntv * w * 0.01 : e * w;
      if (first) ++matchedLines;
    } else {
      l.score = 0.0;
    }
    // Further peaks on the same line must not raise S or W again; comparing with the previous
    // entry is enough because the lines are sorted by RadId.
    if (l.RadId != previous) {
      S += s;
      W += corrYield ? w * l.RadIntv * 0.01 : w;
      previous = l.RadId;
    }
  }

  // One required key line without a peak rejects the candidate, however good the rest is;
  // matchedLines keeps its count.
  if (keyLines != keyLinesMatched) {
    confidence = 0.0;
    isFound = false;
    return 0;
  }
  // Without corrections, a required key line matched at 0.99 and an unmatched ordinary line give S
  // = 4.95 and W = 6, so 82.5.
  confidence = W > 0.0 ? 100.0 * S / W : 0.0;
  if (corrDecay) confidence *= decay;
  isFound = confidence > confidenceThreshold;
  return 0;
}

int CWeighedNuclide::GetEnergyLineData(int j, int* RadId, int* Subtype, int* peakIndex,
                                       double* score, double* Ev, double* Ee, double* RadIntv,
                                       double* RadInte, bool* Keyline) const {
  if (j < 0 || j >= static_cast<int>(lines.size())) return 0;
  const stEnergyLine& l = lines[static_cast<size_t>(j)];
  if (RadId) *RadId = l.RadId;
  if (Subtype) *Subtype = l.Subtype;
  // RemoveMultiAssigned clears matched but leaves peakIndex set, hence the test.
  if (peakIndex) *peakIndex = l.matched ? l.peakIndex : -1;
  if (score) *score = l.score;
  if (Ev) *Ev = l.Ev;
  if (Ee) *Ee = l.Ee;
  if (RadIntv) *RadIntv = l.RadIntv;
  if (RadInte) *RadInte = l.RadInte;
  if (Keyline) *Keyline = l.Keyline;
  return 0;
}

// n counts the matched entries from 0 in their current order; past the last one the outputs stay
// untouched and the result is still 0.
int CWeighedNuclide::GetMatchedEnergyLineData(int n, int* RadId, int* peakIndex,
                                              double* score) const {
  int k = 0;
  for (const stEnergyLine& l : lines) {
    if (!l.matched) continue;
    if (k++ == n) {
      if (RadId) *RadId = l.RadId;
      if (peakIndex) *peakIndex = l.peakIndex;
      if (score) *score = l.score;
      return 0;
    }
  }
  return 0;
}
