// Adding ROIs at scale: the time, and the most memory the document holds
// while it does (every allocation made through new is counted).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "../../tests/harlin/synthetic_chain.h"

namespace {
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void* allocate(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const long long now = g_live += static_cast<long long>(malloc_usable_size(p));
  long long peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return p;
}

void release(void* p) {
  if (!p) return;
  g_live -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace {

constexpr int kChannels = 16384;
constexpr int kRois = 1000;

// A 16k spectrum with a peak every 16 channels and one ROI of 11 channels
// on each, added with the given background method.
void AddRois(CGammaDoc& doc, int method) {
  for (int i = 0; i < kRois; ++i)
    doc.hdRoiAdd(150 + 16 * i - 5, 150 + 16 * i + 5, 3, 1, method, false, nullptr, nullptr);
}

void BM_AddThousandRois16k(benchmark::State& state) {
  const int method = static_cast<int>(state.range(0));
  const chain::Spectrum s = chain::Make(kChannels, chain::Spread(kChannels, kRois), 16384);
  double peakMB = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    // The peak counts the whole document: its own arrays, then the ROIs.
    const long long before = g_live.load();
    g_peak = before;
    auto doc = std::make_unique<CGammaDoc>();
    chain::Load(*doc, s);
    state.ResumeTiming();
    AddRois(*doc, method);
    state.PauseTiming();
    int n = 0;
    doc->hdRoiGetNumber(&n);
    if (n != kRois) state.SkipWithError("a ROI was refused");
    peakMB = static_cast<double>(g_peak.load() - before) / (1024.0 * 1024.0);
    doc.reset();
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = peakMB;
  state.SetItemsProcessed(state.iterations() * kRois);
}
// Linear, step and the two-sided fitted lines.
BENCHMARK(BM_AddThousandRois16k)->Arg(1)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond);

// 1000 automatic ROIs of 20 channels, 30 channels apart, on a flat 32k spectrum.
void BM_RoiAdd1000(benchmark::State& state) {
  auto doc = std::make_unique<CGammaDoc>();
  const std::vector<uint32_t> counts(CGammaDoc::kChannels, 100u);
  doc->hdSetDocSpectrum(counts.data(), CGammaDoc::kChannels);
  for (auto _ : state) {
    for (int i = 0; i < kRois; ++i)
      doc->hdRoiAdd(10 + 30 * i, 30 + 30 * i, 3, 1, 1, false, nullptr, nullptr);
    state.PauseTiming();
    doc->hdRoiDeletAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRois);
}
BENCHMARK(BM_RoiAdd1000)->Unit(benchmark::kMillisecond);

}  // namespace
