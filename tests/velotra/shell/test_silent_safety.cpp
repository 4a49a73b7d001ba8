// The silent run as the shell starts it, tried as a careless or hostile
// user would: damaged or misplaced files a procedure names, report
// templates that are no templates, runs refused on their options and
// outputs, spectra that cannot be used, a log book that cannot be written.
// A run that says it succeeded has done so; a refused run writes nothing.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "GxmlMask.h"
#include "HarlinAdminRecords.h"
#include "LogBook.h"
#include "UserRights.h"
#include "UsersDatabase.h"
#include "gx.h"
#include "support_process.h"

using proc::bytesOf;
using proc::demoFile;
using proc::shellCode;

namespace {

// Ends the whole test program through qFatal when the file cannot be opened, because this is also
// called where QVERIFY cannot be used, such as in the log-book lambdas that return a path. The
// QFile closes at return, so the bytes are out before any run that reads them is started.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    qFatal("cannot write %s", qPrintable(path));
  f.write(bytes);
}

// The same text with every match replaced; the pattern must match.
QByteArray mutated(const QByteArray& text, const QString& pattern, const QString& replacement) {
  // The text goes through QString as UTF-8 and back, so this is for text files only. The
  // replacement may hold \1 to put back what the first group of the pattern matched, and every
  // match in the file is replaced, not just the first.
  QString t = QString::fromUtf8(text);
  const QRegularExpression re(pattern);
  // Without this stop, a pattern that no longer fits the demo file would leave it good, and the
  // case would then test an undamaged file.
  if (!re.match(t).hasMatch()) qFatal("no match for %s", qPrintable(pattern));
  t.replace(re, replacement);
  return t.toUtf8();
}

}  // namespace

using proc::entriesOf;

// Qt Test calls the private slots in the order of their declaration, on this one object, so they
// share one lab. The slots keep out of each other's way there by giving their files and procedures
// names of their own, such as bad0, meaning0 and template0; a new slot needs a new prefix too.
class SilentSafetyTest : public QObject {
  Q_OBJECT
  proc::Lab lab;

 private slots:
  // Qt Test runs this slot before the others and skips them if it fails, so they can use the lab
  // without checking it again.
  void initTestCase() { QVERIFY(lab.make()); }
  void badFilesOfTheProcedure();
  void numbersThatMakeNothing();
  void templatesThatAreNoTemplates();
  void refusedRunsWriteNothing();
  void proceduresOutOfRangeAndReportsThatWriteNothing();
  void unusableSpectraSayWhy();
  void aLogBookThatCannotBeWrittenFailsTheRun();
  void aSettingsFileThatIsNoFileIsPassedBy();
  void filesSavedAsUtf16AreRead();
};

// For each of the six files a procedure names, the faults a file can have:
// the step's code, the file and the reason named, nothing written and the
// input as it was.
void SilentSafetyTest::badFilesOfTheProcedure() {
  // One row for each kind of file, from which six damaged files are made. The good file is the
  // base of the mutations; the other one is a sound file that merely lacks the section this kind
  // needs.
  struct Kind {
    const char* name;
    const char* good;
    const char* other;    // another kind's good file
    const char* section;  // the element the kind must hold
    // Written as the negative code the program means. A Unix exit status keeps only eight bits, so
    // -42 reaches the parent process as 214; shellCode is applied before the comparison.
    int code;
    const char* error;
    // Two mutations of the good file, each with its pattern, its replacement and the words
    // expected in the message: one puts in a NaN, the other a number out of range.
    QString nanPattern, nanValue, nanReason, rangePattern, rangeValue, rangeReason;
  };
  // A pattern ending in \S+ changes only the first number of a list, one ending in [^<]* the whole
  // text of the element. The reasons are looked for as literal text, so the way a number is
  // written counts: the template's offset is expected as 1e+308, the library's correction as
  // 1e308.
  const QList<Kind> kinds = {
      {"full template", "demo_template.gxml", "demo.groi", "ANALYSIS", -42,
       "ERROR loading full template file!", "<SENSITIVIY>[^<]*", "<SENSITIVIY>nan",
       "sensitivity is nan", "<COEFFICIENTS>\\S+", "<COEFFICIENTS>1e308", "offset of 1e+308 keV"},
      {"calibration", "demo.gcal", "demo.grad", "CALIBRATION", -43,
       "ERROR loading calibration file!", "<COEFFICIENTS>\\S+", "<COEFFICIENTS>nan",
       "coefficient is nan", "<COEFFSTD>\\S+", "<COEFFSTD>1e-320", "is 1e-320, not"},
      // Every number of the efficiency denormal, as the issue of file
      // ranges tried it.
      {"efficiency", "demo.geff", "demo.gcal", "EFFICIENCY", -44, "ERROR loading efficiency file!",
       "<COEFFICIENTS>\\S+", "<COEFFICIENTS>nan", "coefficient is nan", "-?[0-9.]+E[+-][0-9]+",
       "1e-320", "is 1e-320, not"},
      {"model", "demo.gmod", "demo.geff", "ANALYSIS", -45, "ERROR loading analysis model file!",
       "<SENSITIVIY>[^<]*", "<SENSITIVIY>nan", "sensitivity is nan", "<SENSITIVIY>[^<]*",
       "<SENSITIVIY>1e-320", "sensitivity is 1e-320"},
      {"ROIs", "demo.groi", "demo.gcal", "ROIS", -46, "ERROR loading ROIs file!", "<LCHANNEL>[^<]*",
       "<LCHANNEL>nan", "first channel is nan", "<RCHANNEL>[^<]*", "<RCHANNEL>0", "channel limits"},
      {"library", "demo.grad", "demo.gcal", "RADLINES", -47,
       "ERROR loading nucLib radiations file!", "<CORR_SELFABS>\\S+", "<CORR_SELFABS>nan",
       "self-absorption correction is nan", "<CORR_TCS>\\S+", "<CORR_TCS>1e308",
       "coincidence summing correction is 1e308"},
  };
  // What a run needs and what is expected of it, kept together, so that results[i] can be checked
  // against cases[i] after all the runs have ended.
  struct Case {
    QString label, file, reason;
    int code;
    QString error;
    QStringList args;
    QString out;
  };
  QList<Case> cases;
  proc::Home home;
  home.leakCheck = false;
  int n = 0;
  for (const Kind& k : kinds) {
    // Read once for the six faults. The damaged versions are written under other names, so the
    // good file stays whole for the cases that follow.
    const QByteArray good = bytesOf(lab.path(QLatin1String(k.good)));
    const QString section = QLatin1String(k.section);
    // The first four faults come from the file as a whole, the last two from single numbers. The
    // patterns of the root and the section take the closing tags along, so ROIS becomes ROISS at
    // both ends and the XML stays well formed; the \b keeps longer names that merely begin with
    // the section's name from matching.
    const QList<std::tuple<QString, QByteArray, QString>> faults = {
        {"empty", QByteArray(), "the file is empty"},
        {"no root", mutated(good, "</?TOVRIN>", ""), "no document root"},
        {"wrong kind", bytesOf(lab.path(QLatin1String(k.other))), "no " + section + " section"},
        {"wrong section", mutated(good, "(</?)" + section + "\\b", "\\1" + section + "S"),
         "no " + section + " section"},
        {"NaN value", mutated(good, k.nanPattern, k.nanValue), k.nanReason},
        {"out of range", mutated(good, k.rangePattern, k.rangeValue), k.rangeReason},
    };
    for (const auto& f : faults) {
      Case c;
      c.label = QLatin1String(k.name) + QStringLiteral(": ") + std::get<0>(f);
      // The number keeps the files apart and the good file's name at the end keeps its extension:
      // the calibration's first case is bad6_demo.gcal. So it is the content that gets the file
      // refused, not its name.
      c.file = lab.path(QStringLiteral("bad%1_").arg(n) + QLatin1String(k.good));
      writeBytes(c.file, std::get<1>(f));
      c.reason = std::get<2>(f);
      c.code = shellCode(k.code);
      c.error = QLatin1String(k.error);
      const QString file = c.file;
      // The callback changes only the field for the kind under test, so the other files the
      // procedure names are left as lab.procedure set them and the code that comes back can be put
      // down to this one file.
      const QString procedure =
          lab.procedure(QStringLiteral("bad%1").arg(n), [&](stProcedureData& p) {
            const QString which = QLatin1String(k.name);
            if (which == "full template") {
              // The full template takes two fields, the flag that asks for it and the path; the
              // other kinds are named by their path alone.
              p.fullTemplate = true;
              p.fullTemplateFile = file;
            }
            if (which == "calibration") p.energyCalibrationFile = file;
            if (which == "efficiency") p.efficiencyFile = file;
            if (which == "model") p.modelFile = file;
            if (which == "ROIs") p.roiFile = file;
            if (which == "library") p.libraryFile = file;
          });
      // Each run has an output folder of its own, so a file left behind can be laid to one case.
      // The slash added at its end marks it as a folder, in which a successful run would choose
      // the file names itself, as demo.gxml and demo.html in the log-book test.
      c.out = home.path() + QStringLiteral("/out%1").arg(n);
      QVERIFY(QDir().mkpath(c.out));
      c.args = proc::silentRunArgs(proc::demoSpectrum(), procedure, c.out + QLatin1Char('/'));
      cases << c;
      ++n;
    }
  }
  // Taken before the first run and compared after the last: all 36 runs, six faults for each of
  // six kinds, read this same spectrum.
  const QByteArray input = bytesOf(proc::demoSpectrum());
  QList<QStringList> args;
  for (const Case& c : cases) args << c.args;
  const QList<proc::Result> results = proc::runEach(home, args, 300000);
  for (int i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const proc::Result& r = results[i];
    const QString where = c.label + QStringLiteral("\n") + r.out + r.err;
    // An exit code means something only for a run that ended by itself, so finished is tested
    // first.
    QVERIFY2(r.finished && r.exitCode == c.code,
             qPrintable(QString::number(r.exitCode) + " " + where));
    const int line = r.out.indexOf(c.error);
    QVERIFY2(line >= 0, qPrintable(where));
    // Cuts out the rest of the line from the error on. The file and the reason must stand on that
    // same line; either of them somewhere else in the output does not count.
    const QString said = r.out.mid(line, r.out.indexOf(QLatin1Char('\n'), line) - line);
    QVERIFY2(said.contains(c.file) && said.contains(c.reason, Qt::CaseInsensitive),
             qPrintable(where));
    // This line marks the start of the analysis, so its absence shows that the file was refused
    // beforehand and not after the work was done.
    QVERIFY2(!r.out.contains(QStringLiteral("Starting analysis...")), qPrintable(where));
    QVERIFY2(entriesOf(c.out).isEmpty(), qPrintable(where));
  }
  QCOMPARE(bytesOf(proc::demoSpectrum()), input);
}

// Numbers each in its range that together make nothing (no efficiency, no
// energies, no widths, no region to analyse, an activity without the
// settings it needs): the file's code, the file, the field and its value
// said, nothing analysed or written.
void SilentSafetyTest::numbersThatMakeNothing() {
  // Ten numbers with single blanks between them, to replace a whole coefficient list. 1e-320 lies
  // below the smallest normal double, about 2.2e-308, but above the smallest denormal, about
  // 4.9e-324, so it is read as a number other than 0 and a plain test for zero would let it pass.
  const QString tiny10 = QStringLiteral("1e-320 ").repeated(10).trimmed();
  // The first efficiency coefficient is added in an exponent. Going from 2.902556 to -30
  // multiplies the efficiency by exp(-32.902556), about 5.14e-15, and 0.0355976 times that is the
  // 1.82819e-16 expected at 661.657 keV. In the case with 1.78, the curve is 0.0355976 - 0.0199989
  // = 0.0155987 off its point, some 150 times the combined uncertainty, where 3 times is the
  // limit.
  const struct {
    const char* label;
    const char* file;
    // Where the same tag occurs in several sections, the pattern starts at the section's own tag,
    // takes everything between with [\s\S]*, which crosses line ends, and puts it back with \1.
    // That match is greedy: it reaches the last such tag in the file, so a further one added to
    // the demo file would move the change there.
    QString pattern, value;
    int code;
    // The message as printed, with the path of the field in the file. Some of its numbers follow
    // from the demo files: channel 8191 times 0.366211 keV is the 2999.63 keV of the spectrum, and
    // an uncertainty of 1e308 times such a channel number exceeds the largest double, about
    // 1.8e308, hence inf.
    QString said;
  } cases[] = {
      {"efficiency coefficients 1e-320", "demo.geff", "<COEFFICIENTS>[^<]*",
       "<COEFFICIENTS>" + tiny10, -44,
       "an efficiency curve coefficient is 1e-320, not a finite number (a denormal number, too "
       "close to 0 to compute with) (EFFICIENCY/GROUP 1/COEFFICIENTS, number 1)"},
      {"efficiency coefficient -30", "demo.geff", "<COEFFICIENTS>\\S+", "<COEFFICIENTS>-30", -44,
       "the efficiency curve coefficients are -30 -0.968673 0.00126249, which give an efficiency "
       "of 1.82819e-16 at 661.657 keV, not one from 1e-08 to 1 that a detector can have "
       "(EFFICIENCY/GROUP 1/COEFFICIENTS)"},
      // ln 1.78 added to the first coefficient: Cs-137 336 Bq instead of 600.
      {"an efficiency 1.78 times its points", "demo.geff", "<COEFFICIENTS>\\S+",
       "<COEFFICIENTS>2.902556", -44,
       "the efficiency curve coefficients are 2.90256 -0.968673 0.00126249, which give 0.0355976 "
       "at 661.657 keV, far from the 0.0199989 ± 0.000104306 of its point 1: more than 3 times "
       "their combined uncertainty 0.000104313 away (EFFICIENCY/GROUP 1/POINTS/POINT 1) "
       "(EFFICIENCY/GROUP 1/COEFFICIENTS)"},
      {"an energy offset of 1e5 keV", "demo.gcal", "<COEFFICIENTS>\\S+", "<COEFFICIENTS>1e5", -43,
       "the energy calibration coefficients are 100000 0.366211 0, whose offset of 100000 keV (the "
       "energy of channel 0) is not one from -1000 to 1000 keV that a spectrum can start at "
       "(CALIBRATION/ENERGY/COEFFICIENTS)"},
      {"energy coefficients 1e-320", "demo.gcal", "<COEFFICIENTS>[^<]*",
       "<COEFFICIENTS>1e-320 1e-320 1e-320", -43,
       "the offset of an energy calibration coefficient is 1e-320, not a finite number (a "
       "denormal number, too close to 0 to compute with) (CALIBRATION/ENERGY/COEFFICIENTS, number "
       "1)"},
      {"energy uncertainties 1e308", "demo.gcal", "<ENERGY>([\\s\\S]*)<COEFFSTD>[^<]*",
       "<ENERGY>\\1<COEFFSTD>1e308 1e308 1e308", -43,
       "the energy calibration coefficients' uncertainties are 1e+308 1e+308 1e+308, which give an "
       "energy uncertainty of inf keV at channel 8191, more than a tenth of the spectrum's 2999.63 "
       "keV (CALIBRATION/ENERGY/COEFFSTD)"},
      {"widths 1e-320", "demo.gcal", "<COEFFCHAN>[^<]*", "<COEFFCHAN>1e-320 1e-320 1e-320", -43,
       "the constant term of a FWHM calibration coefficient in channels is 1e-320, not a finite "
       "number (a denormal number, too close to 0 to compute with) (CALIBRATION/FWHM/COEFFCHAN, "
       "number 1)"},
      {"widths of half a channel", "demo.gcal", "<COEFFCHAN>[^<]*", "<COEFFCHAN>0.5 0 0", -43,
       "the FWHM calibration coefficients in channels are 0.5 0 0, which give a width of 0.5 "
       "channels at channel 256, not one from 0.8 channels (a peak narrower lies in one channel) "
       "up to a quarter of the spectrum's 8192 channels (CALIBRATION/FWHM/COEFFCHAN)"},
      {"a peak region of one channel", "demo.gmod", "<PEAKLIMITS>([\\s\\S]*)<LIMITS>[^<]*",
       "<PEAKLIMITS>\\1<LIMITS>0 1", -45,
       "the peak limits region's channels are 0 1, which span only 1 channel: a region must span "
       "at least 10 channels to hold a peak and the continuum beside it "
       "(ANALYSIS/PEAKLIMITS/LIMITS)"},
      {"no reference time flag", "demo.gmod", "<ATMEASUREMENTSTART>[^<]*</ATMEASUREMENTSTART>", "",
       -45,
       "the activity's reference flag is missing (ANALYSIS/QUANTIFICATION/ACTIVITY/"
       "ATMEASUREMENTSTART)"},
      {"no yield correction flag", "demo.gmod", "<CORR_YIELD>[^<]*</CORR_YIELD>", "", -45,
       "the yield correction flag is missing (ANALYSIS/NID/CORR_YIELD)"},
      {"a library line twice", "demo.grad", "<RADKEYS>(\\S+) \\S+", "<RADKEYS>\\1 \\1", -47,
       "a radiation line's library key is 49, listed already as number 1: each line is in the "
       "library once (RADLINES/RADKEYS, number 2)"},
  };
  proc::Home home;
  home.leakCheck = false;
  QList<QStringList> args;
  QStringList files, outs;
  int n = 0;
  for (const auto& c : cases) {
    // The part after the first dot, geff for demo.geff. It serves twice, as the extension of the
    // damaged file and to choose the procedure's field below. A kind without a branch there would
    // leave the procedure on its good file, and the case would fail for want of a refusal.
    const QString kind = QString::fromLatin1(c.file).section(QLatin1Char('.'), 1);
    files << lab.path(QStringLiteral("meaning%1.").arg(n) + kind);
    writeBytes(files.last(), mutated(bytesOf(lab.path(QLatin1String(c.file))), c.pattern, c.value));
    const QString file = files.last();
    const QString procedure = lab.procedure(QStringLiteral("meaning%1").arg(n), [&](stProcedureData& p) {
      if (kind == "geff") p.efficiencyFile = file;
      if (kind == "gcal") p.energyCalibrationFile = file;
      if (kind == "gmod") p.modelFile = file;
      if (kind == "grad") p.libraryFile = file;
    });
    // The number goes up only here, after the file and the procedure were named with it, so that
    // all three names of a case carry the same one.
    outs << home.path() + QStringLiteral("/meaning%1").arg(n++);
    QVERIFY(QDir().mkpath(outs.last()));
    args << proc::silentRunArgs(proc::demoSpectrum(), procedure, outs.last() + QLatin1Char('/'));
  }
  const QList<proc::Result> results = proc::runEach(home, args, 300000);
  for (int i = 0; i < results.size(); ++i) {
    const proc::Result& r = results[i];
    // The line that says why, where there is one.
    const int refused = r.out.indexOf(QStringLiteral("was refused"));
    const QString said = refused < 0 ? r.out + r.err
                                     : r.out.mid(refused, r.out.indexOf(QLatin1Char('\n'), refused) - refused);
    // Only the text shown on a failure is shortened this way; the checks below search the whole
    // output.
    const QString where = QLatin1String(cases[i].label) + QStringLiteral(": ") + said;
    QVERIFY2(r.finished && r.exitCode == shellCode(cases[i].code), qPrintable(where));
    const int at = r.out.indexOf(cases[i].said);
    QVERIFY2(at >= 0, qPrintable(where));
    // From the message back to the start of its line. If no line end comes before it, lastIndexOf
    // gives -1 and the line starts at 0. The file must be named in this stretch, that is, ahead of
    // the reason and on the same line.
    const int lineStart = r.out.lastIndexOf(QLatin1Char('\n'), at) + 1;
    QVERIFY2(r.out.mid(lineStart, at - lineStart).contains(files[i]), qPrintable(where));
    QVERIFY2(!r.out.contains(QStringLiteral("Starting analysis...")), qPrintable(where));
    QVERIFY2(entriesOf(outs[i]).isEmpty(), qPrintable(where));
  }
}

// A procedure whose flags, presets or sample hold numbers out of their
// range is refused with -41, naming the file, the field and the value; a
// report step that would write nothing (neither saved nor printed) fails
// the run with -40. Nothing is written either way.
void SilentSafetyTest::proceduresOutOfRangeAndReportsThatWriteNothing() {
  proc::Home home;
  home.leakCheck = false;
  // A procedure left as the lab makes it. Here the procedure file itself is damaged, not a file it
  // names, so its text is the base for all the cases below.
  const QString good = lab.procedure(QStringLiteral("ranges"), [](stProcedureData&) {});
  const QByteArray text = bytesOf(good);
  // The report options are the print flag and then the save flag: the good procedure's 0 1 saves
  // without printing, 1 0 only prints. Both numbers of the last two cases are valid flags, so they
  // fail for what the step would do, with -40, and not for their range. The mass holds a value and
  // its uncertainty, thus 1 5 is 1 with an uncertainty of 5.
  const struct {
    const char* label;
    const char* pattern;
    const char* value;
    int code;
    const char* said;
  } cases[] = {
      {"acquire nan", "<ACQUIRE>[^<]*", "<ACQUIRE>nan", -41,
       "the procedure's acquire flag is nan, not 0 or 1 (PROCEDURE/PROC_ACQ/ACQUIRE)"},
      {"report options nan", "<OPTIONS>0 1</OPTIONS>", "<OPTIONS>nan nan</OPTIONS>", -41,
       "the print flag of the procedure's report options is nan"},
      {"mass 1e308", "<MASS UNIT=\"0\">[^<]*", "<MASS UNIT=\"0\">1e308 0", -41,
       "the value of the procedure's sample mass is 1e308"},
      {"mass 1e-320", "<MASS UNIT=\"0\">[^<]*", "<MASS UNIT=\"0\">1e-320 0", -41,
       "the value of the procedure's sample mass is 1e-320"},
      {"time preset -inf", "<TIMEPRESET>[^<]*", "<TIMEPRESET>1 0 -inf", -41,
       "the time of the procedure's time preset is -inf"},
      {"mass known worse than not at all", "<MASS UNIT=\"0\">[^<]*", "<MASS UNIT=\"0\">1 5", -41,
       "the procedure's sample mass and its uncertainty are 1 5, an uncertainty above the value "
       "it belongs to (PROCEDURE/PROC_SAMPLE/MASS)"},
      {"report neither saved nor printed", "<OPTIONS>0 1</OPTIONS>", "<OPTIONS>0 0</OPTIONS>", -40,
       "neither saves nor prints it"},
      {"report only printed", "<OPTIONS>0 1</OPTIONS>", "<OPTIONS>1 0</OPTIONS>", -40,
       "only printed, and this run prints nothing"},
  };
  QList<QStringList> args;
  QStringList files, outs;
  int n = 0;
  for (const auto& c : cases) {
    files << lab.path(QStringLiteral("ranges%1.gpro").arg(n));
    writeBytes(files.last(), mutated(text, QLatin1String(c.pattern), QLatin1String(c.value)));
    outs << home.path() + QStringLiteral("/ranges%1").arg(n++);
    QVERIFY(QDir().mkpath(outs.last()));
    args << proc::silentRunArgs(proc::demoSpectrum(), files.last(), outs.last() + QLatin1Char('/'));
  }
  const QList<proc::Result> results = proc::runEach(home, args, 300000);
  for (int i = 0; i < results.size(); ++i) {
    const proc::Result& r = results[i];
    const QString where = QLatin1String(cases[i].label) + QStringLiteral("\n") + r.out + r.err;
    QVERIFY2(r.finished && r.exitCode == shellCode(cases[i].code), qPrintable(where));
    QVERIFY2(r.out.contains(QLatin1String(cases[i].said)), qPrintable(where));
    // The -40 cases are about the report step and need only give their reason; the -41 cases must
    // say which procedure file holds the number.
    if (cases[i].code == -41) QVERIFY2(r.out.contains(files[i]), qPrintable(where));
    // A run that leaves no report must not announce that it finished, even when every step before
    // the report would have gone well.
    QVERIFY2(!r.out.contains(QStringLiteral("Procedure execution finished")), qPrintable(where));
    QVERIFY2(!r.out.contains(QStringLiteral("Starting analysis...")), qPrintable(where));
    QVERIFY2(entriesOf(outs[i]).isEmpty(), qPrintable(where));
  }
}

// Report templates that are no templates: -40 with the reason, before
// anything is analysed or written, and nothing of the file in any output.
void SilentSafetyTest::templatesThatAreNoTemplates() {
  proc::Home home;
  home.leakCheck = false;
  const QString elsewhere = home.path() + QStringLiteral("/elsewhere");
  QVERIFY(QDir().mkpath(elsewhere));
  // The word secret in this text is the marker that the output is searched for below, so no file
  // or folder name in this test should contain it: a message that rightly names the file would
  // then count as a leak.
  const QByteArray secret = "root:$6$Xx8secret$hash:19000:0:99999:7:::\n";
  // The same bytes under two names. Without the extension the name alone is enough for a refusal;
  // with .grep the file gets past that check and has to be refused for its content.
  writeBytes(elsewhere + QStringLiteral("/shadow"), secret);
  writeBytes(elsewhere + QStringLiteral("/shadow.grep"), secret);
  // The link has the right extension and exists, so only a look at what it points to tells that it
  // is a device. Reading it would bring zero bytes without end.
  QVERIFY(QFile::link(QStringLiteral("/dev/zero"), elsewhere + QStringLiteral("/zero.grep")));
  QVERIFY(mkfifo(QFile::encodeName(elsewhere + QStringLiteral("/fifo.grep")).constData(), 0600) ==
          0);
  // A folder gets a reason of its own, unlike the device and the FIFO, which share one.
  QVERIFY(QDir().mkpath(elsewhere + QStringLiteral("/folder.grep")));
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {{"shadow", "not a report template (.grep) file"},
               {"shadow.grep", "holds no report tag or HTML element"},
               {"zero.grep", "is not a regular file"},
               {"fifo.grep", "is not a regular file"},
               {"folder.grep", "is a folder"}};
  QList<QStringList> args;
  QStringList outs;
  int n = 0;
  for (const auto& c : cases) {
    const QString file = elsewhere + QLatin1Char('/') + QLatin1String(c.name);
    const QString procedure = lab.procedure(QStringLiteral("template%1").arg(n),
                                            [&](stProcedureData& p) { p.reportTemplate = file; });
    outs << home.path() + QStringLiteral("/t%1").arg(n++);
    QVERIFY(QDir().mkpath(outs.last()));
    args << proc::silentRunArgs(proc::demoSpectrum(), procedure, outs.last() + QLatin1Char('/'));
  }
  // Each run is waited on until it ends by itself. Nobody ever opens the FIFO
  // for writing and the device never ends, so a run that opened or read
  // either would never end: it is killed at the (generous) timeout and
  // fails as not finished, however loaded the machine is.
  const QList<proc::Result> results = proc::runEach(home, args);
  for (int i = 0; i < results.size(); ++i) {
    const proc::Result& r = results[i];
    const QString where = QLatin1String(cases[i].name) + QStringLiteral("\n") + r.out + r.err;
    // Kept apart from the check of the exit code, so that a hung run is reported as such and not
    // as a wrong code.
    QVERIFY2(r.finished, qPrintable(QStringLiteral("killed as hung: ") + where));
    QVERIFY2(r.exitCode == shellCode(-40), qPrintable(where));
    QVERIFY2(r.out.contains(QLatin1String(cases[i].reason)), qPrintable(where));
    QVERIFY2(!r.out.contains(QStringLiteral("Starting analysis...")), qPrintable(where));
    // Both streams are searched, since a parser's complaint quoting the file could come out on
    // either.
    QVERIFY(!r.out.contains(QStringLiteral("secret")) && !r.err.contains(QStringLiteral("secret")));
    QVERIFY2(entriesOf(outs[i]).isEmpty(), qPrintable(where));
  }
}

// Each refusal of the options and outputs leaves the output folder as it
// was: no report beside a refused document, no file under another name.
void SilentSafetyTest::refusedRunsWriteNothing() {
  proc::Home home;
  home.leakCheck = false;
  // Unlike in the tests above, all the runs share this one folder, and it is not empty: what
  // counts is that it stays as it is, not that it stays bare.
  const QString out = home.path() + QStringLiteral("/out");
  QVERIFY(QDir().mkpath(out));
  // A document of the demo spectrum as the input, named as the output too.
  void* doc = nullptr;
  // The library hands out a document through the pointer and takes it back through gxDelHarlin,
  // which must be called here because nothing else releases it. Each call that is checked returns
  // 0 on success, and the file is complete before any run reads it.
  QCOMPARE(gxAddHarlin(&doc), 0);
  QCOMPARE(gxSPCImportSPE(doc, proc::demoSpectrum()), 0);
  QCOMPARE(gxWriteGXML(doc, out + QStringLiteral("/in.gxml"), GXML_DOCUMENT), 0);
  gxDelHarlin(&doc);
  writeBytes(out + QStringLiteral("/old.html"), "<html>an older report</html>");
  // Has to come after in.gxml and old.html are written, as both belong to the state that every
  // refusal must keep.
  const QStringList before = entriesOf(out);
  // The list of entries would look the same if in.gxml were overwritten in place, so its bytes are
  // kept as well and compared at the end of the test.
  const QByteArray inputBytes = bytesOf(out + QStringLiteral("/in.gxml"));
  const QString pro = lab.procedure(QStringLiteral("plain"), [](stProcedureData&) {});
  const struct {
    const char* label;
    // For the weight, only an argument that is exactly 1 becomes nan: the anchors in ^1$ leave
    // alone the paths that merely contain that digit.
    QStringList args;
    // Already converted by shellCode in this table, unlike in the others, so it is compared
    // directly with the exit code.
    int code;
  } cases[] = {
      {"output is the input", proc::silentRunArgs(out + "/in.gxml", pro, out + "/in.gxml"),
       shellCode(-15)},
      {"output folder missing",
       proc::silentRunArgs(proc::demoSpectrum(), pro, out + "/none/x.gxml"), shellCode(-15)},
      {"output not a valid name",
       proc::silentRunArgs(proc::demoSpectrum(), pro, out + "/a\uFFFDb.gxml"), shellCode(-15)},
      {"output blank", proc::silentRunArgs(proc::demoSpectrum(), pro, "  "), shellCode(-15)},
      {"weight not a number",
       QStringList(proc::silentRunArgs(proc::demoSpectrum(), pro, out + "/"))
           .replaceInStrings(QRegularExpression("^1$"), "nan"),
       shellCode(-19)},
      {"procedure missing",
       proc::silentRunArgs(proc::demoSpectrum(), out + "/none.gpro", out + "/"), shellCode(-41)},
      {"an unknown option", proc::silentRunArgs(proc::demoSpectrum(), pro, out + "/") << "--weight",
       shellCode(-1)},
  };
  QList<QStringList> args;
  for (const auto& c : cases) args << c.args;
  // One after another: two starts whose command lines are refused before
  // they count as silent runs meet as a first and a second instance.
  const QList<proc::Result> results = proc::runAll(home, args, 1);
  for (int i = 0; i < results.size(); ++i) {
    const QString where =
        QLatin1String(cases[i].label) + QStringLiteral("\n") + results[i].out + results[i].err;
    QVERIFY2(results[i].exitCode == cases[i].code,
             qPrintable(QString::number(results[i].exitCode) + " " + where));
    // All the runs have ended before this loop starts, so each pass sees the folder as the last
    // run left it. A stray entry is therefore reported under the first label, whichever run wrote
    // it.
    QVERIFY2(entriesOf(out) == before, qPrintable(where + entriesOf(out).join(", ")));
  }
  // A name whose bytes are not UTF-8, as a shell passes them.
  QStringList named = proc::silentRunArgs(proc::demoSpectrum(), pro, QString());
  // Drops the option for the output and its value from the end of the list, since the shell
  // command below adds its own --output.
  named.removeLast();
  named.removeLast();
  QProcess shell;
  shell.setProcessEnvironment(home.environment());
  shell.setProcessChannelMode(QProcess::MergedChannels);
  // The raw byte is made by the shell because QProcess takes its arguments as QString. After -c
  // and the script, the first argument becomes $0, the program, and the rest become "$@". printf
  // turns \377 into the byte 0xFF, which never occurs in UTF-8. The folder stands inside printf's
  // format, so its path must hold no percent sign, backslash or quote.
  shell.start(
      QStringLiteral("/bin/sh"),
      QStringList{
          "-c",
          QStringLiteral("exec \"$0\" \"$@\" --output \"$(printf '%1/\\377x.gxml')\"").arg(out),
          proc::program()} +
          named);
  // Given in milliseconds, 9 minutes. The default of waitForFinished is 30 seconds, which a slow
  // machine could exceed.
  QVERIFY(shell.waitForFinished(540000));
  QVERIFY2(shell.exitCode() == shellCode(-15), qPrintable(QString::fromLocal8Bit(shell.readAll())));
  QCOMPARE(entriesOf(out), before);
  QCOMPARE(bytesOf(out + QStringLiteral("/in.gxml")), inputBytes);
}

// A spectrum the run cannot use ends it with -10 and the reader's reason.
void SilentSafetyTest::unusableSpectraSayWhy() {
  proc::Home home;
  home.leakCheck = false;
  const QString in = home.path() + QStringLiteral("/in");
  // mkpath creates the parents too, so this line also makes the input folder that the files below
  // are written to.
  QVERIFY(QDir().mkpath(in + QStringLiteral("/folder.spe")));
  QVERIFY(mkfifo(QFile::encodeName(in + QStringLiteral("/fifo.spe")).constData(), 0600) == 0);
  const QByteArray demo = bytesOf(proc::demoSpectrum());
  writeBytes(in + QStringLiteral("/empty.spe"), QByteArray());
  // Keeps all the blocks before the data and 30 bytes from the start of $DATA: on, so the header
  // is whole and the counts break off after the first few.
  writeBytes(in + QStringLiteral("/cut.spe"), demo.left(demo.indexOf("$DATA:") + 30));
  // The group holds the title of the block and its line end, which \1 puts back. Only the live
  // time, 3600, is replaced, and the real time behind it stays, so each of the three files has one
  // bad number.
  const QString liveTime = QStringLiteral("(\\$MEAS_TIM:\\s*\\n)\\s*3600");
  writeBytes(in + QStringLiteral("/nan.spe"), mutated(demo, liveTime, "\\1 nan"));
  writeBytes(in + QStringLiteral("/zero.spe"), mutated(demo, liveTime, "\\1 0"));
  writeBytes(in + QStringLiteral("/inf.spe"), mutated(demo, liveTime, "\\1 inf"));
  // 65,536 channels: more than a spectrum may hold.
  QByteArray wide = demo.left(demo.indexOf("$DATA:")) + "$DATA:\n0 65535\n";
  // As many counts as the channel line announces, so that the file is consistent and only its size
  // can be the reason.
  for (int i = 0; i < 65536; ++i) wide += "1\n";
  writeBytes(in + QStringLiteral("/wide.spe"), wide);
  // Files of other programs that read as no spectrum or damaged times:
  // the reason names the file, the field and the value.
  writeBytes(in + QStringLiteral("/no_channels.spe"), demo.left(demo.indexOf("$DATA:")) + "$DATA:\n5 4\n");
  // Each reason is a part of the message that belongs to this file alone, mostly the field with
  // the value as written in it. The names matter too: chn_named.spe has an extension that does not
  // fit its content.
  const struct {
    const char* name;
    const char* reason;
  } exchanged[] = {
      {"n42_no_spectrum.n42", "no measurement holds a spectrum"},
      {"csv_many_columns.csv", "a table of 3 spectra"},
      {"chn_named.spe", "this file is a CHN spectrum, named .spe"},
      {"txt_missing_count.txt", "line 5: \"n/a\" is not a number"},
      {"spe_live_denormal.spe", "live time \"1e-320\""},
      {"spe_live_huge.spe", "live time \"1e308\""},
      {"spe_real_zero.spe", "real time \"0\""},
      {"spe_live_above_real.spe", "the live time \"120\""},
      {"n42_duration_sign.n42", "RealTimeDuration \"PT-1S\""},
      {"gxml_live_cut.gxml", "SPECTRUM/ELT \"1e\""},
      {"gxml_count_not_a_number.gxml", "SPECTRUM/DATA: \"nan\""},
  };
  QStringList names = {"folder.spe", "fifo.spe", "empty.spe", "cut.spe",
                       "nan.spe",    "zero.spe", "inf.spe",   "wide.spe", "no_channels.spe"};
  QStringList reasons;
  // Keeps the two lists in step, so that index i means the same file in both. The files made above
  // get a null string, which QString::contains finds in any text; for them only the general checks
  // on the message apply.
  for (int i = 0; i < names.size(); ++i) reasons << QString();
  for (const auto& e : exchanged) {
    const QString name = QLatin1String(e.name);
    // Copied, so that the runs work in the test's own folder and the project's files are not
    // touched. QFile::copy never overwrites, which is no hindrance in a fresh home.
    QVERIFY(QFile::copy(QStringLiteral(VELOTRA_PROJECT_ROOT "/tests/harlin/data/exchange/") + name,
                        in + QLatin1Char('/') + name));
    names << name;
    reasons << QString::fromUtf8(e.reason);
  }
  const QString pro = lab.procedure(QStringLiteral("spectra"), [](stProcedureData&) {});
  // One folder for all 20 runs, nine files made here and eleven copied. None of them may write
  // anything, so it is looked at once, after the loop.
  const QString out = home.path() + QStringLiteral("/out");
  QVERIFY(QDir().mkpath(out));
  QList<QStringList> args;
  for (const QString& n : names)
    args << proc::silentRunArgs(in + QLatin1Char('/') + n, pro, out + QLatin1Char('/'));
  const QList<proc::Result> results = proc::runEach(home, args);
  const QString generic = QStringLiteral("ERROR: failed to open spectrum file!");
  for (int i = 0; i < results.size(); ++i) {
    const proc::Result& r = results[i];
    const QString where = names[i] + QStringLiteral("\n") + r.out + r.err;
    QVERIFY2(r.finished && r.exitCode == shellCode(-10), qPrintable(where));
    const int at = r.out.indexOf(generic);
    QVERIFY2(at >= 0, qPrintable(where));
    // More than the one message: the reason follows it on its line.
    const QString rest =
        r.out.mid(at + generic.size(), r.out.indexOf(QLatin1Char('\n'), at) - at - generic.size())
            .trimmed();
    // A bare "Failed to open file" would only say the same again, so it does not pass as a reason.
    QVERIFY2(rest.size() > 5 && rest != QStringLiteral("Failed to open file"), qPrintable(where));
    // The file, then the field and the value.
    QVERIFY2(rest.startsWith(in + QLatin1Char('/') + names[i]), qPrintable(where));
    QVERIFY2(rest.contains(reasons[i]), qPrintable(where));
  }
  QVERIFY(entriesOf(out).isEmpty());
}

// With users support on, a run whose log-book entries cannot be written
// says so and ends with -24; its outputs are written.
void SilentSafetyTest::aLogBookThatCannotBeWrittenFailsTheRun() {
  // The users database is built once here and copied into the home of each case; the folder is
  // removed when the test returns.
  QTemporaryDir fixture;
  const QString users = fixture.filePath(QStringLiteral("users.tvdb"));
  {
    // The connection and the query live in a block of their own because removeDatabase, right
    // after it, expects that no object still uses the connection; Qt warns otherwise.
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
    db.setDatabaseName(users);
    QVERIFY(db.open());
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral(
        "CREATE TABLE TovrinUsers (id INTEGER UNIQUE PRIMARY KEY, username TEXT UNIQUE, "
        "password TEXT, name TEXT, familyname TEXT, institution TEXT, department TEXT, "
        "comments TEXT, credentials TEXT)")));
    // The values are bound in the order of the question marks. The columns left out stay null, and
    // SQLite assigns the id itself.
    QVERIFY(q.prepare(QStringLiteral(
        "INSERT INTO TovrinUsers (username, password, credentials) VALUES (?, ?, ?)")));
    q.addBindValue(QStringLiteral("analyst"));
    // The table holds the hash while the run is given the plain password, followed by a line end.
    // The two literals must stay the same, or the run would fail at signing in and never reach the
    // log book.
    q.addBindValue(hashUserPassword(QStringLiteral("s3cret-pass")));
    q.addBindValue(UserRights::allButSignedIn().toCredentials());
    QVERIFY(q.exec());
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
  const struct {
    const char* label;
    // A function and not a path, because each case gets a new home whose folder is known only
    // inside the loop. It also puts the obstacle in place, except for the missing folder, where
    // there is nothing to make.
    std::function<QString(const QString&)> make;  // the log-book path in a home
  } books[] = {
      {"a folder",
       [](const QString& h) {
         QDir().mkpath(h + "/book.glog");
         return h + "/book.glog";
       }},
      {"a foreign file",
       [](const QString& h) {
         // Well-formed XML with the TOVRIN root, but holding a detector and no log book. The run
         // must neither add its entries to it nor replace it, which the last comparison in the
         // loop checks.
         writeBytes(h + "/detectors.gdat",
                    "<?xml version='1.0'?>\n<TOVRIN>\n<DETECTOR/>\n</TOVRIN>\n");
         return h + "/detectors.gdat";
       }},
      {"a missing folder", [](const QString& h) { return h + "/nowhere/book.glog"; }},
  };
  for (const auto& b : books) {
    proc::Home home;
    home.leakCheck = false;
    // Needed before the copy, since QFile::copy does not create missing folders.
    QDir().mkpath(home.appData());
    QVERIFY(QFile::copy(users, home.appData() + QStringLiteral("/tovrin_database.tvdb")));
    home.setSetting(QStringLiteral("preferences/program/usersSupport"), true);
    const QString book = b.make(home.path());
    home.setSetting(QStringLiteral("default_data_dirs/LogBook"), book);
    // Read after make has put the obstacle there and before the run starts, so it is the state to
    // compare with afterwards.
    const QByteArray foreign = bytesOf(book);
    const QString out = home.path() + QStringLiteral("/out/");
    QVERIFY(QDir().mkpath(out));
    const proc::Result r = proc::run(
        home,
        proc::silentRunArgs(proc::demoSpectrum(), proc::demoProcedure(), out) << "--user"
                                                                              << "analyst",
        QStringLiteral("s3cret-pass\n"));
    const QString where = QLatin1String(b.label) + QStringLiteral("\n") + r.out + r.err;
    QVERIFY2(r.finished && r.exitCode == shellCode(-24), qPrintable(where));
    QVERIFY2(r.out.contains(QStringLiteral("could not be written to the log book")),
             qPrintable(where));
    // The failure concerns the log only: the document and the report are there although the run
    // ends with an error.
    QVERIFY(QFileInfo(out + QStringLiteral("demo.gxml")).isFile());
    QVERIFY(QFileInfo(out + QStringLiteral("demo.html")).isFile());
    QCOMPARE(bytesOf(book), foreign);
  }
}


// A FIFO or a folder where the settings file should be: the run is not
// held up by it, runs on the settings' defaults and leaves it as it was.
void SilentSafetyTest::aSettingsFileThatIsNoFileIsPassedBy() {
  for (bool fifo : {true, false}) {
    proc::Home home;
    home.leakCheck = false;
    const QString store = home.configFile();
    // The folder has to exist first, because neither mkfifo nor mkdir creates parents.
    QVERIFY(QDir().mkpath(QFileInfo(store).absolutePath()));
    QVERIFY(fifo ? ::mkfifo(QFile::encodeName(store).constData(), 0600) == 0 : QDir().mkdir(store));
    const QString out = home.path() + QStringLiteral("/out/");
    QVERIFY(QDir().mkpath(out));
    const proc::Result r =
        proc::run(home, proc::silentRunArgs(proc::demoSpectrum(), proc::demoProcedure(), out));
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.out + r.err));
    // Said on the run's own console once, naming the file.
    QVERIFY2(r.err.count(QStringLiteral("The settings file %1 cannot be used").arg(store)) == 1,
             qPrintable(r.out + r.err));
    QCOMPARE(entriesOf(out), QStringList({"demo.gxml", "demo.html"}));
    struct stat st {};
    // Asks for the type without opening the file, as opening a FIFO that has no writer would block
    // the test itself. lstat does not follow links, so a link put in its place would be noticed as
    // well.
    QVERIFY(::lstat(QFile::encodeName(store).constData(), &st) == 0);
    QVERIFY(fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));
  }
}

// The spectrum and every file the procedure names saved as UTF-16, with
// their byte-order mark in either order, give the run of the same files in
// UTF-8: the same activities in the report.
void SilentSafetyTest::filesSavedAsUtf16AreRead() {
  proc::Home home;
  home.leakCheck = false;
  const char* names[] = {"demo.spe",  "demo.gpro", "demo.gcal", "demo.geff",
                         "demo.gmod", "demo.grad", "demo.grep"};
  QStringList outs;
  QList<QStringList> args;
  // UTF-8; UTF-16 with a byte-order mark; UTF-16 without one.
  for (const char* form : {"plain", "wide", "unmarked"}) {
    // The names are compared with strcmp because == on two char pointers compares addresses. It
    // comes to this: plain is neither wide nor marked, wide is both, unmarked is wide without the
    // mark.
    const bool wide = std::strcmp(form, "plain") != 0, mark = std::strcmp(form, "wide") == 0;
    const QString folder = home.path() + QLatin1Char('/') + QLatin1String(form);
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/out")));
    // Switched after each file, so one run meets both byte orders: demo.spe is little-endian,
    // demo.gpro big-endian, demo.gcal little-endian again and so on. It starts anew for each form.
    bool bigEndian = false;
    for (const char* name : names) {
      const QString text = QString::fromUtf8(bytesOf(demoFile(name)));
      QByteArray bytes = text.toUtf8();
      if (wide) {
        bytes = !mark ? QByteArray() : bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
        // Goes by UTF-16 code units, so a character outside the basic plane keeps its two halves
        // in order. A ± (U+00B1) is split into 00 and B1 and written as B1 00 in little-endian, 00
        // B1 in big-endian.
        for (const QChar ch : text) {
          const char hi = char(ch.unicode() >> 8), lo = char(ch.unicode() & 0xFF);
          // One of the bytes is made a QByteArray first, because hi + lo on two chars would add
          // them as integers.
          bytes += bigEndian ? QByteArray(1, hi) + lo : QByteArray(1, lo) + hi;
        }
        bigEndian = !bigEndian;
      }
      writeBytes(folder + QLatin1Char('/') + QLatin1String(name), bytes);
    }
    outs << folder + QStringLiteral("/out/");
    args << proc::silentRunArgs(folder + QStringLiteral("/demo.spe"),
                                folder + QStringLiteral("/demo.gpro"), outs.last());
  }
  const QList<proc::Result> results = proc::runEach(home, args, 300000);
  // Cuts the report from the Cs-137 cell to the end of its table, and only this part is compared
  // between the runs. Without that cell it returns a null string.
  const auto activities = [](const QString& report) {
    const int at = report.indexOf(QStringLiteral("<nobr> Cs-137 </nobr>"));
    return at < 0 ? QString() : report.mid(at, report.indexOf(QStringLiteral("</table>"), at) - at);
  };
  for (const proc::Result& r : results)
    QVERIFY2(r.finished && r.exitCode == 0, qPrintable(r.out + r.err));
  const QString plain =
      activities(QString::fromUtf8(bytesOf(outs[0] + QStringLiteral("demo.html"))));
  // Guards the comparison below: had the cell not been found in any report, three null strings
  // would be equal and the test would pass without having compared an activity.
  QVERIFY(plain.contains(QStringLiteral("K-40")));
  for (int i : {1, 2})
    QCOMPARE(activities(QString::fromUtf8(bytesOf(outs[i] + QStringLiteral("demo.html")))), plain);
}

// Each test runs many programs; together longer than Qt Test's usual limit.
int main(int argc, char** argv) {
  // In milliseconds, about 28 minutes for each test function instead of Qt Test's 5. It is set
  // before qExec so that it is in place when the first function starts.
  qputenv("QTEST_FUNCTION_TIMEOUT", "1700000");
  // Needed before the tests run, since Qt's SQL drivers are loaded as plugins and rely on an
  // application object.
  QCoreApplication app(argc, argv);
  SilentSafetyTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "test_silent_safety.moc"
