// Set-up the device benchmarks share: one offscreen application for the
// whole program and a fresh simulator holding one default digitiser.
#pragma once

#include <QApplication>

#include "varnmca_sim.h"

namespace devbench {

inline QApplication& app() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication a(argc, argv);
  return a;
}

// Empties the simulator and adds one device with the default configuration;
// its configuration (serial included) is returned.
inline VARN_SIM_DeviceConfig addDefaultDevice() {
  VARN_SIM_Reset(1);
  VARN_SIM_DeviceConfig c;
  VARN_SIM_DefaultDeviceConfig(&c);
  VARN_SIM_AddDevice(&c);
  return c;
}

}  // namespace devbench
