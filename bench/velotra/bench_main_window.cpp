// The main window with a large document: a 32768-channel spectrum opened
// into a view and drawn at 1600x900 (goal < 150 ms), and the refresh of the
// docks that follows every analysis step (goal < 30 ms).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <cmath>

#include "MainWindow.h"
#include "VelotraBenchMain.h"
#include "TovrinSplitWidget.h"
#include "gx.h"

namespace {

// An SPE file of 32768 channels: a falling continuum with a few peaks.
QString largeSpectrum(const QString& folder) {
  const QString path = folder + QStringLiteral("/large.spe");
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) return QString();
  QTextStream out(&f);
  out << "$SPEC_ID:\nBench 32k\n$MEAS_TIM:\n3600 3600\n$SPEC_CAL:\n0.1 0.1 0\n$DATA:\n0 32767\n";
  for (int ch = 0; ch < 32768; ++ch) {
    double y = 2000.0 * std::exp(-ch / 6000.0) + 5;
    for (int centre : {3000, 6617, 11732, 13325, 14608})
      y += 5000.0 * std::exp(-0.5 * std::pow((ch - centre) / 6.0, 2));
    out << qRound(y) << (ch % 8 == 7 ? "\n" : " ");
  }
  return path;
}

// The window at 1600x900, shown.
bool shownAt1600(MainWindow& w) {
  w.resize(1600, 900);
  w.show();
  return QTest::qWaitForWindowExposed(&w);
}

void BM_OpenAndDraw32k(benchmark::State& state) {
  QTemporaryDir folder;
  const QString file = largeSpectrum(folder.path());
  MainWindow w(false);
  if (!shownAt1600(w)) state.SkipWithError("no window");
  for (auto _ : state) {
    if (w.openFile(file) != 0) state.SkipWithError("not opened");
    TovrinSplitWidget* view = w.currentView();
    benchmark::DoNotOptimize(w.grab());
    state.PauseTiming();
    if (view) delete view->parentWidget();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}

// The docks follow the active document: after an analysis step the view's
// one notice rebuilds the peak, ROI and model docks (all three shown).
void BM_DockRefresh(benchmark::State& state) {
  QTemporaryDir folder;
  const QString file = largeSpectrum(folder.path());
  MainWindow w(false);
  if (!shownAt1600(w) || w.openFile(file) != 0) state.SkipWithError("not opened");
  TovrinSplitWidget* view = w.currentView();
  if (!view || !view->fullAnalysis(false, false)) state.SkipWithError("not analysed");
  for (const char* name : {"peakDataAct", "roiDataAct"})
    if (QAction* a = w.findChild<QAction*>(QLatin1String(name))) a->trigger();
  if (QAction* a = w.findChild<QAction*>(QStringLiteral("showModelAct"))) a->trigger();
  QApplication::processEvents();
  int rois = 0;
  gxROIGetNoOfRois(view->gxHandle, &rois);
  for (auto _ : state) {
    view->documentState()->notify(velotra::DocumentChange::RoisPeaks |
                                  velotra::DocumentChange::Analysis);
    QApplication::processEvents();
  }
  state.counters["rois"] = rois;
}

}  // namespace

BENCHMARK(BM_OpenAndDraw32k)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DockRefresh)->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char** argv) { return runVelotraBenchmarks(argc, argv); }
