// The sign-in dialog on a real users file, through its widgets: the right
// and wrong passwords, users support off, blank fields, an older clear-text
// row rehashed and erased from the file, and users files that are missing,
// empty, damaged, read-only or unreadable as a start and a sign-in meet them.
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtTest>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "DialogUserLogin.h"
#include "LogBook.h"
#include "Prompts.h"
#include "UserRights.h"
#include "UsersDatabase.h"
#include "VelotraSettings.h"

namespace {

// Ends the run when the form has no such widget, so the tests below can use the result without a
// null check.
template <typename W>
W* w(QObject* d, const char* name) {
  auto* found = d->findChild<W*>(QLatin1String(name));
  if (!found) qFatal("no widget %s", name);
  return found;
}

// A row written straight into the table, as an older program left it.
void insertRow(const QString& user, const QString& password) {
  {
    // The inner block ends the life of the connection and the query before removeDatabase(); Qt
    // warns and breaks queries still in use if a connection is removed under them.
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test_rows"));
    db.setDatabaseName(usersDatabasePath());
    if (!db.open()) qFatal("cannot open the users file");
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO TovrinUsers (username, password, name, familyname, institution, "
        "department, comments, credentials) VALUES (?, ?, 'Ann', 'Lee', '', '', '', ?)"));
    // Bound in the order of the question marks: username, password and, after the fixed texts,
    // credentials. The password goes in as given, so the caller decides between a hash and clear
    // text.
    q.addBindValue(user);
    q.addBindValue(password);
    q.addBindValue(QString(70, QLatin1Char('0')));
    if (!q.exec()) qFatal("cannot insert %s", qPrintable(user));
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("test_rows"));
}

// Reads past the dialog, over a connection of its own name. A user without a row, or a query that
// fails, gives a null string.
QString storedPassword(const QString& user) {
  QString value;
  {
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test_read"));
    db.setDatabaseName(usersDatabasePath());
    db.open();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT password FROM TovrinUsers WHERE username = ?"));
    q.addBindValue(user);
    if (q.exec() && q.next()) value = q.value(0).toString();
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("test_read"));
  return value;
}

// Both are needed: the setting is what is stored, and applyUsersSupport() brings the session of
// the running process in line with it.
void setUsersSupport(bool on) {
  VelotraSettings().setValue(QStringLiteral("preferences/program/usersSupport"), on);
  userSession().applyUsersSupport(on);
}

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate matters where the new contents are shorter than the old: no old tail is left behind
// them. The file is closed, and so flushed, on return.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
    qFatal("cannot write %s", qPrintable(path));
}

// What is done to a good users file (given its bytes) before the start.
using Spoil = std::function<void(const QString& path, const QByteArray& good)>;

// What one sign-in left behind. user keeps its default values unless the dialog sent credentials,
// so an empty username there means that nobody signed in.
struct Attempt {
  QStringList messages;
  bool accepted = false;
  stUserData user;
};

Attempt signIn(const QString& name, const QString& password,
               const QStringList& answers = QStringList()) {
  // Stands before the dialog is built, because the constructor can already report an error. The
  // answers are queued for the text prompts in the order given.
  ScopedPrompts p;
  for (const QString& t : answers) p.scripted.pushText(t);
  Attempt a;
  DialogUserLogin d;
  // The lambda runs inside the click below, so a.user is filled by the time the click returns.
  QObject::connect(&d, &DialogUserLogin::setUserCredentials,
                   [&](const stUserData& u) { a.user = u; });
  w<QLineEdit>(&d, "lineEditUsername")->setText(name);
  w<QLineEdit>(&d, "lineEditPassword")->setText(password);
  QTest::mouseClick(w<QPushButton>(&d, "pushButtonLogin"), Qt::LeftButton);
  // The dialog is never run with exec(); its result is set by accept() and stays Rejected
  // otherwise.
  a.accepted = d.result() == QDialog::Accepted;
  // Only message boxes are collected. The prompts that take a text, such as a new password, are
  // recorded too but are not messages.
  for (const auto& asked : p.scripted.asked())
    if (asked.kind == QLatin1String("message")) a.messages << asked.text;
  return a;
}

}  // namespace

// Needed to carry a Spoil in a column of test data. It has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Spoil)

class SignInTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    // Whatever a failed row left there.
    QFile::setPermissions(usersDatabasePath(), QFile::ReadOwner | QFile::WriteOwner);
    // QFile::remove() does not remove a folder, so one left at this path has to go first, or
    // checkUsersDatabase() would find it instead of making a new file.
    if (QFileInfo(usersDatabasePath()).isDir()) QDir(usersDatabasePath()).removeRecursively();
    QFile::remove(usersDatabasePath());
    QString error;
    // With the old file gone this makes a new one, holding the administrator with the initial
    // password.
    QVERIFY2(checkUsersDatabase(&error), qPrintable(error));
    // Id 1 is the administrator. With the initial password replaced, a sign-in as admin is not
    // asked for a new one.
    QVERIFY(setUserPassword(1, QStringLiteral("admin-pass-1"), &error));
    insertRow(QStringLiteral("anna"), hashUserPassword(QStringLiteral("anna-pass")));
    setUsersSupport(true);
  }
  // The support switch is stored in the settings, so it is put back after each row as well.
  void cleanup() { setUsersSupport(false); }

  // signedIn is the user expected in the credentials, empty for a refusal. message is the first
  // line of the one box expected, empty for no box.
  void attempts_data() {
    QTest::addColumn<bool>("support");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("signedIn");
    QTest::addColumn<QString>("message");
    QTest::newRow("right password") << true << "anna"
                                    << "anna-pass"
                                    << "anna"
                                    << "";
    // Blanks around the name and around the password are both cut off before the check.
    QTest::newRow("surrounding blanks") << true << "  anna "
                                        << " anna-pass  "
                                        << "anna"
                                        << "";
    QTest::newRow("wrong password") << true << "anna"
                                    << "nope"
                                    << ""
                                    << "ERROR: username and/or password not correct!!!";
    // The same text as for a wrong password, so the box does not tell which usernames exist.
    QTest::newRow("unknown user") << true << "bob"
                                  << "anna-pass"
                                  << ""
                                  << "ERROR: username and/or password not correct!!!";
    QTest::newRow("blank name") << true << "   "
                                << "anna-pass"
                                << ""
                                << "You must enter both username and password.";
    QTest::newRow("blank password") << true << "anna"
                                    << "   "
                                    << ""
                                    << "You must enter both username and password.";
    // With users support off the administrator is the only one let in; the name is trimmed here
    // too.
    QTest::newRow("support off: admin with blanks") << false << " admin "
                                                    << "admin-pass-1"
                                                    << "admin"
                                                    << "";
    QTest::newRow("support off: another user") << false << "anna"
                                               << "anna-pass"
                                               << ""
                                               << "Users support is not activated...";
    // The name is compared with regard to case.
    QTest::newRow("support off: Admin is not admin") << false << "Admin"
                                                     << "admin-pass-1"
                                                     << ""
                                                     << "Users support is not activated...";
    // With support on, blank fields get the request to enter both. Here the support check comes
    // first, so its message wins.
    QTest::newRow("support off: empty name, checked first") << false << ""
                                                            << ""
                                                            << ""
                                                            << "Users support is not activated...";
  }
  void attempts() {
    QFETCH(bool, support);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, signedIn);
    QFETCH(QString, message);
    setUsersSupport(support);
    const Attempt a = signIn(name, password);
    QCOMPARE(a.accepted, !signedIn.isEmpty());
    QCOMPARE(a.user.username, signedIn);
    QStringList headlines;
    // A box may go on with details after its headline; only the text up to the first line break is
    // compared.
    for (const QString& m : a.messages) headlines << m.section(QLatin1Char('\n'), 0, 0);
    QCOMPARE(headlines, message.isEmpty() ? QStringList() : QStringList{message});
  }

  // A users file as a start and then a sign-in find it. Only a missing file
  // is made anew (with the administrator's initial password); one that is
  // empty, unreadable or damaged is named with its fault at the start and at
  // the sign-in, nobody signs in, and its bytes stay as they were.
  void usersFiles_data() {
    QTest::addColumn<Spoil>("spoil");
    // False for a row that depends on file permissions, which do not hold root back.
    QTest::addColumn<bool>("asRootToo");
    QTest::addColumn<QString>("fault");  // empty: the start accepts the file
    QTest::addColumn<QString>("password");
    const Spoil remove = [](const QString& path, const QByteArray&) { QFile::remove(path); };
    const Spoil empty = [](const QString& path, const QByteArray&) { writeBytes(path, {}); };
    const Spoil garbage = [](const QString& path, const QByteArray&) {
      writeBytes(path, QByteArray("users: admin, anna\n").repeated(400));
    };
    // The first half keeps the header, so the file still passes as a database, but pages it counts
    // on are gone: damaged, not foreign.
    const Spoil truncated = [](const QString& path, const QByteArray& good) {
      writeBytes(path, good.left(good.size() / 2));
    };
    // The header of an SQLite file is 100 bytes long. With 60 of them the file is no longer
    // recognised as a database.
    const Spoil cutInTheHeader = [](const QString& path, const QByteArray& good) {
      writeBytes(path, good.left(60));
    };
    const Spoil overwrittenPage = [](const QString& path, const QByteArray& good) {
      QByteArray bytes = good;
      const int page = 4096;  // the second page: a table of the file
      // Bytes 4096 to 8191 are replaced by as many others, so the length and the header stay right
      // and the damage is only found by looking at the contents.
      bytes.replace(page, page, QByteArray(page, '\x5a'));
      writeBytes(path, bytes);
    };
    const Spoil readOnly = [](const QString& path, const QByteArray&) {
      QFile::setPermissions(path, QFile::ReadOwner);
    };
    // An empty set of permissions: not even the owner may read the file.
    const Spoil unreadable = [](const QString& path, const QByteArray&) {
      QFile::setPermissions(path, QFileDevice::Permissions());
    };
    // Puts a folder where the file is expected; the path exists, but is of the wrong kind.
    const Spoil folder = [](const QString& path, const QByteArray&) {
      QFile::remove(path);
      QDir().mkpath(path);
    };
    // The one row with the initial password, because a new file is made here and the password set
    // in init() is gone with the old one.
    QTest::newRow("missing") << remove << true << ""
                             << "tulpe";
    QTest::newRow("0 bytes") << empty << true << "is empty (0 bytes)"
                             << "admin-pass-1";
    QTest::newRow("garbage") << garbage << true << "is not a database"
                             << "admin-pass-1";
    QTest::newRow("truncated") << truncated << true << "is damaged"
                               << "admin-pass-1";
    QTest::newRow("cut in its header") << cutInTheHeader << true << "is not a database"
                                       << "admin-pass-1";
    QTest::newRow("a page overwritten") << overwrittenPage << true << "is damaged"
                                        << "admin-pass-1";
    // No fault is expected: signing in with a password that is already hashed has nothing to
    // write.
    QTest::newRow("read-only") << readOnly << true << ""
                               << "admin-pass-1";
    QTest::newRow("unreadable") << unreadable << false << "has no permission to read it"
                                << "admin-pass-1";
    QTest::newRow("a folder") << folder << true << "is a folder, not a file"
                              << "admin-pass-1";
  }
  void usersFiles() {
    QFETCH(Spoil, spoil);
    QFETCH(bool, asRootToo);
    QFETCH(QString, fault);
    QFETCH(QString, password);
    if (!asRootToo && geteuid() == 0) QSKIP("running as root: file permissions do not stop root");
    const QString path = usersDatabasePath();
    // bytesOf() is evaluated before the call, so a spoiler that cuts or overwrites the file works
    // from the good contents.
    spoil(path, bytesOf(path));
    const QByteArray before = bytesOf(path);
    // The messages show the path with the separators of the platform, so it is compared in that
    // form.
    const QString shownPath = QDir::toNativeSeparators(path);

    // The window's start.
    QString error;
    QCOMPARE(checkUsersDatabase(&error), fault.isEmpty());
    if (!fault.isEmpty()) {
      QVERIFY2(error.startsWith(QStringLiteral("ERROR: users database cannot be opened!!!\n")),
               qPrintable(error));
      QVERIFY2(error.contains(shownPath) && error.contains(fault), qPrintable(error));
      // Qt reports a parameter count mismatch when values are bound to a query that could not be
      // prepared. The message has to name the cause, not that follow-up error.
      QVERIFY2(!error.contains(QStringLiteral("Parameter")), qPrintable(error));
    }
    // The sign-in, of the administrator with the right password; the
    // initial one of a new file is replaced at once.
    const Attempt a = signIn(QStringLiteral("admin"), password,
                             {QStringLiteral("N3w-admin-pass"), QStringLiteral("N3w-admin-pass")});
    QCOMPARE(a.accepted, fault.isEmpty());
    if (fault.isEmpty()) {
      QCOMPARE(a.user.username, QStringLiteral("admin"));
      // The prompts for the new password are not counted as messages, so this also holds for the
      // missing file.
      QVERIFY2(a.messages.isEmpty(), qPrintable(a.messages.join('\n')));
    } else {
      QCOMPARE(a.messages.size(), 1);
      // Not the headline of the start: that one says users database, this one user database. The
      // path and the fault are the same in both.
      QVERIFY2(a.messages[0].startsWith(QStringLiteral("ERROR: user database cannot be opened!!!")),
               qPrintable(a.messages[0]));
      QVERIFY2(a.messages[0].contains(shownPath) && a.messages[0].contains(fault),
               qPrintable(a.messages[0]));
    }
    // Never replaced, never rewritten; a missing one now holds the new password.
    if (QTest::currentDataTag() == QLatin1String("missing")) {
      QCOMPARE(authenticateUser(QStringLiteral("admin"), QStringLiteral("N3w-admin-pass")).status,
               SignInStatus::SignedIn);
    } else if (QFileInfo(path).isFile()) {
      QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
      QCOMPARE(bytesOf(path), before);
    } else {
      // The folder must still be one, with no file put in its place. It is removed here so that
      // the path is free again.
      QVERIFY(QFileInfo(path).isDir());
      QVERIFY(QDir(path).removeRecursively());
    }
    // Holds for each row: no file with the ending .new stays beside the users file.
    QVERIFY(!QFileInfo::exists(path + QStringLiteral(".new")));
  }

  // The administrator's right initial password with a new one refused: the
  // box gives that refusal's own reason, not a wrong password.
  void refusedNewAdministratorPasswordHasItsOwnReason() {
    QString error;
    // Puts the administrator back to the initial password, so that the sign-in asks for a new one.
    // setUserPassword() takes this five-character password; the minimum of 8 shows only in the
    // sign-in below.
    QVERIFY(setUserPassword(1, QStringLiteral("tulpe"), &error));
    const Attempt a = signIn(QStringLiteral("admin"), QStringLiteral("tulpe"),
                             {QStringLiteral("short"), QStringLiteral("short")});
    QVERIFY(!a.accepted);
    // The whole list is compared: the refusal of the five-character "short" is the one message,
    // with no second box about a wrong password.
    QCOMPARE(
        a.messages,
        QStringList{QStringLiteral(
            "The new password must have at least 8 characters; the password was not changed.")});
  }

  // A clear-text row signs in once and then holds a hash; its clear text
  // is left nowhere in the file or its journal.
  void clearTextRowIsRehashedAndErased() {
    // Long and unusual, so that finding it in the raw bytes cannot be a coincidence.
    const QString secret = QStringLiteral("Clear-Text-Secret-4711");
    insertRow(QStringLiteral("old"), secret);
    QVERIFY(!isPasswordHash(storedPassword(QStringLiteral("old"))));
    // The first sign-in compares with the clear text and replaces it; the second, below, has only
    // the hash to go by.
    QVERIFY(signIn(QStringLiteral("old"), secret).accepted);
    QVERIFY(isPasswordHash(storedPassword(QStringLiteral("old"))));
    QVERIFY(signIn(QStringLiteral("old"), secret).accepted);
    // Updating the row is not enough: SQLite can leave old contents in freed parts of a page or in
    // its journal, so the raw bytes are searched, not the table.
    for (const QString& file :
         {usersDatabasePath(), usersDatabasePath() + "-journal", usersDatabasePath() + "-wal"}) {
      QFile f(file);
      // The journal files usually do not exist after the sign-in; one that cannot be opened is
      // passed over.
      if (!f.open(QIODevice::ReadOnly)) continue;
      QVERIFY2(!f.readAll().contains(secret.toUtf8()), qPrintable(file));
    }
  }

  void completerOffersTheStoredNames() {
    insertRow(QStringLiteral("Zed"), hashUserPassword(QStringLiteral("z")));
    {
      DialogUserLogin d;
      QStringList offered;
      QAbstractItemModel* m = w<QLineEdit>(&d, "lineEditUsername")->completer()->model();
      for (int i = 0; i < m->rowCount(); ++i) offered << m->index(i, 0).data().toString();
      // In order of character codes, capitals first: Zed was added last but comes before admin and
      // anna.
      QCOMPARE(offered, QStringList({"Zed", "admin", "anna"}));
    }
    // The block above has closed the first dialog. The new one is built with support off and
    // offers a single name.
    setUsersSupport(false);
    DialogUserLogin d;
    QCOMPARE(w<QLineEdit>(&d, "lineEditUsername")->completer()->model()->rowCount(), 1);
  }

  void unusableDatabaseGivesOneErrorAndADeadButton() {
    // Removed after init(), with no new checkUsersDatabase(), so the dialog meets a path without a
    // file.
    QFile::remove(usersDatabasePath());
    ScopedPrompts p;
    DialogUserLogin d;
    // The error is already there once the dialog is built, before anything is typed or clicked.
    QCOMPARE(p.scripted.asked().size(), 1);
    QVERIFY(p.scripted.asked()[0].text.startsWith(
        QStringLiteral("ERROR: user database cannot be opened!!!")));
    // The values that would have signed in before the file was removed: the click has no effect
    // because the button is dead, not because of the input.
    w<QLineEdit>(&d, "lineEditUsername")->setText(QStringLiteral("admin"));
    w<QLineEdit>(&d, "lineEditPassword")->setText(QStringLiteral("admin-pass-1"));
    QTest::mouseClick(w<QPushButton>(&d, "pushButtonLogin"), Qt::LeftButton);
    QCOMPARE(p.scripted.asked().size(), 1);
    QVERIFY(d.result() != QDialog::Accepted);
    // The dialog does not make a users file; that is left to checkUsersDatabase() at the start of
    // the program.
    QVERIFY(!QFileInfo::exists(usersDatabasePath()));
  }

  void form() {
    DialogUserLogin d;
    QCOMPARE(d.windowTitle(), QStringLiteral("User sign in"));
    QCOMPARE(d.minimumSize(), QSize(300, 100));
    QCOMPARE(d.maximumSize(), QSize(360, 120));
    QCOMPARE(w<QLineEdit>(&d, "lineEditPassword")->echoMode(), QLineEdit::Password);
    QCOMPARE(w<QPushButton>(&d, "pushButtonLogin")->text(), QStringLiteral("Sign in"));
    QCOMPARE(w<QLabel>(&d, "labelUsername")->text(), QStringLiteral("Username:"));
    // The Tab key goes from the username to the password and on to the button.
    QCOMPARE(w<QLineEdit>(&d, "lineEditUsername")->nextInFocusChain(),
             w<QLineEdit>(&d, "lineEditPassword"));
    QCOMPARE(w<QLineEdit>(&d, "lineEditPassword")->nextInFocusChain(),
             w<QPushButton>(&d, "pushButtonLogin"));
    // A close ends the dialog without a sign-in and frees the connection.
    d.show();
    d.close();
    QVERIFY(d.result() != QDialog::Accepted);
    // Checked while d still exists: the close itself has to give up the connection, not the
    // destructor.
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("velotra_sign_in")));
  }
};

QTEST_MAIN(SignInTest)
#include "test_sign_in.moc"
