// The least of the main window's commands that start-up, the hand-over and
// the silent run need: opening a file into a view, saving it, the procedure
// run (which, until the procedures land, writes the document to its output),
// sign-in, a small File and Help menu, the menu state of those actions and the
// dock refresh. The issues that build the menus and commands replace this
// file; openFile already follows the open command as it is meant to be.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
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

void MainWindow::checkQualityAssurance() {}

// Commands of the other half of the window, until they land.
namespace {
void notAvailable(MainWindow* w, QLabel* status, const QString& command) {
  (void)w;
  if (status)
    status->setText(QStringLiteral("<font color=\"red\">%1</font>")
                        .arg(MainWindow::tr("%1 is not available in this build").arg(command)));
}
}  // namespace

#define VELOTRA_NOT_YET(call, text) \
  void MainWindow::call { notAvailable(this, statusLabel, tr(text)); }
VELOTRA_NOT_YET(saveAs(), "Save as")
VELOTRA_NOT_YET(importFullTemplate(), "Templates")
VELOTRA_NOT_YET(exportFullTemplate(), "Templates")
VELOTRA_NOT_YET(applyDefaultTemplate(), "Templates")
VELOTRA_NOT_YET(loadModel(), "Model files")
VELOTRA_NOT_YET(exportModel(), "Model files")
VELOTRA_NOT_YET(printReport(bool), "Printing")
VELOTRA_NOT_YET(printPreview(), "Print preview")
VELOTRA_NOT_YET(exportReport(), "Report export")
VELOTRA_NOT_YET(reviewLogBook(), "Log book review")
VELOTRA_NOT_YET(searchDevices(), "Device connection")
VELOTRA_NOT_YET(connectDevice(), "Device connection")
VELOTRA_NOT_YET(disconnectDevice(), "Device connection")
VELOTRA_NOT_YET(editDetector(), "Detector editor")
VELOTRA_NOT_YET(editSample(), "Sample editor")
VELOTRA_NOT_YET(editExperimentalSetup(), "Experimental setup editor")
VELOTRA_NOT_YET(editMeasurement(), "Measurement editor")
VELOTRA_NOT_YET(showPreferences(), "Preferences")
VELOTRA_NOT_YET(loadRois(), "ROI files")
VELOTRA_NOT_YET(saveRois(), "ROI files")
VELOTRA_NOT_YET(editEnergyCoefficients(), "Calibration coefficients")
VELOTRA_NOT_YET(editFwhmCoefficients(), "Calibration coefficients")
VELOTRA_NOT_YET(applyEnergyCalibrationToViews(stDataHolder, stDataHolder, stDataHolder, bool, bool), "Calibration")
VELOTRA_NOT_YET(applyFwhmCalibrationToViews(stDataHolder, stDataHolder, stDataHolder, stDataHolder, stDataHolder,
                                            stDataHolder, bool),
                "Calibration")
VELOTRA_NOT_YET(loadCalibration(), "Calibration files")
VELOTRA_NOT_YET(saveCalibrations(), "Calibration files")
VELOTRA_NOT_YET(fullAnalysis(), "Full analysis")
VELOTRA_NOT_YET(findPeaks(), "Peak search")
VELOTRA_NOT_YET(clearMarkedRois(), "Peak search")
VELOTRA_NOT_YET(clearFit(), "Peak fitting")
VELOTRA_NOT_YET(identifyNuclides(), "Nuclide identification")
VELOTRA_NOT_YET(clearNuclideIdentification(), "Nuclide identification")
VELOTRA_NOT_YET(quantifyActivities(), "Quantification")
VELOTRA_NOT_YET(editProcedure(bool), "Procedures")
VELOTRA_NOT_YET(newQualityAssurance(), "QA/QC")
VELOTRA_NOT_YET(openFilesBrowser(), "Files browser")
VELOTRA_NOT_YET(runBatchFile(const QString&, const stBatchSettings&), "Batch analysis")
VELOTRA_NOT_YET(buildProcedureMenu(), "Procedures")
VELOTRA_NOT_YET(buildQaMenu(), "QA/QC")
VELOTRA_NOT_YET(onReviewQualityAssurance(const stQAQC&), "QA/QC")
#undef VELOTRA_NOT_YET

void MainWindow::dropEvent(QDropEvent* event) {
  for (const QUrl& url : event->mimeData()->urls()) {
    const QFileInfo file(url.toLocalFile());
    if (url.isLocalFile() && file.isFile()) openFile(file.absoluteFilePath());
  }
}

void MainWindow::openRecentEntry() {
  auto* a = qobject_cast<QAction*>(sender());
  if (!a) return;
  const QString entry = a->data().toString();
  if (!entry.startsWith(QLatin1Char(':')) || !openDeviceEntry(entry)) openFile(entry);
}

// ---- documents ----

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
  addDocumentView(view);
  addToRecentFiles(view->getFileName());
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
  addToRecentFiles(path);
  insertLogBookEntry(actionCode(UserAction::SpectrumFile), tr("Spectrum file saved successfully"), QString());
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
  addToRecentFiles(target);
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
