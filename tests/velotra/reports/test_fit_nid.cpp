// The peak fit and nuclide identification sections.
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "GxmlMask.h"
#include "ReportCells.h"
#include "ResultSections.h"
#include "gx.h"
#include "support_documents.h"

using namespace reports;

namespace {

// A doublet ROI and a singlet ROI, fitted; the singlet optionally
// identified. The fitted and continuum curves make the overall chi-square
// that of the ROIs.
struct FitDocument {
  explicit FitDocument(bool identified) {
    d.setSpectrum({{1000, 4000}, {1010, 4000}, {1400, 9000}});
    doublet = d.addRoi(985, 1025);
    singlet = d.addRoi(1390, 1410);
    for (double c : {1000.0, 1010.0}) d.addPeak(doublet, c);
    d.addPeak(singlet, 1400.0);
    d.addFit(1000.0, 4000, 60);
    d.addFit(1010.0, 4000, 60);
    d.addFit(1400.0, 9000, 95);
    gxROISetFittedChi2(d.h, doublet, 2.5);
    gxROISetFittedChi2(d.h, singlet, 2.5);
    gxDOCAddFitCont(d.h, std::vector<double>(4096, 20.0));
    gxDOCAddFitSpct(d.h, std::vector<double>(4096, 1.0));
    gxPFSetReportSettings(d.h, true, true, false, 2, false);
    if (identified) d.identify(1400.0, fixtureLibrary().co1332, QStringLiteral("Co-60"));
  }
  TestDocument d;
  void* doublet = nullptr;
  void* singlet = nullptr;
};

// The document written as a whole and read into another.
bool savedAndOpened(const TestDocument& from, TestDocument* into) {
  QTemporaryDir dir;
  const QString saved = dir.filePath(QStringLiteral("saved.gxml"));
  return gxWriteGXML(from.h, saved, GXML_DOCUMENT) == 0 &&
         gxReadGXML(into->h, saved, GXML_DOCUMENT) == 0;
}

}  // namespace

class FitNidTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void columnsAndSpans_data();
  void columnsAndSpans();
  void chi2Colours_data();
  void chi2Colours();
  void relativeUncertaintiesAndRates();
  void smallUncertaintyTakesExponents();
  void areaAtOrBelowReference();
  void fitPrerequisites();
  void nidVariants();
  void nidSettings_data();
  void nidSettings();
  void shiftCombinesBothUncertainties();
  void nidMessages();
  void peaksBelowTheirDecisionThresholdAreMarked();
  void energyShiftAndWhyNotNamed();

 private:
  std::unique_ptr<TestDocument> rich_;
};

void FitNidTest::initTestCase() {
  QLocale::setDefault(QLocale::c());
  rich_ = std::make_unique<TestDocument>();
  buildRichDocument(rich_.get());
}

void FitNidTest::columnsAndSpans_data() {
  QTest::addColumn<bool>("uncertainties");
  QTest::addColumn<bool>("identified");
  QTest::addColumn<int>("columns");
  QTest::addColumn<int>("spans");
  // 2 + 2 (1 + u) + 5 (1 + u) + 1, one more with the nuclide column; the
  // first doublet row spans its ROI, continuum (and its uncertainty) and
  // chi-square cells.
  QTest::newRow(":NOUNC") << false << false << 10 << 3;
  QTest::newRow(":NOUNC, identified") << false << true << 11 << 3;
  QTest::newRow("uncertainties") << true << false << 17 << 4;
  QTest::newRow("uncertainties, identified") << true << true << 18 << 4;
}

void FitNidTest::columnsAndSpans() {
  QFETCH(bool, uncertainties);
  QFETCH(bool, identified);
  QFETCH(int, columns);
  QFETCH(int, spans);
  FitDocument f(identified);
  const QString s = reportPeakFit(f.d.context(), uncertainties, false);
  QVERIFY2(
      s.contains(
          QStringLiteral(
              "<tr><td colspan=%1 align='right'>Overall reduced &chi;<sup>2</sup> = 2.50</td></tr>")
              .arg(columns)),
      qPrintable(s));
  QCOMPARE(s.count(QStringLiteral("rowspan=2")), spans);
  QVERIFY(s.contains(QStringLiteral("ROI-1<br>(Multiplet)</td>")));
  QCOMPARE(s.contains(QStringLiteral(" | Std.Dev.")), uncertainties);
  QCOMPARE(s.contains(QStringLiteral("<th>Identified nuclide<br>(NID)</th>")), identified);
  // With identified peaks, the others are light red, their spanning cells too.
  QCOMPARE(s.contains(QStringLiteral("<td style=\"background-color: #FFF0F0\" rowspan=2>")),
           identified);
  QVERIFY(!s.contains(QStringLiteral("WARNING")));
}

void FitNidTest::chi2Colours_data() {
  QTest::addColumn<double>("chi2");
  QTest::addColumn<QString>("text");
  QTest::newRow("9.99") << 9.99 << QStringLiteral("9.99");
  QTest::newRow("10") << 10.0 << QStringLiteral("<FONT COLOR='#ff9900'> 10.00");
  QTest::newRow("100") << 100.0 << QStringLiteral("<FONT COLOR='#ff0000'> 1.00E+02");
  QTest::newRow("0") << 0.0 << QStringLiteral("<FONT COLOR='#ff0000'>--");
}

void FitNidTest::chi2Colours() {
  QFETCH(double, chi2);
  QFETCH(QString, text);
  QCOMPARE(roiChi2Text(chi2, 2), text);
  // The same colours in a real section: 9.99, 10 and 150 on three ROIs.
  const QString s = reportPeakFit(rich_->context(), true, false);
  QVERIFY(s.contains(QStringLiteral("<td>9.99</td>\n<td>Co-60 [1173.23]</td>")));
  QVERIFY(s.contains(
      QStringLiteral("<td><FONT COLOR='#ff9900'> 10.00</td>\n<td>Co-60 [1332.49]</td>")));
  QVERIFY(s.contains(QStringLiteral("<td><FONT COLOR='#ff0000'> 1.50E+02</td>")));
}

void FitNidTest::relativeUncertaintiesAndRates() {
  FitDocument f(false);
  gxPFSetReportSettings(f.d.h, true, false, true, 2, false);
  const QString s = reportPeakFit(f.d.context(2.0), true, false);
  // 9000 counts in 900 s live: 10 cps; 95 counts are 1.06 %, twice 2.11 %.
  QVERIFY(s.contains(QStringLiteral("<th colspan=2>Area | Std.Dev.<br>[cps]</th>")));
  QVERIFY(s.contains(QStringLiteral("<td>10.00</td>\n<td>2.11 %</td>")));
  // Every uncertainty is relative.
  QVERIFY(s.contains(QStringLiteral("<td>1400.00</td>\n<td>0.00 %</td>")));
  QVERIFY(!s.contains(QStringLiteral("<td>0.04</td>")));
}

void FitNidTest::smallUncertaintyTakesExponents() {
  TestDocument d;
  d.setSpectrum({{1000, 1234}});
  void* roi = d.addRoi(990, 1010);
  d.addPeak(roi, 1000.0);
  d.addFit(1000.0, 1234.5, 0.004);
  gxPFSetReportSettings(d.h, true, true, false, 2, false);
  const QString s = reportPeakFit(d.context(), true, false);
  QVERIFY(s.contains(QStringLiteral("<td>1.23E+03</td>\n<td>4.00E-03</td>")));
  // The fit was made without a FWHM calibration in this document's view.
  gxCALFwhmSetDone(d.h, false);
  QVERIFY(
      reportPeakFit(d.context(), true, false)
          .contains(QStringLiteral(
              "<br align='center'><FONT COLOR='#0000ff'>NOTE: FWHM calibration has not yet been "
              "done, using default.</font>")));
}

void FitNidTest::areaAtOrBelowReference() {
  for (bool correction : {true, false}) {
    TestDocument d;
    d.setSpectrum({{1000, 500}});
    void* roi = d.addRoi(990, 1010);
    d.addPeak(roi, 1000.0);
    stFitResults r;
    gxPEAKGetFitResults(d.h, 1000.0, &r);
    r.centroid = {1000.0, 0.02};
    r.energy = {500.0, 0.01};
    r.fwhm = {2.6, 0.02};
    r.continuum = {200, 14};
    r.areaUncorrected = {500, 25};
    r.areaReference = {600, 30};
    r.curveChannels = {995, 1000, 1005};
    gxPEAKAddFitResults(d.h, 1000.0, r);
    gxPFSetReferenceCorrection(d.h, correction, false);
    gxPFSetReportSettings(d.h, true, true, false, 2, false);
    const QString s = reportPeakFit(d.context(), true, false);
    const QString stars = QStringLiteral("<td><FONT COLOR='#ff9900'>**</font></td>");
    QCOMPARE(s.count(stars), correction ? 2 : 0);
    QCOMPARE(s.contains(QStringLiteral("WARNING: area lower than or equal to reference value.")),
             correction);
    QCOMPARE(s.contains(QStringLiteral(
                 "WARNING: check your detector, calibration and/or fit parameters.")),
             !correction);
  }
  // The correction rows: disabled, so not in the analysis.
  const QString s = reportPeakFit(rich_->context(), true, true);
  QVERIFY(s.contains(QStringLiteral(
      "<td width=\"25%\">Area correction with reference spectrum:</td>\n<td width=\"75%\">")));
  QVERIFY(
      s.contains(QStringLiteral("<td width=\"75%\">correction not included in the analysis</td>")));
  QVERIFY(s.contains(QStringLiteral("<th>Reduced &chi;<sup>2</sup><br>[aunits]</th>")));
}

void FitNidTest::fitPrerequisites() {
  TestDocument d;
  QCOMPARE(reportPeakFit(d.context(), true, false),
           QStringLiteral("<h2>Peak fitting results report</h2>\n<hr class=blockTitle>\nNo fitting "
                          "results available."));
  FitDocument f(false);
  gxCALEnSetDone(f.d.h, false, QString());
  QVERIFY(
      reportPeakFit(f.d.context(), true, false)
          .contains(QStringLiteral(
              "<hr class=blockTitle>\n<br><b><font color='#ff0000'>WARNING: Energy calibration has "
              "not yet been done, using default...</font></b>\n<br />\n<table>")));
}

void FitNidTest::nidVariants() {
  const QString notIdentified = reportNuclideIdentification(rich_->context(), -1);
  QVERIFY(notIdentified.startsWith(QStringLiteral(
      "<h2>Nuclide identification (NID) results report (only not identified peaks)</h2>")));
  QCOMPARE(notIdentified.count(QStringLiteral("<tr>\n<td style=\"background-color: #FFF0F0\">")),
           3);
  QVERIFY(!notIdentified.contains(QStringLiteral("#E6FFE6")));
  QVERIFY(notIdentified.contains(
      QStringLiteral("Not identified peaks are highlighted with light-red colored background.")));
  QVERIFY(!notIdentified.contains(QStringLiteral("light-green")));

  const QString identified = reportNuclideIdentification(rich_->context(), 1);
  QVERIFY(identified.contains(QStringLiteral("(only identified peaks)</h2>")));
  QVERIFY(!identified.contains(QStringLiteral("#FFF0F0")));
  // Identified and analytical: green; identified only: no colour.
  QVERIFY(identified.contains(
      QStringLiteral("<td style=\"background-color: #E6FFE6\">Cs-137 [661.66] (87.50%)</td>")));
  QVERIFY(identified.contains(
      QStringLiteral("<td>Co-60 [1173.23] (87.50%)</td>\n<td>--</td>\n<td>NO</td>")));

  const QString extended = reportNuclideIdentification(rich_->context(), 2);
  QVERIFY(extended.contains(
      QStringLiteral("<th>Peak/Lib shift<br>[keV]</th>\n<th>Peak/Lib shift<br>[%]</th>")));
  QVERIFY(!extended.contains(QStringLiteral("<th>Candidates")));
  // Peaks without a library energy have no shift.
  QVERIFY(extended.contains(
      QStringLiteral("<FONT COLOR='#ff0000'>Not identified</font></td>\n"
                     "<td style=\"background-color: #FFF0F0\"><FONT COLOR='#ff0000'> -- </FONT></td>\n"
                     "<td style=\"background-color: #FFF0F0\"><FONT COLOR='#ff0000'> -- </FONT></td>")));
  // Any other variant number is the whole list.
  QCOMPARE(reportNuclideIdentification(rich_->context(), 5),
           reportNuclideIdentification(rich_->context(), 0));
}

void FitNidTest::nidSettings_data() {
  QTest::addColumn<int>("method");
  QTest::addColumn<int>("interval");
  QTest::addColumn<double>("width");
  QTest::addColumn<uint>("flags");
  QTest::addColumn<uint>("corrections");
  QTest::addColumn<QStringList>("fragments");
  QTest::addColumn<int>("rows");
  QTest::newRow("percent")
      << 1 << 1 << 0.05 << 0x10u << 0x06u
      << QStringList{QStringLiteral("<td width=\"75%\">With correction&nbsp;(including structural "
                                    "search)</td>"),
                     QStringLiteral(
                         "<td>Search by percent interval &Delta;En = En &#8729; 5%</td>"),
                     QStringLiteral("<td>Nuclide confidence:</td>\n<td>50.0%</td>"),
                     QStringLiteral("<td>Intensity, Counts</td>"),
                     QStringLiteral("<th>Identified nuclide<br>(nuclide confidence)</th>"),
                     QStringLiteral("<th>Candidates<br>(nuclide confidence)</th>")}
      << 4;
  QTest::newRow("energy")
      << 0 << 0 << 1.5 << 0u << 0u
      << QStringList{QStringLiteral("<td width=\"75%\">Tentative search</td>"),
                     QStringLiteral("<td>Search by energy interval &Delta;En = 1.5 keV</td>"),
                     QStringLiteral("<th>Identified nuclide</th>")}
      << 2;
  QTest::newRow("FWHM") << 1 << 2 << 2.0 << 0u << 0x10u
                        << QStringList{QStringLiteral("<td>Search by FWHM interval using &Delta;En "
                                                      "= 2.0 &#8729; FWHM[keV]</td>"),
                                       QStringLiteral("<td>Decay</td>")}
                        << 4;
  QTest::newRow("no corrections") << 1 << 1 << 0.01 << 0u << 0u
                                  << QStringList{QStringLiteral(
                                         "<td>Extra corrections included:</td>\n<td>None</td>")}
                                  << 4;
}

void FitNidTest::nidSettings() {
  QFETCH(int, method);
  QFETCH(int, interval);
  QFETCH(double, width);
  QFETCH(uint, flags);
  QFETCH(uint, corrections);
  QFETCH(QStringList, fragments);
  QFETCH(int, rows);
  gxNIDsetNIDsettings(rich_->h, method, interval, width, 50.0, flags, corrections);
  const QString s = reportNuclideIdentification(rich_->context(), 0);
  gxNIDsetNIDsettings(rich_->h, 1, 1, 0.05, 50.0, 0x10, 0x06);
  for (const QString& f : fragments) QVERIFY2(s.contains(f), qPrintable(f));
  const QString settings = s.section(QStringLiteral("<h3>Settings for NID</h3>"), 1)
                               .section(QStringLiteral("</table>"), 0, 0);
  QCOMPARE(settings.count(QStringLiteral("<tr>")), rows);
}

void FitNidTest::shiftCombinesBothUncertainties() {
  struct Case {
    double channel, uncertainty;
    const char* keV;
    const char* percent;
  };
  // 661.70 +- 0.10 keV against 661.657 +- 0.003: 0.043 +- sqrt(0.1^2 +
  // 0.003^2) = 0.100 keV; 100 * 0.043 / 661.657 = 0.006 % with
  // 0.0065 * sqrt((0.100045 / 0.043)^2 + (0.003 / 661.657)^2) = 0.015 %.
  // At 661.657 keV the shift is below what the report can tell.
  for (const Case& c : {Case{1323.4, 0.2, "<td>      0.043 &plusmn; 0.100      </td>",
                             "<td>      0.006 &plusmn; 0.015      </td>"},
                        Case{1323.314, 0.2, "<td> &lt; 0.001 </td>", "<td> &lt; 0.001 </td>"}}) {
    TestDocument d;
    d.setSpectrum({{c.channel, 8000}});
    void* roi = d.addRoi(1310, 1337);
    d.addPeak(roi, c.channel, c.uncertainty);
    d.addLibraryLine(fixtureLibrary().cs662);
    d.identify(c.channel, fixtureLibrary().cs662, QStringLiteral("Cs-137"));
    const QString s = reportNuclideIdentification(d.context(), 2);
    QVERIFY2(s.contains(QStringLiteral("%1\n%2")
                            .arg(QLatin1String(c.keV), QLatin1String(c.percent))
                            .replace(QLatin1String("<td>"),
                                     QLatin1String("<td style=\"background-color: #E6FFE6\">"))),
             qPrintable(s));
  }
}

void FitNidTest::nidMessages() {
  TestDocument d;
  const QString head = QStringLiteral(
      "<h2>Nuclide identification (NID) results report</h2>\n<hr class=blockTitle>\n");
  QCOMPARE(reportNuclideIdentification(d.context(), 0),
           head + QStringLiteral("No peaks have been included..."));
  d.setSpectrum({{1323.4, 8000}});
  void* roi = d.addRoi(1310, 1337);
  d.addPeak(roi, 1323.4);
  QVERIFY(
      reportNuclideIdentification(d.context(), 0)
          .startsWith(head +
                      QStringLiteral(
                          "No radiation lines have been included yet on this document...\n<h3>")));
  d.identify(1323.4, fixtureLibrary().cs662, QStringLiteral("Cs-137"));
  // Every peak identified: nothing for the not identified variant, and no
  // settings either.
  QCOMPARE(
      reportNuclideIdentification(d.context(), -1),
      QStringLiteral(
          "<h2>Nuclide identification (NID) results report (only not identified peaks)</h2>\n"
          "<hr class=blockTitle>\nNo radiation lines have been included yet on this document...\n"
          "No NID results available..."));
}

// A fitted peak that does not stand out of its continuum takes part in no
// identification: the tables say so instead of "Not identified". The
// doublet's ROI holds the continuum the document computed over it.
void FitNidTest::peaksBelowTheirDecisionThresholdAreMarked() {
  FitDocument f(true);
  f.d.addFit(1000.0, 5, 10);  // more uncertain than large
  const QString below = QStringLiteral("<FONT COLOR='#808080'>Below the decision threshold</font>");
  const QString fit = reportPeakFit(f.d.context(), true, false);
  QCOMPARE(fit.count(below), 1);
  QCOMPARE(fit.count(QStringLiteral("Not identified")), 1);  // the other peak of the doublet
  const QString nid = reportNuclideIdentification(f.d.context(), 0);
  QCOMPARE(nid.count(below), 1);
  // A fit that gave no area (0 +- 0) says so, in both tables.
  f.d.addFit(1010.0, 0, 0);
  const QString failed = QStringLiteral("<FONT COLOR='#808080'>Fit failed: no area, not named</font>");
  QCOMPARE(reportPeakFit(f.d.context(), true, false).count(failed), 1);
  QCOMPARE(reportNuclideIdentification(f.d.context(), 0).count(failed), 1);
}

// What the identification measured and why a peak lost its name. Cs-137
// and Co-60 peaks and K-40's 1461 keV peak, 10000 +- 100 counts each, all
// 1.5 keV (3 channels) above their lines: four lines agree on the shift,
// measured where the peaks are (663 to 1462 keV). Each peak's position is
// 1.3 / 2.355 / sqrt(10000) keV from its counts and 3 % of its FWHM from
// its fit, sigma = 0.0394 keV; the straight line through the four (mean
// energy 1158.5 keV, sum of squared distances 368733 keV^2) is known to
// sigma sqrt(1/4 + 302.3^2 / 368733) = 0.028 keV at 1461 keV. In windows
// of 1 keV the shift is larger than the window and the calibration needs
// redoing; in windows of 2 keV it is not. A Co-60 peak at 1173 keV alone,
// with no peak at 1332 keV, is not named, and its row says why: had Co-60
// made its 10000 counts, its 1332 keV line would hold 10000 x (99.9826 /
// 99.85) x (1332.492 / 1173.228)^-0.9 = 8929 of them (a detector's
// efficiency falling as E^-0.9 without an efficiency of its own), where
// the spectrum's continuum there holds a few tens at most.
void FitNidTest::energyShiftAndWhyNotNamed() {
  const FixtureLibrary& lib = fixtureLibrary();
  const QString warning = QStringLiteral(
      "<p><FONT COLOR='#ff0000'>The energy calibration is off by more than the identification "
      "windows: recalibrate.</font></p>");
  for (double window : {1.0, 2.0}) {
    TestDocument d;
    std::vector<TestDocument::Line> lines;
    for (double e : {661.657, 1173.228, 1332.492, 1460.822}) lines.push_back({(e + 1.5) / 0.5, 10000});
    d.setSpectrum(lines);
    for (const TestDocument::Line& l : lines) {
      void* roi = d.addRoi(int(l.channel) - 10, int(l.channel) + 10);
      d.addPeak(roi, l.channel);
      d.addFit(l.channel, 10000, 100);
    }
    for (int key : {lib.cs662, lib.co1173, lib.co1332, lib.k1460}) d.addLibraryLine(key);
    QCOMPARE(gxNIDsetNIDsettings(d.h, GX_NID_METHOD_MATRIX, GX_NID_WINDOW_KEV, window, 50.0,
                                 GX_NID_SEARCH_LIBRARY, 0),
             0);
    QCOMPARE(gxNIDdoSearch(d.h), 0);
    // The document keeps the shift: its report made again once the saved
    // document is opened shows the same row.
    TestDocument reopened;
    QVERIFY(savedAndOpened(d, &reopened));
    for (const TestDocument* from : {&d, &reopened}) {
      const QString s = reportNuclideIdentification(from->context(2.0), 0);
      QVERIFY2(s.contains(QStringLiteral(
                   "<td>Energy shift found:</td>\n<td>+1.50 &plusmn; 0.06 keV at 1461 keV (from 4 "
                   "lines, 663 to 1462 keV)</td>")),
               qPrintable(s));
      QCOMPARE(s.contains(warning), window < 1.5);
      for (const char* name :
           {"Cs-137 [661.66]", "Co-60 [1173.23]", "Co-60 [1332.49]", "K-40 [1460.82]"})
        QVERIFY2(s.contains(QLatin1String(name)), name);
    }
  }

  TestDocument d;
  d.setSpectrum({{2346.456, 10000}});
  d.addPeak(d.addRoi(2336, 2356), 2346.456);
  d.addFit(2346.456, 10000, 100);
  for (int key : {lib.co1173, lib.co1332}) d.addLibraryLine(key);
  QCOMPARE(gxNIDsetNIDsettings(d.h, GX_NID_METHOD_MATRIX, GX_NID_WINDOW_KEV, 1.0, 50.0,
                               GX_NID_SEARCH_LIBRARY, 0),
           0);
  QCOMPARE(gxNIDdoSearch(d.h), 0);
  TestDocument reopened;
  QVERIFY(savedAndOpened(d, &reopened));
  for (const TestDocument* from : {&d, &reopened}) {
    const QString s = reportNuclideIdentification(from->context(), 0);
    QVERIFY(!s.contains(QStringLiteral("Energy shift found:")));
    QVERIFY2(s.contains(QStringLiteral(
                 "<br>Best candidate Co-60 [1173.23]: refused by its line at 1332.5 keV: 8929 counts "
                 "expected, 41 found</td>")),
             qPrintable(s));
  }
}

QTEST_MAIN(FitNidTest)
#include "test_fit_nid.moc"
