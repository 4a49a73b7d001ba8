/*
 * Times one pass of storing 32768 counts in a spectrum, copying them out and finding their minimum
 * and maximum, on a handle made before the loop and deleted after it.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "CSpectrum.h"

static void BM_SetAndReadFullSpectrum(benchmark::State& state) {
  std::vector<uint32_t> counts(32768), out(32768);
  for (int i = 0; i < 32768; ++i) counts[i] = static_cast<uint32_t>(i * 7 % 1013);
  CSpectrum* h = nullptr;
  JSPCAddSpectrum(nullptr, 32768, &h);
  for (auto _ : state) {
    JSPCSetSpectrum(h, counts.data(), 32768);
    int copied = 0;
    JSPCGetSpectrum(h, out.data(), 32768, &copied);
    double mn, mx;
    JSPCGetSpctMinMax(h, 0, 0, &mn, &mx);
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(mx);
  }
  JSPCDelSpectrum(&h);
  // Counts one write and one read of four-byte channels, 262144 bytes a pass.
  state.SetBytesProcessed(state.iterations() * 32768LL * 4 * 2);
}
BENCHMARK(BM_SetAndReadFullSpectrum);
