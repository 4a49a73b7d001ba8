// The manual connection dialog: by serial number ("USB") or by address
// ("ETHERNET"), with an optional port. OK writes all four fields of the
// record it was given; Cancel leaves it as it was.
#pragma once

#include <QDialog>
#include <memory>

#include "ConnectionRecord.h"

namespace Ui {
class connection_dialog;
}

namespace VARN {

class connection_dialog : public QDialog {
  Q_OBJECT
 public:
  connection_dialog(QWidget* parent, ConnectionRecord* target);
  ~connection_dialog() override;
  Ui::connection_dialog* form() const { return ui_.get(); }

 public slots:
  void OkClicked();
  void CancelClicked();
  void EnablePortSetting(bool on);
  void SetConnectionType(int index);

 private:
  std::unique_ptr<Ui::connection_dialog> ui_;
  ConnectionRecord* target_;
  // Starts from its own defaults, not from the record's values.
  ConnectionRecord values_;
};

// A decimal integer as typed; 0 for anything that is not one.
int decimalOrZero(const QString& text);

}  // namespace VARN
