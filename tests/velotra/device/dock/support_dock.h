// What the device dock tests share: a home of their own, the users
// settings and a signed-in operator, and the dock brought up on a device
// of the simulated network with a document bound to it.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QSize>
#include <QString>
#include <cstdint>

#include "Prompts.h"
#include "varnmca.h"

class QTemporaryDir;
class DeviceControlDockWidget;
struct DeviceHandle;

namespace docktest {

// HOME and the settings folder under it point into the given folder.
void useHome(const QTemporaryDir& home);
// Connection information that unlocks the register page, in HOME/.cInfo.
bool writeUnlockingInfo(const QString& home);

// Credentials are written with the highest bit first.
QString credentialsWith(const QList<int>& rights);
// Users support in the settings and in the session alike.
void setUsersSupport(bool on);
// Users support on, operator 7 signed in with just these rights.
void signInWith(const QList<int>& rights);

// Connects the device, adds a document bound to it and brings a new dock
// up on both (resized first when a size is given). False once a step has
// failed; the failure is already reported.
bool openDock(uint32_t serial, DeviceHandle*& device, void*& doc, DeviceControlDockWidget*& dock,
              QSize size = QSize());
// Deletes the dock and the document and empties the simulated network.
void closeDock(DeviceControlDockWidget*& dock, void*& doc);

// Writes the file whole, making its folder first.
void writeFile(const QString& path, const QByteArray& bytes);

// A board register written and read past the panel.
void writeRegister(VARN_MCA_HANDLE board, uint32_t at, uint32_t value);
uint32_t readRegister(VARN_MCA_HANDLE board, uint32_t at);

// Where the pictures of what a user sees go: screens/ in the build folder.
QString screensFolder();

// The dock in a shown 1600x900 main window; it leaves the window again
// when this ends, so the test still owns it.
class DockWindow {
 public:
  explicit DockWindow(DeviceControlDockWidget* dock, bool showDock = false);
  ~DockWindow();
  // Shows the window; false when it never came up.
  bool show();
  // The settings page chosen, saved as device_dock_<name>.png.
  bool shoot(QWidget* page, const QString& name);
  // The window as it is now, saved as device_dock_<name>.png.
  bool save(const QString& name);
  QMainWindow window;

 private:
  DeviceControlDockWidget* dock_;
  bool showDock_;
};

// Scripted answers that also show each message box as the user would see
// it, saved as screens/<name>.png, before answering from the script.
class PicturePrompts : public ScriptedPrompts {
 public:
  explicit PicturePrompts(const QString& name) : name_(name) {}
  QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                      const QString& text, QMessageBox::StandardButtons buttons,
                                      QMessageBox::StandardButton defaultButton) override;
  int saved = 0;

 private:
  QString name_;
};

}  // namespace docktest
