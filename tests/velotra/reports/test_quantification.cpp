// Activities, detection limits, ISO 11929 limits, the short report and the
// purity sheet. One document is quantified for real; results the document
// cannot be steered to (report codes, warnings) come through the seam.
#include <QLocale>
#include <QtTest>

#include "ResultSections.h"
#include "gx.h"
#include "support_documents.h"

using namespace reports;

namespace {

// Codes as the expected sheets show them: report 0 is per peak, 1 per nuclide, 2 weighted nuclide;
// normalisation 1 is per sample mass, 3 per sample area.
void setActivity(void* h, int report, int normalisation = 0, int method = 0, int basis = 0,
                 int decimals = 3) {
  // Built afresh rather than read from the document: the fields not set below go in with the
  // struct's own defaults, whatever the document held before.
  stActivitySettings a;
  a.method = method;
  a.weightingMethod = basis;
  a.report = report;
  a.normalisation = normalisation;
  a.decimals = decimals;
  gxPEAKSetActivitySettings(h, a);
}

// Beta, the error that sets k(beta) in the ISO 11929 values, is in percent. As in setActivity,
// report 0 is per peak and 1 per nuclide, but here it governs the ISO 11929 section.
void setMda(void* h, bool calculate, bool iso, int method, double beta = 5.0, int report = 0,
            int norm = 0) {
  char none[] = "";
  gxMDASetCalcSettings(h, calculate, iso, method, 5.0, beta, 5.0, true, false, none, report, norm,
                       0, 3);
}

// The detection limit's uncertainty is fixed at 0.1234, so expected cells show 0.124 at k = 1 and
// 0.247 at k = 2.
stMDAISO11929 isoRecord(int code, double activity, double activityU, double threshold, double limit,
                        double best = 0, double bestU = 0) {
  stMDAISO11929 r;
  r.reportCode = code;
  r.activity = {activity, activityU};
  r.decisionThreshold = threshold;
  r.mda = {limit, 0.1234};
  r.bestEstimate = {best, bestU};
  return r;
}

}  // namespace

// Test slots build their own TestDocument, so settings do not leak between them. Expected strings
// are exact HTML, line breaks included, and a change of markup in a section breaks them. Printed
// uncertainties are rounded up: 0.07343 appears as 0.074 and 0.0123 with two decimals as 0.02. Qt
// Test pairs a slot with its table by the suffix _data, so both names must change together.
class QuantificationTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void activityOfARealQuantification();
  void reportingPerNuclideAndWeighted();
  void warningMarksAndLegend();
  void normalisationWithoutMassOrArea();
  void iso11929ReportAs_data();
  void iso11929ReportAs();
  void iso11929CoverageAtTheEnds_data();
  void iso11929CoverageAtTheEnds();
  void iso11929WithoutIdentifiedNuclides();
  void shortReport();
  void purity();
  void purityReferences_data();
  void purityReferences();
};

// Qt Test runs this before the other slots. The default locale belongs to the whole process, so
// the point in the expected numbers does not depend on the machine; shortReport changes it and has
// to put it back.
void QuantificationTest::initTestCase() { QLocale::setDefault(QLocale::c()); }

void QuantificationTest::activityOfARealQuantification() {
  TestDocument d;
  setActivity(d.h, 0);
  setMda(d.h, false, false, 0);
  makeQuantified(&d);
  // A = N / (eps I t) = 10000 / (0.02 * 0.851 * 900 s) = 652.83 Bq, with
  // u = A sqrt((0.2 / 85.1)^2 + (110 / 10000)^2) = 7.343 Bq.
  const QString k1 = reportQuantification(d.context(1.0), 0);
  // 7.343 Bq at k = 1 is 0.07343 in units of E+02 and rounds up to 0.074.
  QVERIFY(k1.contains(QStringLiteral("<td><nobr> (6.528 &plusmn; 0.074)E+02 </nobr></td>")));
  const QString k2 = reportQuantification(d.context(2.0), 0);
  // The same activity at k = 2: only the uncertainty doubles, 14.686 Bq, printed as 0.147.
  QVERIFY(k2.contains(QStringLiteral("<td><nobr> (6.528 &plusmn; 0.147)E+02 </nobr></td>")));
  // The coverage factor reaches the other columns too: the line's intensity has an uncertainty of
  // 0.2 in the formula above and shows 0.400 here.
  QVERIFY(k2.contains(
      QStringLiteral("<td> 1323.400 &plusmn; 0.040 </td>\n<td> 661.700 &plusmn; 0.020 </td>\n"
                     "<td><nobr> Cs-137 </nobr></td>\n<td> 661.657 &plusmn; 0.006 </td>\n"
                     "<td> 85.100 &plusmn; 0.400 </td>")));
  QVERIFY(k2.startsWith(
      QStringLiteral("<h2>Activity quantification report</h2>\n<hr class=blockTitle>\n"
                     "<h3>Settings for activity quantification:</h3>")));
  QVERIFY(k2.contains(QStringLiteral("<td>Reporting method:</td>\n<td>per peak</td>")));
  QVERIFY(k2.contains(
      QStringLiteral("<th>Line label</th>\n<th>Position<br>[chn]</th>\n<th>Position<br>[keV]</th>\n"
                     "<th>Nuclide</th>\n<th>Reference energy<br>[keV]</th>")));
  // Nothing follows the table: no line of this document has a warning, so there is no legend.
  QVERIFY(k2.endsWith(QStringLiteral("</table>\n<br />\n<br />")));
  // The short report: scientific notation without a common power of ten.
  QVERIFY(reportActivityShort(d.context(2.0), 0, 0)
              .contains(QStringLiteral(
                  "<td><nobr> 6.528E+02 </nobr></td>\n<td><nobr> 1.469E+01 </nobr></td>")));

  // Decayed to the sample date with the measurement start unknown: the
  // section says why and shows no activity at another date.
  stActivitySettings a;
  // Read, change one field and write back, so that the other activity settings stay as the test
  // set them; setActivity would start from defaults.
  gxPEAKGetActivitySettings(d.h, &a);
  a.atSampleDate = true;
  gxPEAKSetActivitySettings(d.h, a);
  // A default QDateTime is invalid, which stands for an unknown start. Without it there is no time
  // span to decay the activity over.
  gxMESSetStart(d.h, QDateTime());
  const QString unknown = reportQuantification(d.context(1.0), 0);
  QVERIFY2(unknown.contains(QStringLiteral("The measurement start is unknown")), qPrintable(unknown));
  // 6.528 is the mantissa of the activity found above at measurement time; its absence shows that
  // the undecayed value does not slip through under the sample date.
  QVERIFY(!unknown.contains(QStringLiteral("6.528")));
}

void QuantificationTest::reportingPerNuclideAndWeighted() {
  TestDocument d;
  makeQuantified(&d);
  ResultsSeam seam;
  CNuclideResults co = nuclideResult(QStringLiteral("Co-60"), true, 1234.5, 12.3);
  co.lines.push_back(lineResult(fixtureLibrary().co1173, 1173.228, 99.85, 1230, 15));
  co.lines.push_back(lineResult(fixtureLibrary().co1332, 1332.492, 99.98, 1240, 16, 0.0, 2664));
  co.lines.back().keyLine = true;
  seam.results.push_back(co);
  // An unidentified nuclide whose only line was reported with a peak above.
  CNuclideResults again = nuclideResult(QStringLiteral("Co-60"), false, 0, 0, 3.0);
  // The same library line, 1332 keV, as the second line of the identified Co-60 above, now with a
  // detection limit only.
  again.lines.push_back(lineResult(fixtureLibrary().co1332, 1332.492, 99.98, 0, 0, 3.0));
  seam.results.push_back(again);
  setMda(d.h, false, false, 0);
  ReportContext c = d.context();
  seam.install(&c);
  // The context is made once and the settings change afterwards: the section reads them from the
  // document at each call. Both ways of reporting must show the same nuclide activity, since the
  // seam supplies it ready made.
  for (int report : {1, 2}) {
    // Method 2 with basis 0 is the weighting by key lines, which the sheet names and marks in
    // bold. With two decimals 12.3 / 1000 = 0.0123 becomes 0.02.
    setActivity(d.h, report, 0, 2, 0, 2);
    const QString s = reportQuantification(c, 0);
    // 1234.5 +- 12.3 with 2 decimals.
    QVERIFY2(s.contains(QStringLiteral("<td><nobr> (1.23 &plusmn; 0.02)E+03 </nobr></td>")),
             qPrintable(s));
    QVERIFY(s.contains(report == 1 ? QStringLiteral("<td>per nuclide</td>")
                                   : QStringLiteral("<td>weighted nuclide</td>")));
    QVERIFY(s.contains(QStringLiteral("<th>Nuclide</th>\n<th>Line labels</th>")));
    QVERIFY(s.contains(QStringLiteral("<th>Nuclide activity<br>[Bq]</th>")));
    QVERIFY(!s.contains(QStringLiteral("No gamma radiations")));
    QVERIFY(s.contains(QStringLiteral(
        "<td width=\"25%\">Weighting method:</td>\n<td width=\"75%\">Weighted activity "
        "(by keylines, which are highlighted in bold within the tables)</td>")));
    // The key line in bold; the radiation reported with a peak is not listed again.
    QVERIFY(s.contains(QStringLiteral("<br><b>1332.49 &plusmn; 0.00</b>")));
    // Two results carry the name Co-60, so a count of 2 would mean that the unidentified one had
    // been given a row of its own.
    QCOMPARE(s.count(QStringLiteral("<td><nobr> Co-60 </nobr></td>")), 1);
  }
}

// Two codes with different effects are set on two lines of one nuclide: -7 alone on the first, -3
// together with -7 on the second.
void QuantificationTest::warningMarksAndLegend() {
  TestDocument d;
  makeQuantified(&d);
  setMda(d.h, false, false, 0);
  ResultsSeam seam;
  CNuclideResults cs = nuclideResult(QStringLiteral("Cs-137"), true, 100, 5.123);
  cs.lines.push_back(lineResult(fixtureLibrary().cs662, 661.657, 85.1, 100, 5.123));
  cs.lines.back().warningCodes = {-7};
  cs.lines.push_back(lineResult(fixtureLibrary().csKa1, 32.194, 3.64, 110, 9));
  cs.lines.back().warningCodes = {-3, -7};
  seam.results.push_back(cs);

  setActivity(d.h, 0);
  ReportContext c = d.context();
  seam.install(&c);
  const QString perLine = reportQuantification(c, 0);
  // -7 keeps the activity; -3 turns it into "--"; each code explained once.
  QVERIFY(
      perLine.contains(QStringLiteral("<td><nobr>  <font color='#ff0000'>*</font> </nobr></td>")));
  // 100 +- 5.123 Bq: the X-ray mark on this line leaves its value in place, and 0.05123 rounds up
  // to 0.052.
  QVERIFY(perLine.contains(QStringLiteral("<td><nobr> (1.000 &plusmn; 0.052)E+02 </nobr></td>")));
  // A line with several codes shows its marks side by side in one cell, here in the order of its
  // codes, -3 and then -7.
  QVERIFY(perLine.contains(
      QStringLiteral("<td><nobr>  <font color='#ff0000'>&#8214;*</font> </nobr></td>")));
  // Takes the place of the 110 +- 9 Bq of the second line.
  QVERIFY(perLine.contains(QStringLiteral("<td><nobr> -- </nobr></td>")));
  QVERIFY(perLine.contains(
      QStringLiteral("<blockquote>\n<font color='#ff0000'>*: Quantifying X-ray line</font>\n"
                     "<br><font color='#ff0000'>&#8214;: Efficiency too low or with too large "
                     "uncertainty</font>\n</blockquote>")));

  // Every line disqualified: no nuclide activity.
  seam.results.front().lines.front().warningCodes = {-3};
  setActivity(d.h, 1);
  seam.install(&c);
  const QString perNuclide = reportQuantification(c, 0);
  // The first cell holds both line activities, one under the other, and the next the nuclide's.
  // The stored 100 Bq of the nuclide must not show once no line supports it.
  QVERIFY(perNuclide.contains(QStringLiteral("<td> --<br>-- </td>\n<td> -- </td>")));
  // Both lines now carry -3, yet the legend explains it a single time.
  QCOMPARE(perNuclide.count(QStringLiteral("Efficiency too low")), 1);
}

// A missing mass and a missing area are treated differently: without a mass the unit stays Bq/g
// and the values become "--", without an area the section falls back to plain Bq and prints the
// values undivided.
void QuantificationTest::normalisationWithoutMassOrArea() {
  TestDocument d;
  makeQuantified(&d);
  setMda(d.h, true, false, 0);
  ResultsSeam seam;
  CNuclideResults cs = nuclideResult(QStringLiteral("Cs-137"), true, 100, 5.123, 2.0);
  cs.lines.push_back(lineResult(fixtureLibrary().cs662, 661.657, 85.1, 100, 5.123, 2.0));
  seam.results.push_back(cs);
  ReportContext c = d.context();
  seam.install(&c);

  setActivity(d.h, 1, 1);  // per sample mass, and the sample has none
  const QString mass = reportQuantification(c, 0);
  QVERIFY(mass.contains(QStringLiteral(
      "<td>Normalization:</td>\n<td>per sample mass (0.000 g) <font color='#ff0000'>no "
      "sample mass: the normalised values are not available (--)</font></td>")));
  QVERIFY(mass.contains(QStringLiteral("<th>Line activity<br>[Bq/g]</th>")));
  // Dividing 100 Bq by a mass of 0 g in floating point would give infinity.
  QVERIFY(!mass.contains(QStringLiteral("inf"), Qt::CaseInsensitive));
  QVERIFY(mass.contains(QStringLiteral("<td> -- </td>\n<td> -- </td>\n<td> -- </td>\n</tr>")));
  // Together with the next check: no number in scientific notation is left, so neither the
  // activity nor the detection limit appears undivided under a Bq/g heading.
  QVERIFY(!mass.contains(QStringLiteral("E+0")));
  QVERIFY(!mass.contains(QStringLiteral("E-0")));

  setActivity(d.h, 1, 3);  // per sample area: nothing to divide by
  const QString area = reportQuantification(c, 0);
  QVERIFY(!area.contains(QStringLiteral("cm<sup>2</sup>")));
  QVERIFY(area.contains(QStringLiteral(
      "<td>per sample area (the sample has no area: values are not normalised)</td>")));
  QVERIFY(area.contains(QStringLiteral("<td>Unit for report:</td>\n<td>Bq</td>")));
  // The undivided 100 +- 5.123 Bq, in agreement with the unit row above.
  QVERIFY(area.contains(QStringLiteral("(1.000 &plusmn; 0.052)E+02")));

  // With a mass the values come back: 100 / 250 = 0.4 Bq/g and 5.123 / 250 = 0.0205, printed as
  // 0.205 in units of E-01.
  gxSAMSetSampleMass(d.h, 250.0, 0.1, 0);
  setActivity(d.h, 1, 1);
  QVERIFY(reportQuantification(c, 0).contains(QStringLiteral("(4.000 &plusmn; 0.205)E-01")));
}

// The code decides which number is reported: 4 the activity, 1 the decision threshold of 0.5, 2
// the detection limit of 2.0, 13 the best estimate. The column "best" is therefore 0 except for
// 13.
void QuantificationTest::iso11929ReportAs_data() {
  QTest::addColumn<int>("code");
  QTest::addColumn<double>("best");
  QTest::addColumn<QString>("reportAs");
  QTest::addColumn<QString>("limit");
  QTest::addColumn<QString>("legend");
  const QString blue = QStringLiteral("<font color='#0000ff'>");
  // 12.3 +- 1.1 Bq at beta = 5 %: k(beta) = 1.644854, 1.1 k(beta) = 1.809.
  QTest::newRow("4") << 4 << 0.0
                     << QStringLiteral("(1.230 &plusmn; 0.181)E+01 ") + blue +
                            QStringLiteral("&#9650;</font>")
                     << QStringLiteral("(2.000 &plusmn; 0.124)E+00")
                     << blue + QStringLiteral(
                                   "&#9650;: Unambiguously identified and quantified; calculated "
                                   "activity reported</font>");
  QTest::newRow("1")
      << 1 << 0.0 << QStringLiteral("&lt; 5.000E-01 ") + blue + QStringLiteral("&#9660;</font>")
      << QStringLiteral("(2.000 &plusmn; 0.124)E+00")
      << blue + QStringLiteral("&#9660;: Not been detected; decision threshold reported</font>");
  QTest::newRow("2")
      << 2 << 0.0 << QStringLiteral("&lt; 2.000E+00 ") + blue + QStringLiteral("&#9668;</font>")
      << QStringLiteral("(2.000 &plusmn; 0.124)E+00")
      << blue + QStringLiteral(
                    "&#9668;: Detected but is not quantifiable because of too large uncertainty; "
                    "detection limit reported</font>");
  // 13: the best estimate with the mark of 3, the mark of 10 after the
  // detection limit and its warning first in the legend.
  QTest::newRow("13")
      << 13 << 3.3
      << QStringLiteral("(3.300 &plusmn; 1.974)E+00 ") + blue + QStringLiteral("&#9658;</font>")
      << QStringLiteral("(2.000 &plusmn; 0.124)E+00 ") + blue + QStringLiteral("&#9788;</font>")
      << blue +
             QStringLiteral(
                 "&#9788;: WARNING: MDA value is significantly different (at 95% confidence "
                 "level) from Currie MDA</font><br>") +
             blue + QStringLiteral("&#9658;: Identified and quantified");
}

// All rows share one record, 12.3 +- 1.1 Bq with threshold 0.5 and limit 2.0; code and best
// estimate vary. The best estimate's uncertainty is 1.2, so row 13 expects 1.2 * 1.644854 = 1.974.
void QuantificationTest::iso11929ReportAs() {
  QFETCH(int, code);
  QFETCH(double, best);
  QFETCH(QString, reportAs);
  QFETCH(QString, limit);
  QFETCH(QString, legend);
  TestDocument d;
  makeQuantified(&d);
  setMda(d.h, true, true, 2, 5.0, 0);
  ResultsSeam seam;
  CNuclideResults cs = nuclideResult(QStringLiteral("Cs-137"), true, 12.3, 1.1);
  cs.lines.push_back(lineResult(fixtureLibrary().cs662, 661.657, 85.1, 12.3, 1.1));
  cs.lines.back().iso11929 = isoRecord(code, 12.3, 1.1, 0.5, 2.0, best, 1.2);
  // The line and the nuclide hold the same record, so the expected values do not depend on which
  // of them is read.
  cs.iso11929 = cs.lines.back().iso11929;
  seam.results.push_back(cs);
  ReportContext c = d.context();
  seam.install(&c);
  // The second argument 1 asks for the section on its own, with its full settings table; 0, as in
  // iso11929CoverageAtTheEnds, is for use inside the quantification.
  const QString s = reportIso11929(c, 1, 0);
  QVERIFY2(s.contains(QStringLiteral("<td align='right'><nobr> ") + reportAs +
                      QStringLiteral(" </nobr></td>")),
           qPrintable(s));
  // The closing tag is part of the match, so a mark after the limit is caught in the rows that
  // expect none. The limit's uncertainty is taken at the context's k = 1, not at k(beta).
  QVERIFY(s.contains(QStringLiteral("<td align='left'><nobr> ") + limit +
                     QStringLiteral(" </nobr></td>")));
  QVERIFY(s.contains(QStringLiteral("<td>\n") + legend));
  // The decision threshold has a column of its own whatever the code, and it is printed without an
  // uncertainty.
  QVERIFY(s.contains(QStringLiteral("<td><nobr> 5.000E-01 </nobr></td>")));
  QVERIFY(s.contains(QStringLiteral("<th>Confidence interval<br>[Bq]</th>")));
  QVERIFY(s.contains(QStringLiteral("<td>Reporting method:</td>\n<td>per peak</td>")));
}

// k(beta) is the normal quantile at 1 - beta: infinite at 0 % and zero at 50 %, which would print
// an endless uncertainty or none.
void QuantificationTest::iso11929CoverageAtTheEnds_data() {
  QTest::addColumn<double>("beta");
  QTest::addColumn<QString>("reportAs");
  // k = 2 where k(beta) means nothing: 1.234 * 2 = 2.468; at 5 %
  // 1.234 * 1.644854 = 2.030.
  QTest::newRow("0 %") << 0.0 << QStringLiteral("(1.230 &plusmn; 0.247)E+01");
  QTest::newRow("50 %") << 50.0 << QStringLiteral("(1.230 &plusmn; 0.247)E+01");
  QTest::newRow("5 %") << 5.0 << QStringLiteral("(1.230 &plusmn; 0.203)E+01");
}

void QuantificationTest::iso11929CoverageAtTheEnds() {
  QFETCH(double, beta);
  QFETCH(QString, reportAs);
  TestDocument d;
  makeQuantified(&d);
  // Report 1 is per nuclide, so the section takes the nuclide's record; that is why the line below
  // gets none.
  setMda(d.h, true, true, 2, beta, 1);
  ResultsSeam seam;
  CNuclideResults cs = nuclideResult(QStringLiteral("Cs-137"), true, 12.3, 1.234);
  cs.lines.push_back(lineResult(fixtureLibrary().cs662, 661.657, 85.1, 12.3, 1.234));
  cs.iso11929 = isoRecord(4, 12.3, 1.234, 0.5, 2.0);
  seam.results.push_back(cs);
  // Two factors meet in this test: the context's 2.0 goes to the detection limit, 0.1234 * 2 =
  // 0.247, while the reported value follows beta. Only the 5 % row tells them apart, with 0.203.
  ReportContext c = d.context(2.0);
  seam.install(&c);
  const QString s = reportIso11929(c, 0, 0);
  // The match stops before the end of the cell because the mark of code 4 follows the value.
  QVERIFY2(s.contains(QStringLiteral("<td align='right'><nobr> ") + reportAs), qPrintable(s));
  // The detection limit's uncertainty is k times the stored one.
  QVERIFY(s.contains(
      QStringLiteral("<td align='left'><nobr> (2.000 &plusmn; 0.247)E+00 </nobr></td>")));
  // Called as a part of the quantification: only the two error rows.
  QCOMPARE(s.section(QStringLiteral("<h3>"), 1)
               .section(QStringLiteral("</table>"), 0, 0)
               .count(QStringLiteral("<tr>")),
           2);
}

void QuantificationTest::iso11929WithoutIdentifiedNuclides() {
  TestDocument d;
  makeQuantified(&d);
  setMda(d.h, true, true, 2, 5.0, 0);
  ResultsSeam seam;
  CNuclideResults am = nuclideResult(QStringLiteral("Am-241"), false, 0, 0);
  am.lines.push_back(lineResult(fixtureLibrary().am60, 59.54, 35.92, 0, 0));
  // Code 1 with a threshold of 0.8 and a limit of 1.7: the report must show the threshold, "<
  // 8.000E-01".
  am.lines.back().iso11929 = isoRecord(1, 0, 0, 0.8, 1.7);
  seam.results.push_back(am);
  ReportContext c = d.context();
  seam.install(&c);
  const QString s = reportIso11929(c, 1, 0);
  QVERIFY(s.contains(QStringLiteral("<th>Radiation</th>\n<th>Nuclide</th>")));
  // Without an identified nuclide there is no activity to give an interval or a best estimate for,
  // so those columns go. The heading of the library part then spans the seven that remain, and its
  // colspan must follow their number.
  QVERIFY(!s.contains(QStringLiteral("Confidence interval")));
  QVERIFY(!s.contains(QStringLiteral("Best estimate")));
  QVERIFY(s.contains(QStringLiteral(
      "colspan=\"7\"> Library radiations which were not associated with any identified peak")));
  // No activity: the line is named by its radiation.
  QVERIFY(s.contains(QStringLiteral("<td><nobr> &gamma; </nobr></td>")));
  QVERIFY(s.contains(QStringLiteral("&lt; 8.000E-01")));

  // With the ISO 11929 calculation switched off the section ends in its notice, although the seam
  // still holds a result.
  setMda(d.h, true, false, 2, 5.0, 0);
  QVERIFY(reportIso11929(c, 1, 0).endsWith(QStringLiteral(
      "<br><br><font color='#ff0000'>No gamma radiations have been found to quantify</font>")));
}

// The three nuclides cover the three kinds of row: a measured activity, an identified nuclide
// whose values are all zero, and an unidentified one with only a detection limit.
void QuantificationTest::shortReport() {
  TestDocument d;
  makeQuantified(&d);
  setActivity(d.h, 1);
  setMda(d.h, true, false, 0);
  gxMESSetID(d.h, QStringLiteral("M-7"));
  ResultsSeam seam;
  seam.results.push_back(nuclideResult(QStringLiteral("Cs-137"), true, 1234, 12.34, 5.0));
  seam.results.push_back(nuclideResult(QStringLiteral("Co-60"), true, 0, 0, 0));
  seam.results.push_back(nuclideResult(QStringLiteral("Am-241"), false, 0, 0, 2.5));
  ReportContext c = d.context(2.0);
  seam.install(&c);
  // Both reports are made under the German locale and the C locale is back before the first check:
  // a failed QVERIFY returns at once and would leave the later tests with commas.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const QString s = reportActivityShort(c, 0, 0);
  // The last argument 1 gives the compact form: no headings, settings or sigma statement, but
  // still the measurement ID and the table.
  const QString compact = reportActivityShort(c, 0, 1);
  QLocale::setDefault(QLocale::c());
  // Points in the values whatever the locale, commas where numbers follow it.
  QVERIFY(s.contains(QStringLiteral(
      "<tr>\n<td><nobr> Cs-137 </nobr></td>\n<td><nobr> 1.234E+03 </nobr></td>\n"
      "<td><nobr> 2.468E+01 </nobr></td>\n<td align='center'><nobr> 5.000E+00 </nobr></td>")));
  QVERIFY(s.contains(QStringLiteral("<b>2,0 sigma</b>")));
  // Identified but zero: "--" in each value cell. The unidentified Am-241 below has empty activity
  // cells instead, so the two cases can be told apart.
  QVERIFY(s.contains(QStringLiteral(
      "<td><nobr> Co-60 </nobr></td>\n<td> -- </td>\n<td> -- </td>\n<td> -- </td>")));
  QVERIFY(s.contains(QStringLiteral(
      "colspan=\"4\"> Library nuclides which were not associated with any identified peak "
      "</td>\n</tr>\n<tr>\n<td><nobr> Am-241 </nobr></td>\n<td></td>\n<td></td>")));
  QVERIFY(s.contains(QStringLiteral("<h3>Settings for activity/MDA quantification:</h3>")));
  QVERIFY(!compact.contains(QStringLiteral("<h3>")));
  QVERIFY(compact.contains(QStringLiteral("<td>Measurement ID:</td>\n<td>M-7</td>")));
  QVERIFY(compact.contains(QStringLiteral("</table>\n<br />\n<table class=TableRes>")));
  QVERIFY(!compact.contains(QStringLiteral("sigma")));
  QVERIFY(!compact.contains(QStringLiteral("MDA calculation method")));
}

void QuantificationTest::purity() {
  TestDocument d;
  // Live time first, then real time: 90 s of 100 s.
  gxSPCSetAcqTimes(d.h, 90.0, 100.0);
  setActivity(d.h, 1);
  ResultsSeam seam;
  // The limit of 4.0 must not count: a nuclide with an activity enters the total by that activity
  // alone.
  seam.results.push_back(nuclideResult(QStringLiteral("Co-60"), true, 1000, 12.3, 4.0));
  seam.results.push_back(nuclideResult(QStringLiteral("Cs-137"), false, 0, 0, 5.0));
  // If this second Co-60 were added with its limit, the total would be 1008 Bq instead of 1005 and
  // each percentage below would change.
  seam.results.push_back(nuclideResult(QStringLiteral("Co-60"), false, 0, 0, 3.0));  // listed once
  ReportContext c = d.context(2.0);
  seam.install(&c);
  // The reference is typed without the hyphen and still has to match the result named Co-60.
  const QString s = reportPurity(c, QStringLiteral("Co60"));
  // T = 1000 + 5 Bq; Cs-137 by its MDA: 5 / 1005 = 0.498 %; purity
  // 1000 / 1005 = 99.502 %; dead time 1 - 90 / 100.
  QVERIFY(s.startsWith(QStringLiteral("<h2>Purity Quality Control Report (Co60)</h2>")));
  // The reference's own row has no limit and no share. 12.3 * 2 = 24.6 Bq prints as 0.025 in units
  // of E+03.
  QVERIFY(s.contains(
      QStringLiteral("<td>Co-60</td>\n<td>(1.000 &plusmn; 0.025)E+03</td>\n<td></td>\n<td></td>")));
  // "<" marks a share that comes from a detection limit. &#8199; is a space as wide as a digit;
  // the field is nine characters long with the sign or without it, so the decimals line up.
  QVERIFY(s.contains(QStringLiteral(
      "<td>Cs-137</td>\n<td></td>\n<td>5.000E+00</td>\n<td>&lt;&#8199;&#8199;&#8199;0.498</td>")));
  QCOMPARE(s.count(QStringLiteral("<td>Co-60</td>")), 1);
  QVERIFY(s.contains(QStringLiteral("<td>&lt;&#8199; 5.000E+00 Bq</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>&lt;&#8199; 0.498%</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>&gt;&#8199; 99.502%</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>Measurement dead time:</td>\n<td>10.00%</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>Measurement live time:</td>\n<td>90.00 s</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>Uncertainties quoted at:</td>\n<td>2.0 sigma</td>")));
  QVERIFY(
      s.contains(QStringLiteral("<td>Filename:</td>\n<td>/data/spectra/sample&amp;1.gxml</td>")));

  // With Ba-137 for reference, Ba-137m is listed but is no other impurity.
  seam.results = {nuclideResult(QStringLiteral("Ba-137"), true, 100, 1),
                  nuclideResult(QStringLiteral("Ba-137m"), true, 90, 1.234),
                  nuclideResult(QStringLiteral("Cs-137"), true, 10, 1)};
  // The new results are seen without another install: the context still reads from the seam.
  const QString ba = reportPurity(c, QStringLiteral("Ba137"));
  QVERIFY(ba.contains(
      QStringLiteral("<td>Ba-137m</td>\n<td>(9.000 &plusmn; 0.247)E+01</td>\n<td></td>\n"
                     "<td>&#8199;&#8199;&#8199;45.000</td>")));
  // The total is 100 + 90 + 10 = 200 Bq. Ba-137m counts in it and has its share of 45 %, but only
  // the 10 Bq of Cs-137 are other impurities, 5 %. The purity is 100 / 200 = 50 %, so the two
  // summary figures do not add up to 100 %.
  QVERIFY(ba.contains(QStringLiteral("<td>&lt;&#8199; 1.000E+01 Bq</td>")));
  QVERIFY(ba.contains(QStringLiteral("<td>&lt;&#8199; 5.000%</td>")));
  QVERIFY(ba.contains(QStringLiteral("<td>&gt;&#8199; 50.000%</td>")));

  // Nothing to share: no division by a zero total.
  seam.results = {nuclideResult(QStringLiteral("Ba-137"), true, 0, 0, 0),
                  nuclideResult(QStringLiteral("Cs-137"), true, 0, 0, 0)};
  const QString zero = reportPurity(c, QStringLiteral("Ba-137"));
  QVERIFY(zero.contains(QStringLiteral("<td>&gt;&#8199; --%</td>")));
  // An identified nuclide with zero activity is listed by its detection limit, here also 0, and
  // its share is "--" because 0 / 0 has no value.
  QVERIFY(
      zero.contains(QStringLiteral("<td>Cs-137</td>\n<td></td>\n<td>0.000E+00</td>\n<td>--</td>")));
  QVERIFY(zero.contains(QStringLiteral("NOTE: the total of activities and MDAs is 0")));
  QVERIFY(!zero.contains(QStringLiteral("nan"), Qt::CaseInsensitive));
  QVERIFY(!zero.contains(QStringLiteral("inf"), Qt::CaseInsensitive));
}

// The expected ending tells the outcomes apart: a finished sheet closes with "<br />", the
// refusals with a message of their own.
void QuantificationTest::purityReferences_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("ending");
  const QString sheet = QStringLiteral("<br />");
  // Hyphen, order and the case of the element do not matter. A capital M is not read as the
  // metastable mark, so Co60M is still Co-60, while Co60m below is another nuclide.
  for (const char* t : {"Co-60", "Co60", "co60", "60Co", "Co60M"})
    QTest::newRow(t) << QString::fromLatin1(t) << sheet;
  QTest::newRow("Co60m") << QStringLiteral("Co60m")
                         << QStringLiteral("<br>Reference nuclide has not been quantified.");
  // The text is a lone hyphen, with neither element nor mass number; "X" is only the name of the
  // row.
  QTest::newRow("X") << QStringLiteral("-")
                     << QStringLiteral(
                            "<i>examples of accepted nuclide formats: Co-60, Cs137, Co60m,...</i>");
  QTest::newRow("empty") << QString()
                         << QStringLiteral("<br>No reference nuclide has been defined.");
}

void QuantificationTest::purityReferences() {
  QFETCH(QString, text);
  QFETCH(QString, ending);
  TestDocument d;
  ResultsSeam seam;
  seam.results.push_back(nuclideResult(QStringLiteral("Co-60"), true, 1000, 12.3));
  ReportContext c = d.context();
  seam.install(&c);
  const QString s = reportPurity(c, text);
  // The title repeats the text as typed, not the nuclide it was read as; empty text leaves empty
  // brackets.
  QVERIFY(s.startsWith(QStringLiteral("<h2>Purity Quality Control Report (%1)</h2>").arg(text)));
  QVERIFY2(s.endsWith(ending), qPrintable(s.right(200)));
  // Co-60 is the only result, so a finished sheet must give a purity of 100 %, and a refused
  // reference must give no such figure.
  QCOMPARE(s.contains(QStringLiteral("<td>&gt;&#8199; 100.000%</td>")),
           ending == QLatin1String("<br />"));
}

// Supplies main() and runs the slots; the .moc file included after it is needed because the
// Q_OBJECT class is declared in a source file.
QTEST_MAIN(QuantificationTest)
#include "test_quantification.moc"
