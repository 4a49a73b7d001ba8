/*
 * Lets the user find a device channel and hands it to the rest of the program. Two classes share
 * one form: the dialog scans, tracks the selected row and opens the channel, while its companion
 * in VARN handles manual connection, reconnection, template choice and the closing of unused
 * boards. Each way of searching fills the same table with free channels. Selecting a row copies it
 * into the companion's connection record, which OpenClicked then uses to find or open the board
 * and emit detectorToOpen. Cancelling removes boards that have no connected channel.
 */
#include "DetectorSearch.h"

#include <QApplication>
#include <QDir>
#include <QSet>
#include <QTimer>
#include <vector>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "ConnectionDialog.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "Model.h"
#include "ModelParameter.h"
#include "Prompts.h"
#include "ReconnectionFile.h"
#include "Spectra.h"
#include "VelotraSettings.h"
#include "ui_DetectorSearch.h"
#include "varnmca.h"

namespace {

const char kTemplateKey[] = "preferences/templateFiles/defaultFullTemplate";

// The item has no owner until setItem gives it to the table.
QTableWidgetItem* centred(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  return item;
}

// The column order is a contract: selectionChanged and OpenClicked read the address from column 1,
// the serial number from 2 and the channel from 3.
void appendRow(QTableWidget* table, const QString& model, const QString& address,
               const QString& serial, int channel) {
  const int row = table->rowCount();
  table->insertRow(row);
  table->setItem(row, 0, centred(model));
  table->setItem(row, 1, centred(address));
  table->setItem(row, 2, centred(serial));
  table->setItem(row, 3, centred(QString::number(channel)));
}

QString fromStd(const std::string& s) { return QString::fromStdString(s); }

// The box text of a device failure: "Error: " and the device's message.
QString errorText(const VARN::VARNMCAException& e) {
  return QStringLiteral("Error: ") + fromStd(e.message());
}

}  // namespace

namespace VARN {

DetectorSearch::DetectorSearch(Ui::DetectorSearch* form, QWidget* dialog)
    : ui_(form), dialog_(dialog) {}

// Derives a device's address from its serial number, four addresses per serial. Serial 20000 gives
// q = 312, which is above 255, so a = 24 + 1 = 25, b = 312 & 0xFF = 56 and c = 80000 % 256 + 2 =
// 130. Serial 12345 gives q = 192, so a = 24, b = 192 and c = 228 + 2 = 230. ReConnect relies on
// the same result to tell how a saved device was reached.
QString DetectorSearch::addressFromSerial(int s) {
  const int q = s / 64;
  int a, b;
  if (q > 255) {
    a = 24 + s / 16384;
    b = q & 0xFF;
  } else {
    a = 24;
    b = q;
  }
  const int c = (4 * s) % 256 + 2;
  return QStringLiteral("172.%1.%2.%3").arg(a).arg(b).arg(c);
}

void DetectorSearch::status(const QString& text) { ui_->lineEdit_Connect->setText(text); }

// Reports one failure in three places: log, status line and message box. logFormat must take a
// string, a string and an integer in that order, for the subject, the device's message and the
// error code.
void DetectorSearch::failed(const char* logFormat, const QString& subject,
                            const QString& statusText, const VARNMCAException& e) {
  logger().error(logFormat, subject.toUtf8().constData(), e.message().c_str(), int(e.code()));
  status(statusText);
  prompts().critical(dialog_, QObject::tr("Device connect"), errorText(e));
}

// Lists the free channels of an open board and returns how many there were. The rows show the
// address and serial number held in record_, so both must be set before the call.
int DetectorSearch::addBoardRows(Board* board, const QString& model) {
  int added = 0;
  const auto& channels = board->channels();
  for (size_t i = 0; i < channels.size(); ++i) {
    if (channels[i]->isConnected()) continue;
    // The row carries the index within the board, not a running count: if channel 0 is connected
    // and channel 1 is free, the single row says 1.
    appendRow(ui_->tableWidget_VARNDev, model, record_.address, QString::number(record_.serial),
              int(i));
    ++added;
  }
  return added;
}

// Fills the table from the one device that record_ describes. A board the model already holds is
// reused, and openBoard is called only when the look-up finds none. A failure leaves the table
// empty and the search buttons as they were, so another device can be tried.
void DetectorSearch::NewSerialSelected() {
  status(QString());
  ui_->tableWidget_VARNDev->setEnabled(true);
  ui_->tableWidget_VARNDev->setRowCount(0);
  Model& model = Model::instance();
  Board* board = nullptr;
  if (record_.type == 1) {
    // The address goes into a device path: it must be a bare host.
    if (!isPlainAddress(record_.address)) {
      status(QStringLiteral("Enter Device info to connect!"));
      return;
    }
    const QString path = QStringLiteral("eth://") + record_.address;
    logger().log(kLevelDebug, "Trying to connect to device with path: " + path.toStdString());
    try {
      board = model.findBoardByAddress(record_.address.toStdString());
      if (!board) {
        status(QStringLiteral("Trying to connect to device with IP address %1 ...")
                   .arg(record_.address));
        // openBoard runs on this thread, so pending events are handled first to let the status
        // text appear.
        QApplication::processEvents();
        board = model.openBoard(path.toStdString());
        board->setAddress(record_.address.toStdString());
      }
    } catch (const VARNMCAException& e) {
      failed("Error connecting device with IP address %s: %s [ERR %d]", record_.address,
             QStringLiteral("Connection to device with IP address %1 failed.").arg(record_.address),
             e);
      return;
    }
    // With an address as the starting point the serial number is known only now; it replaces the
    // one in the record before the rows are built.
    record_.serial = int(board->info().serial);
  } else if (record_.type == 0) {
    // The serial number decides here, so an address left in the record from an earlier search is
    // overwritten.
    record_.address = addressFromSerial(record_.serial);
    const QString path = QStringLiteral("eth://") + record_.address;
    logger().log(kLevelDebug, "Trying to connect to device with path: " + path.toStdString());
    status(QStringLiteral("Looking for device with serial number %1 ...").arg(record_.serial));
    QApplication::processEvents();
    try {
      // A negative number must not reach the cast, which would turn -1 into 4294967295 and look up
      // a different serial.
      board = record_.serial < 0 ? nullptr : model.findBoardBySerial(uint32_t(record_.serial));
      if (!board) {
        status(QStringLiteral("Trying to connect to device with serial number %1 ...")
                   .arg(record_.serial));
        QApplication::processEvents();
        board = model.openBoard(path.toStdString());
      }
    } catch (const VARNMCAException& e) {
      failed(
          "Error connecting device with SN %s: %s [ERR %d]", QString::number(record_.serial),
          QStringLiteral("Connection to device with serial number %1 failed.").arg(record_.serial),
          e);
      return;
    }
  } else {
    status(QStringLiteral("Enter Device info to connect!"));
    return;
  }
  // This is the number the board itself reports, while record_.serial may be the one that was
  // typed in. Look-ups through boardSerial therefore match the open board.
  record_.boardSerial = int(board->info().serial);
  status(QString());
  const QString label = fromStd(board->info().familyName) + QStringLiteral(" S.N. ") +
                        QString::number(record_.serial);
  // Once there are rows to choose from, the other ways of filling the table are switched off. A
  // board without a free channel leaves them usable.
  if (addBoardRows(board, label) > 0) {
    ui_->pushButton_manual->setEnabled(false);
    ui_->pushButton_Scan->setEnabled(false);
    ui_->pushButton_Reconnect->setEnabled(false);
  }
  if (ui_->tableWidget_VARNDev->rowCount() == 0)
    status(QStringLiteral("All channels already connected!"));
}

// NewSerialSelected takes its input from record_, so it may run only after the dialog has been
// accepted and has filled the record.
void DetectorSearch::ConnectManually() {
  auto dialog = std::make_unique<connection_dialog>(nullptr, &record_);
  if (prompts().exec(dialog.get()) == QDialog::Accepted) NewSerialSelected();
}

// First half of a reconnection: reads the saved address, serial number and channel, finds or opens
// the board and starts a timer. finishReconnect does the rest. Missing or unreadable data switches
// the button off, since another click would meet the same file.
void DetectorSearch::ReConnect() {
  // A second run during the delay would overwrite the record and the channel that finishReconnect
  // is about to use.
  if (reconnectPending_) return;
  if (!reconnectionFileExists()) {
    status(QStringLiteral("No valid connection data found.\n"));
    ui_->pushButton_Reconnect->setEnabled(false);
    return;
  }
  // The file's lines become a device path: a tampered file opens nothing.
  QString why;
  const auto info = readReconnectionFile(&why);
  if (!info) {
    status(QStringLiteral("No valid connection data found: %1.").arg(why));
    ui_->pushButton_Reconnect->setEnabled(false);
    return;
  }
  record_.address = info->address;
  record_.serial = int(info->serial);
  const int c = info->channel;
  Model& model = Model::instance();
  const QString path = QStringLiteral("eth://") + record_.address;
  Board* board = nullptr;
  // A saved address equal to the one derived from the saved serial number means that the device
  // can be handled by serial; otherwise it is handled by address. The choice decides the look-up,
  // the record type and the wording of the messages, while the path uses the saved address in both
  // cases.
  const bool bySerial = addressFromSerial(record_.serial) == info->address;
  try {
    if (bySerial) {
      record_.type = 0;
      logger().log(kLevelDebug, "Trying to connect to device with path: " + path.toStdString());
      status(QStringLiteral("Looking for device with serial number %1 ...").arg(record_.serial));
      QApplication::processEvents();
      board = model.findBoardBySerial(info->serial);
      if (!board) {
        status(QStringLiteral("Connecting to channel %1 of device with serial number %2 ...")
                   .arg(c)
                   .arg(record_.serial));
        QApplication::processEvents();
        board = model.openBoard(path.toStdString());
      }
    } else {
      record_.type = 1;
      logger().log(kLevelDebug, "Trying to connect to device with path: " + path.toStdString());
      board = model.findBoardByAddress(record_.address.toStdString());
      if (!board) {
        status(QStringLiteral("Connecting to channel %1 of device with IP address %2 ...")
                   .arg(c)
                   .arg(record_.address));
        QApplication::processEvents();
        board = model.openBoard(path.toStdString());
        board->setAddress(record_.address.toStdString());
      }
    }
  } catch (const VARNMCAException& e) {
    if (bySerial)
      failed("Error connecting device with SN %s: %s [ERR %d]", QString::number(record_.serial),
             QStringLiteral("Connection to channel %1 of device with serial number %2 failed.")
                 .arg(c)
                 .arg(record_.serial),
             e);
    else
      failed("Error connecting device with IP address %s: %s [ERR %d]", record_.address,
             QStringLiteral("Connection to channel %1 of device with IP address %2 failed.")
                 .arg(c)
                 .arg(record_.address),
             e);
    return;
  }
  // The board settles before its channel is taken; a timer rather than a
  // sleep keeps the window alive meanwhile.
  record_.boardSerial = int(board->info().serial);
  // The timer passes no arguments, so the channel waits in a member. Since this object is the
  // timer's context, Qt drops the call if the object is destroyed first.
  reconnectChannel_ = c;
  reconnectPending_ = true;
  ui_->pushButton_Reconnect->setEnabled(false);
  QTimer::singleShot(reconnectDelayMs_, this, &DetectorSearch::finishReconnect);
}

// Second half of a reconnection. The board is looked up again instead of being kept as a pointer,
// because cancelling during the delay runs closeUnusedBoards, which may have removed it.
void DetectorSearch::finishReconnect() {
  reconnectPending_ = false;
  const int c = reconnectChannel_;
  Board* board = Model::instance().findBoardBySerial(uint32_t(record_.boardSerial));
  if (!board) {
    status(QStringLiteral("Connection to channel %1 of device with serial number %2 failed.")
               .arg(c)
               .arg(record_.serial));
    return;
  }
  // The channel number comes from the file and need not suit this board: with two channels, 0 and
  // 1 exist and c = 2 ends here.
  if (c >= int(board->channels().size())) {
    status(QStringLiteral("Device with serial number %1 has no channel %2.")
               .arg(record_.serial)
               .arg(c));
    return;
  }
  if (board->channels()[size_t(c)]->isConnected()) {
    status(QStringLiteral("Channel %1 of device with serial number %2 is already connected.")
               .arg(c)
               .arg(record_.serial));
    return;
  }
  // The button comes back only at this point, when the board is there and the channel is free.
  ui_->pushButton_Reconnect->setEnabled(reconnectionFileExists());
  QTableWidget* table = ui_->tableWidget_VARNDev;
  appendRow(table, fromStd(board->info().modelName), record_.address,
            QString::number(record_.serial), c);
  table->setEnabled(true);
  // The row is selected before the click because the table's selection signal runs
  // selectionChanged, which copies the row into the record and enables the Connect button. click()
  // does nothing on a disabled button.
  table->setCurrentCell(table->rowCount() - 1, 0);
  table->selectRow(table->rowCount() - 1);
  ui_->pushButton_Connect->click();
}

// The chosen path is kept in the record, from which OpenClicked takes it. The check box may have
// been disabled for want of a default template, so it is enabled here before it is ticked.
void DetectorSearch::SelectTemplate() {
  const QString folder = QDir::homePath() + QStringLiteral("/Velotra/Templates");
  QDir().mkpath(folder);  // the dialog opens on it, not on its parent
  record_.templateFile = prompts().openFileName(dialog_, QObject::tr("Template file"), folder,
                                                QObject::tr("GXML files (*.gxml)"));
  if (record_.templateFile.isEmpty()) return;
  ui_->checkBox_apply_def->setText(QObject::tr("Apply settings from template file ") +
                                   record_.templateFile);
  ui_->checkBox_apply_def->setEnabled(true);
  ui_->checkBox_apply_def->setChecked(true);
}

// Removes the boards on which no channel is connected, such as those opened only to list their
// channels. It stops at the first failure and returns false, leaving the remaining boards alone.
bool DetectorSearch::closeUnusedBoards() {
  Model& model = Model::instance();
  for (Board* b : model.boards()) {
    if (!b->allChannelsDisconnected()) continue;
    // Copied before the removal, so that the error handler need not touch the board.
    const std::string address = b->address();
    try {
      model.removeBoard(b);
    } catch (const VARNMCAException& e) {
      logger().log(kLevelError, "Error disconnecting device with IP address: " + address);
      status(
          QStringLiteral("Connection to device with IP address %1 failed.").arg(record_.address));
      prompts().critical(dialog_, QObject::tr("Device connect"), errorText(e));
      return false;
    }
  }
  return true;
}

// The result is ignored, so a board that fails to close does not keep the dialog open.
void DetectorSearch::CancelClicked() { closeUnusedBoards(); }

// A failed write is logged and reported to the caller but shows no message; it costs the user only
// the later reconnection.
bool DetectorSearch::writeConnectionInfo(const QString& address, const QString& serial,
                                         int channel) {
  QString error;
  if (writeReconnectionFile(address, serial, channel, &error)) return true;
  logger().log(kLevelWarning, "Cannot write the reconnection file: " + error.toStdString());
  return false;
}

}  // namespace VARN

// ---- the dialog ----

DetectorSearch::DetectorSearch(QWidget* parent, bool allowTemplate)
    : QDialog(parent), ui_(std::make_unique<Ui::DetectorSearch>()) {
  ui_->setupUi(this);
  setWindowTitle(tr("Devices connection"));
  // The companion borrows the form and this window, so the form must be set up first.
  companion_ = std::make_unique<VARN::DetectorSearch>(ui_.get(), this);
  ui_->lineEdit_Connect->clear();
  ui_->pushButton_Connect->setEnabled(false);
  ui_->pushButton_Reconnect->setEnabled(VARN::reconnectionFileExists());
  if (allowTemplate) {
    const QString path = defaultTemplate();
    if (!path.isEmpty()) {
      ui_->checkBox_apply_def->setText(
          tr("Apply analysis settings from the default template: %1").arg(path));
      templateFile_ = path;
      // The box is set before its signal is connected, so chkBoxApplyDefModelClicked does not run
      // here and templateFile_ has to be assigned directly.
      ui_->checkBox_apply_def->setChecked(true);
    } else {
      ui_->checkBox_apply_def->setText(tr("No default template available"));
      templateFile_.clear();
      ui_->checkBox_apply_def->setChecked(false);
      ui_->checkBox_apply_def->setEnabled(false);
    }
  } else {
    ui_->checkBox_apply_def->setEnabled(false);
    ui_->pushButton_sel_template->setEnabled(false);
  }
  connect(ui_->pushButton_Scan, &QPushButton::clicked, this, &DetectorSearch::findDevices);
  connect(ui_->tableWidget_VARNDev, &QTableWidget::itemSelectionChanged, this,
          &DetectorSearch::selectionChanged);
  connect(ui_->checkBox_apply_def, &QCheckBox::stateChanged, this,
          &DetectorSearch::chkBoxApplyDefModelClicked);
  connect(ui_->pushButton_Connect, &QPushButton::clicked, this, &DetectorSearch::OpenClicked);
  connect(ui_->pushButton_sel_template, &QPushButton::clicked, companion_.get(),
          &VARN::DetectorSearch::SelectTemplate);
  connect(ui_->CloseButton, &QPushButton::clicked, this, &DetectorSearch::CancelClicked);
  connect(ui_->pushButton_manual, &QPushButton::clicked, companion_.get(),
          &VARN::DetectorSearch::ConnectManually);
  connect(ui_->pushButton_Reconnect, &QPushButton::clicked, companion_.get(),
          &VARN::DetectorSearch::ReConnect);
}

DetectorSearch::~DetectorSearch() = default;

// The setting is read on each call, so ticking the box later picks up a changed default. Trimming
// makes a value of nothing but spaces count as no template.
QString DetectorSearch::defaultTemplate() const {
  VelotraSettings settings;
  return settings.value(QString::fromLatin1(kTemplateKey)).toString().trimmed();
}

void DetectorSearch::status(const QString& text) { ui_->lineEdit_Connect->setText(text); }

// Asks the library for the devices it can discover, lists their free channels and returns the
// number of distinct serial numbers. The library writes into buffers made here, so the pointer
// lists are valid only while the vectors behind them keep their size.
int DetectorSearch::findDevices() {
  const int maxEntries = DISCOVERY_LIST_MAXLEN > 0 ? DISCOVERY_LIST_MAXLEN : 0;
  const size_t nameRoom = size_t(DISCOVERY_NAME_MAXLEN > 0 ? DISCOVERY_NAME_MAXLEN : 0) + 1;
  // One byte beyond the library's room keeps every text terminated.
  std::vector<std::vector<char>> models(size_t(maxEntries), std::vector<char>(nameRoom, '\0'));
  std::vector<std::vector<char>> addresses = models;
  std::vector<char*> modelPtrs, addressPtrs;
  for (int i = 0; i < maxEntries; ++i) {
    modelPtrs.push_back(models[size_t(i)].data());
    addressPtrs.push_back(addresses[size_t(i)].data());
  }
  std::vector<int32_t> serials(size_t(maxEntries), 0), channelCounts(size_t(maxEntries), 0);

  QTableWidget* table = ui_->tableWidget_VARNDev;
  table->setEnabled(true);
  // Emptying the table drops the selection, so Connect stays off until a new row is selected.
  ui_->pushButton_Connect->setEnabled(false);
  table->setRowCount(0);
  status(QStringLiteral("Scanning for devices ..."));
  QApplication::processEvents();

  auto discoveryFailed = [this] {
    prompts().critical(this, tr("Device"), QStringLiteral("Discover devices error."));
    status(QStringLiteral("Device scan failed."));
  };
  VARN_MCA_HANDLE root = VARN_MCA_GetChildHandle(0, VARN_MCA_KIND_ROOT, 0);
  if (VARN_MCA_SetData(root, VARN_MCA_DATA_DISCOVERY, 0x1, int32_t(3000)) != 0) discoveryFailed();
  int32_t count = 0;
  if (VARN_MCA_GetData(root, VARN_MCA_DATA_DISCOVERY, 0x3E, &count, modelPtrs.data(),
                       serials.data(), addressPtrs.data(), channelCounts.data()) != 0)
    discoveryFailed();
  // The count comes from the library and bounds every loop below, so it is limited to the size of
  // the buffers; -1 becomes 0.
  count = std::max(0, std::min(count, int32_t(maxEntries)));

  // One device may be reported under several addresses. Serial numbers therefore count devices,
  // and addresses show whether there is more than one way to connect.
  QSet<int32_t> distinctSerials;
  QSet<QString> distinctAddresses;
  for (int i = 0; i < count; ++i) {
    distinctSerials.insert(serials[size_t(i)]);
    distinctAddresses.insert(QString::fromUtf8(addresses[size_t(i)].data()));
  }
  const int d = distinctSerials.size();
  const int a = distinctAddresses.size();
  QString text = d == 0   ? QStringLiteral("No device found.")
                 : d == 1 ? QStringLiteral("Found 1 device.")
                          : QStringLiteral("Found %1 devices.").arg(d);

  VARN::Model& model = VARN::Model::instance();
  int rows = 0;
  for (int i = 0; i < count; ++i) {
    const QString address = QString::fromUtf8(addresses[size_t(i)].data());
    bool duplicate = false;
    // Only a repeat of both serial number and address is dropped. The same serial under another
    // address stays in the list as a further way to connect.
    for (int j = 0; j < i && !duplicate; ++j)
      duplicate = serials[size_t(j)] == serials[size_t(i)] &&
                  QString::fromUtf8(addresses[size_t(j)].data()) == address;
    if (duplicate) continue;
    const uint32_t serial = uint32_t(serials[size_t(i)]);
    VARN::Board* board = model.findBoardBySerial(serial);
    const int channels = std::max(0, int(channelCounts[size_t(i)]));
    for (int c = 0; c < channels; ++c) {
      // A channel can be known as connected only if the model already holds its board. For other
      // boards every reported channel is listed.
      if (board && size_t(c) < board->channels().size() &&
          board->channels()[size_t(c)]->isConnected())
        continue;
      appendRow(table, QString::fromUtf8(models[size_t(i)].data()), address,
                QString::number(serial), c);
      ++rows;
    }
  }
  // One device with two channels, reported under two addresses, gives d = 1, a = 2 and rows = 4:
  // "Found 1 device. 4 connection options are available." Under a single address it gives rows = 2
  // and "2 channels available to connect."
  if (d > 0 && rows == 0)
    text += QStringLiteral("All channels already connected.");
  else if (a > 1)
    text += QStringLiteral(" %1 connection options are available.").arg(rows);
  else if (rows <= 1)
    text += QStringLiteral(" %1 channel available to connect.").arg(rows);
  else
    text += QStringLiteral(" %1 channels available to connect.").arg(rows);
  status(text);
  QApplication::processEvents();
  deviceCount_ = d;
  return d;
}

// Makes the selected row the target of OpenClicked by copying it into the companion's record.
// Clearing the table can also bring control here, with no current row, and then the record stays
// as it is.
void DetectorSearch::selectionChanged() {
  QTableWidget* table = ui_->tableWidget_VARNDev;
  const int row = table->currentRow();
  if (row < 0 || !table->item(row, 3)) return;
  status(QStringLiteral("Selected device number %1 from list.").arg(row + 1));
  const QString address = table->item(row, 1)->text();
  connectionPath_ = address.trimmed();
  VARN::ConnectionRecord& r = companion_->record();
  // Each row carries an address, so the record becomes one by address whichever search made the
  // row.
  r.type = 1;
  r.address = address;
  r.serial = table->item(row, 2)->text().toInt();
  companion_->setChannel(table->item(row, 3)->text().toInt());
  // Lets OpenClicked find a board that is already open by the serial number shown in the row.
  companion_->setBoardSerial(r.serial);
  serialLabel_ = table->item(row, 2)->text();
  ui_->pushButton_Connect->setEnabled(true);
}

// Opens the selected channel and announces it with detectorToOpen. On each early return the dialog
// stays open, with the reason in the status line or in a message box.
void DetectorSearch::OpenClicked() {
  QTableWidget* table = ui_->tableWidget_VARNDev;
  const int row = table->currentRow();
  // A search may have emptied the table since the button was enabled.
  if (row < 0 || !table->item(row, 3)) {
    status(QStringLiteral("Select a channel to connect."));
    ui_->pushButton_Connect->setEnabled(false);
    return;
  }
  VARN::ConnectionRecord& r = companion_->record();
  const int channel = table->item(row, 3)->text().toInt();
  if (!VARN::isPlainAddress(r.address)) {
    status(QStringLiteral("Cannot connect device with address '%1'.").arg(r.address));
    return;
  }
  QString path = QStringLiteral("eth://") + r.address;
  const QString label = QString::number(r.serial) + QStringLiteral("-Ch%1").arg(channel);
  // The port is added to the path only if it differs from the default 56342; 56343 would append
  // ":56343". The path matters only when the board is not open yet.
  if (r.port != VARN::kDefaultPort) path += QStringLiteral(":%1").arg(r.port);
  status(QStringLiteral("Connecting to device..."));
  VARN::Model& model = VARN::Model::instance();
  VARN::Channel* chosen = nullptr;
  try {
    VARN::Board* board = nullptr;
    if (!model.boards().empty() && r.boardSerial >= 0)
      board = model.findBoardBySerial(uint32_t(r.boardSerial));
    if (!board) board = model.openBoard(path.toStdString());
    // Later look-ups by address find the board by the way it was reached.
    board->setAddress(r.address.toStdString());
    if (r.channel < 0 || size_t(r.channel) >= board->channels().size()) {
      status(QStringLiteral("Device with serial number %1 has no channel %2.")
                 .arg(r.serial)
                 .arg(r.channel));
      return;
    }
    chosen = board->channels()[size_t(r.channel)].get();
    // Cleared first, so that a channel without a spectrum or without this parameter does not pass
    // on the sample ID of an earlier attempt.
    sampleId_.clear();
    if (VARN::Spectrum* spectrum = chosen->spectrum())
      if (VARN::ModelParameter* p = spectrum->getParameter(VARN::DATA_PARAM_SPECTRUM_SAMPLE_ID))
        sampleId_ = QString::fromStdString(p->getValue().toString());
  } catch (const VARN::VARNMCAException& e) {
    prompts().critical(this, tr("Device connect"),
                       QStringLiteral("Cannot connect device with path '") + path +
                           QStringLiteral("'. Error: ") + QString::fromStdString(e.message()));
    return;
  }
  // The channel may have been connected since its row was listed, so its state is checked again
  // just before it is handed over.
  if (chosen->isConnected()) {
    status(QStringLiteral("Channel %1 of device with serial number %2 is already connected.")
               .arg(r.channel)
               .arg(r.serial));
    return;
  }
  serialLabel_ = label;
  // From here the path no longer holds the address but the handle of the open channel as text. %p
  // needs a pointer argument, hence the two casts.
  connectionPath_ =
      QString::asprintf("channel://%p", reinterpret_cast<void*>(uintptr_t(chosen->getHandle())));
  deviceType_ = 1000;
  if (!r.templateFile.isEmpty()) templateFile_ = r.templateFile;
  emit detectorToOpen(connectionPath_, deviceType_, serialLabel_, templateFile_, sampleId_);
  // Written only after a successful choice, so that ReConnect offers the channel opened last. A
  // failed write does not stop the dialog from being accepted.
  companion_->writeConnectionInfo(r.address, QString::number(r.serial), r.channel);
  // accept() does not pass through reject(), so closeUnusedBoards is not run and the board just
  // opened stays in the model.
  QDialog::accept();
}

// Keeps templateFile_ in step with the box: the current default when ticked, empty when not. A
// file picked through SelectTemplate is held in the record instead.
void DetectorSearch::chkBoxApplyDefModelClicked(int checked) {
  if (checked != Qt::Unchecked)
    templateFile_ = defaultTemplate();
  else
    templateFile_.clear();
}

void DetectorSearch::CancelClicked() { reject(); }

// Qt also calls this for the Escape key and for closing the window, so unused boards are released
// on those ways out as well as by the button.
void DetectorSearch::reject() {
  // Closing boards can bring up an error box, and a second reject() arriving meanwhile must not
  // start the clean-up again.
  if (cancelling_) return;
  cancelling_ = true;
  companion_->CancelClicked();
  cancelling_ = false;
  QDialog::reject();
}
