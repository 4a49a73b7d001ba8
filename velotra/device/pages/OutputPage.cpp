/*
 * Keeps the sample identifier in step between the device spectrum and the document, saves the full
 * spectrum with the device's own times, and passes the panel's events on to the lists box. A
 * one-second timer takes the document's identifier to the device, while UpdateSampleID and the
 * user's edit take the device's identifier to the binding. The edit stops the timer first, so that
 * the two directions do not meet. Sample identifier and date-time accesses can throw
 * VARNMCAException, which the methods here catch and log.
 */
#include "OutputPage.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QDir>
#include <QDomDocument>
#include <QTimer>

#include "ActiveNodes.h"
#include "AcquisitionControl.h"
#include "BoardSupervision.h"
#include "Channel.h"
#include "PanelValues.h"
#include "VelotraFileIo.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "DocumentBinding.h"
#include "gx.h"
#include "ListsBox.h"
#include "ModelParameter.h"
#include "PanelRights.h"
#include "Prompts.h"
#include "Spectra.h"
#include "ui_OutputPage.h"

namespace VARN {

using panel::writeWhole;

namespace {

// A missing spectrum and a spectrum without the parameter both give null, so callers need only one
// check.
ModelParameter* sampleIdOf(Spectrum* s) {
  return s ? s->getParameter(DATA_PARAM_SPECTRUM_SAMPLE_ID) : nullptr;
}

}  // namespace

OutputPage::OutputPage(DeviceControlDockWidget& panel)
    : panel_(panel), ui_(std::make_unique<::Ui::OutputPage>()) {
  ui_->setupUi(this);
  // Must follow setupUi, which creates the group box that is handed over here.
  lists_ = new ListsBox(ui_->groupBox_Lists, panel);
  // The page owns the timer as its parent. It stays idle until setupSampleIDMonitor finds a
  // spectrum with the parameter, or until an edit of the identifier ends.
  sampleIdTimer_ = new QTimer(this);
  sampleIdTimer_->setObjectName(QStringLiteral("sampleIdTimer"));
  connect(sampleIdTimer_, &QTimer::timeout, this, &OutputPage::CheckSampleIDDifferent);
}

// Defaulted here because the header only declares Ui::OutputPage, and the unique_ptr needs the
// complete type to delete it.
OutputPage::~OutputPage() = default;

QWidget* OutputPage::fullSaveButton() const { return ui_->pushButton_savespe; }

// Stops the timer before the checks, so a new spectrum that is null or lacks the parameter does
// not inherit the ticks started for the former one.
void OutputPage::setupSampleIDMonitor() {
  sampleIdTimer_->stop();
  if (!panel_.nodes().spectrum) {
    logger().warning("setupSampleIDMonitor: Active Spectrum is null.");
    return;
  }
  if (!sampleIdOf(panel_.nodes().spectrum)) {
    logger().warning("setupSampleIDMonitor: Active Spectrum does not support Sample ID param.");
    return;
  }
  sampleIdTimer_->start(1000);
}

// Runs on each tick and lets the document win: with "A" in the document and "B" on the device, the
// device and the line edit both become "A".
void OutputPage::CheckSampleIDDifferent() {
  logger().debug("CheckSampleID");
  // Without a document there is nothing to follow; an empty text here
  // would wipe the device's identifier.
  QString d;
  if (!panel_.binding().document() || gxSAMGetSampleID(panel_.binding().document(), &d) != 0)
    return;
  logger().debug("CheckSampleIDDifferent %s", d.toUtf8().constData());
  ModelParameter* p = sampleIdOf(panel_.nodes().spectrum);
  if (!p) return;
  try {
    // Comparing first means that a tick with equal identifiers reads the parameter but writes
    // nothing.
    if (QString::fromStdString(p->getValue().toString()) != d) {
      p->setValue(d.toStdString());
      // setText would otherwise emit textChanged, as if the field had been changed by something
      // other than this sync.
      const QSignalBlocker block(ui_->lineEdit_sample_id);
      ui_->lineEdit_sample_id->setText(d);
    }
  } catch (const VARNMCAException& e) {
    logger().error("An error occurred setting Sample ID: %s [ERR %d]", e.message().c_str(),
                   e.code());
    // A device that fails once would otherwise fail and log again every second. The monitor
    // resumes with the next setupSampleIDMonitor or after the next edit.
    sampleIdTimer_->stop();
  }
}

// The opposite direction to the timer's check: the device's identifier goes to the binding and out
// through the panel's signal. A failed read returns before either is touched, so they keep what
// they had.
void OutputPage::UpdateSampleID() {
  logger().debug("UpdateSampleId");
  ModelParameter* p = sampleIdOf(panel_.nodes().spectrum);
  if (!p) return;
  QString id;
  try {
    id = QString::fromStdString(p->getValue().toString());
  } catch (const VARNMCAException& e) {
    logger().error("UpdateSampleID: %s [ERR %d]", e.message().c_str(), e.code());
    return;
  }
  panel_.binding().UpdateTovrinParamsMap(p);
  logger().debug("UpdateSampleID: new ID is %s", id.toUtf8().constData());
  emit panel_.setSampleID(id);
  logger().debug("UpdateSampleId ok");
}

void OutputPage::SampleIDChanged() {
  logger().debug("SampleIdChanged");
  // A refusal returns before the timer is stopped, so the monitor goes on as it was.
  if (!panel_.rights().requireControlRight(ui_->pushButton_sample_id)) return;
  // A tick during the edit would still find the document's old identifier and could write it back
  // to the device. Both ways out below start the timer again.
  sampleIdTimer_->stop();
  bool ok = false;
  const QString text = prompts().text(panel_.parentWidget(), tr("Sample ID"), tr("Sample ID"),
                                      ui_->lineEdit_sample_id->text(), &ok, QLineEdit::Normal);
  if (ok) {
    ModelParameter* p = sampleIdOf(panel_.nodes().spectrum);
    if (!p) {
      logger().warning("Active Spectrum doesn't have a parameter named %s",
                       DATA_PARAM_SPECTRUM_SAMPLE_ID);
      sampleIdTimer_->start(1000);
      return;
    }
    try {
      // The device is written first: if it refuses the text, the exception skips the binding, the
      // record, the line edit and the signal, and all of them keep the old identifier.
      p->setValue(text.toStdString());
      panel_.binding().UpdateTovrinParamsMap(p);
      panel_.binding().pushRecord("SampleIDChanged");
      const QSignalBlocker block(ui_->lineEdit_sample_id);
      ui_->lineEdit_sample_id->setText(text);
      emit panel_.setSampleID(text);
    } catch (const VARNMCAException& e) {
      logger().error("An error occurred setting parameter: %s %s [ERR %d]",
                     DATA_PARAM_SPECTRUM_SAMPLE_ID, e.message().c_str(), e.code());
    }
  }
  sampleIdTimer_->start(1000);
  logger().debug("SampleIdChanged ok");
}

// Checks that the device has both date-times and reads them, lets the document be written to the
// chosen file, then reads that file back and replaces the times in its XML.
void OutputPage::SaveFullSpeGXML() {
  if (!panel_.rights().requireControlRight(ui_->pushButton_savespe)) return;
  ModelParameter* start =
      panel_.nodes().spectrum
          ? panel_.nodes().spectrum->getParameter(DATA_PARAM_SPECTRUM_START_DATETIME)
          : nullptr;
  if (!start) {
    logger().warning("Active Spectrum doesn't have a parameter named %s",
                     DATA_PARAM_SPECTRUM_START_DATETIME);
    ui_->pushButton_savespe->setEnabled(false);
    prompts().critical(
        panel_.parentWidget(), QString(),
        QStringLiteral("Active device doesn't support spectrum START/STOP_DATETIME parameter"));
    return;
  }
  ModelParameter* stop = panel_.nodes().spectrum->getParameter(DATA_PARAM_SPECTRUM_STOP_DATETIME);
  if (!stop) {
    logger().warning("Active Spectrum doesn't have a parameter named %s",
                     DATA_PARAM_SPECTRUM_STOP_DATETIME);
    ui_->pushButton_savespe->setEnabled(false);
    return;
  }
  QString startText, stopText;
  // Both times are read before the dialog opens, so a failed read ends the save before a file is
  // chosen or created.
  try {
    startText = QString::fromStdString(start->getValue().toString());
    stopText = QString::fromStdString(stop->getValue().toString());
  } catch (const VARNMCAException& e) {
    logger().error("An error occurred getting spectrum start/stop datetime:  %s [ERR %d]",
                   e.message().c_str(), e.code());
    prompts().critical(panel_.parentWidget(), QString(),
                       QStringLiteral("Active Spectrum doesn't support START/STOP_DATETIME"));
    return;
  }
  QDir().mkpath(AcquisitionControl::spectrumFolder());  // the dialog opens on it, not on its parent
  const QString file = prompts().saveFileName(
      panel_.parentWidget(), panel::trPanel("Save config file"),
      AcquisitionControl::spectrumFolder(), panel::trPanel("GXML files (*.gxml)"));
  if (file.isEmpty()) return;
  // A missing document and a failed write (a non-zero result) end with the same message, and no
  // patching is tried.
  if (!panel_.binding().document() || gxWriteGXMLVelotra(panel_.binding().document(), file) != 0) {
    prompts().critical(panel_.parentWidget(), QString(),
                       panel::trPanel("Document data could not be saved into file..."));
    return;
  }
  // The written document gets the device's date-times in place of its own;
  // a file that cannot be patched stays as written, and the user is told.
  auto notPatched = [&](const QString& why) {
    logger().warning("SaveFullSpeGXML: date-times not written: %s", why.toUtf8().constData());
    prompts().warning(
        panel_.parentWidget(), panel::trPanel("Save"),
        panel::trPanel("The spectrum was saved, but its start and stop times could not be "
                       "written into it:\n%1")
            .arg(why));
  };
  std::string bytes, why;
  // The read-back is limited to 512u << 20, that is 536,870,912 bytes. A larger file counts as not
  // patched.
  if (!velotra::readRegularFile(QFile::encodeName(file).toStdString(), 512u << 20, &bytes, &why)) {
    notPatched(QString::fromStdString(why));
    return;
  }
  QDomDocument dom;
  QString parseError;
  if (!dom.setContent(QByteArray::fromStdString(bytes), &parseError)) {
    notPatched(parseError);
    return;
  }
  const QDomElement root = dom.documentElement();
  // Only direct children of the root are visited, and every MEASUREMENT among them gets the same
  // pair of times.
  for (QDomElement m = root.firstChildElement(); !m.isNull(); m = m.nextSiblingElement()) {
    if (m.tagName() != QLatin1String("MEASUREMENT")) continue;
    // The first child of START is its text node. A missing or empty START gives a null node and is
    // skipped, so no text is added where there was none. QDom nodes are handles to shared data, so
    // setData on the temporary changes dom itself.
    const QDomNode s = m.firstChildElement(QStringLiteral("START")).firstChild();
    if (!s.isNull()) s.toCharacterData().setData(startText);
    const QDomNode e = m.firstChildElement(QStringLiteral("STOP")).firstChild();
    if (!e.isNull()) e.toCharacterData().setData(stopText);
  }
  QString error;
  if (!writeWhole(file, dom.toByteArray(1) + '\n', &error)) notPatched(error);
}

void OutputPage::beforeRefresh() { lists_->fillOutputFilePaths(); }

void OutputPage::refresh() { lists_->ListsSizeModeChanged(); }

void OutputPage::channelChanged(Channel* channel) {
  lists_->UpdateListsSaveMode();
  if (!channel) return;
  // The timer's first tick comes a second later at the earliest, so UpdateSampleID below hands the
  // device's identifier to the binding before the document's is compared with it.
  setupSampleIDMonitor();
  UpdateSampleID();
}

void OutputPage::parameterChanged(ModelParameter* p) {
  if (!p || p->getCodename() != MODEL_PARAM_CH_ACQUISITION_STARTED) return;
  // The channel is the parameter's owner, not the panel's active one, since the change may concern
  // another channel. The cast gives null when the owner is not a Channel.
  lists_->listsAcquisitionChanged(dynamic_cast<Channel*>(p->getOwner()),
                                  p->currentValue().codename == MODEL_VALUE_TRUE);
}

void OutputPage::afterWrite(ModelParameter* p) {
  Channel* ch = panel_.activeChannel();
  if (panel::isParam(p, ch, DATA_PARAM_LIST_ENABLE)) {
    lists_->HandleListModeSettings();
  } else if (panel::isParam(p, ch, MODEL_PARAM_LIST_SAVEMODE)) {
    lists_->fillOutputFilePaths();
    try {
      ModelParameter* save = ch->getParameter(DATA_PARAM_LIST_SAVEMODE);
      // A save mode of 2 is left as it is; with any other value the parameter takes the index of
      // the format chosen in the lists box.
      if (save && int(save->getValue().number) != 2)
        save->setValue(double(lists_->fileFormatIndex()));
    } catch (const VARNMCAException& e) {
      logger().error("UPDATE_LISTS_FILENAME: An error occurred setting data param  %s [ERR %d]",
                     e.message().c_str(), e.code());
      // The error is logged in either case; only the dialog depends on the supervision.
      if (!panel_.supervision().silentAfterLoss(e))
        prompts().critical(
            panel_.parentWidget(), QStringLiteral("LISTS"),
            QStringLiteral("An error occurred setting data param (see log for details.)"));
    }
  } else if (panel::isParam(p, ch, MODEL_PARAM_CH_MAX_LISTS_FILE_SIZE)) {
    // The part size the mode change puts in its box must reach the channel.
    panel_.throughControls([this] { lists_->ListsSizeModeChanged(); });
  }
}

// Acts on loaded defaults and loaded configurations only; a job file is dealt with in
// afterSettingsReplaced.
void OutputPage::settingsReplaced(SettingsReplaced how) {
  const bool reset = how == SettingsReplaced::DefaultsLoaded;
  if (!reset && how != SettingsReplaced::ConfigurationLoaded) return;
  Channel* ch = panel_.activeChannel();
  if (reset && ch) {
    if (ModelParameter* lists = ch->getParameter(DATA_PARAM_LIST_ENABLE)) try {
        // A refused write is only logged, so the lists box below is switched off in either case.
        lists->setValue(0.0);
      } catch (const VARNMCAException& e) {
        logger().error("ResetToDefault: list mode not switched off: %s [ERR %d]",
                       e.message().c_str(), e.code());
      }
    lists_->switchOff();
  }
  // Comes after the switch-off, so that after a reset it works on the list mode as the reset left
  // it.
  lists_->HandleListModeSettings();
}

void OutputPage::afterSettingsReplaced(SettingsReplaced how) {
  if (how == SettingsReplaced::JobFileLoaded) {
    lists_->HandleListModeSettings();
    lists_->UpdateListsSaveMode();
  } else if (how == SettingsReplaced::ConfigurationLoaded ||
             how == SettingsReplaced::DefaultsLoaded) {
    // The replaced settings can leave another identifier on the device, so it is read again for
    // the binding.
    UpdateSampleID();
    if (how == SettingsReplaced::ConfigurationLoaded) lists_->UpdateListsSaveMode();
  }
}

}  // namespace VARN
