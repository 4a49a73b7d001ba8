// Acquisitions on a view the main window connected to a simulated board,
// set up through the "Device settings" dock the window binds to that view:
// start mode and presets chosen on the dock's widgets, the run started and
// stopped with the window's own actions, in virtual time. Each run ends
// with the simulator's counts and times in the view's document and the
// presets in the document's device record.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QGroupBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSpinBox>
#include <QToolBar>
#include <QtTest>
#include <cstdio>
#include <vector>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceControlDock.h"
#include "DevicePanel.h"
#include "BoardCommands.h"
#include "ElidedLabel.h"
#include "HarlinAdminRecords.h"
#include "HvPage.h"
#include "MainWindow.h"
#include "Model.h"
#include "ModelParameter.h"
#include "Prompts.h"
#include "Sarvok.h"
#include "Spectra.h"
#include "TovrinSplitWidget.h"
#include "../device/dock/support_form.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_device.h"
#include "support_screen.h"
#include "varnmca.h"
#include "varnmca_sim.h"
#include "CustomDialog.h"
#include "Oscilloscope.h"

#ifdef VELOTRA_TEST_XLIB
#include <X11/Xlib.h>
// Xlib's macros would shadow Qt's names below.
#undef Bool
#undef None
#undef Status
#undef Unsorted
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#endif

namespace {

bool acquiring(VARN::Channel* c) {
  return c->getParameter(VARN::MODEL_PARAM_CH_ACQUISITION_STARTED)->currentValue().codename ==
         VARN::MODEL_VALUE_TRUE;
}

// What the simulated board holds for a channel, read past the adapter and
// the model.
struct DeviceSpectrum {
  std::vector<uint32_t> counts;
  double real = 0, live = 0;
};

DeviceSpectrum onDevice(VARN::Channel* c) {
  DeviceSpectrum d;
  const VARN_MCA_HANDLE s = c->spectrum()->getHandle();
  uint32_t bins = 0;
  uint64_t real = 0, live = 0;
  if (VARN_MCA_GetData(s, VARN_MCA_DATA_SPECTRUM, VARN_MCA_FIELD(VARN_MCA_SPECTRUM_BINS), &bins) !=
      0)
    return d;
  std::vector<uint32_t> all(ENERGYSPECTRUM_MAXLEN, 0);
  VARN_MCA_GetData(s, VARN_MCA_DATA_SPECTRUM, VARN_MCA_FIELD(VARN_MCA_SPECTRUM_COUNTS), all.data());
  VARN_MCA_GetData(s, VARN_MCA_DATA_SPECTRUM, VARN_MCA_FIELD(VARN_MCA_SPECTRUM_REAL_TIME), &real);
  VARN_MCA_GetData(s, VARN_MCA_DATA_SPECTRUM, VARN_MCA_FIELD(VARN_MCA_SPECTRUM_LIVE_TIME), &live);
  d.counts.assign(all.begin(), all.begin() + bins);
  d.real = real / 1e9;
  d.live = live / 1e9;
  return d;
}

// The view's document holds what the board counted, channel for channel,
// with the board's times.
void documentHoldsDevice(TovrinSplitWidget* view, VARN::Channel* c) {
  const DeviceSpectrum d = onDevice(c);
  QVERIFY(!d.counts.empty());
  std::vector<uint32_t> doc;
  QCOMPARE(gxSPCGetSpectrum(view->gxHandle, &doc), 0);
  QCOMPARE(doc.size(), d.counts.size());
  QVERIFY(doc == d.counts);
  uint64_t total = 0;
  for (uint32_t n : doc) total += n;
  QVERIFY(total > 0);
  double live = 0, real = 0;
  QCOMPARE(gxSPCGetAcqTimes(view->gxHandle, &live, &real), 0);
  QCOMPARE(qRound64(real * 1000), qRound64(d.real * 1000));
  QCOMPARE(qRound64(live * 1000), qRound64(d.live * 1000));
}

int indexOfData(QComboBox* box, const char* codename) {
  for (int i = 0; i < box->count(); ++i)
    if (box->itemData(i).toString() == QLatin1String(codename)) return i;
  return -1;
}

// A click on a preset group's check box: it toggles, then tells.
void clickGroup(QGroupBox* group, bool checked) {
  group->setChecked(checked);
  emit group->clicked(checked);
}

// Whether each show of a widget found it a window of its own.
class ShowWatch : public QObject {
 public:
  QList<bool> shows;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show)
      if (auto* widget = qobject_cast<QWidget*>(o)) shows << widget->isWindow();
    return false;
  }
};

// The X server's own view of the widget's window: mapped and viewable.
bool viewable(QWidget* widget) {
#ifdef VELOTRA_TEST_XLIB
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XWindowAttributes attributes{};
  const bool got =
      XGetWindowAttributes(display, static_cast<Window>(widget->winId()), &attributes) != 0;
  XCloseDisplay(display);
  return got && attributes.map_state == IsViewable;
#else
  return widget->isVisible() && widget->windowHandle() && widget->windowHandle()->isExposed();
#endif
}

}  // namespace

class DeviceDockWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    // The device model hears the adapter's events only once it exists.
    VARN::Model::instance();
  }

  void init() {
    VelotraSettings s;
    for (const QString& k : s.allKeys()) s.remove(k);
    s.setValue(QStringLiteral("preferences/program/usersSupport"), false);
    userSession().applyUsersSupport(false);
  }

  // Runs set up on the dock and started from the window: a real-time
  // preset with equal times (the real time wins), a live-time preset that
  // comes before a longer real time, no preset (the user stops it), and a
  // synchronised start of both channels of the board.
  void runsThroughTheDock_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("live");  // preset seconds, 0 off
    QTest::addColumn<int>("real");
    QTest::addColumn<int>("acqMode");
    QTest::addColumn<double>("presetValue");
    QTest::addColumn<QString>("question");  // empty: stopped by the user, nothing asked
    QTest::addColumn<double>("stopReal");   // the real time of the stop, 0: a live stop
    QTest::addColumn<double>("stopLive");
    QTest::newRow("single, real time")
        << "MODEL_VALUE_SW_INDEPENDENT" << 5 << 5 << 2 << 5.0 << "real time of 5 s, " << 5.0 << 0.0;
    QTest::newRow("single, live time") << "MODEL_VALUE_SW_INDEPENDENT" << 300 << 600 << 3 << 300.0
                                       << "live time of 300 s, " << 0.0 << 300.0;
    QTest::newRow("single, no preset")
        << "MODEL_VALUE_SW_INDEPENDENT" << 0 << 0 << 0 << 0.0 << "" << 20.0 << 0.0;
    QTest::newRow("synchronised, real time")
        << "MODEL_VALUE_SW_SYNCHRO" << 0 << 5 << 2 << 5.0 << "real time of 5 s, " << 5.0 << 0.0;
  }
  void runsThroughTheDock() {
    QFETCH(QString, mode);
    QFETCH(int, live);
    QFETCH(int, real);
    QFETCH(int, acqMode);
    QFETCH(double, presetValue);
    QFETCH(QString, question);
    QFETCH(double, stopReal);
    QFETCH(double, stopLive);
    const bool pair = mode == QLatin1String("MODEL_VALUE_SW_SYNCHRO");
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = nullptr;
    TovrinSplitWidget* second = nullptr;
    ::DeviceControlDockWidget* dock = nullptr;
    VARN::Channel* ch = openSettings(w, view, dock);
    QVERIFY(ch);
    QCOMPARE(dock->document(), view->gxHandle);
    QCOMPARE(dock->device(), view->device());
    VARN::DeviceControlDockWidget* panel = dock->panel();
    auto u = docktest::form(dock);
    QCOMPARE(ch->getIndex(), 0);
    VARN::Channel* other = VARN::otherChannel(ch);
    QVERIFY(other);
    if (pair) {
      // The partner channel gets a view of its own, through the window's
      // connection command; the dock follows the view made active again.
      QVERIFY(connectChannel(w, other));
      second = w.currentView();
      QVERIFY(second != view);
      activate(w, view);
      QCOMPARE(dock->document(), view->gxHandle);
      QCOMPARE(panel->activeChannel(), ch);
    }

    const int i = indexOfData(u->comboBox_SMode, mode.toLatin1().constData());
    QVERIFY(i >= 0);
    if (u->comboBox_SMode->currentIndex() != i) u->comboBox_SMode->setCurrentIndex(i);
    u->checkBox_ApplyAll->setChecked(pair);
    if (live) {
      clickGroup(u->groupBox_SLiveTime, true);
      u->spinBox_liveT->setValue(live);
    }
    if (real) {
      clickGroup(u->groupBox_SRealTime, true);
      u->spinBox_realT->setValue(real);
    }
    // The record words of the mode, in the adapter's records of the views.
    QCOMPARE(view->device()->boardLevel, pair ? 1 : 0);
    QCOMPARE(view->device()->skipStartStop, 0);
    if (second) QCOMPARE(second->device()->boardLevel, 1);
    // The presets in the document's device record.
    stDevice d;
    QCOMPARE(gxDEVGetDevice(view->gxHandle, &d), 0);
    QCOMPARE(d.acquisitionMode, acqMode);
    QCOMPARE(double(d.presetValue), presetValue);

    p.scripted.clearAsked();
    p.scripted.pushButton(QMessageBox::Yes);  // the high voltage is off: start anyway
    if (!question.isEmpty()) p.scripted.pushButton(QMessageBox::Yes);
    trigger(w, "startAct");
    QVERIFY(view->isAcquiring());
    tick(view, second, 0.5);
    QVERIFY(acquiring(ch));
    QCOMPARE(acquiring(other), pair);
    QVERIFY(!u->comboBox_SMode->isEnabled());  // locked while the board runs
    if (second) QVERIFY(second->isAcquiring());

    if (pair) {
      u->tabWidget_Settings->setCurrentWidget(u->tab_RunControl);
      picture(w, dock, QStringLiteral("device_dock_window_synchronised_run"));
    }

    // Presets stop the board by itself; without one the user stops it.
    const double step = live >= 100 ? 10 : 0.5;
    for (int n = 0; n < 200 && view->isAcquiring(); ++n) {
      if (question.isEmpty() && onDevice(ch).real >= stopReal - 1e-9) break;
      tick(view, second, step);
    }
    if (question.isEmpty()) {
      QVERIFY(view->isAcquiring());
      trigger(w, "stopAct");
    }
    QVERIFY(!view->isAcquiring());
    QVERIFY(!acquiring(ch));
    QVERIFY(!acquiring(other));
    if (second) QVERIFY(!second->isAcquiring());
    QVERIFY(u->comboBox_SMode->isEnabled());

    // What the board stopped at, against the preset.
    const DeviceSpectrum stopped = onDevice(ch);
    if (stopReal > 0) QCOMPARE(qRound64(stopped.real * 1000), qRound64(stopReal * 1000));
    if (stopLive > 0) {
      QCOMPARE(qRound64(stopped.live * 1000), qRound64(stopLive * 1000));
      QVERIFY(stopped.real > stopLive);
    }
    documentHoldsDevice(view, ch);
    if (second) documentHoldsDevice(second, other);

    // The panel's question at the stop, answered Yes: the run stays over.
    int asked = 0;
    for (const auto& a : p.scripted.asked())
      if (a.title == QLatin1String("Acquisition status")) {
        ++asked;
        QCOMPARE(a.text,
                 QStringLiteral("Preset stop condition met: ") + question +
                     QStringLiteral(" ok to stop acquisition?\nPress No to ignore presets."));
      }
    QCOMPARE(asked, question.isEmpty() ? 0 : 1);
    tick(view, second, 5);
    QVERIFY(!acquiring(ch));

    QCOMPARE(gxDEVGetDevice(view->gxHandle, &d), 0);
    QCOMPARE(d.acquisitionMode, acqMode);
    QCOMPARE(double(d.presetValue), presetValue);
    disconnectAll(w, p);
  }

  // A preset met is asked about over the run's final figures: the status
  // bar and the document hold the real time the board stopped at when the
  // question comes, not the tick's before it.
  void presetQuestionOverFinalFigures() {
    struct Watching : ScriptedPrompts {
      MainWindow* window = nullptr;
      TovrinSplitWidget* view = nullptr;
      QString bar;
      double real = -1;
      QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon,
                                          const QString& title, const QString& text,
                                          QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton) override {
        if (title == QLatin1String("Acquisition status") && window && view) {
          bar = window->findChild<ElidedLabel*>(QStringLiteral("acqInfoLabel"))->text();
          double live = 0;
          gxSPCGetAcqTimes(view->gxHandle, &live, &real);
        }
        return ScriptedPrompts::message(parent, icon, title, text, buttons, defaultButton);
      }
    } watching;
    Prompts::install(&watching);
    const auto uninstall = qScopeGuard([] { Prompts::install(nullptr); });
    MainWindow w(false);
    TovrinSplitWidget* view = nullptr;
    ::DeviceControlDockWidget* dock = nullptr;
    VARN::Channel* ch = openSettings(w, view, dock);
    QVERIFY(ch);
    watching.window = &w;
    watching.view = view;
    auto u = docktest::form(dock);
    clickGroup(u->groupBox_SRealTime, true);
    u->spinBox_realT->setValue(5);
    watching.pushButton(QMessageBox::Yes);  // the high voltage is off: start anyway
    watching.pushButton(QMessageBox::Yes);  // stop at the preset
    trigger(w, "startAct");
    // Ticks that end between the device's clock steps: the board stops at
    // 5 s while the view last read 4.2 s.
    for (int n = 0; n < 20 && watching.real < 0; ++n) tick(view, nullptr, 0.7);
    QCOMPARE(watching.real, 5.0);
    QVERIFY2(watching.bar.contains(QStringLiteral("RealTime = 5.0;")), qPrintable(watching.bar));
    ScopedPrompts quiet;
    disconnectAll(w, quiet);
  }

  // No to the question at the stop: the presets go and the run goes on in
  // the same view until the user stops it.
  void presetIgnoredRunGoesOn() {
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = nullptr;
    ::DeviceControlDockWidget* dock = nullptr;
    VARN::Channel* ch = openSettings(w, view, dock);
    QVERIFY(ch);
    auto u = docktest::form(dock);
    clickGroup(u->groupBox_SRealTime, true);
    u->spinBox_realT->setValue(5);
    p.scripted.pushButton(QMessageBox::Yes);  // the high voltage is off: start anyway
    p.scripted.pushButton(QMessageBox::No);
    trigger(w, "startAct");
    p.scripted.clearAsked();
    for (int n = 0; n < 40 && p.scripted.asked().isEmpty(); ++n) tick(view, nullptr, 0.5);
    QCOMPARE(p.scripted.asked().size(), 1);
    QCOMPARE(onDevice(ch).real, 5.0);
    for (int n = 0; n < 4; ++n) tick(view, nullptr, 0.5);
    QVERIFY(acquiring(ch));
    QVERIFY(view->isAcquiring());
    QCOMPARE(onDevice(ch).real, 7.0);
    QVERIFY(!u->groupBox_SRealTime->isChecked());
    trigger(w, "stopAct");
    QVERIFY(!acquiring(ch));
    // The record follows once the run has handed the document back.
    QCoreApplication::processEvents();
    stDevice d;
    QCOMPARE(gxDEVGetDevice(view->gxHandle, &d), 0);
    QCOMPARE(d.acquisitionMode, 0);
    QCOMPARE(double(d.presetValue), 0.0);
    documentHoldsDevice(view, ch);
    QCOMPARE(p.scripted.asked().size(), 1);
    disconnectAll(w, p);
  }

  // Closing the view while its board acquires: the view asks first (No
  // keeps it and the run), then goes with its connection; the dock lets go
  // of it and the board's later ticks reach nothing that is gone.
  void closingTheViewWhileAcquiring() {
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = nullptr;
    ::DeviceControlDockWidget* dock = nullptr;
    VARN::Channel* ch = openSettings(w, view, dock);
    QVERIFY(ch);
    trigger(w, "startAct");
    tick(view, nullptr, 1);
    QVERIFY(acquiring(ch));
    QMdiSubWindow* sub = w.findChild<QMdiArea*>()->activeSubWindow();
    QVERIFY(sub && sub->widget() == view);

    p.scripted.pushButton(QMessageBox::No);  // keep the connection
    sub->close();
    QCOMPARE(w.findChildren<TovrinSplitWidget*>().size(), 1);
    QVERIFY(view->isAcquiring());
    QVERIFY(dock->isVisible());

    QPointer<TovrinSplitWidget> gone(view);
    p.scripted.pushButton(QMessageBox::Yes);  // close it anyway
    p.scripted.pushButton(QMessageBox::No);   // without saving
    sub->close();
    QTRY_VERIFY(gone.isNull());
    QVERIFY(!dock->isVisible());
    VARN_SIM_AdvanceTime(2);
    QTest::qWait(600);  // the timers that are left run once
    // The board went on counting: connecting again offers to keep its run.
    p.scripted.clearAsked();
    p.scripted.pushButton(QMessageBox::Yes);
    w.setDeviceConnectionRequest(QString::fromLatin1(simdevice::kAddress), simdevice::kIndex,
                                 QString::number(simdevice::kSerial), QString(), QString());
    QVERIFY(w.connectDevice());
    QCOMPARE(p.scripted.asked().size(), 1);
    QVERIFY(p.scripted.asked()[0].text.startsWith(
        QStringLiteral("Connected hardware is still acquiring.")));
    view = w.currentView();
    trigger(w, "deviceSettingsAct");
    QCOMPARE(dock->document(), view->gxHandle);
    ch = dock->panel()->activeChannel();
    QVERIFY(ch);
    tick(view, nullptr, 1);
    QVERIFY(view->isAcquiring());
    QVERIFY(acquiring(ch));
    documentHoldsDevice(view, ch);
    disconnectAll(w, p);
  }

  // The document's HV is the supply's at every hand-over of the record: a
  // run at 1000 V saves 1000 V, and once the supply is off the record says
  // 0 V, not what the monitor cached before.
  void recordHoldsTheMonitoredHv() {
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = nullptr;
    ::DeviceControlDockWidget* dock = nullptr;
    VARN::Channel* ch = openSettings(w, view, dock);
    QVERIFY(ch);
    VARN::DeviceControlDockWidget* panel = dock->panel();
    auto u = docktest::form(dock);
    u->spinBox_Ramp0->setValue(50);
    switchHv0On(dock, 1000);
    trigger(w, "startAct");
    for (int n = 0; n < 60; ++n) tick(view, nullptr, 1);
    trigger(w, "stopAct");
    QCoreApplication::processEvents();  // the record follows the stop
    const QString file = QDir(home.path()).filePath(QStringLiteral("run.gxml"));
    // What a save puts into the file, read back as a new document would.
    auto savedHv = [&] {
      void* back = nullptr;
      stDevice d;
      gxAddHarlin(&back);
      const bool ok = gxWriteGXMLVelotra(view->gxHandle, file) == 0 &&
                      gxReadGXML(back, file, GXML_DOCUMENT) == 0 && gxDEVGetDevice(back, &d) == 0;
      gxDelHarlin(&back);
      return ok ? d.highVoltage : -1.0f;
    };
    QCOMPARE(qRound(savedHv()), 1000);

    // Switched off, the supply ramps down: the record follows it to 0 V.
    u->pushButton_HVPow0->click();
    for (int n = 0; n < 30 && u->lineEdit_VMon0->text() != QLatin1String("0"); ++n) {
      VARN_SIM_AdvanceTime(1);
      panel->hvPage()->refreshHVMonitors();
    }
    QCOMPARE(u->lineEdit_HVSt0->text(), QStringLiteral("OFF"));
    QCOMPARE(u->lineEdit_VMon0->text(), QStringLiteral("0"));
    QCOMPARE(qRound(savedHv()), 0);
    disconnectAll(w, p);
  }

  // Start with every high-voltage supply of the board off warns first,
  // naming the board: No leaves the channel idle, Yes starts; with a supply
  // on nothing is asked.
  void startWithTheHighVoltageOff_data() {
    QTest::addColumn<bool>("hvOn");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("started");
    QTest::newRow("off, not started") << false << int(QMessageBox::No) << false;
    QTest::newRow("off, started anyway") << false << int(QMessageBox::Yes) << true;
    QTest::newRow("on") << true << int(QMessageBox::NoButton) << true;
  }
  void startWithTheHighVoltageOff() {
    QFETCH(bool, hvOn);
    QFETCH(int, answer);
    QFETCH(bool, started);
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = nullptr;
    ::DeviceControlDockWidget* dock = nullptr;
    VARN::Channel* ch = openSettings(w, view, dock);
    QVERIFY(ch);
    if (hvOn) switchHv0On(dock, 1000);
    p.scripted.clearAsked();
    if (answer != QMessageBox::NoButton) p.scripted.pushButton(QMessageBox::StandardButton(answer));
    trigger(w, "startAct");
    int warned = 0;
    for (const auto& a : p.scripted.asked())
      if (a.text.contains(QStringLiteral("high voltage"))) {
        ++warned;
        QCOMPARE(a.icon, QMessageBox::Warning);
        QVERIFY2(a.text.startsWith(QStringLiteral("The high voltage of QL1100/4711 is off")),
                 qPrintable(a.text));
      }
    QCOMPARE(warned, hvOn ? 0 : 1);
    QCOMPARE(view->isAcquiring(), started);
    QCOMPARE(acquiring(ch), started);
    disconnectAll(w, p);
  }

  // The stop presets from the acquisition toolbar: the device settings
  // open (or come forward) on the run-control page with the presets shown.
  void presetsFromTheToolbar() {
    ScopedPrompts p;
    MainWindow w(false);
    QVERIFY(simdevice::connect(w));
    auto* dock = w.findChild<::DeviceControlDockWidget*>();
    QVERIFY(dock && !dock->isVisible());
    auto* act = w.findChild<QAction*>(QStringLiteral("presetsAct"));
    QVERIFY(act);
    QVERIFY(w.findChild<QToolBar*>(QStringLiteral("Data_acquisition"))->actions().contains(act));
    auto u = docktest::form(dock);
    for (int round = 0; round < 2; ++round) {
      u->tabWidget_Settings->setCurrentIndex(0);
      trigger(w, "presetsAct");
      QVERIFY(dock->isVisible());
      QCOMPARE(u->tabWidget_Settings->currentWidget(), u->tab_RunControl);
      QVERIFY(u->groupBox_presets->isVisible());
    }
    disconnectAll(w, p);
  }

  // Disconnect while the board counts, answered Yes: the run ends on the
  // device, its counts are in the document, the other channel's panel is
  // free again and the next connection finds no run left behind.
  void disconnectEndsTheRun() {
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = nullptr;
    ::DeviceControlDockWidget* dock = nullptr;
    VARN::Channel* ch = openSettings(w, view, dock);
    QVERIFY(ch);
    VARN::Channel* other = VARN::otherChannel(ch);
    QVERIFY(other);
    QVERIFY(connectChannel(w, other));
    TovrinSplitWidget* second = w.currentView();
    activate(w, view);
    trigger(w, "startAct");
    tick(view, second, 2);
    QVERIFY(acquiring(ch));

    p.scripted.clearAsked();
    p.scripted.pushButton(QMessageBox::Yes);  // disconnect anyway
    p.scripted.pushButton(QMessageBox::No);   // without saving
    w.disconnectDevice();
    QCOMPARE(p.scripted.asked().value(0).text,
             QStringLiteral("The detector is still acquiring data !!!\n\nDo you want to "
                            "disconnect anyway?"));
    QTRY_COMPARE(w.findChildren<TovrinSplitWidget*>().size(), 1);
    QVERIFY(!acquiring(ch));
    const DeviceSpectrum stopped = onDevice(ch);
    VARN_SIM_AdvanceTime(600);
    QCOMPARE(onDevice(ch).real, stopped.real);

    activate(w, second);
    trigger(w, "deviceSettingsAct");
    QCOMPARE(dock->panel()->activeChannel(), other);
    QVERIFY(docktest::form(dock)->comboBox_SMode->isEnabled());
    QVERIFY(docktest::form(dock)->groupBox_presets->isEnabled());

    p.scripted.clearAsked();
    QVERIFY(connectChannel(w, ch));
    for (const auto& a : p.scripted.asked())
      QVERIFY2(!a.text.startsWith(QLatin1String("Connected hardware is still acquiring.")),
               qPrintable(a.text));
    disconnectAll(w, p);
  }

  // While an ROI-count preset runs, the status bar names the preset's ROI.
  void roiPresetInTheStatusBar() {
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = nullptr;
    ::DeviceControlDockWidget* dock = nullptr;
    VARN::Channel* ch = openSettings(w, view, dock);
    QVERIFY(ch);
    auto u = docktest::form(dock);
    clickGroup(u->groupBox_SROICounts, true);
    u->doubleSpinBox_ROIC->setValue(1e9);
    u->spinBox_ROI_LLD->setValue(1700);
    u->spinBox_ROI_ULD->setValue(1900);
    const QString expected =
        QStringLiteral("%L1cnts (%L2-%L3)").arg(1000000000).arg(1700).arg(1900);
    QCOMPARE(view->getAcqPresetText(), expected);
    trigger(w, "startAct");
    tick(view, nullptr, 2);
    QVERIFY(acquiring(ch));
    QCOMPARE(view->getAcqPresetText(), expected);
    auto* label = w.findChild<QLabel*>(QStringLiteral("acqInfoLabel"));
    QVERIFY(label);
    QVERIFY2(label->text().contains(expected), qPrintable(label->text()));
    trigger(w, "stopAct");
    QCoreApplication::processEvents();
    QCOMPARE(view->getAcqPresetText(), expected);
    disconnectAll(w, p);
  }

  // The armed notice is told when the run is started in an external start
  // mode, not when the mode is chosen.
  void armedOnlyOnceStarted() {
    ScopedPrompts p;
    MainWindow w(false);
    TovrinSplitWidget* view = nullptr;
    ::DeviceControlDockWidget* dock = nullptr;
    VARN::Channel* ch = openSettings(w, view, dock);
    QVERIFY(ch);
    auto u = docktest::form(dock);
    auto notices = [&] {
      int n = 0;
      for (const auto& a : p.scripted.asked()) n += a.kind == QLatin1String("exec");
      return n;
    };
    p.scripted.clearAsked();
    const int i = indexOfData(u->comboBox_SMode, "MODEL_VALUE_EXT_ONLEVEL");
    QVERIFY(i >= 0);
    u->comboBox_SMode->setCurrentIndex(i);
    dock->panel()->updateGUI();
    QCoreApplication::processEvents();
    QCOMPARE(notices(), 0);
    QVERIFY(u->textEditrun_info->toPlainText().startsWith(
        QStringLiteral("Data acquisition is split into multiple measurements:")));

    int shown = -1;
    p.scripted.pushButton(QMessageBox::Yes);  // the high voltage is off: start anyway
    p.scripted.pushDialog(QDialog::Accepted, [&](QDialog* d) {
      if (auto* c = qobject_cast<custom_dialog*>(d)) shown = c->kind();
    });
    trigger(w, "startAct");
    QCoreApplication::processEvents();
    QCOMPARE(notices(), 1);
    QCOMPARE(shown, int(custom_dialog::ArmedAcquisition));
    // Ended however far it got: the menus may not yet offer Stop.
    if (view->isAcquiring()) view->stopAcq();
    disconnectAll(w, p);
  }

  // The signal inspector opened from its action is a window of its own
  // from its first showing, never a child painted over the main window; on
  // an X display it is mapped and viewable at every opening, and it opens
  // again as large as it was left. The run its
  // opening starts on the idle channel ends when it closes, the view's
  // too: the second opening finds nothing running to warn of.
  void inspectorOpensAsAWindow() {
    ScopedPrompts p;
    MainWindow w(false);
    w.resize(1600, 900);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    TovrinSplitWidget* view = nullptr;
    ::DeviceControlDockWidget* dock = nullptr;
    VARN::Channel* channel = openSettings(w, view, dock);
    QVERIFY(channel);
    QVERIFY(dock->isFloating());
    QVERIFY(!acquiring(channel));
    auto* inspector = w.findChild<::digitalOscilloscope*>();
    QVERIFY(inspector);
    ShowWatch watch;
    inspector->installEventFilter(&watch);
    QSize first;
    for (int opening = 1; opening <= 2; ++opening) {
      trigger(w, "oscilloscopeAct");
      QVERIFY(inspector->isVisible());
      QVERIFY(inspector->isFloating());
      // A window the window manager frames, not Qt's frameless tool window.
      QCOMPARE(inspector->windowType(), Qt::Window);
      QVERIFY2(inspector->viewer()->open, "a warning stands in its place");
      QVERIFY(view->isAcquiring());
      // The menu entry and the toolbar button say the inspector is open.
      QTRY_VERIFY(w.findChild<QAction*>(QStringLiteral("oscilloscopeAct"))->isChecked());
      QVERIFY(!watch.shows.isEmpty());
      for (bool asWindow : watch.shows) QVERIFY(asWindow);
      watch.shows.clear();
      if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        QVERIFY(QTest::qWaitForWindowExposed(inspector));
        // A window manager maps the window itself, after Qt asked it to.
        QTRY_VERIFY_WITH_TIMEOUT(viewable(inspector), 20000);
        // Measured once the manager is done with it.
        QVERIFY(settledByWindowManager(inspector));
      }
      // Opened again as large as it was the first time.
      if (opening == 1)
        first = inspector->size();
      else
        QCOMPARE(inspector->size(), first);
      picture(w, inspector, QStringLiteral("device_inspector_opening_%1").arg(opening));
      trigger(w, "oscilloscopeAct");  // closes it
      QVERIFY(!inspector->isVisible());
      QVERIFY(!acquiring(channel));
      QVERIFY(!view->isAcquiring());
      QTRY_VERIFY(!w.findChild<QAction*>(QStringLiteral("oscilloscopeAct"))->isChecked());
    }
    inspector->removeEventFilter(&watch);
    disconnectAll(w, p);
  }

 private:
  QTemporaryDir home;

  // With VELOTRA_SCREENS set on an X display (xvfb-run at 1600x900), the
  // screen as the user sees it: the window and its floating dock.
  static void picture(MainWindow& w, QWidget* dock, const QString& name) {
    const QString folder = qEnvironmentVariable("VELOTRA_SCREENS");
    if (folder.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    QVERIFY(QDir().mkpath(folder));
    w.resize(1600, 900);
    w.move(0, 0);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    dock->move(1600 - dock->width(), 0);
    QTest::qWait(500);
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QVERIFY(shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
  }

  // Connects the simulated board through the window and opens the
  // "Device settings" dock from its action: the dock's active channel, or
  // null when any step failed.
  static VARN::Channel* openSettings(MainWindow& w, TovrinSplitWidget*& view,
                                     ::DeviceControlDockWidget*& dock) {
    if (!simdevice::connect(w)) return nullptr;
    view = w.currentView();
    dock = w.findChild<::DeviceControlDockWidget*>();
    if (!view || !dock) return nullptr;
    trigger(w, "deviceSettingsAct");
    return dock->isVisible() ? dock->panel()->activeChannel() : nullptr;
  }

  // HV channel 0 switched on at the set point, its supply followed until it
  // reads ON.
  static void switchHv0On(::DeviceControlDockWidget* dock, int volts) {
    auto u = docktest::form(dock);
    u->spinBox_VSet0->setValue(volts);
    u->pushButton_HVPow0->click();
    for (int n = 0; n < 30 && u->lineEdit_HVSt0->text() != QLatin1String("ON"); ++n) {
      VARN_SIM_AdvanceTime(1);
      dock->panel()->hvPage()->refreshHVMonitors();
    }
    QCOMPARE(u->lineEdit_HVSt0->text(), QStringLiteral("ON"));
  }

  // A view of the channel through the window's connection command.
  static bool connectChannel(MainWindow& w, VARN::Channel* channel) {
    char reference[64];
    std::snprintf(reference, sizeof reference, "channel://%x", unsigned(channel->getHandle()));
    w.setDeviceConnectionRequest(QString::fromLatin1(reference), 1000,
                                 QString::number(simdevice::kSerial), QString(), QString());
    return w.connectDevice();
  }

  static void trigger(MainWindow& w, const char* action) {
    auto* a = w.findChild<QAction*>(QLatin1String(action));
    QVERIFY2(a && a->isEnabled(), action);
    a->trigger();
  }

  static void activate(MainWindow& w, TovrinSplitWidget* view) {
    auto* area = w.findChild<QMdiArea*>();
    for (QMdiSubWindow* s : area->subWindowList())
      if (s->widget() == view) area->setActiveSubWindow(s);
    QCOMPARE(w.currentView(), view);
  }

  // Device time goes on, then each view takes its refresh tick, as its
  // timer would.
  static void tick(TovrinSplitWidget* view, TovrinSplitWidget* second, double seconds) {
    VARN_SIM_AdvanceTime(seconds);
    view->updateAcq();
    if (second) second->updateAcq();
  }

  static void disconnectAll(MainWindow& w, ScopedPrompts& p) {
    while (TovrinSplitWidget* v = w.currentView()) {
      if (v->isAcquiring()) trigger(w, "stopAct");
      p.scripted.pushButton(QMessageBox::No);
      const int before = w.findChildren<TovrinSplitWidget*>().size();
      w.disconnectDevice();
      QTRY_COMPARE(w.findChildren<TovrinSplitWidget*>().size(), before - 1);
    }
  }
};

QTEST_MAIN(DeviceDockWindowTest)
#include "test_device_dock_window.moc"
