// The spectra summing tool through its widgets: sums checked channel by
// channel against the inputs read through gx, the files it must leave out,
// the counts that would overflow, progress, and a close during a run.
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>
#include <limits>

#include "ElidedPaths.h"
#include "FileKinds.h"
#include "Prompts.h"
#include "ToolSumSpectra.h"
#include "VelotraSettings.h"
#include "VelotraTestSupport.h"
#include "gx.h"
#include "support_batch.h"

namespace {

// Finds a child widget by object name and type, at any depth. A missing name, or one that belongs
// to a widget of another class, ends the whole program through qFatal, so callers use the pointer
// without a null check.
template <typename W>
W* w(QObject* d, const char* name) {
  auto* found = d->findChild<W*>(QLatin1String(name));
  if (!found) qFatal("no widget %s", name);
  return found;
}

// Owns one gx document handle for the length of a scope. The implicit copy would leave two owners
// of the same handle, so functions are given d.h and not the Doc.
struct Doc {
  Doc() : h(createEmptyDocument()) {}
  ~Doc() { gxDelHarlin(&h); }
  void* h;
};

// Reads a file back through gx and not through the tool, so the tests compare against an
// independent reading. The vector is filled from the document and outlives it; an unreadable file
// ends the program, never giving an empty spectrum.
std::vector<uint32_t> countsOf(const QString& gxml) {
  Doc d;
  std::vector<uint32_t> c;
  if (gxReadGXML(d.h, gxml, GxmlMask(0xFFFFFFFF)) != 0 || gxSPCGetSpectrum(d.h, &c) != 0)
    qFatal("cannot read %s", qPrintable(gxml));
  return c;
}

// Live time comes first and real time second, in the order gxSPCGetAcqTimes fills them. Both are
// written only when the file could be read; otherwise the program ends.
void timesOf(const QString& gxml, double* live, double* real) {
  Doc d;
  if (gxReadGXML(d.h, gxml, GxmlMask(0xFFFFFFFF)) != 0 || gxSPCGetAcqTimes(d.h, live, real) != 0)
    qFatal("no times");
}

// A spectrum file imported and saved as GXML; counts replaced when given.
QString saveAsGxml(const QString& source, const QString& target,
                   const std::vector<uint32_t>* counts = nullptr, double live = -1) {
  Doc d;
  const QString suffix = QFileInfo(source).suffix().toLower();
  // The suffix alone picks the reader, without regard to case: "gxml" is read directly, "chn" goes
  // through the CHN importer, and any other suffix is taken for SPE.
  int r = suffix == QLatin1String("gxml") ? gxReadGXML(d.h, source, GxmlMask(0xFFFFFFFF))
          : suffix == QLatin1String("chn")
              ? gxSPCImportCHN(d.h, QFile::encodeName(source).constData())
              : gxSPCImportSPE(d.h, source);
  if (r != 0) qFatal("cannot import %s", qPrintable(source));
  if (counts) {
    // A copy is handed to gx, so the caller's vector stays as it was and can still serve as the
    // expected value.
    std::vector<uint32_t> c = *counts;
    if (gxSPCSetSpectrum(d.h, c.data(), int(c.size())) != 0) qFatal("cannot set the counts");
  }
  // A negative live time, the default, keeps the times of the source. Otherwise the real time is
  // set one above the live time, so 100 gives 100 and 101.
  if (live >= 0) gxSPCSetAcqTimes(d.h, live, live + 1);
  if (gxWriteGXML(d.h, target, GxmlMask(0xFFFFFFFF)) != 0)
    qFatal("cannot write %s", qPrintable(target));
  // Returning the target lets a test write a file and list it in one expression.
  return target;
}

// One tool with its own temporary folder and scripted prompts. Members are built in the order dir,
// prompts, tool, so the scripted answers are in place before the tool exists, and the destructor
// deletes the tool while folder and prompts are still there.
struct Run {
  Run() : tool(new ToolSumSpectra(nullptr, batchtest::nuclearLibrary())) {}
  // The QPointer turns null if the tool was deleted during the test, and deleting null does
  // nothing, so there is no double delete here.
  ~Run() { delete tool.data(); }
  QString path(const QString& name) const { return dir.filePath(name); }
  void list(const QStringList& files) {
    // The answer has to be queued before the click, because the file question is asked and
    // answered while mouseClick is still running. Files are added to those already listed, and a
    // file given twice is listed twice.
    prompts.scripted.push({QMessageBox::NoButton, QString(), files});
    QTest::mouseClick(w<QPushButton>(tool, "pushButtonAddFiles"), Qt::LeftButton);
  }
  void setNames(const QString& templateFile, const QString& output) {
    w<QLineEdit>(tool, "lineEditTemplateFilename")->setText(templateFile);
    w<QLineEdit>(tool, "lineEditOutputFilename")->setText(output);
  }
  // The run takes place inside the click, so when this returns the log and the output file can be
  // checked at once.
  void execute() { QTest::mouseClick(w<QPushButton>(tool, "pushButtonExecute"), Qt::LeftButton); }
  QString log() const { return w<QTextEdit>(tool, "textEditRunInfo")->toHtml(); }
  QString plainLog() const { return w<QTextEdit>(tool, "textEditRunInfo")->toPlainText(); }
  // The lines of the log drawn in red.
  QStringList redLines() const {
    // Collects the text of each block that has at least one red fragment.
    QStringList red;
    QTextDocument* doc = w<QTextEdit>(tool, "textEditRunInfo")->document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
      for (auto it = b.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().foreground().color() == QColor(Qt::red)) {
          red << b.text();
          // One red fragment is enough. Without the break a line with two red fragments would be
          // returned twice, and the tests that count matching lines would see too many.
          break;
        }
    return red;
  }
  // Keeps the questions of kind "message" only, so the file selection answered in list() does not
  // count when a test expects one message box or none.
  QStringList messages() const {
    QStringList texts;
    for (const auto& a : prompts.scripted.asked())
      if (a.kind == "message") texts << a.text;
    return texts;
  }

  QTemporaryDir dir;
  ScopedPrompts prompts;
  QPointer<ToolSumSpectra> tool;
};

}  // namespace

class SumSpectraTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    // Each test starts with empty settings and the C locale, so neither a value stored by an
    // earlier test nor the number format of the machine reaches the tool. allKeys() returns a list
    // of its own, which makes removing inside the loop possible.
    VelotraSettings s;
    for (const QString& k : s.allKeys()) s.remove(k);
    QLocale::setDefault(QLocale::c());
  }

  // One measurement in two formats, saved as GXML: the sum is the two
  // spectra added channel by channel, and the times add.
  void realSpectraAddChannelByChannel() {
    const QString spe = velotra_test::spectraFile(QStringLiteral("1110C NAA cave pottery.Spe"));
    const QString chn = velotra_test::spectraFile(QStringLiteral("1110C NAA cave pottery.CHN"));
    if (spe.isEmpty() || !QFileInfo::exists(chn)) {
      // Missing measurement files skip the test, unless the environment requires them; then their
      // absence is a failure.
      if (velotra_test::spectraRequired()) QFAIL(velotra_test::missingSpectraMessage().c_str());
      QSKIP(velotra_test::missingSpectraMessage().c_str());
    }
    Run r;
    const QString a = saveAsGxml(spe, r.path("spe.gxml"));
    const QString b = saveAsGxml(chn, r.path("chn.gxml"));
    r.list({a, b});
    r.setNames(a, r.path("sum.gxml"));
    r.execute();
    // Checked before the sum is read: any red line, such as a calibration note, fails here with
    // its own text as the message.
    QVERIFY2(r.redLines().isEmpty(), qPrintable(r.redLines().join('\n')));
    const std::vector<uint32_t> ca = countsOf(a), cb = countsOf(b),
                                sum = countsOf(r.path("sum.gxml"));
    // Equal sizes come first, since the loop below indexes all three vectors by the length of the
    // sum.
    QCOMPARE(sum.size(), ca.size());
    QCOMPARE(cb.size(), ca.size());
    // The total is 64 bits wide so that adding up many 32-bit channels cannot wrap. It must be
    // above zero, or two empty spectra would pass the comparison as 0 = 0 + 0.
    uint64_t total = 0;
    for (size_t k = 0; k < sum.size(); ++k) {
      QCOMPARE(sum[k], ca[k] + cb[k]);
      total += sum[k];
    }
    QVERIFY(total > 0);
    double la, ra, lb, rb, ls, rs;
    timesOf(a, &la, &ra);
    timesOf(b, &lb, &rb);
    timesOf(r.path("sum.gxml"), &ls, &rs);
    // QCOMPARE allows doubles a small relative difference, so rounding in the stored times does
    // not matter.
    QCOMPARE(ls, la + lb);
    QCOMPARE(rs, ra + rb);
    QVERIFY(w<QToolButton>(r.tool, "toolButtonOpenFile")->isEnabled());
    // The spy must be connected before the click, or the signal would be missed. Its one argument
    // is the path of the sum just written.
    QSignalSpy opened(r.tool.data(), &ToolSumSpectra::openOutputFile);
    QTest::mouseClick(w<QToolButton>(r.tool, "toolButtonOpenFile"), Qt::LeftButton);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().first().toString(), r.path("sum.gxml"));
  }

  void demoWithItselfDoublesEveryChannel() {
    Run r;
    const QString demo = saveAsGxml(batchtest::demoSpectrum(), r.path("demo.gxml"));
    // The same path twice counts twice: duplicates in the list are summed, not merged.
    r.list({demo, demo});
    // The output folder does not exist yet: the field check leaves the
    // disk alone and the run makes the folder.
    const QString out = r.path("new/folder/sum.gxml");
    r.setNames(demo, out);
    // Setting the names has already run the field check, so a folder made by the check and not by
    // the run would show up here.
    QVERIFY(!QFileInfo::exists(r.path("new")));
    r.execute();
    const std::vector<uint32_t> one = countsOf(demo), two = countsOf(out);
    QCOMPARE(two.size(), one.size());
    for (size_t k = 0; k < one.size(); ++k) QCOMPARE(two[k], 2 * one[k]);
    double l1, r1, l2, r2;
    timesOf(demo, &l1, &r1);
    timesOf(out, &l2, &r2);
    QCOMPARE(l2, 2 * l1);
    QCOMPARE(r2, 2 * r1);
  }

  // A different channel count, a file that is not GXML and a missing file
  // are left out in red; the rest is summed.
  void filesThatCannotBeAddedAreExcluded() {
    const QString other = velotra_test::spectraFile(QStringLiteral("SGM102432.spe"));
    const QString pottery = velotra_test::spectraFile(QStringLiteral("1110C NAA cave pottery.Spe"));
    if (other.isEmpty()) {
      if (velotra_test::spectraRequired()) QFAIL(velotra_test::missingSpectraMessage().c_str());
      QSKIP(velotra_test::missingSpectraMessage().c_str());
    }
    Run r;
    const QString big = saveAsGxml(pottery, r.path("template.gxml"));
    const QString small = saveAsGxml(other, r.path("small.gxml"));
    QFile junk(r.path("junk.gxml"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // The file exists but its XML is never closed, which makes it a different case from
    // missing.gxml, a name with no file behind it.
    junk.write("<GXML><not closed");
    junk.close();
    r.list({big, small, junk.fileName(), r.path("missing.gxml")});
    r.setNames(big, r.path("sum.gxml"));
    r.execute();
    const QStringList red = r.redLines();
    // Four files are listed and three drop out: the one with 4094 channels, the broken one and the
    // missing one. The filters count red lines, so a message repeated for a file would fail as
    // well.
    QVERIFY2(red.filter(QStringLiteral("Number of channels: 4094")).size() == 1,
             qPrintable(red.join('\n')));
    QCOMPARE(red.filter(QStringLiteral("not valid file or file doesn't exist")).size(), 1);
    QCOMPARE(red.filter(QStringLiteral("!!! file not included !!!")).size(), 2);
    QCOMPARE(red.filter(QStringLiteral("3 file(s) excluded...")).size(), 1);
    QCOMPARE(r.plainLog().count(QStringLiteral("successfully summed")), 1);
    // The template's own spectrum is the only one left, so the sum must equal it channel for
    // channel.
    QCOMPARE(countsOf(r.path("sum.gxml")), countsOf(big));
  }

  void countsThatWouldWrapStopTheRun() {
    Run r;
    const QString demo = batchtest::demoSpectrum();
    // Both vectors start as the demo's counts and then differ in channel 5 only. There 4294967295
    // + 2 would wrap to 1 in 32 bits; base.gxml stays as saved and serves as the template.
    std::vector<uint32_t> a = countsOf(saveAsGxml(demo, r.path("base.gxml"))), b = a;
    a[5] = std::numeric_limits<uint32_t>::max();
    b[5] = 2;
    r.list({saveAsGxml(demo, r.path("a.gxml"), &a), saveAsGxml(demo, r.path("b.gxml"), &b)});
    r.setNames(r.path("base.gxml"), r.path("sum.gxml"));
    r.execute();
    QVERIFY(!QFileInfo::exists(r.path("sum.gxml")));
    // The message uses the channel's index counted from 0, the same 5 as in the vectors above. The
    // refusal appears in the log alone, without a message box.
    QVERIFY2(r.redLines().filter(QStringLiteral("channel 5 exceed 4294967295")).size() == 1,
             qPrintable(r.plainLog()));
    QVERIFY(!w<QToolButton>(r.tool, "toolButtonOpenFile")->isEnabled());
    QVERIFY(r.messages().isEmpty());
  }

  void progressOfThreeFilesAndACloseBetweenThem() {
    Run r;
    const QString demo = saveAsGxml(batchtest::demoSpectrum(), r.path("demo.gxml"));
    r.list({demo, demo, demo});
    r.setNames(demo, r.path("sum.gxml"));
    QStringList seen;
    QProgressBar* bar = w<QProgressBar>(r.tool, "progressBarRunStatus");
    // The hook runs inside the tool's loop after each file, which is the one place where a test
    // can act while the run is under way.
    r.tool->setBetweenFilesHook([&](int) {
      seen << QStringLiteral("%1 %2").arg(bar->value()).arg(bar->text());
      // The window's close button and Escape while the run goes on.
      r.tool->close();
      QTest::keyClick(r.tool.data(), Qt::Key_Escape);
      // Carries out pending deletions at once. If closing had asked for the tool to be deleted, it
      // would disappear here and the QPointer checked after the run would be null.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    r.tool->show();
    r.execute();
    QVERIFY(r.tool);
    // After two of three files, 66.67 percent appears as the value 66, cut off, and as the text
    // 67%, rounded. Three entries also show that the closes did not end the run early.
    QCOMPARE(seen, QStringList({"33 33%", "66 67%", "100 100%"}));
    QCOMPARE(countsOf(r.path("sum.gxml")).at(100), 3 * countsOf(demo).at(100));
    // The closes during the run were ignored and the window is still up; the same call after the
    // run hides it.
    QVERIFY(r.tool->isVisible());
    r.tool->close();
    QVERIFY(!r.tool->isVisible());
  }

  void calibrationThatDiffersIsReported() {
    Run r;
    const QString demo = saveAsGxml(batchtest::demoSpectrum(), r.path("demo.gxml"));
    Doc d;
    QCOMPARE(gxReadGXML(d.h, demo, GxmlMask(0xFFFFFFFF)), 0);
    // Only the energy coefficients are replaced. The counts remain the demo's, so channel count
    // and spectrum match and the calibration is the one difference left to report.
    QCOMPARE(gxCALEnSetCoeff(d.h, 5.0, 0, 0.5, 0, 0, 0), 0);
    QCOMPARE(gxWriteGXML(d.h, r.path("shifted.gxml"), GxmlMask(0xFFFFFFFF)), 0);
    r.list({demo, r.path("shifted.gxml")});
    r.setNames(demo, r.path("sum.gxml"));
    r.execute();
    QCOMPARE(r.redLines()
                 .filter(QStringLiteral("differs from the template's by more than 0.5 keV"))
                 .size(),
             1);
    // The difference is a note, not an exclusion: both files are still added.
    QCOMPARE(r.plainLog().count(QStringLiteral("successfully summed")), 2);
    QVERIFY(QFileInfo::exists(r.path("sum.gxml")));
  }

  // Names that would destroy an input, and fields that do not name a usable file.
  void validation_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("expected");
    QTest::newRow("output is the template") << "demo.gxml"
                                            << "must not be the template";
    // The path passes through a folder and back, so it equals the listed file only after it has
    // been resolved, not as a string.
    QTest::newRow("output is a listed file, spelt otherwise") << "./sub/../other.gxml"
                                                              << "must not be the template";
    QTest::newRow("no output") << ""
                               << "Not valid output file location";
    // The parent of this name is a file, so no folder can be made there.
    QTest::newRow("output under a file") << "other.gxml/x.gxml"
                                         << "Not valid output file location";
  }
  void validation() {
    QFETCH(QString, output);
    QFETCH(QString, expected);
    Run r;
    const QString demo = saveAsGxml(batchtest::demoSpectrum(), r.path("demo.gxml"));
    const QString other = saveAsGxml(batchtest::demoSpectrum(), r.path("other.gxml"));
    // The folder must exist for "sub/.." to be resolved on disk.
    QDir(r.dir.path()).mkdir("sub");
    // Two entries are listed because Execute stays disabled with a single file, and the click
    // would then do nothing.
    r.list({other, other});
    // An empty output stays empty here; joined to the temporary folder it would become the
    // folder's own path and test something else.
    r.setNames(demo, output.isEmpty() ? QString() : r.path(output));
    const QDateTime stamp = QFileInfo(other).lastModified();
    r.execute();
    QCOMPARE(r.messages().size(), 1);
    QVERIFY(r.messages().first().startsWith(QStringLiteral("Spectra sum cannot be executed...")));
    QVERIFY2(r.messages().first().contains(expected), qPrintable(r.messages().first()));
    // The unchanged time stamp shows that the refusal came before the listed file was written to,
    // and the empty log that no run began.
    QCOMPARE(QFileInfo(other).lastModified(), stamp);
    QVERIFY(r.plainLog().isEmpty());
  }

  // A long path in a narrow list keeps its start and its file name, the
  // folder's middle gives way; the list never scrolls sideways.
  void longPathsKeepStartAndFileName() {
    const QFontMetrics m(QApplication::font());
    const QString path = QStringLiteral("/data/survey 2024/spectra/a folder with a long name/run 12.gxml");
    const QString name = QStringLiteral("/run 12.gxml");
    const QChar dots(0x2026);
    // A width that fits the path exactly must return it unchanged, with no dots.
    QCOMPARE(elidedPath(path, m, m.horizontalAdvance(path)), path);
    // Both widths hold the file name plus a little more: room for about "/data/s" in one case and
    // "/da" in the other. Even the narrower one has to keep the leading slash, the dots and the
    // whole name.
    for (int extra : {m.horizontalAdvance(QStringLiteral("/data/s")), m.horizontalAdvance(QStringLiteral("/da"))}) {
      const int width = m.horizontalAdvance(name) + extra;
      const QString shown = elidedPath(path, m, width);
      QVERIFY2(shown.startsWith(QLatin1Char('/')) && shown.endsWith(name) && shown.contains(dots), qPrintable(shown));
      QVERIFY(m.horizontalAdvance(shown) <= width);
    }
    // Narrower than the file name: the end of the name.
    const QString end = elidedPath(path, m, m.horizontalAdvance(QStringLiteral("12.gxml")) + m.horizontalAdvance(dots));
    QVERIFY2(end.startsWith(dots) && end.endsWith(QStringLiteral(".gxml")), qPrintable(end));

    Run r;
    const QString demo = saveAsGxml(batchtest::demoSpectrum(), r.path("demo.gxml"));
    QString deep = r.path(QStringLiteral("a folder with a rather long name/and another one below it"));
    QVERIFY(QDir().mkpath(deep));
    deep = saveAsGxml(demo, deep + QStringLiteral("/run 12.gxml"));
    r.list({deep, demo});
    r.tool->resize(700, 400);
    r.tool->show();
    // The layout gets its final size when the window is shown, so the viewport's width is measured
    // after that.
    QVERIFY(QTest::qWaitForWindowExposed(r.tool));
    auto* list = w<QListWidget>(r.tool, "listWidgetFiles");
    // Makes sure the full path really is wider than the list. Otherwise the two checks that follow
    // would pass without anything being shortened.
    QVERIFY(m.horizontalAdvance(deep) > list->viewport()->width());
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
    QVERIFY(list->visualItemRect(list->item(0)).right() <= list->viewport()->rect().right());
  }

  void formAndOpeningState() {
    Run r;
    ToolSumSpectra* t = r.tool;
    QCOMPARE(t->windowTitle(), QStringLiteral("Velotra: Tool for summing spectra"));
    QVERIFY(!w<QGroupBox>(t, "groupBoxSettings")->isEnabled());
    QVERIFY(!w<QPushButton>(t, "pushButtonExecute")->isEnabled());
    QVERIFY(!w<QToolButton>(t, "toolButtonOpenFile")->isEnabled());
    QVERIFY(w<QTextEdit>(t, "textEditRunInfo")->isReadOnly());
    QCOMPARE(w<QDialogButtonBox>(t, "buttonBoxExeCancel")->standardButtons(),
             QDialogButtonBox::Cancel);
    QCOMPARE(w<QProgressBar>(t, "progressBarRunStatus")->format(), QStringLiteral("%p%"));
    const QString demo = saveAsGxml(batchtest::demoSpectrum(), r.path("demo.gxml"));
    r.list({demo});
    QCOMPARE(w<QGroupBox>(t, "groupBoxFiles")->title(), QStringLiteral("Files list (1 file)"));
    // One file is not enough to enable Execute. The next call adds two more to it, which gives
    // three and enables the button.
    QVERIFY(!w<QPushButton>(t, "pushButtonExecute")->isEnabled());
    r.list({demo, demo});
    QCOMPARE(w<QGroupBox>(t, "groupBoxFiles")->title(), QStringLiteral("Files list (3 files)"));
    QVERIFY(w<QPushButton>(t, "pushButtonExecute")->isEnabled());
    // Setting the text is enough to have the template read and its details shown; no run is
    // needed.
    w<QLineEdit>(t, "lineEditTemplateFilename")->setText(demo);
    QLabel* info = w<QLabel>(t, "labelTemplateInfo");
    // Either way of writing 8192 is accepted, with or without a group separator.
    QVERIFY(info->text().contains(QStringLiteral("Number of channels: 8,192")) ||
            info->text().contains(QStringLiteral("Number of channels: 8192")));
    w<QLineEdit>(t, "lineEditTemplateFilename")->setText(r.path("nothing.gxml"));
    QCOMPARE(w<QLineEdit>(t, "lineEditTemplateFilename")->palette().color(QPalette::Text),
             QColor(Qt::red));
  }
};

// The Q_OBJECT class is defined in this source file, so its moc code has to be included after it.
QTEST_MAIN(SumSpectraTest)
#include "test_sum_spectra.moc"
