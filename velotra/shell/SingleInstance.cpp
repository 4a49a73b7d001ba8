#include "SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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
  const LockResult lock = lockFile();
  if (lock == LockResult::Locked) {
    role_ = setUpSegment() ? Role::First : Role::Alone;
    return role_;
  }
  if (lock == LockResult::Unavailable) {
    role_ = Role::Alone;  // no lock can be kept here at all
    return role_;
  }
  for (int i = 0; i < kAttachTries; ++i) {
    if (attachSegment()) {
      role_ = Role::Second;
      return role_;
    }
    QThread::msleep(kAttachPauseMs);
  }
  role_ = Role::Alone;
  return role_;
}

namespace {

// Maps a segment opened as fd when it is the user's own and holds the whole
// slot; closes fd in every case.
char* mapOwnSegment(int fd) {
  struct stat st {};
  char* data = nullptr;
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
      st.st_size >= SingleInstance::kSegmentSize) {
    void* at = ::mmap(nullptr, SingleInstance::kSegmentSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (at != MAP_FAILED) data = static_cast<char*>(at);
  }
  ::close(fd);
  return data;
}

}  // namespace

// We hold the lock, so a segment of this name left behind was made by an
// instance that has ended: it is taken over and cleared.
bool SingleInstance::setUpSegment() {
  const QByteArray name = segmentName(key_);
  const int fd = ::shm_open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() ||
      (st.st_size < kSegmentSize && ::ftruncate(fd, kSegmentSize) != 0)) {
    ::close(fd);
    return false;
  }
  data_ = mapOwnSegment(fd);
  if (!data_) return false;
  ownsSegment_ = true;
  return writeText(QString(), 0);
}

bool SingleInstance::attachSegment() {
  const int fd = ::shm_open(segmentName(key_).constData(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return false;
  data_ = mapOwnSegment(fd);
  return data_ != nullptr;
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
