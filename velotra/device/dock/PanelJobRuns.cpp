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
#include "DevicePanel.h"
#include "FlagGuard.h"
#include "JobDialogs.h"
#include "ListsBox.h"
#include "Model.h"
#include "ModelParameter.h"
#include "PanelJobs.h"
#include "PresetsBox.h"
#include "Prompts.h"
#include "RunControlPage.h"
#include "Sarvok.h"
#include "Spectra.h"
#include "VelotraFileIo.h"
#include "gx.h"
#include "varnmca.h"

namespace VARN {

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
          parent_,
          QCoreApplication::translate("VARN::DeviceControlDockWidget", "Automatic acquisition"),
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

QString DeviceControlDockWidget::jobOutputBase(const JobPlan& plan, int run) {
  const QString x =
      plan.planKind == 1 ? secondLastPart(plan.filesA.value(run)) : QString::number(run);
  return plan.workingFolder + QStringLiteral("/spectrum_") + x;
}

QString DeviceControlDockWidget::jobOutputName(const JobPlan& plan, int run, bool channelB) {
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

QString DeviceControlDockWidget::jobLogLine(int run, const QDateTime& when,
                                            const std::vector<uint32_t>& registers,
                                            const QString& base) {
  const QString sep = QStringLiteral(" , ");
  QString line = QString::number(run) + sep + when.toString(QStringLiteral("MM-dd-yyyy hh:mm:ss"));
  for (uint32_t r : registers) line += sep + QString::number(r);
  return line + sep + base + QStringLiteral("\r\n");
}

bool DeviceControlDockWidget::loadJobFile(const QString& path, const QString& format,
                                          void* document) {
  if (!QFileInfo(path).isFile()) {
    prompts().critical(parentWidget(), tr("Error"),
                       QStringLiteral("File") + path + QStringLiteral("not found. Jobs aborted."));
    return false;
  }
  if (format == QLatin1String("XML files (*.xml)"))
    logger().info("Jobs: %s applied to channel %d without the channel question.",
                  path.toUtf8().constData(), channel_ ? channel_->getIndex() : 0);
  LoadParametersFromFile(path, format, false);
  listsBox()->HandleListModeSettings();
  listsBox()->UpdateListsSaveMode();
  presets()->UpdateAcqStopMode(false);
  UpdateTovrinReusedParams();
  if (document) {
    const int rc = gxDEVSetDevice(document, *record_);
    if (rc != 0) logger().warning("Jobs: gxDEVSetDevice error %d", rc);
  }
  return true;
}

// A series of job runs from its start to its end: the plan, the channels
// it began on, the device settings kept to be put back, the user's answers
// about the sample changer and the procedure, and each run's steps.
// Its texts are the panel's, named so that they keep the panel's
// translation context.
class DeviceControlDockWidget::JobSeries {
 public:
  JobSeries(DeviceControlDockWidget& panel, const JobPlan& plan);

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

  DeviceControlDockWidget& p_;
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

DeviceControlDockWidget::JobSeries::JobSeries(DeviceControlDockWidget& panel, const JobPlan& plan)
    : plan(plan), startChannel(panel.channel_), p_(panel), board_(panel.board_) {
  if (plan.bothChannels && size_t(plan.otherChannel) < board_->channels().size())
    other_ = board_->channels()[size_t(plan.otherChannel)].get();
  both_ = other_ != nullptr;
  folderA_ = plan.planKind == 1 ? plan.folderA : QString();
  folderB_ = plan.planKind == 1 ? plan.folderB : QString();
}

void DeviceControlDockWidget::JobSeries::keepDeviceSettings() {
  const ModelParameter* formatParam = board_->getParameter(PARAM_CONFIG_FILE_FORMAT);
  memSnapshot = !formatParam || int(formatParam->currentValue().number) == 0;
  try {
    if (memSnapshot) {
      int32_t count = 0;
      if (p_.GetDeviceConfigsList(&count).contains(QLatin1String(kMemConfig)))
        p_.DeleteConfigDevice(QLatin1String(kMemConfig));
      p_.SaveConfigDevice(QLatin1String(kMemConfig));
    } else {
      configText = board_->readConfigFile();
      textKept = true;
    }
  } catch (const VARNMCAException& e) {
    logger().error("Jobs: device settings not kept: %s [ERR %d]", e.message().c_str(), e.code());
  }
}

void DeviceControlDockWidget::JobSeries::askOptions() {
  hasChanger_ = plan.sampleChangerEnabled && plan.hasSampleChanger;
  if (hasChanger_) {
    if (both_ && prompts().question(p_.parentWidget(), DeviceControlDockWidget::tr("Question"),
                                    DeviceControlDockWidget::tr(
                                        "Sample Changer will be enabled for active channel.\nDo "
                                        "you want to enable it for both channels?"),
                                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
      changerBoth_ = true;
      for (const auto& c : board_->channels())
        p_.ConfigureSampleChanger(c.get(), plan.advancePolarity, plan.readyPolarity);
    } else {
      p_.ConfigureSampleChanger(startChannel, plan.advancePolarity, plan.readyPolarity);
    }
  }

  wait_ = plan.wait >= 1 && plan.wait <= 4 ? 5 : std::max(0, plan.wait);
  if (plan.procedureEnabled && !plan.procedureFile.isEmpty()) {
    if (p_.ProcFileHasAcqPresets(plan.procedureFile)) {
      useProcedure_ = procedureDrives_ =
          prompts().question(p_.parentWidget(), DeviceControlDockWidget::tr("Warning"),
                             DeviceControlDockWidget::tr(
                                 "The selected procedure file contains acquisition presets.\nThe "
                                 "presets in the configuration files will be ignored.\nContinue "
                                 "using the procedure file?"),
                             QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    } else {
      useProcedure_ = true;
    }
  }
}

bool DeviceControlDockWidget::JobSeries::run(int r) {
  const QString fileA = runFile(plan, plan.filesA, r);
  const QString fileB = runFile(plan, plan.filesB, r);
  if ((plan.planKind == 1 || r == 0) && !loadFiles(fileA, fileB)) return false;

  DeviceHandle* rec = Model::instance().getDeviceRecord(p_.channel_);
  start(rec);
  if (watch(r, fileA, fileB, rec)) return false;
  if (useProcedure_ && !procedureDrives_) loadProcedure();

  appendLogLine(r);
  saveDocuments(r);
  if (hasChanger_ && !advanceSampleChanger()) return false;
  if (r < plan.runs - 1 && wait_ > 0) waitBeforeNext();
  return true;
}

void* DeviceControlDockWidget::JobSeries::secondDocument() const {
  void* d = both_ ? p_.channelDocument(plan.boardIndex, plan.otherChannel) : nullptr;
  return d != p_.document_ ? d : nullptr;
}

bool DeviceControlDockWidget::JobSeries::loadFiles(const QString& fileA, const QString& fileB) {
  if (!p_.loadJobFile(folderA_ + fileA, runFileFormat(plan, fileA, plan.formatA), p_.document_))
    return false;
  if (!both_) return true;
  Model::instance().setActiveChannel(other_);
  p_.updateActiveParametrized();
  const QString formatB = runFileFormat(plan, fileB, plan.formatB);
  const QString pathB = folderB_ + fileB;
  const bool exists = QFileInfo(pathB).isFile();
  if (exists) p_.loadJobFile(pathB, formatB, secondDocument());
  Model::instance().setActiveChannel(startChannel);
  p_.updateActiveParametrized();
  // A missing file of the other channel is told of once the active
  // channel is back, and ends the series.
  return exists || p_.loadJobFile(pathB, formatB, nullptr);
}

void DeviceControlDockWidget::JobSeries::loadProcedure() {
  logger().debug("Jobs: emit Loadprocedure.");
  emit p_.LoadProcedure(plan.procedureFile);
  p_.clock_->sleepMs(1000);
}

void DeviceControlDockWidget::JobSeries::start(DeviceHandle* rec) {
  if (useProcedure_ && p_.document_) gxDOCClearAcq(p_.document_, true);
  if (procedureDrives_) {
    loadProcedure();
    return;
  }
  if (p_.spectrum_) p_.spectrum_->clear();
  if (both_) {
    if (Spectrum* s = other_->spectrum()) s->clear();
    if (rec) rec->boardLevel = 1;
  }
  switchRun(rec, true);
}

void DeviceControlDockWidget::JobSeries::switchRun(DeviceHandle* rec, bool start) {
  if (rec) {
    const int rc = start ? StartAcquisition(rec) : StopAcquisition(rec);
    if (rc != 0)
      logger().warning("Jobs: %s error %d", start ? "StartAcquisition" : "StopAcquisition", rc);
  }
  const auto stamp = start ? gxMESSetStartNow : gxMESSetStopNow;
  if (p_.document_) stamp(p_.document_);
  if (void* second = secondDocument()) stamp(second);
  p_.clock_->sleepMs(200);
  QCoreApplication::processEvents();
}

bool DeviceControlDockWidget::JobSeries::watch(int r, const QString& fileA, const QString& fileB,
                                               DeviceHandle* rec) {
  const QString page =
      BuildJobsSummary(folderA_, plan.filesA, r, plan.planKind, plan.runs, procedureDrives_,
                       plan.procedureFile, both_, folderB_, plan.filesB);
  bool aborted = false;
  {
    VARNJobs dialog(p_.channel_, fileA, page, both_, both_ ? fileB : QString(), nullptr);
    prompts().exec(&dialog);
    aborted = dialog.aborted;
  }
  switchRun(rec, false);
  return aborted;
}

void DeviceControlDockWidget::JobSeries::appendLogLine(int r) {
  std::vector<uint32_t> addresses{0x81A4, 0x81A8, 0x81AC};
  if (QString::fromStdString(board_->info().modelName).contains(QLatin1String("QR8831")))
    addresses = {0x81A0, 0x81AC};
  std::vector<uint32_t> values;
  for (uint32_t a : addresses) {
    uint32_t v = 0;
    int32_t rc = 0;
    if (!p_.readRegisterValue(a, &v, &rc)) v = 0;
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

void DeviceControlDockWidget::JobSeries::saveDocuments(int r) {
  const QString nameA = jobOutputName(plan, r, false);
  if (nameA.isEmpty()) return;
  const auto write = [&](void* document, const QString& name) {
    const int rc = !document                ? -1
                   : plan.outputFormat == 0 ? gxWriteGXMLVelotra(document, name)
                                            : gxExportSPEVelotra(document, name);
    if (rc != 0)
      prompts().critical(
          p_.parentWidget(), QString(),
          DeviceControlDockWidget::tr("Document data could not be saved into file..."));
  };
  write(p_.document_, nameA);
  if (!both_) return;
  const QString nameB = jobOutputName(plan, r, true);
  if (void* second = secondDocument())
    write(second, nameB);
  else
    logger().warning("Jobs: no document of channel %d to save as %s", plan.otherChannel,
                     nameB.toUtf8().constData());
}

bool DeviceControlDockWidget::JobSeries::advanceSampleChanger() {
  bool cancelled = false;
  for (Channel* c : {startChannel, changerBoth_ ? other_ : nullptr}) {
    if (!c || cancelled) continue;
    sample_changer_wait changer(c, plan.sampleChangerMode, plan.readyPolarity, p_.dock_);
    cancelled = prompts().exec(&changer) == 0;
  }
  return !cancelled;
}

void DeviceControlDockWidget::JobSeries::waitBeforeNext() {
  p_.waitCancelled_ = false;
  QProgressDialog progress(
      DeviceControlDockWidget::tr("Waiting %1 s before starting next planned run.").arg(wait_),
      DeviceControlDockWidget::tr("Cancel"), 0, wait_);
  connect(&progress, &QProgressDialog::canceled, &p_, &DeviceControlDockWidget::cancel_wait);
  QCoreApplication::processEvents();
  QElapsedTimer elapsed;
  elapsed.start();
  // Slept time counts too, so that a clock in virtual time moves the wait.
  qint64 slept = 0;
  for (int seconds = 0; seconds < wait_;) {
    seconds = int(std::max(elapsed.elapsed(), slept) / 1000);
    progress.setValue(std::min(seconds, wait_));
    QCoreApplication::processEvents();
    if (p_.waitCancelled_) break;
    p_.clock_->sleepMs(200);
    slept += 200;
  }
}

void DeviceControlDockWidget::runJobs(const JobPlan& plan) {
  if (!board_ || !channel_) return;
  JobSeries series(*this, plan);
  CloseRefusal refusal(parentWidget());

  // finishJobs lowers the flags before its closing message; the guards
  // lower them on any other way out.
  FlagGuard active(jobsActive_), running(jobsRunning_), gui(updatingGUI);
  const bool wasGui = gui.previous();

  series.keepDeviceSettings();
  series.askOptions();
  try {
    for (int r = 0; r < plan.runs; ++r)
      if (!series.run(r)) break;
  } catch (const VARNMCAException& e) {
    logger().error("Jobs: %s [ERR %d]", e.message().c_str(), e.code());
    prompts().critical(parentWidget(), tr("Error"),
                       tr("Automatic acquisitions ended by a device error: %1 [ERR %2]")
                           .arg(QString::fromStdString(e.message()))
                           .arg(e.code()));
  }
  finishJobs(series, wasGui);
}

void DeviceControlDockWidget::finishJobs(const JobSeries& series, bool wasGui) {
  const JobPlan& plan = series.plan;
  Channel* const startChannel = series.startChannel;
  try {
    if (series.memSnapshot) {
      LoadConfigDevice(QLatin1String(kMemConfig));
      DeleteConfigDevice(QLatin1String(kMemConfig));
    } else if (series.textKept && board_) {
      board_->writeConfigFile(series.configText);
    }
  } catch (const VARNMCAException& e) {
    logger().error("Jobs: device settings not restored: %s [ERR %d]", e.message().c_str(),
                   e.code());
  }
  try {
    if (channel_ != startChannel && startChannel) {
      Model::instance().setActiveChannel(startChannel);
      updateActiveParametrized();
    }
    runPage_->setStartModeIndex(plan.savedStartMode);
    // Board-level start follows the restored mode: only the software
    // synchronised entry starts the whole board.
    if (DeviceHandle* rec = channel_ ? Model::instance().getDeviceRecord(channel_) : nullptr)
      rec->boardLevel = plan.savedStartMode == 1 ? 1 : 0;
    presets()->UpdateAcqStopMode(true);
    UpdateTovrinReusedParams();
    if (document_) {
      const int rc = gxDEVSetDevice(document_, *record_);
      if (rc == 0)
        gxDEVGetDevice(document_, record_);
      else
        logger().warning("Jobs: gxDEVSetDevice error %d", rc);
    }
  } catch (const VARNMCAException& e) {
    logger().error("Jobs: %s [ERR %d]", e.message().c_str(), e.code());
  }
  jobsActive_ = false;
  jobsRunning_ = false;
  updatingGUI = wasGui;
  prompts().information(parentWidget(), tr("Automatic acquisition"),
                        tr("Automatic acquisitions completed."));
}

void DeviceControlDockWidget::cancel_wait() { waitCancelled_ = true; }

}  // namespace VARN
