// Linked into every test program (not through the static library, whose
// unreferenced objects the linker would drop). Before main() runs, HOME and
// the XDG folders point into a fresh folder of this process, removed at exit;
// the offscreen platform, the project root and the short silent-run wait are
// set unless the caller set them, and the machine-wide settings store is one
// of this folder. Nothing depends on how the program was started.
#include <QDir>
#include <QString>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "VelotraTestSupport.h"

namespace {
struct PrivateHome {
  std::string dir;
  PrivateHome() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The programs a test starts skip the silent run's half-second wait (one
    // test checks that wait with this unset).
    setenv("VELOTRA_TEST_SILENT_DELAY_MS", "0", 0);
#ifdef VELOTRA_PROJECT_ROOT
    setenv("VELOTRA_SOURCE_DIR", VELOTRA_PROJECT_ROOT, 0);
#endif
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velotra-test-XXXXXX";
    if (char* made = mkdtemp(pattern.data())) {
      dir = made;
      for (const char* sub : {"/config", "/data", "/cache"}) (void)mkdir((dir + sub).c_str(), 0700);
      setenv("HOME", made, 1);
      setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
      setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
      setenv("XDG_CACHE_HOME", (dir + "/cache").c_str(), 1);
      // Never the machine's own machine-wide settings: an empty store of
      // this process unless a test writes one there (the test build lets
      // the variable name it; an installed program reads /etc/velotra only).
      setenv("VELOTRA_MACHINE_SETTINGS", (dir + "/machine/Velotra.conf").c_str(), 1);
    }
  }
  ~PrivateHome() {
    if (!dir.empty()) QDir(QString::fromStdString(dir)).removeRecursively();
  }
};
PrivateHome home;
}  // namespace

// Qt's offscreen platform plug-in never frees its screen objects at exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libqoffscreen.so\n"; }

// The sanitizer keeps its own record of each thread's dynamic TLS blocks.
// In a program that loads Qt's plugins, that record sometimes holds a block
// at a bogus address by exit (log_threads showed "DTLS 14 at 0xb61"); the
// leak check then reads from it and its tracer dies in a program whose tests
// all passed. Without the record those blocks are still found as heap
// memory, through glibc's own thread vector.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

QString velotra_test::privateHome() { return QString::fromStdString(home.dir); }
