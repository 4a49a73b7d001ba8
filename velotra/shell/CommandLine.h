// The command line: its options, the checks of a silent run's values in a
// fixed order, and the exit codes of start-up and the silent run.
#pragma once

#include <QString>
#include <QStringList>

#include "SilentRunOptions.h"

class QCommandLineParser;

// Exit codes as the program returns them; the shell sees them modulo 256
// (-14 as 242).
namespace exitcode {
constexpr int kSuccess = 0;
constexpr int kInvalidOption = -1;
constexpr int kStartFailed = -2;  // the program could not start (nuclear data library not written)
constexpr int kSpectrumNotOpened = -10;
constexpr int kInput = -14;
constexpr int kOutput = -15;
constexpr int kProcedure = -16;
constexpr int kIdentifier = -17;
constexpr int kSampleDate = -18;
constexpr int kSampleWeight = -19;
constexpr int kSampleVolume = -20;
constexpr int kCalibration = -21;
constexpr int kSignIn = -22;  // users support on: no user, or the sign-in failed
constexpr int kRight = -23;   // the signed-in user lacks the right for a step
constexpr int kLogBook = -24;  // the run's log-book entries could not all be written
constexpr int kLogBookAltered = -25;    // --verify-logbook: the log book does not follow
constexpr int kLogBookUnchained = -26;  // --verify-logbook: no entry of it is chained
constexpr int kProcedureFailed = -40;
constexpr int kProcedureUnreadable = -41;
// The outputs are written, but the spectrum shows a calibration that is
// plainly wrong for it (the view sends it; CalibrationCheck.h).
constexpr int kImplausibleCalibration = -48;
}  // namespace exitcode

enum CommandLineResult {
  kCommandLineOk = 0,
  kCommandLineError = 1,
  kCommandLineHelp = 3,
  kCommandLineVerifyLogBook = 4,  // check the log book options.verifyLogBook names, and end
};

// Declares the options on the parser, parses the arguments (program path
// first) and checks them. 0: go on; 1: error, with errorText and exitCode
// set; 3: help asked for; 4: a log book to check. In a window run only
// help, silence and input are looked at.
int parseCommandLine(QCommandLineParser& parser, SilentRunOptions& options, QString& errorText, int& exitCode,
                     const QStringList& arguments);
int parseCommandLine(QCommandLineParser& parser, SilentRunOptions& options, QString& errorText, int& exitCode);

// The output document of a silent run: the input's name with ".gxml" when no
// output is given, the output with ".gxml" when it names a file, and the
// input's file name inside the output when the output ends in a separator.
// note receives the line printed under the output, or stays empty.
QString settleOutputPath(const QString& input, const QString& output, QString* note);
