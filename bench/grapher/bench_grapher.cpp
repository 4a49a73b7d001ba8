// Nearest-point search, histogram drawing and the cached redraw.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <vector>

#include "CCurve.h"
#include "CGrapher.h"

namespace {

// The counts are scattered but the same in every run: 7919 leaves 828 modulo the prime 1013, so
// channel 1 gets 828, channel 2 gets 643, and any 1013 channels in a row take each value from 0 to
// 1012 once.
CCurve channels(int n) {
  CCurve c;
  for (int i = 0; i < n; ++i) c.addData(i, (i * 7919) % 1013);
  return c;
}

// 32768 is a power of two: the guess-and-halve path.
void BM_NearestPoint32768(benchmark::State& state) {
  const CCurve c = channels(32768);
  double x = 0.3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(c.getNearestIndex(x));
    // The uneven step keeps the lookups moving along the curve, mostly between channels. Past the
    // last channel x wraps by subtraction: 32733.11 steps to 32830.24 and becomes 63.24.
    x += 97.13;
    if (x > 32767) x -= 32767;
  }
}
BENCHMARK(BM_NearestPoint32768);

// One point fewer: the plain scan, for comparison.
void BM_NearestPointScan32767(benchmark::State& state) {
  const CCurve c = channels(32767);
  double x = 0.3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(c.getNearestIndex(x));
    x += 97.13;
    if (x > 32766) x -= 32766;
  }
}
BENCHMARK(BM_NearestPointScan32767);

// The counts go to the grapher as one pointer per channel into the caller's vector. It is
// therefore resized before any address is taken; a later resize could move the elements.
void fillSpectrum(CGrapher& g, std::vector<uint32_t>& counts, CGrapher::enLineType type) {
  counts.resize(32768);
  std::vector<const uint32_t*> ptrs(counts.size());
  for (size_t i = 0; i < counts.size(); ++i) {
    // The first 30 channels of each 4096 stand 5000 higher, which makes eight blocks: channel 4096
    // gets 977 + 5000 = 5977, channel 4126 only 492.
    counts[i] = static_cast<uint32_t>((i * 7919) % 1013 + (i % 4096 < 30 ? 5000 : 0));
    ptrs[i] = &counts[i];
  }
  g.setCurveDataUnsafe(ptrs.data(), static_cast<int>(ptrs.size()), 0, 0);
  g.setLineAttribute(type, Qt::yellow, 1, 0, 0);
  g.setMarkerType(CGrapher::MT_None, 0, 0);
  g.setAxisTitles("Channel", "Counts", 0);
}

void BM_DrawHistogram32768(benchmark::State& state) {
  CGrapher g;
  std::vector<uint32_t> counts;
  fillSpectrum(g, counts, static_cast<CGrapher::enLineType>(state.range(0)));
  QImage img(1600, 900, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&img);
    g.draw(&p, 1600, 900);
  }
}
BENCHMARK(BM_DrawHistogram32768)
    ->Arg(CGrapher::LT_Histogram)
    ->Arg(CGrapher::LT_FilledHistogram)
    ->Unit(benchmark::kMillisecond);

// A paint that only moves a tracer over the cached still layer.
void BM_RedrawFromCache(benchmark::State& state) {
  CGrapher g;
  std::vector<uint32_t> counts;
  fillSpectrum(g, counts, CGrapher::LT_Histogram);
  g.enableTracer(true, CGrapher::MT_Circle, CGrapher::ML_XY, 0, 0, 0);
  QImage img(1600, 900, QImage::Format_ARGB32_Premultiplied);
  {
    // An untimed first paint, so that the timed passes find the layer already rendered. The braces
    // end this painter before the loop opens another on the same image.
    QPainter p(&img);
    g.myDraw(&p, 1600, 900);
  }
  int x = 200;
  for (auto _ : state) {
    // Needed before each paint: this call is what separates the loop from the one in
    // BM_RedrawWithoutCache.
    g.setIsNotNew();
    g.updateTracer(x, 0, 0);
    QPainter p(&img);
    g.myDraw(&p, 1600, 900);
    // The tracer sweeps from 200 to 1404 in steps of 7, inside the 1600 pixel width, then starts
    // over.
    x = x >= 1400 ? 200 : x + 7;
  }
}
BENCHMARK(BM_RedrawFromCache)->Unit(benchmark::kMillisecond);

// The same paint when the still layer has to be rendered again.
void BM_RedrawWithoutCache(benchmark::State& state) {
  CGrapher g;
  std::vector<uint32_t> counts;
  fillSpectrum(g, counts, CGrapher::LT_Histogram);
  g.enableTracer(true, CGrapher::MT_Circle, CGrapher::ML_XY, 0, 0, 0);
  QImage img(1600, 900, QImage::Format_ARGB32_Premultiplied);
  int x = 200;
  for (auto _ : state) {
    g.updateTracer(x, 0, 0);
    QPainter p(&img);
    g.myDraw(&p, 1600, 900);
    x = x >= 1400 ? 200 : x + 7;
  }
}
BENCHMARK(BM_RedrawWithoutCache)->Unit(benchmark::kMillisecond);

}  // namespace

// Pixmaps need a GUI application; the offscreen platform serves headless runs.
int main(int argc, char** argv) {
  // Must come before the application object, which picks its platform as it is constructed. A
  // value already set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
