// The report page over stub sections (fixed fragments, a fixed clock):
// template lines and their HTML, the report codes, the pane's decoration
// and the exported page.
#include <QElapsedTimer>
#include <QTextEdit>
#include <QtTest>

#include "ReportAssembly.h"
#include "ReportTemplate.h"
#include "UnitsTexts.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include <QTextTable>

using reports::ReportAssembly;
using reports::ReportContext;
using reports::ReportSections;

namespace {

// A fixed local time, so every date header a test expects can be written out in advance.
const QDateTime kNow(QDate(2026, 3, 4), QTime(5, 6));

// Writes a flag as a word, so a stub's text shows which argument it was given.
QString b(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

// Defines a builder without parameters that returns a fixed text; builders with arguments are
// written out so that the text can carry them.
#define STUB(name, text) \
  QString name() const override { return QStringLiteral(text); }

// Each builder names itself and its arguments.
class StubSections : public ReportSections {
 public:
  // The base gets a function, not a context, so a test may change ctx after the assembly is made
  // and the next build sees the change. The function holds this object's address, and ctx is
  // constructed after the base, so it must not be called while the base is being constructed.
  StubSections() : ReportSections([this]() { return ctx; }) {}
  ReportContext ctx;
  // What fitReportSettings hands out. With these defaults a plain _TABFIT becomes "[FIT unc=true
  // ref=false]"; codeSequences changes them between reports.
  bool fitUnc = true, fitRef = false;

  QDateTime now() const override { return kNow; }
  void fitReportSettings(bool* u, bool* r) const override {
    *u = fitUnc;
    *r = fitRef;
  }
  STUB(reportAllCalibrations, "[CALALL]")
  STUB(reportEnergyFwhmCalibration, "[CALENFWHM]")
  STUB(reportEnergyCalibration, "[CALEN]")
  STUB(reportFwhmCalibration, "[CALFWHM]")
  STUB(reportEfficiencyCalibration, "[CALEFF]")
  QString reportPeakResults(bool s) const override { return QStringLiteral("[PEAKS %1]").arg(b(s)); }
  STUB(reportManualPeaks, "[MANUAL]")
  STUB(reportPeakSearch, "[PS]")
  QString reportPeakFit(bool u, bool r) const override { return QStringLiteral("[FIT unc=%1 ref=%2]").arg(b(u)).arg(b(r)); }
  STUB(reportRoisAuto, "[ROIAUTO]")
  STUB(reportRoisManual, "[ROIMANUAL]")
  STUB(reportRoisAll, "[ROIALL]")
  STUB(reportRoiCentroids, "[CENTROIDS]")
  STUB(reportPeakSearchMarking, "[MARKING]")
  STUB(reportBackgroundModel, "[BACK]")
  QString reportNuclideIdentification(int m) const override { return QStringLiteral("[NID %1]").arg(m); }
  STUB(reportRadiationLines, "[RADLINES]")
  QString reportActivityShort(bool e, bool c) const override { return QStringLiteral("[SHORT %1 %2]").arg(b(e)).arg(b(c)); }
  QString reportQuantification(bool e) const override { return QStringLiteral("[QUANT %1]").arg(b(e)); }
  QString reportIso11929(bool x, bool y) const override { return QStringLiteral("[ISO %1 %2]").arg(b(x)).arg(b(y)); }
  QString reportPurity(const QString& n) const override { return QStringLiteral("[PURITY %1]").arg(n); }
  STUB(reportDetector, "<h2>Detector</h2><table class=TableParams><tr><td>d</td></tr></table>")
  STUB(reportSample, "<h2>Sample</h2><hr class=blockTitle>")
  STUB(reportSampleShort, "[SHORTSAMPLE]")
  STUB(reportExperimentalSetup, "[SETUP]")
  STUB(reportMeasurement, "[MEAS]")
  STUB(reportCertificate, "[CERT file_name]")
  STUB(reportUser, "[USER]")
  STUB(reportSignatures, "[SIGN]")
  STUB(reportDataAcquisition, "[DATAACQ]")
  STUB(reportAcquisitionStatus, "[LIVE]")
  QString reportMcaInfo(bool t) const override { return QStringLiteral("[MCAINFO %1]").arg(b(t)); }
  QString reportMcaSettingsBasic(bool t) const override { return QStringLiteral("[BASIC %1]").arg(b(t)); }
  QString reportMcaSettingsAdvanced(bool t) const override { return QStringLiteral("[ADV %1]").arg(b(t)); }
  STUB(reportMcaSettingsAll, "[MCAALL]")
  QString reportMcaGpio(bool t) const override { return QStringLiteral("[GPIO %1]").arg(b(t)); }
  // The logarithmic option adds " log" inside the brackets, so a linear plot reads "[PLOT true]"
  // and a logarithmic one "[PLOT true log]".
  QString reportSpectrumPlot(bool t, bool log) const override {
    return QStringLiteral("[PLOT %1%2]").arg(b(t), log ? QStringLiteral(" log") : QString());
  }
  QString reportProcedure(bool d) const override { return QStringLiteral("[PROC %1]").arg(b(d)); }
  STUB(reportLogo, "[LOGO]")
};

// Counts its builds; its signatures are one shared text of 1 Mi units, and
// each purity section takes 2 ms to make.
class BoundSections : public StubSections {
 public:
  // Mutable because the builders are const. theBoundEndsABuild reads the counters to tell a
  // section that was built from one that was reused or never begun.
  mutable int detectors = 0, purities = 0;
  QString reportDetector() const override {
    ++detectors;
    return StubSections::reportDetector();
  }
  QString reportSignatures() const override {
    // One static string: QString shares its data, so returning it many times makes no new copy of
    // the 1,048,576 units here.
    static const QString mebi(1 << 20, QLatin1Char('s'));
    return mebi;
  }
  QString reportPurity(const QString& n) const override {
    ++purities;
    QElapsedTimer t;
    t.start();
    // Spins instead of sleeping. elapsed() counts whole milliseconds, so the loop ends at 2 ms or
    // later, which is past the 1 ms bound set at the end of theBoundEndsABuild.
    while (t.elapsed() < 2) {
    }
    // Returns the bare name without the "[PURITY ...]" frame of the base stub; the expected bodies
    // in theBoundEndsABuild rely on that.
    return n;
  }
};

// Formats with the default locale, so the expected headers follow the machine the test runs on
// instead of one fixed date layout.
QString date() { return QLocale().toString(kNow, QLocale::ShortFormat); }

// Removes both groups whole, so a value stored by one test, such as the colour scheme that
// exportedPage writes under preferences, does not reach the next.
void clearStore() {
  VelotraSettings s;
  s.remove(QStringLiteral("reports"));
  s.remove(QStringLiteral("preferences"));
}

}  // namespace

// Each test makes its own sections, settings and assembly, with a text pane only where the pane's
// content matters. The functions ending in _data supply the rows for the test of the same name.
class AssemblyTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test calls this before each test function and again before each data row, so every row
  // starts from an empty store.
  void init() { clearStore(); }
  void expansion_data();
  void expansion();
  void everyTagOfTheTable_data();
  void everyTagOfTheTable();
  void templateReport();
  void codes_data();
  void codes();
  void codeSequences();
  void fullReportSections();
  void exportedPage_data();
  void exportedPage();
  void pageBytes();
  void theBoundEndsABuild();
};

// Each row is a whole template line and the exact HTML it must turn into, blanks included.
void AssemblyTest::expansion_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QString>("html");
  const QString sample = QStringLiteral("<h2>Sample</h2><hr class=blockTitle>");
  const QString detector = QStringLiteral("<h2>Detector</h2><table class=TableParams><tr><td>d</td></tr></table>");
  // Only the tags are replaced: the paragraph markup and the single blank between the tags come
  // through unchanged.
  QTest::newRow("two tags, one space") << QStringLiteral("<p>_TABSAMPLE _TABDETECTOR</p>")
                                       << QStringLiteral("<p>") + sample + QLatin1Char(' ') + detector +
                                              QStringLiteral("</p>");
  QTest::newRow("no tag") << QStringLiteral("<h1>Title</h1>") << QStringLiteral("<h1>Title</h1>");
  QTest::newRow("fit") << QStringLiteral("_TABFIT") << QStringLiteral("[FIT unc=true ref=false]");
  QTest::newRow("fit nounc") << QStringLiteral("_TABFIT:NOUNC") << QStringLiteral("[FIT unc=false ref=false]");
  // Together with the next row this shows that the order of the modifiers makes no difference.
  QTest::newRow("fit refcorr nounc") << QStringLiteral("_TABFIT:REFCORR:NOUNC")
                                     << QStringLiteral("[FIT unc=false ref=true]");
  QTest::newRow("fit nounc refcorr") << QStringLiteral("_TABFIT:NOUNC:REFCORR")
                                     << QStringLiteral("[FIT unc=false ref=true]");
  // Each name after a colon gets a section of its own, joined without a separator. The name is
  // passed on as typed: Cs137 gains no hyphen.
  QTest::newRow("purity two") << QStringLiteral("_TABPURITY:Co-60:Cs137")
                              << QStringLiteral("[PURITY Co-60][PURITY Cs137]");
  // The blank ends the list of names and stays in the output, so the markup after it is not taken
  // for part of a name.
  QTest::newRow("purity blank after") << QStringLiteral("_TABPURITY:Cs137 <br>")
                                      << QStringLiteral("[PURITY Cs137] <br>");
  // Without a name there is no section. The tag vanishes and the blanks on both sides stay, hence
  // two in a row.
  QTest::newRow("purity alone") << QStringLiteral("a _TABPURITY b") << QStringLiteral("a  b");
  // _TABCALEN is also the beginning of this tag. The longer name has to win, or the energy
  // calibration alone would be shown.
  QTest::newRow("calenfwhm over calen") << QStringLiteral("_TABCALENFWHM") << QStringLiteral("[CALENFWHM]");
  QTest::newRow("calen") << QStringLiteral("_TABCALEN") << QStringLiteral("[CALEN]");
  // The same rule for _TABQUANTIFY, which begins this tag: the short activity table is expected,
  // not the full quantification.
  QTest::newRow("simplified over quantify") << QStringLiteral("_TABQUANTIFYSIMPLIFIED")
                                            << QStringLiteral("[SHORT false false]");
  QTest::newRow("quantify") << QStringLiteral("_TABQUANTIFY") << QStringLiteral("[QUANT false]");
  // A star and a modifier the section has no use for are consumed with the tag; the text from the
  // blank onwards stays.
  QTest::newRow("modifier and star vanish") << QStringLiteral("_TABSAMPLE*:X-1 end")
                                            << sample + QStringLiteral(" end");
  // A tag is recognised in the middle of a word too. TABLE is not a known name, so only its
  // underscore changes, to a question mark, and the letters remain.
  QTest::newRow("word holding a tag") << QStringLiteral("my_TABLE") << QStringLiteral("my?TABLE");
  QTest::newRow("unknown tag") << QStringLiteral("_TABFOO and") << QStringLiteral("?TABFOO and");
  // An underscore does not end a tag's name, so the whole word counts as one tag. It is resolved
  // by the known name it starts with, and the rest is dropped: no sample section appears.
  QTest::newRow("name runs on through _") << QStringLiteral("_TABCERTIFICATE_TABSAMPLE")
                                          << QStringLiteral("[CERT file&#95;name]");
  // An underscore inside a section's own text is written as the entity &#95;, which a browser or
  // the pane displays as an ordinary underscore.
  QTest::newRow("section underscore") << QStringLiteral("x _TABCERTIFICATE y")
                                      << QStringLiteral("x [CERT file&#95;name] y");
  // Unlike a blank, a tab directly after the tag goes away with it.
  QTest::newRow("tab after tag is replaced") << QStringLiteral("_TABUSER\tz") << QStringLiteral("[USER]z");
  // Both tags are known but have no section. They leave nothing behind, whereas an unknown tag
  // would leave a question mark.
  QTest::newRow("empty sections") << QStringLiteral("_TABCALTAIL|_TABPSSETTINGS") << QStringLiteral("|");
  QTest::newRow("date") << QStringLiteral("_TABDATE") << QStringLiteral("<h4>%1</h4>\n").arg(date());
}

void AssemblyTest::expansion() {
  QFETCH(QString, line);
  QFETCH(QString, html);
  StubSections s;
  ReportTemplate settings;
  // Expansion needs no pane, so the assembly is made without one.
  ReportAssembly a(nullptr, &settings, &s);
  QCOMPARE(a.expandReportTags(line), html);
}

void AssemblyTest::everyTagOfTheTable_data() {
  QTest::addColumn<QString>("tag");
  QTest::addColumn<QString>("section");
  const char* const rows[][2] = {
      {"_TABALL", "[LOGO]"},  // checked whole in fullReportSections
      {"_TABCALALL", "[CALALL]"},
      {"_TABCALFWHM", "[CALFWHM]"},
      {"_TABCALEFF", "[CALEFF]"},
      {"_TABPEAKSRESULTS", "[PEAKS true]"},
      {"_TABPEAKMANUALRESULTS", "[MANUAL]"},
      {"_TABPSRESULTS", "[PS]"},
      {"_TABROIAUTO", "[ROIAUTO]"},
      {"_TABROIMANUAL", "[ROIMANUAL]"},
      {"_TABROIALL", "[ROIALL]"},
      {"_TABROICENTROIDS", "[CENTROIDS]"},
      {"_TABPEAKSEARCHMARKING", "[MARKING]"},
      {"_TABBACKMODEL", "[BACK]"},
      {"_TABNIDALL", "[NID 0]"},
      {"_TABNIDNOTID", "[NID -1]"},
      {"_TABNIDYESID", "[NID 1]"},
      {"_TABNIDEXTENDED", "[NID 2]"},
      {"_TABRADLINES", "[RADLINES]"},
      {"_TABIMPROMAT", "[SHORT false true]"},
      {"_TABEXTLIBMDA", "[QUANT true]"},
      {"_TABISO11929", "[ISO true false]"},
      {"_TABSHORTSAMPLE", "[SHORTSAMPLE]"},
      {"_TABEXPSETUP", "[SETUP]"},
      {"_TABMEASUREMENT", "[MEAS]"},
      {"_TABDATAACQ", "[DATAACQ]"},
      {"_TABACQLIVEINFO", "[LIVE]"},
      {"_TABMCAINFO", "[MCAINFO true]"},
      {"_TABMCASETBASIC", "[BASIC true]"},
      {"_TABMCASETADV", "[ADV true]"},
      {"_TABMCASETALL", "[MCAALL]"},
      {"_TABMCASETGPIO", "[GPIO true]"},
      {"_TABSPECPLOT", "[PLOT true]"},
      {"_TABSPECPLOT:LOG", "[PLOT true log]"},
      {"_TABUSER", "[USER]"},
      {"_TABPROCEDURE", "[PROC false]"},
      {"_TABSIGNATURE", "[SIGN]"},
      {"_TABLOGO", "[LOGO]"},
  };
  // The tag doubles as the row's name, so a failure names the tag at fault.
  for (const auto& r : rows) QTest::newRow(r[0]) << QString::fromLatin1(r[0]) << QString::fromLatin1(r[1]);
}

void AssemblyTest::everyTagOfTheTable() {
  QFETCH(QString, tag);
  QFETCH(QString, section);
  StubSections s;
  ReportTemplate settings;
  ReportAssembly a(nullptr, &settings, &s);
  // Only the beginning is compared, because _TABALL yields the whole report and its row names just
  // the first section, the logo.
  QVERIFY2(a.reportSectionForTag(tag).startsWith(section), qPrintable(a.reportSectionForTag(tag)));
  // Every tag of the editor's menu is one the table knows; the plot's
  // logarithmic option is typed after the menu's tag.
  const QString menuTag =
      tag == QLatin1String("_TABSPECPLOT:LOG") ? QStringLiteral("_TABSPECPLOT") : tag;
  // _TABIMPROMAT is exempt from the menu check; its section has already been compared above.
  if (tag != QLatin1String("_TABIMPROMAT")) QVERIFY(reportTemplateTags().contains(menuTag));
  // Set after the assembly was made, this still takes effect because the context is fetched again
  // through the function given to the base. The procedure section then changes from "[PROC false]"
  // to "[PROC true]".
  s.ctx.deviceConnected = true;
  QCOMPARE(a.reportSectionForTag(QStringLiteral("_TABPROCEDURE")), QStringLiteral("[PROC true]"));
}

void AssemblyTest::templateReport() {
  StubSections s;
  ReportTemplate settings;
  QTextEdit pane;
  ReportAssembly a(&pane, &settings, &s);
  // A template report starts directly with the rule; a section shown by its code has a <br> in
  // front, as codes and codeSequences expect.
  const QString header = QStringLiteral("<hr class=s1>\n<h4>%1</h4>\n").arg(date());

  // The Short template is one line of tags; the blank after each stays.
  settings.setReportType(1);
  a.buildTemplateReport();
  QCOMPARE(a.reportBody(), header + QStringLiteral("<h2>Detector</h2><table class=TableParams><tr><td>d</td></tr></table> "
                                                   "<h2>Sample</h2><hr class=blockTitle> [SETUP] [MEAS] "
                                                   "[CERT file&#95;name] [CALALL] [BACK] [MARKING] [NID 0] "
                                                   "[FIT unc=true ref=false]"));
  // A pane not shown keeps the page; it is laid out when its text is asked for.
  QVERIFY(pane.toPlainText().isEmpty());
  // Hands the waiting page to the pane. The entity &#95; reads as a plain underscore again in the
  // pane's text.
  a.flushPane();
  QVERIFY(pane.toPlainText().contains(QStringLiteral("[CERT file_name]")));
  // A pane given to an assembly made without one gets the page built before
  // it came, when it is flushed; a report cleared before leaves it empty.
  for (bool cleared : {false, true}) {
    // The report is built while there is no pane at all. setPane alone must leave the new pane
    // empty; flushPane then fills it, unless clearReport has dropped the page in between.
    ReportAssembly late(nullptr, &settings, &s);
    late.buildTemplateReport({QStringLiteral("<h1>Late</h1>")});
    if (cleared) late.clearReport();
    QTextEdit given;
    late.setPane(&given);
    QVERIFY(given.toPlainText().isEmpty());
    late.flushPane();
    QCOMPARE(given.toPlainText().contains(QStringLiteral("Late")), !cleared);
  }
  // The pane's tables carry borders; the exported page does not.
  QTextTable* table = nullptr;
  // Steps through the text blocks until a cursor placed in one lies inside a table. The table
  // comes from the detector stub, so the template has to contain that section.
  for (QTextBlock b = pane.document()->begin(); b.isValid() && !table; b = b.next())
    table = QTextCursor(b).currentTable();
  QVERIFY(table);
  QCOMPARE(table->format().border(), 1.0);
  QVERIFY(!a.reportHtml(false).contains(QStringLiteral("border=\"1\"")));

  // With append on a template report still replaces everything.
  settings.setAppendMode(true);
  // Code 40 puts "[USER]" into the body. Its absence after the next build shows that the template
  // report replaced the body even though append mode is on.
  a.showReport(40);
  settings.setReportType(2);
  a.buildTemplateReport();
  QVERIFY(!a.reportBody().contains(QStringLiteral("[USER]")));
  QVERIFY(a.reportBody().startsWith(header + QStringLiteral("[LOGO]")));

  // A type without a template: the date header alone.
  settings.setReportType(7);
  // The build still succeeds in giving a body: the rule and the date, with no section below.
  a.buildTemplateReport();
  QCOMPARE(a.reportBody(), header);

  // Lines of a run's own template.
  a.buildTemplateReport({QStringLiteral("<h1>Run</h1>"), QStringLiteral("_TABMEASUREMENT")});
  // The lines of a template are joined without a separator, so "[MEAS]" follows the heading's
  // closing tag directly.
  QCOMPARE(a.reportBody(), header + QStringLiteral("<h1>Run</h1>[MEAS]"));

  // The attributes are inserted after the class in every table of the text, here two in a row, and
  // the class itself is kept. The comparison is exact, including the second word "table".
  QCOMPARE(reports::decorateTables(QStringLiteral("<table class=TableRes><table class=TableParams>")),
           QStringLiteral("<table class=TableRes table border=\"1\" style=\"border-style:solid\" cellspacing=\"-1\" "
                          "cellpadding=\"2\"><table class=TableParams table border=\"1\" style=\"border-style:solid\" "
                          "cellspacing=\"-1\" cellpadding=\"2\">"));
  QCOMPARE(reports::decorateSectionTitles(QStringLiteral("<hr class=blockTitle>")),
           QStringLiteral("<hr class=\"blockTitle\" style=\"border-bottom: 2px solid #1063E7;\">"));
}

// The position in the array is the report code: 0 is _TABALL, 21 is _TABFIT and 32 is _TABSAMPLE.
// An empty text marks a code that has no tag, so inserting or removing an entry shifts every code
// after it.
void AssemblyTest::codes_data() {
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("tag");
  const char* const tags[] = {"_TABALL", "", "_TABCALALL", "_TABCALEN", "_TABCALFWHM", "_TABCALENFWHM",
                              "_TABCALTAIL", "_TABCALEFF", "_TABPSRESULTS", "_TABPSSETTINGS", "_TABROIALL",
                              "_TABROIAUTO", "_TABROIMANUAL", "_TABROICENTROIDS", "_TABPEAKSEARCHMARKING",
                              "_TABBACKMODEL", "", "", "", "_TABPEAKSRESULTS", "_TABPEAKMANUALRESULTS", "_TABFIT",
                              "_TABFIT:REFCORR", "_TABNIDALL", "_TABNIDNOTID", "_TABNIDYESID", "_TABNIDEXTENDED",
                              "_TABRADLINES", "_TABQUANTIFY", "_TABQUANTIFYSIMPLIFIED", "_TABEXTLIBMDA",
                              "_TABISO11929", "_TABSAMPLE", "_TABMEASUREMENT", "_TABDETECTOR", "", "_TABEXPSETUP",
                              "_TABCERTIFICATE", "", "_TABSPECPLOT", "_TABUSER", "_TABPROCEDURE", "_TABSIGNATURE",
                              "_TABLOGO", "_TABMCASETALL", "_TABMCASETBASIC", "_TABMCASETGPIO", "_TABMCASETADV",
                              "_TABMCAINFO", "_TABDATAACQ", "", ""};
  // The limit has to equal the number of entries in tags; a larger one would read past the end of
  // the array.
  for (int code = 0; code < 52; ++code)
    QTest::newRow(qPrintable(QString::number(code))) << code << QString::fromLatin1(tags[code]);
  // A code far outside the table gives an empty tag too.
  QTest::newRow("1000") << 1000 << QString();
}

void AssemblyTest::codes() {
  QFETCH(int, code);
  QFETCH(QString, tag);
  // The two flags match the defaults of StubSections, so code 21 gives plain _TABFIT here and in
  // the report shown below.
  QCOMPARE(reports::reportTagForCode(code, true, false), tag);
  // Code 1 has no tag because it builds the template report, whose header lacks the <br> expected
  // below. codeSequences covers it.
  if (code == 1) return;
  StubSections s;
  ReportTemplate settings;
  QTextEdit pane;
  ReportAssembly a(&pane, &settings, &s);
  a.showReport(code);
  const QString entry = QStringLiteral("<br><hr class=s1>\n<h4>%1</h4>\n").arg(date());
  // A code without a tag still makes an entry, with the date and nothing under it. The expected
  // section comes from the same assembly's expansion, so this checks the way from code to tag, not
  // the section's text.
  QCOMPARE(a.reportBody(), entry + (tag.isEmpty() ? QString() : a.expandReportTags(tag)));
}

void AssemblyTest::codeSequences() {
  StubSections s;
  ReportTemplate settings;
  QTextEdit pane;
  ReportAssembly a(&pane, &settings, &s);
  const QString entry = QStringLiteral("<br><hr class=s1>\n<h4>%1</h4>\n").arg(date());

  // Code 21 follows the document's fit report flags.
  const struct {
    bool unc, ref;
    const char* section;
  } fits[] = {{true, false, "[FIT unc=true ref=false]"},
              {false, false, "[FIT unc=false ref=false]"},
              {true, true, "[FIT unc=true ref=true]"},
              {false, true, "[FIT unc=false ref=true]"}};
  // Append mode is off in the cleared store, so each report replaces the one before. Code 22
  // ignores both flags: with unc=false and ref=true, code 21 shows exactly those values while code
  // 22 shows true for both.
  for (const auto& f : fits) {
    s.fitUnc = f.unc;
    s.fitRef = f.ref;
    a.showReport(21);
    QCOMPARE(a.reportBody(), entry + QString::fromLatin1(f.section));
    a.showReport(22);
    QCOMPARE(a.reportBody(), entry + QStringLiteral("[FIT unc=true ref=true]"));
  }

  // Append off: the newest section alone.
  a.showReport(32);
  // The sample section of code 32 is replaced before the pane is ever flushed, so the pane must
  // show only the user section.
  a.showReport(40);
  QCOMPARE(a.reportBody(), entry + QStringLiteral("[USER]"));
  a.flushPane();
  QVERIFY(pane.toPlainText().contains(QStringLiteral("[USER]")));
  QVERIFY(!pane.toPlainText().contains(QStringLiteral("Sample")));

  // Append on: each under its own date, the pane at the end.
  settings.setAppendMode(true);
  a.showReport(40);
  a.showReport(33);
  // Three entries, not two: the user section shown before append mode was switched on is still in
  // the body, and the two new ones follow it.
  QCOMPARE(a.reportBody(), entry + QStringLiteral("[USER]") + entry + QStringLiteral("[USER]") + entry +
                               QStringLiteral("[MEAS]"));
  a.flushPane();
  QVERIFY(pane.toPlainText().contains(QStringLiteral("[MEAS]")));
  QVERIFY(pane.textCursor().atEnd());

  // Code 1 replaces all; a later section follows the template report.
  settings.setReportType(2);
  // Append mode is still on, yet code 1 starts the body afresh: it begins with the template
  // header, which has no <br>. Code 14 is then appended below with a date of its own.
  a.showReport(1);
  a.showReport(14);
  QVERIFY(a.reportBody().startsWith(QStringLiteral("<hr class=s1>\n")));
  QVERIFY(a.reportBody().endsWith(entry + QStringLiteral("[MARKING]")));
  QVERIFY(!a.reportBody().contains(QStringLiteral("[MEAS]<br>")));

  // A cleared report drops the page still waiting for the pane.
  a.clearReport();
  // The template report and the marking section were never flushed. After the clearing, this flush
  // must not bring them back, and must also empty the pane of the older entries.
  a.flushPane();
  QVERIFY(a.reportBody().isEmpty());
  QVERIFY(pane.toPlainText().isEmpty());
}

void AssemblyTest::fullReportSections() {
  StubSections s;
  // reportAll joins the sections without blanks and without tag expansion, so the underscore in
  // "file_name" stays as it is here.
  const QString rest = QStringLiteral("<h2>Detector</h2><table class=TableParams><tr><td>d</td></tr></table><h2>Sample</h2><hr class=blockTitle>"
                                      "[SETUP][MEAS][CERT file_name][CALALL][BACK][MARKING][NID 0]"
                                      "[FIT unc=true ref=false][QUANT false][PLOT true][SIGN]");
  QCOMPARE(s.reportAll(), QStringLiteral("[LOGO]") + rest);
  // With users support on, the user section comes right after the logo; a silent run leaves it out
  // again. The session is shared by the whole program, so the support is switched off at the end
  // for the tests that follow.
  userSession().applyUsersSupport(true);
  QCOMPARE(s.reportAll(), QStringLiteral("[LOGO][USER]") + rest);
  s.ctx.silentRun = true;
  QCOMPARE(s.reportAll(), QStringLiteral("[LOGO]") + rest);
  userSession().applyUsersSupport(false);
}

void AssemblyTest::exportedPage_data() {
  QTest::addColumn<bool>("grayscale");
  QTest::addColumn<int>("scheme");
  QTest::addColumn<QString>("tint");
  // Without grayscale the scheme picks the tint. The row with scheme 9 stands for a number that
  // has no tint of its own and gets the fallback.
  QTest::newRow("blue") << false << 0 << QStringLiteral("#E6F3FF");
  QTest::newRow("green") << false << 1 << QStringLiteral("#E7FEE8");
  QTest::newRow("black") << false << 2 << QStringLiteral("#F2F2F2");
  QTest::newRow("orange") << false << 3 << QStringLiteral("#FEF3E7");
  QTest::newRow("other") << false << 9 << QStringLiteral("#E7F0FD");
  // Grayscale overrides the scheme, the fallback included. Scheme 2 is not repeated because its
  // tint is the same with grayscale on or off.
  for (int scheme : {0, 1, 3, 9})
    QTest::newRow(qPrintable(QStringLiteral("grayscale %1").arg(scheme))) << true << scheme << QStringLiteral("#F2F2F2");
}

void AssemblyTest::exportedPage() {
  QFETCH(bool, grayscale);
  QFETCH(int, scheme);
  QFETCH(QString, tint);
  // The scheme is read from the stored preferences, so it is written before any page is made; init
  // clears it again before the next row.
  VelotraSettings().setValue(QStringLiteral("preferences/program/iconscolorschema"), scheme);
  StubSections s;
  ReportTemplate settings;
  settings.setGrayscale(grayscale);
  ReportAssembly a(nullptr, &settings, &s);
  // Without any report the body is empty.
  const QString plain = a.reportHtml(false);
  // The page that is not interactive has no hover rule at all, and with no report built its body
  // element holds only a line break.
  QVERIFY(plain.startsWith(QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n")));
  QVERIFY(plain.endsWith(QStringLiteral("</head>\n<body>\n</body>\n</html>\n")));
  QVERIFY(!plain.contains(QStringLiteral("hover")));
  const QString rules = QStringLiteral("tr:hover td {background-color: %1;}\n"
                                       "table#TableRes tr:hover td {background-color: %1;}\n"
                                       "table#TableParams tr:hover td {background-color: %1;}\n</style>\n")
                            .arg(tint);
  // The tint must appear in all three hover rules, which end the style block.
  QVERIFY(a.reportHtml(true).contains(rules));
}

// The page a run writes is the exported page in UTF-8, byte for byte, also
// for text beyond Latin-1 and for surrogates without their partner, and for
// runs of ASCII longer than eight or sixteen units, at a piece's start or
// further on, ended or split by other text at every place of a run.
void AssemblyTest::pageBytes() {
  reports::ReportText text;
  const QString pieces[] = {
      QStringLiteral("<p>plain</p>"),
      QStringLiteral("Gr\u00fc\u00dfe \u00b5Sv"),
      QStringLiteral("\u65e5\u672c"),
      QStringLiteral("\U0001F600 end"),
      QString(QChar(0xD800)) + QStringLiteral("x"),
      QString(QChar(0xDC00)),
      QStringLiteral("a") + QChar(0xD83D),
      QStringLiteral("0123456789abcdef0123456789\u00e9tail of ascii"),
      QStringLiteral("1234567\U0001F600abcdefgh12345678\u65e5"),
      QStringLiteral("abcdefgh") + QChar(0xDC00) + QStringLiteral("ijklmnop")};
  for (const QString& p : pieces) text.append(p);
  // Lengths from 0 to 34 pass 8, 16 and 32 with a unit or more to spare on each side. In each
  // round the run is followed by a two-byte character, by a surrogate pair, by the end of the
  // piece and by a lone surrogate.
  for (int ascii = 0; ascii <= 34; ++ascii) {
    const QString run = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz").left(ascii);
    text.append(run + QStringLiteral("\u00e9") + run + QStringLiteral("\U0001F600") + run);
    text.append(run + QChar(0xD800));
    text.append(run);
  }
  // Longer pieces are written a few thousand units at a time: a pair at
  // every place around such a step stays one character.
  for (int before = 4093; before <= 4097; ++before)
    text.append(QString(before, QLatin1Char('a')) + QStringLiteral("\U0001F600\u00e9") +
                QString(9000, QLatin1Char('b')) + QStringLiteral("\U0001F600"));
  // Bytes already in the buffer must survive: the text is added after them, not written over them.
  QByteArray bytes("head ");
  text.appendUtf8To(&bytes);
  // Qt's own conversion of the joined text is the reference, also for what a lone surrogate turns
  // into.
  QCOMPARE(bytes, "head " + text.joined().toUtf8());

  StubSections s;
  ReportTemplate settings;
  ReportAssembly a(nullptr, &settings, &s);
  // The lines bring in accented letters, a section used twice and an escaped underscore, so the
  // finished page is compared with more than plain ASCII.
  a.buildTemplateReport({QStringLiteral("<h1>R\u00e9sum\u00e9</h1>"),
                         QStringLiteral("_TABDETECTOR _TABDETECTOR"),
                         QStringLiteral("_TABCERTIFICATE")});
  for (bool interactive : {false, true})
    QCOMPARE(a.exportedUtf8(interactive), a.exportedHtml(interactive).toUtf8());
  // The edit sees the text before the report's.
  const QByteArray edited = a.exportedUtf8(
      true, [](const QString& before) { return before + QStringLiteral("<!-- run -->"); });
  // The function receives the page up to and including the opening of the body, and what it
  // returns takes that place, so the added mark sits directly before the report's header.
  QVERIFY(edited.contains("<body>\n<!-- run --><hr class=s1>"));
}

// A template beyond the bound makes no report, only the reason: too many
// tags before any section is built, too long a text or too long a time
// while it is built. Within it, tags that differ only in what their
// section ignores are built once.
void AssemblyTest::theBoundEndsABuild() {
  BoundSections s;
  ReportTemplate settings;
  ReportAssembly a(nullptr, &settings, &s);
  const QString header = QStringLiteral("<hr class=s1>\n<h4>%1</h4>\n").arg(date());
  // A refused build replaces the body with the date header and one paragraph. The reason in it is
  // the same text the caller receives through why.
  const auto refused = [&](const QString& why) {
    return header + QStringLiteral("<p><b>No report was made:</b> ") + why + QStringLiteral("</p>\n");
  };
  const auto times = [](int n, const QString& tag) {
    QStringList lines;
    for (int i = 0; i < n; ++i) lines << tag;
    return lines;
  };
  QString why;
  // Only menu entries that begin with _TAB are tried. Each is repeated 100,000 times on a single
  // line, ten times the bound, so the tags are counted one by one and not per line.
  for (const QString& tag : reportTemplateTags().filter(QRegularExpression("^_TAB"))) {
    QVERIFY2(!a.buildTemplateReport({times(100000, tag).join(QLatin1Char(' '))}, &why),
             qPrintable(tag));
    QCOMPARE(why, QStringLiteral("the report template holds more than the 10,000 report tags a "
                                 "report may have"));
    QCOMPARE(a.reportBody(), refused(why));
  }
  // Still zero after all the refused builds, the detector and purity tags included: the count is
  // checked before the first section is made.
  QCOMPARE(s.detectors + s.purities, 0);

  QStringList named;
  // Exactly 10,000 tags, which is still allowed. The modifiers all differ, but the detector
  // section ignores them, so one build serves every line.
  for (int i = 0; i < 10000; ++i) named << QStringLiteral("_TABDETECTOR:%1").arg(i);
  QVERIFY(a.buildTemplateReport(named, &why));
  QVERIFY(why.isEmpty());
  QCOMPARE(s.detectors, 1);
  QVERIFY(a.buildTemplateReport({QStringLiteral("_TABFIT _TABFIT:NOUNC _TABFIT _TABPURITY:Cs-137 "
                                                "_TABPURITY:Co-60 _TABPURITY:Cs-137")}));
  // A modifier that does matter keeps results apart: the two kinds of fit differ, and the third
  // tag repeats the first. The purity tags name two nuclides in three places, so only two sections
  // are built.
  QCOMPARE(a.reportBody(), header + QStringLiteral("[FIT unc=true ref=false] [FIT unc=false "
                                                   "ref=false] [FIT unc=true ref=false] Cs-137 "
                                                   "Co-60 Cs-137"));
  QCOMPARE(s.purities, 2);

  // 63 sections of 1 Mi units and the header are within 64 Mi; 64 are not.
  QVERIFY(a.buildTemplateReport(times(63, QStringLiteral("_TABSIGNATURE")), &why));
  // The shift binds tighter than the comparison, so the limit is 63 times 1,048,576, or
  // 66,060,288. The test is "at least" because the rest of the page contains the letter s as well.
  QCOMPARE(a.exportedUtf8(false).count('s') >= 63 << 20, true);
  // 64 sections alone come to 67,108,864 units, exactly the bound; the header before them takes
  // the report over it.
  QVERIFY(!a.buildTemplateReport(times(64, QStringLiteral("_TABSIGNATURE")), &why));
  QCOMPARE(why, QStringLiteral("the report would be longer than 67,108,864 characters"));
  QCOMPARE(a.reportBody(), refused(why));

  // A section not begun once the time is over.
  a.setBound({10000, qint64(64) << 20, 1});
  // Reset because the fit and purity build above left the count at 2.
  s.purities = 0;
  QVERIFY(!a.buildTemplateReport({QStringLiteral("_TABPURITY:A _TABPURITY:B _TABPURITY:C")}, &why));
  QCOMPARE(why, QStringLiteral("the report took longer than 0.001 s to make"));
  // The first section is begun within the 1 ms limit and uses at least 2 ms, so the time is over
  // before B and C, and neither is started.
  QCOMPARE(s.purities, 1);
}

QTEST_MAIN(AssemblyTest)
#include "test_assembly.moc"
