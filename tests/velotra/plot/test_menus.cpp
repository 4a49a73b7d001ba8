// The standard context menu as the user gets it: built for a right click on
// a real plot, read while it is open, for each set of rights, MCS mode and
// calibration state.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QtTest>

#include "VelotraSettings.h"
#include "gx.h"
#include "support_plot.h"

namespace {
struct Entry {
  bool enabled;
  bool checked;
};

void collect(QMenu* m, const QString& path, QMap<QString, Entry>* out) {
  for (QAction* a : m->actions()) {
    if (a->text().isEmpty()) continue;
    const QString key = path.isEmpty() ? a->text() : path + QLatin1Char('/') + a->text();
    out->insert(key, {a->isEnabled(), a->isChecked()});
    if (a->menu()) collect(a->menu(), key, out);
  }
}

// Every entry of the menu a right click at pos opens, by its path.
QMap<QString, Entry> openMenu(SpectrumPlotWidget* p, const QPoint& pos) {
  QMap<QString, Entry> entries;
  QTimer::singleShot(0, [&]() {
    if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      collect(m, QString(), &entries);
      m->close();
    }
  });
  QContextMenuEvent e(QContextMenuEvent::Mouse, pos, p->mapToGlobal(pos));
  QApplication::sendEvent(p, &e);
  return entries;
}
}  // namespace

class MenusTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { VelotraSettings().remove(QStringLiteral("preferences")); }

  void standardMenu_data() {
    QTest::addColumn<int>("missingRight");
    QTest::addColumn<bool>("mcs");
    QTest::addColumn<bool>("calibrated");
    for (int right : {-1, 4, 16, 19})
      for (bool mcs : {false, true})
        for (bool calibrated : {true, false})
          QTest::addRow("without %d, mcs %d, calibrated %d", right, int(mcs), int(calibrated))
              << right << mcs << calibrated;
  }
  void standardMenu() {
    QFETCH(int, missingRight);
    QFETCH(bool, mcs);
    QFETCH(bool, calibrated);
    PlotDocument d(calibrated);
    d.setSpectrum({{1000, 5000}, {2000, 4000}, {2015, 4000}});
    void* singlet = d.addRoi(990, 1010);
    d.addPeak(singlet, 1000.2);
    void* multi = d.addRoi(1990, 2030);
    d.addPeak(multi, 2000.3);
    d.addPeak(multi, 2015.1);
    UserRights r = plotRights();
    if (missingRight >= 0) r.set(missingRight, false);
    auto p = makePlot(&d, r);
    if (mcs) p->setMcsMode(true);
    p->updatePlot(d.h);
    p->moveCursorTo(p->xAxisUnit() == 1 ? 1000150.0 : 2000.3);
    const QMap<QString, Entry> m = openMenu(p.get(), dataPoint(p.get(), 2005));
    QVERIFY(!m.isEmpty());
    QCOMPARE(m.value("Work region").enabled, missingRight != 16);
    QCOMPARE(m.value("Spectrum plot export").enabled, missingRight != 4);
    QCOMPARE(m.value("ROI/Peak").enabled, missingRight != 19);
    QCOMPARE(m.contains("Spectrum scale/X-unit"), calibrated || mcs);
    QCOMPARE(m.contains("Spectrum scale/Time [sec]"), mcs);
    QCOMPARE(m.contains("Spectrum scale/Energy [keV]"), calibrated && !mcs);
    QCOMPARE(m.contains("Spectrum scale/Counts/Dwell"), mcs);
    QCOMPARE(m.contains("Guess nuclide"), !mcs);
    QCOMPARE(m.contains("Show multiple cursors"), !mcs);
    QVERIFY(!m.contains("Show residuals"));  // nothing fitted
    QCOMPARE(m.value("Spectrum attributes/Fitting results").enabled, !mcs);
    QCOMPARE(m.value("Spectrum attributes/NID labels").enabled, !mcs);
    QVERIFY(m.value("Spectrum scale/Lin").checked);
    QVERIFY(m.value("Spectrum attributes/Spectrum").checked);
    // The ROI under the click and its multiplet peak at the cursor, found by
    // channel also without a calibration.
    QVERIFY(m.contains("ROI/Peak/Delete ROI-2") || m.contains("ROI/Peak/Delete ROI-1"));
    bool deletePeak = false, candidates = false;
    for (auto it = m.begin(); it != m.end(); ++it) {
      if (it.key().startsWith("ROI/Peak/Delete peak")) deletePeak = true;
      if (it.key().endsWith("nuclide candidates"))
        candidates = true;
    }
    QVERIFY(deletePeak);
    QCOMPARE(candidates, !mcs);
    QVERIFY(!p->isTracingEnabled());
  }

  void noRoisAndNoPeaksGiveNoRoiMenu() {
    PlotDocument d;
    auto p = makePlot(&d);
    const QMap<QString, Entry> m = openMenu(p.get(), dataPoint(p.get(), 1000));
    QVERIFY(m.contains("Spectrum scale"));
    QVERIFY(!m.contains("ROI/Peak"));
  }
};

QTEST_MAIN(MenusTest)
#include "test_menus.moc"
