// The Free Writes page: any FPGA register of the active board, read, or
// written under the mask of a bit field.
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>

#include "Board.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "SettingsFileParse.h"
#include "Prompts.h"
#include "Ui_DeviceControlDockWidget.h"
#include "UserRights.h"
#include "varnmca.h"

namespace VARN {

bool DeviceControlDockWidget::parseRegisterHex(const QString& text, uint32_t* value,
                                               int maxDigits) {
  return parseRegisterHexText(text, value, maxDigits);
}

uint32_t DeviceControlDockWidget::bitMask(int start, int stop) {
  if (start > stop) std::swap(start, stop);
  start = std::max(0, start);
  stop = std::min(31, stop);
  if (start > stop) return 0;
  const uint64_t width = uint64_t(stop - start + 1);
  return uint32_t(((uint64_t(1) << width) - 1) << start);
}

// Raw register writes bypass every check of the panel: ticking the group
// takes the advanced right and a confirmation; unticking asks nothing.
void DeviceControlDockWidget::EnableAdvanced(bool on) {
  if (!on) return;
  if (!requireControlRight(ui_->groupBox_advanced)) {
    ui_->groupBox_advanced->setChecked(false);
    return;
  }
  const QMessageBox::StandardButton answer = prompts().question(
      parentWidget(), tr("Advanced settings"),
      tr("Advanced settings must be used with extreme caution and by expert users only.\nAre you "
         "sure you want to enable advanced settings?"),
      QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
  if (answer != QMessageBox::Yes) ui_->groupBox_advanced->setChecked(false);
}

void DeviceControlDockWidget::ReadRegister() {
  if (!requireControlRight(ui_->pushButton_ReadReg)) return;
  uint32_t address = 0;
  if (!parseRegisterHex(ui_->lineEdit_register->text(), &address, 4)) {
    prompts().critical(parentWidget(), tr("Error"), tr("Enter register number!"));
    return;
  }
  if (!board_) return;
  uint32_t value = 0;
  const int32_t rc = VARN_MCA_SendCommand(board_->getHandle(), VARN_MCA_CMD_REG_READ,
                                          VARN_MCA_FIELD(VARN_MCA_REG_ADDRESS),
                                          VARN_MCA_FIELD(VARN_MCA_REG_VALUE), address, &value);
  if (rc != VARN_MCA_OK) {
    logger().error("ReadRegister: An error occurred reading register:  [ERR %d]", rc);
    return;
  }
  ui_->lineEdit_value->setText(QString::number(value, 16));
}

void DeviceControlDockWidget::WriteRegister() {
  if (!requireControlRight(ui_->pushButton_WriteReg)) return;
  // A raw register may be one of the supply's: it takes the full HV right.
  if (!requireRight(UserAction::DetectorHv, dock_)) return;
  ui_->lineEdit_status_w->clear();
  uint32_t address = 0, value = 0;
  if (!parseRegisterHex(ui_->lineEdit_value_2->text(), &value, 8)) {
    prompts().critical(parentWidget(), tr("Error"), tr("Enter value to write!"));
    return;
  }
  if (!parseRegisterHex(ui_->lineEdit_register->text(), &address, 4)) {
    prompts().critical(parentWidget(), tr("Error"), tr("Enter register number!"));
    return;
  }
  if (!board_) return;
  // The value is typed as the field's own bits, so it is moved to where
  // the field starts.
  const int start = std::min(ui_->spinBox_startbit->value(), ui_->spinBox_stopbit->value());
  const uint32_t mask = bitMask(ui_->spinBox_startbit->value(), ui_->spinBox_stopbit->value());
  const uint32_t shifted = uint32_t((uint64_t(value) << start) & mask);
  const int32_t rc = VARN_MCA_SendCommand(board_->getHandle(), VARN_MCA_CMD_REG_WRITE,
                                          VARN_MCA_FIELD(VARN_MCA_REG_ADDRESS) |
                                              VARN_MCA_FIELD(VARN_MCA_REG_VALUE) |
                                              VARN_MCA_FIELD(VARN_MCA_REG_MASK),
                                          0, address, shifted, mask);
  registersWritten_ = true;
  if (rc != VARN_MCA_OK) {
    logger().error("WriteRegister: An error occurred writing register:  [ERR %d]", rc);
    ui_->lineEdit_status_w->setText(tr("Write register failed."));
    return;
  }
  ui_->lineEdit_status_w->setText(tr("Register written correctly."));
}

}  // namespace VARN
