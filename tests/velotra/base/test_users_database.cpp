// The users database on a real SQLite file in the test's application-data
// folder: creation with the built-in administrator, hashed passwords, the
// one-time acceptance of an older clear-text row, bound parameters.
#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include "Prompts.h"
#include "UserRights.h"
#include "UsersDatabase.h"
#include "VelotraSettings.h"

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

  void notADatabase() {
    QFile f(usersDatabasePath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("plain text, not SQLite ").repeated(100));
    f.close();
    QString error;
    QVERIFY(!checkUsersDatabase(&error));
    QVERIFY2(error.startsWith("ERROR: users database table cannot be created!!!\n"), qPrintable(error));
    QVERIFY(error.size() > int(qstrlen("ERROR: users database table cannot be created!!!\n")));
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
