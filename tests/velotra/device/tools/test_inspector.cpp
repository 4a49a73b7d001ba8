// The signal inspector on the simulated digitiser: what opening and closing
// do to the board and the channel, the warnings that stand in its place, the
// plotted pulses (found by their pixels at 1600x900), the cursors, and the
// waveform files read back by readers of their own.
#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtEndian>
#include <QStyle>
#include <QStyleOption>
#include <QtTest>
#include <cstring>
#include <functional>
#include <qcustomplot.h>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "CustomDialog.h"
#include "DocumentState.h"
#include "Model.h"
#include "ModelParameter.h"
#include "Oscilloscope.h"
#include "OscilloscopeForm.h"
#include "Parametrized.h"
#include "Prompts.h"
#include "Spectra.h"
#include "UserRights.h"
#include "support_tools.h"
#include "ui_custom_dialog.h"
#include "varnmca_sim.h"

using namespace toolstest;

namespace {

double number(VARN::ParametrizedBase* node, const char* codename) {
  return node->getParameter(codename)->getValue().number;
}

std::string codename(VARN::ParametrizedBase* node, const char* codename) {
  return node->getParameter(codename)->getValue().codename;
}

void set(VARN::ParametrizedBase* node, const char* codename, double value) {
  node->getParameter(codename)->setValue(value);
}

// A board of the simulated network with channel 0 taken as a view takes it,
// and the dock bound to it, at 1600x900.
struct Bench {
  ScriptedPrompts prompts;
  VARN::Board* board = nullptr;
  VARN::Channel* channel = nullptr;
  DeviceHandle* record = nullptr;
  std::unique_ptr<::digitalOscilloscope> dock;

  // beforeTaking runs on the board before the view takes the channel (what
  // the record reads when it opens).
  explicit Bench(int index = 0, const std::function<void(VARN::Board*)>& beforeTaking = {}) {
    Prompts::install(&prompts);
    buildNetwork();
    board = openBoard("eth://192.168.1.10");
    if (beforeTaking) beforeTaking(board);
    record = takeChannel(board, index);
    channel = board->channels()[size_t(index)].get();
    settle();
    dock = std::make_unique<::digitalOscilloscope>();
    dock->resize(1600, 900);
    dock->setDevice(record);
  }
  ~Bench() {
    dock.reset();
    resetModel();
    Prompts::install(nullptr);
  }
  VARN::digitalOscilloscope* viewer() const { return dock->viewer(); }
  VARN::OscilloscopeForm* ui() const { return dock->form(); }
  void show() {
    dock->show();
    settle();
  }
  // One refresh tick, as the timer runs it, after some simulated time.
  void tick() {
    VARN_SIM_AdvanceTime(0.3);
    viewer()->New_Plot();
  }
  QVector<double> values(int curve) const {
    QVector<double> out;
    auto data = viewer()->curve(curve)->data();
    for (auto it = data->constBegin(); it != data->constEnd(); ++it) out << it->value;
    return out;
  }
};

// A pixel of the colour's hue (lines are drawn antialiased, so blended with
// the white behind them) near the point.
bool hasColour(const QImage& image, QPoint at, const char* colour, int radius = 3) {
  const QColor want{QLatin1String(colour)};
  for (int dx = -radius; dx <= radius; ++dx)
    for (int dy = -radius; dy <= radius; ++dy) {
      const QPoint p = at + QPoint(dx, dy);
      if (!image.rect().contains(p)) continue;
      const QColor c = image.pixelColor(p).toHsv();
      const int dh = std::abs(c.hsvHue() - want.hsvHue());
      if (c.hsvSaturation() > 80 && std::min(dh, 360 - dh) < 15) return true;
    }
  return false;
}

}  // namespace

namespace {

// Ticks a checkable group box as a user does (space on its title check).
void tickGroup(QGroupBox* group) { QTest::keyClick(group, Qt::Key_Space); }

// A user signed in with every right but the signal inspector's (44); users
// support off again at the end.
struct WithoutInspectorRight {
  WithoutInspectorRight() {
    userSession().applyUsersSupport(true);
    stUserData user;
    user.id = 7;
    user.username = QStringLiteral("operator");
    UserRights rights = UserRights::allButSignedIn();
    rights.set(actionCode(UserAction::DigitalOscilloscope), false);
    user.credentials = rights.toCredentials();
    userSession().signIn(user);
  }
  ~WithoutInspectorRight() { userSession().applyUsersSupport(false); }
};

}  // namespace

class InspectorTest : public QObject {
  Q_OBJECT
 private slots:
  void cleanupTestCase() { resetModel(); }
  void openingAndClosingOnAnIdleChannel();
  void openingOnARunningChannel();
  void runStartedInsideEndsWithIt();
  void warningsStandInItsPlace();
  void syncChannelIsRefused();
  void busyDocumentIsRefused();
  void mcsChannel();
  void monitorOutputGroup();
  void monitorOutputOfEachBoard();
  void viewerControls();
  void channelChangeWhileOpen();
  void otherChannelsKeepRunning();
  void floatingAndDocked();
  void pulsesAsPlotted();
  void trapezoidTopIsFlatOnlyWithTheRightPoleZero();
  void skimFollowsTheBins();
  void cursorsReadOut();
  void mouseZoomAndCursorDrag();
  void waveformFiles();
  void dumpOfTheSimulatorsSamples();
  void pictures();
};

// Waveforms on, Medium pre-trigger, list mode and presets off; closing gives
// the channel back its list mode, presets and trigger sources.
void InspectorTest::openingAndClosingOnAnIdleChannel() {
  Bench b;
  VARN::Channel* ch = b.channel;
  set(ch, VARN::DATA_PARAM_LIST_ENABLE, 1);
  set(ch, VARN::PARAM_CH_STOP_MODE_LIVETIME, 60);
  set(ch, VARN::PARAM_CH_GPIO_TRG_ENABLE, 1);
  VARN::Channel* other = b.board->channels()[1].get();
  set(other, VARN::PARAM_CH_SELF_TRG_ENABLE, 0);  // a channel the inspector never touches
  b.prompts.pushButton(QMessageBox::Yes);         // no counts yet: nothing is asked
  b.show();
  QVERIFY(b.viewer()->open);
  QCOMPARE(codename(b.board, VARN::PARAM_WAVEFORMS), std::string("TRUE"));
  QCOMPARE(number(ch, VARN::DATA_PARAM_LIST_ENABLE), 0.0);
  QCOMPARE(number(ch, VARN::PARAM_CH_STOP_MODE_LIVETIME), 0.0);
  // Medium: half of the 20 us record (the pre-trigger's maximum is larger).
  QCOMPARE(number(ch, VARN::PARAM_CH_PRETRG), 10.0);
  QCOMPARE(b.ui()->comboBox_PreTrg->currentIndex(), 1);
  QCOMPARE(b.prompts.pending(), 1);
  // START of the opening started the idle channel, and the refresh runs.
  QCOMPARE(codename(ch, VARN::PARAM_CH_ACQ_RUN), std::string("TRUE"));
  QVERIFY(b.viewer()->isRefreshing());

  // While open the user changes a trigger source through its box.
  b.ui()->checkBox_NeighTrig->click();
  QCOMPARE(number(ch, VARN::PARAM_CH_NEIGHBOUR_TRG_ENABLE), 1.0);

  QSignalSpy closing(b.dock.get(), &::digitalOscilloscope::closing);
  QSignalSpy stopping(b.dock.get(), &::digitalOscilloscope::stopAcquisition);
  b.dock->close();
  QVERIFY(!b.viewer()->open);
  QCOMPARE(closing.count(), 1);
  QCOMPARE(codename(b.board, VARN::PARAM_WAVEFORMS), std::string("FALSE"));
  QCOMPARE(number(ch, VARN::DATA_PARAM_LIST_ENABLE), 1.0);
  QCOMPARE(number(ch, VARN::PARAM_CH_STOP_MODE_LIVETIME), 60.0);
  QCOMPARE(number(ch, VARN::PARAM_CH_GPIO_TRG_ENABLE), 1.0);
  QCOMPARE(number(ch, VARN::PARAM_CH_NEIGHBOUR_TRG_ENABLE), 0.0);
  QCOMPARE(number(ch, VARN::PARAM_CH_SELF_TRG_ENABLE), 1.0);
  QCOMPARE(number(other, VARN::PARAM_CH_SELF_TRG_ENABLE), 0.0);
  // The run the inspector's START began ends with it, the window's too.
  QCOMPARE(codename(ch, VARN::PARAM_CH_ACQ_RUN), std::string("FALSE"));
  QCOMPARE(stopping.count(), 1);
}

// A channel that acquires: the running-acquisition warning first; Yes opens,
// the acquisition stops for the switch and starts again.
void InspectorTest::openingOnARunningChannel() {
  Bench b;
  QCOMPARE(StartAcquisition(b.record), 0);
  VARN_SIM_AdvanceTime(5);
  b.show();
  custom_dialog* warning = b.viewer()->warnings[0];
  QVERIFY(!b.viewer()->open);
  QVERIFY(b.viewer()->warningShown);
  QVERIFY(warning->isVisible());
  warning->form()->pushButton_ok->click();
  settle();
  QVERIFY(b.viewer()->open);
  QVERIFY(!warning->isVisible());
  QCOMPARE(codename(b.channel, VARN::PARAM_CH_ACQ_RUN), std::string("TRUE"));
  QCOMPARE(b.record->stopPending, 0);
  // The warning said so: the counts went.
  QCOMPARE(b.channel->spectrum()->info().getTotalCounts(), uint64_t(0));

  // The user's run goes on after the inspector.
  QSignalSpy stopping(b.dock.get(), &::digitalOscilloscope::stopAcquisition);
  b.dock->close();
  QCOMPARE(codename(b.channel, VARN::PARAM_CH_ACQ_RUN), std::string("TRUE"));
  QCOMPARE(stopping.count(), 0);

  // No leaves the dock closed.
  b.show();
  QVERIFY(warning->isVisible());
  warning->form()->pushButton_no->click();
  settle();
  QVERIFY(!b.viewer()->open);
  QVERIFY(!b.dock->isVisible());
}

// Stopped and started again from its own buttons, the channel's run is still
// the inspector's: closing ends it, and the window hears of the stop once.
void InspectorTest::runStartedInsideEndsWithIt() {
  Bench b;
  b.show();
  QVERIFY(b.viewer()->open);
  QSignalSpy stopping(b.dock.get(), &::digitalOscilloscope::stopAcquisition);
  b.ui()->pushButton_Stop->click();
  QCOMPARE(codename(b.channel, VARN::PARAM_CH_ACQ_RUN), std::string("FALSE"));
  b.ui()->pushButton_Start->click();
  QCOMPARE(codename(b.channel, VARN::PARAM_CH_ACQ_RUN), std::string("TRUE"));
  b.dock->close();
  QCOMPARE(codename(b.channel, VARN::PARAM_CH_ACQ_RUN), std::string("FALSE"));
  QCOMPARE(stopping.count(), 1);
}

// Kinds 0, 7 and 9 by the record's flags; "Do not ask again" opens at once;
// counts of an idle channel are kept unless the user agrees to lose them.
void InspectorTest::warningsStandInItsPlace() {
  {
    Bench b;
    b.record->mcsMode = 1;
    b.show();
    QVERIFY(!b.viewer()->open);
    QVERIFY(b.viewer()->warnings[1]->isVisible());
    QVERIFY(!b.viewer()->warnings[0]->isVisible());
  }
  {
    Bench b;
    QCOMPARE(StartAcquisition(b.record), 0);
    b.viewer()->warnings[0]->askAgain = false;
    b.show();
    QVERIFY(b.viewer()->open);
  }
  {
    Bench b;
    QCOMPARE(StartAcquisition(b.record), 0);
    VARN_SIM_AdvanceTime(10);
    QCOMPARE(StopAcquisition(b.record), 0);
    const uint64_t counts = b.channel->spectrum()->info().getTotalCounts();
    QVERIFY(counts > 0);
    b.prompts.pushButton(QMessageBox::No);
    b.show();
    QVERIFY(b.viewer()->open);
    QCOMPARE(b.prompts.asked().back().title, QStringLiteral("Signal inspector"));
    QVERIFY(b.channel->spectrum()->info().getTotalCounts() >= counts);
  }
}

// A channel in synchronous start: the kind 9 warning, the viewer stays
// closed and the dock says it closes; unless "proceed" stands.
void InspectorTest::syncChannelIsRefused() {
  Bench b;
  b.record->skipStartStop = 1;
  QSignalSpy closing(b.dock.get(), &::digitalOscilloscope::closing);
  b.show();
  QVERIFY(!b.viewer()->open);
  QVERIFY(b.viewer()->warnings[2]->isVisible());
  QCOMPARE(closing.count(), 2);
  QCOMPARE(codename(b.board, VARN::PARAM_WAVEFORMS), std::string("FALSE"));
  b.viewer()->warnings[2]->form()->pushButton_no->click();
  settle();
  QVERIFY(!b.dock->isVisible());
}

// A document a fit holds may not change: opening is refused with the
// document's reason and the board is left as it was.
void InspectorTest::busyDocumentIsRefused() {
  Bench b;
  velotra::ActiveDocument active;
  velotra::DocumentState state;
  static int doc;
  state.setHandle(&doc);
  state.setBusy(velotra::DocumentState::Busy::Fitting);
  active.setCurrent(&state);
  b.dock->setActiveDocument(&active);
  b.show();
  QVERIFY(!b.viewer()->open);
  QCOMPARE(codename(b.board, VARN::PARAM_WAVEFORMS), std::string("FALSE"));
  QVERIFY(!b.prompts.asked().isEmpty());
  QCOMPARE(b.prompts.asked().back().kind, QStringLiteral("message"));
  settle();
  QVERIFY(!b.dock->isVisible());
}

// A channel whose record opened in MCS mode: the MCS warning, whatever the
// board does; No leaves the board as it was; Yes opens without asking again
// about the spectrum it said would be reset, and the MCS settings are left
// alone by opening and closing; "Do not ask again" opens at once.
void InspectorTest::mcsChannel() {
  auto mcsOf = [](VARN::Channel* ch) {
    return VARN_MCA_GetChildHandle(ch->getHandle(), VARN_MCA_KIND_MCS, 0);
  };
  Bench b(0, [&](VARN::Board* board) {
    rawSet(mcsOf(board->channels()[0].get()), "PARAM_MCS_SW_DWELL_ENABLE", 1);
  });
  QVERIFY(b.record);
  QCOMPARE(b.record->mcsMode, 1);
  VARN::Channel* ch = b.channel;
  const VARN_MCA_HANDLE mcs = mcsOf(ch);
  rawSet(mcs, "PARAM_MCS_DWELL_TIME", 100000);  // 0.1 s a bin
  rawSet(mcs, "PARAM_MCS_PRESET_PASSES", 5);
  set(ch, VARN::DATA_PARAM_LIST_ENABLE, 1);
  set(ch, VARN::PARAM_CH_STOP_MODE_LIVETIME, 60);
  auto mcsSettings = [&] {
    return QVector<double>{raw(mcs, "PARAM_MCS_SW_DWELL_ENABLE"), raw(mcs, "PARAM_MCS_DWELL_TIME"),
                           raw(mcs, "PARAM_MCS_PRESET_PASSES"), raw(mcs, "PARAM_MCS_CHANNELS")};
  };
  const QVector<double> mcsBefore{1, 100000, 5, 1024};
  QCOMPARE(mcsSettings(), mcsBefore);
  custom_dialog* warning = b.viewer()->warnings[1];

  // Acquiring: the MCS warning, not the running one; No changes nothing.
  QCOMPARE(StartAcquisition(b.record), 0);
  VARN_SIM_AdvanceTime(2);
  b.show();
  QVERIFY(warning->isVisible());
  QVERIFY(!b.viewer()->warnings[0]->isVisible());
  QVERIFY(!b.viewer()->open);
  warning->form()->pushButton_no->click();
  settle();
  QVERIFY(!b.dock->isVisible());
  QCOMPARE(raw(b.board->getHandle(), VARN::PARAM_WAVEFORMS), 0.0);
  QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_ACQ_RUN), 1.0);
  QCOMPARE(number(ch, VARN::DATA_PARAM_LIST_ENABLE), 1.0);
  QCOMPARE(number(ch, VARN::PARAM_CH_STOP_MODE_LIVETIME), 60.0);
  QCOMPARE(StopAcquisition(b.record), 0);
  QVERIFY(ch->spectrum()->info().getTotalCounts() > 0);

  // Idle, with counts: still the MCS warning. Yes (and "Do not ask again").
  b.prompts.clearAsked();
  b.show();
  QVERIFY(warning->isVisible());
  warning->form()->checkBox_ask->click();
  warning->form()->pushButton_ok->click();
  settle();
  QVERIFY(b.viewer()->open);
  QVERIFY(b.prompts.asked().isEmpty());  // the warning said the spectrum goes
  QVERIFY(!warning->answer);
  QCOMPARE(raw(b.board->getHandle(), VARN::PARAM_WAVEFORMS), 1.0);
  QCOMPARE(ch->spectrum()->info().getTotalCounts(), uint64_t(0));
  QCOMPARE(number(ch, VARN::DATA_PARAM_LIST_ENABLE), 0.0);
  QCOMPARE(number(ch, VARN::PARAM_CH_STOP_MODE_LIVETIME), 0.0);
  QCOMPARE(mcsSettings(), mcsBefore);

  b.dock->close();
  QVERIFY(!b.viewer()->open);
  QCOMPARE(raw(b.board->getHandle(), VARN::PARAM_WAVEFORMS), 0.0);
  QCOMPARE(number(ch, VARN::DATA_PARAM_LIST_ENABLE), 1.0);
  QCOMPARE(number(ch, VARN::PARAM_CH_STOP_MODE_LIVETIME), 60.0);
  QCOMPARE(mcsSettings(), mcsBefore);
  QCOMPARE(b.record->mcsMode, 1);

  // Not asked again: opens at once though the board acquires.
  QCOMPARE(StopAcquisition(b.record), 0);
  QCOMPARE(StartAcquisition(b.record), 0);
  b.show();
  QVERIFY(b.viewer()->open);
  QVERIFY(!warning->isVisible());
  QVERIFY(!b.viewer()->warnings[0]->isVisible());
}

// MON-OUT on the third channel: ticking the group sends the monitor output
// to that channel and enables it, the probe combo writes its probe, each
// between a stop and a restart of the running acquisition; a change made
// elsewhere shows without being written back; closing leaves the output as
// the user set it; without the inspector's right nothing is written and
// the controls go back; a failed write leaves the controls on the device's
// values.
void InspectorTest::monitorOutputGroup() {
  Bench b(2);
  VARN::Channel* ch = b.channel;
  QCOMPARE(b.board->monOuts().size(), size_t(1));
  VARN::MonOut* mon = b.board->monOuts().front().get();
  const VARN_MCA_HANDLE h = mon->getHandle();
  QGroupBox* group = b.ui()->groupBox_MONOUT;
  QComboBox* probe = b.ui()->comboBox_MONOUT;
  QVERIFY(group->isEnabled());
  QVERIFY(!group->isChecked());
  // Every analog and digital probe of the board, by codename.
  QCOMPARE(probe->count(), 6 + 11);
  QCOMPARE(probe->itemData(0).toString(), QStringLiteral("VPROBE_INPUT"));
  QCOMPARE(probe->itemData(5).toString(), QStringLiteral("VPROBE_SLOW_TRIANGLE"));
  QCOMPARE(probe->itemData(6).toString(), QStringLiteral("DPROBE_PEAK_RUN"));

  b.show();
  QVERIFY(b.viewer()->open);
  QCOMPARE(codename(ch, VARN::PARAM_CH_ACQ_RUN), std::string("TRUE"));
  const int64_t commands = VARN_SIM_CallCount(VARN_SIM_OP_COMMAND);
  tickGroup(group);
  QVERIFY(group->isChecked());
  QCOMPARE(raw(h, VARN::PARAM_MONOUT_OUTCH), 2.0);
  QCOMPARE(raw(h, VARN::PARAM_MONOUT_ENABLE), 1.0);
  // Written between a stop and a restart: the channel acquires again.
  QVERIFY(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND) >= commands + 2);
  QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_ACQ_RUN), 1.0);
  QVERIFY(b.viewer()->isRefreshing());

  probe->setCurrentIndex(probe->findData(QStringLiteral("VPROBE_TRAPEZOID")));
  QCOMPARE(raw(h, VARN::PARAM_MONOUT_PROBE), 1.0);
  probe->setCurrentIndex(probe->findData(QStringLiteral("DPROBE_PEAK_READY")));
  QCOMPARE(probe->currentData().toString(), QStringLiteral("DPROBE_PEAK_READY"));
  QCOMPARE(raw(h, VARN::PARAM_MONOUT_PROBE), 23.0);
  QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_ACQ_RUN), 1.0);

  // Off: the output channel stays.
  tickGroup(group);
  QCOMPARE(raw(h, VARN::PARAM_MONOUT_ENABLE), 0.0);
  QCOMPARE(raw(h, VARN::PARAM_MONOUT_OUTCH), 2.0);

  // Enabled elsewhere (for channel 0): the group shows it and sends nothing.
  rawSet(h, VARN::PARAM_MONOUT_OUTCH, 0);
  set(mon, VARN::PARAM_MONOUT_ENABLE, 1);
  settle();
  QVERIFY(group->isChecked());
  QCOMPARE(raw(h, VARN::PARAM_MONOUT_OUTCH), 0.0);
  tickGroup(group);
  tickGroup(group);
  QCOMPARE(raw(h, VARN::PARAM_MONOUT_OUTCH), 2.0);
  QCOMPARE(raw(h, VARN::PARAM_MONOUT_ENABLE), 1.0);

  // The monitor output is the user's: closing leaves it on.
  b.dock->close();
  QCOMPARE(raw(h, VARN::PARAM_MONOUT_ENABLE), 1.0);
  QCOMPARE(raw(h, VARN::PARAM_MONOUT_PROBE), 23.0);
  QCOMPARE(raw(h, VARN::PARAM_MONOUT_OUTCH), 2.0);

  // Closed, the controls still edit the board.
  tickGroup(group);
  QCOMPARE(raw(h, VARN::PARAM_MONOUT_ENABLE), 0.0);

  {
    WithoutInspectorRight user;
    b.prompts.clearAsked();
    tickGroup(group);
    QVERIFY(!group->isChecked());
    probe->setCurrentIndex(probe->findData(QStringLiteral("VPROBE_BASELINE")));
    QCOMPARE(probe->currentData().toString(), QStringLiteral("DPROBE_PEAK_READY"));
    QCOMPARE(raw(h, VARN::PARAM_MONOUT_ENABLE), 0.0);
    QCOMPARE(raw(h, VARN::PARAM_MONOUT_PROBE), 23.0);
    QCOMPARE(b.prompts.asked().size(), 2);
    for (const auto& a : b.prompts.asked()) QCOMPARE(a.kind, QStringLiteral("message"));
  }

  // A write the board refuses: logged, no box, and the combo shows what the
  // board still holds.
  b.prompts.clearAsked();
  VARN_SIM_InjectFailure(VARN_SIM_OP_SETDATA, -1, VARN_MCA_ERR_OUT_OF_RANGE, 0, 1);
  probe->setCurrentIndex(probe->findData(QStringLiteral("VPROBE_INPUT")));
  VARN_SIM_ClearFailures();
  QCOMPARE(raw(h, VARN::PARAM_MONOUT_PROBE), 23.0);
  QCOMPARE(probe->currentData().toString(), QStringLiteral("DPROBE_PEAK_READY"));
  QVERIFY(b.prompts.asked().isEmpty());
}

// The group follows the board of the active channel: disabled on a board
// without a monitor output, and on the other board writing that board's.
void InspectorTest::monitorOutputOfEachBoard() {
  Bench b;
  VARN_SIM_DeviceConfig c;
  VARN_SIM_DefaultDeviceConfig(&c);
  c.serial = 30000;
  std::strcpy(c.model, "QL1100");
  std::strcpy(c.address, "172.25.56.140");
  c.channels = 1;
  c.hvChannels = 0;
  c.noMonOut = 1;
  QCOMPARE(VARN_SIM_AddDevice(&c), 0);
  VARN::Board* bare = openBoard("eth://172.25.56.140");
  QVERIFY(bare);
  QVERIFY(bare->monOuts().empty());
  DeviceHandle* bareRecord = takeChannel(bare, 0);
  QVERIFY(bareRecord);
  settle();
  QGroupBox* group = b.ui()->groupBox_MONOUT;
  const VARN_MCA_HANDLE h = b.board->monOuts().front()->getHandle();

  QVERIFY(b.dock->setDevice(bareRecord));
  QVERIFY(!group->isEnabled());
  QVERIFY(b.dock->setDevice(b.record));
  QVERIFY(group->isEnabled());
  tickGroup(group);
  QCOMPARE(raw(h, VARN::PARAM_MONOUT_ENABLE), 1.0);
  QCOMPARE(raw(h, VARN::PARAM_MONOUT_OUTCH), 0.0);
  QVERIFY(b.dock->setDevice(bareRecord));
  QVERIFY(!group->isEnabled());
  QCOMPARE(raw(h, VARN::PARAM_MONOUT_ENABLE), 1.0);
}

// The controls of the viewer itself: auto trigger, the pre-trigger fractions
// of the 20 us record, the DC offset with the input-range warning it brings
// on the simulated pulse, STOP, START and SINGLE PLOT, and a failed
// waveform read that stops the refresh with its box.
void InspectorTest::viewerControls() {
  Bench b;
  b.show();
  VARN::OscilloscopeForm* u = b.ui();
  const VARN_MCA_HANDLE ch = b.channel->getHandle();

  u->checkBox_AutoTrig->click();
  QCOMPARE(raw(ch, VARN::PARAM_CH_AUTO_TRG_TIMEOUT), 300.0);
  u->checkBox_AutoTrig->click();
  QCOMPARE(raw(ch, VARN::PARAM_CH_AUTO_TRG_TIMEOUT), 0.0);

  // Short, Medium and Long are 0.1, 0.5 and 0.9 of the 20 us record (in ns).
  const struct {
    int item;
    double ns;
  } fractions[] = {{0, 2000}, {2, 18000}, {1, 10000}};
  for (const auto& f : fractions) {
    u->comboBox_PreTrg->setCurrentIndex(f.item);
    QCOMPARE(raw(ch, VARN::PARAM_CH_PRETRG), f.ns);
  }

  // The 3000-count pulse on a baseline at 90 % of the 14-bit range runs
  // over it; at 60 % it does not.
  u->DCO_Slider->setValue(40);
  QCOMPARE(raw(ch, VARN::PARAM_CH_FINE_DCOFFSET), 40.0);
  b.tick();
  QCOMPARE(u->lineEdit_warning->text(), QStringLiteral("Warning: Input over range"));
  u->DCO_Slider->setValue(10);
  b.tick();
  QCOMPARE(u->lineEdit_warning->text(), QString());

  // STOP: the channel stops, and so does the refresh.
  u->widget_Plot->xAxis->setRange(0, 20);
  u->pushButton_Stop->click();
  QCOMPARE(raw(ch, VARN::PARAM_CH_ACQ_RUN), 0.0);
  QVERIFY(!b.viewer()->isRefreshing());
  QVERIFY(u->pushButton_Start->isEnabled());
  QVERIFY(!u->pushButton_Stop->isEnabled());
  QVERIFY(!u->pushButton_Single->isEnabled());
  // Without Auto replot, SINGLE PLOT of an idle channel plots nothing.
  u->checkBox_replot->click();
  QVERIFY(u->pushButton_Single->isEnabled());
  u->spinBox_reclen->setValue(10);  // empties the curves
  QCOMPARE(b.viewer()->curve(0)->data()->size(), 0);
  u->pushButton_Single->click();
  QCOMPARE(b.viewer()->curve(0)->data()->size(), 0);
  QVERIFY(u->pushButton_Start->isEnabled());
  // START runs the channel, SINGLE PLOT plots one record: 10 us at 10 ns.
  u->pushButton_Start->click();
  QCOMPARE(raw(ch, VARN::PARAM_CH_ACQ_RUN), 1.0);
  QVERIFY(!b.viewer()->isRefreshing());
  VARN_SIM_AdvanceTime(0.3);
  u->pushButton_Single->click();
  QCOMPARE(b.viewer()->curve(0)->data()->size(), 1000);
  QVERIFY(!b.viewer()->isRefreshing());

  // Auto replot again; a waveform read that fails ends the refresh, told.
  u->checkBox_replot->click();
  QVERIFY(b.viewer()->isRefreshing());
  b.prompts.clearAsked();
  VARN_SIM_InjectFailure(VARN_SIM_OP_GETDATA, VARN_MCA_DATA_WAVEFORMS, VARN_MCA_ERR_GENERIC, 0, 1);
  b.tick();
  VARN_SIM_ClearFailures();
  QVERIFY(!b.viewer()->isRefreshing());
  QVERIFY(b.viewer()->open);
  QCOMPARE(b.prompts.asked().size(), 1);
  QCOMPARE(b.prompts.asked()[0].title, QStringLiteral("waveforms"));
  QCOMPARE(b.prompts.asked()[0].text, QStringLiteral("Error getting waveforms.\n"));
  QCOMPARE(b.prompts.asked()[0].icon, QMessageBox::Critical);
}

// While open the inspector follows the active channel: the new one gets
// list mode and presets off and its board waveforms; a one-channel board
// has no neighbour trigger; closing turns waveforms off on both boards and
// gives each channel back what it had. A channel in synchronous start
// closes the inspector with its warning.
void InspectorTest::channelChangeWhileOpen() {
  Bench b;
  VARN::Channel* first = b.channel;
  VARN::Channel* second = b.board->channels()[1].get();
  set(first, VARN::DATA_PARAM_LIST_ENABLE, 1);
  set(second, VARN::DATA_PARAM_LIST_ENABLE, 1);
  set(second, VARN::PARAM_CH_STOP_MODE_LIVETIME, 30);
  DeviceHandle* secondRecord = takeChannel(b.board, 1);
  QVERIFY(secondRecord);
  // Only a channel's record binds; a refused one leaves the binding.
  DeviceHandle boardRecord = *b.record;
  boardRecord.channelHandle = decltype(boardRecord.channelHandle)(b.board->getHandle());
  QVERIFY(!b.dock->setDevice(&boardRecord));
  QVERIFY(!b.dock->setDevice(nullptr));
  QCOMPARE(b.prompts.asked().size(), 1);
  QCOMPARE(b.prompts.asked()[0].title, QStringLiteral("Set device handle"));
  QCOMPARE(b.prompts.asked()[0].text, QStringLiteral("Error getting active device handle."));
  QCOMPARE(b.viewer()->channel(), first);
  b.show();
  QVERIFY(b.viewer()->open);
  QVERIFY(b.ui()->checkBox_NeighTrig->isEnabled());
  QCOMPARE(number(first, VARN::DATA_PARAM_LIST_ENABLE), 0.0);
  QCOMPARE(number(second, VARN::DATA_PARAM_LIST_ENABLE), 1.0);

  QVERIFY(b.dock->setDevice(secondRecord));
  settle();
  QCOMPARE(b.viewer()->channel(), second);
  QVERIFY(b.viewer()->open);
  QCOMPARE(b.ui()->groupBox_SignalInspector->title(), QString::fromStdString(second->getName()));
  QCOMPARE(number(second, VARN::DATA_PARAM_LIST_ENABLE), 0.0);
  QCOMPARE(number(second, VARN::PARAM_CH_STOP_MODE_LIVETIME), 0.0);
  QCOMPARE(codename(b.board, VARN::PARAM_WAVEFORMS), std::string("TRUE"));

  // On to the one-channel board: no neighbour, and its waveforms on too.
  VARN::Board* single = openBoard("eth://172.25.56.130:8000");
  QVERIFY(single);
  DeviceHandle* singleRecord = takeChannel(single, 0);
  QVERIFY(singleRecord);
  QVERIFY(b.dock->setDevice(singleRecord));
  QVERIFY(b.viewer()->open);
  QVERIFY(!b.ui()->checkBox_NeighTrig->isEnabled());
  QCOMPARE(codename(single, VARN::PARAM_WAVEFORMS), std::string("TRUE"));

  // Closing turns both boards' waveforms off.
  b.dock->close();
  QCOMPARE(codename(b.board, VARN::PARAM_WAVEFORMS), std::string("FALSE"));
  QCOMPARE(codename(single, VARN::PARAM_WAVEFORMS), std::string("FALSE"));
  QCOMPARE(number(first, VARN::DATA_PARAM_LIST_ENABLE), 1.0);
  QCOMPARE(number(second, VARN::DATA_PARAM_LIST_ENABLE), 1.0);
  QCOMPARE(number(second, VARN::PARAM_CH_STOP_MODE_LIVETIME), 30.0);

  // A board that can start in SYNC, its channel set so.
  VARN_SIM_DeviceConfig c;
  VARN_SIM_DefaultDeviceConfig(&c);
  c.serial = 30001;
  std::strcpy(c.address, "172.25.56.141");
  c.hvChannels = 0;
  c.hasExtClock = 1;
  QCOMPARE(VARN_SIM_AddDevice(&c), 0);
  VARN::Board* synced = openBoard("eth://172.25.56.141");
  QVERIFY(synced);
  synced->channels()[0]->getParameter(VARN::PARAM_CH_STARTMODE)->setValue("START_MODE_SYNC");
  DeviceHandle* syncRecord = takeChannel(synced, 0);
  QVERIFY(syncRecord);
  QVERIFY(b.dock->setDevice(b.record));
  QCOMPARE(StopAcquisition(b.record), 0);  // the inspector's START left it running
  b.show();
  QVERIFY(b.viewer()->open);
  QCOMPARE(codename(b.board, VARN::PARAM_WAVEFORMS), std::string("TRUE"));
  QVERIFY(b.dock->setDevice(syncRecord));
  settle();
  QVERIFY(!b.viewer()->open);
  QVERIFY(b.viewer()->warnings[2]->isVisible());
  QCOMPARE(syncRecord->skipStartStop, 1);
  QCOMPARE(codename(b.board, VARN::PARAM_WAVEFORMS), std::string("FALSE"));
  QCOMPARE(number(first, VARN::DATA_PARAM_LIST_ENABLE), 1.0);
}

// Another view's channel on the board runs: opening, a settings change and
// closing each stop it and start it again (by itself, or the whole board
// when its record starts boards), and leave it no longer suspended.
void InspectorTest::otherChannelsKeepRunning() {
  for (int boardLevel : {0, 1}) {
    Bench b;
    VARN::Channel* other = b.board->channels()[1].get();
    DeviceHandle* otherRecord = takeChannel(b.board, 1);
    QVERIFY(otherRecord);
    otherRecord->boardLevel = boardLevel;
    QCOMPARE(StartAcquisition(otherRecord), 0);
    QCOMPARE(raw(other->getHandle(), VARN::PARAM_CH_ACQ_RUN), 1.0);
    b.viewer()->warnings[0]->askAgain = false;
    const int64_t commands = VARN_SIM_CallCount(VARN_SIM_OP_COMMAND);
    b.show();
    QVERIFY(b.viewer()->open);
    QVERIFY(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND) > commands + 1);  // stopped, started
    QCOMPARE(raw(other->getHandle(), VARN::PARAM_CH_ACQ_RUN), 1.0);
    QCOMPARE(otherRecord->stopPending, 0);

    b.ui()->checkBox_OvsatTrig->click();
    QCOMPARE(raw(b.channel->getHandle(), VARN::PARAM_CH_OVERSAT_TRG_ENABLE), 1.0);
    QCOMPARE(raw(other->getHandle(), VARN::PARAM_CH_ACQ_RUN), 1.0);
    QCOMPARE(otherRecord->stopPending, 0);

    b.dock->close();
    QCOMPARE(raw(other->getHandle(), VARN::PARAM_CH_ACQ_RUN), 1.0);
    QCOMPARE(otherRecord->stopPending, 0);
    QCOMPARE(raw(b.channel->getHandle(), VARN::PARAM_CH_OVERSAT_TRG_ENABLE), 0.0);
  }
}

// Floating, the dock is a window of any size; docked, at most 800 x 600.
void InspectorTest::floatingAndDocked() {
  Bench b;
  b.show();
  b.dock->setFloating(true);
  QVERIFY(b.dock->maximumWidth() > 1600 && b.dock->maximumHeight() > 900);
  b.dock->resize(1600, 900);
  b.dock->setFloating(false);
  QCOMPARE(b.dock->maximumSize(), QSize(800, 600));
  QVERIFY(b.dock->isVisible());
}

// The pulse of 3000 counts at the 10 us pre-trigger: A1 (input) at the
// baseline 8192 before it and near 11192 just after; the digital traces at
// 30 % and 20 % of the range, 2000 higher in their gates; 2000 points for
// 20 us at 10 ns.
void InspectorTest::pulsesAsPlotted() {
  Bench b;
  b.show();
  b.tick();
  const QVector<double> a1 = b.values(0), d1 = b.values(2), d2 = b.values(3);
  QCOMPARE(a1.size(), 2000);
  const double base = 8192, top = base + 3000;
  QVERIFY(std::abs(a1[500] - base) < 12);
  QVERIFY(std::abs(a1[1005] - top) < 30);
  QCustomPlot* plot = b.ui()->widget_Plot;
  const QCPRange y = plot->yAxis->range();
  const double d1Low = y.lower + 0.3 * (y.upper - y.lower);
  const double d2Low = y.lower + 0.2 * (y.upper - y.lower);
  QCOMPARE(d1[10], d1Low);
  QCOMPARE(d1[1010], d1Low + 2000);  // trigger gate: one rise time from 10 us
  QCOMPARE(d2[10], d2Low);
  QCOMPARE(d2[1450], d2Low + 2000);  // flat-top window: 14 to 14.8 us
  QCOMPARE(d2[1490], d2Low);

  // The pixels: blue at the baseline before the trigger, at the height after.
  const QImage image = plot->toPixmap(plot->width(), plot->height(), 1.0).toImage();
  QCOMPARE(plot->width() > 900, true);
  auto at = [&](double t, double v) {
    return QPoint(int(std::lround(plot->xAxis->coordToPixel(t))),
                  int(std::lround(plot->yAxis->coordToPixel(v))));
  };
  QVERIFY(hasColour(image, at(5.0, base), "blue"));
  QVERIFY(!hasColour(image, at(5.0, top), "blue"));
  QVERIFY(hasColour(image, at(10.05, top), "blue"));
  QVERIFY(hasColour(image, at(5.0, d1Low), "green"));
  QVERIFY(hasColour(image, at(10.1, d1Low + 2000), "green"));
  QVERIFY(hasColour(image, at(5.0, d2Low), "magenta"));

  // The record length sets the points: 10 us is 1000.
  b.ui()->spinBox_reclen->setValue(10);
  b.tick();
  QCOMPARE(b.values(0).size(), 1000);
  QCOMPARE(plot->xAxis->range().upper, 10.0);
  plot->xAxis->setRange(-5, 30);  // never below 0 nor past the record
  QCOMPARE(plot->xAxis->range().lower, 0.0);
  QCOMPARE(plot->xAxis->range().upper, 10.0);
}

// A1 on the trapezoid is plotted at half the device's samples: the top sits
// at the pulse height, flat when the pole zero is the detector's decay and
// sloping when it is not.
void InspectorTest::trapezoidTopIsFlatOnlyWithTheRightPoleZero() {
  Bench b;
  b.show();
  QComboBox* a1 = b.ui()->comboBox_a1;
  a1->setCurrentIndex(a1->findData(QStringLiteral("VPROBE_TRAPEZOID")));
  QCOMPARE(codename(b.board->traces()[0].get(), VARN::PARAM_VTRACE_PROBE),
           std::string("VPROBE_TRAPEZOID"));
  // Rise 4 us, flat 0.8 us from the trigger at 10 us: the top from 14 to 14.8 us.
  auto top = [&] {
    b.tick();
    const QVector<double> v = b.values(0);
    return std::make_pair(v[1405], v[1475]);
  };
  const auto matched = top();
  QVERIFY(std::abs(matched.first - 3000) < 10);
  QVERIFY(std::abs(matched.second - matched.first) < 5);
  VARN_SIM_SetPulseShape(kSerialA, 0, 10000, 3000);  // the detector decays faster
  const auto mismatched = top();
  QVERIFY(mismatched.first - mismatched.second > 20);
}

// The bins of the spectrum set the skim's range in channels: 16384 bins on a
// 14-bit board put LLD at 0 and ULD at 16383 (energy units equal channels).
void InspectorTest::skimFollowsTheBins() {
  Bench b;
  b.show();
  b.ui()->pushButton_Stop->click();  // the bins change only while idle
  QCOMPARE(codename(b.channel, VARN::PARAM_CH_ACQ_RUN), std::string("FALSE"));
  b.channel->spectrum()->getParameter(VARN::PARAM_ENERGY_SPECTRUM_NBINS)->setValue(16384.0);
  settle();
  QCOMPARE(b.ui()->spinBox_ESkimL->value(), 0);
  QCOMPARE(b.ui()->spinBox_ESkimU->value(), 16383);
  QCOMPARE(b.ui()->spinBox_ESkimU->maximum(), 16383);
  QCOMPARE(number(b.channel, VARN::PARAM_CH_ESKIM_ULD), 16383.0);
  // At 8192 bins one channel is two energy units.
  b.channel->spectrum()->getParameter(VARN::PARAM_ENERGY_SPECTRUM_NBINS)->setValue(8192.0);
  settle();
  QCOMPARE(number(b.channel, VARN::PARAM_CH_ESKIM_ULD), 16382.0);
  b.ui()->spinBox_ESkimL->setValue(100);
  QCOMPARE(number(b.channel, VARN::PARAM_CH_ESKIM_LLD), 200.0);
  // Refused, the box goes back to its channel, not to the device's units.
  WithoutInspectorRight user;
  b.ui()->spinBox_ESkimL->setValue(300);
  QCOMPARE(number(b.channel, VARN::PARAM_CH_ESKIM_LLD), 200.0);
  QCOMPARE(b.ui()->spinBox_ESkimL->value(), 100);
}

// Two cursors at 2 and 5.5 us show DX 3.50; unchecking one clears its own
// readouts and the differences, not the other's.
void InspectorTest::cursorsReadOut() {
  Bench b;
  b.show();
  b.tick();
  b.viewer()->refreshTimer.stop();
  b.ui()->checkBox_c1->setChecked(true);
  b.ui()->checkBox_c2->setChecked(true);
  QVERIFY(b.viewer()->cursor(0) && b.viewer()->cursor(1));
  QVERIFY(!b.ui()->comboBox_cursor1->isEnabled());
  const double high = b.ui()->widget_Plot->yAxis->range().upper;
  b.viewer()->cursor(0)->setPosition(2, b.viewer()->valueMinimum, high);
  b.viewer()->cursor(1)->setPosition(5.5, b.viewer()->valueMinimum, high);
  b.ui()->widget_Plot->replot();
  b.viewer()->showCursorPositions();
  QCOMPARE(b.ui()->lineEdit_x1->text(), QStringLiteral("2.00"));
  QCOMPARE(b.ui()->lineEdit_x2->text(), QStringLiteral("5.50"));
  QCOMPARE(b.ui()->lineEdit_Dx->text(), QStringLiteral("3.50"));
  // Both sit on the A1 baseline.
  QVERIFY(std::abs(b.ui()->lineEdit_y1->text().toDouble() - 8192) < 12);
  b.ui()->checkBox_c2->setChecked(false);
  QVERIFY(b.ui()->lineEdit_x2->text().isEmpty());
  QVERIFY(b.ui()->lineEdit_Dx->text().isEmpty());
  QCOMPARE(b.ui()->lineEdit_x1->text(), QStringLiteral("2.00"));
  QVERIFY(b.ui()->comboBox_cursor2->isEnabled());
  // Each box shows the widest reading whole, as its line edit lays it out,
  // also when the dock is as small as it goes.
  b.dock->resize(b.dock->minimumSizeHint());
  if (QLayout* l = b.ui()->groupBox_7->layout()) l->activate();
  QCoreApplication::processEvents();
  for (QLineEdit* e : {b.ui()->lineEdit_x1, b.ui()->lineEdit_y1, b.ui()->lineEdit_x2,
                       b.ui()->lineEdit_y2, b.ui()->lineEdit_Dx, b.ui()->lineEdit_Dy}) {
    QStyleOptionFrame frame;
    frame.initFrom(e);
    frame.lineWidth = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, e);
    frame.rect = e->rect();
    const QRect text = e->style()
                           ->subElementRect(QStyle::SE_LineEditContents, &frame, e)
                           .marginsRemoved(e->textMargins());
    for (const char* reading : {"8940.00", "-16384.00", "-32768.00"})
      QVERIFY2(e->fontMetrics().horizontalAdvance(QLatin1String(reading)) <= text.width() - 4,
               qPrintable(e->objectName() + QLatin1Char(' ') + QLatin1String(reading)));
  }
}

// Control and a drag zoom to the rectangle (within the record and the value
// limits); a cursor picked up near its line follows the mouse and is put
// down on release.
void InspectorTest::mouseZoomAndCursorDrag() {
  Bench b;
  b.show();
  b.tick();
  b.viewer()->refreshTimer.stop();
  QCustomPlot* plot = b.ui()->widget_Plot;
  auto px = [&](double t, double v) {
    return QPoint(int(std::lround(plot->xAxis->coordToPixel(t))),
                  int(std::lround(plot->yAxis->coordToPixel(v))));
  };
  auto mouse = [&](QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods) {
    QMouseEvent e(type, at, Qt::LeftButton, Qt::LeftButton, mods);
    if (type == QEvent::MouseButtonPress) b.viewer()->onMousePress(&e);
    if (type == QEvent::MouseMove) b.viewer()->onMouseMove(&e);
    if (type == QEvent::MouseButtonRelease) b.viewer()->onMouseRelease(&e);
  };
  mouse(QEvent::MouseButtonPress, px(5, 12000), Qt::ControlModifier);
  mouse(QEvent::MouseMove, px(15, 4000), Qt::ControlModifier);
  mouse(QEvent::MouseButtonRelease, px(15, 4000), Qt::ControlModifier);
  QVERIFY(std::abs(plot->xAxis->range().lower - 5) < 0.1);
  QVERIFY(std::abs(plot->xAxis->range().upper - 15) < 0.1);
  QVERIFY(std::abs(plot->yAxis->range().lower - 4000) < 100);
  QVERIFY(std::abs(plot->yAxis->range().upper - 12000) < 100);
  // A double click brings the whole record back.
  b.viewer()->onMouseDoubleClick(nullptr);
  QCOMPARE(plot->xAxis->range().upper, 20.0);

  b.ui()->checkBox_c1->setChecked(true);
  VARN::VCursor* c = b.viewer()->cursor(0);
  const double from = c->key();
  mouse(QEvent::MouseButtonPress, px(from + 0.05, 0), Qt::NoModifier);
  QVERIFY(c->isSelected());
  mouse(QEvent::MouseMove, px(12, 0), Qt::NoModifier);
  QVERIFY(std::abs(c->key() - 12) < 0.05);
  mouse(QEvent::MouseButtonRelease, px(12, 0), Qt::NoModifier);
  QVERIFY(!c->isSelected());
  QCOMPARE(b.ui()->lineEdit_x1->text(), QString::number(c->key(), 'f', 2));
  mouse(QEvent::MouseMove, px(3, 0), Qt::NoModifier);  // put down: it stays
  QVERIFY(std::abs(c->key() - 12) < 0.05);
}

// Right-click saves (only while the refresh is stopped): the image decodes
// at the plot's size, the four text files hold the curves, a cancel writes
// nothing.
void InspectorTest::waveformFiles() {
  Bench b;
  QTemporaryDir dir;
  b.show();
  b.tick();
  QCustomPlot* plot = b.ui()->widget_Plot;
  auto rightClick = [&] {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(200, 200), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    b.viewer()->onMousePress(&press);
  };
  QVERIFY(b.viewer()->isRefreshing());
  rightClick();
  QVERIFY(b.prompts.asked().isEmpty());  // not while the refresh runs
  b.viewer()->refreshTimer.stop();

  b.prompts.pushText(QStringLiteral("save waveforms image"));
  b.prompts.pushText(dir.filePath(QStringLiteral("plot.png")));
  rightClick();
  QImage image(dir.filePath(QStringLiteral("plot.png")));
  QCOMPARE(image.size(), plot->size());

  b.prompts.pushText(QStringLiteral("save waveforms data"));
  b.prompts.pushText(dir.filePath(QStringLiteral("run1.txt")));
  rightClick();
  const char* names[] = {"run1_AProbe1.txt", "run1_AProbe2.txt", "run1_DProbe1.txt",
                         "run1_DProbe2.txt"};
  for (int i = 0; i < 4; ++i) {
    QFile f(dir.filePath(QLatin1String(names[i])));
    QVERIFY2(f.open(QIODevice::ReadOnly), names[i]);
    const QList<QByteArray> lines = f.readAll().split('\n');
    const QVector<double> curve = b.values(i);
    QCOMPARE(lines.size() - 1, curve.size());
    for (int k : {0, 999, 1500, curve.size() - 1}) {
      QVERIFY(lines[k].endsWith('\r'));
      const QList<QByteArray> cols = lines[k].trimmed().split('\t');
      QCOMPARE(cols.size(), 2);
      QVERIFY(std::abs(cols[1].toDouble() - curve[k]) <= 1e-5 * std::max(1.0, std::abs(curve[k])));
    }
  }

  const int files = QDir(dir.path()).count();
  b.prompts.pushText(QStringLiteral("save waveforms data"));
  b.prompts.pushCancel();
  rightClick();
  b.prompts.pushCancel();  // the item dialog itself
  rightClick();
  QCOMPARE(int(QDir(dir.path()).count()), files);
}

// The dump: a header of n, then 6n bytes a tick with the simulator's own
// samples (A1 as read, not halved); a change of record length ends it.
void InspectorTest::dumpOfTheSimulatorsSamples() {
  Bench b;
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("waves.bin"));
  b.show();
  QComboBox* a1 = b.ui()->comboBox_a1;
  a1->setCurrentIndex(a1->findData(QStringLiteral("VPROBE_TRAPEZOID")));
  b.prompts.pushText(path);
  b.ui()->checkBox_autosave->setChecked(true);
  QCOMPARE(b.viewer()->dumpFileName(), path);
  b.tick();
  const QVector<double> first = b.values(0);
  b.tick();
  QFile f(path);
  QVERIFY(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  f.close();
  const int n = 2000;
  QCOMPARE(bytes.size(), 4 + 2 * 6 * n);
  QCOMPARE(qFromLittleEndian<qint32>(reinterpret_cast<const uchar*>(bytes.constData())), n);
  const uchar* rec = reinterpret_cast<const uchar*>(bytes.constData()) + 4;
  for (int i : {0, 1405, 1999})
    QCOMPARE(double(qFromLittleEndian<qint16>(rec + 2 * i)), 2 * first[i]);
  const uchar* d2 = rec + 5 * n;
  QCOMPARE(int(d2[1450]), 1);
  QCOMPARE(int(d2[10]), 0);

  b.ui()->spinBox_reclen->setValue(10);
  b.prompts.clearAsked();
  b.tick();
  QVERIFY(!b.ui()->checkBox_autosave->isChecked());
  QCOMPARE(QFileInfo(path).size(), qint64(4 + 2 * 6 * n));
  QCOMPARE(b.prompts.asked().size(), 1);

  // Off and on again asks again and starts anew.
  b.prompts.pushText(path);
  b.ui()->checkBox_autosave->setChecked(true);
  QCOMPARE(QFileInfo(path).size(), qint64(4));
  b.prompts.pushCancel();
  b.ui()->checkBox_autosave->setChecked(false);
  b.ui()->checkBox_autosave->setChecked(true);
  QVERIFY(!b.ui()->checkBox_autosave->isChecked());
}

// Pictures for scripts/screens (Xvfb, 1600x900): pulses, cursors, a zoom,
// the warning that stands in the viewer's place.
void InspectorTest::pictures() {
  const QString folder = qEnvironmentVariable("VELOTRA_SCREENS");
  if (folder.isEmpty()) QSKIP("VELOTRA_SCREENS not set");
  QDir().mkpath(folder);
  Bench b;
  b.dock->setFloating(true);
  b.show();
  b.dock->resize(1600, 900);
  b.tick();
  settle();
  b.dock->grab().save(folder + "/signal_inspector.png");
  b.viewer()->refreshTimer.stop();
  b.ui()->checkBox_c1->setChecked(true);
  b.ui()->checkBox_c2->setChecked(true);
  const double high = b.ui()->widget_Plot->yAxis->range().upper;
  b.viewer()->cursor(0)->setPosition(9.9, b.viewer()->valueMinimum, high);
  b.viewer()->cursor(1)->setPosition(10.5, b.viewer()->valueMinimum, high);
  b.ui()->widget_Plot->replot();
  b.viewer()->showCursorPositions();
  b.ui()->widget_Plot->replot();
  b.dock->grab().save(folder + "/signal_inspector_cursors.png");
  b.ui()->checkBox_c1->setChecked(false);
  b.ui()->checkBox_c2->setChecked(false);
  b.ui()->widget_Plot->xAxis->setRange(9, 16);
  b.ui()->widget_Plot->yAxis->setRange(7000, 12000);
  b.ui()->widget_Plot->replot();
  b.dock->grab().save(folder + "/signal_inspector_zoom.png");
  // MON-OUT in use: the group ticked, the trapezoid on the output.
  b.ui()->widget_Plot->xAxis->setRange(0, 20);
  b.ui()->widget_Plot->yAxis->setRange(0, 16384);
  tickGroup(b.ui()->groupBox_MONOUT);
  b.ui()->comboBox_MONOUT->setCurrentIndex(
      b.ui()->comboBox_MONOUT->findData(QStringLiteral("VPROBE_TRAPEZOID")));
  b.viewer()->refreshTimer.stop();
  b.tick();
  b.viewer()->refreshTimer.stop();
  settle();
  b.dock->grab().save(folder + "/signal_inspector_monout.png");
  b.dock->close();
  QCOMPARE(StartAcquisition(b.record), 0);
  b.show();
  settle();
  b.viewer()->warnings[0]->grab().save(folder + "/signal_inspector_warning.png");
  b.viewer()->warnings[0]->form()->pushButton_no->click();
  settle();
  b.record->mcsMode = 1;
  b.show();
  settle();
  b.viewer()->warnings[1]->grab().save(folder + "/signal_inspector_mcs_warning.png");
}

QTEST_MAIN(InspectorTest)
#include "test_inspector.moc"
