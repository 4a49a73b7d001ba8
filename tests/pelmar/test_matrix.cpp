// Matrix identification over the fixture library: candidates, their order and
// their confidences under each option bit, worked out by hand from the line
// weights (key line 5, other line 1; with the yield option times intensity/100).
#include "CNID.h"
#include "fixture.h"
#include "jcal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct Peak {
  double e, w, area;
};

struct Candidate {
  int key = 0, meta = 0, lines = 0, matched = 0;
  double confidence = -1.0;
  bool found = false;
};

class MatrixSearch : public ::testing::Test {
 protected:
  FixtureLibrary lib;
  std::unique_ptr<CNID> nid = std::make_unique<CNID>();

  void SetUp() override { ASSERT_EQ(nid->SetNUC(&lib.nuc), 0); }

  void Peaks(const std::vector<Peak>& peaks) {
    nid->ClearPeaks();
    for (const Peak& p : peaks) ASSERT_EQ(nid->AddPeak(p.e, p.w, p.area, std::sqrt(p.area), 0, nullptr), 0);
  }

  std::vector<Candidate> Run(unsigned options, double threshold = 0.0, double decay = 0.0) {
    nid->SetOptions(options, threshold, decay);
    EXPECT_EQ(nid->Search(NID_METHOD_MATRIX), 0);
    int n = 0;
    nid->GetNrNuclidesMatched(&n);
    std::vector<Candidate> out(n);
    for (int i = 0; i < n; ++i) {
      Candidate& c = out[i];
      EXPECT_EQ(nid->GetMatchedNuclide(i, &c.key, &c.meta, &c.confidence, &c.lines, &c.matched), 0);
      c.found = nid->Nuclides()[i]->GetIsFound();
    }
    return out;
  }

  static const Candidate* Find(const std::vector<Candidate>& v, int key) {
    for (const Candidate& c : v)
      if (c.key == key) return &c;
    return nullptr;
  }
};

// Every line of the fixture's nuclides (but the Ac-228 lines) at its exact energy.
const std::vector<Peak> kExact = {
    {59.5409, 1.0, 5000}, {140.511, 2.0, 8000}, {661.657, 2.0, 6000},
    {1173.2, 2.0, 3000},  {1332.5, 2.0, 2700},  {1460.82, 2.0, 400},
};

TEST_F(MatrixSearch, ExactPeaksWithoutAndWithYieldWeighting) {
  Peaks(kExact);
  struct Row {
    const char* name;
    int meta, lines, matched;
    double plain, yield;
  };
  // Cs-137: key line matched, its K x-ray (weight 1) not: 5/6; with yield
  // 85.1*5 / (85.1*5 + 3.64). Am-241 alike: 35.92*5 / (35.92*5 + 2.27).
  const Row rows[] = {
      {"Co60", 0, 2, 2, 100.0, 100.0},
      {"Cs137", 0, 2, 1, 100.0 * 5 / 6, 99.151792},
      {"K40", 0, 1, 1, 100.0, 100.0},
      {"Am241", 0, 2, 1, 100.0 * 5 / 6, 98.751856},
      {"Tc99m", 1, 1, 1, 100.0, 100.0},
      // 1459.138 keV lies in the K-40 window, but the key line 911 keV has no peak.
      {"Ac228", 0, 4, 1, 0.0, 0.0},
  };
  for (unsigned options : {0u, unsigned(NID_CORR_YIELD)}) {
    SCOPED_TRACE(options);
    const auto found = Run(options);
    ASSERT_EQ(found.size(), 6u);
    EXPECT_EQ(found.front().key, lib.key["Co60"]);  // the only one with two matched lines
    EXPECT_EQ(found.back().key, lib.key["Ac228"]);  // one matched line, confidence 0
    for (const Row& r : rows) {
      SCOPED_TRACE(r.name);
      const Candidate* c = Find(found, lib.key[r.name]);
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->meta, r.meta);
      EXPECT_EQ(c->lines, r.lines);
      EXPECT_EQ(c->matched, r.matched);
      EXPECT_NEAR(c->confidence, options ? r.yield : r.plain, 1e-5);
    }
  }
}

TEST_F(MatrixSearch, ShiftedPeaksUnderEachOption) {
  // Co-60 measured 0.4 keV high and 0.5 keV low: e = 1 - |dE|/E per line.
  Peaks({{1173.6, 2.0, 3000}, {1332.0, 2.0, 2700}, {1460.82, 2.0, 400}, {140.511, 2.0, 8000}});
  const double e1 = 1 - 0.4 / 1173.6, e2 = 1 - 0.5 / 1332.0;
  struct Row {
    unsigned options;
    double threshold, decayTime;
    double co60, tc99m;
  };
  const Row rows[] = {
      {0, 0, 0, 50 * (e1 + e2), 100.0},
      {NID_CORR_YIELD, 0, 0, 100 * (e1 * 99.85 + e2 * 99.98) / (99.85 + 99.98), 100.0},
      // Areas 3000 and 2700 against intensities 99.85 and 99.98: c = b = 0.9987
      // for the larger peak, c = 1 - 0.1/0.9 for the smaller one.
      {NID_CORR_COUNTS, 0, 0, 50 * (e1 * 99.85 / 99.98 + e2 * (1 - 0.1 / 0.9)), 100.0},
      // One day: x = 86400 ln2 / T, factor exp(-0.08 x).
      {NID_CORR_DECAY, 0, 86400, 50 * (e1 + e2) * 0.99997120, 80.128287},
      // Six days are 16.6 Tc-99m half-lives ... x > 15: decayed away.
      {NID_CORR_DECAY, 0, 518400, 50 * (e1 + e2) * 0.99982720, 0.0},
      {NID_CORR_DECAY, 0, 0, 50 * (e1 + e2), 100.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "options " << r.options << " t " << r.decayTime);
    const auto found = Run(r.options, r.threshold, r.decayTime);
    const Candidate* co = Find(found, lib.key["Co60"]);
    const Candidate* tc = Find(found, lib.key["Tc99m"]);
    ASSERT_TRUE(co && tc);
    EXPECT_NEAR(co->confidence, r.co60, 1e-5);
    EXPECT_NEAR(tc->confidence, r.tc99m, 1e-5);
    // Two matched lines rank first even below a one-line candidate at 100 %.
    EXPECT_EQ(found.front().key, lib.key["Co60"]);
  }
  EXPECT_NEAR(50 * (e1 + e2), 99.964190, 1e-5);
  EXPECT_NEAR(50 * (e1 * 99.85 / 99.98 + e2 * (1 - 0.1 / 0.9)), 94.345729, 1e-5);
}

TEST_F(MatrixSearch, ThresholdDecidesFound) {
  Peaks(kExact);
  const auto found = Run(0, 90.0);
  EXPECT_TRUE(Find(found, lib.key["Co60"])->found);
  EXPECT_TRUE(Find(found, lib.key["K40"])->found);
  EXPECT_FALSE(Find(found, lib.key["Cs137"])->found);  // 83.3 %
  EXPECT_FALSE(Find(found, lib.key["Ac228"])->found);
  // The default threshold 0 keeps everything above 0 as found.
  const auto all = Run(0, 0.0);
  EXPECT_TRUE(Find(all, lib.key["Cs137"])->found);
  EXPECT_FALSE(Find(all, lib.key["Ac228"])->found);
}

TEST_F(MatrixSearch, LineMatchedByTwoPeaksCountsOnceWithItsBetterScore) {
  Peaks({{661.0, 2.0, 100}, {662.3, 2.0, 100}});
  const auto found = Run(0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].key, lib.key["Cs137"]);
  EXPECT_EQ(found[0].lines, 3);  // 661.657 twice, the x-ray once
  EXPECT_EQ(found[0].matched, 1);
  // Better of 1 - 0.657/661 and 1 - 0.643/662.3, weight 5 of 6.
  EXPECT_NEAR(found[0].confidence, 100.0 * 5 * (1 - 0.643 / 662.3) / 6, 1e-9);
  EXPECT_NEAR(found[0].confidence, 83.252428, 1e-5);

  // Entries are sorted by RadId, then by score: the 662.3 keV match comes first.
  int id = 0, peak = -2;
  double score = 0;
  ASSERT_EQ(nid->GetMatchedNuclideRadiation(0, 0, &id, nullptr, &peak, &score, nullptr, nullptr,
                                            nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(id, lib.line["Cs137_662"]);
  EXPECT_EQ(peak, 1);
  EXPECT_NEAR(score, 100 * (1 - 0.643 / 662.3), 1e-9);
}

TEST_F(MatrixSearch, OneLinePerPeakKeepsTheMoreIntenseLine) {
  // 964.766 and 968.971 keV both lie in the window of the 966.9 keV peak.
  Peaks({{911.204, 2.0, 1000}, {966.9, 2.5, 700}});
  const double e965 = 1 - 2.134 / 966.9, e969 = 1 - 2.071 / 966.9;
  struct Row {
    unsigned options;
    int matched;
    double confidence;
  };
  const Row rows[] = {
      {0, 3, 100 * (5 + e965 + e969) / 8},
      {NID_ONE_LINE_PER_PEAK, 2, 100 * (5 + e969) / 8},
      {NID_ONE_LINE_PER_PEAK | NID_CORR_YIELD, 2,
       100 * (1.29 + e969 * 0.158) / (1.29 + 0.0499 + 0.158 + 0.0083)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.options);
    const auto found = Run(r.options);
    const Candidate* ac = Find(found, lib.key["Ac228"]);
    ASSERT_NE(ac, nullptr);
    EXPECT_EQ(ac->matched, r.matched);
    EXPECT_NEAR(ac->confidence, r.confidence, 1e-9);
  }
  EXPECT_NEAR(100 * (5 + e965 + e969) / 8, 87.445638, 1e-5);
  EXPECT_NEAR(100 * (5 + e969) / 8, 74.973226, 1e-5);

  // With the option, 964.766 keV keeps its peak but is reported unmatched.
  Run(NID_ONE_LINE_PER_PEAK);
  const CWeighedNuclide& ac = *nid->Nuclides()[0];
  for (int j = 0; j < ac.GetNrEnergyLines(); ++j) {
    int id = 0, peak = 0;
    ac.GetEnergyLineData(j, &id, nullptr, &peak, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (id == lib.line["Ac228_965"]) {
      EXPECT_EQ(peak, -1);
    }
    if (id == lib.line["Ac228_969"]) {
      EXPECT_EQ(peak, 1);
    }
  }
}

TEST_F(MatrixSearch, EachRunReplacesMatchesKindsAndCandidates) {
  // A structural run leaves a Compton-edge match (kind 9) on the 964.5 keV peak ...
  CCalEn* cal = nullptr;
  ASSERT_EQ(JCALenAddCalib(&cal), 0);
  nid->SetCalen(cal);
  Peaks({{964.5, 2.0, 100}});
  int keys[] = {lib.line["Co60_1173"]};
  ASSERT_EQ(nid->Search(NID_METHOD_STRUCTURAL, keys, 1), 0);
  int id = 0, kind = 0;
  double value = 0;
  ASSERT_EQ(nid->GetMatchedRadiationKey(0, 0, &id, &value, &kind, nullptr, nullptr), 0);
  EXPECT_EQ(kind, 9);

  // ... which the matrix search replaces by its own direct line and closeness.
  ASSERT_EQ(nid->Search(NID_METHOD_MATRIX), 0);
  int n = 0;
  nid->GetNrRadiationsMatched(0, &n);
  ASSERT_EQ(n, 1);
  ASSERT_EQ(nid->GetMatchedRadiationKey(0, 0, &id, &value, &kind, nullptr, nullptr), 0);
  EXPECT_EQ(id, lib.line["Ac228_965"]);
  EXPECT_EQ(kind, 1);
  EXPECT_NEAR(value, 100 * (1 - 0.266 / 964.5), 1e-9);
  double energy = 0;
  ASSERT_EQ(nid->GetFirstMatchRadiationKey(0, &id, &value, &kind, &energy, nullptr), 0);
  EXPECT_DOUBLE_EQ(energy, 964.766);

  // A tentative search keeps the candidate list; a new matrix search replaces it.
  ASSERT_EQ(nid->GetNrNuclidesMatched(&n), 0);
  EXPECT_EQ(n, 1);
  Peaks({{1460.82, 2.0, 100}});
  ASSERT_EQ(nid->Search(3), 0);
  nid->GetNrNuclidesMatched(&n);
  EXPECT_EQ(n, 1);
  ASSERT_EQ(nid->Search(NID_METHOD_MATRIX), 0);
  nid->GetNrNuclidesMatched(&n);
  EXPECT_EQ(n, 2);  // K-40 and Ac-228
  JCALenDelCalib(&cal);
}

TEST_F(MatrixSearch, KeyListRestrictsCandidatesAndTheirLines) {
  Peaks(kExact);
  int keys[] = {lib.line["Cs137_662"], lib.line["Co60_1332"]};
  nid->SetOptions(0, 0, 0);
  ASSERT_EQ(nid->Search(NID_METHOD_MATRIX, keys, 2), 0);
  int n = 0;
  nid->GetNrNuclidesMatched(&n);
  ASSERT_EQ(n, 2);
  int key = 0, lines = 0, matched = 0;
  double conf = 0;
  // Only the listed lines belong to the candidates: Cs-137 without its x-ray.
  for (int i = 0; i < n; ++i) {
    nid->GetMatchedNuclide(i, &key, nullptr, &conf, &lines, &matched);
    EXPECT_EQ(lines, 1);
    EXPECT_DOUBLE_EQ(conf, 100.0);
  }
}

TEST_F(MatrixSearch, Failures) {
  EXPECT_EQ(nid->Search(NID_METHOD_MATRIX), -14);  // no peaks
  auto bare = std::make_unique<CNID>();  // no database
  bare->AddPeak(661.657, 2, 1, 1, 0, nullptr);
  EXPECT_EQ(bare->Search(NID_METHOD_MATRIX), -102);
  EXPECT_EQ(bare->Search(3), -102);
  EXPECT_EQ(bare->SetNUC(nullptr), -102);
}

// Co-60 with its 1332.5 keV key line missing has confidence 0; with that
// line optional (the spectrum could not show it) it weighs as an ordinary
// line: 100 (5 e + 0) / (5 + 1) for the 1173.2 keV peak at its energy. The
// list holds for later searches and a new one replaces it.
TEST_F(MatrixSearch, OptionalKeyLinesWeighAsOrdinaryLines) {
  Peaks({{1173.2, 2.0, 3000}});
  const int co60 = lib.key["Co60"];
  EXPECT_EQ(Find(Run(0), co60)->confidence, 0.0);
  const int optional[] = {lib.line["Co60_1332"]};
  ASSERT_EQ(nid->SetOptionalKeyLines(optional, 1), 0);
  EXPECT_NEAR(Find(Run(0), co60)->confidence, 100.0 * 5.0 / 6.0, 1e-9);
  EXPECT_NEAR(Find(Run(0), co60)->confidence, 100.0 * 5.0 / 6.0, 1e-9);
  // With yield weights: 5 x 99.85 / (5 x 99.85 + 99.98).
  EXPECT_NEAR(Find(Run(NID_CORR_YIELD), co60)->confidence, 100.0 * 5 * 99.85 / (5 * 99.85 + 99.98),
              1e-9);
  ASSERT_EQ(nid->SetOptionalKeyLines(nullptr, 0), 0);
  EXPECT_EQ(Find(Run(0), co60)->confidence, 0.0);
  EXPECT_EQ(nid->SetOptionalKeyLines(nullptr, 2), -14);
  EXPECT_EQ(nid->SetOptionalKeyLines(optional, -1), -14);
}

// A line the spectrum cannot show (beyond its range) and without a peak
// takes no part in the confidence: Co-60 with its 1332.5 keV key line
// unseen is 100 for a 1173.2 keV peak at its line's energy, with or
// without yield weights. An unseen line that has a peak all the same counts as
// usual: both peaks give 100.
TEST_F(MatrixSearch, UnseenLinesTakeNoPartUnlessTheyHaveAPeak) {
  const int co60 = lib.key["Co60"];
  const int unseen[] = {lib.line["Co60_1332"]};
  ASSERT_EQ(nid->SetUnseenLines(unseen, 1), 0);
  Peaks({{1173.2, 2.0, 3000}});
  EXPECT_NEAR(Find(Run(0), co60)->confidence, 100.0, 1e-9);
  EXPECT_NEAR(Find(Run(NID_CORR_YIELD), co60)->confidence, 100.0, 1e-9);
  // A 1330 keV peak takes the unseen line at 99.81 %: (5 + 5 x 0.99812) / 10.
  Peaks({{1173.2, 2.0, 3000}, {1330.0, 3.0, 2900}});
  EXPECT_NEAR(Find(Run(0), co60)->confidence, 100.0 * (5.0 + 5.0 * (1.0 - 2.5 / 1330.0)) / 10.0,
              1e-9);
  ASSERT_EQ(nid->SetUnseenLines(nullptr, 0), 0);
  Peaks({{1173.2, 2.0, 3000}});
  EXPECT_EQ(Find(Run(0), co60)->confidence, 0.0);
  EXPECT_EQ(nid->SetUnseenLines(nullptr, 2), -14);
  EXPECT_EQ(nid->SetUnseenLines(unseen, -1), -14);
}

TEST(WeighedNuclide, ConfidenceCases) {
  // One non-key line, peak exactly at its energy: 100 without options and with yield.
  for (unsigned o : {0u, unsigned(NID_CORR_YIELD)}) {
    CWeighedNuclide c(27, 60, 0, 0, 1.0);
    c.AddEnergyLine(7, 1, 500.0, 0, 40.0, 0, false, 0, 500.0, 100, 10);
    c.SetOptions(o, 0, 0);
    c.CalcCorrelation();
    EXPECT_DOUBLE_EQ(c.GetConfidence(), 100.0);
    EXPECT_EQ(c.GetNrMatchedEnergyLines(), 1);
  }
  // A key line without a peak vetoes however well the rest matches.
  CWeighedNuclide v(27, 60, 0, 0, 1.0);
  v.AddEnergyLine(1, 1, 300.0, 0, 10.0, 0, true);
  v.AddEnergyLine(2, 1, 500.0, 0, 40.0, 0, false, 0, 500.0, 100, 10);
  v.CalcCorrelation();
  EXPECT_EQ(v.GetConfidence(), 0.0);
  EXPECT_FALSE(v.GetIsFound());
  // Half-life 1 s: 22 s is x = 15.25, decayed away; 0 s leaves 100.
  for (double t : {22.0, 0.0}) {
    CWeighedNuclide d(27, 60, 0, 0, 1.0);
    d.AddEnergyLine(7, 1, 500.0, 0, 40.0, 0, false, 0, 500.0, 100, 10);
    d.SetOptions(NID_CORR_DECAY, 0, t);
    d.CalcCorrelation();
    EXPECT_DOUBLE_EQ(d.GetConfidence(), t > 0 ? 0.0 : 100.0);
  }
  // A line without peak is refused twice; negative areas are stored as 0.
  CWeighedNuclide a(27, 60, 0, 0, 1.0);
  EXPECT_EQ(a.AddEnergyLine(3, 1, 100, 0, 1, 0, false), 0);
  EXPECT_EQ(a.AddEnergyLine(3, 1, 100, 0, 1, 0, false), -100);
  EXPECT_EQ(a.AddEnergyLine(3, 1, 100, 0, 1, 0, false, 4, 100.2, -5, -1), 0);
  EXPECT_EQ(a.GetNrEnergyLines(), 1);  // the peakless entry was completed
  EXPECT_EQ(a.AddEnergyLine(3, 1, 100, 0, 1, 0, false, 5, 99.9, 5, 1), 0);
  EXPECT_EQ(a.GetNrEnergyLines(), 2);
  int id = 0, peak = 0;
  double score = -1;
  a.GetMatchedEnergyLineData(1, &id, &peak, &score);
  EXPECT_EQ(peak, 5);
  id = -7;
  a.GetMatchedEnergyLineData(2, &id, nullptr, nullptr);  // none: nothing written
  EXPECT_EQ(id, -7);
}

}  // namespace
