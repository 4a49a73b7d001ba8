// The users database: the SQLite file "tovrin_database.tvdb" in the
// application-data folder with its one table TovrinUsers and the built-in
// administrator. Passwords are stored only as salted slow hashes; values
// reach SQL only as bound parameters.
#pragma once

#include <QString>
#include <QStringList>

#include "ProgramTables.h"

class QSqlDatabase;
class QWidget;

// The built-in administrator's user name, shared by the sign-in and the
// user manager.
extern const char* const builtInAdminUserName;
// The setting that holds the administrator's initial password.
extern const char* const initialAdminPasswordKey;
extern const char* const initialAdminPasswordDefault;

QString usersDatabasePath();

// Makes sure the file, the table and the administrator exist, then closes
// the database again. On failure the error text names the step that failed.
bool checkUsersDatabase(QString* errorText);
// Closes the connection, drops the caller's handle and removes it by name.
void closeUsersDatabase(QSqlDatabase& db);

// A salted one-way hash of the password, in one text (libsodium's
// crypto_pwhash_str, Argon2id). Never fails.
QString hashUserPassword(const QString& password);
// True when the password matches a stored hash.
bool verifyUserPassword(const QString& stored, const QString& password);
// True when the stored text is a hash of ours (else an older clear-text row).
bool isPasswordHash(const QString& stored);

enum class SignInStatus {
  SignedIn,
  // Signed in with the administrator's initial password: a new password
  // must be set before the sign-in counts.
  NewPasswordNeeded,
  Refused,  // unknown user or wrong password
  Failed,   // the database could not be used
};

struct SignInResult {
  SignInStatus status = SignInStatus::Refused;
  stUserData user;  // filled when the password matched
  QString error;    // for Failed: what went wrong
};

// Checks a user name and password against the table. A clear-text row of an
// older file is accepted once and its password replaced by a hash at that
// sign-in.
SignInResult authenticateUser(const QString& username, const QString& password);
// Stores a new password (as a hash) for the user of that id.
bool setUserPassword(int id, const QString& password, QString* errorText);

// The sign-in as the sign-in dialog and the silent run do it: checks the
// password and, when it is the administrator's initial one, asks through
// the prompts seam for a new password (twice) and stores it. True with the
// user filled when the sign-in counts; otherwise the message says why.
bool signInUser(QWidget* parent, const QString& username, const QString& password, stUserData* user,
                QString* message);

// The users table on a connection of the caller's name (the sign-in
// dialog, the users manager), on the existing file only. False with the
// reason, the connection removed again, when it cannot be used. The caller
// ends it with closeUsersDatabase.
bool openUsersTable(QSqlDatabase* db, const QString& connectionName, QString* error);
// Every user name of the table, in the table's order.
QStringList storedUserNames(const QSqlDatabase& db);
