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
  // The channel axis these cases are worked out in: a calibrated document
  // shows keV unless the user chose channels.
  void init() {
    VelotraSettings().remove(QStringLiteral("preferences"));
    VelotraSettings().setValue(QStringLiteral("preferences/spectrumplot/xScale"), 0);
  }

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
  // left out shows that label; pointing elsewhere shows nothing.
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

    // Elsewhere no box stands over the spectrum: the gestures are the
    // status bar's hint.
    const QPoint empty = dataPoint(p.get(), 1420);
    QHelpEvent elsewhere(QEvent::ToolTip, empty, p->mapToGlobal(empty));
    QApplication::sendEvent(p.get(), &elsewhere);
    QTRY_VERIFY(!QToolTip::isVisible());
    QToolTip::hideText();
  }

  // The x axis is in keV wherever the document is calibrated, unless the
  // user chose channels; a document that is not calibrated shows channels
  // without making channels the choice for the documents after it, and
  // shows keV once it is calibrated.
  void xAxisFollowsTheCalibration_data() {
    QTest::addColumn<bool>("calibrated");
    QTest::addColumn<int>("stored");  // -1: never chosen
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("keptStored");
    QTest::newRow("calibrated") << true << -1 << "Energy [keV]" << -1;
    QTest::newRow("calibrated, channels chosen") << true << 0 << "Channel" << 0;
    QTest::newRow("not calibrated") << false << -1 << "Channel" << -1;
    QTest::newRow("not calibrated, energy chosen") << false << 1 << "Channel" << 1;
  }

  void xAxisFollowsTheCalibration() {
    QFETCH(bool, calibrated);
    QFETCH(int, stored);
    QFETCH(QString, title);
    QFETCH(int, keptStored);
    VelotraSettings s;
    s.remove(QStringLiteral("preferences"));
    const QString key = QStringLiteral("preferences/spectrumplot/xScale");
    if (stored >= 0) s.setValue(key, stored);
    PlotDocument d(calibrated);
    auto p = makePlot(&d);
    p->applySettings(false);
    QCOMPARE(p->grapher()->xAxisTitle(0), title);
    QCOMPARE(s.contains(key) ? s.value(key).toInt() : -1, keptStored);
    // Calibrated later: the axis follows at the next redraw, unless the
    // user chose channels.
    QCOMPARE(gxCALEnSetDone(d.h, true, QString()), 0);
    p->updatePlot(d.h);
    QCOMPARE(p->grapher()->xAxisTitle(0), stored == 0 ? QStringLiteral("Channel") : QStringLiteral("Energy [keV]"));
    // The user's choice is kept.
    p->setXAxisUnit(d.h, 0);
    QCOMPARE(s.value(key).toInt(), 0);
    QCOMPARE(p->grapher()->xAxisTitle(0), QStringLiteral("Channel"));
  }
};

QTEST_MAIN(PlotHelpTest)
#include "test_plot_help.moc"
