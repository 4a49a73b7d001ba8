// The device settings panel's "Custom settings" page: named register parameters.
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class CustomParamsPage;
}

namespace VARN {

class CustomParamsPage : public QWidget {
  Q_OBJECT
 public:
  explicit CustomParamsPage(QWidget* parent = nullptr);
  ~CustomParamsPage() override;

  ::Ui::CustomParamsPage* form() const { return ui_.get(); }

 private:
  std::unique_ptr<::Ui::CustomParamsPage> ui_;
};

}  // namespace VARN
