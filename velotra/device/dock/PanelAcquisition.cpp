// Acquisition starts and stops as the panel sees them, and the start and
// stop modes: software single or synchronised, SYNC from a master board,
// or an external signal on the GPIO input (on level or as a trigger).
#include <QCoreApplication>
#include <QDockWidget>
#include <QTimer>
#include <cmath>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "CustomDialog.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "DocumentState.h"
#include "FlagGuard.h"
#include "Model.h"
#include "McsPage.h"
#include "ModelParameter.h"
#include "Prompts.h"
#include "Sarvok.h"
#include "Spectra.h"
#include "CustomParamsPage.h"
#include "PanelForms.h"

namespace VARN {

namespace {

std::string valueCodename(const ParametrizedBase* node, const char* codename) {
  const ModelParameter* p = node ? node->getParameter(codename) : nullptr;
  return p ? p->currentValue().codename : std::string();
}

bool isTrue(const ParametrizedBase* node, const char* codename) {
  return valueCodename(node, codename) == MODEL_VALUE_TRUE;
}

bool recordsWaveforms(const Board* board) {
  return valueCodename(board, PARAM_WAVEFORMS) != "FALSE";
}

bool isExtMode(const std::string& mode) {
  return mode == MODEL_VALUE_EXT_ONLEVEL || mode == MODEL_VALUE_EXT_ASTRIGGER;
}

bool isSpecialModel(const Board* board) {
  return board && board->info().modelName.find("QR8831") != std::string::npos;
}

// Record words by index; the record is 13 signed 32-bit words.
int32_t* recordWord(DeviceHandle* r, int word) {
  return r && word >= 0 && word < 13 ? reinterpret_cast<int32_t*>(r) + word : nullptr;
}

}  // namespace

Channel* DeviceControlDockWidget::otherChannel(const Channel* channel) const {
  Board* b = channel ? channel->getBoard() : nullptr;
  if (!b || b->channels().size() != 2) return nullptr;
  return b->channels()[channel->getIndex() == 0 ? 1 : 0].get();
}

void DeviceControlDockWidget::setRecordWords(Channel* channel, int word, int32_t value) {
  if (int32_t* w = recordWord(Model::instance().getDeviceRecord(channel), word)) *w = value;
}

// ------------------------------------------------------------- start and stop

void DeviceControlDockWidget::setIdleControls(bool idle) {
  runUi_->comboBox_SMode->setEnabled(idle);
  customPage_->setAcquisitionIdle(idle);
  if (board_ && !board_->info().configTextSupport) ui_->pushButton_Import_dev->setEnabled(idle);
  ui_->pushButton_Save_dev->setEnabled(idle);
  ui_->pushButton_Import_file->setEnabled(idle);
  ui_->pushButton_reset->setEnabled(idle);
  advancedPage_->setAcquisitionIdle(idle);
  mcsPage_->setAcquisitionIdle(idle);
}

void DeviceControlDockWidget::setPresetGroupsEnabled(bool enabled) {
  runUi_->groupBox_SRealTime->setEnabled(enabled);
  runUi_->groupBox_SLiveTime->setEnabled(enabled);
  runUi_->groupBox_SROICounts->setEnabled(enabled);
  runUi_->groupBox_STotCounts->setEnabled(enabled);
  runUi_->pushButton_disable_Preset->setEnabled(enabled);
}

// "Velotra_last" holds the settings of the latest start; a failure only
// costs that copy, never the run.
void DeviceControlDockWidget::rewriteLastConfiguration(Board* board) {
  static char name[] = "Velotra_last";
  const int32_t del =
      VARN_MCA_SendCommand(board->getHandle(), VARN_MCA_CMD_CONFIG_DELETE, 1, 0, name);
  if (del != 0) logger().warning("Start acquisition: delete configuration error %d", del);
  const int32_t save =
      VARN_MCA_SendCommand(board->getHandle(), VARN_MCA_CMD_CONFIG_SAVE, 1, 0, name);
  if (save != 0) logger().warning("Start acquisition: save configuration error %d", save);
}

void DeviceControlDockWidget::acquisitionChanged(ModelParameter* p) {
  auto* ch = dynamic_cast<Channel*>(p->getOwner());
  if (!ch || !channel_) return;
  const bool started = p->currentValue().codename == MODEL_VALUE_TRUE;
  Channel* other = nullptr;
  if (board_ && board_->channels().size() == 2)
    other = board_->channels()[ch->getIndex() == 0 ? 1 : 0].get();
  const bool otherStarted = other && isTrue(other, MODEL_PARAM_CH_ACQUISITION_STARTED);
  const std::string mode = valueCodename(ch, MODEL_PARAM_CH_STARTMODE);
  setIdleControls(!started && !otherStarted);
  const bool measurementTime = ch->realTimeStopKind() == 1;

  if (started) {
    if (isExtMode(mode) && ch->spectrum()) {
      try {
        ch->spectrum()->clear();
      } catch (const VARNMCAException& e) {
        logger().error("Clear spectrum at start: %s [ERR %d]", e.message().c_str(), e.code());
      }
    }
    if (measurementTime && runUi_->groupBox_SRealTime->isEnabled()) setPresetGroupsEnabled(false);
    for (Board* b : Model::instance().boards()) {
      if (recordsWaveforms(b)) continue;
      logger().info("Data acquisition started for channel %s.", ch->getName().c_str());
      const ModelParameter* format =
          board_ ? board_->getParameter(PARAM_CONFIG_FILE_FORMAT) : nullptr;
      if (format && std::trunc(format->currentValue().number) == 0) rewriteLastConfiguration(b);
    }
  } else {
    if (measurementTime) setPresetGroupsEnabled(true);
    for (Board* b : Model::instance().boards()) {
      if (recordsWaveforms(b)) continue;
      const auto& list = b->channels();
      for (size_t i = 0; i < list.size(); ++i) {
        Channel* c = list[i].get();
        logger().info("Ddata acquisition stopped for channel %s.", ch->getName().c_str());
        // A channel without a connection has no record, and nothing to count.
        DeviceHandle* r = Model::instance().getDeviceRecord(c);
        if (!r) continue;
        int64_t resets = r->statusEvents;
        r->statusEvents = 0;
        if ((r->boardLevel || r->skipStartStop) && list.size() > 1) {
          DeviceHandle* o = Model::instance().getDeviceRecord(list[i == 0 ? 1 : 0].get());
          if (o) {
            resets += o->statusEvents;
            o->statusEvents = 0;
          }
        }
        if (resets != 0)
          prompts().information(
              parentWidget(), tr("timestamp reset"),
              tr("Timestamp reset detected in current acquisition. Total number of resets: %1.")
                  .arg(resets));
      }
    }
    if (isExtMode(mode) && runUi_->checkBox_save_spectra->isChecked()) SaveRunSpeGXML();
  }

  if (ch == channel_ && board_ && !recordsWaveforms(board_)) {
    if (started) {
      presetsHandled_ = false;
    } else if (!presetsHandled_) {
      presetsHandled_ = true;
      HandleAcqPresets();
      // The document refuses the record while its run holds it; once the
      // view has taken the stop, the presets as the device has them now
      // (cleared when the user ignored them) go there.
      QTimer::singleShot(0, this, [this] {
        try {
          UpdateAcqStopMode(false);
        } catch (const VARNMCAException& e) {
          logger().error("Record at the stop: %s [ERR %d]", e.message().c_str(), e.code());
        }
      });
    }
  }
}

// ------------------------------------------------------------- start modes

bool DeviceControlDockWidget::SetHwStartMode(Channel* c, const QString& mode) {
  ModelParameter* p = c ? c->getParameter(PARAM_CH_STARTMODE) : nullptr;
  if (!p) return false;
  Board* b = c->getBoard();
  std::vector<uint8_t> flags(b ? b->channels().size() : 0, 0);
  HandleBoardAcqRun(b, flags, 4);
  auto failed = [&](const VARNMCAException& e) {
    prompts().critical(parentWidget(), tr("Set start mode"),
                       tr("An error occurred setting start mode: %1 [ERR %2]")
                           .arg(QString::fromStdString(e.message()))
                           .arg(e.code()));
  };
  for (const auto& entry : p->getValues()) {
    if (QString::fromStdString(entry->codename) != mode) continue;
    if (ModelParameter* clock = b ? b->getParameter(PARAM_DT_EXT_CLOCK) : nullptr) {
      try {
        clock->setValue(mode == QLatin1String("START_MODE_SYNC") ? 1.0 : 0.0);
        clock_->sleepMs(300);
      } catch (const VARNMCAException& e) {
        failed(e);
        break;
      }
    }
    try {
      p->setValue(mode.toStdString());
    } catch (const VARNMCAException& e) {
      failed(e);
      return false;
    }
    break;
  }
  HandleBoardAcqRun(b, flags, 2);
  return true;
}

void DeviceControlDockWidget::SModeChanged(int index) {
  logger().debug("SModeChanged");
  if (index < 0 || refilling || updatingGUI || !channel_) return;
  if (!requireControlRight(runUi_->comboBox_SMode)) {
    refreshAcquisitionControls();
    return;
  }
  FlagGuard params(updatingParameters);
  syncFlag_ = false;
  const QString v = runUi_->comboBox_SMode->itemData(index).toString();
  Channel* other = otherChannel(channel_);
  bool otherFollows = false;
  runUi_->groupBox_presets->setEnabled(true);
  bool ok = false;
  try {
    if (v == QLatin1String(MODEL_VALUE_SW_INDEPENDENT)) {
      runUi_->groupBox_Runmod->hide();
      setRecordWords(channel_, 7, 0);
      ok = SetHwStartMode(channel_, QStringLiteral("START_MODE_SW"));
      setRecordWords(channel_, 4, 0);
      setRecordWords(channel_, 6, 0);
      if (other && valueCodename(other, MODEL_PARAM_CH_STARTMODE) == MODEL_VALUE_SW_SYNCHRO) {
        ok = SetHwStartMode(other, QStringLiteral("START_MODE_SW"));
        if (ok) {
          setRecordWords(other, 6, 0);
          setRecordWords(other, 7, 0);
          otherFollows = true;
        }
      }
    } else if (v == QLatin1String(MODEL_VALUE_SW_SYNCHRO)) {
      runUi_->groupBox_Runmod->hide();
      setRecordWords(channel_, 7, 0);
      SetHwStartMode(channel_, QStringLiteral("START_MODE_SW"));
      ok = other && SetHwStartMode(other, QStringLiteral("START_MODE_SW"));
      if (ok) {
        setRecordWords(channel_, 6, 1);
        setRecordWords(other, 6, 1);
        setRecordWords(other, 7, 0);
        otherFollows = true;
      }
      setRecordWords(channel_, 4, 0);
    } else if (v == QLatin1String(MODEL_VALUE_SYNC)) {
      runUi_->groupBox_Runmod->hide();
      execNotice(custom_dialog::SyncStart);
      ok = SetHwStartMode(channel_, QStringLiteral("START_MODE_SYNC"));
      setRecordWords(channel_, 4, 0);
      setRecordWords(channel_, 6, 0);
      setRecordWords(channel_, 7, 1);
      runUi_->label_38->setEnabled(false);
      runUi_->comboBox_ext_sin_pol->setEnabled(false);
      runUi_->doubleSpinBox_start_delay->setEnabled(true);
      DisableAllPresets();
      syncFlag_ = true;
    } else if (v == QLatin1String(MODEL_VALUE_EXT_ONLEVEL)) {
      runUi_->groupBox_Runmod->show();
      ok = SetHwStartMode(channel_, QStringLiteral("START_MODE_GPIO_ON_LEVEL"));
      if (ok) DisableAllPresets();
      runUi_->groupBox_presets->setEnabled(false);
      runUi_->doubleSpinBox_start_delay->setEnabled(false);
      runUi_->label_38->setEnabled(true);
      runUi_->comboBox_ext_sin_pol->setEnabled(true);
    } else if (v == QLatin1String(MODEL_VALUE_EXT_ASTRIGGER)) {
      runUi_->groupBox_Runmod->show();
      ok = SetHwStartMode(channel_, QStringLiteral("START_MODE_GPIO_ON_TRG"));
      if (ok && !isSpecialModel(board_)) DisableAllPresets();
      runUi_->label_38->setEnabled(true);
      runUi_->comboBox_ext_sin_pol->setEnabled(true);
      runUi_->doubleSpinBox_start_delay->setEnabled(false);
      runUi_->groupBox_presets->setEnabled(false);
    }
    if (v == QLatin1String(MODEL_VALUE_SW_INDEPENDENT) ||
        v == QLatin1String(MODEL_VALUE_SW_SYNCHRO)) {
      runUi_->label_38->setEnabled(false);
      runUi_->comboBox_ext_sin_pol->setEnabled(false);
      runUi_->doubleSpinBox_start_delay->setEnabled(false);
    }
    if (ok) {
      ModelParameter* m = channel_->getParameter(MODEL_PARAM_CH_STARTMODE);
      if (m) m->setValue(v.toStdString());
      if (otherFollows)
        if (ModelParameter* om = other->getParameter(MODEL_PARAM_CH_STARTMODE))
          om->setValue(v.toStdString());
      UpdateTovrinParamsMap(m);
      pushRecord("SModeChanged");
    }
  } catch (const VARNMCAException& e) {
    logger().error("SModeChanged: %s [ERR %d]", e.message().c_str(), e.code());
    ok = false;
  }
  // The way back to the first entry runs through this slot again; when
  // that fails too (a lost link) the user has been told already.
  if (!ok && !startModeFallback_) {
    prompts().critical(
        parentWidget(), tr("Set start mode"),
        tr("Selected start/stop mode is not allowed for channel %1").arg(channel_->getIndex()));
    // The first entry is applied as if chosen, with the flags it had then.
    FlagGuard back(updatingParameters, params.previous()), fallback(startModeFallback_);
    runUi_->comboBox_SMode->setCurrentIndex(0);
    runUi_->groupBox_Runmod->hide();
  }
  logger().debug("SModeChanged ok");
}

void DeviceControlDockWidget::HandleCustomStartMode() {
  logger().debug("HandleCustomStartMode");
  DeviceHandle* r = Model::instance().getDeviceRecord(channel_);
  if (!r || !channel_) return;
  FlagGuard gui(updatingGUI), params(updatingParameters);
  try {
    const std::string h = valueCodename(channel_, PARAM_CH_STARTMODE);
    std::string s = valueCodename(channel_, MODEL_PARAM_CH_STARTMODE);
    Channel* other = otherChannel(channel_);
    const ModelParameter* acq = channel_->getParameter(MODEL_PARAM_CH_ACQUISITION_STARTED);
    const bool acquiring = (acq && acq->currentValue().number != 0) ||
                           (other && isTrue(other, MODEL_PARAM_CH_ACQUISITION_STARTED));
    runUi_->label_38->setEnabled(false);
    runUi_->comboBox_ext_sin_pol->setEnabled(false);
    runUi_->doubleSpinBox_start_delay->setEnabled(false);
    runUi_->comboBox_SMode->setEnabled(!acquiring);
    if (h == "START_MODE_SW") {
      runUi_->groupBox_Runmod->hide();
      runUi_->groupBox_presets->setEnabled(true);
    } else if (h == "START_MODE_SYNC") {
      runUi_->doubleSpinBox_start_delay->setEnabled(true);
      runUi_->groupBox_Runmod->hide();
      syncFlag_ = true;
    } else {
      runUi_->groupBox_Runmod->show();
      runUi_->groupBox_presets->setEnabled(false);
      ShowExtStartInfo();
    }
    ModelParameter* m = channel_->getParameter(MODEL_PARAM_CH_STARTMODE);
    if (m) {
      if (h == "START_MODE_SW" && s != MODEL_VALUE_SW_SYNCHRO && s != MODEL_VALUE_SW_INDEPENDENT) {
        m->setValue(MODEL_VALUE_SW_INDEPENDENT);
      } else if (h == "START_MODE_SYNC" && s != MODEL_VALUE_SYNC) {
        m->setValue(MODEL_VALUE_SYNC);
      } else if ((h == "START_MODE_GPIO_ON_LEVEL" && s != MODEL_VALUE_EXT_ONLEVEL) ||
                 (h == "START_MODE_GPIO_ON_TRG" && s != MODEL_VALUE_EXT_ASTRIGGER)) {
        m->setValue(h == "START_MODE_GPIO_ON_LEVEL" ? MODEL_VALUE_EXT_ONLEVEL
                                                    : MODEL_VALUE_EXT_ASTRIGGER);
        runUi_->label_38->setEnabled(true);
        runUi_->comboBox_ext_sin_pol->setEnabled(true);
      }
      const auto& entries = m->getValues();
      for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i]->codename == m->currentValue().codename)
          runUi_->comboBox_SMode->setCurrentIndex(int(i));
      s = m->currentValue().codename;
    }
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
    if (s == MODEL_VALUE_SYNC)
      r->skipStartStop = 1;
    else if (isExtMode(s))
      r->skipStartStop = isSpecialModel(board_) ? 0 : 1;
    else
      r->skipStartStop = 0;
  } catch (const VARNMCAException& e) {
    logger().error("HandleCustomStartMode: %s [ERR %d]", e.message().c_str(), e.code());
  }
  logger().debug("HandleCustomStartMode ok");
}

void DeviceControlDockWidget::UpdateStartModeControls() {
  const std::string h = valueCodename(channel_, PARAM_CH_STARTMODE);
  const bool ext = h == "START_MODE_GPIO_ON_TRG" || h == "START_MODE_GPIO_ON_LEVEL";
  runUi_->label_38->setEnabled(ext);
  runUi_->comboBox_ext_sin_pol->setEnabled(ext);
  Channel* other = otherChannel(channel_);
  runUi_->comboBox_SMode->setEnabled(channel_ &&
                                     !isTrue(channel_, MODEL_PARAM_CH_ACQUISITION_STARTED) &&
                                     !(other && isTrue(other, MODEL_PARAM_CH_ACQUISITION_STARTED)));
}

void DeviceControlDockWidget::ShowExtStartInfo() {
  runUi_->checkBox_save_spectra->setEnabled(true);
  runUi_->textEditrun_info->setText(
      tr("Data acquisition is split into multiple measurements:\n- energy spectrum is cleared "
         "between a stop and the next start from external signal.\n- if lists are enabled the "
         "file is closed and a new one is automatically created.\n- if 'save spectra' is "
         "selected, all the spectra files are automatically saved to the Velotra Spectra "
         "folder."));
}

// The armed notice says that the acquisition now waits for the external
// signal: true once the user has started it, not when the mode is chosen.
void DeviceControlDockWidget::documentBusyChanged() {
  velotra::DocumentState* state = boundState();
  const bool acquiring = state && state->busy() == velotra::DocumentState::Busy::Acquiring;
  const bool started = acquiring && !documentAcquiring_;
  documentAcquiring_ = acquiring;
  if (!started || !channel_ || !isExtMode(valueCodename(channel_, MODEL_PARAM_CH_STARTMODE)))
    return;
  // After the start command has run to its end.
  QTimer::singleShot(0, this, [this] {
    velotra::DocumentState* now = boundState();
    if (now && now->busy() == velotra::DocumentState::Busy::Acquiring)
      execNotice(custom_dialog::ArmedAcquisition);
  });
}

// Each notice is shown until the user ticks "Do not show again".
void DeviceControlDockWidget::execNotice(int kind) {
  custom_dialog* d = notice(kind);
  if (d->askAgain) prompts().exec(d);
}

// What updateGUI adds for the start modes and the presets.
void DeviceControlDockWidget::refreshAcquisitionControls() {
  if (!channel_) return;
  HandleCustomStartMode();
  // The polarity of the external input stays editable in the external
  // modes after a refresh, not only right after the choice.
  UpdateStartModeControls();
  runUi_->doubleSpinBox_start_delay->setEnabled(syncFlag_);
}

}  // namespace VARN
