// Mouse, wheel and keys on a real plot of a real document: the visible
// range of graph 0, the signals the view would act on, and the document
// read back through gx.
#include <QSignalSpy>
#include <QtTest>
#include <cmath>

#include "Prompts.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_plot.h"

// Sends simulated input to a freshly made SpectrumPlotWidget, then checks the axis ranges, mode
// flags, cursor and signals it leaves behind. A typical case builds a PlotDocument, makes the plot
// on it, fixes a known zoom and cursor, and turns data coordinates into pixels before sending
// events. The stored settings are shared between cases, so init() resets them first. Expected
// values are mostly worked out by hand from that starting zoom, so changing a range, cursor or
// wheel delta means recalculating the numbers after it.
Q_DECLARE_METATYPE(Qt::Key)

class GesturesTest : public QObject {
  Q_OBJECT
 private slots:
  // QSignalSpy can only record an argument whose type is known at run time. Without this
  // registration the Qt::Key sent by movetopeak could not be read back in
  // ctrlArrowsJumpAndCtrlF().
  void initTestCase() { qRegisterMetaType<Qt::Key>("Qt::Key"); }
  // The channel axis these cases are worked out in: a calibrated document
  // shows keV unless the user chose channels.
  void init() {
    // Qt Test calls init() before each test function and each data row, so the zoom and ROI modes
    // stored by one case do not reach the next. The removal has to come first, since it would also
    // take away the xScale key written below it.
    VelotraSettings().remove(QStringLiteral("preferences"));
    VelotraSettings().setValue(QStringLiteral("preferences/spectrumplot/xScale"), 0);
  }

  // Qt Test pairs this with dragZoomsOrMarks() by the _data suffix and runs that function once per
  // row. At most one of zooms and marks is true in a row; with both false the drag must leave the
  // upper x limit alone and report no ROI.
  void dragZoomsOrMarks_data() {
    QTest::addColumn<int>("zoomMode");
    QTest::addColumn<int>("roiMode");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("rightRois");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<bool>("zooms");
    QTest::addColumn<bool>("marks");
    QTest::newRow("ctrl zooms") << 0 << 0 << int(Qt::ControlModifier) << true << false << true << false;
    QTest::newRow("ctrl zooms leftwards") << 0 << 0 << int(Qt::ControlModifier) << true << true << true << false;
    // With both modifiers held, Ctrl decides: the drag zooms and Shift does not add a ROI.
    QTest::newRow("ctrl+shift zooms, no roi")
        << 0 << 0 << int(Qt::ControlModifier | Qt::ShiftModifier) << true << false << true << false;
    QTest::newRow("shift marks") << 0 << 0 << int(Qt::ShiftModifier) << true << false << false << true;
    QTest::newRow("shift marks leftwards") << 0 << 0 << int(Qt::ShiftModifier) << true << true << false << true;
    QTest::newRow("shift without right 19") << 0 << 0 << int(Qt::ShiftModifier) << false << false << false << false;
    QTest::newRow("ctrl in zoom mode 1 does not zoom") << 1 << 0 << int(Qt::ControlModifier) << true << false << false
                                                        << false;
    QTest::newRow("plain drag marks in roi mode 1") << 0 << 1 << int(Qt::NoModifier) << true << false << false << true;
    QTest::newRow("shift in roi mode 1 does not mark") << 0 << 1 << int(Qt::ShiftModifier) << true << false << false
                                                       << false;
  }
  void dragZoomsOrMarks() {
    QFETCH(int, zoomMode);
    QFETCH(int, roiMode);
    QFETCH(int, modifiers);
    QFETCH(bool, rightRois);
    QFETCH(bool, reversed);
    QFETCH(bool, zooms);
    QFETCH(bool, marks);
    // Both modes are stored before makePlot(), so the new plot finds them whenever it reads them.
    VelotraSettings().setValue("preferences/spectrumplot/cursors/zoomMode", zoomMode);
    VelotraSettings().setValue("preferences/spectrumplot/cursors/ROIselectionMode", roiMode);
    PlotDocument d;
    d.setSpectrum({{1000, 5000}, {2000, 8000}});
    UserRights r = plotRights();
    r.set(19, rightRois);
    auto p = makePlot(&d, r);
    // One plot goes through both units. Each pass returns to the full spectrum first, because the
    // zoom left by the channel pass would otherwise be the starting range of the energy pass.
    for (bool energy : {false, true}) {
      p->setXAxisUnit(d.h, energy ? 1 : 0);
      p->showFullSpectrum(d.h);
      p->grab();
      // Channel 1200 is 600000 on the energy axis, which is 600 keV, so this axis counts in eV.
      const double k = energy ? 500.0 : 1.0;  // plot x units per channel
      // Created inside the loop so that each pass counts its own signals and can expect exactly
      // one.
      QSignalSpy marked(p.get(), &SpectrumPlotWidget::ROIselected);
      const double x0 = p->grapher()->xScaleMax(0);
      int left = 0, top = 0, w = 0, hgt = 0;
      p->grapher()->dataArea(left, top, w, hgt, 0);
      // The two corners differ in height as well as in x, because a zoom drag sets the y range
      // too. The x values are scaled by k, so both passes drag over the same channels.
      QPoint a(p->grapher()->DC2WCx(1200 * k, 0), top + hgt / 4), b(p->grapher()->DC2WCx(1600 * k, 0), top + 3 * hgt / 4);
      // Swapping the points turns the drag round in both directions: right to left and bottom to
      // top.
      if (reversed) std::swap(a, b);
      const auto mods = Qt::KeyboardModifiers(modifiers);
      QSignalSpy zoomSpy(p.get(), &SpectrumPlotWidget::zoomRequest);
      QTest::mousePress(p.get(), Qt::LeftButton, mods, a);
      sendMove(p.get(), (a + b) / 2, Qt::LeftButton, mods);
      sendMove(p.get(), b, Qt::LeftButton, mods);
      QTest::mouseRelease(p.get(), Qt::LeftButton, mods, b);
      CGrapher* g = p->grapher();
      if (zooms) {
        // At full range a pixel is wider than a channel, so the dragged corners cannot hit 1200
        // and 1600 exactly. Four channels are allowed, which is 2000 units in the energy pass.
        QVERIFY2(std::fabs(g->xScaleMin(0) - 1200 * k) < 4 * k, qPrintable(QString::number(g->xScaleMin(0))));
        QVERIFY(std::fabs(g->xScaleMax(0) - 1600 * k) < 4 * k);
        // Also guards the reversed row, where the drag starts at the lower corner and the limits
        // must still come out in ascending order.
        QVERIFY(g->yScaleMin(0) < g->yScaleMax(0));
        QVERIFY(!p->isFullSpectrumView());
        QVERIFY(!p->isYAutoScale());
      } else {
        QCOMPARE(g->xScaleMax(0), x0);
      }
      QCOMPARE(marked.count(), marks ? 1 : 0);
      if (marks) {
        const double begin = marked[0][0].toDouble(), end = marked[0][1].toDouble();
        // There is no factor k here: ROIselected gives channels in either unit, with the lower one
        // first even when the drag ran leftwards.
        QVERIFY2(std::fabs(begin - 1200) < 4 && std::fabs(end - 1600) < 4,
                 qPrintable(QStringLiteral("%1 %2").arg(begin).arg(end)));
      }
      QVERIFY(!p->isZooming() && !p->isRoiMarking());
    }
  }

  // A zoom that spans almost nothing must not become a range of almost no width. In mode 0 the one
  // pixel Ctrl drag leaves the lower limit at 900. In mode 1 the double click starts zooming, and
  // a release on the same pixel shows the full spectrum instead.
  void tinyDragGivesNoZoom() {
    for (int mode : {0, 1}) {
      VelotraSettings().setValue("preferences/spectrumplot/cursors/zoomMode", mode);
      PlotDocument d;
      d.setSpectrum({{1000, 5000}});
      auto p = makePlot(&d);
      p->moveCursorTo(1000);
      p->setZoom(900, 1100, 1, 100);
      p->grab();
      const QPoint a = pixelOf(p.get(), 1000, 50);
      if (mode == 0) {
        QTest::mousePress(p.get(), Qt::LeftButton, Qt::ControlModifier, a);
        sendMove(p.get(), a + QPoint(1, 1), Qt::LeftButton, Qt::ControlModifier);
        QTest::mouseRelease(p.get(), Qt::LeftButton, Qt::ControlModifier, a + QPoint(1, 1));
        QCOMPARE(p->grapher()->xScaleMin(0), 900.0);
      } else {
        QTest::mouseDClick(p.get(), Qt::LeftButton, Qt::NoModifier, a);
        QVERIFY(p->isZooming());
        QTest::mouseRelease(p.get(), Qt::LeftButton, Qt::NoModifier, a);
        QVERIFY(p->isFullSpectrumView());
        QCOMPARE(p->grapher()->xScaleMin(0), 0.0);
        QCOMPARE(p->grapher()->xScaleMax(0), 4095.0);
      }
    }
  }

  // The pointer is at 1500 but the cursor at 1250, so the expected limits show which of the two
  // stays fixed.
  void ctrlWheelScalesAboutTheCursor() {
    PlotDocument d;
    d.setSpectrum({{1000, 5000}});
    auto p = makePlot(&d);
    p->moveCursorTo(1250);
    p->setZoom(1000, 2000, 1, 1000);
    sendWheel(p.get(), dataPoint(p.get(), 1500), 120, Qt::ControlModifier);
    // 0.9 about the cursor: 1250 - 0.9 x 250, 1250 + 0.9 x 750.
    QCOMPARE(p->grapher()->xScaleMin(0), 1025.0);
    QCOMPARE(p->grapher()->xScaleMax(0), 1925.0);
    sendWheel(p.get(), dataPoint(p.get(), 1500), -120, Qt::ControlModifier);
    // The way out starts from 1025 to 1925, so the distances to the cursor are 225 and 675, giving
    // 1002.5 and 1992.5. One notch in and one out do not cancel, since 0.9 x 1.1 is 0.99.
    QVERIFY(std::fabs(p->grapher()->xScaleMin(0) - (1250 - 1.1 * 225)) < 1e-9);
    QVERIFY(std::fabs(p->grapher()->xScaleMax(0) - (1250 + 1.1 * 675)) < 1e-9);
    // Zooming out far stops at the spectrum window.
    for (int i = 0; i < 40; ++i) sendWheel(p.get(), dataPoint(p.get(), 1500), -120, Qt::ControlModifier);
    QCOMPARE(p->grapher()->xScaleMin(0), 0.0);
    QCOMPARE(p->grapher()->xScaleMax(0), 4095.0);
  }

  void wheelOverTheXAxisPans() {
    PlotDocument d;
    d.setSpectrum({{1000, 5000}});
    auto p = makePlot(&d);
    p->setZoom(100, 300, 1, 1000);
    p->grab();
    // A delta of 10 is too small to pan. The full notch of 120 below moves the range down by 12
    // channels, from 100..300 to 88..288.
    sendWheel(p.get(), xAxisPoint(p.get(), 200), 10);
    QCOMPARE(p->grapher()->xScaleMin(0), 100.0);
    sendWheel(p.get(), xAxisPoint(p.get(), 200), 120);
    QCOMPARE(p->grapher()->xScaleMin(0), 88.0);
    QCOMPARE(p->grapher()->xScaleMax(0), 288.0);
    for (int i = 0; i < 20; ++i) sendWheel(p.get(), xAxisPoint(p.get(), 150), 120);
    // Twenty notches would move 240 channels, but only 88 are left. The range stops at 0 and keeps
    // its width of 200 rather than shrinking against the edge.
    QCOMPARE(p->grapher()->xScaleMin(0), 0.0);
    QCOMPARE(p->grapher()->xScaleMax(0), 200.0);
    // In energy units a notch is 12 keV, the same 24 channels here.
    p->setXAxisUnit(d.h, 1);
    p->setZoom(100000, 200000, 1, 1000);
    p->grab();
    sendWheel(p.get(), xAxisPoint(p.get(), 150000), -120);
    // A negative delta pans upwards: 100000 plus 12000.
    QCOMPARE(p->grapher()->xScaleMin(0), 112000.0);
  }

  void wheelInTheDataAreaScalesY() {
    PlotDocument d;
    d.setSpectrum({{1000, 5000}});
    auto p = makePlot(&d);
    p->setZoom(0, 4095, 1, 1000);
    sendWheel(p.get(), dataPoint(p.get(), 1500), 64);
    // A delta of 64 leaves y alone; a full notch takes the upper limit to 0.9 of itself, 1000 to
    // 900.
    QCOMPARE(p->grapher()->yScaleMax(0), 1000.0);
    sendWheel(p.get(), dataPoint(p.get(), 1500), 120);
    QCOMPARE(p->grapher()->yScaleMax(0), 900.0);
    for (int i = 0; i < 200; ++i) sendWheel(p.get(), dataPoint(p.get(), 1500), 120);
    // Unchecked, 200 steps of 0.9 would bring the upper limit close to zero. It has to stay above
    // 1, the lower limit set by setZoom().
    QVERIFY(p->grapher()->yScaleMax(0) > 1.0);
  }

  void keys() {
    PlotDocument d;
    d.setSpectrum({{1000, 5000}});
    void* roi = d.addRoi(990, 1010);
    d.addPeak(roi, 1000.2);
    void* multi = d.addRoi(1990, 2030);
    d.addPeak(multi, 2000.3);
    d.addPeak(multi, 2015.1);
    auto p = makePlot(&d);
    p->updatePlot(d.h);
    p->moveCursorTo(1000);
    p->setZoom(900, 1100, 1, 1000);
    const double y0 = p->grapher()->yScaleMax(0);
    QTest::keyClick(p.get(), Qt::Key_Plus);
    // Plus shrinks the distance to the cursor by 1/24, so 100 becomes about 95.83 and the lower
    // limit about 904.17. Minus then grows it by 1/24 of the new distance, which gives about 99.83
    // and not 100 again.
    QVERIFY(std::fabs(p->grapher()->xScaleMin(0) - (1000 - (1 - 1.0 / 24) * 100)) < 1e-9);
    QCOMPARE(p->grapher()->yScaleMax(0), y0);
    QTest::keyClick(p.get(), Qt::Key_Minus);
    QVERIFY(std::fabs(p->grapher()->xScaleMax(0) - (1000 + (1 + 1.0 / 24) * (1 - 1.0 / 24) * 100)) < 1e-9);

    QSignalSpy insert(p.get(), &SpectrumPlotWidget::insertPeakAtPos);
    QTest::keyClick(p.get(), Qt::Key_Insert);
    QTest::keyClick(p.get(), Qt::Key_Insert, Qt::ShiftModifier);
    QTest::keyClick(p.get(), Qt::Key_Insert, Qt::ControlModifier);
    // Plain and Shift+Insert each report, and the flag tells them apart; Ctrl+Insert reports
    // nothing.
    QCOMPARE(insert.count(), 2);
    QCOMPARE(insert[0][0].toBool(), false);
    QCOMPARE(insert[1][0].toBool(), true);

    // Delete: a multiplet peak goes to the view; a singlet's is refused.
    QSignalSpy removed(p.get(), &SpectrumPlotWidget::removePeakAtPos);
    ScopedPrompts prompts;
    p->moveCursorTo(2000.3);
    QTest::keyClick(p.get(), Qt::Key_Delete);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed[0][0].toDouble(), 2000.3);
    p->moveCursorTo(1000.2);
    QTest::keyClick(p.get(), Qt::Key_Delete);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(prompts.scripted.asked().size(), 1);
    QVERIFY(prompts.scripted.asked()[0].text.contains("Peak belongs to a single ROI"));
    // The cursor is still on the singlet peak. Shift+Delete neither reports nor asks, which the
    // unchanged counts at the end of this case confirm.
    QTest::keyClick(p.get(), Qt::Key_Delete, Qt::ShiftModifier);
    UserRights noPeaks = plotRights();
    noPeaks.set(20, false);
    p->setUserRights(noPeaks);
    // Back on the multiplet peak, where Delete was accepted before, so only the missing right 20
    // can stop it. Both keys are then ignored without a message.
    p->moveCursorTo(2000.3);
    QTest::keyClick(p.get(), Qt::Key_Delete);
    QTest::keyClick(p.get(), Qt::Key_Insert);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(insert.count(), 2);
    QCOMPARE(prompts.scripted.asked().size(), 1);
  }

  void deleteWorksWithoutCalibration() {
    PlotDocument d(false);
    d.setSpectrum({{2000, 5000}});
    void* multi = d.addRoi(1990, 2030);
    d.addPeak(multi, 2000.3);
    d.addPeak(multi, 2015.1);
    auto p = makePlot(&d);
    QSignalSpy removed(p.get(), &SpectrumPlotWidget::removePeakAtPos);
    p->moveCursorTo(2000.3);
    QTest::keyClick(p.get(), Qt::Key_Delete);
    QCOMPARE(removed.count(), 1);
  }

  void ctrlArrowsJumpAndCtrlF() {
    PlotDocument d;
    d.setSpectrum({{1000, 5000}});
    auto p = makePlot(&d);
    QSignalSpy jump(p.get(), &SpectrumPlotWidget::movetopeak);
    // The view answers the jump; here it lands on a peak at 1500.
    connect(p.get(), &SpectrumPlotWidget::movetopeak, p.get(), [&](Qt::Key, int) { p->moveCursorTo(1500); });
    p->moveCursorTo(1234.5);
    QTest::keyClick(p.get(), Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(jump.count(), 1);
    QCOMPARE(jump[0][0].value<Qt::Key>(), Qt::Key_Right);
    // The position 1234.5 is rounded to the nearest channel, not cut off to 1234.
    QCOMPARE(jump[0][1].toInt(), 1235);
    QVERIFY(std::fabs(p->cursorChannel() - 1500) <= 4096.0 / 600);
    QTest::keyClick(p.get(), Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(jump[1][0].value<Qt::Key>(), Qt::Key_Left);

    QSignalSpy look(p.get(), &SpectrumPlotWidget::lookForNuclide);
    p->moveCursorTo(1000);
    QTest::keyClick(p.get(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(look.count(), 1);
    // The signal carries the energy in keV although the axis shows channels: channel 1000 x 0.5
    // keV.
    QCOMPARE(look[0][0].toDouble(), 500.0);
    QVERIFY(!p->isTracingEnabled());
    UserRights noAnalysis = plotRights();
    noAnalysis.set(16, false);
    p->setUserRights(noAnalysis);
    QTest::keyClick(p.get(), Qt::Key_F, Qt::ControlModifier);
    // The rights are restored before MCS mode is switched on, so that the mode alone accounts for
    // the second refusal.
    p->setUserRights(plotRights());
    p->setMcsMode(true);
    QTest::keyClick(p.get(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(look.count(), 1);
  }

  void pageKeysEscapeAndDoubleClicks() {
    PlotDocument d;
    d.setSpectrum({{1000, 5000}});
    auto p = makePlot(&d);
    // Page Up and Page Down move 50 pixels' width each way and undo each
    // other, also from a cursor set between pixels (as a peak jump sets it);
    // the cursor lands on a pixel, so half a pixel is the most it may drift.
    CGrapher* g = p->grapher();
    for (double start : {1000.0, 1001.3, 1002.9, 2000.5}) {
      p->setZoom(0, 4095, 1, 1000);
      p->moveCursorTo(start);
      p->grab();
      const int at = g->DC2WCx(start, 0);
      // Measured between two neighbouring pixels at the current zoom, so the expected step follows
      // the plot's width.
      const double pixel = g->WC2DCx(at + 1, 0) - g->WC2DCx(at, 0);
      QVERIFY(pixel > 1);  // wider than a channel: the pixel sets the step
      QTest::keyClick(p.get(), Qt::Key_PageUp);
      const double up = p->cursorPosition();
      QVERIFY2(std::fabs(up - start - 50 * pixel) <= 0.5 * pixel + 1e-9, qPrintable(QString::number((up - start) / pixel)));
      QTest::keyClick(p.get(), Qt::Key_PageDown);
      QVERIFY2(std::fabs(p->cursorPosition() - start) <= 0.5 * pixel + 1e-9,
               qPrintable(QString::number((p->cursorPosition() - start) / pixel)));
    }

    // Zoomed in until a channel spans many pixels, a key steps one channel
    // each way and an update without a move (Escape) leaves the cursor put.
    p->setZoom(950, 1050, 1, 1000);
    p->moveCursorTo(1000);
    p->enableTracing(true);
    // The cursor settles on a pixel near 1000. The later checks start from this value, so that its
    // small offset does not count as drift.
    const double placed = p->cursorPosition();
    QVERIFY(std::fabs(placed - 1000) < 0.1);
    QTest::keyClick(p.get(), Qt::Key_Right);
    QVERIFY(std::fabs(p->cursorPosition() - placed - 1) < 0.1);
    QTest::keyClick(p.get(), Qt::Key_Left);
    QVERIFY(std::fabs(p->cursorPosition() - placed) < 0.1);
    QTest::keyClick(p.get(), Qt::Key_Escape);
    QTest::keyClick(p.get(), Qt::Key_Escape);
    // Compared exactly: even a tiny shift per update would add up over repeated ones.
    QCOMPARE(p->cursorPosition(), placed);
    p->setZoom(0, 4095, 1, 1000);

    // Escape ends a ROI being marked: nothing is reported.
    QSignalSpy marked(p.get(), &SpectrumPlotWidget::ROIselected);
    const QPoint a = pixelOf(p.get(), 1200, 100);
    QTest::mousePress(p.get(), Qt::LeftButton, Qt::ShiftModifier, a);
    sendMove(p.get(), a + QPoint(40, 0), Qt::LeftButton, Qt::ShiftModifier);
    QVERIFY(p->isRoiMarking());
    QTest::keyClick(p.get(), Qt::Key_Escape);
    QVERIFY(!p->isRoiMarking());
    // The button is still down when Escape ends the marking, so the late release must not finish
    // the ROI after all.
    QTest::mouseRelease(p.get(), Qt::LeftButton, Qt::ShiftModifier, a + QPoint(40, 0));
    QCOMPARE(marked.count(), 0);
    QVERIFY(p->rois().empty());

    // Double click in the data area: the whole spectrum, y following the data.
    p->setZoom(100, 200, 1, 5);
    QTest::mouseDClick(p.get(), Qt::LeftButton, Qt::NoModifier, dataPoint(p.get(), 150));
    QVERIFY(p->isFullSpectrumView());
    QVERIFY(p->isYAutoScale());
    QCOMPARE(p->grapher()->xScaleMax(0), 4095.0);
    // On the x axis: the x range to the whole spectrum, not the full view.
    p->setZoom(100, 200, 1, 5);
    p->grab();
    QTest::mouseDClick(p.get(), Qt::LeftButton, Qt::NoModifier, xAxisPoint(p.get(), 150));
    QCOMPARE(p->grapher()->xScaleMin(0), 0.0);
    QCOMPARE(p->grapher()->xScaleMax(0), 4095.0);
    // The x limits equal the whole spectrum here, yet the flag stays false: it is a state of its
    // own and cannot be inferred from the range.
    QVERIFY(!p->isFullSpectrumView());
  }

  void clickTogglesTracingAndShiftRightAsksForLimits() {
    PlotDocument d;
    d.setSpectrum({{1000, 5000}});
    d.addRoi(980, 1020);
    auto p = makePlot(&d);
    p->updatePlot(d.h);
    const QPoint at = dataPoint(p.get(), 1500);
    const bool before = p->isTracingEnabled();
    QTest::mouseClick(p.get(), Qt::LeftButton, Qt::NoModifier, at);
    // Checked against the state found at the start, so the case does not depend on whether tracing
    // is on by default.
    QCOMPARE(p->isTracingEnabled(), !before);
    QTest::mouseClick(p.get(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(p->isTracingEnabled(), before);
    // Press and release three pixels apart count as a drag, not a click, so tracing is not
    // toggled.
    QTest::mousePress(p.get(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(p.get(), Qt::LeftButton, Qt::NoModifier, at + QPoint(3, 0));
    QCOMPARE(p->isTracingEnabled(), before);

    QSignalSpy limits(p.get(), &SpectrumPlotWidget::updateThisROILimits);
    // The press alone is enough to send the signal. Channel 1000 lies in the only ROI, 980 to
    // 1020, whose index is 0.
    QTest::mousePress(p.get(), Qt::RightButton, Qt::ShiftModifier, dataPoint(p.get(), 1000));
    QCOMPARE(limits.count(), 1);
    QCOMPARE(limits[0][0].toInt(), 0);
    UserRights noRois = plotRights();
    noRois.set(19, false);
    p->setUserRights(noRois);
    QTest::mousePress(p.get(), Qt::RightButton, Qt::ShiftModifier, dataPoint(p.get(), 1000));
    QCOMPARE(limits.count(), 1);
  }
};

// Supplies main() with the QApplication that widgets need. The moc file is included below because
// the Q_OBJECT class is defined in a source file rather than a header.
QTEST_MAIN(GesturesTest)
#include "test_gestures.moc"



