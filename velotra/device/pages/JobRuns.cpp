// Automatic job runs: the planned acquisitions one after the other, each
// loaded from its settings file, started, watched in the job dialog,
// stopped, logged and saved; the device settings are kept before and put
// back after, whatever ended the runs.
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>
#include <algorithm>
#include <memory>
#include <vector>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "BoardCommands.h"
#include "BoardConfigurations.h"
#include "AcquisitionControl.h"
#include "DevicePanel.h"
#include "DocumentBinding.h"
#include "JobRuns.h"
#include "SettingsFiles.h"
#include "SettingsPage.h"
#include "ActiveNodes.h"
#include "PanelValues.h"
#include "FlagGuard.h"
#include "JobDialogs.h"
#include "Model.h"
#include "ModelParameter.h"
#include "PresetsBox.h"
#include "Prompts.h"
#include "RunControlPage.h"
#include "Sarvok.h"
#include "Spectra.h"
#include "VelotraFileIo.h"
#include "gx.h"
#include "varnmca.h"

namespace VARN {

using panel::trPanel;

namespace {

const char kMemConfig[] = "mem_config";
const char kConfigFilter[] = "Config files (*.config)";
const char kGxmlFilter[] = "GXML files (*.gxml)";
const std::size_t kJobLogMax = 16u << 20;

QString secondLastPart(const QString& fileName) {
  const QStringList parts = QFileInfo(fileName).fileName().split(QLatin1Char('.'));
  return parts.size() >= 2 ? parts[parts.size() - 2] : parts.value(0);
}

// Closing a view or the main window while the jobs hold the documents
// would pull them from under the run: every close but the jobs' own
// dialogs is refused until the jobs end.
class CloseRefusal : public QObject {
 public:
  explicit CloseRefusal(QWidget* parent) : parent_(parent) { qApp->installEventFilter(this); }
  ~CloseRefusal() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Close || !watched->isWidgetType() ||
        qobject_cast<QDialog*>(watched))
      return false;
    event->ignore();
    if (!telling_) {
      telling_ = true;
      prompts().warning(
          parent_, trPanel("Automatic acquisition"),
          QCoreApplication::translate("VARN::DeviceControlDockWidget",
                                      "Automatic acquisitions are running. Close it when they are "
                                      "completed."));
      telling_ = false;
    }
    return true;
  }

 private:
  QWidget* parent_;
  bool telling_ = false;
};

}  // namespace

JobRuns::JobRuns(DeviceControlDockWidget& panel, RunControlPage& page)
    : QObject(&page), panel_(panel), page_(page) {}

JobRuns::~JobRuns() = default;

QString JobRuns::jobOutputBase(const JobPlan& plan, int run) {
  const QString x =
      plan.planKind == 1 ? secondLastPart(plan.filesA.value(run)) : QString::number(run);
  return plan.workingFolder + QStringLiteral("/spectrum_") + x;
}

QString JobRuns::jobOutputName(const JobPlan& plan, int run, bool channelB) {
  QString ext;
  if (plan.outputFormat == 0)
    ext = QStringLiteral(".gxml");
  else if (plan.outputFormat == 1)
    ext = QStringLiteral(".spe");
  else
    return QString();
  const QString tag = plan.channelTag.isEmpty() ? QStringLiteral("ch") : plan.channelTag;
  const QString a = QLatin1Char('_') + tag + QString::number(plan.activeChannel);
  const QString b = QLatin1Char('_') + tag + QString::number(plan.otherChannel);
  if (!plan.bothChannels) return jobOutputBase(plan, run) + ext;
  const QString nameA = jobOutputBase(plan, run) + a + ext;
  if (!channelB) return nameA;
  // The tag is swapped in the file name only, never in the folders.
  const QString name = plan.planKind == 1 ? QStringLiteral("spectrum_") +
                                                secondLastPart(plan.filesB.value(run)) + a + ext
                                          : QFileInfo(nameA).fileName();
  return plan.workingFolder + QLatin1Char('/') + QString(name).replace(a, b);
}

QString JobRuns::jobLogLine(int run, const QDateTime& when, const std::vector<uint32_t>& registers,
                            const QString& base) {
  const QString sep = QStringLiteral(" , ");
  QString line = QString::number(run) + sep + when.toString(QStringLiteral("MM-dd-yyyy hh:mm:ss"));
  for (uint32_t r : registers) line += sep + QString::number(r);
  return line + sep + base + QStringLiteral("\r\n");
}

bool JobRuns::loadJobFile(const QString& path, const QString& format, void* document) {
  if (!QFileInfo(path).isFile()) {
    prompts().critical(panel_.parentWidget(), trPanel("Error"),
                       QStringLiteral("File") + path + QStringLiteral("not found. Jobs aborted."));
    return false;
  }
  if (format == QLatin1String("XML files (*.xml)"))
    logger().info("Jobs: %s applied to channel %d without the channel question.",
                  path.toUtf8().constData(),
                  panel_.activeChannel() ? panel_.activeChannel()->getIndex() : 0);
  panel_.settingsFiles().LoadParametersFromFile(path, format, false);
  for (SettingsPage* page : panel_.pages())
    page->afterSettingsReplaced(SettingsReplaced::JobFileLoaded);
  panel_.binding().UpdateTovrinReusedParams();
  if (document) {
    const int rc = gxDEVSetDevice(document, *panel_.binding().record());
    if (rc != 0) logger().warning("Jobs: gxDEVSetDevice error %d", rc);
  }
  return true;
}

// A series of job runs from its start to its end: the plan, the channels
// it began on, the device settings kept to be put back, the user's answers
// about the sample changer and the procedure, and each run's steps.
// Its texts are the panel's, named so that they keep the panel's
// translation context.
class JobRuns::JobSeries {
 public:
  JobSeries(JobRuns& jobs, DeviceControlDockWidget& panel, const JobPlan& plan);

  // Keeps the device settings as the jobs found them: a snapshot in the
  // device's memory or, where the device keeps them as text, that text.
  void keepDeviceSettings();
  // Asks about the sample changer and the procedure, before the first run.
  void askOptions();
  // One run of the series; false when it ends the series (a file missing,
  // the run aborted, the sample changer cancelled).
  bool run(int r);

  const JobPlan& plan;
  Channel* const startChannel;
  bool memSnapshot = false;
  bool textKept = false;
  std::string configText;

 private:
  // The other channel's document, asked anew at each use: its view may
  // have gone since. Without one (no view of that channel is open) the
  // other channel still acquires, and its file is left out.
  void* secondDocument() const;
  bool loadFiles(const QString& fileA, const QString& fileB);
  void loadProcedure();
  void start(DeviceHandle* rec);
  // Starts or stops the device's run, stamps the time in the documents and
  // lets the views catch up.
  void switchRun(DeviceHandle* rec, bool start);
  // Shows the run in the job dialog until it ends or is aborted, then
  // stops it either way; true when aborted.
  bool watch(int r, const QString& fileA, const QString& fileB, DeviceHandle* rec);
  void appendLogLine(int r);
  void saveDocuments(int r);
  // False when the user cancels waiting for the changer.
  bool advanceSampleChanger();
  void waitBeforeNext();

  JobRuns& jobs_;
  DeviceControlDockWidget& panel_;
  Board* const board_;
  Channel* other_ = nullptr;
  bool both_ = false;
  bool hasChanger_ = false, changerBoth_ = false;
  bool useProcedure_ = false, procedureDrives_ = false;
  int wait_ = 0;
  QString folderA_, folderB_;
};

namespace {

// A folder plan has a configuration file per run, a single-file plan one
// for all runs.
QString runFile(const JobPlan& plan, const QStringList& files, int run) {
  return plan.planKind == 1 ? files.value(run) : files.value(0);
}

// A folder plan reads each file as its extension says; a single-file plan
// as the user chose it in the file dialog.
QString runFileFormat(const JobPlan& plan, const QString& file, const QString& chosen) {
  if (plan.planKind != 1) return chosen;
  return QLatin1String(
      file.split(QLatin1Char('.')).last() == QLatin1String("config") ? kConfigFilter : kGxmlFilter);
}

}  // namespace

JobRuns::JobSeries::JobSeries(JobRuns& jobs, DeviceControlDockWidget& panel, const JobPlan& plan)
    : plan(plan),
      startChannel(panel.activeChannel()),
      jobs_(jobs),
      panel_(panel),
      board_(panel.activeBoard()) {
  if (plan.bothChannels && size_t(plan.otherChannel) < board_->channels().size())
    other_ = board_->channels()[size_t(plan.otherChannel)].get();
  both_ = other_ != nullptr;
  folderA_ = plan.planKind == 1 ? plan.folderA : QString();
  folderB_ = plan.planKind == 1 ? plan.folderB : QString();
}

void JobRuns::JobSeries::keepDeviceSettings() {
  const ModelParameter* formatParam = board_->getParameter(PARAM_CONFIG_FILE_FORMAT);
  memSnapshot = !formatParam || int(formatParam->currentValue().number) == 0;
  try {
    if (memSnapshot) {
      int32_t count = 0;
      if (panel_.configurations().GetDeviceConfigsList(&count).contains(QLatin1String(kMemConfig)))
        panel_.configurations().DeleteConfigDevice(QLatin1String(kMemConfig));
      panel_.configurations().SaveConfigDevice(QLatin1String(kMemConfig));
    } else {
      configText = board_->readConfigFile();
      textKept = true;
    }
  } catch (const VARNMCAException& e) {
    logger().error("Jobs: device settings not kept: %s [ERR %d]", e.message().c_str(), e.code());
  }
}

void JobRuns::JobSeries::askOptions() {
  hasChanger_ = plan.sampleChangerEnabled && plan.hasSampleChanger;
  if (hasChanger_) {
    if (both_ &&
        prompts().question(panel_.parentWidget(), trPanel("Question"),
                           trPanel("Sample Changer will be enabled for active channel.\nDo "
                                   "you want to enable it for both channels?"),
                           QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
      changerBoth_ = true;
      for (const auto& c : board_->channels())
        panel_.configurations().ConfigureSampleChanger(c.get(), plan.advancePolarity,
                                                       plan.readyPolarity);
    } else {
      panel_.configurations().ConfigureSampleChanger(startChannel, plan.advancePolarity,
                                                     plan.readyPolarity);
    }
  }

  wait_ = plan.wait >= 1 && plan.wait <= 4 ? 5 : std::max(0, plan.wait);
  if (plan.procedureEnabled && !plan.procedureFile.isEmpty()) {
    if (panel_.settingsFiles().ProcFileHasAcqPresets(plan.procedureFile)) {
      useProcedure_ = procedureDrives_ =
          prompts().question(
              panel_.parentWidget(), trPanel("Warning"),
              trPanel("The selected procedure file contains acquisition presets.\nThe "
                      "presets in the configuration files will be ignored.\nContinue "
                      "using the procedure file?"),
              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    } else {
      useProcedure_ = true;
    }
  }
}

bool JobRuns::JobSeries::run(int r) {
  const QString fileA = runFile(plan, plan.filesA, r);
  const QString fileB = runFile(plan, plan.filesB, r);
  if ((plan.planKind == 1 || r == 0) && !loadFiles(fileA, fileB)) return false;

  DeviceHandle* rec = Model::instance().getDeviceRecord(panel_.activeChannel());
  start(rec);
  if (watch(r, fileA, fileB, rec)) return false;
  if (useProcedure_ && !procedureDrives_) loadProcedure();

  appendLogLine(r);
  saveDocuments(r);
  if (hasChanger_ && !advanceSampleChanger()) return false;
  if (r < plan.runs - 1 && wait_ > 0) waitBeforeNext();
  return true;
}

void* JobRuns::JobSeries::secondDocument() const {
  void* d = both_ ? panel_.binding().channelDocument(plan.boardIndex, plan.otherChannel) : nullptr;
  return d != panel_.binding().document() ? d : nullptr;
}

bool JobRuns::JobSeries::loadFiles(const QString& fileA, const QString& fileB) {
  if (!jobs_.loadJobFile(folderA_ + fileA, runFileFormat(plan, fileA, plan.formatA),
                         panel_.binding().document()))
    return false;
  if (!both_) return true;
  Model::instance().setActiveChannel(other_);
  panel_.updateActiveParametrized();
  const QString formatB = runFileFormat(plan, fileB, plan.formatB);
  const QString pathB = folderB_ + fileB;
  const bool exists = QFileInfo(pathB).isFile();
  if (exists) jobs_.loadJobFile(pathB, formatB, secondDocument());
  Model::instance().setActiveChannel(startChannel);
  panel_.updateActiveParametrized();
  // A missing file of the other channel is told of once the active
  // channel is back, and ends the series.
  return exists || jobs_.loadJobFile(pathB, formatB, nullptr);
}

void JobRuns::JobSeries::loadProcedure() {
  logger().debug("Jobs: emit Loadprocedure.");
  emit panel_.LoadProcedure(plan.procedureFile);
  panel_.clock()->sleepMs(1000);
}

void JobRuns::JobSeries::start(DeviceHandle* rec) {
  // Each run is a measurement of its own: a file the document was saved in
  // keeps the one before.
  panel_.acquisition().restartMeasurement();
  if (useProcedure_ && panel_.binding().document())
    gxDOCClearAcq(panel_.binding().document(), true);
  if (procedureDrives_) {
    loadProcedure();
    return;
  }
  if (panel_.nodes().spectrum) panel_.nodes().spectrum->clear();
  if (both_) {
    if (Spectrum* s = other_->spectrum()) s->clear();
    if (rec) rec->boardLevel = 1;
  }
  switchRun(rec, true);
}

void JobRuns::JobSeries::switchRun(DeviceHandle* rec, bool start) {
  if (rec) {
    const int rc = start ? StartAcquisition(rec) : StopAcquisition(rec);
    if (rc != 0)
      logger().warning("Jobs: %s error %d", start ? "StartAcquisition" : "StopAcquisition", rc);
  }
  const auto stamp = start ? gxMESSetStartNow : gxMESSetStopNow;
  if (panel_.binding().document()) stamp(panel_.binding().document());
  if (void* second = secondDocument()) stamp(second);
  panel_.clock()->sleepMs(200);
  QCoreApplication::processEvents();
}

bool JobRuns::JobSeries::watch(int r, const QString& fileA, const QString& fileB,
                               DeviceHandle* rec) {
  const QString page =
      BuildJobsSummary(folderA_, plan.filesA, r, plan.planKind, plan.runs, procedureDrives_,
                       plan.procedureFile, both_, folderB_, plan.filesB);
  bool aborted = false;
  {
    VARNJobs dialog(panel_.activeChannel(), fileA, page, both_, both_ ? fileB : QString(), nullptr);
    prompts().exec(&dialog);
    aborted = dialog.aborted;
  }
  switchRun(rec, false);
  return aborted;
}

void JobRuns::JobSeries::appendLogLine(int r) {
  std::vector<uint32_t> addresses{0x81A4, 0x81A8, 0x81AC};
  if (QString::fromStdString(board_->info().modelName).contains(QLatin1String("QR8831")))
    addresses = {0x81A0, 0x81AC};
  std::vector<uint32_t> values;
  for (uint32_t a : addresses) {
    uint32_t v = 0;
    int32_t rc = 0;
    if (!readRegisterValue(panel_.activeBoard(), a, &v, &rc)) v = 0;
    values.push_back(v);
  }
  // Append by rewriting: a failed write leaves the earlier lines whole.
  const std::string log = (jobsHomeFolder() + QStringLiteral("/TFile.txt")).toStdString();
  std::string text, error;
  if (QFileInfo::exists(QString::fromStdString(log)) &&
      !velotra::readRegularFile(log, kJobLogMax, &text, &error))
    logger().error("Jobs: job log not read: %s", error.c_str());
  text += jobLogLine(r, QDateTime::currentDateTime(), values, jobOutputBase(plan, r)).toStdString();
  if (!velotra::replaceFile(log, text.data(), text.size(), &error))
    logger().error("Jobs: job log not written: %s", error.c_str());
}

void JobRuns::JobSeries::saveDocuments(int r) {
  const QString nameA = jobOutputName(plan, r, false);
  if (nameA.isEmpty()) return;
  const auto write = [&](void* document, const QString& name) {
    const int rc = !document                ? -1
                   : plan.outputFormat == 0 ? gxWriteGXMLVelotra(document, name)
                                            : gxExportSPEVelotra(document, name);
    if (rc != 0)
      prompts().critical(panel_.parentWidget(), QString(),
                         trPanel("Document data could not be saved into file..."));
  };
  write(panel_.binding().document(), nameA);
  if (!both_) return;
  const QString nameB = jobOutputName(plan, r, true);
  if (void* second = secondDocument())
    write(second, nameB);
  else
    logger().warning("Jobs: no document of channel %d to save as %s", plan.otherChannel,
                     nameB.toUtf8().constData());
}

bool JobRuns::JobSeries::advanceSampleChanger() {
  bool cancelled = false;
  for (Channel* c : {startChannel, changerBoth_ ? other_ : nullptr}) {
    if (!c || cancelled) continue;
    sample_changer_wait changer(c, plan.sampleChangerMode, plan.readyPolarity,
                                panel_.parentWidget());
    cancelled = prompts().exec(&changer) == 0;
  }
  return !cancelled;
}

void JobRuns::JobSeries::waitBeforeNext() {
  jobs_.waitCancelled_ = false;
  QProgressDialog progress(trPanel("Waiting %1 s before starting next planned run.").arg(wait_),
                           trPanel("Cancel"), 0, wait_);
  connect(&progress, &QProgressDialog::canceled, &jobs_, &JobRuns::cancel_wait);
  QCoreApplication::processEvents();
  QElapsedTimer elapsed;
  elapsed.start();
  // Slept time counts too, so that a clock in virtual time moves the wait.
  qint64 slept = 0;
  for (int seconds = 0; seconds < wait_;) {
    seconds = int(std::max(elapsed.elapsed(), slept) / 1000);
    progress.setValue(std::min(seconds, wait_));
    QCoreApplication::processEvents();
    if (jobs_.waitCancelled_) break;
    panel_.clock()->sleepMs(200);
    slept += 200;
  }
}

void JobRuns::runJobs(const JobPlan& plan) {
  if (!panel_.activeBoard() || !panel_.activeChannel()) return;
  JobSeries series(*this, panel_, plan);
  CloseRefusal refusal(panel_.parentWidget());

  // finishJobs lowers the flags before its closing message; the guards
  // lower them on any other way out.
  FlagGuard active(panel_.acquisition().jobsActive), running(panel_.acquisition().jobsRunning),
      gui(panel_.updatingGUI);
  const bool wasGui = gui.previous();

  series.keepDeviceSettings();
  series.askOptions();
  try {
    for (int r = 0; r < plan.runs; ++r)
      if (!series.run(r)) break;
  } catch (const VARNMCAException& e) {
    logger().error("Jobs: %s [ERR %d]", e.message().c_str(), e.code());
    prompts().critical(panel_.parentWidget(), trPanel("Error"),
                       trPanel("Automatic acquisitions ended by a device error: %1 [ERR %2]")
                           .arg(QString::fromStdString(e.message()))
                           .arg(e.code()));
  }
  finishJobs(series, wasGui);
}

void JobRuns::finishJobs(const JobSeries& series, bool wasGui) {
  const JobPlan& plan = series.plan;
  Channel* const startChannel = series.startChannel;
  try {
    if (series.memSnapshot) {
      panel_.configurations().LoadConfigDevice(QLatin1String(kMemConfig));
      panel_.configurations().DeleteConfigDevice(QLatin1String(kMemConfig));
    } else if (series.textKept && panel_.activeBoard()) {
      panel_.activeBoard()->writeConfigFile(series.configText);
    }
  } catch (const VARNMCAException& e) {
    logger().error("Jobs: device settings not restored: %s [ERR %d]", e.message().c_str(),
                   e.code());
  }
  try {
    if (panel_.activeChannel() != startChannel && startChannel) {
      Model::instance().setActiveChannel(startChannel);
      panel_.updateActiveParametrized();
    }
    page_.setStartModeIndex(plan.savedStartMode);
    // Board-level start follows the restored mode: only the software
    // synchronised entry starts the whole board.
    if (DeviceHandle* rec = panel_.activeChannel()
                                ? Model::instance().getDeviceRecord(panel_.activeChannel())
                                : nullptr)
      rec->boardLevel = plan.savedStartMode == 1 ? 1 : 0;
    page_.presets()->UpdateAcqStopMode(true);
    panel_.binding().UpdateTovrinReusedParams();
    if (panel_.binding().document()) {
      const int rc = gxDEVSetDevice(panel_.binding().document(), *panel_.binding().record());
      if (rc == 0)
        gxDEVGetDevice(panel_.binding().document(), panel_.binding().record());
      else
        logger().warning("Jobs: gxDEVSetDevice error %d", rc);
    }
  } catch (const VARNMCAException& e) {
    logger().error("Jobs: %s [ERR %d]", e.message().c_str(), e.code());
  }
  panel_.acquisition().jobsActive = false;
  panel_.acquisition().jobsRunning = false;
  panel_.updatingGUI = wasGui;
  prompts().information(panel_.parentWidget(), trPanel("Automatic acquisition"),
                        trPanel("Automatic acquisitions completed."));
}

void JobRuns::cancel_wait() { waitCancelled_ = true; }

}  // namespace VARN
