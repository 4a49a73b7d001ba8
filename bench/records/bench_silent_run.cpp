// The silent run of the README on the demo spectrum, as the shell starts it:
// from the process's start to its end with the document and the report
// written, the program's own 500 ms wait before the run included (goal
// < 1.5 s). Each run gets a fresh output folder; the account's first start,
// which copies the nuclear data library, is made before the timing.
//
// BM_SilentRunCpuAgainstHelp starts `velotra --help` and the silent run
// alternately and reports the medians of the CPU time (user + system) each
// took: the run's own work beyond the start of the program is the
// difference (goal: at most 0.15 s, with the help under 0.05 s).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>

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

// A home of the runs' own, and the run's own wait as specified (it costs
// no CPU), whatever the caller's environment shortens.
QProcessEnvironment environmentIn(const QTemporaryDir& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.remove(QStringLiteral("VELOTRA_TEST_SILENT_DELAY_MS"));
  return env;
}

void BM_SilentRunDemoToReport(benchmark::State& state) {
  QTemporaryDir home;
  const QProcessEnvironment env = environmentIn(home);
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

struct Cost {
  bool ok = false;
  double wall = 0, cpu = 0;  // seconds
};

// One start of the program, with the CPU time the kernel counted for it.
Cost measured(const QProcessEnvironment& env, const QStringList& args) {
  std::vector<std::string> strings{VELOTRA_PROGRAM};
  for (const QString& a : args) strings.push_back(a.toStdString());
  std::vector<char*> argv;
  for (std::string& a : strings) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::vector<std::string> vars;
  for (const QString& v : env.toStringList()) vars.push_back(v.toStdString());
  std::vector<char*> envp;
  for (std::string& v : vars) envp.push_back(&v[0]);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  Cost c;
  pid_t pid = -1;
  const auto start = std::chrono::steady_clock::now();
  const int spawned =
      posix_spawn(&pid, VELOTRA_PROGRAM, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return c;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return c;
  c.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
  };
  c.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  c.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return c;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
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
    const Cost help = measured(env, {QStringLiteral("--help")});
    const Cost silent = measured(env, arguments(out));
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
BENCHMARK(BM_SilentRunDemoToReport)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
