// The report on paper reads as the page does: a real HPGe spectrum, fitted,
// its full report exported as PDF and read back with pdftotext. Every
// number and every word of the page must come back whole; the wide tables
// that would not fit a portrait page in normal type still do so, with
// uncertainties under their values, column titles wrapped and smaller type,
// and their heads again on every page. The exported page names the
// document's sample, spectrum file and measurement.
#include <QBuffer>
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

// A wide table's head cells, and its values of a kind in a row.
constexpr int kColumns = 8;

// How high a word prints where it first appears, in points.
double wordHeight(const QString& pdf, const QString& word) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  if (!p.waitForFinished(60000)) return 0;
  static const QRegularExpression box(QStringLiteral(
      "<word xMin=\"[^\"]+\" yMin=\"([^\"]+)\" xMax=\"[^\"]+\" yMax=\"([^\"]+)\">([^<]*)</word>"));
  auto it = box.globalMatch(QString::fromUtf8(p.readAllStandardOutput()));
  while (it.hasNext()) {
    const auto m = it.next();
    if (m.captured(3) == word) return m.captured(2).toDouble() - m.captured(1).toDouble();
  }
  return 0;
}

// A plain grey picture of the given size, as a PNG in base64.
QString greyPngBase64(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkGray);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return QString();
  return QString::fromLatin1(png.toBase64());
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
  // stays on one, its numbers whole, its head row again on every page (a
  // head of column pairs too), and the text around it keeps its size.
  void wideTablesFitThePage_data() {
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("headWord");
    QTest::addColumn<QString>("value");
    QString head, row;
    for (int c = 0; c < kColumns; ++c) {
      head += QStringLiteral("<th>Activity<br>[Bq]</th>");
      row += QStringLiteral("<td>1.4836E+03 &plusmn; 1.2104E+01</td>");
    }
    QTest::newRow("values with uncertainties")
        << head << row << QStringLiteral("Activity") << QStringLiteral("1.2104E+01");
    head.clear();
    row.clear();
    for (int c = 0; c < kColumns; ++c) {
      head += QStringLiteral("<th colspan=2>Continuum | Std.Dev. [cnts]</th>");
      row += QStringLiteral("<td>1,590.00</td><td>46.74</td>");
    }
    QTest::newRow("pairs under long heads")
        << head << row << QStringLiteral("Continuum") << QStringLiteral("1,590.00");
  }
  void wideTablesFitThePage() {
    QFETCH(QString, head);
    QFETCH(QString, row);
    QFETCH(QString, headWord);
    QFETCH(QString, value);
    const QString words = QStringLiteral("<p style=\"font-size:10pt\">Measured quantities</p>");
    QString rows;
    for (int r = 0; r < 80; ++r) rows += QStringLiteral("<tr>") + row + QStringLiteral("</tr>");
    const QString withTable =
        QStringLiteral("<html><body>") + words + QStringLiteral("<table class=TableRes><tr>") +
        head + QStringLiteral("</tr>") + rows + QStringLiteral("</table></body></html>");
    QTemporaryDir scratch;
    const QString wanted = qEnvironmentVariable("VELOTRA_SCREENS");
    const QDir out(wanted.isEmpty() ? scratch.path() : wanted);
    QVector<QPageLayout::Orientation> orientations;
    auto print = [&](const QString& page, const QString& name) {
      QTextDocument d;
      d.setHtml(reports::pageForPrinting(page));
      const QString pdf = out.filePath(name);
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(pdf);
      reports::printFitted(d, &printer);
      orientations << printer.pageLayout().orientation();
      return pdf;
    };
    const QString tag =
        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString pdf = print(withTable, QStringLiteral("wide_table_%1.pdf").arg(tag));
    const QString printed = pdfText(pdf);
    QCOMPARE(printed.count(value), 80 * kColumns);
    // The table is fitted by its own type: the words above it print as
    // large as they do with no table at all.
    const double alone =
        wordHeight(print(QStringLiteral("<html><body>") + words + QStringLiteral("</body></html>"),
                         QStringLiteral("words_alone.pdf")),
                   QStringLiteral("Measured"));
    const double above = wordHeight(pdf, QStringLiteral("Measured"));
    QVERIFY(alone > 0);
    QVERIFY2(above > alone * 0.98,
             qPrintable(QStringLiteral("%1 pt high, alone %2 pt").arg(above).arg(alone)));
    QCOMPARE(orientations, QVector<QPageLayout::Orientation>(2, QPageLayout::Portrait));
    // Several pages, each starting with the head row.
    const int pages = printed.count(QLatin1Char('\f'));
    QVERIFY(pages >= 2);
    QCOMPARE(printed.count(headWord), pages * kColumns);
  }

  // A picture drawn for a landscape page, printed on a portrait one, is
  // made as wide as the page: the type of the report keeps its size.
  void aPictureWiderThanThePage() {
    const QString png = greyPngBase64(1100, 300);
    QVERIFY(!png.isEmpty());
    const QString words = QStringLiteral("<p style=\"font-size:10pt\">Measured spectrum</p>");
    QTemporaryDir scratch;
    auto wordsPrinted = [&](const QString& body, const QString& name) {
      QTextDocument d;
      d.setHtml(QStringLiteral("<html><body>") + words + body + QStringLiteral("</body></html>"));
      const QString pdf = scratch.filePath(name);
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(pdf);
      reports::printFitted(d, &printer);
      return wordHeight(pdf, QStringLiteral("Measured"));
    };
    const double alone = wordsPrinted(QString(), QStringLiteral("alone.pdf"));
    const double withPicture =
        wordsPrinted(QStringLiteral("<center style=\"margin: 7px\"><img width=\"1100\" "
                                    "src=\"data:image/png;base64,%1\"><br>"
                                    "<small>/home/lab/spectra/demo.gxml</small></center>")
                         .arg(png),
                     QStringLiteral("picture.pdf"));
    QVERIFY(alone > 0);
    QVERIFY2(withPicture > alone * 0.98,
             qPrintable(QStringLiteral("%1 pt high, alone %2 pt").arg(withPicture).arg(alone)));
  }

  // The spectrum picture prints as wide as the text of an upright A4 page,
  // 595.28 pt less the printer's 10 pt and the page's 10 mm on each side
  // (518.59 pt), in either orientation, and also where a line too wide for
  // the page makes the report's type smaller.
  void theSpectrumPictureFillsTheUprightColumn_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("wideLine");
    QTest::newRow("portrait") << int(QPageLayout::Portrait) << false;
    QTest::newRow("landscape") << int(QPageLayout::Landscape) << false;
    QTest::newRow("portrait, type made smaller") << int(QPageLayout::Portrait) << true;
  }
  void theSpectrumPictureFillsTheUprightColumn() {
    QFETCH(int, orientation);
    QFETCH(bool, wideLine);
    const QString png = greyPngBase64(1600, 1200);
    QVERIFY(!png.isEmpty());
    QString page = QStringLiteral("<html><body>");
    if (wideLine) page += QStringLiteral("<pre>%1</pre>").arg(QString(160, QLatin1Char('x')));
    page += QStringLiteral("<center><img width=\"300\" alt=\"%1\" src=\"data:image/png;base64,%2\"></center>")
                .arg(reports::spectrumPictureAlt(), png);
    QTemporaryDir scratch;
    const QString pdf = scratch.filePath(QStringLiteral("picture.pdf"));
    QTextDocument d;
    d.setHtml(page + QStringLiteral("</body></html>"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Orientation(orientation));
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    reports::printFitted(d, &printer);
    QProcess p;
    p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    QVERIFY(p.waitForFinished(60000));
    const QStringList list = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(list.size(), 3);  // the list's two head lines and the picture
    const double ppi = list.last().simplified().split(QLatin1Char(' ')).value(12).toDouble();
    QVERIFY(ppi > 0);
    const double width = 1600 / ppi * 72;
    QVERIFY2(qAbs(width - 518.59) < 3.0, qPrintable(QStringLiteral("%1 pt wide").arg(width)));
  }

  // A table's caption ("Calibration points:") and its head row are never
  // the last lines of a page, apart from the rows they head, and a row of
  // values over their uncertainties is never cut by a page's foot: the
  // tables follow one another after fillers of one to twelve lines, so
  // that each lands at another height, several of them at a page's foot.
  void captionsHeadsAndRowsStayWhole() {
    // Head cells shaded, not bold, as the report's style sheet has them.
    QString page = QStringLiteral(
        "<html><head><style>th { font-weight: normal; background-color: #E6E6E6; }</style></head>"
        "<body><h2>Calibrations</h2>");
    QStringList captions;
    for (int t = 1; t <= 40; ++t) {
      page += QStringLiteral("<p>Filler line");
      for (int line = 0; line < t % 12; ++line) page += QStringLiteral("<br>Filler line");
      page += QStringLiteral("</p>");
      // Every other table has no caption, and its head no <thead>.
      if (t % 2) {
        captions << QStringLiteral("Points %1:").arg(t);
        page += QStringLiteral("<b>%1</b><table class=TableRes><thead>").arg(captions.last());
      } else {
        page += QStringLiteral("<table class=TableParams>");
      }
      page += QStringLiteral("<tr><th>Headone</th><th>Headtwo</th></tr>") +
              QLatin1String(t % 2 ? "</thead>" : "");
      for (int r = 0; r < 3; ++r)
        page += QStringLiteral("<tr><td>row %1.%2</td><td>1.5E+01<br>&plusmn; 2.%1%2E+00</td></tr>")
                    .arg(t)
                    .arg(r);
      page += QStringLiteral("</table>");
    }
    page += QStringLiteral("</body></html>");
    QTemporaryDir scratch;
    const QString pdf = scratch.filePath(QStringLiteral("captions.pdf"));
    QTextDocument d;
    d.setHtml(reports::pageForPrinting(page));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    reports::printFitted(d, &printer);
    QStringList pages = pdfText(pdf).split(QLatin1Char('\f'));
    if (pages.last().trimmed().isEmpty()) pages.removeLast();
    QVERIFY(pages.size() > 3);
    for (int i = 0; i < pages.size(); ++i) {
      QStringList lines = pages[i].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
      while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
      QVERIFY(!lines.isEmpty());
      const QString last = lines.last().trimmed();
      QVERIFY2(!captions.contains(last) && !last.startsWith(QLatin1String("Head")),
               qPrintable(QStringLiteral("page %1 ends with %2").arg(i + 1).arg(last)));
    }
    // A table carried over to a page starts it with its head again, one
    // without <thead> too.
    int carried = 0;
    for (const QString& p : pages)
      for (int t = 1; t <= 40; ++t)
        if (!p.contains(QStringLiteral("row %1.0 ").arg(t)) &&
            (p.contains(QStringLiteral("row %1.1 ").arg(t)) ||
             p.contains(QStringLiteral("row %1.2 ").arg(t)))) {
          ++carried;
          QVERIFY2(p.contains(QStringLiteral("Headone")),
                   qPrintable(QStringLiteral("table %1 carried over headless").arg(t)));
        }
    QVERIFY(carried > 0);
    for (int t = 1; t <= 40; ++t)
      for (int r = 0; r < 3; ++r) {
        const QString label = QStringLiteral("row %1.%2").arg(t).arg(r);
        const QString uncertainty = QStringLiteral("2.%1%2E+00").arg(t).arg(r);
        int at = -1;
        for (int i = 0; i < pages.size() && at < 0; ++i)
          if (pages[i].contains(label + QLatin1Char(' '))) at = i;
        QVERIFY2(at >= 0 && pages[at].contains(uncertainty),
                 qPrintable(label + QStringLiteral(" printed apart from its uncertainty")));
      }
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
