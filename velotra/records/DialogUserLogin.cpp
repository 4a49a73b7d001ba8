/*
 * Signs a user in against the users database. The constructor opens the users table first; only
 * when that works does it fill the name field's completer and connect the login button, so after a
 * failed opening the button does nothing. A click then checks the two fields, hands them to
 * signInUser and either explains the refusal and stays open, or emits the account and accepts. The
 * connection is closed by a close event or, at the latest, in the destructor.
 */
#include "DialogUserLogin.h"

#include <QCloseEvent>
#include <QCompleter>
#include <QPixmap>

#include "IconsColours.h"
#include "LogBook.h"
#include "Prompts.h"
#include "UserRights.h"
#include "UsersDatabase.h"
#include "ui_DialogUserLogin.h"

namespace {
const char* const kConnection = "velotra_sign_in";
}

DialogUserLogin::DialogUserLogin(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::DialogUserLogin>()) {
  ui->setupUi(this);
  setWindowModality(Qt::ApplicationModal);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  ui->labelIcon->setPixmap(QPixmap(toolbarIconFolder() + QStringLiteral("UserLogin.png")));
  QString error;
  live = openUsersTable(&database, QLatin1String(kConnection), &error);
  if (!live) {
    // An attempt that could not even begin is part of the trail too.
    insertLogBookEntry(actionCode(UserAction::SignedIn), tr("Sign-in not possible: %1").arg(error),
                       QString());
    prompts().message(
        this, QMessageBox::Critical, QString(),
        tr("ERROR: user database cannot be opened!!!") + QStringLiteral("\n\n") + error);
    return;
  }
  fillUserNames();
  connect(ui->pushButtonLogin, &QPushButton::clicked, this, &DialogUserLogin::signIn);
}

DialogUserLogin::~DialogUserLogin() {
  // The child widgets are destroyed after ui, so a signal that one of them sends then must not
  // reach code that uses ui.
  for (QObject* child : findChildren<QObject*>()) child->blockSignals(true);
  closeConnection();
}

void DialogUserLogin::closeConnection() {
  if (database.isValid()) closeUsersDatabase(database);
}

void DialogUserLogin::closeEvent(QCloseEvent* event) {
  closeConnection();
  QDialog::closeEvent(event);
}

void DialogUserLogin::fillUserNames() {
  ui->lineEditUsername->clear();
  ui->lineEditUsername->setFocus();
  QStringList names =
      usersSupportEnabled() ? storedUserNames(database) : QStringList{builtInAdminUserName};
  names.sort(Qt::CaseSensitive);
  auto* completer = new QCompleter(names, ui->lineEditUsername);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  // Typing pops up the whole list, not only the names that match; without users support it holds
  // the built-in administrator alone.
  completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  ui->lineEditUsername->setCompleter(completer);
}

void DialogUserLogin::signIn() {
  if (!live) return;
  const QString name = ui->lineEditUsername->text().trimmed();
  // Surrounding blanks are no part of a name or a password: a field of
  // blanks is an empty field, and an empty password never signs in.
  const QString password = ui->lineEditPassword->text().trimmed();
  // Stands before the check for empty fields: with users support off, an empty name is not the
  // administrator's either and gets this message.
  if (!usersSupportEnabled() && name != QLatin1String(builtInAdminUserName)) {
    prompts().message(this, QMessageBox::Warning, QString(),
                      tr("Users support is not activated...") + QStringLiteral("\n\n") +
                          tr("Only admin is allowed to sing in at this moment."));
    return;
  }
  if (name.isEmpty() || password.isEmpty()) {
    prompts().message(this, QMessageBox::Warning, QString(),
                      tr("You must enter both username and password."));
    return;
  }
  stUserData user;
  QString why;
  // If signInUser leaves this as it is, the default case below answers with the general text,
  // which does not tell whether the name or the password was wrong.
  SignInStatus status = SignInStatus::Refused;
  if (!signInUser(this, name, password, &user, &why, &status)) {
    switch (status) {
      case SignInStatus::Failed:
        prompts().message(
            this, QMessageBox::Critical, QString(),
            tr("ERROR: user database cannot be opened!!!") + QStringLiteral("\n\n") + why);
        break;
      case SignInStatus::Throttled:
      case SignInStatus::NewPasswordNeeded:
        // Not a wrong password: the box says what did happen.
        prompts().message(this, QMessageBox::Warning, QString(), why);
        break;
      default:
        prompts().message(this, QMessageBox::Critical, QString(),
                          tr("ERROR: username and/or password not correct!!!"));
        break;
    }
    return;
  }
  // Emitted before accept, so a directly connected slot has the account before the dialog ends.
  emit setUserCredentials(user);
  accept();
}
