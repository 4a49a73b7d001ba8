// The least of the main window's frame that start-up needs until the
// actions, menus, sub-windows and docks land: a small File and Help menu,
// the menu state of those actions, adding a view and the dock refresh. The
// commands are in MainWindowCommands*.cpp.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "About.h"
#include "CommandLine.h"
#include "Console.h"
#include "DialogUserLogin.h"
#include "Docks.h"
#include "FileKinds.h"
#include "IconsColours.h"
#include "LogBook.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "ReportTemplate.h"
#include "SavingFolders.h"
#include "SpectrumPlotWidget.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "cNukeLib.h"
#include "gx.h"
#include "ui_MainWindow.h"

// ---- menus ----

void MainWindow::createActions() {
  const QString icons = toolbarIconFolder();
  openAct = new QAction(QIcon(icons + QStringLiteral("Open.png")), tr("&Open"), this);
  openAct->setShortcut(QKeySequence::Open);
  openAct->setStatusTip(tr("Open documents from a file..."));
  connect(openAct, &QAction::triggered, this, &MainWindow::open);
  saveAct = new QAction(QIcon(icons + QStringLiteral("Save.png")), tr("&Save"), this);
  saveAct->setShortcut(QKeySequence::Save);
  connect(saveAct, &QAction::triggered, this, &MainWindow::save);
  closeAct = new QAction(QIcon(icons + QStringLiteral("Close.png")), tr("&Close"), this);
  connect(closeAct, &QAction::triggered, this, [this]() { mdiArea->closeActiveSubWindow(); });
  exitAct = new QAction(QIcon(icons + QStringLiteral("Exit.png")), tr("E&xit"), this);
  connect(exitAct, &QAction::triggered, this, &QWidget::close);
  aboutAct = new QAction(QIcon(QStringLiteral(":/main/banner.png")), tr("&About"), this);
  connect(aboutAct, &QAction::triggered, this, &MainWindow::showAbout);
}

void MainWindow::createMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  file->addAction(openAct);
  file->addAction(saveAct);
  file->addAction(closeAct);
  file->addSeparator();
  file->addAction(exitAct);
  QMenu* help = menuBar()->addMenu(tr("&Help"));
  help->addAction(aboutAct);
}

void MainWindow::createToolBars(bool) {
  QToolBar* bar = ui->mainToolBar;
  bar->addAction(openAct);
  bar->addAction(saveAct);
  bar->addSeparator();
  bar->addAction(aboutAct);
}

void MainWindow::updateMenus() {
  const bool v = activeView;
  openAct->setEnabled(true);
  saveAct->setEnabled(v && userSession().hasRight(UserAction::SaveFiles));
  closeAct->setEnabled(v);
}

void MainWindow::commandNotAvailable(const QString& command) {
  setStatus(tr("%1 is not available in this build").arg(command), true);
}

void MainWindow::connectModelDock() {
  connect(modelDock, &ModelDockWidget::doNID, this, [this]() { commandNotAvailable(tr("Nuclide identification")); });
  connect(modelDock, &ModelDockWidget::clearNID, this, [this]() { commandNotAvailable(tr("Nuclide identification")); });
  connect(modelDock, &ModelDockWidget::doPeakSearchMarking, this, [this]() { commandNotAvailable(tr("Peak search")); });
  connect(modelDock, &ModelDockWidget::clearMarkedRois, this, [this]() { commandNotAvailable(tr("Peak search")); });
  connect(modelDock, &ModelDockWidget::doFit, this, [this]() { commandNotAvailable(tr("Peak fitting")); });
  connect(modelDock, &ModelDockWidget::clearFit, this, [this]() { commandNotAvailable(tr("Peak fitting")); });
  connect(modelDock, &ModelDockWidget::doQuantifyActivities, this,
          [this]() { commandNotAvailable(tr("Quantification")); });
  connect(modelDock, &ModelDockWidget::loadModelAtMW, this, [this]() { commandNotAvailable(tr("Model files")); });
  connect(modelDock, &ModelDockWidget::exportModelAtMW, this, [this]() { commandNotAvailable(tr("Model files")); });
}

void MainWindow::connectDeviceDocks() {
  connect(deviceDock, &VARN::DeviceControlDockWidget::runProcedure, this,
          [this](const QString& file) { runProcedureFile(file, true, QString()); });
  connect(deviceDock, &VARN::DeviceControlDockWidget::restoreSampleID, this,
          [this](const QString&) { refreshDocks(false); });
  connect(signalInspectorDock, &VARN::digitalOscilloscope::startAcquisition, this,
          [this]() { commandNotAvailable(tr("Acquisition")); });
  connect(signalInspectorDock, &VARN::digitalOscilloscope::stopAcquisition, this,
          [this]() { commandNotAvailable(tr("Acquisition")); });
  connect(reportTemplate, &ReportTemplate::previewReport, this, [this]() { commandNotAvailable(tr("Print preview")); });
}

void MainWindow::setUpDataDock(QDockWidget* dock) {
  dock->installEventFilter(this);
  dock->setContextMenuPolicy(Qt::PreventContextMenu);
  dock->toggleViewAction()->setVisible(false);
  addDockWidget(Qt::TopDockWidgetArea, dock);
}

void MainWindow::createRoiDataDock() {
  if (!roiDataDock) setUpDataDock(roiDataDock = new frmRoiDataDockWidget(this));
}

void MainWindow::createPeakDataDock() {
  if (!peakDataDock) setUpDataDock(peakDataDock = new frmPeakDataDockWidget(this));
}

void MainWindow::showAbout() {
  auto* about = new About(this);
  about->setAttribute(Qt::WA_DeleteOnClose);
  about->show();
}


// ---- documents ----

QMdiSubWindow* MainWindow::findSubWindow(const QString& fileName) const {
  for (QMdiSubWindow* w : mdiArea->subWindowList(QMdiArea::CreationOrder)) {
    auto* view = qobject_cast<TovrinSplitWidget*>(w->widget());
    if (view && view->getFileName() == fileName) return w;
  }
  return nullptr;
}

void MainWindow::addView(TovrinSplitWidget* view) {
  QMdiSubWindow* w = mdiArea->addSubWindow(view);
  w->setWindowIcon(QIcon(QStringLiteral(":/main/appicon_small.png")));
  connect(view, &TovrinSplitWidget::saveDocumentRequested, this, &MainWindow::save);
  connect(view, &TovrinSplitWidget::sendStatusBarMessage, this, [this](const QString& text) {
    if (!text.isEmpty()) setStatus(text);
  });
  if (silentMode)
    connect(view, &TovrinSplitWidget::setSilenceModeErrorCode, this, [this](int code) { silentExitCode = code; });
  const auto log = [this, view](int actionId, const QString& comments) {
    insertLogBookEntry(actionId, comments, view->getFileName());
  };
  connect(view, &TovrinSplitWidget::sendLogBookInsertToMW, view, log);
  connect(view->plot, &SpectrumPlotWidget::sendLogBookInsertToMW, view, log);
  if (mdiArea->subWindowList().size() == 1) w->showMaximized();
}

void MainWindow::addRecentFile(const QString& path) {
  const QString entry = path.startsWith(QLatin1Char(':')) ? path : QFileInfo(path).absoluteFilePath();
  VelotraSettings settings;
  QStringList files = settings.value(QStringLiteral("spectra/recentfiles")).toStringList();
  files.removeAll(entry);
  files.prepend(entry);
  const int keep = settings.value(QStringLiteral("spectra/maxrecentfiles"), 5).toInt();
  while (files.size() > std::max(keep, 0)) files.removeLast();
  settings.setValue(QStringLiteral("spectra/recentfiles"), files);
}

void MainWindow::onSubWindowActivated(QMdiSubWindow* window) {
  previousView = activeView;
  activeView = window ? qobject_cast<TovrinSplitWidget*>(window->widget()) : nullptr;
  if (!window && mdiArea->subWindowList().isEmpty()) activeView = nullptr;
  refreshDocks(true);
  updateMenus();
}

void MainWindow::refreshDocks(bool) {
  if (!activeView) return;
  const bool mcs = activeView->plot && activeView->plot->isMcsMode();
  modelDock->updateFromDocument(activeView->gxHandle, activeView->getShortFileName(), mcs);
  if (roiDataDock) roiDataDock->updateFromDocument(activeView->windowTitle(), activeView->gxHandle, mcs);
  if (peakDataDock) peakDataDock->updateFromDocument(activeView->windowTitle(), activeView->gxHandle);
}

void MainWindow::insertLogBookEntry(int actionId, const QString& comments, const QString& fileName) {
  const QString file = fileName.isEmpty() && activeView ? activeView->getFileName() : fileName;
  const LogBookWrite w = ::insertLogBookEntry(actionId, comments, file);
  if (w.message.isEmpty()) return;
  if (silentMode)
    console::write(stderr, console::styled(stderr, console::Style::Red, w.message) + QLatin1Char('\n'));
  else
    setStatus(w.message, !w.written);
}

// ---- users ----

void MainWindow::signOut() {
  LogBookWrite written;
  setStatus(signOutUser(activeView ? activeView->getFileName() : QString(), &written));
  if (!written.message.isEmpty()) setStatus(written.message, !written.written);
  userLabel->setText(tr("none"));
  userLabel->setToolTip(tr("no user signed in"));
  refreshDocks(false);
  updateMenus();
}
