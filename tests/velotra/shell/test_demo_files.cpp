// The demo files of the run command: what their generator makes, byte for
// byte, and a spectrum that looks like the one it claims to be (one hour of
// live time, Cs-137, Co-60 and K-40 lines where 3000 keV over 8192 channels
// puts them, with an HPGe width).
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <vector>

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
    for (const char* name : {"demo.spe", "demo.gcal", "demo.geff", "demo.gmod", "demo.grad", "demo.grep", "demo.gpro"}) {
      const QByteArray made = bytesOf(dir.path() + QLatin1Char('/') + QLatin1String(name));
      QVERIFY(!made.isEmpty());
      QVERIFY2(made == bytesOf(proc::projectRoot() + QStringLiteral("/velotra/resources/demo/") + QLatin1String(name)),
               "velotra/resources/demo is not what velotra_make_demo makes; run it into that folder");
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
};

QTEST_GUILESS_MAIN(DemoFilesTest)
#include "test_demo_files.moc"
