// The silent run as the shell starts it: the real program as a process with
// a home folder of its own, on the demo spectrum with its bundled procedure
// (run from another folder, so the procedure's relative names must be taken
// from its own folder) and on a real spectrum; the document it writes read
// back, the report parsed and rendered in headless Chromium; every exit code
// as the shell sees it (8 bits: -14 is 242).
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <unistd.h>

#include "CNuclideResults.h"
#include "GxmlMask.h"
#include "HarlinAdminRecords.h"
#include "VelotraTestData.h"
#include "gx.h"
#include "support_process.h"

namespace {

int shell(int code) { return proc::shellCode(code); }
using proc::bytesOf;
using proc::demoFile;
const auto& writeVariant = proc::writeProcedureVariant;
const auto& runArgs = proc::silentRunArgs;

// The texts must come in this order in the output.
bool inOrder(const QString& out, const QStringList& texts, QString* missing) {
  int at = 0;
  for (const QString& t : texts) {
    const int found = out.indexOf(t, at);
    if (found < 0) {
      *missing = t;
      return false;
    }
    at = found + t.size();
  }
  return true;
}

struct PeakActivity {
  QString nuclide;
  double activity = 0, uncertainty = 0;
};

// The activity of each identified peak of a written document, read back
// from the file (the nuclide results are computed from them).
QList<PeakActivity> activitiesOf(const QString& document) {
  QList<PeakActivity> out;
  void* doc = nullptr;
  if (gxAddHarlin(&doc) != 0) return out;
  int n = 0;
  if (gxReadGXML(doc, document, GXML_DOCUMENT) == 0 && gxPEAKGetNumber(doc, &n) == 0 && n > 0) {
    std::vector<stDataHolder> centroids(static_cast<size_t>(n));
    int count = 0;
    gxPEAKGetCentroidsN(doc, centroids.data(), n, &count);
    for (int i = 0; i < count && i < n; ++i) {
      bool has = false;
      stNucLib line;
      stDataHolder a;
      const double c = centroids[size_t(i)].value;
      if (gxPEAKGetNucLibData(doc, c, &has, &line) == 0 && has &&
          gxPEAKGetActivity(doc, c, &a) == 0)
        out.append({line.label, a.value, a.uncertainty});
    }
  }
  gxDelHarlin(&doc);
  return out;
}

int peaksOf(const QString& document) {
  void* doc = nullptr;
  if (gxAddHarlin(&doc) != 0) return -1;
  int n = -1;
  if (gxReadGXML(doc, document, GXML_DOCUMENT) != 0 || gxPEAKGetNumber(doc, &n) != 0) n = -1;
  gxDelHarlin(&doc);
  return n;
}

// The report page: well-formed enough for a browser, with its sections and
// the spectrum image that the template asks for.
void checkReportPage(const QString& html, const QStringList& texts) {
  const QString page = QString::fromUtf8(bytesOf(html));
  QVERIFY2(page.contains(QLatin1String("<html"), Qt::CaseInsensitive), qPrintable(html));
  QVERIFY(page.contains(QLatin1String("</html>"), Qt::CaseInsensitive));
  QVERIFY2(page.contains(QRegularExpression(QStringLiteral("<meta[^>]*charset=\"?utf-8"),
                                            QRegularExpression::CaseInsensitiveOption)),
           qPrintable(page.left(300)));
  for (const QString& t : texts) QVERIFY2(page.contains(t), qPrintable(t));
  const QRegularExpression image(
      QStringLiteral("src=\"data:image/png;base64, ?([A-Za-z0-9+/=]+)\""));
  const QRegularExpressionMatch m = image.match(page);
  QVERIFY2(m.hasMatch(), "no spectrum image in the report");
  QImage plot;
  QVERIFY(plot.loadFromData(QByteArray::fromBase64(m.captured(1).toLatin1()), "PNG"));
  QVERIFY(plot.width() >= 800 && plot.height() >= 400);
}

// Renders a page in headless Chromium to a PNG and checks that it shows
// something: text in dark pixels on a light page.
void renderInChromium(const QString& html, const QString& png) {
  const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
  if (chromium.isEmpty()) QSKIP("chromium is not installed (scripts/setup installs it)");
  QTemporaryDir profile;
  QProcess p;
  p.start(chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                     "--user-data-dir=" + profile.path(), "--window-size=1600,2400",
                     "--screenshot=" + png, QUrl::fromLocalFile(html).toString()});
  QVERIFY(p.waitForFinished(90000));
  QImage shot(png);
  QVERIFY2(!shot.isNull(), qPrintable(QString::fromLocal8Bit(p.readAllStandardError())));
  int dark = 0;
  for (int y = 0; y < shot.height(); y += 4)
    for (int x = 0; x < shot.width(); x += 4) dark += qGray(shot.pixel(x, y)) < 100;
  QVERIFY2(dark > 200, qPrintable(png));
}

QString picturePath(const QString& name, const QTemporaryDir& fallback) {
  const QString folder = qEnvironmentVariable("VELOTRA_SCREENS");
  if (folder.isEmpty()) return fallback.filePath(name);
  QDir().mkpath(folder);
  return folder + QLatin1Char('/') + name;
}

}  // namespace

class SilentRunTest : public QObject {
  Q_OBJECT
 private slots:
  void theDemoSpectrum();
  void aRealSpectrum();
  void exitCodes_data();
  void exitCodes();
  void missingFilesOfTheProcedure_data();
  void missingFilesOfTheProcedure();
  void unwrittenOutputs();
  void readOnlyOutputFolder();
  void printsOnlyWhenAsked();
};

void SilentRunTest::theDemoSpectrum() {
  proc::Home home;
  QVERIFY(QDir(home.path()).mkpath(QStringLiteral("out")));
  const QString out = home.path() + QStringLiteral("/out/");
  // Started in the home folder, far from the procedure and its files.
  const proc::Result r = proc::run(home, runArgs(proc::demoSpectrum(), proc::demoProcedure(), out));
  QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.out + r.err));
  const QString document = out + QStringLiteral("demo.gxml"),
                report = out + QStringLiteral("demo.html");
  QString missing;
  QVERIFY2(inOrder(r.out,
                   {"Running in silence mode...",
                    "Reading inputs:",
                    "Sample ID: Demo check source",
                    "Sample weight: 1.000000 grams",
                    "Sample volume: 1.000000 cubic centimeters",
                    "spectrum filename: " + proc::demoSpectrum(),
                    "procedure filename: " + proc::demoProcedure(),
                    "output filename: " + document,
                    "no filename entered, so same as input filename will be used!",
                    "Preparing analysis...",
                    "Opening spectrum file... successfully done!",
                    "Setting sample parameters... successfully done!",
                    "Reading procedure file... successfully done!",
                    "Executing procedure...",
                    "Loading calibration file... successfully done!",
                    "Loading efficiency file... successfully done!",
                    "Loading analysis model file... successfully done!",
                    "Loading nucLib radiations file... successfully done!",
                    "Starting analysis...",
                    "Analysis finished...",
                    "Output file saved at: " + document,
                    "Report file saved at: " + report,
                    "Procedure execution finished..."},
                   &missing),
           qPrintable(missing + "\n---\n" + r.out));
  QVERIFY(!r.out.contains(QStringLiteral("ERROR")));
  QVERIFY(!r.out.contains(QStringLiteral("Loading ROIs file")));  // the procedure names none
  // Standard output is a pipe here: no colour escapes.
  QVERIFY(!r.out.contains(QLatin1Char('\x1b')));

  // The generator's check source: activities on the measurement's start.
  const struct {
    const char* label;
    double activity;
  } source[] = {{"Cs-137", 600.0}, {"Co-60", 240.0}, {"K-40", 500.0}};
  const QList<PeakActivity> found = activitiesOf(document);
  for (const auto& s : source) {
    int lines = 0;
    for (const PeakActivity& p : found) {
      if (!p.nuclide.startsWith(QLatin1String(s.label))) continue;
      ++lines;
      QVERIFY2(p.uncertainty > 0 && std::abs(p.activity - s.activity) <= 3 * p.uncertainty,
               qPrintable(QStringLiteral("%1: %2 +- %3 Bq, generated %4 Bq")
                              .arg(p.nuclide)
                              .arg(p.activity)
                              .arg(p.uncertainty)
                              .arg(s.activity)));
    }
    QVERIFY2(lines > 0, s.label);
  }
  checkReportPage(report, {"Velotra demo: check source Cs-137, Co-60, K-40", "Demo check source",
                           "Cs-137", "Co-60", "K-40", "661"});
  QTemporaryDir pictures;
  renderInChromium(report, picturePath(QStringLiteral("silent_run_demo_report.png"), pictures));
}

void SilentRunTest::aRealSpectrum() {
  VELOTRA_QREQUIRE_SPECTRA();
  // An HPGe spectrum with its own energy calibration: a procedure beside a
  // copy of the demo's efficiency, model and library, whose calibration file
  // is made from the spectrum itself.
  const QString spectrum = velotra_test::spectraFile(QStringLiteral("1110C NAA cave pottery.Spe"));
  proc::Home home;
  const QString lab = home.path() + QStringLiteral("/lab");
  QVERIFY(QDir().mkpath(lab + QStringLiteral("/out")));
  for (const char* f : {"demo.geff", "demo.gmod", "demo.grad", "demo.grep"})
    QVERIFY(QFile::copy(demoFile(f), lab + QLatin1Char('/') + QLatin1String(f)));
  void* doc = nullptr;
  QCOMPARE(gxAddHarlin(&doc), 0);
  QCOMPARE(gxSPCImportSPE(doc, spectrum), 0);
  QCOMPARE(gxWriteGXML(doc, lab + QStringLiteral("/pottery.gcal"), GXML_WRITE_CALIBRATION), 0);
  gxDelHarlin(&doc);
  const QString procedure = lab + QStringLiteral("/pottery.gpro");
  QVERIFY(writeVariant(proc::demoProcedure(), procedure, [](stProcedureData& p) {
    p.energyCalibrationFile = QStringLiteral("pottery.gcal");
  }));

  const QString out = lab + QStringLiteral("/out/pottery.gxml");
  const proc::Result r = proc::run(home, runArgs(spectrum, procedure, out), QString(), 180000);
  QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.out + r.err));
  QString missing;
  QVERIFY2(inOrder(r.out,
                   {"Opening spectrum file... successfully done!",
                    "Reading procedure file... successfully done!",
                    "Loading calibration file... successfully done!", "Starting analysis...",
                    "Output file saved at: " + out,
                    "Report file saved at: " + lab + QStringLiteral("/out/pottery.html"),
                    "Procedure execution finished..."},
                   &missing),
           qPrintable(missing + "\n---\n" + r.out));
  QVERIFY(peaksOf(out) > 10);
  int channels = 0;
  QCOMPARE(gxAddHarlin(&doc), 0);
  QCOMPARE(gxReadGXML(doc, out, GXML_DOCUMENT), 0);
  QCOMPARE(gxSPCGetNoChannels(doc, &channels), 0);
  QCOMPARE(channels, 16384);
  gxDelHarlin(&doc);
  const QString report = lab + QStringLiteral("/out/pottery.html");
  checkReportPage(report, {"Velotra demo", "Demo check source"});
  QTemporaryDir pictures;
  renderInChromium(report, picturePath(QStringLiteral("silent_run_real_report.png"), pictures));
}

// One command line per code of the command line and of the run.
void SilentRunTest::exitCodes_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<int>("code");
  const QString in = proc::demoSpectrum(), pro = proc::demoProcedure();
  const QStringList ok{"-m", "-i", in, "-w", "1", "-v", "1", "-p", pro};
  QTest::newRow("0 success") << ok + QStringList{"-d", "2024-05-14T09:30:00", "-o", "OUT/"} << 0;
  QTest::newRow("-1 invalid option") << QStringList{"-m", "--weight", "1"} << shell(-1);
  QTest::newRow("-14 no input") << QStringList{"-m", "-w", "1", "-v", "1", "-p", pro} << shell(-14);
  QTest::newRow("-15 blank output") << ok + QStringList{"-o", " "} << shell(-15);
  QTest::newRow("-16 no procedure")
      << QStringList{"-m", "-i", in, "-w", "1", "-v", "1"} << shell(-16);
  QTest::newRow("-17 blank sample ID") << ok + QStringList{"-s", " "} << shell(-17);
  QTest::newRow("-18 sample date") << ok + QStringList{"-d", "2024-13-01T00:00:00"} << shell(-18);
  QTest::newRow("-19 sample weight")
      << QStringList{"-m", "-i", in, "-w", "-2", "-v", "1", "-p", pro} << shell(-19);
  QTest::newRow("-20 sample volume")
      << QStringList{"-m", "-i", in, "-w", "1", "-v", "0", "-p", pro} << shell(-20);
  QTest::newRow("-21 calibration") << ok + QStringList{"-c", "0 -1 0"} << shell(-21);
  QTest::newRow("-10 spectrum not opened")
      << QStringList{"-m", "-i", "HOME/none.spe", "-w", "1", "-v", "1", "-p", pro, "-o", "OUT/"}
      << shell(-10);
  // A GXML file that holds no procedure section: read, but nothing to run.
  QTest::newRow("-40 procedure failed")
      << QStringList{"-m", "-i",  in, "-w", "1", "-v", "1", "-p", demoFile("demo.gmod"),
                     "-o", "OUT/"}
      << shell(-40);
  QTest::newRow("-41 procedure unreadable")
      << QStringList{"-m", "-i", in, "-w", "1", "-v", "1", "-p", "HOME/none.gpro", "-o", "OUT/"}
      << shell(-41);
}

void SilentRunTest::exitCodes() {
  QFETCH(QStringList, args);
  QFETCH(int, code);
  proc::Home home;
  // Runs refused on their command line end before anything is built.
  home.leakCheck = args.contains(QStringLiteral("OUT/"));
  QVERIFY(QDir(home.path()).mkpath(QStringLiteral("out")));
  for (QString& a : args) {
    a.replace(QStringLiteral("OUT/"), home.path() + QStringLiteral("/out/"));
    a.replace(QStringLiteral("HOME/"), home.path() + QLatin1Char('/'));
  }
  const proc::Result r = proc::run(home, args);
  QVERIFY2(r.finished, qPrintable(r.out + r.err));
  QVERIFY2(r.exitCode == code,
           qPrintable(QStringLiteral("exit %1\n").arg(r.exitCode) + r.out + r.err));
  const bool written = QFileInfo::exists(home.path() + QStringLiteral("/out/demo.gxml"));
  QCOMPARE(written, code == 0);
  // A refused run leaves the output folder as it was.
  if (code != 0) QVERIFY(QDir(home.path() + QStringLiteral("/out")).isEmpty());
  if (code == shell(-40)) QVERIFY(r.out.contains(QStringLiteral("The file holds no procedure")));
}

// Each file a procedure names, missing in turn: the run reports the step
// with the file and the reason, and the shell sees that step's code. A run
// that lacks a file it names writes nothing: its results would be wrong.
void SilentRunTest::missingFilesOfTheProcedure_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("line");
  QTest::newRow("-42 full template") << "full" << shell(-42) << "ERROR loading full template file!";
  QTest::newRow("-43 calibration")
      << "calibration" << shell(-43) << "ERROR loading calibration file!";
  QTest::newRow("-44 efficiency") << "efficiency" << shell(-44) << "ERROR loading efficiency file!";
  QTest::newRow("-45 analysis model")
      << "model" << shell(-45) << "ERROR loading analysis model file!";
  QTest::newRow("-46 ROIs") << "rois" << shell(-46) << "ERROR loading ROIs file!";
  QTest::newRow("-47 radiation library")
      << "library" << shell(-47) << "ERROR loading nucLib radiations file!";
  // The report asked for but its template missing: the run failed.
  QTest::newRow("-40 report template")
      << "template" << shell(-40) << "The report template could not be read";
}

void SilentRunTest::missingFilesOfTheProcedure() {
  QFETCH(QString, field);
  QFETCH(int, code);
  QFETCH(QString, line);
  proc::Home home;
  const QString lab = home.path() + QStringLiteral("/lab");
  QVERIFY(QDir().mkpath(lab + QStringLiteral("/out")));
  for (const char* f : {"demo.gcal", "demo.geff", "demo.gmod", "demo.grad", "demo.grep"})
    QVERIFY(QFile::copy(demoFile(f), lab + QLatin1Char('/') + QLatin1String(f)));
  const QString procedure = lab + QStringLiteral("/variant.gpro");
  QVERIFY(writeVariant(proc::demoProcedure(), procedure, [&](stProcedureData& p) {
    const QString missing = QStringLiteral("missing.") + field;
    if (field == "full") {
      p.fullTemplate = true;
      p.fullTemplateFile = missing;
    }
    if (field == "calibration") p.energyCalibrationFile = missing;
    if (field == "efficiency") p.efficiencyFile = missing;
    if (field == "model") p.modelFile = missing;
    if (field == "rois") p.roiFile = missing;
    if (field == "library") p.libraryFile = missing;
    if (field == "template") p.reportTemplate = missing;
  }));
  const QString out = lab + QStringLiteral("/out/");
  const proc::Result r = proc::run(home, runArgs(proc::demoSpectrum(), procedure, out));
  QVERIFY2(r.finished, qPrintable(r.out + r.err));
  QVERIFY2(r.exitCode == code,
           qPrintable(QStringLiteral("exit %1\n").arg(r.exitCode) + r.out + r.err));
  QVERIFY2(r.out.contains(line), qPrintable(r.out));
  QVERIFY2(r.out.contains(QStringLiteral("missing.") + field), qPrintable(r.out));
  QVERIFY(r.out.contains(QStringLiteral("Procedure execution failed!")));
  QVERIFY(!r.out.contains(QStringLiteral("Starting analysis...")));
  QVERIFY(QDir(out).isEmpty());
}

// A document or report that cannot be written fails the run with -15.
void SilentRunTest::unwrittenOutputs() {
  {
    // The output folder does not exist.
    proc::Home home;
    const proc::Result r = proc::run(home, runArgs(proc::demoSpectrum(), proc::demoProcedure(),
                                                   home.path() + "/nowhere/x.gxml"));
    QVERIFY2(r.exitCode == shell(-15), qPrintable(r.out + r.err));
    QVERIFY(r.out.contains(QStringLiteral("Output file could not be saved at:")));
  }
  {
    // The report's name is taken by a folder: refused before anything is
    // written, so no document stands without its report.
    proc::Home home;
    QVERIFY(QDir(home.path()).mkpath(QStringLiteral("out/x.html")));
    const proc::Result r = proc::run(
        home, runArgs(proc::demoSpectrum(), proc::demoProcedure(), home.path() + "/out/x.gxml"));
    QVERIFY2(r.exitCode == shell(-15), qPrintable(r.out + r.err));
    QVERIFY(!QFileInfo::exists(home.path() + "/out/x.gxml"));
    QVERIFY(r.out.contains(QStringLiteral("x.html")));
    QVERIFY(!r.out.contains(QStringLiteral("Starting analysis...")));
  }
}

void SilentRunTest::readOnlyOutputFolder() {
  if (geteuid() == 0) QSKIP("running as root: a read-only folder does not stop root from writing");
  proc::Home home;
  const QString out = home.path() + QStringLiteral("/readonly");
  QVERIFY(QDir().mkpath(out));
  QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  const proc::Result r =
      proc::run(home, runArgs(proc::demoSpectrum(), proc::demoProcedure(), out + "/x.gxml"));
  QFile::setPermissions(out,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QVERIFY2(r.exitCode == shell(-15), qPrintable(r.out + r.err));
  QVERIFY(!QFileInfo::exists(out + "/x.gxml"));
}

// A procedure that asks for a printed report: a silent run leaves the
// printer alone unless its command line says --print.
void SilentRunTest::printsOnlyWhenAsked() {
  proc::Home home;
  const QString lab = home.path() + QStringLiteral("/lab");
  QVERIFY(QDir().mkpath(lab + QStringLiteral("/out")));
  for (const char* f : {"demo.gcal", "demo.geff", "demo.gmod", "demo.grad", "demo.grep"})
    QVERIFY(QFile::copy(demoFile(f), lab + QLatin1Char('/') + QLatin1String(f)));
  const QString procedure = lab + QStringLiteral("/print.gpro");
  QVERIFY(writeVariant(proc::demoProcedure(), procedure,
                       [](stProcedureData& p) { p.reportOption1 = true; }));
  const QString refused =
      QStringLiteral("Report not printed: a silent run prints only with the option print.");
  for (const bool asked : {false, true}) {
    QStringList args = runArgs(proc::demoSpectrum(), procedure, lab + QStringLiteral("/out/"));
    if (asked) args << QStringLiteral("--print");
    const proc::Result r = proc::run(home, args);
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QCOMPARE(r.out.contains(refused), !asked);
  }
}

QTEST_MAIN(SilentRunTest)
#include "test_silent_run.moc"
