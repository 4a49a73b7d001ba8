// Start-up of the program: the main window built and shown with the
// built-in nuclear data library loaded (goal < 1 s), and the silent run of
// the demo spectrum as a process, from its start to its exit (goal < 1.5 s).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "MainWindow.h"
#include "VelotraBenchMain.h"

namespace {

QString appData() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

// The window as a start makes it; with firstStart the library is copied
// from the resources first, as on a new account.
void windowShown(benchmark::State& state, bool firstStart) {
  for (auto _ : state) {
    if (firstStart) {
      state.PauseTiming();
      QFile::remove(appData() + QStringLiteral("/nukeLib.xml"));
      state.ResumeTiming();
    }
    MainWindow w(false);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w) || !w.isNuclearLibraryLoaded()) state.SkipWithError("no window");
    QApplication::processEvents();
  }
}

void BM_WindowShown(benchmark::State& state) { windowShown(state, false); }
void BM_WindowShownFirstStart(benchmark::State& state) { windowShown(state, true); }

void BM_SilentRunOfTheDemo(benchmark::State& state) {
  QTemporaryDir home;
  const QString spectrum = home.path() + QStringLiteral("/demo.spe");
  QFile::copy(QStringLiteral(VELOTRA_SOURCE "/velotra/resources/demo/demo.spe"), spectrum);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));  // the program picks offscreen itself
  const QStringList args{"-m", "-i", spectrum,
                         "-w", "1",  "-v",
                         "1",  "-p", QStringLiteral(VELOTRA_SOURCE "/velotra/resources/demo/demo.gpro")};
  {
    QProcess first;  // the first run on the account copies the library
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(VELOTRA_PROGRAM), args);
    first.waitForFinished(60000);
  }
  for (auto _ : state) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral(VELOTRA_PROGRAM), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) state.SkipWithError("the silent run failed");
  }
}

}  // namespace

BENCHMARK(BM_WindowShown)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_WindowShownFirstStart)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_SilentRunOfTheDemo)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

int main(int argc, char** argv) { return runVelotraBenchmarks(argc, argv); }
