// The dialog's file commands: documents and efficiency files opened as
// sources, files added to a source, the open document as a source, and the
// current source saved as a ".geff" file.
#include <QFileInfo>
#include <QMessageBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <memory>

#include "EfficiencyCalibrationDialog.h"
#include "ExtFileDialog.h"
#include "FileKinds.h"
#include "GxmlMask.h"
#include "Prompts.h"
#include "VelotraSettings.h"
#include "gx.h"
#include "ui_EfficiencyCalibrationDialog.h"

namespace {

// The setting is read afresh on each call and counts as true when it has never been stored. With
// it on, the dialogs below start in the folder that startFolder() gives for their kind of file.
bool useStructure() {
  VelotraSettings s;
  return s.value(QStringLiteral("default_saving_dirs/useStructure"), true).toBool();
}

void showEfficiencyId(ExtFileDialog* d, const QString& path) {
  d->showFileIdentifier(path, kSectionEfficiency, EfficiencyCalibrationDialog::tr("Not an efficiency file"));
}

// Shared by both open commands. Several existing files may be picked at once, which is why the
// callers loop over selectedFiles().
void setUpOpenDialog(ExtFileDialog* d) {
  d->setUpToOpen(QFileDialog::ExistingFiles,
                 EfficiencyCalibrationDialog::tr("Efficiency ID from selected file:"));
}

}  // namespace

// Serves both opening and adding: addMode decides whether each chosen file becomes a source of its
// own or goes into the current one. The loaders only change the source lists, so the tree of tab 1
// is rebuilt once after the loop and the fit controls follow from that.
void EfficiencyCalibrationDialog::openEfficiencyFiles() {
  ExtFileDialog dialog(this, 0);
  if (useStructure()) dialog.setDirectory(startFolder(QStringLiteral("Efficiency_calibrations")));
  dialog.setWindowTitle(tr("Open efficiency files"));
  const QString velotra = QStringLiteral("Velotra ");
  // The .geff filter has to stay first: both handlers below and the branch after loading recognise
  // it by comparing with filters.first().
  const QStringList filters = {velotra + tr("efficiency file") + QStringLiteral(" (*.geff)"),
                               tr("Pensora efficiency file") + QStringLiteral(" (*.dat)"),
                               tr("Canberra efficiency file") + QStringLiteral(" (*.ecc)"),
                               tr("ASCII efficiency file") + QStringLiteral(" (*.txt)")};
  dialog.setNameFilters(filters);
  setUpOpenDialog(&dialog);
  // Only the .geff filter shows the line edit for the efficiency ID. The filters are captured by
  // value, the dialog by reference; as the dialog is also the context object, the connection ends
  // with it.
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString& f) {
    dialog.setLineEditVisible(f == filters.first());
  });
  connect(&dialog, &QFileDialog::currentChanged, &dialog, [&dialog, filters](const QString& path) {
    if (dialog.selectedNameFilter() == filters.first()) showEfficiencyId(&dialog, path);
  });
  if (prompts().exec(&dialog) != QDialog::Accepted) return;
  for (const QString& path : dialog.selectedFiles()) {
    if (addMode)
      addFileToCurrentSource(path);
    else
      loadSourceFile(path);
  }
  // Rebuilding comes after the loop and before the points are counted, so the controls below are
  // set for the new state of the sources.
  rebuildSources(1);
  // The selected filter decides here, not the suffix of each file. For .geff files a curve that is
  // already valid is only shown; for the other formats the model may fall back to single and a fit
  // is started.
  if (dialog.selectedNameFilter() == filters.first()) {
    setFitControlsForPoints(includedPointCount());
    if (curveValid) showFit();
  } else {
    refreshFitControls();
    // Up to 10 included points are fitted at once; with 11 or more no fit is started from here.
    // One point or none is harmless, as fitCurrentSource() returns early for it.
    if (includedPointCount() <= 10) fitCurrentSource(false);
  }
}

// Adding needs a target, so the file tab must be shown and the current index must be one of its
// top-level items; otherwise the command does nothing.
void EfficiencyCalibrationDialog::addFilesToCurrentSource() {
  if (shownTab() != 1 || currentIndex < 0 ||
      currentIndex >= ui->treeWidgetFilesEff->topLevelItemCount())
    return;
  // The flag spans this one call, which also comes back here after a cancelled dialog, so the next
  // plain open makes separate sources again.
  addMode = true;
  openEfficiencyFiles();
  addMode = false;
}

void EfficiencyCalibrationDialog::openDocumentFiles() {
  ExtFileDialog dialog(this, 0);
  if (useStructure()) dialog.setDirectory(startFolder(QStringLiteral("Spectra")));
  dialog.setWindowTitle(tr("Open") + QStringLiteral(" Velotra ") + tr("files"));
  dialog.setNameFilters({QStringLiteral("Velotra ") + tr("file") + QStringLiteral(" (*.gxml)")});
  setUpOpenDialog(&dialog);
  connect(&dialog, &QFileDialog::currentChanged, &dialog,
          [&dialog](const QString& path) { showEfficiencyId(&dialog, path); });
  if (prompts().exec(&dialog) != QDialog::Accepted) return;
  // Counted before loading, because it tells whether the tree was empty. One file opened into an
  // empty tree takes the second branch and shows its curve if that is valid; two files, or one
  // file beside existing sources, refresh the controls and may refit.
  const int before = ui->treeWidgetFilesTovrin->topLevelItemCount();
  const QStringList files = dialog.selectedFiles();
  for (const QString& path : files) loadSourceFile(path);
  rebuildSources(0);
  if (before > 0 || files.size() > 1) {
    refreshFitControls();
    if (includedPointCount() <= 10) fitCurrentSource(false);
  } else {
    setFitControlsForPoints(includedPointCount());
    if (curveValid) showFit();
  }
}

// Reads the file into a temporary source first, so a file that fails to load or has no points
// never reaches the lists. The tree is not touched: callers run rebuildSources() after their last
// file.
void EfficiencyCalibrationDialog::loadSourceFile(const QString& path) {
  if (path.isEmpty()) return;
  const QString title = tr("Loading efficiency from file...");
  auto box = [this](QMessageBox::Icon icon, const QString& text, const QString& info) {
    prompts().message(this, icon, QString(), text + QStringLiteral("\n\n") + info);
  };
  // Each early return below frees this source; only insertSorted() takes it over.
  auto source = std::make_unique<stEfficiencySource>();
  QStringList messages;
  if (!source->loadFile(path, &messages)) {
    box(QMessageBox::Critical, title,
        tr("Failed to load file:") + QLatin1Char(' ') + path + QLatin1Char('\n') +
            messages.join(QLatin1Char('\n')));
    return;
  }
  // Differences in setup are reported but do not stop the loading. Without an open document there
  // is nothing to compare with.
  QStringList differences;
  if (document && !source->isSameSetupAsDocument(document, &differences) && !differences.isEmpty())
    box(QMessageBox::Warning, title + QLatin1Char('\n') + path,
        tr("Setup is different from current document, check:") + QLatin1Char('\n') +
            differences.join(QLatin1Char('\n')));
  // The suffix picks the list: .gxml goes to the document sources, everything else to the file
  // sources. Duplicates are looked up for .gxml, .dat and .ecc only; for other suffixes equal
  // stays -1 and the file is added as a new source.
  const QString suffix = QFileInfo(path).suffix().toLower();
  const bool isDocument = suffix == QLatin1String("gxml");
  int equal = -1;
  if (isDocument)
    equal = documentSources.indexOf(*source);
  else if (suffix == QLatin1String("dat") || suffix == QLatin1String("ecc"))
    equal = fileSources.indexOf(*source);
  stEfficiencySource* listed =
      equal < 0 ? nullptr : (isDocument ? documentSources : fileSources).at(equal);
  // The open document's source is never read into: the file becomes a
  // source of its own.
  if (listed && !listed->origin) {
    // A duplicate is read again into the source already listed, and the temporary one is dropped.
    // Neither the list nor loadedFiles grows, and messages are shown only if this second read
    // fails.
    QStringList updates;
    if (!listed->loadFile(path, &updates))
      box(QMessageBox::Critical, title + QLatin1Char('\n') + path,
          tr("Efficiency group alredy exist, failed to update it:") + QLatin1Char('\n') +
              updates.join(QLatin1Char('\n')));
    return;
  }
  if (source->points.empty()) {
    box(QMessageBox::Critical, title + QLatin1Char('\n') + path,
        tr("File doesn't contain any valid line") + QLatin1Char('\n') +
            messages.join(QLatin1Char('\n')));
    return;
  }
  // The name has to be set before the move below, after which the pointer is empty.
  source->fileName = path;
  loadedFiles.append(path);
  (isDocument ? documentSources : fileSources).insertSorted(std::move(source));
  // Here the messages are only warnings: the source is already in its list and stays there.
  if (!messages.isEmpty())
    box(QMessageBox::Warning, title,
        tr("Warnings when loading data from file:") + QLatin1Char(' ') + path + QLatin1Char('\n') +
            messages.join(QLatin1Char('\n')));
}

// Takes its target from fileSources by currentIndex, so the file tab has to be the current one, as
// addFilesToCurrentSource() checks. A failure is reported and the caller's loop goes on with the
// next file.
void EfficiencyCalibrationDialog::addFileToCurrentSource(const QString& path) {
  if (path.isEmpty()) return;
  stEfficiencySource* s = fileSources.at(currentIndex);
  if (!s) return;
  QStringList messages;
  if (!s->addFile(path, &messages))
    prompts().message(this, QMessageBox::Critical, QString(),
                      tr("Loading efficiency from file...") + QStringLiteral("\n\n") +
                          tr("Failed to load file:") + QLatin1Char(' ') + path + QLatin1Char('\n') +
                          messages.join(QLatin1Char('\n')));
}

// Returns false for a null document or one whose efficiency data cannot be read. True means that
// the data was read, not that a source was added: a document without points is not listed.
bool EfficiencyCalibrationDialog::loadDocumentSource(void* doc) {
  if (!doc) return false;
  const QString title = tr("Loading efficiency...");
  auto source = std::make_unique<stEfficiencySource>(doc);
  QStringList messages;
  if (!source->loadFromDocument(doc, &messages)) {
    prompts().message(this, QMessageBox::Warning, QString(),
                      title + QStringLiteral("\n\n") +
                          tr("Failed to load efficiency data, please check the following:") +
                          QLatin1Char('\n') + messages.join(QLatin1Char('\n')));
    return false;
  }
  QStringList differences;
  if (!source->isSameSetupAsDocument(doc, &differences) && !differences.isEmpty())
    prompts().message(this, QMessageBox::Warning, QString(),
                      title + QStringLiteral("\n\n") +
                          tr("Setup is different from current document, check:") +
                          QLatin1Char('\n') + differences.join(QLatin1Char('\n')));
  // A document that already has its source in the list is not entered a second time.
  if (documentSources.holdsDocumentOf(*source)) return true;
  const bool place = !source->points.empty() &&
                     (documentSources.isEmpty() || documentSources.indexOf(*source) != -1);
  if (place) documentSources.insertSorted(std::move(source));
  if (!messages.isEmpty())
    prompts().message(this, QMessageBox::Warning, QString(),
                      tr("Loading efficiency data from current document...") +
                          QStringLiteral("\n\n") + tr("Warnings when loading data:") +
                          QLatin1Char('\n') + messages.join(QLatin1Char('\n')));
  return true;
}

void EfficiencyCalibrationDialog::saveEfficiencyData() {
  stEfficiencySource* s = currentSource();
  if (!s) {
    prompts().message(this, QMessageBox::Warning, QString(),
                      tr("Saving efficiency data...") + QStringLiteral("\n\n") +
                          tr("No efficiency data to be saved."));
    return;
  }
  ExtFileDialog dialog(this, 0);
  // Without the folder structure, saving starts beside the open document.
  QString folder = QFileInfo(documentFileName).absolutePath();
  if (useStructure()) folder = startFolder(QStringLiteral("Efficiency_calibrations"));
  dialog.setDirectory(folder);
  dialog.selectFile(QFileInfo(fileGetNameGeff(documentFileName)).fileName());
  dialog.setWindowTitle(tr("Save the Efficiency data into a file..."));
  dialog.setNameFilters(
      {QStringLiteral("Velotra ") + tr("efficiency file") + QStringLiteral(" (*.geff)")});
  dialog.setUpToSave(tr("Set efficiency ID:"));
  QString id;
  // The ID is offered for editing only if the source's document has one to give; otherwise the
  // field is left as it is.
  if (gxCALEffGetID(s->document, &id) == 0) dialog.setLineEditText(id);
  if (prompts().exec(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // The chosen name goes through the same function as the suggested one, and the question about
  // overwriting is asked for the resulting path, the one really written.
  const QString path = fileGetNameGeff(dialog.selectedFiles().first());
  if (!confirmOverwrite(this, path)) return;
  // The file is written from the source's document, so the ID must be in it first. It is set only
  // after the last question, so cancelling leaves the old ID in place.
  gxCALEffSetID(s->document, dialog.lineEditText().trimmed());
  writeEfficiencyFile(path);
}

// Returns true only when there is a current source, it could be applied to its document and the
// write returned 0.
bool EfficiencyCalibrationDialog::writeEfficiencyFile(const QString& path) {
  stEfficiencySource* s = currentSource();
  // The source is applied to its own document, which is what the file gets.
  if (!s || !applyEfficiency(s->document)) return false;
  if (gxWriteGXML(s->document, path, GXML_WRITE_EFFICIENCY) == 0) return true;
  prompts().message(this, QMessageBox::Critical, QString(),
                    tr("Efficiency data cannot be saved..."));
  return false;
}
