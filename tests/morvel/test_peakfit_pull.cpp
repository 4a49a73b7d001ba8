// Statistical validity of the fitted areas and centroids and of their
// uncertainties: Poisson replicas of HPGe-like regions with known truth,
// fitted with the ROI's background subtracted, for every method. A few
// regions and 100 replicas (300 for the skewed fits) keep this quick under
// the sanitizers; the full study (1,000 replicas of 15 regions of symmetric
// peaks and 12 of skewed ones) is bench/morvel/bench_pull_study.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "pull_study.h"

using namespace pullstudy;

namespace {

constexpr int kReplicas = 100;

struct PullCase {
  int method;
  const char* region;
  // A skewed fit's uncertainties vary with the skewness it finds, so its
  // pulls scatter more from one set of replicas to the next.
  int replicas = kReplicas;
};

void PrintTo(const PullCase& c, std::ostream* os) { *os << c.region << " method " << c.method; }

Scenario Region(const std::string& name) {
  // A singlet on a continuum as high as the peak, a close doublet on one
  // ten times as high, a narrow peak in five channels, a long multiplet on
  // one as high as its first peak, and peaks with a
  // low-energy tail: a weak singlet, whose centroid a Gaussian puts 1.4
  // standard deviations above the mean, and a close doublet.
  if (name == "singlet") return Make(name, 4.0, {{200.3, 2000}}, 1.0, 3.5);
  if (name == "doublet") return Make(name, 4.0, {{200.3, 16000}, {205.5, 8000}}, 10.0, 3.5);
  if (name == "multiplet") {
    // 16 peaks 1.6 to 3 FWHM apart, more than one fit takes at once.
    std::vector<Peak> peaks;
    const double gaps[] = {6.5, 9.0, 12.0, 7.5, 10.5};
    double c = 150.3;
    for (int i = 0; i < 16; ++i) {
      peaks.push_back({c, i % 2 ? 2000.0 : 5000.0});
      c += gaps[i % 5];
    }
    return Make(name, 4.0, peaks, 1.0, 3.5);
  }
  if (name == "skewedSinglet") return Make(name, 4.0, {{200.3, 1000}}, 1.0, 3.5, -2.0);
  if (name == "skewedDoublet")
    return Make(name, 7.0, {{200.7, 10000}, {209.8, 5000}}, 0.1, 3.5, -2.0);
  return Make(name, 1.5, {{200.3, 3000}}, 0.1, 3.2);
}

class PullTest : public ::testing::TestWithParam<PullCase> {};

// With 100 replicas a pull mean is known to about 0.1 and a standard
// deviation to about 0.07; the tolerances leave room for that and still
// catch uncertainties off by a quarter or a bias of 0.4 of them (the full
// study finds biases of up to 0.15).
TEST_P(PullTest, AreasAndCentroidsScatterAsTheirUncertaintiesSay) {
  const PullCase& pc = GetParam();
  const Scenario s = Region(pc.region);
  const Outcome o = pullstudy::Run(s, pc.method, pc.replicas, 29);
  EXPECT_EQ(o.failures, 0);
  EXPECT_EQ(o.belowCounting, 0) << "area uncertainties below sqrt(area)";
  for (size_t k = 0; k < s.peaks.size(); ++k) {
    const std::string tag = "peak " + std::to_string(k);
    EXPECT_NEAR(o.area[k].mean, 0.0, 0.35) << tag << " area pull mean";
    EXPECT_GE(o.area[k].sd, 0.8) << tag << " area pull s.d.";
    EXPECT_LE(o.area[k].sd, 1.2) << tag << " area pull s.d.";
    EXPECT_NEAR(o.centroid[k].mean, 0.0, 0.35) << tag << " centroid pull mean";
    EXPECT_GE(o.centroid[k].sd, 0.8) << tag << " centroid pull s.d.";
    EXPECT_LE(o.centroid[k].sd, 1.2) << tag << " centroid pull s.d.";
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryMethod, PullTest,
    ::testing::Values(PullCase{0, "singlet"}, PullCase{0, "doublet"}, PullCase{0, "narrow"},
                      PullCase{1, "singlet"}, PullCase{1, "doublet"}, PullCase{1, "narrow"},
                      PullCase{1, "skewedSinglet", 300}, PullCase{1, "skewedDoublet", 300},
                      PullCase{0, "multiplet"}, PullCase{2, "singlet"}, PullCase{2, "doublet"},
                      PullCase{2, "narrow"}, PullCase{3, "singlet"}, PullCase{3, "doublet"},
                      PullCase{10, "singlet"}, PullCase{10, "doublet"}, PullCase{10, "multiplet"}),
    [](const ::testing::TestParamInfo<PullCase>& info) {
      return std::string(info.param.region) + "Method" + std::to_string(info.param.method);
    });

}  // namespace
