// Automatic job runs through the panel on the simulated board, in virtual
// time: the files, job log lines, waits, changer advances and restored
// settings of a folder plan; two-channel runs saving each channel's
// document; the panel's list of channel documents; an abort; the refused
// close of a view; the output names and the log line against names and
// lines written out by hand.
#include <QtTest>
#include <QtWidgets>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceControlDock.h"
#include "DevicePanel.h"
#include "AcquisitionControl.h"
#include "BoardConfigurations.h"
#include "DocumentBinding.h"
#include "RunControlPage.h"
#include "SettingsFiles.h"
#include "DocumentState.h"
#include "HarlinAdminRecords.h"
#include "JobDialogs.h"
#include "JobsConfigDialog.h"
#include "ModelParameter.h"
#include "JobRuns.h"
#include "Prompts.h"
#include "Spectra.h"
#include "support_form.h"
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

// The two views of board A's channels as the main window keeps them: each
// channel's device record, document and document state, and the active
// document they take turns in.
struct SecondView {
  // Channel 0's view may be one there is already (its record and document
  // stay the caller's); channel 1's is opened here.
  bool open(VARN::DeviceControlDockWidget* panel, DeviceHandle* device0 = nullptr,
            void* doc0 = nullptr) {
    VARN::Board* board = panel->activeBoard();
    if (!board || board->channels().size() < 2) return false;
    owned = !doc0;
    device[0] =
        device0 ? device0 : VARN::Model::instance().getDeviceRecord(board->channels()[0].get());
    doc[0] = doc0;
    device[1] = connectChannel(board->channels()[1]->getHandle());
    for (int k = 0; k < 2; ++k) {
      if (!device[k] || (!doc[k] && gxAddHarlin(&doc[k]) != 0) ||
          gxDEVSetHandler(doc[k], device[k]) != 0)
        return false;
      state[k].setHandle(doc[k]);
    }
    return true;
  }
  // Also on a failed check, so that the next case starts clean.
  ~SecondView() {
    active.setCurrent(nullptr);
    if (owned && doc[0]) gxDelHarlin(&doc[0]);
    if (doc[1]) gxDelHarlin(&doc[1]);
    if (device[1]) disconnectRecord(device[1]);
  }
  // What a view's acquisition tick does: the channel's counts and times
  // into its document. Returns the counts.
  std::vector<uint32_t> tick(VARN::DeviceControlDockWidget* panel, int k) {
    VARN::Spectrum* spectrum = panel->activeBoard()->channels()[size_t(k)]->spectrum();
    const int n = int(raw(spectrum->getHandle(), "PARAM_ENERGY_SPECTRUM_NBINS"));
    std::vector<uint32_t> counts(size_t(ENERGYSPECTRUM_MAXLEN), 0u);
    uint64_t realNs = 0, liveNs = 0;
    if (VARN_MCA_GetData(spectrum->getHandle(), VARN_MCA_DATA_SPECTRUM, 0x7, counts.data(), &realNs,
                         &liveNs) != 0 ||
        gxSPCSetSpectrum(doc[k], counts.data(), n) != 0 ||
        gxSPCSetMinMaxChannels(doc[k], 0, n - 1) != 0 ||
        gxSPCSetAcqTimes(doc[k], double(liveNs) / 1e9, double(realNs) / 1e9) != 0)
      return {};
    counts.resize(size_t(n));
    return counts;
  }
  DeviceHandle* device[2] = {nullptr, nullptr};
  void* doc[2] = {nullptr, nullptr};
  velotra::DocumentState state[2];
  velotra::ActiveDocument active;
  bool owned = true;
};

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
  // run that reads back, a log line per run, three changer advances and two
  // waits of 10 s, and the device as it was before, without the kept
  // configuration.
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
      static_cast<jobs_config*>(d)->advanceMode = 1;  // advanced from its button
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
      s.pushDialog(QDialog::Accepted, [](QDialog* d) {
        d->findChild<QPushButton*>("pushButton_Advance")->click();
        VARN_SIM_AdvanceTime(3);  // the next sample is in place
      });
    }
    panel->runControlPage()->jobs().StartJobs(false);
    QStringList dialogs;
    for (const auto& a : s.asked())
      if (a.kind == "exec") dialogs << a.text;
    QCOMPARE(dialogs, QStringList({"jobs_config", "VARNJobs", "sample_changer_wait", "VARNJobs",
                                   "sample_changer_wait", "VARNJobs", "sample_changer_wait"}));
    QCOMPARE(presets, QVector<double>({600e9, 600e9, 600e9}));  // the device counts in ns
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
    QCOMPARE(VARN_SIM_ChangerAdvances(kSerialA, 0), int64_t(3));
    QCOMPARE(VARN_SIM_ChangerAdvances(kSerialA, 1), int64_t(0));
    QCOMPARE(raw(ch->getHandle(), "PARAM_CH_STOP_MODE_REALTIME"), realBefore);
    QVERIFY(!panel->configurations().GetDeviceConfigsList(nullptr).contains("mem_config"));
    QVERIFY(!panel->acquisition().jobsActive);
    QCOMPARE(s.asked().last().text, QStringLiteral("Automatic acquisitions completed."));
  }

  // The board's list keeps each view's document at its channel, whichever
  // view was activated first, also when the panel already follows the
  // first view's channel (its bind brings no change of channel).
  void channelDocumentsOrder() {
    struct Case {
      QVector<int> order;
      bool alreadyFollowed;
    };
    for (const Case& c : {Case{{1, 0}, false}, Case{{0, 1}, false}, Case{{0, 1}, true}}) {
      SecondView views;
      QVERIFY(views.open(panel));
      auto fresh = std::make_unique<DeviceControlDockWidget>();
      fresh->setActiveDocument(&views.active);
      const auto& channels = panel->activeBoard()->channels();
      VARN::Model::instance().setActiveChannel(channels[size_t(1 - c.order[0])].get());
      if (c.alreadyFollowed) VARN::Model::instance().setActiveChannel(channels[0].get());
      for (int k : c.order) {
        views.active.setCurrent(&views.state[k]);
        QCOMPARE(fresh->fromDevice(views.device[k], views.doc[k]), 0);
      }
      QCOMPARE(fresh->panel()->binding().channelDocuments(0),
               QList<void*>({views.doc[0], views.doc[1]}));
      // A closed document is never handed out again.
      views.state[1].close();
      QCOMPARE(fresh->panel()->binding().channelDocuments(0),
               QList<void*>({views.doc[0], nullptr}));
    }
  }

  // Single-file plan of two runs on both channels, SPE: each channel's file
  // holds that channel's counts, from its own document; the second document
  // carries its own file's device settings. Channel 1 active swaps the tags;
  // a closed second document is not written.
  void twoChannelSingleFileSpe() {
    struct Case {
      const char* name;
      int active;
      bool closeSecond;
      QStringList files;
    };
    const QStringList all{"spectrum_0_ch0.spe", "spectrum_0_ch1.spe", "spectrum_1_ch0.spe",
                          "spectrum_1_ch1.spe"};
    const Case cases[] = {
        {"channel 0 active", 0, false, all},
        {"channel 1 active", 1, false, all},
        {"second document closed", 0, true, {"spectrum_0_ch0.spe", "spectrum_1_ch0.spe"}},
    };
    // Channel 1 sees a single line where channel 0 has the default source.
    const VARN_SIM_Line line{1000.0, 400.0};
    QCOMPARE(VARN_SIM_SetSource(kSerialA, 1, &line, 1), 0);
    SecondView views;
    QVERIFY(views.open(panel, device, doc));
    dock->setActiveDocument(&views.active);
    QTemporaryDir cfg;
    config(cfg.path() + "/a.config", 60);
    config(cfg.path() + "/b.config", 90);
    for (const Case& c : cases) {
      auto& s = prompts_->scripted;
      s.clearAsked();
      for (int k : {1 - c.active, c.active}) {
        views.active.setCurrent(&views.state[k]);
        QCOMPARE(dock->fromDevice(views.device[k], views.doc[k]), 0);
      }
      QCOMPARE(panel->activeChannel()->getIndex(), c.active);
      if (c.closeSecond) views.state[1 - c.active].close();
      QTemporaryDir out;
      s.pushButton(QMessageBox::Yes);  // both channels
      s.pushDialog(QDialog::Accepted, planDialog(2, 2, 0, 1));
      s.pushText(out.path());
      s.pushText(cfg.path() + "/a.config");
      s.pushText(cfg.path() + "/b.config");
      // counts[run][channel], as each view's tick would copy them.
      std::vector<std::vector<uint32_t>> counts[2];
      for (int r = 0; r < 2; ++r)
        s.pushDialog(QDialog::Accepted, [&, r](QDialog*) {
          VARN_SIM_AdvanceTime(90);
          for (int k = 0; k < 2; ++k) counts[r].push_back(views.tick(panel, k));
        });
      panel->runControlPage()->jobs().StartJobs(false);
      QVERIFY2(s.pending() == 0, c.name);
      QCOMPARE(s.asked().last().text, QStringLiteral("Automatic acquisitions completed."));
      QCOMPARE(QDir(out.path()).entryList({"*.spe"}, QDir::Files, QDir::Name), c.files);
      for (int r = 0; r < 2; ++r) {
        QVERIFY2(counts[r].size() == 2 && counts[r][0] != counts[r][1], c.name);
        for (int k = 0; k < 2; ++k) {
          const QString f = out.path() + QString("/spectrum_%1_ch%2.spe").arg(r).arg(k);
          if (!c.files.contains(QFileInfo(f).fileName())) continue;
          void* back = nullptr;
          QCOMPARE(gxAddHarlin(&back), 0);
          QCOMPARE(gxSPCImportSPE(back, f), 0);
          std::vector<uint32_t> imported;
          QCOMPARE(gxSPCGetSpectrum(back, &imported), 0);
          gxDelHarlin(&back);
          QVERIFY2(!imported.empty() && imported == counts[r][size_t(k)], qPrintable(f));
        }
      }
      if (!c.closeSecond) {
        // Channel 1 loaded a.config or b.config as the plan paired them.
        stDevice record;
        QCOMPARE(gxDEVGetDevice(views.doc[1 - c.active], &record), 0);
        QCOMPARE(record.presetValue, 90.0f);
      }
    }
  }

  // The job log's register fields by board: a QR8831 board gives the two of
  // 0x81A0 and 0x81AC, any other the three of 0x81A4, 0x81A8 and 0x81AC,
  // each as the board reads back.
  void logRegistersByModel() {
    struct Case {
      uint32_t serial;
      std::vector<uint32_t> addresses;
    };
    const Case cases[] = {{kSerialA, {0x81A4, 0x81A8, 0x81AC}}, {kSerialB, {0x81A0, 0x81AC}}};
    for (const Case& c : cases) {
      if (c.serial != kSerialA) {
        closeDock(dock, doc);
        buildNetwork();
        VARN_SIM_SetManualTime(1);
        QVERIFY(openDock(c.serial, device, doc, dock));
        panel = dock->panel();
        panel->setClock(&clock);
      }
      VARN_MCA_HANDLE board = panel->activeBoard()->getHandle();
      QStringList expected;
      uint32_t v = 4000000000u;
      for (uint32_t a : c.addresses) {
        writeRegister(board, a, v += 7);
        expected << QString::number(readRegister(board, a));
      }
      QCOMPARE(expected.size(), int(c.addresses.size()));
      auto& s = prompts_->scripted;
      QTemporaryDir out;
      // The board's settings as they are (the QR8831 keeps no real-time preset).
      QVERIFY(panel->settingsFiles().saveSettingsTo(out.path() + "/one.config",
                                                    "Config files (*.config)"));
      s.pushDialog(QDialog::Accepted, planDialog(2, 1, 0, 1));
      s.pushText(out.path());
      s.pushText(out.path() + "/one.config");
      s.pushDialog(QDialog::Accepted, [](QDialog*) { VARN_SIM_AdvanceTime(10); });
      panel->runControlPage()->jobs().StartJobs(false);
      const QStringList log = lines(home.path() + "/Velotra/TFile.txt");
      QCOMPARE(log.size(), 1);
      const QStringList fields = log[0].split(" , ");
      QCOMPARE(fields.mid(2, fields.size() - 3), expected);
      QCOMPARE(fields.last(), out.path() + "/spectrum_0");
    }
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
    panel->runControlPage()->jobs().StartJobs(false);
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
    panel->runControlPage()->jobs().StartJobs(false);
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
    panel->runControlPage()->jobs().StartJobs(false);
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
    panel->runControlPage()->jobs().StartJobs(false);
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
    QVERIFY(panel->settingsFiles().saveSettingsTo(xml, QStringLiteral("XML files (*.xml)")));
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
    panel->runControlPage()->jobs().StartJobs(false);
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
      panel->runControlPage()->jobs().StartJobs(false);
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
    panel->runControlPage()->jobs().StartJobs(false);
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
      QCOMPARE(VARN::JobRuns::jobOutputName(p, c.run, false), fix(c.a));
      if (c.both) QCOMPARE(VARN::JobRuns::jobOutputName(p, c.run, true), fix(c.b));
    }
  }

  void logLine() {
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    QCOMPARE(VARN::JobRuns::jobLogLine(2, when, {0, 4294967295u}, "/w/spectrum_x"),
             QStringLiteral("2 , 03-04-2026 05:06:07 , 0 , 4294967295 , /w/spectrum_x\r\n"));
  }

 private:
  // A settings file of the panel's own text format with the given real-time
  // preset in seconds; the device keeps its preset of 0.
  void config(const QString& path, double realTime) {
    VARN_MCA_HANDLE ch = panel->activeChannel()->getHandle();
    QCOMPARE(rawSet(ch, "PARAM_CH_STOP_MODE_REALTIME", realTime * 1e9), 0);
    panel->updateActiveParametrized();
    QDir().mkpath(QFileInfo(path).path());
    QVERIFY(panel->settingsFiles().saveSettingsTo(path, QStringLiteral("Config files (*.config)")));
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
