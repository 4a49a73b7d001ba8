// The background model, the radiation lines and the three calibration
// sections, from documents whose values are set through the gx API.
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <memory>

#include "ResultSections.h"
#include "gx.h"
#include "nrutil.h"
#include "support_documents.h"

using namespace reports;

class LibraryCalibrationTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void backgroundModel();
  void radiationLines();
  void radiationLinesMissingValues();
  void energyCoefficientsTimesK();
  void energyPointsAndGoodness();
  void fwhmCoefficientsInTheirOrder();
  void efficiencyDualCurve();
  void efficiencyPeaks();
  void deviationPairsGiveTheFilesEnergies();

 private:
  std::unique_ptr<TestDocument> rich_;
};

void LibraryCalibrationTest::initTestCase() {
  QLocale::setDefault(QLocale::c());
  rich_ = std::make_unique<TestDocument>();
  buildRichDocument(rich_.get());
}

void LibraryCalibrationTest::backgroundModel() {
  TestDocument d;
  gxBKGSetBackgroundType(d.h, 1);
  gxBKGSetBackMethodSinglet(d.h, 5);
  gxBKGSetBackMethodMultiplet(d.h, 7);
  gxBKGSetBackNoAveChannels(d.h, 12);
  const QString s = reportBackgroundModel(d.context());
  QVERIFY(s.startsWith(
      QStringLiteral("<h2>Background model report</h2>\n<hr class=blockTitle>\n<table>\n<tr>\n")));
  QVERIFY(s.contains(
      QStringLiteral("<td width=\"25%\">Method used:</td>\n<td width=\"75%\">Calculating the "
                     "continuum fo entire spectrum</td>")));
  QVERIFY(s.contains(
      QStringLiteral("<td>Method used for singlets:</td>\n<td>Modified SNIP algorithm</td>")));
  // A code without a name leaves an empty cell.
  QVERIFY(s.contains(QStringLiteral("<td>Method used for multiplets:</td>\n<td></td>")));
  QVERIFY(s.contains(QStringLiteral(
      "<td>Channels on each side of ROI for average calculation:</td>\n<td>12</td>")));
  QVERIFY(s.endsWith(QStringLiteral("</table>\n<br /><br />")));
  QVERIFY(!s.contains(QStringLiteral("sigma")));
}

void LibraryCalibrationTest::radiationLines() {
  const QString s = reportRadiationLines(rich_->context(2.0));
  // An analytical key line: green and bold in every cell; library
  // uncertainties as stored, not times k.
  QVERIFY(s.contains(QStringLiteral(
      "<td style=\"background-color:#E6FFE6;font-weight:bold\"> Cs-137 &amp; Ba-137m </td>\n"
      "<td style=\"background-color:#E6FFE6;font-weight:bold\"> Cs-137 </td>\n"
      "<td style=\"background-color:#E6FFE6;font-weight:bold\">    661.657 &plusmn; 0.003      "
      "</td>\n"
      "<td style=\"background-color:#E6FFE6;font-weight:bold\">     85.100 &plusmn; 0.200      "
      "</td>\n"
      "<td style=\"background-color:#E6FFE6;font-weight:bold\"> 30.08 Y 9 </td>\n"
      "<td style=\"background-color:#E6FFE6;font-weight:bold\"> 0.980 </td>\n"
      "<td style=\"background-color:#E6FFE6;font-weight:bold\"> 1.000 </td>\n"
      "<td style=\"background-color:#E6FFE6;font-weight:bold\">YES</td>")));
  // Analytical only; a self-absorption factor of exactly 1 is red.
  QVERIFY(s.contains(QStringLiteral(
      "<td style=\"background-color:#E6FFE6\"><font color='#ff0000'> 1.000 </font></td>")));
  // A key line that is not analytical: bold only.
  QVERIFY(s.contains(QStringLiteral(
      "<td style=\"font-weight:bold\"> &lt;script&gt;alert(1)&lt;/script&gt; </td>")));
  QVERIFY(s.contains(QStringLiteral("<td style=\"font-weight:bold\">NO</td>")));
  // A gamma line names its nuclide, an X-ray line adds its kind.
  QVERIFY(s.contains(QStringLiteral("<td> Cs-137 X-ray-K\u03B1 </td>")));
  QVERIFY(s.endsWith(QStringLiteral(
      "</table>\n<br>&nbsp;&nbsp;&nbsp;&nbsp;Key radiations are highlighted in bold.\n"
      "<br>&nbsp;&nbsp;&nbsp;&nbsp;Radiations set as analytical are highlighted with light-green "
      "colored background.\n"
      "<br>&nbsp;&nbsp;&nbsp;&nbsp;Any missing or not valid value is highlighted with red "
      "fonts.\n<br /><br />")));
  QVERIFY(!s.contains(QStringLiteral("sigma")));

  TestDocument empty;
  QCOMPARE(reportRadiationLines(empty.context()),
           QStringLiteral(
               "<h2>Included radiation lines from nuclide library</h2>\n<hr class=blockTitle>\n"
               "No radiation lines have been included..."));
}

void LibraryCalibrationTest::radiationLinesMissingValues() {
  TestDocument d;
  d.addLibraryLine(fixtureLibrary().co1173, QStringLiteral(""), 0.5, 0.0, false);
  const QString s = reportRadiationLines(d.context());
  QVERIFY(
      s.contains(QStringLiteral("<tr>\n<td><FONT COLOR='#ff0000'> -- </FONT></td>\n<td> Co-60 </td>")));
  QVERIFY(s.contains(QStringLiteral(
      "<td> 0.500 </td>\n<td><font color='#ff0000'> 0.000 </font></td>\n<td>NO</td>")));
  QVERIFY(
      s.contains(QStringLiteral("Any missing or not valid value is highlighted with red fonts.")));
  QVERIFY(!s.contains(QStringLiteral("Key radiations")));
  QVERIFY(!s.contains(QStringLiteral("light-green")));
}

void LibraryCalibrationTest::energyCoefficientsTimesK() {
  TestDocument d;
  gxCALEnSetCoeff(d.h, 0.123456, 0.0012, 0.5, 0.0001, 1e-7, 2.5e-9);
  const QString s = reportEnergyCalibration(d.context(2.0));
  QVERIFY(s.contains(
      QStringLiteral("<br>All uncertainties are reported at <b>2.0 sigma</b>.\n<table>")));
  QVERIFY(s.contains(
      QStringLiteral("<td>Offset [keV]</td>\n<td>  1.235E-01 &plusmn; 2.400E-03  </td>")));
  QVERIFY(s.contains(
      QStringLiteral("<td>Slope [keV/chn]</td>\n<td>  5.000E-01 &plusmn; 2.000E-04  </td>")));
  QVERIFY(s.contains(QStringLiteral(
      "<td>Quad [keV/chn<sup>2</sup>]</td>\n<td>  1.000E-07 &plusmn; 5.000E-09  </td>")));
  QVERIFY(s.contains(QStringLiteral("Channel<sup>2</sup>[chn<sup>2</sup>]\n</td>")));
  // No point: the points table is left out.
  QVERIFY(s.endsWith(
      QStringLiteral("<b>Calibration points:</b>\n<br>No energy calibration points available.")));
  QVERIFY(!s.contains(QStringLiteral("NOTE:")));

  gxCALEnSetDone(d.h, false, QString());
  QCOMPARE(reportEnergyCalibration(d.context()),
           QStringLiteral("<h2>Energy Calibration</h2>\n<hr class=blockTitle>\n"
                          "<br><font color=#FF0000>No energy calibration available.</font>"));
}

void LibraryCalibrationTest::energyPointsAndGoodness() {
  const QString s = reportEnergyCalibration(rich_->context(2.0));
  QVERIFY(s.contains(
      QStringLiteral("<br>NOTE: calibration was loaded from file \"energy&amp;fwhm.gcal\"\n<br />\n"
                     "<br>All uncertainties are reported at <b>2.0 sigma</b>.")));
  // 661.657 keV at channel 1323.4 of 0.5 keV: calculated 661.700 keV,
  // 100 (661.657 - 661.7) / 661.7 = -6.498E-03 %. The library label stands
  // for a point with an assignment.
  QVERIFY(s.contains(QStringLiteral(
      "<tr>\n<td> Cs-137 </td>\n<td>    1323.40 &plusmn; 0.04       </td>\n"
      "<td>    661.657 &plusmn; 0.006      </td>\n<td>    661.700 &plusmn; 0.020      </td>\n"
      "<td> -6.498E-03 </td>\n</tr>")));
  QVERIFY(!s.contains(QStringLiteral("own label")));
  QVERIFY(s.contains(QStringLiteral("</table>\nFit goodness: R<sup>2</sup> = ")));
  QVERIFY(s.endsWith(QStringLiteral("<br /><br />\n")));

  // Two points used: no goodness; three points of which one is used: one
  // row and the goodness line.
  for (int used : {2, 1}) {
    TestDocument d;
    const int points = used == 2 ? 2 : 3;
    for (int i = 0; i < points; ++i) {
      stCalibrationPoint p;
      p.peakId = i + 1;
      p.energyUse = i < used;
      p.channel = {1000.0 + 500 * i, 0.1};
      p.energy = {500.0 + 250 * i, 0.01};
      p.label = QStringLiteral("P%1").arg(i);
      gxCALPointsAddPoint(d.h, p);
    }
    const QString t = reportEnergyCalibration(d.context());
    QCOMPARE(t.count(QStringLiteral("<td> P")), used);
    QCOMPARE(t.contains(QStringLiteral("Fit goodness")), points > 2);
  }
}

void LibraryCalibrationTest::fwhmCoefficientsInTheirOrder() {
  const QString s = reportFwhmCalibration(rich_->context(2.0));
  // Written f0, f2, f1 by the document: 1.05, f1 0.012, f2 0.0004.
  QVERIFY(s.contains(
      QStringLiteral("<td>f<sub>0</sub> [keV]</td>\n<td>  1.050E+00 &plusmn; 4.000E-02  </td>")));
  QVERIFY(s.contains(QStringLiteral(
      "<td>f<sub>1</sub> [&radic;keV]</td>\n<td>  1.200E-02 &plusmn; 2.000E-03  </td>")));
  QVERIFY(s.contains(
      QStringLiteral("<td>f<sub>2</sub></td>\n<td>  4.000E-04 &plusmn; 4.000E-05  </td>")));
  QVERIFY(s.contains(QStringLiteral("<td width=\"25%\">Calibration date: </td>")));
  // The point's 2.6 channels against the calibration's 2.6: no difference;
  // 1.30 keV from 2.6 channels of 0.5 keV.
  QVERIFY(s.contains(QStringLiteral(
      "<td>       2.60 &plusmn; 0.06       </td>\n<td>       2.60 &plusmn; 0.00       </td>\n"
      "<td> 0.000E+00 </td>\n<td>    661.657 &plusmn; 0.006      </td>\n"
      "<td>       1.30 &plusmn; 0.03       </td>\n<td>       1.30 &plusmn; 0.00       </td>")));

  TestDocument d;
  gxCALFwhmSetDone(d.h, false);
  QVERIFY(reportFwhmCalibration(d.context())
              .endsWith(QStringLiteral("<br>No FWHM calibration available.")));
}

void LibraryCalibrationTest::efficiencyDualCurve() {
  TestDocument d;
  d.setEfficiency(0.02);
  gxCALEffSetMethod(d.h, 1);
  gxCALEffSetFitCurveModel(d.h, 1);
  gxCALEffSetCrossoverPointValue(d.h, 200.0);
  gxCALEffSetPolyDegree(d.h, 3);
  gxCALEffSetPolyDegreeLowCurve(d.h, 2);
  gxCALEffSetCoeff(d.h, -3.5, 0.25, -0.01, 0, 0, 0.01, 0.001, 0.0001, 0, 0);
  gxCALEffSetCoeffH(d.h, -4.0, 0.5, -0.02, 0.001, 0, 0.02, 0.0, 0.0003, 0.00004, 0);
  const QString s = reportEfficiencyCalibration(d.context(2.0));
  QVERIFY(s.contains(QStringLiteral(
      "<td>Fitting method:</td>\n<td>Linear General Minimum Leasts Squares algorithm</td>")));
  QVERIFY(s.contains(
      QStringLiteral("<td>Dual curve, with crossover point at <i> energy = 200 keV </i></td>")));
  QVERIFY(s.contains(QStringLiteral(
      "<td>Polynomial degree:</td>\n<td>Low energy curve: 2<br>High energy curve: 3</td>")));
  QVERIFY(s.contains(QStringLiteral(
      "<td>Number of parameters:</td>\n<td>Low energy curve: 3<br>High energy curve: 4</td>")));
  QVERIFY(
      s.contains(QStringLiteral("</thead>\n<tr><td colspan=3><i>low energy "
                                "curve:</i></td></tr>\n<tr>\n<td> a<sub>0</sub> </td>\n"
                                "<td>   -3.500000E+00 </td>\n<td> 2.000000E-02    </td>")));
  QVERIFY(s.contains(QStringLiteral(
      "<tr><td colspan=3><i>high energy curve:</i></td></tr>\n<tr>\n<td> a<sub>5</sub> </td>")));
  // An uncertainty of 0 has no standard deviation; a coefficient of 0 no row.
  QVERIFY(s.contains(
      QStringLiteral("<td> a<sub>6</sub> </td>\n<td>    5.000000E-01 </td>\n<td> -- </td>")));
  QVERIFY(!s.contains(QStringLiteral("a<sub>4</sub>")));
  QVERIFY(!s.contains(QStringLiteral("a<sub>9</sub>")));
}

void LibraryCalibrationTest::efficiencyPeaks() {
  const QString s = reportEfficiencyCalibration(rich_->context(2.0));
  QVERIFY(s.contains(QStringLiteral(
      "<br>NOTE: efficiency calibration was loaded from file \"eff&amp;set.geff\"\n<br />")));
  // 100 (0.0201 - 0.02) / 0.0201 = 0.4975 %; efficiencies in percent with
  // k times their uncertainty.
  QVERIFY(s.contains(QStringLiteral(
      "<td>      2.010 &plusmn; 0.080      </td>\n<td>      2.000 &plusmn; 0.040      </td>\n"
      "<td> 4.975E-01 </td>")));
  QVERIFY(s.contains(
      QStringLiteral("Fit goodness: R<sup>2</sup> = 0.9991; R<sup>2</sup><sub>red</sub> = 0.9987; "
                     "&chi;<sup>2</sup><sub>red</sub> = 1.2340;")));
  // A peak nobody identified is light red in every cell.
  QVERIFY(s.contains(QStringLiteral("<td style=\"background-color: #FFF0F0\"> PA [900] </td>")));
  QVERIFY(s.contains(QStringLiteral(
      "<td style=\"background-color: #FFF0F0\"><FONT COLOR='#ff0000'>Not identified</font></td>")));
  QVERIFY(!s.contains(QStringLiteral("Value from energy calibration")));

  // A peak without a fitted energy takes it from the calibration, marked once.
  TestDocument d;
  d.setEfficiency(0.02);
  d.setSpectrum({{1000, 5000}, {1100, 5000}});
  void* roi = d.addRoi(990, 1110);
  d.addPeak(roi, 1000.0);
  d.addPeak(roi, 1100.0);
  const QString t = reportEfficiencyCalibration(d.context());
  QCOMPARE(t.count(QStringLiteral(" *</td>")), 2);
  QCOMPARE(t.count(QStringLiteral("* Value from energy calibration since the peak is not fitted.")),
           1);
  QVERIFY(t.contains(QStringLiteral(
      "<td style=\"background-color: #FFF0F0\">    500.000 &plusmn; 0.010      *</td>")));
}

// An N42 calibration with deviation pairs: E = 10 + 2 ch keV corrected by
// 0, -0.6, +0.4 and 0 keV at 100, 500, 1000 and 1500 keV, linear between
// the pairs and held beyond them. The energies below are worked out by
// hand from the file (at ch 100, 210 keV lies 0.275 of the way from 100 to
// 500 keV: 210 - 0.165); a quadratic fitted to them would miss by up to
// 0.4 keV. The document gives them wherever it turns channels into
// energies: after the import, in the document saved and read again, and in
// the report's peak energies and calibration.
void LibraryCalibrationTest::deviationPairsGiveTheFilesEnergies() {
  const struct {
    double channel, energy;
  } kAt[] = {{0, 10},       {45, 100},     {100, 209.835},  {245, 499.4},
             {300, 609.62}, {495, 1000.4}, {600, 1210.232}, {1000, 2010}};
  TestDocument imported, reread;
  QCOMPARE(
      gxSPCImportN42(imported.h,
                     QStringLiteral(VELOTRA_PROJECT_ROOT
                                    "/tests/harlin/data/exchange/n42_deviation_pairs_hand.n42")),
      0);
  QTemporaryDir dir;
  const QString saved = dir.filePath(QStringLiteral("pairs.gxml"));
  QCOMPARE(gxWriteGXML(imported.h, saved, 0xFFFFFFFFu), 0);
  QCOMPARE(gxReadGXML(reread.h, saved, 0xFFFFFFFFu), 0);
  for (void* doc : {imported.h, reread.h}) {
    for (const auto& at : kAt) {
      double e = 0, ch = 0;
      QCOMPARE(gxCALEnGetEnOfChn(doc, at.channel, &e), 0);
      QVERIFY2(std::fabs(e - at.energy) <= 0.05,
               qPrintable(QStringLiteral("%1: %2").arg(at.channel).arg(e, 0, 'f', 4)));
      QCOMPARE(gxCALEnGetChnFromEn(doc, at.energy, &ch), 0);
      QVERIFY2(std::fabs(ch - at.channel) <= 0.025,
               qPrintable(QStringLiteral("%1: %2").arg(at.energy).arg(ch)));
    }
    // A width of 3 channels at ch 300, where the pairs add 1 keV per 500
    // to the slope of 2 keV per channel: 3 * 2.004 keV.
    double w = 0;
    QCOMPARE(gxCALEnGetFwhmEnFromFwhmChan(doc, 300, 0, 3, 0, &w, nullptr), 0);
    QVERIFY(std::fabs(w - 6.012) < 1e-9);
  }
  gxPEAKAdd(reread.h, {245, 0}, peakManual, nullptr);
  gxPEAKAdd(reread.h, {600, 0}, peakManual, nullptr);
  const QString peaks = reportManualPeaks(reread.context());
  QVERIFY2(peaks.contains(QStringLiteral(" 499.40 &plusmn;")) &&
               peaks.contains(QStringLiteral(" 1210.23 &plusmn;")),
           qPrintable(peaks));
  const QString calibration = reportEnergyCalibration(reread.context());
  QVERIFY(calibration.contains(QStringLiteral("Deviation pairs")));
  QVERIFY(calibration.contains(QStringLiteral("<td>500.000</td>\n<td>-0.600</td>")));
  // A calibration of other coefficients is not corrected by the pairs.
  QCOMPARE(gxCALEnSetCoeff(reread.h, 0, 0, 1, 0, 0, 0), 0);
  double e = 0;
  QCOMPARE(gxCALEnGetEnOfChn(reread.h, 250, &e), 0);
  QCOMPARE(e, 250.0);
  // Set back, as a dialog that was cancelled restores them, they are again.
  QCOMPARE(gxCALEnSetCoeff(reread.h, 10, 0, 2, 0, 0, 0), 0);
  QCOMPARE(gxCALEnGetEnOfChn(reread.h, 245, &e), 0);
  QVERIFY(std::fabs(e - 499.4) < 1e-9);
}

QTEST_MAIN(LibraryCalibrationTest)
#include "test_library_calibration.moc"
