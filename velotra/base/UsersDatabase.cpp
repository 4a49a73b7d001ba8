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

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QHash>

#include "FileIo.h"
#include "LogBook.h"
#include "Prompts.h"
#include "UnitsTexts.h"
#include "UserRights.h"
#include "VelotraSettings.h"

const char* const builtInAdminUserName = "admin";
const char* const initialAdminPasswordKey = "preferences/program/initialAdminPassword";
const char* const initialAdminPasswordDefault = "tulpe";
const char* const minimumPasswordLengthKey = "preferences/program/minimumPasswordLength";

namespace {

using velotra::tr;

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

QString shownPath(const QString& path) { return QDir::toNativeSeparators(path); }

// A users file is small; anything larger is not one of ours.
constexpr qint64 kLargestUsersFile = 64 * 1024 * 1024;

int sqliteCode(const QSqlError& e) { return e.nativeErrorCode().toInt() & 0xff; }

QString damagedFile(const QString& path) {
  return tr("The users database %1 is damaged: part of it is cut off or overwritten.")
      .arg(shownPath(path));
}

// Why the users file at path cannot be opened as it is, in words that name
// it; empty when it is there and reads as an SQLite database. SQLite would
// take an empty file for a new database and fill it, which would bring the
// initial administrator back: an empty file is refused here like a damaged
// one.
QString fileFault(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return tr("The users database %1 does not exist.").arg(shownPath(path));
  if (info.isDir())
    return tr("The users database %1 is a folder, not a file.").arg(shownPath(path));
  if (!info.isReadable())
    return tr("The users database %1 cannot be read: this account has no permission to read it.")
        .arg(shownPath(path));
  QByteArray bytes;
  QString why;
  if (!velotra::readRegularFile(path, kLargestUsersFile, &bytes, &why))
    return tr("The users database %1 cannot be read: %2").arg(shownPath(path), why);
  if (bytes.isEmpty())
    return tr("The users database %1 is empty (0 bytes): it has been emptied or cut off.")
        .arg(shownPath(path));
  if (bytes.size() < 100 || !bytes.startsWith(QByteArray("SQLite format 3\0", 16)))
    return tr("The users database %1 is not a database: its content is damaged or it is another "
              "kind of file.")
        .arg(shownPath(path));
  return QString();
}

// SQLite's own check of every page: a file cut off or overwritten in part
// still opens and may read its first rows before it fails further on.
QString contentFault(QSqlDatabase& db, const QString& path) {
  QSqlQuery q(db);
  if (q.exec(QStringLiteral("PRAGMA quick_check")) && q.next() &&
      q.value(0).toString() == QLatin1String("ok"))
    return QString();
  return damagedFile(path);
}

// A failed read of the users table in words.
QString readFault(const QSqlError& e, const QString& path) {
  const int code = sqliteCode(e);
  if (code == 11 || code == 26) return damagedFile(path);  // SQLITE_CORRUPT, SQLITE_NOTADB
  if (e.databaseText().contains(QLatin1String("no such table")))
    return tr("The users database %1 holds no users table.").arg(shownPath(path));
  if (e.databaseText().contains(QLatin1String("no such column")))
    return tr("The users database %1 holds a users table of another layout.").arg(shownPath(path));
  return tr("The users database %1 cannot be read: %2").arg(shownPath(path), e.text().trimmed());
}

QString writeFault(const QSqlError& e, const QString& path) {
  if (sqliteCode(e) == 8)  // SQLITE_READONLY
    return tr("The users database %1 cannot be written: it is read-only for this account.")
        .arg(shownPath(path));
  return tr("The users database %1 cannot be written: %2").arg(shownPath(path), e.text().trimmed());
}

const char kReadUsers[] =
    "SELECT id, username, password, name, familyname, institution, department, comments, "
    "credentials FROM TovrinUsers LIMIT 1";

// Opens an existing users file that passes every check on the connection
// db already names; false with the reason in words. A sign-in never
// creates the database.
bool openChecked(QSqlDatabase& db, QString* why) {
  const QString path = db.databaseName();
  QString fault = fileFault(path);
  if (fault.isEmpty() && !db.open())
    fault = tr("The users database %1 cannot be opened: %2")
                .arg(shownPath(path), db.lastError().text().trimmed());
  if (fault.isEmpty()) fault = contentFault(db, path);
  if (fault.isEmpty()) {
    QSqlQuery q(db);
    if (!q.exec(QLatin1String(kReadUsers))) fault = readFault(q.lastError(), path);
  }
  if (fault.isEmpty()) {
    eraseDeletedContent(db);
    return true;
  }
  if (why) *why = fault;
  db.close();
  return false;
}

bool openExisting(UsersConnection& c, QString* error) { return openChecked(c.db(), error); }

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

// The counts of this process, when neither the users database nor the
// account's own file of failures can take them.
QHash<QString, Failures>& failuresInMemory() {
  static QHash<QString, Failures> held;
  return held;
}

// Names are stored as typed, cut to a length no real user name reaches.
QString failureKey(const QString& username) { return username.left(256); }

Failures storedFailures(QSqlDatabase& db, const QString& username) {
  QSqlQuery q(db);
  q.prepare(
      QStringLiteral("SELECT failures, lastFailure FROM TovrinSignInFailures WHERE username = ?"));
  q.addBindValue(failureKey(username));
  if (!q.exec() || !q.next()) return Failures();
  return Failures{q.value(0).toInt(),
                  QDateTime::fromString(q.value(1).toString(), Qt::ISODateWithMs)};
}

bool writeFailures(QSqlDatabase& db, const QString& username, const Failures& f) {
  QSqlQuery q(db);
  if (!q.exec(QLatin1String(kCreateFailures))) return false;
  q.prepare(QStringLiteral(
      "INSERT OR REPLACE INTO TovrinSignInFailures (username, failures, lastFailure) "
      "VALUES (?, ?, ?)"));
  q.addBindValue(failureKey(username));
  q.addBindValue(f.count);
  q.addBindValue(f.last.toUTC().toString(Qt::ISODateWithMs));
  return q.exec();
}

void eraseFailures(QSqlDatabase& db, const QString& username) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("DELETE FROM TovrinSignInFailures WHERE username = ?"));
  q.addBindValue(failureKey(username));
  q.exec();
}

// The file of failures beside a users database the account cannot write
// (the protected set-up): shared by the accounts, so that neither a new
// process nor a fresh home folder starts the count again. Made, where the
// folder lets the account, for the accounts of the users' group
// (0660 with the group the machine-wide store names, else 0600); an
// administrator makes it where they may write it and not remove it (the
// README says how). SQLite keeps its journal in memory here: the folder
// need not be writable.
class BesideFailures {
 public:
  explicit BesideFailures(bool create) {
    const QString path = signInFailuresPath();
    if (!QFileInfo::exists(path)) {
      if (!create) return;
      velotra::NewFileAccess access = velotra::usersFilesAccess();
      if (access.mode & 040) access.mode |= 020;
      if (!velotra::createFile(QFile::encodeName(path).toStdString(), access, nullptr, nullptr))
        return;
    }
    static int serial = 0;
    name_ = QStringLiteral("velotra_failures_%1").arg(++serial);
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db_.setDatabaseName(path);
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    open_ = db_.open() && QSqlQuery(db_).exec(QStringLiteral("PRAGMA journal_mode = MEMORY"));
  }
  ~BesideFailures() {
    if (name_.isEmpty()) return;
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
  }
  BesideFailures(const BesideFailures&) = delete;
  BesideFailures& operator=(const BesideFailures&) = delete;
  bool isOpen() const { return open_; }
  QSqlDatabase& db() { return db_; }

 private:
  QString name_;
  QSqlDatabase db_;
  bool open_ = false;
};

// The most failures any store holds for the name: the database, the file
// beside it, this process.
Failures readFailures(QSqlDatabase& db, const QString& username) {
  Failures f = failuresInMemory().value(failureKey(username));
  const auto take = [&f](const Failures& stored) {
    if (stored.count > f.count) f = stored;
  };
  take(storedFailures(db, username));
  BesideFailures beside(false);
  if (beside.isOpen()) take(storedFailures(beside.db(), username));
  return f;
}

// Where the database cannot take the count, the file beside it does, so
// that the next program waits as well, whatever its home folder; where
// neither can, only this process counts (the README says so).
void storeFailures(QSqlDatabase& db, const QString& username, const Failures& f) {
  failuresInMemory().insert(failureKey(username), f);
  if (writeFailures(db, username, f)) return;
  BesideFailures beside(true);
  if (beside.isOpen()) writeFailures(beside.db(), username, f);
}

void clearFailures(QSqlDatabase& db, const QString& username) {
  failuresInMemory().remove(failureKey(username));
  eraseFailures(db, username);
  BesideFailures beside(false);
  if (beside.isOpen()) eraseFailures(beside.db(), username);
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

QString signInFailuresPath() {
  return QFileInfo(usersDatabasePath()).absoluteDir().absoluteFilePath(
      QStringLiteral("tovrin_signin_failures.tvdb"));
}

int minimumPasswordLength() {
  bool ok = false;
  const int asked = VelotraMachineSettings()
                        .value(QLatin1String(minimumPasswordLengthKey))
                        .toString()
                        .trimmed()
                        .toInt(&ok);
  return ok && asked >= 1 && asked <= kLongestPasswordRule ? asked : kDefaultMinimumPasswordLength;
}

QString passwordRuleRefusal(const QString& password) {
  const int least = minimumPasswordLength();
  if (password.trimmed().size() >= least) return QString();
  return tr("A password needs at least %1 characters.").arg(least);
}

QString usersDatabaseExposure() {
  struct stat st {};
  const QString path = usersDatabasePath();
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !(st.st_mode & S_IROTH)) return QString();
  return tr("The users database %1 can be read by every account of this machine, and so can its "
            "password hashes, which may be tried offline: give it to the users' group and make it "
            "readable by that group only (see the README).")
      .arg(shownPath(path));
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
  return openUsersTable(&db, connectionName, errorText);
}

void closeUsersDatabase(QSqlDatabase& db) {
  const QString name = db.connectionName();
  db.close();
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase(name);
}

namespace {
#ifdef VELOTRA_LEAST_PASSWORD_COST
// The sanitized test build only: the same hash at libsodium's least cost
// (a hash records its cost, and is verified by it).
constexpr unsigned long long kPasswordOps = crypto_pwhash_OPSLIMIT_MIN;
constexpr size_t kPasswordMemory = crypto_pwhash_MEMLIMIT_MIN;
#else
constexpr unsigned long long kPasswordOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t kPasswordMemory = crypto_pwhash_MEMLIMIT_INTERACTIVE;
#endif
}  // namespace

QString hashUserPassword(const QString& password) {
  if (!sodiumReady()) return QString();
  const QByteArray utf8 = password.toUtf8();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                        kPasswordOps, kPasswordMemory) != 0)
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

namespace {

const char kCreateUsers[] =
    "CREATE TABLE TovrinUsers (id INTEGER UNIQUE PRIMARY KEY, username TEXT UNIQUE, password TEXT, "
    "name TEXT, familyname TEXT, institution TEXT, department TEXT, comments TEXT, credentials "
    "TEXT)";

// Adds the built-in administrator with the initial password; false with
// the reason.
bool insertAdministrator(QSqlDatabase& db, QString* why) {
  const QString hash = hashUserPassword(initialAdminPassword());
  if (hash.isEmpty()) {
    *why = tr("the password could not be hashed");
    return false;
  }
  QSqlQuery q(db);
  q.prepare(
      QStringLiteral("INSERT INTO TovrinUsers (username, password, name, familyname, institution, "
                     "department, comments, credentials) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
  q.addBindValue(QLatin1String(builtInAdminUserName));
  q.addBindValue(hash);
  q.addBindValue(QStringLiteral("Main"));
  q.addBindValue(QStringLiteral("Administrator"));
  for (int i = 0; i < 3; ++i)
    q.addBindValue(QStringLiteral(""));  // institution, department, comments
  q.addBindValue(UserRights::allButSignedIn().toCredentials());
  if (q.exec()) return true;
  *why = writeFault(q.lastError(), db.databaseName());
  return false;
}

// A missing users file is built beside its place under a name of its own
// and given its name only once it holds the table and the administrator:
// a start stopped half-way leaves no empty or half-made database that the
// next start would refuse, and a file that appeared meanwhile is never
// replaced (*existed says so; nothing was made then).
bool createUsersDatabase(const QString& path, bool* existed, QString* why) {
  *existed = false;
  const QString building = path + QStringLiteral(".new");
  QDir().mkpath(QFileInfo(path).absolutePath());
  // What a stopped start left of its own building.
  QFile::remove(building);
  QFile::remove(building + QStringLiteral("-journal"));
  std::string error;
  // SQLite would create the file readable by everybody; it is made first,
  // for this account only, and SQLite gives its journals the same mode.
  if (!velotra::createFile(QFile::encodeName(building).toStdString(), velotra::usersFilesAccess(),
                           nullptr, &error)) {
    *why = tr("The users database %1 cannot be created: %2")
               .arg(shownPath(path), QString::fromLocal8Bit(error.c_str()));
    return false;
  }
  bool built = false;
  {
    UsersConnection c;
    c.db().setDatabaseName(building);
    if (!c.db().open()) {
      *why = tr("The users database %1 cannot be created: %2")
                 .arg(shownPath(path), c.db().lastError().text().trimmed());
    } else {
      QSqlQuery q(c.db());
      if (!q.exec(QLatin1String(kCreateUsers)) || !q.exec(QLatin1String(kCreateFailures)))
        *why = tr("The users database %1 cannot be created: %2")
                   .arg(shownPath(path), q.lastError().text().trimmed());
      else
        built = insertAdministrator(c.db(), why);
    }
  }
  const QByteArray from = QFile::encodeName(building), to = QFile::encodeName(path);
  if (built && ::link(from.constData(), to.constData()) != 0) {
    built = false;
    if (errno == EEXIST)
      *existed = true;
    else
      *why = tr("The users database %1 cannot be created: %2")
                 .arg(shownPath(path), QString::fromLocal8Bit(std::strerror(errno)));
  }
  ::unlink(from.constData());
  if (built) {
    // The new name on disk before anybody relies on it.
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
  }
  return built;
}

}  // namespace

bool checkUsersDatabase(QString* errorText) {
  auto fail = [&](const char* message, const QString& detail) {
    if (errorText) *errorText = tr(message) + QLatin1Char('\n') + detail;
    return false;
  };
  // A file of the users that cannot be used is left as it is; nobody signs
  // in until it is mended.
  auto refuse = [&](const QString& why) {
    return fail("ERROR: users database cannot be opened!!!",
                why + QLatin1Char(' ') +
                    tr("The file was left unchanged; nobody can sign in until it is restored."));
  };
  if (errorText) errorText->clear();
  if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
    if (errorText) *errorText = tr("ERROR: users database driver is not available!!!");
    return false;
  }
  const QString path = usersDatabasePath();
  if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
    bool existed = false;
    QString why;
    if (createUsersDatabase(path, &existed, &why)) return true;
    if (!existed) return fail("ERROR: users database cannot be opened!!!", why);
  }
  const QString fault = fileFault(path);
  if (!fault.isEmpty()) return refuse(fault);
  UsersConnection c;
  if (!c.db().open())
    return refuse(tr("The users database %1 cannot be opened: %2")
                      .arg(shownPath(path), c.db().lastError().text().trimmed()));
  const QString damaged = contentFault(c.db(), path);
  if (!damaged.isEmpty()) return refuse(damaged);

  QSqlQuery q(c.db());
  if (!q.exec(QStringLiteral("SELECT * FROM TovrinUsers"))) {
    const QString why = readFault(q.lastError(), path);
    if (!q.lastError().databaseText().contains(QLatin1String("no such table"))) return refuse(why);
    // An SQLite file without the table (an intact database, not an empty
    // or damaged file) receives it.
    if (!q.exec(QLatin1String(kCreateUsers)))
      return fail("ERROR: users database table cannot be created!!!",
                  writeFault(q.lastError(), path));
  }

  q.prepare(QStringLiteral("SELECT * FROM TovrinUsers WHERE username = ?"));
  q.addBindValue(QLatin1String(builtInAdminUserName));
  const bool haveAdmin = q.exec() && q.next();
  q.finish();
  q.exec(QLatin1String(kCreateFailures));
  if (haveAdmin) return true;

  QString why;
  if (insertAdministrator(c.db(), &why)) return true;
  return fail("ERROR: main administrator user cannot be created!!!", why);
}

SignInResult authenticateUser(const QString& username, const QString& password) {
  SignInResult r;
  UsersConnection c;
  const QString who = loggedUserName(username);
  const auto failed = [&](const QString& why) {
    r.status = SignInStatus::Failed;
    r.error = why;
    r.user = stUserData();
    logSignIn(tr("Sign-in of the user name %1 could not be checked: %2").arg(who, why));
    return r;
  };
  QString unusable;
  if (!openExisting(c, &unusable)) return failed(unusable);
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
  if (!q.exec()) return failed(readFault(q.lastError(), usersDatabasePath()));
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
    if (!setUserPassword(r.user.id, password, &error)) return failed(error);
  }
  r.status = r.user.username == QLatin1String(builtInAdminUserName) && password == initialAdminPassword()
                 ? SignInStatus::NewPasswordNeeded
                 : SignInStatus::SignedIn;
  // The sign-in itself is written by whoever lets it count; this one counts
  // only once the password has been replaced.
  if (r.status == SignInStatus::NewPasswordNeeded)
    logSignIn(tr("Sign-in of %1 with the initial administrator password: a new password is needed "
                 "before it counts")
                  .arg(who));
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
    error = q.lastError().isValid() && !q.lastError().text().trimmed().isEmpty()
                ? writeFault(q.lastError(), usersDatabasePath())
                : tr("the user does not exist");
  }
  if (errorText) *errorText = error;
  return false;
}

bool signInUser(QWidget* parent, const QString& username, const QString& password, stUserData* user,
                QString* message, SignInStatus* status) {
  const SignInResult r = authenticateUser(username, password);
  auto refuse = [&](const QString& why) {
    if (message) *message = why;
    if (status) *status = r.status;
    return false;
  };
  // The administrator's new password refused: the password was right, so
  // the reason is its own, and it is logged like the sign-in was.
  auto refuseChange = [&](const QString& why) {
    insertLogBookEntry(actionCode(UserAction::Admin),
                       tr("Refused: the initial administrator password of %1 was not replaced: %2")
                           .arg(loggedUserName(r.user.username), why),
                       QString());
    return refuse(why);
  };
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
      if (!ok) return refuseChange(tr("The sign-in needs a new administrator password."));
      const QString second =
          prompts().text(parent, title, tr("Please type the new password again:"), QString(), &ok, QLineEdit::Password);
      if (!ok) return refuseChange(tr("The sign-in needs a new administrator password."));
      if (first.isEmpty() || first != second)
        return refuseChange(
            tr("The two passwords are empty or differ; the password was not changed."));
      if (first.trimmed().size() < minimumPasswordLength())
        return refuseChange(
            tr("The new password must have at least %1 characters; the password was not changed.")
                .arg(minimumPasswordLength()));
      if (first == password)
        return refuseChange(tr("The new password must differ from the initial one."));
      QString error;
      if (!setUserPassword(r.user.id, first, &error))
        return refuseChange(tr("The new password could not be stored: %1").arg(error));
      insertLogBookEntry(actionCode(UserAction::Admin),
                         tr("The initial administrator password of %1 was replaced")
                             .arg(loggedUserName(r.user.username)),
                         QString());
      break;
    }
  }
  if (user) *user = r.user;
  if (message) message->clear();
  if (status) *status = SignInStatus::SignedIn;
  return true;
}

bool openUsersTable(QSqlDatabase* db, const QString& connectionName, QString* error) {
  *db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
  db->setDatabaseName(usersDatabasePath());
  if (openChecked(*db, error)) return true;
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
