// Sessions with the main window: the manager's edits reach the store, the
// switched session's files open after Save, Cancel changes nothing, and a
// second start restores the last session when asked to.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "DialogSessionManager.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "support_process.h"

namespace {

// Finds a child widget by type and object name, at any depth. A missing one ends the whole program
// through qFatal, so callers use the result without a null check.
template <typename W>
W* w(QObject* d, const char* name) {
  auto* found = d->findChild<W*>(QLatin1String(name));
  if (!found) qFatal("no widget %s", name);
  return found;
}

// Names without folders of the files shown in the window's MDI area; subwindows holding another
// kind of widget are skipped. Sorting makes the result independent of the order of opening.
QStringList openFiles(MainWindow& mw) {
  QStringList files;
  for (QMdiSubWindow* s :
       qobject_cast<QMdiArea*>(mw.centralWidget())->subWindowList(QMdiArea::CreationOrder))
    if (auto* v = qobject_cast<TovrinSplitWidget*>(s->widget()))
      files << QFileInfo(v->getFileName()).fileName();
  files.sort();
  return files;
}

// Matches the text shown in the first column of the top-level rows, so a session renamed in the
// tree is found only under its new name from then on.
QTreeWidgetItem* row(QDialog* d, const QString& name) {
  QTreeWidget* t = w<QTreeWidget>(d, "treeWidgetSessions");
  for (int i = 0; i < t->topLevelItemCount(); ++i)
    if (t->topLevelItem(i)->text(0) == name) return t->topLevelItem(i);
  qFatal("no session %s", qPrintable(name));
}

// Objects given to deleteLater() are destroyed here first, because processEvents() does not
// deliver deferred deletions. Without it, closed windows could still be counted.
void settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Syncs first so that the file on disk is up to date. A file that can't be opened gives an empty
// array, which the caller must rule out before comparing.
QByteArray storeBytes() {
  VelotraSettings().sync();
  QFile f(QSettings(QStringLiteral("TOLMIRA"), QStringLiteral("Velotra")).fileName());
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// The settings store links the tests' steps: windows and the session dialog write to it, and the
// tests read it back. init() empties it before each test, while the temporary folder with the
// spectrum copies is shared.
class SessionsTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  // QFile::copy() does not overwrite, so an older copy of that name is removed first.
  QString copy(const QString& name) {
    const QString path = dir.filePath(name);
    QFile::remove(path);
    if (!QFile::copy(proc::demoSpectrum(), path)) qFatal("cannot copy the demo spectrum");
    return path;
  }

 private slots:
  void init() {
    VelotraSettings s;
    for (const QString& k : s.allKeys()) s.remove(k);
    userSession().applyUsersSupport(false);
    // Must follow the clearing loop, which would otherwise remove this key again.
    s.setValue(QStringLiteral("default_saving_dirs/root"), dir.path());
  }

  void switchAfterSaveAndRestoreAtTheNextStart() {
    ScopedPrompts p;
    {
      // The block destroys this window before the second one is built, so whatever the second
      // restores has come from the store.
      MainWindow mw(false);
      mw.show();
      QCOMPARE(mw.openFile(copy(QStringLiteral("b.spe"))), 0);
      mw.saveSession(QStringLiteral("second"));
      mw.currentView()->setDocSaved(true);
      mw.findChild<QAction*>(QStringLiteral("closeAllWindowsAct"))->trigger();
      settle();
      QCOMPARE(mw.openFile(copy(QStringLiteral("a.spe"))), 0);
      mw.currentView()->setDocSaved(true);
      // The manager sees the window's session saved; the user renames the
      // other one, switches to it and asks for it at the next start.
      p.scripted.pushDialog(QDialog::Accepted, [](QDialog* d) {
        row(d, QStringLiteral("second"))->setText(0, QStringLiteral("work"));
        // Leaves "work" as the only selected row, so that the switch button has one clear target.
        w<QTreeWidget>(d, "treeWidgetSessions")->clearSelection();
        row(d, QStringLiteral("work"))->setSelected(true);
        QTest::mouseClick(w<QPushButton>(d, "pushButtonSwitch"), Qt::LeftButton);
        w<QCheckBox>(d, "checkBoxRestorLastSessionOnStartUp")->setChecked(true);
        QTest::mouseClick(w<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Save),
                          Qt::LeftButton);
      });
      // The scripted answer is queued before this call, since the dialog opens and is answered
      // while the action runs.
      mw.findChild<QAction*>(QStringLiteral("sessionAct"))->trigger();
      settle();
      QCOMPARE(openFiles(mw), QStringList{"b.spe"});
      VelotraSettings s;
      s.beginGroup(QStringLiteral("spectra/sessions"));
      QCOMPARE(s.value(QStringLiteral("currentSession")).toString(), QStringLiteral("work"));
      QStringList names = s.value(QStringLiteral("names")).toStringList();
      names.sort();
      QCOMPARE(names, QStringList({DialogSessionManager::defaultSessionName(), "work"}));
      // Each of these maps is keyed by session name, so a rename has to move the entry in all
      // three and leave none under the old name.
      for (const char* map : {"fileNames", "geometry", "state"}) {
        const QVariantMap m = s.value(QLatin1String(map)).toMap();
        QVERIFY2(m.contains(QStringLiteral("work")) && !m.contains(QStringLiteral("second")), map);
      }
      // The store keeps the full path, while openFiles() compares bare file names.
      QVERIFY(s.value(QStringLiteral("fileNames"))
                  .toMap()
                  .value("work")
                  .toStringList()
                  .contains(dir.filePath("b.spe")));
      mw.currentView()->setDocSaved(true);
      mw.close();
      settle();
    }
    MainWindow again(false);
    again.show();
    settle();
    QCOMPARE(openFiles(again), QStringList{"b.spe"});
    again.currentView()->setDocSaved(true);
  }

  void cancelChangesNoByte() {
    ScopedPrompts p;
    MainWindow mw(false);
    QCOMPARE(mw.openFile(copy(QStringLiteral("c.spe"))), 0);
    mw.currentView()->setDocSaved(true);
    mw.saveSession(QStringLiteral("kept"));
    QByteArray before, after;
    p.scripted.pushDialog(QDialog::Rejected, [&](QDialog* d) {
      // Taken with the dialog already open, so anything stored while opening it does not count as
      // a change made by the edits.
      before = storeBytes();
      row(d, QStringLiteral("kept"))->setText(0, QStringLiteral("gone"));
      QTest::mouseClick(w<QPushButton>(d, "pushButtonNew"), Qt::LeftButton);
      QTest::mouseClick(w<QDialogButtonBox>(d, "buttonBox")->button(QDialogButtonBox::Cancel),
                        Qt::LeftButton);
      after = storeBytes();
    });
    mw.findChild<QAction*>(QStringLiteral("sessionAct"))->trigger();
    // Two failed reads would both be empty and compare as equal, so the first must hold something.
    QVERIFY(!before.isEmpty());
    QCOMPARE(after, before);
    // Read once more after the action has returned, to catch a write made after the dialog closed.
    QCOMPARE(storeBytes(), before);
    QCOMPARE(openFiles(mw), QStringList{"c.spe"});
  }
};

QTEST_MAIN(SessionsTest)
#include "test_sessions.moc"
