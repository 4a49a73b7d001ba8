// Peak fits on synthetic multiplets: time per fit, and the peak memory of
// one fit measured in a forked child (its maximum resident set above that
// of a child that does nothing).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "CAnalyze.h"
#include "CSpectrum.h"
#include "JANS.h"

namespace {

constexpr int kChannels = 1024;
constexpr int kSpacing = 20;  // channels between neighbouring peaks
constexpr double kFwhm = 6.0;

struct Setup {
  explicit Setup(int peaks) : spectrum(new CSpectrum()) {
    // The fixed seed gives the same counts in every run, so the timings of different runs compare
    // like with like.
    std::mt19937_64 noise(42);
    std::vector<uint32_t> counts(kChannels);
    // The divisor is 2 * sqrt(ln 2), which turns the full width at half maximum into the width
    // used in exp(-t * t). Here w is about 3.60, and 3 channels from the centre the peak is at
    // half its height.
    const double w = kFwhm / 1.66510922232;
    for (int ch = 0; ch < kChannels; ++ch) {
      double mu = 20.0;
      for (int k = 0; k < peaks; ++k) {
        const double t = (ch - Centre(k)) / w;
        mu += (2000.0 + 300.0 * (k % 4)) * std::exp(-t * t);
      }
      counts[ch] = static_cast<uint32_t>(std::poisson_distribution<long long>(mu)(noise));
    }
    spectrum->SetSpectrum(counts.data(), kChannels);
    JANSAddAnalysis(spectrum.get(), &h);
    // The fit range reaches 20 channels past the outer peaks: five peaks have centres from 40.3 to
    // 120.3 and give 20 to 140. With 40 peaks it ends at 840, still below kChannels.
    JANSSetPFFitLimits(h, static_cast<int>(Centre(0)) - 20,
                       static_cast<int>(Centre(peaks - 1)) + 20);
    for (int k = 0; k < peaks; ++k) JANSPF_AddPeak(h, Centre(k) + 0.4, true, true);
    h->SetPFRandomSeed(7);
  }
  // The analysis was made on the spectrum's raw pointer, so it is deleted here, before the
  // spectrum member is released.
  ~Setup() { JANSDelAnalysis(&h); }
  static double Centre(int k) { return 40.3 + kSpacing * k; }
  std::unique_ptr<CSpectrum> spectrum;
  CAnalyze* h = nullptr;
};

long MaxRssOfChild(bool fit, CAnalyze* h) {
  const pid_t pid = fork();
  // The fit changes only the child's copy of the analysis. Leaving through _exit skips the exit
  // handlers and buffered output inherited from the parent.
  if (pid == 0) {
    if (fit) JANSPF_PF(h);
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss;  // kilobytes
}

void RunFit(benchmark::State& state, int method) {
  Setup s(static_cast<int>(state.range(0)));
  JANSSetPFMethod(s.h, method);
  int status = 0;
  for (auto _ : state) {
    status = JANSPF_PF(s.h);
    benchmark::DoNotOptimize(status);
  }
  if (status != 0) state.SkipWithError("fit failed");
  // Both children are forked after the timed loop, so they add nothing to the time per fit. The
  // idle one shows what a child inherits, and the difference is left to the fit.
  const long idle = MaxRssOfChild(false, s.h);
  const long busy = MaxRssOfChild(true, s.h);
  state.counters["peak_MB"] = (busy - idle) / 1024.0;
  state.counters["peaks"] = static_cast<double>(state.range(0));
}

void BM_GaussLevenbergMarquardt(benchmark::State& state) { RunFit(state, 0); }
void BM_GridSearch(benchmark::State& state) { RunFit(state, 3); }
void BM_MarkovChain(benchmark::State& state) { RunFit(state, 2); }

}  // namespace

BENCHMARK(BM_GaussLevenbergMarquardt)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridSearch)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkovChain)->Arg(1)->Arg(5)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);
