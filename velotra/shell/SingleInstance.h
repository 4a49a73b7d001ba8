// One window per user and home folder: the first start owns a small shared
// memory segment and polls it; a later start hands its file to it there and
// ends.
//
// Who owns the segment is decided by an exclusive lock on a file in the
// application-data folder, which the kernel drops when its holder ends in
// any way. So a segment left behind by a killed instance (shared memory
// outlives its processes) is recognised as stale, taken over and cleared,
// instead of making every later start hand over to nobody. Only processes
// of the same user can open the segment (it is created new, O_EXCL, with
// mode 0600); a name held by anything else is never used, only said.
//
// The segment is a named POSIX one, named by the whole key. Qt's System V
// segments are keyed by the inode of a file in the temporary folder, and two
// keys whose files share the low bits of their inodes meet on one segment:
// another window would take this one's requests.
//
// The segment holds a magic word, a serial number, the length of the text in
// bytes and the text in UTF-8: an absolute file path, or one of the markers
// "?/Wake me up", "!/Im new" and "_done". It is a slot for one request at a
// time: a later start writes only once the slot is free (empty or "_done"),
// so two starts at the same moment never overwrite each other, and it then
// waits until the receiver has answered its own serial with "_done". Readers
// and writers hold the segment's lock only while they copy; the receiver
// opens the file after releasing it.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

class SingleInstance {
 public:
  enum class Role {
    First,   // this process owns the segment
    Second,  // another instance runs: hand over and end
    Alone,   // neither (the segment could not be set up): run without hand-over
  };

  static constexpr int kSegmentSize = 8192;
  static constexpr int kHeaderSize = 12;
  static constexpr int kTextCapacity = kSegmentSize - kHeaderSize;
  // How long a second start waits for the slot, and then for the window to
  // take its request: long enough for a window busy opening the files of
  // several starts before it.
  static constexpr int kDefaultWaitMs = 30000;
  static const char* const kWakeUp;  // "?/Wake me up"
  static const char* const kDone;    // "_done"

  // The key names the segment; the lock file lives in lockFolder. Both
  // default to what the program uses: per user and home folder.
  explicit SingleInstance(QString key = defaultKey(), QString lockFolder = QString());
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Role start();
  Role role() const { return role_; }
  // Why this start runs alone although a window could run first or does:
  // the instance name is held by what is not this user's window (another
  // account's, not 0600, not of the slot's size, not this program's
  // content), or the running window cannot be reached. Empty otherwise.
  // The program says it on the console and in the window.
  QString problem() const { return problem_; }

  // Second start: writes the text (a path or a marker) once the slot is
  // free. False when it does not fit, the segment cannot be locked, or the
  // slot stays taken by other requests for waitMs.
  bool handOver(const QString& text, int waitMs = kDefaultWaitMs);
  // Second start, after handOver: waits until the first instance has taken
  // the request. When it has not within waitMs, the request is withdrawn
  // (so it is not opened after this start said it failed) and false comes
  // back.
  bool waitUntilTaken(int waitMs = kDefaultWaitMs);

  // First instance: the text found in the segment, if it is not empty and
  // not "_done"; the segment then holds "_done". Malformed content (bad
  // magic, length or UTF-8) is answered "_done" and reported as an empty
  // text. The lock is released before this returns.
  std::optional<QString> takeRequest();

  // Whether a text from the segment asks for a file to be opened.
  static bool isFileRequest(const QString& text);

  // Per user and home folder, so that two homes (or two users) never meet.
  static QString defaultKey();
  static QString keyFor(const QString& homeFolder);
  // The name of a key's segment among the system's shared memory objects.
  static QByteArray segmentName(const QString& key);
  // The same as a path, as people see it ("/dev/shm/Velotra-...").
  static QByteArray shownName(const QString& key);
  static QByteArray shownName(const QByteArray& segment);

 private:
  enum class LockResult { Locked, Held, Unavailable };
  LockResult lockFile();
  bool setUpSegment();
  // False, with the refusal when the segment is there but not ours.
  bool attachSegment(QString* refusal);
  void detachSegment();
  bool lockSlot();
  void unlockSlot();
  bool writeText(const QString& text, uint32_t serial);

  QString key_;
  QString lockPath_;
  int lockFd_ = -1;
  int slotLockFd_ = -1;  // guards every copy into or out of the slot
  char* data_ = nullptr;
  bool ownsSegment_ = false;
  Role role_ = Role::Alone;
  QString problem_;
  uint32_t serial_ = 0;  // of this start's last request
};
