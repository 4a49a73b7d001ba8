// Whole-file reads and writes shared by every library that keeps files.
//
// A read takes regular files only and checks the size before it reads, so a
// folder, a device such as /dev/zero or a FIFO is refused at once instead of
// filling memory or waiting for a writer. A write goes to a new file beside
// the target that has no name while it is written, is flushed to disk and
// only then named and renamed over the target, so a full disk, a file-size
// limit or a kill never leaves a cut-off file in place of a good one, nor a
// half-written temporary file beside it.
#pragma once

#include <cstddef>
#include <string>

namespace velotra {

// Reads the whole file at path into *out. Refused, with the reason in *error
// (which names the file): a path that cannot be opened, anything but a
// regular file, a file larger than maxBytes (also one that grows past it
// while it is read) and a failed read. *out is left empty on failure.
bool readRegularFile(const std::string& path, std::size_t maxBytes, std::string* out, std::string* error);

// The same, where the caller may have room of its own for the bytes: once
// the file is open, room(context, size) is asked for memory of size + 1
// bytes (the size the system reports), and gives it or nullptr. Where it
// gave it, the bytes are read there and *roomBytes is their number; else
// they are read into *out and *roomBytes is std::string::npos. A file whose
// size is not known is always read into *out.
bool readRegularFile(const std::string& path, std::size_t maxBytes,
                     char* (*room)(void* context, std::size_t size), void* context,
                     std::size_t* roomBytes, std::string* out, std::string* error);

// Who may read a file that is created: the permission bits, and a group
// that shares the group bits. When the group is named but the file cannot
// be given it (no such group, or the user is not a member), the group bits
// are dropped, so the file is never shared with the user's own group by
// mistake.
struct NewFileAccess {
  unsigned mode = 0600;
  std::string group;
};

// Replaces the file at path with the given bytes. A symbolic link is
// followed and the file it names replaced; an existing file keeps its
// permissions and its group. A new file is created with the given access,
// or as open() creates files (0666 less the umask) without one. An existing
// path that is not a regular file is refused. On failure the old file is
// unchanged, no temporary file is left and *error tells why.
bool replaceFile(const std::string& path, const char* data, std::size_t size, std::string* error,
                 const NewFileAccess* access = nullptr);

// Writes a file under a name of its own that nothing else may hold, to be
// renamed into place within its folder: a name a link, a FIFO, a folder or
// another account's file holds is refused, never written through, and a
// regular file of this account found there (left by a killed run) is
// removed first. The file appears at path only once it is complete on disk
// (where the system can write a file unnamed; elsewhere it is created with
// O_CREAT | O_EXCL | O_NOFOLLOW). A new file gets the given access, or as
// open() creates files (0666 less the umask) without one. On failure
// nothing is left at path and *error tells why.
bool writeStagedFile(const std::string& path, const char* data, std::size_t size,
                     std::string* error, const NewFileAccess* access = nullptr);

// Opens a folder to put files in place there, so that no other account
// steers where they go: each component of its path is opened from the one
// before without following a link (O_NOFOLLOW), and a symbolic link on the
// way is followed only where this account or root owns it. The folder is
// then refused where another account could replace the files put there:
// one every account may write without the sticky bit; unless allowShared,
// one its group may write without the sticky bit, or another account's
// that others may write. Returns the folder's descriptor (read-only, for
// the *at calls and a lock), or -1 with the reason in *error; *refused says
// whether it was refused for these reasons (else it could not be opened).
int openOutputFolder(const std::string& folder, bool allowShared, std::string* error,
                     bool* refused = nullptr);

// Why files must not be put in place in the folder (openOutputFolder's
// refusals), naming it; empty when they may. A folder that cannot be
// looked at is left to the write to refuse.
std::string sharedFolderRefusal(const std::string& folder, bool allowShared = false);

// Creates an empty file with the given access unless something is there
// already (*created says which). False, with the reason, when it can be
// neither created nor found.
bool createFile(const std::string& path, const NewFileAccess& access, bool* created,
                std::string* error);

// A file that grows by appended writes, such as a log. open() starts it
// empty: a new file gets the given access, an existing regular file is
// emptied and given that access too (it is this writer's own file). A path
// that is not a regular file (a folder, a FIFO, a symbolic link) is refused.
// Each append writes its bytes whole at the end of the file or reports the
// error; a failed write leaves what was appended before.
class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  bool open(const std::string& path, const NewFileAccess& access, std::string* error);
  bool append(const char* data, std::size_t size, std::string* error = nullptr);
  bool isOpen() const { return fd_ >= 0; }
  void close();

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace velotra
