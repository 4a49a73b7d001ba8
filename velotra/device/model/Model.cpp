/*
 * Turns the device adapter's events into changes of the device tree and owns the boards in it. An
 * event enters through a C callback, runs inside guarded() and reaches the single Model, which
 * resolves the record's handle to a Channel through the handle registry and sets a parameter on
 * it. When a board's last channel disconnects, removeBoard() closes the board and hands it to
 * retire(). Freeing nodes and showing notices are both put off to the event loop by a queued call,
 * each with a flag that keeps a second call from being posted while one is pending.
 */
#include "Model.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "Controller.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "LibHandled.h"
#include "Notifier.h"
#include "Units.h"

namespace VARN {

namespace {

// Looks the text up in the translation context "VARN::Model"; Qt gives the source text back when
// no translation is found.
QString tr(const char* text) { return QCoreApplication::translate("VARN::Model", text); }

// Runs one callback body; nothing it throws reaches the adapter.
template <typename Body>
void guarded(const char* name, Body body) {
  // The library's exception is caught ahead of the general one so that its error code gets into
  // the log. The handlers end here, so the freeing below also runs after a body that failed.
  try {
    body();
  } catch (const VARNMCAException& e) {
    logger().error("%s: %s [ERR %d]", name, e.message().c_str(), e.code());
  } catch (const std::exception& e) {
    logger().error("%s: %s", name, e.what());
  } catch (...) {
    logger().error("%s: unexpected failure", name);
  }
  // Without an event loop, what the callback retired goes now.
  if (!QCoreApplication::instance()) Model::instance().freeRetired();
}

std::string localClockText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[64] = {0};
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 print as "2024-03". The text is 19
  // characters long, the length onChannelConnected() compares.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

}  // namespace

extern "C" {
// The adapter takes plain functions that carry no object, so each callback finds the model through
// instance().
static void connectedCallback(DeviceHandle* r) {
  guarded("onChannelConnectedCallback", [r] { Model::instance().onChannelConnected(r); });
}
static void disconnectedCallback(DeviceHandle* r) {
  guarded("onChannelDisconnectedCallback", [r] { Model::instance().onChannelDisconnected(r); });
}
static void startedCallback(DeviceHandle* r) {
  guarded("onAcquisitionStartedCallback", [r] { Model::instance().onAcquisitionStarted(r); });
}
static void stoppedCallback(DeviceHandle* r) {
  guarded("onAcquisitionStoppedCallback", [r] { Model::instance().onAcquisitionStopped(r); });
}
static void staleCallback(DeviceHandle*) {
  guarded("onStaleConnectionCallback", [] { Model::instance().onStaleConnection(); });
}
}

Model& Model::instance() {
  static Model m;
  return m;
}

Model::Model() : ModelItem(nullptr, kTypeModel) {
  // What the tree's nodes use is built first, so that it is still there
  // when the root goes at exit.
  logger();
  // Function-local statics are destroyed in reverse order of their construction. Holders look
  // themselves up in the registry when they are destroyed, so it has to be complete before this
  // object is.
  touchHandleRegistry();
  units::adimensional();
  units::unspecified();
  units::seconds();
  units::milliseconds();
  units::microseconds();
  units::nanoseconds();
  units::volts();
  units::tensOfVolts();
  units::thousandths();
  nullParameterValue();
  // Registered last: an event that arrives from here on finds the log, the registry and the units
  // in place.
  SetCallback(SARVOK_EVENT_OPENED, connectedCallback);
  SetCallback(SARVOK_EVENT_CLOSING, disconnectedCallback);
  SetCallback(SARVOK_EVENT_RUNNING, startedCallback);
  SetCallback(SARVOK_EVENT_STOPPED, stoppedCallback);
  SetCallback(SARVOK_EVENT_STALE, staleCallback);
}

Model::~Model() {
  // The callbacks are taken back first, so that no event reaches a model that is being taken
  // apart.
  for (unsigned id = 0; id < 5; ++id) SetCallback(id, nullptr);
  // At exit the library may be gone already: the boards are freed, not closed.
  activeChannel_ = nullptr;
  // Cleared in the body, while the model's other members still exist for whatever a node's
  // destructor may use.
  retired_.clear();
  boards_.clear();
}

void Model::setActiveChannel(Channel* channel) {
  if (channel == activeChannel_) return;
  // Stored before the event goes out, so a listener that asks activeChannel() gets the new
  // channel.
  activeChannel_ = channel;
  notify(kEventActiveChannel, channel);
}

std::vector<Board*> Model::boards() const {
  std::vector<Board*> out;
  for (const auto& b : boards_) out.push_back(b.get());
  return out;
}

Board* Model::addBoard(std::unique_ptr<Board> board) {
  Board* raw = board.get();
  if (!raw) return nullptr;
  for (const auto& b : boards_)
    if (b.get() == raw) {
      // Two owners would free the board twice; the incoming pointer lets go and the entry in the
      // list stays the owner.
      board.release();  // already ours
      return raw;
    }
  boards_.push_back(std::move(board));
  return raw;
}

std::unique_ptr<Board> Model::eraseBoard(Board* board) {
  auto it = std::find_if(boards_.begin(), boards_.end(),
                         [board](const auto& b) { return b.get() == board; });
  if (it == boards_.end()) return nullptr;
  // Moved out before the erase, which would otherwise destroy the board along with its entry.
  std::unique_ptr<Board> out = std::move(*it);
  boards_.erase(it);
  return out;
}

// A board outside the tree stays with its owner. For one in the tree, a VARNMCAException from
// close() is kept until the board is retired, so a failed close can't leave it half removed.
void Model::removeBoard(Board* board) {
  if (!board) return;
  std::unique_ptr<Board> owned = eraseBoard(board);
  if (!owned) {
    board->close();  // not in the tree: only closed
    return;
  }
  std::optional<VARNMCAException> failure;
  try {
    owned->close();
  } catch (const VARNMCAException& e) {
    failure = e;
  }
  std::vector<std::unique_ptr<ModelItem>> nodes;
  nodes.push_back(std::move(owned));
  retire(std::move(nodes));
  if (failure) throw *failure;
}

Board* Model::openBoard(const std::string& path, VARN_MCA_HANDLE handle) {
  return addBoard(Board::open(path, this, handle));
}

Board* Model::findBoardBySerial(uint32_t serial) const {
  for (const auto& b : boards_)
    if (b->info().serial == serial) return b.get();
  return nullptr;
}

Board* Model::findBoardByAddress(const std::string& address) const {
  for (const auto& b : boards_)
    if (b->address() == address) return b.get();
  return nullptr;
}

VARN_MCA_HANDLE Model::deviceRecordHandle(const DeviceHandle* record) {
  // Going through uint32_t keeps the low 32 bits and drops any sign extension. A null record gives
  // 0, which the registry lookup answers with null.
  return record ? VARN_MCA_HANDLE(uint32_t(record->channelHandle)) : 0;
}

DeviceHandle* Model::getDeviceRecord(const Channel* channel) const {
  const int slot = getDeviceRecordSlot(channel);
  return slot < 0 ? nullptr : slots_[slot];
}

int Model::getDeviceRecordSlot(const Channel* channel) const {
  if (!channel) return -1;
  // Reads through the stored records, so a slot may hold only a record that is still alive;
  // onChannelDisconnected() clears it in time.
  for (int i = 0; i < kConnectionSlots; ++i)
    if (slots_[i] && deviceRecordHandle(slots_[i]) == channel->getHandle()) return i;
  return -1;
}

DeviceHandle* Model::connectionSlot(int slot) const {
  return slot >= 0 && slot < kConnectionSlots ? slots_[slot] : nullptr;
}

DeviceRecordState* Model::getDeviceRecordState(DeviceHandle* record) {
  if (!record) return nullptr;
  // Word 2 is an id into our table (1 upwards), never a pointer; an id we
  // did not give to this record gets a fresh companion.
  const int32_t id = record->ownerData;
  // The id is the position plus one: id 2 means companions_[1], and counts only if that entry
  // names this very record. With two entries in the table, a record that fails the test gets id 3.
  // Entries are not erased, so ids given out stay valid.
  if (id > 0 && size_t(id) <= companions_.size() && companions_[size_t(id) - 1]->record == record)
    return companions_[size_t(id) - 1].get();
  auto state = std::make_unique<DeviceRecordState>();
  state->record = record;
  companions_.push_back(std::move(state));
  record->ownerData = int32_t(companions_.size());
  return companions_.back().get();
}

// Only the pointer is kept, once per controller, so a controller has to be removed before it is
// destroyed.
void Model::addController(ParametrizedControllerBase* controller) {
  if (controller &&
      std::find(controllers_.begin(), controllers_.end(), controller) == controllers_.end())
    controllers_.push_back(controller);
}

void Model::removeController(ParametrizedControllerBase* controller) {
  controllers_.erase(std::remove(controllers_.begin(), controllers_.end(), controller),
                     controllers_.end());
}

void Model::retire(std::vector<std::unique_ptr<ModelItem>> nodes) {
  std::vector<ModelItem*> raw;
  for (const auto& n : nodes)
    if (n) raw.push_back(n.get());
  if (raw.empty()) return;
  // The active channel is dropped while its nodes are still alive, since isWithin() walks up their
  // parent links. One match is enough, as the channel is null afterwards.
  if (activeChannel_)
    for (ModelItem* n : raw)
      if (activeChannel_->isWithin(n)) {
        setActiveChannel(nullptr);
        break;
      }
  // A controller may add or remove controllers while it is told, so the walk uses a copy and skips
  // those that have left the list meanwhile.
  const auto controllers = controllers_;
  for (ParametrizedControllerBase* c : controllers)
    if (std::find(controllers_.begin(), controllers_.end(), c) != controllers_.end())
      c->nodesRetiring(raw);
  // Ownership moves only after the controllers have let go; until then the raw pointers handed to
  // them are kept alive by nodes.
  for (auto& n : nodes) retired_.push_back(std::move(n));
  scheduleFree();
}

void Model::scheduleFree() {
  QCoreApplication* app = QCoreApplication::instance();
  // One queued call frees whatever is retired before it runs. Without an application object
  // nothing is posted, and the nodes wait for the next freeRetired().
  if (!app || freePosted_) return;
  freePosted_ = true;
  QMetaObject::invokeMethod(
      app,
      [this] {
        // Reset before freeing, so that nodes retired by a destructor can post a call of their
        // own.
        freePosted_ = false;
        freeRetired();
      },
      Qt::QueuedConnection);
}

void Model::freeRetired() {
  std::vector<std::unique_ptr<ModelItem>> going;
  // The list is emptied before the first destructor runs; a node retired during the freeing lands
  // in retired_ and not in the vector being cleared.
  going.swap(retired_);
  going.clear();
}

void Model::postCritical(const QString& title, const QString& text) {
  // Queued before any early return, so a flush already pending shows this notice as well.
  notices_.emplace_back(title, text);
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    flushNotices();
    return;
  }
  if (flushPosted_) return;
  flushPosted_ = true;
  QMetaObject::invokeMethod(
      app,
      [this] {
        // Reset first because a box may stay open for long: a notice posted meanwhile queues
        // another flush, which returns at once on flushing_, and the loop already running shows
        // that notice.
        flushPosted_ = false;
        flushNotices();
      },
      Qt::QueuedConnection);
}

void Model::flushNotices() {
  // A box runs an event loop of its own: a flush that starts inside it
  // leaves the rest to the one already showing.
  if (flushing_) return;
  flushing_ = true;
  while (!notices_.empty()) {
    // Copied and popped before it is shown, since the box's event loop may append to the queue.
    const auto notice = notices_.front();
    notices_.pop_front();
    if (notifier_)
      notifier_->critical(notice.first, notice.second);
    else
      logger().log(kLevelInfo, "notice not shown: " + notice.second.toStdString());
  }
  flushing_ = false;
}

// ------------------------------------------------------------ callbacks

bool Model::setChannelState(Channel* channel, const char* codename, const char* value,
                            const char* callback) {
  ModelParameter* p = channel->getParameter(codename);
  if (!p) {
    logger().warning("%s: can't get parameter '%s' from '%s'", callback, codename,
                     channel->getName().c_str());
    return false;
  }
  // A refused set is logged and still gives true, so a disconnect goes on to its board check even
  // then.
  try {
    p->setValue(std::string(value));
  } catch (const VARNMCAException& e) {
    logger().error("%s: SetValue failed with exception: %s", callback, e.fullText().c_str());
  }
  return true;
}

Channel* Model::channelOf(DeviceHandle* record, const char* callback) const {
  // A null record arrives here as handle 0 and ends in the first warning. The kind is checked
  // before the cast so that the log tells a wrong handle from a wrong class.
  MCALibHandled* held = MCALibHandled::lookup(deviceRecordHandle(record));
  if (!held) {
    logger().warning("%s: handle IS NULL.", callback);
    return nullptr;
  }
  if (held->getHandleType() != VARN_MCA_KIND_CHANNEL) {
    logger().warning("%s: handle doesn't belong to a channel.", callback);
    return nullptr;
  }
  Channel* channel = dynamic_cast<Channel*>(held);
  if (!channel) logger().warning("%s: can't cast handle to VARN::Channel.", callback);
  return channel;
}

void Model::onChannelConnected(DeviceHandle* record) {
  const char* name = "onChannelConnectedCallback";
  logger().debug("onChannelConnectedCallback");
  if (!record) return;
  const VARN_MCA_HANDLE handle = deviceRecordHandle(record);
  // No holder means that the model has not opened this board itself. Only a record opened by
  // address goes on to find or open it here.
  if (!MCALibHandled::lookup(handle)) {
    logger().warning("onChannelConnectedCallback: handle IS NULL.");
    if (!record->openedByAddress) {
      logger().warning("onChannelConnectedCallback: handle IS still NULL!!!!!.");
      return;
    }
    try {
      const VARN_MCA_HANDLE boardHandle = VARN_MCA_GetAncestorHandle(handle, VARN_MCA_KIND_BOARD);
      // A board already in the tree with this serial is used again and not opened a second time.
      Board* board = boards_.empty() ? nullptr : findBoardBySerial(uint32_t(record->deviceNumber));
      if (!board) board = openBoard(std::string(), boardHandle);
      if (ModelParameter* waves = board->getParameter(PARAM_WAVEFORMS))
        if (waves->getValue().codename == TRUE) waves->setValue(std::string(FALSE));
    } catch (const VARNMCAException& e) {
      logger().log(kLevelWarning,
                   "onChannelConnectedCallback: Error adding board to model: " + e.message());
      return;
    }
    // Asked again because a board that was found or opened need not have brought a holder for this
    // handle; without one there is no channel to mark.
    if (!MCALibHandled::lookup(handle)) {
      logger().warning("onChannelConnectedCallback: handle IS still NULL!!!!!.");
      return;
    }
  }
  Channel* channel = channelOf(record, name);
  if (!channel) return;
  if (!setChannelState(channel, MODEL_PARAM_CH_CONNECTED, MODEL_VALUE_TRUE, name)) return;
  // A live record is never overwritten: with every slot taken the record
  // holds no slot, and getDeviceRecord says so.
  int free = -1;
  // A record whose handle is 0 counts as a free slot too. With slots 0 and 1 taken, free becomes 2
  // and the loop ends.
  for (int i = 0; i < kConnectionSlots && free < 0; ++i)
    if (!slots_[i] || deviceRecordHandle(slots_[i]) == 0) free = i;
  if (free >= 0)
    slots_[free] = record;
  else
    logger().warning("onChannelConnectedCallback: no free connection slot for '%s'.",
                     channel->getName().c_str());
  Board* board = channel->getBoard();
  if (!board) return;
  try {
    ModelParameter* running = board->getParameter(PARAM_ACQRUNNING);
    // The clock is touched only while the board reports that no acquisition is running.
    if (running && running->getValue().number == 0) {
      const std::string here = localClockText();
      const std::string device = board->readDeviceDateTime();
      // Only date and time down to the second are compared, so anything the device adds after 19
      // characters is ignored. One second of difference is enough to set the clock; an empty
      // device text leaves it alone.
      if (!device.empty() && here.substr(0, 19) != device.substr(0, 19)) {
        logger().info("Updating device internal clock datetime");
        board->setDeviceDateTime();
      }
    }
  } catch (const VARNMCAException& e) {
    // A failed clock check leaves the channel connected and its slot in place.
    logger().log(kLevelWarning,
                 "onChannelConnectedCallback: Error checking device datetime: " + e.message());
  }
}

void Model::onChannelDisconnected(DeviceHandle* record) {
  logger().debug("onChannelDisconnectedCallback");
  if (!record) return;
  // The adapter frees the record after this callback: no slot may keep it,
  // whatever happens below.
  for (DeviceHandle*& slot : slots_)
    if (slot == record) slot = nullptr;
  Channel* channel = channelOf(record, "onChannelDisconnectedCallback");
  if (!channel) return;
  if (!setChannelState(channel, MODEL_PARAM_CH_CONNECTED, MODEL_VALUE_FALSE,
                       "onChannelDisconnectedCallback"))
    return;
  logger().info("Device disconnected.");
  Board* board = channel->getBoard();
  if (!board) {
    logger().warning("onChannelDisconnectedCallback: can't get VARN::Board form VARN::Channel.");
    return;
  }
  if (board->allChannelsDisconnected()) {
    // The board is retired, not deleted, so channel and board stay valid until this returns. If
    // the close fails, the exception goes to guarded() and the line below is not logged.
    removeBoard(board);
    logger().info("Board disconnected.");
  }
}

void Model::acquisitionChanged(DeviceHandle* record, bool started) {
  const char* name = started ? "onAcquisitionStartedCallback" : "onAcquisitionStoppedCallback";
  Channel* channel = channelOf(record, name);
  if (!channel) return;
  // Raised on every status poll: an unchanged state raises nothing.
  ModelParameter* acquiring = channel->getParameter(MODEL_PARAM_CH_ACQUISITION_STARTED);
  const char* target = started ? MODEL_VALUE_TRUE : MODEL_VALUE_FALSE;
  // A channel without the parameter passes this test on purpose: setChannelState() then logs the
  // warning.
  if (acquiring && acquiring->currentValue().codename == target) return;
  setChannelState(channel, MODEL_PARAM_CH_ACQUISITION_STARTED, target, name);
}

void Model::onAcquisitionStarted(DeviceHandle* record) { acquisitionChanged(record, true); }

void Model::onAcquisitionStopped(DeviceHandle* record) { acquisitionChanged(record, false); }

void Model::onStaleConnection() {
  // Posted, so that with an application object the box opens from the event loop and not inside
  // the adapter's callback.
  postCritical(tr("Error"), tr("You selected an old connection which is not active anymore.\n"
                               "Start a new connection to use the device."));
}

}  // namespace VARN
