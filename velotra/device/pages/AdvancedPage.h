// The device settings panel's "Advanced" page: the board's configuration text.
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class AdvancedPage;
}

namespace VARN {

class AdvancedPage : public QWidget {
  Q_OBJECT
 public:
  explicit AdvancedPage(QWidget* parent = nullptr);
  ~AdvancedPage() override;

  ::Ui::AdvancedPage* form() const { return ui_.get(); }

 private:
  std::unique_ptr<::Ui::AdvancedPage> ui_;
};

}  // namespace VARN
