#include "UsersDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>
#include <sodium.h>

#include <QHash>

#include "FileIo.h"
#include "LogBook.h"
#include "Prompts.h"
#include "UserRights.h"
#include "VelotraSettings.h"

const char* const builtInAdminUserName = "admin";
const char* const initialAdminPasswordKey = "preferences/program/initialAdminPassword";
const char* const initialAdminPasswordDefault = "tulpe";

namespace {

QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

const char kSelectUser[] =
    "SELECT id, username, password, name, familyname, institution, department, comments, credentials "
    "FROM TovrinUsers WHERE username = ?";

QString initialAdminPassword() {
  VelotraSettings s;
  return s.value(QLatin1String(initialAdminPasswordKey), QLatin1String(initialAdminPasswordDefault)).toString();
}

// A connection of its own for each use, so that no dialog's open
// connection is replaced; removed again when the object goes. Runs at the
// same time wait a while for each other's writes instead of failing.
class UsersConnection {
 public:
  UsersConnection() {
    static int serial = 0;
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("velotra_users_%1").arg(++serial));
    db_.setDatabaseName(usersDatabasePath());
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
  }
  ~UsersConnection() { closeUsersDatabase(db_); }
  UsersConnection(const UsersConnection&) = delete;
  UsersConnection& operator=(const UsersConnection&) = delete;
  QSqlDatabase& db() { return db_; }

 private:
  QSqlDatabase db_;
};

// A rehashed clear-text password or a deleted account must not stay
// readable in the file's free pages or its journal.
void eraseDeletedContent(QSqlDatabase& db) {
  QSqlQuery(db).exec(QStringLiteral("PRAGMA secure_delete = ON"));
}

// Opens the existing file only: a sign-in never creates the database.
bool openExisting(UsersConnection& c, QString* error) {
  if (!QFileInfo(usersDatabasePath()).isFile()) {
    *error = tr("ERROR: users database cannot be opened!!!");
    return false;
  }
  if (c.db().open()) {
    eraseDeletedContent(c.db());
    return true;
  }
  *error = tr("ERROR: users database cannot be opened!!!") + QLatin1Char('\n') + c.db().lastError().text();
  return false;
}

bool sodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// ---- the waits after failed sign-ins ----

std::function<QDateTime()>& signInClock() {
  static std::function<QDateTime()> clock;
  return clock;
}

QDateTime now() { return signInClock() ? signInClock()() : QDateTime::currentDateTimeUtc(); }

// The failed attempts of one user name.
struct Failures {
  int count = 0;
  QDateTime last;
};

const char kCreateFailures[] =
    "CREATE TABLE IF NOT EXISTS TovrinSignInFailures (username TEXT PRIMARY KEY, failures INTEGER, "
    "lastFailure TEXT)";

// Where the database cannot be written (a machine-wide one), the counts of
// this process stand in.
QHash<QString, Failures>& failuresInMemory() {
  static QHash<QString, Failures> held;
  return held;
}

// Names are stored as typed, cut to a length no real user name reaches.
QString failureKey(const QString& username) { return username.left(256); }

Failures readFailures(QSqlDatabase& db, const QString& username) {
  Failures f = failuresInMemory().value(failureKey(username));
  QSqlQuery q(db);
  q.prepare(
      QStringLiteral("SELECT failures, lastFailure FROM TovrinSignInFailures WHERE username = ?"));
  q.addBindValue(failureKey(username));
  if (q.exec() && q.next()) {
    const Failures stored{q.value(0).toInt(),
                          QDateTime::fromString(q.value(1).toString(), Qt::ISODateWithMs)};
    if (stored.count > f.count) f = stored;
  }
  return f;
}

void storeFailures(QSqlDatabase& db, const QString& username, const Failures& f) {
  failuresInMemory().insert(failureKey(username), f);
  QSqlQuery q(db);
  if (!q.exec(QLatin1String(kCreateFailures))) return;
  q.prepare(QStringLiteral(
      "INSERT OR REPLACE INTO TovrinSignInFailures (username, failures, lastFailure) "
      "VALUES (?, ?, ?)"));
  q.addBindValue(failureKey(username));
  q.addBindValue(f.count);
  q.addBindValue(f.last.toUTC().toString(Qt::ISODateWithMs));
  q.exec();
}

void clearFailures(QSqlDatabase& db, const QString& username) {
  failuresInMemory().remove(failureKey(username));
  QSqlQuery q(db);
  q.prepare(QStringLiteral("DELETE FROM TovrinSignInFailures WHERE username = ?"));
  q.addBindValue(failureKey(username));
  q.exec();
}

void logSignIn(const QString& comment) {
  insertLogBookEntry(actionCode(UserAction::SignedIn), comment, QString());
}

}  // namespace

int signInWaitAfter(int failures) {
  if (failures <= 0) return 0;
  return failures > 6 ? kLongestSignInWait : qMin(kLongestSignInWait, 1 << (failures - 1));
}

void setSignInClock(std::function<QDateTime()> clock) { signInClock() = std::move(clock); }

QString loggedUserName(const QString& username) {
  QString out;
  const QString cut = username.left(64);
  for (const QChar c : cut) {
    if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
        c == QLatin1Char('"') || c == QLatin1Char('\\'))
      out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    else
      out += c;
  }
  if (username.size() > cut.size()) out += QStringLiteral("...");
  return QLatin1Char('"') + out + QLatin1Char('"');
}

QString usersDatabasePath() {
  const QString machineWide = VelotraMachineSettings()
                                  .value(QStringLiteral("preferences/program/usersDatabase"))
                                  .toString()
                                  .trimmed();
  if (!machineWide.isEmpty()) return QDir::cleanPath(QDir(machineWide).absolutePath());
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
      .absoluteFilePath(QStringLiteral("tovrin_database.tvdb"));
}

bool openUsersDatabase(QSqlDatabase& db, const QString& connectionName, QString* errorText) {
  QString error;
  db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
  db.setDatabaseName(usersDatabasePath());
  if (!QFileInfo(usersDatabasePath()).isFile())
    error = tr("the users database file does not exist: %1").arg(usersDatabasePath());
  else if (!db.open())
    error = db.lastError().text();
  if (error.isEmpty()) return true;
  if (errorText) *errorText = error;
  closeUsersDatabase(db);
  return false;
}

void closeUsersDatabase(QSqlDatabase& db) {
  const QString name = db.connectionName();
  db.close();
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase(name);
}

QString hashUserPassword(const QString& password) {
  if (!sodiumReady()) return QString();
  const QByteArray utf8 = password.toUtf8();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                        crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return QString();  // out of memory
  return QString::fromLatin1(out);
}

bool isPasswordHash(const QString& stored) {
  return stored.startsWith(QLatin1String("$argon2id$")) || stored.startsWith(QLatin1String("$argon2i$"));
}

bool verifyUserPassword(const QString& stored, const QString& password) {
  if (!sodiumReady() || !isPasswordHash(stored)) return false;
  const QByteArray hash = stored.toLatin1();
  const QByteArray utf8 = password.toUtf8();
  return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                  static_cast<unsigned long long>(utf8.size())) == 0;
}

bool checkUsersDatabase(QString* errorText) {
  QString error;
  auto fail = [&](const char* message, const QString& detail, bool withDetail) {
    error += tr(message);
    if (withDetail) error += QLatin1Char('\n') + detail;
    if (errorText) *errorText = error;
    return false;
  };
  if (errorText) errorText->clear();
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
    return fail("ERROR: users database driver is not available!!!", QString(), false);

  QDir().mkpath(QFileInfo(usersDatabasePath()).absolutePath());
  // SQLite would create the file readable by everybody; it is made first,
  // for this account only, and SQLite gives its journals the same mode.
  std::string why;
  if (!velotra::createFile(QFile::encodeName(usersDatabasePath()).toStdString(),
                           velotra::usersFilesAccess(), nullptr, &why))
    return fail("ERROR: users database cannot be opened!!!", QString::fromLocal8Bit(why.c_str()),
                true);
  UsersConnection c;
  if (!c.db().open()) return fail("ERROR: users database cannot be opened!!!", c.db().lastError().text(), true);

  QSqlQuery q(c.db());
  if (!q.exec(QStringLiteral("SELECT * FROM TovrinUsers")) &&
      !q.exec(QStringLiteral("CREATE TABLE TovrinUsers (id INTEGER UNIQUE PRIMARY KEY, username TEXT UNIQUE, "
                             "password TEXT, name TEXT, familyname TEXT, institution TEXT, department TEXT, "
                             "comments TEXT, credentials TEXT)")))
    return fail("ERROR: users database table cannot be created!!!", q.lastError().text(), true);

  q.prepare(QStringLiteral("SELECT * FROM TovrinUsers WHERE username = ?"));
  q.addBindValue(QLatin1String(builtInAdminUserName));
  const bool haveAdmin = q.exec() && q.next();
  q.finish();
  q.exec(QLatin1String(kCreateFailures));
  if (haveAdmin) return true;

  const QString hash = hashUserPassword(initialAdminPassword());
  if (hash.isEmpty())
    return fail("ERROR: main administrator user cannot be created!!!", tr("the password could not be hashed"), true);
  q.prepare(QStringLiteral("INSERT INTO TovrinUsers (username, password, name, familyname, institution, "
                           "department, comments, credentials) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
  q.addBindValue(QLatin1String(builtInAdminUserName));
  q.addBindValue(hash);
  q.addBindValue(QStringLiteral("Main"));
  q.addBindValue(QStringLiteral("Administrator"));
  for (int i = 0; i < 3; ++i) q.addBindValue(QStringLiteral(""));  // institution, department, comments
  q.addBindValue(UserRights::allButSignedIn().toCredentials());
  if (q.exec()) return true;
  return fail("ERROR: main administrator user cannot be created!!!", q.lastError().text(), true);
}

SignInResult authenticateUser(const QString& username, const QString& password) {
  SignInResult r;
  UsersConnection c;
  if (!openExisting(c, &r.error)) {
    r.status = SignInStatus::Failed;
    return r;
  }
  const QString who = loggedUserName(username);
  const QDateTime at = now();
  Failures failures = readFailures(c.db(), username);
  if (failures.count > 0 && failures.last.isValid()) {
    const qint64 waited = failures.last.msecsTo(at);
    const qint64 wait = qint64(signInWaitAfter(failures.count)) * 1000;
    if (waited >= 0 && waited < wait) {
      r.status = SignInStatus::Throttled;
      r.retryAfterSeconds = int((wait - waited + 999) / 1000);
      logSignIn(tr("Sign-in refused for the user name %1: too soon after %2 failed attempts")
                    .arg(who)
                    .arg(failures.count));
      return r;
    }
  }
  const auto refused = [&]() {
    failures.count += 1;
    failures.last = at;
    storeFailures(c.db(), username, failures);
    logSignIn(tr("Sign-in refused for the user name %1: wrong user name or password").arg(who));
    return r;
  };
  // An empty password signs nobody in, whatever an old or damaged row holds.
  if (password.trimmed().isEmpty()) return refused();

  QSqlQuery q(c.db());
  q.prepare(QLatin1String(kSelectUser));
  q.addBindValue(username);
  if (!q.exec()) {
    r.status = SignInStatus::Failed;
    r.error = q.lastError().text();
    return r;
  }
  if (!q.next()) return refused();  // unknown user: refused like a wrong password

  const QString stored = q.value(2).toString();
  bool match = false;
  if (stored.isEmpty()) {
    match = false;
  } else if (isPasswordHash(stored)) {
    match = verifyUserPassword(stored, password);
  } else {
    // A row of an older file holds the password in clear: accept it this
    // once and store its hash instead.
    const QByteArray a = stored.toUtf8(), b = password.toUtf8();
    match = a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
  }
  if (!match) {
    q.finish();
    return refused();
  }

  r.user.id = q.value(0).toInt();
  r.user.username = q.value(1).toString();
  r.user.name = q.value(3).toString();
  r.user.familyname = q.value(4).toString();
  r.user.institution = q.value(5).toString();
  r.user.department = q.value(6).toString();
  r.user.comments = q.value(7).toString();
  r.user.credentials = q.value(8).toString();
  q.finish();
  clearFailures(c.db(), username);

  if (!isPasswordHash(stored)) {
    QString error;
    if (!setUserPassword(r.user.id, password, &error)) {
      r.status = SignInStatus::Failed;
      r.error = error;
      r.user = stUserData();
      return r;
    }
  }
  r.status = r.user.username == QLatin1String(builtInAdminUserName) && password == initialAdminPassword()
                 ? SignInStatus::NewPasswordNeeded
                 : SignInStatus::SignedIn;
  return r;
}

bool setUserPassword(int id, const QString& password, QString* errorText) {
  const QString hash = hashUserPassword(password);
  UsersConnection c;
  QString error;
  if (hash.isEmpty()) {
    error = tr("the password could not be hashed");
  } else if (openExisting(c, &error)) {
    QSqlQuery q(c.db());
    q.prepare(QStringLiteral("UPDATE TovrinUsers SET password = ? WHERE id = ?"));
    q.addBindValue(hash);
    q.addBindValue(id);
    if (q.exec() && q.numRowsAffected() == 1) return true;
    error = q.lastError().text();
    if (error.trimmed().isEmpty()) error = tr("the user does not exist");
  }
  if (errorText) *errorText = error;
  return false;
}

bool signInUser(QWidget* parent, const QString& username, const QString& password, stUserData* user,
                QString* message) {
  auto refuse = [&](const QString& why) {
    if (message) *message = why;
    return false;
  };
  const SignInResult r = authenticateUser(username, password);
  switch (r.status) {
    case SignInStatus::Refused: return refuse(tr("Wrong user name or password."));
    case SignInStatus::Throttled:
      return refuse(QCoreApplication::translate(
          "QObject",
          "Too many failed sign-ins for this user name: please wait %n second(s) and try again.",
          nullptr, r.retryAfterSeconds));
    case SignInStatus::Failed: return refuse(r.error);
    case SignInStatus::SignedIn: break;
    case SignInStatus::NewPasswordNeeded: {
      const QString title = tr("New administrator password");
      bool ok = false;
      const QString first = prompts().text(
          parent, title,
          tr("You signed in with the administrator's initial password. Please choose a new password:"), QString(),
          &ok, QLineEdit::Password);
      if (!ok) return refuse(tr("The sign-in needs a new administrator password."));
      const QString second =
          prompts().text(parent, title, tr("Please type the new password again:"), QString(), &ok, QLineEdit::Password);
      if (!ok) return refuse(tr("The sign-in needs a new administrator password."));
      if (first.isEmpty() || first != second)
        return refuse(tr("The two passwords are empty or differ; the password was not changed."));
      if (first.size() < kMinimumAdminPasswordLength)
        return refuse(
            tr("The new password must have at least %1 characters; the password was not changed.")
                .arg(kMinimumAdminPasswordLength));
      if (first == password) return refuse(tr("The new password must differ from the initial one."));
      QString error;
      if (!setUserPassword(r.user.id, first, &error)) return refuse(error);
      insertLogBookEntry(actionCode(UserAction::Admin),
                         tr("The initial administrator password of %1 was replaced")
                             .arg(loggedUserName(r.user.username)),
                         QString());
      break;
    }
  }
  if (user) *user = r.user;
  if (message) message->clear();
  return true;
}

bool openUsersTable(QSqlDatabase* db, const QString& connectionName, QString* error) {
  *db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
  db->setDatabaseName(usersDatabasePath());
  QString why;
  if (!QFileInfo(usersDatabasePath()).isFile()) {
    why = tr("%1 does not exist").arg(QDir::toNativeSeparators(usersDatabasePath()));
  } else if (!db->open()) {
    why = db->lastError().text();
  } else {
    eraseDeletedContent(*db);
    QSqlQuery q(*db);
    if (q.exec(QStringLiteral("SELECT id FROM TovrinUsers LIMIT 1"))) return true;
    why = q.lastError().text();
  }
  if (error) *error = why;
  closeUsersDatabase(*db);
  return false;
}

QStringList storedUserNames(const QSqlDatabase& db) {
  QStringList names;
  QSqlQuery q(db);
  if (q.exec(QStringLiteral("SELECT username FROM TovrinUsers")))
    while (q.next()) names << q.value(0).toString();
  return names;
}
