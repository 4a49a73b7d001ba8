// Writing and reading a whole 32768-channel document with its fitted
// spectrum, 100 ROIs and 150 fitted peaks; the ROI section alone, whose read
// rebuilds every ROI; the narrow read the files browser makes of many
// files; and the demo document as the program ships it, written and read
// back whole (goal < 8 ms).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "CGammaDoc.h"

namespace {

constexpr int kChannels = 32768;
constexpr int kPeaks = 150;
constexpr int kRois = 100;

// The spectrum goes in first, and the ROIs, peaks and fitted curves are then laid over it. All
// values are computed here, so no fit has to run to fill the document.
std::unique_ptr<CGammaDoc> makeDocument() {
  auto d = std::make_unique<CGammaDoc>();
  std::vector<uint32_t> counts(kChannels);
  for (int i = 0; i < kChannels; ++i)
    counts[static_cast<std::size_t>(i)] = static_cast<uint32_t>(500.0 * std::exp(-i / 8000.0) + 10 +
                                                               3000.0 * (i % 200 == 100));
  d->hdSetDocSpectrum(counts.data(), kChannels);
  d->hdSetElapsedTimes(3600.0, 3610.0);
  d->hdSetDocEnCalibCoeff(0.1, 0.01, 0.5, 1e-4, 1e-8, 1e-10);
  // Integer division gives (32768 - 200) / 100 = 325 channels from one ROI to the next. The last
  // ROI, r = 99, then runs from 32275 to 32335 and still lies inside the spectrum.
  const int span = (kChannels - 200) / kRois;
  for (int r = 0; r < kRois; ++r) {
    void* h = nullptr;
    const int left = 100 + r * span, right = left + 60;
    d->hdRoiAdd(left, right, 2, 0, 1, false, &h, nullptr);
    // The first 50 ROIs take two peaks and the other 50 take one, which makes 100 + 50 = 150. The
    // peaks sit 20.25 and 40.25 channels above the left edge, inside the 60-channel ROI.
    const int peaks = r < kPeaks - kRois ? 2 : 1;
    for (int k = 0; k < peaks; ++k) {
      const double pos = left + 20.0 * (k + 1) + 0.25;
      d->hdPeakAdd({pos, 0.05}, peakInRoiKeep, h);
      stFitResults f;
      f.centroid = {pos, 0.05};
      f.energy = {pos * 0.5, 0.02};
      f.area = {5000.0, 80.0};
      f.fwhm = {3.0, 0.05};
      // Each peak carries a curve of 21 points around its truncated centroid. The first peak of r
      // = 0 is at 120.25, so its curve spans channels 110 to 130.
      for (int x = -10; x <= 10; ++x) {
        f.curveChannels.push_back(static_cast<int>(pos) + x);
        f.curveValues.push_back(3000.0 * std::exp(-0.2 * x * x));
      }
      d->hdPeakAddFitResults(pos, f);
    }
  }
  std::vector<double> fit(kChannels), cont(kChannels);
  for (int i = 0; i < kChannels; ++i) {
    cont[static_cast<std::size_t>(i)] = 500.0 * std::exp(-i / 8000.0) + 10.25;
    fit[static_cast<std::size_t>(i)] = cont[static_cast<std::size_t>(i)] + 2990.5 * (i % 200 == 100);
  }
  d->hdDocAddFitSpct(fit);
  d->hdDocAddFitCont(cont);
  d->hdDocSetFitIsDone(true);
  return d;
}

// The order of the members matters: the path needs the directory, and the constructor writes the
// document once all three exist. Destruction runs backwards, so the directory goes last.
struct Fixture {
  QTemporaryDir dir;
  std::unique_ptr<CGammaDoc> doc = makeDocument();
  QString file = dir.filePath(QStringLiteral("bench.gxml"));
  Fixture() { doc->hdWriteGXML(file, GXML_DOCUMENT, false); }
};

// The fixture is built on the first call and then shared. The benchmarks call it before their
// timed loops, so its cost stays out of the figures. Those that write use other file names, which
// leaves bench.gxml unchanged for the readers.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_WriteWholeDocument(benchmark::State& state) {
  Fixture& f = fixture();
  const QString out = f.dir.filePath(QStringLiteral("out.gxml"));
  for (auto _ : state) benchmark::DoNotOptimize(f.doc->hdWriteGXML(out, GXML_DOCUMENT, false));
}
BENCHMARK(BM_WriteWholeDocument)->Unit(benchmark::kMillisecond);

// Everything of a whole write but the ROIs, whose measured values come from
// the ROI library.
void BM_WriteWholeDocumentButRois(benchmark::State& state) {
  Fixture& f = fixture();
  const QString out = f.dir.filePath(QStringLiteral("norois.gxml"));
  for (auto _ : state) benchmark::DoNotOptimize(f.doc->hdWriteGXML(out, GXML_DOCUMENT & ~GXML_ROIS, false));
}
BENCHMARK(BM_WriteWholeDocumentButRois)->Unit(benchmark::kMillisecond);

void BM_ReadWholeDocument(benchmark::State& state) {
  Fixture& f = fixture();
  CGammaDoc d;
  // One document takes all the reads, so after the first pass each read goes into a document that
  // is already filled.
  for (auto _ : state) benchmark::DoNotOptimize(d.hdReadGXML(f.file, GXML_DOCUMENT, false, false));
}
BENCHMARK(BM_ReadWholeDocument)->Unit(benchmark::kMillisecond);

void BM_WriteAndReadWholeDocument(benchmark::State& state) {
  Fixture& f = fixture();
  const QString out = f.dir.filePath(QStringLiteral("both.gxml"));
  CGammaDoc d;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.doc->hdWriteGXML(out, GXML_DOCUMENT, false));
    benchmark::DoNotOptimize(d.hdReadGXML(out, GXML_DOCUMENT, false, false));
  }
}
BENCHMARK(BM_WriteAndReadWholeDocument)->Unit(benchmark::kMillisecond);

// Everything of a whole read but the ROIs, whose cost is hdRoiAdd's.
void BM_ReadWholeDocumentButRois(benchmark::State& state) {
  Fixture& f = fixture();
  CGammaDoc d;
  for (auto _ : state) benchmark::DoNotOptimize(d.hdReadGXML(f.file, GXML_DOCUMENT & ~GXML_ROIS, false, false));
}
BENCHMARK(BM_ReadWholeDocumentButRois)->Unit(benchmark::kMillisecond);

// What the 100 ROIs cost of a whole read: each is rebuilt by hdRoiAdd.
void BM_ReadRoisOnly(benchmark::State& state) {
  Fixture& f = fixture();
  CGammaDoc d;
  // The timed mask selects only the ROIs, so the spectrum they belong to is read once beforehand,
  // outside the timing.
  d.hdReadGXML(f.file, GXML_SPECTRUM, false, false);
  for (auto _ : state) benchmark::DoNotOptimize(d.hdReadGXML(f.file, GXML_ROIS, false, false));
}
BENCHMARK(BM_ReadRoisOnly)->Unit(benchmark::kMillisecond);

void BM_ReadNarrowMask(benchmark::State& state) {
  Fixture& f = fixture();
  CGammaDoc d;
  for (auto _ : state) benchmark::DoNotOptimize(d.hdReadGXML(f.file, GXML_DATETIME | GXML_MEASUREMENT | GXML_EXPSETUP, false, false));
}
BENCHMARK(BM_ReadNarrowMask)->Unit(benchmark::kMillisecond);

void BM_WriteAndReadDemoDocument(benchmark::State& state) {
  // The library may call this function several times while it settles the iteration count. Being
  // static, the demo document is read only once, and a failed read is remembered and skips every
  // call.
  static CGammaDoc demo;
  static const int read =
      demo.hdReadGXML(QStringLiteral(VELOTRA_PROJECT_ROOT "/velotra/resources/demo/demo.gxml"),
                      GXML_DOCUMENT, false, false);
  if (read != 0) return state.SkipWithError("the demo document does not read");
  QTemporaryDir dir;
  const QString out = dir.filePath(QStringLiteral("demo.gxml"));
  CGammaDoc d;
  for (auto _ : state) {
    benchmark::DoNotOptimize(demo.hdWriteGXML(out, GXML_DOCUMENT, false));
    benchmark::DoNotOptimize(d.hdReadGXML(out, GXML_DOCUMENT, false, false));
  }
}
BENCHMARK(BM_WriteAndReadDemoDocument)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
