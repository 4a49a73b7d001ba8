// What a user of the nuclide library dialog waits for, on the built-in
// library and a document with 500 radiation lines: opening the dialog, its
// tables filled (goal < 150 ms), and one click in the check column of the
// library table, written back into the document (goal < 30 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "JNUC.h"
#include "NuclideLibraryDialog.h"
#include "cNukeLib.h"
#include "gx.h"

namespace {

struct Fixture {
  QTemporaryDir dir;
  cNukeLib library;
  void* doc = nullptr;
  Fixture() {
    const QString copy = dir.filePath(QStringLiteral("nukeLib.xml"));
    QFile::copy(QStringLiteral(VELOTRA_SOURCE "/velotra/resources/nukeLib.xml"), copy);
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    library.openNukeLib(copy);
    gxAddHarlin(&doc);
    gxNUKsetMainNukeLib(doc, library.getNukeLibHandler());
    // 500 lines of the library, Cs-137's 662 keV line (key 54) left out for
    // the click.
    int lines = 0;
    for (int key = 1; key < 5000 && lines < 500; ++key) {
      if (key == 54) continue;
      gxNUKAddNucLibRadiationRadKey(doc, key);
      gxNUKGetNucLines(doc, &lines);
    }
  }
  ~Fixture() {
    gxDelHarlin(&doc);
    CNUC* h = static_cast<CNUC*>(library.getNukeLibHandler());
    JNUCDelNUC(&h);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_OpenWith500Lines(benchmark::State& state) {
  Fixture& f = fixture();
  int lines = 0;
  gxNUKGetNucLines(f.doc, &lines);
  for (auto _ : state) {
    auto* d = new dialogNukeLib(f.doc, &f.library);
    d->updateDocumentLinesTable();
    benchmark::DoNotOptimize(d);
    state.PauseTiming();
    delete d;
    state.ResumeTiming();
  }
  state.counters["lines"] = lines;
}
BENCHMARK(BM_OpenWith500Lines)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CheckClickWith500Lines(benchmark::State& state) {
  Fixture& f = fixture();
  dialogNukeLib d(f.doc, &f.library);
  d.updateDocumentLinesTable();
  d.selectElement(55);
  QTreeWidget* tree = d.findChild<QTreeWidget*>(QStringLiteral("treeWidgetIsotopes"));
  QTreeWidgetItem* top = tree->topLevelItem(0);
  for (int i = 0; i < top->childCount(); ++i)
    if (top->child(i)->text(0) == QLatin1String("Cs-137"))
      d.showDecayRadiations(top->child(i)->child(0), 0);
  QTableWidget* t = d.findChild<QTableWidget*>(QStringLiteral("tableWidgetLibRadiations"));
  int row = -1;
  for (int r = 0; r < t->rowCount(); ++r)
    if (t->item(r, 0)->data(Qt::UserRole).toInt() == 54) row = r;
  // Each pass is one click: the line goes in, the next pass it goes out.
  for (auto _ : state) {
    QTableWidgetItem* check = t->item(row, 0);
    check->setCheckState(check->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    d.libraryCellClicked(row, 0);
  }
  int lines = 0;
  gxNUKGetNucLines(f.doc, &lines);
  state.counters["lines"] = lines;
}
BENCHMARK(BM_CheckClickWith500Lines)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
