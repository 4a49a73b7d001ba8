/*
 * Peaks sit in parallel arrays, and a search pairs each with radiation lines from the database,
 * rewriting matches[i] for peak i. The tentative search stops there, the structural one compares
 * peaks with artefact energies derived from given lines, and the matrix search also groups matched
 * lines into CWeighedNuclide candidates, scores them and ranks them in nuclides. SetNUC must come
 * before a search, and SetCalen too before a structural one. The getters read stored results, so a
 * search has to run again after the peaks change.
 */
#include "CNID.h"

#include "CNUC.h"
#include "jcal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

namespace {

// Closeness in percent of a line at e to a peak at peak.
double Closeness(double peak, double e) {
  // The guard avoids a division by zero. For a peak at 200, a line at 199 gives 99.5 and one at
  // 500 gives -50, as nothing is clamped here.
  if (peak == 0.0) return 0.0;
  return 100.0 * (1.0 - std::fabs(peak - e) / peak);
}

// The metastable state a line's key holds.
int MetaOf(int key) { return int((uint32_t(key) >> 8) & 0xFu); }

// Artefacts in the order the structural search tests them.
constexpr int kArtefactOrder[6] = {CNID::kComptonEdge,  CNID::kBackScatter,  CNID::kXRayEscapeK,
                                   CNID::kDoubleEscape, CNID::kSingleEscape, CNID::kSumPeak};

}  // namespace

CNID::CNID() {
  std::memset(peakEnergy, 0, sizeof peakEnergy);
  std::memset(peakWindow, 0, sizeof peakWindow);
  std::memset(peakArea, 0, sizeof peakArea);
  std::memset(peakAreaUnc, 0, sizeof peakAreaUnc);
  std::memset(peakChannel, 0, sizeof peakChannel);
  std::memcpy(detectorMainElement, "I ", 3);
  detectorMainElement[3] = '\0';
}

CNID::~CNID() = default;

// The pointer is only borrowed: nothing here deletes it, so the database has to outlive every
// later search and energy lookup.
int CNID::SetNUC(CNUC* database) {
  if (!database) return -102;
  nuc = database;
  return 0;
}

int CNID::SetCalen(void* calibration) {
  if (!calibration) return -102;
  calen = static_cast<CCalEn*>(calibration);
  return 0;
}

int CNID::SetDetectorMainElement(const char* symbol) {
  if (!symbol) return -102;
  // strncpy pads a short symbol with zeros but does not terminate one of three or more characters,
  // so the fourth byte is set by hand.
  std::strncpy(detectorMainElement, symbol, 3);
  detectorMainElement[3] = '\0';
  return 0;
}

// Only the count is reset. Stored matches become unreachable through the range checks on
// peakCount, while the candidates of the last matrix search stay readable.
int CNID::ClearPeaks() {
  peakCount = 0;
  return 0;
}

int CNID::GetNrOfPeaks(int* count) const {
  if (count) *count = peakCount;
  return 0;
}

// Peaks are numbered from 0 in the order they are added; that number indexes matches and is the
// peakIndex candidates carry.
int CNID::AddPeak(double energy, double window, double area, double areaUnc, double channel,
                  int* index) {
  if (peakCount >= kMaxPeaks) return -100;
  const int i = peakCount++;
  peakEnergy[i] = energy;
  peakWindow[i] = window;
  peakArea[i] = area;
  peakAreaUnc[i] = areaUnc;
  peakChannel[i] = channel;
  if (index) *index = i;
  return 0;
}

int CNID::GetPeak(int i, double* energy, double* window, double* area, double* areaUnc,
                  double* channel) const {
  if (i < 0 || i >= peakCount) return -14;
  if (energy) *energy = peakEnergy[i];
  if (window) *window = peakWindow[i];
  if (area) *area = peakArea[i];
  if (areaUnc) *areaUnc = peakAreaUnc[i];
  if (channel) *channel = peakChannel[i];
  return 0;
}

int CNID::SetOptions(unsigned o, double threshold, double t) {
  options = o;
  confidenceThreshold = threshold;
  decayTime = t;
  return 0;
}

namespace {

// A list of RadIds as the candidates look lines up in it: ascending.
int assignSortedRadIds(std::vector<int>& to, const int* radIds, int count) {
  // A null pointer with count 0 is allowed and empties the list. On -14 the previous list stays in
  // force.
  if (count < 0 || (count > 0 && !radIds)) return -14;
  to.assign(radIds, radIds + count);
  // ScoreLines and CalcCorrelation look lines up with std::binary_search, which needs ascending
  // order; duplicates do no harm.
  std::sort(to.begin(), to.end());
  return 0;
}

}  // namespace

int CNID::SetOptionalKeyLines(const int* radIds, int count) {
  return assignSortedRadIds(optionalKeyLines, radIds, count);
}

int CNID::SetUnseenLines(const int* radIds, int count) {
  return assignSortedRadIds(unseenLines, radIds, count);
}

int CNID::GetOptions(unsigned* o) const {
  if (o) *o = options;
  return 0;
}

// Null keys stand for the whole database. The structural search refuses them with -102, since it
// has to walk a given list.
int CNID::Search(int method) { return Search(method, nullptr, 0); }

int CNID::Search(int method, int* keys, int count) {
  if (method == NID_METHOD_MATRIX) return SearchMatrix(keys, count);
  if (method == NID_METHOD_STRUCTURAL) return SearchStructural(keys, count);
  return SearchTentative(keys, count);
}

// Works in two stages: the database first picks the lines that carry the flags, then the chosen
// search runs on that selection alone. An int thrown during the picking gives -25; the searches
// turn their own into -999.
int CNID::Search(int method, int* keys, int count, int* flags, int mode) {
  if (!nuc) return -102;
  try {
    // No more lines can carry the flags than are searched.
    const size_t searched = keys ? static_cast<size_t>(std::max(count, 0)) : nuc->RadiationsById().size();
    // With 50 keys the buffer holds 50 lines; with null keys and 200000 lines in the database it
    // holds 102400. The minimum of 1 keeps lines.data() non-null, so an empty selection is not
    // handed on as null keys.
    const int capacity = static_cast<int>(std::max<size_t>(1, std::min<size_t>(kMaxFlagLines, searched)));
    std::vector<int> lines(static_cast<size_t>(capacity));
    int found = 0;
    const int status = nuc->SearchRAD(keys, count, lines.data(), capacity, &found, 251, flags, 0,
                                      &mode, static_cast<int>(sizeof mode));
    if (status != 0) return status;
    return Search(method, lines.data(), found);
  } catch (int) {
    return -25;
  }
}

// Matches keep the order in which the database lists them, not that of closeness. A failure
// partway leaves later peaks with the matches of a previous run, so after a nonzero status the
// matches do not belong together.
int CNID::SearchTentative(int* keys, int count) {
  if (!nuc) return -102;
  if (peakCount == 0) return 0;
  try {
    for (int i = 0; i < peakCount; ++i) {
      std::vector<Match>& m = matches[i];
      m.clear();
      int n = 0;
      const int status = nuc->SearchRAD(keys, count, foundLines, kMaxMatches, &n, 201,
                                        &peakEnergy[i], sizeof(double), &peakWindow[i],
                                        sizeof(double));
      if (status != 0) return status;
      m.reserve(static_cast<size_t>(n));
      for (int j = 0; j < n; ++j) {
        CRadiation* r = nullptr;
        if (nuc->GetRadiation(foundLines[j], &r) != 0 || !r) throw -999;
        m.push_back({foundLines[j], r->Subtype, Closeness(peakEnergy[i], r->Ev)});
      }
    }
  } catch (int) {
    return -999;
  }
  return 0;
}

// The structural search and GetFirstMatchRadiationKey share this, so a stored kind leads back to
// the calculation that produced the match.
int CNID::ArtefactEnergy(int kind, double e, double u, double* out, double* outUnc) const {
  switch (kind) {
    case kComptonEdge:
      return JCALenGetComptonEdge(calen, e, u, out, outUnc);
    case kBackScatter:
      return JCALenGetBackScatterPeak(calen, e, u, out, outUnc);
    case kXRayEscapeK:
      return JCALenGetxRayEscapeK(calen, e, u, detectorMainElement, out, outUnc);
    case kSingleEscape:
      return JCALenGetEscape1(calen, e, u, out, outUnc);
    case kSumPeak:
      return JCALenGetSum2Peak(calen, e, u, out, outUnc);
    case kDoubleEscape:
      return JCALenGetEscape2(calen, e, u, out, outUnc);
    default:
      if (out) *out = e;
      if (outUnc) *outUnc = u;
      return 0;
  }
}

int CNID::SearchStructural(int* keys, int count) {
  if (!nuc || !calen || !keys) return -102;
  const int n = std::max(count, 0);
  std::vector<std::array<double, 6>> artefacts(static_cast<size_t>(n));
  try {
    for (int k = 0; k < n; ++k) {
      artefacts[k].fill(0.0);
      CRadiation* r = nullptr;
      // The row of zeros stays, so this key matches no peak and the other keys are still searched.
      if (nuc->GetRadiation(keys[k], &r) != 0 || !r) continue;  // not a line of the database
      for (int t = 0; t < 6; ++t) {
        double a = 0.0;
        if (ArtefactEnergy(kArtefactOrder[t], r->Ev, 0.0, &a, nullptr) != 0) a = 0.0;
        artefacts[k][t] = a;
      }
    }
  } catch (int) {
    return -999;
  }
  if (peakCount == 0) return 0;

  for (int i = 0; i < peakCount; ++i) {
    const double E = peakEnergy[i];
    const double w = peakWindow[i];
    std::vector<Match>& m = matches[i];
    m.clear();
    // matches[i].front() is the closest match so far after each key, because the pass that ends
    // this loop body runs again once the key's artefacts are in. Equal values are not swapped, so
    // the earlier entry stays ahead; the entries behind the front have no guaranteed order.
    for (int k = 0; k < n; ++k) {
      for (int t = 0; t < 6 && m.size() < size_t(kMaxMatches); ++t) {
        // Both window bounds are exclusive: with E = 200 and w = 2, an artefact at 198 is passed
        // over and one at 199 matches.
        const double a = artefacts[k][t];
        // An artefact that does not exist for this line comes back as 0.
        if (!(a > 0.0) || !(E - w < a && a < E + w)) continue;
        // The difference is relative to the artefact, not to the peak as in Closeness: E = 200 and
        // a = 160 give 75, where Closeness would give 80.
        m.push_back({keys[k], kArtefactOrder[t], 100.0 * (1.0 - std::fabs(a - E) / a)});
      }
      // One pass from the back moves the closest match to the front.
      for (size_t j = m.size(); j-- > 1;)
        if (m[j].value > m[j - 1].value) std::swap(m[j], m[j - 1]);
    }
  }
  return 0;
}

// The first line matched for a nuclide's metastable state builds a candidate with the lines found
// for that state, matched or not, so that missing lines can lower the confidence. Later hits only
// attach a peak to a line. Scoring and ranking wait until the last peak is done.
int CNID::SearchMatrix(int* keys, int count) {
  if (peakCount == 0) return -14;
  if (!nuc) return -102;
  try {
    std::map<uint32_t, std::unique_ptr<CWeighedNuclide>> candidates;
    std::vector<const CRadiation*> stateOf;
    for (int i = 0; i < peakCount; ++i) {
      std::vector<Match>& found = matches[i];
      found.clear();
      int n = 0;
      int status = nuc->SearchRAD(keys, count, foundLines, kMaxMatches, &n, 201, &peakEnergy[i],
                                  sizeof(double), &peakWindow[i], sizeof(double));
      // Throwing, rather than returning, takes the path that clears nuclides; the caller sees -999
      // in place of the database's status.
      if (status != 0) throw status;
      found.reserve(static_cast<size_t>(n));
      for (int j = 0; j < n; ++j) {
        const int L = foundLines[j];
        CRadiation* r = nullptr;
        if (nuc->GetRadiation(L, &r) != 0 || !r) throw -999;
        // Kinds and values of this run, so no reader sees those of an earlier search.
        found.push_back({L, r->Subtype, Closeness(peakEnergy[i], r->Ev)});

        const uint32_t K = static_cast<uint32_t>(nuc->GetMetaStableNuclideKey(L));
        auto it = candidates.find(K);
        if (it != candidates.end()) {
          // The candidate already holds every line of its state.
          it->second->AddEnergyLine(L, r->Subtype, r->Ev, r->Ee, r->RadIntv, r->RadInte,
                                    r->Keyline, i, peakEnergy[i], peakArea[i], peakAreaUnc[i]);
          continue;
        }

        // These are fallbacks for a line without a decay mode. Its half-life stays 0, which makes
        // CWeighedNuclide skip the decay correction.
        int Z = r->Z, A = r->Z + r->N, meta = r->MetaStable;
        double halfLife = 0.0;
        CDecay* d = nullptr;
        if (nuc->GetDecayMode(L, &d) == 0 && d) {
          Z = d->Z;
          A = d->Z + d->N;
          meta = d->MetaStable;
          halfLife = d->hlv;
        }
        int nuclideKey = nuc->GetNuclideKey(L);
        auto cand = std::make_unique<CWeighedNuclide>(Z, A, meta, nuclideKey, halfLife);

        int m = 0;
        // The results go to stateLines because the loop over j is still reading foundLines.
        status = nuc->SearchRAD(keys, count, stateLines, kMaxMatches, &m, 189, &nuclideKey,
                                sizeof nuclideKey, nullptr, 0);
        if (status != 0) throw status;
        // Of the nuclide's lines, those of this state, each once and by
        // RadId, as a search by metastable state among them lists them.
        stateOf.clear();
        for (int k = 0; k < m; ++k) {
          CRadiation* s = nullptr;
          // The state sits in bits 8 to 11 of the key, so 0x1234 gives 2. Lines of the nuclide's
          // other states would otherwise count as missing from this candidate.
          if (nuc->GetRadiation(stateLines[k], &s) == 0 && s && MetaOf(s->GetKey()) == meta)
            stateOf.push_back(s);
        }
        std::sort(stateOf.begin(), stateOf.end(),
                  [](const CRadiation* x, const CRadiation* y) { return x->RadId < y->RadId; });
        // std::unique drops only neighbouring duplicates, so it relies on the sort above.
        // AddNewEnergyLine does not check for repeats, so they have to go here.
        stateOf.erase(std::unique(stateOf.begin(), stateOf.end(),
                                  [](const CRadiation* x, const CRadiation* y) {
                                    return x->RadId == y->RadId;
                                  }),
                      stateOf.end());

        bool matchedAdded = false;
        cand->ReserveEnergyLines(stateOf.size() + 1);
        for (const CRadiation* s : stateOf) {
          if (s->RadId == L) {
            cand->AddEnergyLine(L, s->Subtype, s->Ev, s->Ee, s->RadIntv, s->RadInte, s->Keyline,
                                i, peakEnergy[i], peakArea[i], peakAreaUnc[i]);
            matchedAdded = true;
          } else {
            // Each RadId once: none of them is held yet.
            cand->AddNewEnergyLine(s->RadId, s->Subtype, s->Ev, s->Ee, s->RadIntv, s->RadInte,
                                   s->Keyline);
          }
        }
        // A state with more lines than the buffer holds may have cut L off.
        if (!matchedAdded)
          cand->AddEnergyLine(L, r->Subtype, r->Ev, r->Ee, r->RadIntv, r->RadInte, r->Keyline, i,
                              peakEnergy[i], peakArea[i], peakAreaUnc[i]);
        candidates.emplace(K, std::move(cand));
      }
    }

    nuclides.clear();
    nuclides.reserve(candidates.size());
    for (auto& entry : candidates) {
      CWeighedNuclide& c = *entry.second;
      // The order of these calls matters. Dropping extra assignments clears matched flags that
      // scoring reads; the options decide whether a candidate is scored at all; sorting uses the
      // scores to put a line's best entry first; and CalcCorrelation adds just that first entry to
      // its sums.
      if (options & NID_ONE_LINE_PER_PEAK) c.RemoveMultiAssigned();
      c.SetOptions(options, confidenceThreshold, decayTime);
      // The entries' scores order those of one line. The lists are the
      // search's, not copied into every candidate.
      c.ScoreLines(unseenLines);
      c.SortRadiations();
      c.CalcCorrelation(optionalKeyLines, unseenLines);
      nuclides.push_back(std::move(entry.second));
    }
    // The number of matched lines outranks confidence: 3 lines at 40 percent come before 2 at 90.
    // Candidates below the threshold stay in the list.
    std::stable_sort(nuclides.begin(), nuclides.end(), [](const auto& a, const auto& b) {
      if (a->GetNrMatchedEnergyLines() != b->GetNrMatchedEnergyLines())
        return a->GetNrMatchedEnergyLines() > b->GetNrMatchedEnergyLines();
      return a->GetConfidence() > b->GetConfidence();
    });
  } catch (int) {
    // The peaks' matches are partly rewritten: earlier candidates no longer fit them.
    nuclides.clear();
    return -999;
  }
  return 0;
}

int CNID::GetNrRadiationsMatched(int peak, int* count) const {
  if (peak < 0 || peak >= peakCount) return -14;
  if (count) *count = static_cast<int>(matches[peak].size());
  return 0;
}

int CNID::GetMatchedRadiationKey(int peak, int j, int* RadId, double* value, int* kind, double*,
                                 double*) const {
  if (peak < 0 || peak >= peakCount || peak >= kMaxPeaks) return -14;
  if (j < 0 || j >= static_cast<int>(matches[peak].size())) return -14;
  const Match& m = matches[peak][static_cast<size_t>(j)];
  if (RadId) *RadId = m.key;
  if (value) *value = m.value;
  if (kind) *kind = m.kind;
  return 0;
}

// Key, kind and value come from the first stored match. The energy is not stored, so it is looked
// up again and, for an artefact, recalculated with the current calibration and detector element.
// The first three outputs are already written if that step fails.
int CNID::GetFirstMatchRadiationKey(int peak, int* RadId, double* value, int* kind,
                                    double* energy, double* energyUnc) {
  if (peak < 0 || peak >= peakCount || peak >= kMaxPeaks) return -14;
  // A peak without matches has no first match to report.
  if (matches[peak].empty()) return -14;
  const Match& first = matches[peak].front();
  const int key = first.key;
  const int k = first.kind;
  if (RadId) *RadId = key;
  if (value) *value = first.value;
  if (kind) *kind = k;
  if (!energy && !energyUnc) return 0;
  if (!nuc) return -102;
  try {
    double Ev = 0.0, Ee = 0.0;
    const int status = nuc->GetRadiation(key, nullptr, nullptr, nullptr, nullptr, nullptr, &Ev,
                                         &Ee, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (status != 0) return status;
    double e = Ev, u = Ee;
    if (k >= kComptonEdge && k <= kDoubleEscape) {
      const int s = ArtefactEnergy(k, Ev, Ee, &e, &u);
      if (s != 0) return s;
    }
    if (energy) *energy = e;
    if (energyUnc) *energyUnc = u;
  } catch (int) {
    return -999;
  }
  return 0;
}

// Only SearchMatrix changes this list; a tentative or structural search leaves the earlier
// candidates in place.
int CNID::GetNrNuclidesMatched(int* count) const {
  if (count) *count = static_cast<int>(nuclides.size());
  return 0;
}

int CNID::GetMatchedNuclide(int i, int* nuclideKey, int* metastableState, double* confidence,
                            int* lines, int* matchedLines) const {
  if (i < 0 || i >= static_cast<int>(nuclides.size())) return -14;
  const CWeighedNuclide& c = *nuclides[i];
  if (nuclideKey) *nuclideKey = c.GetNuclideKey();
  if (metastableState) *metastableState = c.GetMetastableState();
  if (confidence) *confidence = c.GetConfidence();
  if (lines) *lines = c.GetNrEnergyLines();
  if (matchedLines) *matchedLines = c.GetNrMatchedEnergyLines();
  return 0;
}

int CNID::GetMatchedNuclideRadiation(int i, int j, int* RadId, int* Subtype, int* peakIndex,
                                     double* score, double* Ev, double* Ee, double* RadIntv,
                                     double* RadInte, bool* Keyline) const {
  if (i < 0 || i >= static_cast<int>(nuclides.size())) return -14;
  const CWeighedNuclide& c = *nuclides[i];
  // The check on j is needed here, since GetEnergyLineData answers 0 for a bad index and writes
  // nothing.
  if (j < 0 || j >= c.GetNrEnergyLines()) return -14;
  try {
    return c.GetEnergyLineData(j, RadId, Subtype, peakIndex, score, Ev, Ee, RadIntv, RadInte,
                               Keyline);
  } catch (int) {
    return -999;
  }
}
