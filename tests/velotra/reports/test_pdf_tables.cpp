// The report on paper reads as the page does: a real HPGe spectrum, fitted,
// its full report exported as PDF and read back with pdftotext. Every
// number and every word of the page must come back whole; the wide tables
// that would not fit a portrait page in normal type still do so, with
// uncertainties under their values and smaller type, and their heads again
// on every page. The
// exported page names the document's sample, spectrum file and measurement.
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QPrinter>
#include <QtTest>

#include "CGrapher.h"
#include "JNUC.h"
#include "PageSections.h"
#include "ReportAssembly.h"
#include "ReportPrinting.h"
#include "ReportTemplate.h"
#include "VelotraResources.h"
#include "VelotraSettings.h"
#include "VelotraTestData.h"
#include "gx.h"
#include "AnalysisChain.h"
#include "support_documents.h"

namespace {

QString pdfText(const QString& pdf) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  if (!p.waitForFinished(60000)) return QString();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The tokens a reader would copy off the page: numbers (with their
// decimals and exponents) and words of four letters or more.
QSet<QString> tokens(const QString& text) {
  QSet<QString> out;
  static const QRegularExpression token(
      QStringLiteral("[-+]?\\d+(?:[.,]\\d+)*(?:[eE][-+]?\\d+)?|\\p{L}{4,}"));
  auto it = token.globalMatch(text);
  while (it.hasNext()) out.insert(it.next().captured());
  return out;
}

}  // namespace

class PdfTablesTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    initVelotraResources();
    VelotraSettings().remove(QStringLiteral("reports"));
  }

  void numbersAndWordsComeBackWhole() {
    VELOTRA_QREQUIRE_SPECTRA();
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
      QFAIL("pdftotext is missing");
    const QString root = QStringLiteral(VELOTRA_PROJECT_ROOT);
    CNUC* nuc = nullptr;
    JNUCAddNUC(&nuc);
    JNUCLoadXML(
        nuc, (root + QStringLiteral("/velotra/resources/nukeLib.xml")).toLocal8Bit().constData());
    void* h = nullptr;
    gxAddHarlin(&h);
    gxNUKsetMainNukeLib(h, nuc);
    const QString spectrum =
        velotra_test::spectraFile(QStringLiteral("1110C NAA cave pottery.Spe"));
    QCOMPARE(gxSPCImportSPE(h, spectrum), 0);
    setUpAnalysis(h);
    analyseOf(h);
    int fitted = 0;
    gxPEAKGetNumberFitted(h, &fitted);
    QVERIFY(fitted > 10);
    gxSAMSetSampleID(h, QStringLiteral("Pottery 1110C"));
    gxMESSetID(h, QStringLiteral("NAA-2017-04"));

    reports::ReportSections sections([&]() {
      reports::ReportContext c;
      c.document = h;
      c.documentPath = spectrum;
      return c;
    });
    ReportTemplate settings;
    reports::ReportAssembly a(nullptr, &settings, &sections);
    a.showReport(0);  // the full report
    const QString page = a.exportedHtml(false);

    QTemporaryDir scratch;
    const QString wanted = qEnvironmentVariable("VELOTRA_SCREENS");
    const QDir out(wanted.isEmpty() ? scratch.path() : wanted);
    const QString pdf = out.filePath(QStringLiteral("full_report_hpge.pdf"));
    QString why;
    QVERIFY2(reports::writeReportPdf(pdf, page, &why), qPrintable(why));
    const QString printed = pdfText(pdf);
    QVERIFY(!printed.isEmpty());

    QTextDocument html;
    html.setHtml(page);
    const QSet<QString> onPage = tokens(html.toPlainText());
    const QSet<QString> onPaper = tokens(printed);
    QStringList broken;
    for (const QString& t : onPage)
      if (!onPaper.contains(t)) broken << t;
    broken.sort();
    QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("%1 of %2 not whole on paper: %3")
                                              .arg(broken.size())
                                              .arg(onPage.size())
                                              .arg(broken.mid(0, 30).join(QStringLiteral(" ")))));

    // The page names what it reports on, ahead of everything else.
    const QString head = html.toPlainText().left(300);
    for (const QString& name :
         {QStringLiteral("Pottery 1110C"), QStringLiteral("1110C NAA cave pottery.Spe"),
          QStringLiteral("NAA-2017-04")})
      QVERIFY2(head.contains(name), qPrintable(name));

    gxDelHarlin(&h);
    JNUCDelNUC(&nuc);
  }

  // The printing side on its own: a table too wide for a portrait page
  // stays on one, its numbers whole.
  void wideTablesFitThePage() {
    QString rows;
    for (int r = 0; r < 80; ++r) {
      rows += QStringLiteral("<tr>");
      for (int c = 0; c < 8; ++c) rows += QStringLiteral("<td>1.4836E+03 &plusmn; 1.2104E+01</td>");
      rows += QStringLiteral("</tr>");
    }
    QString head = QStringLiteral("<tr>");
    for (int c = 0; c < 8; ++c) head += QStringLiteral("<th>Activity<br>[Bq]</th>");
    head += QStringLiteral("</tr>");
    const QString page = QStringLiteral("<html><body><table class=TableRes>") + head + rows +
                         QStringLiteral("</table></body></html>");
    QTextDocument d;
    d.setHtml(reports::pageForPrinting(page));
    QTemporaryDir scratch;
    const QString wanted = qEnvironmentVariable("VELOTRA_SCREENS");
    const QString pdf =
        QDir(wanted.isEmpty() ? scratch.path() : wanted).filePath(QStringLiteral("wide_table.pdf"));
    {
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(pdf);
      reports::printFitted(d, &printer);
      QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Portrait);
    }
    const QString printed = pdfText(pdf);
    QCOMPARE(printed.count(QStringLiteral("1.4836E+03")), 80 * 8);
    QCOMPARE(printed.count(QStringLiteral("1.2104E+01")), 80 * 8);
    // Several pages, each starting with the head row.
    const int pages = printed.count(QLatin1Char('\f'));
    QVERIFY(pages >= 2);
    QCOMPARE(printed.count(QStringLiteral("Activity")), pages * 8);
  }

  // A detector the file does not name is not given, not the default NaI;
  // one the document holds is reported as it is.
  void detectorNamedOrNot() {
    TestDocument d;
    QString section = reports::reportDetector(d.context());
    QVERIFY(section.contains(QStringLiteral("not given")));
    QVERIFY(!section.contains(QStringLiteral("NaI")));
    QCOMPARE(gxDETSetDetectorData(d.h, 15, QStringLiteral("GEM-50"), QString(),
                                  QStringLiteral("47-TP"), QString(), QString(), QString()),
             0);
    section = reports::reportDetector(d.context());
    QVERIFY(section.contains(QStringLiteral("High resolution HPGe")));
    QVERIFY(section.contains(QStringLiteral("GEM-50")));
    QVERIFY(!section.contains(QStringLiteral("not given")));
  }
};

QTEST_MAIN(PdfTablesTest)
#include "test_pdf_tables.moc"
