// The result docks refreshed from a document of 1000 fitted, identified and
// quantified peaks in 1000 ROIs, every column shown; and one edit of the
// model dock while a backup library of 3000 lines is named.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QTableView>
#include <QTemporaryDir>

#include "JNUC.h"
#include "ModelDockWidget.h"
#include "VelotraSettings.h"
#include "frmPeakDataDockWidget.h"
#include "frmRoiDataDockWidget.h"
#include "gx.h"
#include "support_documents.h"

namespace {

// Times whole refreshes of the peak and ROI docks over one shared document, and single spin box
// changes in a model dock with a document of its own. Each benchmark calls application() first, as
// widgets need it. The two refresh benchmarks then fetch the shared document and switch their
// columns on through allColumns before making the dock, so that the settings are stored by the
// time it reads them.
QApplication& application() {
  static int argc = 1;
  static char name[] = "bench_docks";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

// The document is built on the first call and shared afterwards. It is held by a pointer that is
// not deleted, so no destructor runs for it among the statics at exit.
TestDocument& thousandPeaks() {
  static TestDocument* d = [] {
    auto* doc = new TestDocument;
    std::vector<TestDocument::Line> lines;
    for (int i = 0; i < 1000; ++i) lines.push_back({41.0 + 4.0 * i, 2000.0});
    doc->setSpectrum(lines);
    doc->setEfficiency(0.02);
    doc->addLibraryLine(fixtureLibrary().cs662);
    for (int i = 0; i < 1000; ++i) {
      const double c = 41.0 + 4.0 * i;
      // ROI i spans channels 40 + 4i to 42 + 4i around its peak at 41 + 4i: the first is 40 to 42,
      // the next 44 to 46, so neighbours do not overlap. The fit and the identification are given
      // the same c as the peak and must stay equal to it.
      doc->addPeak(doc->addRoi(40 + 4 * i, 42 + 4 * i), c);
      doc->addFit(c, 2000.0, 50.0);
      doc->identify(c, fixtureLibrary().cs662, QStringLiteral("Cs-137"));
    }
    // Quantified after the loop, when all peaks have their fits and nuclides.
    gxDOCQuantify(doc->h);
    gxNIDsetIsdone(doc->h, true);
    return doc;
  }();
  return *d;
}

void allColumns(const QString& group, const QStringList& keys) {
  VelotraSettings s;
  for (const QString& k : keys) s.setValue(group + QLatin1Char('/') + k, true);
}

void BM_PeakDockRefresh1000(benchmark::State& state) {
  application();
  TestDocument& d = thousandPeaks();
  allColumns(QStringLiteral("preferences/dataDockWidget/peakDataView"),
             {"useRoiLabel", "usePeakLimits", "usePeakPos", "useRoiTotalBackground", "std", "kev"});
  frmPeakDataDockWidget dock;
  for (auto _ : state) dock.updateFromDocument(QStringLiteral("bench"), d.h);
  // Read after the loop, the row and column counts show how large a table the time stands for.
  state.counters["columns"] = dock.table()->model()->columnCount();
  state.counters["rows"] = dock.table()->model()->rowCount();
}
BENCHMARK(BM_PeakDockRefresh1000)->Unit(benchmark::kMillisecond);

void BM_RoiDockRefresh1000(benchmark::State& state) {
  application();
  TestDocument& d = thousandPeaks();
  allColumns(QStringLiteral("preferences/dataDockWidget/roiDataView"),
             {"useRoiLiveTime", "useRoiRealTime", "useRoiBoundaries", "useRoiGaussRatio", "useRoiCentroid",
              "useRoiMaxIntensity", "useRoiChnWithMaxIntensity", "useRoiIntegral", "useRoiNetArea",
              "useRoiTotalBackground", "useRoiFwhm", "useRoiFwhmInPercent", "useRoiFw10m", "useRoiFw10mInPercent",
              "std", "kev"});
  frmRoiDataDockWidget dock;
  for (auto _ : state) dock.updateFromDocument(QStringLiteral("bench"), d.h, false);
  state.counters["columns"] = dock.table()->model()->columnCount();
  state.counters["rows"] = dock.table()->model()->rowCount();
}
BENCHMARK(BM_RoiDockRefresh1000)->Unit(benchmark::kMillisecond);

void BM_ModelDockEdit(benchmark::State& state) {
  application();
  // A radiation library of 3000 lines: 100 nuclides of 30 lines each.
  CNUC* nuc = nullptr;
  JNUCAddNUC(&nuc);
  void* source = nullptr;
  gxAddHarlin(&source);
  gxNUKsetMainNukeLib(source, nuc);
  for (int n = 0; n < 100; ++n) {
    // z runs from 10 to 99 and then starts again, and n / 90 raises a by one for the second round:
    // n = 0 gives 10 and 30, n = 90 gives 10 and 31, so no pair occurs twice.
    const int z = 10 + n % 90, a = 2 * z + 10 + n / 90;
    char symbol[3] = {char('A' + n / 26), char('a' + n % 26), 0};
    JNUCAddElement(nuc, z, symbol, "Element", nullptr);
    JNUCAddNuclide(nuc, z, a, 0, 0, 0, 0, 0, nullptr);
    JNUCAddDecayMode(nuc, z, a, 1, 0, 100, 0, 0, 1e8, 1e4, "1 Y 1", "", nullptr);
    for (int l = 0; l < 30; ++l) {
      int key = 0;
      // The energies rise in steps of 10 without repeating, from 50 for the first line to 50 + 10
      // * 2999 = 30040 for the last. The key filled in here is what puts the line into the
      // source's own list, which is then written as the backup library.
      JNUCAddRadiation(nuc, z, a, 1, 0, 1, 50.0 + 10.0 * (30 * n + l), 0.01, 1.0, 0.1, 0, 0, l == 0, &key);
      gxNUKAddNucLibRadiationRadKey(source, key);
    }
  }
  // The directory is removed with this object, so it is kept alive until after the loop, while the
  // document refers to the file by its path.
  QTemporaryDir scratch;
  const QString library = scratch.filePath(QStringLiteral("backup.grad"));
  gxWriteGXML(source, library, GXML_WRITE_RADLINES);
  int lines = 0;
  gxNUKGetNucLines(source, &lines);

  TestDocument d;
  gxNUKsetMainNukeLib(d.h, nuc);
  gxNIDsetNIDbackupLib(d.h, library);
  gxNIDsetNIDsettings(d.h, 0, 0, 1.0, 0.0, GX_NID_SEARCH_LIBRARY | GX_NID_SEARCH_BACKUPLIB, 0);
  ModelDockWidget dock;
  dock.setUserRights(~0u, ~0u, 0x3Fu);
  dock.updateFromDocument(d.h, QStringLiteral("bench"), false);
  // Looked up by object name, so renaming the spin box in the dock makes this null.
  auto* sensitivity = dock.findChild<QDoubleSpinBox*>(QStringLiteral("doubleSpinBoxPeakSrchSensitivity"));
  double value = 3.0;
  for (auto _ : state) {
    // The value differs in every pass, because a spin box signals only a real change. It climbs by
    // 0.1 from 3.0 until it exceeds 9 and then returns to 3.0.
    value = value > 9 ? 3.0 : value + 0.1;
    sensitivity->setValue(value);
  }
  state.counters["libraryLines"] = lines;
  gxDelHarlin(&source);
  JNUCDelNUC(&nuc);
}
BENCHMARK(BM_ModelDockEdit)->Unit(benchmark::kMillisecond);

}  // namespace
