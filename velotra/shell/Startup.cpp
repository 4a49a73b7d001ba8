#include "Startup.h"

#include <QApplication>
#include <QColor>
#include <QCommandLineParser>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QList>
#include <QLocale>
#include <QSplashScreen>
#include <QTranslator>
#include <csignal>
#include <memory>

#include "CommandLine.h"
#include "Console.h"
#include "VelotraOffscreen.h"
#include "Languages.h"
#include "LogBook.h"
#include "LogBookChain.h"
#include "MainWindow.h"
#include "Model.h"
#include "Notifier.h"
#include "Prompts.h"
#include "SavingFolders.h"
#include "SingleInstance.h"
#include "UserRights.h"
#include "UsersDatabase.h"
#include "VelotraResources.h"
#include "VelotraSettings.h"

namespace {

using console::Style;

void print(const QString& text) { console::write(stdout, text); }

QStringList argumentsOf(int argc, char** argv) {
  QStringList list;
  for (int i = 0; i < argc; ++i) list << QString::fromLocal8Bit(argv[i]);
  return list;
}

// What a command line asks for, read before start-up acts on it: whether
// the parser takes it, whether it is a silent run, its positional arguments.
struct Scan {
  int result = kCommandLineOk;
  bool silent = false;
  QStringList positional;
};

Scan scanCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  SilentRunOptions scratch;
  QString error;
  int code = 0;
  Scan scan;
  scan.result = parseCommandLine(parser, scratch, error, code, arguments);
  scan.silent = scratch.silent;
  scan.positional = parser.positionalArguments();
  return scan;
}

// A silent run needs no display: it runs on the offscreen platform unless
// the caller chose one, so it works on a machine without a screen too. So
// does a command line the parser refuses where there is no display (Qt's own
// options such as -geometry are only known to Qt). The plain help never
// gets here (printedHelpAlone).
void chooseHeadlessPlatform(const Scan& scan) {
  if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return;
  const bool display = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
  if ((scan.result == kCommandLineOk && scan.silent) || (scan.result == kCommandLineError && !display))
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The file a start hands over: its one argument when that is not an option,
// as an absolute path resolved in this process's folder; else nothing.
QString handOverPath(const QStringList& arguments) {
  if (arguments.size() != 2) return QString();
  const Scan scan = scanCommandLine(arguments);
  if (scan.result != kCommandLineOk || scan.positional.size() != 1) return QString();
  return QFileInfo(scan.positional.first()).absoluteFilePath();
}

void printError(const QString& text, const QString& path) {
  console::write(stderr, console::styled(stderr, Style::Red, text) + QLatin1Char(' ') + path +
                             QLatin1Char('\n'));
}

// A second start: checks its file, hands it (or the wake-up marker) to the
// running instance, waits until the window has taken it, and ends. Whatever
// goes wrong is said here, on this start's console, with a failure exit:
// the running window may be on another screen or busy.
int handOver(SingleInstance& instance, const QStringList& arguments) {
  print(QStringLiteral("\n\n") +
        console::styled(stdout, Style::Bold, QCoreApplication::translate("main", "Application is already running...")) +
        QLatin1Char('\n'));
  const QString path = handOverPath(arguments);
  if (!path.isEmpty()) {
    const QFileInfo info(path);
    if (!info.exists()) {
      printError(QCoreApplication::translate("main", "File does not exist!"), path);
      return exitcode::kInput;
    }
    if (info.isDir()) {
      printError(QCoreApplication::translate("main", "This is a folder, not a file:"), path);
      return exitcode::kInput;
    }
    if (!info.isReadable()) {
      printError(QCoreApplication::translate("main", "The file cannot be read:"), path);
      return exitcode::kInput;
    }
  }
  const QString request = path.isEmpty() ? QLatin1String(SingleInstance::kWakeUp) : path;
  if (!instance.handOver(request) || !instance.waitUntilTaken()) {
    printError(QCoreApplication::translate(
                   "main", "The running application did not take the request in time:"),
               path.isEmpty() ? QCoreApplication::translate("main", "wake up") : path);
    return exitcode::kSpectrumNotOpened;
  }
  if (!path.isEmpty())
    print(QCoreApplication::translate(
              "main", "File will be opened in the currently running application...") +
          QLatin1Char('\n'));
  return exitcode::kSuccess;
}

void settleDataFilesAndFolders() {
  updateDataFileDirs(kDetectorData);
  updateDataFileDirs(kMaterialsData);
  bool useStructure = true;
  QString root;
  {
    VelotraSettings settings;
    useStructure = settings.value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool();
    root = settings.value(QStringLiteral("default_saving_dirs/root"), defaultSavingRoot()).toString();
  }
  if (!updateFileSavingDirs(root, useStructure)) updateFileSavingDirs(defaultSavingRoot(), useStructure);
}

struct Translators {
  QTranslator program, qtbase, qt;
};

void installTranslators(QApplication& app, Translators& t) {
  VelotraSettings settings;
  // A language that is not offered (a setting from an older version, or
  // written by hand) starts in English rather than half translated.
  const QString language =
      effectiveLanguage(settings
                            .value(QStringLiteral("preferences/program/language"),
                                   QLatin1String(kSourceLanguageCatalogue))
                            .toString());
  if (language == QLatin1String(kSourceLanguageCatalogue)) return;
  const bool program =
      t.program.load(language, QCoreApplication::applicationDirPath() + QStringLiteral("/translations"));
  QString qtName = language;
  qtName.replace(QStringLiteral("TOVRIN"), QStringLiteral("qtbase"));
  const bool qtbase = t.qtbase.load(qtName, QStringLiteral(":/translations"));
  qtName.replace(QStringLiteral("qtbase"), QStringLiteral("qt"));
  const bool qt = t.qt.load(qtName, QStringLiteral(":/translations"));
  if (qtbase)
    app.installTranslator(&t.qtbase);
  else if (qt)
    app.installTranslator(&t.qt);
  if (program) app.installTranslator(&t.program);
}

void printSilentInputs(const SilentRunOptions& o, const QString& outputNote) {
  const QString green = console::style(stdout, Style::Green), reset = console::style(stdout, Style::Reset);
  auto line = [&](const QString& label, const QString& value) {
    print(QStringLiteral("\t %1:%2 %3 %4\n").arg(label, 20).arg(green, value, reset));
  };
  auto note = [&](const QString& text) {
    print(QStringLiteral("\t %1 %2 %3 %4\n")
              .arg(QStringLiteral(" "), 21)
              .arg(console::style(stdout, Style::Note), text, reset));
  };
  print(console::style(stdout, Style::Bold) + QLatin1Char(' ') + QCoreApplication::translate("main", "Reading inputs") +
        QStringLiteral(": ") + reset + QLatin1Char('\n'));
  line(QCoreApplication::translate("main", "Sample ID"), o.sampleId);
  line(QCoreApplication::translate("main", "Sample date"), QLocale().toString(o.sampleDate, QLocale::ShortFormat));
  line(QCoreApplication::translate("main", "Sample weight"),
       QString::number(o.sampleWeight, 'f', 6) + QLatin1Char(' ') + QCoreApplication::translate("main", "grams"));
  line(QCoreApplication::translate("main", "Sample volume"),
       QString::number(o.sampleVolume, 'f', 6) + QLatin1Char(' ') +
           QCoreApplication::translate("main", "cubic centimeters"));
  if (!o.measurementId.isEmpty()) line(QCoreApplication::translate("main", "Measurement ID"), o.measurementId);
  line(QCoreApplication::translate("main", "spectrum filename"), o.inputFile);
  line(QCoreApplication::translate("main", "procedure filename"), o.procedureFile);
  line(QCoreApplication::translate("main", "output filename"), o.outputFile);
  if (!outputNote.isEmpty()) note(outputNote);
  if (o.calibrationGiven) {
    line(QCoreApplication::translate("main", "calibration params"),
         QStringLiteral("%1=%2 %3=%4 %5=%6")
             .arg(QCoreApplication::translate("main", "offset"), QString::number(o.calibrationOffset, 'e', 6),
                  QCoreApplication::translate("main", "slope"), QString::number(o.calibrationSlope, 'e', 6),
                  QCoreApplication::translate("main", "quad"), QString::number(o.calibrationQuad, 'e', 6)));
    note(QCoreApplication::translate("main", "NOTE: this overrides the energy calibration from the procedure!"));
  }
  print(QStringLiteral("\n\n"));
}

// Questions that something asked during a silent run were answered with
// their defaults; say so, since nobody saw them.
void reportUnattendedAnswers(const ScriptedPrompts& prompts) {
  for (const ScriptedPrompts::Asked& a : prompts.asked())
    console::write(stderr,
                   QCoreApplication::translate("main", "Note: unattended answer \"%1\" to: %2").arg(a.answer, a.text) +
                       QLatin1Char('\n'));
}

// The device model's boxes go through the program's prompts, so that an
// unattended run answers them like any other.
class PromptsNotifier : public VARN::Notifier {
 public:
  void critical(const QString& title, const QString& text) override {
    prompts().critical(nullptr, title, text);
  }
};

// Value types the settings store holds beyond Qt's own. The store parses
// its whole file at the first read: a type not known by then is read as
// nothing and written back so, losing the value for good.
void registerSettingsValueTypes() {
  qRegisterMetaTypeStreamOperators<QList<QColor>>("QList<QColor>");
}

void setApplicationNames() {
  QCoreApplication::setOrganizationName(QStringLiteral("TOLMIRA"));
  QCoreApplication::setApplicationName(QStringLiteral("Velotra"));
  QCoreApplication::setApplicationVersion(QStringLiteral("1.6.2.1"));
}

int parseProgramCommandLine(QCommandLineParser& parser, SilentRunOptions& options, QString& errorText, int& exitCode,
                            const QStringList& arguments) {
  parser.setApplicationDescription(QCoreApplication::translate("main", "Execution options."));
  return parseCommandLine(parser, options, errorText, exitCode, arguments);
}

void printHelp(const QCommandLineParser& parser) {
  print(console::styled(stdout, Style::Bold, QLatin1Char(' ') + parser.helpText() + QLatin1Char(' ')) +
        QLatin1Char('\n'));
}

// The help is printed from a core application: it needs no display, no
// platform plugin, fonts or device model, and costs little more than the
// program's start. A command line with Qt's own options (-platform, -style)
// is no help to the scan and takes the whole start, where Qt reads them.
bool printedHelpAlone(const Scan& scan, int argc, char** argv, int* exitCode) {
  if (scan.result != kCommandLineHelp) return false;
  QCoreApplication app(argc, argv);
  setApplicationNames();
  SilentRunOptions options;
  QCommandLineParser parser;
  QString errorText;
  if (parseProgramCommandLine(parser, options, errorText, *exitCode, app.arguments()) != kCommandLineHelp)
    return false;
  printHelp(parser);
  return true;
}

// --verify-logbook: the log book held against its chain, the account's own
// record of its last entry and the system log; every finding printed, the
// first entry that does not follow named first.
int verifyLogBook(const QString& path) {
  const logbook::ChainReport r = checkLogBook(path);
  const auto say = [](const QString& text) { print(text + QLatin1Char('\n')); };
  say(console::styled(stdout, Style::Bold, QCoreApplication::translate("main", "Log book %1").arg(path)));
  const bool nothing = (r.missing || !r.unreadable.isEmpty()) && r.findings.size() <= 1 &&
                       (r.findings.isEmpty() || r.findings.first().numbers.isEmpty());
  if (nothing) {
    printError(r.missing ? QCoreApplication::translate("main", "ERROR: the log book does not exist, "
                                                               "and nothing outside it holds any of its entries:")
                         : QCoreApplication::translate("main", "ERROR: the log book cannot be read (%1):")
                               .arg(r.unreadable),
               path);
    return exitcode::kInput;
  }
  say(QLatin1Char('\t') + QCoreApplication::translate("main", "%n entry(ies)", nullptr, r.entries) +
      (r.unchained == 0 ? QString()
       : r.unchained == r.entries
           ? QStringLiteral("; ") + QCoreApplication::translate(
                                        "main", "all written before log books were chained: an edit of them "
                                                "cannot be seen")
           : QStringLiteral("; ") + QCoreApplication::translate(
                                        "main", "entries 1-%1 were written before the log book was chained: "
                                                "they are covered from entry %2 on, as they stood then")
                                        .arg(r.unchained)
                                        .arg(r.unchained + 1)));
  say(QLatin1Char('\t') +
      (r.sources.isEmpty()
           ? QCoreApplication::translate("main",
                                         "No record of it outside the log book could be read here: only its chain "
                                         "was checked, which whoever rewrites the whole file can make anew.")
           : QCoreApplication::translate("main", "Held against: %1.").arg(r.sources.join(QStringLiteral(", ")))));
  if (r.intact() && r.unchained == r.entries && r.entries > 0) {
    say(console::styled(stdout, Style::Red,
                        QCoreApplication::translate(
                            "main", "ERROR: no entry of the log book is chained: nothing in it can be checked.")));
    return exitcode::kLogBookUnchained;
  }
  if (r.intact()) {
    say(console::styled(stdout, Style::Green,
                        QCoreApplication::translate("main", "The log book follows its chain up to entry %1.")
                            .arg(r.head.seq)));
    return exitcode::kSuccess;
  }
  say(console::styled(stdout, Style::Red,
                      QCoreApplication::translate("main", "ERROR: the log book does not follow: %1")
                          .arg(r.findings.first().text)));
  for (const logbook::Finding& f : r.findings) {
    QString line = QLatin1Char('\t') + f.text;
    if (f.recordedBy > 0)
      line += QLatin1Char(' ') +
              QCoreApplication::translate("main", "(recorded by the check of entry %1)").arg(f.recordedBy);
    say(line);
  }
  return exitcode::kLogBookAltered;
}

// The check of the log book at the start of a run: what it found is said
// on the console and, in a window run, in the window too.
void checkLogBookOnStart(QWidget* window) {
  const QString altered = checkLogBookAtStart();
  if (altered.isEmpty()) return;
  print(console::styled(stdout, Style::Red, altered) + QLatin1Char('\n'));
  if (window) prompts().warning(window, QCoreApplication::translate("main", "Velotra"), altered);
}

}  // namespace

int velotraMain(int argc, char** argv) {
  // The command line as given, before Qt takes its own options from it.
  const Scan given = scanCommandLine(argumentsOf(argc, argv));
  {
    int exitCode = 0;
    if (printedHelpAlone(given, argc, argv, &exitCode)) return exitCode;
  }
  // A log book is checked from a core application too: no window, no
  // single instance, no device.
  if (given.result == kCommandLineVerifyLogBook) {
    QCoreApplication app(argc, argv);
    setApplicationNames();
    SilentRunOptions options;
    QCommandLineParser parser;
    QString errorText;
    int exitCode = 0;
    parseProgramCommandLine(parser, options, errorText, exitCode, app.arguments());
    return verifyLogBook(options.verifyLogBook);
  }
  registerSettingsValueTypes();
  // A file-size limit makes a write fail with its error, which every writer
  // reports and cleans up after, instead of killing the program mid-write.
  std::signal(SIGXFSZ, SIG_IGN);
  // The device model first: it registers its device-event callbacks with
  // the adapter, which must be in place before any device opens.
  VARN::Model& deviceModel = VARN::Model::instance();
  PromptsNotifier deviceNotices;
  deviceModel.setNotifier(&deviceNotices);
  struct RestoreNotifier {
    VARN::Model& model;
    ~RestoreNotifier() { model.setNotifier(nullptr); }
  } restoreNotifier{deviceModel};
  initVelotraResources();
  chooseHeadlessPlatform(given);
  // Qt speaks while it starts its platform: a silent run's console is quiet
  // from the first line.
  if (given.result == kCommandLineOk && given.silent) console::keepQtNotesOff();
  QApplication app(argc, argv);
  velotra::releaseOffscreenScreensAtExit();
  // What Qt left of the command line once it took its own options
  // (-platform, -geometry, -style, ...).
  const QStringList arguments = app.arguments();
  setApplicationNames();

  // A silent run and the help need no single instance: they never hand over
  // and never receive a file.
  SingleInstance instance;
  const Scan scan = scanCommandLine(arguments);
  const bool needsInstance = !(scan.result == kCommandLineHelp || (scan.result == kCommandLineOk && scan.silent));
  if (needsInstance && instance.start() == SingleInstance::Role::Second) return handOver(instance, arguments);
  if (!instance.problem().isEmpty())
    console::write(stderr, console::styled(stderr, Style::Note, instance.problem()) + QLatin1Char('\n'));

  SilentRunOptions options;
  QCommandLineParser parser;
  QString errorText;
  int exitCode = 0;
  const int parsed = parseProgramCommandLine(parser, options, errorText, exitCode, arguments);
  if (parsed == kCommandLineHelp) {
    printHelp(parser);
    return exitCode;
  }
  print(console::styled(stdout, Style::Cyan,
                        QLatin1Char(' ') +
                            (options.silent ? QCoreApplication::translate("main", "Running in silence mode...")
                                            : QCoreApplication::translate("main", "Running in normal GUI mode...")) +
                            QLatin1Char(' ')) +
        QStringLiteral("\n\n\n"));
  if (parsed == kCommandLineError) {
    console::write(stderr, console::styled(stderr, Style::Red, QLatin1Char(' ') + errorText + QLatin1Char(' ')) +
                               QStringLiteral("\n\n\n"));
    printHelp(parser);
    return exitCode;
  }

  // Nobody answers a box in a silent run: every question takes its default
  // and is reported at the end.
  ScriptedPrompts unattended;
  if (options.silent) Prompts::install(&unattended);
  struct Restore {
    ~Restore() { Prompts::install(nullptr); }
  } restore;

  // The store's watch is the program's, set up once here: its documents
  // then read the store in one look at the watch each.
  velotra::watchUserSettings();
  settleDataFilesAndFolders();
  Translators translators;
  installTranslators(app, translators);

  MainWindow window(options.silent);
  if (window.startFailed()) return window.startFailureCode();
  if (instance.role() == SingleInstance::Role::First) window.setSingleInstance(&instance);

  if (!options.silent) {
    const QPixmap pixmap(QStringLiteral(":/main/splash.png"));
    auto splash = std::make_unique<QSplashScreen>(pixmap);
    splash->show();
    app.processEvents();
    window.show();
    splash->finish(&window);
    splash.reset();
    if (!instance.problem().isEmpty())
      prompts().message(&window, QMessageBox::Warning,
                        QCoreApplication::translate("main", "Velotra"), instance.problem());
    if (!logBookPathFixedByMachine()) updateDataFileDirs(kLogBook);
    checkLogBookOnStart(&window);
    QString error;
    if (!checkUsersDatabase(&error)) {
      prompts().critical(&window, QCoreApplication::translate("main", "Velotra"), error);
    } else if (userSession().usersSupport()) {
      const QString exposed = usersDatabaseExposure();
      if (!exposed.isEmpty()) prompts().warning(&window, QCoreApplication::translate("main", "Velotra"), exposed);
      window.signIn();
    }
  }

  bool opened = false;
  if (arguments.size() > 1) {
    if (options.silent) {
      QString note;
      options.outputFile = settleOutputPath(options.inputFile, options.outputFile, &note);
      printSilentInputs(options, note);
      window.prepareSilentRun(options);
    } else if (!options.inputFile.trimmed().isEmpty()) {
      window.openFile(options.inputFile);
      opened = true;
    } else if (!parser.positionalArguments().isEmpty() && !parser.positionalArguments().first().trimmed().isEmpty()) {
      window.openFile(parser.positionalArguments().first().trimmed());
      opened = true;
    }
  }

  if (!options.silent) window.checkQualityAssuranceAtStart(opened);

  const int code = app.exec();
  if (options.silent) reportUnattendedAnswers(unattended);
  return code;
}
