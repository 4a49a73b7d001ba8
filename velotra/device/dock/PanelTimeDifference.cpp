// The time-difference tool launched from the panel: coincidence mode on
// every channel of the board, a reference channel chosen by the user, the
// plot run modally with the board paused around it, and the tool's delays
// and windows kept on Apply or put back on Cancel.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "ModelParameter.h"
#include "Prompts.h"
#include "TimeDifferencePlot.h"
#include "PanelForms.h"

namespace VARN {

namespace {

constexpr char kCoincidence[] = "TRG_MODE_COINC";

// A failure of the tool: logged, then told with the device's message.
void reportDtError(QWidget* parent, const QString& title, const QString& text,
                   const VARNMCAException& e) {
  // The log gets the full exception text. In the message, the first placeholder takes the device's
  // message and the second its code, so texts passed in need both %1 and %2.
  logger().log(kLevelError, "DT Plot: " + e.fullText());
  prompts().critical(parent, title, text.arg(QString::fromStdString(e.message())).arg(e.code()));
}

// Holds the panel's own widget handling back while a tool changes the
// device, whatever way the tool ends.
class ToolGuard {
 public:
  // Keeps references, so the three flags must outlive the guard.
  ToolGuard(bool& tool, bool& gui, bool& mute) : tool_(tool), gui_(gui), mute_(mute) {
    tool_ = gui_ = mute_ = true;
  }
  // Clears the flags to false and does not bring back earlier values, so guards on the same flags
  // must not be nested.
  ~ToolGuard() { tool_ = gui_ = mute_ = false; }
  ToolGuard(const ToolGuard&) = delete;
  ToolGuard& operator=(const ToolGuard&) = delete;

 private:
  bool& tool_;
  bool& gui_;
  bool& mute_;
};

// DeltaTPlot calls this for every channel before anything else, which is why it can later use
// these three parameters without null checks.
bool hasCoincidence(const Channel* c) {
  return c->getParameter(PARAM_CH_COINC_NEIGHTRG_MODE) && c->getParameter(PARAM_CH_TRIGGER_DELAY) &&
         c->getParameter(PARAM_CH_COINCWIN_LEN);
}

}  // namespace

// Runs in a fixed order: check the board, get the user's consent and reference channel, pause the
// acquisition, remember the pair's settings, switch the mode, show the plot, put back or keep the
// settings, restart. Nothing on the device is changed until the user has answered both questions.
void DeviceControlDockWidget::DeltaTPlot() {
  if (!board_) return;
  if (!requireControlRight(coincUi_->pushButton_DTPlot)) return;
  const auto& channels = board_->channels();
  // The size test also makes the later accesses to channels 0 and 1 valid.
  bool fit = channels.size() >= 2;
  for (const auto& c : channels) fit = fit && hasCoincidence(c.get());
  if (!fit) {
    prompts().warning(parentWidget(), tr("Warning"),
                      tr("The DT Plot tool needs a board of two or more channels with "
                         "coincidence settings."));
    return;
  }

  QString question = QStringLiteral(
      "Coincidence mode will be enabled for both channels and the time differences between "
      "coincident events will be meaured in a Delta T plot.\n Continue enabling the DT Plot "
      "tool?\n");
  // One channel in another mode is enough to change the question.
  bool outside = false;
  try {
    for (const auto& c : channels)
      if (c->getParameter(PARAM_CH_COINC_NEIGHTRG_MODE)->getValue().codename != kCoincidence)
        outside = true;
  } catch (const VARNMCAException& e) {
    reportDtError(parentWidget(), tr("DT Plot"),
                  tr("An error occurred with the DT Plot tool: %1 [ERR %2]"), e);
    return;
  }
  if (outside)
    question = QStringLiteral(
        "Anticoincidence mode is active for one or more channels.\n The graphical tool can be "
        "used only in coincidence mode.\n Switch to coincidence mode and continue enabling the DT "
        "Plot tool?\n");
  // The ordinary question is asked until it is accepted once. When a mode has to be switched, it
  // is asked every time, with No as the default.
  if (outside || !dtConfirmed_) {
    if (prompts().message(parentWidget(), QMessageBox::Information, tr("Warning"), question,
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
      return;
    dtConfirmed_ = true;
  }

  // The plot binds channels 0 and 1 only, so only they can be its reference.
  QStringList names;
  for (size_t i = 0; i < 2; ++i) names << QString::fromStdString(channels[i]->getName());
  bool ok = false;
  const QString chosen =
      prompts().item(parentWidget(), tr("Reference Ch\n"), tr("CHANNEL: "), names, 0, false, &ok);
  // Names were added in channel order, so the position in the list serves as the channel index, 0
  // or 1.
  const int reference = names.indexOf(chosen);
  if (!ok || reference < 0) return;

  // Declared outside the guarded block because the same list goes to the pausing call and to the
  // restarting call after it.
  std::vector<uint8_t> paused;
  bool accepted = false;
  {
    ToolGuard guard(dtToolRunning_, updatingGUI, updatingParameters);
    coincUi_->comboBox_CoincType->setCurrentIndex(1);
    double delays[2] = {0, 0}, windows[2] = {0, 0};
    Channel* pair[2] = {channels[0].get(), channels[1].get()};
    bool remembered = false;
    try {
      HandleBoardAcqRun(board_, paused, 1);
      for (int c = 0; c < 2; ++c) {
        delays[c] = pair[c]->getParameter(PARAM_CH_TRIGGER_DELAY)->getValue().number;
        windows[c] = pair[c]->getParameter(PARAM_CH_COINCWIN_LEN)->getValue().number;
      }
      // Set only after all four values were read. If a read throws, the zeros in the arrays are
      // never written to the device as if they were settings.
      remembered = true;
      // Every channel of the board counts coincidences for the plot.
      for (const auto& c : channels)
        c->getParameter(PARAM_CH_COINC_NEIGHTRG_MODE)->setValue(kCoincidence);

      // The dialog lives inside the try block, so it is destroyed before the old values are put
      // back.
      varn_DeltaTPlot dialog(board_, reference, &dtWindowChanged_, dtDelayChanged_, parentWidget());
      // A dialog that failed to open is not run and counts as not accepted, so it takes the same
      // path as Cancel.
      accepted = !dialog.failedToOpen() && prompts().exec(&dialog) == QDialog::Accepted;
      if (accepted) {
        logger().log(kLevelDebug, "Applying settings from DT Spectrum plot.");
        if (channel_) {
          // The spin boxes show the panel's current channel, which need not be one of the plotted
          // pair. They are updated while the guard is still active.
          coincUi_->doubleSpinBox_CoincL->setValue(
              channel_->getParameter(PARAM_CH_COINCWIN_LEN)->currentValue().number);
          coincUi_->doubleSpinBox_Coinc_delay->setValue(
              channel_->getParameter(PARAM_CH_TRIGGER_DELAY)->currentValue().number);
        }
      }
    } catch (const VARNMCAException& e) {
      reportDtError(parentWidget(), tr("DT Plot"),
                    tr("An error occurred with the DT Plot tool: %1 [ERR %2]"), e);
    }
    // Also reached when an exception came before acceptance. Only the delays and windows of the
    // two plotted channels are restored; the coincidence mode set above stays on.
    if (!accepted && remembered) {
      logger().log(kLevelDebug, "Ignoring settings from DT Spectrum plot.");
      try {
        for (int c = 0; c < 2; ++c) {
          pair[c]->getParameter(PARAM_CH_TRIGGER_DELAY)->setValue(delays[c]);
          pair[c]->getParameter(PARAM_CH_COINCWIN_LEN)->setValue(windows[c]);
        }
      } catch (const VARNMCAException& e) {
        reportDtError(parentWidget(), tr("DT Plot"),
                      tr("The delays and windows could not be put back: %1 [ERR %2]"), e);
      }
    }
  }
  // Runs after Apply, Cancel and errors alike, once the guard has cleared its flags. It has its
  // own handler so that a failed restart is reported separately from a failure of the tool.
  try {
    HandleBoardAcqRun(board_, paused, 2);
  } catch (const VARNMCAException& e) {
    reportDtError(parentWidget(), tr("DT Plot"),
                  tr("The acquisition could not be restarted: %1 [ERR %2]"), e);
  }
}

}  // namespace VARN
