// Multichannel scaling on the panel's "MCS" page: switching a channel
// between pulse-height analysis and MCS, recognising the device's mode
// after a refresh, the software sweep and the end of a run of sweeps.
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QTimer>

#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "FlagGuard.h"
#include "HarlinAdminRecords.h"
#include "Model.h"
#include "ModelParameter.h"
#include "PanelValues.h"
#include "Prompts.h"
#include "Sarvok.h"
#include "Spectra.h"
#include "PanelForms.h"

namespace VARN {

using panel::numberOf;
using panel::param;
using panel::setIf;

// Switches the active channel between pulse-height analysis and multichannel scaling and keeps
// parameters, widgets and device record in step. EnableMCSMode carries out a switch by writing the
// parameters, while UpdateMCSMODE goes the other way and derives the mode from the dwell flags.
// The flag mcsSwitching_ keeps the two apart: it is up during a switch, and both return at once
// when they find it set. HandleMcsPresets reads the sweep position and uses the clock's delayed
// call, which treats a negative delay as zero, to announce the end of the sweeps.
void PanelClock::later(int ms, QObject* context, std::function<void()> call) {
  QTimer::singleShot(ms > 0 ? ms : 0, context, std::move(call));
}

// Works in two stages with a try block each: first the parameters with their widgets, then the
// copies to other channels and the Tovrin map. A failure in the first is logged and shown in a
// box, one in the second is only logged, and the steps after them run in either case.
void DeviceControlDockWidget::EnableMCSMode(bool enable) {
  logger().debug("Enable MCSMODE.");
  // A call that arrives during a switch, for instance through a signal of a widget set below, ends
  // here before it writes anything.
  if (!channel_ || mcsSwitching_) return;
  if (!requireControlRight(mcsUi_->groupBox_MCS)) {
    const QSignalBlocker block(mcsUi_->groupBox_MCS);
    // Without the control right the box returns to its former state. Its signals are blocked
    // because a toggle from this line would read as a request for the opposite switch.
    mcsUi_->groupBox_MCS->setChecked(!enable);
    return;
  }
  FlagGuard gui(updatingGUI), switching(mcsSwitching_);
  DeviceHandle* record = Model::instance().getDeviceRecord(channel_);
  MCS_Spectrum* m = mcs_;
  try {
    if (enable) {
      DisableAllPresets();
      setIf(m, PARAM_MCS_SW_DWELL_ENABLE, "TRUE");
      mcsUi_->groupBox_SW_dwell->setChecked(true);
      setIf(m, PARAM_MCS_SW_SWEEP_ENABLE, "TRUE");
      mcsUi_->groupBox_SW_sweep->setChecked(true);
      // Each switch to MCS starts from a dwell time of 1.0 and 256 channels, whatever was set
      // before.
      setIf(m, PARAM_MCS_DWELL_TIME, 1.0);
      mcsUi_->doubleSpinBox_dwell_time->setValue(1.0);
      setIf(m, PARAM_MCS_CHANNELS, 256.0);
      mcsUi_->spinBox_mcs_channels->setValue(256);
      runUi_->groupBox_presets->setEnabled(false);
      // Both branches write the mode parameter last, so an exception in an earlier write leaves it
      // at its former value.
      setIf(channel_, MODEL_PARAM_CH_MCA_MODE, MODEL_VALUE_MCS);
    } else {
      setIf(m, PARAM_MCS_SW_DWELL_ENABLE, "FALSE");
      mcsUi_->groupBox_SW_dwell->setChecked(false);
      setIf(m, PARAM_MCS_SW_SWEEP_ENABLE, "FALSE");
      mcsUi_->groupBox_SW_sweep->setChecked(false);
      setIf(m, PARAM_MCS_DWELL_TIME, 0.0);
      mcsUi_->doubleSpinBox_dwell_time->setValue(0.0);
      setIf(m, PARAM_MCS_CHANNELS, 0.0);
      mcsUi_->spinBox_mcs_channels->setValue(0);
      setIf(m, PARAM_MCS_HW_SWEEP_ENABLE, "FALSE");
      mcsUi_->groupBox_HW_sweep->setChecked(false);
      // The hardware dwell flag has to be cleared along with the software one: UpdateMCSMODE takes
      // either as a sign of MCS and would otherwise set the mode back at its next run.
      setIf(m, PARAM_MCS_HW_DWELL_ENABLE, "FALSE");
      mcsUi_->groupBox_HW_dwell->setChecked(false);
      runUi_->groupBox_presets->setEnabled(true);
      setIf(channel_, MODEL_PARAM_CH_MCA_MODE, MODEL_VALUE_PHA);
    }
  } catch (const VARNMCAException& e) {
    logger().error("EnableMCSMode: An error occurred %s MCS mode:  %s [ERR %d]",
                   enable ? "enabling" : "disabling", e.message().c_str(), e.code());
    prompts().critical(parentWidget(), QStringLiteral("MCS"),
                       enable ? QStringLiteral("An error occurred enabling MCS mode (see log for "
                                               "details.)")
                              : QStringLiteral("An error occurred disabling MCS mode (see log for "
                                               "details.)"));
  }
  try {
    if (ui_->checkBox_ApplyAll->isChecked())
      for (const char* c :
           {PARAM_MCS_SW_DWELL_ENABLE, PARAM_MCS_SW_SWEEP_ENABLE, PARAM_MCS_DWELL_TIME,
            PARAM_MCS_CHANNELS, PARAM_MCS_HW_SWEEP_ENABLE, PARAM_MCS_HW_DWELL_ENABLE})
        ApplyParamToAllChannels(param(m, c));
    UpdateTovrinParamsMap(param(m, PARAM_MCS_DWELL_TIME));
    UpdateTovrinParamsMap(param(m, PARAM_MCS_CHANNELS));
    UpdateTovrinParamsMap(param(channel_, MODEL_PARAM_CH_MCA_MODE));
  } catch (const VARNMCAException& e) {
    logger().error("EnableMCSMode: %s [ERR %d]", e.message().c_str(), e.code());
  }
  // The record holds 1 for MCS and 0 for PHA, the same coding UpdateMCSMODE uses, and is set
  // before pushRecord runs.
  if (record) record->mcsMode = enable ? 1 : 0;
  pushRecord("EnableMCSMode");
  emit UpdateXAxis();
  logger().debug("Enable MCSMODE ok.");
}

void DeviceControlDockWidget::UpdateMCSMODE() {
  logger().debug("UpdateMCSMODE.");
  if (mcsSwitching_ || !channel_ || !mcs_) return;
  DeviceHandle* record = Model::instance().getDeviceRecord(channel_);
  FlagGuard gui(updatingGUI);
  try {
    // Only two cleared dwell flags count as PHA. With software dwell 0 and hardware dwell 1 the
    // channel is taken to be in MCS; the sweep flags play no part.
    const bool pha = numberOf(mcs_, PARAM_MCS_SW_DWELL_ENABLE) == 0 &&
                     numberOf(mcs_, PARAM_MCS_HW_DWELL_ENABLE) == 0;
    if (pha) {
      logger().debug("PHA mode detected.");
      setIf(channel_, MODEL_PARAM_CH_MCA_MODE, MODEL_VALUE_PHA);
      // The external start modes keep the presets locked; PHA mode only
      // lifts the lock MCS put on them.
      const ModelParameter* start = param(channel_, PARAM_CH_STARTMODE);
      // A missing start mode parameter gives an empty name, which matches neither external mode,
      // so the presets are unlocked.
      const std::string h = start ? start->currentValue().codename : std::string();
      runUi_->groupBox_presets->setEnabled(h != "START_MODE_GPIO_ON_LEVEL" &&
                                           h != "START_MODE_GPIO_ON_TRG");
      if (record) record->mcsMode = 0;
      UpdateTovrinParamsMap(param(channel_, MODEL_PARAM_CH_MCA_MODE));
      mcsUi_->groupBox_MCS->setChecked(false);
    } else {
      logger().debug("MCS mode detected.");
      setIf(channel_, MODEL_PARAM_CH_MCA_MODE, MODEL_VALUE_MCS);
      UpdateTovrinParamsMap(param(mcs_, PARAM_MCS_DWELL_TIME));
      if (record_) {
        // The levels are taken from the SCA spin boxes as they stand on the panel, so these must
        // be filled before this method runs.
        record_->mcsLowerLevel = filterUi_->spinBox_SCA_LLD->value();
        record_->mcsUpperLevel = filterUi_->spinBox_SCA_ULD->value();
      }
      runUi_->groupBox_presets->setEnabled(false);
      if (record) record->mcsMode = 1;
      UpdateTovrinParamsMap(param(channel_, MODEL_PARAM_CH_MCA_MODE));
      mcsUi_->groupBox_MCS->setChecked(true);
    }
  } catch (const VARNMCAException& e) {
    logger().error("UpdateMCSMODE: %s [ERR %d]", e.message().c_str(), e.code());
  }
  logger().debug("UpdateMCSMODE ok");
}

void DeviceControlDockWidget::SweepSW() {
  if (!mcs_ || !requireControlRight(mcsUi_->groupBox_SW_sweep)) return;
  try {
    mcs_->sweepSW();
  } catch (const VARNMCAException& e) {
    logger().error("SweepSW: %s [ERR %d]", e.message().c_str(), e.code());
    prompts().critical(parentWidget(), QStringLiteral("MCS"),
                       QStringLiteral("An error occurred starting the sweep: %1 [ERR %2]")
                           .arg(QString::fromStdString(e.message()))
                           .arg(e.code()));
  }
}

// The result says whether the channel is in MCS, not whether the sweeps have ended: it is true in
// mid-sweep and also after a logged exception. False means no channel, no MCS spectrum, no mode
// parameter, or PHA.
bool DeviceControlDockWidget::HandleMcsPresets() {
  if (!channel_ || !mcs_) return false;
  try {
    ModelParameter* mode = param(channel_, MODEL_PARAM_CH_MCA_MODE);
    if (!mode || mode->getValue().codename == MODEL_VALUE_PHA) return false;
    // Channels count from zero, so with 256 channels the last one is 255 and the test holds from
    // there on. A preset of zero passes, or an unchecked software sweep box, gives no message.
    if (numberOf(mcs_, PARAM_MCS_PRESET_PASSES) != 0 && mcsUi_->groupBox_SW_sweep->isChecked() &&
        numberOf(mcs_, PARAM_MCS_CURRENT_CHANNEL) >= numberOf(mcs_, PARAM_MCS_CHANNELS) - 1) {
      // The box comes half a second after the stop, without holding the
      // window meanwhile.
      clock_->later(500, this, [this] {
        prompts().information(parentWidget(), tr("Acquisition status"),
                              QStringLiteral("Preset stop condition met: all sweeps complete."));
        logger().debug("HandleAcqPresets ok");
      });
    }
  } catch (const VARNMCAException& e) {
    logger().error("HandleAcqPresets: %s [ERR %d]", e.message().c_str(), e.code());
  }
  return true;
}

}  // namespace VARN
