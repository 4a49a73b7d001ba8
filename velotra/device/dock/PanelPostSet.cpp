// What follows a written setting: each parameter with consequences carries
// a code, and one dispatch on that code updates the widgets, companion
// parameters, notices and monitors that depend on it.
#include <QCoreApplication>
#include <QDockWidget>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <cmath>
#include <utility>

#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "CoincidencePage.h"
#include "CustomDialog.h"
#include "CustomParamsPage.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "EnergyFilterPage.h"
#include "FlagGuard.h"
#include "HVChannel.h"
#include "HvPage.h"
#include "InputPage.h"
#include "ListsBox.h"
#include "McsPage.h"
#include "Model.h"
#include "ModelParameter.h"
#include "PanelValues.h"
#include "PresetsBox.h"
#include "Prompts.h"
#include "RunControlPage.h"
#include "Spectra.h"
#include "ui_DeviceControlDock.h"

namespace VARN {

using panel::numberOf;
using panel::tr;

namespace {

// Maps parameters to follow-up codes and carries out the follow-up once a setting has been
// written. The table names each parameter by node and codename; fillPostSetCodes resolves the rows
// to parameter pointers for the current nodes, and postSetCode looks a pointer up. PostSetSettings
// then runs postSet for the code and turns an exception into a log entry and, where fitting, a
// message. Because the map is keyed by address, forgetPostSetCodes has to drop the entries of
// nodes that are about to go.
enum Node { kRange0, kRange1, kChannel, kSpectrum, kMcs, kBoard };

// One row ties a codename on one node to the code of its follow-up. Parameters with the same
// follow-up share a code, as the three trapezoid rows share 23. Ramp-up stands under both ranges
// with codes 0 and 1, so the dispatch can tell them apart.
struct PostSetRow {
  int code;
  Node node;
  const char* codename;
};

// Later rows win for a parameter listed twice.
const PostSetRow kPostSet[] = {
    {0, kRange0, PARAM_HVRANGE_RAMPUP},
    {1, kRange1, PARAM_HVRANGE_RAMPUP},
    {2, kChannel, PARAM_CH_ENERGY_COARSE_GAIN},
    {3, kSpectrum, PARAM_ENERGY_SPECTRUM_NBINS},
    {5, kChannel, DATA_PARAM_LIST_ENABLE},
    {6, kChannel, MODEL_PARAM_CH_STARTMODE},
    {7, kChannel, PARAM_CH_SCA_ENABLE},
    {8, kChannel, MODEL_PARAM_CH_BASELINE_CUSTOM},
    {9, kChannel, PARAM_CH_ADC_INHIBIT_LEN},
    {10, kChannel, PARAM_CH_COINC_NEIGHTRG_ENABLE},
    {11, kChannel, PARAM_CH_FINE_DCOFFSET},
    {12, kChannel, PARAM_CH_ENERGY_FINE_GAIN},
    {13, kChannel, PARAM_CH_GPIO_INHIBIT_LEN},
    {13, kChannel, PARAM_CH_GPIO_INHIBIT_ENABLE},
    {14, kChannel, PARAM_CH_STOP_MODE_LIVETIME},
    {14, kChannel, PARAM_CH_STOP_MODE_REALTIME},
    {14, kChannel, PARAM_CH_STOP_MODE_COUNTS_IN_ROI},
    {14, kChannel, PARAM_CH_STOP_MODE_TOTAL_COUNTS},
    {14, kChannel, PARAM_CH_MEASUREMENT_TIME_SLOW},
    {14, kChannel, PARAM_CH_MEASUREMENT_TIME_FAST},
    {15, kChannel, MODEL_PARAM_LIST_SAVEMODE},
    {16, kChannel, MODEL_PARAM_CH_MAX_LISTS_FILE_SIZE},
    {17, kBoard, MODEL_PARAM_CUSTOM_PARAMS_ENABLE},
    {18, kChannel, PARAM_CH_COINCWIN_LEN},
    {19, kChannel, PARAM_CH_COINC_NEIGHTRG_MODE},
    {21, kChannel, PARAM_CH_TRIGGER_DELAY},
    {22, kSpectrum, DATA_PARAM_SPECTRUM_GAINSTABILIZER_ENABLE},
    {23, kChannel, PARAM_CH_TRAP_PEAKING},
    {23, kChannel, PARAM_CH_TRAP_TFLAT},
    {23, kChannel, PARAM_CH_TRAP_TRISE},
    {24, kMcs, PARAM_MCS_MODE},
    {25, kMcs, PARAM_MCS_SW_DWELL_ENABLE},
    {25, kMcs, PARAM_MCS_HW_DWELL_ENABLE},
    {26, kMcs, PARAM_MCS_CHANNELS},
};

// These texts are searched for as well as shown: code 17 looks for the two range texts in the
// warning line to decide what to keep. A range warning set elsewhere must contain the same words
// to be recognised.
const QString kOver = QStringLiteral("Input over range");
const QString kUnder = QStringLiteral("Input under range");
const QString kCustom = QStringLiteral("Custom settings are active");
const QString kWarning = QStringLiteral("Warning: ");

}  // namespace

// Adds to the map without clearing it. Absent nodes and parameters a node does not have are
// skipped, and a parameter already listed gets its code written again.
void DeviceControlDockWidget::fillPostSetCodes() {
  // The order must match the Node enum, whose values index this array; a new node kind needs its
  // place in both.
  ParametrizedBase* nodes[] = {rng0_, rng1_, channel_, spectrum_, mcs_, board_};
  for (const PostSetRow& row : kPostSet)
    if (ParametrizedBase* node = nodes[row.node])
      if (ModelParameter* p = node->getParameter(row.codename)) postSetCodes_[p] = row.code;
}

// Codes stay for the channels that were active before, but not past the
// life of their nodes: a freed parameter's address may come back.
void DeviceControlDockWidget::forgetPostSetCodes(const std::vector<ModelItem*>& nodes) {
  for (auto it = postSetCodes_.begin(); it != postSetCodes_.end();) {
    bool gone = false;
    // The parameter itself is asked whether it lies within the node, so this must run while the
    // parameters still exist.
    for (ModelItem* n : nodes) gone = gone || it->first->isWithin(n);
    it = gone ? postSetCodes_.erase(it) : std::next(it);
  }
}

// Returns -1 for a parameter without a follow-up, a value that postSet passes over in its default
// branch.
int DeviceControlDockWidget::postSetCode(ModelParameter* parameter) const {
  const auto it = postSetCodes_.find(parameter);
  return it == postSetCodes_.end() ? -1 : it->second;
}

// Falls back to 1.0 with a warning in the log, both when there is no channel and when the channel
// lacks the parameter.
double DeviceControlDockWidget::activeCoarseGain() const {
  ModelParameter* p = channel_ ? channel_->getParameter(PARAM_CH_ENERGY_COARSE_GAIN) : nullptr;
  if (!p) {
    logger().warning("Active Channel doesn't have a parameter named %s",
                     PARAM_CH_ENERGY_COARSE_GAIN);
    return 1.0;
  }
  return p->getValue().number;
}

// A change made here on a bound widget must reach the device through its
// binding, also while the user's own change is still being written.
void DeviceControlDockWidget::throughControls(const std::function<void()>& change) {
  // The flag inEvent_ is lowered while the change runs; left up by the user's own edit, it would
  // keep the change from reaching the device.
  FlagGuard open(inEvent_, false);
  change();
}

bool DeviceControlDockWidget::writeAdjusted(QWidget* sender, ModelParameter* parameter) {
  // The coincidence page is asked only if the filter page did not take the parameter.
  return filterPage_->writeAdjusted(sender, parameter) ||
         coincPage_->writeAdjusted(sender, parameter);
}

// ------------------------------------------------------------- refresh

void DeviceControlDockWidget::refreshSettingsPages() {
  fillConnectedChannelsList();
  setupMonitor();
  if (!channel_) return;
  try {
    inputPage_->dcoModeChanged(0);
    inputPage_->pzModeChanged(0);
    inputPage_->thrModeChanged(0);
    inputPage_->updatePreampType();
    inputPage_->UpdateInputRange();
    filterPage_->showScaDiscriminators();
    filterPage_->UpdateCustomBaselineNSampl();
    // Active custom settings go through the same code 17 as a user's change, so the notice can
    // appear here too. The warning line is settled before CheckInputStatus, which therefore works
    // on the current text. PostSetSettings handles its own device exceptions, so such a failure
    // there does not skip that check.
    if (board_ && board_->customSettingsActive())
      PostSetSettings(17, 0);
    else
      ui_->lineEdit_warning->clear();
    CheckInputStatus();
  } catch (const VARNMCAException& e) {
    // A refresh shows what it could read; the failure is in the log.
    logger().error("refreshing the settings pages: %s [ERR %d]", e.message().c_str(), e.code());
  }
}

// ------------------------------------------------------------- dispatch

void DeviceControlDockWidget::PostSetSettings(int code, double previousCoarseGain) {
  logger().debug("PostSetSettings for code %d", code);
  try {
    postSet(code, previousCoarseGain);
  } catch (const VARNMCAException& e) {
    // The setting itself was written; what follows from it could not be.
    logger().error("PostSetSettings for code %d: %s [ERR %d]", code, e.message().c_str(), e.code());
    // The log gets each failure caught here, while the message box is left out when
    // silentAfterLoss returns true.
    if (!silentAfterLoss(e))
      prompts().critical(parentWidget(), tr("Device settings"),
                         tr("An error occurred updating the settings: %1 [ERR %2]")
                             .arg(QString::fromStdString(e.message()))
                             .arg(e.code()));
  }
  logger().debug("PostSetSettings ok");
}

void DeviceControlDockWidget::postSet(int code, double previousCoarseGain) {
  Ui_DeviceControlDockWidget& u = *ui_;
  // Runs a step with updatingGUI raised; codes 10, 18 and 19 use it to copy a parameter to all
  // channels.
  auto withGuard = [this](const std::function<void()>& f) {
    FlagGuard gui(updatingGUI);
    f();
  };
  switch (code) {
    case 0:
    // The code doubles as the number of the high-voltage range, 0 or 1.
    case 1: hvPage_->followRamp(code); break;
    case 2:
    case 12:
      inputPage_->followFineGain();
      inputPage_->UpdateInputRange();
      // Fine gain, code 12, needs only the two steps above. A new coarse gain also rescales the
      // threshold from the gain that held before, so the caller must read that gain before writing
      // the new one.
      if (code == 2) {
        inputPage_->rescaleThreshold(previousCoarseGain);
        CheckInputStatus();
      }
      break;
    case 3: {
      if (!spectrum_) break;
      const int n = int(std::trunc(numberOf(spectrum_, PARAM_ENERGY_SPECTRUM_NBINS)));
      // The filter page must supply at least three ranges, since entries 0 to 2 are read without a
      // check.
      const QList<QPair<QSpinBox*, QSpinBox*>> filter = filterPage_->channelRanges();
      const QPair<QSpinBox*, QSpinBox*> roi = presets()->roiRange();
      QSpinBox* pairs[4][2] = {{filter[0].first, filter[0].second},
                               {filter[1].first, filter[1].second},
                               {roi.first, roi.second},
                               {filter[2].first, filter[2].second}};
      throughControls([&] {
        for (auto& pair : pairs) {
          // The low end goes to 0 first, so a smaller maximum cannot clamp it and emit an extra
          // change. The high end needs its maximum before its value: going from 1024 to 4096 bins,
          // setting 4095 first would be cut to 1023. With 1024 bins each range ends up as 0 to
          // 1023.
          pair[0]->setValue(0);
          pair[0]->setMaximum(n - 1);
          pair[1]->setMaximum(n - 1);
          pair[1]->setValue(n - 1);
        }
      });
      // The bound widgets' refresh takes the ranges the parameters had
      // before the spectrum changed size.
      for (auto& pair : pairs)
        for (QSpinBox* box : pair) {
          // This pass only repeats the limit, and the blocked signals keep a clamped value from
          // being sent out as a new setting.
          const QSignalBlocker block(box);
          box->setMaximum(n - 1);
        }
      spectrum_->clear();
      emit UpdateXAxis();
      break;
    }
    case 6: updateStartModeFlag(); break;
    case 7: setupMonitor(); break;
    case 8: inputPage_->SetCustomBaselineNSampl(); break;
    case 10:
      coincPage_->coincidenceCheckedChanged(true);
      if (coincPage_->appliesToAll() && channel_)
        withGuard([&] {
          ApplyParamToAllChannels(channel_->getParameter(PARAM_CH_COINC_NEIGHTRG_ENABLE));
        });
      coincPage_->refreshDtButton();
      break;
    case 11: CheckInputStatus(); break;
    case 13: {
      inputPage_->showExternalInhibit(coincPage_->gpioOn(), coincPage_->gpioLength());
      break;
    }
    case 17:
      if (customPage_->customSettingsOn()) {
        custom_dialog* ask = notice(custom_dialog::AdvancedSettings);
        if (ask->askAgain) {
          // The answer is preset to false, so closing the dialog without agreeing counts as a
          // refusal. When askAgain is off, the question is skipped and the settings are taken as
          // accepted.
          ask->answer = false;
          prompts().exec(ask);
          if (!ask->answer) {
            // A refusal unchecks the switch through its binding, so the device follows, and leaves
            // before the warning line is touched.
            throughControls(
                [&] { static_cast<QGroupBox*>(customPage_->customSwitch())->setChecked(false); });
            break;
          }
        }
        // The line is rebuilt rather than extended, so a second run does not repeat the notice. An
        // empty line becomes "Warning: Custom settings are active", and "Warning: Input over
        // range" becomes "Warning: Input over range. Custom settings are active". A line with the
        // custom notice alone matches no branch and stays.
        const QString line = u.lineEdit_warning->text();
        if (line.isEmpty())
          u.lineEdit_warning->setText(kWarning + kCustom);
        else if (line.contains(kOver))
          u.lineEdit_warning->setText(kWarning + kOver + QStringLiteral(". ") + kCustom);
        else if (line.contains(kUnder))
          u.lineEdit_warning->setText(kWarning + kUnder + QStringLiteral(". ") + kCustom);
        customPage_->customSettingsSwitched(true);
      } else {
        // Switching custom settings off removes only their part of the line; a range warning is
        // kept.
        const QString line = u.lineEdit_warning->text();
        if (line.contains(kOver))
          u.lineEdit_warning->setText(kWarning + kOver);
        else if (line.contains(kUnder))
          u.lineEdit_warning->setText(kWarning + kUnder);
        else
          u.lineEdit_warning->clear();
        customPage_->customSettingsSwitched(false);
      }
      break;
    case 18:
    case 19:
      if (coincPage_->appliesToAll() && channel_)
        withGuard([&] {
          ApplyParamToAllChannels(channel_->getParameter(
              code == 18 ? PARAM_CH_COINCWIN_LEN : PARAM_CH_COINC_NEIGHTRG_MODE));
        });
      break;
    case 21: coincPage_->showTriggerDelay(); break;
    case 22:
      // The notice is for switching on only, while the monitor is set up again in both directions.
      if (filterPage_->stabiliserOn()) showNotice(custom_dialog::GainStabilisation);
      setupMonitor();
      break;
    case 23:
      if (channel_ && channel_->hasCoincidence()) coincPage_->clampCoincidenceWindow();
      break;
    case 24: {
      ModelParameter* mode =
          mcs_ ? static_cast<ParametrizedBase*>(mcs_)->getParameter(PARAM_MCS_MODE) : nullptr;
      // The notice appears when MCS is set to count on the SCA while the channel's SCA is
      // disabled.
      if (mode && mode->getValue().codename == "MCS_ON_SCA" &&
          int(numberOf(channel_, PARAM_CH_SCA_ENABLE)) == 0)
        showNotice(custom_dialog::McsOnInactiveSca);
      break;
    }
    case 5: {
      listsBox()->HandleListModeSettings();
      ModelParameter* start = channel_ ? channel_->getParameter(MODEL_PARAM_CH_STARTMODE) : nullptr;
      const std::string mode = start ? start->getValue().codename : std::string();
      // Turning lists on or off shows the external start information only if the channel starts on
      // an external level or trigger; a missing parameter gives an empty name and no notice.
      if (mode == MODEL_VALUE_EXT_ONLEVEL || mode == MODEL_VALUE_EXT_ASTRIGGER)
        runPage_->ShowExtStartInfo();
      break;
    }
    case 14: presets()->UpdateAcqStopMode(false); break;
    case 15:
      listsBox()->fillOutputFilePaths();
      // A separate try block gives a failed write its own LISTS message and keeps it from reaching
      // the general handler in PostSetSettings.
      try {
        ModelParameter* save =
            channel_ ? channel_->getParameter(DATA_PARAM_LIST_SAVEMODE) : nullptr;
        // A save mode of 2 is left alone; any other value is replaced by the index of the chosen
        // file format.
        if (save && int(save->getValue().number) != 2)
          save->setValue(double(listsBox()->fileFormatIndex()));
      } catch (const VARNMCAException& e) {
        logger().error("UPDATE_LISTS_FILENAME: An error occurred setting data param  %s [ERR %d]",
                       e.message().c_str(), e.code());
        if (!silentAfterLoss(e))
          prompts().critical(
              parentWidget(), QStringLiteral("LISTS"),
              QStringLiteral("An error occurred setting data param (see log for details.)"));
      }
      break;
    case 16:
      // The part size the mode change puts in its box must reach the channel.
      throughControls([this] { listsBox()->ListsSizeModeChanged(); });
      break;
    case 25: mcsPage_->followDwells(); break;
    case 26: emit UpdateXAxis(); break;
    default:
      // 4, 9 and unknown codes have no follow-up.
      break;
  }
}

}  // namespace VARN
