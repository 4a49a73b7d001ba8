// The "Free Writes" page of the device settings: any FPGA register of the
// active board, read, or written under the mask of a bit field. The panel
// shows the page only to users whose connection information unlocks it.
#pragma once

#include <QPointer>
#include <cstdint>
#include <memory>

#include "SettingsPage.h"

class QTabWidget;

namespace Ui {
class RegistersPage;
}

namespace VARN {

class DeviceControlDockWidget;

class RegistersPage : public SettingsPage {
  Q_OBJECT
 public:
  explicit RegistersPage(DeviceControlDockWidget& panel);
  ~RegistersPage() override;

  // Register text as the page takes it: 1 to maxDigits hexadecimal digits,
  // unsigned, no sign and no prefix.
  static bool parseRegisterHex(const QString& text, uint32_t* value, int maxDigits = 8);
  // The mask of bits start..stop (inclusive); 0 when start is above stop.
  static uint32_t bitMask(int start, int stop);

  // The page needs the marker as the fourth line of the user's connection
  // information, read once, when the panel has put it among its tabs; with
  // users support on, it is also shown only to a user who may manage
  // advanced settings.
  void showIfAllowed();
  void applyUserRights(const QList<int>&) override { applyVisibility(); }

 public slots:
  void EnableAdvanced(bool on);
  void ReadRegister();
  void WriteRegister();

 private:
  void applyVisibility();

  DeviceControlDockWidget& panel_;
  std::unique_ptr<::Ui::RegistersPage> ui_;
  bool allowed_ = false;
  // The tabs the page stands among, and the page it follows there.
  QPointer<QTabWidget> tabs_;
  QPointer<QWidget> after_;
};

}  // namespace VARN
