// Imports of the real spectra beside the project and exports of a full
// 32768-channel spectrum. Run from the project root.
#include <benchmark/benchmark.h>

#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <vector>

#include "CGammaDoc.h"

namespace {

const QString kDir = QStringLiteral("../shared/data/spectra/");

template <class F>
void importFile(benchmark::State& state, const char* name, F import) {
  const QString path = kDir + QString::fromLatin1(name);
  CGammaDoc doc;
  if (import(doc, path) != 0) {
    state.SkipWithError("the file does not import");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(import(doc, path));
}

int spe(CGammaDoc& d, const QString& p) { return d.hdImportSPE(p); }
int chn(CGammaDoc& d, const QString& p) { return d.hdImportCHN(p.toLocal8Bit().constData()); }
int cnf(CGammaDoc& d, const QString& p) { return d.hdImportCNF(p); }
int n42(CGammaDoc& d, const QString& p) { return d.hdImportN42(p); }

void BM_ImportSpeHpge16k(benchmark::State& s) { importFile(s, "1110C NAA cave pottery.Spe", spe); }
void BM_ImportSpeCsI(benchmark::State& s) { importFile(s, "SGM102432.spe", spe); }
void BM_ImportSpeNaI(benchmark::State& s) { importFile(s, "nai_detector.spe", spe); }
void BM_ImportSpeDigibase(benchmark::State& s) { importFile(s, "digibase_5min_30_1.spe", spe); }
void BM_ImportChnHpge16k(benchmark::State& s) { importFile(s, "1110C NAA cave pottery.CHN", chn); }
void BM_ImportCnf(benchmark::State& s) { importFile(s, "2025-11-11_17-43-19-121196.cnf", cnf); }
void BM_ImportN42(benchmark::State& s) { importFile(s, "Mn56_DetX_Shielded.n42", n42); }

template <bool Spe>
void exportFull(benchmark::State& state) {
  QTemporaryDir dir;
  CGammaDoc doc;
  std::vector<uint32_t> counts(32768);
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

BENCHMARK(BM_ImportSpeHpge16k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportSpeCsI)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportSpeNaI)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportSpeDigibase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportChnHpge16k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCnf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportN42)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportSpe32k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportTxt32k)->Unit(benchmark::kMillisecond);
