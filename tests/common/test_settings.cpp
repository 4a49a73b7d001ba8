#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <sys/stat.h>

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

  // Without the variable: Qt's system-scope file of TOLMIRA/Velotra.
  unsetenv(VelotraMachineSettings::kPathVariable);
  EXPECT_TRUE(VelotraMachineSettings::path().endsWith(QStringLiteral("/TOLMIRA/Velotra.conf")));
}

}  // namespace
