// The time-difference tool launched from the panel: its questions, the
// reference choice, coincidence mode on every channel, and the delays and
// windows kept on Apply or put back on Cancel, with the board paused
// around the tool and resumed after.
#include <QtTest>
#include <QtWidgets>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "CoincidencePage.h"
#include "DeviceControlDock.h"
#include "DevicePanel.h"
#include "BoardSupervision.h"
#include "ModelParameter.h"
#include "Prompts.h"
#include "TimeDifferencePlot.h"
#include "support_form.h"
#include "gx.h"
#include "support_dock.h"
#include "support_model.h"
#include "ui_TimeDifferencePlot.h"

using namespace modeltest;
using namespace docktest;

namespace {

const QString kFirstQuestion = QStringLiteral(
    "Coincidence mode will be enabled for both channels and the time differences between "
    "coincident events will be meaured in a Delta T plot.\n Continue enabling the DT Plot "
    "tool?\n");
const QString kAntiQuestion = QStringLiteral(
    "Anticoincidence mode is active for one or more channels.\n The graphical tool can be used "
    "only in coincidence mode.\n Switch to coincidence mode and continue enabling the DT Plot "
    "tool?\n");

}  // namespace

class TimeDifferenceLauncherTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(home.isValid());
    useHome(home);
  }

  void init() {
    prompts_ = std::make_unique<ScopedPrompts>();
    buildNetwork();
    if (!openDock(kSerialA, device, doc, dock)) return;
    panel = dock->panel();
    QVERIFY(panel->activeChannel());
    board = panel->activeBoard();
    QCOMPARE(rawSet(ch(0), VARN::PARAM_CH_TRIGGER_DELAY, 100), 0);
  }

  void cleanup() {
    closeDock(dock, doc);
    prompts_.reset();
  }

  // Apply keeps what the tool set and shows it in the panel; Cancel puts
  // back both channels' delays and windows; coincidence mode stays on in
  // both cases; the board acquires again only when it did before.
  void applyAndCancel() {
    struct Case {
      const char* name;
      bool apply;
      bool acquiring;
    };
    for (const Case& c : {Case{"apply", true, false}, Case{"cancel", false, false},
                          Case{"cancel while acquiring", false, true}}) {
      auto& s = prompts_->scripted;
      s.clearAsked();
      for (int k = 0; k < 2; ++k) {
        QCOMPARE(rawSet(ch(k), VARN::PARAM_CH_TRIGGER_DELAY, 100.0 * (k + 1)), 0);
        QCOMPARE(rawSet(ch(k), VARN::PARAM_CH_COINCWIN_LEN, 400), 0);
      }
      QCOMPARE(rawSet(ch(1), VARN::PARAM_CH_COINC_NEIGHTRG_MODE, 1), 0);  // anticoincidence
      if (c.acquiring) board->HandleAcqRunStatus("TRUE");
      s.pushButton(QMessageBox::Yes);
      s.pushText(QString::fromStdString(board->channels()[1]->getName()));
      bool sawAcquiring = false;
      s.pushDialog(c.apply ? QDialog::Accepted : QDialog::Rejected, [&](QDialog* d) {
        auto* plot = static_cast<VARN::varn_DeltaTPlot*>(d);
        QCOMPARE(plot->refChannel(), 1);
        // Everything in coincidence while the tool runs, the board acquiring for it.
        QCOMPARE(raw(ch(0), VARN::PARAM_CH_COINC_NEIGHTRG_MODE), 0.0);
        QCOMPARE(raw(ch(1), VARN::PARAM_CH_COINC_NEIGHTRG_MODE), 0.0);
        sawAcquiring = raw(board->getHandle(), VARN::PARAM_ACQRUNNING) != 0;
        plot->form()->doubleSpinBox_delay_ch0->setValue(0.6);
        plot->form()->doubleSpinBox_coinc_win->setValue(0.8);
        if (c.apply)
          plot->OkClicked();
        else
          plot->CancelClicked();
      });
      panel->coincidencePage()->DeltaTPlot();
      QVERIFY2(sawAcquiring, c.name);
      QCOMPARE(s.asked()[0].text, kAntiQuestion);
      QCOMPARE(s.asked()[1].kind, QStringLiteral("item"));
      QCOMPARE(s.asked()[1].title, QStringLiteral("Reference Ch\n"));
      QCOMPARE(s.asked()[1].text, QStringLiteral("CHANNEL: "));
      QCOMPARE(raw(ch(0), VARN::PARAM_CH_TRIGGER_DELAY), c.apply ? 600.0 : 100.0);
      QCOMPARE(raw(ch(1), VARN::PARAM_CH_TRIGGER_DELAY), 200.0);
      QCOMPARE(raw(ch(0), VARN::PARAM_CH_COINCWIN_LEN), c.apply ? 800.0 : 400.0);
      QCOMPARE(raw(ch(1), VARN::PARAM_CH_COINCWIN_LEN), c.apply ? 800.0 : 400.0);
      QCOMPARE(raw(ch(1), VARN::PARAM_CH_COINC_NEIGHTRG_MODE), 0.0);
      QCOMPARE(raw(board->getHandle(), VARN::PARAM_ACQRUNNING) != 0, c.acquiring);
      if (c.apply) {
        QCOMPARE(docktest::form(dock)->doubleSpinBox_CoincL->value(), 0.8);
        QCOMPARE(docktest::form(dock)->doubleSpinBox_Coinc_delay->value(), 0.6);
        QCOMPARE(docktest::form(dock)->comboBox_CoincType->currentIndex(), 1);
      }
      // The panel handles its widgets again.
      QVERIFY(!panel->updatingGUI && !panel->updatingParameters);
      if (c.acquiring) board->HandleAcqRunStatus("FALSE");
    }
  }

  // Questions: the first time asks; once confirmed, a board all in
  // coincidence goes straight to the reference choice; No and a cancelled
  // choice change nothing.
  void questions() {
    auto& s = prompts_->scripted;
    s.pushButton(QMessageBox::No);
    // The button is in the neighbour coincidence group, live once it is on
    // and the board's second channel is connected too.
    QVERIFY(connectChannel(ch(1)));
    panel->supervision().fillConnectedChannelsList();
    docktest::form(dock)->groupBox_NeighCoinc->setChecked(true);
    QVERIFY(docktest::form(dock)->pushButton_DTPlot->isEnabled());
    docktest::form(dock)->pushButton_DTPlot->click();
    QCOMPARE(s.asked().size(), 1);
    QCOMPARE(s.asked()[0].text, kFirstQuestion);
    QCOMPARE(s.asked()[0].icon, QMessageBox::Information);

    s.clearAsked();
    s.pushButton(QMessageBox::Yes);
    s.pushCancel();
    panel->coincidencePage()->DeltaTPlot();
    QCOMPARE(s.asked().size(), 2);
    QCOMPARE(s.asked()[1].kind, QStringLiteral("item"));

    s.clearAsked();
    s.pushCancel();
    panel->coincidencePage()->DeltaTPlot();
    QCOMPARE(s.asked().size(), 1);
    QCOMPARE(s.asked()[0].kind, QStringLiteral("item"));
    QCOMPARE(raw(ch(0), VARN::PARAM_CH_TRIGGER_DELAY), 100.0);
    QCOMPARE(raw(board->getHandle(), VARN::PARAM_ACQRUNNING), 0.0);
  }

 private:
  VARN_MCA_HANDLE ch(int c) const { return board->channels()[size_t(c)]->getHandle(); }

  QTemporaryDir home;
  std::unique_ptr<ScopedPrompts> prompts_;
  DeviceHandle* device = nullptr;
  void* doc = nullptr;
  DeviceControlDockWidget* dock = nullptr;
  VARN::DeviceControlDockWidget* panel = nullptr;
  VARN::Board* board = nullptr;
};

QTEST_MAIN(TimeDifferenceLauncherTest)
#include "test_time_difference.moc"
