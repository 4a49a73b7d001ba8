#include "DialogUserLogin.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "UsersDatabase.h"

DialogUserLogin::DialogUserLogin(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DialogUserLogin"));
  setWindowTitle(tr("Sign in"));
  auto* form = new QFormLayout(this);
  userName = new QLineEdit(this);
  userName->setObjectName(QStringLiteral("userName"));
  password = new QLineEdit(this);
  password->setObjectName(QStringLiteral("password"));
  password->setEchoMode(QLineEdit::Password);
  message = new QLabel(this);
  message->setObjectName(QStringLiteral("message"));
  message->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  form->addRow(tr("User name"), userName);
  form->addRow(tr("Password"), password);
  form->addRow(message);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &DialogUserLogin::trySignIn);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void DialogUserLogin::trySignIn() {
  stUserData user;
  QString why;
  if (!signInUser(this, userName->text(), password->text(), &user, &why)) {
    message->setText(why);
    password->clear();
    return;
  }
  emit setUserCredentials(user);
  accept();
}
