// MCS mode on the simulated network through the panel's widgets: the
// switch on and off with its fixed values and the presets it clears, the
// mode recognised after a refresh, the copy to the other channel, and a run
// of N sweeps that reports its end once.
#include <QtTest>
#include <QtWidgets>
#include <numeric>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceControlDock.h"
#include "DevicePanel.h"
#include "ListsBox.h"
#include "OutputPage.h"
#include "Model.h"
#include "ModelParameter.h"
#include "Prompts.h"
#include "Spectra.h"
#include "support_form.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_dock.h"
#include "support_model.h"

using namespace modeltest;
using namespace docktest;

namespace {

class CountingClock : public VARN::PanelClock {
 public:
  void sleepMs(int ms) override { slept += ms; }
  void later(int ms, QObject*, std::function<void()> call) override {
    delayed += ms;
    call();
  }
  int slept = 0, delayed = 0;
};

}  // namespace

class McsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(home.isValid());
    useHome(home);
  }

  void init() {
    prompts_ = std::make_unique<ScopedPrompts>();
    VelotraSettings().setValue(QStringLiteral("preferences/program/usersSupport"), false);
    buildNetwork();
    if (!openDock(kSerialA, device, doc, dock)) return;
    panel = dock->panel();
    panel->setClock(&clock);
    u = docktest::form(dock);
    ch = panel->activeChannel();
    QVERIFY(ch);
    mcs = ch->mcsSpectrum()->getHandle();
  }

  void cleanup() {
    closeDock(dock, doc);
    prompts_.reset();
  }

  void switchOnAndOff() {
    // A live-time preset and MCS values of the user's before the switch.
    u->spinBox_liveT->setValue(100);
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_STOP_MODE_LIVETIME), 100e9);  // ns
    u->groupBox_SLiveTime->setChecked(true);
    u->doubleSpinBox_dwell_time->setValue(5.0);
    u->spinBox_mcs_channels->setValue(1024);
    QCOMPARE(raw(mcs, VARN::PARAM_MCS_DWELL_TIME), 5e6);  // us on the device
    QSignalSpy axis(dock, &DeviceControlDockWidget::updateSpectrumXScale);

    u->groupBox_MCS->setChecked(true);
    emit u->groupBox_MCS->clicked(true);
    for (const char* preset :
         {VARN::PARAM_CH_STOP_MODE_LIVETIME, VARN::PARAM_CH_STOP_MODE_REALTIME,
          VARN::PARAM_CH_STOP_MODE_TOTAL_COUNTS, VARN::PARAM_CH_STOP_MODE_COUNTS_IN_ROI})
      QVERIFY2(raw(ch->getHandle(), preset) == 0, preset);
    QVERIFY(!u->groupBox_SLiveTime->isChecked());
    QVERIFY(!u->groupBox_presets->isEnabled());
    QCOMPARE(u->doubleSpinBox_dwell_time->value(), 1.0);
    QCOMPARE(u->spinBox_mcs_channels->value(), 256);
    QCOMPARE(raw(mcs, VARN::PARAM_MCS_DWELL_TIME), 1e6);
    QCOMPARE(raw(mcs, VARN::PARAM_MCS_CHANNELS), 256.0);
    QCOMPARE(raw(mcs, VARN::PARAM_MCS_SW_DWELL_ENABLE), 1.0);
    QCOMPARE(raw(mcs, VARN::PARAM_MCS_SW_SWEEP_ENABLE), 1.0);
    QVERIFY(u->groupBox_SW_dwell->isChecked() && u->groupBox_SW_sweep->isChecked());
    QCOMPARE(ch->getParameter(VARN::MODEL_PARAM_CH_MCA_MODE)->getValue().codename,
             std::string(VARN::MODEL_VALUE_MCS));
    QCOMPARE(device->mcsMode, 1);
    QCOMPARE(axis.count(), 1);
    stDevice inDoc;
    QCOMPARE(gxDEVGetDevice(doc, &inDoc), 0);
    QCOMPARE(inDoc.mcaMode, 1);
    QCOMPARE(inDoc.mcsNumberOfChannels, 256);
    QCOMPARE(inDoc.mcsDwellTime, 1.0f);

    // Off clears all four enables and the values; the presets stay at 0.
    rawSet(mcs, VARN::PARAM_MCS_HW_SWEEP_ENABLE, 1);
    u->groupBox_MCS->setChecked(false);
    emit u->groupBox_MCS->clicked(false);
    for (const char* e : {VARN::PARAM_MCS_SW_DWELL_ENABLE, VARN::PARAM_MCS_SW_SWEEP_ENABLE,
                          VARN::PARAM_MCS_HW_DWELL_ENABLE, VARN::PARAM_MCS_HW_SWEEP_ENABLE,
                          VARN::PARAM_MCS_DWELL_TIME, VARN::PARAM_MCS_CHANNELS})
      QVERIFY2(raw(mcs, e) == 0, e);
    QVERIFY(u->groupBox_presets->isEnabled());
    QCOMPARE(raw(ch->getHandle(), VARN::PARAM_CH_STOP_MODE_LIVETIME), 0.0);
    QCOMPARE(ch->getParameter(VARN::MODEL_PARAM_CH_MCA_MODE)->getValue().codename,
             std::string(VARN::MODEL_VALUE_PHA));
    QCOMPARE(device->mcsMode, 0);
    QCOMPARE(axis.count(), 2);
    QCOMPARE(prompts_->scripted.asked().size(), 0);  // no device refused a step
  }

  // A device in hardware-dwell mode only is MCS after a refresh.
  void modeRecognised() {
    u->spinBox_SCA_LLD->setValue(12);
    u->spinBox_SCA_ULD->setValue(345);
    QCOMPARE(rawSet(mcs, VARN::PARAM_MCS_HW_DWELL_ENABLE, 1), 0);
    panel->updateGUI();
    QVERIFY(u->groupBox_MCS->isChecked());
    QVERIFY(!u->groupBox_presets->isEnabled());
    QCOMPARE(device->mcsMode, 1);
    QCOMPARE(dock->deviceRecord().mcsLowerLevel, 12);
    QCOMPARE(dock->deviceRecord().mcsUpperLevel, 345);
    QCOMPARE(dock->deviceRecord().mcaMode, 1);
    QCOMPARE(rawSet(mcs, VARN::PARAM_MCS_HW_DWELL_ENABLE, 0), 0);
    panel->updateGUI();
    QVERIFY(!u->groupBox_MCS->isChecked());
    QVERIFY(u->groupBox_presets->isEnabled());
    QCOMPARE(device->mcsMode, 0);
  }

  // With "apply to all channels" the other channel takes the six MCS
  // settings but keeps its own mode and record.
  void appliedToAllChannels() {
    VARN::Channel* other = ch->getBoard()->channels()[1].get();
    DeviceHandle* otherRecord = connectChannel(other->getHandle());
    QVERIFY(otherRecord);
    panel->updateGUI();
    QVERIFY(u->checkBox_ApplyAll->isEnabled());
    u->checkBox_ApplyAll->setChecked(true);
    u->groupBox_MCS->setChecked(true);
    emit u->groupBox_MCS->clicked(true);
    const VARN_MCA_HANDLE om = other->mcsSpectrum()->getHandle();
    QCOMPARE(raw(om, VARN::PARAM_MCS_SW_DWELL_ENABLE), 1.0);
    QCOMPARE(raw(om, VARN::PARAM_MCS_SW_SWEEP_ENABLE), 1.0);
    QCOMPARE(raw(om, VARN::PARAM_MCS_DWELL_TIME), 1e6);
    QCOMPARE(raw(om, VARN::PARAM_MCS_CHANNELS), 256.0);
    QCOMPARE(other->getParameter(VARN::MODEL_PARAM_CH_MCA_MODE)->getValue().codename,
             std::string(VARN::MODEL_VALUE_PHA));
    QCOMPARE(otherRecord->mcsMode, 0);
    QCOMPARE(device->mcsMode, 1);
  }

  // Three sweeps of 256 dwells of 10 ms: the end is told once, half a
  // second later without blocking, and the counts read are the device's.
  void sweepsCompleteOnce() {
    u->groupBox_MCS->setChecked(true);
    emit u->groupBox_MCS->clicked(true);
    u->doubleSpinBox_dwell_time->setValue(0.01);
    u->spinBox_NSweeps->setValue(3);
    QCOMPARE(raw(mcs, VARN::PARAM_MCS_PRESET_PASSES), 3.0);
    QCOMPARE(raw(mcs, VARN::PARAM_MCS_DWELL_TIME), 1e4);
    auto& p = prompts_->scripted;
    p.clearAsked();
    panel->outputPage()->lists()->listsRunControl(ch, true);
    QCOMPARE(ch->getParameter(VARN::MODEL_PARAM_CH_ACQUISITION_STARTED)->currentValue().codename,
             std::string(VARN::MODEL_VALUE_TRUE));
    std::vector<uint32_t> counts(SARVOK_SPECTRUM_MAXBINS, 0);
    int bins = 0;
    float real = 0, live = 0;
    int reads = 0;
    while (raw(ch->getHandle(), VARN::PARAM_CH_ACQ_RUN) != 0 && reads < 40) {
      VARN_SIM_AdvanceTime(0.5);
      QCOMPARE(ReadSpectrum(device, counts.data(), &bins, &real, &live), 0);
      ++reads;
    }
    // 3 x 2.56 s of sweeps end between the 16th and the 17th read.
    QVERIFY(reads >= 16 && reads <= 17);
    QCOMPARE(p.asked().size(), 1);
    QCOMPARE(p.asked()[0].title, QStringLiteral("Acquisition status"));
    QCOMPARE(p.asked()[0].text, QStringLiteral("Preset stop condition met: all sweeps complete."));
    QCOMPARE(clock.delayed, 500);
    QCOMPARE(clock.slept, 0);  // the window was never held
    // Later reads and status polls tell nothing more.
    for (int i = 0; i < 3; ++i) {
      VARN_SIM_AdvanceTime(1);
      int status = 0;
      ReadSpectrum(device, counts.data(), &bins, &real, &live);
      GetAcquisitionStatus(device, &status);
    }
    QCOMPARE(p.asked().size(), 1);

    QCOMPARE(bins, 256);
    std::vector<uint32_t> onDevice(size_t(ENERGYSPECTRUM_MAXLEN), 0);
    QCOMPARE(VARN_MCA_GetData(mcs, VARN_MCA_DATA_MCS, 1, onDevice.data()), 0);
    QVERIFY(std::equal(counts.begin(), counts.begin() + 256, onDevice.begin()));
    QVERIFY(std::accumulate(counts.begin(), counts.begin() + 256, 0.0) > 0);
  }

  void pictureInMcs() {
    u->groupBox_MCS->setChecked(true);
    emit u->groupBox_MCS->clicked(true);
    picture(u->tab_MCS, QStringLiteral("mcs_on"));
    picture(u->tab_RunControl, QStringLiteral("mcs_presets_locked"));
  }

 private:
  // The page as a user sees it, at 1600x900, into the build folder.
  void picture(QWidget* page, const QString& name) {
    QVERIFY(QDir().mkpath(screensFolder()));
    DockWindow window(dock, true);
    QVERIFY(window.show());
    QVERIFY(window.shoot(page, name));
  }

  QTemporaryDir home;
  std::unique_ptr<ScopedPrompts> prompts_;
  CountingClock clock;
  DeviceHandle* device = nullptr;
  void* doc = nullptr;
  DeviceControlDockWidget* dock = nullptr;
  VARN::DeviceControlDockWidget* panel = nullptr;
  std::unique_ptr<docktest::DockForm> u;
  VARN::Channel* ch = nullptr;
  VARN_MCA_HANDLE mcs = 0;
};

QTEST_MAIN(McsTest)
#include "test_mcs.moc"
