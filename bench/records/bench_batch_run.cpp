// A laboratory's batch: 1,000 spectra analysed by the batch dialog in one
// process, each file opened in a hidden view, analysed, and written as a
// document and an HTML report, as the main window does it. The copies are
// made and the output folder emptied before the clock starts.
// - BM_BatchOf1000Spectra: copies of the demo spectrum and of every real
//   spectrum of the test data folder, with the demo procedure and its
//   report template (goal: under 30 s).
// - BM_BatchOf1000GermaniumSpectra: copies of the germanium spectra of the
//   test data folder (the 16k pottery spectrum in its SPE and CHN files, the
//   CNF file, the Mn-56 N42 file) with the bundled germanium procedure and
//   its report, which has the spectrum's picture (goal: under 15 s).
// - BM_BatchOf3000GermaniumSpectra: the same batch of 3,000 files, for what
//   its memory does over a long run.
// - BM_BatchOf40GermaniumSpectra: the same batch of 40 files, small enough
//   for callgrind to count what each file costs.
// The batches count the process's peak resident memory while they run
// (peak_rss_MB; goal over 1,000 files: at most 1.2 x a single silent run's,
// or the files waiting for their outputs bounded by memory), the most heap
// in use after a file (heap_MB_most), and what the run's log holds at its
// end (log_MB). Over 3,000 files, from the resident memory and the heap in
// use after each file, how they grow from the files around the 1,000th to
// those around the last (creep_MB_per_1000, heap_creep_MB_per_1000; goal:
// none beyond the log's own lines).
// - BM_GermaniumSpectrumAndPicture: one of those spectra at a time, the
//   whole batch work for it and, apart, its report's picture drawn again of
//   the analysed document (goal: the picture at most half of the spectrum).
// Without the test data folder the germanium benchmarks are skipped.
#include <benchmark/benchmark.h>

#include <malloc.h>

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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../velotra/VelotraBenchMain.h"
#include "BatchAnalysisDialog.h"
#include "BatchItems.h"
#include "Prompts.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "VelotraResources.h"
#include "VelotraTestData.h"
#include "support_batch.h"

namespace {

constexpr int kFiles = 1000;

template <typename W>
W* widget(QObject* d, const char* name) {
  return d->findChild<W*>(QLatin1String(name));
}

// The demo spectrum and every real spectrum.
QStringList allSpectra() {
  QStringList sources{batchtest::demoSpectrum()};
  const QString data = velotra_test::spectraDir();
  if (!data.isEmpty())
    for (const QFileInfo& f : QDir(data).entryInfoList(QDir::Files, QDir::Name))
      if (f.suffix().compare(QLatin1String("md"), Qt::CaseInsensitive) != 0 &&
          f.suffix().compare(QLatin1String("xsd"), Qt::CaseInsensitive) != 0)
        sources << f.absoluteFilePath();
  return sources;
}

// The germanium spectra of the test data folder; none without it.
QStringList germaniumSpectra() {
  const QString data = velotra_test::spectraDir();
  if (data.isEmpty()) return {};
  QStringList files;
  for (const char* name : {"1110C NAA cave pottery.Spe", "1110C NAA cave pottery.CHN",
                           "2025-11-11_17-43-19-121196.cnf", "Mn56_DetX_Shielded.n42"})
    files << QDir(data).absoluteFilePath(QLatin1String(name));
  return files;
}

QString germaniumProcedure() {
  return batchtest::projectFile(QStringLiteral("velotra/resources/procedures/hpge.gpro"));
}
QString germaniumReport() {
  return batchtest::projectFile(QStringLiteral("velotra/resources/procedures/report.grep"));
}

// The process's resident memory now, in MB.
double residentMB() {
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  const bool read = std::fscanf(f, "%ld %ld", &pages, &resident) == 2;
  std::fclose(f);
  return read ? double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1 << 20) : 0;
}

// The heap's memory in use now, in MB, whatever the allocator keeps besides.
double heapInUseMB() {
  const struct mallinfo2 m = mallinfo2();
  return double(m.uordblks + m.hblkhd) / (1 << 20);
}

// The process's peak resident memory since the last resetPeakResident(), in MB.
double peakResidentMB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, 6, "VmHWM:") == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The median, and the least, of the values after the files [from, to).
double medianOf(const std::vector<double>& v, std::size_t from, std::size_t to) {
  if (to > v.size() || from >= to) return 0;
  std::vector<double> part(v.begin() + long(from), v.begin() + long(to));
  std::nth_element(part.begin(), part.begin() + long(part.size() / 2), part.end());
  return part[part.size() / 2];
}
double leastOf(const std::vector<double>& v, std::size_t from, std::size_t to) {
  if (to > v.size() || from >= to) return 0;
  return *std::min_element(v.begin() + long(from), v.begin() + long(to));
}

// The sources copied round-robin into a folder of count files.
QStringList copies(const QString& folder, const QStringList& sources, int count) {
  QStringList files;
  for (int i = 0; i < count; ++i) {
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

// The batch of count copies of the sources with a procedure and a report
// template.
void runBatch(benchmark::State& state, const QStringList& sources, const QString& procedure,
              const QString& report, int count = kFiles) {
  initVelotraResources();
  QTemporaryDir dir;
  const QString in = dir.filePath(QStringLiteral("in")), out = dir.filePath(QStringLiteral("out"));
  QDir().mkpath(in);
  const QStringList files = copies(in, sources, count);
  if (files.size() != count) return state.SkipWithError("the spectra could not be copied");
  batchtest::nuclearLibrary();
  int analysed = 0;
  double peak = 0;
  std::vector<double> resident, inUse;  // after each file
  resident.reserve(std::size_t(count));
  inUse.reserve(std::size_t(count));
  for (auto _ : state) {
    state.PauseTiming();
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    BatchAnalysisDialog d;
    widget<QRadioButton>(&d, "radioButtonProcFile")->setChecked(true);
    widget<QLineEdit>(&d, "lineEditProcFile")->setText(procedure);
    widget<QGroupBox>(&d, "groupBoxReport")->setChecked(true);
    widget<QLineEdit>(&d, "lineEditReportFile")->setText(report);
    widget<QLineEdit>(&d, "lineEditOutputPath")->setText(out);
    QObject::connect(
        &d, &BatchAnalysisDialog::runBatchAtMW, &d,
        [&d, &resident, &inUse](QString file, stBatchSettings s, stBatchOutcome* outcome) {
          *outcome = runBatchFileInView(file, s, batchtest::reportTemplate(),
                                        batchtest::nuclearLibrary(), &d);
          resident.push_back(residentMB());
          inUse.push_back(heapInUseMB());
        },
        Qt::DirectConnection);
    ScopedPrompts prompts;
    ScriptedPrompts::Answer pick;
    pick.texts = files;
    prompts.scripted.push(pick);
    QTest::mouseClick(widget<QPushButton>(&d, "pushButtonAddFiles"), Qt::LeftButton);
    resident.clear();
    inUse.clear();
    state.counters["rss_MB_before"] = residentMB();
    resetPeakResident();
    state.ResumeTiming();
    QTest::mouseClick(widget<QPushButton>(&d, "pushButtonExecute"), Qt::LeftButton);
    state.PauseTiming();
    peak = peakResidentMB();
    auto* log = widget<QTextEdit>(&d, "textEditRunInfo");
    analysed = log->toPlainText().count(QStringLiteral("successfully analyzed"));
    const double withLog = heapInUseMB();
    log->clear();
    state.counters["log_MB"] = withLog - heapInUseMB();
    state.ResumeTiming();
  }
  state.counters["analysed"] = analysed;
  state.counters["documents"] = QDir(out).entryList({QStringLiteral("*.gxml")}, QDir::Files).size();
  state.counters["reports"] = QDir(out).entryList({QStringLiteral("*.html")}, QDir::Files).size();
  state.counters["peak_rss_MB"] = peak;
  if (!inUse.empty()) state.counters["heap_MB_most"] = *std::max_element(inUse.begin(), inUse.end());
  // The files around the 1,000th against those around the last. The heap
  // after a file holds as many waiting files as there are then: the least
  // of a hundred files is where fewest waited.
  if (count >= 2000 && resident.size() == std::size_t(count)) {
    const std::size_t n = resident.size(), w = 100;
    const double files = double(n - 1000) / 1000.0;
    const double at1000 = medianOf(resident, 1000 - w, 1000), last = medianOf(resident, n - w, n);
    state.counters["rss_MB_at_1000"] = at1000;
    state.counters["rss_MB_at_last"] = last;
    state.counters["creep_MB_per_1000"] = (last - at1000) / files;
    state.counters["heap_creep_MB_per_1000"] =
        (leastOf(inUse, n - w, n) - leastOf(inUse, 1000 - w, 1000)) / files;
    // The log's lines come at the same pace from the first file on.
    state.counters["log_MB_per_1000"] = state.counters["log_MB"] * 1000.0 / double(n);
  }
}

void BM_BatchOf1000Spectra(benchmark::State& state) {
  runBatch(state, allSpectra(), batchtest::bundledProcedure(), batchtest::bundledReportTemplate());
}

void BM_BatchOf1000GermaniumSpectra(benchmark::State& state) {
  const QStringList sources = germaniumSpectra();
  if (sources.isEmpty()) return state.SkipWithError(velotra_test::missingSpectraMessage().c_str());
  runBatch(state, sources, germaniumProcedure(), germaniumReport());
}

void BM_BatchOf3000GermaniumSpectra(benchmark::State& state) {
  const QStringList sources = germaniumSpectra();
  if (sources.isEmpty()) return state.SkipWithError(velotra_test::missingSpectraMessage().c_str());
  runBatch(state, sources, germaniumProcedure(), germaniumReport(), 3 * kFiles);
}

void BM_BatchOf40GermaniumSpectra(benchmark::State& state) {
  const QStringList sources = germaniumSpectra();
  if (sources.isEmpty()) return state.SkipWithError(velotra_test::missingSpectraMessage().c_str());
  runBatch(state, sources, germaniumProcedure(), germaniumReport(), 40);
}

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Spectrum range(0) of the germanium ones: each iteration runs the batch's
// work for it (open, analyse, write the document and the report) and then
// draws its report's picture again of the analysed document, as the report
// does, in a view that has analysed it. The time is the batch work's; the
// counters give both medians and their ratio.
void BM_GermaniumSpectrumAndPicture(benchmark::State& state) {
  const QStringList sources = germaniumSpectra();
  if (sources.isEmpty()) return state.SkipWithError(velotra_test::missingSpectraMessage().c_str());
  initVelotraResources();
  const QString file = sources[int(state.range(0))];
  QTemporaryDir dir;
  stBatchSettings settings;
  settings.useFullTemplate = true;
  settings.templateFile = germaniumProcedure();
  settings.reportIncluded = true;
  settings.reportTemplateFile = germaniumReport();
  settings.outputFolder = dir.path();
  ScopedPrompts prompts;
  // A view that has run the batch's work, whose plot the picture is drawn of.
  auto* view =
      new TovrinSplitWidget(batchtest::reportTemplate(), batchtest::nuclearLibrary(), nullptr);
  view->hide();
  view->bBatchMode = true;
  stBatchSettings copy = settings;
  if (!view->openFile(file) || !view->runBatchItem(copy)) {
    delete view;
    return state.SkipWithError("the spectrum could not be analysed");
  }
  std::vector<double> spectrum, picture;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const stBatchOutcome o = runBatchFileInView(file, settings, batchtest::reportTemplate(),
                                                batchtest::nuclearLibrary(), nullptr);
    const auto analysed = std::chrono::steady_clock::now();
    if (!o.analysed) {
      state.SkipWithError("the batch work failed");
      break;
    }
    view->plot->showAnalysedDocument(view->gxHandle);
    const QString section = view->reportSection(QStringLiteral("_TABSPECPLOT:LOG"));
    const auto drawn = std::chrono::steady_clock::now();
    if (section.size() < 1000) {
      state.SkipWithError("no picture drawn");
      break;
    }
    spectrum.push_back(seconds(analysed - start));
    picture.push_back(seconds(drawn - analysed));
    state.SetIterationTime(seconds(analysed - start));
  }
  delete view;
  std::sort(spectrum.begin(), spectrum.end());
  std::sort(picture.begin(), picture.end());
  if (spectrum.empty()) return;
  const double s = spectrum[spectrum.size() / 2], p = picture[picture.size() / 2];
  state.counters["spectrum_ms"] = 1e3 * s;
  state.counters["picture_ms"] = 1e3 * p;
  state.counters["picture_share"] = p / s;
  state.SetLabel(QFileInfo(file).fileName().toStdString());
}

}  // namespace

BENCHMARK(BM_BatchOf1000Spectra)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BatchOf1000GermaniumSpectra)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BatchOf3000GermaniumSpectra)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BatchOf40GermaniumSpectra)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_GermaniumSpectrumAndPicture)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15)
    ->UseManualTime();

int main(int argc, char** argv) { return runVelotraBenchmarks(argc, argv); }
