// Loading an XML settings file of the active channel into the simulated
// digitiser, with the panel's refresh afterwards: what the user waits for
// after choosing the file.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include "Board.h"
#include "Channel.h"
#include "DeviceBench.h"
#include "DeviceControlDock.h"
#include "DevicePanel.h"
#include "Model.h"
#include "SettingsFiles.h"
#include "Prompts.h"

namespace {

using devbench::app;

// Times repeated loads of one XML settings file through the device panel. The file is first saved
// from the active channel of a simulated board, then loaded once untimed to prove that it is
// accepted, with the answer to the prompt scripted before each load. HOME points to a temporary
// directory before the board is opened, so files kept below it stay out of the user's own.
void loadXmlSettings(benchmark::State& state) {
  app();
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  ScopedPrompts prompts;
  const VARN_SIM_DeviceConfig c = devbench::addDefaultDevice();
  VARN::Board* board =
      VARN::Model::instance().openBoard("eth://" + VARN::Board::networkAddress(c.serial));
  auto* dock = new DeviceControlDockWidget();
  VARN::Model::instance().setActiveChannel(board->channels()[0].get());
  VARN::DeviceControlDockWidget* panel = dock->panel();
  const QString file = home.filePath(QStringLiteral("settings.xml"));
  const QString filter = QStringLiteral("XML files (*.xml)");
  // There is no return after SkipWithError: the timed loop then makes no pass, and the clean-up at
  // the end still runs.
  if (!panel->settingsFiles().saveSettingsTo(file, filter))
    state.SkipWithError("the settings file was not written");
  prompts.scripted.pushButton(QMessageBox::Yes);
  panel->settingsFiles().LoadSettingsCustomFile(file, filter);
  if (prompts.scripted.asked().isEmpty() ||
      prompts.scripted.asked().last().text != QStringLiteral("Settings successfully loaded."))
    state.SkipWithError("the settings file did not load");
  // This counts line breaks, so it gives the lines of the file and not parsed settings.
  state.counters["entries"] = double(QString::fromUtf8([&] {
                                       QFile f(file);
                                       f.open(QIODevice::ReadOnly);
                                       return f.readAll();
                                     }())
                                         .count(QLatin1Char('\n')));
  for (auto _ : state) {
    // HV settings too: every section of the file is applied.
    prompts.scripted.pushButton(QMessageBox::Yes);
    panel->settingsFiles().LoadSettingsCustomFile(file, filter);
    prompts.scripted.clearAsked();
  }
  // The order matters: the dock goes first, then the model lets go of the channel, and only then
  // is the board that owns the channel removed.
  delete dock;
  VARN::Model::instance().setActiveChannel(nullptr);
  VARN::Model::instance().removeBoard(board);
  VARN::Model::instance().freeRetired();
}

}  // namespace

BENCHMARK(loadXmlSettings)->Unit(benchmark::kMillisecond);
