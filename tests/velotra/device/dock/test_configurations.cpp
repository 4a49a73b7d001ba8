// Configurations stored on the simulated board, driven through the panel's
// buttons: save new and over a listed name, list, load with and without the
// HV settings (the boards that refuse them included), delete, the reset to
// the factory set, the pause of an acquiring channel around a load (also
// when the load or the restart fails), and the HV page's name fields.
#include <QtTest>
#include <QtWidgets>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "CustomDialog.h"
#include "DeviceException.h"
#include "DeviceControlDock.h"
#include "DevicePanel.h"
#include "BoardCommands.h"
#include "BoardConfigurations.h"
#include "HVChannel.h"
#include "Model.h"
#include "ModelParameter.h"
#include "SaveConfigDialog.h"
#include "Prompts.h"
#include "Spectra.h"
#include "support_form.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_dock.h"
#include "support_model.h"
#include "ui_save_config_device_dialog.h"

using namespace modeltest;
using namespace docktest;

namespace {

constexpr uint32_t kSerialNoHv = 300;  // a board that stores no HV settings

// Scripted answers that also keep the lists offered in item dialogs.
class ListPrompts : public ScriptedPrompts {
 public:
  QString item(QWidget* parent, const QString& title, const QString& label,
               const QStringList& items, int current, bool editable, bool* ok) override {
    offered << items;
    return ScriptedPrompts::item(parent, title, label, items, current, editable, ok);
  }
  QList<QStringList> offered;
};

// The device's own list, read past the panel.
QStringList deviceList(VARN::Board* board) {
  std::vector<std::vector<char>> buffers(size_t(CONFIGSAVE_LIST_MAXLEN),
                                         std::vector<char>(size_t(CONFIGSAVE_FULLPATH_MAXLEN) + 1));
  std::vector<char*> p;
  for (auto& b : buffers) p.push_back(b.data());
  int32_t n = 0;
  if (VARN_MCA_SendCommand(
          board->getHandle(), VARN_MCA_CMD_CONFIG_LIST, 0,
          VARN_MCA_FIELD(VARN_MCA_CONFIG_COUNT) | VARN_MCA_FIELD(VARN_MCA_CONFIG_NAMES), &n,
          p.data()) != 0)
    return {QStringLiteral("<list failed>")};
  QStringList out;
  for (int i = 0; i < n; ++i) out << QString::fromUtf8(buffers[size_t(i)].data());
  return out;
}

int32_t rawCommand(VARN_MCA_HANDLE h, int32_t command) {
  return VARN_MCA_SendCommand(h, command, 0, 0);
}

}  // namespace

class ConfigurationsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(home.isValid());
    useHome(home);
  }

  void init() { bind(kSerialA); }

  void cleanup() {
    unbind();
    setUsersSupport(false);
  }

  // Save new (a UTF-8 name) and over a listed one, list, load, delete.
  void saveListLoadDelete() {
    VARN::Board* board = panel->activeBoard();
    const VARN_MCA_HANDLE ch = panel->activeChannel()->getHandle();
    const QString name = QStringLiteral("Messung ä-1");
    QCOMPARE(deviceList(board), QStringList{QStringLiteral("__default")});

    QCOMPARE(rawSet(ch, VARN::PARAM_CH_THRESHOLD, 300), 0);
    saveThroughDialog(name, false);
    QCOMPARE(lastText(), QStringLiteral("Settings successfully saved on device."));
    QCOMPARE(deviceList(board), (QStringList{QStringLiteral("__default"), name}));

    // Over the listed name: the stored set follows, the list stays.
    QCOMPARE(rawSet(ch, VARN::PARAM_CH_THRESHOLD, 450), 0);
    saveThroughDialog(name, true);
    QCOMPARE(deviceList(board), (QStringList{QStringLiteral("__default"), name}));

    QCOMPARE(rawSet(ch, VARN::PARAM_CH_THRESHOLD, 600), 0);
    prompts->pushText(name);
    prompts->pushButton(QMessageBox::No);  // HV settings stay
    u->pushButton_Import_dev->click();
    QCOMPARE(prompts->offered.last(), (QStringList{QStringLiteral("__default"), name}));
    QCOMPARE(raw(ch, VARN::PARAM_CH_THRESHOLD), 450.0);
    QCOMPARE(u->spinBox_thr->value(), 450);
    QCOMPARE(lastText(), QStringLiteral("Settings successfully loaded."));
    QCOMPARE(stopPending(), 0);

    // Delete offers every name but the factory one, in the device's order.
    QCOMPARE(rawSet(ch, VARN::PARAM_CH_THRESHOLD, 100), 0);
    panel->configurations().SaveConfigDevice(QStringLiteral("zweite"));
    prompts->pushText(name);
    u->pushButton_Delete_dev->click();
    QCOMPARE(prompts->offered.last(), (QStringList{name, QStringLiteral("zweite")}));
    QCOMPARE(lastText(), QStringLiteral("Configuration Messung ä-1 deleted."));
    QVERIFY(panel->configurations().DeleteConfigDevice(QStringLiteral("zweite")));
    QCOMPARE(deviceList(board), QStringList{QStringLiteral("__default")});
    u->pushButton_Delete_dev->click();
    QCOMPARE(lastText(), QStringLiteral("No configuration available to delete."));

    // Cancelling the choice loads nothing and pauses nothing.
    const int64_t commands = VARN_SIM_CallCount(VARN_SIM_OP_COMMAND);
    prompts->pushCancel();
    u->pushButton_Import_dev->click();
    QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND), commands + 1);  // the list only
  }

  // Boards of configuration format 1 or 2 keep one configuration: the save
  // asks nothing and sends one unnamed save; the delete sends nothing and
  // announces nothing, whatever is stored.
  void singleConfigurationBoards_data() {
    QTest::addColumn<int>("format");
    QTest::newRow("1") << 1;
    QTest::newRow("2") << 2;
  }
  void singleConfigurationBoards() {
    QFETCH(int, format);
    VARN_SIM_DeviceConfig c;
    VARN_SIM_DefaultDeviceConfig(&c);
    c.serial = 4244;
    c.configFileFormat = format;
    QCOMPARE(VARN_SIM_AddDevice(&c), 0);
    DeviceHandle* other = connectDevice(4244);
    QVERIFY(other);
    QCOMPARE(dock->fromDevice(other, doc), 0);
    VARN::Board* board = panel->activeBoard();
    QCOMPARE(VARN::getConfigFileFormat(board), format);
    QCOMPARE(VARN_MCA_SendCommand(board->getHandle(), VARN_MCA_CMD_CONFIG_SAVE,
                                  VARN_MCA_FIELD(VARN_MCA_CONFIG_NAME), 0, "kept"),
             0);
    const QStringList stored = {QStringLiteral("__default"), QStringLiteral("kept")};

    prompts->clearAsked();
    int64_t commands = VARN_SIM_CallCount(VARN_SIM_OP_COMMAND);
    u->pushButton_Save_dev->click();
    QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND), commands + 1);
    QCOMPARE(prompts->asked().size(), 1);
    QCOMPARE(prompts->asked()[0].title, QStringLiteral("Save Settings"));
    QCOMPARE(lastText(), QStringLiteral("Configuration successfully saved on device."));
    QCOMPARE(deviceList(board), stored);

    // A refused save: its box, no success.
    prompts->clearAsked();
    VARN_SIM_InjectFailure(VARN_SIM_OP_COMMAND, VARN_MCA_CMD_CONFIG_SAVE, -5, 0, 1);
    u->pushButton_Save_dev->click();
    VARN_SIM_ClearFailures();
    QCOMPARE(prompts->asked().size(), 1);
    QCOMPARE(prompts->asked()[0].title, QStringLiteral("Save config"));
    QVERIFY(
        lastText().startsWith(QLatin1String("An error occurred saving configuration on device")));

    prompts->clearAsked();
    prompts->pushText(QStringLiteral("kept"));
    commands = VARN_SIM_CallCount(VARN_SIM_OP_COMMAND);
    panel->configurations().DeleteSettingsDevice();
    QVERIFY(!panel->configurations().DeleteConfigDevice(QStringLiteral("kept")));
    QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND), commands + 1);  // the list only
    for (const auto& a : prompts->asked())
      QVERIFY2(!a.text.contains("deleted"), qPrintable(a.text));
    QCOMPARE(deviceList(board), stored);
  }

  // No path saves over or deletes the factory set; a name the device could
  // not keep whole is refused before anything is sent, counted in bytes.
  void protectedAndOverlongNames() {
    VARN::Board* board = panel->activeBoard();
    const QStringList before = deviceList(board);
    const int64_t commands = VARN_SIM_CallCount(VARN_SIM_OP_COMMAND);
    panel->configurations().SaveConfigDevice(QStringLiteral("__default"));
    QVERIFY(!panel->configurations().DeleteConfigDevice(QStringLiteral("__default")));
    const int room = CONFIGSAVE_FULLPATH_MAXLEN - 1;              // bytes, terminator aside
    panel->configurations().SaveConfigDevice(QString(room / 2 + 1, QChar(0xe4)));  // two bytes each
    QVERIFY(lastText().startsWith(QStringLiteral("Configuration name too long")));
    panel->configurations().LoadConfigDevice(QString(room + 1, QLatin1Char('x')));
    QVERIFY(lastText().startsWith(QStringLiteral("Configuration name too long")));
    QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND), commands);
    QCOMPARE(deviceList(board), before);

    // The longest name that fits comes back from the list unchanged.
    const QString longest(room / 2, QChar(0xe4));
    panel->configurations().SaveConfigDevice(longest);
    int32_t count = 0;
    QCOMPARE(panel->configurations().GetDeviceConfigsList(&count),
             (QStringList{QStringLiteral("__default"), longest}));
    QCOMPARE(count, 2);
  }

  // The HV settings stored with a configuration come back only when asked
  // for, no supply is on, the user may operate HV and the board keeps them.
  void loadHvSettings_data() {
    QTest::addColumn<uint32_t>("serial");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<bool>("hvOn");
    QTest::addColumn<QList<int>>("rights");  // empty: users support off
    QTest::addColumn<int>("answer");         // to the HV question; 0: not asked
    QTest::addColumn<bool>("reloaded");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("note");
    const QList<int> all{45, 46, 47, 48, 49, 50, 51, 52, 53};
    const QList<int> noHv{45, 49, 50, 51, 52, 53};
    const QString hvOnNote = QStringLiteral("\n(Note: HV is on, HV settings not releoaded.)");
    const QString refused = QStringLiteral(
        "\n(Note: HV settings not reloaded: HV operations are not allowed for this user.)");
    const QString unsupported =
        QStringLiteral("HV parameters could not be reloaded: feature not supported.\n");
    QTest::newRow("load, Yes") << kSerialA << false << false << QList<int>()
                               << int(QMessageBox::Yes) << true << QString() << QString();
    QTest::newRow("load, No") << kSerialA << false << false << QList<int>() << int(QMessageBox::No)
                              << false << QString() << QString();
    QTest::newRow("load, HV on") << kSerialA << false << true << QList<int>() << 0 << false
                                 << QString() << hvOnNote;
    QTest::newRow("load, full rights") << kSerialA << false << false << all << int(QMessageBox::Yes)
                                       << true << QString() << QString();
    QTest::newRow("load, no HV rights")
        << kSerialA << false << false << noHv << 0 << false << QString() << refused;
    QTest::newRow("load, board refuses HV, Yes")
        << kSerialNoHv << false << false << QList<int>() << int(QMessageBox::Yes) << false
        << unsupported << QString();
    QTest::newRow("load, board refuses HV, No")
        << kSerialNoHv << false << false << QList<int>() << int(QMessageBox::No) << false
        << QString() << QString();
    QTest::newRow("reset, Yes") << kSerialA << true << false << QList<int>()
                                << int(QMessageBox::Yes) << true << QString() << QString();
    QTest::newRow("reset, HV on") << kSerialA << true << true << QList<int>() << 0 << false
                                  << QString() << hvOnNote;
    QTest::newRow("reset, no HV rights")
        << kSerialA << true << false << noHv << 0 << false << QString() << refused;
    QTest::newRow("reset, board refuses HV, Yes")
        << kSerialNoHv << true << false << QList<int>() << int(QMessageBox::Yes) << false
        << unsupported << QString();
  }

  void loadHvSettings() {
    QFETCH(uint32_t, serial);
    QFETCH(bool, reset);
    QFETCH(bool, hvOn);
    QFETCH(QList<int>, rights);
    QFETCH(int, answer);
    QFETCH(bool, reloaded);
    QFETCH(QString, warning);
    QFETCH(QString, note);
    if (serial != kSerialA) {
      unbind();
      bind(serial);
    }
    VARN::HVChannel* hv = panel->hvChannel(0);
    const VARN_MCA_HANDLE rng = panel->hvRange(0)->getHandle();
    const VARN_MCA_HANDLE ch = panel->activeChannel()->getHandle();
    const double factoryVset = raw(rng, VARN::PARAM_HVRANGE_VSET);
    const double factoryRamp = raw(rng, VARN::PARAM_HVRANGE_RAMPUP);
    const double factoryThr = raw(ch, VARN::PARAM_CH_THRESHOLD);
    // Stored: 800 V at 20 V/s, threshold 321; then the board is moved off it.
    QCOMPARE(rawSet(rng, VARN::PARAM_HVRANGE_VSET, 800), 0);
    QCOMPARE(rawSet(rng, VARN::PARAM_HVRANGE_RAMPUP, 20), 0);
    QCOMPARE(rawSet(ch, VARN::PARAM_CH_THRESHOLD, 321), 0);
    panel->configurations().SaveConfigDevice(QStringLiteral("stored"));
    QCOMPARE(rawSet(rng, VARN::PARAM_HVRANGE_VSET, 500), 0);
    QCOMPARE(rawSet(rng, VARN::PARAM_HVRANGE_RAMPUP, 30), 0);
    QCOMPARE(rawSet(ch, VARN::PARAM_CH_THRESHOLD, 222), 0);
    if (hvOn) {
      QCOMPARE(rawCommand(hv->getHandle(), VARN_MCA_CMD_HV_ON), 0);
      VARN_SIM_AdvanceTime(60);
    }
    if (!rights.isEmpty()) signInWith(rights);
    const double status = raw(hv->getHandle(), VARN::PARAM_HVCH_STATUS);
    const std::string range = hv->getParameter(VARN::PARAM_HVCH_ACTIVE_RANGE)->getValue().codename;
    prompts->clearAsked();

    if (reset) {
      prompts->pushButton(QMessageBox::Yes);
      if (answer) prompts->pushButton(QMessageBox::StandardButton(answer));
      u->pushButton_reset->click();
    } else {
      prompts->pushText(QStringLiteral("stored"));
      if (answer) prompts->pushButton(QMessageBox::StandardButton(answer));
      u->pushButton_Import_dev->click();
    }

    bool asked = false;
    QString warned;
    for (const auto& a : prompts->asked()) {
      if (a.title == QLatin1String("Set params")) asked = true;
      if (a.title == QLatin1String("load config")) warned = a.text;
    }
    QCOMPARE(asked, answer != 0);
    QCOMPARE(warned, warning);
    QCOMPARE(lastText(), QStringLiteral("Settings successfully loaded.") + note);
    // The channel's settings came back in every case.
    QCOMPARE(raw(ch, VARN::PARAM_CH_THRESHOLD), reset ? factoryThr : 321.0);
    const double vset = reloaded ? (reset ? factoryVset : 800.0) : 500.0;
    const double ramp = reloaded ? (reset ? factoryRamp : 20.0) : 30.0;
    QCOMPARE(raw(rng, VARN::PARAM_HVRANGE_VSET), vset);
    QCOMPARE(raw(rng, VARN::PARAM_HVRANGE_RAMPUP), ramp);
    if (!reloaded) {
      QCOMPARE(raw(hv->getHandle(), VARN::PARAM_HVCH_STATUS), status);
      QCOMPARE(hv->getParameter(VARN::PARAM_HVCH_ACTIVE_RANGE)->getValue().codename, range);
    }
  }

  // An acquiring channel is stopped around the load, reported as acquiring
  // meanwhile, and goes on with its counts; also after a failed load.
  void acquiringChannelPausesAndResumes_data() {
    QTest::addColumn<int>("failLoad");    // library code of the load; 0: it works
    QTest::addColumn<bool>("failStart");  // the restart fails
    QTest::addColumn<QString>("last");    // the last box
    QTest::newRow("load") << 0 << false << QStringLiteral("Settings successfully loaded.");
    QTest::newRow("load fails")
        << int(VARN_MCA_ERR_NOT_FOUND) << false
        << QStringLiteral(
               "An error occurred loading configuration from device: Command 8 failed. [ERR -5]");
    QTest::newRow("restart fails")
        << 0 << true
        << QStringLiteral("The acquisition could not be restarted: Command 1 failed. [ERR -7]");
  }

  void acquiringChannelPausesAndResumes() {
    QFETCH(int, failLoad);
    QFETCH(bool, failStart);
    QFETCH(QString, last);
    VARN::Channel* c = panel->activeChannel();
    const VARN_MCA_HANDLE ch = c->getHandle();
    QCOMPARE(rawSet(ch, VARN::PARAM_CH_THRESHOLD, 333), 0);
    panel->configurations().SaveConfigDevice(QStringLiteral("run"));
    QCOMPARE(rawSet(ch, VARN::PARAM_CH_THRESHOLD, 444), 0);
    QCOMPARE(rawCommand(ch, VARN_MCA_CMD_START), 0);
    VARN_SIM_AdvanceTime(10);
    const double counts = total();
    QVERIFY(counts > 0);

    if (failLoad)
      VARN_SIM_InjectFailure(VARN_SIM_OP_COMMAND, VARN_MCA_CMD_CONFIG_LOAD, failLoad, 0, 1);
    if (failStart)
      VARN_SIM_InjectFailure(VARN_SIM_OP_COMMAND, VARN_MCA_CMD_START, VARN_MCA_ERR_COMMUNICATION, 0,
                             1);
    prompts->pushText(QStringLiteral("run"));
    prompts->pushButton(QMessageBox::No);
    u->pushButton_Import_dev->click();
    VARN_SIM_ClearFailures();

    QCOMPARE(lastText(), last);
    QCOMPARE(raw(ch, VARN::PARAM_CH_THRESHOLD), failLoad ? 444.0 : 333.0);
    // Neither held running nor deaf to clears, whatever failed.
    DeviceHandle* record = VARN::Model::instance().getDeviceRecord(c);
    QCOMPARE(record->stopPending, 0);
    QCOMPARE(record->clearEnabled, 1);
    QCOMPARE(raw(ch, VARN::PARAM_CH_ACQ_RUN), failStart ? 0.0 : 1.0);
    QVERIFY(total() >= counts);  // the counts before the pause are kept
    if (!failStart) {
      VARN_SIM_AdvanceTime(5);
      QVERIFY(total() > counts);
    }
    rawCommand(ch, VARN_MCA_CMD_STOP);
  }

  // The pause by itself: idle channels, the codes it ignores, stop-all, and
  // a failed stop that leaves the other channel paused.
  void boardPause() {
    VARN::Board* board = panel->activeBoard();
    VARN::Channel* c1 = board->channels()[1].get();
    QVERIFY(connectChannel(c1->getHandle()));
    settle();
    QVERIFY(c1->isConnected());
    const VARN_MCA_HANDLE h0 = board->channels()[0]->getHandle(), h1 = c1->getHandle();

    // Nothing acquires: no action sends anything; the flags take the
    // board's size from the pause on.
    for (int action : {0, 3, 5, 1, 2}) {
      std::vector<uint8_t> flags;
      const int64_t before = VARN_SIM_CallCount(VARN_SIM_OP_COMMAND);
      VARN::HandleBoardAcqRun(board, flags, action);
      QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND), before);
      QCOMPARE(flags, std::vector<uint8_t>(action == 1 || action == 2 ? 2 : 0, 0));
    }
    std::vector<uint8_t> flags;
    const int64_t before = VARN_SIM_CallCount(VARN_SIM_OP_COMMAND);
    VARN::HandleBoardAcqRun(board, flags, 4);  // idle channels are stopped too
    QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND), before + 2);

    QCOMPARE(rawCommand(h0, VARN_MCA_CMD_START), 0);
    QCOMPARE(rawCommand(h1, VARN_MCA_CMD_START), 0);
    VARN_SIM_InjectFailure(VARN_SIM_OP_COMMAND, VARN_MCA_CMD_STOP, VARN_MCA_ERR_COMMUNICATION, 0,
                           1);
    std::vector<uint8_t> paused(2, 0);
    bool thrown = false;
    try {
      VARN::HandleBoardAcqRun(board, paused, 1);
    } catch (const VARN::VARNMCAException& e) {
      thrown = e.code() == VARN_MCA_ERR_COMMUNICATION;
    }
    VARN_SIM_ClearFailures();
    QVERIFY(thrown);
    QCOMPARE(paused, (std::vector<uint8_t>{0, 1}));
    DeviceHandle* r0 = VARN::Model::instance().getDeviceRecord(board->channels()[0].get());
    DeviceHandle* r1 = VARN::Model::instance().getDeviceRecord(c1);
    QCOMPARE(r0->stopPending, 0);  // its stop failed: not held
    QCOMPARE(r1->stopPending, 1);  // paused: reported as acquiring
    int status = 0;
    QCOMPARE(GetAcquisitionStatus(r1, &status), 0);
    QCOMPARE(status, 1);
    QCOMPARE(raw(h1, VARN::PARAM_CH_ACQ_RUN), 0.0);
    VARN::HandleBoardAcqRun(board, paused, 2);
    QCOMPARE(raw(h1, VARN::PARAM_CH_ACQ_RUN), 1.0);
    QCOMPARE(r1->stopPending, 0);
    QCOMPARE(r1->clearEnabled, 1);
    rawCommand(h0, VARN_MCA_CMD_STOP);
    rawCommand(h1, VARN_MCA_CMD_STOP);
  }

  // Reset: No changes nothing; a running board is refused; after a reset
  // list output is off and active custom settings are pointed out.
  void resetToDefault() {
    const VARN_MCA_HANDLE ch = panel->activeChannel()->getHandle();
    const double factory = raw(ch, VARN::PARAM_CH_THRESHOLD);
    QCOMPARE(rawSet(ch, VARN::PARAM_CH_THRESHOLD, factory + 50), 0);
    prompts->pushButton(QMessageBox::No);
    u->pushButton_reset->click();
    QCOMPARE(raw(ch, VARN::PARAM_CH_THRESHOLD), factory + 50);

    QCOMPARE(rawCommand(ch, VARN_MCA_CMD_START), 0);
    panel->activeBoard()->getParameter(VARN::PARAM_ACQRUNNING)->getValue();
    prompts->pushButton(QMessageBox::Yes);
    u->pushButton_reset->click();
    QCOMPARE(lastText(),
             QStringLiteral(
                 "Device is acquiring. Stop data acquisition before loading new settings.\n"));
    QCOMPARE(raw(ch, VARN::PARAM_CH_THRESHOLD), factory + 50);
    QCOMPARE(rawCommand(ch, VARN_MCA_CMD_STOP), 0);
    panel->activeBoard()->getParameter(VARN::PARAM_ACQRUNNING)->getValue();

    VARN::ModelParameter* lists =
        panel->activeChannel()->getParameter(VARN::DATA_PARAM_LIST_ENABLE);
    QVERIFY(lists);
    lists->setValue(1.0);
    // Turning custom settings on asks first.
    prompts->pushDialog(QDialog::Accepted,
                        [](QDialog* d) { static_cast<custom_dialog*>(d)->YesClicked(); });
    u->groupBox_custom_params->setChecked(true);
    QVERIFY(u->groupBox_custom_params->isChecked());
    prompts->pushButton(QMessageBox::Yes);
    prompts->pushButton(QMessageBox::No);
    u->pushButton_reset->click();
    QCOMPARE(lastText(), QStringLiteral("Settings successfully loaded."));
    QCOMPARE(raw(ch, VARN::PARAM_CH_THRESHOLD), factory);
    QCOMPARE(lists->getValue().number, 0.0);
    QVERIFY(!u->groupBox_Lists->isChecked());
    QCOMPARE(u->lineEdit_warning->text(), QStringLiteral("Warning: custom settings are active "));
    QVERIFY(!panel->updatingGUI);
  }

  // The HV page names the supplies and their polarity; a board without HV
  // shows "N/A".
  void hvNamesAndPolarity() {
    QCOMPARE(u->lineEdit_HVCh0->text(), QString::fromStdString(panel->hvChannel(0)->getName()));
    QCOMPARE(u->lineEdit_HVCh1->text(), QString::fromStdString(panel->hvChannel(1)->getName()));
    QVERIFY(!u->lineEdit_HVCh0->text().isEmpty());
    QVERIFY(u->lineEdit_HVCh0->text() != u->lineEdit_HVCh1->text());
    QVERIFY(u->lineEdit_HVPol0->text() == QLatin1String("POSITIVE") ||
            u->lineEdit_HVPol0->text() == QLatin1String("NEGATIVE"));
    unbind();
    bind(kSerialC);
    QCOMPARE(u->lineEdit_HVCh0->text(), QStringLiteral("N/A"));
    QCOMPARE(u->lineEdit_HVPol1->text(), QStringLiteral("N/A"));
  }

  // What a user sees: the HV page with its names and the stored-settings
  // and copy buttons, and the save dialog over the window, at 1600x900.
  void pictures() {
    const QString dir = screensFolder();
    QVERIFY(QDir().mkpath(dir));
    panel->configurations().SaveConfigDevice(QStringLiteral("Messung ä-1"));
    QVERIFY(connectChannel(panel->activeBoard()->channels()[1]->getHandle()));
    settle();
    panel->updateGUI();
    QCOMPARE(u->comboBox_ch->count(), 1);  // the other channel, to copy from
    DockWindow window(dock);
    QVERIFY(window.show());
    QVERIFY(window.shoot(u->tab_HV, QStringLiteral("configurations_hv")));
    VARN::save_config_device_dialog save(&window.window, panel->activeBoard());
    save.form()->radioButton_overwrite->click();
    save.show();
    QVERIFY(QTest::qWaitForWindowExposed(&save));
    QTest::qWait(20);
    QVERIFY(save.grab().save(dir + QStringLiteral("/device_save_config_dialog.png")));
    save.close();
  }

 private:
  void bind(uint32_t serial) {
    prompts_ = std::make_unique<ListPrompts>();
    Prompts::install(prompts_.get());
    prompts = prompts_.get();
    setUsersSupport(false);
    buildNetwork();
    VARN_SIM_DeviceConfig c;
    VARN_SIM_DefaultDeviceConfig(&c);
    c.serial = kSerialNoHv;
    c.noHvReload = 1;
    QCOMPARE(VARN_SIM_AddDevice(&c), 0);
    if (!openDock(serial, device, doc, dock)) return;
    panel = dock->panel();
    u = docktest::form(dock);
    QVERIFY(panel->activeChannel());
  }

  void unbind() {
    closeDock(dock, doc);
    Prompts::install(nullptr);
    prompts_.reset();
  }

  void saveThroughDialog(const QString& name, bool overwrite) {
    prompts->pushDialog(QDialog::Accepted, [name, overwrite](QDialog* d) {
      auto* f = static_cast<VARN::save_config_device_dialog*>(d)->form();
      if (overwrite) {
        f->radioButton_overwrite->click();
        const auto items = f->listWidget->findItems(name, Qt::MatchExactly);
        QVERIFY(items.size() == 1);
        f->listWidget->setCurrentItem(items[0]);
      } else {
        f->radioButton_new->click();
        f->lineEdit_savename->setText(name);
      }
      f->pushButton_ok->click();
    });
    u->pushButton_Save_dev->click();
  }

  QString lastText() const {
    return prompts->asked().isEmpty() ? QString() : prompts->asked().last().text;
  }
  int32_t stopPending() const {
    return VARN::Model::instance().getDeviceRecord(panel->activeChannel())->stopPending;
  }
  double total() const {
    std::vector<uint32_t> counts(size_t(ENERGYSPECTRUM_MAXLEN), 0);
    if (VARN_MCA_GetData(panel->activeChannel()->spectrum()->getHandle(), VARN_MCA_DATA_SPECTRUM,
                         VARN_MCA_FIELD(VARN_MCA_SPECTRUM_COUNTS), counts.data()) != 0)
      return -1;
    double sum = 0;
    for (uint32_t n : counts) sum += n;
    return sum;
  }

  QTemporaryDir home;
  std::unique_ptr<ListPrompts> prompts_;
  ListPrompts* prompts = nullptr;
  DeviceHandle* device = nullptr;
  void* doc = nullptr;
  DeviceControlDockWidget* dock = nullptr;
  VARN::DeviceControlDockWidget* panel = nullptr;
  std::unique_ptr<docktest::DockForm> u;
};

QTEST_MAIN(ConfigurationsTest)
#include "test_configurations.moc"
