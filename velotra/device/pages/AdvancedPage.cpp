/*
 * Opens the editor of the active board's configuration text once both rights are granted, and
 * locks its button while the acquisition is not idle. The panel is told afterwards that registers
 * may have changed, even if the dialog could not read the text and was not shown.
 */
#include "AdvancedPage.h"

#include <QPushButton>

#include "Board.h"
#include "BoardSupervision.h"
#include "DevicePanel.h"
#include "EditConfigDialog.h"
#include "PanelRights.h"
#include "Prompts.h"
#include "ui_AdvancedPage.h"
#include "UserRights.h"

namespace VARN {

AdvancedPage::AdvancedPage(DeviceControlDockWidget& panel)
    : panel_(panel), ui_(std::make_unique<::Ui::AdvancedPage>()) {
  ui_->setupUi(this);
}

AdvancedPage::~AdvancedPage() = default;

void AdvancedPage::setAcquisitionIdle(bool idle) { ui_->pushButton_edit_config->setEnabled(idle); }

bool AdvancedPage::mayReplaceConfigText() {
  // The control right comes first: a user without it is not asked for the HV right too.
  return panel_.rights().requireControlRight(ui_->pushButton_edit_config) &&
         requireRight(UserAction::DetectorHv, panel_.parentWidget());
}

void AdvancedPage::EditConfig() {
  Board* board = panel_.activeBoard();
  if (!board || !mayReplaceConfigText()) return;
  varn_EditCnfg dialog(board, panel_.parentWidget());
  if (!dialog.failedToRead()) prompts().exec(&dialog);
  // The text may have changed any setting: read the controls again.
  panel_.supervision().noteRegistersWritten();
}

}  // namespace VARN
