// Names a laboratory signs. Pelmar finds the candidates: every nuclide with
// a line in a peak's window. Which of them the spectrum shows is decided by
// one model of the whole peak list (NidModel.h): each peak as the sum of the
// candidates' lines and of the artefacts the detector makes of them, fitted
// together over the peaks and over the places where a line should be and no
// peak was found. Here the document hands it its peaks, candidates and
// spectrum, and writes back the names, each peak's explanation, and why a
// candidate or a peak was left unnamed.
#include <QMap>
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "CGammaDoc.h"
#include "CNID.h"
#include "JNID.h"
#include "NidModel.h"
#include "gx.h"
#include "jcal.h"

namespace {

CNID* nid(void* h) { return static_cast<CNID*>(h); }

// A nuclide of the document's libraries, from its lines' decay data: what
// the decay series are walked over.
struct LibNuclide {
  int z = 0, at = 0;
  double halfLife = 0;  // s
  std::vector<const cLibRadiation*> lines;
  struct Mode {
    int z, at;
    double branch;  // percent
  };
  std::vector<Mode> modes;
};

// Members of a series grow in within months or not at all: a daughter
// (and those between) of a longer half-life is not required.
constexpr double kGrowsIn = 30.0 * 86400.0;
// The least activity a required member has against the one that requires
// it: equilibrium, less what radon or a chemistry may have taken away.
constexpr double kLeastRatio = 0.3;

bool sameNuclide(const cLibRadiation& a, int z, int at, double hl) {
  return a.z == z && a.at == at && std::fabs(a.hlInSec.value - hl) <= 1e-6 * std::max(1.0, hl);
}

std::vector<LibNuclide> nuclidesOf(const std::vector<cLibRadiation>& a, const std::vector<cLibRadiation>& b) {
  std::vector<LibNuclide> out;
  for (const std::vector<cLibRadiation>* list : {&a, &b})
    for (const cLibRadiation& r : *list) {
      auto it = std::find_if(out.begin(), out.end(), [&](const LibNuclide& n) {
        return sameNuclide(r, n.z, n.at, n.halfLife);
      });
      if (it == out.end()) {
        out.push_back({r.z, r.at, r.hlInSec.value, {}, {}});
        it = out.end() - 1;
      }
      it->lines.push_back(&r);
      const bool known = std::any_of(it->modes.begin(), it->modes.end(), [&](const LibNuclide::Mode& m) {
        return m.z == r.decayProdZ && m.at == r.decayProdAt;
      });
      if (!known && r.decayProdZ > 0) it->modes.push_back({r.decayProdZ, r.decayProdAt, r.decayBranch});
    }
  return out;
}

// The members a nuclide requires, with the least activity ratio: a parent
// of longer half-life that feeds it where it lives too briefly to be
// there alone, and the daughters of shorter half-life that grow in, walked
// down the series (through members the libraries hold no line of) with
// their branchings multiplied.
template <class Decays>
std::vector<std::pair<size_t, double>> requiredBy(const std::vector<LibNuclide>& all, size_t n,
                                                  const Decays& decaysOf) {
  std::vector<std::pair<size_t, double>> out;
  const LibNuclide& self = all[n];
  if (!(self.halfLife > 0)) return out;
  const auto add = [&](size_t m, double ratio) {
    if (m != n && std::none_of(out.begin(), out.end(), [&](const auto& o) { return o.first == m; }))
      out.emplace_back(m, ratio);
  };
  if (self.halfLife <= kGrowsIn)
    for (size_t p = 0; p < all.size(); ++p)
      for (const LibNuclide::Mode& m : all[p].modes)
        if (m.z == self.z && m.at == self.at && all[p].halfLife > self.halfLife && m.branch > 0)
          add(p, kLeastRatio * 100.0 / m.branch);
  struct Step {
    int z, at;
    double share;
    int depth;
  };
  std::vector<Step> todo;
  for (const auto& d : decaysOf(self.z, self.at))
    if (std::fabs(d.halfLife - self.halfLife) <= 1e-6 * self.halfLife)
      todo.push_back({d.z, d.at, d.branch / 100.0, 0});
  const auto grows = [&](double hl) { return hl > 0 && hl < self.halfLife && hl <= kGrowsIn; };
  while (!todo.empty()) {
    const Step s = todo.back();
    todo.pop_back();
    if (s.depth > 12 || !(s.share > 1e-3)) continue;
    for (size_t d = 0; d < all.size(); ++d)
      if (all[d].z == s.z && all[d].at == s.at && grows(all[d].halfLife)) add(d, kLeastRatio * s.share);
    for (const auto& d : decaysOf(s.z, s.at))
      if (grows(d.halfLife)) todo.push_back({d.z, d.at, s.share * d.branch / 100.0, s.depth + 1});
  }
  return out;
}

}  // namespace

std::vector<CGammaDoc::NidDecay> CGammaDoc::nidDecaysOf(int z, int at) const {
  if (m_nidRun) {
    const auto it = m_nidRun->decays.find({z, at});
    if (it != m_nidRun->decays.end()) return it->second;
  }
  std::vector<NidDecay> out;
  if (m_nukeLib && z > 0) {
    cNukeLib lib;
    lib.setNukeLibHandler(m_nukeLib);
    std::vector<stAIsotope> isotopes(256);
    const int n = std::min(lib.getIsotopes(z, isotopes.data(), 256), 256);
    for (int i = 0; i < n; ++i)
      if (isotopes[size_t(i)].at == at)
        for (const stADecay& d : isotopes[size_t(i)].decays)
          out.push_back({d.daughterZ, d.daughterA, d.halfLife.value, d.branching});
  }
  if (m_nidRun) m_nidRun->decays[{z, at}] = out;
  return out;
}

void CGammaDoc::nidAssignNames(const QMap<int, int>& map) {
  CNID* h = nid(m_nid.get());
  if (!h) return;
  const size_t peaks = m_nidInputs.size();
  m_nidSeriesPlaces.clear();
  // Each identification peak's peak of the document, looked up once.
  std::vector<stPeak*> peakAt(peaks, nullptr);
  for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
    const size_t pos = static_cast<size_t>(it.value());
    if (it.key() >= 0 && size_t(it.key()) < peaks && pos < m_peaks.size())
      peakAt[size_t(it.key())] = &m_peaks[pos];
  }
  const std::vector<LibNuclide> library = nuclidesOf(m_nucLib, m_backupLib);
  const auto libraryIndexOf = [&](int key) -> int {
    for (size_t n = 0; n < library.size(); ++n)
      for (const cLibRadiation* r : library[n].lines)
        if (r->key == key) return int(n);
    return -1;
  };

  // The candidates: every nuclide with a line in a peak's window, each line
  // once, in the peak closest to it. Every such line is a candidate of its
  // peak: the list shows what the peak could have been.
  struct Candidate {
    long long id = 0;
    int library = -1;  // among the document's library nuclides
    double confidence = 0;
    int matched = 0;
    std::vector<nidmodel::Line> lines;
    std::vector<double> scores, energyUnc, intensityUnc;
  };
  std::vector<Candidate> cands;
  for (const auto& c : h->Nuclides()) {
    Candidate cand;
    cand.id = static_cast<long long>(c->GetNuclideKey()) * 10 + c->GetMetastableState();
    cand.confidence = c->GetConfidence();
    cand.matched = c->GetNrMatchedEnergyLines();
    bool any = false;
    for (const CWeighedNuclide::stEnergyLine& e : c->EnergyLines()) {
      const int peak = e.matched && e.score > 0 && e.peakIndex >= 0 && size_t(e.peakIndex) < peaks ? e.peakIndex : -1;
      auto same = std::find_if(cand.lines.begin(), cand.lines.end(),
                               [&](const nidmodel::Line& l) { return l.key == e.RadId; });
      if (same != cand.lines.end()) {
        const size_t j = size_t(same - cand.lines.begin());
        const bool closer = peak >= 0 && (same->peak < 0 ||
                                          std::fabs(m_nidInputs[size_t(peak)].energy - e.Ev) <
                                              std::fabs(m_nidInputs[size_t(same->peak)].energy - e.Ev));
        if (closer) {
          same->peak = peak;
          cand.scores[j] = e.score;
        }
      } else {
        cand.lines.push_back({e.RadId, e.Subtype, e.Ev, e.RadIntv, peak});
        cand.scores.push_back(peak >= 0 ? e.score : 0.0);
        cand.energyUnc.push_back(e.Ee);
        cand.intensityUnc.push_back(e.RadInte);
      }
      any = any || peak >= 0;
    }
    if (!any || cand.lines.empty()) continue;
    cand.library = libraryIndexOf(cand.lines.front().key);
    cands.push_back(std::move(cand));
  }
  for (const Candidate& cand : cands)
    for (size_t j = 0; j < cand.lines.size(); ++j)
      if (cand.lines[j].peak >= 0)
        if (stPeak* p = peakAt[size_t(cand.lines[j].peak)])
          insertCandidate(&p->candidates, nidRecord(cand.lines[j].key, cand.lines[j].type,
                                                    {cand.lines[j].energy, cand.energyUnc[j]},
                                                    {cand.lines[j].intensity, cand.intensityUnc[j]},
                                                    cand.scores[j], cand.confidence, cand.matched));

  // Peaks that carry no counts at all (placed by hand on an empty
  // spectrum) leave the model nothing to weigh: their names follow the
  // search's confidences, each peak to the most confident of its nuclides'
  // lines above the threshold.
  if (std::none_of(m_nidInputs.begin(), m_nidInputs.end(), [](const NidInput& p) { return p.area > 0; })) {
    for (const Candidate& cand : cands) {
      if (!(cand.confidence > m_nidConfidence)) continue;
      std::vector<int> given;
      for (size_t j = 0; j < cand.lines.size(); ++j) {
        const nidmodel::Line& l = cand.lines[j];
        stPeak* p = l.peak >= 0 ? peakAt[size_t(l.peak)] : nullptr;
        if (!p || !(cand.scores[j] > 0) || std::find(given.begin(), given.end(), l.key) != given.end()) continue;
        const stNucLib rec = nidRecord(l.key, l.type, {l.energy, cand.energyUnc[j]},
                                       {l.intensity, cand.intensityUnc[j]}, cand.scores[j], cand.confidence,
                                       cand.matched);
        if (p->identified && !(rec < p->library && rec.matchedLines >= p->library.matchedLines)) continue;
        p->library = rec;
        p->identified = true;
        given.push_back(l.key);
      }
    }
    return;
  }

  // The members of their series that the candidates require, taken in as
  // candidates where no line of theirs lies in a peak.
  std::vector<std::vector<nidmodel::Candidate::Coupled>> coupled(cands.size());
  for (size_t n = 0; n < cands.size(); ++n) {
    if (cands[n].library < 0) continue;
    for (const auto& [member, ratio] : requiredBy(library, size_t(cands[n].library), [this](int z, int at) { return nidDecaysOf(z, at); })) {
      size_t at = 0;
      while (at < cands.size() && cands[at].library != int(member)) ++at;
      if (at == cands.size()) {
        Candidate extra;
        extra.library = int(member);
        extra.id = -static_cast<long long>(library[member].lines.front()->key);
        for (const cLibRadiation* r : library[member].lines) {
          extra.lines.push_back({r->key, r->type, r->energy.value, r->intensity.value, -1});
          extra.scores.push_back(0);
          extra.energyUnc.push_back(r->energy.uncertainty);
          extra.intensityUnc.push_back(r->intensity.uncertainty);
        }
        cands.push_back(std::move(extra));
        coupled.emplace_back();
      }
      coupled[n].push_back({at, ratio});
    }
  }

  nidmodel::Input in;
  const NidCrystal crystal = nidCrystal();
  in.detector = {crystal.germanium, crystal.kAlpha, crystal.kBeta};
  for (const NidInput& p : m_nidInputs) {
    nidmodel::Peak q{p.energy, p.fwhm, p.window, p.area, p.areaUnc, p.fitted};
    // A fit that gave no sound area (a degenerate multiplet's 300 +- 5000
    // counts): what the spectrum holds there instead.
    NidShown shown;
    if ((!(p.area > 0) || p.areaUnc > p.area) && nidShownAt(nidSpectrumEnergy(p.energy), &shown)) {
      q.area = std::max(shown.net, 0.0);
      q.areaUnc = shown.netUnc;
    }
    in.peaks.push_back(q);
  }
  for (size_t n = 0; n < cands.size(); ++n) {
    // Its lines' closeness to their peaks in the search's own score, for
    // its strong matched lines.
    double sum = 0, weight = 0;
    for (size_t j = 0; j < cands[n].lines.size(); ++j) {
      const nidmodel::Line& l = cands[n].lines[j];
      if (l.peak < 0 || l.type != 1) continue;
      sum += l.intensity * cands[n].scores[j];
      weight += l.intensity;
    }
    in.candidates.push_back({cands[n].id, cands[n].lines, coupled[n], weight > 0 ? sum / weight / 100.0 : 0.0});
  }
  in.efficiency = [this](double e) { return relativeEfficiency(e); };
  const bool own = m_effCalibrated;
  in.shapeUncertainty = [own](double e) {
    // A generic shape is known within a quarter above the knee of the
    // efficiency.
    // The document's own efficiency is measured with a source of another
    // matrix: below 200 keV the sample's self-absorption, which it does not
    // hold, decides more and more.
    if (own) return e < 200.0 ? 0.15 + (200.0 - e) / 100.0 : 0.15;
    // Below the knee a generic shape is the most a detector has there:
    // absorbers in front of it and the sample itself take a part of it
    // that nothing here knows.
    if (e < 150.0) return 0.25 + 1.5 * (150.0 - e) / 100.0;
    return 0.25;
  };
  in.shown = [this](double e, double* net, double* unc, double* most) {
    NidShown s;
    if (!nidShownAt(nidSpectrumEnergy(e), &s)) return false;
    *net = s.net;
    *unc = s.netUnc;
    *most = s.atMost + 2.0 * s.atMostUnc;
    return true;
  };
  double low = 0, high = 0, u = 0;
  if (m_channels > 0 && energyOfChannel(0.0, &low, &u) && energyOfChannel(double(m_channels), &high, &u)) {
    low -= m_nidShift.at(low);
    high -= m_nidShift.at(high);
  }
  in.low = low;
  in.high = high;
  const nidmodel::Result res = nidmodel::explain(in);
  // A member that a named nuclide's series requires is there; where the
  // names left it out without a peak at its strongest line, whose place
  // holds counts they do not explain, the search may look there again: its
  // threshold is for a peak anywhere in the spectrum, not at one place.
  for (double e : res.seriesPlaces) {
    double channel = 0;
    if (channelOfEnergy(nidSpectrumEnergy(e), &channel)) m_nidSeriesPlaces.push_back(channel);
  }
  std::sort(m_nidSeriesPlaces.begin(), m_nidSeriesPlaces.end());

  const auto recordOf = [&](const Candidate& c, int line) {
    const size_t j = size_t(line);
    return nidRecord(c.lines[j].key, c.lines[j].type, {c.lines[j].energy, c.energyUnc[j]},
                     {c.lines[j].intensity, c.intensityUnc[j]}, c.scores[j], c.confidence, c.matched);
  };
  const auto why = [&](const nidmodel::Verdict& v) {
    NidWhy w;
    switch (v.why) {
      case nidmodel::Why::None: break;
      case nidmodel::Why::Contradicted: w.kind = GX_NID_WHY_CONTRADICTED; break;
      case nidmodel::Why::NotSignificant: w.kind = GX_NID_WHY_NOT_SIGNIFICANT; break;
      case nidmodel::Why::SeriesMissing: w.kind = GX_NID_WHY_SERIES; break;
      case nidmodel::Why::Artefact: w.kind = GX_NID_WHY_ARTEFACT; break;
      case nidmodel::Why::XRay: w.kind = GX_NID_WHY_XRAY; break;
      case nidmodel::Why::BestCandidate: w.kind = GX_NID_WHY_UNEXPLAINED; break;
      case nidmodel::Why::NoLine: w.kind = GX_NID_WHY_NO_LINE; break;
    }
    w.energy = v.energy;
    w.expected = v.expected;
    w.found = v.found;
    w.artefact = int(v.kind);
    if (v.candidate >= 0 && v.line >= 0) w.key = cands[size_t(v.candidate)].lines[size_t(v.line)].key;
    return w;
  };
  for (size_t n = 0; n < cands.size(); ++n)
    if (!res.named[n] && res.refused[n].why != nidmodel::Why::None) m_nidNuclideWhy[cands[n].id] = why(res.refused[n]);

  for (size_t i = 0; i < peaks; ++i) {
    stPeak* p = peakAt[i];
    if (!p) continue;
    const std::vector<nidmodel::Contribution>& by = res.explained[i];
    if (by.empty()) {
      NidWhy w = why(res.unnamed[i]);
      // The best candidate's own verdict says more than its counts here.
      const nidmodel::Verdict& v = res.unnamed[i];
      if (v.candidate >= 0 && v.why == nidmodel::Why::BestCandidate) {
        const auto it = m_nidNuclideWhy.find(cands[size_t(v.candidate)].id);
        if (it != m_nidNuclideWhy.end()) {
          w = it->second;
          w.key = cands[size_t(v.candidate)].lines[size_t(v.line)].key;
        }
      }
      if (w.kind == GX_NID_WHY_NO_LINE && nidLibraryLineNear(m_nidInputs[i].energy, 3.0)) w.kind = GX_NID_WHY_NONE;
      if (w.kind != GX_NID_WHY_NONE) m_nidPeakWhy[p->id] = w;
      continue;
    }
    const nidmodel::Contribution& c = by.front();
    if (c.kind == nidmodel::Kind::Annihilation) {
      // The annihilation line's record: a candidate's of this peak, or any
      // of the library.
      const auto it = std::find_if(p->candidates.begin(), p->candidates.end(),
                                   [](const stNucLib& r) { return r.radiationType == 8; });
      if (it != p->candidates.end()) {
        p->library = *it;
        p->library.label = labelByRule(it->radiationKey, 8);
        p->identified = true;
      } else {
        for (const cLibRadiation& r : m_nucLib)
          if (r.type == 8) {
            p->library = nidRecord(r.key, 8, r.energy, r.intensity, 100.0, 0.0, 0);
            p->identified = true;
            break;
          }
      }
      continue;
    }
    if (c.candidate < 0) continue;
    const Candidate& cand = cands[size_t(c.candidate)];
    stNucLib rec = recordOf(cand, c.line);
    if (c.kind != nidmodel::Kind::Photopeak) {
      rec.radiationType = int(c.kind);
      rec.energy = {c.energy, 0.0};
      rec.label = labelByRule(rec.radiationKey, rec.radiationType);
      rec.lineScore = 100.0 * std::max(0.0, 1.0 - std::fabs(m_nidInputs[i].energy - c.energy) / c.energy);
      rec.analytical = false;
    }
    p->library = rec;
    p->identified = true;
  }
}

stNucLib CGammaDoc::nidRecord(int key, int type, stDataHolder energy, stDataHolder intensity, double score,
                              double confidence, int matched) const {
  stNucLib rec;
  rec.radiationKey = key;
  rec.radiationType = type;
  rec.energy = energy;
  fillFromNuclearData(key, &rec);
  rec.intensity = intensity;
  rec.label = labelByRule(key, type);
  rec.lineScore = score;
  rec.nuclideConfidence = confidence;
  rec.matchedLines = matched;
  rec.analytical = analyticalByRule(key, type);
  correctionFactors(key, &rec.selfAbsorption, &rec.coincidenceSumming);
  return rec;
}

bool CGammaDoc::nidLibraryLineNear(double energy, double keV) const {
  for (const std::vector<cLibRadiation>* list : {&m_nucLib, &m_backupLib})
    for (const cLibRadiation& r : *list)
      if (std::fabs(r.energy.value - energy) <= keV) return true;
  return false;
}

double CGammaDoc::relativeEfficiency(double energy) const {
  double e = 0, u = 0;
  if (m_effCalibrated && efficiencyAt(energy, &e, &u) && e > 0) return e;
  // Without an efficiency: a detector's full-energy efficiency falls about
  // as E^-0.9 above 150 keV, so that a line below another is not expected
  // too small against it.
  return std::pow(std::max(energy, 150.0), -0.9);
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
  // A side's continuum: its counts, the sum of its channels and how many.
  double sum[2] = {0, 0}, at[2] = {0, 0};
  int used[2] = {0, 0};
  bool near[2] = {true, true};
  const auto take = [&](int s, double inner, double outer) {
    double n = 0, where = 0;
    int u = 0;
    const double sign = s == 0 ? -1.0 : 1.0;
    const int from = static_cast<int>(std::lround(c + sign * inner * f));
    const int to = static_cast<int>(std::lround(c + sign * outer * f));
    for (int ch = std::min(from, to); ch <= std::max(from, to); ++ch) {
      if (ch < 0 || ch >= m_channels || nearPeak(ch)) continue;
      n += counts(ch);
      where += ch;
      ++u;
    }
    if (u == 0) return;
    sum[s] = n;
    at[s] = where;
    used[s] = u;
    near[s] = inner < 4.0;
  };
  take(0, 1.5, 4.0);
  take(1, 1.5, 4.0);
  // A side that other peaks cover is looked at further out, to 8 FWHM: a
  // falling continuum taken from one side only would hold the line's
  // place for less than it can. Where it finds the continuum there, the
  // other side is read as far out, so that both levels stand alike about
  // the line.
  if (used[0] == 0 || used[1] == 0) {
    const int open = used[0] > 0 ? 0 : used[1] > 0 ? 1 : -1;
    for (int s = 0; s < 2; ++s)
      if (used[s] == 0) take(s, 4.0, 8.0);
    if (open >= 0 && used[1 - open] > 0) take(open, 4.0, 8.0);
  }
  if (used[0] == 0 && used[1] == 0) return false;
  // Per channel and its variance, of one side.
  const auto level = [&](int s) { return sum[s] / used[s]; };
  const auto variance = [&](int s) { return std::max(sum[s], 1.0) / (double(used[s]) * used[s]); };
  double low = 0, lowVar = 0, line = 0, lineVar = 0;
  if (used[0] > 0 && used[1] > 0) {
    // The continuum under the line where the two sides' levels put it at
    // its channel, from their mean channels: a side whose peaks took
    // channels near the line sits further off than the other. Between
    // them a continuum falls about exponentially, which a straight line
    // through the levels would lift above it: the line runs through their
    // logarithms.
    const double below = at[0] / used[0], above = at[1] / used[1];
    const double w = above > below ? std::clamp((c - below) / (above - below), 0.0, 1.0) : 0.5;
    if (level(0) > 0.0 && level(1) > 0.0) {
      line = std::exp((1.0 - w) * std::log(level(0)) + w * std::log(level(1)));
      lineVar = std::pow((1.0 - w) * line / level(0), 2) * variance(0) + std::pow(w * line / level(1), 2) * variance(1);
    } else {
      line = (1.0 - w) * level(0) + w * level(1);
      lineVar = (1.0 - w) * (1.0 - w) * variance(0) + w * w * variance(1);
    }
    // The most the place holds is over the lowest continuum it may have:
    // a step at the line leaves a near side's level under it, a far side's
    // level says only where the continuum runs.
    low = line;
    lowVar = lineVar;
    for (int s = 0; s < 2; ++s)
      if (near[s] && level(s) < low) {
        low = level(s);
        lowVar = variance(s);
      }
  } else {
    const int s = used[0] > 0 ? 0 : 1;
    low = line = level(s);
    lowVar = lineVar = variance(s);
  }
  // The line's counts lie within 1.25 FWHM of it.
  const int first = std::max(0, static_cast<int>(std::floor(c - 1.25 * f)));
  // Below the discriminator the detector records nothing: a line's place
  // that reaches there cannot tell whether the line is there.
  bool recordedBelow = false;
  for (int ch = 0; ch < first && !recordedBelow; ++ch) recordedBelow = counts(ch) > 0;
  if (!recordedBelow) return false;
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

int CGammaDoc::hdNIDgetSeriesPlaces(std::vector<double>* channels) const {
  if (!channels) return -102;
  *channels = m_nidSeriesPlaces;
  return 0;
}

int CGammaDoc::hdPeakGetNIDreason(double centroid, int* reason, int* key, double* energy) const {
  return hdPeakGetNIDexplanation(centroid, reason, key, energy, nullptr, nullptr, nullptr);
}

int CGammaDoc::hdPeakGetNIDexplanation(double centroid, int* reason, int* key, double* energy,
                                       double* expected, double* found, int* artefact) const {
  int status = 0;
  const stPeak* p = peakByCentroid(centroid, &status);
  if (!p) return status;
  const auto it = m_nidPeakWhy.find(p->id);
  const NidWhy why = it != m_nidPeakWhy.end() && !p->identified ? it->second : NidWhy();
  if (reason) *reason = why.kind;
  if (key) *key = why.key;
  if (energy) *energy = why.energy;
  if (expected) *expected = why.expected;
  if (found) *found = why.found;
  if (artefact) *artefact = why.artefact;
  return 0;
}

