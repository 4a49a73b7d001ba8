// The device settings panel's "Input" page: polarity, input type and coupling, gain, protection
// times and the autoset launchers.
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class InputPage;
}

namespace VARN {

class InputPage : public QWidget {
  Q_OBJECT
 public:
  explicit InputPage(QWidget* parent = nullptr);
  ~InputPage() override;

  ::Ui::InputPage* form() const { return ui_.get(); }

 private:
  std::unique_ptr<::Ui::InputPage> ui_;
};

}  // namespace VARN
