/*
 * Handles the analogue input settings of the active channel: gain, threshold, DC offset,
 * pole-zero, coupling, inhibit times and preamplifier type. The panel reports parameter writes
 * through beforeWrite and afterWrite, and the page then adjusts what depends on them, such as the
 * slider, the input range and the threshold. The preamplifier type works in two directions:
 * preAmpChanged writes the settings of a chosen type, while updatePreampType recognises the type
 * from the settings, so the rules in both must agree. Values shown without being meant as input
 * are set under updatingGUI or a signal blocker. Writes made here are also entered in the
 * document's map through the binding.
 */
#include "InputPage.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <cmath>
#include <cstring>
#include <optional>

#include "AutosetDialog.h"
#include "AutosetDialogAdvanced.h"
#include "Board.h"
#include "BoardCommands.h"
#include "BoardSupervision.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "DocumentBinding.h"
#include "FlagGuard.h"
#include "ModelParameter.h"
#include "PageUnits.h"
#include "PanelRights.h"
#include "PanelValues.h"
#include "Prompts.h"
#include "ui_InputPage.h"

namespace VARN {

using panel::codenameOf;
using panel::numberOf;
using panel::tr;

namespace {

// A printf format whose one %s takes the codename, so it has to be used with exactly one string
// argument.
const char kInputMissing[] = "Active Channel doesn't have a parameter named %s";

// Halves go up, so 2.5 gives 3 and -2.5 gives -2. Infinity and NaN become 0, because lround has no
// defined result for them.
long nearestWhole(double x) { return std::isfinite(x) ? std::lround(std::floor(x + 0.5)) : 0; }

}  // namespace

InputPage::InputPage(DeviceControlDockWidget& panel)
    : panel_(panel), ui_(std::make_unique<::Ui::InputPage>()) {
  ui_->setupUi(this);
  pageunits::appendMicro({ui_->label_8, ui_->label_PZ, ui_->label_10, ui_->label_13, ui_->label_22},
                         QLatin1Char('s'));
  ui_->label_10->setToolTip(tr("Inhibit time after an internal saturation"));
  ui_->label_22->setToolTip(tr("Inhibit time after an external saturation"));
}

InputPage::~InputPage() = default;

// Asked from the panel on each use and not kept, as the active channel can change. It may be null,
// which is why the methods test it first.
Channel* InputPage::channel() const { return panel_.activeChannel(); }

// Position is the gain above 1 in steps of 0.00001, so 1.5 puts the slider at 50000. The blocker
// keeps this move from coming back through FGainChangedSlider as a new gain.
void InputPage::followFineGain() {
  const QSignalBlocker block(ui_->horizontalSlider_FGain);
  ui_->horizontalSlider_FGain->setValue(
      int(std::trunc(100000.0 * ui_->doubleSpinBox_FGain->value() - 100000.0)));
}

// The tick mark is changed only while the group is enabled, since the PMT and resistive types
// switch it off and disable it. The length is shown in either case, with the spin box's signals
// blocked.
void InputPage::showExternalInhibit(bool on, double length) {
  if (ui_->groupBox_sat_inh_ext->isEnabled()) ui_->groupBox_sat_inh_ext->setChecked(on);
  const QSignalBlocker block(ui_->doubleSpinBox_sat_inh_ext);
  ui_->doubleSpinBox_sat_inh_ext->setValue(length);
}

// The slider stands for the fine gain in 120000 steps over 1.0 to 2.2.
void InputPage::FGainChangedSlider(int position) {
  // Turns the position into a gain and puts it in the spin box; no parameter is written here
  // directly. Once a fine gain has been written, afterWrite moves the slider to match it.
  logger().debug("FGainSliderChanged");
  if (panel_.updatingGUI || !channel()) return;
  ModelParameter* fine = channel()->getParameter(PARAM_CH_ENERGY_FINE_GAIN);
  if (!fine) return;
  // Up to the parameter's resolution; a hair below a step is that step.
  const double increment = fine->getIncrement();
  // With an increment of 0.001 there are 1000 steps to a unit: position 50000 gives 1.5 exactly,
  // and 50001 gives 1.50001, which is raised to 1.501. An increment of zero or less falls back to
  // the same 1000 steps and avoids a division by zero.
  const double steps = increment > 0 ? 1.0 / increment : 1000.0;
  const double value = std::ceil(steps * (position / 100000.0 + 1.0) - 1e-9) / steps;
  try {
    ui_->doubleSpinBox_FGain->setValue(value);
  } catch (const VARNMCAException& e) {
    if (!panel_.supervision().silentAfterLoss(e))
      prompts().critical(panel_.parentWidget(), tr("Param"),
                         tr("An error occurred setting fine gain param: %1 [ERR %2]")
                             .arg(QString::fromStdString(e.message()))
                             .arg(e.code()));
    return;
  }
  logger().debug("FGainSliderChanged ok");
}

// The slider and its end labels span the fine gain the device takes, as
// the spin box does, so that no value is offered that the device would cut.
void InputPage::setSliderFromFineGain() {
  QSlider* slider = ui_->horizontalSlider_FGain;
  // Needed for the range as well as the value: narrowing the range can move the slider, and that
  // would be taken for a new gain.
  const QSignalBlocker block(slider);
  ModelParameter* fine = channel() ? channel()->getParameter(PARAM_CH_ENERGY_FINE_GAIN) : nullptr;
  // Other kinds of parameter, or an empty span, leave the slider's range and its end labels as
  // they are.
  if (fine && fine->getKind() == RANGE && fine->getMaximum() > fine->getMinimum()) {
    const double lo = fine->getMinimum(), hi = fine->getMaximum();
    // Limits of 1.0 and 2.2 give 0 to 120000. Rounding matters because 2.2 - 1.0 is not exactly
    // 1.2 in floating point.
    slider->setRange(int(std::lround((lo - 1.0) * 100000.0)),
                     int(std::lround((hi - 1.0) * 100000.0)));
    ui_->label_6->setText(gainLabel(lo));
    ui_->label_7->setText(gainLabel(hi));
  }
  slider->setValue(int(std::lround((ui_->doubleSpinBox_FGain->value() - 1.0) * 100000.0)));
}

// "2.0" for a whole gain, as the form writes its ends; the digits a finer
// end needs otherwise.
QString InputPage::gainLabel(double gain) {
  // A gain of 2 comes out as "2" and is completed to "2.0", while 2.2 stays as it is. Text with an
  // exponent is left alone, since a suffix would spoil it.
  const QString text = QString::number(gain, 'g', 6);
  return text.contains(QLatin1Char('.')) || text.contains(QLatin1Char('e'))
             ? text
             : text + QStringLiteral(".0");
}

// Multiplies the threshold by new gain over old: going from 2 to 4 turns 75 into 150, and from 4
// to 1 turns 50 into 12.5, cut to 12. The gain read here is already the new one, so the old one
// must be passed in. An old gain of zero or less, or NaN, changes nothing.
void InputPage::rescaleThreshold(double previousCoarseGain) {
  if (!channel() || !(previousCoarseGain > 0)) return;
  const double gain = numberOf(channel(), PARAM_CH_ENERGY_COARSE_GAIN);
  const double threshold = numberOf(channel(), PARAM_CH_THRESHOLD);
  const double scaled = std::trunc(gain / previousCoarseGain * threshold);
  panel_.throughControls([&] {
    // The result is held within the spin box's limits before the conversion to int, so a large
    // gain step cannot overflow it.
    ui_->spinBox_thr->setValue(int(std::max<double>(
        ui_->spinBox_thr->minimum(), std::min<double>(ui_->spinBox_thr->maximum(), scaled))));
  });
}

// In manual mode the value can be typed and the search button is greyed; in any other mode it is
// the reverse. The mode is read from the item's stored codename, not from its visible text or
// index.
void InputPage::modeSwitch(QComboBox* mode, QWidget* label, QWidget* value, QWidget* start) {
  const bool manual =
      mode->currentData(Qt::UserRole).toString() == QLatin1String(MODEL_VALUE_MANUAL);
  label->setEnabled(manual);
  value->setEnabled(manual);
  start->setEnabled(!manual);
}

// The index passed in is ignored and the box itself is read, which is why refresh can call this
// and its two siblings with 0.
void InputPage::dcoModeChanged(int) {
  modeSwitch(ui_->comboBox_DCO, ui_->label_DCO, ui_->doubleSpinBox_DCO, ui_->pushButton_StartDCO);
}

void InputPage::pzModeChanged(int) {
  modeSwitch(ui_->comboBox_PZ, ui_->label_PZ, ui_->doubleSpinBox_PZ, ui_->pushButton_StartPZ);
}

void InputPage::thrModeChanged(int) {
  modeSwitch(ui_->comboBox_thr, ui_->label_thr, ui_->spinBox_thr, ui_->pushButton_StartThr);
}

void InputPage::EnableAutoSettings(bool enable) {
  QWidget* all[] = {ui_->comboBox_DCO, ui_->comboBox_thr, ui_->comboBox_PZ,
                    ui_->pushButton_optimize};
  // Relies on two orders: the three combo boxes must stay ahead of the push button in the array
  // because of the cast, and entry 0 of each box is the choice for enabled searches, entry 1 for
  // disabled ones.
  for (int i = 0; i < 3; ++i) static_cast<QComboBox*>(all[i])->setCurrentIndex(enable ? 0 : 1);
  // Greyed by the user's rights stays greyed.
  for (QWidget* w : all) w->setEnabled(enable && panel_.rights().userMay(w));
}

// Starts from 4 V, halves it for each step of the gain index and divides by the fine gain. Index 2
// with a fine gain of 1.5 gives 0.666667, and removing what follows the sixth character leaves
// "0.6666 Vpp".
QString InputPage::inputRangeText(int gainIndex, double fineGain) {
  const double range = 4.0 / std::pow(2.0, gainIndex) / fineGain;
  QString text = QString::number(range, 'g', 6);
  text.remove(6, 4);
  return text + QStringLiteral(" Vpp");
}

void InputPage::UpdateInputRange() {
  if (!channel()) return;
  ModelParameter* fine = channel()->getParameter(PARAM_CH_ENERGY_FINE_GAIN);
  const int index = ui_->comboBox_Gain->currentIndex();
  // The box index serves as the power of two, so the gains must be listed in doubling order. A
  // fine gain that is not positive would make the division meaningless and leaves the old text.
  if (!fine || index < 0 || !(fine->getValue().number > 0)) return;
  ui_->lineEdit_InRange->setText(inputRangeText(index, fine->getValue().number));
}

// Pauses the board, writes the number of baseline samples for the chosen baseline, derives the
// inhibit length from it and restarts. Each stage catches its own failure, so the restart is tried
// whatever went wrong before.
void InputPage::SetCustomBaselineNSampl() {
  logger().debug("SetCustomBaselineNSampl");
  if (!channel()) return;
  std::vector<uint8_t> paused;
  try {
    // The same list goes to this call and to the closing one, so it has to live across all the
    // writes between them.
    HandleBoardAcqRun(panel_.activeBoard(), paused, 1);
  } catch (const VARNMCAException& e) {
    logger().error("SetCustomBaselineNSampl: pause: %s [ERR %d]", e.message().c_str(), e.code());
  }
  const std::string choice = codenameOf(channel(), MODEL_PARAM_CH_BASELINE_CUSTOM);
  // These are positions in the parameter's value list: 3 for short, 6 for long and 5 for any other
  // choice, including a missing parameter.
  const size_t entry = choice == MODEL_VALUE_BL_SHORT ? 3 : choice == MODEL_VALUE_BL_LONG ? 6 : 5;
  if (ModelParameter* mean = channel()->getParameter(PARAM_CH_BLINE_NSMEAN)) {
    try {
      // A list too short for the chosen position is raised as an exception, so it gets the same
      // message as a refused write.
      if (entry >= mean->getValues().size())
        throw VARNMCAException("no such baseline samples entry", std::string(), -1);
      mean->setValue(mean->getValues()[entry]->number);
      panel_.binding().UpdateTovrinParamsMap(mean);
    } catch (const VARNMCAException& e) {
      if (!panel_.supervision().silentAfterLoss(e))
        prompts().critical(panel_.parentWidget(), tr("Pre-trg"),
                           tr("An error occurred setting baseline samples to value %1: %2 [ERR %3]")
                               .arg(entry)
                               .arg(QString::fromStdString(e.message()))
                               .arg(e.code()));
    }
  }
  // A transistor-reset channel keeps its inhibit length, which preAmpChanged derives from the
  // pole-zero time and not from the baseline.
  if (codenameOf(channel(), MODEL_PARAM_CH_PREAMP_TYPE) != MODEL_VALUE_TRANSISTOR_RESET)
    // Written as computed: the field shows less than a device may take.
    if (ModelParameter* inhibit = channel()->getParameter(PARAM_CH_ADC_INHIBIT_LEN)) {
      try {
        // Must come after the write of the sample count, because the calculation reads that
        // parameter back.
        const double length = CalcCustomADCInhLen();
        inhibit->setValue(length);
        panel_.binding().UpdateTovrinParamsMap(inhibit);
        FlagGuard gui(panel_.updatingGUI);
        ui_->doubleSpinBox_sat_inh_int->setValue(length);
      } catch (const VARNMCAException& e) {
        logger().error("SetCustomBaselineNSampl: %s [ERR %d]", e.message().c_str(), e.code());
      }
    }
  try {
    HandleBoardAcqRun(panel_.activeBoard(), paused, 2);
  } catch (const VARNMCAException& e) {
    logger().error("SetCustomBaselineNSampl: restart: %s [ERR %d]", e.message().c_str(), e.code());
  }
  logger().debug("SetCustomBaselineNSampl ok");
}

// Three baseline windows, in microseconds.
double InputPage::CalcCustomADCInhLen() {
  // Three times samples times period, with the period in seconds: 1024 samples of 10 ns give 3 *
  // 1024 * 0.01 = 30.72 microseconds. Without a channel, a board or the parameter the result is 0.
  ModelParameter* p = channel() ? channel()->getParameter(PARAM_CH_BLINE_NSMEAN) : nullptr;
  if (!p) {
    logger().warning(kInputMissing, PARAM_CH_BLINE_NSMEAN);
    return 0;
  }
  const double number = p->getValue().number;
  // Checked before the cast, since converting a negative or too large double to uint32_t is
  // undefined. NaN fails both comparisons and becomes 0.
  const uint32_t n = number > 0 && number < 4294967296.0 ? uint32_t(number) : 0;
  const double period = panel_.activeBoard() ? panel_.activeBoard()->info().samplePeriod : 0.0;
  return 3.0 * n * period * 1000000.0;
}

// Only announces the change; the page writes no external inhibit parameter itself. The
// preamplifier methods call it directly as well.
void InputPage::ExtInhActivate(bool enable) { emit externalInhibitSwitched(enable); }

void InputPage::ExtInhChanged(double value) { emit externalInhibitLengthChanged(value); }

void InputPage::refillCoupling() {
  ModelParameter* p = channel() ? channel()->getParameter(PARAM_CH_IN_COUPLING) : nullptr;
  if (!p) return;
  // The choice is remembered by its stored codename because positions shift when DC returns to the
  // list. It is selected again after the refill, still under the guard, so nothing is written.
  const QVariant before = ui_->comboBox_Coupling->currentData(Qt::UserRole);
  FlagGuard gui(panel_.updatingGUI);
  try {
    panel_.updateComboBoxFromParameter(ui_->comboBox_Coupling, p);
  } catch (const VARNMCAException& e) {
    logger().error("refill coupling: %s [ERR %d]", e.message().c_str(), e.code());
  }
  const int again = ui_->comboBox_Coupling->findData(before, Qt::UserRole);
  if (before.isValid() && again >= 0) ui_->comboBox_Coupling->setCurrentIndex(again);
}

void InputPage::removeDcCoupling() {
  QComboBox* box = ui_->comboBox_Coupling;
  auto remove = [&] {
    const int dc = box->findData(QStringLiteral("IN_COUPLING_DC"));
    if (dc < 0) return false;
    // Has to be read before the removal, as removing the current item makes the box select another
    // one.
    const bool current = box->currentIndex() == dc;
    FlagGuard gui(panel_.updatingGUI);
    box->removeItem(dc);
    return current;
  };
  // DC taken away under the user's hand: the coupling now shown is written,
  // and the refresh that follows brings the full list back once more.
  if (remove() && !panel_.updatingGUI) {
    panel_.controlChanged(box);
    remove();
  }
}

// A refresh of the coupling refills its choices; a transistor-reset
// preamplifier takes no DC coupling.
void InputPage::keepPreampChoices(ModelParameter* parameter) {
  // The owner is compared too, since other channels have a coupling parameter with the same
  // codename.
  if (!parameter || !channel() || parameter->getOwner() != channel() ||
      parameter->getCodename() != PARAM_CH_IN_COUPLING)
    return;
  if (codenameOf(channel(), MODEL_PARAM_CH_PREAMP_TYPE) != MODEL_VALUE_TRANSISTOR_RESET) return;
  FlagGuard gui(panel_.updatingGUI);
  removeDcCoupling();
}

// Stops the channel, writes the settings that go with the chosen type, brings the widgets into
// line, restarts and then reports the change to the panel. Changes made under updatingGUI are
// ignored, which lets updatePreampType select a type without having all its settings rewritten.
void InputPage::preAmpChanged(int index) {
  logger().debug("preAmpChanged");
  if (index < 0 || panel_.updatingGUI || !channel()) return;
  logger().debug("Applying specific settings for new preamp type.");
  Channel* ch = channel();
  bool wasRunning = false;
  try {
    // The result tells whether the channel was running. If the stop fails the flag stays false,
    // and the restart at the end is left out.
    wasRunning = ch->HandleAcqRunStatus(FALSE);
  } catch (const VARNMCAException& e) {
    logger().error("preAmpChanged: stop: %s [ERR %d]", e.message().c_str(), e.code());
  }
  const std::string type = ui_->comboBox_PreAmp->currentData(Qt::UserRole).toString().toStdString();
  const bool hasCoupling = ch->getParameter(PARAM_CH_IN_COUPLING) != nullptr;
  // Three cases are kept apart: -3 when the channel has no coupling parameter, -1 when the box
  // lacks DC, and otherwise the position of DC. Only -1 calls for a refill, and only a real
  // position for a removal.
  const int dcIndex = !hasCoupling ? -3
                                   : ui_->comboBox_Coupling->findData(
                                         QStringLiteral("IN_COUPLING_DC"), Qt::UserRole,
                                         Qt::MatchExactly | Qt::MatchCaseSensitive);
  // Each write is mirrored into the document's record; a missing parameter
  // is skipped with its write.
  auto set = [&](const char* codename, auto value) {
    ModelParameter* p = ch->getParameter(codename);
    if (!p) return;
    p->setValue(value);
    panel_.binding().UpdateTovrinParamsMap(p);
  };
  auto setAdcInhibit = [&](double length) {
    set(PARAM_CH_ADC_INHIBIT_LEN, length);
    FlagGuard gui(panel_.updatingGUI);
    ui_->doubleSpinBox_sat_inh_int->setValue(length);
  };
  auto channelsIndex = [&](int i) { emit adcChannelsChosen(i); };
  const bool reset = type == MODEL_VALUE_TRANSISTOR_RESET;
  const bool pmt = type == MODEL_VALUE_PMT_ANODE;
  const bool resistive = type == MODEL_VALUE_RESISTIVE_FEEDBACK;
  const bool other = type == MODEL_VALUE_OTHER;
  try {
    if (reset) {
      ui_->comboBox_Coupling->setEnabled(panel_.rights().userMay(ui_->comboBox_Coupling));
      if (dcIndex != -1 && dcIndex != -3) removeDcCoupling();
      ui_->groupBox_sat_inh_ext->setEnabled(true);
      ui_->groupBox_sat_inh_int->setEnabled(true);
      // Five times the pole-zero time, so 50 gives 250. updatePreampType recognises the
      // transistor-reset type by this same factor, so both places must change together.
      setAdcInhibit(5.0 * numberOf(ch, PARAM_CH_TRAP_POLEZERO));
      set(MODEL_PARAM_CH_TRGHOFF_ENABLE, MODEL_VALUE_FALSE);
      set(PARAM_CH_TRG_HOLDOFF, 0.0);
      set(PARAM_CH_SLOW_TRIG_ENABLE, TRUE);
    } else {
      if (dcIndex == -1) refillCoupling();
      if (other) {
        ui_->comboBox_Coupling->setEnabled(panel_.rights().userMay(ui_->comboBox_Coupling));
        ui_->groupBox_sat_inh_ext->setEnabled(true);
        ui_->groupBox_sat_inh_int->setEnabled(true);
      }
      // These writes leave the pattern that updatePreampType looks for: PMT has a hold-off of 2
      // and no slow trigger, resistive feedback has no hold-off and a slow trigger. The type
      // "other" keeps its hold-off length and gets an inhibit of 0.
      if (pmt || resistive || other) {
        set(MODEL_PARAM_CH_TRGHOFF_ENABLE, resistive ? MODEL_VALUE_FALSE : MODEL_VALUE_TRUE);
        ui_->groupBox_trgho->setEnabled(!resistive);
        if (pmt) set(PARAM_CH_TRG_HOLDOFF, 2.0);
        if (resistive) set(PARAM_CH_TRG_HOLDOFF, 0.0);
        if (other) {
          setAdcInhibit(0.0);
        } else {
          const double length = CalcCustomADCInhLen();
          ui_->groupBox_sat_inh_ext->setChecked(false);
          // Sent explicitly because setChecked gives no signal when the group was already
          // unticked.
          ExtInhActivate(false);
          ui_->groupBox_sat_inh_ext->setEnabled(false);
          ui_->groupBox_sat_inh_int->setEnabled(false);
          setAdcInhibit(length);
        }
        set(PARAM_CH_SLOW_TRIG_ENABLE, pmt ? FALSE : TRUE);
      }
    }
  } catch (const VARNMCAException& e) {
    // The first failing write ends the whole block, so later settings of the type may be unwritten
    // when this is logged.
    logger().error("preAmpChanged: An error occurred setting parameter:  %s [ERR %d]",
                   e.message().c_str(), e.code());
    if (!panel_.supervision().silentAfterLoss(e))
      prompts().critical(
          panel_.parentWidget(), tr("Pre Amp"),
          tr("An error occurred setting new preamplifier type (see log for details.)"));
  }
  // The closing widget steps are done whatever the writes gave.
  try {
    // The coupling's refresh after its write brought DC back.
    if (reset) removeDcCoupling();
    // A PMT takes its offset, threshold and pole-zero by hand, so its searches are closed; the
    // other three types have them open.
    if (reset || resistive || other) EnableAutoSettings(true);
    if (pmt) EnableAutoSettings(false);
    if (pmt || resistive) {
      // Both types are fixed to the first coupling in the list, and the box is then greyed so that
      // it cannot be changed.
      ui_->comboBox_Coupling->setCurrentIndex(0);
      ui_->comboBox_Coupling->setEnabled(false);
    }
    // The type "other" sends no index and so leaves the present choice of ADC channels alone.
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
  panel_.binding().pushRecord("preAmpChanged");
  if (!panel_.updatingGUI) {
    // sender() is null when the method is called directly and not by a signal; the preamplifier
    // box then stands in as the origin of the change.
    QWidget* from = qobject_cast<QWidget*>(sender());
    if (!from) from = ui_->comboBox_PreAmp;
    panel_.genericEvent(from, panel_.onControlChanged(from, false));
  }
  logger().debug("preAmpChanged ok");
}

// Works backwards from hold-off, slow trigger, coupling and inhibit length to the type that
// preAmpChanged would have written them for. It then adapts the widgets and stores the type. A
// failed read is logged, and the values not yet read keep their empty or zero start.
void InputPage::updatePreampType() {
  logger().debug("updatePreampType");
  if (!channel()) return;
  Channel* ch = channel();
  ModelParameter* preamp = ch->getParameter(MODEL_PARAM_CH_PREAMP_TYPE);
  std::string coupling, slow;
  double holdoff = 0;
  long inhibit = 0, custom = 0, pz = 0;
  try {
    coupling = codenameOf(ch, PARAM_CH_IN_COUPLING);
    holdoff = numberOf(ch, PARAM_CH_TRG_HOLDOFF);
    // The enable flag is derived from the length: a hold-off of 2 sets it to true and one of 0 to
    // false.
    if (ModelParameter* ho = ch->getParameter(MODEL_PARAM_CH_TRGHOFF_ENABLE)) {
      ho->setValue(std::string(holdoff > 0 ? MODEL_VALUE_TRUE : MODEL_VALUE_FALSE));
      panel_.binding().UpdateTovrinParamsMap(ho);
    }
    slow = codenameOf(ch, PARAM_CH_SLOW_TRIG_ENABLE);
    // Inhibit, computed length and pole-zero are rounded to whole numbers so that small
    // differences do not hide a match: 30.72 computed and 30.7 read back both become 31.
    inhibit = nearestWhole(numberOf(ch, PARAM_CH_ADC_INHIBIT_LEN));
    custom = nearestWhole(CalcCustomADCInhLen());
    pz = nearestWhole(numberOf(ch, PARAM_CH_TRAP_POLEZERO));
  } catch (const VARNMCAException& e) {
    logger().error("updatePreampType: An error occurred setting/reading parameter:  %s [ERR %d]",
                   e.message().c_str(), e.code());
    if (!panel_.supervision().silentAfterLoss(e))
      prompts().critical(panel_.parentWidget(), tr("Pre Amp"),
                         tr("An error occurred updating preamplifier type (see log for details.)"));
  }
  panel_.supervision().EnableOVR_UNR(true);
  // Held in an optional so that it can be ended before the method does, once the widgets are set.
  // Without it, selecting the type below would start preAmpChanged.
  std::optional<FlagGuard> gui(std::in_place, panel_.updatingGUI);
  const bool dc = coupling == "IN_COUPLING_DC";
  const char* type = MODEL_VALUE_OTHER;
  // The order of the tests matters. Any hold-off above zero that fails the full PMT pattern is
  // "other", so the two tests after it can rely on there being none.
  if (holdoff > 0 && slow == FALSE && dc && custom == inhibit) {
    type = MODEL_VALUE_PMT_ANODE;
    logger().info("PMT Preamp type detected.");
  } else if (holdoff > 0) {
    type = MODEL_VALUE_OTHER;
  } else if (slow == TRUE && dc && custom == inhibit) {
    type = MODEL_VALUE_RESISTIVE_FEEDBACK;
    // One unit of tolerance on each side allows for the rounding: a pole-zero of 50 accepts an
    // inhibit of 249 to 251.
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
      ui_->comboBox_Coupling->setCurrentIndex(0);
      ui_->comboBox_Coupling->setEnabled(false);
      ExtInhActivate(false);
      ui_->groupBox_sat_inh_int->setEnabled(false);
      ui_->groupBox_trgho->setEnabled(true);
    } else if (type == MODEL_VALUE_RESISTIVE_FEEDBACK) {
      ui_->comboBox_Coupling->setCurrentIndex(0);
      ui_->comboBox_Coupling->setEnabled(false);
      ExtInhActivate(false);
      ui_->groupBox_sat_inh_int->setEnabled(false);
      ui_->groupBox_trgho->setEnabled(false);
    } else if (type == MODEL_VALUE_TRANSISTOR_RESET) {
      ui_->comboBox_Coupling->setEnabled(panel_.rights().userMay(ui_->comboBox_Coupling));
      removeDcCoupling();
      ui_->groupBox_sat_inh_ext->setEnabled(true);
      ui_->groupBox_sat_inh_int->setEnabled(true);
      ui_->groupBox_trgho->setEnabled(false);
    } else {
      EnableAutoSettings(true);
      // Brings DC back into the list, which an earlier transistor-reset type may have taken out.
      refillCoupling();
      ui_->comboBox_Coupling->setEnabled(panel_.rights().userMay(ui_->comboBox_Coupling));
      ui_->groupBox_sat_inh_int->setEnabled(true);
      ui_->groupBox_sat_inh_ext->setEnabled(true);
      ui_->groupBox_trgho->setEnabled(true);
    }
    if (preamp) {
      preamp->setValue(std::string(type));
      const int at = ui_->comboBox_PreAmp->findData(QString::fromLatin1(type), Qt::UserRole);
      if (at >= 0) ui_->comboBox_PreAmp->setCurrentIndex(at);
    }
  } catch (const VARNMCAException& e) {
    logger().error("updatePreampType: An error occurred setting/reading parameter:  %s [ERR %d]",
                   e.message().c_str(), e.code());
  }
  // Ends the update before the type is entered in the document's map and the record is pushed.
  gui.reset();
  if (preamp) panel_.binding().UpdateTovrinParamsMap(preamp);
  panel_.binding().pushRecord("updatePreampType");
  logger().debug("updatePreampType ok");
}

void InputPage::startThrAutoSearch() {
  runAutoset(PARAM_CH_THRESHOLD, ui_->pushButton_StartThr, false);
}

void InputPage::startTauAutoSearch() {
  runAutoset(PARAM_CH_TRAP_POLEZERO, ui_->pushButton_StartPZ, true);
}

void InputPage::startDCOAutoSearch() {
  runAutoset(PARAM_CH_FINE_DCOFFSET, ui_->pushButton_StartDCO, false);
}

void InputPage::OptimizeAll() { runAutoset(nullptr, ui_->pushButton_optimize, true); }

// A null codename runs the search of all three settings.
void InputPage::runAutoset(const char* codename, QWidget* button, bool pauseBoard) {
  // The search runs in a dialog, whose event loop can deliver further clicks. The flag keeps a
  // second search from starting on top of the first.
  if (!channel() || autosetRunning_) return;
  ModelParameter* setting = codename ? channel()->getParameter(codename) : nullptr;
  // Only a named setting that the channel lacks ends here; a null codename goes on to the combined
  // search.
  if (codename && !setting) return;
  if (!panel_.rights().requireControlRight(button) || !panel_.binding().mayWriteDocument()) return;
  logger().debug("runAutoset %s", codename ? codename : "all");
  FlagGuard running(autosetRunning_);
  Board* board = panel_.activeBoard();
  std::vector<uint8_t> paused;
  try {
    if (pauseBoard) HandleBoardAcqRun(board, paused, 1);
    if (setting) {
      VARNAutosetDialog d(setting, panel_.parentWidget());
      // A cancelled dialog leaves widgets and record untouched. After an accepted DC offset search
      // the input status is checked again, since the offset moves the signal.
      if (prompts().exec(&d) == QDialog::Accepted) {
        showAutosetResult(codename);
        if (std::strcmp(codename, PARAM_CH_FINE_DCOFFSET) == 0)
          panel_.supervision().CheckInputStatus();
      }
    } else {
      VARNAutosetDialogAdvanced d(channel(), &panel_.supervision().deviceLostReported,
                                  panel_.parentWidget());
      if (prompts().exec(&d) == QDialog::Accepted) {
        for (const char* c : {PARAM_CH_FINE_DCOFFSET, PARAM_CH_TRAP_POLEZERO, PARAM_CH_THRESHOLD})
          showAutosetResult(c);
        panel_.supervision().CheckInputStatus();
      }
    }
  } catch (const VARNMCAException& e) {
    logger().error("runAutoset: %s [ERR %d]", e.message().c_str(), e.code());
    prompts().critical(panel_.parentWidget(), tr("Autoset"),
                       tr("An error occurred running autoset: %1 [ERR %2]")
                           .arg(QString::fromStdString(e.message()))
                           .arg(e.code()));
  }
  // Stands outside the first try so that a board paused for the search is restarted even when the
  // search has thrown.
  try {
    if (pauseBoard) HandleBoardAcqRun(board, paused, 2);
  } catch (const VARNMCAException& e) {
    logger().error("runAutoset: restart failed: %s [ERR %d]", e.message().c_str(), e.code());
    prompts().critical(panel_.parentWidget(), tr("Autoset"),
                       tr("An error occurred restarting the acquisition: %1 [ERR %2]")
                           .arg(QString::fromStdString(e.message()))
                           .arg(e.code()));
  }
}

// The device's value into its widget, guarded so that nothing is written
// back, and into the document's record.
void InputPage::showAutosetResult(const char* codename) {
  ModelParameter* p = channel() ? channel()->getParameter(codename) : nullptr;
  if (!p) return;
  const double v = p->getValue().number;
  {
    FlagGuard gui(panel_.updatingGUI);
    // Whatever is neither threshold nor pole-zero goes to the DC offset box, so callers may pass
    // only those three codenames.
    if (p->getCodename() == PARAM_CH_THRESHOLD)
      ui_->spinBox_thr->setValue(static_cast<int>(std::trunc(v)));
    else if (p->getCodename() == PARAM_CH_TRAP_POLEZERO)
      ui_->doubleSpinBox_PZ->setValue(v);
    else
      ui_->doubleSpinBox_DCO->setValue(v);
  }
  panel_.binding().UpdateTovrinParamsMap(p);
}

void InputPage::beforeWrite(ModelParameter* p) {
  // The old coarse gain must be saved now, as after the write only the new one can be read;
  // rescaleThreshold needs both.
  if (panel::isParam(p, channel(), PARAM_CH_ENERGY_COARSE_GAIN))
    previousCoarseGain_ = p->getValue().number;
}

// A gain changes the input range and the slider; a coarse gain also the
// threshold, which keeps its energy. The input's state follows a gain and
// the DC offset.
void InputPage::afterWrite(ModelParameter* p) {
  Channel* ch = channel();
  const bool coarse = panel::isParam(p, ch, PARAM_CH_ENERGY_COARSE_GAIN);
  if (coarse || panel::isParam(p, ch, PARAM_CH_ENERGY_FINE_GAIN)) {
    // Reads the gain from the spin box, while UpdateInputRange reads it from the parameter, so
    // both must already hold the new value.
    followFineGain();
    UpdateInputRange();
    if (coarse) {
      rescaleThreshold(previousCoarseGain_);
      panel_.supervision().CheckInputStatus();
    }
  } else if (panel::isParam(p, ch, MODEL_PARAM_CH_BASELINE_CUSTOM)) {
    SetCustomBaselineNSampl();
  } else if (panel::isParam(p, ch, PARAM_CH_FINE_DCOFFSET)) {
    panel_.supervision().CheckInputStatus();
  }
}

void InputPage::refresh() {
  // Comes before the channel test because it also works without one, placing the slider by the
  // spin box alone.
  setSliderFromFineGain();
  if (!channel()) return;
  try {
    // The mode slots run before updatePreampType, which may switch the same boxes to manual or
    // grey them for the detected type and must have the last word.
    dcoModeChanged(0);
    pzModeChanged(0);
    thrModeChanged(0);
    updatePreampType();
    UpdateInputRange();
  } catch (const VARNMCAException& e) {
    // A refresh shows what it could read; the failure is in the log.
    logger().error("refreshing the input page: %s [ERR %d]", e.message().c_str(), e.code());
  }
}

void InputPage::settingsReplaced(SettingsReplaced how) {
  // Only a loaded configuration or loaded defaults recompute the range text here; other kinds of
  // replacement leave it unchanged.
  if (how == SettingsReplaced::ConfigurationLoaded || how == SettingsReplaced::DefaultsLoaded)
    UpdateInputRange();
}

}  // namespace VARN
