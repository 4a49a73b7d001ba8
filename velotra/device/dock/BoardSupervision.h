// What the panel watches of the hardware on its own: the periodic ping of
// every board, the parameter monitor of the page on show, the other
// connected channels, the warning line of the frame (input out of range,
// custom settings), the board information box, the panel's notices, and a
// lost link told once.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <map>

class QTimer;
class custom_dialog;

namespace VARN {

class Board;
class DeviceControlDockWidget;
class VARNMCAException;
class VARNMonitor;
struct ActiveNodes;
struct VersionRecord;

class BoardSupervision : public QObject {
  Q_OBJECT
 public:
  explicit BoardSupervision(DeviceControlDockWidget& panel);

  // Whether a failure is a lost link already told (and so stays silent).
  bool silentAfterLoss(const VARNMCAException& e);
  // Set once the loss of a board has been told; the monitors share it.
  bool deviceLostReported = false;

  VARNMonitor* monitor() const { return monitor_; }
  void setupMonitor();
  void fillConnectedChannelsList();
  int connectedChannelCount() const { return connectedChannels_; }

  // The warning line after an input check, from the line before it.
  static QString inputWarning(bool over, bool under, const QString& before);
  // The warning line as custom settings are switched on or off, the input
  // warnings kept; or a text of its own.
  void showCustomSettings(bool on);
  void setWarning(const QString& text);

  // The device information box's text; byAddress for a board reached by
  // its network address.
  static QString deviceInfoText(const Board& board, bool byAddress);
  static QString cpuServerLine(const VersionRecord& version);

  // The panel's notices, made on first use and kept by the dock; shown
  // without blocking, or waited for.
  custom_dialog* notice(int kind);
  void showNotice(int kind);
  void execNotice(int kind);

  // Register writes change settings behind the model's back: the next
  // change of page refreshes the panel.
  void noteRegistersWritten() { registersWritten_ = true; }

 public slots:
  void PingConnectedBoards();
  void CheckInputStatus();
  void EnableOVR_UNR(bool enable);
  void showDeviceInfo();
  void currentTabChanged(int index);

 private:
  DeviceControlDockWidget& panel_;
  const ActiveNodes& at_;
  QTimer* pingTimer_ = nullptr;
  VARNMonitor* monitor_ = nullptr;
  int connectedChannels_ = 1;
  bool registersWritten_ = false;
  std::map<int, QPointer<custom_dialog>> notices_;
};

}  // namespace VARN
