/*
 * Runs the searches for all three settings of a channel together and offers their results in one
 * step. prepare() watches each kind's value and status on the shared board map, applies the
 * temporary filter and starts the searches; after that the monitor's writes into the fields fire
 * the slots. The first two kinds only record their result when ready, while the pole-zero status
 * decides the end: it freezes the fields, enables Accept and stops everything. A failure in one
 * search stops all of them. OkClicked writes the values shown, setting by setting.
 */
#include "AutosetDialogAdvanced.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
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
#include "ui_AutosetDialogAdvanced.h"

namespace VARN {

namespace {
// One key serves all three searches; the controls and the board binding have to agree on it.
const QString kMap = QStringLiteral("AUTOSET_PARS");
const QChar kMu(0x03BC);

// Lets the initializer list refuse a null channel, before the constructor's body asks it for its
// settings.
Channel* checked(Channel* c) {
  if (!c) throw VARNMCAException("Invalid channel handler.", std::string(), -1);
  return c;
}
}  // namespace

VARNAutosetDialogAdvanced::VARNAutosetDialogAdvanced(Channel* channel, bool* deviceLost,
                                                     QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::VARNAutosetDialogAdvanced>()),
      channel_(checked(channel)),
      board_(channel->getBoard()),
      filter_(channel) {
  ui_->setupUi(this);
  // The flag is kept by address, so the caller's variable has to live as long as the monitor can
  // use it.
  monitor.lostFlag = deviceLost;
  ui_->lineEdit_status->setText(
      tr("Autoset in progress. Please wait, it may take some time ... Press Stop or Cancel to "
         "quit."));
  // Kinds count from 1 and the array from 0: kind 2, the threshold, lands in settings_[1]. The
  // same shift is used in prepare() and OkClicked.
  for (int k = 1; k <= 3; ++k)
    settings_[k - 1] = channel_->getParameter(autoset::searchOfKind(k).setting);
  // A setting the channel lacks leaves its group greyed, and Accept skips it.
  QGroupBox* groups[3] = {ui_->groupBox_DCO, ui_->groupBox_THR, ui_->groupBox_PZ};
  for (int i = 0; i < 3; ++i) groups[i]->setEnabled(settings_[i] != nullptr);
  if (settings_[0]) ui_->groupBox_DCO->setTitle(QString::fromStdString(settings_[0]->getName()));
  if (settings_[1]) ui_->groupBox_THR->setTitle(QString::fromStdString(settings_[1]->getName()));
  // Appends to the label's own text, so it belongs in the constructor, where it runs once; a
  // repeat would add a second unit.
  ui_->label_CurrValue->setText(ui_->label_CurrValue->text() + QStringLiteral(" [") + kMu +
                                QStringLiteral("s]"));
  // Only the pole-zero completion in PZStatusChanged enables it again.
  ui_->pushButton_ok->setEnabled(false);
  connect(ui_->lineEdit_CurrStatus_dco, &QLineEdit::textChanged, this,
          &VARNAutosetDialogAdvanced::DCOStatusChanged);
  connect(ui_->lineEdit_CurrStatus_thr, &QLineEdit::textChanged, this,
          &VARNAutosetDialogAdvanced::THRStatusChanged);
  connect(ui_->lineEdit_CurrStatus_pz, &QLineEdit::textChanged, this,
          &VARNAutosetDialogAdvanced::PZStatusChanged);
  connect(ui_->lineEdit_CurrReliab_pz, &QLineEdit::textChanged, this,
          &VARNAutosetDialogAdvanced::ReliabChanged);
  connect(ui_->lineEdit_CurrValue_pz, &QLineEdit::textChanged, this,
          &VARNAutosetDialogAdvanced::CheckReliability);
  connect(ui_->pushButton_ok, &QPushButton::clicked, this, &VARNAutosetDialogAdvanced::OkClicked);
  connect(ui_->pushButton_cancel, &QPushButton::clicked, this,
          &VARNAutosetDialogAdvanced::CancelClicked);
  connect(ui_->pushButton_stop, &QPushButton::clicked, this,
          &VARNAutosetDialogAdvanced::StopClicked);
}

VARNAutosetDialogAdvanced::~VARNAutosetDialogAdvanced() { monitor.stop(); }

// Any kind other than 1 or 2 yields the pole-zero field, so callers have to pass 1 to 3.
QLineEdit* VARNAutosetDialogAdvanced::valueField(int kind) const {
  return kind == 1   ? ui_->lineEdit_CurrValue_dco
         : kind == 2 ? ui_->lineEdit_CurrValue_thr
                     : ui_->lineEdit_CurrValue_pz;
}

// Leaves its result in current_, which prepare() uses right after each call. hasReliability_ is
// set only in the pass for kind 3, so it means something only once that pass is done.
void VARNAutosetDialogAdvanced::SetupParamAutoset(const QString& codename) {
  const autoset::Search* s = autoset::searchOfSetting(codename.toStdString());
  if (!s)
    throw VARNMCAException::formatted(-1, "Unsupported parameter for autoset: %s",
                                      codename.toUtf8().constData());
  current_ = s;
  board_ = channel_->getBoard();
  if (s->kind == 2) ui_->lineEdit_Warning_thr->setToolTip(autoset::warningToolTip(2));
  if (s->kind == 3) {
    ui_->lineEdit_Warning_pz->setToolTip(autoset::warningToolTip(3));
    hasReliability_ = autoset::installPoleZeroDisplay(board_);
    if (!hasReliability_) ui_->lineEdit_CurrReliab_pz->setText(tr("Not supported"));
  }
}

// Fields first, then the filter, the searches and last the monitor. An exception on the way
// reaches exec(), which stops the monitor and reports a start error, and the steps after it are
// left out.
void VARNAutosetDialogAdvanced::prepare() {
  monitor.stop();
  QLineEdit* status[3] = {ui_->lineEdit_CurrStatus_dco, ui_->lineEdit_CurrStatus_thr,
                          ui_->lineEdit_CurrStatus_pz};
  // The first kind has no warning field; its null goes to watchSearch as it is.
  QLineEdit* warning[3] = {nullptr, ui_->lineEdit_Warning_thr, ui_->lineEdit_Warning_pz};
  for (int k = 1; k <= 3; ++k) {
    SetupParamAutoset(QString::fromLatin1(autoset::searchOfKind(k).setting));
    monitor.addControl(kMap, QString::fromLatin1(current_->value), valueField(k));
    // The map is shared, so it is bound to the board once, in the first pass.
    if (k == 1) monitor.setMapParametrized(kMap, board_);
    autoset::watchSearch(monitor, board_, *current_, status[k - 1], warning[k - 1]);
  }
  // Has to follow the loop, because its last pass finds out whether the board reports a grade.
  if (hasReliability_)
    monitor.addControl(kMap, QString::fromLatin1(PARAM_AUTOSET_TAU_RELIABILITY),
                       ui_->lineEdit_CurrReliab_pz);
  ui_->progressBar_pz->setMaximum(425);
  monitor.addProgressBar(ui_->progressBar_pz);
  // A refused read belongs to the start; a refused write is told apart.
  filter_.keep();
  // Reports a refused write itself and returns, so the searches start even without the temporary
  // filter.
  handleTempsettings(true);
  channel_->startAutosetAll();
  monitor.setPeriod(500);
  monitor.start();
}

int VARNAutosetDialogAdvanced::exec() {
  try {
    prepare();
  } catch (const VARNMCAException& e) {
    monitor.stop();
    autoset::reportStartError(this, e);
  }
  return QDialog::exec();
}

// keep() runs only if the filter holds nothing yet, so the call that follows prepare()'s own
// keep() does not take the values a second time. Completion followed by Cancel restores twice,
// which restore() has to bear.
void VARNAutosetDialogAdvanced::handleTempsettings(bool set) {
  try {
    if (!set) {
      filter_.restore();
      return;
    }
    if (!filter_.holds()) filter_.keep();
    filter_.apply();
  } catch (const VARNMCAException& e) {
    autoset::reportFilterError(this, e);
  }
}

// Swallows the error after reporting it, so that the timer and the filter are still dealt with by
// the caller.
void VARNAutosetDialogAdvanced::stopAll() {
  try {
    channel_->stopAutosetAll();
  } catch (const VARNMCAException& e) {
    autoset::reportStopError(this, e);
  }
}

// Leaves the dialog open and does not enable Accept; the user goes on with Stop or Cancel.
void VARNAutosetDialogAdvanced::failAll() {
  stopAll();
  monitor.timer.stop();
  handleTempsettings(false);
}

// For kinds 1 and 2 only, as any other would be booked as the threshold. The result line is the
// field's text with its unit, so a field showing 12.5 gives "12.5 %" for kind 1. The flag set here
// makes the first Ready final.
void VARNAutosetDialogAdvanced::groupReady(int kind) {
  QProgressBar* bar = kind == 1 ? ui_->progressBar_dco : ui_->progressBar_thr;
  bar->setMaximum(100);
  bar->setValue(100);
  const QString text = valueField(kind)->text();
  const double number = autoset::shownValue(valueField(kind)).value_or(0);
  if (kind == 1) {
    ui_->lineEdit_result_dco->setText(text + QStringLiteral(" %"));
    dcoFound_ = true;
    foundDco_ = number;
  } else {
    ui_->lineEdit_result_thr->setText(text + QStringLiteral(" LSB"));
    thrFound_ = true;
    foundThr_ = number;
  }
}

// Success here neither stops the timer nor enables Accept, because the other searches go on.
void VARNAutosetDialogAdvanced::DCOStatusChanged(const QString& status) {
  if (status == autoset::kFailed) failAll();
  if (status == autoset::kReady && !dcoFound_) groupReady(1);
}

void VARNAutosetDialogAdvanced::THRStatusChanged(const QString& status) {
  if (status == autoset::kFailed) failAll();
  if (status == autoset::kReady && !thrFound_) groupReady(2);
}

// pzDone_ is tested first, so after completion neither a second Ready nor a late failure has any
// effect.
void VARNAutosetDialogAdvanced::PZStatusChanged(const QString& status) {
  if (pzDone_) return;
  if (status == autoset::kFailed) {
    failAll();
    return;
  }
  if (status != autoset::kReady) return;
  monitor.timer.stop();
  // The rest of this tick refreshes the fields and steps the bar; what
  // completion shows stays.
  shownDco_ = ui_->lineEdit_CurrValue_dco->text();
  // Both texts have to be stored before the guards below are connected, since the guards write
  // them back.
  shownThr_ = ui_->lineEdit_CurrValue_thr->text();
  connect(ui_->lineEdit_CurrValue_dco, &QLineEdit::textChanged, this,
          &VARNAutosetDialogAdvanced::DCOMustNotBeChanged);
  connect(ui_->lineEdit_CurrValue_thr, &QLineEdit::textChanged, this,
          &VARNAutosetDialogAdvanced::THRMustNotBeChanged);
  connect(ui_->progressBar_pz, &QProgressBar::valueChanged, this,
          &VARNAutosetDialogAdvanced::PZBarMustNotBeChanged);
  // Ten High grades make this true, nine do not. It is true when CheckReliability ended the search
  // rather than the board's status.
  const bool byGrade = highCount_ > 9;
  // Set before processEvents and before the fields are touched again, so a status change arriving
  // during the steps below returns at once.
  pzDone_ = true;
  if (byGrade) {
    disconnect(ui_->lineEdit_CurrStatus_pz, &QLineEdit::textChanged, this,
               &VARNAutosetDialogAdvanced::PZStatusChanged);
    connect(ui_->lineEdit_CurrReliab_pz, &QLineEdit::textChanged, this,
            &VARNAutosetDialogAdvanced::ReliabMustNotBeChanged);
  }
  // Pending events run here, when the guards are connected and the completion is recorded.
  QCoreApplication::processEvents();
  ui_->pushButton_ok->setEnabled(true);
  ui_->pushButton_stop->setEnabled(false);
  // Equals the maximum set in prepare() and the number in PZBarMustNotBeChanged; the three have to
  // change together.
  ui_->progressBar_pz->setValue(425);
  // Ten "High" grades in a row are the grade; a search that ended by its
  // found flag keeps the grade the board gave.
  if (byGrade) ui_->lineEdit_CurrReliab_pz->setText(QStringLiteral("High"));
  ui_->lineEdit_result_pz->setText(ui_->lineEdit_CurrValue_pz->text() + QStringLiteral(" ") + kMu +
                                   QStringLiteral("s"));
  ui_->lineEdit_status->setText(
      tr("Autoset complete. Press Accept to apply found values, Cancel to discard them."));
  // Sent whichever way the pole-zero search ended, since the stop covers the other two searches as
  // well.
  stopAll();
  handleTempsettings(false);
}

void VARNAutosetDialogAdvanced::ReliabChanged(const QString& status) {
  autoset::showGrade(ui_->lineEdit_CurrReliab_pz, status);
}

// Runs when the pole-zero value text changes, not on every tick. Writing Ready calls
// PZStatusChanged directly, with highCount_ already updated for its test.
void VARNAutosetDialogAdvanced::CheckReliability(const QString&) {
  if (pzDone_) return;
  if (autoset::countHighGrade(ui_->lineEdit_CurrReliab_pz, highCount_)) {
    monitor.timer.stop();
    ui_->lineEdit_CurrStatus_pz->setText(autoset::kReady);
  }
}

// If 12.5 was shown and the tick writes 12.6, the field goes back to 12.5; that change fires the
// slot again, finds equal texts and stops.
void VARNAutosetDialogAdvanced::DCOMustNotBeChanged(const QString& text) {
  if (text != shownDco_) ui_->lineEdit_CurrValue_dco->setText(shownDco_);
}

void VARNAutosetDialogAdvanced::THRMustNotBeChanged(const QString& text) {
  if (text != shownThr_) ui_->lineEdit_CurrValue_thr->setText(shownThr_);
}

void VARNAutosetDialogAdvanced::PZBarMustNotBeChanged(int value) {
  if (value != 425) ui_->progressBar_pz->setValue(425);
}

void VARNAutosetDialogAdvanced::ReliabMustNotBeChanged(const QString& text) {
  if (text != QLatin1String("High")) ui_->lineEdit_CurrReliab_pz->setText(QStringLiteral("High"));
}

// Each setting stands alone: one that is lacking, has no value or refuses the write does not keep
// the others from being written. The dialog closes as accepted in any case.
void VARNAutosetDialogAdvanced::OkClicked() {
  for (int k = 1; k <= 3; ++k) {
    ModelParameter* p = settings_[k - 1];
    // Only what the device reported is written: an empty field writes nothing.
    const auto value = autoset::shownValue(valueField(k));
    if (!p || !value) continue;
    try {
      p->setValue(*value);
    } catch (const VARNMCAException& e) {
      autoset::reportSetError(this, e);
    }
  }
  accept();
}

void VARNAutosetDialogAdvanced::CancelClicked() { reject(); }

// Also the way out after completion, when the searches were stopped and the filter restored
// before; both are simply done again.
void VARNAutosetDialogAdvanced::reject() {
  stopAll();
  monitor.stop();
  handleTempsettings(false);
  QDialog::reject();
}

// Ends the searches before reading the fields, so the question and the later write see the same
// values.
void VARNAutosetDialogAdvanced::StopClicked() {
  stopAll();
  monitor.timer.stop();
  handleTempsettings(false);
  // Each setting with the value that Yes writes, or as not found.
  const auto dco = autoset::shownValue(ui_->lineEdit_CurrValue_dco);
  const auto thr = autoset::shownValue(ui_->lineEdit_CurrValue_thr);
  const auto pz = autoset::shownValue(ui_->lineEdit_CurrValue_pz);
  QString text;
  // A value counts as found only if the channel has the setting too, the same two conditions
  // OkClicked tests before writing.
  text += dco && settings_[0] ? tr("DC offset found value: %1 %.\n").arg(autoset::numberText(*dco))
                              : tr("No valid DC offset value found.\n");
  text += thr && settings_[1]
              ? tr("Threshold found value: %1 LSB.\n").arg(autoset::numberText(*thr))
              : tr("No valid threshold value found.\n");
  text += pz && settings_[2]
              ? tr("Pole-Zero adjustment found value: %1 ").arg(autoset::numberText(*pz)) + kMu +
                    QStringLiteral("s.\n")
              : tr("No valid Pole-Zero adjustment value found.\n");
  text += tr("Do you want to set found values?");
  // Asked even when nothing was found; a yes then writes nothing and closes the dialog. A no goes
  // to the base class, as the cleanup is done above.
  if (autoset::askSetFound(nullptr, text))
    OkClicked();
  else
    QDialog::reject();
}

// Sends the window's close button through the same cleanup as Cancel.
void VARNAutosetDialogAdvanced::closeEvent(QCloseEvent* event) {
  reject();
  event->accept();
}

}  // namespace VARN
