// The device panel on the simulated network, driven through its widgets:
// binding to a document's device, the document's device record against
// values worked out by hand, rights at every HV path, the HV page in
// virtual time, the register page, and the document owner's refusal.
#include <QtTest>
#include <QtWidgets>
#include <sys/stat.h>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "CustomParamsPage.h"
#include "DeviceControlDock.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "DocumentBinding.h"
#include "PanelRights.h"
#include "SettingsFiles.h"
#include "DocumentState.h"
#include "HVChannel.h"
#include "HvPage.h"
#include "Model.h"
#include "ModelParameter.h"
#include "Prompts.h"
#include "RegistersPage.h"
#include "Spectra.h"
#include "support_form.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_dock.h"
#include "support_model.h"

using namespace modeltest;
using namespace docktest;

namespace {

int indexOfCodename(VARN::ModelParameter* p, const char* codename) {
  const auto& v = p->getValues();
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i]->codename == codename) return int(i);
  return -1;
}

}  // namespace

class PanelTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(home.isValid());
    useHome(home);
    // The register page is there only for a user whose connection
    // information unlocks it.
    QVERIFY(writeUnlockingInfo(home.path()));
  }

  void init() {
    // No test may wait for a person: every box is answered from a script.
    prompts_ = std::make_unique<ScopedPrompts>();
    setUsersSupport(false);
    buildNetwork();
    if (!openDock(kSerialA, device, doc, dock, QSize(1000, 800))) return;
    panel = dock->panel();
    u = docktest::form(dock);
    QVERIFY(panel->activeChannel());
  }

  void cleanup() {
    closeDock(dock, doc);
    setUsersSupport(false);
    prompts_.reset();
  }

  void bindsTheDocumentsChannel() {
    // The simulated board says so where it is named.
    QCOMPARE(u->groupBox_ChSettings->title(),
             QStringLiteral("Settings [QL1100/0 - Ch 0] - simulated board, no real detector"));
    QCOMPARE(dock->deviceRecord().capabilities, 0xfff);
    // The other connected channel is offered for copying.
    QCOMPARE(u->comboBox_ch->count(), 0);
    const auto& map = dock->deviceRecord().customSettings;
    QCOMPARE(map.value(QStringLiteral("CUSTOM_SETTINGS_VER")), QStringLiteral("2.0.0"));
    QCOMPARE(map.value(QStringLiteral("CUSTOM_PARAM_CH_INDEX")), QStringLiteral("0"));
    QVERIFY(map.contains(QStringLiteral("PARAM_HVRANGE0_VSET")));
    QVERIFY(map.contains(QStringLiteral("PARAM_HVRANGE1_VSET")));
    QVERIFY(map.contains(QStringLiteral("PARAM_HVCH1_INH_LOGIC")));
    for (const QString& reused : panel->binding().reused())
      QVERIFY2(!map.contains(reused), qPrintable(reused));
    // The document holds the same record.
    stDevice inDoc;
    QCOMPARE(gxDEVGetDevice(doc, &inDoc), 0);
    QCOMPARE(inDoc.customSettings, map);
  }

  // Every row of the form's wiring table reaches its slot: a row whose
  // widget, slot or signal is not found would be a control that silently
  // does nothing.
  void everyWiringRowConnects() {
    QVERIFY2(panel->wiringFaults().isEmpty(),
             qPrintable(panel->wiringFaults().join(QLatin1Char('\n'))));
  }

  void fromDeviceRefusals() {
    auto& p = *prompts_;
    p.scripted.clearAsked();
    void* other = nullptr;
    QCOMPARE(gxAddHarlin(&other), 0);
    // Nothing to bind: only the capabilities word.
    QCOMPARE(dock->fromDevice(nullptr, other), 0);
    QCOMPARE(dock->document(), doc);
    // A record that leads to no channel keeps the old binding.
    DeviceHandle bogus{};
    bogus.channelHandle = 0x7fff;
    QCOMPARE(dock->fromDevice(&bogus, other), 0);
    QCOMPARE(dock->document(), doc);
    QCOMPARE(panel->binding().document(), doc);
    QCOMPARE(p.scripted.asked().size(), 1);
    QCOMPARE(p.scripted.asked()[0].text, QStringLiteral("Error changing active device."));
    gxDelHarlin(&other);
  }

  // Widgets to device to the document's fixed fields, against hand values:
  // log2 8 = 3; (1.5 - 1) x 4095 = 2047.5 rounds to 2048; 4 us at 10 ns is
  // 400 samples; 4096 channels end at 4095.
  void documentRecordThroughWidgets() {
    VARN::Channel* ch = panel->activeChannel();
    VARN::ModelParameter* gain = ch->getParameter(VARN::PARAM_CH_ENERGY_COARSE_GAIN);
    u->comboBox_Gain->setCurrentIndex(indexOfCodename(gain, "GAIN_X8"));
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_ENERGY_COARSE_GAIN), 8.0);
    QCOMPARE(dock->deviceRecord().coarseGain, 3);

    u->doubleSpinBox_FGain->setValue(1.5);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_ENERGY_FINE_GAIN), 1.5);
    QCOMPARE(dock->deviceRecord().fineGain, 2048);
    QCOMPARE(u->horizontalSlider_FGain->value(), 50000);

    u->doubleSpinBox_k->setValue(4.0);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_TRAP_TRISE), 4000.0);  // ns
    QCOMPARE(dock->deviceRecord().riseTime, 400);

    VARN::ModelParameter* nbins = ch->spectrum()->getParameter(VARN::PARAM_ENERGY_SPECTRUM_NBINS);
    u->comboBox_ADC_Channels->setCurrentIndex(indexOfCodename(nbins, "NBINS_4096"));
    QCOMPARE(dock->deviceRecord().numberOfChannels, 4096);
    QCOMPARE(dock->deviceRecord().adcUpperLevel, 4095);
    QCOMPARE(dock->deviceRecord().phaUpperLevel, 4095);
    QCOMPARE(dock->deviceRecord().phaLowerLevel, 0);

    // A mapped parameter reaches the map and the document.
    u->spinBox_VSet1->setValue(700);
    // The number, a blank and the unit.
    QVERIFY(dock->deviceRecord()
                .customSettings.value(QStringLiteral("PARAM_HVRANGE1_VSET"))
                .startsWith(QLatin1String("700 ")));
    stDevice inDoc;
    QCOMPARE(gxDEVGetDevice(doc, &inDoc), 0);
    QCOMPARE(inDoc.fineGain, 2048);
    QCOMPARE(inDoc.customSettings, dock->deviceRecord().customSettings);
  }

  // A gain on the device's step comes back from the record unchanged.
  void fineGainStepsSurvive() {
    VARN::Channel* ch = panel->activeChannel();
    for (int k : {1, 7, 1000, 2049, 4095}) {
      const double gain = 1.0 + k / 4096.0;
      u->doubleSpinBox_FGain->setValue(gain);
      const int stored = dock->deviceRecord().fineGain;
      const double back = std::round((stored / 4095.0) * 4096.0) / 4096.0 + 1.0;
      QCOMPARE(back, gain);
      QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_ENERGY_FINE_GAIN), gain);
    }
  }

  // The slider and its end labels span the gain the device takes (1 to 2
  // on the simulator), as the field does; what is typed within that span is
  // kept to the device's step of 1/4096, and the field shows what was kept.
  void fineGainWithinTheDevicesRange() {
    VARN::Channel* ch = panel->activeChannel();
    QCOMPARE(u->horizontalSlider_FGain->minimum(), 0);
    QCOMPARE(u->horizontalSlider_FGain->maximum(), 100000);
    QCOMPARE(u->label_6->text(), QStringLiteral("1.0"));
    QCOMPARE(u->label_7->text(), QStringLiteral("2.0"));
    QCOMPARE(u->doubleSpinBox_FGain->maximum(), 2.0);
    const struct {
      const char* typed;
      double kept;
    } cases[] = {
        {"1.75", 1.75},
        {"1.12345", 1.0 + 506 / 4096.0},  // 0.12345 x 4096 = 505.65
        {"2.1", 2.0},                     // the field takes no more than its end
        {"2", 2.0},
    };
    for (const auto& c : cases) {
      QDoubleSpinBox* box = u->doubleSpinBox_FGain;
      box->setFocus();
      box->selectAll();
      QTest::keyClicks(box, QLatin1String(c.typed));
      QTest::keyClick(box, Qt::Key_Return);
      QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_ENERGY_FINE_GAIN), c.kept);
      QCOMPARE(box->value(), std::round(c.kept * 1e5) / 1e5);
      QCOMPARE(u->horizontalSlider_FGain->value(), int(std::lround((c.kept - 1) * 1e5)));
      QVERIFY(u->horizontalSlider_FGain->value() <= u->horizontalSlider_FGain->maximum());
    }
  }

  void rightsGreyTheControls_data() {
    QTest::addColumn<QList<int>>("rights");
    QTest::addColumn<QString>("enabled");  // among the probes below
    QTest::newRow("none") << QList<int>{} << "";
    QTest::newRow("46") << QList<int>{46} << "VSet0 Pow0 HVR0";
    QTest::newRow("47") << QList<int>{47} << "VSet0";
    QTest::newRow("47+48") << QList<int>{47, 48} << "Pow0";
    QTest::newRow("46+47+48") << QList<int>{46, 47, 48} << "VSet0 Pow0 HVR0";
    QTest::newRow("50 without 52") << QList<int>{50} << "Spectrum";
    QTest::newRow("52 without 50") << QList<int>{52} << "PreAmpl Coupling Trapezoid";
    QTest::newRow("49 51 53") << QList<int>{49, 51, 53} << "Presets Gain Custom";
  }
  void rightsGreyTheControls() {
    QFETCH(QList<int>, rights);
    QFETCH(QString, enabled);
    const QMap<QString, QWidget*> probes = {
        {"VSet0", u->spinBox_VSet0},      {"Pow0", u->pushButton_HVPow0},
        {"HVR0", u->comboBox_HVR0},       {"Spectrum", u->groupBox_11},
        {"PreAmpl", u->groupBox_PreAmpl}, {"Coupling", u->groupBox_Coupling},
        {"Trapezoid", u->groupBox},       {"Presets", u->groupBox_presets},
        {"Gain", u->groupBox_CGain},      {"Custom", u->groupBox_custom_params}};
    dock->setUserRights(rights);
    panel->rights().UpdateGUIForUser();
    const QStringList on = enabled.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (auto it = probes.begin(); it != probes.end(); ++it)
      QVERIFY2(it.value()->isEnabled() == on.contains(it.key()), qPrintable(it.key()));
  }

  // Without 46 to 48 no path moves the supply.
  void noHvRightsNoHvChange() {
    signInWith({45, 49, 50, 51, 52, 53});
    auto& p = *prompts_;
    p.scripted.clearAsked();
    VARN::HVChannel* hv = panel->hvChannel(0);
    VARN::HVRange* range = panel->hvRange(0);
    QVERIFY(hv && range);
    const double vset = raw(range->getHandle(), VARN::PARAM_HVRANGE_VSET);
    const double ramp = raw(range->getHandle(), VARN::PARAM_HVRANGE_RAMPUP);
    const double status = raw(hv->getHandle(), VARN::PARAM_HVCH_STATUS);
    VARN::ModelParameter* active = hv->getParameter(VARN::PARAM_HVCH_ACTIVE_RANGE);
    const std::string activeRange = active->getValue().codename;

    u->spinBox_VSet0->setValue(int(vset) + 100);
    u->spinBox_Ramp0->setValue(int(ramp) + 5);
    u->pushButton_HVPow0->click();
    panel->hvPage()->HVCh0OnOff();
    p.scripted.pushButton(QMessageBox::Ok);
    u->comboBox_HVR0->setCurrentIndex(u->comboBox_HVR0->currentIndex() == 0 ? 1 : 0);
    panel->hvPage()->SetNewHV0Range(0);
    panel->genericEvent(u->spinBox_VSet0, range->getParameter(VARN::PARAM_HVRANGE_VSET));
    VARN_SIM_AdvanceTime(30);

    QCOMPARE(raw(range->getHandle(), VARN::PARAM_HVRANGE_VSET), vset);
    QCOMPARE(raw(range->getHandle(), VARN::PARAM_HVRANGE_RAMPUP), ramp);
    QCOMPARE(raw(hv->getHandle(), VARN::PARAM_HVCH_STATUS), status);
    active->getValue();
    QCOMPARE(active->getValue().codename, activeRange);
    // The refused edit went back to the device's value, and each attempt was told.
    QCOMPARE(u->spinBox_VSet0->value(), int(vset));
    QVERIFY(p.scripted.asked().size() >= 5);

    // Raw registers reach the supply too (the simulator maps its set point
    // at VARN_SIM_REG_HV_VSET): neither the register page nor a custom
    // parameter on that register writes it, with right 53 held.
    const uint32_t hvRegister = VARN_SIM_REG_HV_VSET(0);
    u->lineEdit_register->setText(QString::number(hvRegister, 16));
    u->lineEdit_value_2->setText(QString::number(uint32_t(vset * 10 + 1000), 16));
    u->spinBox_startbit->setValue(0);
    u->spinBox_stopbit->setValue(31);
    panel->registersPage()->WriteRegister();
    VARN::CustomParam custom(QStringLiteral("hv"), hvRegister, 0xffffffffu);
    custom.setValue(uint32_t(vset * 10 + 2000));
    QVERIFY(!panel->customParamsPage()->SetCustomParams(custom));
    QCOMPARE(raw(range->getHandle(), VARN::PARAM_HVRANGE_VSET), vset);

    // Nor a configuration text whose set-point lines were raised.
    std::vector<char> text(size_t(CONFIG_FILE_MAXLEN) + 1);
    int32_t length = 0;
    QCOMPARE(VARN_MCA_SendCommand(panel->activeBoard()->getHandle(), VARN_MCA_CMD_CONFIG_TEXT, 0,
                                  0x1, text.data(), &length),
             0);
    QStringList lines = QString::fromUtf8(text.data(), length).split(QLatin1Char('\n'));
    int raised = 0;
    for (QString& line : lines)
      if (line.contains(QLatin1String(":PARAM_HVRANGE_VSET="))) {
        line = line.section(QLatin1Char('='), 0, 0) + QLatin1Char('=') +
               QString::number(line.section(QLatin1Char('='), 1).trimmed().toDouble() + 100);
        ++raised;
      }
    QVERIFY(raised > 0);
    const QString cnfg = home.filePath(QStringLiteral("raised.cnfg"));
    QFile file(cnfg);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(lines.join(QLatin1Char('\n')).toUtf8());
    file.close();
    panel->settingsFiles().LoadSettingsCustomFile(cnfg, QStringLiteral("CNFG files (*.cnfg)"));
    QCOMPARE(raw(range->getHandle(), VARN::PARAM_HVRANGE_VSET), vset);

    // With the full HV right the same register write goes through: the
    // refusal above was the right's, not a dead path.
    signInWith({45, 46, 53});
    panel->registersPage()->WriteRegister();
    QCOMPARE(raw(range->getHandle(), VARN::PARAM_HVRANGE_VSET), vset + 100);
  }

  // 1000 V at 50 V/s: about 500 V after 10 s, on after 20 s; off ramps down.
  void hvInVirtualTime() {
    VARN::HVRange* range = panel->hvRange(0);
    u->spinBox_VSet0->setValue(1000);
    u->spinBox_Ramp0->setValue(50);
    QCOMPARE(raw(range->getHandle(), VARN::PARAM_HVRANGE_VSET), 1000.0);
    u->pushButton_HVPow0->click();
    QVERIFY(!u->comboBox_HVR0->isEnabled());  // locked while powered

    VARN_SIM_AdvanceTime(10);
    panel->hvPage()->refreshHVMonitors();
    QCOMPARE(u->lineEdit_HVSt0->text(), QStringLiteral("RampUp"));
    QVERIFY(qAbs(u->lineEdit_VMon0->text().toDouble() - 500.0) <= 50.0);
    QVERIFY(u->label_Led0->styleSheet().contains(QLatin1String("rgb(46,249,113)")));

    VARN_SIM_AdvanceTime(10.5);
    panel->hvPage()->refreshHVMonitors();
    QCOMPARE(u->lineEdit_HVSt0->text(), QStringLiteral("ON"));
    QCOMPARE(u->pushButton_HVPow0->text(), QStringLiteral("ON"));

    u->pushButton_HVPow0->click();
    VARN_SIM_AdvanceTime(1);
    panel->hvPage()->refreshHVMonitors();
    QCOMPARE(u->lineEdit_HVSt0->text(), QStringLiteral("RampDown"));
    QVERIFY(!u->comboBox_HVR0->isEnabled());  // still ramping down
    VARN_SIM_AdvanceTime(120);
    panel->hvPage()->refreshHVMonitors();
    QCOMPARE(u->lineEdit_HVSt0->text(), QStringLiteral("OFF"));
    QVERIFY(u->comboBox_HVR0->isEnabled());
    QVERIFY(u->label_Led0->styleSheet().contains(QLatin1String("grey")));

    // An over-current turns the lamp red.
    QCOMPARE(VARN_SIM_SetHvFault(kSerialA, 0, 8), 0);
    panel->hvPage()->refreshHVMonitors();
    QCOMPARE(u->lineEdit_HVSt0->text(), QStringLiteral("OVC"));
    QVERIFY(u->label_Led0->styleSheet().contains(QLatin1String("red")));
  }

  void hvRangeChange() {
    auto& p = *prompts_;
    p.scripted.clearAsked();
    VARN::HVChannel* hv = panel->hvChannel(0);
    VARN::ModelParameter* active = hv->getParameter(VARN::PARAM_HVCH_ACTIVE_RANGE);
    QVERIFY(u->comboBox_HVR0->count() >= 2);
    const int before = u->comboBox_HVR0->currentIndex();
    const std::string name = active->getValue().codename;
    const int other = before == 0 ? 1 : 0;
    // Cancel: the selector goes back, the device keeps its range.
    p.scripted.pushButton(QMessageBox::Cancel);
    u->comboBox_HVR0->setCurrentIndex(other);
    QCOMPARE(u->comboBox_HVR0->currentIndex(), before);
    QCOMPARE(active->getValue().codename, name);
    // OK: the new range is active and the range maps follow it.
    p.scripted.pushButton(QMessageBox::Ok);
    u->comboBox_HVR0->setCurrentIndex(other);
    VARN::ModelParameter* now = panel->hvChannel(0)->getParameter(VARN::PARAM_HVCH_ACTIVE_RANGE);
    QVERIFY(now->getValue().codename != name);
    QCOMPARE(panel->hvRange(0)->rangeName(), now->getValue().codename);
    QCOMPARE(p.scripted.asked().size(), 2);
    QCOMPARE(p.scripted.asked()[0].text,
             QStringLiteral("Set new active Range for HV channel 0?\n"));
  }

  void registerTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("digits");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("value");
    QTest::newRow("low") << "1f4" << 4 << true << 0x1f4u;
    QTest::newRow("upper case") << "FF00" << 4 << true << 0xff00u;
    QTest::newRow("top bit") << "80000000" << 8 << true << 0x80000000u;
    QTest::newRow("all ones") << "ffffffff" << 8 << true << 0xffffffffu;
    QTest::newRow("sign") << "-1" << 8 << false << 0u;
    QTest::newRow("prefix") << "0x10" << 8 << false << 0u;
    QTest::newRow("not hex") << "12g4" << 8 << false << 0u;
    QTest::newRow("too long") << "12345" << 4 << false << 0u;
    QTest::newRow("empty") << "" << 4 << false << 0u;
  }
  void registerTexts() {
    QFETCH(QString, text);
    QFETCH(int, digits);
    QFETCH(bool, ok);
    QFETCH(uint, value);
    uint32_t v = 0;
    QCOMPARE(VARN::RegistersPage::parseRegisterHex(text, &v, digits), ok);
    if (ok) QCOMPARE(v, uint32_t(value));
  }

  void bitMasks() {
    QCOMPARE(VARN::RegistersPage::bitMask(0, 31), 0xffffffffu);
    QCOMPARE(VARN::RegistersPage::bitMask(8, 15), 0x0000ff00u);
    QCOMPARE(VARN::RegistersPage::bitMask(4, 7), 0x000000f0u);
    QCOMPARE(VARN::RegistersPage::bitMask(15, 8), 0u);
    QCOMPARE(VARN::RegistersPage::bitMask(8, 3), 0u);
    QCOMPARE(VARN::RegistersPage::bitMask(31, 31), 0x80000000u);
  }

  // A field written under its mask keeps the register's other bits and
  // takes the value's bits where they stand (the value is not moved to the
  // field); an empty bit range sends the mask 0 and changes no bit; a status
  // register refuses the write.
  void registerPage() {
    u->groupBox_advanced->setChecked(true);
    u->lineEdit_register->setText(QStringLiteral("1f4"));
    u->lineEdit_value_2->setText(QStringLiteral("12345678"));
    u->pushButton_WriteReg->click();
    QCOMPARE(u->lineEdit_status_w->text(), QStringLiteral("Register written correctly."));
    u->spinBox_startbit->setValue(8);
    u->spinBox_stopbit->setValue(15);
    const struct {
      const char *value, *after;
    } fields[] = {{"ab00", "1234ab78"}, {"ab", "12340078"}, {"ffff5aff", "12345a78"}};
    for (const auto& f : fields) {
      u->lineEdit_value_2->setText(QLatin1String(f.value));
      u->pushButton_WriteReg->click();
      QCOMPARE(u->lineEdit_status_w->text(), QStringLiteral("Register written correctly."));
      u->pushButton_ReadReg->click();
      QCOMPARE(u->lineEdit_value->text(), QLatin1String(f.after));
    }
    const int64_t before = VARN_SIM_CallCount(VARN_SIM_OP_COMMAND);
    u->spinBox_startbit->setValue(15);
    u->spinBox_stopbit->setValue(8);
    u->lineEdit_value_2->setText(QStringLiteral("ffffffff"));
    u->pushButton_WriteReg->click();
    QCOMPARE(u->lineEdit_status_w->text(), QStringLiteral("Register written correctly."));
    QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND), before + 1);
    u->pushButton_ReadReg->click();
    QCOMPARE(u->lineEdit_value->text(), QStringLiteral("12345a78"));

    u->lineEdit_register->setText(QStringLiteral("1088"));
    u->spinBox_startbit->setValue(0);
    u->spinBox_stopbit->setValue(31);
    u->lineEdit_value_2->setText(QStringLiteral("1"));
    u->pushButton_WriteReg->click();
    QCOMPARE(u->lineEdit_status_w->text(), QStringLiteral("Write register failed."));

    // Bad entries: a box, nothing sent; the value is checked first.
    auto& p = prompts_->scripted;
    const int64_t commands = VARN_SIM_CallCount(VARN_SIM_OP_COMMAND);
    const struct {
      const char *reg, *value;
      bool write;
      const char* text;
    } bad[] = {
        {"-1", "1", false, "Enter register number!"}, {"", "1", false, "Enter register number!"},
        {"", "1", true, "Enter register number!"},    {"", "", true, "Enter value to write!"},
        {"1f4", "-1", true, "Enter value to write!"},
    };
    for (const auto& b : bad) {
      u->lineEdit_register->setText(QLatin1String(b.reg));
      u->lineEdit_value_2->setText(QLatin1String(b.value));
      p.clearAsked();
      (b.write ? u->pushButton_WriteReg : u->pushButton_ReadReg)->click();
      QCOMPARE(p.asked().size(), 1);
      QCOMPARE(p.asked()[0].title, QStringLiteral("Error"));
      QCOMPARE(p.asked()[0].text, QLatin1String(b.text));
    }
    QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_COMMAND), commands);
    QVERIFY(u->lineEdit_status_w->text().isEmpty());  // a write clears it first
  }

  // Ticking the raw register group takes the advanced right and a Yes;
  // the question defaults to No, and unticking asks nothing.
  void advancedRegisters_data() {
    QTest::addColumn<bool>("checkedBefore");
    QTest::addColumn<bool>("withRight");  // users support on; 53 held or not
    QTest::addColumn<int>("answer");      // -1: none scripted
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("checkedAfter");
    QTest::newRow("yes") << false << true << int(QMessageBox::Yes) << true << true;
    QTest::newRow("no") << false << true << int(QMessageBox::No) << true << false;
    QTest::newRow("default") << false << true << -1 << true << false;
    QTest::newRow("untick") << true << true << -1 << false << false;
    QTest::newRow("without 53") << false << false << int(QMessageBox::Yes) << false << false;
  }
  void advancedRegisters() {
    QFETCH(bool, checkedBefore);
    QFETCH(bool, withRight);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, checkedAfter);
    QGroupBox* group = u->groupBox_advanced;
    group->setChecked(checkedBefore);
    auto& p = prompts_->scripted;
    p.clearAsked();
    if (answer >= 0) p.pushButton(QMessageBox::StandardButton(answer));
    if (withRight) {
      // What a click on the title's box does: toggle, then clicked().
      group->setChecked(!checkedBefore);
      emit group->clicked(group->isChecked());
    } else {
      // Without 53 the page is gone: the slot is reached directly.
      signInWith({45, 46, 47, 48, 49, 50, 51, 52});
      dock->setUserRights({45, 46, 47, 48, 49, 50, 51, 52});
      panel->rights().UpdateGUIForUser();
      QCOMPARE(u->tabWidget_Settings->indexOf(u->tab_Advanced), -1);
      group->setChecked(true);
      panel->registersPage()->EnableAdvanced(true);
    }
    QCOMPARE(group->isChecked(), checkedAfter);
    QList<ScriptedPrompts::Asked> questions;
    for (const auto& a : p.asked())
      if (a.title == QLatin1String("Advanced settings")) questions << a;
    QCOMPARE(questions.size(), asked ? 1 : 0);
    if (asked)
      QCOMPARE(questions[0].text,
               QStringLiteral("Advanced settings must be used with extreme caution and by expert "
                              "users only.\nAre you sure you want to enable advanced settings?"));
  }

  // The discriminators live on the ADC scale (14 bits) and are shown in
  // bins (4096): a device value of 400 changed past the panel reads 100 at
  // once, as the full refresh shows it.
  void scaDiscriminatorsInBins() {
    const int i = u->comboBox_ADC_Channels->findData(QStringLiteral("NBINS_4096"));
    QVERIFY(i >= 0);
    u->comboBox_ADC_Channels->setCurrentIndex(i);
    VARN::Channel* ch = panel->activeChannel();
    ch->getParameter(VARN::PARAM_CH_SCA_LLD)->setValue(400.0);
    QCOMPARE(u->spinBox_SCA_LLD->value(), 100);
    ch->getParameter(VARN::PARAM_CH_SCA_ULD)->setValue(8000.0);
    QCOMPARE(u->spinBox_SCA_ULD->value(), 2000);
    // Showing it wrote nothing back.
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_SCA_LLD), 400.0);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_SCA_ULD), 8000.0);
    panel->updateGUI();
    QCOMPARE(u->spinBox_SCA_LLD->value(), 100);
    QCOMPARE(u->spinBox_SCA_ULD->value(), 2000);
  }

  // While the document is being fitted its device record stays as it is,
  // and so does the device.
  void documentOwnerRefuses() {
    velotra::ActiveDocument active;
    velotra::DocumentState state;
    state.setHandle(doc);
    active.setCurrent(&state);
    dock->setActiveDocument(&active);
    state.setBusy(velotra::DocumentState::Busy::Fitting);
    VARN::Channel* ch = panel->activeChannel();
    const double before = raw(ch->getHandle(), VARN::PARAM_CH_TRAP_TFLAT);
    u->doubleSpinBox_ftop->setValue(before / 1000.0 + 1.0);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_TRAP_TFLAT), before);
    QCOMPARE(u->doubleSpinBox_ftop->value(), before / 1000.0);
    // Acquiring leaves the device settings free.
    state.setBusy(velotra::DocumentState::Busy::Acquiring);
    u->doubleSpinBox_ftop->setValue(before / 1000.0 + 1.0);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_TRAP_TFLAT), before + 1000.0);
    stDevice inDoc;
    QCOMPARE(gxDEVGetDevice(doc, &inDoc), 0);
    QCOMPARE(inDoc.flatTop, dock->deviceRecord().flatTop - 100);  // the run's record
    state.setBusy(velotra::DocumentState::Busy::Idle);
    dock->setActiveDocument(nullptr);
  }

  // Another document becomes active: the panel stops writing the old one.
  void followsTheActiveDocument() {
    velotra::ActiveDocument active;
    velotra::DocumentState mine, other;
    mine.setHandle(doc);
    active.setCurrent(&mine);
    dock->setActiveDocument(&active);
    QCOMPARE(panel->binding().document(), doc);
    active.setCurrent(&other);
    QCOMPARE(panel->binding().document(), nullptr);
    u->doubleSpinBox_FGain->setValue(1.25);
    stDevice inDoc;
    QCOMPARE(gxDEVGetDevice(doc, &inDoc), 0);
    QVERIFY(inDoc.fineGain != 1024);
    dock->setActiveDocument(nullptr);
  }

  // Every page with a board connected, at 1600x900, into the build folder.
  void pagePictures() {
    QVERIFY(QDir().mkpath(screensFolder()));
    DockWindow window(dock);
    QVERIFY(window.show());
    for (int i = 0; i < u->tabWidget_Settings->count(); ++i) {
      QWidget* page = u->tabWidget_Settings->widget(i);
      QVERIFY(window.shoot(page, page->objectName()));
    }
  }

  // What the user sees: the question, the register page opened after Yes,
  // and the discriminators in bins after a change past the panel.
  void advancedAndScaPictures() {
    QVERIFY(QDir().mkpath(screensFolder()));
    DockWindow window(dock);
    QVERIFY(window.show());
    QVERIFY(window.shoot(u->tab_Advanced, QStringLiteral("free_writes")));
    PicturePrompts p(QStringLiteral("device_advanced_question"));
    Prompts::install(&p);
    struct Restore {
      ScriptedPrompts* back;
      ~Restore() { Prompts::install(back); }
    } restore{&prompts_->scripted};
    p.pushButton(QMessageBox::Yes);
    u->groupBox_advanced->setChecked(true);
    emit u->groupBox_advanced->clicked(true);
    QCOMPARE(p.saved, 1);
    QVERIFY(u->groupBox_advanced->isChecked());
    QVERIFY(window.shoot(u->tab_Advanced, QStringLiteral("free_writes_enabled")));

    const int i = u->comboBox_ADC_Channels->findData(QStringLiteral("NBINS_4096"));
    QVERIFY(i >= 0);
    u->comboBox_ADC_Channels->setCurrentIndex(i);
    panel->activeChannel()->getParameter(VARN::PARAM_CH_SCA_LLD)->setValue(400.0);
    QWidget* page = u->spinBox_SCA_LLD;
    while (page && u->tabWidget_Settings->indexOf(page) < 0) page = page->parentWidget();
    QVERIFY(page);
    QVERIFY(window.shoot(page, QStringLiteral("sca_in_bins")));
  }

  // The device log and the one kept from the last run are the account's
  // alone, whatever the umask and the old file's mode; a link planted in
  // the log's place is neither followed nor moved.
  void deviceLogIsPrivate() {
    const QString log = home.filePath(QStringLiteral("VelotraLog.txt"));
    const QString kept = log + QStringLiteral(".1");
    closeDock(dock, doc);
    writeFile(log, "last run\n");
    QVERIFY(QFile::setPermissions(
        log, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const mode_t saved = umask(022);
    buildNetwork();
    const bool opened = openDock(kSerialA, device, doc, dock);
    umask(saved);
    QVERIFY(opened);
    panel = dock->panel();
    u = docktest::form(dock);
    VARN::logger().error("device log check %d", 42);
    const QFile::Permissions own = QFile::ReadOwner | QFile::WriteOwner;
    QCOMPARE(QFile(log).permissions() & ~(QFile::ReadUser | QFile::WriteUser), own);
    QCOMPARE(QFile(kept).permissions() & ~(QFile::ReadUser | QFile::WriteUser), own);
    QFile last(kept);
    QVERIFY(last.open(QIODevice::ReadOnly));
    QCOMPARE(last.readAll(), QByteArray("last run\n"));
    QFile now(log);
    QVERIFY(now.open(QIODevice::ReadOnly));
    QVERIFY(now.readAll().contains("[EE] device log check 42\n"));

    // A link in the log's place: no log this time, and its target as it was.
    closeDock(dock, doc);
    const QString target = home.filePath(QStringLiteral("elsewhere.txt"));
    writeFile(target, "not a log\n");
    QFile::remove(log);
    QVERIFY(QFile::link(target, log));
    buildNetwork();
    QVERIFY(openDock(kSerialA, device, doc, dock));
    panel = dock->panel();
    u = docktest::form(dock);
    VARN::logger().error("device log check %d", 43);
    QFile untouched(target);
    QVERIFY(untouched.open(QIODevice::ReadOnly));
    QCOMPARE(untouched.readAll(), QByteArray("not a log\n"));
    QVERIFY(QFileInfo(log).isSymLink());
    QFile::remove(log);
  }

  // One channel, no HV, no ROI: the panel binds what there is.
  void smallBoard() {
    DeviceHandle* c = connectDevice(kSerialC);
    QVERIFY(c);
    void* d2 = nullptr;
    QCOMPARE(gxAddHarlin(&d2), 0);
    QCOMPARE(gxDEVSetHandler(d2, c), 0);
    QCOMPARE(dock->fromDevice(c, d2), 0);
    QVERIFY(!panel->hvChannel(0) && !panel->hvChannel(1));
    QVERIFY(!u->groupBox_13->isEnabled());
    panel->hvPage()->refreshHVMonitors();
    QCOMPARE(u->lineEdit_HVSt0->text(), QStringLiteral("N/A"));
    u->pushButton_HVPow0->click();
    u->spinBox_ROI_LLD->setValue(10);
    dock->fromDevice(device, doc);
    gxDelHarlin(&d2);
  }

 private:
  QTemporaryDir home;
  std::unique_ptr<ScopedPrompts> prompts_;
  DeviceHandle* device = nullptr;
  void* doc = nullptr;
  DeviceControlDockWidget* dock = nullptr;
  VARN::DeviceControlDockWidget* panel = nullptr;
  std::unique_ptr<docktest::DockForm> u;
};

QTEST_MAIN(PanelTest)
#include "test_panel.moc"
