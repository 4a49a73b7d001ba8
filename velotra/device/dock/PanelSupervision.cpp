// What the panel watches of the hardware on its own: the periodic ping of
// every board, what the parameter monitor polls for the page on show, the
// other connected channels, the input-range warning, and whether the
// hidden register page may stay.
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
#include "CoincidencePage.h"
#include "CustomDialog.h"
#include "CustomParamsPage.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "EnergyFilterPage.h"
#include "HvPage.h"
#include "Model.h"
#include "ModelParameter.h"
#include "Monitor.h"
#include "PanelValues.h"
#include "ProgramTables.h"
#include "Prompts.h"
#include "RegistersPage.h"
#include "Spectra.h"
#include "UserRights.h"
#include "VelotraFileIo.h"
#include "ui_DeviceControlDock.h"
#include "varnmca.h"

namespace VARN {

using panel::tr;

namespace {

const QString kOver = QStringLiteral("Input over range");
const QString kUnder = QStringLiteral("Input under range");
const QString kCustom = QStringLiteral("Custom settings are active");
const QString kWarning = QStringLiteral("Warning: ");

// The marker a user adds by hand to his connection information to get the
// raw register page; the program never writes it.
const QString kRegisterMarker = QStringLiteral("PLOKhqRU");

bool isTrue(ModelParameter* p) { return p && p->getValue().codename == TRUE; }

}  // namespace

void DeviceControlDockWidget::initSupervision() {
  monitor_ = new VARNMonitor(this);
  monitor_->setObjectName(QStringLiteral("panelMonitor"));
  monitor_->period = 1000;
  monitor_->lostFlag = &deviceLostReported;
  pingTimer_ = new QTimer(this);
  pingTimer_->setObjectName(QStringLiteral("pingTimer"));
  connect(pingTimer_, &QTimer::timeout, this, &DeviceControlDockWidget::PingConnectedBoards);
  pingTimer_->start(5000);
  checkHiddenRegisterTab();
}

// ------------------------------------------------------------- ping

void DeviceControlDockWidget::PingConnectedBoards() {
  logger().debug("PingConnectedBoards");
  int i = 0;
  for (Board* board : Model::instance().boards()) {
    const int index = i++;
    if (!board) continue;
    try {
      if (board->checkConnection()) continue;
      // One loss ends the pinging for good, and it is told once.
      pingTimer_->stop();
      if (deviceLostReported) return;
      deviceLostReported = true;
      const QString name = QString::fromStdString(board->getName());
      logger().error("Communication error with device %s", board->getName().c_str());
      prompts().critical(
          parentWidget(), tr("Communication error"),
          tr("Communication with Device ") + name + tr(" lost. Restart Velotra and reconnect."));
    } catch (const VARNMCAException& e) {
      logger().error("Board %d ping error: %s [ERR %d]", index, e.message().c_str(), e.code());
    }
  }
}

// A lost link is told once, by whoever finds it first; the failures that
// follow from it say nothing more.
bool DeviceControlDockWidget::silentAfterLoss(const VARNMCAException& e) {
  if (e.code() != VARN_MCA_ERR_COMMUNICATION && e.code() != VARN_MCA_ERR_TIMEOUT) return false;
  if (deviceLostReported) return true;
  deviceLostReported = true;
  return false;
}

// ------------------------------------------------------------- monitor

void DeviceControlDockWidget::setupMonitor() {
  logger().debug("setupMonitor.");
  QWidget* page = ui_->tabWidget_Settings->currentWidget();
  monitor_->stop();
  try {
    bool start = false;
    if (page == hvPage_) {
      // The HV page's readings have their own one-second timer
      // (refreshHVMonitors); the monitor still runs while it is shown.
      start = true;
    } else if (page == filterPage_) {
      start = filterPage_->setupMonitors();
    }
    if (start) {
      monitor_->period = 1000;
      monitor_->start();
    }
  } catch (const VARNMCAException& e) {
    logger().error("An error occurred getting starting monitor: %s [ERR %d]", e.message().c_str(),
                   e.code());
    if (!silentAfterLoss(e))
      prompts().critical(parentWidget(), QString(),
                         tr("An error occurred starting monitor: %1 [ERR %2].")
                             .arg(QString::fromStdString(e.message()))
                             .arg(e.code()));
  }
  logger().debug("setupMonitor ok");
}

// ------------------------------------------------------------- channels

void DeviceControlDockWidget::fillConnectedChannelsList() {
  logger().debug("fillConnectedChannelsList");
  const QSignalBlocker block(ui_->comboBox_ch);
  ui_->comboBox_ch->clear();
  connectedChannels_ = 1;
  for (Board* b : Model::instance().boards()) {
    if (!b) continue;
    for (const auto& c : b->channels()) {
      if (c.get() == channel_ || !c->isConnected()) continue;
      ui_->comboBox_ch->addItem(QIcon(), QString::fromStdString(c->getName()),
                                ui_->comboBox_ch->count());
      if (b == board_) ++connectedChannels_;
    }
  }
  const bool others = ui_->comboBox_ch->count() > 0;
  ui_->groupBox_Copy->setEnabled(others);
  if (!others && ui_->checkBox_ApplyAll->isChecked()) ui_->checkBox_ApplyAll->setChecked(false);
  ui_->checkBox_ApplyAll->setEnabled(others);
  coincPage_->refreshDtButton();
  logger().debug("fillConnectedChannelsList ok");
}

// ------------------------------------------------------------- input check

QString DeviceControlDockWidget::inputWarning(bool over, bool under, const QString& before) {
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

void DeviceControlDockWidget::CheckInputStatus() {
  logger().debug("CheckInputStatus");
  if (!channel_) return;
  try {
    ModelParameter* ovv = channel_->getParameter(PARAM_CH_INPUT_OVV);
    ModelParameter* unv = channel_->getParameter(PARAM_CH_INPUT_UNV);
    // A channel that cannot tell its input range has nothing to warn of.
    if (!ovv || !unv) return;
    const bool over = isTrue(ovv);
    const bool under = isTrue(unv);
    ui_->lineEdit_warning->setText(inputWarning(over, under, ui_->lineEdit_warning->text()));
    if (!over && !under) logger().debug("CheckInputStatus ok");
  } catch (const VARNMCAException& e) {
    logger().error("CheckInput status error  %s [ERR %d]", e.message().c_str(), e.code());
    if (!silentAfterLoss(e))
      prompts().critical(
          parentWidget(), tr("Input"),
          tr("An error occurred checking input channel status (see log for details.)"));
  }
}

void DeviceControlDockWidget::EnableOVR_UNR(bool enable) {
  if (!channel_) return;
  ModelParameter* p = channel_->getParameter(PARAM_CH_UNR_INHIBIT_ENABLE);
  if (!p) return;
  try {
    p->setValue(std::string(enable ? TRUE : FALSE));
  } catch (const VARNMCAException& e) {
    logger().error("An error occurred setting parameter: %s %s [ERR %d]",
                   PARAM_CH_UNR_INHIBIT_ENABLE, e.message().c_str(), e.code());
  }
}

// ------------------------------------------------------------- register page

// The raw register page needs the marker as the fourth line of the user's
// connection information; with users support on, it is also shown only to
// a user who may manage advanced settings (UpdateGUIForUser re-applies it).
void DeviceControlDockWidget::checkHiddenRegisterTab() {
  QString text = QStringLiteral("disable");
  const QString path = QDir::homePath() + QStringLiteral("/.cInfo");
  std::string bytes, error;
  if (QFile::exists(path) &&
      velotra::readRegularFile(QFile::encodeName(path).toStdString(), 64 * 1024, &bytes, &error)) {
    const QStringList lines = QString::fromUtf8(bytes.data(), int(bytes.size()))
                                  .split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // A fourth line needs the third line's end before it.
    if (lines.size() >= 4) text = lines[3];
  }
  registerPageAllowed_ = text == kRegisterMarker;
  applyRegisterPage();
}

void DeviceControlDockWidget::applyRegisterPage() {
  const bool show = registerPageAllowed_ &&
                    (!userSession().usersSupport() || userSession().hasRight(UserAction(53)));
  const int at = ui_->tabWidget_Settings->indexOf(registersPage_);
  if (!show && at >= 0) ui_->tabWidget_Settings->removeTab(at);
  if (show && at < 0) {
    // Back in its place, after the custom parameters.
    const int after = ui_->tabWidget_Settings->indexOf(customPage_);
    ui_->tabWidget_Settings->insertTab(after >= 0 ? after + 1 : ui_->tabWidget_Settings->count(),
                                       registersPage_, registersPage_->windowTitle());
  }
}

// ------------------------------------------------------------- notices

custom_dialog* DeviceControlDockWidget::notice(int kind) {
  QPointer<custom_dialog>& d = notices_[kind];
  if (!d) d = new custom_dialog(dock_, nullptr, kind);
  return d;
}

// Notices are shown without blocking, while the user has not silenced them.
void DeviceControlDockWidget::showNotice(int kind) {
  custom_dialog* d = notice(kind);
  if (d->askAgain) d->show();
}

bool DeviceControlDockWidget::userMay(const QWidget* control) const {
  const int right = rightForControl(control);
  if (right < 0 || !userSession().usersSupport()) return true;
  if ((right == 47 || right == 48) && userSession().hasRight(UserAction::DetectorHv)) return true;
  return userSession().hasRight(static_cast<UserAction>(right));
}

}  // namespace VARN
