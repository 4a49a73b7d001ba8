// What a user of the efficiency calibration dialog waits for, on a source
// of 40 points: a point taken out or back in, refitted and redrawn (goal
// < 30 ms), and "Look for best" with one curve and with two (goal < 200 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <cmath>

#include "CGrapher.h"
#include "EfficiencyCalibrationDialog.h"
#include "EfficiencyCalibrationPlotWidget.h"
#include "Prompts.h"
#include "UserRights.h"
#include "VelotraFileIo.h"
#include "gx.h"

namespace {

// Times refits in an efficiency calibration dialog, drawn into an offscreen image. A Fixture per
// benchmark run writes a synthetic source table to a temporary directory, loads it into a dialog
// on a new document and takes both down again. The benchmarks then work the dialog's own widgets,
// found by object name, so the timed path is the one a user's click takes. Counters read after the
// loop describe the state left by the last pass.
QApplication& app() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication a(argc, argv);
  UserSession::instance().applyUsersSupport(false);
  return a;
}

// 40 points from 40 to 2800 keV on an HPGe-like curve, 2 % apart from it.
QString table(const QTemporaryDir& dir) {
  QByteArray text;
  for (int i = 0; i < 40; ++i) {
    // The energies are spaced evenly in the logarithm: each is 70^(1/39), about 1.115 times, the
    // one before, which takes 40 to 40 * 70 = 2800.
    const double e = 40.0 * std::pow(70.0, i / 39.0), l = std::log(e);
    // The logarithm of the efficiency is a cubic in ln(e); the sine scatters the points around it
    // the same way in every run.
    const double eff = std::exp(-8.76 + 2.4 * l - 0.25 * l * l + 0.005 * l * l * l) *
                       (1 + 0.02 * std::sin(3.0 * i));
    text += QByteArray::number(e, 'g', 10) + " 0 " + QByteArray::number(eff, 'g', 10) + ' ' +
            QByteArray::number(0.02 * eff, 'g', 10) + '\n';
  }
  const QString path = dir.filePath(QStringLiteral("forty.txt"));
  std::string error;
  velotra::replaceFile(path.toStdString(), text.constData(), static_cast<size_t>(text.size()),
                       &error);
  return path;
}

struct Fixture {
  QTemporaryDir dir;
  ScopedPrompts prompts;
  void* h = nullptr;
  EfficiencyCalibrationDialog* d = nullptr;
  Fixture() {
    app();
    gxAddHarlin(&h);
    d = new EfficiencyCalibrationDialog(h, nullptr);
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    d->setDocument(h);
    d->loadSourceFile(table(dir));
    d->findChild<QTabWidget*>(QStringLiteral("tabWidgetFiles"))->setCurrentIndex(1);
  }
  // The dialog goes before the document it was given, while the prompts and the directory, being
  // members, outlive both.
  ~Fixture() {
    delete d;
    gxDelHarlin(&h);
  }
  // findChild returns null for an unknown name or another widget type, and callers use the result
  // directly, so the names must match the dialog's object names exactly.
  template <class T>
  T* child(const char* name) const {
    return d->findChild<T*>(QLatin1String(name));
  }
};

void draw(EfficiencyCalibrationDialog* d) {
  QImage image(800, 500, QImage::Format_ARGB32);
  QPainter p(&image);
  d->plotWidget()->grapher()->draw(&p, image.width(), image.height());
}

void BM_CheckBoxRefitAndRedraw(benchmark::State& state) {
  Fixture f;
  f.child<QSpinBox>("spinBoxNumParameters")->setValue(5);
  QTableWidgetItem* row = f.d->table()->item(17, EfficiencyCalibrationDialog::ColInclude);
  bool in = true;
  for (auto _ : state) {
    in = !in;
    // The state flips on every pass, as setting the same one again would change nothing and leave
    // no refit to time.
    row->setCheckState(in ? Qt::Checked : Qt::Unchecked);
    draw(f.d);
  }
  state.counters["valid"] = f.d->isCurveValid();
}
BENCHMARK(BM_CheckBoxRefitAndRedraw)->Unit(benchmark::kMillisecond);

void BM_LookForBest(benchmark::State& state) {
  Fixture f;
  const bool dual = state.range(0) == 1;
  if (dual) {
    f.child<QComboBox>("comboBoxFitCurveModel")->setCurrentIndex(1);
    QComboBox* crossover = f.child<QComboBox>("comboBoxCrossoverPoint");
    // Integer division picks an entry a third of the way down, away from both ends: 40 entries
    // would give index 13.
    crossover->setCurrentIndex(crossover->count() / 3);
  }
  QPushButton* best = f.child<QPushButton>("pushbuttonRunCalib");
  for (auto _ : state) {
    // click() runs directly connected slots before it returns, and does nothing on a disabled
    // button.
    best->click();
    draw(f.d);
  }
  state.counters["parameters"] = f.child<QSpinBox>("spinBoxNumParameters")->value();
  state.counters["valid"] = f.d->isCurveValid();
}
BENCHMARK(BM_LookForBest)->Arg(0)->Arg(1)->ArgName("dual")->Unit(benchmark::kMillisecond);

}  // namespace
