// The device settings panel's "Run control" page: start and stop modes, stop presets and the
// automatic jobs.
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class RunControlPage;
}

namespace VARN {

class RunControlPage : public QWidget {
  Q_OBJECT
 public:
  explicit RunControlPage(QWidget* parent = nullptr);
  ~RunControlPage() override;

  ::Ui::RunControlPage* form() const { return ui_.get(); }

 private:
  std::unique_ptr<::Ui::RunControlPage> ui_;
};

}  // namespace VARN
