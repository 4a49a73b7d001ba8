// Every result section built once for a document of 200 fitted and
// identified peaks in 100 doublet ROIs, 200 library lines of 50 nuclides
// and a quantification with ISO 11929 limits.
#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include "ReportBenchDocument.h"
#include "ResultSections.h"
#include "gx.h"


// Fills one ReportContext and hands it to each section builder in turn, then joins the returned
// strings with newlines; building and joining are both inside the timed loop, while the document
// is prepared outside it. Some builders are called twice with different arguments, so that more
// than one form of their section is covered. The size of the last joined text is kept for the
// counters.
static void BM_ReportAllSections(benchmark::State& state) {
  ReportBenchDocument d;
  reports::ReportContext c;
  c.document = d.h;
  c.k = 2.0;
  c.documentPath = QStringLiteral("/data/bench.gxml");
  int nuclides = 0, peaks = 0;
  // Both numbers are read from the document before timing and reported beside the result, so a
  // change in the document's contents shows up next to a change in time.
  gxDOCQuantifyGetNumber(d.h, &nuclides);
  gxPEAKGetNumber(d.h, &peaks);
  size_t bytes = 0;
  for (auto _ : state) {
    using namespace reports;
    // Joined once, as the report assembly places the sections.
    const QStringList parts = {reportBackgroundModel(c),
                               reportRadiationLines(c),
                               reportAllCalibrations(c),
                               reportRoisAll(c),
                               reportRoisAuto(c),
                               reportRoisManual(c),
                               reportPeakSearchMarking(c),
                               reportRoiCentroids(c),
                               reportManualPeaks(c),
                               reportPeakResults(c, true),
                               reportPeakSearch(c),
                               reportPeakFit(c, true, false),
                               reportNuclideIdentification(c, 0),
                               reportNuclideIdentification(c, 2),
                               reportQuantification(c, 0),
                               reportIso11929(c, 1, 0),
                               reportActivityShort(c, 0, 0),
                               reportPurity(c, QStringLiteral("Ab-45"))};
    const QString s = parts.join(QLatin1Char('\n'));
    // QString::size counts UTF-16 units, not bytes, which is why the counter below is named chars.
    bytes = static_cast<size_t>(s.size());
    benchmark::DoNotOptimize(s);
  }
  state.counters["peaks"] = peaks;
  state.counters["nuclides"] = nuclides;
  state.counters["chars"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReportAllSections)->Unit(benchmark::kMillisecond);
