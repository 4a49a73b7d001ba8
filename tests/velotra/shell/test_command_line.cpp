// The command line of the real program, run as a process: every option in
// its long, short and one-dash long form, every refused value with its exit
// code as the shell sees it (8 bits: -14 is 242), the help, the input echo
// of a silent run and the silent run itself on the demo spectrum.
#include <QDir>
#include <QFile>
#include <QtTest>

#include "LogBookChain.h"
#include "gx.h"
#include "support_process.h"

namespace {

// The exit code of the program as the shell reports it.
int shell(int code) { return code & 0xff; }

}  // namespace

// Each test makes its own proc::Home, prepares files or settings in it, starts the program there
// through proc::run, and judges it by exit code, printed text and the files left behind. Most
// tests come in pairs: a _data function fills a table, and the function of the same name runs once
// per row and reads its columns with QFETCH. Refusals are told apart by code and message together,
// as some codes serve several causes. The later tests go further into a run, up to reading the
// written document back through the gx calls.
class CommandLineTest : public QObject {
  Q_OBJECT
 private slots:
  void refusedValues_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    const QString in = QStringLiteral("/nowhere/a.spe");
    // A complete set of acceptable values, so that a row built on it can fail only by what it
    // adds. The files named here need not exist: the refusals in this table come before a spectrum
    // is opened, and a run that got that far would end with -10 instead.
    const QStringList base{"-m", "-i", in, "-w", "10", "-v", "5", "-p", "/nowhere/p.gpro"};
    auto with = [&](QStringList extra) { return base + extra; };

    // The parser's own refusals share -1, which the shell shows as 255; the checks on values
    // further down have codes of their own.
    QTest::newRow("unknown option") << QStringList{"--bogus"} << shell(-1) << "Unknown option 'bogus'";
    QTest::newRow("missing value") << QStringList{"-m", "-i"} << shell(-1) << "Missing value after '-i'";
    // Help alone ends with 0; an unknown option next to it must still be an error, so a mistyped
    // script does not pass as a success.
    QTest::newRow("unknown beats help") << QStringList{"-h", "--bogus"} << shell(-1) << "Unknown option";
    // Two wordings run through the table: "You must enter" for an option that was left out, "Not
    // valid" for one given with a blank or unusable value.
    QTest::newRow("silence alone") << QStringList{"-m"} << shell(-14) << "You must enter the input filename!";
    QTest::newRow("silence long, input blank")
        << QStringList{"--silence", "--input", "   "} << shell(-14) << "Not valid input filename entered";
    // No silence option here: a blank input name is refused for a window run as well, with the
    // same code.
    QTest::newRow("window run, input blank")
        << QStringList{"-input", " "} << shell(-14) << "Not valid input filename entered";
    QTest::newRow("sample ID blank, short") << with({"-s", "  "}) << shell(-17) << "Not valid sample ID entered";
    QTest::newRow("sample ID blank, long") << with({"--sampleID", ""}) << shell(-17) << "Not valid sample ID entered";
    // The text has the right ISO form but names a day that does not exist, so checking the form
    // alone would let it through.
    QTest::newRow("30 February, short") << with({"-d", "2024-02-30T10:00:00"}) << shell(-18)
                                        << "Sample date is not set or not valid";
    QTest::newRow("date not ISO, long") << with({"--sampleDate", "14.05.2024"}) << shell(-18)
                                        << "Sample date is not set or not valid";
    // One second before the limit: 1899-12-31T23:59:59 is a valid date, so it gets the message
    // about 1900 and not the one about an invalid date, though the code is the same.
    QTest::newRow("date before 1900") << with({"-d", "1899-12-31T23:59:59"}) << shell(-18)
                                      << "Sample date 1899-12-31T23:59:59 lies before 1900";
    // The weight rows spell out their arguments because the common set already holds a weight of
    // 10.
    QTest::newRow("no weight") << QStringList{"-m", "-i", in, "-v", "5", "-p", "p"} << shell(-19)
                               << "You must enter the sample weight!";
    QTest::newRow("weight 0, short") << QStringList{"-m", "-i", in, "-w", "0", "-v", "5", "-p", "p"} << shell(-19)
                                     << "Sample weight is not set or not valid";
    // The value begins with a dash and must still be read as the weight, not as an option;
    // otherwise the code would be that of the parser, 255, and not 237.
    QTest::newRow("weight -1, long") << QStringList{"-m", "-i", in, "--sampleWeight", "-1", "-v", "5", "-p", "p"}
                                     << shell(-19) << "Sample weight is not set or not valid";
    // This row also covers the form with an equals sign. It names no procedure, yet expects the
    // weight's code: the weight is checked before a missing procedure (-16) is noticed.
    QTest::newRow("weight a word, one dash") << QStringList{"-m", "-i", in, "-sampleWeight=ten", "-v", "5"}
                                             << shell(-19) << "Sample weight is not set or not valid";
    // Infinity and, further down, nan are words that number parsers commonly accept, so they need
    // a refusal of their own beyond "not a number".
    QTest::newRow("weight inf") << QStringList{"-m", "-i", in, "-w", "inf", "-v", "5"} << shell(-19)
                                << "Sample weight is not set or not valid";
    QTest::newRow("weight decimal comma")
        << QStringList{"-m", "-i", in, "-w", "1,5", "-v", "5"} << shell(-19) << "Sample weight is not set or not valid";
    // A denormal divides into an overflow; above 1e9 the saved document
    // would hold a sample mass its next read refuses.
    QTest::newRow("weight a denormal")
        << QStringList{"-m", "-i", in, "-w", "1e-320", "-v", "5"} << shell(-19)
        << "Sample weight is not set or not valid (above 0 and up to 1e9 g): 1e-320";
    QTest::newRow("weight above 1e9") << QStringList{"-m", "-i", in, "-w", "1.5e9", "-v", "5"}
                                      << shell(-19) << "Sample weight is not set or not valid";
    // The weight of exactly 1e9 has to pass for the run to reach the volume and end with -20, so
    // the row also pins the upper limit as included. The message must repeat the value as it was
    // typed.
    QTest::newRow("volume a denormal")
        << QStringList{"-m", "-i", in, "-w", "1e9", "-v", "-4e-310"} << shell(-20)
        << "Sample volume is not set or not valid (above 0 and up to 1e9 cm3): -4e-310";
    // Both values are bad and only one code can be returned; the row fixes the order, weight
    // before volume.
    QTest::newRow("bad weight and volume: weight first")
        << QStringList{"-m", "-i", in, "-w", "0", "-v", "0"} << shell(-19) << "Sample weight";
    QTest::newRow("no volume") << QStringList{"-m", "-i", in, "-w", "1e1", "-p", "p"} << shell(-20)
                               << "You must enter the sample volume!";
    QTest::newRow("volume 0, short") << QStringList{"-m", "-i", in, "-w", "10", "-v", "0"} << shell(-20)
                                     << "Sample volume is not set or not valid";
    QTest::newRow("volume nan, long") << QStringList{"-m", "-i", in, "-w", "10", "--sampleVolume", "nan"} << shell(-20)
                                      << "Sample volume is not set or not valid";
    // A blank measurement ID ends with the same code as a blank sample ID, -17, so only the
    // message tells the two apart.
    QTest::newRow("measurement ID blank, short")
        << with({"-e", " "}) << shell(-17) << "Not valid measurement ID entered";
    QTest::newRow("measurement ID blank, long")
        << with({"--measurementID", ""}) << shell(-17) << "Not valid measurement ID entered";
    // Weight and volume are acceptable here, so the missing procedure is the first thing left to
    // refuse.
    QTest::newRow("no procedure") << QStringList{"-m", "-i", in, "-w", "10", "-v", "5"} << shell(-16)
                                  << "You must enter the procedure filename!";
    QTest::newRow("procedure blank, long") << QStringList{"-m", "-i", in, "-w", "10", "-v", "5", "--procedure", " "}
                                           << shell(-16) << "Not valid procedure filename entered";
    QTest::newRow("output blank, short") << with({"-o", "  "}) << shell(-15) << "Not valid output filename entered";
    QTest::newRow("output blank, long") << with({"--output", ""}) << shell(-15) << "Not valid output filename entered";
    QTest::newRow("user blank") << with({"--user", " "}) << shell(-22) << "Not valid user name entered";
    // The three calibration numbers travel as one argument separated by spaces; "0 1" is a single
    // value with two numbers in it, not two arguments.
    QTest::newRow("two calibration numbers")
        << with({"-c", "0 1"}) << shell(-21) << "You must enter all three calibration parameters!";
    QTest::newRow("calibration offset a word, long")
        << with({"--calibration", "x 1 0"}) << shell(-21) << "ERROR: Not valid calibration offset";
    // An offset of 0 and a quadratic term of 0 are both allowed; of the three zeros only the slope
    // is refused, and the message has to be the slope's.
    QTest::newRow("three zeros: the slope") << with({"-c", "0 0 0"}) << shell(-21) << "please enter a positive value!";
    QTest::newRow("offset beyond any gamma line")
        << with({"-c", "1001 1 0"}) << shell(-21) << "from -1000 to 1000";
    QTest::newRow("a denormal slope")
        << with({"-c", "0 1e-320 0"}) << shell(-21) << "slope 1e-320, please enter a slope";
    // 5e-5 is an ordinary positive number, only below the lower limit of 1e-4. The expected text
    // keeps the spelling 5e-5; Qt's default number formatting would give 5e-05.
    QTest::newRow("a slope no detector has")
        << with({"-c", "0 5e-5 0"}) << shell(-21)
        << "slope 5e-5, please enter a slope from 1e-4 to 1e4 keV per channel";
    // 1e308 still fits a double, so a check for infinity would not catch it; the upper limit of
    // 1e4 does.
    QTest::newRow("a slope of 1e308") << with({"-c", "0 1e308 0"}) << shell(-21) << "slope 1e308";
    QTest::newRow("a denormal quadratic term") << with({"-c", "0 1 1e-310"}) << shell(-21)
                                               << "parameter 1e-310, please enter 0 or a value";
    // A negative term and a positive one that is too small get different messages, though both end
    // with -21.
    QTest::newRow("negative quadratic term")
        << with({"-calibration", "0 1 -1e-9"}) << shell(-21) << "please enter a non-negative value!";
  }

  // Runs one row and checks the code, the message on the error stream and the help on standard
  // output. It also checks which mode line was printed and that the nuclide library was not yet
  // written.
  void refusedValues() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    proc::Home home;
    home.leakCheck = false;  // ends before anything is built
    const proc::Result r = proc::run(home, args);
    // Checked before the exit code, so that a run which did not finish fails with its output shown
    // and not as a puzzling wrong code.
    QVERIFY2(r.finished, qPrintable(r.out + r.err));
    QCOMPARE(r.exitCode, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.contains(QStringLiteral("Usage:")));  // the help follows the error
    // The parser's own refusal prints the window-run line even with the
    // silence option: the flag is read only from an accepted command line.
    const bool silent = code != shell(-1) && (args.contains("-m") || args.contains("--silence"));
    // Two rows show the difference: "-m" alone ends with 242 and must announce silence mode, while
    // "-m -i" ends with 255 and must announce the window run although -m was typed.
    QVERIFY(r.out.contains(silent ? QStringLiteral("Running in silence mode...")
                                  : QStringLiteral("Running in normal GUI mode...")));
    // Nothing was touched before the command line was accepted.
    QVERIFY(!QFileInfo::exists(home.appData() + QStringLiteral("/nukeLib.xml")));
  }

  void help_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("long") << QStringList{"--help"};
    QTest::newRow("short") << QStringList{"-h"};
    QTest::newRow("one-dash long") << QStringList{"-help"};
    // The weight is no number and the input is missing, each enough for a refusal, yet the run
    // must end with 0.
    QTest::newRow("help beats bad values") << QStringList{"-m", "-w", "abc", "-h"};
    // Qt's own options are taken by Qt before the help is read.
    QTest::newRow("after Qt's own option") << QStringList{"-platform", "offscreen", "--help"};
  }

  void help() {
    QFETCH(QStringList, args);
    proc::Home home;
    home.leakCheck = false;
    const proc::Result r = proc::run(home, args);
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains(QStringLiteral("Execution options.")));
    for (const char* option : {"-m, --silence", "-s, --sampleID", "-d, --sampleDate", "-w, --sampleWeight",
                               "-v, --sampleVolume", "-e, --measurementID", "-i, --input", "-o, --output",
                               "-p, --procedure", "-c, --calibration", "-u, --user", "-h, --help"})
      QVERIFY2(r.out.contains(QLatin1String(option)), option);
    // Asked-for help ends before the mode line, unlike the help printed after a refused value,
    // where that line is expected.
    QVERIFY(!r.out.contains(QStringLiteral("Running in")));
  }

  // --verify-logbook checks a log book and ends with its own codes: the
  // first entry that does not follow is named; a log book with no chained
  // entry cannot be checked; one that is not there, or no name, is -14.
  void verifyLogBook_data() {
    QTest::addColumn<QString>("book");  // "none", "old", "sound", "edited", or the option's value
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("follows") << "sound" << 0 << "The log book follows its chain up to entry 3.";
    // The row relies on the book built below: the entry with comment "step 1" is the second, so it
    // carries number 2 and the time 10:00:01.
    QTest::newRow("edited") << "edited" << shell(-25)
                            << "ERROR: the log book does not follow: Entry 2 (2024-05-01 10:00:01, anna) was changed";
    QTest::newRow("written before the chain") << "old" << shell(-26) << "no entry of the log book is chained";
    QTest::newRow("not there") << "none" << shell(-14) << "the log book does not exist";
    QTest::newRow("no name") << " " << shell(-14) << "Not valid log book filename entered";
  }
  // Writes a small log book by hand in the state the row names and lets the program check it. The
  // hashes come from the same logbook functions the project provides, so the test follows a change
  // of the hash itself, but not a change of the XML layout.
  void verifyLogBook() {
    QString previous = logbook::genesisHash();
    QFETCH(QString, book);
    QFETCH(int, code);
    QFETCH(QString, message);
    proc::Home home;
    home.leakCheck = false;
    const QString path = home.path() + QStringLiteral("/book.glog");
    QByteArray bytes = "<?xml version='1.0' encoding='utf-8'?>\n<TOVRIN>\n    <DATE DATE=\"2024-05-01\">\n"
                       "        <USER USERNAME=\"anna\" ID=\"3\">\n";
    for (int i = 0; i < 3; ++i) {
      // The fields must agree with the XML around them, both the date and user in the header above
      // and the action below; the program sees only the file.
      LogBookEntry e;
      e.date = QDate(2024, 5, 1);
      e.time = QTime(10, 0, i);
      e.userId = 3;
      e.userName = QStringLiteral("anna");
      e.actionId = 16;
      e.actionName = QStringLiteral("Analysis");
      e.comments = QStringLiteral("step %1").arg(i);
      e.seq = i + 1;
      // Each hash takes in the one before it, starting from genesisHash(), so the entries have to
      // be made in order and previous moved on after each.
      e.hash = logbook::entryHash(previous, e, e.seq);
      previous = e.hash;
      // The three texts are filled in by one arg() call, so a percent sign inside one of them is
      // not taken for a placeholder. For "old" the SEQ and HASH attributes are left out, which
      // makes an unchained entry.
      bytes += QStringLiteral("            <ACTION NAME=\"Analysis\" ID=\"16\"%1>\n                <TIME>%2</TIME>\n"
                              "                <FILENAME></FILENAME>\n                <COMMENTS>%3</COMMENTS>\n"
                              "            </ACTION>\n")
                   .arg(book == QLatin1String("old") ? QString() : QStringLiteral(" SEQ=\"%1\" HASH=\"%2\"").arg(e.seq).arg(e.hash),
                        e.time.toString(QStringLiteral("HH:mm:ss")), e.comments)
                   .toUtf8();
    }
    bytes += "        </USER>\n    </DATE>\n</TOVRIN>\n";
    // Done after all hashes are in place, so entry 2 keeps the hash of its former comment. "step
    // 1" occurs once, as the comments run from step 0 to step 2.
    if (book == QLatin1String("edited")) bytes.replace("step 1", "step 9");
    if (book != QLatin1String("none")) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    // A blank name goes to the program as it is. For "none" the path is passed although no file
    // was written there, which gives the case of a missing book.
    const QString named = book.trimmed().isEmpty() ? book : path;
    const proc::Result r = proc::run(home, {"--verify-logbook", named});
    QVERIFY2(r.exitCode == code && (r.out + r.err).contains(message),
             qPrintable(QString::number(r.exitCode) + "\n" + r.out + r.err));
  }

  // Every accepted option, in each of its three spellings, reaches the
  // input echo; the run then fails at the missing spectrum with -10.
  void acceptedValuesAreEchoed_data() {
    // The order of the names is fixed: acceptedValuesAreEchoed picks them by index to pair them
    // with values, so a row in another order would hand a value to the wrong option.
    QTest::addColumn<QStringList>("names");
    QTest::newRow("long") << QStringList{"--silence",      "--sampleID",      "--sampleDate", "--sampleWeight",
                                         "--sampleVolume", "--measurementID", "--input",      "--output",
                                         "--procedure",    "--calibration"};
    QTest::newRow("short") << QStringList{"-m", "-s", "-d", "-w", "-v", "-e", "-i", "-o", "-p", "-c"};
    QTest::newRow("one-dash long") << QStringList{"-silence",      "-sampleID",      "-sampleDate", "-sampleWeight",
                                                  "-sampleVolume", "-measurementID", "-input",      "-output",
                                                  "-procedure",    "-calibration"};
  }

  void acceptedValuesAreEchoed() {
    QFETCH(QStringList, names);
    proc::Home home;
    const QString input = home.path() + QStringLiteral("/missing.spe");
    const proc::Result r =
        proc::run(home, {names[0], names[1], "S-17", names[2], "2024-05-14T10:30:00", names[3], "12.5", names[4],
                         "2.5e0", names[5], "M-3", names[6], input, names[7], home.path() + "/out/result.txt", names[8],
                         "/p/q.gpro", names[9], "0.1  0.366 0"});
    // The spectrum is opened before the procedure is read: /p/q.gpro is not there either, but the
    // code is the spectrum's -10 and not -41.
    QCOMPARE(r.exitCode, shell(-10));
    QVERIFY2(r.out.contains(QStringLiteral("Running in silence mode...")), qPrintable(r.out));
    // The echo shows values as understood, not as typed: 2.5e0 becomes 2.500000, result.txt
    // becomes result.gxml, and the two spaces inside "0.1  0.366 0" do not count as an empty
    // number.
    const QStringList expected{QStringLiteral("Sample ID: S-17 "),
                               QStringLiteral("Sample weight: 12.500000 grams "),
                               QStringLiteral("Sample volume: 2.500000 cubic centimeters "),
                               QStringLiteral("Measurement ID: M-3 "),
                               QStringLiteral("spectrum filename: ") + input,
                               QStringLiteral("procedure filename: /p/q.gpro"),
                               QStringLiteral("output filename: ") + home.path() + "/out/result.gxml",
                               QStringLiteral("calibration params: offset=1.000000e-01 slope=3.660000e-01 "
                                              "quad=0.000000e+00"),
                               QStringLiteral("NOTE: this overrides the energy calibration from the procedure!"),
                               QStringLiteral("Opening spectrum file... ERROR: failed to open spectrum file!")};
    for (const QString& line : expected) QVERIFY2(r.out.contains(line), qPrintable(line + "\n---\n" + r.out));
    QVERIFY(r.out.contains(QStringLiteral("2024")));  // the sample date, in the locale's short format
  }

  // The silent run on the demo spectrum: exit 0 and the document written
  // with the sample data of the command line; without an output name the
  // document goes beside the input.
  void silentRunWritesTheDocument() {
    proc::Home home;
    // The spectrum is copied into the home folder because, with no output name given, the document
    // is written next to the input, here as demo.gxml.
    const QString input = home.path() + QStringLiteral("/demo.spe");
    QVERIFY(QFile::copy(proc::demoSpectrum(), input));
    const proc::Result r = proc::run(home, {"-m", "-i", input, "-w", "500", "-v", "250", "-p", proc::demoProcedure(),
                                            "-s", "Soil 7", "-e", "Run 12", "-d", "2024-05-01T08:00:00"});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QVERIFY(r.out.contains(QStringLiteral("not entered, so input path/filename will be used!")));
    QVERIFY(r.out.contains(QStringLiteral("Setting sample parameters... successfully done!")));
    const QString output = home.path() + QStringLiteral("/demo.gxml");
    QVERIFY(QFileInfo(output).isFile());

    // The document is read back through the gx calls into a fresh handle, so the checks see what
    // was saved and not what the run printed.
    void* doc = nullptr;
    QCOMPARE(gxAddHarlin(&doc), 0);
    QCOMPARE(gxReadGXML(doc, output, 0xFFFFFFFFu), 0);
    QString id;
    QCOMPARE(gxSAMGetSampleID(doc, &id), 0);
    QCOMPARE(id, QStringLiteral("Soil 7"));
    QCOMPARE(gxMESGetID(doc, &id), 0);
    QCOMPARE(id, QStringLiteral("Run 12"));
    QDateTime date;
    QCOMPARE(gxSAMGetSampleDateTime(doc, &date), 0);
    QCOMPARE(date, QDateTime(QDate(2024, 5, 1), QTime(8, 0)));
    double value = 0, unc = 0;
    int unit = -1;
    QCOMPARE(gxSAMGetSampleMass(doc, &value, &unc, &unit), 0);
    QCOMPARE(value, 500.0);
    QCOMPARE(gxSAMGetSampleVolume(doc, &value, &unc, &unit), 0);
    QCOMPARE(value, 250.0);
    // The density was not on the command line; it has to follow from the saved mass and volume.
    QCOMPARE(gxSAMGetSampleDensity(doc, &value, &unc), 0);
    QCOMPARE(value, 2.0);  // 500 g in 250 cm3
    int channels = 0;
    QCOMPARE(gxSPCGetNoChannels(doc, &channels), 0);
    QCOMPARE(channels, 8192);
    gxDelHarlin(&doc);
  }

  void outputNames_data() {
    QTest::addColumn<QString>("output");  // relative to the home folder; "" for none
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("note");
    QTest::newRow("a file with another suffix") << "out/name.txt"
                                                << "out/name.gxml"
                                                << "";
    // The trailing slash marks a folder; the file name is then taken from the input, with the
    // suffix .gxml.
    QTest::newRow("a folder") << "out/"
                              << "out/demo.gxml"
                              << "no filename entered, so same as input filename";
  }

  void outputNames() {
    QFETCH(QString, output);
    QFETCH(QString, written);
    QFETCH(QString, note);
    proc::Home home;
    QDir(home.path()).mkpath(QStringLiteral("out"));
    const proc::Result r = proc::run(home, {"-m", "-i", proc::demoSpectrum(), "-w", "1", "-v", "1", "-p",
                                            proc::demoProcedure(), "-o", home.path() + "/" + output});
    QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
    QVERIFY(QFileInfo(home.path() + "/" + written).isFile());
    // An empty note means that the row expects no particular text, not that the output must be
    // free of notes.
    if (!note.isEmpty()) QVERIFY(r.out.contains(note));
  }

  void procedureFileUnreadable_data() {
    QTest::addColumn<QString>("procedure");
    QTest::newRow("missing") << "/nowhere/p.gpro";
    // A marker, replaced in the test by the path of the demo spectrum: a file that exists and can
    // be read but holds no procedure.
    QTest::newRow("not a procedure") << "SPECTRUM";
  }

  void procedureFileUnreadable() {
    QFETCH(QString, procedure);
    proc::Home home;
    const proc::Result r =
        proc::run(home, {"-m", "-i", proc::demoSpectrum(), "-w", "1", "-v", "1", "-p",
                         procedure == "SPECTRUM" ? proc::demoSpectrum() : procedure, "-o", home.path() + "/x.gxml"});
    // A missing file and one of the wrong kind end alike, with -41, seen as 215. The spectrum is a
    // real one here, so the run gets past opening it.
    QCOMPARE(r.exitCode, shell(-41));
    QVERIFY(r.out.contains(QStringLiteral("ERROR: Procedure file could not be read or does not exist!")));
    QVERIFY(!QFileInfo::exists(home.path() + "/x.gxml"));
  }

  // The input echo is translated, the note on an output folder without a
  // file name too; the lines printed before the translators exist are not.
  void translatedEcho_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("note");
    const QString english = "no filename entered, so same as input filename will be used!";
    // All three rows expect the same English text; what differs is the language setting that leads
    // to it.
    QTest::newRow("default") << "TOVRIN_en.qm"
                             << "Sample weight: 1.000000 grams" << english;
    // French is not offered (its catalogue is far from complete): English.
    QTest::newRow("French, not offered") << "TOVRIN_fr.qm"
                                         << "Sample weight: 1.000000 grams" << english;
    QTest::newRow("no such catalogue") << "TOVRIN_xx.qm"
                                       << "Sample weight: 1.000000 grams" << english;
  }

  void translatedEcho() {
    QFETCH(QString, language);
    QFETCH(QString, label);
    QFETCH(QString, note);
    proc::Home home;
    home.setSetting(QStringLiteral("preferences/program/language"), language);
    // The input does not exist, so the run stops with -10 right after the echo, which is all this
    // test needs. The output is a folder, which brings up the note.
    const proc::Result r = proc::run(home, {"-m", "-i", home.path() + "/none.spe", "-w", "1", "-v",
                                            "1", "-p", "p.gpro", "-o", home.path() + "/"});
    QCOMPARE(r.exitCode, shell(-10));
    QVERIFY2(r.out.contains(label), qPrintable(r.out));
    QVERIFY2(r.out.contains(note), qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("Running in silence mode...")));
  }

  // The built-in library cannot be written: the reason on the console, no
  // box, a non-zero exit.
  void libraryCannotBeWritten() {
    proc::Home home;
    // Opening a file creates no folders, so the folder that is to hold the blocking file is made
    // first.
    QDir(home.path()).mkpath(QStringLiteral("data/TOLMIRA"));
    QFile blocker(home.appData());  // a file where the data folder should be
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const proc::Result r = proc::run(home, {"-m", "-i", proc::demoSpectrum(), "-w", "1", "-v", "1", "-p", "p"});
    // The procedure "p" does not exist either, but the run must stop earlier, at the library, with
    // -2, seen as 254.
    QCOMPARE(r.exitCode, shell(-2));
    QVERIFY2(r.err.contains(QStringLiteral("Failed to write nuclear library to disk!!!")), qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("Please make sure this directory is writable:")));
  }
};

// The test itself needs no windows, only an event loop, since the program runs as a process of its
// own.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "test_command_line.moc"
