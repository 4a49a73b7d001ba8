// The users database on a real SQLite file in the test's application-data
// folder: creation with the built-in administrator and the file's mode,
// hashed passwords, the one-time acceptance of an older clear-text row,
// bound parameters, empty passwords, the waits after failed sign-ins and
// their trace in the log book.
#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "LogBook.h"
#include "Prompts.h"
#include "UserRights.h"
#include "UsersDatabase.h"
#include "VelotraSettings.h"
#include "VelotraTestSupport.h"

namespace {

// The test's own connection to the file, as another program would open it.
class Direct {
 public:
  Direct() {
    db_ = QSqlDatabase::addDatabase("QSQLITE", "test_direct");
    db_.setDatabaseName(usersDatabasePath());
    if (!db_.open()) qFatal("cannot open the users database");
  }
  ~Direct() { closeUsersDatabase(db_); }
  // One column of the row of that user; a null variant when there is none.
  QVariant column(const QString& user, const QString& name) {
    QSqlQuery q(db_);
    q.prepare("SELECT " + name + " FROM TovrinUsers WHERE username = ?");
    q.addBindValue(user);
    return q.exec() && q.next() ? q.value(0) : QVariant();
  }
  int rows() {
    QSqlQuery q(db_);
    return q.exec("SELECT COUNT(*) FROM TovrinUsers") && q.next() ? q.value(0).toInt() : -1;
  }
  bool run(const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(db_);
    q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    return q.exec();
  }
  QSqlDatabase& db() { return db_; }

 private:
  QSqlDatabase db_;
};

const QString kAdmin = QString::fromLatin1(builtInAdminUserName);

QString logBook() { return velotra_test::privateHome() + QStringLiteral("/users.glog"); }

QVector<LogBookEntry> entries() {
  QVector<LogBookEntry> all;
  readLogBook(logBook(), &all);
  return all;
}

unsigned modeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

// A clock the test moves by hand.
QDateTime g_now = QDateTime(QDate(2024, 5, 14), QTime(9, 0), Qt::UTC);
void advance(int ms) { g_now = g_now.addMSecs(ms); }

}  // namespace

class UsersDatabaseTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QCoreApplication::setOrganizationName("TOLMIRA");
    QCoreApplication::setApplicationName("Velotra");
  }
  void init() {
    QFile::remove(usersDatabasePath());
    VelotraSettings().remove(QLatin1String(initialAdminPasswordKey));
    velotra_test::clearMachineSettings();
    // Each attempt an hour after the last: no wait gets in the way of the
    // tests that are not about waits.
    setSignInClock([] {
      advance(3600 * 1000);
      return g_now;
    });
    QFile::remove(logBook());
    VelotraSettings().setValue(QStringLiteral("default_data_dirs/LogBook"), logBook());
  }
  void cleanup() {
    setSignInClock(nullptr);
    userSession().applyUsersSupport(false);
  }

  void createdWithTheAdministrator() {
    QString error = "stale";
    QVERIFY(checkUsersDatabase(&error));
    QVERIFY(error.isEmpty());
    QVERIFY(usersDatabasePath().endsWith("/TOLMIRA/Velotra/tovrin_database.tvdb"));
    QVERIFY(QFile::exists(usersDatabasePath()));

    QString storedFirst;
    {
      Direct d;
      const QSqlRecord columns = d.db().record("TovrinUsers");
      QStringList names;
      for (int i = 0; i < columns.count(); ++i) names << columns.fieldName(i);
      QCOMPARE(names, QStringList({"id", "username", "password", "name", "familyname", "institution", "department",
                                   "comments", "credentials"}));
      QCOMPARE(d.rows(), 1);
      QCOMPARE(d.column(kAdmin, "credentials").toString(), QString(69, '1') + "0");
      for (const char* empty : {"institution", "department", "comments"}) {
        QVERIFY(!d.column(kAdmin, empty).isNull());
        QCOMPARE(d.column(kAdmin, empty).toString(), QString());
      }
      storedFirst = d.column(kAdmin, "password").toString();
    }
    // Only a salted hash of the initial password is stored.
    QVERIFY(storedFirst != QLatin1String(initialAdminPasswordDefault));
    QVERIFY(!storedFirst.contains(QLatin1String(initialAdminPasswordDefault)));
    QVERIFY(isPasswordHash(storedFirst));
    QVERIFY(verifyUserPassword(storedFirst, QLatin1String(initialAdminPasswordDefault)));
    QVERIFY(!verifyUserPassword(storedFirst, "Tulpe"));

    // A second start changes nothing.
    QVERIFY(checkUsersDatabase(&error));
    Direct d;
    QCOMPARE(d.rows(), 1);
    QCOMPARE(d.column(kAdmin, "password").toString(), storedFirst);
  }

  void administratorRecreatedWithTheSetting() {
    QVERIFY(checkUsersDatabase(nullptr));
    {
      Direct d;
      QVERIFY(d.run("DELETE FROM TovrinUsers"));
    }
    VelotraSettings().setValue(QLatin1String(initialAdminPasswordKey), "gentian-42");
    QVERIFY(checkUsersDatabase(nullptr));
    Direct d;
    QCOMPARE(d.rows(), 1);
    const QString stored = d.column(kAdmin, "password").toString();
    QVERIFY(verifyUserPassword(stored, "gentian-42"));
    QVERIFY(!verifyUserPassword(stored, QLatin1String(initialAdminPasswordDefault)));
  }

  // An intact SQLite file without the users table receives it (an empty,
  // damaged or foreign file is refused: see the sign-in's table of files).
  void anIntactDatabaseWithoutTheTableReceivesIt() {
    {
      Direct d;
      QVERIFY(d.run("CREATE TABLE Other (x INTEGER)"));
    }
    QString error;
    QVERIFY2(checkUsersDatabase(&error), qPrintable(error));
    Direct d;
    QCOMPARE(d.rows(), 1);
    QVERIFY(d.run("SELECT x FROM Other"));
  }

  void hashesAreSalted() {
    const QString a = hashUserPassword("same"), b = hashUserPassword("same");
    QVERIFY(a != b);
    QVERIFY(verifyUserPassword(a, "same") && verifyUserPassword(b, "same"));
    QVERIFY(!verifyUserPassword("same", "same"));  // clear text is no hash
  }

  void initialPasswordAsksForANewOne() {
    ScopedPrompts p;
    QVERIFY(checkUsersDatabase(nullptr));
    QCOMPARE(authenticateUser(kAdmin, "tulpe").status, SignInStatus::NewPasswordNeeded);
    QCOMPARE(authenticateUser(kAdmin, "wrong").status, SignInStatus::Refused);

    // Cancelled: no sign-in, the initial password stays.
    stUserData user;
    QString message;
    p.scripted.pushCancel();
    QVERIFY(!signInUser(nullptr, kAdmin, "tulpe", &user, &message));
    QVERIFY(!message.isEmpty());
    QCOMPARE(user.id, -1);
    // Two different answers: refused as well.
    p.scripted.pushText("first-pass");
    p.scripted.pushText("other-pass");
    QVERIFY(!signInUser(nullptr, kAdmin, "tulpe", &user, &message));

    p.scripted.pushText("N3w adm!n");
    p.scripted.pushText("N3w adm!n");
    QVERIFY(signInUser(nullptr, kAdmin, "tulpe", &user, &message));
    QCOMPARE(user.username, kAdmin);
    QCOMPARE(p.scripted.asked().last().kind, QStringLiteral("text"));
    QCOMPARE(authenticateUser(kAdmin, "tulpe").status, SignInStatus::Refused);
    QCOMPARE(authenticateUser(kAdmin, "N3w adm!n").status, SignInStatus::SignedIn);
    const int askedBefore = p.scripted.asked().size();
    QVERIFY(signInUser(nullptr, kAdmin, "N3w adm!n", &user, &message));
    QCOMPARE(p.scripted.asked().size(), askedBefore);  // no question any more
  }

  void clearTextRowSignsInOnceAndIsRehashed() {
    QVERIFY(checkUsersDatabase(nullptr));
    {
      Direct d;
      QVERIFY(d.run("INSERT INTO TovrinUsers (username, password, name, familyname, institution, department, "
                    "comments, credentials) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                    {"olduser", "plain-old", "Ola", "Old", "Lab", "Gamma", "", QString(70, '0')}));
    }
    QCOMPARE(authenticateUser("olduser", "wrong").status, SignInStatus::Refused);
    {
      Direct d;
      QCOMPARE(d.column("olduser", "password").toString(), QStringLiteral("plain-old"));
    }
    const SignInResult r = authenticateUser("olduser", "plain-old");
    QCOMPARE(r.status, SignInStatus::SignedIn);
    QCOMPARE(r.user.name, QStringLiteral("Ola"));
    QCOMPARE(r.user.department, QStringLiteral("Gamma"));
    QString stored;
    {
      Direct d;
      stored = d.column("olduser", "password").toString();
    }
    QVERIFY(isPasswordHash(stored));
    QVERIFY(verifyUserPassword(stored, "plain-old"));
    QCOMPARE(authenticateUser("olduser", "plain-old").status, SignInStatus::SignedIn);
    QCOMPARE(authenticateUser("olduser", "").status, SignInStatus::Refused);
  }

  void boundParametersOnly() {
    QVERIFY(checkUsersDatabase(nullptr));
    const QString tricky = "O'Brien\"; DROP TABLE TovrinUsers; --";
    {
      Direct d;
      QVERIFY(d.run("INSERT INTO TovrinUsers (username, password, credentials) VALUES (?, ?, ?)",
                    {tricky, hashUserPassword("it's \"quoted\""), "10"}));
    }
    const SignInResult r = authenticateUser(tricky, "it's \"quoted\"");
    QCOMPARE(r.status, SignInStatus::SignedIn);
    QCOMPARE(r.user.username, tricky);
    QCOMPARE(authenticateUser("' OR '1'='1", "' OR '1'='1").status, SignInStatus::Refused);
    {
      Direct d;
      QCOMPARE(d.rows(), 2);
    }
    // That row's two-character credentials grant nothing once signed in.
    userSession().signIn(r.user);
    QCOMPARE(userSession().rights().codes(), QList<int>{0});
    QVERIFY(!userSession().hasRight(UserAction::Admin));
    userSession().applyUsersSupport(false);
  }

  // Created for its account only, or for the group the machine-wide store
  // names; and where that store names the file, there.
  void createdPrivateUnderUmask022() {
    const mode_t saved = umask(022);
    QVERIFY(checkUsersDatabase(nullptr));
    QCOMPARE(modeOf(usersDatabasePath()), 0600u);
    QVERIFY(QFile::remove(usersDatabasePath()));
    const struct group* mine = getgrgid(getegid());
    QVERIFY(mine);
    velotra_test::setMachineSetting("preferences/program/usersGroup",
                                    QString::fromLocal8Bit(mine->gr_name));
    QVERIFY(checkUsersDatabase(nullptr));
    QCOMPARE(modeOf(usersDatabasePath()), 0640u);
    const QString shared = velotra_test::privateHome() + QStringLiteral("/lab/users.tvdb");
    velotra_test::setMachineSetting("preferences/program/usersDatabase", shared);
    QCOMPARE(usersDatabasePath(), shared);
    QVERIFY(checkUsersDatabase(nullptr));
    QVERIFY(QFile::exists(shared));
    QCOMPARE(authenticateUser(kAdmin, "tulpe").status, SignInStatus::NewPasswordNeeded);
    umask(saved);
    // A database every account may read is told, since its hashes can be
    // tried offline; one of its group is not.
    QVERIFY(usersDatabaseExposure().isEmpty());
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 0644) == 0);
    QVERIFY(usersDatabaseExposure().contains(QStringLiteral("can be read by every account")));
  }

  // An empty password never signs in, whatever the row holds; each refusal
  // is in the log book under the name tried, never with the password.
  void emptyPasswordsNeverSignIn_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("signsIn");
    const QVariant hash = hashUserPassword("R1ght pass"), empty = QString(""),
                   null = QVariant(QVariant::String);
    QTest::newRow("'' stored, empty typed") << empty << "" << false;
    QTest::newRow("NULL stored, empty typed") << null << "" << false;
    QTest::newRow("hash stored, empty typed") << hash << "" << false;
    QTest::newRow("clear text stored, empty typed") << QVariant("R1ght pass") << "" << false;
    QTest::newRow("'' stored, blanks typed") << empty << "   " << false;
    QTest::newRow("NULL stored, a word typed") << null << "R1ght pass" << false;
    QTest::newRow("hash stored, its password") << hash << "R1ght pass" << true;
    QTest::newRow("clear text stored, its password")
        << QVariant("R1ght pass") << "R1ght pass" << true;
  }
  void emptyPasswordsNeverSignIn() {
    QFETCH(QVariant, stored);
    QFETCH(QString, typed);
    QFETCH(bool, signsIn);
    QVERIFY(checkUsersDatabase(nullptr));
    {
      Direct d;
      QVERIFY(d.run("INSERT INTO TovrinUsers (username, password, credentials) VALUES (?, ?, ?)",
                    {"empty\nuser", stored, QString(70, '0')}));
    }
    userSession().applyUsersSupport(true);
    const SignInResult r = authenticateUser("empty\nuser", typed);
    QCOMPARE(r.status, signsIn ? SignInStatus::SignedIn : SignInStatus::Refused);
    QCOMPARE(r.user.id == -1, !signsIn);
    {
      Direct d;  // an empty password is never stored as the row's new hash
      const QString now = d.column("empty\nuser", "password").toString();
      QVERIFY(!verifyUserPassword(now, typed) || signsIn);
    }
    const QVector<LogBookEntry> all = entries();
    QCOMPARE(all.size(), signsIn ? 0 : 1);
    if (!signsIn) {
      QCOMPARE(all[0].actionId, 0);
      QVERIFY2(all[0].comments.contains("\"empty\\u000auser\""), qPrintable(all[0].comments));
      QVERIFY(!all[0].comments.contains("R1ght"));
    }
  }

  // Failed attempts for one name are checked again only after a wait that
  // doubles with each failure, up to a minute; the count is in the database
  // for the next process, and a sign-in clears it.
  void theWaitGrowsAfterFailures() {
    for (int n = 0; n <= 9; ++n)
      QCOMPARE(signInWaitAfter(n), QList<int>({0, 1, 2, 4, 8, 16, 32, 60, 60, 60})[n]);
    QVERIFY(checkUsersDatabase(nullptr));
    {
      Direct d;
      QVERIFY(d.run("INSERT INTO TovrinUsers (username, password, credentials) VALUES (?, ?, ?)",
                    {"wait", hashUserPassword("R1ght pass"), QString(70, '0')}));
    }
    userSession().applyUsersSupport(true);
    setSignInClock([] { return g_now; });
    QCOMPARE(authenticateUser("wait", "wrong-1").status, SignInStatus::Refused);
    // Within the first second even the right password is not looked at.
    advance(999);
    SignInResult r = authenticateUser("wait", "R1ght pass");
    QCOMPARE(r.status, SignInStatus::Throttled);
    QCOMPARE(r.retryAfterSeconds, 1);
    advance(1);
    QCOMPARE(authenticateUser("wait", "wrong-2").status, SignInStatus::Refused);
    advance(1999);
    QCOMPARE(authenticateUser("wait", "R1ght pass").status, SignInStatus::Throttled);
    advance(1);
    QCOMPARE(authenticateUser("wait", "wrong-3").status, SignInStatus::Refused);
    r = authenticateUser("wait", "R1ght pass");
    QCOMPARE(r.status, SignInStatus::Throttled);
    QCOMPARE(r.retryAfterSeconds, 4);
    {
      Direct d;  // what another process would see
      QSqlQuery q(d.db());
      QVERIFY(q.exec("SELECT failures FROM TovrinSignInFailures WHERE username = 'wait'") &&
              q.next());
      QCOMPARE(q.value(0).toInt(), 3);
    }
    // Another name is not held up by these failures.
    QCOMPARE(authenticateUser(kAdmin, "tulpe").status, SignInStatus::NewPasswordNeeded);
    advance(4000);
    QCOMPARE(authenticateUser("wait", "R1ght pass").status, SignInStatus::SignedIn);
    QCOMPARE(authenticateUser("wait", "wrong-4").status, SignInStatus::Refused);
    QCOMPARE(authenticateUser("wait", "R1ght pass").retryAfterSeconds, 1);

    // Four wrong passwords, four attempts too soon, and the administrator's
    // sign-in with the initial password.
    const QVector<LogBookEntry> all = entries();
    QCOMPARE(all.size(), 9);
    int waits = 0;
    for (const LogBookEntry& e : all) {
      QCOMPARE(e.actionId, 0);
      waits += e.comments.contains("\"wait\"") ? 1 : 0;
      QVERIFY(!e.comments.contains("R1ght") && !e.comments.contains("wrong-"));
    }
    QCOMPARE(waits, 8);
  }

  // A users database that takes no writes (a machine-wide one; a trigger
  // stands in for the file mode, which root passes by): the count goes to
  // the file beside it, 0600, the wait holds, and a sign-in clears it.
  void aReadOnlyDatabaseStillMakesTheWait() {
    QFile::remove(signInFailuresPath());
    QVERIFY(checkUsersDatabase(nullptr));
    {
      Direct d;
      QVERIFY(d.run("INSERT INTO TovrinUsers (username, password, credentials) VALUES (?, ?, ?)",
                    {"locked", hashUserPassword("R1ght pass"), QString(70, '0')}));
      QVERIFY(d.run("CREATE TABLE IF NOT EXISTS TovrinSignInFailures (username TEXT PRIMARY KEY, "
                    "failures INTEGER, lastFailure TEXT)"));
      QVERIFY(d.run("CREATE TRIGGER refuse BEFORE INSERT ON TovrinSignInFailures "
                    "BEGIN SELECT RAISE(ABORT, 'read-only'); END"));
    }
    QVERIFY(::chmod(QFile::encodeName(usersDatabasePath()).constData(), 0444) == 0);
    userSession().applyUsersSupport(true);
    setSignInClock([] { return g_now; });
    const mode_t saved = ::umask(0);
    QCOMPARE(authenticateUser("locked", "wrong-1").status, SignInStatus::Refused);
    QCOMPARE(authenticateUser("locked", "R1ght pass").status, SignInStatus::Throttled);
    advance(1000);
    QCOMPARE(authenticateUser("locked", "wrong-2").status, SignInStatus::Refused);
    ::umask(saved);
    const auto ownCount = [] {
      QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "own_failures");
      db.setDatabaseName(signInFailuresPath());
      int count = -1;
      if (db.open()) {
        QSqlQuery q(db);
        count = q.exec("SELECT failures FROM TovrinSignInFailures WHERE username = 'locked'")
                    ? (q.next() ? q.value(0).toInt() : 0)
                    : -1;
      }
      db.close();
      db = QSqlDatabase();
      QSqlDatabase::removeDatabase("own_failures");
      return count;
    };
    QCOMPARE(ownCount(), 2);
    QCOMPARE(modeOf(signInFailuresPath()), 0600u);
    {
      Direct d;  // nothing reached the database
      QSqlQuery q(d.db());
      QVERIFY(q.exec("SELECT COUNT(*) FROM TovrinSignInFailures") && q.next());
      QCOMPARE(q.value(0).toInt(), 0);
    }
    advance(2000);
    QCOMPARE(authenticateUser("locked", "R1ght pass").status, SignInStatus::SignedIn);
    QCOMPARE(ownCount(), 0);
    QVERIFY(::chmod(QFile::encodeName(usersDatabasePath()).constData(), 0600) == 0);
  }

  // A refused new password is told with its own reason, not as a wrong
  // password; the sign-in and the refusal are in the log book, never a
  // password.
  void shortAdministratorPasswordsAreRefused() {
    ScopedPrompts p;
    QVERIFY(checkUsersDatabase(nullptr));
    userSession().applyUsersSupport(true);
    stUserData user;
    QString message;
    SignInStatus status = SignInStatus::SignedIn;
    p.scripted.pushText("Sh0rt!7");
    p.scripted.pushText("Sh0rt!7");
    QVERIFY(!signInUser(nullptr, kAdmin, "tulpe", &user, &message, &status));
    QVERIFY2(message.contains("at least 8 characters"), qPrintable(message));
    QCOMPARE(status, SignInStatus::NewPasswordNeeded);
    QCOMPARE(authenticateUser(kAdmin, "tulpe").status, SignInStatus::NewPasswordNeeded);
    p.scripted.pushText("L0nger!8");
    p.scripted.pushText("L0nger!8");
    QVERIFY(signInUser(nullptr, kAdmin, "tulpe", &user, &message, &status));
    QCOMPARE(status, SignInStatus::SignedIn);
    const QVector<LogBookEntry> all = entries();
    const QList<QPair<int, QString>> expected{
        {0, "Sign-in of \"admin\" with the initial administrator password"},
        {1,
         "Refused: the initial administrator password of \"admin\" was not replaced: The new "
         "password must have at least 8 characters"},
        {0, "Sign-in of \"admin\" with the initial administrator password"},
        {0, "Sign-in of \"admin\" with the initial administrator password"},
        {1, "The initial administrator password of \"admin\" was replaced"}};
    QCOMPARE(all.size(), expected.size());
    for (int i = 0; i < all.size(); ++i) {
      QCOMPARE(all[i].actionId, expected[i].first);
      QVERIFY2(all[i].comments.startsWith(expected[i].second), qPrintable(all[i].comments));
      for (const char* secret : {"Sh0rt", "L0nger", "tulpe"})
        QVERIFY(!all[i].comments.contains(secret));
    }
  }

  void databaseMissing() {
    const SignInResult r = authenticateUser(kAdmin, "tulpe");
    QCOMPARE(r.status, SignInStatus::Failed);
    QVERIFY(!QFile::exists(usersDatabasePath()));  // not created by a sign-in
    QString why;
    QVERIFY(!setUserPassword(1, "x", &why));
    QVERIFY(!why.isEmpty());
  }
};

QTEST_GUILESS_MAIN(UsersDatabaseTest)
#include "test_users_database.moc"
