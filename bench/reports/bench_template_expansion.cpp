// The expansion of a user-defined template of 10,000 report tags, one line
// each and all on one line, into a report page as a run builds it (no pane).
// The sections are fixed fragments, so what is measured is the expansion.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStringList>

#include "ReportAssembly.h"
#include "ReportTemplate.h"

namespace {

QApplication* app() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication a(argc, argv);
  return &a;
}

// A section of the length of a short real one.
class FixedSections : public reports::ReportSections {
 public:
  FixedSections() : ReportSections([]() { return reports::ReportContext(); }) {}
  QString reportDetector() const override {
    return QStringLiteral(
        "<h3>Detector</h3><table class=TableParams><tr><td>Name</td><td>HPGe "
        "40%</td></tr></table>\n");
  }
  QDateTime now() const override { return QDateTime(QDate(2024, 5, 14), QTime(9, 30)); }
};

void expand(benchmark::State& state, const QStringList& lines) {
  app();
  ReportTemplate settings;
  FixedSections sections;
  reports::ReportAssembly assembly(nullptr, &settings, &sections);
  for (auto _ : state) {
    assembly.buildTemplateReport(lines);
    benchmark::DoNotOptimize(assembly.reportBody());
  }
  state.counters["report_chars"] = static_cast<double>(assembly.reportBody().size());
}

QStringList tags() {
  QStringList list;
  for (int i = 0; i < 10000; ++i) list << QStringLiteral("_TABDETECTOR");
  return list;
}

}  // namespace

static void BM_TemplateTagsOnePerLine(benchmark::State& state) { expand(state, tags()); }
BENCHMARK(BM_TemplateTagsOnePerLine)->Unit(benchmark::kMillisecond);

static void BM_TemplateTagsOnOneLine(benchmark::State& state) {
  expand(state, {tags().join(QLatin1Char(' '))});
}
BENCHMARK(BM_TemplateTagsOnOneLine)->Unit(benchmark::kMillisecond);
