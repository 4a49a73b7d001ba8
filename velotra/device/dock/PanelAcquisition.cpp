// Acquisition starts and stops as the panel sees them, and the start and
// stop modes: software single or synchronised, SYNC from a master board,
// or an external signal on the GPIO input (on level or as a trigger).
#include <QCoreApplication>
#include <QDockWidget>
#include <QPushButton>
#include <QTimer>
#include <cmath>

#include "AdvancedPage.h"
#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "CustomDialog.h"
#include "CustomParamsPage.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "DocumentState.h"
#include "FlagGuard.h"
#include "McsPage.h"
#include "Model.h"
#include "ModelParameter.h"
#include "PanelValues.h"
#include "PresetsBox.h"
#include "Prompts.h"
#include "RunControlPage.h"
#include "Sarvok.h"
#include "Spectra.h"
#include "ui_DeviceControlDock.h"

namespace VARN {

using panel::currentCodenameOf;
using panel::holdsTrue;
using panel::isExtStartMode;

namespace {

bool recordsWaveforms(const Board* board) {
  return currentCodenameOf(board, PARAM_WAVEFORMS) != "FALSE";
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
  runPage_->setAcquisitionIdle(idle);
  customPage_->setAcquisitionIdle(idle);
  if (board_ && !board_->info().configTextSupport) ui_->pushButton_Import_dev->setEnabled(idle);
  ui_->pushButton_Save_dev->setEnabled(idle);
  ui_->pushButton_Import_file->setEnabled(idle);
  ui_->pushButton_reset->setEnabled(idle);
  advancedPage_->setAcquisitionIdle(idle);
  mcsPage_->setAcquisitionIdle(idle);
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
  const bool otherStarted = other && holdsTrue(other, MODEL_PARAM_CH_ACQUISITION_STARTED);
  const std::string mode = currentCodenameOf(ch, MODEL_PARAM_CH_STARTMODE);
  setIdleControls(!started && !otherStarted);
  const bool measurementTime = ch->realTimeStopKind() == 1;

  if (started) {
    if (isExtStartMode(mode) && ch->spectrum()) {
      try {
        ch->spectrum()->clear();
      } catch (const VARNMCAException& e) {
        logger().error("Clear spectrum at start: %s [ERR %d]", e.message().c_str(), e.code());
      }
    }
    if (measurementTime && presets()->realTimeEnabled()) presets()->setGroupsEnabled(false);
    for (Board* b : Model::instance().boards()) {
      if (recordsWaveforms(b)) continue;
      logger().info("Data acquisition started for channel %s.", ch->getName().c_str());
      const ModelParameter* format =
          board_ ? board_->getParameter(PARAM_CONFIG_FILE_FORMAT) : nullptr;
      if (format && std::trunc(format->currentValue().number) == 0) rewriteLastConfiguration(b);
    }
  } else {
    if (measurementTime) presets()->setGroupsEnabled(true);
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
    if (isExtStartMode(mode) && runPage_->savesSpectraAtStop()) SaveRunSpeGXML();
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
          presets()->UpdateAcqStopMode(false);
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

// The armed notice says that the acquisition now waits for the external
// signal: true once the user has started it, not when the mode is chosen.
void DeviceControlDockWidget::documentBusyChanged() {
  velotra::DocumentState* state = boundState();
  const bool acquiring = state && state->busy() == velotra::DocumentState::Busy::Acquiring;
  const bool started = acquiring && !documentAcquiring_;
  documentAcquiring_ = acquiring;
  if (!started || !channel_ ||
      !isExtStartMode(currentCodenameOf(channel_, MODEL_PARAM_CH_STARTMODE)))
    return;
  // After the start command has run to its end.
  QTimer::singleShot(0, this, [this] {
    velotra::DocumentState* now = boundState();
    if (now && now->busy() == velotra::DocumentState::Busy::Acquiring)
      execNotice(custom_dialog::ArmedAcquisition);
  });
}

// ------------------------------------------------------------- presets

PresetsBox* DeviceControlDockWidget::presets() const { return runPage_->presets(); }

void DeviceControlDockWidget::DisableAllPresets() { presets()->DisableAllPresets(); }

void DeviceControlDockWidget::HandleAcqPresets() {
  logger().debug("HandleAcqPresets");
  if (jobsRunning_ || !channel_) return;
  if (currentCodenameOf(channel_, MODEL_PARAM_CH_MCA_MODE) != MODEL_VALUE_PHA) {
    mcsPage_->HandleMcsPresets();
    return;
  }
  presets()->handleStop();
}

// Each notice is shown until the user ticks "Do not show again".
void DeviceControlDockWidget::execNotice(int kind) {
  custom_dialog* d = notice(kind);
  if (d->askAgain) prompts().exec(d);
}

}  // namespace VARN
