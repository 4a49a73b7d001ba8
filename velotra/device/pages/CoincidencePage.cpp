/*
 * Keeps the coincidence controls in step with the trapezoid's timing and copies them to other
 * channels on request. writeAdjusted puts the limit in place of a window that is too long, and
 * afterWrite picks what follows a written parameter: notices, copies, a clamp or a signal to the
 * input page. The copy to all channels and the time-difference tool put their writes between two
 * calls of HandleBoardAcqRun, 1 before and 2 after. While code sets the controls itself, it raises
 * flags of the panel so that the change is not handled as a user's edit.
 */
#include "CoincidencePage.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QPushButton>

#include "Board.h"
#include "BoardCommands.h"
#include "BoardSupervision.h"
#include "Channel.h"
#include "Codenames.h"
#include "CustomDialog.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "FlagGuard.h"
#include "ModelParameter.h"
#include "PageUnits.h"
#include "PanelRights.h"
#include "PanelValues.h"
#include "Prompts.h"
#include "TimeDifferencePlot.h"
#include "ui_CoincidencePage.h"

namespace VARN {

using panel::numberOf;

namespace {

constexpr char kCoincidence[] = "TRG_MODE_COINC";

// A failure of the tool: logged, then told with the device's message.
void reportDtError(QWidget* parent, const QString& title, const QString& text,
                   const VARNMCAException& e) {
  // The log gets the full text of the exception, the box only its message and code; text must
  // therefore hold %1 and %2.
  logger().log(kLevelError, "DT Plot: " + e.fullText());
  prompts().critical(parent, title, text.arg(QString::fromStdString(e.message())).arg(e.code()));
}

// Holds the panel's own widget handling back while a tool changes the
// device, whatever way the tool ends.
class ToolGuard {
 public:
  // The flags are references to members of the page and the panel, so the guard must not outlive
  // them.
  ToolGuard(bool& tool, bool& gui, bool& mute) : tool_(tool), gui_(gui), mute_(mute) {
    tool_ = gui_ = mute_ = true;
  }
  // The flags are cleared, not put back to earlier values, so the guard belongs only in a scope
  // that is entered with them down.
  ~ToolGuard() { tool_ = gui_ = mute_ = false; }
  // A copy would lower the flags as soon as the first of the two guards is destroyed.
  ToolGuard(const ToolGuard&) = delete;
  ToolGuard& operator=(const ToolGuard&) = delete;

 private:
  bool& tool_;
  bool& gui_;
  bool& mute_;
};

// Looks for the three parameters that DeltaTPlot later uses without a null check; a channel has to
// pass here before the tool touches it.
bool hasCoincidence(const Channel* c) {
  return c->getParameter(PARAM_CH_COINC_NEIGHTRG_MODE) && c->getParameter(PARAM_CH_TRIGGER_DELAY) &&
         c->getParameter(PARAM_CH_COINCWIN_LEN);
}

}  // namespace

CoincidencePage::CoincidencePage(DeviceControlDockWidget& panel)
    : panel_(panel), ui_(std::make_unique<::Ui::CoincidencePage>()) {
  ui_->setupUi(this);
  pageunits::appendMicro({ui_->label_26, ui_->label_28, ui_->label_9}, QLatin1Char('s'));
}

CoincidencePage::~CoincidencePage() = default;

double CoincidencePage::peakingTime() const {
  // With a rise of 5, a flat top of 1 and a peaking share of 80 percent the result is 5 + 1 * 80 /
  // 100 = 5.8. The sum stays in long double and is rounded to double once, on return.
  Channel* channel = panel_.activeChannel();
  const long double rise = numberOf(channel, PARAM_CH_TRAP_TRISE);
  const long double flat = numberOf(channel, PARAM_CH_TRAP_TFLAT);
  const long double peaking = numberOf(channel, PARAM_CH_TRAP_PEAKING);
  return double(rise + flat * peaking / 100.0L);
}

bool CoincidencePage::coincidenceWindowFits(double window, double* limit) const {
  Channel* channel = panel_.activeChannel();
  // A channel without a window parameter accepts any length, and *limit is then left untouched: a
  // caller has to give it a value beforehand. Where there is a limit, a window equal to it still
  // fits.
  if (!channel || !channel->getParameter(PARAM_CH_COINCWIN_LEN)) return true;
  const double peaking = peakingTime();
  if (limit) *limit = peaking;
  return !(window > peaking);
}

void CoincidencePage::clampCoincidenceWindow() {
  Channel* channel = panel_.activeChannel();
  if (!channel || !channel->getParameter(PARAM_CH_COINCWIN_LEN)) return;
  const double peaking = peakingTime();
  // Only a window in use is shortened; with the coincidence off, a longer one may stay. The new
  // length is set in the spin box through the panel, not directly on the parameter.
  if (numberOf(channel, PARAM_CH_COINCWIN_LEN) > peaking &&
      int(numberOf(channel, PARAM_CH_COINC_NEIGHTRG_ENABLE)) != 0)
    panel_.throughControls([&] { ui_->doubleSpinBox_CoincL->setValue(peaking); });
}

bool CoincidencePage::appliesToAll() const { return ui_->checkBox_apply_coinc_all->isChecked(); }

bool CoincidencePage::writeAdjusted(QWidget* sender, ModelParameter* parameter) {
  if (sender != ui_->doubleSpinBox_CoincL) return false;
  double limit = 0;
  if (coincidenceWindowFits(ui_->doubleSpinBox_CoincL->value(), &limit)) return false;
  prompts().critical(panel_.parentWidget(), panel::tr("Coincidence"),
                     panel::tr("The coincidence window length can not be longer than the peaking "
                               "time!"));
  // The limit is written first and the box then shows what the parameter reports, so the two agree
  // even if the parameter holds something other than the number asked for. For a limit of 5.8, a
  // typed 10 ends as 5.8. The flag keeps this setValue from being handled as another edit.
  parameter->setValue(limit);
  FlagGuard gui(panel_.updatingGUI);
  ui_->doubleSpinBox_CoincL->setValue(parameter->getValue().number);
  return true;
}

void CoincidencePage::refreshDtButton() {
  Board* board = panel_.activeBoard();
  // The coincidence state is read from the group box, not from the device, so the button is right
  // only if this runs again after a change. afterWrite does so for the enable parameter, and
  // otherChannelsListed for the number of channels.
  ui_->pushButton_DTPlot->setEnabled(board && board->info().dtSupport &&
                                     ui_->groupBox_NeighCoinc->isChecked() &&
                                     panel_.supervision().connectedChannelCount() > 1);
}

void CoincidencePage::showTriggerDelay() {
  FlagGuard gui(panel_.updatingGUI);
  ui_->doubleSpinBox_Coinc_delay->setValue(
      numberOf(panel_.activeChannel(), PARAM_CH_TRIGGER_DELAY));
}

void CoincidencePage::setExternalInhibit(bool enable) {
  panel_.throughControls([&] {
    {
      // With its signal blocked, setChecked starts nothing by itself; the explicit controlChanged
      // below is then the one notice of the change, whether or not the tick moved.
      const QSignalBlocker block(ui_->groupBox_GPIO);
      ui_->groupBox_GPIO->setChecked(enable);
    }
    // Written even when the group already showed it.
    panel_.controlChanged(ui_->groupBox_GPIO);
    // Switching on also puts the GPIO mode to its first entry, after the enable. Switching off
    // leaves the mode as it is.
    if (enable) {
      {
        const QSignalBlocker block(ui_->comboBox_FP_GPIO_mode);
        ui_->comboBox_FP_GPIO_mode->setCurrentIndex(0);
      }
      panel_.controlChanged(ui_->comboBox_FP_GPIO_mode);
    }
  });
}

void CoincidencePage::setExternalInhibitLength(double value) {
  // A length equal to the one shown makes the spin box emit no signal.
  panel_.throughControls([&] { ui_->doubleSpinBox_GPIO_Len->setValue(value); });
}

bool CoincidencePage::gpioOn() const { return ui_->groupBox_GPIO->isChecked(); }

double CoincidencePage::gpioLength() const { return ui_->doubleSpinBox_GPIO_Len->value(); }

void CoincidencePage::coincidenceCheckedChanged(bool) {
  // The argument is not used: afterWrite passes true for both states, and the group box tells
  // which one holds.
  if (!ui_->groupBox_NeighCoinc->isChecked() || !panel_.activeChannel()) return;
  try {
    showCoincidenceNotices();
  } catch (const VARNMCAException& e) {
    logger().error("coincidenceCheckedChanged: %s [ERR %d]", e.message().c_str(), e.code());
  }
}

void CoincidencePage::showCoincidenceNotices() {
  Channel* channel = panel_.activeChannel();
  Board* board = panel_.activeBoard();
  if (int(numberOf(channel, DATA_PARAM_LIST_ENABLE)) != 0)
    panel_.supervision().showNotice(custom_dialog::ListsInCoincidence);
  Channel* other = nullptr;
  if (board) {
    // Channel 0 looks at channel 1, any other channel at channel 0. On a board with one channel
    // index 1 is out of range and other stays null.
    const size_t otherIndex = channel->getIndex() == 0 ? 1 : 0;
    if (otherIndex < board->channels().size()) other = board->channels()[otherIndex].get();
  }
  // Both channels count as coincident if the neighbour already has it enabled, or if one of the
  // two apply-to-all switches carries the setting over.
  const bool both =
      (other && other != channel && int(numberOf(other, PARAM_CH_COINC_NEIGHTRG_ENABLE)) != 0) ||
      ui_->checkBox_apply_coinc_all->isChecked() || panel_.appliesToAllChannels();
  panel_.supervision().showNotice(both ? custom_dialog::CoincidenceBoth
                                       : custom_dialog::CoincidenceOne);
}

void CoincidencePage::CoincAllChanged(int applyAll) {
  // Taking the tick away only lowers the flag; what was copied to the other channels stays there.
  if (!applyAll) {
    coincApplyAll_ = false;
    return;
  }
  Channel* channel = panel_.activeChannel();
  Board* board = panel_.activeBoard();
  if (!channel || !board) return;
  if (!panel_.rights().requireControlRight(ui_->checkBox_apply_coinc_all)) {
    // Blocked, so that taking the tick back emits no signal of its own.
    const QSignalBlocker block(ui_->checkBox_apply_coinc_all);
    ui_->checkBox_apply_coinc_all->setChecked(false);
    return;
  }
  auto errorText = [](const VARNMCAException& e) {
    return QStringLiteral("%1 [ERR %2]").arg(QString::fromStdString(e.message())).arg(e.code());
  };
  std::vector<uint8_t> paused(board->channels().size(), 0);
  try {
    HandleBoardAcqRun(board, paused, 1);
    // Parameters the channel lacks are passed over. An exception ends the loop, and the ones
    // already copied stay copied.
    for (const char* code :
         {PARAM_CH_COINC_NEIGHTRG_ENABLE, PARAM_CH_COINC_NEIGHTRG_MODE, PARAM_CH_COINCWIN_LEN})
      if (ModelParameter* p = channel->getParameter(code))
        ApplyParamToAllChannels(p, panel_.activeChannel(), panel_.parentWidget());
  } catch (const VARNMCAException& e) {
    logger().error("CoincAllChanged: %s [ERR %d]", e.message().c_str(), e.code());
    prompts().critical(
        panel_.parentWidget(), panel::tr("Coincidence"),
        panel::tr("An error occurred applying coincidence settings: %1").arg(errorText(e)));
  }
  // A try block of its own, so that the restart is attempted even when the copying above failed.
  try {
    HandleBoardAcqRun(board, paused, 2);
  } catch (const VARNMCAException& e) {
    logger().error("CoincAllChanged: acquisition not restarted: %s [ERR %d]", e.message().c_str(),
                   e.code());
    prompts().critical(panel_.parentWidget(), panel::tr("Coincidence"),
                       panel::tr("The acquisition could not be restarted: %1").arg(errorText(e)));
  }
  coincApplyAll_ = true;
}

void CoincidencePage::DeltaTPlot() {
  Board* board = panel_.activeBoard();
  if (!board) return;
  if (!panel_.rights().requireControlRight(ui_->pushButton_DTPlot)) return;
  const auto& channels = board->channels();
  // The check covers each channel of the board, not only the two in the plot, because coincidence
  // mode is later set on all of them.
  bool fit = channels.size() >= 2;
  for (const auto& c : channels) fit = fit && hasCoincidence(c.get());
  if (!fit) {
    prompts().warning(panel_.parentWidget(), tr("Warning"),
                      tr("The DT Plot tool needs a board of two or more channels with "
                         "coincidence settings."));
    return;
  }

  QString question = QStringLiteral(
      "Coincidence mode will be enabled for both channels and the time differences between "
      "coincident events will be meaured in a Delta T plot.\n Continue enabling the DT Plot "
      "tool?\n");
  bool outside = false;
  try {
    // The modes are read before the user is asked and before anything is written, so a failed read
    // ends the tool with the device unchanged.
    for (const auto& c : channels)
      if (c->getParameter(PARAM_CH_COINC_NEIGHTRG_MODE)->getValue().codename != kCoincidence)
        outside = true;
  } catch (const VARNMCAException& e) {
    reportDtError(panel_.parentWidget(), tr("DT Plot"),
                  tr("An error occurred with the DT Plot tool: %1 [ERR %2]"), e);
    return;
  }
  if (outside)
    question = QStringLiteral(
        "Anticoincidence mode is active for one or more channels.\n The graphical tool can be "
        "used only in coincidence mode.\n Switch to coincidence mode and continue enabling the DT "
        "Plot tool?\n");
  // The plain question is asked until it is answered with Yes once. A channel outside coincidence
  // mode brings its own question each time, since going on changes that channel's mode.
  if (outside || !dtConfirmed_) {
    if (prompts().message(panel_.parentWidget(), QMessageBox::Information, tr("Warning"), question,
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
      return;
    dtConfirmed_ = true;
  }

  // The plot binds channels 0 and 1 only, so only they can be its reference.
  QStringList names;
  for (size_t i = 0; i < 2; ++i) names << QString::fromStdString(channels[i]->getName());
  bool ok = false;
  const QString chosen = prompts().item(panel_.parentWidget(), tr("Reference Ch\n"),
                                        tr("CHANNEL: "), names, 0, false, &ok);
  // The position in the list is the channel number, 0 or 1; a text that is not in the list gives
  // -1 and ends the tool.
  const int reference = names.indexOf(chosen);
  if (!ok || reference < 0) return;

  // Declared outside the guarded block because the restart after that block needs the same flags.
  std::vector<uint8_t> paused;
  bool accepted = false;
  {
    // The guard ends with this inner block, so the panel handles its widgets again by the time the
    // acquisition is restarted.
    ToolGuard guard(dtToolRunning_, panel_.updatingGUI, panel_.updatingParameters);
    // Under the guard this only changes what the box shows; the device gets the mode from the
    // setValue calls below.
    ui_->comboBox_CoincType->setCurrentIndex(1);
    double delays[2] = {0, 0}, windows[2] = {0, 0};
    Channel* pair[2] = {channels[0].get(), channels[1].get()};
    // Becomes true only when both delays and both windows have been read. Without it, a read that
    // failed halfway would let the restore below write the initial zeros to the channels.
    bool remembered = false;
    try {
      HandleBoardAcqRun(board, paused, 1);
      for (int c = 0; c < 2; ++c) {
        delays[c] = pair[c]->getParameter(PARAM_CH_TRIGGER_DELAY)->getValue().number;
        windows[c] = pair[c]->getParameter(PARAM_CH_COINCWIN_LEN)->getValue().number;
      }
      remembered = true;
      // Every channel of the board counts coincidences for the plot.
      for (const auto& c : channels)
        c->getParameter(PARAM_CH_COINC_NEIGHTRG_MODE)->setValue(kCoincidence);

      varn_DeltaTPlot dialog(board, reference, &dtWindowChanged_, dtDelayChanged_,
                             panel_.parentWidget());
      accepted = !dialog.failedToOpen() && prompts().exec(&dialog) == QDialog::Accepted;
      if (accepted) {
        logger().log(kLevelDebug, "Applying settings from DT Spectrum plot.");
        // On acceptance the device keeps what the dialog left there, and only the two boxes catch
        // up. The guard is still up, so they do not write the values a second time.
        if (Channel* channel = panel_.activeChannel()) {
          ui_->doubleSpinBox_CoincL->setValue(
              channel->getParameter(PARAM_CH_COINCWIN_LEN)->currentValue().number);
          ui_->doubleSpinBox_Coinc_delay->setValue(
              channel->getParameter(PARAM_CH_TRIGGER_DELAY)->currentValue().number);
        }
      }
    } catch (const VARNMCAException& e) {
      reportDtError(panel_.parentWidget(), tr("DT Plot"),
                    tr("An error occurred with the DT Plot tool: %1 [ERR %2]"), e);
    }
    // Reached after a dismissed dialog as well as after an exception before acceptance. Only the
    // delays and windows go back: the coincidence mode the user agreed to stays on the channels.
    if (!accepted && remembered) {
      logger().log(kLevelDebug, "Ignoring settings from DT Spectrum plot.");
      try {
        for (int c = 0; c < 2; ++c) {
          pair[c]->getParameter(PARAM_CH_TRIGGER_DELAY)->setValue(delays[c]);
          pair[c]->getParameter(PARAM_CH_COINCWIN_LEN)->setValue(windows[c]);
        }
      } catch (const VARNMCAException& e) {
        reportDtError(panel_.parentWidget(), tr("DT Plot"),
                      tr("The delays and windows could not be put back: %1 [ERR %2]"), e);
      }
    }
  }
  // Runs after each outcome of the block above, so a failure in the tool does not by itself keep
  // the acquisition stopped.
  try {
    HandleBoardAcqRun(board, paused, 2);
  } catch (const VARNMCAException& e) {
    reportDtError(panel_.parentWidget(), tr("DT Plot"),
                  tr("The acquisition could not be restarted: %1 [ERR %2]"), e);
  }
}

void CoincidencePage::afterWrite(ModelParameter* p) {
  Channel* ch = panel_.activeChannel();
  if (!ch) return;
  // The coincidence settings go to every channel where the page says so.
  auto toAll = [&](const char* codename) {
    // Each call asks the tick anew, so the callers below need not test it. The flag is up during
    // the copy, so that controls changed by it are not taken for edits.
    if (!appliesToAll()) return;
    FlagGuard gui(panel_.updatingGUI);
    ApplyParamToAllChannels(ch->getParameter(codename), ch, panel_.parentWidget());
  };
  if (panel::isParam(p, ch, PARAM_CH_COINC_NEIGHTRG_ENABLE)) {
    // A device error while showing the notices is caught and logged in there, so the copy and the
    // button still follow.
    coincidenceCheckedChanged(true);
    toAll(PARAM_CH_COINC_NEIGHTRG_ENABLE);
    refreshDtButton();
  } else if (panel::isParam(p, ch, PARAM_CH_GPIO_INHIBIT_LEN) ||
             panel::isParam(p, ch, PARAM_CH_GPIO_INHIBIT_ENABLE)) {
    // The signal carries both the switch and the length, whichever of the two was written, so a
    // receiver never has to combine it with an older one.
    emit gpioInhibitChanged(gpioOn(), gpioLength());
  } else if (panel::isParam(p, ch, PARAM_CH_COINCWIN_LEN)) {
    toAll(PARAM_CH_COINCWIN_LEN);
  } else if (panel::isParam(p, ch, PARAM_CH_COINC_NEIGHTRG_MODE)) {
    toAll(PARAM_CH_COINC_NEIGHTRG_MODE);
  } else if (panel::isParam(p, ch, PARAM_CH_TRIGGER_DELAY)) {
    // Reads the delay back, so the box shows what the parameter holds and not what was typed.
    showTriggerDelay();
  } else if (panel::isParam(p, ch, PARAM_CH_TRAP_PEAKING) ||
             panel::isParam(p, ch, PARAM_CH_TRAP_TFLAT) ||
             panel::isParam(p, ch, PARAM_CH_TRAP_TRISE)) {
    // The window may not outlast the new peaking time.
    if (ch->hasCoincidence()) clampCoincidenceWindow();
  }
}

}  // namespace VARN
