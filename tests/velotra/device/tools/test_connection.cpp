// The devices connection dialog, its manual connection and reconnection on
// the simulated network: scan rows and statuses, Connect's channel reference
// and reconnection file, the search by serial number and by address, and
// reconnection files tampered with.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

#include "Board.h"
#include "Channel.h"
#include "ConnectionDialog.h"
#include "DetectorSearch.h"
#include "Model.h"
#include "Prompts.h"
#include "ReconnectionFile.h"
#include "VelotraSettings.h"
#include "support_tools.h"
#include "ui_DetectorSearch.h"
#include "ui_connection_dialog.h"
#include "varnmca_sim.h"

using namespace toolstest;

namespace {

// Joins the first four cells of each row, which are the device name, address, serial number and
// channel. Each of them must have an item, since QTableWidget::item returns null for an unset
// cell.
QStringList rows(QTableWidget* t) {
  QStringList out;
  for (int r = 0; r < t->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < 4; ++c) cells << t->item(r, c)->text();
    out << cells.join(QLatin1Char('|'));
  }
  return out;
}

// The placeholder keeps a file that cannot be opened apart from one that is empty.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Writes the bytes untouched: without the Text flag no line end is converted, which matters
// because the tests mix CR LF, LF and lone CR.
void writeRaw(const QByteArray& bytes) {
  QFile f(VARN::reconnectionFilePath());
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Fills the manual dialog when ConnectManually runs it.
void pushManual(ScriptedPrompts& p, int type, const QString& ip, const QString& sn,
                const QString& port = QString()) {
  // The function only queues the answer. It runs later, inside the click that opens the dialog, so
  // the lambda must hold copies of the arguments rather than references.
  p.pushDialog(QDialog::Accepted, [=](QDialog* d) {
    auto* f = static_cast<VARN::connection_dialog*>(d)->form();
    // The type is set first, because a change of type can clear the address field.
    f->comboBox_Conn->setCurrentIndex(type);
    f->lineEdit_IP->setText(ip);
    f->lineEdit_SN->setText(sn);
    // A null port leaves the box alone, while an empty but non-null one ticks it and blanks the
    // field. The click raises the box's clicked signal as a user would; setChecked would not.
    if (!port.isNull()) {
      f->checkBox_Port->click();
      f->lineEdit_Port->setText(port);
    }
    f->pushButton_ok->click();
  });
}

}  // namespace

// The tests follow a connection from finding a device to handing over its channel. A scan, the
// manual dialog or the reconnection file fills the companion's record and the table; Connect then
// opens the board, writes the file and emits detectorToOpen. QSignalSpy, the simulator's call
// counts and the recorded messages show which of these steps took place.
class ConnectionTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs before each data row as well as before each test. Tests that loop over cases inside one
  // function have to restore the state themselves.
  void init() { buildNetwork(); }
  void cleanupTestCase() { resetModel(); }

  void addressFromSerial_data();
  void addressFromSerial();
  void scanListsFreeChannels();
  void scanStatuses_data();
  void scanStatuses();
  void connectHandsOverTheChannel();
  void connectKeepsHandAddedLines();
  void connectRefusals();
  void cancelAndEscapeCloseUntakenBoards();
  void manualDialog_data();
  void manualDialog();
  void searchBySerialAndAddress();
  void reconnectBySerialAndAddress();
  void tamperedReconnectionFiles_data();
  void tamperedReconnectionFiles();
  void templateOptions();
  void pictures();
};

// The serial number is split in base 64: the remainder times four plus two is the last octet, the
// quotient is the third, and each 16384 raises the second octet by one. For 1234 the quotient is
// 19 and the remainder 18, giving 19.74. For 20000, 3616 is left after 16384, which is 56 times 64
// plus 32, giving 25.56.130. The cases sit on both sides of each carry.
void ConnectionTest::addressFromSerial_data() {
  QTest::addColumn<int>("serial");
  QTest::addColumn<QString>("address");
  const std::pair<int, const char*> cases[] = {{0, "172.24.0.2"},         {63, "172.24.0.254"},
                                               {64, "172.24.1.2"},        {1234, "172.24.19.74"},
                                               {16383, "172.24.255.254"}, {16384, "172.25.0.2"},
                                               {20000, "172.25.56.130"}};
  for (const auto& [s, a] : cases) QTest::addRow("%d", s) << s << QString::fromLatin1(a);
}

void ConnectionTest::addressFromSerial() {
  QFETCH(int, serial);
  QFETCH(QString, address);
  QCOMPARE(VARN::DetectorSearch::addressFromSerial(serial), address);
}

void ConnectionTest::scanListsFreeChannels() {
  // Channel 0 of 20000 is taken by a view; 1234's duplicate listing gives
  // one set of rows, 65's second address a second set.
  DeviceHandle* taken = takeChannel(openBoard("eth://172.25.56.130"), 0);
  // The channel must be taken before the scan, since the rows are built from what is free at that
  // moment.
  QVERIFY(taken);
  ScopedPrompts p;
  DetectorSearch d(nullptr, false);
  // Devices are counted by serial number: 1234, 65 and 20000 make three, though 65 answers at two
  // addresses and 20000 has no free channel to list.
  QCOMPARE(d.findDevices(), 3);
  QCOMPARE(d.deviceCount(), 3);
  QCOMPARE(rows(d.form()->tableWidget_VARNDev),
           (QStringList{"QL1100|192.168.1.10|1234|0", "QL1100|192.168.1.10|1234|1",
                        "QL1100|192.168.1.10|1234|2", "QL1100|192.168.1.10|1234|3",
                        "QR8831|172.24.1.6|65|0", "QR8831|172.24.1.6|65|1", "QR8831|10.0.0.9|65|0",
                        "QR8831|10.0.0.9|65|1"}));
  // Four channels of 1234 and two of 65 at each of its two addresses make eight. These are called
  // options, not channels, because two rows may lead to the same channel.
  QCOMPARE(d.form()->lineEdit_Connect->text(),
           QStringLiteral("Found 3 devices. 8 connection options are available."));
  QVERIFY(!d.form()->pushButton_Connect->isEnabled());
  // Rows count from zero and the status from one, so row 2 reads as device number 3. Selecting a
  // row is also what fills the companion's record and enables Connect.
  d.form()->tableWidget_VARNDev->selectRow(2);
  QCOMPARE(d.form()->lineEdit_Connect->text(),
           QStringLiteral("Selected device number 3 from list."));
  QVERIFY(d.form()->pushButton_Connect->isEnabled());
  QCOMPARE(d.companion()->record().channel, 2);
  QCOMPARE(d.companion()->record().boardSerial, 1234);
  QCOMPARE(d.companion()->record().type, 1);
  QVERIFY(p.scripted.asked().isEmpty());
}

void ConnectionTest::scanStatuses_data() {
  QTest::addColumn<QString>("network");
  QTest::addColumn<QString>("status");
  QTest::addColumn<int>("rows");
  QTest::newRow("none") << "none"
                        << "No device found. 0 channel available to connect." << 0;
  QTest::newRow("one free channel") << "one"
                                    << "Found 1 device. 1 channel available to connect." << 1;
  QTest::newRow("all taken") << "taken"
                             << "Found 1 device.All channels already connected." << 0;
  // Only 65 is left on the network: two channels at two addresses give four options for a single
  // device.
  QTest::newRow("one device at two addresses")
      << "two"
      << "Found 1 device. 4 connection options are available." << 4;
  // The scan goes on with the count the failed read left: none.
  QTest::newRow("discovery fails") << "fails"
                                   << "No device found. 0 channel available to connect." << 0;
}

void ConnectionTest::scanStatuses() {
  QFETCH(QString, network);
  QFETCH(QString, status);
  // This local hides the helper function of the same name for the rest of the test.
  QFETCH(int, rows);
  // Builds the network a second time, after init, so that "none" can start with no devices at all.
  buildNetwork(network != "none");
  if (network == "one" || network == "taken") {
    // Leaves 20000 alone on the network, with its single channel; the "two" case below leaves only
    // 65.
    VARN_SIM_RemoveDevice(kSerialA);
    VARN_SIM_RemoveDevice(kSerialB);
  }
  if (network == "two") {
    VARN_SIM_RemoveDevice(kSerialA);
    VARN_SIM_RemoveDevice(kSerialC);
  }
  if (network == "taken") QVERIFY(takeChannel(openBoard("eth://172.25.56.130"), 0));
  if (network == "fails")
    VARN_SIM_InjectFailure(VARN_SIM_OP_GETDATA, VARN_MCA_DATA_DISCOVERY, VARN_MCA_ERR_COMMUNICATION,
                           0, -1);
  ScopedPrompts p;
  DetectorSearch d(nullptr, false);
  d.findDevices();
  // Ends the injected failure before any check can return early, so that it does not reach into
  // the next data row.
  VARN_SIM_ClearFailures();
  QCOMPARE(d.form()->tableWidget_VARNDev->rowCount(), rows);
  // The failure is told in one box, and the status line still gets its ordinary text for an empty
  // result.
  if (network == "fails") {
    QCOMPARE(p.scripted.asked().size(), 1);
    QCOMPARE(p.scripted.asked()[0].title, QStringLiteral("Device"));
    QCOMPARE(p.scripted.asked()[0].text, QStringLiteral("Discover devices error."));
  }
  QCOMPARE(d.form()->lineEdit_Connect->text(), status);
}

void ConnectionTest::connectHandsOverTheChannel() {
  ScopedPrompts p;
  DetectorSearch d(nullptr, true);
  // The spy has to exist before Connect is clicked, because it records only what is emitted after
  // its creation.
  QSignalSpy spy(&d, &DetectorSearch::detectorToOpen);
  d.findDevices();
  d.form()->tableWidget_VARNDev->selectRow(2);
  // Taken after the scan, so the difference of one below is the open made by Connect alone.
  const int opens = int(VARN_SIM_CallCount(VARN_SIM_OP_OPEN));
  d.form()->pushButton_Connect->click();
  QCOMPARE(d.result(), int(QDialog::Accepted));
  QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_OPEN), int64_t(opens + 1));
  QCOMPARE(spy.size(), 1);
  const QList<QVariant> args = spy.first();
  VARN::Board* board = VARN::Model::instance().findBoardBySerial(kSerialA);
  QVERIFY(board);
  // The reference is the channel's handle printed as a pointer, so it means something only inside
  // this process. The test builds the expected text from the same handle with the same %p format,
  // whose look differs between platforms.
  const VARN_MCA_HANDLE ch = board->channels()[2]->getHandle();
  QCOMPARE(args[0].toString(),
           QString::asprintf("channel://%p", reinterpret_cast<void*>(uintptr_t(ch))));
  QCOMPARE(args[1].toInt(), 1000);
  QCOMPARE(args[2].toString(), QStringLiteral("1234-Ch2"));
  // The template argument is empty because no default template is set and none was chosen.
  QCOMPARE(args[3].toString(), QString());
  // Address, serial number and channel, separated by CR LF, with no line end after the channel.
  QCOMPARE(readAll(VARN::reconnectionFilePath()), QByteArray("192.168.1.10\r\n1234\r\n2"));
  // The device adapter takes the reference as it stands, and the channel
  // then counts as connected.
  DeviceHandle* record = nullptr;
  // Opens the emitted reference just as it was received. The record has to wrap the same handle,
  // which shows that the channel already open is used and not a second one.
  QCOMPARE(OpenDeviceEx(args[0].toString().toLatin1().constData(), 1000, &record, 2000), 0);
  QVERIFY(record);
  QCOMPARE(int(VARN::Model::deviceRecordHandle(record)), int(ch));
  QVERIFY(board->channels()[2]->isConnected());
  QCOMPARE(StartAcquisition(record), 0);
  // Comes last, because the record must not be used after it is closed.
  CloseDevice(record);
}

// A marker line added by hand (the register page's) stays after the three
// lines a connection writes; a file of three lines stays at three.
void ConnectionTest::connectKeepsHandAddedLines() {
  // The three new lines are written with CR LF, whatever the old file used, and the remainder
  // follows byte for byte: "PLOKhqRU\nnote" keeps its LF. LF, CR LF and a lone CR each count as
  // one line end when the old lines are skipped. In the last case only a line end follows the
  // third line, so nothing is left to keep and it goes.
  const struct {
    QByteArray before, after;
  } cases[] = {
      {"10.0.0.1\r\n99\r\n0\r\nPLOKhqRU\r\n", "192.168.1.10\r\n1234\r\n2\r\nPLOKhqRU\r\n"},
      {"10.0.0.1\n99\n0\nPLOKhqRU\nnote", "192.168.1.10\r\n1234\r\n2\r\nPLOKhqRU\nnote"},
      {"10.0.0.1\r99\r0\rPLOKhqRU", "192.168.1.10\r\n1234\r\n2\r\nPLOKhqRU"},
      {"10.0.0.1\r\n99\r\n0", "192.168.1.10\r\n1234\r\n2"},
      {"10.0.0.1\r\n99\r\n0\r\n", "192.168.1.10\r\n1234\r\n2"},
  };
  for (const auto& c : cases) {
    // init ran once for the whole function, so each case builds the network again to lose the
    // board its predecessor opened.
    buildNetwork();
    writeRaw(c.before);
    ScopedPrompts p;
    DetectorSearch d(nullptr, true);
    d.findDevices();
    d.form()->tableWidget_VARNDev->selectRow(2);
    d.form()->pushButton_Connect->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(readAll(VARN::reconnectionFilePath()), c.after);
  }
}

void ConnectionTest::connectRefusals() {
  ScopedPrompts p;
  {
    // No row: refused with a status, nothing opened or emitted.
    DetectorSearch d(nullptr, false);
    QSignalSpy spy(&d, &DetectorSearch::detectorToOpen);
    // Connect is normally disabled while no row is selected. Enabling it by hand makes the later
    // check mean something: the refusal itself has to disable it again.
    d.form()->pushButton_Connect->setEnabled(true);
    const int64_t opens = VARN_SIM_CallCount(VARN_SIM_OP_OPEN);
    // Calls the slot directly, so the refusal is tested in the handler and not only through the
    // state of the button.
    d.OpenClicked();
    QCOMPARE(spy.size(), 0);
    QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_OPEN), opens);
    QVERIFY(!d.form()->pushButton_Connect->isEnabled());
    QVERIFY(!QFile::exists(VARN::reconnectionFilePath()));
  }
  {
    // A device that fails to open: the box of the path, nothing written.
    DetectorSearch d(nullptr, false);
    QSignalSpy spy(&d, &DetectorSearch::detectorToOpen);
    d.findDevices();
    d.form()->tableWidget_VARNDev->selectRow(0);
    // The link is lost after the scan, so the row is still there to select, and it is restored
    // before the checks, which may leave the function early.
    VARN_SIM_SetLinkLost(kSerialA, VARN_MCA_ERR_COMMUNICATION);
    d.form()->pushButton_Connect->click();
    VARN_SIM_SetLinkLost(kSerialA, 0);
    QCOMPARE(spy.size(), 0);
    QCOMPARE(p.scripted.asked().size(), 1);
    QCOMPARE(p.scripted.asked()[0].title, QStringLiteral("Device connect"));
    QVERIFY(p.scripted.asked()[0].text.startsWith(
        QStringLiteral("Cannot connect device with path 'eth://192.168.1.10'. Error: ")));
    // The file is written only once a connection has succeeded; a failed attempt must not replace
    // the last good target.
    QVERIFY(!QFile::exists(VARN::reconnectionFilePath()));
    QVERIFY(d.isVisible() == false && d.result() != QDialog::Accepted);
  }
  {
    // A channel the board does not have (a listing that claims more).
    DetectorSearch d(nullptr, false);
    QSignalSpy spy(&d, &DetectorSearch::detectorToOpen);
    d.findDevices();
    QTableWidget* t = d.form()->tableWidget_VARNDev;
    // The cell is changed before the row is selected, because the selection is what copies the
    // channel into the record. The board has channels 0 to 3, so 7 passes the table and fails only
    // when the opened board is asked.
    t->item(3, 3)->setText(QStringLiteral("7"));
    t->selectRow(3);
    d.form()->pushButton_Connect->click();
    QCOMPARE(spy.size(), 0);
    QCOMPARE(d.form()->lineEdit_Connect->text(),
             QStringLiteral("Device with serial number 1234 has no channel 7."));
  }
}

void ConnectionTest::cancelAndEscapeCloseUntakenBoards() {
  ScopedPrompts p;
  VARN::Model& m = VARN::Model::instance();
  // This board belongs to a view throughout the test, so neither way of leaving the dialog may
  // close it.
  QVERIFY(takeChannel(openBoard("eth://172.25.56.130"), 0));
  for (const char* how : {"cancel", "escape"}) {
    openBoard("eth://192.168.1.10");
    // In the second round the count of two also shows that the first round did close its board.
    QCOMPARE(int(m.boards().size()), 2);
    DetectorSearch d(nullptr, false);
    d.show();
    if (QByteArray(how) == "cancel")
      d.form()->CloseButton->click();
    else
      QTest::keyClick(&d, Qt::Key_Escape);
    QCOMPARE(d.result(), int(QDialog::Rejected));
    settle();
    // The board nobody took is closed; the one a view holds stays.
    QCOMPARE(int(m.boards().size()), 1);
    QCOMPARE(m.boards()[0]->info().serial, kSerialC);
  }
}

void ConnectionTest::manualDialog_data() {
  QTest::addColumn<int>("type");
  QTest::addColumn<QString>("ip");
  QTest::addColumn<QString>("sn");
  QTest::addColumn<QString>("port");  // null: box unchecked
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<QString>("record");  // type|address|serial|port
  QTest::addColumn<QString>("error");
  QTest::newRow("usb") << 0 << ""
                       << "1234" << QString() << true << "0|127.0.0.1|1234|56342"
                       << "";
  QTest::newRow("ethernet") << 1 << "192.168.1.10"
                            << "" << QString() << true << "1|192.168.1.10|0|56342"
                            << "";
  QTest::newRow("port 8000") << 1 << "192.168.1.10"
                             << ""
                             << "8000" << true << "1|192.168.1.10|0|8000"
                             << "";
  // A ticked box with an empty field gives port 0, not the default.
  QTest::newRow("empty port") << 0 << ""
                              << "12"
                              << "" << true << "0|127.0.0.1|12|0"
                              << "";
  // Text that is not a number counts as serial number 0; only an empty field is refused.
  QTest::newRow("serial not a number") << 0 << ""
                                       << "12a" << QString() << true << "0|127.0.0.1|0|56342"
                                       << "";
  // A refused entry must leave the caller's record as it was, so the expected record is the set of
  // marker values the test put in.
  QTest::newRow("no address") << 1 << ""
                              << "" << QString() << false << "9|x|9|9"
                              << "Enter IP address to connect!";
  QTest::newRow("no serial") << 0 << ""
                             << "" << QString() << false << "9|x|9|9"
                             << "Enter serial number to connect!";
}

void ConnectionTest::manualDialog() {
  QFETCH(int, type);
  QFETCH(QString, ip);
  QFETCH(QString, sn);
  QFETCH(QString, port);
  QFETCH(bool, accepted);
  QFETCH(QString, record);
  QFETCH(QString, error);
  ScopedPrompts p;
  VARN::ConnectionRecord r;
  // Values that no accepted case produces, so a field the dialog failed to write, or wrote on a
  // refusal, stands out.
  r.type = 9;
  r.address = "x";
  r.serial = 9;
  r.port = 9;
  VARN::connection_dialog d(nullptr, &r);
  auto* f = d.form();
  QVERIFY(!f->label_2->isEnabled());
  f->comboBox_Conn->setCurrentIndex(type);
  f->lineEdit_IP->setText(ip);
  f->lineEdit_SN->setText(sn);
  if (!port.isNull()) {
    QVERIFY(!f->lineEdit_Port->isEnabled() || type == 0);
    f->checkBox_Port->click();
    QVERIFY(f->lineEdit_Port->isEnabled());
    f->lineEdit_Port->setText(port);
  }
  f->pushButton_ok->click();
  QCOMPARE(d.result() == QDialog::Accepted, accepted);
  // Reads the caller's own record, which the dialog fills through the pointer when OK is accepted.
  QCOMPARE(QStringLiteral("%1|%2|%3|%4").arg(r.type).arg(r.address).arg(r.serial).arg(r.port),
           record);
  if (!error.isEmpty()) {
    QCOMPARE(p.scripted.asked().size(), 1);
    QCOMPARE(p.scripted.asked()[0].title, QStringLiteral("Error"));
    QCOMPARE(p.scripted.asked()[0].text, error);
  }
  // Back to "USB" clears the address.
  f->comboBox_Conn->setCurrentIndex(1);
  f->lineEdit_IP->setText("1.2.3.4");
  f->comboBox_Conn->setCurrentIndex(0);
  QVERIFY(f->lineEdit_IP->text().isEmpty());
}

void ConnectionTest::searchBySerialAndAddress() {
  ScopedPrompts p;
  {
    // By serial number: the address comes from the serial number, and the
    // board is opened there.
    DetectorSearch d(nullptr, false);
    // The answer is queued before the click, because the manual dialog opens and finishes within
    // it.
    pushManual(p.scripted, 0, "", "20000");
    d.form()->pushButton_manual->click();
    QCOMPARE(rows(d.form()->tableWidget_VARNDev),
             QStringList{"OstrelOne S.N. 20000|172.25.56.130|20000|0"});
    // Once a search has found its device, manual entry and scan are both shut, so that the table
    // and the record keep describing that device.
    QVERIFY(!d.form()->pushButton_manual->isEnabled());
    QVERIFY(!d.form()->pushButton_Scan->isEnabled());
    QCOMPARE(d.companion()->record().address, QStringLiteral("172.25.56.130"));
    // With the device's port the connect path carries it.
    d.companion()->record().port = 8000;
    QSignalSpy spy(&d, &DetectorSearch::detectorToOpen);
    d.form()->tableWidget_VARNDev->selectRow(0);
    d.form()->pushButton_Connect->click();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.first()[2].toString(), QStringLiteral("20000-Ch0"));
  }
  // Closes the boards of the first block, so that the next search has to open its own.
  resetModel();
  {
    // By address, at a port other than the default: the serial number comes
    // from the board; a board already held is not opened twice.
    DetectorSearch d(nullptr, false);
    pushManual(p.scripted, 1, "192.168.1.10", "", "56342");
    d.form()->pushButton_manual->click();
    // No serial number was entered, so 1234 can only have come from the opened board.
    QCOMPARE(d.companion()->record().serial, 1234);
    QCOMPARE(d.form()->tableWidget_VARNDev->rowCount(), 4);
    QCOMPARE(d.form()->tableWidget_VARNDev->item(0, 0)->text(), QStringLiteral("Tridel S.N. 1234"));
    const int64_t opens = VARN_SIM_CallCount(VARN_SIM_OP_OPEN);
    // Repeats the search with the same record. The open count stays as it was because the board is
    // still in the model.
    d.companion()->NewSerialSelected();
    QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_OPEN), opens);
  }
  {
    // Every channel taken: no row, the buttons stay.
    VARN::Board* b = VARN::Model::instance().findBoardBySerial(kSerialA);
    for (int c = 0; c < 4; ++c) QVERIFY(takeChannel(b, c));
    DetectorSearch d(nullptr, false);
    // Fills the record directly and skips the manual dialog, which lets the blocks below try
    // values that the dialog would not give.
    d.companion()->record().type = 1;
    d.companion()->record().address = "192.168.1.10";
    d.companion()->NewSerialSelected();
    QCOMPARE(d.form()->tableWidget_VARNDev->rowCount(), 0);
    QCOMPARE(d.form()->lineEdit_Connect->text(), QStringLiteral("All channels already connected!"));
    QVERIFY(d.form()->pushButton_Scan->isEnabled());
  }
  {
    // Type 2, an address carrying a path, a device that is not there.
    DetectorSearch d(nullptr, false);
    const int64_t opens = VARN_SIM_CallCount(VARN_SIM_OP_OPEN);
    d.companion()->record().type = 2;
    d.companion()->NewSerialSelected();
    QCOMPARE(d.form()->lineEdit_Connect->text(), QStringLiteral("Enter Device info to connect!"));
    d.companion()->record().type = 1;
    // The address goes into a connection path, so one that carries a path of its own is refused
    // before anything is opened. The unchanged open count covers this case and type 2 together.
    d.companion()->record().address = "10.0.0.9/../x";
    d.companion()->NewSerialSelected();
    QCOMPARE(d.form()->lineEdit_Connect->text(), QStringLiteral("Enter Device info to connect!"));
    QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_OPEN), opens);
    p.scripted.clearAsked();
    d.companion()->record().type = 0;
    d.companion()->record().serial = 777;
    d.companion()->NewSerialSelected();
    QCOMPARE(d.form()->lineEdit_Connect->text(),
             QStringLiteral("Connection to device with serial number 777 failed."));
    QCOMPARE(p.scripted.asked().size(), 1);
    QCOMPARE(p.scripted.asked()[0].title, QStringLiteral("Device connect"));
    QVERIFY(p.scripted.asked()[0].text.startsWith(QStringLiteral("Error: ")));
  }
}

void ConnectionTest::reconnectBySerialAndAddress() {
  ScopedPrompts p;
  struct Case {
    QByteArray file;
    int type;
    uint32_t serial;
    int channel;
  };
  // 20000 lives at the address its serial number gives; 1234 does not.
  const Case cases[] = {{"172.25.56.130\r\n20000\r\n0", 0, kSerialC, 0},
                        {"192.168.1.10\n1234\n3\nmore", 1, kSerialA, 3}};
  for (const Case& k : cases) {
    resetModel();
    writeRaw(k.file);
    DetectorSearch d(nullptr, false);
    // Without a delay the attempt runs as soon as the event loop turns, which the QTRY macros
    // below see to.
    d.companion()->setReconnectDelay(0);
    if (k.serial == kSerialC) d.companion()->record().port = 8000;
    // The file was written before the dialog was built, and its presence is what enables the
    // button.
    QVERIFY(d.form()->pushButton_Reconnect->isEnabled());
    QSignalSpy spy(&d, &DetectorSearch::detectorToOpen);
    d.form()->pushButton_Reconnect->click();
    // The type is already settled when the click returns; the connection itself comes later, which
    // is why the signal is waited for.
    QCOMPARE(d.companion()->record().type, k.type);
    QTRY_COMPARE(spy.size(), 1);
    QCOMPARE(spy.first()[2].toString(), QStringLiteral("%1-Ch%2").arg(k.serial).arg(k.channel));
    QCOMPARE(d.result(), int(QDialog::Accepted));
  }
  {
    // The channel is taken meanwhile: told, nothing emitted.
    writeRaw("192.168.1.10\r\n1234\r\n1");
    // Board 1234 is still open from the second case, because the model is reset only at the start
    // of a round.
    QVERIFY(takeChannel(VARN::Model::instance().findBoardBySerial(kSerialA), 1));
    DetectorSearch d(nullptr, false);
    d.companion()->setReconnectDelay(0);
    QSignalSpy spy(&d, &DetectorSearch::detectorToOpen);
    d.form()->pushButton_Reconnect->click();
    // Waits for the attempt to end instead of for a signal, since a refusal emits none and the
    // absence can only be judged afterwards.
    QTRY_VERIFY(!d.companion()->reconnecting());
    QCOMPARE(spy.size(), 0);
    QCOMPARE(d.form()->lineEdit_Connect->text(),
             QStringLiteral("Channel 1 of device with serial number 1234 is already connected."));
    QVERIFY(!d.form()->pushButton_Reconnect->isEnabled());
  }
}

// Each file spoils one thing: the number of lines, the form of the address, the range of a number,
// or the size. The address must be bare, so a scheme, a port, a path or even a trailing blank
// refuses it. 99999999999 does not fit into 32 bits, where the largest value is 4294967295.
void ConnectionTest::tamperedReconnectionFiles_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::newRow("empty") << QByteArray();
  QTest::newRow("two lines") << QByteArray("192.168.1.10\r\n1234");
  QTest::newRow("scheme") << QByteArray("eth://192.168.1.10\r\n1234\r\n0");
  QTest::newRow("port") << QByteArray("192.168.1.10:8000\r\n1234\r\n0");
  QTest::newRow("path") << QByteArray("192.168.1.10/x\r\n1234\r\n0");
  QTest::newRow("blank in address") << QByteArray("192.168.1.10 \r\n1234\r\n0");
  QTest::newRow("text serial") << QByteArray("192.168.1.10\r\nabc\r\n0");
  QTest::newRow("negative serial") << QByteArray("192.168.1.10\r\n-5\r\n0");
  QTest::newRow("serial too large") << QByteArray("192.168.1.10\r\n99999999999\r\n0");
  QTest::newRow("negative channel") << QByteArray("192.168.1.10\r\n1234\r\n-1");
  // Well formed, so it passes the checks on the file and fails only when the board is found to
  // have no channel 7.
  QTest::newRow("channel 7") << QByteArray("192.168.1.10\r\n1234\r\n7");
  QTest::newRow("junk") << QByteArray("hello world\r\nof\r\njunk");
  // The length is given because the data starts with a zero byte, at which a plain C string would
  // end.
  QTest::newRow("binary") << QByteArray("\x00\x01\xff\xfe\r\n\x02\r\n\x03", 10);
  QTest::newRow("too large") << QByteArray(100000, '1');
}

void ConnectionTest::tamperedReconnectionFiles() {
  QFETCH(QByteArray, file);
  writeRaw(file);
  ScopedPrompts p;
  DetectorSearch d(nullptr, false);
  d.companion()->setReconnectDelay(0);
  QSignalSpy spy(&d, &DetectorSearch::detectorToOpen);
  // Counted before the click, so the comparison below shows that a bad file is refused before any
  // device is contacted.
  const int64_t opens = VARN_SIM_CallCount(VARN_SIM_OP_OPEN);
  d.form()->pushButton_Reconnect->click();
  QTRY_VERIFY(!d.companion()->reconnecting());
  QCOMPARE(spy.size(), 0);
  QVERIFY(!d.form()->lineEdit_Connect->text().isEmpty());
  QVERIFY(!d.form()->pushButton_Reconnect->isEnabled());
  // Only a channel the board lacks gets as far as opening the board.
  if (QTest::currentDataTag() != QByteArray("channel 7"))
    QCOMPARE(VARN_SIM_CallCount(VARN_SIM_OP_OPEN), opens);
  QCOMPARE(d.form()->tableWidget_VARNDev->rowCount(), 0);
  // A bad file is told in the status line alone, without a box that the user would have to close.
  QVERIFY(p.scripted.asked().isEmpty());
}

void ConnectionTest::templateOptions() {
  ScopedPrompts p;
  VelotraSettings settings;
  // The blanks round the path are there on purpose: the label and templateFile have to show it
  // trimmed.
  settings.setValue(QStringLiteral("preferences/templateFiles/defaultFullTemplate"),
                    QStringLiteral("  /t/full.gxml "));
  {
    // The second argument decides whether templates are offered. With false, as in the last block,
    // both the box and the selection button stay disabled.
    DetectorSearch d(nullptr, true);
    QVERIFY(d.form()->checkBox_apply_def->isChecked());
    QCOMPARE(d.form()->checkBox_apply_def->text(),
             QStringLiteral("Apply analysis settings from the default template: /t/full.gxml"));
    QCOMPARE(d.templateFile(), QStringLiteral("/t/full.gxml"));
    d.form()->checkBox_apply_def->click();
    QCOMPARE(d.templateFile(), QString());
    // A chosen template lives in the companion and is emitted whatever the box says.
    p.scripted.pushText(QStringLiteral("/t/chosen.gxml"));
    // The folder the dialog opens on is made when missing.
    QVERIFY(QDir(QDir::homePath() + QStringLiteral("/Velotra")).removeRecursively());
    d.form()->pushButton_sel_template->click();
    QCOMPARE(p.scripted.asked().last().folder,
             QDir::homePath() + QStringLiteral("/Velotra/Templates"));
    QVERIFY(QFileInfo(p.scripted.asked().last().folder).isDir());
    QCOMPARE(d.form()->checkBox_apply_def->text(),
             QStringLiteral("Apply settings from template file /t/chosen.gxml"));
    d.form()->checkBox_apply_def->click();
    QSignalSpy spy(&d, &DetectorSearch::detectorToOpen);
    d.findDevices();
    d.form()->tableWidget_VARNDev->selectRow(0);
    d.form()->pushButton_Connect->click();
    QCOMPARE(spy.first()[3].toString(), QStringLiteral("/t/chosen.gxml"));
  }
  // Done before the next dialog is built, which then has to show that there is no default.
  settings.remove(QStringLiteral("preferences/templateFiles/defaultFullTemplate"));
  {
    DetectorSearch d(nullptr, true);
    QCOMPARE(d.form()->checkBox_apply_def->text(), QStringLiteral("No default template available"));
    QVERIFY(!d.form()->checkBox_apply_def->isEnabled());
  }
  // The removal must succeed: Connect in the first block has just written the file. With it gone,
  // the last dialog starts with Reconnect disabled.
  QVERIFY(QFile::remove(VARN::reconnectionFilePath()));
  {
    DetectorSearch d(nullptr, false);
    QVERIFY(!d.form()->checkBox_apply_def->isEnabled());
    QVERIFY(!d.form()->pushButton_sel_template->isEnabled());
    QVERIFY(!d.form()->pushButton_Reconnect->isEnabled());  // no reconnection file
  }
}

void ConnectionTest::pictures() {
  // The pictures are taken from the screen itself, so they need a real X display; on other
  // platforms, or without the variable, the test counts as skipped and not as failed.
  if (qEnvironmentVariableIsEmpty("VELOTRA_SCREENS") ||
      QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("set VELOTRA_SCREENS with an X display to save pictures (scripts/screens)");
  const QDir folder(qEnvironmentVariable("VELOTRA_SCREENS"));
  QVERIFY(QDir().mkpath(folder.absolutePath()));
  auto shoot = [&](QWidget* w, const QString& name) {
    // A fixed place keeps pictures from different runs comparable.
    w->move(40, 30);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // An exposed window may not have finished painting, so a short wait comes before the grab.
    QTest::qWait(300);
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
        folder.absoluteFilePath(name + ".png")));
  };
  ScopedPrompts p;
  QVERIFY(takeChannel(openBoard("eth://172.25.56.130"), 0));
  // Written before the dialog is built, so that the picture shows Reconnect enabled.
  writeRaw("192.168.1.10\r\n1234\r\n0");
  DetectorSearch d(nullptr, true);
  d.findDevices();
  d.form()->tableWidget_VARNDev->selectRow(2);
  shoot(&d, QStringLiteral("devices_connection"));
  // The grab takes in the whole screen, so the first dialog has to go before the second is
  // pictured.
  d.hide();
  VARN::ConnectionRecord r;
  VARN::connection_dialog m(nullptr, &r);
  m.form()->comboBox_Conn->setCurrentIndex(1);
  m.form()->lineEdit_IP->setText(QStringLiteral("192.168.1.10"));
  m.form()->checkBox_Port->click();
  m.form()->lineEdit_Port->setText(QStringLiteral("8000"));
  shoot(&m, QStringLiteral("manual_connection"));
}

QTEST_MAIN(ConnectionTest)
#include "test_connection.moc"
