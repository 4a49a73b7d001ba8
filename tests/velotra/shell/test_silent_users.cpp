// A silent run with users support on must name its user, sign in with the
// password read from standard input, and passes the same rights checks as
// the window at each step; with users support off it runs as before.
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include "LogBook.h"
#include "UserRights.h"
#include "UsersDatabase.h"
#include "support_process.h"

namespace {

int shell(int code) { return code & 0xff; }

QString rightsWithout(std::initializer_list<UserAction> missing) {
  UserRights r = UserRights::allButSignedIn();
  for (UserAction a : missing) r.set(actionCode(a), false);
  return r.toCredentials();
}

// A users table with a few users, made once (the hashes are slow on purpose).
void makeUsersFile(const QString& file) {
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
    db.setDatabaseName(file);
    QVERIFY(db.open());
    QSqlQuery q(db);
    QVERIFY2(q.exec(QStringLiteral("CREATE TABLE TovrinUsers (id INTEGER UNIQUE PRIMARY KEY, username TEXT UNIQUE, "
                                   "password TEXT, name TEXT, familyname TEXT, institution TEXT, department TEXT, "
                                   "comments TEXT, credentials TEXT)")),
             qPrintable(q.lastError().text()));
    const QList<QStringList> users{
        {"analyst", "s3cret", rightsWithout({})},
        {"O'Brien", "pa ss", rightsWithout({})},  // quotes and blanks reach SQL only as values
        {"noSample", "x", rightsWithout({UserAction::Sample})},
        {"noProcedures", "x", rightsWithout({UserAction::ProceduresExecute})},
        {QLatin1String(builtInAdminUserName), QLatin1String(initialAdminPasswordDefault), rightsWithout({})},
    };
    for (const QStringList& u : users) {
      QVERIFY(q.prepare(QStringLiteral("INSERT INTO TovrinUsers (username, password, credentials) VALUES (?, ?, ?)")));
      q.addBindValue(u[0]);
      q.addBindValue(hashUserPassword(u[1]));
      q.addBindValue(u[2]);
      QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
}

}  // namespace

class SilentUsersTest : public QObject {
  Q_OBJECT
  QTemporaryDir fixture;
  QString usersFile() const { return fixture.path() + QStringLiteral("/tovrin_database.tvdb"); }
  void addUsers(const proc::Home& home) const {
    QDir().mkpath(home.appData());
    QVERIFY(QFile::copy(usersFile(), home.appData() + QStringLiteral("/tovrin_database.tvdb")));
  }

 private slots:
  void initTestCase() { makeUsersFile(usersFile()); }

  void signInAndRights_data() {
    QTest::addColumn<QStringList>("user");  // options naming the user, or none
    QTest::addColumn<QString>("password");  // standard input
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("no user named") << QStringList{} << "" << shell(-22) << "must name its user";
    QTest::newRow("wrong password") << QStringList{"-u", "analyst"} << "secret\n"
                                    << shell(-22) << "wrong user name or password";
    QTest::newRow("unknown user") << QStringList{"--user", "nobody"} << "x\n"
                                  << shell(-22) << "wrong user name or password";
    QTest::newRow("no input at all") << QStringList{"-u", "analyst"} << QString() << shell(-22)
                                     << "wrong user name or password";
    QTest::newRow("initial administrator password")
        << QStringList{"-u", QLatin1String(builtInAdminUserName)} << QLatin1String(initialAdminPasswordDefault) + "\n"
        << shell(-22) << "initial password must first be replaced";
    QTest::newRow("signed in") << QStringList{"-u", "analyst"} << "s3cret\n" << 0 << "";
    QTest::newRow("a name with a quote, CR LF") << QStringList{"-user", "O'Brien"} << "pa ss\r\n" << 0 << "";
    QTest::newRow("without the sample right") << QStringList{"-u", "noSample"} << "x\n"
                                              << shell(-23) << "does not hold the right \"Sample\"";
    QTest::newRow("without the procedure right") << QStringList{"-u", "noProcedures"} << "x\n" << shell(-23) << "(62)";
  }

  void signInAndRights() {
    QFETCH(QStringList, user);
    QFETCH(QString, password);
    QFETCH(int, code);
    QFETCH(QString, message);
    proc::Home home;
    addUsers(home);
    home.setSetting(QStringLiteral("preferences/program/usersSupport"), true);
    const QString output = home.path() + QStringLiteral("/out.gxml");
    const proc::Result r = proc::run(
        home,
        QStringList{"-m", "-i", proc::demoSpectrum(), "-w", "1", "-v", "1", "-p", proc::demoProcedure(), "-o", output} +
            user,
        password);
    QVERIFY2(r.finished, qPrintable(r.out + r.err));
    QVERIFY2(r.exitCode == code, qPrintable(QString::number(r.exitCode) + "\n" + r.out + r.err));
    QVERIFY2(r.out.contains(message), qPrintable(r.out));
    QCOMPARE(QFileInfo(output).isFile(), code == 0);
    QVERIFY(!r.out.contains(QLatin1String("s3cret")) && !r.err.contains(QLatin1String("s3cret")));
  }

  // With users support on the run leaves its trace in the log book, under
  // the user who ran it.
  void theRunIsInTheLogBook() {
    proc::Home home;
    addUsers(home);
    home.setSetting(QStringLiteral("preferences/program/usersSupport"), true);
    const QString output = home.path() + QStringLiteral("/out.gxml");
    const proc::Result r = proc::run(home,
                                     {"-m", "-i", proc::demoSpectrum(), "-w", "1", "-v", "1", "-p",
                                      proc::demoProcedure(), "-o", output, "-u", "analyst"},
                                     QStringLiteral("s3cret\n"));
    QCOMPARE(r.exitCode, 0);
    QVector<LogBookEntry> entries;
    QString error;
    QVERIFY2(readLogBook(home.appData() + QStringLiteral("/tovrin_logbook.glog"), &entries, &error), qPrintable(error));
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0].actionId, 0);
    QCOMPARE(entries[0].comments, QStringLiteral("User signed in successfully"));
    QCOMPARE(entries[1].actionId, 2000);
    QCOMPARE(entries[1].fileName, proc::demoSpectrum());
    QCOMPARE(entries[2].actionId, 2000);
    QCOMPARE(entries[2].fileName, output);
    for (const LogBookEntry& e : entries) QCOMPARE(e.userName, QStringLiteral("analyst"));
  }

  // Users support off: the user option is not looked at and nothing is read.
  void usersSupportOffRunsAsBefore() {
    proc::Home home;
    const QString output = home.path() + QStringLiteral("/out.gxml");
    const proc::Result r = proc::run(home, {"-m", "-i", proc::demoSpectrum(), "-w", "1", "-v", "1", "-p",
                                            proc::demoProcedure(), "-o", output, "-u", "whoever"});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(!r.out.contains(QStringLiteral("Signing in")));
    QVERIFY(QFileInfo(output).isFile());
  }
};

QTEST_GUILESS_MAIN(SilentUsersTest)
#include "test_silent_users.moc"
