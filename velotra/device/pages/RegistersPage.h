// The "Free Writes" page of the device settings: any FPGA register of the
// active board, read, or written under the mask of a bit field. The panel
// shows the page only to users whose connection information unlocks it.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

namespace Ui {
class RegistersPage;
}

namespace VARN {

class DeviceControlDockWidget;

class RegistersPage : public QWidget {
  Q_OBJECT
 public:
  explicit RegistersPage(DeviceControlDockWidget& panel);
  ~RegistersPage() override;

  // Register text as the page takes it: 1 to maxDigits hexadecimal digits,
  // unsigned, no sign and no prefix.
  static bool parseRegisterHex(const QString& text, uint32_t* value, int maxDigits = 8);
  // The mask of bits start..stop (inclusive); 0 when start is above stop.
  static uint32_t bitMask(int start, int stop);

 public slots:
  void EnableAdvanced(bool on);
  void ReadRegister();
  void WriteRegister();

 private:
  DeviceControlDockWidget& panel_;
  std::unique_ptr<::Ui::RegistersPage> ui_;
};

}  // namespace VARN
