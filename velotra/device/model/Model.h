// The root of the device tree: the open boards, the active channel, the
// connection slots that hold the device adapter's records, and the five
// device-event callbacks it registers with the adapter when it is built.
//
// Boards and ROIs leave the tree by retire(): controllers let go of them
// first, and they are freed once control is back in the event loop (at the
// next freeRetired() where there is no application object), so a callback
// or a caller still holding one returns safely.
#pragma once

#include <QString>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ModelItem.h"
#include "Sarvok.h"
#include "varnmca.h"

namespace VARN {

class Board;
class Channel;
class Notifier;
class ParametrizedControllerBase;

// What the device tools keep beside a device record; the model creates it
// all zero and never reads it.
struct DeviceRecordState {
  DeviceHandle* record = nullptr;
  int32_t words[3] = {0, 0, 0};
};

class Model : public ModelItem {
 public:
  static constexpr int kConnectionSlots = 4;

  static Model& instance();
  ~Model() override;

  Channel* activeChannel() const { return activeChannel_; }
  // Event 1 when the channel differs from the current one; null is taken.
  void setActiveChannel(Channel* channel);

  std::vector<Board*> boards() const;
  // Appends unless it is in the list already; the model owns it.
  Board* addBoard(std::unique_ptr<Board> board);
  // Takes the board out of the list and hands it back.
  std::unique_ptr<Board> eraseBoard(Board* board);
  // Takes the board out, closes it and retires it; the active channel, when
  // it was one of its channels, becomes null first (event 1). A failed
  // close is thrown after that.
  void removeBoard(Board* board);
  // Board::open, then addBoard; exceptions pass through, nothing is added.
  Board* openBoard(const std::string& path, VARN_MCA_HANDLE handle = 0);
  Board* findBoardBySerial(uint32_t serial) const;
  Board* findBoardByAddress(const std::string& address) const;

  // The slot record of the channel, or null when no slot holds it.
  DeviceHandle* getDeviceRecord(const Channel* channel) const;
  // Its slot 0 to 3, or -1.
  int getDeviceRecordSlot(const Channel* channel) const;
  DeviceHandle* connectionSlot(int slot) const;
  static VARN_MCA_HANDLE deviceRecordHandle(const DeviceHandle* record);
  // The companion of the record (word 2 holds its id), made on first use;
  // null for a null record.
  DeviceRecordState* getDeviceRecordState(DeviceHandle* record);

  // Nodes leaving the tree: controllers let go of them now, and they are
  // freed later (see above).
  void retire(std::vector<std::unique_ptr<ModelItem>> nodes);
  void freeRetired();
  size_t retiredCount() const { return retired_.size(); }

  // Boxes (Notifier.h). Without a notifier a notice is only logged.
  void setNotifier(Notifier* notifier) { notifier_ = notifier; }
  Notifier* notifier() const { return notifier_; }
  void postCritical(const QString& title, const QString& text);
  // Shows the notices posted so far.
  void flushNotices();

  // The five callbacks, as the adapter calls them.
  void onChannelConnected(DeviceHandle* record);
  void onChannelDisconnected(DeviceHandle* record);
  void onAcquisitionStarted(DeviceHandle* record);
  void onAcquisitionStopped(DeviceHandle* record);
  void onStaleConnection();

  // Controllers are told of retired nodes (Controller.h).
  void addController(ParametrizedControllerBase* controller);
  void removeController(ParametrizedControllerBase* controller);

 private:
  Model();
  Channel* channelOf(DeviceHandle* record, const char* callback) const;
  void acquisitionChanged(DeviceHandle* record, bool started);
  // Sets one of the channel's states the callbacks keep; false, with a
  // warning, when the channel lacks it. A refused set is logged.
  bool setChannelState(Channel* channel, const char* codename, const char* value,
                       const char* callback);
  void scheduleFree();

  std::vector<std::unique_ptr<Board>> boards_;
  Channel* activeChannel_ = nullptr;
  DeviceHandle* slots_[kConnectionSlots] = {nullptr, nullptr, nullptr, nullptr};
  std::vector<std::unique_ptr<DeviceRecordState>> companions_;
  std::vector<std::unique_ptr<ModelItem>> retired_;
  bool freePosted_ = false;
  std::vector<ParametrizedControllerBase*> controllers_;
  Notifier* notifier_ = nullptr;
  std::deque<std::pair<QString, QString>> notices_;
  bool flushPosted_ = false;
  bool flushing_ = false;
};

}  // namespace VARN
