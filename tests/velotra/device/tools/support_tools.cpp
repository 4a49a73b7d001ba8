/*
 * Rebuilds the simulated device network and the model singleton for each test, and reaches library
 * parameters past the model. Channel records opened by takeChannel collect in one function-local
 * list, which resetModel closes and empties before it removes the boards. buildNetwork runs
 * resetModel first, so the model gives up its boards before the simulator is reset under them.
 */
#include "support_tools.h"

#include <QCoreApplication>
#include <QFile>
#include <cstring>
#include <vector>

#include "Board.h"
#include "Channel.h"
#include "Model.h"
#include "ReconnectionFile.h"
#include "varnmca_sim.h"

namespace toolstest {

namespace {

std::vector<DeviceHandle*>& records() {
  static std::vector<DeviceHandle*> r;
  return r;
}

void add(uint32_t serial, const char* model, int channels, const char* address, int port) {
  VARN_SIM_DeviceConfig c;
  VARN_SIM_DefaultDeviceConfig(&c);
  c.serial = serial;
  // strncpy writes no terminator when the text fills the count, so the last byte stays as the
  // default configuration left it.
  std::strncpy(c.model, model, sizeof c.model - 1);
  std::strncpy(c.address, address, sizeof c.address - 1);
  c.channels = channels;
  c.hvChannels = 0;
  c.port = port;
  VARN_SIM_AddDevice(&c);
}

}  // namespace

void buildNetwork(bool devices) {
  resetModel();
  VARN_SIM_Reset(1);
  QFile::remove(VARN::reconnectionFilePath());
  if (!devices) return;
  add(kSerialA, "QL1100", 4, "192.168.1.10", 0);
  VARN_SIM_AddListing(kSerialA, "192.168.1.10");
  add(kSerialB, "QR8831", 2, "", 0);
  VARN_SIM_AddListing(kSerialB, "10.0.0.9");
  add(kSerialC, "QL2201", 1, "", 8000);
}

void resetModel() {
  VARN::Model& m = VARN::Model::instance();
  for (DeviceHandle* r : records()) CloseDevice(r);
  records().clear();
  for (VARN::Board* b : m.boards()) {
    // A board that refuses removal does not keep the remaining ones from being tried.
    try {
      m.removeBoard(b);
    } catch (...) {
    }
  }
  m.setActiveChannel(nullptr);
  settle();
  m.freeRetired();
}

DeviceHandle* takeChannel(VARN::Board* board, int c) {
  char reference[64];
  std::snprintf(reference, sizeof reference, "channel://%x",
                unsigned(board->channels()[size_t(c)]->getHandle()));
  DeviceHandle* d = nullptr;
  if (OpenDeviceEx(reference, 1000, &d, 2000) != 0) return nullptr;
  records().push_back(d);
  return d;
}

VARN::Board* openBoard(const std::string& path) { return VARN::Model::instance().openBoard(path); }

void settle() {
  // Without an application object there are no events to deliver, so the call does nothing.
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

double raw(VARN_MCA_HANDLE node, const char* codename) {
  double v = -1;
  VARN_MCA_GetData(VARN_MCA_GetChildHandleByName(node, VARN_MCA_KIND_PARAMETER, codename),
                   VARN_MCA_DATA_PARAMVALUE, 1, &v);
  return v;
}

void rawSet(VARN_MCA_HANDLE node, const char* codename, double v) {
  VARN_MCA_SetData(VARN_MCA_GetChildHandleByName(node, VARN_MCA_KIND_PARAMETER, codename),
                   VARN_MCA_DATA_PARAMVALUE, 1, v);
}

}  // namespace toolstest
