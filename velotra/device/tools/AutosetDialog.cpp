/*
 * Follows one device search from start to result through the text fields of the form. The
 * constructor picks the search from the setting's codename and wires the slots, and exec() has
 * prepare() register the watched fields, start the search and then the monitor. From there the
 * monitor's writes drive everything: a changed status or value text fires a slot, and
 * StatusChanged settles success or failure. Success only enables Ok; OkClicked writes the value
 * into the setting. Completion, failure, Stop and Cancel all put back the temporary filter, which
 * only kind 3 uses.
 */
#include "AutosetDialog.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "ModelParameter.h"
#include "Prompts.h"
#include "ui_AutosetDialog.h"

namespace VARN {

namespace {
// The controls and the board binding in prepare() meet under this key, so both have to use the
// same one.
const QString kMap = QStringLiteral("AUTOSET_PARS");
}

// Both refusals are thrown before setupUi and the connections, so no form exists yet when the
// caller catches one.
VARNAutosetDialog::VARNAutosetDialog(ModelParameter* setting, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::VARNAutosetDialog>()), setting_(setting) {
  const std::string codename = setting ? setting->getCodename() : std::string();
  search_ = autoset::searchOfSetting(codename);
  if (!search_)
    throw VARNMCAException::formatted(-1, "Unsupported parameter for autoset: %s",
                                      codename.c_str());
  channel_ = dynamic_cast<Channel*>(setting->getOwner());
  if (!channel_)
    throw VARNMCAException::formatted(-1, "Parameter %s doesn't belong to channel.",
                                      codename.c_str());
  board_ = channel_->getBoard();
  filter_ = autoset::TemporaryFilter(channel_);
  ui_->setupUi(this);
  ui_->lineEdit_Warning->setToolTip(autoset::warningToolTip(search_->kind));
  if (search_->kind == 3) {
    ui_->label_Parameter->setText(tr("Pole-Zero adjustment"));
    hasReliability_ = autoset::installPoleZeroDisplay(board_);
    if (!hasReliability_) ui_->lineEdit_CurrReliab->setText(tr("Not supported"));
  } else {
    ui_->label_Parameter->setText(QString::fromStdString(setting->getName()));
  }
  connect(ui_->lineEdit_CurrStatus, &QLineEdit::textChanged, this,
          &VARNAutosetDialog::StatusChanged);
  connect(ui_->lineEdit_CurrReliab, &QLineEdit::textChanged, this,
          &VARNAutosetDialog::ReliabChanged);
  // Grades are counted only for a pole-zero search on a board that reports them; other searches
  // end by the status field alone.
  if (search_->kind == 3 && hasReliability_)
    connect(ui_->lineEdit_CurrValue, &QLineEdit::textChanged, this,
            &VARNAutosetDialog::CheckReliability);
  connect(ui_->pushButton_ok, &QPushButton::clicked, this, &VARNAutosetDialog::OkClicked);
  connect(ui_->pushButton_cancel, &QPushButton::clicked, this, &VARNAutosetDialog::CancelClicked);
  connect(ui_->pushButton_stop, &QPushButton::clicked, this, &VARNAutosetDialog::StopClicked);
}

VARNAutosetDialog::~VARNAutosetDialog() { monitor.stop(); }

// Every field is registered before startAutoset, and the monitor starts last. If keep() or
// startAutoset throws, the exception goes through to exec(), which stops the monitor and reports
// it as a start error.
void VARNAutosetDialog::prepare() {
  monitor.stop();
  monitor.addControl(kMap, QString::fromLatin1(search_->value), ui_->lineEdit_CurrValue);
  monitor.setMapParametrized(kMap, board_);
  monitor.setPeriod(300);
  // Kind 1 passes no warning field, so nothing is watched for it.
  autoset::watchSearch(monitor, board_, *search_, ui_->lineEdit_CurrStatus,
                       search_->kind == 1 ? nullptr : ui_->lineEdit_Warning);
  if (search_->kind == 3) {
    if (hasReliability_)
      monitor.addControl(kMap, QString::fromLatin1(PARAM_AUTOSET_TAU_RELIABILITY),
                         ui_->lineEdit_CurrReliab);
    ui_->progressBar->setMaximum(425);
    monitor.addProgressBar(ui_->progressBar);
    // A refused read belongs to the start; a refused write is told apart.
    filter_.keep();
    applyFilter();
  }
  channel_->startAutoset(search_->kind);
  monitor.start();
}

int VARNAutosetDialog::exec() {
  try {
    prepare();
  } catch (const VARNMCAException& e) {
    monitor.stop();
    autoset::reportStartError(this, e);
  }
  return QDialog::exec();
}

// Catches its own error so that prepare() carries on: the search still starts when the filter's
// write is refused.
void VARNAutosetDialog::applyFilter() {
  try {
    filter_.apply();
  } catch (const VARNMCAException& e) {
    autoset::reportFilterError(this, e);
  }
}

// Does nothing for kinds 1 and 2. After a completed search, Cancel brings a second call with false
// through reject(), so restore() has to put up with being called again.
void VARNAutosetDialog::handleTempsettings(bool set) {
  if (search_->kind != 3) return;
  try {
    if (set) {
      filter_.keep();
      filter_.apply();
    } else {
      filter_.restore();
    }
  } catch (const VARNMCAException& e) {
    autoset::reportFilterError(this, e);
  }
}

// A refused stop is reported and goes no further, so callers always get on to stopping the timer
// and restoring the filter.
void VARNAutosetDialog::stopSearch() {
  try {
    channel_->stopAutoset();
  } catch (const VARNMCAException& e) {
    autoset::reportStopError(this, e);
  }
}

// Called by the field's textChanged, so a status repeated tick after tick arrives once. Any text
// other than failed or ready is ignored, and complete_ lets the completion steps run a single
// time.
void VARNAutosetDialog::StatusChanged(const QString& status) {
  if (status == autoset::kFailed) {
    stopSearch();
    monitor.timer.stop();
    handleTempsettings(false);
    return;
  }
  if (status != autoset::kReady || complete_) return;
  complete_ = true;
  monitor.timer.stop();
  // Tells the two ways to Ready apart. With highCount_ at 10 the dialog ended the search itself
  // and must stop the device; at 9 or less the status is taken as the device's own end and no stop
  // is sent.
  if (highCount_ > 9) {
    // Complete by its grade: the device is still searching.
    stopSearch();
    // Set while ReliabChanged is still connected, so the final grade passes through showGrade. The
    // status slot is then cut off, because its failure test comes before the complete_ test and
    // would still act on a late failure.
    ui_->lineEdit_CurrReliab->setText(QStringLiteral("High"));
    disconnect(ui_->lineEdit_CurrStatus, &QLineEdit::textChanged, this,
               &VARNAutosetDialog::StatusChanged);
    disconnect(ui_->lineEdit_CurrReliab, &QLineEdit::textChanged, this,
               &VARNAutosetDialog::ReliabChanged);
    connect(ui_->lineEdit_CurrReliab, &QLineEdit::textChanged, this,
            &VARNAutosetDialog::ReliabMustNotBeChanged);
  }
  // The rest of this tick would step the bar on: it stays full.
  connect(ui_->progressBar, &QProgressBar::valueChanged, this,
          &VARNAutosetDialog::PZBarMustNotBeChanged);
  ui_->pushButton_ok->setEnabled(true);
  ui_->pushButton_stop->setEnabled(false);
  // Maximum, value and the number in PZBarMustNotBeChanged have to stay equal, or the bar would
  // not be held at full.
  ui_->progressBar->setMaximum(100);
  ui_->progressBar->setValue(100);
  ui_->label_Text->setText(tr("Autoset complete for parameter:"));
  ui_->label_PW->setText(tr("Press Ok to apply found value, Cancel to discard it."));
  handleTempsettings(false);
}

void VARNAutosetDialog::ReliabChanged(const QString& status) {
  autoset::showGrade(ui_->lineEdit_CurrReliab, status);
}

// Hangs on the value field, so a tick that leaves the value text as it was counts nothing. Writing
// Ready into the status field calls StatusChanged at once, within this call.
void VARNAutosetDialog::CheckReliability(const QString&) {
  if (complete_) return;
  if (autoset::countHighGrade(ui_->lineEdit_CurrReliab, highCount_)) {
    monitor.timer.stop();
    ui_->lineEdit_CurrStatus->setText(autoset::kReady);
  }
}

// A step to 57 is set back to 100; that emits valueChanged(100), which passes the test and ends
// the recursion.
void VARNAutosetDialog::PZBarMustNotBeChanged(int value) {
  if (value != 100) ui_->progressBar->setValue(100);
}

void VARNAutosetDialog::ReliabMustNotBeChanged(const QString& text) {
  if (text != QLatin1String("High")) ui_->lineEdit_CurrReliab->setText(QStringLiteral("High"));
}

// Reached from the Ok button and from StopClicked after a yes. In both cases the filter was
// restored before the value is written. A refused write is reported, and the dialog still closes
// as accepted.
void VARNAutosetDialog::OkClicked() {
  // Only a value the device reported is written, never one read from an
  // empty field.
  if (const auto value = autoset::shownValue(ui_->lineEdit_CurrValue)) {
    try {
      ModelParameter* p = channel_->getParameter(search_->setting);
      if (!p)
        throw VARNMCAException::formatted(-1, "Parameter %s not supported by channel.",
                                          search_->setting);
      p->setValue(*value);
    } catch (const VARNMCAException& e) {
      autoset::reportSetError(this, e);
    }
  }
  accept();
}

void VARNAutosetDialog::CancelClicked() { reject(); }

// Cleans up even after a completed search, so the device may get a second stop. QDialog::reject
// comes last because it ends the modal loop.
void VARNAutosetDialog::reject() {
  stopSearch();
  monitor.timer.stop();
  handleTempsettings(false);
  QDialog::reject();
}

// Stops first and asks afterwards, so the value in the question no longer moves while the user
// decides.
void VARNAutosetDialog::StopClicked() {
  stopSearch();
  monitor.timer.stop();
  handleTempsettings(false);
  const auto value = autoset::shownValue(ui_->lineEdit_CurrValue);
  // Nothing found yet: there is nothing to set.
  if (!value) {
    // Calls the base class directly: the search is stopped and the filter restored already, and
    // the own reject() would do both again.
    QDialog::reject();
    return;
  }
  const QString number = autoset::numberText(*value);
  QString text;
  switch (search_->kind) {
    case 1: text = tr("Set fine DC-offset to current found value: %1 %?").arg(number); break;
    case 2: text = tr("Set threshold to current found value: %1 LSB?").arg(number); break;
    default:
      // U+03BC is the Greek letter mu, so the unit reads as microseconds.
      text = tr("Set Pole-Zero adjustment to current found value: %1 ").arg(number) +
             QChar(0x03BC) + QStringLiteral("s ?\n");
  }
  if (autoset::askSetFound(this, text))
    OkClicked();
  else
    QDialog::reject();
}

// Replaces the base handler, so the cleanup in reject() runs before the window goes.
void VARNAutosetDialog::closeEvent(QCloseEvent* event) {
  reject();
  event->accept();
}

}  // namespace VARN
