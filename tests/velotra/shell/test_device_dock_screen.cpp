// The "Device settings" dock on a real screen whose window manager frames
// and places windows (run under Xvfb with openbox at 1600x900 and at
// 1366x768; skipped elsewhere): opened from its action it floats inside the
// screen, below the window's menus and toolbars, and keeps its width when
// its widest page is shown; while the board counts it leaves the status bar
// and most of the plot in sight; docked, it leaves the main window inside
// the screen; in both its eleven tabs show whole, no page is squeezed below
// the size its controls need, and every control can be scrolled into
// sight. Sizes are measured on frameGeometry once the window manager has
// framed the window.
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include "DeviceControlDock.h"
#include "DockPlacement.h"
#include "MainWindow.h"
#include "Channel.h"
#include "Codenames.h"
#include "CustomDialog.h"
#include "Model.h"
#include "ModelParameter.h"
#include "Oscilloscope.h"
#include "Prompts.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "support_device.h"
#include "support_screen.h"
#include "varnmca_sim.h"

namespace {

QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

QString text(const QRect& r) {
  return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// The window manager has put its frame (a title bar at least) around w.
bool framed(QWidget* w) { return w->frameGeometry().top() < w->geometry().top(); }

QRect globalRect(QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// Every tab of the settings pages inside the tab bar, none behind scroll
// arrows; empty when so.
QString tabsCutOff(QTabWidget* tabs) {
  QTabBar* bar = tabs->tabBar();
  for (QToolButton* b : bar->findChildren<QToolButton*>())
    if (b->isVisible()) return QStringLiteral("scroll arrows shown");
  for (int i = 0; i < bar->count(); ++i)
    if (!bar->rect().contains(bar->tabRect(i)))
      return QStringLiteral("tab \"%1\" at %2 outside the bar's %3")
          .arg(bar->tabText(i), text(bar->tabRect(i)), text(bar->rect()));
  return QString();
}

// The whole screen as the user sees it, into VELOTRA_SCREENS when set.
void picture(const QString& name) {
  const QString folder = qEnvironmentVariable("VELOTRA_SCREENS");
  if (folder.isEmpty() || !QDir().mkpath(folder)) return;
  const QSize s = QGuiApplication::primaryScreen()->size();
  QGuiApplication::primaryScreen()->grabWindow(0).save(QStringLiteral("%1/device_dock_%2_%3x%4.png")
                                                           .arg(folder, name)
                                                           .arg(s.width())
                                                           .arg(s.height()));
}

// The combo boxes shown under root narrower than their texts.
QStringList cutComboBoxes(QWidget* root) {
  QStringList cut;
  for (QComboBox* box : root->findChildren<QComboBox*>())
    if (box->isVisible() && box->width() < box->sizeHint().width())
      cut << QStringLiteral("%1 cut: %2 wide for %3")
                 .arg(box->objectName())
                 .arg(box->width())
                 .arg(box->sizeHint().width());
  return cut;
}

// Each page shown in turn (and pictured as <shots>_<page>): its controls
// get at least the room they need (what does not fit the dock scrolls), its
// combo boxes the width of their texts, and the window keeps its size.
QStringList squeezedPages(QTabWidget* tabs, QWidget* window, const QString& shots) {
  QStringList faults;
  const QRect before = window->frameGeometry();
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    settleLayouts();
    QWidget* page = tabs->widget(i);
    picture(shots + QLatin1Char('_') + page->objectName());
    auto* area = page->findChild<QScrollArea*>();
    QWidget* contents = area ? area->widget() : page;
    if (area && area->horizontalScrollBar()->isVisible())
      faults << QStringLiteral("%1 scrolls sideways: %2 wide for %3")
                    .arg(page->objectName())
                    .arg(area->viewport()->width())
                    .arg(contents->sizeHint().width());
    const QSize least = contents->minimumSizeHint();
    if (contents->width() < least.width() || contents->height() < least.height())
      faults << QStringLiteral("%1: %2x%3 for %4x%5")
                    .arg(page->objectName())
                    .arg(contents->width())
                    .arg(contents->height())
                    .arg(least.width())
                    .arg(least.height());
    faults << cutComboBoxes(contents);
    if (window->frameGeometry().size() != before.size())
      faults << QStringLiteral("%1 resized the window from %2 to %3")
                    .arg(page->objectName(), text(before), text(window->frameGeometry()));
  }
  tabs->setCurrentIndex(0);
  return faults;
}

// The widgets that page's scroll area hides, wholly or in part.
QStringList hiddenIn(QTabWidget* tabs, const QString& page, const QStringList& names) {
  QStringList hidden;
  QWidget* p = tabs->findChild<QWidget*>(page);
  auto* area = p ? p->findChild<QScrollArea*>() : nullptr;
  if (!area) return {page + QStringLiteral(" without its scroll area")};
  for (const QString& name : names) {
    auto* w = area->widget()->findChild<QWidget*>(name);
    if (!w ||
        !area->viewport()->rect().contains(QRect(w->mapTo(area->viewport(), QPoint()), w->size())))
      hidden << name;
  }
  return hidden;
}

// The controls a user works under root, not the parts they are made of (a
// spin box's field, a table's bars); a checkable group counts as its box
// and its controls.
QList<QWidget*> controlsOf(QWidget* root) {
  QList<QWidget*> controls;
  for (QObject* child : root->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w->isWindow() || w->isHidden()) continue;
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
        qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
        qobject_cast<QAbstractSlider*>(w) || qobject_cast<QAbstractItemView*>(w)) {
      controls << w;
      continue;
    }
    if (auto* group = qobject_cast<QGroupBox*>(w); group && group->isCheckable()) controls << w;
    if (!qobject_cast<QAbstractScrollArea*>(w)) controls << controlsOf(w);
  }
  return controls;
}

// The controls that cannot be brought into sight: on each page, scrolled
// to, a control (or the top-left corner of one larger than the page's
// view) lies inside the view, and the view inside the dock and the
// screen; the frame's controls lie inside the dock.
QStringList unreachable(QTabWidget* tabs, QWidget* dock) {
  QStringList faults;
  const QRect shown = globalRect(dock).intersected(available());
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    settleLayouts();
    auto* area = tabs->widget(i)->findChild<QScrollArea*>();
    if (!area) {
      faults << tabs->widget(i)->objectName() + QStringLiteral(" without its scroll area");
      continue;
    }
    QWidget* view = area->viewport();
    if (!shown.contains(globalRect(view)))
      faults << QStringLiteral("%1: its view at %2 outside the dock's %3")
                    .arg(tabs->widget(i)->objectName(), text(globalRect(view)), text(shown));
    for (QWidget* w : controlsOf(area->widget())) {
      // The whole control, where ensureWidgetVisible would bring a spin
      // box's text cursor alone.
      const QRect in(w->mapTo(area->widget(), QPoint()), w->size());
      area->ensureVisible(in.center().x(), in.center().y(), w->width() / 2 + 1,
                          w->height() / 2 + 1);
      settleLayouts();
      const QRect at(w->mapTo(view, QPoint()), w->size());
      const bool fits = w->width() <= view->width() && w->height() <= view->height();
      if (fits ? !view->rect().contains(at) : !view->rect().contains(at.topLeft()))
        faults << QStringLiteral("%1 at %2 in a view of %3")
                      .arg(w->objectName(), text(at), text(view->rect()));
    }
  }
  tabs->setCurrentIndex(0);
  settleLayouts();
  for (QWidget* w : controlsOf(dock))
    if (!tabs->isAncestorOf(w) && !shown.contains(globalRect(w)))
      faults << QStringLiteral("%1 at %2 outside the dock's %3")
                    .arg(w->objectName(), text(globalRect(w)), text(shown));
  return faults;
}

bool running(VARN::Channel* c) {
  return c->getParameter(VARN::PARAM_CH_ACQ_RUN)->getValue().codename == "TRUE";
}

// What of the signal inspector the user cannot see: the part of its content
// scrolled away sideways, and its combo boxes narrower than their texts.
QStringList inspectorCut(::digitalOscilloscope* inspector) {
  QStringList faults;
  auto* area = inspector->findChild<QScrollArea*>(QStringLiteral("dockWidgetScroll"));
  if (area->horizontalScrollBar()->isVisible())
    faults << QStringLiteral("scrolled sideways: %1 wide for %2")
                  .arg(area->viewport()->width())
                  .arg(area->widget()->sizeHint().width());
  faults << cutComboBoxes(inspector);
  return faults;
}

}  // namespace

class DeviceDockScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // The device model hears the adapter's events only once it exists.
    VARN::Model::instance();
    // The connection information that keeps the register page: all eleven
    // tabs.
    QFile info(QDir::homePath() + QStringLiteral("/.cInfo"));
    QVERIFY(info.open(QIODevice::WriteOnly));
    QVERIFY(info.write("1\n2\n3\nPLOKhqRU\n") == 15);
  }

  // Where the dock goes, worked out for a 1366x768 screen whose window
  // manager draws a 4-pixel border and a 32-pixel title bar: beside the
  // window where the screen has room, else over the window's right-hand
  // side (its docks there before the documents), level with the documents'
  // top and its frame ending above the status bar below them (at 687
  // here); as large as wanted where it fits, never smaller than the dock's
  // least size, and never off the screen.
  void placementRules_data() {
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("documents");
    QTest::addColumn<QRect>("placed");
    const QRect full(0, 0, 1366, 768);
    const QRect documents(0, 88, 900, 600);
    QTest::newRow("maximised window: over the window's right side")
        << QSize(1000, 600) << QSize(888, 300) << full << documents << QRect(362, 120, 1000, 564);
    QTest::newRow("narrow dock: right edge on the window's right edge")
        << QSize(500, 400) << QSize(400, 300) << full << documents << QRect(862, 120, 500, 400);
    QTest::newRow("window not maximised: right edge on the window's right edge")
        << QSize(1000, 600) << QSize(888, 300) << QRect(100, 0, 1200, 768)
        << QRect(100, 88, 800, 600) << QRect(296, 120, 1000, 564);
    QTest::newRow("room right of the window")
        << QSize(500, 400) << QSize(400, 300) << QRect(0, 0, 800, 700) << QRect(10, 100, 780, 500)
        << QRect(804, 132, 500, 400);
    QTest::newRow("room left of the window")
        << QSize(500, 400) << QSize(400, 300) << QRect(560, 0, 806, 700)
        << QRect(570, 100, 780, 500) << QRect(56, 132, 500, 400);
    QTest::newRow("too tall: down to the status bar")
        << QSize(1000, 900) << QSize(888, 300) << full << documents << QRect(362, 120, 1000, 564);
    QTest::newRow("least height neither below the documents nor above the status bar: moved up")
        << QSize(1000, 900) << QSize(888, 700) << full << QRect(0, 300, 900, 400)
        << QRect(362, 64, 1000, 700);
    QTest::newRow("wider than the screen: screen wide")
        << QSize(2000, 400) << QSize(888, 300) << full << documents << QRect(4, 120, 1358, 400);
  }
  void placementRules() {
    QFETCH(QSize, wanted);
    QFETCH(QSize, minimum);
    QFETCH(QRect, window);
    QFETCH(QRect, documents);
    QFETCH(QRect, placed);
    QCOMPARE(floatingDockGeometry(wanted, minimum, window, documents, QRect(0, 0, 1366, 768),
                                  QMargins(4, 32, 4, 4)),
             placed);
  }

  // A floating dock that the window manager mapped elsewhere than it was
  // put (a busy one keeps the place a window was mapped at over one asked
  // for in the same turn) is placed again once it is on the screen.
  void placedAgainOnceMapped() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      QSKIP("needs an X screen (run under Xvfb)");
    QMainWindow main;
    main.setCentralWidget(new QWidget);
    main.resize(700, 500);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(settledByWindowManager(&main));
    auto* d = new QDockWidget(QStringLiteral("dock"), &main);
    auto* content = new QWidget;
    content->setMinimumSize(320, 240);
    d->setWidget(content);
    main.addDockWidget(Qt::RightDockWidgetArea, d);
    d->setFloating(true);
    placeFloatingDock(d, &main);
    const QRect put = d->geometry();
    d->show();
    placeFloatingDockOnceMapped(d, &main);
    // Where the manager kept it.
    d->setGeometry(QRect(put.topLeft() + QPoint(40, 30), QSize(200, 150)));
    QVERIFY(QTest::qWaitForWindowExposed(d));
    QVERIFY(settledByWindowManager(d));
    QTRY_COMPARE(d->geometry(), floatingDockPlace(d, &main));
    QVERIFY2(d->width() >= 320 && d->height() >= 240, qPrintable(text(d->geometry())));
  }

  void init() {
    const QByteArray test = QTest::currentTestFunction();
    if (test == "placementRules" || test == "placedAgainOnceMapped") return;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      QSKIP("needs an X screen with a window manager (run under Xvfb with openbox)");
    window = new MainWindow(false);
    window->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // A window manager beside a loaded test run can take its time.
    QTRY_VERIFY_WITH_TIMEOUT(framed(window) && window->isMaximized(), 120000);
    QVERIFY(simdevice::connect(*window));
    dock = window->findChild<::DeviceControlDockWidget*>();
    QVERIFY(dock);
    auto* open = window->findChild<QAction*>(QStringLiteral("deviceSettingsAct"));
    QVERIFY(open);
    open->trigger();
    QVERIFY(dock->isVisible());
    QCOMPARE(dock->findChild<QTabWidget*>(QStringLiteral("tabWidget_Settings"))->count(), 11);
  }
  void cleanup() {
    delete window;
    window = nullptr;
  }

  // First opened, the dock floats inside the screen beside the window's
  // documents: below the menu bar and the toolbars, covering neither.
  void floatsBelowTheMenus() {
    QVERIFY(dock->isFloating());
    // Qt draws a floating dock's title bar itself on X: no frame to wait
    // for; the window manager has placed it once it is mapped.
    QVERIFY(QTest::qWaitForWindowExposed(dock));
    QVERIFY(settledByWindowManager(dock));
    settleLayouts();
    const QRect frame = dock->frameGeometry();
    QVERIFY2(available().contains(frame),
             qPrintable(text(frame) + QStringLiteral(" on ") + text(available())));
    QWidget* content = window->centralWidget();
    QVERIFY2(frame.top() >= globalRect(content).top(),
             qPrintable(text(frame) + QStringLiteral(" above the documents at ") +
                        text(globalRect(content))));
    QList<QWidget*> bars{window->menuBar()};
    for (QToolBar* t : window->findChildren<QToolBar*>())
      if (t->isVisible()) bars << t;
    for (QWidget* b : bars)
      QVERIFY2(!frame.intersects(globalRect(b)),
               qPrintable(b->objectName() + QStringLiteral(" covered: ") + text(globalRect(b))));
    // The status bar with the run's live figures stays in sight.
    QVERIFY2(!frame.intersects(globalRect(window->statusBar())),
             qPrintable(text(frame) + QStringLiteral(" over the status bar at ") +
                        text(globalRect(window->statusBar()))));
    const QString cut =
        tabsCutOff(dock->findChild<QTabWidget*>(QStringLiteral("tabWidget_Settings")));
    QVERIFY2(cut.isEmpty(), qPrintable(cut));
    // The widest page shown the first time does not widen the dock past
    // the screen (nor at all: its pages scroll).
    const QStringList squeezed =
        squeezedPages(dock->findChild<QTabWidget*>(QStringLiteral("tabWidget_Settings")), dock,
                      QStringLiteral("floating"));
    QVERIFY2(squeezed.isEmpty(), qPrintable(squeezed.join(QStringLiteral("; "))));
    QVERIFY2(available().contains(dock->frameGeometry()), qPrintable(text(dock->frameGeometry())));

    // While the board counts, its figures stand in the status bar beside
    // the dock (the high voltage off is answered: start anyway).
    TovrinSplitWidget* view = window->currentView();
    window->findChild<QAction*>(QStringLiteral("startAct"))->trigger();
    QVERIFY(view->isAcquiring());
    VARN_SIM_AdvanceTime(48.6);
    view->updateAcq();
    settleLayouts();
    auto* figures = window->findChild<QWidget*>(QStringLiteral("acqInfoLabel"));
    QVERIFY(figures && figures->isVisible());
    QVERIFY(!dock->frameGeometry().intersects(globalRect(figures)));
    // And the spectrum as it grows: the dock leaves half of the plot's
    // width in sight at 1366x768, more at 1600x900.
    const QRect plot = globalRect(view->plot);
    const int covered = dock->frameGeometry().intersected(plot).width();
    const double least = available().width() >= 1600 ? 0.6 : 0.5;
    QVERIFY2(plot.width() - covered >= least * plot.width(),
             qPrintable(QStringLiteral("%1 of the plot's %2 covered")
                            .arg(text(dock->frameGeometry().intersected(plot)), text(plot))));
    picture(QStringLiteral("floating_acquiring"));
    // Every control of every page within reach while it counts.
    const QStringList missed =
        unreachable(dock->findChild<QTabWidget*>(QStringLiteral("tabWidget_Settings")), dock);
    QVERIFY2(missed.isEmpty(), qPrintable(missed.join(QStringLiteral("; "))));
    window->findChild<QAction*>(QStringLiteral("stopAct"))->trigger();
  }

  // Docked beside the documents, the dock leaves the whole window on the
  // screen, status bar included, and shows its tabs whole at its width; the
  // page it shows, HV, shows both supplies whole, where under the window's
  // other dock it kept a row of one.
  void docksInsideTheScreen() {
    dock->setFloating(false);
    settleLayouts();
    QVERIFY(!dock->isFloating());
    QCOMPARE(window->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    auto* tabs = dock->findChild<QTabWidget*>(QStringLiteral("tabWidget_Settings"));
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("tab_HV"));
    const QStringList supplies = {QStringLiteral("groupBox_13"), QStringLiteral("groupBox_14")};
    QTRY_VERIFY2(
        hiddenIn(tabs, QStringLiteral("tab_HV"), supplies).isEmpty(),
        qPrintable(hiddenIn(tabs, QStringLiteral("tab_HV"), supplies).join(QStringLiteral(", ")) +
                   QStringLiteral(" hidden")));
    const QSize least = window->minimumSizeHint();
    QVERIFY2(least.width() <= available().width() && least.height() <= available().height(),
             qPrintable(
                 QStringLiteral("the window needs %1x%2").arg(least.width()).arg(least.height())));
    QTRY_VERIFY2(available().contains(window->frameGeometry()),
                 qPrintable(text(window->frameGeometry())));
    QVERIFY(available().contains(globalRect(window->statusBar())));
    QVERIFY(available().contains(globalRect(dock)));
    const QString cut =
        tabsCutOff(dock->findChild<QTabWidget*>(QStringLiteral("tabWidget_Settings")));
    QVERIFY2(cut.isEmpty(), qPrintable(cut));
    const QStringList squeezed =
        squeezedPages(dock->findChild<QTabWidget*>(QStringLiteral("tabWidget_Settings")), window,
                      QStringLiteral("docked"));
    QVERIFY2(squeezed.isEmpty(), qPrintable(squeezed.join(QStringLiteral("; "))));
    QVERIFY(available().contains(window->frameGeometry()));
    const QStringList missed =
        unreachable(dock->findChild<QTabWidget*>(QStringLiteral("tabWidget_Settings")), dock);
    QVERIFY2(missed.isEmpty(), qPrintable(missed.join(QStringLiteral("; "))));
  }

  // The side widens to the panel's width when the dock docks there; closed
  // or floated again, it leaves the docks it found there as wide as they
  // were, and the documents their room.
  void leavingGivesTheSideBack_data() {
    QTest::addColumn<bool>("closed");
    QTest::newRow("closed docked") << true;
    QTest::newRow("floated again") << false;
  }
  void leavingGivesTheSideBack() {
    QFETCH(bool, closed);
    QDockWidget* beside = nullptr;
    for (QDockWidget* d : window->findChildren<QDockWidget*>())
      if (d != dock && d->isVisible() && !d->isFloating() &&
          window->dockWidgetArea(d) == Qt::RightDockWidgetArea)
        beside = d;
    QVERIFY2(beside, "no dock on the window's right side");
    settleLayouts();
    const int before = beside->width();
    const int documents = window->centralWidget()->width();
    dock->setFloating(false);
    QTRY_VERIFY(!dock->isFloating() && window->dockWidgetArea(dock) == Qt::RightDockWidgetArea);
    settleLayouts();
    QVERIFY2(window->centralWidget()->width() < documents,
             qPrintable(QStringLiteral("the side did not widen: %1").arg(before)));
    if (closed)
      dock->close();
    else
      dock->setFloating(true);
    QTRY_VERIFY2(qAbs(beside->width() - before) <= 2,
                 qPrintable(QStringLiteral("%1 wide, %2 before").arg(beside->width()).arg(before)));
    QTRY_VERIFY(qAbs(window->centralWidget()->width() - documents) <= 2);
  }

  // The signal inspector opened from its action, twice on a channel that
  // was idle, then over a run the user keeps going: each time a framed
  // window inside the screen, as wide as it wants where the screen has
  // room, its content not scrolled sideways nor its combo boxes cut, and
  // again where and as large as it was left, also behind its warning; the
  // run its opening started ends when it closes, so the second opening asks
  // nothing and the channel is idle again, while the user's run goes on.
  void inspectorOpenedAgain() {
    auto* act = window->findChild<QAction*>(QStringLiteral("oscilloscopeAct"));
    auto* inspector = window->findChild<::digitalOscilloscope*>();
    TovrinSplitWidget* view = window->currentView();
    VARN::Channel* channel = VARN::Model::instance().activeChannel();
    QVERIFY(act && inspector && view && channel);
    QVERIFY(!running(channel) && !view->isAcquiring());
    QRect first;
    QAction* start = window->findChild<QAction*>(QStringLiteral("startAct"));
    QAction* stop = window->findChild<QAction*>(QStringLiteral("stopAct"));
    QVERIFY(start && stop);
    // Where it first comes to the screen: beside the documents already,
    // never at the screen's corner over the menus.
    struct FirstShown : QObject {
      QRect at;
      bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && at.isNull()) at = static_cast<QWidget*>(o)->geometry();
        return false;
      }
    } shown;
    inspector->installEventFilter(&shown);
    for (int opening = 1; opening <= 3; ++opening) {
      if (opening == 2) {
        inspector->removeEventFilter(&shown);
        QVERIFY2(shown.at.top() >= globalRect(window->centralWidget()).top(),
                 qPrintable(text(shown.at) + QStringLiteral(" above the documents at ") +
                            text(globalRect(window->centralWidget()))));
      }
      const bool overRun = opening == 3;
      if (overRun) {
        start->trigger();
        QVERIFY(view->isAcquiring());
      }
      act->trigger();
      QVERIFY(inspector->isVisible());
      if (overRun) {
        custom_dialog* warning = inspector->viewer()->warnings[0];
        QVERIFY(warning->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(inspector));
        QTRY_VERIFY_WITH_TIMEOUT(framed(inspector), 120000);
        QTRY_COMPARE(inspector->geometry(), first);
        auto* agree = warning->findChild<QPushButton*>(QStringLiteral("pushButton_ok"));
        QVERIFY(agree);
        QTest::mouseClick(agree, Qt::LeftButton);
        QTRY_VERIFY(!warning->isVisible() && inspector->isVisible());
      }
      for (custom_dialog* warning : inspector->viewer()->warnings)
        QVERIFY2(!warning->isVisible(), qPrintable(warning->windowTitle()));
      QVERIFY(inspector->viewer()->open);
      QCOMPARE(inspector->windowType(), Qt::Window);
      QVERIFY(QTest::qWaitForWindowExposed(inspector));
      QTRY_VERIFY_WITH_TIMEOUT(framed(inspector), 120000);
      // Kept on the screen once the window manager has framed it.
      QTRY_VERIFY2(available().contains(inspector->frameGeometry()),
                   qPrintable(QStringLiteral("opening %1: ").arg(opening) +
                              text(inspector->frameGeometry())));
      // Read once the manager is done with it: a busy one may still move
      // it by a pixel.
      QVERIFY(settledByWindowManager(inspector));
      settleLayouts();
      // A refresh's traces in the picture.
      VARN_SIM_AdvanceTime(0.3);
      inspector->viewer()->New_Plot();
      picture(QStringLiteral("inspector_opening_%1").arg(opening));
      const QRect frame = inspector->frameGeometry();
      const QSize room = available().size() - (frame.size() - inspector->size());
      QVERIFY2(inspector->width() >= qMin(inspector->sizeHint().width(), room.width()),
               qPrintable(QStringLiteral("opening %1: %2 for a width of %3")
                              .arg(opening)
                              .arg(text(inspector->geometry()))
                              .arg(inspector->sizeHint().width())));
      // The status bar stays in sight, and so do the plot's time axis and
      // the run's buttons, without scrolling.
      QVERIFY2(
          !frame.intersects(globalRect(window->statusBar())),
          qPrintable(
              QStringLiteral("opening %1: %2 over the status bar").arg(opening).arg(text(frame))));
      auto* outer = inspector->findChild<QScrollArea*>(QStringLiteral("dockWidgetScroll"));
      for (const char* name : {"widget_Plot", "pushButton_Start", "pushButton_Stop"}) {
        auto* w = inspector->findChild<QWidget*>(QLatin1String(name));
        QVERIFY(w);
        const QRect shown(w->mapTo(outer->viewport(), QPoint()), w->size());
        QVERIFY2(outer->viewport()->rect().contains(shown),
                 qPrintable(
                     QStringLiteral("opening %1: %2 at %3 in a view of %4")
                         .arg(opening)
                         .arg(QLatin1String(name), text(shown), text(outer->viewport()->rect()))));
      }
      const QStringList cut = inspectorCut(inspector);
      QVERIFY2(cut.isEmpty(), qPrintable(QString::number(opening) + QStringLiteral(": ") +
                                         cut.join(QStringLiteral("; "))));
      // Opened again where and as large as it was left.
      if (opening == 1)
        first = inspector->geometry();
      else
        QCOMPARE(inspector->geometry(), first);
      QVERIFY(running(channel));
      act->trigger();
      QVERIFY(!inspector->isVisible());
      QCOMPARE(running(channel), overRun);
      QCOMPARE(view->isAcquiring(), overRun);
    }
    stop->trigger();
  }

 private:
  ScopedPrompts prompts;
  MainWindow* window = nullptr;
  ::DeviceControlDockWidget* dock = nullptr;
};

QTEST_MAIN(DeviceDockScreenTest)
#include "test_device_dock_screen.moc"
