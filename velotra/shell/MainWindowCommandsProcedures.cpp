// Procedure runs, batch items, the procedure and QA/QC menus, QA/QC runs,
// their review and schedule, and the files browser.
#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include "About.h"
#include "BatchItems.h"
#include "FilesBrowser.h"
#include "CommandLine.h"
#include "Console.h"
#include "Oscilloscope.h"
#include "FileKinds.h"
#include "GxmlMask.h"
#include "IconsColours.h"
#include "MainWindow.h"
#include "ProcedurePaths.h"
#include "ProceduresDialog.h"
#include "QaSchedule.h"
#include "QualityAssurance.h"
#include "Prompts.h"
#include "Sarvok.h"
#include "SavingFolders.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "VelotraSettings.h"
#include "XmlReaders.h"
#include "cNukeLib.h"
#include "gx.h"

namespace {

QString homeVelotra() { return defaultSavingRoot(); }

// An empty path is turned away explicitly because a QDir made from an empty string stands for the
// working directory, which exists and would pass the check. Hidden entries are not listed, so a
// folder holding nothing else counts as empty.
bool nonEmptyFolder(const QString& path) {
  const QDir dir(path);
  return !path.isEmpty() && dir.exists() && !dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty();
}

}  // namespace

// Shared exit for steps that fail before a run starts. In silent mode the text goes to the console
// and the exit code is kept for the process; otherwise the status line shows it. With
// silentExitCode still 0, kProcedureFailed is stored; with another code already set,
// kProcedureFailed leaves it alone, while a code such as kRight replaces it.
void MainWindow::procedureStepFailed(const QString& text, int exitCode) {
  if (silentMode) {
    console::stepFailed(text);
    // An unreadable procedure overrides what was set before; a failed run
    // keeps a code that the view already reported.
    if (exitCode != exitcode::kProcedureFailed || silentExitCode == 0) silentExitCode = exitCode;
  } else {
    setStatus(text, true);
  }
}

// Runs a procedure file on the active view: rights, loading into the view's document, an optional
// detour through the dialog, then the run and its log entries. The fitting check comes first
// because loading already changes the document. The output name is used in silent mode only.
void MainWindow::runProcedureFile(const QString& procedureFile, bool fromDeviceDock, const QString& output) {
  TovrinSplitWidget* view = activeView;
  if (!view || refuseWhileFitting(view)) return;
  if (silentMode) console::step(tr("Reading procedure file..."));
  if (!mayDo(UserAction::ProceduresExecute))
    return procedureStepFailed(lacksRight(UserAction::ProceduresExecute), exitcode::kRight);
  // Only the procedure record of the document changes, its file names taken
  // from the procedure file's folder; a GXML file without a procedure is
  // read but fails as a run.
  QString refusal;
  // Unreadable and Refused end the run here. A file that was read but holds no procedure passes on
  // and fails further down, after its "started" entry, so the log shows both the attempt and the
  // result.
  const ProcedureRead read = loadProcedureForRun(view->gxHandle, procedureFile, &refusal);
  if (read == ProcedureRead::Unreadable) {
    insertLogBookEntry(actionCode(UserAction::Procedures),
                       tr("Procedure execution failed! The procedure file could not be read"),
                       procedureFile);
    return procedureStepFailed(tr("ERROR: Procedure file could not be read or does not exist!"),
                               exitcode::kProcedureUnreadable);
  }
  if (read == ProcedureRead::Refused) {
    const QString why = tr("The procedure file %1 was refused: %2").arg(procedureFile, refusal);
    insertLogBookEntry(actionCode(UserAction::Procedures),
                       tr("Procedure execution failed!") + QLatin1Char(' ') + why, procedureFile);
    return procedureStepFailed(tr("ERROR:") + QLatin1Char(' ') + why,
                               exitcode::kProcedureUnreadable);
  }
  stProcedureData procedure;
  const bool recordRead =
      read == ProcedureRead::Read && gxPROCGetData(view->gxHandle, &procedure) == 0;
  // Back to defaults when there is no usable record, so the choices below do not rest on fields a
  // failed call may have left half filled.
  if (!recordRead) procedure = stProcedureData();

  // The sample data dialog is offered only when a person is present, a device is connected, the
  // procedure acquires, it is no full template and the call did not come from the device dock.
  if (!procedure.fullTemplate && procedure.acquire && !silentMode && !fromDeviceDock && view->isDeviceConnected()) {
    VelotraSettings settings;
    if (settings.value(QStringLiteral("preferences/model/procedures/requestSampleData"), false).toBool()) {
      // editProcedure runs the loaded procedure itself once the dialog is accepted and writes its
      // own log entry. Without the return that follows, the procedure would run a second time.
      editProcedure(true);
      return;
    }
  }
  setStatus(tr("Executing procedure..."));
  if (silentMode) {
    console::stepDone();
    console::write(stdout, QStringLiteral("\t%1\n").arg(tr("Executing procedure...")));
    if (!output.isEmpty() && recordRead) {
      // The new file name has to go back into the document: runProcedure is not handed this local
      // record, so a change made only here would have no effect on the run.
      procedure.fileName = output;
      gxPROCSetData(view->gxHandle, procedure);
    }
  }
  // The audit trail names the procedure file and the sample it ran on; the
  // outputs it wrote follow as entries of their own, and the result last.
  QString sampleId;
  // A sample ID that cannot be read is not an error; the entry then reads "(sample ID: )" and the
  // run goes on.
  if (gxSAMGetSampleID(view->gxHandle, &sampleId) != 0) sampleId.clear();
  insertLogBookEntry(actionCode(UserAction::Procedures),
                     tr("Procedure started (sample ID: %1)").arg(sampleId), procedureFile);
  // The order matters: without a procedure record runProcedure is not called at all, so the
  // document is not run with a missing procedure.
  const bool ok = recordRead && view->runProcedure(false);
  if (ok) {
    const QString message = tr("Procedure execution finished");
    setStatus(message);
    insertLogBookEntry(actionCode(UserAction::Procedures), message, procedureFile);
    if (silentMode) console::write(stdout, QStringLiteral("\t%1...\n").arg(message));
    return;
  }
  // One reason at most is appended: the missing record if there was none, otherwise the view's
  // last message if it has one.
  QString message = tr("Procedure execution failed!");
  if (!recordRead)
    message += QLatin1Char(' ') + tr("The file holds no procedure: %1").arg(procedureFile);
  else if (!view->lastMessage().isEmpty())
    message += QLatin1Char(' ') + view->lastMessage();
  insertLogBookEntry(actionCode(UserAction::Procedures), message, procedureFile);
  if (silentMode) {
    console::write(stdout, QLatin1Char('\t') + console::styled(stdout, console::Style::Red, message) + QLatin1Char('\n'));
    // Same rule as in procedureStepFailed: a code the view set during the run is more exact than
    // the general one and is kept.
    if (silentExitCode == 0) silentExitCode = exitcode::kProcedureFailed;
    return;
  }
  setStatus(message, true);
}

// Shows the procedure dialog on the active document and runs the procedure once it is accepted.
// The execute flag chooses which user right is asked for and is passed on to the dialog.
void MainWindow::editProcedure(bool execute) {
  TovrinSplitWidget* view = commandView(execute ? UserAction::ProceduresExecute : UserAction::ProceduresEdit);
  if (!view) return;
  const UserRights& rights = userSession().rights();
  const auto dialog =
      std::make_unique<ProceduresDialog>(view->gxHandle, view->isDeviceConnected(), rights.word(0),
                                         rights.word(1), rights.word(2), execute, this);
  dialog->setDocument(view->gxHandle);
  // The modal dialog runs its own event loop, in which the view may be closed. The guarded pointer
  // turns null then, so the two handlers and the check after the dialog do not touch a deleted
  // view.
  QPointer<TovrinSplitWidget> guarded(view);
  connect(dialog.get(), &ProceduresDialog::currentDocChanged, this, [guarded] {
    if (guarded) guarded->documentChanged(velotra::DocumentChange::Records);
  });
  connect(dialog.get(), &ProceduresDialog::sampleIDChanged, this, [guarded] {
    if (guarded) guarded->notifyChanged(velotra::DocumentChange::Records);
  });
  // Evaluated left to right: the efficiency file is checked before the dialog is shown, and the
  // view is tested last because only after the dialog has closed is it known whether it survived.
  if (!dialog->checkEfficiencyFile() || prompts().exec(dialog.get()) != QDialog::Accepted ||
      !guarded)
    return;
  setStatus(tr("Executing procedure..."));
  const bool ok = view->runProcedure(false);
  QString message;
  if (!ok) {
    message = tr("Procedure execution failed!");
    if (!view->lastMessage().isEmpty()) message += QLatin1Char(' ') + view->lastMessage();
    setStatus(message, true);
  } else if (!view->isDeviceConnected()) {
    message = tr("Procedure execution successfully finished");
    setStatus(message);
  }
  insertLogBookEntry(actionCode(UserAction::Procedures), message, QString());
}

// Runs one batch item. The conditions are tried in order and the first that fails supplies the
// reason, so the file is opened only when the right, the fitting state and the nuclear library all
// allow it.
void MainWindow::runBatchFile(const QString& file, const stBatchSettings& settings, stBatchOutcome* outcome) {
  stBatchOutcome result;
  if (!mayDo(UserAction::FileBatchAnalysis)) {
    result.reason = lacksRight(UserAction::FileBatchAnalysis);
  } else if (isFitRunning() && refuseAnyFitting()) {
    // One fit at a time: the batch item's would run beside the worker's.
    result.reason = velotra::DocumentState::refusalText(velotra::DocumentState::Busy::Fitting);
  } else if (!checkNuclearLibrary() || !nuclearLibrary || !nuclearLibrary->getNukeLibHandler()) {
    refuseWithoutLibrary();
    result.reason = tr("Nuclear data library is not loaded yet, please wait a few seconds.");
  } else {
    result = runBatchFileInView(file, settings, reportTemplate, nuclearLibrary->getNukeLibHandler(), this);
  }
  // The file name is captured by value because this function object may be stored in the outcome
  // and called after runBatchFile has returned. A failed item with reason "X" is logged as "File
  // batch analysis failed! X".
  const auto logged = [this, file](const stBatchOutcome& r) {
    QString message =
        r.analysed ? tr("File batch analysis successfully executed") : tr("File batch analysis failed!");
    if (!r.analysed && !r.reason.isEmpty()) message += QLatin1Char(' ') + r.reason;
    // The entry names the batch file, not whichever view is active.
    insertLogBookEntry(actionCode(UserAction::FileBatchAnalysis), message, file);
  };
  // Outputs still being written are told of once they are saved.
  if (result.opened && result.writing)
    result.whenFinished = logged;
  else if (result.opened)
    logged(result);
  // The caller may pass null if it does not need the result. A result not marked as opened gets no
  // log entry here, so its reason reaches the caller only through this structure, as does
  // whenFinished for outputs still being written.
  if (outcome) *outcome = result;
}

// ---- the procedure and QA/QC menus ----

void MainWindow::buildProcedureMenu() {
  // The menu is rebuilt from the folder on each call, so added or removed procedure files show up
  // without any list being kept in step.
  runProcedureMenu->clear();
  VelotraSettings settings;
  const QDir folder(settings.value(QStringLiteral("default_saving_dirs/Procedures"), homeVelotra()).toString());
  const QStringList names = folder.entryList({QStringLiteral("*.gpro")}, QDir::Files, QDir::Unsorted);
  if (names.isEmpty()) {
    // A disabled placeholder, so the menu does not open empty.
    runProcedureMenu->addAction(tr("None"))->setEnabled(false);
    return;
  }
  QStringList paths;
  for (const QString& n : names) paths << folder.absoluteFilePath(n);
  // IDs and paths are paired by position. Should the ID list be shorter, value(i) gives an empty
  // string and the file is skipped rather than read out of bounds.
  const QStringList ids = getSectionIDsfromFiles(paths, kSectionProcedure);
  // One handle of its own serves all files, which keeps the reading away from open documents. If
  // it cannot be created, the entries still appear, only without the acquisition icon.
  void* scratch = createHandle();
  for (int i = 0; i < paths.size(); ++i) {
    const QString id = ids.value(i);
    if (id.trimmed().isEmpty()) continue;
    auto* entry = new QAction(id, runProcedureMenu);
    entry->setToolTip(paths[i]);
    stProcedureData procedure;
    // The icon marks procedures that acquire. A file that fails to read here keeps its entry;
    // whether it can run is decided when it is chosen.
    if (scratch && gxReadGXML(scratch, paths[i], GXML_FULL | GXML_PROCEDURE) == 0 &&
        gxPROCGetData(scratch, &procedure) == 0 && procedure.acquire)
      entry->setIcon(QIcon(toolbarIconFolder() + QStringLiteral("Connect.png")));
    // A copy for the handler, which is called long after the local path list is gone.
    const QString path = paths[i];
    connect(entry, &QAction::triggered, this, [this, path] { runProcedureFile(path, false, QString()); });
    runProcedureMenu->addAction(entry);
  }
  if (scratch) gxDelHarlin(&scratch);
}

// Rebuilds the QA/QC menu with one submenu per definition file. Rights are looked up here to
// enable or disable entries, and the handlers check them again when an entry is chosen, so a right
// lost in between still counts.
void MainWindow::buildQaMenu() {
  // The submenus of the previous opening go with their entries.
  for (QAction* a : qaMenu->actions())
    if (a != newQaAct && a != checkQaAct && a->menu()) a->menu()->deleteLater();
  // The submenus had to be found before this call, since the entries leading to them go here. The
  // New and Check actions are put back right after it.
  qaMenu->clear();
  qaMenu->addAction(newQaAct);
  qaMenu->addAction(checkQaAct);
  qaMenu->addSeparator();
  const QStringList files = getQAFiles();
  if (files.isEmpty()) return;
  // One entry per file in each list, so a position pairs an ID with its file.
  QStringList ids, parameters;
  QList<double> references;
  getIDsFromQAFiles(files, ids, parameters, references);
  const bool edit = userSession().hasRight(UserAction::QaQcEdit);
  const bool run = userSession().hasRight(UserAction::QaQcExecute);
  const QString icons = toolbarIconFolder();
  for (int i = 0; i < files.size(); ++i) {
    const QString id = ids.value(i).trimmed();
    if (id.isEmpty()) continue;
    auto* sub = new myMenu(id, qaMenu);
    const QString file = files[i];
    sub->setToolTip(file);
    QAction* editEntry = sub->addAction(QIcon(icons + QStringLiteral("Edit.png")), tr("Edit"));
    editEntry->setEnabled(edit);
    if (edit) connect(editEntry, &QAction::triggered, this, [this, file] { openQaDefinition(file, true); });
    QAction* runEntry = sub->addAction(QIcon(icons + QStringLiteral("Execute.png")), tr("Run"));
    runEntry->setEnabled(run);
    // Run hands over the ID, from which startQaRun works out the definition file again, whereas
    // Edit hands over the file path itself.
    if (run) connect(runEntry, &QAction::triggered, this, [this, id] { runQa(id); });
    QAction* reviewEntry = sub->addAction(QIcon(icons + QStringLiteral("Stats.png")), tr("Review"));
    // Review needs the execute right, which reviewQaResults also asks for, and at least one
    // visible entry in the result folder.
    const bool review = run && nonEmptyFolder(qaResultFolder(id));
    reviewEntry->setEnabled(review);
    const QString parameter = parameters.value(i).trimmed();
    const double reference = references.value(i);
    if (review)
      connect(reviewEntry, &QAction::triggered, this,
              [this, id, parameter, reference] { reviewQaResults(id, parameter, reference); });
    qaMenu->addMenu(sub);
  }
}

void MainWindow::newQualityAssurance() {
  if (!mayDo(UserAction::QaQcEdit)) return;
  // The empty path means no definition is loaded, so the editor opens without one.
  openQaDefinition(QString(), true);
}

void MainWindow::openFilesBrowser() {
  if (!mayDo(UserAction::FilesBrowser)) return;
  insertLogBookEntry(actionCode(UserAction::FilesBrowser), tr("Files analisys browser tool executed"), QString());
  // A window beside the main window: it shows itself, reads its own
  // documents and deletes itself when closed; nothing waits for it.
  new FilesBrowser(this, QStringList());
}

void MainWindow::checkQualityAssurance() { openQaDefinition(QString(), false); }

void MainWindow::checkQualityAssuranceAtStart(bool fileOpened) {
  // With a file already opened at start, fileOpened is true, tellNoneDue becomes false and the
  // status line is left as it is when nothing is due.
  openQaDefinition(QString(), false, !fileOpened);
}

// Serves both the editor and the check for due entries. Only the editor asks for the edit right;
// the check mode shows the dialog only if it has due entries. An accepted dialog leads to a run in
// either mode.
void MainWindow::openQaDefinition(const QString& path, bool editor, bool tellNoneDue) {
  if (editor && !mayDo(UserAction::QaQcEdit)) return;
  if (!checkNuclearLibrary() || !nuclearLibrary || !nuclearLibrary->getNukeLibHandler()) {
    refuseWithoutLibrary();
    return;
  }
  QualityAssurance dialog(this, nuclearLibrary->getNukeLibHandler(), userSession().user(), editor,
                          [this] { return qaNow(); });
  if (!editor && !dialog.hasDueEntries()) {
    dialog.close();
    if (tellNoneDue) setStatus(tr("No QA/QC is scheduled for today..."));
    return;
  }
  if (!path.isEmpty()) dialog.loadQaFile(path);
  // Stays false while the dialog is open and during the start of the run. Nothing between here and
  // the reset below may return early, or the flag would stay false.
  qaIdle = false;
  if (prompts().exec(&dialog) == QDialog::Accepted) {
    dialog.close();
    // The dialog let only the assigned user or one with the right execute.
    startQaRun(dialog.currentRecord().id);
  }
  qaIdle = true;
}

void MainWindow::runQa(const QString& name) {
  if (!mayDo(UserAction::QaQcExecute)) return;
  startQaRun(name);
}

// Starts a QA/QC run in steps: read the definition, find or connect its device, load the
// procedure, store the QA/QC record, run. It does not check the execute right itself, so callers
// must have settled that before.
void MainWindow::startQaRun(const QString& name) {
  auto fail = [this](const QString& text, const QString& informative) {
    prompts().critical(this, tr("Velotra"), text + QStringLiteral("\n\n") + informative);
    setStatus(text, true);
  };
  // The name comes from the user or a definition file: a plain name whose
  // file stays in the QA/QC folder.
  const QString file = qaDefinitionFile(name.trimmed());
  if (file.isEmpty())
    return fail(tr("The QA/QC ID cannot name a file in the QA/QC folder..."), name);
  if (!QFileInfo(file).isFile())
    return fail(tr("QA/QC settings file doesn't exist or it cannot be reached!!!"),
                tr("Please ensure the corresponding file is available and try again:") +
                    QStringLiteral("\n\n") + QFileInfo(file).absoluteFilePath());
  stQAQC qa;
  // The definition is read into a handle of its own, so a bad file is found out before any open
  // document is changed.
  void* scratch = createHandle();
  // Every number of the definition in its range, or the reason.
  const int code = scratch ? gxReadQAFileChecked(scratch, file) : -301;
  const bool read = code == 0 && gxQAQCGetData(scratch, &qa) == 0;
  QString reason;
  if (scratch && code == -303) gxGetLastMessage(scratch, &reason);
  // The record leaves the device's serial number to the file's device section.
  if (read && qa.deviceSerialNumber.isEmpty()) gxDEVGetSN(scratch, &qa.deviceSerialNumber);
  // The error text and the serial number had to be fetched before this point, as both come from
  // the handle freed here.
  if (scratch) gxDelHarlin(&scratch);
  if (!read)
    return fail(tr("QA/QC file couldn't be read or settings couldn't be loaded!!!"),
                reason.isEmpty() ? tr("Please check the corresponding file and try again:") +
                                       QStringLiteral("\n\n") + QFileInfo(file).absoluteFilePath()
                                 : reason);

  TovrinSplitWidget* target = nullptr;
  // A window already connected to the device with this serial number is reused and made active;
  // only without one is a new connection attempted.
  for (QMdiSubWindow* w : mdiArea->subWindowList()) {
    auto* v = qobject_cast<TovrinSplitWidget*>(w->widget());
    QString serial;
    if (v && v->gxHandle && v->isDeviceConnected() && gxDEVGetSN(v->gxHandle, &serial) == 0 &&
        serial == qa.deviceSerialNumber) {
      mdiArea->setActiveSubWindow(w);
      setActiveView(v);
      target = v;
      break;
    }
  }
  if (!target) {
    const int count = FindDevicesEx(0, 100, 1);
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
      char nameBuf[255] = {}, model[255] = {}, id[255] = {};
      int address = 0;
      // A device whose details cannot be read is passed over, so it does not stop the search among
      // the others.
      if (GetDeviceInfo(i, nameBuf, sizeof nameBuf, model, sizeof model, id, sizeof id, &address) != 0) continue;
      // The reported serial number is trimmed before comparing: " 1234 " from the device matches
      // "1234" in the definition.
      if (QString::fromUtf8(id).trimmed() != qa.deviceSerialNumber) continue;
      found = true;
      // Only the request is set here; connectDevice below makes the connection. The loop ends with
      // the first match through its found condition.
      setDeviceConnectionRequest(QString::fromUtf8(nameBuf).trimmed(), address, QString::fromUtf8(id).trimmed(),
                                 qa.setupFile, QString());
    }
    if (!found)
      return fail(tr("Device not found for this QA/QC!!!"),
                  tr("Please ensure the corresponding device is available and try again:") + QStringLiteral("\n\n") +
                      tr("Serial number:") + QLatin1Char(' ') + qa.deviceSerialNumber);
    if (!connectDevice()) return;
    // The active view is read again after connecting, not remembered from before, and is checked
    // for null below.
    target = activeView;
  }
  // The run writes the procedure and the QA/QC record into the document:
  // its owner says first whether that may happen now.
  if (!target || refuseWhileFitting(target) || !target->documentState()->requireChange(this))
    return;
  // A procedure that cannot be read or is refused would leave the run with
  // whatever procedure the document held before.
  QString refusal;
  const ProcedureRead procedure = loadProcedureForRun(target->gxHandle, qa.procedureFile, &refusal);
  // Stricter than runProcedureFile: any result other than Read ends the run before the QA/QC
  // record is stored.
  if (procedure != ProcedureRead::Read) {
    const QString message =
        tr("QA/QC procedure failed!") + QLatin1Char(' ') +
        (procedure == ProcedureRead::Refused
             ? tr("The procedure file %1 was refused: %2").arg(qa.procedureFile, refusal)
             : tr("The file holds no procedure: %1").arg(qa.procedureFile));
    setStatus(message, true);
    insertLogBookEntry(actionCode(UserAction::QaQc), message, qa.procedureFile);
    return;
  }
  // The record and the flag are set before runProcedure, so they are in place while the run goes
  // on.
  gxQAQCSetData(target->gxHandle, qa);
  target->bQAAfterAcq = true;
  insertLogBookEntry(actionCode(UserAction::QaQc), tr("QA/QC procedure started"), QString());
  setStatus(tr("Executing QA/QC..."));
  // Only a failure to run is reported here; success adds no message or log entry at this point.
  if (!target->runProcedure(false)) {
    QString message = tr("QA/QC procedure failed!");
    if (!target->lastMessage().isEmpty()) message += QLatin1Char(' ') + target->lastMessage();
    setStatus(message, true);
    insertLogBookEntry(actionCode(UserAction::QaQc), message, QString());
  }
}

// Opens the files browser on the stored results of one QA/QC ID, listed by file name. A missing
// result folder ends the call without a message.
void MainWindow::reviewQaResults(const QString& qaId, const QString& parameter, double referenceValue) {
  if (!mayDo(UserAction::QaQcExecute)) return;
  const QString folder = qaResultFolder(qaId);
  if (folder.isEmpty() || !QDir(folder).exists()) return;
  const QDir dir(folder);
  QStringList files;
  for (const QString& n : dir.entryList({QStringLiteral("*.gxml")}, QDir::Files, QDir::Name))
    files << dir.absoluteFilePath(n);
  // Beside the main window, like the command's browser.
  auto* browser = new FilesBrowser(this, files);
  browser->setFollowedParameter(parameter, referenceValue);
  browser->setQaFile(qaId);
}

void MainWindow::rescheduleQa(const stQAQC& qa) {
  // Uses qaNow, the same clock the QA/QC dialog is given, so due dates are set and tested against
  // one time source.
  rescheduleQaDefinition(qa.id, qa.interval, qaNow());
}

void MainWindow::onReviewQualityAssurance(const stQAQC& qa) {
  const stQAQC copy = qa;
  // Rescheduling comes first and does not depend on the review, so the definition is rescheduled
  // even if reviewQaResults returns early for want of a right or a folder.
  rescheduleQa(copy);
  // The reference value counts only when referenceSet says so; otherwise 0.0 is passed whatever
  // the field holds.
  reviewQaResults(copy.id, copy.parameterToFollow, copy.referenceSet ? copy.referenceValue : 0.0);
}
