// Acquisition starts and stops as the panel sees them, the start and stop
// modes, and the spectrum files of the panel.
#include "AcquisitionControl.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <vector>

#include "Board.h"
#include "BoardCommands.h"
#include "BoardSupervision.h"
#include "Channel.h"
#include "Codenames.h"
#include "CustomDialog.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "DocumentBinding.h"
#include "DocumentState.h"
#include "Model.h"
#include "ModelParameter.h"
#include "PanelValues.h"
#include "Prompts.h"
#include "Sarvok.h"
#include "SettingsPage.h"
#include "Spectra.h"
#include "VelotraFileIo.h"
#include "gx.h"
#include "ui_DeviceControlDock.h"
#include "varnmca.h"

namespace VARN {

using panel::writeWhole;

using panel::currentCodenameOf;
using panel::holdsTrue;
using panel::isExtStartMode;
using panel::numberOf;
using panel::trPanel;

namespace {

// Any value other than FALSE counts as recording waveforms. Such boards are passed over in the
// start and stop handling below: no copy of the settings, no reset count, no presets.
bool recordsWaveforms(const Board* board) {
  return currentCodenameOf(board, PARAM_WAVEFORMS) != "FALSE";
}

// Six significant digits, the shortest of fixed and exponent notation.
QString real(double x) { return QString::number(x, 'g', 6); }

// A device name as a file-name piece: nothing that leaves the folder or
// that a file system refuses.
QString safeName(const QString& name) {
  // Works character by character: ASCII letters and digits, '-', '_' and '.' stay, anything else
  // becomes '_', so "MCA 5/2" turns into "MCA_5_2". The test against 128 is needed because
  // isLetterOrNumber() also accepts accented and non-Latin letters.
  QString out;
  for (QChar c : name)
    out += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') ||
                   c == QLatin1Char('_') || c == QLatin1Char('.')
               ? c
               : QLatin1Char('_');
  // Dots inside a name are harmless, but leading ones could form ".." or a hidden file, so "..a"
  // becomes "__a".
  for (int i = 0; i < out.size() && out[i] == QLatin1Char('.'); ++i) out[i] = QLatin1Char('_');
  return out.isEmpty() ? QStringLiteral("device") : out;
}

}  // namespace

// The panel is the QObject parent and so deletes this object; panel_ and at_ stay usable for as
// long as it lives.
AcquisitionControl::AcquisitionControl(DeviceControlDockWidget& panel)
    : QObject(&panel), panel_(panel), at_(panel.nodes()) {
  // Another document may already be acquiring when it becomes the active one. Taking over its
  // state here keeps documentBusyChanged() from mistaking that run for a fresh start and showing
  // the armed notice.
  connect(&panel.binding(), &DocumentBinding::activeChanged, this, [this] {
    velotra::DocumentState* state = panel_.binding().boundState();
    documentAcquiring_ = state && state->busy() == velotra::DocumentState::Busy::Acquiring;
  });
  connect(&panel.binding(), &DocumentBinding::busyChanged, this,
          &AcquisitionControl::documentBusyChanged);
}

void AcquisitionControl::setIdleControls(bool idle) {
  Ui_DeviceControlDockWidget* u = panel_.form();
  // The device import button is switched only for a board without configuration text support; in
  // the other cases its state is left as it is.
  if (at_.board && !at_.board->info().configTextSupport) u->pushButton_Import_dev->setEnabled(idle);
  u->pushButton_Save_dev->setEnabled(idle);
  u->pushButton_Import_file->setEnabled(idle);
  u->pushButton_reset->setEnabled(idle);
  for (SettingsPage* page : panel_.pages()) page->setAcquisitionIdle(idle);
}

// "Velotra_last" holds the settings of the latest start; a failure only
// costs that copy, never the run.
void AcquisitionControl::rewriteLastConfiguration(Board* board) {
  static char name[] = "Velotra_last";
  // The old copy is deleted before the new one is saved under the same name. The save is tried
  // even when the delete fails, and both errors end in the log only.
  const int32_t del =
      VARN_MCA_SendCommand(board->getHandle(), VARN_MCA_CMD_CONFIG_DELETE, 1, 0, name);
  if (del != 0) logger().warning("Start acquisition: delete configuration error %d", del);
  const int32_t save =
      VARN_MCA_SendCommand(board->getHandle(), VARN_MCA_CMD_CONFIG_SAVE, 1, 0, name);
  if (save != 0) logger().warning("Start acquisition: save configuration error %d", save);
}

// Reacts to a change of a channel's started parameter. A parameter whose owner is not a channel is
// ignored, and so is any change while the panel shows no channel.
void AcquisitionControl::acquisitionChanged(ModelParameter* p) {
  auto* ch = dynamic_cast<Channel*>(p->getOwner());
  if (!ch || !at_.channel) return;
  const bool started = p->currentValue().codename == MODEL_VALUE_TRUE;
  Channel* other = nullptr;
  // Only a board with exactly two channels has a partner to look at: index 0 finds the second
  // entry, any other index the first.
  if (at_.board && at_.board->channels().size() == 2)
    other = at_.board->channels()[ch->getIndex() == 0 ? 1 : 0].get();
  const bool otherStarted = other && holdsTrue(other, MODEL_PARAM_CH_ACQUISITION_STARTED);
  const std::string mode = currentCodenameOf(ch, MODEL_PARAM_CH_STARTMODE);
  // The controls act on the whole board, so they come back only when neither channel is running;
  // stopping one while its partner still counts leaves them disabled.
  setIdleControls(!started && !otherStarted);

  if (started) {
    if (isExtStartMode(mode) && ch->spectrum()) {
      try {
        // Counts left from the previous run must go before the new one adds to them. If the clear
        // throws, the restart of the measurement is skipped as well and the run goes on.
        ch->spectrum()->clear();
        // Each external start is a measurement of its own.
        if (ch == at_.channel) restartMeasurement();
      } catch (const VARNMCAException& e) {
        logger().error("Clear spectrum at start: %s [ERR %d]", e.message().c_str(), e.code());
      }
    }
    for (Board* b : Model::instance().boards()) {
      if (recordsWaveforms(b)) continue;
      logger().info("Data acquisition started for channel %s.", ch->getName().c_str());
      const ModelParameter* format =
          at_.board ? at_.board->getParameter(PARAM_CONFIG_FILE_FORMAT) : nullptr;
      // The fraction is cut off, so only a format value that truncates to 0 leads to a new copy.
      // Without the parameter no copy is made.
      if (format && std::trunc(format->currentValue().number) == 0) rewriteLastConfiguration(b);
    }
  } else {
    for (Board* b : Model::instance().boards()) {
      if (recordsWaveforms(b)) continue;
      const auto& list = b->channels();
      for (size_t i = 0; i < list.size(); ++i) {
        Channel* c = list[i].get();
        logger().info("Ddata acquisition stopped for channel %s.", ch->getName().c_str());
        // A channel without a connection has no record, and nothing to count.
        DeviceHandle* r = Model::instance().getDeviceRecord(c);
        if (!r) continue;
        // The count is taken and set back to zero in one go, so that the next stop reports only
        // resets that came after this one.
        int64_t resets = r->statusEvents;
        r->statusEvents = 0;
        // Here the two channels are reported together. With counts of 2 and 3 the first pass shows
        // one message with 5 and zeroes both, and the second pass then finds 0 and stays silent.
        if ((r->boardLevel || r->skipStartStop) && list.size() > 1) {
          DeviceHandle* o = Model::instance().getDeviceRecord(list[i == 0 ? 1 : 0].get());
          if (o) {
            resets += o->statusEvents;
            o->statusEvents = 0;
          }
        }
        if (resets != 0)
          prompts().information(
              panel_.parentWidget(), trPanel("timestamp reset"),
              trPanel(
                  "Timestamp reset detected in current acquisition. Total number of resets: %1.")
                  .arg(resets));
      }
    }
  }
  // The pages hear of the change before the presets are checked below, since that check runs
  // through the same pages.
  for (SettingsPage* page : panel_.pages()) page->acquisitionChanged(ch, started);

  if (ch == at_.channel && at_.board && !recordsWaveforms(at_.board)) {
    if (started) {
      presetsHandled_ = false;
    } else if (!presetsHandled_) {
      // A stop can be reported more than once for one start. The flag is set before the call, so a
      // further report arriving while the presets are being handled does not run them again; the
      // next start clears it.
      presetsHandled_ = true;
      HandleAcqPresets();
      // The document refuses the record while its run holds it; once the
      // view has taken the stop, the presets as the device has them now
      // (cleared when the user ignored them) go there.
      QTimer::singleShot(0, this, [this] {
        for (SettingsPage* page : panel_.pages()) page->stopTaken();
      });
    }
  }
}

// Writes a start mode to the device, with a HandleBoardAcqRun() call before and after that share
// one flag per channel. It returns false without touching the device when there is no channel or
// the channel lacks the parameter.
bool AcquisitionControl::SetHwStartMode(Channel* c, const QString& mode) {
  ModelParameter* p = c ? c->getParameter(PARAM_CH_STARTMODE) : nullptr;
  if (!p) return false;
  Board* b = c->getBoard();
  // The same vector must go to both HandleBoardAcqRun() calls. It is sized from the board's
  // channels and stays empty without a board.
  std::vector<uint8_t> flags(b ? b->channels().size() : 0, 0);
  HandleBoardAcqRun(b, flags, 4);
  auto failed = [&](const VARNMCAException& e) {
    prompts().critical(panel_.parentWidget(), trPanel("Set start mode"),
                       trPanel("An error occurred setting start mode: %1 [ERR %2]")
                           .arg(QString::fromStdString(e.message()))
                           .arg(e.code()));
  };
  for (const auto& entry : p->getValues()) {
    // Only a mode that the parameter itself lists is ever written.
    if (QString::fromStdString(entry->codename) != mode) continue;
    if (ModelParameter* clock = b ? b->getParameter(PARAM_DT_EXT_CLOCK) : nullptr) {
      try {
        // The clock setting is 1 for START_MODE_SYNC and 0 for every other mode. It is written
        // before the mode, with a pause of 300 ms in between; a board without this parameter goes
        // straight to the mode.
        clock->setValue(mode == QLatin1String("START_MODE_SYNC") ? 1.0 : 0.0);
        panel_.clock()->sleepMs(300);
      } catch (const VARNMCAException& e) {
        failed(e);
        break;
      }
    }
    try {
      p->setValue(mode.toStdString());
    } catch (const VARNMCAException& e) {
      failed(e);
      return false;
    }
    break;
  }
  HandleBoardAcqRun(b, flags, 2);
  return true;
}

// The armed notice says that the acquisition now waits for the external
// signal: true once the user has started it, not when the mode is chosen.
void AcquisitionControl::documentBusyChanged() {
  velotra::DocumentState* state = panel_.binding().boundState();
  const bool acquiring = state && state->busy() == velotra::DocumentState::Busy::Acquiring;
  // Only the step from not acquiring to acquiring counts as a start. Other busy changes during the
  // same run find documentAcquiring_ already true and bring no second notice.
  const bool started = acquiring && !documentAcquiring_;
  documentAcquiring_ = acquiring;
  if (!started || !at_.channel ||
      !isExtStartMode(currentCodenameOf(at_.channel, MODEL_PARAM_CH_STARTMODE)))
    return;
  // After the start command has run to its end.
  QTimer::singleShot(0, this, [this] {
    // The state is fetched again because the run may have ended, or another document may have been
    // bound, before the timer fired. With this object as context, the call is dropped if the
    // object is gone by then.
    velotra::DocumentState* now = panel_.binding().boundState();
    if (now && now->busy() == velotra::DocumentState::Busy::Acquiring)
      panel_.supervision().execNotice(custom_dialog::ArmedAcquisition);
  });
}

void AcquisitionControl::HandleAcqPresets() {
  logger().debug("HandleAcqPresets");
  // Nothing is checked while jobs are running.
  if (jobsRunning || !at_.channel) return;
  for (SettingsPage* page : panel_.pages()) page->checkStopPresets();
}

void AcquisitionControl::updateStartModeFlag() {
  if (!at_.channel) return;
  DeviceHandle* record = Model::instance().getDeviceRecord(at_.channel);
  logger().debug("3 custom handle is %p", static_cast<void*>(record));
  if (!record) return;
  // The flag follows the configured start mode alone: 0 for START_MODE_SW, 1 for any other mode.
  record->stopPending =
      panel::codenameOf(at_.channel, PARAM_CH_STARTMODE) == "START_MODE_SW" ? 0 : 1;
}

QString AcquisitionControl::spectrumFolder() {
  return QDir::homePath() + QStringLiteral("/Velotra/Spectra");
}

QString AcquisitionControl::runFileName(const QString& deviceName, int32_t serial, int channel,
                                        const QDateTime& when) {
  // For the name "MCA 2", serial 17 and channel 1 the result begins with "MCA_2_SN_17_ch1_",
  // followed by date and time. The time is given to the second, so two calls within one second
  // yield the same name.
  return safeName(deviceName) + QStringLiteral("_SN_") + QString::number(serial) +
         QStringLiteral("_ch") + QString::number(channel) +
         when.toString(QStringLiteral("_yyyyMMdd-hhmmss")) + QStringLiteral(".gxml");
}

void AcquisitionControl::SaveSpeFile(QString filename) { saveSpe(filename); }

bool AcquisitionControl::saveSpe(const QString& filename) {
  // QFileDialog returns a null string when the user cancels, which ends here without a message.
  if (filename.isNull()) return false;
  try {
    // Reading the parameters can throw; the exception is turned into a log entry, a message and a
    // false result, so callers need no handler of their own.
    return writeSpeFile(filename);
  } catch (const VARNMCAException& e) {
    logger().error("SaveSpeFile: %s [ERR %d]", e.message().c_str(), e.code());
    prompts().critical(panel_.parentWidget(), trPanel("Save"),
                       QStringLiteral("Error getting energy spectrum from device.\n"));
  }
  return false;
}

// Collects the counts, times and calibration and builds the whole text in memory before the file
// is written, so a failed device read leaves an existing file untouched.
bool AcquisitionControl::writeSpeFile(const QString& filename) {
  if (!at_.spectrum) {
    prompts().critical(panel_.parentWidget(), trPanel("Save"),
                       QStringLiteral("Error getting energy spectrum from device.\n"));
    return false;
  }
  // The device writes at most its buffer length, whatever NBINS says.
  const int maxLen = ENERGYSPECTRUM_MAXLEN > 0 ? ENERGYSPECTRUM_MAXLEN : 0;
  // Holds the bin count between 0 and the buffer length, so the loop over the counts cannot run
  // past the vector: a negative NBINS gives 0, one above the limit gives the limit.
  int n = int(std::min<double>(std::max(0.0, numberOf(at_.spectrum, PARAM_ENERGY_SPECTRUM_NBINS)),
                               double(maxLen)));
  std::vector<uint32_t> counts(size_t(maxLen), 0u);
  uint64_t realNs = 0, liveNs = 0;
  const int32_t rc = VARN_MCA_GetData(at_.spectrum->getHandle(), VARN_MCA_DATA_SPECTRUM, 0x7,
                                      counts.data(), &realNs, &liveNs);
  if (rc != 0) {
    logger().error("SaveSpeFile: save spectrum error %d", rc);
    prompts().critical(panel_.parentWidget(), trPanel("Save"),
                       QStringLiteral("Error getting energy spectrum from device.\n"));
    return false;
  }
  QString sampleId;
  // Without a document the sample ID stays empty, but its line is still written, so the layout of
  // the file does not change.
  if (panel_.binding().document()) gxSAMGetSampleID(panel_.binding().document(), &sampleId);
  const QString sep = QStringLiteral("\t ");
  const QString eol = QStringLiteral("\r\n");
  QString text;
  text += QStringLiteral("$SPEC_ID:") + eol + sampleId + eol;
  text += QStringLiteral("$DATE_MEA:") + eol +
          QDateTime::currentDateTime().toString(QStringLiteral("MM-dd-yyyy hh:mm:ss")) + eol;
  // The keyword alone on its line: readers match it exactly, and a blank
  // after it would lose the times.
  text += QStringLiteral("$MEAS_TIM:") + eol + real(double(liveNs) / 1e9) + sep +
          real(double(realNs) / 1e9) + eol;
  text += QStringLiteral("$SPEC_CAL:") + eol +
          real(numberOf(at_.spectrum, PARAM_ENERGY_SPECTRUM_CAL_OFFSET)) + sep +
          real(numberOf(at_.spectrum, PARAM_ENERGY_SPECTRUM_CAL_SLOPE)) + sep +
          real(numberOf(at_.spectrum, PARAM_ENERGY_SPECTRUM_CAL_QTERM)) + eol;
  // The channel range of the counts that follow, so that a reader places
  // them at channel 0 (the discriminator levels would shift them).
  text += QStringLiteral("$DATA:") + eol + QString::number(0) + sep +
          QString::number(n > 0 ? n - 1 : 0) + eol;
  // One line per channel of the range just written: 1024 bins give the range 0 to 1023 and 1024
  // lines. With no bins the range reads 0 to 0 and no count follows.
  for (int i = 0; i < n; ++i) text += QString::number(counts[size_t(i)]) + eol;
  QString error;
  if (!writeWhole(filename, text.toUtf8(), &error)) {
    logger().error("SaveSpeFile: %s", error.toUtf8().constData());
    prompts().critical(panel_.parentWidget(), trPanel("Save"), error);
    return false;
  }
  return true;
}

void AcquisitionControl::BrowseDirSpe() {
  const QString dir = prompts().existingDirectory(
      panel_.parentWidget(), trPanel("Spectra output directory"), QDir::homePath());
  if (dir.isEmpty() || !at_.channel || !at_.spectrum) return;
  ModelParameter* p = at_.spectrum->getParameter(MODEL_PARAM_SPECTRUM_SAVE_FILENAME_LOCAL);
  if (!p) return;
  try {
    // Only the path is stored in the spectrum's parameter; no file is written here. Channel 1 gets
    // "spectrum_ch1.txt" in the chosen folder, passed on as UTF-8 so that folder names outside
    // ASCII survive.
    p->setValue((dir + QStringLiteral("/spectrum_ch") + QString::number(at_.channel->getIndex()) +
                 QStringLiteral(".txt"))
                    .toUtf8()
                    .toStdString());
  } catch (const VARNMCAException& e) {
    logger().error("BrowseDirSpe: %s [ERR %d]", e.message().c_str(), e.code());
  }
}

void AcquisitionControl::SaveRunSpeGXML() {
  const QString folder = spectrumFolder();
  // Starts as a failure, so a lacking document, board or channel, or a folder that cannot be
  // created, ends in the same message as a failed write. mkpath() also succeeds when the folder
  // already exists.
  int rc = -1;
  if (panel_.binding().document() && at_.board && at_.channel && QDir().mkpath(folder)) {
    const QString path = folder + QLatin1Char('/') +
                         runFileName(QString::fromStdString(at_.board->info().modelName),
                                     int32_t(at_.board->info().serial), at_.channel->getIndex(),
                                     QDateTime::currentDateTime());
    rc = gxWriteGXMLVelotra(panel_.binding().document(), path);
  }
  if (rc != 0)
    prompts().critical(panel_.parentWidget(), QString(),
                       trPanel("Document data could not be saved into file..."));
}

void AcquisitionControl::showFinalFigures() {
  // Does nothing while no document is bound.
  if (velotra::DocumentState* state = panel_.binding().boundState()) state->showFinalFigures();
}

void AcquisitionControl::restartMeasurement() {
  // Called when an external start has cleared the shown channel's spectrum, so that the document
  // begins anew along with the device.
  if (velotra::DocumentState* state = panel_.binding().boundState()) state->restartMeasurement();
}

}  // namespace VARN
