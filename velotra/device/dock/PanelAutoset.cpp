// The panel's autoset launchers: the autoset dialogs for the active channel,
// with the board's acquisitions paused around the pole-zero search and the
// full search, and what the user took shown in the form without being
// written back (the dialog has written it).
#include <QPushButton>
#include <QSpinBox>
#include <cmath>
#include <cstring>

#include "AutosetDialog.h"
#include "AutosetDialogAdvanced.h"
#include "Board.h"
#include "Channel.h"
#include "Codenames.h"
#include "DeviceException.h"
#include "DeviceLog.h"
#include "DevicePanel.h"
#include "FlagGuard.h"
#include "ModelParameter.h"
#include "Prompts.h"
#include "PanelForms.h"

namespace VARN {

void DeviceControlDockWidget::startThrAutoSearch() {
  runAutoset(PARAM_CH_THRESHOLD, inputUi_->pushButton_StartThr, false);
}

void DeviceControlDockWidget::startTauAutoSearch() {
  runAutoset(PARAM_CH_TRAP_POLEZERO, inputUi_->pushButton_StartPZ, true);
}

void DeviceControlDockWidget::startDCOAutoSearch() {
  runAutoset(PARAM_CH_FINE_DCOFFSET, inputUi_->pushButton_StartDCO, false);
}

void DeviceControlDockWidget::OptimizeAll() {
  runAutoset(nullptr, inputUi_->pushButton_optimize, true);
}

// A null codename runs the search of all three settings.
void DeviceControlDockWidget::runAutoset(const char* codename, QWidget* button, bool pauseBoard) {
  if (!channel_ || autosetRunning_) return;
  ModelParameter* setting = codename ? channel_->getParameter(codename) : nullptr;
  if (codename && !setting) return;
  if (!requireControlRight(button) || !mayWriteDocument()) return;
  logger().debug("runAutoset %s", codename ? codename : "all");
  FlagGuard running(autosetRunning_);
  Board* board = board_;
  std::vector<uint8_t> paused;
  try {
    if (pauseBoard) HandleBoardAcqRun(board, paused, 1);
    if (setting) {
      VARNAutosetDialog d(setting, parentWidget());
      if (prompts().exec(&d) == QDialog::Accepted) {
        showAutosetResult(codename);
        if (std::strcmp(codename, PARAM_CH_FINE_DCOFFSET) == 0) CheckInputStatus();
      }
    } else {
      VARNAutosetDialogAdvanced d(channel_, &deviceLostReported, parentWidget());
      if (prompts().exec(&d) == QDialog::Accepted) {
        for (const char* c : {PARAM_CH_FINE_DCOFFSET, PARAM_CH_TRAP_POLEZERO, PARAM_CH_THRESHOLD})
          showAutosetResult(c);
        CheckInputStatus();
      }
    }
  } catch (const VARNMCAException& e) {
    logger().error("runAutoset: %s [ERR %d]", e.message().c_str(), e.code());
    prompts().critical(parentWidget(), tr("Autoset"),
                       tr("An error occurred running autoset: %1 [ERR %2]")
                           .arg(QString::fromStdString(e.message()))
                           .arg(e.code()));
  }
  try {
    if (pauseBoard) HandleBoardAcqRun(board, paused, 2);
  } catch (const VARNMCAException& e) {
    logger().error("runAutoset: restart failed: %s [ERR %d]", e.message().c_str(), e.code());
    prompts().critical(parentWidget(), tr("Autoset"),
                       tr("An error occurred restarting the acquisition: %1 [ERR %2]")
                           .arg(QString::fromStdString(e.message()))
                           .arg(e.code()));
  }
}

// The device's value into its widget, guarded so that nothing is written
// back, and into the document's record.
void DeviceControlDockWidget::showAutosetResult(const char* codename) {
  ModelParameter* p = channel_ ? channel_->getParameter(codename) : nullptr;
  if (!p) return;
  const double v = p->getValue().number;
  {
    FlagGuard gui(updatingGUI);
    if (p->getCodename() == PARAM_CH_THRESHOLD)
      inputUi_->spinBox_thr->setValue(static_cast<int>(std::trunc(v)));
    else if (p->getCodename() == PARAM_CH_TRAP_POLEZERO)
      inputUi_->doubleSpinBox_PZ->setValue(v);
    else
      inputUi_->doubleSpinBox_DCO->setValue(v);
  }
  UpdateTovrinParamsMap(p);
}

}  // namespace VARN
