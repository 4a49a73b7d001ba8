// The full pull study of the peak fits: 1,000 Poisson replicas of each of
// the study's regions (HPGe widths, continua of 0.1 to 10 times the peak
// height, ROIs of 5 to 40 channels, singlets and close doublets), fitted by
// every method with the ROI's background subtracted; and regions of skewed
// peaks (HPGe low-energy tailing) fitted by the skewed Gaussian, and for
// comparison by the Gaussian. Each method prints a line per region (area
// and centroid pull mean and s.d. per peak) and reports its extremes as
// counters. The ctest suite runs a lean version
// (tests/morvel/test_peakfit_pull.cpp).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "../../tests/morvel/pull_study.h"

namespace {

constexpr int kReplicas = 1000;

void Study(benchmark::State& state, const char* truth,
           const std::vector<pullstudy::Scenario>& regions) {
  const int method = static_cast<int>(state.range(0));
  double meanWorst = 0.0, sdLow = 10.0, sdHigh = 0.0;
  int failures = 0, below = 0;
  for (auto _ : state) {
    std::printf("method %d, %s peaks\n", method, truth);
    for (const pullstudy::Scenario& s : regions) {
      const pullstudy::Outcome o = pullstudy::Run(s, method, kReplicas, 17);
      failures += o.failures;
      below += o.belowCounting;
      std::printf("  %-44s %2d ch, %d failed:", s.name.c_str(), s.last - s.first + 1, o.failures);
      for (size_t k = 0; k < o.area.size(); ++k) {
        std::printf("  A %+.3f %.3f  c %+.3f %.3f", o.area[k].mean, o.area[k].sd,
                    o.centroid[k].mean, o.centroid[k].sd);
        for (const pullstudy::Pulls& p : {o.area[k], o.centroid[k]}) {
          meanWorst = std::max(meanWorst, std::fabs(p.mean));
          sdLow = std::min(sdLow, p.sd);
          sdHigh = std::max(sdHigh, p.sd);
        }
      }
      std::printf("\n");
    }
  }
  state.counters["worst_pull_mean"] = meanWorst;
  state.counters["lowest_pull_sd"] = sdLow;
  state.counters["highest_pull_sd"] = sdHigh;
  state.counters["failed_fits"] = failures;
  state.counters["area_unc_below_sqrt"] = below;
}

void Symmetric(benchmark::State& state) { Study(state, "symmetric", pullstudy::Scenarios()); }
void Skewed(benchmark::State& state) { Study(state, "skewed", pullstudy::SkewedScenarios()); }

}  // namespace

BENCHMARK(Symmetric)->DenseRange(0, 3)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(Skewed)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
