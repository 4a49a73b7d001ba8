// The log book on real files: its layout, where each entry goes, damaged
// and foreign files, and entries that survive a writer killed with SIGKILL
// (this program re-run as the child writer).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <grp.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "LogBook.h"
#include "LogBookChain.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "VelotraTestSupport.h"
#include "XmlReaders.h"

namespace {

QString dir() { return velotra_test::privateHome() + "/logbooks"; }

QByteArray read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
  f.write(bytes);
}

LogBookEntry entry(QDate day, const char* time, int userId, const QString& user, int action, const QString& name,
                   const QString& file = QString(), const QString& comments = QString()) {
  LogBookEntry e;
  e.date = day;
  e.time = QTime::fromString(QLatin1String(time), Qt::ISODate);
  e.userId = userId;
  e.userName = user;
  e.actionId = action;
  e.actionName = name;
  e.fileName = file;
  e.comments = comments;
  return e;
}

// The tree of a log book in one line: day[user:id(action ids),...],...
QString shape(const QString& path) {
  XmlFile xml;
  if (xml.load(path) != XmlFile::Ok || !xml.root("TOVRIN")) return "unreadable";
  QStringList days;
  for (XmlNode* d = xml.root("TOVRIN")->first_node(); d; d = d->next_sibling()) {
    QStringList users;
    for (XmlNode* u = d->first_node("USER"); u; u = u->next_sibling("USER")) {
      QStringList actions;
      for (XmlNode* a = u->first_node("ACTION"); a; a = a->next_sibling("ACTION"))
        actions << xmlText(findXmlAttribute(a, "ID"));
      users << xmlText(findXmlAttribute(u, "USERNAME")) + ":" + xmlText(findXmlAttribute(u, "ID")) + "(" +
                   actions.join(",") + ")";
    }
    days << QString::fromUtf8(d->name()) + " " + xmlText(findXmlAttribute(d, "DATE")) + "[" + users.join(",") + "]";
  }
  return days.join(",");
}

ino_t inode(const QString& path) {
  struct stat st;
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

const QDate kDay(2024, 5, 1);

void setLogBook(bool usersSupport, const QString& path) {
  VelotraSettings s;
  s.setValue("preferences/program/usersSupport", usersSupport);
  s.setValue("default_data_dirs/LogBook", path);
  s.sync();
}

// --- The child writer ---
// Writes entries through the program's path (settings, signed-in user) and
// waits for a line on standard input after each one; or holds the log
// book's lock; or writes a burst without waiting.
int childMain(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString mode = QString::fromLocal8Bit(argv[1]);
  const QString path = QString::fromLocal8Bit(argv[2]);
  std::cout << velotra_test::privateHome().toStdString() << std::endl;
  if (mode == "--hold-lock") {
    QLockFile lock(path + ".lock");
    lock.lock();
    std::cout << "locked" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    return 0;
  }
  setLogBook(true, path);
  userSession().applyUsersSupport(true);
  stUserData eva;
  eva.id = 5;
  eva.username = "eva";
  userSession().signIn(eva);
  const bool burst = mode == "--burst";
  const int count = burst ? QString::fromLocal8Bit(argv[3]).toInt() : 1000000;
  for (int i = 0; i < count; ++i) {
    const LogBookWrite w = insertLogBookEntry(16, QStringLiteral("child entry %1").arg(i), "/data/run.gxml");
    std::cout << (w.written ? "wrote " : "failed ") << i << " " << w.message.toStdString() << std::endl;
    if (!burst) {
      std::string line;
      if (!std::getline(std::cin, line)) return 0;
    }
  }
  return 0;
}

// This program re-run as a child writer. Its first line names its private
// home, which goes with it.
class Child {
 public:
  explicit Child(const QStringList& args) {
    process_.start(QCoreApplication::applicationFilePath(), args);
    if (process_.waitForStarted()) home_ = readLine();
  }
  ~Child() {
    kill();
    if (!home_.isEmpty()) QDir(home_).removeRecursively();
  }
  QString readLine() {
    while (!process_.canReadLine())
      if (!process_.waitForReadyRead(30000)) return QString();
    return QString::fromLocal8Bit(process_.readLine()).trimmed();
  }
  void proceed() { process_.write("\n"); }
  // SIGKILL: no clean-up of any kind in the child.
  bool kill() {
    if (process_.state() == QProcess::NotRunning) return true;
    process_.kill();
    return process_.waitForFinished();
  }
  bool finish() { return process_.waitForFinished(60000); }
  QString rest() { return QString::fromLocal8Bit(process_.readAll()); }
  bool started() const { return !home_.isEmpty(); }

 private:
  QProcess process_;
  QString home_;
};

}  // namespace

class LogBookTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QCoreApplication::setOrganizationName("TOLMIRA");
    QCoreApplication::setApplicationName("Velotra");
    QVERIFY(QDir().mkpath(dir()));
  }
  void init() {
    userSession().applyUsersSupport(false);
    QDir(dir()).removeRecursively();
    QDir().mkpath(dir());
  }

  // Each entry carries its number and its hash, chained to the one before
  // (the hashes worked out apart from the program, with Python's hashlib,
  // from the layout LogBookChain.h states).
  void firstEntriesAndTheirLayout() {
    const QString path = dir() + "/book.glog";
    QVERIFY(appendLogBookEntry(path, entry(kDay, "09:15:00", 3, "anna", 0, "Signed in", "",
                                           "User signed in successfully"))
                .written);
    const QByteArray first =
        "<?xml version='1.0' encoding='utf-8'?>\n"
        "<TOVRIN>\n"
        "    <DATE DATE=\"2024-05-01\">\n"
        "        <USER USERNAME=\"anna\" ID=\"3\">\n"
        "            <ACTION NAME=\"Signed in\" ID=\"0\" SEQ=\"1\" "
        "HASH=\"f8d62e2a68f157a44e54f8b7442b81b12a7eb3f51c89393f1ca2443f7df3223f\">\n"
        "                <TIME>09:15:00</TIME>\n"
        "                <FILENAME></FILENAME>\n"
        "                <COMMENTS>User signed in successfully</COMMENTS>\n"
        "            </ACTION>\n"
        "        </USER>\n"
        "    </DATE>\n"
        "</TOVRIN>\n";
    QCOMPARE(read(path), first);

    QVERIFY(appendLogBookEntry(path, entry(kDay, "09:20:05", 3, "anna", 2000, "Spectrum file", "/d/a.spe", "opened"))
                .written);
    QByteArray second = first;
    second.insert(second.indexOf("        </USER>"),
                  "            <ACTION NAME=\"Spectrum file\" ID=\"2000\" SEQ=\"2\" "
                  "HASH=\"f8cafd827583511b90b9b7fd9a3c461bcb07d742e8166026f4f0225055234c28\">\n"
                  "                <TIME>09:20:05</TIME>\n"
                  "                <FILENAME>/d/a.spe</FILENAME>\n"
                  "                <COMMENTS>opened</COMMENTS>\n"
                  "            </ACTION>\n");
    QCOMPARE(read(path), second);
  }

  void whereEntriesGo() {
    const QString path = dir() + "/book.glog";
    auto add = [&](QDate day, int id, const QString& user, int action) {
      QVERIFY(appendLogBookEntry(path, entry(day, "10:00:00", id, user, action, "x")).written);
    };
    add(kDay, 3, "anna", 0);
    add(kDay, 3, "anna", 16);
    add(kDay, 4, "ben", 41);       // another user the same day: a second USER
    add(kDay, -1, QString(), 2000);  // nobody signed in
    add(kDay, -1, QString(), 2001);
    add(kDay, 3, "anna-renamed", 17);  // anna again after others: a new USER at the end
    add(kDay.addDays(1), 3, "anna-renamed", 0);
    QCOMPARE(shape(path), QStringLiteral("DATE 2024-05-01[anna:3(0,16),ben:4(41),:-1(2000,2001),anna-renamed:3(17)],"
                                         "DATE 2024-05-02[anna-renamed:3(0)]"));
    // A user whose name changed keeps the name of his element that day.
    add(kDay.addDays(1), 3, "anna-again", 1);
    QCOMPARE(shape(path).section(",DATE ", 1), QStringLiteral("2024-05-02[anna-renamed:3(0,1)]"));

    QVector<LogBookEntry> all;
    QVERIFY(readLogBook(path, &all));
    QCOMPARE(all.size(), 8);
    QCOMPARE(all[3].userId, -1);
    QCOMPARE(all[7].date, kDay.addDays(1));
  }

  void textsAreEscaped() {
    const QString path = dir() + "/book.glog";
    const QString comment = QString::fromUtf8("a<b & \"c\" 'd' </COMMENTS>\nline two \u00B5Sv ") + QChar(0x01);
    const QString file = "/data/R&D \"x\"/<spectrum>.spe";
    QVERIFY(appendLogBookEntry(path, entry(kDay, "10:00:00", 9, "o'neil \"<x>\"", 20, "Peaks", file, comment))
                .written);
    QVERIFY(appendLogBookEntry(path, entry(kDay, "10:00:01", 9, "o'neil \"<x>\"", 20, "Peaks")).written);
    QVector<LogBookEntry> all;
    QVERIFY(readLogBook(path, &all));
    QCOMPARE(all.size(), 2);
    QCOMPARE(all[0].fileName, file);
    QCOMPARE(all[0].comments, QString(comment).replace(QChar(0x01), QChar(0xFFFD)).trimmed());
    QCOMPARE(all[1].userName, QStringLiteral("o'neil \"<x>\""));
    QCOMPARE(shape(path), QStringLiteral("DATE 2024-05-01[o'neil \"<x>\":9(20,20)]"));
    // Texts the file cannot keep as they were given still match their hash
    // as the file gives them back.
    const QString awkward = QStringLiteral("  cr\r\nlf\ttab ") + QChar(0xD800) + QStringLiteral("\r");
    QVERIFY(appendLogBookEntry(path, entry(kDay, "10:00:02", 9, QStringLiteral(" lead\t"), 20, "Peaks", awkward,
                                           QStringLiteral("\r\n")))
                .written);
    const logbook::ChainReport r = checkLogBook(path);
    QVERIFY2(r.intact(), qPrintable(r.findings.value(0).text));
    QCOMPARE(r.head.seq, qint64(3));
  }

  void olderFileIsAppendedInPlace() {
    // As an older program wrote it: another declaration, CR LF, empty
    // elements in short form, attributes in another order.
    const QString path = dir() + "/old.glog";
    QByteArray old =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<TOVRIN>\r\n"
        "    <DATE DATE=\"2024-05-01\">\r\n        <USER ID=\"3\" USERNAME=\"anna\">\r\n"
        "            <ACTION ID=\"0\" NAME=\"Signed in\">\r\n                <TIME>09:15:00</TIME>\r\n"
        "                <FILENAME/>\r\n                <COMMENTS>x</COMMENTS>\r\n            </ACTION>\r\n"
        "        </USER>\r\n    </DATE>\r\n</TOVRIN>\r\n";
    // Many earlier days in front, so that the cost of reading it all would show.
    QByteArray days;
    for (int i = 0; i < 20000; ++i)
      days += "    <DATE DATE=\"2019-01-01\">\r\n        <USER ID=\"1\" USERNAME=\"z\">\r\n"
              "            <ACTION ID=\"4\" NAME=\"Save files\">\r\n                <TIME>08:00:00</TIME>\r\n"
              "                <FILENAME>/old/file.gxml</FILENAME>\r\n                <COMMENTS>c</COMMENTS>\r\n"
              "            </ACTION>\r\n        </USER>\r\n    </DATE>\r\n";
    old.insert(old.indexOf("    <DATE"), days);
    write(path, old);
    const ino_t before = inode(path);
    QVERIFY(appendLogBookEntry(path, entry(kDay, "11:00:00", 3, "anna", 16, "Analysis")).written);
    const QByteArray now = read(path);
    // The file was not replaced, and what stood before the new entry is untouched.
    QCOMPARE(inode(path), before);
    const int at = old.lastIndexOf("        </USER>");
    QCOMPARE(now.left(at), old.left(at));
    QCOMPARE(now.count("<?xml"), 1);
    QVERIFY(shape(path).endsWith("DATE 2024-05-01[anna:3(0,16)]"));
    QVector<LogBookEntry> all;
    QVERIFY(readLogBook(path, &all));
    QCOMPARE(all.size(), 20002);
    // The new entry is the first of the chain, which covers the old ones.
    QCOMPARE(all.last().seq, qint64(20002));
    const logbook::ChainReport r = checkLogBook(path);
    QVERIFY(r.intact());
    QCOMPARE(r.unchained, 20001);
  }

  // A log book edited, cut or deleted after this account wrote to it is
  // found at the next check, told, and recorded as an entry of its own;
  // once recorded it is not told again, and the log book reads as before.
  void editsCutsAndDeletionAreFound_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("altered");
    QTest::addColumn<qint64>("seq");  // of the check's entry
    QTest::newRow("a user name replaced everywhere")
        << "edit" << "Entries 1-7 were changed after they were written, the first entry 1 (2024-05-01 10:00:00, mallory)"
        << "1-7" << qint64(8);
    QTest::newRow("an entry cut out (7 to 6)") << "cut" << "entry 4 is missing" << "4-5" << qint64(8);
    QTest::newRow("the last entries cut")
        << "tail"
        << "Entry 7, which this account's record of its last entry holds, is not in the log book (its last is entry 5)"
        << "6-7" << qint64(8);
    QTest::newRow("deleted")
        << "delete" << "The log book does not exist, but this account's record of its last entry holds its entry 7"
        << "1-7" << qint64(8);
  }
  void editsCutsAndDeletionAreFound() {
    QFETCH(QString, how);
    QFETCH(QString, words);
    QFETCH(QString, altered);
    QFETCH(qint64, seq);
    const QString path = dir() + "/audited.glog";
    for (int i = 0; i < 7; ++i)
      QVERIFY(appendLogBookEntry(path, entry(kDay, "10:00:00", 3, "anna", 16, "Analysis", "", QStringLiteral("step %1").arg(i)))
                  .written);
    QVERIFY(checkLogBook(path).intact());
    QByteArray bytes = read(path);
    const auto actionAt = [&](int n) {  // the n-th ACTION element, 0 first, with its line
      int at = -1;
      for (int k = 0; k <= n; ++k) at = bytes.indexOf("            <ACTION", at + 1);
      return at;
    };
    if (how == "edit") {
      bytes.replace("\"anna\"", "\"mallory\"");
      write(path, bytes);
    } else if (how == "cut") {
      bytes.remove(actionAt(3), actionAt(4) - actionAt(3));
      write(path, bytes);
    } else if (how == "tail") {
      bytes.remove(actionAt(5), bytes.indexOf("        </USER>") - actionAt(5));
      write(path, bytes);
    } else {
      QVERIFY(QFile::remove(path));
    }
    logbook::ChainReport r = checkLogBook(path);
    QVERIFY(!r.intact());
    QVERIFY2(r.unrecorded().first().text.contains(words), qPrintable(r.unrecorded().first().text));

    const LogBookWrite w = recordLogBookCheck(path, r);
    QVERIFY2(w.written, qPrintable(w.message));
    QVector<LogBookEntry> all;
    QVERIFY(readLogBook(path, &all));
    QCOMPARE(all.last().actionId, 6000);
    QCOMPARE(all.last().actionName, QStringLiteral("Log book"));
    QCOMPARE(all.last().altered, altered);
    QVERIFY(all.last().comments.contains(words));
    QCOMPARE(all.last().seq, seq);
    QCOMPARE(w.seq, seq);
    r = checkLogBook(path);
    QVERIFY(r.unrecorded().isEmpty());
    // The alteration stays in the file's record, and the chain goes on.
    QCOMPARE(r.intact(), how == "delete" || how == "tail");
    QVERIFY(appendLogBookEntry(path, entry(kDay, "10:30:00", 3, "anna", 0, "Signed in")).written);
    QVERIFY(checkLogBook(path).unrecorded().isEmpty());
    QFile::remove(path);
  }

  void unusualButValidFiles() {
    const QString path = dir() + "/book.glog";
    write(path, " \n\t\n");
    QVERIFY(appendLogBookEntry(path, entry(kDay, "10:00:00", 3, "anna", 0, "Signed in")).written);
    QCOMPARE(shape(path), QStringLiteral("DATE 2024-05-01[anna:3(0)]"));
    QCOMPARE(read(path).count("<?xml"), 1);

    write(path, "<?xml version='1.0'?>\n<TOVRIN/>\n");
    QVERIFY(appendLogBookEntry(path, entry(kDay, "10:00:00", 3, "anna", 0, "Signed in")).written);
    QCOMPARE(shape(path), QStringLiteral("DATE 2024-05-01[anna:3(0)]"));
    QCOMPARE(read(path).count("<?xml"), 1);

    // A day without users, then a comment after the root: read whole and printed anew.
    write(path, "<TOVRIN><DATE DATE=\"2024-05-01\"/></TOVRIN><!-- end -->");
    QVERIFY(appendLogBookEntry(path, entry(kDay, "10:00:00", 3, "anna", 0, "Signed in")).written);
    QCOMPARE(shape(path), QStringLiteral("DATE 2024-05-01[anna:3(0)]"));
    QVERIFY(appendLogBookEntry(path, entry(kDay, "10:00:01", 3, "anna", 1, "Admin")).written);
    QCOMPARE(shape(path), QStringLiteral("DATE 2024-05-01[anna:3(0,1)]"));
  }

  void foreignAndDamagedFiles() {
    // Not a log book: left as it is, and the caller is told.
    for (const QByteArray& foreign :
         {QByteArray("<DETECTORS><DETECTOR NAME=\"a\"/></DETECTORS>\n"),
          QByteArray("<TOVRIN>\n    <DETECTOR NAME=\"HPGe\"><NAME>HPGe</NAME></DETECTOR>\n</TOVRIN>\n")}) {
      const QString path = dir() + "/foreign.gdat";
      write(path, foreign);
      const LogBookWrite w = appendLogBookEntry(path, entry(kDay, "10:00:00", 3, "anna", 0, "Signed in"));
      QVERIFY(!w.written);
      QVERIFY(w.message.contains("not a log book"));
      QCOMPARE(read(path), foreign);
    }

    // Damaged: moved aside whole, a new log book holds the entry.
    const QString path = dir() + "/book.glog";
    const QByteArray damaged = "<?xml version='1.0'?>\n<TOVRIN>\n    <DATE DATE=\"2024-04-30\">\n        <USER";
    write(path, damaged);
    const LogBookWrite w = appendLogBookEntry(path, entry(kDay, "10:00:00", 3, "anna", 0, "Signed in"));
    QVERIFY(w.written);
    QVERIFY(w.message.contains("moved to"));
    const QStringList aside = QDir(dir()).entryList({"book_*.glog"}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(read(dir() + "/" + aside.first()), damaged);
    QCOMPARE(shape(path), QStringLiteral("DATE 2024-05-01[anna:3(0)]"));

    // A folder that does not exist: nothing written, and said so.
    const LogBookWrite lost = appendLogBookEntry(dir() + "/no/such/book.glog", entry(kDay, "10:00:00", 3, "a", 0, ""));
    QVERIFY(!lost.written);
    QVERIFY(!lost.message.isEmpty());
  }

  void writtenOnlyWithUsersSupport() {
    const QString path = dir() + "/program.glog";
    setLogBook(false, path);
    QVERIFY(!insertLogBookEntry(0, "x", "").written);
    QVERIFY(!QFile::exists(path));

    setLogBook(true, path);
    userSession().applyUsersSupport(true);
    QVERIFY(insertLogBookEntry(6, "unknown code", "/d/f.gxml").written);  // nobody signed in
    stUserData fred;
    fred.id = 12;
    fred.username = "fred";
    userSession().signIn(fred);
    QVERIFY(insertLogBookEntry(0, "User signed in successfully", "").written);
    QCOMPARE(signOutUser("/d/view.gxml"), QStringLiteral("User signed out successfully"));
    QCOMPARE(userSession().userId(), -1);

    QVector<LogBookEntry> all;
    QVERIFY(readLogBook(path, &all));
    QCOMPARE(all.size(), 3);
    QCOMPARE(all[0].actionName, QString());  // code 6 is not in the table
    QCOMPARE(all[0].actionId, 6);
    QCOMPARE(all[0].userId, -1);
    QCOMPARE(all[0].date, QDate::currentDate());
    // The sign-out entry names the user who left, and the view's file.
    QCOMPARE(all[2].actionId, 1000);
    QCOMPARE(all[2].actionName, QStringLiteral("Signed out"));
    QCOMPARE(all[2].userName, QStringLiteral("fred"));
    QCOMPARE(all[2].fileName, QStringLiteral("/d/view.gxml"));
    setLogBook(false, path);
  }

  // The check at a start: nothing to say while the log book follows; an
  // alteration is told once, with the entry that records it, and only with
  // users support on.
  void theStartCheckTellsOnce() {
    const QString path = dir() + "/started.glog";
    setLogBook(true, path);
    QVERIFY(checkLogBookAtStart().isEmpty());  // support off: nothing is looked at
    userSession().applyUsersSupport(true);
    for (int i = 0; i < 3; ++i) QVERIFY(insertLogBookEntry(16, QStringLiteral("step %1").arg(i), "").written);
    QVERIFY(checkLogBookAtStart().isEmpty());
    QByteArray bytes = read(path);
    bytes.replace("step 1", "step 7");
    write(path, bytes);
    const QString told = checkLogBookAtStart();
    QVERIFY2(told.startsWith(QStringLiteral("The log book %1 was altered: Entry 2 (").arg(path)) &&
                 told.endsWith(QStringLiteral("This was written to the log book as entry 4.")),
             qPrintable(told));
    QVERIFY(checkLogBookAtStart().isEmpty());
    QVector<LogBookEntry> all;
    QVERIFY(readLogBook(path, &all));
    QCOMPARE(all.size(), 4);
    QCOMPARE(all.last().altered, QStringLiteral("2"));
    userSession().applyUsersSupport(false);
    setLogBook(false, path);
  }

  // Where the log book is: the user's own store has no say once the
  // machine-wide store names the file or holds users support on.
  void whereTheLogBookIs_data() {
    QTest::addColumn<QString>("machineBook");
    QTest::addColumn<bool>("machineSupport");
    QTest::addColumn<QString>("userBook");
    QTest::addColumn<QString>("expected");  // "machine", "user" or "default"
    QTest::newRow("nothing set") << "" << false << ""
                                 << "default";
    QTest::newRow("the user's choice") << "" << false << "user"
                                       << "user";
    QTest::newRow("machine support, the user's choice") << "" << true << "user"
                                                        << "default";
    QTest::newRow("machine book, the user's choice") << "machine" << false << "user"
                                                     << "machine";
    QTest::newRow("machine book and support") << "machine" << true << "user"
                                              << "machine";
  }
  void whereTheLogBookIs() {
    QFETCH(QString, machineBook);
    QFETCH(bool, machineSupport);
    QFETCH(QString, userBook);
    QFETCH(QString, expected);
    const QString machinePath = dir() + "/quality/manager.glog";
    const QString userPath = dir() + "/mine.glog";
    const QString defaultPath =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/tovrin_logbook.glog";
    velotra_test::clearMachineSettings();
    if (!machineBook.isEmpty())
      velotra_test::setMachineSetting("default_data_dirs/LogBook", machinePath);
    if (machineSupport) velotra_test::setMachineSetting("preferences/program/usersSupport", "true");
    VelotraSettings s;
    s.remove("default_data_dirs/LogBook");
    if (!userBook.isEmpty()) s.setValue("default_data_dirs/LogBook", userPath);
    const QString path = logBookPath();
    velotra_test::clearMachineSettings();
    s.remove("default_data_dirs/LogBook");
    QCOMPARE(path, expected == "machine" ? machinePath
                   : expected == "user"  ? userPath
                                         : defaultPath);
    QCOMPARE(logBookPathFixedByMachine(), false);  // the machine store is empty again
  }

  // Created readable by its account only; by a group only where the
  // machine-wide store names one the user belongs to.
  void createdForItsAccountOnly() {
    const mode_t saved = umask(022);
    const auto modeOf = [](const QString& path) {
      struct stat st {};
      return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 0777)
                                                                   : 0u;
    };
    const LogBookEntry e = entry(kDay, "10:00:00", 3, "anna", 0, "Signed in");
    QVERIFY(appendLogBookEntry(dir() + "/private.glog", e).written);
    QCOMPARE(modeOf(dir() + "/private.glog"), 0600u);
    const struct group* mine = getgrgid(getegid());
    QVERIFY(mine);
    velotra_test::setMachineSetting("preferences/program/usersGroup",
                                    QString::fromLocal8Bit(mine->gr_name));
    QVERIFY(appendLogBookEntry(dir() + "/shared.glog", e).written);
    QCOMPARE(modeOf(dir() + "/shared.glog"), 0640u);
    // A name that is no group of the user's shares nothing.
    velotra_test::setMachineSetting("preferences/program/usersGroup", "no-such-group-velotra");
    QVERIFY(appendLogBookEntry(dir() + "/stranger.glog", e).written);
    QCOMPARE(modeOf(dir() + "/stranger.glog"), 0600u);
    velotra_test::clearMachineSettings();
    umask(saved);
  }

  void entriesSurviveAKilledWriter() {
    const QString path = dir() + "/killed.glog";
    {
      Child child({"--write-entries", path});
      QVERIFY(child.started());
      for (int i = 0; i < 5; ++i) {
        QCOMPARE(child.readLine().section(' ', 0, 1), QStringLiteral("wrote %1").arg(i));
        if (i < 4) child.proceed();
      }
      // The child now waits between its fifth and sixth entry: kill it there.
      QVERIFY(child.kill());
    }

    QVector<LogBookEntry> all;
    QString error;
    QVERIFY2(readLogBook(path, &all, &error), qPrintable(error));
    QCOMPARE(all.size(), 5);
    for (int i = 0; i < 5; ++i) {
      QCOMPARE(all[i].comments, QStringLiteral("child entry %1").arg(i));
      QCOMPARE(all[i].userName, QStringLiteral("eva"));
      QCOMPARE(all[i].actionName, QStringLiteral("Analysis"));
    }
    QVERIFY(appendLogBookEntry(path, entry(QDate::currentDate(), "23:59:59", 5, "eva", 0, "Signed in")).written);
    all.clear();
    QVERIFY(readLogBook(path, &all));
    QCOMPARE(all.size(), 6);
    QVERIFY(shape(path).endsWith("[eva:5(16,16,16,16,16,0)]"));
  }

  void aLockLeftByAKilledWriterIsTakenOver() {
    const QString path = dir() + "/locked.glog";
    {
      Child child({"--hold-lock", path});
      QVERIFY(child.started());
      QCOMPARE(child.readLine(), QStringLiteral("locked"));
      QVERIFY(child.kill());
    }
    QVERIFY(QFile::exists(path + ".lock"));
    QVERIFY(appendLogBookEntry(path, entry(kDay, "10:00:00", 3, "anna", 0, "Signed in")).written);
    QVERIFY(!QFile::exists(path + ".lock"));
  }

  void twoWritersAtOnce() {
    // A silent run may write beside a window: no entry of either is lost.
    const QString path = dir() + "/shared.glog";
    Child child({"--burst", path, "40"});
    QVERIFY(child.started());
    for (int i = 0; i < 40; ++i)
      QVERIFY(appendLogBookEntry(path, entry(QDate::currentDate(), "12:00:00", 1, "parent", 16, "Analysis")).written);
    QVERIFY(child.finish());
    const QString out = child.rest();
    QCOMPARE(out.count("wrote "), 40);
    QVector<LogBookEntry> all;
    QVERIFY(readLogBook(path, &all));
    QCOMPARE(all.size(), 80);
  }

  // The review reads no entry whose date, time or identifiers are not
  // what the writer puts: the log book is refused, naming the entry, the
  // field and the value.
  void entriesOutOfTheirRangeRefuseTheLogBook_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("refusal");  // empty: read
    QTest::newRow("as written") << "2024-05-01"
                                << "3"
                                << "0"
                                << "09:15:00"
                                << "";
    QTest::newRow("no user (-1)") << "2024-05-01"
                                  << "-1"
                                  << "0"
                                  << "09:15:00"
                                  << "";
    QTest::newRow("user -2") << "2024-05-01"
                             << "-2"
                             << "0"
                             << "09:15:00"
                             << "DATE 1, USER 1: ID is \"-2\", not a whole number from -1";
    QTest::newRow("user nan") << "2024-05-01"
                              << "nan"
                              << "0"
                              << "09:15:00"
                              << "DATE 1, USER 1: ID is \"nan\", not a whole number from -1";
    QTest::newRow("user 1e308") << "2024-05-01"
                                << "1e308"
                                << "0"
                                << "09:15:00"
                                << "ID is \"1e308\", not a whole number";
    QTest::newRow("user missing") << "2024-05-01"
                                  << ""
                                  << "0"
                                  << "09:15:00"
                                  << "USER 1: ID is \"\", not a whole number";
    QTest::newRow("action 2.5") << "2024-05-01"
                                << "3"
                                << "2.5"
                                << "09:15:00"
                                << "DATE 1, USER 1, ACTION 1: ID is \"2.5\", not a whole number";
    QTest::newRow("action beyond int") << "2024-05-01"
                                       << "3"
                                       << "99999999999"
                                       << "09:15:00"
                                       << "ACTION 1: ID is \"99999999999\"";
    QTest::newRow("no date") << "2024-13-01"
                             << "3"
                             << "0"
                             << "09:15:00"
                             << "DATE 1: DATE is \"2024-13-01\", not a date";
    QTest::newRow("no time") << "2024-05-01"
                             << "3"
                             << "0"
                             << "25:61:00"
                             << "ACTION 1: TIME is \"25:61:00\", not a time";
  }
  void entriesOutOfTheirRangeRefuseTheLogBook() {
    QFETCH(QString, date);
    QFETCH(QString, user);
    QFETCH(QString, action);
    QFETCH(QString, time);
    QFETCH(QString, refusal);
    const QString path = dir() + "/ranges.glog";
    write(path, QStringLiteral("<?xml version='1.0' encoding='utf-8'?>\n<TOVRIN>\n"
                               "<DATE DATE=\"%1\"><USER USERNAME=\"anna\" ID=\"%2\">"
                               "<ACTION NAME=\"Signed in\" ID=\"%3\"><TIME>%4</TIME><FILENAME/>"
                               "<COMMENTS>in</COMMENTS></ACTION></USER></DATE>\n</TOVRIN>\n")
                    .arg(date, user, action, time)
                    .toUtf8());
    QVector<LogBookEntry> all;
    QString error;
    QCOMPARE(readLogBook(path, &all, &error), refusal.isEmpty());
    QVERIFY2(error.contains(refusal), qPrintable(error));
    QCOMPARE(all.size(), refusal.isEmpty() ? 1 : 0);
  }
};

int main(int argc, char** argv) {
  if (argc >= 3 && (qstrcmp(argv[1], "--write-entries") == 0 || qstrcmp(argv[1], "--hold-lock") == 0 ||
                    (argc >= 4 && qstrcmp(argv[1], "--burst") == 0)))
    return childMain(argc, argv);
  QCoreApplication app(argc, argv);
  LogBookTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_logbook.moc"
