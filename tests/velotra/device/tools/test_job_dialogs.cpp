// The run progress and sample-changer wait dialogs on the simulated device
// in virtual time: a preset stop closes the progress within a poll, the
// buttons' exits, the changer's advance in Auto and Manual mode and its
// ready through either polarity.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "JobDialogs.h"
#include "Prompts.h"
#include "support_tools.h"
#include "ui_VARNJobs.h"
#include "ui_sample_changer_wait.h"
#include "varnmca_sim.h"

using namespace toolstest;

namespace {

// Runs step every 20 ms of wall time while a modal loop runs.
struct Driver {
  // The connection lives as long as the timer, so destroying the Driver ends the calls. Declare it
  // after whatever its step captures by reference: it is then destroyed first, and no call reaches
  // a dead object.
  explicit Driver(std::function<void()> step) {
    QObject::connect(&timer, &QTimer::timeout, step);
    timer.start(20);
  }
  QTimer timer;
};

// Returns nullptr when the channel cannot be taken. The pointer is borrowed from the board's own
// list, so the caller must not delete it.
VARN::Channel* connectedChannel(int c = 0) {
  VARN::Board* b = openBoard("eth://192.168.1.10");
  if (!takeChannel(b, c)) return nullptr;
  return b->channels()[size_t(c)].get();
}

}  // namespace

class JobDialogsTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test calls this before each test function and again before each data row, so a run or a
  // polarity set by one does not carry over to the next.
  void init() { buildNetwork(); }
  void cleanupTestCase() { resetModel(); }
  void progressClosesOnThePresetStop();
  void progressExits_data();
  void progressExits();
  void progressLabels();
  void statusCodes();
  void changerAuto_data();
  void changerAuto();
  void changerManual();
  void changerFailures();
};

void JobDialogsTest::progressClosesOnThePresetStop() {
  VARN::Channel* ch = connectedChannel();
  QVERIFY(ch);
  // The preset is written before the run starts, so that the device ends the run by itself during
  // the steps below.
  rawSet(ch->getHandle(), "PARAM_CH_STOP_MODE_REALTIME", 5e9);
  QVERIFY(ch->HandleAcqRunStatus("TRUE"));
  VARN::VARNJobs d(ch, "run1.gxml", "<b>Run 1 of 3</b>", false, QString(), nullptr);
  QCOMPARE(d.form()->lineEdit_Status->text(),
           QStringLiteral("Acquiring spectrum of current run..."));
  // -1 stands for a stop not yet seen; the check after exec() relies on it to prove that the run
  // ended on the device.
  int ticksAtStop = -1;
  // Each step moves the device's clock and then reads the run state straight from the device, not
  // through the dialog. That fixes the poll count at the moment of the stop, against which the
  // dialog's reaction is measured.
  Driver drive([&] {
    VARN_SIM_AdvanceTime(0.5);
    if (ticksAtStop < 0 && raw(ch->getHandle(), "PARAM_CH_ACQ_RUN") == 0)
      ticksAtStop = d.monitor.tickCount;
  });
  QCOMPARE(d.exec(), int(QDialog::Accepted));
  QVERIFY(!d.aborted);
  QVERIFY(ticksAtStop >= 0);
  // At most one more poll may pass between the stop and the closing of the dialog.
  QVERIFY2(d.monitor.tickCount - ticksAtStop <= 1,
           qPrintable(QString::number(d.monitor.tickCount - ticksAtStop)));
  QVERIFY(!d.monitor.isRunning());
}

void JobDialogsTest::progressExits_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<int>("result");
  QTest::addColumn<bool>("aborted");
  QTest::newRow("stop") << "stop" << int(QDialog::Accepted) << false;
  // Abort returns Accepted just as Stop does; the aborted flag alone tells them apart, so a caller
  // must read it besides the result.
  QTest::newRow("abort") << "abort" << int(QDialog::Accepted) << true;
  QTest::newRow("window") << "window" << int(QDialog::Accepted) << false;
  // Escape takes the dialog's ordinary reject path: the result is Rejected and the flag stays
  // false.
  QTest::newRow("escape") << "escape" << int(QDialog::Rejected) << false;
}

void JobDialogsTest::progressExits() {
  QFETCH(QString, how);
  QFETCH(int, result);
  QFETCH(bool, aborted);
  VARN::Channel* ch = connectedChannel();
  QVERIFY(ch->HandleAcqRunStatus("TRUE"));
  VARN::VARNJobs d(ch, "run.gxml", QString(), false, QString(), nullptr);
  // The shot is armed before exec() because exec() blocks; it fires inside the dialog's own event
  // loop.
  QTimer::singleShot(50, &d, [&] {
    if (how == "stop") d.form()->pushButton_stop->click();
    if (how == "abort") d.form()->pushButton_abort->click();
    if (how == "window") d.close();
    if (how == "escape") QTest::keyClick(&d, Qt::Key_Escape);
  });
  QCOMPARE(d.exec(), result);
  QCOMPARE(d.aborted, aborted);
  if (how != "escape") QVERIFY(!d.monitor.isRunning());
  // Any other status leaves it open.
  d.StatusChanged(QStringLiteral("Spectrum nearly ready."));
}

void JobDialogsTest::progressLabels() {
  VARN::Channel* ch = connectedChannel(1);
  // With the flag set, the label names both files. The dialog's channel is number 1, so the first
  // file goes with Ch1 and the second with Ch0.
  VARN::VARNJobs d(ch, "a.config", QString(), true, "b.config", nullptr);
  QCOMPARE(d.form()->label_filename->text(), QStringLiteral("a.config for Ch1, b.config for Ch0"));
  // Not running at either poll: "Spectrum ready." shows, and the dialog
  // stays open until the run has started and stopped.
  QCOMPARE(d.form()->lineEdit_Status->text(), QStringLiteral("Spectrum ready."));
  rawSet(ch->getHandle(), "PARAM_CH_STOP_MODE_REALTIME", 2e9);
  bool started = false;
  Driver drive([&] {
    // The run is started only after two polls have gone by with the dialog still visible, which
    // shows that an idle channel alone does not close it.
    if (!started && d.isVisible() && d.monitor.tickCount >= 2)
      started = ch->HandleAcqRunStatus("TRUE");
    // Slow enough that a poll sees the run going before it stops.
    if (started) VARN_SIM_AdvanceTime(0.02);
  });
  QCOMPARE(d.exec(), int(QDialog::Accepted));
  QVERIFY(started);
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_ACQ_RUN"), 0.0);
  VARN::Channel* bare = nullptr;
  // The constructor itself throws on a null channel, so no dialog exists afterwards; reaching
  // QFAIL means that the check is gone.
  try {
    VARN::VARNJobs none(bare, "x", QString(), false, QString(), nullptr);
    QFAIL("no exception");
  } catch (const VARN::VARNMCAException& e) {
    QCOMPARE(QString::fromStdString(e.message()), QStringLiteral("model param cannot be NULL"));
  }
}

void JobDialogsTest::statusCodes() {
  using W = VARN::sample_changer_wait;
  // The value counts by its whole part: 1.7 is taken as 1 and is ready, while 0, 2 and -1 are
  // busy.
  for (double v : {1.0, 1.7}) QCOMPARE(W::GetStatusPos(v), std::string("READY"));
  for (double v : {0.0, 2.0, -1.0}) QCOMPARE(W::GetStatusPos(v), std::string("BUSY"));
  // With negative polarity the ready code is 0, so 0.9, cut to 0, is ready as well. -1 is busy:
  // the test is not simply "below 1".
  for (double v : {0.0, 0.9}) QCOMPARE(W::GetStatusNeg(v), std::string("READY"));
  for (double v : {1.0, -1.0}) QCOMPARE(W::GetStatusNeg(v), std::string("BUSY"));
}

void JobDialogsTest::changerAuto_data() {
  QTest::addColumn<int>("polarity");
  QTest::newRow("positive") << 0;
  QTest::newRow("negative") << 1;
}

void JobDialogsTest::changerAuto() {
  QFETCH(int, polarity);
  VARN::Channel* ch = connectedChannel();
  // The device gets the same polarity that the dialog is given; if the two differed, the dialog
  // would read the idle level as busy and the busy level as ready.
  rawSet(ch->getHandle(), "PARAM_CH_SAMPLE_READY_POLARITY", polarity);
  VARN::sample_changer_wait d(ch, 0, polarity, nullptr);
  QVERIFY(d.form()->label_Mode->text().endsWith(QStringLiteral("  AUTO")));
  QVERIFY(!d.form()->pushButton_Advance->isEnabled());
  // Taken after construction and before exec(), so the difference of one found below is an advance
  // sent while the dialog runs.
  const int64_t commands = VARN_SIM_CallCount(VARN_SIM_OP_COMMAND);
  QStringList statuses;
  // textChanged fires only when the text really changes, so the list holds the transitions and not
  // one entry per poll.
  connect(d.form()->lineEdit_Status, &QLineEdit::textChanged, &d,
          [&](const QString& s) { statuses << s; });
  // The simulated changer moves in virtual time; without these steps it would never report ready
  // and exec() would not return.
  Driver drive([] { VARN_SIM_AdvanceTime(0.25); });
  QCOMPARE(d.exec(), int(QDialog::Accepted));
  // One advance; busy while the changer moved, then ready, then closed.
  QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND), commands + 1);
  QCOMPARE(statuses.first(), QStringLiteral("BUSY"));
  QCOMPARE(statuses.last(), QStringLiteral("READY"));
  QCOMPARE(d.readyCount, 1);
  QCOMPARE(d.form()->progressBar->value(), 100);
  QVERIFY(!d.form()->lineEdit_SC_level->text().isEmpty());
}

void JobDialogsTest::changerManual() {
  VARN::Channel* ch = connectedChannel();
  // The second argument picks the mode: 0 above is Auto, 1 here is Manual, where nothing is sent
  // until Advance is clicked.
  VARN::sample_changer_wait d(ch, 1, 0, nullptr);
  QVERIFY(d.form()->label_Mode->text().endsWith(QStringLiteral("  MANUAL")));
  QVERIFY(d.form()->pushButton_Advance->isEnabled());
  const int64_t commands = VARN_SIM_CallCount(VARN_SIM_OP_COMMAND);
  // Still -1 if the shot never ran; the 0 expected below shows both that it ran and that no poll
  // came before the click.
  int pollsBefore = -1;
  QTimer::singleShot(100, &d, [&] {
    pollsBefore = d.monitor.tickCount;
    QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND), commands);  // nothing sent yet
    QVERIFY(d.form()->lineEdit_SC_level->text().isEmpty());
    d.form()->pushButton_Advance->click();
    // The button goes off at once, so a second click cannot send another advance while the changer
    // moves.
    QVERIFY(!d.form()->pushButton_Advance->isEnabled());
  });
  Driver drive([] { VARN_SIM_AdvanceTime(0.25); });
  QCOMPARE(d.exec(), int(QDialog::Accepted));
  QCOMPARE(pollsBefore, 0);
  QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND), commands + 1);
  // The exits by the buttons, the window and Escape.
  const std::pair<const char*, int> exits[] = {{"continue", QDialog::Accepted},
                                               {"abort", QDialog::Rejected},
                                               {"window", QDialog::Accepted},
                                               {"escape", QDialog::Rejected}};
  // A new dialog is made for each exit, and none of them presses Advance: the wait can be left
  // before anything was sent.
  for (const auto& [how, result] : exits) {
    VARN::sample_changer_wait w(ch, 1, 0, nullptr);
    // The name is captured as a QByteArray so that == compares the text; on a plain const char* it
    // would compare addresses.
    QTimer::singleShot(30, &w, [&, how = QByteArray(how)] {
      if (how == "continue") w.form()->pushButton_continue->click();
      if (how == "abort") w.form()->pushButton_abort->click();
      if (how == "window") w.close();
      if (how == "escape") QTest::keyClick(&w, Qt::Key_Escape);
    });
    QCOMPARE(w.exec(), result);
  }
}

void JobDialogsTest::changerFailures() {
  ScopedPrompts p;
  try {
    VARN::sample_changer_wait d(nullptr, 0, 0, nullptr);
    QFAIL("no exception");
  } catch (const VARN::VARNMCAException& e) {
    QCOMPARE(QString::fromStdString(e.message()), QStringLiteral("Invalid channel handler."));
    QCOMPARE(e.code(), -1);
  }
  // A refused advance is told and ends the wait as an abort.
  VARN::Channel* ch = connectedChannel();
  // Auto mode, so that the dialog sends the advance itself and meets the injected failure without
  // a click.
  VARN::sample_changer_wait d(ch, 0, 0, nullptr);
  VARN_SIM_InjectFailure(VARN_SIM_OP_COMMAND, VARN_MCA_CMD_SAMPLE_ADVANCE,
                         VARN_MCA_ERR_COMMUNICATION, 0, 1);
  // No Driver is needed here: the refusal ends the wait without any virtual time passing.
  QCOMPARE(d.exec(), int(QDialog::Rejected));
  QCOMPARE(p.scripted.asked().size(), 1);
  QVERIFY(p.scripted.asked()[0].text.startsWith(QStringLiteral("Command 20 failed.")));
  QVERIFY(!d.monitor.isRunning());
}

// The dialogs are widgets and need a QApplication, which this macro creates; the GUI-less variant
// would not do.
QTEST_MAIN(JobDialogsTest)
#include "test_job_dialogs.moc"
