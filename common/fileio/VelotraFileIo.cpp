#include "VelotraFileIo.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "VelotraImportPath.h"

namespace velotra {
namespace {

std::string reason(int err) { return std::generic_category().message(err); }

void fail(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string sizeText(std::size_t bytes) {
  if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// Writes everything or reports the error of the first write that failed.
int writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// Temporary names differ between processes by the process id and between
// threads of one process by this counter.
std::atomic<unsigned> g_tempCounter{0};

std::string tempNameFor(const std::string& target) {
  const std::string suffix =
      ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(g_tempCounter.fetch_add(1) + 1);
  const std::size_t slash = target.rfind('/');
  const std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
  std::string base = target.substr(baseStart);
  // The temporary name must be a valid name even where the target's is
  // already as long as a name may be.
  if (base.size() + suffix.size() > NAME_MAX) base.resize(NAME_MAX > suffix.size() ? NAME_MAX - suffix.size() : 0);
  return target.substr(0, baseStart) + base + suffix;
}

// One read of up to n bytes, again where a signal cut it short; on an
// error the file is closed and the error told.
VELOTRA_IMPORT_PATH ssize_t readSome(int fd, char* to, std::size_t n, const std::string& path, std::string* error) {
  for (;;) {
    const ssize_t got = ::read(fd, to, n);
    if (got >= 0 || errno != EINTR) {
      if (got < 0) {
        fail(error, "Cannot read " + path + ": " + reason(errno));
        ::close(fd);
      }
      return got;
    }
  }
}

// The pages of n bytes at p, made present before a read writes them: each
// first write to a page of fresh memory traps into the system, at a cost
// (in a virtual machine most of all) that one call for them all undercuts
// from about eight pages on. The call costs a fifth of that for a page
// present already, so memory used before (a buffer of the last file, given
// back and taken again) is left as it is: only where the first page and the
// last are both absent is the memory taken to be fresh.
#ifdef MADV_POPULATE_WRITE
VELOTRA_IMPORT_PATH bool pagePresent(std::uintptr_t page) {
  unsigned char present = 0;
  return ::mincore(reinterpret_cast<void*>(page), 1, &present) == 0 && (present & 1);
}
#endif

VELOTRA_IMPORT_PATH void presentForWriting(char* p, std::size_t n) {
#ifdef MADV_POPULATE_WRITE
  constexpr std::uintptr_t kPage = 4096, kFewestPages = 8;
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (at + kPage - 1) & ~(kPage - 1), last = (at + n) & ~(kPage - 1);
  if (last < first + kFewestPages * kPage || pagePresent(first) || pagePresent(last - kPage)) return;
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)n;
#endif
}

}  // namespace

VELOTRA_IMPORT_PATH bool readRegularFile(const std::string& path, std::size_t maxBytes, std::string* out, std::string* error) {
  return readRegularFile(path, maxBytes, nullptr, nullptr, nullptr, out, error);
}

VELOTRA_IMPORT_PATH bool readRegularFile(const std::string& path, std::size_t maxBytes,
                                         char* (*room)(void* context, std::size_t size),
                                         void* context, std::size_t* roomBytes, std::string* out,
                                         std::string* error) {
  out->clear();
  if (roomBytes) *roomBytes = std::string::npos;
  // Without O_NONBLOCK opening a FIFO waits for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    fail(error, "Cannot open " + path + ": " + reason(errno));
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    fail(error, "Cannot read " + path + ": " + reason(errno));
    ::close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    fail(error, path + (S_ISDIR(st.st_mode) ? " is a folder, not a file" : " is not a regular file"));
    ::close(fd);
    return false;
  }
  // Made only for a file that is refused: a fresh process pays for every
  // function it calls the first time.
  const auto tooLarge = [&path, maxBytes] { return path + " is larger than " + sizeText(maxBytes); };
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes) {
    fail(error, tooLarge());
    ::close(fd);
    return false;
  }
  // The size may change while the file is read: the bytes of the size it had
  // are read, or up to the limit where the system reports no size.
  const std::size_t expected = static_cast<std::size_t>(st.st_size);
  std::size_t have = 0;
  // The same reads as below, where the buffer never grows: a file of a known
  // size is read up to that size, one byte more showing that it grew.
  if (char* const mine = room && roomBytes && expected > 0 ? room(context, expected) : nullptr) {
    while (have < expected) {
      const ssize_t n = readSome(fd, mine + have, expected + 1 - have, path, error);
      if (n < 0) return false;
      if (n == 0) break;
      have += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (have > maxBytes) {
      fail(error, tooLarge());
      return false;
    }
    *roomBytes = have;
    return true;
  }
  out->reserve(expected + 1);
  presentForWriting(out->data(), expected + 1);
  out->resize(expected + 1);
  while (expected == 0 || have < expected) {
    if (have == out->size()) {
      if (have > maxBytes) {
        out->clear();
        fail(error, tooLarge());
        ::close(fd);
        return false;
      }
      out->resize(have + std::min<std::size_t>(have + 4096, maxBytes + 1 - have));
    }
    const ssize_t n = readSome(fd, &(*out)[have], out->size() - have, path, error);
    if (n < 0) {
      out->clear();
      return false;
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (have > maxBytes) {
    out->clear();
    fail(error, tooLarge());
    return false;
  }
  out->resize(have);
  return true;
}

namespace {

// Gives a new file its access. The group bits stay only when the file could
// be given the named group.
void applyAccess(int fd, const NewFileAccess& access) {
  unsigned mode = access.mode & 07777;
  if (!access.group.empty()) {
    const struct group* g = ::getgrnam(access.group.c_str());
    if (!g || ::fchown(fd, static_cast<uid_t>(-1), g->gr_gid) != 0) mode &= ~070u;
  }
  (void)::fchmod(fd, static_cast<mode_t>(mode));
}

// An unnamed file in the folder: it vanishes with the process unless it is
// linked in. -1 where the file system cannot make one.
int openUnnamed(const std::string& folder, mode_t mode = 0600) {
#ifdef O_TMPFILE
  return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
#else
  (void)folder;
  (void)mode;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// Gives the unnamed file at fd the name temp.
int linkUnnamed(int fd, const std::string& temp) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
#ifdef AT_EMPTY_PATH
  if (::linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0) return 0;
#endif
  return errno;
}

}  // namespace

bool replaceFile(const std::string& path, const char* data, std::size_t size, std::string* error,
                 const NewFileAccess* access) {
  if (path.empty()) {
    fail(error, "No file name to write to");
    return false;
  }
  std::string target = path;
  struct stat st {};
  bool exists = false;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
    exists = ::stat(target.c_str(), &st) == 0;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    fail(error, "Cannot write " + path + (S_ISDIR(st.st_mode) ? ": it is a folder" : ": it is not a regular file"));
    return false;
  }
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos
                                 ? std::string(".")
                                 : (slash == 0 ? std::string("/") : target.substr(0, slash));

  // The file is written unnamed where the system can, so nothing of it stays
  // behind when the program is killed meanwhile; elsewhere under a
  // temporary name removed on every failure the program sees.
  int fd = openUnnamed(folder);
  const bool unnamed = fd >= 0;
  std::string temp;
  if (!unnamed) {
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      temp = tempNameFor(target);
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
  }
  if (fd < 0) {
    fail(error, "Cannot write " + path + ": " + reason(errno));
    return false;
  }
  // Keeping the permissions and the group is best effort: only the owner
  // may change them.
  if (exists) {
    // (A variable, since the C library's fortified build insists on the
    // result being used and a cast to void does not use it.)
    const int groupKept = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    (void)groupKept;
    (void)::fchmod(fd, st.st_mode & 07777);
  } else if (access) {
    applyAccess(fd, *access);
  } else if (unnamed) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd, 0666 & ~mask);
  }
  int err = writeAll(fd, data, size);
  if (!err && ::fsync(fd) != 0) err = errno;
  if (!err && unnamed) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      temp = tempNameFor(target);
      err = linkUnnamed(fd, temp);
      if (err != EEXIST) break;
    }
  }
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && std::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err) {
    if (!temp.empty()) ::unlink(temp.c_str());
    fail(error, "Cannot write " + path + ": " + reason(err));
    return false;
  }
  return true;
}

namespace {

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Clears the name for a staged file: nothing there, or a regular file of
// this account, which goes.
bool clearStagedName(const std::string& path, std::string* error) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    fail(error, "Cannot write " + path + ": " + reason(errno));
    return false;
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    fail(error, "Cannot write " + path + ": the name is taken by " +
                    (S_ISLNK(st.st_mode)   ? "a symbolic link"
                     : S_ISDIR(st.st_mode) ? "a folder"
                     : !S_ISREG(st.st_mode) ? "something that is not a regular file"
                                            : "a file of another account") +
                    ", which is left as it is");
    return false;
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    fail(error, "Cannot write " + path + ": " + reason(errno));
    return false;
  }
  return true;
}

}  // namespace

bool writeStagedFile(const std::string& path, const char* data, std::size_t size,
                     std::string* error, const NewFileAccess* access) {
  if (path.empty()) {
    fail(error, "No file name to write to");
    return false;
  }
  if (!clearStagedName(path, error)) return false;
  // Unnamed, the file is only linked in once complete: a kill meanwhile
  // leaves nothing. The mode goes through the umask as open() applies it.
  int fd = openUnnamed(folderOf(path), access ? 0600 : 0666);
  const bool unnamed = fd >= 0;
  if (!unnamed)
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                access ? 0600 : 0666);
  if (fd < 0) {
    fail(error, "Cannot write " + path + ": " + reason(errno));
    return false;
  }
  if (access) applyAccess(fd, *access);
  int err = writeAll(fd, data, size);
  if (!err && ::fsync(fd) != 0) err = errno;
  // The link is made at a name that must still be free: never over what
  // another program put there meanwhile.
  bool linked = false;
  if (!err && unnamed) linked = (err = linkUnnamed(fd, path)) == 0;
  if (::close(fd) != 0 && !err) err = errno;
  if (err) {
    // Only what this call made goes.
    if (!unnamed || linked) ::unlink(path.c_str());
    fail(error, "Cannot write " + path + ": " + reason(err));
    return false;
  }
  return true;
}

namespace {

// The path's components, after those of base when it is relative.
void pushComponents(const std::string& path, std::vector<std::string>* out) {
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t next = path.find('/', at);
    if (next == std::string::npos) next = path.size();
    if (next > at) out->push_back(path.substr(at, next - at));
    at = next + 1;
  }
}

// A group that holds the folder's owner alone: the owner's private group
// (named as the owner, the owner's own group, no other member listed).
bool privateGroupOf(gid_t gid, uid_t owner) {
  const struct passwd* pw = ::getpwuid(owner);
  const struct group* g = pw && pw->pw_gid == gid ? ::getgrgid(gid) : nullptr;
  if (!g || std::strcmp(g->gr_name, pw->pw_name) != 0) return false;
  for (char** m = g->gr_mem; m && *m; ++m)
    if (std::strcmp(*m, pw->pw_name) != 0) return false;
  return true;
}

std::string currentFolder() {
  std::string cwd(PATH_MAX, '\0');
  return ::getcwd(&cwd[0], cwd.size()) ? std::string(cwd.c_str()) : std::string("/");
}

}  // namespace

int openOutputFolder(const std::string& folder, bool allowShared, std::string* error,
                     bool* refused) {
  if (refused) *refused = false;
  const auto refuse = [&](const std::string& text) {
    if (refused) *refused = true;
    fail(error, text);
    return -1;
  };
  // The components still to walk, the next one last.
  std::vector<std::string> rest;
  const auto load = [&rest](const std::string& path) {
    std::vector<std::string> parts;
    pushComponents(path, &parts);
    rest.insert(rest.end(), parts.rbegin(), parts.rend());
  };
  load(folder.empty() || folder[0] != '/' ? currentFolder() + "/" + folder : folder);
  int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string walked;  // as shown in messages
  int links = 0;
  while (fd >= 0 && !rest.empty()) {
    const std::string name = rest.back();
    rest.pop_back();
    if (name == ".") continue;
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int err = errno;
      ::close(fd);
      fail(error, "Cannot open the folder " + folder + ": " + reason(err));
      return -1;
    }
    const std::string here = walked + "/" + name;
    if (S_ISLNK(st.st_mode)) {
      // A link is followed only where this account or the system made it:
      // another account's link could send the files anywhere this account
      // may write, over its own files too.
      if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        ::close(fd);
        return refuse("The output folder " + folder + " is reached through the symbolic link " + here +
                      ", which another account (user id " + std::to_string(st.st_uid) +
                      ") owns: a run never writes where another account's link points");
      }
      if (++links > 40) {
        ::close(fd);
        fail(error, "Cannot open the folder " + folder + ": " + reason(ELOOP));
        return -1;
      }
      std::string target(PATH_MAX, '\0');
      const ssize_t n = ::readlinkat(fd, name.c_str(), &target[0], target.size());
      if (n < 0) {
        const int err = errno;
        ::close(fd);
        fail(error, "Cannot open the folder " + folder + ": " + reason(err));
        return -1;
      }
      target.resize(std::size_t(n));
      if (!target.empty() && target[0] == '/') {
        ::close(fd);
        fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        walked.clear();
      }
      load(target);
      continue;
    }
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    ::close(fd);
    if (next < 0) {
      fail(error, "Cannot open the folder " + folder + ": " + reason(err));
      return -1;
    }
    fd = next;
    if (name == "..") {
      const std::size_t slash = walked.rfind('/');
      walked = slash == std::string::npos ? std::string() : walked.substr(0, slash);
    } else {
      walked = here;
    }
  }
  if (fd < 0) {
    fail(error, "Cannot open the folder " + folder + ": " + reason(errno));
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    fail(error, "Cannot open the folder " + folder + ": " + reason(err));
    return -1;
  }
  // Who else may replace the files put there, or plant links among them:
  // every account (without the sticky bit), ever; the folder's group
  // (without it) or another account that owns the folder, unless the user
  // said that they may.
  std::string why;
  const bool sticky = st.st_mode & S_ISVTX;
  if ((st.st_mode & S_IWOTH) && !sticky)
    why = "The folder " + folder +
          " may be written by every account and has no sticky bit: another account could "
          "replace the files put there or plant links in their place";
  else if (!allowShared && (st.st_mode & S_IWGRP) && !sticky && !privateGroupOf(st.st_gid, st.st_uid))
    why = "The folder " + folder + " may be written by the accounts of its group (group id " +
          std::to_string(st.st_gid) +
          ") and has no sticky bit: another of them could replace the files put there (a setting "
          "allows such folders, see the README)";
  else if (!allowShared && st.st_uid != ::geteuid() && st.st_uid != 0)
    why = "The folder " + folder + " belongs to another account (user id " + std::to_string(st.st_uid) +
          "), which could replace the files put there (a setting allows such folders, see the README)";
  if (!why.empty()) {
    ::close(fd);
    return refuse(why);
  }
  return fd;
}

std::string sharedFolderRefusal(const std::string& folder, bool allowShared) {
  std::string why;
  bool refused = false;
  const int fd = openOutputFolder(folder, allowShared, &why, &refused);
  if (fd >= 0) ::close(fd);
  return refused ? why : std::string();
}

bool createFile(const std::string& path, const NewFileAccess& access, bool* created,
                std::string* error) {
  if (created) *created = false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    applyAccess(fd, access);
    ::close(fd);
    if (created) *created = true;
    return true;
  }
  if (errno == EEXIST) return true;
  fail(error, "Cannot create " + path + ": " + reason(errno));
  return false;
}

AppendFile::~AppendFile() { close(); }

bool AppendFile::open(const std::string& path, const NewFileAccess& access, std::string* error) {
  close();
  // Without O_NONBLOCK opening a FIFO waits for a reader; O_NOFOLLOW keeps
  // a planted link from sending the writes elsewhere.
  const int fd =
      ::open(path.c_str(),
             O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0600);
  if (fd < 0) {
    fail(error, "Cannot open " + path + ": " + reason(errno));
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    fail(error, "Cannot open " + path + ": " + reason(err));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    fail(error, path + " is not a regular file");
    return false;
  }
  if (::ftruncate(fd, 0) != 0) {
    const int err = errno;
    ::close(fd);
    fail(error, "Cannot write " + path + ": " + reason(err));
    return false;
  }
  applyAccess(fd, access);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  path_ = path;
  return true;
}

bool AppendFile::append(const char* data, std::size_t size, std::string* error) {
  if (fd_ < 0) {
    fail(error, "No file is open");
    return false;
  }
  if (const int err = writeAll(fd_, data, size)) {
    fail(error, "Cannot write " + path_ + ": " + reason(err));
    return false;
  }
  return true;
}

void AppendFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace velotra
