/*
 * Builds the three-device simulated network and gives tests short calls to open, read and write
 * it. Records opened through connectDevice or connectChannel go into one shared list, which
 * resetModel closes and empties. buildNetwork runs that reset first, so the last test's records
 * are closed before the simulator is rebuilt. The raw calls go straight to the library, past the
 * model, so a test can check one against the other.
 */
#include "support_model.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <cstring>
#include <sstream>

#include "Board.h"
#include "DeviceLog.h"

namespace modeltest {

namespace {

std::vector<DeviceHandle*>& records() {
  static std::vector<DeviceHandle*> r;
  return r;
}

void add(uint32_t serial, const char* model, int32_t channels, int32_t hv, bool dt, bool text) {
  VARN_SIM_DeviceConfig c;
  VARN_SIM_DefaultDeviceConfig(&c);
  c.serial = serial;
  std::strncpy(c.model, model, sizeof c.model - 1);
  c.channels = channels;
  c.hvChannels = hv;
  c.hasDtSpectrum = dt;
  c.hasConfigText = text;
  if (serial == kSerialA) c.hasExtClock = 1;
  if (serial == kSerialB) c.measurementTime = 1;
  if (serial == kSerialC) {
    c.rois = 0;
    c.listKeepFlags = 0;
  }
  VARN_SIM_AddDevice(&c);
}

}  // namespace

void buildNetwork(uint64_t seed) {
  resetModel();
  VARN_SIM_Reset(seed);
  add(kSerialA, "QL1100", 2, 2, true, true);
  add(kSerialB, "QR8831", 2, 1, false, false);
  add(kSerialC, "QL2201", 1, 0, false, false);
}

void resetModel() {
  VARN::Model& m = VARN::Model::instance();
  for (DeviceHandle* r : records()) CloseDevice(r);
  records().clear();
  // A board that throws on removal must not keep the others from being removed.
  for (VARN::Board* b : m.boards()) {
    try {
      m.removeBoard(b);
    } catch (...) {
    }
  }
  m.setActiveChannel(nullptr);
  // Posted frees run first; freeRetired then takes what is still waiting.
  settle();
  m.freeRetired();
}

std::string addressOf(uint32_t serial) { return VARN::Board::networkAddress(serial); }

DeviceHandle* connectDevice(uint32_t serial) {
  DeviceHandle* d = nullptr;
  if (OpenDeviceEx(addressOf(serial).c_str(), int(serial) + 1000, &d, 2000) != 0) return nullptr;
  records().push_back(d);
  return d;
}

DeviceHandle* connectChannel(VARN_MCA_HANDLE channel) {
  char reference[64];
  std::snprintf(reference, sizeof reference, "channel://%x", unsigned(channel));
  DeviceHandle* d = nullptr;
  if (OpenDeviceEx(reference, 1000, &d, 2000) != 0) return nullptr;
  records().push_back(d);
  return d;
}

void disconnectRecord(DeviceHandle* record) {
  auto& r = records();
  for (auto it = r.begin(); it != r.end(); ++it)
    if (*it == record) {
      // Erased before closing, so resetModel cannot close it again; a record not in the list is
      // left alone.
      r.erase(it);
      CloseDevice(record);
      return;
    }
}

VARN::Board* openBoard(uint32_t serial) {
  return VARN::Model::instance().openBoard("eth://" + addressOf(serial));
}

void settle() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

VARN_MCA_HANDLE rawParam(VARN_MCA_HANDLE node, const char* codename) {
  return VARN_MCA_GetChildHandleByName(node, VARN_MCA_KIND_PARAMETER, codename);
}

double raw(VARN_MCA_HANDLE node, const char* codename) {
  // Stays -12345 if the library writes nothing, so a failed read does not pass for a real 0.
  double v = -12345;
  VARN_MCA_GetData(rawParam(node, codename), VARN_MCA_DATA_PARAMVALUE, 1, &v);
  return v;
}

int32_t rawSet(VARN_MCA_HANDLE node, const char* codename, double value) {
  return VARN_MCA_SetData(rawParam(node, codename), VARN_MCA_DATA_PARAMVALUE, 1, value);
}

int EventCounter::count(int32_t event, const VARN::ModelItem* item) const {
  int n = 0;
  // A null item matches any sender: with (2,a), (2,b), (3,a) heard, count(2) is 2 and count(2,a)
  // is 1.
  for (const auto& [e, i] : heard) n += e == event && (!item || i == item);
  return n;
}

LogCapture::LogCapture(int32_t level) : previous_(VARN::logger().level()) {
  VARN::logger().setLevel(level);
  VARN::logger().addFileStream(&out);
}

LogCapture::~LogCapture() {
  VARN::logger().removeFileStream(&out);
  // Nested captures unwind in reverse: level 2 opened inside level 1 goes back to 1.
  VARN::logger().setLevel(previous_);
}

}  // namespace modeltest
