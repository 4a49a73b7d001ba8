// The device settings panel's "MCS" page: multi-channel scaling.
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class McsPage;
}

namespace VARN {

class McsPage : public QWidget {
  Q_OBJECT
 public:
  explicit McsPage(QWidget* parent = nullptr);
  ~McsPage() override;

  ::Ui::McsPage* form() const { return ui_.get(); }

 private:
  std::unique_ptr<::Ui::McsPage> ui_;
};

}  // namespace VARN
