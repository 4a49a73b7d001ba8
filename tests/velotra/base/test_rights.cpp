// Rights from credentials texts, the signed-in session, the check at the
// entry of a command (which leaves a trace of every refusal), and users
// support as the stores give it and the administrator alone changes it.
#include <QtTest>

#include "LogBook.h"
#include "Prompts.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "VelotraTestSupport.h"

namespace {

stUserData userWith(int id, const QString& name, const QString& credentials) {
  stUserData u;
  u.id = id;
  u.username = name;
  u.credentials = credentials;
  return u;
}

QString bits(std::initializer_list<int> set) {
  QString t(70, QLatin1Char('0'));
  for (int b : set) t[69 - b] = QLatin1Char('1');
  return t;
}

QString logBook() { return velotra_test::privateHome() + QStringLiteral("/rights.glog"); }

QVector<LogBookEntry> entries() {
  QVector<LogBookEntry> all;
  readLogBook(logBook(), &all);
  return all;
}

}  // namespace

class RightsTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    userSession().applyUsersSupport(false);
    velotra_test::clearMachineSettings();
    QFile::remove(logBook());
    VelotraSettings().setValue(QStringLiteral("default_data_dirs/LogBook"), logBook());
    VelotraSettings().remove(QStringLiteral("preferences/program/usersSupport"));
  }

  void credentials_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("rights");
    QList<int> all;
    for (int b = 1; b < 70; ++b) all << b;
    QTest::newRow("administrator") << QString(69, QLatin1Char('1')) + "0" << all;
    QTest::newRow("first character is bit 69") << "1" + QString(69, QLatin1Char('0')) << QList<int>{69};
    QTest::newRow("last character is bit 0") << QString(69, QLatin1Char('0')) + "1" << QList<int>{0};
    QTest::newRow("two characters grant nothing") << "10" << QList<int>{};
    QTest::newRow("three characters grant nothing") << "101" << QList<int>{};
    QTest::newRow("empty") << "" << QList<int>{};
    QTest::newRow("71 characters") << "1" + QString(70, QLatin1Char('1')) << QList<int>{};
    QTest::newRow("a blank inside") << QString(69, QLatin1Char('1')) + " " << QList<int>{};
  }
  void credentials() {
    QFETCH(QString, text);
    QFETCH(QList<int>, rights);
    const UserRights r = UserRights::fromCredentials(text);
    QCOMPARE(r.codes(), rights);
    if (!rights.isEmpty()) QCOMPARE(r.toCredentials(), text);
  }

  void words() {
    // The window's starting rights as its three words: every bit but 0.
    const UserRights all = UserRights::allButSignedIn();
    QCOMPARE(all.word(0), 0xFFFFFFFEu);
    QCOMPARE(all.word(1), 0xFFFFFFFFu);
    QCOMPARE(all.word(2), 0x3Fu);
    const UserRights some = UserRights::fromCredentials(bits({0, 31, 32, 69}));
    QCOMPARE(some.word(0), 0x80000001u);
    QCOMPARE(some.word(1), 0x1u);
    QCOMPARE(some.word(2), 0x20u);
  }

  void session() {
    UserSession& s = userSession();
    QSignalSpy changed(&s, &UserSession::changed);
    // Users support off: nobody, every right but "Signed in".
    QCOMPARE(s.userId(), -1);
    QVERIFY(s.hasRight(UserAction::Admin) && !s.hasRight(UserAction::SignedIn));
    QCOMPARE(s.user().credentials, QString(69, QLatin1Char('1')) + "0");

    s.applyUsersSupport(true);
    QVERIFY(s.rights().none());

    // A two-character credentials text must not become "Admin".
    s.signIn(userWith(7, "anna", "10"));
    QCOMPARE(s.rights().codes(), QList<int>{0});
    QCOMPARE(s.user().credentials, QString(69, QLatin1Char('0')) + "1");
    QCOMPARE(s.user().username, QStringLiteral("anna"));

    s.signIn(userWith(8, "ben", bits({2, 16})));
    QCOMPARE(s.rights().codes(), QList<int>({0, 2, 16}));

    // Switching users support on keeps a signed-in user.
    s.applyUsersSupport(true);
    QCOMPARE(s.userId(), 8);
    QVERIFY(s.hasRight(UserAction::Analysis));

    s.signOut();
    QCOMPARE(s.userId(), -1);
    QVERIFY(s.user().username.isEmpty());
    QVERIFY(s.rights().none());
    QCOMPARE(s.user().credentials, QString(70, QLatin1Char('0')));
    QCOMPARE(changed.count(), 5);

    // Without users support a sign-out keeps every right but bit 0.
    s.applyUsersSupport(false);
    s.signOut();
    QVERIFY(s.hasRight(UserAction::Admin) && !s.hasRight(UserAction::SignedIn));
  }

  void checkAtCommandEntry() {
    ScopedPrompts p;
    userSession().applyUsersSupport(true);
    QVERIFY(!requireRight(UserAction::FullAnalysis, nullptr));
    QCOMPARE(p.scripted.asked().size(), 1);
    QCOMPARE(p.scripted.asked()[0].kind, QStringLiteral("message"));
    QVERIFY(p.scripted.asked()[0].text.contains("sign in"));
    QVERIFY(p.scripted.asked()[0].text.contains("\"Full analysis\""));

    userSession().signIn(userWith(3, "carl", bits({15, 61})));
    QVERIFY(requireRight(UserAction::FullAnalysis, nullptr));
    QCOMPARE(p.scripted.asked().size(), 1);
    QVERIFY(!requireRight(UserAction::QaQcEdit, nullptr));
    // Names that stand twice are told apart by their parent.
    QVERIFY(p.scripted.asked()[1].text.contains("carl"));
    QVERIFY(p.scripted.asked()[1].text.contains("\"QA/QC Edit\""));
  }

  void refusalsAreLogged();
  void usersSupportFromTheStores_data();
  void usersSupportFromTheStores();
  void usersSupportChangesOnlyThroughTheAdministrator();

  void usersSupportSwitchNeedsAdmin() {
    ScopedPrompts p;
    UserSession& s = userSession();
    // With users support off everybody holds Admin and may switch it on.
    QVERIFY(mayChangeUsersSupport());
    s.applyUsersSupport(true);
    // A user with only the Preferences right must not switch it off.
    s.signIn(userWith(4, "dora", bits({2})));
    QVERIFY(!mayChangeUsersSupport());
    QVERIFY(!requireUsersSupportChange(nullptr));
    QCOMPARE(p.scripted.asked().size(), 1);
    s.signIn(userWith(1, "admin", QString(69, QLatin1Char('1')) + "0"));
    QVERIFY(requireUsersSupportChange(nullptr));
    QCOMPARE(p.scripted.asked().size(), 1);
  }
};

// A refused right leaves its trace in the log book whether it is told in a
// box (a command) or only handed back (a step of a run).
void RightsTest::refusalsAreLogged() {
  ScopedPrompts p;
  userSession().applyUsersSupport(true);
  userSession().signIn(userWith(7, "ina", bits({16})));
  QString why;
  QVERIFY(!requireRight(UserAction::Reports, nullptr, RightRefusal::Quiet, &why));
  QVERIFY(p.scripted.asked().isEmpty());
  QVERIFY(why.contains("ina") && why.contains("\"Reports\""));
  QVERIFY(!requireRight(UserAction::SaveFiles, nullptr));
  QCOMPARE(p.scripted.asked().size(), 1);
  QVERIFY(requireRight(UserAction::Analysis, nullptr, RightRefusal::Quiet));
  const QVector<LogBookEntry> all = entries();
  QCOMPARE(all.size(), 2);
  QCOMPARE(all[0].actionId, 21);
  QCOMPARE(all[1].actionId, 4);
  for (const LogBookEntry& e : all) {
    QCOMPARE(e.userName, QStringLiteral("ina"));
    QVERIFY(e.comments.startsWith("Refused:"));
  }
}

// Where the machine-wide store switches users support on, the user's own
// store cannot switch it off.
void RightsTest::usersSupportFromTheStores_data() {
  QTest::addColumn<QString>("machine");  // empty: not set
  QTest::addColumn<QString>("user");
  QTest::addColumn<bool>("on");
  QTest::newRow("neither") << ""
                           << "" << false;
  QTest::newRow("user on") << ""
                           << "true" << true;
  QTest::newRow("user off") << ""
                            << "false" << false;
  QTest::newRow("machine on, user off") << "true"
                                        << "false" << true;
  QTest::newRow("machine on, user says nothing") << "true"
                                                 << "" << true;
  QTest::newRow("machine on in other spelling") << "TRUE"
                                                << "false" << true;
  QTest::newRow("machine off, user on") << "false"
                                        << "true" << true;
}

void RightsTest::usersSupportFromTheStores() {
  QFETCH(QString, machine);
  QFETCH(QString, user);
  QFETCH(bool, on);
  if (!machine.isEmpty())
    velotra_test::setMachineSetting("Preferences/Program/UsersSupport", machine);
  if (!user.isEmpty()) VelotraSettings().setValue("preferences/program/usersSupport", user);
  QCOMPARE(usersSupportSetting(), on);
}

// Switching users support while the program runs takes the administrator
// right and is logged; the machine-wide "on" holds.
void RightsTest::usersSupportChangesOnlyThroughTheAdministrator() {
  ScopedPrompts p;
  UserSession& s = userSession();
  s.applyUsersSupport(true);
  s.signIn(userWith(4, "dora", bits({2, 4, 15, 16})));
  QVERIFY(!changeUsersSupport(false, nullptr));
  QVERIFY(s.usersSupport() && !s.hasRight(UserAction::Admin));
  QVERIFY(!VelotraSettings().contains("preferences/program/usersSupport"));

  s.signIn(userWith(1, "admin", QString(69, QLatin1Char('1')) + "0"));
  // Held on by the machine-wide store, the log book is the one that store
  // names: the same file here.
  velotra_test::setMachineSetting("preferences/program/usersSupport", "true");
  velotra_test::setMachineSetting("default_data_dirs/LogBook", logBook());
  QVERIFY(!changeUsersSupport(false, nullptr));
  QVERIFY(s.usersSupport());
  velotra_test::clearMachineSettings();
  QVERIFY(changeUsersSupport(false, nullptr));
  QVERIFY(!s.usersSupport());
  QCOMPARE(VelotraSettings().value("preferences/program/usersSupport").toBool(), false);
  QVERIFY(s.hasRight(UserAction::Admin) && !s.hasRight(UserAction::SignedIn));

  const QVector<LogBookEntry> all = entries();
  QCOMPARE(all.size(), 3);
  QCOMPARE(all[0].userName, QStringLiteral("dora"));
  QVERIFY(all[0].comments.startsWith("Refused:"));
  QCOMPARE(all[1].userName, QStringLiteral("admin"));
  QVERIFY(all[1].comments.startsWith("Refused:"));
  QCOMPARE(all[2].comments, QStringLiteral("Users support switched off"));
  QCOMPARE(all[2].userName, QStringLiteral("admin"));
  QCOMPARE(p.scripted.asked().size(), 2);
}

QTEST_GUILESS_MAIN(RightsTest)
#include "test_rights.moc"
