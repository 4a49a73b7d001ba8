#include "SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTextCodec>
#include <QThread>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kMagic[4] = {'V', 'L', 'T', '2'};
constexpr int kAttachTries = 40;  // a first instance sets up its segment right after taking the lock
constexpr int kAttachPauseMs = 50;
constexpr int kSlotPauseMs = 20;  // how often a waiting start looks at the slot

void putLength(char* at, uint32_t n) {
  for (int i = 0; i < 4; ++i) at[i] = char((n >> (8 * i)) & 0xff);
}

uint32_t getLength(const char* at) {
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= uint32_t(uint8_t(at[i])) << (8 * i);
  return n;
}

// What the slot holds, read under the segment's lock.
struct Slot {
  bool ours = false;  // the magic word is there and the length fits
  uint32_t serial = 0;
  uint32_t length = 0;
  const char* text = nullptr;
  bool isDone() const { return length == 5 && std::memcmp(text, "_done", 5) == 0; }
  bool isFree() const { return ours && (length == 0 || isDone()); }
};

Slot readSlot(const char* data) {
  Slot slot;
  slot.ours = std::memcmp(data, kMagic, 4) == 0;
  if (!slot.ours) return slot;
  slot.serial = getLength(data + 4);
  slot.length = getLength(data + 8);
  slot.text = data + SingleInstance::kHeaderSize;
  if (slot.length > uint32_t(SingleInstance::kTextCapacity)) slot.ours = false;
  return slot;
}

void putSlot(char* data, uint32_t serial, const QByteArray& bytes) {
  std::memcpy(data, kMagic, 4);
  putLength(data + 4, serial);
  putLength(data + 8, uint32_t(bytes.size()));
  std::memcpy(data + SingleInstance::kHeaderSize, bytes.constData(), size_t(bytes.size()));
}

}  // namespace

const char* const SingleInstance::kWakeUp = "?/Wake me up";
const char* const SingleInstance::kDone = "_done";

QString SingleInstance::defaultKey() { return keyFor(QDir::homePath()); }

QString SingleInstance::keyFor(const QString& homeFolder) {
  const QByteArray home = QCryptographicHash::hash(homeFolder.toUtf8(), QCryptographicHash::Sha1).toHex();
  return QStringLiteral("Velotra-%1-%2").arg(getuid()).arg(QString::fromLatin1(home.left(12)));
}

QByteArray SingleInstance::segmentName(const QString& key) {
  return QByteArray("/") + QFile::encodeName(key).replace('/', '_');
}

SingleInstance::SingleInstance(QString key, QString lockFolder) : key_(std::move(key)) {
  if (lockFolder.isEmpty()) lockFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  lockPath_ = QDir(lockFolder).absoluteFilePath(key_ + QStringLiteral(".lock"));
}

SingleInstance::~SingleInstance() {
  detachSegment();
  if (slotLockFd_ >= 0) ::close(slotLockFd_);
  if (lockFd_ >= 0) ::close(lockFd_);  // closing drops the lock, after the segment is gone
}

SingleInstance::LockResult SingleInstance::lockFile() {
  QDir().mkpath(QFileInfo(lockPath_).absolutePath());
  const QByteArray path = QFile::encodeName(lockPath_);
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return LockResult::Unavailable;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? LockResult::Held : LockResult::Unavailable;
  }
  lockFd_ = fd;
  return LockResult::Locked;
}

SingleInstance::Role SingleInstance::start() {
  problem_.clear();
  const LockResult lock = lockFile();
  if (lock == LockResult::Locked) {
    role_ = setUpSegment() ? Role::First : Role::Alone;
    return role_;
  }
  if (lock == LockResult::Unavailable) {
    role_ = Role::Alone;  // no lock can be kept here at all
    return role_;
  }
  QString refusal;
  for (int i = 0; i < kAttachTries && refusal.isEmpty(); ++i) {
    if (attachSegment(&refusal)) {
      role_ = Role::Second;
      return role_;
    }
    if (refusal.isEmpty()) QThread::msleep(kAttachPauseMs);
  }
  // The window that runs cannot be reached: this start runs one of its own,
  // and says so, so that nobody wonders at two windows.
  problem_ =
      (refusal.isEmpty()
           ? QCoreApplication::translate("SingleInstance",
                                         "A Velotra window runs already, but it offers no "
                                         "instance name %1 to hand files to")
                 .arg(QString::fromLocal8Bit(shownName(key_)))
           : QCoreApplication::translate("SingleInstance", "A Velotra window runs already, but %1")
                 .arg(refusal)) +
      QCoreApplication::translate("SingleInstance", ": this start opened a window of its own.");
  role_ = Role::Alone;
  return role_;
}

namespace {

// Why an instance name that exists is not one this user's window made: not
// the user's own, not 0600, not of the slot's size, or holding what this
// program never writes. Empty when it is one (a stale one of ours).
QString foreignSegment(const QByteArray& name) {
  const QString shown = QString::fromLocal8Bit(SingleInstance::shownName(name));
  const auto held = [&shown](const QString& what) {
    return QCoreApplication::translate("SingleInstance",
                                       "another program holds the instance name %1 (%2)")
        .arg(shown, what);
  };
  const int fd = ::shm_open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
  if (fd < 0)
    return held(QCoreApplication::translate("SingleInstance", "it cannot be opened: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno))));
  struct stat st {};
  char head[SingleInstance::kHeaderSize] = {};
  QString why;
  if (::fstat(fd, &st) != 0)
    why = QString::fromLocal8Bit(std::strerror(errno));
  else if (st.st_uid != ::geteuid())
    why = QCoreApplication::translate("SingleInstance", "it belongs to account %1").arg(st.st_uid);
  else if ((st.st_mode & 07777) != 0600)
    why = QCoreApplication::translate("SingleInstance", "its mode is %1, not 0600")
              .arg(QStringLiteral("%1").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
  else if (st.st_size != SingleInstance::kSegmentSize)
    why = QCoreApplication::translate("SingleInstance", "it holds %1 bytes, not %2")
              .arg(qint64(st.st_size))
              .arg(SingleInstance::kSegmentSize);
  else if (::pread(fd, head, sizeof head, 0) != qint64(sizeof head) ||
           (std::memcmp(head, kMagic, 4) != 0 &&
            std::memcmp(head, "\0\0\0\0", 4) != 0))
    why = QCoreApplication::translate("SingleInstance", "it holds what this program never writes");
  ::close(fd);
  return why.isEmpty() ? QString() : held(why);
}

// Maps a segment opened as fd when it is the user's own, 0600, and holds
// the slot exactly; closes fd in every case.
char* mapOwnSegment(int fd) {
  struct stat st {};
  char* data = nullptr;
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0600 &&
      st.st_size == SingleInstance::kSegmentSize) {
    void* at = ::mmap(nullptr, SingleInstance::kSegmentSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (at != MAP_FAILED) data = static_cast<char*>(at);
  }
  ::close(fd);
  return data;
}

}  // namespace

// We hold the lock, so a segment of this name left behind was made by an
// instance that has ended: when it is one of ours it is removed, and the
// segment is made new, by this process alone (O_EXCL). One that is not ours
// is left as it is and said: this window then runs alone.
bool SingleInstance::setUpSegment() {
  const QByteArray name = segmentName(key_);
  int fd = -1;
  for (int tries = 0; tries < 2 && fd < 0; ++tries) {
    fd = ::shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 || errno != EEXIST) break;
    const QString why = foreignSegment(name);
    if (!why.isEmpty()) {
      problem_ = why + QCoreApplication::translate(
                           "SingleInstance",
                           ": this window runs alone, and a later start opens a window of its "
                           "own.");
      return false;
    }
    ::shm_unlink(name.constData());
  }
  if (fd < 0) return false;
  if (::ftruncate(fd, kSegmentSize) != 0) {
    ::close(fd);
    ::shm_unlink(name.constData());
    return false;
  }
  data_ = mapOwnSegment(fd);
  if (!data_) {
    ::shm_unlink(name.constData());
    return false;
  }
  ownsSegment_ = true;
  return writeText(QString(), 0);
}

bool SingleInstance::attachSegment(QString* refusal) {
  const QByteArray name = segmentName(key_);
  const int fd = ::shm_open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
  if (fd < 0) {
    // Not there yet (the window is setting it up), or not ours to open.
    if (errno != ENOENT) *refusal = foreignSegment(name);
    return false;
  }
  data_ = mapOwnSegment(fd);
  if (!data_) {
    *refusal = foreignSegment(name);
    return false;
  }
  if (std::memcmp(data_, kMagic, 4) == 0) return true;
  // Still zero while the window sets it up; anything else is not ours.
  if (std::memcmp(data_, "\0\0\0\0", 4) != 0) *refusal = foreignSegment(name);
  ::munmap(data_, kSegmentSize);
  data_ = nullptr;
  return false;
}

QByteArray SingleInstance::shownName(const QString& key) { return shownName(segmentName(key)); }

QByteArray SingleInstance::shownName(const QByteArray& segment) {
  return QByteArray("/dev/shm") + segment;
}

void SingleInstance::detachSegment() {
  if (!data_) return;
  ::munmap(data_, kSegmentSize);
  data_ = nullptr;
  if (ownsSegment_) ::shm_unlink(segmentName(key_).constData());
  ownsSegment_ = false;
}

bool SingleInstance::lockSlot() {
  if (!data_) return false;
  if (slotLockFd_ < 0) {
    const QByteArray path = QFile::encodeName(lockPath_ + QStringLiteral(".slot"));
    slotLockFd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (slotLockFd_ < 0) return false;
  }
  int r;
  do r = ::flock(slotLockFd_, LOCK_EX);
  while (r != 0 && errno == EINTR);
  return r == 0;
}

void SingleInstance::unlockSlot() {
  if (slotLockFd_ >= 0) ::flock(slotLockFd_, LOCK_UN);
}

bool SingleInstance::writeText(const QString& text, uint32_t serial) {
  const QByteArray bytes = text.toUtf8();
  if (bytes.size() > kTextCapacity || !lockSlot()) return false;
  putSlot(data_, serial, bytes);
  unlockSlot();
  return true;
}

bool SingleInstance::handOver(const QString& text, int waitMs) {
  const QByteArray bytes = text.toUtf8();
  if (role_ != Role::Second || bytes.size() > kTextCapacity) return false;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    if (!lockSlot()) return false;
    char* data = data_;
    const Slot slot = readSlot(data);
    if (slot.isFree()) {
      serial_ = slot.serial + 1;
      putSlot(data, serial_, bytes);
      unlockSlot();
      return true;
    }
    unlockSlot();
    if (clock.elapsed() >= waitMs) return false;
    QThread::msleep(kSlotPauseMs);
  }
}

bool SingleInstance::waitUntilTaken(int waitMs) {
  if (role_ != Role::Second) return false;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    if (!lockSlot()) return false;
    char* data = data_;
    const Slot slot = readSlot(data);
    // Another serial means ours was answered and a later start wrote since.
    const bool taken = !slot.ours || slot.serial != serial_ || slot.isDone();
    if (!taken && clock.elapsed() >= waitMs) {
      putSlot(data, serial_, QByteArray());  // withdrawn: the slot is free again
      unlockSlot();
      return false;
    }
    unlockSlot();
    if (taken) return true;
    QThread::msleep(kSlotPauseMs);
  }
}

std::optional<QString> SingleInstance::takeRequest() {
  if (role_ != Role::First || !lockSlot()) return std::nullopt;
  char* data = data_;
  const Slot slot = readSlot(data);
  QString text;
  bool malformed = !slot.ours;
  if (!malformed && slot.length > 0) {
    QTextCodec::ConverterState state;
    text = QTextCodec::codecForMib(106)->toUnicode(slot.text, int(slot.length), &state);
    if (state.invalidChars > 0 || std::memchr(slot.text, 0, slot.length)) malformed = true;
  }
  const bool pending = malformed || (slot.length > 0 && !slot.isDone());
  // The answer keeps the serial, so the start that wrote it sees it taken.
  if (pending) putSlot(data, slot.serial, QByteArray(kDone));
  unlockSlot();
  if (malformed) {
    std::fprintf(stderr, "Velotra: ignored a hand-over that is not a text this program writes\n");
    return std::nullopt;
  }
  if (!pending) return std::nullopt;
  return text;
}

bool SingleInstance::isFileRequest(const QString& text) {
  if (text.isEmpty()) return false;
  const QChar c = text.at(0);
  return c != QLatin1Char('!') && c != QLatin1Char('?') && c != QLatin1Char('_');
}
