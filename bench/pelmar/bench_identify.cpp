// Matrix identification of 256 peaks against the built-in nuclear library and
// against a synthetic library of 75,000 lines; and the document's run on 45
// peaks, which makes and deletes an identification object each time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CNID.h"
#include "CNUC.h"

namespace {

std::string LibraryPath() {
  const char* root = std::getenv("VELOTRA_SOURCE_DIR");
  return std::string(root ? root : ".") + "/velotra/resources/nukeLib.xml";
}

// 2,500 nuclides of 30 lines each between 20 and 3000 keV, the strongest
// line of each nuclide a key line.
std::unique_ptr<CNUC> SyntheticLibrary() {
  auto nuc = std::make_unique<CNUC>();
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> energy(20.0, 3000.0), intensity(0.01, 100.0);
  int made = 0;
  for (int Z = 1; Z <= 100 && made < 2500; ++Z) {
    for (int A = 2 * Z; A < 2 * Z + 25 && made < 2500; ++A, ++made) {
      nuc->AddNuclide(Z, A, 0, 0, 0, 0, 0, nullptr);
      nuc->AddDecayMode(Z, A, 1, 0, 100.0, Z + 1, A, 3.0e7, 0, "", "", nullptr);
      for (int k = 0; k < 30; ++k)
        nuc->AddRadiation(Z, A, 1, 0, 1, energy(rng), 0.01, k == 0 ? 100.0 : intensity(rng), 0.1, 0,
                          0, k == 0, nullptr);
    }
  }
  return nuc;
}

void Identify(benchmark::State& state, CNUC& nuc, const std::vector<double>& peaks, double window) {
  auto nid = std::make_unique<CNID>();
  nid->SetNUC(&nuc);
  for (double e : peaks) nid->AddPeak(e, window, 1000.0, 30.0, 0.0, nullptr);
  nid->SetOptions(NID_ONE_LINE_PER_PEAK | NID_CORR_YIELD, 50.0, 0.0);
  int candidates = 0;
  for (auto _ : state) {
    if (nid->Search(NID_METHOD_MATRIX) != 0) state.SkipWithError("search failed");
    nid->GetNrNuclidesMatched(&candidates);
  }
  state.counters["lines"] = static_cast<double>(nuc.RadiationsById().size());
  state.counters["candidates"] = candidates;
}

// The built-in library, loaded once; null when it is not found.
CNUC* BuiltIn() {
  static CNUC nuc;
  static const int loaded = nuc.OpenXML(LibraryPath().c_str());
  return loaded == 0 ? &nuc : nullptr;
}

// n peaks on library lines, spread over the whole energy range.
std::vector<double> PeaksOnLines(const CNUC& nuc, int n) {
  std::vector<double> lines;
  for (const auto& entry : nuc.RadiationsByEnergy()) lines.push_back(entry.first);
  std::vector<double> peaks;
  for (int i = 0; i < n; ++i) peaks.push_back(lines[i * lines.size() / n] + 0.05);
  return peaks;
}

void BM_MatrixBuiltIn(benchmark::State& state) {
  CNUC* nuc = BuiltIn();
  if (!nuc) return state.SkipWithError("built-in library not found (set VELOTRA_SOURCE_DIR)");
  Identify(state, *nuc, PeaksOnLines(*nuc, 256), 1.0);
}
BENCHMARK(BM_MatrixBuiltIn)->Unit(benchmark::kMillisecond);

void BM_RunWithAFreshObject(benchmark::State& state) {
  CNUC* nuc = BuiltIn();
  if (!nuc) return state.SkipWithError("built-in library not found (set VELOTRA_SOURCE_DIR)");
  const std::vector<double> peaks = PeaksOnLines(*nuc, 45);
  for (auto _ : state) {
    auto nid = std::make_unique<CNID>();
    nid->SetNUC(nuc);
    for (double e : peaks) nid->AddPeak(e, 1.0, 1000.0, 30.0, 0.0, nullptr);
    nid->SetOptions(NID_CORR_YIELD, 50.0, 0.0);
    if (nid->Search(NID_METHOD_MATRIX) != 0) state.SkipWithError("search failed");
    benchmark::DoNotOptimize(nid.get());
  }
}
BENCHMARK(BM_RunWithAFreshObject)->Unit(benchmark::kMicrosecond);

void BM_MatrixSynthetic75k(benchmark::State& state) {
  static std::unique_ptr<CNUC> nuc = SyntheticLibrary();
  std::vector<double> peaks;
  for (int i = 0; i < 256; ++i) peaks.push_back(40.0 + i * 11.3);
  Identify(state, *nuc, peaks, 1.0);
}
BENCHMARK(BM_MatrixSynthetic75k)->Unit(benchmark::kMillisecond);

}  // namespace
