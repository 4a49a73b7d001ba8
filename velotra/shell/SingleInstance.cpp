#include "SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>
#include <QTextCodec>
#include <QThread>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kMagic[4] = {'V', 'L', 'T', '1'};
constexpr int kAttachTries = 40;  // a first instance sets up its segment right after taking the lock
constexpr int kAttachPauseMs = 50;

void putLength(char* at, uint32_t n) {
  for (int i = 0; i < 4; ++i) at[i] = char((n >> (8 * i)) & 0xff);
}

uint32_t getLength(const char* at) {
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= uint32_t(uint8_t(at[i])) << (8 * i);
  return n;
}

}  // namespace

const char* const SingleInstance::kWakeUp = "?/Wake me up";
const char* const SingleInstance::kDone = "_done";

QString SingleInstance::defaultKey() { return keyFor(QDir::homePath()); }

QString SingleInstance::keyFor(const QString& homeFolder) {
  const QByteArray home = QCryptographicHash::hash(homeFolder.toUtf8(), QCryptographicHash::Sha1).toHex();
  return QStringLiteral("Velotra-%1-%2").arg(getuid()).arg(QString::fromLatin1(home.left(12)));
}

SingleInstance::SingleInstance(QString key, QString lockFolder) : key_(std::move(key)), segment_(key_) {
  if (lockFolder.isEmpty()) lockFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  lockPath_ = QDir(lockFolder).absoluteFilePath(key_ + QStringLiteral(".lock"));
}

SingleInstance::~SingleInstance() {
  if (segment_.isAttached()) segment_.detach();
  if (lockFd_ >= 0) ::close(lockFd_);  // closing drops the lock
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
    if (segment_.attach(QSharedMemory::ReadWrite)) {
      if (segment_.size() >= kSegmentSize) {
        role_ = Role::Second;
        return role_;
      }
      segment_.detach();
    }
    QThread::msleep(kAttachPauseMs);
  }
  role_ = Role::Alone;
  return role_;
}

bool SingleInstance::setUpSegment() {
  if (!segment_.create(kSegmentSize, QSharedMemory::ReadWrite)) {
    if (segment_.error() != QSharedMemory::AlreadyExists || !segment_.attach(QSharedMemory::ReadWrite)) return false;
    // We hold the lock, so whoever made this segment has ended: take it
    // over, or drop it when it is too small to serve.
    if (segment_.size() < kSegmentSize) {
      segment_.detach();
      if (!segment_.create(kSegmentSize, QSharedMemory::ReadWrite)) return false;
    }
  }
  return writeText(QString());
}

bool SingleInstance::writeText(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  if (!segment_.isAttached() || bytes.size() > kTextCapacity) return false;
  if (!segment_.lock()) return false;
  char* data = static_cast<char*>(segment_.data());
  std::memcpy(data, kMagic, 4);
  putLength(data + 4, uint32_t(bytes.size()));
  std::memcpy(data + 8, bytes.constData(), size_t(bytes.size()));
  segment_.unlock();
  return true;
}

bool SingleInstance::handOver(const QString& text) { return role_ == Role::Second && writeText(text); }

std::optional<QString> SingleInstance::takeRequest() {
  if (role_ != Role::First || !segment_.lock()) return std::nullopt;
  char* data = static_cast<char*>(segment_.data());
  QString text;
  bool malformed = std::memcmp(data, kMagic, 4) != 0;
  const uint32_t length = malformed ? 0 : getLength(data + 4);
  if (length > uint32_t(kTextCapacity)) malformed = true;
  if (!malformed && length > 0) {
    QTextCodec::ConverterState state;
    text = QTextCodec::codecForMib(106)->toUnicode(data + 8, int(length), &state);
    if (state.invalidChars > 0 || std::memchr(data + 8, 0, length)) malformed = true;
  }
  const bool pending = malformed || (length > 0 && text != QLatin1String(kDone));
  if (pending) {
    const QByteArray done(kDone);
    std::memcpy(data, kMagic, 4);
    putLength(data + 4, uint32_t(done.size()));
    std::memcpy(data + 8, done.constData(), size_t(done.size()));
  }
  segment_.unlock();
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
