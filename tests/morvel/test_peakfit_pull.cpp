// Statistical validity of the fitted values and their uncertainties:
// replicas of Poisson-noised singlets and doublets with known truth.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "peakfit_support.h"

using namespace peakfit_test;

namespace {

constexpr int kChannels = 128;

struct Scenario {
  const char* name;
  std::vector<TruePeak> peaks;
  int first, last;
  double continuum;
};

// Peaks far above 100 counts on no continuum for the least-squares and grid
// fits, which have no continuum term. Those drivers scale the covariance by
// the reduced chi-square, so the region keeps to channels that hold counts:
// empty channels would add degrees of freedom but no chi-square and shrink
// every uncertainty.
const Scenario kSinglet{"singlet", {{20000.0, 60.3, 8.0}}, 48, 72, 0.0};
const Scenario kDoublet{"doublet", {{20000.0, 55.2, 8.0}, {10000.0, 70.0, 8.0}}, 43, 82, 0.0};
// The Markov-chain model carries a constant background: a flat continuum
// under a wider region.
const Scenario kChainSinglet{"singlet", {{2000.0, 60.3, 8.0}}, 35, 85, 20.0};
const Scenario kChainDoublet{"doublet", {{3000.0, 55.2, 8.0}, {2000.0, 75.0, 8.0}}, 30, 100, 20.0};

struct Summary {
  double mean = 0.0, sd = 0.0;
};

Summary Summarize(const std::vector<double>& v) {
  Summary s;
  for (double x : v) s.mean += x;
  s.mean /= v.size();
  for (double x : v) s.sd += (x - s.mean) * (x - s.mean);
  s.sd = std::sqrt(s.sd / (v.size() - 1));
  return s;
}

// Per peak: the fitted areas and centroids with their uncertainties.
struct Replicas {
  std::vector<std::vector<double>> area, areaUnc, centroid, centroidUnc;
  int failures = 0;
};

Replicas FitReplicas(const Scenario& sc, int method, int replicas, uint64_t seed) {
  std::mt19937_64 noise(seed);
  const std::vector<double> mu = Expected(kChannels, sc.peaks, sc.continuum);
  Bench b;
  const std::size_t K = sc.peaks.size();
  Replicas r;
  r.area.resize(K);
  r.areaUnc.resize(K);
  r.centroid.resize(K);
  r.centroidUnc.resize(K);
  std::vector<double> starts;
  for (const TruePeak& p : sc.peaks) starts.push_back(p.centroid + 0.4);
  for (int rep = 0; rep < replicas; ++rep) {
    // A chain of its own per replica: one shared seed would give every
    // replica the same random walk, whose offset does not average out.
    b.h->SetPFRandomSeed(seed * 1000 + rep);
    b.Load(Counts(mu, &noise));
    b.Setup(method, sc.first, sc.last, starts);
    if (const int status = JANSPF_PF(b.h); status != 0) {
      ADD_FAILURE() << "replica " << rep << " status " << status;
      ++r.failures;
      continue;
    }
    for (std::size_t k = 0; k < K; ++k) {
      double c = 0, cu = 0, a = 0, au = 0;
      EXPECT_EQ(JANSGetPFFittedPars(b.h, static_cast<int>(k), &c, &cu, nullptr, nullptr, nullptr,
                                    nullptr),
                0);
      EXPECT_EQ(JANSGetPFFittedArea(b.h, static_cast<int>(k), 2.5, &a, &au, true), 0);
      r.area[k].push_back(a);
      r.areaUnc[k].push_back(au);
      r.centroid[k].push_back(c);
      r.centroidUnc[k].push_back(cu);
    }
  }
  return r;
}

void ExpectPulls(const Scenario& sc, const Replicas& r, const std::string& what) {
  for (std::size_t k = 0; k < sc.peaks.size(); ++k) {
    std::vector<double> pa, pc;
    for (std::size_t i = 0; i < r.area[k].size(); ++i) {
      pa.push_back((r.area[k][i] - sc.peaks[k].area()) / r.areaUnc[k][i]);
      pc.push_back((r.centroid[k][i] - sc.peaks[k].centroid) / r.centroidUnc[k][i]);
    }
    const Summary a = Summarize(pa), c = Summarize(pc);
    const std::string tag = what + " peak " + std::to_string(k);
    EXPECT_NEAR(a.mean, 0.0, 0.15) << tag << " area pull mean";
    EXPECT_GE(a.sd, 0.85) << tag << " area pull s.d.";
    EXPECT_LE(a.sd, 1.15) << tag << " area pull s.d.";
    EXPECT_NEAR(c.mean, 0.0, 0.15) << tag << " centroid pull mean";
    EXPECT_GE(c.sd, 0.85) << tag << " centroid pull s.d.";
    EXPECT_LE(c.sd, 1.15) << tag << " centroid pull s.d.";
  }
}

void ExpectBias(const Scenario& sc, const Replicas& r, const std::string& what) {
  for (std::size_t k = 0; k < sc.peaks.size(); ++k) {
    const Summary a = Summarize(r.area[k]), c = Summarize(r.centroid[k]);
    const std::string tag = what + " peak " + std::to_string(k);
    EXPECT_NEAR(a.mean / sc.peaks[k].area(), 1.0, 0.02) << tag << " area bias";
    EXPECT_NEAR(c.mean, sc.peaks[k].centroid, 0.1) << tag << " centroid bias";
  }
}

struct PullCase {
  int method;
  const Scenario* scenario;
};

void PrintTo(const PullCase& c, std::ostream* os) {
  *os << c.scenario->name << " method " << c.method;
}

std::string CaseName(const ::testing::TestParamInfo<PullCase>& info) {
  return std::string(info.param.scenario->name) + "Method" + std::to_string(info.param.method);
}

class PullTest : public ::testing::TestWithParam<PullCase> {};

TEST_P(PullTest, LeastSquaresUncertaintiesMatchTheScatter) {
  const PullCase& pc = GetParam();
  const Replicas r = FitReplicas(*pc.scenario, pc.method, 200, 3);
  EXPECT_EQ(r.failures, 0);
  ExpectPulls(*pc.scenario, r,
              std::string(pc.scenario->name) + " method " + std::to_string(pc.method));
}

INSTANTIATE_TEST_SUITE_P(Methods0And10, PullTest,
                         ::testing::Values(PullCase{0, &kSinglet}, PullCase{0, &kDoublet},
                                           PullCase{10, &kSinglet}, PullCase{10, &kDoublet}),
                         CaseName);

class BiasTest : public ::testing::TestWithParam<PullCase> {};

TEST_P(BiasTest, MeanAreaAndCentroidAreUnbiased) {
  const PullCase& pc = GetParam();
  const Replicas r = FitReplicas(*pc.scenario, pc.method, 50, 77);
  EXPECT_EQ(r.failures, 0);
  ExpectBias(*pc.scenario, r,
             std::string(pc.scenario->name) + " method " + std::to_string(pc.method));
}

INSTANTIATE_TEST_SUITE_P(Methods3And2, BiasTest,
                         ::testing::Values(PullCase{3, &kSinglet}, PullCase{3, &kDoublet},
                                           PullCase{2, &kChainSinglet},
                                           PullCase{2, &kChainDoublet}),
                         CaseName);

}  // namespace
