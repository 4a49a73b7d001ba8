// A stamp of the user's settings store. Two stamps differ when a value may
// have changed between them: written by this process through
// VelotraSettings, or by another through one of the files the store reads
// (its own, and the organisation's and the machine's that Qt falls back
// to). A reader that keeps values it read (a document's preferences) reads
// them again only then.
#pragma once

#include <cstdint>

namespace velotra {

struct FileStamp {
  std::int64_t size = -1;  // -1 while there is no file
  std::int64_t modifiedNs = 0;
  std::uint64_t inode = 0;

  bool operator==(const FileStamp& o) const {
    return size == o.size && modifiedNs == o.modifiedNs && inode == o.inode;
  }
  bool operator!=(const FileStamp& o) const { return !(*this == o); }
};

struct SettingsStamp {
  std::uint64_t writes = 0;  // this process's writes through VelotraSettings
  FileStamp files[4];        // the store's own file first

  bool operator==(const SettingsStamp& o) const {
    for (int i = 0; i < 4; ++i)
      if (files[i] != o.files[i]) return false;
    return writes == o.writes;
  }
  bool operator!=(const SettingsStamp& o) const { return !(*this == o); }
};

SettingsStamp userSettingsStamp();

// Has the system watch the store's folders from here on, set up now: a
// stamp is then one look at the watch's queue instead of a look at each
// file. The program's start asks for it. A process that does not (a test,
// a tool that makes documents) looks at the files for every stamp, which
// costs its first document less than the watch's set-up, a queue and a
// watch for each folder.
void watchUserSettings();

}  // namespace velotra
