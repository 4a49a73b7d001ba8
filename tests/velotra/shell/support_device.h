// A simulated digitiser the main window can connect to, so that device,
// acquisition and dock paths run against a real device adapter.
#pragma once

class MainWindow;
class QString;

namespace simdevice {

constexpr const char* kAddress = "10.0.0.40";
constexpr int kIndex = 1001;  // an address open (index 1000 and up)
constexpr unsigned kSerial = 4711;

// Replaces every simulated device by one at kAddress.
void add();
// Adds the device and connects the window to it (a new view); true when
// the window's active view holds it.
bool connect(MainWindow& w);

// A clean store for a test that acquires: no users, files saved into
// folder, no message box at the end of a run.
void freshSettings(const QString& folder);

}  // namespace simdevice
