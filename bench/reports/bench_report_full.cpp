// The full report ("_TABALL", the plot image included) of a fitted,
// identified and quantified document with 200 peaks, as the view builds
// it into its pane; the plot image alone; and the report exported as a PDF
// on upright and on landscape pages, as the export prints it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>

#include "CGrapher.h"
#include "PageSections.h"
#include "ReportAssembly.h"
#include "ReportBenchDocument.h"
#include "ReportPrinting.h"
#include "ReportTemplate.h"

namespace {

// Every benchmark here calls app() first and then makes a Fixture, whose constructor feeds the
// document's spectrum to the grapher and picks the report type. The sections hold a callback that
// builds a ReportContext from that fixture, and ReportAssembly joins sections and settings into
// the report, with or without a pane. The callback captures the fixture by reference, so the
// fixture is declared before the sections and outlives them. Setup stays outside the timed loops.
struct Fixture {
  Fixture() {
    std::vector<uint32_t> counts;
    gxSPCGetSpectrum(d.h, &counts);
    // Channel i goes in at x = i with one count added, so a channel of 0 counts is passed as 1 and
    // one of 99 as 100.
    for (size_t i = 0; i < counts.size(); ++i) plot.addCurveData(double(i), double(counts[i]) + 1.0, 0, 0);
    settings.setReportType(2);
  }
  reports::ReportContext context() {
    reports::ReportContext c;
    c.document = d.h;
    c.k = 2.0;
    c.documentPath = QStringLiteral("/data/bench.gxml");
    c.grapher = &plot;
    return c;
  }
  // The members are built in this order before the constructor body runs, so d.h can be read and
  // plot filled there; d is destroyed last, after the grapher that was filled from it.
  ReportBenchDocument d;
  CGrapher plot;
  ReportTemplate settings;
};

// The platform is set before the QApplication is constructed, because Qt chooses its platform
// plugin there. argc and argv are static since QApplication keeps referring to them for its whole
// life.
QApplication* app() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication a(argc, argv);
  return &a;
}

}  // namespace

static void BM_ReportFull(benchmark::State& state) {
  app();
  Fixture f;
  reports::ReportSections sections([&f]() { return f.context(); });
  QTextEdit pane;
  reports::ReportAssembly a(&pane, &f.settings, &sections);
  for (auto _ : state) {
    a.buildTemplateReport();
    benchmark::DoNotOptimize(a.reportBody());
  }
  state.counters["chars"] = static_cast<double>(a.reportBody().size());
}
BENCHMARK(BM_ReportFull)->Unit(benchmark::kMillisecond);

// The page text alone, without the pane's layout of it.
static void BM_ReportFullText(benchmark::State& state) {
  app();
  Fixture f;
  reports::ReportSections sections([&f]() { return f.context(); });
  reports::ReportAssembly a(nullptr, &f.settings, &sections);
  for (auto _ : state) {
    a.buildTemplateReport();
    benchmark::DoNotOptimize(a.reportBody());
  }
}
BENCHMARK(BM_ReportFullText)->Unit(benchmark::kMillisecond);

static void BM_ReportPlotImage(benchmark::State& state) {
  app();
  Fixture f;
  const reports::ReportContext c = f.context();
  // The context is made once above, so only the drawing of the plot is timed.
  for (auto _ : state) benchmark::DoNotOptimize(reports::reportSpectrumPlot(c, true));
}
BENCHMARK(BM_ReportPlotImage)->Unit(benchmark::kMillisecond);

static void BM_ReportPdf(benchmark::State& state) {
  app();
  Fixture f;
  reports::ReportSections sections([&f]() { return f.context(); });
  reports::ReportAssembly a(nullptr, &f.settings, &sections);
  a.buildTemplateReport();
  QTextDocument page;
  // The report is built and parsed into the text document once, ahead of the loop, which leaves
  // only writePdf in the measurement.
  page.setHtml(reports::pageForPrinting(a.reportHtml(false)));
  QTemporaryDir scratch;
  const QString pdf = scratch.filePath(QStringLiteral("report.pdf"));
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageOrientation(state.range(0) ? QPageLayout::Landscape : QPageLayout::Portrait);
  for (auto _ : state) {
    QString error;
    if (!reports::writePdf(pdf, page, &printer, &error)) state.SkipWithError(qPrintable(error));
  }
}
BENCHMARK(BM_ReportPdf)->ArgName("landscape")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
