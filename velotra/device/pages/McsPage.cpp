/*
 * Moves the active channel between PHA and MCS mode and keeps the page, the parameters and the
 * device record in agreement. EnableMCSMode writes a chosen mode to the parameters, while
 * UpdateMCSMODE works the other way and derives the mode from the dwell enables. After a parameter
 * write, afterWrite leads to followDwells, which leaves MCS mode once both dwells are off. The
 * mcsSwitching_ flag is held through a switch so that neither of the two main methods runs inside
 * it. During a run, HandleMcsPresets tells the user when the last sweep is complete.
 */
#include "McsPage.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QSpinBox>

#include "AcquisitionControl.h"
#include "ActiveNodes.h"
#include "BoardCommands.h"
#include "BoardSupervision.h"
#include "Channel.h"
#include "Codenames.h"
#include "CustomDialog.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "DocumentBinding.h"
#include "FlagGuard.h"
#include "HarlinAdminRecords.h"
#include "Model.h"
#include "ModelParameter.h"
#include "PanelRights.h"
#include "PanelValues.h"
#include "Prompts.h"
#include "Sarvok.h"
#include "Spectra.h"
#include "ui_McsPage.h"

namespace VARN {

using panel::numberOf;
using panel::param;
using panel::setIf;

McsPage::McsPage(DeviceControlDockWidget& panel)
    : panel_(panel), ui_(std::make_unique<::Ui::McsPage>()) {
  ui_->setupUi(this);
}

// Defined here because unique_ptr needs the complete Ui::McsPage type to delete it, and
// ui_McsPage.h supplies that type.
McsPage::~McsPage() = default;

// Switching on chooses software dwell and sweep with a dwell time of 1.0 and 256 channels;
// switching off clears these and the hardware enables. Each parameter is written before its
// widget, so a write that throws leaves that widget as it was.
void McsPage::EnableMCSMode(bool enable) {
  logger().debug("Enable MCSMODE.");
  Channel* channel = panel_.activeChannel();
  if (!channel || mcsSwitching_) return;
  if (!panel_.rights().requireControlRight(ui_->groupBox_MCS)) {
    // Without control rights the box goes back to its state before the click. Its signals are
    // blocked, or the change would call for the opposite switch.
    const QSignalBlocker block(ui_->groupBox_MCS);
    ui_->groupBox_MCS->setChecked(!enable);
    return;
  }
  FlagGuard gui(panel_.updatingGUI), switching(mcsSwitching_);
  DeviceHandle* record = Model::instance().getDeviceRecord(channel);
  MCS_Spectrum* m = panel_.nodes().mcs;
  try {
    if (enable) {
      emit presetsCleared();
      setIf(m, PARAM_MCS_SW_DWELL_ENABLE, "TRUE");
      ui_->groupBox_SW_dwell->setChecked(true);
      setIf(m, PARAM_MCS_SW_SWEEP_ENABLE, "TRUE");
      ui_->groupBox_SW_sweep->setChecked(true);
      setIf(m, PARAM_MCS_DWELL_TIME, 1.0);
      ui_->doubleSpinBox_dwell_time->setValue(1.0);
      setIf(m, PARAM_MCS_CHANNELS, 256.0);
      ui_->spinBox_mcs_channels->setValue(256);
      emit presetsEnabled(false);
      // The mode parameter is written last: if one of the writes above throws, it is not reached
      // and keeps its old value.
      setIf(channel, MODEL_PARAM_CH_MCA_MODE, MODEL_VALUE_MCS);
    } else {
      setIf(m, PARAM_MCS_SW_DWELL_ENABLE, "FALSE");
      ui_->groupBox_SW_dwell->setChecked(false);
      setIf(m, PARAM_MCS_SW_SWEEP_ENABLE, "FALSE");
      ui_->groupBox_SW_sweep->setChecked(false);
      setIf(m, PARAM_MCS_DWELL_TIME, 0.0);
      ui_->doubleSpinBox_dwell_time->setValue(0.0);
      setIf(m, PARAM_MCS_CHANNELS, 0.0);
      ui_->spinBox_mcs_channels->setValue(0);
      // Switching on does not set the hardware enables, but they may have been set since. A
      // hardware dwell left on would make UpdateMCSMODE detect MCS mode again.
      setIf(m, PARAM_MCS_HW_SWEEP_ENABLE, "FALSE");
      ui_->groupBox_HW_sweep->setChecked(false);
      setIf(m, PARAM_MCS_HW_DWELL_ENABLE, "FALSE");
      ui_->groupBox_HW_dwell->setChecked(false);
      emit presetsEnabled(true);
      setIf(channel, MODEL_PARAM_CH_MCA_MODE, MODEL_VALUE_PHA);
    }
  } catch (const VARNMCAException& e) {
    logger().error("EnableMCSMode: An error occurred %s MCS mode:  %s [ERR %d]",
                   enable ? "enabling" : "disabling", e.message().c_str(), e.code());
    prompts().critical(panel_.parentWidget(), QStringLiteral("MCS"),
                       enable ? QStringLiteral("An error occurred enabling MCS mode (see log for "
                                               "details.)")
                              : QStringLiteral("An error occurred disabling MCS mode (see log for "
                                               "details.)"));
  }
  // A separate try block, so that the copy to the other channels and the update of the binding are
  // still attempted after an error above.
  try {
    if (panel_.appliesToAllChannels())
      for (const char* c :
           {PARAM_MCS_SW_DWELL_ENABLE, PARAM_MCS_SW_SWEEP_ENABLE, PARAM_MCS_DWELL_TIME,
            PARAM_MCS_CHANNELS, PARAM_MCS_HW_SWEEP_ENABLE, PARAM_MCS_HW_DWELL_ENABLE})
        ApplyParamToAllChannels(param(m, c), panel_.activeChannel(), panel_.parentWidget());
    panel_.binding().UpdateTovrinParamsMap(param(m, PARAM_MCS_DWELL_TIME));
    panel_.binding().UpdateTovrinParamsMap(param(m, PARAM_MCS_CHANNELS));
    panel_.binding().UpdateTovrinParamsMap(param(channel, MODEL_PARAM_CH_MCA_MODE));
  } catch (const VARNMCAException& e) {
    logger().error("EnableMCSMode: %s [ERR %d]", e.message().c_str(), e.code());
  }
  if (record) record->mcsMode = enable ? 1 : 0;
  panel_.binding().pushRecord("EnableMCSMode");
  // Emitted after the record has its new mode, so whoever redraws the axis finds the mode already
  // changed.
  emit xAxisChanged();
  logger().debug("Enable MCSMODE ok.");
}

void McsPage::UpdateMCSMODE() {
  logger().debug("UpdateMCSMODE.");
  Channel* channel = panel_.activeChannel();
  MCS_Spectrum* mcs = panel_.nodes().mcs;
  // In the middle of a switch the dwell enables are only partly written, and a mode derived from
  // them could be the wrong one.
  if (mcsSwitching_ || !channel || !mcs) return;
  DeviceHandle* record = Model::instance().getDeviceRecord(channel);
  FlagGuard gui(panel_.updatingGUI);
  try {
    // The dwell enables decide, not the stored mode: one of them being on, software or hardware,
    // is enough for MCS. The mode parameter is then rewritten to match.
    const bool pha = numberOf(mcs, PARAM_MCS_SW_DWELL_ENABLE) == 0 &&
                     numberOf(mcs, PARAM_MCS_HW_DWELL_ENABLE) == 0;
    if (pha) {
      logger().debug("PHA mode detected.");
      setIf(channel, MODEL_PARAM_CH_MCA_MODE, MODEL_VALUE_PHA);
      // The external start modes keep the presets locked; PHA mode only
      // lifts the lock MCS put on them.
      const ModelParameter* start = param(channel, PARAM_CH_STARTMODE);
      // Without a start mode parameter the text is empty, matches neither external mode, and the
      // presets are unlocked.
      const std::string h = start ? start->currentValue().codename : std::string();
      emit presetsEnabled(h != "START_MODE_GPIO_ON_LEVEL" && h != "START_MODE_GPIO_ON_TRG");
      if (record) record->mcsMode = 0;
      panel_.binding().UpdateTovrinParamsMap(param(channel, MODEL_PARAM_CH_MCA_MODE));
      ui_->groupBox_MCS->setChecked(false);
    } else {
      logger().debug("MCS mode detected.");
      setIf(channel, MODEL_PARAM_CH_MCA_MODE, MODEL_VALUE_MCS);
      panel_.binding().UpdateTovrinParamsMap(param(mcs, PARAM_MCS_DWELL_TIME));
      // scaWindow is optional, so it is tested first; it receives pointers to the two MCS levels
      // in the record.
      if (stDevice* device = panel_.binding().record())
        if (scaWindow) scaWindow(&device->mcsLowerLevel, &device->mcsUpperLevel);
      emit presetsEnabled(false);
      if (record) record->mcsMode = 1;
      panel_.binding().UpdateTovrinParamsMap(param(channel, MODEL_PARAM_CH_MCA_MODE));
      ui_->groupBox_MCS->setChecked(true);
    }
  } catch (const VARNMCAException& e) {
    logger().error("UpdateMCSMODE: %s [ERR %d]", e.message().c_str(), e.code());
  }
  logger().debug("UpdateMCSMODE ok");
}

void McsPage::SweepSW() {
  MCS_Spectrum* mcs = panel_.nodes().mcs;
  if (!mcs || !panel_.rights().requireControlRight(ui_->groupBox_SW_sweep)) return;
  try {
    mcs->sweepSW();
  } catch (const VARNMCAException& e) {
    logger().error("SweepSW: %s [ERR %d]", e.message().c_str(), e.code());
    prompts().critical(panel_.parentWidget(), QStringLiteral("MCS"),
                       QStringLiteral("An error occurred starting the sweep: %1 [ERR %2]")
                           .arg(QString::fromStdString(e.message()))
                           .arg(e.code()));
  }
}

// True means that the channel is not in PHA mode, not that the preset has been met; an error while
// reading also ends in true. False means there is nothing for the MCS check to do.
bool McsPage::HandleMcsPresets() {
  Channel* channel = panel_.activeChannel();
  MCS_Spectrum* mcs = panel_.nodes().mcs;
  if (!channel || !mcs) return false;
  try {
    ModelParameter* mode = param(channel, MODEL_PARAM_CH_MCA_MODE);
    if (!mode || mode->getValue().codename == MODEL_VALUE_PHA) return false;
    // Channels count from 0, so with 256 channels the sweep has reached its end at 255. A preset
    // of 0 passes sets no limit, and the check applies to software sweeps only.
    if (numberOf(mcs, PARAM_MCS_PRESET_PASSES) != 0 && ui_->groupBox_SW_sweep->isChecked() &&
        numberOf(mcs, PARAM_MCS_CURRENT_CHANNEL) >= numberOf(mcs, PARAM_MCS_CHANNELS) - 1) {
      // The box comes half a second after the stop, without holding the
      // window meanwhile.
      panel_.clock()->later(500, this, [this] {
        panel_.acquisition().showFinalFigures();
        prompts().information(panel_.parentWidget(), tr("Acquisition status"),
                              QStringLiteral("Preset stop condition met: all sweeps complete."));
        logger().debug("HandleAcqPresets ok");
      });
    }
  } catch (const VARNMCAException& e) {
    logger().error("HandleAcqPresets: %s [ERR %d]", e.message().c_str(), e.code());
  }
  return true;
}

void McsPage::setAcquisitionIdle(bool idle) {
  MCS_Spectrum* mcs = panel_.nodes().mcs;
  // The current-channel parameter serves as the sign that the MCS node is usable: without it the
  // box stays disabled even when no run is active.
  ui_->groupBox_MCS->setEnabled(idle && mcs && mcs->getParameter(PARAM_MCS_CURRENT_CHANNEL));
}

void McsPage::followDwells() {
  MCS_Spectrum* mcs = panel_.nodes().mcs;
  if (mcs && numberOf(mcs, PARAM_MCS_HW_DWELL_ENABLE) == 0 &&
      numberOf(mcs, PARAM_MCS_SW_DWELL_ENABLE) == 0) {
    {
      // The box is unchecked silently because EnableMCSMode is called directly below; a signal
      // could start the same switch twice. If rights are refused there, that method checks the box
      // again.
      const QSignalBlocker block(ui_->groupBox_MCS);
      ui_->groupBox_MCS->setChecked(false);
    }
    EnableMCSMode(false);
  }
}

void McsPage::afterWrite(ModelParameter* p) {
  MCS_Spectrum* mcs = panel_.nodes().mcs;
  if (panel::isParam(p, mcs, PARAM_MCS_MODE)) {
    // MCS on the SCA depends on the SCA being enabled, so the user gets a notice when it is off;
    // the written value stays.
    if (p->getValue().codename == "MCS_ON_SCA" &&
        int(numberOf(panel_.activeChannel(), PARAM_CH_SCA_ENABLE)) == 0)
      panel_.supervision().showNotice(custom_dialog::McsOnInactiveSca);
  } else if (panel::isParam(p, mcs, PARAM_MCS_SW_DWELL_ENABLE) ||
             panel::isParam(p, mcs, PARAM_MCS_HW_DWELL_ENABLE)) {
    // Called after either dwell changes, on or off. As long as one of them is still on,
    // followDwells does nothing.
    followDwells();
  } else if (panel::isParam(p, mcs, PARAM_MCS_CHANNELS)) {
    emit xAxisChanged();
  }
}

// The stop of a run in MCS mode is this page's to check.
void McsPage::checkStopPresets() {
  Channel* channel = panel_.activeChannel();
  // The result is not needed here, since this call is only for the message about completed sweeps.
  if (channel && panel::currentCodenameOf(channel, MODEL_PARAM_CH_MCA_MODE) != MODEL_VALUE_PHA)
    HandleMcsPresets();
}

}  // namespace VARN
