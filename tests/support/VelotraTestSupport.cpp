/*
 * Finds the folders and the settings file of the test programs through environment variables, read
 * anew on each call. The paths of spectra build on configuredDir, which only names the folder;
 * spectraDir also checks that it exists. The machine-wide settings live in the file named by
 * VELOTRA_MACHINE_SETTINGS, which must be set before they are written or cleared.
 */
#include "VelotraTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <cstdlib>

#ifndef VELOTRA_DEFAULT_TEST_DATA
#define VELOTRA_DEFAULT_TEST_DATA ""
#endif

namespace velotra_test {

namespace {
QString configuredDir() {
  const QByteArray env = qgetenv("VELOTRA_TEST_DATA");
  return env.isEmpty() ? QString::fromUtf8(VELOTRA_DEFAULT_TEST_DATA) : QString::fromLocal8Bit(env);
}
}  // namespace

QString spectraDir() {
  const QString dir = configuredDir();
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) return QString();
  return QDir(dir).absolutePath();
}

QString spectraFile(const QString& name) {
  const QString dir = spectraDir();
  // The file itself is not checked, so a wrong name still gives a path.
  return dir.isEmpty() ? QString() : QDir(dir).filePath(name);
}

std::string spectraPath(const std::string& name) {
  return spectraFile(QString::fromStdString(name)).toStdString();
}

QString screensDir() {
  const QString env = qEnvironmentVariable("VELOTRA_SCREENS");
  const QString dir = env.isEmpty() ? QStringLiteral(VELOTRA_BUILD_ROOT "/screens") : env;
  QDir().mkpath(dir);
  return QDir(dir).absolutePath();
}

bool spectraRequired() { return qgetenv("VELOTRA_REQUIRE_TEST_DATA") == "1"; }

std::string missingSpectraMessage() {
  // Names the configured folder, because spectraDir() is empty in just the case this text is for.
  return "the real spectra are not at '" + configuredDir().toStdString() +
         "' (set VELOTRA_TEST_DATA to their folder)";
}

void setMachineSetting(const QString& key, const QString& value) {
  const QString path = qEnvironmentVariable("VELOTRA_MACHINE_SETTINGS");
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSettings s(path, QSettings::IniFormat);
  s.setValue(key, value);
}

void clearMachineSettings() { QFile::remove(qEnvironmentVariable("VELOTRA_MACHINE_SETTINGS")); }

}  // namespace velotra_test
