// Imports as a user meets them: every file read into a new document of a
// new process, with the allocator as it comes (no mallopt, no MALLOC_*), so
// that the import pays for every page its memory takes from the system.
// Each iteration starts this program twice more, alternately: once to read
// the file into a new document, once to read the same file into a new
// buffer and pass over its bytes (the floor). Each child times only its own
// step; the document is made before the clock starts, as the program has it
// before it opens a file. The counters are the medians of both and their
// ratio (goal: at most 3 for every format).
//
// The real spectra are read from $VELOTRA_TEST_DATA, else from the data
// folder beside the project; text, CSV, ZXML and a 4096-channel CHN file
// are generated, and the portal file of several detectors is the tests' own.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CGammaDoc.h"
#include "ImportBenchFiles.h"
#include "SpectrumFiles.h"
#include "VelotraTestSupport.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Result {
  int code = -1;
  double seconds = 0;
  long faults = 0;
};

long minorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

int importInto(CGammaDoc& d, const std::string& kind, const QString& path) {
  if (kind == "spe") return d.hdImportSPE(path);
  if (kind == "txt" || kind == "csv") return d.hdImportTXT(path);
  if (kind == "chn") return d.hdImportCHN(path.toLocal8Bit().constData());
  if (kind == "cnf") return d.hdImportCNF(path);
  if (kind == "n42") return d.hdImportN42(path);
  if (kind == "zxml") return d.hdImportZXML(path);
  return -1;
}

// The floor: the whole file into a new buffer, then one pass over its bytes
// (the digit runs as numbers for text, 32-bit words for binary files).
uint64_t bytePass(const std::string& path, bool binary) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return 0;
  std::string b(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t have = 0;
  while (have < b.size()) {
    const ssize_t n = ::read(fd, &b[have], b.size() - have);
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  uint64_t sum = 0;
  if (binary) {
    for (std::size_t i = 0; i + 4 <= have; i += 4) {
      uint32_t w;
      std::memcpy(&w, b.data() + i, 4);
      sum += w;
    }
    return sum;
  }
  uint64_t v = 0;
  for (std::size_t i = 0; i < have; ++i) {
    const char c = b[i];
    if (c >= '0' && c <= '9') {
      v = v * 10 + static_cast<uint64_t>(c - '0');
    } else {
      sum += v;
      v = 0;
    }
  }
  return sum + v;
}

// In the child: one step, its result on standard output.
int child(const std::string& step, const std::string& kind, const std::string& path) {
  Result r;
  if (step == "import") {
    CGammaDoc doc;
    const QString file = QString::fromStdString(path);
    const long f0 = minorFaults();
    const auto t0 = Clock::now();
    r.code = importInto(doc, kind, file);
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    r.faults = minorFaults() - f0;
  } else {
    const bool binary = kind == "chn" || kind == "cnf";
    const long f0 = minorFaults();
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(bytePass(path, binary));
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    r.faults = minorFaults() - f0;
    r.code = 0;
  }
  std::printf("%d %.9f %ld\n", r.code, r.seconds, r.faults);
  return 0;
}

std::string self() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

Result runChild(const std::string& step, const std::string& kind, const std::string& path) {
  Result r;
  int fds[2];
  if (::pipe(fds) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const std::string exe = self();
  std::string a0 = exe, a1 = "--child", a2 = step, a3 = kind, a4 = path;
  char* argv[] = {&a0[0], &a1[0], &a2[0], &a3[0], &a4[0], nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  if (spawned != 0) return r;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (std::sscanf(out.c_str(), "%d %lf %ld", &r.code, &r.seconds, &r.faults) != 3) r.code = -1;
  return r;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void freshImport(benchmark::State& state, const std::string& kind, const std::string& path) {
  std::vector<double> imports, floors, faults;
  for (auto _ : state) {
    const Result floor = runChild("floor", kind, path);
    const Result import = runChild("import", kind, path);
    if (import.code != 0 || floor.code != 0) {
      state.SkipWithError("the file does not import");
      return;
    }
    state.SetIterationTime(import.seconds);
    imports.push_back(import.seconds);
    floors.push_back(floor.seconds);
    faults.push_back(static_cast<double>(import.faults));
  }
  const double i = median(imports), f = median(floors);
  state.counters["import_us"] = 1e6 * i;
  state.counters["floor_us"] = 1e6 * f;
  state.counters["ratio"] = f > 0 ? i / f : 0;
  state.counters["faults"] = median(faults);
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
      if (kind == "spe" || kind == "chn" || kind == "cnf" || kind == "n42")
        list.emplace_back(kind, info.absoluteFilePath().toStdString());
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--child") == 0) return child(argv[2], argv[3], argv[4]);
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
