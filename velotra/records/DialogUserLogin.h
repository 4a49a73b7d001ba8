// The sign-in dialog: a user name and a password checked against the users
// database; the signed-in account goes to the main window by a signal.
#pragma once

#include <QDialog>
#include <QSqlDatabase>
#include <memory>

#include "ProgramTables.h"

namespace Ui {
class DialogUserLogin;
}

class DialogUserLogin : public QDialog {
  Q_OBJECT
 public:
  explicit DialogUserLogin(QWidget* parent = nullptr);
  ~DialogUserLogin() override;

 signals:
  void setUserCredentials(stUserData stUser);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void signIn();
  void fillUserNames();
  void closeConnection();

  std::unique_ptr<Ui::DialogUserLogin> ui;
  QSqlDatabase database;
  bool live = false;
};
