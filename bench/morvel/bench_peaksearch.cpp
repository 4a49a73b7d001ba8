// Peak search by each method over 8192 and 32768 channels, and region
// building of 600 peaks with the differential limit methods.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "CAnalyze.h"
#include "CSpectrum.h"
#include "calen.h"
#include "calfwhm.h"

namespace {

// A continuum of 200 falling to 50 with one peak (FWHM 5, 5000 counts)
// every `spacing` channels, Poisson noise from a fixed seed.
std::vector<uint32_t> spectrumOf(int n, int spacing) {
  std::mt19937 rng(42);
  const double sigma = 5.0 / 2.35482004503;
  std::vector<uint32_t> c(n);
  for (int k = 0; k < n; ++k) {
    double mu = 200.0 - 150.0 * k / n;
    const double nearest = spacing / 2.0 + spacing * std::floor(k / static_cast<double>(spacing));
    mu += 5000.0 / (sigma * std::sqrt(2.0 * M_PI)) *
          std::exp(-0.5 * std::pow((k - nearest) / sigma, 2));
    c[k] = std::poisson_distribution<uint32_t>(mu)(rng);
  }
  return c;
}

struct Setup {
  Setup(int n, int spacing) : spectrum(new CSpectrum), analysis(new CAnalyze), en(15), fw(15) {
    const auto c = spectrumOf(n, spacing);
    spectrum->SetSpectrum(c.data(), n);
    analysis->SetSpectrum(spectrum.get());
    fw.SetCalCoeff(5.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    analysis->SetEnergyCal(&en);
    analysis->SetFWHMCal(&fw);
  }
  std::unique_ptr<CSpectrum> spectrum;
  std::unique_ptr<CAnalyze> analysis;
  CCalEn en;
  CCalFWHM fw;
};

void BM_Search(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  Setup s(n, 200);
  CAnalyze& a = *s.analysis;
  a.psMethod = method;
  a.psBegin = 0;
  a.psEnd = n;
  a.psSensitivity = 3.5;
  a.psFilterWidth = method == 2 ? 20 : (method == 5 ? 3 : 4);
  a.psFixShape = 0.0;  // method 1 takes widths from the FWHM calibration
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.PS());
  }
  state.counters["found"] = a.foundCount;
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_Search)
    ->ArgNames({"method", "channels"})
    ->ArgsProduct({{1, 2, 3, 4, 5, 6, 7}, {8192, 32768}})
    ->Unit(benchmark::kMicrosecond);

// Region building of 600 manual peaks over 32768 channels.
void BM_Regions(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  Setup s(32768, 50);
  CAnalyze& a = *s.analysis;
  for (int i = 0; i < 600; ++i) a.PO_AddManualPeak(25.0 + 50.0 * i);
  a.poAddFoundPeaks = false;
  a.plMethod = method;
  a.plBegin = 0;
  a.plEnd = 32768;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.PO());
  }
  state.counters["regions"] = a.roiLastIndex + 1;
}
BENCHMARK(BM_Regions)->ArgName("limits")->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// The same 600 limits computed one call at a time, each smoothing the
// spectrum again: what region building avoids.
void BM_LimitsPerPeakCall(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  Setup s(32768, 50);
  CAnalyze& a = *s.analysis;
  int l = 0, r = 0;
  for (auto _ : state) {
    for (int i = 0; i < 600; ++i) {
      if (method == 2) {
        a.PL_2ndDiff(25 + 50 * i, 0, 32768, 2.5, &l, &r);
      } else {
        a.PL_1st2ndDiff(25 + 50 * i, 0, 32768, &l, &r);
      }
    }
    benchmark::DoNotOptimize(l + r);
  }
}
BENCHMARK(BM_LimitsPerPeakCall)->ArgName("limits")->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
