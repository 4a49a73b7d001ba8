// The autoset dialogs on the simulated device in virtual time: every poll
// moves the device on by the poll's period. Each kind and all three find
// values near the channel's truth (set here: decay 38 us, DC offset -12.5 %,
// noise 6 LSB, so a threshold of 30), the pole zero completes by ten High
// grades, searches fail without a source, Stop asks, and the flat top and
// rise time come back on every exit.
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <cstring>
#include <functional>

#include "AutosetDialog.h"
#include "AutosetDialogAdvanced.h"
#include "AutosetSupport.h"
#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "ModelParameter.h"
#include "Prompts.h"
#include "support_tools.h"
#include "ui_AutosetDialog.h"
#include "ui_AutosetDialogAdvanced.h"
#include "varnmca_sim.h"

using namespace toolstest;
using namespace VARN;

namespace {

constexpr uint32_t kSerialBare = 777;  // a board that gives no pole-zero grade

// The decay is in nanoseconds here, while the pole-zero setting shows 38 in microseconds. The
// expected threshold of 30 is five times the 6 LSB of noise.
const VARN_SIM_AutosetTruth kTruth{38000.0, -12.5, 6.0};

// Channel 0 of device A (or of the board without grades), with the truth
// above and a flat top of 0.8 us and a rise time of 4 us (in ns on the
// device).
VARN::Channel* channelWithTruth(bool bare = false) {
  uint32_t serial = kSerialA;
  std::string path = "eth://192.168.1.10";
  if (bare) {
    VARN_SIM_DeviceConfig c;
    VARN_SIM_DefaultDeviceConfig(&c);
    c.serial = kSerialBare;
    std::strcpy(c.address, "10.1.1.7");
    c.noAutosetReliability = 1;
    VARN_SIM_AddDevice(&c);
    serial = kSerialBare;
    path = "eth://10.1.1.7";
  }
  // The truth is keyed by serial and channel number, so it can be set before the board is open.
  VARN_SIM_SetAutosetTruth(serial, 0, &kTruth);
  VARN::Board* b = openBoard(path);
  // Null stands for a failed open or a failed take. The record itself stays in the support list,
  // and the next buildNetwork closes it.
  if (!b || !takeChannel(b, 0)) return nullptr;
  VARN::Channel* ch = b->channels()[0].get();
  // These two values differ from the 1000 and 12000 ns that a pole-zero search sets, so a filter
  // left behind after an exit shows up in the comparisons.
  rawSet(ch->getHandle(), "PARAM_CH_TRAP_TFLAT", 800);
  rawSet(ch->getHandle(), "PARAM_CH_TRAP_TRISE", 4000);
  return ch;
}

// Kinds are numbered as in the test rows: 1 DC offset, 2 threshold, 3 pole zero. The codename
// comes from the dialogs' own search table, so the tests hold no second copy of it.
const char* settingOf(int kind) { return VARN::autoset::searchOfKind(kind).setting; }

// Runs a dialog's modal loop: each poll of its monitor moves virtual time on
// by the poll period, and polls come every 5 ms of wall time. step runs after
// every poll, and every 10 ms once the polls have stopped, until the dialog
// ends; 20 s of wall time end it as a failure.
template <class Dialog>
int run(Dialog& d, const std::function<void()>& step) {
  // The context object of the connections below. Its destruction on return cuts the lambdas off,
  // which hold d and step by reference, and cancels the 20 s limit, so that cannot fire on a
  // dialog that has already gone.
  QObject ctx;
  QObject::connect(&d.monitor.timer, &QTimer::timeout, &ctx, [&] {
    // Virtual time follows the nominal period and not the shortened timer: a period of 300 ms
    // advances the device by 0.3 s, though the polls come 5 ms apart.
    VARN_SIM_AdvanceTime(d.monitor.period / 1000.0);
    // A step may have closed the dialog, and a late timeout must not run the step on it again.
    if (step && d.isVisible()) step();
  });
  // A zero timer fires only when the event loop inside exec runs, by which time a started monitor
  // is active. Just the timer's interval is shortened; monitor.period keeps its value, which the
  // time advance and the tests read. With a refused start the timer is inactive and is left alone.
  QTimer fast;
  fast.setSingleShot(true);
  QObject::connect(&fast, &QTimer::timeout, &ctx, [&] {
    if (d.monitor.timer.isActive()) d.monitor.timer.setInterval(5);
  });
  fast.start(0);
  // This timer does not depend on the monitor, so steps also run when no poll ever comes, as after
  // a refused start. It ticks beside the polls too, so a step can run more than once at the same
  // tick count and must bear repetition.
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, &ctx, [&] {
    if (d.isVisible() && step) step();
  });
  driver.start(10);
  // The result -1 is neither Accepted (1) nor Rejected (0), so a caller's comparison of the result
  // fails instead of the test hanging.
  QTimer::singleShot(20000, &ctx, [&] { d.done(-1); });
  return d.exec();
}

// Clicks Accept once the dialog lets it.
template <class Dialog>
std::function<void()> acceptWhenReady(Dialog& d) {
  // The function holds the dialog by reference and must not outlive it. While the button is
  // disabled a call does nothing, so it can serve directly as a step. Both dialogs' forms name the
  // button alike, which lets one template serve them.
  return [&d] {
    if (d.form()->pushButton_ok->isEnabled()) d.form()->pushButton_ok->click();
  };
}

}  // namespace

// Qt Test calls init before each test function and each data row, so every row starts on a fresh
// network with an empty list of asked boxes, and the counts of asked() concern that row alone. The
// dialogs run for real inside run(), while the message boxes are answered by the scripted prompts.
class AutosetTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    buildNetwork();
    prompts.scripted.clearAsked();
  }
  // A test's channel and board are otherwise released by the next init; after the last test there
  // is none, so it is done here.
  void cleanupTestCase() { resetModel(); }
  void eachKindFindsTheTruth_data();
  void eachKindFindsTheTruth();
  void poleZeroWithoutGrade();
  void failureThenStop_data();
  void failureThenStop();
  void stopWhileRunning();
  void exits_data();
  void exits();
  void refusedStartWritesNothing();
  void refusedStopIsToldAndTheExitGoesOn();
  void acceptWithAWriteError();
  void gradeCountRestartsOnALowerGrade();
  void constructorRefusals();
  void filterRestoresWhatItKept();
  void allThree();
  void allThreeWithoutGrade();
  void allThreeFailure();
  void allThreeRefusedStart();
  void allThreeWriteError();
  void allThreeExits_data();
  void allThreeExits();
  void pictures();

 private:
  // Answers are queued with pushButton before the box comes up, and asked() keeps the title, icon
  // and text of each box shown. As a member it holds for the whole test run.
  ScopedPrompts prompts;
};

void AutosetTest::eachKindFindsTheTruth_data() {
  // Expected value and tolerance are in the unit the setting shows, not in the device's: the
  // pole-zero row passes from 37.62 to 38.38 us.
  QTest::addColumn<int>("kind");
  QTest::addColumn<double>("expected");
  QTest::addColumn<double>("tolerance");
  QTest::addColumn<QString>("label");
  QTest::newRow("dc offset") << 1 << -12.5 << 0.5 << "DC offset";
  QTest::newRow("threshold") << 2 << 30.0 << 1.0 << "Threshold";
  // The setting shows microseconds: within 1 % of 38 us.
  QTest::newRow("pole zero") << 3 << 38.0 << 0.38 << "Pole-Zero adjustment";
}

void AutosetTest::eachKindFindsTheTruth() {
  QFETCH(int, kind);
  QFETCH(double, expected);
  QFETCH(double, tolerance);
  QFETCH(QString, label);
  VARN::Channel* ch = channelWithTruth();
  QVERIFY(ch);
  VARN::VARNAutosetDialog d(ch->getParameter(settingOf(kind)), nullptr);
  QCOMPARE(d.windowTitle(), QStringLiteral("Autoset"));
  QCOMPARE(d.form()->label_Parameter->text(), label);
  QVERIFY(!d.form()->pushButton_ok->isEnabled());
  // The DC offset search is the one kind whose warning field carries no tooltip.
  QCOMPARE(d.form()->lineEdit_Warning->toolTip().isEmpty(), kind == 1);
  QStringList statuses;
  // Connected after construction, so the list holds only changes made from here on. Its first
  // entry must be the start of the search and its last the completion.
  connect(d.form()->lineEdit_CurrStatus, &QLineEdit::textChanged, &d,
          [&](const QString& s) { statuses << s; });
  // The filter while the search runs: 1 us flat top, 12 us rise time for
  // the pole zero only.
  double flatWhileRunning = -1, riseWhileRunning = -1;
  auto accept = acceptWhenReady(d);
  QCOMPARE(run(d,
               [&] {
                 // Sampled once, a few polls into the search. If the dialog ended before that, the
                 // values would stay -1 and the comparisons after the loop would fail.
                 if (flatWhileRunning < 0 && d.monitor.tickCount > 2) {
                   flatWhileRunning = raw(ch->getHandle(), "PARAM_CH_TRAP_TFLAT");
                   riseWhileRunning = raw(ch->getHandle(), "PARAM_CH_TRAP_TRISE");
                 }
                 // The completed state is checked before accept(), because the click ends the
                 // dialog. A failed check returns only from this lambda: Qt Test records it and
                 // the dialog's loop goes on.
                 if (d.form()->pushButton_ok->isEnabled()) {
                   QCOMPARE(d.form()->label_Text->text(),
                            QStringLiteral("Autoset complete for parameter:"));
                   QCOMPARE(d.form()->label_PW->text(),
                            QStringLiteral("Press Ok to apply found value, Cancel to discard it."));
                   QVERIFY(!d.form()->pushButton_stop->isEnabled());
                   QCOMPARE(d.form()->progressBar->maximum(), 100);
                   QCOMPARE(d.form()->progressBar->value(), 100);
                   QCOMPARE(d.form()->lineEdit_CurrStatus->text(), QStringLiteral("Ready"));
                 }
                 accept();
               }),
           int(QDialog::Accepted));
  QCOMPARE(statuses.first(), QStringLiteral("Running ..."));
  QCOMPARE(statuses.last(), QStringLiteral("Ready"));
  QCOMPARE(d.monitor.period, 300.0);
  QVERIFY(!d.monitor.isRunning());
  // Read through the model after the dialog has closed, so this shows what Accept wrote and not
  // what the form displayed.
  const double value = ch->getParameter(settingOf(kind))->getValue().number;
  QVERIFY2(std::abs(value - expected) <= tolerance, qPrintable(QString::number(value)));
  // The library holds nanoseconds, so 1 us reads as 1000 and 12 us as 12000. For the other two
  // kinds the filter must stay as channelWithTruth set it.
  QCOMPARE(flatWhileRunning, kind == 3 ? 1000.0 : 800.0);
  QCOMPARE(riseWhileRunning, kind == 3 ? 12000.0 : 4000.0);
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TFLAT"), 800.0);
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TRISE"), 4000.0);
  QCOMPARE(ch->getRunningAutoset(), 0);
  if (kind == 3) {
    // Ten High grades end it before the device's own 20000 pulses: the
    // dialog stopped the search.
    QVERIFY(d.highCount() > 9);
    QCOMPARE(raw(ch->getBoard()->getHandle(), "PARAM_AUTOSET_TAU_STOPPED"), 1.0);
    QCOMPARE(raw(ch->getBoard()->getHandle(), "PARAM_AUTOSET_TAU_FOUND"), 0.0);
    QCOMPARE(d.form()->lineEdit_CurrReliab->text(), QStringLiteral("High"));
    QCOMPARE(d.form()->lineEdit_CurrReliab->styleSheet(), QStringLiteral("color:green"));
  } else {
    QCOMPARE(d.form()->progressBar->maximum(), 100);
  }
  // A search that succeeds and is accepted must not bring up a message box.
  QVERIFY(prompts.scripted.asked().isEmpty());
}

void AutosetTest::poleZeroWithoutGrade() {
  VARN::Channel* ch = channelWithTruth(true);
  QVERIFY(ch);
  VARN::VARNAutosetDialog d(ch->getParameter(PARAM_CH_TRAP_POLEZERO), nullptr);
  // Checked before the loop to show that the constructor already knows the board gives no grade.
  // The same check after the loop shows that polling has not overwritten the text.
  QCOMPARE(d.form()->lineEdit_CurrReliab->text(), QStringLiteral("Not supported"));
  QCOMPARE(run(d, acceptWhenReady(d)), int(QDialog::Accepted));
  // Only the device's found flag completes it.
  QCOMPARE(d.highCount(), 0);
  QCOMPARE(raw(ch->getBoard()->getHandle(), "PARAM_AUTOSET_TAU_FOUND"), 1.0);
  QCOMPARE(d.form()->lineEdit_CurrReliab->text(), QStringLiteral("Not supported"));
  QVERIFY(d.form()->lineEdit_CurrReliab->styleSheet().isEmpty());
  QCOMPARE(d.form()->progressBar->value(), 100);
  QVERIFY(std::abs(ch->getParameter(PARAM_CH_TRAP_POLEZERO)->getValue().number - 38.0) <= 0.38);
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TRISE"), 4000.0);
}

void AutosetTest::failureThenStop_data() {
  // The question must match to the letter, so each row spells out its number and unit, and the
  // written column repeats the number as the setting must read afterwards.
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("question");
  QTest::addColumn<double>("written");
  // The DC offset the range cannot reach: the search ends at the limit.
  QTest::newRow("dc offset out of range")
      << 1 << "Set fine DC-offset to current found value: 50 %?" << 50.0;
  // Without a source the searches stand on the present setting.
  QTest::newRow("threshold, no source")
      << 2 << "Set threshold to current found value: 100 LSB?" << 100.0;
  QTest::newRow("pole zero, no source")
      << 3
      << QStringLiteral("Set Pole-Zero adjustment to current found value: 50 ") + QChar(0x03BC) +
             QStringLiteral("s ?\n")
      << 50.0;
}

void AutosetTest::failureThenStop() {
  QFETCH(int, kind);
  QFETCH(QString, question);
  QFETCH(double, written);
  VARN::Channel* ch = channelWithTruth();
  QVERIFY(ch);
  // A true offset of 80 % lies beyond the 50 % at which the search ends. It is set for every kind,
  // but only the DC offset row depends on it.
  VARN_SIM_AutosetTruth far = kTruth;
  far.dcOffsetPercent = 80;
  VARN_SIM_SetAutosetTruth(kSerialA, 0, &far);
  // The DC offset row keeps its source, so its failure comes from the range alone; the other two
  // fail because there is no signal.
  if (kind != 1) VARN_SIM_SetSource(kSerialA, 0, nullptr, 0);
  VARN::VARNAutosetDialog d(ch->getParameter(settingOf(kind)), nullptr);
  // The answer must be queued before the loop runs, since the question comes up inside the click
  // on Stop.
  prompts.scripted.pushButton(QMessageBox::Yes);
  bool sawFailure = false;
  QCOMPARE(run(d,
               [&] {
                 if (d.form()->lineEdit_CurrStatus->text() != QLatin1String("Failed!")) return;
                 // The flag is set before the click, so the checks and the click happen once even
                 // if another step comes. Testing it after the loop rules out a dialog that ended
                 // without ever showing the failure.
                 if (!sawFailure) {
                   sawFailure = true;
                   QVERIFY(!d.monitor.isRunning());
                   QVERIFY(!d.form()->pushButton_ok->isEnabled());
                   QCOMPARE(ch->getRunningAutoset(), 0);
                   // Back already, before the user chose.
                   QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TRISE"), 4000.0);
                   if (kind != 1)
                     QCOMPARE(d.form()->lineEdit_Warning->text(), QStringLiteral("Input low rate"));
                   d.form()->pushButton_stop->click();
                 }
               }),
           int(QDialog::Accepted));
  QVERIFY(sawFailure);
  QCOMPARE(prompts.scripted.asked().size(), 1);
  QCOMPARE(prompts.scripted.asked()[0].title, QStringLiteral("Autoset"));
  QCOMPARE(prompts.scripted.asked()[0].icon, QMessageBox::Information);
  QCOMPARE(prompts.scripted.asked()[0].text, question);
  // Yes writes the last found value even though the search failed.
  QCOMPARE(ch->getParameter(settingOf(kind))->getValue().number, written);
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TFLAT"), 800.0);
}

void AutosetTest::stopWhileRunning() {
  VARN::Channel* ch = channelWithTruth();
  // Both answers run on the same channel, one dialog after the other.
  for (auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    // Puts the setting back to 50 us, so each pass starts alike and the value expected after No is
    // known to be 50.
    rawSet(ch->getHandle(), "PARAM_CH_TRAP_POLEZERO", 50000);
    VARN::VARNAutosetDialog d(ch->getParameter(PARAM_CH_TRAP_POLEZERO), nullptr);
    prompts.scripted.pushButton(answer);
    QString shown;
    const int result = run(d, [&] {
      // The displayed value is taken just before the click, because that is the value Yes has to
      // write. Once it is filled, the test for an empty string keeps later steps from clicking
      // again.
      if (d.monitor.tickCount >= 4 && shown.isEmpty()) {
        // Proves that the filter really was changed while the search ran, so the 4000 found after
        // the loop is a restored value and not an untouched one.
        QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TRISE"), 12000.0);
        shown = d.form()->lineEdit_CurrValue->text();
        d.form()->pushButton_stop->click();
      }
    });
    // No leaves the dialog as a cancel does, and Yes leaves it as an accept. The device's search
    // is stopped in either case.
    QCOMPARE(result, int(answer == QMessageBox::No ? QDialog::Rejected : QDialog::Accepted));
    QCOMPARE(ch->getRunningAutoset(), 0);
    QCOMPARE(raw(ch->getBoard()->getHandle(), "PARAM_AUTOSET_TAU_STOPPED"), 1.0);
    QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TRISE"), 4000.0);
    const double now = ch->getParameter(PARAM_CH_TRAP_POLEZERO)->getValue().number;
    if (answer == QMessageBox::No)
      QCOMPARE(now, 50.0);
    else  // the shown value, to the device's 8 ns step
      QVERIFY2(std::abs(now - shown.toDouble()) <= 0.008, qPrintable(shown));
  }
}

// The names are matched in the steps of exits and allThreeExits; a new row needs a branch in both,
// or the dialog runs into the 20 s limit or completes without an exit.
void AutosetTest::exits_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("cancel") << "cancel";
  QTest::newRow("escape") << "escape";
  QTest::newRow("close button") << "close";
}

void AutosetTest::exits() {
  QFETCH(QString, how);
  VARN::Channel* ch = channelWithTruth();
  // Read before the dialog exists, so whatever the constructor or the search might write would
  // show as a difference.
  const double before = raw(ch->getHandle(), "PARAM_CH_TRAP_POLEZERO");
  VARN::VARNAutosetDialog d(ch->getParameter(PARAM_CH_TRAP_POLEZERO), nullptr);
  const int result = run(d, [&] {
    // Waits until the search has been polled a few times, so the exit interrupts one that is truly
    // running.
    if (d.monitor.tickCount < 3) return;
    if (how == "cancel") d.form()->pushButton_cancel->click();
    if (how == "escape") QTest::keyClick(&d, Qt::Key_Escape);
    if (how == "close") d.close();
  });
  QCOMPARE(result, int(QDialog::Rejected));
  QVERIFY(!d.monitor.isRunning());
  QCOMPARE(ch->getRunningAutoset(), 0);
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_POLEZERO"), before);
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TFLAT"), 800.0);
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TRISE"), 4000.0);
  // Unlike Stop, these exits drop the found value without a question.
  QVERIFY(prompts.scripted.asked().isEmpty());
}

void AutosetTest::refusedStartWritesNothing() {
  // Another search of the board runs: the start is refused, told, and the
  // dialog still opens; Stop finds nothing to set and writes nothing.
  VARN::Channel* ch = channelWithTruth();
  VARN::Channel* other = ch->getBoard()->channels()[1].get();
  // The search runs on channel 1 while the dialog is for channel 0: the refusal holds across the
  // whole board, not per channel.
  other->startAutoset(VARN::kAutosetDCOffset);
  const double before = raw(ch->getHandle(), "PARAM_CH_THRESHOLD");
  VARN::VARNAutosetDialog d(ch->getParameter(PARAM_CH_THRESHOLD), nullptr);
  // There is no wait for a tick count here, because a refused start gives no polls. The 10 ms
  // timer in run() brings the step.
  QCOMPARE(run(d, [&] { d.form()->pushButton_stop->click(); }), int(QDialog::Rejected));
  // The one box is the error from the start. Stop adds no question, since no value was found.
  QCOMPARE(prompts.scripted.asked().size(), 1);
  QCOMPARE(prompts.scripted.asked()[0].icon, QMessageBox::Critical);
  QCOMPARE(prompts.scripted.asked()[0].text,
           QStringLiteral("An error occurred starting autoset: Cannot start autoset while another "
                          "autoset is running. [ERR -1]"));
  QVERIFY(d.form()->lineEdit_CurrValue->text().isEmpty());
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_THRESHOLD"), before);
}

void AutosetTest::refusedStopIsToldAndTheExitGoesOn() {
  VARN::Channel* ch = channelWithTruth();
  VARN::VARNAutosetDialog d(ch->getParameter(PARAM_CH_TRAP_POLEZERO), nullptr);
  const int result = run(d, [&] {
    if (d.monitor.tickCount < 3) return;
    // Injected right before the click, so the start and the polls before it go through and the
    // failure meets the stop that Cancel sends.
    VARN_SIM_InjectFailure(VARN_SIM_OP_COMMAND, VARN_MCA_CMD_AUTOSET_STOP,
                           VARN_MCA_ERR_COMMUNICATION, 0, 1);
    d.form()->pushButton_cancel->click();
  });
  // Cleared before the first comparison, because a failing QCOMPARE returns from the test and
  // would leave an unused failure in place.
  VARN_SIM_ClearFailures();
  QCOMPARE(result, int(QDialog::Rejected));
  QCOMPARE(prompts.scripted.asked().size(), 1);
  QCOMPARE(prompts.scripted.asked()[0].text,
           QStringLiteral("An error occurred stopping autoset: Command 12 failed. [ERR %1]")
               .arg(VARN_MCA_ERR_COMMUNICATION));
  QVERIFY(!d.monitor.isRunning());
  // The filter has to come back even though the device refused the stop command.
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TFLAT"), 800.0);
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TRISE"), 4000.0);
}

void AutosetTest::acceptWithAWriteError() {
  VARN::Channel* ch = channelWithTruth();
  const double before = raw(ch->getHandle(), "PARAM_CH_THRESHOLD");
  VARN::VARNAutosetDialog d(ch->getParameter(PARAM_CH_THRESHOLD), nullptr);
  const int result = run(d, [&] {
    if (!d.form()->pushButton_ok->isEnabled()) return;
    // Set only once Accept is enabled, so the refused write is the one that Accept makes and not
    // an earlier one.
    VARN_SIM_InjectFailure(VARN_SIM_OP_SETDATA, -1, VARN_MCA_ERR_COMMUNICATION, 0, 1);
    d.form()->pushButton_ok->click();
  });
  VARN_SIM_ClearFailures();
  // The dialog still closes as accepted after the error box; the setting keeps its former value.
  QCOMPARE(result, int(QDialog::Accepted));
  QCOMPARE(prompts.scripted.asked().size(), 1);
  QVERIFY(prompts.scripted.asked()[0].text.startsWith(
      QStringLiteral("An error occurred setting autoset value: ")));
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_THRESHOLD"), before);
}

void AutosetTest::gradeCountRestartsOnALowerGrade() {
  VARN::Channel* ch = channelWithTruth();
  // The dialog is never run here: the test writes into the form's fields itself and watches how
  // the dialog's handlers react.
  VARN::VARNAutosetDialog d(ch->getParameter(PARAM_CH_TRAP_POLEZERO), nullptr);
  auto& f = *d.form();
  // The grades the board gives, each with a new value.
  int value = 0;
  // QLineEdit emits textChanged only when the text differs, so repeating "High" alone would go
  // unnoticed. The rising number makes each call a new value for the dialog to count. The grade is
  // set first, so the value arrives with its own grade.
  auto grade = [&](const char* g) {
    f.lineEdit_CurrReliab->setText(QString::fromLatin1(g));
    f.lineEdit_CurrValue->setText(QString::number(++value));
  };
  // Nine High grades bring the count to 9, and one Medium takes it back to 0. Nine more reach 9
  // again, which is not enough, and the tenth completes the search. Without the restart, the first
  // High after the Medium would already have completed it.
  for (int i = 0; i < 9; ++i) grade("High");
  grade("Medium");
  QCOMPARE(f.lineEdit_CurrReliab->styleSheet(), QStringLiteral("color:orange"));
  QCOMPARE(d.highCount(), 0);
  for (int i = 0; i < 9; ++i) grade("High");
  QVERIFY(!f.pushButton_ok->isEnabled());
  grade("High");
  QCOMPARE(f.lineEdit_CurrStatus->text(), QStringLiteral("Ready"));
  QVERIFY(f.pushButton_ok->isEnabled());
  // After it: the grade and the bar stay.
  f.lineEdit_CurrReliab->setText(QStringLiteral("Low"));
  QCOMPARE(f.lineEdit_CurrReliab->text(), QStringLiteral("High"));
  // A late progress report, a late lower grade or a late failure must not undo a completed search:
  // the bar returns to 100 and Accept stays enabled.
  f.progressBar->setValue(7);
  QCOMPARE(f.progressBar->value(), 100);
  f.lineEdit_CurrStatus->setText(QStringLiteral("Failed!"));
  QVERIFY(f.pushButton_ok->isEnabled());
}

void AutosetTest::constructorRefusals() {
  VARN::Channel* ch = channelWithTruth();
  // The message ends with the codename of the refused setting; a null setting has none, so nothing
  // follows the colon.
  const struct {
    VARN::ModelParameter* setting;
    const char* message;
  } cases[] = {{ch->getParameter(PARAM_CH_ENERGY_FINE_GAIN),
                "Unsupported parameter for autoset: PARAM_CH_ENERGY_FINE_GAIN"},
               {nullptr, "Unsupported parameter for autoset: "}};
  for (const auto& c : cases) {
    try {
      VARN::VARNAutosetDialog d(c.setting, nullptr);
      // Reached only if the constructor did not throw; QFAIL then ends the test.
      QFAIL("no exception");
    } catch (const VARN::VARNMCAException& e) {
      QCOMPARE(QString::fromStdString(e.message()), QString::fromLatin1(c.message));
      QCOMPARE(e.code(), -1);
    }
  }
  try {
    VARN::VARNAutosetDialogAdvanced d(nullptr, nullptr, nullptr);
    QFAIL("no exception");
  } catch (const VARN::VARNMCAException& e) {
    QCOMPARE(QString::fromStdString(e.message()), QStringLiteral("Invalid channel handler."));
  }
}

void AutosetTest::filterRestoresWhatItKept() {
  VARN::Channel* ch = channelWithTruth();
  VARN::autoset::TemporaryFilter f(ch);
  // Nothing kept: nothing written.
  f.restore();
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TFLAT"), 800.0);
  // keep() reads the present values, apply() writes the 1 us and 12 us of the search, and
  // restore() writes the kept ones back.
  f.keep();
  f.apply();
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TFLAT"), 1000.0);
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TRISE"), 12000.0);
  f.restore();
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TFLAT"), 800.0);
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TRISE"), 4000.0);
  // Once: a later change stays.
  rawSet(ch->getHandle(), "PARAM_CH_TRAP_TFLAT", 2000);
  // The first restore used up what was kept, so this one must not bring back 800 over the 2000
  // just written.
  f.restore();
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TFLAT"), 2000.0);
  // A refused read keeps nothing.
  VARN::autoset::TemporaryFilter g(ch);
  // The failure stays in force until it is cleared, so it meets whichever read keep() makes first.
  VARN_SIM_InjectFailure(VARN_SIM_OP_GETDATA, -1, VARN_MCA_ERR_COMMUNICATION, 0, -1);
  QVERIFY_EXCEPTION_THROWN(g.keep(), VARN::VARNMCAException);
  // raw() reads through the same library call, so the failure must be gone before the last
  // comparison.
  VARN_SIM_ClearFailures();
  // An exception in keep() must leave nothing half kept, or the restore below would write values
  // that were never read.
  QVERIFY(!g.holds());
  g.restore();
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TFLAT"), 2000.0);
}

void AutosetTest::allThree() {
  VARN::Channel* ch = channelWithTruth();
  QVERIFY(ch);
  VARN::VARNAutosetDialogAdvanced d(ch, nullptr, nullptr);
  auto& f = *d.form();
  QCOMPARE(f.groupBox_DCO->title(), QStringLiteral("DC offset"));
  QCOMPARE(f.groupBox_THR->title(), QStringLiteral("Threshold"));
  QCOMPARE(f.label_CurrValue->text(),
           QStringLiteral("Current value: [") + QChar(0x03BC) + QStringLiteral("s]"));
  QVERIFY(f.lineEdit_Warning_dco->toolTip().isEmpty());
  bool resultsBeforeAccept = false;
  // The step looks for a moment when both quick results are in and the pole zero is not. The flag,
  // checked after the loop, shows that such a moment did occur.
  const int result = run(d, [&] {
    // The two quick searches report while the pole zero still runs.
    if (!f.lineEdit_result_dco->text().isEmpty() && !f.lineEdit_result_thr->text().isEmpty() &&
        !d.poleZeroDone()) {
      resultsBeforeAccept = true;
      QVERIFY(!f.pushButton_ok->isEnabled());
      QVERIFY(d.monitor.isRunning());
      // The search filter stays in place for as long as the pole zero runs, even when the other
      // two searches have finished.
      QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TFLAT"), 1000.0);
    }
    if (f.pushButton_ok->isEnabled()) f.pushButton_ok->click();
  });
  QCOMPARE(result, int(QDialog::Accepted));
  QVERIFY(resultsBeforeAccept);
  // The combined dialog polls every 500 ms, against 300 ms in the single one.
  QCOMPARE(d.monitor.period, 500.0);
  QVERIFY(f.lineEdit_result_dco->text().endsWith(QStringLiteral(" %")));
  QVERIFY(f.lineEdit_result_thr->text().endsWith(QStringLiteral(" LSB")));
  QVERIFY(f.lineEdit_result_pz->text().endsWith(QStringLiteral(" ") + QChar(0x03BC) +
                                                QStringLiteral("s")));
  QVERIFY(d.highCount() > 9);
  QCOMPARE(f.lineEdit_CurrReliab_pz->text(), QStringLiteral("High"));
  QCOMPARE(f.progressBar_pz->value(), 425);
  QCOMPARE(f.progressBar_dco->value(), 100);
  QCOMPARE(f.lineEdit_status->text(),
           QStringLiteral(
               "Autoset complete. Press Accept to apply found values, Cancel to discard them."));
  const double dco = ch->getParameter(PARAM_CH_FINE_DCOFFSET)->getValue().number;
  const double thr = ch->getParameter(PARAM_CH_THRESHOLD)->getValue().number;
  const double pz = ch->getParameter(PARAM_CH_TRAP_POLEZERO)->getValue().number;
  // Adding 12.5 gives the distance from the true -12.5: a found offset of -12.3 is off by 0.2 and
  // passes.
  QVERIFY2(std::abs(dco + 12.5) <= 0.5, qPrintable(QString::number(dco)));
  QVERIFY2(std::abs(thr - 30) <= 1, qPrintable(QString::number(thr)));
  QVERIFY2(std::abs(pz - 38) <= 0.38, qPrintable(QString::number(pz)));
  QCOMPARE(ch->getRunningAutoset(), 0);
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TFLAT"), 800.0);
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TRISE"), 4000.0);
  QVERIFY(prompts.scripted.asked().isEmpty());
}

void AutosetTest::allThreeWithoutGrade() {
  VARN::Channel* ch = channelWithTruth(true);
  VARN::VARNAutosetDialogAdvanced d(ch, nullptr, nullptr);
  // With no grades to count, Accept becomes available through the device's own found flag, so the
  // search runs longer in virtual time than with grades.
  QCOMPARE(run(d, acceptWhenReady(d)), int(QDialog::Accepted));
  QCOMPARE(d.highCount(), 0);
  // The board gives no grade: the field does not claim one.
  QCOMPARE(d.form()->lineEdit_CurrReliab_pz->text(), QStringLiteral("Not supported"));
  QVERIFY(std::abs(ch->getParameter(PARAM_CH_TRAP_POLEZERO)->getValue().number - 38) <= 0.38);
}

void AutosetTest::allThreeFailure() {
  // Without a source the threshold fails after 5 s: everything stops, and
  // Stop lists what each field shows.
  VARN::Channel* ch = channelWithTruth();
  VARN_SIM_SetSource(kSerialA, 0, nullptr, 0);
  VARN::VARNAutosetDialogAdvanced d(ch, nullptr, nullptr);
  prompts.scripted.pushButton(QMessageBox::Yes);
  QString dcoShown;
  const int result = run(d, [&] {
    // The threshold's failure ends all three searches, so the other fields are checked and read at
    // this point.
    if (d.form()->lineEdit_CurrStatus_thr->text() != QLatin1String("Failed!")) return;
    QVERIFY(!d.monitor.isRunning());
    QVERIFY(!d.form()->pushButton_ok->isEnabled());
    QCOMPARE(ch->getRunningAutoset(), 0);
    QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TRISE"), 4000.0);
    // How far the DC offset has come when the threshold fails is not fixed beforehand. The shown
    // text is kept before Stop closes the dialog, and serves both the expected question and the
    // expected setting.
    dcoShown = d.form()->lineEdit_CurrValue_dco->text();
    d.form()->pushButton_stop->click();
  });
  QCOMPARE(result, int(QDialog::Accepted));
  QVERIFY(!dcoShown.isEmpty());
  QCOMPARE(prompts.scripted.asked().size(), 1);
  // The question formats the number anew with up to six significant digits, so a field text such
  // as "-12.50" appears there as "-12.5". The test converts it the same way.
  QCOMPARE(prompts.scripted.asked()[0].text,
           QStringLiteral("DC offset found value: %1 %.\nThreshold found value: 100 LSB.\n"
                          "Pole-Zero adjustment found value: 50 ")
                   .arg(QString::number(dcoShown.toDouble(), 'g', 6)) +
               QChar(0x03BC) + QStringLiteral("s.\nDo you want to set found values?"));
  QCOMPARE(ch->getParameter(PARAM_CH_FINE_DCOFFSET)->getValue().number, dcoShown.toDouble());
}

void AutosetTest::allThreeRefusedStart() {
  VARN::Channel* ch = channelWithTruth();
  // A search on channel 1 keeps the whole board busy, so none of the three can start on channel 0.
  ch->getBoard()->channels()[1]->startAutoset(VARN::kAutosetThreshold);
  const double dco = raw(ch->getHandle(), "PARAM_CH_FINE_DCOFFSET");
  const double thr = raw(ch->getHandle(), "PARAM_CH_THRESHOLD");
  const double pz = raw(ch->getHandle(), "PARAM_CH_TRAP_POLEZERO");
  VARN::VARNAutosetDialogAdvanced d(ch, nullptr, nullptr);
  prompts.scripted.pushButton(QMessageBox::Ok);  // the start's box
  // The answers are used in the order queued: Ok closes the start's error box and Yes answers
  // Stop. Unlike the single dialog, this one asks even when nothing was found.
  prompts.scripted.pushButton(QMessageBox::Yes);
  QCOMPARE(run(d, [&] { d.form()->pushButton_stop->click(); }), int(QDialog::Accepted));
  QCOMPARE(prompts.scripted.asked().size(), 2);
  QVERIFY(prompts.scripted.asked()[0].text.startsWith(
      QStringLiteral("An error occurred starting autoset: ")));
  QCOMPARE(prompts.scripted.asked()[1].text,
           QStringLiteral("No valid DC offset value found.\nNo valid threshold value found.\nNo "
                          "valid Pole-Zero adjustment value found.\nDo you want to set found "
                          "values?"));
  // Yes to nothing found writes nothing; the filter comes back as it was.
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_FINE_DCOFFSET"), dco);
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_THRESHOLD"), thr);
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_POLEZERO"), pz);
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TFLAT"), 800.0);
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TRISE"), 4000.0);
}

void AutosetTest::allThreeWriteError() {
  VARN::Channel* ch = channelWithTruth();
  const double dco = raw(ch->getHandle(), "PARAM_CH_FINE_DCOFFSET");
  VARN::VARNAutosetDialogAdvanced d(ch, nullptr, nullptr);
  const int result = run(d, [&] {
    if (!d.form()->pushButton_ok->isEnabled()) return;
    // The first write (the DC offset) is refused; the others go on.
    VARN_SIM_InjectFailure(VARN_SIM_OP_SETDATA, -1, VARN_MCA_ERR_COMMUNICATION, 0, 1);
    d.form()->pushButton_ok->click();
  });
  VARN_SIM_ClearFailures();
  QCOMPARE(result, int(QDialog::Accepted));
  QCOMPARE(prompts.scripted.asked().size(), 1);
  QVERIFY(prompts.scripted.asked()[0].text.startsWith(
      QStringLiteral("An error occurred setting autoset value: ")));
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_FINE_DCOFFSET"), dco);
  // The threshold and the pole zero must arrive although the write before them failed. These are
  // device units: 380 ns is 1 % of 38000 ns.
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_THRESHOLD"), 30.0);
  QVERIFY(std::abs(raw(ch->getHandle(), "PARAM_CH_TRAP_POLEZERO") - 38000) <= 380);
}

// The same three exits as for the single dialog.
void AutosetTest::allThreeExits_data() { exits_data(); }

void AutosetTest::allThreeExits() {
  QFETCH(QString, how);
  VARN::Channel* ch = channelWithTruth();
  const double thr = raw(ch->getHandle(), "PARAM_CH_THRESHOLD");
  VARN::VARNAutosetDialogAdvanced d(ch, nullptr, nullptr);
  const int result = run(d, [&] {
    // By the third poll the searches have started, so each exit has something to stop and a filter
    // to restore.
    if (d.monitor.tickCount < 3) return;
    if (how == "cancel") d.form()->pushButton_cancel->click();
    if (how == "escape") QTest::keyClick(&d, Qt::Key_Escape);
    if (how == "close") d.close();
  });
  QCOMPARE(result, int(QDialog::Rejected));
  QCOMPARE(ch->getRunningAutoset(), 0);
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_THRESHOLD"), thr);
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TFLAT"), 800.0);
  QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TRISE"), 4000.0);
}

void AutosetTest::pictures() {
  // Qt Test skips the pictures unless a folder is named and the platform is X11, as the whole
  // screen is grabbed.
  if (qEnvironmentVariableIsEmpty("VELOTRA_SCREENS") ||
      QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("set VELOTRA_SCREENS with an X display to save pictures (scripts/screens)");
  const QDir folder(qEnvironmentVariable("VELOTRA_SCREENS"));
  QVERIFY(QDir().mkpath(folder.absolutePath()));
  VARN::Channel* ch = channelWithTruth();
  // Runs either dialog until when() holds, saves one picture under the name and closes the dialog.
  // If saving fails, the check returns before reject(), and the 20 s limit in run() ends the
  // dialog.
  auto shoot = [&](auto& d, const QString& name, const std::function<bool()>& when) {
    bool shot = false;
    run(d, [&] {
      if (shot || !when()) return;
      // Set before the wait: qWait runs the event loop, so the timers call this step again
      // meanwhile and would otherwise start a second picture inside the first.
      shot = true;
      d.move(40, 30);
      QTest::qWait(300);
      QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
          folder.absoluteFilePath(name + ".png")));
      // Rejecting discards the found values, so the next dialog starts from the same settings of
      // the shared channel.
      d.reject();
    });
    QVERIFY(shot);
  };
  {
    VARN::VARNAutosetDialog d(ch->getParameter(PARAM_CH_TRAP_POLEZERO), nullptr);
    shoot(d, QStringLiteral("autoset_running"), [&] { return d.monitor.tickCount >= 3; });
  }
  {
    VARN::VARNAutosetDialog d(ch->getParameter(PARAM_CH_TRAP_POLEZERO), nullptr);
    shoot(d, QStringLiteral("autoset_complete"),
          [&] { return d.form()->pushButton_ok->isEnabled(); });
  }
  {
    VARN::VARNAutosetDialogAdvanced d(ch, nullptr, nullptr);
    // The threshold reports well before the pole zero, so this picture shows one result already in
    // while the dialog still runs.
    shoot(d, QStringLiteral("autoset_all_running"),
          [&] { return !d.form()->lineEdit_result_thr->text().isEmpty(); });
  }
  {
    VARN::VARNAutosetDialogAdvanced d(ch, nullptr, nullptr);
    shoot(d, QStringLiteral("autoset_all_complete"),
          [&] { return d.form()->pushButton_ok->isEnabled(); });
  }
}

// Creates the application object that the dialogs and timers need, then runs the test slots in
// their declared order. The moc output is included below because the Q_OBJECT class is declared in
// this source file and not in a header.
QTEST_MAIN(AutosetTest)
#include "test_autoset.moc"
