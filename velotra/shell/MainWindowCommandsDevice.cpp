// Preferences, the record editors, the device connection and the sign-in.
#include <QLabel>

#include "DialogUserLogin.h"
#include "LogBook.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"

void MainWindow::showPreferences() { commandNotAvailable(tr("Preferences")); }

void MainWindow::applyPreferences() { updateMenus(); }

void MainWindow::editSample() { commandNotAvailable(tr("Sample editor")); }
void MainWindow::editExperimentalSetup() { commandNotAvailable(tr("Experimental setup editor")); }
void MainWindow::editDetector() { commandNotAvailable(tr("Detector editor")); }
void MainWindow::editMeasurement() { commandNotAvailable(tr("Measurement editor")); }

void MainWindow::searchDevices() { commandNotAvailable(tr("Device connection")); }
bool MainWindow::connectDevice() {
  commandNotAvailable(tr("Device connection"));
  return false;
}
void MainWindow::disconnectDevice() {}
void MainWindow::detectorDisconnected() { updateMenus(); }

void MainWindow::signIn() {
  auto* dialog = new DialogUserLogin(this);
  connect(dialog, &DialogUserLogin::setUserCredentials, this,
          [](const stUserData& user) { userSession().signIn(user); });
  if (prompts().exec(dialog) == QDialog::Accepted) {
    const stUserData& user = userSession().user();
    userLabel->setText(user.username);
    QString tip = tr("User signed in:") + QStringLiteral(" %1 %2").arg(user.name, user.familyname);
    if (!user.department.isEmpty()) tip += QStringLiteral(" (%1)").arg(user.department);
    userLabel->setToolTip(tip);
    refreshDocks(false);
    updateMenus();
    if (activeView) activeView->showReport(40);
    insertLogBookEntry(actionCode(UserAction::SignedIn), tr("User signed in successfully"), QString());
  }
  delete dialog;
}

