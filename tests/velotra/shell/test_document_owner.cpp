// One owner of a document's state, seen from the window. While the worker
// holds a document, every command and gesture that would write it is
// refused (its GXML bytes stay as they were) and the refusal is recorded;
// the same table runs against a real fit on the worker (scripts/tsan runs
// it under ThreadSanitizer). Each change reaches each subscriber once, and
// a closed document reaches nobody.
#include <QAbstractButton>
#include <QAction>
#include <QDropEvent>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QtTest>
#include <atomic>
#include <functional>

#include "BatchItems.h"
#include "EnergyCalibrationDialog.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "RoiFitting.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "VelotraSettings.h"
#include "VelotraTestData.h"
#include "gx.h"
#include "support_device.h"
#include "support_process.h"

using velotra::DocumentChange;
using velotra::DocumentChanges;
using velotra::DocumentState;

namespace {

// The old copy is removed first because QFile::copy does not overwrite an existing file. The
// result of the copy is not looked at here; callers learn of a failed copy when openFile does not
// return 0. Each document under test gets its own name, so that two open views never share a file.
QString copyOfDemo(const QString& name) {
  const QString target =
      velotra_test::privateHome() + QLatin1Char('/') + name + QStringLiteral(".spe");
  QFile::remove(target);
  QFile::copy(proc::demoSpectrum(), target);
  return target;
}

// qFatal ends the whole run when the name is unknown, so callers can chain trigger() without a
// null check.
QAction* action(MainWindow& w, const char* name) {
  auto* a = w.findChild<QAction*>(QLatin1String(name));
  if (!a) qFatal("no action %s", name);
  return a;
}

// The document as its file says it: every section, written through gx,
// without the date of the writing itself (the file's first DATETIME).
QByteArray gxmlBytes(void* doc, const QString& path) {
  // The mask has all 32 bits set. A write or read that fails yields a short marker text instead of
  // a document, which cannot equal a real one in a comparison.
  if (gxWriteGXML(doc, path, 0xFFFFFFFFu) != 0) return QByteArrayLiteral("not written");
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QByteArrayLiteral("not read");
  QList<QByteArray> lines = f.readAll().split('\n');
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i].trimmed().startsWith("<DATETIME>")) {
      // The loop stops at the first match, so later DATETIME lines still take part in the
      // comparison, and the list is not walked any further after its indexes have shifted.
      lines.removeAt(i);
      break;
    }
  return lines.join('\n');
}

// Pixel of an x value of the plot's axis, a third down its data area.
QPoint plotPixel(SpectrumPlotWidget* p, double x) {
  CGrapher* g = p->grapher();
  int left = 0, top = 0, width = 0, height = 0;
  g->dataArea(left, top, width, height, 0);
  return QPoint(g->DC2WCx(x, 0), top + height / 3);
}

// Both pixels are worked out before the press, so a redraw during the gesture cannot shift its
// end. The move is built by hand because QTest::mouseMove takes no keyboard modifiers, and the
// plot has to see the left button and the modifiers held throughout.
void drag(SpectrumPlotWidget* p, double from, double to, Qt::KeyboardModifiers mods) {
  const QPoint a = plotPixel(p, from), b = plotPixel(p, to);
  QTest::mousePress(p, Qt::LeftButton, mods, a);
  QMouseEvent move(QEvent::MouseMove, QPointF(b), QPointF(p->mapToGlobal(b)), Qt::NoButton,
                   Qt::LeftButton, mods);
  QCoreApplication::sendEvent(p, &move);
  QTest::mouseRelease(p, Qt::LeftButton, mods, b);
}

// A ROI of the document and a peak inside it, in channels.
struct Target {
  double roiFirst = 0, roiLast = 0, peak = 0;
};
// Looks at the ROI with index 0 and asks for up to 8 of its peaks, taking the first. Any gx call
// that fails leaves the fields after it at 0, so a peak of 0 means there is no usable target; the
// caller checks for that before it aims at anything.
Target firstRoi(void* doc) {
  Target t;
  void* roi = nullptr;
  int first = 0, last = 0;
  if (gxROIGetHandlerFromIndex(doc, 0, &roi) == 0 && gxROIGetLimits(doc, roi, &first, &last) == 0) {
    t.roiFirst = first;
    t.roiLast = last;
    stDataHolder peaks[8];
    int n = 0;
    if (gxROIGetPeaksN(doc, roi, peaks, 8, &n) == 0 && n > 0) t.peak = peaks[0].value;
  }
  return t;
}

// What a row of the table must do to the refusal count. Refused: it goes up. Unchanged: it stays
// the same. Disabled: the count is not looked at, and the row itself checks that its widget is
// switched off. Apart from this, the bytes are compared after each row in the run where the worker
// waits.
enum class Held { Refused, Disabled, Unchanged };

// One writing attempt. The name is printed when a check after it fails, and act runs on the GUI
// thread while the worker has the document.
struct Row {
  const char* name;
  Held expected;
  std::function<void()> act;
};

}  // namespace

class DocumentOwnerTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test calls this before each test function and again for each data row. Emptying the
  // settings keeps one run's stored state, such as the session saved below, from reaching the
  // next. allKeys() returns a list of its own, so removing keys while walking it does no harm.
  void init() {
    VelotraSettings s;
    for (const QString& k : s.allKeys()) s.remove(k);
    userSession().applyUsersSupport(false);
  }

  void everyWriterIsRefusedWhileTheWorkerHoldsTheDocument_data();
  void everyWriterIsRefusedWhileTheWorkerHoldsTheDocument();
  void eachChangeReachesEachSubscriberOnce();
};

// Qt Test pairs this slot with the test through the _data suffix and runs the test once per row
// added here.
void DocumentOwnerTest::everyWriterIsRefusedWhileTheWorkerHoldsTheDocument_data() {
  QTest::addColumn<bool>("realFit");
  // The worker holds the document and waits: its bytes can be compared.
  QTest::newRow("held") << false;
  // The worker fits the document over and over meanwhile: nothing of the
  // GUI thread may read or write it (ThreadSanitizer, AddressSanitizer).
  QTest::newRow("fitting") << true;
}

// Prepares everything on an idle document, starts a fit whose task it controls through the release
// flag, then runs the table of commands one by one with checks after each. Setting the flag lets
// the fit end, and the last part checks that the document and its widgets are given back.
void DocumentOwnerTest::everyWriterIsRefusedWhileTheWorkerHoldsTheDocument() {
  QFETCH(bool, realFit);
  ScopedPrompts p;
  QTemporaryDir dir;
  MainWindow w(false);
  w.resize(1600, 900);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  const QString file = copyOfDemo(QStringLiteral("owner"));
  QCOMPARE(w.openFile(file), 0);
  TovrinSplitWidget* view = w.currentView();
  QVERIFY(view);
  // Peaks are searched while the document is idle, so that the fit has ROIs to work on and
  // firstRoi has a peak to find; the same command is refused later on.
  w.findPeaks();
  void* doc = view->gxHandle;
  int rois = 0;
  QVERIFY(gxROIGetNoOfRois(doc, &rois) == 0 && rois > 1);
  Target t = firstRoi(doc);
  QVERIFY(t.peak > 0);

  // The partial files the loading commands are given, and a session.
  const QString roiFile = dir.filePath("r.groi"), calFile = dir.filePath("c.gcal"),
                modelFile = dir.filePath("m.gmod"), templateFile = dir.filePath("t.gxml");
  // These are written now because saving belongs to what the busy document may refuse. With real
  // files at hand, a refused load is due to the document's state and not to a missing file.
  view->saveRoiFile(roiFile);
  view->saveCalibrationFile(calFile, true, false, false);
  view->saveModelFile(modelFile);
  view->saveFullTemplate(templateFile);
  w.saveSession(QStringLiteral("owner"));
  // The docks and the calibration dialog are open on the document.
  action(w, "peakDataAct")->trigger();
  action(w, "roiDataAct")->trigger();
  action(w, "showModelAct")->trigger();
  action(w, "energyCalibrationAct")->trigger();
  // The dialog and docks are looked up after their actions ran, and the pointers are kept for the
  // table and for the checks at the end.
  auto* calibration = w.findChild<EnergyCalibrationDialog*>();
  QVERIFY(calibration);
  auto* modelDock = w.findChild<ModelDockWidget*>();
  auto* peakDock = w.findChild<frmPeakDataDockWidget*>();
  QVERIFY(modelDock && peakDock);
  // The docks float beside the window, so that the plot keeps its room.
  for (QDockWidget* d : w.findChildren<QDockWidget*>()) d->setFloating(true);
  // The view's parent is its MDI subwindow. The events have to run before the plot's height is
  // read, since the new layout only arrives with them; every gesture below depends on a plot with
  // room for its pixels.
  view->parentWidget()->showMaximized();
  QCoreApplication::processEvents();
  SpectrumPlotWidget* plot = view->plot;
  QVERIFY(plot->height() > 200);
  // On the plot's axis, read while the document is still the GUI thread's.
  for (double* x : {&t.roiFirst, &t.roiLast, &t.peak})
    if (plot->xAxisUnit() == 1) *x = plot->energyDCFromChn(doc, *x);
  // A start for the ROI drag that lies clear of the first ROI, in the axis units just converted
  // to. With limits 100 and 110 it is 110 + 3 * 10 = 140, and the drag runs from 140 to 150, as
  // wide as the ROI itself.
  const double beyond = t.roiLast + 3 * (t.roiLast - t.roiFirst);

  // Written on the GUI thread and read on the worker, with rounds going the other way, hence
  // atomic: plain variables would be data races of the test's own.
  std::atomic<bool> release{false};
  std::atomic<int> rounds{0};
  // Replaces the work of the fit started below. The lambda runs on the worker and captures the
  // flags by reference.
  w.setFitTask([&](void* d) {
    if (!realFit) {
      while (!release) QThread::msleep(2);
      // The waiting worker leaves the document alone until release, then does one ordinary fit, so
      // the checks at the end see a fit that really ran.
      return fitAllRoisOf(d, nullptr);
    }
    bool ok = true;
    // The do loop fits at least once even if release is already set when the worker gets going,
    // which is why rounds can be required to be above 0 at the end. The result returned is that of
    // the last round.
    do {
      ok = fitAllRoisOf(d, nullptr);
      ++rounds;
    } while (!release);
    return ok;
  });
  // Taken before fitPeaks, while the GUI thread still owns the document. The run with a real fit
  // leaves it empty because it compares no bytes.
  const QByteArray before = realFit ? QByteArray() : gxmlBytes(doc, dir.filePath("before.gxml"));
  // However the table ends, the worker is let go.
  struct Release {
    // QVERIFY and QCOMPARE return from the function when they fail, which would skip the
    // assignment near the end and leave the worker looping. The destructor sets the flag on those
    // paths too.
    std::atomic<bool>& flag;
    ~Release() { flag = true; }
  } letGo{release};
  w.fitPeaks();
  // fitPeaks must come back with the fit under way. If it waited for the result, the table would
  // run against an idle document and prove nothing.
  QVERIFY(view->isFitRunning());
  QCOMPARE(view->documentState()->busy(), DocumentState::Busy::Fitting);

  // The rows run in this order on one and the same document. The lambdas use the locals by
  // reference and are not called until the loop below.
  const Row rows[] = {
      // The plot's gestures and menu entries.
      {"Insert key", Held::Refused,
       [&] {
         // Puts the cursor on a known peak, so that the key has a definite place to act on.
         plot->moveCursorTo(t.peak);
         QTest::keyClick(plot, Qt::Key_Insert);
       }},
      {"Shift+Insert key", Held::Refused,
       [&] { QTest::keyClick(plot, Qt::Key_Insert, Qt::ShiftModifier); }},
      {"Delete key", Held::Refused,
       [&] {
         plot->moveCursorTo(t.peak);
         QTest::keyClick(plot, Qt::Key_Delete);
       }},
      {"ROI drag", Held::Refused,
       [&] { drag(plot, beyond, beyond + (t.roiLast - t.roiFirst), Qt::ShiftModifier); }},
      {"Shift+right click on a ROI", Held::Refused,
       [&] {
         // A press without a release: the refusal is expected from the press itself. The peak lies
         // inside the first ROI, so the click lands on it.
         QTest::mousePress(plot, Qt::RightButton, Qt::ShiftModifier, plotPixel(plot, t.peak));
       }},
      {"menu: delete ROI", Held::Refused, [&] { plot->removeROI(0); }},
      {"menu: delete all ROIs", Held::Refused, [&] { plot->removeAllROIs(); }},
      {"menu: ROI limits", Held::Refused, [&] { plot->updateROILimits(0); }},
      {"menu: working region start", Held::Refused, [&] { plot->setWROIStart(); }},
      {"menu: working region end", Held::Refused, [&] { plot->setWROIEnd(); }},
      // Gestures that only look: nothing read of the document meanwhile.
      {"cursor keys, zoom keys and scales", Held::Unchanged,
       [&] {
         QTest::keyClick(plot, Qt::Key_Right);
         QTest::keyClick(plot, Qt::Key_Plus);
         plot->setYScale(0);
         plot->setXAxisUnit(1);
         // The axis ends at unit 0 whichever unit it began with, while the positions in t were
         // read in the starting unit. The rows that aim at the plot by those positions therefore
         // stand above this one, and the later rows use none.
         plot->setXAxisUnit(0);
         QTest::mouseMove(plot, plotPixel(plot, t.peak));
         QTest::mouseDClick(plot, Qt::LeftButton, Qt::NoModifier, plotPixel(plot, t.peak));
         plot->updateWhatToPlot(false, SpectrumPlotWidget::wpNidLabels);
         plot->updateWhatToPlot(true, SpectrumPlotWidget::wpNidLabels);
       }},
      // The window's commands, as menus, shortcuts and the model dock reach them.
      {"find peaks", Held::Refused, [&] { w.findPeaks(); }},
      {"clear found peaks", Held::Refused, [&] { w.clearMarkedRois(); }},
      {"clear fit", Held::Refused, [&] { w.clearFit(); }},
      {"identification", Held::Refused, [&] { w.identifyNuclides(); }},
      {"clear identification", Held::Refused, [&] { w.clearNuclideIdentification(); }},
      {"quantification", Held::Refused, [&] { w.quantifyActivities(); }},
      {"full analysis", Held::Refused, [&] { w.fullAnalysis(); }},
      {"a second fit (dropped)", Held::Unchanged, [&] { w.fitPeaks(); }},
      {"energy coefficients", Held::Refused, [&] { w.editEnergyCoefficients(true); }},
      {"FWHM coefficients", Held::Refused, [&] { w.editFwhmCoefficients(true); }},
      {"energy calibration to the views", Held::Refused,
       [&] {
         w.applyEnergyCalibrationToViews({0, 0}, {0.5, 0}, {0, 0}, true, true);
       }},
      {"FWHM calibration to the views", Held::Refused,
       [&] {
         w.applyFwhmCalibrationToViews({1, 0}, {0, 0}, {0, 0}, {1, 0}, {0, 0}, {0, 0}, true);
       }},
      {"load ROIs", Held::Refused, [&] { w.loadRois(); }},
      {"ROI file", Held::Refused, [&] { w.applyRoiFile(roiFile, true); }},
      {"calibration file", Held::Refused,
       [&] { w.applyCalibrationFile(calFile, true, false, false, true); }},
      {"model file", Held::Refused, [&] { w.applyModelFile(modelFile, true, true, false, true); }},
      {"full template", Held::Refused, [&] { w.importFullTemplate(); }},
      {"default template", Held::Refused, [&] { w.applyDefaultTemplate(); }},
      {"sample record", Held::Refused, [&] { w.editSample(); }},
      {"set-up record", Held::Refused, [&] { w.editExperimentalSetup(); }},
      {"detector record", Held::Refused, [&] { w.editDetector(); }},
      {"measurement record", Held::Refused, [&] { w.editMeasurement(); }},
      {"nuclide library", Held::Refused, [&] { w.editNuclideLibrary(); }},
      {"procedure editor", Held::Refused, [&] { w.editProcedure(false); }},
      {"procedure run", Held::Refused,
       [&] { w.runProcedureFile(proc::demoProcedure(), false, QString()); }},
      {"acquisition start", Held::Refused, [&] { w.startAcquisition(); }},
      {"save", Held::Refused, [&] { w.save(); }},
      {"save as", Held::Refused, [&] { w.saveAs(); }},
      {"report export", Held::Refused, [&] { w.exportReport(); }},
      // The docks and the calibration dialog are held off.
      {"model dock", Held::Disabled, [&] { QVERIFY(!modelDock->widget()->isEnabled()); }},
      {"peak dock delete", Held::Disabled,
       [&] {
         // Inside a lambda QVERIFY leaves just the lambda. A failure is recorded and the key is
         // not sent, but the table goes on with the next row.
         QVERIFY(!peakDock->widget()->isEnabled());
         QTest::keyClick(peakDock, Qt::Key_Delete);
       }},
      {"calibration dialog", Held::Refused,
       [&] {
         // The disabled table keeps the user out, yet applyEnergy can still be called from code.
         // Calling it directly shows that the document refuses by itself, without relying on the
         // widget's state.
         QVERIFY(!calibration->table()->isEnabled());
         calibration->applyEnergy();
       }},
      // Whatever opens files opens them beside it: the document stays.
      {"drop of its own file", Held::Unchanged,
       [&] {
         QMimeData data;
         data.setUrls({QUrl::fromLocalFile(file)});
         QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
         // sendEvent delivers the drop before it returns, so the mime data on the stack lives long
         // enough.
         QCoreApplication::sendEvent(&w, &drop);
       }},
      {"session", Held::Unchanged, [&] { w.restoreSession(QStringLiteral("owner")); }},
      // One fit at a time: a batch item would fit beside the worker.
      {"batch item", Held::Refused,
       [&] {
         stBatchSettings settings;
         stBatchOutcome outcome;
         w.runBatchFile(file, settings, &outcome);
       }},
  };

  // Created after the fit has started, so it counts the refusals of the table alone.
  QSignalSpy refused(view->documentState(), &DocumentState::refused);
  for (const Row& row : rows) {
    const int refusedBefore = refused.count();
    row.act();
    // Lets work that a command posted for later happen now, so that its effect is charged to this
    // row and not to the next.
    QCoreApplication::processEvents();
    // Both conditions must hold for the next row to mean anything: the worker still has the
    // document, and the window's commands still go to this view.
    QVERIFY2(view->isFitRunning(), row.name);
    QCOMPARE(w.currentView(), view);
    if (row.expected == Held::Refused)
      QVERIFY2(refused.count() > refusedBefore, row.name);
    else if (row.expected == Held::Unchanged)
      QVERIFY2(refused.count() == refusedBefore, row.name);
    // Reading the document here is possible because the worker is asleep in its waiting loop.
    // During a real fit the same read would itself be a race with the worker.
    if (!realFit) QVERIFY2(gxmlBytes(doc, dir.filePath("after.gxml")) == before, row.name);
  }
  // Each refusal told the user the document's state.
  for (const auto& asked : p.scripted.asked())
    if (asked.text.contains(QLatin1String("fitted")))
      QCOMPARE(asked.text, DocumentState::refusalText(DocumentState::Busy::Fitting));

  release = true;
  // The macro keeps the event loop turning while it waits, so the end of the fit can be handled on
  // the GUI thread. The limit is 60 seconds because a round of the real fit may still have to
  // finish.
  QTRY_VERIFY_WITH_TIMEOUT(!w.isFitRunning(), 60000);
  QCOMPARE(view->documentState()->busy(), DocumentState::Busy::Idle);
  QVERIFY(!plot->isFitRunning());
  QVERIFY(modelDock->widget()->isEnabled() && peakDock->widget()->isEnabled() &&
          calibration->table()->isEnabled());
  QCOMPARE(view->lastReportCode(), 21);
  if (realFit) QVERIFY(rounds > 0);
}

// Opens two documents and puts signal spies on the state of each, on the relay of the active
// document and on each follower. It then makes one change at a time and compares the counts with
// what each subscriber says it shows. The end closes both views and checks that no one keeps their
// handles.
void DocumentOwnerTest::eachChangeReachesEachSubscriberOnce() {
  ScopedPrompts p;
  QTemporaryDir dir;
  MainWindow w(false);
  w.resize(1600, 900);
  w.show();
  QVERIFY(QTest::qWaitForWindowExposed(&w));
  QCOMPARE(w.openFile(copyOfDemo(QStringLiteral("noticeA"))), 0);
  // A QPointer turns null when its view is deleted, which is what the closing part at the end
  // waits for.
  QPointer<TovrinSplitWidget> a = w.currentView();
  QCOMPARE(w.openFile(copyOfDemo(QStringLiteral("noticeB"))), 0);
  QPointer<TovrinSplitWidget> b = w.currentView();
  auto* area = qobject_cast<QMdiArea*>(w.centralWidget());
  // Makes the view's subwindow the active one and checks that the window and its active document
  // both followed. A failed check leaves just this lambda.
  const auto activate = [&](TovrinSplitWidget* v) {
    for (QMdiSubWindow* s : area->subWindowList())
      if (s->widget() == v) area->setActiveSubWindow(s);
    QCOMPARE(w.currentView(), v);
    QCOMPARE(w.activeDocument()->current(), v->documentState());
  };
  action(w, "peakDataAct")->trigger();
  action(w, "roiDataAct")->trigger();
  action(w, "showModelAct")->trigger();
  action(w, "energyCalibrationAct")->trigger();
  auto* modelDock = w.findChild<ModelDockWidget*>();
  auto* peakDock = w.findChild<frmPeakDataDockWidget*>();
  auto* roiDock = w.findChild<frmRoiDataDockWidget*>();
  auto* calibration = w.findChild<EnergyCalibrationDialog*>();
  QVERIFY(modelDock && peakDock && roiDock && calibration);
  // Back and forth: every subscriber stays connected once.
  activate(a);
  activate(b);
  activate(a);
  // The dialog is bound to the first document explicitly, by handle and by state, since the loop
  // below expects it to hear that document's calibration changes.
  calibration->setDocument(a->gxHandle, a->getFileName(), 2);
  calibration->setDocumentState(a->documentState());

  // The mask in shows lists the kinds of change the subscriber displays. It is expected to hear a
  // notice when the two share at least one bit, and nothing otherwise.
  struct Subscriber {
    const char* name;
    velotra::DocumentFollower* follower;
    DocumentChanges shows;
  };
  const Subscriber subscribers[] = {
      {"peak dock", peakDock->follower(),
       DocumentChange::RoisPeaks | DocumentChange::Analysis | DocumentChange::Calibrations |
           DocumentChange::Spectrum | DocumentChange::Saved},
      {"ROI dock", roiDock->follower(),
       DocumentChange::RoisPeaks | DocumentChange::Calibrations | DocumentChange::Spectrum |
           DocumentChange::Device | DocumentChange::Saved},
      {"model dock", modelDock->follower(),
       DocumentChange::Records | DocumentChange::Analysis | DocumentChange::Calibrations |
           DocumentChange::Library | DocumentChange::Device | DocumentChange::Saved},
  };

  // One command of each kind of change, on the active document.
  struct Change {
    // One command and the kind its notice must contain at least; the notice may carry further
    // kinds as well.
    const char* name;
    DocumentChanges kind;
    std::function<void()> make;
  };
  const QString saved = dir.filePath("a.gxml");
  const Change changes[] = {
      {"ROIs and peaks", DocumentChange::RoisPeaks, [&] { w.findPeaks(); }},
      {"analysis", DocumentChange::Analysis, [&] { w.clearNuclideIdentification(); }},
      {"calibrations", DocumentChange::Calibrations,
       [&] { a->applyEnergyCalibration(0.1, 0, 0.5, 0, 0, 0, true); }},
      {"records", DocumentChange::Records, [&] { a->setSampleId(QStringLiteral("S-1")); }},
      {"library", DocumentChange::Library, [&] { w.editNuclideLibrary(); }},
      {"busy", DocumentChange::Busy,
       [&] {
         // The task returns at once without touching the document, because the notices of taking
         // and giving back are what counts here. waitForFinished blocks without running events,
         // and the document stays taken until finishFitAllRois is called in the loop.
         QFutureWatcher<bool> watcher;
         watcher.setFuture(a->startFitAllRois([](void*) { return true; }));
         watcher.waitForFinished();
       }},
      {"saved", DocumentChange::Saved, [&] { a->saveFile(saved); }},
  };
  for (const Change& c : changes) {
    // New spies for each change, so all counts start from zero and none carries over from the
    // command before.
    QSignalSpy own(a->documentState(), &DocumentState::changed);
    QSignalSpy relayed(w.activeDocument(), &velotra::ActiveDocument::changed);
    QSignalSpy other(b->documentState(), &DocumentState::changed);
    QSignalSpy calibrationHeard(calibration->findChild<velotra::DocumentFollower*>(),
                                &velotra::DocumentFollower::noticed);
    // QSignalSpy is a QObject and can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QSignalSpy>> heard;
    for (const Subscriber& s : subscribers)
      heard.push_back(
          std::make_unique<QSignalSpy>(s.follower, &velotra::DocumentFollower::noticed));
    c.make();
    if (c.kind == DocumentChanges(DocumentChange::Busy)) {
      // Taken and given back: two notices of the busy state.
      QVERIFY(a->finishFitAllRois());
      // The third notice comes on top of the two busy ones; its presence is required but its kind
      // is not checked. The continue then skips the checks below, which expect exactly one notice
      // per command.
      QCOMPARE(own.count(), 3);
      QCOMPARE(own[0][0].value<DocumentChanges>(), DocumentChanges(DocumentChange::Busy));
      QCOMPARE(own[1][0].value<DocumentChanges>(), DocumentChanges(DocumentChange::Busy));
      continue;
    }
    // A command that alters several things must still send one notice with all the kinds joined in
    // it, or the subscribers would refresh more than once.
    QCOMPARE(own.count(), 1);
    const DocumentChanges what = own[0][0].value<DocumentChanges>();
    QVERIFY2(what & c.kind, c.name);
    QCOMPARE(relayed.count(), 1);
    QCOMPARE(other.count(), 0);
    for (size_t i = 0; i < heard.size(); ++i) {
      // If the notice carries Records alone, the model dock must hear it once and the peak and ROI
      // docks not at all. If it carries RoisPeaks and Analysis together, the peak dock matches on
      // both bits and still must hear it once. A connection made twice by switching views would
      // give 2 here.
      const bool shows = bool(subscribers[i].shows & what);
      QVERIFY2(heard[i]->count() == (shows ? 1 : 0),
               qPrintable(QString::fromLatin1("%1 of %2")
                              .arg(QLatin1String(subscribers[i].name), QLatin1String(c.name))));
    }
    QCOMPARE(calibrationHeard.count(), (what & DocumentChange::Calibrations) ? 1 : 0);
  }

  // A change of the document not shown reaches no dock.
  {
    std::vector<std::unique_ptr<QSignalSpy>> heard;
    for (const Subscriber& s : subscribers)
      heard.push_back(
          std::make_unique<QSignalSpy>(s.follower, &velotra::DocumentFollower::noticed));
    // The sample id is a change of the records, which the model dock shows. It would hear this one
    // if it were still connected to the second document after the switching above.
    b->setSampleId(QStringLiteral("S-2"));
    for (const auto& h : heard) QCOMPARE(h->count(), 0);
  }

  // A closed view's document reaches nobody: the docks let go of it.
  QSignalSpy closing(a->documentState(), &DocumentState::closing);
  // Kept because the view cannot be asked once it is gone. The value is compared and never used to
  // reach the document.
  void* closedHandle = a->gxHandle;
  // The answer is queued beforehand, since a question asked during close() needs it before that
  // call returns.
  p.scripted.pushButton(QMessageBox::No);  // not saved
  for (QMdiSubWindow* s : area->subWindowList())
    if (s->widget() == a) s->close();
  // The view may be deleted later than close() returns, so the wait runs the event loop until the
  // pointer has cleared.
  QTRY_VERIFY(!a);
  QCOMPARE(closing.count(), 1);
  // Compared with the old handle and not with null, because the second document is still open and
  // the followers may have moved on to it.
  for (const Subscriber& s : subscribers) QVERIFY(s.follower->handle() != closedHandle);
  QVERIFY(w.activeDocument()->handle() != closedHandle);
  QVERIFY(peakDock->boundDocument() != closedHandle && roiDock->boundDocument() != closedHandle);
  QVERIFY(modelDock->boundDocument() != closedHandle);

  // Close All: no active document is left.
  p.scripted.pushButton(QMessageBox::No);
  action(w, "closeAllWindowsAct")->trigger();
  QTRY_VERIFY(!b);
  // With the last view gone the active document must hold no state at all, not a pointer to the
  // one just closed.
  QVERIFY(w.activeDocument()->current() == nullptr);
}

// Supplies main() with an application object, which the widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(DocumentOwnerTest)
#include "test_document_owner.moc"
