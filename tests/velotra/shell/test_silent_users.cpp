// A silent run with users support on must name its user, sign in with the
// password read from standard input, and passes the same rights checks as
// the window at each step; with users support off it runs as before. Where
// the machine-wide store switches users support on, the user's store cannot
// switch it off; failed sign-ins and refused steps are in the log book.
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <sys/stat.h>

#include "GxmlMask.h"
#include "HarlinAdminRecords.h"
#include "LogBook.h"
#include "UserRights.h"
#include "UsersDatabase.h"
#include "gx.h"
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
        {"no4", "x", rightsWithout({UserAction::SaveFiles})},
        {"no11", "x", rightsWithout({UserAction::EnergyFwhm})},
        {"no12", "x", rightsWithout({UserAction::Efficiency})},
        {"no15", "x", rightsWithout({UserAction::FullAnalysis})},
        {"no16", "x", rightsWithout({UserAction::Analysis})},
        {"no17", "x", rightsWithout({UserAction::ModelSettings})},
        {"no18", "x", rightsWithout({UserAction::NuclideLibrary})},
        {"no19", "x", rightsWithout({UserAction::Rois})},
        {"no21", "x", rightsWithout({UserAction::Reports})},
        {"no22", "x", rightsWithout({UserAction::Quantify})},
        {QLatin1String(builtInAdminUserName), QLatin1String(initialAdminPasswordDefault),
         rightsWithout({})},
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

// As if several programs had failed for the name just now: the count of
// the name's row in a file of failures set to 7, the last one now.
bool seedFailures(const QString& file, const QString& user) {
  bool ok = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
    db.setDatabaseName(file);
    if (db.open()) {
      QSqlQuery q(db);
      ok = q.prepare(QStringLiteral("UPDATE TovrinSignInFailures SET failures = 7, "
                                    "lastFailure = ? WHERE username = ?"));
      q.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
      q.addBindValue(user);
      ok = ok && q.exec() && q.numRowsAffected() == 1;
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(QStringLiteral("seed"));
  return ok;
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
  QString logBookOf(const proc::Home& home) const {
    return home.appData() + QStringLiteral("/tovrin_logbook.glog");
  }
  // The demo procedure that also loads a ROI file beside it.
  QString procedureWithRois() const { return fixture.path() + QStringLiteral("/rois.gpro"); }

 private slots:
  void initTestCase() {
    makeUsersFile(usersFile());
    void* doc = nullptr;
    QCOMPARE(gxAddHarlin(&doc), 0);
    void* roi = nullptr;
    QCOMPARE(gxSPCImportSPE(doc, proc::demoSpectrum()), 0);
    QCOMPARE(gxROIAdd(doc, 1790, 1822, 3, 1, 1, true, &roi, nullptr), 0);
    QCOMPARE(gxWriteGXML(doc, fixture.path() + QStringLiteral("/demo.groi"), GXML_WRITE_ROIS), 0);
    gxDelHarlin(&doc);
    const QString demo = proc::projectRoot() + QStringLiteral("/velotra/resources/demo/");
    QVERIFY(proc::writeProcedureVariant(
        proc::demoProcedure(), procedureWithRois(), [&](stProcedureData& p) {
          for (QString* f : {&p.energyCalibrationFile, &p.efficiencyFile, &p.modelFile,
                             &p.libraryFile, &p.reportTemplate})
            *f = demo + QFileInfo(*f).fileName();
          p.roiFile = fixture.path() + QStringLiteral("/demo.groi");
        }));
  }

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

  // Each right a step of the run needs, a user lacking only that right: the
  // step is refused with -23, nothing is written, and the log book says so.
  void eachStepChecksItsRight_data() {
    QTest::addColumn<int>("right");
    QTest::addColumn<QString>("step");
    for (const auto& r : QList<QPair<int, QString>>{{4, "document save"},
                                                    {11, "energy and FWHM calibration file"},
                                                    {12, "efficiency file"},
                                                    {15, "full analysis"},
                                                    {16, "peak search"},
                                                    {17, "analysis model file"},
                                                    {18, "radiation library file"},
                                                    {19, "ROIs file"},
                                                    {21, "report"},
                                                    {22, "quantification"}})
      QTest::newRow(qPrintable(QStringLiteral("right %1: %2").arg(r.first).arg(r.second)))
          << r.first << r.second;
  }
  void eachStepChecksItsRight() {
    QFETCH(int, right);
    QFETCH(QString, step);
    proc::Home home;
    home.leakCheck = false;
    addUsers(home);
    home.setSetting(QStringLiteral("preferences/program/usersSupport"), true);
    const QString out = home.path() + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(out));
    const proc::Result r =
        proc::run(home,
                  QStringList{"-m", "-i", proc::demoSpectrum(), "-w", "1", "-v", "1", "-p",
                              procedureWithRois(), "-o", out + "/run.gxml", "-u",
                              QStringLiteral("no%1").arg(right)},
                  QStringLiteral("x\n"));
    QVERIFY2(r.finished && r.exitCode == shell(-23),
             qPrintable(QString::number(r.exitCode) + "\n" + r.out + r.err));
    QVERIFY2(r.out.contains(QStringLiteral("The step \"%1\" was refused").arg(step)),
             qPrintable(r.out));
    QVERIFY(!r.out.contains(QStringLiteral("Starting analysis...")));
    QVERIFY(QDir(out).isEmpty());
    QVector<LogBookEntry> entries;
    QVERIFY(readLogBook(logBookOf(home), &entries));
    bool logged = false;
    for (const LogBookEntry& e : entries)
      logged |= e.actionId == right && e.comments.startsWith(QStringLiteral("Refused:")) &&
                e.userName == QStringLiteral("no%1").arg(right);
    QVERIFY(logged);
  }

  // Where the machine-wide store switches users support on, the user's own
  // store saying off changes nothing: the run must name its user, and the
  // refused run is logged; a log book of the user's own choosing is not
  // where the run's entries go.
  void theMachineWideStoreHolds() {
    proc::Home home;
    home.leakCheck = false;
    addUsers(home);
    home.setSetting(QStringLiteral("preferences/program/usersSupport"), false);
    const QString mine = home.path() + QStringLiteral("/mine.glog");
    home.setSetting(QStringLiteral("default_data_dirs/LogBook"), mine);
    home.setMachineSetting(QStringLiteral("preferences/program/UsersSupport"), true);
    const QString output = home.path() + QStringLiteral("/out.gxml");
    const QStringList args{"-m", "-i", proc::demoSpectrum(),  "-w", "1",   "-v",
                           "1",  "-p", proc::demoProcedure(), "-o", output};
    proc::Result r = proc::run(home, args);
    QCOMPARE(r.exitCode, shell(-22));
    QVERIFY(r.out.contains(QStringLiteral("must name its user")));
    QVERIFY(!QFileInfo::exists(output));

    r = proc::run(home,
                  QStringList(args) << "-u"
                                    << "analyst",
                  QStringLiteral("s3cret\n"));
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QVERIFY(!QFileInfo::exists(mine));
    QVector<LogBookEntry> entries;
    QVERIFY(readLogBook(logBookOf(home), &entries));
    QVERIFY(entries.size() > 3);
    // The refused run left its trace, with the spectrum it would have read.
    QVERIFY2(entries[0].comments.startsWith(QStringLiteral("Refused: a silent run named no user")) &&
                 entries[0].comments.endsWith(QStringLiteral("exit code 234")),
             qPrintable(entries[0].comments));
    QCOMPARE(entries[0].fileName, proc::demoSpectrum());
    QCOMPARE(entries[1].comments, QStringLiteral("User signed in successfully"));
    QCOMPARE(entries.last().actionId, 1000);  // the run's end
    QCOMPARE(home.setting(QStringLiteral("default_data_dirs/LogBook")).toString(), mine);
  }

  // Wrong passwords, unknown users and names made to look like SQL are in
  // the log book, quoted, never with the password; the failures count for
  // the next program too: after many, even the right password must wait.
  void failedSignInsAreLoggedAndMustWait() {
    proc::Home home;
    home.leakCheck = false;
    addUsers(home);
    home.setSetting(QStringLiteral("preferences/program/usersSupport"), true);
    const mode_t saved = umask(022);
    const QStringList base{"-m",
                           "-i",
                           proc::demoSpectrum(),
                           "-w",
                           "1",
                           "-v",
                           "1",
                           "-p",
                           proc::demoProcedure(),
                           "-o",
                           home.path() + "/out.gxml"};
    const QString injection = QStringLiteral("x' OR '1'='1\"; DROP TABLE TovrinUsers; --");
    const QString wrong = QStringLiteral("wrong user name or password");
    const struct {
      QString user, password, message;
    } tries[] = {{"analyst", "wrong-pass-1", wrong},
                 {"nobody", "wrong-pass-2", wrong},
                 {injection, "wrong-pass-3", wrong},
                 // Failures of another program, just now: the right password must wait.
                 {"analyst", "s3cret", "too many failed sign-ins"}};
    const QString database = home.appData() + QStringLiteral("/tovrin_database.tvdb");
    for (const auto& t : tries) {
      if (t.password == QLatin1String("s3cret"))
        QVERIFY(seedFailures(database, QStringLiteral("analyst")));
      const proc::Result r = proc::run(home, base + QStringList{"-u", t.user}, t.password + "\n");
      QVERIFY2(r.exitCode == shell(-22) && r.out.contains(t.message), qPrintable(r.out + r.err));
    }
    umask(saved);
    QVector<LogBookEntry> entries;
    QVERIFY(readLogBook(logBookOf(home), &entries));
    QCOMPARE(entries.size(), 4);
    const QStringList names{"\"analyst\"", "\"nobody\"", "DROP TABLE", "\"analyst\""};
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(entries[i].actionId, 0);
      QCOMPARE(entries[i].userId, -1);
      QVERIFY2(entries[i].comments.contains(names[i]), qPrintable(entries[i].comments));
      QVERIFY(!entries[i].comments.contains(QStringLiteral("wrong-pass")) &&
              !entries[i].comments.contains(QStringLiteral("s3cret")));
    }
    // The quote in the name, escaped.
    QVERIFY(entries[2].comments.contains(QStringLiteral("\\u0022")));
    QVERIFY(entries[3].comments.contains(QStringLiteral("too soon")));
    // The log book is the account's own, as created under umask 0022.
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(logBookOf(home)).constData(), &st), 0);
    QCOMPARE(unsigned(st.st_mode & 0777), 0600u);
    // The users table is still there.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    db.setDatabaseName(home.appData() + QStringLiteral("/tovrin_database.tvdb"));
    QVERIFY(db.open());
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM TovrinUsers")) && q.next() &&
            q.value(0).toInt() > 5);
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
  }

  // A machine-wide users database the account cannot write (a trigger stands
  // in for the mode, which root passes by): a failed sign-in is counted in
  // the file beside it, 0600, and the next program reads it there, also one
  // started with a fresh home folder.
  void aReadOnlyDatabaseStillDelaysTheNextProgram() {
    proc::Home home;
    home.leakCheck = false;
    const QString shared = home.path() + QStringLiteral("/shared.tvdb");
    QVERIFY(QFile::copy(usersFile(), shared));
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock"));
      db.setDatabaseName(shared);
      QVERIFY(db.open());
      QSqlQuery q(db);
      QVERIFY(q.exec(QStringLiteral("CREATE TABLE TovrinSignInFailures (username TEXT PRIMARY KEY, "
                                    "failures INTEGER, lastFailure TEXT)")));
      QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TovrinSignInFailures "
                                    "BEGIN SELECT RAISE(ABORT, 'read-only'); END")));
      db.close();
      db = QSqlDatabase();
      QSqlDatabase::removeDatabase(QStringLiteral("lock"));
    }
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 0444) == 0);
    home.setMachineSetting(QStringLiteral("preferences/program/usersSupport"), true);
    home.setMachineSetting(QStringLiteral("preferences/program/usersDatabase"), shared);
    const QStringList args{"-m", "-i", proc::demoSpectrum(), "-w", "1", "-v", "1", "-p",
                           proc::demoProcedure(), "-o", home.path() + "/out.gxml", "-u", "analyst"};
    proc::Result r = proc::run(home, args, QStringLiteral("wrong\n"));
    QVERIFY2(r.exitCode == shell(-22) && r.out.contains(QStringLiteral("wrong user name")),
             qPrintable(r.out + r.err));

    const QString beside = home.path() + QStringLiteral("/tovrin_signin_failures.tvdb");
    QVERIFY(!QFileInfo::exists(home.appData() + QStringLiteral("/tovrin_signin_failures.tvdb")));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(beside).constData(), &st), 0);
    QCOMPARE(unsigned(st.st_mode & 0777), 0600u);
    QVERIFY(seedFailures(beside, QStringLiteral("analyst")));
    r = proc::run(home, args, QStringLiteral("s3cret\n"));
    QVERIFY2(r.exitCode == shell(-22) && r.out.contains(QStringLiteral("too many failed sign-ins")),
             qPrintable(r.out + r.err));
    QVERIFY(!QFileInfo::exists(home.path() + "/out.gxml"));
    // A fresh home folder starts nothing again.
    proc::Home fresh;
    fresh.leakCheck = false;
    fresh.setMachineSetting(QStringLiteral("preferences/program/usersSupport"), true);
    fresh.setMachineSetting(QStringLiteral("preferences/program/usersDatabase"), shared);
    r = proc::run(fresh, args, QStringLiteral("s3cret\n"));
    QVERIFY2(r.exitCode == shell(-22) && r.out.contains(QStringLiteral("too many failed sign-ins")),
             qPrintable(r.out + r.err));
  }

  // With users support on the run leaves its trace in the log book, under
  // the user who ran it: sign-in, the spectrum read, the procedure with the
  // sample, each output written, the procedure's result and the run's end
  // with its exit code; a failed procedure is there too.
  void theRunIsInTheLogBook_data() {
    QTest::addColumn<bool>("fails");
    QTest::newRow("finished") << false;
    QTest::newRow("procedure failed") << true;
  }
  void theRunIsInTheLogBook() {
    QFETCH(bool, fails);
    proc::Home home;
    addUsers(home);
    home.setSetting(QStringLiteral("preferences/program/usersSupport"), true);
    QString procedure = proc::demoProcedure();
    if (fails) {
      procedure = home.path() + QStringLiteral("/broken.gpro");
      QVERIFY(
          proc::writeProcedureVariant(proc::demoProcedure(), procedure, [&](stProcedureData& p) {
            p.efficiencyFile = home.path() + QStringLiteral("/gone.geff");
          }));
    }
    const QString output = home.path() + QStringLiteral("/out.gxml");
    const proc::Result r = proc::run(home,
                                     {"-m", "-i", proc::demoSpectrum(), "-w", "1", "-v", "1", "-p",
                                      procedure, "-o", output, "-u", "analyst", "-s", "Soil 42"},
                                     QStringLiteral("s3cret\n"));
    QVERIFY2(fails ? r.exitCode != 0 : r.exitCode == 0, qPrintable(r.out + r.err));
    QVector<LogBookEntry> entries;
    QString error;
    QVERIFY2(readLogBook(logBookOf(home), &entries, &error), qPrintable(error));
    struct Row {
      int code;
      QString comments, file;
    };
    QList<Row> expected{{0, "User signed in successfully", QString()},
                        {2000, "Spectrum file opened successfully", proc::demoSpectrum()},
                        {60, "Procedure started (sample ID: Soil 42)", procedure}};
    if (!fails) {
      expected << Row{2000, "Spectrum file saved successfully", output};
      const QString report = QFileInfo(output).absolutePath() + QLatin1Char('/') +
                             QFileInfo(output).completeBaseName() + QStringLiteral(".html");
      if (r.out.contains(QStringLiteral("Report file saved at:")))
        expected << Row{21, "Report file saved successfully", report};
      expected << Row{60, "Procedure execution finished", procedure};
    } else {
      expected << Row{60, "Procedure execution failed!", procedure};
    }
    expected << Row{1000, QStringLiteral("Silent run ended with exit code %1").arg(r.exitCode),
                    proc::demoSpectrum()};
    QStringList seen;
    for (const LogBookEntry& e : entries)
      seen << QStringLiteral("%1 [%2] %3").arg(e.actionId).arg(e.fileName, e.comments);
    QCOMPARE(entries.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
      QVERIFY2(entries[i].actionId == expected[i].code &&
                   entries[i].comments.startsWith(expected[i].comments) &&
                   entries[i].fileName == expected[i].file,
               qPrintable(QStringLiteral("row %1 in:\n").arg(i) + seen.join('\n')));
      QCOMPARE(entries[i].userName, QStringLiteral("analyst"));
    }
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
