/*
 * Shows and edits the energy filter settings of the panel's active channel and its spectrum, both
 * asked from the panel at each use and not kept here. A discriminator's write goes through
 * writeAdjusted, which turns spectrum channels into ADC units, while afterWrite deals with what a
 * written parameter changes elsewhere. The way back is refresh and parameterChanged, which convert
 * the device's values for the widgets under the panel's guard flags. The live readings are
 * registered with the supervision's monitor under one key, and afterWrite has the monitor set up
 * again when the SCA or the stabiliser is switched.
 */
#include "EnergyFilterPage.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <cmath>

#include "AcquisitionControl.h"
#include "ActiveNodes.h"
#include "BoardSupervision.h"
#include "Channel.h"
#include "Codenames.h"
#include "CustomDialog.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "DocumentBinding.h"
#include "FlagGuard.h"
#include "gx.h"
#include "ModelParameter.h"
#include "Monitor.h"
#include "PageUnits.h"
#include "PanelValues.h"
#include "Prompts.h"
#include "Spectra.h"
#include "ui_EnergyFilterPage.h"

namespace VARN {

using panel::numberOf;
using panel::tr;

namespace {

const char kFilterMissing[] = "Active Channel doesn't have a parameter named %s";

// The text is translated before its places are filled, so the lookup sees the constant pattern; %1
// then takes the message and %2 the code.
QString filterError(const char* text, const VARNMCAException& e) {
  return tr(text).arg(QString::fromStdString(e.message())).arg(e.code());
}

}  // namespace

EnergyFilterPage::EnergyFilterPage(DeviceControlDockWidget& panel)
    : panel_(panel), ui_(std::make_unique<::Ui::EnergyFilterPage>()) {
  ui_->setupUi(this);
  // The labels exist only once setupUi has run, so the unit is added after it.
  pageunits::appendMicro({ui_->label_11, ui_->label_12, ui_->label_59}, QLatin1Char('s'));
}

// Defined here, where the generated header is included: the unique_ptr needs the complete Ui type
// to delete it.
EnergyFilterPage::~EnergyFilterPage() = default;

// Can be null, as can spectrum(); callers test the result before using it.
Channel* EnergyFilterPage::channel() const { return panel_.activeChannel(); }

Spectrum* EnergyFilterPage::spectrum() const { return panel_.nodes().spectrum; }

bool EnergyFilterPage::isScaDiscriminator(const QWidget* control) const {
  return control == ui_->spinBox_SCA_LLD || control == ui_->spinBox_SCA_ULD;
}

bool EnergyFilterPage::writeAdjusted(QWidget* sender, ModelParameter* parameter) {
  // This test also makes the cast below valid, since both discriminators are spin boxes.
  if (!isScaDiscriminator(sender)) return false;
  // The discriminators count in the ADC's resolution, the widgets in
  // spectrum channels.
  const double threshold =
      panel_.nodes().spectrumChannelToAdc(static_cast<QSpinBox*>(sender)->value());
  try {
    parameter->setValue(threshold);
  } catch (const VARNMCAException& e) {
    logger().error("An error occurred setting SCA parameter: %s [ERR %d]", e.message().c_str(),
                   e.code());
    // Passing the exception on skips the counter reset below, so the counters restart only after a
    // write that went through, and the caller still learns of the failure.
    throw;
  }
  // resetSCACounters reports its own device failures, so the write counts as handled even when the
  // restart fails.
  resetSCACounters();
  return true;
}

// The result follows the state of the three group boxes, not whether a reading could be
// registered: a set-up method may return early on a missing parameter and the answer is still
// true.
bool EnergyFilterPage::setupMonitors() {
  bool start = false;
  // Run also with the SCA off, so that its lines read "N/A".
  setupSCAMonitor();
  if (ui_->groupBox_SCA->isChecked()) start = true;
  if (ui_->groupBox_stabilizer->isChecked()) {
    setupGainStabilizer();
    start = true;
  }
  // isHidden is true only when the box itself was hidden; isVisible would also be false while a
  // parent is not shown.
  if (!ui_->gBox_Bline_Corr->isHidden()) {
    setupBaselineCorrMonitor();
    start = true;
  }
  return start;
}

bool EnergyFilterPage::stabiliserOn() const { return ui_->groupBox_stabilizer->isChecked(); }

QList<QPair<QSpinBox*, QSpinBox*>> EnergyFilterPage::channelRanges() const {
  return {{ui_->spinBox_spe_cutL, ui_->spinBox_spe_cutH},
          {ui_->spinBox_SCA_LLD, ui_->spinBox_SCA_ULD},
          {ui_->spinBox_stabilizer_ROIl, ui_->spinBox_stabilizer_ROIh}};
}

void EnergyFilterPage::setAdcChannelsIndex(int i) {
  // A list without that entry is left as it is.
  if (i < ui_->comboBox_ADC_Channels->count())
    panel_.throughControls([&] { ui_->comboBox_ADC_Channels->setCurrentIndex(i); });
}

void EnergyFilterPage::UpdateCustomBaselineNSampl() {
  logger().debug("UpdateCustomBaselineNSampl");
  ModelParameter* p = channel() ? channel()->getParameter(PARAM_CH_BLINE_NSMEAN) : nullptr;
  if (!p) return;
  const double n = p->getValue().number;
  {
    // The value is read before this block, whose braces keep both flags held for the index change
    // alone.
    FlagGuard gui(panel_.updatingGUI), params(panel_.updatingParameters);
    // Three bands for three entries: below 1024 samples entry 0, from 1024 to 16383 entry 1, from
    // 16384 entry 2. A value of 4096 thus selects entry 1.
    ui_->comboBox_Bl->setCurrentIndex(n < 1024 ? 0 : n < 16384 ? 1 : 2);
  }
  logger().debug("UpdateCustomBaselineNSampl ok");
}

// The enable is written back with the value just read, so the SCA stays on or off as it was.
void EnergyFilterPage::resetSCACounters() {
  ModelParameter* p = channel() ? channel()->getParameter(PARAM_CH_SCA_ENABLE) : nullptr;
  if (!p) {
    logger().warning(kFilterMissing, PARAM_CH_SCA_ENABLE);
    return;
  }
  try {
    // Writing the enable restarts the device's counters.
    p->setValue(p->getValue().number);
  } catch (const VARNMCAException& e) {
    if (!panel_.supervision().silentAfterLoss(e))
      prompts().critical(panel_.parentWidget(), tr("Reset SCA counters"),
                         filterError("An error occurred resetting SCA counters: %1 [ERR %2]", e));
  }
}

void EnergyFilterPage::setupSCAMonitor() {
  // Set before any check, so each early return below leaves "N/A" and not the reading of an
  // earlier channel.
  ui_->lineEdit_Counts->setText(QStringLiteral("N/A"));
  ui_->lineEdit_Rate->setText(QStringLiteral("N/A"));
  if (!channel()) {
    logger().warning("setupSCAMonitor: Active Channel is null.");
    return;
  }
  ModelParameter* enable = channel()->getParameter(PARAM_CH_SCA_ENABLE);
  if (!enable) {
    logger().warning(kFilterMissing, PARAM_CH_SCA_ENABLE);
    return;
  }
  if (enable->getValue().number != 1) return;
  ModelParameter* counts = channel()->getParameter(PARAM_CH_SCA_COUNTS);
  ModelParameter* rate = channel()->getParameter(PARAM_CH_SCA_RATE);
  // Both are looked up before either is registered, so the monitor never gets one without the
  // other. When both are missing, the log line names the counts.
  if (!counts || !rate) {
    logger().warning(kFilterMissing, counts ? PARAM_CH_SCA_RATE : PARAM_CH_SCA_COUNTS);
    return;
  }
  counts->setIntegerDisplay(true);
  panel_.supervision().monitor()->addControl(QStringLiteral("TABENERGY_MONITOR"),
                                             PARAM_CH_SCA_COUNTS, ui_->lineEdit_Counts);
  panel_.supervision().monitor()->addControl(QStringLiteral("TABENERGY_MONITOR"), PARAM_CH_SCA_RATE,
                                             ui_->lineEdit_Rate);
  panel_.supervision().monitor()->setMapParametrized(QStringLiteral("TABENERGY_MONITOR"),
                                                     channel());
  panel_.supervision().monitor()->addParameter(counts);
  panel_.supervision().monitor()->addParameter(rate);
}

void EnergyFilterPage::setupBaselineCorrMonitor() {
  if (!channel() || ui_->gBox_Bline_Corr->isHidden()) return;
  ModelParameter* p = channel()->getParameter(PARAM_CH_TRAP_BLINE_CORR_AUTO);
  if (!p) {
    logger().warning(kFilterMissing, PARAM_CH_TRAP_BLINE_CORR_AUTO);
    return;
  }
  p->setIntegerDisplay(true);
  // The fraction is cut towards zero, 812.9 reading 812 and -3.7 reading -3. The integer cast also
  // avoids the exponent form that QString::number gives large doubles, such as 1.23457e+06 for
  // 1234567.
  ui_->lineEdit_Trap_Bline_Corr->setText(
      QString::number(qlonglong(std::trunc(p->getValue().number))));
  panel_.supervision().monitor()->addControl(QStringLiteral("TABENERGY_MONITOR"),
                                             PARAM_CH_TRAP_BLINE_CORR_AUTO,
                                             ui_->lineEdit_Trap_Bline_Corr);
  panel_.supervision().monitor()->setMapParametrized(QStringLiteral("TABENERGY_MONITOR"),
                                                     channel());
  panel_.supervision().monitor()->addParameter(p);
}

void EnergyFilterPage::setupGainStabilizer() {
  ui_->lineEdit_stabilizer_status->setText(QStringLiteral("N/A"));
  if (!channel()) {
    logger().warning("setupGainStabilizer: Active Channel is null.");
    return;
  }
  ModelParameter* status =
      spectrum() ? spectrum()->getParameter(PARAM_ENERGY_SPECTRUM_GSTAB_STATUS) : nullptr;
  if (!status) {
    logger().warning("Active Spectrum doesn't have a parameter named %s",
                     PARAM_ENERGY_SPECTRUM_GSTAB_STATUS);
    return;
  }
  // The field shows the value's codename, not its number, and is filled at once without waiting
  // for the monitor.
  ui_->lineEdit_stabilizer_status->setText(QString::fromStdString(status->getValue().codename));
  panel_.supervision().monitor()->addControl(QStringLiteral("TABENERGY_MONITOR"),
                                             PARAM_ENERGY_SPECTRUM_GSTAB_STATUS,
                                             ui_->lineEdit_stabilizer_status);
  // The status belongs to the spectrum, so the spectrum is passed here where the SCA and baseline
  // readings pass the channel.
  panel_.supervision().monitor()->setMapParametrized(QStringLiteral("TABENERGY_MONITOR"),
                                                     spectrum());
  panel_.supervision().monitor()->addParameter(status);
}

void EnergyFilterPage::ResetGainStabilizer() {
  try {
    // A missing spectrum is thrown as code -1, so it takes the same reporting path as a device
    // failure.
    if (!spectrum()) throw VARNMCAException("no active spectrum", std::string(), -1);
    spectrum()->resetStabilizer();
  } catch (const VARNMCAException& e) {
    if (!panel_.supervision().silentAfterLoss(e))
      prompts().critical(
          panel_.parentWidget(), tr("Reset Gain Stabilizer"),
          filterError("An error occurred resetting the gain stabilizer: %1 [ERR %2]", e));
  }
  ui_->lineEdit_stabilizer_status->setText(QStringLiteral("Initializing"));
}

void EnergyFilterPage::SelectROIForStabilizer() {
  if (!panel_.binding().document()) return;
  std::vector<QString> labels;
  std::vector<int> lows, highs;
  if (gxROIGetDataForAcq(panel_.binding().document(), &labels, &lows, &highs) != 0) return;
  // The three lists run in parallel; the shortest length keeps every index valid in all of them.
  const size_t n = std::min(labels.size(), std::min(lows.size(), highs.size()));
  if (n == 0) return;
  QStringList items;
  // Label "peak" with limits 100 and 200 gives "peak: chan[100-200]". The label is joined outside
  // arg(), so a percent sign in it is not taken for a place to fill.
  for (size_t i = 0; i < n; ++i)
    items << labels[i] + QStringLiteral(": chan[%1-%2]").arg(lows[i]).arg(highs[i]);
  bool ok = false;
  const QString choice = prompts().item(panel_.parentWidget(), tr("ROI List"), tr("Select ROI: "),
                                        items, 0, false, &ok);
  if (!ok || choice.isEmpty()) return;
  // The dialog returns text, so the row is found again by comparing. Two equal texts also have
  // equal limits, so taking the first match gives the right range.
  const int i = items.indexOf(choice);
  if (i < 0) return;
  // No updatingGUI guard is held here, unlike in showScaDiscriminators: the range is the user's
  // choice, not a value read back.
  ui_->spinBox_stabilizer_ROIl->setValue(lows[size_t(i)]);
  ui_->spinBox_stabilizer_ROIh->setValue(highs[size_t(i)]);
}

// The discriminators are held in ADC units and shown in spectrum channels,
// by the full refresh and by the refresh of one changed parameter alike.
void EnergyFilterPage::showScaDiscriminators() {
  if (!spectrum() || !channel()) return;
  const int n = int(std::trunc(numberOf(spectrum(), PARAM_ENERGY_SPECTRUM_NBINS)));
  // Held over the range as well as the value, because lowering a spin box's maximum can change its
  // value and emit the change signal.
  FlagGuard gui(panel_.updatingGUI);
  for (const auto& [box, codename] : {std::pair{ui_->spinBox_SCA_LLD, PARAM_CH_SCA_LLD},
                                      std::pair{ui_->spinBox_SCA_ULD, PARAM_CH_SCA_ULD}}) {
    // The maximum comes before the value because a spin box clamps to its range. With 4096
    // channels it becomes 4095; had the old limit of 1023 stayed, a discriminator at 3000 would
    // show as 1023. A count of zero leaves the range alone.
    if (n > 0) box->setMaximum(n - 1);
    if (channel()->getParameter(codename))
      box->setValue(int(panel_.nodes().adcToSpectrumChannel(numberOf(channel(), codename))));
  }
}

void EnergyFilterPage::shownScaWindow(int* lower, int* upper) const {
  *lower = ui_->spinBox_SCA_LLD->value();
  *upper = ui_->spinBox_SCA_ULD->value();
}

void EnergyFilterPage::afterWrite(ModelParameter* p) {
  if (panel::isParam(p, spectrum(), PARAM_ENERGY_SPECTRUM_NBINS)) {
    // Every channel range of the panel spans the new spectrum, which
    // starts empty.
    const int n = int(std::trunc(panel::numberOf(spectrum(), PARAM_ENERGY_SPECTRUM_NBINS)));
    panel::spanChannels([this](const std::function<void()>& f) { panel_.throughControls(f); },
                        channelRanges(), n);
    emit spectrumChannelsChanged(n);
    spectrum()->clear();
    panel_.acquisition().restartMeasurement();
    // Sent last, when the spectrum has been cleared and the measurement restart requested.
    emit xAxisChanged();
  } else if (panel::isParam(p, channel(), PARAM_CH_SCA_ENABLE)) {
    // Whether setupSCAMonitor registers the counts and rate depends on this enable, so the monitor
    // is set up anew.
    panel_.supervision().setupMonitor();
  } else if (panel::isParam(p, spectrum(), DATA_PARAM_SPECTRUM_GAINSTABILIZER_ENABLE)) {
    // The notice appears only on switching on, while the monitor is set up again in both
    // directions.
    if (stabiliserOn()) panel_.supervision().showNotice(custom_dialog::GainStabilisation);
    panel_.supervision().setupMonitor();
  }
}

void EnergyFilterPage::refresh() {
  if (!channel()) return;
  try {
    // An exception here also skips the baseline choice, which then keeps its earlier entry until a
    // later refresh.
    showScaDiscriminators();
    UpdateCustomBaselineNSampl();
  } catch (const VARNMCAException& e) {
    // A refresh shows what it could read; the failure is in the log.
    logger().error("refreshing the energy filter page: %s [ERR %d]", e.message().c_str(), e.code());
  }
}

// The bound refresh shows the discriminators' ADC value as it stands.
void EnergyFilterPage::parameterChanged(ModelParameter* p) {
  // Must run after the bound refresh, whose ADC figure it replaces with spectrum channels. A
  // change of either discriminator redraws both boxes.
  if (panel::isParam(p, channel(), PARAM_CH_SCA_LLD) ||
      panel::isParam(p, channel(), PARAM_CH_SCA_ULD))
    showScaDiscriminators();
}

}  // namespace VARN
