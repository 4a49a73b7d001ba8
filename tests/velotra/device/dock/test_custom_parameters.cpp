// Custom register parameters on the simulated digitiser: the text form,
// names, the home file, the writes to the board (also on a register that
// stands for the threshold), a refused write, and the table's modes.
#include <QtTest>
#include <QtWidgets>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "CustomParamsPage.h"
#include "DeviceControlDock.h"
#include "DevicePanel.h"
#include "HarlinAdminRecords.h"
#include "Model.h"
#include "ModelParameter.h"
#include "Prompts.h"
#include "RegistersPage.h"
#include "support_form.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_dock.h"
#include "support_model.h"

using namespace modeltest;
using namespace docktest;
using VARN::CustomParam;

class CustomParametersTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(home.isValid());
    useHome(home);
    setUsersSupport(false);
  }

  void init() {
    QFile::remove(VARN::CustomParamsPage::customParamsHomeFile());
    prompts_ = std::make_unique<ScopedPrompts>();
    buildNetwork();
    if (!openDock(kSerialA, device, doc, dock)) return;
    panel = dock->panel();
    u = docktest::form(dock);
    board = panel->activeBoard()->getHandle();
  }

  void cleanup() {
    closeDock(dock, doc);
    prompts_.reset();
  }

  // The text form both ways, "1f4 ff00  1200 3400" among them, and what
  // the reader refuses: the whole unsigned range, no signs or prefixes.
  void settingsText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<uint>("reg");
    QTest::addColumn<uint>("mask");
    QTest::addColumn<uint>("value");
    QTest::addColumn<uint>("def");
    QTest::newRow("written form") << "1f4 ff00  1200 3400" << true << 0x1f4u << 0xff00u << 0x1200u
                                  << 0x3400u;
    QTest::newRow("top of the range") << "ffffffff 80000000  ffffffff 0" << true << 0xffffffffu
                                      << 0x80000000u << 0xffffffffu << 0u;
    QTest::newRow("upper case") << "1F4 FF00  12 34" << true << 0x1f4u << 0xff00u << 0x12u << 0x34u;
    QTest::newRow("one blank") << "1f4 ff00 1200 3400" << false << 0u << 0u << 0u << 0u;
    QTest::newRow("four parts") << "1f4 ff00  1200" << false << 0u << 0u << 0u << 0u;
    QTest::newRow("sign") << "-1 ff00  1200 3400" << false << 0u << 0u << 0u << 0u;
    QTest::newRow("prefix") << "0x1f4 ff00  1200 3400" << false << 0u << 0u << 0u << 0u;
    QTest::newRow("nine digits") << "1f4 ff00  100000000 0" << false << 0u << 0u << 0u << 0u;
    QTest::newRow("not hex") << "1f4 ff00  12g0 0" << false << 0u << 0u << 0u << 0u;
  }
  void settingsText() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(uint, reg);
    QFETCH(uint, mask);
    QFETCH(uint, value);
    QFETCH(uint, def);
    uint32_t r = 0, m = 0, v = 0, d = 0;
    QCOMPARE(CustomParam::parseSettingsString(text, &r, &m, &v, &d), valid);
    if (!valid) return;
    QCOMPARE(r, reg);
    QCOMPARE(m, mask);
    QCOMPARE(v, value);
    QCOMPARE(d, def);
    CustomParam p(QStringLiteral("x"), r, m);
    p.setValue(v);
    p.setDefault(d);
    QCOMPARE(p.toSettingsString(), text.toLower());
  }

  void names() {
    for (const char* ok : {"Gain", "a_b-c.1", "", "9lives"})
      QVERIFY2(CustomParam::isValidName(QLatin1String(ok)), ok);
    for (const char* bad : {"two words", "a<b", "x&y", "tab\t", "\xc3\xa9t\xc3\xa9"})
      QVERIFY2(!CustomParam::isValidName(QString::fromUtf8(bad)), bad);
  }

  // The home file: written and read back; blocks that lack a field, hold
  // no number or a bad name are skipped with a message, not filled from
  // the block before.
  void homeFile() {
    const QString file = home.filePath("c.xml");
    writeFile(file,
              "<?xml version=\"1.0\"?><CUSTOM_PARAMS>"
              "<PARAM_Gain><REGADDR>1f4</REGADDR><BITMASK>ff00</BITMASK><VALUE>1200</VALUE>"
              "<DEFAULT>3400</DEFAULT></PARAM_Gain>"
              "<PARAM_NoValue><REGADDR>10</REGADDR><BITMASK>ff</BITMASK><DEFAULT>0</DEFAULT></"
              "PARAM_NoValue>"
              "<PARAM_NoDefault><REGADDR>10</REGADDR><BITMASK>ff</BITMASK><VALUE>1</VALUE></"
              "PARAM_NoDefault>"
              "<PARAM_NotHex><REGADDR>zz</REGADDR><BITMASK>ff</BITMASK><VALUE>1</VALUE><DEFAULT>0</"
              "DEFAULT></PARAM_NotHex>"
              "<PARAM_Top><REGADDR>20</REGADDR><BITMASK>ffffffff</BITMASK><VALUE>80000000</VALUE>"
              "<DEFAULT>ffffffff</DEFAULT></PARAM_Top>"
              "</CUSTOM_PARAMS>");
    auto& p = prompts_->scripted;
    p.clearAsked();
    panel->customParamsPage()->ReadCustomParamsFile(true, file);
    const auto& list = panel->customParamsPage()->customParams();
    QCOMPARE(int(list.size()), 2);
    QCOMPARE(list[0].name(), QStringLiteral("Gain"));
    QCOMPARE(list[0].toSettingsString(), QStringLiteral("1f4 ff00  1200 3400"));
    QCOMPARE(list[1].toSettingsString(), QStringLiteral("20 ffffffff  80000000 ffffffff"));
    QCOMPARE(p.asked().size(), 1);
    QVERIFY(p.asked()[0].text.startsWith(QLatin1String("3 incomplete")));

    QVERIFY(panel->customParamsPage()->SaveCustomParamsFile(QStringLiteral("DEFAULT")));
    panel->customParamsPage()->ReadCustomParamsFile(true, QStringLiteral("DEFAULT"));
    QCOMPARE(int(list.size()), 2);
    QCOMPARE(list[1].toSettingsString(), QStringLiteral("20 ffffffff  80000000 ffffffff"));
    // Emptied, the file stays and reads as nothing.
    panel->customParamsPage()->DeleteCustomParamsFile();
    QCOMPARE(QFileInfo(VARN::CustomParamsPage::customParamsHomeFile()).size(), 0);
    panel->customParamsPage()->ReadCustomParamsFile(true, QStringLiteral("DEFAULT"));
    QCOMPARE(int(list.size()), 2);
  }

  // A parameter on the register that stands for the threshold is a
  // threshold change the panel shows; a refused write leaves record and
  // document alone.
  void writesToTheBoard() {
    VARN::Channel* ch = panel->activeChannel();
    CustomParam thr(QStringLiteral("Thr"), VARN_SIM_REG_THRESHOLD(0), 0xffff);
    thr.setValue(0x1f4);
    QVERIFY(panel->customParamsPage()->SetCustomParams(thr));
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_THRESHOLD), 500.0);
    panel->updateGUI();
    QCOMPARE(u->spinBox_thr->value(), 500);
    QCOMPARE(dock->deviceRecord().customSettings.value(QStringLiteral("USERPARAM_Thr")),
             QStringLiteral("1060 ffff  1f4 0"));

    auto& p = prompts_->scripted;
    p.clearAsked();
    CustomParam status(QStringLiteral("Status"), VARN_MCA_STATUS_REGISTER(0), 0xff);
    QVERIFY(!panel->customParamsPage()->SetCustomParams(status));
    QCOMPARE(p.asked().size(), 1);
    QCOMPARE(p.asked()[0].title, QStringLiteral("Register write"));
    QCOMPARE(p.asked()[0].text,
             QStringLiteral("An error occurred writing FPGA register %1: [ERR -6]")
                 .arg(VARN_MCA_STATUS_REGISTER(0)));
    QVERIFY(!dock->deviceRecord().customSettings.contains(QStringLiteral("USERPARAM_Status")));
    stDevice inDoc;
    QCOMPARE(gxDEVGetDevice(doc, &inDoc), 0);
    QVERIFY(!inDoc.customSettings.contains(QStringLiteral("USERPARAM_Status")));
    // A value outside the threshold's range is the parameter's refusal.
    thr.setValue(0xffff);
    QVERIFY(!panel->customParamsPage()->SetCustomParams(thr));
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_THRESHOLD), 500.0);
  }

  // A register may stand behind a setting the panel shows: after a custom
  // parameter's write, or one from the register page, the next page change
  // reads the settings again, and only that one.
  void pageChangeAfterRegisterWrites() {
    QTabWidget* tabs = u->tabWidget_Settings;
    auto turnPage = [tabs] { tabs->setCurrentIndex((tabs->currentIndex() + 1) % tabs->count()); };
    turnPage();
    const int shown = u->spinBox_thr->value();
    QVERIFY(shown != 500);
    CustomParam thr(QStringLiteral("Thr"), VARN_SIM_REG_THRESHOLD(0), 0xffff);
    thr.setValue(500);
    QVERIFY(panel->customParamsPage()->SetCustomParams(thr));
    QCOMPARE(u->spinBox_thr->value(), shown);
    turnPage();
    QCOMPARE(u->spinBox_thr->value(), 500);
    // Past the panel, with nothing written by it: the page change keeps
    // what is shown.
    writeRegister(board, VARN_SIM_REG_THRESHOLD(0), 300);
    turnPage();
    QCOMPARE(u->spinBox_thr->value(), 500);

    // The register page's write, also when the device refuses it.
    u->lineEdit_register->setText(QString::number(VARN_SIM_REG_THRESHOLD(0), 16));
    u->lineEdit_value_2->setText(QStringLiteral("258"));  // 600
    panel->registersPage()->WriteRegister();
    QCOMPARE(u->lineEdit_status_w->text(), QStringLiteral("Register written correctly."));
    turnPage();
    QCOMPARE(u->spinBox_thr->value(), 600);
    writeRegister(board, VARN_SIM_REG_THRESHOLD(0), 300);
    u->lineEdit_register->setText(QString::number(VARN_MCA_STATUS_REGISTER(0), 16));
    panel->registersPage()->WriteRegister();
    QCOMPARE(u->lineEdit_status_w->text(), QStringLiteral("Write register failed."));
    QCOMPARE(u->spinBox_thr->value(), 600);
    turnPage();
    QCOMPARE(u->spinBox_thr->value(), 300);
  }

  // Add, save, edit and delete through the page's buttons; the register
  // gets the value under the mask, then its default back.
  void tableModes() {
    writeRegister(board, 0x1f4, 0x3456);
    QTableWidget* t = u->tableWidget;
    auto& p = prompts_->scripted;
    struct Step {
      const char* what;
      bool add, save, edit, del;
    };
    auto buttons = [&](const Step& s) {
      QCOMPARE(u->pushButton_new_param->isEnabled(), s.add);
      QCOMPARE(u->pushButton_save_new_param->isEnabled(), s.save);
      QCOMPARE(u->pushButton_edit_param->isEnabled(), s.edit);
      QCOMPARE(u->pushButton_delete_param->isEnabled(), s.del);
    };
    panel->customParamsPage()->AddCustomParam();
    buttons({"adding", false, true, false, false});
    QCOMPARE(t->item(0, 4)->text(), QStringLiteral("unknown"));
    p.clearAsked();
    panel->customParamsPage()->SaveParam();
    QCOMPARE(p.asked().last().text, QStringLiteral("Enter a valid parameter name!"));
    // A cell that holds no hexadecimal number refuses the row.
    const char* cells[4] = {"Gain", "1f4", "ff00", "12x0"};
    for (int c = 0; c < 4; ++c) t->setItem(0, c, new QTableWidgetItem(QLatin1String(cells[c])));
    panel->customParamsPage()->SaveParam();
    QCOMPARE(p.asked().last().text, QStringLiteral("Enter a valid parameter value!"));
    QVERIFY(panel->customParamsPage()->customParams().empty());
    QCOMPARE(readRegister(board, 0x1f4), 0x3456u);
    buttons({"still adding", false, true, false, false});

    t->item(0, 3)->setText(QStringLiteral("1200"));
    panel->customParamsPage()->SaveParam();
    QCOMPARE(int(panel->customParamsPage()->customParams().size()), 1);
    QCOMPARE(panel->customParamsPage()->customParams()[0].toSettingsString(),
             QStringLiteral("1f4 ff00  1200 3456"));
    QCOMPARE(readRegister(board, 0x1f4), 0x1256u);
    QCOMPARE(t->item(0, 4)->text(), QStringLiteral("3456"));
    QVERIFY(QFileInfo(VARN::CustomParamsPage::customParamsHomeFile()).size() > 0);
    buttons({"idle", true, false, false, false});

    t->setCurrentCell(0, 3);
    panel->customParamsPage()->ParamSelectedChanged();
    buttons({"selected", true, false, true, true});
    panel->customParamsPage()->EditParam();
    buttons({"editing", false, true, false, false});
    t->item(0, 0)->setText(QStringLiteral("Other"));
    panel->customParamsPage()->SaveParam();
    QCOMPARE(p.asked().last().text, QStringLiteral("Parameter name cannot be modified!"));
    QCOMPARE(t->item(0, 0)->text(), QStringLiteral("Gain"));
    t->setCurrentCell(0, 3);
    t->item(0, 3)->setText(QStringLiteral("ab00"));
    panel->customParamsPage()->SaveParam();
    QCOMPARE(readRegister(board, 0x1f4), 0xab56u);

    // Reset puts the default back, a new apply the value.
    panel->customParamsPage()->ResetCustomParams();
    QCOMPARE(readRegister(board, 0x1f4), 0x3456u);
    panel->customParamsPage()->ApplyCustomParams();
    QCOMPARE(readRegister(board, 0x1f4), 0xab56u);

    t->setCurrentCell(0, 0);
    panel->customParamsPage()->DeleteCustomParam();
    QCOMPARE(readRegister(board, 0x1f4), 0x3456u);
    QVERIFY(panel->customParamsPage()->customParams().empty());
    QCOMPARE(t->rowCount(), 0);
    QVERIFY(!dock->deviceRecord().customSettings.contains(QStringLiteral("USERPARAM_Gain")));
    buttons({"deleted", true, false, false, false});
  }

  // A default the board cannot give refuses the new row.
  void failedDefaultRead() {
    panel->customParamsPage()->AddCustomParam();
    QTableWidget* t = u->tableWidget;
    const char* cells[4] = {"Gain", "1f4", "ff00", "1200"};
    for (int c = 0; c < 4; ++c) t->setItem(0, c, new QTableWidgetItem(QLatin1String(cells[c])));
    VARN_SIM_InjectFailure(VARN_SIM_OP_COMMAND, VARN_MCA_CMD_REG_READ, -7, 0, 1);
    auto& p = prompts_->scripted;
    p.clearAsked();
    panel->customParamsPage()->SaveParam();
    VARN_SIM_ClearFailures();
    QCOMPARE(p.asked().last().title, QStringLiteral("Register read"));
    QVERIFY(panel->customParamsPage()->customParams().empty());
    QCOMPARE(readRegister(board, 0x1f4), 0u);
  }

  // The home file's list comes back with the next panel and reaches the
  // board at its first refresh with a device, not at later ones.
  void homeListAtStart() {
    writeFile(VARN::CustomParamsPage::customParamsHomeFile(),
              "<CUSTOM_PARAMS><PARAM_Gain><REGADDR>1f4</REGADDR><BITMASK>ff00</BITMASK>"
              "<VALUE>1200</VALUE><DEFAULT>3400</DEFAULT></PARAM_Gain></CUSTOM_PARAMS>");
    delete dock;
    VARN::Model::instance().setActiveChannel(nullptr);
    dock = new DeviceControlDockWidget();
    panel = dock->panel();
    u = docktest::form(dock);
    QCOMPARE(int(panel->customParamsPage()->customParams().size()), 1);
    QCOMPARE(u->tableWidget->rowCount(), 1);
    QCOMPARE(readRegister(board, 0x1f4), 0u);  // no device yet
    QCOMPARE(dock->fromDevice(device, doc), 0);
    QCOMPARE(readRegister(board, 0x1f4), 0x1200u);
    writeRegister(board, 0x1f4, 0x7777);
    panel->updateGUI();
    QCOMPARE(readRegister(board, 0x1f4), 0x7777u);
  }

  // A home file cut off after a good block: the next panel takes nothing
  // of it, writes nothing to the board and names the file; an import of
  // such a file leaves the list as it was.
  void brokenFilesTakenWholeOrNotAtAll() {
    const QByteArray good =
        "<?xml version=\"1.0\"?><CUSTOM_PARAMS><PARAM_Gain><REGADDR>1f4</REGADDR>"
        "<BITMASK>ff00</BITMASK><VALUE>1200</VALUE><DEFAULT>3400</DEFAULT></PARAM_Gain>";
    writeFile(VARN::CustomParamsPage::customParamsHomeFile(), good + "<PARAM_Thr><REGADDR>10");
    delete dock;
    VARN::Model::instance().setActiveChannel(nullptr);
    auto& p = prompts_->scripted;
    p.clearAsked();
    dock = new DeviceControlDockWidget();
    panel = dock->panel();
    u = docktest::form(dock);
    QCOMPARE(dock->fromDevice(device, doc), 0);
    QVERIFY(panel->customParamsPage()->customParams().empty());
    QVERIFY(!u->groupBox_custom_params->isChecked());
    QCOMPARE(readRegister(board, 0x1f4), 0u);
    QCOMPARE(p.asked().size(), 1);
    QCOMPARE(p.asked()[0].title, QStringLiteral("XML file"));
    QVERIFY2(p.asked()[0].text.contains(QLatin1String("custom_parameters.xml")) &&
                 p.asked()[0].text.endsWith(QLatin1String("No custom parameter was loaded.")),
             qPrintable(p.asked()[0].text));

    // An import: the list before it stays, nothing reaches the board.
    const QString kept = home.filePath("kept.xml");
    writeFile(kept, good + "</CUSTOM_PARAMS>");
    QVERIFY(panel->customParamsPage()->ReadCustomParamsFile(true, kept));
    QCOMPARE(int(panel->customParamsPage()->customParams().size()), 1);
    const QString broken = home.filePath("broken.xml");
    writeFile(broken, good + "<PARAM_X>");
    p.clearAsked();
    p.pushText(broken);
    panel->customParamsPage()->LoadCustomParamsFile();
    QCOMPARE(int(panel->customParamsPage()->customParams().size()), 1);
    QCOMPARE(readRegister(board, 0x1f4), 0u);
    QCOMPARE(p.asked().last().title, QStringLiteral("XML file"));
    QVERIFY(p.asked().last().text.contains(QLatin1String("broken.xml")));
  }

  // The custom settings page with two parameters, as the user sees it.
  void customPagePicture() {
    const QString file = home.filePath("two.xml");
    writeFile(file,
              "<CUSTOM_PARAMS><PARAM_Gain><REGADDR>1f4</REGADDR><BITMASK>ff00</BITMASK>"
              "<VALUE>1200</VALUE><DEFAULT>3400</DEFAULT></PARAM_Gain><PARAM_Thr><REGADDR>1060"
              "</REGADDR><BITMASK>ffff</BITMASK><VALUE>1f4</VALUE><DEFAULT>64</DEFAULT>"
              "</PARAM_Thr></CUSTOM_PARAMS>");
    panel->customParamsPage()->ReadCustomParamsFile(true, file);
    panel->customParamsPage()->FillCustomParamsTable();
    u->groupBox_custom_params->setChecked(true);
    QVERIFY(QDir().mkpath(screensFolder()));
    DockWindow window(dock);
    QVERIFY(window.show());
    u->tabWidget_Settings->setCurrentWidget(u->tab_CustomParams);
    QTest::qWait(20);
    QCOMPARE(u->tableWidget->rowCount(), 2);
    QVERIFY(window.save(QStringLiteral("custom_parameters")));
  }

 private:
  QTemporaryDir home;
  std::unique_ptr<ScopedPrompts> prompts_;
  DeviceHandle* device = nullptr;
  void* doc = nullptr;
  DeviceControlDockWidget* dock = nullptr;
  VARN::DeviceControlDockWidget* panel = nullptr;
  std::unique_ptr<docktest::DockForm> u;
  VARN_MCA_HANDLE board = 0;
};

QTEST_MAIN(CustomParametersTest)
#include "test_custom_parameters.moc"
