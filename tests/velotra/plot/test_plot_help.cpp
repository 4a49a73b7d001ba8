// What the plot tells a user who does not know it yet: the gestures of the
// configured zoom and ROI modes in its tool tip and status tip, the label
// of a crowded peak under the pointer, and an energy axis that says when
// its keV are only the default detector's guess.
#include <QHelpEvent>
#include <QToolTip>
#include <QtTest>

#include "CGraph.h"
#include "CGrapher.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_plot.h"

class PlotHelpTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { VelotraSettings().remove(QStringLiteral("preferences")); }

  void gesturesFollowTheModes_data() {
    QTest::addColumn<int>("zoomMode");
    QTest::addColumn<int>("roiMode");
    QTest::addColumn<QString>("zoom");
    QTest::addColumn<QString>("roi");
    QTest::newRow("defaults") << 0 << 0 << "Ctrl+drag: zoom"
                              << "Shift+drag: mark a ROI";
    QTest::newRow("plain drag marks") << 0 << 1 << "Ctrl+drag: zoom"
                                      << "\nDrag: mark a ROI";
    QTest::newRow("double-click zooms") << 1 << 0 << "Double-click, drag, click: zoom"
                                        << "Shift+drag: mark a ROI";
  }

  void gesturesFollowTheModes() {
    QFETCH(int, zoomMode);
    QFETCH(int, roiMode);
    QFETCH(QString, zoom);
    QFETCH(QString, roi);
    VelotraSettings s;
    s.setValue(QStringLiteral("preferences/spectrumplot/cursors/zoomMode"), zoomMode);
    s.setValue(QStringLiteral("preferences/spectrumplot/cursors/ROIselectionMode"), roiMode);
    PlotDocument d;
    auto p = makePlot(&d);
    const QString help = p->gestureHelp();
    QVERIFY2(help.contains(zoom), qPrintable(help));
    QVERIFY2(help.contains(roi), qPrintable(help));
    QVERIFY(help.contains(QStringLiteral("Wheel over the energy axis: pan")));
    // The status bar gets the same on one line.
    QCOMPARE(p->statusTip(), QString(help).replace(QLatin1Char('\n'), QStringLiteral("; ")));
  }

  // Peaks too close for all their labels: pointing at one whose label was
  // left out shows that label; pointing elsewhere shows the gestures.
  void toolTipOverACrowdedPeak() {
    PlotDocument d;
    std::vector<PlotDocument::Line> lines;
    for (int i = 0; i < 60; ++i) lines.push_back({1000.0 + 5 * i, 6000});
    d.setSpectrum(lines);
    void* roi = d.addRoi(990, 1310);
    for (const PlotDocument::Line& l : lines) d.addPeak(roi, l.channel);
    auto p = makePlot(&d);
    p->resize(800, 300);
    p->updatePlot(d.h);
    p->setZoom(950, 1450, 1, 20000);
    p->grab();
    const CGraph* g = p->grapher()->findGraph(0);
    QVERIFY(!g->hiddenLabels().isEmpty());
    const CGraph::HiddenLabel h = g->hiddenLabels().first();
    const QPoint over(h.px, dataPoint(p.get(), 1200).y());
    QHelpEvent there(QEvent::ToolTip, over, p->mapToGlobal(over));
    QApplication::sendEvent(p.get(), &there);
    QTRY_VERIFY(QToolTip::isVisible());
    QVERIFY2(QToolTip::text().contains(h.text), qPrintable(QToolTip::text()));
    QToolTip::hideText();

    const QPoint empty = dataPoint(p.get(), 1420);
    QHelpEvent elsewhere(QEvent::ToolTip, empty, p->mapToGlobal(empty));
    QApplication::sendEvent(p.get(), &elsewhere);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), p->gestureHelp());
    QToolTip::hideText();
  }

  void energyAxisSaysWhenItGuesses_data() {
    QTest::addColumn<bool>("calibrated");
    QTest::addColumn<QString>("title");
    QTest::newRow("calibrated") << true << "Energy [keV]";
    QTest::newRow("not calibrated") << false << "Energy [keV, not calibrated]";
  }

  void energyAxisSaysWhenItGuesses() {
    QFETCH(bool, calibrated);
    QFETCH(QString, title);
    PlotDocument d(calibrated);
    auto p = makePlot(&d);
    p->setXAxisUnit(d.h, 1);
    QCOMPARE(p->grapher()->xAxisTitle(0), title);
    // Calibrated later: the axis follows at the next redraw.
    QCOMPARE(gxCALEnSetDone(d.h, true, QString()), 0);
    p->updatePlot(d.h);
    QCOMPARE(p->grapher()->xAxisTitle(0), QStringLiteral("Energy [keV]"));
  }
};

QTEST_MAIN(PlotHelpTest)
#include "test_plot_help.moc"
