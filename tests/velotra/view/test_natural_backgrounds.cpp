// Germanium backgrounds as a laboratory counts them: the demo generator's
// response (FWHM^2 = 0.8 + 0.0021 E keV, 3 MeV over the spectrum), its
// natural background alone (Pb-214, Bi-214, Pb-212, Tl-208 and Ac-228 at
// the demo's activities, and the annihilation line), 900 s, in 4096 and
// 8192 channels, written as SPE files whose energy calibration is a little
// off: 0.05 % high in gain, or with a quadratic term that puts 3 MeV 2 keV
// high. Through the bundled germanium procedure every nuclide the generator
// put in is named, and no other. A NaI Cs-137 source through the bundled
// scintillator procedure is named Cs-137 alone.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <random>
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

// A NaI crystal's Cs-137 source, 1024 channels of 3 keV: the photopeak
// (50000 counts, 7 % FWHM), its backscatter peak at 184 keV (6000, 11 %), the
// barium K x-rays at 32 keV (8000), the Compton continuum up to its edge at
// 477 keV and a falling room background, with Poisson noise.
QString writeCaesiumSource(const QString& folder) {
  const int n = 1024;
  const double k = 3.0;
  const auto gauss = [k](double e, double centre, double fwhm, double area) {
    const double s = fwhm / 2.35482;
    return area * k / (s * std::sqrt(2.0 * M_PI)) *
           std::exp(-0.5 * (e - centre) * (e - centre) / (s * s));
  };
  std::mt19937 random(137);
  std::vector<uint32_t> counts(n);
  for (int i = 0; i < n; ++i) {
    const double e = (i + 0.5) * k;
    const double edge = 0.07 * 477.0 / 2.35482;
    const double mean = gauss(e, 661.66, 0.07 * 661.66, 50000) +
                        gauss(e, 184.0, 0.11 * 184.0, 6000) +
                        gauss(e, 32.2, 0.2 * 32.2 + 5.0, 8000) +
                        0.5 * std::erfc((e - 477.0) / (edge * std::sqrt(2.0))) * 60.0 * k *
                            (1.0 + 0.3 * e / 477.0) +
                        1000.0 * std::exp(-e / 120.0) * k / 3.0 + 10.0;
    counts[size_t(i)] = std::poisson_distribution<uint32_t>(mean)(random);
  }
  void* doc = nullptr;
  if (gxAddHarlin(&doc) != 0) qFatal("no document");
  const QString file = folder + QStringLiteral("/caesium.spe");
  if (gxSPCSetSpectrum(doc, counts.data(), n) != 0 || gxSPCSetAcqTimes(doc, 300.0, 300.0) != 0 ||
      gxCALEnSetCoeff(doc, 0.5 * k, 0.0, k, 0.0, 0.0, 0.0) != 0 || gxExportSPE(doc, file) != 0)
    qFatal("writing the spectrum");
  gxDelHarlin(&doc);
  return file;
}

// The named nuclides of a spectrum file through a bundled procedure.
std::set<std::string> namedThrough(const QString& spectrum, const QString& procedure,
                                   const QString& folder) {
  View view = makeView();
  if (!view->openFile(spectrum)) return {"(not opened)"};
  void* doc = view->gxHandle;
  if (loadProcedureForRun(doc, projectFile(QStringLiteral("velotra/resources/procedures/") +
                                           procedure)) != ProcedureRead::Read)
    return {"(no procedure)"};
  stProcedureData p;
  if (gxPROCGetData(doc, &p) != 0) return {"(no procedure data)"};
  p.fileName = folder + QStringLiteral("/run.gpro");  // the report goes beside it
  if (gxPROCSetData(doc, p) != 0 || !view->runProcedure(false))
    return {"(run failed: " + view->lastMessage().toStdString() + ")"};
  return namedIn(doc);
}

std::string joined(const std::set<std::string>& names) {
  std::string out;
  for (const std::string& s : names) out += s + " ";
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
    const std::set<std::string> named =
        namedThrough(writeSpectrum(c, dir.path()), QStringLiteral("hpge.gpro"), dir.path());
    const std::set<std::string> expected = {"Pb-214", "Bi-214", "Pb-212", "Tl-208", "Ac-228"};
    QVERIFY2(named == expected, joined(named).c_str());
  }
  // Its backscatter peak lies on U-235's 185.7 keV line and its x-rays near
  // Am-241's and Ba-133's lines: only Cs-137 is named.
  void aNaiCaesiumSourceNamesCaesiumAlone() {
    QTemporaryDir dir;
    const std::set<std::string> named = namedThrough(
        writeCaesiumSource(dir.path()), QStringLiteral("scintillator.gpro"), dir.path());
    QVERIFY2(named == std::set<std::string>{"Cs-137"}, joined(named).c_str());
  }
};

QTEST_MAIN(NaturalBackgroundsTest)
#include "test_natural_backgrounds.moc"
