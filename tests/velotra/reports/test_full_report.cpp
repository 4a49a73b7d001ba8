// The full report of real documents (the demo spectrum, the real spectra
// when present) whose sample ID is markup, through every path a user
// takes: the pane, the print preview, a PDF printed through QPrinter and
// the exported HTML page.
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include "AnalysisChain.h"
#include "CGraph.h"
#include "CGrapher.h"
#include "JNUC.h"
#include "Prompts.h"
#include "ReportAssembly.h"
#include "ReportPrinting.h"
#include "ReportTemplate.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "VelotraResources.h"
#include "VelotraSettings.h"
#include "VelotraTestData.h"
#include "GxmlMask.h"
#include "gx.h"
#include "support_documents.h"

namespace {

const QString kMarkupId = QStringLiteral("<b>x</b>");

// A document read from a spectrum file and analysed as the view does, with
// its plot.
struct ViewLike {
  explicit ViewLike(const QString& spectrum) {
    const QString root = QStringLiteral(VELOTRA_PROJECT_ROOT);
    JNUCAddNUC(&nuc);
    JNUCLoadXML(nuc, (root + QStringLiteral("/velotra/resources/nukeLib.xml")).toLocal8Bit().constData());
    gxAddHarlin(&h);
    gxNUKsetMainNukeLib(h, nuc);
    imported = gxSPCImportSPE(h, spectrum) == 0;
    if (imported) {
      setUpAnalysis(h);
      analyseOf(h);
    }
    gxSAMSetSampleID(h, kMarkupId);
    std::vector<uint32_t> counts;
    gxSPCGetSpectrum(h, &counts);
    double top = 10;
    for (size_t i = 0; i < counts.size(); ++i) {
      plot.addCurveData(double(i), qMax(1.0, double(counts[i])), 0, 0);
      top = qMax(top, double(counts[i]));
    }
    plot.setYScaleType(CGrapher::ST_Log, 0);
    plot.setScale(0, double(counts.size()), 1, top * 2, 0);
    path = spectrum;
  }
  ~ViewLike() {
    gxDelHarlin(&h);
    JNUCDelNUC(&nuc);
  }
  reports::ReportContext context() const {
    reports::ReportContext c;
    c.document = h;
    c.documentPath = path;
    c.grapher = const_cast<CGrapher*>(&plot);
    return c;
  }
  CNUC* nuc = nullptr;
  void* h = nullptr;
  bool imported = false;
  CGrapher plot;
  QString path;
};

QString demoSpectrum() { return QStringLiteral(VELOTRA_PROJECT_ROOT "/velotra/resources/demo/demo.spe"); }
QString demoFile(const char* name) {
  return QStringLiteral(VELOTRA_PROJECT_ROOT "/velotra/resources/demo/") + QLatin1String(name);
}

QString run(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.start(program, arguments);
  if (!p.waitForFinished(60000) || p.exitCode() != 0) return QString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The page size pdfinfo reads, as "595 x 842".
QString pageSizeOf(const QString& pdf) {
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+(\\d+) x (\\d+)"))
                                        .match(run(QStringLiteral("pdfinfo"), {pdf}));
  return m.hasMatch() ? m.captured(1) + QStringLiteral(" x ") + m.captured(2) : QString();
}

// How high the type of a picture in the PDF prints, in points: the
// tallest run of inked rows under the plot's frame (its tick labels'
// digits) over the resolution the picture is printed at.
double pictureDigitPoints(const QString& pdf, const QDir& scratch) {
  const QStringList list = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                               .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  if (list.size() < 3) return 0;
  const QStringList row = list.last().simplified().split(QLatin1Char(' '));
  const int page = row.value(0).toInt();
  const double ppi = row.value(12).toDouble();
  const QString prefix = scratch.filePath(QStringLiteral("picture"));
  run(QStringLiteral("pdfimages"), {QStringLiteral("-png"), QStringLiteral("-f"), QString::number(page),
                                    QStringLiteral("-l"), QString::number(page), pdf, prefix});
  QImage image(prefix + QStringLiteral("-000.png"));
  if (image.isNull() || !(ppi > 0)) return 0;
  image = image.convertToFormat(QImage::Format_Grayscale8);
  auto ink = [&](int y, int from, int to) {
    int n = 0;
    for (int x = from; x < to; ++x) n += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return n;
  };
  // The spectrum's frame: the second line from the top drawn over half the
  // width is its bottom (the residuals' graph lies below).
  int lines = 0, frame = -1;
  for (int y = 0; y < image.height() && frame < 0; ++y) {
    if (ink(y, 0, image.width()) <= image.width() / 2) continue;
    while (y + 1 < image.height() && ink(y + 1, 0, image.width()) > image.width() / 2) ++y;
    if (++lines == 2) frame = y;
  }
  if (frame < 0) return 0;
  // Past the tick marks (a few inked columns), the first run of text rows.
  const int from = image.width() / 10, to = image.width() * 9 / 10;
  int y = frame + 1;
  while (y < image.height() && ink(y, from, to) > 0 && ink(y, from, to) < 40) ++y;
  while (y < image.height() && ink(y, from, to) == 0) ++y;
  const int top = y;
  while (y < image.height() && ink(y, from, to) > 0) ++y;
  return (y - top) / ppi * 72.0;
}

QDir picturesFolder(const QTemporaryDir& scratch) {
  const QString wanted = qEnvironmentVariable("VELOTRA_SCREENS");
  return QDir(wanted.isEmpty() ? scratch.path() : wanted);
}

}  // namespace

class FullReportTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    initVelotraResources();
    VelotraSettings().remove(QStringLiteral("reports"));
    VelotraSettings().setValue(QStringLiteral("reports/reportType"), 2);
  }
  void paneHtmlAndPdf();
  void realSpectra();
  void printedPages();
  void pictures();
};

void FullReportTest::paneHtmlAndPdf() {
  ViewLike v(demoSpectrum());
  QVERIFY(v.imported);
  reports::ReportSections sections([&v]() { return v.context(); });
  ReportTemplate settings;
  QTextEdit pane;
  reports::ReportAssembly a(&pane, &settings, &sections);
  a.buildTemplateReport();
  a.flushPane();

  // In the pane the ID is text.
  const QString shown = pane.toPlainText();
  QVERIFY(shown.contains(kMarkupId));
  for (const char* title : {"Detector report", "Sample report", "Peaks/ROIs report", "Spectrum plot", "Signatures"})
    QVERIFY2(shown.contains(QLatin1String(title)), title);
  QVERIFY(shown.contains(QStringLiteral("Cs-137")));

  // The exported page holds the ID escaped, and no element came from it.
  QTemporaryDir scratch;
  const QDir out = picturesFolder(scratch);
  const QString html = out.filePath(QStringLiteral("full_report_demo.html"));
  const QString page = a.reportHtml(true);
  QVERIFY(reports::writeReportHtml(html, page));
  QFile written(html);
  QVERIFY(written.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(written.readAll());
  QVERIFY(text.startsWith(QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">")));
  QVERIFY(text.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")));
  QVERIFY(!text.contains(kMarkupId));
  QTextDocument parsed;
  parsed.setHtml(text);
  QVERIFY(parsed.toPlainText().contains(kMarkupId));

  // Printed to PDF, the ID is text on the page.
  const QString pdf = out.filePath(QStringLiteral("full_report_demo.pdf"));
  QVERIFY(reports::writeReportPdf(pdf, a.reportHtml(false)));
  QProcess pdftotext;
  pdftotext.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  QVERIFY(pdftotext.waitForFinished(60000));
  const QString pdfText = QString::fromUtf8(pdftotext.readAllStandardOutput());
  QVERIFY(pdfText.contains(kMarkupId));
  QVERIFY(pdfText.contains(QStringLiteral("Sample report")));

  // An export that cannot be written keeps what was there.
  QVERIFY(!reports::writeReportPdf(out.filePath(QStringLiteral("no/such/folder/x.pdf")), page));
  QCOMPARE(reports::reportFileName(QStringLiteral("/data/run.1.gxml"), QStringLiteral("pdf")),
           QStringLiteral("/data/run.1_Report.pdf"));
}

void FullReportTest::realSpectra() {
  VELOTRA_QREQUIRE_SPECTRA();
  for (const char* name : {"SGM102432.spe", "nai_detector.spe", "digibase_5min_30_1.spe"}) {
    ViewLike v(velotra_test::spectraFile(QString::fromLatin1(name)));
    QVERIFY2(v.imported, name);
    reports::ReportSections sections([&v]() { return v.context(); });
    ReportTemplate settings;
    reports::ReportAssembly a(nullptr, &settings, &sections);
    a.buildTemplateReport();
    const QString body = a.reportBody();
    QVERIFY2(body.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")), name);
    QVERIFY2(!body.contains(QStringLiteral("No spectrum available.")), name);
    QVERIFY2(!body.contains(QStringLiteral("_")), name);  // every "_" written as &#95;
    int peaks = 0;
    gxPEAKGetNumber(v.h, &peaks);
    QVERIFY2(peaks > 0, name);
  }
}

// The demo document's full report, made for each orientation, printed as
// the window prints it in each: every page carries the document's identity
// and its number of the count, no section title, table caption or column
// title is left at the foot of a page, and the spectrum's tick digits
// print at least 6 pt high (the type some 9 pt) whichever orientation the
// report was made for.
void FullReportTest::printedPages() {
  for (const char* tool : {"pdfinfo", "pdftotext", "pdfimages"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
      QFAIL(qPrintable(QStringLiteral("%1 is missing").arg(QLatin1String(tool))));
  ScopedPrompts seam;
  CNUC* nuc = nullptr;
  JNUCAddNUC(&nuc);
  JNUCLoadXML(nuc, QByteArray(VELOTRA_PROJECT_ROOT "/velotra/resources/nukeLib.xml").constData());
  ReportTemplate settings;
  settings.setReportType(2);
  auto view = std::make_unique<TovrinSplitWidget>(&settings, nuc);
  view->resize(1600, 900);
  QVERIFY(view->openFile(demoFile("demo.gxml")));
  void* doc = view->gxHandle;
  QCOMPARE(gxReadGXML(doc, demoFile("demo.gmod"), GXML_BACKGROUND | GXML_ANALYSIS), 0);
  QCOMPARE(gxReadGXML(doc, demoFile("demo.grad"), GXML_RADLINES), 0);
  QVERIFY(view->fullAnalysis(false, false));
  QTemporaryDir scratch;
  const QDir out = picturesFolder(scratch);
  const char* orientations[] = {"portrait", "landscape"};
  const char* sizes[] = {"595 x 842", "842 x 595"};
  for (int built = 0; built < 2; ++built) {
    VelotraSettings().setValue(QStringLiteral("reports/pageOrientation"), built);
    view->buildTemplateReport();
    const QString page = view->reportHtml(false);
    // Section titles, the captions of tables ("Calibration points:") and the
    // titles of columns ("Coefficient") are never a page's last line.
    QStringList titles;
    for (const char* pattern :
         {"<h2>([^<]+)</h2>", "<b>([^<]+:)</b>\\s*<table", "<th>([^<]+)</th>"}) {
      auto it = QRegularExpression(QLatin1String(pattern)).globalMatch(page);
      while (it.hasNext()) titles << it.next().captured(1).trimmed();
    }
    QVERIFY(titles.contains(QStringLiteral("Measurement report")));
    QVERIFY(titles.contains(QStringLiteral("Calibration points:")));
    QVERIFY(titles.contains(QStringLiteral("Coefficient")));
    const CGraph* graph = view->plot->grapher()->findGraph(0);
    qInfo("built for %s: %d labels placed, %d left out", orientations[built],
          int(graph->labelOutlines().size()), int(graph->hiddenLabels().size()));
    // The larger type costs few labels: on paper they stand apart by two
    // letters and above the spectrum, which leaves some of the crowded
    // ones out, but two thirds of the 46 stay.
    QVERIFY2(graph->labelOutlines().size() >= 2 * graph->hiddenLabels().size(),
             qPrintable(QString::number(graph->hiddenLabels().size())));
    for (int printed = 0; printed < 2; ++printed) {
      const QString file =
          QStringLiteral("full_report_%1_built_%2.pdf")
              .arg(QLatin1String(orientations[printed]), QLatin1String(orientations[built]));
      VelotraSettings().setValue(QStringLiteral("reports/pageOrientation"), printed);
      const QString pdf = out.filePath(file);
      QVERIFY(reports::writeReportPdf(pdf, page));
      QCOMPARE(pageSizeOf(pdf), QLatin1String(sizes[printed]));
      QStringList pages =
          run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).split(QLatin1Char('\f'));
      if (pages.last().trimmed().isEmpty()) pages.removeLast();
      QVERIFY2(pages.size() > 2, qPrintable(file));
      for (int i = 0; i < pages.size(); ++i) {
        const QString where = QStringLiteral("%1 page %2").arg(file).arg(i + 1);
        QVERIFY2(pages[i].contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size())),
                 qPrintable(where));
        QVERIFY2(pages[i].contains(QStringLiteral("Sample: Demo check source")), qPrintable(where));
        QStringList lines = pages[i].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
        QVERIFY2(!lines.isEmpty() && !titles.contains(lines.last().trimmed()),
                 qPrintable(where + QStringLiteral(" ends with a title: ") + lines.last()));
      }
      const double digits = pictureDigitPoints(pdf, QDir(scratch.path()));
      qInfo("%s: %d pages, digits %.2f pt", qPrintable(file), int(pages.size()), digits);
      QVERIFY2(digits >= 6.0,
               qPrintable(QStringLiteral("%1: labels %2 pt high").arg(file).arg(digits)));
    }
  }
  VelotraSettings().remove(QStringLiteral("reports/pageOrientation"));
  view.reset();
  JNUCDelNUC(&nuc);
}

void FullReportTest::pictures() {
  const QString folder = qEnvironmentVariable("VELOTRA_SCREENS");
  if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("set VELOTRA_SCREENS with an X display to save pictures (scripts/screens)");
  ViewLike v(demoSpectrum());
  reports::ReportSections sections([&v]() { return v.context(); });
  ReportTemplate settings;
  QTextEdit pane;
  pane.setReadOnly(true);
  pane.resize(1600, 900);
  reports::ReportAssembly a(&pane, &settings, &sections);
  a.buildTemplateReport();
  pane.show();
  QVERIFY(QTest::qWaitForWindowExposed(&pane));
  QTest::qWait(200);
  QVERIFY(pane.grab().save(folder + QStringLiteral("/report_pane_full.png")));

  // The print preview, as Preview shows it.
  ScopedPrompts seam;
  seam.scripted.pushDialog(QDialog::Rejected, [&](QDialog* d) {
    d->resize(1600, 900);
    d->show();
    (void)QTest::qWaitForWindowExposed(d);
    QTest::qWait(1500);
    d->grab().save(folder + QStringLiteral("/report_print_preview.png"));
  });
  auto printer = reports::createReportPrinter();
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(folder + QStringLiteral("/report_preview_unused.pdf"));
  QVERIFY(!reports::printReportPage(a.reportHtml(false), printer.get(), nullptr, true));
  QCOMPARE(seam.scripted.asked().last().title, QStringLiteral("Velotra current report print preview"));
  VelotraSettings().setValue(QStringLiteral("reports/showPreview"), false);
}

QTEST_MAIN(FullReportTest)
#include "test_full_report.moc"
