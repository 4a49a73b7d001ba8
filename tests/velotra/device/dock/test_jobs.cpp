// Automatic jobs of the device panel: the summary page against pages
// written out by hand (the worked example, presets of each file kind, the
// list-file warning), and the planning through the panel on the simulated
// board: the plan of each kind, and every refusal with what it leaves.
#include <QtTest>
#include <QtWidgets>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceControlDock.h"
#include "DevicePanel.h"
#include "DocumentBinding.h"
#include "RunControlPage.h"
#include "JobDialogs.h"
#include "JobsConfigDialog.h"
#include "ModelParameter.h"
#include "JobRuns.h"
#include "Prompts.h"
#include "support_form.h"
#include "gx.h"
#include "support_dock.h"
#include "support_model.h"

using namespace modeltest;
using namespace docktest;
using VARN::BuildJobsSummary;
using VARN::JobPlan;
using VARN::JobPresetLines;

namespace {

// Expected opening of the page, held to the exact run of spaces because the tests compare whole
// strings. Tests that care only about the entries cut it off with mid(kHead.size()).
const QString kHead = QStringLiteral(
    "             <!DOCTYPE html>             <html>                 <head>                 "
    "<title>JOBS</title>                 </head>             <body>                 <div "
    "align='center'>");

// The plan dialog answered with the given kind and run count.
std::function<void(QDialog*)> planDialog(int kind, int cycles = 1) {
  // The captures are copies, so the answer can run long after planDialog has returned. The cast is
  // unchecked: this answer must be queued at the place where the plan dialog comes up, not another
  // dialog.
  return [kind, cycles](QDialog* d) {
    auto* j = static_cast<jobs_config*>(d);
    j->batchMode = kind;
    j->nCycles = cycles;
    j->waitTime = 10;
    j->outputFormat = 1;
  };
}

}  // namespace

// Qt Test runs the private slots in order of declaration, with initTestCase once at the start and
// init and cleanup around every test slot. Each test therefore gets a newly opened dock and an
// empty script of prompt answers, while the home folder is shared by them all.
class JobsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(home.isValid());
    // Comes before the first init, because the tests look for the program's files in the Velotra
    // folder under this temporary home.
    useHome(home);
  }

  // Run 0 is the current one, so its entry is bold. Its tab-separated value 600 becomes a real
  // time line, while the gxml file holds no stop condition and gets the "No preset" sentence
  // instead.
  void summaryWorkedExample() {
    QTemporaryDir dir;
    const QString f = dir.path() + QLatin1Char('/');
    writeFile(f + "a.config", "PARAM_CH_STOP_MODE_REALTIME\t600\n");
    writeFile(f + "b.gxml", "<DEVICE>\n</DEVICE>\n");
    const QString page = BuildJobsSummary(f, {"a.config", "b.gxml"}, 0, 1, 2, false, QString(),
                                          false, QString(), {});
    // Pins the length of the constant itself, so a space lost while editing kHead shows up here
    // rather than as a long page mismatch.
    QCOMPARE(kHead.size(), 186);
    QCOMPARE(page, kHead +
                       "AUTOMATIC JOBS ARE ACTIVE<br>"
                       "Total number of planned measurement runs: 2<br><br>"
                       "<b>Job run number 0:<br>Configuration file: a.config<br>"
                       "Preset real time: 600 s<br><br></b><br>"
                       "Job run number 1:<br>Configuration file: b.gxml<br>"
                       "No preset stop condition set for this run!<br><br>");
  }

  // Preset lines of one file, by kind and content.
  void presetLines() {
    // The name is printed when the preset flag is wrong. The flag says whether a stop condition
    // was found, which is separate from the returned text: a list-file warning gives text with the
    // flag still false.
    struct Case {
      const char* name;
      const char* file;
      QByteArray content;
      QString lines;
      bool preset;
    };
    const QString warn =
        QStringLiteral("Warning: list files saved on device will be overwritten at every run!<br>");
    // The file suffix picks the reader: .config is read as key, tab, value, and .xml and .gxml as
    // element text, with the unit dropped from "20000 counts". The match is case-sensitive, so
    // t.CONFIG is not read as text. Lines follow the order in the file, and a value of 0 gives
    // none. Once the slow measurement time or all four stop keys have been seen, reading stops, so
    // the save mode 0 after them adds no warning.
    const Case cases[] = {
        {"text real and live 0", "t.config",
         "PARAM_CH_STOP_MODE_REALTIME\t0\nPARAM_CH_STOP_MODE_LIVETIME\t0\n", "", false},
        {"text, CR LF, key order", "t.config",
         "x\r\nPARAM_CH_STOP_MODE_LIVETIME\t300\r\nPARAM_CH_STOP_MODE_TOTAL_COUNTS\t5000\r\n",
         "Preset live time: 300 s<br>Preset total counts: 5000<br>", true},
        {"xml element text", "s.xml",
         "<CH>\n    <PARAM_CH_STOP_MODE_LIVETIME>300</PARAM_CH_STOP_MODE_LIVETIME>\n</CH>\n",
         "Preset live time: 300 s<br>", true},
        {"gxml with units", "d.gxml",
         "<PARAM_CH_STOP_MODE_COUNTS_IN_ROI>20000 counts</PARAM_CH_STOP_MODE_COUNTS_IN_ROI>\n"
         "<PARAM_CH_STOP_MODE_REALTIME>1.5 s</PARAM_CH_STOP_MODE_REALTIME>\n",
         "Preset counts in ROI: 20000<br>Preset real time: 1.5 s<br>", true},
        {"slow measurement time ends the reading", "t.config",
         "PARAM_CH_MEASUREMENT_TIME_SLOW\t100\nDATA_PARAM_LIST_SAVEMODE\t0\n",
         "Preset real time: 100 s<br>", true},
        {"all four keys end the reading", "t.config",
         "PARAM_CH_STOP_MODE_COUNTS_IN_ROI\t0\nPARAM_CH_STOP_MODE_TOTAL_COUNTS\t0\n"
         "PARAM_CH_STOP_MODE_REALTIME\t0\nPARAM_CH_STOP_MODE_LIVETIME\t7\n"
         "DATA_PARAM_LIST_SAVEMODE\t0\n",
         "Preset live time: 7 s<br>", true},
        {"save mode 0 warns", "t.config", "DATA_PARAM_LIST_SAVEMODE\t0\n", warn, false},
        {"save mode 1 warns (xml)", "s.xml",
         "<DATA_PARAM_LIST_SAVEMODE>1</DATA_PARAM_LIST_SAVEMODE>\n", warn, false},
        {"save mode 2 is ours", "t.config", "DATA_PARAM_LIST_SAVEMODE\t2\n", "", false},
        {"keys without separators", "s.xml",
         "<PARAM_CH_STOP_MODE_REALTIME\nPARAM_CH_STOP_MODE_LIVETIME\n", "", false},
        {"text key without a tab", "t.config", "PARAM_CH_STOP_MODE_REALTIME 600\n", "", false},
        {"not a number", "t.config", "PARAM_CH_STOP_MODE_REALTIME\tabc\n", "", false},
        {"upper-case CONFIG is XML", "t.CONFIG", "PARAM_CH_STOP_MODE_REALTIME\t600\n", "", false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
      const QString path = dir.path() + QLatin1Char('/') + QString::fromLatin1(c.file);
      // Many cases share the name t.config, so the previous content is removed first. For a name
      // not used yet the removal just returns false.
      QFile::remove(path);
      writeFile(path, c.content);
      // Starts at the opposite of the expected value, so a call that leaves the flag untouched
      // fails the check.
      bool preset = !c.preset;
      QCOMPARE(JobPresetLines(path, &preset), c.lines);
      QVERIFY2(preset == c.preset, c.name);
    }
    // A file that cannot be opened gives no lines and must still clear the flag, which is why it
    // starts as true.
    bool preset = true;
    QCOMPARE(JobPresetLines(dir.path() + "/missing.config", &preset), QString());
    QVERIFY(!preset);
  }

  // Entries by plan kind: a single-file plan has one bold entry numbered
  // with the run; a folder plan marks only the current run; both channels
  // list both files and both files' presets; a procedure replaces presets.
  void summaryEntries() {
    QTemporaryDir dir;
    const QString f = dir.path() + QLatin1Char('/');
    writeFile(f + "A/x.config", "PARAM_CH_STOP_MODE_REALTIME\t60\n");
    writeFile(f + "B/y.config", "PARAM_CH_STOP_MODE_LIVETIME\t30\n");
    const QString single = f + "A/x.config";
    // With kind 2 the folder is empty and the file carries its full path. Five runs are planned
    // but run 3 alone is listed; endsWith proves that no other entry follows it.
    QVERIFY(BuildJobsSummary(QString(), {single}, 3, 2, 5, false, QString(), false, QString(), {})
                .endsWith("Total number of planned measurement runs: 5<br><br><b>Job run number "
                          "3:<br>Configuration file: " +
                          single + "<br>Preset real time: 60 s<br><br></b><br>"));
    // The same file five times gives five entries numbered 0 to 4, so the count of entries comes
    // from the list and not from distinct names.
    const QStringList five{"x.config", "x.config", "x.config", "x.config", "x.config"};
    const QString folder =
        BuildJobsSummary(f + "A/", five, 2, 1, 5, false, QString(), false, QString(), {});
    QCOMPARE(folder.count("Job run number"), 5);
    QCOMPARE(folder.count("<b>"), 1);
    QVERIFY(folder.contains("<b>Job run number 2:"));
    QVERIFY(folder.contains("Job run number 4:"));
    // Both files belong to one run, so there is a single entry under "Configuration files:", with
    // the first channel's preset before the second's.
    QCOMPARE(BuildJobsSummary(f + "A/", {"x.config"}, 0, 1, 1, false, QString(), true, f + "B/",
                              {"y.config"})
                 .mid(kHead.size()),
             QStringLiteral("AUTOMATIC JOBS ARE ACTIVE<br>Total number of planned measurement "
                            "runs: 1<br><br><b>Job run number 0:<br>Configuration files: "
                            "x.config<br>y.config<br>Preset real time: 60 s<br>Preset live time: "
                            "30 s<br><br></b><br>"));
    // The current run is 1 but the list has only run 0, so nothing is bold. The 60 s preset in
    // x.config is left out because the procedure line takes its place.
    QCOMPARE(
        BuildJobsSummary(f + "A/", {"x.config"}, 1, 1, 1, true, "/p/run.gpro", false, QString(), {})
            .mid(kHead.size()),
        QStringLiteral("AUTOMATIC JOBS ARE ACTIVE<br>Total number of planned measurement "
                       "runs: 1<br><br>Job run number 0:<br>Configuration file: "
                       "x.config<br>Procedure file:/p/run.gpro<br><br>"));
  }

  void init() {
    // The script has to be in place before the dock opens, and a new one per test keeps unused
    // answers from reaching the next test.
    prompts_ = std::make_unique<ScopedPrompts>();
    buildNetwork();
    if (!openDock(kSerialA, device, doc, dock)) return;
    panel = dock->panel();
    QVERIFY(panel->activeChannel());
    // Done after the dock has opened, so files written to this folder by an earlier test or during
    // opening are gone when the test body starts.
    QDir(home.path() + "/Velotra").removeRecursively();
  }

  void cleanup() {
    // The dock closes while the scripted prompts still exist; a prompt raised during closing would
    // otherwise have no script to answer it.
    closeDock(dock, doc);
    prompts_.reset();
  }

  // One channel connected: no two-channel question; a folder of three
  // files plans three runs, whatever the dialog's count; the list file
  // name of the active channel is set; the job log is emptied.
  void folderPlanOneChannel() {
    auto& s = prompts_->scripted;
    const QString velotra = home.path() + "/Velotra";
    // Gives the job log some content, so that the size of 0 checked after planning means
    // something.
    writeFile(velotra + "/TFile.txt", "old run\n");
    QTemporaryDir root;
    // Written out of order to show that the plan sorts the names. The .xml file is left out of a
    // folder plan, although a single-file plan accepts that kind.
    for (const char* n : {"c.config", "a.gxml", "b.config", "skip.xml", "skip.txt"})
      writeFile(root.path() + "/" + n, "x\n");
    // A directory whose name ends in .config must not be counted as a configuration file.
    QDir().mkpath(root.path() + "/sub.config");
    QTemporaryDir out;
    // Answers are used up in the order they are pushed: the plan dialog, the working folder, then
    // the configuration folder. The 7 runs asked for here give way to the 3 matching files.
    s.pushDialog(QDialog::Accepted, planDialog(1, 7));
    // The slash at the end is dropped from the plan's working folder, whereas the configuration
    // folder, given without one, gains it.
    s.pushText(out.path() + "/");
    s.pushText(root.path());
    JobPlan p;
    QVERIFY(panel->runControlPage()->jobs().PlanJobs(&p));
    QCOMPARE(p.planKind, 1);
    QCOMPARE(p.runs, 3);
    QVERIFY(!p.bothChannels);
    QCOMPARE(p.filesA, QStringList({"a.gxml", "b.config", "c.config"}));
    QCOMPARE(p.folderA, root.path() + "/");
    QVERIFY(p.filesB.isEmpty());
    QCOMPARE(p.workingFolder, out.path());
    QCOMPARE(p.channelTag, QString());
    QCOMPARE(p.wait, 10);
    QCOMPARE(p.outputFormat, 1);
    QCOMPARE(QFileInfo(velotra + "/TFile.txt").size(), 0);
    // The list file name by the save mode; the board's name holds a "/",
    // which never reaches the path.
    VARN::Channel* c = panel->activeChannel();
    // Reads the parameter anew on each call, so the same lambda shows the name before and after
    // the save mode changes.
    auto listFile = [c] {
      return QString::fromStdString(
          c->getParameter(VARN::MODEL_PARAM_LIST_SAVE_FILENAME_LOCAL)->currentValue().label);
    };
    QCOMPARE(listFile(), velotra + "/QL1100_SN_0data_ch0.txt");
    c->getParameter(VARN::MODEL_PARAM_LIST_SAVEMODE)
        ->setValue(VARN::MODEL_VALUE_SAVEMODE_FILE_BINARY);
    s.pushDialog(QDialog::Accepted, planDialog(1));
    // Cancels at the working folder. The list file name still changes to .bin, so it is set before
    // that prompt and stays set when the plan is given up.
    s.pushCancel();
    QVERIFY(!panel->runControlPage()->jobs().PlanJobs(&p));
    QCOMPARE(listFile(), velotra + "/QL1100_SN_0data_ch0.bin");
    // The asked list is not cleared between the two plans, so this covers both of them.
    for (const auto& a : s.asked()) QVERIFY2(a.kind != "message", qPrintable(a.text));
  }

  // Both channels connected: the question; the channel folders by name.
  void folderPlanBothChannels() {
    struct Case {
      const char* name;
      QStringList subs;
      int active;
      QString a, b;  // folder names, or the box's text
    };
    // The A side belongs to the active channel, so with channel 1 active the folders swap. The
    // partner's name is found by changing CH0 to CH1 inside the folder name and keeping the rest,
    // as in CH0_2020 to CH1_2020. CH2 does not stand in for a missing CH1.
    const Case cases[] = {
        {"CH0 and CH1", {"CH0", "CH1"}, 0, "CH0", "CH1"},
        {"det_ch0 and det_ch1", {"det_ch0", "det_ch1", "other"}, 0, "det_ch0", "det_ch1"},
        {"active channel 1", {"CH0", "CH1"}, 1, "CH1", "CH0"},
        {"CH0_2020 maps in place", {"CH0_2020", "CH1_2020"}, 0, "CH0_2020", "CH1_2020"},
        {"no CH0", {"CH1"}, 0, "", "Subfolder CH0 not found in the selected directory."},
        {"no CH1", {"CH0", "CH2"}, 0, "", "Subfolder CH1 not found in the selected directory."},
    };
    VARN::Board* b = panel->activeBoard();
    // One connection serves all the cases; from here on PlanJobs asks whether to use both
    // channels.
    QVERIFY(connectChannel(b->channels()[1]->getHandle()));
    for (const Case& c : cases) {
      auto& s = prompts_->scripted;
      // Makes index 0 the first prompt of this case rather than of the first case.
      s.clearAsked();
      VARN::Model::instance().setActiveChannel(b->channels()[size_t(c.active)].get());
      // Lets the panel follow the model's new active channel before planning; the next check
      // confirms that it has.
      settle();
      QCOMPARE(panel->activeChannel()->getIndex(), c.active);
      QTemporaryDir root;
      for (const QString& sub : c.subs) writeFile(root.path() + "/" + sub + "/r1.config", "x\n");
      s.pushButton(QMessageBox::Yes);
      s.pushDialog(QDialog::Accepted, planDialog(1));
      // The same folder answers both the working folder and the configuration folder prompts.
      s.pushText(root.path());
      s.pushText(root.path());
      JobPlan p;
      const bool planned = panel->runControlPage()->jobs().PlanJobs(&p);
      QCOMPARE(s.asked()[0].title, QStringLiteral("Question"));
      if (c.a.isEmpty()) {
        QVERIFY2(!planned, c.name);
        QCOMPARE(s.asked().last().title, QStringLiteral("Error"));
        QCOMPARE(s.asked().last().text, c.b);
        continue;
      }
      QVERIFY2(planned, c.name);
      QVERIFY(p.bothChannels);
      QCOMPARE(p.activeChannel, c.active);
      QCOMPARE(p.otherChannel, 1 - c.active);
      QCOMPARE(p.folderA, root.path() + "/" + c.a + "/");
      QCOMPARE(p.folderB, root.path() + "/" + c.b + "/");
      QCOMPARE(p.filesB, QStringList{"r1.config"});
      QCOMPARE(p.channelTag, QStringLiteral("ch"));
      // One file per channel makes one run, not two, since the channels measure together.
      QCOMPARE(p.runs, 1);
    }
  }

  // A single-file plan with both channels asks channel by channel, the
  // active one first; the run count is the dialog's.
  void singleFilePlan() {
    auto& s = prompts_->scripted;
    VARN::Board* b = panel->activeBoard();
    QVERIFY(connectChannel(b->channels()[1]->getHandle()));
    VARN::Model::instance().setActiveChannel(b->channels()[1].get());
    settle();
    QTemporaryDir out;
    s.pushButton(QMessageBox::Yes);
    s.pushDialog(QDialog::Accepted, planDialog(2, 4));
    s.pushText(out.path());
    // Neither path is created by this test, so planning has to accept a configuration path without
    // the file being there.
    s.pushText("/cfg/one.xml");
    s.pushText("/cfg/two.gxml");
    JobPlan p;
    QVERIFY(panel->runControlPage()->jobs().PlanJobs(&p));
    QCOMPARE(p.planKind, 2);
    QCOMPARE(p.runs, 4);
    QCOMPARE(p.filesA, QStringList{"/cfg/one.xml"});
    QCOMPARE(p.filesB, QStringList{"/cfg/two.gxml"});
    QCOMPARE(p.formatA, QStringLiteral("XML files (*.xml)"));
    QCOMPARE(p.formatB, QStringLiteral("GXML files (*.gxml)"));
    QVERIFY(p.folderA.isEmpty());
    QCOMPARE(p.channelTag, QStringLiteral("ch"));
    // Prompts 0 to 2 are the two-channel question, the plan dialog and the working folder, so the
    // file choices for channels 1 and 0 are at 3 and 4.
    const auto& asked = s.asked();
    QCOMPARE(asked[3].title, QStringLiteral("Select configuration file for Channel 1"));
    QCOMPARE(asked[3].folder, home.path() + "/Velotra/Configurations");
    QCOMPARE(asked[3].filter,
             QStringLiteral("GXML files (*.gxml);;Config files (*.config);;XML files (*.xml)"));
    QCOMPARE(asked[4].title, QStringLiteral("Select configuration file for Channel 0"));
  }

  // Refusals: what is told, and that no plan comes of them.
  void refusals() {
    struct Case {
      const char* name;
      std::function<void(ScriptedPrompts&, const QString& folder)> script;
      QString title, text;  // the box, or empty for none
    };
    // Each script holds just the answers needed to reach its stopping point. An empty title means
    // a silent return after a cancel, and %1 is replaced by the temporary folder, whose added
    // slash also appears in the message.
    const Case cases[] = {
        {"plan dialog rejected",
         [](ScriptedPrompts& s, const QString&) { s.pushDialog(QDialog::Rejected); }, "", ""},
        {"working folder cancelled",
         [](ScriptedPrompts& s, const QString&) {
           s.pushDialog(QDialog::Accepted, planDialog(1));
           s.pushCancel();
         },
         "", ""},
        {"configuration folder cancelled",
         [](ScriptedPrompts& s, const QString& f) {
           s.pushDialog(QDialog::Accepted, planDialog(1));
           s.pushText(f);
           s.pushCancel();
         },
         "", ""},
        {"no configuration file",
         [](ScriptedPrompts& s, const QString& f) {
           s.pushDialog(QDialog::Accepted, planDialog(1));
           s.pushText(f);
           // The empty folder serves as configuration folder too, which is what leads to the error
           // box.
           s.pushText(f);
         },
         "Error", "No configuration file found in folder %1/."},
        {"file dialog cancelled",
         [](ScriptedPrompts& s, const QString& f) {
           s.pushDialog(QDialog::Accepted, planDialog(2));
           s.pushText(f);
           s.pushCancel();
         },
         "", ""},
    };
    for (const Case& c : cases) {
      auto& s = prompts_->scripted;
      s.clearAsked();
      QTemporaryDir empty;
      c.script(s, empty.path());
      JobPlan p;
      QVERIFY2(!panel->runControlPage()->jobs().PlanJobs(&p), c.name);
      // All answers were used, so the plan stopped at the intended prompt and not at an earlier
      // one.
      QCOMPARE(s.pending(), 0);
      // After a silent cancel the last thing asked is the dialog or file prompt itself; a message
      // box in last place means that the refusal was explained.
      const bool boxed = s.asked().last().kind == "message";
      QVERIFY2(boxed == !c.title.isEmpty(), c.name);
      if (boxed) {
        QCOMPARE(s.asked().last().title, c.title);
        QCOMPARE(s.asked().last().text, c.text.arg(empty.path()));
      }
    }
    // The job log is emptied even when the plan stops early.
    QCOMPARE(QFileInfo(home.path() + "/Velotra/TFile.txt").size(), 0);
  }

  // Refused before anything is asked: no document; an acquiring board.
  void refusedAtOnce() {
    auto& s = prompts_->scripted;
    // Sets the acquiring state by handing the board a status text directly, with no measurement
    // started.
    panel->activeBoard()->HandleAcqRunStatus("TRUE");
    // This refusal is tested through the button, so it also covers the way from the form to the
    // jobs code; jobPlan must stay empty afterwards.
    docktest::form(dock)->pushButton_jobs->click();
    QVERIFY(!panel->runControlPage()->jobs().jobPlan());
    JobPlan p;
    QCOMPARE(s.asked().size(), 1);
    QCOMPARE(s.asked()[0].title, QStringLiteral("Automatic acquisition"));
    QCOMPARE(s.asked()[0].text,
             QStringLiteral("Acquisition is active.\nStop acquisition before starting automatic "
                            "runs."));
    // Clears the acquiring state, so that the second refusal can come from the missing document
    // alone.
    panel->activeBoard()->HandleAcqRunStatus("FALSE");
    s.clearAsked();
    panel->binding().setDocument(nullptr);
    QVERIFY(!panel->runControlPage()->jobs().PlanJobs(&p));
    QCOMPARE(s.asked().size(), 1);
    QCOMPARE(s.asked()[0].title, QStringLiteral("Save Settings"));
    QCOMPARE(s.asked()[0].text, QStringLiteral("Error starting jobs: cannot get GammaDoc"));
  }

  // The page as the run progress dialog shows it.
  void pictures() {
    // Makes a picture for viewing and compares nothing with a reference. The variable both turns
    // it on and names the output folder.
    if (qEnvironmentVariableIsEmpty("VELOTRA_SCREENS")) QSKIP("VELOTRA_SCREENS not set");
    QTemporaryDir dir;
    const QString f = dir.path() + QLatin1Char('/');
    // A preset together with save mode 0 puts a preset line and the list-file warning on the same
    // page.
    writeFile(f + "a.config", "PARAM_CH_STOP_MODE_REALTIME\t600\nDATA_PARAM_LIST_SAVEMODE\t0\n");
    writeFile(f + "b.xml", "<PARAM_CH_STOP_MODE_LIVETIME>300</PARAM_CH_STOP_MODE_LIVETIME>\n");
    writeFile(f + "c.gxml", "<DEVICE/>\n");
    // Run 1 is current, which matches the b.xml handed to the dialog below.
    const QString page = BuildJobsSummary(f, {"a.config", "b.xml", "c.gxml"}, 1, 1, 3, false,
                                          QString(), false, QString(), {});
    VARN::VARNJobs jobs(panel->activeChannel(), f + "b.xml", page, false, QString(), nullptr);
    jobs.resize(900, 700);
    jobs.show();
    // The window has to be on screen before it is grabbed, and the short wait after this leaves
    // time for painting.
    QVERIFY(QTest::qWaitForWindowExposed(&jobs));
    QTest::qWait(100);
    // Saving an image does not create missing folders, so the path is made first.
    QDir().mkpath(qEnvironmentVariable("VELOTRA_SCREENS"));
    QVERIFY(jobs.grab().save(qEnvironmentVariable("VELOTRA_SCREENS") + "/job_summary.png"));
    jobs.AbortClicked();
  }

 private:
  // Lives as long as the test object, so its path stays the same across all tests; init clears
  // just the Velotra folder inside it.
  QTemporaryDir home;
  // Held by pointer so that cleanup can end one script and init can start the next.
  std::unique_ptr<ScopedPrompts> prompts_;
  DeviceHandle* device = nullptr;
  void* doc = nullptr;
  DeviceControlDockWidget* dock = nullptr;
  // Fetched from the dock in every init, and meant for use only until cleanup closes that dock.
  VARN::DeviceControlDockWidget* panel = nullptr;
};

// Supplies main with an application object, which the widgets need. The moc output is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(JobsTest)
#include "test_jobs.moc"
