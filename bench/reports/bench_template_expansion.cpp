// A user-defined template of 10,000 report tags made into the page a run
// writes (goal: under 2 s and 200 MB). The tags are real sections of the
// analysed demo document: 10,000 activity tables, one per line and all on
// one line; and, to see the expansion alone, 10,000 fixed fragments. Then
// the largest template the report's bound admits (10,000 tags making
// nearly 64 Mi characters), and templates beyond it, which end at once.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStringList>
#include <functional>
#include <sys/resource.h>

#include "AnalysisChain.h"
#include "GxmlMask.h"
#include "JNUC.h"
#include "ReportAssembly.h"
#include "ReportTemplate.h"
#include "gx.h"

namespace {

QApplication* app() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication a(argc, argv);
  return &a;
}

// The demo document as the bundled procedure leaves it: calibrated,
// fitted, identified and quantified.
struct DemoDocument {
  DemoDocument() {
    JNUCAddNUC(&nuc);
    JNUCLoadXML(nuc, VELOTRA_SOURCE "/velotra/resources/nukeLib.xml");
    gxAddHarlin(&h);
    gxNUKsetMainNukeLib(h, nuc);
    ok = gxReadGXML(h, QStringLiteral(VELOTRA_SOURCE "/velotra/resources/demo/demo.gxml"),
                    GXML_DOCUMENT) == 0 &&
         !analyseOf(h).testFlag(AnalysisStep::Quantification);
  }
  ~DemoDocument() {
    gxDelHarlin(&h);
    JNUCDelNUC(&nuc);
  }
  CNUC* nuc = nullptr;
  void* h = nullptr;
  bool ok = false;
};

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

QStringList tags(const QString& tag, int count = 10000) {
  QStringList list;
  for (int i = 0; i < count; ++i) list << tag;
  return list;
}

// The process's peak resident size so far, in MB.
double peakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

void expand(benchmark::State& state, const reports::ReportSections& sections,
            const QStringList& lines, bool refused = false) {
  ReportTemplate settings;
  reports::ReportAssembly assembly(nullptr, &settings, &sections);
  qint64 bytes = 0;
  for (auto _ : state) {
    if (assembly.buildTemplateReport(lines) == refused) {
      state.SkipWithError(refused ? "the template was admitted" : "the template was refused");
      return;
    }
    const QByteArray page = assembly.exportedUtf8(true);
    bytes = page.size();
    benchmark::DoNotOptimize(page.constData());
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
  state.counters["peak_MB"] = peakMegabytes();
}

// lines from the sections of the analysed demo document: made once it is
// read, as some need the sections' lengths.
void expandDemo(benchmark::State& state,
                const std::function<QStringList(const reports::ReportSections&)>& lines,
                bool refused = false) {
  app();
  DemoDocument demo;
  if (!demo.ok) {
    state.SkipWithError("the demo document cannot be read");
    return;
  }
  reports::ReportSections sections([&demo]() {
    reports::ReportContext c;
    c.document = demo.h;
    c.documentPath = QStringLiteral("demo.gxml");
    return c;
  });
  expand(state, sections, lines(sections), refused);
}

void expandDemo(benchmark::State& state, const QStringList& lines, bool refused = false) {
  expandDemo(state, [&lines](const reports::ReportSections&) { return lines; }, refused);
}

// 10,000 tags: as many full reports as the bound leaves room for beside
// activity tables in all the other places, a page of nearly 64 Mi
// characters.
QStringList largestAdmitted(const reports::ReportSections& s) {
  const reports::ReportBound bound;
  const qint64 all = s.reportAll().size(), table = s.reportQuantification(false).size();
  const qint64 room = bound.characters - 4096 - qint64(bound.tags) * table;
  const int full = int(qBound<qint64>(0, room / (all - table), bound.tags));
  QStringList lines;
  for (int i = 0; i < bound.tags; ++i)
    lines << QString::fromLatin1(i < full ? "_TABALL" : "_TABQUANTIFY");
  return lines;
}

}  // namespace

static void BM_TenThousandActivityTablesOnePerLine(benchmark::State& state) {
  expandDemo(state, tags(QStringLiteral("_TABQUANTIFY")));
}
BENCHMARK(BM_TenThousandActivityTablesOnePerLine)->Unit(benchmark::kMillisecond);

static void BM_TenThousandActivityTablesOnOneLine(benchmark::State& state) {
  expandDemo(state, {tags(QStringLiteral("_TABQUANTIFY")).join(QLatin1Char(' '))});
}
BENCHMARK(BM_TenThousandActivityTablesOnOneLine)->Unit(benchmark::kMillisecond);

static void BM_TenThousandFixedSections(benchmark::State& state) {
  app();
  FixedSections sections;
  expand(state, sections, tags(QStringLiteral("_TABDETECTOR")));
}
BENCHMARK(BM_TenThousandFixedSections)->Unit(benchmark::kMillisecond);

static void BM_LargestTemplateTheBoundAdmits(benchmark::State& state) {
  expandDemo(state, largestAdmitted);
}
BENCHMARK(BM_LargestTemplateTheBoundAdmits)->Unit(benchmark::kMillisecond);

// Refused on the count, before any section is made.
static void BM_HundredThousandFullReportsRefused(benchmark::State& state) {
  expandDemo(state, tags(QStringLiteral("_TABALL"), 100000), true);
}
BENCHMARK(BM_HundredThousandFullReportsRefused)->Unit(benchmark::kMillisecond);

// Refused on the length, once about 190 full reports are in.
static void BM_TenThousandFullReportsRefused(benchmark::State& state) {
  expandDemo(state, tags(QStringLiteral("_TABALL")), true);
}
BENCHMARK(BM_TenThousandFullReportsRefused)->Unit(benchmark::kMillisecond);
