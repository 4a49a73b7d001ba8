// The first document of a process: its construction pays for everything
// done once per process and for memory fresh from the system, every page of
// which faults when first written. Each iteration forks a child of this
// process (in which no document was ever made), times the construction
// there and reports it back through a pipe with the page faults it took.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <memory>

#include "CGammaDoc.h"

namespace {

struct Cost {
  double seconds = -1.0;
  double cpuSeconds = 0.0;  // the child's own, unlike the wall time not slowed by a busy machine
  double pageFaults = 0.0;
};

double cpuNow() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

Cost constructInChild() {
  Cost cost;
  int fds[2];
  if (pipe(fds) != 0) return cost;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const long faults = minorFaults();
    const double cpu = cpuNow();
    const auto start = std::chrono::steady_clock::now();
    auto doc = std::make_unique<CGammaDoc>();
    Cost child;
    child.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    child.cpuSeconds = cpuNow() - cpu;
    child.pageFaults = static_cast<double>(minorFaults() - faults);
    const ssize_t written = write(fds[1], &child, sizeof child);
    _exit(written == sizeof child ? 0 : 1);
  }
  close(fds[1]);
  if (pid < 0 || read(fds[0], &cost, sizeof cost) != sizeof cost) cost.seconds = -1.0;
  close(fds[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  return cost;
}

void BM_FirstDocument(benchmark::State& state) {
  double faults = 0.0, cpuMs = 0.0;
  for (auto _ : state) {
    const Cost cost = constructInChild();
    if (cost.seconds < 0.0) {
      state.SkipWithError("the child failed");
      break;
    }
    state.SetIterationTime(cost.seconds);
    faults += cost.pageFaults;
    cpuMs += 1e3 * cost.cpuSeconds;
  }
  state.counters["page_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
  state.counters["child_cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstDocument)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every later document, for comparison (this one runs after the first).
void BM_LaterDocument(benchmark::State& state) {
  auto warm = std::make_unique<CGammaDoc>();
  for (auto _ : state) benchmark::DoNotOptimize(std::make_unique<CGammaDoc>());
}
BENCHMARK(BM_LaterDocument)->Unit(benchmark::kMillisecond);

}  // namespace
