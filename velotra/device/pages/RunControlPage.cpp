/*
 * Sets how the active channel's runs start, and passes run, channel and settings events on to the
 * presets box and the job runs. SModeChanged takes a choice in the combo box to the device;
 * HandleCustomStartMode goes the other way, from the device's mode to the model parameter, the
 * combo box and the channel's record. Two parameters are involved: PARAM_CH_STARTMODE holds the
 * device's word, MODEL_PARAM_CH_STARTMODE the finer choice, as two entries share START_MODE_SW.
 * While the device's state is being shown, updatingGUI is set, and SModeChanged ignores the
 * resulting index changes.
 */
#include "RunControlPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

#include "AcquisitionControl.h"
#include "Board.h"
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
#include "JobRuns.h"
#include "Model.h"
#include "ModelParameter.h"
#include "PageUnits.h"
#include "PanelRights.h"
#include "PanelValues.h"
#include "PresetsBox.h"
#include "Prompts.h"
#include "SettingsFileParse.h"
#include "Spectra.h"
#include "ui_RunControlPage.h"

namespace VARN {

using panel::currentCodenameOf;
using panel::holdsTrue;
using panel::isExtStartMode;

namespace {

// Matches a part of the model name, so longer variants count too; a null board does not. Such a
// board keeps its presets in the external trigger mode, and its record gets skipStartStop 0 in the
// external modes.
bool isSpecialModel(const Board* board) {
  return board && board->info().modelName.find("QR8831") != std::string::npos;
}

}  // namespace

RunControlPage::RunControlPage(DeviceControlDockWidget& panel)
    : panel_(panel), ui_(std::make_unique<::Ui::RunControlPage>()) {
  ui_->setupUi(this);
  pageunits::appendMicro({ui_->label_35}, QLatin1Char('s'));
  // setupUi must have run, as it creates the group box. The presets object becomes a child of that
  // box and is deleted by Qt with it, so the page's destructor has nothing to release here.
  presets_ = new PresetsBox(ui_->groupBox_presets, panel);
  jobs_ = new JobRuns(panel, *this);
  // Hidden until an external start mode shows it.
  ui_->groupBox_Runmod->hide();
}

RunControlPage::~RunControlPage() = default;

PresetsBox* RunControlPage::presets() const { return presets_; }

Channel* RunControlPage::channel() const { return panel_.activeChannel(); }

void RunControlPage::setAcquisitionIdle(bool idle) { ui_->comboBox_SMode->setEnabled(idle); }

bool RunControlPage::savesSpectraAtStop() const { return ui_->checkBox_save_spectra->isChecked(); }

int RunControlPage::startModeIndex() const { return ui_->comboBox_SMode->currentIndex(); }

// A changed index reaches SModeChanged just as a user's choice does, unless one of the panel's
// flags holds it off.
void RunControlPage::setStartModeIndex(int index) { ui_->comboBox_SMode->setCurrentIndex(index); }

QWidget* RunControlPage::jobsButton() const { return ui_->pushButton_jobs; }

// Writes the device first and the model parameter, the document's map and the record only once the
// device has accepted the mode. If it refuses or throws, the combo box goes back to its first
// entry.
void RunControlPage::SModeChanged(int index) {
  logger().debug("SModeChanged");
  // The index is -1 when the combo box has no current entry. The flags filter out changes made by
  // refilling or by showing the device's state.
  if (index < 0 || panel_.refilling || panel_.updatingGUI || !channel()) return;
  if (!panel_.rights().requireControlRight(ui_->comboBox_SMode)) {
    // The combo box already shows the refused choice; the refresh puts the mode in force back.
    refreshAcquisitionControls();
    return;
  }
  FlagGuard params(panel_.updatingParameters);
  // Only the synchronised branch sets this again. refreshAcquisitionControls reads it to decide
  // whether the start delay can be edited.
  syncFlag_ = false;
  const QString v = ui_->comboBox_SMode->itemData(index).toString();
  Channel* other = otherChannel(channel());
  bool otherFollows = false;
  ui_->groupBox_presets->setEnabled(true);
  // Stays false if the entry's data matches none of the branches, which then ends in the fallback
  // like a refusal by the device.
  bool ok = false;
  try {
    if (v == QLatin1String(MODEL_VALUE_SW_INDEPENDENT)) {
      ui_->groupBox_Runmod->hide();
      setRecordWords(channel(), 7, 0);
      ok = panel_.acquisition().SetHwStartMode(channel(), QStringLiteral("START_MODE_SW"));
      setRecordWords(channel(), 4, 0);
      setRecordWords(channel(), 6, 0);
      // A partner in the paired software mode cannot stay paired with a channel that now starts
      // alone, so it is made independent too. A partner in any other mode is left alone.
      if (other && currentCodenameOf(other, MODEL_PARAM_CH_STARTMODE) == MODEL_VALUE_SW_SYNCHRO) {
        ok = panel_.acquisition().SetHwStartMode(other, QStringLiteral("START_MODE_SW"));
        if (ok) {
          setRecordWords(other, 6, 0);
          setRecordWords(other, 7, 0);
          otherFollows = true;
        }
      }
    } else if (v == QLatin1String(MODEL_VALUE_SW_SYNCHRO)) {
      ui_->groupBox_Runmod->hide();
      setRecordWords(channel(), 7, 0);
      panel_.acquisition().SetHwStartMode(channel(), QStringLiteral("START_MODE_SW"));
      // The paired mode needs a second channel: without one ok is false and the choice is refused.
      ok = other && panel_.acquisition().SetHwStartMode(other, QStringLiteral("START_MODE_SW"));
      if (ok) {
        setRecordWords(channel(), 6, 1);
        setRecordWords(other, 6, 1);
        setRecordWords(other, 7, 0);
        otherFollows = true;
      }
      setRecordWords(channel(), 4, 0);
    } else if (v == QLatin1String(MODEL_VALUE_SYNC)) {
      ui_->groupBox_Runmod->hide();
      panel_.supervision().execNotice(custom_dialog::SyncStart);
      ok = panel_.acquisition().SetHwStartMode(channel(), QStringLiteral("START_MODE_SYNC"));
      setRecordWords(channel(), 4, 0);
      setRecordWords(channel(), 6, 0);
      setRecordWords(channel(), 7, 1);
      // The polarity belongs to the external input and the delay to the synchronised start, so
      // each mode opens only its own controls.
      ui_->label_38->setEnabled(false);
      ui_->comboBox_ext_sin_pol->setEnabled(false);
      ui_->doubleSpinBox_start_delay->setEnabled(true);
      presets_->DisableAllPresets();
      syncFlag_ = true;
    } else if (v == QLatin1String(MODEL_VALUE_EXT_ONLEVEL)) {
      ui_->groupBox_Runmod->show();
      ok = panel_.acquisition().SetHwStartMode(channel(),
                                               QStringLiteral("START_MODE_GPIO_ON_LEVEL"));
      // The presets are cleared only when the device has taken the mode, so a refused choice does
      // not cost the user his stop conditions. The box is then locked, because in this mode the
      // external signal governs the runs.
      if (ok) presets_->DisableAllPresets();
      ui_->groupBox_presets->setEnabled(false);
      ui_->doubleSpinBox_start_delay->setEnabled(false);
      ui_->label_38->setEnabled(true);
      ui_->comboBox_ext_sin_pol->setEnabled(true);
    } else if (v == QLatin1String(MODEL_VALUE_EXT_ASTRIGGER)) {
      ui_->groupBox_Runmod->show();
      ok = panel_.acquisition().SetHwStartMode(channel(), QStringLiteral("START_MODE_GPIO_ON_TRG"));
      if (ok && !isSpecialModel(panel_.activeBoard())) presets_->DisableAllPresets();
      ui_->label_38->setEnabled(true);
      ui_->comboBox_ext_sin_pol->setEnabled(true);
      ui_->doubleSpinBox_start_delay->setEnabled(false);
      ui_->groupBox_presets->setEnabled(false);
    }
    // Both software modes use neither the external polarity nor the start delay.
    if (v == QLatin1String(MODEL_VALUE_SW_INDEPENDENT) ||
        v == QLatin1String(MODEL_VALUE_SW_SYNCHRO)) {
      ui_->label_38->setEnabled(false);
      ui_->comboBox_ext_sin_pol->setEnabled(false);
      ui_->doubleSpinBox_start_delay->setEnabled(false);
    }
    if (ok) {
      // The partner gets the same model value only if its branch changed it as well; otherwise the
      // two channels may differ.
      ModelParameter* m = channel()->getParameter(MODEL_PARAM_CH_STARTMODE);
      if (m) m->setValue(v.toStdString());
      if (otherFollows)
        if (ModelParameter* om = other->getParameter(MODEL_PARAM_CH_STARTMODE))
          om->setValue(v.toStdString());
      panel_.binding().UpdateTovrinParamsMap(m);
      panel_.binding().pushRecord("SModeChanged");
    }
  } catch (const VARNMCAException& e) {
    logger().error("SModeChanged: %s [ERR %d]", e.message().c_str(), e.code());
    ok = false;
  }
  // The way back to the first entry runs through this slot again; when
  // that fails too (a lost link) the user has been told already.
  if (!ok && !startModeFallback_) {
    prompts().critical(
        panel_.parentWidget(), tr("Set start mode"),
        tr("Selected start/stop mode is not allowed for channel %1").arg(channel()->getIndex()));
    // The first entry is applied as if chosen, with the flags it had then.
    FlagGuard back(panel_.updatingParameters, params.previous()), fallback(startModeFallback_);
    // With startModeFallback_ set, a second failure in the nested call ends there, with no further
    // message and no further fallback. Qt signals only a real change of index, so nothing is
    // applied again if entry 0 was already current.
    ui_->comboBox_SMode->setCurrentIndex(0);
    ui_->groupBox_Runmod->hide();
  }
  logger().debug("SModeChanged ok");
}

// The device's word wins over the model's. First the controls are set for it, then a model value
// that contradicts it is corrected, and last the record's fields are derived from the corrected
// value.
void RunControlPage::HandleCustomStartMode() {
  logger().debug("HandleCustomStartMode");
  DeviceHandle* r = Model::instance().getDeviceRecord(channel());
  if (!r || !channel()) return;
  // The combo box is set below; with updatingGUI on, SModeChanged returns at once and does not
  // write the mode back to the device.
  FlagGuard gui(panel_.updatingGUI), params(panel_.updatingParameters);
  try {
    const std::string h = currentCodenameOf(channel(), PARAM_CH_STARTMODE);
    std::string s = currentCodenameOf(channel(), MODEL_PARAM_CH_STARTMODE);
    Channel* other = otherChannel(channel());
    const ModelParameter* acq = channel()->getParameter(MODEL_PARAM_CH_ACQUISITION_STARTED);
    // A run on either of the two channels locks the start mode, since a change may reach both.
    const bool acquiring = (acq && acq->currentValue().number != 0) ||
                           (other && holdsTrue(other, MODEL_PARAM_CH_ACQUISITION_STARTED));
    // All mode-specific controls are switched off first; the branches below then open only what
    // the mode uses.
    ui_->label_38->setEnabled(false);
    ui_->comboBox_ext_sin_pol->setEnabled(false);
    ui_->doubleSpinBox_start_delay->setEnabled(false);
    ui_->comboBox_SMode->setEnabled(!acquiring);
    if (h == "START_MODE_SW") {
      ui_->groupBox_Runmod->hide();
      ui_->groupBox_presets->setEnabled(true);
    } else if (h == "START_MODE_SYNC") {
      ui_->doubleSpinBox_start_delay->setEnabled(true);
      ui_->groupBox_Runmod->hide();
      syncFlag_ = true;
    } else {
      // Every word other than the two above lands here and is treated as an external start.
      ui_->groupBox_Runmod->show();
      ui_->groupBox_presets->setEnabled(false);
      ShowExtStartInfo();
    }
    ModelParameter* m = channel()->getParameter(MODEL_PARAM_CH_STARTMODE);
    if (m) {
      // START_MODE_SW fits two model values, so either is kept; anything else becomes the
      // independent one. With the device on START_MODE_SW, a model value of
      // MODEL_VALUE_EXT_ONLEVEL turns into MODEL_VALUE_SW_INDEPENDENT, while
      // MODEL_VALUE_SW_SYNCHRO stays.
      if (h == "START_MODE_SW" && s != MODEL_VALUE_SW_SYNCHRO && s != MODEL_VALUE_SW_INDEPENDENT) {
        m->setValue(MODEL_VALUE_SW_INDEPENDENT);
      } else if (h == "START_MODE_SYNC" && s != MODEL_VALUE_SYNC) {
        m->setValue(MODEL_VALUE_SYNC);
      } else if ((h == "START_MODE_GPIO_ON_LEVEL" && s != MODEL_VALUE_EXT_ONLEVEL) ||
                 (h == "START_MODE_GPIO_ON_TRG" && s != MODEL_VALUE_EXT_ASTRIGGER)) {
        m->setValue(h == "START_MODE_GPIO_ON_LEVEL" ? MODEL_VALUE_EXT_ONLEVEL
                                                    : MODEL_VALUE_EXT_ASTRIGGER);
        ui_->label_38->setEnabled(true);
        ui_->comboBox_ext_sin_pol->setEnabled(true);
      }
      const auto& entries = m->getValues();
      // The position among the parameter's values is used as the combo box index, so the combo box
      // must be filled in the same order.
      for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i]->codename == m->currentValue().codename)
          ui_->comboBox_SMode->setCurrentIndex(int(i));
      // Read again because the value may just have been corrected; the record's fields below must
      // follow the new one.
      s = m->currentValue().codename;
    }
    // In the paired mode both channels' records are marked. On leaving it only this channel's mark
    // is taken back here.
    if (s == MODEL_VALUE_SW_SYNCHRO) {
      r->boardLevel = 1;
      r->skipStartStop = 0;
      if (DeviceHandle* o = other ? Model::instance().getDeviceRecord(other) : nullptr) {
        o->boardLevel = 1;
        o->skipStartStop = 0;
      }
    } else {
      r->boardLevel = 0;
    }
    r->stopPending = 0;
    // skipStartStop becomes 1 for the synchronised mode and for the external modes, except on the
    // special model; both software modes give 0.
    if (s == MODEL_VALUE_SYNC)
      r->skipStartStop = 1;
    else if (isExtStartMode(s))
      r->skipStartStop = isSpecialModel(panel_.activeBoard()) ? 0 : 1;
    else
      r->skipStartStop = 0;
  } catch (const VARNMCAException& e) {
    logger().error("HandleCustomStartMode: %s [ERR %d]", e.message().c_str(), e.code());
  }
  logger().debug("HandleCustomStartMode ok");
}

// Lighter than HandleCustomStartMode: it reads the device's word and sets the enabled states, but
// corrects no parameter and changes no record. Without a channel the combo box is locked.
void RunControlPage::UpdateStartModeControls() {
  const std::string h = currentCodenameOf(channel(), PARAM_CH_STARTMODE);
  const bool ext = h == "START_MODE_GPIO_ON_TRG" || h == "START_MODE_GPIO_ON_LEVEL";
  ui_->label_38->setEnabled(ext);
  ui_->comboBox_ext_sin_pol->setEnabled(ext);
  Channel* other = otherChannel(channel());
  ui_->comboBox_SMode->setEnabled(channel() &&
                                  !holdsTrue(channel(), MODEL_PARAM_CH_ACQUISITION_STARTED) &&
                                  !(other && holdsTrue(other, MODEL_PARAM_CH_ACQUISITION_STARTED)));
}

// The check box enabled here is what acquisitionChanged looks at when an external run stops.
void RunControlPage::ShowExtStartInfo() {
  ui_->checkBox_save_spectra->setEnabled(true);
  ui_->textEditrun_info->setText(
      tr("Data acquisition is split into multiple measurements:\n- energy spectrum is cleared "
         "between a stop and the next start from external signal.\n- if lists are enabled the "
         "file is closed and a new one is automatically created.\n- if 'save spectra' is "
         "selected, all the spectra files are automatically saved to the Velotra Spectra "
         "folder."));
}

// What updateGUI adds for the start modes and the presets.
void RunControlPage::refreshAcquisitionControls() {
  if (!channel()) return;
  HandleCustomStartMode();
  // The polarity of the external input stays editable in the external
  // modes after a refresh, not only right after the choice.
  UpdateStartModeControls();
  // Must follow HandleCustomStartMode, which may have just set the flag.
  ui_->doubleSpinBox_start_delay->setEnabled(syncFlag_);
}

void RunControlPage::StartJobs(bool checked) { jobs_->StartJobs(checked); }

// Sorts a parameter just written by what depends on it; a parameter of another channel or of no
// interest here passes through without effect.
void RunControlPage::afterWrite(ModelParameter* p) {
  Channel* ch = channel();
  if (panel::isParam(p, ch, DATA_PARAM_LIST_ENABLE)) {
    // Lists in an external start mode close their file at each stop.
    if (isExtStartMode(currentCodenameOf(ch, MODEL_PARAM_CH_STARTMODE))) ShowExtStartInfo();
  } else if (panel::isParam(p, ch, MODEL_PARAM_CH_STARTMODE)) {
    panel_.acquisition().updateStartModeFlag();
  } else {
    // The codes of both kinds are tried, so the channel's kind need not be known. The record is
    // renewed with updateGui false, which leaves the group boxes as they are; one match is enough.
    for (const char* stop : {PARAM_CH_STOP_MODE_LIVETIME, PARAM_CH_STOP_MODE_REALTIME,
                             PARAM_CH_STOP_MODE_COUNTS_IN_ROI, PARAM_CH_STOP_MODE_TOTAL_COUNTS,
                             PARAM_CH_MEASUREMENT_TIME_SLOW, PARAM_CH_MEASUREMENT_TIME_FAST})
      if (panel::isParam(p, ch, stop)) {
        presets_->UpdateAcqStopMode(false);
        break;
      }
  }
}

void RunControlPage::channelChanged(Channel* ch) {
  if (!ch) return;
  UpdateStartModeControls();
  // With updateGui true, the new channel's presets replace those of the previous one in the boxes.
  presets_->UpdateAcqStopMode(true);
}

// A run measured in slow time keeps its preset groups locked while it
// runs; the spectra of each external start are saved at its stop.
void RunControlPage::acquisitionChanged(Channel* ch, bool started) {
  // The channel must not be null: it is used without a check.
  const bool measurementTime = ch->realTimeStopKind() == 1;
  if (started) {
    // realTimeEnabled is false when the whole box is locked, and then there is nothing more to
    // lock.
    if (measurementTime && presets_->realTimeEnabled()) presets_->setGroupsEnabled(false);
    return;
  }
  // Done at every stop of such a channel. It does not open a box that is locked as a whole, since
  // in Qt a child stays disabled while its parent is.
  if (measurementTime) presets_->setGroupsEnabled(true);
  if (isExtStartMode(currentCodenameOf(ch, MODEL_PARAM_CH_STARTMODE)) && savesSpectraAtStop())
    panel_.acquisition().SaveRunSpeGXML();
}

// The stop of a PHA run is the presets' to check.
void RunControlPage::checkStopPresets() {
  // In the other modes the presets are not compared, and the stop passes without a question.
  if (channel() && currentCodenameOf(channel(), MODEL_PARAM_CH_MCA_MODE) == MODEL_VALUE_PHA)
    presets_->handleStop();
}

// The document refuses the record while its run holds it; once the view
// has taken the stop, the presets as the device has them now (cleared when
// the user ignored them) go there.
void RunControlPage::stopTaken() {
  try {
    presets_->UpdateAcqStopMode(false);
  } catch (const VARNMCAException& e) {
    logger().error("Record at the stop: %s [ERR %d]", e.message().c_str(), e.code());
  }
}

// True means that the external clock may be applied. The device's own start mode is tested, not
// the model's; a missing channel or parameter counts as not synchronised.
bool RunControlPage::extClockGuard() {
  ModelParameter* mode = channel() ? channel()->getParameter(PARAM_CH_STARTMODE) : nullptr;
  if (mode && mode->currentValue().codename == "START_MODE_SYNC") return true;
  logger().warning(
      "LoadSettings: skipping ext clock enable because start mode value is inconsistent.");
  return false;
}

// The external clock of a file or a document's map is passed over unless
// the channel starts synchronised.
bool RunControlPage::applySettingsEntry(const SettingsEntry& e, SettingsLoad&) {
  if (e.key != QLatin1String("PARAM_DT_EXT_CLOCK")) return false;
  // A map entry is held back only when it would switch the clock on, so a FALSE always goes
  // through; a node entry only when it has no xml. The mode is checked, and the warning logged,
  // for these guarded entries alone. A map's TRUE on a channel with START_MODE_SW returns true,
  // and the entry is skipped.
  const bool guarded = e.kind == SettingsEntry::Map    ? e.value == QLatin1String("TRUE")
                       : e.kind == SettingsEntry::Node ? !e.xml
                                                       : false;
  return guarded && !extClockGuard();
}

// After a settings file the start mode shown is applied as if the user had just chosen it. A job
// file does nothing here, as afterSettingsReplaced handles it; for the remaining cases the preset
// groups are run through their slots.
void RunControlPage::settingsReplaced(SettingsReplaced how) {
  if (how == SettingsReplaced::FileLoaded)
    SModeChanged(startModeIndex());
  else if (how != SettingsReplaced::JobFileLoaded)
    presets_->refreshStopPresets();
}

void RunControlPage::afterSettingsReplaced(SettingsReplaced how) {
  // Only the record is brought up to date from the channel's presets; neither the widgets nor the
  // start mode is touched between jobs.
  if (how == SettingsReplaced::JobFileLoaded) presets_->UpdateAcqStopMode(false);
}

}  // namespace VARN
