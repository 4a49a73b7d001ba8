// The device settings panel's "HV" page: the board's two HV channels.
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class HvPage;
}

namespace VARN {

class HvPage : public QWidget {
  Q_OBJECT
 public:
  explicit HvPage(QWidget* parent = nullptr);
  ~HvPage() override;

  ::Ui::HvPage* form() const { return ui_.get(); }

 private:
  std::unique_ptr<::Ui::HvPage> ui_;
};

}  // namespace VARN
