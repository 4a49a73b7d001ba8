// The input and energy-filter pages through their widgets on the simulated
// board (14-bit ADC, 10 ns samples), against values worked out by hand:
// threshold and window conversions, the gain follow-ups, baseline and
// inhibit, the preamplifier types, the stabiliser's ROI, the spectrum size
// and the custom-settings warning.
#include <QtTest>
#include <QtWidgets>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "CoincidencePage.h"
#include "CustomDialog.h"
#include "DeviceControlDock.h"
#include "DevicePanel.h"
#include "AcquisitionControl.h"
#include "ActiveNodes.h"
#include "BoardSupervision.h"
#include "DocumentBinding.h"
#include "EnergyFilterPage.h"
#include "HVChannel.h"
#include "InputPage.h"
#include "Model.h"
#include "ModelParameter.h"
#include "Monitor.h"
#include "Prompts.h"
#include "Sarvok.h"
#include "Spectra.h"
#include "support_form.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_dock.h"
#include "support_model.h"

using namespace modeltest;
using namespace docktest;
using Panel = VARN::DeviceControlDockWidget;

namespace {

void selectData(QComboBox* box, const char* codename) {
  const int i = box->findData(QString::fromLatin1(codename));
  QVERIFY2(i >= 0, codename);
  box->setCurrentIndex(i);
}

QList<custom_dialog*> shownNotices(QWidget* dock) {
  QList<custom_dialog*> shown;
  for (custom_dialog* d : dock->findChildren<custom_dialog*>())
    if (d->isVisible()) shown << d;
  return shown;
}

}  // namespace

class ConversionsTest : public QObject {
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
    if (!openDock(kSerialA, device, doc, dock)) return;
    panel = dock->panel();
    u = docktest::form(dock);
    ch = panel->activeChannel();
    QVERIFY(ch);
    QCOMPARE(panel->activeBoard()->info().field20, 14);
  }

  void cleanup() {
    closeDock(dock, doc);
    prompts_.reset();
  }

  // s = 14 - log2(bins): 4096 bins shift by 2, 16384 by none, 32768 by -1
  // (the other way).
  void thresholdConversions_data() {
    QTest::addColumn<QString>("bins");
    QTest::addColumn<double>("channel");
    QTest::addColumn<double>("adc");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<double>("back");
    QTest::newRow("4096") << "NBINS_4096" << 100.9 << 400.0 << 403.0 << 100.0;
    QTest::newRow("16384") << "NBINS_16384" << 100.9 << 100.0 << 403.7 << 403.0;
    QTest::newRow("32768") << "NBINS_32768" << 100.0 << 50.0 << 50.0 << 100.0;
  }

  void thresholdConversions() {
    QFETCH(QString, bins);
    QFETCH(double, channel);
    QFETCH(double, adc);
    QFETCH(double, threshold);
    QFETCH(double, back);
    selectData(u->comboBox_ADC_Channels, qPrintable(bins));
    QCOMPARE(panel->nodes().spectrumChannelToAdc(channel), adc);
    QCOMPARE(panel->nodes().adcToSpectrumChannel(threshold), back);
  }

  // A new spectrum size resets the four pairs of range widgets; the SCA pair
  // reaches the device in ADC units (4095 x 4 = 16380).
  void spectrumSize() {
    QSignalSpy axis(panel, &Panel::UpdateXAxis);
    selectData(u->comboBox_ADC_Channels, "NBINS_4096");
    QSpinBox* lower[] = {u->spinBox_spe_cutL, u->spinBox_SCA_LLD, u->spinBox_ROI_LLD,
                         u->spinBox_stabilizer_ROIl};
    QSpinBox* upper[] = {u->spinBox_spe_cutH, u->spinBox_SCA_ULD, u->spinBox_ROI_ULD,
                         u->spinBox_stabilizer_ROIh};
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(lower[i]->value(), 0);
      QCOMPARE(lower[i]->maximum(), 4095);
      QCOMPARE(upper[i]->value(), 4095);
      QCOMPARE(upper[i]->maximum(), 4095);
    }
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_SCA_ULD), 16380.0);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_SCA_LLD), 0.0);
    QCOMPARE(raw(ch->spectrum()->getHandle(), VARN::PARAM_ENERGY_SPECTRUM_GSTAB_ROIH), 4095.0);
    QVERIFY(axis.count() >= 1);
    // A discriminator typed in spectrum channels.
    u->spinBox_SCA_LLD->setValue(100);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_SCA_LLD), 400.0);
    // A refresh shows the device's values in spectrum channels again.
    panel->updateGUI();
    QCOMPARE(u->spinBox_SCA_LLD->value(), 100);
    QCOMPARE(u->spinBox_SCA_ULD->value(), 4095);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_SCA_LLD), 400.0);
    // The document's record holds the limits in spectrum channels too (its
    // reports print them as channels): 400 and 16380 on the ADC scale.
    panel->binding().UpdateTovrinReusedParams();
    QCOMPARE(dock->deviceRecord().mcsLowerLevel, 100);
    QCOMPARE(dock->deviceRecord().mcsUpperLevel, 4095);
  }

  // Rise 4 us, flat top 1 us at 80 %: peaking time 4.8 us.
  void coincidenceWindow() {
    ch->getParameter(VARN::PARAM_CH_TRAP_TRISE)->setValue(4.0);
    ch->getParameter(VARN::PARAM_CH_TRAP_TFLAT)->setValue(1.0);
    ch->getParameter(VARN::PARAM_CH_TRAP_PEAKING)->setValue(80.0);
    double limit = 0;
    QVERIFY(panel->coincidencePage()->coincidenceWindowFits(4.8, &limit));
    QCOMPARE(limit, 4.8);
    QVERIFY(!panel->coincidencePage()->coincidenceWindowFits(4.9, &limit));

    u->doubleSpinBox_CoincL->setValue(4.9);
    QCOMPARE(prompts_->scripted.asked().size(), 1);
    QCOMPARE(prompts_->scripted.asked()[0].title, QStringLiteral("Coincidence"));
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_COINCWIN_LEN), 4800.0);
    QCOMPARE(u->doubleSpinBox_CoincL->value(), 4.8);

    // With coincidence on, a shorter rise time cuts the window back:
    // 3 + 1 x 0.8 = 3.8 us.
    u->groupBox_NeighCoinc->setChecked(true);
    u->doubleSpinBox_k->setValue(3.0);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_TRAP_TRISE), 3000.0);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_COINCWIN_LEN), 3800.0);
    QCOMPARE(prompts_->scripted.asked().size(), 1);

    // A board of one channel has no window: anything fits.
    QVERIFY(connectDevice(kSerialC));
    VARN::Board* c = VARN::Model::instance().findBoardBySerial(kSerialC);
    VARN::Model::instance().setActiveChannel(c->channels()[0].get());
    QVERIFY(panel->coincidencePage()->coincidenceWindowFits(1e9, &limit));
    panel->coincidencePage()->clampCoincidenceWindow();
  }

  void coincidenceNotices() {
    u->groupBox_NeighCoinc->setChecked(true);
    QList<custom_dialog*> shown = shownNotices(dock);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0]->kind(), int(custom_dialog::CoincidenceOne));
    shown[0]->hide();
    u->groupBox_NeighCoinc->setChecked(false);
    // The other channel already in coincidence: the notice for both.
    VARN::Channel* other = panel->activeBoard()->channels()[1].get();
    QCOMPARE(rawSet(other->getHandle(), VARN::PARAM_CH_COINC_NEIGHTRG_ENABLE, 1), 0);
    u->groupBox_NeighCoinc->setChecked(true);
    shown = shownNotices(dock);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0]->kind(), int(custom_dialog::CoincidenceBoth));
    // Silenced, it stays away.
    shown[0]->askAgain = false;
    shown[0]->hide();
    u->groupBox_NeighCoinc->setChecked(false);
    u->groupBox_NeighCoinc->setChecked(true);
    QVERIFY(shownNotices(dock).isEmpty());
  }

  // The time-difference plot needs coincidence and a second connected
  // channel of the board; MCS on an SCA that is off tells so at each change.
  void coincidenceAndMcsFollowUps() {
    QVERIFY(panel->activeBoard()->info().dtSupport);
    u->groupBox_NeighCoinc->setChecked(true);
    QVERIFY(!u->pushButton_DTPlot->isEnabled());
    u->groupBox_NeighCoinc->setChecked(false);
    QVERIFY(connectChannel(panel->activeBoard()->channels()[1]->getHandle()));
    panel->supervision().fillConnectedChannelsList();
    u->groupBox_NeighCoinc->setChecked(true);
    QVERIFY(u->pushButton_DTPlot->isEnabled());
    for (custom_dialog* d : shownNotices(dock)) d->hide();

    selectData(u->comboBox_mcs_mode, "MCS_ON_SCA");
    QList<custom_dialog*> shown = shownNotices(dock);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0]->kind(), int(custom_dialog::McsOnInactiveSca));
    shown[0]->hide();
    u->comboBox_mcs_mode->setCurrentIndex(0);
    selectData(u->comboBox_mcs_mode, "MCS_ON_SCA");
    QCOMPARE(shownNotices(dock).size(), 1);
    shownNotices(dock)[0]->askAgain = false;
    shownNotices(dock)[0]->hide();
    u->comboBox_mcs_mode->setCurrentIndex(0);
    selectData(u->comboBox_mcs_mode, "MCS_ON_SCA");
    QVERIFY(shownNotices(dock).isEmpty());
  }

  // The threshold follows the coarse gain in proportion, not the fine gain.
  void gainFollowUps() {
    VARN::ModelParameter* gain = ch->getParameter(VARN::PARAM_CH_ENERGY_COARSE_GAIN);
    Q_UNUSED(gain);
    selectData(u->comboBox_Gain, "GAIN_X2");
    u->spinBox_thr->setValue(100);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_THRESHOLD), 100.0);
    selectData(u->comboBox_Gain, "GAIN_X4");
    QCOMPARE(u->spinBox_thr->value(), 200);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_THRESHOLD), 200.0);
    // 4 V over x4 (index 2) and fine gain 1.
    QCOMPARE(u->lineEdit_InRange->text(), QStringLiteral("1 Vpp"));
    u->doubleSpinBox_FGain->setValue(1.5);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_THRESHOLD), 200.0);
    QCOMPARE(u->horizontalSlider_FGain->value(), 50000);
    QCOMPARE(u->lineEdit_InRange->text(), QStringLiteral("0.6666 Vpp"));
  }

  // The slider's position rounded up to the parameter's 0.001 increment
  // (1.12345 to 1.124); the device then holds the nearest 1/4096:
  // 1.124 x 4096 = 4603.9, so 4604 / 4096.
  void fineGainSlider() {
    QCOMPARE(ch->getParameter(VARN::PARAM_CH_ENERGY_FINE_GAIN)->getIncrement(), 0.001);
    u->horizontalSlider_FGain->setValue(50000);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_ENERGY_FINE_GAIN), 1.5);
    u->horizontalSlider_FGain->setValue(12345);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_ENERGY_FINE_GAIN), 4604.0 / 4096.0);
  }

  void inputRangeText_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("fine");
    QTest::addColumn<QString>("text");
    QTest::newRow("x1") << 0 << 1.0 << "4 Vpp";
    QTest::newRow("x4") << 2 << 1.0 << "1 Vpp";
    QTest::newRow("4/3 cut") << 0 << 3.0 << "1.3333 Vpp";
    QTest::newRow("8/3 cut") << 0 << 1.5 << "2.6666 Vpp";
    QTest::newRow("x2, 1.25") << 1 << 1.25 << "1.6 Vpp";
    QTest::newRow("x128") << 7 << 1.0 << "0.0312 Vpp";
  }

  void inputRangeText() {
    QFETCH(int, index);
    QFETCH(double, fine);
    QFETCH(QString, text);
    QCOMPARE(VARN::InputPage::inputRangeText(index, fine), text);
  }

  void modeSwitches() {
    struct Row {
      QComboBox* mode;
      QWidget *label, *value, *start;
    } rows[] = {{u->comboBox_DCO, u->label_DCO, u->doubleSpinBox_DCO, u->pushButton_StartDCO},
                {u->comboBox_PZ, u->label_PZ, u->doubleSpinBox_PZ, u->pushButton_StartPZ},
                {u->comboBox_thr, u->label_thr, u->spinBox_thr, u->pushButton_StartThr}};
    for (const Row& r : rows) {
      selectData(r.mode, VARN::MODEL_VALUE_MANUAL);
      QVERIFY(r.label->isEnabled() && r.value->isEnabled() && !r.start->isEnabled());
      selectData(r.mode, VARN::MODEL_VALUE_AUTO);
      QVERIFY(!r.label->isEnabled() && !r.value->isEnabled() && r.start->isEnabled());
      // No data on the entry counts as automatic.
      selectData(r.mode, VARN::MODEL_VALUE_MANUAL);
      {
        const QSignalBlocker block(r.mode);
        r.mode->addItem(QStringLiteral("bare"));
        r.mode->setCurrentIndex(r.mode->count() - 1);
      }
      panel->inputPage()->dcoModeChanged(0);
      panel->inputPage()->pzModeChanged(0);
      panel->inputPage()->thrModeChanged(0);
      QVERIFY(!r.value->isEnabled() && r.start->isEnabled());
      const QSignalBlocker block(r.mode);
      r.mode->removeItem(r.mode->count() - 1);
    }
  }

  // Three baseline windows at 10 ns: 1024 samples give 30.72 us, 16384
  // give 491.52 us, 256 give 7.68 us.
  void baselineAndInhibit() {
    VARN::ModelParameter* mean = ch->getParameter(VARN::PARAM_CH_BLINE_NSMEAN);
    struct Row {
      double n;
      int entry;
    } shown[] = {{256, 0}, {1024, 1}, {4096, 1}, {16384, 2}};
    for (const Row& r : shown) {
      mean->setValue(r.n);
      panel->energyFilterPage()->UpdateCustomBaselineNSampl();
      QCOMPARE(u->comboBox_Bl->currentIndex(), r.entry);
    }
    mean->setValue(1024.0);
    panel->energyFilterPage()->UpdateCustomBaselineNSampl();
    QVERIFY(qAbs(panel->inputPage()->CalcCustomADCInhLen() - 30.72) < 1e-9);

    selectData(u->comboBox_Bl, VARN::MODEL_VALUE_BL_LONG);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_BLINE_NSMEAN), 16384.0);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_ADC_INHIBIT_LEN), 491520.0);
    selectData(u->comboBox_Bl, VARN::MODEL_VALUE_BL_SHORT);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_BLINE_NSMEAN), 256.0);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_ADC_INHIBIT_LEN), 7680.0);
  }

  // Each type's settings written, and the refresh that follows finds the
  // same type again.
  void preamplifierTypes() {
    QVERIFY(ch->HandleAcqRunStatus(VARN::TRUE));
    // Transistor reset with a decay time of 50 us: inhibit 5 x 50 = 250 us.
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_TRAP_POLEZERO), 50000.0);
    selectData(u->comboBox_PreAmp, VARN::MODEL_VALUE_TRANSISTOR_RESET);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_ADC_INHIBIT_LEN), 250000.0);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_TRG_HOLDOFF), 0.0);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_SLOW_TRIG_ENABLE), 1.0);
    QCOMPARE(u->comboBox_Coupling->findData(QStringLiteral("IN_COUPLING_DC")), -1);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_IN_COUPLING), 1.0);  // AC
    QCOMPARE(ch->getParameter(VARN::MODEL_PARAM_CH_TRGHOFF_ENABLE)->getValue().codename,
             std::string(VARN::MODEL_VALUE_FALSE));
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_ACQ_RUN), 1.0);  // restarted
    panel->updateGUI();
    QCOMPARE(u->comboBox_PreAmp->currentData().toString(),
             QString::fromLatin1(VARN::MODEL_VALUE_TRANSISTOR_RESET));
    // The record keeps the program's own choice by its number (entry 1).
    QCOMPARE(
        dock->deviceRecord().customSettings.value(QStringLiteral("MODEL_PARAM_CH_PREAMP_TYPE")),
        QStringLiteral("1"));

    // PMT anode: hold-off 2 us, no slow trigger, DC, three baseline windows
    // of inhibit (30.72 us), manual settings, 16k channels.
    QVERIFY(ch->HandleAcqRunStatus(VARN::FALSE));
    selectData(u->comboBox_PreAmp, VARN::MODEL_VALUE_PMT_ANODE);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_TRG_HOLDOFF), 2000.0);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_SLOW_TRIG_ENABLE), 0.0);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_IN_COUPLING), 0.0);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_ADC_INHIBIT_LEN), 30720.0);
    QCOMPARE(raw(ch->spectrum()->getHandle(), VARN::PARAM_ENERGY_SPECTRUM_NBINS), 16384.0);
    QCOMPARE(u->comboBox_DCO->currentIndex(), 1);
    QVERIFY(!u->comboBox_DCO->isEnabled() && !u->pushButton_optimize->isEnabled());
    QVERIFY(!u->comboBox_Coupling->isEnabled());
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_ACQ_RUN), 0.0);  // stays stopped
    panel->updateGUI();
    QCOMPARE(u->comboBox_PreAmp->currentData().toString(),
             QString::fromLatin1(VARN::MODEL_VALUE_PMT_ANODE));

    // No hold-off, slow trigger, DC, but an inhibit of its own: other.
    QCOMPARE(rawSet(ch->getHandle(), VARN::PARAM_CH_TRG_HOLDOFF, 0), 0);
    QCOMPARE(rawSet(ch->getHandle(), VARN::PARAM_CH_SLOW_TRIG_ENABLE, 1), 0);
    QCOMPARE(rawSet(ch->getHandle(), VARN::PARAM_CH_ADC_INHIBIT_LEN, 5000), 0);
    panel->updateGUI();
    QCOMPARE(u->comboBox_PreAmp->currentData().toString(),
             QString::fromLatin1(VARN::MODEL_VALUE_OTHER));
    QVERIFY(u->comboBox_Coupling->isEnabled());

    // During a refresh a change of the box writes nothing.
    panel->updatingGUI = true;
    panel->inputPage()->preAmpChanged(
        u->comboBox_PreAmp->findData(VARN::MODEL_VALUE_TRANSISTOR_RESET));
    panel->updatingGUI = false;
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_ADC_INHIBIT_LEN), 5000.0);
  }

  // The stabiliser's ROI from the document's regions of interest.
  void stabiliserRoi() {
    selectData(u->comboBox_ADC_Channels, "NBINS_4096");
    std::vector<uint32_t> counts(4096, 5);
    QCOMPARE(gxSPCSetSpectrum(doc, counts.data(), 4096), 0);
    void* roi = nullptr;
    QCOMPARE(gxROIAdd(doc, 600, 680, 3, 1, 1, true, &roi, nullptr), 0);
    QCOMPARE(gxROIAdd(doc, 1400, 1480, 3, 1, 1, true, &roi, nullptr), 0);
    std::vector<QString> labels;
    std::vector<int> lo, hi;
    QCOMPARE(gxROIGetDataForAcq(doc, &labels, &lo, &hi), 0);
    QCOMPARE(labels.size(), size_t(2));
    const QString second = labels[1] + QStringLiteral(": chan[1400-1480]");
    prompts_->scripted.pushText(second);
    panel->energyFilterPage()->SelectROIForStabilizer();
    QCOMPARE(prompts_->scripted.asked().size(), 1);
    QCOMPARE(prompts_->scripted.asked()[0].title, QStringLiteral("ROI List"));
    QCOMPARE(prompts_->scripted.asked()[0].text, QStringLiteral("Select ROI: "));
    QCOMPARE(u->spinBox_stabilizer_ROIl->value(), 1400);
    QCOMPARE(u->spinBox_stabilizer_ROIh->value(), 1480);
    QCOMPARE(raw(ch->spectrum()->getHandle(), VARN::PARAM_ENERGY_SPECTRUM_GSTAB_ROIL), 1400.0);
    QCOMPARE(raw(ch->spectrum()->getHandle(), VARN::PARAM_ENERGY_SPECTRUM_GSTAB_ROIH), 1480.0);
    // Cancelled: nothing changes.
    prompts_->scripted.pushCancel();
    panel->energyFilterPage()->SelectROIForStabilizer();
    QCOMPARE(u->spinBox_stabilizer_ROIl->value(), 1400);

    // Status shown and watched on the filter page; a reset says
    // "Initializing", also when the device does not answer.
    u->groupBox_stabilizer->setChecked(true);
    u->tabWidget_Settings->setCurrentWidget(u->tabEnergyFilter);
    QVERIFY(u->lineEdit_stabilizer_status->text() != QStringLiteral("N/A"));
    QVERIFY(panel->supervision().monitor()->isRunning());
    VARN_SIM_SetLinkLost(kSerialA, -7);
    const int before = prompts_->scripted.asked().size();
    panel->energyFilterPage()->ResetGainStabilizer();
    QCOMPARE(prompts_->scripted.asked().size(), before + 1);
    QCOMPARE(prompts_->scripted.asked().last().title, QStringLiteral("Reset Gain Stabilizer"));
    QCOMPARE(u->lineEdit_stabilizer_status->text(), QStringLiteral("Initializing"));
    // The loss is told once.
    panel->energyFilterPage()->resetSCACounters();
    QCOMPARE(prompts_->scripted.asked().size(), before + 1);
    VARN_SIM_SetLinkLost(kSerialA, 0);
  }

  void rampDownFollowsRampUp() {
    VARN::HVRange* range = panel->hvRange(0);
    QVERIFY(range);
    u->spinBox_Ramp0->setValue(30);
    QCOMPARE(raw(range->getHandle(), VARN::PARAM_HVRANGE_RAMPUP), 30.0);
    QCOMPARE(raw(range->getHandle(), VARN::PARAM_HVRANGE_RAMPDOWN), 30.0);
  }

  void startModeFlag() {
    QCOMPARE(rawSet(ch->getHandle(), VARN::PARAM_CH_STARTMODE, 2), 0);  // GPIO on level
    panel->acquisition().updateStartModeFlag();
    QCOMPARE(device->stopPending, 1);
    QCOMPARE(rawSet(ch->getHandle(), VARN::PARAM_CH_STARTMODE, 0), 0);  // software
    panel->acquisition().updateStartModeFlag();
    QCOMPARE(device->stopPending, 0);
  }

  // Custom settings: asked first; a yes adds the warning, a no takes the
  // tick back; switching off keeps the input warning alone.
  void customSettingsWarning() {
    prompts_->scripted.pushDialog(QDialog::Rejected,
                                  [](QDialog* d) { static_cast<custom_dialog*>(d)->NoClicked(); });
    u->groupBox_custom_params->setChecked(true);
    QVERIFY(!u->groupBox_custom_params->isChecked());
    QCOMPARE(u->lineEdit_warning->text(), QString());

    prompts_->scripted.pushDialog(QDialog::Accepted,
                                  [](QDialog* d) { static_cast<custom_dialog*>(d)->YesClicked(); });
    u->lineEdit_warning->setText(QStringLiteral("Warning: Input under range"));
    u->groupBox_custom_params->setChecked(true);
    QCOMPARE(u->lineEdit_warning->text(),
             QStringLiteral("Warning: Input under range. Custom settings are active"));
    QVERIFY(!u->pushButton_save_new_param->isEnabled());
    // Nothing to apply: the board flag stays as it was.
    QVERIFY(!panel->activeBoard()->customSettingsActive());
    u->groupBox_custom_params->setChecked(false);
    QCOMPARE(u->lineEdit_warning->text(), QStringLiteral("Warning: Input under range"));
  }

 private:
  QTemporaryDir home;
  std::unique_ptr<ScopedPrompts> prompts_;
  DeviceHandle* device = nullptr;
  void* doc = nullptr;
  DeviceControlDockWidget* dock = nullptr;
  Panel* panel = nullptr;
  std::unique_ptr<docktest::DockForm> u;
  VARN::Channel* ch = nullptr;
};

QTEST_MAIN(ConversionsTest)
#include "test_conversions.moc"
