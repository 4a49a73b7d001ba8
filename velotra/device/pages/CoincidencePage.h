// The device settings panel's "Coincidence" page: the neighbour coincidence and its time-difference
// tool.
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class CoincidencePage;
}

namespace VARN {

class CoincidencePage : public QWidget {
  Q_OBJECT
 public:
  explicit CoincidencePage(QWidget* parent = nullptr);
  ~CoincidencePage() override;

  ::Ui::CoincidencePage* form() const { return ui_.get(); }

 private:
  std::unique_ptr<::Ui::CoincidencePage> ui_;
};

}  // namespace VARN
