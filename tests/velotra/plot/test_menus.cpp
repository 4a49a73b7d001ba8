// The standard context menu as the user gets it: built for a right click on
// a real plot, read while it is open, for each set of rights, MCS mode and
// calibration state.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <utility>

#include "JNUC.h"
#include "Prompts.h"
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

QMenu* subMenu(QMenu* m, const std::function<bool(const QString&)>& named) {
  for (QAction* a : m ? m->actions() : QList<QAction*>())
    if (a->menu() && named(a->text())) return a->menu();
  return nullptr;
}

// The "From NID calculation" entries of the peak at the cursor.
QMenu* nidCandidates(QMenu* m) {
  QMenu* roiPeak = subMenu(m, [](const QString& t) { return t == QLatin1String("ROI/Peak"); });
  QMenu* candidates = subMenu(roiPeak, [](const QString& t) { return t.endsWith(QLatin1String("nuclide candidates")); });
  return subMenu(candidates, [](const QString& t) { return t == QLatin1String("From NID calculation"); });
}

// Two nuclides with lines 3.8 keV apart: a peak at 661.66 keV has both as
// candidates within a 5 keV window.
struct TwoLineLibrary {
  TwoLineLibrary() {
    JNUCAddNUC(&nuc);
    JNUCAddElement(nuc, 55, "Cs", "Caesium", nullptr);
    JNUCAddElement(nuc, 83, "Bi", "Bismuth", nullptr);
    JNUCAddNuclide(nuc, 55, 137, 0, 0, 0, 0, 0, nullptr);
    JNUCAddNuclide(nuc, 83, 214, 0, 0, 0, 0, 0, nullptr);
    JNUCAddDecayMode(nuc, 55, 137, 1, 0, 100, 0, 0, 9.4925e8, 2e6, "30.08 Y 9", "", nullptr);
    JNUCAddDecayMode(nuc, 83, 214, 1, 0, 100, 0, 0, 1194, 1, "19.9 M 4", "", nullptr);
    JNUCAddRadiation(nuc, 55, 137, 1, 0, 1, 661.657, 0.003, 85.1, 0.2, 0, 0, 1, &cs);
    JNUCAddRadiation(nuc, 83, 214, 1, 0, 1, 665.453, 0.022, 1.53, 0.02, 0, 0, 0, &bi);
  }
  ~TwoLineLibrary() { JNUCDelNUC(&nuc); }
  CNUC* nuc = nullptr;
  int cs = 0, bi = 0;
};

// Every entry of the menu a right click at pos opens, by its path.
QMap<QString, Entry> openMenu(SpectrumPlotWidget* p, const QPoint& pos) {
  QMap<QString, Entry> entries;
  withMenu(p, pos, [&](QMenu* m) { collect(m, QString(), &entries); });
  return entries;
}
}  // namespace

class MenusTest : public QObject {
  Q_OBJECT
 private slots:
  // The channel axis these cases are worked out in: a calibrated document
  // shows keV unless the user chose channels.
  void init() {
    VelotraSettings().remove(QStringLiteral("preferences"));
    VelotraSettings().setValue(QStringLiteral("preferences/spectrumplot/xScale"), 0);
  }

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

  // A real identification: the peak at 661.66 keV (channel 1323.314) gets
  // Cs-137, Bi-214 stays a candidate. The user answers through the seam.
  void manualIdentification() {
    QLocale::setDefault(QLocale::c());
    TwoLineLibrary lib;
    PlotDocument d;
    QVERIFY(gxNUKsetMainNukeLib(d.h, lib.nuc) == 0);
    QVERIFY(gxNUKAddNucLibRadiationRadKey(d.h, lib.cs) == 0);
    QVERIFY(gxNUKAddNucLibRadiationRadKey(d.h, lib.bi) == 0);
    d.setSpectrum({{1323.314, 20000}});
    void* roi = d.addRoi(1305, 1340);
    const double P = d.addPeak(roi, 1323.314);
    QVERIFY(gxNIDsetNIDsettings(d.h, GX_NID_METHOD_TENTATIVE, GX_NID_WINDOW_KEV, 5.0, 0.0, GX_NID_SEARCH_LIBRARY, 0) == 0);
    QVERIFY(gxNIDdoSearch(d.h) == 0);
    bool identified = false;
    stNucLib line;
    QVERIFY(gxPEAKGetNucLibData(d.h, P, &identified, &line) == 0);
    QVERIFY(identified);
    QCOMPARE(line.radiationKey, lib.cs);
    QVERIFY(!line.manual);

    auto p = makePlot(&d);
    p->moveCursorTo(P);
    const QPoint at = dataPoint(p.get(), P);
    ScopedPrompts prompts;
    QSignalSpy log(p.get(), &SpectrumPlotWidget::sendLogBookInsertToMW);
    QSignalSpy changed(p.get(), &SpectrumPlotWidget::setDocIsChanged);
    QSignalSpy report(p.get(), &SpectrumPlotWidget::showReport);
    QSignalSpy menus(p.get(), QOverload<bool>::of(&SpectrumPlotWidget::updateMenusAtMW));
    // Chooses the entry of the other (or, with current, the assigned) line.
    const auto choose = [&](bool current, QMessageBox::StandardButton answer) {
      QString chosen;
      withMenu(p.get(), at, [&](QMenu* m) {
        QMenu* nid = nidCandidates(m);
        QVERIFY(nid);
        QCOMPARE(nid->actions().size(), 2);
        for (QAction* a : nid->actions()) {
          // The assigned line is checked and bold, and says so in its data.
          const bool isCurrent = a->data().toPoint().y() == 1;
          QCOMPARE(a->isChecked(), isCurrent);
          QCOMPARE(a->font().weight() == 75, isCurrent);
          if (isCurrent == current) chosen = a->text();
        }
        for (QAction* a : nid->actions())
          if (a->text() == chosen) {
            prompts.scripted.pushButton(answer);
            a->trigger();
          }
      });
      return chosen;
    };

    // No: nothing changes, nothing is said.
    menus.clear();
    const QString other = choose(false, QMessageBox::No);
    QVERIFY(other.startsWith(QStringLiteral("Bi-214")));
    QCOMPARE(prompts.scripted.asked().size(), 1);
    QVERIFY(prompts.scripted.asked()[0].text.contains(QStringLiteral("Peak will be identified as ") + other));
    QCOMPARE(log.count(), 0);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(report.count(), 0);
    QVERIFY(!menus.contains(QVariantList{true}));
    gxPEAKGetNucLibData(d.h, P, &identified, &line);
    QCOMPARE(line.radiationKey, lib.cs);

    // Yes: the other line replaces Cs-137, marked as manual.
    choose(false, QMessageBox::Yes);
    QVERIFY(gxPEAKGetNucLibData(d.h, P, &identified, &line) == 0);
    QVERIFY(identified);
    QCOMPARE(line.radiationKey, lib.bi);
    QVERIFY(line.manual);
    QCOMPARE(log.count(), 1);
    QCOMPARE(log[0][0].toInt(), 20);
    QCOMPARE(log[0][1].toString(), other + QStringLiteral(" nuclide manually assigned to the peak at channel 1323.31"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(report[0][0].toInt(), 23);
    QVERIFY(menus.contains(QVariantList{true}));

    // Yes on the assigned (bold) line: the peak is left unidentified.
    const QString assigned = choose(true, QMessageBox::Yes);
    QCOMPARE(assigned, other);
    QVERIFY(prompts.scripted.asked().last().text.contains(QStringLiteral("Peak will be unidentified...")));
    QVERIFY(gxPEAKGetNucLibData(d.h, P, &identified, &line) == 0);
    QVERIFY(!identified);
    QCOMPARE(log.count(), 2);
    QVERIFY(log[1][1].toString().endsWith(QStringLiteral("nuclide was removed successfully from peak at channel 1323.31")));
    QVERIFY(log[1][1].toString().startsWith(other));

    // While a fit runs the menu reads nothing of the document: its ROI/Peak
    // part is greyed and empty.
    choose(false, QMessageBox::Yes);
    QVERIFY(gxPEAKGetNucLibData(d.h, P, &identified, &line) == 0 && identified);
    p->setFitRunning(true);
    withMenu(p.get(), at, [&](QMenu* m) {
      QMenu* roiPeak = subMenu(m, [](const QString& t) { return t == QLatin1String("ROI/Peak"); });
      QVERIFY(roiPeak && !roiPeak->isEnabled() && roiPeak->actions().isEmpty());
    });
    p->setFitRunning(false);
    // A document its state holds (a run on it) is not changed; the user is told why.
    velotra::DocumentState held;
    held.setHandle(d.h);
    held.setBusy(velotra::DocumentState::Busy::Procedure);
    p->setDocumentState(&held);
    QSignalSpy refused(&held, &velotra::DocumentState::refused);
    const int asked = prompts.scripted.asked().size();
    withMenu(p.get(), at, [&](QMenu* m) {
      QMenu* nid = nidCandidates(m);
      QVERIFY(nid);
      for (QAction* a : nid->actions())
        if (a->data().toPoint().y() == 1) a->trigger();
    });
    QCOMPARE(prompts.scripted.asked().size(), asked + 1);
    QCOMPARE(prompts.scripted.asked().last().text,
             velotra::DocumentState::refusalText(velotra::DocumentState::Busy::Procedure));
    QCOMPARE(refused.count(), 1);
    QVERIFY(gxPEAKGetNucLibData(d.h, P, &identified, &line) == 0 && identified);
    QCOMPARE(log.count(), 3);
    p->setDocumentState(nullptr);
  }

  // A candidate line that another peak holds is not offered: the peaks at
  // 661.66 and 665.45 keV each have both lines as candidates, and each menu
  // lists only its own assignment.
  void candidatesHeldByAnotherPeakAreLeftOut() {
    TwoLineLibrary lib;
    PlotDocument d;
    QVERIFY(gxNUKsetMainNukeLib(d.h, lib.nuc) == 0);
    QVERIFY(gxNUKAddNucLibRadiationRadKey(d.h, lib.cs) == 0);
    QVERIFY(gxNUKAddNucLibRadiationRadKey(d.h, lib.bi) == 0);
    d.setSpectrum({{1323.314, 20000}, {1330.906, 20000}});
    const double cs = d.addPeak(d.addRoi(1310, 1326), 1323.314);
    const double bi = d.addPeak(d.addRoi(1327, 1345), 1330.906);
    QVERIFY(gxNIDsetNIDsettings(d.h, GX_NID_METHOD_TENTATIVE, GX_NID_WINDOW_KEV, 5.0, 0.0, GX_NID_SEARCH_LIBRARY, 0) == 0);
    QVERIFY(gxNIDdoSearch(d.h) == 0);
    std::vector<stNucLib> candidates;
    QVERIFY(gxPEAKGetNIDcandidates(d.h, cs, &candidates) == 0);
    QCOMPARE(candidates.size(), size_t(2));
    auto p = makePlot(&d);
    for (const auto& [peak, key] : {std::pair<double, int>{cs, lib.cs}, {bi, lib.bi}}) {
      bool identified = false;
      stNucLib line;
      QVERIFY(gxPEAKGetNucLibData(d.h, peak, &identified, &line) == 0 && identified);
      QCOMPARE(line.radiationKey, key);
      p->moveCursorTo(peak);
      QStringList listed;
      withMenu(p.get(), dataPoint(p.get(), peak), [&](QMenu* m) {
        if (QMenu* nid = nidCandidates(m))
          for (QAction* a : nid->actions()) listed << a->text() + (a->isChecked() ? QStringLiteral(" *") : QString());
      });
      QCOMPARE(listed.size(), 1);
      QVERIFY2(listed[0].startsWith(key == lib.cs ? QStringLiteral("Cs-137") : QStringLiteral("Bi-214")) &&
                   listed[0].endsWith(QStringLiteral(" *")),
               qPrintable(listed.join(QStringLiteral(", "))));
    }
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
