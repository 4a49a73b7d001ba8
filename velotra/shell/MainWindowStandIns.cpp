// The least of the main window's commands that start-up, the hand-over and
// the silent run need: opening a file into a view, saving it, the procedure
// run (which, until the procedures land, writes the document to its output),
// sign-in, a small File and Help menu, the menu state of those actions and the
// dock refresh. The issues that build the menus and commands replace this
// file; openFile already follows the open command as it is meant to be.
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

void MainWindow::checkQualityAssurance() {}

// ---- documents ----

QMdiSubWindow* MainWindow::findSubWindow(const QString& fileName) const {
  for (QMdiSubWindow* w : mdiArea->subWindowList(QMdiArea::CreationOrder)) {
    auto* view = qobject_cast<TovrinSplitWidget*>(w->widget());
    if (view && view->getFileName() == fileName) return w;
  }
  return nullptr;
}

int MainWindow::openFile(const QString& path) {
  if (QMdiSubWindow* existing = findSubWindow(path)) {
    mdiArea->setActiveSubWindow(existing);
    return 1;
  }
  if (!QFileInfo(path).isFile()) {
    if (!silentMode)
      prompts().critical(this, tr("Velotra"), tr("File does not exist!") + QStringLiteral("\n\n") + path);
    return -301;
  }
  if (!checkNuclearLibrary() || !nuclearLibrary || !nuclearLibrary->getNukeLibHandler()) {
    refuseWithoutLibrary();
    return -500;
  }
  setStatus(tr("Nuclide library is loaded"));
  auto* view = new TovrinSplitWidget(reportTemplate, nuclearLibrary->getNukeLibHandler(), this);
  if (!view->openFile(path)) {
    if (!silentMode)
      prompts().critical(this, tr("Velotra"), tr("Failed to open file") + QStringLiteral(":\n\n") + path);
    view->close();
    return -301;
  }
  addView(view);
  addRecentFile(view->getFileName());
  setStatus(tr("Spectrum file opened successfully"));
  view->show();
  if (QMdiSubWindow* w = findSubWindow(view->getFileName())) mdiArea->setActiveSubWindow(w);
  activeView = view;
  applyPreferences();
  insertLogBookEntry(actionCode(UserAction::SpectrumFile), tr("Spectrum file opened successfully"), QString());
  return 0;
}

void MainWindow::open() {
  const QString folder = savingFolderOf(QStringLiteral("Spectra"));
  const QString filters = QStringList{QStringLiteral("Velotra ") + tr("file") + QStringLiteral(" (*.gxml)"),
                                      tr("Drovix ZXML file") + QStringLiteral(" (*.zxml)"),
                                      tr("IAEA SPE file") + QStringLiteral(" (*.spe)"),
                                      tr("Ortec CHN file") + QStringLiteral(" (*.chn)"),
                                      tr("Canberra CNF file") + QStringLiteral(" (*.cnf)"),
                                      QStringLiteral("ANSI 42.42 (*.N42, *.xml)"),
                                      tr("Plain text file") + QStringLiteral(" (*.txt)")}
                              .join(QStringLiteral(";;"));
  const QStringList files = prompts().openFileNames(this, tr("Open documents from a file..."), folder, filters);
  for (const QString& f : files) openFile(QFileInfo(f).absoluteFilePath());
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

void MainWindow::applyPreferences() { updateMenus(); }

void MainWindow::save() {
  if (!activeView || !requireRight(UserAction::SaveFiles, this)) return;
  const QString name = activeView->getFileName();
  QString target = toGxmlFileName(name);
  if (name != target) {
    target = prompts().saveFileName(this, tr("Save the document into a file..."), target,
                                    QStringLiteral("Velotra ") + tr("file") + QStringLiteral(" (*.gxml)"));
    if (target.isEmpty()) return;
    target = toGxmlFileName(target);
    activeView->setFileName(target);
  }
  saveToFile(target);
}

void MainWindow::saveToFile(const QString& path) {
  QMdiSubWindow* w = findSubWindow(path);
  if (!w) return;
  mdiArea->setActiveSubWindow(w);
  if (!activeView || !activeView->saveFile(path)) return;
  VelotraSettings settings;
  settings.setValue(QStringLiteral("preferences/program/gxmlDir"), QFileInfo(path).absolutePath());
  addRecentFile(path);
  insertLogBookEntry(actionCode(UserAction::SpectrumFile), tr("Spectrum file saved successfully"), QString());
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

// Until the procedures land, the run checks that the procedure file can be
// read and writes the document to the output; the steps in between (files of
// the procedure, analysis, report) come with the procedure run.
void MainWindow::runProcedureFile(const QString& procedureFile, bool, const QString& output) {
  if (!activeView) return;
  TovrinSplitWidget* view = activeView;
  auto fail = [this](const QString& text, int code) {
    if (silentMode) {
      console::stepFailed(text);
      if (code != exitcode::kProcedureFailed || silentExitCode == 0) silentExitCode = code;
    } else {
      setStatus(text, true);
    }
  };
  if (silentMode) console::step(tr("Reading procedure file..."));
  if (!mayDo(UserAction::ProceduresExecute)) return fail(lacksRight(UserAction::ProceduresExecute), exitcode::kRight);
  void* scratch = createHandle();
  bool isProcedure = false;
  const bool read = scratch && QFileInfo(procedureFile).isFile() &&
                    gxReadGXML(scratch, procedureFile, 0x40000 | 0x80000000u) == 0 &&
                    gxPROCIsProcedure(scratch, &isProcedure) == 0 && isProcedure;
  if (scratch) gxDelHarlin(&scratch);
  if (!read)
    return fail(tr("ERROR: Procedure file could not be read or does not exist!"), exitcode::kProcedureUnreadable);
  if (silentMode) console::stepDone();

  if (silentMode)
    console::step(tr("Executing procedure..."));
  else
    setStatus(tr("Executing procedure..."));
  if (!mayDo(UserAction::SaveFiles)) return fail(lacksRight(UserAction::SaveFiles), exitcode::kRight);
  const QString target = output.isEmpty() ? toGxmlFileName(view->getFileName()) : output;
  if (!view->saveFile(target)) return fail(tr("Procedure execution failed!"), exitcode::kProcedureFailed);
  addRecentFile(target);
  insertLogBookEntry(actionCode(UserAction::SpectrumFile), tr("Spectrum file saved successfully"), target);
  if (silentMode)
    console::stepDone();
  else
    setStatus(tr("Procedure execution successfully finished"));
}

// ---- users ----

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

void MainWindow::signOut() {
  LogBookWrite written;
  setStatus(signOutUser(activeView ? activeView->getFileName() : QString(), &written));
  if (!written.message.isEmpty()) setStatus(written.message, !written.written);
  userLabel->setText(tr("none"));
  userLabel->setToolTip(tr("no user signed in"));
  refreshDocks(false);
  updateMenus();
}
