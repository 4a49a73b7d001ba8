// The session manager on a stored set of sessions: what Save writes after
// each kind of edit, the names it refuses, and Cancel writing nothing.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include "DialogSessionManager.h"
#include "Prompts.h"
#include "VelotraSettings.h"

namespace {

// Searches all levels below d. An unknown name ends the run with that name in the output, instead
// of a crash on a null pointer at the place of use.
template <typename W>
W* w(QObject* d, const char* name) {
  auto* found = d->findChild<W*>(QLatin1String(name));
  if (!found) qFatal("no widget %s", name);
  return found;
}

// Sessions a (current), b and c, each with its files, geometry and state.
void storeSessions() {
  VelotraSettings s;
  s.beginGroup(QStringLiteral("spectra/sessions"));
  s.setValue(QStringLiteral("names"), QStringList{"a", "b", "c"});
  // A QVariantMap sorts by its keys, so only the names list holds the order of the sessions. Each
  // value contains the name of its session, such as geometry-b, which makes a value that lands
  // under another session visible in stored().
  QVariantMap files, geometry, state;
  for (const QString& n : QStringList{"a", "b", "c"}) {
    files.insert(n, QStringList{"/data/" + n + "1.gxml", "/data/" + n + "2.gxml"});
    geometry.insert(n, QByteArray("geometry-" + n.toLatin1()));
    state.insert(n, QByteArray("state-" + n.toLatin1()));
  }
  s.setValue(QStringLiteral("fileNames"), files);
  s.setValue(QStringLiteral("geometry"), geometry);
  s.setValue(QStringLiteral("state"), state);
  s.setValue(QStringLiteral("currentSession"), QStringLiteral("a"));
  s.endGroup();
}

// The stored sessions in one line: name[files|geometry|state] per session, then the current one.
QString stored() {
  // Session a as stored by storeSessions() reads
  // a[/data/a1.gxml,/data/a2.gxml|geometry-a|state-a]. A session without values reads name[||].
  VelotraSettings s;
  s.beginGroup(QStringLiteral("spectra/sessions"));
  const QVariantMap files = s.value(QStringLiteral("fileNames")).toMap();
  const QVariantMap geometry = s.value(QStringLiteral("geometry")).toMap();
  const QVariantMap state = s.value(QStringLiteral("state")).toMap();
  QStringList out;
  for (const QString& n : s.value(QStringLiteral("names")).toStringList())
    out << QStringLiteral("%1[%2|%3|%4]")
               .arg(n, files.value(n).toStringList().join(','),
                    QString::fromLatin1(geometry.value(n).toByteArray()),
                    QString::fromLatin1(state.value(n).toByteArray()));
  // Keys that a map still holds for a name no longer in the list are added as stale:name, once
  // even if several maps have them. A rename or delete that leaves old values behind therefore
  // fails the comparison.
  QStringList keys = files.keys() + geometry.keys() + state.keys();
  keys.removeDuplicates();
  for (const QString& k : keys)
    if (!s.value(QStringLiteral("names")).toStringList().contains(k)) out << "stale:" + k;
  return out.join(' ') + " current=" + s.value(QStringLiteral("currentSession")).toString();
}

// Looks at the top level only, since the children of a session are its files. qFatal does not
// return, so no value is needed after the loop.
QTreeWidgetItem* row(DialogSessionManager& d, const QString& name) {
  QTreeWidget* t = w<QTreeWidget>(&d, "treeWidgetSessions");
  for (int i = 0; i < t->topLevelItemCount(); ++i)
    if (t->topLevelItem(i)->text(0) == name) return t->topLevelItem(i);
  qFatal("no session %s", qPrintable(name));
}

// The old selection is cleared first, so that the buttons act on exactly one session.
void select(DialogSessionManager& d, const QString& name) {
  QTreeWidget* t = w<QTreeWidget>(&d, "treeWidgetSessions");
  t->clearSelection();
  row(d, name)->setSelected(true);
}

// Sends real mouse events, which a disabled button ignores; the row that tries to delete the first
// session relies on that.
void click(DialogSessionManager& d, const char* button) {
  QTest::mouseClick(w<QPushButton>(&d, button), Qt::LeftButton);
}

void save(DialogSessionManager& d) {
  QTest::mouseClick(w<QDialogButtonBox>(&d, "buttonBox")->button(QDialogButtonBox::Save),
                    Qt::LeftButton);
}

}  // namespace

// Each test starts from the stored sessions a, b and c. The dialog takes them from the settings
// when it is built, is edited through its widgets, and what Save or Cancel left is read back from
// the settings, not from the dialog.
class SessionManagerTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs before each test function and each data row. Removing the keys first also drops those
  // storeSessions() does not write, such as restoreLastSession.
  void init() {
    VelotraSettings s;
    for (const QString& k : s.allKeys()) s.remove(k);
    storeSessions();
  }

  void editsAsStored_data() {
    // An edit is a list of steps separated by semicolons, each a verb and, except for new, a
    // session name: "switch b;delete b" makes b current and then deletes it.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("expected");
    // name is the session the values come from, as the name they are stored under: full("b", "B")
    // gives B[/data/b1.gxml,/data/b2.gxml|geometry-b|state-b].
    const auto full = [](const QString& name, const QString& as) {
      const QString files = "/data/" + name + "1.gxml,/data/" + name + "2.gxml";
      return QStringLiteral("%1[%2|geometry-%3|state-%3]").arg(as, files, name);
    };
    QTest::newRow("nothing") << ""
                             << full("a", "a") + " " + full("b", "b") + " " + full("c", "c") +
                                    " current=a";
    QTest::newRow("rename carries files, geometry and state")
        << "rename b B"
        << full("a", "a") + " " + full("b", "B") + " " + full("c", "c") + " current=a";
    // The clone goes to the end of the list with copies of the files, geometry and state of a.
    QTest::newRow("clone is not current")
        << "clone a"
        << full("a", "a") + " " + full("b", "b") + " " + full("c", "c") + " " +
               full("a", "a (clone)") + " current=a";
    QTest::newRow("switch") << "switch c"
                            << full("a", "a") + " " + full("b", "b") + " " + full("c", "c") +
                                   " current=c";
    // No stale:b is expected either, so the values of b must leave the three maps along with its
    // name.
    QTest::newRow("delete the current: the first takes the mark")
        << "switch b;delete b" << full("a", "a") + " " + full("c", "c") + " current=a";
    // Delete is disabled while the first session is selected, so the click does nothing and Save
    // writes the sessions as they were.
    QTest::newRow("the first row stays")
        << "delete a"
        << full("a", "a") + " " + full("b", "b") + " " + full("c", "c") + " current=a";
    QTest::newRow("new session") << "new"
                                 << full("a", "a") + " " + full("b", "b") + " " + full("c", "c") +
                                        " New session[||] current=a";
  }
  void editsAsStored() {
    QFETCH(QString, edit);
    QFETCH(QString, expected);
    DialogSessionManager d;
    // SkipEmptyParts turns the empty edit into no steps at all, which leaves a plain Save.
    for (const QString& step : edit.split(';', Qt::SkipEmptyParts)) {
      const QStringList words = step.split(' ');
      // The new text is set on the item itself, where an edit in the tree would end up; no
      // selection is needed for it.
      if (words[0] == "rename") row(d, words[1])->setText(0, words[2]);
      if (words[0] == "new") click(d, "pushButtonNew");
      // Comes before the clicks below, which act on the selected session. The size check keeps
      // new, a single word, from reading words[1].
      if (words.size() > 1 && words[0] != "rename") select(d, words[1]);
      if (words[0] == "clone") click(d, "pushButtonClone");
      if (words[0] == "switch") click(d, "pushButtonSwitch");
      if (words[0] == "delete") click(d, "pushButtonDelete");
    }
    save(d);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(stored(), expected);
  }

  void emptyAndRepeatedNamesAreRefused_data() {
    QTest::addColumn<QString>("name");
    // Two blanks: a name of nothing but blanks counts as empty.
    QTest::newRow("empty") << "  ";
    QTest::newRow("repeated") << "a";
  }
  void emptyAndRepeatedNamesAreRefused() {
    QFETCH(QString, name);
    const QString before = stored();
    ScopedPrompts p;
    DialogSessionManager d;
    // Shown, because a refused Save is recognised further down by the dialog still being visible.
    d.show();
    // The item is kept, as row() could not find it by the name c once it is renamed.
    QTreeWidgetItem* c = row(d, "c");
    c->setText(0, name);
    save(d);
    QVERIFY(d.isVisible());
    // One message for the refusal, and nothing written.
    QCOMPARE(p.scripted.asked().size(), 1);
    QCOMPARE(stored(), before);
    // The refusal is not final: the same dialog saves once the name is usable, and the files of c
    // follow to c2.
    c->setText(0, "c2");
    save(d);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(stored().contains("c2[/data/c1.gxml"));
  }

  // A nameless session first in the list (as older silent runs stored
  // one): it cannot be saved, so it can be deleted, and the rest is saved.
  void aNamelessFirstSessionCanBeDeleted() {
    // Only the list of names is replaced, so the nameless session has no files, geometry or state.
    VelotraSettings().setValue(QStringLiteral("spectra/sessions/names"),
                               QStringList{"", "a", "b", "c"});
    ScopedPrompts p;
    DialogSessionManager d;
    d.show();
    QTreeWidget* tree = w<QTreeWidget>(&d, "treeWidgetSessions");
    QCOMPARE(tree->topLevelItemCount(), 4);
    tree->clearSelection();
    // Taken by position, because it stands first. A named session in that place could not be
    // deleted.
    tree->topLevelItem(0)->setSelected(true);
    QVERIFY(w<QPushButton>(&d, "pushButtonDelete")->isEnabled());
    click(d, "pushButtonDelete");
    QCOMPARE(tree->topLevelItemCount(), 3);
    save(d);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    // Neither the delete nor the save may have asked or reported anything.
    QVERIFY(p.scripted.asked().isEmpty());
    QVERIFY(stored().startsWith("a[/data/a1.gxml"));
  }

  void cancelWritesNothing() {
    // Stored as false so that ticking the box below is a real change, which a wrongly written file
    // would show.
    VelotraSettings().setValue(QStringLiteral("spectra/sessions/restoreLastSession"), false);
    // QSettings may hold changes in memory for a while; the comparison is of the bytes on disk, so
    // they have to be there first.
    VelotraSettings().sync();
    QFile f(QSettings(QStringLiteral("TOLMIRA"), QStringLiteral("Velotra")).fileName());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    // Makes sure this is the file the sessions are kept in; the comparison at the end would pass
    // on any file the dialog does not touch.
    QVERIFY(before.contains("geometry-b"));
    f.close();
    DialogSessionManager d;
    d.show();
    // Three changes of different kinds are pending at the Cancel: a rename, a delete and the check
    // box.
    row(d, "b")->setText(0, "x");
    select(d, "c");
    click(d, "pushButtonDelete");
    w<QCheckBox>(&d, "checkBoxRestorLastSessionOnStartUp")->setChecked(true);
    QTest::mouseClick(w<QDialogButtonBox>(&d, "buttonBox")->button(QDialogButtonBox::Cancel),
                      Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
  }

  void buttonsFollowTheSelection() {
    DialogSessionManager d;
    QCOMPARE(d.windowTitle(), QStringLiteral("Project manager"));
    QCOMPARE(w<QDialogButtonBox>(&d, "buttonBox")->standardButtons(),
             QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    QTreeWidget* tree = w<QTreeWidget>(&d, "treeWidgetSessions");
    QVERIFY(tree->isHeaderHidden());
    // On the font scale used here 75 is bold and 50 is normal: the current session is the bold
    // one.
    QCOMPARE(row(d, "a")->font(0).weight(), 75);
    QCOMPARE(row(d, "b")->font(0).weight(), 50);
    // A file is listed by its name alone, with the full path in the tool tip.
    QCOMPARE(row(d, "a")->child(0)->text(0), QStringLiteral("a1.gxml"));
    QCOMPARE(row(d, "a")->child(0)->toolTip(0), QStringLiteral("/data/a1.gxml"));
    select(d, "a");
    // The first session can be cloned but not deleted; any later one, such as b, can be deleted.
    QVERIFY(!w<QPushButton>(&d, "pushButtonDelete")->isEnabled());
    QVERIFY(w<QPushButton>(&d, "pushButtonClone")->isEnabled());
    select(d, "b");
    QVERIFY(w<QPushButton>(&d, "pushButtonDelete")->isEnabled());
    tree->clearSelection();
    QVERIFY(!w<QPushButton>(&d, "pushButtonSwitch")->isEnabled());
  }
};

QTEST_MAIN(SessionManagerTest)
#include "test_session_manager.moc"
