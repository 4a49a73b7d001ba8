// The device panel on the simulated digitiser: the panel's reaction to a
// bound parameter's change and to an acquisition start (both go through
// onParameterChange), and a whole refresh on a change of active channel.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceBench.h"
#include "DeviceControlDock.h"
#include "DevicePanel.h"
#include "Model.h"
#include "ModelParameter.h"

namespace {

using devbench::app;

struct Rig {
  Rig() {
    qputenv("HOME", home.path().toUtf8());
    const VARN_SIM_DeviceConfig c = devbench::addDefaultDevice();
    board = VARN::Model::instance().openBoard("eth://" + VARN::Board::networkAddress(c.serial));
    dock = new DeviceControlDockWidget();
    VARN::Model::instance().setActiveChannel(board->channels()[0].get());
  }
  ~Rig() {
    delete dock;
    VARN::Model::instance().setActiveChannel(nullptr);
    VARN::Model::instance().removeBoard(board);
    VARN::Model::instance().freeRetired();
  }
  QTemporaryDir home;
  VARN::Board* board = nullptr;
  DeviceControlDockWidget* dock = nullptr;
};

void boundParameter(benchmark::State& state) {
  app();
  Rig rig;
  VARN::Channel* ch = rig.board->channels()[0].get();
  VARN::ModelParameter* p = ch->getParameter(VARN::PARAM_CH_THRESHOLD);
  for (auto _ : state) rig.dock->panel()->onParameterChange(p);
}

// The model's start notice of the active channel, as the adapter's callback
// raises it: the panel locks its controls and rewrites the device's last
// configuration. The stop between two starts is not timed.
void acquisitionStart(benchmark::State& state) {
  app();
  Rig rig;
  VARN::Channel* ch = rig.board->channels()[0].get();
  VARN::ModelParameter* p = ch->getParameter(VARN::MODEL_PARAM_CH_ACQUISITION_STARTED);
  for (auto _ : state) {
    p->setValue(VARN::MODEL_VALUE_TRUE);
    state.PauseTiming();
    p->setValue(VARN::MODEL_VALUE_FALSE);
    state.ResumeTiming();
  }
}

void channelChange(benchmark::State& state) {
  app();
  Rig rig;
  int i = 0;
  for (auto _ : state)
    VARN::Model::instance().setActiveChannel(rig.board->channels()[size_t(++i % 2)].get());
}

}  // namespace

BENCHMARK(boundParameter)->Unit(benchmark::kMillisecond);
BENCHMARK(acquisitionStart)->Unit(benchmark::kMillisecond);
BENCHMARK(channelChange)->Unit(benchmark::kMillisecond);
