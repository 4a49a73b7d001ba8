// Radiation library files: the document's lines and their ID saved as a
// ".grad" file, and the lines of ".grad" or whole ".gxml" files loaded into
// this document or every open one.
#include <QApplication>
#include <QFileInfo>
#include <QTableWidget>

#include "DocumentWrites.h"
#include "ExtFileDialog.h"
#include "FileKinds.h"
#include "NuclideLibraryDialog.h"
#include "Prompts.h"
#include "SavingFolders.h"
#include "VelotraSettings.h"
#include "cLibRadiation.h"
#include "cNukeLib.h"
#include "gx.h"
#include "ui_NuclideLibraryDialog.h"

namespace {
// Serves as the last part of a settings key, so changing it would lose the folder the user has
// set.
const QString kRadiationFolder = QStringLiteral("Radiation_libraries");

// Without a stored setting the folder structure counts as switched on.
bool useStructure() {
  VelotraSettings settings;
  return settings.value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool();
}

// Falls back in two steps: the folder set for this kind, else the common root from the settings,
// else the default root.
QString folderOf(const QString& kind) {
  VelotraSettings settings;
  const QString root =
      settings.value(QStringLiteral("default_saving_dirs/root"), defaultSavingRoot()).toString();
  return settings.value(QStringLiteral("default_saving_dirs/") + kind, root).toString();
}
}  // namespace

// Brings the document up to date from the table, asks for file name and ID, puts the ID into the
// document and writes the file from there. Cancelling the dialog doesn't undo the first step.
void dialogNukeLib::exportRadiationLibrary() {
  // The file holds what the table shows, edited labels and marks included.
  storeDocumentLines();
  ExtFileDialog dialog(this, 0);
  dialog.setObjectName(QStringLiteral("radiationExportDialog"));
  dialog.setWindowTitle(tr("Export radiation library into file"));
  if (useStructure()) dialog.setDirectory(folderOf(kRadiationFolder));
  dialog.setNameFilter(tr("Radiation lines file") + QStringLiteral(" (*.grad)"));
  dialog.setUpToSave(tr("Set radiations ID:"));
  QString id;
  if (documentHandle && gxNUKGetNucLibRadiationsID(documentHandle, &id) == 0)
    dialog.setLineEditText(id);
  if (prompts().exec(&dialog) != QDialog::Accepted || !documentHandle) return;
  if (!editors::mayWrite(state_, this, velotra::DocumentChange::Library)) return;
  // The ID is set before the file is written, since the file is made from the document. It stays
  // in the document even if the user then declines to overwrite an existing file.
  gxNUKSetNucLibRadiationsID(documentHandle, dialog.lineEditText().trimmed());
  editors::notifyChanged(state_, velotra::DocumentChange::Library);
  if (dialog.selectedFiles().isEmpty()) return;
  // The name the user gave is asked about under the name actually written.
  const QString file = toGradFileName(dialog.selectedFiles().first());
  if (QFileInfo::exists(file) &&
      prompts().question(this, QString(),
                         tr("File already exists...") + QStringLiteral("\n\n") +
                             tr("Overwrite this file?") + QLatin1Char('\n') + file) !=
          QMessageBox::Yes)
    return;
  if (gxWriteGXML(documentHandle, file, GXML_WRITE_RADLINES) != 0)
    prompts().critical(
        this, QString(),
        tr("The radiation library could not be written to the file:") + QLatin1Char('\n') + file);
}

// On success the caller owns the scratch document and must release it with gxDelHarlin; on failure
// there is nothing left to release. All files go into the same scratch document, and the first one
// that fails ends the reading, so no partial set is handed on.
bool dialogNukeLib::readRadiationFiles(const QStringList& files, void** scratch) {
  *scratch = createEmptyDocument();
  if (!*scratch) return false;
  gxNUKsetMainNukeLib(*scratch, nukeLib->getNukeLibHandler());
  for (const QString& file : files) {
    // Every number of the lines in its range (keys, flags, corrections).
    const int code =
        QFileInfo(file).isFile() ? gxReadGXMLChecked(*scratch, file, GXML_READ_RADLINES) : -301;
    if (code == 0) continue;
    QString reason;
    // The reason is held by the scratch document, so it has to be fetched before that is deleted.
    if (code == -303) gxGetLastMessage(*scratch, &reason);
    gxDelHarlin(scratch);
    prompts().critical(this, QString(),
                       tr("The radiation library could not be read from the file:") +
                           QLatin1Char('\n') + file + QStringLiteral("\n\n") +
                           (reason.isEmpty() ? QString() : reason + QStringLiteral("\n\n")) +
                           tr("No document was changed."));
    return false;
  }
  return true;
}

// Reads the chosen files into a scratch document, copies its lines into each target and reloads
// the table from the dialog's document.
void dialogNukeLib::importRadiationLibrary() {
  const bool structure = useStructure();
  const int windows = openDocuments_.size();
  ExtFileDialog dialog(this, 1);
  dialog.setObjectName(QStringLiteral("radiationImportDialog"));
  dialog.setWindowTitle(tr("Import radiation library from file"));
  if (structure) dialog.setDirectory(folderOf(kRadiationFolder));
  const QStringList filters{
      tr("Radiation lines file") + QStringLiteral(" (*.grad)"),
      QStringLiteral("Velotra") + QLatin1Char(' ') + tr("file") + QStringLiteral(" (*.gxml)")};
  dialog.setNameFilters(filters);
  dialog.setUpToOpen(QFileDialog::ExistingFiles, tr("Radiations ID from selected file:"));
  dialog.setCheckBoxText(0, tr("Apply to all open"));
  dialog.setCheckBoxChecked(0, false);
  dialog.setCheckBoxEnabled(0, windows > 1);
  connect(&dialog, &QFileDialog::currentChanged, &dialog, [&dialog](const QString& path) {
    const QStringList ids = readFileIds({path}, kSectionRadiations);
    // A file with no radiations ID, or an empty one, gets the red note. This is information for
    // the user and doesn't reject the file here.
    if (!ids.isEmpty() && !ids.first().isEmpty()) {
      dialog.setLineEditText(ids.first());
      dialog.setLineEditStyleSheet(QStringLiteral("QLineEdit { font-weight: bold; }"));
    } else {
      dialog.setLineEditText(tr("Not a radiations file"));
      dialog.setLineEditStyleSheet(QStringLiteral("QLineEdit { font-weight: bold; color: red;}"));
    }
  });
  connect(
      &dialog, &QFileDialog::filterSelected, &dialog,
      [&dialog, filters, structure](const QString& filter) {
        // Switching the file type moves the dialog to the folder for that type, but just when the
        // folder structure is in use; otherwise the user's current folder is left alone.
        if (!structure) return;
        VelotraSettings settings;
        const QString home = defaultSavingRoot();
        dialog.setDirectory(
            filter == filters.first()
                ? settings.value(QStringLiteral("default_saving_dirs/") + kRadiationFolder, home)
                      .toString()
                : settings.value(QStringLiteral("default_saving_dirs/Spectra"), home).toString());
      });
  if (prompts().exec(&dialog) != QDialog::Accepted) return;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return;

  const bool toAll = dialog.isCheckBoxChecked(0) && windows > 1;
  bool overwrite = false;
  // With "Apply to all open" the question comes even if this table is empty, because the other
  // documents may hold lines. Answering No doesn't cancel the import: the lines are then added to
  // those already there.
  if (toAll || ui->tableWidgetRadToTovrin->rowCount() > 0)
    overwrite = prompts().question(this, QString(),
                                   tr("Nuclear library already defined!") + QStringLiteral("\n\n") +
                                       tr("Do you want to overwrite the current radiation lines?"),
                                   QMessageBox::Yes | QMessageBox::No) != QMessageBox::No;

  // The files are read once into a scratch document: a file that cannot be
  // read changes no document, and a ".gxml" read never renames a document
  // after the file it came from.
  void* scratch = nullptr;
  if (!readRadiationFiles(files, &scratch)) return;
  // Edited labels, marks and factors reach the document before its lines
  // are added to.
  storeDocumentLines();

  QVector<OpenDocument> targets;
  if (toAll)
    targets = openDocuments_;
  else
    targets.append({documentHandle, state_});
  QString fileId;
  // A scratch document without an ID, or with an empty one, leaves the targets' own IDs untouched.
  const bool hasId = gxNUKGetNucLibRadiationsID(scratch, &fileId) == 0 && !fileId.isEmpty();
  int lines = 0;
  gxNUKGetNucLines(scratch, &lines);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  for (const OpenDocument& target : targets) {
    // Each document's owner is asked separately, so a refusal skips that document and the import
    // goes on with the next.
    if (!target.handle || !editors::mayWrite(target.state, this, velotra::DocumentChange::Library))
      continue;
    if (overwrite) gxNUKDeleteAllNucLibRadiations(target.handle);
    for (int i = 0; i < lines; ++i) {
      cLibRadiation line;
      if (gxNUKGetNucLibRadiation(scratch, i, &line) == 0)
        gxNUKAddNucLibRadiation(target.handle, &line);
    }
    if (hasId) gxNUKSetNucLibRadiationsID(target.handle, fileId);
    editors::notifyChanged(target.state, velotra::DocumentChange::Library);
  }
  // Has to match the setOverrideCursor above, as Qt keeps override cursors on a stack. A return
  // added between the two would leave the wait cursor showing.
  QApplication::restoreOverrideCursor();
  gxDelHarlin(&scratch);
  // The table still shows the rows from before the import. Without this reload the next
  // storeDocumentLines would take the imported lines for removed ones and delete them from the
  // document.
  updateDocumentLinesTable();
}
