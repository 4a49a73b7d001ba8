#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "VelotraFileIo.h"

namespace {

std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

unsigned modeOf(const QString& path) {
  struct stat st {};
  return ::stat(local(path).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class FileIoTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString at(const char* name) const { return dir.filePath(QLatin1String(name)); }
  QStringList entries() const {
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }
};

// A write stopped by the file-size limit (the process killed by SIGXFSZ)
// leaves the old file and nothing beside it.
TEST_F(FileIoTest, AWriteKilledByTheFileSizeLimitLeavesTheOldFileAlone) {
  const QString target = at("demo.gxml");
  const std::string old = "old document\n";
  ASSERT_TRUE(velotra::replaceFile(local(target), old.data(), old.size(), nullptr));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string big(64 * 1024, 'x');
    velotra::replaceFile(local(target), big.data(), big.size(), nullptr);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(bytesOf(target), QByteArray::fromStdString(old));
  EXPECT_EQ(entries(), QStringList{QStringLiteral("demo.gxml")});
}

// New files get the access asked for whatever the umask; an existing file
// keeps its own.
TEST_F(FileIoTest, NewFilesTakeTheAccessAskedForExistingOnesKeepTheirs) {
  const mode_t saved = umask(022);
  const std::string text = "x";
  const QString plain = at("plain.txt"), privateFile = at("log.glog"), shared = at("shared.glog"),
                stranger = at("stranger.glog");
  EXPECT_TRUE(velotra::replaceFile(local(plain), text.data(), text.size(), nullptr));
  EXPECT_EQ(modeOf(plain), 0644u);
  velotra::NewFileAccess own{0600, {}};
  EXPECT_TRUE(velotra::replaceFile(local(privateFile), text.data(), text.size(), nullptr, &own));
  EXPECT_EQ(modeOf(privateFile), 0600u);

  // A group the user belongs to shares the file; one he does not, or none
  // of that name, never does.
  const struct group* mine = getgrgid(getegid());
  ASSERT_NE(mine, nullptr);
  velotra::NewFileAccess group{0640, mine->gr_name};
  EXPECT_TRUE(velotra::replaceFile(local(shared), text.data(), text.size(), nullptr, &group));
  EXPECT_EQ(modeOf(shared), 0640u);
  velotra::NewFileAccess unknown{0640, "no-such-group-velotra"};
  EXPECT_TRUE(velotra::replaceFile(local(stranger), text.data(), text.size(), nullptr, &unknown));
  EXPECT_EQ(modeOf(stranger), 0600u);

  // Replacing keeps the mode the file has, not the one asked for new files.
  ASSERT_EQ(chmod(local(plain).c_str(), 0664), 0);
  EXPECT_TRUE(velotra::replaceFile(local(plain), text.data(), text.size(), nullptr, &own));
  EXPECT_EQ(modeOf(plain), 0664u);

  bool created = true;
  const QString empty = at("users.tvdb");
  EXPECT_TRUE(velotra::createFile(local(empty), own, &created, nullptr));
  EXPECT_TRUE(created);
  EXPECT_EQ(modeOf(empty), 0600u);
  EXPECT_TRUE(velotra::createFile(local(plain), own, &created, nullptr));
  EXPECT_FALSE(created);
  EXPECT_EQ(modeOf(plain), 0664u);
  umask(saved);
  EXPECT_EQ(entries().size(), 5);
}

// What is not a regular file, or is too large, is refused with a reason
// that names it, at once.
TEST_F(FileIoTest, OnlyRegularFilesWithinTheLimitAreRead) {
  const QString fifo = at("pipe");
  ASSERT_EQ(mkfifo(local(fifo).c_str(), 0600), 0);
  const QString large = at("large.grep");
  const std::string bytes(2048, 'a');
  ASSERT_TRUE(velotra::replaceFile(local(large), bytes.data(), bytes.size(), nullptr));
  const struct {
    QString path;
    std::string reason;
  } cases[] = {{QStringLiteral("/dev/zero"), "is not a regular file"},
               {fifo, "is not a regular file"},
               {dir.path(), "is a folder"},
               {large, "is larger than 1024 bytes"},
               {at("missing"), "No such file"}};
  for (const auto& c : cases) {
    std::string out = "stale", error;
    EXPECT_FALSE(velotra::readRegularFile(local(c.path), 1024, &out, &error)) << c.reason;
    EXPECT_TRUE(out.empty());
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_NE(error.find(local(c.path)), std::string::npos) << error;
  }
  // Within the limit: a small file, and one of many pages that ends
  // within a page.
  std::string pages(40961, '\0');
  for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = static_cast<char>('a' + i % 23);
  const QString many = at("pages.spe");
  ASSERT_TRUE(velotra::replaceFile(local(many), pages.data(), pages.size(), nullptr));
  for (const auto& file : {std::make_pair(large, bytes), std::make_pair(many, pages)}) {
    std::string out = "stale", error;
    EXPECT_TRUE(velotra::readRegularFile(local(file.first), file.second.size(), &out, &error))
        << error;
    EXPECT_EQ(out, file.second);
  }
}

// Where the caller has room for a file of the size it has, the bytes go
// there; where it has none, or the size is not known, into the string; a
// refusal is the same either way.
TEST_F(FileIoTest, AFileIsReadIntoTheCallersRoomWhereItFits) {
  struct Room {
    std::string memory;
    std::size_t asked = 0;
    bool give = true;
    static char* of(void* context, std::size_t size) {
      Room* r = static_cast<Room*>(context);
      r->asked = size;
      if (!r->give) return nullptr;
      r->memory.assign(size + 1, '#');
      return &r->memory[0];
    }
  };
  const QString file = at("counts.chn");
  const std::string bytes = "header and counts";
  ASSERT_TRUE(velotra::replaceFile(local(file), bytes.data(), bytes.size(), nullptr));
  for (const bool give : {true, false}) {
    Room room;
    room.give = give;
    std::string out = "stale", error;
    std::size_t inRoom = 0;
    ASSERT_TRUE(
        velotra::readRegularFile(local(file), 1024, &Room::of, &room, &inRoom, &out, &error))
        << error;
    EXPECT_EQ(room.asked, bytes.size());
    if (give) {
      EXPECT_EQ(inRoom, bytes.size());
      EXPECT_EQ(room.memory.substr(0, inRoom), bytes);
      EXPECT_TRUE(out.empty());
    } else {
      EXPECT_EQ(inRoom, std::string::npos);
      EXPECT_EQ(out, bytes);
    }
  }
  const QString empty = at("empty");
  ASSERT_TRUE(velotra::replaceFile(local(empty), "", 0, nullptr));
  for (const std::string& path : {local(empty), std::string("/proc/self/status")}) {
    Room room;
    std::string out, error;
    std::size_t inRoom = 0;
    ASSERT_TRUE(velotra::readRegularFile(path, 1 << 20, &Room::of, &room, &inRoom, &out, &error))
        << error;
    EXPECT_EQ(room.asked, 0u) << path;
    EXPECT_EQ(inRoom, std::string::npos);
  }
  for (const std::string& path : {local(dir.path()), local(file)}) {
    Room room;
    std::string out = "stale", error;
    std::size_t inRoom = 0;
    EXPECT_FALSE(velotra::readRegularFile(path, 4, &Room::of, &room, &inRoom, &out, &error))
        << path;
    EXPECT_EQ(room.asked, 0u);
    EXPECT_EQ(inRoom, std::string::npos);
    EXPECT_TRUE(out.empty());
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
}

// A log: started empty and private whatever was there and whatever the
// umask, lines added at its end; a folder, a FIFO or a planted link is
// never opened.
TEST_F(FileIoTest, AnAppendedFileStartsEmptyAndPrivate) {
  const mode_t saved = umask(022);
  const QString log = at("VelotraLog.txt");
  const std::string old = "last run\n";
  ASSERT_TRUE(velotra::replaceFile(local(log), old.data(), old.size(), nullptr));
  ASSERT_EQ(modeOf(log), 0644u);
  {
    velotra::AppendFile file;
    std::string error;
    ASSERT_TRUE(file.open(local(log), velotra::NewFileAccess{0600, {}}, &error)) << error;
    EXPECT_TRUE(file.append("one\n", 4));
    EXPECT_TRUE(file.append("two\n", 4));
    EXPECT_EQ(bytesOf(log), QByteArray("one\ntwo\n"));
    EXPECT_EQ(modeOf(log), 0600u);
  }
  const QString fresh = at("new.txt");
  velotra::AppendFile created;
  ASSERT_TRUE(created.open(local(fresh), velotra::NewFileAccess{0600, {}}, nullptr));
  EXPECT_EQ(modeOf(fresh), 0600u);
  created.close();
  EXPECT_FALSE(created.append("x", 1));
  umask(saved);

  const QString fifo = at("fifo");
  ASSERT_EQ(mkfifo(local(fifo).c_str(), 0600), 0);
  const QString link = at("link");
  ASSERT_EQ(symlink(local(log).c_str(), local(link).c_str()), 0);
  for (const QString& path : {fifo, dir.path(), link}) {
    velotra::AppendFile refused;
    std::string error;
    EXPECT_FALSE(refused.open(local(path), velotra::NewFileAccess{0600, {}}, &error));
    EXPECT_FALSE(refused.isOpen());
    EXPECT_NE(error.find(local(path)), std::string::npos) << error;
  }
  EXPECT_EQ(bytesOf(log), QByteArray("one\ntwo\n"));
}

}  // namespace

// A staged file is never written through what holds its name: a link (to
// a private file or to nothing), a FIFO, a folder or another account's file
// is refused at once and left as it was; a regular file of this account is
// replaced, and a write that fails leaves nothing at the name.
TEST_F(FileIoTest, AStagedFileIsNeverWrittenThroughWhatHoldsItsName) {
  const QString secret = at("secret.txt"), name = at(".out.html.run");
  const std::string mine = "private\n", page = "<html>new</html>\n";
  ASSERT_TRUE(velotra::replaceFile(local(secret), mine.data(), mine.size(), nullptr));
  ASSERT_EQ(::chmod(local(secret).c_str(), 0600), 0);
  const struct {
    const char* label;
    std::function<bool()> plant;  // what holds the name; none when it is free
    const char* said;             // empty: written
  } cases[] = {
      {"a link to a private file", [&] { return ::symlink(local(secret).c_str(), local(name).c_str()) == 0; },
       "a symbolic link"},
      {"a dangling link", [&] { return ::symlink("/nonexistent/x", local(name).c_str()) == 0; },
       "a symbolic link"},
      {"a FIFO", [&] { return ::mkfifo(local(name).c_str(), 0666) == 0; }, "not a regular file"},
      {"a folder", [&] { return QDir().mkdir(name); }, "a folder"},
      {"another account's file",
       [&] {
         return velotra::replaceFile(local(name), "x", 1, nullptr) &&
                ::chown(local(name).c_str(), 65534, 65534) == 0;
       },
       "a file of another account"},
      {"a file this account left", [&] { return velotra::replaceFile(local(name), "old", 3, nullptr); }, ""},
      {"nothing", [] { return true; }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ::unlink(local(name).c_str());
    ::rmdir(local(name).c_str());
    if (std::string(c.label) == "another account's file" && ::geteuid() != 0) continue;  // root only
    ASSERT_TRUE(c.plant());
    struct stat before {};
    ASSERT_TRUE(std::string(c.label) == "nothing" || ::lstat(local(name).c_str(), &before) == 0);
    std::string why;
    const bool written = velotra::writeStagedFile(local(name), page.data(), page.size(), &why);
    EXPECT_EQ(written, *c.said == 0) << why;
    EXPECT_EQ(bytesOf(secret), QByteArray::fromStdString(mine));
    EXPECT_EQ(modeOf(secret), 0600u);
    if (written) {
      EXPECT_EQ(bytesOf(name), QByteArray::fromStdString(page));
      continue;
    }
    EXPECT_NE(why.find(c.said), std::string::npos) << why;
    EXPECT_NE(why.find(local(name)), std::string::npos) << why;
    struct stat after {};
    ASSERT_EQ(::lstat(local(name).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  ::unlink(local(name).c_str());
  // New staged files are made as open() makes them: 0666 less the umask.
  const mode_t saved = umask(027);
  ASSERT_TRUE(velotra::writeStagedFile(local(name), page.data(), page.size(), nullptr));
  umask(saved);
  EXPECT_EQ(modeOf(name), 0640u);
  // Nothing but the secret and the staged file is left.
  EXPECT_EQ(entries(), (QStringList{QStringLiteral(".out.html.run"), QStringLiteral("secret.txt")}));
}

// Folders another account could steer are refused for files put in place
// there: one every account may write without the sticky bit, always; one
// its group may write without it (the group not the owner's own), or
// another account's, unless shared folders are allowed.
TEST_F(FileIoTest, FoldersAnotherAccountMayWriteAreRefused) {
  const QString folder = at("shared");
  ASSERT_TRUE(QDir().mkdir(folder));
  const bool root = ::geteuid() == 0;
  // A group that is not the folder owner's own, for a folder its group may
  // write: where this account may give the folder one.
  gid_t shared = gid_t(-1);
  if (root) {
    if (const struct group* g = ::getgrnam("users")) shared = g->gr_gid;
    else shared = 65534;
  }
  const struct {
    mode_t mode;
    bool sharedGroup, otherOwner;
    bool refused, refusedAllowingShared;
  } cases[] = {{0777, false, false, true, true},   {01777, false, false, false, false},
               {0755, false, false, false, false}, {0703, false, false, true, true},
               {0775, true, false, true, false},   {03770, true, false, false, false},
               {0755, false, true, true, false},   {01777, false, true, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.sharedGroup ? " group" : "") + (c.otherOwner ? " owner" : ""));
    if ((c.sharedGroup || c.otherOwner) && !root) {
      std::printf("skipped %o: only root can give the folder another group or owner here\n", unsigned(c.mode));
      continue;
    }
    ASSERT_EQ(::chown(local(folder).c_str(), c.otherOwner ? 65534 : ::geteuid(),
                      c.sharedGroup ? shared : ::getegid()),
              0);
    ASSERT_EQ(::chmod(local(folder).c_str(), c.mode), 0);
    const std::string why = velotra::sharedFolderRefusal(local(folder));
    EXPECT_EQ(!why.empty(), c.refused) << why;
    if (c.refused) {
      EXPECT_NE(why.find(local(folder)), std::string::npos) << why;
    }
    EXPECT_EQ(!velotra::sharedFolderRefusal(local(folder), true).empty(), c.refusedAllowingShared);
  }
  EXPECT_EQ(velotra::sharedFolderRefusal(local(at("none"))), std::string());
}

// The folder is opened without following a link another account owns on
// its path; the account's own links (and the system's) are followed, and
// the folder opened is the one they lead to.
TEST_F(FileIoTest, TheOutputFolderIsNotReachedThroughAnotherAccountsLink) {
  ASSERT_TRUE(QDir().mkpath(at("private/results")));
  const auto inode = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const auto opened = [&](const QString& path, std::string* why) {
    struct stat st {};
    const int fd = velotra::openOutputFolder(local(path), false, why);
    const ino_t ino = fd >= 0 && ::fstat(fd, &st) == 0 ? st.st_ino : 0;
    if (fd >= 0) ::close(fd);
    return ino;
  };
  ASSERT_EQ(::symlink(local(at("private")).c_str(), local(at("mine")).c_str()), 0);
  ASSERT_EQ(::symlink("private/results", local(at("relative")).c_str()), 0);
  std::string why;
  EXPECT_EQ(opened(at("mine/results"), &why), inode(local(at("private/results")))) << why;
  EXPECT_EQ(opened(at("relative"), &why), inode(local(at("private/results")))) << why;
  EXPECT_EQ(opened(at("private/../private/results/."), &why), inode(local(at("private/results")))) << why;
  EXPECT_EQ(opened(at("nowhere/results"), &why), ino_t(0));
  EXPECT_NE(why.find("No such file"), std::string::npos) << why;
  if (::geteuid() != 0) {
    std::printf("skipped: only root can plant a link of another account here\n");
    return;
  }
  // Another account's link planted where the folder's path passes.
  ASSERT_EQ(::symlink(local(at("private/results")).c_str(), local(at("planted")).c_str()), 0);
  ASSERT_EQ(::lchown(local(at("planted")).c_str(), 65534, 65534), 0);
  EXPECT_EQ(opened(at("planted"), &why), ino_t(0));
  EXPECT_NE(why.find("symbolic link " + local(at("planted")) + ", which another account (user id 65534)"),
            std::string::npos)
      << why;
  EXPECT_NE(velotra::sharedFolderRefusal(local(at("planted"))), std::string());
}

// A write to a link of the account's own replaces the file it names and
// keeps the link.
TEST_F(FileIoTest, AWriteThroughTheAccountsOwnLinkReplacesTheFileItNames) {
  const QString target = at("kept.txt");
  ASSERT_TRUE(velotra::replaceFile(local(target), "old", 3, nullptr));
  ASSERT_EQ(::symlink("kept.txt", local(at("link.txt")).c_str()), 0);
  std::string why;
  ASSERT_TRUE(velotra::replaceFile(local(at("link.txt")), "new", 3, &why)) << why;
  EXPECT_EQ(bytesOf(target), QByteArray("new"));
  EXPECT_TRUE(QFileInfo(at("link.txt")).isSymLink());
  EXPECT_EQ(QFileInfo(at("link.txt")).symLinkTarget(), target);
  EXPECT_EQ(entries(), (QStringList{QStringLiteral("kept.txt"), QStringLiteral("link.txt")}));
}
