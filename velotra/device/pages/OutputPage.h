// The device settings panel's "Output" page: list-mode files, spectrum files and the sample
// identifier.
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class OutputPage;
}

namespace VARN {

class OutputPage : public QWidget {
  Q_OBJECT
 public:
  explicit OutputPage(QWidget* parent = nullptr);
  ~OutputPage() override;

  ::Ui::OutputPage* form() const { return ui_.get(); }

 private:
  std::unique_ptr<::Ui::OutputPage> ui_;
};

}  // namespace VARN
