// Stand-in for the sign-in dialog: a user name, a password and the same
// sign-in as everywhere else (authenticateUser through signInUser); the
// real dialog of the users pieces replaces it.
#pragma once

#include <QDialog>

#include "ProgramTables.h"

class QLabel;
class QLineEdit;

class DialogUserLogin : public QDialog {
  Q_OBJECT
 public:
  explicit DialogUserLogin(QWidget* parent = nullptr);

 signals:
  void setUserCredentials(stUserData stUser);

 private:
  void trySignIn();
  QLineEdit* userName = nullptr;
  QLineEdit* password = nullptr;
  QLabel* message = nullptr;
};
