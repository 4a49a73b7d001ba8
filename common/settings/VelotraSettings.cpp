#include "VelotraSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "SettingsStamp.h"
#include "VelotraFileIo.h"

namespace {

// A category of the program's own: a silent run prints only those, and a
// store it cannot use must be said there too.
Q_LOGGING_CATEGORY(settingsNotes, "velotra.settings")

// True the first time a note is to be said in this process. The program
// and a library may each carry a copy of this code, with statics of their
// own; the environment is the process's one, and the process id keeps a
// child, which inherits it, saying its own notes.
bool firstTimeSaid(const QString& note) {
  static const char kSaid[] = "VELOTRA_SETTINGS_NOTES_SAID";
  const QByteArray mark =
      QByteArray::number(qint64(::getpid())) + ':' + QByteArray::number(qHash(note), 16);
  QList<QByteArray> said = qgetenv(kSaid).split(',');
  if (said.contains(mark)) return false;
  said.append(mark);
  qputenv(kSaid, said.join(','));
  return true;
}

QString joinKey(const QString& prefix, const QString& key) {
  if (prefix.isEmpty()) return key;
  if (key.isEmpty()) return prefix;
  return prefix + QLatin1Char('/') + key;
}

QString normalise(QString key) {
  // Most keys are already as the store spells them: one look at each character.
  const QChar* c = key.constData();
  const int n = key.size();
  bool plain = n == 0 || (c[0] != QLatin1Char('/') && c[n - 1] != QLatin1Char('/'));
  for (int i = 0; plain && i < n; ++i)
    plain = c[i] != QLatin1Char('\\') && !(c[i] == QLatin1Char('/') && i + 1 < n && c[i + 1] == QLatin1Char('/'));
  if (plain) return key;
  key.replace(QLatin1Char('\\'), QLatin1Char('/'));
  while (key.contains(QStringLiteral("//"))) key.replace(QStringLiteral("//"), QStringLiteral("/"));
  if (key.startsWith(QLatin1Char('/'))) key.remove(0, 1);
  if (key.endsWith(QLatin1Char('/'))) key.chop(1);
  return key;
}

bool startsWithGroup(const QString& key, const QString& prefix) {
  if (prefix.isEmpty()) return true;
  return key.size() > prefix.size() && key.at(prefix.size()) == QLatin1Char('/') &&
         key.startsWith(prefix, Qt::CaseInsensitive);
}

// The spelling of a new key: below a group stored in another spelling it
// joins that group.
QString newKeySpelling(const QStringList& keys, const QString& wanted) {
  const int slash = wanted.lastIndexOf(QLatin1Char('/'));
  if (slash > 0) {
    const QString parent = wanted.left(slash);
    for (const QString& k : keys) {
      if (startsWithGroup(k, parent)) return k.left(parent.size()) + wanted.mid(slash);
    }
  }
  return wanted;
}

// The stored spelling of a full key in store, or the key itself when it is new.
QString resolveIn(const QSettings& store, const QString& wanted) {
  if (store.contains(wanted)) return wanted;
  const QStringList keys = store.allKeys();
  for (const QString& k : keys)
    if (k.compare(wanted, Qt::CaseInsensitive) == 0) return k;
  return newKeySpelling(keys, wanted);
}

// The key as Qt's case-insensitive compare sees it: each UTF-16 unit folded
// (a low surrogate as part of its pair), so that two keys compare equal
// exactly when their folded forms are the same.
QString folded(const QString& key) {
  QString out = key;
  QChar* c = out.data();
  const int n = out.size();
  for (int i = 0; i < n; ++i) {
    const ushort u = c[i].unicode();
    if (u < 0x80) {
      if (u >= 'A' && u <= 'Z') c[i] = QChar(ushort(u + 32));
    } else if (QChar::isLowSurrogate(u) && i > 0 && QChar::isHighSurrogate(key.at(i - 1).unicode())) {
      c[i] = QChar(QChar::lowSurrogate(QChar::toCaseFolded(QChar::surrogateToUcs4(key.at(i - 1).unicode(), u))));
    } else {
      c[i] = QChar(QChar::toCaseFolded(u));
    }
  }
  return out;
}

// ---- values Qt keeps as a byte stream ----
//
// Qt writes a value that is neither text nor a number as "@Variant(" and the
// value's QDataStream bytes, and reads it back through QDataStream, whose
// list readers reserve the count the bytes give before reading one element:
// a damaged count asks for more memory than there is and ends the program
// at its first look at the store. So the bytes are walked here first, for the
// types a store holds, and a value that does not hold together is made
// plain text before Qt sees it.
class StreamWalk {
 public:
  explicit StreamWalk(const QByteArray& bytes) : b_(bytes) {}

  // One variant. Values of "@Variant(" use the type numbers of Qt 4.
  bool variant(int depth = 0) {
    quint32 type = 0;
    if (depth > 32 || !u32(&type)) return false;
    if (type >= 128 && type != 1024) type -= 97;  // Qt 4's extended core types
    switch (type) {
      case 0:   // no value: Qt reads a text after it
      case 10:  // text
      case 18:  // locale
        return text();
      case 1:  // bool
        return take(1);
      case 7:  // character
        return take(2);
      case 2:   // int
      case 3:   // unsigned
      case 14:  // date
      case 15:  // time
      case 38:  // float
        return take(4);
      case 4:
      case 5:
      case 6:   // 64-bit integers, double
      case 21:  // size
      case 25:  // point
        return take(8);
      case 16:  // date and time
        return take(9);
      case 67:  // colour
        return take(11);
      case 19:
      case 22:
      case 23:
      case 26:  // rectangle, sizes, lines and points of doubles
        return take(16);
      case 20:
      case 24: return take(32);
      case 12:  // bytes
      case 17:  // address
        return bytes();
      case 11: {  // list of texts
        quint32 n = 0;
        if (!count(&n, 4)) return false;
        for (quint32 i = 0; i < n; ++i)
          if (!text()) return false;
        return true;
      }
      case 9: {  // list of variants
        quint32 n = 0;
        if (!count(&n, 4)) return false;
        for (quint32 i = 0; i < n; ++i)
          if (!variant(depth + 1)) return false;
        return true;
      }
      case 8:
      case 28: {  // maps
        quint32 n = 0;
        if (!count(&n, 8)) return false;
        for (quint32 i = 0; i < n; ++i)
          if (!text() || !variant(depth + 1)) return false;
        return true;
      }
      case 127: {  // a type of the program's own, by its name
        quint32 n = 0;
        if (!u32(&n) || n == 0xFFFFFFFFu || !take(n)) return false;
        const QByteArray name = b_.mid(pos_ - int(n), int(n));
        if (name != QByteArrayLiteral("QList<QColor>") + '\0') return false;
        quint32 colours = 0;
        return count(&colours, 11) && take(qint64(colours) * 11);
      }
      default:  // a type no store of the program holds
        return false;
    }
  }

 private:
  bool take(qint64 n) {
    if (n < 0 || n > b_.size() - pos_) return false;
    pos_ += int(n);
    return true;
  }
  bool u32(quint32* v) {
    if (!take(4)) return false;
    *v = qFromBigEndian<quint32>(b_.constData() + pos_ - 4);
    return true;
  }
  bool text() {
    quint32 n = 0;
    return u32(&n) && (n == 0xFFFFFFFFu || (n % 2 == 0 && take(n)));
  }
  bool bytes() {
    quint32 n = 0;
    return u32(&n) && (n == 0xFFFFFFFFu || take(n));
  }
  // A count of elements that each take at least `least` bytes.
  bool count(quint32* n, int least) { return u32(n) && qint64(*n) * least <= b_.size() - pos_; }

  const QByteArray& b_;
  int pos_ = 0;
};

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The text of an INI value from `from` as Qt reads it: escapes, quotes, up
// to the end of the line or of a list element. `quoted` is whether `from`
// is inside quotes.
QString iniText(const QByteArray& raw, int from, bool quoted) {
  static const char codes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                  {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
  QString out;
  int i = from;
  const int to = raw.size();
  while (i < to) {
    const char c = raw.at(i);
    if (c == '\\') {
      if (++i >= to) break;
      const char e = raw.at(i++);
      bool known = false;
      for (const auto& code : codes)
        if (e == code[0]) {
          out += QLatin1Char(code[1]);
          known = true;
        }
      if (known) continue;
      if (e == 'x' || (e >= '0' && e <= '7')) {
        const bool hex = e == 'x';
        // Unsigned, as long escapes run past 16 bits: Qt keeps the low 16.
        unsigned v = hex ? 0u : unsigned(e - '0');
        if (hex && (i >= to || !isHex(raw.at(i)))) continue;
        while (i < to && (hex ? isHex(raw.at(i)) : (raw.at(i) >= '0' && raw.at(i) <= '7'))) {
          const char d = raw.at(i++);
          v = hex ? (v << 4) + unsigned(d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10)
                  : (v << 3) + unsigned(d - '0');
        }
        out += QChar(ushort(v));
      } else if ((e == '\n' || e == '\r') && i < to && (raw.at(i) == '\n' || raw.at(i) == '\r') &&
                 raw.at(i) != e) {
        ++i;
      }
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    if (!quoted && (c == ',' || c == '\n' || c == '\r')) break;
    out += QLatin1Char(c);
    ++i;
  }
  while (out.endsWith(QLatin1Char(' ')) || out.endsWith(QLatin1Char('\t'))) out.chop(1);
  return out;
}

// Makes every stored stream of the INI text that does not hold together
// plain text ("@DamagedVariant(" in place of "@Variant("); true when one
// was.
bool plainDamagedStreams(QByteArray* raw, QStringList* keys) {
  static const QByteArray kVariant("@Variant("), kDateTime("@DateTime(");
  bool changed = false;
  for (const QByteArray& mark : {kVariant, kDateTime}) {
    for (int at = raw->indexOf(mark); at >= 0; at = raw->indexOf(mark, at + 1)) {
      if (at > 0 && raw->at(at - 1) == '@') continue;  // "@@" is text that begins with "@"
      const int lineStart = raw->lastIndexOf('\n', at) + 1;
      int quotes = 0;
      for (int i = lineStart; i < at; ++i) {
        if (raw->at(i) == '\\')
          ++i;
        else if (raw->at(i) == '"')
          ++quotes;
      }
      const QString value = iniText(*raw, at, quotes % 2 == 1);
      if (!value.endsWith(QLatin1Char(')'))) continue;  // Qt reads it as text
      const QByteArray stream = value.mid(mark.size()).toLatin1();
      StreamWalk walk(stream);
      // A date and time is stored in the stream of Qt 5.6: its type and a
      // null flag, then fixed fields and a time zone's name.
      const bool sound = mark == kVariant ? walk.variant()
                                          : stream.size() >= 5 &&
                                                qFromBigEndian<quint32>(stream.constData()) == 16;
      if (sound) continue;
      const int eq = raw->indexOf('=', lineStart);
      if (keys)
        keys->append(
            QString::fromUtf8(raw->mid(lineStart, eq > lineStart && eq < at ? eq - lineStart : 0)));
      // The file's size changes with it, so that a QSettings that read it before
      // sees it changed even within the same millisecond.
      raw->replace(at, mark.size(), "@Damaged" + mark.mid(1));
      changed = true;
    }
  }
  return changed;
}

// A file's size, time and inode, read without converting its time (a
// local time costs a look at the zone's file); size -1 where there is none.
velotra::FileStamp stampFrom(const struct stat& st) {
  velotra::FileStamp stamp;
  stamp.size = static_cast<std::int64_t>(st.st_size);
  stamp.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  return stamp;
}

velotra::FileStamp stampOf(const QByteArray& path, bool* regular = nullptr) {
  struct stat st {};
  if (::stat(path.constData(), &st) != 0) return velotra::FileStamp();
  if (regular) *regular = S_ISREG(st.st_mode);
  return stampFrom(st);
}

// The file a store is to read: the store's own, checked once for each
// state of it (its size and time) and written back with its damaged streams
// made text, before any QSettings of the process reads it; or, where it may
// not or cannot be written, a mended copy of the process's own.
QString storeToOpen(const QString& path, bool mayWrite, bool* unreadable = nullptr) {
  static QMutex mutex;
  static QHash<QString, velotra::FileStamp> checked;
  static QSet<QString> refused;
  // The copies made for stores that are not to be written, by the state of
  // the file they were made of: a store opened again while that holds goes
  // on with the copy, and with what was set in it.
  static QHash<QString, QPair<velotra::FileStamp, QString>> copied;
  if (unreadable) *unreadable = false;
  bool regular = false;
  const QByteArray name = QFile::encodeName(path);
  const velotra::FileStamp stamp = stampOf(name, &regular);
  struct stat own {};
  const bool link = ::lstat(name.constData(), &own) == 0 && S_ISLNK(own.st_mode);
  if (stamp.size < 0 && !link) return path;  // a new store
  QMutexLocker lock(&mutex);
  if (regular && !link && checked.value(path) == stamp) return path;
  if (regular && copied.contains(path) && copied.value(path).first == stamp)
    return copied.value(path).second;
  // Read here first, as every file is: a FIFO, a device or a folder in its
  // place would otherwise keep the program waiting for good, or fill its
  // memory, when Qt opens it.
  std::string bytes, error;
  if (!velotra::readRegularFile(path.toStdString(), 64u << 20, &bytes, &error)) {
    if (unreadable) *unreadable = true;
    if (!refused.contains(path) && firstTimeSaid(QStringLiteral("refused ") + path))
      qCWarning(settingsNotes,
                "The settings file %s cannot be used (%s); its settings are read as unset and none "
                "are kept.",
                qPrintable(path), error.c_str());
    refused.insert(path);
    // An empty store of its own, which no write can create: nothing set in
    // it is kept, nor seen by another store.
    return QStringLiteral("/dev/null/refused-") + QString::number(qHash(path), 16) +
           QStringLiteral(".conf");
  }
  refused.remove(path);
  QByteArray raw = QByteArray::fromStdString(bytes);
  QStringList keys;
  const bool damagedStreams = plainDamagedStreams(&raw, &keys);
  if (!damagedStreams && !(link && mayWrite)) {
    checked.insert(path, stamp);
    return path;
  }
  const QString damaged = keys.join(QStringLiteral(", "));
  // A store that is a link is read through it, never written through it:
  // the link may lead anywhere, into another account's files too.
  if (mayWrite && !link &&
      velotra::replaceFile(path.toStdString(), raw.constData(), std::size_t(raw.size()), &error)) {
    qCWarning(
        settingsNotes,
        "The settings file %s held damaged values (%s); they are kept as text and read as unset.",
        qPrintable(path), qPrintable(damaged));
    checked.insert(path, stampOf(QFile::encodeName(path)));
    return path;
  }
  // Made only when a copy is needed: a folder made at every start is left
  // behind in the temporary folder by each process that is killed.
  static QTemporaryDir copies;
  const QString copy = copies.filePath(QString::number(qHash(path), 16) + QStringLiteral(".conf"));
  std::string copyError;
  if (!copies.isValid() || !velotra::replaceFile(copy.toStdString(), raw.constData(),
                                                 std::size_t(raw.size()), &copyError))
    return QString();  // an empty store rather than one that cannot be read
  copied.insert(path, qMakePair(stamp, copy));
  if (link && mayWrite && firstTimeSaid(QStringLiteral("link ") + path))
    qCWarning(settingsNotes,
              "The settings file %s is a symbolic link: its settings are read through it, but "
              "none are written through it; what is changed is kept only until the program "
              "ends. Put a file in the link's place to keep settings.",
              qPrintable(path));
  if (damagedStreams && firstTimeSaid(QStringLiteral("copied ") + path + damaged))
    qCWarning(settingsNotes,
              "The settings file %s holds damaged values (%s); they are read as unset%s%s.",
              qPrintable(path), qPrintable(damaged),
              error.empty() ? "" : ", and the file cannot be mended: ", error.c_str());
  return copy;
}

// Where Qt keeps a store of the organisation, found without opening the
// store itself: a QSettings reads its file as it is made, and a FIFO there
// would hold the program up for good.
QString storePath(QSettings::Scope scope) {
  const QString probe = QSettings(QSettings::NativeFormat, scope,
                                  QString::fromLatin1(VelotraSettings::kOrganisation),
                                  QStringLiteral("Velotra-store-folder"))
                            .fileName();
  return QFileInfo(probe).absoluteDir().filePath(
      QString::fromLatin1(VelotraSettings::kApplication) + QStringLiteral(".conf"));
}

// Qt fixes the folders of its stores at their first use in the process.
const QString& userStorePath() {
  static const QString path = storePath(QSettings::UserScope);
  return path;
}

const QString& systemStorePath() {
  static const QString path = storePath(QSettings::SystemScope);
  return path;
}

std::atomic<std::uint64_t> g_writes{0};

}  // namespace

namespace {

// The stamps of the store's files, taken again only where they may have
// changed. A document reads the preferences for each peak it adds, and a
// look at each of the four files every time cost more than the rest of the
// read. The files' folders are watched instead: the system queues a change
// there before the call that made it returns, so one look at the queue (a
// read that finds it empty) says that every file is as it was. A file is
// looked at every time where no watch can vouch for it: a folder on a
// network or user-space file system, which another machine may change
// unseen, one reached through a link, or a file that is a link or has
// another name elsewhere. The watch is set up only where the program's
// start asks for it (start()); until then every file is looked at every
// time.
class StoreWatch {
 public:
  static StoreWatch& instance() {
    static StoreWatch watch;
    return watch;
  }

  void start() {
    std::lock_guard<std::mutex> lock(mutex_);
    wanted_ = true;
  }

  void stamp(const QByteArray (&files)[4], velotra::FileStamp (&out)[4]) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (forked_) {
      forked_ = false;
      drop();  // the parent's queue, which is not this process's to read
    }
    bool changed = fd_ < 0;
    if (fd_ >= 0) {
      bool moved = false;
      alignas(inotify_event) char buf[4096];
      for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
        changed = true;
        for (ssize_t at = 0; at < n;) {
          const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
          // A folder made, moved or removed, or events lost: the watches
          // may belong elsewhere now.
          if (e->mask & (IN_ISDIR | IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))
            moved = true;
          at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
      }
      if (moved) drop();
    }
    if (fd_ < 0 && wanted_ && !unwatchable_) arm(files);
    for (int i = 0; i < 4; ++i)
      if (changed || !watched_[i]) last_[i] = look(files[i], &watched_[i], folderWatched_[i]);
    for (int i = 0; i < 4; ++i) out[i] = last_[i];
  }

 private:
  static constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB |
                                           IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                           IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

  // File systems whose changes all pass through this machine's kernel.
  static bool local(const QByteArray& folder) {
    struct statfs fs {};
    if (::statfs(folder.constData(), &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
      case 0xEF53UL:      // ext2, ext3, ext4
      case 0x58465342UL:  // xfs
      case 0x9123683EUL:  // btrfs
      case 0x01021994UL:  // tmpfs
      case 0x858458F6UL:  // ramfs
      case 0xF2F52010UL:  // f2fs
      case 0x2FC12FC1UL:  // zfs
      case 0xCA451A4EUL:  // bcachefs
      case 0x3153464AUL:  // jfs
      case 0x52654973UL:  // reiserfs
      case 0x794C7630UL:  // overlay
        return true;
      default: return false;
    }
  }

  // Watches the folder of each file, each folder once; a folder that is
  // missing through the one that would hold it (its making shows there).
  void arm(const QByteArray (&files)[4]) {
    // A child made by fork alone gets a queue of its own; the lock is held
    // across the fork, so that the child's copy of it is free.
    static std::once_flag atFork;
    std::call_once(atFork, [] {
      ::pthread_atfork([] { instance().mutex_.lock(); }, [] { instance().mutex_.unlock(); },
                       [] {
                         instance().mutex_.unlock();
                         instance().forked_ = true;
                       });
    });
    for (bool& w : folderWatched_) w = false;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
      unwatchable_ = true;  // every file looked at every time
      return;
    }
    QByteArray asked[4];
    bool answer[4] = {};
    int count = 0;
    const auto watch = [&](const QByteArray& folder, bool* missing) {
      *missing = false;
      for (int k = 0; k < count; ++k)
        if (asked[k] == folder) return answer[k];
      // Not through a link: a link may be pointed elsewhere unseen.
      const int error =
          ::inotify_add_watch(fd_, folder.constData(), kEvents | IN_DONT_FOLLOW) < 0 ? errno : 0;
      if (error == ENOENT) {
        *missing = true;
        return false;
      }
      asked[count] = folder;
      answer[count] = error == 0 && local(folder);
      return answer[count++];
    };
    for (int i = 0; i < 4; ++i) {
      const int slash = files[i].lastIndexOf('/');
      if (slash <= 0) continue;
      const QByteArray folder = files[i].left(slash);
      bool missing = false;
      folderWatched_[i] = watch(folder, &missing);
      const int up = folder.lastIndexOf('/');
      if (missing && up > 0) folderWatched_[i] = watch(folder.left(up), &missing);
    }
  }

  void drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  // The file's stamp, and whether its folder's watch vouches for it from
  // here on: it is missing, or a plain file of one name.
  static velotra::FileStamp look(const QByteArray& path, bool* watched, bool folderWatched) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
      *watched = folderWatched && errno == ENOENT;
      return velotra::FileStamp();
    }
    *watched = folderWatched && S_ISREG(st.st_mode) && st.st_nlink <= 1;
    return S_ISLNK(st.st_mode) ? stampOf(path) : stampFrom(st);
  }

  std::mutex mutex_;
  int fd_ = -1;
  bool folderWatched_[4] = {};
  bool watched_[4] = {};
  velotra::FileStamp last_[4];
  bool forked_ = false;  // under the lock
  bool wanted_ = false;  // the program's start asked for the watch
  bool unwatchable_ = false;  // the system gave no queue
};

}  // namespace

namespace {

// The files a store of the organisation and application reads, in Qt's
// order: the user's for the application and for the organisation, then the
// machine's.
const QByteArray (&storeFiles())[4] {
  static const QByteArray files[4] = {
      QFile::encodeName(userStorePath()),
      QFile::encodeName(QFileInfo(userStorePath()).absolutePath() + QStringLiteral(".conf")),
      QFile::encodeName(systemStorePath()),
      QFile::encodeName(QFileInfo(systemStorePath()).absolutePath() + QStringLiteral(".conf"))};
  return files;
}

}  // namespace

velotra::SettingsStamp velotra::userSettingsStamp() {
  SettingsStamp stamp;
  stamp.writes = g_writes.load();
  StoreWatch::instance().stamp(storeFiles(), stamp.files);
  return stamp;
}

void velotra::watchUserSettings() {
  StoreWatch::instance().start();
  FileStamp files[4];
  StoreWatch::instance().stamp(storeFiles(), files);
}

// ---- the user's store as read ----
//
// The program opens the user's store again and again, mostly for a value or
// two. Each QSettings made of it looks at each of the four files it reads,
// and each key it does not hold costs a look at every key. What one of them
// read is kept for the process as a view, with the stamp of the files as
// they were, and a store opened while the stamp holds reads from the view
// without a QSettings of its own. Since the library is one for the process,
// the documents made by libHarlin read the view the program's start took.

struct VelotraSettings::View {
  velotra::SettingsStamp stamp;
  QSettings::Status status = QSettings::NoError;
  QStringList keys;                   // as the store lists them
  QHash<QString, QVariant> values;    // by stored spelling
  QHash<QString, QString> spellings;  // folded key -> its first stored spelling

  // The stored spelling of a full key; null when it is not stored.
  QString stored(const QString& wanted) const {
    if (values.contains(wanted)) return wanted;
    return spellings.value(folded(wanted));
  }
};

namespace {
std::mutex g_viewMutex;
}  // namespace

std::shared_ptr<const VelotraSettings::View>& VelotraSettings::keptView() {
  static std::shared_ptr<const View> kept;  // the last view taken; under g_viewMutex
  return kept;
}

VelotraSettings::VelotraSettings() : VelotraSettings(velotra::userSettingsStamp()) {}

VelotraSettings::VelotraSettings(const velotra::SettingsStamp& now) {
  {
    std::lock_guard<std::mutex> lock(g_viewMutex);
    const std::shared_ptr<const View>& kept = keptView();
    if (kept && kept->stamp == now) {
      view_ = kept;
      return;
    }
  }
  openUserStore();
  mayKeepView_ = true;
}

VelotraSettings::VelotraSettings(const QString& iniFile)
    : store_(std::make_unique<QSettings>(storeToOpen(iniFile, true), QSettings::IniFormat)) {}

void VelotraSettings::openUserStore() const {
  const QString& own = userStorePath();
  const QString file = storeToOpen(own, true);
  // After the check, which may mend the file, and before Qt reads it: what
  // changes later shows as another stamp.
  opened_ = velotra::userSettingsStamp();
  store_ = file == own ? std::make_unique<QSettings>(QString::fromLatin1(kOrganisation),
                                                     QString::fromLatin1(kApplication))
                       : std::make_unique<QSettings>(file, QSettings::IniFormat);
}

QSettings& VelotraSettings::store() const {
  if (!store_) openUserStore();
  return *store_;
}

const VelotraSettings::View* VelotraSettings::view() const {
  const std::uint64_t writes = g_writes.load();
  if (view_) {
    if (view_->stamp.writes == writes) return view_.get();
    // Written since: the store as it is now, through a QSettings.
    view_.reset();
    return nullptr;
  }
  if (!mayKeepView_ || opened_.writes != writes) return nullptr;
  mayKeepView_ = false;
  auto v = std::make_shared<View>();
  v->stamp = opened_;
  v->status = store_->status();
  v->keys = store_->allKeys();
  v->values.reserve(v->keys.size());
  for (const QString& k : v->keys) {
    v->values.insert(k, store_->value(k));
    const QString f = folded(k);
    if (!v->spellings.contains(f)) v->spellings.insert(f, k);
  }
  {
    std::lock_guard<std::mutex> lock(g_viewMutex);
    keptView() = v;
  }
  view_ = std::move(v);
  return view_.get();
}

QString VelotraSettings::fullKey(const QString& key) const {
  if (groups_.isEmpty()) return normalise(key);
  return normalise(joinKey(groups_.join(QLatin1Char('/')), normalise(key)));
}

QString VelotraSettings::resolve(const QString& key) const {
  const QString wanted = fullKey(key);
  if (const View* v = view()) {
    const QString stored = v->stored(wanted);
    return stored.isNull() ? newKeySpelling(v->keys, wanted) : stored;
  }
  return resolveIn(store(), wanted);
}

QVariant VelotraSettings::value(const QString& key, const QVariant& defaultValue) const {
  if (const View* v = view()) {
    const QString stored = v->stored(fullKey(key));
    return stored.isNull() ? defaultValue : v->values.value(stored);
  }
  const QString k = resolve(key);
  return store().value(k, defaultValue);
}

namespace {
// The value is already stored: the same value, or the same text as which an
// INI file gives numbers and flags back. Writing it again would only write
// the whole file once more.
bool alreadyStored(const QVariant& stored, const QVariant& value) {
  if (!stored.isValid() || !value.isValid()) return false;
  if (stored.userType() == value.userType()) return stored == value;
  const int plain = value.userType();
  const bool textual = plain == QMetaType::Bool || plain == QMetaType::Int || plain == QMetaType::Double ||
                       plain == QMetaType::LongLong || plain == QMetaType::UInt;
  return stored.userType() == QMetaType::QString && textual && stored.toString() == value.toString();
}
}  // namespace

void VelotraSettings::setValue(const QString& key, const QVariant& value) {
  // A value the files hold already, as the kept view still shows them, is
  // not written; nor need the store be opened to find that out.
  if (const View* v = view(); v && v->stamp == velotra::userSettingsStamp()) {
    const QString stored = v->stored(fullKey(key));
    if (!stored.isNull() && alreadyStored(v->values.value(stored), value)) return;
  }
  const QString k = resolve(key);
  QSettings& s = store();
  if (s.contains(k) && alreadyStored(s.value(k), value)) return;
  s.setValue(k, value);
  ++g_writes;
}

bool VelotraSettings::contains(const QString& key) const {
  if (const View* v = view()) return !v->stored(fullKey(key)).isNull();
  const QString k = resolve(key);
  return store().contains(k);
}

void VelotraSettings::remove(const QString& key) {
  const QString wanted = fullKey(key);
  QSet<QString> doomed;
  QSettings& s = store();
  for (const QString& k : s.allKeys()) {
    if (k.compare(wanted, Qt::CaseInsensitive) == 0) doomed.insert(k);
    else if (startsWithGroup(k, wanted)) doomed.insert(k);
  }
  for (const QString& k : doomed) s.remove(k);
  if (doomed.isEmpty()) s.remove(wanted);
  ++g_writes;
}

void VelotraSettings::beginGroup(const QString& group) { groups_.append(normalise(group)); }

void VelotraSettings::endGroup() {
  if (!groups_.isEmpty()) groups_.removeLast();
}

QString VelotraSettings::group() const { return groups_.join(QLatin1Char('/')); }

QStringList VelotraSettings::storeKeys() const {
  if (const View* v = view()) return v->keys;
  return store().allKeys();
}

QStringList VelotraSettings::allKeys() const {
  const QString prefix = fullKey(QString());
  QStringList out;
  for (const QString& k : storeKeys())
    if (startsWithGroup(k, prefix)) out.append(prefix.isEmpty() ? k : k.mid(prefix.size() + 1));
  return out;
}

QStringList VelotraSettings::childKeys() const {
  QStringList out;
  for (const QString& k : allKeys())
    if (!k.contains(QLatin1Char('/')) && !out.contains(k, Qt::CaseInsensitive)) out.append(k);
  return out;
}

QStringList VelotraSettings::childGroups() const {
  QStringList out;
  for (const QString& k : allKeys()) {
    const int slash = k.indexOf(QLatin1Char('/'));
    if (slash < 0) continue;
    const QString g = k.left(slash);
    if (!out.contains(g, Qt::CaseInsensitive)) out.append(g);
  }
  return out;
}

// Reads the files again: from here on the object reads through a QSettings.
void VelotraSettings::sync() {
  store().sync();
  view_.reset();
  mayKeepView_ = false;
}

QSettings::Status VelotraSettings::status() const {
  if (const View* v = view()) return v->status;
  return store().status();
}

// ---- the machine-wide store ----

#ifndef VELOTRA_MACHINE_STORE
#define VELOTRA_MACHINE_STORE "/etc/velotra/Velotra.conf"
#endif
const char* const VelotraMachineSettings::kFixedPath = VELOTRA_MACHINE_STORE;

bool VelotraMachineSettings::overrideAllowed() {
#ifdef VELOTRA_MACHINE_STORE_OVERRIDE
  return true;
#else
  return false;
#endif
}

QString VelotraMachineSettings::path() {
  if (overrideAllowed()) {
    const QString named = qEnvironmentVariable(kPathVariable);
    if (!named.isEmpty()) return named;
  } else if (qEnvironmentVariableIsSet(kPathVariable) &&
             firstTimeSaid(QStringLiteral("machine store variable"))) {
    qCWarning(settingsNotes,
              "%s is set, but this program reads the machine-wide settings from %s only.",
              kPathVariable, kFixedPath);
  }
  return QString::fromUtf8(kFixedPath);
}

// Nothing here ever writes: QSettings only writes back what was changed.
VelotraMachineSettings::VelotraMachineSettings() {
  const QString file = path();
  store_ = std::make_unique<QSettings>(storeToOpen(file, false, &unreadable_), QSettings::IniFormat);
}

QVariant VelotraMachineSettings::value(const QString& key, const QVariant& defaultValue) const {
  return store_->value(resolveIn(*store_, normalise(key)), defaultValue);
}

bool VelotraMachineSettings::contains(const QString& key) const {
  return store_->contains(resolveIn(*store_, normalise(key)));
}

QStringList VelotraMachineSettings::allKeys() const { return store_->allKeys(); }

QSettings::Status VelotraMachineSettings::status() const { return store_->status(); }
