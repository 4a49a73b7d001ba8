// The main of the program's benchmarks: a home of its own, so that no
// user's settings or files are touched, the offscreen platform unless one
// is named, and the program's organisation and name for its settings, whose
// store is watched as the program's start has it watched.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "SettingsStamp.h"

inline int runVelotraBenchmarks(int argc, char** argv) {
  static QTemporaryDir home;
  qputenv("HOME", home.path().toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("TOLMIRA"));
  QCoreApplication::setApplicationName(QStringLiteral("Velotra"));
  velotra::watchUserSettings();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
