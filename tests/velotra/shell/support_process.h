// Runs the real velotra program as a child process with a home folder of
// its own (HOME, XDG folders, settings), offscreen, with the leak
// suppressions of the sanitizer build. Nothing waits longer than its timeout.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

struct stProcedureData;

namespace proc {

QString program();
QString projectRoot();
// The demo files shipped with the program.
QString demoSpectrum();
QString demoProcedure();

// A home folder for one or more runs of the program.
class Home {
 public:
  Home();
  // Removes what a killed or terminated program leaves in the system: its
  // shared memory segment.
  ~Home();
  QString path() const { return dir_.path(); }
  QString configFile() const;  // the settings store of the program run in this home
  QString appData() const;     // its application-data folder
  void setSetting(const QString& key, const QVariant& value) const;
  QVariant setting(const QString& key) const;
  // The machine-wide store of the programs run in this home (empty until set).
  QString machineConfigFile() const;
  void setMachineSetting(const QString& key, const QVariant& value) const;
  QProcessEnvironment environment() const;
  // The leak check at exit costs most of a short run's time under the
  // sanitizers; runs that end before the window exists may skip it.
  bool leakCheck = true;

 private:
  QTemporaryDir dir_;
};

// Drops the segment of a key that a killed or stopped program left behind.
void releaseIpc(const QString& key);

struct Result {
  bool finished = false;
  int exitCode = -1;  // as the shell sees it: 0 to 255
  QString out, err;
};

// Runs to the end (or kills it at the timeout); stdinText is written and
// the input closed. The timeouts only guard against a hung program: a
// sanitized run beside other tests on two cores takes minutes.
Result run(const Home& home, const QStringList& arguments, const QString& stdinText = QString(), int timeoutMs = 300000,
           const QString& workingDir = QString());

// How long a test waits for a started window to say it runs, and for it to
// act on a handed-over file: only guards against a hung program (a
// sanitized start beside other tests on two cores can take a minute).
constexpr int kStartTimeoutMs = 300000;
constexpr int kAnswerTimeoutMs = 120000;

// Starts the program and leaves it running; the caller ends it.
std::unique_ptr<QProcess> start(const Home& home, const QStringList& arguments);
// Waits until the child's standard output holds the text (or it ends, or
// the time runs out); what was read is appended to seen.
bool waitForOutput(QProcess& p, const QString& text, int timeoutMs, QString* seen);
void stop(QProcess& p);

// Waits until the condition holds, up to the timeout.
bool waitFor(const std::function<bool()>& condition, int timeoutMs);

// Runs the argument lists as separate processes, up to parallel at a time;
// the results in the order of the lists. A program still running
// timeoutMs after its own start is taken as hung and killed.
QList<Result> runAll(const Home& home, const QList<QStringList>& argumentLists, int parallel,
                     int timeoutMs = 540000);
// The same for runs that are independent of each other: as many at a time
// as this process has cores. More would not end sooner: on a busy machine
// a sanitized run beside others costs more CPU time than it does alone.
QList<Result> runEach(const Home& home, const QList<QStringList>& argumentLists, int timeoutMs = 540000);

// An exit code as the shell sees it (8 bits: -14 is 242).
inline int shellCode(int code) { return code & 0xff; }
QString demoFile(const char* name);
QByteArray bytesOf(const QString& path);
// The arguments of a silent run that must get as far as the procedure.
QStringList silentRunArgs(const QString& input, const QString& procedure, const QString& output);
// A copy of a procedure with one change, written as the editor writes one.
bool writeProcedureVariant(const QString& from, const QString& to,
                           const std::function<void(stProcedureData&)>& change);

// The run stamp a run's document and report carry; empty when none.
QString stampOfDocument(const QString& path);
QString stampOfReport(const QString& path);
// What a folder holds, hidden files too, by name.
QStringList entriesOf(const QString& folder);

// The files a procedure names, good ones, in one folder: the demo's
// calibration, efficiency, model, library and template, a ROI file of two
// ROIs and a full template made of them all.
class Lab {
 public:
  bool make();
  QString path(const QString& name) const { return dir_.filePath(name); }
  // The demo procedure naming the lab's files, with one change.
  QString procedure(const QString& name, const std::function<void(stProcedureData&)>& change) const;

 private:
  QTemporaryDir dir_;
};

}  // namespace proc
