// The model that explains a peak list: the physics of its artefacts against
// values worked out by hand or from published tables, its non-negative
// least squares against solutions worked out by hand, and its decisions on
// small peak lists whose answer is plain.
#include <gtest/gtest.h>

#include <cmath>

#include "NidModel.h"

using namespace nidmodel;

namespace {

const Detector kGermanium{true, 9.886, 10.982};
const Detector kNaI{false, 28.612, 32.294};

TEST(NidPhysics, ArtefactsOfAPhotopeak) {
  struct Case {
    const char* what;
    double got, expected, tolerance;
  } const cases[] = {
      // 0.27 ((E - 1021.998) / E)^2: at 1.5 MeV 0.27 (478.002 / 1500)^2,
      // at 2614.5 keV 0.27 (1592.502 / 2614.5)^2, the ten per cent of a
      // coaxial crystal's Tl-208 single escape; none below the threshold.
      {"single escape at 1.5 MeV", singleEscapeShare(1500.0, kGermanium), 0.0274183, 1e-6},
      {"single escape at 2.6 MeV", singleEscapeShare(2614.5, kGermanium), 0.1001720, 1e-6},
      {"no single escape below 1022 keV", singleEscapeShare(1000.0, kGermanium), 0.0, 0.0},
      {"double escape at 2.6 MeV", doubleEscapeShare(2614.5, kGermanium), 0.0500860, 1e-6},
      {"a scintillator's single escape at 2.6 MeV", singleEscapeShare(2614.5, kNaI), 0.0185504, 1e-6},
      // 661.657 / (1 + 2 x 661.657 / 510.999) = 184.32 keV, the
      // backscatter peak of Cs-137 as every NaI spectrum shows it near
      // 184 keV; at 120 degrees 661.657 / (1 + 1.5 x 661.657 / 510.999).
      {"backscatter of 662 keV", backscatterEnergy(661.657), 184.3230, 1e-3},
      {"scattered by 120 degrees", scatteredEnergy(661.657, -0.5), 224.8816, 1e-3},
      {"not scattered", scatteredEnergy(661.657, 1.0), 661.657, 1e-9},
      // A cascade's second line of 100 % summed at 2 %.
      {"cascade sum", cascadeSumShare(100.0), 0.02, 1e-12},
      // No escape of the crystal's own x-ray below its K edge.
      {"no iodine escape below the K edge", crystalEscapeShare(30.0, kNaI), 0.0, 0.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.expected, c.tolerance) << c.what;
  // The escapes grow with energy; the backscatter band grows against its
  // photopeak as the photopeak's share falls.
  EXPECT_LT(singleEscapeShare(1500.0, kGermanium), singleEscapeShare(2000.0, kGermanium));
  EXPECT_LT(backscatterShare(662.0, kNaI), backscatterShare(1460.0, kNaI));
  EXPECT_GT(crystalEscapeShare(40.0, kNaI), crystalEscapeShare(120.0, kNaI));
}

// Lead's K-alpha-1 at 74.969 keV (Deslattes et al. 2003, 74.9694 keV),
// K-alpha-2 at 72.805 keV; bismuth's K-alpha-1 at 77.108 keV.
TEST(NidPhysics, TheShieldsXrayTable) {
  const auto find = [](int z, const char* line) -> const XRayLine* {
    for (const XRayLine& x : shieldXRays())
      if (x.z == z && std::string(x.line) == line) return &x;
    return nullptr;
  };
  ASSERT_NE(find(82, "Ka1"), nullptr);
  EXPECT_NEAR(find(82, "Ka1")->energy, 74.9694, 1e-3);
  EXPECT_NEAR(find(82, "Ka2")->energy, 72.805, 1e-3);
  EXPECT_NEAR(find(83, "Ka1")->energy, 77.108, 1e-3);
  EXPECT_DOUBLE_EQ(find(82, "Ka1")->relative, 1.0);
}

// A = [[1,0],[0,1],[1,1]]: G = A'A = [[2,1],[1,2]]. With b = (1, 2, 3) the
// unconstrained solution (1, 2) is non-negative and is the answer; with
// b = (1, -1, 0.5) it is not: x2 = 0 and x1 minimises (x1 - 1)^2 +
// (x1 - 0.5)^2, so x1 = 0.75.
TEST(NidModel, NonNegativeLeastSquares) {
  const std::vector<double> g = {2, 1, 1, 2};
  std::vector<double> x = nonNegativeLeastSquares(g, {4, 5}, 2);
  EXPECT_NEAR(x[0], 1.0, 1e-12);
  EXPECT_NEAR(x[1], 2.0, 1e-12);
  x = nonNegativeLeastSquares(g, {1.5, -0.5}, 2);
  EXPECT_NEAR(x[0], 0.75, 1e-12);
  EXPECT_EQ(x[1], 0.0);
  // Two columns alike: the preferred one takes it all.
  x = nonNegativeLeastSquares({1, 1, 1, 1}, {2, 2}, 2, {0.5, 0.9});
  EXPECT_EQ(x[0], 0.0);
  EXPECT_NEAR(x[1], 2.0, 1e-12);
  // Columns that share no row, interleaved: the pair above with b = (1, -1,
  // 0.5) in columns 0 and 2, a column of its own with G = 4, h = 8 in
  // column 1 (x = 2), and two alike columns 3 and 4 (G = 1, h = 3) of which
  // the preferred one takes all: each group's answer is its own.
  const std::vector<double> apart = {2, 0, 1, 0, 0,  //
                                     0, 4, 0, 0, 0,  //
                                     1, 0, 2, 0, 0,  //
                                     0, 0, 0, 1, 1,  //
                                     0, 0, 0, 1, 1};
  x = nonNegativeLeastSquares(apart, {1.5, 8, -0.5, 3, 3}, 5, {1, 1, 1, 0.9, 0.5});
  EXPECT_NEAR(x[0], 0.75, 1e-12);
  EXPECT_NEAR(x[1], 2.0, 1e-12);
  EXPECT_EQ(x[2], 0.0);
  EXPECT_NEAR(x[3], 3.0, 1e-12);
  EXPECT_EQ(x[4], 0.0);
}

// Peaks on a flat efficiency in a germanium detector; a spectrum that holds
// nothing where no peak is.
Input flatInput(std::vector<Peak> peaks, std::vector<Candidate> candidates) {
  Input in;
  in.detector = kGermanium;
  in.peaks = std::move(peaks);
  in.candidates = std::move(candidates);
  in.efficiency = [](double) { return 1.0; };
  in.shapeUncertainty = [](double) { return 0.1; };
  in.shown = [](double, double* net, double* unc, double* most) {
    *net = 0;
    *unc = 10;
    *most = 20;
    return true;
  };
  in.low = 20;
  in.high = 3000;
  return in;
}

Peak peakAt(double e, double area) { return {e, 1.5, 1.0, area, std::sqrt(area), 1.5}; }

TEST(NidModel, TwoNuclidesShareAPeakByTheirOtherLines) {
  // A: 500 keV (100 %) and 1000 keV (50 %); B: 500 keV alone. The 1000 keV
  // peak of 2500 counts gives A 50, so A puts 5000 into the 500 keV peak;
  // B takes the other 5000.
  Candidate a{1, {{1, 1, 500.0, 100.0, 0}, {2, 1, 1000.0, 50.0, 1}}, {}, 1.0};
  Candidate b{2, {{3, 1, 500.2, 100.0, 0}}, {}, 0.99};
  const Result r = explain(flatInput({peakAt(500.0, 10000), peakAt(1000.0, 2500)}, {a, b}));
  EXPECT_TRUE(r.named[0]);
  EXPECT_TRUE(r.named[1]);
  EXPECT_NEAR(r.amplitude[0], 50.0, 1.5);
  EXPECT_NEAR(r.amplitude[1], 50.0, 2.0);
  ASSERT_EQ(r.explained[0].size(), 2u);
}

TEST(NidModel, AContradictedLineRefusesItsNuclideAndSaysWhere) {
  // 300 and 700 keV at 100 % each: a peak of 2000 counts at 300 keV and at
  // 700 keV at most 20 counts. Had it made the peak, its 700 keV line would
  // hold 2000.
  Candidate c{1, {{1, 1, 300.0, 100.0, 0}, {2, 1, 700.0, 100.0, -1}}, {}, 1.0};
  const Result r = explain(flatInput({peakAt(300.0, 2000)}, {c}));
  EXPECT_FALSE(r.named[0]);
  EXPECT_EQ(r.refused[0].why, Why::Contradicted);
  EXPECT_DOUBLE_EQ(r.refused[0].energy, 700.0);
  EXPECT_NEAR(r.refused[0].expected, 2000.0, 1.0);
  EXPECT_DOUBLE_EQ(r.refused[0].found, 20.0);
  EXPECT_TRUE(r.explained[0].empty());
  EXPECT_EQ(r.unnamed[0].candidate, 0);
}

TEST(NidModel, APeakALittleOffANamedLineWithoutOneIsThatLines) {
  // A's 500 keV peak makes it 100; its 1000 keV line (100 %) the search
  // left without a peak, whose place holds the 10000 counts of a peak found
  // near it. Within two standard deviations of the 1.5 keV width (1.27 keV)
  // the two make one maximum and the peak is A's line; 2 keV off they make
  // two, and the peak is something else.
  const Candidate a{1, {{1, 1, 500.0, 100.0, 0}, {2, 1, 1000.0, 100.0, -1}}, {}, 1.0};
  for (const double at : {1000.9, 1002.0}) {
    Input in = flatInput({peakAt(500.0, 10000), peakAt(at, 10000)}, {a});
    in.shown = [](double e, double* net, double* unc, double* most) {
      const bool there = std::fabs(e - 1000.0) < 2.5;
      *net = there ? 10000 : 0;
      *unc = there ? 100 : 10;
      *most = there ? 10200 : 20;
      return true;
    };
    const Result r = explain(in);
    EXPECT_TRUE(r.named[0]) << at;
    const bool near = at < 1001.0;
    ASSERT_EQ(r.explained[1].size(), near ? 1u : 0u) << at;
    if (near) {
      EXPECT_EQ(r.explained[1].front().candidate, 0);
      EXPECT_EQ(r.explained[1].front().line, 1);
    }
  }
}

TEST(NidModel, AnEscapePeakIsItsParentsAndNoOtherNuclides) {
  // A line at 2614.5 keV of 30000 counts: its single escape at 2103.5 keV
  // holds 0.1 of it, 3005 counts. A nuclide with one line at 2103.6 keV has
  // no peak the escape does not explain.
  Candidate parent{1, {{1, 1, 2614.5, 100.0, 0}}, {}, 1.0};
  Candidate other{2, {{2, 1, 2103.6, 100.0, 1}}, {}, 1.0};
  const Result r = explain(flatInput({peakAt(2614.5, 30000), peakAt(2103.5, 3005)}, {parent, other}));
  EXPECT_TRUE(r.named[0]);
  EXPECT_FALSE(r.named[1]);
  ASSERT_FALSE(r.explained[1].empty());
  EXPECT_EQ(r.explained[1].front().kind, Kind::SingleEscape);
  EXPECT_EQ(r.explained[1].front().candidate, 0);
}

TEST(NidModel, ASeriesMemberOnOneLineNeedsItsMembers) {
  // F rests on its 241 keV line; G, which must then be there at a third of
  // its activity, shows nothing at its 239 keV line ten times stronger.
  Candidate f{1, {{1, 1, 241.0, 4.0, 0}}, {{1, 0.3}}, 1.0};
  Candidate g{2, {{2, 1, 238.6, 43.6, -1}}, {}, 0.0};
  Input in = flatInput({peakAt(241.0, 4000)}, {f, g});
  Result r = explain(in);
  EXPECT_FALSE(r.named[0]);
  EXPECT_EQ(r.refused[0].why, Why::SeriesMissing);
  EXPECT_DOUBLE_EQ(r.refused[0].energy, 238.6);
  // G's weak 300.1 keV line (3.3 %) lies in H's 300 keV peak, which H's
  // 600 keV peak explains whole: taken alone that peak would make G 1500
  // (5000 / 3.3), five times the 250 F needs (0.3 x 1000 / 1.2), but beside
  // H the fit gives G nothing, as its 238.6 keV place holds nothing.
  g.lines.push_back({3, 1, 300.1, 3.3, 1});
  const Candidate h{3, {{4, 1, 300.0, 50.0, 1}, {5, 1, 600.0, 50.0, 2}}, {}, 1.0};
  r = explain(flatInput({peakAt(241.0, 4000), peakAt(300.0, 5000), peakAt(600.0, 5000)}, {f, g, h}));
  EXPECT_FALSE(r.named[0]);
  EXPECT_EQ(r.refused[0].why, Why::SeriesMissing);
  EXPECT_DOUBLE_EQ(r.refused[0].energy, 238.6);
  EXPECT_FALSE(r.named[1]);
  EXPECT_TRUE(r.named[2]);
}

TEST(NidModel, ASeriesMembersPeakMayHoldMoreThanItsSeriesGives) {
  // F (241 keV, 10 %) must be there at its parent G's activity; G's own
  // lines (500 and 800 keV, 20 % each, 1000 counts apiece) make G 50,
  // which puts 500 counts into F's peak. The peak holds 1500: the rest is
  // something not in the library, and 500 counts (13 sigma of the peak)
  // are F's. A parent that shows nothing leaves F nothing to stand on.
  Candidate f{1, {{1, 1, 241.0, 10.0, 0}}, {{1, 1.0}}, 1.0};
  Candidate g{2, {{2, 1, 500.0, 20.0, 1}, {3, 1, 800.0, 20.0, 2}}, {}, 1.0};
  Result r = explain(flatInput({peakAt(241.0, 1500), peakAt(500.0, 1000), peakAt(800.0, 1000)}, {f, g}));
  EXPECT_TRUE(r.named[0]);
  EXPECT_TRUE(r.named[1]);
  EXPECT_NEAR(r.amplitude[1], 50.0, 2.0);
  g.lines = {{2, 1, 500.0, 20.0, -1}, {3, 1, 800.0, 20.0, -1}};
  r = explain(flatInput({peakAt(241.0, 1500)}, {f, g}));
  EXPECT_FALSE(r.named[0]);
  EXPECT_EQ(r.refused[0].why, Why::SeriesMissing);
  // Where G has a line in F's peak too, how the fit shares that peak out
  // says nothing of an unknown: F needs G's share as before.
  g.lines = {{2, 1, 238.6, 10.0, 0}, {3, 1, 500.0, 20.0, 1}, {4, 1, 800.0, 20.0, 2}};
  r = explain(flatInput({peakAt(240.0, 2000), peakAt(500.0, 1000), peakAt(800.0, 1000)}, {f, g}));
  EXPECT_FALSE(r.named[0]);
  EXPECT_TRUE(r.named[1]);
}

TEST(NidModel, ARequiredMembersPlaceThatHoldsCountsIsWhereToLookAgain) {
  // P stands on its 240 keV (40 %) and 300 keV (3 %) peaks, 4000 and 300
  // counts: 100. Its series requires M at 0.3 of that, whose 727 keV line
  // (6.7 %, so at least 201 counts) has no peak: where the spectrum holds
  // 150 +- 40 counts there, 3.75 standard deviations and no name's, the
  // search may look again; not where it holds 10 +- 40, nor where Q's
  // 726.9 keV line (1.5 % of Q's 100, by its 911 keV peak) puts 150.
  const Candidate p{1, {{1, 1, 240.0, 40.0, 0}, {2, 1, 300.0, 3.0, 1}}, {{1, 0.3}}, 1.0};
  const Candidate m{2, {{3, 1, 727.0, 6.7, -1}, {4, 1, 1620.0, 1.5, -1}}, {}, 0.0};
  const Candidate q{3, {{5, 1, 911.0, 25.0, 2}, {6, 1, 726.9, 1.5, -1}}, {}, 1.0};
  const std::vector<Peak> peaks = {peakAt(240.0, 4000), peakAt(300.0, 300), peakAt(911.0, 2500)};
  struct Case {
    const char* what;
    double net;
    std::vector<Candidate> candidates;
    bool place;
  } const cases[] = {
      {"counts no name puts there", 150.0, {p, m}, true},
      {"no more than noise", 10.0, {p, m}, false},
      {"a named nuclide's line", 150.0, {p, m, q}, false},
  };
  for (const Case& c : cases) {
    Input in = flatInput(peaks, c.candidates);
    const double net = c.net;
    in.shown = [net](double e, double* got, double* unc, double* most) {
      const bool there = std::fabs(e - 727.0) < 2.0;
      *got = there ? net : 0.0;
      *unc = there ? 40.0 : 10.0;
      *most = there ? net + 80.0 : 20.0;
      return true;
    };
    const Result r = explain(in);
    EXPECT_TRUE(r.named[0]) << c.what;
    EXPECT_FALSE(r.named[1]) << c.what;
    if (c.candidates.size() > 2) {
      EXPECT_TRUE(r.named[2]) << c.what;
    }
    const std::vector<double> places = c.place ? std::vector<double>{727.0} : std::vector<double>{};
    EXPECT_EQ(r.seriesPlaces, places) << c.what;
  }
}

// A NaI peak as the search finds it near 335 keV: FWHM 32.8 keV, its
// window half that.
Peak naiPeak(double e, double area) { return Peak{e, 32.8, 16.4, area, std::sqrt(area), 32.8}; }

// One line at the window's edge of a 335.4 keV peak.
const Candidate kAtTheEdge{2, {{3, 1, 351.9, 100.0, 0}}, {}, 0.5};

// The peak's counts are the first candidate's: the one at the edge is
// refused at its line.
void expectTheEdgeRefused(const Result& r) {
  EXPECT_TRUE(r.named[0]);
  EXPECT_FALSE(r.named[1]);
  EXPECT_EQ(r.refused[1].why, Why::Contradicted);
  EXPECT_DOUBLE_EQ(r.refused[1].energy, 351.9);
}

TEST(NidModel, APeaksCentroidTellsWhoseCountsItHolds) {
  // A NaI peak at 335.4 keV (FWHM 32.8 keV, window 16.4 keV) of 680
  // counts. A's 338.3 keV line lies 2.9 keV from it, and its 911 keV peak
  // of 100 counts gives A 100 counts there; B's 351.9 keV line lies at the
  // window's edge. Had B the other 580 counts, the peak would stand at
  // 335.4 + (100 x 2.9 + 580 x 16.5) / 680 = 349.9 keV, 14.5 keV off, where
  // its 680 counts put it within 3 x 13.93 / sqrt(680) = 1.6 keV and the
  // lines' places allow 0.75 x 16.4 = 12.3 keV more. Alone in the peak B is
  // named: the window decides.
  Candidate a{1, {{1, 1, 338.3, 100.0, 0}, {2, 1, 911.2, 100.0, 1}}, {}, 0.9};
  const Candidate b = kAtTheEdge;
  Input in = flatInput({naiPeak(335.4, 680), naiPeak(911.2, 100)}, {a, b});
  in.detector = kNaI;
  Result r = explain(in);
  expectTheEdgeRefused(r);
  in = flatInput({naiPeak(335.4, 680)}, {b});
  in.detector = kNaI;
  r = explain(in);
  EXPECT_TRUE(r.named[0]);
}

TEST(NidModel, PeaksEitherSideShowTheCalibrationACentroidIsHeldTo) {
  // The peak of the test before at 335.4 keV, with C's single lines in
  // strong peaks either side (2000 counts at 241.2 and 583.2 keV). First
  // they lie at their lines: the calibration is right there, known within
  // 3 x hypot(13.93 / sqrt(680), 0.725 x 13.93 / sqrt(2000),
  // 0.275 x 13.93 / sqrt(2000)) = 1.76 keV, and the lines lie within half
  // the window of it, 1.76 + 8.2 = 9.96 keV. A's 911 keV peak of 200 counts
  // leaves B 480: the centroid would be (200 x 2.9 + 480 x 16.5) / 680 =
  // 12.5 keV off, which the window alone allows (13.9 keV), not the
  // calibration the peaks show: B is refused.
  Candidate a{1, {{1, 1, 338.3, 100.0, 0}, {2, 1, 911.2, 100.0, 3}}, {}, 0.9};
  const Candidate b = kAtTheEdge;
  Candidate c{3, {{4, 1, 241.2, 100.0, 1}, {5, 1, 583.2, 100.0, 2}}, {}, 0.9};
  Input in = flatInput({naiPeak(335.4, 680), naiPeak(241.2, 2000), naiPeak(583.2, 2000), naiPeak(911.2, 200)}, {a, b, c});
  in.detector = kNaI;
  Result r = explain(in);
  expectTheEdgeRefused(r);
  EXPECT_TRUE(r.named[2]);
  // Every peak 10 keV below its lines: the calibration is 10 keV off, and
  // B's 580 counts beside A's 100 put the centroid (100 x 2.9 + 580 x
  // 16.5) / 680 = 14.5 keV off, 4.5 keV from where the calibration puts
  // it: the peak is B's, as the window alone would not allow.
  in.peaks = {naiPeak(335.4, 680), naiPeak(241.2, 2000), naiPeak(583.2, 2000), naiPeak(901.2, 100)};
  in.candidates[2].lines = {{4, 1, 251.2, 100.0, 1}, {5, 1, 593.2, 100.0, 2}};
  r = explain(in);
  EXPECT_TRUE(r.named[0]);
  EXPECT_TRUE(r.named[1]);
  EXPECT_TRUE(r.named[2]);
}

TEST(NidModel, OfTwoThatLackAPeakOfTheirOwnTheOneThatExplainsLessGoesWhateverTheirOrder) {
  // A (500 keV 100 %, 1200 keV 20 %) and B (500.3 keV 100 %) share the
  // 500 keV peak of 2000 counts; places where the spectrum holds 1000
  // counts (A's 1400 keV line at 20 %, B's 700 keV line at 10 %) bound
  // neither but make both amplitudes sure. The 1200 keV peak of 300 +- 110
  // counts, 2.7 standard deviations, gives A 15 and B the other 500
  // counts: each alone would take the whole 500 keV peak, so neither has
  // a peak of its own beside the other. Without A, B leaves the 1200 keV
  // peak unexplained, (300 / 110)^2 = 7.4 of misfit; A alone explains both
  // within about one. A stays and B goes, in either order.
  Candidate a{
      1, {{1, 1, 500.0, 100.0, 0}, {2, 1, 1200.0, 20.0, 1}, {3, 1, 1400.0, 20.0, -1}}, {}, 0.9};
  Candidate b{2, {{4, 1, 500.3, 100.0, 0}, {5, 1, 700.0, 10.0, -1}}, {}, 0.9};
  for (const bool aFirst : {true, false}) {
    Input in = flatInput({peakAt(500.0, 2000), Peak{1200.0, 1.5, 1.0, 300, 110, 1.5}},
                         aFirst ? std::vector<Candidate>{a, b} : std::vector<Candidate>{b, a});
    in.shown = [](double e, double* net, double* unc, double* most) {
      const bool held = std::fabs(e - 1400.0) < 1 || std::fabs(e - 700.0) < 1;
      *net = held ? 1000 : 0;
      *unc = std::fabs(e - 700.0) < 1 ? 10 : 15;
      *most = held ? 1500 : 20;
      return true;
    };
    const Result r = explain(in);
    const size_t ia = aFirst ? 0 : 1, ib = 1 - ia;
    EXPECT_TRUE(r.named[ia]) << (aFirst ? "A first" : "B first");
    EXPECT_FALSE(r.named[ib]) << (aFirst ? "A first" : "B first");
    EXPECT_NE(r.refused[ib].why, Why::None);
  }
}

TEST(NidModel, TheShieldsXraysAreNoNuclide) {
  // Lead's K lines in the table's ratios (K-alpha-2 5940, K-alpha-1 10000,
  // K-beta-3 and -1 1210 + 2320 in one peak, K-beta-2 850) and a nuclide
  // with one line at 75.0 keV: the x-rays take every peak.
  Candidate c{1, {{1, 1, 75.0, 10.0, 1}}, {}, 1.0};
  const Result r = explain(flatInput(
      {peakAt(72.805, 5940), peakAt(74.969, 10000), peakAt(84.77, 3530), peakAt(87.3, 850)}, {c}));
  EXPECT_FALSE(r.named[0]);
  for (size_t p = 0; p < 4; ++p) EXPECT_EQ(r.unnamed[p].why, Why::XRay) << p;
}

TEST(NidModel, LeadsKBetaWithoutItsKAlphaIsNoLead) {
  // A peak of 5000 counts at 84.1 keV, 0.35 keV from lead's K-beta-3, and
  // nothing at lead's K-alpha lines: lead would put 0.594 / 0.121 and
  // 1 / 0.121 times as much there. The nuclide's line takes the peak.
  Candidate c{1, {{1, 1, 84.2, 10.0, 0}}, {}, 1.0};
  const Result r = explain(flatInput({peakAt(84.1, 5000)}, {c}));
  EXPECT_TRUE(r.named[0]);
  ASSERT_FALSE(r.explained[0].empty());
  EXPECT_EQ(r.explained[0].front().candidate, 0);
  EXPECT_NEAR(r.explained[0].front().counts, 5000, 250);
}

// A scintillator merges lead's K lines (72.8 to 87.3 keV) into one peak
// with any line near them. The shield's x-rays are excited by photons
// above lead's 88 keV K edge: at most 0.035 K-alpha-1 x-rays (2.032 times
// that in all K lines) for each such photon the crystal stops, its
// photopeak's counts over the photopeak's share 1 / (1 + (E / 500)^1.1).
TEST(NidModel, AScintillatorsShieldXraysAreWhatItsPhotonsCanExcite) {
  const auto peak = [](double e, double area, double fwhm) {
    return Peak{e, fwhm, fwhm / 2, area, std::sqrt(area), fwhm};
  };
  // C's 661.66 keV line (85 %) holds 50000 counts, 50000 / 0.42356 =
  // 118,046 photons stopped: up to 8395 counts of x-rays, more than the
  // 2000 at 80 keV, which are the shield's, not D's 75.0 keV line.
  Candidate c{1, {{1, 1, 661.66, 85.0, 1}}, {}, 1.0};
  Candidate d{2, {{2, 1, 75.0, 10.0, 0}}, {}, 1.0};
  Input in = flatInput({peak(80.0, 2000, 16.0), peak(661.66, 50000, 45.0)}, {c, d});
  in.detector = kNaI;
  Result r = explain(in);
  EXPECT_TRUE(r.named[0]);
  EXPECT_FALSE(r.named[1]);
  EXPECT_EQ(r.unnamed[0].why, Why::XRay);
  // A (81.0 keV 35 %, 356.0 keV 62 %, 303.0 keV 18 %) at 100 makes both
  // peaks, 3500 and 6200 counts; B's 364.5 keV line (80 %) would make the
  // 360 keV peak at 77.5, where A's 303 keV place, reading 0 +- 600 on a
  // blend's shoulder, holds A down. B's 77.5 x 80 / 0.58606 = 10,579
  // photons stopped could excite 752 counts of x-rays, a fifth of the 80
  // keV peak: the rest is A's 81 keV line, and A is named, not B.
  Candidate a{1, {{1, 1, 81.0, 35.0, 0}, {2, 1, 356.0, 62.0, 1}, {3, 1, 303.0, 18.0, -1}}, {}, 0.9};
  Candidate b{2, {{4, 1, 364.5, 80.0, 1}}, {}, 1.0};
  in = flatInput({peak(80.0, 3500, 16.0), peak(360.0, 6200, 33.0)}, {a, b});
  in.detector = kNaI;
  in.shown = [](double e, double* net, double* unc, double* most) {
    *net = 0;
    *unc = std::fabs(e - 303.0) < 1 ? 600 : 10;
    *most = std::fabs(e - 303.0) < 1 ? 3000 : 20;
    return true;
  };
  r = explain(in);
  EXPECT_TRUE(r.named[0]) << r.amplitude[0] << " +- " << r.amplitudeUnc[0];
  EXPECT_FALSE(r.named[1]) << r.amplitude[1] << " +- " << r.amplitudeUnc[1];
}

TEST(NidModel, ABroadPeakIsAHumpOnlyWhereScatteredPhotonsGather) {
  // Three peaks of the detector's width set its scale; a fourth three
  // times as broad holds a candidate's only line. At 606.3 keV it is the
  // Compton edge of the 800 keV peak (800 - 800 / (1 + 1600 / 511) keV) and
  // holds no photopeak; at 650 keV no edge lies under it, and it is lines
  // that blend.
  const auto peak = [](double e, double area, double fitted) {
    return Peak{e, 1.5, 1.0, area, std::sqrt(area), fitted};
  };
  for (const double at : {606.3, 650.0}) {
    Candidate c{1, {{1, 1, at, 100.0, 3}}, {}, 1.0};
    const Result r = explain(flatInput({peak(300.0, 900, 1.5), peak(800.0, 900, 1.5),
                                        peak(1200.0, 900, 1.5), peak(at, 4000, 4.5)},
                                       {c}));
    EXPECT_EQ(r.named[0], at == 650.0) << at << " keV";
  }
}

TEST(NidModel, AGermaniumBackscatterIsAHumpNotALine) {
  // A 662 keV line of 100000 counts scatters back to 662 / (1 + 1324 / 511)
  // = 184.3 keV, where a germanium crystal shows a hump of about 14600
  // counts. A peak of that size fitted at the detector's width is another
  // nuclide's line; fitted three times as broad, it is the hump.
  const auto peak = [](double e, double area, double fitted) {
    return Peak{e, 1.5, 1.0, area, std::sqrt(area), fitted};
  };
  Candidate parent{1, {{1, 1, 661.66, 100.0, 0}}, {}, 1.0};
  for (const double fitted : {1.5, 4.5}) {
    Candidate other{2, {{2, 1, 184.3, 100.0, 1}}, {}, 1.0};
    const Result r = explain(
        flatInput({peak(661.66, 100000, 1.5), peak(184.3, 14600, fitted), peak(1200.0, 900, 1.5)},
                  {parent, other}));
    EXPECT_TRUE(r.named[0]);
    EXPECT_EQ(r.named[1], fitted == 1.5) << "fitted " << fitted << " keV";
  }
}

TEST(NidModel, OneClearPeakNamesItsNuclideAgainstWeakPlaces) {
  // 185.7 keV (57 %) holds 192 +- 53 counts, 3.6 standard deviations; had
  // the nuclide made them, its weaker lines at 143.8 (11 %), 163.4 (5 %)
  // and 205.3 keV (5 %) would hold 37, 17 and 17 counts where the spectrum
  // holds 0 +- 40. The fit weighs those places against it and leaves its
  // amplitude below three of its uncertainties, but without it the misfit
  // is (192 / 53)^2 = 13 and with it some 1.2 from the places: 12 more,
  // beyond the 9 that three standard deviations ask. It is named.
  Candidate c{1, {{1, 1, 185.7, 57.0, 0}, {2, 1, 143.8, 11.0, -1}, {3, 1, 163.4, 5.0, -1}, {4, 1, 205.3, 5.0, -1}},
              {}, 1.0};
  Input in = flatInput({Peak{185.7, 1.0, 1.0, 192, 53, 1.0}}, {c});
  in.shapeUncertainty = [](double) { return 0.25; };
  in.shown = [](double, double* net, double* unc, double* most) {
    *net = 0;
    *unc = 40;
    *most = 120;
    return true;
  };
  const Result r = explain(in);
  EXPECT_TRUE(r.named[0]) << r.amplitude[0] << " +- " << r.amplitudeUnc[0];
}

TEST(NidModel, ALeftOutNuclideIsToldByThePeakThatMeasuresItBest) {
  // B's 609 keV line (45 %) makes a peak of 90 +- 45 counts: 2 of B, too
  // few to name it. Its 1120 keV line (15 %) would hold 30 there, where the
  // spectrum holds 0 +- 10 (at most 20): no contradiction. Its other line
  // lies in a strong peak of 10000 +- 100 that is another's: taken whole
  // there it would be 10000 / 2 = 5000 of B, 75000 counts at 1120 keV, which
  // is no reason to leave B out.
  struct Case {
    const char* what;
    Line other;
    double otherPeak;
  } const cases[] = {
      {"a weak gamma line in another nuclide's peak", {2, 1, 1509.2, 2.0, 1}, 1460.8},
      {"an x-ray among the shield's", {2, 2, 76.9, 2.0, 1}, 75.0},
  };
  for (const Case& k : cases) {
    Candidate b{1, {{1, 1, 609.3, 45.0, 0}, k.other, {3, 1, 1120.3, 15.0, -1}}, {}, 1.0};
    Candidate other{2, {{4, 1, k.otherPeak, 100.0, 1}}, {}, 1.0};
    const Result r = explain(flatInput({Peak{609.3, 1.5, 1.0, 90, 45, 1.5}, peakAt(k.otherPeak, 10000)}, {b, other}));
    EXPECT_FALSE(r.named[0]) << k.what;
    EXPECT_EQ(r.refused[0].why, Why::NotSignificant) << k.what << ": " << r.refused[0].expected << " at " << r.refused[0].energy;
  }
}

TEST(NidModel, APeakNoLineExplains) {
  const Result r = explain(flatInput({peakAt(1234.0, 500)}, {}));
  EXPECT_EQ(r.unnamed[0].why, Why::NoLine);
}

}  // namespace
