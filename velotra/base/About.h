// The About dialog (program icon, name and release lines) and the menu that
// shows the tool tip of the entry under the pointer.
#pragma once

#include <QDialog>
#include <QList>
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
  // The day the program was built, as YYYY-MM-DD.
  static QString buildDate();
  struct Library {
    QString name, version, licence;
  };
  // The third-party libraries the program links or is built with.
  static QList<Library> libraries();
  // The HTML the box shows.
  QString text() const;

 private:
  static QString libraryTable();
  Ui::About* ui;
};

class myMenu : public QMenu {
 public:
  explicit myMenu(QWidget* parent = nullptr) : QMenu(parent) {}
  myMenu(const QString& title, QWidget* parent = nullptr) : QMenu(title, parent) {}

 protected:
  bool event(QEvent* e) override;
};
