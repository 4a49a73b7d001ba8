// The whole report of the richest document as one page: written as UTF-8
// HTML and printed to PDF through QPrinter. With VELOTRA_SCREENS set, both
// files are kept there for a person to look at (the HTML rendered in a
// browser, the PDF turned into pictures).
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include "AnalysisChain.h"
#include "JNUC.h"
#include "cNukeLib.h"
#include "ReportPage.h"
#include "gx.h"
#include "support_documents.h"

namespace {

QDir picturesFolder(const QTemporaryDir& scratch) {
  const QString wanted = qEnvironmentVariable("VELOTRA_SCREENS");
  const QDir dir(wanted.isEmpty() ? scratch.path() : wanted);
  QDir().mkpath(dir.absolutePath());
  return dir;
}

// The page as UTF-8 HTML and, through QPrinter, as an A4 PDF.
void writePage(const QDir& dir, const QString& name, const QByteArray& page) {
  QFile out(dir.absoluteFilePath(name + QStringLiteral(".html")));
  QVERIFY(out.open(QIODevice::WriteOnly));
  QCOMPARE(out.write(page), page.size());
  out.close();
  QTextDocument doc;
  doc.setHtml(QString::fromUtf8(page));
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.absoluteFilePath(name + QStringLiteral(".pdf")));
  printer.setPageSize(QPageSize(QPageSize::A4));
  doc.print(&printer);
  QFile written(printer.outputFileName());
  QVERIFY(written.open(QIODevice::ReadOnly));
  QVERIFY(written.read(5) == "%PDF-");
}

}  // namespace

class RenderTest : public QObject {
  Q_OBJECT
 private slots:
  void wholeReportAsHtmlAndPdf();
  void demoSpectrumAnalysed();
};

void RenderTest::wholeReportAsHtmlAndPdf() {
  TestDocument d;
  buildRichDocument(&d);
  const QByteArray page =
      reports::reportPageUtf8(allSectionsText(d.context(2.0)), false, QStringLiteral("Arial"), 10);
  QTemporaryDir scratch;
  writePage(picturesFolder(scratch), QStringLiteral("report_sections"), page);

  QTextDocument shown;
  shown.setHtml(QString::fromUtf8(page));
  const QString text = shown.toPlainText();
  // Rendered, the markup is gone and the document texts are text.
  QVERIFY(text.contains(kScript));
  QVERIFY(!text.contains(QStringLiteral("<td")));
  QVERIFY(!text.contains(QStringLiteral("&plusmn;")));
  QVERIFY(text.contains(QChar(0x00B1)));
}

void RenderTest::demoSpectrumAnalysed() {
  const QString root = QStringLiteral(VELOTRA_PROJECT_ROOT);
  CNUC* nuc = nullptr;
  QCOMPARE(JNUCAddNUC(&nuc), 0);
  QCOMPARE(
      JNUCLoadXML(
          nuc, (root + QStringLiteral("/velotra/resources/nukeLib.xml")).toLocal8Bit().constData()),
      0);
  void* h = nullptr;
  QCOMPARE(gxAddHarlin(&h), 0);
  gxNUKsetMainNukeLib(h, nuc);
  QCOMPARE(gxSPCImportSPE(h, root + QStringLiteral("/velotra/resources/demo/demo.spe")), 0);
  setUpAnalysis(h);
  analyseOf(h);
  reports::ReportContext c;
  c.document = h;
  c.documentPath = QStringLiteral("velotra/resources/demo/demo.spe");
  const QString body = allSectionsText(c);
  QTemporaryDir scratch;
  writePage(picturesFolder(scratch), QStringLiteral("report_demo"),
            reports::reportPageUtf8(body, false, QStringLiteral("Arial"), 10));
  int peaks = 0;
  gxPEAKGetNumber(h, &peaks);
  gxDelHarlin(&h);
  JNUCDelNUC(&nuc);
  // The check source's lines are found and named.
  QVERIFY(peaks >= 4);
  QVERIFY(body.contains(QStringLiteral("Cs-137")));
  QVERIFY(body.contains(QStringLiteral("Co-60")));
}

QTEST_MAIN(RenderTest)
#include "test_render.moc"
