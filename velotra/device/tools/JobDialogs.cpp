/*
 * Holds two modal waits that poll a channel through a VARNMonitor and let the shown status text
 * drive the dialog. A poll's callback writes the status line, its textChanged signal calls
 * StatusChanged or CheckStatus, and those accept the dialog once the awaited text appears. The
 * texts compared in these slots must therefore equal the ones the callbacks write, which is why
 * those are not passed through tr. Both exec overrides prepare the polling before they show
 * anything and may return without showing the dialog.
 */
#include "JobDialogs.h"

#include <QCloseEvent>
#include <cmath>

#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "ModelParameter.h"
#include "Prompts.h"
#include "ui_VARNJobs.h"
#include "ui_sample_changer_wait.h"
#include "varnmca.h"

namespace VARN {

// ---- run progress ----

VARNJobs::VARNJobs(Channel* channel, const QString& fileName, const QString& summary, bool syncJobs,
                   const QString& otherFileName, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::VARNJobs>()), channel_(channel) {
  ui_->setupUi(this);
  QString label = fileName;
  if (syncJobs && channel_) {
    const int index = channel_->getIndex();
    // Synchronised jobs name a pair of channels: index 0 has Ch1 as its partner, and other indices
    // have Ch0.
    label += tr(" for Ch%1").arg(index) + QStringLiteral(", ") + otherFileName +
             tr(" for Ch%1").arg(index == 0 ? 1 : 0);
  }
  ui_->label_filename->setText(label);
  ui_->textEdit_jobs_summary->setHtml(summary);
  connect(ui_->lineEdit_Status, &QLineEdit::textChanged, this, &VARNJobs::StatusChanged);
  connect(ui_->pushButton_stop, &QPushButton::clicked, this, &VARNJobs::StopClicked);
  connect(ui_->pushButton_abort, &QPushButton::clicked, this, &VARNJobs::AbortClicked);
  startMonitoring();
}

// Stops the polling while the widgets that the callbacks write to still exist.
VARNJobs::~VARNJobs() { monitor.stop(); }

void VARNJobs::startMonitoring() {
  monitor.stop();
  ModelParameter* run = channel_ ? channel_->getParameter(PARAM_CH_ACQ_RUN) : nullptr;
  QLineEdit* status = ui_->lineEdit_Status;
  auto number = [](ModelParameter* p) { return p->getValue().number; };
  monitor.addParameter(run);
  monitor.addWidget(status);
  // A value that is not a number counts as running.
  monitor.addCallback(
      [number](ModelParameter* p) { return !(number(p) == 0); },
      [](QObject* w) {
        static_cast<QLineEdit*>(w)->setText(tr("Acquiring spectrum of current run..."));
      });
  // The same parameter and widget are registered a second time with the opposite test, so whatever
  // the value reads, one of the two texts is due.
  monitor.addParameter(run);
  monitor.addWidget(status);
  monitor.addCallback(
      [number](ModelParameter* p) { return number(p) == 0; },
      [](QObject* w) { static_cast<QLineEdit*>(w)->setText(QStringLiteral("Spectrum ready.")); });
  monitor.setPeriod(300);
  monitor.start();
}

int VARNJobs::exec() {
  finished_ = false;
  startMonitoring();
  // The run may have ended between the constructor's poll and this one.
  if (finished_) return result();
  return QDialog::exec();
}

void VARNJobs::StopClicked() {
  monitor.timer.stop();
  finished_ = true;
  accept();
}

void VARNJobs::AbortClicked() {
  // Abort accepts the dialog just as Stop does. The caller has to look at this flag, because the
  // result code is the same for both.
  aborted = true;
  monitor.timer.stop();
  finished_ = true;
  accept();
}

void VARNJobs::StatusChanged(const QString& status) {
  if (status != QLatin1String("Spectrum ready.")) return;
  monitor.timer.stop();
  finished_ = true;
  accept();
}

void VARNJobs::closeEvent(QCloseEvent* event) {
  monitor.timer.stop();
  accept();
  event->accept();
}

// ---- sample-changer wait ----

sample_changer_wait::sample_changer_wait(Channel* channel, int mode, int polarity, QWidget* parent)
    : QDialog(parent),
      advanceMode(mode),
      readyPolarity(polarity),
      ui_(std::make_unique<Ui::sample_changer_wait>()),
      channel_(channel) {
  ui_->setupUi(this);
  if (!channel_) throw VARNMCAException("Invalid channel handler.", std::string(), -1);
  ui_->label_Mode->setText(ui_->label_Mode->text() +
                           (advanceMode == 0 ? tr("  AUTO") : tr("  MANUAL")));
  ui_->pushButton_Advance->setEnabled(advanceMode != 0);
  connect(ui_->lineEdit_Status, &QLineEdit::textChanged, this, &sample_changer_wait::CheckStatus);
  connect(ui_->pushButton_Advance, &QPushButton::clicked, this,
          &sample_changer_wait::AdvanceManually);
  connect(ui_->pushButton_continue, &QPushButton::clicked, this, &sample_changer_wait::OkClicked);
  connect(ui_->pushButton_abort, &QPushButton::clicked, this, &sample_changer_wait::CancelClicked);
}

sample_changer_wait::~sample_changer_wait() { monitor.stop(); }

std::string sample_changer_wait::GetStatusPos(double code) {
  // The code is cut to a whole number first, so 1.7 reads as READY while 0 and 2 read as BUSY.
  // GetStatusNeg takes values that cut to 0 as READY and the rest as BUSY.
  return std::trunc(code) == 1 ? "READY" : "BUSY";
}

std::string sample_changer_wait::GetStatusNeg(double code) {
  return std::trunc(code) != 0 ? "BUSY" : "READY";
}

void sample_changer_wait::prepareMonitoring() {
  monitor.stop();
  monitor.addControl(QStringLiteral("SCHGR_PARS"), QString::fromLatin1(PARAM_CH_SCHGR_LEVEL),
                     ui_->lineEdit_SC_level);
  monitor.setMapParametrized(QStringLiteral("SCHGR_PARS"), channel_);
  ModelParameter* ready = channel_->getParameter(PARAM_CH_SAMPLE_READY);
  monitor.addParameter(ready);
  monitor.addWidget(ui_->lineEdit_Status);
  ready->setFormatter(NumberFormatter());
  // Each poll writes the changer's state, read through the ready polarity:
  // nothing else would, and the wait would never end by itself.
  const int polarity = readyPolarity;
  monitor.addCallback([](ModelParameter*) { return true; },
                      [this, ready, polarity](QObject* w) {
                        const double code = ready->getValue().number;
                        const std::string s =
                            polarity == 0 ? GetStatusPos(code) : GetStatusNeg(code);
                        // Busy counts only once the advance command has been sent; a changer that
                        // was busy before it says nothing about the next sample.
                        if (advanced_ && s == "BUSY") sawBusy_ = true;
                        static_cast<QLineEdit*>(w)->setText(QString::fromStdString(s));
                      });
  ui_->lineEdit_Status->setText(QStringLiteral("BUSY"));
}

void sample_changer_wait::advance() {
  // Sent before anything else changes: if the command throws, advanced_ stays false and the
  // polling is not started.
  channel_->sendCommand(VARN_MCA_CMD_SAMPLE_ADVANCE, 0, 0);
  advanced_ = true;
  monitor.setPeriod(500);
  monitor.start();
}

int sample_changer_wait::exec() {
  try {
    prepareMonitoring();
    if (advanceMode == 0) advance();
  } catch (const VARNMCAException& e) {
    monitor.stop();
    prompts().critical(
        parentWidget(), tr("Sample changer"),
        QString::fromStdString(e.message()) + QStringLiteral(" [ERR %1]").arg(e.code()));
    setResult(QDialog::Rejected);
    return QDialog::Rejected;
  }
  if (readyCount > 0) return result();
  return QDialog::exec();
}

void sample_changer_wait::AdvanceManually() {
  ui_->pushButton_Advance->setEnabled(false);
  try {
    advance();
  } catch (const VARNMCAException& e) {
    monitor.stop();
    prompts().critical(
        this, tr("Sample changer"),
        QString::fromStdString(e.message()) + QStringLiteral(" [ERR %1]").arg(e.code()));
  }
}

void sample_changer_wait::CheckStatus(const QString& value) {
  // If the polls after an advance read READY, BUSY, READY, the first READY is ignored because
  // sawBusy_ is still false, the BUSY sets it, and the second READY ends the wait.
  if (value != QLatin1String("READY") || !sawBusy_) return;
  ++readyCount;
  ui_->progressBar->setMaximum(100);
  ui_->progressBar->setValue(100);
  // The next sample is in place once the input has come back after the
  // advance.
  monitor.timer.stop();
  accept();
}

void sample_changer_wait::OkClicked() { accept(); }
void sample_changer_wait::CancelClicked() { reject(); }

void sample_changer_wait::closeEvent(QCloseEvent* event) {
  // Closing the window counts as continuing, with an accepted result; only the abort button
  // rejects, apart from the device failures in exec.
  monitor.timer.stop();
  accept();
  event->accept();
}

}  // namespace VARN
