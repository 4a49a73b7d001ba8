// libFuzzer target: the sessions of the settings store, read as the session
// manager reads them and restored into a main window as a session is.
#include <QApplication>
#include <QDockWidget>
#include <QMainWindow>
#include <QVariantMap>
#include <cstdint>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>

#include "DialogSessionManager.h"
#include "VelotraSettings.h"
#include "fuzz_support.h"

namespace {
std::string g_store;
QApplication* g_app = nullptr;
QMainWindow* g_window = nullptr;
long g_round = 0;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string base = fuzzScratchFolder("sessions");
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  mkdir((base + "/TOLMIRA").c_str(), 0700);
  g_store = base + "/TOLMIRA/Velotra.conf";
  g_app = new QApplication(*argc, *argv);
  g_window = new QMainWindow;
  auto* dock = new QDockWidget(QStringLiteral("Model"), g_window);
  dock->setObjectName(QStringLiteral("modelDock"));
  g_window->addDockWidget(Qt::LeftDockWidgetArea, dock);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!writeInput(g_store, data, size)) return 0;
  // A new modification time every round, so the store reads the file again.
  const struct timespec when[2] = {{1000000 + g_round, 0}, {1000000 + g_round, 0}};
  ++g_round;
  utimensat(AT_FDCWD, g_store.c_str(), when, 0);
  { DialogSessionManager dialog(nullptr); }
  VelotraSettings settings;
  settings.beginGroup(QStringLiteral("spectra/sessions"));
  const QStringList names = settings.value(QStringLiteral("names")).toStringList();
  const QVariantMap geometry = settings.value(QStringLiteral("geometry")).toMap();
  const QVariantMap state = settings.value(QStringLiteral("state")).toMap();
  settings.value(QStringLiteral("fileNames")).toMap();
  settings.value(QStringLiteral("maxrecentsessions"), 5).toInt();
  for (const QString& name : names) {
    g_window->restoreGeometry(geometry.value(name).toByteArray());
    g_window->restoreState(state.value(name).toByteArray(), 0);
  }
  return 0;
}
