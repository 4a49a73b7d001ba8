// The whole analysis chain of a view on the demo spectrum (known source
// lines) and on real spectra: open, search, mark, fit every ROI (on the
// worker thread and inside the full analysis), identify with the built-in
// library, quantify with an efficiency curve, save as GXML and reopen.
#include <QFutureWatcher>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "AnalysisChain.h"
#include "SpectrumPlotWidget.h"
#include "VelotraTestData.h"
#include "cLibRadiation.h"
#include "cNukeLib.h"
#include "gx.h"
#include "support_view.h"

using namespace viewtest;

namespace {
// A flat efficiency of 2 % (ln efficiency polynomial of degree 1).
void setEfficiency(void* doc) {
  QCOMPARE(gxCALEffSetCoeff(doc, std::log(0.02), 0, 0, 0, 0, 0.0, 0, 0, 0, 0), 0);
  QCOMPARE(gxCALEffSetMethod(doc, 2), 0);
  QCOMPARE(gxCALEffSetFitCurveModel(doc, 0), 0);
  QCOMPARE(gxCALEffSetPolyDegree(doc, 1), 0);
  QCOMPARE(gxCALEffSetDone(doc, true, QString()), 0);
}

// The lines of the check source's nuclides, taken from the built-in library
// into the document's radiation list, as the nuclide library dialog does.
void includeSourceNuclides(void* doc) {
  for (const auto& za : {std::pair<int, int>{55, 137}, {27, 60}, {19, 40}}) {
    std::vector<stALibRadiation> lines;
    int n = 0;
    QCOMPARE(gxNUKGetRadiationsFromZA(doc, za.first, za.second, &lines, &n), 0);
    QVERIFY(n > 0);
    for (const stALibRadiation& r : lines)
      if (r.type == 1) {
        // Lines the activity is computed from.
        cLibRadiation line(nuclearLibrary(), r.radKey);
        line.bSetIsAnalytical(true);
        QCOMPARE(gxNUKAddNucLibRadiation(doc, &line), 0);
      }
  }
  // Search the document's list, one FWHM around each peak.
  int method = 0, windowMethod = 0;
  double window = 0, confidence = 0;
  unsigned flags = 0, corrections = 0;
  QCOMPARE(gxNIDgetNIDsettings(doc, &method, &windowMethod, &window, &confidence, &flags, &corrections), 0);
  QCOMPARE(gxNIDsetNIDsettings(doc, GX_NID_METHOD_TENTATIVE, GX_NID_WINDOW_FWHM, 1.0, confidence,
                               GX_NID_SEARCH_LIBRARY, corrections),
           0);
}

// The activity of each identified peak; the nuclide results themselves are
// written to the file but are computed again, not read back.
struct Activity {
  QString label;
  double value, unc;
};
std::vector<Activity> activities(void* doc) {
  std::vector<Activity> out;
  for (const PeakRow& r : peakRows(doc)) {
    stDataHolder a;
    if (!r.nuclide.isEmpty() && gxPEAKGetActivity(doc, r.centroid, &a) == 0) out.push_back({r.nuclide, a.value, a.uncertainty});
  }
  return out;
}

// GXML keeps 7 significant digits.
bool sameStored(double a, double b) { return std::abs(a - b) <= 5e-7 * std::abs(b) + 1e-12; }

const PeakRow* peakNear(const std::vector<PeakRow>& rows, double energy, double within) {
  const PeakRow* best = nullptr;
  for (const PeakRow& r : rows)
    if (std::abs(r.energy - energy) <= within && (!best || std::abs(r.energy - energy) < std::abs(best->energy - energy)))
      best = &r;
  return best;
}
}  // namespace

class AnalysisChainTest : public QObject {
  Q_OBJECT
 private slots:
  void demoSpectrumEndToEnd();
  void fitOnTheWorkerThread();
  void theChainOfTheTestsIsTheBatchRuns();
  void fullAnalysisReportsFailedSteps();
  void realSpectra_data();
  void realSpectra();
};

void AnalysisChainTest::demoSpectrumEndToEnd() {
  View view = makeView();
  QVERIFY(view->openFile(demoSpectrum()));
  calibrateDemoFwhm(view->gxHandle);
  setEfficiency(view->gxHandle);
  QVERIFY(view->isDocSaved());
  includeSourceNuclides(view->gxHandle);
  QVERIFY2(view->fullAnalysis(true, false), qPrintable(view->lastMessage()));
  QVERIFY(!view->isDocSaved());

  const std::vector<PeakRow> rows = peakRows(view->gxHandle);
  QVERIFY(rows.size() >= 4);
  for (const DemoLine& line : demoSourceLines()) {
    // FWHM of the generator's HPGe response at that energy.
    const double fwhm = std::sqrt(0.8 + 0.0021 * line.energyKeV);
    const PeakRow* p = peakNear(rows, line.energyKeV, fwhm);
    QVERIFY2(p, qPrintable(QStringLiteral("no peak within one FWHM of %1 keV").arg(line.energyKeV)));
    QVERIFY2(p->area > 0 && p->areaUnc > 0, qPrintable(QStringLiteral("%1 keV not fitted").arg(line.energyKeV)));
    // The generated area is a mean; the counts are Poisson around it.
    const double spread = std::sqrt(p->areaUnc * p->areaUnc + line.netArea);
    QVERIFY2(std::abs(p->area - line.netArea) <= 3 * spread,
             qPrintable(QStringLiteral("%1 keV: area %2 +- %3, generated %4")
                            .arg(line.energyKeV)
                            .arg(p->area)
                            .arg(p->areaUnc)
                            .arg(line.netArea)));
  }
  QVERIFY(peakNear(rows, 661.657, 2)->nuclide.contains(QStringLiteral("Cs")));
  QVERIFY(peakNear(rows, 1332.492, 2)->nuclide.contains(QStringLiteral("Co")));
  int nuclides = 0;
  QCOMPARE(gxDOCQuantifyGetNumber(view->gxHandle, &nuclides), 0);
  QVERIFY(nuclides >= 3);
  const std::vector<Activity> before = activities(view->gxHandle);
  QCOMPARE(int(before.size()), 4);
  // Activity = area / (efficiency x intensity x live time), Cs-137 by hand.
  const PeakRow* cs = peakNear(rows, 661.657, 2);
  QVERIFY(std::abs(before[0].value - cs->area / (0.02 * 0.851 * 3600.0)) <= 1e-3 * before[0].value);
  // The report pane shows the sections of the chain.
  QVERIFY(view->reportHtml(true).contains(QStringLiteral("Cs-137")) ||
          view->reportHtml(true).contains(QStringLiteral("Cs137")));

  QTemporaryDir dir;
  const QString saved = dir.filePath(QStringLiteral("demo analysed.gxml"));
  QVERIFY(view->saveFile(saved));
  QVERIFY(view->isDocSaved());

  View again = makeView();
  QVERIFY(again->openFile(saved));
  const std::vector<PeakRow> reread = peakRows(again->gxHandle);
  QCOMPARE(reread.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    QVERIFY(sameStored(reread[i].centroid, rows[i].centroid));
    QVERIFY(sameStored(reread[i].area, rows[i].area));
    QCOMPARE(reread[i].nuclide, rows[i].nuclide);
  }
  const std::vector<Activity> after = activities(again->gxHandle);
  QCOMPARE(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    QCOMPARE(after[i].label, before[i].label);
    QVERIFY(sameStored(after[i].value, before[i].value));
  }
}

// analyseOf, which the report tests call, leaves a document as a batch
// run's full analysis in a view does: the same ROIs, peaks, areas,
// identifications and activities.
void AnalysisChainTest::theChainOfTheTestsIsTheBatchRuns() {
  View view = makeView();
  view->bBatchMode = true;
  QVERIFY(view->openFile(demoSpectrum()));
  View bare = makeView();
  bare->bBatchMode = true;
  QVERIFY(bare->openFile(demoSpectrum()));
  for (void* doc : {view->gxHandle, bare->gxHandle}) {
    calibrateDemoFwhm(doc);
    setEfficiency(doc);
    includeSourceNuclides(doc);
  }
  QVERIFY2(view->fullAnalysis(false, false), qPrintable(view->lastMessage()));
  QCOMPARE(int(analyseOf(bare->gxHandle)), 0);
  int a = 0, b = 0;
  QCOMPARE(gxROIGetNoOfRois(view->gxHandle, &a), 0);
  QCOMPARE(gxROIGetNoOfRois(bare->gxHandle, &b), 0);
  QVERIFY(a > 4);
  QCOMPARE(b, a);
  const std::vector<PeakRow> x = peakRows(view->gxHandle), y = peakRows(bare->gxHandle);
  QCOMPARE(y.size(), x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    QCOMPARE(y[i].centroid, x[i].centroid);
    QCOMPARE(y[i].area, x[i].area);
    QCOMPARE(y[i].nuclide, x[i].nuclide);
  }
  const std::vector<Activity> p = activities(view->gxHandle), q = activities(bare->gxHandle);
  QVERIFY(!p.empty());
  QCOMPARE(q.size(), p.size());
  for (size_t i = 0; i < p.size(); ++i) QCOMPARE(q[i].value, p[i].value);
}

void AnalysisChainTest::fitOnTheWorkerThread() {
  View view = makeView();
  QVERIFY(view->openFile(demoSpectrum()));
  QVERIFY(view->peakSearch());
  QVERIFY(view->peakMarking());
  int rois = 0;
  QCOMPARE(gxROIGetNoOfRois(view->gxHandle, &rois), 0);
  QVERIFY(rois > 4);

  QFutureWatcher<bool> watcher;
  watcher.setFuture(view->startFitAllRois());
  QVERIFY(view->isFitRunning());
  // The view's state holds the document for the worker and tells the plot.
  QCOMPARE(view->documentState()->busy(), velotra::DocumentState::Busy::Fitting);
  QVERIFY(view->plot->isFitRunning());
  // While the worker holds the document, commands that touch it are refused.
  answers().clearAsked();
  QVERIFY(!view->peakSearch());
  QVERIFY(!view->startFitAllRois().result());
  QVERIFY(!answers().asked().isEmpty());
  watcher.waitForFinished();
  QVERIFY(view->finishFitAllRois());
  QVERIFY(!view->isFitRunning());
  QCOMPARE(view->documentState()->busy(), velotra::DocumentState::Busy::Idle);
  QVERIFY(!view->plot->isFitRunning());
  QVERIFY(!view->isDocSaved());

  // The same fit as the one made on the GUI thread.
  View here = makeView();
  QVERIFY(here->openFile(demoSpectrum()));
  QVERIFY(here->peakSearch() && here->peakMarking());
  QVERIFY(here->fitAllRois());
  const auto a = peakRows(view->gxHandle), b = peakRows(here->gxHandle);
  QCOMPARE(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) QCOMPARE(a[i].area, b[i].area);
  bool done = false;
  QCOMPARE(gxDOCGetFitIsDone(view->gxHandle, &done), 0);
  QVERIFY(done);
}

void AnalysisChainTest::fullAnalysisReportsFailedSteps() {
  // Interactively the chain stops when the search finds nothing to mark.
  View view = makeView();
  QVERIFY(!view->fullAnalysis(true, false));
  QVERIFY(!view->lastMessage().isEmpty());
  // In a batch the chain goes on, but a step that fails (here the
  // identification, for want of an energy calibration) fails the analysis.
  // A missing efficiency only leaves the activities out: no failure.
  View batch = makeView();
  batch->bBatchMode = true;
  QVERIFY(batch->openFile(demoSpectrum()));
  includeSourceNuclides(batch->gxHandle);
  QCOMPARE(gxCALEnSetDone(batch->gxHandle, false, QString()), 0);
  QVERIFY(!batch->fullAnalysis(false, false));
  QVERIFY2(batch->lastMessage().contains(QStringLiteral("nuclide identification (no energy calibration)")),
           qPrintable(batch->lastMessage()));
  QVERIFY(!batch->lastMessage().contains(QStringLiteral("peak fit")));
  QVERIFY(!batch->lastMessage().contains(QStringLiteral("quantification")));
  // The results of the steps that ran stay in the document.
  int fitted = 0;
  QCOMPARE(gxPEAKGetNumberFitted(batch->gxHandle, &fitted), 0);
  QVERIFY(fitted > 0);
}

void AnalysisChainTest::realSpectra_data() {
  QTest::addColumn<QString>("file");
  QTest::newRow("HPGe SPE") << QStringLiteral("SGM102432.spe");
  QTest::newRow("CHN") << QStringLiteral("1110C NAA cave pottery.CHN");
  QTest::newRow("CNF") << QStringLiteral("2025-11-11_17-43-19-121196.cnf");
  QTest::newRow("N42") << QStringLiteral("Mn56_DetX_Shielded.n42");
}

void AnalysisChainTest::realSpectra() {
  VELOTRA_QREQUIRE_SPECTRA();
  QFETCH(QString, file);
  View view = makeView();
  QVERIFY(view->openFile(velotra_test::spectraFile(file)));
  setEfficiency(view->gxHandle);
  bool calibrated = false;
  QCOMPARE(gxCALEnIsDone(view->gxHandle, &calibrated, nullptr), 0);
  const bool analysed = view->fullAnalysis(true, false);
  // Without an energy calibration nothing can be identified, and the
  // analysis says so.
  if (calibrated)
    QVERIFY2(analysed, qPrintable(view->lastMessage()));
  else
    QVERIFY(!analysed && view->lastMessage().contains(QStringLiteral("nuclide identification")));
  const auto rows = peakRows(view->gxHandle);
  QVERIFY(!rows.empty());
  int fitted = 0;
  for (const PeakRow& r : rows) fitted += r.area > 0;
  QVERIFY(fitted > 0);
  QTemporaryDir dir;
  const QString saved = dir.filePath(QStringLiteral("real.gxml"));
  QVERIFY(view->saveFile(saved));
  View again = makeView();
  QVERIFY(again->openFile(saved));
  const auto reread = peakRows(again->gxHandle);
  QCOMPARE(reread.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) QVERIFY(sameStored(reread[i].area, rows[i].area));
}

QTEST_MAIN(AnalysisChainTest)
#include "test_analysis_chain.moc"
