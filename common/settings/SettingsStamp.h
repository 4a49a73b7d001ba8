// A stamp of the user's settings store. Two stamps differ when a value may
// have changed between them: written by this process through
// VelotraSettings, or by another through the file. A reader that keeps
// values it read (a document's preferences) reads them again only then.
#pragma once

#include <cstdint>

namespace velotra {

struct SettingsStamp {
  std::uint64_t writes = 0;  // this process's writes through VelotraSettings
  std::int64_t size = -1;    // the store's file; -1 while there is none
  std::int64_t modifiedNs = 0;
  std::uint64_t inode = 0;

  bool operator==(const SettingsStamp& o) const {
    return writes == o.writes && size == o.size && modifiedNs == o.modifiedNs && inode == o.inode;
  }
  bool operator!=(const SettingsStamp& o) const { return !(*this == o); }
};

SettingsStamp userSettingsStamp();

}  // namespace velotra
