// Dense germanium spectra through the silent run with the bundled germanium
// procedure: 4k, 8k and 16k channels with 50, 200 and 400 peaks, at the
// detector's width and at twice it (the generator of the analysis tests),
// each run alternately with the README's silent run of the demo, so that
// both meet the same machine (goal: 4k with 200 peaks and 8k with 400 under
// 3 x the demo's time). The time is the dense run's wall time, the
// program's own 500 ms wait included as in the demo's; the counters give
// the medians of both runs' wall and CPU times, their ratios, and the peaks
// of the dense run's document and how many of them have a fitted area.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "DenseSpectra.h"
#include "SilentRuns.h"

namespace {

using silentruns::median;

bool write(const QString& path, const std::string& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) &&
         f.write(text.data(), qint64(text.size())) == qint64(text.size()) && f.flush();
}

void BM_DenseSpectrumAgainstDemo(benchmark::State& state) {
  const int channels = int(state.range(0)), peaks = int(state.range(1));
  const double width = double(state.range(2));
  QTemporaryDir home;
  const QProcessEnvironment env = silentruns::environmentIn(home);
  const QString name = QStringLiteral("dense_%1_%2_w%3").arg(channels).arg(peaks).arg(width);
  const QString input = home.filePath(name + QStringLiteral(".spe"));
  const densespectra::Spectrum s = densespectra::make(channels, peaks, width, 11);
  if (!write(input, densespectra::speText(s, name.toStdString())))
    return state.SkipWithError("the spectrum could not be written");
  const QString procedure =
      QStringLiteral(VELOTRA_SOURCE "/velotra/resources/procedures/hpge.gpro");
  // The account's first start copies the nuclear data library.
  QDir(home.path()).mkpath(QStringLiteral("first"));
  if (!silentruns::measured(env, silentruns::demoArguments(home.filePath(QStringLiteral("first"))))
           .ok)
    return state.SkipWithError("the silent run of the demo failed");
  std::vector<double> wall, cpu, demoWall, demoCpu;
  int i = 0, found = 0, fitted = 0;
  for (auto _ : state) {
    const QString demoOut = home.filePath(QStringLiteral("demo%1").arg(i));
    const QString out = home.filePath(QStringLiteral("dense%1").arg(i++));
    QDir().mkpath(demoOut);
    QDir().mkpath(out);
    const silentruns::Cost demo = silentruns::measured(env, silentruns::demoArguments(demoOut));
    const silentruns::Cost dense =
        silentruns::measured(env, silentruns::arguments(input, procedure, out));
    if (!demo.ok || !dense.ok) return state.SkipWithError("a silent run failed");
    state.SetIterationTime(dense.wall);
    wall.push_back(dense.wall);
    cpu.push_back(dense.cpu);
    demoWall.push_back(demo.wall);
    demoCpu.push_back(demo.cpu);
    QFile document(out + QLatin1Char('/') + name + QStringLiteral(".gxml"));
    if (!document.open(QIODevice::ReadOnly)) return state.SkipWithError("no document written");
    const QByteArray text = document.readAll();
    // The document's peaks; a peak element elsewhere (the unnamed peaks of
    // the identification) has no type of its own.
    found = text.count("<PEAKTYPE>");
    // A peak whose fit failed keeps an area of 0.
    fitted = text.count("<FIT_AREA>") - text.count("<FIT_AREA>0.000000E+00 ");
    QDir(demoOut).removeRecursively();
    QDir(out).removeRecursively();
  }
  state.counters["wall_s"] = median(wall);
  state.counters["cpu_s"] = median(cpu);
  state.counters["demo_wall_s"] = median(demoWall);
  state.counters["demo_cpu_s"] = median(demoCpu);
  state.counters["x_demo_wall"] = median(wall) / median(demoWall);
  state.counters["x_demo_cpu"] = median(cpu) / median(demoCpu);
  state.counters["peaks"] = found;
  state.counters["fitted"] = fitted;
}

}  // namespace

BENCHMARK(BM_DenseSpectrumAgainstDemo)
    ->ArgNames({"channels", "peaks", "width"})
    ->ArgsProduct({{4096, 8192, 16384}, {50, 200, 400}, {1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
