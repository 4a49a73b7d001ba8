// Every test program of the document library gets a settings store of its
// own, so that no user's preferences leak in and parallel runs do not meet.
#include <QByteArray>
#include <QDir>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
struct PrivateSettingsStore {
  std::string dir;
  PrivateSettingsStore() {
    char pattern[] = "/tmp/harlin-settings-XXXXXX";
    if (char* made = mkdtemp(pattern)) {
      dir = made;
      setenv("XDG_CONFIG_HOME", made, 1);
    }
  }
  ~PrivateSettingsStore() {
    if (!dir.empty()) QDir(QString::fromStdString(dir)).removeRecursively();
  }
};
PrivateSettingsStore store;
}  // namespace
