// The full report of real documents (the demo spectrum, the real spectra
// when present) whose sample ID is markup, through every path a user
// takes: the pane, the print preview, a PDF printed through QPrinter and
// the exported HTML page.
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include "AnalysisChain.h"
#include "CGrapher.h"
#include "JNUC.h"
#include "Prompts.h"
#include "ReportAssembly.h"
#include "ReportPrinting.h"
#include "ReportTemplate.h"
#include "VelotraResources.h"
#include "VelotraSettings.h"
#include "VelotraTestData.h"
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
  VelotraSettings().setValue(QStringLiteral("reports/showPreview"), true);
  ScopedPrompts seam;
  seam.scripted.pushDialog(QDialog::Rejected, [&](QDialog* d) {
    d->resize(1600, 900);
    d->show();
    QTest::qWaitForWindowExposed(d);
    QTest::qWait(1500);
    d->grab().save(folder + QStringLiteral("/report_print_preview.png"));
  });
  auto printer = reports::createReportPrinter();
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(folder + QStringLiteral("/report_preview_unused.pdf"));
  QVERIFY(!reports::printReportDocument(pane.document(), printer.get(), nullptr));
  QCOMPARE(seam.scripted.asked().last().title, QStringLiteral("current report print preview"));
  VelotraSettings().setValue(QStringLiteral("reports/showPreview"), false);
}

QTEST_MAIN(FullReportTest)
#include "test_full_report.moc"
