// Names that hold on a laboratory's calibration, through the bundled
// procedures.
// Germanium backgrounds as a laboratory counts them: the demo generator's
// response (FWHM^2 = 0.8 + 0.0021 E keV, 3 MeV over the spectrum), its
// natural background (Pb-214, Bi-214, Pb-212, Tl-208 and Ac-228 at the
// demo's activities, the annihilation line) and K-40, 900 s and 1 h, in
// 4096, 8192 and 16384 channels, written as SPE files whose energy
// calibration is as generated or off as a laboratory's often is: every
// nuclide the generator put in is named, and no other. Real spectra with
// their calibrations shifted by hand name what they name unshifted.
// Scintillator sources (NaI and CsI widths, Cs-137, Ba-133 and Th-232 with
// the crystal's iodine escape peaks) name their own nuclides, and fewer
// counts never more names. The whole built-in library names no nuclide of
// its own on a background's lead and bismuth x-rays.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "AnalysisChain.h"
#include "GxmlMask.h"
#include "ProcedurePaths.h"
#include "SimulatedHpge.h"
#include "VelotraTestData.h"
#include "gx.h"
#include "support_view.h"

using namespace viewtest;

namespace {

using Names = std::set<std::string>;

// An energy calibration a little off: E' = gain E + offset, plus a
// quadratic term that puts 2614.5 keV topKeV higher.
struct Error {
  const char* name;
  double gain, offset, topKeV;
};
const Error kErrors[] = {
    {"as generated", 1.0, 0.0, 0.0}, {"x1.001", 1.001, 0.0, 0.0},
    {"x0.999", 0.999, 0.0, 0.0},     {"+1 keV", 1.0, 1.0, 0.0},
    {"-1 keV", 1.0, -1.0, 0.0},      {"+1.5 keV at 2.6 MeV, quadratic", 1.0, 0.0, 1.5},
};

// Energy coefficients c0 + c1 x + c2 x^2 with the error put in.
void withError(const Error& e, double* c0, double* c1, double* c2) {
  *c0 = *c0 * e.gain + e.offset;
  *c1 *= e.gain;
  *c2 *= e.gain;
  if (e.topKeV == 0) return;
  const double x = *c2 != 0 ? (-*c1 + std::sqrt(*c1 * *c1 - 4 * *c2 * (*c0 - 2614.511))) / (2 * *c2)
                            : (2614.511 - *c0) / *c1;
  *c2 += e.topKeV / (x * x);
}

// A document with the demo's efficiency and the built-in library, to take
// a nuclide's lines from as the generator does.
struct Source {
  void* doc = nullptr;
  Source() {
    if (gxAddHarlin(&doc) != 0 || gxNUKsetMainNukeLib(doc, nuclearLibrary()) != 0 ||
        gxReadGXML(doc, projectFile(QStringLiteral("velotra/resources/demo/demo.geff")),
                   GXML_EFFICIENCY) != 0)
      qFatal("the demo's efficiency");
  }
  ~Source() { gxDelHarlin(&doc); }
};

simhpge::Spectrum acquired(const simhpge::Run& run, const std::vector<VARN_SIM_Line>& lines) {
  simhpge::Spectrum s;
  const QString failed = simhpge::acquire(run, lines, &s);
  if (!failed.isEmpty()) qFatal("%s", qPrintable(failed));
  return s;
}

// An SPE file of the spectrum, channel b at (b + 1/2) k keV, the error put
// into its calibration.
QString written(const simhpge::Run& run, const simhpge::Spectrum& s, const Error& e,
                const QString& file) {
  const double k = run.fullScaleKeV() / run.bins;
  double c0 = 0.5 * k, c1 = k, c2 = 0;
  withError(e, &c0, &c1, &c2);
  void* doc = nullptr;
  std::vector<uint32_t> counts = s.counts;
  if (gxAddHarlin(&doc) != 0 || gxSPCSetSpectrum(doc, counts.data(), int(counts.size())) != 0 ||
      gxSPCSetAcqTimes(doc, s.live, s.real) != 0 || gxCALEnSetCoeff(doc, c0, 0, c1, 0, c2, 0) != 0 ||
      gxMESSetStart(doc, s.start) != 0 || gxMESSetStop(doc, s.stop) != 0 || gxExportSPE(doc, file) != 0)
    qFatal("writing the spectrum");
  gxDelHarlin(&doc);
  return file;
}

// The germanium background of a size and a live time, acquired once.
const simhpge::Spectrum& background(int bins, double live, simhpge::Run* run) {
  static std::map<std::pair<int, double>, simhpge::Spectrum> made;
  run->bins = bins;
  run->liveSeconds = live;
  run->seed = 900 + uint64_t(bins) + uint64_t(live);
  auto it = made.find({bins, live});
  if (it != made.end()) return it->second;
  Source src;
  std::vector<VARN_SIM_Line> lines;
  const QString failed = simhpge::appendBackground(src.doc, *run, &lines);
  if (!failed.isEmpty()) qFatal("%s", qPrintable(failed));
  lines.push_back({1460.82, 4.0});  // K-40 of the room, interacting photons per second
  return made[{bins, live}] = acquired(*run, lines);
}

// The nuclides the document names: labels of nuclide lines (gamma and
// x-ray), not of the annihilation line or of escape, sum and backscatter
// peaks.
Names namedIn(void* doc) {
  Names out;
  for (const PeakRow& r : peakRows(doc))
    if (r.radiationType >= 1 && r.radiationType <= 7)
      out.insert(r.nuclide.section(QLatin1Char(' '), 0, 0).toStdString());
  return out;
}

std::string joined(const Names& names) {
  std::string out;
  for (const std::string& s : names) out += s + " ";
  return out.empty() ? "(none)" : out;
}

// The named nuclides of a spectrum file through a bundled procedure, its
// energy calibration replaced (c0, c1, c2 given) and put off by an error.
Names namedThrough(const QString& spectrum, const QString& procedure, const QString& folder,
                   const Error& error = kErrors[0], const double* given = nullptr) {
  View view = makeView();
  if (!view->openFile(spectrum)) return {"(not opened)"};
  void* doc = view->gxHandle;
  if (loadProcedureForRun(doc, projectFile(QStringLiteral("velotra/resources/procedures/") +
                                           procedure)) != ProcedureRead::Read)
    return {"(no procedure)"};
  double c0 = 0, u0 = 0, c1 = 0, u1 = 0, c2 = 0, u2 = 0;
  gxCALEnGetCoeff(doc, &c0, &u0, &c1, &u1, &c2, &u2);
  if (given) {
    c0 = given[0];
    c1 = given[1];
    c2 = given[2];
    u0 = u1 = u2 = 0;
  }
  if (given || error.gain != 1 || error.offset != 0 || error.topKeV != 0) {
    withError(error, &c0, &c1, &c2);
    if (gxCALEnSetCoeff(doc, c0, u0, c1, u1, c2, u2) != 0 || gxCALEnSetDone(doc, true, QString()) != 0)
      return {"(calibration refused)"};
  }
  stProcedureData p;
  if (gxPROCGetData(doc, &p) != 0) return {"(no procedure data)"};
  p.fileName = folder + QStringLiteral("/run.gpro");  // the report goes beside it
  if (gxPROCSetData(doc, p) != 0 || !view->runProcedure(false))
    return {"(run failed: " + view->lastMessage().toStdString() + ")"};
  return namedIn(doc);
}

const Names kNatural = {"Pb-214", "Bi-214", "Pb-212", "Tl-208", "Ac-228", "K-40"};

// A NaI crystal's Cs-137 source, 1024 channels of 3 keV: the photopeak
// (50000 counts, 7 % FWHM), its backscatter peak at 184 keV (6000, 11 %), the
// barium K x-rays at 32 keV (8000), the Compton continuum up to its edge at
// 477 keV and a falling room background, with Poisson noise.
QString writeCaesiumSource(const QString& folder) {
  const int n = 1024;
  const double k = 3.0;
  const auto gauss = [k](double e, double centre, double fwhm, double area) {
    const double s = fwhm / 2.35482;
    return area * k / (s * std::sqrt(2.0 * M_PI)) *
           std::exp(-0.5 * (e - centre) * (e - centre) / (s * s));
  };
  std::mt19937 random(137);
  std::vector<uint32_t> counts(n);
  for (int i = 0; i < n; ++i) {
    const double e = (i + 0.5) * k;
    const double edge = 0.07 * 477.0 / 2.35482;
    const double mean = gauss(e, 661.66, 0.07 * 661.66, 50000) +
                        gauss(e, 184.0, 0.11 * 184.0, 6000) +
                        gauss(e, 32.2, 0.2 * 32.2 + 5.0, 8000) +
                        0.5 * std::erfc((e - 477.0) / (edge * std::sqrt(2.0))) * 60.0 * k *
                            (1.0 + 0.3 * e / 477.0) +
                        1000.0 * std::exp(-e / 120.0) * k / 3.0 + 10.0;
    counts[size_t(i)] = std::poisson_distribution<uint32_t>(mean)(random);
  }
  void* doc = nullptr;
  if (gxAddHarlin(&doc) != 0) qFatal("no document");
  const QString file = folder + QStringLiteral("/caesium.spe");
  if (gxSPCSetSpectrum(doc, counts.data(), n) != 0 || gxSPCSetAcqTimes(doc, 300.0, 300.0) != 0 ||
      gxCALEnSetCoeff(doc, 0.5 * k, 0.0, k, 0.0, 0.0, 0.0) != 0 || gxExportSPE(doc, file) != 0)
    qFatal("writing the spectrum");
  gxDelHarlin(&doc);
  return file;
}

// A scintillator's source: the generator's response at a NaI's width
// (7 % at 662 keV) or a CsI's (1.5 times narrower), 1024 channels, each
// line with the crystal's iodine K escape peak 28.6 keV below it (a quarter
// of its photopeak just above the K edge, falling with energy).
struct Scintillator {
  const char* name;
  double fwhmB;  // FWHM^2 = b E
};
const Scintillator kScintillators[] = {{"NaI", 3.2}, {"CsI", 1.44}};
struct Nuclide {
  int z, a;
  double activityBq;
};
struct SourceKind {
  const char* name;
  std::vector<Nuclide> nuclides;
  Names own;       // what it may be named
  Names required;  // named at full counts (of a chain, those of its strongest lines)
};
const SourceKind kSources[] = {
    {"Cs-137", {{55, 137, 3000}}, {"Cs-137"}, {"Cs-137"}},
    {"Ba-133", {{56, 133, 3000}}, {"Ba-133"}, {"Ba-133"}},
    // Th-232 in equilibrium: Tl-208 at its branch of 35.9 %.
    {"Th-232",
     {{89, 228, 1000}, {82, 212, 1000}, {83, 212, 1000}, {81, 208, 359}, {88, 224, 1000}},
     {"Ac-228", "Pb-212", "Bi-212", "Tl-208", "Ra-224"},
     {"Ac-228", "Pb-212", "Tl-208"}},
};

QString writeScintillatorSource(const Scintillator& crystal, const SourceKind& kind, double scale,
                                const QString& file) {
  simhpge::Run run;
  run.bins = 1024;
  run.fwhmA = 0.0;
  run.fwhmB = crystal.fwhmB;
  run.peakKnee = 500.0;  // a larger share in the photopeak than germanium's
  run.liveSeconds = 600.0 * scale;
  run.seed = 5;
  Source src;
  std::vector<VARN_SIM_Line> lines;
  for (const Nuclide& n : kind.nuclides) {
    const QString failed = simhpge::appendNuclide(src.doc, run, n.z, n.a, n.activityBq, &lines);
    if (!failed.isEmpty()) qFatal("%s", qPrintable(failed));
  }
  constexpr double kIodineKAlpha = 28.6, kIodineKEdge = 33.2;
  const size_t photopeaks = lines.size();
  for (size_t i = 0; i < photopeaks; ++i) {
    const double e = lines[i].energyKeV;
    if (e > kIodineKEdge && e < 250.0)
      lines.push_back({e - kIodineKAlpha, lines[i].rate * 0.25 * std::exp(-(e - kIodineKEdge) / 60.0)});
  }
  return written(run, acquired(run, lines), kErrors[0], file);
}

// ---- Generated sources: every nuclide put in is named, and no other ----

// A gain error and an offset as a laboratory's calibration has them.
const Error kScaleErrors[] = {
    {"as generated", 1.0, 0.0, 0.0}, {"x0.98", 0.98, 0.0, 0.0}, {"x0.99", 0.99, 0.0, 0.0},
    {"x1.01", 1.01, 0.0, 0.0},       {"x1.02", 1.02, 0.0, 0.0}, {"+2 keV", 1.0, 2.0, 0.0},
};

struct Put {
  int z, a;
  double activityBq;
  bool named;     // a nuclide of the procedure's library
  int state = 0;  // its metastable state
};
struct Generated {
  const char* name;
  bool germanium;
  std::vector<Put> nuclides;
  double shieldXRays;  // lead K-alpha-1 photons per second reaching the crystal
  double liveSeconds;
};
// Natural uranium in equilibrium: U-235's activity is 4.6 % of U-238's;
// U-235's daughters beyond Th-231 are in no bundled library and must name
// nothing. The germanium sources sit in a lead shield.
// clang-format off
const Generated kGenerated[] = {
    {"natural background", true,
     {{82, 214, 50, true}, {83, 214, 50, true}, {82, 212, 60, true}, {81, 208, 20, true},
      {89, 228, 30, true}},
     2.0, 14400},
    {"1 kg natural uranium", true,
     {{90, 234, 2000, true}, {91, 234, 2000, true, 1}, {88, 226, 2000, true}, {82, 214, 2000, true},
      {83, 214, 2000, true}, {92, 235, 92, true}, {90, 231, 92, true}, {90, 227, 92, false},
      {88, 223, 92, false}, {86, 219, 92, false}, {82, 211, 92, false}},
     0.3, 3600},
    {"Cs-137 on Co-60's single escape", true, {{27, 60, 2000, true}, {55, 137, 40, true}}, 1.0, 1800},
    {"Bi-207", true, {{83, 207, 300, true}}, 0.5, 1800},
    {"Ho-166m", true, {{67, 166, 300, true, 1}}, 0.5, 1800},
    {"NaI Th-232", false,
     {{89, 228, 300, true}, {82, 212, 300, true}, {83, 212, 300, true}, {81, 208, 107.8, true}},
     5.0, 600},
    {"NaI Eu-152 and Cs-137", false, {{63, 152, 400, true}, {55, 137, 200, true}}, 5.0, 600},
    {"NaI Ba-133", false, {{56, 133, 600, true}}, 5.0, 600},
};
// clang-format on

// The built-in library's lines of a nuclide in its state.
std::vector<stALibRadiation> linesOf(void* doc, const Put& p) {
  std::vector<stALibRadiation> lines, out;
  int count = 0;
  if (gxNUKGetRadiationsFromZA(doc, p.z, p.a, &lines, &count) != 0 || count == 0)
    qFatal("no lines of %d-%d", p.z, p.a);
  for (const stALibRadiation& l : lines)
    if (simhpge::stateOf(l) == p.state) out.push_back(l);
  if (out.empty()) qFatal("no lines of %d-%d in state %d", p.z, p.a, p.state);
  return out;
}

// The lines a nuclide emits per second: every gamma and x-ray line of the
// built-in library at the activity.
std::vector<VARN_SIM_Line> emitted(void* doc, const Put& p) {
  std::vector<VARN_SIM_Line> out;
  for (const stALibRadiation& l : linesOf(doc, p))
    if (l.type >= 1 && l.type <= 6)
      out.push_back({l.energy.value, p.activityBq * l.intensity.value / 100.0});
  return out;
}

// Lead's K x-rays from the shield, relative to K-alpha-1.
void appendShield(double kAlpha1, std::vector<VARN_SIM_Line>* out) {
  const VARN_SIM_Line lines[] = {{74.969, 1.0}, {72.805, 0.594}, {84.938, 0.232}, {84.450, 0.121}, {87.300, 0.085}};
  for (const VARN_SIM_Line& l : lines) out->push_back({l.energyKeV, l.rate * kAlpha1});
}

// A 3x3 inch NaI(Tl) crystal's spectrum, 1024 channels over 3 MeV, worked out
// here on its own: a photopeak of 7 % FWHM at 662 keV (as the square root of
// the energy) holding the photopeak share 1 / (1 + (E / 420)^1.3) of the
// interactions; the rest a Compton continuum up to the edge, rising towards
// it; a backscatter peak at the 180 degree energy from the housing and the
// shield holding 6 % of the rest; iodine K-alpha escape peaks 28.6 keV below
// lines above the K edge (22 % at the edge, falling over 45 keV); pair escape
// peaks above 1022 keV; a falling room background. Interactions are the
// emitted photons times 0.4 (E / 100 keV)^-0.45 above 100 keV.
namespace nai {
double fwhm(double e) { return 0.07 * 661.66 * std::sqrt(std::max(e, 10.0) / 661.66); }
double interactions(double e) { return 0.4 * std::pow(std::max(e, 100.0) / 100.0, -0.45); }
double photopeakShare(double e) { return 1.0 / (1.0 + std::pow(e / 420.0, 1.3)); }
}  // namespace nai

std::vector<uint32_t> naiSpectrum(const std::vector<VARN_SIM_Line>& lines, double live, uint64_t seed) {
  const int n = 1024;
  const double k = 3000.0 / n;  // as written() calibrates it
  std::vector<double> mean(n, 0.0);
  const auto fwhm = nai::fwhm;
  const auto gauss = [&](double centre, double width, double area) {
    const double s = width / 2.35482;
    for (int i = 0; i < n; ++i) {
      const double e = (i + 0.5) * k, d = (e - centre) / s;
      if (std::fabs(d) < 6) mean[size_t(i)] += area * k / (s * std::sqrt(2 * M_PI)) * std::exp(-0.5 * d * d);
    }
  };
  for (const VARN_SIM_Line& l : lines) {
    const double e = l.energyKeV;
    const double total = l.rate * live * nai::interactions(e);
    const double share = nai::photopeakShare(e);
    const double peak = total * share, rest = total - peak;
    gauss(e, fwhm(e), peak);
    if (e > 33.17 && e < 250.0) gauss(e - 28.6, fwhm(e - 28.6), peak * 0.22 * std::exp(-(e - 33.17) / 45.0));
    if (e > 1022.0) {
      const double x = (e - 1022.0) / e;
      gauss(e - 511.0, fwhm(e - 511.0), peak * 0.04 * x * x);
      gauss(e - 1022.0, fwhm(e - 1022.0), peak * 0.01 * x * x);
    }
    const double back = e / (1.0 + 2.0 * e / 511.0), edge = e - back;
    if (e > 150.0) gauss(back, 1.5 * fwhm(back), 0.06 * rest);
    // The continuum: 0.94 of the rest, flat with a rise to the edge, whose
    // fall the resolution smears.
    double norm = 0;
    for (int i = 0; i < n; ++i) {
      const double x = (i + 0.5) * k;
      if (x < edge) norm += 1.0 + 0.6 * (x / edge) * (x / edge);
    }
    if (norm > 0)
      for (int i = 0; i < n; ++i) {
        const double x = (i + 0.5) * k;
        const double w = (1.0 + 0.6 * std::pow(std::min(x, edge) / edge, 2)) *
                         0.5 * std::erfc((x - edge) / (fwhm(edge) / 2.35482 * std::sqrt(2.0)));
        mean[size_t(i)] += 0.94 * rest * w / norm;
      }
  }
  std::mt19937 random{static_cast<uint32_t>(seed)};
  std::vector<uint32_t> counts(n);
  for (int i = 0; i < n; ++i) {
    const double e = (i + 0.5) * k;
    const double m = mean[size_t(i)] + live * (0.3 * std::exp(-e / 150.0) + 0.002) * k;
    counts[size_t(i)] = std::poisson_distribution<uint32_t>(std::max(m, 0.0))(random);
  }
  return counts;
}

// A generated source's spectrum at a share of its counts, made once.
const simhpge::Spectrum& generated(const Generated& g, double scale, simhpge::Run* run) {
  static std::map<std::pair<std::string, double>, std::pair<simhpge::Spectrum, simhpge::Run>> made;
  const auto key = std::make_pair(std::string(g.name), scale);
  auto it = made.find(key);
  if (it != made.end()) {
    *run = it->second.second;
    return it->second.first;
  }
  Source src;
  simhpge::Run r;
  r.seed = 4711 + uint64_t(scale * 1000);
  r.liveSeconds = g.liveSeconds * scale;
  std::vector<VARN_SIM_Line> lines;
  simhpge::Spectrum s;
  if (g.germanium) {
    r.bins = 4096;
    for (const Put& p : g.nuclides) {
      const QString failed =
          simhpge::appendNuclide(src.doc, r, p.z, p.a, p.activityBq, &lines, p.state);
      if (!failed.isEmpty()) qFatal("%s", qPrintable(failed));
    }
    std::vector<VARN_SIM_Line> shield;
    appendShield(g.shieldXRays, &shield);
    for (const VARN_SIM_Line& l : shield) lines.push_back({l.energyKeV, l.rate / r.peakFraction(l.energyKeV)});
    lines.push_back(simhpge::kAnnihilation);
    lines.push_back({1460.82, 2.0});  // the room's K-40
    s = acquired(r, lines);
  } else {
    r.bins = 1024;
    for (const Put& p : g.nuclides)
      for (const VARN_SIM_Line& l : emitted(src.doc, p)) lines.push_back(l);
    appendShield(g.shieldXRays, &lines);
    s.counts = naiSpectrum(lines, r.liveSeconds, r.seed);
    s.live = s.real = r.liveSeconds;
    s.start = QDateTime(QDate(2024, 5, 14), QTime(9, 30), Qt::UTC);
    s.stop = s.start.addSecs(qint64(r.liveSeconds));
  }
  made[key] = {s, r};
  *run = r;
  return made[key].first;
}

// What a generated spectrum must be named and may be named, from the
// generator's inputs: every nuclide put in that the procedure's library
// holds may be (and K-40 of the room where germanium counts it); it must be
// where one of its gamma lines reaches the detection limit of a laboratory
// that names a peak at three standard deviations. That limit is Currie's
// for the decision threshold k_alpha = 3 and k_beta = 1.645, with the net
// counts' variance N + 2 B (the continuum B taken from beside the peak):
// L_C = 3 sqrt(2 B) and L_D = L_C + 1.645 sqrt(L_D + 2 B). N are the counts
// the generator puts into the photopeaks of the nuclide's lines within
// 1.25 FWHM of the line (activity, emission probability, the demo's
// efficiency or the NaI response above, live time), and B what the
// spectrum at full counts holds there beside them, both at the row's share
// of the counts.
struct Expected {
  Names must, may;
};

double currieLimit(double b) {
  const double ka = 3.0, kb = 1.645, lc = ka * std::sqrt(2.0 * b);
  const double p = 2.0 * lc + kb * kb, q = lc * lc - 2.0 * kb * kb * b;
  return 0.5 * (p + std::sqrt(p * p - 4.0 * q));
}

Expected expectedOf(const Generated& g, double scale) {
  Source src;
  simhpge::Run run;
  const simhpge::Spectrum& full = generated(g, 1.0, &run);
  const double k = run.fullScaleKeV() / run.bins;  // keV per channel, as written() calibrates
  const auto fwhm = [&](double e) {
    return g.germanium ? std::sqrt(run.fwhmA + run.fwhmB * e) : nai::fwhm(e);
  };
  // Photopeak counts per emitted photon.
  const auto response = [&](double e) {
    if (!g.germanium) return nai::interactions(e) * nai::photopeakShare(e);
    double eff = 0, unc = 0;
    if (gxCALEffGetEffOfEn(src.doc, e, 0, &eff, &unc) != 0)
      qFatal("the demo's efficiency at %g keV", e);
    return eff;
  };
  // Whether photopeaks of these counts (keV, counts at full) reach the limit.
  const auto shown = [&](const std::vector<std::pair<double, double>>& peaks) {
    for (const auto& [e, n] : peaks) {
      const double half = 1.25 * fwhm(e);
      double own = 0, there = 0;
      for (const auto& [f, m] : peaks)
        if (std::fabs(f - e) <= half) own += m;
      const int from = std::max(0, int(std::floor((e - half) / k))),
                to = std::min(run.bins - 1, int((e + half) / k));
      for (int c = from; c <= to; ++c) there += full.counts[size_t(c)];
      if (scale * own >= currieLimit(scale * std::max(there - own, 0.0))) return true;
    }
    return false;
  };
  Expected out;
  for (const Put& p : g.nuclides) {
    if (!p.named) continue;
    const std::vector<stALibRadiation> lines = linesOf(src.doc, p);
    QString label = QStringLiteral("%s-%a");
    if (gxNUKGetNucLibLabelFormatted(src.doc, lines.front().radKey, 1, &label) != 0)
      qFatal("no label of %d-%d", p.z, p.a);
    std::vector<std::pair<double, double>> gammas;
    for (const stALibRadiation& l : lines)
      if (l.type == 1)
        gammas.emplace_back(l.energy.value, p.activityBq * l.intensity.value / 100.0 *
                                                response(l.energy.value) * g.liveSeconds);
    out.may.insert(label.toStdString());
    if (shown(gammas)) out.must.insert(label.toStdString());
  }
  if (g.germanium) {
    out.may.insert("K-40");
    if (shown({{1460.82, 2.0 * run.peakFraction(1460.82) * g.liveSeconds}}))
      out.must.insert("K-40");
  }
  return out;
}

}  // namespace

class NaturalBackgroundsTest : public QObject {
  Q_OBJECT
 private slots:
  void germaniumBackgroundsUnderCalibrationErrors_data();
  void germaniumBackgroundsUnderCalibrationErrors();
  void realSpectraUnderCalibrationErrors_data();
  void realSpectraUnderCalibrationErrors();
  void scintillatorSourcesNameTheirOwn_data();
  void scintillatorSourcesNameTheirOwn();
  void aNaiCaesiumSourceNamesCaesiumAlone();
  void theWholeLibraryNamesNothingOnTheShieldsXrays();
  void generatedSourcesNameWhatWasPutIn_data();
  void generatedSourcesNameWhatWasPutIn();
};

void NaturalBackgroundsTest::germaniumBackgroundsUnderCalibrationErrors_data() {
  QTest::addColumn<int>("bins");
  QTest::addColumn<double>("live");
  QTest::addColumn<int>("error");
  for (int bins : {4096, 8192, 16384})
    for (double live : {900.0, 3600.0})
      for (int e = 0; e < int(std::size(kErrors)); ++e)
        QTest::addRow("%d channels, %.0f s, %s", bins, live, kErrors[e].name) << bins << live << e;
}

void NaturalBackgroundsTest::germaniumBackgroundsUnderCalibrationErrors() {
  QFETCH(int, bins);
  QFETCH(double, live);
  QFETCH(int, error);
  QTemporaryDir dir;
  simhpge::Run run;
  const simhpge::Spectrum& s = background(bins, live, &run);
  const QString file = written(run, s, kErrors[error], dir.filePath(QStringLiteral("background.spe")));
  const Names named = namedThrough(file, QStringLiteral("hpge.gpro"), dir.path());
  QVERIFY2(named == kNatural, joined(named).c_str());
}

// The unshifted run's names, worked out by hand to be right (the closing
// note has the table): the pottery's Eu-152, Eu-154, Cs-134, Sc-46, Co-60,
// Pb-212 (238.6 keV) and the cave's Tl-208 (2614.5 keV), K-40, and U-235 or
// Ra-226 at 185.6 keV (one line, named U-235); the N42 background's Mn-56
// with the radium and thorium series and K-40, Bi-212 among them by its
// 727.3 keV peak (166 +- 52 counts, where Pb-212's 1329 counts at 238.6 keV
// put 1329 x 6.67 / 43.6 x (727.3 / 238.6)^-0.9 = 75 in equilibrium and
// Ac-228's 726.9 keV line 14); the CNF's Pb-214, Bi-214 and
// K-40 (its calibration worked out from those lines).
void NaturalBackgroundsTest::realSpectraUnderCalibrationErrors_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("calibration");
  QTest::addColumn<int>("error");
  QTest::addColumn<QStringList>("mustName");
  QTest::addColumn<QStringList>("mustNotName");
  struct Real {
    const char* file;
    const char* calibration;
    QStringList mustName, mustNotName;
  } const reals[] = {
      {"1110C NAA cave pottery.Spe", "",
       {"Eu-152", "Eu-154", "Cs-134", "Sc-46", "Co-60", "K-40", "Tl-208", "Pb-212"},
       {"Na-22", "Bi-214", "Pb-214", "Am-241"}},
      {"Mn56_DetX_Shielded.n42", "",
       {"Mn-56", "Pb-214", "Bi-214", "Pb-212", "Bi-212", "Ac-228", "Tl-208", "K-40"},
       {"Ra-224"}},
      {"2025-11-11_17-43-19-121196.cnf", "1.76 0.7496 0", {"Pb-214", "Bi-214", "K-40"}, {"Ra-224"}},
  };
  for (const Real& r : reals)
    for (int e = 0; e < int(std::size(kErrors)); ++e)
      QTest::addRow("%s, %s", r.file, kErrors[e].name)
          << QString::fromLatin1(r.file) << QString::fromLatin1(r.calibration) << e << r.mustName
          << r.mustNotName;
}

void NaturalBackgroundsTest::realSpectraUnderCalibrationErrors() {
  VELOTRA_QREQUIRE_SPECTRA();
  QFETCH(QString, file);
  QFETCH(QString, calibration);
  QFETCH(int, error);
  QFETCH(QStringList, mustName);
  QFETCH(QStringList, mustNotName);
  static std::map<QString, Names> unshifted;
  QTemporaryDir dir;
  double given[3] = {0, 0, 0};
  const QStringList c = calibration.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (int i = 0; i < c.size() && i < 3; ++i) given[i] = c[i].toDouble();
  const QString path = velotra_test::spectraFile(file);
  if (!unshifted.count(file)) {
    unshifted[file] = namedThrough(path, QStringLiteral("hpge.gpro"), dir.path(), kErrors[0],
                                   c.isEmpty() ? nullptr : given);
    for (const QString& n : mustName)
      QVERIFY2(unshifted[file].count(n.toStdString()), qPrintable(n));
    for (const QString& n : mustNotName)
      QVERIFY2(!unshifted[file].count(n.toStdString()), qPrintable(n));
  }
  const Names named = namedThrough(path, QStringLiteral("hpge.gpro"), dir.path(), kErrors[error],
                                   c.isEmpty() ? nullptr : given);
  QVERIFY2(named == unshifted[file],
           (joined(named) + "against " + joined(unshifted[file])).c_str());
}

void NaturalBackgroundsTest::scintillatorSourcesNameTheirOwn_data() {
  QTest::addColumn<int>("crystal");
  QTest::addColumn<int>("source");
  for (int c = 0; c < int(std::size(kScintillators)); ++c)
    for (int s = 0; s < int(std::size(kSources)); ++s)
      QTest::addRow("%s, %s", kScintillators[c].name, kSources[s].name) << c << s;
}

// Each source at 1, 0.3 and 0.17 times its counts: named by its own
// nuclides only (never U-235 on the backscatter peak, Am-241 on an escape
// or x-ray peak, I-131 on a Ba-133 line), by those it must be at full
// counts, and never by more at fewer counts.
void NaturalBackgroundsTest::scintillatorSourcesNameTheirOwn() {
  QFETCH(int, crystal);
  QFETCH(int, source);
  const SourceKind& kind = kSources[source];
  QTemporaryDir dir;
  Names full;
  for (double scale : {1.0, 0.3, 0.17}) {
    const QString file = writeScintillatorSource(kScintillators[crystal], kind, scale,
                                                 dir.filePath(QStringLiteral("source.spe")));
    const Names named = namedThrough(file, QStringLiteral("scintillator.gpro"), dir.path());
    const std::string said = joined(named) + QStringLiteral("at %1 x").arg(scale).toStdString();
    for (const std::string& n : named) QVERIFY2(kind.own.count(n), said.c_str());
    if (scale == 1.0) {
      full = named;
      for (const std::string& n : kind.required) QVERIFY2(named.count(n), said.c_str());
    }
    for (const std::string& n : named) QVERIFY2(full.count(n), (said + ", more than at full").c_str());
  }
}

// Its backscatter peak lies on U-235's 185.7 keV line and its x-rays near
// Am-241's and Ba-133's lines: only Cs-137 is named.
void NaturalBackgroundsTest::aNaiCaesiumSourceNamesCaesiumAlone() {
  QTemporaryDir dir;
  const Names named =
      namedThrough(writeCaesiumSource(dir.path()), QStringLiteral("scintillator.gpro"), dir.path());
  QVERIFY2(named == Names{"Cs-137"}, joined(named).c_str());
}

// The germanium model with every line of the built-in library: its
// actinides' lines near the lead and bismuth K x-rays (Am-243's 74.7 keV,
// Th-228's 84.4 keV) and its one-line nuclides on a background's weak lines
// and backscatter peaks name nothing; the background's own are named.
void NaturalBackgroundsTest::theWholeLibraryNamesNothingOnTheShieldsXrays() {
  QTemporaryDir dir;
  simhpge::Run run;
  const QString file = written(run, background(16384, 3600.0, &run), kErrors[0],
                               dir.filePath(QStringLiteral("background.spe")));
  View view = makeView();
  QVERIFY(view->openFile(file));
  void* doc = view->gxHandle;
  const QString folder = projectFile(QStringLiteral("velotra/resources/procedures/"));
  QCOMPARE(gxReadGXML(doc, folder + QStringLiteral("hpge.gcal"), GXML_READ_CALIBRATION), 0);
  QCOMPARE(gxReadGXML(doc, folder + QStringLiteral("hpge.gmod"), GXML_READ_MODEL), 0);
  QCOMPARE(gxNUKDeleteAllNucLibRadiations(doc), 0);
  for (int key = 1; key < 3000; ++key) gxNUKAddNucLibRadiationRadKey(doc, key);
  int lines = 0;
  QCOMPARE(gxNUKGetNucLines(doc, &lines), 0);
  QVERIFY(lines > 500);
  int method = 0, window = 0;
  double width = 0, confidence = 0;
  unsigned flags = 0, corrections = 0;
  QCOMPARE(gxNIDgetNIDsettings(doc, &method, &window, &width, &confidence, &flags, &corrections), 0);
  QCOMPARE(method, GX_NID_METHOD_MATRIX);
  QCOMPARE(analyseOf(doc) & AnalysisStep::Identification, AnalysisSteps());
  for (const PeakRow& r : peakRows(doc))
    if (r.energy > 70 && r.energy < 95 && r.radiationType == 1)
      QVERIFY2(false, qPrintable(QStringLiteral("%1 keV named %2").arg(r.energy).arg(r.nuclide)));
  const Names named = namedIn(doc);
  QVERIFY2(named == kNatural, joined(named).c_str());
}

// The generated sources through the bundled procedures, at full counts, a
// quarter and a sixteenth of them, each with a calibration as generated
// and off by a gain of -2 % to +2 % or by +2 keV: the nuclides put in are
// named, and no other.
void NaturalBackgroundsTest::generatedSourcesNameWhatWasPutIn_data() {
  QTest::addColumn<int>("source");
  QTest::addColumn<double>("scale");
  QTest::addColumn<int>("error");
  // Every calibration at full counts; fewer counts as generated and at the
  // largest gain errors.
  for (int g = 0; g < int(std::size(kGenerated)); ++g)
    for (double scale : {1.0, 0.25, 0.0625})
      for (int e = 0; e < int(std::size(kScaleErrors)); ++e)
        if (scale == 1.0 || e == 0 || e == 1 || e == 4)
          QTest::addRow("%s, %g of the counts, %s", kGenerated[g].name, scale, kScaleErrors[e].name)
              << g << scale << e;
}

void NaturalBackgroundsTest::generatedSourcesNameWhatWasPutIn() {
  QFETCH(int, source);
  QFETCH(double, scale);
  QFETCH(int, error);
  const Generated& g = kGenerated[source];
  QTemporaryDir dir;
  simhpge::Run run;
  const simhpge::Spectrum& s = generated(g, scale, &run);
  const QString file = written(run, s, kScaleErrors[error], dir.filePath(QStringLiteral("source.spe")));
  const Names named = namedThrough(file, g.germanium ? QStringLiteral("hpge.gpro")
                                                     : QStringLiteral("scintillator.gpro"),
                                   dir.path());
  const Expected expected = expectedOf(g, scale);
  const std::string said =
      joined(named) + "against " + joined(expected.must) + "(may " + joined(expected.may) + ")";
  bool right = true;
  for (const std::string& n : expected.must) right = right && named.count(n);
  for (const std::string& n : named) right = right && expected.may.count(n);
  QVERIFY2(right, said.c_str());
}

QTEST_MAIN(NaturalBackgroundsTest)
#include "test_natural_backgrounds.moc"
