// The users database: the SQLite file "tovrin_database.tvdb" in the
// application-data folder with its one table TovrinUsers and the built-in
// administrator. Passwords are stored only as salted slow hashes; values
// reach SQL only as bound parameters.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

#include "ProgramTables.h"

class QSqlDatabase;
class QWidget;

// The built-in administrator's user name, shared by the sign-in and the
// user manager.
extern const char* const builtInAdminUserName;
// The setting that holds the administrator's initial password.
extern const char* const initialAdminPasswordKey;
extern const char* const initialAdminPasswordDefault;

// The machine-wide store's preferences/program/usersDatabase when it names
// one (a file the accounts cannot write keeps their rights out of their
// reach), else "tovrin_database.tvdb" in the application-data folder.
QString usersDatabasePath();

// The file of failed sign-ins beside the users database
// ("tovrin_signin_failures.tvdb" in its folder), where the counts go when
// the users database cannot be written.
QString signInFailuresPath();

// One password rule for every user: at least this many characters, set by
// the administrator in the machine-wide store
// (preferences/program/minimumPasswordLength, 1 to 1024; 8 when unset or
// not such a number), which no user's own store can lower.
extern const char* const minimumPasswordLengthKey;
constexpr int kDefaultMinimumPasswordLength = 8;
constexpr int kLongestPasswordRule = 1024;
int minimumPasswordLength();
// Why a password may not be chosen, or empty when it may.
QString passwordRuleRefusal(const QString& password);

// A warning when the users database can be read by every account of the
// machine (its hashes can then be guessed offline); empty otherwise.
QString usersDatabaseExposure();

// Makes sure the file, the table and the administrator exist, then closes
// the database again. Only a missing file is created; one that is empty,
// unreadable or damaged is left as it is and refused with the reason. A new file is readable by
// this account only (0600, or 0640 for the group the machine-wide store names). On failure the
// error text names the step that failed.
bool checkUsersDatabase(QString* errorText);
// Opens the existing users file on a connection of the caller's own name,
// so that a dialog that keeps it open never takes over another's (a
// schedule alert may open during a sign-in). The file is never created
// here. False with the reason in *errorText; the connection is then
// already removed again. closeUsersDatabase ends a successful one.
bool openUsersDatabase(QSqlDatabase& db, const QString& connectionName, QString* errorText);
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
  Refused,    // unknown user, wrong or empty password
  Throttled,  // too soon after failed attempts for this user name: not checked
  Failed,     // the database could not be used
};

struct SignInResult {
  SignInStatus status = SignInStatus::Refused;
  stUserData user;            // filled when the password matched
  QString error;              // for Failed: what went wrong
  int retryAfterSeconds = 0;  // for Throttled: how long to wait
};

// Checks a user name and password against the table. An empty password
// never signs in, whatever is stored. A users file that is missing, empty,
// unreadable or damaged is refused (Failed) with the reason in words that
// name it, and left as it is. A clear-text row of an older file is
// accepted once and its password replaced by a hash at that sign-in.
//
// After failed attempts for a user name (known or not) the next attempt is
// checked only once the wait has passed: 1 s after the first failure,
// doubling with each further one up to kLongestSignInWait. The count is kept
// in the database, or in the file of failures beside it where the database
// cannot be written (signInFailuresPath), so a new process waits too,
// whatever its home folder; where neither takes it, the count is this
// process's own. A sign-in clears it.
// Every refusal is written to the log book with the user name quoted and
// escaped, never with the password.
SignInResult authenticateUser(const QString& username, const QString& password);
constexpr int kLongestSignInWait = 60;
// The wait after that many failed attempts in a row, in seconds.
int signInWaitAfter(int failures);
// The clock of the waits; tests put their own in place (null: the system's).
void setSignInClock(std::function<QDateTime()> clock);
// A user name as the log book shows it: quoted, control characters escaped,
// at most 64 characters.
QString loggedUserName(const QString& username);
// Stores a new password (as a hash) for the user of that id.
bool setUserPassword(int id, const QString& password, QString* errorText);

// The sign-in as the sign-in dialog does it: checks the password and, when
// it is the administrator's initial one, asks through the prompts seam for
// a new password (twice, at least minimumPasswordLength() characters)
// and stores it; the change and its refusal are logged. True with the user
// filled when the sign-in counts; otherwise the message says why and
// *status what kind of refusal it is (NewPasswordNeeded: the password was
// right, the new one was refused).
bool signInUser(QWidget* parent, const QString& username, const QString& password, stUserData* user,
                QString* message, SignInStatus* status = nullptr);

// The users table on a connection of the caller's name (the sign-in
// dialog, the users manager), on the existing file only. False with the
// reason, the connection removed again, when it cannot be used. The caller
// ends it with closeUsersDatabase.
bool openUsersTable(QSqlDatabase* db, const QString& connectionName, QString* error);
// Every user name of the table, in the table's order.
QStringList storedUserNames(const QSqlDatabase& db);
