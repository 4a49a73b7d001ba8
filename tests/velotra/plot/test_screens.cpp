// Pictures of the plot as a user sees it, 1600x900, saved to build/screens
// to be looked at: a fitted spectrum with its cursors, a zoom rectangle being
// dragged, the peak balloon, the standard and the radial context menu. The balloon and the menus are
// windows of their own; each picture lays them over the plot where they
// opened. Each picture is also checked for what it must show.
#include <QApplication>
#include <QGraphicsView>
#include <QMenu>
#include <QPainter>
#include <QtTest>
#include <cmath>
#include <utility>

#include "PieMenu.h"
#include "QBalloonTip.h"
#include "VelotraResources.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_plot.h"

namespace {
// The plot with the given windows drawn over it at their places.
QImage compose(SpectrumPlotWidget* p, const QList<QWidget*>& windows) {
  QImage img = p->grab().toImage();
  QPainter painter(&img);
  for (QWidget* w : windows) {
    if (!w || !w->isVisible()) continue;
    const QPoint at = p->mapFromGlobal(w->mapToGlobal(QPoint(0, 0)));
    // A shaped window (the balloon) shows only inside its mask.
    painter.setClipping(!w->mask().isEmpty());
    if (!w->mask().isEmpty()) painter.setClipRegion(w->mask().translated(at));
    painter.setOpacity(w->windowOpacity());
    painter.drawPixmap(at, w->grab());
  }
  return img;
}

// Pixels of img inside r that differ from what the bare plot shows there.
int changed(const QImage& img, const QImage& bare, const QRect& r) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (img.rect().contains(x, y) && img.pixel(x, y) != bare.pixel(x, y)) ++n;
  return n;
}

// A fitted, calibrated spectrum: a singlet, a doublet and a manual ROI, the
// Compton-edge and backscatter cursors, energy units.
struct Scene {
  Scene() {
    QVariantMap on;
    on["Compton edge"] = true;
    on["Backscatter"] = true;
    VelotraSettings().setValue("preferences/spectrumplot/cursors/enabledCursors", on);
    d.setSpectrum({{600, 20000}, {1323.3, 50000}, {2000, 8000}, {2012, 6000}, {2664.98, 30000}}, 80);
    void* a = d.addRoi(588, 612);
    d.addPeak(a, 600.1);
    void* b = d.addRoi(1310, 1336);
    d.addPeak(b, 1323.3);
    void* m = d.addRoi(1985, 2030);
    d.addPeak(m, 2000.1);
    d.addPeak(m, 2012.2);
    d.addRoi(2650, 2680, true);
    for (void* roi : {a, b, m}) d.fitRoi(roi, 0.95);
    // The doublet's peaks with their own fitted curves and results.
    for (auto [c, area] : {std::pair<double, double>{2000.1, 8000}, {2012.2, 6000}}) {
      stFitResults f;
      f.centroid = {c, 0.03};
      f.area = {0.95 * area, 0.03 * area};
      f.fwhm = {2.6, 0.04};
      const double sigma = 2.6 / 2.35482;
      for (int ch = 1985; ch <= 2030; ++ch) {
        f.curveChannels.push_back(ch);
        f.curveValues.push_back(0.95 * area / (sigma * std::sqrt(2 * M_PI)) * std::exp(-0.5 * std::pow((ch - c) / sigma, 2)));
      }
      gxPEAKAddFitResults(d.h, c, f);
    }
    p = makePlot(&d);
    p->resize(1600, 900);
    p->applySettings(false);
    p->setXAxisUnit(d.h, 1);
    p->updatePlot(d.h);
    p->showFullSpectrum(d.h);
    p->grab();
  }
  PlotDocument d;
  std::unique_ptr<SpectrumPlotWidget> p;
};
}  // namespace

class ScreensTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { initVelotraResources(); }
  void init() { VelotraSettings().remove(QStringLiteral("preferences")); }

  void fittedSpectrumWithCursors() {
    Scene s;
    s.p->setYScale(1);
    s.p->moveCursorTo(661.66 * 1000);
    s.p->enableTracing(true);
    const QImage img = s.p->grab().toImage();
    QVERIFY(img.save(screenPath(QStringLiteral("plot_spectrum.png"))));
    // The spectrum colour (black by default) in the column of the big peak.
    const int x = s.p->grapher()->DC2WCx(661.66 * 1000, 0);
    bool dark = false;
    for (int y = 0; y < img.height(); ++y)
      if (qGray(img.pixel(x, y)) < 40) dark = true;
    QVERIFY(dark);
  }

  void zoomDrag() {
    Scene s;
    const QPoint a = pixelOf(s.p.get(), 1900 * 500.0, 4000), b = pixelOf(s.p.get(), 2100 * 500.0, 100);
    QTest::mousePress(s.p.get(), Qt::LeftButton, Qt::ControlModifier, a);
    sendMove(s.p.get(), b, Qt::LeftButton, Qt::ControlModifier);
    QVERIFY(s.p->isZooming());
    const QImage img = s.p->grab().toImage();
    QVERIFY(img.save(screenPath(QStringLiteral("plot_zoom_drag.png"))));
    // The rectangle's edge, blue, darker than the blue background under it.
    const QRgb edge = img.pixel((a.x() + b.x()) / 2, a.y());
    QVERIFY2(qBlue(edge) > 200 && qRed(edge) < 80 && qGreen(edge) < 100, qPrintable(QColor(edge).name()));
    const double left = s.p->grapher()->WC2DCx(a.x(), 0);
    QTest::mouseRelease(s.p.get(), Qt::LeftButton, Qt::ControlModifier, b);
    QCOMPARE(s.p->grapher()->xScaleMin(0), left);
  }

  void balloon() {
    Scene s;
    const QImage bare = s.p->grab().toImage();
    const QPoint at = pixelOf(s.p.get(), 2000.1 * 500, 2000);
    QCursor::setPos(s.p->mapToGlobal(at));
    s.p->showPeakBalloon(2000.1 * 500);
    QVERIFY(s.p->balloon()->isVisible());
    QVERIFY(s.p->balloon()->plainText().contains(QStringLiteral("multiplet with 2 peaks")));
    const QImage img = compose(s.p.get(), {s.p->balloon()});
    QVERIFY(img.save(screenPath(QStringLiteral("plot_balloon.png"))));
    const QRect where(s.p->mapFromGlobal(s.p->balloon()->mapToGlobal(QPoint(0, 0))), s.p->balloon()->size());
    QVERIFY(changed(img, bare, where) > where.width() * where.height() / 2);
  }

  void standardMenu() {
    Scene s;
    s.p->moveCursorTo(2000.1 * 500);
    const QImage bare = s.p->grab().toImage();
    QImage img;
    QRect where;
    withMenu(s.p.get(), dataPoint(s.p.get(), 2005 * 500), [&](QMenu* m) {
      // The "ROI/Peak" sub-menu opened beside its entry, as hovering opens it.
      QMenu* sub = nullptr;
      for (QAction* a : m->actions())
        if (a->menu() && a->text() == QLatin1String("ROI/Peak")) {
          sub = a->menu();
          sub->popup(m->mapToGlobal(QPoint(m->width(), m->actionGeometry(a).top())));
        }
      QVERIFY(sub);
      img = compose(s.p.get(), {m, sub});
      where = QRect(s.p->mapFromGlobal(m->mapToGlobal(QPoint(0, 0))), m->size());
      sub->close();
    });
    QVERIFY(!img.isNull());
    QVERIFY(img.save(screenPath(QStringLiteral("plot_menu_standard.png"))));
    QVERIFY(changed(img, bare, where) > where.width() * where.height() / 2);
  }

  void radialMenu() {
    VelotraSettings().setValue("preferences/program/usestandardcontextmenu", false);
    Scene s;
    const QImage bare = s.p->grab().toImage();
    const QPoint at = dataPoint(s.p.get(), 1323.3 * 500);
    QCursor::setPos(s.p->mapToGlobal(at));
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, s.p->mapToGlobal(at));
    QApplication::sendEvent(s.p.get(), &e);
    QVERIFY(s.p->currentPieMenu());
    QGraphicsView* view = s.p->currentPieMenu()->view();
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), 2000);
    QTest::qWait(600);  // the buttons fly out
    const QImage img = compose(s.p.get(), {view});
    QVERIFY(img.save(screenPath(QStringLiteral("plot_menu_radial.png"))));
    const QRect where(s.p->mapFromGlobal(view->mapToGlobal(QPoint(0, 0))), view->size());
    QVERIFY(changed(img, bare, where) > 0);
    s.p->currentPieMenu()->hideMenu();
  }
};

QTEST_MAIN(ScreensTest)
#include "test_screens.moc"
