// Preferences, the record editors and the device connection.
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMovie>
#include <QProgressBar>
#include <QStatusBar>
#include <memory>

#include "DetectorDialog.h"
#include "DetectorSearch.h"
#include "Oscilloscope.h"
#include "EnergyCalibrationDialog.h"
#include "ExperimentalSetupDialog.h"
#include "MainWindow.h"
#include "MeasurementDialog.h"
#include "PreferenceDialog.h"
#include "Prompts.h"
#include "SampleDialog.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "cNukeLib.h"
#include "gx.h"

// ---- preferences and records ----

void MainWindow::showPreferences() {
  if (usersSupport() && !mayDo(UserAction::Preferences)) return;
  const UserRights& rights = userSession().rights();
  std::unique_ptr<PreferenceDialog> made =
      activeView ? std::make_unique<PreferenceDialog>(activeView.data(), rights, this)
                 : std::make_unique<PreferenceDialog>(rights, this);
  PreferenceDialog& dialog = *made;
  connect(&dialog, &PreferenceDialog::updatePreferencesAtMW, this, &MainWindow::applyPreferences);
  // Restoring the default library renames the file at once: the running
  // library follows it, and takes the stored file after OK or Apply.
  connect(&dialog, &PreferenceDialog::nuclearLibraryRenamed, this,
          &MainWindow::followNuclearLibrary);
  if (prompts().exec(&dialog) != QDialog::Accepted) return;
  updateRecentFileActions();
  if (dialog.view())
    for (TovrinSplitWidget* v : viewsInCreationOrder())
      if (v != fittedView()) v->applyPlotSettings();
}

void MainWindow::applyPreferences() {
  VelotraSettings settings;
  const QLocale numbers(settings.value(QStringLiteral("preferences/program/locales"), QStringLiteral("C")).toString());
  // A library file chosen in the preferences: the old one has its stamped
  // name now, so the running library moves to the new file.
  const QString library =
      settings
          .value(QStringLiteral("preferences/nuclearLibrary/nuclearLibraryFileLocation"), QString())
          .toString();
  if (!library.isEmpty()) followNuclearLibrary(QString(), library);
  QLocale::setDefault(numbers);
  setLocale(numbers);
  // Users support is not taken from the store here: it changes only
  // through the administrator's switch (changeUsersSupport).
  if (userLabel) userLabel->setVisible(usersSupport());
  if (activeView && activeView != fittedView()) {
    if (activeView->gxHandle) gxDOCSetLocale(activeView->gxHandle, locale());
    activeView->updatePreferences();
    applyUserToDocks(true);
  }
  if (energyCalibrationDialog && energyCalibrationDialog->isVisible()) energyCalibrationDialog->updateLocale();
  updateMenus();
  updateStatusBar(true);
}

namespace {
template <class Dialog, class... Extra>
bool runRecordEditor(MainWindow* window, TovrinSplitWidget* view, Extra... extra) {
  // The editor asks the view's state before it writes and sends its notice.
  Dialog dialog(view->gxHandle, extra..., window, view->documentState());
  return prompts().exec(&dialog) == QDialog::Accepted;
}
}  // namespace

void MainWindow::editSample() {
  TovrinSplitWidget* view = commandView(UserAction::Sample);
  if (!view || !runRecordEditor<dialogSampleEdit>(this, view)) return;
  view->documentChanged(velotra::DocumentChange::Records);
  view->showReport(32);
}

void MainWindow::editExperimentalSetup() {
  TovrinSplitWidget* view = commandView(UserAction::ExperimentalSetup);
  if (!view || !runRecordEditor<DialogExperimentalSetup>(this, view)) return;
  view->documentChanged(velotra::DocumentChange::Records);
  view->showReport(36);
}

void MainWindow::editDetector() {
  TovrinSplitWidget* view = commandView(UserAction::Detector);
  if (!view || !runRecordEditor<DetectorDialog>(this, view, view->isDeviceConnected())) return;
  view->documentChanged(velotra::DocumentChange::Records);
  view->showReport(34);
}

void MainWindow::editMeasurement() {
  TovrinSplitWidget* view = commandView(UserAction::Measurement);
  if (!view || !runRecordEditor<DialogMeasurement>(this, view)) return;
  view->documentChanged(velotra::DocumentChange::Records);
  view->showReport(33);
}

// ---- device connection ----

void MainWindow::searchDevices() {
  if (!mayDo(UserAction::ConnectDevice)) return;
  // Its template options follow the full-analysis right.
  const auto dialog =
      std::make_unique<DetectorSearch>(this, userSession().hasRight(UserAction::FullAnalysis));
  connect(dialog.get(), &DetectorSearch::detectorToOpen, this,
          &MainWindow::setDeviceConnectionRequest);
  const int result = prompts().exec(dialog.get());
  if (result == QDialog::Accepted) connectDevice();
}

void MainWindow::reportConnectionFailure(const QString& why) {
  const DeviceConnectionRequest& d = deviceConnectionRequest;
  QString text = tr("Connection to hardware:") + QLatin1Char(' ') + d.path + QStringLiteral(" (SN: ") + d.serialNumber +
                 QStringLiteral(") ") + tr("could not be established.");
  setStatus(text, true);
  if (silentMode) return;
  text += QStringLiteral("\n\n") + tr("Please verify that the corresponding detector and MCA are properly connected and "
                                      "functioning.");
  if (!why.isEmpty()) text += QStringLiteral("\n\n") + why;
  prompts().critical(this, tr("Velotra"), text);
}

bool MainWindow::connectDevice() {
  if (!mayDo(UserAction::ConnectDevice)) return false;
  if (!checkNuclearLibrary() || !nuclearLibrary || !nuclearLibrary->getNukeLibHandler()) {
    refuseWithoutLibrary();
    return false;
  }
  // About the connection under way, not a message any document keeps: it
  // must not come back when the documents have gone.
  showMessage(tr("Nuclide library is loaded"), StatusKind::Information);
  auto* view = new TovrinSplitWidget(reportTemplate, nuclearLibrary->getNukeLibHandler(), this);
  const DeviceConnectionRequest& d = deviceConnectionRequest;
  const int status = view->connectDevice(d.path, d.serialNumber, d.deviceType, d.templateFile, d.sampleId);
  // A view that did not get its device is closed before it is wired to the
  // window, so nothing of a half connection is left.
  if (status != 0 || !view->isDeviceConnected()) {
    const QString why = view->lastMessage();
    if (view->isDeviceConnected()) view->disconnectDevice();
    delete view;
    reportConnectionFailure(why);
    return false;
  }
  connect(view, &TovrinSplitWidget::disconnectingFromDetector, this, &MainWindow::detectorDisconnected);
  const int progress = view->getAcqProgress();
  taskbarButton.setWindow(this);
  taskbarButton.setOverlayIcon(QIcon(view->isAcquiring() ? QStringLiteral(":/toolbar/blue/icons/toolbar/metro/blue/Start.png")
                                                         : QStringLiteral(":/toolbar/blue/icons/toolbar/metro/blue/Connect.png")));
  taskbarButton.setProgressVisible(progress != -1);
  if (progress != -1) taskbarButton.setProgressValue(progress);
  addDocumentView(view);
  view->show();
  if (QMdiSubWindow* w = findSubWindow(view->getFileName())) mdiArea->setActiveSubWindow(w);
  setActiveView(view);
  // The new document's message, once it is the active one.
  setViewStatus(view,
                tr("Detector successfully connected") +
                    (::DeviceControlDockWidget::isSimulated(view->device())
                         ? tr(" (a simulated board: its counts come from no detector)")
                         : QString()),
                StatusKind::Success);
  insertLogBookEntry(actionCode(UserAction::ConnectDevice), d.serialNumber, QString());
  // Not over a hint the bar shows for the pointer: it shows them when the
  // hint goes.
  const bool hint = !statusBar()->currentMessage().isEmpty();
  if (acqLightsLabel && !hint) acqLightsLabel->show();
  if (acqLightsMovie) acqLightsMovie->start();
  if (acqProgressBar) {
    if (!hint) acqProgressBar->show();
    if (progress != -1) acqProgressBar->setValue(progress);
  }
  applyPreferences();
  return true;
}

void MainWindow::disconnectDevice() {
  TovrinSplitWidget* view = activeView;
  if (!view || refuseWhileFitting(view)) return;
  if (view->isDeviceConnected() && view->isAcquiring() &&
      prompts().message(this, QMessageBox::Question, tr("Closing detector connection."),
                        tr("The detector is still acquiring data !!!") + QStringLiteral("\n\n") +
                            tr("Do you want to disconnect anyway?"),
                        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Yes)
    return;
  // "Disconnect anyway" ends the run, with its counts read into the
  // document: a channel left counting on the board would keep the board's
  // other channel locked and meet the next connection as a run nobody asked
  // for.
  if (view->isDeviceConnected() && view->isAcquiring()) view->stopAcq();
  // The view's own signal would run the steps after the disconnection once
  // more; they run here, once.
  const QSignalBlocker quiet(view);
  if (!view->disconnectDevice()) return;
  detectorDisconnected();
  closeDocument();
  // Said again for the document now active: the message went with the
  // device's document.
  setStatus(tr("Detector successfully disconnected"));
}

void MainWindow::detectorDisconnected() {
  if (deviceDock) deviceDock->close();
  if (signalInspectorDock) signalInspectorDock->close();
  if (acqLightsMovie && acqLightsMovie->state() == QMovie::Running) acqLightsMovie->stop();
  if (acqLightsLabel) acqLightsLabel->hide();
  if (acqProgressBar) acqProgressBar->hide();
  updateMenus();
  updateStatusBar(true);
  const QString text = tr("Detector successfully disconnected");
  setStatus(text);
  insertLogBookEntry(actionCode(UserAction::ConnectDevice), text, QString());
  taskbarButton.setProgressValue(0);
  taskbarButton.clearOverlayIcon();
}
