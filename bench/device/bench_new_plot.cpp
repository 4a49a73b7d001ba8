// One refresh tick of the signal inspector on the simulated digitiser: the
// waveform read of a 16384-sample record, the four traces mapped, the
// curves' data set and the plot redrawn at 1600x900.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSpinBox>
#include <QTemporaryDir>
#include <qcustomplot.h>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceBench.h"
#include "Model.h"
#include "ModelParameter.h"
#include "Oscilloscope.h"
#include "OscilloscopeForm.h"
#include "Sarvok.h"

namespace {

using devbench::app;

void newPlotTick(benchmark::State& state) {
  app();
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  const VARN_SIM_DeviceConfig c = devbench::addDefaultDevice();
  VARN::Model& model = VARN::Model::instance();
  VARN::Board* board = model.openBoard("eth://" + VARN::Board::networkAddress(c.serial));
  VARN::Channel* ch = board->channels()[0].get();
  char reference[64];
  std::snprintf(reference, sizeof reference, "channel://%x", unsigned(ch->getHandle()));
  DeviceHandle* record = nullptr;
  if (OpenDeviceEx(reference, 1000, &record, 2000) != 0) {
    state.SkipWithError("the simulated channel did not open");
    return;
  }
  {
    ::digitalOscilloscope dock;
    dock.resize(1600, 900);
    dock.setDevice(record);
    dock.show();
    QCoreApplication::processEvents();
    // 164 us at 10 ns is more than the buffers hold: 16384 samples.
    dock.form()->spinBox_reclen->setValue(164);
    VARN::digitalOscilloscope* viewer = dock.viewer();
    viewer->refreshTimer.stop();
    viewer->New_Plot();
    if (viewer->curve(0)->data()->size() != 16384) state.SkipWithError("not a 16384-sample record");
    for (auto _ : state) {
      VARN_SIM_AdvanceTime(0.3);
      viewer->New_Plot();
    }
    dock.close();
  }
  CloseDevice(record);
  model.setActiveChannel(nullptr);
  model.removeBoard(board);
  model.freeRetired();
}

}  // namespace

BENCHMARK(newPlotTick)->Unit(benchmark::kMillisecond);
