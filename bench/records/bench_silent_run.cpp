// The silent run of the README on the demo spectrum, as the shell starts it:
// from the process's start to its end with the document and the report
// written, the program's own 500 ms wait before the run included (goal
// < 1.5 s). Each run gets a fresh output folder; the account's first start,
// which copies the nuclear data library, is made before the timing. And the
// same run with a report template of 10,000 activity tables (goal < 2 s
// for its template, < 200 MB for the program).
//
// BM_SilentRunCpuAgainstHelp starts `velotra --help` and the silent run
// alternately and reports the medians of the CPU time (user + system) each
// took: the run's own work beyond the start of the program is the
// difference (goal: at most 0.15 s, with the help under 0.05 s).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

#include "SilentRuns.h"

namespace {

using silentruns::environmentIn;
using silentruns::median;

bool run(const QProcessEnvironment& env, const QString& out, const QString& procedure = QString()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(QStringLiteral(VELOTRA_PROGRAM), silentruns::demoArguments(out, procedure));
  return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The demo's files beside a copy of its procedure whose template is that of
// the given lines; the copy's path.
QString procedureWithTemplate(const QString& folder, const QByteArray& templateText) {
  const QString demo = silentruns::demoFolder();
  for (const char* name : {"demo.gcal", "demo.geff", "demo.gmod", "demo.grad"})
    QFile::copy(demo + QLatin1String(name), folder + QLatin1Char('/') + QLatin1String(name));
  QFile in(demo + QStringLiteral("demo.gpro"));
  if (!in.open(QIODevice::ReadOnly)) return QString();
  QByteArray procedure = in.readAll();
  procedure.replace("<TEMPLATE>demo.grep</TEMPLATE>", "<TEMPLATE>tables.grep</TEMPLATE>");
  QFile grep(folder + QStringLiteral("/tables.grep")),
      gpro(folder + QStringLiteral("/tables.gpro"));
  if (!grep.open(QIODevice::WriteOnly) || grep.write(templateText) != templateText.size() ||
      !gpro.open(QIODevice::WriteOnly) || gpro.write(procedure) != procedure.size())
    return QString();
  return gpro.fileName();
}

// Times silent runs in a home of their own, each into a fresh folder, after
// the account's first start; procedure names the run's procedure in that
// home (empty: the demo's). The size of the last report, 0 when a run
// failed or wrote no document and report.
qint64 timeRuns(benchmark::State& state,
                const std::function<QString(const QString& home)>& procedure) {
  QTemporaryDir home;
  const QProcessEnvironment env = environmentIn(home);
  const QString gpro = procedure ? procedure(home.path()) : QString();
  QDir(home.path()).mkpath(QStringLiteral("first"));
  if ((procedure && gpro.isEmpty()) || !run(env, home.path() + QStringLiteral("/first"))) {
    state.SkipWithError("the silent run of the demo failed");
    return 0;
  }
  int i = 0;
  qint64 reportBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString out = home.path() + QStringLiteral("/run%1").arg(i++);
    QDir().mkpath(out);
    state.ResumeTiming();
    const bool ok = run(env, out, gpro);
    state.PauseTiming();
    reportBytes = ok && QFileInfo(out + QStringLiteral("/demo.gxml")).isFile()
                      ? QFileInfo(out + QStringLiteral("/demo.html")).size()
                      : 0;
    if (reportBytes == 0) state.SkipWithError("the run did not write the document and the report");
    QDir(out).removeRecursively();
    state.ResumeTiming();
  }
  return reportBytes;
}

void BM_SilentRunDemoToReport(benchmark::State& state) { timeRuns(state, nullptr); }

void BM_SilentRunTenThousandActivityTables(benchmark::State& state) {
  const qint64 reportBytes = timeRuns(state, [](const QString& home) {
    QDir(home).mkpath(QStringLiteral("lab"));
    return procedureWithTemplate(
        home + QStringLiteral("/lab"),
        "<h1>Activities</h1>\n" + QByteArray("_TABQUANTIFY\n").repeated(10000));
  });
  if (reportBytes > 0 && reportBytes < 10000 * 1000) state.SkipWithError("the report is not whole");
  // The largest of the programs this benchmark ran, which are all alike.
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  state.counters["peak_rss_MB"] = static_cast<double>(children.ru_maxrss) / 1024.0;
  state.counters["report_MB"] = static_cast<double>(reportBytes) / (1024.0 * 1024.0);
}

void BM_SilentRunCpuAgainstHelp(benchmark::State& state) {
  QTemporaryDir home;
  const QProcessEnvironment env = environmentIn(home);
  QDir(home.path()).mkpath(QStringLiteral("first"));
  if (!run(env, home.path() + QStringLiteral("/first")))
    return state.SkipWithError("the silent run of the demo failed");
  std::vector<double> helpCpu, runCpu, helpWall, runWall;
  int i = 0;
  for (auto _ : state) {
    const QString out = home.path() + QStringLiteral("/cpu%1").arg(i++);
    QDir().mkpath(out);
    const silentruns::Cost help = silentruns::measured(env, {QStringLiteral("--help")});
    const silentruns::Cost silent = silentruns::measured(env, silentruns::demoArguments(out));
    if (!help.ok || !silent.ok) return state.SkipWithError("a start of the program failed");
    state.SetIterationTime(silent.cpu);
    helpCpu.push_back(help.cpu);
    runCpu.push_back(silent.cpu);
    helpWall.push_back(help.wall);
    runWall.push_back(silent.wall);
  }
  state.counters["help_cpu_s"] = median(helpCpu);
  state.counters["run_cpu_s"] = median(runCpu);
  state.counters["beyond_help_s"] = median(runCpu) - median(helpCpu);
  state.counters["help_wall_s"] = median(helpWall);
  state.counters["run_wall_s"] = median(runWall);
}

}  // namespace

BENCHMARK(BM_SilentRunCpuAgainstHelp)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(11);
BENCHMARK(BM_SilentRunTenThousandActivityTables)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_SilentRunDemoToReport)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
