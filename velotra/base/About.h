// The About dialog (program icon, name and release lines) and the menu that
// shows the tool tip of the entry under the pointer.
#pragma once

#include <QDialog>
#include <QMenu>

namespace Ui {
class About;
}

class About : public QDialog {
 public:
  explicit About(QWidget* parent = nullptr);
  ~About() override;

  // The release shown: the application's version, else the build's.
  static QString programVersion();

 private:
  Ui::About* ui;
};

class myMenu : public QMenu {
 public:
  explicit myMenu(QWidget* parent = nullptr) : QMenu(parent) {}
  myMenu(const QString& title, QWidget* parent = nullptr) : QMenu(title, parent) {}

 protected:
  bool event(QEvent* e) override;
};
