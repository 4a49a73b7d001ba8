// The sign-in dialog on a real users file, through its widgets: the right
// and wrong passwords, users support off, blank fields, an older clear-text
// row rehashed and erased from the file, and a database that cannot be used.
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

#include "DialogUserLogin.h"
#include "Prompts.h"
#include "UserRights.h"
#include "UsersDatabase.h"
#include "VelotraSettings.h"

namespace {

template <typename W>
W* w(QObject* d, const char* name) {
  auto* found = d->findChild<W*>(QLatin1String(name));
  if (!found) qFatal("no widget %s", name);
  return found;
}

// A row written straight into the table, as an older program left it.
void insertRow(const QString& user, const QString& password) {
  {
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test_rows"));
    db.setDatabaseName(usersDatabasePath());
    if (!db.open()) qFatal("cannot open the users file");
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO TovrinUsers (username, password, name, familyname, institution, "
        "department, comments, credentials) VALUES (?, ?, 'Ann', 'Lee', '', '', '', ?)"));
    q.addBindValue(user);
    q.addBindValue(password);
    q.addBindValue(QString(70, QLatin1Char('0')));
    if (!q.exec()) qFatal("cannot insert %s", qPrintable(user));
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("test_rows"));
}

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

void setUsersSupport(bool on) {
  VelotraSettings().setValue(QStringLiteral("preferences/program/usersSupport"), on);
  userSession().applyUsersSupport(on);
}

struct Attempt {
  QStringList messages;
  bool accepted = false;
  stUserData user;
};

Attempt signIn(const QString& name, const QString& password) {
  ScopedPrompts p;
  Attempt a;
  DialogUserLogin d;
  QObject::connect(&d, &DialogUserLogin::setUserCredentials,
                   [&](const stUserData& u) { a.user = u; });
  w<QLineEdit>(&d, "lineEditUsername")->setText(name);
  w<QLineEdit>(&d, "lineEditPassword")->setText(password);
  QTest::mouseClick(w<QPushButton>(&d, "pushButtonLogin"), Qt::LeftButton);
  a.accepted = d.result() == QDialog::Accepted;
  for (const auto& asked : p.scripted.asked())
    a.messages << asked.text.section(QLatin1Char('\n'), 0, 0);
  return a;
}

}  // namespace

class SignInTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    QFile::remove(usersDatabasePath());
    QString error;
    QVERIFY2(checkUsersDatabase(&error), qPrintable(error));
    QVERIFY(setUserPassword(1, QStringLiteral("admin-pass-1"), &error));
    insertRow(QStringLiteral("anna"), hashUserPassword(QStringLiteral("anna-pass")));
    setUsersSupport(true);
  }
  void cleanup() { setUsersSupport(false); }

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
    QTest::newRow("surrounding blanks") << true << "  anna "
                                        << " anna-pass  "
                                        << "anna"
                                        << "";
    QTest::newRow("wrong password") << true << "anna"
                                    << "nope"
                                    << ""
                                    << "ERROR: username and/or password not correct!!!";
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
    QTest::newRow("support off: admin with blanks") << false << " admin "
                                                    << "admin-pass-1"
                                                    << "admin"
                                                    << "";
    QTest::newRow("support off: another user") << false << "anna"
                                               << "anna-pass"
                                               << ""
                                               << "Users support is not activated...";
    QTest::newRow("support off: Admin is not admin") << false << "Admin"
                                                     << "admin-pass-1"
                                                     << ""
                                                     << "Users support is not activated...";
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
    QCOMPARE(a.messages, message.isEmpty() ? QStringList() : QStringList{message});
  }

  // A clear-text row signs in once and then holds a hash; its clear text
  // is left nowhere in the file or its journal.
  void clearTextRowIsRehashedAndErased() {
    const QString secret = QStringLiteral("Clear-Text-Secret-4711");
    insertRow(QStringLiteral("old"), secret);
    QVERIFY(!isPasswordHash(storedPassword(QStringLiteral("old"))));
    QVERIFY(signIn(QStringLiteral("old"), secret).accepted);
    QVERIFY(isPasswordHash(storedPassword(QStringLiteral("old"))));
    QVERIFY(signIn(QStringLiteral("old"), secret).accepted);
    for (const QString& file :
         {usersDatabasePath(), usersDatabasePath() + "-journal", usersDatabasePath() + "-wal"}) {
      QFile f(file);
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
      QCOMPARE(offered, QStringList({"Zed", "admin", "anna"}));
    }
    setUsersSupport(false);
    DialogUserLogin d;
    QCOMPARE(w<QLineEdit>(&d, "lineEditUsername")->completer()->model()->rowCount(), 1);
  }

  void unusableDatabaseGivesOneErrorAndADeadButton() {
    QFile::remove(usersDatabasePath());
    ScopedPrompts p;
    DialogUserLogin d;
    QCOMPARE(p.scripted.asked().size(), 1);
    QVERIFY(p.scripted.asked()[0].text.startsWith(
        QStringLiteral("ERROR: user database cannot be opened!!!")));
    w<QLineEdit>(&d, "lineEditUsername")->setText(QStringLiteral("admin"));
    w<QLineEdit>(&d, "lineEditPassword")->setText(QStringLiteral("admin-pass-1"));
    QTest::mouseClick(w<QPushButton>(&d, "pushButtonLogin"), Qt::LeftButton);
    QCOMPARE(p.scripted.asked().size(), 1);
    QVERIFY(d.result() != QDialog::Accepted);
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
    QCOMPARE(w<QLineEdit>(&d, "lineEditUsername")->nextInFocusChain(),
             w<QLineEdit>(&d, "lineEditPassword"));
    QCOMPARE(w<QLineEdit>(&d, "lineEditPassword")->nextInFocusChain(),
             w<QPushButton>(&d, "pushButtonLogin"));
    // A close ends the dialog without a sign-in and frees the connection.
    d.show();
    d.close();
    QVERIFY(d.result() != QDialog::Accepted);
    QVERIFY(!QSqlDatabase::contains(QStringLiteral("velotra_sign_in")));
  }
};

QTEST_MAIN(SignInTest)
#include "test_sign_in.moc"
