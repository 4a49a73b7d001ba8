// The demo files of the run command: what their generator makes, byte for
// byte, a spectrum that looks like the one it claims to be (one hour of
// live time, Cs-137, Co-60 and K-40 lines where 3000 keV over 8192 channels
// puts them, with an HPGe width), and a procedure whose files describe that
// spectrum's detector and source.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <vector>

#include "GxmlMask.h"
#include "HarlinAdminRecords.h"
#include "gx.h"
#include "support_process.h"

namespace {

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class DemoFilesTest : public QObject {
  Q_OBJECT
 private slots:
  void theCommittedFilesAreWhatTheGeneratorMakes() {
    QTemporaryDir dir;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/velotra_make_demo"),
            {dir.path(), proc::projectRoot() + QStringLiteral("/velotra/resources/nukeLib.xml")});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    for (const char* name : {"demo.spe", "demo.gcal", "demo.geff", "demo.gmod", "demo.grad",
                             "demo.grep", "demo.gpro", "demo.gxml"}) {
      const QByteArray made = bytesOf(dir.path() + QLatin1Char('/') + QLatin1String(name));
      QVERIFY(!made.isEmpty());
      QVERIFY2(made == bytesOf(proc::projectRoot() + QStringLiteral("/velotra/resources/demo/") + QLatin1String(name)),
               "velotra/resources/demo is not what velotra_make_demo makes; run it into that folder");
    }
  }

  void theBundledProceduresAreWhatTheirGeneratorMakes() {
    QTemporaryDir dir;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/velotra_make_procedures"),
            {dir.path(), proc::projectRoot() + QStringLiteral("/velotra/resources/nukeLib.xml")});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QDir made(dir.path());
    const QStringList names = made.entryList(QDir::Files, QDir::Name);
    QCOMPARE(names.size(), 9);
    for (const QString& name : names) {
      QVERIFY2(bytesOf(made.filePath(name)) ==
                   bytesOf(proc::projectRoot() + QStringLiteral("/velotra/resources/procedures/") +
                           name),
               qPrintable(name + QStringLiteral(
                                     " of velotra/resources/procedures is not what "
                                     "velotra_make_procedures makes; run it into that folder")));
    }
  }

  void theSpectrumIsAnHourOfHpge() {
    void* doc = nullptr;
    QCOMPARE(gxAddHarlin(&doc), 0);
    QCOMPARE(gxSPCImportSPE(doc, proc::demoSpectrum()), 0);
    double live = 0, real = 0;
    QCOMPARE(gxSPCGetAcqTimes(doc, &live, &real), 0);
    QCOMPARE(live, 3600.0);
    QVERIFY(real > live && real < live * 1.01);
    std::vector<uint32_t> c;
    QCOMPARE(gxSPCGetSpectrum(doc, &c), 0);
    QCOMPARE(int(c.size()), 8192);

    const double keVPerChannel = 3000.0 / 8192;
    // Net centroid and width of a line, the continuum taken as the mean of
    // the channels 12 to 20 away on either side.
    auto line = [&](double keV, double* centroid, double* fwhmKeV) {
      const int centre = int(std::lround(keV / keVPerChannel));
      double side = 0;
      for (int d = 12; d <= 20; ++d) side += c[size_t(centre - d)] + c[size_t(centre + d)];
      side /= 18;
      double n = 0, m1 = 0, m2 = 0;
      for (int ch = centre - 8; ch <= centre + 8; ++ch) {
        const double net = c[size_t(ch)] - side;
        n += net;
        m1 += net * ch;
        m2 += net * ch * ch;
      }
      *centroid = m1 / n;
      *fwhmKeV = 2.3548 * std::sqrt(m2 / n - *centroid * *centroid) * keVPerChannel;
      return n;
    };
    // FWHM^2 = 0.8 + 0.0021 E (keV): 1.480 keV at 661.657, 1.870 at 1173.228,
    // 1.901 at 1332.492.
    const double cases[][2] = {{661.657, 1.480}, {1173.228, 1.870}, {1332.492, 1.901}};
    for (const auto& k : cases) {
      double centroid = 0, fwhm = 0;
      const double net = line(k[0], &centroid, &fwhm);
      QVERIFY2(net > 3000, qPrintable(QString::number(k[0])));
      // Channel b holds the energies from b k to (b + 1) k, so a line sits
      // half a channel below E / k; the file's calibration says so too.
      QVERIFY2(std::abs(centroid - (k[0] / keVPerChannel - 0.5)) < 0.15, qPrintable(QString::number(centroid)));
      double energy = 0;
      QCOMPARE(gxCALEnGetEnOfChn(doc, centroid, &energy), 0);
      QVERIFY2(std::abs(energy - k[0]) < 0.06, qPrintable(QString::number(energy)));
      QVERIFY2(std::abs(fwhm - k[1]) < 0.15 * k[1], qPrintable(QString::number(fwhm)));
    }
    gxDelHarlin(&doc);
    double centroid = 0, fwhm = 0;
    QVERIFY(line(1460.820, &centroid, &fwhm) > 300);  // K-40
    QVERIFY(line(2614.511, &centroid, &fwhm) > 30);   // Tl-208 of the background
  }

  // Values worked out from the generator's response and source: FWHM^2 =
  // 0.8 + 0.0021 E (keV); a share 1 / (1 + (E / 250)^1.1) of the 40, 18 and 4
  // photons per second of Cs-137, Co-60 and K-40 in the photopeak; 600, 240
  // and 500 Bq emitting with probabilities 0.851, 0.9985 and 0.1066.
  void theProcedureFilesDescribeTheSpectrum() {
    const QString demo = proc::projectRoot() + QStringLiteral("/velotra/resources/demo/");
    void* doc = nullptr;
    QCOMPARE(gxAddHarlin(&doc), 0);
    QCOMPARE(gxSPCImportSPE(doc, demo + QStringLiteral("demo.spe")), 0);
    QCOMPARE(gxReadGXML(doc, demo + QStringLiteral("demo.gcal"), GXML_READ_CALIBRATION), 0);
    QCOMPARE(gxReadGXML(doc, demo + QStringLiteral("demo.geff"), GXML_READ_EFFICIENCY), 0);
    const double keVPerChannel = 3000.0 / 8192;
    const struct {
      double energy, rate, activity, probability;
    } lines[] = {
        {661.657, 40, 600, 0.851}, {1173.228, 18, 240, 0.9985}, {1460.820, 4, 500, 0.1066}};
    for (const auto& l : lines) {
      const double fwhmKeV = std::sqrt(0.8 + 0.0021 * l.energy);
      double fwhm = 0, unc = 0;
      QCOMPARE(gxCALFwhmGetFwhmValue(doc, l.energy / keVPerChannel - 0.5, 0, &fwhm, &unc), 0);
      QVERIFY2(std::abs(fwhm * keVPerChannel - fwhmKeV) < 0.01 * fwhmKeV,
               qPrintable(QString::number(fwhm)));
      double a0 = 0, a1 = 0, a2 = 0;
      QCOMPARE(gxCALFwhmEnGetCoeff(doc, &a0, nullptr, &a1, nullptr, &a2, nullptr), 0);
      // The keV form: offset, linear term, square-root term.
      const double inKeV = a0 + a1 * l.energy + a2 * std::sqrt(l.energy);
      QVERIFY2(std::abs(inKeV - fwhmKeV) < 0.01 * fwhmKeV, qPrintable(QString::number(inKeV)));
      const double expected =
          l.rate / (1.0 + std::pow(l.energy / 250.0, 1.1)) / (l.activity * l.probability);
      double eff = 0;
      QCOMPARE(gxCALEffGetEffOfEn(doc, l.energy, 0, &eff, &unc), 0);
      QVERIFY2(std::abs(eff - expected) < 1e-3 * expected, qPrintable(QString::number(eff)));
    }
    gxDelHarlin(&doc);

    // Its files are named beside it, so the folder moves as one.
    QCOMPARE(gxAddHarlin(&doc), 0);
    QCOMPARE(gxReadGXML(doc, demo + QStringLiteral("demo.gpro"), GXML_READ_PROCEDURE), 0);
    stProcedureData p;
    QCOMPARE(gxPROCGetData(doc, &p), 0);
    gxDelHarlin(&doc);
    QVERIFY(!p.fullTemplate);
    QVERIFY(p.includeReport && p.reportOption2 && !p.reportOption1);
    for (const QString& name : {p.energyCalibrationFile, p.efficiencyFile, p.modelFile,
                                p.libraryFile, p.reportTemplate}) {
      QVERIFY2(QFileInfo(name).isRelative() && QFileInfo(demo + name).isFile(), qPrintable(name));
    }
    QVERIFY(p.roiFile.isEmpty());
    // The sample of the README's command line: the editor refuses a
    // procedure without a mass and a volume.
    QCOMPARE(p.sampleId, QStringLiteral("Demo check source"));
    QCOMPARE(p.sampleDate, QDateTime(QDate(2024, 5, 14), QTime(9, 30)));
    QCOMPARE(p.sampleMass.value, 1.0);
    QCOMPARE(p.massUnit, 0);  // g
    QCOMPARE(p.sampleVolume.value, 1.0);
    QCOMPARE(p.volumeUnit, 0);  // cm3
  }

  // The document the window run opens carries the detector and the
  // calibrations of the measurement, so that its first fit starts from HPGe
  // widths: FWHM^2 = 0.8 + 0.0021 E, 1.480 keV at 661.657 keV.
  void theDocumentCarriesItsDetectorAndCalibrations() {
    void* doc = nullptr;
    QCOMPARE(gxAddHarlin(&doc), 0);
    QCOMPARE(
        gxReadGXML(doc, proc::projectRoot() + QStringLiteral("/velotra/resources/demo/demo.gxml"),
                   GXML_DOCUMENT),
        0);
    int type = 0;
    QCOMPARE(gxDETGetDetectorType(doc, &type), 0);
    QCOMPARE(type, 15);  // High resolution HPGe
    QString name, crystal, serial, model, maker, comments;
    QCOMPARE(gxDETGetDetectorData(doc, &type, &name, &crystal, &serial, &model, &maker, &comments),
             0);
    QCOMPARE(name, QStringLiteral("Simulated HPGe"));
    QVERIFY2(model.contains(QLatin1String("simulated digitiser")), qPrintable(model));
    // The response's resolution, sqrt(0.8 + 0.0021 E) keV, worked by hand.
    QCOMPARE(comments, QStringLiteral("FWHM 1.03 keV at 122 keV and 1.90 keV at 1332 keV"));
    bool energy = false, fwhm = false, efficiency = false;
    QCOMPARE(gxCALEnIsDone(doc, &energy, nullptr), 0);
    QCOMPARE(gxCALFwhmIsDone(doc, &fwhm, nullptr), 0);
    QCOMPARE(gxCALEffIsDone(doc, &efficiency), 0);
    QVERIFY(energy && fwhm && efficiency);
    double width = 0, unc = 0;
    QCOMPARE(gxCALFwhmGetFwhmValue(doc, 661.657 / (3000.0 / 8192) - 0.5, 0, &width, &unc), 0);
    QVERIFY2(std::abs(width * 3000.0 / 8192 - 1.480) < 0.015, qPrintable(QString::number(width)));
    std::vector<uint32_t> c;
    QCOMPARE(gxSPCGetSpectrum(doc, &c), 0);
    QCOMPARE(int(c.size()), 8192);
    bool procedure = true;
    QCOMPARE(gxPROCIsProcedure(doc, &procedure), 0);
    QVERIFY(!procedure);
    gxDelHarlin(&doc);
  }
};

QTEST_GUILESS_MAIN(DemoFilesTest)
#include "test_demo_files.moc"
