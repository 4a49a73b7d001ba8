// The device settings panel's "Free Writes" page: raw FPGA register reads and writes.
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class RegistersPage;
}

namespace VARN {

class RegistersPage : public QWidget {
  Q_OBJECT
 public:
  explicit RegistersPage(QWidget* parent = nullptr);
  ~RegistersPage() override;

  ::Ui::RegistersPage* form() const { return ui_.get(); }

 private:
  std::unique_ptr<::Ui::RegistersPage> ui_;
};

}  // namespace VARN
