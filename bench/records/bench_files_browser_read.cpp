// The files browser reading 1000 stored documents into its table, tree and
// chart (goal: under 5 s), documents of a laboratory's size: the demo as a
// silent run analyses it.
#include <benchmark/benchmark.h>

#include "../velotra/VelotraBenchMain.h"
#include "FilesBrowser.h"
#include "FilesBrowserBenchDocuments.h"
#include "Prompts.h"

static void BM_FilesBrowserRead(benchmark::State& state) {
  const QStringList files = analysedDemoDocuments(int(state.range(0)));
  if (files.isEmpty()) {
    state.SkipWithError("the silent run of the demo failed");
    return;
  }
  ScriptedPrompts prompts;
  Prompts::install(&prompts);
  for (auto _ : state) {
    FilesBrowser browser(nullptr, files);
    browser.setAttribute(Qt::WA_DeleteOnClose, false);
    if (browser.tableModel()->rowCount() != files.size())
      state.SkipWithError("not every document was read");
    benchmark::DoNotOptimize(browser.tableModel()->columnCount());
  }
  Prompts::install(nullptr);
  state.counters["documents"] = double(files.size());
}
BENCHMARK(BM_FilesBrowserRead)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The floor under the browser: the same documents made and read, no more.
// Run it alone (--benchmark_filter=DocumentsOnly): after the browser's run
// the allocator hands back memory already touched, which hides most of the
// cost of a document's zeroed work arrays.
static void BM_DocumentsOnly(benchmark::State& state) {
  const QStringList files = analysedDemoDocuments(int(state.range(0)));
  for (auto _ : state) {
    std::vector<void*> docs;
    for (const QString& f : files) {
      void* doc = nullptr;
      gxAddHarlin(&doc);
      gxReadGXML(doc, f, 0xFFFFFFFFu);
      docs.push_back(doc);
    }
    for (void* doc : docs) gxDelHarlin(&doc);
  }
}
BENCHMARK(BM_DocumentsOnly)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) { return runVelotraBenchmarks(argc, argv); }
