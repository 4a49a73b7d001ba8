// What every section shares: the method names, the ISO 11929 coverage
// factor, no text without a document or while the document is being
// fitted, document texts that stay text, and the UTF-8 page.
#include <QLocale>
#include <QRegularExpression>
#include <QTextDocument>
#include <QtTest>
#include <limits>
#include <memory>

#include "ReportHtml.h"
#include "ReportPage.h"
#include "ResultSections.h"
#include "gx.h"
#include "support_documents.h"

using namespace reports;

// Qt Test runs the private slots: initTestCase once before the others, and each slot with a
// "_data" partner once per row that partner adds. The shared document is built once and from then
// on only has its context taken, while tests that need other settings or results fill a
// TestDocument of their own. The default locale is the other shared state: it belongs to the whole
// process, so the tests that switch it set the C locale again for those that follow.
class ConventionsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void methodNames_data();
  void methodNames();
  void coverageFactor_data();
  void coverageFactor();
  void noTextWithoutDocumentOrWhileFitted();
  void documentTextsStayText_data();
  void documentTextsStayText();
  void externalLibraryNameStaysText();
  void utf8PageKeepsUnitsAndSigns();
  void numberCells_data();
  void numberCells();
  void numbersAsLocalisedPatterns();
  void replacesAsQString();

 private:
  std::unique_ptr<TestDocument> rich_;
};

void ConventionsTest::initTestCase() {
  // The expected texts are written with C digits, so the locale of the machine that runs the tests
  // must not reach the reports.
  QLocale::setDefault(QLocale::c());
  rich_ = std::make_unique<TestDocument>();
  buildRichDocument(rich_.get());
}

// Codes with no method are rows too, because the fallback depends on the kind and even on the
// code: kind 0 gives "Error" for -1 but a "not found" text for 9, while kinds 2 to 4 can answer
// with a bare newline.
void ConventionsTest::methodNames_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("text");
  struct Row {
    int kind, code;
    const char* text;
  };
  // 0 peak search, 1 ROI marking, 2 background scope, 3 background method,
  // 4 peak fit.
  for (const Row& r : {Row{0, 0, "Error"},
                       Row{0, -1, "Error"},
                       Row{0, 4, "Mariscotti"},
                       Row{0, 8, "Markov chain"},
                       Row{0, 9, "Peak searh method not found"},
                       Row{1, 0, "Error"},
                       Row{1, 4, "Theoretical from detector material"},
                       Row{1, 5, "ROI marking method not found"},
                       Row{2, 0, "Calculating background for each peak"},
                       Row{2, 1, "Calculating the continuum fo entire spectrum"},
                       Row{2, -1, "Error"},
                       Row{2, 2, "\n"},
                       Row{3, 0, "No background method is used"},
                       Row{3, 4, "Drovix SNIP algorithm"},
                       Row{3, 7, "\n"},
                       Row{3, 9, "\n"},
                       Row{3, 11, "Computing continuum from a measured background spectrum"},
                       Row{4, 0, "Non-linear least squares"},
                       Row{4, 10, "Bounded Levenberg Marquardt"},
                       Row{4, 4, "\n"}})
    QTest::addRow("%d/%d", r.kind, r.code) << r.kind << r.code << QString::fromLatin1(r.text);
}

void ConventionsTest::methodNames() {
  QFETCH(int, kind);
  QFETCH(int, code);
  QFETCH(QString, text);
  // The position in this array is the row's kind, so its order must stay that of the data rows:
  // row 3/4 calls backgroundMethodName(4). There is no range check, so a new kind needs its
  // function here first.
  QString (*const names[])(int) = {peakSearchMethodName, roiMarkingMethodName, backgroundScopeName,
                                   backgroundMethodName, peakFitMethodName};
  QCOMPARE(names[kind](code), text);
}

// beta is a probability in percent, and k is the normal quantile at 1 - beta / 100. A beta of 5
// therefore asks for the 95 % quantile, 1.6448536, and 50 for the median, 0.
void ConventionsTest::coverageFactor_data() {
  QTest::addColumn<double>("beta");
  QTest::addColumn<double>("k");
  // Quantiles of the standard normal distribution (published tables), and
  // the ends.
  QTest::newRow("5 %") << 5.0 << 1.6448536;
  QTest::newRow("1 %") << 1.0 << 2.3263479;
  QTest::newRow("2.5 %") << 2.5 << 1.9599640;
  QTest::newRow("50 %") << 50.0 << 0.0;
  // The true quantile is infinite at both ends. A finite factor is expected there instead, of the
  // same size with opposite signs.
  QTest::newRow("0 %") << 0.0 << 141.42135623730951;
  QTest::newRow("100 %") << 100.0 << -141.42135623730951;
}

void ConventionsTest::coverageFactor() {
  QFETCH(double, beta);
  QFETCH(double, k);
  // The tolerance is absolute, which suits table values given to seven decimals and also works for
  // the row whose factor is 0.
  QVERIFY2(std::fabs(iso11929CoverageFactor(beta) - k) < 1e-5,
           qPrintable(QString::number(iso11929CoverageFactor(beta))));
}

void ConventionsTest::noTextWithoutDocumentOrWhileFitted() {
  ReportContext none = rich_->context();
  none.document = nullptr;
  bool fitting = true;
  ReportContext busy = rich_->context();
  // The callback holds a reference to the local flag, so changing the flag later changes what this
  // same context reports. The flag must outlive the context.
  busy.busy = [&fitting] { return fitting; };
  for (const NamedSection& s : allSections()) {
    QVERIFY2(s.build(none).isEmpty(), s.name);
    QVERIFY2(s.build(busy).isEmpty(), s.name);
  }
  // The second pass shows that the empty texts above came from the fit and not from sections with
  // nothing to show: with the same context and the flag cleared, each section starts with its
  // heading.
  fitting = false;
  for (const NamedSection& s : allSections())
    QVERIFY2(s.build(busy).startsWith(QLatin1String("<h2>")), s.name);
}

// The texts are stored raw, as the document holds them; the test derives the escaped form itself.
// A section name here must equal a name in allSections(), or its row fails.
void ConventionsTest::documentTextsStayText_data() {
  QTest::addColumn<QString>("section");
  QTest::addColumn<QStringList>("texts");
  const QString sample = QStringLiteral("sample&1.gxml");
  // Which document texts each section shows: labels and IDs with markup,
  // file names with "&".
  struct Row {
    const char* section;
    QStringList texts;
  };
  const QList<Row> rows = {
      {"radiation lines", {kScript, QStringLiteral("Cs-137 & Ba-137m")}},
      {"energy calibration", {kScript, QStringLiteral("energy&fwhm.gcal")}},
      {"FWHM calibration", {kScript, QStringLiteral("energy&fwhm.gcal")}},
      {"efficiency calibration", {kScript, QStringLiteral("eff&set.geff")}},
      {"ROIs", {QStringLiteral("rois&set.groi")}},
      {"automatic ROIs", {QStringLiteral("rois&set.groi")}},
      {"manual ROIs", {QStringLiteral("rois&set.groi")}},
      {"peaks and ROIs", {kScript, QStringLiteral("rois&set.groi")}},
      {"ROI centroids", {QStringLiteral("rois&set.groi")}},
      {"manual peaks", {kScript}},
      {"peak results", {kScript}},
      {"peak fit", {kScript}},
      {"NID", {kScript}},
      {"NID extended", {kScript}},
      {"compact short report", {kScript, QStringLiteral("M&1")}},
      {"purity", {kScript, sample}},
  };
  for (const Row& r : rows) QTest::newRow(r.section) << QString::fromLatin1(r.section) << r.texts;
}

void ConventionsTest::documentTextsStayText() {
  QFETCH(QString, section);
  QFETCH(QStringList, texts);
  const NamedSection* found = nullptr;
  for (const NamedSection& s : allSections())
    if (section == QLatin1String(s.name)) found = &s;
  // QVERIFY leaves the function when it fails, so the pointer is not used below for an unknown
  // section name.
  QVERIFY(found);
  const QString html = found->build(rich_->context());
  QTextDocument parsed;
  parsed.setHtml(html);
  // Parsing the HTML and taking its plain text gives what a reader sees. A label that had turned
  // into markup would be missing here.
  const QString shown = parsed.toPlainText();
  QVERIFY(!html.contains(QStringLiteral("<script"), Qt::CaseInsensitive));
  for (const QString& t : texts) {
    QVERIFY2(shown.contains(t), qPrintable(t));
    // The visible text alone is not enough, since an HTML parser also shows a bare "&". The source
    // itself must hold the escaped form, such as "rois&amp;set.groi".
    QVERIFY2(html.contains(t.toHtmlEscaped()), qPrintable(t));
  }
  // An "&" may only begin a named or decimal character reference. In "rois&set.groi" the letters
  // after it end at a dot and not at a semicolon, so an unescaped name is caught. Hexadecimal
  // references and names with digits would fail too.
  QVERIFY(!html.contains(QRegularExpression(QStringLiteral("&(?![A-Za-z]+;|#[0-9]+;)"))));
}

void ConventionsTest::externalLibraryNameStaysText() {
  TestDocument d;
  makeQuantified(&d);
  // The name holds both an ampersand and tags, so one cell shows whether each kind of character is
  // escaped, and escaped only once.
  QByteArray file("ext&<b>lib</b>.grad");
  gxMDASetCalcSettings(d.h, true, false, 0, 5, 5, 5, false, true, file.data(), 1, 0, 0, 3);
  ResultsSeam seam;
  seam.results.push_back(nuclideResult(kScript, false, 0, 0, 4.0));
  seam.results.back().external = true;
  seam.results.back().lines.push_back(lineResult(fixtureLibrary().am60, 59.54, 35.9, 0, 0, 4.0));
  ReportContext c = d.context();
  seam.install(&c);
  for (const QString& html :
       {reportQuantification(c, 0), reportQuantification(c, 1), reportActivityShort(c, 1, 0)}) {
    QVERIFY(!html.contains(QStringLiteral("<b>lib")));
    QVERIFY(!html.contains(QStringLiteral("<script")));
  }
  QVERIFY(reportQuantification(c, 0).contains(
      QStringLiteral("<td>ext&amp;&lt;b&gt;lib&lt;/b&gt;.grad</td>")));
  QVERIFY(
      reportQuantification(c, 1).contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));
}

void ConventionsTest::utf8PageKeepsUnitsAndSigns() {
  TestDocument d;
  makeQuantified(&d);
  gxSAMSetSampleVolume(d.h, 500.0, 1.0, 0);
  stActivitySettings a;
  a.report = 0;
  a.unit = 5;  // μCi
  a.normalisation = 2;
  a.decimals = 3;
  gxPEAKSetActivitySettings(d.h, a);
  char none[] = "";
  gxMDASetCalcSettings(d.h, true, false, 0, 5, 5, 5, true, false, none, 0, 2, 5, 3);
  ResultsSeam seam;
  // 3.7e4 Bq is 1 μCi; spread over the 500 cm³ set above it is 0.002 μCi/cm³, which three decimals
  // write as 2.000 with E-03. The name carries a real ± character, unlike the &plusmn; entity
  // between numbers.
  seam.results.push_back(
      nuclideResult(QStringLiteral("Cs-137 \u00B1 Ba-137m"), false, 0, 0, 3.7e4));
  seam.results.back().lines.push_back(
      lineResult(fixtureLibrary().cs662, 661.657, 85.1, 0, 0, 3.7e4));
  ReportContext c = d.context();
  seam.install(&c);
  const QString body = reportQuantification(c, 0);
  QVERIFY(body.contains(QString::fromUtf8("Line MDA<br>[\u03BCCi/cm\u00B3]")));

  const QByteArray page = reportPageUtf8(body, false, QStringLiteral("Arial"), 10);
  QVERIFY(page.startsWith(
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<style type=text/css>"));
  // The literal is split after \xBC because a hexadecimal escape takes every hex digit that
  // follows, and the C of "Ci" is one. These are the UTF-8 bytes of μ and ³.
  QVERIFY(
      page.contains("[\xCE\xBC"
                    "Ci/cm\xC2\xB3]"));
  QVERIFY(page.contains("Cs-137 \xC2\xB1 Ba-137m"));
  QVERIFY(page.endsWith("</body>\n</html>\n"));
  QTextDocument shown;
  // Decoding the page and parsing it again checks the way back, from bytes to the signs shown.
  shown.setHtml(QString::fromUtf8(page));
  QVERIFY(shown.toPlainText().contains(QString::fromUtf8("[\u03BCCi/cm\u00B3]")));
  QVERIFY(shown.toPlainText().contains(QString::fromUtf8("Cs-137 \u00B1 Ba-137m")));
  // 37 kBq in 500 cm³ is 2 nCi/cm³, the MDA in the report unit.
  QVERIFY(body.contains(QStringLiteral("(2.000 &plusmn; 0.025)E-03")));
}

// A value and its uncertainty in the default locale's digits, the value
// padded on the left to the width and the uncertainty on the right.
void ConventionsTest::numberCells_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<double>("value");
  QTest::addColumn<double>("uncertainty");
  QTest::addColumn<QChar>("fmt");
  QTest::addColumn<int>("prec");
  QTest::addColumn<int>("width");
  QTest::addColumn<QString>("valueText");
  QTest::addColumn<QString>("pair");
  // "1234.50" has 7 characters, so width 10 puts 3 spaces before it; "0.25" has 4 and gets 6 after
  // it.
  QTest::newRow("padded both sides") << "C" << 1234.5 << 0.25 << QChar('F') << 2 << 10 << "1234.50"
                                     << "   1234.50 &plusmn; 0.25      ";
  QTest::newRow("grouped and comma")
      << "de_DE" << 1234.5 << 0.25 << QChar('F') << 2 << 10 << "1.234,50"
      << "  1.234,50 &plusmn; 0,25      ";
  // The width is a minimum: the ten characters of the value stay whole in a field of 4, and "1.5"
  // still gets its one space.
  QTest::newRow("wider than the field")
      << "C" << 12345678.9 << 1.5 << QChar('F') << 1 << 4 << "12345678.9"
      << "12345678.9 &plusmn; 1.5 ";
  QTest::newRow("capital exponent")
      << "C" << 1234.6 << 0.0123 << QChar('E') << 3 << 0 << "1.235E+03"
      << "1.235E+03 &plusmn; 1.230E-02";
  QTest::newRow("small exponent") << "C" << 0.000512 << 0.00004 << QChar('e') << 1 << 0 << "5.1e-04"
                                  << "5.1e-04 &plusmn; 4.0e-05";
  // A negative width swaps the sides: "-2.5" gets 2 spaces after it and "0.5" gets 3 before it,
  // besides the single spaces around the sign.
  QTest::newRow("negative, left") << "C" << -2.5 << 0.5 << QChar('F') << 1 << -6 << "-2.5"
                                  << "-2.5   &plusmn;    0.5";
}

void ConventionsTest::numberCells() {
  QFETCH(QString, locale);
  QFETCH(double, value);
  QFETCH(double, uncertainty);
  QFETCH(QChar, fmt);
  QFETCH(int, prec);
  QFETCH(int, width);
  QFETCH(QString, valueText);
  QFETCH(QString, pair);
  QLocale::setDefault(QLocale(locale));
  const char f = fmt.toLatin1();
  const QString text = pairText(value, uncertainty, f, prec, width);
  const QString cell = pairCell(value, uncertainty, f, prec, width);
  const QString one = number(value, f, prec), oneCell = numberCell(value, f, prec);
  // The locale goes back before the first comparison, because a failing QCOMPARE returns at once
  // and would leave de_DE set for the tests that follow.
  QLocale::setDefault(QLocale::c());
  QCOMPARE(text, pair);
  // pairCell puts a space inside each tag, numberCell does not.
  QCOMPARE(cell, QStringLiteral("<td> ") + pair + QStringLiteral(" </td>"));
  QCOMPARE(one, valueText);
  QCOMPARE(oneCell, QStringLiteral("<td>") + valueText + QStringLiteral("</td>"));
}

// The cells give what the localised patterns "%L1 &plusmn; %L2" and "%L1"
// give, ties, signed zeros and values that are no numbers among them, also
// in the C locale with its group separators (the system's C locale has
// them), at the digits where a carry runs through the whole number, and for
// values such as 0.15 whose product with 10^prec rounds to a tie that the
// exact value is not (0.15 lies below it and gives 0.1).
void ConventionsTest::numbersAsLocalisedPatterns() {
  const double inf = std::numeric_limits<double>::infinity();
  // 0.125 is an exact tie at two digits, and -0.004 rounds there to a zero that has a sign.
  // 999.995 and 99999.96 sit next to a carry that adds a digit, and with it perhaps a group
  // separator. 0.49999999999999994 is the double just below 0.5: adding 0.5 and cutting off would
  // give 1 instead of 0. 1e300 is beyond any built-in integer type.
  const double values[] = {0.125,
                           2.5,
                           0.0,
                           -0.0,
                           -0.004,
                           999.995,
                           1e300,
                           123456789.0,
                           1234567.125,
                           0.15,
                           0.45,
                           1.005,
                           2.675,
                           0.49999999999999994,
                           99999.96,
                           0.9996,
                           0.00012345,
                           5e-324,
                           999999999999999.0,
                           inf,
                           -inf,
                           std::numeric_limits<double>::quiet_NaN()};
  QLocale groupedC = QLocale::c();
  // Clearing the options removes the C locale's default of leaving out group separators.
  groupedC.setNumberOptions(QLocale::NumberOptions());
  QList<QLocale> locales{groupedC};
  for (const char* name : {"C", "de_DE", "en_US", "fr_FR"}) locales << QLocale(QLatin1String(name));
  for (const QLocale& locale : locales) {
    QLocale::setDefault(locale);
    // Two of the locales are named "C"; the number options tell them apart in a failure message.
    const QString name = locale.name() + QString::number(int(locale.numberOptions()));
    for (const char f : {'F', 'f', 'E', 'e', 'g', 'G'})
      for (const int prec : {0, 1, 2, 3, 6, 15})
        for (const int width : {0, 10, -10})
          for (const double v : values) {
            // The uncertainty is derived from the value, so it covers infinities, NaN and signed
            // zeros as well; a third of 5e-324 underflows to 0.
            const double u = v / 3.0;
            const QString how = QStringLiteral("%1 %2 %3 %4 %5")
                                    .arg(name)
                                    .arg(QLatin1Char(f))
                                    .arg(prec)
                                    .arg(width)
                                    .arg(v);
            // QString::arg is the reference here. The uncertainty takes the negated width, which
            // pads it on the side opposite to the value.
            QCOMPARE(
                pairText(v, u, f, prec, width),
                QStringLiteral("%L1 &plusmn; %L2").arg(v, width, f, prec).arg(u, -width, f, prec));
            QVERIFY2(number(v, f, prec) == QStringLiteral("%L1").arg(v, 0, f, prec),
                     qPrintable(how));
            QVERIFY2(numberCell(v, f, prec) == QStringLiteral("<td>%L1</td>").arg(v, 0, f, prec),
                     qPrintable(how));
          }
  }
  QLocale::setDefault(QLocale::c());
}

// A row's cells take their shade as QString::replace would give it: every
// match, left to right, none found inside a replacement, the text around
// them kept.
void ConventionsTest::replacesAsQString() {
  // The replacement itself contains "<td". A search for "<td" that resumed inside the inserted
  // text would match it again and never finish, so it has to go on behind it.
  const QString shade = QStringLiteral("<td style=\"background-color: #FFF0F0\">");
  const char* texts[] = {"",
                         "<tr>",
                         "<td>",
                         "<td>1.25</td>",
                         "<td>a</td><td>b</td>",
                         "<td><td>",
                         "x<td",
                         "<td rowspan=2>--</td>",
                         "<TD>upper</TD>"};
  // "<td rowspan=2>" matches only the shorter pattern, and "<TD>" neither, as the search is
  // case-sensitive. With "<td" the old ">" stays behind the shade's own; only equality with
  // QString::replace counts here, not valid HTML.
  for (const char* from : {"<td>", "<td"})
    for (const char* text : texts) {
      QString mine = QLatin1String(text), qts = mine;
      replaceEvery(&mine, QLatin1String(from), shade);
      qts.replace(QLatin1String(from), shade);
      QCOMPARE(mine, qts);
    }
}

// The main function made here creates the application object before the tests run, which
// QTextDocument needs for its fonts. The moc file is included below because the Q_OBJECT class is
// declared in a source file.
QTEST_MAIN(ConventionsTest)
#include "test_conventions.moc"
