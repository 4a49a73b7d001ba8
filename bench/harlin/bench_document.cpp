// The document's analysis chain and its list members at scale.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../../tests/harlin/synthetic_chain.h"

namespace {

// Search, regions and the fit of every ROI on 8192 channels with 100 peaks.
void BM_WholeChain(benchmark::State& state) {
  const chain::Spectrum s = chain::Make(8192, chain::Spread(8192, 100), 4242);
  auto doc = std::make_unique<CGammaDoc>();
  chain::Load(*doc, s);
  int rois = 0, fitted = 0;
  for (auto _ : state) {
    // Each pass starts without the last one's ROIs. This deletion is inside the timing, unlike the
    // cleanup in the benchmarks below.
    doc->hdRoiDeletAll();
    chain::SearchAndRegions(*doc, 8192);
    chain::FitAll(*doc, static_cast<int>(state.range(0)));
    doc->hdRoiGetNumber(&rois);
    doc->hdPeakGetNumberFitted(&fitted);
  }
  // Both counters hold the numbers of the last pass, not a sum or an average.
  state.counters["rois"] = rois;
  state.counters["fitted"] = fitted;
}
// The two arguments, 0 and 10, are passed on to chain::FitAll.
BENCHMARK(BM_WholeChain)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

std::unique_ptr<CGammaDoc> FlatDocument() {
  auto doc = std::make_unique<CGammaDoc>();
  const std::vector<uint32_t> counts(CGammaDoc::kChannels, 100u);
  doc->hdSetDocSpectrum(counts.data(), CGammaDoc::kChannels);
  doc->hdSetDocEnCalibCoeff(0, 0, 0.5, 0, 0, 0);
  doc->hdSetDocFwhmCalibCoeff(4.0, 0, 0, 0, 0, 0);
  return doc;
}

// 1000 manual peaks, each building its own ROI around it.
void BM_PeakAdd1000(benchmark::State& state) {
  auto doc = FlatDocument();
  for (auto _ : state) {
    // The positions run from 20.3 to 29990.3, 30 apart.
    for (int i = 0; i < 1000; ++i) doc->hdPeakAdd({20.3 + 30.0 * i, 0.1}, peakManual, nullptr);
    state.PauseTiming();
    // Clearing with the clock stopped keeps the ROIs of one pass from piling up in the next.
    doc->hdRoiDeletAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PeakAdd1000)->Unit(benchmark::kMillisecond);

// 1000 peaks added into 1000 existing ROIs.
void BM_PeakAddInRoi1000(benchmark::State& state) {
  auto doc = FlatDocument();
  std::vector<void*> handles(1000);
  // The ROIs span 10 to 30, 40 to 60 and so on, with gaps between them, so peak i at 20.3 + 30 i
  // falls near the middle of ROI i.
  for (int i = 0; i < 1000; ++i)
    doc->hdRoiAdd(10 + 30 * i, 30 + 30 * i, 3, 1, 1, false, &handles[i], nullptr);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) doc->hdPeakAdd({20.3 + 30.0 * i, 0.1}, peakInRoi, handles[i]);
    state.PauseTiming();
    // Only the peaks are removed, since the next pass uses the same ROI handles again.
    doc->hdPeakRemoveAll();
    state.ResumeTiming();
  }
  // Counts single peaks, so the reported rate is peaks per second rather than passes of 1000.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PeakAddInRoi1000)->Unit(benchmark::kMillisecond);

}  // namespace
