#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QColor>
#include <QDataStream>
#include <QDateTime>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariantMap>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "VelotraFileIo.h"
#include "VelotraSettings.h"

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString file() const { return dir.filePath(QStringLiteral("store.ini")); }
};

TEST_F(SettingsTest, KeysMatchWhateverTheirCase) {
  {
    VelotraSettings s(file());
    s.setValue(QStringLiteral("preferences/model/defaultDetector"), 15);
    s.sync();
  }
  VelotraSettings s(file());
  EXPECT_EQ(s.value(QStringLiteral("preferences/model/defaultdetector")).toInt(), 15);
  EXPECT_EQ(s.value(QStringLiteral("Preferences/MODEL/DefaultDetector")).toInt(), 15);
  EXPECT_TRUE(s.contains(QStringLiteral("PREFERENCES/model/defaultdetector")));
  EXPECT_EQ(s.value(QStringLiteral("preferences/model/missing"), 3).toInt(), 3);

  // Writing in another spelling replaces the one value instead of adding a twin.
  s.setValue(QStringLiteral("preferences/model/DEFAULTDETECTOR"), 1);
  EXPECT_EQ(s.allKeys().size(), 1);
  EXPECT_EQ(s.value(QStringLiteral("preferences/model/defaultDetector")).toInt(), 1);
}

TEST_F(SettingsTest, GroupsResolveAcrossSpellings) {
  VelotraSettings s(file());
  s.setValue(QStringLiteral("Preferences/model/roi/centroidmethod"), 2);
  s.beginGroup(QStringLiteral("preferences/MODEL"));
  EXPECT_EQ(s.value(QStringLiteral("ROI/CentroidMethod")).toInt(), 2);
  // A new key joins the stored group spelling.
  s.setValue(QStringLiteral("mda/fwhmfactor"), 1.5);
  EXPECT_EQ(s.childGroups().size(), 2);
  s.endGroup();
  EXPECT_EQ(s.childGroups(), QStringList{QStringLiteral("Preferences")});
  EXPECT_DOUBLE_EQ(s.value(QStringLiteral("preferences/model/mda/FWHMfactor")).toDouble(), 1.5);

  s.remove(QStringLiteral("PREFERENCES/model/roi"));
  EXPECT_FALSE(s.contains(QStringLiteral("preferences/model/roi/centroidmethod")));
  EXPECT_TRUE(s.contains(QStringLiteral("preferences/model/mda/fwhmfactor")));
}

// The machine-wide store is read where the variable points, with the same
// case rule, and is never written by the program.
// The store is written by replacing the file: a new inode for each write.
ino_t inodeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(SettingsTest, AValueAlreadyStoredWritesNothing) {
  {
    VelotraSettings s(file());
    s.setValue(QStringLiteral("a/count"), 3);
    s.setValue(QStringLiteral("a/flag"), true);
    s.setValue(QStringLiteral("a/name"), QStringLiteral("x"));
    s.sync();
  }
  const ino_t written = inodeOf(file());
  ASSERT_NE(written, ino_t(0));
  {
    // The same values, in other spellings: nothing to write.
    VelotraSettings s(file());
    s.setValue(QStringLiteral("A/Count"), 3);
    s.setValue(QStringLiteral("a/FLAG"), true);
    s.setValue(QStringLiteral("a/name"), QStringLiteral("x"));
    s.sync();
  }
  EXPECT_EQ(inodeOf(file()), written);
  {
    VelotraSettings s(file());
    s.setValue(QStringLiteral("a/count"), 4);
    s.sync();
  }
  EXPECT_NE(inodeOf(file()), written);
  EXPECT_EQ(VelotraSettings(file()).value(QStringLiteral("a/count")).toInt(), 4);
}

TEST_F(SettingsTest, MachineWideStoreIsReadOnlyWithTheSameCaseRule) {
  const QString machine = dir.filePath(QStringLiteral("machine.conf"));
  const QByteArray before("[preferences]\nprogram\\UsersSupport=true\nprogram\\usersGroup=lab\n");
  {
    QFile f(machine);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(before);
  }
  setenv(VelotraMachineSettings::kPathVariable, machine.toLocal8Bit().constData(), 1);
  EXPECT_EQ(VelotraMachineSettings::path(), machine);
  {
    const VelotraMachineSettings s;
    EXPECT_TRUE(s.value(QStringLiteral("preferences/program/usersSupport"), false).toBool());
    EXPECT_TRUE(s.contains(QStringLiteral("PREFERENCES/Program/USERSSUPPORT")));
    EXPECT_EQ(s.value(QStringLiteral("preferences/program/UsersGroup")).toString(),
              QStringLiteral("lab"));
    EXPECT_FALSE(s.contains(QStringLiteral("preferences/program/other")));
  }
  QFile f(machine);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);

  // A store that is not there reads as empty and is not created.
  const QString missing = dir.filePath(QStringLiteral("none/machine.conf"));
  setenv(VelotraMachineSettings::kPathVariable, missing.toLocal8Bit().constData(), 1);
  {
    const VelotraMachineSettings s;
    EXPECT_TRUE(s.allKeys().isEmpty());
    EXPECT_EQ(s.value(QStringLiteral("preferences/program/usersSupport"), 7).toInt(), 7);
  }
  EXPECT_FALSE(QFileInfo::exists(missing));

  // Without the variable: the one fixed file. XDG_CONFIG_DIRS, which moves
  // Qt's own system-scope files, has no say.
  unsetenv(VelotraMachineSettings::kPathVariable);
  setenv("XDG_CONFIG_DIRS", qPrintable(dir.path()), 1);
  EXPECT_EQ(VelotraMachineSettings::path(), QStringLiteral("/etc/velotra/Velotra.conf"));
  unsetenv("XDG_CONFIG_DIRS");
  // Only a test build lets the variable name another file.
  EXPECT_TRUE(VelotraMachineSettings::overrideAllowed());
}

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// Stored values that a damaged file makes unreadable (a list count beyond the
// value's bytes makes Qt reserve more memory than there is) read as unset
// text; the rest of the store stays as it was, in the user's store and in
// the machine-wide one.
TEST_F(SettingsTest, DamagedStoredValuesReadAsText) {
  // As found by the sessions fuzz target: a map whose list of texts is cut.
  const QByteArray found = bytesOf(QStringLiteral(VELOTRA_SETTINGS_DATA "/damaged_sessions.conf"));
  ASSERT_FALSE(found.isEmpty());
  const struct {
    const char* label;
    QByteArray text;
    const char* key;
  } cases[] = {
      {"found", found, "spectra/sessions/fileNames"},
      {"list count all ones", "[a]\nv=@Variant(\\0\\0\\0\\v\\xff\\xff\\xff\\xff)\nkept=5\n", "a/v"},
      {"list one short, quoted",
       "[a]\nv=\"@Variant(\\0\\0\\0\\t\\0\\0\\0\\x2\\0\\0\\0\\x2\\0\\0\\0\\x1, )\"\nkept=5\n",
       "a/v"},
      {"type no store holds", "[a]\nv=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x1x)\nkept=5\n", "a/v"},
      {"as an element of a list", "[a]\nv=x, @Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\nkept=5\n",
       "a/v"},
      {"date and time of another type",
       "[a]\nv=@DateTime(\\0\\0\\0\\v\\0\\xff\\xff\\xff\\xff)\nkept=5\n", "a/v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    writeBytes(file(), c.text);
    {
      VelotraSettings s(file());
      EXPECT_FALSE(s.allKeys().isEmpty());
      const QVariant v = s.value(QLatin1String(c.key));
      const QStringList texts = v.toStringList();
      EXPECT_TRUE(!texts.isEmpty() && texts.last().startsWith(QLatin1String("@Damaged")))
          << qPrintable(v.toString());
      const char* kept = c.text == found ? "spectra/sessions/maxrecentsessions" : "a/kept";
      EXPECT_EQ(s.value(QLatin1String(kept)).toInt(), 5);
    }
    const QByteArray after = bytesOf(file());
    EXPECT_TRUE(after.contains("@Damaged")) << after.constData();
    EXPECT_EQ(QByteArray(after).replace("@Damaged", "@"), c.text);

    writeBytes(dir.filePath(QStringLiteral("machine.conf")), c.text);
    setenv(VelotraMachineSettings::kPathVariable,
           qPrintable(dir.filePath(QStringLiteral("machine.conf"))), 1);
    {
      const VelotraMachineSettings m;
      EXPECT_FALSE(m.allKeys().isEmpty());
      EXPECT_TRUE(m.value(QLatin1String(c.key)).toMap().isEmpty());
    }
    EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("machine.conf"))), c.text);
    unsetenv(VelotraMachineSettings::kPathVariable);
  }
}

// Each input the sessions fuzz target found: every key reads without fault.
TEST_F(SettingsTest, FilesTheFuzzTargetFoundReadWithoutFault) {
  for (const char* name : {"damaged_sessions.conf", "long_escape_sessions.conf"}) {
    SCOPED_TRACE(name);
    const QByteArray found =
        bytesOf(QStringLiteral(VELOTRA_SETTINGS_DATA "/") + QLatin1String(name));
    ASSERT_FALSE(found.isEmpty());
    writeBytes(file(), found);
    VelotraSettings s(file());
    const QStringList keys = s.allKeys();
    EXPECT_FALSE(keys.isEmpty());
    for (const QString& k : keys) s.value(k);
  }
}

// The program's own stored type, registered as the program does: before
// any settings are read (the suite's cases share one process).
[[maybe_unused]] const int kColoursRegistered = [] {
  qRegisterMetaTypeStreamOperators<QList<QColor>>("QList<QColor>");
  QMetaType::registerEqualsComparator<QList<QColor>>();
  return 0;
}();

// What Qt writes of the values the program keeps reads back the same, and
// the file is left alone.
TEST_F(SettingsTest, StoredStreamsAsQtWritesThemAreKept) {
  QVariantMap files;
  files.insert(QStringLiteral("lab"),
               QStringList{QStringLiteral("a.gxml"), QStringLiteral("b, c.gxml")});
  files.insert(QStringLiteral("empty"), QStringList());
  const QByteArray geometry("\x01\xd9\xd0\xcb\x00\x03,=\"\\;\x00 ", 13);
  QVariantMap state;
  state.insert(QStringLiteral("lab"), geometry);
  const QVariantList mixed{1, 2.5, QStringLiteral("x"), true, QVariantMap(), QDate(2026, 12, 16)};
  const QDateTime when(QDate(2026, 12, 16), QTime(21, 40, 5, 123), Qt::UTC);
  const QList<QPair<QString, QVariant>> values = {
      {QStringLiteral("s/fileNames"), files},
      {QStringLiteral("s/state"), state},
      {QStringLiteral("s/mixed"), mixed},
      {QStringLiteral("s/rect"), QRect(-5, 7, 300, 200)},
      {QStringLiteral("s/size"), QSize(3, 4)},
      {QStringLiteral("s/when"), when},
      {QStringLiteral("s/list"), QStringList{QStringLiteral(" a"), QStringLiteral("b ")}},
      {QStringLiteral("s/colours"),
       QVariant::fromValue(QList<QColor>{QColor(10, 20, 30, 150), QColor(Qt::yellow)})},
  };
  {
    QSettings q(file(), QSettings::IniFormat);
    for (const auto& v : values) q.setValue(v.first, v.second);
  }
  const QByteArray written = bytesOf(file());
  ASSERT_TRUE(written.contains("@Variant("));
  VelotraSettings s(file());
  for (const auto& v : values) EXPECT_EQ(s.value(v.first), v.second) << qPrintable(v.first);
  EXPECT_EQ(bytesOf(file()), written);
}

// Reading a sound store leaves nothing in the temporary folder: a program
// that is killed would leave it there. Only a damaged store that may not be
// mended in place needs a folder for its mended copy. Its own suite, since
// that folder is made once in a process.
// A FIFO, a device or a folder where a store's file should be is refused at
// once: the store reads as empty and keeps nothing, the thing in its place
// is left as it was, and the program never waits for a writer.
TEST_F(SettingsTest, AStoreThatIsNoRegularFileIsEmpty) {
  const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("fifo.ini")));
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  const QString folder = dir.filePath(QStringLiteral("folder.ini"));
  ASSERT_TRUE(QDir().mkdir(folder));
  for (const QString& path : {QString::fromLocal8Bit(fifo), folder, QStringLiteral("/dev/zero")}) {
    SCOPED_TRACE(path.toStdString());
    VelotraSettings s(path);
    EXPECT_FALSE(s.contains(QStringLiteral("preferences/program/usersSupport")));
    EXPECT_EQ(s.value(QStringLiteral("preferences/model/defaultDetector"), 3).toInt(), 3);
    s.setValue(QStringLiteral("preferences/model/defaultDetector"), 15);
    s.sync();
    EXPECT_EQ(s.status(), QSettings::AccessError);  // nothing kept
    // Nor seen by another store.
    EXPECT_FALSE(VelotraSettings(file()).contains(QStringLiteral("preferences/model/defaultDetector")));
  }
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_TRUE(QFileInfo(folder).isDir());
  // The machine-wide store likewise, and it says that what the machine
  // enforces is not known; a store that is simply not there is no such case.
  qputenv(VelotraMachineSettings::kPathVariable, fifo);
  EXPECT_TRUE(VelotraMachineSettings().allKeys().isEmpty());
  EXPECT_TRUE(VelotraMachineSettings().unreadable());
  qputenv(VelotraMachineSettings::kPathVariable, QFile::encodeName(dir.filePath("none.conf")));
  EXPECT_FALSE(VelotraMachineSettings().unreadable());
  qunsetenv(VelotraMachineSettings::kPathVariable);
}

// A store that is a symbolic link is read through it but never written
// through it: neither the link nor the file it names changes, and what is
// set is seen for the rest of the process. A link that names nothing is
// never made into a file.
TEST_F(SettingsTest, ALinkedStoreIsReadButNotWrittenThrough) {
  const QString target = dir.filePath(QStringLiteral("elsewhere.ini"));
  const QByteArray before("[a]\nv=1\n");
  writeBytes(target, before);
  const QString link = dir.filePath(QStringLiteral("linked.ini"));
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
  {
    VelotraSettings s(link);
    EXPECT_EQ(s.value(QStringLiteral("a/v")).toInt(), 1);
    s.setValue(QStringLiteral("a/v"), 2);
    s.setValue(QStringLiteral("a/w"), 3);
    s.sync();
  }
  EXPECT_EQ(VelotraSettings(link).value(QStringLiteral("a/w")).toInt(), 3);
  EXPECT_EQ(bytesOf(target), before);
  EXPECT_TRUE(QFileInfo(link).isSymLink());

  const QString dangling = dir.filePath(QStringLiteral("dangling.ini"));
  const QString nowhere = dir.filePath(QStringLiteral("nowhere.ini"));
  ASSERT_EQ(::symlink(QFile::encodeName(nowhere).constData(), QFile::encodeName(dangling).constData()), 0);
  {
    VelotraSettings s(dangling);
    s.setValue(QStringLiteral("a/v"), 2);
    s.sync();
  }
  EXPECT_FALSE(QFileInfo::exists(nowhere));
  EXPECT_TRUE(QFileInfo(dangling).isSymLink());
}

TEST(SettingsScratch, MadeOnlyForAMendedCopy) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  ASSERT_TRUE(QDir(tmp.path()).mkdir(QStringLiteral("stores")));
  const QString stores = tmp.filePath(QStringLiteral("stores"));
  const QByteArray oldTmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(tmp.path()));
  const auto scratch = [&] {
    return QDir(tmp.path())
               .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
               .size() -
           1;
  };

  const QString sound = stores + QStringLiteral("/sound.ini");
  writeBytes(sound, "[a]\nv=1\n");
  EXPECT_EQ(VelotraSettings(sound).value(QStringLiteral("a/v")).toInt(), 1);
  writeBytes(stores + QStringLiteral("/machine.conf"),
             "[a]\nv=@Variant(\\0\\0\\0\\v\\xff\\xff\\xff\\xff)\nkept=5\n");
  setenv(VelotraMachineSettings::kPathVariable,
         qPrintable(stores + QStringLiteral("/machine.conf")), 1);
  EXPECT_EQ(scratch(), 0);
  EXPECT_EQ(VelotraMachineSettings().value(QStringLiteral("a/kept")).toInt(), 5);
  EXPECT_EQ(scratch(), 1);

  unsetenv(VelotraMachineSettings::kPathVariable);
  if (oldTmp.isNull())
    qunsetenv("TMPDIR");
  else
    qputenv("TMPDIR", oldTmp);
}

// The user's store as the program reads it, through the watch its start
// sets up (a process that sets none up looks at the files every time).
class UserStore : public ::testing::Test {
 protected:
  void SetUp() override { velotra::watchUserSettings(); }
};

// The user's store is read from what a store of it read before, kept while
// its files stay as they were. Whatever changes them, a write here or
// another program's, shows in the next store made as it would through a
// QSettings of its own, and in a store made before a write of this process.
TEST_F(UserStore, ReadsEveryChangeOfItsFiles) {
  const QString own = QSettings(QString::fromLatin1(VelotraSettings::kOrganisation),
                                QString::fromLatin1(VelotraSettings::kApplication))
                          .fileName();
  const QString organisation = QFileInfo(own).absolutePath() + QStringLiteral(".conf");
  auto replace = [](const QString& path, const std::string& text) {
    std::string error;
    ASSERT_TRUE(velotra::replaceFile(path.toStdString(), text.data(), text.size(), &error)) << error;
  };
  const QString detector = QStringLiteral("preferences/model/defaultdetector");
  {
    VelotraSettings s;
    s.setValue(QStringLiteral("Preferences/model/defaultDetector"), 15);
    // Qt's escape of a key outside ASCII: the Kelvin sign, which folds to k.
    s.setValue(QStringLiteral("Preferences/") + QChar(0x212A) + QStringLiteral("elvin"), 1);
  }
  {
    const VelotraSettings s;
    EXPECT_EQ(s.value(QStringLiteral("PREFERENCES/Model/DEFAULTDETECTOR")).toInt(), 15);
    EXPECT_TRUE(s.contains(detector));
    EXPECT_EQ(s.value(QStringLiteral("preferences/kelvin")).toInt(), 1);
    EXPECT_EQ(s.value(QStringLiteral("preferences/model/missing"), 3).toInt(), 3);
    EXPECT_EQ(s.resolve(QStringLiteral("preferences/model/mass")),
              QStringLiteral("Preferences/model/mass"));
    EXPECT_EQ(s.childGroups(), QStringList{QStringLiteral("Preferences")});
  }
  {
    const VelotraSettings before;
    EXPECT_EQ(before.value(detector).toInt(), 15);
    VelotraSettings writer;
    writer.setValue(QStringLiteral("preferences/model/units/mass"), 4);
    EXPECT_EQ(before.value(QStringLiteral("preferences/model/units/mass")).toInt(), 4);
    EXPECT_EQ(VelotraSettings().value(QStringLiteral("Preferences/model/units/Mass")).toInt(), 4);
    // A store made before the write writes into the same spellings.
    writer.setValue(QStringLiteral("PREFERENCES/MODEL/DefaultDetector"), 16);
    EXPECT_EQ(before.value(detector).toInt(), 16);
    EXPECT_EQ(VelotraSettings().allKeys().size(), 3);
  }
  // Another program replaces the store's own file, then the organisation's.
  replace(own, "[preferences]\nmodel\\units\\mass=7\n");
  EXPECT_EQ(VelotraSettings().value(QStringLiteral("preferences/model/units/mass")).toInt(), 7);
  EXPECT_FALSE(VelotraSettings().contains(detector));
  replace(organisation, "[Preferences]\nmodel\\DefaultDetector=9\n");
  EXPECT_EQ(VelotraSettings().value(detector).toInt(), 9);
  {
    // Read again when asked, the file changed since the store was made.
    VelotraSettings s;
    EXPECT_EQ(s.value(detector).toInt(), 9);
    replace(organisation, "[Preferences]\nmodel\\DefaultDetector=10\n");
    EXPECT_EQ(s.value(detector).toInt(), 9);
    s.sync();
    EXPECT_EQ(s.value(detector).toInt(), 10);
  }
  ASSERT_TRUE(QFile::remove(organisation));
  EXPECT_FALSE(VelotraSettings().contains(detector));
  EXPECT_EQ(VelotraSettings().allKeys(), QStringList{QStringLiteral("preferences/model/units/mass")});
}

// A value is written unless the store's files hold it already as they are
// at the write, not as a view taken before another write or another
// program's change showed them.
TEST_F(UserStore, WritesWhatItsFilesDoNotHoldAlready) {
  const QString own = QSettings(QString::fromLatin1(VelotraSettings::kOrganisation),
                                QString::fromLatin1(VelotraSettings::kApplication))
                          .fileName();
  const QString key = QStringLiteral("preferences/spectrumplot/residuals/show");
  for (const bool show : {true, true, false, true, true}) {
    VelotraSettings().setValue(key, show);
    EXPECT_EQ(VelotraSettings().value(key).toBool(), show);
  }
  {
    VelotraSettings s;
    EXPECT_TRUE(s.value(key).toBool());
    const std::string text = "[preferences]\nspectrumplot\\residuals\\show=false\n";
    std::string error;
    ASSERT_TRUE(velotra::replaceFile(own.toStdString(), text.data(), text.size(), &error)) << error;
    s.setValue(key, true);
  }
  EXPECT_TRUE(VelotraSettings().value(key).toBool());
  ASSERT_TRUE(QFile::remove(own));
}

// A store whose file is reached through a link, or has a second name in
// another folder, is changed there: the next store made reads the change.
TEST_F(UserStore, ReadsAChangeMadeUnderAnotherName) {
  const QString own = QSettings(QString::fromLatin1(VelotraSettings::kOrganisation),
                                QString::fromLatin1(VelotraSettings::kApplication))
                          .fileName();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(own).absolutePath()));
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  const QString mass = QStringLiteral("preferences/model/units/mass");
  const auto writeInPlace = [](const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(text), text.size());
  };
  const struct {
    const char* what;
    bool link;  // else a second name
  } cases[] = {{"a link to a file elsewhere", true}, {"a second name elsewhere", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString target =
        elsewhere.filePath(QString::fromLatin1(c.link ? "linked.conf" : "named.conf"));
    writeInPlace(target, "[preferences]\nmodel\\units\\mass=1\n");
    QFile::remove(own);
    if (c.link)
      ASSERT_EQ(
          ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(own).constData()), 0);
    else
      ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(own).constData()),
                0);
    EXPECT_EQ(VelotraSettings().value(mass).toInt(), 1);
    EXPECT_EQ(VelotraSettings().value(mass).toInt(), 1);
    if (c.link) {
      std::string error;
      const std::string text = "[preferences]\nmodel\\units\\mass=22\n";
      ASSERT_TRUE(velotra::replaceFile(target.toStdString(), text.data(), text.size(), &error))
          << error;
    } else {
      writeInPlace(target, "[preferences]\nmodel\\units\\mass=22\n");
    }
    EXPECT_EQ(VelotraSettings().value(mass).toInt(), 22);
  }
  QFile::remove(own);
}

// A store whose folder is replaced by a link to a folder elsewhere is changed
// there: the next store made reads the change.
TEST_F(UserStore, ReadsAChangeMadeThroughALinkedFolder) {
  const QString own = QSettings(QString::fromLatin1(VelotraSettings::kOrganisation),
                                QString::fromLatin1(VelotraSettings::kApplication))
                          .fileName();
  const QString folder = QFileInfo(own).absolutePath();
  const QString away = folder + QStringLiteral(".away");
  ASSERT_TRUE(QDir().mkpath(folder));
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  const QString mass = QStringLiteral("preferences/model/units/mass");
  const QString target = elsewhere.filePath(QFileInfo(own).fileName());
  const auto writeInPlace = [](const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
  };
  // The store read, and so watched, before its folder is replaced.
  ASSERT_TRUE(writeInPlace(own, "[preferences]\nmodel\\units\\mass=3\n"));
  EXPECT_EQ(VelotraSettings().value(mass).toInt(), 3);
  ASSERT_TRUE(writeInPlace(target, "[preferences]\nmodel\\units\\mass=44\n"));
  ASSERT_EQ(::rename(QFile::encodeName(folder).constData(), QFile::encodeName(away).constData()),
            0);
  ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(),
                      QFile::encodeName(folder).constData()),
            0);
  EXPECT_EQ(VelotraSettings().value(mass).toInt(), 44);
  EXPECT_EQ(VelotraSettings().value(mass).toInt(), 44);
  // In place, and of another length: Qt reads a file again only where its
  // size or time changed.
  EXPECT_TRUE(writeInPlace(target, "[preferences]\nmodel\\units\\mass=555\n"));
  EXPECT_EQ(VelotraSettings().value(mass).toInt(), 555);
  EXPECT_TRUE(writeInPlace(target, "[preferences]\nmodel\\units\\mass=6666\n"));
  EXPECT_EQ(VelotraSettings().value(mass).toInt(), 6666);
  ASSERT_EQ(::unlink(QFile::encodeName(folder).constData()), 0);
  ASSERT_EQ(::rename(QFile::encodeName(away).constData(), QFile::encodeName(folder).constData()),
            0);
  QFile::remove(own);
}

// A process made by fork alone, without a program of its own, reads the
// store as its parent does; a change either of them then makes or reads is
// seen by both.
TEST_F(UserStore, AForkedChildAndItsParentBothReadAChange) {
  const QString own = QSettings(QString::fromLatin1(VelotraSettings::kOrganisation),
                                QString::fromLatin1(VelotraSettings::kApplication))
                          .fileName();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(own).absolutePath()));
  const QString mass = QStringLiteral("preferences/model/units/mass");
  // Values of other lengths: Qt reads a file again only where its size or
  // time changed, and a time may not change within a millisecond.
  const auto replace = [&](int value) {
    const std::string text = "[preferences]\nmodel\\units\\mass=" + std::to_string(value) + "\n";
    std::string error;
    return velotra::replaceFile(own.toStdString(), text.data(), text.size(), &error);
  };
  ASSERT_TRUE(replace(1));
  EXPECT_EQ(VelotraSettings().value(mass).toInt(), 1);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child reads the parent's change, then makes its own.
    const bool first = VelotraSettings().value(mass).toInt() == 1;
    const bool made = replace(22) && VelotraSettings().value(mass).toInt() == 22;
    ::_exit(first && made ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(VelotraSettings().value(mass).toInt(), 22);
  QFile::remove(own);
}

}  // namespace
