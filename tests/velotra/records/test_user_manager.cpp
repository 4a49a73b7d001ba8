// The users manager on a real users file, through its widgets and its
// context menu: accounts added, edited and deleted and read back on a
// second connection (and by sqlite3), the rights tree against the table
// of rights, and the administrator, blank fields, duplicate names, quotes
// in names and rights texts the program cannot read.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <set>

#include "DialogUserManager.h"
#include "LogBook.h"
#include "Prompts.h"
#include "UserRights.h"
#include "UsersDatabase.h"
#include "VelotraSettings.h"
#include "VelotraTestSupport.h"

namespace {

// Finds a child widget by object name and type. A wrong name or class ends the program, so the
// result is never null for the callers.
template <typename W>
W* w(QObject* d, const char* name) {
  auto* found = d->findChild<W*>(QLatin1String(name));
  if (!found) qFatal("no widget %s", name);
  return found;
}

// Rights texts written out by hand: position i holds bit 69 - i.
QString textWith(const std::set<int>& bits) {
  // Bits must lie between 0 and 69. For {2, 31} the characters at 67 and 38 become "1"; bit 0 is
  // the last character, and an empty set gives seventy zeros.
  QString t(70, QLatin1Char('0'));
  for (int b : bits) t[69 - b] = QLatin1Char('1');
  return t;
}
// Every code the tree shows, as the rights list names them.
const std::set<int> kTreeCodes{1,  2,  3,  4,  30, 31, 32, 34, 33, 5,  40, 41, 42, 43, 44, 45,
                               49, 50, 51, 52, 53, 46, 47, 48, 10, 11, 12, 15, 16, 17, 18, 20,
                               19, 21, 22, 23, 24, 65, 67, 60, 61, 62, 66, 68, 63, 64};
// Bits 69 down to 1 set and bit 0 clear. This includes bits that have no item in the tree, so it
// differs from textWith(kTreeCodes).
const QString kAdminRights = QString(69, QLatin1Char('1')) + QLatin1Char('0');

// Searches depth first, starting with the item itself, and returns null if the code is not in this
// subtree. Role 257 is Qt::UserRole + 1, where the tree keeps each item's code.
QTreeWidgetItem* findCode(QTreeWidgetItem* item, int code) {
  if (item->data(0, 257).toInt() == code) return item;
  for (int i = 0; i < item->childCount(); ++i)
    if (QTreeWidgetItem* found = findCode(item->child(i), code)) return found;
  return nullptr;
}
// Looks below the first top-level item only, which the tree uses as the root of all rights. An
// unknown code ends the program, so tests can use the item directly.
QTreeWidgetItem* right(QDialog* d, int code) {
  auto* tree = w<QTreeWidget>(d, "treeWidgetCredentials");
  QTreeWidgetItem* found = findCode(tree->topLevelItem(0), code);
  if (!found) qFatal("no right %d", code);
  return found;
}
// Appends a parent before its children, top to bottom, which is the order on screen. Tests that
// compare lists of item names depend on this order.
void allItems(QTreeWidgetItem* item, QList<QTreeWidgetItem*>* out) {
  *out << item;
  for (int i = 0; i < item->childCount(); ++i) allItems(item->child(i), out);
}

// Reads and writes on a connection of the test's own.
struct Table {
  Table() {
    // The connection has one fixed name, so two Tables must not live at the same time: adding the
    // name again would replace the first connection. Opening also creates the file if it is
    // absent, as SQLite does.
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test_table"));
    db.setDatabaseName(usersDatabasePath());
    if (!db.open()) qFatal("cannot open the users file");
  }
  ~Table() {
    db.close();
    // removeDatabase may run only when no handle or query uses the connection any more, so the
    // member is reset first. A QSqlQuery in a test has to be declared after its Table, so that it
    // is destroyed before it.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("test_table"));
  }
  // Returns the columns by name, or an empty map if the user does not exist. A value looked up in
  // the empty map reads as an empty string or 0, so a test can check for absence without a
  // separate call.
  QVariantMap row(const QString& user) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT * FROM TovrinUsers WHERE username = ?"));
    q.addBindValue(user);
    QVariantMap m;
    if (q.exec() && q.next())
      for (int i = 0; i < q.record().count(); ++i) m.insert(q.record().fieldName(i), q.value(i));
    return m;
  }
  // Sorted by the query, so the result can be compared with a fixed list whatever the order of
  // insertion.
  QStringList names() {
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT username FROM TovrinUsers ORDER BY username"));
    QStringList n;
    while (q.next()) n << q.value(0).toString();
    return n;
  }
  // Writes straight to the table, past the dialog's checks, so a test can create accounts with
  // passwords as short as "z". The password is hashed in the same way the program verifies it.
  void insert(const QString& user, const QString& password, const QString& first,
              const QString& family, const QString& credentials) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO TovrinUsers (username, password, name, familyname, institution, department, "
        "comments, credentials) VALUES (?, ?, ?, ?, 'Lab', 'Gamma', 'note', ?)"));
    // The order of the values must match the five placeholders; institution, department and
    // comments are literals in the statement and are not bound.
    for (const QString& v : {user, hashUserPassword(password), first, family, credentials})
      q.addBindValue(v);
    if (!q.exec()) qFatal("cannot insert %s", qPrintable(user));
  }
  QSqlDatabase db;
};

// The dialog as the main window opens it, with its questions scripted.
struct Manager {
  Manager() {
    // A dialog without its database would make every later step meaningless, so the program ends.
    // The test of an unusable file therefore builds its dialog directly.
    if (!d.openDatabase()) qFatal("the users manager did not open");
  }
  QListWidget* list() { return w<QListWidget>(&d, "listWidgetUsersList"); }
  QLineEdit* field(const char* name) { return w<QLineEdit>(&d, name); }
  // Entries read like " Ann Lee (alee)", so the user name in brackets at the end identifies the
  // account. Returns -1 when it is not listed, which tests also use to confirm a deletion.
  int row(const QString& user) {
    for (int i = 0; i < list()->count(); ++i)
      if (list()->item(i)->text().endsWith(QStringLiteral("(%1)").arg(user))) return i;
    return -1;
  }
  void choose(int r) { list()->setCurrentRow(r); }
  // Relies on "New user" being the last entry.
  void chooseNew() { choose(list()->count() - 1); }
  // Opens the context menu on the current entry; picks the entry named
  // pick when offered. Returns what the menu offered (empty: no menu).
  QStringList menu(const QString& pick = QString()) {
    QStringList offered;
    // The timer is set before the request, because an open menu runs its own event loop and blocks
    // this function. The timer fires inside that loop, where the menu can be read and closed.
    QTimer::singleShot(0, [&] {
      auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!m) return;
      QAction* chosen = nullptr;
      for (QAction* a : m->actions()) {
        offered << a->text();
        if (a->text() == pick) chosen = a;
      }
      // The menu is closed before the chosen action runs, so a question the action asks does not
      // open beneath an active popup.
      m->close();
      if (chosen) chosen->trigger();
    });
    // The point is in viewport coordinates, as customContextMenuRequested expects. An entry has to
    // be current already, so a test calls choose() first.
    const QRect cell = list()->visualItemRect(list()->currentItem());
    emit list()->customContextMenuRequested(cell.center());
    // If no menu opened, the timer has not fired yet. It has to run now, while the variables its
    // lambda refers to still exist; it finds no popup and the list stays empty.
    QCoreApplication::processEvents();
    return offered;
  }
  // Choosing an account only shows its data; the menu entry is what unlocks the fields.
  void edit(const QString& user) {
    choose(row(user));
    menu(QStringLiteral("Edit user"));
  }
  void fill(const QString& user, const QString& password, const QString& first,
            const QString& family) {
    // Types real key strokes, which are added to whatever a field already holds, so this is meant
    // for the empty fields of a new account.
    QTest::keyClicks(field("lineEditUsername"), user);
    QTest::keyClicks(field("lineEditPassword"), password);
    QTest::keyClicks(field("lineEditName"), first);
    QTest::keyClicks(field("lineEditFamilyname"), family);
  }
  void click(const char* button) { QTest::mouseClick(w<QToolButton>(&d, button), Qt::LeftButton); }
  // Gives the heading of each question asked so far, without its details. The record grows over
  // the test, so an empty list means that nothing has been asked since the start or since
  // clearAsked().
  QStringList firstLines() const {
    QStringList l;
    for (const auto& a : p.scripted.asked()) l << a.text.section(QLatin1Char('\n'), 0, 0);
    return l;
  }
  // Declared before the dialog, so the scripted prompts are installed before the dialog is built
  // and removed after it is destroyed.
  ScopedPrompts p;
  DialogUserManager d;
};

}  // namespace

class UserManagerTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  // Set anew by init() to the log book the session writes to, and read back by addEditDelete.
  QString book;

 private slots:
  void init() {
    // A fresh file for every test: checkUsersDatabase creates it with the administrator at id 1,
    // and the account alee is added. Tests that compare names start from exactly these two.
    QFile::remove(usersDatabasePath());
    QString error;
    QVERIFY2(checkUsersDatabase(&error), qPrintable(error));
    QVERIFY(setUserPassword(1, QStringLiteral("admin-pass-1"), &error));
    {
      // The block closes the test's connection before anything else opens the users file.
      Table t;
      t.insert(QStringLiteral("alee"), QStringLiteral("alee-pass"), QStringLiteral("Ann"),
               QStringLiteral("Lee"), textWith({2, 31}));
    }
    book = dir.filePath(QStringLiteral("users.glog"));
    // Without this the log book would still hold the entries of the test before.
    QFile::remove(book);
    VelotraSettings().setValue(QStringLiteral("default_data_dirs/LogBook"), book);
    VelotraSettings().setValue(QStringLiteral("preferences/program/usersSupport"), true);
    userSession().applyUsersSupport(true);
    // Signs in as the administrator created above, with the same id and name, so that the dialog
    // works with full rights.
    stUserData admin;
    admin.id = 1;
    admin.username = QStringLiteral("admin");
    admin.credentials = kAdminRights;
    userSession().signIn(admin);
  }
  void cleanup() {
    // Runs after a failed test too, so no signed-in user and no users support is carried over to
    // the next one.
    userSession().signOut();
    userSession().applyUsersSupport(false);
  }

  void form_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    // The text is compared only for group boxes, labels and tool buttons. For the other classes it
    // is left empty and not looked at.
    const char* const rows[][3] = {
        {"groupBoxUsersList", "QGroupBox", "Users list"},
        {"groupBoxUserData", "QGroupBox", "User data"},
        {"groupBoxCredentials", "QGroupBox", "Privileges"},
        {"listWidgetUsersList", "QListWidget", ""},
        {"treeWidgetCredentials", "QTreeWidget", ""},
        {"labelUsername", "QLabel", "Username:"},
        {"labelPassword", "QLabel", "Password:"},
        {"labelName", "QLabel", "First name:"},
        {"labelFamilyname", "QLabel", "Family name:"},
        {"labelInstitution", "QLabel", "Institution:"},
        {"labelDepartment", "QLabel", "Department:"},
        {"labelComments", "QLabel", "Comments:"},
        {"lineEditUsername", "QLineEdit", ""},
        {"lineEditPassword", "QLineEdit", ""},
        {"lineEditName", "QLineEdit", ""},
        {"lineEditFamilyname", "QLineEdit", ""},
        {"lineEditInstitution", "QLineEdit", ""},
        {"lineEditDepartment", "QLineEdit", ""},
        {"plainTextEditComments", "QPlainTextEdit", ""},
        {"toolButtonAdd", "QToolButton", "Add"},
        {"toolButtonUpdate", "QToolButton", "Update"},
        {"buttonBox", "QDialogButtonBox", ""},
    };
    // The object name serves as the name of the row, so a failure names the widget.
    for (const auto& r : rows) QTest::newRow(r[0]) << r[0] << r[1] << r[2];
  }
  void form() {
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    DialogUserManager d;
    // Searched as a plain QObject, so a widget of the wrong class is found and reported by the
    // class comparison and not as missing.
    QObject* o = d.findChild<QObject*>(name);
    QVERIFY(o);
    QCOMPARE(QString(o->metaObject()->className()), className);
    if (auto* g = qobject_cast<QGroupBox*>(o)) QCOMPARE(g->title(), text);
    if (auto* l = qobject_cast<QLabel*>(o)) QCOMPARE(l->text(), text);
    if (auto* b = qobject_cast<QToolButton*>(o)) QCOMPARE(b->text(), text);
  }

  void formSettings() {
    // The dialog is built without opening a database; what is checked here comes from the form
    // alone.
    ScopedPrompts p;
    DialogUserManager d;
    QCOMPARE(d.windowTitle(), QStringLiteral("Velotra users manager"));
    QCOMPARE(d.size(), QSize(682, 388));
    QVERIFY(!(d.windowFlags() & Qt::WindowContextHelpButtonHint));
    QCOMPARE(w<QLineEdit>(&d, "lineEditPassword")->echoMode(), QLineEdit::Password);
    auto* list = w<QListWidget>(&d, "listWidgetUsersList");
    QVERIFY(list->isSortingEnabled() && list->alternatingRowColors());
    auto* mandatory = w<QLabel>(&d, "labelMandatory");
    QVERIFY(!mandatory->isEnabled() && mandatory->font().italic());
    QVERIFY(mandatory->text().contains(QLatin1String("red")));
    auto* tree = w<QTreeWidget>(&d, "treeWidgetCredentials");
    QVERIFY(tree->isHeaderHidden());
    QCOMPARE(tree->headerItem()->text(0), QStringLiteral("1"));
    QVERIFY(!w<QGroupBox>(&d, "groupBoxUserData")->isEnabled());
    auto* box = w<QDialogButtonBox>(&d, "buttonBox");
    QCOMPARE(box->standardButtons(), QDialogButtonBox::Close);
    // The tab order of the form, followed from the list.
    d.show();
    const QStringList order{"listWidgetUsersList", "lineEditUsername",      "lineEditPassword",
                            "lineEditName",        "lineEditFamilyname",    "lineEditInstitution",
                            "lineEditDepartment",  "plainTextEditComments", "treeWidgetCredentials",
                            "toolButtonAdd",       "toolButtonUpdate"};
    // The focus chain is a ring, so the walk starts at the list and ends when it comes back.
    // Widgets outside the expected list are passed over, and each name is taken once, at its first
    // appearance.
    QStringList chain;
    QWidget* at = list;
    do {
      if (order.contains(at->objectName()) && !chain.contains(at->objectName()))
        chain << at->objectName();
      at = at->nextInFocusChain();
    } while (at != list);
    QCOMPARE(chain, order);
    QTest::mouseClick(box->button(QDialogButtonBox::Close), Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Rejected));
  }

  // Accounts first, by their texts, "New user" last, red and italic; the
  // tree shows every right of the rights table under its own name.
  void listAndTree() {
    Manager m;
    // Two accounts from init() and the entry for a new one.
    QCOMPARE(m.list()->count(), 3);
    QCOMPARE(m.list()->item(0)->text(), QStringLiteral(" Ann Lee (alee)"));
    QCOMPARE(m.list()->item(1)->text(), QStringLiteral(" Main Administrator (admin)"));
    QListWidgetItem* fresh = m.list()->item(2);
    QCOMPARE(fresh->text(), QStringLiteral("New user"));
    // The role holds an account's id; -1 marks the entry that has no account behind it.
    QCOMPARE(fresh->data(Qt::UserRole).toInt(), -1);
    QCOMPARE(fresh->foreground().color(), QColor(Qt::red));
    QVERIFY(fresh->font().italic());

    QList<QTreeWidgetItem*> items;
    allItems(w<QTreeWidget>(&m.d, "treeWidgetCredentials")->topLevelItem(0), &items);
    std::set<int> codes;
    for (QTreeWidgetItem* i : items) {
      const int code = i->data(0, 257).toInt();
      codes.insert(code);
      QCOMPARE(i->text(0), userActionNames().value(code));
      int depth = 0;
      for (QTreeWidgetItem* p = i->parent(); p; p = p->parent()) ++depth;
      // An item's type is its depth in the tree: 0 for the root, 1 for its children and so on.
      QCOMPARE(i->type(), depth);
      QCOMPARE(i->childCount() > 0, i->isExpanded());
    }
    // Size and set are both compared: the set alone would miss a code shown twice, and the size
    // alone a wrong code.
    QCOMPARE(items.size(), int(kTreeCodes.size()));
    QVERIFY(codes == kTreeCodes);
    QCOMPARE(right(&m.d, 22)->child(0)->data(0, 257).toInt(), 23);
    // MDA starts disabled because Activity is not checked, and without the tool tip that appears
    // once Activity is taken away.
    QVERIFY(!(right(&m.d, 24)->flags() & Qt::ItemIsEnabled));
    QVERIFY(right(&m.d, 24)->toolTip(0).isEmpty());
  }

  // Clicks on the tree, each from an empty tree, and the rights they grant.
  void treeClicks_data() {
    QTest::addColumn<QList<int>>("check");
    QTest::addColumn<QList<int>>("uncheck");
    QTest::addColumn<QList<int>>("granted");
    QTest::addColumn<bool>("mdaEnabled");
    // Checking a parent checks its children, so 22 brings 23 and 24. Taking 23 away again removes
    // 24, which depends on it, and then 22 as well, so nothing is left.
    QTest::newRow("Quantify") << QList<int>{22} << QList<int>{} << QList<int>{22, 23, 24} << true;
    QTest::newRow("Quantify, then Activity off")
        << QList<int>{22} << QList<int>{23} << QList<int>{} << false;
    QTest::newRow("Detector alone")
        << QList<int>{31} << QList<int>{} << QList<int>{30, 31} << false;
    // For some parents one child is enough: 47 grants 45, 61 grants 65 and 31 grants 30. The
    // levels above them are not granted.
    QTest::newRow("one HV item") << QList<int>{47} << QList<int>{} << QList<int>{45, 47} << false;
    QTest::newRow("one procedure item")
        << QList<int>{61} << QList<int>{} << QList<int>{61, 65} << false;
    // Code 10 is granted here because both of its children are checked; with 11 alone it is not,
    // as the row "leaves" of storedTexts shows.
    QTest::newRow("both calibrations")
        << QList<int>{11, 12} << QList<int>{} << QList<int>{10, 11, 12} << false;
    QList<int> fullAccess(kTreeCodes.begin(), kTreeCodes.end());
    // Checking 3 reaches everything except Preferences (2), and without it the root (1) is not
    // complete either.
    fullAccess.removeAll(1);
    fullAccess.removeAll(2);
    QTest::newRow("Full access without Preferences")
        << QList<int>{3} << QList<int>{} << fullAccess << true;
    QTest::newRow("Admin") << QList<int>{1} << QList<int>{}
                           << QList<int>(kTreeCodes.begin(), kTreeCodes.end()) << true;
  }
  void treeClicks() {
    QFETCH(QList<int>, check);
    QFETCH(QList<int>, uncheck);
    QFETCH(QList<int>, granted);
    QFETCH(bool, mdaEnabled);
    Manager m;
    m.chooseNew();
    // Each change sets off the tree's own updates before the next one is made, so the checks have
    // settled when the unchecking starts.
    for (int c : check) right(&m.d, c)->setCheckState(0, Qt::Checked);
    for (int c : uncheck) right(&m.d, c)->setCheckState(0, Qt::Unchecked);
    // The whole text is compared, so a right granted too many fails just like one that is missing.
    QCOMPARE(m.d.credentialsFromTree(), textWith(std::set<int>(granted.begin(), granted.end())));
    QTreeWidgetItem* mda = right(&m.d, 24);
    QCOMPARE(bool(mda->flags() & Qt::ItemIsEnabled), mdaEnabled);
    if (!uncheck.isEmpty()) {
      QCOMPARE(mda->toolTip(0), QStringLiteral("MDA needs activity calculation..."));
      QCOMPARE(right(&m.d, 22)->checkState(0), Qt::Unchecked);
    }
  }

  // Stored texts shown in the tree and read back from it. A text that is
  // not 70 characters of "0" and "1" grants nothing in the program, so the
  // tree shows nothing for it and says so.
  void storedTexts_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("readBack");
    QTest::addColumn<int>("shown");  // 1 every item checked, 0 none, -1 some
    QTest::addColumn<bool>("mdaEnabled");
    QTest::addColumn<bool>("noted");
    const QString none = textWith({});
    // The administrator's text has 69 bits set, but the tree has items only for kTreeCodes. Bits
    // without an item are dropped when the text is read back.
    QTest::newRow("administrator") << kAdminRights << textWith(kTreeCodes) << 1 << true << false;
    QTest::newRow("every bit") << QString(70, QLatin1Char('1')) << textWith(kTreeCodes) << 1 << true
                               << false;
    QTest::newRow("none") << none << none << 0 << false << false;
    // A parent's state follows from its children, so a stored 22 without 23 and 24 shows nothing
    // and reads back as nothing. Likewise 24 alone is dropped, because it needs 23.
    QTest::newRow("Quantify without its children") << textWith({22}) << none << 0 << false << false;
    QTest::newRow("MDA without Activity") << textWith({24}) << none << 0 << false << false;
    // 23 and 24 together give 22, while 31, 47 and 62 each bring their parents 30, 45 and 65. 11
    // stays alone, since 10 also needs 12.
    QTest::newRow("leaves") << textWith({2, 4, 11, 23, 24, 31, 47, 62})
                            << textWith({2, 4, 11, 22, 23, 24, 30, 31, 45, 47, 62, 65}) << -1
                            << true << false;
    QTest::newRow("short: 110") << "110" << none << 0 << false << true;
    // One character too many is refused as a whole; the text is not cut to 70.
    QTest::newRow("71 characters") << QString(71, QLatin1Char('1')) << none << 0 << false << true;
    QTest::newRow("not 0 or 1") << QString(69, QLatin1Char('1')) + "x" << none << 0 << false
                                << true;
    QTest::newRow("empty") << "" << none << 0 << false << true;
  }
  void storedTexts() {
    QFETCH(QString, stored);
    QFETCH(QString, readBack);
    QFETCH(int, shown);
    QFETCH(bool, mdaEnabled);
    QFETCH(bool, noted);
    {
      // The text is changed before the Manager opens its own connection, so the dialog reads the
      // new value. The query ends before the Table, as the closing of the connection needs.
      Table t;
      QSqlQuery q(t.db);
      q.prepare(QStringLiteral("UPDATE TovrinUsers SET credentials = ? WHERE username = 'alee'"));
      q.addBindValue(stored);
      QVERIFY(q.exec());
    }
    Manager m;
    m.choose(m.row(QStringLiteral("alee")));
    // The other data is shown whatever the rights text.
    QCOMPARE(m.field("lineEditFamilyname")->text(), QStringLiteral("Lee"));
    QCOMPARE(m.d.credentialsFromTree(), readBack);
    QList<QTreeWidgetItem*> items;
    allItems(w<QTreeWidget>(&m.d, "treeWidgetCredentials")->topLevelItem(0), &items);
    // With -1 the items are mixed and the text read back is the only check of their states.
    if (shown >= 0)
      for (QTreeWidgetItem* i : items)
        QCOMPARE(i->checkState(0), shown ? Qt::Checked : Qt::Unchecked);
    QCOMPARE(bool(right(&m.d, 24)->flags() & Qt::ItemIsEnabled), mdaEnabled);
    const QString title = w<QGroupBox>(&m.d, "groupBoxCredentials")->title();
    // The note is added to the title of the group box, so any title other than the plain one
    // counts as noted.
    QCOMPARE(title != QStringLiteral("Privileges"), noted);
    // Choosing another account takes the note away again.
    m.choose(m.row(QStringLiteral("admin")));
    QCOMPARE(w<QGroupBox>(&m.d, "groupBoxCredentials")->title(), QStringLiteral("Privileges"));
  }

  // A new account through the widgets, read back on another connection:
  // trimmed texts, a hash that verifies, the tree's rights; the log book
  // names the account and never the password.
  void addEditDelete() {
    const QString secret = QStringLiteral("Bob-Secret-0042");
    {
      Manager m;
      m.chooseNew();
      QVERIFY(w<QGroupBox>(&m.d, "groupBoxUserData")->isEnabled());
      QVERIFY(w<QToolButton>(&m.d, "toolButtonAdd")->isVisibleTo(&m.d));
      // The blanks around the texts are deliberate: the row read back must hold "bob", "Bob" and
      // "Ray", and the password must verify without its leading blank.
      m.fill(QStringLiteral(" bob "), QStringLiteral(" ") + secret, QStringLiteral("Bob "),
             QStringLiteral("  Ray"));
      QTest::keyClicks(m.field("lineEditInstitution"), QStringLiteral(" Lab "));
      QTest::keyClicks(w<QPlainTextEdit>(&m.d, "plainTextEditComments"), QStringLiteral(" hi  "));
      right(&m.d, 12)->setCheckState(0, Qt::Checked);
      right(&m.d, 23)->setCheckState(0, Qt::Checked);
      m.click("toolButtonAdd");
      QCOMPARE(m.firstLines(), QStringList());
      // After adding, the dialog goes back to an empty "New user" entry, ready for the next
      // account.
      QCOMPARE(m.list()->currentItem()->text(), QStringLiteral("New user"));
      QVERIFY(m.field("lineEditUsername")->text().isEmpty());
      QVERIFY(m.row(QStringLiteral("bob")) >= 0);
    }
    {
      Table t;
      // Read on a separate connection, so the values come from the file and not from what the
      // dialog still holds.
      const QVariantMap r = t.row(QStringLiteral("bob"));
      QCOMPARE(r.value("name").toString(), QStringLiteral("Bob"));
      QCOMPARE(r.value("familyname").toString(), QStringLiteral("Ray"));
      QCOMPARE(r.value("institution").toString(), QStringLiteral("Lab"));
      QCOMPARE(r.value("department").toString(), QString());
      QCOMPARE(r.value("comments").toString(), QStringLiteral("hi"));
      // Neither 10 nor 22 is stored, because only one child of each was checked.
      QCOMPARE(r.value("credentials").toString(), textWith({12, 23}));
      QVERIFY(isPasswordHash(r.value("password").toString()));
      QVERIFY(verifyUserPassword(r.value("password").toString(), secret));
    }
    // Signing in runs the program's own check on the stored account, not just the comparison of
    // the hash.
    QVERIFY(signInUser(nullptr, QStringLiteral("bob"), secret, nullptr, nullptr));

    // Edited: a password field left empty keeps the password; choosing the
    // account shows it with an empty password field and a black label.
    {
      Manager m;
      m.choose(m.row(QStringLiteral("bob")));
      QVERIFY(m.field("lineEditPassword")->text().isEmpty());
      QVERIFY(!w<QLabel>(&m.d, "labelPassword")->text().contains(QLatin1String("red")));
      // Choosing the account shows its data but leaves it locked until "Edit user" is picked.
      QVERIFY(!w<QGroupBox>(&m.d, "groupBoxUserData")->isEnabled());
      m.edit(QStringLiteral("bob"));
      QVERIFY(w<QGroupBox>(&m.d, "groupBoxUserData")->isEnabled());
      QVERIFY(w<QToolButton>(&m.d, "toolButtonUpdate")->isVisibleTo(&m.d));
      m.field("lineEditFamilyname")->setText(QStringLiteral("Roy"));
      right(&m.d, 12)->setCheckState(0, Qt::Unchecked);
      m.click("toolButtonUpdate");
      QCOMPARE(m.firstLines(), QStringList());
      QVERIFY(!w<QGroupBox>(&m.d, "groupBoxUserData")->isEnabled());
      // The list is updated with the new family name, and the edited account stays the current
      // entry.
      QCOMPARE(m.list()->currentItem()->text(), QStringLiteral(" Bob Roy (bob)"));
    }
    {
      Table t;
      QCOMPARE(t.row(QStringLiteral("bob")).value("familyname").toString(), QStringLiteral("Roy"));
      QCOMPARE(t.row(QStringLiteral("bob")).value("credentials").toString(), textWith({23}));
    }
    // The update above left the password field empty, so the old password must still sign in.
    QVERIFY(signInUser(nullptr, QStringLiteral("bob"), secret, nullptr, nullptr));
    // A new password replaces it.
    {
      Manager m;
      m.edit(QStringLiteral("bob"));
      QTest::keyClicks(m.field("lineEditPassword"), QStringLiteral("Another-Pass-7"));
      m.click("toolButtonUpdate");
    }
    {
      // The temporary Table lives until the end of this statement, so its connection is already
      // closed when the hash is checked.
      const QString hash = Table().row(QStringLiteral("bob")).value("password").toString();
      QVERIFY(!verifyUserPassword(hash, secret));
      QVERIFY(verifyUserPassword(hash, QStringLiteral("Another-Pass-7")));
    }
    // Deleted from the context menu, the entry now at its row is current.
    {
      Manager m;
      // The row is noted before the deletion, because afterwards the entry that moved up to it has
      // to be current.
      const int at = m.row(QStringLiteral("bob"));
      m.choose(at);
      QCOMPARE(m.menu(QStringLiteral("Delete user")),
               QStringList({"Edit user", "Delete user", "Delete all users"}));
      // Deleting a single account asks nothing, unlike "Delete all users".
      QCOMPARE(m.firstLines(), QStringList());
      QCOMPARE(m.row(QStringLiteral("bob")), -1);
      QCOMPARE(m.list()->currentRow(), at);
    }
    QCOMPARE(Table().names(), QStringList({"admin", "alee"}));

    QVector<LogBookEntry> entries;
    QVERIFY(readLogBook(book, &entries));
    QStringList comments;
    for (const LogBookEntry& e : entries)
      if (e.actionId == 1) comments << e.comments;
    // The comments are compared in the order written. An update says "new password" only if one
    // was typed, so the first update and the second differ.
    QCOMPARE(comments, QStringList({"User account \"bob\" added", "User account \"bob\" updated",
                                    "User account \"bob\" updated, new password",
                                    "User account \"bob\" deleted"}));
    QFile f(book);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    // Looks for parts of the two passwords, so a trimmed or shortened copy in the log book would
    // be found as well.
    QVERIFY(!all.contains("Secret") && !all.contains("Another-Pass"));
    QFile users(usersDatabasePath());
    QVERIFY(users.open(QIODevice::ReadOnly));
    // The raw bytes of the users file are searched, which also covers places that no query would
    // return.
    QVERIFY(!users.readAll().contains("Another-Pass"));
  }

  // Fields of blanks are empty: refused with the message, labels in red,
  // nothing stored.
  void blankFieldsAreRefused_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("label");
    QTest::newRow("user name") << "lineEditUsername"
                               << "labelUsername";
    QTest::newRow("password") << "lineEditPassword"
                              << "labelPassword";
    QTest::newRow("first name") << "lineEditName"
                                << "labelName";
    QTest::newRow("family name") << "lineEditFamilyname"
                                 << "labelFamilyname";
  }
  void blankFieldsAreRefused() {
    QFETCH(QString, field);
    QFETCH(QString, label);
    Manager m;
    m.chooseNew();
    QVERIFY(w<QLabel>(&m.d, "labelMandatory")->isVisibleTo(&m.d));
    // All four mandatory fields are filled first, so the note about them disappears and the
    // blanked field is the only reason left for a refusal.
    m.fill(QStringLiteral("carl"), QStringLiteral("carl-pass"), QStringLiteral("Carl"),
           QStringLiteral("Kay"));
    QVERIFY(!w<QLabel>(&m.d, "labelMandatory")->isVisibleTo(&m.d));
    auto* edit = m.field(qPrintable(field));
    // Clearing comes first, since key strokes are added to the text: "carl" followed by blanks
    // would still be a valid name.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("   "));
    QVERIFY(w<QLabel>(&m.d, qPrintable(label))->text().contains(QLatin1String("red")));
    QVERIFY(w<QLabel>(&m.d, "labelMandatory")->isVisibleTo(&m.d));
    m.click("toolButtonAdd");
    QCOMPARE(m.firstLines(), QStringList{"Some user data is missing..."});
    QCOMPARE(Table().names(), QStringList({"admin", "alee"}));
    // An existing account's password may be left empty, not made of blanks.
    m.p.scripted.clearAsked();
    m.edit(QStringLiteral("alee"));
    // Two blanks are refused, although an empty field would mean that the password stays. The old
    // password must still work afterwards.
    QTest::keyClicks(m.field("lineEditPassword"), QStringLiteral("  "));
    m.click("toolButtonUpdate");
    QCOMPARE(m.firstLines(), QStringList{"Some user data is missing..."});
    QVERIFY(
        signInUser(nullptr, QStringLiteral("alee"), QStringLiteral("alee-pass"), nullptr, nullptr));
  }

  // A taken user name: the database's refusal named plainly, the field
  // focused and selected, the typed data kept; for a new and an edited
  // account.
  void duplicateUserName() {
    Manager m;
    m.d.show();
    // Focus is checked further down, and focusWidget() gives a result only while the application
    // has an active window.
    QVERIFY(QTest::qWaitForWindowActive(&m.d));
    m.chooseNew();
    // The password is long enough for the length rule, so the taken name is the only thing that
    // can be refused.
    m.fill(QStringLiteral("alee"), QStringLiteral("x-pass-long"), QStringLiteral("Al"),
           QStringLiteral("Lee"));
    m.click("toolButtonAdd");
    QCOMPARE(m.p.scripted.asked().size(), 1);
    QCOMPARE(m.p.scripted.asked()[0].icon, QMessageBox::Critical);
    QCOMPARE(m.p.scripted.asked()[0].text,
             QStringLiteral("Error adding new user!!!\n\nUsername already exists, please try "
                            "another one."));
    QCOMPARE(QApplication::focusWidget(), m.field("lineEditUsername"));
    // With the whole name selected, the next key stroke replaces it.
    QCOMPARE(m.field("lineEditUsername")->selectedText(), QStringLiteral("alee"));
    QCOMPARE(m.field("lineEditName")->text(), QStringLiteral("Al"));
    QCOMPARE(Table().names(), QStringList({"admin", "alee"}));
  }
  void duplicateUserNameOnUpdate() {
    {
      Table t;
      // The one-letter password is accepted because the row is written directly; the later update
      // leaves the password field empty, so the length rule does not apply.
      t.insert(QStringLiteral("dora"), QStringLiteral("d"), QStringLiteral("Dora"),
               QStringLiteral("Dee"), textWith({}));
    }
    Manager m;
    m.d.show();
    QVERIFY(QTest::qWaitForWindowActive(&m.d));
    m.edit(QStringLiteral("dora"));
    // Only the user name is changed, to one already in use, so the refusal has to leave the whole
    // row of dora as it was.
    m.field("lineEditUsername")->setText(QStringLiteral("alee"));
    m.click("toolButtonUpdate");
    QCOMPARE(m.firstLines(), QStringList{"Error updating user!!!"});
    QVERIFY(m.p.scripted.asked()[0].text.endsWith(
        QStringLiteral("Username already exists, please try another one.")));
    QCOMPARE(m.field("lineEditUsername")->selectedText(), QStringLiteral("alee"));
    QCOMPARE(m.field("lineEditFamilyname")->text(), QStringLiteral("Dee"));
    QCOMPARE(Table().row(QStringLiteral("dora")).value("familyname").toString(),
             QStringLiteral("Dee"));
  }

  // One password rule for every account, new or edited, the administrator
  // or not: at least 8 characters, or what the machine-wide store sets; a
  // user's own store cannot lower it.
  void onePasswordRuleForEveryUser_data() {
    QTest::addColumn<QString>("machineRule");  // empty: unset
    QTest::addColumn<QString>("userRule");
    QTest::addColumn<QString>("account");  // empty: a new one
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("least");  // 0: accepted
    QTest::newRow("new, 7 characters") << "" << "" << "" << "seven77" << 8;
    QTest::newRow("new, 8 characters") << "" << "" << "" << "eight888" << 0;
    QTest::newRow("another user edited, 3") << "" << "" << "alee" << "abc" << 8;
    // Nine characters are typed but five remain after trimming, and the rule counts the trimmed
    // text.
    QTest::newRow("blanks do not count") << "" << "" << "alee" << "  seven  " << 8;
    QTest::newRow("the administrator, 7") << "" << "" << "admin" << "seven77" << 8;
    // "eleven-char" has 11 characters: enough for the built-in 8, but not for the machine's 12.
    // "twelve-chars" in the next row has exactly 12 and is accepted.
    QTest::newRow("machine rule 12, 11") << "12" << "" << "" << "eleven-char" << 12;
    QTest::newRow("machine rule 12, 12") << "12" << "" << "alee" << "twelve-chars" << 0;
    // Four characters would satisfy the user's own 3, so the refusal shows that this store is not
    // asked. A machine value that is no number falls back to 8.
    QTest::newRow("the user's own store says 3") << "" << "3" << "" << "abcd" << 8;
    QTest::newRow("a rule that is no number") << "many" << "" << "" << "seven77" << 8;
  }
  void onePasswordRuleForEveryUser() {
    QFETCH(QString, machineRule);
    QFETCH(QString, userRule);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(int, least);
    // The machine-wide store outlives a test row, so a rule set by the row before has to be
    // removed first.
    velotra_test::clearMachineSettings();
    if (!machineRule.isEmpty()) velotra_test::setMachineSetting(QLatin1String(minimumPasswordLengthKey), machineRule);
    if (!userRule.isEmpty()) VelotraSettings().setValue(QLatin1String(minimumPasswordLengthKey), userRule);
    Manager m;
    m.d.show();
    QVERIFY(QTest::qWaitForWindowActive(&m.d));
    if (account.isEmpty()) {
      m.chooseNew();
      m.fill(QStringLiteral("newbie"), password, QStringLiteral("New"), QStringLiteral("Bie"));
      m.click("toolButtonAdd");
    } else {
      m.edit(account);
      QTest::keyClicks(m.field("lineEditPassword"), password);
      m.click("toolButtonUpdate");
    }
    // Cleared before the comparisons, because a failing one leaves the function at once and would
    // keep the rule in place for later tests.
    velotra_test::clearMachineSettings();
    const QString user = account.isEmpty() ? QStringLiteral("newbie") : account;
    const QString stored = Table().row(user).value("password").toString();
    if (least > 0) {
      QCOMPARE(m.firstLines(), QStringList{QStringLiteral("A password needs at least %1 characters.").arg(least)});
      // A refused new account has no row, so the stored password reads as empty. An existing
      // account still has a hash, and it must not match the refused password.
      QVERIFY(account.isEmpty() ? stored.isEmpty() : !verifyUserPassword(stored, password.trimmed()));
    } else {
      QCOMPARE(m.firstLines(), QStringList());
      QVERIFY(verifyUserPassword(stored, password));
    }
  }

  // Names with quotes and SQL in them are stored as typed: values are
  // bound, never pasted into the statement.
  void namesWithQuotes() {
    // Holds both kinds of quote, a statement end and a comment mark, so pasted into an SQL text it
    // would break the statement.
    const QString name = QStringLiteral("o'neil\"; DROP TABLE TovrinUsers; --");
    {
      Manager m;
      m.chooseNew();
      m.fill(name, QStringLiteral("q-pass-long"), QStringLiteral("Liam 'Bill'"),
             QStringLiteral("O'Neil"));
      m.click("toolButtonAdd");
      QCOMPARE(m.firstLines(), QStringList());
      m.choose(m.row(name));
      QCOMPARE(m.field("lineEditName")->text(), QStringLiteral("Liam 'Bill'"));
      m.choose(m.row(name));
      // The deletion must also match the name exactly; it goes through the same list entry and
      // menu as any other account.
      QCOMPARE(m.menu(QStringLiteral("Delete user")).size(), 3);
      QCOMPARE(m.row(name), -1);
    }
    // The table still exists and holds its two accounts, so no part of the name was executed.
    QCOMPARE(Table().names(), QStringList({"admin", "alee"}));
  }

  // The built-in administrator is the account named "admin", also where
  // an older file gave id 1 to another account: it keeps its names and
  // every right but "Signed in", needs a long password, and is never
  // deleted; the account at id 1 is an account like any other.
  void administratorIsKnownByItsName() {
    QFile::remove(usersDatabasePath());
    {
      // Opening the Table creates a new, empty file, and the account inserted first gets id 1.
      Table t;
      QSqlQuery q(t.db);
      QVERIFY(q.exec(QStringLiteral(
          "CREATE TABLE TovrinUsers (id INTEGER UNIQUE PRIMARY KEY, username TEXT UNIQUE, "
          "password TEXT, name TEXT, familyname TEXT, institution TEXT, department TEXT, "
          "comments TEXT, credentials TEXT)")));
      t.insert(QStringLiteral("first"), QStringLiteral("first-pass"), QStringLiteral("Fay"),
               QStringLiteral("First"), textWith({}));
    }
    QString error;
    QVERIFY2(checkUsersDatabase(&error), qPrintable(error));
    QCOMPARE(Table().row(QStringLiteral("first")).value("id").toInt(), 1);
    // checkUsersDatabase finds no "admin" in the file and adds it, at the next free id. The
    // account at id 1 keeps its place.
    QCOMPARE(Table().row(QStringLiteral("admin")).value("id").toInt(), 2);
    {
      Table t;
      QSqlQuery q(t.db);
      // The administrator's rights are emptied so that the update below has something to restore;
      // a text that was right from the start would prove nothing.
      QVERIFY(q.exec(QStringLiteral("UPDATE TovrinUsers SET credentials = '' WHERE id = 2")));
    }

    Manager m;
    m.choose(m.row(QStringLiteral("admin")));
    // "Delete user" is not offered for the administrator, while "Delete all users" is, because
    // another account exists.
    QCOMPARE(m.menu(), QStringList({"Edit user", "Delete all users"}));
    m.edit(QStringLiteral("admin"));
    for (const char* locked : {"lineEditUsername", "lineEditName", "lineEditFamilyname"})
      QVERIFY2(!m.field(locked)->isEnabled(), locked);
    QVERIFY(!w<QGroupBox>(&m.d, "groupBoxCredentials")->isEnabled());
    QVERIFY(m.field("lineEditInstitution")->isEnabled());
    QTest::keyClicks(m.field("lineEditPassword"), QStringLiteral("short"));
    m.click("toolButtonUpdate");
    QCOMPARE(m.firstLines(), QStringList{"A password needs at least 8 characters."});
    // setText replaces the refused "short", where typing would have been added to it.
    m.field("lineEditPassword")->setText(QStringLiteral("long-enough-9"));
    m.field("lineEditInstitution")->setText(QStringLiteral("Main lab"));
    m.click("toolButtonUpdate");
    // Still the one refusal from before: the second update asked nothing and went through.
    QCOMPARE(m.firstLines().size(), 1);
    {
      Table t;
      const QVariantMap r = t.row(QStringLiteral("admin"));
      // The full rights are back although the tree was locked and the stored text was empty.
      QCOMPARE(r.value("credentials").toString(), kAdminRights);
      QCOMPARE(r.value("institution").toString(), QStringLiteral("Main lab"));
      QCOMPARE(r.value("name").toString(), QStringLiteral("Main"));
    }
    QVERIFY(signInUser(nullptr, QStringLiteral("admin"), QStringLiteral("long-enough-9"), nullptr,
                       nullptr));

    // id 1 is edited freely: its names and rights are its own.
    m.edit(QStringLiteral("first"));
    QVERIFY(m.field("lineEditUsername")->isEnabled());
    QVERIFY(w<QGroupBox>(&m.d, "groupBoxCredentials")->isEnabled());
    m.field("lineEditName")->setText(QStringLiteral("Faye"));
    right(&m.d, 31)->setCheckState(0, Qt::Checked);
    m.click("toolButtonUpdate");
    // Checking 31 brings 30 with it, and no administrator rights are added on account of the id.
    QCOMPARE(Table().row(QStringLiteral("first")).value("credentials").toString(),
             textWith({30, 31}));
    QCOMPARE(Table().row(QStringLiteral("first")).value("name").toString(), QStringLiteral("Faye"));
  }

  // "Delete all users" asks first, No by default, and keeps "admin", also
  // with the administrator's entry current; the administrator alone gets
  // no menu.
  void deleteAll() {
    {
      Table t;
      // A second ordinary account, so that "all users" covers more than one.
      t.insert(QStringLiteral("zed"), QStringLiteral("z"), QStringLiteral("Zed"),
               QStringLiteral("Zee"), textWith({}));
    }
    Manager m;
    m.choose(m.row(QStringLiteral("admin")));
    m.menu(QStringLiteral("Delete all users"));
    // No answer was scripted for this question, so the default button is taken, and the table must
    // be unchanged.
    QCOMPARE(m.p.scripted.asked().size(), 1);
    QCOMPARE(m.p.scripted.asked()[0].answer, QStringLiteral("No"));
    QCOMPARE(Table().names(), QStringList({"admin", "alee", "zed"}));
    // Queued before the menu is used again, since the question is answered while menu() is still
    // running.
    m.p.scripted.pushButton(QMessageBox::Yes);
    m.choose(m.row(QStringLiteral("admin")));
    m.menu(QStringLiteral("Delete all users"));
    QCOMPARE(Table().names(), QStringList{"admin"});
    // What remains is the administrator and the "New user" entry, so row 0 is the administrator.
    QCOMPARE(m.list()->count(), 2);
    m.choose(0);
    QCOMPARE(m.menu(), QStringList());
  }

  // An administrator who takes the Admin right from his own account loses
  // it; the built-in administrator keeps every right.
  void ownAdminRightDropped() {
    {
      Table t;
      t.insert(QStringLiteral("boss"), QStringLiteral("boss-pass"), QStringLiteral("Bo"),
               QStringLiteral("Ss"), textWith(kTreeCodes));
    }
    stUserData boss;
    // The id was assigned by the database, so it is read back and not assumed. The session needs
    // it to stand for the same account the dialog will edit.
    boss.id = Table().row(QStringLiteral("boss")).value("id").toInt();
    boss.username = QStringLiteral("boss");
    boss.credentials = textWith(kTreeCodes);
    // Replaces the administrator signed in by init(), so the account being edited is the signed-in
    // user's own.
    userSession().signIn(boss);
    Manager m;
    m.edit(QStringLiteral("boss"));
    right(&m.d, 2)->setCheckState(0, Qt::Unchecked);
    m.click("toolButtonUpdate");
    std::set<int> left = kTreeCodes;
    // Removing Preferences (2) also removes the root right (1), which requires everything below
    // it. All other rights stay.
    left.erase(1);
    left.erase(2);
    QCOMPARE(Table().row(QStringLiteral("boss")).value("credentials").toString(), textWith(left));
    QCOMPARE(Table().row(QStringLiteral("admin")).value("credentials").toString(), kAdminRights);
  }

  // The rights a user set come back as the same tree, from a text that
  // sqlite3 reads as 70 characters.
  void rightsStoredAsSeventyCharacters() {
    {
      Manager m;
      m.edit(QStringLiteral("alee"));
      // alee starts with 2 and 31. After these changes 2 is gone and 31 is still there, which
      // brings in 30; 64 brings in 65.
      for (int c : {16, 17, 41, 42, 64}) right(&m.d, c)->setCheckState(0, Qt::Checked);
      right(&m.d, 2)->setCheckState(0, Qt::Unchecked);
      m.click("toolButtonUpdate");
    }
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {usersDatabasePath(),
                  QStringLiteral("SELECT credentials FROM TovrinUsers WHERE username = 'alee'")});
    // This also returns false if the program could not be started, so a machine without sqlite3
    // skips the rest.
    if (!sqlite.waitForFinished(10000)) QSKIP("sqlite3 is not there");
    const QString stored = QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed();
    QCOMPARE(stored, textWith({16, 17, 30, 31, 41, 42, 64, 65}));
    Manager m;
    m.choose(m.row(QStringLiteral("alee")));
    QList<QTreeWidgetItem*> items;
    allItems(w<QTreeWidget>(&m.d, "treeWidgetCredentials")->topLevelItem(0), &items);
    QStringList checked;
    for (QTreeWidgetItem* i : items)
      if (i->checkState(0) == Qt::Checked) checked << i->text(0);
    // Eight bits are stored but six items are checked: 30 and 65 are granted because a child is,
    // and are themselves not fully checked. The order is that of the tree from top to bottom.
    QCOMPARE(checked, QStringList({"Detector", "Connect to device", "Acquire data", "Analysis",
                                   "Model settings", "Execute"}));
  }

  // Pictures under a real X display (scripts/screens runs this under Xvfb
  // at 1600x900) into $VELOTRA_SCREENS: an account being edited, and a new
  // one with its mandatory fields still empty.
  void pictures() {
    if (qEnvironmentVariableIsEmpty("VELOTRA_SCREENS") ||
        QGuiApplication::platformName() != QLatin1String("xcb"))
      QSKIP("set VELOTRA_SCREENS with an X display to save pictures (scripts/screens)");
    const QDir folder(qEnvironmentVariable("VELOTRA_SCREENS"));
    QVERIFY(QDir().mkpath(folder.absolutePath()));
    // Window 0 stands for the whole screen, so the picture shows the dialog where it was placed. A
    // picture that cannot be saved fails the check inside the lambda.
    auto shoot = [&](const QString& name) {
      QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
          folder.absoluteFilePath(name + ".png")));
    };
    {
      Table t;
      // The accented letters in the names show how the list draws text beyond plain ASCII.
      t.insert(QStringLiteral("zoe"), QStringLiteral("z"), QStringLiteral("Zoë"),
               QStringLiteral("Müller-Lüdenscheidt"), textWith({16, 17, 20, 21, 23, 24}));
    }
    Manager m;
    m.d.move(40, 30);
    m.d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m.d));
    m.edit(QStringLiteral("alee"));
    // Gives the window time to repaint after the change before the screen is taken.
    QTest::qWait(300);
    shoot(QStringLiteral("users_manager_edit"));
    m.chooseNew();
    QTest::keyClicks(m.field("lineEditUsername"), QStringLiteral("new.user"));
    m.d.resize(1000, 560);
    QTest::qWait(300);
    shoot(QStringLiteral("users_manager_new"));
  }

  void unusableDatabase() {
    // With the file gone, the dialog must refuse to open and must not carry on with a new, empty
    // database.
    QFile::remove(usersDatabasePath());
    ScopedPrompts p;
    DialogUserManager d;
    QVERIFY(!d.openDatabase());
    // One critical message is expected and no further question after it.
    QCOMPARE(p.scripted.asked().size(), 1);
    QCOMPARE(p.scripted.asked()[0].icon, QMessageBox::Critical);
    QVERIFY(p.scripted.asked()[0].text.startsWith(
        QStringLiteral("ERROR: user database cannot be opened!!!")));
  }
};

// The Q_OBJECT class is defined in this source file, so its moc code is included after it.
QTEST_MAIN(UserManagerTest)
#include "test_user_manager.moc"
