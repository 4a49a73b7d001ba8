// What the panel watches of the hardware on its own: the periodic ping of
// every board, what the parameter monitor polls for the page on show, the
// other connected channels, the warning line and the board information.
#include "BoardSupervision.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "CustomDialog.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "Model.h"
#include "ModelParameter.h"
#include "Monitor.h"
#include "PanelValues.h"
#include "ProgramTables.h"
#include "Prompts.h"
#include "SettingsPage.h"
#include "Spectra.h"
#include "UserRights.h"
#include "VelotraFileIo.h"
#include "ui_DeviceControlDock.h"
#include "varnmca.h"

namespace VARN {

using panel::tr;
using panel::trPanel;

namespace {

// Watches the boards and the active channel for the panel and tells the user what goes wrong. One
// timer pings the boards, while page changes restart or stop the parameter monitor. Both paths,
// and the error handlers that ask silentAfterLoss, share deviceLostReported, so that one lost link
// does not raise a row of message boxes. The warning line has no state beside its own text: the
// input check and the custom settings switch each read the line back and build the next one from
// it.
const QString kOver = QStringLiteral("Input over range");
const QString kUnder = QStringLiteral("Input under range");
const QString kCustom = QStringLiteral("Custom settings are active");
// These phrases are searched for in the line on show as well as written to it, so they stay
// untranslated and none may contain another. A changed wording must go through these constants, or
// the searches stop matching.
const QString kWarning = QStringLiteral("Warning: ");

// A parameter the channel does not have counts as not true. The comparison is with the codename
// text, not with a number.
bool isTrue(ModelParameter* p) { return p && p->getValue().codename == TRUE; }

}  // namespace

BoardSupervision::BoardSupervision(DeviceControlDockWidget& panel)
    : QObject(&panel), panel_(panel), at_(panel.nodes()) {
  monitor_ = new VARNMonitor(this);
  monitor_->setObjectName(QStringLiteral("panelMonitor"));
  monitor_->period = 1000;
  // The monitor gets the address of the flag, not its value, so a loss told on either side
  // silences the other.
  monitor_->lostFlag = &deviceLostReported;
  pingTimer_ = new QTimer(this);
  pingTimer_->setObjectName(QStringLiteral("pingTimer"));
  connect(pingTimer_, &QTimer::timeout, this, &BoardSupervision::PingConnectedBoards);
  pingTimer_->start(5000);
}

void BoardSupervision::PingConnectedBoards() {
  logger().debug("PingConnectedBoards");
  int i = 0;
  // The index counts null entries too, so the number logged for a ping error is the board's place
  // in the model's list.
  for (Board* board : Model::instance().boards()) {
    const int index = i++;
    if (!board) continue;
    try {
      if (board->checkConnection()) continue;
      // One loss ends the pinging for good, and it is told once.
      pingTimer_->stop();
      // The timer is already stopped here, before the message box opens: a modal box runs its own
      // event loop, in which further timeouts would ping again.
      if (deviceLostReported) return;
      deviceLostReported = true;
      const QString name = QString::fromStdString(board->getName());
      logger().error("Communication error with device %s", board->getName().c_str());
      prompts().critical(panel_.parentWidget(), trPanel("Communication error"),
                         trPanel("Communication with Device ") + name +
                             trPanel(" lost. Restart Velotra and reconnect."));
    } catch (const VARNMCAException& e) {
      // An exception is only logged: the timer keeps running, the flag stays as it was and the
      // next board is still tried.
      logger().error("Board %d ping error: %s [ERR %d]", index, e.message().c_str(), e.code());
    }
  }
}

// A lost link is told once, by whoever finds it first; the failures that
// follow from it say nothing more.
bool BoardSupervision::silentAfterLoss(const VARNMCAException& e) {
  // Only communication and timeout errors count as a lost link; others return false and are shown
  // each time. The first loss sets the flag and also returns false, so its caller shows it, and
  // later ones return true. Since asking changes the answer, ask once per failure.
  if (e.code() != VARN_MCA_ERR_COMMUNICATION && e.code() != VARN_MCA_ERR_TIMEOUT) return false;
  if (deviceLostReported) return true;
  deviceLostReported = true;
  return false;
}

void BoardSupervision::setupMonitor() {
  logger().debug("setupMonitor.");
  QWidget* page = panel_.form()->tabWidget_Settings->currentWidget();
  // Stopped before the page is looked at, so a page that watches nothing, or is no SettingsPage,
  // leaves the monitor off.
  monitor_->stop();
  try {
    // A page shown that watches something of its own: the HV page's
    // readings have their own one-second timer, the monitor still runs
    // while it is shown.
    auto* shown = qobject_cast<SettingsPage*>(page);
    const bool start = shown && shown->watchWhileShown();
    if (start) {
      monitor_->period = 1000;
      monitor_->start();
    }
  } catch (const VARNMCAException& e) {
    logger().error("An error occurred getting starting monitor: %s [ERR %d]", e.message().c_str(),
                   e.code());
    if (!silentAfterLoss(e))
      prompts().critical(panel_.parentWidget(), QString(),
                         trPanel("An error occurred starting monitor: %1 [ERR %2].")
                             .arg(QString::fromStdString(e.message()))
                             .arg(e.code()));
  }
  logger().debug("setupMonitor ok");
}

void BoardSupervision::fillConnectedChannelsList() {
  logger().debug("fillConnectedChannelsList");
  // Clearing and refilling the box would otherwise signal a change of index for a list still half
  // built.
  const QSignalBlocker block(panel_.form()->comboBox_ch);
  panel_.form()->comboBox_ch->clear();
  // Starts at 1 for the active channel, which the loop skips. The box lists the channels of every
  // board, but the count takes only those of the active one: with two others there and one on a
  // second board, the box has 3 entries and the count is 3.
  connectedChannels_ = 1;
  for (Board* b : Model::instance().boards()) {
    if (!b) continue;
    for (const auto& c : b->channels()) {
      if (c.get() == at_.channel || !c->isConnected()) continue;
      panel_.form()->comboBox_ch->addItem(QIcon(), QString::fromStdString(c->getName()),
                                          panel_.form()->comboBox_ch->count());
      if (b == at_.board) ++connectedChannels_;
    }
  }
  const bool others = panel_.form()->comboBox_ch->count() > 0;
  panel_.form()->groupBox_Copy->setEnabled(others);
  if (!others && panel_.form()->checkBox_ApplyAll->isChecked())
    panel_.form()->checkBox_ApplyAll->setChecked(false);
  panel_.form()->checkBox_ApplyAll->setEnabled(others);
  // Told last, so that the pages find the list, the count and the Copy group already up to date.
  for (SettingsPage* page : panel_.pages()) page->otherChannelsListed();
  logger().debug("fillConnectedChannelsList ok");
}

// Over range is tested first and so wins when both are set. A second input warning joins the
// first: "Warning: Input under range" with over set becomes "Warning: Input under range. Input
// over range". That pair then stays while either is set, and goes once neither is. A line holding
// none of the known phrases is kept during a warning and dropped when the input is back in range.
QString BoardSupervision::inputWarning(bool over, bool under, const QString& before) {
  if (over) {
    if (before.isEmpty()) return kWarning + kOver;
    if (before.contains(kUnder)) return kWarning + kUnder + QStringLiteral(". ") + kOver;
    if (before.contains(kCustom)) return kWarning + kCustom + QStringLiteral(". ") + kOver;
    return before;
  }
  if (under) {
    if (before.isEmpty()) return kWarning + kUnder;
    if (before.contains(kOver)) return kWarning + kUnder + QStringLiteral(". ") + kOver;
    if (before.contains(kCustom)) return kWarning + kCustom + QStringLiteral(". ") + kUnder;
    return before;
  }
  return before.contains(kCustom) ? kWarning + kCustom : QString();
}

// Switching on leaves a line alone that has neither input warning, unless it is empty. Switching
// off rebuilds the line from the input warning found, over range first, and clears it when there
// is none, whatever else it said.
void BoardSupervision::showCustomSettings(bool on) {
  QLineEdit* warning = panel_.form()->lineEdit_warning;
  const QString line = warning->text();
  if (on) {
    if (line.isEmpty())
      warning->setText(kWarning + kCustom);
    else if (line.contains(kOver))
      warning->setText(kWarning + kOver + QStringLiteral(". ") + kCustom);
    else if (line.contains(kUnder))
      warning->setText(kWarning + kUnder + QStringLiteral(". ") + kCustom);
  } else if (line.contains(kOver)) {
    warning->setText(kWarning + kOver);
  } else if (line.contains(kUnder)) {
    warning->setText(kWarning + kUnder);
  } else {
    warning->clear();
  }
}

void BoardSupervision::setWarning(const QString& text) {
  panel_.form()->lineEdit_warning->setText(text);
}

void BoardSupervision::CheckInputStatus() {
  logger().debug("CheckInputStatus");
  if (!at_.channel) return;
  try {
    ModelParameter* ovv = at_.channel->getParameter(PARAM_CH_INPUT_OVV);
    ModelParameter* unv = at_.channel->getParameter(PARAM_CH_INPUT_UNV);
    // A channel that cannot tell its input range has nothing to warn of.
    if (!ovv || !unv) return;
    const bool over = isTrue(ovv);
    const bool under = isTrue(unv);
    // The line on show goes in as the memory of earlier checks. If reading either parameter
    // throws, this is not reached and the old text stays.
    panel_.form()->lineEdit_warning->setText(
        inputWarning(over, under, panel_.form()->lineEdit_warning->text()));
    if (!over && !under) logger().debug("CheckInputStatus ok");
  } catch (const VARNMCAException& e) {
    logger().error("CheckInput status error  %s [ERR %d]", e.message().c_str(), e.code());
    if (!silentAfterLoss(e))
      prompts().critical(
          panel_.parentWidget(), trPanel("Input"),
          trPanel("An error occurred checking input channel status (see log for details.)"));
  }
}

void BoardSupervision::EnableOVR_UNR(bool enable) {
  if (!at_.channel) return;
  ModelParameter* p = at_.channel->getParameter(PARAM_CH_UNR_INHIBIT_ENABLE);
  if (!p) return;
  try {
    // The value is sent as a codename text. A failure is logged without a message box and does not
    // touch the lost link flag.
    p->setValue(std::string(enable ? TRUE : FALSE));
  } catch (const VARNMCAException& e) {
    logger().error("An error occurred setting parameter: %s %s [ERR %d]",
                   PARAM_CH_UNR_INHIBIT_ENABLE, e.message().c_str(), e.code());
  }
}

custom_dialog* BoardSupervision::notice(int kind) {
  // One dialog is kept per kind, so its askAgain answer lasts from one showing to the next. The
  // QPointer turns null if the dialog is destroyed, and a new one is then made.
  QPointer<custom_dialog>& d = notices_[kind];
  if (!d) d = new custom_dialog(panel_.parentWidget(), nullptr, kind);
  return d;
}

// Notices are shown without blocking, while the user has not silenced them.
void BoardSupervision::showNotice(int kind) {
  custom_dialog* d = notice(kind);
  if (d->askAgain) d->show();
}

// Each notice is shown until the user ticks "Do not show again".
void BoardSupervision::execNotice(int kind) {
  custom_dialog* d = notice(kind);
  if (d->askAgain) prompts().exec(d);
}

void BoardSupervision::showDeviceInfo() {
  if (!at_.board || !at_.channel) {
    logger().warning("showDeviceInfo: Active board or active channel is nullptr.");
    return;
  }
  const DeviceHandle* record = Model::instance().getDeviceRecord(at_.channel);
  // Without a device record the board counts as not opened by address, and the box leaves out the
  // IP line.
  const bool byAddress = record && record->openedByAddress;
  prompts().information(nullptr, trPanel("Device information"),
                        deviceInfoText(*at_.board, byAddress));
}

QString BoardSupervision::deviceInfoText(const Board& board, bool byAddress) {
  const BoardInfo& i = board.info();
  QString text = trPanel("Device Name : %1 \nSerial Number: %2\n")
                     .arg(QString::fromStdString(i.modelName))
                     .arg(i.serial);
  // A board reached by its network address (connection type 14).
  if (byAddress) text += trPanel("IP Address : %1 \n").arg(QString::fromStdString(board.address()));
  // Numbering from %2 is harmless: arg() fills the lowest marker left, so the input channels go to
  // %2 and the HV channels to %3.
  text += trPanel("Input Channels: %2\nHV Channels: %3\n")
              .arg(board.channels().size())
              .arg(board.hvChannels().size());
  // HV channels are numbered from 0 in the text.
  int n = 0;
  for (const auto& hv : board.hvChannels())
    text += trPanel("HV Channel %1 polarity: %2\n")
                .arg(n++)
                .arg(QString::fromStdString(hv->polarity()));
  text += trPanel("FPGA AMC Firmware rel: %1\n").arg(QString::fromStdString(i.secondVersion.text));
  text += cpuServerLine(i.serverVersion);
  if (i.simulated) text += trPanel("Simulated board: no real detector or hardware behind it\n");
  return text;
}

QString BoardSupervision::cpuServerLine(const VersionRecord& v) {
  // The build date is joined first and then fills %3 as one piece, without zero padding: 2024, 3
  // and 5 give "2024-3-5".
  return trPanel("CPU Server rel: %1.%2 Build %3\n")
      .arg(v.major)
      .arg(v.minor)
      .arg(QStringLiteral("%1-%2-%3").arg(v.year).arg(v.month).arg(v.day));
}

// Register writes and configuration texts change settings behind the
// model's back: the next page change shows them.
void BoardSupervision::currentTabChanged(int) {
  if (registersWritten_) {
    // Cleared before the refresh, so a refresh that fails is logged once and not repeated at every
    // page change. The monitor is set up afterwards in either case.
    registersWritten_ = false;
    try {
      panel_.updateGUI();
    } catch (const VARNMCAException& e) {
      logger().error("currentTabChanged: %s [ERR %d]", e.message().c_str(), e.code());
    }
  }
  setupMonitor();
}

}  // namespace VARN
