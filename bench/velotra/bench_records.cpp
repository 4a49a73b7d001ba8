// The log-book viewer on 10,000 entries (loaded, then a user filter and a
// date range applied) and the summing tool on ten 32768-channel documents.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "FileKinds.h"
#include "LogBookReviewDialog.h"
#include "MySortFilterProxyModel.h"
#include "Prompts.h"
#include "ToolSumSpectra.h"
#include "cNukeLib.h"
#include "gx.h"
#include "support_logbook.h"

namespace {

// Makes the one QApplication on the first call and returns it afterwards. argc, argv and the name
// are static because QApplication keeps references to them for its whole life. The environment
// must be set before the constructor runs, since the platform plugin is chosen there; home is
// built before app and so is removed after it.
QApplication& application() {
  static int argc = 1;
  static char name[] = "bench_records";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QTemporaryDir home;
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
  static QApplication app(argc, argv);
  return app;
}

// One folder shared by both benchmarks, made on first use and removed when the program exits.
QTemporaryDir& scratch() {
  static QTemporaryDir dir;
  return dir;
}

void BM_LogBookOpenAndFilter(benchmark::State& state) {
  application();
  const QString path = scratch().filePath(QStringLiteral("bench.glog"));
  logbooktest::writeLogBook(path, 10000, QDate(2024, 1, 1));
  int shown = 0;
  // Nothing pauses the clock, so a pass covers building, showing, loading, filtering and
  // destroying the dialog.
  for (auto _ : state) {
    LogBookReviewDialog d;
    d.resize(1600, 900);
    d.show();
    if (!d.loadLogBook(path)) state.SkipWithError("the log book did not load");
    auto* users = d.findChild<QComboBox*>(QStringLiteral("comboBoxFilterUsername"));
    users->setCurrentIndex(users->findText(QStringLiteral("user3")));
    d.findChild<QDateTimeEdit*>(QStringLiteral("dateTimeEditFilterDateTime1"))
        ->setDateTime(QDateTime(QDate(2024, 6, 1), QTime(0, 0)));
    d.findChild<QDateTimeEdit*>(QStringLiteral("dateTimeEditFilterDateTime2"))
        ->setDateTime(QDateTime(QDate(2025, 6, 1), QTime(23, 59, 59)));
    // Overwritten on each pass; the counter reports the rows left after the last one.
    shown = d.proxyModel()->rowCount();
  }
  state.counters["entries"] = 10001;
  state.counters["shown"] = shown;
}
BENCHMARK(BM_LogBookOpenAndFilter)->Unit(benchmark::kMillisecond);

// The library may call this function several times while it settles the iteration count, so the
// inputs are written again under the same names each time, outside the timed loop.
void BM_SumSpectra(benchmark::State& state) {
  application();
  static cNukeLib library;
  library.openNukeLib(QStringLiteral(VELOTRA_SOURCE "/velotra/resources/nukeLib.xml"));
  QStringList files;
  std::vector<uint32_t> counts(32768);
  // Eleven documents are written for ten inputs: the last becomes the template.
  for (int f = 0; f < 11; ++f) {
    void* doc = createEmptyDocument();
    gxSPCImportSPE(doc, QStringLiteral(VELOTRA_SOURCE "/velotra/resources/demo/demo.spe"));
    // Gives each file its own sawtooth of 0 to 4999: for f = 1, channel 0 holds 13 and channel 714
    // holds (4998 + 13) % 5000 = 11.
    for (size_t k = 0; k < counts.size(); ++k) counts[k] = uint32_t((k * 7 + f * 13) % 5000);
    gxSPCSetSpectrum(doc, counts.data(), int(counts.size()));
    const QString path = scratch().filePath(QStringLiteral("s%1.gxml").arg(f));
    if (gxWriteGXML(doc, path, GxmlMask(0xFFFFFFFF)) != 0)
      state.SkipWithError("cannot write the inputs");
    gxDelHarlin(&doc);
    files << path;
  }
  // takeLast also removes s10.gxml from the list, leaving s0 to s9 to be summed.
  const QString templateFile = files.takeLast();
  ScopedPrompts prompts;
  for (auto _ : state) {
    ToolSumSpectra tool(nullptr, library.getNukeLibHandler());
    // The answer is queued before the click that asks for the files, one for each pass.
    prompts.scripted.push({QMessageBox::NoButton, QString(), files});
    tool.findChild<QPushButton*>(QStringLiteral("pushButtonAddFiles"))->click();
    tool.findChild<QLineEdit*>(QStringLiteral("lineEditTemplateFilename"))->setText(templateFile);
    tool.findChild<QLineEdit*>(QStringLiteral("lineEditOutputFilename"))
        ->setText(scratch().filePath("sum.gxml"));
    tool.findChild<QPushButton*>(QStringLiteral("pushButtonExecute"))->click();
  }
  // Reads the last sum back after timing; a failed read skips the channel query and leaves written
  // at 0.
  void* sum = createEmptyDocument();
  int written = 0;
  if (gxReadGXML(sum, scratch().filePath("sum.gxml"), GxmlMask(0xFFFFFFFF)) != 0 ||
      gxSPCGetNoChannels(sum, &written) != 0)
    state.SkipWithError("no sum written");
  gxDelHarlin(&sum);
  state.counters["writtenChannels"] = written;
  state.counters["files"] = files.size();
  state.counters["channels"] = 32768;
}
BENCHMARK(BM_SumSpectra)->Unit(benchmark::kMillisecond);

}  // namespace
