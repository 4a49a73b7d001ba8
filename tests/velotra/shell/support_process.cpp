/*
 * Runs the program as a child process in a home folder of its own and collects its exit code and
 * output. Home supplies the folders, settings and environment; run(), start() and runAll() launch
 * the program with them, and runEach() picks the number of parallel runs for runAll(). The
 * remaining functions prepare input files and read results back. Lab::make() has to come before a
 * run that uses a Lab::procedure(), because the procedure points at the files make() copies.
 */
#include "support_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSettings>
#include <QThread>

#include "GxmlMask.h"
#include "HarlinAdminRecords.h"
#include "SingleInstance.h"
#include "VelotraSettings.h"
#include "gx.h"

#include <sched.h>
#include <sys/mman.h>

#include <algorithm>

namespace proc {

// The program is expected in the same folder as the test binary.
QString program() { return QCoreApplication::applicationDirPath() + QStringLiteral("/velotra"); }

// Comes from the environment. With the variable unset it is empty, and the demo paths would then
// start at /velotra/resources.
QString projectRoot() { return QString::fromLocal8Bit(qgetenv("VELOTRA_SOURCE_DIR")); }

QString demoSpectrum() { return projectRoot() + QStringLiteral("/velotra/resources/demo/demo.spe"); }
QString demoProcedure() { return projectRoot() + QStringLiteral("/velotra/resources/demo/demo.gpro"); }

Home::Home() {
  for (const char* sub : {"config", "data", "cache"}) QDir(dir_.path()).mkpath(QLatin1String(sub));
}

// A POSIX shared memory object outlives the processes that used it, so it is unlinked here under
// the key made from this home's path.
Home::~Home() { releaseIpc(SingleInstance::keyFor(dir_.path())); }

void releaseIpc(const QString& key) { ::shm_unlink(SingleInstance::segmentName(key).constData()); }

// Must be the file the child finds under the XDG_CONFIG_HOME set in environment(), or settings
// written by a test would not reach it.
QString Home::configFile() const { return dir_.path() + QStringLiteral("/config/TOLMIRA/Velotra.conf"); }
QString Home::appData() const { return dir_.path() + QStringLiteral("/data/TOLMIRA/Velotra"); }

void Home::setSetting(const QString& key, const QVariant& value) const {
  VelotraSettings s(configFile());
  s.setValue(key, value);
}

QString Home::machineConfigFile() const {
  return dir_.path() + QStringLiteral("/machine/Velotra.conf");
}

void Home::setMachineSetting(const QString& key, const QVariant& value) const {
  // The QSettings destructor writes the file when the function returns, so a child started
  // afterwards reads the new value.
  QSettings s(machineConfigFile(), QSettings::IniFormat);
  s.setValue(key, value);
}

QVariant Home::setting(const QString& key) const {
  VelotraSettings s(configFile());
  return s.value(key);
}

// Starts from the test's own environment and overrides what would lead the child to the user's
// real folders. The offscreen platform lets it run without a display.
QProcessEnvironment Home::environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), dir_.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path() + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.path() + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), dir_.path() + QStringLiteral("/cache"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QString::fromLatin1(VelotraMachineSettings::kPathVariable), machineConfigFile());
  env.insert(QStringLiteral("LSAN_OPTIONS"),
             QStringLiteral("suppressions=") + projectRoot() + QStringLiteral("/scripts/lsan.supp"));
  if (!leakCheck) {
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    // Sanitizer options are separated by colons and a later one wins, so this is appended:
    // "verbosity=1" becomes "verbosity=1:detect_leaks=0", and an empty value gets no leading
    // colon.
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
  }
  return env;
}

Result run(const Home& home, const QStringList& arguments, const QString& stdinText, int timeoutMs,
           const QString& workingDir) {
  QProcess p;
  p.setProcessEnvironment(home.environment());
  p.setWorkingDirectory(workingDir.isEmpty() ? home.path() : workingDir);
  p.start(program(), arguments);
  Result r;
  if (!p.waitForStarted(10000)) return r;
  // A null string writes nothing; either way the channel is closed next, so a child that reads its
  // input meets the end instead of waiting.
  if (!stdinText.isNull()) p.write(stdinText.toLocal8Bit());
  p.closeWriteChannel();
  r.finished = p.waitForFinished(timeoutMs);
  if (!r.finished) {
    p.kill();
    // Waits for the killed child to be gone, so that its exit status and last output can be read
    // below.
    p.waitForFinished(5000);
  }
  // A crash or a kill has no exit code of its own and is reported as -1.
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
  r.err = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}

// The caller owns the process, and destroying the QProcess kills it if it still runs. A failed
// start is not reported here; it shows as the state NotRunning.
std::unique_ptr<QProcess> start(const Home& home, const QStringList& arguments) {
  auto p = std::make_unique<QProcess>();
  p->setProcessEnvironment(home.environment());
  p->setWorkingDirectory(home.path());
  p->start(program(), arguments);
  p->waitForStarted(10000);
  p->closeWriteChannel();
  return p;
}

// Looks at output that arrives during this call; text read by an earlier call has left the pipe
// and is not found again.
bool waitForOutput(QProcess& p, const QString& text, int timeoutMs, QString* seen) {
  QElapsedTimer clock;
  clock.start();
  QString all;
  while (clock.elapsed() < timeoutMs) {
    p.waitForReadyRead(100);
    // Collected in one string, so a text that arrives in two pieces is still found. Reading comes
    // before the state check, so the last words of a program that has just ended count too.
    all += QString::fromLocal8Bit(p.readAllStandardOutput());
    if (all.contains(text)) break;
    if (p.state() == QProcess::NotRunning) break;
  }
  // Appended, so that several calls can build up one log.
  if (seen) *seen += all;
  return all.contains(text);
}

// Asks the program to end first and kills it after five seconds without an answer.
void stop(QProcess& p) {
  if (p.state() == QProcess::NotRunning) return;
  p.terminate();
  if (!p.waitForFinished(5000)) {
    p.kill();
    p.waitForFinished(5000);
  }
}

}  // namespace proc

// The condition is tested before the clock, so it gets one try even with a timeout of 0. The
// thread sleeps between tries and handles no events, so the condition must not depend on any.
bool proc::waitFor(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    QThread::msleep(100);
  }
  return true;
}

// Results stand in the order of the argument lists, whichever program ends first. parallel must be
// at least 1, or nothing would start and the loop would not end.
QList<proc::Result> proc::runAll(const Home& home, const QList<QStringList>& argumentLists,
                                 int parallel, int timeoutMs) {
  QList<Result> results;
  for (int i = 0; i < argumentLists.size(); ++i) results.append(Result());
  // An empty slot means not yet started or already collected.
  std::vector<std::unique_ptr<QProcess>> running(static_cast<size_t>(argumentLists.size()));
  // Each program's own time: one started late in a long list under load
  // has as long as the first.
  std::vector<QElapsedTimer> started(static_cast<size_t>(argumentLists.size()));
  int next = 0, done = 0;
  const auto finish = [&](int i, bool killed) {
    QProcess& p = *running[size_t(i)];
    if (killed) {
      p.kill();
      p.waitForFinished(5000);
    }
    Result& r = results[i];
    r.finished = !killed;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    // Frees the slot, which lets the next program start; p must not be used after this.
    running[size_t(i)].reset();
    ++done;
  };
  while (done < argumentLists.size()) {
    int active = 0;
    for (const auto& p : running) active += p ? 1 : 0;
    while (next < argumentLists.size() && active < parallel) {
      auto p = std::make_unique<QProcess>();
      p->setProcessEnvironment(home.environment());
      p->setWorkingDirectory(home.path());
      p->start(program(), argumentLists[next]);
      p->waitForStarted(10000);
      p->closeWriteChannel();
      started[size_t(next)].start();
      running[size_t(next++)] = std::move(p);
      ++active;
    }
    // Each running child gets up to 20 ms, so with eight of them a pass takes up to 160 ms and a
    // timeout is noticed that much later.
    for (int i = 0; i < int(running.size()); ++i) {
      if (!running[size_t(i)]) continue;
      QProcess& p = *running[size_t(i)];
      // Keep the pipes drained so that no child blocks on a full one.
      p.waitForFinished(20);
      if (p.state() == QProcess::NotRunning)
        finish(i, false);
      else if (started[size_t(i)].elapsed() > timeoutMs)
        finish(i, true);
    }
  }
  return results;
}

QList<proc::Result> proc::runEach(const Home& home, const QList<QStringList>& argumentLists,
                                  int timeoutMs) {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  // Counts the cores this process may use, not those of the machine: pinned to 2 of 16 it gives 2.
  // If the call fails, the programs run one at a time.
  const int n = sched_getaffinity(0, sizeof(cores), &cores) == 0 ? CPU_COUNT(&cores) : 1;
  return runAll(home, argumentLists, std::max(1, n), timeoutMs);
}

QString proc::demoFile(const char* name) {
  return projectRoot() + QStringLiteral("/velotra/resources/demo/") + QLatin1String(name);
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray proc::bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList proc::silentRunArgs(const QString& input, const QString& procedure,
                                const QString& output) {
  // Every value is an element of its own, so the spaces in the sample name need no quotes.
  return {"--silence",
          "--input",
          input,
          "--procedure",
          procedure,
          "--sampleID",
          "Demo check source",
          "--sampleDate",
          "2024-05-14T09:30:00",
          "--sampleWeight",
          "1",
          "--sampleVolume",
          "1",
          "--output",
          output};
}

bool proc::writeProcedureVariant(const QString& from, const QString& to,
                                 const std::function<void(stProcedureData&)>& change) {
  void* doc = nullptr;
  if (gxAddHarlin(&doc) != 0) return false;
  stProcedureData p;
  // If either step fails, change is not called and nothing is written; the document is deleted on
  // both paths.
  bool ok = gxReadGXML(doc, from, GXML_READ_PROCEDURE) == 0 && gxPROCGetData(doc, &p) == 0;
  if (ok) {
    change(p);
    ok = gxPROCSetData(doc, p) == 0 && gxWriteGXML(doc, to, GXML_WRITE_PROCEDURE) == 0;
  }
  gxDelHarlin(&doc);
  return ok;
}

QString proc::stampOfDocument(const QString& path) {
  static const QRegularExpression re(QStringLiteral("<RUN STAMP=\"([^\"]*)\""));
  // Decodes just the first 4096 bytes, so the stamp has to stand near the start of the document.
  // Without a match the result is an empty string.
  return re.match(QString::fromUtf8(bytesOf(path).left(4096))).captured(1);
}

QString proc::stampOfReport(const QString& path) {
  static const QRegularExpression re(
      QStringLiteral("<meta name=\"velotra-run\" content=\"([^\"]*)\">"));
  return re.match(QString::fromUtf8(bytesOf(path))).captured(1);
}

QStringList proc::entriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

bool proc::Lab::make() {
  // QFile::copy() does not overwrite, so a second make() in the same folder returns false.
  for (const char* f : {"demo.gcal", "demo.geff", "demo.gmod", "demo.grad", "demo.grep"})
    if (!QFile::copy(demoFile(f), path(QLatin1String(f)))) return false;
  void* doc = nullptr;
  if (gxAddHarlin(&doc) != 0) return false;
  void* roi = nullptr;
  bool ok = gxSPCImportSPE(doc, demoSpectrum()) == 0 &&
            gxROIAdd(doc, 1790, 1822, 3, 1, 1, true, &roi, nullptr) == 0 &&
            gxROIAdd(doc, 3190, 3216, 3, 1, 1, true, &roi, nullptr) == 0 &&
            gxWriteGXML(doc, path(QStringLiteral("demo.groi")), GXML_WRITE_ROIS) == 0;
  for (const char* f : {"demo.gcal", "demo.geff", "demo.gmod", "demo.grad"})
    ok = ok && gxReadGXML(doc, path(QLatin1String(f)), GXML_DOCUMENT & ~GXML_SPECTRUM) == 0;
  // Written last, so the template holds the spectrum, both ROIs and what the four files added.
  ok = ok && gxWriteGXML(doc, path(QStringLiteral("demo_template.gxml")), GXML_DOCUMENT) == 0;
  gxDelHarlin(&doc);
  return ok;
}

QString proc::Lab::procedure(const QString& name,
                             const std::function<void(stProcedureData&)>& change) const {
  const QString file = path(name + QStringLiteral(".gpro"));
  writeProcedureVariant(demoProcedure(), file, [&](stProcedureData& p) {
    p.energyCalibrationFile = path(QStringLiteral("demo.gcal"));
    p.efficiencyFile = path(QStringLiteral("demo.geff"));
    p.modelFile = path(QStringLiteral("demo.gmod"));
    p.libraryFile = path(QStringLiteral("demo.grad"));
    p.reportTemplate = path(QStringLiteral("demo.grep"));
    // Runs after the paths are set, so a test can replace any of them.
    change(p);
  });
  return file;
}
