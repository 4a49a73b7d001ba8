// One timed step in a fresh process, run by the fresh-import benchmark in
// two children: its own program (Harlin linked in statically) and the
// import child, which loads libHarlin.so and the program's libraries as
// bin/velotra does. Either way the document is made through the gx API as
// the program makes it, and its construction is timed apart from the
// import: it is the first document of the process.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "gx.h"

namespace freshimport {

inline long minorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

inline int importInto(void* doc, const std::string& kind, const QString& path) {
  if (kind == "spe") return gxSPCImportSPE(doc, path);
  if (kind == "txt" || kind == "csv") return gxSPCImportTXT(doc, path);
  if (kind == "chn") return gxSPCImportCHN(doc, path.toLocal8Bit().constData());
  if (kind == "cnf") return gxSPCImportCNF(doc, path);
  if (kind == "n42") return gxSPCImportN42(doc, path);
  if (kind == "zxml") return gxSPCImportZXML(doc, path);
  return -1;
}

// The floor: the whole file into a new buffer, then one pass over its bytes
// (the digit runs as numbers for text, 32-bit words for binary files).
inline uint64_t bytePass(const std::string& path, bool binary) {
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

// Kept so that the byte pass is not optimised away.
inline volatile uint64_t floorSum = 0;

// "import": the first document, then the file into it; "floor": the byte
// pass; "document": the first document alone; "again": the file into a
// first document untimed, then "import" (the import once the process has
// met its code and data: what the fresh process adds is the difference).
// Prints the result code, the document's seconds and page faults, then the
// step's.
inline int runStep(std::string step, const std::string& kind, const std::string& path) {
  using Clock = std::chrono::steady_clock;
  int code = 0;
  double docSeconds = 0, stepSeconds = 0;
  long docFaults = 0, stepFaults = 0;
  void* doc = nullptr;
  if (step == "again") {
    void* first = nullptr;
    code = gxAddHarlin(&first);
    if (code == 0) code = importInto(first, kind, QString::fromStdString(path));
    step = "import";
  }
  if (code == 0 && (step == "import" || step == "document")) {
    const long f0 = minorFaults();
    const auto t0 = Clock::now();
    code = gxAddHarlin(&doc);
    docSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    docFaults = minorFaults() - f0;
  }
  if (code == 0 && step == "import") {
    const QString file = QString::fromStdString(path);
    const long f0 = minorFaults();
    const auto t0 = Clock::now();
    code = importInto(doc, kind, file);
    stepSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    stepFaults = minorFaults() - f0;
  } else if (step == "floor") {
    const bool binary = kind == "chn" || kind == "cnf";
    const long f0 = minorFaults();
    const auto t0 = Clock::now();
    floorSum = bytePass(path, binary);
    stepSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    stepFaults = minorFaults() - f0;
  }
  std::printf("%d %.9f %ld %.9f %ld\n", code, docSeconds, docFaults, stepSeconds, stepFaults);
  std::fflush(stdout);
  // The process ends here: the document's release is no part of any step.
  _exit(0);
}

}  // namespace freshimport
