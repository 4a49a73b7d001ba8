// Starting the program's silent run from a benchmark: the arguments of the
// README's run, a home of the runs' own, and one start measured with the
// CPU time the kernel counted for it. VELOTRA_PROGRAM and VELOTRA_SOURCE
// name the program and the source tree.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace silentruns {

inline QString demoFolder() { return QStringLiteral(VELOTRA_SOURCE "/velotra/resources/demo/"); }

// The silent run of a spectrum with a procedure into a folder.
inline QStringList arguments(const QString& input, const QString& procedure, const QString& out) {
  return {"--silence",
          "--input",
          input,
          "--procedure",
          procedure,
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

// The README's run of the demo spectrum with its procedure.
inline QStringList demoArguments(const QString& out, const QString& procedure = QString()) {
  return arguments(demoFolder() + QStringLiteral("demo.spe"),
                   procedure.isEmpty() ? demoFolder() + QStringLiteral("demo.gpro") : procedure,
                   out);
}

// A home of the runs' own, and the run's own wait as specified (it costs
// no CPU), whatever the caller's environment shortens.
inline QProcessEnvironment environmentIn(const QTemporaryDir& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.remove(QStringLiteral("VELOTRA_TEST_SILENT_DELAY_MS"));
  return env;
}

struct Cost {
  bool ok = false;
  double wall = 0, cpu = 0;  // seconds
};

// One start of the program, with the CPU time the kernel counted for it.
inline Cost measured(const QProcessEnvironment& env, const QStringList& args) {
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

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace silentruns
