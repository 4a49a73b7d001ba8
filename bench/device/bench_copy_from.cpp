// Copy From of the device panel on the simulated digitiser: every common
// setting of the other channel (channel, spectrum, ROI, MCS spectrum) onto
// the active one, the board paused around it and the panel refreshed, as
// the Copy button does it, with the document's device record kept current.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QTemporaryDir>

#include "Board.h"
#include "BoardConfigurations.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceBench.h"
#include "DeviceControlDock.h"
#include "DevicePanel.h"
#include "Model.h"
#include "ModelParameter.h"
#include "Prompts.h"
#include "Sarvok.h"
#include "gx.h"

namespace {

using devbench::app;

struct Rig {
  Rig() {
    qputenv("HOME", home.path().toUtf8());
    Prompts::install(&prompts);
    const VARN_SIM_DeviceConfig c = devbench::addDefaultDevice();
    // The model registers its adapter callbacks when it is built; opening
    // a record then builds the board.
    VARN::Model::instance();
    const std::string address = VARN::Board::networkAddress(c.serial);
    OpenDeviceEx(address.c_str(), int(c.serial) + 1000, &first, 2000);
    if (VARN::Model::instance().boards().empty()) return;
    VARN::Board* board = VARN::Model::instance().boards().front();
    char reference[64];
    std::snprintf(reference, sizeof reference, "channel://%x",
                  unsigned(board->channels()[1]->getHandle()));
    OpenDeviceEx(reference, 1000, &second, 2000);
    QCoreApplication::processEvents();  // what the model posted on opening
    dock = new DeviceControlDockWidget();
    gxAddHarlin(&doc);
    gxDEVSetHandler(doc, first);
    dock->fromDevice(first, doc);
    dock->panel()->updateGUI();
    dock->findChild<QRadioButton*>(QStringLiteral("radioButton_from"))->setChecked(true);
    // Channel 1 off the defaults, so that the copy has values to carry.
    VARN::Channel* other = board->channels()[1].get();
    other->getParameter(VARN::PARAM_CH_THRESHOLD)->setValue(777.0);
    other->getParameter(VARN::PARAM_CH_ENERGY_COARSE_GAIN)->setValue("GAIN_X16");
  }
  ~Rig() {
    delete dock;
    if (doc) gxDelHarlin(&doc);
    CloseDevice(second);
    CloseDevice(first);
    for (VARN::Board* b : VARN::Model::instance().boards()) VARN::Model::instance().removeBoard(b);
    VARN::Model::instance().freeRetired();
    Prompts::install(nullptr);
  }
  QTemporaryDir home;
  ScriptedPrompts prompts;
  DeviceHandle* first = nullptr;
  DeviceHandle* second = nullptr;
  DeviceControlDockWidget* dock = nullptr;
  void* doc = nullptr;
};

void copyFrom(benchmark::State& state) {
  app();
  Rig rig;
  if (!rig.dock || rig.dock->findChild<QComboBox*>(QStringLiteral("comboBox_ch"))->count() != 1) {
    state.SkipWithError("the other channel is not offered");
    return;
  }
  // A copy that fails would be timed as a fast one.
  rig.dock->panel()->configurations().CopySettings();
  if (rig.prompts.asked().size() != 1 ||
      rig.prompts.asked()[0].text != QLatin1String("Settings successfully copied\n")) {
    state.SkipWithError(
        qPrintable(QStringLiteral("the copy failed: ") +
                   (rig.prompts.asked().isEmpty() ? QString() : rig.prompts.asked().last().text)));
    return;
  }
  for (auto _ : state) {
    rig.prompts.clearAsked();
    rig.dock->panel()->configurations().CopySettings();
  }
}

}  // namespace

BENCHMARK(copyFrom)->Unit(benchmark::kMillisecond);
