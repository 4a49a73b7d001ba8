// The ROI, ROI centroid and peak sections on real ROIs: the document's ROI
// library measures synthetic Gaussian peaks of known position and width.
#include <QLocale>
#include <QtTest>
#include <memory>

#include "ReportCells.h"
#include "ResultSections.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_documents.h"

using namespace reports;

// QtTest runs the private slots in the order declared: initTestCase() once, init() before every
// test function and data row. The functions share rich_, so a test that needs other ROIs, peaks or
// calibration builds a TestDocument of its own instead of changing it.
class RoiPeakTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void roiRowOfKnownPeak();
  void gaussRatioLimits_data();
  void gaussRatioLimits();
  void centroidMethodNamedAsApplied_data();
  void centroidMethodNamedAsApplied();
  void roiSectionsByOrigin();
  void withoutRoisOrCalibration();
  void peaksRoisShowsEveryPeakOfAMultiplet();
  void roiCentroidsTimesK();
  void peakResultsSpanAMultiplet();
  void manualAndSearchSections();
  void peakNumbersFollowTheLocale();

 private:
  // Filled by initTestCase() and freed with the test object; the expected ROI numbers and counts
  // below depend on its contents.
  std::unique_ptr<TestDocument> rich_;
};

// The C locale gives a decimal point and no thousands separators, which the expected cells are
// written for.
void RoiPeakTest::initTestCase() {
  QLocale::setDefault(QLocale::c());
  rich_ = std::make_unique<TestDocument>();
  buildRichDocument(rich_.get());
}

// Removes the key that centroidMethodNamedAsApplied() stores, so that no row sees the value of the
// row before and its "none" row really finds no setting.
void RoiPeakTest::init() {
  VelotraSettings s;
  s.remove(QStringLiteral("preferences/model/roi/centroidmethod"));
}

void RoiPeakTest::roiRowOfKnownPeak() {
  const QString s = reportRoisAll(rich_->context());
  // 10000 counts at 661.70 keV with a FWHM of 1.3 keV on 20 counts per
  // channel: the resolution 100 * 1.3 / 661.7 = 0.20 %, the limits as
  // marked, the background 28 channels * 20 counts.
  QVERIFY(s.contains(QStringLiteral(
      "<tr>\n<td> ROI-1 </td>\n<td>Singlet</td>\n<td>Auto</td>\n<td> 1310 - 1337 </td>\n"
      "<td> 1323.40 &plusmn; ")));
  QVERIFY(s.contains(QStringLiteral("<td> 661.70 &plusmn; ")));
  QVERIFY(s.contains(QStringLiteral("<td> 0.20 &plusmn; ")));
  // The marked limits both belong to the ROI: 1337 - 1310 + 1 = 28 channels, and 28 * 20 = 560
  // counts.
  QVERIFY(s.contains(QStringLiteral("<td> 5.60E+02 &plusmn; ")));
  QVERIFY(s.contains(QStringLiteral("<td> 1.00E+04 &plusmn; ")));
  QVERIFY(s.contains(QStringLiteral("<td>Multiplet (3) </td>")));
  QVERIFY(s.contains(QStringLiteral("<td>Manual</td>")));
  // The ampersand in the name of the ROI file has to come out as an HTML entity.
  QVERIFY(s.contains(
      QStringLiteral("<br>NOTE: ROIs were loaded from file \"rois&amp;set.groi\"\n<br />\n<h3>")));
}

// The rows stand on and just outside the limits. 0.65 and 1.1 are still plain, 0.64 and 1.11 turn
// orange, so both limits count as good. A ratio of 0 means no value and gives red dashes instead
// of a number.
void RoiPeakTest::gaussRatioLimits_data() {
  QTest::addColumn<double>("ratio");
  QTest::addColumn<QString>("cell");
  QTest::newRow("0.64") << 0.64
                        << QStringLiteral("<td><FONT COLOR='#ff9900'> 0.640 &plusmn; 0.020 </td>");
  QTest::newRow("0.65") << 0.65 << QStringLiteral("<td> 0.650 &plusmn; 0.020 </td>");
  QTest::newRow("1.1") << 1.1 << QStringLiteral("<td> 1.100 &plusmn; 0.020 </td>");
  QTest::newRow("1.11") << 1.11
                        << QStringLiteral("<td><FONT COLOR='#ff9900'> 1.110 &plusmn; 0.020 </td>");
  QTest::newRow("0") << 0.0 << QStringLiteral("<td><FONT COLOR='#ff0000'> -- </FONT></td>");
}

void RoiPeakTest::gaussRatioLimits() {
  QFETCH(double, ratio);
  QFETCH(QString, cell);
  // The uncertainty is multiplied by k before it is printed: 0.01 * 2.0 = 0.020. The ratio itself
  // stays as it is.
  QCOMPARE(gaussRatioCell(ratio, 0.01, 2.0), cell);
}

// A setting of -1 stands for no stored value. 7 is a number without a name, which the report must
// still print as unknown rather than leave out.
void RoiPeakTest::centroidMethodNamedAsApplied_data() {
  QTest::addColumn<int>("setting");
  QTest::addColumn<QString>("name");
  // Without a setting: the method a new manual ROI is given.
  QTest::newRow("none") << -1 << QStringLiteral("Corrected centroid");
  QTest::newRow("2") << 2 << QStringLiteral("Parabolic approximation");
  QTest::newRow("7") << 7 << QStringLiteral("Unknown method");
}

void RoiPeakTest::centroidMethodNamedAsApplied() {
  QFETCH(int, setting);
  QFETCH(QString, name);
  // For -1 nothing is written; the key is absent because init() has just removed it.
  if (setting >= 0)
    VelotraSettings().setValue(QStringLiteral("preferences/model/roi/centroidmethod"), setting);
  // A stored number comes back unchanged, even the nameless 7; the default replaces a missing
  // value, not an unknown one.
  QCOMPARE(roiCentroidMethodSetting(), setting >= 0 ? setting : kDefaultRoiCentroidMethod);
  const QString row =
      QStringLiteral("<td>Manual ROI centroid calculation method:</td>\n<td>%1</td>").arg(name);
  QVERIFY(reportRoisAll(rich_->context()).contains(row));
  // The manual section sets column widths on this row and the full report does not, so the two
  // need separate expected texts.
  QVERIFY(reportRoisManual(rich_->context())
              .contains(
                  QStringLiteral("<td width=\"25%\">Manual ROI centroid calculation method:</td>\n"
                                 "<td width=\"75%\">%1</td>")
                      .arg(name)));
}

// The rich document has four automatic ROIs and one manual one. The two sections must split them
// without overlap, and the manual ROI keeps its number in the whole document, ROI-5, instead of
// starting again at 1.
void RoiPeakTest::roiSectionsByOrigin() {
  const QString autoRois = reportRoisAuto(rich_->context());
  QVERIFY(autoRois.contains(QStringLiteral(
      "<h3>Settings:</h3>\n<table>\n<tr>\n<td width=\"25%\">ROI marking method used:</td>")));
  QVERIFY(!autoRois.contains(QStringLiteral("<u>")));
  // The section covers a single origin, so the column that tells manual from automatic is left
  // out.
  QVERIFY(!autoRois.contains(QStringLiteral("<th>Origin</th>")));
  QCOMPARE(autoRois.count(QStringLiteral("<td> ROI-")), 4);
  const QString manual = reportRoisManual(rich_->context());
  QCOMPARE(manual.count(QStringLiteral("<td> ROI-")), 1);
  QVERIFY(manual.contains(QStringLiteral("<td> ROI-5 </td>")));

  // Only manual ROIs: the automatic section ends with its message.
  TestDocument d;
  d.setSpectrum({{1000, 4000}});
  // The last argument makes the ROI manual, so the automatic section has settings to show but no
  // rows.
  d.addRoi(990, 1010, true);
  gxPMSetMethod(d.h, 4);
  gxPMSetFixCalib(d.h, true);
  const QString onlyManual = reportRoisAuto(d.context());
  // The settings table is still written when there is no ROI to list; the message follows it.
  QVERIFY(
      onlyManual.endsWith(QStringLiteral("</table>\n<br />\nNo ROI marked by automatic engine")));
  QVERIFY(onlyManual.contains(QStringLiteral("<td>Using fixed FWHM:</td>\n<td>True</td>")));
  QVERIFY(!reportRoisAuto(rich_->context()).contains(QStringLiteral("Using fixed FWHM")));
  QVERIFY(!reportRoisManual(d.context()).contains(QStringLiteral("<td>Manual</td>")));
  QVERIFY(reportRoisManual(d.context()).contains(QStringLiteral("<td> ROI-1 </td>")));
}

void RoiPeakTest::withoutRoisOrCalibration() {
  TestDocument empty;
  const QString head = QStringLiteral("<h2>ROI report</h2>\n<hr class=blockTitle>\n");
  // Compares the whole text: without ROIs the heading is followed by the message alone, with no
  // settings and no note.
  QCOMPARE(reportRoisAll(empty.context()), head + QStringLiteral("No ROI has been found"));
  QCOMPARE(
      reportPeakSearchMarking(empty.context()),
      QStringLiteral("<h2>Peaks/ROIs report</h2>\n<hr class=blockTitle>\nNo ROI has been marked"));
  QCOMPARE(
      reportRoiCentroids(empty.context()),
      QStringLiteral(
          "<h2>ROI centroids by all methods</h2>\n<hr class=blockTitle>\nNo ROI has been found"));

  TestDocument d;
  d.setSpectrum({{1323.4, 10000}});
  d.addRoi(1310, 1337);
  // Takes the energy calibration away after the ROI has been added, so channel values remain and
  // energies do not.
  gxCALEnSetDone(d.h, false, QString());
  const QString s = reportRoisAll(d.context());
  // No calibration: both keV cells are missing, the percent is the ROI's own
  // (100 * 2.6 channels / 1323.4 channels = 0.20 %).
  QVERIFY(s.contains(QStringLiteral("<td><FONT COLOR='#ff0000'> -- </FONT></td>\n<td> 2.")));
  QVERIFY(s.contains(QStringLiteral("<td><FONT COLOR='#ff0000'> -- </FONT></td>\n<td> 0.20 &plusmn; ")));
  QVERIFY(!s.contains(QStringLiteral("NOTE:")));
}

void RoiPeakTest::peaksRoisShowsEveryPeakOfAMultiplet() {
  const QString s = reportPeakSearchMarking(rich_->context());
  // A multiplet takes one table row with its peaks stacked inside the cells. The labels are the
  // positions at 0.5 keV per channel: 1800 * 0.5 = 900, 1812 * 0.5 = 906 and 1824 * 0.5 = 912.
  QVERIFY(s.contains(
      QStringLiteral("<tr>\n<td> ROI-2 </td>\n<td>Auto</td>\n<td>Multiplet (3) </td>\n"
                     "<td>PA [900]<br><nobr>PA [906]</nobr><br><nobr>PA [912]</nobr></td>\n"
                     "<td>1800.00<br><nobr>1812.00</nobr><br><nobr>1824.00</nobr></td>\n")));
  // The peak results without their own head, above the marking settings.
  QVERIFY(!s.contains(QStringLiteral("<h2>Peak results report</h2>")));
  // indexOf() gives -1 for a missing text, so this checks the order; that the search settings are
  // present at all is checked in peakResultsSpanAMultiplet().
  QVERIFY(s.indexOf(QStringLiteral("Settings for automatic peak search:")) <
          s.indexOf(QStringLiteral("Settings for marked ROI:")));
  QVERIFY(s.contains(
      QStringLiteral("<th>Peak<br>significance<br>[aunits]</th>\n<th>Limits<br>[chn]</th>")));
}

void RoiPeakTest::roiCentroidsTimesK() {
  // Eight slots are more than the five ROIs need; the first handle is the one used.
  void* rois[8] = {};
  int n = 0;
  QCOMPARE(gxROIGetHandlersN(rich_->h, rois, 8, &n), 0);
  double v = 0, u = 0;
  QCOMPARE(gxROIGetCentroidGaussian(rich_->h, rois[0], &v, &u), 0);
  // The uncertainty is multiplied by k = 3 before rounding: 0.014 gives 0.042 and prints as 0.04,
  // while rounding first would give 0.03. The closing row tag ties the match to the last column,
  // the Gaussian centroid.
  const QString expected =
      QStringLiteral("<td> %1 &plusmn; %2 </td>\n</tr>").arg(v, 0, 'F', 2).arg(3 * u, 0, 'F', 2);
  const QString s = reportRoiCentroids(rich_->context(3.0));
  QVERIFY2(s.contains(expected), qPrintable(expected));
  QVERIFY(s.contains(QStringLiteral("<th>Centroid<br>Parabole<br>[chn]</th>")));
  QVERIFY(s.contains(QStringLiteral("<td> ROI-5 </td>\n<td>Singlet</td>\n<td>Manual</td>")));
  QVERIFY(
      s.contains(QStringLiteral("<br>NOTE: ROIs were loaded from file \"rois&amp;set.groi\"\n<br "
                                "/>\n<br>All uncertainties")));
}

void RoiPeakTest::peakResultsSpanAMultiplet() {
  const QString s = reportPeakResults(rich_->context(2.0), true);
  // Here the ROI cell is written once and spans the three peak rows, unlike in the peak search
  // table, which repeats it. The next check shows that single peaks get no span at all.
  QCOMPARE(s.count(QStringLiteral("<td align=center rowspan=3> ROI-2<br> (Multiplet) </td>")), 1);
  QCOMPARE(s.count(QStringLiteral("rowspan")), 1);
  // The second peak of the triplet has no Related cell: label, type, then
  // the position.
  QVERIFY(s.contains(QStringLiteral(
      "<td style=\"background-color: #FFF0F0\"> PA [906] </td>\n"
      "<td style=\"background-color: #FFF0F0\"> RoiAuto </td>\n"
      "<td style=\"background-color: #FFF0F0\">    1812.00 &plusmn; 0.04       </td>")));
  // Significance as it is, not times k.
  QVERIFY(s.contains(QStringLiteral("<td>      26.67 </td>")));
  QVERIFY(s.contains(QStringLiteral("<td> Cs-137 [661.66] </td>\n</tr>")));
  QVERIFY(s.contains(
      QStringLiteral("<h3>Settings for automatic peak search:</h3>\n<table>\n<tr>\n"
                     "<td width=\"25%\">Method:</td>\n<td width=\"75%\">Mariscotti</td>")));
  QVERIFY(s.contains(QStringLiteral("<td>Filter width:</td>\n<td>4 channels</td>")));
  QVERIFY(!s.contains(QStringLiteral("There are no")));
}

// Peaks are sorted by where they came from: the manual section lists the one manual peak, the
// search section the found ones, and each has its own closing sentence when it has nothing to
// list.
void RoiPeakTest::manualAndSearchSections() {
  const QString manual = reportManualPeaks(rich_->context());
  QCOMPARE(manual.count(QStringLiteral("<tr>\n<td> ")), 1);
  // The label of the manual peak contains angle brackets, which must reach the page as text and
  // not as tags.
  QVERIFY(manual.contains(QStringLiteral(
      "<td> &lt;script&gt;alert(1)&lt;/script&gt; </td>\n<td> RoiManual </td>\n<td> ROI-5 </td>")));
  QVERIFY(!manual.contains(QStringLiteral("Significance")));

  const QString search = reportPeakSearch(rich_->context());
  QVERIFY(
      search.contains(QStringLiteral("<table class=TableRes table border=1 "
                                     "style=border-style:solid cellspacing=-1 cellpadding=2>")));
  // Every peak of the triplet repeats the ROI label in a tinted cell, hence three matches.
  QCOMPARE(search.count(
               QStringLiteral("<td style=\"background-color: #FFF0F0\"> ROI-2 (Multiplet) </td>")),
           3);
  // A peak the search found without a significance: its own short dash.
  TestDocument found;
  found.setSpectrum({{1000, 4000}});
  found.addPeak(found.addRoi(990, 1010), 1000.0);
  QVERIFY(reportPeakSearch(found.context())
              .contains(QStringLiteral("</td>\n<td><FONT COLOR='#ff0000'> - </td>\n</tr>")));
  // The word comes from the label of the manual peak, so its absence shows that this peak is not
  // listed among the found ones.
  QVERIFY(!search.contains(QStringLiteral("alert")));

  // Only manual peaks: no search settings, the closing line says why.
  TestDocument d;
  d.setSpectrum({{1000, 4000}});
  void* roi = d.addRoi(990, 1010, true);
  d.addPeak(roi, 1000.0, 0.05, peakInRoiReplace);
  const QString results = reportPeakResults(d.context(), true);
  QVERIFY(!results.contains(QStringLiteral("Settings for automatic peak search")));
  QVERIFY(results.endsWith(QStringLiteral(
      "</table>\n<br /><br />\nThere are no peaks found by auto Peak Search engine.")));
  QVERIFY(!results.contains(QStringLiteral("Identified nuclide")));
  // The tint belongs to multiplets; a single peak has none.
  QVERIFY(!results.contains(QStringLiteral("FFF0F0")));
  QVERIFY(reportPeakSearch(d.context())
              .endsWith(QStringLiteral("\nNo peaks found by auto Peak Search engine")));

  TestDocument empty;
  QVERIFY(reportManualPeaks(empty.context())
              .endsWith(QStringLiteral("\nNo manual peaks have been found")));
  // The whole text is compared: with false and no peaks there is no heading, just the sentence.
  QCOMPARE(reportPeakResults(empty.context(), false),
           QStringLiteral("No peaks have been included..."));
}

void RoiPeakTest::peakNumbersFollowTheLocale() {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const QString s = reportPeakResults(rich_->context(), true);
  // Set back before the checks, because a failing QVERIFY returns at once and would leave the
  // German default to whatever runs next.
  QLocale::setDefault(QLocale::c());
  // German swaps the separators: 1323.40 becomes 1.323,40. The padding spaces inside the cell are
  // part of the expected text.
  QVERIFY(s.contains(QStringLiteral("<td>   1.323,40 &plusmn; 0,02       </td>")));
  QVERIFY(s.contains(QStringLiteral("<b>1,0 sigma</b>")));
}

QTEST_MAIN(RoiPeakTest)
#include "test_roi_peak.moc"
