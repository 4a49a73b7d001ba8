// The main window at work, through its real widgets offscreen: every action
// triggered once on a real document, the action-state rules as a table, the
// fit on the worker thread, rights at the entry of the commands, recent
// files, sessions, closing and the Windows menu. Every box goes to the
// prompts seam.
#include <QAction>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QDropEvent>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QLabel>
#include <QMimeData>
#include <QMovie>
#include <QProgressBar>
#include <QScreen>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTranslator>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QtTest>
#include <cmath>
#include <atomic>

#include "DevicePseudoPath.h"
#include "EnergyCalibrationDialog.h"
#include "FileKinds.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "RoiFitting.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "VelotraTestData.h"
#include "frmPeakDataDockWidget.h"
#include "gx.h"
#include "support_device.h"
#include "varnmca_sim.h"
#include "support_process.h"
#include "support_screen.h"

namespace {

// A real spectrum from the data folder when it is there, else the demo.
QString realSpectrum(const QString& copyName) {
  const QString real = velotra_test::spectraFile(QStringLiteral("SGM102432.spe"));
  const QString source = QFileInfo::exists(real) ? real : proc::demoSpectrum();
  const QString target = velotra_test::privateHome() + QLatin1Char('/') + copyName + QStringLiteral(".spe");
  QFile::remove(target);
  QFile::copy(source, target);
  return target;
}

QAction* action(MainWindow& w, const char* name) {
  auto* a = w.findChild<QAction*>(QLatin1String(name));
  if (!a) qFatal("no action %s", name);
  return a;
}

void addRois(TovrinSplitWidget* view, int n) {
  for (int i = 0; i < n; ++i) {
    void* roi = nullptr;
    bool merged = false;
    gxROIAdd(view->gxHandle, 100 + 60 * i, 130 + 60 * i, 3, 1, 1, true, &roi, &merged);
  }
}

stUserData userWith(std::initializer_list<UserAction> rights) {
  UserRights r;
  for (UserAction a : rights) r.set(actionCode(a));
  stUserData u;
  u.id = 7;
  u.username = QStringLiteral("tech");
  u.credentials = r.toCredentials();
  return u;
}

void activateView(QMdiArea* area, TovrinSplitWidget* view) {
  for (QMdiSubWindow* s : area->subWindowList())
    if (s->widget() == view) area->setActiveSubWindow(s);
}

bool askedAbout(const ScriptedPrompts& p, const QString& part) {
  for (const auto& a : p.asked())
    if (a.text.contains(part)) return true;
  return false;
}

// Takes the URLs the program hands to the desktop, so that no viewer starts.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};

}  // namespace

class MainWindowActionsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open"); }
  void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

  void init() {
    VelotraSettings s;
    for (const QString& k : s.allKeys()) s.remove(k);
    userSession().applyUsersSupport(false);
  }

  // Every action once, on a window with a real document: nothing crashes
  // and each reaches its command (or the stand-in of a command not built
  // yet, which says so in the status line).
  void everyActionReachesItsCommand() {
    ScopedPrompts p;
    MainWindow w(false);
    w.resize(1600, 900);
    w.show();
    QCOMPARE(w.openFile(realSpectrum(QStringLiteral("every"))), 0);
    TovrinSplitWidget* view = w.currentView();
    QVERIFY(view);
    addRois(view, 2);
    w.updateMenus();

    const QStringList leaveOut = {// these end the program or the document under test
                                  QStringLiteral("exitAct"), QStringLiteral("closeAct"),
                                  QStringLiteral("closeWindowAct"), QStringLiteral("closeAllWindowsAct")};
    int reached = 0;
    for (QAction* a : w.findChildren<QAction*>()) {
      if (a->objectName().isEmpty() || !a->objectName().endsWith(QLatin1String("Act")) ||
          leaveOut.contains(a->objectName()))
        continue;
      const QString before = w.statusText();
      const int asked = p.scripted.asked().size();
      const int report = view->lastReportCode();
      a->trigger();
      QCoreApplication::processEvents();
      QVERIFY2(w.currentView() == view, qPrintable(a->objectName()));
      if (w.statusText() != before || p.scripted.asked().size() != asked || view->lastReportCode() != report) ++reached;
    }
    // Plot switches and grids change the plot only; everything else shows
    // a section, a box, a dialog or a status text.
    QVERIFY2(reached > 70, qPrintable(QString::number(reached)));
    // Sections reach the view with their codes.
    action(w, "reportIso11929Act")->trigger();
    QCOMPARE(view->lastReportCode(), 31);
    action(w, "reportPlotAct")->trigger();
    QCOMPARE(view->lastReportCode(), 39);
    // The full analysis reports its outcome.
    action(w, "fullAnalysisAct")->trigger();
    QVERIFY(w.statusText().contains(QLatin1String("Full analysis")));
  }

  // The rules of the menu state in the situations a user meets.
  void actionStateRules_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("disabled");
    const QStringList windowCommands{"closeWindowAct", "closeAllWindowsAct", "nextWindowAct", "previousWindowAct"};
    QTest::newRow("no document") << "none"
                                 << QStringList{"openAct", "signInAct", "connectAct", "checkQaAct", "batchAnalysisAct"}
                                 << (QStringList{"closeAct", "saveAct", "saveAsAct", "printAct", "signOutAct",
                                                 "startAct", "disconnectAct", "automationAct", "detectorAct",
                                                 "fullAnalysisAct", "cursorsAct", "exportPlotAct"} +
                                     windowCommands);
    QTest::newRow("document") << "document"
                              << (QStringList{"closeAct", "saveAct", "saveAsAct", "printAct", "detectorAct",
                                              "sampleAct", "measurementAct", "fullAnalysisAct", "exportPlotAct",
                                              "insertPeakAct", "roiDataAct"} +
                                  windowCommands)
                              << QStringList{"deleteAllRoisAct", "saveRoisAct", "insertPeakFromNuclideAct",
                                             "startAct", "stopAct", "disconnectAct", "reportActivityAct"};
    QTest::newRow("document with peaks") << "peaks" << QStringList{"deleteAllRoisAct", "saveRoisAct"}
                                         << QStringList{"deleteRoiAct", "startAct"};
    QTest::newRow("acquiring") << "acquiring"
                               << QStringList{"stopAct", "pauseAct", "disconnectAct", "clearAct", "clearAllAct"}
                               << QStringList{"startAct", "closeAct", "measurementAct", "automationAct"};
    QTest::newRow("fitting") << "fitting"
                             << QStringList{"openAct", "tileAct", "aboutAct", "signInAct"}
                             << QStringList{"closeAct", "closeWindowAct", "saveAct", "fitPeaksAct",
                                            "fullAnalysisAct", "importTemplateAct", "loadCalibrationAct",
                                            "deleteAllRoisAct", "linearScaleAct", "detectorAct"};
    QTest::newRow("signed out") << "signedOut" << QStringList{"openAct", "signInAct", "checkQaAct"}
                                << QStringList{"signOutAct", "userManagerAct", "reviewLogBookAct", "preferencesAct",
                                               "connectAct", "saveAct", "printAct", "fullAnalysisAct",
                                               "batchAnalysisAct", "exportPlotAct"};
  }
  void actionStateRules() {
    QFETCH(QString, situation);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, disabled);
    ScopedPrompts p;
    if (situation == QLatin1String("signedOut")) {
      VelotraSettings s;
      s.setValue(QStringLiteral("preferences/program/usersSupport"), true);
    }
    MainWindow w(false);
    w.show();
    std::atomic<bool> release{false};
    if (situation != QLatin1String("none")) {
      QCOMPARE(w.openFile(realSpectrum(QStringLiteral("state"))), 0);
      TovrinSplitWidget* view = w.currentView();
      if (situation == QLatin1String("peaks")) addRois(view, 2);
      if (situation == QLatin1String("acquiring")) {
        QVERIFY(simdevice::connect(w));
        view = w.currentView();
        QVERIFY(view->startAcq());
      }
      if (situation == QLatin1String("fitting")) {
        addRois(view, 1);
        w.setFitTask([&release](void*) {
          while (!release) QThread::msleep(2);
          return false;
        });
        w.fitPeaks();
        QVERIFY(w.isFitRunning());
      }
    }
    w.updateMenus();
    for (const QString& name : enabled)
      QVERIFY2(action(w, qPrintable(name))->isEnabled(), qPrintable(name + " should be enabled"));
    for (const QString& name : disabled)
      QVERIFY2(!action(w, qPrintable(name))->isEnabled(), qPrintable(name + " should be disabled"));
    release = true;
    QTRY_VERIFY(!w.isFitRunning());
  }

  void menusOfTheStateTable() {
    ScopedPrompts p;
    MainWindow w(false);
    const auto menu = [&w](const QString& title) {
      for (QAction* a : w.menuBar()->actions())
        if (a->text() == title) return a;
      return static_cast<QAction*>(nullptr);
    };
    QVERIFY(!menu(QStringLiteral("&Spectrum"))->isEnabled());
    QVERIFY(!menu(QStringLiteral("&Calibrations"))->isEnabled());
    QVERIFY(!menu(QStringLiteral("&Report"))->isEnabled());
    QVERIFY(menu(QStringLiteral("&Analysis"))->isEnabled());
    QVERIFY(menu(QStringLiteral("&Detector"))->isEnabled());
    QCOMPARE(action(w, "sessionAct")->text(), QStringLiteral("Manage projects"));
    QCOMPARE(action(w, "countRateAct")->text(), QStringLiteral("Counts/sec (cps)"));
    QCOMPARE(action(w, "plotManualRoisAct")->text(), QStringLiteral("Manual ROIs"));
    QCOMPARE(action(w, "plotAutoRoisAct")->toolTip(),
             QStringLiteral("Show or hide automatically added ROIs"));
    QVERIFY(action(w, "logScaleAct")->isChecked() && action(w, "countsAct")->isChecked());
  }

  // The fit: the result lands on the fitted view whichever is active; a
  // close of the fitted view waits for the worker and the result is dropped.
  void fitOnTheWorkerThread() {
    ScopedPrompts p;
    MainWindow w(false);
    w.show();
    QCOMPARE(w.openFile(realSpectrum(QStringLiteral("fitA"))), 0);
    QPointer<TovrinSplitWidget> a = w.currentView();
    QCOMPARE(w.openFile(realSpectrum(QStringLiteral("fitB"))), 0);
    QPointer<TovrinSplitWidget> b = w.currentView();
    addRois(a, 3);
    addRois(b, 3);
    auto* area = qobject_cast<QMdiArea*>(w.centralWidget());
    const auto activate = [&](TovrinSplitWidget* v) {
      activateView(area, v);
      QCOMPARE(w.currentView(), v);
    };
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    w.setFitTask([&](void* doc) {
      ++runs;
      while (!release) QThread::msleep(2);
      return fitAllRoisOf(doc, nullptr);
    });

    // Start on A, ask again (dropped), switch to B: B's commands are open, A's refused.
    activate(a);
    w.fitPeaks();
    w.fitPeaks();
    QCOMPARE(w.fittedView(), a.data());
    activate(b);
    QVERIFY(action(w, "saveAct")->isEnabled());
    p.scripted.clearAsked();
    activate(a);
    action(w, "closeAct")->trigger();
    QVERIFY(askedAbout(p.scripted,
                       velotra::DocumentState::refusalText(velotra::DocumentState::Busy::Fitting)));
    QVERIFY(a);
    activate(b);
    release = true;
    QTRY_VERIFY(!w.isFitRunning());
    QTRY_COMPARE(a->lastReportCode(), 21);
    QCOMPARE(b->lastReportCode(), -1);
    QCOMPARE(runs.load(), 1);

    // Start again on A and close it mid-fit: the close waits, the result
    // is taken back before A goes, and B is untouched.
    release = false;
    activate(a);
    w.fitPeaks();
    QVERIFY(w.isFitRunning());
    QThread* releaser = QThread::create([&release]() {
      QThread::msleep(100);
      release = true;
    });
    releaser->start();
    p.scripted.pushButton(QMessageBox::No);  // the fitted document is not kept
    for (QMdiSubWindow* s : area->subWindowList())
      if (s->widget() == a) s->close();
    QVERIFY(!w.isFitRunning());
    releaser->wait();
    delete releaser;
    QTRY_VERIFY(!a);
    QVERIFY(w.statusText().contains(QLatin1String("Peak fitting")));
    QCOMPARE(runs.load(), 2);
    QVERIFY(b);
    QCOMPARE(b->lastReportCode(), -1);
  }

  // The calibration dialog follows the active document: after a switch its
  // line requests reach the view it now shows; closing the last document
  // hides it and gives its action back.
  void energyCalibrationFollowsTheActiveView() {
    ScopedPrompts p;
    MainWindow w(false);
    w.show();
    QCOMPARE(w.openFile(realSpectrum(QStringLiteral("calA"))), 0);
    QPointer<TovrinSplitWidget> a = w.currentView();
    QCOMPARE(w.openFile(realSpectrum(QStringLiteral("calB"))), 0);
    QPointer<TovrinSplitWidget> b = w.currentView();
    auto* area = qobject_cast<QMdiArea*>(w.centralWidget());
    const auto activate = [&](TovrinSplitWidget* v) { activateView(area, v); };
    activate(a);
    QAction* act = action(w, "energyCalibrationAct");
    act->trigger();
    auto* dialog = w.findChild<EnergyCalibrationDialog*>();
    QVERIFY(dialog && dialog->isVisible() && act->isChecked());
    QCOMPARE(dialog->currentDocument(), a->gxHandle);
    activate(b);
    QCOMPARE(dialog->currentDocument(), b->gxHandle);
    a->plot->addRadiationMarker(661.66, QStringLiteral("Cs-137"), 85.1);
    b->plot->addRadiationMarker(661.66, QStringLiteral("Cs-137"), 85.1);
    emit dialog->removeNUKLines();
    QVERIFY(b->plot->radiationMarkers().isEmpty());
    QCOMPARE(a->plot->radiationMarkers().size(), 1);

    for (QMdiSubWindow* s : area->subWindowList()) {
      if (auto* v = qobject_cast<TovrinSplitWidget*>(s->widget()); v && !v->isDocSaved())
        p.scripted.pushButton(QMessageBox::No);
      s->close();
    }
    QTRY_VERIFY(!a && !b);
    QVERIFY(!dialog->isVisible());
    // Unchecked; with no document left it is grey like every command on one.
    QVERIFY(!act->isChecked() && !act->isEnabled());
  }

  // The status bar follows the acquisition of the active view: the lights
  // change once per state (a refresh in the same state keeps the animation
  // running) and the figures come from the document of the simulated
  // digitiser.
  void statusBarDuringAnAcquisition() {
    ScopedPrompts p;
    MainWindow w(false);
    w.show();
    QVERIFY(simdevice::connect(w));
    TovrinSplitWidget* view = w.currentView();
    auto* lights = w.findChild<QLabel*>(QStringLiteral("acqLightsLabel"));
    auto* info = w.findChild<QLabel*>(QStringLiteral("acqInfoLabel"));
    QVERIFY(lights && info && lights->movie());
    QSignalSpy started(lights->movie(), &QMovie::started);

    action(w, "startAct")->trigger();
    QCOMPARE(lights->toolTip(), QStringLiteral("Acquiring..."));
    QVERIFY(lights->movie()->fileName().endsWith(QLatin1String("lights-red.gif")));
    w.updateStatusBar(true);
    w.updateStatusBar(true);
    QCOMPARE(started.count(), 1);
    double live = 0, real = 0;
    VARN_SIM_AdvanceTime(2.0);  // the digitiser's clock, which the refresh reads
    QTRY_VERIFY_WITH_TIMEOUT(gxSPCGetAcqTimes(view->gxHandle, &live, &real) == 0 && real > 0, 5000);
    w.updateStatusBar(true);
    QVERIFY2(info->text().contains(QStringLiteral("Elapsed LiveTime = %1; RealTime = %2; ")
                                         .arg(QLocale().toString(live, 'f', 1), QLocale().toString(real, 'f', 1))),
             qPrintable(info->text()));
    QVERIFY2(info->text().contains(QLatin1String("; ICR = ")), qPrintable(info->text()));
    // The plot's hint for the pointer takes the message's place only: the
    // acquisition's figures stay in sight, nothing is drawn over them, and
    // the message comes back when the pointer leaves.
    const QString message = w.statusText();
    QVERIFY(!view->plot->statusTip().isEmpty());
    QStatusTipEvent hint(view->plot->statusTip());
    QApplication::sendEvent(view->plot, &hint);
    QCOMPARE(w.statusText(), view->plot->statusTip());
    w.updateStatusBar(true);
    QVERIFY(info->isVisible() && lights->isVisible());
    QVERIFY(w.statusBar()->currentMessage().isEmpty());
    QStatusTipEvent gone{QString()};
    QApplication::sendEvent(view->plot, &gone);
    QTRY_COMPARE(w.statusText(), message);

    action(w, "pauseAct")->trigger();
    QCOMPARE(lights->toolTip(), QStringLiteral("Paused..."));
    QCOMPARE(started.count(), 2);
    action(w, "stopAct")->trigger();
    QCOMPARE(lights->toolTip(), QStringLiteral("Idle"));
    QVERIFY(!w.findChild<QProgressBar*>(QStringLiteral("acqProgressBar"))->isVisible());

    p.scripted.pushButton(QMessageBox::No);  // the acquisition is not kept
    w.disconnectDevice();
    if (w.currentView()) w.currentView()->parentWidget()->close();
    QTRY_VERIFY(!w.currentView());
    w.updateStatusBar(true);
    QVERIFY(!lights->isVisible());
    QVERIFY(info->text().isEmpty());
  }

  // The small handlers around the docks: the model dock follows its action
  // (and a close of the dock unchecks and renames it), drags without URLs
  // are refused, the document status shows saved or changed, and the device
  // dock's sample identifier reaches the document only when there is one.
  void docksAndSmallHandlers() {
    ScopedPrompts p;
    MainWindow w(false);
    w.show();
    auto* dock = w.findChild<ModelDockWidget*>();
    QAction* show = action(w, "showModelAct");
    dock->hide();  // its stored state shows it at start
    show->setChecked(true);
    QVERIFY(show->isChecked() && !dock->isVisible());
    show->setChecked(false);

    QMimeData text;
    text.setText(QStringLiteral("not a file"));
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject&>(w).event(&refused);
    QVERIFY(!refused.isAccepted());
    QMimeData urls;
    urls.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.spe"))});
    QDragEnterEvent accepted(QPoint(5, 5), Qt::CopyAction, &urls, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject&>(w).event(&accepted);
    QVERIFY(accepted.isAccepted());

    QCOMPARE(w.openFile(realSpectrum(QStringLiteral("docks"))), 0);
    TovrinSplitWidget* view = w.currentView();
    show->setChecked(true);
    QTRY_VERIFY(dock->isVisible());
    QCOMPARE(show->text(), QStringLiteral("Hide analysis model"));
    dock->close();
    QTRY_VERIFY(!show->isChecked());
    QCOMPARE(show->text(), QStringLiteral("Show analysis model"));

    auto* status = w.findChild<QLabel*>(QStringLiteral("documentStatusLabel"));
    w.setDocumentStatus(false);
    QCOMPARE(status->toolTip(), QStringLiteral("Current document status: Changed"));
    w.setDocumentStatus(true);
    QCOMPARE(status->toolTip(), QStringLiteral("Current document status: Saved"));

    auto* deviceDock = w.findChild<::DeviceControlDockWidget*>();
    QString sample;
    gxSAMGetSampleID(view->gxHandle, &sample);
    emit deviceDock->restoreSampleID(QString());
    QString after;
    gxSAMGetSampleID(view->gxHandle, &after);
    QCOMPARE(after, sample);
    emit deviceDock->restoreSampleID(QStringLiteral("S-0815"));
    gxSAMGetSampleID(view->gxHandle, &after);
    QCOMPARE(after, QStringLiteral("S-0815"));
  }

  void aDocumentWithoutRoisIsNotFitted() {
    ScopedPrompts p;
    MainWindow w(false);
    QCOMPARE(w.openFile(realSpectrum(QStringLiteral("noRois"))), 0);
    const QString status = w.statusText();
    w.fitPeaks();
    QVERIFY(!w.isFitRunning());
    QVERIFY(askedAbout(p.scripted, QStringLiteral("No peaks found to be fitted...")));
    QCOMPARE(w.statusText(), status);
  }

  // A signed-in user without a right reaches the command by no way: the
  // menu entry is greyed, its shortcut does nothing, and a trigger, a dock
  // signal, a drop or the hand-over that reaches the command is refused
  // there.
  void rightsAtTheEntryOfTheCommands() {
    VelotraSettings s;
    s.setValue(QStringLiteral("preferences/program/usersSupport"), true);
    ScopedPrompts p;
    MainWindow w(false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    userSession().signIn(userWith({UserAction::Rois}));
    const QString file = realSpectrum(QStringLiteral("rights"));

    // Drop: opening is open to everybody, as its menu entry is.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The application delivers a drop only to the target of a real drag;
    // the window's own event handler is what a real drop reaches.
    static_cast<QObject&>(w).event(&drop);
    TovrinSplitWidget* view = w.currentView();
    QVERIFY(view);
    addRois(view, 1);
    w.updateMenus();

    // Save needs right 4: greyed, the shortcut does nothing, the view's own
    // request and a direct trigger are refused at the command.
    QVERIFY(!action(w, "saveAct")->isEnabled());
    const QString written = toGxmlFileName(file);
    QFile::remove(written);
    p.scripted.clearAsked();
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(p.scripted.asked().isEmpty());
    emit view->saveDocumentRequested();
    action(w, "saveAct")->trigger();
    QVERIFY(!QFile::exists(written));
    QVERIFY(askedAbout(p.scripted, QStringLiteral("does not hold the right")));

    // Dock signals: the model dock's fit and the signal inspector's start.
    p.scripted.clearAsked();
    emit w.findChild<ModelDockWidget*>()->doFit();
    QVERIFY(!w.isFitRunning());
    emit w.findChild<::digitalOscilloscope*>()->startAcquisition();
    QVERIFY(!view->isAcquiring());
    QCOMPARE(p.scripted.asked().size(), 2);

    // The ROIs right he holds: deleting them works.
    action(w, "deleteAllRoisAct")->trigger();
    int n = -1;
    gxROIGetNoOfRois(view->gxHandle, &n);
    QCOMPARE(n, 0);

    // A report section without right 21, by a trigger of the greyed entry.
    p.scripted.clearAsked();
    const int before = view->lastReportCode();
    action(w, "reportFullAct")->trigger();
    QCOMPARE(view->lastReportCode(), before);
    QVERIFY(askedAbout(p.scripted, QStringLiteral("does not hold the right")));
    userSession().applyUsersSupport(false);
  }

  void recentFilesAndSessionEntries() {
    ScopedPrompts p;
    MainWindow w(false);
    for (int i = 0; i < 6; ++i) w.addToRecentFiles(QStringLiteral("/data/run%1.spe").arg(i));
    w.addToRecentFiles(QStringLiteral("/data/run3.spe"));
    VelotraSettings s;
    QCOMPARE(s.value(QStringLiteral("spectra/recentfiles")).toStringList(),
             (QStringList{"/data/run3.spe", "/data/run5.spe", "/data/run4.spe", "/data/run2.spe", "/data/run1.spe"}));
    QList<QAction*> recent;
    for (QAction* a : w.findChildren<QAction*>(QStringLiteral("recentFileAction")))
      if (a->isVisible()) recent << a;
    QCOMPARE(recent.size(), 5);
    QCOMPARE(recent.first()->text(), QStringLiteral("run3.spe"));
    QCOMPARE(recent.first()->data().toString(), QStringLiteral("/data/run3.spe"));

    // Three sessions, then the manager deletes two: their entries go.
    w.saveSession(QStringLiteral("a"));
    w.saveSession(QStringLiteral("b"));
    w.saveSession(QStringLiteral("c"));
    const auto shown = [&w]() {
      QStringList names;
      for (QAction* a : w.findChildren<QAction*>(QStringLiteral("sessionAction")))
        if (a->isVisible()) names << a->text();
      return names;
    };
    QCOMPARE(shown(), (QStringList{"a", "b", "c"}));
    // The current session's entry is bold; a restore moves the mark.
    const auto bold = [&w]() {
      QStringList names;
      for (QAction* a : w.findChildren<QAction*>(QStringLiteral("sessionAction")))
        if (a->isVisible() && a->font().bold()) names << a->text();
      return names;
    };
    w.restoreSession(QStringLiteral("c"));
    QCOMPARE(bold(), QStringList{"c"});
    w.restoreSession(QStringLiteral("a"));
    QCOMPARE(bold(), QStringList{"a"});
    QCOMPARE(s.value(QStringLiteral("spectra/sessions/currentSession")).toString(), QStringLiteral("a"));
    s.setValue(QStringLiteral("spectra/sessions/maxrecentsessions"), 1);
    s.setValue(QStringLiteral("spectra/sessions/names"), QStringList{"b"});
    w.updateSessionActions();
    QCOMPARE(shown(), QStringList{"b"});
  }

  // A restore closes the views not in the session, keeps those in it and
  // opens the missing ones; the last stored is active.
  void restoringASession() {
    ScopedPrompts p;
    MainWindow w(false);
    w.show();
    const QString f1 = realSpectrum(QStringLiteral("sess1")), f2 = realSpectrum(QStringLiteral("sess2")),
                  f3 = realSpectrum(QStringLiteral("sess3"));
    QCOMPARE(w.openFile(f1), 0);
    QCOMPARE(w.openFile(f2), 0);
    w.saveSession(QStringLiteral("work"));
    auto* area = qobject_cast<QMdiArea*>(w.centralWidget());
    QPointer<TovrinSplitWidget> kept = qobject_cast<TovrinSplitWidget*>(area->subWindowList().first()->widget());
    area->subWindowList(QMdiArea::CreationOrder).at(1)->close();
    QCOMPARE(w.openFile(f3), 0);
    QPointer<TovrinSplitWidget> other = w.currentView();
    w.restoreSession(QStringLiteral("work"));
    QTRY_VERIFY(!other);
    QVERIFY(kept);
    QStringList open;
    for (QMdiSubWindow* sw : area->subWindowList(QMdiArea::CreationOrder))
      if (auto* v = qobject_cast<TovrinSplitWidget*>(sw->widget())) open << v->getFileName();
    QCOMPARE(open, (QStringList{QFileInfo(f1).absoluteFilePath(), QFileInfo(f2).absoluteFilePath()}));
    QCOMPARE(w.currentView()->getFileName(), QFileInfo(f2).absoluteFilePath());
  }

  void deviceEntriesKeepTheirAddressWhole_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("kind");
    QTest::newRow("usb") << makeDevicePseudoPath("1-2.3", "SN0042", 2) << "1-2.3" << "SN0042" << 2;
    QTest::newRow("channel address") << makeDevicePseudoPath("channel://10.0.0.5/2", "77", 3)
                                     << "channel://10.0.0.5/2" << "77" << 3;
    QTest::newRow("lower-case usb is ethernet") << ":/a/5/usb/device/x" << "a" << "5" << 3;
    QTest::newRow("short form, fields as they stand") << ":/host/9/USB" << "host" << "9" << 2;
  }
  void deviceEntriesKeepTheirAddressWhole() {
    QFETCH(QString, entry);
    DevicePseudoPath d;
    QVERIFY(parseDevicePseudoPath(entry, &d));
    QTEST(d.address, "address");
    QTEST(d.serialNumber, "serial");
    QTEST(d.connectionKind, "kind");
  }
  void notDeviceEntries() {
    DevicePseudoPath d;
    for (const char* text : {"/data/a.spe", ":/", ":", ":/onlyaddress", ""})
      QVERIFY2(!parseDevicePseudoPath(QLatin1String(text), &d), text);
  }

  // Closing: three documents, the second refuses; the session lists all
  // three, the window stays with the second. The QA/QC "no more alerts"
  // choice is not reset by a close.
  void closingWithARefusingDocument() {
    ScopedPrompts p;
    VelotraSettings s;
    auto* w = new MainWindow(false);
    w->show();
    QStringList files;
    for (const char* n : {"close1", "close2", "close3"}) {
      files << realSpectrum(QLatin1String(n));
      QCOMPARE(w->openFile(files.last()), 0);
    }
    s.setValue(QStringLiteral("preferences/qualityassurance/avoidAlerts"), true);
    auto* area = qobject_cast<QMdiArea*>(w->centralWidget());
    // The second keeps itself open, as a view does whose user cancels.
    struct Refuse : QObject {
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Close) return false;
        e->ignore();
        return true;
      }
    } refuse;
    area->subWindowList(QMdiArea::CreationOrder).at(1)->installEventFilter(&refuse);
    QVERIFY(!w->close());
    QCOMPARE(area->subWindowList().size(), 1);
    const QStringList stored =
        s.value(QStringLiteral("spectra/sessions/fileNames")).toMap().value(w->sessionName()).toStringList();
    QCOMPARE(stored.size(), 3);
    for (const QString& f : files) QVERIFY(stored.contains(QFileInfo(f).absoluteFilePath()));
    QVERIFY(s.value(QStringLiteral("preferences/qualityassurance/avoidAlerts")).toBool());
    area->subWindowList().first()->removeEventFilter(&refuse);
    QVERIFY(w->close());
    QVERIFY(s.value(QStringLiteral("preferences/qualityassurance/avoidAlerts")).toBool());
    delete w;
    // The next start turns the alerts on again.
    MainWindow next(false);
    QVERIFY(!s.value(QStringLiteral("preferences/qualityassurance/avoidAlerts")).toBool());
  }

  void windowsMenuAndTiling() {
    ScopedPrompts p;
    MainWindow w(false);
    w.resize(1200, 900);
    w.show();
    auto* area = qobject_cast<QMdiArea*>(w.centralWidget());
    for (int i = 0; i < 10; ++i) QCOMPARE(w.openFile(realSpectrum(QStringLiteral("win%1").arg(i))), 0);
    w.updateWindowMenu();
    QMenu* menu = nullptr;
    for (QAction* a : w.menuBar()->actions())
      if (a->text() == QLatin1String("&Windows")) menu = a->menu();
    QVERIFY(menu);
    QStringList entries;
    for (QAction* a : menu->actions())
      if (a->isCheckable()) entries << a->text();
    QCOMPARE(entries.size(), 10);
    QCOMPARE(entries.first(), QStringLiteral("&1 win0.spe"));
    QCOMPARE(entries.last(), QStringLiteral("10 win9.spe"));

    // An entry activates its window; one whose view took another name since
    // changes nothing and shows unchecked.
    QList<QAction*> windowEntries;
    for (QAction* a : menu->actions())
      if (a->isCheckable()) windowEntries << a;
    windowEntries.first()->trigger();
    TovrinSplitWidget* first = w.currentView();
    QCOMPARE(first->getShortFileName(), QStringLiteral("win0.spe"));
    // The previous window's keys as the user reads them, and pressed as
    // the keyboard sends them (Shift+Tab comes as Backtab).
    QCOMPARE(action(w, "previousWindowAct")->shortcut().toString(QKeySequence::NativeText),
             QStringLiteral("Ctrl+Shift+Tab"));
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.currentView()->getShortFileName(), QStringLiteral("win9.spe"));
    windowEntries.first()->trigger();
    QVERIFY(windowEntries.first()->isChecked());
    TovrinSplitWidget* renamed =
        qobject_cast<TovrinSplitWidget*>(area->subWindowList(QMdiArea::CreationOrder).at(4)->widget());
    renamed->setFileName(renamed->getFileName() + QStringLiteral(".moved"));
    windowEntries.at(4)->trigger();
    QCOMPARE(w.currentView(), first);
    QVERIFY(!windowEntries.at(4)->isChecked());

    // Three windows tiled vertically share the width, left to right.
    while (area->subWindowList().size() > 3) area->subWindowList(QMdiArea::CreationOrder).last()->close();
    QCoreApplication::processEvents();
    action(w, "tileVerticalAct")->trigger();
    const QList<QMdiSubWindow*> three = area->subWindowList(QMdiArea::CreationOrder);
    const int width = area->width() / 3;
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(three.at(i)->width(), width);
      QCOMPARE(three.at(i)->x(), i * width);
    }
    // In tab mode the tile entries are greyed, the others not.
    area->setViewMode(QMdiArea::TabbedView);
    w.updateWindowMenu();
    QVERIFY(!action(w, "tileAct")->isEnabled() && !action(w, "cascadeAct")->isEnabled());
    QVERIFY(action(w, "closeAllWindowsAct")->isEnabled() && action(w, "nextWindowAct")->isEnabled());
  }

  // Opening a document leaves the windows as the user arranged them: the
  // first fills the area, the next come beside it at a readable size; once
  // the user chose a layout in the Windows menu, a new window joins it.
  void openingKeepsTheLayout() {
    ScopedPrompts p;
    MainWindow w(false);
    w.resize(1200, 900);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* area = qobject_cast<QMdiArea*>(w.centralWidget());
    const QRect room = area->viewport()->rect();
    QCOMPARE(w.openFile(realSpectrum(QStringLiteral("lay0"))), 0);
    QMdiSubWindow* first = area->subWindowList().first();
    QCOMPARE(first->geometry(), room);
    const QRect arranged(10, 20, room.width() / 2, room.height() / 2);
    first->setGeometry(arranged);
    for (int i = 1; i < 3; ++i) {
      QCOMPARE(w.openFile(realSpectrum(QStringLiteral("lay%1").arg(i))), 0);
      QCOMPARE(first->geometry(), arranged);
      QMdiSubWindow* added = area->subWindowList(QMdiArea::CreationOrder).last();
      QVERIFY2(room.contains(added->geometry()), qPrintable(rectText(added->geometry())));
      QCOMPARE(added->size(), arranged.size());
    }
    // Tiled by the user: three and then four windows share the area.
    action(w, "tileAct")->trigger();
    QCOMPARE(w.openFile(realSpectrum(QStringLiteral("lay3"))), 0);
    int covered = 0;
    for (QMdiSubWindow* sub : area->subWindowList()) {
      QVERIFY2(area->viewport()->rect().contains(sub->geometry()),
               qPrintable(rectText(sub->geometry()) + QLatin1Char(' ') +
                          rectText(area->viewport()->rect())));
      covered += sub->width() * sub->height();
    }
    QVERIFY2(covered >= room.width() * room.height() * 9 / 10,
             qPrintable(QString::number(covered)));
    // A maximised document: the next one opens maximised too.
    action(w, "cascadeAct")->trigger();
    area->activeSubWindow()->showMaximized();
    QCOMPARE(w.openFile(realSpectrum(QStringLiteral("lay4"))), 0);
    QVERIFY(area->activeSubWindow()->isMaximized());
  }

  // The window's state comes back at the first show only; showing again
  // after a minimise restores nothing.
  void windowStateAtTheFirstShowOnly() {
    ScopedPrompts p;
    VelotraSettings s;
    s.setValue(QStringLiteral("spectra/sessions/restoreLastSession"), true);
    s.setValue(QStringLiteral("spectra/sessions/currentSession"), QStringLiteral("work"));
    const QString file = QFileInfo(realSpectrum(QStringLiteral("session"))).absoluteFilePath();
    {
      MainWindow first(false);
      first.show();
      QCOMPARE(first.sessionName(), QStringLiteral("work"));
      QCOMPARE(first.openFile(file), 0);
      first.close();
    }
    MainWindow w(false);
    w.show();
    auto* area = qobject_cast<QMdiArea*>(w.centralWidget());
    QCOMPARE(area->subWindowList().size(), 1);
    area->subWindowList().first()->close();
    QCoreApplication::processEvents();
    w.hide();
    w.show();
    QCOMPARE(area->subWindowList().size(), 0);
  }

  void windowFittedToTheScreen_data() {
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("fitted");
    // 1300 wide at most; the height the smaller of 0.9 ah and 1300 ah / aw.
    QTest::newRow("wide screen") << QSize(1920, 1040) << QSize(1300, 704);
    QTest::newRow("small screen") << QSize(1280, 1024) << QSize(1152, 921);
    QTest::newRow("no screen") << QSize(0, 0) << QSize();
  }
  void windowFittedToTheScreen() {
    QFETCH(QSize, available);
    QTEST(MainWindow::fittedWindowSize(available), "fitted");
  }

  // A command's answer stands until the next command: the plot's hint for
  // its gestures, which the pointer brings as the menu closes over the
  // plot, waits until then, and a red failure goes with the next command.
  void answersLastUntilTheNextCommand() {
    ScopedPrompts p;
    MainWindow w(false);
    w.show();
    QCOMPARE(w.openFile(realSpectrum(QStringLiteral("answers"))), 0);
    TovrinSplitWidget* view = w.currentView();
    const auto kind = [&] {
      return w.findChild<QLabel*>(QStringLiteral("statusIconLabel"))->property("messageKind").toString();
    };
    const auto hint = [&](const QString& tip) {
      QStatusTipEvent e(tip);
      QApplication::sendEvent(view->plot, &e);
      QCoreApplication::processEvents();
    };
    w.setDocumentOpener({});  // no viewer: the help's answer is a failure
    action(w, "helpAct")->trigger();
    const QString failure = w.statusText();
    QVERIFY2(failure.contains(QStringLiteral("No PDF viewer showed the user's manual")), qPrintable(failure));
    QCOMPARE(kind(), QStringLiteral("failure"));
    hint(view->plot->statusTip());
    QCOMPARE(w.statusText(), failure);
    hint(QString());
    QCOMPARE(w.statusText(), failure);
    // The next command, one that answers nothing: the failure is gone, and
    // the hint has the room.
    action(w, "xGridAct")->trigger();
    QVERIFY2(w.statusText().trimmed().isEmpty(), qPrintable(w.statusText()));
    QCOMPARE(kind(), QString());
    hint(view->plot->statusTip());
    QCOMPARE(w.statusText(), view->plot->statusTip());
    hint(QString());
    // A command that answers replaces the one before.
    w.setDocumentOpener({QStringLiteral("/bin/true")});
    action(w, "helpAct")->trigger();
    QVERIFY2(w.statusText().startsWith(QStringLiteral("The user's manual is ")), qPrintable(w.statusText()));
    QCOMPARE(kind(), QStringLiteral("information"));
  }

  // The manual is laid out by the build beside the program and handed to
  // the opener, whose failure (no viewer: a failure exit, or no opener at
  // all) shows the program's warning; a viewer that starts shows nothing.
  void helpOpensTheManual_data() {
    QTest::addColumn<QString>(
        "script");  // the opener, a shell script; empty: a program that is not there
    QTest::addColumn<bool>("warned");
    // The arguments are written aside and moved in whole: the test reads the
    // file as soon as it exists.
    QTest::newRow("viewer started")
        << "echo \"$1\" > \"$0.part\"; mv \"$0.part\" \"$0.args\"" << false;
    QTest::newRow("no viewer")
        << "echo \"$1\" > \"$0.part\"; mv \"$0.part\" \"$0.args\"; exit 3" << true;
    QTest::newRow("no opener") << "" << true;
  }
  void helpOpensTheManual() {
    QFETCH(QString, script);
    QFETCH(bool, warned);
    QVERIFY2(QFileInfo::exists(MainWindow::usersManualPath()),
             "the build lays out the manual beside the program");
    QTemporaryDir tmp;
    const QString opener = tmp.filePath(QStringLiteral("opener"));
    ScopedPrompts p;
    MainWindow w(false);
    if (script.isEmpty()) {
      w.setDocumentOpener({tmp.filePath(QStringLiteral("missing-opener"))});
    } else {
      QFile f(opener);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(script.toUtf8());
      f.close();
      w.setDocumentOpener({QStringLiteral("/bin/sh"), opener});
    }
    action(w, "helpAct")->trigger();
    // Whatever the viewer does, the status bar says where the manual is.
    QVERIFY2(w.statusText().contains(QDir::toNativeSeparators(MainWindow::usersManualPath())),
             qPrintable(w.statusText()));
    const auto asked = [&] { return !p.scripted.asked().isEmpty(); };
    QTRY_VERIFY_WITH_TIMEOUT(asked() || QFileInfo::exists(opener + ".args"), 10000);
    if (!script.isEmpty()) {
      QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(opener + ".args"), 10000);
      QFile args(opener + ".args");
      QVERIFY(args.open(QIODevice::ReadOnly));
      QCOMPARE(QString::fromLocal8Bit(args.readAll()).trimmed(), MainWindow::usersManualPath());
    }
    if (warned) {
      QTRY_VERIFY_WITH_TIMEOUT(asked(), 10000);
      QVERIFY(p.scripted.asked()[0].text.startsWith(
          QStringLiteral("No program could be started to show the user's manual:\n")));
    } else {
      QTest::qWait(300);  // the opener has ended: nothing may come after
      QVERIFY(p.scripted.asked().isEmpty());
    }
  }

  // The signal inspector's dock is the real one: its title and its plot.
  void signalInspectorDockHoldsTheViewer() {
    ScopedPrompts p;
    MainWindow w(false);
    auto* dock = w.findChild<QDockWidget*>(QStringLiteral("digitalOscilloscope"));
    QVERIFY(dock);
    QCOMPARE(dock->windowTitle(), QStringLiteral("MCA Signal inspector"));
    QVERIFY(dock->findChild<QWidget*>(QStringLiteral("widget_Plot")));
    QVERIFY(!dock->findChild<QLabel*>(QStringLiteral("notAvailableText")));
  }

  // In French the plot layers' entries read as the catalogue has them, the
  // apostrophes of "d'intérêt" included.
  void frenchPlotLayerTexts() {
    QTranslator french;
    QVERIFY(french.load(QStringLiteral("TOVRIN_fr.qm"),
                        QCoreApplication::applicationDirPath() + "/translations"));
    QCoreApplication::installTranslator(&french);
    ScopedPrompts p;
    MainWindow w(false);
    QCoreApplication::removeTranslator(&french);
    QCOMPARE(action(w, "plotManualRoisAct")->text(),
             QString::fromUtf8("Régions d'intérêt manuelles"));
    QCOMPARE(action(w, "plotAutoRoisAct")->text(),
             QString::fromUtf8("Régions d'intérêt automatiques"));
    QCOMPARE(action(w, "plotManualRoisAct")->toolTip(),
             QString::fromUtf8("Afficher ou masquer les régions d'intérêt ajoutées à la main"));
  }

  // Pictures for scripts/screens (Xvfb at 1600x900): two documents tiled,
  // the status bar of an acquiring view, and the Spectrum menu open; then
  // the model dock and both result docks on a searched and fitted document.
  void pictures() {
    if (qEnvironmentVariableIsEmpty("VELOTRA_SCREENS")) QSKIP("set VELOTRA_SCREENS to save pictures");
    const QString folder = qEnvironmentVariable("VELOTRA_SCREENS");
    QVERIFY(QDir().mkpath(folder));
    ScopedPrompts p;
    {
      MainWindow w(false);
      QVERIFY(shownForPicture(w));
      QCOMPARE(w.openFile(realSpectrum(QStringLiteral("pictureA"))), 0);
      QCOMPARE(w.openFile(realSpectrum(QStringLiteral("pictureB"))), 0);
      QVERIFY(simdevice::connect(w));
      action(w, "startAct")->trigger();
      QTest::qWait(300);
      action(w, "tileAct")->trigger();
      QCoreApplication::processEvents();
      QVERIFY(w.grab().save(folder + QStringLiteral("/main_window_two_documents.png")));
      QMenu* spectrum = nullptr;
      for (QAction* a : w.menuBar()->actions())
        if (a->text() == QLatin1String("&Spectrum")) spectrum = a->menu();
      QVERIFY(spectrum);
      spectrum->popup(w.mapToGlobal(w.menuBar()->actionGeometry(spectrum->menuAction()).bottomLeft()));
      QTest::qWait(300);
      QScreen* screen = QGuiApplication::primaryScreen();
      QVERIFY(screen->grabWindow(0).save(folder + QStringLiteral("/main_window_spectrum_menu.png")));
      spectrum->hide();
      action(w, "stopAct")->trigger();
    }
    {
      // A table another program wrote: a header line it does not know, the
      // counts' uncertainties and counts that are not whole. Its notes stand
      // above the plot.
      MainWindow w(false);
      QVERIFY(shownForPicture(w));
      void* doc = nullptr;
      gxAddHarlin(&doc);
      QCOMPARE(gxSPCImportSPE(doc, realSpectrum(QStringLiteral("pictureNotice"))), 0);
      std::vector<uint32_t> counts;
      gxSPCGetSpectrum(doc, &counts);
      gxDelHarlin(&doc);
      QByteArray csv = "Operator: AB\nChannel,Energy,Counts,Error\n";
      for (size_t ch = 0; ch < counts.size(); ++ch)
        csv += QByteArray::number(static_cast<qulonglong>(ch)) + ',' +
               QByteArray::number(20.0 + 0.75 * ch, 'f', 2) + ',' + QByteArray::number(counts[ch]) +
               (ch % 97 == 0 ? ".4" : "") + ',' +
               QByteArray::number(std::sqrt(counts[ch] + 1.0), 'f', 2) + '\n';
      const QString table = velotra_test::privateHome() + QStringLiteral("/sample_table.csv");
      QFile f(table);
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(csv) == csv.size());
      f.close();
      QCOMPARE(w.openFile(table), 0);
      QVERIFY(w.currentView()->findChild<QWidget*>(QStringLiteral("importNotice"))->isVisible());
      QCoreApplication::processEvents();
      // The whole screen of 1600x900, as the user sees it.
      QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
          folder + QStringLiteral("/main_window_import_notice.png")));
    }
    MainWindow w(false);
    QVERIFY(shownForPicture(w));
    QCOMPARE(w.openFile(realSpectrum(QStringLiteral("pictureDocks"))), 0);
    w.findPeaks();
    w.fitPeaks();
    QTRY_VERIFY_WITH_TIMEOUT(!w.isFitRunning(), 60000);
    action(w, "showModelAct")->setChecked(true);
    action(w, "peakDataAct")->trigger();
    action(w, "roiDataAct")->trigger();
    QTest::qWait(300);
    auto* peaks = w.findChild<frmPeakDataDockWidget*>();
    QVERIFY(peaks && peaks->isVisible() && peaks->table()->model()->rowCount() > 0);
    QVERIFY(w.grab().save(folder + QStringLiteral("/main_window_docks.png")));
  }

 private:
  static bool shownForPicture(MainWindow& w) {
    w.setGeometry(0, 0, 1600, 900);
    w.show();
    return QTest::qWaitForWindowExposed(&w);
  }

  UrlCatcher catcher;
};

QTEST_MAIN(MainWindowActionsTest)
#include "test_main_window_actions.moc"
