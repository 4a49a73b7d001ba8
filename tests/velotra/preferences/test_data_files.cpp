// The Data files page on real files and folders: the nuclear library moved
// aside under a stamped name, and the data files storage location moved
// with its files.
#include <QAction>
#include <QDialogButtonBox>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

#include "PreferenceDialog.h"
#include "Prompts.h"
#include "SavingFolders.h"
#include "VelotraSettings.h"
#include "VelotraTestSupport.h"
#include "support_preferences.h"

using namespace prefs_test;

namespace {
const QString kLibraryKey = "preferences/nuclearLibrary/nuclearLibraryFileLocation";
const QDateTime kStamp(QDate(2026, 1, 2), QTime(3, 4, 5));

QString freshFolder(const QString& name) {
  QDir dir(velotra_test::privateHome() + "/files/" + name);
  dir.removeRecursively();
  QDir().mkpath(dir.absolutePath());
  return dir.absolutePath();
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString savingKey(const QString& name) { return "default_saving_dirs/" + name; }
}  // namespace

class DataFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QCoreApplication::setOrganizationName("TOLMIRA");
    QCoreApplication::setApplicationName("Velotra");
  }
  void init() {
    clearSettings();
    velotra_test::clearMachineSettings();
    prompts = std::make_unique<ScopedPrompts>();
  }
  void cleanup() { prompts.reset(); }

  // Another file and OK: the old one is stamped beside itself, the new path
  // stored. Cancel renames nothing. One file named two ways is no change.
  void anotherLibraryFile() {
    const QString dir = freshFolder("library");
    const QString old = dir + "/nukeLib.xml", chosen = dir + "/other.xml";
    writeFile(old, "old");
    writeFile(chosen, "new");
    for (bool ok : {false, true}) {
      VelotraSettings().setValue(kLibraryKey, old);
      PreferenceDialog d(UserRights(), nullptr);
      d.setClock([] { return kStamp; });
      scripted().pushText(chosen);
      child<QLineEdit>(&d, "lineEditNukLibFile")->actions().value(0)->trigger();
      QCOMPARE(child<QLineEdit>(&d, "lineEditNukLibFile")->text(), chosen);
      press(&d, ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
      QCOMPARE(QFileInfo::exists(old), !ok);
      QCOMPARE(QFileInfo::exists(dir + "/nukeLib_20260102-030405.xml"), ok);
      QCOMPARE(VelotraSettings().value(kLibraryKey).toString(), ok ? chosen : old);
    }
    QCOMPARE(readFile(dir + "/nukeLib_20260102-030405.xml"), QByteArray("old"));

    // The stored file named through "." and the shown one directly.
    VelotraSettings().setValue(kLibraryKey, dir + "/./other.xml");
    PreferenceDialog d(UserRights(), nullptr);
    child<QLineEdit>(&d, "lineEditNukLibFile")->setText(chosen);
    press(&d, QDialogButtonBox::Ok);
    QVERIFY(QFileInfo::exists(chosen));
    QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 2);
  }

  // A stamp name already taken: a warning, and the library stays in use.
  void takenStampKeepsTheLibrary() {
    const QString dir = freshFolder("taken");
    const QString old = dir + "/nukeLib.xml", chosen = dir + "/other.xml";
    writeFile(old, "old");
    writeFile(chosen, "new");
    writeFile(dir + "/nukeLib_20260102-030405.xml", "earlier copy");
    VelotraSettings().setValue(kLibraryKey, old);
    PreferenceDialog d(UserRights(), nullptr);
    d.setClock([] { return kStamp; });
    child<QLineEdit>(&d, "lineEditNukLibFile")->setText(chosen);
    press(&d, QDialogButtonBox::Ok);
    QCOMPARE(readFile(old), QByteArray("old"));
    QCOMPARE(readFile(dir + "/nukeLib_20260102-030405.xml"), QByteArray("earlier copy"));
    QCOMPARE(VelotraSettings().value(kLibraryKey).toString(), old);
    bool warned = false;
    for (const auto& a : scripted().asked())
      warned |= a.icon == QMessageBox::Warning &&
                a.text.startsWith("The nuclear library file could not be changed");
    QVERIFY(warned);
  }

  // Restore, Yes, then Cancel: the library is renamed at once, whoever holds
  // it is told, and the application-data copy is named; No renames nothing.
  void restoreDefaultLibrary() {
    const QString dir = freshFolder("restore");
    const QString old = dir + "/nukeLib.xml";
    writeFile(old, "mine");
    VelotraSettings().setValue(kLibraryKey, old);
    const QString copy = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                             .absoluteFilePath("nukeLib.xml");
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
      PreferenceDialog d(UserRights(), nullptr);
      d.setClock([] { return kStamp; });
      QSignalSpy renamed(&d, &PreferenceDialog::nuclearLibraryRenamed);
      scripted().pushButton(answer);
      child<QToolButton>(&d, "toolButtonNukLibRestore")->click();
      const bool yes = answer == QMessageBox::Yes;
      QCOMPARE(QFileInfo::exists(old), !yes);
      QCOMPARE(renamed.count(), yes ? 1 : 0);
      QCOMPARE(child<QLineEdit>(&d, "lineEditNukLibFile")->text(), yes ? copy : old);
      if (yes) QCOMPARE(renamed.at(0).at(1).toString(), dir + "/nukeLib_20260102-030405.xml");
      press(&d, QDialogButtonBox::Cancel);
    }
    // The stored name is gone: the next start falls back to the copy.
    QVERIFY(!QFileInfo::exists(VelotraSettings().value(kLibraryKey).toString()));
  }

  // The change on real folders: thirteen sub-folders with files, a nested
  // folder and a hidden file; the copy keeps present files, never touches
  // the old ones, and says what stayed behind.
  void moveTheStorageLocation() {
    const QString oldRoot = freshFolder("old"), newRoot = freshFolder("new");
    QVERIFY(updateFileSavingDirs(oldRoot, true));
    for (const QString& kind : savingSubFolders())
      writeFile(oldRoot + "/" + kind + "/a_" + kind + ".txt", kind.toUtf8());
    writeFile(oldRoot + "/Spectra/nested/deep.txt", "deep");
    writeFile(oldRoot + "/Reports/.hidden", "hidden");
    writeFile(newRoot + "/Spectra/a_Spectra.txt", "already there");
    PreferenceDialog d(UserRights(), nullptr);
    scripted().pushText(newRoot);
    scripted().pushButton(QMessageBox::Yes);  // change
    scripted().pushButton(QMessageBox::Yes);  // copy
    child<QLineEdit>(&d, "lineEditDataFilesLocation")->actions().value(0)->trigger();
    QCOMPARE(child<QLineEdit>(&d, "lineEditDataFilesLocation")->text(), newRoot);
    VelotraSettings s;
    QCOMPARE(s.value("default_saving_dirs/root").toString(), newRoot);
    for (const QString& kind : savingSubFolders()) {
      QCOMPARE(s.value(savingKey(kind)).toString(), newRoot + "/" + kind);
      QCOMPARE(readFile(oldRoot + "/" + kind + "/a_" + kind + ".txt"), kind.toUtf8());
      QCOMPARE(readFile(newRoot + "/" + kind + "/a_" + kind + ".txt"),
               kind == "Spectra" ? QByteArray("already there") : kind.toUtf8());
    }
    QVERIFY(!QFileInfo::exists(newRoot + "/Spectra/nested") &&
            !QFileInfo::exists(newRoot + "/Reports/.hidden"));
    const QString summary = scripted().asked().last().text;
    QVERIFY2(summary.contains("Files copied: 12."), qPrintable(summary));
    QVERIFY2(summary.contains("Spectra/a_Spectra.txt") && summary.contains("Spectra/nested") &&
                 summary.contains("Reports/.hidden"),
             qPrintable(summary));
    QCOMPARE(readFile(oldRoot + "/Spectra/nested/deep.txt"), QByteArray("deep"));
  }

  // A move that cannot make its folders (a plain file "Spectra" in the new
  // root, which fails even for root): a warning, and every key and file
  // stays with the old root, where the file dialogs still start.
  void failingMoveKeepsTheOldLocation() {
    const QString oldRoot = freshFolder("kept"), newRoot = freshFolder("blocked");
    QVERIFY(updateFileSavingDirs(oldRoot, true));
    writeFile(oldRoot + "/Spectra/s.spe", "spectrum");
    writeFile(newRoot + "/Spectra", "a plain file");
    const QVariantMap before = storedWithoutGeometry();
    PreferenceDialog d(UserRights(), nullptr);
    scripted().pushText(newRoot);
    scripted().pushButton(QMessageBox::Yes);
    child<QLineEdit>(&d, "lineEditDataFilesLocation")->actions().value(0)->trigger();
    QCOMPARE(scripted().asked().last().icon, QMessageBox::Warning);
    QVERIFY(scripted().asked().last().text.contains(
        "Directories could not be created in the new location."));
    QCOMPARE(child<QLineEdit>(&d, "lineEditDataFilesLocation")->text(), oldRoot);
    QCOMPARE(storedWithoutGeometry(), before);
    QCOMPARE(savingFolderOf("Spectra"), oldRoot + "/Spectra");
    QCOMPARE(readFile(oldRoot + "/Spectra/s.spe"), QByteArray("spectrum"));
    // The save of a location that cannot be made is told, and changes nothing.
    child<QLineEdit>(&d, "lineEditDataFilesLocation")->setText(newRoot);
    scripted().clearAsked();
    press(&d, QDialogButtonBox::Ok);
    bool told = false;
    for (const auto& a : scripted().asked()) told |= a.text.contains("could not be created");
    QVERIFY(told);
    QCOMPARE(VelotraSettings().value("default_saving_dirs/root").toString(), oldRoot);
  }

  // Restore offers the machine-wide folder and flag, and stores them on Yes.
  void restoreOffersTheMachineWideFolder() {
    const QString machineRoot = freshFolder("machine");
    velotra_test::setMachineSetting("default_saving_dirs/root", machineRoot);
    velotra_test::setMachineSetting("default_saving_dirs/useStructure", "false");
    PreferenceDialog d(UserRights(), nullptr);
    scripted().pushButton(QMessageBox::Yes);
    child<QToolButton>(&d, "toolButtonDataFilesRestoreDefault")->click();
    const auto& question = scripted().asked().last();
    QVERIFY2(question.text.contains(machineRoot) &&
                 question.text.contains("(Not using directories structure)"),
             qPrintable(question.text));
    QCOMPARE(VelotraSettings().value("default_saving_dirs/root").toString(), machineRoot);
    QCOMPARE(VelotraSettings().value("default_saving_dirs/useStructure").toBool(), false);
    // Shown and stored as the default already: no question.
    scripted().clearAsked();
    child<QToolButton>(&d, "toolButtonDataFilesRestoreDefault")->click();
    QVERIFY(scripted().asked().isEmpty());
  }

 private:
  ScriptedPrompts& scripted() { return prompts->scripted; }
  std::unique_ptr<ScopedPrompts> prompts;
};

QTEST_MAIN(DataFilesTest)
#include "test_data_files.moc"
