// Acquisition presets: the stop conditions of the active channel (live
// time, real or slow measurement time, total counts, counts in the first
// ROI), their copy in the document's device record, and the question after
// a stop that met one of them.
#include <QCoreApplication>
#include <QDockWidget>
#include <cmath>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "FlagGuard.h"
#include "HarlinAdminRecords.h"
#include "Model.h"
#include "McsPage.h"
#include "ModelParameter.h"
#include "PanelValues.h"
#include "Prompts.h"
#include "Sarvok.h"
#include "Spectra.h"
#include "PanelForms.h"

namespace VARN {

using panel::setIf;

namespace {

// Whole values by truncation toward zero; 64-bit so that large count
// presets compare exactly.
int64_t whole(double x) {
  // NaN and both infinities give 0, which for a preset means that it is off.
  if (!std::isfinite(x)) return 0;
  // The bound 9.2e18 lies just under 2^63 (about 9.223e18). Casting a double outside the int64_t
  // range is undefined behaviour, so larger values are pinned to the ends first. An ordinary value
  // is cut: 59.9 becomes 59.
  if (x >= 9.2e18) return INT64_MAX;
  if (x <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(x);
}

// A missing node or parameter reads as 0, the same as a preset that is off, so callers need no
// null checks. An exception from the read passes through, which is why the callers reading presets
// sit in a try block.
int64_t valueOf(ParametrizedBase* node, const char* codename) {
  ModelParameter* p = node ? node->getParameter(codename) : nullptr;
  return p ? whole(p->getValue().number) : 0;
}

std::string currentCodename(const ParametrizedBase* node, const char* codename) {
  const ModelParameter* p = node ? node->getParameter(codename) : nullptr;
  return p ? p->currentValue().codename : std::string();
}

// The stop parameters of a channel's kind, in the order they are cleared.
std::vector<const char*> stopParameters(const Channel* c) {
  // A null channel counts as kind -1 and gets the empty list, like an unknown kind.
  // DisableAllPresets depends on this: its loops use channel_ without a null check and run only
  // when the list has entries.
  switch (c ? c->realTimeStopKind() : -1) {
    case 0:
      return {PARAM_CH_STOP_MODE_LIVETIME, PARAM_CH_STOP_MODE_REALTIME,
              PARAM_CH_STOP_MODE_COUNTS_IN_ROI, PARAM_CH_STOP_MODE_TOTAL_COUNTS};
    // This kind has two measurement times. readStopPresets reads back just the slow one, so the
    // fast one has to be zeroed along with it here.
    case 1:
      return {PARAM_CH_MEASUREMENT_TIME_SLOW, PARAM_CH_MEASUREMENT_TIME_FAST,
              PARAM_CH_STOP_MODE_LIVETIME, PARAM_CH_STOP_MODE_COUNTS_IN_ROI,
              PARAM_CH_STOP_MODE_TOTAL_COUNTS};
    default: return {};
  }
}

// A slot's body with the device's failures logged, not thrown at Qt.
template <class F>
void guarded(const char* where, F body) {
  // Only VARNMCAException is caught; another exception type would leave the slot. After a throw
  // the rest of the body is skipped, but widget and record changes already made stay.
  try {
    body();
  } catch (const VARNMCAException& e) {
    logger().error("%s: %s [ERR %d]", where, e.message().c_str(), e.code());
  }
}

// The slow measurement time takes the place of the real time preset on kind 1. A null channel gets
// the other name, which does no harm because valueOf returns 0 without a node.
const char* realTimeParameter(const Channel* c) {
  return c && c->realTimeStopKind() == 1 ? PARAM_CH_MEASUREMENT_TIME_SLOW
                                         : PARAM_CH_STOP_MODE_REALTIME;
}

}  // namespace

// ------------------------------------------------------------- group clicks

void DeviceControlDockWidget::StopLiveTimeClicked(bool checked) {
  if (!requireControlRight(runUi_->groupBox_SLiveTime)) return;
  guarded("StopLiveTimeClicked", [&] {
    if (checked) {
      runUi_->pushButton_disable_Preset->setEnabled(true);
      // A group that is switched on needs a nonzero value, since 0 means no preset. A value
      // already entered is kept, and only 0 is replaced by 60 s. No channel parameter is written
      // in this slot itself.
      if (runUi_->spinBox_liveT->value() == 0) runUi_->spinBox_liveT->setValue(60);
    } else {
      runUi_->spinBox_liveT->setValue(0);
      if (record_) record_->presetValue = 0;
    }
    pushRecord("StopLiveTimeClicked");
  });
}

void DeviceControlDockWidget::StopRealTimeClicked(bool checked) {
  if (!requireControlRight(runUi_->groupBox_SRealTime)) return;
  guarded("StopRealTimeClicked", [&] {
    if (checked) {
      runUi_->pushButton_disable_Preset->setEnabled(true);
      if (runUi_->spinBox_realT->value() == 0) {
        // The spin box's signals are not blocked here, so whatever is connected to it runs before
        // the record gets the same 60.
        runUi_->spinBox_realT->setValue(60);
        if (record_) record_->presetValue = 60;
      }
    } else {
      runUi_->spinBox_realT->setValue(0);
      if (record_) record_->presetValue = 0;
    }
    pushRecord("StopRealTimeClicked");
  });
}

void DeviceControlDockWidget::StopTotCountsClicked(bool checked) {
  if (!requireControlRight(runUi_->groupBox_STotCounts)) return;
  guarded("StopTotCountsClicked", [&] {
    if (checked) {
      runUi_->pushButton_disable_Preset->setEnabled(true);
      // The same rule as for the times: 0 would mean no preset, so an empty field starts at 10000
      // counts and an earlier entry is kept.
      if (runUi_->doubleSpinBox_TotC->value() == 0) runUi_->doubleSpinBox_TotC->setValue(10000);
    } else {
      runUi_->doubleSpinBox_TotC->setValue(0);
    }
  });
}

void DeviceControlDockWidget::StopROICountsClicked(bool checked) {
  if (!requireControlRight(runUi_->groupBox_SROICounts)) return;
  guarded("StopROICountsClicked", [&] {
    if (checked) {
      runUi_->pushButton_disable_Preset->setEnabled(true);
      if (runUi_->doubleSpinBox_ROIC->value() == 0) runUi_->doubleSpinBox_ROIC->setValue(10000);
    } else {
      runUi_->doubleSpinBox_ROIC->setValue(0);
      runUi_->spinBox_ROI_LLD->setValue(0);
      // Switching the group off widens the ROI limits to the whole spectrum. Bins count from 0, so
      // 4096 bins give an upper limit of 4095; with no spectrum or no bin count it is 0.
      const int64_t bins = valueOf(spectrum_, PARAM_ENERGY_SPECTRUM_NBINS);
      runUi_->spinBox_ROI_ULD->setValue(int(bins > 0 ? bins - 1 : 0));
    }
  });
}

// ------------------------------------------------------------- clearing

void DeviceControlDockWidget::DisableAllPresets() {
  // Works in three separately protected steps: zero the channel's parameters, uncheck the groups
  // and refresh the panel, then rebuild the record. A device failure in one step does not keep the
  // later ones from running, and none reaches the caller, so HandleAcqPresets can go straight on
  // to its restart.
  try {
    const std::vector<const char*> codes = stopParameters(channel_);
    for (const char* c : codes) setIf(channel_, c, 0.0);
    // The copying to other channels comes after the zeroing, so that the parameters handed on
    // already hold 0.
    if (ui_->checkBox_ApplyAll->isChecked())
      for (const char* c : codes)
        if (ModelParameter* p = channel_->getParameter(c)) ApplyParamToAllChannels(p);
  } catch (const VARNMCAException& e) {
    logger().error("DisableAllPresets: An error occurred disabling presets:  %s [ERR %d]",
                   e.message().c_str(), e.code());
    prompts().critical(parentWidget(), tr("Presets"),
                       tr("An error occurred disabling presets (see log for details.)"));
  }
  for (QGroupBox* g : {runUi_->groupBox_SRealTime, runUi_->groupBox_SLiveTime,
                       runUi_->groupBox_STotCounts, runUi_->groupBox_SROICounts}) {
    const QSignalBlocker block(g);
    g->setChecked(false);
  }
  try {
    updateGUI();
  } catch (const VARNMCAException& e) {
    logger().error("DisableAllPresets: %s [ERR %d]", e.message().c_str(), e.code());
  }
  // The groups were unchecked without their slots: the document's record
  // would still name the presets just cleared.
  UpdateAcqStopMode(false);
}

void DeviceControlDockWidget::DisableStopPresets() {
  if (!requireControlRight(runUi_->pushButton_disable_Preset)) return;
  const std::vector<const char*> codes = stopParameters(channel_);
  if (codes.empty()) return;
  bool any = false;
  try {
    // One nonzero preset is enough, and the short circuit saves the remaining reads. If a read
    // fails, the slot ends without asking or changing anything.
    for (const char* c : codes) any = any || valueOf(channel_, c) != 0;
  } catch (const VARNMCAException& e) {
    logger().error("DisableStopPresets: %s [ERR %d]", e.message().c_str(), e.code());
    return;
  }
  if (any) {
    if (prompts().message(parentWidget(), QMessageBox::Information, tr("Question"),
                          tr("Disable all preset stop conditions?\n"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
      DisableAllPresets();
  } else {
    prompts().information(parentWidget(), tr("stop mode"),
                          tr("All stop conditions are already disabled."));
  }
}

void DeviceControlDockWidget::cancel_wait() { waitCancelled_ = true; }

// ------------------------------------------------------------- the record

int DeviceControlDockWidget::readStopPresets(int64_t* live, int64_t* real, int64_t* roi,
                                             int64_t* total) {
  *live = valueOf(channel_, PARAM_CH_STOP_MODE_LIVETIME);
  *real = valueOf(channel_, realTimeParameter(channel_));
  *roi = valueOf(channel_, PARAM_CH_STOP_MODE_COUNTS_IN_ROI);
  *total = valueOf(channel_, PARAM_CH_STOP_MODE_TOTAL_COUNTS);
  // A failed read arrives as an exception, not as a return code. The values are stored one by one,
  // so a throw leaves the later ones as the caller set them; callers must therefore start them at
  // 0.
  return 0;
}

// Reads the presets from the channel and brings the record, and on request the widgets, into line
// with them. With updateGui false the widgets keep their state, yet the record is still rebuilt
// and pushed; DisableAllPresets uses it that way.
void DeviceControlDockWidget::UpdateAcqStopMode(bool updateGui) {
  logger().debug("UpdateAcqStopMode");
  if (!channel_) return;
  const int kind = channel_->realTimeStopKind();
  if (kind != 0 && kind != 1) {
    for (QGroupBox* g : {runUi_->groupBox_SRealTime, runUi_->groupBox_SLiveTime,
                         runUi_->groupBox_STotCounts, runUi_->groupBox_SROICounts})
      g->hide();
    return;
  }
  runUi_->groupBox_SRealTime->setTitle(kind == 1 ? tr("Measurement time slow")
                                                 : tr("Stop mode real time"));
  int64_t l = 0, r = 0, c = 0, t = 0;
  try {
    readStopPresets(&l, &r, &c, &t);
  } catch (const VARNMCAException& e) {
    logger().error("An error occurred updating stop mode: %s [ERR %d]", e.message().c_str(),
                   e.code());
    if (!silentAfterLoss(e))
      prompts().critical(parentWidget(), tr("Presets"),
                         tr("An error occurred updating stop mode: %1 [ERR %2].")
                             .arg(QString::fromStdString(e.message()))
                             .arg(e.code()));
  }
  if (updateGui) {
    FlagGuard gui(updatingGUI);
    // The value boxes are filled from the channel, so their signals are held back; otherwise
    // showing a value could send it out again as if the user had typed it.
    const QSignalBlocker b1(runUi_->spinBox_liveT), b2(runUi_->spinBox_realT),
        b3(runUi_->doubleSpinBox_ROIC), b4(runUi_->doubleSpinBox_TotC);
    runUi_->groupBox_SLiveTime->setChecked(l > 0);
    runUi_->groupBox_SRealTime->setChecked(r > 0);
    runUi_->groupBox_SROICounts->setChecked(c > 0);
    runUi_->groupBox_STotCounts->setChecked(t > 0);
    // The spin box takes an int. A preset of 3000000000 is passed as 2147483647 instead of
    // wrapping to a negative number, and the channel's own value is not touched.
    runUi_->spinBox_liveT->setValue(int(std::min<int64_t>(l, INT32_MAX)));
    runUi_->spinBox_realT->setValue(int(std::min<int64_t>(r, INT32_MAX)));
    runUi_->doubleSpinBox_ROIC->setValue(double(c));
    runUi_->doubleSpinBox_TotC->setValue(double(t));
    runUi_->pushButton_disable_Preset->setEnabled(l != 0 || r != 0 || c != 0 || t != 0);
  }
  if (record_) {
    stDevice& d = *record_;
    // The three fields are reset first because the code below sets them only for presets in use
    // and adds the counts flag with an OR.
    d.acquisitionMode = 0;
    d.presetValue = 0;
    d.presetCounts = 0;
    // The record has room for one time, so the shorter preset is stored: mode 3 stands for live
    // time and mode 2 for real time. Live 300 with real 600 gives mode 3 and 300; equal times give
    // mode 2.
    if (l != 0 || r != 0) {
      d.acquisitionMode = 2;
      if (l != 0 && r == 0) {
        d.acquisitionMode = 3;
        d.presetValue = float(l);
      } else if (r != 0 && l == 0) {
        d.presetValue = float(r);
      } else if (l < r) {
        d.acquisitionMode = 3;
        d.presetValue = float(l);
      } else {
        d.presetValue = float(r);
      }
    }
    if (c != 0 || t != 0) {
      d.acquisitionMode |= 4;
      // Again one field for two presets. The smaller is taken only if both are set, since a plain
      // minimum of 20000 and an unset 0 would give 0. With live time 300 and 5000 ROI counts the
      // mode becomes 3 | 4 = 7.
      const int64_t counts = c != 0 && t == 0 ? c : t != 0 && c == 0 ? t : std::min(c, t);
      d.presetCounts = int(std::min<int64_t>(counts, INT32_MAX));
    }
    d.phaLowerLevel = runUi_->spinBox_ROI_LLD->value();
    d.phaUpperLevel = runUi_->spinBox_ROI_ULD->value();
    pushRecord("UpdateAcqStopMode");
  }
  logger().debug("UpdateAcqStopMode ok");
}

// ------------------------------------------------------------- after a stop

void DeviceControlDockWidget::HandleAcqPresets() {
  logger().debug("HandleAcqPresets");
  if (jobsRunning_ || !channel_) return;
  try {
    // Outside pulse height mode the stop conditions belong to the MCS page, and none of the checks
    // below apply.
    if (currentCodename(channel_, MODEL_PARAM_CH_MCA_MODE) != MODEL_VALUE_PHA) {
      mcsPage_->HandleMcsPresets();
      return;
    }
    // Only kind 0 goes on to the question; a channel with slow and fast measurement times ends
    // here.
    if (channel_->realTimeStopKind() != 0) {
      logger().debug("HandleAcqPresets ok");
      return;
    }
    int64_t l = 0, r = 0, c = 0, t = 0;
    readStopPresets(&l, &r, &c, &t);
    if (l == 0 && r == 0 && c == 0 && t == 0) return;
    DeviceHandle* rec = Model::instance().getDeviceRecord(channel_);
    if (!rec) return;
    if (rec->presetsChanged != 0) {
      // The presets came from the document through the adapter: show them,
      // ask nothing.
      rec->presetsChanged = 0;
      FlagGuard gui(updatingGUI), params(updatingParameters);
      runUi_->groupBox_SLiveTime->setChecked(l != 0);
      runUi_->groupBox_SRealTime->setChecked(r != 0);
      runUi_->groupBox_SROICounts->setChecked(c != 0);
      runUi_->groupBox_STotCounts->setChecked(t != 0);
      // A preset that is off leaves its value box alone, so the number entered there earlier
      // stays; only its group is unchecked.
      if (l != 0) runUi_->spinBox_liveT->setValue(int(std::min<int64_t>(l, INT32_MAX)));
      if (r != 0) runUi_->spinBox_realT->setValue(int(std::min<int64_t>(r, INT32_MAX)));
      if (c != 0) runUi_->doubleSpinBox_ROIC->setValue(double(c));
      if (t != 0) runUi_->doubleSpinBox_TotC->setValue(double(t));
      if (roi_) {
        runUi_->spinBox_ROI_LLD->setValue(int(valueOf(roi_, PARAM_ROI_LOW)));
        runUi_->spinBox_ROI_ULD->setValue(int(valueOf(roi_, PARAM_ROI_HIGH)));
      }
      return;
    }
    QString text = tr("Preset stop condition met: ");
    bool met = false;
    const SpectrumInfo* info = spectrum_ ? &spectrum_->info() : nullptr;
    // The spectrum's times are divided by 10^9 and cut to whole seconds before they are compared.
    // A preset of 60 matches a live time of 60.4 s, while a run stopped by hand at 59.9 s gives 59
    // and does not match.
    if (l != 0 && info && l == int64_t(info->getLiveTime() / 1000000000ull)) {
      text += tr("live time of %1 s, ").arg(l);
      met = true;
    }
    if (r != 0 && info && r == int64_t(info->getRealTime() / 1000000000ull)) {
      text += tr("real time of %1 s, ").arg(r);
      met = true;
    }
    // Counts compare as 64-bit: a preset above 2^31 is still met exactly.
    if (t != 0 && info && uint64_t(t) == info->getTotalCounts()) {
      text += tr("%1 total counts, ").arg(t);
      met = true;
    }
    // ROI counts come from the ROI itself and not from the spectrum's info, so this check works
    // without a spectrum but needs an ROI.
    if (c != 0 && roi_ && uint64_t(c) == roi_->getCounts()) {
      text += tr("%1 counts in ROI, ").arg(c);
      met = true;
    }
    // The acquisition ended for some other reason, such as a stop by hand, so there is nothing to
    // ask. More than one condition may have been met, and the text then names each of them.
    if (!met) return;
    text += tr(" ok to stop acquisition?\nPress No to ignore presets.");
    if (prompts().message(parentWidget(), QMessageBox::Information, tr("Acquisition status"), text,
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::No) {
      // No means carry on measuring. The presets are cleared before the start, since a condition
      // that has just been reached would otherwise still be set in the channel for the new run.
      DisableAllPresets();
      const int rc = StartAcquisition(rec);
      if (rc != 0) logger().warning("HandleAcqPresets: StartAcquisition error %d", rc);
    }
    logger().debug("HandleAcqPresets ok");
  } catch (const VARNMCAException& e) {
    logger().error("HandleAcqPresets: %s [ERR %d]", e.message().c_str(), e.code());
  }
}

}  // namespace VARN
