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

void DeviceControlDockWidget::runJobs(const JobPlan& plan) {
  if (!board_ || !channel_) return;
  Channel* const startChannel = channel_;
  Board* const board = board_;
  Channel* other = nullptr;
  if (plan.bothChannels && size_t(plan.otherChannel) < board->channels().size())
    other = board->channels()[size_t(plan.otherChannel)].get();
  const bool both = other != nullptr;
  // The other channel's document, asked anew at each use: its view may
  // have gone since. Without one (no view of that channel is open) the
  // other channel still acquires, and its file is left out.
  const auto secondDocument = [&]() -> void* {
    void* d = both ? channelDocument(plan.boardIndex, plan.otherChannel) : nullptr;
    return d != document_ ? d : nullptr;
  };
  CloseRefusal refusal(parentWidget());

  // finishJobs lowers the flags before its closing message; the guards
  // lower them on any other way out.
  FlagGuard active(jobsActive_), running(jobsRunning_), gui(updatingGUI);
  const bool wasGui = gui.previous();

  const ModelParameter* formatParam = board->getParameter(PARAM_CONFIG_FILE_FORMAT);
  const bool memSnapshot = !formatParam || int(formatParam->currentValue().number) == 0;
  std::string configText;
  bool textKept = false;
  try {
    if (memSnapshot) {
      int32_t count = 0;
      if (GetDeviceConfigsList(&count).contains(QLatin1String(kMemConfig)))
        DeleteConfigDevice(QLatin1String(kMemConfig));
      SaveConfigDevice(QLatin1String(kMemConfig));
    } else {
      configText = board->readConfigFile();
      textKept = true;
    }
  } catch (const VARNMCAException& e) {
    logger().error("Jobs: device settings not kept: %s [ERR %d]", e.message().c_str(), e.code());
  }

  const bool hasChanger = plan.sampleChangerEnabled && plan.hasSampleChanger;
  bool changerBoth = false;
  if (hasChanger) {
    if (both && prompts().question(parentWidget(), tr("Question"),
                                   tr("Sample Changer will be enabled for active channel.\nDo you "
                                      "want to enable it for both channels?"),
                                   QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
      changerBoth = true;
      for (const auto& c : board->channels())
        ConfigureSampleChanger(c.get(), plan.advancePolarity, plan.readyPolarity);
    } else {
      ConfigureSampleChanger(startChannel, plan.advancePolarity, plan.readyPolarity);
    }
  }

  const int wait = plan.wait >= 1 && plan.wait <= 4 ? 5 : std::max(0, plan.wait);
  bool useProcedure = false, procedureDrives = false;
  if (plan.procedureEnabled && !plan.procedureFile.isEmpty()) {
    if (ProcFileHasAcqPresets(plan.procedureFile)) {
      useProcedure = procedureDrives =
          prompts().question(parentWidget(), tr("Warning"),
                             tr("The selected procedure file contains acquisition presets.\nThe "
                                "presets in the configuration files will be ignored.\nContinue "
                                "using the procedure file?"),
                             QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    } else {
      useProcedure = true;
    }
  }
  const QString waitText = tr("Waiting %1 s before starting next planned run.").arg(wait);
  const QString folderA = plan.planKind == 1 ? plan.folderA : QString();
  const QString folderB = plan.planKind == 1 ? plan.folderB : QString();

  try {
    for (int r = 0; r < plan.runs; ++r) {
      const QString fileA = plan.planKind == 1 ? plan.filesA.value(r) : plan.filesA.value(0);
      const QString fileB = plan.planKind == 1 ? plan.filesB.value(r) : plan.filesB.value(0);
      if (plan.planKind == 1 || r == 0) {
        const QString format =
            plan.planKind == 1
                ? QLatin1String(fileA.split(QLatin1Char('.')).last() == QLatin1String("config")
                                    ? kConfigFilter
                                    : kGxmlFilter)
                : plan.formatA;
        if (!loadJobFile(folderA + fileA, format, document_)) break;
        if (both) {
          Model::instance().setActiveChannel(other);
          updateActiveParametrized();
          const QString formatB =
              plan.planKind == 1
                  ? QLatin1String(fileB.split(QLatin1Char('.')).last() == QLatin1String("config")
                                      ? kConfigFilter
                                      : kGxmlFilter)
                  : plan.formatB;
          const QString pathB = folderB + fileB;
          const bool exists = QFileInfo(pathB).isFile();
          if (exists) loadJobFile(pathB, formatB, secondDocument());
          Model::instance().setActiveChannel(startChannel);
          updateActiveParametrized();
          if (!exists && !loadJobFile(pathB, formatB, nullptr)) break;
        }
      }

      DeviceHandle* rec = Model::instance().getDeviceRecord(channel_);
      if (useProcedure && document_) gxDOCClearAcq(document_, true);
      if (procedureDrives) {
        logger().debug("Jobs: emit Loadprocedure.");
        emit LoadProcedure(plan.procedureFile);
        clock_->sleepMs(1000);
      } else {
        if (spectrum_) spectrum_->clear();
        if (both) {
          if (Spectrum* s = other->spectrum()) s->clear();
          if (rec) rec->boardLevel = 1;
        }
        if (rec) {
          const int rc = StartAcquisition(rec);
          if (rc != 0) logger().warning("Jobs: StartAcquisition error %d", rc);
        }
        if (document_) gxMESSetStartNow(document_);
        if (void* second = secondDocument()) gxMESSetStartNow(second);
        clock_->sleepMs(200);
        QCoreApplication::processEvents();
      }

      const QString page =
          BuildJobsSummary(folderA, plan.filesA, r, plan.planKind, plan.runs, procedureDrives,
                           plan.procedureFile, both, folderB, plan.filesB);
      bool aborted = false;
      {
        VARNJobs dialog(channel_, fileA, page, both, both ? fileB : QString(), nullptr);
        prompts().exec(&dialog);
        aborted = dialog.aborted;
      }
      if (rec) {
        const int rc = StopAcquisition(rec);
        if (rc != 0) logger().warning("Jobs: StopAcquisition error %d", rc);
      }
      if (document_) gxMESSetStopNow(document_);
      if (void* second = secondDocument()) gxMESSetStopNow(second);
      clock_->sleepMs(200);
      QCoreApplication::processEvents();
      if (aborted) break;

      if (useProcedure && !procedureDrives) {
        logger().debug("Jobs: emit Loadprocedure.");
        emit LoadProcedure(plan.procedureFile);
        clock_->sleepMs(1000);
      }

      const QString base = jobOutputBase(plan, r);
      std::vector<uint32_t> addresses{0x81A4, 0x81A8, 0x81AC};
      if (QString::fromStdString(board->info().modelName).contains(QLatin1String("QR8831")))
        addresses = {0x81A0, 0x81AC};
      std::vector<uint32_t> values;
      for (uint32_t a : addresses) {
        uint32_t v = 0;
        int32_t rc = 0;
        if (!readRegisterValue(a, &v, &rc)) v = 0;
        values.push_back(v);
      }
      // Append by rewriting: a failed write leaves the earlier lines whole.
      const std::string log = (jobsHomeFolder() + QStringLiteral("/TFile.txt")).toStdString();
      std::string text, error;
      if (QFileInfo::exists(QString::fromStdString(log)) &&
          !velotra::readRegularFile(log, kJobLogMax, &text, &error))
        logger().error("Jobs: job log not read: %s", error.c_str());
      text += jobLogLine(r, QDateTime::currentDateTime(), values, base).toStdString();
      if (!velotra::replaceFile(log, text.data(), text.size(), &error))
        logger().error("Jobs: job log not written: %s", error.c_str());

      const QString nameA = jobOutputName(plan, r, false);
      if (!nameA.isEmpty()) {
        const auto save = [&](void* document, const QString& name) {
          const int rc = !document                ? -1
                         : plan.outputFormat == 0 ? gxWriteGXMLVelotra(document, name)
                                                  : gxExportSPEVelotra(document, name);
          if (rc != 0)
            prompts().critical(parentWidget(), QString(),
                               tr("Document data could not be saved into file..."));
        };
        save(document_, nameA);
        if (both) {
          const QString nameB = jobOutputName(plan, r, true);
          if (void* second = secondDocument())
            save(second, nameB);
          else
            logger().warning("Jobs: no document of channel %d to save as %s", plan.otherChannel,
                             nameB.toUtf8().constData());
        }
      }

      bool cancelled = false;
      if (hasChanger) {
        for (Channel* c : {startChannel, changerBoth ? other : nullptr}) {
          if (!c || cancelled) continue;
          sample_changer_wait changer(c, plan.sampleChangerMode, plan.readyPolarity, dock_);
          cancelled = prompts().exec(&changer) == 0;
        }
      }
      if (cancelled) break;

      if (r < plan.runs - 1 && wait > 0) {
        waitCancelled_ = false;
        QProgressDialog progress(waitText, tr("Cancel"), 0, wait);
        connect(&progress, &QProgressDialog::canceled, this, &DeviceControlDockWidget::cancel_wait);
        QCoreApplication::processEvents();
        QElapsedTimer elapsed;
        elapsed.start();
        // Slept time counts too, so that a clock in virtual time moves the wait.
        qint64 slept = 0;
        for (int seconds = 0; seconds < wait;) {
          seconds = int(std::max(elapsed.elapsed(), slept) / 1000);
          progress.setValue(std::min(seconds, wait));
          QCoreApplication::processEvents();
          if (waitCancelled_) break;
          clock_->sleepMs(200);
          slept += 200;
        }
      }
    }
  } catch (const VARNMCAException& e) {
    logger().error("Jobs: %s [ERR %d]", e.message().c_str(), e.code());
    prompts().critical(parentWidget(), tr("Error"),
                       tr("Automatic acquisitions ended by a device error: %1 [ERR %2]")
                           .arg(QString::fromStdString(e.message()))
                           .arg(e.code()));
  }
  finishJobs(plan, memSnapshot, textKept, configText, startChannel, wasGui);
}

void DeviceControlDockWidget::finishJobs(const JobPlan& plan, bool memSnapshot, bool textKept,
                                         const std::string& configText, Channel* startChannel,
                                         bool wasGui) {
  try {
    if (memSnapshot) {
      LoadConfigDevice(QLatin1String(kMemConfig));
      DeleteConfigDevice(QLatin1String(kMemConfig));
    } else if (textKept && board_) {
      board_->writeConfigFile(configText);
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
