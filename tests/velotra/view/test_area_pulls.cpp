// Fitted net areas against what the simulated digitiser put into the peaks:
// one-hour HPGe spectra (FWHM^2 = 0.8 + 0.0021 E keV) with lines from 100 to
// 2600 keV, analysed the way the bundled germanium procedure does it (its
// width in keV, its model) and the way the demo did before, with regions of
// 2.5 standard deviations. What a line put into its photopeak is its rate
// times the photopeak share 1 / (1 + (E / 250 keV)^1.1) times the live time.
#include <QTest>
#include <cmath>
#include <vector>

#include "GxmlMask.h"
#include "SimulatedHpge.h"
#include "gx.h"
#include "support_view.h"

using namespace viewtest;

namespace {

// Apart from each other's escape and backscatter peaks by more than eight
// FWHM (backscatter peaks fall between 140 and 240 keV, so none lies there).
const double kEnergies[] = {100, 300,  356,  450,    563,  700,  779,
                            900, 1050, 1250, 1460.8, 1700, 2000, 2600};
constexpr double kPutIn = 8000;  // photopeak counts of every line

struct Pulls {
  int lines = 0, found = 0;
  double sumBias = 0, sumPull = 0, sumPull2 = 0;
  double meanBias() const { return sumBias / found; }
  double meanPull() const { return sumPull / found; }
  double sdPull() const { return std::sqrt(sumPull2 / found - meanPull() * meanPull()); }
};

// Fits the spectra of eight seeds with the model file and the regions'
// width (standard deviations either side) given.
Pulls fitted(double regionSigmas) {
  simhpge::Run run;
  std::vector<VARN_SIM_Line> lines;
  for (double e : kEnergies) lines.push_back({e, kPutIn / (run.peakFraction(e) * run.liveSeconds)});
  const double k = run.fullScaleKeV() / run.bins;
  Pulls p;
  for (uint64_t seed = 1; seed <= 8; ++seed) {
    run.seed = seed;
    simhpge::Spectrum s;
    const QString failed = simhpge::acquire(run, lines, &s);
    if (!failed.isEmpty()) qFatal("%s", qPrintable(failed));
    View view = makeView();
    void* doc = view->gxHandle;
    if (gxSPCSetSpectrum(doc, s.counts.data(), int(s.counts.size())) != 0 ||
        gxSPCSetAcqTimes(doc, s.live, s.real) != 0 ||
        gxCALEnSetCoeff(doc, 0.5 * k, 0, k, 0, 0, 0) != 0 ||
        gxReadGXML(doc, projectFile(QStringLiteral("velotra/resources/procedures/hpge.gcal")),
                   GXML_CALIBRATION) != 0 ||
        gxReadGXML(doc, projectFile(QStringLiteral("velotra/resources/procedures/hpge.gmod")),
                   GXML_BACKGROUND | GXML_ANALYSIS) != 0 ||
        gxPMSetSigmaCoeff(doc, regionSigmas) != 0)
      qFatal("setting up the document");
    if (!view->peakSearch() || !view->peakMarking() || !view->fitAllRois())
      qFatal("the analysis failed");
    const std::vector<PeakRow> rows = peakRows(doc);
    for (double e : kEnergies) {
      ++p.lines;
      const double fwhm = std::sqrt(run.fwhmA + run.fwhmB * e);
      for (const PeakRow& r : rows) {
        if (std::fabs(r.energy - e) > 0.5 * fwhm || !(r.area > 0) || !(r.areaUnc > 0)) continue;
        ++p.found;
        p.sumBias += (r.area - kPutIn) / kPutIn;
        const double pull = (r.area - kPutIn) / r.areaUnc;
        p.sumPull += pull;
        p.sumPull2 += pull * pull;
        break;
      }
    }
  }
  qInfo(
      "regions of %.1f standard deviations: mean area bias %+.3f %%, mean pull %+.3f, pull sd "
      "%.3f, %d of %d areas",
      regionSigmas, 100 * p.meanBias(), p.meanPull(), p.sdPull(), p.found, p.lines);
  return p;
}

}  // namespace

class AreaPullsTest : public QObject {
  Q_OBJECT
 private slots:
  // 112 areas of about 1.2 to 2.3 % each: the mean bias is known to about
  // 0.15 %, the mean pull to about 0.1.
  void theBundledModelMeasuresAreasWithoutBias() {
    const Pulls p = fitted(4.0);
    QCOMPARE(p.found, p.lines);
    QVERIFY2(std::fabs(p.meanBias()) < 0.005, qPrintable(QString::number(p.meanBias())));
    QVERIFY2(std::fabs(p.meanPull()) < 0.35, qPrintable(QString::number(p.meanPull())));
    QVERIFY2(p.sdPull() > 0.75 && p.sdPull() < 1.3, qPrintable(QString::number(p.sdPull())));
  }

  // Regions of 2.5 standard deviations keep 4 % of a peak's height at their
  // edges, where the continuum is taken from: the areas come out low.
  void narrowRegionsTakeThePeaksEdgesForContinuum() {
    const Pulls p = fitted(2.5);
    QVERIFY2(p.meanBias() < -0.01, qPrintable(QString::number(p.meanBias())));
  }
};

QTEST_MAIN(AreaPullsTest)
#include "test_area_pulls.moc"
