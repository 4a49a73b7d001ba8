// The report head and style sheet, written out by hand from their
// definition, and the scientific notation of result values.
#include <QLocale>
#include <QtTest>

#include "ReportStyle.h"
#include "VelotraSettings.h"

namespace {

// Scheme 0 (blue), Arial 10 pt.
const char* const kBlueArial10 = R"(<style type=text/css>
body {
  color: #000000;
  padding: 0;
  margin-left: 0.5em;
  margin-right: 0.5em;
  font-size: 10pt;
  font-family: Arial;
  font-weight: normal;
}
img {
  border: 0;
}
h1 {
  background: #1063E7;
  color: white;
  width: 100%;
  font-size: 18pt;
  font-family: Arial;
  font-weight: bold;
}
h2 {
  color: #1063E7;
  text-align: left;
  margin-top: 1.2em;
  margin-bottom: 0;
  padding: 0 0.2em;
  font-size: 15pt;
  font-family: Arial;
  font-weight: bold;
}
h4 {
  font-size: 8pt;
  font-weight: normal;
  padding: 0;
  margin: 0;
}
table, th, td {
  font-size: 10pt;
  font-family: Arial;
  font-weight: normal;
  border: 0;
  border-collapse: collapse;
  background-color: #FFFFFF;
  text-align: left;
  valign: center;
  padding: 2;
}
table {
  width: 100%;
}
table.TableRes, table.TableRes th, table.TableRes td, table.TableParams, table.TableParams th, table.TableParams td {
  text-align: center;
  font-size: 10pt;
  font-family: Arial;
  border: 1px solid #87B2F7;
  border-collapse: collapse;
  valign: center;
  padding: 2;
  cellspacing: 0;
  cellpadding: 2;
  color: black;
}
table.TableRes th, table.TableParams th {
  background-color: #B3DAFF;
}
table.TableRes {
  width: 100%;
  text-align: left;
}
table.TableRes tr td, table.TableRes tr th {
  page-break-inside: avoid;
}
table.TableParams tr td, table.TableParams tr th {
  page-break-inside: avoid;
}
table.TableParams {
  width: 50%;
  text-align: left;
}
@media print {
  thead { display: table-header-group; }
}
hr.s1 {
  border: 0;
  border-bottom: 1px dashed #B3DAFF;
}
hr.blockTitle {
  margin: 1px;
  padding: 0;
  border: 0;
  border-bottom: 2px solid #1063E7;
}
</style>
)";

// Stores the scheme under the key that decides the colours of reportCreateStyles(); it stays set
// until the next call or cleanup().
void setScheme(int scheme) { VelotraSettings().setValue("preferences/program/iconscolorschema", scheme); }

// The style text with the blue accents swapped for another scheme's.
QString recoloured(const char* accent, const char* border, const char* shade) {
  // The replacements run one after another on the same text, so a new colour must not equal one
  // searched for later, or it would be replaced again. The #000000 of the body text and the
  // #FFFFFF of the tables match none of the three and stay.
  return QString::fromLatin1(kBlueArial10)
      .replace("#1063E7", accent)
      .replace("#87B2F7", border)
      .replace("#B3DAFF", shade);
}

}  // namespace

// Compares whole generated strings, so a stray blank or line break fails as surely as a wrong
// colour. The stored scheme and the default locale outlive a single test, which is why tests that
// set them depend on cleanup().
class ReportStyleTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs this after each test function and each data row, failed ones too. header() sets
  // no scheme and expects blue, and the notation rows expect a decimal point, so neither a scheme
  // nor the German locale may be left behind.
  void cleanup() {
    VelotraSettings().remove("preferences/program/iconscolorschema");
    QLocale::setDefault(QLocale::c());
  }

  void styleSheet() {
    QCOMPARE(reportCreateStyles(false, "Arial", 10), QString::fromLatin1(kBlueArial10));
    setScheme(7);  // unknown: blue
    QCOMPARE(reportCreateStyles(false, "Arial", 10), QString::fromLatin1(kBlueArial10));
    setScheme(1);
    QCOMPARE(reportCreateStyles(false, "Arial", 10), recoloured("#07820F", "#86F98E", "#CFFCD2"));
    // Grayscale wins over the scheme; body and text colours stay black.
    QCOMPARE(reportCreateStyles(true, "Arial", 10), recoloured("#000000", "#BFBFBF", "#E6E6E6"));
    setScheme(3);
    QCOMPARE(reportCreateStyles(false, "Arial", 10), recoloured("#EC850A", "#FAC585", "#FDE8CE"));
    setScheme(0);
    // Only the base size follows the argument: at 12 the body and table texts become 12pt, while
    // the headings keep 18pt, 15pt and 8pt.
    QCOMPARE(reportCreateStyles(false, "DejaVu Sans", 12),
             QString::fromLatin1(kBlueArial10).replace("10pt", "12pt").replace("Arial", "DejaVu Sans"));
  }

  void header() {
    // The style text ends with its own line break, so the closing head tag follows directly. The
    // header stops there and opens no body.
    QCOMPARE(reportCreateHeader(false, "Arial", 10),
             "<!DOCTYPE html>\n<html>\n<head>\n" + QString::fromLatin1(kBlueArial10) + "</head>\n");
  }

  void scientificNotation_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("uncertainty");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<bool>("withUncertainty");
    QTest::addColumn<QString>("text");
    // 0.0123 + 0.005 = 0.0173 shows as 0.02: the uncertainty rounds up.
    QTest::newRow("kilo") << 1234.5 << 12.3 << 2 << true << "(1.23 &plusmn; 0.02)E+03";
    // 0.000512 is 5.12 times ten to the -4; three decimals pad it to 5.120. Without the flag the
    // brackets and the uncertainty are left out.
    QTest::newRow("small, no uncertainty") << 0.000512 << 0.0 << 3 << false << "5.120E-04";
    QTest::newRow("zero") << 0.0 << 0.0 << 2 << false << "0.00E+00";
    // An exact zero is spared the half digit added to other uncertainties; 0 + 0.005 could
    // otherwise show as 0.01.
    QTest::newRow("zero uncertainty stays zero") << 0.0 << 0.0 << 2 << true << "(0.00 &plusmn; 0.00)E+00";
    QTest::newRow("negative, exact") << -250.0 << 0.0 << 1 << true << "(-2.5 &plusmn; 0.0)E+02";
    // 0.00001 + 0.05 shows as 0.1: the smallest real uncertainty still rounds up.
    QTest::newRow("tiny uncertainty rounds up") << -250.0 << 0.001 << 1 << true << "(-2.5 &plusmn; 0.1)E+02";
    // 0.5 + 0.05 = 0.55 shows as 0.6.
    QTest::newRow("unit exponent") << 5.0 << 0.5 << 1 << true << "(5.0 &plusmn; 0.6)E+00";
    // 0.01234 + 0.0005 = 0.01284
    QTest::newRow("two-digit exponent") << 6.02214076e23 << 1.234e21 << 3 << true << "(6.022 &plusmn; 0.013)E+23";
    QTest::newRow("negative two-digit exponent") << 1.5e-12 << 0.0 << 1 << false << "1.5E-12";
    // 999.99999 is 1.000000E+03 at six decimals, so it takes that power.
    QTest::newRow("rounds to the next power") << 999.99999 << 0.0 << 2 << false << "1.00E+03";
  }
  void scientificNotation() {
    QFETCH(double, value);
    QFETCH(double, uncertainty);
    QFETCH(int, decimals);
    QFETCH(bool, withUncertainty);
    QTEST(getScientificNotation(value, uncertainty, decimals, withUncertainty), "text");
  }

  void scientificNotationInTheProgramLocale() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Same input as the "kilo" row: the default locale turns both decimal points into commas and
    // leaves the exponent as it was.
    QCOMPARE(getScientificNotation(1234.5, 12.3, 2, true), QStringLiteral("(1,23 &plusmn; 0,02)E+03"));
  }
};

QTEST_GUILESS_MAIN(ReportStyleTest)
#include "test_report_style.moc"
