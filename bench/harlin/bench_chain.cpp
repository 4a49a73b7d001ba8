// The analysis chain on the 16k HPGe pottery spectrum, from the search to the
// quantification: search, limits and regions with one ROI per region, the fit
// of every ROI, matrix identification against the whole built-in library and
// quantification. The spectrum is imported and the library is loaded before
// the clock starts, as the program has them when the user asks for the
// analysis.
//
// BM_ChainFirstRunInFreshProcess times the first chain of a process: each
// iteration forks a child that has run nothing yet. BM_ChainWarm times it
// again and again in one process. The counters give the share of each step.
//
// The spectra are read from $VELOTRA_TEST_DATA, else from the data folder
// beside the project.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "../../tests/harlin/gx_chain.h"

namespace {

using Clock = std::chrono::steady_clock;

struct StepTimes {
  double search = 0, fit = 0, identify = 0, quantify = 0;  // seconds
  double total() const { return search + fit + identify + quantify; }
};

std::string DataFile(const char* name) {
  const char* dir = std::getenv("VELOTRA_TEST_DATA");
  return std::string(dir && *dir ? dir : VELOTRA_DEFAULT_TEST_DATA) + "/" + name;
}

CNUC* Library() {
  static CNUC* nuc = [] {
    CNUC* n = nullptr;
    JNUCAddNUC(&n);
    if (JNUCLoadXML(n, VELOTRA_PROJECT_ROOT "/velotra/resources/nukeLib.xml") != 0) JNUCDelNUC(&n);
    return n;
  }();
  return nuc;
}

// A document with the spectrum, its calibrations and the library in place.
void* Prepared() {
  void* h = nullptr;
  gxAddHarlin(&h);
  gxDETSetDetectorType(h, 15, true);
  if (gxSPCImportSPE(h, QString::fromStdString(DataFile("1110C NAA cave pottery.Spe"))) != 0) {
    gxDelHarlin(&h);
    return nullptr;
  }
  // The file's shape calibration as FWHM points.
  for (int ch = 1000; ch <= 15000; ch += 2000)
    gxCALFwhmAddPoint(h, ch, 0, 4.714864 + 1.056482e-3 * ch - 2.50616e-8 * ch * ch, 0, 1);
  gxCALFwhmCalDo(h);
  gxCALEffSetCoeff(h, 0.528, -0.9, 0, 0, 0, 0.05, 0, 0, 0, 0);
  gxCALEffSetCovMatrix(h, NRmatrix<double>(5, 5, 0.0));
  gxchain::UseWholeLibrary(h, Library());
  gxNIDsetNIDsettings(h, GX_NID_METHOD_MATRIX, GX_NID_WINDOW_FWHM, 1.0, 50, GX_NID_SEARCH_LIBRARY, GX_NID_CORR_YIELD);
  return h;
}

// Runs the chain; false when a step fails.
bool Chain(void* h, StepTimes* t) {
  gxchain::SearchSettings s;
  s.first = 50;
  s.last = 16330;
  auto t0 = Clock::now();
  if (gxchain::SearchAndRegions(h, s) != 0) return false;
  auto t1 = Clock::now();
  if (gxchain::FitAll(h, 0) != 0) return false;
  auto t2 = Clock::now();
  if (gxNIDdoSearch(h) != 0) return false;
  auto t3 = Clock::now();
  if (gxDOCQuantify(h) != 0) return false;
  auto t4 = Clock::now();
  auto sec = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
  t->search += sec(t0, t1);
  t->fit += sec(t1, t2);
  t->identify += sec(t2, t3);
  t->quantify += sec(t3, t4);
  return true;
}

void Report(benchmark::State& state, const StepTimes& t) {
  const double n = static_cast<double>(state.iterations());
  state.counters["search_ms"] = 1e3 * t.search / n;
  state.counters["fit_ms"] = 1e3 * t.fit / n;
  state.counters["nid_ms"] = 1e3 * t.identify / n;
  state.counters["quant_ms"] = 1e3 * t.quantify / n;
}

void BM_ChainFirstRunInFreshProcess(benchmark::State& state) {
  if (!Library()) return state.SkipWithError("the built-in library does not load");
  StepTimes sum;
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) return state.SkipWithError("no pipe");
    const pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      StepTimes t;
      void* h = Prepared();
      const bool ok = h && Chain(h, &t);
      if (!ok) t.search = -1;
      const ssize_t written = write(fds[1], &t, sizeof t);
      _exit(written == static_cast<ssize_t>(sizeof t) ? 0 : 1);
    }
    close(fds[1]);
    StepTimes t;
    const bool read_ok = read(fds[0], &t, sizeof t) == static_cast<ssize_t>(sizeof t);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!read_ok || t.search < 0) return state.SkipWithError("the chain failed (is the spectrum there?)");
    state.SetIterationTime(t.total());
    sum.search += t.search;
    sum.fit += t.fit;
    sum.identify += t.identify;
    sum.quantify += t.quantify;
  }
  Report(state, sum);
}

void BM_ChainWarm(benchmark::State& state) {
  if (!Library()) return state.SkipWithError("the built-in library does not load");
  void* h = Prepared();
  if (!h) return state.SkipWithError("the spectrum does not import");
  StepTimes sum;
  for (auto _ : state) {
    state.PauseTiming();
    gxROIDeleteAll(h);
    gxPEAKRemoveAll(h);
    state.ResumeTiming();
    if (!Chain(h, &sum)) return state.SkipWithError("the chain failed");
  }
  Report(state, sum);
  gxDelHarlin(&h);
}

}  // namespace

BENCHMARK(BM_ChainFirstRunInFreshProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ChainWarm)->Unit(benchmark::kMillisecond);
