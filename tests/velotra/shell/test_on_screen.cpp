// Every window of the program on a real screen with a window manager: ctest
// runs this on Xvfb with openbox at 1600x900 and at 1366x768, one
// program (this test) per screen. The main window, each dialog the menus
// open, the docks (docked and floating) and the tool windows, with no
// document, with the demo document and with the simulated digitiser
// connected and acquiring. For each, as the window manager placed it: the
// frame lies within the screen's available area; no widget is cut off by
// its parent, no label or button is narrower than its text, no tab is
// hidden behind scroll arrows, and no table column is narrower than its
// content while the table has room for all of them. Every tab of a window
// is looked at. Each window is named as it is checked, and pictured into
// $VELOTRA_SCREENS/on_screen_<width>x<height>/ when that is set.
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFocusFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintPreviewWidget>
#include <QPointer>
#include <QPushButton>
#include <QRubberBand>
#include <QScrollBar>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <QScopeGuard>
#include <QtTest>
#include <functional>
#include <vector>

#include "DialogPlacement.h"
#include "ElidedLabel.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "VelotraSettings.h"
#include "support_device.h"
#include "support_process.h"
#include "support_screen.h"
#include "varnmca_sim.h"

namespace {

QAction* action(QWidget& w, const char* name) {
  auto* a = w.findChild<QAction*>(QLatin1String(name));
  if (!a) qFatal("no action %s", name);
  return a;
}

QString describe(const QWidget* w) {
  QString text;
  if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
  QString s = QString::fromLatin1(w->metaObject()->className());
  if (!w->objectName().isEmpty()) s += QLatin1Char(' ') + w->objectName();
  if (!text.isEmpty()) s += QStringLiteral(" \"%1\"").arg(text.left(40));
  return s;
}

// Widgets whose content moves under them by design: what lies in a scroll
// area's viewport, the document area's sub-windows.
bool scrolled(const QWidget* w, const QWidget* window) {
  for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
    const QWidget* up = p->parentWidget();
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(up))
      if (area->viewport() == p) return true;
  }
  return false;
}

// What is cut inside one window as it is shown now.
QStringList cutInside(QWidget* window) {
  QStringList faults;
  for (QWidget* c : window->findChildren<QWidget*>()) {
    // Nothing of an empty widget is shown, so nothing is cut.
    if (c->isWindow() || !c->isVisible() || c->window() != window || c->geometry().isEmpty())
      continue;
    if (qobject_cast<QFocusFrame*>(c) || qobject_cast<QRubberBand*>(c)) continue;
    // Qt's own parts of a window: the scroll bars' containers, the size grip.
    const QString cls = QString::fromLatin1(c->metaObject()->className());
    if (cls.startsWith(QLatin1String("QAbstractScrollArea")) || cls == QLatin1String("QSizeGrip"))
      continue;
    QWidget* parent = c->parentWidget();
    // What lies in a scroll area moves under its viewport by design.
    if (!scrolled(c, window) && !parent->rect().contains(c->geometry()))
      faults << QStringLiteral("%1 at %2 cut by its parent %3 of %4x%5")
                    .arg(describe(c), rectText(c->geometry()), describe(parent))
                    .arg(parent->width())
                    .arg(parent->height());
    const bool text =
        (qobject_cast<QLabel*>(c) && !static_cast<QLabel*>(c)->wordWrap() &&
         !static_cast<QLabel*>(c)->text().isEmpty() &&
         !static_cast<QLabel*>(c)->hasScaledContents()) ||
        (qobject_cast<QAbstractButton*>(c) && !static_cast<QAbstractButton*>(c)->text().isEmpty());
    const QSize least = c->minimumSizeHint();
    if (text && least.isValid() &&
        (c->width() < least.width() - 1 || c->height() < least.height() - 1))
      faults << QStringLiteral("%1 is %2x%3 for its text of %4x%5")
                    .arg(describe(c))
                    .arg(c->width())
                    .arg(c->height())
                    .arg(least.width())
                    .arg(least.height());
    if (auto* bar = qobject_cast<QTabBar*>(c)) {
      for (int i = 0; i < bar->count(); ++i)
        if (bar->isTabVisible(i) && !bar->rect().contains(bar->tabRect(i))) {
          faults << QStringLiteral("%1: tab \"%2\" out of sight").arg(describe(c), bar->tabText(i));
          break;
        }
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(c)) {
      QHeaderView* header = nullptr;
      if (auto* tree = qobject_cast<QTreeView*>(c)) header = tree->header();
      if (auto* table = qobject_cast<QTableView*>(c)) header = table->horizontalHeader();
      if (!header || !header->isVisible() || !view->model() || view->model()->rowCount() == 0)
        continue;
      int needed = 0;
      QStringList narrow;
      for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i)) continue;
        const int want = std::max(view->sizeHintForColumn(i), header->sectionSizeHint(i));
        needed += want;
        if (header->sectionSize(i) < want - 2)
          narrow << QStringLiteral("\"%1\" %2 of %3 px")
                        .arg(view->model()->headerData(i, Qt::Horizontal).toString())
                        .arg(header->sectionSize(i))
                        .arg(want);
      }
      if (!narrow.isEmpty() && needed <= view->viewport()->width())
        faults << QStringLiteral("%1: columns cut with room for all (%2 of %3 px): %4")
                      .arg(describe(c))
                      .arg(needed)
                      .arg(view->viewport()->width())
                      .arg(narrow.join(QStringLiteral(", ")));
    }
  }
  return faults;
}

// Windows that do not fit yet for reasons other work is mending, on
// screens up to the given height.
struct Known {
  const char* window;
  int upToHeight;
  const char* why;
};
// None at present: every window fits both screens.
const std::vector<Known> kKnown;

}  // namespace

class OnScreenTest : public QObject {
  Q_OBJECT
  QString pictures;
  QStringList checked;
  // The faults found, by window, in the order the windows were checked.
  QVector<QPair<QString, QStringList>> faults;
  void fault(const QString& who, const QString& what) {
    for (auto& f : faults)
      if (f.first == who) {
        f.second << what;
        return;
      }
    faults.push_back({who, {what}});
  }
  QTemporaryDir dir;
  std::unique_ptr<MainWindow> w;

  QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

  // Shown, framed by the window manager where it frames it, and drawn: a
  // floating dock is given its place again once it has been drawn (the
  // window manager's notices of a frameless window's place can be wrong
  // until then), and that has run.
  static void settle(QWidget* window) {
    (void)QTest::qWaitForWindowExposed(window);
    // Read once the window manager has framed and placed it: a busy one
    // still shows it unframed at the screen's corner.
    (void)settledByWindowManager(window);
    if (!window->windowFlags().testFlag(Qt::FramelessWindowHint))
      (void)QTest::qWaitFor([&] { return window->frameGeometry() != window->geometry(); }, 2000);
    struct Painted : QObject {
      bool seen = false;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) seen = true;
        return false;
      }
    } painted;
    window->installEventFilter(&painted);
    window->update();
    (void)QTest::qWaitFor([&] { return painted.seen; }, 2000);
    window->removeEventFilter(&painted);
    QCoreApplication::processEvents();
    (void)QTest::qWaitFor(
        [&] {
          return QGuiApplication::primaryScreen()->availableGeometry().contains(
              window->frameGeometry());
        },
        10000);
  }

  // The checks of one window, under its name, with a picture.
  void inspect(QWidget* window, const QString& name) {
    settle(window);
    const QString title = window->windowTitle().isEmpty()
                              ? QString()
                              : QStringLiteral(" (%1)").arg(window->windowTitle());
    const QString who = name + title;
    const QRect frame = window->frameGeometry();
    checked << QStringLiteral("%1: %2").arg(who, rectText(frame));
    qInfo("checked %s: %s", qPrintable(who), qPrintable(rectText(frame)));
    QStringList found;
    if (!available().contains(frame))
      found << QStringLiteral("frame %1 leaves the screen's %2 (its content needs %3x%4)")
                   .arg(rectText(frame), rectText(available()))
                   .arg(window->minimumSizeHint().width())
                   .arg(window->minimumSizeHint().height());
    found << cutInside(window);
    // A preview shows its page at a size one can read.
    for (QPrintPreviewWidget* preview : window->findChildren<QPrintPreviewWidget*>())
      if (preview->isVisible() && preview->zoomFactor() < 0.3)
        found
            << QStringLiteral("the page shows at %1 %").arg(100 * preview->zoomFactor(), 0, 'f', 1);
    picture(window, name);
    // Every page of every tab widget: a page shown for the first time may
    // grow its window.
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
      if (!tabs->isVisible()) continue;
      const int kept = tabs->currentIndex();
      for (int i = 0; i < tabs->count(); ++i) {
        if (i == kept || !tabs->isTabEnabled(i)) continue;
        tabs->setCurrentIndex(i);
        settleLayouts();
        const QRect f = window->frameGeometry();
        const QString page = QStringLiteral("page \"%1\"").arg(tabs->tabText(i));
        if (!available().contains(f))
          found << QStringLiteral("%1: frame %2 leaves the screen").arg(page, rectText(f));
        for (const QString& c : cutInside(window)) found << page + QStringLiteral(": ") + c;
      }
      tabs->setCurrentIndex(kept);
    }
    found.removeDuplicates();
    // Every window checked gets its verdict, with or without faults.
    faults.push_back({who, found});
  }

  void picture(QWidget* window, const QString& name) {
    if (pictures.isEmpty()) return;
    // A window with its frame; a part of one (the status bar) as it lies.
    const QRect shown = window->isWindow() ? window->frameGeometry()
                                           : QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect r = shown & QGuiApplication::primaryScreen()->geometry();
    QString file = name;
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    QGuiApplication::primaryScreen()
        ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
        .save(pictures +
              QStringLiteral("/%1_%2.png").arg(checked.size(), 2, 10, QLatin1Char('0')).arg(file));
  }

  // An action that opens a dialog through the prompts (checked while it
  // is up) or windows of its own beside the main window (checked, closed).
  void open(const char* name, const QString& phase) {
    QAction* a = action(*w, name);
    if (!a->isEnabled()) {
      fault(QStringLiteral("%1/%2").arg(phase, QLatin1String(name)),
            QStringLiteral("the action is disabled"));
      return;
    }
    QWidgetList before;
    for (QWidget* t : QApplication::topLevelWidgets())
      if (t->isVisible()) before << t;
    const int seen = checked.size();
    // The seam of the test function comes back after this action's.
    Prompts* outer = &Prompts::get();
    const auto restore = qScopeGuard([outer] { Prompts::install(outer); });
    ScopedPrompts seam;
    // A question asked before the dialog takes an answer of the queue too.
    int shown = 0;
    for (int i = 0; i < 3; ++i)
      seam.scripted.pushDialog(QDialog::Rejected, [&](QDialog* d) {
        d->show();
        ++shown;
        inspect(d, QStringLiteral("%1/%2%3").arg(
                       phase, QLatin1String(name),
                       shown > 1 ? QStringLiteral(" %1").arg(shown) : QString()));
        d->hide();
      });
    a->trigger();
    // Held by pointers: a window closed may delete itself while the next is
    // looked at.
    QList<QPointer<QWidget>> opened;
    for (QWidget* t : QApplication::topLevelWidgets())
      if (!before.contains(t) && t->isVisible() && t->windowType() != Qt::ToolTip &&
          t->windowType() != Qt::Popup)
        opened << t;
    for (const QPointer<QWidget>& t : opened)
      if (t) inspect(t, QStringLiteral("%1/%2").arg(phase, QLatin1String(name)));
    for (const QPointer<QWidget>& t : opened)
      if (t) t->close();
    if (checked.size() == seen)
      fault(QStringLiteral("%1/%2").arg(phase, QLatin1String(name)),
            QStringLiteral("no window opened"));
  }

  void openAll(const QStringList& names, const QString& phase) {
    for (const QString& n : names) open(n.toLatin1().constData(), phase);
  }

  // A floating dock leaves the main window's menus and toolbars in sight.
  void besideTheMenus(QDockWidget* d, const QString& name) {
    const QRect frame = d->frameGeometry();
    QList<QWidget*> bars{w->menuBar()};
    for (QToolBar* t : w->findChildren<QToolBar*>())
      if (t->isVisible() && !t->isWindow()) bars << t;
    for (QWidget* b : bars) {
      const QRect bar(b->mapToGlobal(QPoint(0, 0)), b->size());
      if (frame.intersects(bar))
        fault(name, QStringLiteral("frame %1 covers the window's %2 at %3")
                        .arg(rectText(frame), describe(b), rectText(bar)));
    }
  }

  // A dock its action opened: floating beside the documents, as wide as its
  // content where the screen has that room (no sideways scrolling).
  void opened(QDockWidget* d, const QString& name) {
    QVERIFY2(d->isVisible() && d->isFloating(), qPrintable(name));
    inspect(d, name);
    besideTheMenus(d, name);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(d->widget()))
      if (area->horizontalScrollBar()->maximum() > 0 &&
          d->frameGeometry().width() < available().width())
        fault(name, QStringLiteral("its content scrolls sideways by %1 px in a frame %2 wide")
                        .arg(area->horizontalScrollBar()->maximum())
                        .arg(d->frameGeometry().width()));
  }

  // A dock at its place in the main window, then floating on its own.
  void dock(QDockWidget* d, const QString& name) {
    QVERIFY2(d && d->isVisible(), qPrintable(name));
    d->setFloating(false);
    QCoreApplication::processEvents();
    inspect(w.get(), name + QStringLiteral(" docked"));
    d->setFloating(true);
    // Where it is put as it comes loose: it stays there (Qt once held a
    // frameless dock at the screen's corner while it showed here).
    const QRect put = d->geometry();
    inspect(d, name + QStringLiteral(" floating"));
    besideTheMenus(d, name + QStringLiteral(" floating"));
    if (available().contains(put) && d->geometry() != put)
      fault(name + QStringLiteral(" floating"),
            QStringLiteral("put at %1, held at %2").arg(rectText(put), rectText(d->geometry())));
    d->setFloating(false);
  }

  // A checkable action that shows a dock, or hides it again; its check
  // says which, once the event is done.
  void showBy(const char* name, bool on) {
    QAction* a = action(*w, name);
    if (a->isChecked() != on) a->trigger();
    QCoreApplication::processEvents();
    QTRY_COMPARE(a->isChecked(), on);
  }

  // One verdict per window, under its name. A window whose faults belong to
  // work under way elsewhere is an expected failure: once that work has
  // made it fit, its entry below must go (the test fails on the pass).
  void report() {
    const auto found = faults;
    faults.clear();
    const int height = available().height() + available().top();
    // Each on its own line: the test's message is cut after a few lines.
    for (const auto& f : found)
      for (const QString& what : f.second)
        qWarning("on screen: %s: %s", qPrintable(f.first), qPrintable(what));
    for (const auto& f : found) {
      QByteArray why;  // kept until the verdict
      for (const Known& k : kKnown)
        if (f.first.startsWith(QLatin1String(k.window)) && height <= k.upToHeight) {
          why = (f.first + QStringLiteral(": ") + QLatin1String(k.why)).toUtf8();
          QEXPECT_FAIL("", why.constData(), Continue);
          break;
        }
      QVERIFY2(f.second.isEmpty(), qPrintable(QStringLiteral("%1: %2 faults, the first: %3")
                                                  .arg(f.first)
                                                  .arg(f.second.size())
                                                  .arg(f.second.value(0))));
    }
  }

 private slots:
  void initTestCase() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      QSKIP("needs an X screen with a window manager (ctest runs it through tests/support/with_xvfb.sh --wm)");
    // The window manager frames the windows it places.
    QWidget probe;
    probe.resize(200, 100);
    probe.show();
    QVERIFY(QTest::qWaitForWindowExposed(&probe));
    QVERIFY2(QTest::qWaitFor([&] { return probe.frameGeometry() != probe.geometry(); }, 10000),
             "no window manager framed a window: run the test through tests/support/with_xvfb.sh --wm");
    probe.hide();

    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    if (qEnvironmentVariableIsSet("VELOTRA_SCREENS")) {
      pictures = qEnvironmentVariable("VELOTRA_SCREENS") +
                 QStringLiteral("/on_screen_%1x%2").arg(screen.width()).arg(screen.height());
      QDir(pictures).removeRecursively();
      QVERIFY(QDir().mkpath(pictures));
    }
    VelotraSettings().setValue(QStringLiteral("default_saving_dirs/root"), dir.path());
    // The print command shows its preview.
    VelotraSettings().setValue(QStringLiteral("reports/showPreview"), true);
    ScopedPrompts guard;
    w = std::make_unique<MainWindow>(false);
    w->show();
  }

  void cleanupTestCase() {
    if (w) {
      ScopedPrompts seam;
      for (int i = 0; i < 8; ++i) seam.scripted.pushButton(QMessageBox::No);
      w->close();
      w.reset();
    }
    qInfo("%d windows checked:\n%s", int(checked.size()),
          qPrintable(checked.join(QLatin1Char('\n'))));
  }

  void withoutDocument() {
    // Nothing waits for a person: every box is answered as by Escape.
    ScopedPrompts guard;
    inspect(w.get(), QStringLiteral("empty/main window"));
    openAll({"preferencesAct", "sessionAct", "batchAnalysisAct", "newQaAct", "filesBrowserAct",
             "sumSpectraAct", "activityDecayAct", "connectAct", "aboutAct"},
            QStringLiteral("empty"));
    // The file dialogs the prompts show, on a folder of spectra.
    QFileDialog files(w.get(), QStringLiteral("Open"),
                      QFileInfo(proc::demoSpectrum()).absolutePath(),
                      QStringLiteral("All files (*)"));
    placeDialog(&files);
    files.show();
    (void)QTest::qWaitFor(
        [&] {
          return files.findChild<QTreeView*>()->model()->rowCount(
                     files.findChild<QTreeView*>()->rootIndex()) > 3;
        },
        5000);
    inspect(&files, QStringLiteral("empty/file dialog"));
    files.hide();
    report();
  }

  void withDocument() {
    // Nothing waits for a person: every box is answered as by Escape.
    ScopedPrompts guard;
    const QString demo = dir.filePath(QStringLiteral("demo.gxml"));
    const QString other = dir.filePath(QStringLiteral("demo copy.gxml"));
    QVERIFY(QFile::copy(proc::demoFile("demo.gxml"), demo));
    QVERIFY(QFile::copy(proc::demoFile("demo.gxml"), other));
    QCOMPARE(w->openFile(other), 0);
    QCOMPARE(w->openFile(demo), 0);
    QVERIFY2(w->currentView()->fullAnalysis(true, false),
             qPrintable(w->currentView()->lastMessage()));
    inspect(w.get(), QStringLiteral("document/main window"));
    w->findChild<QMdiArea*>()->activeSubWindow()->showMaximized();
    inspect(w.get(), QStringLiteral("document/main window, document maximised"));
    openAll({"saveAsAct",
             "importTemplateAct",
             "exportTemplateAct",
             "importModelAct",
             "exportModelAct",
             "detectorAct",
             "sampleAct",
             "experimentalSetupAct",
             "measurementAct",
             "certificatesAct",
             "loadRoisAct",
             "saveRoisAct",
             "energyCoefficientsAct",
             "fwhmCoefficientsAct",
             "efficiencyCalibrationAct",
             "loadCalibrationAct",
             "saveCalibrationAct",
             "exportPlotAct",
             "exportReportAct",
             "printAct",
             "energyCalibrationAct",
             "reportTemplateAct",
             "preferencesAct",
             "batchAnalysisAct",
             "filesBrowserAct",
             "insertPeakFromNuclideAct",
             "sessionAct",
             "nuclideLibraryAct",
             "editProcedureAct",
             "newQaAct",
             "sumSpectraAct",
             "activityDecayAct",
             "connectAct",
             "aboutAct"},
            QStringLiteral("document"));
    showBy("showModelAct", true);
    dock(w->findChild<ModelDockWidget*>(), QStringLiteral("document/model dock"));
    showBy("showModelAct", false);
    showBy("roiDataAct", true);
    dock(w->findChild<frmRoiDataDockWidget*>(), QStringLiteral("document/ROI data dock"));
    showBy("roiDataAct", false);
    showBy("peakDataAct", true);
    dock(w->findChild<frmPeakDataDockWidget*>(), QStringLiteral("document/peak data dock"));
    showBy("peakDataAct", false);
    report();
  }

  void withDevice() {
    // Nothing waits for a person: every box is answered as by Escape.
    ScopedPrompts guard;
    QVERIFY(simdevice::connect(*w));
    TovrinSplitWidget* view = w->currentView();
    inspect(w.get(), QStringLiteral("device/main window"));
    // An acquisition's figures in the status bar.
    {
      action(*w, "startAct")->trigger();
      QVERIFY(view->isAcquiring());
      for (int i = 0; i < 3; ++i) {
        VARN_SIM_AdvanceTime(1.5);
        view->updateAcq();
      }
      inspect(w.get(), QStringLiteral("device/main window acquiring"));
      // The pointer over the plot: its gestures are told where the message
      // goes, and every figure of the run stays whole (in short where the
      // words have no room).
      view->plot->moveCursorTo(0.2 * view->plot->grapher()->xScaleMax(0));
      const char* const figures[] = {"acqInfoLabel", "cursorLabel", "throughputLabel"};
      const auto widths = [&] {
        settleLayouts();
        QVector<int> v;
        for (const char* name : figures) v << w->findChild<ElidedLabel*>(QLatin1String(name))->width();
        return v;
      };
      const QVector<int> before = widths();
      QStatusTipEvent hint(view->plot->statusTip());
      QApplication::sendEvent(view->plot, &hint);
      view->updateAcq();
      const QVector<int> during = widths();
      const QString bar = QStringLiteral("device/status bar acquiring, pointer over the plot");
      for (int i = 0; i < during.size(); ++i) {
        auto* l = w->findChild<ElidedLabel*>(QLatin1String(figures[i]));
        if (!l->isVisible() || during[i] < before[i] || l->shownText().contains(QChar(0x2026)))
          fault(bar, QStringLiteral("%1 \"%2\" had %3 px, %4 beside the hint, showing \"%5\"")
                         .arg(QLatin1String(figures[i]), l->text())
                         .arg(before[i])
                         .arg(during[i])
                         .arg(l->shownText()));
      }
      checked << bar;
      picture(w->statusBar(), bar);
      QStatusTipEvent gone{QString()};
      QApplication::sendEvent(view->plot, &gone);
      action(*w, "stopAct")->trigger();
    }
    openAll({"detectorAct", "connectAct"}, QStringLiteral("device"));
    // The docks last: docked, they may grow the window for good.
    auto* settings = w->findChild<::DeviceControlDockWidget*>();
    auto* inspector = w->findChild<digitalOscilloscope*>();
    // Each as its action first opens it, floating beside the documents.
    showBy("oscilloscopeAct", true);
    opened(inspector, QStringLiteral("device/signal inspector opened"));
    dock(inspector, QStringLiteral("device/signal inspector"));
    showBy("oscilloscopeAct", false);
    QVERIFY(!inspector->isVisible());
    showBy("deviceSettingsAct", true);
    opened(settings, QStringLiteral("device/device settings dock opened"));
    dock(settings, QStringLiteral("device/device settings dock"));
    // Both docked at once share the right side of the window. Opened over
    // a run the user keeps going, the inspector warns first, in a window of
    // its own; agreed to, it opens and the run goes on after it.
    action(*w, "startAct")->trigger();
    QVERIFY(view->isAcquiring());
    showBy("oscilloscopeAct", true);
    QWidget* warning = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
      if (t->isVisible() && t != w.get() && !qobject_cast<QDockWidget*>(t) &&
          (t->windowType() == Qt::Dialog || t->windowType() == Qt::Window)) {
        QVERIFY2(!warning, qPrintable(describe(t)));
        warning = t;
      }
    QVERIFY2(warning, "the inspector opened over a running acquisition without a warning");
    inspect(warning, QStringLiteral("device/signal inspector warning"));
    auto* agree = warning->findChild<QPushButton*>(QStringLiteral("pushButton_ok"));
    QVERIFY(agree && agree->isVisible());
    QTest::mouseClick(agree, Qt::LeftButton);
    QTRY_VERIFY(!warning->isVisible() && inspector->isVisible());
    settings->setFloating(false);
    inspector->setFloating(false);
    QVERIFY(settings->isVisible() && inspector->isVisible());
    inspect(w.get(), QStringLiteral("device/signal inspector and device settings docked"));
    showBy("oscilloscopeAct", false);
    QVERIFY(view->isAcquiring());
    action(*w, "stopAct")->trigger();
    showBy("deviceSettingsAct", false);
    report();
  }
};

QTEST_MAIN(OnScreenTest)
#include "test_on_screen.moc"
