// Procedure runs, batch items, the procedure and QA/QC menus, QA/QC runs,
// their review and schedule, and the files browser.
#include <QFileInfo>
#include <QMenu>

#include "About.h"

#include "CommandLine.h"
#include "Console.h"
#include "FileKinds.h"
#include "MainWindow.h"
#include "TovrinSplitWidget.h"
#include "UserRights.h"
#include "gx.h"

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

void MainWindow::editProcedure(bool) { commandNotAvailable(tr("Procedures")); }
void MainWindow::runBatchFile(const QString&, const stBatchSettings&) { commandNotAvailable(tr("Batch analysis")); }

void MainWindow::buildProcedureMenu() {
  runProcedureMenu->clear();
  runProcedureMenu->addAction(tr("None"))->setEnabled(false);
}

void MainWindow::buildQaMenu() {
  qaMenu->clear();
  qaMenu->addAction(newQaAct);
  qaMenu->addAction(checkQaAct);
  qaMenu->addSeparator();
}

void MainWindow::newQualityAssurance() { commandNotAvailable(tr("QA/QC")); }
void MainWindow::openFilesBrowser() { commandNotAvailable(tr("Files browser")); }
void MainWindow::checkQualityAssurance() {}
void MainWindow::openQaDefinition(const QString&, bool) { commandNotAvailable(tr("QA/QC")); }
void MainWindow::runQa(const QString&) { commandNotAvailable(tr("QA/QC")); }
void MainWindow::reviewQaResults(const QString&, const QString&, double) { commandNotAvailable(tr("QA/QC")); }
void MainWindow::rescheduleQa(const stQAQC&) {}
void MainWindow::onReviewQualityAssurance(const stQAQC&) {}
