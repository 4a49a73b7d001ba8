/*
 * Lets the user store the board's settings as a named configuration on the device. The constructor
 * asks the board for the names it holds, copies them into the list widget and names_, and wires
 * the buttons; if that query fails, exec ends at once with Rejected. OkClicked takes a new name or
 * a listed one, refuses what breaks the rules while leaving the dialog open, and calls accept only
 * once the save command has gone through.
 */
#include "SaveConfigDialog.h"

#include <vector>

#include "Board.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "Prompts.h"
#include "ui_save_config_device_dialog.h"
#include "varnmca.h"

namespace VARN {

namespace {

QString failure(const char* text, const VARNMCAException& e) {
  return QString::fromLatin1(text).arg(QString::fromStdString(e.message())).arg(e.code());
}

}  // namespace

save_config_device_dialog::save_config_device_dialog(QWidget* parent, Board* board)
    : QDialog(parent), ui_(std::make_unique<Ui::save_config_device_dialog>()), board_(board) {
  ui_->setupUi(this);
  connect(ui_->pushButton_ok, &QPushButton::clicked, this, &save_config_device_dialog::OkClicked);
  connect(ui_->pushButton_cancel, &QPushButton::clicked, this,
          &save_config_device_dialog::CancelClicked);
  connect(ui_->radioButton_new, &QRadioButton::clicked, this,
          &save_config_device_dialog::NewOption);
  connect(ui_->radioButton_overwrite, &QRadioButton::clicked, this,
          &save_config_device_dialog::NewOption);
  const int entries = CONFIGSAVE_LIST_MAXLEN > 0 ? CONFIGSAVE_LIST_MAXLEN : 0;
  // One byte beyond the longest name, and all bytes zero, so a name that fills the limit still
  // ends in a zero and an entry left unwritten reads as an empty string.
  const size_t room = size_t(CONFIGSAVE_FULLPATH_MAXLEN > 0 ? CONFIGSAVE_FULLPATH_MAXLEN : 0) + 1;
  std::vector<std::vector<char>> buffers(size_t(entries), std::vector<char>(room, '\0'));
  std::vector<char*> pointers;
  // These point into buffers, which must not be resized until the names have been read out of it.
  for (auto& b : buffers) pointers.push_back(b.data());
  int32_t n = 0;
  try {
    if (!board_) throw VARNMCAException("No board.", std::string(), -1);
    board_->sendCommand(
        VARN_MCA_CMD_CONFIG_LIST, 0,
        VARN_MCA_FIELD(VARN_MCA_CONFIG_COUNT) | VARN_MCA_FIELD(VARN_MCA_CONFIG_NAMES), &n,
        pointers.data());
  } catch (const VARNMCAException& e) {
    failed_ = true;
    // The message hangs on parent and not on this, since the dialog itself is not shown after a
    // failed read.
    prompts().critical(
        parent, tr("Config."),
        failure("An error occurred reading configurations from device: %1 [ERR %2]", e));
    return;
  }
  // n comes from the device; holding it between 0 and entries keeps the loop inside the buffers,
  // so a reply of -1 lists nothing.
  n = std::max(0, std::min(n, int32_t(entries)));
  for (int i = 0; i < n; ++i) {
    const QString name = QString::fromUtf8(buffers[size_t(i)].data());
    auto* item = new QListWidgetItem(name, ui_->listWidget);
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    names_ << name;
  }
}

save_config_device_dialog::~save_config_device_dialog() = default;

int save_config_device_dialog::exec() {
  if (failed_) {
    setResult(QDialog::Rejected);
    return QDialog::Rejected;
  }
  return QDialog::exec();
}

void save_config_device_dialog::NewOption(bool) {
  // Both radio buttons lead here, so the state is read from radioButton_new and not from the
  // argument, which belongs to whichever button was clicked.
  const bool isNew = ui_->radioButton_new->isChecked();
  ui_->lineEdit_savename->setEnabled(isNew);
  ui_->listWidget->setEnabled(!isNew);
}

void save_config_device_dialog::OkClicked() {
  auto refuse = [this](const QString& text) { prompts().critical(this, tr("Config."), text); };
  const bool overwrite = !ui_->radioButton_new->isChecked();
  QString name;
  if (!overwrite) {
    name = ui_->lineEdit_savename->text();
    if (name.isEmpty()) return refuse(tr("Enter a name for the new configuration to be saved!"));
    if (names_.contains(name))
      return refuse(
          tr("Configuration name already exists. Enter a different name for the new configuration "
             "to be "
             "saved!"));
  } else {
    QListWidgetItem* current = ui_->listWidget->currentItem();
    if (!current) return refuse(tr("Select the device configuration to be overwritten!"));
    name = current->text();
    if (name == QLatin1String("__default"))
      return refuse(tr("Default configuration cannot be overwritten! Select a different one!"));
  }
  // The device keeps names as UTF-8 bytes in a buffer of fixed room; a
  // longer name would come back cut, or not at all.
  const QByteArray bytes = name.toUtf8();
  // The size counts bytes, not characters, and must leave room for the ending zero: with a limit
  // of 256, 255 bytes pass and 256 are refused.
  if (CONFIGSAVE_FULLPATH_MAXLEN > 0 && bytes.size() >= CONFIGSAVE_FULLPATH_MAXLEN)
    return refuse(
        tr("Configuration name too long: at most %1 bytes.").arg(CONFIGSAVE_FULLPATH_MAXLEN - 1));
  // Saving over a listed name replaces it on the device: nothing is deleted
  // first, so a failed save leaves the stored configuration as it was.
  try {
    board_->sendCommand(VARN_MCA_CMD_CONFIG_SAVE, VARN_MCA_FIELD(VARN_MCA_CONFIG_NAME), 0,
                        bytes.constData());
  } catch (const VARNMCAException& e) {
    logger().log(kLevelError, e.fullText());
    prompts().critical(this, tr("Save config"),
                       failure("An error occurred saving configuration on device: %1 [ERR %2]", e));
    return;
  }
  accept();
}

void save_config_device_dialog::CancelClicked() { reject(); }

}  // namespace VARN
