// The program as two ordinary accounts of one machine would meet it: the
// machine's policy, the machine's log book, a sticky shared folder and a
// shared read-only users database. The test runs as root and starts the
// program as two accounts with setpriv (a user id no account has, and
// nobody), each with a home folder of its own in a temporary folder; where
// it cannot switch accounts it is skipped with a message. The program loads
// the settings library an installed program has, whose machine store is a
// fixed file (here one of the build), in place of the test build's own.
// What the other account does to the log book, it does through this test
// program, started again as that account.
//
// Besides, as root in a mount namespace of its own with a journal started
// there: what an account hides of its own entries (the entries cut and its
// record of them deleted) is found through the journal.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtTest>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "LogBook.h"
#include "LogBookChain.h"
#include "SystemLog.h"
#include "UserRights.h"
#include "UsersDatabase.h"
#include "VelotraSettings.h"
#include "support_process.h"

#ifndef VELOTRA_FIXED_TEST_STORE
#error "the fixed machine store of the test build is needed"
#endif

namespace {

const char kPassword[] = "s3cret-pass";

int shell(int code) { return code & 0xff; }

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool put(const QString& path, const QByteArray& bytes, mode_t mode) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) return false;
  f.close();
  return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool makeFolder(const QString& path, mode_t mode, uid_t owner = 0, gid_t group = 0) {
  const QByteArray p = QFile::encodeName(path);
  return QDir().mkpath(path) && ::chown(p.constData(), owner, group) == 0 && ::chmod(p.constData(), mode) == 0;
}

// A user id and a group id that no account or group of the machine has.
uid_t freeId() {
  for (uid_t id = 61000; id < 62000; ++id)
    if (!::getpwuid(id) && !::getgrgid(id)) return id;
  return 0;
}

struct Account {
  uid_t uid = 0;
  gid_t gid = 0;
  QString home;
};

struct Run {
  int code = -1;
  QString out;
};

// The program (or another command) as the account, in its home folder.
Run as(const Account& a, const QStringList& command, const QString& input = QString(),
       const QMap<QString, QString>& extra = {}) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // What this test's own private home set, and a machine store of the
  // test build, go; the account's own home comes in.
  env.remove(QString::fromLatin1(VelotraMachineSettings::kPathVariable));
  env.insert(QStringLiteral("HOME"), a.home);
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), a.home + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), a.home + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), a.home + QStringLiteral("/cache"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(VELOTRA_FIXED_STORE_LIBS));
  env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
  for (auto i = extra.cbegin(); i != extra.cend(); ++i) env.insert(i.key(), i.value());
  QProcess p;
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(a.home);
  p.start(QStringLiteral("setpriv"),
          QStringList{QStringLiteral("--reuid=%1").arg(a.uid), QStringLiteral("--regid=%1").arg(a.gid),
                      QStringLiteral("--clear-groups"), QStringLiteral("--")} +
              command);
  Run r;
  if (!p.waitForStarted(10000)) return r;
  if (!input.isNull()) p.write(input.toLocal8Bit());
  p.closeWriteChannel();
  if (!p.waitForFinished(300000)) p.kill();
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
  return r;
}

QStringList silentRun(const QString& output, const QStringList& user) {
  return QStringList{proc::program(), QStringLiteral("-m"), QStringLiteral("-i"), proc::demoSpectrum(),
                     QStringLiteral("-w"), QStringLiteral("1"), QStringLiteral("-v"), QStringLiteral("1"),
                     QStringLiteral("-p"), proc::demoProcedure(), QStringLiteral("-o"), output} +
         user;
}

// This test started again as the account, to change the log book in place
// as any program of the account could: "edit", "cut" or "delete".
QStringList alter(const QString& how, const QString& path) {
  return QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--alter"), how, path};
}

// The log book changed in place (the folder need not be the account's).
int alterChild(const QString& how, const QString& path) {
  if (how == QLatin1String("delete")) return QFile::remove(path) ? 0 : 1;
  QFile f(path);
  if (!f.open(QIODevice::ReadWrite)) return 1;
  QByteArray b = f.readAll();
  if (how == QLatin1String("edit")) {
    b.replace("\"analyst\"", "\"mallory\"");
  } else {
    const int second = b.indexOf("            <ACTION", b.indexOf("            <ACTION") + 1);
    b.remove(second, b.indexOf("            <ACTION", second + 1) - second);
  }
  return f.seek(0) && f.write(b) == b.size() && f.resize(b.size()) ? 0 : 1;
}

}  // namespace

class TwoAccountsTest : public QObject {
  Q_OBJECT
  QTemporaryDir base;
  Account a, b;
  QString users, book, store = QStringLiteral(VELOTRA_FIXED_TEST_STORE);

  QString logBook() const { return base.filePath(QStringLiteral("book/book.glog")); }
  QStringList signedIn(const Account& who) const {
    return silentRun(who.home + QStringLiteral("/out.gxml"), {QStringLiteral("-u"), QStringLiteral("analyst")});
  }
  QVector<LogBookEntry> entries() const {
    QVector<LogBookEntry> all;
    readLogBook(logBook(), &all);
    return all;
  }
  void freshLogBook() {
    // The machine's log book, writable by every account, in a folder every
    // account may write (so that another account can also delete it).
    QFile::remove(logBook());
    QVERIFY(put(logBook(), "<?xml version='1.0' encoding='utf-8'?>\n<TOVRIN>\n</TOVRIN>\n", 0666));
    for (const Account* who : {&a, &b}) QDir(who->home + QStringLiteral("/data/TOLMIRA")).removeRecursively();
  }

 private slots:
  void initTestCase() {
    if (::geteuid() != 0) QSKIP("the accounts can be switched only as root (CI runs the tests as root)");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
      QSKIP("setpriv, which switches the account, is not installed");
    if (!QFileInfo::exists(QStringLiteral(VELOTRA_FIXED_STORE_LIBS "/libvelotra_settings.so")))
      QSKIP("the fixed-store settings library of the test build is not built");
    a.uid = a.gid = freeId();
    b.uid = b.gid = 65534;
    QVERIFY2(a.uid != 0, "no free user id");
    QVERIFY(::chmod(QFile::encodeName(base.path()).constData(), 0755) == 0);
    for (Account* who : {&a, &b}) {
      who->home = base.filePath(QStringLiteral("home%1").arg(who->uid));
      QVERIFY(makeFolder(who->home, 0700, who->uid, who->gid));
      for (const char* sub : {"/config", "/data", "/cache"}) QVERIFY(makeFolder(who->home + sub, 0700, who->uid, who->gid));
    }
    QVERIFY(makeFolder(base.filePath(QStringLiteral("book")), 0777));
    QVERIFY(makeFolder(base.filePath(QStringLiteral("drop")), 01777));
    // The users database every account reads and none may write, and the
    // file of failed sign-ins beside it, which every account may write but
    // not remove.
    QVERIFY(makeFolder(base.filePath(QStringLiteral("users")), 0755));
    users = base.filePath(QStringLiteral("users/users.tvdb"));
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
      db.setDatabaseName(users);
      QVERIFY(db.open());
      QSqlQuery q(db);
      QVERIFY(q.exec(QStringLiteral("CREATE TABLE TovrinUsers (id INTEGER UNIQUE PRIMARY KEY, username TEXT UNIQUE, "
                                    "password TEXT, name TEXT, familyname TEXT, institution TEXT, department TEXT, "
                                    "comments TEXT, credentials TEXT)")));
      QVERIFY(q.prepare(QStringLiteral("INSERT INTO TovrinUsers (username, password, credentials) VALUES (?, ?, ?)")));
      q.addBindValue(QStringLiteral("analyst"));
      q.addBindValue(hashUserPassword(QLatin1String(kPassword)));
      q.addBindValue(UserRights::allButSignedIn().toCredentials());
      QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    QVERIFY(::chmod(QFile::encodeName(users).constData(), 0644) == 0);
    QVERIFY(put(base.filePath(QStringLiteral("users/tovrin_signin_failures.tvdb")), QByteArray(), 0666));
    // The machine's store, at the one path the program reads.
    QVERIFY(QDir().mkpath(QFileInfo(store).absolutePath()));
    QVERIFY(put(store,
                QStringLiteral("[preferences]\nprogram\\usersSupport=true\nprogram\\usersDatabase=%1\n"
                               "[default_data_dirs]\nLogBook=%2\n")
                    .arg(users, logBook())
                    .toUtf8(),
                0644));
  }
  void cleanupTestCase() { QFile::remove(store); }

  // Users support the machine enforces holds whatever the other account
  // sets: its run without a user is refused (234), writes nothing, and is
  // in the machine's log book.
  void enforcedUsersSupportHolds_data() {
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("value");  // %1: the account's home
    QTest::addColumn<QByteArray>("ownStore");
    QTest::newRow("a machine store of its own") << "VELOTRA_MACHINE_SETTINGS" << "%1/mine.conf" << QByteArray();
    QTest::newRow("a machine store that is not there") << "VELOTRA_MACHINE_SETTINGS" << "%1/none.conf" << QByteArray();
    QTest::newRow("XDG_CONFIG_DIRS") << "XDG_CONFIG_DIRS" << "%1/xdg" << QByteArray();
    QTest::newRow("its own store saying off") << "" << "" << QByteArray("[preferences]\nprogram\\usersSupport=false\n");
    QTest::newRow("an empty store of its own") << "" << "" << QByteArray("");
  }
  void enforcedUsersSupportHolds() {
    QFETCH(QString, variable);
    QFETCH(QString, value);
    QFETCH(QByteArray, ownStore);
    freshLogBook();
    const QByteArray off("[preferences]\nprogram\\usersSupport=false\n");
    QVERIFY(QDir().mkpath(b.home + QStringLiteral("/xdg/TOLMIRA")));
    QVERIFY(put(b.home + QStringLiteral("/mine.conf"), off, 0644));
    QVERIFY(put(b.home + QStringLiteral("/xdg/TOLMIRA/Velotra.conf"), off, 0644));
    const QString own = b.home + QStringLiteral("/config/TOLMIRA/Velotra.conf");
    QFile::remove(own);
    if (variable.isEmpty()) {
      QVERIFY(makeFolder(QFileInfo(own).absolutePath(), 0700, b.uid, b.gid));
      QVERIFY(put(own, ownStore, 0600) && ::chown(QFile::encodeName(own).constData(), b.uid, b.gid) == 0);
    }
    QMap<QString, QString> env;
    if (!variable.isEmpty()) env.insert(variable, value.arg(b.home));
    const QString output = b.home + QStringLiteral("/out.gxml");
    const Run r = as(b, silentRun(output, {}), QString(), env);
    QVERIFY2(r.code == shell(-22) && r.out.contains(QStringLiteral("must name its user")),
             qPrintable(QString::number(r.code) + r.out));
    QVERIFY(!QFileInfo::exists(output));
    const QVector<LogBookEntry> all = entries();
    QCOMPARE(all.size(), 1);
    QVERIFY(all[0].comments.startsWith(QStringLiteral("Refused: a silent run named no user")));
  }

  // The machine's log book edited, cut or deleted by the other account is
  // found at the next run of the first, said on its console and recorded;
  // the check of the log book names the first entry that does not follow.
  void anAlteredLogBookIsFound_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("words");
    QTest::addColumn<int>("verified");
    QTest::newRow("a user name replaced everywhere") << "edit" << "Entries 1-" << shell(-25);
    QTest::newRow("an entry cut out") << "cut" << "entry 2 is missing" << shell(-25);
    QTest::newRow("deleted") << "delete" << "The log book does not exist" << 0;
  }
  void anAlteredLogBookIsFound() {
    QFETCH(QString, how);
    QFETCH(QString, words);
    QFETCH(int, verified);
    freshLogBook();
    Run r = as(a, signedIn(a), QString::fromLatin1(kPassword) + QLatin1Char('\n'));
    QVERIFY2(r.code == 0, qPrintable(r.out));
    const int written = entries().size();
    QVERIFY(written > 3);
    r = as(b, alter(how, logBook()));
    QVERIFY2(r.code == 0, qPrintable(r.out));

    r = as(a, signedIn(a), QString::fromLatin1(kPassword) + QLatin1Char('\n'));
    QVERIFY2(r.code == 0, qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("The log book %1 was altered").arg(logBook())) && r.out.contains(words),
             qPrintable(r.out));
    const QVector<LogBookEntry> all = entries();
    bool recorded = false;
    for (const LogBookEntry& e : all) recorded |= e.actionId == 6000 && e.comments.contains(words);
    QVERIFY(recorded);
    // Said once: the next run finds it recorded.
    r = as(a, signedIn(a), QString::fromLatin1(kPassword) + QLatin1Char('\n'));
    QVERIFY2(r.code == 0 && !r.out.contains(QStringLiteral("was altered")), qPrintable(r.out));
    r = as(a, {proc::program(), QStringLiteral("--verify-logbook"), logBook()});
    QVERIFY2(r.code == verified, qPrintable(QString::number(r.code) + r.out));
    if (verified != 0) QVERIFY2(r.out.contains(words), qPrintable(r.out));
  }

  // In a sticky folder every account may write, the other account plants
  // a link where the first will write its results, to the first account's
  // private folder: the run is refused and the private folder stays as it
  // was.
  void aPlantedLinkAsTheOutputFolderIsRefused() {
    freshLogBook();
    const QString privateFolder = a.home + QStringLiteral("/private");
    QVERIFY(makeFolder(privateFolder, 0700, a.uid, a.gid));
    const QString victim = privateFolder + QStringLiteral("/demo.html");
    QVERIFY(put(victim, "<html>my own report</html>", 0600));
    QVERIFY(::chown(QFile::encodeName(victim).constData(), a.uid, a.gid) == 0);
    const QString results = base.filePath(QStringLiteral("drop/results"));
    Run r = as(b, {QStringLiteral("ln"), QStringLiteral("-s"), privateFolder, results});
    QVERIFY2(r.code == 0, qPrintable(r.out));
    r = as(a, silentRun(results + QLatin1Char('/'), {QStringLiteral("-u"), QStringLiteral("analyst")}),
           QString::fromLatin1(kPassword) + QLatin1Char('\n'));
    QVERIFY2(r.code == shell(-15) && r.out.contains(QStringLiteral("symbolic link %1").arg(results)) &&
                 r.out.contains(QStringLiteral("another account (user id 65534)")),
             qPrintable(QString::number(r.code) + r.out));
    QCOMPARE(bytesOf(victim), QByteArray("<html>my own report</html>"));
    QCOMPARE(QDir(privateFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("demo.html")});
  }

  // Failed sign-ins of one account for a user name are counted beside the
  // shared users database: the right password must wait, also when the
  // other account comes with a fresh home folder.
  void theSignInDelayHoldsWithAFreshHome() {
    freshLogBook();
    const QString failures = base.filePath(QStringLiteral("users/tovrin_signin_failures.tvdb"));
    Run r = as(b, signedIn(b), QStringLiteral("wrong-guess\n"));
    QVERIFY2(r.code == shell(-22) && r.out.contains(QStringLiteral("wrong user name or password")), qPrintable(r.out));
    int counted = 0;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("failures"));
      db.setDatabaseName(failures);
      QVERIFY(db.open());
      QSqlQuery q(db);
      QVERIFY(q.exec(QStringLiteral("SELECT failures FROM TovrinSignInFailures WHERE username = 'analyst'")));
      if (q.next()) counted = q.value(0).toInt();
      // As if the guesses had gone on for a while.
      q.prepare(QStringLiteral("UPDATE TovrinSignInFailures SET failures = 7, lastFailure = ? WHERE username = 'analyst'"));
      q.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
      QVERIFY(q.exec());
      db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("failures"));
    QCOMPARE(counted, 1);
    Account fresh = a;
    fresh.home = base.filePath(QStringLiteral("fresh"));
    QVERIFY(makeFolder(fresh.home, 0700, a.uid, a.gid));
    r = as(fresh, signedIn(fresh), QString::fromLatin1(kPassword) + QLatin1Char('\n'));
    QVERIFY2(r.code == shell(-22) && r.out.contains(QStringLiteral("too many failed sign-ins")), qPrintable(r.out));
    QVERIFY(!QFileInfo::exists(fresh.home + QStringLiteral("/out.gxml")));
  }

  // An account that cuts its own entries and deletes its own record of
  // them is still found where the journal runs: this test started again in
  // a mount namespace of its own, with a journal of its own.
  void theJournalHoldsWhatTheAccountHid() {
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty() ||
        !QFileInfo::exists(QStringLiteral("/lib/systemd/systemd-journald")))
      QSKIP("unshare or systemd-journald is not installed");
    QProcess child;
    child.start(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                                            QStringLiteral("private"), QCoreApplication::applicationFilePath(),
                                            QStringLiteral("--journal-child"), base.path()});
    QVERIFY(child.waitForFinished(300000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());
    if (child.exitCode() == 77) QSKIP(qPrintable(QStringLiteral("no journal could be started: ") + out));
    QVERIFY2(child.exitCode() == 0, qPrintable(out));
  }
};

namespace {

// The journal's child: a journal of its own (volatile, in this namespace),
// entries written and then cut, and the account's record of them deleted.
int journalChild(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("TOLMIRA"));
  QCoreApplication::setApplicationName(QStringLiteral("Velotra"));
  const QString dir = QString::fromLocal8Bit(argv[2]) + QStringLiteral("/journal");
  const auto say = [](const QString& text) { std::fprintf(stdout, "%s\n", qPrintable(text)); };
  for (const char* target : {"/run", "/var/log/journal"})
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                    QStringLiteral("tmpfs"), QLatin1String(target)}) != 0) {
      say(QStringLiteral("cannot mount over %1").arg(QLatin1String(target)));
      return 77;
    }
  QProcess journald;
  journald.start(QStringLiteral("/lib/systemd/systemd-journald"), QStringList());
  if (!journald.waitForStarted(10000) ||
      !proc::waitFor([] { return QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket")); }, 30000)) {
    say(QStringLiteral("journald did not start"));
    return 77;
  }
  struct Stop {
    QProcess& p;
    ~Stop() {
      p.kill();
      p.waitForFinished(10000);
    }
  } stop{journald};
  QDir().mkpath(dir);
  const QString path = dir + QStringLiteral("/own.glog");
  QFile::remove(path);
  for (int i = 0; i < 5; ++i) {
    LogBookEntry e;
    e.date = QDate::currentDate();
    e.time = QTime(10, 0, i);
    e.userId = 3;
    e.userName = QStringLiteral("anna");
    e.actionId = 16;
    e.comments = QStringLiteral("step %1").arg(i);
    if (!appendLogBookEntry(path, e).written) return 1;
  }
  // The journal takes its entries a moment after they are sent.
  if (!proc::waitFor(
          [&] {
            QString source;
            return systemlog::logBookRecords(QFileInfo(path).canonicalFilePath(), &source).size() == 5;
          },
          60000)) {
    say(QStringLiteral("the journal did not take the entries"));
    return 1;
  }
  // What the account can do to its own entries: the last two cut, its own
  // record of them removed.
  QByteArray bytes = bytesOf(path);
  const int cut = bytes.indexOf("            <ACTION", bytes.indexOf("<COMMENTS>step 2"));
  bytes.remove(cut, bytes.indexOf("        </USER>") - cut);
  if (!put(path, bytes, 0600)) return 1;
  QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/logbook-heads"))
      .removeRecursively();
  const logbook::ChainReport r = checkLogBook(path);
  if (r.findings.size() != 1 || !r.findings.first().text.contains(QLatin1String("which the system journal holds"))) {
    say(QStringLiteral("not found through the journal: %1").arg(r.findings.value(0).text));
    return 1;
  }
  QProcess verify;
  verify.start(proc::program(), {QStringLiteral("--verify-logbook"), path});
  if (!verify.waitForFinished(300000) || verify.exitCode() != shell(-25)) {
    say(QStringLiteral("the program's check gave %1: %2")
            .arg(verify.exitCode())
            .arg(QString::fromLocal8Bit(verify.readAllStandardOutput())));
    return 1;
  }
  say(QString::fromLocal8Bit(verify.readAllStandardOutput()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && qstrcmp(argv[1], "--journal-child") == 0) return journalChild(argc, argv);
  if (argc >= 4 && qstrcmp(argv[1], "--alter") == 0)
    return alterChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  QApplication app(argc, argv);
  TwoAccountsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_two_accounts.moc"
