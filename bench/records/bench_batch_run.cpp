// A laboratory's batch: 1,000 spectra (copies of the demo spectrum and of
// the real spectra of the test data folder) analysed by the batch dialog in
// one process with the demo procedure and its report template, each file
// opened in a hidden view, analysed, and written as a document and an HTML
// report, as the main window does it (goal: under 30 s). The copies are made
// and the output folder emptied before the clock starts.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include "../velotra/VelotraBenchMain.h"
#include "BatchAnalysisDialog.h"
#include "BatchItems.h"
#include "Prompts.h"
#include "VelotraResources.h"
#include "VelotraTestData.h"
#include "support_batch.h"

namespace {

constexpr int kFiles = 1000;

template <typename W>
W* widget(QObject* d, const char* name) {
  return d->findChild<W*>(QLatin1String(name));
}

// The demo spectrum and every real spectrum, copied round-robin into a
// folder of kFiles files.
QStringList copies(const QString& folder) {
  QStringList sources{batchtest::demoSpectrum()};
  const QString data = velotra_test::spectraDir();
  if (!data.isEmpty())
    for (const QFileInfo& f : QDir(data).entryInfoList(QDir::Files, QDir::Name))
      if (f.suffix().compare(QLatin1String("md"), Qt::CaseInsensitive) != 0 &&
          f.suffix().compare(QLatin1String("xsd"), Qt::CaseInsensitive) != 0)
        sources << f.absoluteFilePath();
  QStringList files;
  for (int i = 0; i < kFiles; ++i) {
    const QFileInfo source(sources[i % sources.size()]);
    const QString copy =
        QStringLiteral("%1/%2_%3.%4")
            .arg(folder)
            .arg(i, 4, 10, QLatin1Char('0'))
            .arg(source.completeBaseName().replace(QLatin1Char(' '), QLatin1Char('_')))
            .arg(source.suffix());
    if (!QFile::copy(source.absoluteFilePath(), copy)) return {};
    files << copy;
  }
  return files;
}

void BM_BatchOf1000Spectra(benchmark::State& state) {
  initVelotraResources();
  QTemporaryDir dir;
  const QString in = dir.filePath(QStringLiteral("in")), out = dir.filePath(QStringLiteral("out"));
  QDir().mkpath(in);
  const QStringList files = copies(in);
  if (files.size() != kFiles) return state.SkipWithError("the spectra could not be copied");
  batchtest::nuclearLibrary();
  int analysed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    BatchAnalysisDialog d;
    widget<QRadioButton>(&d, "radioButtonProcFile")->setChecked(true);
    widget<QLineEdit>(&d, "lineEditProcFile")->setText(batchtest::bundledProcedure());
    widget<QGroupBox>(&d, "groupBoxReport")->setChecked(true);
    widget<QLineEdit>(&d, "lineEditReportFile")->setText(batchtest::bundledReportTemplate());
    widget<QLineEdit>(&d, "lineEditOutputPath")->setText(out);
    QObject::connect(
        &d, &BatchAnalysisDialog::runBatchAtMW, &d,
        [&d](QString file, stBatchSettings s, stBatchOutcome* outcome) {
          *outcome = runBatchFileInView(file, s, batchtest::reportTemplate(),
                                        batchtest::nuclearLibrary(), &d);
        },
        Qt::DirectConnection);
    ScopedPrompts prompts;
    prompts.scripted.push({QMessageBox::NoButton, QString(), files});
    QTest::mouseClick(widget<QPushButton>(&d, "pushButtonAddFiles"), Qt::LeftButton);
    state.ResumeTiming();
    QTest::mouseClick(widget<QPushButton>(&d, "pushButtonExecute"), Qt::LeftButton);
    state.PauseTiming();
    analysed = widget<QTextEdit>(&d, "textEditRunInfo")
                   ->toPlainText()
                   .count(QStringLiteral("successfully analyzed"));
    state.ResumeTiming();
  }
  state.counters["analysed"] = analysed;
  state.counters["documents"] = QDir(out).entryList({QStringLiteral("*.gxml")}, QDir::Files).size();
  state.counters["reports"] = QDir(out).entryList({QStringLiteral("*.html")}, QDir::Files).size();
}

}  // namespace

BENCHMARK(BM_BatchOf1000Spectra)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) { return runVelotraBenchmarks(argc, argv); }
