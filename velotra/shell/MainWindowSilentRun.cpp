// The single-instance poll and the silent run.
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <cmath>
#include <cstdio>

#include "CommandLine.h"
#include "Console.h"
#include "LogBook.h"
#include "MainWindow.h"
#include "SingleInstance.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "UsersDatabase.h"
#include "gx.h"

namespace {

// One line from standard input, without its line end; at a terminal the
// typing is not echoed.
QString readPassword(const QString& userName) {
  const bool terminal = isatty(fileno(stdin));
  termios saved{};
  if (terminal) {
    console::write(stderr, QCoreApplication::translate("MainWindow", "Password for %1: ").arg(userName));
    tcgetattr(fileno(stdin), &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(fileno(stdin), TCSANOW, &quiet);
  }
  QByteArray line;
  for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin)) line.append(char(c));
  if (line.endsWith('\r')) line.chop(1);
  if (terminal) {
    tcsetattr(fileno(stdin), TCSANOW, &saved);
    console::write(stderr, QStringLiteral("\n"));
  }
  return QString::fromLocal8Bit(line);
}

// The run starts half a second after the window is built. Tests that do not
// check that wait may shorten it (never lengthen it) through the environment.
int silentRunDelayMs() {
  constexpr int kDelayMs = 500;
  bool ok = false;
  const int asked = qEnvironmentVariableIntValue("VELOTRA_TEST_SILENT_DELAY_MS", &ok);
  return ok && asked >= 0 && asked < kDelayMs ? asked : kDelayMs;
}

// Why the opened spectrum cannot be analysed, or nothing. Every activity
// divides by the live time and corrects the decay during the count with the
// real time: both are finite, normal and positive, at most 1e9 s, the live
// time not above the real time (beyond the rounding of a file's times). A
// spectrum that holds no times at all (a text or CSV table, a file written
// without them) is analysed up to its names; its activities are not
// computed.
QString unusableSpectrum(void* doc) {
  int channels = 0;
  if (gxSPCGetNoChannels(doc, &channels) != 0 || channels <= 0)
    return MainWindow::tr("the spectrum holds no channels");
  double live = 0, real = 0;
  if (gxSPCGetAcqTimes(doc, &live, &real) != 0) return MainWindow::tr("the spectrum holds no times");
  if (live == 0 && real == 0) return QString();
  constexpr double kLongest = 1e9;
  const auto usable = [](double t) { return std::isnormal(t) && t > 0 && t <= kLongest; };
  if (!usable(live))
    return MainWindow::tr("the spectrum's live time is not a time of more than 0 and at most 1e9 s (%1 s)")
        .arg(live);
  if (real == 0)
    return MainWindow::tr("the spectrum holds no real time (its live time is %1 s): the decay during the "
                          "count cannot be corrected")
        .arg(live);
  if (!usable(real))
    return MainWindow::tr("the spectrum's real time is not a time of more than 0 and at most 1e9 s (%1 s)")
        .arg(real);
  if (live > real * (1 + 1e-5))
    return MainWindow::tr("the spectrum's live time %1 s exceeds its real time %2 s").arg(live).arg(real);
  return QString();
}

}  // namespace

void MainWindow::pollSingleInstance() {
  if (!singleInstance_) return;
  const std::optional<QString> request = singleInstance_->takeRequest();
  // The segment is unlocked again here, so nothing below (a message box of
  // the open, for instance) holds up another start that wants to write.
  if (!request || !SingleInstance::isFileRequest(*request)) return;
  if (!QDir::isAbsolutePath(*request)) {
    setStatus(tr("A file handed over by another start was not opened: its path is not absolute"), true);
    return;
  }
  openFile(*request);
}

void MainWindow::prepareSilentRun(const SilentRunOptions& options) {
  console::write(stdout,
                 console::styled(stdout, console::Style::Bold, tr("Preparing analysis...")) + QLatin1Char('\n'));
  const SilentRunOptions copy = options;
  QTimer::singleShot(silentRunDelayMs(), this, [this, copy]() { runSilent(copy); });
}

bool MainWindow::silentSignIn(const SilentRunOptions& o) {
  const QString exposed = usersDatabaseExposure();
  if (!exposed.isEmpty())
    console::write(stdout, console::styled(stdout, console::Style::Note, exposed) + QLatin1Char('\n'));
  console::step(tr("Signing in..."));
  if (o.userName.trimmed().isEmpty()) {
    console::stepFailed(tr("ERROR: users support is on, so the silent run must name its user (option user)!"));
    silentExitCode = exitcode::kSignIn;
    // The attempt leaves its trace like a refused sign-in does.
    insertLogBookEntry(actionCode(UserAction::SignedIn),
                       tr("Refused: a silent run named no user while users support is on; it ended "
                          "with exit code %1")
                           .arg(silentExitCode & 0xff),
                       o.inputFile);
    return false;
  }
  const SignInResult r = authenticateUser(o.userName, readPassword(o.userName));
  QString refusal;
  switch (r.status) {
    case SignInStatus::SignedIn:
      break;
    case SignInStatus::NewPasswordNeeded:
      refusal = tr("ERROR: the administrator's initial password must first be replaced at a sign-in in the window!");
      break;
    case SignInStatus::Refused:
      refusal = tr("ERROR: wrong user name or password!");
      break;
    case SignInStatus::Throttled:
      refusal = tr("ERROR: too many failed sign-ins for this user name; try again in %n second(s)!",
                   nullptr, r.retryAfterSeconds);
      break;
    case SignInStatus::Failed:
      refusal = tr("ERROR: the users database cannot be used!") + QLatin1Char(' ') + r.error;
      break;
  }
  if (!refusal.isEmpty()) {
    console::stepFailed(refusal);
    silentExitCode = exitcode::kSignIn;
    return false;
  }
  userSession().signIn(r.user);
  console::stepDone();
  insertLogBookEntry(actionCode(UserAction::SignedIn), tr("User signed in successfully"), QString());
  return true;
}

void MainWindow::endSilentRun() {
  // The result of the run closes the signed-in user's part of the audit
  // trail (a refused sign-in is logged where it is refused).
  if (userSession().user().id >= 0)
    insertLogBookEntry(
        actionCode(UserAction::SignedOut),
        tr("Silent run ended with exit code %1; program closed").arg(silentExitCode & 0xff),
        QString());
  if (const int lost = lostLogBookEntries()) {
    console::write(
        stdout,
        QLatin1Char('\t') +
            console::styled(stdout, console::Style::Red,
                            tr("ERROR: %n entry(ies) of this run could not be written to the log "
                               "book %1!",
                               nullptr, lost)
                                .arg(logBookPath())) +
            QLatin1Char('\n'));
    // A record of the run that is lost outweighs a warning of its results.
    if (silentExitCode == 0 || silentExitCode == exitcode::kImplausibleCalibration)
      silentExitCode = exitcode::kLogBook;
  }
  QCoreApplication::exit(silentExitCode);
}

void MainWindow::runSilent(SilentRunOptions o) {
  // A log book altered since the last run is said before anything else,
  // and recorded.
  if (usersSupport()) {
    const QString altered = checkLogBookAtStart();
    if (!altered.isEmpty())
      console::write(stdout, console::styled(stdout, console::Style::Red, altered) + QLatin1Char('\n'));
  }
  if (usersSupport() && !silentSignIn(o)) return endSilentRun();
  console::step(tr("Opening spectrum file..."));
  const bool opened = openFile(o.inputFile) == 0 && activeView;
  const QString unusable = opened ? unusableSpectrum(activeView->gxHandle) : QString();
  if (!opened || !unusable.isEmpty()) {
    silentExitCode = exitcode::kSpectrumNotOpened;
    const QString reason = opened ? o.inputFile + QStringLiteral(": ") + unusable : lastOpenFailure_;
    console::stepFailed(tr("ERROR: failed to open spectrum file!") +
                        (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason));
    return endSilentRun();
  }
  console::stepDone();
  // What the import changed, a note a line, before the run goes on.
  for (const QString& note : activeView->openNotes())
    console::write(stdout, QStringLiteral("\t") + tr("NOTE: %1").arg(note) + QLatin1Char('\n'));
  double live = 0, real = 0;
  gxSPCGetAcqTimes(activeView->gxHandle, &live, &real);
  if (live == 0 && real == 0)
    console::write(stdout,
                   tr("The spectrum holds no live time: it is analysed up to its names, and "
                      "activities, which need a live time, are not computed.") +
                       QLatin1Char('\n'));
  // The run keeps to the view it opened, whatever a later hand-over makes active.
  const QPointer<TovrinSplitWidget> view = activeView;

  console::step(tr("Setting sample parameters..."));
  if (!mayDo(UserAction::Sample)) {
    console::stepFailed(lacksRight(UserAction::Sample));
    silentExitCode = exitcode::kRight;
    return endSilentRun();
  }
  void* doc = view->gxHandle;
  gxSAMSetSampleID(doc, o.sampleId);
  gxSAMSetSampleDateTime(doc, o.sampleDate);
  gxSAMSetSampleMass(doc, o.sampleWeight, 0.0, 0);
  if (o.sampleVolume > 0) {
    gxSAMSetSampleVolume(doc, o.sampleVolume, 0.0, 0);
    gxSAMSetSampleDensity(doc, o.sampleWeight / o.sampleVolume, 0.0);
  }
  if (!o.measurementId.isEmpty()) gxMESSetID(doc, o.measurementId);
  console::stepDone();

  view->bSilenceMode = true;
  view->silenceParams = o;
  runProcedureFile(o.procedureFile, false, o.outputFile);
  endSilentRun();
}
