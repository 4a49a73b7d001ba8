// Automatic job runs through the panel on the simulated board, in virtual
// time: the files, job log lines, waits and restored settings of a folder
// plan; an abort; the refused close of a view; the output names and the
// log line against names and lines written out by hand.
#include <QtTest>
#include <QtWidgets>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceControlDock.h"
#include "DevicePanel.h"
#include "JobDialogs.h"
#include "JobsConfigDialog.h"
#include "ModelParameter.h"
#include "PanelJobs.h"
#include "Prompts.h"
#include "Ui_DeviceControlDockWidget.h"
#include "gx.h"
#include "support_dock.h"
#include "support_model.h"
#include "varnmca_sim.h"

using namespace modeltest;
using namespace docktest;
using VARN::JobPlan;

namespace {

class CountingClock : public VARN::PanelClock {
 public:
  void sleepMs(int ms) override { slept += ms; }
  void later(int ms, QObject*, std::function<void()> call) override {
    (void)ms;
    call();
  }
  int slept = 0;
};

std::function<void(QDialog*)> planDialog(int kind, int cycles, int wait, int format) {
  return [=](QDialog* d) {
    auto* j = static_cast<jobs_config*>(d);
    j->batchMode = kind;
    j->nCycles = cycles;
    j->waitTime = wait;
    j->outputFormat = format;
  };
}

QStringList lines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

}  // namespace

class JobRunsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(home.isValid());
    useHome(home);
  }

  void init() {
    prompts_ = std::make_unique<ScopedPrompts>();
    buildNetwork();
    VARN_SIM_SetManualTime(1);
    if (!openDock(kSerialA, device, doc, dock)) return;
    panel = dock->panel();
    panel->setClock(&clock);
    clock.slept = 0;
    QVERIFY(panel->activeChannel());
    QDir(home.path() + "/Velotra").removeRecursively();
  }

  void cleanup() {
    closeDock(dock, doc);
    prompts_.reset();
  }

  // Three .config files, one channel, 10 s wait, GXML: a document file per
  // run that reads back, a log line per run, two waits of 10 s, and the
  // device as it was before, without the kept configuration.
  void folderPlanGxml() {
    auto& s = prompts_->scripted;
    VARN::Channel* ch = panel->activeChannel();
    QTemporaryDir cfg, out;
    for (const char* n : {"a.config", "b.config", "c.config"}) config(cfg.path() + "/" + n, 600);
    const double realBefore = raw(ch->getHandle(), "PARAM_CH_STOP_MODE_REALTIME");
    QCOMPARE(realBefore, 0.0);
    QVERIFY(ch->hasSampleChanger());
    s.pushDialog(QDialog::Accepted, [](QDialog* d) {
      planDialog(1, 1, 10, 0)(d);
      static_cast<jobs_config*>(d)->sampleChangerEnabled = true;
    });
    s.pushText(out.path());
    s.pushText(cfg.path());
    QVector<double> presets;
    for (int r = 0; r < 3; ++r) {
      s.pushDialog(QDialog::Accepted, [&presets, ch](QDialog*) {
        presets << raw(ch->getHandle(), "PARAM_CH_STOP_MODE_REALTIME");
        VARN_SIM_AdvanceTime(600);
        settle();
      });
      s.pushDialog(QDialog::Accepted);  // the sample changer is ready
    }
    panel->StartJobs(false);
    QStringList dialogs;
    for (const auto& a : s.asked())
      if (a.kind == "exec") dialogs << a.text;
    QCOMPARE(dialogs, QStringList({"jobs_config", "VARNJobs", "sample_changer_wait", "VARNJobs",
                                   "sample_changer_wait", "VARNJobs", "sample_changer_wait"}));
    QCOMPARE(presets, QVector<double>({600, 600, 600}));
    for (const char* n : {"a", "b", "c"}) {
      const QString f = out.path() + "/spectrum_" + n + ".gxml";
      QVERIFY2(QFileInfo(f).isFile(), qPrintable(f));
      void* back = nullptr;
      QCOMPARE(gxAddHarlin(&back), 0);
      QCOMPARE(gxReadGXML(back, f, GXML_FULL), 0);
      gxDelHarlin(&back);
    }
    const QStringList log = lines(home.path() + "/Velotra/TFile.txt");
    QCOMPARE(log.size(), 3);
    const QRegularExpression line(
        "^(\\d) , \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d , \\d+ , \\d+ , \\d+ , (.*)$");
    for (int r = 0; r < 3; ++r) {
      const auto m = line.match(log[r]);
      QVERIFY2(m.hasMatch(), qPrintable(log[r]));
      QCOMPARE(m.captured(1).toInt(), r);
      QCOMPARE(m.captured(2), out.path() + "/spectrum_" + QString("abc")[r]);
    }
    // 200 ms after each start and each stop; each wait polls at 0, 0.2 ...
    // 10 s and sleeps after every poll: 51 sleeps of 200 ms.
    QCOMPARE(clock.slept, 3 * 400 + 2 * 51 * 200);
    QCOMPARE(raw(ch->getHandle(), "PARAM_CH_STOP_MODE_REALTIME"), realBefore);
    QVERIFY(!panel->GetDeviceConfigsList(nullptr).contains("mem_config"));
    QVERIFY(!panel->jobsActive());
    QCOMPARE(s.asked().last().text, QStringLiteral("Automatic acquisitions completed."));
  }

  // Abort in the second run of three: the first run's file and line stay,
  // the second saves and logs nothing, the third never runs.
  void abortSavesNothing() {
    auto& s = prompts_->scripted;
    QTemporaryDir cfg, out;
    for (const char* n : {"a.config", "b.config", "c.config"}) config(cfg.path() + "/" + n, 600);
    s.pushDialog(QDialog::Accepted, planDialog(1, 1, 0, 1));
    s.pushText(out.path());
    s.pushText(cfg.path());
    s.pushDialog(QDialog::Accepted, [](QDialog*) { VARN_SIM_AdvanceTime(600); });
    s.pushDialog(QDialog::Accepted, [](QDialog* d) {
      VARN_SIM_AdvanceTime(100);
      static_cast<VARN::VARNJobs*>(d)->aborted = true;
    });
    panel->StartJobs(false);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"spectrum_a.spe"});
    QCOMPARE(lines(home.path() + "/Velotra/TFile.txt").size(), 1);
    QVERIFY(!acquiringNow());
    QCOMPARE(s.asked().last().text, QStringLiteral("Automatic acquisitions completed."));
    // No wait of 0 s was shown or slept.
    QCOMPARE(clock.slept, 2 * 400);
  }

  // Cancelling the sample changer's wait ends the jobs after that run's
  // file and log line.
  void sampleChangerCancel() {
    auto& s = prompts_->scripted;
    QTemporaryDir cfg, out;
    for (const char* n : {"a.config", "b.config"}) config(cfg.path() + "/" + n, 600);
    s.pushDialog(QDialog::Accepted, [](QDialog* d) {
      planDialog(1, 1, 10, 1)(d);
      static_cast<jobs_config*>(d)->sampleChangerEnabled = true;
    });
    s.pushText(out.path());
    s.pushText(cfg.path());
    s.pushDialog(QDialog::Accepted, [](QDialog*) { VARN_SIM_AdvanceTime(600); });
    s.pushDialog(0);
    panel->StartJobs(false);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"spectrum_a.spe"});
    QCOMPARE(lines(home.path() + "/Velotra/TFile.txt").size(), 1);
    QCOMPARE(clock.slept, 400);
    QCOMPARE(s.asked().last().text, QStringLiteral("Automatic acquisitions completed."));
  }

  // A missing file ends the jobs with the box, and completion still runs.
  void missingFile() {
    auto& s = prompts_->scripted;
    QTemporaryDir out;
    s.pushDialog(QDialog::Accepted, planDialog(2, 2, 3, 0));
    s.pushText(out.path());
    s.pushText(out.path() + "/gone.config");
    panel->StartJobs(false);
    const auto& asked = s.asked();
    QCOMPARE(asked[asked.size() - 2].title, QStringLiteral("Error"));
    QCOMPARE(asked[asked.size() - 2].text,
             "File" + out.path() + "/gone.confignot found. Jobs aborted.");
    QCOMPARE(asked.last().text, QStringLiteral("Automatic acquisitions completed."));
    QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());
  }

  // A single-file plan loads once; a wait of 3 s is raised to 5 s; the last
  // run is not followed by a wait.
  void singleFileShortWait() {
    auto& s = prompts_->scripted;
    QTemporaryDir out;
    config(out.path() + "/one.config", 60);
    s.pushDialog(QDialog::Accepted, planDialog(2, 2, 3, 1));
    s.pushText(out.path());
    s.pushText(out.path() + "/one.config");
    VARN::Channel* ch = panel->activeChannel();
    s.pushDialog(QDialog::Accepted, [ch](QDialog*) {
      VARN_SIM_AdvanceTime(60);
      // A change between runs stays: the file is not loaded again.
      QCOMPARE(rawSet(ch->getHandle(), "PARAM_CH_STOP_MODE_REALTIME", 70), 0);
    });
    double second = 0;
    s.pushDialog(QDialog::Accepted, [ch, &second](QDialog*) {
      second = raw(ch->getHandle(), "PARAM_CH_STOP_MODE_REALTIME");
      VARN_SIM_AdvanceTime(70);
    });
    panel->StartJobs(false);
    QCOMPARE(second, 70.0);
    QCOMPARE(QDir(out.path()).entryList({"*.spe"}, QDir::Files),
             QStringList({"spectrum_0.spe", "spectrum_1.spe"}));
    QCOMPARE(clock.slept, 2 * 400 + 26 * 200);
  }

  // An XML file written for channel 1 loads into channel 0 without the
  // channel question.
  void xmlOfOtherChannel() {
    auto& s = prompts_->scripted;
    QTemporaryDir out;
    const QString xml = out.path() + "/cfg/one.xml";
    QDir().mkpath(out.path() + "/cfg");
    VARN_MCA_HANDLE ch = panel->activeChannel()->getHandle();
    QCOMPARE(rawSet(ch, "PARAM_CH_STOP_MODE_REALTIME", 600), 0);
    panel->updateActiveParametrized();
    QVERIFY(panel->saveSettingsTo(xml, QStringLiteral("XML files (*.xml)")));
    QCOMPARE(rawSet(ch, "PARAM_CH_STOP_MODE_REALTIME", 0), 0);
    QFile f(xml);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    QVERIFY(bytes.contains("<CH>\n        <INDEX>0"));
    bytes.replace("<CH>\n        <INDEX>0", "<CH>\n        <INDEX>1");
    writeFile(xml, bytes);
    s.clearAsked();
    s.pushDialog(QDialog::Accepted, planDialog(2, 1, 0, 0));
    s.pushText(out.path());
    s.pushText(xml);
    double preset = 0;
    s.pushDialog(QDialog::Accepted, [&preset, ch](QDialog*) {
      preset = raw(ch, "PARAM_CH_STOP_MODE_REALTIME");
      VARN_SIM_AdvanceTime(600);
    });
    panel->StartJobs(false);
    QCOMPARE(preset, 600.0);
    for (const auto& a : s.asked()) QVERIFY2(a.title != "Warning", qPrintable(a.text));
    QVERIFY(QFileInfo(out.path() + "/spectrum_0.gxml").isFile());
  }

  // A procedure with presets (answered Yes) is emitted before each run and
  // starts it; without presets the panel starts and the procedure follows
  // each stop; answered No, no procedure is used.
  void procedures() {
    struct Case {
      const char* name;
      QByteArray file;
      QMessageBox::StandardButton answer;  // NoButton: no question
      QStringList order;
      int slept;
    };
    const Case cases[] = {
        {"drives",
         "<P><ACQUIRE>1</ACQUIRE></P>",
         QMessageBox::Yes,
         {"emit", "idle", "emit", "idle"},
         2 * (1000 + 200)},
        {"after the run",
         "<P><ACQUIRE>0</ACQUIRE></P>",
         QMessageBox::NoButton,
         {"running", "emit", "running", "emit"},
         2 * (400 + 1000)},
        {"refused",
         "<P><ACQUIRE>1</ACQUIRE></P>",
         QMessageBox::No,
         {"running", "running"},
         2 * 400},
    };
    for (const Case& c : cases) {
      auto& s = prompts_->scripted;
      QTemporaryDir out;
      config(out.path() + "/cfg/one.config", 0);
      writeFile(out.path() + "/run.gpro", c.file);
      s.pushDialog(QDialog::Accepted, [&](QDialog* d) {
        planDialog(2, 2, 0, 0)(d);
        static_cast<jobs_config*>(d)->procedureEnabled = true;
        static_cast<jobs_config*>(d)->procedureFile = out.path() + "/run.gpro";
      });
      s.pushText(out.path());
      s.pushText(out.path() + "/cfg/one.config");
      if (c.answer != QMessageBox::NoButton) s.pushButton(c.answer);
      QStringList order;
      for (int r = 0; r < 2; ++r)
        s.pushDialog(QDialog::Accepted, [&](QDialog*) {
          order << (acquiringNow() ? "running" : "idle");
          VARN_SIM_AdvanceTime(5);
        });
      auto link = connect(panel, &VARN::DeviceControlDockWidget::LoadProcedure, this,
                          [&](const QString& f) {
                            QCOMPARE(f, out.path() + "/run.gpro");
                            order << "emit";
                          });
      clock.slept = 0;
      panel->StartJobs(false);
      disconnect(link);
      QVERIFY2(order == c.order, qPrintable(c.name + (": " + order.join(' '))));
      QVERIFY2(clock.slept == c.slept, c.name);
      QCOMPARE(s.asked().last().text, QStringLiteral("Automatic acquisitions completed."));
      s.clearAsked();
    }
  }

  // While the jobs run a view's close is refused, with one box; after
  // them it closes.
  void closeRefusedDuringJobs() {
    auto& s = prompts_->scripted;
    QTemporaryDir cfg, out;
    config(cfg.path() + "/a.config", 10);
    QWidget view;
    view.show();
    s.pushDialog(QDialog::Accepted, planDialog(1, 1, 0, 0));
    s.pushText(out.path());
    s.pushText(cfg.path());
    bool closed = true;
    s.pushDialog(QDialog::Accepted, [&](QDialog*) {
      closed = view.close();
      VARN_SIM_AdvanceTime(10);
    });
    s.pushButton(QMessageBox::Ok);  // the refusal's box
    panel->StartJobs(false);
    QVERIFY(!closed);
    QVERIFY(view.isVisible());
    int refusals = 0;
    for (const auto& a : s.asked())
      refusals += a.text.startsWith(QLatin1String("Automatic acquisitions are running"));
    QCOMPARE(refusals, 1);
    QVERIFY(view.close());
  }

  // Output names by plan, written out by hand.
  void outputNames() {
    struct Case {
      const char* name;
      int kind;
      bool both;
      int active;
      QStringList filesA, filesB;
      int format, run;
      QString a, b;
    };
    const Case cases[] = {
        {"folder, one channel",
         1,
         false,
         0,
         {"run1.config"},
         {},
         0,
         0,
         "/w/spectrum_run1.gxml",
         ""},
        {"second-last part", 1, false, 0, {"a.b.config"}, {}, 1, 0, "/w/spectrum_b.spe", ""},
        {"single file, channel 0",
         2,
         true,
         0,
         {"/c/x.config"},
         {"/c/y.config"},
         1,
         1,
         "/w/spectrum_1_ch0.spe",
         "/w/spectrum_1_ch1.spe"},
        {"single file, channel 1",
         2,
         true,
         1,
         {"/c/x.config"},
         {"/c/y.config"},
         0,
         0,
         "/w/spectrum_0_ch1.gxml",
         "/w/spectrum_0_ch0.gxml"},
        {"folder, both",
         1,
         true,
         0,
         {"p.config"},
         {"q.gxml"},
         0,
         0,
         "/w/spectrum_p_ch0.gxml",
         "/w/spectrum_q_ch1.gxml"},
        {"format 2 saves nothing", 1, false, 0, {"p.config"}, {}, 2, 0, "", ""},
    };
    for (const Case& c : cases) {
      JobPlan p;
      p.planKind = c.kind;
      p.bothChannels = c.both;
      p.activeChannel = c.active;
      p.otherChannel = 1 - c.active;
      p.filesA = c.filesA;
      p.filesB = c.filesB;
      p.outputFormat = c.format;
      p.workingFolder = "/w_ch0";
      if (c.both) p.channelTag = "ch";
      // The tag in a folder name is left alone.
      const auto fix = [](QString s) { return s.isEmpty() ? s : s.replace("/w/", "/w_ch0/"); };
      QCOMPARE(VARN::DeviceControlDockWidget::jobOutputName(p, c.run, false), fix(c.a));
      if (c.both) QCOMPARE(VARN::DeviceControlDockWidget::jobOutputName(p, c.run, true), fix(c.b));
    }
  }

  void logLine() {
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    QCOMPARE(VARN::DeviceControlDockWidget::jobLogLine(2, when, {0, 4294967295u}, "/w/spectrum_x"),
             QStringLiteral("2 , 03-04-2026 05:06:07 , 0 , 4294967295 , /w/spectrum_x\r\n"));
  }

 private:
  // A settings file of the panel's own text format with the given real-time
  // preset; the device keeps its preset of 0.
  void config(const QString& path, double realTime) {
    VARN_MCA_HANDLE ch = panel->activeChannel()->getHandle();
    QCOMPARE(rawSet(ch, "PARAM_CH_STOP_MODE_REALTIME", realTime), 0);
    panel->updateActiveParametrized();
    QDir().mkpath(QFileInfo(path).path());
    QVERIFY(panel->saveSettingsTo(path, QStringLiteral("Config files (*.config)")));
    QCOMPARE(rawSet(ch, "PARAM_CH_STOP_MODE_REALTIME", 0), 0);
    panel->updateActiveParametrized();
    prompts_->scripted.clearAsked();
  }

  bool acquiringNow() const {
    return raw(panel->activeChannel()->getHandle(), "PARAM_CH_ACQ_RUN") != 0;
  }

  QTemporaryDir home;
  CountingClock clock;
  std::unique_ptr<ScopedPrompts> prompts_;
  DeviceHandle* device = nullptr;
  void* doc = nullptr;
  DeviceControlDockWidget* dock = nullptr;
  VARN::DeviceControlDockWidget* panel = nullptr;
};

QTEST_MAIN(JobRunsTest)
#include "test_job_runs.moc"
