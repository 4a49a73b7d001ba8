// Recent files and sessions, closing one document or the whole window, the
// placement of the docks, and the window state restored at the first show.
#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <algorithm>
#include <QFont>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include "DevicePseudoPath.h"
#include "DialogPlacement.h"
#include "EnergyCalibrationDialog.h"
#include "LogBook.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "DialogSessionManager.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "VelotraSettings.h"

namespace {

constexpr int kEntries = 20;

QString currentSessionDefault() { return QObject::tr("Last/Current"); }

// A session reconnects a view's device, also after its acquisition was
// saved to a file (which the recent files keep).
QString sessionEntry(const TovrinSplitWidget* view) {
  const QString device = view->devicePath();
  return device.isEmpty() ? view->getFileName() : device;
}

}  // namespace

// ---- recent files ----

void MainWindow::addToRecentFiles(const QString& path) {
  // A device (its entry begins with ":") is no recent file: what it
  // acquired is one once it is saved.
  if (path.startsWith(QLatin1Char(':'))) return;
  VelotraSettings settings;
  QStringList files = settings.value(QStringLiteral("spectra/recentfiles")).toStringList();
  maxRecentEntries = settings.value(QStringLiteral("spectra/maxrecentfiles"), 5).toInt();
  const QString entry = QFileInfo(path).absoluteFilePath();
  files.removeAll(entry);
  files.prepend(entry);
  while (files.size() > std::max(maxRecentEntries, 0)) files.removeLast();
  settings.setValue(QStringLiteral("spectra/recentfiles"), files);
  updateRecentFileActions();
}

void MainWindow::removeFromRecentFiles(const QString& path) {
  VelotraSettings settings;
  QStringList files = settings.value(QStringLiteral("spectra/recentfiles")).toStringList();
  if (files.removeAll(QFileInfo(path).absoluteFilePath()) + files.removeAll(path) == 0) return;
  settings.setValue(QStringLiteral("spectra/recentfiles"), files);
  updateRecentFileActions();
}

void MainWindow::updateRecentFileActions() {
  VelotraSettings settings;
  QStringList files = settings.value(QStringLiteral("spectra/recentfiles")).toStringList();
  // Devices an earlier version listed are no files.
  files.erase(std::remove_if(files.begin(), files.end(),
                             [](const QString& f) { return f.startsWith(QLatin1Char(':')); }),
              files.end());
  maxRecentEntries = settings.value(QStringLiteral("spectra/maxrecentfiles"), 5).toInt();
  const int n = std::max(0, std::min({maxRecentEntries, int(files.size()), kEntries}));
  for (int i = 0; i < kEntries; ++i) {
    QAction* a = recentFileActions[i];
    if (i < n) {
      a->setText(files.at(i).mid(files.at(i).lastIndexOf(QLatin1Char('/')) + 1));
      a->setData(files.at(i));
    }
    a->setVisible(i < n);
  }
  recentFilesSeparator->setVisible(n > 0);
}

bool MainWindow::openDeviceEntry(const QString& entry) {
  DevicePseudoPath device;
  if (!parseDevicePseudoPath(entry, &device)) return false;
  // A device already open in a view is not opened a second time.
  if (QMdiSubWindow* open = findSubWindow(entry)) {
    mdiArea->setActiveSubWindow(open);
    return true;
  }
  setDeviceConnectionRequest(device.address, device.connectionKind, device.serialNumber,
                             deviceConnectionRequest.templateFile, QString());
  connectDevice();
  return true;
}

// ---- sessions ----

void MainWindow::saveSession(const QString& name) {
  VelotraSettings settings;
  settings.beginGroup(QStringLiteral("spectra/sessions"));
  QStringList names = settings.value(QStringLiteral("names")).toStringList();
  QVariantMap files = settings.value(QStringLiteral("fileNames")).toMap();
  QVariantMap geometry = settings.value(QStringLiteral("geometry")).toMap();
  QVariantMap state = settings.value(QStringLiteral("state")).toMap();
  if (!names.contains(name)) names << name;
  QStringList open;
  for (QMdiSubWindow* w : mdiArea->subWindowList(QMdiArea::ActivationHistoryOrder))
    if (auto* view = qobject_cast<TovrinSplitWidget*>(w->widget())) open << sessionEntry(view);
  files.insert(name, open);
  geometry.insert(name, saveGeometry());
  state.insert(name, saveState(0));
  settings.setValue(QStringLiteral("names"), names);
  settings.setValue(QStringLiteral("fileNames"), files);
  settings.setValue(QStringLiteral("geometry"), geometry);
  settings.setValue(QStringLiteral("state"), state);
  settings.endGroup();
  updateSessionActions();
}

void MainWindow::updateSessionActions() {
  VelotraSettings settings;
  settings.beginGroup(QStringLiteral("spectra/sessions"));
  const QStringList names = settings.value(QStringLiteral("names")).toStringList();
  maxRecentEntries = settings.value(QStringLiteral("maxrecentsessions"), 5).toInt();
  settings.endGroup();
  const int shown = std::min(int(names.size()), kEntries);
  for (int i = 0; i < shown; ++i) {
    QAction* a = sessionActions[i];
    a->setText(names.at(i));
    QFont font = a->font();
    font.setWeight(names.at(i) == currentSessionName ? 75 : 50);
    a->setFont(font);
    a->setVisible(true);
  }
  // Entries past the stored names go, whatever the maximum: a session the
  // manager deleted must not stay in the menu.
  for (int i = shown; i < kEntries; ++i) sessionActions[i]->setVisible(false);
}

void MainWindow::restoreSession(const QString& name) {
  VelotraSettings settings;
  settings.beginGroup(QStringLiteral("spectra/sessions"));
  if (name != currentSessionName) {
    currentSessionName = name;
    settings.setValue(QStringLiteral("currentSession"), name);
  }
  const QStringList names = settings.value(QStringLiteral("names")).toStringList();
  const QVariantMap files = settings.value(QStringLiteral("fileNames")).toMap();
  const QVariantMap geometry = settings.value(QStringLiteral("geometry")).toMap();
  const QVariantMap state = settings.value(QStringLiteral("state")).toMap();
  settings.endGroup();

  if (names.contains(name) && files.contains(name) && geometry.contains(name) &&
      state.contains(name)) {
    const QStringList entries = files.value(name).toStringList();
    for (QMdiSubWindow* w : mdiArea->subWindowList(QMdiArea::CreationOrder)) {
      auto* view = qobject_cast<TovrinSplitWidget*>(w->widget());
      if (view && !entries.contains(sessionEntry(view))) view->close();
    }
    for (const QString& entry : entries) {
      if (entry.isEmpty()) continue;
      if (!entry.startsWith(QLatin1Char(':')) || !openDeviceEntry(entry)) openFile(entry);
    }
    restoreGeometry(geometry.value(name).toByteArray());
    restoreState(state.value(name).toByteArray(), 0);
  }
  updateSessionActions();
  updateMenus();
}

void MainWindow::manageSessions() {
  saveSession(currentSessionName);
  DialogSessionManager dialog(this);
  if (prompts().exec(&dialog) != QDialog::Accepted) return;
  updateSessionActions();
  VelotraSettings settings;
  restoreSession(
      settings.value(QStringLiteral("spectra/sessions/currentSession"), currentSessionDefault())
          .toString());
}

void MainWindow::openSessionEntry() {
  if (auto* a = qobject_cast<QAction*>(sender())) restoreSession(a->text());
}

// ---- window state at the first show ----

void MainWindow::showEvent(QShowEvent* event) {
  // Only the first show restores: a window shown again after being
  // minimised keeps its documents, devices and layout as they are.
  if (!windowStateRestored) {
    windowStateRestored = true;
    restoreWindowState();
  }
  QMainWindow::showEvent(event);
}

QSize MainWindow::fittedWindowSize(const QSize& available) {
  const double aw = available.width(), ah = available.height();
  if (aw <= 0 || ah <= 0) return QSize();
  // At most 1300 wide, nine tenths of the screen, in the screen's proportions.
  const double wd = 0.9 * aw < 1300 ? 0.9 * aw : 1300;
  return QSize(static_cast<int>(wd), static_cast<int>(std::min(0.9 * ah, wd * ah / aw)));
}

void MainWindow::restoreWindowState() {
  VelotraSettings settings;
  settings.beginGroup(QStringLiteral("mainwindow"));
  const bool stored = settings.contains(QStringLiteral("geometry"));
  if (stored) restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
  if (QScreen* screen = this->screen()) {
    const QRect available = screen->availableGeometry();
    const double aw = available.width(), ah = available.height();
    const QSize fitted = fittedWindowSize(available.size());
    if (fitted.isValid() && (!stored || ah < height() || aw < width())) {
      resize(fitted);
      setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), available));
    }
    // A size stored beside a grown status bar, or a place across the
    // screen's edge: the title bar's buttons come back on the screen.
    keepOnScreen(this);
  }
  mdiArea->setViewMode(settings.value(QStringLiteral("viewmode"), 0).toInt() == 1
                           ? QMdiArea::TabbedView
                           : QMdiArea::SubWindowView);
  settings.endGroup();
  if (modelDock) modelDock->restoreDockState();

  settings.beginGroup(QStringLiteral("spectra/sessions"));
  const bool restoreLast = settings.value(QStringLiteral("restoreLastSession"), false).toBool();
  const QString current =
      settings.value(QStringLiteral("currentSession"), currentSessionDefault()).toString();
  settings.endGroup();
  if (restoreLast) {
    currentSessionName = current;
    restoreSession(current);
  } else {
    currentSessionName = currentSessionDefault();
  }
  updateSessionActions();

  const QLocale chosen(
      settings.value(QStringLiteral("preferences/program/locales"), QStringLiteral("C"))
          .toString());
  QLocale::setDefault(chosen);
  setLocale(chosen);
}

// ---- closing ----

void MainWindow::closeEvent(QCloseEvent* event) {
  saveSession(currentSessionName);
  const int n = mdiArea->subWindowList().size();
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* current = mdiArea->currentSubWindow();
    if (!current) break;
    // A view that refuses stays and the next pass tries the next one; a
    // Cancel (or a save that did not happen) stops the whole closing.
    if (current->close()) continue;
    auto* view = qobject_cast<TovrinSplitWidget*>(current->widget());
    if (view && view->closeCancelled()) break;
    if (i < n - 1) mdiArea->activateNextSubWindow();
  }
  if (mdiArea->currentSubWindow() || !mdiArea->subWindowList().isEmpty()) {
    event->ignore();
    return;
  }
  saveWindowSettings();
  // The user's day ends with the program: the log book says when.
  if (userSession().usersSupport() && userSession().user().id >= 0)
    // No file: the last view may still be the active one while it goes.
    ::insertLogBookEntry(actionCode(UserAction::SignedOut), tr("Program closed"), QString());
  event->accept();
}

bool MainWindow::closeAllDocuments() {
  for (QMdiSubWindow* w : mdiArea->subWindowList(QMdiArea::CreationOrder)) {
    mdiArea->setActiveSubWindow(w);
    if (w->close()) continue;
    auto* view = qobject_cast<TovrinSplitWidget*>(w->widget());
    if (view && view->closeCancelled()) break;
  }
  // A view that refused to close keeps its sub-window, and is active again.
  if (!hasDocumentWindows()) setActiveView(nullptr);
  return mdiArea->subWindowList().isEmpty();
}

void MainWindow::saveWindowSettings() {
  if (modelDock) modelDock->saveDockState();
  if (peakDataDock) peakDataDock->saveDockState();
  if (roiDataDock) roiDataDock->saveDockState();
  // preferences/qualityassurance/avoidAlerts is cleared at the next start,
  // not here, so that a program that ends without closing its window does
  // not keep the alerts off for good.
  VelotraSettings settings;
  settings.beginGroup(QStringLiteral("mainwindow"));
  settings.setValue(QStringLiteral("geometry"), saveGeometry());
  settings.setValue(QStringLiteral("viewmode"),
                    mdiArea->viewMode() == QMdiArea::TabbedView ? 1 : 0);
  settings.endGroup();
}

void MainWindow::closeDocument() {
  if (refuseWhileFitting(activeView)) return;
  if (energyCalibrationDialog && energyCalibrationDialog->isVisible())
    energyCalibrationDialog->confirmChangesOnSwitch();
  if (QMdiSubWindow* w = mdiArea->activeSubWindow()) w->close();
  if (!hasDocumentWindows()) syncEnergyCalibrationDialog();
  updateMenus();
}

void MainWindow::saveDockPlacement(QDockWidget* dock, const QString& group) {
  VelotraSettings settings;
  settings.beginGroup(group);
  settings.setValue(QStringLiteral("position"), dock->pos());
  settings.setValue(QStringLiteral("size"), dock->size());
  settings.setValue(QStringLiteral("IsVisible"), dock->isVisible());
  settings.setValue(QStringLiteral("Floating"), dock->isFloating());
  settings.setValue(QStringLiteral("DockArea"), static_cast<int>(dockWidgetArea(dock)));
  settings.endGroup();
}

void MainWindow::onDeviceDockClosing() {
  saveDockPlacement(deviceDock, QStringLiteral("SetDeviceDialog"));
  deviceSettingsAct->setChecked(false);
}

void MainWindow::onSignalInspectorClosing() {
  saveDockPlacement(signalInspectorDock, QStringLiteral("digitalOscDialog"));
  // The dock says it closes also as it opens: the action's check follows
  // whether it is shown once the event is done.
  syncSignalInspectorAct();
}

void MainWindow::syncSignalInspectorAct() {
  QTimer::singleShot(0, this, [this] {
    if (signalInspectorDock) oscilloscopeAct->setChecked(signalInspectorDock->isVisible());
  });
}
