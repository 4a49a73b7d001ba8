// Open, drop and save of documents; the partial-file commands (templates,
// models, calibrations, ROIs) and the log-book review.
#include <QAction>
#include <QDropEvent>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QUrl>

#include "FileKinds.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "SavingFolders.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "cNukeLib.h"

QList<TovrinSplitWidget*> MainWindow::viewsInCreationOrder() const {
  QList<TovrinSplitWidget*> views;
  for (QMdiSubWindow* w : mdiArea->subWindowList(QMdiArea::CreationOrder))
    if (auto* view = qobject_cast<TovrinSplitWidget*>(w->widget())) views.append(view);
  return views;
}

void MainWindow::commandNotAvailable(const QString& command) {
  setStatus(tr("%1 is not available in this build").arg(command), true);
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

void MainWindow::openRecentEntry() {
  auto* action = qobject_cast<QAction*>(sender());
  if (!action) return;
  const QString entry = action->data().toString();
  if (!entry.startsWith(QLatin1Char(':')) || !openDeviceEntry(entry)) openFile(entry);
}

void MainWindow::dropEvent(QDropEvent* event) {
  for (const QUrl& url : event->mimeData()->urls()) {
    const QFileInfo info(url.toLocalFile());
    if (url.isLocalFile() && info.isFile()) openFile(info.absoluteFilePath());
  }
}

void MainWindow::save() { saveDocument(activeView); }

void MainWindow::saveAs() { saveDocumentAs(activeView); }

bool MainWindow::saveDocument(TovrinSplitWidget* view) {
  if (!view || !requireRight(UserAction::SaveFiles, this)) return false;
  const QString name = view->getFileName();
  QString target = toGxmlFileName(name);
  if (name != target) {
    target = prompts().saveFileName(this, tr("Save the document into a file..."), target,
                                    QStringLiteral("Velotra ") + tr("file") + QStringLiteral(" (*.gxml)"));
    if (target.isEmpty()) return false;
    target = toGxmlFileName(target);
    view->setFileName(target);
  }
  return saveToFile(target);
}

bool MainWindow::saveDocumentAs(TovrinSplitWidget* view) { return saveDocument(view); }

bool MainWindow::saveToFile(const QString& path) {
  QMdiSubWindow* w = findSubWindow(path);
  if (!w) return false;
  mdiArea->setActiveSubWindow(w);
  if (!activeView || !activeView->saveFile(path)) return false;
  VelotraSettings settings;
  settings.setValue(QStringLiteral("preferences/program/gxmlDir"), QFileInfo(path).absolutePath());
  addToRecentFiles(path);
  insertLogBookEntry(actionCode(UserAction::SpectrumFile), tr("Spectrum file saved successfully"), QString());
  return true;
}

void MainWindow::importFullTemplate() { commandNotAvailable(tr("Templates")); }
void MainWindow::exportFullTemplate() { commandNotAvailable(tr("Templates")); }
void MainWindow::applyDefaultTemplate() { commandNotAvailable(tr("Templates")); }
void MainWindow::loadModel() { commandNotAvailable(tr("Model files")); }
void MainWindow::applyModelFile(const QString&, bool, bool, bool, bool) { commandNotAvailable(tr("Model files")); }
void MainWindow::exportModel() { commandNotAvailable(tr("Model files")); }
void MainWindow::loadCalibration() { commandNotAvailable(tr("Calibration files")); }
void MainWindow::applyCalibrationFile(const QString&, bool, bool, bool, bool) {
  commandNotAvailable(tr("Calibration files"));
}
void MainWindow::saveCalibrations() { commandNotAvailable(tr("Calibration files")); }
void MainWindow::loadRois() { commandNotAvailable(tr("ROI files")); }
void MainWindow::applyRoiFile(const QString&, bool) { commandNotAvailable(tr("ROI files")); }
void MainWindow::saveRois() { commandNotAvailable(tr("ROI files")); }
void MainWindow::reviewLogBook() { commandNotAvailable(tr("Log book review")); }
