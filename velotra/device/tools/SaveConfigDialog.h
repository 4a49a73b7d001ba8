// Stores the board's current settings under a name in the device's own
// memory: a new name, or one the device lists (never "__default"). The
// dialog saves by itself; its result says only whether it did.
#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>

namespace Ui {
class save_config_device_dialog;
}

namespace VARN {

class Board;

class save_config_device_dialog : public QDialog {
  Q_OBJECT
 public:
  // Reads the device's list at once; when that fails the failure is told
  // and failedToRead() is true: the opener's exec then returns Rejected
  // without showing anything.
  save_config_device_dialog(QWidget* parent, Board* board);
  ~save_config_device_dialog() override;
  Ui::save_config_device_dialog* form() const { return ui_.get(); }
  const QStringList& names() const { return names_; }
  bool failedToRead() const { return failed_; }

  int exec() override;

 public slots:
  void NewOption(bool clicked);
  void OkClicked();
  void CancelClicked();

 private:
  std::unique_ptr<Ui::save_config_device_dialog> ui_;
  Board* board_;
  QStringList names_;
  bool failed_ = false;
};

}  // namespace VARN
