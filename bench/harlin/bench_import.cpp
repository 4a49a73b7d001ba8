// Spectrum imports: every real file in the test data folder, and generated
// SPE, text, CHN and N42 files of 1k to 32k channels, each beside a floor
// that reads the same file and passes over its bytes once (for N42 also a
// plain XML parse of it). Exports of a full 32768-channel spectrum.
#include <benchmark/benchmark.h>

#include "VelotraTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <rapidxml/rapidxml.hpp>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "CGammaDoc.h"
#include "SpectrumFiles.h"
#include "ImportBenchFiles.h"

namespace {

using Import = std::function<int(CGammaDoc&, const QString&)>;

int spe(CGammaDoc& d, const QString& p) { return d.hdImportSPE(p); }
int txt(CGammaDoc& d, const QString& p) { return d.hdImportTXT(p); }
// The temporary made by toLocal8Bit lives until the end of the whole expression, so the pointer
// stays valid for the length of the call.
int chn(CGammaDoc& d, const QString& p) { return d.hdImportCHN(p.toLocal8Bit().constData()); }
int cnf(CGammaDoc& d, const QString& p) { return d.hdImportCNF(p); }
int n42(CGammaDoc& d, const QString& p) { return d.hdImportN42(p); }
int zxml(CGammaDoc& d, const QString& p) { return d.hdImportZXML(p); }

// The whole file into a reused buffer, as plainly as the system allows.
void readInto(const std::string& path, std::string* buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  struct stat st {};
  // On failure the buffer comes back empty rather than still holding the bytes of an earlier pass.
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    buffer->clear();
    if (fd >= 0) ::close(fd);
    return;
  }
  buffer->resize(static_cast<std::size_t>(st.st_size));
  std::size_t have = 0;
  // One read may return fewer bytes than asked for, so the loop goes on from where the last one
  // stopped. It ends early on an error or at the end of the file, and the resize after it drops
  // the part that was not filled.
  while (have < buffer->size()) {
    const ssize_t n = ::read(fd, &(*buffer)[have], buffer->size() - have);
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  buffer->resize(have);
  ::close(fd);
}

// Text floor: every run of digits as a number, summed.
uint64_t sumDigitRuns(const std::string& b) {
  // The text "12 7" gives 12 when the space ends the first run and 7 from the addition in the
  // return, 19 in all. A decimal such as 3.14 counts as two runs, 3 and 14.
  uint64_t sum = 0, v = 0;
  bool in = false;
  for (const char c : b) {
    if (c >= '0' && c <= '9') {
      v = v * 10 + static_cast<uint64_t>(c - '0');
      in = true;
    } else if (in) {
      sum += v;
      v = 0;
      in = false;
    }
  }
  return sum + v;
}

// Binary floor: the file as 32-bit words, summed.
uint64_t sumWords(const std::string& b) {
  uint64_t sum = 0;
  // Up to three bytes at the end are left out: a 10-byte file gives the words at 0 and 4. Writing
  // the test as i + 4 keeps it right for an empty buffer, where size() - 4 would wrap round.
  for (std::size_t i = 0; i + 4 <= b.size(); i += 4) {
    uint32_t w;
    std::memcpy(&w, b.data() + i, 4);
    sum += w;
  }
  return sum;
}

// The first import is untimed. It sorts out a file the importer refuses, 0 being success, and it
// leaves the document filled, so that the timed passes all import over earlier content.
void runImport(benchmark::State& state, const QString& path, const Import& import) {
  CGammaDoc doc;
  if (import(doc, path) != 0) {
    state.SkipWithError("the file does not import");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(import(doc, path));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * QFileInfo(path).size());
}

void runTextFloor(benchmark::State& state, const std::string& path) {
  std::string buffer;
  for (auto _ : state) {
    readInto(path, &buffer);
    benchmark::DoNotOptimize(sumDigitRuns(buffer));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}

void runBinaryFloor(benchmark::State& state, const std::string& path) {
  std::string buffer;
  for (auto _ : state) {
    readInto(path, &buffer);
    benchmark::DoNotOptimize(sumWords(buffer));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}

// rapidxml parses in place and writes into the text, so the buffer must be read afresh before each
// parse, and that reading is part of the time. The string's own terminating zero marks the end of
// the text for the parser.
void runXmlParse(benchmark::State& state, const std::string& path) {
  std::string buffer;
  for (auto _ : state) {
    readInto(path, &buffer);
    rapidxml::xml_document<char> doc;
    doc.parse<0>(&buffer[0]);
    benchmark::DoNotOptimize(doc.first_node());
  }
}

// ---- generated files -------------------------------------------------------

struct Generated {
  QTemporaryDir dir;
  // The name is the channel count and the format, as in 4096.spe. The constructor writes under
  // these names and the registered benchmarks find the files by them.
  QString file(const char* format, int channels) const {
    return dir.filePath(QStringLiteral("%1.%2").arg(channels).arg(QLatin1String(format)));
  }
  Generated() {
    for (int n : {1024, 4096, 16384, 32768}) {
      harlin::SpectrumExportData e;
      e.counts = importbench::spectrum(n);
      e.liveTime = 3600;
      e.realTime = 3610;
      e.sampleId = QStringLiteral("bench");
      e.start = QDateTime(QDate(2024, 3, 15), QTime(9, 30, 5));
      e.energy[0] = 0.1;
      e.energy[1] = 0.5;
      // The two arrays are paired by index, so a new format has to take the same place in both,
      // and it needs a row in the table of registerAll to be timed.
      const QByteArray bytes[4] = {harlin::writeSpe(e), harlin::writeTxt(e), importbench::chnBytes(e.counts), importbench::n42Bytes(e.counts)};
      const char* formats[4] = {"spe", "txt", "chn", "n42"};
      for (int k = 0; k < 4; ++k) {
        QFile f(file(formats[k], n));
        if (f.open(QIODevice::WriteOnly)) f.write(bytes[k]);
      }
    }
  }
};

// The files are written at the first call, which comes from inside a running benchmark and not
// from registration. A run filtered to the real files therefore writes none of them.
Generated& generated() {
  static Generated g;
  return g;
}

// One import, its floor and (for N42) the XML parse per format and size.
bool registerAll() {
  struct Format {
    const char* suffix;
    Import import;
    bool binary;
  };
  const Format formats[] = {{"spe", spe, false}, {"txt", txt, false}, {"chn", chn, true}, {"n42", n42, false}};
  for (const Format& f : formats) {
    for (int n : {1024, 4096, 16384, 32768}) {
      const std::string tag = std::string(f.suffix) + "/" + std::to_string(n);
      // The lambdas run after registerAll has returned, so they hold copies of what they use.
      // Copying the suffix pointer is enough, because it points to a string literal.
      const Import import = f.import;
      const char* suffix = f.suffix;
      benchmark::RegisterBenchmark(("Generated/Import/" + tag).c_str(), [=](benchmark::State& s) {
        runImport(s, generated().file(suffix, n), import);
      })->Unit(benchmark::kMicrosecond);
      const bool binary = f.binary;
      benchmark::RegisterBenchmark(("Generated/Floor/" + tag).c_str(), [=](benchmark::State& s) {
        const std::string path = generated().file(suffix, n).toStdString();
        binary ? runBinaryFloor(s, path) : runTextFloor(s, path);
      })->Unit(benchmark::kMicrosecond);
      if (std::strcmp(suffix, "n42") == 0)
        benchmark::RegisterBenchmark(("Generated/XmlParse/" + tag).c_str(), [=](benchmark::State& s) {
          runXmlParse(s, generated().file(suffix, n).toStdString());
        })->Unit(benchmark::kMicrosecond);
    }
  }

  // Every real file the folder holds, by its suffix.
  const QString dir = velotra_test::spectraDir();
  // The generated benchmarks are already registered at this point and still run without the
  // folder.
  if (dir.isEmpty()) {
    std::fprintf(stderr, "%s: the real-file imports are skipped\n", velotra_test::missingSpectraMessage().c_str());
    return true;
  }
  for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::Files, QDir::Name)) {
    // Lower case lets a name such as RUN1.SPE match. Files with a suffix outside the list below
    // are passed over.
    const QString s = info.suffix().toLower();
    Import import;
    bool binary = false, xml = false;
    if (s == QLatin1String("spe")) import = spe;
    else if (s == QLatin1String("txt") || s == QLatin1String("csv")) import = txt;
    else if (s == QLatin1String("chn")) import = chn, binary = true;
    else if (s == QLatin1String("cnf")) import = cnf, binary = true;
    else if (s == QLatin1String("n42")) import = n42, xml = true;
    else if (s == QLatin1String("zxml")) import = zxml, xml = true;
    else continue;
    const QString path = info.absoluteFilePath();
    const std::string name = info.fileName().toStdString();
    benchmark::RegisterBenchmark(("Real/Import/" + name).c_str(), [=](benchmark::State& st) {
      runImport(st, path, import);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Real/Floor/" + name).c_str(), [=](benchmark::State& st) {
      binary ? runBinaryFloor(st, path.toStdString()) : runTextFloor(st, path.toStdString());
    })->Unit(benchmark::kMicrosecond);
    if (xml)
      benchmark::RegisterBenchmark(("Real/XmlParse/" + name).c_str(), [=](benchmark::State& st) {
        runXmlParse(st, path.toStdString());
      })->Unit(benchmark::kMicrosecond);
  }
  return true;
}

// Initialising this constant is what calls registerAll, before main starts, so the benchmarks
// exist when the library looks for them.
const bool g_registered = registerAll();

template <bool Spe>
void exportFull(benchmark::State& state) {
  QTemporaryDir dir;
  CGammaDoc doc;
  std::vector<uint32_t> counts(32768);
  // The multiplier scatters the counts below 1000000, so the exported numbers differ in length:
  // channel 0 holds 0 and channel 1 holds 2654435761 % 1000000 = 435761.
  for (size_t i = 0; i < counts.size(); ++i) counts[i] = static_cast<uint32_t>((i * 2654435761u) % 1000000u);
  doc.hdSetDocSpectrum(counts.data(), static_cast<int>(counts.size()));
  doc.hdSetMinMaxChannels(0, 32767);
  doc.hdSetElapsedTimes(1000.0, 1010.0);
  const QString path = dir.filePath(Spe ? QStringLiteral("x.spe") : QStringLiteral("x.txt"));
  for (auto _ : state) benchmark::DoNotOptimize(Spe ? doc.hdExportSPE(path) : doc.hdExportTXT(path));
}
void BM_ExportSpe32k(benchmark::State& s) { exportFull<true>(s); }
void BM_ExportTxt32k(benchmark::State& s) { exportFull<false>(s); }

}  // namespace

BENCHMARK(BM_ExportSpe32k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportTxt32k)->Unit(benchmark::kMillisecond);
