// The parameter monitor on the simulator in manual time, its ticks driven
// by the test: refresh and watches, the silent stop on a lost channel, the
// box of a device error (shown after the tick returns), one box for the
// monitors that share a lost-link flag, and the period. And the box the
// adapter's stale-connection callback asks for.
#include <QLineEdit>
#include <QProgressBar>
#include <QtTest>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "HVChannel.h"
#include "Model.h"
#include "Monitor.h"
#include "Spectra.h"
#include "support_model.h"

using namespace VARN;
using namespace modeltest;

// Each test starts from a rebuilt simulated network with one connected device, and its channel is
// looked up from the device record. A test registers what the monitor should touch and then calls
// start(), which runs the first tick before it returns. Further ticks come from calling Update()
// directly or, once, from the real timer. Message boxes are collected by a notifier and arrive
// only after settle(), so a check that no box came is worth something only after that call.
class MonitorTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    buildNetwork();
    record = connectDevice(kSerialA);
    QVERIFY(record);
    // The lookup result is cast because the handle could belong to another kind of node. If the
    // cast gives null, the QVERIFY below fails init and Qt Test does not run the test function
    // with a null channel.
    ch = dynamic_cast<Channel*>(MCALibHandled::lookup(Model::deviceRecordHandle(record)));
    QVERIFY(ch);
  }
  void cleanup() { resetModel(); }

  void ticksRefreshAndRunTheWatches();
  void aLostChannelStopsItSilently();
  void aBoardThatGoesStopsItSilently();
  void anErrorStopsItWithTheBoxAfterTheTick();
  void monitorsSharingAFlagShowOneBox();
  void periodWhenIdleAndWhenRunning();
  void nullArgumentsAreRefused();
  void staleConnectionBoxComesAfterTheCall();

 private:
  // Kept because one test closes the device through it. That frees the board, and ch must not be
  // used from then on.
  DeviceHandle* record = nullptr;
  Channel* ch = nullptr;
};

void MonitorTest::ticksRefreshAndRunTheWatches() {
  RecordingNotifier boxes;
  VARNMonitor monitor;
  QLineEdit icr, threshold;
  QProgressBar bar;
  bar.setRange(0, 100);
  monitor.addControl("MON", "PARAM_CH_ICR_COUNTS", &icr);
  monitor.addControl("MON", PARAM_CH_THRESHOLD, &threshold);
  monitor.setMapParametrized("MON", ch);
  int actions = 0;
  monitor.addParameter(ch->getParameter(PARAM_CH_THRESHOLD));
  monitor.addWidget(&threshold);
  // The condition is tested on the watched parameter and the action gets the registered widget. At
  // the starting threshold of 100 the condition is false, so start() leaves actions at 0; at 900
  // it holds.
  monitor.addCallback([](ModelParameter* p) { return p->getValue().number > 500; },
                      [&actions](QObject* w) {
                        ++actions;
                        QVERIFY(qobject_cast<QLineEdit*>(w));
                      });
  monitor.addProgressBar(&bar);
  monitor.setPeriod(300);
  monitor.start();
  QVERIFY(monitor.isRunning());
  QCOMPARE(monitor.timer.interval(), 300);
  QCOMPARE(monitor.tickCount, 1);
  QCOMPARE(threshold.text(), QString("100"));
  QCOMPARE(icr.text(), QString("0"));
  QCOMPARE(actions, 0);
  // The device runs and changes; each tick shows it.
  QCOMPARE(VARN_MCA_SendCommand(ch->getHandle(), VARN_MCA_CMD_START, 0, 0), 0);
  VARN_SIM_AdvanceTime(2);
  QCOMPARE(rawSet(ch->getHandle(), PARAM_CH_THRESHOLD, 900), 0);
  monitor.Update();
  QCOMPARE(threshold.text(), QString("900"));
  // The simulator's clock moves only when the test advances it, so the raw count rate read here is
  // still the one the tick displayed.
  QCOMPARE(icr.text().toDouble(), raw(ch->getHandle(), "PARAM_CH_ICR_COUNTS"));
  QVERIFY(icr.text().toDouble() > 1000);
  QCOMPARE(actions, 1);
  monitor.Update();
  // The action runs on each tick while the condition holds, not just when it becomes true: two
  // ticks at 900 give two actions.
  QCOMPARE(actions, 2);
  QCOMPARE(monitor.tickCount, 3);
  QCOMPARE(bar.value(), 3);
  // The timer ticks too.
  QTRY_VERIFY_WITH_TIMEOUT(monitor.tickCount >= 4, 3000);
  monitor.stop();
  QVERIFY(!monitor.isRunning());
  // Read after stop() because the wait above may let more than four ticks through. The bar is
  // compared with the real count.
  const int ticks = monitor.tickCount;
  QCOMPARE(bar.value(), ticks);  // kept by stop
  settle();
  QVERIFY(boxes.texts.isEmpty());
}

void MonitorTest::aLostChannelStopsItSilently() {
  RecordingNotifier boxes;
  VARNMonitor monitor;
  QProgressBar bar;
  bar.setRange(0, 100);
  // The watch sits on a spectrum parameter while the lost state is set on the channel, so the
  // monitor has to find the loss through the node's channel.
  monitor.addParameter(ch->spectrum()->getParameter(PARAM_ENERGY_SPECTRUM_NBINS));
  QLineEdit e;
  monitor.addWidget(&e);
  int actions = 0;
  monitor.addCallback([](ModelParameter*) { return true; }, [&actions](QObject*) { ++actions; });
  monitor.addProgressBar(&bar);
  monitor.start();
  QCOMPARE(actions, 1);
  ch->getParameter(MODEL_PARAM_CH_CONNECTED)->setValue(std::string(MODEL_VALUE_FALSE));
  monitor.Update();
  QVERIFY(!monitor.isRunning());
  // The condition is constantly true, so a second action would have been counted had the callbacks
  // run. The lost check therefore comes before them.
  QCOMPARE(actions, 1);
  QCOMPARE(bar.value(), 2);  // one last step
  settle();
  QVERIFY(boxes.texts.isEmpty());
  // A watch on a ROI never counts as lost.
  VARNMonitor roiMonitor;
  // The channel is still marked as disconnected here, so these two checks show that the ROI and HV
  // watches ignore that mark.
  roiMonitor.addParameter(ch->spectrum()->roi(0)->getParameter(PARAM_ROI_LOW));
  QVERIFY(!roiMonitor.isChannelLost());
  // Nor one on the HV of a board that is still open.
  roiMonitor.addParameter(ch->getBoard()->hvChannels()[0]->getParameter(PARAM_HVCH_STATUS));
  QVERIFY(!roiMonitor.isChannelLost());
}

void MonitorTest::aBoardThatGoesStopsItSilently() {
  RecordingNotifier boxes;
  VARNMonitor monitor;
  QLineEdit vmon;
  // Borrowed from the board. It dangles once the record is disconnected below, so it is used only
  // for the setup.
  HVChannel* hv = ch->getBoard()->hvChannels()[0].get();
  monitor.addControl("HV", PARAM_HVRANGE_VMON, &vmon);
  // The monitor now refers to the board in two ways: through the control map to the HV range, and
  // through the watch to the HV channel's status. Both must be dropped before the board is freed.
  monitor.setMapParametrized("HV", hv->ranges()[0].get());
  monitor.addParameter(hv->getParameter(PARAM_HVCH_STATUS));
  monitor.addWidget(&vmon);
  monitor.addCallback([](ModelParameter* p) { return p->getValue().number >= 0; }, [](QObject*) {});
  monitor.start();
  // The last channel closes: the board leaves the tree and is freed, and the
  // monitor lets go of it first.
  disconnectRecord(record);
  settle();
  QVERIFY(Model::instance().boards().empty());
  QCOMPARE(int(Model::instance().retiredCount()), 0);
  monitor.Update();
  QVERIFY(!monitor.isRunning());
  monitor.Update();  // nothing left to touch
  QVERIFY(boxes.texts.isEmpty());
}

void MonitorTest::anErrorStopsItWithTheBoxAfterTheTick() {
  RecordingNotifier boxes;
  LogCapture log(0);
  VARNMonitor monitor;
  QLineEdit e;
  monitor.addParameter(ch->getParameter(PARAM_CH_THRESHOLD));
  monitor.addWidget(&e);
  monitor.addCallback(
      [](ModelParameter*) -> bool { throw VARNMCAException("Can't read it.", "", -5); },
      [](QObject*) {});
  // The condition throws inside this first tick. The monitor catches it, so start() returns
  // normally with the monitor already stopped.
  monitor.start();
  QVERIFY(!monitor.isRunning());
  QVERIFY(boxes.texts.isEmpty());  // not inside the tick
  settle();
  QCOMPARE(boxes.titles, QStringList{"Save"});
  QCOMPARE(boxes.texts,
           QStringList{
               "An error occurred updating monitor, monitoring stopped: Can't read it. [ERR -5]"});
  QVERIFY(log.contains(
      "[EE] An error occurred updating monitor, monitoring stopped: Can't read it. [ERR -5]"));
}

void MonitorTest::monitorsSharingAFlagShowOneBox() {
  RecordingNotifier boxes;
  // Declared before the monitors so that it outlives them, since they keep its address.
  bool lost = false;
  VARNMonitor first, second, alone;
  first.lostFlag = second.lostFlag = &lost;
  for (VARNMonitor* m : {&first, &second, &alone}) {
    m->addParameter(ch->getParameter(PARAM_CH_THRESHOLD));
    // The monitor itself serves as the watched object, as the action ignores its argument.
    m->addWidget(m);
    m->addCallback([](ModelParameter* p) { return p->getValue().number > 0; }, [](QObject*) {});
  }
  QCOMPARE(VARN_SIM_SetLinkLost(kSerialA, VARN_MCA_ERR_COMMUNICATION), 0);
  first.start();
  // The first monitor's failed read has already set the flag, so this one stops too but asks for
  // no second box.
  second.start();
  QVERIFY(!first.isRunning() && !second.isRunning());
  QVERIFY(lost);
  settle();
  QCOMPARE(boxes.texts.size(), 1);
  // The text is the fixed opening, the exception's full text and a second line about the lost
  // link. The -5 error in the test before gets no such second line.
  QCOMPARE(
      boxes.texts[0],
      QString(
          "An error occurred updating monitor, monitoring stopped: Cannot get value of parameter "
          "PARAM_CH_THRESHOLD [ERR -7]\nCommunication with Device lost. Restart Velotra and "
          "reconnect."));
  // A monitor without a flag tells every time.
  QCOMPARE(VARN_SIM_SetLinkLost(kSerialA, VARN_MCA_ERR_TIMEOUT), 0);
  alone.start();
  settle();
  QCOMPARE(boxes.texts.size(), 2);
  QVERIFY(boxes.texts[1].endsWith(
      "[ERR -8]\nCommunication with Device lost. Restart Velotra and reconnect."));
  QCOMPARE(VARN_SIM_SetLinkLost(kSerialA, 0), 0);
}

void MonitorTest::periodWhenIdleAndWhenRunning() {
  VARNMonitor monitor;
  QCOMPARE(monitor.period, 1000.0);
  monitor.setPeriod(500);
  QCOMPARE(monitor.period, 500.0);
  QVERIFY(!monitor.isRunning());
  QCOMPARE(monitor.tickCount, 0);
  monitor.start();
  monitor.Update();
  monitor.Update();
  QCOMPARE(monitor.tickCount, 3);
  monitor.setPeriod(250.7);
  QVERIFY(monitor.isRunning());
  // The fraction is cut, not rounded: 250.7 gives 250 ms.
  QCOMPARE(monitor.timer.interval(), 250);
  QCOMPARE(monitor.tickCount, 1);  // restarted from 0 and ticked at once
  monitor.stop();
  // On a stopped monitor a new period is just stored. It neither starts the timer nor resets the
  // count, which stays at 1.
  monitor.setPeriod(1000);
  QVERIFY(!monitor.isRunning());
  QCOMPARE(monitor.tickCount, 1);
}

void MonitorTest::nullArgumentsAreRefused() {
  VARNMonitor monitor;
  const struct {
    std::function<void()> call;
    const char* message;
  } rows[] = {
      {[&] { monitor.addCallback([](ModelParameter*) { return true; }, nullptr); },
       "condition and execution callbacks cannot be NULL"},
      {[&] { monitor.addCallback(nullptr, [](QObject*) {}); },
       "condition and execution callbacks cannot be NULL"},
      {[&] { monitor.addParameter(nullptr); }, "model param cannot be NULL"},
      {[&] { monitor.addWidget(nullptr); }, "model param widget cannot be NULL"},
      {[&] { monitor.addProgressBar(nullptr); }, "model param progressbar cannot be NULL"},
  };
  for (const auto& r : rows) {
    try {
      r.call();
      // Reached only when the call did not throw; the expected message then names the failing row.
      QFAIL(r.message);
    } catch (const VARNMCAException& e) {
      QCOMPARE(e.message(), std::string(r.message));
      QCOMPARE(e.code(), -1);
    }
  }
  monitor.start();
  QCOMPARE(monitor.tickCount, 1);  // nothing was added
}

void MonitorTest::staleConnectionBoxComesAfterTheCall() {
  RecordingNotifier boxes;
  DeviceHandle* d = nullptr;
  // The call reports its failure by return code and leaves the handle null. The box is queued and
  // shows up only after settle().
  QCOMPARE(OpenDeviceEx(addressOf(kSerialB).c_str(), 3, &d, 2000), -8);
  QVERIFY(!d);
  QVERIFY(boxes.texts.isEmpty());
  settle();
  QCOMPARE(boxes.titles, QStringList{"Error"});
  QCOMPARE(boxes.texts,
           QStringList{"You selected an old connection which is not active anymore.\nStart a new "
                       "connection to use the device."});
}

QTEST_MAIN(MonitorTest)
#include "test_monitor.moc"
