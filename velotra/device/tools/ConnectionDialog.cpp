/*
 * Asks for the connection type with its address or serial number and an optional port, and hands
 * them to the caller's record. The type chosen decides which fields are enabled and which one
 * OkClicked demands. The record is written only just before the dialog accepts, so Cancel leaves
 * it untouched.
 */
#include "ConnectionDialog.h"

#include "Prompts.h"
#include "ui_connection_dialog.h"

namespace VARN {

// Only decimal digits count: "007" gives 7, while "0x10" and an empty text give 0.
int decimalOrZero(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok, 10);
  return ok ? v : 0;
}

connection_dialog::connection_dialog(QWidget* parent, ConnectionRecord* target)
    : QDialog(parent), ui_(std::make_unique<Ui::connection_dialog>()), target_(target) {
  ui_->setupUi(this);
  connect(ui_->checkBox_Port, &QCheckBox::clicked, this, &connection_dialog::EnablePortSetting);
  connect(ui_->comboBox_Conn, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &connection_dialog::SetConnectionType);
  connect(ui_->pushButton_cancel, &QPushButton::clicked, this, &connection_dialog::CancelClicked);
  connect(ui_->pushButton_ok, &QPushButton::clicked, this, &connection_dialog::OkClicked);
}

connection_dialog::~connection_dialog() = default;

void connection_dialog::SetConnectionType(int index) {
  // Index 1 is Ethernet, and OkClicked tests the same number, so the combo box entries must keep
  // their order.
  values_.type = index;
  const bool ethernet = index == 1;
  if (!ethernet) ui_->lineEdit_IP->clear();
  ui_->lineEdit_IP->setEnabled(ethernet);
  ui_->label_2->setEnabled(ethernet);
  ui_->lineEdit_SN->setEnabled(!ethernet);
  ui_->label_4->setEnabled(!ethernet);
  ui_->lineEdit_Port->setEnabled(false);
  ui_->label_3->setEnabled(false);
}

void connection_dialog::EnablePortSetting(bool on) {
  ui_->lineEdit_Port->setEnabled(on);
  ui_->label_3->setEnabled(on);
}

void connection_dialog::OkClicked() {
  // Works on a copy, so an entry refused below leaves values_ as it was.
  ConnectionRecord v = values_;
  if (v.type == 1) {
    if (ui_->lineEdit_IP->text().isEmpty()) {
      prompts().critical(this, tr("Error"), tr("Enter IP address to connect!"));
      return;
    }
    v.address = ui_->lineEdit_IP->text();
  } else {
    if (ui_->lineEdit_SN->text().isEmpty()) {
      prompts().critical(this, tr("Error"), tr("Enter serial number to connect!"));
      return;
    }
    v.serial = decimalOrZero(ui_->lineEdit_SN->text());
  }
  if (ui_->checkBox_Port->isChecked()) v.port = decimalOrZero(ui_->lineEdit_Port->text());
  if (target_) {
    target_->type = v.type;
    target_->address = v.address;
    target_->serial = v.serial;
    target_->port = v.port;
  }
  accept();
}

void connection_dialog::CancelClicked() { reject(); }

}  // namespace VARN
