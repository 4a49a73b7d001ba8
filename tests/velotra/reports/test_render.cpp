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

// Search, regions, one ROI per region with its peaks, a fit of each ROI and
// the identification against a few lines of the built-in library: what
// the view's analysis chain does, through the gx API.
void analyse(void* h) {
  QVERIFY(gxCALFwhmSetCoeff(h, 5.0, 0, 0, 0, 0, 0) == 0);
  QVERIFY(gxPSSetMethod(h, 4) == 0);
  QVERIFY(gxPSSetRegion(h, 40, 8150) == 0);
  QVERIFY(gxPSSetSensitivity(h, 4.0) == 0);
  QVERIFY(gxPSSetFiterWidth(h, 4) == 0);
  QVERIFY(gxPSdo(h) == 0);
  QVERIFY(gxPMSetMethod(h, 1) == 0);
  QVERIFY(gxPMSetRegion(h, 0, 8191) == 0);
  QVERIFY(gxPMSetSigmaCoeff(h, 3.0) == 0);
  QVERIFY(gxPODo(h) == 0);
  int regions = 0;
  QVERIFY(gxPOGetNoRois(h, &regions) == 0);
  for (int i = 0; i < regions; ++i) {
    int left = 0, right = 0, first = 0, number = 0;
    if (gxPOGetRoiData(h, i, &left, &right, &first, &number) != 0) continue;
    void* roi = nullptr;
    if (gxROIAdd(h, left, right, 3, number, 1, false, &roi, nullptr) != 0) continue;
    for (int k = first; k < first + number; ++k) {
      double position = 0;
      if (gxPOGetRoiPeak(h, k, &position) == 0) gxPEAKAdd(h, {position, 0.0}, peakAutoInRoi, roi);
    }
  }
  int rois = 0;
  QVERIFY(gxROIGetNoOfRois(h, &rois) == 0);
  std::vector<void*> handles(static_cast<size_t>(rois));
  QVERIFY(gxROIGetHandlersN(h, handles.data(), rois, &rois) == 0);
  gxPFSetMethod(h, 0);
  for (void* roi : handles) {
    int first = 0, last = 0, kind = 0, peaks = 0;
    void* background = nullptr;
    stDataHolder peak[16];
    if (gxROIGetLimits(h, roi, &first, &last) != 0 ||
        gxROIGetBackground(h, roi, &background, &kind) != 0 ||
        gxROIGetPeaksN(h, roi, peak, 16, &peaks) != 0)
      continue;
    gxPFClearPeaks(h);
    gxPFSetFitLimits(h, first, last);
    gxPFSetBackgroundHandler(h, background);
    for (int i = 0; i < qMin(peaks, 16); ++i) gxPFAddPeak(h, peak[i].value, true, true);
    if (gxPFFitPeaks(h) != 0) continue;
    for (int i = 0; i < qMin(peaks, 16); ++i) {
      stFitResults r;
      double height = 0, heightU = 0;
      gxPFGetPeakFitResults(h, i, &r.centroid.value, &r.centroid.uncertainty, &height, &heightU,
                            &r.fwhm.value, &r.fwhm.uncertainty);
      gxPFGetPeakFitArea(h, i, &r.area.value, &r.area.uncertainty);
      gxCALEnGetEnOfChnWithUnc(h, r.centroid.value, r.centroid.uncertainty, &r.energy.value,
                               &r.energy.uncertainty);
      // The continuum under the ROI, shared by its peaks.
      gxBKGetBackgroundTotal(h, background, &r.continuum.value, &r.continuum.uncertainty);
      r.continuum.value /= qMax(peaks, 1);
      r.continuum.uncertainty /= qMax(peaks, 1);
      for (int ch = first; ch <= last; ++ch) r.curveChannels.push_back(ch);
      gxPEAKAddFitResults(h, peak[i].value, r);
    }
    double chi2 = 0;
    int fitted = 0;
    if (gxPFGetPeakFitGenResults(h, &fitted, &chi2) == 0) gxROISetFittedChi2(h, roi, chi2);
    gxROISetIsFitted(h, roi, true);
  }
  // Cs-137, Co-60, K-40 and the natural series' strongest lines.
  for (double e :
       {661.657, 1173.228, 1332.492, 1460.82, 351.93, 609.31, 583.19, 911.2, 1764.49, 2614.51}) {
    std::vector<stALibRadiation> found;
    int count = 0;
    // The document reads the two numbers as the low and high end.
    if (gxNUKGetRadiationsFromEnergy(h, e - 0.5, e + 0.5, &found, &count) != 0) continue;
    const stALibRadiation* best = nullptr;
    for (const stALibRadiation& r : found)
      if (r.type <= 1 && (!best || r.intensity.value > best->intensity.value)) best = &r;
    if (best) gxNUKAddNucLibRadiationRadKey(h, best->radKey);
  }
  gxNIDsetNIDsettings(h, GX_NID_METHOD_TENTATIVE, GX_NID_WINDOW_KEV, 1.0, 50.0,
                      GX_NID_SEARCH_LIBRARY, 0);
  gxNIDdoSearch(h);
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
  analyse(h);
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
