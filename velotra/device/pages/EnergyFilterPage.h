// The device settings panel's "Energy filter" page: the trapezoid, baseline, gain stabiliser, SCA
// and spectrum range.
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class EnergyFilterPage;
}

namespace VARN {

class EnergyFilterPage : public QWidget {
  Q_OBJECT
 public:
  explicit EnergyFilterPage(QWidget* parent = nullptr);
  ~EnergyFilterPage() override;

  ::Ui::EnergyFilterPage* form() const { return ui_.get(); }

 private:
  std::unique_ptr<::Ui::EnergyFilterPage> ui_;
};

}  // namespace VARN
