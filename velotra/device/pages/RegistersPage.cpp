#include "RegistersPage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTabWidget>
#include <algorithm>

#include "Board.h"
#include "BoardSupervision.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "PanelRights.h"
#include "ProgramTables.h"
#include "Prompts.h"
#include "VelotraFileIo.h"
#include "SettingsFileParse.h"
#include "ui_RegistersPage.h"
#include "UserRights.h"
#include "varnmca.h"

namespace VARN {

RegistersPage::RegistersPage(DeviceControlDockWidget& panel)
    : panel_(panel), ui_(std::make_unique<::Ui::RegistersPage>()) {
  ui_->setupUi(this);
}

RegistersPage::~RegistersPage() = default;

bool RegistersPage::parseRegisterHex(const QString& text, uint32_t* value, int maxDigits) {
  return parseRegisterHexText(text, value, maxDigits);
}

// Bits start to stop, both included; none when start is above stop.
uint32_t RegistersPage::bitMask(int start, int stop) {
  start = std::max(0, start);
  stop = std::min(31, stop);
  if (start > stop) return 0;
  const uint64_t width = uint64_t(stop - start + 1);
  return uint32_t(((uint64_t(1) << width) - 1) << start);
}

// Raw register writes bypass every check of the panel: ticking the group
// takes the advanced right and a confirmation; unticking asks nothing.
void RegistersPage::EnableAdvanced(bool on) {
  if (!on) return;
  if (!panel_.rights().requireControlRight(ui_->groupBox_advanced)) {
    ui_->groupBox_advanced->setChecked(false);
    return;
  }
  const QMessageBox::StandardButton answer = prompts().question(
      panel_.parentWidget(), tr("Advanced settings"),
      tr("Advanced settings must be used with extreme caution and by expert users only.\nAre you "
         "sure you want to enable advanced settings?"),
      QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  if (answer != QMessageBox::Yes) ui_->groupBox_advanced->setChecked(false);
}

void RegistersPage::ReadRegister() {
  if (!panel_.rights().requireControlRight(ui_->pushButton_ReadReg)) return;
  uint32_t address = 0;
  if (!parseRegisterHex(ui_->lineEdit_register->text(), &address, 4)) {
    prompts().critical(panel_.parentWidget(), tr("Error"), tr("Enter register number!"));
    return;
  }
  Board* board = panel_.activeBoard();
  if (!board) return;
  uint32_t value = 0;
  const int32_t rc = VARN_MCA_SendCommand(board->getHandle(), VARN_MCA_CMD_REG_READ,
                                          VARN_MCA_FIELD(VARN_MCA_REG_ADDRESS),
                                          VARN_MCA_FIELD(VARN_MCA_REG_VALUE), address, &value);
  if (rc != VARN_MCA_OK) {
    logger().error("ReadRegister: An error occurred reading register:  [ERR %d]", rc);
    return;
  }
  ui_->lineEdit_value->setText(QString::number(value, 16));
}

void RegistersPage::WriteRegister() {
  if (!panel_.rights().requireControlRight(ui_->pushButton_WriteReg)) return;
  // A raw register may be one of the supply's: it takes the full HV right.
  if (!requireRight(UserAction::DetectorHv, panel_.parentWidget())) return;
  ui_->lineEdit_status_w->clear();
  uint32_t address = 0, value = 0;
  if (!parseRegisterHex(ui_->lineEdit_value_2->text(), &value, 8)) {
    prompts().critical(panel_.parentWidget(), tr("Error"), tr("Enter value to write!"));
    return;
  }
  if (!parseRegisterHex(ui_->lineEdit_register->text(), &address, 4)) {
    prompts().critical(panel_.parentWidget(), tr("Error"), tr("Enter register number!"));
    return;
  }
  Board* board = panel_.activeBoard();
  if (!board) return;
  // The value is the register's whole word: the device takes the bits
  // under the mask from it where they stand, so nothing is shifted here.
  // Bit start above bit stop gives the mask 0: the device is still asked,
  // and changes no bit.
  const uint32_t mask = bitMask(ui_->spinBox_startbit->value(), ui_->spinBox_stopbit->value());
  const int32_t rc = VARN_MCA_SendCommand(board->getHandle(), VARN_MCA_CMD_REG_WRITE,
                                          VARN_MCA_FIELD(VARN_MCA_REG_ADDRESS) |
                                              VARN_MCA_FIELD(VARN_MCA_REG_VALUE) |
                                              VARN_MCA_FIELD(VARN_MCA_REG_MASK),
                                          0, address, value, mask);
  panel_.supervision().noteRegistersWritten();
  if (rc != VARN_MCA_OK) {
    logger().error("WriteRegister: An error occurred writing register:  [ERR %d]", rc);
    ui_->lineEdit_status_w->setText(tr("Write register failed."));
    return;
  }
  ui_->lineEdit_status_w->setText(tr("Register written correctly."));
}

namespace {

// The marker a user adds by hand to his connection information to get the
// raw register page; the program never writes it.
const QString kRegisterMarker = QStringLiteral("PLOKhqRU");

}  // namespace

void RegistersPage::showIfAllowed() {
  auto* stack = parentWidget();
  tabs_ = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
  if (tabs_) after_ = tabs_->widget(tabs_->indexOf(this) - 1);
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
  allowed_ = text == kRegisterMarker;
  applyVisibility();
}

void RegistersPage::applyVisibility() {
  if (!tabs_) return;
  const bool show =
      allowed_ && (!userSession().usersSupport() || userSession().hasRight(UserAction(53)));
  const int at = tabs_->indexOf(this);
  if (!show && at >= 0) tabs_->removeTab(at);
  if (show && at < 0) {
    // Back in its place, after the page it followed.
    const int before = after_ ? tabs_->indexOf(after_) : -1;
    tabs_->insertTab(before >= 0 ? before + 1 : tabs_->count(), this, windowTitle());
  }
}

}  // namespace VARN
