// The sample identifier: the device spectrum's and the document's are kept
// equal, the document's winning while the timer runs.
#include <QCoreApplication>
#include <QDockWidget>
#include <QTimer>

#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "ModelParameter.h"
#include "Prompts.h"
#include "Spectra.h"
#include "PanelForms.h"
#include "gx.h"

namespace VARN {

namespace {

// Gives null both without a spectrum and for a spectrum lacking the parameter; callers treat the
// two alike.
ModelParameter* sampleIdOf(Spectrum* s) {
  return s ? s->getParameter(DATA_PARAM_SPECTRUM_SAMPLE_ID) : nullptr;
}

}  // namespace

void DeviceControlDockWidget::setupSampleIDMonitor() {
  // Stopped first, so that a change to a spectrum without an identifier leaves no timer running
  // from the one before.
  sampleIdTimer_->stop();
  if (!spectrum_) {
    logger().warning("setupSampleIDMonitor: Active Spectrum is null.");
    return;
  }
  if (!sampleIdOf(spectrum_)) {
    logger().warning("setupSampleIDMonitor: Active Spectrum does not support Sample ID param.");
    return;
  }
  // One check each second, the interval being in milliseconds.
  sampleIdTimer_->start(1000);
}

void DeviceControlDockWidget::CheckSampleIDDifferent() {
  logger().debug("CheckSampleID");
  // Without a document there is nothing to follow; an empty text here
  // would wipe the device's identifier.
  QString d;
  if (!document_ || gxSAMGetSampleID(document_, &d) != 0) return;
  logger().debug("CheckSampleIDDifferent %s", d.toUtf8().constData());
  ModelParameter* p = sampleIdOf(spectrum_);
  if (!p) return;
  try {
    // Written only on a difference, so an unchanged identifier costs one read per tick and no
    // write to the device.
    if (QString::fromStdString(p->getValue().toString()) != d) {
      p->setValue(d.toStdString());
      const QSignalBlocker block(outputUi_->lineEdit_sample_id);
      outputUi_->lineEdit_sample_id->setText(d);
    }
  } catch (const VARNMCAException& e) {
    logger().error("An error occurred setting Sample ID: %s [ERR %d]", e.message().c_str(),
                   e.code());
    // Without this the same failure would be logged again each second. Following resumes when
    // setupSampleIDMonitor or SampleIDChanged starts the timer.
    sampleIdTimer_->stop();
  }
}

// Carries the identifier the other way, from the device spectrum outwards: into the parameter map,
// then to the listeners of setSampleID.
void DeviceControlDockWidget::UpdateSampleID() {
  logger().debug("UpdateSampleId");
  ModelParameter* p = sampleIdOf(spectrum_);
  if (!p) return;
  QString id;
  try {
    id = QString::fromStdString(p->getValue().toString());
  } catch (const VARNMCAException& e) {
    logger().error("UpdateSampleID: %s [ERR %d]", e.message().c_str(), e.code());
    return;
  }
  UpdateTovrinParamsMap(p);
  logger().debug("UpdateSampleID: new ID is %s", id.toUtf8().constData());
  emit setSampleID(id);
  logger().debug("UpdateSampleId ok");
}

void DeviceControlDockWidget::SampleIDChanged() {
  logger().debug("SampleIdChanged");
  if (!requireControlRight(outputUi_->pushButton_sample_id)) return;
  // The prompt may stay open for many seconds. A tick during that time, or between the steps
  // below, could put the document's old identifier back over the new one.
  sampleIdTimer_->stop();
  bool ok = false;
  const QString text =
      prompts().text(parentWidget(), tr("Sample ID"), tr("Sample ID"),
                     outputUi_->lineEdit_sample_id->text(), &ok, QLineEdit::Normal);
  if (ok) {
    ModelParameter* p = sampleIdOf(spectrum_);
    if (!p) {
      logger().warning("Active Spectrum doesn't have a parameter named %s",
                       DATA_PARAM_SPECTRUM_SAMPLE_ID);
      // This early return has to restart the timer itself, or following would end here.
      sampleIdTimer_->start(1000);
      return;
    }
    try {
      p->setValue(text.toStdString());
      UpdateTovrinParamsMap(p);
      pushRecord("SampleIDChanged");
      const QSignalBlocker block(outputUi_->lineEdit_sample_id);
      outputUi_->lineEdit_sample_id->setText(text);
      emit setSampleID(text);
    } catch (const VARNMCAException& e) {
      logger().error("An error occurred setting parameter: %s %s [ERR %d]",
                     DATA_PARAM_SPECTRUM_SAMPLE_ID, e.message().c_str(), e.code());
    }
  }
  // Reached after a cancel and after a failed write too, so following resumes in both cases.
  sampleIdTimer_->start(1000);
  logger().debug("SampleIdChanged ok");
}

}  // namespace VARN
