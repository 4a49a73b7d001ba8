// The report picture of an unattended run is drawn from the analysed
// document: nobody looked at the plot during the run. In a window the
// picture is the plot as its user left it.
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include "GxmlMask.h"
#include "SpectrumPlotWidget.h"
#include "gx.h"
#include "support_view.h"

using namespace viewtest;

namespace {

// The demo spectrum with its procedure's files, analysed in full.
void analysedDemo(TovrinSplitWidget* view) {
  void* doc = view->gxHandle;
  QCOMPARE(gxSPCImportSPE(doc, demoSpectrum()), 0);
  const QString demo = projectFile(QStringLiteral("velotra/resources/demo/"));
  QCOMPARE(gxReadGXML(doc, demo + QStringLiteral("demo.gcal"), GXML_CALIBRATION), 0);
  QCOMPARE(gxReadGXML(doc, demo + QStringLiteral("demo.gmod"), GXML_BACKGROUND | GXML_ANALYSIS), 0);
  QCOMPARE(gxReadGXML(doc, demo + QStringLiteral("demo.grad"), GXML_RADLINES), 0);
  QVERIFY(view->fullAnalysis(false, false));
}

QImage pictureOf(const QString& page) {
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("src=\"data:image/png;base64, ?([A-Za-z0-9+/=]+)\""))
          .match(page);
  QImage image;
  if (m.hasMatch()) image.loadFromData(QByteArray::fromBase64(m.captured(1).toLatin1()), "PNG");
  return image;
}

}  // namespace

class UnattendedReportTest : public QObject {
  Q_OBJECT
 private slots:
  void aSilentRunDrawsThePlotFromTheDocument() {
    View view = makeView();
    view->bSilenceMode = true;
    analysedDemo(view.get());
    CGrapher* g = view->plot->grapher();
    QVERIFY(view->buildTemplateReportFromFile(
        projectFile(QStringLiteral("velotra/resources/demo/demo.grep"))));
    QCOMPARE(g->xAxisTitle(0), QStringLiteral("Energy [keV]"));
    QVERIFY(g->getCurveSize(SpectrumPlotWidget::ckFit, 0) > 0);
    QVERIFY(!g->isHidden(1));
    QVERIFY(g->getCurveSize(0, 1) > 100);  // residuals of the fitted channels
    QVERIFY(!pictureOf(view->reportHtml(false)).isNull());
  }

  void aWindowKeepsThePlotItsUserLeft() {
    View view = makeView();
    analysedDemo(view.get());
    const QString title = view->plot->grapher()->xAxisTitle(0);
    QVERIFY(view->buildTemplateReportFromFile(
        projectFile(QStringLiteral("velotra/resources/demo/demo.grep"))));
    QCOMPARE(view->plot->grapher()->xAxisTitle(0), title);
  }

  // A view that is never shown keeps its report without a pane; the pane is
  // made when the view is shown or its text is asked for, and holds the
  // page built before it came.
  void theReportPaneComesWhenItIsWanted() {
    for (bool shown : {false, true}) {
      View view = makeView();
      view->bSilenceMode = true;
      analysedDemo(view.get());
      QVERIFY(view->buildTemplateReportFromFile(
          projectFile(QStringLiteral("velotra/resources/demo/demo.grep"))));
      QVERIFY(!view->findChild<QTextEdit*>(QStringLiteral("reportView")));
      if (shown) {
        view->show();
        QVERIFY(view->findChild<QTextEdit*>(QStringLiteral("reportView")));
      }
      const QString text = view->reportDocument(false)->toPlainText();
      QVERIFY2(text.contains(QStringLiteral("Cs-137")), qPrintable(text.left(400)));
    }
  }
};

QTEST_MAIN(UnattendedReportTest)
#include "test_unattended_report.moc"
