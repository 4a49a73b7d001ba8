/*
 * Carries the four stop conditions between the active channel's parameters, the group boxes and
 * the document's device record. Values come in through readStopPresets; UpdateAcqStopMode turns
 * them into widget states and record fields, and handleStop compares them with the spectrum's
 * figures after a stop. The click slots start from the widgets instead, and DisableAllPresets
 * zeroes the parameters first, then makes the groups and the record follow. The channel's
 * realTimeStopKind decides which parameters take part: kinds 0 and 1 have a list, any other has
 * none. Throughout, the value 0 means that a condition is not set.
 */
#include "PresetsBox.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <cmath>

#include "AcquisitionControl.h"
#include "ActiveNodes.h"
#include "BoardCommands.h"
#include "BoardSupervision.h"
#include "Channel.h"
#include "Codenames.h"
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
#include "ui_PresetsBox.h"

namespace VARN {

using panel::setIf;

namespace {

// Whole values by truncation toward zero; 64-bit so that large count
// presets compare exactly.
int64_t presetWhole(double x) {
  // NaN and infinity become 0, which reads as no preset. The two bounds lie just inside the 64-bit
  // range, because casting a double outside it is undefined in C++. So 59.9 gives 59, 0.4 gives 0
  // (not set), and 1e19 gives INT64_MAX.
  if (!std::isfinite(x)) return 0;
  if (x >= 9.2e18) return INT64_MAX;
  if (x <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(x);
}

// A null node or a parameter the node does not have gives 0, the same as a preset that is not set,
// so callers can pass a null channel, spectrum or ROI unchecked.
int64_t presetValue(ParametrizedBase* node, const char* codename) {
  ModelParameter* p = node ? node->getParameter(codename) : nullptr;
  return p ? presetWhole(p->getValue().number) : 0;
}

// The stop parameters of a channel's kind, in the order they are cleared.
std::vector<const char*> stopParameters(const Channel* c) {
  // A null channel is mapped to -1 and so gets the empty list, as an unknown kind does; loops over
  // the result then do nothing.
  switch (c ? c->realTimeStopKind() : -1) {
    case 0:
      return {PARAM_CH_STOP_MODE_LIVETIME, PARAM_CH_STOP_MODE_REALTIME,
              PARAM_CH_STOP_MODE_COUNTS_IN_ROI, PARAM_CH_STOP_MODE_TOTAL_COUNTS};
    case 1:
      // Kind 1 has two measurement times in place of the real time. Only the slow one is shown and
      // read as the real-time preset (see realTimeParameter), but both must be cleared.
      return {PARAM_CH_MEASUREMENT_TIME_SLOW, PARAM_CH_MEASUREMENT_TIME_FAST,
              PARAM_CH_STOP_MODE_LIVETIME, PARAM_CH_STOP_MODE_COUNTS_IN_ROI,
              PARAM_CH_STOP_MODE_TOTAL_COUNTS};
    default: return {};
  }
}

// A slot's body with the device's failures logged, not thrown at Qt.
template <class F>
void presetGuarded(const char* where, F body) {
  // The body ends at the call that threw: widget changes made before it stay, and the steps after
  // it, such as pushing the record, do not run. Exceptions of other types pass through.
  try {
    body();
  } catch (const VARNMCAException& e) {
    logger().error("%s: %s [ERR %d]", where, e.message().c_str(), e.code());
  }
}

const char* realTimeParameter(const Channel* c) {
  return c && c->realTimeStopKind() == 1 ? PARAM_CH_MEASUREMENT_TIME_SLOW
                                         : PARAM_CH_STOP_MODE_REALTIME;
}

}  // namespace

// The group box is the QObject parent, so Qt deletes this object along with it. The form's widgets
// are children of the box too; ui_ owns only the structure that points to them.
PresetsBox::PresetsBox(QGroupBox* box, DeviceControlDockWidget& panel)
    : QObject(box), box_(box), panel_(&panel), ui_(std::make_unique<::Ui::PresetsBox>()) {
  ui_->setupUi(box);
}

PresetsBox::~PresetsBox() = default;

Channel* PresetsBox::channel() const { return panel_->activeChannel(); }

void PresetsBox::setEnabled(bool enabled) { box_->setEnabled(enabled); }

// Qt reports a widget as disabled while an ancestor is, so this is also false when the whole box
// has been locked.
bool PresetsBox::realTimeEnabled() const { return ui_->groupBox_SRealTime->isEnabled(); }

QSpinBox* PresetsBox::realTimeBox() const { return ui_->spinBox_realT; }

void PresetsBox::setRealTimeTitle(const QString& title) {
  ui_->groupBox_SRealTime->setTitle(title);
}

void PresetsBox::followSpectrumChannels(int n) {
  panel::spanChannels([this](const std::function<void()>& f) { panel_->throughControls(f); },
                      {{ui_->spinBox_ROI_LLD, ui_->spinBox_ROI_ULD}}, n);
}

// A tick with a time of 0 fills in 60 seconds, since 0 would mean no preset; a time already there
// is kept. Unticking sets 0 in the box and in the record. The spin box's signals are not blocked
// here, unlike in UpdateAcqStopMode, so its listeners see the change.
void PresetsBox::StopLiveTimeClicked(bool checked) {
  if (!panel_->rights().requireControlRight(ui_->groupBox_SLiveTime)) return;
  presetGuarded("StopLiveTimeClicked", [&] {
    if (checked) {
      ui_->pushButton_disable_Preset->setEnabled(true);
      if (ui_->spinBox_liveT->value() == 0) ui_->spinBox_liveT->setValue(60);
    } else {
      ui_->spinBox_liveT->setValue(0);
      if (panel_->binding().record()) panel_->binding().record()->presetValue = 0;
    }
    panel_->binding().pushRecord("StopLiveTimeClicked");
  });
}

void PresetsBox::StopRealTimeClicked(bool checked) {
  if (!panel_->rights().requireControlRight(ui_->groupBox_SRealTime)) return;
  presetGuarded("StopRealTimeClicked", [&] {
    if (checked) {
      ui_->pushButton_disable_Preset->setEnabled(true);
      if (ui_->spinBox_realT->value() == 0) {
        ui_->spinBox_realT->setValue(60);
        if (panel_->binding().record()) panel_->binding().record()->presetValue = 60;
      }
    } else {
      ui_->spinBox_realT->setValue(0);
      if (panel_->binding().record()) panel_->binding().record()->presetValue = 0;
    }
    panel_->binding().pushRecord("StopRealTimeClicked");
  });
}

// Counts sit in a double spin box because they may exceed the int range of QSpinBox. The record is
// not touched here: its count field is filled by UpdateAcqStopMode from the channel's parameters.
void PresetsBox::StopTotCountsClicked(bool checked) {
  if (!panel_->rights().requireControlRight(ui_->groupBox_STotCounts)) return;
  presetGuarded("StopTotCountsClicked", [&] {
    if (checked) {
      ui_->pushButton_disable_Preset->setEnabled(true);
      if (ui_->doubleSpinBox_TotC->value() == 0) ui_->doubleSpinBox_TotC->setValue(10000);
    } else {
      ui_->doubleSpinBox_TotC->setValue(0);
    }
  });
}

void PresetsBox::StopROICountsClicked(bool checked) {
  if (!panel_->rights().requireControlRight(ui_->groupBox_SROICounts)) return;
  presetGuarded("StopROICountsClicked", [&] {
    if (checked) {
      ui_->pushButton_disable_Preset->setEnabled(true);
      if (ui_->doubleSpinBox_ROIC->value() == 0) ui_->doubleSpinBox_ROIC->setValue(10000);
    } else {
      ui_->doubleSpinBox_ROIC->setValue(0);
      ui_->spinBox_ROI_LLD->setValue(0);
      // Dropping the ROI condition also opens the limits to the whole spectrum: 4096 bins give 0
      // to 4095. Without a spectrum node the bin count reads as 0, and the upper limit stays at 0
      // instead of becoming -1.
      const int64_t bins = presetValue(panel_->nodes().spectrum, PARAM_ENERGY_SPECTRUM_NBINS);
      ui_->spinBox_ROI_ULD->setValue(int(bins > 0 ? bins - 1 : 0));
    }
  });
}

void PresetsBox::DisableAllPresets() {
  try {
    // Without an active channel this list is empty, so neither loop runs and the unchecked
    // channel()->getParameter below is not reached with a null channel.
    const std::vector<const char*> codes = stopParameters(channel());
    // The active channel is zeroed first, as its parameters are what ApplyParamToAllChannels is
    // given. An exception ends the clearing where it stands: conditions earlier in the list are
    // already 0, later ones keep their values.
    for (const char* c : codes) setIf(channel(), c, 0.0);
    if (panel_->appliesToAllChannels())
      for (const char* c : codes)
        if (ModelParameter* p = channel()->getParameter(c))
          ApplyParamToAllChannels(p, panel_->activeChannel(), panel_->parentWidget());
  } catch (const VARNMCAException& e) {
    logger().error("DisableAllPresets: An error occurred disabling presets:  %s [ERR %d]",
                   e.message().c_str(), e.code());
    prompts().critical(panel_->parentWidget(), tr("Presets"),
                       tr("An error occurred disabling presets (see log for details.)"));
  }
  // This part runs after a failure as well. Blocking each group's signals keeps the click slots
  // out, with their rights checks and record pushes for every single group.
  for (QGroupBox* g : {ui_->groupBox_SRealTime, ui_->groupBox_SLiveTime, ui_->groupBox_STotCounts,
                       ui_->groupBox_SROICounts}) {
    const QSignalBlocker block(g);
    g->setChecked(false);
  }
  // Caught separately, so that a failed refresh does not keep the record from being updated below.
  try {
    panel_->updateGUI();
  } catch (const VARNMCAException& e) {
    logger().error("DisableAllPresets: %s [ERR %d]", e.message().c_str(), e.code());
  }
  // The groups were unchecked without their slots: the document's record
  // would still name the presets just cleared.
  UpdateAcqStopMode(false);
}

void PresetsBox::DisableStopPresets() {
  if (!panel_->rights().requireControlRight(ui_->pushButton_disable_Preset)) return;
  const std::vector<const char*> codes = stopParameters(channel());
  if (codes.empty()) return;
  bool any = false;
  try {
    // The test stops reading parameters at the first one that is not 0. If a read fails, the state
    // is unknown, so neither the question nor the "already disabled" message is shown.
    for (const char* c : codes) any = any || presetValue(channel(), c) != 0;
  } catch (const VARNMCAException& e) {
    logger().error("DisableStopPresets: %s [ERR %d]", e.message().c_str(), e.code());
    return;
  }
  if (any) {
    if (prompts().message(panel_->parentWidget(), QMessageBox::Information, tr("Question"),
                          tr("Disable all preset stop conditions?\n"),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes)
      DisableAllPresets();
  } else {
    prompts().information(panel_->parentWidget(), tr("stop mode"),
                          tr("All stop conditions are already disabled."));
  }
}

// The result is 0 in every case; a failure shows as an exception. The outputs are filled in order,
// so after an exception the later ones keep what the caller put there, which is why callers start
// them at 0. All four pointers must be valid.
int PresetsBox::readStopPresets(int64_t* live, int64_t* real, int64_t* roi, int64_t* total) {
  *live = presetValue(channel(), PARAM_CH_STOP_MODE_LIVETIME);
  *real = presetValue(channel(), realTimeParameter(channel()));
  *roi = presetValue(channel(), PARAM_CH_STOP_MODE_COUNTS_IN_ROI);
  *total = presetValue(channel(), PARAM_CH_STOP_MODE_TOTAL_COUNTS);
  return 0;
}

void PresetsBox::UpdateAcqStopMode(bool updateGui) {
  logger().debug("UpdateAcqStopMode");
  if (!channel()) return;
  const int kind = channel()->realTimeStopKind();
  // A kind without stop parameters has nothing to show: the groups are hidden and the record is
  // left as it is.
  if (kind != 0 && kind != 1) {
    for (QGroupBox* g : {ui_->groupBox_SRealTime, ui_->groupBox_SLiveTime, ui_->groupBox_STotCounts,
                         ui_->groupBox_SROICounts})
      g->hide();
    return;
  }
  ui_->groupBox_SRealTime->setTitle(kind == 1 ? tr("Measurement time slow")
                                              : tr("Stop mode real time"));
  int64_t l = 0, r = 0, c = 0, t = 0;
  try {
    readStopPresets(&l, &r, &c, &t);
  } catch (const VARNMCAException& e) {
    logger().error("An error occurred updating stop mode: %s [ERR %d]", e.message().c_str(),
                   e.code());
    if (!panel_->supervision().silentAfterLoss(e))
      prompts().critical(panel_->parentWidget(), tr("Presets"),
                         tr("An error occurred updating stop mode: %1 [ERR %2].")
                             .arg(QString::fromStdString(e.message()))
                             .arg(e.code()));
  }
  if (updateGui) {
    // The flag and the blockers mark these changes as a display of the channel's values, so that
    // they are not taken for edits by the user.
    FlagGuard gui(panel_->updatingGUI);
    const QSignalBlocker b1(ui_->spinBox_liveT), b2(ui_->spinBox_realT),
        b3(ui_->doubleSpinBox_ROIC), b4(ui_->doubleSpinBox_TotC);
    ui_->groupBox_SLiveTime->setChecked(l > 0);
    ui_->groupBox_SRealTime->setChecked(r > 0);
    ui_->groupBox_SROICounts->setChecked(c > 0);
    ui_->groupBox_STotCounts->setChecked(t > 0);
    // Times are capped before the cast because the spin box holds an int: 3000000000 becomes
    // 2147483647 instead of wrapping to a negative number.
    ui_->spinBox_liveT->setValue(int(std::min<int64_t>(l, INT32_MAX)));
    ui_->spinBox_realT->setValue(int(std::min<int64_t>(r, INT32_MAX)));
    ui_->doubleSpinBox_ROIC->setValue(double(c));
    ui_->doubleSpinBox_TotC->setValue(double(t));
    ui_->pushButton_disable_Preset->setEnabled(l != 0 || r != 0 || c != 0 || t != 0);
  }
  if (panel_->binding().record()) {
    stDevice& d = *panel_->binding().record();
    d.acquisitionMode = 0;
    d.presetValue = 0;
    d.presetCounts = 0;
    // The record has one time field, so with both times set the shorter one goes in; a tie goes to
    // the real time. Mode 3 stands for live time, 2 for real time. Live 60 with real 100 gives
    // mode 3 and value 60; live 100 with real 60 gives mode 2 and value 60.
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
      // The count flag is added to the time mode, so it needs the mode settled first: live time
      // plus counts gives 3 | 4 = 7, counts alone give 4.
      d.acquisitionMode |= 4;
      // A count of 0 means not set and must not win the minimum: ROI 0 with total 10000 gives
      // 10000, while ROI 5000 with total 10000 gives 5000.
      const int64_t counts = c != 0 && t == 0 ? c : t != 0 && c == 0 ? t : std::min(c, t);
      d.presetCounts = int(std::min<int64_t>(counts, INT32_MAX));
    }
    // The limits come from the spin boxes, not from the channel. The push comes last, once every
    // field has its new value.
    d.phaLowerLevel = ui_->spinBox_ROI_LLD->value();
    d.phaUpperLevel = ui_->spinBox_ROI_ULD->value();
    panel_->binding().pushRecord("UpdateAcqStopMode");
  }
  logger().debug("UpdateAcqStopMode ok");
}

void PresetsBox::handleStop() {
  Channel* channel = this->channel();
  if (!channel) return;
  try {
    // The comparison below covers only the plain stop modes of kind 0; other kinds leave without a
    // question.
    if (channel->realTimeStopKind() != 0) {
      logger().debug("HandleAcqPresets ok");
      return;
    }
    int64_t l = 0, r = 0, c = 0, t = 0;
    readStopPresets(&l, &r, &c, &t);
    if (l == 0 && r == 0 && c == 0 && t == 0) return;
    DeviceHandle* rec = Model::instance().getDeviceRecord(channel);
    if (!rec) return;
    // The mark works once: it is taken back here, so the next stop with the same presets goes on
    // to the comparison below.
    if (rec->presetsChanged != 0) {
      // The presets came from the document through the adapter: show them,
      // ask nothing.
      rec->presetsChanged = 0;
      FlagGuard gui(panel_->updatingGUI), params(panel_->updatingParameters);
      ui_->groupBox_SLiveTime->setChecked(l != 0);
      ui_->groupBox_SRealTime->setChecked(r != 0);
      ui_->groupBox_SROICounts->setChecked(c != 0);
      ui_->groupBox_STotCounts->setChecked(t != 0);
      // Only conditions that are set overwrite their box; for the others the group is unticked and
      // the old number stays.
      if (l != 0) ui_->spinBox_liveT->setValue(int(std::min<int64_t>(l, INT32_MAX)));
      if (r != 0) ui_->spinBox_realT->setValue(int(std::min<int64_t>(r, INT32_MAX)));
      if (c != 0) ui_->doubleSpinBox_ROIC->setValue(double(c));
      if (t != 0) ui_->doubleSpinBox_TotC->setValue(double(t));
      if (panel_->nodes().roi) {
        ui_->spinBox_ROI_LLD->setValue(int(presetValue(panel_->nodes().roi, PARAM_ROI_LOW)));
        ui_->spinBox_ROI_ULD->setValue(int(presetValue(panel_->nodes().roi, PARAM_ROI_HIGH)));
      }
      return;
    }
    QString text = tr("Preset stop condition met: ");
    bool met = false;
    const SpectrumInfo* info =
        panel_->nodes().spectrum ? &panel_->nodes().spectrum->info() : nullptr;
    // The spectrum's time is in nanoseconds and is cut to whole seconds: 60.4 s matches a preset
    // of 60, 59.9 s gives 59 and does not. Equality is required, so a run stopped by hand at
    // another second raises no question.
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
    // This one needs the ROI node, not the spectrum's info, so it can be met even when the three
    // tests above were passed over.
    if (c != 0 && panel_->nodes().roi && uint64_t(c) == panel_->nodes().roi->getCounts()) {
      text += tr("%1 counts in ROI, ").arg(c);
      met = true;
    }
    if (!met) return;
    text += tr(" ok to stop acquisition?\nPress No to ignore presets.");
    // The question stands over the run's final figures, not a tick's.
    panel_->acquisition().showFinalFigures();
    if (prompts().message(panel_->parentWidget(), QMessageBox::Information,
                          tr("Acquisition status"), text, QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::No) == QMessageBox::No) {
      // No means carry on without presets. They must be cleared before the restart, or the new run
      // would begin with the same conditions still set. Yes changes nothing, as the run has
      // already stopped.
      DisableAllPresets();
      const int rc = StartAcquisition(rec);
      if (rc != 0) logger().warning("HandleAcqPresets: StartAcquisition error %d", rc);
    }
    logger().debug("HandleAcqPresets ok");
  } catch (const VARNMCAException& e) {
    logger().error("HandleAcqPresets: %s [ERR %d]", e.message().c_str(), e.code());
  }
}

// Only the enabled state changes; check marks and values stay for when the groups are opened
// again.
void PresetsBox::setGroupsEnabled(bool enabled) {
  ui_->groupBox_SRealTime->setEnabled(enabled);
  ui_->groupBox_SLiveTime->setEnabled(enabled);
  ui_->groupBox_SROICounts->setEnabled(enabled);
  ui_->groupBox_STotCounts->setEnabled(enabled);
  ui_->pushButton_disable_Preset->setEnabled(enabled);
}

void PresetsBox::refreshStopPresets() {
  struct Preset {
    void (PresetsBox::*slot)(bool);
    bool on;
    QGroupBox* box;
  };
  // All four values are read before the first slot runs, since the slots write to these same
  // boxes. A live time of 120 is passed on as a tick and stays 120; a 0 is passed as an untick, so
  // the default of 60 is not filled in.
  const Preset presets[] = {
      {&PresetsBox::StopLiveTimeClicked, ui_->spinBox_liveT->value() != 0, ui_->groupBox_SLiveTime},
      {&PresetsBox::StopRealTimeClicked, ui_->spinBox_realT->value() != 0, ui_->groupBox_SRealTime},
      {&PresetsBox::StopTotCountsClicked, ui_->doubleSpinBox_TotC->value() != 0,
       ui_->groupBox_STotCounts},
      {&PresetsBox::StopROICountsClicked, ui_->doubleSpinBox_ROIC->value() != 0,
       ui_->groupBox_SROICounts},
  };
  for (const Preset& p : presets) {
    (this->*p.slot)(p.on);
    // The check mark follows the value even where the slot returned early at its rights check.
    p.box->setChecked(p.on);
  }
}

}  // namespace VARN
