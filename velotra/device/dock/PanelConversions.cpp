// The input and energy-filter pages beyond their bindings: threshold and
// window conversions, the mode switches, input range, baseline averaging
// and the inhibit that follows it, the external-inhibit mirror, the SCA,
// baseline-correction and stabiliser readings, and the preamplifier type.
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QGroupBox>
#include <cmath>
#include <optional>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "CustomDialog.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "FlagGuard.h"
#include "Model.h"
#include "ModelParameter.h"
#include "Monitor.h"
#include "PanelValues.h"
#include "Prompts.h"
#include "Sarvok.h"
#include "Spectra.h"
#include "CoincidencePage.h"
#include "EnergyFilterPage.h"
#include "PanelForms.h"
#include "gx.h"

namespace VARN {

using panel::codenameOf;
using panel::numberOf;
using panel::tr;

namespace {

const char kMissing[] = "Active Channel doesn't have a parameter named %s";

long nearest(double x) { return std::isfinite(x) ? std::lround(std::floor(x + 0.5)) : 0; }

}  // namespace

// ------------------------------------------------------------- conversions

// The device's thresholds count in the ADC's full resolution, the spectrum
// in its own channels: the two differ by a power of two. A spectrum finer
// than the ADC (a negative shift) is shifted the other way.
static uint32_t shiftBy(uint32_t x, int s) {
  if (s >= 32 || s <= -32) return 0;
  return s >= 0 ? uint32_t(uint64_t(x) << s) : x >> -s;
}

static int binShift(const Board* board, const Spectrum* spectrum) {
  const int bits = board ? board->info().field20 : 0;
  const double bins = numberOf(const_cast<Spectrum*>(spectrum), PARAM_ENERGY_SPECTRUM_NBINS);
  const int log2Bins = bins >= 1 ? int(std::log2(bins)) : 0;
  return bits - log2Bins;
}

static uint32_t low32(double x) {
  if (!std::isfinite(x)) return 0;
  return uint32_t(int64_t(std::trunc(x)) & 0xffffffff);
}

double DeviceControlDockWidget::spectrumChannelToAdc(double channel) const {
  return double(shiftBy(low32(channel), binShift(board_, spectrum_)));
}

double DeviceControlDockWidget::adcToSpectrumChannel(double threshold) const {
  return double(shiftBy(low32(threshold), -binShift(board_, spectrum_)));
}

void DeviceControlDockWidget::rescaleThreshold(double previousCoarseGain) {
  if (!channel_ || !(previousCoarseGain > 0)) return;
  const double gain = numberOf(channel_, PARAM_CH_ENERGY_COARSE_GAIN);
  const double threshold = numberOf(channel_, PARAM_CH_THRESHOLD);
  const double scaled = std::trunc(gain / previousCoarseGain * threshold);
  throughControls([&] {
    inputUi_->spinBox_thr->setValue(
        int(std::max<double>(inputUi_->spinBox_thr->minimum(),
                             std::min<double>(inputUi_->spinBox_thr->maximum(), scaled))));
  });
}

void DeviceControlDockWidget::updateStartModeFlag() {
  if (!channel_) return;
  DeviceHandle* record = Model::instance().getDeviceRecord(channel_);
  logger().debug("3 custom handle is %p", static_cast<void*>(record));
  if (!record) return;
  record->stopPending = codenameOf(channel_, PARAM_CH_STARTMODE) == "START_MODE_SW" ? 0 : 1;
}

// ------------------------------------------------------------- mode switches

void DeviceControlDockWidget::modeSwitch(QComboBox* mode, QWidget* label, QWidget* value,
                                         QWidget* start) {
  const bool manual =
      mode->currentData(Qt::UserRole).toString() == QLatin1String(MODEL_VALUE_MANUAL);
  label->setEnabled(manual);
  value->setEnabled(manual);
  start->setEnabled(!manual);
}

void DeviceControlDockWidget::dcoModeChanged(int) {
  modeSwitch(inputUi_->comboBox_DCO, inputUi_->label_DCO, inputUi_->doubleSpinBox_DCO,
             inputUi_->pushButton_StartDCO);
}

void DeviceControlDockWidget::pzModeChanged(int) {
  modeSwitch(inputUi_->comboBox_PZ, inputUi_->label_PZ, inputUi_->doubleSpinBox_PZ,
             inputUi_->pushButton_StartPZ);
}

void DeviceControlDockWidget::thrModeChanged(int) {
  modeSwitch(inputUi_->comboBox_thr, inputUi_->label_thr, inputUi_->spinBox_thr,
             inputUi_->pushButton_StartThr);
}

void DeviceControlDockWidget::EnableAutoSettings(bool enable) {
  QWidget* all[] = {inputUi_->comboBox_DCO, inputUi_->comboBox_thr, inputUi_->comboBox_PZ,
                    inputUi_->pushButton_optimize};
  for (int i = 0; i < 3; ++i) static_cast<QComboBox*>(all[i])->setCurrentIndex(enable ? 0 : 1);
  // Greyed by the user's rights stays greyed.
  for (QWidget* w : all) w->setEnabled(enable && userMay(w));
}

// ------------------------------------------------------------- input range

QString DeviceControlDockWidget::inputRangeText(int gainIndex, double fineGain) {
  const double range = 4.0 / std::pow(2.0, gainIndex) / fineGain;
  QString text = QString::number(range, 'g', 6);
  text.remove(6, 4);
  return text + QStringLiteral(" Vpp");
}

void DeviceControlDockWidget::UpdateInputRange() {
  if (!channel_) return;
  ModelParameter* fine = channel_->getParameter(PARAM_CH_ENERGY_FINE_GAIN);
  const int index = inputUi_->comboBox_Gain->currentIndex();
  if (!fine || index < 0 || !(fine->getValue().number > 0)) return;
  inputUi_->lineEdit_InRange->setText(inputRangeText(index, fine->getValue().number));
}

// ------------------------------------------------------------- baseline

void DeviceControlDockWidget::SetCustomBaselineNSampl() {
  logger().debug("SetCustomBaselineNSampl");
  if (!channel_) return;
  std::vector<uint8_t> paused;
  try {
    HandleBoardAcqRun(board_, paused, 1);
  } catch (const VARNMCAException& e) {
    logger().error("SetCustomBaselineNSampl: pause: %s [ERR %d]", e.message().c_str(), e.code());
  }
  const std::string choice = codenameOf(channel_, MODEL_PARAM_CH_BASELINE_CUSTOM);
  const size_t entry = choice == MODEL_VALUE_BL_SHORT ? 3 : choice == MODEL_VALUE_BL_LONG ? 6 : 5;
  if (ModelParameter* mean = channel_->getParameter(PARAM_CH_BLINE_NSMEAN)) {
    try {
      if (entry >= mean->getValues().size())
        throw VARNMCAException("no such baseline samples entry", std::string(), -1);
      mean->setValue(mean->getValues()[entry]->number);
      UpdateTovrinParamsMap(mean);
    } catch (const VARNMCAException& e) {
      if (!silentAfterLoss(e))
        prompts().critical(parentWidget(), tr("Pre-trg"),
                           tr("An error occurred setting baseline samples to value %1: %2 [ERR %3]")
                               .arg(entry)
                               .arg(QString::fromStdString(e.message()))
                               .arg(e.code()));
    }
  }
  if (codenameOf(channel_, MODEL_PARAM_CH_PREAMP_TYPE) != MODEL_VALUE_TRANSISTOR_RESET)
    // Written as computed: the field shows less than a device may take.
    if (ModelParameter* inhibit = channel_->getParameter(PARAM_CH_ADC_INHIBIT_LEN)) {
      try {
        const double length = CalcCustomADCInhLen();
        inhibit->setValue(length);
        UpdateTovrinParamsMap(inhibit);
        FlagGuard gui(updatingGUI);
        inputUi_->doubleSpinBox_sat_inh_int->setValue(length);
      } catch (const VARNMCAException& e) {
        logger().error("SetCustomBaselineNSampl: %s [ERR %d]", e.message().c_str(), e.code());
      }
    }
  try {
    HandleBoardAcqRun(board_, paused, 2);
  } catch (const VARNMCAException& e) {
    logger().error("SetCustomBaselineNSampl: restart: %s [ERR %d]", e.message().c_str(), e.code());
  }
  logger().debug("SetCustomBaselineNSampl ok");
}

// Three baseline windows, in microseconds.
double DeviceControlDockWidget::CalcCustomADCInhLen() {
  ModelParameter* p = channel_ ? channel_->getParameter(PARAM_CH_BLINE_NSMEAN) : nullptr;
  if (!p) {
    logger().warning(kMissing, PARAM_CH_BLINE_NSMEAN);
    return 0;
  }
  const double number = p->getValue().number;
  const uint32_t n = number > 0 && number < 4294967296.0 ? uint32_t(number) : 0;
  const double period = board_ ? board_->info().samplePeriod : 0.0;
  return 3.0 * n * period * 1000000.0;
}

// ------------------------------------------------------------- external inhibit

void DeviceControlDockWidget::ExtInhActivate(bool enable) {
  coincPage_->setExternalInhibit(enable);
}

void DeviceControlDockWidget::ExtInhChanged(double value) {
  coincPage_->setExternalInhibitLength(value);
}

// ------------------------------------------------------------- coincidence

// ------------------------------------------------------------- SCA, corrections

// ------------------------------------------------------------- gain stabiliser

// ------------------------------------------------------------- preamplifier

void DeviceControlDockWidget::refillCoupling() {
  ModelParameter* p = channel_ ? channel_->getParameter(PARAM_CH_IN_COUPLING) : nullptr;
  if (!p) return;
  const QVariant before = inputUi_->comboBox_Coupling->currentData(Qt::UserRole);
  FlagGuard gui(updatingGUI);
  try {
    updateComboBoxFromParameter(inputUi_->comboBox_Coupling, p);
  } catch (const VARNMCAException& e) {
    logger().error("refill coupling: %s [ERR %d]", e.message().c_str(), e.code());
  }
  const int again = inputUi_->comboBox_Coupling->findData(before, Qt::UserRole);
  if (before.isValid() && again >= 0) inputUi_->comboBox_Coupling->setCurrentIndex(again);
}

void DeviceControlDockWidget::removeDcCoupling() {
  QComboBox* box = inputUi_->comboBox_Coupling;
  auto remove = [&] {
    const int dc = box->findData(QStringLiteral("IN_COUPLING_DC"));
    if (dc < 0) return false;
    const bool current = box->currentIndex() == dc;
    FlagGuard gui(updatingGUI);
    box->removeItem(dc);
    return current;
  };
  // DC taken away under the user's hand: the coupling now shown is written,
  // and the refresh that follows brings the full list back once more.
  if (remove() && !updatingGUI) {
    controlChanged(box);
    remove();
  }
}

// A refresh of the coupling refills its choices; a transistor-reset
// preamplifier takes no DC coupling.
void DeviceControlDockWidget::keepPreampChoices(ModelParameter* parameter) {
  if (!parameter || !channel_ || parameter->getOwner() != channel_ ||
      parameter->getCodename() != PARAM_CH_IN_COUPLING)
    return;
  if (codenameOf(channel_, MODEL_PARAM_CH_PREAMP_TYPE) != MODEL_VALUE_TRANSISTOR_RESET) return;
  FlagGuard gui(updatingGUI);
  removeDcCoupling();
}

void DeviceControlDockWidget::preAmpChanged(int index) {
  logger().debug("preAmpChanged");
  if (index < 0 || updatingGUI || !channel_) return;
  logger().debug("Applying specific settings for new preamp type.");
  Channel* ch = channel_;
  bool wasRunning = false;
  try {
    wasRunning = ch->HandleAcqRunStatus(FALSE);
  } catch (const VARNMCAException& e) {
    logger().error("preAmpChanged: stop: %s [ERR %d]", e.message().c_str(), e.code());
  }
  const std::string type =
      inputUi_->comboBox_PreAmp->currentData(Qt::UserRole).toString().toStdString();
  const bool hasCoupling = ch->getParameter(PARAM_CH_IN_COUPLING) != nullptr;
  const int dcIndex = !hasCoupling ? -3
                                   : inputUi_->comboBox_Coupling->findData(
                                         QStringLiteral("IN_COUPLING_DC"), Qt::UserRole,
                                         Qt::MatchExactly | Qt::MatchCaseSensitive);
  // Each write is mirrored into the document's record; a missing parameter
  // is skipped with its write.
  auto set = [&](const char* codename, auto value) {
    ModelParameter* p = ch->getParameter(codename);
    if (!p) return;
    p->setValue(value);
    UpdateTovrinParamsMap(p);
  };
  auto setAdcInhibit = [&](double length) {
    set(PARAM_CH_ADC_INHIBIT_LEN, length);
    FlagGuard gui(updatingGUI);
    inputUi_->doubleSpinBox_sat_inh_int->setValue(length);
  };
  auto channelsIndex = [&](int i) { filterPage_->setAdcChannelsIndex(i); };
  const bool reset = type == MODEL_VALUE_TRANSISTOR_RESET;
  const bool pmt = type == MODEL_VALUE_PMT_ANODE;
  const bool resistive = type == MODEL_VALUE_RESISTIVE_FEEDBACK;
  const bool other = type == MODEL_VALUE_OTHER;
  try {
    if (reset) {
      inputUi_->comboBox_Coupling->setEnabled(userMay(inputUi_->comboBox_Coupling));
      if (dcIndex != -1 && dcIndex != -3) removeDcCoupling();
      inputUi_->groupBox_sat_inh_ext->setEnabled(true);
      inputUi_->groupBox_sat_inh_int->setEnabled(true);
      setAdcInhibit(5.0 * numberOf(ch, PARAM_CH_TRAP_POLEZERO));
      set(MODEL_PARAM_CH_TRGHOFF_ENABLE, MODEL_VALUE_FALSE);
      set(PARAM_CH_TRG_HOLDOFF, 0.0);
      set(PARAM_CH_SLOW_TRIG_ENABLE, TRUE);
    } else {
      if (dcIndex == -1) refillCoupling();
      if (other) {
        inputUi_->comboBox_Coupling->setEnabled(userMay(inputUi_->comboBox_Coupling));
        inputUi_->groupBox_sat_inh_ext->setEnabled(true);
        inputUi_->groupBox_sat_inh_int->setEnabled(true);
      }
      if (pmt || resistive || other) {
        set(MODEL_PARAM_CH_TRGHOFF_ENABLE, resistive ? MODEL_VALUE_FALSE : MODEL_VALUE_TRUE);
        inputUi_->groupBox_trgho->setEnabled(!resistive);
        if (pmt) set(PARAM_CH_TRG_HOLDOFF, 2.0);
        if (resistive) set(PARAM_CH_TRG_HOLDOFF, 0.0);
        if (other) {
          setAdcInhibit(0.0);
        } else {
          const double length = CalcCustomADCInhLen();
          inputUi_->groupBox_sat_inh_ext->setChecked(false);
          ExtInhActivate(false);
          inputUi_->groupBox_sat_inh_ext->setEnabled(false);
          inputUi_->groupBox_sat_inh_int->setEnabled(false);
          setAdcInhibit(length);
        }
        set(PARAM_CH_SLOW_TRIG_ENABLE, pmt ? FALSE : TRUE);
      }
    }
  } catch (const VARNMCAException& e) {
    logger().error("preAmpChanged: An error occurred setting parameter:  %s [ERR %d]",
                   e.message().c_str(), e.code());
    if (!silentAfterLoss(e))
      prompts().critical(
          parentWidget(), tr("Pre Amp"),
          tr("An error occurred setting new preamplifier type (see log for details.)"));
  }
  // The closing widget steps are done whatever the writes gave.
  try {
    // The coupling's refresh after its write brought DC back.
    if (reset) removeDcCoupling();
    if (reset || resistive || other) EnableAutoSettings(true);
    if (pmt) EnableAutoSettings(false);
    if (pmt || resistive) {
      inputUi_->comboBox_Coupling->setCurrentIndex(0);
      inputUi_->comboBox_Coupling->setEnabled(false);
    }
    if (reset || resistive) channelsIndex(7);
    if (pmt) channelsIndex(4);
  } catch (const VARNMCAException& e) {
    logger().error("preAmpChanged: %s [ERR %d]", e.message().c_str(), e.code());
  }
  try {
    if (wasRunning) ch->HandleAcqRunStatus(TRUE);
  } catch (const VARNMCAException& e) {
    logger().error("preAmpChanged: restart: %s [ERR %d]", e.message().c_str(), e.code());
  }
  pushRecord("preAmpChanged");
  if (!updatingGUI) {
    QWidget* from = qobject_cast<QWidget*>(sender());
    if (!from) from = inputUi_->comboBox_PreAmp;
    genericEvent(from, onControlChanged(from, false));
  }
  logger().debug("preAmpChanged ok");
}

void DeviceControlDockWidget::updatePreampType() {
  logger().debug("updatePreampType");
  if (!channel_) return;
  Channel* ch = channel_;
  ModelParameter* preamp = ch->getParameter(MODEL_PARAM_CH_PREAMP_TYPE);
  std::string coupling, slow;
  double holdoff = 0;
  long inhibit = 0, custom = 0, pz = 0;
  try {
    coupling = codenameOf(ch, PARAM_CH_IN_COUPLING);
    holdoff = numberOf(ch, PARAM_CH_TRG_HOLDOFF);
    if (ModelParameter* ho = ch->getParameter(MODEL_PARAM_CH_TRGHOFF_ENABLE)) {
      ho->setValue(std::string(holdoff > 0 ? MODEL_VALUE_TRUE : MODEL_VALUE_FALSE));
      UpdateTovrinParamsMap(ho);
    }
    slow = codenameOf(ch, PARAM_CH_SLOW_TRIG_ENABLE);
    inhibit = nearest(numberOf(ch, PARAM_CH_ADC_INHIBIT_LEN));
    custom = nearest(CalcCustomADCInhLen());
    pz = nearest(numberOf(ch, PARAM_CH_TRAP_POLEZERO));
  } catch (const VARNMCAException& e) {
    logger().error("updatePreampType: An error occurred setting/reading parameter:  %s [ERR %d]",
                   e.message().c_str(), e.code());
    if (!silentAfterLoss(e))
      prompts().critical(parentWidget(), tr("Pre Amp"),
                         tr("An error occurred updating preamplifier type (see log for details.)"));
  }
  EnableOVR_UNR(true);
  std::optional<FlagGuard> gui(std::in_place, updatingGUI);
  const bool dc = coupling == "IN_COUPLING_DC";
  const char* type = MODEL_VALUE_OTHER;
  if (holdoff > 0 && slow == FALSE && dc && custom == inhibit) {
    type = MODEL_VALUE_PMT_ANODE;
    logger().info("PMT Preamp type detected.");
  } else if (holdoff > 0) {
    type = MODEL_VALUE_OTHER;
  } else if (slow == TRUE && dc && custom == inhibit) {
    type = MODEL_VALUE_RESISTIVE_FEEDBACK;
    logger().info("Resistive Feedback Preamp type detected.");
  } else if (slow == TRUE && !dc && 5 * pz - 1 <= inhibit && inhibit <= 5 * pz + 1) {
    type = MODEL_VALUE_TRANSISTOR_RESET;
    logger().info("Transistor Reset Preamp type detected.");
  } else {
    logger().info("Other Preamp type detected.");
  }
  try {
    if (type == MODEL_VALUE_PMT_ANODE) {
      EnableAutoSettings(false);
      refillCoupling();
      inputUi_->comboBox_Coupling->setCurrentIndex(0);
      inputUi_->comboBox_Coupling->setEnabled(false);
      ExtInhActivate(false);
      inputUi_->groupBox_sat_inh_int->setEnabled(false);
      inputUi_->groupBox_trgho->setEnabled(true);
    } else if (type == MODEL_VALUE_RESISTIVE_FEEDBACK) {
      inputUi_->comboBox_Coupling->setCurrentIndex(0);
      inputUi_->comboBox_Coupling->setEnabled(false);
      ExtInhActivate(false);
      inputUi_->groupBox_sat_inh_int->setEnabled(false);
      inputUi_->groupBox_trgho->setEnabled(false);
    } else if (type == MODEL_VALUE_TRANSISTOR_RESET) {
      inputUi_->comboBox_Coupling->setEnabled(userMay(inputUi_->comboBox_Coupling));
      removeDcCoupling();
      inputUi_->groupBox_sat_inh_ext->setEnabled(true);
      inputUi_->groupBox_sat_inh_int->setEnabled(true);
      inputUi_->groupBox_trgho->setEnabled(false);
    } else {
      EnableAutoSettings(true);
      refillCoupling();
      inputUi_->comboBox_Coupling->setEnabled(userMay(inputUi_->comboBox_Coupling));
      inputUi_->groupBox_sat_inh_int->setEnabled(true);
      inputUi_->groupBox_sat_inh_ext->setEnabled(true);
      inputUi_->groupBox_trgho->setEnabled(true);
    }
    if (preamp) {
      preamp->setValue(std::string(type));
      const int at = inputUi_->comboBox_PreAmp->findData(QString::fromLatin1(type), Qt::UserRole);
      if (at >= 0) inputUi_->comboBox_PreAmp->setCurrentIndex(at);
    }
  } catch (const VARNMCAException& e) {
    logger().error("updatePreampType: An error occurred setting/reading parameter:  %s [ERR %d]",
                   e.message().c_str(), e.code());
  }
  gui.reset();
  if (preamp) UpdateTovrinParamsMap(preamp);
  pushRecord("updatePreampType");
  logger().debug("updatePreampType ok");
}

}  // namespace VARN
