// What the panel watches on its own, on the simulated network: the board
// ping and its single loss message, the monitor for the page on show, the
// other connected channels, the input-range warning line, the hidden
// register page and the device information text.
#include <QtTest>
#include <QtWidgets>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "CoincidencePage.h"
#include "DeviceControlDock.h"
#include "DevicePanel.h"
#include "BoardSupervision.h"
#include "Parametrized.h"
#include "DeviceException.h"
#include "SettingsPage.h"
#include "Spectra.h"
#include "ActiveNodes.h"
#include "PanelRights.h"
#include "EnergyFilterPage.h"
#include "HVChannel.h"
#include "InputPage.h"
#include "Model.h"
#include "ModelParameter.h"
#include "Monitor.h"
#include "Prompts.h"
#include "support_form.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_dock.h"
#include "support_model.h"

using namespace modeltest;
using namespace docktest;

namespace {

// The warning line is made of these pieces: the prefix once, then the notes joined by ". ", for
// example "Warning: Input under range. Input over range". The tests compare whole strings, so a
// change of wording in the panel must be repeated here.
const QString O = QStringLiteral("Input over range");
const QString U = QStringLiteral("Input under range");
const QString C = QStringLiteral("Custom settings are active");
const QString W = QStringLiteral("Warning: ");

// The rights count only when users support is switched on; with false the list is ignored.
void usersSupport(bool on, const QList<int>& rights = {}) {
  if (on)
    signInWith(rights);
  else
    setUsersSupport(false);
}

}  // namespace

// Most tests call the supervision slots directly instead of waiting for their timers, and lose or
// restore a board's link through the simulator. Each test gets a newly built network and dock.
class SupervisionTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(home.isValid());
    useHome(home);
  }

  // Order matters: users support is switched off and the marker file removed before the dock is
  // opened, since the panel reads the marker while it is built. A file left by an earlier row
  // would otherwise decide which pages this panel has.
  void init() {
    prompts_ = std::make_unique<ScopedPrompts>();
    usersSupport(false);
    QFile::remove(home.path() + QStringLiteral("/.cInfo"));
    buildNetwork();
    if (!openDock(kSerialA, device, doc, dock)) return;
    panel = dock->panel();
    u = docktest::form(dock);
    QVERIFY(panel->activeChannel());
  }

  // Users support is switched off again here, so a test that signed a user in does not leave the
  // rights behind.
  void cleanup() {
    closeDock(dock, doc);
    usersSupport(false);
    prompts_.reset();
  }

  // Two boards lost in one tick: one line, one box, and no ping after it.
  void lostBoardsToldOnce() {
    // The second board is connected but not shown in the dock; the ping has to cover it all the
    // same.
    QVERIFY(connectDevice(kSerialB));
    // The timer is looked up by its object name, so renaming it in the panel breaks this test.
    auto* ping = dock->findChild<QTimer*>(QStringLiteral("pingTimer"));
    QVERIFY(ping && ping->isActive());
    QCOMPARE(ping->interval(), 5000);
    panel->supervision().PingConnectedBoards();  // all answer
    QCOMPARE(prompts_->scripted.asked().size(), 0);

    // The two boards fail with different codes, and both count as lost. The one message names the
    // board with serial 0.
    QCOMPARE(VARN_SIM_SetLinkLost(kSerialA, -7), 0);
    QCOMPARE(VARN_SIM_SetLinkLost(kSerialB, -8), 0);
    panel->supervision().PingConnectedBoards();
    QCOMPARE(prompts_->scripted.asked().size(), 1);
    QCOMPARE(prompts_->scripted.asked()[0].title, QStringLiteral("Communication error"));
    QCOMPARE(prompts_->scripted.asked()[0].text,
             QStringLiteral("Communication with Device QL1100/0 lost. Restart Velotra and "
                            "reconnect."));
    QVERIFY(!ping->isActive());
    // The flag outlives the tick. The next check compares addresses, not values: the monitor
    // points at this very flag, so a loss reported on either side silences the other.
    QVERIFY(panel->supervision().deviceLostReported);
    // The monitors share the flag, so they stay silent too.
    QCOMPARE(panel->supervision().monitor()->lostFlag, &panel->supervision().deviceLostReported);
    // The timer is already stopped, so this direct call shows that the flag alone is enough to
    // keep a second box away.
    panel->supervision().PingConnectedBoards();
    QCOMPARE(prompts_->scripted.asked().size(), 1);
    // The links are restored before cleanup, so that the dock closes on boards that answer.
    VARN_SIM_SetLinkLost(kSerialA, 0);
    VARN_SIM_SetLinkLost(kSerialB, 0);
  }

  void monitorFollowsThePage() {
    VARN::VARNMonitor* m = panel->supervision().monitor();
    // The monitor is chosen by the page on show: it runs for the HV page, depends on the settings
    // for the filter page, and stops for the input page.
    u->tabWidget_Settings->setCurrentWidget(u->tab_HV);
    QVERIFY(m->isRunning());
    QCOMPARE(m->timer.interval(), 1000);
    // Nothing to watch on the filter page: no SCA, no stabiliser and a
    // channel without baseline correction.
    u->gBox_Bline_Corr->hide();
    // The baseline group is hidden before this switch, because the switch is what makes the panel
    // decide whether there is anything to watch.
    u->tabWidget_Settings->setCurrentWidget(u->tabEnergyFilter);
    QVERIFY(!m->isRunning());
    QCOMPARE(u->lineEdit_Counts->text(), QStringLiteral("N/A"));
    // Switching the SCA on rebuilds it with counts and rate.
    u->groupBox_SCA->setChecked(true);
    // Ticking the group writes the setting to the device at once; the monitor and the counts field
    // have followed by the time setChecked returns.
    QCOMPARE(raw(panel->activeChannel()->getHandle(), VARN::PARAM_CH_SCA_ENABLE), 1.0);
    QVERIFY(m->isRunning());
    QCOMPARE(u->lineEdit_Counts->text(), QStringLiteral("0"));
    QVERIFY(u->lineEdit_Rate->text() != QStringLiteral("N/A"));
    // With the SCA off again nothing is left to watch, and the fields return to N/A so that an old
    // count is not taken for a current one.
    u->groupBox_SCA->setChecked(false);
    QVERIFY(!m->isRunning());
    QCOMPARE(u->lineEdit_Counts->text(), QStringLiteral("N/A"));
    u->tabWidget_Settings->setCurrentWidget(u->tab_Input);
    QVERIFY(!m->isRunning());
  }

  void otherConnectedChannels() {
    // Only channel 0 of the board is open.
    u->checkBox_ApplyAll->setEnabled(true);
    // The box is first enabled and ticked by hand, so the checks below pass only if filling the
    // list really clears both states.
    u->checkBox_ApplyAll->setChecked(true);
    panel->supervision().fillConnectedChannelsList();
    QCOMPARE(u->comboBox_ch->count(), 0);
    // The count includes the active channel, the list leaves it out: one open channel gives a
    // count of 1 and an empty list.
    QCOMPARE(panel->supervision().connectedChannelCount(), 1);
    QVERIFY(!u->checkBox_ApplyAll->isChecked());
    QVERIFY(!u->checkBox_ApplyAll->isEnabled());
    QVERIFY(!u->groupBox_Copy->isEnabled());

    VARN::Channel* second = panel->activeBoard()->channels()[1].get();
    QVERIFY(connectChannel(second->getHandle()));
    // Opening a channel does not need to refresh the list by itself here; the test fills it again
    // after each connection.
    panel->supervision().fillConnectedChannelsList();
    QCOMPARE(panel->supervision().connectedChannelCount(), 2);
    QCOMPARE(u->comboBox_ch->count(), 1);
    QCOMPARE(u->comboBox_ch->itemText(0), QString::fromStdString(second->getName()));
    QCOMPARE(u->comboBox_ch->itemData(0).toInt(), 0);
    QVERIFY(u->checkBox_ApplyAll->isEnabled());
    QVERIFY(u->groupBox_Copy->isEnabled());
    // Another board's channel is offered but not counted.
    QVERIFY(connectDevice(kSerialB));
    panel->supervision().fillConnectedChannelsList();
    // Now the list holds channel 1 of this board and the channel of the other one, 2 entries,
    // while the count is 2 for channels 0 and 1 of the active board.
    QCOMPARE(u->comboBox_ch->count(), 2);
    QCOMPARE(panel->supervision().connectedChannelCount(), 2);
  }

  // The rows of the warning table, the line before and after worked out
  // from the notes' texts.
  void warningLine_data() {
    QTest::addColumn<bool>("over");
    QTest::addColumn<bool>("under");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // Over is looked at first: with both flags set on an empty line, only the over note appears.
    QTest::newRow("over, empty") << true << false << "" << W + O;
    QTest::newRow("over and under, empty") << true << true << "" << W + O;
    // The order of the notes is fixed, under before over, whichever came first. This row and
    // "under after over" both end in the same text.
    QTest::newRow("over after under") << true << false << W + U << W + U + ". " + O;
    QTest::newRow("over after custom") << true << false << W + C << W + C + ". " + O;
    QTest::newRow("over again") << true << false << W + O << W + O;
    // A text the panel does not know is left alone while the input is out of range; the last row
    // shows that it is cleared once the input is back in range.
    QTest::newRow("over, other text") << true << false << "note"
                                      << "note";
    QTest::newRow("under, empty") << false << true << "" << W + U;
    QTest::newRow("under after over") << false << true << W + O << W + U + ". " + O;
    QTest::newRow("under after custom") << false << true << W + C << W + C + ". " + U;
    QTest::newRow("under again") << false << true << W + U << W + U;
    // Back in range, the range notes go and the custom note stays with its prefix. When no custom
    // note is left, the prefix goes too and the line is empty.
    QTest::newRow("neither, custom") << false << false << W + C + ". " + O << W + C;
    QTest::newRow("neither, over") << false << false << W + O << "";
    // Lower-case letters are not recognised as the custom note, so the line is treated like any
    // other text and emptied.
    QTest::newRow("case matters") << false << false << "warning: custom settings are active"
                                  << "";
  }

  // The text is worked out from the two flags and the old line alone, so no device state has to be
  // arranged for the rows.
  void warningLine() {
    QFETCH(bool, over);
    QFETCH(bool, under);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QCOMPARE(VARN::BoardSupervision::inputWarning(over, under, before), after);
  }

  // The simulator's input goes over range with the DC offset near the top:
  // the offset typed in the panel brings the warning, and back down clears it.
  void inputCheckThroughTheOffset() {
    VARN::Channel* ch = panel->activeChannel();
    u->comboBox_DCO->setCurrentIndex(1);  // manual
    // No check is called here: typing the offset writes it to the device, and the warning line
    // follows from that write.
    u->doubleSpinBox_DCO->setValue(46);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_FINE_DCOFFSET), 46.0);
    QCOMPARE(u->lineEdit_warning->text(), W + O);
    u->doubleSpinBox_DCO->setValue(10);
    QCOMPARE(u->lineEdit_warning->text(), QString());
    // This write goes past the panel, which does not learn of it, so the check has to be called by
    // hand before the line can change.
    QCOMPARE(rawSet(ch->getHandle(), VARN::PARAM_CH_FINE_DCOFFSET, -46), 0);
    panel->supervision().CheckInputStatus();
    QCOMPARE(u->lineEdit_warning->text(), W + U);
    // A lost link keeps the line and says so once.
    VARN_SIM_SetLinkLost(kSerialA, -7);
    panel->supervision().CheckInputStatus();
    // A failed read says nothing about the input, so the last known warning must stay and not be
    // cleared as if the input were in range.
    QCOMPARE(u->lineEdit_warning->text(), W + U);
    QCOMPARE(prompts_->scripted.asked().size(), 1);
    QCOMPARE(prompts_->scripted.asked()[0].title, QStringLiteral("Input"));
    VARN_SIM_SetLinkLost(kSerialA, 0);
  }

  void underRangeInhibit() {
    VARN::Channel* ch = panel->activeChannel();
    // Off comes first and then on, so at least one of the two calls has to change the value on the
    // device, whatever it was before.
    panel->supervision().EnableOVR_UNR(false);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_UNR_INHIBIT_ENABLE), 0.0);
    panel->supervision().EnableOVR_UNR(true);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_UNR_INHIBIT_ENABLE), 1.0);
    VARN_SIM_SetLinkLost(kSerialA, -7);
    // Unlike the input check above, this slot raises no box when its write fails.
    panel->supervision().EnableOVR_UNR(false);  // logged only
    QCOMPARE(prompts_->scripted.asked().size(), 0);
    VARN_SIM_SetLinkLost(kSerialA, 0);
  }

  // The register page stays only with the marker alone on line 4, and with
  // users support on only for a user who may manage advanced settings.
  void hiddenRegisterPage_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("users");
    QTest::addColumn<bool>("right53");
    QTest::addColumn<bool>("kept");
    // A null array stands for no file at all; the test body skips the writing for it.
    QTest::newRow("no file") << QByteArray() << false << false << false;
    QTest::newRow("line 4") << QByteArray("a\nb\nc\nPLOKhqRU\n") << false << false << true;
    QTest::newRow("line 4, no end") << QByteArray("a\nb\nc\nPLOKhqRU") << false << false << true;
    QTest::newRow("line 4, CR LF")
        << QByteArray("a\r\nb\r\nc\r\nPLOKhqRU\r\n") << false << false << true;
    QTest::newRow("more lines") << QByteArray("a\nb\nc\nPLOKhqRU\ne\nf\n") << false << false
                                << true;
    // Lines are counted from 1, so the marker must follow exactly three lines: one line too early
    // or too late hides the page.
    QTest::newRow("line 3") << QByteArray("a\nb\nPLOKhqRU\n") << false << false << false;
    QTest::newRow("line 5") << QByteArray("a\nb\nc\nd\nPLOKhqRU\n") << false << false << false;
    QTest::newRow("trailing blank")
        << QByteArray("a\nb\nc\nPLOKhqRU \n") << false << false << false;
    QTest::newRow("letter case") << QByteArray("a\nb\nc\nplokhqru\n") << false << false << false;
    // With users support on, both conditions are needed: the right without the marker hides the
    // page, and so does the marker without the right.
    QTest::newRow("users, right 53") << QByteArray("a\nb\nc\nPLOKhqRU\n") << true << true << true;
    QTest::newRow("users, no 53") << QByteArray("a\nb\nc\nPLOKhqRU\n") << true << false << false;
    QTest::newRow("users, 53, no marker") << QByteArray("a\nb\nc\n") << true << true << false;
  }

  void hiddenRegisterPage() {
    QFETCH(QByteArray, file);
    QFETCH(bool, users);
    QFETCH(bool, right53);
    QFETCH(bool, kept);
    if (!file.isNull()) {
      // The file object ends with this block, which closes it, so the content is on disk before
      // the panel below reads it.
      QFile f(home.path() + QStringLiteral("/.cInfo"));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(file);
    }
    usersSupport(users, right53 ? QList<int>{53} : QList<int>{});
    // A second dock is built here, because the one from init was made before this row's file and
    // rights were in place.
    DeviceControlDockWidget fresh;
    auto f = docktest::form(&fresh);
    // indexOf gives -1 for a page that has been taken out of the tab widget, although the page
    // object itself still exists.
    QCOMPARE(f->tabWidget_Settings->indexOf(f->tab_Advanced) >= 0, kept);
    if (kept)
      QCOMPARE(f->tabWidget_Settings->tabText(f->tabWidget_Settings->indexOf(f->tab_Advanced)),
               QStringLiteral("Free Writes"));
  }

  // Rights change while the program runs: the page follows the user, and
  // the marker is read once, when the panel is built.
  void registerPageFollowsTheUser() {
    QFile f(home.path() + QStringLiteral("/.cInfo"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("a\nb\nc\nPLOKhqRU\n");
    // Closed by hand, since the object stays alive for its file name; the text must be on disk
    // before the panel is built.
    f.close();
    usersSupport(true, {53});
    DeviceControlDockWidget fresh;
    auto g = docktest::form(&fresh);
    QVERIFY(g->tabWidget_Settings->indexOf(g->tab_Advanced) >= 0);
    // With the file gone, the page can come back further down only if the panel remembers the
    // marker it read when it was built.
    QFile::remove(f.fileName());
    usersSupport(true, {});
    fresh.panel()->rights().UpdateGUIForUser();
    QCOMPARE(g->tabWidget_Settings->indexOf(g->tab_Advanced), -1);
    usersSupport(true, {53});
    fresh.panel()->rights().UpdateGUIForUser();
    // The page must return to its old place, directly after the custom parameters, and not at the
    // end of the tabs.
    QCOMPARE(g->tabWidget_Settings->indexOf(g->tab_Advanced),
             g->tabWidget_Settings->indexOf(g->tab_CustomParams) + 1);
  }

  // A lost link met by every slot of these pages: one message in all.
  void lostLinkInEachSlot() {
    QCOMPARE(VARN_SIM_SetLinkLost(kSerialA, -7), 0);
    // This write is the first to meet the lost link and raises the only message. All later
    // failures have to find the flag set and stay silent.
    u->doubleSpinBox_FGain->setValue(1.25);
    QCOMPARE(prompts_->scripted.asked().size(), 1);
    runEverySlot();
    // Changing the page also touches the monitor, so both watched pages are opened while the link
    // is down.
    u->tabWidget_Settings->setCurrentWidget(u->tabEnergyFilter);
    u->tabWidget_Settings->setCurrentWidget(u->tab_HV);
    QCOMPARE(prompts_->scripted.asked().size(), 1);
    QVERIFY(panel->supervision().deviceLostReported);
    VARN_SIM_SetLinkLost(kSerialA, 0);
  }

  // One channel, no HV, no coincidence, no ROIs: every slot runs.
  void smallBoardSlots() {
    // This board needs a document of its own; the dock is then moved over to the pair, while the
    // board and document from init stay open.
    DeviceHandle* c = connectDevice(kSerialC);
    QVERIFY(c);
    void* d2 = nullptr;
    QCOMPARE(gxAddHarlin(&d2), 0);
    QCOMPARE(gxDEVSetHandler(d2, c), 0);
    QCOMPARE(dock->fromDevice(c, d2), 0);
    QCOMPARE(panel->activeBoard()->info().serial, kSerialC);
    // The link is good here, so this run is about missing parts: a slot that takes HV, coincidence
    // or a ROI for granted would fail on this board.
    runEverySlot();
    u->tabWidget_Settings->setCurrentWidget(u->tabEnergyFilter);
    QCOMPARE(panel->supervision().connectedChannelCount(), 1);
    // A coarse gain written on this board is followed by the input page:
    // the input range shown follows the gain.
    u->lineEdit_InRange->clear();
    // The modulo wraps from the last gain to the first, so with two or more entries the index
    // really changes and the write takes place.
    u->comboBox_Gain->setCurrentIndex((u->comboBox_Gain->currentIndex() + 1) %
                                      u->comboBox_Gain->count());
    QVERIFY(!u->lineEdit_InRange->text().isEmpty());
    // The dock goes back to the document from init before the second one is deleted, so it is not
    // left on a deleted document.
    dock->fromDevice(device, doc);
    gxDelHarlin(&d2);
  }

  void deviceInformation() {
    VARN::Board* a = panel->activeBoard();
    const QString text = VARN::BoardSupervision::deviceInfoText(*a, true);
    // The blank between the name and the line end is part of the text and has to be kept.
    QVERIFY2(
        text.startsWith(QStringLiteral("Device Name : QL1100 \nSerial Number: 0\nIP Address : ")),
        qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Input Channels: 2\nHV Channels: 2\n")));
    QVERIFY(text.contains(QStringLiteral("HV Channel 0 polarity: ") +
                          QString::fromStdString(a->hvChannels()[0]->polarity()) + "\n"));
    QVERIFY(text.contains(QStringLiteral("HV Channel 1 polarity: ")));
    QVERIFY(text.contains(QStringLiteral("FPGA AMC Firmware rel: ") +
                          QString::fromStdString(a->info().secondVersion.text) + "\n"));
    // The flag decides on the address line: with false the same board's text has none.
    QVERIFY(!VARN::BoardSupervision::deviceInfoText(*a, false).contains("IP Address"));
    QVERIFY(
        text.endsWith(QStringLiteral("Simulated board: no real detector or hardware behind it\n")));
    // Build date fields as the model keeps them, without leading zeros.
    VARN::VersionRecord v;
    // The expected line joins the numbers as they are: version 1.5, and day 3 stays 3, which gives
    // 2019-10-3.
    v.major = 1;
    v.minor = 5;
    v.year = 2019;
    v.month = 10;
    v.day = 3;
    QCOMPARE(VARN::BoardSupervision::cpuServerLine(v),
             QStringLiteral("CPU Server rel: 1.5 Build 2019-10-3\n"));

    // One channel, no HV: no polarity line.
    QVERIFY(connectDevice(kSerialC));
    // The board is taken from the model, as connecting it does not switch the panel; that still
    // shows the first board.
    VARN::Board* c = VARN::Model::instance().findBoardBySerial(kSerialC);
    QVERIFY(c);
    const QString small = VARN::BoardSupervision::deviceInfoText(*c, true);
    // The firmware line follows directly after the HV count of 0, so no empty polarity line may
    // stand between them.
    QVERIFY(small.contains(QStringLiteral("Input Channels: 1\nHV Channels: 0\nFPGA")));
    QVERIFY(!small.contains(QStringLiteral("polarity")));

    // The box itself, and nothing without a device.
    panel->supervision().showDeviceInfo();
    QCOMPARE(prompts_->scripted.asked().size(), 1);
    QCOMPARE(prompts_->scripted.asked()[0].title, QStringLiteral("Device information"));
    QCOMPARE(prompts_->scripted.asked()[0].icon, QMessageBox::Information);
    DeviceControlDockWidget unbound;
    // A panel without a device must leave at once: the number of boxes stays 1, the one from the
    // call above.
    unbound.panel()->supervision().showDeviceInfo();
    QCOMPARE(prompts_->scripted.asked().size(), 1);
  }

 private:
  // Used with a lost link and with the small board. It checks little itself: the slots have to
  // return without an exception, and the callers look at the boxes afterwards.
  void runEverySlot() {
    panel->supervision().PingConnectedBoards();
    panel->supervision().CheckInputStatus();
    panel->supervision().EnableOVR_UNR(true);
    panel->energyFilterPage()->resetSCACounters();
    panel->energyFilterPage()->ResetGainStabilizer();
    panel->energyFilterPage()->SelectROIForStabilizer();
    panel->inputPage()->ExtInhActivate(true);
    panel->inputPage()->ExtInhChanged(2.0);
    panel->coincidencePage()->coincidenceCheckedChanged(true);
    panel->inputPage()->SetCustomBaselineNSampl();
    panel->inputPage()->FGainChangedSlider(30000);
    // Each preamplifier type is selected in turn, so the follow-up of every choice runs; the last
    // one stays selected.
    for (int i = 0; i < u->comboBox_PreAmp->count(); ++i) u->comboBox_PreAmp->setCurrentIndex(i);
    // Every page's follow-up of every setting of the active nodes.
    const VARN::ActiveNodes& n = panel->nodes();
    // Some of these nodes are null on a board without the matching part, for example without ROIs,
    // and the loop skips them.
    const VARN::ParametrizedBase* nodes[] = {n.board,    n.channel, n.range[0], n.range[1],
                                             n.spectrum, n.roi,     n.mcs};
    for (const VARN::ParametrizedBase* node : nodes)
      if (node)
        for (const auto& entry : node->parameters())
          for (VARN::SettingsPage* page : panel->pages()) try {
              // Each page is offered every setting, also those of other pages, so afterWrite has
              // to cope with a parameter the page does not show.
              page->afterWrite(entry.second.get());
            } catch (const VARN::VARNMCAException& e) {
              // An exception is accepted only when the supervision says it may stay silent after a
              // reported loss; on a board that answers, a device error fails the test with its
              // message.
              QVERIFY2(panel->supervision().silentAfterLoss(e), e.message().c_str());
            }
    panel->updateGUI();
  }

  QTemporaryDir home;
  std::unique_ptr<ScopedPrompts> prompts_;
  // The device and document belong to the dock opened in init. The panel below is borrowed from
  // that dock and ends with it, so tests that build a second dock must ask that one for its own
  // panel.
  DeviceHandle* device = nullptr;
  void* doc = nullptr;
  DeviceControlDockWidget* dock = nullptr;
  VARN::DeviceControlDockWidget* panel = nullptr;
  std::unique_ptr<docktest::DockForm> u;
};

QTEST_MAIN(SupervisionTest)
#include "test_supervision.moc"
