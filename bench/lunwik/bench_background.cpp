/*
 * Times the JBAK background calculation for nine methods, each on the whole spectrum and on a
 * 200-channel region. Every run builds its own synthetic spectrum and background object and sets
 * the method before the loop. Inside the loop the limits are set again and the background is
 * copied out, so both calls are in the figure.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "CBackground.h"
#include "CSpectrum.h"

namespace {

// A falling continuum with a peak every 500 channels.
std::unique_ptr<CSpectrum> MakeSpectrum() {
  auto s = std::make_unique<CSpectrum>();
  std::vector<uint32_t> c(CBackground::kChannels);
  for (int k = 0; k < CBackground::kChannels; ++k) {
    double v = 2000.0 * std::exp(-k / 8000.0) + 20.0;
    const double u = ((k % 500) - 250) / 3.0;
    v += 5000.0 * std::exp(-u * u);
    c[k] = static_cast<uint32_t>(v);
  }
  s->SetSpectrum(c.data(), CBackground::kChannels);
  return s;
}

// Args: method, region width (32768 = the whole spectrum).
void BM_Background(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  const int width = static_cast<int>(state.range(1));
  auto spectrum = MakeSpectrum();
  CBackground* h = nullptr;
  JBAKAddBackground(spectrum.get(), &h);
  JBAKSetMethod(h, method);
  JBAKSetSteps(h, 20);
  JBAKSetAvgChannels(h, 4);
  // The narrow region runs from 10150 to 10349. Peaks lie at 250, 750 and so on, so the one at
  // 10250 falls in its middle.
  const int first = width >= CBackground::kChannels ? 0 : 10150;
  const int last = first + width - 1;
  std::vector<double> out(CBackground::kChannels);
  for (auto _ : state) {
    JBAKSetLimits(h, first, last);
    int copied = 0;
    JBAKGetBackground(h, out.data(), CBackground::kChannels, &copied);
    benchmark::DoNotOptimize(out.data());
  }
  JBAKDelBackground(&h);
}

void Methods(benchmark::internal::Benchmark* b) {
  for (int m : {0, 1, 2, 3, 4, 5, 6, 7, 10})
    for (int w : {CBackground::kChannels, 200}) b->Args({m, w});
  b->ArgNames({"method", "width"});
}

}  // namespace

BENCHMARK(BM_Background)->Apply(Methods)->Unit(benchmark::kMicrosecond);
