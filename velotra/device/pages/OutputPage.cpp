#include "OutputPage.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "ListsBox.h"
#include "ModelParameter.h"
#include "Prompts.h"
#include "Spectra.h"
#include "gx.h"
#include "ui_OutputPage.h"

namespace VARN {

namespace {

ModelParameter* sampleIdOf(Spectrum* s) {
  return s ? s->getParameter(DATA_PARAM_SPECTRUM_SAMPLE_ID) : nullptr;
}

}  // namespace

OutputPage::OutputPage(DeviceControlDockWidget& panel)
    : panel_(panel), ui_(std::make_unique<::Ui::OutputPage>()) {
  ui_->setupUi(this);
  lists_ = new ListsBox(ui_->groupBox_Lists, panel);
  sampleIdTimer_ = new QTimer(this);
  sampleIdTimer_->setObjectName(QStringLiteral("sampleIdTimer"));
  connect(sampleIdTimer_, &QTimer::timeout, this, &OutputPage::CheckSampleIDDifferent);
}

OutputPage::~OutputPage() = default;

QWidget* OutputPage::fullSaveButton() const { return ui_->pushButton_savespe; }

void OutputPage::setupSampleIDMonitor() {
  sampleIdTimer_->stop();
  if (!panel_.activeSpectrum()) {
    logger().warning("setupSampleIDMonitor: Active Spectrum is null.");
    return;
  }
  if (!sampleIdOf(panel_.activeSpectrum())) {
    logger().warning("setupSampleIDMonitor: Active Spectrum does not support Sample ID param.");
    return;
  }
  sampleIdTimer_->start(1000);
}

void OutputPage::CheckSampleIDDifferent() {
  logger().debug("CheckSampleID");
  // Without a document there is nothing to follow; an empty text here
  // would wipe the device's identifier.
  QString d;
  if (!panel_.document() || gxSAMGetSampleID(panel_.document(), &d) != 0) return;
  logger().debug("CheckSampleIDDifferent %s", d.toUtf8().constData());
  ModelParameter* p = sampleIdOf(panel_.activeSpectrum());
  if (!p) return;
  try {
    if (QString::fromStdString(p->getValue().toString()) != d) {
      p->setValue(d.toStdString());
      const QSignalBlocker block(ui_->lineEdit_sample_id);
      ui_->lineEdit_sample_id->setText(d);
    }
  } catch (const VARNMCAException& e) {
    logger().error("An error occurred setting Sample ID: %s [ERR %d]", e.message().c_str(),
                   e.code());
    sampleIdTimer_->stop();
  }
}

void OutputPage::UpdateSampleID() {
  logger().debug("UpdateSampleId");
  ModelParameter* p = sampleIdOf(panel_.activeSpectrum());
  if (!p) return;
  QString id;
  try {
    id = QString::fromStdString(p->getValue().toString());
  } catch (const VARNMCAException& e) {
    logger().error("UpdateSampleID: %s [ERR %d]", e.message().c_str(), e.code());
    return;
  }
  panel_.UpdateTovrinParamsMap(p);
  logger().debug("UpdateSampleID: new ID is %s", id.toUtf8().constData());
  emit panel_.setSampleID(id);
  logger().debug("UpdateSampleId ok");
}

void OutputPage::SampleIDChanged() {
  logger().debug("SampleIdChanged");
  if (!panel_.requireControlRight(ui_->pushButton_sample_id)) return;
  sampleIdTimer_->stop();
  bool ok = false;
  const QString text = prompts().text(panel_.parentWidget(), tr("Sample ID"), tr("Sample ID"),
                                      ui_->lineEdit_sample_id->text(), &ok, QLineEdit::Normal);
  if (ok) {
    ModelParameter* p = sampleIdOf(panel_.activeSpectrum());
    if (!p) {
      logger().warning("Active Spectrum doesn't have a parameter named %s",
                       DATA_PARAM_SPECTRUM_SAMPLE_ID);
      sampleIdTimer_->start(1000);
      return;
    }
    try {
      p->setValue(text.toStdString());
      panel_.UpdateTovrinParamsMap(p);
      panel_.pushRecord("SampleIDChanged");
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

}  // namespace VARN
