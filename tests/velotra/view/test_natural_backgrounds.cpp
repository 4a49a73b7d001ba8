// Germanium backgrounds as a laboratory counts them: the demo generator's
// response (FWHM^2 = 0.8 + 0.0021 E keV, 3 MeV over the spectrum), its
// natural background alone (Pb-214, Bi-214, Pb-212, Tl-208 and Ac-228 at
// the demo's activities, and the annihilation line), 900 s, in 4096 and
// 8192 channels, written as SPE files whose energy calibration is a little
// off: 0.05 % high in gain, or with a quadratic term that puts 3 MeV 2 keV
// high. Through the bundled germanium procedure every nuclide the generator
// put in is named, and no other.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <set>
#include <string>
#include <vector>

#include "GxmlMask.h"
#include "ProcedurePaths.h"
#include "SimulatedHpge.h"
#include "gx.h"
#include "support_view.h"

using namespace viewtest;

namespace {

struct Case {
  const char* name;
  int bins;
  double gain;        // factor on the true keV per channel
  double topKeVHigh;  // the quadratic term's excess at the last channel
};

const Case kCases[] = {
    {"4096 channels, gain 0.05 % high", 4096, 1.0005, 0.0},
    {"4096 channels, quadratic term", 4096, 1.0, 2.0},
    {"8192 channels, gain 0.05 % high", 8192, 1.0005, 0.0},
    {"8192 channels, quadratic term", 8192, 1.0, 2.0},
};

// The background's lines through the demo's efficiency, as its generator
// emits them.
std::vector<VARN_SIM_Line> backgroundLines(const simhpge::Run& run) {
  void* doc = nullptr;
  std::vector<VARN_SIM_Line> lines;
  if (gxAddHarlin(&doc) != 0) qFatal("no document");
  if (gxNUKsetMainNukeLib(doc, nuclearLibrary()) != 0 ||
      gxReadGXML(doc, projectFile(QStringLiteral("velotra/resources/demo/demo.geff")),
                 GXML_EFFICIENCY) != 0)
    qFatal("the demo's efficiency");
  const QString failed = simhpge::appendBackground(doc, run, &lines);
  gxDelHarlin(&doc);
  if (!failed.isEmpty()) qFatal("%s", qPrintable(failed));
  return lines;
}

// The SPE file of one case, with its calibration a little off.
QString writeSpectrum(const Case& c, const QString& folder) {
  simhpge::Run run;
  run.bins = c.bins;
  run.liveSeconds = 900.0;
  run.seed = 900 + c.bins;
  simhpge::Spectrum s;
  const QString failed = simhpge::acquire(run, backgroundLines(run), &s);
  if (!failed.isEmpty()) qFatal("%s", qPrintable(failed));
  // Channel b holds the energies from b k to (b + 1) k: its centre is (b + 1/2) k.
  const double k = run.fullScaleKeV() / c.bins * c.gain;
  const double q = c.topKeVHigh / (double(c.bins) * c.bins);
  void* doc = nullptr;
  if (gxAddHarlin(&doc) != 0) qFatal("no document");
  const QString file = folder + QStringLiteral("/background-%1.spe").arg(c.bins);
  std::vector<uint32_t> counts = s.counts;
  if (gxSPCSetSpectrum(doc, counts.data(), int(counts.size())) != 0 ||
      gxSPCSetAcqTimes(doc, s.live, s.real) != 0 ||
      gxCALEnSetCoeff(doc, 0.5 * k + 0.25 * q, 0.0, k + q, 0.0, q, 0.0) != 0 ||
      gxMESSetStart(doc, s.start) != 0 || gxMESSetStop(doc, s.stop) != 0 ||
      gxExportSPE(doc, file) != 0)
    qFatal("writing the spectrum");
  gxDelHarlin(&doc);
  return file;
}

// The nuclides the document names: labels of nuclide lines (gamma and
// x-ray), not of the annihilation line or of escape, sum and backscatter
// peaks.
std::set<std::string> namedIn(void* doc) {
  std::set<std::string> out;
  for (const PeakRow& r : peakRows(doc))
    if (r.radiationType >= 1 && r.radiationType <= 7)
      out.insert(r.nuclide.section(QLatin1Char(' '), 0, 0).toStdString());
  return out;
}

}  // namespace

class NaturalBackgroundsTest : public QObject {
  Q_OBJECT
 private slots:
  void everyNaturalNuclideNamedAndNoOther_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(kCases)); ++i) QTest::newRow(kCases[i].name) << i;
  }
  void everyNaturalNuclideNamedAndNoOther() {
    QFETCH(int, index);
    const Case& c = kCases[index];
    QTemporaryDir dir;
    const QString spectrum = writeSpectrum(c, dir.path());
    View view = makeView();
    QVERIFY(view->openFile(spectrum));
    void* doc = view->gxHandle;
    QCOMPARE(loadProcedureForRun(
                 doc, projectFile(QStringLiteral("velotra/resources/procedures/hpge.gpro"))),
             ProcedureRead::Read);
    stProcedureData p;
    QCOMPARE(gxPROCGetData(doc, &p), 0);
    p.fileName = dir.filePath(QStringLiteral("run.gpro"));  // the report goes beside it
    QCOMPARE(gxPROCSetData(doc, p), 0);
    QVERIFY2(view->runProcedure(false), qPrintable(view->lastMessage()));
    const std::set<std::string> expected = {"Pb-214", "Bi-214", "Pb-212", "Tl-208", "Ac-228"};
    const std::set<std::string> named = namedIn(doc);
    std::string got;
    for (const std::string& s : named) got += s + " ";
    QVERIFY2(named == expected, got.c_str());
  }
};

QTEST_MAIN(NaturalBackgroundsTest)
#include "test_natural_backgrounds.moc"
