/*
 * Puts a dock test into a known state and takes it apart again. A test calls useHome first, then
 * sets users support or signs in. openDock goes from device to document to dock, because each step
 * takes what the one before it made, and closeDock runs the other way. DockWindow borrows the dock
 * between those two calls, so it has to end before closeDock. Pictures from DockWindow and
 * PicturePrompts go to the same folder.
 */
#include "support_dock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "DeviceControlDock.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "support_model.h"

namespace docktest {

void useHome(const QTemporaryDir& home) {
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
}

bool writeUnlockingInfo(const QString& home) {
  QFile info(home + QStringLiteral("/.cInfo"));
  if (!info.open(QIODevice::WriteOnly)) return false;
  return info.write("1\n2\n3\nPLOKhqRU\n") == 15;
}

QString credentialsWith(const QList<int>& rights) {
  QString c(UserRights::kBits, QLatin1Char('0'));
  // Right b lands at index kBits - 1 - b: with 8 bits, right 0 would set index 7 and right 7 index
  // 0. Each right must lie in 0 to kBits - 1; a repeated one changes nothing.
  for (int b : rights) c[UserRights::kBits - 1 - b] = QLatin1Char('1');
  return c;
}

void setUsersSupport(bool on) {
  VelotraSettings().setValue(QStringLiteral("preferences/program/usersSupport"), on);
  userSession().applyUsersSupport(on);
}

void signInWith(const QList<int>& rights) {
  setUsersSupport(true);
  stUserData u;
  u.id = 7;
  u.username = QStringLiteral("operator");
  u.credentials = credentialsWith(rights);
  userSession().signIn(u);
}

namespace {

// The QVERIFY and QCOMPARE below return from a void function only.
void bringUp(uint32_t serial, DeviceHandle*& device, void*& doc, DeviceControlDockWidget*& dock,
             QSize size) {
  device = modeltest::connectDevice(serial);
  QVERIFY(device);
  QCOMPARE(gxAddHarlin(&doc), 0);
  QCOMPARE(gxDEVSetHandler(doc, device), 0);
  dock = new DeviceControlDockWidget();
  // The default QSize() is invalid, so the dock then keeps the size it was built with.
  if (size.isValid()) dock->resize(size);
  QCOMPARE(dock->fromDevice(device, doc), 0);
}

}  // namespace

bool openDock(uint32_t serial, DeviceHandle*& device, void*& doc, DeviceControlDockWidget*& dock,
              QSize size) {
  bringUp(serial, device, doc, dock, size);
  // A failed check in bringUp just returns early, so the result is read from the test's state. A
  // failure earlier in the same test function gives false here too.
  return !QTest::currentTestFailed();
}

void closeDock(DeviceControlDockWidget*& dock, void*& doc) {
  delete dock;
  dock = nullptr;
  gxDelHarlin(&doc);
  modeltest::resetModel();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

void writeRegister(VARN_MCA_HANDLE board, uint32_t at, uint32_t value) {
  QCOMPARE(
      VARN_MCA_SendCommand(
          board, VARN_MCA_CMD_REG_WRITE,
          VARN_MCA_FIELD(VARN_MCA_REG_ADDRESS) | VARN_MCA_FIELD(VARN_MCA_REG_VALUE), 0, at, value),
      0);
}

uint32_t readRegister(VARN_MCA_HANDLE board, uint32_t at) {
  // Stays 0 if the command fails without writing a value, as its result is not checked.
  uint32_t v = 0;
  VARN_MCA_SendCommand(board, VARN_MCA_CMD_REG_READ, VARN_MCA_FIELD(VARN_MCA_REG_ADDRESS),
                       VARN_MCA_FIELD(VARN_MCA_REG_VALUE), at, &v);
  return v;
}

QString screensFolder() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/../screens");
}

DockWindow::DockWindow(DeviceControlDockWidget* dock, bool showDock)
    : dock_(dock), showDock_(showDock) {
  window.resize(1600, 900);
  dock_->setParent(&window);
  window.addDockWidget(Qt::RightDockWidgetArea, dock_);
}

DockWindow::~DockWindow() {
  window.removeDockWidget(dock_);
  // Removing a dock widget leaves it a child of the window, which would delete it along with its
  // other children when the member is destroyed after this body.
  dock_->setParent(nullptr);
}

bool DockWindow::show() {
  if (showDock_) dock_->show();
  window.show();
  return QTest::qWaitForWindowExposed(&window);
}

bool DockWindow::shoot(QWidget* page, const QString& name) {
  dock_->findChild<QTabWidget*>(QStringLiteral("tabWidget_Settings"))->setCurrentWidget(page);
  QTest::qWait(20);
  return save(name);
}

bool DockWindow::save(const QString& name) {
  return window.grab().save(screensFolder() + QStringLiteral("/device_dock_") + name +
                            QStringLiteral(".png"));
}

QMessageBox::StandardButton PicturePrompts::message(QWidget* parent, QMessageBox::Icon icon,
                                                    const QString& title, const QString& text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton) {
  {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    box.show();
    if (QTest::qWaitForWindowExposed(&box)) {
      const QString file = screensFolder() + QLatin1Char('/') + name_ +
                           (saved ? QStringLiteral("_%1").arg(saved) : QString()) +
                           QStringLiteral(".png");
      // The count goes into the next file name: the first box gives name.png, the second
      // name_1.png. A failed save leaves the count, and so the name, as it was.
      if (box.grab().save(file)) ++saved;
    }
  }
  return ScriptedPrompts::message(parent, icon, title, text, buttons, defaultButton);
}

}  // namespace docktest
