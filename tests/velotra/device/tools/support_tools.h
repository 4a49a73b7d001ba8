// The simulated network the device-tool tests run on, in manual time:
//   1234  "QL1100", four channels at 192.168.1.10, listed twice there;
//   65    "QR8831", two channels at its own address and at 10.0.0.9;
//   20000 "QL2201", one channel at its own address (172.25.56.130), port 8000.
// And a way to take a channel as a document view does, and raw parameter
// reads and writes.
#pragma once

#include <QString>
#include <string>

#include "Sarvok.h"
#include "varnmca.h"

namespace VARN {
class Board;
}

namespace toolstest {

constexpr uint32_t kSerialA = 1234, kSerialB = 65, kSerialC = 20000;

// Resets the simulator to the three devices (or none), and the model.
void buildNetwork(bool devices = true);
// Closes every record taken here, removes every board and frees them.
void resetModel();
// Takes channel c of a board the model holds, as a view does.
DeviceHandle* takeChannel(VARN::Board* board, int c);
// Opens the device's board through the model by a path.
VARN::Board* openBoard(const std::string& path);
// Lets the event loop run what the model posted.
void settle();

// A parameter's value read and written in the library, past the model
// (-1 when the read fails).
double raw(VARN_MCA_HANDLE node, const char* codename);
void rawSet(VARN_MCA_HANDLE node, const char* codename, double v);

}  // namespace toolstest
