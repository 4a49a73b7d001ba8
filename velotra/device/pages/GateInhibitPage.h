// The device settings panel's "Gate-Inhibit" page: the front-panel gate, inhibit and reset inputs.
#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class GateInhibitPage;
}

namespace VARN {

class GateInhibitPage : public QWidget {
  Q_OBJECT
 public:
  explicit GateInhibitPage(QWidget* parent = nullptr);
  ~GateInhibitPage() override;

  ::Ui::GateInhibitPage* form() const { return ui_.get(); }

 private:
  std::unique_ptr<::Ui::GateInhibitPage> ui_;
};

}  // namespace VARN
