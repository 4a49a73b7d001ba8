// One refresh of a channel as the device panel's monitor does it: getValue
// of every parameter of the channel, its energy spectrum, ROI 0 and its MCS
// spectrum, on the simulated digitiser. The counters give the library calls
// and the parameters of one refresh.
#include <benchmark/benchmark.h>

#include <vector>

#include "Board.h"
#include "Channel.h"
#include "DeviceBench.h"
#include "Model.h"
#include "Spectra.h"

namespace {

void refresh(benchmark::State& state) {
  const VARN_SIM_DeviceConfig c = devbench::addDefaultDevice();
  VARN::Model& model = VARN::Model::instance();
  VARN::Board* board = nullptr;
  try {
    board = model.openBoard("eth://" + VARN::Board::networkAddress(c.serial));
  } catch (...) {
    state.SkipWithError("open failed");
    return;
  }
  VARN::Channel* ch = board->channels()[0].get();
  // A running acquisition, as the panel sees it most of the time.
  VARN_MCA_SendCommand(ch->getHandle(), VARN_MCA_CMD_START, 0, 0);
  VARN_SIM_AdvanceTime(10);
  std::vector<VARN::ModelParameter*> parameters;
  for (VARN::ParametrizedBase* node : std::initializer_list<VARN::ParametrizedBase*>{
           ch, ch->spectrum(), ch->spectrum()->roi(0), ch->mcsSpectrum()})
    for (const auto& [code, p] : node->parameters()) parameters.push_back(p.get());
  int64_t calls = 0, refreshes = 0;
  for (auto _ : state) {
    const int64_t before = VARN_SIM_CallCount(VARN_SIM_OP_ANY);
    for (VARN::ModelParameter* p : parameters) benchmark::DoNotOptimize(p->getValue().number);
    calls += VARN_SIM_CallCount(VARN_SIM_OP_ANY) - before;
    ++refreshes;
  }
  state.counters["calls_per_refresh"] = double(calls) / double(refreshes ? refreshes : 1);
  state.counters["parameters"] = double(parameters.size());
  model.removeBoard(board);
  model.freeRetired();
}

}  // namespace

BENCHMARK(refresh)->Unit(benchmark::kMillisecond);
