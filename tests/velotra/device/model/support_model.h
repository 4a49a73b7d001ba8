// The simulated network the device-model tests run on, in manual time:
//   A serial 0:     "QL1100", two channels, two HV channels, a
//                   time-difference spectrum, configuration text and the
//                   external clock;
//   B serial 16384: "QR8831" (the one special model name), two channels,
//                   one HV channel, measurement-time channels;
//   C serial 65:    "QL2201", one channel, no HV, no ROIs, no list keep flags.
// And what the tests watch the model with: raw library reads, an event
// counter, a notice recorder and a log capture.
#pragma once

#include <QStringList>
#include <sstream>
#include <string>
#include <vector>

#include "Controller.h"
#include "Model.h"
#include "ModelItem.h"
#include "Notifier.h"
#include "Sarvok.h"
#include "varnmca.h"
#include "varnmca_sim.h"

namespace VARN {
class Board;
}

namespace modeltest {

constexpr uint32_t kSerialA = 0, kSerialB = 16384, kSerialC = 65;

// Resets the simulator to the three devices, manual time at 0.
void buildNetwork(uint64_t seed = 1);
// Closes every record opened here, removes every board and frees them.
void resetModel();
std::string addressOf(uint32_t serial);
// Opens the device through the adapter by its address (callback 0 builds
// the board); null on failure.
DeviceHandle* connectDevice(uint32_t serial);
// Opens another channel of a board the model holds, by its reference.
DeviceHandle* connectChannel(VARN_MCA_HANDLE channel);
void disconnectRecord(DeviceHandle* record);
// Model::openBoard on the device's address.
VARN::Board* openBoard(uint32_t serial);
// Lets the event loop run what the model posted (frees, notices).
void settle();

VARN_MCA_HANDLE rawParam(VARN_MCA_HANDLE node, const char* codename);
double raw(VARN_MCA_HANDLE node, const char* codename);
int32_t rawSet(VARN_MCA_HANDLE node, const char* codename, double value);

class EventCounter : public VARN::ModelListener {
 public:
  void onModelEvent(int32_t event, VARN::ModelItem* item) override {
    heard.emplace_back(event, item);
  }
  int count(int32_t event, const VARN::ModelItem* item = nullptr) const;
  std::vector<std::pair<int32_t, VARN::ModelItem*>> heard;
};

// A controller with nothing of its own: its rules and maps alone.
class BareController : public VARN::ParametrizedControllerBase {
 public:
  void connectSignals() override {}
  void initControlMaps() override {}
  void updateActiveParametrized() override {}
  void genericEvent(QWidget*, VARN::ModelParameter*) override {}
};

class RecordingNotifier : public VARN::Notifier {
 public:
  RecordingNotifier() { VARN::Model::instance().setNotifier(this); }
  ~RecordingNotifier() override { VARN::Model::instance().setNotifier(nullptr); }
  void critical(const QString& title, const QString& text) override {
    titles << title;
    texts << text;
  }
  QStringList titles, texts;
};

// Every line the device log writes at the given level and below.
class LogCapture {
 public:
  explicit LogCapture(int32_t level = 3);
  ~LogCapture();
  std::string text() const { return out.str(); }
  bool contains(const std::string& s) const { return text().find(s) != std::string::npos; }
  std::ostringstream out;

 private:
  int32_t previous_;
};

}  // namespace modeltest
