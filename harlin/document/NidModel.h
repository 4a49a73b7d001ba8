// One explanation of a spectrum's peak list. Every found peak is taken as
// the sum of what the candidate nuclides put there: their photopeak lines
// and the artefacts the detector makes of them (pair escapes, a
// scintillator's backscatter, cascade sums, the crystal's escape x-rays),
// plus the shield's x-rays and annihilation radiation, whose sizes no
// nuclide fixes. Each nuclide is one non-negative amplitude; the amplitudes
// are fitted together over the peaks and over the places where a
// candidate's line should be and no peak was found, so that a line the
// spectrum contradicts lowers its nuclide and two nuclides that share a
// peak share it by their other lines. Nothing here knows a document: the
// caller hands in peaks, candidates and what the spectrum holds at an
// energy.
#pragma once

#include <functional>
#include <vector>

namespace nidmodel {

constexpr double kElectronKeV = 510.999;

// The detector the artefacts come from.
struct Detector {
  bool germanium = true;
  double kAlpha = 0, kBeta = 0;  // the crystal's main element's K x-rays, keV; 0 unknown
};

// ---- Physics of the artefacts, each relative to its parent's photopeak ----

// Share of a photopeak that appears in its single (one annihilation photon
// lost) and double escape peak. Pair production starts at 1022 keV and its
// share of the interactions grows about as ((E - 1022) / E)^2; a germanium
// crystal loses one of the annihilation photons far more often than a
// scintillator, which stops most of them.
double singleEscapeShare(double energy, const Detector& d);
double doubleEscapeShare(double energy, const Detector& d);
// Energy of a photon Compton-scattered by the angle whose cosine is given
// (-1: straight back, the backscatter peak's lower end).
double scatteredEnergy(double energy, double cosAngle);
double backscatterEnergy(double energy);
// The share of a line's interactions in the crystal that end in its
// photopeak, for a crystal of the kind's usual size.
double photopeakShare(double energy, const Detector& d);
// The backscatter band, from photons scattered back by the shield and the
// housing (a scintillator's over angles from 120 to 180 degrees): its share
// of the photopeak.
double backscatterShare(double energy, const Detector& d);
// What a search takes for a peak at a line's Compton edge, against its
// photopeak.
double comptonEdgeShare(double energy, const Detector& d);
// The crystal's own K x-ray escape after a photopeak just above its K edge:
// its share, falling as the photon goes deeper into the crystal.
double crystalEscapeShare(double energy, const Detector& d);
// Share of a cascade's first line that is summed with its second in the
// crystal, per emission probability of the second (close geometry, a few
// percent of the second photons detected).
double cascadeSumShare(double secondIntensityPercent);

// K x-rays of the shield's elements (lead and bismuth) with their relative
// intensities: a table, from the element's x-ray energies.
struct XRayLine {
  int z;
  const char* line;
  double energy, relative;
};
const std::vector<XRayLine>& shieldXRays();

// ---- The model ----

enum class Kind {
  Photopeak = 0,
  ComptonEdge = 9,
  Backscatter = 10,
  CrystalEscape = 11,
  SingleEscape = 12,
  CascadeSum = 13,
  DoubleEscape = 14,
  ShieldXRay = 100,
  Annihilation = 101,
};

struct Line {
  int key = 0;     // the library's radiation key
  int type = 1;    // its type (1 gamma, 2-7 x-ray, 8 annihilation)
  double energy = 0, intensity = 0;  // keV, percent
  int peak = -1;   // the peak the candidate search matched it to, -1 none
};

struct Candidate {
  long long id = 0;  // the caller's
  std::vector<Line> lines;
  // Members of its decay series whose lines must be there where it is:
  // index among the candidates and the least activity ratio they have then.
  struct Coupled {
    size_t candidate;
    double ratio;
  };
  std::vector<Coupled> coupled;
  // How close its lines lie to their peaks, 0 to 1: of two that explain
  // the same counts, the closer takes them.
  double closeness = 0;
};

struct Peak {
  double energy = 0, fwhm = 0, window = 0, area = 0, areaUnc = 0;
  double fitted = 0;  // the fit's own FWHM, keV; 0 unknown
};

struct Input {
  Detector detector;
  std::vector<Peak> peaks;
  std::vector<Candidate> candidates;
  // The relative full-energy efficiency at an energy and the relative
  // uncertainty of its shape there.
  std::function<double(double)> efficiency;
  std::function<double(double)> shapeUncertainty;
  // What the spectrum holds at an energy: net counts within a line's
  // width over the continuum beside it, their uncertainty, and the most it
  // can hold there (over the lower side's continuum); false where it
  // cannot tell.
  std::function<bool(double, double*, double*, double*)> shown;
  double low = 0, high = 0;  // the spectrum's range, keV
  double significance = 3.0;  // standard deviations an amplitude needs
};

// Why a candidate is not named, or what a peak left unnamed is best
// explained by.
enum class Why {
  None = 0,
  Contradicted,     // its line at energy holds found counts, expected more
  NotSignificant,   // its amplitude: expected is it, found its uncertainty
  SeriesMissing,    // a series member's line at energy: expected, found
  Artefact,         // a peak best taken as an artefact of a line
  XRay,             // a peak on the shield's x-ray
  BestCandidate,    // a peak whose best explanation leaves most of it
  NoLine,           // a peak no line of the library lies near
};

struct Contribution {
  int candidate = -1;  // -1: the shield's x-rays or annihilation
  int line = -1;       // index among the candidate's lines
  Kind kind = Kind::Photopeak;
  double energy = 0;   // where it lies
  double counts = 0;   // what the fit puts into the peak
};

struct Verdict {
  Why why = Why::None;
  double energy = 0, expected = 0, found = 0;
  int candidate = -1, line = -1;
  Kind kind = Kind::Photopeak;
};

struct Result {
  std::vector<double> amplitude, amplitudeUnc;
  std::vector<bool> named;
  std::vector<Verdict> refused;  // per candidate
  // Per peak: its explanation, largest first, and what the fit leaves of it.
  std::vector<std::vector<Contribution>> explained;
  std::vector<Verdict> unnamed;  // per peak, for a peak the names do not explain
  // The strongest line (its energy) of each series member that a named
  // nuclide requires and that is left unnamed, where no peak was found
  // but the place holds more than the names put there: where a search
  // may look again.
  std::vector<double> seriesPlaces;
};

Result explain(const Input& in);

// Non-negative least squares: x >= 0 minimising |A x - b|^2, A given by
// its normal matrix G = A'A (n x n, row-major) and h = A'b.
// Of columns that would lower the misfit alike, the one of the larger
// preference enters first. A start (n values) is an earlier answer whose
// positive columns are tried first.
std::vector<double> nonNegativeLeastSquares(const std::vector<double>& g,
                                            const std::vector<double>& h, size_t n,
                                            const std::vector<double>& preference = {},
                                            const std::vector<double>& start = {});

}  // namespace nidmodel
