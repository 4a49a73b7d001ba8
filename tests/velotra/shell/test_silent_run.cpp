// The silent run as the shell starts it: the real program as a process with
// a home folder of its own, on the demo spectrum with its bundled procedure
// (run from another folder, so the procedure's relative names must be taken
// from its own folder) and on a real spectrum; the document it writes read
// back, the report parsed and rendered in headless Chromium; every exit code
// as the shell sees it (8 bits: -14 is 242).
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <map>
#include <unistd.h>

#include "CNuclideResults.h"
#include "DenseSpectra.h"
#include "GxmlMask.h"
#include "HarlinAdminRecords.h"
#include "JNUC.h"
#include "VelotraTestData.h"
#include "cNukeLib.h"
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

// What a run wrote to standard error besides the sanitizer's summary of the
// leak suppressions it used.
QStringList notesOf(const QString& err) {
  static const QRegularExpression summary(QStringLiteral(
      "^(-+|Suppressions used:|\\s*count\\s+bytes\\s+template|\\s*\\d+\\s+\\d+\\s+\\S+)\\s*$"));
  QStringList notes;
  for (const QString& line : err.split(QLatin1Char('\n')))
    if (!line.trimmed().isEmpty() && !summary.match(line).hasMatch()) notes << line;
  return notes;
}

// The nuclide activities of a report page as the user reads them: the
// first and the last cell of each row of the quantification table, a value
// written "(6.035 ± 0.056)E+02".
QList<PeakActivity> nuclideActivitiesOf(const QString& html) {
  QList<PeakActivity> out;
  const QString page = QString::fromUtf8(bytesOf(html));
  const int table = page.indexOf(QStringLiteral("Nuclide activity"));
  if (table < 0) return out;
  static const QRegularExpression row(QStringLiteral("<tr>(.*?)</tr>"),
                                      QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression cell(QStringLiteral("<td[^>]*>(.*?)</td>"),
                                       QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression value(
      QStringLiteral("\\(\\s*([-0-9.]+)\\s*(?:&plusmn;|\u00B1)\\s*([-0-9.]+)\\s*\\)E([-+][0-9]+)"));
  static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
  for (auto r = row.globalMatch(page, table); r.hasNext();) {
    QStringList cells;
    const QString body = r.next().captured(1);
    for (auto c = cell.globalMatch(body); c.hasNext();) cells << c.next().captured(1);
    if (cells.size() < 5) continue;
    const QRegularExpressionMatch v = value.match(cells.last());
    if (!v.hasMatch()) continue;
    const double scale = std::pow(10.0, v.captured(3).toInt());
    out.append({QString(cells.first()).remove(tags).trimmed(), v.captured(1).toDouble() * scale,
                v.captured(2).toDouble() * scale});
  }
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
  void bundledProceduresOnRealSpectra_data();
  void bundledProceduresOnRealSpectra();
  void aColumnTableWithoutLiveTime();
  void unfittedPeaksAreToldWithTheirReasons();
  void calibrationsPlainlyWrongAreWarned_data();
  void calibrationsPlainlyWrongAreWarned();
  void aYieldCorrectionOffIsWarned();
};

// A dense spectrum whose long multiplets leave two peaks without a fit (one
// whose piece did not converge, one whose values were not usable): the log
// says how many of the document's peaks were fitted and why the others were
// not, between the fit and the quantification, and its counts are those of
// the document the run wrote.
// Calibrations that pass every check of their numbers but are plainly wrong
// for the demo spectrum, whose peaks lie at 0.183 + 0.366 keV per channel
// with widths of 0.646 + 0.0289 sqrt(E) + 1.48e-4 E keV: at a tenth of the
// gain, 500 keV lower or bent by 1e-5 keV per channel squared (33 keV at
// Cs-137's channel 1806) its strong peaks fall on no library line; at ten
// times the widths, or without the constant term (0.53 of the widths at
// 662 keV), the widths disagree with those fitted by more than 1.5 times.
// Each is said on the console and in the report, and the run ends with
// -48, its outputs written.
void SilentRunTest::calibrationsPlainlyWrongAreWarned_data() {
  QTest::addColumn<int>("change");
  QTest::addColumn<QString>("warning");
  const QString energy = QStringLiteral(
      "the energy calibration puts the strongest peaks at no line of the library: check the "
      "calibration");
  const QString width = QStringLiteral("the FWHM calibration gives the strongest peaks");
  // Bent by 1e-5 keV per channel squared the low lines stay within a few
  // keV: the identification measures a scale on them, beyond its windows.
  const QString scale = QStringLiteral(
      "the energy calibration is off by more than the identification windows: recalibrate");
  QTest::newRow("gain x0.1") << 0 << energy;
  QTest::newRow("offset -500 keV") << 1 << energy;
  QTest::newRow("quadratic +1e-5") << 2 << scale;
  QTest::newRow("FWHM x10") << 3 << width;
  QTest::newRow("FWHM c0 = 0") << 4 << width;
}

void SilentRunTest::calibrationsPlainlyWrongAreWarned() {
  QFETCH(int, change);
  QFETCH(QString, warning);
  proc::Home home;
  const QString lab = home.path() + QStringLiteral("/lab");
  QVERIFY(QDir().mkpath(lab + QStringLiteral("/out")));
  for (const char* f : {"demo.gpro", "demo.geff", "demo.gmod", "demo.grad", "demo.grep"})
    QVERIFY(QFile::copy(demoFile(f), lab + QLatin1Char('/') + QLatin1String(f)));
  void* doc = nullptr;
  QCOMPARE(gxAddHarlin(&doc), 0);
  QCOMPARE(gxReadGXML(doc, demoFile("demo.gcal"), GXML_READ_CALIBRATION), 0);
  double e[6], w[6], k[6];
  QCOMPARE(gxCALEnGetCoeff(doc, &e[0], &e[1], &e[2], &e[3], &e[4], &e[5]), 0);
  QCOMPARE(gxCALFwhmGetCoeff(doc, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5]), 0);
  QCOMPARE(gxCALFwhmEnGetCoeff(doc, &k[0], &k[1], &k[2], &k[3], &k[4], &k[5]), 0);
  if (change == 0) e[2] *= 0.1;
  if (change == 1) e[0] = -500;
  if (change == 2) e[4] = 1e-5;
  for (int i = 0; i < 6; i += 2) {
    if (change == 3) w[i] *= 10, k[i] *= 10;
    if (change == 4 && i == 0) w[i] = k[i] = 0;
  }
  QCOMPARE(gxCALEnSetCoeff(doc, e[0], e[1], e[2], e[3], e[4], e[5]), 0);
  QCOMPARE(gxCALFwhmSetCoeff(doc, w[0], w[1], w[2], w[3], w[4], w[5]), 0);
  QCOMPARE(gxCALFwhmEnSetCoeff(doc, k[0], k[1], k[2], k[3], k[4], k[5]), 0);
  QCOMPARE(gxWriteGXML(doc, lab + QStringLiteral("/demo.gcal"), GXML_WRITE_CALIBRATION), 0);
  gxDelHarlin(&doc);

  const proc::Result r =
      proc::run(home, runArgs(proc::demoSpectrum(), lab + QStringLiteral("/demo.gpro"),
                              lab + QStringLiteral("/out/")));
  QVERIFY2(r.finished && r.exitCode == shell(-48), qPrintable(r.out + r.err));
  QString missing;
  QVERIFY2(inOrder(r.out,
                   {"Loading calibration file... successfully done!", "WARNING: ", warning,
                    "Analysis finished...", "Report file saved at:"},
                   &missing),
           qPrintable(missing + "\n---\n" + r.out));
  QString inReport = warning;
  inReport[0] = inReport[0].toUpper();
  QVERIFY(QString::fromUtf8(bytesOf(lab + QStringLiteral("/out/demo.html"))).contains(inReport));
}

// A model without the identification's yield correction weighs a nuclide's
// 0.1 % lines as its 90 % ones: the run still names what it can, and says so.
void SilentRunTest::aYieldCorrectionOffIsWarned() {
  proc::Home home;
  const QString lab = home.path() + QStringLiteral("/lab");
  QVERIFY(QDir().mkpath(lab + QStringLiteral("/out")));
  for (const char* f : {"demo.gpro", "demo.geff", "demo.gcal", "demo.grad", "demo.grep"})
    QVERIFY(QFile::copy(demoFile(f), lab + QLatin1Char('/') + QLatin1String(f)));
  QByteArray model = bytesOf(demoFile("demo.gmod"));
  QVERIFY(model.contains("<CORR_YIELD>1</CORR_YIELD>"));
  model.replace("<CORR_YIELD>1</CORR_YIELD>", "<CORR_YIELD>0</CORR_YIELD>");
  {
    QFile f(lab + QStringLiteral("/demo.gmod"));
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(model) == model.size());
  }
  const proc::Result r = proc::run(home, runArgs(proc::demoSpectrum(), lab + QStringLiteral("/demo.gpro"),
                                                 lab + QStringLiteral("/out/")));
  QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.out + r.err));
  QVERIFY2(r.out.contains(QStringLiteral("WARNING: the identification's yield correction is off")),
           qPrintable(r.out));
}

void SilentRunTest::unfittedPeaksAreToldWithTheirReasons() {
  proc::Home home;
  QVERIFY(QDir(home.path()).mkpath(QStringLiteral("out")));
  const QString spectrum = home.path() + QStringLiteral("/dense.spe");
  {
    const std::string text = densespectra::speText(densespectra::make(4096, 400, 2.0, 3), "dense");
    QFile f(spectrum);
    QVERIFY(f.open(QIODevice::WriteOnly) &&
            f.write(text.data(), qint64(text.size())) == qint64(text.size()));
  }
  const QString out = home.path() + QStringLiteral("/out/");
  const QString procedure =
      proc::projectRoot() + QStringLiteral("/velotra/resources/procedures/hpge.gpro");
  const proc::Result r = proc::run(home, runArgs(spectrum, procedure, out));
  QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.out + r.err));
  static const QRegularExpression told(QStringLiteral(
      "\\t\\tFitting peaks\\.\\.\\.\\n\\t\\t(\\d+) of (\\d+) peaks fitted; not fitted: ([^\\n]+)\\n"
      "\\t\\tQuantifying peaks\\.\\.\\."));
  const QRegularExpressionMatch m = told.match(r.out);
  QVERIFY2(m.hasMatch(), qPrintable(r.out));
  const int fitted = m.captured(1).toInt(), peaks = m.captured(2).toInt();
  QVERIFY(fitted < peaks);
  // Each reason with its count; together they are the peaks not fitted.
  int notFitted = 0;
  QStringList reasons;
  static const QRegularExpression reason(QStringLiteral("(\\d+) (.+?)(?=, \\d|$)"));
  for (auto i = reason.globalMatch(m.captured(3)); i.hasNext();) {
    const QRegularExpressionMatch c = i.next();
    notFitted += c.captured(1).toInt();
    reasons << c.captured(2);
  }
  QCOMPARE(notFitted, peaks - fitted);
  QVERIFY2(reasons.contains(QStringLiteral("whose ROI fit did not converge")) &&
               reasons.contains(QStringLiteral("whose fitted height, position or width was not usable")),
           qPrintable(m.captured(3)));

  void* doc = nullptr;
  QCOMPARE(gxAddHarlin(&doc), 0);
  QCOMPARE(gxReadGXML(doc, out + QStringLiteral("dense.gxml"), GXML_DOCUMENT), 0);
  int n = 0;
  QCOMPARE(gxPEAKGetNumber(doc, &n), 0);
  std::vector<stDataHolder> centroids(size_t(std::max(n, 1)));
  int count = 0;
  QCOMPARE(gxPEAKGetCentroidsN(doc, centroids.data(), n, &count), 0);
  int withArea = 0;
  for (int i = 0; i < count; ++i) {
    stFitResults fit;
    withArea += gxPEAKGetFitResults(doc, centroids[size_t(i)].value, &fit) == 0 && fit.hasArea();
  }
  gxDelHarlin(&doc);
  QCOMPARE(count, peaks);
  QCOMPARE(withArea, fitted);
}

// The demo spectrum as another program exports it: a comma-separated table
// of channel and counts with a heading, a header line the reader does not
// know, and no live time. The run reads it as it reads a text table, prints
// what the import noted, names its nuclides and says why it gives no
// activities.
void SilentRunTest::aColumnTableWithoutLiveTime() {
  void* demo = nullptr;
  QCOMPARE(gxAddHarlin(&demo), 0);
  QCOMPARE(gxSPCImportSPE(demo, proc::demoSpectrum()), 0);
  std::vector<uint32_t> counts;
  QCOMPARE(gxSPCGetSpectrum(demo, &counts), 0);
  gxDelHarlin(&demo);
  QByteArray table = "Detector: HPGe 40 %\r\nChannel,Counts\r\n";
  for (size_t i = 0; i < counts.size(); ++i)
    table += QByteArray::number(qulonglong(i)) + ',' + QByteArray::number(counts[i]) + "\r\n";
  proc::Home home;
  QVERIFY(QDir(home.path()).mkpath(QStringLiteral("out")));
  const QString csv = home.path() + QStringLiteral("/demo.csv");
  QFile f(csv);
  QVERIFY(f.open(QIODevice::WriteOnly) && f.write(table) == table.size());
  f.close();
  const QString out = home.path() + QStringLiteral("/out/table.gxml");
  const proc::Result r = proc::run(home, runArgs(csv, proc::demoProcedure(), out));
  QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.out + r.err));
  QVERIFY2(r.out.contains(QStringLiteral("The spectrum holds no live time")), qPrintable(r.out));
  QVERIFY2(r.out.contains(QStringLiteral("No live time: activities are not computed.")),
           qPrintable(r.out));
  QVERIFY2(
      r.out.contains(QStringLiteral(
          "\tNOTE: Text spectrum: not read from the header: line 1 \"Detector: HPGe 40 %\"\n")),
      qPrintable(r.out));
  const QString page = QString::fromUtf8(bytesOf(home.path() + QStringLiteral("/out/table.html")));
  QVERIFY(page.contains(QStringLiteral("No live time: activities need the spectrum's live time")));
  void* doc = nullptr;
  QCOMPARE(gxAddHarlin(&doc), 0);
  QCOMPARE(gxReadGXML(doc, out, GXML_DOCUMENT), 0);
  int n = 0;
  QCOMPARE(gxPEAKGetNumber(doc, &n), 0);
  std::vector<stDataHolder> centroids(size_t(std::max(n, 1)));
  int count = 0;
  gxPEAKGetCentroidsN(doc, centroids.data(), n, &count);
  QStringList named;
  for (int i = 0; i < count && i < n; ++i) {
    bool has = false;
    stNucLib line;
    if (gxPEAKGetNucLibData(doc, centroids[size_t(i)].value, &has, &line) == 0 && has)
      named << line.label.section(QLatin1Char(' '), 0, 0);
  }
  gxDelHarlin(&doc);
  for (const char* want : {"Cs-137", "Co-60", "K-40", "Pb-214", "Bi-214", "Tl-208"})
    QVERIFY2(named.contains(QLatin1String(want)),
             qPrintable(QLatin1String(want) + QStringLiteral(" not named")));
}

void SilentRunTest::theDemoSpectrum() {
  proc::Home home;
  QVERIFY(QDir(home.path()).mkpath(QStringLiteral("out")));
  const QString out = home.path() + QStringLiteral("/out/");
  // A value of a type the program registers itself, stored by an earlier
  // window: the run reads the whole store, and writes it, before and after
  // the window is built.
  const QString coloursKey = QStringLiteral("preferences/efficiencycalibrationdialog/colors");
  const QList<QColor> colours{QColor(10, 20, 30, 150), QColor(Qt::yellow)};
  home.setSetting(coloursKey, QVariant::fromValue(colours));
  // Started in the home folder, far from the procedure and its files.
  const proc::Result r = proc::run(home, runArgs(proc::demoSpectrum(), proc::demoProcedure(), out));
  QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.out + r.err));
  QCOMPARE(home.setting(coloursKey).value<QList<QColor>>(), colours);
  // Nobody's session: the run leaves none behind, named or not.
  QVERIFY(!home.setting(QStringLiteral("spectra/sessions/names")).isValid());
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
  // Every peak fitted: no line tells of any that was not.
  QVERIFY(!r.out.contains(QStringLiteral("not fitted")));
  QVERIFY(!r.out.contains(QStringLiteral("Loading ROIs file")));  // the procedure names none
  // Standard output is a pipe here: no colour escapes.
  QVERIFY(!r.out.contains(QLatin1Char('\x1b')));

  // Qt's own notes stay off the console; the run's lines are all there is.
  QVERIFY2(notesOf(r.err).isEmpty(), qPrintable(r.err));

  // The generator's activities on the measurement's start, check source and
  // background (make_demo.cpp): each nuclide's activity, the figure the user
  // reads, within two of its standard uncertainties.
  const struct {
    const char* label;
    double activity;
  } generated[] = {{"Cs-137", 600.0}, {"Co-60", 240.0}, {"K-40", 500.0},  {"Pb-214", 50.0},
                   {"Bi-214", 50.0},  {"Pb-212", 60.0}, {"Tl-208", 20.0}, {"Ac-228", 30.0}};
  const QList<PeakActivity> nuclides = nuclideActivitiesOf(report);
  for (const auto& g : generated) {
    const auto it = std::find_if(nuclides.begin(), nuclides.end(), [&](const PeakActivity& a) {
      return a.nuclide == QLatin1String(g.label);
    });
    QStringList seen;
    for (const PeakActivity& a : nuclides) seen << a.nuclide;
    QVERIFY2(it != nuclides.end(),
             qPrintable(QLatin1String(g.label) + QStringLiteral(" not among ") +
                        seen.join(QStringLiteral(", "))));
    QVERIFY2(it->uncertainty > 0 && std::abs(it->activity - g.activity) <= 2 * it->uncertainty,
             qPrintable(QStringLiteral("%1: %2 +- %3 Bq, generated %4 Bq")
                            .arg(it->nuclide)
                            .arg(it->activity)
                            .arg(it->uncertainty)
                            .arg(g.activity)));
  }
  checkReportPage(report,
                  {"Velotra demo: check source Cs-137, Co-60, K-40", "Demo check source", "Cs-137",
                   "Co-60", "K-40", "661", "Pb-214", "Bi-214", "Pb-212", "Tl-208", "Ac-228"});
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
  // A guard against a hung run only: a sanitized analysis of this spectrum
  // takes half a minute alone and several times that beside other tests.
  const proc::Result r = proc::run(home, runArgs(spectrum, procedure, out), QString(), 540000);
  // The file's FWHM calibration is the width a new document starts with,
  // not this detector's: the run says so and does not end as a success,
  // though its outputs are written.
  QVERIFY2(r.finished && r.exitCode == shell(-48), qPrintable(r.out + r.err));
  QString missing;
  QVERIFY2(inOrder(r.out,
                   {"Opening spectrum file... successfully done!",
                    "Reading procedure file... successfully done!",
                    "Loading calibration file... successfully done!", "Starting analysis...",
                    "WARNING: the FWHM calibration gives the strongest peaks",
                    "times the widths they were fitted with", "check the FWHM calibration",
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
  // Its slope grows past any detector's over the spectrum's 8192 channels.
  QTest::newRow("-21 calibration beyond the channels")
      << ok + QStringList{"-c", "0 1 1", "-o", "OUT/"} << shell(-21);
  // 2.5 * 8191 = 20477.5 keV at the demo's last channel.
  QTest::newRow("-21 calibration beyond 20 MeV")
      << ok + QStringList{"-c", "0 2.5 0", "-o", "OUT/"} << shell(-21);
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
  // No efficiency named: the run identifies and measures, and succeeds.
  QTest::newRow("0 no efficiency")
      << "no efficiency" << 0 << "No efficiency file: activities need an efficiency";
  QTest::newRow("-45 analysis model")
      << "model" << shell(-45) << "ERROR loading analysis model file!";
  QTest::newRow("-46 ROIs") << "rois" << shell(-46) << "ERROR loading ROIs file!";
  QTest::newRow("-47 radiation library")
      << "library" << shell(-47) << "ERROR loading nucLib radiations file!";
  QTest::newRow("0 no radiation library") << "no library" << 0 << "No radiation library file";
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
    if (field == "no efficiency") p.efficiencyFile.clear();
    if (field == "no library") p.libraryFile.clear();
    if (field == "template") p.reportTemplate = missing;
  }));
  const QString out = lab + QStringLiteral("/out/");
  const proc::Result r = proc::run(home, runArgs(proc::demoSpectrum(), procedure, out));
  QVERIFY2(r.finished, qPrintable(r.out + r.err));
  QVERIFY2(r.exitCode == code,
           qPrintable(QStringLiteral("exit %1\n").arg(r.exitCode) + r.out + r.err));
  QVERIFY2(r.out.contains(line), qPrintable(r.out));
  if (code == 0) {
    // An optional file left out: the run analyses and writes its outputs.
    QVERIFY2(!r.out.contains(QStringLiteral("Procedure execution failed!")), qPrintable(r.out));
    QVERIFY(QFileInfo::exists(out + QStringLiteral("demo.gxml")));
    return;
  }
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

// The bundled procedures as a laboratory would run them on spectra of other
// laboratories, one per detector kind. The spectra without an energy
// calibration of their own get one on the command line, worked out by hand
// from their peaks: NaI background K-40 1460.8, Bi-214 609.3, 1120.3 and
// 1764.5 keV (linear least squares); CsI Ba-133 81.0 and 356.0, Cs-137 661.7
// and K-40 1460.8 keV (quadratic); digiBASE Ba-133 302.9, 356.0 and 383.9,
// Cs-137 661.7 keV (linear); the CNF file's own says 0.5 keV per channel,
// where its Pb-214 295.2 and 351.9, Bi-214 609.3 and 1120.3 and K-40
// 1460.8 keV lines put 0.7496. The nuclides each must name, and the ones
// it must not, were worked out by hand from the peaks of the spectrum and
// the published lines (the closing note of the work has the whole table):
// the pottery's Eu-154 (723.3, 873.2, 996.3, 1004.7 and 1274.4 keV; its
// 123.1 keV line a shoulder of Eu-152's 121.8) holds the 1274.4 keV peak,
// not Na-22; its Pb-212 (238.6 keV) and the background's show no 300.1 keV
// line, which their 238.6 keV peaks put below its detection limit; the
// CsI's and the digiBASE's 356 keV peak is Ba-133's, not I-131's 364.5;
// the pottery's 889.3 and 1120.5 keV peaks are Sc-46's and the N42 file's
// 846.8, 1810.7 and 2113.1 keV peaks Mn-56's, activation products the
// germanium library holds; the pottery's 295 keV peak is not Pb-214's, whose
// stronger 351.9 keV line shows no peak; the NaI background's 609.3, 1120.3
// and 1764.5 keV peaks are Bi-214's. The digiBASE's gain 1 % low (its
// calibration times 0.99) moves its lines by no more than 7 keV, well
// within their peaks' widths: it names what it names at its own, not
// Pb-214 on Ba-133's 356 keV peak, as Bi-214 (609.3, 1120.3 keV) shows
// nothing, nor Ra-224 on its 241 keV line, as Pb-212's 238.6 keV line ten
// times stronger shows nothing.
// Whatever a run names holds a peak of one of its key lines, and no
// actinide takes the lead x-rays of a shield.
void SilentRunTest::bundledProceduresOnRealSpectra_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("procedure");
  QTest::addColumn<QString>("calibration");
  QTest::addColumn<int>("code");
  QTest::addColumn<QStringList>("named");
  QTest::addColumn<QStringList>("notNamed");
  const QStringList pottery = {"Eu-152", "Eu-154", "Cs-134", "Sc-46", "Co-60", "K-40", "Tl-208", "Pb-212"};
  const QStringList notInPottery = {"Na-22", "Bi-214", "Pb-214", "Am-241"};
  QTest::newRow("HPGe pottery SPE") << "1110C NAA cave pottery.Spe"
                                    << "hpge"
                                    << "" << 0 << pottery << notInPottery;
  QTest::newRow("HPGe pottery CHN") << "1110C NAA cave pottery.CHN"
                                    << "hpge"
                                    << "" << 0 << pottery << notInPottery;
  QTest::newRow("HPGe N42 background")
      << "Mn56_DetX_Shielded.n42"
      << "hpge"
      << "" << 0 << QStringList{"Mn-56", "Pb-214", "Bi-214", "Pb-212", "Bi-212", "Ac-228", "Tl-208", "K-40"}
      << QStringList{"Ra-224"};
  // Its live and real time are 0 s: it holds none, and is named only.
  QTest::newRow("HPGe CNF") << "2025-11-11_17-43-19-121196.cnf"
                            << "hpge"
                            << "1.76 0.7496 0" << 0 << QStringList{"Pb-214", "Bi-214", "K-40"}
                            << QStringList{"Ra-224"};
  QTest::newRow("NaI background") << "nai_detector.spe"
                                  << "scintillator"
                                  << "-42.43 2.0651 0" << 0 << QStringList{"K-40", "Bi-214"}
                                  << QStringList{"Y-88", "Am-241"};
  QTest::newRow("CsI Ba-133 and Cs-137")
      << "SGM102432.spe"
      << "scintillator"
      << "14.616 0.55431 3.0008e-05" << 0 << QStringList{"Cs-137", "K-40", "Ba-133"}
      << QStringList{"I-131"};
  QTest::newRow("digiBASE") << "digibase_5min_30_1.spe"
                            << "scintillator"
                            << "5.135 1.64324 0" << 0 << QStringList{"Cs-137", "Ba-133"}
                            << QStringList{"Pb-212", "I-131", "U-235", "Co-57"};
  // A gain 1 % low moves the lines within their windows: the names hold.
  QTest::newRow("digiBASE x0.99") << "digibase_5min_30_1.spe"
                                  << "scintillator"
                                  << "5.08365 1.62681 0" << 0 << QStringList{"Cs-137", "Ba-133"}
                                  << QStringList{"Pb-214", "Ra-224", "Pb-212", "I-131"};
  // At a gain 2 % off the strongest peak, Cs-137's or K-40's, lies beyond
  // its line's window, and the spectrum holds too few strong lines to
  // measure a scale on: the run warns that the calibration is off.
  QTest::newRow("digiBASE x0.98") << "digibase_5min_30_1.spe"
                                  << "scintillator"
                                  << "5.0323 1.61038 0" << shell(-48) << QStringList{"Ba-133"}
                                  << QStringList{"Pb-212", "I-131", "U-235", "Co-57"};
  QTest::newRow("digiBASE x1.02") << "digibase_5min_30_1.spe"
                                  << "scintillator"
                                  << "5.2377 1.6761 0" << shell(-48) << QStringList{"Ba-133"}
                                  << QStringList{"Pb-212", "I-131", "U-235", "Co-57"};
  QTest::newRow("NaI background x0.98") << "nai_detector.spe"
                                        << "scintillator"
                                        << "-41.5814 2.0238 0" << shell(-48) << QStringList()
                                        << QStringList{"Y-88", "Am-241"};
  // Its calibration is all zeros: nothing can be named, and the run says why.
  QTest::newRow("digiBASE uncalibrated") << "digibase_5min_30_1.spe"
                                         << "scintillator"
                                         << "" << shell(-40) << QStringList() << QStringList();
}

void SilentRunTest::bundledProceduresOnRealSpectra() {
  VELOTRA_QREQUIRE_SPECTRA();
  QFETCH(QString, file);
  QFETCH(QString, procedure);
  QFETCH(QString, calibration);
  QFETCH(int, code);
  QFETCH(QStringList, named);
  QFETCH(QStringList, notNamed);
  proc::Home home;
  QVERIFY(QDir(home.path()).mkpath(QStringLiteral("out")));
  const QString out = home.path() + QStringLiteral("/out/run.gxml");
  QStringList args =
      runArgs(velotra_test::spectraFile(file),
              proc::projectRoot() + QStringLiteral("/velotra/resources/procedures/") + procedure +
                  QStringLiteral(".gpro"),
              out);
  if (!calibration.isEmpty()) args << QStringLiteral("--calibration") << calibration;
  const proc::Result r = proc::run(home, args);
  QVERIFY2(r.finished && r.exitCode == code,
           qPrintable(QStringLiteral("exit %1\n").arg(r.exitCode) + r.out + r.err));
  QVERIFY2(notesOf(r.err).isEmpty(), qPrintable(r.err));
  QVERIFY(r.out.contains(QStringLiteral("No efficiency file: activities need an efficiency")));
  QCOMPARE(r.out.contains(QStringLiteral("The spectrum holds no live time")),
           file.endsWith(QLatin1String(".cnf")));
  if (code == shell(-40))
    QVERIFY2(r.out.contains(QStringLiteral("no energy calibration")), qPrintable(r.out));
  QCOMPARE(r.out.contains(QStringLiteral(
               "the energy calibration is off by more than the identification windows: recalibrate")),
           code == shell(-48));
  QVERIFY(QFileInfo(home.path() + QStringLiteral("/out/run.html")).isFile());

  cNukeLib library;
  QVERIFY(
      library.openNukeLib(proc::projectRoot() + QStringLiteral("/velotra/resources/nukeLib.xml")));
  // The library's holder does not own its handle: free it on every way out.
  struct Closing {
    cNukeLib& l;
    ~Closing() {
      l.closeNukeLib();
      CNUC* handle = static_cast<CNUC*>(l.getNukeLibHandler());
      JNUCDelNUC(&handle);
    }
  } closing{library};
  CNUC* nuc = static_cast<CNUC*>(library.getNukeLibHandler());
  void* doc = nullptr;
  QCOMPARE(gxAddHarlin(&doc), 0);
  QCOMPARE(gxReadGXML(doc, out, GXML_DOCUMENT), 0);
  QCOMPARE(gxNUKsetMainNukeLib(doc, nuc), 0);
  // The document carries the detector kind of the procedure's model.
  int type = 0;
  QString crystal;
  QCOMPARE(gxDETGetDetectorData(doc, &type, nullptr, &crystal, nullptr, nullptr, nullptr, nullptr), 0);
  QCOMPARE(type, procedure == QLatin1String("hpge") ? 15 : 1);
  QVERIFY2(crystal.startsWith(procedure == QLatin1String("hpge") ? QLatin1String("HPGe") : QLatin1String("NaI")),
           qPrintable(crystal));
  int n = 0;
  QCOMPARE(gxPEAKGetNumber(doc, &n), 0);
  std::vector<stDataHolder> centroids(size_t(std::max(n, 1)));
  int count = 0;
  gxPEAKGetCentroidsN(doc, centroids.data(), n, &count);
  std::map<QString, std::pair<int, int>> nuclides;  // name: Z, A
  QMap<QString, bool> keyHolders;                   // name: holds a key line's peak
  for (int i = 0; i < count && i < n; ++i) {
    const double c = centroids[size_t(i)].value;
    double e = 0;
    gxCALEnGetEnOfChn(doc, c, &e);
    bool has = false;
    stNucLib line;
    if (gxPEAKGetNucLibData(doc, c, &has, &line) != 0 || !has) continue;
    if (line.radiationType < 1 || line.radiationType > 7) continue;  // artefacts and annihilation
    int z = 0, a = 0;
    QCOMPARE(JNUCGetRadiation(nuc, line.radiationKey, &z, &a, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
             0);
    const QString name = line.label.section(QLatin1Char(' '), 0, 0);
    nuclides[name] = {z, a};
    std::vector<stALibRadiation> lines;
    int m = 0;
    QCOMPARE(gxNUKGetRadiationsFromZA(doc, z, a, &lines, &m), 0);
    const bool key = std::any_of(lines.begin(), lines.end(), [&](const stALibRadiation& l) {
      return l.radKey == line.radiationKey && l.isKeyLine;
    });
    keyHolders[name] = keyHolders.value(name) || key;
    // The lead K x-rays of a shield (72 to 88 keV) are no actinide's.
    QVERIFY2(!(z >= 89 && e > 70 && e < 90),
             qPrintable(name + QStringLiteral(" named at %1 keV").arg(e)));
  }
  QStringList all;
  for (const auto& n : nuclides) all << n.first;
  for (const QString& want : named)
    QVERIFY2(nuclides.count(want),
             qPrintable(want + QStringLiteral(" not named: ") + all.join(QLatin1Char(' '))));
  for (const QString& wrong : notNamed)
    QVERIFY2(!nuclides.count(wrong),
             qPrintable(wrong + QStringLiteral(" named: ") + all.join(QLatin1Char(' '))));
  // Through a calibration it warns of, a key line may lie beyond its window.
  for (const QString& name : keyHolders.keys())
    QVERIFY2(code == shell(-48) || keyHolders.value(name),
             qPrintable(name + QStringLiteral(" named without a peak of a key line")));
  gxDelHarlin(&doc);
}

QTEST_MAIN(SilentRunTest)
#include "test_silent_run.moc"
