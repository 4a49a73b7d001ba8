// The panel's autoset launchers on the simulated device in virtual time:
// each button opens its dialog for the active channel, an accepted search
// shows the device's new value in the form (the threshold whole), a
// rejected one leaves the form, the pole-zero and the full search pause the
// board's acquisitions around the dialog, the dialogs close by Escape and
// by their close button, and the right is asked first.
#include <QtTest>
#include <QtWidgets>
#include <functional>

#include "AutosetDialog.h"
#include "AutosetDialogAdvanced.h"
#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceControlDock.h"
#include "DevicePanel.h"
#include "DocumentBinding.h"
#include "ModelParameter.h"
#include "Prompts.h"
#include "support_form.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_dock.h"
#include "support_model.h"
#include "ui_AutosetDialog.h"
#include "ui_AutosetDialogAdvanced.h"

using namespace modeltest;
using namespace docktest;

namespace {

// The search results the simulator is to find. The tests expect 41000.0 back as a pole zero of
// 41.0, 7.25 as the fine DC offset unchanged, and a threshold of 20, so changing a number here
// means changing the expected values in the tests too.
const VARN_SIM_AutosetTruth kTruth{41000.0, 7.25, 4.0};  // threshold 20

// Runs the dialog's own exec (the launcher's seam answers in its place):
// each poll moves virtual time on by its period, polls every 5 ms; step
// runs after each poll and every 10 ms.
template <class Dialog>
int drive(Dialog* d, const std::function<void(Dialog*)>& step) {
  // Context object for the connections and one-shot timers below. They capture d and step by
  // reference, so they must end with this call; destroying ctx disconnects them, including the 20
  // s one, which would otherwise fire on a dialog that may be gone.
  QObject ctx;
  QObject::connect(&d->monitor.timer, &QTimer::timeout, &ctx, [&] {
    // Time advances by the monitor's nominal period, not by the shortened interval set below, so
    // the simulated search sees its normal pace while real time runs faster. A period of 500 ms,
    // for example, would move virtual time 0.5 s.
    VARN_SIM_AdvanceTime(d->monitor.period / 1000.0);
    if (d->isVisible()) step(d);
  });
  // Posted with zero delay so that it runs inside exec's event loop. A timer that is not active by
  // then is left alone, because only the pace of running polls is to change.
  QTimer::singleShot(0, &ctx, [&] {
    if (d->monitor.timer.isActive()) d->monitor.timer.setInterval(5);
  });
  // Steps the dialog even when no poll arrives, so a step that cancels or closes does not depend
  // on the monitor's timer.
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, &ctx, [&] {
    if (d->isVisible()) step(d);
  });
  driver.start(10);
  // Stops a dialog that never finishes. The result -1 is neither Accepted (1) nor Rejected (0), so
  // the caller's comparison fails instead of the test hanging.
  QTimer::singleShot(20000, &ctx, [&] { d->done(-1); });
  return d->exec();
}

// A step for drive: it does nothing while OK is disabled and relies on being called again, so the
// click comes on the first step that finds the button enabled.
template <class Dialog>
void acceptWhenReady(Dialog* d) {
  if (d->form()->pushButton_ok->isEnabled()) d->form()->pushButton_ok->click();
}

}  // namespace

// Each test scripts the answer to the next dialog, then clicks a launcher. The scripted callback
// runs within that click, which is why it can capture the test's locals by reference and why
// results can be checked right after the click. A failed check inside a callback leaves only the
// callback, and the test body goes on.
class PanelAutosetTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(home.isValid());
    useHome(home);
  }

  void init() {
    prompts_ = std::make_unique<ScopedPrompts>();
    setUsersSupport(false);
    buildNetwork();
    // Without a dock there is no panel or channel to look up, so the setup ends before the
    // pointers below are used.
    if (!openDock(kSerialA, device, doc, dock, QSize(1000, 800))) return;
    panel = dock->panel();
    u = docktest::form(dock);
    ch = panel->activeChannel();
    QVERIFY(ch);
    QCOMPARE(VARN_SIM_SetAutosetTruth(kSerialA, ch->getIndex(), &kTruth), 0);
  }

  // Runs after a failed test as well. User support is switched off here because a test may have
  // left it on, and the scripted prompts stay in place until the dock has closed.
  void cleanup() {
    closeDock(dock, doc);
    setUsersSupport(false);
    prompts_.reset();
  }

  // The tolerances are in each parameter's own unit; the pole zero's 0.41 is one percent of 41.0.
  void launchersFillTheForm_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("codename");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("threshold") << "pushButton_StartThr"
                               << "PARAM_CH_THRESHOLD" << 20.0 << 1.0;
    QTest::newRow("pole zero") << "pushButton_StartPZ"
                               << "PARAM_CH_TRAP_POLEZERO" << 41.0 << 0.41;
    QTest::newRow("dc offset") << "pushButton_StartDCO"
                               << "PARAM_CH_FINE_DCOFFSET" << 7.25 << 0.5;
  }

  void launchersFillTheForm() {
    QFETCH(QString, button);
    QFETCH(QString, codename);
    QFETCH(double, expected);
    QFETCH(double, tolerance);
    const bool pauses = codename == QLatin1String("PARAM_CH_TRAP_POLEZERO");
    // Both channels acquire; only the pole zero's search pauses them.
    VARN::Board* board = ch->getBoard();
    for (const auto& c : board->channels()) QVERIFY(c->HandleAcqRunStatus("TRUE"));
    bool runningDuring = false;
    prompts_->scripted.pushDialog(QDialog::Accepted, [&](QDialog* dlg) {
      auto* d = qobject_cast<VARN::VARNAutosetDialog*>(dlg);
      QVERIFY(d);
      // Read before drive runs the dialog, so a pausing launcher must have stopped the acquisition
      // by the time it opens the dialog.
      runningDuring = raw(ch->getHandle(), "PARAM_CH_ACQ_RUN") != 0;
      QCOMPARE(drive<VARN::VARNAutosetDialog>(d, acceptWhenReady<VARN::VARNAutosetDialog>),
               int(QDialog::Accepted));
    });
    // The button name from the data row must match a QPushButton under this tab widget, since
    // findChild returns null for an unknown name.
    u->tabWidget_Settings->findChild<QPushButton*>(button)->click();
    // Nothing left pending shows that the click did consume the scripted dialog. The pole zero row
    // needs this, because its runningDuring would also be false if the callback had never run.
    QCOMPARE(prompts_->scripted.pending(), 0);
    QCOMPARE(runningDuring, !pauses);
    for (const auto& c : board->channels()) QCOMPARE(raw(c->getHandle(), "PARAM_CH_ACQ_RUN"), 1.0);
    VARN::ModelParameter* p = ch->getParameter(codename.toStdString());
    const double device = p->getValue().number;
    QVERIFY2(std::abs(device - expected) <= tolerance, qPrintable(QString::number(device)));
    // The form shows it to its own decimals, and the document's record
    // follows: the threshold whole, the pole zero in 10 ns samples.
    const stDevice& r = dock->deviceRecord();
    if (codename == QLatin1String("PARAM_CH_THRESHOLD")) {
      // The conversion cuts off the fraction, so a device value of 20.6 has to show as 20 in the
      // form and in the record.
      QCOMPARE(u->spinBox_thr->value(), int(device));
      QCOMPARE(r.threshold, int(device));
    } else if (codename == QLatin1String("PARAM_CH_TRAP_POLEZERO")) {
      // Allows one unit of the last decimal shown: with two decimals, a difference of up to 0.01.
      QVERIFY(std::abs(u->doubleSpinBox_PZ->value() - device) <=
              std::pow(10.0, -u->doubleSpinBox_PZ->decimals()));
      // A pole zero of 41.0 is recorded as 4100. Rounding keeps a product that lands just below a
      // whole number from losing one sample.
      QCOMPARE(r.digitalPoleZero, int(std::lround(device * 100)));
    } else {
      QVERIFY(std::abs(u->doubleSpinBox_DCO->value() - device) <=
              std::pow(10.0, -u->doubleSpinBox_DCO->decimals()));
      // The DC offset is looked up in the custom settings by its codename, and compared in the
      // form ParamsMapValue gives it, not as a raw number.
      QCOMPARE(r.customSettings.value(codename), VARN::DocumentBinding::ParamsMapValue(p));
    }
  }

  void optimizeAllFillsTheThree() {
    for (const auto& c : ch->getBoard()->channels()) QVERIFY(c->HandleAcqRunStatus("TRUE"));
    // Starts true so that the check after the click also fails if the dialog never opened and the
    // callback never ran.
    bool runningDuring = true;
    prompts_->scripted.pushDialog(QDialog::Accepted, [&](QDialog* dlg) {
      auto* d = qobject_cast<VARN::VARNAutosetDialogAdvanced*>(dlg);
      QVERIFY(d);
      runningDuring = raw(ch->getHandle(), "PARAM_CH_ACQ_RUN") != 0;
      QCOMPARE(drive<VARN::VARNAutosetDialogAdvanced>(
                   d, acceptWhenReady<VARN::VARNAutosetDialogAdvanced>),
               int(QDialog::Accepted));
    });
    u->pushButton_optimize->click();
    QVERIFY(!runningDuring);
    QCOMPARE(raw(ch->getHandle(), "PARAM_CH_ACQ_RUN"), 1.0);
    // Compared exactly, since the form drops the fraction: any device value from 20 up to just
    // under 21 passes.
    QCOMPARE(u->spinBox_thr->value(), 20);
    QVERIFY(std::abs(u->doubleSpinBox_PZ->value() - 41.0) <= 0.41);
    QVERIFY(std::abs(u->doubleSpinBox_DCO->value() - 7.25) <= 0.5);
  }

  // Enters a value by hand and calls OkClicked directly, without drive, so no search has to
  // finish. The device must keep 123.7 while the form shows 123; a spin box that wrote its shown
  // value back would leave 123 on the device.
  void thresholdShowsWholeLsb() {
    prompts_->scripted.pushDialog(QDialog::Accepted, [&](QDialog* dlg) {
      auto* d = qobject_cast<VARN::VARNAutosetDialog*>(dlg);
      d->form()->lineEdit_CurrValue->setText(QStringLiteral("123.7"));
      d->OkClicked();
    });
    u->pushButton_StartThr->click();
    QCOMPARE(raw(ch->getHandle(), "PARAM_CH_THRESHOLD"), 123.7);
    QCOMPARE(u->spinBox_thr->value(), 123);
    // Shown, not written back.
    QCOMPARE(raw(ch->getHandle(), "PARAM_CH_THRESHOLD"), 123.7);
  }

  // The pole zero button stands for the single search dialog and the optimize button for the
  // advanced one; each is closed both ways, giving four rows.
  void closedDialogsLeaveTheForm_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("how");
    for (const char* b : {"pushButton_StartPZ", "pushButton_optimize"}) {
      QTest::newRow(qPrintable(QStringLiteral("%1 escape").arg(b))) << b << "escape";
      QTest::newRow(qPrintable(QStringLiteral("%1 close button").arg(b))) << b << "close";
    }
  }

  void closedDialogsLeaveTheForm() {
    QFETCH(QString, button);
    QFETCH(QString, how);
    const double pz = u->doubleSpinBox_PZ->value();
    const int thr = u->spinBox_thr->value();
    // QDialog turns both Escape and a close of the visible window into a rejection, so both ways
    // must end exec with Rejected.
    auto close = [how](QDialog* d) {
      if (how == QLatin1String("escape"))
        QTest::keyClick(d, Qt::Key_Escape);
      else
        d->close();
    };
    prompts_->scripted.pushDialog(QDialog::Rejected, [&](QDialog* dlg) {
      // Differs from Rejected, Accepted and drive's timeout value of -1, so a dialog of neither
      // expected type fails the comparison below.
      int r = -2;
      if (auto* d = qobject_cast<VARN::VARNAutosetDialog*>(dlg))
        r = drive<VARN::VARNAutosetDialog>(d, [&](VARN::VARNAutosetDialog* x) {
          // Waits for at least three polls, so that the dialog is closed in the middle of a search
          // and not before it got going.
          if (x->monitor.tickCount >= 3) close(x);
        });
      else if (auto* a = qobject_cast<VARN::VARNAutosetDialogAdvanced*>(dlg))
        r = drive<VARN::VARNAutosetDialogAdvanced>(a, [&](VARN::VARNAutosetDialogAdvanced* x) {
          if (x->monitor.tickCount >= 3) close(x);
        });
      QCOMPARE(r, int(QDialog::Rejected));
    });
    u->tabWidget_Settings->findChild<QPushButton*>(button)->click();
    QCOMPARE(prompts_->scripted.pending(), 0);
    // Closing must also end the search on the channel, not just hide the dialog.
    QCOMPARE(ch->getRunningAutoset(), 0);
    QCOMPARE(u->doubleSpinBox_PZ->value(), pz);
    QCOMPARE(u->spinBox_thr->value(), thr);
    // The trapezoid's flat top and rise time must read 800 and 4000 after the abandoned search, so
    // one that changed them without putting them back fails here.
    QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TFLAT"), 800.0);
    QCOMPARE(raw(ch->getHandle(), "PARAM_CH_TRAP_TRISE"), 4000.0);
  }

  // Signs in a user whose credentials are all '0' except position 45. With that bit alone, both
  // launchers must stop at a prompt and start no search.
  void rightAskedFirst() {
    setUsersSupport(true);
    stUserData user;
    user.id = 7;
    user.username = QStringLiteral("operator");
    user.credentials = QString(UserRights::kBits, QLatin1Char('0'));
    user.credentials[45] = QLatin1Char('1');
    userSession().signIn(user);
    // Drops the prompts recorded so far, so that the count below covers the two clicks only.
    prompts_->scripted.clearAsked();
    u->pushButton_optimize->click();
    u->pushButton_StartPZ->click();
    // An "exec" entry would mean a launcher dialog was opened. Two entries of other kinds mean one
    // prompt for each click.
    for (const auto& a : prompts_->scripted.asked()) QVERIFY(a.kind != QLatin1String("exec"));
    QCOMPARE(prompts_->scripted.asked().size(), 2);
    QCOMPARE(ch->getRunningAutoset(), 0);
  }

  void startRefusedIsTold() {
    // A search of the other channel runs: the dialog tells the refusal and
    // the user cancels; the form stays.
    ch->getBoard()->channels()[1]->startAutoset(VARN::kAutosetPoleZero);
    const int thr = u->spinBox_thr->value();
    prompts_->scripted.pushDialog(QDialog::Rejected, [&](QDialog* dlg) {
      auto* d = qobject_cast<VARN::VARNAutosetDialog*>(dlg);
      // Cancels on the first step; no search has to progress for this.
      QCOMPARE(drive<VARN::VARNAutosetDialog>(
                   d, [](VARN::VARNAutosetDialog* x) { x->form()->pushButton_cancel->click(); }),
               int(QDialog::Rejected));
    });
    u->pushButton_StartThr->click();
    bool told = false;
    // Only the start of the message is compared, so the reason that follows it may vary.
    for (const auto& a : prompts_->scripted.asked())
      told = told || a.text.startsWith(QStringLiteral("An error occurred starting autoset: "));
    QVERIFY(told);
    QCOMPARE(u->spinBox_thr->value(), thr);
  }

 private:
  // Set up once in initTestCase and shared by all tests; the directory is removed when the test
  // object is destroyed.
  QTemporaryDir home;
  std::unique_ptr<ScopedPrompts> prompts_;
  DeviceHandle* device = nullptr;
  void* doc = nullptr;
  // This and the pointers below are set anew by each init and are meant for use only until cleanup
  // closes the dock. The global dock widget and the VARN panel share a class name, so the
  // namespace tells them apart.
  DeviceControlDockWidget* dock = nullptr;
  VARN::DeviceControlDockWidget* panel = nullptr;
  std::unique_ptr<docktest::DockForm> u;
  VARN::Channel* ch = nullptr;
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(PanelAutosetTest)
#include "test_autoset.moc"
