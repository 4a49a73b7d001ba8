/*
 * Turns the program's arguments into the settings of a run, and works out where a run's result
 * goes. The options are declared on the caller's parser, then checked one after another; the first
 * problem ends the check with a message and an exit code, so settings read before it are already
 * stored. Help and the log book check leave before the run settings are looked at, and a run with
 * the window leaves after the input file. An output name may stay empty here, and settleOutputPath
 * then builds one from the input name.
 */
#include "CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cmath>

#include "FileKinds.h"
#include "HarlinRecords.h"

namespace {

// The parser must not hold any of these names yet: addOption refuses a duplicate, and its result
// is not looked at here.
void declareOptions(QCommandLineParser& parser) {
  const QString grams = QCoreApplication::translate("CommandLine", "grams");
  const QString cubic = QCoreApplication::translate("CommandLine", "cubic centimeters");
  // Makes "-silence" mean the same as "--silence". The price is that letters cannot be run
  // together and a value cannot be glued on: "-w5" is read as an option named "w5", while "-w 5"
  // and "-w=5" work.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.addOption({{"m", "silence"},
                    QCoreApplication::translate(
                        "CommandLine", "Run in silence mode (no value needed). Exclude it for normal GUI run.")});
  // The third argument is the name of the value shown in the help, not a default. Its presence
  // makes the option take a value; an option without it, such as silence, is a plain switch.
  parser.addOption({{"s", "sampleID"},
                    QCoreApplication::translate("CommandLine", "The sample ID."),
                    QStringLiteral("\"Test sample\"")});
  parser.addOption({{"d", "sampleDate"},
                    QCoreApplication::translate("CommandLine", "The sample date (ISO format)."),
                    QStringLiteral("\"yyyy-MM-ddTHH:mm:ss\"")});
  parser.addOption(
      {{"w", "sampleWeight"},
       QCoreApplication::translate("CommandLine", "The sample weight") + QStringLiteral(" [%1].").arg(grams),
       QStringLiteral("0.")});
  parser.addOption(
      {{"v", "sampleVolume"},
       QCoreApplication::translate("CommandLine", "The sample volume") + QStringLiteral(" [%1].").arg(cubic),
       QStringLiteral("0.")});
  parser.addOption({{"e", "measurementID"},
                    QCoreApplication::translate("CommandLine", "The measurement ID."),
                    QStringLiteral("\"Test measurement\"")});
  parser.addOption({{"i", "input"},
                    QCoreApplication::translate("CommandLine", "The input spectrum filename."),
                    QStringLiteral("\"/full/path/to/filename.spe\"")});
  parser.addOption({{"o", "output"},
                    QCoreApplication::translate("CommandLine", "The output path/[filename]."),
                    QStringLiteral("\"/full/path/to/[filename]\"")});
  parser.addOption({{"p", "procedure"},
                    QCoreApplication::translate("CommandLine", "The procedure filename."),
                    QStringLiteral("\"/full/path/to/filename.gpro\"")});
  parser.addOption({{"c", "calibration"},
                    QCoreApplication::translate("CommandLine", "Calibration parameters \"offset slope quad\"."),
                    QStringLiteral("\"0. 1. 0.\"")});
  parser.addOption({{"u", "user"},
                    QCoreApplication::translate("CommandLine",
                                                "The user the silent run works for, needed with users support on; "
                                                "the password is read from standard input."),
                    QStringLiteral("\"user name\"")});
  parser.addOption({{"r", "print"},
                    QCoreApplication::translate(
                        "CommandLine",
                        "Print the report on the default printer when the procedure asks for "
                        "it; without this option a silent run prints nothing.")});
  parser.addOption({QStringList{QStringLiteral("verify-logbook")},
                    QCoreApplication::translate(
                        "CommandLine",
                        "Check a log book against its chain and the system log, name the first "
                        "entry that does not follow, and end."),
                    QStringLiteral("\"/full/path/to/tovrin_logbook.glog\"")});
  parser.addOption({{"h", "help"}, QCoreApplication::translate("CommandLine", "Display this help.")});
}

// Zero has to be let out by hand because isnormal is false for it too. 1e-310 gives true, 0 and
// 1e-300 give false. Infinities and NaN also give true, so readNumber tests isfinite first.
bool denormal(double v) { return v != 0 && !std::isnormal(v); }

// A finite number in the C locale ("." as decimal point, exponent allowed).
// Denormals are no measure of anything (a division by one overflows): they
// are refused unless the caller says why itself.
bool readNumber(const QString& text, double* value, bool denormals = false) {
  bool ok = false;
  const double v = QLocale::c().toDouble(text.trimmed(), &ok);
  // A true ok is not enough, since the texts "inf" and "nan" convert as well. On refusal *value is
  // left as it was.
  if (!ok || !std::isfinite(v) || (!denormals && denormal(v))) return false;
  *value = v;
  return true;
}

// A file name the system can be given back as it was typed: blank names,
// and names whose bytes were not valid in the system's encoding (they
// arrive with replacement characters and would name another file), are not.
bool badFileName(const QString& name) {
  // The round trip catches characters the system's encoding cannot hold, which would come back
  // changed. Whether the file exists is not tested.
  return name.trimmed().isEmpty() || name.contains(QChar::ReplacementCharacter) ||
         QFile::decodeName(QFile::encodeName(name)) != name;
}

// A sample amount the document keeps: above 0 and at most the 1e9 its
// sample fields take, or the saved document could not be opened again.
bool readAmount(const QString& text, double* value) {
  // The range is tested after readNumber has stored the number, so "-3" is refused but still
  // written to *value. Callers must go by the result.
  return readNumber(text, value) && *value > 0 && *value <= 1e9;
}

// Always returns kCommandLineError, so a caller can set text and code and leave in one return
// statement. The code is the process's exit code, a separate thing from the returned value.
int fail(QString& errorText, int& exitCode, const QString& message, int code) {
  errorText = message;
  exitCode = code;
  return kCommandLineError;
}

// The weight or the volume: given, and an amount the document keeps.
bool readAmountOption(const QCommandLineParser& parser, const QString& name, const QString& missing,
                      const QString& invalid, int code, double* value, QString& errorText,
                      int& exitCode) {
  // An option not given falls through to the message for a missing amount; one given but refused
  // has its text put into the %1 of the other message. "0" is refused, "1e9" is taken.
  if (parser.isSet(name) && readAmount(parser.value(name), value)) return true;
  fail(errorText, exitCode, parser.isSet(name) ? invalid.arg(parser.value(name)) : missing, code);
  return false;
}

}  // namespace

// Needs a living application object, which is where the arguments come from.
int parseCommandLine(QCommandLineParser& parser, SilentRunOptions& o, QString& errorText, int& exitCode) {
  return parseCommandLine(parser, o, errorText, exitCode, QCoreApplication::arguments());
}

// The first entry of the list is taken for the program's name and skipped by the parser, so a list
// built by hand needs one too.
int parseCommandLine(QCommandLineParser& parser, SilentRunOptions& o, QString& errorText, int& exitCode,
                     const QStringList& arguments) {
  declareOptions(parser);
  // parse, unlike process, neither prints nor ends the program, which leaves both to the caller.
  // An unknown option is refused even when help is asked for as well.
  if (!parser.parse(arguments)) return fail(errorText, exitCode, parser.errorText(), exitcode::kInvalidOption);
  if (parser.isSet(QStringLiteral("help"))) return kCommandLineHelp;
  // Stands before the run options so that a log book can be checked without an input file, weight
  // or procedure.
  if (parser.isSet(QStringLiteral("verify-logbook"))) {
    o.verifyLogBook = parser.value(QStringLiteral("verify-logbook"));
    if (badFileName(o.verifyLogBook))
      return fail(errorText, exitCode,
                  QCoreApplication::translate("CommandLine", "Not valid log book filename entered"),
                  exitcode::kInput);
    return kCommandLineVerifyLogBook;
  }
  o.silent = parser.isSet(QStringLiteral("silence"));

  if (parser.isSet(QStringLiteral("input"))) {
    o.inputFile = parser.value(QStringLiteral("input"));
    if (badFileName(o.inputFile))
      return fail(errorText, exitCode, QCoreApplication::translate("CommandLine", "Not valid input filename entered"),
                  exitcode::kInput);
  } else {
    // Cleared so that a name left in the struct from earlier is not taken for one just entered.
    o.inputFile.clear();
    if (o.silent)
      return fail(errorText, exitCode, QCoreApplication::translate("CommandLine", "You must enter the input filename!"),
                  exitcode::kInput);
  }
  // With the window, the options below are neither checked nor stored: a bad weight passes
  // unnoticed there.
  if (!o.silent) return kCommandLineOk;

  if (parser.isSet(QStringLiteral("sampleID"))) {
    o.sampleId = parser.value(QStringLiteral("sampleID"));
    if (o.sampleId.trimmed().isEmpty())
      return fail(errorText, exitCode, QCoreApplication::translate("CommandLine", "Not valid sample ID entered"),
                  exitcode::kIdentifier);
  } else {
    o.sampleId = QStringLiteral("noID");
  }

  if (parser.isSet(QStringLiteral("sampleDate"))) {
    // A date without a time is taken as well and means the start of that day.
    o.sampleDate = QDateTime::fromString(parser.value(QStringLiteral("sampleDate")), Qt::ISODate);
    if (!o.sampleDate.isValid())
      return fail(errorText, exitCode,
                  QCoreApplication::translate("CommandLine", "Sample date is not set or not valid"),
                  exitcode::kSampleDate);
    // Activities are decayed to it: a date before any gamma spectrum was
    // measured is a slip of the year, not a sample.
    if (o.sampleDate.date().year() < kHarlinEarliestYear)
      return fail(errorText, exitCode,
                  QCoreApplication::translate("CommandLine", "Sample date %1 lies before %2")
                      .arg(parser.value(QStringLiteral("sampleDate")))
                      .arg(kHarlinEarliestYear),
                  exitcode::kSampleDate);
  } else {
    o.sampleDate = QDateTime::currentDateTime();
  }

  // Weight and volume have no default, so a silent run needs both. The weight comes first: with
  // both missing, its message and code are the ones reported.
  if (!readAmountOption(
          parser, QStringLiteral("sampleWeight"),
          QCoreApplication::translate("CommandLine", "You must enter the sample weight!"),
          QCoreApplication::translate(
              "CommandLine", "Sample weight is not set or not valid (above 0 and up to 1e9 g): %1"),
          exitcode::kSampleWeight, &o.sampleWeight, errorText, exitCode))
    return kCommandLineError;
  if (!readAmountOption(
          parser, QStringLiteral("sampleVolume"),
          QCoreApplication::translate("CommandLine", "You must enter the sample volume!"),
          QCoreApplication::translate(
              "CommandLine",
              "Sample volume is not set or not valid (above 0 and up to 1e9 cm3): %1"),
          exitcode::kSampleVolume, &o.sampleVolume, errorText, exitCode))
    return kCommandLineError;

  if (parser.isSet(QStringLiteral("measurementID"))) {
    o.measurementId = parser.value(QStringLiteral("measurementID"));
    if (o.measurementId.trimmed().isEmpty())
      return fail(errorText, exitCode, QCoreApplication::translate("CommandLine", "Not valid measurement ID entered"),
                  exitcode::kIdentifier);
  } else {
    o.measurementId.clear();
  }

  if (parser.isSet(QStringLiteral("procedure"))) {
    o.procedureFile = parser.value(QStringLiteral("procedure"));
    if (badFileName(o.procedureFile))
      return fail(errorText, exitCode,
                  QCoreApplication::translate("CommandLine", "Not valid procedure filename entered"),
                  exitcode::kProcedure);
  } else {
    o.procedureFile.clear();
    return fail(errorText, exitCode,
                QCoreApplication::translate("CommandLine", "You must enter the procedure filename!"),
                exitcode::kProcedure);
  }

  // Blank names are refused, so after a successful silent parse an empty outputFile means the
  // option was absent.
  if (parser.isSet(QStringLiteral("output"))) {
    o.outputFile = parser.value(QStringLiteral("output"));
    if (badFileName(o.outputFile))
      return fail(errorText, exitCode, QCoreApplication::translate("CommandLine", "Not valid output filename entered"),
                  exitcode::kOutput);
  } else {
    o.outputFile.clear();
  }

  // No user is not an error here, because whether one is needed depends on the users support,
  // which this function does not look at.
  if (parser.isSet(QStringLiteral("user"))) {
    o.userName = parser.value(QStringLiteral("user"));
    if (o.userName.trimmed().isEmpty())
      return fail(errorText, exitCode, QCoreApplication::translate("CommandLine", "Not valid user name entered"),
                  exitcode::kSignIn);
  }

  // Has to come before the calibration, whose absence ends the function early. The same holds for
  // any option added later.
  o.printReport = parser.isSet(QStringLiteral("print"));

  if (!parser.isSet(QStringLiteral("calibration"))) {
    o.calibrationGiven = false;
    return kCommandLineOk;
  }
  // The three numbers arrive as one quoted argument. Skipping empty parts lets several spaces
  // stand between them: "0.  1. 0." still gives three parts.
  const QStringList parts = parser.value(QStringLiteral("calibration")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // The texts are marked with QT_TRANSLATE_NOOP where they are passed, as the translation tools
  // cannot find a literal behind a variable; the lookup happens here.
  const auto refuse = [&](const char* text) {
    return fail(errorText, exitCode, QCoreApplication::translate("CommandLine", text),
                exitcode::kCalibration);
  };
  const auto refuseValue = [&](const char* text, const QString& value) {
    return fail(errorText, exitCode, QCoreApplication::translate("CommandLine", text).arg(value),
                exitcode::kCalibration);
  };
  if (parts.size() != 3)
    return refuse(
        QT_TRANSLATE_NOOP("CommandLine", "You must enter all three calibration parameters!"));
  // Collected in locals and copied once all three have passed, so a refused calibration never
  // leaves a half-changed one in the options.
  double offset = 0, slope = 0, quad = 0;
  // The bounds the energy calibration of a document is held to.
  if (!readNumber(parts[0], &offset, true) || !(std::fabs(offset) <= 1000))
    return refuseValue(
        QT_TRANSLATE_NOOP("CommandLine",
                          "ERROR: Not valid calibration offset %1, please check input! It is a "
                          "number of keV from -1000 to 1000."),
        parts[0]);
  // Denormals are let through here to get the more exact message below: 1e-310 is above 0, then
  // fails the range from 1e-4 and is named in the text.
  if (!readNumber(parts[1], &slope, true) || !(slope > 0))
    return refuse(QT_TRANSLATE_NOOP(
        "CommandLine", "ERROR: Not valid calibration slope, please enter a positive value!"));
  if (!(slope >= 1e-4 && slope <= 1e4))
    return refuseValue(
        QT_TRANSLATE_NOOP("CommandLine",
                          "ERROR: Not valid calibration slope %1, please enter a slope from 1e-4 "
                          "to 1e4 keV per channel, as a detector can have!"),
        parts[1]);
  if (!readNumber(parts[2], &quad, true) || quad < 0)
    return refuse(QT_TRANSLATE_NOOP(
        "CommandLine",
        "ERROR: Not valid calibration quadratic parameter, please enter a non-negative value!"));
  // Exactly 0 passes, as denormal is false for it, and means no quadratic term. 1e-310 is refused
  // with its own message.
  if (denormal(quad))
    return refuseValue(
        QT_TRANSLATE_NOOP("CommandLine",
                          "ERROR: Not valid calibration quadratic parameter %1, please enter 0 "
                          "or a value a channel's energy can hold (a normal number)!"),
        parts[2]);
  o.calibrationOffset = offset;
  o.calibrationSlope = slope;
  o.calibrationQuad = quad;
  o.calibrationGiven = true;
  return kCommandLineOk;
}

// The note may be null. It is cleared first, so an empty note afterwards tells that the output
// named a file itself.
QString settleOutputPath(const QString& input, const QString& output, QString* note) {
  if (note) note->clear();
  if (output.isEmpty()) {
    if (note) *note = QCoreApplication::translate("CommandLine", "not entered, so input path/filename will be used!");
    return fileGetNameGxml(input);
  }
  // Goes by the text alone: "/data/run/" has no file name, while "/data/run" names a file "run",
  // even if a folder of that name exists.
  if (!QFileInfo(output).fileName().isEmpty()) return fileGetNameGxml(output);
  if (note)
    *note = QCoreApplication::translate("CommandLine", "no filename entered, so same as input filename will be used!");
  // Output "/data/run/" with input "/in/a.spe" gives "/data/run/a.spe", which then goes through
  // fileGetNameGxml like the other two cases.
  return fileGetNameGxml(QDir(output).filePath(QFileInfo(input).fileName()));
}
