// Whole batches as a user runs them: the dialog, and for each file the main
// window's work in a hidden view with the built-in nuclear data library,
// over the demo spectrum, the real spectra and a corrupt file, with the
// bundled procedure.
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include "BatchAnalysisDialog.h"
#include "BatchItems.h"
#include "Prompts.h"
#include "VelotraTestData.h"
#include "gx.h"
#include "support_batch.h"

namespace {

template <typename W>
W* w(QObject* d, const char* name) {
  auto* found = d->findChild<W*>(QLatin1String(name));
  if (!found) qFatal("no widget %s", name);
  return found;
}

// The real spectra of the shared folder: every file but its notes and schema.
QStringList realSpectra() {
  QStringList files;
  const QDir dir(velotra_test::spectraDir());
  for (const QFileInfo& f : dir.entryInfoList(QDir::Files, QDir::Name))
    if (f.suffix() != "md" && f.suffix() != "xsd") files << f.absoluteFilePath();
  return files;
}

int fittedPeaks(const QString& document) {
  void* doc = batchtest::newDocument();
  int fitted = -1;
  if (gxReadGXML(doc, document, 0xFFFFFFFFu) == 0) gxPEAKGetNumberFitted(doc, &fitted);
  gxDelHarlin(&doc);
  return fitted;
}

QByteArray bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The dialog set up with the bundled procedure and its report template,
// every file handed to the main window's work for one file.
struct Run {
  explicit Run(const QString& out) {
    d.clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); };
    w<QRadioButton>(&d, "radioButtonProcFile")->setChecked(true);
    w<QLineEdit>(&d, "lineEditProcFile")->setText(batchtest::bundledProcedure());
    w<QGroupBox>(&d, "groupBoxReport")->setChecked(true);
    w<QLineEdit>(&d, "lineEditReportFile")->setText(batchtest::bundledReportTemplate());
    w<QLineEdit>(&d, "lineEditOutputPath")->setText(out);
    QObject::connect(&d, &BatchAnalysisDialog::runBatchAtMW, &d,
                     [this](QString file, stBatchSettings s, stBatchOutcome* outcome) {
                       *outcome = runBatchFileInView(file, s, batchtest::reportTemplate(),
                                                     batchtest::nuclearLibrary(), &d);
                     }, Qt::DirectConnection);
  }
  void run(const QStringList& files) {
    prompts.scripted.push({QMessageBox::NoButton, QString(), files});
    QTest::mouseClick(w<QPushButton>(&d, "pushButtonAddFiles"), Qt::LeftButton);
    QTest::mouseClick(w<QPushButton>(&d, "pushButtonExecute"), Qt::LeftButton);
  }
  QStringList lines() { return w<QTextEdit>(&d, "textEditRunInfo")->toPlainText().split('\n'); }

  ScopedPrompts prompts;
  BatchAnalysisDialog d;
};

}  // namespace

class BatchRunTest : public QObject {
  Q_OBJECT
 private slots:
  void demoRealAndCorruptFiles();
  void eachFileIsToldOfOnceItsOutputsAreWritten();
  void picturesDrawnMeanwhileMakeTheSamePage();
  void pictures();
};

void BatchRunTest::demoRealAndCorruptFiles() {
  VELOTRA_QREQUIRE_SPECTRA();
  QTemporaryDir dir;
  const QString in = dir.filePath("in"), out = dir.filePath("out");
  QVERIFY(QDir().mkpath(in) && QDir().mkpath(out));
  QVERIFY(QFile::copy(batchtest::demoSpectrum(), in + "/demo.spe"));
  {
    QFile broken(in + "/broken.spe");
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("$SPEC_ID:\nnot a spectrum\n$DATA:\n0 4\n1 x\n");
  }
  const QStringList good = QStringList{in + "/demo.spe"} + realSpectra();
  const QStringList files = good + QStringList{in + "/broken.spe"};

  Run first(out);
  first.run(files);
  const QStringList lines = first.lines();
  const QStringList failedLines = lines.filter("analysis failed");
  QVERIFY2(lines.filter("successfully analyzed").size() == good.size(), qPrintable(failedLines.join('\n')));
  QCOMPARE(failedLines.size(), 1);
  QVERIFY2(failedLines[0].contains("Failed to open file"), qPrintable(failedLines[0]));
  QCOMPARE(lines.last(), QString("WARNING : 1 file(s) failed..."));

  // One document and one report per good file, each with fitted peaks; the
  // pottery spectrum's two files keep two documents. The bundled procedure is
  // a germanium one: its search filter follows widths of ~3 channels, while
  // the NaI background's peaks (1001 channels, K-40 at channel ~720 with
  // ~5 % FWHM at 2.07 keV a channel) are some 35 channels wide: it finds none.
  const QString stamp = "_20240305_140709";
  QStringList documents;
  for (const QString& f : good) {
    QString base = out + "/" + QFileInfo(f).completeBaseName() + stamp;
    if (QFileInfo(f).fileName() == "1110C NAA cave pottery.Spe") base += "_2";
    documents << base + ".gxml";
    QVERIFY2(QFile::exists(base + ".gxml"), qPrintable(base));
    QVERIFY2(QFile::exists(base + ".html"), qPrintable(base));
    if (QFileInfo(f).fileName() == "nai_detector.spe")
      QVERIFY2(fittedPeaks(base + ".gxml") == 0, qPrintable(base));
    else
      QVERIFY2(fittedPeaks(base + ".gxml") > 0, qPrintable(base));
  }
  QCOMPARE(QDir(out).entryList({"*.gxml"}, QDir::Files).size(), good.size());
  QByteArray demoFirst = bytes(documents.first());

  // A second run of the same names moves the first run's files aside.
  Run second(out);
  second.run(files);
  QCOMPARE(second.lines().filter("successfully analyzed").size(), good.size());
  QCOMPARE(QDir(out).entryList({"*.gxml"}, QDir::Files).size(), 2 * good.size());
  QCOMPARE(QDir(out).entryList({"*.html"}, QDir::Files).size(), 2 * good.size());
  const QStringList aside = QDir(out).entryList({"demo" + stamp + "_*-*.gxml"}, QDir::Files);
  QCOMPARE(aside.size(), 1);
  QCOMPARE(bytes(out + "/" + aside.first()), demoFirst);
  for (const QString& f : files) QVERIFY(QFile::exists(f));
}

// A file's outputs are written while the next files are analysed, more
// files than the batch lets wait for their outputs: each result must still
// come right after its file's own line, say success only once both files
// are in place, and carry the failure of its own write.
void BatchRunTest::eachFileIsToldOfOnceItsOutputsAreWritten() {
  QTemporaryDir dir;
  const QString out = dir.filePath("out");
  QVERIFY(QDir().mkpath(out));
  QStringList files;
  for (char name = 'a'; name <= 'l'; ++name) {
    files << dir.filePath(QString(name) + ".spe");
    QVERIFY(QFile::copy(batchtest::demoSpectrum(), files.last()));
  }
  const int n = files.size();
  // b's document cannot be staged: a folder holds its staging name.
  const QString stamp = "_20240305_140709";
  QVERIFY(QDir().mkpath(out + "/.b" + stamp + ".gxml.run"));

  Run r(out);
  QStringList missing;
  QTextEdit* log = w<QTextEdit>(&r.d, "textEditRunInfo");
  QObject::connect(log, &QTextEdit::textChanged, &r.d, [&]() {
    const QStringList lines = log->toPlainText().split('\n');
    if (lines.size() < 2 || !lines.last().endsWith("successfully analyzed")) return;
    const QString base = out + "/" + QFileInfo(lines[lines.size() - 2].section(" - ", 2)).completeBaseName() + stamp;
    for (const char* suffix : {".gxml", ".html"})
      if (!QFile::exists(base + suffix)) missing << base + suffix;
  });
  r.run(files);
  QVERIFY2(missing.isEmpty(), qPrintable(missing.join(' ')));
  QStringList lines = r.lines();
  const int first = lines.indexOf(QRegularExpression(QString("^File 1/%1 - .*").arg(n)));
  QVERIFY(first >= 0);
  lines = lines.mid(first, 2 * n);
  QCOMPARE(lines.size(), 2 * n);
  for (int k = 0; k < n; ++k) {
    QVERIFY2(lines[2 * k].startsWith(QString("File %1/%2 - ").arg(k + 1).arg(n)) &&
                 lines[2 * k].endsWith(files[k]),
             qPrintable(lines.join('\n')));
    QVERIFY2(lines[2 * k + 1].startsWith(QString("  ==>  File %1, ").arg(k + 1)), qPrintable(lines.join('\n')));
    if (k != 1) QVERIFY2(lines[2 * k + 1].endsWith("successfully analyzed"), qPrintable(lines.join('\n')));
  }
  QVERIFY2(lines[3].contains("analysis failed: ") && lines[3].contains(".b" + stamp + ".gxml.run"),
           qPrintable(lines[3]));
  QVERIFY(!QFile::exists(out + "/b" + stamp + ".gxml"));
  QCOMPARE(r.lines().last(), QString("WARNING : 1 file(s) failed..."));
}

// A batch draws a file's report picture while it analyses the next file,
// of a copy of the plot: the page written must be the one the file gets
// when its outputs are written at once, a second picture on it drawn as it
// would have been after the first.
void BatchRunTest::picturesDrawnMeanwhileMakeTheSamePage() {
  QTemporaryDir dir;
  const QString procedures = batchtest::projectFile("velotra/resources/procedures");
  for (const char* name : {"hpge.gpro", "hpge.gcal", "hpge.gmod", "hpge.grad"})
    QVERIFY(QFile::copy(procedures + "/" + name, dir.filePath(name)));
  {
    QFile t(dir.filePath("report.grep"));
    QVERIFY(t.open(QIODevice::WriteOnly));
    t.write("<h1>Two pictures</h1>\n_TABSPECPLOT:LOG\n_TABFIT\n_TABSPECPLOT\n");
  }
  QStringList spectra = {batchtest::demoSpectrum()};
  if (!velotra_test::spectraDir().isEmpty())
    spectra << velotra_test::spectraFile("Mn56_DetX_Shielded.n42");
  // The run's stamp and the time the page was made differ between runs.
  const QRegularExpression varying(
      "<meta name=\"velotra-run\" content=\"[^\"]*\">|"
      "<h4>\\d{1,2} \\w{3} \\d{4} \\d\\d:\\d\\d:\\d\\d</h4>");
  for (int i = 0; i < spectra.size(); ++i) {
    const QString& file = spectra[i];
    QString pages[2];
    for (int later = 0; later < 2; ++later) {
      stBatchSettings s;
      s.templateFile = dir.filePath("hpge.gpro");
      s.reportIncluded = true;
      s.outputFolder = dir.filePath(QString("out%1_%2").arg(i).arg(later));
      s.outputsLater = later;
      QVERIFY(QDir().mkpath(s.outputFolder));
      stBatchOutcome o = runBatchFileInView(file, s, batchtest::reportTemplate(),
                                            batchtest::nuclearLibrary(), nullptr);
      QCOMPARE(bool(o.writing), bool(later));
      finishBatchOutcome(&o);
      QVERIFY2(o.analysed, qPrintable(o.reason));
      const QStringList html = QDir(s.outputFolder).entryList({"*.html"}, QDir::Files);
      QCOMPARE(html.size(), 1);
      pages[later] = QString::fromUtf8(bytes(s.outputFolder + "/" + html[0]));
      QCOMPARE(pages[later].count(varying), 2);
      pages[later].remove(varying);
    }
    QCOMPARE(pages[0].count("data:image/png;base64, "), 2);
    QVERIFY(!pages[1].contains("velotra-picture-"));
    QVERIFY2(pages[0] == pages[1], qPrintable(file));
  }
}

void BatchRunTest::pictures() {
  if (qEnvironmentVariableIsEmpty("VELOTRA_SCREENS") || QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("set VELOTRA_SCREENS with an X display to save pictures (scripts/screens)");
  QTemporaryDir dir;
  const QString out = dir.filePath("out");
  QVERIFY(QDir().mkpath(out));
  QVERIFY(QFile::copy(batchtest::demoSpectrum(), dir.filePath("demo.spe")));
  QStringList files = {dir.filePath("demo.spe"), dir.filePath("gone.spe")};
  if (!velotra_test::spectraDir().isEmpty())
    files << velotra_test::spectraFile("SGM102432.spe") << velotra_test::spectraFile("1110C NAA cave pottery.CHN")
          << velotra_test::spectraFile("1110C NAA cave pottery.Spe");
  Run r(out);
  r.d.show();
  QVERIFY(QTest::qWaitForWindowExposed(&r.d));
  r.run(files);
  QTest::qWait(300);
  const QDir folder(qEnvironmentVariable("VELOTRA_SCREENS"));
  QVERIFY(QDir().mkpath(folder.absolutePath()));
  QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(folder.absoluteFilePath("batch_after_run.png")));
  QVERIFY(r.d.frameGeometry().bottom() < 900);
}

QTEST_MAIN(BatchRunTest)
#include "test_batch_run.moc"
