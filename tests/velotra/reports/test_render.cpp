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

#include "ReportPage.h"
#include "support_documents.h"

class RenderTest : public QObject {
  Q_OBJECT
 private slots:
  void wholeReportAsHtmlAndPdf();
};

void RenderTest::wholeReportAsHtmlAndPdf() {
  TestDocument d;
  buildRichDocument(&d);
  const QString body = allSectionsText(d.context(2.0));
  const QByteArray page = reports::reportPageUtf8(body, false, QStringLiteral("Arial"), 10);

  QTemporaryDir scratch;
  const QString wanted = qEnvironmentVariable("VELOTRA_SCREENS");
  const QDir dir(wanted.isEmpty() ? scratch.path() : wanted);
  QDir().mkpath(dir.absolutePath());
  const QString html = dir.absoluteFilePath(QStringLiteral("report_sections.html"));
  const QString pdf = dir.absoluteFilePath(QStringLiteral("report_sections.pdf"));
  QFile out(html);
  QVERIFY(out.open(QIODevice::WriteOnly));
  QCOMPARE(out.write(page), page.size());
  out.close();

  QTextDocument doc;
  doc.setHtml(QString::fromUtf8(page));
  const QString text = doc.toPlainText();
  // Rendered, the markup is gone and the document texts are text.
  QVERIFY(text.contains(kScript));
  QVERIFY(!text.contains(QStringLiteral("<td")));
  QVERIFY(!text.contains(QStringLiteral("&plusmn;")));
  QVERIFY(text.contains(QChar(0x00B1)));

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  printer.setPageSize(QPageSize(QPageSize::A4));
  doc.print(&printer);
  QFile written(pdf);
  QVERIFY(written.open(QIODevice::ReadOnly));
  QVERIFY(written.read(5) == "%PDF-");
  QVERIFY(written.size() > 10000);
}

QTEST_MAIN(RenderTest)
#include "test_render.moc"
