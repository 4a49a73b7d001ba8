// What a user of the calibration dialog waits for: a cell edit that refits
// and redraws with 60 points (goal < 20 ms), and the fill from the ROIs of
// eight open documents, about 1000 points, sorted and shown (goal < 300 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTableWidget>
#include <cmath>
#include <vector>

#include "CGrapher.h"
#include "EnergyCalibrationDialog.h"
#include "EnergyCalibrationPlotWidget.h"
#include "UserRights.h"
#include "gx.h"

namespace {

// Times two jobs of an energy calibration dialog without a screen. Each benchmark calls app()
// first, because widgets need the one QApplication and its platform must be set before it is
// built; argc and argv are static since QApplication keeps using them. Synthetic documents are
// then made and their handles given to a dialog, and only the change and a redraw into an image
// are timed. The dialog is deleted before the documents whose handles it was given.
QApplication& app() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication a(argc, argv);
  UserSession::instance().applyUsersSupport(false);
  return a;
}

// A 16384-channel document, 0.25 keV per channel, with `peaks` single-peak
// ROIs of Gaussian lines.
void* document(int peaks) {
  void* h = nullptr;
  gxAddHarlin(&h);
  // 2.35482 turns a full width at half maximum into sigma: 3 channels give 1.27. With 125 peaks
  // the step is 16000 / 126, about 127 channels, so the ROIs of 10 channels either side stay apart
  // and the last line, near channel 15873, ends inside the spectrum. With 0 peaks only the flat 30
  // counts remain.
  const double sigma = 3.0 / 2.35482, step = 16000.0 / (peaks + 1);
  std::vector<uint32_t> counts(16384, 30);
  for (int p = 1; p <= peaks; ++p)
    for (int ch = static_cast<int>(p * step) - 12; ch <= static_cast<int>(p * step) + 12; ++ch)
      counts[static_cast<size_t>(ch)] += static_cast<uint32_t>(
          std::lround(4000.0 * std::exp(-0.5 * std::pow((ch - p * step) / sigma, 2))));
  gxSPCSetSpectrum(h, counts.data(), 16384);
  gxSPCSetMinMaxChannels(h, 0, 16383);
  gxCALEnSetCoeff(h, 0.5, 0, 0.25, 0, 0, 0);
  for (int p = 1; p <= peaks; ++p) {
    void* roi = nullptr;
    const int c = static_cast<int>(p * step);
    if (gxROIAdd(h, c - 10, c + 10, 3, 1, 1, false, &roi, nullptr) == 0)
      gxPEAKAdd(h, {p * step, 0.05}, peakAutoInRoi, roi);
  }
  return h;
}

void draw(EnergyCalibrationDialog* d) {
  EnergyCalibrationPlotWidget* plot = d->plotWidget();
  QImage image(800, 500, QImage::Format_ARGB32);
  QPainter p(&image);
  plot->grapher()->draw(&p, image.width(), image.height());
}

void BM_CellEditRefitAndRedraw(benchmark::State& state) {
  app();
  void* h = document(0);
  auto* d = new EnergyCalibrationDialog(h, nullptr);
  d->setAttribute(Qt::WA_DeleteOnClose, false);
  d->setDocument(h, QString(), 1);
  QTableWidget* t = d->table();
  for (int i = 0; i < 60; ++i) {
    const double ch = 200.0 + 260.0 * i;
    t->item(i, EnergyCalibrationDialog::ColChannel)->setText(QString::number(ch));
    t->item(i, EnergyCalibrationDialog::ColEnergy)->setText(QString::number(0.5 + 0.25 * ch + 0.01 * (i % 3)));
    t->item(i, EnergyCalibrationDialog::ColUse)->setCheckState(Qt::Checked);
  }
  int k = 0;
  for (auto _ : state) {
    // Row 30 is channel 200 + 260 * 30 = 8000. The energy runs through 2000.50 to 2000.56, so
    // every pass writes a new text; an item given the text it already has reports no change.
    t->item(30, EnergyCalibrationDialog::ColEnergy)->setText(QString::number(0.5 + 0.25 * 8000 + 0.01 * (++k % 7)));
    draw(d);
  }
  delete d;
  gxDelHarlin(&h);
}
BENCHMARK(BM_CellEditRefitAndRedraw)->Unit(benchmark::kMillisecond);

void BM_FillFromRoisOfEightDocuments(benchmark::State& state) {
  app();
  QList<QPair<void*, QString>> windows;
  for (int i = 0; i < 8; ++i) windows << qMakePair(document(125), QStringLiteral("doc%1.gxml").arg(i));
  auto* d = new EnergyCalibrationDialog(windows.first().first, nullptr);
  d->setAttribute(Qt::WA_DeleteOnClose, false);
  d->setDocument(windows.first().first, QString(), windows.size());
  for (auto _ : state) {
    d->setWindowsList(windows, true);
    draw(d);
  }
  // Shows that the fill took place: 8 documents with 125 peaks each offer at most 1000 points.
  state.counters["points"] = static_cast<double>(d->calibrationPoints().size());
  delete d;
  for (auto& w : windows) gxDelHarlin(&w.first);
}
BENCHMARK(BM_FillFromRoisOfEightDocuments)->Unit(benchmark::kMillisecond);

}  // namespace
