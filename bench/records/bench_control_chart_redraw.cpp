// Re-plotting one parameter of 1000 documents: statistics, classes, series
// and the chart drawn (goal: under 50 ms).
#include <benchmark/benchmark.h>

#include <QPixmap>

#include "../velotra/VelotraBenchMain.h"
#include "FilesBrowser.h"
#include "FilesBrowserBenchDocuments.h"
#include "FilesBrowserChart.h"
#include "Prompts.h"

// Builds the browser once, outside the timed loop, so only the plotting and the grab, which
// renders the view into a pixmap, are measured. The point count is checked once, after the last
// iteration.
static void BM_ControlChartRedraw(benchmark::State& state) {
  const QStringList files = filesBrowserBenchDocuments(int(state.range(0)));
  ScriptedPrompts prompts;
  Prompts::install(&prompts);
  FilesBrowser browser(nullptr, files);
  // The browser lives on the stack, so Qt must not delete it on close.
  browser.setAttribute(Qt::WA_DeleteOnClose, false);
  browser.resize(1600, 900);
  for (auto _ : state) {
    browser.plotParameter(QStringLiteral("ENERGY_-_A1"));
    const QPixmap drawn = browser.view()->grab();
    benchmark::DoNotOptimize(drawn.cacheKey());
  }
  if (browser.statistics().n != files.size()) state.SkipWithError("not every point was charted");
  Prompts::install(nullptr);
}
BENCHMARK(BM_ControlChartRedraw)->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return runVelotraBenchmarks(argc, argv); }
