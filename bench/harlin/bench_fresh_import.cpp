// Imports as a user meets them: every file read into the first document of
// a new process, with the allocator as it comes (no mallopt, no MALLOC_*),
// so that the import pays for every page its memory takes from the system.
// Each child times one step (FreshImportStep.h): the document's
// construction, then the import into it, or a byte pass over the same file
// into a new buffer (the floor).
//
// The figures that count come from the import child, which is the program
// with another entry point: libHarlin.so and every library bin/velotra loads,
// started as far as the program has started when it makes its first
// document, in a home whose store the program's first start wrote. The
// import steps run in this program too, Harlin linked in statically and
// nothing started, as the "static_" counters (the figure of earlier rounds);
// BM_FirstDocument/bare is the first document of a process that did nothing
// before; "warm_import_us" is the import child's import made a second time,
// into a second document, so that the fresh process's share shows. Goals:
// the import at most 3 x its floor, the first document under 0.1 ms.
//
// The real spectra (SPE, CHN, CNF, N42, text and CSV) are read from
// $VELOTRA_TEST_DATA, else from the data folder beside the project; text,
// CSV (a table of 16,384 channels, energies and counts, and a short one of
// channels and counts), ZXML, a 4096-channel CHN and a 16,384-channel N42
// file are generated too, and the portal file of several detectors is the
// tests' own.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CGammaDoc.h"
#include "FreshImportStep.h"
#include "ImportBenchFiles.h"
#include "SpectrumFiles.h"
#include "VelotraTestSupport.h"

extern char** environ;

namespace {

struct Result {
  int code = -1;
  double docSeconds = 0, seconds = 0;
  long docFaults = 0, faults = 0;
};

std::string self() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Runs a program to its end; what it wrote on its standard output, or
// nothing when it could not start or failed. bindNow: the loader binds all
// of its calls as it starts.
bool runToEnd(std::vector<std::string> args, std::string* out, bool bindNow = false) {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  static char bind[] = "LD_BIND_NOW=1";
  if (bindNow) env.push_back(bind);
  env.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    out->append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  if (spawned != 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A step in the import child (program), or in this program's own child.
Result runChild(bool program, const std::string& step, const std::string& kind,
                const std::string& path) {
  Result r;
  std::string out;
  const std::vector<std::string> args =
      program ? std::vector<std::string>{VELOTRA_IMPORT_CHILD, step, kind, path}
              : std::vector<std::string>{self(), "--child", step, kind, path};
  // The byte pass pays for no call bound at its first use: where the
  // program's start made the same calls (open, read) before, it would cost
  // less than where they come first.
  if (!runToEnd(args, &out, step == "floor") ||
      std::sscanf(out.c_str(), "%d %lf %ld %lf %ld", &r.code, &r.docSeconds, &r.docFaults, &r.seconds,
                  &r.faults) != 5)
    r.code = -1;
  return r;
}

// The children's account: a home of its own, whose store the program's
// first start (a silent run of the demo) has written, as a user's is.
struct Home {
  QTemporaryDir dir;
  bool ready = false;

  Home() {
    const QByteArray home = dir.path().toLocal8Bit();
    ::setenv("HOME", home.constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").constData(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string demo = VELOTRA_PROJECT_ROOT "/velotra/resources/demo/";
    std::string out;
    ready = QDir(dir.path()).mkpath(QStringLiteral("first")) &&
            runToEnd({VELOTRA_PROGRAM, "--silence", "--input", demo + "demo.spe", "--procedure",
                      demo + "demo.gpro", "--sampleID", "Demo", "--sampleDate",
                      "2024-05-14T09:30:00", "--sampleWeight", "1", "--sampleVolume", "1", "--output",
                      home.toStdString() + "/first/"},
                     &out);
  }
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// step: "document" after the program's start, "bare" before anything else.
void firstDocument(benchmark::State& state, const std::string& step) {
  std::vector<double> seconds, faults;
  for (auto _ : state) {
    const Result r = runChild(true, step, "-", "-");
    if (r.code != 0) {
      state.SkipWithError("the child failed");
      return;
    }
    state.SetIterationTime(r.docSeconds);
    seconds.push_back(r.docSeconds);
    faults.push_back(static_cast<double>(r.docFaults));
  }
  state.counters["document_us"] = 1e6 * median(seconds);
  state.counters["faults"] = median(faults);
}

void freshImport(benchmark::State& state, const std::string& kind, const std::string& path) {
  std::vector<double> imports, floors, documents, withDocument, faults, staticImports, staticFloors,
      warmImports;
  for (auto _ : state) {
    const Result floor = runChild(true, "floor", kind, path);
    const Result import = runChild(true, "import", kind, path);
    const Result warm = runChild(true, "again", kind, path);
    const Result staticFloor = runChild(false, "floor", kind, path);
    const Result staticImport = runChild(false, "import", kind, path);
    if (import.code != 0 || floor.code != 0 || warm.code != 0 || staticImport.code != 0 ||
        staticFloor.code != 0) {
      state.SkipWithError("the file does not import");
      return;
    }
    state.SetIterationTime(import.seconds);
    imports.push_back(import.seconds);
    floors.push_back(floor.seconds);
    documents.push_back(import.docSeconds);
    withDocument.push_back(import.docSeconds + import.seconds);
    faults.push_back(static_cast<double>(import.faults));
    warmImports.push_back(warm.seconds);
    staticImports.push_back(staticImport.seconds);
    staticFloors.push_back(staticFloor.seconds);
  }
  const double i = median(imports), f = median(floors), w = median(withDocument);
  const double si = median(staticImports), sf = median(staticFloors);
  state.counters["import_us"] = 1e6 * i;
  state.counters["floor_us"] = 1e6 * f;
  state.counters["ratio"] = f > 0 ? i / f : 0;
  state.counters["document_us"] = 1e6 * median(documents);
  state.counters["with_document_ratio"] = f > 0 ? w / f : 0;
  state.counters["faults"] = median(faults);
  state.counters["static_ratio"] = sf > 0 ? si / sf : 0;
  // The same import in a process that has made one before: its own work,
  // without the first touches of its code and data.
  state.counters["warm_import_us"] = 1e6 * median(warmImports);
}

// ---- the files ----

struct Files {
  QTemporaryDir dir;
  std::vector<std::pair<std::string, std::string>> list;  // kind, path

  void add(const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size())
      list.emplace_back(QFileInfo(name).suffix().toLower().toStdString(),
                        f.fileName().toStdString());
  }

  Files() {
    const std::vector<uint32_t> c4 = importbench::spectrum(4096), c16 = importbench::spectrum(16384);
    harlin::SpectrumExportData e;
    e.counts = c16;
    e.liveTime = 3600;
    e.realTime = 3610;
    add(QStringLiteral("generated_16384.txt"), harlin::writeTxt(e));
    QByteArray csv = "Channel, Energy, Counts\n";
    for (std::size_t i = 0; i < c16.size(); ++i)
      csv += QByteArray::number(static_cast<qulonglong>(i)) + ", " +
             QByteArray::number(0.1 + 0.5 * i, 'f', 3) + ", " + QByteArray::number(c16[i]) + "\n";
    add(QStringLiteral("generated_16384.csv"), csv);
    // A short CSV of channels and counts, as analysers' programs export
    // them, without a heading.
    QByteArray pairs;
    for (std::size_t i = 0; i < c4.size() / 4; ++i)
      pairs += QByteArray::number(static_cast<qulonglong>(i)) + ',' + QByteArray::number(c4[i]) + '\n';
    add(QStringLiteral("generated_1024_pairs.csv"), pairs);
    add(QStringLiteral("generated_16384.n42"), importbench::n42Bytes(c16));
    add(QStringLiteral("generated_4096.chn"), importbench::chnBytes(c4));
    {
      CGammaDoc d;
      d.hdSetDocSpectrum(c16.data(), static_cast<int>(c16.size()));
      d.hdSetElapsedTimes(3600, 3610);
      const QString zxml = dir.filePath(QStringLiteral("generated_16384.zxml"));
      if (d.hdExportZXML(zxml) == 0) list.emplace_back("zxml", zxml.toStdString());
    }
    list.emplace_back("n42", VELOTRA_PROJECT_ROOT "/tests/harlin/data/portal_2006.n42");
    const QString data = velotra_test::spectraDir();
    if (data.isEmpty()) {
      std::fprintf(stderr, "%s: the real files are skipped\n",
                   velotra_test::missingSpectraMessage().c_str());
      return;
    }
    for (const QFileInfo& info : QDir(data).entryInfoList(QDir::Files, QDir::Name)) {
      const std::string kind = info.suffix().toLower().toStdString();
      if (kind == "spe" || kind == "chn" || kind == "cnf" || kind == "n42" || kind == "txt" ||
          kind == "csv")
        list.emplace_back(kind, info.absoluteFilePath().toStdString());
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
    return freshimport::runStep(argv[2], argv[3], argv[4]);
  Home home;
  if (!home.ready) {
    std::fprintf(stderr, "the program's first start failed\n");
    return 1;
  }
  for (const char* step : {"document", "bare"})
    benchmark::RegisterBenchmark((std::string("BM_FirstDocument/") + step).c_str(),
                                 [step](benchmark::State& s) { firstDocument(s, step); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(41);
  Files files;
  for (const auto& f : files.list) {
    const std::string kind = f.first, path = f.second;
    benchmark::RegisterBenchmark(
        ("BM_FreshImport/" + QFileInfo(QString::fromStdString(path)).fileName().toStdString())
            .c_str(),
        [kind, path](benchmark::State& s) { freshImport(s, kind, path); })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(15);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
