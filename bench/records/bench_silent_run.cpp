// The silent run of the README on the demo spectrum, as the shell starts it:
// from the process's start to its end with the document and the report
// written, the program's own 500 ms wait before the run included (goal
// < 1.5 s). Each run gets a fresh output folder; the account's first start,
// which copies the nuclear data library, is made before the timing.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QStringList arguments(const QString& out) {
  const QString demo = QStringLiteral(VELOTRA_SOURCE "/velotra/resources/demo/");
  return {"--silence",
          "--input",
          demo + "demo.spe",
          "--procedure",
          demo + "demo.gpro",
          "--sampleID",
          "Demo check source",
          "--sampleDate",
          "2024-05-14T09:30:00",
          "--sampleWeight",
          "1",
          "--sampleVolume",
          "1",
          "--output",
          out + QLatin1Char('/')};
}

bool run(const QProcessEnvironment& env, const QString& out) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(QStringLiteral(VELOTRA_PROGRAM), arguments(out));
  return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void BM_SilentRunDemoToReport(benchmark::State& state) {
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QDir(home.path()).mkpath(QStringLiteral("first"));
  if (!run(env, home.path() + QStringLiteral("/first"))) {
    state.SkipWithError("the silent run of the demo failed");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString out = home.path() + QStringLiteral("/run%1").arg(i++);
    QDir().mkpath(out);
    state.ResumeTiming();
    const bool ok = run(env, out);
    state.PauseTiming();
    if (!ok || !QFileInfo(out + QStringLiteral("/demo.gxml")).isFile() ||
        !QFileInfo(out + QStringLiteral("/demo.html")).isFile())
      state.SkipWithError("the run did not write the document and the report");
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_SilentRunDemoToReport)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
