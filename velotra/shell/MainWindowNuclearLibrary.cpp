// The nuclear data library at start: where its file lives, the copy of the
// built-in library, the load, the retry when a command needs it, and the
// commands that cannot work without it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include "CommandLine.h"
#include "Console.h"
#include "FileIo.h"
#include "ToolActivityDecay.h"
#include "ToolSumSpectra.h"
#include "JNUC.h"
#include "MainWindow.h"
#include "NuclideLibraryDialog.h"
#include "Prompts.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "cNukeLib.h"
#include "gx.h"

namespace {
const char* const kLibraryGroup = "preferences/nuclearLibrary";
const char* const kLibraryKey = "nuclearLibraryFileLocation";
}  // namespace

void MainWindow::freeNuclearLibrary() {
  if (!nuclearLibrary) return;
  // The wrapper only borrows its library; the window owns it.
  CNUC* handle = static_cast<CNUC*>(nuclearLibrary->getNukeLibHandler());
  if (handle) JNUCDelNUC(&handle);
  delete nuclearLibrary;
  nuclearLibrary = nullptr;
  nuclearLibraryLoaded = false;
}

// The copy is created with the user's umask like any other file of the
// user's, and a failed write leaves no half-written library behind.
bool MainWindow::writeBuiltInLibrary(const QString& file, const QString& folder) {
  QFile builtIn(QStringLiteral(":/data/nukeLib.xml"));
  bool ok = builtIn.open(QIODevice::ReadOnly);
  if (ok) {
    const QByteArray bytes = builtIn.readAll();
    ok = velotra::replaceFile(file, bytes);
  }
  if (ok) return true;
  const QString text = tr("Failed to write nuclear library to disk!!!");
  const QString info = tr("Please make sure this directory is writable:") + QLatin1Char('\n') + folder;
  if (silentMode) {
    console::write(stderr,
                   console::styled(stderr, console::Style::Red, text + QLatin1Char(' ') + info) + QLatin1Char('\n'));
  } else {
    prompts().critical(this, tr("Velotra"), text + QStringLiteral("\n\n") + info);
  }
  startFailure_ = exitcode::kStartFailed;
  return false;
}

void MainWindow::setUpNuclearLibrary() {
  freeNuclearLibrary();
  nuclearLibrary = new cNukeLib;
  VelotraSettings settings;
  settings.beginGroup(QLatin1String(kLibraryGroup));
  QString path = settings.value(QLatin1String(kLibraryKey), QString()).toString();
  if (!QFileInfo(path).isFile()) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString file = QDir(folder).absoluteFilePath(QStringLiteral("nukeLib.xml"));
    if (!QFileInfo(file).isFile()) {
      QDir().mkpath(folder);
      if (!writeBuiltInLibrary(file, folder)) {
        settings.endGroup();
        return;
      }
    }
    path = QFileInfo(file).absoluteFilePath();
    settings.setValue(QLatin1String(kLibraryKey), path);
  }
  settings.endGroup();
  nuclearLibraryLoaded = nuclearLibrary->openNukeLib(path);
  nuclearLibraryFile = nuclearLibraryLoaded ? QFileInfo(path).absoluteFilePath() : QString();
  nuclearLibraryError = nuclearLibrary->loadError();
}

void MainWindow::followNuclearLibrary(const QString& oldPath, const QString& newPath) {
  if (!nuclearLibrary || !nuclearLibraryLoaded || nuclearLibraryFile.isEmpty()) return;
  const QString current = QFileInfo(nuclearLibraryFile).absoluteFilePath();
  if (!oldPath.isEmpty() && QFileInfo(oldPath).absoluteFilePath() != current) return;
  if (QFileInfo(newPath).absoluteFilePath() == current || !QFileInfo(newPath).isFile()) return;
  // Reloaded in the same wrapper, which the documents borrow.
  if (nuclearLibrary->openNukeLib(newPath)) {
    nuclearLibraryFile = QFileInfo(newPath).absoluteFilePath();
  } else {
    // The new file did not load: the library is back on the file it had,
    // and the status says why.
    const QString why = nuclearLibrary->loadError();
    nuclearLibraryLoaded =
        nuclearLibrary->openNukeLib(QFileInfo::exists(current) ? current : newPath);
    if (!nuclearLibraryLoaded) nuclearLibraryFile.clear();
    setStatus(tr("Nuclide library failed to load!") + QLatin1Char(' ') + why, true);
  }
}

bool MainWindow::checkNuclearLibrary() {
  if (nuclearLibraryLoaded) return true;
  setUpNuclearLibrary();
  if (nuclearLibraryLoaded) return true;
  setStatus(
      tr("Nuclide library failed to load!") +
          (nuclearLibraryError.isEmpty() ? QString() : QLatin1Char(' ') + nuclearLibraryError),
      true);
  return false;
}

void MainWindow::refuseWithoutLibrary() {
  if (silentMode) return;
  prompts().warning(
      this, tr("Velotra"),
      tr("Nuclear data library is not loaded yet, please wait a few seconds.") +
          (nuclearLibraryError.isEmpty() ? QString()
                                         : QStringLiteral("\n\n") + nuclearLibraryError));
}

void MainWindow::editNuclideLibrary() {
  if (!activeView || refuseWhileFitting(activeView) || !requireRight(UserAction::NuclideLibrary, this)) return;
  if (!checkNuclearLibrary() || !nuclearLibrary) {
    refuseWithoutLibrary();
    return;
  }
  TovrinSplitWidget* view = activeView;
  auto dialog = std::make_unique<dialogNukeLib>(view->gxHandle, nuclearLibrary, this, view->documentState());
  // "Apply to all open" reaches every open document, each through its own
  // state (a document a worker holds refuses).
  QVector<OpenDocument> open;
  for (TovrinSplitWidget* v : viewsInCreationOrder())
    if (v->gxHandle) open.append({v->gxHandle, v->documentState()});
  dialog->setOpenDocuments(open);
  connect(dialog.get(), &dialogNukeLib::updateNUKlines, view, &TovrinSplitWidget::updateLibraryRadiationMarkers);
  connect(dialog.get(), &dialogNukeLib::highLightNUKLine, view, &TovrinSplitWidget::highlightLibraryRadiation);
  connect(dialog.get(), &dialogNukeLib::removeNUKLines, view, &TovrinSplitWidget::clearLibraryRadiationMarkers);
  connect(dialog.get(), &dialogNukeLib::removeNUKLine, view, &TovrinSplitWidget::removeLibraryRadiationMarker);
  dialog->updateDocumentLinesTable();
  prompts().exec(dialog.get());
  // The dialog writes its table back into the document as it goes; the
  // notice and the report come after that.
  dialog.reset();
  if (view) {
    view->documentChanged(velotra::DocumentChange::Library);
    view->showReport(27);
  }
}

void MainWindow::openSumSpectraTool() {
  if (!nuclearLibraryLoaded || !nuclearLibrary || !nuclearLibrary->getNukeLibHandler()) {
    refuseWithoutLibrary();
    return;
  }
  // The tool deletes itself when closed; the pointer follows it.
  QPointer<ToolSumSpectra> tool = new ToolSumSpectra(this, nuclearLibrary->getNukeLibHandler());
  connect(tool, &ToolSumSpectra::openOutputFile, this,
          [this](const QString& file) { openFile(file); });
  prompts().exec(tool);
  delete tool.data();
}

void MainWindow::openActivityDecayTool() {
  if (!nuclearLibraryLoaded || !nuclearLibrary) {
    refuseWithoutLibrary();
    return;
  }
  QPointer<ToolActivityDecay> tool = new ToolActivityDecay(nuclearLibrary, this);
  if (activeView && activeView != fittedView()) {
    QDateTime sample, stop;
    if (gxSAMGetSampleDateTime(activeView->gxHandle, &sample) == 0 && gxMESGetStop(activeView->gxHandle, &stop) == 0)
      tool->setDocumentDates(sample, stop);
  }
  prompts().exec(tool);
  delete tool.data();
}
